#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

bool IsValidUtf8(std::string_view bytes)
{
    size_t ascii = 0;
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80)
        ++ascii;
    if (ascii == bytes.size())
        return true;
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
        return false;
    const auto length = static_cast<int32_t>(bytes.size());
    auto i = static_cast<int32_t>(ascii);
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

namespace {

bool IsAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

}  // namespace

std::string TextFromWindows1252(std::string_view bytes)
{
    // Most texts are ASCII, which reads as it stands.
    if (IsAscii(bytes))
        return std::string(bytes);
    if (bytes.size() >= static_cast<size_t>(INT32_MAX))
        return std::string(bytes);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("windows-1252", &status), &ucnv_close);
    if (U_FAILURE(status))
        return std::string(bytes);
    // One byte is one UTF-16 unit.
    std::vector<UChar> units(bytes.size() + 1);
    const int32_t count = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
                                        bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::string(bytes);
    int32_t needed = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(nullptr, 0, &needed, units.data(), count, 0xFFFD, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::string(bytes);
    std::string text(static_cast<size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(text.data(), needed, &needed, units.data(), count, 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return std::string(bytes);
    return text;
}

std::string TextFromOutside(std::string_view bytes)
{
    return TextFromWindows1252(bytes);
}

std::string TextFromSystem(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return TextFromWindows1252(bytes);
}

namespace {

// The byte of one character, or -1 when the code page lacks it. Bytes
// 0x81, 0x8D, 0x8F, 0x90 and 0x9D stand for the C1 controls of the same
// value, as reading maps them, so every byte reads back as it was.
int Windows1252Byte(UChar32 c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    switch (c) {
    case 0x81: case 0x8D: case 0x8F: case 0x90: case 0x9D: return c;
    case 0x20AC: return 0x80;
    case 0x201A: return 0x82;
    case 0x0192: return 0x83;
    case 0x201E: return 0x84;
    case 0x2026: return 0x85;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x02C6: return 0x88;
    case 0x2030: return 0x89;
    case 0x0160: return 0x8A;
    case 0x2039: return 0x8B;
    case 0x0152: return 0x8C;
    case 0x017D: return 0x8E;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x02DC: return 0x98;
    case 0x2122: return 0x99;
    case 0x0161: return 0x9A;
    case 0x203A: return 0x9B;
    case 0x0153: return 0x9C;
    case 0x017E: return 0x9E;
    case 0x0178: return 0x9F;
    default: return -1;
    }
}

// Calls each(c) for the characters of a UTF-8 text until it returns false;
// a malformed sequence is U+FFFD, which the code page lacks.
template <typename Each>
void ForEachChar(std::string_view text, Each each)
{
    const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(text.data(), i, length, c);
        if (!each(c < 0 ? UChar32{0xFFFD} : c))
            return;
    }
}

}  // namespace

std::optional<std::string> TextToWindows1252(std::string_view text)
{
    if (IsAscii(text))
        return std::string(text);
    std::string bytes;
    bytes.reserve(text.size());
    bool whole = true;
    ForEachChar(text, [&](UChar32 c) {
        const int b = Windows1252Byte(c);
        if (b < 0)
            return whole = false;
        bytes.push_back(static_cast<char>(b));
        return true;
    });
    if (!whole)
        return std::nullopt;
    return bytes;
}

std::optional<char32_t> FirstCharNotInWindows1252(std::string_view text)
{
    std::optional<char32_t> missing;
    if (IsAscii(text))
        return missing;
    ForEachChar(text, [&](UChar32 c) {
        if (Windows1252Byte(c) >= 0)
            return true;
        missing = static_cast<char32_t>(c);
        return false;
    });
    return missing;
}

size_t Windows1252Length(std::string_view text)
{
    if (IsAscii(text))
        return text.size();
    size_t count = 0;
    ForEachChar(text, [&](UChar32) {
        ++count;
        return true;
    });
    return count;
}

std::string TextForOutside(std::string_view text)
{
    if (std::optional<std::string> bytes = TextToWindows1252(text))
        return std::move(*bytes);
    return std::string(text);
}

namespace {

// Length of the longest start of UTF-8 bytes of at most maxBytes bytes that
// does not end inside a sequence.
size_t Utf8CutLength(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

}  // namespace

size_t OutsideCutLength(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    if (FirstCharNotInWindows1252(text))
        return Utf8CutLength(text, maxBytes);
    // One outside byte a character: keep the first maxBytes characters.
    const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    int32_t i = 0;
    for (size_t kept = 0; kept < maxBytes && i < length; ++kept)
        U8_FWD_1(text.data(), i, length);
    return static_cast<size_t>(i);
}

std::string TextForOutsideCut(std::string_view text, size_t maxBytes)
{
    const std::string_view kept = text.substr(0, OutsideCutLength(text, maxBytes));
    // The whole text decides the form: what is kept of an earlier build's
    // UTF-8 stays UTF-8.
    if (kept.size() < text.size() && FirstCharNotInWindows1252(text))
        return std::string(kept);
    return TextForOutside(kept);
}
