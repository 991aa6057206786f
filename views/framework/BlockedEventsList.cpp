#include "views/framework/BlockedEventsList.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <limits>

#include "model/DateTime.h"
#include "model/PartitionPoint.h"
#include "model/ServiceLookup.h"
#include "views/framework/TimeOrder.h"

namespace {

constexpr int64_t kMaxTime = std::numeric_limits<int64_t>::max();

}  // namespace

// ---- the block store ----

template <bool kUpper>
CBlockedEventsList::Pos CBlockedEventsList::CBlockStore::Bound(const BlockKey& key) const
{
    // Upper: the first that orders after key; lower: the first not before it.
    auto before = [&key](const BlockKey& other) { return kUpper ? !KeyLess(key, other) : KeyLess(other, key); };
    const size_t run = static_cast<size_t>(PartitionPoint(m_lastKeys.data(), m_lastKeys.size(), before) - m_lastKeys.data());
    if (run == m_lastKeys.size())
        return End();
    // The run's last key qualifies, so the entry lies in the run.
    const std::vector<BlockEntry>& entries = m_runs[run];
    const BlockEntry* at =
        PartitionPoint(entries.data(), entries.size(), [&before](const BlockEntry& entry) { return before(entry.key); });
    return {run, static_cast<size_t>(at - entries.data())};
}

CBlockedEventsList::Pos CBlockedEventsList::CBlockStore::UpperBound(const BlockKey& key) const
{
    return Bound<true>(key);
}

CBlockedEventsList::Pos CBlockedEventsList::CBlockStore::LowerBound(const BlockKey& key) const
{
    return Bound<false>(key);
}

CBlockedEventsList::Pos CBlockedEventsList::CBlockStore::Insert(Pos pos, BlockEntry entry)
{
    ++m_size;
    if (m_runs.empty()) {
        m_lastKeys.push_back(entry.key);
        m_runs.emplace_back().push_back(std::move(entry));
        return {};
    }
    if (pos.run == m_runs.size())
        pos = {m_runs.size() - 1, m_runs.back().size()};
    std::vector<BlockEntry>& entries = m_runs[pos.run];
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(pos.index), std::move(entry));
    if (pos.index + 1 == entries.size())
        m_lastKeys[pos.run] = entries.back().key;
    if (entries.size() <= kMaxRun)
        return pos;
    // A full run splits in halves.
    const size_t half = entries.size() / 2;
    std::vector<BlockEntry> tail(std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(half)),
                                 std::make_move_iterator(entries.end()));
    entries.resize(half);
    m_lastKeys[pos.run] = entries.back().key;
    m_lastKeys.insert(m_lastKeys.begin() + static_cast<std::ptrdiff_t>(pos.run + 1), tail.back().key);
    m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(pos.run + 1), std::move(tail));
    if (pos.index >= half)
        pos = {pos.run + 1, pos.index - half};
    return pos;
}

CBlockedEventsList::Pos CBlockedEventsList::CBlockStore::Erase(Pos pos)
{
    --m_size;
    std::vector<BlockEntry>& entries = m_runs[pos.run];
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(pos.index));
    if (entries.empty()) {
        m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(pos.run));
        m_lastKeys.erase(m_lastKeys.begin() + static_cast<std::ptrdiff_t>(pos.run));
        return {pos.run, 0};
    }
    if (pos.index < entries.size())
        return pos;
    m_lastKeys[pos.run] = entries.back().key;
    return {pos.run + 1, 0};
}

void CBlockedEventsList::CBlockStore::SetKey(Pos pos, const BlockKey& key)
{
    m_runs[pos.run][pos.index].key = key;
    if (pos.index + 1 == m_runs[pos.run].size())
        m_lastKeys[pos.run] = key;
}

void CBlockedEventsList::CBlockStore::Clear()
{
    m_runs.clear();
    m_lastKeys.clear();
    m_size = 0;
}

// ---- the list ----

CBlockedEventsList::CBlockedEventsList(IOwner* owner) : m_owner(owner) {}

CBlockedEventsList::~CBlockedEventsList()
{
    m_blocks.Clear();
}

