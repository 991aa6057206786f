// The change that CMainFrame::CheckDoubleBookings applies to a copy of an
// event before it asks the server for conflicts, and then to the event it
// stores: a move, new names or a new recurrence rule.
#pragma once

#include <cstdint>

#include "model/IDList.h"
#include "model/RecurringInfo.h"

class CScheduleEvent;

class CConflictChecker {
public:
    virtual ~CConflictChecker() = default;
    virtual void Apply(CScheduleEvent& event) = 0;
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

private:
    CRecurringInfo m_rule;
};

// A drag in a view: new times, and with both ids set one name for another.
// The rule's end date keeps its day and takes the new start's time of day on
// the rule's clock (model/RecurringInfo.h, InstanceStartNear).
class MoveConflictChecker : public CConflictChecker {
public:
    MoveConflictChecker(int64_t start, int64_t end, int32_t removedName, int32_t addedName)
        : m_start(start), m_end(end), m_removed(removedName), m_added(addedName)
    {
    }
    void Apply(CScheduleEvent& event) override;

private:
    int64_t m_start;
    int64_t m_end;
    int32_t m_removed;
    int32_t m_added;
};
