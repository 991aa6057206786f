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

NameAndSlip LoadNameAndSlip(int32_t nameID)
{
    NameAndSlip found;
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr || nameID == 0)
        return found;
    found.name.Reset(service->GetName(nameID));
    if (found.name)
        found.slip.Reset(MySlipOn(*found.name));
    return found;
}

}  // namespace

CPermissionSlip* MySlipOn(const CScheduleName& name)
{
    CQuendra* app = GetQuendraApp();
    if (app == nullptr)
        return nullptr;
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    if (!me)
        return nullptr;
    return app->GetPermissionSlip(name, *me);
}

bool MayViewEventsOf(int32_t nameID)
{
    if (CurrentScheduleServer() == nullptr)
        return true;
    const NameAndSlip found = LoadNameAndSlip(nameID);
    return !found.name || !found.slip || found.slip->CanViewEvents();
}

bool MayScheduleEventsOf(int32_t nameID)
{
    const NameAndSlip found = LoadNameAndSlip(nameID);
    return found.slip && found.slip->CanScheduleEvents();
}

bool CNamesRunEventsReceiver::MayView(int32_t nameID)
{
    for (const auto& [id, may] : m_rights)
        if (id == nameID)
            return may;
    const bool may = MayViewEventsOf(nameID);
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
    const int32_t last = std::min(m_first + m_count, LaneCount());
    for (int32_t i = std::max(0, m_first); i < last; ++i) {
        const int32_t nameID = LaneName(i);
        if (event->GetAttendees().Contains(nameID) && MayView(nameID))
            AddToLane(i, instance, flags);
    }
}
