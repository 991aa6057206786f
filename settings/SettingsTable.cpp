// The operations of every settings table.
#include "settings/SettingsTable.h"

// A local static is created at the first call, so a global in another source file can register
// settings before this file's own globals are initialised. Recursive, because locked operations
// call each other, as AddWithDefault calls Grow.
std::recursive_mutex& SettingsLock()
{
    static std::recursive_mutex lock;
    return lock;
}

template <typename T>
T SettingsTable<T>::Read(int32_t index) const
{
    std::lock_guard lock(SettingsLock());
    return (*this)[index];
}

template <typename T>
void SettingsTable<T>::Write(int32_t index, T value)
{
    std::lock_guard lock(SettingsLock());
    // Both flags are needed: Save in the Changed form skips a clean table, then skips clean
    // entries.
    m_dirty = 1;
    auto& entry = Entry(index);
    entry.dirty = 1;
    entry.value = std::move(value);
}

// Finds only entries whose name is not resolved yet, since resolving sets the id to 0.
template <typename T>
bool SettingsTable<T>::HasId(uint32_t id) const
{
    std::lock_guard lock(SettingsLock());
    for (const auto& entry : m_entries)
        if (entry.id == id) return true;
    return false;
}

template <typename T>
void SettingsTable<T>::SetAt(T value, int32_t index)
{
    Write(index, std::move(value));
}

// Takes no lock itself: each caller already holds SettingsLock().
template <typename T>
int32_t SettingsTable<T>::FindIndex(const std::string& name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

template <typename T>
bool SettingsTable<T>::Find(const std::string& name) const
{
    std::lock_guard lock(SettingsLock());
    return FindIndex(name) >= 0;
}

template <typename T>
T SettingsTable<T>::Get(const std::string& name) const
{
    std::lock_guard lock(SettingsLock());
    int32_t index = FindIndex(name);
    return index >= 0 ? (*this)[index] : T{};
}

template <typename T>
void SettingsTable<T>::Set(const std::string& name, T value)
{
    std::lock_guard lock(SettingsLock());
    int32_t index = FindIndex(name);
    if (index >= 0) Entry(index).value = std::move(value);
}

template <typename T>
int32_t SettingsTable<T>::Grow()
{
    std::lock_guard lock(SettingsLock());
    // At 10 entries and a capacity of 10, room for 20 is reserved before the append, which may
    // move every entry.
    if (Count() == m_capacity) {
        m_entries.reserve(static_cast<size_t>(m_capacity) + 10);  // throws before anything changes
        m_capacity += 10;
    }
    m_entries.emplace_back();
    return Count() - 1;
}

template <typename T>
int32_t SettingsTable<T>::Add(const std::string& name)
{
    return AddWithDefault(T{}, name);
}

// Leaves the dirty flags clear, so a save of changed entries does not store a default nobody has
// changed.
template <typename T>
int32_t SettingsTable<T>::AddWithDefault(T value, const std::string& name)
{
    std::lock_guard lock(SettingsLock());
    if (FindIndex(name) >= 0) return -1;
    int32_t index = Grow();
    auto& entry = Entry(index);
    entry.value = std::move(value);
    entry.name = name;
    return index;
}

// The entry has no name until a load or save resolves the id, so the by-name operations cannot
// find it before then.
template <typename T>
int32_t SettingsTable<T>::AddById(T value, uint32_t id)
{
    std::lock_guard lock(SettingsLock());
    if (HasId(id)) return -1;
    int32_t index = Grow();
    auto& entry = Entry(index);
    entry.value = std::move(value);
    entry.id = id;
    return index;
}

template <typename T>
std::vector<std::string> SettingsTable<T>::ListNames() const
{
    std::lock_guard lock(SettingsLock());
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const auto& entry : m_entries) names.push_back(entry.name);
    return names;
}

template <typename T>
void SettingsTable<T>::Clear()
{
    std::lock_guard lock(SettingsLock());
    // The swap also frees the storage, matching the capacity of 0; clear() would keep it.
    std::vector<SettingsEntry<T>>().swap(m_entries);
    m_capacity = 0;
    m_dirty = 1;
}

// Load, LoadList and Save have their bodies and instantiations in SettingsRegistry.cpp.
template class SettingsTable<int32_t>;
template class SettingsTable<int64_t>;
template class SettingsTable<std::string>;
