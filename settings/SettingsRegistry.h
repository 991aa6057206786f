// Registry persistence of the settings: one registry key per section under
// HKEY_CURRENT_USER "Software\Norvane Corporation\Quendra\<section>", one value
// per setting named by its key name.
//
//   table kind  registry type  data
//   ----------  -------------  -------------------------------------------------
//   Bool        DWORD          the value as held (2 stays 2)
//   Dword       DWORD          the value
//   Time        DWORD          hours * 100 + minutes (seconds within the minute are lost)
//   Color       SZ             "r,g,b" decimal; read with blanks allowed around the
//                              commas, each channel the low 8 bits of its number
//   String      SZ             the text; a stored text of 260 bytes or more (with
//                              its null) is not loaded
//   Date        QWORD          the signed 64-bit value
//
// A value of another registry type than its table's is ignored at load.
// The cache database's "Password" of section "OLEDB" is never written or read.
#pragma once

#include "platform/SystemInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kSettingsKeyPrefix = "Software\\Norvane Corporation\\Quendra\\";

// Value access, one key open per value. A read returns whether the registry
// supplied the value; a missing value leaves it unchanged, except that colours
// and times are put into their stored form and back all the same.
bool ReadSettingDword(const std::string& section, const std::string& key, int32_t& value);
bool WriteSettingDword(const std::string& section, const std::string& key, int32_t value);
bool ReadSettingBool(const std::string& section, const std::string& key, int32_t& value);
bool WriteSettingBool(const std::string& section, const std::string& key, int32_t value);
bool ReadSettingTime(const std::string& section, const std::string& key, int32_t& seconds);
bool WriteSettingTime(const std::string& section, const std::string& key, int32_t seconds);
bool ReadSettingString(const std::string& section, const std::string& key, std::string& value);
bool WriteSettingString(const std::string& section, const std::string& key, const std::string& value);
bool ReadSettingColor(const std::string& section, const std::string& key, int32_t& color);
bool WriteSettingColor(const std::string& section, const std::string& key, int32_t color);
bool ReadSettingDate(const std::string& section, const std::string& key, int64_t& value);
bool WriteSettingDate(const std::string& section, const std::string& key, int64_t value);

// Names of the section's values whose type the type name selects ("STRING" and
// "COLORREF": SZ; "int", "BOOL" and "DWORD": DWORD; any other name: none), in
// creation order.
std::vector<std::string> ReadSettingsSectionNames(const std::string& section, const std::string& typeName);
// Deletes those values; false when the section's file could not be read or written.
bool DeleteSettingsSectionValues(const std::string& section, const std::string& typeName);

// Value forms.
int32_t TimeToStored(int32_t seconds);
int32_t TimeFromStored(int32_t stored);
std::string ColorToText(int32_t color);
// Nullopt when the text does not hold three numbers.
std::optional<int32_t> ColorFromText(const std::string& text);

// Whole store. False when any section could not be read or written; the rest
// is read or written all the same, and what failed to be written stays dirty.
bool LoadAllSettings();
bool SaveAllSettings();

// Gives the key name of an entry registered by string-table id (empty when
// the table has no such text). The string table installs its look-up here.
using SettingsNameResolver = std::string (*)(uint32_t id);
void SetSettingsNameResolver(SettingsNameResolver resolver);
