// Registry persistence of the settings tables, and the load and save of the
// whole store.
#include "settings/SettingsRegistry.h"
#include "settings/TextScan.h"

#include "platform/Registry.h"
#include "settings/FontSettings.h"
#include "settings/Settings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

// The null counts towards the limit, so a text of 259 bytes is loaded and one of 260 is refused.
constexpr size_t kMaxTextBytes = 260;  // a text's room at load, its null included

// Null until a resolver is installed. Atomic, so that installing one does not race with a load or
// save on another thread.
std::atomic<SettingsNameResolver> g_resolver{nullptr};

std::string KeyPath(const std::string& section) { return kSettingsKeyPrefix + section; }

// Kept in memory only: a password is never written to the settings files.
bool IsUnstored(const std::string& section, const std::string& name)
{
    return section == "OLEDB" && name == "Password";
}

// The match is exact, and several type names share one registry kind: listing or deleting "BOOL"
// values also takes in those a section holds as "int" or "DWORD".
std::optional<RegistryKind> KindOfTypeName(const std::string& typeName)
{
    if (typeName == "STRING" || typeName == "COLORREF") return RegistryKind::Sz;
    if (typeName == "int" || typeName == "BOOL" || typeName == "DWORD") return RegistryKind::Dword;
    return std::nullopt;
}

// A missing section is no failure: it reads as empty.
std::optional<CRegistryKey> OpenForRead(const std::string& section, bool& ok)
{
    auto key = CRegistryKey::Open(RegistryHive::CurrentUser, KeyPath(section), false);
    // errno is tested straight after the failed Open, before another call can change it. Any error
    // but ENOENT sets ok to false, so callers can tell an unreadable section from a missing one.
    ok = key.has_value() || errno == ENOENT;
    return key;
}

// The first Open does not create the key, which is how existed learns whether the section was
// there. Only ENOENT leads to the creating Open; after any other error the result is empty and the
// section is left alone.
std::optional<CRegistryKey> OpenForWrite(const std::string& section, bool& existed)
{
    auto key = CRegistryKey::Open(RegistryHive::CurrentUser, KeyPath(section), false);
    existed = key.has_value();
    if (!key && errno == ENOENT) key = CRegistryKey::Open(RegistryHive::CurrentUser, KeyPath(section), true);
    return key;
}

// Turns a string-table id into the entry's name, once: the id is set to 0 afterwards even when no
// resolver is installed, and the name then stays empty. The resolver must therefore be installed
// before the first load or save of a table with such entries.
template <typename T>
void ResolveName(SettingsEntry<T>& entry)
{
    if (entry.id == 0) return;
    // Loaded once, so the null test and the call use the same pointer.
    SettingsNameResolver resolver = g_resolver.load();
    entry.name = resolver ? resolver(entry.id) : std::string();
    entry.id = 0;
}

bool ReadDwordValue(const CRegistryKey* key, const std::string& name, int32_t& value)
{
    if (!key) return false;
    auto stored = key->GetDword(name);
    if (!stored) return false;
    // The cast keeps the bits: -1 is stored as 4294967295 and comes back as -1.
    value = static_cast<int32_t>(*stored);
    return true;
}

bool ReadTextValue(const CRegistryKey* key, const std::string& name, std::string& value)
{
    if (!key) return false;
    auto stored = key->GetString(name);
    // The length is tested before the text is cut at its first null, so a long value is refused
    // even if its null comes early. On refusal the caller's value is untouched.
    if (!stored || stored->size() + 1 > kMaxTextBytes) return false;
    value = stored->substr(0, stored->find('\0'));
    return true;
}

// The overloads are chosen by the type of the value; the kind matters only for int32_t, which
// holds times and colours as well as plain numbers. A null key reads as a missing value.
bool ReadValue(const CRegistryKey* key, SettingsKind kind, const std::string& name, int32_t& value)
{
    switch (kind) {
    case SettingsKind::Time: {
        // Starts from the current value in its stored form, so a missing value still goes through
        // the conversion: a default of 49530 seconds (13:45:30) becomes 49500 (13:45:00).
        int32_t stored = TimeToStored(value);
        bool found = ReadDwordValue(key, name, stored);
        value = TimeFromStored(stored);
        return found;
    }
    case SettingsKind::Color: {
        const std::string current = ColorToText(value);
        std::string text = current;
        bool found = ReadTextValue(key, name, text);
        auto color = ColorFromText(text);
        // A stored text that does not parse gives the current colour back, though found is still
        // true. The second dereference needs no test, because ColorToText writes three numbers,
        // which ColorFromText accepts.
        value = color ? *color : *ColorFromText(current);
        return found;
    }
    default: return ReadDwordValue(key, name, value);
    }
}

