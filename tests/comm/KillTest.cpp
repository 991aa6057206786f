// A client killed (SIGKILL) at random moments while it syncs and sends:
// after every round the cache is intact, and every change the user made is
// on the server or still pending in the cache, none sent twice.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "cache/CacheSchema.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/ScheduleName.h"
#include "model/User.h"
#include "platform/db/DataSource.h"
#include "tests/comm/support/TestServer.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/support/HelperProgram.h"

extern char** environ;

namespace {

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

struct CachedEvent {
    int state = 0;
    std::string title;
    bool deleted = false;
};

// Reads the cache the way the next start would, checking it first.
std::map<std::string, CachedEvent> ReadCache(const std::filesystem::path& path, std::string& integrity)
{
    std::map<std::string, CachedEvent> events;
    CDataSource source;
    if (FAILED(source.Open(path.string(), CTempCache::kKey))) {
        integrity = "cannot open";
        return events;
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(source.Handle(), "PRAGMA integrity_check", -1, &statement, nullptr);
    if (sqlite3_step(statement) == SQLITE_ROW)
        integrity = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(source.Handle(), "SELECT EventUniqueID, Reconciled, EventName, Deleted FROM Events", -1, &statement,
                       nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        CachedEvent event;
        event.state = sqlite3_column_int(statement, 1);
        if (const unsigned char* title = sqlite3_column_text(statement, 2))
            event.title = reinterpret_cast<const char*>(title);
        event.deleted = sqlite3_column_int(statement, 3) != 0;
        events[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))] = event;
    }
    sqlite3_finalize(statement);
    source.Close();
    return events;
}

size_t LineCount(const std::filesystem::path& path)
{
    std::ifstream in(path);
    size_t lines = 0;
    std::string line;
    while (std::getline(in, line))
        ++lines;
    return lines;
}

