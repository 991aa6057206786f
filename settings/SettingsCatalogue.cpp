// The catalogue of settings: every table, and every fixed setting registered
// with its key name and default, in the order that is its index order.
#include "settings/Settings.h"

#include "platform/SystemInfo.h"

// Constant-initialised: ready before any registration runs.
constinit IntSettingsTable OptionsBoolSettings{"Options", SettingsKind::Bool};
// Shares the section "Options" with OptionsBoolSettings, yet each table numbers its own entries,
// so an index is good only with the table that returned it. The compiler cannot catch a mix-up,
// because the index variables are all plain int32_t. Keep key names distinct across tables of one
// section, since they are filed under the same heading.
constinit IntSettingsTable OptionsDwordSettings{"Options", SettingsKind::Dword};
// The fourth argument is given just to the tables that take entries by name at run time, such as
// this one; tables with only fixed keys leave it out.
constinit IntSettingsTable LabelColorSettings{"Labels", SettingsKind::Color, SettingsSaveForm::All, "COLORREF"};
constinit IntSettingsTable TimesSettings{"Times", SettingsKind::Time};
// The empty section name goes with SettingsKind::Memory: there is no section to file these entries
// under, so a changed value lasts until the program ends.
constinit IntSettingsTable ViewIncrementSettings{"", SettingsKind::Memory};
constinit IntSettingsTable ColorsSettings{"Colors", SettingsKind::Color};
constinit IntSettingsTable ServerDwordSettings{"Server", SettingsKind::Dword};
constinit IntSettingsTable LocationsDwordSettings{"Locations", SettingsKind::Dword};
constinit IntSettingsTable LocationsBoolSettings{"Locations", SettingsKind::Bool};
constinit IntSettingsTable MailSettings{"Mail", SettingsKind::Bool};
constinit StringSettingsTable IdentityStringSettings{"Identity", SettingsKind::String};
constinit IntSettingsTable IdentityBoolSettings{"Identity", SettingsKind::Bool};
constinit StringSettingsTable HeadersSettings{"Headers", SettingsKind::String};
constinit IntSettingsTable FindBoolSettings{"Find", SettingsKind::Bool, SettingsSaveForm::All};
// Tables that share a section are declared with the same save form, here SettingsSaveForm::All for
// both "Find" tables. Keep them alike when adding another table to a section.
constinit StringSettingsTable FindStringSettings{"Find", SettingsKind::String, SettingsSaveForm::All, "STRING"};
constinit IntSettingsTable FindWhatSettings{"", SettingsKind::Memory};
constinit IntSettingsTable FindContactBoolSettings{"FindContact", SettingsKind::Bool};
constinit StringSettingsTable FindContactStringSettings{"FindContact", SettingsKind::String};
// One form is spread over three tables in the section "FindContact", split by value type: flag,
// strings and dates. A comparison and the date it belongs to therefore have indexes from different
// tables.
constinit DateSettingsTable FindContactDateSettings{"FindContact", SettingsKind::Date};
constinit IntSettingsTable GuestListSettings{"GuestList", SettingsKind::Bool, SettingsSaveForm::All, "BOOL"};
constinit IntSettingsTable LocationsListSettings{"LocationsList", SettingsKind::Bool, SettingsSaveForm::All, "BOOL"};
constinit IntSettingsTable IdentityListSettings{"IdentityList", SettingsKind::Bool, SettingsSaveForm::All, "BOOL"};
constinit IntSettingsTable LastOpenDocsDwordSettings{"LastOpenDocs", SettingsKind::Dword, SettingsSaveForm::All};
constinit StringSettingsTable LastOpenDocsStringSettings{"LastOpenDocs", SettingsKind::String, SettingsSaveForm::All, "STRING"};
constinit DateSettingsTable PreferencesDateSettings{"Preferences", SettingsKind::Date};
constinit IntSettingsTable PreferencesBoolSettings{"Preferences", SettingsKind::Bool};
constinit StringSettingsTable PreferencesStringSettings{"Preferences", SettingsKind::String};
constinit StringSettingsTable PathsSettings{"Paths", SettingsKind::String};
constinit StringSettingsTable OLEDBStringSettings{"OLEDB", SettingsKind::String};
constinit IntSettingsTable OLEDBDwordSettings{"OLEDB", SettingsKind::Dword};
constinit IntSettingsTable OEMServerPortSettings{"", SettingsKind::Memory};

