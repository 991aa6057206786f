/*
 * Checks how a column gathers visible event instances into blocks of overlapping time and lays
 * each block out in lanes. A recording subclass is both the list and its own owner: it keeps the
 * lane, span and lane count it is handed and logs each block notification. Adding and deleting
 * regroup the blocks and notify at once, while lanes and spans are current only after
 * LayOutBlocks, so tests call that before comparing them. Fixed cases pin single rules such as
 * touching times and zero lengths. A closing random test compares the column with two slow, simple
 * models of grouping and layout.
 */
#include "views/framework/BlockedEventsList.h"

#include "model/UserImpl.h"
#include "tests/support/TimeUnits.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int64_t kMinute = 60;

// h(9, 30): 9:30 on the test's day, in local seconds.
int64_t h(int hour, int minute = 0)
{
    // Hours above 23 run on into the next day, so h(25) is 1:00 after midnight; the OverMidnight
    // case depends on this.
    return 86400 * 20000 + hour * kHour + minute * kMinute;
}

EventInstance Inst(int32_t id, int64_t start, int64_t end)
{
    // The times are passed on as given, so an end before the start reaches the column unchanged,
    // as the EndBeforeStart case needs.
    return EventInstance(id, false, TimeRange(CDateTime(start), CDateTime(end)));
}

class CFlags : public IDefferedFlags {
public:
    explicit CFlags(bool visible) : m_visible(visible) {}
    // Only flag 0 carries the visibility under test; every other flag reads as set.
    bool GetFlag(int32_t flag) override { return flag != 0 || m_visible; }

private:
    bool m_visible;
};

// A plain pair of seconds that compares member by member and prints readably when an expectation
// fails.
struct Range {
    int64_t start;
    int64_t end;
    bool operator==(const Range&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Range& range)
{
    return out << "[" << range.start << ", " << range.end << "]";
}

// One notification as received. When hasChanged is false, changed stays at zero, so the
// member-by-member comparison still works for calls that came without a changed range.
struct OwnerCall {
    Range block;
    bool hasChanged;
    Range changed;
    bool operator==(const OwnerCall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const OwnerCall& call)
{
    out << "block " << call.block;
    if (call.hasChanged)
        out << " changed " << call.changed;
    return out;
}

// A copy of one block's state, taken so that results can be compared after the column has moved
// on.
struct Block {
    Range range;
    int32_t count;
    int32_t lanes;
    bool operator==(const Block&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Block& block)
{
    return out << block.range << " x" << block.count << " lanes " << block.lanes;
}

// A column that records what it is told.
class CTestColumn : public CBlockedEventsList, public CBlockedEventsList::IOwner {
public:
    class CData : public CBlockedEventsList::EventData {
    public:
        // Counting the calls lets a test tell a block that was laid out again from one left alone,
        // even when lane and span come out the same.
        void SetLaneSpan(int32_t newLane, int32_t newSpan) override
        {
            lane = newLane;
            span = newSpan;
            ++told;
        }
        // Minus one is no valid lane or span, so an instance that was never laid out cannot pass
        // for one in lane 0.
        int32_t lane = -1;
        int32_t span = -1;
        int32_t told = 0;
    };
    class CBlock : public CBlockedEventsList::BlockData {
    public:
        void SetLaneCount(int32_t count) override { lanes = count; }
        // Stays 0 until the block's first layout; a laid out block has at least one lane.
        int32_t lanes = 0;
    };

    // The base receives the owner pointer before the calls member is constructed, so a
    // notification sent from the base constructor would write to a vector that does not exist yet.
    CTestColumn() : CBlockedEventsList(this) {}

    // These two factories are what make the static_casts in Data and Blocks valid: the instance
    // and block data cast there must be a CData and a CBlock.
    std::unique_ptr<CEventsSet::EventData> NewEventData() override { return std::make_unique<CData>(); }
    std::unique_ptr<BlockData> NewBlockData() override { return std::make_unique<CBlock>(); }

    // The ranges are copied by value, so the log stays valid after the caller's ranges are gone. A
    // null changed pointer is recorded as hasChanged false.
    void BlockChanged(CBlockedEventsList* list, const TimeRange& range, const TimeRange* changed) override
    {
        EXPECT_EQ(list, this);
        OwnerCall call{{range.start.value, range.end.value}, changed != nullptr, {}};
        if (changed != nullptr)
            call.changed = {changed->start.value, changed->end.value};
        calls.push_back(call);
    }

