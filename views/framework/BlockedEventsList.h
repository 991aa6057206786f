// CBlockedEventsList: the event instances of one grid column (or planner
// row) grouped into blocks of overlapping instances, each laid out in lanes
// so that overlapping events stand side by side.
//
// Rules the users of this class rely on:
// - Two ranges overlap when each starts strictly before the other ends;
//   ranges that only touch do not. An instance whose end lies before its
//   start is blocked as if it were zero-length at its start.
// - A block is a maximal group of visible instances (stored flag bit 0)
//   chained by overlaps; blocks are disjoint and kept in time order (each
//   ends at or before the next starts). Instances the user may not see are
//   held in the set but lie in no block.
// - A zero-length instance [t, t] inside a block (start < t < end) belongs to
//   it; one anywhere else (at a block's start or end, or in free time) is a
//   block of its own, placed before a block that starts at t. Several such
//   instances at the same t are as many identical blocks.
// - The owner hears BlockChanged for the old range of every block that an
//   add or a delete changes (with the instance's range), and for every block
//   that RebuildBlocks drops or makes (without). RemoveAll tells nobody.
// - LayOutBlocks gives the instances of every changed block a lane and a
//   span: lane by lane, the first unplaced instance in the order of the
//   ranges' starts (set order, but for one that takes a day's last cell's
//   room, SetRoom) is taken,
//   then each one that starts at or after the end of the last one taken
//   (touching is allowed). An instance then widens over the following lanes
//   up to the first that holds an instance overlapping it. With W the width
//   and L the lane count, lane i with span s covers W*i/L to W*(i+s)/L.
//
// Adding, deleting and finding cost logarithmic time plus the size of the
// block concerned (and a short move within the blocks' run, or of the list
// of runs when one splits or empties); LayOutBlocks walks the block list and looks at the
// instances of the marked blocks only. Each block keeps its instances in an
// array of its own, so laying out and splitting a block never walk the set.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "model/EventInstance.h"
#include "model/TimeRange.h"

class CBlockedEventsList : public CEventsSet {
public:
    class BlockData {
    public:
        virtual ~BlockData() = default;
        // Told the number of lanes after each layout; nothing here.
        virtual void SetLaneCount(int32_t lanes) { (void)lanes; }

        // Visible instances in the block.
        int32_t count = 0;
        // The union of the instances' ranges.
        CDateTime start{int64_t{0}};
        CDateTime end{int64_t{0}};
        bool needsLayout = false;
    };

    class EventData : public CEventsSet::EventData {
    public:
        // Told the lane and span of the instance after each layout of its block.
        virtual void SetLaneSpan(int32_t lane, int32_t span) = 0;
    };

    class IOwner {
    public:
        virtual ~IOwner() = default;
        // range: the block's range (before the change); changed: the range of
        // the instance added or deleted, nullptr when the whole list is rebuilt.
        virtual void BlockChanged(CBlockedEventsList* list, const TimeRange& range, const TimeRange* changed) = 0;
    };

    class CBlocksReceiver {
    public:
        virtual ~CBlocksReceiver() = default;
        // Must not change the list.
        virtual void OnBlock(BlockData& block) = 0;
    };

    // owner is not owned and may be nullptr (nobody is told).
    explicit CBlockedEventsList(IOwner* owner);
    ~CBlockedEventsList() override;

    bool AddEvent(const EventInstance& instance, IDefferedFlags& flags) override;
    void DeleteEvent(EventInstance instance) override;
    void RemoveAll() override;

    // Must return a CBlockedEventsList::EventData.
    std::unique_ptr<CEventsSet::EventData> NewEventData() override = 0;
    // A new block with count 0 and no layout mark.
    virtual std::unique_ptr<BlockData> NewBlockData() = 0;

    // Visits the blocks in time order, each with its visible instances in
    // set order (a zero-length block with its one instance); must not change
    // the list.
    class CBlockWalker {
    public:
        enum Visit { kSkip, kEnter, kStop };
        virtual ~CBlockWalker() = default;
        // Whether to visit the block's instances, or to end the walk.
        virtual Visit OnBlock(BlockData& block) = 0;
        virtual void OnInstance(BlockData& block, const EventInstance& instance, EventData& data) = 0;
    };

    void LayOutBlocks();
    void EnumBlocks(CBlocksReceiver& receiver);
    void WalkBlocks(CBlockWalker& walker);
    // Drops every block and groups the visible instances again (after their
    // flags were recomputed for another user).
    void RebuildBlocks();

    size_t GetBlockCount() const { return m_blocks.Size(); }