// OptionsBoolSettings, section "Options"
int32_t idxAutoSave = OptionsBoolSettings.AddWithDefault(1, "AutoSave");
// Initialisers in one source file run from top to bottom, so index order follows line order, and
// inserting a line shifts the indexes after it in that table. Code that goes through the variables
// is unaffected; a number copied elsewhere would go stale. An initialiser in another source file
// may run before this one and would then read 0, which looks like a real index.
int32_t idxRememberOpen = OptionsBoolSettings.AddWithDefault(1, "RememberOpen");
int32_t idxAutoCreate = OptionsBoolSettings.AddWithDefault(1, "AutoCreate");
int32_t idxAutoNotify = OptionsBoolSettings.AddWithDefault(0, "AutoNotify");
// Thirteen flags run from here to ShowTotalAttendees. The WeeklyShow and PlannerShow groups repeat
// the same thirteen in the same order with the same defaults, so a flag added here probably needs
// its counterpart in those groups too.
int32_t idxShowEventLocation = OptionsBoolSettings.AddWithDefault(1, "ShowEventLocation");
int32_t idxShowEventLabels = OptionsBoolSettings.AddWithDefault(1, "ShowEventLabels");
int32_t idxShowHeader = OptionsBoolSettings.AddWithDefault(1, "ShowHeader");
int32_t idxShowSmallIcons = OptionsBoolSettings.AddWithDefault(1, "ShowSmallIcons");
int32_t idxShowAttendees = OptionsBoolSettings.AddWithDefault(1, "ShowAttendees");
int32_t idxShowCustomFields = OptionsBoolSettings.AddWithDefault(1, "ShowCustomFields");
int32_t idxShowEventStartTime = OptionsBoolSettings.AddWithDefault(1, "ShowEventStartTime");
int32_t idxShowEventEndTime = OptionsBoolSettings.AddWithDefault(1, "ShowEventEndTime");
int32_t idxShowContactName = OptionsBoolSettings.AddWithDefault(1, "ShowContactName");
int32_t idxShowContactAddr = OptionsBoolSettings.AddWithDefault(1, "ShowContactAddr");
int32_t idxShowContactPhone = OptionsBoolSettings.AddWithDefault(1, "ShowContactPhone");
// The two totals are the only flags of this group that start switched off; the weekly and planner
// groups do the same.
int32_t idxShowTotalContacts = OptionsBoolSettings.AddWithDefault(0, "ShowTotalContacts");
int32_t idxShowTotalAttendees = OptionsBoolSettings.AddWithDefault(0, "ShowTotalAttendees");
// Seventeen entries of this file precede this one in the table: four Auto and Remember flags and
// the thirteen unprefixed display flags.
int32_t idxWeeklyShowEventLocation = OptionsBoolSettings.AddWithDefault(1, "WeeklyShowEventLocation");
int32_t idxWeeklyShowEventLabels = OptionsBoolSettings.AddWithDefault(1, "WeeklyShowEventLabels");
int32_t idxWeeklyShowHeader = OptionsBoolSettings.AddWithDefault(1, "WeeklyShowHeader");
int32_t idxWeeklyShowSmallIcons = OptionsBoolSettings.AddWithDefault(1, "WeeklyShowSmallIcons");
int32_t idxWeeklyShowAttendees = OptionsBoolSettings.AddWithDefault(1, "WeeklyShowAttendees");
int32_t idxWeeklyShowCustomFields = OptionsBoolSettings.AddWithDefault(1, "WeeklyShowCustomFields");
int32_t idxWeeklyShowEventStartTime = OptionsBoolSettings.AddWithDefault(1, "WeeklyShowEventStartTime");
int32_t idxWeeklyShowEventEndTime = OptionsBoolSettings.AddWithDefault(1, "WeeklyShowEventEndTime");
int32_t idxWeeklyShowContactName = OptionsBoolSettings.AddWithDefault(1, "WeeklyShowContactName");
int32_t idxWeeklyShowContactAddr = OptionsBoolSettings.AddWithDefault(1, "WeeklyShowContactAddr");
int32_t idxWeeklyShowContactPhone = OptionsBoolSettings.AddWithDefault(1, "WeeklyShowContactPhone");
int32_t idxWeeklyShowTotalContacts = OptionsBoolSettings.AddWithDefault(0, "WeeklyShowTotalContacts");
int32_t idxWeeklyShowTotalAttendees = OptionsBoolSettings.AddWithDefault(0, "WeeklyShowTotalAttendees");
// Stands alone between the weekly and monthly groups, so the groups do not follow each other at an
// even distance. Reach a flag by its own variable, not by adding an offset to another group's
// index.
int32_t idxShowWeekEnds = OptionsBoolSettings.AddWithDefault(1, "ShowWeekEnds");
// The monthly group has nine flags, not thirteen: there is no header, small icons, total contacts
// or total attendees entry. Code that handles the views alike has to treat those four as absent
// here.
int32_t idxMonthlyShowEventLocation = OptionsBoolSettings.AddWithDefault(1, "MonthlyShowEventLocation");
int32_t idxMonthlyShowEventLabels = OptionsBoolSettings.AddWithDefault(1, "MonthlyShowEventLabels");
int32_t idxMonthlyShowAttendees = OptionsBoolSettings.AddWithDefault(1, "MonthlyShowAttendees");
int32_t idxMonthlyShowCustomFields = OptionsBoolSettings.AddWithDefault(1, "MonthlyShowCustomFields");
int32_t idxMonthlyShowEventStartTime = OptionsBoolSettings.AddWithDefault(1, "MonthlyShowEventStartTime");
// From here to MonthlyShowContactPhone the defaults are 0, while the matching flags of the other
// three groups default to 1. Copying a default across from another group would change what a new
// user sees in the month.
int32_t idxMonthlyShowEventEndTime = OptionsBoolSettings.AddWithDefault(0, "MonthlyShowEventEndTime");
int32_t idxMonthlyShowContactName = OptionsBoolSettings.AddWithDefault(0, "MonthlyShowContactName");
int32_t idxMonthlyShowContactAddr = OptionsBoolSettings.AddWithDefault(0, "MonthlyShowContactAddr");
int32_t idxMonthlyShowContactPhone = OptionsBoolSettings.AddWithDefault(0, "MonthlyShowContactPhone");
// Has no weekly, monthly or planner counterpart, although it stands among the groups.
int32_t idxShowEventAMPM = OptionsBoolSettings.AddWithDefault(1, "ShowEventAMPM");
int32_t idxPlannerShowEventLocation = OptionsBoolSettings.AddWithDefault(1, "PlannerShowEventLocation");
int32_t idxPlannerShowEventLabels = OptionsBoolSettings.AddWithDefault(1, "PlannerShowEventLabels");
int32_t idxPlannerShowHeader = OptionsBoolSettings.AddWithDefault(1, "PlannerShowHeader");
int32_t idxPlannerShowSmallIcons = OptionsBoolSettings.AddWithDefault(1, "PlannerShowSmallIcons");
int32_t idxPlannerShowAttendees = OptionsBoolSettings.AddWithDefault(1, "PlannerShowAttendees");
int32_t idxPlannerShowCustomFields = OptionsBoolSettings.AddWithDefault(1, "PlannerShowCustomFields");
int32_t idxPlannerShowEventStartTime = OptionsBoolSettings.AddWithDefault(1, "PlannerShowEventStartTime");
int32_t idxPlannerShowEventEndTime = OptionsBoolSettings.AddWithDefault(1, "PlannerShowEventEndTime");
int32_t idxPlannerShowContactName = OptionsBoolSettings.AddWithDefault(1, "PlannerShowContactName");
int32_t idxPlannerShowContactAddr = OptionsBoolSettings.AddWithDefault(1, "PlannerShowContactAddr");
int32_t idxPlannerShowContactPhone = OptionsBoolSettings.AddWithDefault(1, "PlannerShowContactPhone");
int32_t idxPlannerShowTotalContacts = OptionsBoolSettings.AddWithDefault(0, "PlannerShowTotalContacts");
int32_t idxPlannerShowTotalAttendees = OptionsBoolSettings.AddWithDefault(0, "PlannerShowTotalAttendees");
int32_t idxShowDatePalette = OptionsBoolSettings.AddWithDefault(1, "ShowDatePalette");
int32_t idxShowNamesPal = OptionsBoolSettings.AddWithDefault(1, "ShowNamesPal");
int32_t idxShowStatusBar = OptionsBoolSettings.AddWithDefault(1, "ShowStatusBar");
int32_t idxShowToolBar = OptionsBoolSettings.AddWithDefault(1, "ShowToolBar");
// This flag and the button flag below are independent entries with opposite defaults.
// SetShowContactQuendraButton writes the button flag and leaves this one as it is.
int32_t idxShowContactQuendra = OptionsBoolSettings.AddWithDefault(0, "ShowContactQuendra");
int32_t idxShowContactQuendraButton = OptionsBoolSettings.AddWithDefault(1, "ShowContactQuendraButton");
int32_t idxContactShowSalutation = OptionsBoolSettings.AddWithDefault(1, "ContactShowSalutation");
int32_t idxContactShowIcons = OptionsBoolSettings.AddWithDefault(1, "ContactShowIcons");
int32_t idxContactShowToolbar = OptionsBoolSettings.AddWithDefault(1, "ContactShowToolbar");
int32_t idxContactShowStatusBar = OptionsBoolSettings.AddWithDefault(1, "ContactShowStatusBar");
int32_t idxContactDateStampName = OptionsBoolSettings.AddWithDefault(1, "ContactDateStampName");
int32_t idxAlarmOn = OptionsBoolSettings.AddWithDefault(0, "AlarmOn");

