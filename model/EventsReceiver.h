// Receivers of event occurrences and the sets that keep them: what the
// expansion of events into occurrences hands its results to.
#pragma once

#include <cstdint>

class EventInstance;
class IDefferedFlags;

// Implemented by the views, grids and printed reports that show events.
class CEventsReceiver {
public:
    virtual ~CEventsReceiver() = default;
    // flags answers for the occurrence's event only during this call.
    virtual void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags) = 0;
};

// An ordered set of occurrences (EventInstance::operator<), each with a data
// byte whose bits 0 to 3 keep permission flags 0 to 3.
class IEventInstancesSet {
public:
    // Visits each occurrence of a set with its data byte, which it may rewrite.
    class CEventsReceiver {
    public:
        virtual ~CEventsReceiver() = default;
        virtual void ReceiveEvent(const EventInstance& instance, uint8_t& data) = 0;
    };

    virtual ~IEventInstancesSet() = default;
    // Adds the occurrence unless an equal one is present, asking flags 0 to 3
    // now; true when it was added.
    virtual bool AddEvent(const EventInstance& instance, IDefferedFlags& flags) = 0;
    // Calls receiver once per occurrence, in the set's order.
    virtual void WalkEvents(CEventsReceiver& receiver) = 0;
};
