// The command catalogue against raw SQLite prepared statements on the same
// keyed cache file: inserting events with their child rows in one
// transaction, and the events of one name in a range over a large cache.
// The program prints both sides of each pair (min / median of the samples
// and their spread) and the median of the turns' ratios with its goal (CPU
// at most 1.05 of raw SQLite's for the inserts, 1.10 for the read), and fails
// on a missed goal or when the two sides of the range read found different
// rows.
//
// The range read's raw side used to bind its range in an older order and find
// no row: its ratio read about 50. Bound as the statement takes it, both find
// the same 153 events and the CPU ratio is 1.11-1.20 (median 1.16, three runs
// pinned to one core on a loaded machine). The commands then compiled their
// IN-list text at every run and the raw side once; the last few built texts
// now stay compiled: 0.95-1.01. The inserts read 1.10-1.14 on a quiet core:
// a record insert copied the whole 36 KB event row into the command (now the
// fields it binds, texts up to their terminator) and looked its statement up
// by hashing its text (now by the text's address): 1.15-1.19 -> 1.13-1.14
// alternated. What was left was chiefly the next-id query of each event,
// which raw SQLite with the ids given does not run; a new event now takes its
// id from its own insert. The two sides also ran one after the other, so a
// change of load between them moved the ratio (with the id from the insert
// 1.54, 1.02, 1.08 in three runs on one core at load 17-19); they now take
// turns, sample by sample. Inserts, three runs each:
//   mean CPU, in phases, the MAX query per event      1.08 / 1.14 / 1.05
//   median CPU, in turns, the id from the insert      0.99 / 1.00 / 1.03
// and the range read in turns 1.04 / 0.95 / 1.00. Callgrind then counted the
// inserts at 1.033 of raw's instructions: a second reset of each statement as
// it went back to the idle ones (a reset of a reset statement is not free),
// the clearing of its bindings, and the copy of the record's fields into the
// command. Statements now go back reset once, keep their bindings (each run
// binds every marker), and the record is bound where it lies: 1.016. Under
// a build starting on the other cores both sides' samples spread by 50% and
// the ratio of the medians read 1.07 once (1.01 and 1.04 in the next runs);
// each turn's two samples meet the same load, so the goal is now read from
// the median of the turns' ratios, of 15 turns.
#include "bench/BenchSupport.h"
#include "cache/CacheSchema.h"
#include "cache/commands/EventQueries.h"
#include "cache/commands/EventWrites.h"

#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kInsertEvents = 10'000;
constexpr int kRangeEvents = 50'000;
// Samples of each side, the two sides taking turns so that a change of the
// machine's load meets both.
constexpr int kInsertSamples = 15;
constexpr int kRangeSamples = 15;
// Range reads in one sample: a sample takes some milliseconds.
constexpr int kRangeReads = 200;

// One sample of a side: wall clock and the thread's CPU time.
struct Sample {
    double wall = 0;
    double cpu = 0;
};

// ---- inserts ----

// The commands as the store's event insert runs them, in one transaction.
Sample InsertWithCommands(CDataSource& ds, const std::filesystem::path& file, EventRow& e)
{
    FreshCache(ds, file);
    CSession session(ds);
    Sample sample;
    Timer timer;
    if (FAILED(session.StartTransaction())) std::abort();
    for (int i = 0; i < kInsertEvents; ++i) {
        FillEvent(e, i);
        CInsertNewEvent insert(&e);
        CInsertAttendees attendees(&e.Attendees);
        CInsertLinkedEvents linked(&e.LinkedEvents);
        CInsertRecurExcepts excepts(&e.RecurExcepts);
        for (ITransactedCommand* c : std::initializer_list<ITransactedCommand*>{&insert, &attendees, &linked, &excepts}) {
            if (FAILED(c->Execute(session))) std::abort();
            c->Close();
        }
    }
    if (FAILED(session.Commit())) std::abort();
    timer.AddTo(sample.wall, sample.cpu);
    return sample;
}

// Raw prepared statements with the ids given.
Sample InsertRaw(CDataSource& ds, const std::filesystem::path& file, EventRow& e)
{
    FreshCache(ds, file);
    sqlite3* db = ds.Handle();
    Sample sample;
    Timer timer;
    RawEventInsert insert(db);
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 0; i < kInsertEvents; ++i) {
        FillEvent(e, i);
        e.EventID = i + 1;
        insert.Insert(e);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    timer.AddTo(sample.wall, sample.cpu);
    return sample;
}

// ---- events of one name in a range ----

CDataSource& RangeCache()
{
    static CDataSource ds;
    if (ds.IsOpen()) return ds;
    auto file = TempFile("range.db");
    FreshCache(ds, file);
    CSession session(ds);
    auto e = std::make_unique<EventRow>();
    session.StartTransaction(ISOLATIONLEVEL_READCOMMITTED, CSession::Durability::Normal);
    for (int i = 0; i < kRangeEvents; ++i) {
        FillEvent(*e, i);
        e->EventID = i + 1;
        for (auto& a : e->Attendees) a.EventID = e->EventID;
        CInsertEvent insert(e.get());
        CInsertAttendees attendees(&e->Attendees);
        if (FAILED(insert.Execute(session)) || FAILED(attendees.Execute(session))) std::abort();
    }
    session.Commit();
    return ds;
}