TimeRange CBlockedEventsList::BlockRange(const EventInstance& instance) const
{
    int64_t start = instance.start;
    int64_t end = instance.end > instance.start ? instance.end : SaturatingAdd(instance.start, m_zeroExtent);
    if (m_roomFirstDay > m_roomLastDay) {
        end = std::max(end, SaturatingAdd(start, m_leastExtent));
        return TimeRange(CDateTime(start), CDateTime(end));
    }
    // The day whose window is the first to end after the start.
    const int64_t day = std::max(m_roomFirstDay, FloorDiv(start - m_roomDayEnd, kSecondsPerDay) * kSecondsPerDay + kSecondsPerDay);
    const int64_t roomStart = day + m_roomDayStart;
    const int64_t roomEnd = day + m_roomDayEnd;
    // The least extent counts from where the box is drawn: not before the
    // window's start. What ends before that start has no box in the window.
    const bool beforeWindow = day <= m_roomLastDay && (instance.end > instance.start ? instance.end <= roomStart
                                                                                     : instance.start < roomStart);
    // Nor does one of no length before it last into it (the cell before a
    // printed day's later part).
    if (beforeWindow && instance.end <= instance.start)
        end = start;
    const int64_t least =
        m_leastExtent > 0 && !beforeWindow
            ? SaturatingAdd(day <= m_roomLastDay ? std::max(start, roomStart) : start, m_leastExtent)
            : end;
    const bool lengthened = least > end;
    end = std::max(end, least);
    const int64_t extent = std::max(m_zeroExtent, m_leastExtent);
    // Past a window's end comes hidden time, or the next day's first cell,
    // where an event that goes on is drawn on and one of no length is not.
    const bool cut = day == m_roomLastDay || m_roomDayStart > 0 || m_roomDayEnd < kSecondsPerDay ||
                     instance.end <= instance.start;
    if (day <= m_roomLastDay && cut && end > roomEnd && roomEnd - start < extent) {
        // Not before the window's start unless the instance starts before it
        // (a window shorter than a cell).
        start = std::max(roomEnd - extent, std::min(instance.start, roomStart));
        if (instance.end <= instance.start || lengthened)
            end = std::max(instance.end, roomEnd);
    }
    return TimeRange(CDateTime(start), CDateTime(end));
}

void CBlockedEventsList::SetRoom(int64_t firstDay, int64_t lastDay, int64_t dayStart, int64_t dayEnd)
{
    if (firstDay == m_roomFirstDay && lastDay == m_roomLastDay && dayStart == m_roomDayStart && dayEnd == m_roomDayEnd)
        return;
    m_roomFirstDay = firstDay;
    m_roomLastDay = lastDay;
    m_roomDayStart = dayStart;
    m_roomDayEnd = dayEnd;
    RebuildBlocks();
}

void CBlockedEventsList::SetZeroLengthExtent(int64_t seconds)
{
    seconds = std::max<int64_t>(seconds, 0);
    if (seconds == m_zeroExtent)
        return;
    m_zeroExtent = seconds;
    RebuildBlocks();
}

void CBlockedEventsList::SetLeastExtent(int64_t seconds)
{
    seconds = std::max<int64_t>(seconds, 0);
    if (seconds == m_leastExtent)
        return;
    m_leastExtent = seconds;
    RebuildBlocks();
}

void CBlockedEventsList::Tell(const TimeRange& range, const TimeRange* changed)
{
    if (m_owner != nullptr)
        m_owner->BlockChanged(this, range, changed);
}

const CBlockedEventsList::BlockEntry& CBlockedEventsList::Place(const Member& member)
{
    const TimeRange range = BlockRange(member.instance);
    const int64_t start = range.start.value;
    const int64_t end = range.end.value;
    // The first block that ends after the range starts.
    const Pos pos = m_blocks.UpperBound(BlockKey{start, kMaxTime, std::numeric_limits<uint64_t>::max()});
    if (pos == m_blocks.End() || m_blocks.At(pos).key.start >= end)
        return m_blocks.At(AddBlock(pos, Members{member}));
    // Entries after it may be erased below: it stays where it is.
    BlockEntry& entry = m_blocks.At(pos);
    BlockKey key = entry.key;
    key.start = std::min(key.start, start);
    key.end = std::max(key.end, end);
    BlockData& block = *entry.block;
    block.count += 1;
    Members& members = entry.members;
    const Member* at = PartitionPoint(members.data(), members.size(),
                                      [&member](const Member& m) { return m.instance < member.instance; });
    members.insert(members.begin() + (at - members.data()), member);
    // The grown block swallows the blocks it now reaches into; they all
    // start after its instances do, so their instances follow in order,
    // unless an instance that takes the last cell's room starts after them.
    bool swallowed = false;
    for (Pos next = m_blocks.Next(pos); next != m_blocks.End() && m_blocks.At(next).key.start < key.end;) {
        BlockEntry& later = m_blocks.At(next);
        block.count += later.block->count;
        key.end = std::max(key.end, later.key.end);
        members.insert(members.end(), later.members.begin(), later.members.end());
        next = m_blocks.Erase(next);
        swallowed = true;
    }
    if (swallowed)
        SortBySetOrder(members);
    m_blocks.SetKey(pos, key);
    block.needsLayout = true;
    block.start = CDateTime(key.start);
    block.end = CDateTime(key.end);
    return entry;
}

