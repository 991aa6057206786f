/*
 * Answers whether the current user may view or schedule a name's events by loading the name, then
 * the user's own name, and asking the application for the permission slip between the two. A
 * missing name or slip lets viewing through but refuses scheduling. CViewRights keeps its answers
 * in a list, and the receiver uses it to choose the lanes that get a fetched instance.
 */
#include "views/ViewRights.h"

#include <algorithm>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/Quendra.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "views/framework/ViewDoc.h"

namespace {

// The name and the user's slip on it; either may be missing.
struct NameAndSlip {
    TAutoPtr<CScheduleName> name;
    TAutoPtr<CPermissionSlip> slip;
};

// The user's slip on name, asked as me (nullptr: no slip).
CPermissionSlip* SlipOf(CScheduleName* me, const CScheduleName& name)
{
    CQuendra* app = GetQuendraApp();
    if (app == nullptr || me == nullptr)
        return nullptr;
    return app->GetPermissionSlip(name, *me);
}

// The name and the user's slip on it; me is loaded when it is still missing.
NameAndSlip LoadNameAndSlip(int32_t nameID, TAutoPtr<CScheduleName>& me, bool& meLoaded)
{
    NameAndSlip found;
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr || nameID == 0)
        return found;
    found.name.Reset(service->GetName(nameID));
    if (found.name) {
        // The flag is set even when the lookup gives nothing, so a missing own name is not looked
        // up again for later names; without the application it stays false and the next call tries
        // again.
        if (!meLoaded && GetQuendraApp() != nullptr) {
            me.Reset(GetMyScheduleName());
            meLoaded = true;
        }
        found.slip.Reset(SlipOf(me, *found.name));
    }
    return found;
}

NameAndSlip LoadNameAndSlip(int32_t nameID)
{
    TAutoPtr<CScheduleName> me;
    bool meLoaded = false;
    return LoadNameAndSlip(nameID, me, meLoaded);
}

bool MayViewEvents(const NameAndSlip& found)
{
    return !found.name || !found.slip || found.slip->CanViewEvents();
}

}  // namespace

CPermissionSlip* MySlipOn(const CScheduleName& name)
{
    if (GetQuendraApp() == nullptr)
        return nullptr;
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    return SlipOf(me, name);
}

bool MayViewEventsOf(int32_t nameID)
{
    if (CurrentScheduleServer() == nullptr)
        return true;
    return MayViewEvents(LoadNameAndSlip(nameID));
}

bool MayScheduleEventsOf(int32_t nameID)
{
    const NameAndSlip found = LoadNameAndSlip(nameID);
    return found.slip && found.slip->CanScheduleEvents();
}

bool CViewRights::MayViewEventsOf(int32_t nameID)
{
    // An answer holds for the life of this object, so a later change of rights shows only in a new
    // one.
    for (const auto& [id, may] : m_rights)
        if (id == nameID)
            return may;
    const bool may = CurrentScheduleServer() == nullptr || MayViewEvents(LoadNameAndSlip(nameID, m_me, m_meLoaded));
    m_rights.emplace_back(nameID, may);
    return may;
}

void CNamesRunEventsReceiver::ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(instance.eventID));
    if (!event)
        return;
    // The run is cut to the lanes that exist: first -1 and count 3 against 10 lanes visit lanes 0
    // and 1.
    const int32_t last = std::min(m_first + m_count, LaneCount());
    for (int32_t i = std::max(0, m_first); i < last; ++i) {
        const int32_t nameID = LaneName(i);
        // Attendance is tested first, so no slip is loaded for a name that does not attend.
        if (event->GetAttendees().Contains(nameID) && m_rights.MayViewEventsOf(nameID))
            AddToLane(i, instance, flags);
    }
}
