// Overlap blocking of one grid column at two sizes: 1,000 and 10,000
// instances are added and laid out, then a tenth of them is removed (with a
// layout after the removals). The time span grows with the count, so both
// sizes have the same mean block size and lane count; a quarter of the
// instances are zero-length or copies of another's times. After each run the
// blocks are checked against a plain sweep over the instances.
//
// The program prints the 10,000 : 1,000 ratio of each phase for one column
// and fails when either is above 15; the event set alone (the lines after)
// is printed, not checked. Each run takes instances of its own, made anew:
// repeated on the same instances, the small column is timed with the
// processor's branch predictor having learned them, which no view sees.
// Shuffling the order is not enough, since a layout sees only which
// instances a column holds: on one fixed set the 1,000 column's layout ran
// twice as fast as on a new one, which put the layout's own ratio near 25
// without anything growing faster than the column.
//
// What the ratios still hold beyond the factor 10 and the logarithms is the
// cache: a column of 1,000 (its instances, their data objects and its
// blocks) stays in the second-level cache where one of 10,000 does not. The
// 1,000 case therefore also runs as ten columns that take their instances in
// turn, as a day view's columns do, in the same memory as one column of
// 10,000 (printed, not checked): that ratio, near 10.5, is the one without
// the cache, and anything quadratic in the column would make it 100. The
// fastest of many warm runs still put the one-column ratios at 11.6-15.1
// under a build on the other cores (19.6 under more load): the fastest 1,000
// run was the one that found its column in the cache. Each run now starts
// with the processor's caches cleared (not timed), on both sizes alike.
// Read by the fastest cleared run, the 1,000 column still drew a lucky run
// now and then (0.304 ms against 0.35-0.40 in every other run, ratio 15.45
// once in nine runs); each size is now read by its tenth percentile, the
// fourth fastest of 40 runs, which one lucky run does not move and a run
// slowed by other work does not reach.
#include "bench/BenchSupport.h"
#include "model/UserImpl.h"
#include "views/framework/BlockedEventsList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int64_t kMinute = 60;
// One instance per this many minutes of the span, on average.
constexpr int64_t kMinutesPerInstance = 20;

std::map<std::string, double> g_seconds;

// Thread CPU time: steadier than the wall clock on a busy machine.
// The tenth percentile of a phase's runs (not empty).
double TenthPercentile(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 10];
}

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class CFlags : public IDefferedFlags {
public:
    bool GetFlag(int32_t) override { return true; }
};

class CColumn : public CBlockedEventsList, public CBlockedEventsList::IOwner {
public:
    class CData : public CBlockedEventsList::EventData {
    public:
        void SetLaneSpan(int32_t newLane, int32_t newSpan) override
        {
            lane = newLane;
            span = newSpan;
        }
        int32_t lane = 0;
        int32_t span = 0;
    };
    class CBlock : public CBlockedEventsList::BlockData {
    public:
        void SetLaneCount(int32_t count) override { lanes = count; }
        int32_t lanes = 0;
    };

    CColumn() : CBlockedEventsList(this) {}
    std::unique_ptr<CEventsSet::EventData> NewEventData() override { return std::make_unique<CData>(); }
    std::unique_ptr<BlockData> NewBlockData() override { return std::make_unique<CBlock>(); }
    void BlockChanged(CBlockedEventsList*, const TimeRange&, const TimeRange*) override { ++told; }

    long told = 0;
};

std::vector<EventInstance> MakeInstances(int count, uint32_t seed)
{
    std::mt19937 random(seed);
    const int64_t span = count * kMinutesPerInstance * kMinute;
    std::vector<EventInstance> instances;
    instances.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        int64_t start = static_cast<int64_t>(random() % static_cast<uint64_t>(span / (15 * kMinute))) * 15 * kMinute;
        int64_t length = (1 + static_cast<int64_t>(random() % 8)) * 15 * kMinute;
        const uint32_t kind = random() % 8;
        if (kind == 0) {
            length = 0;
        } else if (kind == 1 && !instances.empty()) {
            const EventInstance& other = instances[random() % instances.size()];
            start = other.start;
            length = other.end - other.start;
        }
        instances.emplace_back(i + 1, false, TimeRange(CDateTime(start), CDateTime(start + length)));
    }
    return instances;
}

// The blocks by a sweep over the instances in set order.
std::vector<std::pair<int64_t, int64_t>> Sweep(const CEventsSet& set)
{
    std::vector<std::pair<int64_t, int64_t>> blocks;
    for (const auto& entry : set.GetEvents()) {
        const int64_t start = entry.first.start;
        const int64_t end = std::max(entry.first.start, entry.first.end);
        if (!blocks.empty()) {
            auto& last = blocks.back();
            if (start < end ? start < last.second : (last.first < start && start < last.second)) {
                last.second = std::max(last.second, end);
                continue;
            }
        }
        blocks.emplace_back(start, end);
    }
    return blocks;
}

void Verify(CColumn& column)
{
    struct Collect : CBlockedEventsList::CBlocksReceiver {
        std::vector<std::pair<int64_t, int64_t>> blocks;
        void OnBlock(CBlockedEventsList::BlockData& block) override
        {
            if (block.needsLayout)
                std::abort();
            blocks.emplace_back(block.start.value, block.end.value);
        }
    } collect;
    column.EnumBlocks(collect);
    if (collect.blocks != Sweep(column)) {
        std::fprintf(stderr, "the blocks differ from the sweep\n");
        std::abort();
    }
}

// The instances of `columns` columns of `count` each, and the tenth of each
// column that is removed again, made anew for every run.
class CWorkload {
public:
    CWorkload(int count, int columns) : m_count(static_cast<size_t>(count)), m_columns(static_cast<size_t>(columns))
    {
        Renew();
    }