void CBlockedEventsList::SortBySetOrder(Members& members)
{
    const auto before = [](const Member& a, const Member& b) { return a.instance < b.instance; };
    if (!std::is_sorted(members.begin(), members.end(), before))
        std::sort(members.begin(), members.end(), before);
}

CBlockedEventsList::Pos CBlockedEventsList::AddBlock(Pos hint, Members members)
{
    int64_t start = BlockRange(members.front().instance).start.value;
    int64_t end = start;
    for (const Member& member : members) {
        const TimeRange range = BlockRange(member.instance);
        start = std::min(start, range.start.value);
        end = std::max(end, range.end.value);
    }
    std::unique_ptr<BlockData> block = NewBlockData();
    block->count = static_cast<int32_t>(members.size());
    block->needsLayout = true;
    block->start = CDateTime(start);
    block->end = CDateTime(end);
    const BlockKey key{end, start, m_nextSequence++};
    return m_blocks.Insert(hint, BlockEntry{key, std::move(block), std::move(members)});
}

CBlockedEventsList::Pos CBlockedEventsList::FindBlockOf(const TimeRange& range)
{
    const int64_t start = range.start.value;
    const Pos pos = m_blocks.UpperBound(BlockKey{start, kMaxTime, std::numeric_limits<uint64_t>::max()});
    if (range.end.value > start)
        return pos;
    // Zero-length: inside a block, or the first of a run of blocks [t, t].
    if (pos != m_blocks.End() && m_blocks.At(pos).key.start < start)
        return pos;
    const Pos own = m_blocks.LowerBound(BlockKey{start, start, 0});
    if (own != m_blocks.End() && m_blocks.At(own).key.end == start && m_blocks.At(own).key.start == start)
        return own;
    return m_blocks.End();
}

std::vector<CBlockedEventsList::Member> CBlockedEventsList::RunMembers(Pos first, Pos last)
{
    std::vector<Member> members;
    for (Pos pos = first; pos != last; pos = m_blocks.Next(pos)) {
        const Members& held = m_blocks.At(pos).members;
        members.insert(members.end(), held.begin(), held.end());
    }
    std::sort(members.begin(), members.end(),
              [](const Member& a, const Member& b) { return a.instance < b.instance; });
    return members;
}

bool CBlockedEventsList::AddEvent(const EventInstance& instance, IDefferedFlags& flags)
{
    CEventsSet::EventData* data = Insert(instance, flags);
    if (data == nullptr)
        return false;
    if (!IsVisible(*data))
        return true;
    const BlockData& block = *Place(Member{instance, static_cast<EventData*>(data)}).block;
    const TimeRange changed(CDateTime(instance.start), CDateTime(instance.end));
    Tell(TimeRange(block.start, block.end), &changed);
    return true;
}

void CBlockedEventsList::DeleteEvent(EventInstance instance)
{
    const auto entry = Find(instance);
    if (entry == End())
        return;
    const bool visible = IsVisible(*entry->second);
    // The key as held: the web-link flag of the instance given may differ.
    instance = entry->first;
    Erase(entry);
    if (!visible)
        return;
    const Pos pos = FindBlockOf(BlockRange(instance));
    if (pos == m_blocks.End()) {
        assert(false && "a visible instance lies in no block");
        return;
    }
    BlockEntry& found = m_blocks.At(pos);
    const TimeRange changed(CDateTime(instance.start), CDateTime(instance.end));
    Tell(TimeRange(found.block->start, found.block->end), &changed);
    auto same = [&instance](const Member& member) {
        return !(member.instance < instance) && !(instance < member.instance);
    };
    if (found.key.start == found.key.end) {
        // The first block of the run goes; the one that held the instance
        // takes the first one's instead.
        const BlockKey key = found.key;
        for (Pos holder = pos; holder != m_blocks.End(); holder = m_blocks.Next(holder)) {
            BlockEntry& candidate = m_blocks.At(holder);
            if (candidate.key.start != key.start || candidate.key.end != key.end)
                break;
            if (std::any_of(candidate.members.begin(), candidate.members.end(), same)) {
                candidate.members = found.members;
                candidate.block->needsLayout = candidate.block->needsLayout || found.block->needsLayout;
                break;
            }
        }
        m_blocks.Erase(pos);
        return;
    }
    // What is left of the block may fall apart into smaller blocks: walked
    // in the order of the ranges' starts, each part kept in set order.
    Members rest = std::move(found.members);
    std::erase_if(rest, same);
    std::stable_sort(rest.begin(), rest.end(), [this](const Member& a, const Member& b) {
        return BlockRange(a.instance).start.value < BlockRange(b.instance).start.value;
    });
    Pos hint = m_blocks.Erase(pos);
    Members part;
    int64_t partStart = 0;
    int64_t partEnd = 0;
    const auto addPart = [&] {
        SortBySetOrder(part);
        return AddBlock(hint, std::move(part));
    };
    for (const Member& member : rest) {
        const TimeRange range = BlockRange(member.instance);
        const int64_t start = range.start.value;
        const int64_t end = range.end.value;
        if (!part.empty() &&
            (start < end ? start < partEnd : (partStart < start && start < partEnd))) {
            partEnd = std::max(partEnd, end);
            part.push_back(member);
            continue;
        }
        if (!part.empty())
            hint = m_blocks.Next(addPart());
        part.assign(1, member);
        partStart = start;
        partEnd = end;
    }
    if (!part.empty())
        addPart();
}

