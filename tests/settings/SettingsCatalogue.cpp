// The catalogue of settings: every fixed key with its table, index variable,
// registration order and default, as a table of rows.
#include "settings/Settings.h"

#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The expected state of one registered key, as plain data, so that one template can check int,
// date and text tables alike. T has to be the value type of the table, since both the table
// pointer and the default depend on it: a 64-bit date can't stand among the int rows.
template <typename T>
struct Row {
    const SettingsTable<T>* table;
    // Held by address, so the index is read when the test runs. An array like these may be set up
    // before main, when an index variable of another source file might not have its value yet; its
    // address is already fixed.
    const int32_t* index;
    const char* key;
    // The default as the table holds it in memory, not as it is stored: a time is in seconds since
    // midnight and a colour is one packed number.
    T value;
};
using IntRow = Row<int32_t>;
using DateRow = Row<int64_t>;
using TextRow = Row<std::string>;

const IntSettingsTable* const OB = &OptionsBoolSettings;

// The rows of one table have to follow its registration order, because CheckRows counts them to
// get the index it expects; the order of the tables among themselves doesn't matter. A new key
// needs a row at its place here, a higher count in TablesWithTheirSectionsAndForms and a higher
// total in EveryKeyWithItsIndexAndDefault. Times are seconds since midnight, so 28800 is 8 * 3600
// or 8:00, and 72000 is 20:00. Colours have red in the low byte, then green, then blue: 128 *
// 65536 is red 0, green 0, blue 128.
const IntRow kIntRows[] = {
    {OB, &idxAutoSave, "AutoSave", 1},
    {OB, &idxRememberOpen, "RememberOpen", 1},
    {OB, &idxAutoCreate, "AutoCreate", 1},
    {OB, &idxAutoNotify, "AutoNotify", 0},
    {OB, &idxShowEventLocation, "ShowEventLocation", 1},
    {OB, &idxShowEventLabels, "ShowEventLabels", 1},
    {OB, &idxShowHeader, "ShowHeader", 1},
    {OB, &idxShowSmallIcons, "ShowSmallIcons", 1},
    {OB, &idxShowAttendees, "ShowAttendees", 1},
    {OB, &idxShowCustomFields, "ShowCustomFields", 1},
    {OB, &idxShowEventStartTime, "ShowEventStartTime", 1},
    {OB, &idxShowEventEndTime, "ShowEventEndTime", 1},
    {OB, &idxShowContactName, "ShowContactName", 1},
    {OB, &idxShowContactAddr, "ShowContactAddr", 1},
    {OB, &idxShowContactPhone, "ShowContactPhone", 1},
    {OB, &idxShowTotalContacts, "ShowTotalContacts", 0},
    {OB, &idxShowTotalAttendees, "ShowTotalAttendees", 0},
    {OB, &idxWeeklyShowEventLocation, "WeeklyShowEventLocation", 1},
    {OB, &idxWeeklyShowEventLabels, "WeeklyShowEventLabels", 1},
    {OB, &idxWeeklyShowHeader, "WeeklyShowHeader", 1},
    {OB, &idxWeeklyShowSmallIcons, "WeeklyShowSmallIcons", 1},
    {OB, &idxWeeklyShowAttendees, "WeeklyShowAttendees", 1},
    {OB, &idxWeeklyShowCustomFields, "WeeklyShowCustomFields", 1},
    {OB, &idxWeeklyShowEventStartTime, "WeeklyShowEventStartTime", 1},
    {OB, &idxWeeklyShowEventEndTime, "WeeklyShowEventEndTime", 1},
    {OB, &idxWeeklyShowContactName, "WeeklyShowContactName", 1},
    {OB, &idxWeeklyShowContactAddr, "WeeklyShowContactAddr", 1},
    {OB, &idxWeeklyShowContactPhone, "WeeklyShowContactPhone", 1},
    {OB, &idxWeeklyShowTotalContacts, "WeeklyShowTotalContacts", 0},
    {OB, &idxWeeklyShowTotalAttendees, "WeeklyShowTotalAttendees", 0},
    {OB, &idxShowWeekEnds, "ShowWeekEnds", 1},
    {OB, &idxMonthlyShowEventLocation, "MonthlyShowEventLocation", 1},
    {OB, &idxMonthlyShowEventLabels, "MonthlyShowEventLabels", 1},
    {OB, &idxMonthlyShowAttendees, "MonthlyShowAttendees", 1},
    {OB, &idxMonthlyShowCustomFields, "MonthlyShowCustomFields", 1},
    {OB, &idxMonthlyShowEventStartTime, "MonthlyShowEventStartTime", 1},
    {OB, &idxMonthlyShowEventEndTime, "MonthlyShowEventEndTime", 0},
    {OB, &idxMonthlyShowContactName, "MonthlyShowContactName", 0},
    {OB, &idxMonthlyShowContactAddr, "MonthlyShowContactAddr", 0},
    {OB, &idxMonthlyShowContactPhone, "MonthlyShowContactPhone", 0},
    {OB, &idxShowEventAMPM, "ShowEventAMPM", 1},
    {OB, &idxPlannerShowEventLocation, "PlannerShowEventLocation", 1},
    {OB, &idxPlannerShowEventLabels, "PlannerShowEventLabels", 1},
    {OB, &idxPlannerShowHeader, "PlannerShowHeader", 1},
    {OB, &idxPlannerShowSmallIcons, "PlannerShowSmallIcons", 1},
    {OB, &idxPlannerShowAttendees, "PlannerShowAttendees", 1},
    {OB, &idxPlannerShowCustomFields, "PlannerShowCustomFields", 1},
    {OB, &idxPlannerShowEventStartTime, "PlannerShowEventStartTime", 1},
    {OB, &idxPlannerShowEventEndTime, "PlannerShowEventEndTime", 1},
    {OB, &idxPlannerShowContactName, "PlannerShowContactName", 1},
    {OB, &idxPlannerShowContactAddr, "PlannerShowContactAddr", 1},
    {OB, &idxPlannerShowContactPhone, "PlannerShowContactPhone", 1},
    {OB, &idxPlannerShowTotalContacts, "PlannerShowTotalContacts", 0},
    {OB, &idxPlannerShowTotalAttendees, "PlannerShowTotalAttendees", 0},
    {OB, &idxShowDatePalette, "ShowDatePalette", 1},
    {OB, &idxShowNamesPal, "ShowNamesPal", 1},
    {OB, &idxShowStatusBar, "ShowStatusBar", 1},
    {OB, &idxShowToolBar, "ShowToolBar", 1},
    {OB, &idxShowContactQuendra, "ShowContactQuendra", 0},
    {OB, &idxShowContactQuendraButton, "ShowContactQuendraButton", 1},
    {OB, &idxContactShowSalutation, "ContactShowSalutation", 1},
    {OB, &idxContactShowIcons, "ContactShowIcons", 1},
    {OB, &idxContactShowToolbar, "ContactShowToolbar", 1},
    {OB, &idxContactShowStatusBar, "ContactShowStatusBar", 1},
    {OB, &idxContactDateStampName, "ContactDateStampName", 1},
    {OB, &idxAlarmOn, "AlarmOn", 0},

    {&OptionsDwordSettings, &idxEventDefaultLength, "EventDefaultLength", 3600},
    {&OptionsDwordSettings, &idxContactShowName, "ContactShowName", 0},
    {&OptionsDwordSettings, &idxContactShowNameList, "ContactShowNameList", 0},
    {&OptionsDwordSettings, &idxContactShowDisplays, "ContactShowDisplays", 0},
    {&OptionsDwordSettings, &idxRecurDailyYears, "RecurDailyYears", 1},
    {&OptionsDwordSettings, &idxRecurDailyMonths, "RecurDailyMonths", 0},
    {&OptionsDwordSettings, &idxRecurDailyWeeks, "RecurDailyWeeks", 0},
    {&OptionsDwordSettings, &idxRecurWeeklyYears, "RecurWeeklyYears", 1},
    {&OptionsDwordSettings, &idxRecurWeeklyMonths, "RecurWeeklyMonths", 0},
    {&OptionsDwordSettings, &idxRecurWeeklyWeeks, "RecurWeeklyWeeks", 0},
    {&OptionsDwordSettings, &idxRecurMonthlyYears, "RecurMonthlyYears", 1},
    {&OptionsDwordSettings, &idxRecurMonthlyMonths, "RecurMonthlyMonths", 0},
    {&OptionsDwordSettings, &idxRecurYearlyYears, "RecurYearlyYears", 5},
    {&OptionsDwordSettings, &idxAlarmDefault, "AlarmDefault", 1800},

    {&TimesSettings, &idxDailyViewStart, "DailyViewStart", 28800},
    {&TimesSettings, &idxDailyViewEnd, "DailyViewEnd", 72000},
    {&TimesSettings, &idxWeeklyViewStart, "WeeklyViewStart", 28800},
    {&TimesSettings, &idxWeeklyViewEnd, "WeeklyViewEnd", 72000},
    {&TimesSettings, &idxPlannerViewStart, "PlannerViewStart", 28800},
    {&TimesSettings, &idxPlannerViewEnd, "PlannerViewEnd", 72000},

    {&ViewIncrementSettings, &idxDailyViewIncr, "DailyViewIncr", 15},
    {&ViewIncrementSettings, &idxWeeklyViewIncr, "WeeklyViewIncr", 15},
    {&ViewIncrementSettings, &idxPlannerViewIncr, "PlannerViewIncr", 60},
    {&ViewIncrementSettings, &idxPlannerDays, "PlannerDays", 5},

    {&ColorsSettings, &idxNoLabelBg, "NoLabelBg", 145 + 180 * 256 + 232 * 65536},
    {&ColorsSettings, &idxDateTimeHeaderFg, "DateTimeHeaderFg", 128 * 65536},
    {&ColorsSettings, &idxColumnHeaderFg, "ColumnHeaderFg", 128 * 65536},
    {&ColorsSettings, &idxContactTitleFg, "ContactTitleFg", 128 * 65536},
    {&ColorsSettings, &idxContactNotesFg, "ContactNotesFg", 0},  // window text at registration

    {&ServerDwordSettings, &idxServerRequestPeriod, "ServerRequestPeriod", 10},
    {&ServerDwordSettings, &idxServerRequestUnits, "ServerRequestUnits", 1},
    {&ServerDwordSettings, &idxServerDefaultPort, "ServerDefaultPort", 4300},
    {&ServerDwordSettings, &idxServerTimeoutPeriod, "ServerTimeoutPeriod", 1},
    {&ServerDwordSettings, &idxServerTimeoutUnits, "ServerTimeoutUnits", 0},
    {&ServerDwordSettings, &idxServerCCTimeoutPeriod, "ServerCCTimeoutPeriod", 3},
    {&ServerDwordSettings, &idxServerCCTimeoutUnits, "ServerCCTimeoutUnits", 0},

    {&LocationsDwordSettings, &idxAlarmWndX, "AlarmWndX", 300},
    {&LocationsDwordSettings, &idxAlarmWndY, "AlarmWndY", 400},
    {&LocationsDwordSettings, &idxMainX, "MainX", 0},
    {&LocationsDwordSettings, &idxMainY, "MainY", 0},
    {&LocationsDwordSettings, &idxDatePalX, "DatePalX", 500},
    {&LocationsDwordSettings, &idxDatePalY, "DatePalY", 202},
    {&LocationsDwordSettings, &idxNamesX, "NamesX", 500},
    {&LocationsDwordSettings, &idxNamesY, "NamesY", 300},
    {&LocationsDwordSettings, &idxNamesWidth, "NamesWidth", 204},
    {&LocationsDwordSettings, &idxNamesHeight, "NamesHeight", 200},
    {&LocationsDwordSettings, &idxMainWidth, "MainWidth", 400},
    {&LocationsDwordSettings, &idxMainHeight, "MainHeight", 300},
    {&LocationsBoolSettings, &idxMainMax, "MainMax", 0},

    {&MailSettings, &idxNotifyMail, "NotifyMail", 0},
    {&MailSettings, &idxAlarmMail, "AlarmMail", 0},
    {&IdentityBoolSettings, &idxIdentityDontAsk, "DontAsk", 1},
    {&FindBoolSettings, &idxFindDescription, "Description", 1},
    {&FindBoolSettings, &idxFindNotes, "Notes", 0},
    {&FindBoolSettings, &idxFindCustomFields, "CustomFields", 0},
    {&FindWhatSettings, &idxFindWhat, "FindWhat", 0},
    {&FindContactBoolSettings, &idxFindContactMarked, "Marked", 0},
    {&LastOpenDocsDwordSettings, &idxLastOpenDocsNumber, "Number", 0},
    {&LastOpenDocsDwordSettings, &idxLastOpenDocsActiveDoc, "ActiveDoc", 0},
    {&PreferencesBoolSettings, &idxCloseOK, "CloseOK", 0},
    {&PreferencesBoolSettings, &idxFirstRun, "FirstRun", 1},
    {&OLEDBDwordSettings, &idxOLEDBInitMode, "InitMode", 16},
    {&OEMServerPortSettings, &idxOEMServerPort, "OEMServerPort", 8601},
};

