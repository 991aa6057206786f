/*
 * Keeps the list in memory and mirrors it in a per-user registry key. Load fills the vector from
 * the key, while Add and Remove change the vector and then call Store to write it back. Both work
 * from what is in memory, so Load has to come first or the stored entries are overwritten.
 */
#include "app/RecentFileList.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/Registry.h"
#include "settings/SettingsRegistry.h"

namespace {

std::string RecentFileKeyPath()
{
    return std::string(kSettingsKeyPrefix) + CRecentFileList::kSection;
}

std::string RecentFileValueName(size_t index)
{
    return "File" + std::to_string(index + 1);
}

}  // namespace

void CRecentFileList::Load()
{
    m_paths.clear();
    const std::optional<CRegistryKey> key = CRegistryKey::Open(RegistryHive::CurrentUser, RecentFileKeyPath(), false);
    if (!key)
        return;
    for (size_t index = 0; index < kSize; ++index) {
        const std::optional<std::string> path = key->GetString(RecentFileValueName(index));
        // Gaps, empty strings and repeats are skipped: File1 = a, File2 = a, File4 = b gives the
        // list a, b.
        if (path && !path->empty() && std::find(m_paths.begin(), m_paths.end(), *path) == m_paths.end())
            m_paths.push_back(*path);
    }
}

void CRecentFileList::Add(const std::string& path)
{
    if (path.empty())
        return;
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    // Normalising lets "dir/../a" and "a" count as one entry. If the absolute path can't be
    // formed, the path is kept as given.
    const std::string entry = error ? path : full.lexically_normal().string();
    std::erase(m_paths, entry);
    m_paths.insert(m_paths.begin(), entry);
    if (m_paths.size() > kSize)
        m_paths.resize(kSize);
    Store();
}

void CRecentFileList::Remove(size_t index)
{
    if (index >= m_paths.size())
        return;
    m_paths.erase(m_paths.begin() + static_cast<std::ptrdiff_t>(index));
    Store();
}

void CRecentFileList::Store() const
{
    // The list is rewritten whole, so an entry that left it leaves the key too.
    std::optional<CRegistryKey> key = CRegistryKey::Open(RegistryHive::CurrentUser, RecentFileKeyPath(), true);
    if (!key)
        return;
    key->DeleteValues(RegistryKind::Sz);
    for (size_t index = 0; index < m_paths.size(); ++index)
        key->SetString(RecentFileValueName(index), m_paths[index]);
    key->Flush();
}
