#include "model/EString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "model/QDStream.h"
#include "model/StreamText.h"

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

// Texts from outside: Windows-1252 bytes are read as UTF-8, each reader held
// to its limit on a character boundary; secrets keep their bytes.
TEST(EString, TextsInWindows1252ReadAsUtf8)
{
    const ByteVector bytes = {4, 0, 0, 0, 'c', 'a', 'f', 0xE9};
    auto reader = [&](const std::function<void(IQDStream&)>& read) {
        MemoryArchive in(bytes);
        CQDStream r(&in);
        read(r);
        EXPECT_EQ(in.Remaining(), 0u);
    };
    reader([](IQDStream& r) {
        CEString s;
        s.Read(r);
        EXPECT_EQ(s.GetString(), "caf\xC3\xA9");
    });
    reader([](IQDStream& r) { EXPECT_EQ(ReadStreamText(r), "caf\xC3\xA9"); });
    reader([](IQDStream& r) { EXPECT_EQ(ReadStreamText(r, 4), "caf") << "cut before the two-byte character"; });
    reader([](IQDStream& r) { EXPECT_EQ(ReadStreamBytes(r), "caf\xE9"); });
    const char row[8] = {'Z', 'o', '\xEB', 0, 'x'};
    EXPECT_EQ(TextOfBuffer(row, sizeof row), "Zo\xC3\xAB");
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
