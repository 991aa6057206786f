// Another client's event may name one attendee or linked contact twice, and
// its contact one linked event twice: the file keeps one row of each pair,
// so each is stored once, through an add and an update alike.
#include "tests/cache/support/ServiceFixture.h"

#include "model/Contact.h"
#include "tests/support/TimeUnits.h"

namespace {

// Stores events and contacts whose id lists repeat an entry and checks that each pair comes back
// once. Both tests loop twice: they store, clear the cache so the next read comes from the file,
// compare, and append the duplicate again, so that an update over existing rows is covered too.
class NamedTwiceTest : public ServiceTest {};

TEST_F(NamedTwiceTest, AnEventsAttendeeOrLinkedContactNamedTwiceIsStoredOnce)
{
    const int32_t ann = AddName("ann");
    const int32_t bob = AddName("bob");
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann));
    const int32_t contactID = contact->GetID();
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann, bob, ann}, kDay, kHour, "Twice"));
    event->GetLinkedContacts() = CIDList{contactID, contactID};

    ASSERT_NO_THROW(service.AddEvent(*event));
    const int32_t id = event->GetID();
    ASSERT_NE(id, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> back;
        back.Reset(service.GetEvent(id));
        ASSERT_NE(back, nullptr);
        CIDList attendees = back->GetAttendees();
        // Sorted because the order of attendees is not part of the check; min and max spare it
        // from assuming which id is lower.
        std::sort(attendees.begin(), attendees.end());
        EXPECT_EQ(attendees, (CIDList{std::min(ann, bob), std::max(ann, bob)}));
        EXPECT_EQ(back->GetLinkedContacts(), CIDList{contactID});
        // The row for bob is already stored, so this update meets the duplicate both in the list
        // and in the file.
        back->GetAttendees().push_back(bob);
        back->GetLinkedContacts().push_back(contactID);
        ASSERT_NO_THROW(service.UpdateEvent(*back));
    }
}

TEST_F(NamedTwiceTest, AContactsLinkedEventNamedTwiceIsStoredOnce)
{
    const int32_t ann = AddName("ann");
    const int32_t eventID = AddEvent({ann}, kDay, kHour);
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann));
    contact->LinkedEventIDs = CIDList{eventID, eventID};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Set on each pass, because the contact is replaced below by a newly read one.
        contact->UpdateMode = CContact::UM_FullQuiet;
        ASSERT_NO_THROW(service.UpdateContact(*contact));
        service.ClearContactCache();
        contact.Reset(service.GetContact(contact->GetID()));
        ASSERT_NE(contact, nullptr);
        EXPECT_EQ(contact->LinkedEventIDs, CIDList{eventID});
        contact->LinkedEventIDs.push_back(eventID);
    }
}

}  // namespace