void CBlockedEventsList::RemoveAll()
{
    CEventsSet::RemoveAll();
    m_blocks.Clear();
}

void CBlockedEventsList::RebuildBlocks()
{
    m_blocks.ForEach([this](const BlockEntry& entry) { Tell(TimeRange(entry.block->start, entry.block->end), nullptr); });
    m_blocks.Clear();
    for (const auto& entry : GetEvents())
        if (IsVisible(*entry.second))
            Place(Member{entry.first, static_cast<EventData*>(entry.second.get())});
    m_blocks.ForEach([this](const BlockEntry& entry) { Tell(TimeRange(entry.block->start, entry.block->end), nullptr); });
}

void CBlockedEventsList::EnumBlocks(CBlocksReceiver& receiver)
{
    m_blocks.ForEach([&receiver](const BlockEntry& entry) { receiver.OnBlock(*entry.block); });
}

void CBlockedEventsList::WalkBlocks(CBlockWalker& walker)
{
    for (Pos pos = m_blocks.Begin(); pos != m_blocks.End();) {
        const BlockKey key = m_blocks.At(pos).key;
        if (key.start < key.end) {
            BlockEntry& entry = m_blocks.At(pos);
            BlockData& block = *entry.block;
            const CBlockWalker::Visit visit = walker.OnBlock(block);
            if (visit == CBlockWalker::kStop)
                return;
            if (visit == CBlockWalker::kEnter)
                for (const Member& member : entry.members)
                    walker.OnInstance(block, member.instance, *member.data);
            pos = m_blocks.Next(pos);
            continue;
        }
        // A run of blocks [t, t]: one instance [t, t] for each, in set order.
        Pos runEnd = pos;
        while (runEnd != m_blocks.End() && m_blocks.At(runEnd).key.start == key.start &&
               m_blocks.At(runEnd).key.end == key.end)
            runEnd = m_blocks.Next(runEnd);
        const std::vector<Member> members = RunMembers(pos, runEnd);
        for (size_t index = 0; pos != runEnd; pos = m_blocks.Next(pos), ++index) {
            BlockData& block = *m_blocks.At(pos).block;
            const CBlockWalker::Visit visit = walker.OnBlock(block);
            if (visit == CBlockWalker::kStop)
                return;
            if (visit == CBlockWalker::kEnter && index < members.size())
                walker.OnInstance(block, members[index].instance, *members[index].data);
        }
    }
}

void CBlockedEventsList::LayOutBlocks()
{
    m_blocks.ForEach([this](BlockEntry& entry) {
        BlockData& block = *entry.block;
        if (!block.needsLayout)
            return;
        if (entry.key.start < entry.key.end) {
            LayOutBlock(block, entry.members);
            return;
        }
        for (const Member& member : entry.members)
            member.data->SetLaneSpan(0, 1);
        block.SetLaneCount(1);
        block.needsLayout = false;
    });
}

