// First-run labels and locations, and the palette colours.
#include "settings/SettingsDefaults.h"

#include "platform/SystemInfo.h"
#include "settings/Settings.h"

void AddColorsToPalette(LOGPALETTE& palette)
{
    // Held across the scan, so a thread taking the same lock cannot change the table between the
    // count test and the read.
    std::lock_guard lock(SettingsLock());
    for (int32_t i = 0; i < ColorsSettings.Count(); ++i) {
        auto color = static_cast<COLORREF>(ColorsSettings[i]);
        const uint8_t r = ColorRed(color), g = ColorGreen(color), b = ColorBlue(color);
        // Counted afresh for each colour, so one just appended is found again: the default
        // 0x00800000 occurs three times and yields one entry.
        const int count = palette.palNumEntries < 256 ? palette.palNumEntries : 256;
        bool present = false;
        for (int e = 0; e < count && !present; ++e) {
            const auto& entry = palette.palPalEntry[e];
            present = entry.peRed == r && entry.peGreen == g && entry.peBlue == b;
        }
        if (present || count >= 256) continue;
        // The caller's memory block must have room for this entry.
        palette.palPalEntry[count] = PALETTEENTRY{r, g, b, 0};
        palette.palNumEntries = static_cast<uint16_t>(count + 1);
    }
}

void AddDefaultLabels()
{
    std::lock_guard lock(SettingsLock());
    // 15237375 is 0xE880FF, a COLORREF of red 255, green 128 and blue 232.
    LabelColorSettings.AddWithDefault(15237375, "Essential");
    LabelColorSettings.AddWithDefault(8212461, "Hot");
    LabelColorSettings.AddWithDefault(12878466, "In Progress");
    LabelColorSettings.AddWithDefault(11382189, "Personal");
    LabelColorSettings.AddWithDefault(10066278, "Project 1");
    LabelColorSettings.AddWithDefault(3381657, "Project 2");
    LabelColorSettings.AddWithDefault(5892941, "Vacation");
    LocationsListSettings.AddWithDefault(1, "Home");
    LocationsListSettings.AddWithDefault(1, "Office");
}
