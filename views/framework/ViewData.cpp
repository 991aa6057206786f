/*
 * Fills the option records of the views from the user's settings and answers small questions about
 * them. A record's constructor builds the base part first, from settings whose names start with a
 * prefix, then adds hours, increment and switches of its own kind. Fonts are made from their
 * descriptions at the end of the base constructors, so a later change to a description shows only
 * after RebuildFonts. Name columns and rows take their texts from a name loaded through the
 * current data service, and keep the bare id when it cannot be loaded.
 */
#include "views/framework/ViewData.h"

#include "model/Quendra.h"
#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "res/StringTable.h"
#include "settings/FontSettings.h"
#include "settings/Settings.h"

namespace {

constexpr uint32_t kNoInformation = 339;
constexpr uint32_t kInformationHidden = 382;


// Gives one character of a flag text, so a row of calls builds the text in the order of the field
// codes.
char Flag(const std::string& name)
{
    return OptionsBoolSettings.Get(name) ? '1' : '0';
}

LOGFONT FontOf(const FontObject& font)
{
    // A font the settings do not hold becomes a zeroed description.
    return font.value_or(LOGFONT{});
}

// A new view's hours from the settings: a pair out of order or out of the
// day gives the default day.
void SetDayHours(int32_t& start, int32_t& end, int32_t idxStart, int32_t idxEnd)
{
    start = TimesSettings[idxStart];
    end = TimesSettings[idxEnd];
    // The pair is judged as a whole: a start of 9:00 with an end of 8:00 gives 8:00 to 20:00, not
    // a mix of stored and default hours.
    if (!IsUsableDayHours(start, end)) {
        start = kDefaultDayStart;
        end = kDefaultDayEnd;
    }
}

std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    // Text made of blanks alone ends here, so the search from the end below is sure to find a
    // character.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The user name, information text and icon of a loaded name.
void Describe(const CScheduleName& name, std::string& text, std::string& information, uint32_t& icon)
{
    text = name.GetUser().GetName();
    if (name.GetShowInfo()) {
        information = Trimmed(name.GetInformation());
        if (information.empty())
            information = LoadStringResource(kNoInformation);
    } else {
        information = LoadStringResource(kInformationHidden);
    }
    // An icon already in the record is kept; the application is asked only while it is 0.
    if (icon == 0)
        icon = TheQuendraApp().GetNameKindIcon(&name);
}

template <typename Entry>
int32_t FindEntry(const std::vector<Entry>& list, int32_t id)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].nameID == id)
            return static_cast<int32_t>(i);
    return -1;
}

template <typename Entry>
int32_t CountShown(const std::vector<Entry>& list)
{
    // Any non-zero flag byte counts as shown, not just 1.
    int32_t count = 0;
    for (const Entry& entry : list)
        if (entry.shown != 0)
            ++count;
    return count;
}

}  // namespace

TAutoPtr<CScheduleName> LoadName(int32_t id)
{
    // Stays empty without a service or for id 0, so callers test the result before using it.
    TAutoPtr<CScheduleName> name;
    IScheduleServer* service = CurrentScheduleServer();
    if (service != nullptr && id != 0)
        name.Reset(service->GetName(id));
    return name;
}

bool IsUsableTimeIncrement(int32_t seconds)
{
    // The lower limit is tested first and keeps zero away from the remainder. 5400 s passes, as
    // 86400 / 5400 is 16 cells; 420 s fails, because it leaves a remainder.
    return seconds >= 5 * 60 && seconds <= 3 * 3600 && 86400 % seconds == 0;
}

bool IsUsableZoomLevel(int32_t level)
{
    return level >= 1 && level <= 6;
}

bool IsUsablePlannerRange(int32_t code)
{
    return code >= 1 && code <= 21;
}

bool IsUsableDayHours(int32_t start, int32_t end)
{
    // An end of 86400 is midnight at the close of the day, so 0 to 86400 is the longest usable
    // day.
    return start >= 0 && end <= 86400 && end > start;
}

// --- name columns and rows ---------------------------------------------------

void ViewNameColumn::SetName(int32_t id)
{
    // The id is stored before loading: when the name cannot be loaded, the column still knows whom
    // it stands for and its texts stay as they were.
    nameID = id;
    const TAutoPtr<CScheduleName> loaded = LoadName(id);
    if (loaded)
        Describe(*loaded, name, information, icon);
}

void ViewNameRow::SetName(int32_t id)
{
    nameID = id;
    const TAutoPtr<CScheduleName> loaded = LoadName(id);
    if (!loaded)
        return;
    Describe(*loaded, name, information, icon);
    // Cleared first, so that a row given a name without a group does not go on showing the former
    // group.
    group.clear();
    int32_t groupID = 0;
    if (loaded->GetGroupID(groupID)) {
        const TAutoPtr<CScheduleName> groupName = LoadName(groupID);
        if (groupName)
            group = std::string("Group: ") + groupName->GetUser().GetName();
    }
}

// --- the records -------------------------------------------------------------

