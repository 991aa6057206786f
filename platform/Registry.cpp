// Registry store: typed values of one key kept in one text file (see Registry.h).
#include "platform/Registry.h"

#include "platform/AtomicFile.h"
#include "platform/TextEncoding.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Serialize writes this as the first line, and Open refuses a file whose first line differs in any
// byte.
constexpr const char* kHeader = "QuendraRegistry 1";
// A key file is a few kilobytes; refuse anything far larger before reading it.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;

// Guards both entries of g_rootOverride: index 0 is the current user's hive, index 1 the other
// one. An empty path means no override.
std::mutex g_rootMutex;
std::filesystem::path g_rootOverride[2];

bool AsciiEqualIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Or-ing the bytes stays below 0x80 only if both are ASCII. Other bytes must match
               // exactly, so tolower never sees part of a multi-byte character.
               return x == y || ((static_cast<unsigned char>(x) | static_cast<unsigned char>(y)) < 0x80 &&
                                 std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)));
           });
}

}  // namespace

// Tries the cheap ASCII comparison first, then compares code point by code point under simple case
// folding. That folding maps one code point to one, so a sharp s does not equal "ss".
bool RegistryNamesEqual(const std::string& a, const std::string& b)
{
    if (AsciiEqualIgnoringCase(a, b)) return true;
    // U8_NEXT gives a negative value for malformed input, so without this check two different
    // malformed sequences could compare as equal.
    if (!IsValidUtf8(a) || !IsValidUtf8(b)) return false;
    const auto la = static_cast<int32_t>(a.size()), lb = static_cast<int32_t>(b.size());
    int32_t i = 0, j = 0;
    while (i < la && j < lb) {
        UChar32 x, y;
        U8_NEXT(a.data(), i, la, x);
        U8_NEXT(b.data(), j, lb, y);
        if (x != y && u_foldCase(x, U_FOLD_CASE_DEFAULT) != u_foldCase(y, U_FOLD_CASE_DEFAULT)) return false;
    }
    // Equal names may differ in byte length: the Kelvin sign takes three bytes and folds to the
    // one-byte k. Both names must therefore be used up, whatever their sizes.
    return i == la && j == lb;
}