bool ReadValue(const CRegistryKey* key, SettingsKind, const std::string& name, int64_t& value)
{
    if (!key) return false;
    auto stored = key->GetQword(name);
    if (!stored) return false;
    value = static_cast<int64_t>(*stored);
    return true;
}

bool ReadValue(const CRegistryKey* key, SettingsKind, const std::string& name, std::string& value)
{
    return ReadTextValue(key, name, value);
}

void WriteValue(CRegistryKey& key, SettingsKind kind, const std::string& name, int32_t value)
{
    switch (kind) {
    case SettingsKind::Time: key.SetDword(name, static_cast<uint32_t>(TimeToStored(value))); break;
    case SettingsKind::Color: key.SetString(name, ColorToText(value)); break;
    default: key.SetDword(name, static_cast<uint32_t>(value)); break;
    }
}

void WriteValue(CRegistryKey& key, SettingsKind, const std::string& name, int64_t value)
{
    key.SetQword(name, static_cast<uint64_t>(value));
}

void WriteValue(CRegistryKey& key, SettingsKind, const std::string& name, const std::string& value)
{
    key.SetString(name, value);
}

// An unreadable section looks the same as a missing value here: ok is dropped and the result is
// false.
template <typename T>
bool ReadOne(const std::string& section, const std::string& name, SettingsKind kind, T& value)
{
    bool ok = true;
    auto key = OpenForRead(section, ok);
    return ReadValue(key ? &*key : nullptr, kind, name, value);
}

template <typename T>
bool WriteOne(const std::string& section, const std::string& name, SettingsKind kind, const T& value)
{
    bool existed = false;
    auto key = OpenForWrite(section, existed);
    if (!key) return false;
    WriteValue(*key, kind, name, value);
    // The value counts as written only when the flush succeeds, so its result is the answer.
    return key->Flush();
}

}  // namespace

void SetSettingsNameResolver(SettingsNameResolver resolver) { g_resolver = resolver; }

// Gives hours * 100 + minutes without a remainder: the total minutes already hold 60 for each
// hour, so 40 more make 100. For 49530 seconds, 825 minutes and 13 hours give 825 + 520 = 1345.
int32_t TimeToStored(int32_t seconds)
{
    int32_t minutes = seconds / 60;
    int32_t hours = minutes / 60;
    return minutes + 40 * hours;
}

// Reverses TimeToStored: taking the whole number as minutes counts 100 for each hour, so 40
// minutes, or 2400 seconds, come off per hour. For 1345, 80700 - 31200 = 49500 seconds.
int32_t TimeFromStored(int32_t stored)
{
    // Wider arithmetic: a stored number from outside must not overflow.
    return static_cast<int32_t>(int64_t{stored} * 60 - int64_t{stored / 100} * 2400);
}

std::string ColorToText(int32_t color)
{
    auto c = static_cast<COLORREF>(color);
    // With channels of 0 to 255 the longest text, "255,255,255", takes 12 bytes with its null.
    char text[16];
    std::snprintf(text, sizeof text, "%d,%d,%d", ColorRed(c), ColorGreen(c), ColorBlue(c));
    return text;
}

std::optional<int32_t> ColorFromText(const std::string& text)
{
    // Each channel is the low 8 bits of its number.
    size_t i = 0;
    uint32_t channels[3];
    // The scan stops after the third number, and what follows it is ignored. "300,0,0" gives a red
    // of 44 (300 - 256), and "-1,0,0" one of 255.
    if (!ScanCommaSeparated(text, channels, 3, i)) return std::nullopt;
    return static_cast<int32_t>(MakeColorRef(uint8_t(channels[0]), uint8_t(channels[1]), uint8_t(channels[2])));
}

