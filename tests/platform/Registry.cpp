// Registry store: key file format, name rules, atomic writes and failure reports.
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The first part of the path names no folder on disk: the file lies under the hive's root at the
// remaining parts, as OptionsFile spells out.
const std::string kKey = "Software\\Norvane Corporation\\Quendra\\Options";

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened reads as an
// empty string.
std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates the folders above the file and replaces earlier content. The temporary stream closes at
// the end of its statement, so the bytes are in the file before the code under test opens it.
void WriteFile(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// The mask drops the file type bits and keeps the permission bits, so results compare directly
// with values such as 0600. If stat fails the test fails and the mode reads as 0.
mode_t Mode(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Points both hives at folders inside a fresh temporary folder, so the tests neither read nor
// change the real settings of whoever runs them. The roots are state shared by the whole process,
// which is why TearDown has to reset them. The hive folders themselves are not created here; one
// test relies on their absence.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quendra-registry-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        SetRegistryRoot(RegistryHive::CurrentUser, m_root / "user");
        SetRegistryRoot(RegistryHive::LocalMachine, m_root / "machine");
    }
    void TearDown() override
    {
        // An empty path takes back the override, and the root follows the environment again.
        SetRegistryRoot(RegistryHive::CurrentUser, {});
        SetRegistryRoot(RegistryHive::LocalMachine, {});
        // Some tests take permissions away, and a folder without owner rights can be neither
        // listed nor emptied. Rights are therefore given back first, to the root and then to what
        // lies below it. The error code variants keep a failed clean-up from throwing.
        std::error_code ec;
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto& entry : fs::recursive_directory_iterator(m_root, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }
    // Where kKey has to end up, written out by hand so that the mapping under test is not used to
    // check itself.
    fs::path OptionsFile() const { return m_root / "user" / "Norvane Corporation" / "Quendra" / "Options"; }

    fs::path m_root;
};

// Every rule of the format in one hand-written file.
const std::string kFixture =
    "QuendraRegistry 1\n"
    "dword\tNewLogin\t1\n"
    "qword\tLastSync\t18446744073709551615\n"
    "sz\tServer Name\tmain\\\\office\\tfloor=2\\nrear\\r\\x01\\x7F\n"
    "sz\tGr\xC3\xBC\xC3\x9F" "e\\n=\tFa\xC3\xA7" "ade\n"
    "sz\t\t\n"
    "dword\tMax\t4294967295\n";

TEST_F(RegistryTest, ReadsHandWrittenFileAndWritesItBackByteForByte)
{
    // In the file a backslash, tab, line feed and carriage return are written as two-character
    // escapes and other control bytes as \x with two hex digits. So main\\office\tfloor=2 in the
    // file is read as main, one backslash, office, a real tab and floor=2. The two numeric
    // extremes are 2^64 - 1 for a qword and 2^32 - 1 for a dword.
    WriteFile(OptionsFile(), kFixture);
    auto key = CRegistryKey::Open(RegistryHive::CurrentUser, kKey, false);
    ASSERT_TRUE(key);
    ASSERT_EQ(key->Values().size(), 6u);
    EXPECT_EQ(key->GetDword("newlogin"), 1u);
    EXPECT_EQ(key->GetQword("LASTSYNC"), UINT64_MAX);
    EXPECT_EQ(key->GetString("server name"), std::string("main\\office\tfloor=2\nrear\r\x01\x7F"));
    // The literals are split before the e because a C++ hex escape takes as many hex digits as
    // follow, and e is one. An equals sign in a name needs no escape, since tabs separate the
    // fields.
    EXPECT_EQ(key->GetString("Gr\xC3\xBC\xC3\x9F" "e\n="), "Fa\xC3\xA7" "ade");
    // An empty name is a valid name, here with empty data. The look-up must return an empty
    // string, which differs from finding nothing.
    EXPECT_EQ(key->GetString(""), "");
    EXPECT_EQ(key->GetDword("Max"), UINT32_MAX);
    EXPECT_EQ(key->Values()[3].name, "Gr\xC3\xBC\xC3\x9F" "e\n=");

    ASSERT_TRUE(key->Flush());
    // Equal bytes require that order, spelling of names, kinds and escapes all survive reading and
    // writing, down to the upper-case hex digits of \x7F.
    EXPECT_EQ(ReadFile(OptionsFile()), kFixture);
}

TEST_F(RegistryTest, WritesValuesInCreationOrderWithTheirKinds)
{
    auto key = CRegistryKey::Open(RegistryHive::CurrentUser, kKey, true);
    ASSERT_TRUE(key);
    key->SetString("Zeta", "a\tb");
    key->SetDword("alpha", 7);
    // 2^40 is 1099511627776, more than 32 bits hold, so a qword cut down to a dword on the way
    // would show in the file.
    key->SetQword("Mid", 1ull << 40);
    ASSERT_TRUE(key->Flush());
    EXPECT_EQ(ReadFile(OptionsFile()),
              "QuendraRegistry 1\n"
              "sz\tZeta\ta\\tb\n"
              "dword\talpha\t7\n"
              "qword\tMid\t1099511627776\n");
}

// A flush that would write the bytes the file already holds leaves the file
// alone (no new file, no sync); a change, or a file others may read, is
// written as before.
TEST_F(RegistryTest, FlushRewritesTheFileOnlyWhenItWouldChange)
{
    auto key = CRegistryKey::Open(RegistryHive::CurrentUser, kKey, true);
    ASSERT_TRUE(key);
    key->SetDword("alpha", 7);
    ASSERT_TRUE(key->Flush());
    // The inode number tells whether the file is still the same one. Replacing it by renaming a
    // new file over it changes the number even when the bytes are equal.
    auto inode = [this] {
        struct stat st {};
        EXPECT_EQ(::stat(OptionsFile().c_str(), &st), 0);
        return std::pair(st.st_ino, st.st_mode & 07777);
    };
    const auto first = inode();
    EXPECT_EQ(first.second, 0600u);
    ASSERT_TRUE(key->Flush());
    EXPECT_EQ(inode(), first);

    key->SetDword("alpha", 8);
    ASSERT_TRUE(key->Flush());
    const auto changed = inode();
    // The new number shows that the change went into a new file put in place of the old one, not
    // into the old file itself.
    EXPECT_NE(changed.first, first.first);
    EXPECT_EQ(ReadFile(OptionsFile()), "QuendraRegistry 1\ndword\talpha\t8\n");

    // The bytes still match but the mode is wider than 0600, so this flush must not take the
    // shortcut for unchanged content.
    ASSERT_EQ(::chmod(OptionsFile().c_str(), 0644), 0);
    ASSERT_TRUE(key->Flush());
    EXPECT_EQ(inode().second, 0600u);
}

TEST_F(RegistryTest, AnyTextRoundTrips)
{
    // Texts that could be mistaken for the format itself: line ends, tabs, backslashes and a
    // literal \x41 that must not come back as the letter A. The one with a zero byte needs its
    // length, 8, because a string built from the bare literal would stop after nul.
    const std::string texts[] = {
        "", "plain", "line1\nline2\r\n", "\ttab\t", "a=b==c", "back\\slash\\", "\\x41 is not escaped",
        "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", std::string("nul\0byte", 8), "\x1b[0m\x7f",
        std::string(5000, 'x'),
    };
    {
        // The block ends this key's life before the file is opened again, so the checks below see
        // what was stored and not what was in memory.
        auto key = CRegistryKey::Open(RegistryHive::CurrentUser, kKey, true);
        ASSERT_TRUE(key);
        int i = 0;
        for (const auto& text : texts) {
            // Each text is used as a name too, since names pass through the same escapes. The
            // number keeps the names distinct and gives the empty text a name of its own.
            key->SetString(text + "#" + std::to_string(i++), text);
        }
        ASSERT_TRUE(key->Flush());
    }
    auto key = CRegistryKey::Open(RegistryHive::CurrentUser, kKey, false);
    ASSERT_TRUE(key);
    ASSERT_EQ(key->Values().size(), std::size(texts));
    int i = 0;
    for (const auto& text : texts) {
        SCOPED_TRACE(i);
        // The index doubles as the place of creation, so this also checks that the order survives
        // the file.
        EXPECT_EQ(key->Values()[i].name, text + "#" + std::to_string(i));
        EXPECT_EQ(key->GetString(text + "#" + std::to_string(i)), text);
        ++i;
    }
}

TEST_F(RegistryTest, NamesIgnoreCaseButKeepTheirCaseAndPlace)
{
    auto key = CRegistryKey::Open(RegistryHive::CurrentUser, kKey, true);
    ASSERT_TRUE(key);
    key->SetDword("First", 1);
    key->SetDword("\xC3\x84rger", 2);  // Ärger
    key->SetDword("Last", 3);

    // Finds the existing value in spite of the other spelling. Kind and data are replaced, while
    // the first spelling and position 0 stay, so there are still three values.
    key->SetString("FIRST", "now text");      // takes the new kind, keeps name and place
    key->SetQword("\xC3\xA4RGER", 9);         // äRGER: non-ASCII case folds too
    ASSERT_EQ(key->Values().size(), 3u);
    EXPECT_EQ(key->Values()[0].name, "First");
    EXPECT_EQ(key->Values()[0].kind, RegistryKind::Sz);
    EXPECT_EQ(key->Values()[1].name, "\xC3\x84rger");
    EXPECT_EQ(key->GetQword("\xC3\xA4rger"), 9u);

    // A look-up of another kind finds nothing.
    EXPECT_EQ(key->GetDword("first"), std::nullopt);
    EXPECT_EQ(key->GetString("last"), std::nullopt);
    EXPECT_EQ(key->GetDword("Lastx"), std::nullopt);

    // Bytes that are not UTF-8 never fold together.
    key->SetDword("\xFF", 4);
    // FF and FE are not valid UTF-8. If both were turned into one replacement character they would
    // become the same name and the second write would overwrite the first.
    key->SetDword("\xFE", 5);
    EXPECT_EQ(key->GetDword("\xFF"), 4u);
    EXPECT_EQ(key->Values().size(), 5u);

    // Enumeration and deletion by kind.
    key->SetString("Text", "t");
    // Names come in creation order within their kind. First is missing here because it turned into
    // text above, and the non-ASCII name because it became a qword.
    EXPECT_EQ(key->ValueNames(RegistryKind::Dword), (std::vector<std::string>{"Last", "\xFF", "\xFE"}));
    EXPECT_EQ(key->ValueNames(RegistryKind::Sz), (std::vector<std::string>{"First", "Text"}));
    // Removes First and Text and returns how many went; a second call finds none and returns 0.
    EXPECT_EQ(key->DeleteValues(RegistryKind::Sz), 2u);
    EXPECT_EQ(key->DeleteValues(RegistryKind::Sz), 0u);
    EXPECT_EQ(key->ValueNames(RegistryKind::Qword), std::vector<std::string>{"\xC3\x84rger"});
    key->SetString("First", "back");

    EXPECT_TRUE(key->DeleteValue("fIrSt"));
    EXPECT_FALSE(key->DeleteValue("first"));
    // The count follows the steps: six values, minus two texts, plus First set again, minus First
    // deleted, leaves four.
    ASSERT_EQ(key->Values().size(), 4u);
    EXPECT_EQ(key->Values()[0].name, "\xC3\x84rger");
}

// Names are matched letter by letter: two letters are equal if they are the upper and lower case
// of one another. Rules that turn one letter into several, such as sharp s into ss, must not
// apply, or different values would merge.
TEST_F(RegistryTest, NamesThatDifferBeyondLetterCaseAreTwoValues)
{
    // Maße / Masse, \uFB01le / file, Stra\u1E9Ee / STRASSE: equal only under full case folding.
    const std::string file = "QuendraRegistry 1\n"
                             "dword\tMa\xC3\x9F" "e\t1\n"
                             "dword\tMasse\t2\n"
                             "dword\t\xEF\xAC\x81le\t3\n"
                             "dword\tfile\t4\n"
                             "dword\tStra\xE1\xBA\x9E" "e\t5\n"
                             "dword\tSTRASSE\t6\n";
    WriteFile(OptionsFile(), file);
    auto key = CRegistryKey::Open(RegistryHive::CurrentUser, kKey, false);
    ASSERT_TRUE(key);
    // Loading all six is itself a check. Under the wider rules the file would contain the same
    // name twice, and a file like that is refused as corrupt.
    ASSERT_EQ(key->Values().size(), 6u);
    EXPECT_EQ(key->GetDword("MASSE"), 2u);
    EXPECT_EQ(key->GetDword("FILE"), 4u);
    EXPECT_EQ(key->GetDword("stra\xC3\x9F" "e"), 5u);  // ẞ and ß are one letter in two cases
    EXPECT_EQ(key->GetDword("strasse"), 6u);

    key->SetDword("MA\xE1\xBA\x9E" "E", 7);  // MAẞE: the case of Maße
    key->SetDword("masse", 8);
    // Still six: the two writes changed the values at places 0 and 1 and added none.
    ASSERT_EQ(key->Values().size(), 6u);
    EXPECT_EQ(key->Values()[0].dword, 7u);
    EXPECT_EQ(key->Values()[1].dword, 8u);
    // One s matches neither the sharp s nor the double s.
    EXPECT_FALSE(key->DeleteValue("Mase"));
    EXPECT_EQ(key->DeleteValues(RegistryKind::Dword), 6u);
}

TEST_F(RegistryTest, CorruptFileIsReportedAndLeftAlone)
{
    // Damage of any of these kinds must make the whole file be refused. Skipping a bad line would
    // lose data at the next flush, which writes only the values held in memory.
    const std::string cases[] = {
        "",                                          // empty: header lost
        "dword\tA\t1\n",                             // no header
        "QuendraRegistry 2\n",                       // unknown version
        "QuendraRegistry 1\ndword\tA\t1",            // last line cut short
        "QuendraRegistry 1\nbinary\tA\t01\n",        // unknown kind
        "QuendraRegistry 1\ndword\tA\n",             // no data field
        "QuendraRegistry 1\ndword\tA\t-1\n",         // not a number
        "QuendraRegistry 1\ndword\tA\t4294967296\n", // too large for a DWORD
        "QuendraRegistry 1\nqword\tA\t1x\n",         // trailing garbage
        "QuendraRegistry 1\nsz\tA\tend\\\n",         // dangling escape
        "QuendraRegistry 1\nsz\tA\t\\x4\n",          // short hex escape
        "QuendraRegistry 1\nsz\tA\t\\xZZ\n",         // bad hex escape
        "QuendraRegistry 1\nsz\tA\t\\q\n",           // unknown escape
        "QuendraRegistry 1\nsz\tA\ta\tb\n",          // raw tab in data
        "QuendraRegistry 1\nsz\tA\tx\r\n",           // raw CR
        "QuendraRegistry 1\n\n",                     // blank line
        "QuendraRegistry 1\ndword\tName\t1\ndword\tNAME\t2\n",  // one name twice
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        WriteFile(OptionsFile(), bytes);
        // Asking to create a missing key must not help either: a damaged file is not a missing
        // one, and an empty key in its place would overwrite it at the next flush.
        for (bool create : {false, true}) {
            // Cleared first because successful calls leave errno as it is, so an old value could
            // otherwise pass for the expected one.
            errno = 0;
            EXPECT_FALSE(CRegistryKey::Open(RegistryHive::CurrentUser, kKey, create));
            EXPECT_EQ(errno, EBADMSG);
        }
        EXPECT_EQ(ReadFile(OptionsFile()), bytes);
    }
}

TEST_F(RegistryTest, UnreadableFileIsReported)
{
    // A folder where the file should be.
    fs::create_directories(OptionsFile());
    errno = 0;
    // Even with create set, something that exists but cannot be read as a file must be reported,
    // not taken for a missing key.
    EXPECT_FALSE(CRegistryKey::Open(RegistryHive::CurrentUser, kKey, true));
    EXPECT_EQ(errno, EISDIR);
}

TEST_F(RegistryTest, FileWithoutReadPermissionIsReported)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    WriteFile(OptionsFile(), "QuendraRegistry 1\n");
    fs::permissions(OptionsFile(), fs::perms::none);
    errno = 0;
    // Create is set here as well: lack of permission has to stay distinct from a key that does not
    // exist yet.
    EXPECT_FALSE(CRegistryKey::Open(RegistryHive::CurrentUser, kKey, true));
    EXPECT_EQ(errno, EACCES);
}

