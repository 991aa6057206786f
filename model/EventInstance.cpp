/*
 * Keeps event occurrences sorted in short runs and owns a separately allocated data object for
 * each. An addition passes from AddEvent through both Insert methods, which find the run, split it
 * when full and then create the data object; a deletion finds the entry, takes it out of its run
 * and deletes the object. m_firsts and m_runs run in parallel: m_firsts[i] repeats the first entry
 * of m_runs[i], and the searches rely on it to pick a run. A change to one must therefore be made
 * to the other, with m_size kept at the total.
 */
#include "model/EventInstance.h"

#include <algorithm>

#include "model/PartitionPoint.h"
#include "model/UserImpl.h"

CEventsSet::Instances::const_iterator& CEventsSet::Instances::const_iterator::operator++()
{
    const Run& run = m_owner->m_runs[m_run];
    // After a run's last entry comes the first of the next run. After the last run, m_entry
    // becomes nullptr and m_run the number of runs, which is the position end() builds.
    if (++m_entry == run.data() + run.size()) {
        ++m_run;
        m_entry = m_run < m_owner->m_runs.size() ? m_owner->m_runs[m_run].data() : nullptr;
    }
    return *this;
}

CEventsSet::Instances::const_iterator& CEventsSet::Instances::const_iterator::operator--()
{
    // At end() m_run is the number of runs, so the null test must come first: m_runs[m_run] does
    // not exist there. Stepping back from begin() is not allowed, as m_run would wrap below 0.
    if (m_entry == nullptr || m_entry == m_owner->m_runs[m_run].data()) {
        --m_run;
        const Run& run = m_owner->m_runs[m_run];
        m_entry = run.data() + run.size();
    }
    --m_entry;
    return *this;
}

CEventsSet::Instances::const_iterator CEventsSet::Instances::begin() const
{
    return m_runs.empty() ? end() : const_iterator(this, 0, m_runs.front().data());
}

size_t CEventsSet::Instances::RunOf(const EventInstance& instance) const
{
    // The last run whose first instance is not after this one (the first run
    // when every run's is).
    const EventInstance* after = PartitionPoint(m_firsts.data(), m_firsts.size(),
                                            [&instance](const EventInstance& first) { return !(instance < first); });
    // With first instances starting at 10, 20 and 30, one starting at 25 gives position 2 and so
    // run 1. One starting at 5 gives position 0 and stays with run 0.
    return after == m_firsts.data() ? 0 : static_cast<size_t>(after - m_firsts.data()) - 1;
}

CEventsSet::Instances::const_iterator CEventsSet::Instances::Find(const EventInstance& instance) const
{
    if (m_runs.empty())
        return end();
    const size_t index = RunOf(instance);
    const Run& run = m_runs[index];
    const Entry* it = PartitionPoint(run.data(), run.size(), [&instance](const Entry& entry) { return entry.first < instance; });
    // The search stops at the first entry that is not before the instance. The two are the same
    // only if the instance is not before that entry either.
    if (it == run.data() + run.size() || instance < it->first)
        return end();
    return const_iterator(this, index, it);
}

template <typename Make>
CEventsSet::EventData* CEventsSet::Instances::Insert(const EventInstance& instance, Make make)
{
    if (m_runs.empty()) {
        m_runs.emplace_back().reserve(kRunSize);
        m_firsts.push_back(instance);
    }
    size_t index = RunOf(instance);
    Run* run = &m_runs[index];
    const Entry* it = PartitionPoint(run->data(), run->size(), [&instance](const Entry& entry) { return entry.first < instance; });
    if (it != run->data() + run->size() && !(instance < it->first))
        return nullptr;
    size_t offset = static_cast<size_t>(it - run->data());
    if (run->size() == kRunSize) {
        // Split the full run in halves; the entry goes into the half that
        // covers it.
        constexpr size_t half = kRunSize / 2;
        Run upper;
        // Reserved ahead of the copy, so that the new run also has the full capacity the insert
        // below counts on.
        upper.reserve(kRunSize);
        upper.assign(run->begin() + half, run->end());
        run->resize(half);
        m_firsts.insert(m_firsts.begin() + static_cast<std::ptrdiff_t>(index) + 1, upper.front().first);
        m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(upper));
        // Inserting into m_runs can move its elements, so the pointer to the run is taken again.
        run = &m_runs[index];
        // With a half of 32, offset 40 becomes 8 in the upper run. Offset 32 stays below as the
        // lower run's new last entry, so the upper run's first instance does not change.
        if (offset > half) {
            ++index;
            run = &m_runs[index];
            offset -= half;
        }
    }
    // Every run has room for kRunSize entries, so the insert cannot throw
    // once make() has answered.
    std::unique_ptr<EventData> data = make();
    run->insert(run->begin() + static_cast<std::ptrdiff_t>(offset), Entry{instance, DataRef(data.get())});
    // Offset 0 occurs only in run 0, for an instance that comes before all the others, since RunOf
    // otherwise picks a run whose first instance is not after it.
    if (offset == 0)
        m_firsts[index] = instance;
    ++m_size;
    return data.release();
}