namespace {

bool NamesEqual(const std::string& a, const std::string& b)
{
    return RegistryNamesEqual(a, b);
}

// These words are the first field of a line and must stay the ones ParseLine accepts, or written
// files could not be read back.
const char* KindText(RegistryKind kind)
{
    switch (kind) {
    case RegistryKind::Dword: return "dword";
    case RegistryKind::Qword: return "qword";
    case RegistryKind::Sz: break;
    }
    return "sz";
}

// Tabs and newlines separate fields and lines in the file, so they may not appear raw in a name or
// string. Other control bytes become two hex digits: 0x1B splits into 1 and 11 and gives \x1B.
// Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
std::string Escape(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (u < 0x20 || u == 0x7F) {
                out += "\\x";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += c;
            }
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reverses Escape and refuses whatever Escape would not produce, apart from lower-case hex digits
// and hex forms of other bytes; an unknown escape fails the whole text.
std::optional<std::string> Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;  // must have been escaped
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'x': {
            // Here i stands on the x, and both digits must exist. In \x1B, i is 1 and the last
            // digit has index 3, below the size of 4; the digits give 1 * 16 + 11 = 27.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

template <typename T>
std::optional<T> ParseNumber(std::string_view text)
{
    T value{};
    // Twenty digits are enough for the largest 64-bit value, 18446744073709551615.
    if (text.empty() || text.size() > 20) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // The number must fill the whole field and fit T, so "12x" fails, and so does 4294967296 for a
    // dword.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Splits a line at its first two tabs into kind, name and data, as in dword, Width, 640. A further
// tab ends up in the data, where both the number parser and Unescape refuse it.
std::optional<RegistryValue> ParseLine(std::string_view line)
{
    size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) return std::nullopt;
    size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return std::nullopt;
    std::string_view kind = line.substr(0, tab1);
    auto name = Unescape(line.substr(tab1 + 1, tab2 - tab1 - 1));
    std::string_view data = line.substr(tab2 + 1);
    if (!name) return std::nullopt;
    RegistryValue value;
    value.name = std::move(*name);
    if (kind == "dword") {
        auto n = ParseNumber<uint32_t>(data);
        if (!n) return std::nullopt;
        value.kind = RegistryKind::Dword;
        value.dword = *n;
    } else if (kind == "qword") {
        auto n = ParseNumber<uint64_t>(data);
        if (!n) return std::nullopt;
        value.kind = RegistryKind::Qword;
        value.qword = *n;
    } else if (kind == "sz") {
        auto text = Unescape(data);
        if (!text) return std::nullopt;
        value.kind = RegistryKind::Sz;
        value.sz = std::move(*text);
    } else {
        return std::nullopt;
    }
    return value;
}

// Owns a descriptor and closes it on every return path. Copying is disabled because two owners
// would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    bool Close()
    {
        if (m_fd < 0) return true;
        int rc = ::close(m_fd);
        // Cleared even when close failed, so that the destructor cannot close the number again
        // after it has been reused.
        m_fd = -1;
        return rc == 0;
    }

private:
    int m_fd;
};

// Appends the file's bytes to out and leaves the reason for a failure in errno, which Open
// examines. After a failure out may hold part of the file.
bool ReadAll(const std::filesystem::path& file, std::string& out)
{
    int raw;
    do raw = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    while (raw < 0 && errno == EINTR);
    if (raw < 0) return false;
    Fd fd(raw);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return false;
    // Opening a folder for reading succeeds, so the type has to be checked separately.
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (st.st_size > kMaxFileSize) {
        errno = EFBIG;
        return false;
    }
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
        // Checked again while reading, since the file may have grown after fstat.
        if (out.size() > static_cast<size_t>(kMaxFileSize)) {
            errno = EFBIG;
            return false;
        }
    }
    return true;
}

// mkdir -p with mode 0700 for the folders it makes.
bool MakeFolders(const std::filesystem::path& folder)
{
    std::filesystem::path sofar;
    for (const auto& part : folder) {
        sofar /= part;
        // Goes from the top folder down, as mkdir makes one level at a time. Folders that exist
        // keep their mode, and stat follows links, so a link to a folder is accepted.
        if (::mkdir(sofar.c_str(), 0700) == 0) continue;
        if (errno != EEXIST) return false;
        struct stat st {};
        if (::stat(sofar.c_str(), &st) != 0) return false;
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
    }
    return true;
}

// Environment paths that are not absolute are ignored. For the other hive just the first entry of
// the list counts: /a:/b gives /a.
std::filesystem::path DefaultRoot(RegistryHive hive)
{
    if (hive == RegistryHive::CurrentUser) {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        if (config && *config == '/') return config;
        const char* home = std::getenv("HOME");
        return std::filesystem::path(home && *home ? home : "/") / ".config";
    }
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    if (dirs && *dirs == '/') {
        std::string first(dirs, std::strcspn(dirs, ":"));
        return first;
    }
    return "/etc/xdg";
}

}  // namespace

void SetRegistryRoot(RegistryHive hive, const std::filesystem::path& folder)
{
    std::lock_guard lock(g_rootMutex);
    // Setting an empty folder brings the default root back.
    g_rootOverride[hive == RegistryHive::CurrentUser ? 0 : 1] = folder;
}

std::filesystem::path RegistryRoot(RegistryHive hive)
{
    {
        // The lock covers the copy made for the return value; the environment is consulted after
        // it is released.
        std::lock_guard lock(g_rootMutex);
        const auto& over = g_rootOverride[hive == RegistryHive::CurrentUser ? 0 : 1];
        if (!over.empty()) return over;
    }
    return DefaultRoot(hive);
}