// OptionsDwordSettings, section "Options"
int32_t idxEventDefaultLength = OptionsDwordSettings.AddWithDefault(3600, "EventDefaultLength");
// Easily confused with idxShowContactName, which belongs to OptionsBoolSettings. This one is a
// number in OptionsDwordSettings, and using either index with the other table would compile and
// address an unrelated entry.
int32_t idxContactShowName = OptionsDwordSettings.AddWithDefault(0, "ContactShowName");
int32_t idxContactShowNameList = OptionsDwordSettings.AddWithDefault(0, "ContactShowNameList");
int32_t idxContactShowDisplays = OptionsDwordSettings.AddWithDefault(0, "ContactShowDisplays");
// The recurrence spans are stored as separate parts rather than one length. Daily and weekly have
// years, months and weeks, monthly has years and months, and yearly has years alone. With the
// defaults, daily, weekly and monthly each come to 1 year with the other parts 0, and yearly to 5
// years.
int32_t idxRecurDailyYears = OptionsDwordSettings.AddWithDefault(1, "RecurDailyYears");
int32_t idxRecurDailyMonths = OptionsDwordSettings.AddWithDefault(0, "RecurDailyMonths");
int32_t idxRecurDailyWeeks = OptionsDwordSettings.AddWithDefault(0, "RecurDailyWeeks");
int32_t idxRecurWeeklyYears = OptionsDwordSettings.AddWithDefault(1, "RecurWeeklyYears");
int32_t idxRecurWeeklyMonths = OptionsDwordSettings.AddWithDefault(0, "RecurWeeklyMonths");
int32_t idxRecurWeeklyWeeks = OptionsDwordSettings.AddWithDefault(0, "RecurWeeklyWeeks");
int32_t idxRecurMonthlyYears = OptionsDwordSettings.AddWithDefault(1, "RecurMonthlyYears");
int32_t idxRecurMonthlyMonths = OptionsDwordSettings.AddWithDefault(0, "RecurMonthlyMonths");
int32_t idxRecurYearlyYears = OptionsDwordSettings.AddWithDefault(5, "RecurYearlyYears");
int32_t idxAlarmDefault = OptionsDwordSettings.AddWithDefault(1800, "AlarmDefault");