    // Instances come in the order they were made, which is random in time.
    void Renew()
    {
        m_instances.clear();
        m_doomed.clear();
        for (size_t c = 0; c < m_columns; ++c) {
            m_instances.push_back(MakeInstances(static_cast<int>(m_count), m_random()));
            m_doomed.emplace_back();
            std::sample(m_instances.back().begin(), m_instances.back().end(), std::back_inserter(m_doomed.back()),
                        m_count / 10, m_random);
            std::shuffle(m_doomed.back().begin(), m_doomed.back().end(), m_random);
        }
    }

    // The columns take their instances in turn, as the columns of a day view
    // do when the events of its names are loaded.
    template <typename Set>
    void Add(std::vector<Set>& sets, IDefferedFlags& flags) const
    {
        for (size_t i = 0; i < m_count; ++i)
            for (size_t c = 0; c < m_columns; ++c)
                sets[c].AddEvent(m_instances[c][i], flags);
    }

    template <typename Set>
    void Remove(std::vector<Set>& sets) const
    {
        for (size_t i = 0; i < m_doomed.front().size(); ++i)
            for (size_t c = 0; c < m_columns; ++c)
                sets[c].DeleteEvent(m_doomed[c][i]);
    }

private:
    size_t m_count;
    size_t m_columns;
    std::vector<std::vector<EventInstance>> m_instances;
    std::vector<std::vector<EventInstance>> m_doomed;
    std::mt19937 m_random{7};
};

std::string SizeKey(benchmark::State& state)
{
    return std::to_string(state.range(0)) + "x" + std::to_string(state.range(1));
}

// Runs on `columns` columns of `count` instances each; the time per column.
void BM_Blocking(benchmark::State& state)
{
    const int columns = static_cast<int>(state.range(1));
    CWorkload workload(static_cast<int>(state.range(0)), columns);

    std::vector<double> adds, removes;
    long blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        workload.Renew();
        EvictCpuCaches();
        state.ResumeTiming();
        std::vector<CColumn> set(static_cast<size_t>(columns));
        CFlags flags;
        const double t0 = CpuSeconds();
        workload.Add(set, flags);
        for (CColumn& column : set)
            column.LayOutBlocks();
        const double t1 = CpuSeconds();
        workload.Remove(set);
        for (CColumn& column : set)
            column.LayOutBlocks();
        const double t2 = CpuSeconds();
        adds.push_back((t1 - t0) / columns);
        removes.push_back((t2 - t1) / columns);
        state.PauseTiming();
        for (CColumn& column : set)
            Verify(column);
        blocks = static_cast<long>(set[0].GetBlockCount());
        state.ResumeTiming();
    }
    const std::string key = SizeKey(state);
    g_seconds["add" + key] = TenthPercentile(std::move(adds));
    g_seconds["remove" + key] = TenthPercentile(std::move(removes));
    state.counters["blocks"] = static_cast<double>(blocks);
}

// The event set alone: the same instances into sets that do no blocking.
void BM_EventSet(benchmark::State& state)
{
    class CPlainSet : public CEventsSet {
    public:
        std::unique_ptr<EventData> NewEventData() override { return std::make_unique<CColumn::CData>(); }
    };
    const int columns = static_cast<int>(state.range(1));
    CWorkload workload(static_cast<int>(state.range(0)), columns);
    std::vector<double> adds, removes;
    for (auto _ : state) {
        state.PauseTiming();
        workload.Renew();
        EvictCpuCaches();
        state.ResumeTiming();
        std::vector<CPlainSet> sets(static_cast<size_t>(columns));
        CFlags flags;
        const double t0 = CpuSeconds();
        workload.Add(sets, flags);
        const double t1 = CpuSeconds();
        workload.Remove(sets);
        const double t2 = CpuSeconds();
        adds.push_back((t1 - t0) / columns);
        removes.push_back((t2 - t1) / columns);
    }
    const std::string key = SizeKey(state);
    g_seconds["setadd" + key] = TenthPercentile(std::move(adds));
    g_seconds["setremove" + key] = TenthPercentile(std::move(removes));
}

// One column of 1,000, ten of 1,000 side by side, one of 10,000.
void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({1000, 1})->Args({1000, 10})->Args({10000, 1})->ArgNames({"instances", "columns"});
    // A set number of runs: each clears the caches first, which a run's
    // minimum time would not count.
    b->Unit(benchmark::kMicrosecond)->Iterations(40);
}

BENCHMARK(BM_EventSet)->Apply(Sizes);

BENCHMARK(BM_Blocking)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* key : {"add1000x1", "add1000x10", "add10000x1", "setadd1000x1", "setadd1000x10", "setadd10000x1"})
        if (!g_seconds.count(key))
            return 0;
    auto line = [](const char* what, const std::string& phase) {
        const double small = g_seconds[phase + "1000x1"];
        const double smallInMany = g_seconds[phase + "1000x10"];
        const double large = g_seconds[phase + "10000x1"];
        std::printf("%-16s 1,000: %7.3f ms, 10,000: %7.3f ms; ratio %5.2f"
                    " (1,000 as one of ten columns: %7.3f ms, ratio %5.2f)\n",
                    what, small * 1e3, large * 1e3, large / small, smallInMany * 1e3, large / smallInMany);
        return large / small;
    };
    std::printf("thread CPU time per column, tenth percentile of the runs; the one-column ratios must be at most 15\n");
    const double add = line("add and lay out", "add");
    const double remove = line("remove a tenth", "remove");
    line("event set add", "setadd");
    line("event set remove", "setremove");
    const bool met = add <= 15 && remove <= 15;
    if (!met)
        std::printf("MISSED: a one-column ratio is above 15\n");
    return met ? 0 : 1;
}
