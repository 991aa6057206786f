// Outside bytes as text: always Windows-1252, byte by byte as the other
// clients of the platform write it, even where the bytes happen to be UTF-8.
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(TextFromOutside, BytesAreWindows1252AndNeverTakenForUtf8)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"Windows-1252 letters", "M\xFC" "ller & S\xF8" "ren at the caf\xE9",
         "M\xC3\xBC" "ller & S\xC3\xB8" "ren at the caf\xC3\xA9"},
        {"the euro sign and curly quotes", "\x80 \x93Q\x94", "\xE2\x82\xAC \xE2\x80\x9CQ\xE2\x80\x9D"},
        // Upper-case accents before punctuation: valid UTF-8 as bytes.
        {"an accent before a curly quote", "JOS\xC9\x92S FAREWELL", "JOS\xC3\x89\xE2\x80\x99S FAREWELL"},
        {"an accent before the registered sign", "NESCAF\xC9\xAE BREAK", "NESCAF\xC3\x89\xC2\xAE BREAK"},
        {"sharp s before a dash", "Fu\xDF\x96" "Ball", "Fu\xC3\x9F\xE2\x80\x93" "Ball"},
        {"what reads as UTF-8 stays two characters", "\xC3\xA9", "\xC3\x83\xC2\xA9"},
        {"ASCII and a zero byte stay", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"empty", "", ""},
        {"a lone lead byte at the end", "caf\xC3", "caf\xC3\x83"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextFromOutside(c.bytes), c.text);
        // Every byte comes back as it was.
        EXPECT_EQ(TextForOutside(TextFromOutside(c.bytes)), c.bytes);
    }
}

TEST(TextFromSystem, Utf8StaysAndOtherBytesAreWindows1252)
{
    EXPECT_EQ(TextFromSystem("JOS\xC3\x89\xE2\x80\x99S"), "JOS\xC3\x89\xE2\x80\x99S");
    EXPECT_EQ(TextFromSystem("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(TextFromSystem("\xC0\xAF"), "\xC3\x80\xC2\xAF") << "an overlong form is not UTF-8";
    EXPECT_EQ(TextFromSystem("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC") << "nor is a surrogate";
}

TEST(TextToWindows1252, EveryByteReadComesBackAsItWas)
{
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string text = TextFromWindows1252(byte);
        SCOPED_TRACE(b);
        EXPECT_EQ(TextToWindows1252(text), byte);
        EXPECT_FALSE(FirstCharNotInWindows1252(text));
        EXPECT_EQ(Windows1252Length(text), 1u);
    }
}

TEST(TextToWindows1252, CharactersTheCodePageLacksAreNamedAndNotWritten)
{
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> bytes;
        std::optional<char32_t> missing;
        size_t length;
    };
    const Case cases[] = {
        {"ASCII", "Budget 2027", "Budget 2027", std::nullopt, 11},
        {"accents, euro, curly quotes", "Ren\xC3\xA9" "e \xE2\x82\xAC \xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D",
         "Ren\xE9" "e \x80 \x93" "Caf\xE9\x94", std::nullopt, 14},
        {"L with stroke after an accent", "\xC3\xA9\xC5\x81" "\xC3\xB3" "dz", std::nullopt, U'\u0141', 5},
        {"an arrow", "a \xE2\x86\x92 b", std::nullopt, U'\u2192', 5},
        {"an emoji", "ok \xF0\x9F\x98\x80", std::nullopt, U'\U0001F600', 4},
        {"Chinese", "\xE4\xB8\xAD", std::nullopt, U'\u4E2D', 1},
        {"empty", "", "", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextToWindows1252(c.text), c.bytes);
        EXPECT_EQ(FirstCharNotInWindows1252(c.text), c.missing);
        EXPECT_EQ(Windows1252Length(c.text), c.length);
    }
}

// What leaves the program: the Windows-1252 bytes, or, for a text holding
// a character the code page lacks (only an earlier build's), its UTF-8
// bytes whole; a cut counts the bytes that leave and never splits a
// character.
TEST(TextForOutside, Windows1252BytesOrAnEarlierBuildsUtf8CutOnCharacters)
{
    struct Case {
        const char* what;
        std::string text;
        size_t maxBytes;
        std::string whole;
        std::string cut;
    };
    const Case cases[] = {
        {"ASCII", "Budget", 3, "Budget", "Bud"},
        {"accents fit one byte each", "Ren\xC3\xA9" "e", 4, "Ren\xE9" "e", "Ren\xE9"},
        {"euro and quotes", "\xE2\x80\x9C\xE2\x82\xAC\xE2\x80\x9D", 2, "\x93\x80\x94", "\x93\x80"},
        {"fits exactly", "\xC3\xA9\xC3\xA9", 2, "\xE9\xE9", "\xE9\xE9"},
        {"lacking a character: UTF-8", "\xC3\xA9\xC5\x81", 3, "\xC3\xA9\xC5\x81", "\xC3\xA9"},
        {"empty", "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextForOutside(c.text), c.whole);
        EXPECT_EQ(TextForOutsideCut(c.text, c.maxBytes), c.cut);
        // Read back: the text, or an earlier build's UTF-8 bytes as Windows-1252.
        EXPECT_EQ(TextFromOutside(TextForOutside(c.text)), TextFromWindows1252(c.whole));
    }
}

}  // namespace
