/*
 * Checks the helpers for text encoding, bounded copies, unique IDs and string-table messages. The
 * encoding tests go through Encode and Decode, whose underlying calls append to the target they
 * are given. The error tests go through ErrorText, which turns a thrown runtime_error into text to
 * compare. One of them runs two threads at once, so messages being built must not mix between
 * threads.
 */
#include "model/Helpers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>

#include "tests/support/ScriptedPrompt.h"

namespace {

std::string Encode(const std::vector<uint8_t>& bytes)
{
    std::string text;
    EncodeBytesAsText(bytes.data(), bytes.size(), text);
    return text;
}

bool Decode(const std::string& text, std::vector<uint8_t>& bytes)
{
    return DecodeTextToBytes(text.data(), text.size(), bytes);
}

// Another exception type passes through to the test. When nothing is thrown, the failure is
// recorded here, because the empty string returned then would look the same as an expected empty
// message.
std::string ErrorText(const std::function<void()>& raise)
{
    try {
        raise();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    ADD_FAILURE() << "no runtime_error";
    return {};
}

TEST(TextEncoding, HandWrittenForms)
{
    // Three bytes become four characters, lowest bits first, each holding six bits plus 0x20. For
    // 0x61 0x62: 0x61 & 0x3F is 33, giving 'A'; the top two bits of 0x61 and the low four of 0x62
    // make 16 + 2 = 18, giving '2'; the top four bits of 0x62 make 6 << 2 = 24, giving '8'. A tail
    // of one byte takes two characters and a tail of two takes three, with no padding.
    const struct {
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{0x00, 0x00, 0x00}, "    "},
        {{0xFF}, "_P"},
        {{0x61, 0x62}, "A28"},
        {{0x61, 0x62, 0x63}, "A2;8"},
        {{0xFF, 0xFF, 0xFF}, "___" "_"},
        {{0x61, 0x62, 0x63, 0xFF}, "A2;8_P"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Encode(c.bytes), c.text);
        std::vector<uint8_t> decoded;
        EXPECT_TRUE(Decode(c.text, decoded));
        EXPECT_EQ(decoded, c.bytes);
    }
}

TEST(TextEncoding, AppendsToWhatIsThere)
{
    std::string text = "x";
    const uint8_t byte = 0xFF;
    EncodeBytesAsText(&byte, 1, text);
    EXPECT_EQ(text, "x_P");
    std::vector<uint8_t> bytes = {7};
    EXPECT_TRUE(Decode("_P", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 0xFF}));
}

TEST(TextEncoding, EveryByteValueRoundTrips)
{
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<uint8_t>(255 - i));
    // Lengths 1, 2 and 3 cover each possible tail; 256 is 85 full groups plus one byte and brings
    // in each byte value.
    for (size_t length : {size_t{1}, size_t{2}, size_t{3}, size_t{256}}) {
        const std::vector<uint8_t> bytes(all.begin(), all.begin() + static_cast<long>(length));
        const std::string text = Encode(bytes);
        for (char c : text) {
            EXPECT_GE(c, ' ');
            EXPECT_LE(c, '_');
        }
        std::vector<uint8_t> decoded;
        EXPECT_TRUE(Decode(text, decoded));
        EXPECT_EQ(decoded, bytes);
    }
}

