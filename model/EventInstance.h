// EventInstance: one occurrence of an event as the views keep it, and
// CEventsSet, the ordered set of occurrences, each with a data object that
// the set owns and whose flag byte keeps the occurrence's permission flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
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
    // Written without branches: a search's comparisons follow no pattern
    // that the processor could predict.
    bool operator<(const EventInstance& other) const
    {
        const bool idBefore = static_cast<uint32_t>(eventID) < static_cast<uint32_t>(other.eventID);
        const bool endBefore = (end < other.end) | ((end == other.end) & idBefore);
        return (start < other.start) | ((start == other.start) & endBefore);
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
//
// A data object stays where it is from AddEvent until its occurrence is
// deleted, so pointers to it may be kept; positions in GetEvents() are valid
// only until the set next changes.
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

    // The set's pointer to the data object of an entry; the set owns it. A
    // plain pointer, so that entries move within a run as bytes.
    class DataRef {
    public:
        DataRef() = default;
        explicit DataRef(EventData* data) : m_data(data) {}
        EventData* get() const { return m_data; }
        EventData& operator*() const { return *m_data; }
        EventData* operator->() const { return m_data; }

    private:
        EventData* m_data = nullptr;
    };

    // One occurrence and its data.
    struct Entry {
        EventInstance first;
        DataRef second;
    };

    // The entries in set order, kept as consecutive sorted runs of at most
    // kRunSize entries in arrays of their own, beside an array of each run's
    // first instance. A search looks at that array and one run; an insert or
    // a removal moves entries within one run (and, when a run splits or
    // empties, the run arrays' handles). Walking the set reads memory in order.
    class Instances {
    public:
        static constexpr size_t kRunSize = 64;

        class const_iterator {
        public:
            using iterator_category = std::bidirectional_iterator_tag;
            using value_type = Entry;
            using difference_type = std::ptrdiff_t;
            using pointer = const Entry*;
            using reference = const Entry&;

            const_iterator() = default;
            reference operator*() const { return *m_entry; }
            pointer operator->() const { return m_entry; }
            const_iterator& operator++();
            const_iterator operator++(int)
            {
                const_iterator old = *this;
                ++*this;
                return old;
            }
            const_iterator& operator--();
            const_iterator operator--(int)
            {
                const_iterator old = *this;
                --*this;
                return old;
            }
            bool operator==(const const_iterator& other) const { return m_entry == other.m_entry; }

        private:
            friend class Instances;
            const_iterator(const Instances* owner, size_t run, const Entry* entry)
                : m_owner(owner), m_run(run), m_entry(entry)
            {
            }
            const Instances* m_owner = nullptr;
            size_t m_run = 0;
            // nullptr at the end.
            const Entry* m_entry = nullptr;
        };
        using iterator = const_iterator;

        Instances() = default;
        Instances(const Instances&) = delete;
        Instances& operator=(const Instances&) = delete;

        const_iterator begin() const;
        const_iterator end() const { return const_iterator(this, m_runs.size(), nullptr); }
        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }

    private:
        friend class CEventsSet;
        using Run = std::vector<Entry>;

        // The run that holds the instance or would take it.
        size_t RunOf(const EventInstance& instance) const;
        const_iterator Find(const EventInstance& instance) const;
        // Inserts the instance with the data make() returns; nullptr, not
        // calling make(), when the same instance is held.
        template <typename Make>
        EventData* Insert(const EventInstance& instance, Make make);
        // Removes the entry; its data object is the caller's to delete.
        void Erase(const_iterator position);
        void Clear() noexcept;

        std::vector<EventInstance> m_firsts;
        std::vector<Run> m_runs;
        size_t m_size = 0;
    };

    CEventsSet() = default;
    ~CEventsSet() override;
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
    const Instances& GetEvents() const { return m_events; }

protected:
    // AddEvent's work: the new instance's data, or nullptr when the same
    // instance is held.
    EventData* Insert(const EventInstance& instance, IDefferedFlags& flags);
    // The entry of an instance; End() when absent.
    Instances::iterator Find(const EventInstance& instance) const { return m_events.Find(instance); }
    Instances::iterator End() const { return m_events.end(); }
    // Removes the entry and deletes its data object.
    void Erase(Instances::iterator entry);

private:
    Instances m_events;
};
