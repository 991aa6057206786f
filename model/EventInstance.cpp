#include "model/EventInstance.h"

#include "model/UserImpl.h"

bool CEventsSet::AddEvent(const EventInstance& instance, IDefferedFlags& flags)
{
    if (m_events.find(instance) != m_events.end())
        return false;
    uint8_t data = 0;
    for (int32_t flag = 0; flag < 4; ++flag) {
        if (flags.GetFlag(flag))
            data |= static_cast<uint8_t>(1u << flag);
    }
    m_events.emplace(instance, data);
    return true;
}

void CEventsSet::WalkEvents(IEventInstancesSet::CEventsReceiver& receiver)
{
    for (auto& [instance, data] : m_events)
        receiver.ReceiveEvent(instance, data);
}

bool CEventsSet::GetData(const EventInstance& instance, uint8_t& data) const
{
    const auto it = m_events.find(instance);
    if (it == m_events.end())
        return false;
    data = it->second;
    return true;
}
