// The command catalogue against raw SQLite prepared statements on the same
// keyed cache file: inserting events with their child rows in one
// transaction, and the events of one name in a range over a large cache.
// After the runs the program prints both times of each pair and their ratio
// with its goal (CPU at most 1.10 of raw SQLite's), and fails on a missed goal
// or when the two sides of the range read found different rows.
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
// alternated. What is left is chiefly the next-id query of each event, which
// raw SQLite with the ids given does not run.
#include "bench/BenchSupport.h"
#include "cache/CacheSchema.h"
#include "cache/commands/EventQueries.h"
#include "cache/commands/EventWrites.h"

#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kInsertEvents = 10'000;
constexpr int kRangeEvents = 50'000;

// Mean seconds per iteration: wall clock, and CPU time of the thread (steadier
// when the machine is busy).
std::map<std::string, double> g_seconds;
std::map<std::string, double> g_cpuSeconds;
// The event ids each side of the range read found, to check that both found
// the same rows.
std::map<std::string, std::vector<uint32_t>> g_rangeIDs;

void Record(benchmark::State& state, const char* name, double seconds, double cpuSeconds)
{
    g_seconds[name] = seconds / static_cast<double>(state.iterations());
    g_cpuSeconds[name] = cpuSeconds / static_cast<double>(state.iterations());
}

// ---- inserts ----

void BM_InsertEvents_Commands(benchmark::State& state)
{
    CDataSource ds;
    auto file = TempFile("insert-commands.db");
    auto e = std::make_unique<EventRow>();
    double total = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FreshCache(ds, file);
        CSession session(ds);
        state.ResumeTiming();
        Timer timer;
        if (FAILED(session.StartTransaction())) std::abort();
        for (int i = 0; i < kInsertEvents; ++i) {
            FillEvent(*e, i);
            CInsertNewEvent insert(e.get());
            CInsertAttendees attendees(&e->Attendees);
            CInsertLinkedEvents linked(&e->LinkedEvents);
            CInsertRecurExcepts excepts(&e->RecurExcepts);
            for (ITransactedCommand* c : std::initializer_list<ITransactedCommand*>{&insert, &attendees, &linked, &excepts}) {
                if (FAILED(c->Execute(session))) std::abort();
                c->Close();
            }
        }
        if (FAILED(session.Commit())) std::abort();
        timer.AddTo(total, cpu);
    }
    Record(state, "insert/commands", total, cpu);
    state.SetItemsProcessed(state.iterations() * kInsertEvents);
}

void BM_InsertEvents_Raw(benchmark::State& state)
{
    CDataSource ds;
    auto file = TempFile("insert-raw.db");
    auto e = std::make_unique<EventRow>();
    double total = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FreshCache(ds, file);
        sqlite3* db = ds.Handle();
        state.ResumeTiming();
        Timer timer;
        RawEventInsert insert(db);
        sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < kInsertEvents; ++i) {
            FillEvent(*e, i);
            e->EventID = i + 1;
            insert.Insert(*e);
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
        timer.AddTo(total, cpu);
    }
    Record(state, "insert/raw", total, cpu);
    state.SetItemsProcessed(state.iterations() * kInsertEvents);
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

void BM_NameRange_Commands(benchmark::State& state)
{
    CDataSource& ds = RangeCache();
    CSession session(ds);
    const IDVector names{kName};
    std::vector<uint32_t> ids;
    double total = 0, cpu = 0;
    for (auto _ : state) {
        Timer timer;
        ids.clear();
        CEventsIDByResourcesInRange q;
        if (q.Create(session, names) != S_OK) std::abort();
        q.m_RangeStart = kRangeStart;
        q.m_RangeEnd = kRangeEnd;
        if (FAILED(q.Run())) std::abort();
        for (HRESULT hr = q.MoveFirst(); hr == S_OK; hr = q.MoveNext()) ids.push_back(q.EventID);
        timer.AddTo(total, cpu);
    }
    Record(state, "range/commands", total, cpu);
    state.counters["events"] = static_cast<double>(ids.size());
    g_rangeIDs["range/commands"] = ids;
}

void BM_NameRange_Raw(benchmark::State& state)
{
    CDataSource& ds = RangeCache();
    std::string text = FormatInList(CEventsIDByResourcesInRangeAccessor::CommandText(), std::to_string(kName));
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(ds.Handle(), text.c_str(), -1, &s, nullptr) != SQLITE_OK) std::abort();
    std::vector<uint32_t> ids;
    double total = 0, cpu = 0;
    for (auto _ : state) {
        Timer timer;
        ids.clear();
        sqlite3_bind_double(s, 1, kRangeStart);
        sqlite3_bind_double(s, 2, kRangeEnd);
        while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(static_cast<uint32_t>(sqlite3_column_int(s, 0)));
        sqlite3_reset(s);
        timer.AddTo(total, cpu);
    }
    sqlite3_finalize(s);
    Record(state, "range/raw", total, cpu);
    state.counters["events"] = static_cast<double>(ids.size());
    g_rangeIDs["range/raw"] = ids;
}

BENCHMARK(BM_InsertEvents_Commands)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_InsertEvents_Raw)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_NameRange_Commands)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NameRange_Raw)->Unit(benchmark::kMicrosecond);

// The commands' CPU time over raw SQLite's (the steadier clock on a busy
// machine), as the store's goal.
constexpr double kCpuGoal = 1.10;

// Prints the pair; false when its CPU ratio misses the goal (a pair not run
// misses nothing).
bool PrintRatio(const char* what, const char* commands, const char* raw, double unit, const char* unitName)
{
    if (!g_seconds.count(commands) || !g_seconds.count(raw)) return true;
    double c = g_seconds[commands], r = g_seconds[raw];
    double cc = g_cpuSeconds[commands], rc = g_cpuSeconds[raw];
    const bool met = cc / rc <= kCpuGoal;
    std::printf("%s\n  wall: commands %9.3f %s, raw %9.3f %s, ratio %.2f\n"
                "  cpu:  commands %9.3f %s, raw %9.3f %s, ratio %.2f  (goal: %.2f or less)%s\n",
                what, c * unit, unitName, r * unit, unitName, c / r, cc * unit, unitName, rc * unit, unitName,
                cc / rc, kCpuGoal, met ? "" : " MISSED");
    return met;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool met = PrintRatio("10,000 events, 3 attendees, 1 exc.", "insert/commands", "insert/raw", 1e3, "ms");
    met = PrintRatio("one name in a week of 50,000", "range/commands", "range/raw", 1e6, "us") && met;
    std::filesystem::remove_all(TempFile("x").parent_path());
    // A raw side that finds other rows (or none) measures nothing.
    if (g_rangeIDs.count("range/commands") != 0 && g_rangeIDs.count("range/raw") != 0) {
        const std::vector<uint32_t>& commands = g_rangeIDs["range/commands"];
        const std::vector<uint32_t>& raw = g_rangeIDs["range/raw"];
        std::printf("  rows: commands %zu, raw %zu\n", commands.size(), raw.size());
        if (commands.empty() || commands != raw) {
            std::printf("  FAILED: the two sides of the range read found different rows\n");
            return 1;
        }
    }
    return met ? 0 : 1;
}