void CEventsSet::Instances::Erase(const_iterator position)
{
    const size_t index = position.m_run;
    Run& run = m_runs[index];
    const auto offset = position.m_entry - run.data();
    run.erase(run.begin() + offset);
    --m_size;
    if (run.empty()) {
        m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(index));
        m_firsts.erase(m_firsts.begin() + static_cast<std::ptrdiff_t>(index));
        return;
    }
    if (offset == 0)
        m_firsts[index] = run.front().first;
    // A run that has shrunk to a quarter joins its successor when both fit
    // in half a run, so that runs stay dense after many removals.
    if (run.size() < kRunSize / 4 && index + 1 < m_runs.size() &&
        run.size() + m_runs[index + 1].size() <= kRunSize / 2) {
        // For example, a run of 15 and a successor of 17 become one run of 32, while 15 and 18
        // stay apart. The joined run keeps its first instance, so only the successor's item leaves
        // m_firsts.
        Run& next = m_runs[index + 1];
        run.insert(run.end(), next.begin(), next.end());
        m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(index) + 1);
        m_firsts.erase(m_firsts.begin() + static_cast<std::ptrdiff_t>(index) + 1);
    }
}

void CEventsSet::Instances::Clear() noexcept
{
    m_runs.clear();
    m_firsts.clear();
    m_size = 0;
}

CEventsSet::~CEventsSet()
{
    // A subclass part is already destroyed here, so an override of RemoveAll in a subclass does
    // not run. The qualified name makes that plain.
    CEventsSet::RemoveAll();
}

bool CEventsSet::AddEvent(const EventInstance& instance, IDefferedFlags& flags)
{
    return Insert(instance, flags) != nullptr;
}

CEventsSet::EventData* CEventsSet::Insert(const EventInstance& instance, IDefferedFlags& flags)
{
    return m_events.Insert(instance, [&] {
        std::unique_ptr<EventData> data = NewEventData();
        data->flags = 0;
        // Flags 0 and 2 set, for example, give the byte 0x05.
        for (int32_t flag = 0; flag < 4; ++flag) {
            if (flags.GetFlag(flag))
                data->flags |= static_cast<uint8_t>(1u << flag);
        }
        return data;
    });
}

void CEventsSet::Erase(Instances::iterator entry)
{
    // Read before the removal, which shifts the entries and leaves the iterator invalid.
    EventData* data = entry->second.get();
    m_events.Erase(entry);
    delete data;
}

void CEventsSet::DeleteEvent(EventInstance instance)
{
    const auto entry = Find(instance);
    if (entry != End())
        Erase(entry);
}

void CEventsSet::WalkEvents(IEventInstancesSet::CEventsReceiver& receiver)
{
    // The entry is const but the data object it points to is not, so the receiver can rewrite the
    // flag byte in place. It must not add or delete occurrences during the walk, as that would
    // invalidate the iterator.
    for (const Entry& entry : m_events)
        receiver.ReceiveEvent(entry.first, entry.second->flags);
}

void CEventsSet::RemoveAll()
{
    for (const Entry& entry : m_events)
        delete entry.second.get();
    m_events.Clear();
}

CEventsSet::EventData* CEventsSet::FindInstanceData(const EventInstance& instance) const
{
    const auto it = m_events.Find(instance);
    return it == m_events.end() ? nullptr : it->second.get();
}

void CEventsSet::GetEventIDs(std::vector<uint32_t>& ids) const
{
    for (const Entry& entry : m_events)
        ids.push_back(static_cast<uint32_t>(entry.first.eventID));
}

int32_t CEventsSet::DeleteEventsIf(const IEICondition& condition)
{
    // The condition looks at the instance alone, so one pass finds what
    // repeated scans from the start would, in the same order.
    std::vector<EventInstance> doomed;
    for (const Entry& entry : m_events)
        if (condition.Test(entry.first))
            doomed.push_back(entry.first);
    // Deletion waits until the scan is over because it invalidates iterators. The list holds
    // copies, since references to entries would not survive the shifting either.
    for (const EventInstance& instance : doomed)
        DeleteEvent(instance);
    return static_cast<int32_t>(doomed.size());
}

bool CEventsSet::GetData(const EventInstance& instance, uint8_t& data) const
{
    const EventData* found = FindInstanceData(instance);
    if (found == nullptr)
        return false;
    data = found->flags;
    return true;
}
