#include "views/framework/BlockedEventsList.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace {

constexpr int64_t kMinTime = std::numeric_limits<int64_t>::min();
constexpr int64_t kMaxTime = std::numeric_limits<int64_t>::max();

// The smallest instance key with this start and end.
EventInstance KeyAt(int64_t start, int64_t end)
{
    EventInstance key;
    key.eventID = 0;
    key.start = start;
    key.end = end;
    return key;
}

}  // namespace

CBlockedEventsList::CBlockedEventsList(IOwner* owner) : m_owner(owner) {}

CBlockedEventsList::~CBlockedEventsList()
{
    m_blocks.clear();
}

TimeRange CBlockedEventsList::BlockRange(const EventInstance& instance)
{
    return TimeRange(CDateTime(instance.start), CDateTime(std::max(instance.start, instance.end)));
}

void CBlockedEventsList::Tell(const TimeRange& range, const TimeRange* changed)
{
    if (m_owner != nullptr)
        m_owner->BlockChanged(this, range, changed);
}

CBlockedEventsList::BlockData& CBlockedEventsList::PlaceRange(const TimeRange& range)
{
    const int64_t start = range.start.value;
    const int64_t end = range.end.value;
    // The first block that ends after the range starts.
    auto it = m_blocks.upper_bound(BlockKey{start, kMaxTime, std::numeric_limits<uint64_t>::max()});
    if (it != m_blocks.end() && it->key.start < end) {
        BlockKey& key = it->key;
        key.start = std::min(key.start, start);
        key.end = std::max(key.end, end);
        BlockData& block = *it->block;
        block.count += 1;
        // The grown block swallows the blocks it now reaches into.
        for (auto next = std::next(it); next != m_blocks.end() && next->key.start < key.end;) {
            block.count += next->block->count;
            key.end = std::max(key.end, next->key.end);
            next = m_blocks.erase(next);
        }
        block.needsLayout = true;
        block.start = CDateTime(key.start);
        block.end = CDateTime(key.end);
        return block;
    }
    std::unique_ptr<BlockData> block = NewBlockData();
    block->count = 1;
    block->needsLayout = true;
    block->start = range.start;
    block->end = range.end;
    const BlockKey key{end, start, m_nextSequence++};
    return *m_blocks.insert(it, BlockEntry{key, std::move(block)})->block;
}

CBlockedEventsList::BlockMap::iterator CBlockedEventsList::FindBlockOf(const TimeRange& range)
{
    const int64_t start = range.start.value;
    auto it = m_blocks.upper_bound(BlockKey{start, kMaxTime, std::numeric_limits<uint64_t>::max()});
    if (range.end.value > start)
        return it;
    // Zero-length: inside a block, or a block of its own [t, t]. Blocks
    // [t, t] are interchangeable, so the first one serves.
    if (it != m_blocks.end() && it->key.start < start)
        return it;
    auto own = m_blocks.lower_bound(BlockKey{start, start, 0});
    if (own != m_blocks.end() && own->key.end == start && own->key.start == start)
        return own;
    return m_blocks.end();
}

CEventsSet::InstanceMap::const_iterator CBlockedEventsList::Seek(const EventInstance& target,
                                                                 InstanceMap::const_iterator hint) const
{
    // A few steps from a nearby entry cost less than a search from the root
    // of a large tree, whose nodes are mostly out of the cache.
    constexpr int kSteps = 48;
    const InstanceMap& events = GetEvents();
    auto it = hint;
    if (it == events.end() || !(it->first < target)) {
        for (int step = 0; step < kSteps; ++step) {
            if (it == events.begin() || std::prev(it)->first < target)
                return it;
            --it;
        }
    } else {
        for (int step = 0; step < kSteps; ++step) {
            ++it;
            if (it == events.end() || !(it->first < target))
                return it;
        }
    }
    return events.lower_bound(target);
}

std::vector<CEventsSet::InstanceMap::const_iterator> CBlockedEventsList::InstancesOf(
    const BlockData& block, int32_t count, InstanceMap::const_iterator hint) const
{
    std::vector<InstanceMap::const_iterator> found;
    if (count <= 0)
        return found;
    // Only blocks of some length hold more than one instance.
    assert(block.start.value < block.end.value);
    found.reserve(static_cast<size_t>(count));
    const int64_t start = block.start.value;
    const int64_t end = block.end.value;
    // Zero-length instances at the block's start are blocks of their own.
    const InstanceMap& events = GetEvents();
    for (auto it = Seek(KeyAt(start, start + 1), hint);
         it != events.end() && it->first.start < end && static_cast<int32_t>(found.size()) < count; ++it) {
        if (IsVisible(*it->second))
            found.push_back(it);
    }
    assert(static_cast<int32_t>(found.size()) == count);
    return found;
}

bool CBlockedEventsList::AddEvent(const EventInstance& instance, IDefferedFlags& flags)
{
    const CEventsSet::EventData* data = Insert(instance, flags);
    if (data == nullptr)
        return false;
    if (!IsVisible(*data))
        return true;
    const BlockData& block = PlaceRange(BlockRange(instance));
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
    const InstanceMap::const_iterator after = std::next(entry);
    Erase(entry);
    if (!visible)
        return;
    auto it = FindBlockOf(BlockRange(instance));
    if (it == m_blocks.end()) {
        assert(false && "a visible instance lies in no block");
        return;
    }
    const TimeRange changed(CDateTime(instance.start), CDateTime(instance.end));
    Tell(TimeRange(it->block->start, it->block->end), &changed);
    auto node = m_blocks.extract(it);
    // What is left of the block may fall apart into smaller blocks.
    const BlockData& old = *node.value().block;
    for (auto rest : InstancesOf(old, old.count - 1, after))
        PlaceRange(BlockRange(rest->first));
}

