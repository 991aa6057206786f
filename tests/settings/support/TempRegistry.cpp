/*
 * Gives a test its own registry root by creating a temporary folder and pointing the current
 * user's hive at it, finds section files through the registry's own path function, and undoes both
 * at the end.
 */
#include "TempRegistry.h"

#include "platform/Registry.h"
#include "settings/SettingsRegistry.h"

#include <fstream>
#include <sstream>
#include <stdlib.h>

namespace fs = std::filesystem;

void TempRegistry::SetUp()
{
    char pattern[] = "/tmp/quendra-settings-XXXXXX";
    // mkdtemp writes the final name into the array, so the pattern cannot be a constant string.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_root = pattern;
    SetRegistryRoot(RegistryHive::CurrentUser, m_root);
}

void TempRegistry::TearDown()
{
    SetRegistryRoot(RegistryHive::CurrentUser, {});
    std::error_code ec;
    // The error code keeps a failed removal from throwing.
    fs::remove_all(m_root, ec);
}

fs::path TempRegistry::SectionFile(const std::string& section) const
{
    return RegistryKeyFile(RegistryHive::CurrentUser, kSettingsKeyPrefix + section);
}

std::string TempRegistry::ReadSection(const std::string& section) const
{
    std::ifstream in(SectionFile(section), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void TempRegistry::WriteSection(const std::string& section, const std::string& bytes) const
{
    fs::create_directories(SectionFile(section).parent_path());
    std::ofstream(SectionFile(section), std::ios::binary) << bytes;
}

void TempRegistry::BlockSections() const
{
    fs::path folder = SectionFile("x").parent_path();
    fs::create_directories(folder);
    fs::rename(folder, m_root / "held");
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "";
}

// Needs BlockSections first: it removes the plain file and moves the held folder back with its
// sections.
void TempRegistry::UnblockSections() const
{
    fs::path folder = SectionFile("x").parent_path();
    fs::remove(folder);
    fs::rename(m_root / "held", folder);
}