// TimesSettings, section "Times"
int32_t idxDailyViewStart = TimesSettings.AddWithDefault(28800, "DailyViewStart");
// Start and end are separate entries, so nothing in the registration ties them together. The
// defaults keep the start below the end, 28800 against 72000, and are the same for all three
// views; a changed default should keep that order.
int32_t idxDailyViewEnd = TimesSettings.AddWithDefault(72000, "DailyViewEnd");
int32_t idxWeeklyViewStart = TimesSettings.AddWithDefault(28800, "WeeklyViewStart");
int32_t idxWeeklyViewEnd = TimesSettings.AddWithDefault(72000, "WeeklyViewEnd");
int32_t idxPlannerViewStart = TimesSettings.AddWithDefault(28800, "PlannerViewStart");
int32_t idxPlannerViewEnd = TimesSettings.AddWithDefault(72000, "PlannerViewEnd");

// ViewIncrementSettings, memory only
int32_t idxDailyViewIncr = ViewIncrementSettings.AddWithDefault(15, "DailyViewIncr");
// As the table is memory only, a change made while running is gone at the next start, when
// registration puts 15 back.
int32_t idxWeeklyViewIncr = ViewIncrementSettings.AddWithDefault(15, "WeeklyViewIncr");
int32_t idxPlannerViewIncr = ViewIncrementSettings.AddWithDefault(60, "PlannerViewIncr");
// Lives in this table beside the increments and so shares their lifetime: it is 5 again after each
// start.
int32_t idxPlannerDays = ViewIncrementSettings.AddWithDefault(5, "PlannerDays");

