/*
 * Builds the people, rights, events and contacts that tests work on, through calls on the service
 * they are handed. AddPersonName and GrantSlip store their result at once, while NewEvent and
 * NewContact only look up names by id and hand back an object the caller must store and release.
 * Names therefore have to be added first, and their ids passed on.
 */
#include "tests/support/ScheduleObjects.h"

#include <gtest/gtest.h>

#include "cache/ScheduleServer.h"
#include "comm/SentChanges.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/User.h"

namespace testobjects {

int32_t AddPersonName(IScheduleServer& service, const std::string& user, const std::string& server, bool guest)
{
    TAutoPtr<CScheduleName> name;
    name.Reset(new CScheduleName());
    name->SetUser(CUser(user, server));
    name->SetKind(CScheduleName::kKindPerson);
    name->SetGuest(guest);
    name->SetRealResource(true);
    service.AddName(*name);
    // Read only after AddName, from the same object the service was given.
    return name->GetID();
}

void GrantSlip(IScheduleServer& service, int32_t ownerID, int32_t granteeID, uint32_t rights)
{
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(service.GetPermissionFor(ownerID, granteeID));
    if (slip) {
        slip->SetRights(rights);
        EXPECT_TRUE(service.UpdatePermission(*slip));
        return;
    }
    TAutoPtr<CScheduleName> owner, grantee;
    owner.Reset(service.GetName(ownerID));
    grantee.Reset(service.GetName(granteeID));
    // A fatal assertion returns from this function only, so the caller runs on without a slip.
    ASSERT_TRUE(owner && grantee);
    slip.Reset(new CPermissionSlip(owner->GetUser(), grantee->GetUser()));
    slip->SetRights(rights);
    EXPECT_TRUE(service.AddPermission(*slip));
}

CScheduleEvent* NewEvent(IScheduleServer& service, std::initializer_list<int32_t> names, int64_t start,
                         int64_t length, const std::string& title, bool lastModifier)
{
    auto* event = new CScheduleEvent();
    event->GetInfo().SetTitle(title);
    // The service is given an end, not a length: start 1000 with length 3600 ends at 4600.
    event->GetInfo().SetTimes(start, start + length);
    for (int32_t id : names)
        event->GetAttendees().Add(id);
    // An empty list leaves the event without owner or modifier; begin() must not be dereferenced
    // then.
    if (names.size() != 0) {
        TAutoPtr<CScheduleName> owner;
        owner.Reset(service.GetName(*names.begin()));
        event->SetOwner(owner.get());
        if (lastModifier)
            event->SetLastModifiedBy(owner.get());
    }
    return event;
}

CContact* NewContact(IScheduleServer& service, int32_t ownerID)
{
    TAutoPtr<CScheduleName> owner;
    owner.Reset(service.GetName(ownerID));
    auto* contact = new CContact();
    contact->SetCreator(owner.get());
    contact->SetOwner(owner.get());
    contact->SetModifier(owner.get());
    return contact;
}

void EditReminderAdvance(CAlarm& alarm, int32_t advance)
{
    alarm.AdvanceNotice = advance;
    // An event at 10000 with an advance of 900 fires at 9100. Times and pending action are all set
    // before the store call, which gets the alarm as it stands here.
    alarm.NextOccurance = alarm.EventOccurance - advance;
    alarm.PendingAction = CAlarm::PA_Edited;
    worker::StoreReminderHere(alarm);
}

}  // namespace testobjects
