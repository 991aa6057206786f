/*
 * Builds the day, week, month and planner view data, the options for event fields and the name
 * columns and rows, and checks what they take from their sources. View data reads global settings
 * and fonts while it is constructed, so a test changes those first, creates the object next and
 * compares its members last. The globals outlive a test, hence changed settings and fonts are put
 * back. Columns and rows look their names up by id in a name book that is new for each test.
 */
#include "views/framework/ViewData.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/FontSettings.h"
#include "settings/Settings.h"
#include "tests/views/framework/support/NameBook.h"
#include "tests/views/framework/support/ViewBytes.h"
#include "views/framework/EventFieldOptions.h"

namespace {

// Sets boolean settings by name for one test and puts them back after it.
class SettingsScope {
public:
    // Goes backwards because a name can be saved twice. After SetAll("Weekly", false) and
    // Set("WeeklyShowEventLabels", true) the later entry holds 0 and the earlier one the value
    // from before the test, which has to be written last.
    ~SettingsScope()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            OptionsBoolSettings.Set(it->first, it->second);
    }
    void Set(const std::string& name, bool value)
    {
        // A misspelt name fails with that name in the output, so a test cannot pass on a switch
        // that does not exist.
        EXPECT_TRUE(OptionsBoolSettings.Find(name)) << name;
        // Has to come before the write below, or the new value would be saved as the old one.
        m_saved.emplace_back(name, OptionsBoolSettings.Get(name));
        OptionsBoolSettings.Set(name, value ? 1 : 0);
    }
    // Every field and contact switch of a prefix.
    void SetAll(const std::string& prefix, bool value)
    {
        // The prefix goes in front: "" gives ShowContactPhone, "Weekly" gives
        // WeeklyShowContactPhone. Going through Set also saves each old value for the destructor.
        for (const char* name : {"ShowEventStartTime", "ShowEventEndTime", "ShowContactName", "ShowEventLabels",
                                 "ShowAttendees", "ShowEventLocation", "ShowCustomFields", "ShowContactPhone",
                                 "ShowContactAddr"})
            Set(prefix + name, value);
    }

private:
    std::vector<std::pair<std::string, int32_t>> m_saved;
};

TEST(ViewDataDefaults, FieldFlagsComeFromThePrefixedSettings)
{
    SettingsScope settings;
    settings.SetAll("", true);
    settings.SetAll("Weekly", false);
    // Single switches have to follow SetAll, which would overwrite them.
    settings.Set("ShowEventStartTime", false);
    settings.Set("WeeklyShowEventLabels", true);
    settings.Set("WeeklyShowContactPhone", true);

    const DayViewData day;
    EXPECT_EQ(day.eventFieldCodes, "SECDLNKU");
    // Flags pair with codes by position. The one 0 belongs to S, as the start time is the one
    // event switch that is off.
    EXPECT_EQ(day.eventFieldFlags, "01111111");
    EXPECT_EQ(day.contactFieldCodes, "NPAHMFEOTSCDWIU1234567890");
    // Five flags and 20 zeros make 25, one for each contact code. H, the fourth code, is 0
    // although SetAll turned all its switches on.
    EXPECT_EQ(day.contactFieldFlags, "11101" + std::string(20, '0'));
    // The description is always shown; the phone shows at P and at M.
    const WeekViewData week;
    // Only D and L are 1: D needs no switch, L follows WeeklyShowEventLabels.
    EXPECT_EQ(week.eventFieldFlags, "00011000");
    EXPECT_EQ(week.contactFieldFlags, "01001" + std::string(20, '0'));
}

