/*
 * Moves texts between the program's form and the outside bytes of streams and fixed buffers. The
 * counted forms share ReadStreamBytes and WriteStreamBytes, to which the text versions add only
 * the conversion. The fixed-width forms are cut to fit on writing and end at the first zero byte,
 * or at the full width, on reading.
 */
#include "model/StreamText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "model/QDStream.h"
#include "platform/TextEncoding.h"

std::string ReadStreamText(IQDStream& stream, uint32_t maxLength)
{
    // At most maxLength bytes came, so the text takes at most maxLength
    // outside bytes: nothing is cut.
    return TextFromOutside(ReadStreamBytes(stream, maxLength));
}

std::string ReadStreamBytes(IQDStream& stream, uint32_t maxLength)
{
    const int32_t length = stream.ReadLong();
    if (length < 0)
        throw ArchiveError(ArchiveError::badLength, "text length is negative");
    if (static_cast<uint32_t>(length) > maxLength)
        throw ArchiveError(ArchiveError::badLength, "text too long");
    // Has to precede the allocation: under kWholeStreamText the limit above lets a count of
    // 2147483647 through.
    stream.Require(static_cast<uint64_t>(length));
    std::string text(static_cast<size_t>(length), '\0');
    if (length > 0)
        stream.Read(text.data(), static_cast<uint32_t>(length));
    return text;
}

void WriteStreamText(IQDStream& stream, const std::string& text)
{
    WriteStreamBytes(stream, TextForOutside(text));
}

void WriteStreamBytes(IQDStream& stream, const std::string& text)
{
    // The count goes out as a signed 32-bit number; one byte more than its maximum would wrap to a
    // negative count, which ReadStreamBytes refuses.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw ArchiveError(ArchiveError::badLength, "text too long for a stream");
    stream.WriteLong(static_cast<int32_t>(text.size()));
    if (!text.empty())
        stream.Write(text.data(), static_cast<uint32_t>(text.size()));
}

void WriteFixedText(IQDStream& stream, const std::string& text, size_t width)
{
    std::vector<char> field(width, '\0');
    // The copy below relies on this cut to stay inside field.
    const std::string bytes = TextForOutsideCut(text, width);
    std::memcpy(field.data(), bytes.data(), bytes.size());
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
    // maxLength counts outside bytes, but substr needs a length in the text's own bytes, hence the
    // translation.
    return text.substr(0, OutsideCutLength(text, maxLength));
}

void CopyToBuffer(char* buffer, size_t size, const std::string& text)
{
    // Beyond having no room for a terminator, a size of 0 would make size - 1 wrap to a huge
    // width.
    if (size == 0)
        return;
    // With size 4, "abcdef" becomes "abc" and one zero, and "a" is followed by three.
    const std::string bytes = TextForOutsideCut(text, size - 1);
    std::memcpy(buffer, bytes.data(), bytes.size());
    std::memset(buffer + bytes.size(), 0, size - bytes.size());
}

std::string TextOfBuffer(const char* buffer, size_t size)
{
    const char* end = std::find(buffer, buffer + size, '\0');
    return TextFromOutside(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}