// Dates are 64-bit and so need an array of their own. OwnedDate, CreatedOnDate and LastModDate
// take indexes 0 to 2 in their table, and the count starts again at 0 for OldestUnreconciled,
// which belongs to another one.
const DateRow kDateRows[] = {
    {&FindContactDateSettings, &idxFindContactOwnedDate, "OwnedDate", 0},
    {&FindContactDateSettings, &idxFindContactCreatedOnDate, "CreatedOnDate", 0},
    {&FindContactDateSettings, &idxFindContactLastModDate, "LastModDate", 0},
    {&PreferencesDateSettings, &idxOldestUnreconciled, "OldestUnreconciled", 0},
    {&PreferencesDateSettings, &idxNewestUnreconciled, "NewestUnreconciled", 0},
};

// Defaults are matched byte for byte. Keyword, Label and Category start with a space, as in " Any"
// and " All", while OwnedCompare, CreatedOnCompare and LastModCompare use "Any" without one, so
// the two forms can't be exchanged. A doubled backslash in a path is one backslash in the value.
const TextRow kTextRows[] = {
    {&IdentityStringSettings, &idxIdentityName, "Name", ""},
    {&IdentityStringSettings, &idxIdentityServer, "Server", ""},
    {&IdentityStringSettings, &idxIdentityProxy, "Proxy", ""},
    {&HeadersSettings, &idxHeadersMain, "Main", ""},
    {&HeadersSettings, &idxHeadersSub, "Sub", ""},
    {&FindStringSettings, &idxFindLastSearch, "LastSearch", ""},
    {&FindStringSettings, &idxFindKeyword, "Keyword", " Any"},
    {&FindStringSettings, &idxFindLabel, "Label", " Any"},
    {&FindContactStringSettings, &idxFindContactField, "Field", "Last Name"},
    {&FindContactStringSettings, &idxFindContactFieldCompare, "FieldCompare", "contains"},
    {&FindContactStringSettings, &idxFindContactSearchString, "SearchString", ""},
    {&FindContactStringSettings, &idxFindContactCategory, "Category", " All"},
    {&FindContactStringSettings, &idxFindContactOwnedCompare, "OwnedCompare", "Any"},
    {&FindContactStringSettings, &idxFindContactCreatedOnCompare, "CreatedOnCompare", "Any"},
    {&FindContactStringSettings, &idxFindContactLastModCompare, "LastModCompare", "Any"},
    {&PreferencesStringSettings, &idxTimeZone, "TimeZone", ""},
    {&PreferencesStringSettings, &idxPrevTransferName, "PrevTransferName", ""},
    {&PathsSettings, &idxInstallDir, "InstallDir", "c:\\Program Files\\Quendra"},
    {&PathsSettings, &idxAlarmSound, "AlarmSound", ""},
    {&PathsSettings, &idxDocDir, "DocDir", "c:\\Program Files\\Quendra"},
    {&OLEDBStringSettings, &idxOLEDBProvider, "Provider", "Microsoft.Jet.OLEDB.4.0"},
    {&OLEDBStringSettings, &idxOLEDBDBPath, "DBPath", ""},
    {&OLEDBStringSettings, &idxOLEDBPassword, "Password", ""},
    {&OLEDBStringSettings, &idxOLEDBUser, "User", "Admin"},
    {&OLEDBStringSettings, &idxOLEDBDBKey, "DBKey", "tepzo83"},
};