// ColorsSettings, section "Colors"
int32_t idxNoLabelBg = ColorsSettings.AddWithDefault(0x00E8B491, "NoLabelBg");
// Colours are COLORREF values, laid out as 0x00BBGGRR with red in the lowest byte. 0x00800000 is
// therefore blue 128 with red and green 0, a dark blue and not a dark red. NoLabelBg, 0x00E8B491,
// is red 145, green 180 and blue 232.
int32_t idxDateTimeHeaderFg = ColorsSettings.AddWithDefault(0x00800000, "DateTimeHeaderFg");
int32_t idxColumnHeaderFg = ColorsSettings.AddWithDefault(0x00800000, "ColumnHeaderFg");
int32_t idxContactTitleFg = ColorsSettings.AddWithDefault(0x00800000, "ContactTitleFg");
// The one colour default taken from the system instead of a constant. GetSysColor runs once, while
// the globals are initialised, so a later change of the Windows colours does not alter the default
// in a running program. The cast loses nothing, as a COLORREF leaves its top byte zero.
int32_t idxContactNotesFg = ColorsSettings.AddWithDefault(static_cast<int32_t>(GetSysColor(COLOR_WINDOWTEXT)), "ContactNotesFg");

// ServerDwordSettings, section "Server"
int32_t idxServerRequestPeriod = ServerDwordSettings.AddWithDefault(10, "ServerRequestPeriod");
// Qualifies ServerRequestPeriod: the period has no meaning without its units, so read and write
// the two together. The timeout and CC timeout pairs below work the same way, and each pair has
// units of its own.
int32_t idxServerRequestUnits = ServerDwordSettings.AddWithDefault(1, "ServerRequestUnits");
// Separate from OEMServerPort, which sits in a memory-only table with another default. Changing
// one does not change the other.
int32_t idxServerDefaultPort = ServerDwordSettings.AddWithDefault(4300, "ServerDefaultPort");
int32_t idxServerTimeoutPeriod = ServerDwordSettings.AddWithDefault(1, "ServerTimeoutPeriod");
int32_t idxServerTimeoutUnits = ServerDwordSettings.AddWithDefault(0, "ServerTimeoutUnits");
int32_t idxServerCCTimeoutPeriod = ServerDwordSettings.AddWithDefault(3, "ServerCCTimeoutPeriod");
int32_t idxServerCCTimeoutUnits = ServerDwordSettings.AddWithDefault(0, "ServerCCTimeoutUnits");

