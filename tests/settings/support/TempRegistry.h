// Points the registry store at a fresh temporary folder for one test, and reads
// and writes section files by hand.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// The first line of every registry file.
inline const std::string kRegistryFileHeader = "QuendraRegistry 1\n";

class TempRegistry : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The file of a settings section.
    std::filesystem::path SectionFile(const std::string& section) const;
    std::string ReadSection(const std::string& section) const;  // "" when missing
    void WriteSection(const std::string& section, const std::string& bytes) const;
    // Makes the section's folder unusable: a plain file stands where it should be.
    void BlockSections() const;
    void UnblockSections() const;

    std::filesystem::path m_root;
};
