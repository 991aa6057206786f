// Registry store: the stand-in for the Windows registry keys that settings and
// the launcher keep their values in.
//
// A key path such as "Software\\Norvane Corporation\\Quendra\\Options" maps to
// one file: the root folder of its hive, then the path with its first component
// ("Software", any letter case) dropped and each '\\' a folder separator:
//   CurrentUser:  $XDG_CONFIG_HOME (else ~/.config) / Norvane Corporation/Quendra/Options
//   LocalMachine: first entry of $XDG_CONFIG_DIRS (else /etc/xdg) / ...
// A path with a "." or ".." component or a '/' has no file (Open: EINVAL).
// Tests point a hive at a folder of their own with SetRegistryRoot.
//
// Values keep their kind (DWORD, SZ, QWORD), the letter case of their name and
// their creation order; names compare without letter case (simple Unicode
// case folding, one character against one, so "Maße" and "Masse" differ; a
// name that is not UTF-8 compares by its bytes, ASCII letters folded), as the
// registry does. Changes are kept in memory until Flush, which writes the whole file at
// once (temporary file in the same folder, fsync, then rename) with mode 0600;
// missing folders are made with mode 0700.
//
// Key file format (UTF-8 text, every line ends in LF, nothing else allowed):
//   line        content
//   ----------  ------------------------------------------------------------
//   1           QuendraRegistry 1
//   2 ...       <kind> TAB <name> TAB <data>, one value a line, in creation order
//   <kind>      dword | qword | sz
//   <data>      dword: decimal 0..4294967295; qword: decimal 0..18446744073709551615;
//               sz: the text, escaped
//   escapes     in <name> and sz data: \\ backslash, \t tab, \n LF, \r CR,
//               \xHH (two hex digits) any other byte below 0x20 and 0x7F;
//               every other byte, UTF-8 included, stands for itself
// A file that breaks any of these rules, or names one value twice (any case),
// is corrupt: Open refuses it with errno EBADMSG rather than start it empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

enum class RegistryHive { CurrentUser, LocalMachine };

enum class RegistryKind : uint32_t { Sz = 1, Dword = 4, Qword = 11 };  // REG_* numbers

struct RegistryValue {
    std::string name;
    RegistryKind kind = RegistryKind::Dword;
    uint32_t dword = 0;
    uint64_t qword = 0;
    std::string sz;
};

// Overrides (or, with an empty path, restores) the root folder of a hive.
void SetRegistryRoot(RegistryHive hive, const std::filesystem::path& folder);
// Whether two value or key names are one to the registry: letter case only,
// one character against one (simple case folding), so "Maße" and "Masse"
// stay two names; bytes that are not UTF-8 compare as they are.
bool RegistryNamesEqual(const std::string& a, const std::string& b);

std::filesystem::path RegistryRoot(RegistryHive hive);
// The file that holds a key.
std::filesystem::path RegistryKeyFile(RegistryHive hive, const std::string& keyPath);

class CRegistryKey {
public:
    // Opens a key. With create, a key that does not exist yet opens empty and its
    // file appears at the first Flush; without it, a missing key gives nullopt.
    // A file that exists but cannot be read or parsed also gives nullopt, with
    // errno set (EBADMSG when it is corrupt); it is never opened empty.
    static std::optional<CRegistryKey> Open(RegistryHive hive, const std::string& keyPath, bool create);

    const std::string& Path() const { return m_path; }

    // Look-ups by name, letter case ignored. A value of another kind gives nullopt.
    std::optional<uint32_t> GetDword(const std::string& name) const;
    std::optional<uint64_t> GetQword(const std::string& name) const;
    std::optional<std::string> GetString(const std::string& name) const;
    const RegistryValue* Find(const std::string& name) const;

    // Sets a value; an existing value of that name (any case) keeps its place
    // and the case of its name, and takes the new kind and data.
    void SetDword(const std::string& name, uint32_t value);
    void SetQword(const std::string& name, uint64_t value);
    void SetString(const std::string& name, const std::string& value);
    bool DeleteValue(const std::string& name);

    // Every value in creation order.
    const std::vector<RegistryValue>& Values() const { return m_values; }
    // The names of the values of one kind, in creation order.
    std::vector<std::string> ValueNames(RegistryKind kind) const;
    // Deletes every value of one kind; returns how many went.
    size_t DeleteValues(RegistryKind kind);

    // Writes the whole key to its file. False, with errno left set, on failure;
    // the values in memory are kept either way.
    bool Flush();

private:
    CRegistryKey(std::filesystem::path file, std::string path) : m_file(std::move(file)), m_path(std::move(path)) {}
    RegistryValue* FindMutable(const std::string& name);

    std::filesystem::path m_file;
    std::string m_path;
    std::vector<RegistryValue> m_values;
};
