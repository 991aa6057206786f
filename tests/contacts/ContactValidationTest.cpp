// The one check of a contact's texts: its order, the first fault only, and
// the limits in bytes of the code page.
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

// Limits count bytes of Windows-1252, in which the cache and the server hold
// the texts: one a character, accented or not.
TEST(ContactValidationTest, LimitsCountBytesOfTheCodePage)
{
    const struct {
        std::string text;
        size_t limit;
        bool passes;
    } cases[] = {
        {Repeat("a", 99), 99, true},
        {Repeat("a", 100), 99, false},
        // 99 accented letters: 198 bytes of UTF-8 but 99 of the code page.
        {Repeat("é", 99), 99, true},
        {Repeat("é", 100), 99, false},
        // A company of 254 bytes ending in "Café", as another client wrote it.
        {Repeat("c", 250) + "Café", 254, true},
        {Repeat("ü", 31), 31, true},
        {Repeat("ü", 32), 31, false},
        // The middle initial: one character, "€" among them.
        {"É", 1, true},
        {"€", 1, true},
        {"ab", 1, false},
        // Notes: a memo column of 32767 bytes.
        {Repeat("n", 32767), 32767, true},
        {Repeat("n", 32768), 32767, false},
    };
    for (const auto& c : cases) {
        const ContactTextField field[] = {{"Field", &c.text, c.limit}};
        EXPECT_EQ(CheckContactTexts(field).empty(), c.passes) << c.text.size() << " bytes, limit " << c.limit;
    }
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
    const ContactTextField single[] = {{"Middle Initial", &initial, 1}};
    EXPECT_EQ(CheckContactTexts(single),
              "Too many characters entered for Middle Initial, only 1 character allowed for this field.");
    // A character the code page lacks comes before every other fault.
    const std::string lacking = "Wałęsa";
    const ContactTextField coded[] = {{"Title", &longTitle, 254}, {"Address", &angled, 254}, {"Last", &lacking, 99}};
    EXPECT_EQ(CheckContactTexts(coded),
              "The character \"ł\" (U+0142) cannot be stored: other clients of the server could not read it.");
    const ContactTextField clean[] = {{"Zip", &fine, 31}};
    EXPECT_EQ(CheckContactTexts(clean), "");
}

}  // namespace
