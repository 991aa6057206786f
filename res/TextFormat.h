// Fills the placeholders of a string-table text with values.
//
// The values often come from outside (server data, database messages), so a
// value is never itself read as a format: only the format's own placeholders
// are filled, each with the next value, and a value's kind does not depend on
// what the format says. The conversions are those of the Windows wsprintf:
//   %[-][0][#][width][.precision][h|l|ll|I64]{c d i u x X s S}   and  %%
// No floating point. d/i/u/x/X are 32-bit unless ll or I64 is given.
// A missing value counts as 0 or an empty text; a text given to a numeric
// conversion is written as it is and a number given to %s as its decimal
// digits. The result is cut to FormatTextLimit - 1 bytes on a character
// boundary, as the original 1,024-byte buffer was.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

class FormatArg {
public:
    template <std::signed_integral T>
    FormatArg(T value) : m_value(static_cast<int64_t>(value)) {}
    template <std::unsigned_integral T>
    FormatArg(T value) : m_value(static_cast<uint64_t>(value)) {}
    template <class T>
        requires std::is_enum_v<T>
    FormatArg(T value) : FormatArg(static_cast<std::underlying_type_t<T>>(value)) {}
    FormatArg(bool) = delete;
    FormatArg(const char* text) : m_value(std::string(text != nullptr ? text : "")) {}
    FormatArg(std::string text) : m_value(std::move(text)) {}
    FormatArg(std::string_view text) : m_value(std::string(text)) {}

    bool IsText() const { return std::holds_alternative<std::string>(m_value); }
    // The value as a 64-bit pattern (0 for a text).
    uint64_t Bits() const;
    bool IsSigned() const { return std::holds_alternative<int64_t>(m_value); }
    // The value as text (decimal digits for a number).
    std::string Text() const;

private:
    std::variant<int64_t, uint64_t, std::string> m_value;
};

constexpr size_t FormatTextLimit = 1024;

std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args);
std::string FormatText(std::string_view format, const FormatArg* args, size_t count);
