/*
 * Checks printf-style formatting over typed arguments by comparing FormatText's result with the
 * exact text expected. The cases cover conversions, arguments that are missing or of another type
 * than the format asks for, and the limit of 1023 bytes.
 */
#include "res/TextFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum class Color : int16_t { Red = 1, Blue = 2 };

TEST(TextFormat, Conversions)
{
    // Plain %d and %u keep the low 32 bits: 4294967297 is 2^32 + 1 and prints as 1, while %I64d
    // and %lld print the full value.
    const struct {
        const char* format;
        std::vector<FormatArg> args;
        std::string expected;
    } cases[] = {
        {"plain", {}, "plain"},
        {"100%%", {}, "100%"},
        {"%s-%s", {"a", std::string("b")}, "a-b"},
        {"%d %i", {-5, 7}, "-5 7"},
        {"%u", {17u}, "17"},
        {"%u", {-1}, "4294967295"},                 // 32-bit, as wsprintf
        {"%d", {int64_t{4294967297}}, "1"},
        {"%I64d %lld", {int64_t{-4294967297}, int64_t{5}}, "-4294967297 5"},
        {"%x %X %#x", {255, 255, 255}, "ff FF 0xff"},
        {"%lu %ld %hd", {3u, 4, 5}, "3 4 5"},
        {"[%5d][%-5d][%05d]", {42, 42, 42}, "[   42][42   ][00042]"},
        {"[%.3d][%.2s][%4s]", {7, "abc", "ab"}, "[007][ab][  ab]"},
        {"%c%c", {'o', "k"}, "ok"},
        {"%d", {Color::Blue}, "2"},
        {"%s", {12}, "12"},                          // a number given to %s
        {"%d", {"text"}, "text"},                    // a text given to %d
        {"%s|%d", {}, "|0"},                         // missing values
        {"%q %", {1}, "%q %"},                       // no conversion
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatText(c.format, c.args.data(), c.args.size()), c.expected);
    }
}

TEST(TextFormat, ValuesAreNotFormats)
{
    // An argument's own percent signs are copied as text and never read as conversions.
    EXPECT_EQ(FormatText("<%s>", {"%s %d %n %x"}), "<%s %d %n %x>");
}

TEST(TextFormat, CutAt1023BytesOnACharacterBoundary)
{
    const std::string ascii(2000, 'a');
    EXPECT_EQ(FormatText("%s", {ascii}).size(), 1023u);

    // 'x' then two-byte characters: byte 1023 would split one.
    std::string wide = "x";
    for (int i = 0; i < 600; ++i)
        wide += "\xC3\xA9";
    // The x and 511 two-byte characters make exactly 1023 bytes, so nothing is split.
    const std::string cut = FormatText("%s", {wide});
    EXPECT_EQ(cut.size(), 1023u);
    EXPECT_EQ(cut.substr(0, 3), "x\xC3\xA9");
    // Without the x, 1023 falls inside the 512th character, which is dropped whole: 2 * 511 =
    // 1022.
    const std::string even = FormatText("%s", {wide.substr(1)});
    EXPECT_EQ(even.size(), 1022u);
    EXPECT_EQ(even.back(), '\xA9');

    // A huge width asks for no huge buffer.
    EXPECT_EQ(FormatText("%999999999999d", {1}).size(), 1023u);
}

} // namespace
