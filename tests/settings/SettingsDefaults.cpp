// First-run labels and locations, and the settings colours of the palette.
#include "settings/SettingsDefaults.h"

#include "platform/SystemInfo.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsDefaults, LabelsAndLocationsOfTheFirstRun)
{
    // Red is the low byte, so 0x123456 means red 0x56, green 0x34, blue 0x12. AddDefaultLabels
    // must leave this entry as it is and put the other six labels behind it.
    LabelColorSettings.AddWithDefault(0x123456, "Hot");  // already stored: kept
    AddDefaultLabels();
    struct Case {
        const char* name;
        uint8_t r, g, b;
    } labels[] = {
        {"Hot", 0x56, 0x34, 0x12},
        {"Essential", 255, 128, 232},
        {"In Progress", 130, 130, 196},
        {"Personal", 173, 173, 173},
        {"Project 1", 102, 153, 153},
        {"Project 2", 153, 153, 51},
        {"Vacation", 77, 235, 89},
    };
    std::vector<std::string> names;
    for (const auto& label : labels) {
        SCOPED_TRACE(label.name);
        names.push_back(label.name);
        EXPECT_EQ(LabelColorSettings.Get(label.name), static_cast<int32_t>(MakeColorRef(label.r, label.g, label.b)));
    }
    EXPECT_EQ(LabelColorSettings.ListNames(), names);
    EXPECT_EQ(LabelColorSettings.Get("Hot"), 0x123456);
    EXPECT_EQ(LocationsListSettings.ListNames(), (std::vector<std::string>{"Home", "Office"}));
    EXPECT_EQ(LocationsListSettings.Get("Office"), 1);
    // Entries added as defaults don't count as changes, so they leave no mark.
    EXPECT_FALSE(LabelColorSettings.IsDirty());

    AddDefaultLabels();  // again: nothing new
    EXPECT_EQ(LabelColorSettings.Count(), 7);
    EXPECT_EQ(LocationsListSettings.Count(), 2);
}

TEST(SettingsDefaults, PaletteTakesEachColourOnceAndNoMoreThan256)
{
    // The five colours: 145,180,232; 0,0,128 three times; the window text colour.
    LOGPALETTE palette;
    palette.palNumEntries = 1;
    // Equals the three 0,0,128 settings in red, green and blue, so they add nothing; the other two
    // colours bring the count to 3.
    palette.palPalEntry[0] = PALETTEENTRY{0, 0, 128, 4};  // flags are not compared
    AddColorsToPalette(palette);
    ASSERT_EQ(palette.palNumEntries, 3);
    EXPECT_EQ(palette.palPalEntry[1].peRed, 145);
    EXPECT_EQ(palette.palPalEntry[1].peGreen, 180);
    EXPECT_EQ(palette.palPalEntry[1].peBlue, 232);
    EXPECT_EQ(palette.palPalEntry[1].peFlags, 0);
    EXPECT_EQ(palette.palPalEntry[2].peRed, 0);  // window text: black
    EXPECT_EQ(palette.palPalEntry[2].peBlue, 0);

    AddColorsToPalette(palette);
    EXPECT_EQ(palette.palNumEntries, 3);

    LOGPALETTE full;
    full.palNumEntries = 256;
    // No settings colour equals 1,2,3, so only the limit of 256 can keep them out.
    for (auto& entry : full.palPalEntry) entry = PALETTEENTRY{1, 2, 3, 0};
    AddColorsToPalette(full);
    EXPECT_EQ(full.palNumEntries, 256);

    LOGPALETTE almost;
    // One place is free: 145,180,232, the first of the five, takes index 255. The remaining
    // colours are dropped, because the palette is then full.
    almost.palNumEntries = 255;
    for (auto& entry : almost.palPalEntry) entry = PALETTEENTRY{1, 2, 3, 0};
    AddColorsToPalette(almost);
    EXPECT_EQ(almost.palNumEntries, 256);
    EXPECT_EQ(almost.palPalEntry[255].peRed, 145);
}

}  // namespace
