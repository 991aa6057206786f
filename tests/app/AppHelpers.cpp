/*
 * Checks the application's helper functions: text scrambling, icon and client id look-up, the
 * decisions taken at startup, and the server timer. Most tests pass fixed inputs and compare exact
 * results, with lambdas or literal lists in place of settings, files and adapters. The cache path
 * and reminder tests work on the real file system, in temporary folders named after the process
 * id, which they remove at the end. The timer is tested by calling it once per simulated second,
 * without waiting.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "app/AppHelpers.h"
#include "app/ServerList.h"

TEST(ScrambleTextTest, ScramblesAndUnscramblesByTheByteLayout)
{
    // The first byte is the length, 03. Each character is XORed with the next and the last stays
    // plain: a^b=03, b^c=01, c=63. Position 1 comes first, then 0 and 2, giving 01 03 63.
    EXPECT_EQ(ScrambleText("abc"), "03010363");
    EXPECT_EQ(UnscrambleText("03010363"), "abc");
    EXPECT_EQ(ScrambleText(""), "");
    EXPECT_EQ(UnscrambleText(""), "");
    // One byte: the length, then the byte itself.
    EXPECT_EQ(ScrambleText("A"), "0141");
    // Four bytes: odd positions 3 then 1 at the front, even 0 and 2 after.
    // "abcd": 0 a^b=03, 1 b^c=01, 2 c^d=07, 3 d=64.
    EXPECT_EQ(ScrambleText("abcd"), "0464010307");
    EXPECT_EQ(UnscrambleText("0464010307"), "abcd");
}

TEST(ScrambleTextTest, RoundTripsEveryLengthUpTo255)
{
    // The lengths cover odd and even counts and end at 255, the largest that the one length byte
    // can hold.
    for (size_t length : {1u, 2u, 7u, 48u, 100u, 255u}) {
        std::string text;
        // Steps of 7 modulo 90 keep the characters between '!' and 'z' and make neighbours differ,
        // so a swapped position would show.
        for (size_t i = 0; i < length; ++i)
            text += static_cast<char>('!' + (i * 7) % 90);
        const std::string scrambled = ScrambleText(text);
        EXPECT_EQ(scrambled.size(), 2 + 2 * length);
        EXPECT_EQ(UnscrambleText(scrambled), text) << length;
    }
    // A length of 256 does not fit in two hexadecimal digits, so it must be refused rather than
    // cut.
    EXPECT_THROW(ScrambleText(std::string(256, 'x')), std::invalid_argument);
}

TEST(ScrambleTextTest, MalformedScramblesGiveEmptyText)
{
    // Half a byte: not even the length can be read.
    EXPECT_EQ(UnscrambleText("0"), "");
    EXPECT_EQ(UnscrambleText("05aa"), "");      // shorter than its length says
    EXPECT_EQ(UnscrambleText("02zz00"), "");    // not hexadecimal
    // A length of 0 gives empty text even with two more bytes behind it.
    EXPECT_EQ(UnscrambleText("000000"), "");
}

TEST(ScrambleTextTest, ThreadsDoNotShareAResult)
{
    // Workers scramble names while the user-interface thread reads passwords:
    // each call must see only its own result.
    std::vector<std::thread> threads;
    // The workers only count mismatches; the one expectation runs after the join, when the count
    // is final.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            // Length and letter differ per thread, from "aaaaa" to "dddddddd", so a result taken
            // from another thread cannot pass as the right one.
            const std::string text(static_cast<size_t>(5 + t), static_cast<char>('a' + t));
            for (int i = 0; i < 2000; ++i)
                if (UnscrambleText(ScrambleText(text)) != text)
                    ++wrong;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(NameKindIconTest, MapsKindsAndFallsBackTo180)
{
    // Packs four characters with the first in the highest byte: "Room" becomes 0x526F6F6D. The
    // codes must be four long, hence the blank in "Car " and "Van ".
    auto kind = [](const char* code) {
        return static_cast<uint32_t>(code[0]) << 24 | static_cast<uint32_t>(code[1]) << 16 |
               static_cast<uint32_t>(code[2]) << 8 | static_cast<uint32_t>(code[3]);
    };
    const std::map<std::string, uint32_t> table = {
        {"Pers", 156}, {"Room", 381}, {"Car ", 183}, {"Van ", 188}, {"Vido", 186}, {"Bldg", 313}, {"Grup", 180}};
    for (const auto& [code, icon] : table)
        EXPECT_EQ(NameKindIcon(kind(code.c_str())), icon) << code;
    EXPECT_EQ(GetNameKindIcon(nullptr), 180u);
}

TEST(ClientIdTest, TakesTheFirstEthernetAdapterThatIsNotLoopback)
{
    // The loopback entry has the first flag set as well, so only its second flag rules it out; the
    // tunnel fails on the first.
    AdapterInfo loopback{"lo", true, true, {0, 0, 0, 0, 0, 0}};
    AdapterInfo tunnel{"tun0", false, false, {}};
    AdapterInfo first{"eth0", true, false, {0x00, 0x1A, 0x2b, 0x3C, 0x4d, 0xFF}};
    AdapterInfo second{"eth1", true, false, {1, 2, 3, 4, 5, 6}};
    // Of two usable adapters the earlier in the list wins. Each byte gives two lower-case digits,
    // so the leading 0x00 is kept as "00".
    EXPECT_EQ(ClientIdFromAdapters({loopback, tunnel, first, second}), "001a2b3c4dff");
    EXPECT_EQ(ClientIdFromAdapters({loopback, tunnel}), "");
    EXPECT_EQ(ClientIdFromAdapters({}), "");
    // The system's list: whatever it holds, the id is hex of even length.
    const std::string id = ClientIdFromAdapters(ListAdapters());
    EXPECT_EQ(id.size() % 2, 0u);
}

TEST(StartupDecisionsTest, EmbeddedSwitchInAnyCaseAndNothingElse)
{
    for (const char* line : {"/rc", "/RC", "/Rc", "/rC"})
        EXPECT_TRUE(IsEmbeddedSwitch(line)) << line;
    // The whole line must equal the switch: a blank or a further character on either side makes it
    // something else.
    for (const char* line : {"", "rc", "/rc x", " /rc", "/rcx", "-rc", "/r"})
        EXPECT_FALSE(IsEmbeddedSwitch(line)) << line;
}

TEST(StartupDecisionsTest, CurrentServerRules)
{
    // With no servers to choose from, a remembered name is dropped too.
    EXPECT_EQ(ChooseCurrentServer("north", {}), "");
    EXPECT_EQ(ChooseCurrentServer("", {"north", "south"}), "north");
    EXPECT_EQ(ChooseCurrentServer("south", {"north", "south"}), "south");
    EXPECT_EQ(ChooseCurrentServer("", {}), "");
}

TEST(StartupDecisionsTest, RequestPeriod)
{
    // The second argument selects the unit: with 1 the 10 stays minutes, with 0 the 2 is hours and
    // gives 2 * 60 = 120.
    EXPECT_EQ(RequestPeriodMinutes(10, 1), 10);
    EXPECT_EQ(RequestPeriodMinutes(2, 0), 120);
}

TEST(StartupDecisionsTest, ReopenSkipsMissingDocumentsAndKeepsTheActiveOne)
{
    const std::map<int32_t, std::string> docs = {{1, "/a.qds"}, {2, "/gone.qds"}, {3, "/c.qds"}};
    auto setting = [&](int32_t n) {
        auto it = docs.find(n);
        return it == docs.end() ? std::string() : it->second;
    };
    auto exists = [](const std::string& path) { return path != "/gone.qds"; };

    // Documents are taken from the highest number down, so 3 comes before 1. The active one, 2, is
    // missing, which gives an index of -1.
    ReopenPlan plan = PlanReopen(3, 2, setting, exists);
    EXPECT_EQ(plan.paths, (std::vector<std::string>{"/c.qds", "/a.qds"}));
    EXPECT_EQ(plan.activeIndex, -1);

    // The active index is a place in paths, not a document number: document 1 stands second, at
    // index 1.
    plan = PlanReopen(3, 1, setting, exists);
    EXPECT_EQ(plan.activeIndex, 1);
    // More documents recorded than stored: the missing settings are skipped.
    plan = PlanReopen(5, 0, setting, exists);
    // Numbers 5 and 4 have an empty setting and 2 has no file, which leaves two paths.
    EXPECT_EQ(plan.paths.size(), 2u);
    EXPECT_TRUE(PlanReopen(0, 0, setting, exists).paths.empty());
}

TEST(StartupDecisionsTest, DefaultCachePathIsInAPrivateDataFolder)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("qd-data-" + std::to_string(getpid()));
    // Starts without the folder, so the stat below shows that DefaultCachePath itself creates it.
    std::filesystem::remove_all(root);
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the text that getenv returned.
    const std::string saved = old != nullptr ? old : "";
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    const std::filesystem::path path = DefaultCachePath();
    EXPECT_EQ(path, root / "Norvane Corporation" / "Quendra" / "qdclient.mdb");
    struct stat info {};
    ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
    // Read, write and search for the owner, nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", root.c_str(), 1);
    EXPECT_EQ(DefaultCachePath(), root / ".local" / "share" / "Norvane Corporation" / "Quendra" / "qdclient.mdb");
    if (old != nullptr)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(root);
}

TEST(StartupDecisionsTest, ReminderProgramStartsOnlyWhenItsFileExists)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qd-remind-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The folder exists but holds no program; the next call passes an empty path. Both must report
    // false.
    EXPECT_FALSE(StartReminderProgram(folder));
    EXPECT_FALSE(StartReminderProgram({}));
    // A name with blanks and a quote stays one argument: no shell is involved.
    const std::filesystem::path spaced = folder / "with space; 'q'";
    std::filesystem::create_directories(spaced);
    const std::filesystem::path marker = spaced / "ran";
    {
        std::FILE* file = std::fopen((spaced / kReminderProgramName).c_str(), "w");
        ASSERT_NE(file, nullptr);
        // The script leaves a file named "ran" beside itself, which proves that it was started
        // under its full path.
        std::fprintf(file, "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
        // Closed before the start, since Linux refuses to execute a file that is still open for
        // writing.
        std::fclose(file);
        std::filesystem::permissions(spaced / kReminderProgramName, std::filesystem::perms::owner_all);
    }
    EXPECT_TRUE(StartReminderProgram(spaced));
    // The program runs on its own and may not have finished when the call returns, so the test
    // waits up to 200 * 10 ms, or 2 seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker));
    std::filesystem::remove_all(folder);
}

TEST(ServerTickTest, PollsHeartbeatsAndReconnects)
{
    struct Case {
        const char* what;
        bool connected;
        bool dialog;
        int32_t period;
        int32_t start;
        ServerTickAction action;
        int32_t after;
    };
    // The counter goes up by one before it is tested. A period of 10 minutes is 600 seconds, and
    // the poll comes when the counter passes it, at 601, so the heart-beat at 600 still fits in.
    // With 120 minutes the counter passes 600 without a poll, and 602 brings no second heart-beat.
    const Case cases[] = {
        {"heart-beat at 600", true, false, 10, 599, ServerTickAction::Heartbeat, 600},
        {"poll at 601", true, false, 10, 600, ServerTickAction::Poll, 0},
        {"nothing before", true, false, 10, 100, ServerTickAction::None, 101},
        {"short period polls before 600", true, false, 5, 300, ServerTickAction::Poll, 0},
        {"dialog holds the poll", true, true, 10, 600, ServerTickAction::None, 601},
        {"dialog keeps the heart-beat", true, true, 10, 599, ServerTickAction::Heartbeat, 600},
        {"dialog closed polls", true, false, 10, 700, ServerTickAction::Poll, 0},
        {"reconnect after the period", false, false, 10, 600, ServerTickAction::Reconnect, 0},
        {"no heart-beat offline", false, false, 10, 599, ServerTickAction::None, 600},
        {"hours", true, false, 120, 601, ServerTickAction::None, 602},
    };
    for (const Case& c : cases) {
        // A copy, because ServerTick changes its counter through the argument.
        int32_t seconds = c.start;
        EXPECT_EQ(ServerTick(seconds, c.connected, c.dialog, c.period), c.action) << c.what;
        EXPECT_EQ(seconds, c.after) << c.what;
    }
    // A period under 10 minutes never lets a connected counter reach 600.
    int32_t seconds = 0;
    int heartbeats = 0;
    // With 9 minutes the poll comes at 541 and resets the counter, so 3000 ticks go through five
    // full rounds (5 * 541 = 2705) without reaching 600.
    for (int tick = 0; tick < 3000; ++tick)
        heartbeats += ServerTick(seconds, true, false, 9) == ServerTickAction::Heartbeat;
    EXPECT_EQ(heartbeats, 0);
}
