/*
 * Reads and writes texts that carry their length in front. Numbers are put together byte by byte,
 * low byte first, so the machine's own byte order does not matter. Reading takes the length, has
 * the archive confirm that so many bytes remain, then fetches and converts the characters. Writing
 * converts first, because the stored length counts the converted bytes, and it produces only the
 * narrow form.
 */
#include "platform/ArchiveText.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <unicode/ustring.h>

#include "platform/TextEncoding.h"

namespace {

uint8_t ReadByte(Archive& archive)
{
    uint8_t value = 0;
    archive.Read(&value, 1);
    return value;
}

uint16_t ReadWord(Archive& archive)
{
    uint8_t bytes[2];
    archive.Read(bytes, 2);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t ReadDword(Archive& archive)
{
    uint8_t bytes[4];
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    archive.Read(bytes, 4);
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void WriteWord(Archive& archive, uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    archive.Write(bytes, 2);
}

// The length in characters; wide is set when the wide marker came first.
uint32_t ReadLength(Archive& archive, bool& wide)
{
    const uint8_t small = ReadByte(archive);
    if (small < 0xFF)
        return small;
    const uint16_t middle = ReadWord(archive);
    // The bytes FF FE FF 05 arrive here as 0xFFFE, and the nested call returns 5: five code units,
    // ten bytes.
    if (middle == 0xFFFE) {
        // Refusing a second marker also limits the recursion to one level, however many markers
        // the data holds.
        if (wide)
            throw ArchiveError(ArchiveError::badLength, "text: wide marker twice");
        wide = true;
        return ReadLength(archive, wide);
    }
    if (middle < 0xFFFF)
        return middle;
    return ReadDword(archive);
}

std::string Utf16ToUtf8(const std::vector<UChar>& units)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    // A measuring call: with no room for output, ICU stores the size in needed and reports an
    // overflow, which is expected here. Unpaired surrogates become U+FFFD.
    u_strToUTF8WithSub(nullptr, 0, &needed, units.data(), static_cast<int32_t>(units.size()), 0xFFFD, nullptr,
                       &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        throw ArchiveError(ArchiveError::badLength, "text: not UTF-16");
    std::string text(static_cast<size_t>(needed), '\0');
    // ICU functions return at once when handed a failed status, so the overflow must be cleared
    // before the real conversion.
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(text.data(), needed, &needed, units.data(), static_cast<int32_t>(units.size()), 0xFFFD,
                       nullptr, &status);
    if (U_FAILURE(status))
        throw ArchiveError(ArchiveError::badLength, "text: not UTF-16");
    return text;
}

}  // namespace

std::string ReadArchiveText(Archive& archive)
{
    bool wide = false;
    const uint32_t length = ReadLength(archive, wide);
    if (wide) {
        // Widened before doubling: in 32 bits a length of 0x80000000 would double to 0 and pass
        // the check.
        archive.Require(uint64_t{length} * 2);
        std::vector<UChar> units(length);
        for (uint32_t i = 0; i < length; ++i)
            units[i] = static_cast<UChar>(ReadWord(archive));
        return Utf16ToUtf8(units);
    }
    archive.Require(length);
    std::string text(length, '\0');
    archive.Read(text.data(), length);
    return TextFromOutside(text);
}

void WriteArchiveText(Archive& archive, std::string_view shown)
{
    const std::string text = TextForOutside(shown);
    const size_t length = text.size();
    // Each limit keeps a length from looking like a marker. 254 fits one byte, 255 becomes FF FF
    // 00, and 65534 would read back as the wide marker, so it takes the 32-bit form.
    if (length < 0xFF) {
        const uint8_t small = static_cast<uint8_t>(length);
        archive.Write(&small, 1);
    } else if (length < 0xFFFE) {
        const uint8_t marker = 0xFF;
        archive.Write(&marker, 1);
        WriteWord(archive, static_cast<uint16_t>(length));
    } else {
        // Tested before the first byte goes out, so a refused text leaves nothing in the archive.
        if (length > UINT32_MAX - 1)
            throw ArchiveError(ArchiveError::badLength, "text too long to store");
        const uint8_t marker = 0xFF;
        archive.Write(&marker, 1);
        WriteWord(archive, 0xFFFF);
        const uint32_t value = static_cast<uint32_t>(length);
        const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        archive.Write(bytes, 4);
    }
    archive.Write(text.data(), length);
}
