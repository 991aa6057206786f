/*
 * Turns string-table ids into text, exceptions or message boxes, makes and copies bounded ids, and
 * converts bytes to and from a 6-bit text form. The throwing and the showing function both build
 * their text through FormatStringResource, and the id generator for fixed fields writes through
 * CopyBoundedString. EncodeBytesAsText and DecodeTextToBytes must change together, because both
 * depend on the same split of a group's bits.
 */
#include "model/Helpers.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/Prompt.h"
#include "platform/Uuid.h"
#include "res/StringTable.h"

void FormatStringResource(std::string& target, uint32_t id, const FormatArg* args, size_t count)
{
    target = FormatText(FindStringResource(id).value_or(std::string_view()), args, count);
}

void FormatStringResource(std::string& target, uint32_t id, std::initializer_list<FormatArg> args)
{
    FormatStringResource(target, id, args.begin(), args.size());
}

void ThrowFormattedErrorArgs(uint32_t id, const FormatArg* args, size_t count)
{
    std::string text;
    FormatStringResource(text, id, args, count);
    throw std::runtime_error(text);
}

void ShowFormattedErrorArgs(uint32_t id, const FormatArg* args, size_t count)
{
    std::string text;
    FormatStringResource(text, id, args, count);
    AfxMessageBox(text, MB_OK, 0);
}

std::string GenerateUniqueID()
{
    return NewUuidText();
}

char* GenerateUniqueID(char* target)
{
    // The result needs no test, as a 36-character id is well within the field.
    CopyBoundedString(target, NewUuidText());
    return target;
}

bool CopyBoundedString(char* target, std::string_view source)
{
    // Text after an embedded NUL is cut first, so it does not count towards the limit. Without a
    // NUL, find gives npos and substr keeps the whole source.
    source = source.substr(0, source.find('\0'));
    if (source.size() >= kBoundedStringSize)
        return false;
    std::memcpy(target, source.data(), source.size());
    target[source.size()] = '\0';
    return true;
}

void EncodeBytesAsText(const uint8_t* bytes, size_t count, std::string& target)
{
    auto put = [&target](unsigned value) { target += static_cast<char>(value + 32); };
    for (size_t i = 0; i < count; i += 3) {
        const size_t left = count - i;
        const unsigned b0 = bytes[i];
        const unsigned b1 = left > 1 ? bytes[i + 1] : 0;
        const unsigned b2 = left > 2 ? bytes[i + 2] : 0;
        // The bytes 0x41 0x42 0x43 give the values 1, 18, 19 and 16, written as "!230". The two
        // middle values each join the high bits of one byte to the low bits of the next.
        put(b0 & 0x3F);
        put(((b0 >> 6) << 4) | (b1 & 0x0F));
        if (left > 1)
            put(((b1 >> 4) << 2) | (b2 & 0x03));
        if (left > 2)
            put(b2 >> 2);
    }
}

bool DecodeTextToBytes(const char* chars, size_t count, std::vector<uint8_t>& target)
{
    unsigned w = 0, x = 0, y = 0;
    for (size_t i = 0; i < count; ++i) {
        // Bytes from 128 up count as below 32, as a signed char did.
        const int c = static_cast<signed char>(chars[i]);
        if (c < 32)
            return false;
        const unsigned n = static_cast<unsigned>(c - 32);
        // Every character after the first of a group completes one byte.
        switch (i % 4) {
        case 0: w = n; break;
        // With w = 1 and x = 18 (0x12), the 0x10 moves up to 0x40 and gives the byte 0x41. The low
        // four bits, 2, wait in x for the next byte.
        case 1: x = n; target.push_back(static_cast<uint8_t>(w | ((x & 0xF0) << 2))); break;
        case 2: y = n; target.push_back(static_cast<uint8_t>((x & 0x0F) | ((y & 0xFC) << 2))); break;
        default: target.push_back(static_cast<uint8_t>((y & 0x03) | (n << 2))); break;
        }
    }
    // A group cut after its first character holds no whole byte.
    return count % 4 != 1;
}

bool IsPlainAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string AsciiCaseMapped(std::string_view text, bool upper)
{
    const char from = upper ? 'a' : 'A';
    const char to = upper ? 'A' : 'a';
    std::string mapped(text);
    // 'q' becomes 113 - 97 + 65 = 81, 'Q'. Bytes outside the 26 letters are copied unchanged.
    for (char& c : mapped)
        if (c >= from && c <= from + 25)
            c = static_cast<char>(c - from + to);
    return mapped;
}
