// Overlap blocking of one grid column at two sizes: 1,000 and 10,000
// instances are added and laid out, then a tenth of them is removed (with a
// layout after the removals). The time span grows with the count, so both
// sizes have the same mean block size and lane count; a quarter of the
// instances are zero-length or copies of another's times. After each run the
// blocks are checked against a plain sweep over the instances.
//
// The program prints the 10,000 : 1,000 ratio of each phase for one column
// and fails when either is above 15. A column of 1,000 fits the processor's
// caches where one of 10,000 does not, so the ratio also measures the cache:
// bare std::maps of the same instances (the last line printed, the floor of
// the event set every column stands on) show about 50. For comparison the
// 1,000 case also runs as ten columns that take their instances in turn, as
// a day view's columns do, in the same memory as one column of 10,000
// (printed, not checked); anything quadratic in the column would make that
// ratio 100.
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

// Runs on `columns` columns of `count` instances each; the time per column.
void BM_Blocking(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int columns = static_cast<int>(state.range(1));
    std::vector<std::vector<EventInstance>> instances;
    std::vector<std::vector<EventInstance>> doomed(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        instances.push_back(MakeInstances(count, 1234 + static_cast<uint32_t>(c)));
        std::mt19937 random(99 + static_cast<uint32_t>(c));
        std::sample(instances.back().begin(), instances.back().end(), std::back_inserter(doomed[c]), count / 10,
                    random);
        std::shuffle(doomed[c].begin(), doomed[c].end(), random);
    }

    // The fastest run of each phase: other work on the machine only ever
    // slows a run down.
    double add = 1e9;
    double remove = 1e9;
    long blocks = 0;
    for (auto _ : state) {
        std::vector<CColumn> set(static_cast<size_t>(columns));
        CFlags flags;
        // The columns take their instances in turn, as the columns of a day
        // view do when the events of its names are loaded.
        const double t0 = CpuSeconds();
        for (size_t i = 0; i < static_cast<size_t>(count); ++i)
            for (int c = 0; c < columns; ++c)
                set[c].AddEvent(instances[c][i], flags);
        for (CColumn& column : set)
            column.LayOutBlocks();
        const double t1 = CpuSeconds();
        for (size_t i = 0; i < doomed[0].size(); ++i)
            for (int c = 0; c < columns; ++c)
                set[c].DeleteEvent(doomed[c][i]);
        for (CColumn& column : set)
            column.LayOutBlocks();
        const double t2 = CpuSeconds();
        add = std::min(add, (t1 - t0) / columns);
        remove = std::min(remove, (t2 - t1) / columns);
        state.PauseTiming();
        for (CColumn& column : set)
            Verify(column);
        blocks = static_cast<long>(set[0].GetBlockCount());
        state.ResumeTiming();
    }
    const std::string key = std::to_string(count) + "x" + std::to_string(columns);
    g_seconds["add" + key] = add;
    g_seconds["remove" + key] = remove;
    state.counters["blocks"] = static_cast<double>(blocks);
}

// The floor: the same instances into bare ordered maps, one allocation each.
void BM_BareMap(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int columns = static_cast<int>(state.range(1));
    std::vector<std::vector<EventInstance>> instances;
    for (int c = 0; c < columns; ++c)
        instances.push_back(MakeInstances(count, 1234 + static_cast<uint32_t>(c)));
    double add = 1e9;
    for (auto _ : state) {
        std::vector<std::map<EventInstance, std::unique_ptr<CColumn::CData>>> maps(static_cast<size_t>(columns));
        const double t0 = CpuSeconds();
        for (size_t i = 0; i < static_cast<size_t>(count); ++i)
            for (int c = 0; c < columns; ++c)
                maps[c].emplace(instances[c][i], std::make_unique<CColumn::CData>());
        add = std::min(add, (CpuSeconds() - t0) / columns);
    }
    g_seconds["bare" + std::to_string(count) + "x" + std::to_string(columns)] = add;
}

// One column of 1,000, ten of 1,000 side by side, one of 10,000.
void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({1000, 1})->Args({1000, 10})->Args({10000, 1})->ArgNames({"instances", "columns"});
    b->Unit(benchmark::kMicrosecond)->MinTime(0.5);
}

BENCHMARK(BM_BareMap)->Apply(Sizes);

BENCHMARK(BM_Blocking)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* key : {"add1000x1", "add1000x10", "add10000x1", "bare1000x1", "bare1000x10", "bare10000x1"})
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
    std::printf("thread CPU time per column, fastest run; the one-column ratios must be at most 15\n");
    const double add = line("add and lay out", "add");
    const double remove = line("remove a tenth", "remove");
    line("bare std::map", "bare");
    return add <= 15 && remove <= 15 ? 0 : 1;
}