// Maps a backslash-separated key path to a file below the hive's root, the last part naming the
// file itself: Software\Tools\Main becomes Tools/Main there. An empty result means the path names
// no usable key.
std::filesystem::path RegistryKeyFile(RegistryHive hive, const std::string& keyPath)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= keyPath.size()) {
        size_t end = keyPath.find('\\', start);
        if (end == std::string::npos) end = keyPath.size();
        std::string part = keyPath.substr(start, end - start);
        // Doubled, leading and trailing backslashes produce empty parts, which are dropped.
        if (!part.empty()) parts.push_back(std::move(part));
        start = end + 1;
    }
    // Just one leading part is removed, in any letter case. A path of nothing else leaves no parts
    // and is refused.
    if (!parts.empty() && NamesEqual(parts.front(), "Software")) parts.erase(parts.begin());
    if (parts.empty()) return {};
    std::filesystem::path file = RegistryRoot(hive);
    for (const auto& part : parts) {
        // A key name never leaves its hive's folder.
        if (part == "." || part == ".." || part.find('/') != std::string::npos || part.find('\0') != std::string::npos)
            return {};
        file /= part;
    }
    return file;
}

// Reads the whole key into memory, or returns nothing with the reason in errno. One bad line
// rejects the entire file, so a later Flush cannot replace it with only the values that could be
// parsed.
std::optional<CRegistryKey> CRegistryKey::Open(RegistryHive hive, const std::string& keyPath, bool create)
{
    std::filesystem::path file = RegistryKeyFile(hive, keyPath);
    if (file.empty()) {
        errno = EINVAL;
        return std::nullopt;
    }
    CRegistryKey key(file, keyPath);
    std::string text;
    if (!ReadAll(file, text)) {
        // ENOENT also covers a missing parent folder. The new key is empty and exists in memory
        // alone until Flush writes it.
        if (errno == ENOENT && create) return key;
        return std::nullopt;
    }
    std::string_view rest(text);
    bool first = true;
    while (!rest.empty()) {
        size_t eol = rest.find('\n');
        if (eol == std::string_view::npos) {  // cut short: the last line lost its end
            errno = EBADMSG;
            return std::nullopt;
        }
        std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(eol + 1);
        if (first) {
            if (line != kHeader) {
                errno = EBADMSG;
                return std::nullopt;
            }
            first = false;
            continue;
        }
        auto value = ParseLine(line);
        // Names that differ only in case, such as Width and width, count as duplicates. Refusing
        // them here lets Find and DeleteValue stop at the first match.
        if (!value || key.Find(value->name)) {
            errno = EBADMSG;
            return std::nullopt;
        }
        key.m_values.push_back(std::move(*value));
    }
    if (first) {  // an empty file has lost even its header
        errno = EBADMSG;
        return std::nullopt;
    }
    return key;
}

// The pointer leads into m_values and holds only until a value is added or removed.
const RegistryValue* CRegistryKey::Find(const std::string& name) const
{
    for (const auto& value : m_values)
        if (NamesEqual(value.name, name)) return &value;
    return nullptr;
}

RegistryValue* CRegistryKey::FindMutable(const std::string& name)
{
    // Casting const away is sound because this method is not const, so the key it runs on is
    // modifiable.
    return const_cast<RegistryValue*>(Find(name));
}

// A value of another kind is treated like a missing one; nothing is converted. The other two
// getters follow the same rule.
std::optional<uint32_t> CRegistryKey::GetDword(const std::string& name) const
{
    const RegistryValue* value = Find(name);
    if (!value || value->kind != RegistryKind::Dword) return std::nullopt;
    return value->dword;
}

std::optional<uint64_t> CRegistryKey::GetQword(const std::string& name) const
{
    const RegistryValue* value = Find(name);
    if (!value || value->kind != RegistryKind::Qword) return std::nullopt;
    return value->qword;
}