// LocationsDwordSettings, section "Locations"
int32_t idxAlarmWndX = LocationsDwordSettings.AddWithDefault(300, "AlarmWndX");
int32_t idxAlarmWndY = LocationsDwordSettings.AddWithDefault(400, "AlarmWndY");
// The main window's position is registered here, its size at the end of this list and its
// maximised flag in LocationsBoolSettings. Restoring the window takes all three places; the
// defaults give a 400 by 300 window at 0, 0.
int32_t idxMainX = LocationsDwordSettings.AddWithDefault(0, "MainX");
int32_t idxMainY = LocationsDwordSettings.AddWithDefault(0, "MainY");
int32_t idxDatePalX = LocationsDwordSettings.AddWithDefault(500, "DatePalX");
int32_t idxDatePalY = LocationsDwordSettings.AddWithDefault(202, "DatePalY");
int32_t idxNamesX = LocationsDwordSettings.AddWithDefault(500, "NamesX");
int32_t idxNamesY = LocationsDwordSettings.AddWithDefault(300, "NamesY");
// The Names entries hold a size as well as a position, whereas DatePal and AlarmWnd have a
// position only.
int32_t idxNamesWidth = LocationsDwordSettings.AddWithDefault(204, "NamesWidth");
int32_t idxNamesHeight = LocationsDwordSettings.AddWithDefault(200, "NamesHeight");
int32_t idxMainWidth = LocationsDwordSettings.AddWithDefault(400, "MainWidth");
int32_t idxMainHeight = LocationsDwordSettings.AddWithDefault(300, "MainHeight");

// LocationsBoolSettings, section "Locations"
int32_t idxMainMax = LocationsBoolSettings.AddWithDefault(0, "MainMax");

// MailSettings, section "Mail"
int32_t idxNotifyMail = MailSettings.AddWithDefault(0, "NotifyMail");
int32_t idxAlarmMail = MailSettings.AddWithDefault(0, "AlarmMail");

// IdentityStringSettings, section "Identity"
int32_t idxIdentityName = IdentityStringSettings.AddWithDefault("", "Name");
// The key is just "Server", inside the section "Identity"; it has nothing to do with the section
// named "Server". The prefix exists in the variable name only, so rename variables freely but keep
// the key, or stored values will no longer be found.
int32_t idxIdentityServer = IdentityStringSettings.AddWithDefault("", "Server");
int32_t idxIdentityProxy = IdentityStringSettings.AddWithDefault("", "Proxy");

// IdentityBoolSettings, section "Identity"
int32_t idxIdentityDontAsk = IdentityBoolSettings.AddWithDefault(1, "DontAsk");

// HeadersSettings, section "Headers"
int32_t idxHeadersMain = HeadersSettings.AddWithDefault("", "Main");
int32_t idxHeadersSub = HeadersSettings.AddWithDefault("", "Sub");

// FindBoolSettings, section "Find"
int32_t idxFindDescription = FindBoolSettings.AddWithDefault(1, "Description");
// By default only the description flag is on; notes and custom fields have to be switched on.
int32_t idxFindNotes = FindBoolSettings.AddWithDefault(0, "Notes");
int32_t idxFindCustomFields = FindBoolSettings.AddWithDefault(0, "CustomFields");

// FindStringSettings, section "Find"
int32_t idxFindLastSearch = FindStringSettings.AddWithDefault("", "LastSearch");
// The leading space is part of the value. " Any" here and "Any" in the FindContact comparisons are
// different strings, so code that tests for the default has to match it exactly.
int32_t idxFindKeyword = FindStringSettings.AddWithDefault(" Any", "Keyword");
int32_t idxFindLabel = FindStringSettings.AddWithDefault(" Any", "Label");

// FindWhatSettings, memory only
int32_t idxFindWhat = FindWhatSettings.AddWithDefault(0, "FindWhat");

// FindContactBoolSettings, section "FindContact"
int32_t idxFindContactMarked = FindContactBoolSettings.AddWithDefault(0, "Marked");