void CBlockedEventsList::LayOutBlockInTimeOrder(BlockData& block, const Members& instances)
{
    // Each instance, in the order it starts in time, takes the first lane
    // free over its range, then widens over the lanes after it while they
    // are free over its range: the first copy of a repeated hour stands left
    // of the second, whatever their clock times read.
    const size_t count = instances.size();
    std::vector<TimeRange> ranges;
    ranges.reserve(count);
    for (const Member& member : instances)
        ranges.push_back(BlockRange(member.instance));
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    IScheduleServer* service = CurrentScheduleServer();
    StableSortByKey(order, [&](size_t i) { return StartInstantOf(instances[i].instance, service); });
    const auto meet = [&ranges](size_t a, size_t b) {
        return ranges[a].start.value < ranges[b].end.value && ranges[b].start.value < ranges[a].end.value;
    };
    std::vector<std::vector<size_t>> lanes;
    std::vector<size_t> laneOf(count, 0);
    const auto freeFor = [&](size_t lane, size_t i) {
        return std::none_of(lanes[lane].begin(), lanes[lane].end(), [&](size_t other) { return meet(i, other); });
    };
    for (const size_t i : order) {
        size_t lane = 0;
        while (lane < lanes.size() && !freeFor(lane, i))
            ++lane;
        if (lane == lanes.size())
            lanes.emplace_back();
        lanes[lane].push_back(i);
        laneOf[i] = lane;
    }
    for (size_t i = 0; i < count; ++i) {
        size_t span = 1;
        while (laneOf[i] + span < lanes.size() && freeFor(laneOf[i] + span, i))
            ++span;
        instances[i].data->SetLaneSpan(static_cast<int32_t>(laneOf[i]), static_cast<int32_t>(span));
    }
    block.SetLaneCount(static_cast<int32_t>(lanes.size()));
    block.needsLayout = false;
}

void CBlockedEventsList::LayOutBlock(BlockData& block, const Members& instances)
{
    if (ClockRepeatsAmong(instances, [](const Member& member) { return member.instance.start; })) {
        LayOutBlockInTimeOrder(block, instances);
        return;
    }
    Scratch& w = m_scratch;
    const size_t count = instances.size();
    // The instances in the order of their ranges' starts (set order, but
    // for one that takes the last cell's room).
    w.order.resize(count);
    for (size_t i = 0; i < count; ++i)
        w.order[i] = i;
    w.starts.resize(count);
    w.ends.resize(count);
    for (size_t i = 0; i < count; ++i)
        w.starts[i] = BlockRange(instances[i].instance).start.value;
    if (!std::is_sorted(w.starts.begin(), w.starts.end()))
        std::stable_sort(w.order.begin(), w.order.end(), [&w](size_t a, size_t b) { return w.starts[a] < w.starts[b]; });
    for (size_t i = 0; i < count; ++i) {
        const TimeRange range = BlockRange(instances[w.order[i]].instance);
        w.starts[i] = range.start.value;
        w.ends[i] = range.end.value;
    }
    w.lanes.assign(count, 0);
    w.spans.assign(count, 0);
    // The first unplaced index at or after i, with the path halved on the
    // way; index count stands for none. Indexes are in set order, so starts
    // never decrease along them.
    w.next.resize(count + 1);
    for (size_t i = 0; i <= count; ++i)
        w.next[i] = i;
    auto unplacedFrom = [&w](size_t i) {
        while (w.next[i] != i) {
            w.next[i] = w.next[w.next[i]];
            i = w.next[i];
        }
        return i;
    };
    w.waiting.clear();  // may still widen into the next lane
    int32_t laneCount = 0;

    for (size_t taken = unplacedFrom(0); taken < count; taken = unplacedFrom(0)) {
        w.lane.clear();
        for (;;) {
            w.lane.push_back(taken);
            w.lanes[taken] = laneCount;
            w.spans[taken] = 1;
            w.next[taken] = taken + 1;
            // The next unplaced instance after it that starts at or after its end.
            const int64_t end = w.ends[taken];
            const size_t from = static_cast<size_t>(
                PartitionPoint(w.starts.data(), count, [end](int64_t start) { return start < end; }) -
                w.starts.data());
            taken = unplacedFrom(std::max(from, taken + 1));
            if (taken >= count)
                break;
        }
        // The lane's instances are disjoint in set order, so their ends never
        // decrease either: the last one starting before i ends decides.
        std::erase_if(w.waiting, [&](size_t i) {
            const int64_t end = w.ends[i];
            const size_t* past = PartitionPoint(w.lane.data(), w.lane.size(),
                                                [&w, end](size_t member) { return w.starts[member] < end; });
            const bool blocked = past != w.lane.data() && w.ends[past[-1]] > w.starts[i];
            if (!blocked)
                ++w.spans[i];
            return blocked;
        });
        w.waiting.insert(w.waiting.end(), w.lane.begin(), w.lane.end());
        ++laneCount;
    }

    block.SetLaneCount(laneCount);
    for (size_t i = 0; i < count; ++i)
        instances[w.order[i]].data->SetLaneSpan(w.lanes[i], w.spans[i]);
    block.needsLayout = false;
}