    // How long an instance of no length lasts in the blocks and lanes: 0
    // keeps it a point (the rules above); the printed grids give it a cell
    // of their grid, so that its box has room and stands beside the others
    // instead of under them; one before its day's window (SetRoom) stays a
    // point, out of the window. Set before instances are added.
    // Lays the blocks out again when the extent changes.
    void SetZeroLengthExtent(int64_t seconds);
    int64_t GetZeroLengthExtent() const { return m_zeroExtent; }
    // How long any instance lasts at least in the blocks and lanes, from
    // where its box starts (not before its day's window; one that ends
    // before its window starts has no box there and is not lengthened into
    // it): a drawer that
    // widens a short box to a least width (the printed frame) sets the time
    // that width shows, so that the widened box is not drawn over the next.
    // In a day's last cell it takes the room as an instance of no length
    // does (SetRoom). 0 (the default): none. Lays the blocks out again when
    // it changes.
    void SetLeastExtent(int64_t seconds);
    int64_t GetLeastExtent() const { return m_leastExtent; }
    // The times the owner shows: from dayStart to dayEnd (seconds into a
    // day) of each day from firstDay to lastDay. A box that starts in a day's
    // last cell and runs past its end (one of no length lasts a cell) would
    // be cut there to a sliver, to nothing at the last minute, where hidden
    // time or the owner's end follows: it takes that cell's room instead, and
    // is blocked over that room so that an event it then covers stands beside
    // it. Where the next day's cells follow at once, only a box of no length
    // does (an event that goes on is drawn on). Nothing of the kind without a
    // room. Lays the blocks out again when the room changes.
    void SetRoom(int64_t firstDay, int64_t lastDay, int64_t dayStart, int64_t dayEnd);
    // The range an instance occupies in the blocks: from its start, or from
    // the last cell's start where it takes that cell's room (so the ranges'
    // starts may not follow the instances' order).
    TimeRange BlockRange(const EventInstance& instance) const;

private:
    // Blocks ordered by end, then start, then creation: the time order of
    // the blocks, with identical zero-length blocks in the order they came.
    // A block grows in place: joining and absorbing keep the blocks
    // disjoint, so its place in this order never changes.
    struct BlockKey {
        int64_t end;
        int64_t start;
        uint64_t sequence;
    };
    // Without branches, as searches use it: see PartitionPoint.
    static bool KeyLess(const BlockKey& x, const BlockKey& y)
    {
        const bool startBefore = (x.start < y.start) | ((x.start == y.start) & (x.sequence < y.sequence));
        return (x.end < y.end) | ((x.end == y.end) & startBefore);
    }
    // A visible instance of a block, in set order within the block.
    struct Member {
        EventInstance instance;
        EventData* data;
    };
    using Members = std::vector<Member>;
    struct BlockEntry {
        BlockKey key;
        std::unique_ptr<BlockData> block;
        Members members;
    };

    // The blocks in that order, in contiguous runs of at most kMaxRun, with
    // the last key of each run beside: a search reads those keys and then
    // one run, where a tree would chase a node per level through memory.
    // A position stays valid while entries after it are erased.
    class CBlockStore {
    public:
        struct Pos {
            size_t run = 0;
            size_t index = 0;
            friend bool operator==(const Pos&, const Pos&) = default;
        };
        Pos Begin() const { return {}; }
        Pos End() const { return {m_runs.size(), 0}; }
        Pos Next(Pos pos) const
        {
            if (++pos.index == m_runs[pos.run].size())
                pos = {pos.run + 1, 0};
            return pos;
        }
        BlockEntry& At(Pos pos) { return m_runs[pos.run][pos.index]; }
        size_t Size() const { return m_size; }
        // The first entry that orders after key, or not before it.
        Pos UpperBound(const BlockKey& key) const;
        Pos LowerBound(const BlockKey& key) const;
        // Inserts entry before pos, where the order keeps it; its position.
        Pos Insert(Pos pos, BlockEntry entry);
        // The position of the entry after the one erased.
        Pos Erase(Pos pos);
        // The entry's place in the order must not change.
        void SetKey(Pos pos, const BlockKey& key);
        void Clear();
        template <typename F>
        void ForEach(F&& visit)
        {
            for (std::vector<BlockEntry>& run : m_runs)
                for (BlockEntry& entry : run)
                    visit(entry);
        }

    private:
        static constexpr size_t kMaxRun = 64;
        template <bool kUpper>
        Pos Bound(const BlockKey& key) const;

        std::vector<std::vector<BlockEntry>> m_runs;  // never empty
        std::vector<BlockKey> m_lastKeys;
        size_t m_size = 0;
    };
    using Pos = CBlockStore::Pos;

    static bool IsVisible(const CEventsSet::EventData& data) { return (data.flags & kVisibleBit) != 0; }

    const BlockEntry& Place(const Member& member);
    // A new block of these instances (in set order, chained by overlaps)
    // before hint.
    Pos AddBlock(Pos hint, Members members);
    static void SortBySetOrder(Members& members);
    Pos FindBlockOf(const TimeRange& range);
    // A zero-length block [t, t] stands for any zero-length instance at t:
    // the run of such blocks hands its instances out in set order.
    std::vector<Member> RunMembers(Pos first, Pos last);
    void LayOutBlock(BlockData& block, const Members& members);
    // LayOutBlock where the clock shows some of the starts twice.
    void LayOutBlockInTimeOrder(BlockData& block, const Members& members);
    void Tell(const TimeRange& range, const TimeRange* changed);

    // Buffers of LayOutBlock, kept between blocks.
    struct Scratch {
        std::vector<size_t> order;
        std::vector<int64_t> starts;
        std::vector<int64_t> ends;
        std::vector<int32_t> lanes;
        std::vector<int32_t> spans;
        std::vector<size_t> next;
        std::vector<size_t> waiting;
        std::vector<size_t> lane;
    };

    IOwner* m_owner;
    CBlockStore m_blocks;
    Scratch m_scratch;
    uint64_t m_nextSequence = 1;
    int64_t m_zeroExtent = 0;
    int64_t m_leastExtent = 0;
    // No room: no first day before the last.
    int64_t m_roomFirstDay = 1;
    int64_t m_roomLastDay = 0;
    int64_t m_roomDayStart = 0;
    int64_t m_roomDayEnd = 0;
};
