// Settings tables: every user setting lives in one typed table, registered by
// name with its default; code reads it in place by the index its registration
// returned.
//
//   read:   OptionsBoolSettings[idxAutoSave]
//   write:  OptionsBoolSettings.Write(idxAutoSave, 0)   (value + entry and table dirty)
//
// Entries are only appended (capacity grows in steps of 10) and removed only all
// together by Clear, so an index stays valid while its entry exists. An append
// may move every entry: hold no reference into a table across one.
//
// Names match exactly: same bytes, letter case counts. Every table lives in
// constant-initialised static storage, so registrations from other globals work
// whatever the order in which globals are initialised.
//
// Threads: the by-name operations, appends, Clear, Write and the table's save
// and load take the store-wide SettingsLock(). A caller that runs several of
// them as one step (the guest list rebuild: ListNames, Clear, AddWithDefault)
// holds SettingsLock() across them. Reads by index take no lock; a value that
// another thread writes is read with Read(index).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// How a table's values are kept in the registry (see SettingsRegistry.h).
enum class SettingsKind {
    Bool,    // REG_DWORD, the value as held
    Dword,   // REG_DWORD
    Color,   // REG_SZ "r,g,b"
    Time,    // REG_DWORD hours * 100 + minutes; seconds since midnight in memory
    Date,    // REG_QWORD, signed 64-bit seconds as CDateTime counts them
    String,  // REG_SZ
    Memory,  // not stored: each run starts from the defaults
};

// Which entries a save writes: only the changed ones of a changed table, or all.
enum class SettingsSaveForm { Changed, All };

std::recursive_mutex& SettingsLock();

template <typename T>
struct SettingsEntry {
    T value{};
    std::string name;  // key name and registry value name; empty until an id is resolved
    uint32_t id = 0;   // string-table id of the name, 0 once the name is known
    uint32_t dirty = 0;
};

template <typename T>
class SettingsTable {
public:
    using Value = T;

    // listType: for the list sections, the type name ("STRING", "BOOL", ...) of the
    // registry values that are the table's entries; they are found at load, and
    // deleted and written again whole at every save.
    constexpr SettingsTable(const char* section, SettingsKind kind, SettingsSaveForm form = SettingsSaveForm::Changed,
                            const char* listType = nullptr)
        : m_section(section), m_kind(kind), m_form(form), m_listType(listType)
    {
    }
    SettingsTable(const SettingsTable&) = delete;
    SettingsTable& operator=(const SettingsTable&) = delete;

    const char* Section() const { return m_section; }
    SettingsKind Kind() const { return m_kind; }
    SettingsSaveForm SaveForm() const { return m_form; }
    const char* ListType() const { return m_listType; }

    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    int32_t Capacity() const { return m_capacity; }
    bool IsDirty() const { return m_dirty != 0; }
    void SetDirty(bool dirty) { m_dirty = dirty ? 1 : 0; }

    // In-place access; the index must come from a successful add to this table.
    const T& operator[](int32_t index) const { return m_entries[static_cast<size_t>(index)].value; }
    SettingsEntry<T>& Entry(int32_t index) { return m_entries[static_cast<size_t>(index)]; }
    const SettingsEntry<T>& Entry(int32_t index) const { return m_entries[static_cast<size_t>(index)]; }
    T Read(int32_t index) const;
    // The writer's rule: table dirty, entry dirty, value.
    void Write(int32_t index, T value);

    bool HasId(uint32_t id) const;
    // Like Write: also marks the table, or a save of changed entries would pass it by.
    void SetAt(T value, int32_t index);
    bool Find(const std::string& name) const;
    T Get(const std::string& name) const;  // 0 or empty when missing
    void Set(const std::string& name, T value);  // dirty flags unchanged; nothing when missing
    int32_t Grow();
    int32_t Add(const std::string& name);  // -1 when present
    int32_t AddWithDefault(T value, const std::string& name);  // -1 when present
    int32_t AddById(T value, uint32_t id);  // -1 when present
    std::vector<std::string> ListNames() const;
    void Clear();  // removes every entry and marks the table dirty

    // Registry persistence (SettingsRegistry.cpp). False when the section's file
    // could not be read or written; a failed save keeps every dirty flag.
    bool Load();
    bool LoadList();
    bool Save();

private:
    int32_t FindIndex(const std::string& name) const;

    const char* m_section;
    SettingsKind m_kind;
    SettingsSaveForm m_form;
    const char* m_listType;
    std::vector<SettingsEntry<T>> m_entries;
    int32_t m_capacity = 0;
    uint32_t m_dirty = 0;
};

using IntSettingsTable = SettingsTable<int32_t>;
using DateSettingsTable = SettingsTable<int64_t>;
using StringSettingsTable = SettingsTable<std::string>;

extern template class SettingsTable<int32_t>;
extern template class SettingsTable<int64_t>;
extern template class SettingsTable<std::string>;
