#include "views/framework/BlockedEventsList.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace {

constexpr int64_t kMaxTime = std::numeric_limits<int64_t>::max();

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

const CBlockedEventsList::BlockEntry& CBlockedEventsList::Place(const Member& member)
{
    const TimeRange range = BlockRange(member.instance);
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
        Members& members = it->members;
        members.insert(std::lower_bound(members.begin(), members.end(), member.instance,
                                        [](const Member& m, const EventInstance& i) { return m.instance < i; }),
                       member);
        // The grown block swallows the blocks it now reaches into; they all
        // start after its instances do, so their instances follow in order.
        for (auto next = std::next(it); next != m_blocks.end() && next->key.start < key.end;) {
            block.count += next->block->count;
            key.end = std::max(key.end, next->key.end);
            members.insert(members.end(), next->members.begin(), next->members.end());
            next = m_blocks.erase(next);
        }
        block.needsLayout = true;
        block.start = CDateTime(key.start);
        block.end = CDateTime(key.end);
        return *it;
    }
    return *AddBlock(it, Members{member});
}

CBlockedEventsList::BlockMap::iterator CBlockedEventsList::AddBlock(BlockMap::const_iterator hint, Members members)
{
    int64_t start = members.front().instance.start;
    int64_t end = start;
    for (const Member& member : members)
        end = std::max(end, member.instance.end);
    std::unique_ptr<BlockData> block = NewBlockData();
    block->count = static_cast<int32_t>(members.size());
    block->needsLayout = true;
    block->start = CDateTime(start);
    block->end = CDateTime(end);
    const BlockKey key{end, start, m_nextSequence++};
    return m_blocks.insert(hint, BlockEntry{key, std::move(block), std::move(members)});
}

CBlockedEventsList::BlockMap::iterator CBlockedEventsList::FindBlockOf(const TimeRange& range)
{
    const int64_t start = range.start.value;
    auto it = m_blocks.upper_bound(BlockKey{start, kMaxTime, std::numeric_limits<uint64_t>::max()});
    if (range.end.value > start)
        return it;
    // Zero-length: inside a block, or the first of a run of blocks [t, t].
    if (it != m_blocks.end() && it->key.start < start)
        return it;
    auto own = m_blocks.lower_bound(BlockKey{start, start, 0});
    if (own != m_blocks.end() && own->key.end == start && own->key.start == start)
        return own;
    return m_blocks.end();
}

std::vector<CBlockedEventsList::Member> CBlockedEventsList::RunMembers(BlockMap::const_iterator first,
                                                                        BlockMap::const_iterator last)
{
    std::vector<Member> members;
    for (auto it = first; it != last; ++it)
        members.insert(members.end(), it->members.begin(), it->members.end());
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
    auto it = FindBlockOf(BlockRange(instance));
    if (it == m_blocks.end()) {
        assert(false && "a visible instance lies in no block");
        return;
    }
    const TimeRange changed(CDateTime(instance.start), CDateTime(instance.end));
    Tell(TimeRange(it->block->start, it->block->end), &changed);
    auto same = [&instance](const Member& member) {
        return !(member.instance < instance) && !(instance < member.instance);
    };
    if (it->key.start == it->key.end) {
        // The first block of the run goes; the one that held the instance
        // takes the first one's instead.
        for (auto holder = it; holder != m_blocks.end() && holder->key.start == it->key.start &&
                               holder->key.end == it->key.end;
             ++holder)
            if (std::any_of(holder->members.begin(), holder->members.end(), same)) {
                holder->members = it->members;
                holder->block->needsLayout = holder->block->needsLayout || it->block->needsLayout;
                break;
            }
        m_blocks.erase(it);
        return;
    }
    // What is left of the block may fall apart into smaller blocks.
    Members rest = std::move(it->members);
    std::erase_if(rest, same);
    const auto hint = m_blocks.erase(it);
    Members part;
    int64_t partStart = 0;
    int64_t partEnd = 0;
    for (const Member& member : rest) {
        const int64_t start = member.instance.start;
        const int64_t end = std::max(start, member.instance.end);
        if (!part.empty() &&
            (start < end ? start < partEnd : (partStart < start && start < partEnd))) {
            partEnd = std::max(partEnd, end);
            part.push_back(member);
            continue;
        }
        if (!part.empty())
            AddBlock(hint, std::move(part));
        part.assign(1, member);
        partStart = start;
        partEnd = end;
    }
    if (!part.empty())
        AddBlock(hint, std::move(part));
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
            Place(Member{entry.first, static_cast<EventData*>(entry.second.get())});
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
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        if (it->key.start < it->key.end) {
            BlockData& block = *it->block;
            const CBlockWalker::Visit visit = walker.OnBlock(block);
            if (visit == CBlockWalker::kStop)
                return;
            if (visit == CBlockWalker::kEnter)
                for (const Member& member : it->members)
                    walker.OnInstance(block, member.instance, *member.data);
            ++it;
            continue;
        }
        // A run of blocks [t, t]: one instance [t, t] for each, in set order.
        auto runEnd = it;
        while (runEnd != m_blocks.end() && runEnd->key.start == it->key.start && runEnd->key.end == it->key.end)
            ++runEnd;
        const std::vector<Member> members = RunMembers(it, runEnd);
        for (size_t index = 0; it != runEnd; ++it, ++index) {
            BlockData& block = *it->block;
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
    for (const BlockEntry& entry : m_blocks) {
        BlockData& block = *entry.block;
        if (!block.needsLayout)
            continue;
        if (entry.key.start < entry.key.end) {
            LayOutBlock(block, entry.members);
            continue;
        }
        for (const Member& member : entry.members)
            member.data->SetLaneSpan(0, 1);
        block.SetLaneCount(1);
        block.needsLayout = false;
    }
}

void CBlockedEventsList::LayOutBlock(BlockData& block, const Members& instances)
{
    Scratch& w = m_scratch;
    const size_t count = instances.size();
    w.starts.resize(count);
    w.ends.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const TimeRange range = BlockRange(instances[i].instance);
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
        instances[i].data->SetLaneSpan(w.lanes[i], w.spans[i]);
    block.needsLayout = false;
}