// Rows of one table stand in registration order: the table holds exactly
// those keys, each at the index its variable holds, with its default, clean.
template <typename T, size_t N>
void CheckRows(const Row<T> (&rows)[N])
{
    // Gathers the keys seen so far for each table. The map is sorted by address, so the tables
    // come out below in no fixed order, which does no harm because each is compared only with its
    // own keys.
    std::map<const SettingsTable<T>*, std::vector<std::string>> keysOf;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        auto& keys = keysOf[row.table];
        // The number of keys already gathered for this table is the index the next one must have:
        // DailyViewStart expects 0 and DailyViewEnd, the second row of TimesSettings, expects 1.
        // It is an ASSERT because the index is used for the lookup just below; a mismatch leaves
        // CheckRows, and the rest of this array goes unchecked. Such an assertion also requires
        // the function to return void.
        ASSERT_EQ(*row.index, static_cast<int32_t>(keys.size()));
        keys.push_back(row.key);
        const auto& entry = row.table->Entry(*row.index);
        EXPECT_EQ(entry.name, row.key);
        EXPECT_EQ(entry.value, row.value);
        // A key registered by name has no id. One added by id ends at 0 as well once it has been
        // given its name, as KeysRegisteredByIdTakeTheirNameOnce shows.
        EXPECT_EQ(entry.id, 0u);
        EXPECT_EQ(entry.dirty, 0u);
    }
    for (const auto& [table, keys] : keysOf) {
        SCOPED_TRACE(table->Section());
        // Finds what the row loop can't: a key that is registered but has no row. Were a seventh
        // key added at the end of TimesSettings, its six rows would still pass above, but
        // ListNames would return seven names against six. A table without any row isn't in the
        // map; its count is checked in TablesWithTheirSectionsAndForms.
        EXPECT_EQ(table->ListNames(), keys);
        EXPECT_FALSE(table->IsDirty());
    }
}

