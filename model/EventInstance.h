// EventInstance: one occurrence of an event as the views keep it, and
// CEventsSet, the ordered set of occurrences with their permission flags.
#pragma once

#include <cstdint>
#include <map>

#include "model/EventsReceiver.h"
#include "model/TimeRange.h"

class EventInstance {
public:
    EventInstance() = default;
    EventInstance(int32_t eventID, bool hasWebLink, const TimeRange& range)
        : eventID(eventID), hasWebLink(hasWebLink ? 1 : 0), start(range.start.value), end(range.end.value)
    {
    }

    // Id, start, end and web-link flag equal.
    bool operator==(const EventInstance& other) const
    {
        return eventID == other.eventID && start == other.start && end == other.end &&
               hasWebLink == other.hasWebLink;
    }
    // By start, then end, then event id; the web-link flag does not count.
    bool operator<(const EventInstance& other) const
    {
        if (start != other.start)
            return start < other.start;
        if (end != other.end)
            return end < other.end;
        return eventID < other.eventID;
    }

    int32_t eventID = 0;
    // The event has a non-empty web link.
    int32_t hasWebLink = 0;
    // CDateTime local seconds.
    int64_t start = 0;
    int64_t end = 0;
};

// Occurrences ordered by EventInstance::operator<, each with a data byte whose
// bits 0 to 3 hold permission flags 0 to 3.
class CEventsSet : public IEventInstancesSet {
public:
    static constexpr uint8_t kFlagBits = 0x0F;

    bool AddEvent(const EventInstance& instance, IDefferedFlags& flags) override;
    void WalkEvents(IEventInstancesSet::CEventsReceiver& receiver) override;

    size_t GetCount() const { return m_events.size(); }
    // The data byte of an occurrence held; false when absent.
    bool GetData(const EventInstance& instance, uint8_t& data) const;
    const std::map<EventInstance, uint8_t>& GetEvents() const { return m_events; }

private:
    std::map<EventInstance, uint8_t> m_events;
};
