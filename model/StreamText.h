// Texts inside object streams, for the domain objects that carry them as a
// 32-bit byte count and the bytes, or as a fixed-width zero-padded field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class IQDStream;

// Longest counted text accepted from a stream unless a field says less.
constexpr uint32_t kMaxStreamTextLength = 32767;
// For a field that takes a text of any length: as long as the bytes that
// came hold (a count beyond them throws before anything is allocated).
constexpr uint32_t kWholeStreamText = 0x7FFFFFFF;

// Texts leave as TextForOutside gives them and are read as TextFromOutside
// takes them; lengths and widths count those outside bytes.

// Reads a count and that many bytes, as text (TextFromOutside). A negative
// count, or one above maxLength, throws ArchiveError(badLength); one beyond
// the data throws ArchiveError(endOfFile). Nothing is allocated before the
// checks.
std::string ReadStreamText(IQDStream& stream, uint32_t maxLength = kMaxStreamTextLength);
// The same bytes as they came, unconverted.
std::string ReadStreamBytes(IQDStream& stream, uint32_t maxLength = kMaxStreamTextLength);
// Writes the count and the outside bytes of text (no terminator).
void WriteStreamText(IQDStream& stream, const std::string& text);
// Writes the count and the bytes as they are (ReadStreamBytes).
void WriteStreamBytes(IQDStream& stream, const std::string& bytes);

// Writes the first width outside bytes of text, padded with zero bytes when shorter;
// no terminator when text fills the field.
void WriteFixedText(IQDStream& stream, const std::string& text, size_t width);
// Reads width bytes; the text before the first zero byte, or all of them.
std::string ReadFixedText(IQDStream& stream, size_t width);

// text cut on a character boundary so that its outside form takes at most
// maxLength bytes.
std::string TruncateText(const std::string& text, size_t maxLength);
// Copies the outside bytes of text into a fixed buffer of size bytes, cut to
// size - 1 bytes, zero-filling the rest of the buffer.
void CopyToBuffer(char* buffer, size_t size, const std::string& text);
// The text of a zero-terminated buffer of size bytes (all of them when no
// zero byte is found). Buffers hold outside bytes (stream fields, cache
// rows): the text is taken as TextFromOutside takes it.
std::string TextOfBuffer(const char* buffer, size_t size);
