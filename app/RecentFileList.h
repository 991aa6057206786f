// The recently used schedule files of the File menu: at most four paths,
// the latest first, kept in the profile key "Recent File List" as the
// strings "File1" to "File4".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CRecentFileList {
public:
    static constexpr size_t kSize = 4;
    static constexpr const char* kSection = "Recent File List";

    // Reads the stored list; a missing or unreadable key leaves it empty.
    void Load();
    // Puts the path (made absolute) at the top, taking it out of the list
    // first when it was there, drops what falls past the fourth place and
    // stores the list.
    void Add(const std::string& path);
    // Takes one entry out and stores the list; nothing for an index past the end.
    void Remove(size_t index);
    const std::vector<std::string>& Entries() const { return m_paths; }

private:
    void Store() const;

    std::vector<std::string> m_paths;
};