TEST(ViewDataDefaults, HoursIncrementsAndSwitchesOfEachView)
{
    SettingsScope settings;
    settings.Set("ShowSmallIcons", false);
    settings.Set("ShowTotalAttendees", true);
    settings.Set("PlannerShowHeader", false);
    settings.Set("ShowWeekEnds", false);
    settings.Set("ShowEventAMPM", false);

    const DayViewData day;
    EXPECT_EQ(day.dayStart, TimesSettings[idxDailyViewStart]);
    EXPECT_EQ(day.dayEnd, TimesSettings[idxDailyViewEnd]);
    // The setting counts minutes and the view seconds, so 30 would become 1800.
    EXPECT_EQ(day.timeIncrement, ViewIncrementSettings[idxDailyViewIncr] * 60);
    EXPECT_FALSE(day.smallIcons);
    EXPECT_TRUE(day.totalNames);
    EXPECT_FALSE(day.personOnly);
    EXPECT_EQ(day.zoomLevel, 1);
    EXPECT_FALSE(day.layout);
    EXPECT_EQ(day.columnWidth, 0);
    EXPECT_EQ(day.columnHeaderColor, static_cast<COLORREF>(ColorsSettings[idxColumnHeaderFg]));
    const WeekViewData week;
    EXPECT_EQ(week.timeIncrement, ViewIncrementSettings[idxWeeklyViewIncr] * 60);
    EXPECT_FALSE(week.showWeekends);
    const MonthViewData month;
    EXPECT_FALSE(month.amPm);
    EXPECT_TRUE(month.textInLabelColor);
    EXPECT_FALSE(month.bulletInLabelColor);
    const PlannerViewData planner;
    // The range code is taken as it stands, without the factor of 60 that the increment needs.
    EXPECT_EQ(planner.rangeCode, ViewIncrementSettings[idxPlannerDays]);
    EXPECT_EQ(planner.timeIncrement, ViewIncrementSettings[idxPlannerViewIncr] * 60);
    EXPECT_FALSE(planner.headerIcons);
    EXPECT_FALSE(planner.initialised);
}

// A new view takes its hours from the settings only when they are a day:
// start before end, both within midnight to midnight.
TEST(ViewDataDefaults, HoursFromTheSettingsThatAreNoDayGiveTheDefaultDay)
{
    // An unusable pair is replaced as a whole, not clamped: -5 to 72000 gives 28800 to 72000
    // rather than 0 to 72000, and 28800 to 90000 ends at 72000 rather than 86400. Both limits, 0
    // and 86400, are themselves allowed.
    const struct {
        int32_t start, end;
        bool usable;
    } cases[] = {
        {72000, 28800, false},  // out of order
        {36000, 36000, false},  // no hours at all
        {-5, 72000, false},     // before midnight
        {28800, 90000, false},  // past midnight
        {0, 86400, true},
        {32400, 61200, true},
    };
    const int32_t indexes[][2] = {{idxDailyViewStart, idxDailyViewEnd},
                                  {idxWeeklyViewStart, idxWeeklyViewEnd},
                                  {idxPlannerViewStart, idxPlannerViewEnd}};
    // A flat list: the start of pair i is at 2 * i and its end at 2 * i + 1, in the order of
    // indexes.
    std::vector<int32_t> saved;
    for (const auto& pair : indexes)
        saved.insert(saved.end(), {TimesSettings[pair[0]], TimesSettings[pair[1]]});
    for (const auto& c : cases) {
        for (const auto& pair : indexes) {
            TimesSettings.Write(pair[0], c.start);
            TimesSettings.Write(pair[1], c.end);
        }
        const int32_t start = c.usable ? c.start : 8 * 3600;
        const int32_t end = c.usable ? c.end : 20 * 3600;
        // Created inside the loop, after the writes, because the hours are read at construction.
        const DayViewData day;
        const WeekViewData week;
        const PlannerViewData planner;
        const std::pair<int32_t, int32_t> hours[] = {
            {day.dayStart, day.dayEnd}, {week.dayStart, week.dayEnd}, {planner.dayStart, planner.dayEnd}};
        for (const auto& [viewStart, viewEnd] : hours) {
            EXPECT_EQ(viewStart, start) << c.start << " to " << c.end;
            EXPECT_EQ(viewEnd, end) << c.start << " to " << c.end;
        }
    }
    // The checks above are EXPECTs, which carry on after a failure, so the old hours come back in
    // that case too.
    for (size_t i = 0; i < 3; ++i) {
        TimesSettings.Write(indexes[i][0], saved[2 * i]);
        TimesSettings.Write(indexes[i][1], saved[2 * i + 1]);
    }
}