// Each character completes one byte of its group, so a bad one keeps the
// bytes its group had already completed.
TEST(TextEncoding, BadTextFailsKeepingTheBytesBeforeIt)
{
    // Decoded bytes are not rolled back on failure. In "A2;8A2\t8" the first group gives three
    // bytes and the second '2' completes another 0x61, so four stay when the tab is refused. A
    // lone trailing character holds six bits, too few for a byte, and fails too.
    const struct {
        const char* name;
        std::string text;
        std::vector<uint8_t> kept;
    } cases[] = {
        {"one character over", "A2;8_", {0x61, 0x62, 0x63}},
        {"single character", "_", {}},
        {"tab", "A2;8\t___", {0x61, 0x62, 0x63}},
        {"control in first group", "A\x01;8", {}},
        {"control as last of a group", "A2;\x01", {0x61, 0x62}},
        {"tab as third of a group", "A2;8A2\t8", {0x61, 0x62, 0x63, 0x61}},
        {"high byte", "A2;8\xC3\xA9", {0x61, 0x62, 0x63}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> decoded;
        EXPECT_FALSE(Decode(c.text, decoded));
        EXPECT_EQ(decoded, c.kept);
    }
}

TEST(CopyBoundedString, CopiesUpTo254Characters)
{
    char field[kBoundedStringSize];
    // With the field full of 'z', reading back exactly 254 characters shows that the copy writes
    // its own terminator.
    std::memset(field, 'z', sizeof field);
    const std::string fits(254, 'a');
    EXPECT_TRUE(CopyBoundedString(field, fits));
    EXPECT_EQ(std::string(field), fits);

    EXPECT_FALSE(CopyBoundedString(field, std::string(255, 'b')));
    EXPECT_EQ(std::string(field), fits); // unchanged

    EXPECT_TRUE(CopyBoundedString(field, ""));
    EXPECT_EQ(field[0], '\0');
}

TEST(GenerateUniqueID, NewLowerCaseUuidTextEachCall)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = GenerateUniqueID();
        ASSERT_EQ(id.size(), 36u);
        for (size_t k = 0; k < id.size(); ++k) {
            // Hyphens split the 36 characters into groups of 8, 4, 4, 4 and 12.
            if (k == 8 || k == 13 || k == 18 || k == 23)
                EXPECT_EQ(id[k], '-');
            else
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[k])) && !std::isupper(static_cast<unsigned char>(id[k]))) << id;
        }
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);

    char field[kBoundedStringSize];
    EXPECT_EQ(GenerateUniqueID(field), field);
    EXPECT_EQ(std::strlen(field), 36u);
}

TEST(FormattedError, ThrowsTheFilledStringTableText)
{
    EXPECT_EQ(ErrorText([] { ThrowFormattedError(33322, "Contact", "Revert", 17u, "disk full"); }),
              "An internal database error occured.\nReasons: object - Contact, action - Revert, object id - 17.\n"
              "Description: disk full.");
    EXPECT_EQ(ErrorText([] { ThrowFormattedError(33326, std::string("no such table")); }),
              "An internal database error occured.\nDescription: no such table.");
    // ID 1 yields an empty message, yet the call must still throw: ErrorText records a failure
    // otherwise.
    EXPECT_EQ(ErrorText([] { ThrowFormattedError(1); }), "");
}

TEST(FormattedError, OutsideTextIsNeverReadAsAFormat)
{
    // A database message that looks like a format must come through as it is.
    EXPECT_EQ(ErrorText([] { ThrowFormattedError(33326, "%s%n%x %99999d"); }),
              "An internal database error occured.\nDescription: %s%n%x %99999d.");
    // Too few values: the rest read as empty, never as stray memory.
    EXPECT_EQ(ErrorText([] { ThrowFormattedError(33322, "Alarm"); }),
              "An internal database error occured.\nReasons: object - Alarm, action - , object id - 0.\n"
              "Description: .");
}

TEST(FormattedError, ThreadsEachGetTheirOwnText)
{
    constexpr int kRounds = 2000;
    // Counts mismatches in an int of the thread's own, read only after join, so no lock is needed.
    // The words are 300 characters and one, so text from the other thread would change the
    // message.
    auto worker = [](const std::string& word, int& wrong) {
        const std::string expected = "An internal database error occured.\nDescription: " + word + ".";
        for (int i = 0; i < kRounds; ++i) {
            try {
                ThrowFormattedError(33326, word);
            } catch (const std::runtime_error& error) {
                if (expected != error.what())
                    ++wrong;
            }
        }
    };
    int wrongA = 0;
    int wrongB = 0;
    std::thread a(worker, std::string(300, 'a'), std::ref(wrongA));
    std::thread b(worker, std::string("b"), std::ref(wrongB));
    a.join();
    b.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

TEST(FormattedError, ShowUsesAnOkBox)
{
    CScriptedPrompt prompt;
    ShowFormattedError(33326, "locked");
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, "An internal database error occured.\nDescription: locked.");
    EXPECT_EQ(prompt.Questions()[0].style, MB_OK);
    EXPECT_EQ(prompt.Questions()[0].helpId, 0u);
}

TEST(FormatStringResource, FillsTheTarget)
{
    std::string target = "old";
    FormatStringResource(target, 33326, {"x"});
    EXPECT_EQ(target, "An internal database error occured.\nDescription: x.");
    // The old text is replaced, and an ID that yields no text clears the target rather than
    // leaving the previous message.
    FormatStringResource(target, 999999, {"x"});
    EXPECT_EQ(target, "");
}

} // namespace
