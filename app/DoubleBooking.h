// The change that CMainFrame::CheckDoubleBookings applies to a copy of an
// event before it asks the server for conflicts, and then to the event it
// stores: a move, new names or a new recurrence rule.
#pragma once

#include <cstdint>

#include "app/EventOps.h"
#include "model/IDList.h"
#include "model/RecurringInfo.h"

class CScheduleEvent;

class CConflictChecker {
public:
    virtual ~CConflictChecker() = default;
    virtual void Apply(CScheduleEvent& event) = 0;
    // The change on the copy that a split of a series begins at the
    // occurrence (or, where a skipped hour moved the occurrence off the
    // series' time of day, at an earlier day left out, on that time).
    virtual void ApplyToSplit(CScheduleEvent& copy, const CEventOccurance& occurrence)
    {
        (void)occurrence;
        Apply(copy);
    }
    // False where the change sets the times or the rule anew.
    virtual bool KeepsTimes() const { return true; }
};

// The names editor: the event's names become these, in order.
class EditAttendeesConflictChecker : public CConflictChecker {
public:
    explicit EditAttendeesConflictChecker(CIDList names) : m_names(std::move(names)) {}
    void Apply(CScheduleEvent& event) override;

private:
    CIDList m_names;
};

// The recurrence editor: the event's rule becomes a copy of this one.
class EditRecurringConflictChecker : public CConflictChecker {
public:
    explicit EditRecurringConflictChecker(const CRecurringInfo& rule) : m_rule(rule) {}
    void Apply(CScheduleEvent& event) override;
    // A copy begun before the occurrence keeps that beginning, and the days
    // it leaves out, where the rule still has the occurrence; else the rule
    // applies from the occurrence.
    void ApplyToSplit(CScheduleEvent& copy, const CEventOccurance& occurrence) override;
    bool KeepsTimes() const override { return false; }

private:
    CRecurringInfo m_rule;
};

// A drag in a view: new times (local seconds as dropped, or the instants a
// whole series moves to), and with both ids set one name for another. The
// rule's last instance moves with the start, on the rule's clock
// (model/RuleClock.h, MovedInstance).
class MoveConflictChecker : public CConflictChecker {
public:
    struct AtInstants {
        explicit AtInstants() = default;
    };
    static constexpr AtInstants kAtInstants{};
    MoveConflictChecker(int64_t start, int64_t end, int32_t removedName, int32_t addedName)
        : m_start(start), m_end(end), m_removed(removedName), m_added(addedName)
    {
    }
    MoveConflictChecker(AtInstants, int64_t startUtc, int64_t endUtc, int32_t removedName, int32_t addedName)
        : m_start(startUtc), m_end(endUtc), m_atInstants(true), m_removed(removedName), m_added(addedName)
    {
    }
    void Apply(CScheduleEvent& event) override;
    // A copy begun before the occurrence moves by what the occurrence moved:
    // each later one from its own place in the rule.
    void ApplyToSplit(CScheduleEvent& copy, const CEventOccurance& occurrence) override;
    bool KeepsTimes() const override { return false; }

private:
    int64_t m_start;
    int64_t m_end;
    bool m_atInstants = false;
    int32_t m_removed;
    int32_t m_added;
};
