// The eight user-chosen fonts and the two scaled copies of the event fonts.
// A font object is empty until LoadFontSettings fills it; the windows make
// their real fonts from the LOGFONT it holds.
//
// Stored as text under section "Fonts": the fourteen LOGFONT members in order,
// "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%s" (members 6 to 13 as unsigned
// bytes, the face name last). Read back with blanks allowed around the commas,
// each byte member keeping the low 8 bits of its number, and the face name
// running to the next comma; a face of LF_FACESIZE bytes or more becomes empty.
#pragma once

#include "platform/LogFont.h"

#include <cstdint>
#include <optional>
#include <string>

using FontObject = std::optional<LOGFONT>;

extern FontObject EventsFont;
extern FontObject WeeklyEventsFont;
extern FontObject MonthlyEventsFont;
extern FontObject PlannerEventsFont;
extern FontObject HeadersFont;
extern FontObject DateTimeHeadersFont;
extern FontObject ContactNotesFont;
extern FontObject ContactTitleFont;
// Sizes in hundredths of an inch, height positive: never stored.
extern FontObject ScaledEventsFont;
extern FontObject ScaledWeeklyEventsFont;

// Nonzero: the next SaveAllSettings writes the eight fonts.
extern int32_t FontsChanged;

std::string FontToText(const LOGFONT& font);
// Nullopt when the text does not hold the thirteen numbers before the face.
std::optional<LOGFONT> FontFromText(const std::string& text);
// The default text of a font setting: the pixel height of points at the
// screen's resolution and the fixed tail of its kind.
enum class DefaultFontFace { Arial, ArialBold, TimesBoldItalic };
std::string DefaultFontText(int32_t points, DefaultFontFace face);
// MulDiv(-points, dpi, 72), rounded to the nearest.
int32_t PointsToHeight(int32_t points, int32_t dpi);

// The largest font height either way a stored font may give; a font of the
// settings beyond it takes the default.
inline constexpr int32_t kMaxStoredFontHeight = 1000;

bool TextToFont(const std::string& name, FontObject& font, const std::string& defaultText);
bool SaveFontSetting(const std::string& name, const FontObject& font);
// False when the "Fonts" section could not be read or written.
bool LoadFontSettings();
bool SaveAllFontSettings();
void RescaleEventFonts();
// A font's pixel size (MM_TEXT) in MM_LOENGLISH units: hundredths of an
// inch at the screen's resolution, y growing upwards.
void ToLoEnglish(LOGFONT& font);
