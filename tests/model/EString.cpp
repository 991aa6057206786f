/*
 * Checks how text crosses between memory, where it is UTF-8, and streams or fixed buffers, where
 * it is Windows-1252. Most tests write through a CQDStream into a MemoryArchive and compare raw
 * bytes, or load bytes into an archive and read them back. Counted text is a four-byte count,
 * lowest byte first, followed by that many bytes. Other cases cover length limits, refused counts
 * and the comparison of 255-byte fields.
 */
#include "model/EString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "model/QDStream.h"
#include "model/StreamText.h"
#include "platform/TextEncoding.h"

namespace {

using ByteVector = std::vector<uint8_t>;

TEST(EString, StreamsAsCountAndBytes)
{
    // The count is of the bytes sent, not those in memory: the two UTF-8 bytes C3 A9 leave as a
    // count of 1 and E9. The text with a zero inside needs its explicit length, or the literal
    // would end at the zero.
    struct Case {
        std::string text;
        ByteVector bytes;
    } cases[] = {
        {"abc", {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"", {0, 0, 0, 0}},
        {std::string("a\0b", 3), {3, 0, 0, 0, 'a', 0, 'b'}},
        {"\xC3\xA9", {1, 0, 0, 0, 0xE9}},
    };
    for (const auto& c : cases) {
        MemoryArchive out;
        CQDStream w(&out);
        CEString(c.text).Write(w);
        EXPECT_EQ(out.Buffer(), c.bytes) << c.text;

        MemoryArchive in(c.bytes);
        CQDStream r(&in);
        // A new string is needed for each case, because reading a zero count keeps the old text.
        CEString s;
        s.Read(r);
        EXPECT_EQ(s.GetString(), c.text);
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

// Texts from outside: Windows-1252 bytes are read as UTF-8, and a limit
// counts those bytes, so a text that fits its field is read whole; secrets
// keep their bytes.
TEST(EString, TextsInWindows1252ReadAsUtf8)
{
    const ByteVector bytes = {4, 0, 0, 0, 'c', 'a', 'f', 0xE9};
    // Gives each read function a new archive over the same bytes and checks that it consumes them
    // to the end, so no reader leaves the stream out of step.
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
    reader([](IQDStream& r) { EXPECT_EQ(ReadStreamText(r, 4), "caf\xC3\xA9") << "four bytes fill a limit of four"; });
    reader([](IQDStream& r) { EXPECT_EQ(ReadStreamBytes(r), "caf\xE9"); });
    // The zero at index 3 ends the text although the buffer goes on, so the x after it must not
    // appear.
    const char row[8] = {'Z', 'o', '\xEB', 0, 'x'};
    EXPECT_EQ(TextOfBuffer(row, sizeof row), "Zo\xC3\xAB");
}

// Every writer of a text sends its Windows-1252 bytes. A character the code
// page lacks can only come from an earlier build, which wrote UTF-8: such a
// text leaves as those UTF-8 bytes, whole, which read back as Windows-1252.
TEST(EString, TextsLeaveInWindows1252)
{
    // The euro literal is split because a hex escape takes in as many hex digits as follow, so the
    // 1 would join it. In the last row one unmappable character decides for the whole text: even
    // the accent, which has a code page byte, leaves as C3 A9.
    struct Case {
        const char* name;
        std::string text;
        ByteVector outside;
    } cases[] = {
        {"accent", "Caf\xC3\xA9", {'C', 'a', 'f', 0xE9}},
        {"euro", "\xE2\x82\xAC" "1", {0x80, '1'}},
        {"curly quotes", "\xE2\x80\x9Cok\xE2\x80\x9D", {0x93, 'o', 'k', 0x94}},
        {"ascii", "plain", {'p', 'l', 'a', 'i', 'n'}},
        {"not in the code page", "L\xC5\x81\xC3\xA9", {'L', 0xC5, 0x81, 0xC3, 0xA9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteVector counted = {static_cast<uint8_t>(c.outside.size()), 0, 0, 0};
        for (const uint8_t byte : c.outside)
            counted.push_back(byte);
        // A fixed field has no count; the rest of its eight bytes is filled with zeros.
        ByteVector fixed = c.outside;
        fixed.resize(8, 0);

        MemoryArchive e;
        CQDStream es(&e);
        CEString(c.text).Write(es);
        EXPECT_EQ(e.Buffer(), counted);

        MemoryArchive t;
        CQDStream ts(&t);
        WriteStreamText(ts, c.text);
        EXPECT_EQ(t.Buffer(), counted);

        MemoryArchive f;
        CQDStream fs(&f);
        WriteFixedText(fs, c.text, 8);
        EXPECT_EQ(f.Buffer(), fixed);

        char buffer[9];
        // Filled with x first, so the padding and the terminator at index 8 can only come from
        // CopyToBuffer.
        std::memset(buffer, 'x', sizeof buffer);
        CopyToBuffer(buffer, sizeof buffer, c.text);
        EXPECT_EQ(ByteVector(buffer, buffer + sizeof buffer - 1), fixed);
        EXPECT_EQ(buffer[8], 0);
        // The expected text is decoded from the sent bytes rather than taken from the case,
        // because the last row does not come back as it was: its C3 A9 is read as two characters.
        const std::string read = TextFromWindows1252(std::string(c.outside.begin(), c.outside.end()));
        EXPECT_EQ(TextOfBuffer(buffer, sizeof buffer), read);

        MemoryArchive in(counted);
        CQDStream r(&in);
        EXPECT_EQ(ReadStreamText(r), read);
    }
}

// A title of 255 Windows-1252 bytes, 31 of them accented letters, is read
// whole and written back as the same 255 bytes; limits cut at the 255th
// character, never inside one.
TEST(EString, FieldLimitsCountWindows1252Bytes)
{
    // In memory the title takes 31 * 2 + 224 = 286 bytes, so a limit of 255 applied to the UTF-8
    // form would cut it.
    std::string text;
    ByteVector outside;
    ByteVector counted = {255, 0, 0, 0};
    for (int i = 0; i < 255; ++i) {
        const bool accent = i < 31;
        text += accent ? "\xC3\xA9" : "t";
        outside.push_back(accent ? 0xE9 : 't');
        counted.push_back(outside.back());
    }
    MemoryArchive in(counted);
    CQDStream r(&in);
    const std::string read = ReadStreamText(r, 255);
    EXPECT_EQ(read, text);

    MemoryArchive out;
    CQDStream w(&out);
    WriteStreamText(w, read);
    EXPECT_EQ(out.Buffer(), counted);

    // One byte more than the text, for the terminator.
    char title[256];
    CopyToBuffer(title, sizeof title, read);
    EXPECT_EQ(ByteVector(title, title + 255), outside);
    EXPECT_EQ(TextOfBuffer(title, sizeof title), text);

    EXPECT_EQ(TruncateText(read, 255), text);
    // Two accented letters are four bytes in memory but count as two. The euro sign likewise
    // counts as one, leaving room for "ab" within three. The last text cannot be mapped, so its
    // UTF-8 bytes count, and the second byte would split a character.
    EXPECT_EQ(TruncateText(read, 2), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(TruncateText("\xE2\x82\xAC" "abc", 3), "\xE2\x82\xAC" "ab");
    EXPECT_EQ(TruncateText("L\xC5\x81x", 2), "L") << "UTF-8 of an earlier build is cut on its boundary";
}

TEST(EString, EmptyReadKeepsPreviousText)
{
    MemoryArchive in(ByteVector{0, 0, 0, 0});
    CQDStream r(&in);
    // Starts with text, so that keeping it can be told from clearing it.
    CEString s("kept");
    s.Read(r);
    EXPECT_EQ(s.GetString(), "kept");
}

TEST(EString, BadCountsAreRefused)
{
    // Read as signed numbers with the lowest byte first, the first count is -2 and the third is
    // 2147483647. Each must throw and leave the string as it was.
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
        // The arrays are equal except at the index under test. Both hold "id" and then zeros, so a
        // comparison that stopped at the terminator would miss the differences at 200 and 254. As
        // signed characters 0x80 would be below 0x7F; the expected 1 requires unsigned bytes.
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
