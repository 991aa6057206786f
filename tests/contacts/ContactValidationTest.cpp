// The one check of a contact's texts: its order, the first fault only, and
// the limits in characters and in the cache column's bytes.
#include <gtest/gtest.h>

#include "contacts/ContactValidation.h"

namespace {

std::string Repeat(const std::string& piece, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

TEST(ContactValidationTest, LimitsInCharactersAndInColumnBytes)
{
    const struct {
        std::string text;
        size_t limit;
        size_t maxBytes;
        bool passes;
    } cases[] = {
        {Repeat("a", 99), 99, 0, true},
        {Repeat("a", 100), 99, 0, false},
        // 60 accented letters: 60 characters but 120 bytes of a 99-byte column.
        {Repeat("é", 60), 99, 0, false},
        {Repeat("é", 49), 99, 0, true},
        // A limit in bytes above the characters' refuses by characters.
        {Repeat("ü", 31), 31, 255, true},
        {Repeat("p", 32), 31, 255, false},
        {Repeat("ü", 32), 31, 255, false},
        // The middle initial: one character, its column two bytes.
        {"é", 1, 2, true},
        {"ab", 1, 2, false},
        {"€", 1, 2, false},
        // Notes: a memo column of 32767 bytes.
        {Repeat("n", 32767), 32767, 32767, true},
        {Repeat("n", 32768), 32767, 32767, false},
    };
    for (const auto& c : cases) {
        const ContactTextField field[] = {{"Field", &c.text, c.limit, c.maxBytes}};
        EXPECT_EQ(CheckContactTexts(field).empty(), c.passes) << c.text.size() << " bytes, limit " << c.limit;
    }
    EXPECT_EQ(Utf8Length("Québec"), 6u);
}

TEST(ContactValidationTest, TheFirstFaultInOrderIsReported)
{
    const std::string longTitle = Repeat("t", 255);
    const std::string angled = "1 <Main St>";
    const std::string fine = "fine";
    const std::string initial = "ab";
    // Lengths come first: a "<" in an earlier field loses to a later length.
    const ContactTextField fields[] = {
        {"Address", &angled, 254},
        {"Title", &longTitle, 254},
    };
    EXPECT_EQ(CheckContactTexts(fields), "Too many characters entered for Title, only 254 characters allowed for this field.");
    const ContactTextField angles[] = {{"Zip", &fine, 31}, {"Address", &angled, 254}};
    EXPECT_EQ(CheckContactTexts(angles), "Address: string values may not contain the '<' character.");
    const ContactTextField single[] = {{"Middle Initial", &initial, 1, 2}};
    EXPECT_EQ(CheckContactTexts(single),
              "Too many characters entered for Middle Initial, only 1 character allowed for this field.");
    const ContactTextField clean[] = {{"Zip", &fine, 31}};
    EXPECT_EQ(CheckContactTexts(clean), "");
}

}  // namespace
