#include "cache/ReminderRemoval.h"

#include <memory>

#include "cache/ScheduleServer.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"

void RemoveReminderRows(IScheduleServer& service, CAlarm& alarm)
{
    // A reminder's sends are recorded under its object type.
    if (const CScheduleName* owner = alarm.GetScheduledFor())
        service.SettleChangesSent(DBOT_Alarm, alarm.UniqueID, owner->GetUser().GetServer());
    service.RemoveLoadedAlarm(alarm);
}

void RemoveReminderFromCache(IScheduleServer& service, CAlarm& alarm)
{
    // Nothing inside the batch reads or makes a reminder: that takes locks
    // other paths hold before the store's.
    const std::unique_ptr<CStoreBatch> write = service.BeginStoreBatch(DBOT_Alarm);
    RemoveReminderRows(service, alarm);
    write->Commit();
}

bool RemoveReminderWithoutEvent(IScheduleServer& service, CAlarm& alarm)
{
    if (alarm.AssociatedItemType != 1)
        return false;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service.GetEvent(alarm.AssociatedItemID));
    if (event != nullptr)
        return false;
    RemoveReminderFromCache(service, alarm);
    return true;
}
