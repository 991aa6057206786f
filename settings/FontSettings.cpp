// Font settings: text form, defaults, load and save, scaled event fonts.
#include "settings/FontSettings.h"
#include "settings/TextScan.h"

#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "settings/SettingsRegistry.h"
#include "settings/SettingsTable.h"

#include <cerrno>
#include <cstdio>

// LoadFontSettings, SaveAllFontSettings and RescaleEventFonts use these objects under
// SettingsLock().
FontObject EventsFont;
FontObject WeeklyEventsFont;
FontObject MonthlyEventsFont;
FontObject PlannerEventsFont;
FontObject HeadersFont;
FontObject DateTimeHeadersFont;
FontObject ContactNotesFont;
FontObject ContactTitleFont;
FontObject ScaledEventsFont;
FontObject ScaledWeeklyEventsFont;
// Set by RescaleEventFonts, and so also by a load; SaveAllFontSettings clears it after a
// successful flush.
int32_t FontsChanged = 0;

namespace {

constexpr const char* kSection = "Fonts";

struct StoredFont {
    const char* name;
    FontObject* font;
};
// The names must match those LoadFontSettings passes to LoadOne, or a saved font would not be
// found again. The scaled copies are left out because they are derived.
const StoredFont kStoredFonts[] = {
    {"Events", &EventsFont},
    {"WeeklyEvents", &WeeklyEventsFont},
    {"MonthlyEvents", &MonthlyEventsFont},
    {"PlannerEvents", &PlannerEventsFont},
    {"Headers", &HeadersFont},
    {"DateTimeHeaders", &DateTimeHeadersFont},
    {"ContactNotes", &ContactNotesFont},
    {"ContactTitle", &ContactTitleFont},
};

// Rounds to nearest, halves away from zero, for a positive c: -10 * 96 / 72 is (-960 - 36) / 72 =
// -13. The 64-bit product leaves room for two 32-bit factors.
int32_t MulDiv(int64_t a, int64_t b, int64_t c)
{
    int64_t n = a * b;
    return static_cast<int32_t>(n >= 0 ? (n + c / 2) / c : (n - c / 2) / c);
}

// TextToFont assigns the font just on success, so a failure is caught here with the stock system
// font.
void LoadOne(const char* name, FontObject& font, const std::string& defaultText)
{
    font.reset();
    if (!TextToFont(name, font, defaultText)) font = StockSystemFont();
}

}  // namespace

std::string FontToText(const LOGFONT& f)
{
    // The thirteen numbers need at most 92 characters with their commas; the face name is appended
    // outside the buffer. Their order must stay the one FontFromText reads.
    char text[256];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,", f.lfHeight, f.lfWidth, f.lfEscapement,
                  f.lfOrientation, f.lfWeight, f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
                  f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily);
    return text + std::string(f.FaceName());
}

std::optional<LOGFONT> FontFromText(const std::string& text)
{
    size_t i = 0;
    uint32_t members[13];
    if (!ScanCommaSeparated(text, members, 13, i)) return std::nullopt;
    LOGFONT font;
    // The casts bring back negative numbers from the unsigned array: 0xFFFFFFF3 becomes -13.
    font.lfHeight = static_cast<int32_t>(members[0]);
    font.lfWidth = static_cast<int32_t>(members[1]);
    font.lfEscapement = static_cast<int32_t>(members[2]);
    font.lfOrientation = static_cast<int32_t>(members[3]);
    font.lfWeight = static_cast<int32_t>(members[4]);
    font.lfItalic = static_cast<uint8_t>(members[5]);
    font.lfUnderline = static_cast<uint8_t>(members[6]);
    font.lfStrikeOut = static_cast<uint8_t>(members[7]);
    font.lfCharSet = static_cast<uint8_t>(members[8]);
    font.lfOutPrecision = static_cast<uint8_t>(members[9]);
    font.lfClipPrecision = static_cast<uint8_t>(members[10]);
    font.lfQuality = static_cast<uint8_t>(members[11]);
    font.lfPitchAndFamily = static_cast<uint8_t>(members[12]);
    // Without a comma after the thirteenth number the font is still accepted, with the face name
    // LOGFONT starts with.
    if (ScanComma(text, i)) {
        while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
        size_t end = text.find(',', i);
        font.SetFaceName(std::string_view(text).substr(i, end == std::string::npos ? std::string::npos : end - i));
    }
    return font;
}

// A negative LOGFONT height asks for a character height instead of a cell height. At 96 dpi, 10
// points give -13 and 18 points give -24. Widening before the negation avoids overflow.
int32_t PointsToHeight(int32_t points, int32_t dpi)
{
    return MulDiv(-int64_t{points}, dpi, 72);
}

