/*
 * Finds the first character of a text that Windows-1252 lacks and passes it, as UTF-8 and as a
 * number, to the formatter with a string resource.
 */
#include "res/StorableText.h"

#include <cstdint>

#include "platform/TextEncoding.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"

namespace {

constexpr uint32_t kUnstorableCharacterText = 34320;

// The ranges choose one to four bytes; the first byte's high bits give the length and each later
// byte carries six bits. U+0416 becomes D0 96: 0xC0 | 0x10, then 0x80 | 0x16.
std::string CharacterAsUtf8(char32_t c)
{
    std::string bytes;
    if (c < 0x80) {
        bytes += static_cast<char>(c);
    } else if (c < 0x800) {
        bytes += static_cast<char>(0xC0 | (c >> 6));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes += static_cast<char>(0xE0 | (c >> 12));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (c >> 18));
        bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
    return bytes;
}

}  // namespace

std::string UnstorableTextMessage(std::string_view text)
{
    const std::optional<char32_t> missing = FirstCharNotInWindows1252(text);
    if (!missing)
        return {};
    return FormatText(LoadStringResource(kUnstorableCharacterText),
                      {CharacterAsUtf8(*missing), static_cast<uint32_t>(*missing)});
}