// FindContactStringSettings, section "FindContact"
int32_t idxFindContactField = FindContactStringSettings.AddWithDefault("Last Name", "Field");
// The choice is kept as its text, not as a number. Rewording "contains" here changes the default
// only; a value stored earlier keeps the old wording, and code comparing against it must still
// recognise that.
int32_t idxFindContactFieldCompare = FindContactStringSettings.AddWithDefault("contains", "FieldCompare");
int32_t idxFindContactSearchString = FindContactStringSettings.AddWithDefault("", "SearchString");
// Also begins with a space, like the defaults of Keyword and Label, while the three comparison
// defaults below do not.
int32_t idxFindContactCategory = FindContactStringSettings.AddWithDefault(" All", "Category");
int32_t idxFindContactOwnedCompare = FindContactStringSettings.AddWithDefault("Any", "OwnedCompare");
int32_t idxFindContactCreatedOnCompare = FindContactStringSettings.AddWithDefault("Any", "CreatedOnCompare");
int32_t idxFindContactLastModCompare = FindContactStringSettings.AddWithDefault("Any", "LastModCompare");

// FindContactDateSettings, section "FindContact"
int32_t idxFindContactOwnedDate = FindContactDateSettings.AddWithDefault(0, "OwnedDate");
// Pairs with CreatedOnCompare in FindContactStringSettings. The two are written by separate calls,
// so a caller changing the condition has to update both tables.
int32_t idxFindContactCreatedOnDate = FindContactDateSettings.AddWithDefault(0, "CreatedOnDate");
int32_t idxFindContactLastModDate = FindContactDateSettings.AddWithDefault(0, "LastModDate");

// LastOpenDocsDwordSettings, section "LastOpenDocs"
int32_t idxLastOpenDocsNumber = LastOpenDocsDwordSettings.AddWithDefault(0, "Number");
// The document names themselves are not registered here, as their number varies. They go into
// LastOpenDocsStringSettings under names counted from 1, beginning with "Doc1".
int32_t idxLastOpenDocsActiveDoc = LastOpenDocsDwordSettings.AddWithDefault(0, "ActiveDoc");

// PreferencesDateSettings, section "Preferences"
int32_t idxOldestUnreconciled = PreferencesDateSettings.AddWithDefault(0, "OldestUnreconciled");
int32_t idxNewestUnreconciled = PreferencesDateSettings.AddWithDefault(0, "NewestUnreconciled");

// PreferencesBoolSettings, section "Preferences"
int32_t idxCloseOK = PreferencesBoolSettings.AddWithDefault(0, "CloseOK");
// Defaults to 1, so a store without this key counts as a first run until a 0 is written.
int32_t idxFirstRun = PreferencesBoolSettings.AddWithDefault(1, "FirstRun");

// PreferencesStringSettings, section "Preferences"
int32_t idxTimeZone = PreferencesStringSettings.AddWithDefault("", "TimeZone");
int32_t idxPrevTransferName = PreferencesStringSettings.AddWithDefault("", "PrevTransferName");

// PathsSettings, section "Paths"
int32_t idxInstallDir = PathsSettings.AddWithDefault("c:\\Program Files\\Quendra", "InstallDir");
// Empty until a sound is chosen, so GetAlarmSound can return an empty string and its callers must
// cope with that.
int32_t idxAlarmSound = PathsSettings.AddWithDefault("", "AlarmSound");
// Has the same default text as InstallDir but is an entry of its own: changing the installation
// folder does not move the document folder. The doubled backslashes are C++ escapes, and the value
// holds single ones.
int32_t idxDocDir = PathsSettings.AddWithDefault("c:\\Program Files\\Quendra", "DocDir");

// OLEDBStringSettings, section "OLEDB"
int32_t idxOLEDBProvider = OLEDBStringSettings.AddWithDefault("Microsoft.Jet.OLEDB.4.0", "Provider");
// Empty by default, so a path has to be supplied before the provider above has a database to open.
int32_t idxOLEDBDBPath = OLEDBStringSettings.AddWithDefault("", "DBPath");
int32_t idxOLEDBPassword = OLEDBStringSettings.AddWithDefault("", "Password");
// "Admin" is the default account name of the Jet engine, so it belongs with the Jet provider
// above. Review both when changing the provider.
int32_t idxOLEDBUser = OLEDBStringSettings.AddWithDefault("Admin", "User");
// The cache database's key: a setting, so that it can be changed.
int32_t idxOLEDBDBKey = OLEDBStringSettings.AddWithDefault("tepzo83", "DBKey");

