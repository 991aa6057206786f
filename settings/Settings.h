// The settings of the client: the tables of the store with their index
// variables, the accessors some callers use, and the log-in password.
//
// Each fixed setting is registered with its key name and default while the
// program initialises its globals; its index variable holds the index that
// registration returned (idx<Key>, with the section before the key for the
// sections Identity, Headers, Find, FindContact, LastOpenDocs and OLEDB).
// Read a setting in place, write it with Write (see SettingsTable.h):
//   int32_t port = ServerDwordSettings[idxServerDefaultPort];
//   LocationsDwordSettings.Write(idxMainX, x);
//
// Dynamic lists, reached by name: LabelColorSettings (label colours),
// GuestListSettings, LocationsListSettings, IdentityListSettings (value 1 each),
// LastOpenDocsStringSettings ("Doc1", "Doc2", ...), and the find history
// "Search0".."Search19" in FindStringSettings.
//
// ViewIncrementSettings, FindWhatSettings and OEMServerPortSettings are kept in
// memory only. OLEDB "Password" is never written to the settings files;
// OLEDB "DBKey" is the key of the cache database file.
#pragma once

#include "settings/SettingsTable.h"

#include <cstdint>
#include <string>

extern IntSettingsTable OptionsBoolSettings;
extern IntSettingsTable OptionsDwordSettings;
extern IntSettingsTable LabelColorSettings;
extern IntSettingsTable TimesSettings;
extern IntSettingsTable ViewIncrementSettings;
extern IntSettingsTable ColorsSettings;
extern IntSettingsTable ServerDwordSettings;
extern IntSettingsTable LocationsDwordSettings;
extern IntSettingsTable LocationsBoolSettings;
extern IntSettingsTable MailSettings;
extern StringSettingsTable IdentityStringSettings;
extern IntSettingsTable IdentityBoolSettings;
extern StringSettingsTable HeadersSettings;
extern IntSettingsTable FindBoolSettings;
extern StringSettingsTable FindStringSettings;
extern IntSettingsTable FindWhatSettings;
extern IntSettingsTable FindContactBoolSettings;
extern StringSettingsTable FindContactStringSettings;
extern DateSettingsTable FindContactDateSettings;
extern IntSettingsTable GuestListSettings;
extern IntSettingsTable LocationsListSettings;
extern IntSettingsTable IdentityListSettings;
extern IntSettingsTable LastOpenDocsDwordSettings;
extern StringSettingsTable LastOpenDocsStringSettings;
extern DateSettingsTable PreferencesDateSettings;
extern IntSettingsTable PreferencesBoolSettings;
extern StringSettingsTable PreferencesStringSettings;
extern StringSettingsTable PathsSettings;
extern StringSettingsTable OLEDBStringSettings;
extern IntSettingsTable OLEDBDwordSettings;
extern IntSettingsTable OEMServerPortSettings;

// OptionsBoolSettings
extern int32_t idxAutoSave, idxRememberOpen, idxAutoCreate, idxAutoNotify, idxShowEventLocation,
    idxShowEventLabels, idxShowHeader, idxShowSmallIcons, idxShowAttendees, idxShowCustomFields,
    idxShowEventStartTime, idxShowEventEndTime, idxShowContactName, idxShowContactAddr,
    idxShowContactPhone, idxShowTotalContacts, idxShowTotalAttendees, idxWeeklyShowEventLocation,
    idxWeeklyShowEventLabels, idxWeeklyShowHeader, idxWeeklyShowSmallIcons, idxWeeklyShowAttendees,
    idxWeeklyShowCustomFields, idxWeeklyShowEventStartTime, idxWeeklyShowEventEndTime,
    idxWeeklyShowContactName, idxWeeklyShowContactAddr, idxWeeklyShowContactPhone,
    idxWeeklyShowTotalContacts, idxWeeklyShowTotalAttendees, idxShowWeekEnds,
    idxMonthlyShowEventLocation, idxMonthlyShowEventLabels, idxMonthlyShowAttendees,
    idxMonthlyShowCustomFields, idxMonthlyShowEventStartTime, idxMonthlyShowEventEndTime,
    idxMonthlyShowContactName, idxMonthlyShowContactAddr, idxMonthlyShowContactPhone, idxShowEventAMPM,
    idxPlannerShowEventLocation, idxPlannerShowEventLabels, idxPlannerShowHeader,
    idxPlannerShowSmallIcons, idxPlannerShowAttendees, idxPlannerShowCustomFields,
    idxPlannerShowEventStartTime, idxPlannerShowEventEndTime, idxPlannerShowContactName,
    idxPlannerShowContactAddr, idxPlannerShowContactPhone, idxPlannerShowTotalContacts,
    idxPlannerShowTotalAttendees, idxShowDatePalette, idxShowNamesPal, idxShowStatusBar, idxShowToolBar,
    idxShowContactQuendra, idxShowContactQuendraButton, idxContactShowSalutation, idxContactShowIcons,
    idxContactShowToolbar, idxContactShowStatusBar, idxContactDateStampName, idxAlarmOn;
