#include "model/StreamText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "model/QDStream.h"
#include "platform/TextEncoding.h"

namespace {

// Length of the longest prefix of at most maxLength bytes that does not end
// inside a UTF-8 sequence.
size_t CutLength(const std::string& text, size_t maxLength)
{
    if (text.size() <= maxLength)
        return text.size();
    size_t n = maxLength;
    // Back off over continuation bytes, then drop the lead byte they belong to.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

}  // namespace

std::string ReadStreamText(IQDStream& stream, uint32_t maxLength)
{
    // Converted text can be longer than the bytes were: it is held to the
    // same limit, so that what is read can be written and read again.
    return TruncateText(TextFromOutside(ReadStreamBytes(stream, maxLength)), maxLength);
}

std::string ReadStreamBytes(IQDStream& stream, uint32_t maxLength)
{
    const int32_t length = stream.ReadLong();
    if (length < 0)
        throw ArchiveError(ArchiveError::badLength, "text length is negative");
    if (static_cast<uint32_t>(length) > maxLength)
        throw ArchiveError(ArchiveError::badLength, "text too long");
    stream.Require(static_cast<uint64_t>(length));
    std::string text(static_cast<size_t>(length), '\0');
    if (length > 0)
        stream.Read(text.data(), static_cast<uint32_t>(length));
    return text;
}

void WriteStreamText(IQDStream& stream, const std::string& text)
{
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw ArchiveError(ArchiveError::badLength, "text too long for a stream");
    stream.WriteLong(static_cast<int32_t>(text.size()));
    if (!text.empty())
        stream.Write(text.data(), static_cast<uint32_t>(text.size()));
}

void WriteFixedText(IQDStream& stream, const std::string& text, size_t width)
{
    std::vector<char> field(width, '\0');
    const size_t n = CutLength(text, width);
    std::memcpy(field.data(), text.data(), n);
    stream.Write(field.data(), static_cast<uint32_t>(width));
}

std::string ReadFixedText(IQDStream& stream, size_t width)
{
    std::vector<char> field(width, '\0');
    stream.Read(field.data(), static_cast<uint32_t>(width));
    return TextOfBuffer(field.data(), width);
}

std::string TruncateText(const std::string& text, size_t maxLength)
{
    return text.substr(0, CutLength(text, maxLength));
}

void CopyToBuffer(char* buffer, size_t size, const std::string& text)
{
    if (size == 0)
        return;
    const size_t n = CutLength(text, size - 1);
    std::memcpy(buffer, text.data(), n);
    std::memset(buffer + n, 0, size - n);
}

std::string TextOfBuffer(const char* buffer, size_t size)
{
    const char* end = std::find(buffer, buffer + size, '\0');
    return TextFromOutside(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}