TEST(ViewDataFonts, EachViewTakesItsSettingsFontAndTheColumnViewsAScaledCopy)
{
    const FontObject savedEvents = EventsFont;
    const FontObject savedPlanner = PlannerEventsFont;
    EventsFont = SampleFont("Events", -16);
    PlannerEventsFont = SampleFont("Planner", -13);
    // Fixes the resolution the scaled copy is worked out from; the sizes checked below hold for 96
    // dots per inch.
    SetScreenLogPixels(96, 96);

    const DayViewData day;
    const PlannerViewData planner;
    // The global fonts go back before the checks, which therefore look at what the views hold
    // themselves.
    EventsFont = savedEvents;
    PlannerEventsFont = savedPlanner;

    EXPECT_EQ(day.eventFontDesc.FaceName(), "Events");
    EXPECT_EQ(day.eventFont.GetLogFont(), day.eventFontDesc);
    EXPECT_EQ(planner.eventFontDesc.FaceName(), "Planner");
    // 16 pixels at 96 dots per inch: 16.7 hundredths, upwards.
    EXPECT_EQ(day.scaledEventFont.GetLogFont().lfHeight, 17);
    EXPECT_EQ(day.scaledEventFont.GetLogFont().lfWidth, 7);  // 7 pixels: 7.3 hundredths
}

TEST(EventFieldOptionsTest, PrintingDefaultsAndTheModeOfTheViews)
{
    const CEventFieldOptions printing;
    EXPECT_EQ(printing.eventCodes, "SECDLNKU");
    EXPECT_EQ(printing.eventFlags, "11111111");
    // H and M stand before A here but after it in the day view's codes, so a flag string is only
    // right beside its own codes.
    EXPECT_EQ(printing.contactCodes, "NPHMAFEOTSCDWIU1234567890");
    EXPECT_EQ(printing.contactFlags, "1110000000000000000000000");
    EXPECT_EQ(std::vector<int32_t>({printing.reserved1, printing.reserved2, printing.rightMargin, printing.iconRowGap,
                                    printing.leftMargin, printing.topMargin, printing.iconGap}),
              std::vector<int32_t>({13, -16, 1, 0, 3, 0, 3}));
    EXPECT_TRUE(printing.smallIcons && printing.totalContacts && printing.totalNames && printing.personOnly);

    DayViewData day;
    // The four switches alternate and the planner's are the reverse, so one that is mixed up with
    // its neighbour or left at the printing default of true shows up.
    day.smallIcons = false;
    day.totalContacts = true;
    day.totalNames = false;
    day.personOnly = true;
    day.eventFieldFlags = "10000000";
    PlannerViewData planner;
    planner.smallIcons = true;
    planner.totalContacts = false;
    planner.totalNames = true;
    planner.personOnly = false;

    const CEventFieldOptions column(day, 1);
    EXPECT_EQ(column.eventFlags, "10000000");
    EXPECT_EQ(column.leftMargin, 3);
    EXPECT_EQ(column.iconGap, 3);
    EXPECT_FALSE(column.smallIcons);
    EXPECT_TRUE(column.totalContacts);
    EXPECT_FALSE(column.totalNames);
    EXPECT_TRUE(column.personOnly);

    // Planner mode narrows the left margin and the icon gap from 3 to 1; the right margin is 1 as
    // in the printing defaults.
    const CEventFieldOptions row(planner, CEventFieldOptions::kPlannerMode);
    EXPECT_EQ(row.leftMargin, 1);
    EXPECT_EQ(row.iconGap, 1);
    EXPECT_EQ(row.rightMargin, 1);
    EXPECT_TRUE(row.smallIcons);
    EXPECT_FALSE(row.totalContacts);
    EXPECT_TRUE(row.totalNames);
    EXPECT_FALSE(row.personOnly);

    CEventFieldOptions copy;
    copy = row;
    EXPECT_EQ(copy, row);
}

