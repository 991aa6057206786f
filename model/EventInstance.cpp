#include "model/EventInstance.h"

#include "model/UserImpl.h"

bool CEventsSet::AddEvent(const EventInstance& instance, IDefferedFlags& flags)
{
    return Insert(instance, flags) != nullptr;
}

CEventsSet::EventData* CEventsSet::Insert(const EventInstance& instance, IDefferedFlags& flags)
{
    const auto it = m_events.lower_bound(instance);
    if (it != m_events.end() && !(instance < it->first))
        return nullptr;
    std::unique_ptr<EventData> data = NewEventData();
    data->flags = 0;
    for (int32_t flag = 0; flag < 4; ++flag) {
        if (flags.GetFlag(flag))
            data->flags |= static_cast<uint8_t>(1u << flag);
    }
    return m_events.emplace_hint(it, instance, std::move(data))->second.get();
}

void CEventsSet::DeleteEvent(EventInstance instance)
{
    m_events.erase(instance);
}

void CEventsSet::WalkEvents(IEventInstancesSet::CEventsReceiver& receiver)
{
    for (auto& [instance, data] : m_events)
        receiver.ReceiveEvent(instance, data->flags);
}

void CEventsSet::RemoveAll()
{
    m_events.clear();
}

CEventsSet::EventData* CEventsSet::FindInstanceData(const EventInstance& instance) const
{
    const auto it = m_events.find(instance);
    return it == m_events.end() ? nullptr : it->second.get();
}

void CEventsSet::GetEventIDs(std::vector<uint32_t>& ids) const
{
    for (const auto& entry : m_events)
        ids.push_back(static_cast<uint32_t>(entry.first.eventID));
}

int32_t CEventsSet::DeleteEventsIf(const IEICondition& condition)
{
    // The condition looks at the instance alone, so one pass finds what
    // repeated scans from the start would, in the same order.
    std::vector<EventInstance> doomed;
    for (const auto& entry : m_events)
        if (condition.Test(entry.first))
            doomed.push_back(entry.first);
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