// Expects the global tables just as registration left them. GoogleTest runs the tests of a suite
// in the order they are defined unless told to shuffle, so this one has to stay ahead of
// AccessorsWriteInPlaceAndMarkDirty, which leaves marks and a changed value behind.
TEST(SettingsCatalogue, EveryKeyWithItsIndexAndDefault)
{
    CheckRows(kIntRows);
    CheckRows(kDateRows);
    CheckRows(kTextRows);
    // 129 int rows, 5 date rows and 25 text rows make 159. CheckRows can't notice a key that is
    // removed together with its row, since the two still agree; the total does.
    EXPECT_EQ(std::size(kIntRows) + std::size(kDateRows) + std::size(kTextRows), 158u + 1u);  // DBKey added
    // The row gives 0 for this key, yet its colour is taken from the system. Both checks hold only
    // where the window text is black; with another system colour the row fails while this line can
    // still pass. The cast makes both sides unsigned, as the table holds signed numbers.
    EXPECT_EQ(static_cast<uint32_t>(ColorsSettings[idxContactNotesFg]), GetSysColor(COLOR_WINDOWTEXT));
}

// Compares each table's section, kind, save form, list type and key count with a fixed list.
// Several tables may share a section: Options holds a Bool and a Dword table, Find a Bool and a
// String one, so values of different kinds lie side by side there.
TEST(SettingsCatalogue, TablesWithTheirSectionsAndForms)
{
    struct Case {
        const char* name;
        const char* section;
        SettingsKind kind;
        SettingsSaveForm form;
        // An empty text stands for a table without a list type. Each table here that has one is
        // saved in the All form, but the reverse doesn't hold: FindBool and LastOpenDocsDword are
        // All and have none.
        const char* listType;
        // Five tables have no fixed keys and expect 0. That holds as long as nothing was added to
        // them earlier in the same process, as AddDefaultLabels does with the label and location
        // lists.
        int32_t count;
    };
    // A generic lambda, because the tables differ in value type. A null list type becomes an empty
    // text: EXPECT_STREQ treats null and empty as different, and the expected rows use the empty
    // one.
    auto of = [](const auto& table, const char* name) {
        const char* list = table.ListType();
        return Case{name, table.Section(), table.Kind(), table.SaveForm(), list ? list : "", table.Count()};
    };
    using K = SettingsKind;
    const auto C = SettingsSaveForm::Changed, A = SettingsSaveForm::All;
    // The order has to match actual, as rows are paired by position and not by name. An empty
    // section goes with the Memory kind: ViewIncrement, FindWhat and OEMServerPort have both, and
    // no other row has either. The counts add up to 159, the same as the rows of the catalogue, so
    // a new key changes a number here too.
    const Case expected[] = {
        {"OptionsBool", "Options", K::Bool, C, "", 66},
        {"OptionsDword", "Options", K::Dword, C, "", 14},
        {"LabelColor", "Labels", K::Color, A, "COLORREF", 0},
        {"Times", "Times", K::Time, C, "", 6},
        {"ViewIncrement", "", K::Memory, C, "", 4},
        {"Colors", "Colors", K::Color, C, "", 5},
        {"ServerDword", "Server", K::Dword, C, "", 7},
        {"LocationsDword", "Locations", K::Dword, C, "", 12},
        {"LocationsBool", "Locations", K::Bool, C, "", 1},
        {"Mail", "Mail", K::Bool, C, "", 2},
        {"IdentityString", "Identity", K::String, C, "", 3},
        {"IdentityBool", "Identity", K::Bool, C, "", 1},
        {"Headers", "Headers", K::String, C, "", 2},
        {"FindBool", "Find", K::Bool, A, "", 3},
        {"FindString", "Find", K::String, A, "STRING", 3},
        {"FindWhat", "", K::Memory, C, "", 1},
        {"FindContactBool", "FindContact", K::Bool, C, "", 1},
        {"FindContactString", "FindContact", K::String, C, "", 7},
        {"FindContactDate", "FindContact", K::Date, C, "", 3},
        {"GuestList", "GuestList", K::Bool, A, "BOOL", 0},
        {"LocationsList", "LocationsList", K::Bool, A, "BOOL", 0},
        {"IdentityList", "IdentityList", K::Bool, A, "BOOL", 0},
        {"LastOpenDocsDword", "LastOpenDocs", K::Dword, A, "", 2},
        {"LastOpenDocsString", "LastOpenDocs", K::String, A, "STRING", 0},
        {"PreferencesDate", "Preferences", K::Date, C, "", 2},
        {"PreferencesBool", "Preferences", K::Bool, C, "", 2},
        {"PreferencesString", "Preferences", K::String, C, "", 2},
        {"Paths", "Paths", K::String, C, "", 3},
        {"OLEDBString", "OLEDB", K::String, C, "", 5},
        {"OLEDBDword", "OLEDB", K::Dword, C, "", 1},
        {"OEMServerPort", "", K::Memory, C, "", 1},
    };
    const Case actual[] = {
        of(OptionsBoolSettings, "OptionsBool"),
        of(OptionsDwordSettings, "OptionsDword"),
        of(LabelColorSettings, "LabelColor"),
        of(TimesSettings, "Times"),
        of(ViewIncrementSettings, "ViewIncrement"),
        of(ColorsSettings, "Colors"),
        of(ServerDwordSettings, "ServerDword"),
        of(LocationsDwordSettings, "LocationsDword"),
        of(LocationsBoolSettings, "LocationsBool"),
        of(MailSettings, "Mail"),
        of(IdentityStringSettings, "IdentityString"),
        of(IdentityBoolSettings, "IdentityBool"),
        of(HeadersSettings, "Headers"),
        of(FindBoolSettings, "FindBool"),
        of(FindStringSettings, "FindString"),
        of(FindWhatSettings, "FindWhat"),
        of(FindContactBoolSettings, "FindContactBool"),
        of(FindContactStringSettings, "FindContactString"),
        of(FindContactDateSettings, "FindContactDate"),
        of(GuestListSettings, "GuestList"),
        of(LocationsListSettings, "LocationsList"),
        of(IdentityListSettings, "IdentityList"),
        of(LastOpenDocsDwordSettings, "LastOpenDocsDword"),
        of(LastOpenDocsStringSettings, "LastOpenDocsString"),
        of(PreferencesDateSettings, "PreferencesDate"),
        of(PreferencesBoolSettings, "PreferencesBool"),
        of(PreferencesStringSettings, "PreferencesString"),
        of(PathsSettings, "Paths"),
        of(OLEDBStringSettings, "OLEDBString"),
        of(OLEDBDwordSettings, "OLEDBDword"),
        of(OEMServerPortSettings, "OEMServerPort"),
    };
    // Has to stop the test, since the loop uses one index for both arrays and would read past the
    // end of actual if that were the shorter one.
    ASSERT_EQ(std::size(actual), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        const auto& a = actual[i];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(a.section, e.section);
        EXPECT_EQ(a.kind, e.kind);
        EXPECT_EQ(a.form, e.form);
        EXPECT_STREQ(a.listType, e.listType);
        EXPECT_EQ(a.count, e.count);
    }
}

