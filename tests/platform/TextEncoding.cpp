// Outside bytes as text: UTF-8 stays as it is, anything else is read as
// Windows-1252, byte by byte as the other clients of the platform write it.
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextFromOutside, Windows1252BytesBecomeUtf8AndUtf8StaysAsItIs)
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
        {"a name", "Zo\xEB", "Zo\xC3\xAB"},
        {"UTF-8 stays", "Zo\xC3\xAB \xE2\x82\xAC", "Zo\xC3\xAB \xE2\x82\xAC"},
        {"ASCII and a zero byte stay", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"empty", "", ""},
        // Not UTF-8: an overlong form, a cut sequence, an encoded surrogate.
        {"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"a sequence cut at the end", "caf\xC3", "caf\xC3\x83"},
        {"an encoded surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextFromOutside(c.bytes), c.text);
        EXPECT_TRUE(IsValidUtf8(TextFromOutside(c.bytes)));
        // Taking it again changes nothing.
        EXPECT_EQ(TextFromOutside(TextFromOutside(c.bytes)), c.text);
    }
}

}  // namespace