ViewData::ViewData(const std::string& prefix, const LOGFONT& eventFont)
    : eventFontDesc(eventFont),
      columnHeaderFontDesc(FontOf(HeadersFont)),
      dateHeaderFontDesc(FontOf(DateTimeHeadersFont)),
      columnHeaderColor(static_cast<COLORREF>(ColorsSettings[idxColumnHeaderFg])),
      dateHeaderColor(static_cast<COLORREF>(ColorsSettings[idxDateTimeHeaderFg]))
{
    // One flag for each code of "SECDLNKU", in that order. The fourth, the description, has no
    // setting and is always shown.
    eventFieldFlags = {Flag(prefix + "ShowEventStartTime"), Flag(prefix + "ShowEventEndTime"),
                       Flag(prefix + "ShowContactName"),    '1',
                       Flag(prefix + "ShowEventLabels"),    Flag(prefix + "ShowAttendees"),
                       Flag(prefix + "ShowEventLocation"),  Flag(prefix + "ShowCustomFields")};
    // The first five of "NPAHM": the mobile phone follows the same setting as the business phone,
    // and the home phone starts hidden.
    contactFieldFlags = {Flag(prefix + "ShowContactName"), Flag(prefix + "ShowContactPhone"),
                         Flag(prefix + "ShowContactAddr"), '0', Flag(prefix + "ShowContactPhone")};
    // 5 + 20 flags match the 25 contact codes; the two texts must stay equally long, as they are
    // read by position.
    contactFieldFlags.append(20, '0');
    ViewData::RebuildFonts();
}

void ViewData::RebuildFonts()
{
    eventFont.CreateFontIndirect(eventFontDesc);
    columnHeaderFont.CreateFontIndirect(columnHeaderFontDesc);
    dateHeaderFont.CreateFontIndirect(dateHeaderFontDesc);
}

ColumnViewData::ColumnViewData(const std::string& prefix, const LOGFONT& eventFont) : ViewData(prefix, eventFont)
{
    smallIcons = OptionsBoolSettings.Get(prefix + "ShowSmallIcons") != 0;
    totalNames = OptionsBoolSettings.Get(prefix + "ShowTotalAttendees") != 0;
    totalContacts = OptionsBoolSettings.Get(prefix + "ShowTotalContacts") != 0;
    headerIcons = OptionsBoolSettings.Get(prefix + "ShowHeader") != 0;
    // Runs after the base constructor has made its own fonts, and adds the scaled one.
    ColumnViewData::RebuildFonts();
}

void ColumnViewData::RebuildFonts()
{
    // The base must go first: the scaled font is derived from the event font it makes.
    ViewData::RebuildFonts();
    // The event font's pixel size in hundredths of an inch (y grows upwards).
    LOGFONT scaled = eventFont.GetLogFont();
    ToLoEnglish(scaled);
    scaledEventFont.CreateFontIndirect(scaled);
}

DayViewData::DayViewData() : ColumnViewData("", FontOf(EventsFont))
{
    // The empty prefix above makes the day view read the plain names, such as "ShowHeader", where
    // the week view reads "WeeklyShowHeader".
    SetDayHours(dayStart, dayEnd, idxDailyViewStart, idxDailyViewEnd);
    // The setting counts minutes and the record seconds: 15 becomes 900.
    timeIncrement = ViewIncrementSettings[idxDailyViewIncr] * 60;
}

int32_t DayViewData::FindName(int32_t id) const
{
    return FindEntry(nameColumns, id);
}

int32_t DayViewData::CountShownColumns() const
{
    return CountShown(nameColumns);
}

WeekViewData::WeekViewData() : ColumnViewData("Weekly", FontOf(WeeklyEventsFont))
{
    SetDayHours(dayStart, dayEnd, idxWeeklyViewStart, idxWeeklyViewEnd);
    timeIncrement = ViewIncrementSettings[idxWeeklyViewIncr] * 60;
    showWeekends = OptionsBoolSettings[idxShowWeekEnds] != 0;
}

MonthViewData::MonthViewData() : ViewData("Monthly", FontOf(MonthlyEventsFont))
{
    amPm = OptionsBoolSettings[idxShowEventAMPM] != 0;
}

PlannerViewData::PlannerViewData() : ViewData("Planner", FontOf(PlannerEventsFont))
{
    // The planner record does not derive from ColumnViewData, so it reads its switches itself, by
    // index instead of by prefix.
    SetDayHours(dayStart, dayEnd, idxPlannerViewStart, idxPlannerViewEnd);
    timeIncrement = ViewIncrementSettings[idxPlannerViewIncr] * 60;
    rangeCode = ViewIncrementSettings[idxPlannerDays];
    smallIcons = OptionsBoolSettings[idxPlannerShowSmallIcons] != 0;
    totalNames = OptionsBoolSettings[idxPlannerShowTotalAttendees] != 0;
    totalContacts = OptionsBoolSettings[idxPlannerShowTotalContacts] != 0;
    headerIcons = OptionsBoolSettings[idxPlannerShowHeader] != 0;
}

int32_t PlannerViewData::FindName(int32_t id) const
{
    return FindEntry(nameRows, id);
}

int32_t PlannerViewData::CountShownNames() const
{
    return CountShown(nameRows);
}