// Builds text, not a LOGFONT, so that defaults pass through the same parser as stored values. Each
// tail holds the twelve numbers after the height, then the face.
std::string DefaultFontText(int32_t points, DefaultFontFace face)
{
    const char* tail = ",0,0,0,400,0,0,0,0,3,2,1,34,Arial";
    if (face == DefaultFontFace::ArialBold) tail = ",0,0,0,700,0,0,0,0,3,2,1,34,Arial";
    if (face == DefaultFontFace::TimesBoldItalic) tail = ",0,0,0,700,255,0,0,0,3,2,1,18,Times New Roman";
    return std::to_string(PointsToHeight(points, ScreenLogPixelsY())) + tail;
}

bool TextToFont(const std::string& name, FontObject& font, const std::string& defaultText)
{
    std::string text = defaultText;
    ReadSettingString(kSection, name, text);
    auto parsed = FontFromText(text);
    // An excessive height discards the whole stored font for the default, not just its height.
    // Text that cannot be parsed takes no default here: the function returns false and leaves font
    // alone.
    if (parsed && (parsed->lfHeight < -kMaxStoredFontHeight || parsed->lfHeight > kMaxStoredFontHeight))
        parsed = FontFromText(defaultText);
    if (!parsed) return false;
    font = *parsed;
    return true;
}

// An empty font gives false and writes nothing.
bool SaveFontSetting(const std::string& name, const FontObject& font)
{
    return font && WriteSettingString(kSection, name, FontToText(*font));
}

bool LoadFontSettings()
{
    std::lock_guard lock(SettingsLock());
    // A section that does not exist yet counts as success, as on a first run. The result is just
    // reported: the fonts are loaded either way. errno has to be read directly after Open.
    bool ok = CRegistryKey::Open(RegistryHive::CurrentUser, kSettingsKeyPrefix + std::string(kSection), false) ||
              errno == ENOENT;
    LoadOne("Events", EventsFont, DefaultFontText(10, DefaultFontFace::Arial));
    LoadOne("WeeklyEvents", WeeklyEventsFont, DefaultFontText(10, DefaultFontFace::Arial));
    // Must follow the two event fonts it copies. It takes SettingsLock() again while this function
    // holds it, so the lock has to allow that.
    RescaleEventFonts();
    LoadOne("MonthlyEvents", MonthlyEventsFont, DefaultFontText(8, DefaultFontFace::Arial));
    LoadOne("PlannerEvents", PlannerEventsFont, DefaultFontText(10, DefaultFontFace::Arial));
    LoadOne("Headers", HeadersFont, DefaultFontText(10, DefaultFontFace::ArialBold));
    LoadOne("DateTimeHeaders", DateTimeHeadersFont, DefaultFontText(18, DefaultFontFace::TimesBoldItalic));
    LoadOne("ContactNotes", ContactNotesFont, DefaultFontText(10, DefaultFontFace::Arial));
    LoadOne("ContactTitle", ContactTitleFont, DefaultFontText(18, DefaultFontFace::TimesBoldItalic));
    return ok;
}

bool SaveAllFontSettings()
{
    std::lock_guard lock(SettingsLock());
    const std::string path = kSettingsKeyPrefix + std::string(kSection);
    auto key = CRegistryKey::Open(RegistryHive::CurrentUser, path, false);
    // The section is created just when it is missing; another error ends the save.
    if (!key && errno == ENOENT) key = CRegistryKey::Open(RegistryHive::CurrentUser, path, true);
    if (!key) return false;  // FontsChanged stays set: the next save tries again
    // An empty font is skipped, which leaves its stored value as it was.
    for (const auto& stored : kStoredFonts)
        if (*stored.font) key->SetString(stored.name, FontToText(**stored.font));
    if (!key->Flush()) return false;
    FontsChanged = 0;
    return true;
}

// The minus turns a negative pixel height positive: -13 at 96 dpi becomes 14. The font is changed
// in place, so a second call would scale it again.
void ToLoEnglish(LOGFONT& font)
{
    font.lfWidth = MulDiv(font.lfWidth, 100, ScreenLogPixelsX());
    font.lfHeight = -MulDiv(font.lfHeight, 100, ScreenLogPixelsY());
}

// Starts from fresh copies of the pixel fonts, so repeated calls do not add up. Call it after
// changing EventsFont or WeeklyEventsFont; an empty font gives an empty copy.
void RescaleEventFonts()
{
    std::lock_guard lock(SettingsLock());
    FontsChanged = 1;
    ScaledEventsFont = EventsFont;
    if (ScaledEventsFont) ToLoEnglish(*ScaledEventsFont);
    ScaledWeeklyEventsFont = WeeklyEventsFont;
    if (ScaledWeeklyEventsFont) ToLoEnglish(*ScaledWeeklyEventsFont);
}
