/*
 * Removes a contact from the cache and then marks its linked events as changed. Both entry points
 * remove first and update the events after; one does so unconditionally, the other only for a
 * contact whose creation was never sent.
 */
#include "cache/ContactRemoval.h"

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/ScheduleEvent.h"

namespace {

// What follows a contact's removal: its linked events learn of it.
void UnlinkRemovedContact(IScheduleServer& service, const CContact& contact)
{
    // List and state are copied before any service call, so the loop does not depend on the
    // contact staying unchanged.
    const CIDList linked = contact.LinkedEventIDs;
    const int16_t state = contact.Reconciled;
    if (linked.empty())
        return;
    service.ClearEventCache();
    // A contact already in RS_Removed still clears the event cache, but its events are not marked.
    if (state == RS_Removed)
        return;
    for (int32_t eventID : linked) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEvent(eventID));
        if (!event || event->IsDeleted())
            continue;
        // Events on their way out keep their state; RS_Changed would overwrite the deletion.
        const int16_t eventState = event->GetReconcileState();
        if (eventState == RS_Deleted || eventState == RS_Removed)
            continue;
        service.SetEventReconciled(*event, RS_Changed);
        event->SendPendingChange(true);
    }
}

}  // namespace

void RemoveContactFromCache(IScheduleServer& service, const CContact& contact)
{
    service.RemoveContact(contact.GetID());
    UnlinkRemovedContact(service, contact);
}

bool RemoveContactCreateNeverSent(IScheduleServer& service, CContact& contact)
{
    {
        // The decision and the removal only: the linked events are read after,
        // the contacts' lock let go.
        const auto hold = service.HoldContacts();
        if (contact.Reconciled != RS_Created)
            return false;
        if (service.HasChangesSent(DBOT_Contact, contact.UniqueID)) {
            // Something was already sent, so the contact stays in the cache marked RS_Deleted, and
            // false tells the caller it was not removed.
            contact.Reconciled = RS_Deleted;
            return false;
        }
        service.RemoveContact(contact.GetID());
    }
    UnlinkRemovedContact(service, contact);
    return true;
}