// OptionsDwordSettings
extern int32_t idxEventDefaultLength, idxContactShowName, idxContactShowNameList, idxContactShowDisplays,
    idxRecurDailyYears, idxRecurDailyMonths, idxRecurDailyWeeks, idxRecurWeeklyYears,
    idxRecurWeeklyMonths, idxRecurWeeklyWeeks, idxRecurMonthlyYears, idxRecurMonthlyMonths,
    idxRecurYearlyYears, idxAlarmDefault;
// TimesSettings
extern int32_t idxDailyViewStart, idxDailyViewEnd, idxWeeklyViewStart, idxWeeklyViewEnd, idxPlannerViewStart,
    idxPlannerViewEnd;
// ViewIncrementSettings
extern int32_t idxDailyViewIncr, idxWeeklyViewIncr, idxPlannerViewIncr, idxPlannerDays;
// ColorsSettings
extern int32_t idxNoLabelBg, idxDateTimeHeaderFg, idxColumnHeaderFg, idxContactTitleFg, idxContactNotesFg;
// ServerDwordSettings
extern int32_t idxServerRequestPeriod, idxServerRequestUnits, idxServerDefaultPort, idxServerTimeoutPeriod,
    idxServerTimeoutUnits, idxServerCCTimeoutPeriod, idxServerCCTimeoutUnits;
// LocationsDwordSettings
extern int32_t idxAlarmWndX, idxAlarmWndY, idxMainX, idxMainY, idxDatePalX, idxDatePalY, idxNamesX, idxNamesY,
    idxNamesWidth, idxNamesHeight, idxMainWidth, idxMainHeight;
// LocationsBoolSettings
extern int32_t idxMainMax;
// MailSettings
extern int32_t idxNotifyMail, idxAlarmMail;
// IdentityStringSettings
extern int32_t idxIdentityName, idxIdentityServer, idxIdentityProxy;
// IdentityBoolSettings
extern int32_t idxIdentityDontAsk;
// HeadersSettings
extern int32_t idxHeadersMain, idxHeadersSub;
// FindBoolSettings
extern int32_t idxFindDescription, idxFindNotes, idxFindCustomFields;
// FindStringSettings
extern int32_t idxFindLastSearch, idxFindKeyword, idxFindLabel;
// FindWhatSettings
extern int32_t idxFindWhat;
// FindContactBoolSettings
extern int32_t idxFindContactMarked;
// FindContactStringSettings
extern int32_t idxFindContactField, idxFindContactFieldCompare, idxFindContactSearchString, idxFindContactCategory,
    idxFindContactOwnedCompare, idxFindContactCreatedOnCompare, idxFindContactLastModCompare;
// FindContactDateSettings
extern int32_t idxFindContactOwnedDate, idxFindContactCreatedOnDate, idxFindContactLastModDate;
// LastOpenDocsDwordSettings
extern int32_t idxLastOpenDocsNumber, idxLastOpenDocsActiveDoc;
// PreferencesDateSettings
extern int32_t idxOldestUnreconciled, idxNewestUnreconciled;
// PreferencesBoolSettings
extern int32_t idxCloseOK, idxFirstRun;
// PreferencesStringSettings
extern int32_t idxTimeZone, idxPrevTransferName;
// PathsSettings
extern int32_t idxInstallDir, idxAlarmSound, idxDocDir;
// OLEDBStringSettings
extern int32_t idxOLEDBProvider, idxOLEDBDBPath, idxOLEDBPassword, idxOLEDBUser, idxOLEDBDBKey;
// OLEDBDwordSettings
extern int32_t idxOLEDBInitMode;
// OEMServerPortSettings
extern int32_t idxOEMServerPort;

// Accessors: a getter returns a copy, a setter marks the entry and its table dirty.
std::string GetAlarmSound();
void SetAlarmSound(const std::string& value);
std::string GetFindLastSearchSetting();
void SetFindLastSearchSetting(const std::string& value);
std::string GetFindKeywordSetting();
void SetFindKeywordSetting(const std::string& value);
std::string GetFindLabelSetting();
void SetFindLabelSetting(const std::string& value);
std::string GetFindContactFieldSetting();
void SetFindContactFieldSetting(const std::string& value);
std::string GetFindContactFieldCompareSetting();
void SetFindContactFieldCompareSetting(const std::string& value);
std::string GetFindContactSearchStringSetting();
void SetFindContactSearchStringSetting(const std::string& value);
std::string GetFindContactCategorySetting();
void SetFindContactCategorySetting(const std::string& value);
std::string GetFindContactOwnedCompareSetting();
void SetFindContactOwnedCompareSetting(const std::string& value);
std::string GetFindContactCreatedOnCompareSetting();
void SetFindContactCreatedOnCompareSetting(const std::string& value);
std::string GetFindContactLastModCompareSetting();
void SetFindContactLastModCompareSetting(const std::string& value);
std::string GetPrevTransferNameSetting();
void SetPrevTransferNameSetting(const std::string& value);
void SetShowContactQuendraButton(int32_t value);

// The password of the current identity: kept in memory only, never stored.
extern std::string LoginPassword;