TEST_F(RegistryTest, MissingKeyOpensOnlyWithCreateAndAppearsAtFlush)
{
    errno = 0;
    EXPECT_FALSE(CRegistryKey::Open(RegistryHive::CurrentUser, kKey, false));
    EXPECT_EQ(errno, ENOENT);

    auto key = CRegistryKey::Open(RegistryHive::CurrentUser, kKey, true);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->Path(), kKey);
    EXPECT_TRUE(key->Values().empty());
    // Opening with create makes the key in memory only. Not even the hive's folder appears until
    // Flush, so a program that opens a key and stores nothing leaves no trace.
    EXPECT_FALSE(fs::exists(m_root / "user"));

    key->SetDword("A", 1);
    ASSERT_TRUE(key->Flush());
    // Settings are private to their owner: 0600 for the file and 0700 for the folders that Flush
    // had to create, down the whole path.
    EXPECT_EQ(Mode(OptionsFile()), 0600u);
    EXPECT_EQ(Mode(m_root / "user"), 0700u);
    EXPECT_EQ(Mode(m_root / "user" / "Norvane Corporation"), 0700u);
    EXPECT_EQ(Mode(OptionsFile().parent_path()), 0700u);
    // Only the key file is left behind: no temporary file.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(OptionsFile().parent_path())) ++entries;
    // One entry, the key file itself; a forgotten temporary file would be a second.
    EXPECT_EQ(entries, 1);

    // A rewrite replaces the file and keeps its mode, even if someone widened it.
    fs::permissions(OptionsFile(), fs::perms::owner_read | fs::perms::others_read);
    // The value changes along with the mode, so this flush has to write in any case, and the
    // replacing file must not take over the wider mode.
    key->SetDword("A", 2);
    ASSERT_TRUE(key->Flush());
    EXPECT_EQ(Mode(OptionsFile()), 0600u);
    EXPECT_EQ(CRegistryKey::Open(RegistryHive::CurrentUser, kKey, false)->GetDword("a"), 2u);
}