// These wrappers fix the kind and go straight to the registry. They take no SettingsLock() and
// touch no table, so a table's value and dirty flags do not follow a write made here.
bool ReadSettingDword(const std::string& s, const std::string& k, int32_t& v) { return ReadOne(s, k, SettingsKind::Dword, v); }
bool WriteSettingDword(const std::string& s, const std::string& k, int32_t v) { return WriteOne(s, k, SettingsKind::Dword, v); }
bool ReadSettingBool(const std::string& s, const std::string& k, int32_t& v) { return ReadOne(s, k, SettingsKind::Bool, v); }
bool WriteSettingBool(const std::string& s, const std::string& k, int32_t v) { return WriteOne(s, k, SettingsKind::Bool, v); }
bool ReadSettingTime(const std::string& s, const std::string& k, int32_t& v) { return ReadOne(s, k, SettingsKind::Time, v); }
bool WriteSettingTime(const std::string& s, const std::string& k, int32_t v) { return WriteOne(s, k, SettingsKind::Time, v); }
bool ReadSettingString(const std::string& s, const std::string& k, std::string& v) { return ReadOne(s, k, SettingsKind::String, v); }
bool WriteSettingString(const std::string& s, const std::string& k, const std::string& v) { return WriteOne(s, k, SettingsKind::String, v); }
bool ReadSettingColor(const std::string& s, const std::string& k, int32_t& v) { return ReadOne(s, k, SettingsKind::Color, v); }
bool WriteSettingColor(const std::string& s, const std::string& k, int32_t v) { return WriteOne(s, k, SettingsKind::Color, v); }
bool ReadSettingDate(const std::string& s, const std::string& k, int64_t& v) { return ReadOne(s, k, SettingsKind::Date, v); }
bool WriteSettingDate(const std::string& s, const std::string& k, int64_t v) { return WriteOne(s, k, SettingsKind::Date, v); }

// A section that cannot be read also gives an empty list. LoadList still reports that failure,
// because the Load it ends with opens the section again.
std::vector<std::string> ReadSettingsSectionNames(const std::string& section, const std::string& typeName)
{
    auto kind = KindOfTypeName(typeName);
    bool ok = true;
    auto key = OpenForRead(section, ok);
    if (!kind || !key) return {};
    return key->ValueNames(*kind);
}

bool DeleteSettingsSectionValues(const std::string& section, const std::string& typeName)
{
    auto kind = KindOfTypeName(typeName);
    bool ok = true;
    auto key = OpenForRead(section, ok);
    // With nothing to delete the answer is ok: true for a missing section, false for an unreadable
    // one.
    if (!kind || !key) return ok;
    if (key->DeleteValues(*kind) == 0) return true;
    return key->Flush();
}

// Entries without a usable stored value keep the one they have, normally the registered default.
// The result tells only whether the section could be read, not whether each value was found, and
// no dirty flag is changed.
template <typename T>
bool SettingsTable<T>::Load()
{
    if (m_kind == SettingsKind::Memory) return true;
    std::lock_guard lock(SettingsLock());
    bool ok = true;
    auto key = OpenForRead(m_section, ok);
    for (auto& entry : m_entries) {
        // The name comes first: it is the name of the registry value to read.
        ResolveName(entry);
        // A null key is passed on rather than skipped, so that colours and times are still put
        // into their stored form and back.
        if (!IsUnstored(m_section, entry.name)) ReadValue(key ? &*key : nullptr, m_kind, entry.name, entry.value);
    }
    return ok;
}

// Adds an entry for each stored name the table lacks, then lets Load read all values, old and new.
// Add and Load take the lock again, which the recursive mutex allows. Without a list type this is
// a plain Load.
template <typename T>
bool SettingsTable<T>::LoadList()
{
    std::lock_guard lock(SettingsLock());
    if (m_listType) {
        for (const auto& name : ReadSettingsSectionNames(m_section, m_listType)) {
            // The registry's names differ beyond letter case only: a stored
            // "lastsearch" is the registered "LastSearch", not a new entry.
            const bool known = std::any_of(m_entries.begin(), m_entries.end(),
                                           [&name](const auto& entry) { return RegistryNamesEqual(entry.name, name); });
            if (!known) Add(name);
        }
    }
    return Load();
}

// A table of the Changed form writes only its dirty entries, and nothing while its own flag is
// clear; the All form writes every entry each time. All edits go to one open key and are flushed
// together at the end.
template <typename T>
bool SettingsTable<T>::Save()
{
    if (m_kind == SettingsKind::Memory) return true;
    std::lock_guard lock(SettingsLock());
    const bool all = m_form == SettingsSaveForm::All;
    if (!all && !m_dirty) return true;

    bool existed = false;
    auto key = OpenForWrite(m_section, existed);
    if (!key) return false;  // every flag stays set: the next save tries again
    bool changed = false;
    // Deleting first makes entries that were removed from the table vanish from the registry too.
    // A table with a list type must use the All form: the Changed form would write back only the
    // dirty entries after this delete.
    if (m_listType) {
        if (auto kind = KindOfTypeName(m_listType)) changed = key->DeleteValues(*kind) > 0;
    }
    for (auto& entry : m_entries) {
        ResolveName(entry);
        if (IsUnstored(m_section, entry.name)) {
            // The delete stands left of the || so that it runs even when changed is already true.
            changed = key->DeleteValue(entry.name) || changed;  // one left by an older version
            continue;
        }
        if (!all && !entry.dirty) continue;
        WriteValue(*key, m_kind, entry.name, entry.value);
        changed = true;
    }
    // A missing section with nothing to write stays missing.
    if ((existed || changed) && !key->Flush()) return false;
    // The flags are cleared only after the flush has succeeded; the early return above leaves them
    // set for another try.
    for (auto& entry : m_entries) entry.dirty = 0;
    m_dirty = 0;
    return true;
}

