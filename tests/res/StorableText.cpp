// The refusal of a character Windows-1252 lacks: it names the first such
// character by itself and by its code, and accepts everything the code
// page holds.
#include "res/StorableText.h"

#include <gtest/gtest.h>

namespace {

TEST(StorableText, NamesTheFirstCharacterTheCodePageLacks)
{
    const struct {
        const char* text;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"Łódź", "The character \"Ł\" (U+0141) cannot be stored: other clients of the server could not read it."},
        {"Café → bar", "The character \"→\" (U+2192) cannot be stored: other clients of the server could not read it."},
        {"会议 Ł", "The character \"会\" (U+4F1A) cannot be stored: other clients of the server could not read it."},
        {"Lunch 😀",
         "The character \"😀\" (U+1F600) cannot be stored: other clients of the server could not read it."},
        // A malformed byte is no character of the code page either.
        {"a\xff", "The character \"\xEF\xBF\xBD\" (U+FFFD) cannot be stored: other clients of the server could not "
                  "read it."},
        {"", nullptr},
        {"plain ASCII <tag>", nullptr},
        {"Renée, Señor, Ÿ", nullptr},
        {"€ 5 “quoted” ‘single’ – … ™ š", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnstorableTextMessage(c.text), c.message != nullptr ? c.message : "") << c.text;
}

}  // namespace