TEST_F(RegistryTest, FailedFlushIsReportedAndKeepsValuesAndOldFile)
{
    WriteFile(OptionsFile(), "QuendraRegistry 1\ndword\tA\t1\n");
    auto key = CRegistryKey::Open(RegistryHive::CurrentUser, kKey, false);
    ASSERT_TRUE(key);
    key->SetDword("A", 2);

    // A file where a folder of the path should be; these fail even for root.
    const std::string sub = "Software\\Norvane Corporation\\Other\\Key";
    // Opened while the path is still free, so the key exists in memory. The file put in its way
    // afterwards makes only the flush fail; opening the same key again then fails at once with the
    // same error.
    auto blocked = CRegistryKey::Open(RegistryHive::CurrentUser, sub, true);
    ASSERT_TRUE(blocked);
    blocked->SetDword("B", 1);
    WriteFile(m_root / "user" / "Norvane Corporation" / "Other", "");
    errno = 0;
    EXPECT_FALSE(blocked->Flush());
    EXPECT_EQ(errno, ENOTDIR);
    // A failed flush must not drop what it could not store, or a later try would have nothing left
    // to write.
    EXPECT_EQ(blocked->GetDword("B"), 1u);
    errno = 0;
    EXPECT_FALSE(CRegistryKey::Open(RegistryHive::CurrentUser, sub, true));
    EXPECT_EQ(errno, ENOTDIR);

    // The rename cannot replace a folder: no temporary file is left behind.
    fs::rename(OptionsFile(), m_root / "saved");
    // The old file is set aside and a folder takes its place. Data can still be written next to
    // it, but the final rename of a file onto a folder fails with EISDIR, which tests the clean-up
    // after a late failure.
    fs::create_directories(OptionsFile() / "child");
    errno = 0;
    EXPECT_FALSE(key->Flush());
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(key->GetDword("A"), 2u);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(OptionsFile().parent_path())) ++entries;
    // The one entry is the folder in the key file's place; a temporary file left by the failed
    // rename would make it two.
    EXPECT_EQ(entries, 1);
    fs::remove_all(OptionsFile());
    fs::rename(m_root / "saved", OptionsFile());

    if (::geteuid() != 0) {
        // Without write permission the folder can still be searched and its files read, but no new
        // file can be created in it. Root is not bound by these bits, so this part is left out for
        // root.
        fs::permissions(OptionsFile().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
        errno = 0;
        EXPECT_FALSE(key->Flush());
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(key->GetDword("A"), 2u);
        fs::permissions(OptionsFile().parent_path(), fs::perms::owner_all);
        // The old content is untouched after the failure, since the new bytes go to a file of
        // their own first.
        EXPECT_EQ(ReadFile(OptionsFile()), "QuendraRegistry 1\ndword\tA\t1\n");
    }
    // The same key object succeeds once the obstacle is gone, and the 2 set before the failures
    // reaches the file.
    ASSERT_TRUE(key->Flush());
    EXPECT_EQ(ReadFile(OptionsFile()), "QuendraRegistry 1\ndword\tA\t2\n");
}