// A week in the middle of the cache (events are 10 minutes apart).
constexpr double kRangeStart = kStart + 20'000 * 600.0;
constexpr double kRangeEnd = kRangeStart + 7 * 86400.0;
constexpr uint32_t kName = 7;

Sample RangeWithCommands(CSession& session, std::vector<uint32_t>& ids)
{
    const IDVector names{kName};
    Sample sample;
    Timer timer;
    for (int read = 0; read < kRangeReads; ++read) {
        ids.clear();
        CEventsIDByResourcesInRange q;
        if (q.Create(session, names) != S_OK) std::abort();
        q.m_RangeStart = kRangeStart;
        q.m_RangeEnd = kRangeEnd;
        if (FAILED(q.Run())) std::abort();
        for (HRESULT hr = q.MoveFirst(); hr == S_OK; hr = q.MoveNext()) ids.push_back(q.EventID);
    }
    timer.AddTo(sample.wall, sample.cpu);
    return sample;
}

Sample RangeRaw(sqlite3_stmt* s, std::vector<uint32_t>& ids)
{
    Sample sample;
    Timer timer;
    for (int read = 0; read < kRangeReads; ++read) {
        ids.clear();
        sqlite3_bind_double(s, 1, kRangeStart);
        sqlite3_bind_double(s, 2, kRangeEnd);
        while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(static_cast<uint32_t>(sqlite3_column_int(s, 0)));
        sqlite3_reset(s);
    }
    timer.AddTo(sample.wall, sample.cpu);
    return sample;
}

// The samples of both sides of a pair, taken in turns.
struct Pair {
    std::vector<double> commandsWall, commandsCpu, rawWall, rawCpu;
};

template <class Commands, class Raw>
Pair TakeTurns(int samples, Commands commands, Raw raw)
{
    const auto [commandSamples, rawSamples] = SamplesInTurns(samples, commands, raw, false);
    Pair pair;
    for (const Sample& s : commandSamples) {
        pair.commandsWall.push_back(s.wall);
        pair.commandsCpu.push_back(s.cpu);
    }
    for (const Sample& s : rawSamples) {
        pair.rawWall.push_back(s.wall);
        pair.rawCpu.push_back(s.cpu);
    }
    return pair;
}

// The commands' CPU time over raw SQLite's (the steadier clock on a busy
// machine): the store's goal for reads, a tighter one for the inserts.
constexpr double kCpuGoal = 1.10;
constexpr double kInsertGoal = 1.05;

// Prints the pair; false when the median of the turns' CPU ratios misses the
// goal (a change of load between turns spread both sides' samples by 50%
// under a starting build; it cancels out of a turn's ratio).
bool PrintRatio(const char* what, const Pair& pair, double goal)
{
    const Timing commands = SecondsOf(pair.commandsCpu), raw = SecondsOf(pair.rawCpu);
    const double wallRatio = SecondsOf(pair.commandsWall).median / SecondsOf(pair.rawWall).median;
    const double ratio = MedianOfRatios(pair.commandsCpu, pair.rawCpu);
    const bool met = ratio <= goal;
    std::printf("%s, CPU min / median of %zu samples:\n  commands %s\n  raw      %s\n"
                "  median of the turns' ratios %.2f  (goal: %.2f or less)%s; ratio of the medians %.2f; wall %.2f\n",
                what, pair.commandsCpu.size(), commands.Ms().c_str(), raw.Ms().c_str(), ratio, goal,
                met ? "" : " MISSED", commands / raw, wallRatio);
    return met;
}

}  // namespace

int main()
{
    auto e = std::make_unique<EventRow>();
    CDataSource commandsFile, rawFile;
    const Pair inserts = TakeTurns(
        kInsertSamples, [&] { return InsertWithCommands(commandsFile, TempFile("insert-commands.db"), *e); },
        [&] { return InsertRaw(rawFile, TempFile("insert-raw.db"), *e); });

    CDataSource& ds = RangeCache();
    CSession session(ds);
    std::string text = FormatInList(CEventsIDByResourcesInRangeAccessor::CommandText(), std::to_string(kName));
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(ds.Handle(), text.c_str(), -1, &statement, nullptr) != SQLITE_OK) std::abort();
    std::vector<uint32_t> commandIDs, rawIDs;
    const Pair range = TakeTurns(
        kRangeSamples, [&] { return RangeWithCommands(session, commandIDs); },
        [&] { return RangeRaw(statement, rawIDs); });
    sqlite3_finalize(statement);

    bool met = PrintRatio("10,000 events, 3 attendees, 1 exc., inserted in one transaction", inserts, kInsertGoal);
    met = PrintRatio("one name in a week of 50,000, 200 reads", range, kCpuGoal) && met;
    std::filesystem::remove_all(TempFile("x").parent_path());
    // A raw side that finds other rows (or none) measures nothing.
    std::printf("  rows: commands %zu, raw %zu\n", commandIDs.size(), rawIDs.size());
    if (commandIDs.empty() || commandIDs != rawIDs) {
        std::printf("  FAILED: the two sides of the range read found different rows\n");
        return 1;
    }
    return met ? 0 : 1;
}
