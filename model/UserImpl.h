// Who is looking: the user object the views ask for permission slips, the
// four per-occurrence flags computed on first use, and the expansion of
// events into occurrences for a receiver.
//
// Flags of an occurrence, for a user U and an event E with owner O:
//   0 view          U's own name is one of E's names, or U's slip on one of
//                   E's names grants CanViewEvents
//   1 change time   flag 0, and U's slip on O grants CanEditEventTime and,
//                   for a private E, CanViewPrivateEvents
//   2 change names  as flag 1 with CanEditEventNames
//   3 see details   flag 0, and E is not private or U's slip on O grants
//                   CanViewPrivateEvents
// When no slip on O can be had (no owner, no slip) the rights are unknown:
// flags 1 and 2 are false and flag 3 holds only for an event not private.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "model/DateTime.h"

class CEventsReceiver;
class CPermissionSlip;
class CScheduleEvent;
class CScheduleName;
class IEventInstancesSet;

class IUserInterface {
public:
    virtual ~IUserInterface() = default;
    // The user's own name; no reference for the caller.
    virtual CScheduleName* GetUser() = 0;
    // The effective slip of this user on owner's name, with one reference for
    // the caller; nullptr when none can be had.
    virtual CPermissionSlip* GetPermissionSlip(const CScheduleName& owner) = 0;
};

class CUserImpl : public IUserInterface {
public:
    // Holds a reference of user for its whole life.
    explicit CUserImpl(CScheduleName* user);
    ~CUserImpl() override;
    CUserImpl(const CUserImpl&) = delete;
    CUserImpl& operator=(const CUserImpl&) = delete;

    CScheduleName* GetUser() override { return user; }
    // Asks the application, owner first and this user as grantee.
    CPermissionSlip* GetPermissionSlip(const CScheduleName& owner) override;

protected:
    CScheduleName* user;
};

// Keeps every slip found, by the owner name's id, for one pass of a view:
// rights changed meanwhile take effect with the next object.
class CUserImplWithPermissionCache : public CUserImpl {
public:
    explicit CUserImplWithPermissionCache(CScheduleName* user) : CUserImpl(user) {}
    ~CUserImplWithPermissionCache() override;

    CPermissionSlip* GetPermissionSlip(const CScheduleName& owner) override;

private:
    std::map<int32_t, CPermissionSlip*> m_slips;
};

class IDefferedFlags {
public:
    virtual ~IDefferedFlags() = default;
    // Flags 0 to 3; any other number is false.
    virtual bool GetFlag(int32_t flag) = 0;
};

// The flags of one event for one user, each computed at most once. Holds no
// reference of either: it lives on the stack of the expansion.
class CDefferedFlagsImpl : public IDefferedFlags {
public:
    CDefferedFlagsImpl(IUserInterface& user, CScheduleEvent& event) : m_user(user), m_event(event) {}

    bool GetFlag(int32_t flag) override;

private:
    IUserInterface& m_user;
    CScheduleEvent& m_event;
    // Bit 2i: flag i computed; bit 2i + 1: its value.
    uint8_t m_state = 0;
};

// The flags one at a time (flag 0, 3, 1, 2).
bool HasEventViewRight(CScheduleEvent& event, IUserInterface& user);
// False when the event no longer loads.
bool HasEventViewRightByID(int32_t eventID, IUserInterface& user);
bool CanUserViewEvent(CScheduleEvent& event, IUserInterface& user);
bool CanUserChangeEventTime(CScheduleEvent& event, IUserInterface& user);
bool CanUserChangeEventNames(CScheduleEvent& event, IUserInterface& user);
// Flag i of the event for the user, computed now (0 to 3; false otherwise).
bool ComputeEventFlag(CScheduleEvent& event, IUserInterface& user, int32_t flag);

// Passes every occurrence of event that overlaps [rangeStart, rangeEnd] to
// receiver, in ascending order, all with one shared flags object. Nothing
// for a deleted event or one in reconcile state 2.
void AddEventInstancesInRange(IUserInterface& user, CScheduleEvent& event, const CDateTime& rangeStart,
                              const CDateTime& rangeEnd, CEventsReceiver& receiver);
// Loads the events of the names in the range and passes their occurrences
// on, with progress on the status bar and the wait cursor. Ids that no longer
// load are skipped; cache errors pass through after the status text and the
// cursor are cleared.
void LoadEventInstances(IUserInterface& user, const CDateTime& rangeStart, const CDateTime& rangeEnd,
                        const std::vector<int32_t>& nameIDs, CEventsReceiver& receiver);
// Recomputes flags 0 to 3 of every occurrence of the set for user; an
// occurrence whose event no longer loads keeps its flags.
void ChangeEventsOwner(IEventInstancesSet& events, IUserInterface& user);