class ViewNamesTest : public ::testing::Test {
protected:
    CNameBook book;
};

TEST_F(ViewNamesTest, AColumnTakesTheNameAndItsInformationText)
{
    struct Case {
        bool show;
        std::string information;
        std::string expected;
    };
    // The text is trimmed at both ends, and blanks alone count as no text. The third case has a
    // text, so its result comes from the switch.
    const Case cases[] = {
        {true, "  Room 4, second floor \n", "Room 4, second floor"},
        {true, " \t ", "No information for this name"},
        {false, "Room 4", "Information not set to show for this name"},
    };
    for (const Case& c : cases) {
        const int32_t id = book.Add("ann", "north");
        book.Get(id).SetShowInfo(c.show);
        book.Get(id).SetInformation(c.information);
        ViewNameColumn column;
        column.SetName(id);
        EXPECT_EQ(column.nameID, id);
        EXPECT_EQ(column.name, "ann");
        EXPECT_EQ(column.information, c.expected);
    }

    // A name that does not load changes nothing but the id.
    ViewNameColumn column;
    // A value set beforehand tells "left alone" from "cleared"; the book holds no name with the id
    // 999.
    column.name = "kept";
    column.SetName(999);
    EXPECT_EQ(column.nameID, 999);
    EXPECT_EQ(column.name, "kept");
}

TEST_F(ViewNamesTest, ARowOfAGroupMemberShowsTheGroup)
{
    const int32_t group = book.Add("Sales", "north", CScheduleName::kKindGroup);
    const int32_t member = book.Add("bob", "north");
    book.Get(member).GetGroupIDs().Add(group);
    // The group has an id in its list as well, so the empty text expected for it below cannot come
    // from an empty list.
    book.Get(group).GetGroupIDs().Add(member);

    ViewNameRow row;
    row.SetName(member);
    EXPECT_EQ(row.name, "bob");
    EXPECT_EQ(row.group, "Group: Sales");
    // The same row is used again, so the group text left from bob has to be cleared.
    row.SetName(group);
    EXPECT_EQ(row.group, "");
}

TEST(ViewDataNames, ListOperationsFindTheFirstMatchAndCountShownEntries)
{
    DayViewData day;
    // New columns count as shown: hiding one of the three leaves two.
    day.nameColumns.resize(3);
    day.nameColumns[0].nameID = 5;
    day.nameColumns[1].nameID = 6;
    day.nameColumns[2].nameID = 5;
    EXPECT_EQ(day.FindName(5), 0);
    EXPECT_EQ(day.FindName(7), -1);
    // HideName, ShowName and RemoveName take a position, FindName takes an id.
    day.HideName(1);
    EXPECT_EQ(day.CountShownColumns(), 2);
    // Positions move up: ids 5, 6, 5 become 6, 5, so 5 is now found at 1 and the hidden 6 is at 0.
    day.RemoveName(0);
    EXPECT_EQ(day.FindName(5), 1);
    day.ShowName(0);
    EXPECT_EQ(day.CountShownColumns(), 2);

    PlannerViewData planner;
    planner.nameRows.resize(2);
    planner.nameRows[1].nameID = 9;
    planner.HideName(1);
    // A hidden row is still found; hiding takes it out of the count only.
    EXPECT_EQ(planner.FindName(9), 1);
    EXPECT_EQ(planner.CountShownNames(), 1);
}

}  // namespace