void CBlockedEventsList::RemoveAll()
{
    CEventsSet::RemoveAll();
    m_blocks.clear();
}

void CBlockedEventsList::RebuildBlocks()
{
    for (const BlockEntry& entry : m_blocks)
        Tell(TimeRange(entry.block->start, entry.block->end), nullptr);
    m_blocks.clear();
    for (const auto& entry : GetEvents())
        if (IsVisible(*entry.second))
            PlaceRange(BlockRange(entry.first));
    for (const BlockEntry& entry : m_blocks)
        Tell(TimeRange(entry.block->start, entry.block->end), nullptr);
}

void CBlockedEventsList::EnumBlocks(CBlocksReceiver& receiver)
{
    for (const BlockEntry& entry : m_blocks)
        receiver.OnBlock(*entry.block);
}

void CBlockedEventsList::WalkBlocks(CBlockWalker& walker)
{
    const InstanceMap& events = GetEvents();
    InstanceMap::const_iterator cursor = events.begin();
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        if (it->key.start < it->key.end) {
            BlockData& block = *it->block;
            const CBlockWalker::Visit visit = walker.OnBlock(block);
            if (visit == CBlockWalker::kStop)
                return;
            if (visit == CBlockWalker::kEnter) {
                const auto instances = InstancesOf(block, block.count, cursor);
                for (auto instance : instances)
                    walker.OnInstance(block, instance->first, static_cast<EventData&>(*instance->second));
                if (!instances.empty())
                    cursor = std::next(instances.back());
            }
            ++it;
            continue;
        }
        // A run of blocks [t, t]: one instance [t, t] for each.
        const int64_t t = it->key.start;
        auto event = events.lower_bound(KeyAt(t, kMinTime));
        for (; it != m_blocks.end() && it->key.start == t && it->key.end == t; ++it) {
            while (event != events.end() && event->first.start == t &&
                   (event->first.end > t || !IsVisible(*event->second)))
                ++event;
            BlockData& block = *it->block;
            const CBlockWalker::Visit visit = walker.OnBlock(block);
            if (visit == CBlockWalker::kStop)
                return;
            if (event == events.end() || event->first.start != t)
                continue;
            if (visit == CBlockWalker::kEnter)
                walker.OnInstance(block, event->first, static_cast<EventData&>(*event->second));
            ++event;
        }
    }
}

void CBlockedEventsList::LayOutBlocks()
{
    // Where the instances of the last block laid out ended: the next marked
    // block's instances are usually not far on.
    InstanceMap::const_iterator cursor = GetEvents().begin();
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        BlockData& block = *it->block;
        if (it->key.start < it->key.end) {
            if (block.needsLayout) {
                const auto instances = InstancesOf(block, block.count, cursor);
                LayOutBlock(block, instances);
                if (!instances.empty())
                    cursor = std::next(instances.back());
            }
            ++it;
            continue;
        }
        // Identical blocks [t, t] stand side by side in the list and any of
        // them may stand for any zero-length instance at t: lay out the run
        // as a whole.
        const int64_t t = it->key.start;
        bool marked = false;
        auto runEnd = it;
        for (; runEnd != m_blocks.end() && runEnd->key.start == t && runEnd->key.end == t; ++runEnd)
            marked = marked || runEnd->block->needsLayout;
        if (marked) {
            const InstanceMap& events = GetEvents();
            for (auto event = events.lower_bound(KeyAt(t, kMinTime));
                 event != events.end() && event->first.start == t && event->first.end <= t; ++event) {
                if (IsVisible(*event->second))
                    static_cast<EventData&>(*event->second).SetLaneSpan(0, 1);
            }
            for (auto member = it; member != runEnd; ++member) {
                member->block->SetLaneCount(1);
                member->block->needsLayout = false;
            }
        }
        it = runEnd;
    }
}

void CBlockedEventsList::LayOutBlock(BlockData& block, const std::vector<InstanceMap::const_iterator>& instances)
{
    Scratch& w = m_scratch;
    const size_t count = instances.size();
    w.starts.resize(count);
    w.ends.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const TimeRange range = BlockRange(instances[i]->first);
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
            const size_t from =
                static_cast<size_t>(std::lower_bound(w.starts.begin(), w.starts.end(), w.ends[taken]) -
                                    w.starts.begin());
            taken = unplacedFrom(std::max(from, taken + 1));
            if (taken >= count)
                break;
        }
        // The lane's instances are disjoint in set order, so their ends never
        // decrease either: the last one starting before i ends decides.
        std::erase_if(w.waiting, [&](size_t i) {
            auto past = std::lower_bound(w.lane.begin(), w.lane.end(), w.ends[i],
                                         [&](size_t member, int64_t value) { return w.starts[member] < value; });
            const bool blocked = past != w.lane.begin() && w.ends[*std::prev(past)] > w.starts[i];
            if (!blocked)
                ++w.spans[i];
            return blocked;
        });
        w.waiting.insert(w.waiting.end(), w.lane.begin(), w.lane.end());
        ++laneCount;
    }

    block.SetLaneCount(laneCount);
    for (size_t i = 0; i < count; ++i)
        static_cast<EventData&>(*instances[i]->second).SetLaneSpan(w.lanes[i], w.spans[i]);
    block.needsLayout = false;
}