TEST_F(RegistryTest, KeyPathsMapToFilesUnderTheirHive)
{
    EXPECT_EQ(RegistryKeyFile(RegistryHive::CurrentUser, kKey), OptionsFile());
    // The leading Software is recognised in any letter case and dropped; the spellings SOFTWARE
    // and software both occur in this test. The later parts keep their spelling, because file
    // names on Linux are sensitive to case.
    EXPECT_EQ(RegistryKeyFile(RegistryHive::LocalMachine, "SOFTWARE\\Norvane Corporation\\Quendra Server"),
              m_root / "machine" / "Norvane Corporation" / "Quendra Server");
    EXPECT_EQ(RegistryKeyFile(RegistryHive::CurrentUser, "software\\Norvane Corporation\\Quendra Server"),
              m_root / "user" / "Norvane Corporation" / "Quendra Server");
    // The same name under the two hives is two files.
    EXPECT_NE(RegistryKeyFile(RegistryHive::CurrentUser, kKey), RegistryKeyFile(RegistryHive::LocalMachine, kKey));

    // Nothing leaves the hive's folder.
    for (const char* bad : {"Software\\..\\x", "Software\\a/b", "Software\\.", "Software", ""}) {
        SCOPED_TRACE(bad);
        // The refused paths would climb out with .., add a folder level through a slash, name the
        // folder itself with a dot, or leave no name after the leading part. An empty result marks
        // them as invalid.
        EXPECT_TRUE(RegistryKeyFile(RegistryHive::CurrentUser, bad).empty());
        errno = 0;
        // Open must turn the empty result into EINVAL even with create set, so that no file is
        // made at a place the path does not name.
        EXPECT_FALSE(CRegistryKey::Open(RegistryHive::CurrentUser, bad, true));
        EXPECT_EQ(errno, EINVAL);
    }
}

