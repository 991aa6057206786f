// Font settings: the text form, the defaults at a screen's resolution, the
// scaled event fonts, and the "Fonts" section.
#include "settings/FontSettings.h"

#include "platform/SystemInfo.h"
#include "settings/SettingsRegistry.h"
#include "support/TempRegistry.h"

#include <gtest/gtest.h>

namespace {

// Sets the members these tests vary and the three precision and quality values they share; the
// rest keep LOGFONT's defaults, which appear as 0 in the text form.
LOGFONT Font(int32_t height, int32_t weight, uint8_t italic, uint8_t pitch, const char* face)
{
    LOGFONT font;
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfItalic = italic;
    font.lfOutPrecision = 3;
    font.lfClipPrecision = 2;
    font.lfQuality = 1;
    font.lfPitchAndFamily = pitch;
    font.SetFaceName(face);
    return font;
}

TEST(FontText, WritesTheFourteenMembers)
{
    // Height comes first, weight fifth, italic sixth, pitch and family thirteenth and the face
    // last.
    EXPECT_EQ(FontToText(Font(-13, 400, 0, 34, "Arial")), "-13,0,0,0,400,0,0,0,0,3,2,1,34,Arial");
    // Bytes are unsigned: an italic of 255 never comes out as -1.
    EXPECT_EQ(FontToText(Font(-24, 700, 255, 18, "Times New Roman")), "-24,0,0,0,700,255,0,0,0,3,2,1,18,Times New Roman");
}

TEST(FontText, Parses)
{
    const LOGFONT arial = Font(-13, 400, 0, 34, "Arial");
    // 31 characters are the longest face a LOGFONT holds, as its 32-byte array also needs the
    // ending null.
    const std::string face31(31, 'f');
    // Numbers for byte members keep their low 8 bits: 256 becomes 0, 259 becomes 3, 290 becomes 34
    // and -1 becomes 255. nullopt marks a text that must be refused; a missing face is accepted, a
    // missing or unreadable number is not.
    struct Case {
        std::string text;
        std::optional<LOGFONT> font;
    } cases[] = {
        {"-13,0,0,0,400,0,0,0,0,3,2,1,34,Arial", arial},
        {" -13 , 0 ,0, 0 , 400,0 ,0,0,0,3,2,1 ,34 , Arial", arial},        // blanks around commas
        {"-13,0,0,0,400,0,0,0,0,3,2,1,34,Arial,Bold,x", arial},             // face ends at the next comma
        {"-13,0,0,0,400,256,0,0,0,259,2,1,290,Arial", Font(-13, 400, 0, 34, "Arial")},  // low 8 bits
        {"-24,0,0,0,700,-1,0,0,0,3,2,1,18,Times New Roman", Font(-24, 700, 255, 18, "Times New Roman")},
        {"-13,0,0,0,400,0,0,0,0,3,2,1,34," + face31, Font(-13, 400, 0, 34, face31.c_str())},
        {"-13,0,0,0,400,0,0,0,0,3,2,1,34," + face31 + "g", Font(-13, 400, 0, 34, face31.c_str())},  // 32: cut
        {"-13,0,0,0,400,0,0,0,0,3,2,1,34," + std::string(5000, 'z'), Font(-13, 400, 0, 34, std::string(31, 'z').c_str())},
        {"-13,0,0,0,400,0,0,0,0,3,2,1,34", Font(-13, 400, 0, 34, "")},     // no face
        {"-13,0,0,0,400,0,0,0,0,3,2,1,34,", Font(-13, 400, 0, 34, "")},
        {"-13,0,0,0,400,0,0,0,0,3,2,1", std::nullopt},                      // twelve numbers
        {"-13,0,0,0,400,0,0,x,0,3,2,1,34,Arial", std::nullopt},
        {"", std::nullopt},
        {"Arial", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        auto font = FontFromText(c.text);
        // Stops the test on a mismatch, so the comparison below never reads an empty optional.
        ASSERT_EQ(font.has_value(), c.font.has_value());
        if (font) {
            // The text comparison shows readable values when it fails; the one after it compares
            // the structures themselves.
            EXPECT_EQ(FontToText(*font), FontToText(*c.font));
            EXPECT_TRUE(*font == *c.font);
        }
    }
}

TEST(FontText, DefaultsFollowTheScreenResolution)
{
    struct Case {
        // Height is points * dpi / 72, rounded to nearest and negated: 10 points at 96 dpi is
        // 13.33, so -13, and at 120 dpi 16.67, so -17.
        int32_t dpi, points, height;
    } cases[] = {{96, 10, -13}, {96, 8, -11}, {96, 18, -24}, {120, 10, -17}, {120, 8, -13}, {120, 18, -30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi " << c.points << " pt");
        EXPECT_EQ(PointsToHeight(c.points, c.dpi), c.height);
    }
    // The resolution is shared state that DefaultFontText reads at each call, and it stays until
    // set again: the same 10 points give -17 here and -13 once it is back at 96.
    SetScreenLogPixels(120, 120);
    EXPECT_EQ(DefaultFontText(10, DefaultFontFace::Arial), "-17,0,0,0,400,0,0,0,0,3,2,1,34,Arial");
    SetScreenLogPixels(96, 96);
    EXPECT_EQ(DefaultFontText(10, DefaultFontFace::ArialBold), "-13,0,0,0,700,0,0,0,0,3,2,1,34,Arial");
    EXPECT_EQ(DefaultFontText(18, DefaultFontFace::TimesBoldItalic), "-24,0,0,0,700,255,0,0,0,3,2,1,18,Times New Roman");
}

using FontSettingsTest = TempRegistry;

TEST_F(FontSettingsTest, FirstRunWritesTheDefaultsAtNextSave)
{
    SetScreenLogPixels(96, 96);
    // Cleared first, so that a nonzero value afterwards must come from the load.
    FontsChanged = 0;
    EXPECT_TRUE(LoadFontSettings());
    EXPECT_NE(FontsChanged, 0);  // set by the rescale during the load
    ASSERT_TRUE(EventsFont);
    EXPECT_EQ(FontToText(*EventsFont), "-13,0,0,0,400,0,0,0,0,3,2,1,34,Arial");

    // Scaled copies: hundredths of an inch, height positive (13 px at 96 dpi).
    ASSERT_TRUE(ScaledEventsFont);
    // 13 * 100 / 96 is 13.54, rounded to 14.
    EXPECT_EQ(ScaledEventsFont->lfHeight, 14);
    EXPECT_EQ(ScaledEventsFont->lfWidth, 0);
    EXPECT_EQ(ScaledEventsFont->FaceName(), "Arial");
    ASSERT_TRUE(ScaledWeeklyEventsFont);
    EXPECT_EQ(ScaledWeeklyEventsFont->lfHeight, 14);

    // A successful save clears FontsChanged and writes all eight fonts, though the section held
    // none before.
    EXPECT_TRUE(SaveAllFontSettings());
    EXPECT_EQ(FontsChanged, 0);
    EXPECT_EQ(ReadSection("Fonts"), kRegistryFileHeader +
                                        "sz\tEvents\t-13,0,0,0,400,0,0,0,0,3,2,1,34,Arial\n"
                                        "sz\tWeeklyEvents\t-13,0,0,0,400,0,0,0,0,3,2,1,34,Arial\n"
                                        "sz\tMonthlyEvents\t-11,0,0,0,400,0,0,0,0,3,2,1,34,Arial\n"
                                        "sz\tPlannerEvents\t-13,0,0,0,400,0,0,0,0,3,2,1,34,Arial\n"
                                        "sz\tHeaders\t-13,0,0,0,700,0,0,0,0,3,2,1,34,Arial\n"
                                        "sz\tDateTimeHeaders\t-24,0,0,0,700,255,0,0,0,3,2,1,18,Times New Roman\n"
                                        "sz\tContactNotes\t-13,0,0,0,400,0,0,0,0,3,2,1,34,Arial\n"
                                        "sz\tContactTitle\t-24,0,0,0,700,255,0,0,0,3,2,1,18,Times New Roman\n");
}

TEST_F(FontSettingsTest, StoredFontsLoadAndBadOnesFallBackToTheSystemFont)
{
    SetScreenLogPixels(96, 96);
    // Three kinds of stored value: a font with blanks around its commas, a string that is no font,
    // and a value that is not a string. The second gives the stock system font, the third the
    // entry's own default, as do the entries left out.
    WriteSection("Fonts", kRegistryFileHeader +
                              "sz\tEvents\t-16 , 0 , 0 , 0 , 400 , 255 , 0 , 0 , 0 , 3 , 2 , 1 , 34 , Verdana\n"
                              "sz\tHeaders\tnot a font\n"
                              "dword\tMonthlyEvents\t5\n");
    EXPECT_TRUE(LoadFontSettings());
    EXPECT_EQ(FontToText(*EventsFont), "-16,0,0,0,400,255,0,0,0,3,2,1,34,Verdana");
    // 16 * 100 / 96 is 16.67, rounded to 17.
    EXPECT_EQ(ScaledEventsFont->lfHeight, 17);
    EXPECT_TRUE(*HeadersFont == StockSystemFont());
    EXPECT_EQ(FontToText(*MonthlyEventsFont), "-11,0,0,0,400,0,0,0,0,3,2,1,34,Arial");  // other type: default

    // A preference page replaces a font; the save writes what the objects hold.
    EventsFont = Font(-20, 700, 0, 34, "Courier");
    // Assigning EventsFont does not touch its scaled copy, so the rescale has to follow: 20 * 100
    // / 96 is 20.83, rounded to 21.
    RescaleEventFonts();
    EXPECT_EQ(ScaledEventsFont->lfHeight, 21);
    EXPECT_TRUE(SaveAllFontSettings());
    std::string text;
    EXPECT_TRUE(ReadSettingString("Fonts", "Events", text));
    EXPECT_EQ(text, "-20,0,0,0,700,0,0,0,0,3,2,1,34,Courier");
    EXPECT_TRUE(ReadSettingString("Fonts", "Headers", text));
    // The save replaces the unreadable text with the font that stood in for it.
    EXPECT_EQ(text, FontToText(StockSystemFont()));
}

// Heights beyond 1000 either way are no font of a schedule: the default
// stands, and the scaled copies stay in range.
TEST_F(FontSettingsTest, HeightsBeyondTheBoundTakeTheDefault)
{
    SetScreenLogPixels(96, 96);
    // The heights probe the edges: 2147483648 is one more than 32 signed bits hold, 2147483647
    // still fits but is far out of bounds, -1001 is just outside and 1000 is the last one kept.
    WriteSection("Fonts", kRegistryFileHeader +
                              "sz\tEvents\t2147483648,0,0,0,400,0,0,0,0,3,2,1,34,Verdana\n"
                              "sz\tWeeklyEvents\t2147483647,0,0,0,400,0,0,0,0,3,2,1,34,Verdana\n"
                              "sz\tHeaders\t-1001,0,0,0,700,0,0,0,0,3,2,1,34,Arial\n"
                              "sz\tMonthlyEvents\t1000,0,0,0,400,0,0,0,0,3,2,1,34,Arial\n");
    EXPECT_TRUE(LoadFontSettings());
    EXPECT_EQ(FontToText(*EventsFont), "-13,0,0,0,400,0,0,0,0,3,2,1,34,Arial");
    EXPECT_EQ(FontToText(*WeeklyEventsFont), "-13,0,0,0,400,0,0,0,0,3,2,1,34,Arial");
    EXPECT_EQ(FontToText(*HeadersFont), "-13,0,0,0,700,0,0,0,0,3,2,1,34,Arial");
    EXPECT_EQ(MonthlyEventsFont->lfHeight, 1000);
    // The scaled copies are made from the defaults that replaced the stored fonts, hence 14 again
    // and not a huge height.
    EXPECT_EQ(ScaledEventsFont->lfHeight, 14);
    EXPECT_EQ(ScaledWeeklyEventsFont->lfHeight, 14);
}

TEST_F(FontSettingsTest, FailedSaveKeepsFontsChanged)
{
    // Loading leaves FontsChanged set, so there is something to save. A failed save must leave it
    // set, or the fonts would no longer count as unsaved; the retry then clears it.
    EXPECT_TRUE(LoadFontSettings());
    BlockSections();
    EXPECT_FALSE(SaveAllFontSettings());
    EXPECT_NE(FontsChanged, 0);
    UnblockSections();
    EXPECT_TRUE(SaveAllFontSettings());
    EXPECT_EQ(FontsChanged, 0);

    WriteSection("Fonts", "garbage");
    // A section that cannot be read makes the load return false, yet the fonts are still filled
    // with their defaults and can be used.
    EXPECT_FALSE(LoadFontSettings());
    EXPECT_EQ(FontToText(*EventsFont), "-13,0,0,0,400,0,0,0,0,3,2,1,34,Arial");
}

}  // namespace