// SettingsTable.cpp instantiates the class but does not see these three bodies, so they are
// instantiated here. A table of a new value type needs its own lines in both files.
template bool SettingsTable<int32_t>::Load();
template bool SettingsTable<int64_t>::Load();
template bool SettingsTable<std::string>::Load();
template bool SettingsTable<int32_t>::LoadList();
template bool SettingsTable<int64_t>::LoadList();
template bool SettingsTable<std::string>::LoadList();
template bool SettingsTable<int32_t>::Save();
template bool SettingsTable<int64_t>::Save();
template bool SettingsTable<std::string>::Save();

bool LoadAllSettings()
{
    // Held across all the tables, so that no write under the lock falls between two of them. Each
    // table takes it again.
    std::lock_guard lock(SettingsLock());
    bool ok = true;
    // The argument is evaluated before the call, so each load runs even after an earlier one has
    // failed; a chain of && would stop at the first failure.
    auto step = [&ok](bool result) { ok = result && ok; };
    step(LabelColorSettings.LoadList());
    step(OptionsBoolSettings.Load());
    step(OptionsDwordSettings.Load());
    step(ColorsSettings.Load());
    step(TimesSettings.Load());
    step(ServerDwordSettings.Load());
    step(LocationsDwordSettings.Load());
    step(LocationsBoolSettings.Load());
    step(MailSettings.Load());
    step(IdentityStringSettings.Load());
    step(IdentityBoolSettings.Load());
    step(HeadersSettings.Load());
    step(LoadFontSettings());
    step(FindBoolSettings.Load());
    step(FindStringSettings.LoadList());
    step(FindContactBoolSettings.Load());
    step(FindContactStringSettings.Load());
    step(FindContactDateSettings.Load());
    step(GuestListSettings.LoadList());
    step(LocationsListSettings.LoadList());
    step(IdentityListSettings.LoadList());
    step(LastOpenDocsDwordSettings.Load());
    step(LastOpenDocsStringSettings.LoadList());
    step(PreferencesDateSettings.Load());
    step(PreferencesBoolSettings.Load());
    step(PreferencesStringSettings.Load());
    step(PathsSettings.Load());
    step(OLEDBStringSettings.Load());
    step(OLEDBDwordSettings.Load());
    return ok;
}

bool SaveAllSettings()
{
    std::lock_guard lock(SettingsLock());
    bool ok = true;
    auto step = [&ok](bool result) { ok = result && ok; };
    step(ColorsSettings.Save());
    step(LabelColorSettings.Save());  // deletes the section's colours, then writes all
    step(TimesSettings.Save());
    step(OptionsBoolSettings.Save());
    step(OptionsDwordSettings.Save());
    step(ServerDwordSettings.Save());
    step(LocationsDwordSettings.Save());
    step(LocationsBoolSettings.Save());
    step(MailSettings.Save());
    step(IdentityStringSettings.Save());
    step(IdentityBoolSettings.Save());
    step(HeadersSettings.Save());
    // A table tests its own dirty flag in Save; for the fonts the flag is tested here.
    if (FontsChanged) step(SaveAllFontSettings());
    step(FindBoolSettings.Save());
    step(FindStringSettings.Save());
    step(FindContactBoolSettings.Save());
    step(FindContactStringSettings.Save());
    step(FindContactDateSettings.Save());
    step(GuestListSettings.Save());
    step(LocationsListSettings.Save());
    step(IdentityListSettings.Save());
    step(LastOpenDocsDwordSettings.Save());
    step(LastOpenDocsStringSettings.Save());
    step(PreferencesDateSettings.Save());
    step(PreferencesBoolSettings.Save());
    step(PreferencesStringSettings.Save());
    step(PathsSettings.Save());
    step(OLEDBStringSettings.Save());
    step(OLEDBDwordSettings.Save());
    return ok;
}