TEST_F(RegistryTest, DefaultRootsFollowXdgVariables)
{
    // The fixture's overrides are removed first, since the environment counts only while no root
    // is set.
    SetRegistryRoot(RegistryHive::CurrentUser, {});
    SetRegistryRoot(RegistryHive::LocalMachine, {});
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const char* savedDirs = std::getenv("XDG_CONFIG_DIRS");
    const char* savedHome = std::getenv("HOME");
    // The values are copied because setenv and unsetenv may invalidate what getenv returned. The
    // old pointers are used later only to tell a variable that was unset from one that was empty.
    std::string config = savedConfig ? savedConfig : "", dirs = savedDirs ? savedDirs : "", home = savedHome ? savedHome : "";

    ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
    ::setenv("XDG_CONFIG_DIRS", "/x/etc1:/x/etc2", 1);
    EXPECT_EQ(RegistryRoot(RegistryHive::CurrentUser), fs::path("/x/config"));
    // The variable holds a list separated by colons, in order of preference; only its first folder
    // becomes the root.
    EXPECT_EQ(RegistryRoot(RegistryHive::LocalMachine), fs::path("/x/etc1"));

    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CONFIG_DIRS");
    ::setenv("HOME", "/x/home", 1);
    // With the variables gone the defaults of the XDG base directory rules apply: .config in the
    // home folder for the user and /etc/xdg for the machine.
    EXPECT_EQ(RegistryRoot(RegistryHive::CurrentUser), fs::path("/x/home/.config"));
    EXPECT_EQ(RegistryRoot(RegistryHive::LocalMachine), fs::path("/etc/xdg"));

    // A variable that was not set before has to be unset again. Setting it to an empty string
    // would leave the process with a different environment for the tests that follow.
    auto restore = [](const char* name, const char* saved, const std::string& value) {
        if (saved) ::setenv(name, value.c_str(), 1); else ::unsetenv(name);
    };
    restore("XDG_CONFIG_HOME", savedConfig, config);
    restore("XDG_CONFIG_DIRS", savedDirs, dirs);
    restore("HOME", savedHome, home);
}

}  // namespace