// Checks for each listed text setting that its pair of functions works on the one entry it should.
// The table is read and marked by index, independently of the functions, so a getter or setter
// tied to a wrong key shows up.
TEST(SettingsCatalogue, AccessorsWriteInPlaceAndMarkDirty)
{
    struct Case {
        std::string (*get)();
        void (*set)(const std::string&);
        StringSettingsTable* table;
        const int32_t* index;
    } cases[] = {
        {GetAlarmSound, SetAlarmSound, &PathsSettings, &idxAlarmSound},
        {GetFindLastSearchSetting, SetFindLastSearchSetting, &FindStringSettings, &idxFindLastSearch},
        {GetFindKeywordSetting, SetFindKeywordSetting, &FindStringSettings, &idxFindKeyword},
        {GetFindLabelSetting, SetFindLabelSetting, &FindStringSettings, &idxFindLabel},
        {GetFindContactFieldSetting, SetFindContactFieldSetting, &FindContactStringSettings, &idxFindContactField},
        {GetFindContactFieldCompareSetting, SetFindContactFieldCompareSetting, &FindContactStringSettings, &idxFindContactFieldCompare},
        {GetFindContactSearchStringSetting, SetFindContactSearchStringSetting, &FindContactStringSettings, &idxFindContactSearchString},
        {GetFindContactCategorySetting, SetFindContactCategorySetting, &FindContactStringSettings, &idxFindContactCategory},
        {GetFindContactOwnedCompareSetting, SetFindContactOwnedCompareSetting, &FindContactStringSettings, &idxFindContactOwnedCompare},
        {GetFindContactCreatedOnCompareSetting, SetFindContactCreatedOnCompareSetting, &FindContactStringSettings, &idxFindContactCreatedOnCompare},
        {GetFindContactLastModCompareSetting, SetFindContactLastModCompareSetting, &FindContactStringSettings, &idxFindContactLastModCompare},
        {GetPrevTransferNameSetting, SetPrevTransferNameSetting, &PreferencesStringSettings, &idxPrevTransferName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table->Entry(*c.index).name);
        const std::string before = c.get();
        EXPECT_EQ(before, (*c.table)[*c.index]);
        // Clears the table's mark first, as one left by the case before, or by its restoring
        // write, would let the next check pass for nothing. Seven of the cases share
        // FindContactStringSettings.
        c.table->SetDirty(false);
        c.set(before);  // the same value still marks
        EXPECT_TRUE(c.table->IsDirty());
        // The table's mark alone isn't enough: a save in the Changed form skips entries without a
        // mark of their own.
        EXPECT_EQ(c.table->Entry(*c.index).dirty, 1u);
        c.set("x");
        EXPECT_EQ(c.get(), "x");
        // Puts the value back through the table and not the setter, so it goes to this index
        // whatever the setter does. Write marks the entry again, so the table is left dirty.
        c.table->Write(*c.index, before);
    }

    OptionsBoolSettings.SetDirty(false);
    SetShowContactQuendraButton(OptionsBoolSettings[idxShowContactQuendraButton]);
    EXPECT_TRUE(OptionsBoolSettings.IsDirty());
    EXPECT_EQ(OptionsBoolSettings.Entry(idxShowContactQuendraButton).dirty, 1u);
    // Zero differs from the default of 1, so the read below can't pass on an unchanged value. The
    // setting stays at 0 afterwards.
    SetShowContactQuendraButton(0);
    EXPECT_EQ(OptionsBoolSettings[idxShowContactQuendraButton], 0);
    EXPECT_TRUE(LoginPassword.empty());
}

}  // namespace
