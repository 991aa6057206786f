/*
 * Pins down the byte form of texts in an archive: a length prefix that widens as needed, then the
 * characters. Stored writes a text and returns its bytes, and Read parses bytes back into UTF-8.
 * Narrow texts are read as Windows-1252, while the marker FF FE FF announces UTF-16 units with a
 * length of their own. Lengths the data cannot satisfy must throw.
 */
#include "platform/ArchiveText.h"
#include "platform/TextEncoding.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ByteVector = std::vector<uint8_t>;

ByteVector Stored(const std::string& text)
{
    MemoryArchive archive;
    WriteArchiveText(archive, text);
    return archive.Detach();
}

// Sets left, if given, to the bytes remaining after the text, so a caller can tell that exactly
// the text was consumed.
std::string Read(const ByteVector& bytes, uint64_t* left = nullptr)
{
    MemoryArchive archive(bytes);
    std::string text = ReadArchiveText(archive);
    if (left != nullptr)
        *left = archive.Remaining();
    return text;
}

ByteVector Concat(ByteVector head, const std::string& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(ArchiveTextForm, TheLengthPrefixGrowsAtItsLimits)
{
    struct Case {
        size_t length;
        ByteVector prefix;
    };
    // Up to 254 the length is one byte. From 255 on, 0xFF precedes a little-endian 16-bit length,
    // and from 65534 on, FF FF FF precedes a 32-bit one: 70000 is 0x00011170, stored as 70 11 01
    // 00. The switch comes at 65534 because FF FE FF would otherwise read as the wide marker.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        const std::string text(c.length, 'x');
        const ByteVector expected = Concat(c.prefix, text);
        EXPECT_EQ(Stored(text), expected) << c.length;
        uint64_t left = 1;
        EXPECT_EQ(Read(expected, &left), text) << c.length;
        EXPECT_EQ(left, 0u);
    }
}

TEST(ArchiveTextForm, TextsReadAsWindows1252AndWideTextsAsUtf16)
{
    struct Case {
        const char* name;
        ByteVector bytes;
        std::string text;
    };
    // Narrow bytes are not probed for UTF-8: C3 A9 becomes two characters, not one accent. After
    // the wide marker the length counts 16-bit units, so 03 covers six bytes, and it widens like a
    // narrow one: FF 01 00 is one unit.
    const Case cases[] = {
        {"BytesThatLookLikeUtf8", {0x03, 'a', 0xC3, 0xA9}, "a\xC3\x83\xC2\xA9"},
        {"Windows1252", {0x04, 0x93, 'Q', 0x94, 0x80}, "\xE2\x80\x9CQ\xE2\x80\x9D\xE2\x82\xAC"},
        {"Wide", {0xFF, 0xFE, 0xFF, 0x03, 'a', 0x00, 0xE9, 0x00, 0xAC, 0x20}, "a\xC3\xA9\xE2\x82\xAC"},
        {"WideWithAWordLength", {0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 'z', 0x00}, "z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.bytes), c.text) << c.name;
}

// Texts are stored as Windows-1252 bytes and their length counts those; a
// text of an earlier build holding a character the code page lacks keeps
// its UTF-8 bytes, whole (read back, they are Windows-1252 like any).
TEST(ArchiveTextForm, TextsAreStoredInWindows1252)
{
    std::string accents254;
    // These are 508 bytes of UTF-8 but 254 in Windows-1252, so a prefix computed before the
    // conversion would take the longer form.
    for (int i = 0; i < 254; ++i)
        accents254 += "\xC3\xA9";
    struct Case {
        const char* name;
        std::string text;
        ByteVector bytes;
    };
    const Case cases[] = {
        {"accent", "Caf\xC3\xA9", {0x04, 'C', 'a', 'f', 0xE9}},
        {"quotes and euro", "\xE2\x80\x9CQ\xE2\x80\x9D\xE2\x82\xAC", {0x04, 0x93, 'Q', 0x94, 0x80}},
        {"254 accents keep the one-byte length", accents254, Concat({0xFE}, std::string(254, '\xE9'))},
        {"not in the code page", "L\xC5\x81", {0x03, 'L', 0xC5, 0x81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Stored(c.text), c.bytes);
        // Skipping one byte drops the whole prefix, since each case here has a one-byte length.
        EXPECT_EQ(Read(c.bytes), TextFromWindows1252(std::string(c.bytes.begin() + 1, c.bytes.end())));
    }
}

TEST(ArchiveTextForm, LengthsBeyondTheDataAreRefusedBeforeAllocating)
{
    // In order: 5 bytes promised and 2 present; a 32-bit length of 0x7FFFFFFF with no data; a wide
    // text whose 32-bit length has only three bytes; a wide marker directly after another; and
    // 0xFF without the 16-bit length it announces.
    const ByteVector cases[] = {
        {0x05, 'a', 'b'},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF},
        {0xFF},
    };
    for (const ByteVector& bytes : cases)
        EXPECT_THROW(Read(bytes), ArchiveError);
}

}  // namespace
