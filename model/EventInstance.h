// EventInstance: one occurrence of an event as the views keep it, and
// CEventsSet, the ordered set of occurrences, each with a data object that
// the set owns and whose flag byte keeps the occurrence's permission flags.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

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
    // By start, then end (signed), then event id taken as unsigned; the
    // web-link flag does not count, so two instances that differ only in it
    // are the same instance of a set.
    bool operator<(const EventInstance& other) const
    {
        if (start != other.start)
            return start < other.start;
        if (end != other.end)
            return end < other.end;
        return static_cast<uint32_t>(eventID) < static_cast<uint32_t>(other.eventID);
    }

    int32_t eventID = 0;
    // The event has a non-empty web link.
    int32_t hasWebLink = 0;
    // CDateTime local seconds.
    int64_t start = 0;
    int64_t end = 0;
};

// A test on instances, for deleting some of a set.
class IEICondition {
public:
    virtual ~IEICondition() = default;
    virtual bool Test(const EventInstance& instance) const = 0;
};

// True for every instance of one event.
class CEventIdIsCondition : public IEICondition {
public:
    explicit CEventIdIsCondition(int32_t eventID) : m_eventID(eventID) {}
    bool Test(const EventInstance& instance) const override { return instance.eventID == m_eventID; }

private:
    int32_t m_eventID;
};

// Occurrences ordered by EventInstance::operator<, each with a data object
// made by NewEventData and owned by the set. Its flag byte holds the four
// permission flags (bit n = IDefferedFlags flag n) as they were when the
// occurrence was added; ChangeEventsOwner rewrites them. Subclasses (grid
// columns and rows, blocked lists, printed days) add display state to the
// data object and may override DeleteEvent; every removal of one occurrence
// goes through it.
class CEventsSet : public IEventInstancesSet {
public:
    static constexpr uint8_t kFlagBits = 0x0F;
    // Flag 0: the user may see the event at all.
    static constexpr uint8_t kVisibleBit = 0x01;

    class EventData {
    public:
        virtual ~EventData() = default;
        uint8_t flags = 0;
    };

    using InstanceMap = std::map<EventInstance, std::unique_ptr<EventData>>;

    CEventsSet() = default;
    ~CEventsSet() override = default;
    CEventsSet(const CEventsSet&) = delete;
    CEventsSet& operator=(const CEventsSet&) = delete;

    // False, asking nothing, when the same instance (start, end, id) is held.
    bool AddEvent(const EventInstance& instance, IDefferedFlags& flags) override;
    // Removes the instance and its data; nothing when it is not held.
    virtual void DeleteEvent(EventInstance instance);
    void WalkEvents(IEventInstancesSet::CEventsReceiver& receiver) override;

    virtual void RemoveAll();
    virtual std::unique_ptr<EventData> NewEventData() = 0;

    // nullptr when the set does not hold the instance.
    EventData* FindInstanceData(const EventInstance& instance) const;
    // Appends the id of every instance in set order (an event once per instance).
    void GetEventIDs(std::vector<uint32_t>& ids) const;
    // Deletes, in set order and through DeleteEvent, every instance the
    // condition holds for; the number deleted.
    int32_t DeleteEventsIf(const IEICondition& condition);

    size_t GetCount() const { return m_events.size(); }
    // The flag byte of an instance held; false when absent.
    bool GetData(const EventInstance& instance, uint8_t& data) const;
    const InstanceMap& GetEvents() const { return m_events; }

protected:
    // AddEvent's work: the new instance's data, or nullptr when the same
    // instance is held.
    EventData* Insert(const EventInstance& instance, IDefferedFlags& flags);
    // The entry of an instance; end() when absent.
    InstanceMap::iterator Find(const EventInstance& instance) { return m_events.find(instance); }
    InstanceMap::iterator End() { return m_events.end(); }
    void Erase(InstanceMap::iterator entry) { m_events.erase(entry); }

private:
    InstanceMap m_events;
};
