// Helpers shared by the cache benchmarks: clocks, temporary files, a fresh
// keyed cache, and the event rows both sides of a comparison store.
#pragma once

#include "cache/commands/RowRecords.h"
#include "platform/db/DataSource.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct sqlite3_stmt;
class CContact;

inline constexpr const char* kKey = "bench-key";
inline constexpr int kNames = 20;
inline constexpr double kStart = 1'700'000'000.0;

double ThreadCpuSeconds();
// Processor seconds (utime + stime) of a process, from outside.
double ProcessCpuSeconds(int pid);
// Resident memory of a process in MB (VmRSS, or another field of its status
// such as "VmHWM").
double ResidentMB(int pid, const char* field = "VmRSS");
// Writes a buffer larger than the processor's caches, so that what a run
// reads next comes from memory, as after the other work of a user's day.
void EvictCpuCaches();

// Times the body of one iteration on both clocks.
class Timer {
public:
    Timer() : m_wall(std::chrono::steady_clock::now()), m_cpu(ThreadCpuSeconds()) {}
    void AddTo(double& wall, double& cpu) const
    {
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count();
        cpu += ThreadCpuSeconds() - m_cpu;
    }

private:
    std::chrono::steady_clock::time_point m_wall;
    double m_cpu;
};

// A figure of several samples: their minimum, their median (the figure
// goals are read against) and their maximum; it reads as the median.
struct Timing {
    double min = 0;
    double median = 0;
    double max = 0;
    operator double() const { return median; }
    // (max - min) / median: how far the samples spread, 0.12 for 12 %.
    double Spread() const { return median > 0 ? (max - min) / median : 0; }
    // "min / median ms (spread n %)".
    std::string Ms() const;
};

// The samples of two sides taken in turns, which goes first alternating, so
// that a change of the machine's load meets both alike; with warmUp, a first
// run of each side (first-use costs) is made and not kept. Each body returns
// its sample.
template <class First, class Second>
auto SamplesInTurns(int runs, First first, Second second, bool warmUp)
{
    std::vector<decltype(first())> firsts;
    std::vector<decltype(second())> seconds;
    for (int run = warmUp ? -1 : 0; run < runs; ++run) {
        const bool secondFirst = run % 2 == 0;
        if (secondFirst)
            seconds.push_back(second());
        firsts.push_back(first());
        if (!secondFirst)
            seconds.push_back(second());
        if (run < 0) {
            firsts.clear();
            seconds.clear();
        }
    }
    return std::pair{std::move(firsts), std::move(seconds)};
}

// The min and median of samples (not empty).
Timing SecondsOf(std::vector<double> samples);
// The median of the ratios of paired samples, tops[i] / bottoms[i] (as many,
// not empty): the two samples of a pair are taken together, so a change of
// the machine's load between pairs, which moves both sides' medians, cancels
// out of a pair's ratio.
double MedianOfRatios(const std::vector<double>& tops, const std::vector<double>& bottoms);

// A file in the run's temporary folder (made on first use).
std::filesystem::path TempFile(const char* name);
// Removes the file with its WAL files and creates the cache in it with `key`
// (an empty key: an unkeyed file).
void FreshCache(CDataSource& ds, const std::filesystem::path& file, const std::string& key = kKey);
// Event i: 3 attendees among kNames names and 1 recurrence exception.
void FillEvent(EventRow& e, int i);
// Binds the event's columns in the order of the catalogue's event insert.
void BindEvent(sqlite3_stmt* s, const EVENTSBASE& e);
// Contact i of count: names in a shuffled order (surnames of mixed case, so
// the sort has work), a company and city among a few hundred, and a contact
// date on four of five.
void FillBenchContact(CContact& contact, int i, int count);
// Runs a statement without rows; aborts on failure.
void Step(sqlite3_stmt* s);

struct sqlite3;

// The catalogue's event, attendee and exception inserts as raw prepared
// statements: Insert writes one event with its child rows under its EventID.
class RawEventInsert {
public:
    explicit RawEventInsert(sqlite3* db);
    ~RawEventInsert();
    RawEventInsert(const RawEventInsert&) = delete;
    RawEventInsert& operator=(const RawEventInsert&) = delete;

    void Insert(const EventRow& e);

private:
    sqlite3_stmt* m_event = nullptr;
    sqlite3_stmt* m_attendee = nullptr;
    sqlite3_stmt* m_except = nullptr;
};