std::optional<std::string> CRegistryKey::GetString(const std::string& name) const
{
    const RegistryValue* value = Find(name);
    if (!value || value->kind != RegistryKind::Sz) return std::nullopt;
    return value->sz;
}

namespace {
// Returns a blank value for a setter to fill, either in place of found or appended at the end.
// Starting from a blank one drops the data of the previous kind. The reference must be used before
// the list changes again.
RegistryValue& Slot(std::vector<RegistryValue>& values, RegistryValue* found, const std::string& name)
{
    RegistryValue fresh;
    if (found) {
        // The stored spelling survives: setting width over an existing Width leaves the name as
        // Width.
        fresh.name = std::move(found->name);
        *found = std::move(fresh);
        return *found;
    }
    fresh.name = name;
    values.push_back(std::move(fresh));
    return values.back();
}
}  // namespace

// Replaces a value of any kind under that name, changing its kind if need be. Like the other
// setters and the deletions it touches memory only; Flush makes it last.
void CRegistryKey::SetDword(const std::string& name, uint32_t value)
{
    RegistryValue& slot = Slot(m_values, FindMutable(name), name);
    slot.kind = RegistryKind::Dword;
    slot.dword = value;
}

void CRegistryKey::SetQword(const std::string& name, uint64_t value)
{
    RegistryValue& slot = Slot(m_values, FindMutable(name), name);
    slot.kind = RegistryKind::Qword;
    slot.qword = value;
}

void CRegistryKey::SetString(const std::string& name, const std::string& value)
{
    RegistryValue& slot = Slot(m_values, FindMutable(name), name);
    slot.kind = RegistryKind::Sz;
    slot.sz = value;
}

bool CRegistryKey::DeleteValue(const std::string& name)
{
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        if (NamesEqual(it->name, name)) {
            // Erasing invalidates the iterator, so the loop must not go on after this.
            m_values.erase(it);
            return true;
        }
    }
    return false;
}

// Hands out copies in stored order, so a caller may delete values while walking through the names.
std::vector<std::string> CRegistryKey::ValueNames(RegistryKind kind) const
{
    std::vector<std::string> names;
    for (const auto& value : m_values)
        if (value.kind == kind) names.push_back(value.name);
    return names;
}

size_t CRegistryKey::DeleteValues(RegistryKind kind)
{
    size_t before = m_values.size();
    std::erase_if(m_values, [kind](const RegistryValue& value) { return value.kind == kind; });
    return before - m_values.size();
}

namespace {
// Writes the lines that ParseLine reads. The same values in the same order give the same bytes,
// which the comparison in Flush depends on.
std::string Serialize(const std::vector<RegistryValue>& values)
{
    std::string out = kHeader;
    out += '\n';
    for (const auto& value : values) {
        out += KindText(value.kind);
        out += '\t';
        out += Escape(value.name);
        out += '\t';
        switch (value.kind) {
        case RegistryKind::Dword: out += std::to_string(value.dword); break;
        case RegistryKind::Qword: out += std::to_string(value.qword); break;
        case RegistryKind::Sz: out += Escape(value.sz); break;
        }
        out += '\n';
    }
    return out;
}
}  // namespace

bool CRegistryKey::Flush()
{
    // The folders must exist before the file can be written, and on a first run they may not.
    if (!MakeFolders(m_file.parent_path())) return false;
    std::string text = Serialize(m_values);
    // Sections are flushed often, several times over while the client
    // starts; a file that already holds these bytes, private to its owner,
    // needs neither the write nor its sync to disk.
    std::string held;
    struct stat st {};
    // The mask includes the set-id and sticky bits, so the mode must be exactly 0600; a file with
    // equal content but mode 0644 is written again. A failed read, as for a missing file, also
    // leads to the write.
    if (ReadAll(m_file, held) && held == text && ::stat(m_file.c_str(), &st) == 0 && (st.st_mode & 07777) == 0600)
        return true;
    return WriteFileAtomically(m_file, text, 0600);
}