// OLEDBDwordSettings, section "OLEDB"
int32_t idxOLEDBInitMode = OLEDBDwordSettings.AddWithDefault(16, "InitMode");

// OEMServerPortSettings, memory only
int32_t idxOEMServerPort = OEMServerPortSettings.AddWithDefault(8601, "OEMServerPort");

// A plain string outside the tables, so code that walks or saves the tables never meets it. It
// starts empty at each launch, and use from several threads needs locking by the callers.
std::string LoginPassword;

// Returned by value, so the caller's string stays as it was when a later SetAlarmSound changes the
// entry.
std::string GetAlarmSound() { return PathsSettings.Read(idxAlarmSound); }
void SetAlarmSound(const std::string& value) { PathsSettings.Write(idxAlarmSound, value); }
std::string GetFindLastSearchSetting() { return FindStringSettings.Read(idxFindLastSearch); }
// Passes only the index of LastSearch. The history entries "Search0" to "Search19" in the same
// table are separate, and a caller that wants the text in the history must add it there itself.
void SetFindLastSearchSetting(const std::string& value) { FindStringSettings.Write(idxFindLastSearch, value); }
// Gives " Any", with its leading space, as long as no other keyword has been set or loaded.
std::string GetFindKeywordSetting() { return FindStringSettings.Read(idxFindKeyword); }
void SetFindKeywordSetting(const std::string& value) { FindStringSettings.Write(idxFindKeyword, value); }
std::string GetFindLabelSetting() { return FindStringSettings.Read(idxFindLabel); }
void SetFindLabelSetting(const std::string& value) { FindStringSettings.Write(idxFindLabel, value); }
std::string GetFindContactFieldSetting() { return FindContactStringSettings.Read(idxFindContactField); }
// The field, its comparison and the search string have a setter each, so storing one complete
// condition takes three calls.
void SetFindContactFieldSetting(const std::string& value) { FindContactStringSettings.Write(idxFindContactField, value); }
std::string GetFindContactFieldCompareSetting() { return FindContactStringSettings.Read(idxFindContactFieldCompare); }
void SetFindContactFieldCompareSetting(const std::string& value) { FindContactStringSettings.Write(idxFindContactFieldCompare, value); }
std::string GetFindContactSearchStringSetting() { return FindContactStringSettings.Read(idxFindContactSearchString); }
void SetFindContactSearchStringSetting(const std::string& value) { FindContactStringSettings.Write(idxFindContactSearchString, value); }
std::string GetFindContactCategorySetting() { return FindContactStringSettings.Read(idxFindContactCategory); }
void SetFindContactCategorySetting(const std::string& value) { FindContactStringSettings.Write(idxFindContactCategory, value); }
// Gives the comparison alone; the date it applies to is read from FindContactDateSettings with
// idxFindContactOwnedDate.
std::string GetFindContactOwnedCompareSetting() { return FindContactStringSettings.Read(idxFindContactOwnedCompare); }
void SetFindContactOwnedCompareSetting(const std::string& value) { FindContactStringSettings.Write(idxFindContactOwnedCompare, value); }
std::string GetFindContactCreatedOnCompareSetting() { return FindContactStringSettings.Read(idxFindContactCreatedOnCompare); }
void SetFindContactCreatedOnCompareSetting(const std::string& value) { FindContactStringSettings.Write(idxFindContactCreatedOnCompare, value); }
std::string GetFindContactLastModCompareSetting() { return FindContactStringSettings.Read(idxFindContactLastModCompare); }
void SetFindContactLastModCompareSetting(const std::string& value) { FindContactStringSettings.Write(idxFindContactLastModCompare, value); }
std::string GetPrevTransferNameSetting() { return PreferencesStringSettings.Read(idxPrevTransferName); }
// The value goes to the string table of "Preferences", which is separate from the date and flag
// tables of that section.
void SetPrevTransferNameSetting(const std::string& value) { PreferencesStringSettings.Write(idxPrevTransferName, value); }

void SetShowContactQuendraButton(int32_t value)
{
    // The value is handed on as it comes, without being reduced to 0 or 1. There is no matching
    // getter; the flag is read in place through OptionsBoolSettings.
    OptionsBoolSettings.Write(idxShowContactQuendraButton, value);
}
