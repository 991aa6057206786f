// Helpers shared by the whole client: string-table errors, unique ids, bounded
// id fields and the 6-bit text form in which an event keeps descriptor bytes
// in a text column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "res/TextFormat.h"

// True when every byte of text is ASCII, as most names and titles are: such
// text changes case letter by letter, with no trip through ICU.
bool IsPlainAscii(std::string_view text);
// The ASCII text with its letters upper-cased (or lower-cased), nothing else
// changed: for plain ASCII, what ICU's root-locale case mapping and its case
// folding (lower) give.
std::string AsciiCaseMapped(std::string_view text, bool upper);

// Size of the fixed id fields (unique ids and the like), terminator included.
constexpr size_t kBoundedStringSize = 255;

// target = string-table text id with its placeholders filled from args (see
// res/TextFormat.h); an id the table lacks gives an empty text.
void FormatStringResource(std::string& target, uint32_t id, const FormatArg* args, size_t count);
void FormatStringResource(std::string& target, uint32_t id, std::initializer_list<FormatArg> args);

// Throws std::runtime_error whose message is the formatted text. The text is
// built per call, so threads failing together each get their own.
[[noreturn]] void ThrowFormattedErrorArgs(uint32_t id, const FormatArg* args, size_t count);
// Shows the formatted text in an OK message box and returns when it closes.
void ShowFormattedErrorArgs(uint32_t id, const FormatArg* args, size_t count);

template <class... Args>
[[noreturn]] void ThrowFormattedError(uint32_t id, const Args&... args)
{
    const FormatArg values[] = {FormatArg(args)..., FormatArg("")};
    ThrowFormattedErrorArgs(id, values, sizeof...(Args));
}

template <class... Args>
void ShowFormattedError(uint32_t id, const Args&... args)
{
    const FormatArg values[] = {FormatArg(args)..., FormatArg("")};
    ShowFormattedErrorArgs(id, values, sizeof...(Args));
}

// A new 36-character unique id (lower-case UUID text).
std::string GenerateUniqueID();
// Writes a new unique id into target (at least kBoundedStringSize bytes).
char* GenerateUniqueID(char* target);

// Copies source into a kBoundedStringSize-byte field when it has at most
// kBoundedStringSize - 1 characters; otherwise false and the field unchanged.
bool CopyBoundedString(char* target, std::string_view source);

// Appends the 6-bit text form of bytes: each group of three bytes gives four
// characters from ' ' (32) to '_' (95); a last group of one or two bytes gives
// two or three characters. No count or terminator is written.
void EncodeBytesAsText(const uint8_t* bytes, size_t count, std::string& target);
// Appends the bytes of a 6-bit text. False on a character below 32 (or above
// 127) and on a single character left over; the bytes completed before stay.
bool DecodeTextToBytes(const char* chars, size_t count, std::vector<uint8_t>& target);