// Waits until the journal holds more than lines lines, or the child ended
// (its status is then kept); false when neither came within the limit.
bool WaitForJournal(const std::filesystem::path& journal, size_t lines, pid_t child, int& status, bool& ended)
{
    for (int i = 0; i < 6000; ++i) {
        if (LineCount(journal) > lines)
            return true;
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool Contains(const std::vector<uint8_t>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// One change of the journal: C(reate), U(pdate) or D(elete), with the title
// a create or update gave, and its line.
struct JournalledChange {
    char op = 0;
    std::string title;
    size_t line = 0;
};

// The journal's changes by event, in order.
std::map<std::string, std::vector<JournalledChange>> ReadJournal(const std::filesystem::path& journal)
{
    std::map<std::string, std::vector<JournalledChange>> changes;
    std::ifstream in(journal);
    std::string line;
    for (size_t number = 0; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string op, id, title;
        words >> op >> id >> title;
        if (op.size() == 1 && !id.empty())
            changes[id].push_back({op[0], title, number});
    }
    return changes;
}

// Which of the journalled titles the server's bytes hold, the last first.
std::string TitleHeld(const std::vector<uint8_t>& bytes, const std::vector<JournalledChange>& made)
{
    for (auto change = made.rbegin(); change != made.rend(); ++change)
        if (change->op != 'D' && Contains(bytes, change->title))
            return change->title;
    return "no journalled title";
}

TEST(WorkerKill, EveryChangeIsOnTheServerOrStillPendingAfterEachKill)
{
    testserver::CTestServer server;
    ASSERT_TRUE(server.Start());
    server.SetServerName("TestServer");
    CTempCache cache;
    const std::filesystem::path journal = cache.Path().parent_path() / "journal.txt";
    std::mt19937 random(20261212);
    constexpr int kRounds = 6;
    // Lines a killed child may have noted without storing their change (it
    // notes each change first): the last of each killed round.
    std::set<size_t> unsure;

    for (int round = 0; round < kRounds; ++round) {
        const size_t journalled = LineCount(journal);
        const pid_t child = Spawn({HelperProgram("worker_child").string(), cache.Path().string(), std::to_string(server.Port()),
                                   journal.string(), std::to_string(round + 1)});
        ASSERT_GT(child, 0);
        const bool last = round == kRounds - 1;
        int status = 0;
        bool ended = false;
        if (!last) {
            // Killed at a random point once it made its first change, however
            // slowly it started.
            const bool changed = WaitForJournal(journal, journalled, child, status, ended);
            if (!changed)
                kill(child, SIGKILL);
            ASSERT_TRUE(changed) << "round " << round << ": the child made no change";
            if (!ended) {
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
                kill(child, SIGKILL);
            }
        }
        if (!ended) {
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        // A child that ended on its own ran to its end.
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "round " << round << ": the child ended with status " << status;
        ASSERT_TRUE(!last || !killed);
        if (killed && LineCount(journal) > journalled)
            unsure.insert(LineCount(journal) - 1);

        std::string integrity;
        const auto cached = ReadCache(cache.Path(), integrity);
        ASSERT_EQ(integrity, "ok") << "round " << round;

        const auto changes = ReadJournal(journal);
        ASSERT_FALSE(changes.empty()) << "round " << round;
        size_t onServerCount = 0;
        for (const auto& [id, made] : changes) {
            const auto onServer = server.GetEvent(id);
            onServerCount += onServer ? 1 : 0;
            const auto it = cached.find(id);
            const bool pending = it != cached.end() && it->second.state != 0;
            // Where the event stands after a change: sent, or still pending.
            auto holds = [&](const JournalledChange& change) {
                if (change.op == 'D')
                    return !onServer || pending;
                return (onServer && Contains(onServer->bytes, change.title)) || pending;
            };
            const JournalledChange& latest = made.back();
            bool kept = holds(latest);
            if (!kept && unsure.count(latest.line)) {
                // Killed before it stored that change: the one before it
                // stands, or, for a create, nothing at all.
                kept = made.size() > 1 ? holds(made[made.size() - 2]) : !onServer && it == cached.end();
            }
            EXPECT_TRUE(kept) << "round " << round << ": " << latest.op << " " << latest.title << " of " << id
                              << " lost (server: " << (onServer ? "holds " + TitleHeld(onServer->bytes, made) : "none")
                              << ", cache: " << (it == cached.end() ? std::string("none")
                                                                   : "state " + std::to_string(it->second.state) +
                                                                         " title " + it->second.title)
                              << ")";
        }
        // No event reached the server under an id the client did not make
        // (a create sent twice, reissued under a new id).
        EXPECT_EQ(server.EventCount(), onServerCount) << "round " << round;
    }
    EXPECT_GT(server.EventCount(), 0u);
    EXPECT_GT(server.RequestsFor(9).size(), 0u);
    server.Stop();
}

// The locks to give back the cache holds; none when it has no table of them.
int64_t LockRecords(const std::filesystem::path& path)
{
    CDataSource source;
    if (FAILED(source.Open(path.string(), CTempCache::kKey)))
        return -1;
    int64_t count = 0;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(source.Handle(), "SELECT COUNT(*) FROM ContactLocksToGiveBack", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    source.Close();
    return count;
}

// A contact lock the server granted is kept in the cache until its unlock is
// answered: a client killed while it holds one (the contacts window open on
// the contact) gives it back at its next start, on a server that keeps locks
// past a connection; one whose unlock was answered leaves no record.
TEST(WorkerKill, AContactLockHeldAtAKillIsGivenBackByTheNextStart)
{
    testserver::CTestServer server;
    ASSERT_TRUE(server.Start());
    server.SetServerName("TestServer");
    server.SetLocksOutliveConnections(true);
    const std::string id = "kill-lock-1";
    {
        TAutoPtr<CScheduleName> ann;
        ann.Reset(new CScheduleName());
        ann->SetUser(CUser("ann", "TestServer"));
        ann->SetKind(CScheduleName::kKindPerson);
        CContact contact;
        contact.SetCreator(ann.get());
        contact.SetOwner(ann.get());
        contact.SetModifier(ann.get());
        contact.UniqueID = id;
        contact.FirstName = "Ada";
        contact.Revision = 1;
        server.PutContact(contact);
    }
    CTempCache cache;
    const std::filesystem::path journal = cache.Path().parent_path() / "journal.txt";
    const auto run = [&](const char* mode, bool kill) {
        const size_t journalled = LineCount(journal);
        const pid_t child = Spawn({HelperProgram("worker_child").string(), cache.Path().string(),
                                   std::to_string(server.Port()), journal.string(), "1", mode, id});
        if (child <= 0)
            return -1;
        int status = 0;
        bool ended = false;
        if (kill) {
            const bool locked = WaitForJournal(journal, journalled, child, status, ended);
            if (ended)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            ::kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return locked && WIFSIGNALED(status) ? 0 : -1;
        }
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    ASSERT_EQ(run("lock-unlock", false), 0);
    EXPECT_FALSE(server.GetLock(id));
    EXPECT_EQ(LockRecords(cache.Path()), 0);

    ASSERT_EQ(run("lock", true), 0);
    EXPECT_EQ(server.GetLock(id), std::optional<std::string>("CHILD"));
    ASSERT_EQ(run("give-back", false), 0);
    EXPECT_FALSE(server.GetLock(id));
    EXPECT_EQ(LockRecords(cache.Path()), 0);
    server.Stop();
}

}  // namespace
