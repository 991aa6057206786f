#include "cache/ContactRemoval.h"

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/ScheduleEvent.h"

void RemoveContactFromCache(IScheduleServer& service, const CContact& contact)
{
    const CIDList linked = contact.LinkedEventIDs;
    const int16_t state = contact.Reconciled;
    service.RemoveContact(contact.GetID());
    if (linked.empty())
        return;
    service.ClearEventCache();
    if (state == RS_Removed)
        return;
    for (int32_t eventID : linked) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEvent(eventID));
        if (!event || event->IsDeleted())
            continue;
        const int16_t eventState = event->GetReconcileState();
        if (eventState == RS_Deleted || eventState == RS_Removed)
            continue;
        service.SetEventReconciled(*event, RS_Changed);
        event->SendPendingChange(true);
    }
}
