#include "model/EString.h"

#include <gtest/gtest.h>

#include <cstring>

#include "model/QDStream.h"

namespace {

using ByteVector = std::vector<uint8_t>;

TEST(EString, StreamsAsCountAndBytes)
{
    struct Case {
        std::string text;
        ByteVector bytes;
    } cases[] = {
        {"abc", {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"", {0, 0, 0, 0}},
        {std::string("a\0b", 3), {3, 0, 0, 0, 'a', 0, 'b'}},
        {"\xC3\xA9", {2, 0, 0, 0, 0xC3, 0xA9}},
    };
    for (const auto& c : cases) {
        MemoryArchive out;
        CQDStream w(&out);
        CEString(c.text).Write(w);
        EXPECT_EQ(out.Buffer(), c.bytes) << c.text;

        MemoryArchive in(c.bytes);
        CQDStream r(&in);
        CEString s;
        s.Read(r);
        EXPECT_EQ(s.GetString(), c.text);
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

TEST(EString, EmptyReadKeepsPreviousText)
{
    MemoryArchive in(ByteVector{0, 0, 0, 0});
    CQDStream r(&in);
    CEString s("kept");
    s.Read(r);
    EXPECT_EQ(s.GetString(), "kept");
}

TEST(EString, BadCountsAreRefused)
{
    const ByteVector cases[] = {
        {0xFE, 0xFF, 0xFF, 0xFF},        // negative
        {5, 0, 0, 0, 'a', 'b'},          // beyond the end
        {0xFF, 0xFF, 0xFF, 0x7F, 'a'},   // huge
        {3, 0},                          // truncated count
    };
    for (const auto& bytes : cases) {
        MemoryArchive in(bytes);
        CQDStream r(&in);
        CEString s("kept");
        EXPECT_THROW(s.Read(r), ArchiveError);
        EXPECT_EQ(s.GetString(), "kept");
    }
}

TEST(CompareFixedText255, ComparesAllBytesUnsigned)
{
    struct Case {
        const char* name;
        size_t index;
        char a, b;
        int result;
    } cases[] = {
        {"equal", 0, 'x', 'x', 0},
        {"less", 0, 'a', 'b', -1},
        {"greater", 10, 'b', 'a', 1},
        {"past the terminator", 200, 'a', 'b', -1},
        {"last byte", 254, 'b', 'a', 1},
        {"high bytes are large", 3, '\x80', '\x7F', 1},
    };
    for (const auto& c : cases) {
        char a[255], b[255];
        std::memset(a, 0, sizeof a);
        std::memset(b, 0, sizeof b);
        std::memcpy(a, "id", 2);
        std::memcpy(b, "id", 2);
        a[c.index] = c.a;
        b[c.index] = c.b;
        EXPECT_EQ(CompareFixedText255(a, b), c.result) << c.name;
    }
}

}  // namespace