    // Returns true for a new instance, hidden or not, and false for one already held with the same
    // id and times.
    bool Add(const EventInstance& instance, bool visible = true)
    {
        CFlags flags(visible);
        return AddEvent(instance, flags);
    }

    // Copies the blocks in time order, whatever order the instances were added in. Range and count
    // are right straight after an add or delete, but lanes only reflects the last LayOutBlocks.
    std::vector<Block> Blocks()
    {
        struct Collect : CBlocksReceiver {
            std::vector<Block> blocks;
            void OnBlock(BlockData& block) override
            {
                blocks.push_back({{block.start.value, block.end.value},
                                  block.count,
                                  static_cast<CBlock&>(block).lanes});
            }
        } collect;
        EnumBlocks(collect);
        return collect.blocks;
    }

    // The instance must be held with exactly this id and these times, because the result of the
    // lookup is dereferenced unchecked.
    const CData& Data(const EventInstance& instance) const
    {
        return static_cast<const CData&>(*FindInstanceData(instance));
    }
    std::pair<int32_t, int32_t> LaneSpan(const EventInstance& instance) const
    {
        return {Data(instance).lane, Data(instance).span};
    }

    // Grows over the column's whole life; tests clear it just before the step whose notifications
    // they check.
    std::vector<OwnerCall> calls;
};

using LaneSpan = std::pair<int32_t, int32_t>;

// --- grouping and layout: the cases of a column's day ---------------------

struct LayoutCase {
    // Becomes part of the test's name, so it may hold only letters and digits and must be unique
    // within the suite.
    const char* name;
    std::vector<EventInstance> instances;
    std::vector<Block> blocks;
    std::vector<LaneSpan> laneSpans;  // per instance, in the order given
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

class BlockedLayout : public ::testing::TestWithParam<LayoutCase> {};

// Adds all instances first and lays out once. The spans are read by the instance's index, so a
// case must list one pair per instance or the loop reads past the end.
TEST_P(BlockedLayout, GroupsAndLaysOut)
{
    const LayoutCase& c = GetParam();
    CTestColumn column;
    for (const EventInstance& instance : c.instances)
        EXPECT_TRUE(column.Add(instance));
    column.LayOutBlocks();
    EXPECT_EQ(column.Blocks(), c.blocks);
    for (size_t i = 0; i < c.instances.size(); ++i)
        EXPECT_EQ(column.LaneSpan(c.instances[i]), c.laneSpans[i]) << "instance " << i;
}

// Each case lists instances, expected blocks as range, count and lanes, then lane and span per
// instance. Lanes are filled in set order, by start, then end, then id, not in the order of
// adding. In NestingShorterFirst, 9:00-10:00 sorts before 9:00-12:00 and takes lane 0, 10:30-12:00
// follows it there, and the long one gets lane 1. In IdenticalTimesOneLaneEach, ids 3, 1, 2 land
// in lanes 2, 0, 1. Ends are exclusive, so touching instances share no block.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockedLayout,
    ::testing::Values(
        LayoutCase{"Touching",
                   {Inst(1, h(9), h(10)), Inst(2, h(10), h(11))},
                   {{{h(9), h(10)}, 1, 1}, {{h(10), h(11)}, 1, 1}},
                   {{0, 1}, {0, 1}}},
        LayoutCase{"Overlapping",
                   {Inst(1, h(9), h(10)), Inst(2, h(9, 30), h(11))},
                   {{{h(9), h(11)}, 2, 2}},
                   {{0, 1}, {1, 1}}},
        // A, B, E, D: D follows A in lane 0 and widens over lane 1 (B ends
        // before D starts) but not lane 2 (E overlaps it).
        LayoutCase{"WideningStopsAtTheFirstOverlap",
                   {Inst(1, h(9), h(10)), Inst(2, h(9, 10), h(9, 50)), Inst(3, h(9, 20), h(10, 30)),
                    Inst(4, h(10), h(11))},
                   {{{h(9), h(11)}, 4, 3}},
                   {{0, 1}, {1, 1}, {2, 1}, {0, 2}}},
        LayoutCase{"NestingShorterFirst",
                   {Inst(1, h(9), h(12)), Inst(2, h(9), h(10)), Inst(3, h(10, 30), h(12))},
                   {{{h(9), h(12)}, 3, 2}},
                   {{1, 1}, {0, 1}, {0, 1}}},
        LayoutCase{"IdenticalTimesOneLaneEach",
                   {Inst(3, h(9), h(10)), Inst(1, h(9), h(10)), Inst(2, h(9), h(10))},
                   {{{h(9), h(10)}, 3, 3}},
                   {{2, 1}, {0, 1}, {1, 1}}},
        LayoutCase{"ZeroLengthAtABlockStartStandsAlone",
                   {Inst(1, h(9), h(10)), Inst(2, h(9), h(9))},
                   {{{h(9), h(9)}, 1, 1}, {{h(9), h(10)}, 1, 1}},
                   {{0, 1}, {0, 1}}},
        LayoutCase{"ZeroLengthInsideJoins",
                   {Inst(1, h(9), h(10)), Inst(2, h(9, 30), h(9, 30))},
                   {{{h(9), h(10)}, 2, 2}},
                   {{0, 1}, {1, 1}}},
        LayoutCase{"ZeroLengthAtABlockEndStandsAlone",
                   {Inst(1, h(9), h(10)), Inst(2, h(10), h(10)), Inst(3, h(10), h(11))},
                   {{{h(9), h(10)}, 1, 1}, {{h(10), h(10)}, 1, 1}, {{h(10), h(11)}, 1, 1}},
                   {{0, 1}, {0, 1}, {0, 1}}},
        LayoutCase{"IdenticalZeroLengthAreBlocksEach",
                   {Inst(7, h(12), h(12)), Inst(5, h(12), h(12))},
                   {{{h(12), h(12)}, 1, 1}, {{h(12), h(12)}, 1, 1}},
                   {{0, 1}, {0, 1}}},
        LayoutCase{"OverMidnight",
                   {Inst(1, h(23), h(25)), Inst(2, h(24, 30), h(26)), Inst(3, h(26), h(27))},
                   {{{h(23), h(26)}, 2, 2}, {{h(26), h(27)}, 1, 1}},
                   {{0, 1}, {1, 1}, {0, 1}}},
        // An end before the start counts as a zero-length instance.
        LayoutCase{"EndBeforeStart",
                   {Inst(1, h(9), h(10)), Inst(2, h(9, 30), h(8))},
                   {{{h(9), h(10)}, 2, 2}},
                   {{0, 1}, {1, 1}}},
        // A staircase: each overlaps the next only; two lanes, alternating.
        LayoutCase{"Chain",
                   {Inst(1, h(9), h(10)), Inst(2, h(9, 45), h(11)), Inst(3, h(10, 45), h(12)),
                    Inst(4, h(11, 45), h(13))},
                   {{{h(9), h(13)}, 4, 2}},
                   {{0, 1}, {1, 1}, {0, 1}, {1, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockedEventsMerge, ABridgingInstanceAbsorbsTheBlocksItReaches)
{
    CTestColumn column;
    column.Add(Inst(1, h(9), h(10)));
    column.Add(Inst(2, h(14), h(15)));
    // Added last but lying between the other two, so the blocks must be kept sorted by time rather
    // than by arrival.
    column.Add(Inst(3, h(12), h(13)));
    EXPECT_EQ(column.Blocks().size(), 3u);
    EXPECT_EQ(column.Blocks()[1].range, (Range{h(12), h(13)}));
    column.calls.clear();

    // Overlaps all three blocks. The three short instances follow one another in lane 0 and this
    // one takes lane 1, hence four instances in two lanes.
    column.Add(Inst(4, h(9, 30), h(14, 30)));
    column.LayOutBlocks();
    EXPECT_EQ(column.Blocks(), (std::vector<Block>{{{h(9), h(15)}, 4, 2}}));
    // A merge is told once, with the full range of the resulting block and the added instance's
    // own times, not once per absorbed block.
    EXPECT_EQ(column.calls,
              (std::vector<OwnerCall>{{{h(9), h(15)}, true, {h(9, 30), h(14, 30)}}}));
}

TEST(BlockedEventsMerge, ManyLanes)
{
    CTestColumn column;
    // Twelve instances that all contain 12:00, then one that overlaps the
    // last six of them.
    for (int32_t i = 0; i < 12; ++i)
        column.Add(Inst(100 + i, h(11, i), h(13, i)));
    // Instance 105 in lane 5 ends at exactly 13:05. Touching is not overlapping, so the span
    // reaches over lane 5 and is 6; instance 106 ends at 13:06 and stops it there.
    column.Add(Inst(1, h(13, 5), h(14)));
    column.LayOutBlocks();
    EXPECT_EQ(column.Blocks(), (std::vector<Block>{{{h(11), h(14)}, 13, 12}}));
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(column.LaneSpan(Inst(100 + i, h(11, i), h(13, i))), (LaneSpan{i, 1}));
    // It follows lane 0 and widens over lanes 1 to 5, which end by 13:05.
    EXPECT_EQ(column.LaneSpan(Inst(1, h(13, 5), h(14))), (LaneSpan{0, 6}));
}

// --- deleting -------------------------------------------------------------

TEST(BlockedEventsDelete, TheMiddleOfAChainSplitsTheBlock)
{
    CTestColumn column;
    column.Add(Inst(1, h(9), h(10)));
    column.Add(Inst(2, h(9, 45), h(11)));
    column.Add(Inst(3, h(10, 45), h(12)));
    column.LayOutBlocks();
    column.calls.clear();

    column.DeleteEvent(Inst(2, h(9, 45), h(11)));
    // The delete reports the block's extent from before the split, 9:00 to 12:00, in a single
    // call, and does so before any layout. The owner thus learns of the whole area that may look
    // different.
    EXPECT_EQ(column.calls, (std::vector<OwnerCall>{{{h(9), h(12)}, true, {h(9, 45), h(11)}}}));
    column.LayOutBlocks();
    EXPECT_EQ(column.Blocks(), (std::vector<Block>{{{h(9), h(10)}, 1, 1}, {{h(10, 45), h(12)}, 1, 1}}));
    EXPECT_EQ(column.LaneSpan(Inst(3, h(10, 45), h(12))), (LaneSpan{0, 1}));
}

// A zero-length instance that is a block of its own must dissolve its own
// block, not the neighbour that starts or ends at the same moment.
struct ZeroDeleteCase {
    const char* name;
    std::vector<EventInstance> instances;
    EventInstance removed;
    std::vector<Block> before;
    std::vector<Block> after;
    // The only notification the delete may cause: the extent of the block that held the instance,
    // with the instance's own times as the changed range.
    OwnerCall told;
};

void PrintTo(const ZeroDeleteCase& c, std::ostream* out)
{
    *out << c.name;
}

class BlockedZeroDelete : public ::testing::TestWithParam<ZeroDeleteCase> {};

TEST_P(BlockedZeroDelete, DissolvesItsOwnBlock)
{
    const ZeroDeleteCase& c = GetParam();
    CTestColumn column;
    for (const EventInstance& instance : c.instances)
        column.Add(instance);
    column.LayOutBlocks();
    // Stops here if the starting blocks are wrong, since the outcome of the delete would then
    // prove nothing.
    ASSERT_EQ(column.Blocks(), c.before);
    column.calls.clear();
    column.DeleteEvent(c.removed);
    column.LayOutBlocks();
    EXPECT_EQ(column.Blocks(), c.after);
    EXPECT_EQ(column.calls, (std::vector<OwnerCall>{c.told}));
}

// In AtABlockStart the 9:00-9:00 block and the 9:00-11:00 block share a start, so finding the
// block by start time alone could take the wrong one; AtABlockEnd has neighbours on both sides of
// 10:00. InsideABlock is the contrast: the instance belongs to the larger block, which survives
// with one instance and one lane, and the owner is told 9:00-11:00 rather than the empty range.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockedZeroDelete,
    ::testing::Values(
        ZeroDeleteCase{"AtABlockStart",
                       {Inst(1, h(9), h(10)), Inst(2, h(9, 30), h(11)), Inst(3, h(9), h(9))},
                       Inst(3, h(9), h(9)),
                       {{{h(9), h(9)}, 1, 1}, {{h(9), h(11)}, 2, 2}},
                       {{{h(9), h(11)}, 2, 2}},
                       {{h(9), h(9)}, true, {h(9), h(9)}}},
        ZeroDeleteCase{"AtABlockEnd",
                       {Inst(1, h(9), h(10)), Inst(2, h(9, 30), h(10)), Inst(3, h(10), h(10)),
                        Inst(4, h(10), h(12))},
                       Inst(3, h(10), h(10)),
                       {{{h(9), h(10)}, 2, 2}, {{h(10), h(10)}, 1, 1}, {{h(10), h(12)}, 1, 1}},
                       {{{h(9), h(10)}, 2, 2}, {{h(10), h(12)}, 1, 1}},
                       {{h(10), h(10)}, true, {h(10), h(10)}}},
        ZeroDeleteCase{"InFreeTime",
                       {Inst(1, h(9), h(10)), Inst(2, h(13), h(13)), Inst(3, h(15), h(16))},
                       Inst(2, h(13), h(13)),
                       {{{h(9), h(10)}, 1, 1}, {{h(13), h(13)}, 1, 1}, {{h(15), h(16)}, 1, 1}},
                       {{{h(9), h(10)}, 1, 1}, {{h(15), h(16)}, 1, 1}},
                       {{h(13), h(13)}, true, {h(13), h(13)}}},
        ZeroDeleteCase{"InsideABlock",
                       {Inst(1, h(9), h(11)), Inst(2, h(10), h(10))},
                       Inst(2, h(10), h(10)),
                       {{{h(9), h(11)}, 2, 2}},
                       {{{h(9), h(11)}, 1, 1}},
                       {{h(9), h(11)}, true, {h(10), h(10)}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockedEventsHidden, HiddenInstancesStayOutOfTheBlocks)
{
    CTestColumn column;
    // A hidden instance is held and counted, but forms no block and causes no notification.
    EXPECT_TRUE(column.Add(Inst(1, h(9), h(10)), false));
    EXPECT_EQ(column.GetCount(), 1u);
    EXPECT_TRUE(column.Blocks().empty());
    EXPECT_TRUE(column.calls.empty());

    column.Add(Inst(2, h(9, 30), h(10, 30)));
    // Deleting the hidden instance must leave the block of event 2 alone, although their times
    // overlap.
    column.DeleteEvent(Inst(1, h(9), h(10)));
    EXPECT_EQ(column.calls.size(), 1u);  // the visible add only
    // The same id and times are already held, so the add is refused and the owner hears nothing.
    EXPECT_FALSE(column.Add(Inst(2, h(9, 30), h(10, 30))));
    EXPECT_EQ(column.calls.size(), 1u);
}

TEST(BlockedEventsDeleteIf, KeepsTheBlocksConsistent)
{
    CTestColumn column;
    column.Add(Inst(1, h(9), h(10)));
    column.Add(Inst(2, h(9, 30), h(11)));
    // Event 1 is held a second time at other times, since id and times together identify an
    // instance. The first three instances form one block from 9:00 to 12:00.
    column.Add(Inst(1, h(10, 30), h(12)));
    column.Add(Inst(3, h(14), h(15)));
    // Both instances of event 1 go, one from each end of the block, which must shrink to
    // 9:30-11:00. The result is the number of instances removed.
    EXPECT_EQ(column.DeleteEventsIf(CEventIdIsCondition(1)), 2);
    column.LayOutBlocks();
    EXPECT_EQ(column.Blocks(), (std::vector<Block>{{{h(9, 30), h(11)}, 1, 1}, {{h(14), h(15)}, 1, 1}}));
}

TEST(BlockedEventsRebuild, TellsEveryOldAndNewBlockAndRemoveAllTellsNone)
{
    CTestColumn column;
    column.Add(Inst(1, h(9), h(10)));
    column.Add(Inst(2, h(9, 30), h(11)));
    column.Add(Inst(3, h(14), h(15)));
    // The user may no longer see event 2.
    class CHide2 : public IEventInstancesSet::CEventsReceiver {
    public:
        // The flags byte is passed by reference, so clearing the bit changes the stored instance
        // itself.
        void ReceiveEvent(const EventInstance& instance, uint8_t& data) override
        {
            if (instance.eventID == 2)
                data &= static_cast<uint8_t>(~CEventsSet::kVisibleBit);
        }
    } hide;
    // Walking changes flags only. The blocks still include event 2 until RebuildBlocks runs, which
    // is why the old 9:00-11:00 block is reported below.
    column.WalkEvents(hide);
    column.calls.clear();

    column.RebuildBlocks();
    // The old blocks come first, then the new ones, all without a changed range. The 14:00-15:00
    // block is in both sets and is therefore told twice.
    EXPECT_EQ(column.calls, (std::vector<OwnerCall>{{{h(9), h(11)}, false, {}},
                                                    {{h(14), h(15)}, false, {}},
                                                    {{h(9), h(10)}, false, {}},
                                                    {{h(14), h(15)}, false, {}}}));
    column.calls.clear();
    column.RemoveAll();
    EXPECT_TRUE(column.calls.empty());
    EXPECT_TRUE(column.Blocks().empty());
    EXPECT_EQ(column.GetCount(), 0u);
}

TEST(BlockedEventsLayout, OnlyMarkedBlocksAreLaidOutAgain)
{
    CTestColumn column;
    const EventInstance first = Inst(1, h(9), h(10));
    const EventInstance later = Inst(2, h(14), h(15));
    column.Add(first);
    column.Add(later);
    column.LayOutBlocks();
    // Overlaps only the afternoon block, so the second layout must reach event 2 again and leave
    // event 1 at one call.
    column.Add(Inst(3, h(14, 30), h(16)));
    column.LayOutBlocks();
    EXPECT_EQ(column.Data(first).told, 1);
    EXPECT_EQ(column.Data(later).told, 2);
}

// --- against a plain model of the rules -----------------------------------

// Blocks by a sweep over the visible instances in set order.
std::vector<std::pair<Range, int32_t>> SweepBlocks(const CEventsSet& set)
{
    std::vector<std::pair<Range, int32_t>> blocks;
    for (const auto& [instance, data] : set.GetEvents()) {
        if (!(data->flags & CEventsSet::kVisibleBit))
            continue;
        const int64_t start = instance.start;
        // An end before the start is raised to the start, making the instance zero-length.
        const int64_t end = std::max(instance.start, instance.end);
        if (!blocks.empty()) {
            Range& last = blocks.back().first;
            // An instance with length joins if it starts before the block ends; one starting at
            // 10:00 does not join a block ending at 10:00. A zero-length one must lie strictly
            // inside, so two at 12:00 stay apart, as 12:00 is not before the first one's end.
            const bool joins = start < end ? start < last.end : (last.start < start && start < last.end);
            if (joins) {
                // A nested instance may end before the block does, so the later end is kept.
                last.end = std::max(last.end, end);
                ++blocks.back().second;
                continue;
            }
        }
        blocks.push_back({{start, end}, 1});
    }
    return blocks;
}

// Lanes and spans of one block's instances (in set order), done the slow way.
std::vector<LaneSpan> SlowLayout(const std::vector<Range>& items)
{
    auto overlap = [](const Range& a, const Range& b) { return a.start < b.end && b.start < a.end; };
    std::vector<LaneSpan> result(items.size(), {0, 0});
    // Placed instances whose span has not been stopped yet.
    std::vector<size_t> waiting;
    int32_t lane = 0;
    for (;;) {
        std::vector<size_t> members;
        for (size_t i = 0; i < items.size(); ++i) {
            if (result[i].second != 0)
                continue;
            // Comparing with the last member is enough: members follow one another without
            // overlap, so the last one has the latest end. The first unplaced item is always
            // taken, so every pass makes progress and the loop ends.
            if (members.empty() || items[i].start >= items[members.back()].end) {
                members.push_back(i);
                result[i] = {lane, 1};
            }
        }
        if (members.empty())
            break;
        std::vector<size_t> still;
        // An instance widens by one lane if no member of this lane overlaps it; otherwise it
        // leaves the waiting list for good, even if a later lane would be free. In
        // WideningStopsAtTheFirstOverlap, the 10:00-11:00 instance in lane 0 passes lane 1, which
        // ends at 9:50, and gets span 2, then is stopped by 9:20-10:30 in lane 2.
        for (size_t w : waiting) {
            const bool blocked = std::any_of(members.begin(), members.end(),
                                             [&](size_t m) { return overlap(items[m], items[w]); });
            if (!blocked) {
                ++result[w].second;
                still.push_back(w);
            }
        }
        // This lane's members join only after the check, or each would be tested against itself.
        still.insert(still.end(), members.begin(), members.end());
        waiting = still;
        ++lane;
    }
    return result;
}

TEST(BlockedEventsModel, RandomAddsAndDeletesMatchTheSweep)
{
    // The fixed seed, together with plain remainders instead of library distributions, gives the
    // same sequence on every platform, so a failing round can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 60; ++round) {
        // Most rounds on one day; the rest spread over weeks, with well over
        // a hundred blocks at a time.
        const uint32_t slots = round < 40 ? 24 : 2000;
        CTestColumn column;
        std::vector<EventInstance> held;
        const int steps = round < 40 ? 200 : 600;
        for (int step = 0; step < steps; ++step) {
            if (!held.empty() && random() % 3 == 0) {
                const size_t index = random() % held.size();
                // The delete must come before the erase, which moves another instance into this
                // index.
                column.DeleteEvent(held[index]);
                held.erase(held.begin() + static_cast<long>(index));
            } else {
                // Coarse times so that equal starts, ends and zero lengths are common.
                const int64_t start = h(8) + static_cast<int64_t>(random() % slots) * 15 * kMinute;
                const int64_t length = static_cast<int64_t>(random() % 5) * 15 * kMinute;
                // The ids run from -2 to 3, so negative ids are covered and exact duplicates do
                // occur.
                const EventInstance instance = Inst(static_cast<int32_t>(random() % 6) - 2, start, start + length);
                // About one in eight is hidden. Only accepted instances are remembered, so a
                // refused duplicate is not listed twice; hidden ones are remembered and get
                // deleted too.
                if (column.Add(instance, random() % 8 != 0))
                    held.push_back(instance);
            }
            // Laying out only every seventh step lets several changes pile up on blocks still
            // waiting for layout.
            if (step % 7 == 0)
                column.LayOutBlocks();
        }
        // The last steps of a round fall after its last regular layout, so lanes and spans may be
        // out of date without this.
        column.LayOutBlocks();
        // Confirms that the spread-out rounds really exercise a long list of blocks.
        if (slots > 24) {
            EXPECT_GT(column.GetBlockCount(), 100u);
        }

        const auto expected = SweepBlocks(column);
        const std::vector<Block> blocks = column.Blocks();
        ASSERT_EQ(blocks.size(), expected.size()) << "round " << round;
        // Runs through the set once alongside the blocks, which works because each block's visible
        // instances are consecutive in set order.
        auto it = column.GetEvents().begin();
        for (size_t b = 0; b < blocks.size(); ++b) {
            ASSERT_EQ(blocks[b].range, expected[b].first) << "round " << round << " block " << b;
            ASSERT_EQ(blocks[b].count, expected[b].second);
            std::vector<Range> items;
            std::vector<EventInstance> members;
            // Takes as many visible instances as the block counts, skipping hidden ones. There is
            // no check for the end of the set: the count was just asserted equal to the sweep's,
            // which is taken from this same set.
            while (static_cast<int32_t>(members.size()) < blocks[b].count) {
                if (it->second->flags & CEventsSet::kVisibleBit) {
                    // The slow layout gets the raised end, while members keeps the original times
                    // that the lookup by instance needs.
                    items.push_back({it->first.start, std::max(it->first.start, it->first.end)});
                    members.push_back(it->first);
                }
                ++it;
            }
            const std::vector<LaneSpan> slow = SlowLayout(items);
            int32_t lanes = 0;
            for (size_t i = 0; i < members.size(); ++i) {
                ASSERT_EQ(column.LaneSpan(members[i]), slow[i])
                    << "round " << round << " block " << b << " " << blocks[b] << " instance " << members[i].eventID
                    << " " << members[i].start << "-" << members[i].end;
                // The lane count is the highest lane used plus one; spans cannot add to it, as
                // they widen only over lanes that have members.
                lanes = std::max(lanes, slow[i].first + 1);
            }
            EXPECT_EQ(blocks[b].lanes, lanes);
        }
    }
}

}  // namespace
