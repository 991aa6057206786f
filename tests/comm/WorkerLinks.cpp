// One object taken from the server with the objects it links to: the event
// check and the contact lock follow the links of the copy they take, and the
// contact transfer hands cached contacts to another owner.
#include <gtest/gtest.h>

#include "comm/CommThread.h"
#include "comm/WorkerMessages.h"
#include "model/QDStream.h"
#include "platform/Archive.h"
#include "model/Category.h"
#include "model/Contact.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/TimeUnits.h"

namespace {

// Members are built before the constructor body runs, so the zone is already UTC when ann is
// added. Each test then starts with a fixed time zone and one owner for its events and contacts; a
// test that needs a second owner adds bob itself.
class WorkerLinksTest : public WorkerTest {
protected:
    WorkerLinksTest() { ann = AddName("ann"); }

    ScopedTimeZone zone{"UTC"};
    int32_t ann = 0;
};

TEST_F(WorkerLinksTest, TheEventCheckTakesTheServerCopyWithItsContactsAndWholeMinutes)
{
    // The server's copy names a contact the client does not hold yet.
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann));
    server.PutContact(*contact);
    // The server's event shares its unique ID with the client's but is one revision ahead, 2
    // against 1, and differs in title and in 37 odd seconds on the start. Each difference shows
    // later whether the server's copy replaced the cached one.
    TAutoPtr<CScheduleEvent> theirs;
    theirs.Reset(NewEvent({ann}, kDay + 37, 3600, "Moved"));
    theirs->GetLinkedContacts().Add(contact->GetID());
    theirs->GetInfo().SetRevision(2);
    server.PutEvent(*theirs, "ann");
    // The contact leaves the cache only after both server copies are stored. Removed earlier, it
    // would not be there while the event that links it is being written; left in, the check would
    // have nothing to fetch.
    service.RemoveContact(contact->GetID());

    TAutoPtr<CScheduleEvent> mine;
    mine.Reset(NewEvent({ann}, kDay, 3600, "Planned"));
    mine->GetInfo().SetUniqueID(theirs->GetInfo().GetUniqueID());
    mine->GetInfo().SetRevision(1);
    mine->SetReconcileState(RS_InStep);
    service.AddEvent(*mine);

    ASSERT_TRUE(ConnectAndOpen());
    bool handled = false;
    EXPECT_EQ(remote->CheckEventForUpdates(*mine, &handled), 1);
    EXPECT_TRUE(handled);
    TAutoPtr<CScheduleEvent> cached = Cached(mine->GetInfo().GetUniqueID());
    EXPECT_EQ(cached->GetInfo().GetTitle(), "Moved");
    // The server's start is kDay + 37 and its end kDay + 37 + 3600. Both lose the 37 seconds,
    // giving kDay and kDay + 3600, so the event still lasts exactly one hour.
    EXPECT_EQ(cached->GetInfo().GetStart(), kDay);
    EXPECT_EQ(cached->GetInfo().GetEnd(), kDay + 3600);
    TAutoPtr<CContact> fetched;
    // Looked up by unique ID because the earlier local ID went with the removed row, and the
    // fetched contact may be stored under another one. The link check below therefore uses the
    // fetched contact's ID.
    fetched.Reset(service.GetContactByUniqueID(contact->UniqueID));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->Reconciled, RS_InStep);
    EXPECT_TRUE(cached->GetLinkedContacts().Contains(fetched->GetID()));
    EXPECT_TRUE(cached->GetUnresolvedContacts().empty());
}

TEST_F(WorkerLinksTest, AContactTheServerLostMakesTheEventSendItsListAgain)
{
    TAutoPtr<CContact> lost;
    // The contact goes into the cache just long enough for the server's event to link it, and is
    // never put on the server. Once it is removed below, neither side can supply it, so the link
    // cannot be resolved.
    lost.Reset(AddContact(ann));
    TAutoPtr<CScheduleEvent> theirs;
    theirs.Reset(NewEvent({ann}, kDay, 3600, "Theirs"));
    theirs->GetLinkedContacts().Add(lost->GetID());
    theirs->GetInfo().SetRevision(2);
    server.PutEvent(*theirs, "ann");
    service.RemoveContact(lost->GetID());  // and the server never had it

    TAutoPtr<CScheduleEvent> mine;
    mine.Reset(NewEvent({ann}, kDay, 3600, "Mine"));
    mine->GetInfo().SetUniqueID(theirs->GetInfo().GetUniqueID());
    mine->GetInfo().SetRevision(1);
    mine->SetReconcileState(RS_InStep);
    service.AddEvent(*mine);

    ASSERT_TRUE(ConnectAndOpen());
    EXPECT_EQ(remote->CheckEventForUpdates(*mine), 1);
    // The resend may still be running when the check returns 1, so the test waits for the worker
    // to go idle before counting. Exactly one request is expected: the dead link causes a single
    // send, not a repeated one.
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.RequestsFor(9).size(), 1u);
    // The update's revision reached the cache.
    EXPECT_EQ(Cached(mine->GetInfo().GetUniqueID())->GetInfo().GetRevision(),
              server.GetEvent(mine->GetInfo().GetUniqueID())->revision);
}

TEST_F(WorkerLinksTest, TheContactLockDownloadBringsTheLinkedEvents)
{
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann, 1));
    // The server's newer copy links an event the client lacks.
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann}, 2 * kDay, 3600, "Visit"));
    event->GetInfo().SetRevision(1);
    service.AddEvent(*event);
    server.PutEvent(*event, "ann");
    {
        CIDList linked;
        linked.Add(event->GetID());
        // One object plays both copies. It is given the link and revision 4 just long enough to be
        // stored on the server, then set back to no links and revision 1. The cache is not told of
        // either change, so the client starts behind the server.
        contact->SetLinkedEvents(linked);
        contact->Revision = 4;
        server.PutContact(*contact);
        contact->SetLinkedEvents(CIDList{});
        contact->Revision = 1;
    }
    // The event has to go after the server's contact is stored, since the contact's link is given
    // by the event's local ID. The assertion below makes sure that finding the event later can
    // only mean it was downloaded.
    service.RemoveEvent(event->GetID());
    ASSERT_FALSE(Cached(event->GetInfo().GetUniqueID()));

    ASSERT_TRUE(ConnectAndOpen());
    int32_t code = 0;
    std::string holder;
    EXPECT_EQ(remote->LockContact(*contact, true, code, holder), 1);
    TAutoPtr<CScheduleEvent> fetched = Cached(event->GetInfo().GetUniqueID());
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->GetReconcileState(), RS_InStep);
    TAutoPtr<CContact> cached;
    cached.Reset(service.GetContact(contact->GetID()));
    EXPECT_EQ(cached->Revision, 4);
    EXPECT_TRUE(cached->LinkedEventIDs.Contains(fetched->GetID()));
    // The lock also refreshes the object passed to it, not just the cache: the caller's contact
    // went in at revision 1 and comes out at 4, so an edit begun after the lock starts from the
    // server's copy.
    EXPECT_EQ(contact->Revision, 4);
}

TEST_F(WorkerLinksTest, ADownloadFollowsLinksUntilNoneIsLeft)
{
    // Event A names contacts C1 and C2; C1 also names event B, which only
    // the link brings in (it is bob's, outside ann's summary).
    const int32_t bob = AddName("bob");
    TAutoPtr<CScheduleEvent> a;
    a.Reset(NewEvent({ann}, kDay, 3600, "A"));
    TAutoPtr<CScheduleEvent> b;
    b.Reset(NewEvent({bob}, 2 * kDay, 3600, "B"));
    service.AddEvent(*a);
    service.AddEvent(*b);
    TAutoPtr<CContact> c1;
    c1.Reset(AddContact(ann));
    TAutoPtr<CContact> c2;
    c2.Reset(AddContact(ann));
    // The links run in both directions, so the graph has cycles: A leads to C1 and C2, C1 leads to
    // B, and both B and C1 lead back to objects already seen. The download has to reach B at the
    // second step and still come to an end.
    a->GetLinkedContacts() = CIDList{c1->GetID(), c2->GetID()};
    b->GetLinkedContacts() = CIDList{c1->GetID()};
    c1->SetLinkedEvents(CIDList{a->GetID(), b->GetID()});
    c2->SetLinkedEvents(CIDList{a->GetID()});
    server.PutEvent(*a, "ann");
    server.PutEvent(*b, "bob");
    server.PutContact(*c1);
    server.PutContact(*c2);
    // All four objects leave the cache after the server holds them, because the links above are
    // written with local IDs. From here on, whatever the cache holds has come from the server.
    service.RemoveEvent(a->GetID());
    service.RemoveEvent(b->GetID());
    service.RemoveContact(c1->GetID());
    service.RemoveContact(c2->GetID());
    ASSERT_FALSE(Cached(b->GetInfo().GetUniqueID()));

    server.SetCounter(testserver::kEvents, 1);
    ASSERT_TRUE(ConnectAndOpen());
    // B starts on day 2, well inside the ten days asked for, so it is its owner and not its time
    // that keeps it out of the summary. Only ann is polled, which leaves the link from C1 as the
    // one way to B.
    PollAll(TimeRange(CDateTime(int64_t{0}), CDateTime(10 * kDay)), CIDList{ann});
    ASSERT_TRUE(WaitIdle());

    TAutoPtr<CScheduleEvent> cachedA = Cached(a->GetInfo().GetUniqueID());
    TAutoPtr<CScheduleEvent> cachedB = Cached(b->GetInfo().GetUniqueID());
    TAutoPtr<CContact> cachedC1;
    cachedC1.Reset(service.GetContactByUniqueID(c1->UniqueID));
    TAutoPtr<CContact> cachedC2;
    cachedC2.Reset(service.GetContactByUniqueID(c2->UniqueID));
    ASSERT_TRUE(cachedA && cachedB && cachedC1 && cachedC2);
    for (const CScheduleEvent* event : {cachedA.get(), cachedB.get()}) {
        EXPECT_EQ(event->GetReconcileState(), RS_InStep);
        // An empty unresolved list means that each link which arrived as a unique ID has been
        // turned into the local ID of a cached object. The Contains checks below then confirm that
        // it is the right object.
        EXPECT_TRUE(event->GetUnresolvedContacts().empty());
    }
    for (const CContact* contact : {cachedC1.get(), cachedC2.get()}) {
        EXPECT_EQ(contact->Reconciled, RS_InStep);
        EXPECT_TRUE(contact->UnresolvedLinkedEvents.empty());
    }
    EXPECT_TRUE(cachedA->GetLinkedContacts().Contains(cachedC1->GetID()));
    EXPECT_TRUE(cachedA->GetLinkedContacts().Contains(cachedC2->GetID()));
    EXPECT_TRUE(cachedB->GetLinkedContacts().Contains(cachedC1->GetID()));
    EXPECT_TRUE(cachedC1->LinkedEventIDs.Contains(cachedA->GetID()));
    EXPECT_TRUE(cachedC1->LinkedEventIDs.Contains(cachedB->GetID()));
    EXPECT_TRUE(cachedC2->LinkedEventIDs.Contains(cachedA->GetID()));
}

TEST_F(WorkerLinksTest, ATransferSendsTheCachedContactsAndStoresTheNewOwner)
{
    const int32_t bob = AddName("bob");
    TAutoPtr<CContact> first;
    first.Reset(AddContact(ann, 3));
    TAutoPtr<CContact> second;
    second.Reset(AddContact(ann, 5));
    server.PutContact(*first);
    server.PutContact(*second);
    ASSERT_TRUE(ConnectAndOpen());
    server.SetTransferResult(1);
    CIDList ids;
    ids.Add(first->GetID());
    // The unknown ID stands between two good ones, so the test also shows that skipping it does
    // not end the loop: the request must count 2 contacts, not 1 or 3.
    ids.Add(999);  // not cached
    ids.Add(second->GetID());
    EXPECT_EQ(remote->TransferContacts(ids, bob), 1);

    const auto requests = server.RequestsFor(45);
    ASSERT_EQ(requests.size(), 1u);
    // The body holds the new owner's name, the number of contacts, and then a unique ID and
    // revision for each contact. Only the first entry is read here, and its 3 is the revision the
    // contact was added with.
    wire::CWireReader in(requests[0].body);
    EXPECT_EQ(in.ShortText(), "bob");
    ASSERT_EQ(in.Int32(), 2);
    EXPECT_EQ(in.ShortText(), first->UniqueID);
    EXPECT_EQ(in.Int32(), 3);

    for (const auto& [contact, sent] : {std::pair{first.get(), 3}, std::pair{second.get(), 5}}) {
        TAutoPtr<CContact> cached;
        cached.Reset(service.GetContact(contact->GetID()));
        ASSERT_TRUE(cached->GetOwner());
        EXPECT_EQ(cached->GetOwner()->GetID(), bob);
        // The revision it had: the server's new one may cover another's
        // change, which the next download reads; the transfer stays on
        // record as ours until then.
        EXPECT_EQ(cached->Revision, sent);
        EXPECT_GT(server.GetContact(contact->UniqueID)->revision, sent);
        EXPECT_TRUE(service.HasChangesSent(DBOT_Contact, contact->UniqueID));
    }

    // With the connection closed the same call returns 0 instead of 1, so a caller can tell that
    // nothing was transferred.
    remote->Disconnect();
    EXPECT_EQ(remote->TransferContacts(ids, bob), 0);
}

// The unique number of the category record in contact bytes, 0 when they
// carry none.
int32_t CategoryInContact(const std::vector<uint8_t>& bytes)
{
    wire::CWireReader in(bytes, 12);
    // The 29 texts vary in length, so they must be read one after another to reach the category
    // flag. If a text is added to or removed from the contact's layout before the category, this
    // count has to change with it, or the flag is read from the wrong place.
    for (int i = 0; i < 29; ++i)
        in.LongText(0);
    if (in.Byte() == 0)
        return 0;
    // Two numbers follow the flag. The first is read only to step past it; the second is the
    // unique number wanted.
    in.Int32();
    return in.Int32();
}

TEST_F(WorkerLinksTest, AContactsCategoryThatArrivesBeforeTheCatalogueIsKeptAndSentBack)
{
    // Both rounds share one client and one server, so the second uses counter value 2 where the
    // first used 1, and the end of each round clears what the next would trip over.
    for (const bool catalogueHasIt : {true, false}) {
        SCOPED_TRACE(catalogueHasIt ? "the catalogue follows" : "the catalogue never lists it");
        // The server's contact is in category 31 and linked to ann's event;
        // the poll brings the contact with the event, before the catalogue.
        TAutoPtr<CCategory> category;
        category.Reset(new CCategory());
        category->SetUniqueID(31);
        category->SetCategoryName("Clients");
        category->SetRevision(4);
        ASSERT_TRUE(service.AddCategory(*category));
        TAutoPtr<CContact> contact;
        contact.Reset(AddContact(ann));
        contact->CategoryID = category->GetID();
        server.PutContact(*contact);
        if (catalogueHasIt)
            server.PutCatalogueObject(wire::kClassCategory, 31, *category);
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({ann}, kDay, 3600, "Visit"));
        event->GetLinkedContacts().Add(contact->GetID());
        server.PutEvent(*event, "ann");
        service.RemoveContact(contact->GetID());
        service.RemoveCategory(category->GetID());
        server.SetCounter(testserver::kEvents, catalogueHasIt ? 1 : 2);
        server.SetCounter(testserver::kCategories, catalogueHasIt ? 1 : 2);

        ASSERT_TRUE(ConnectAndOpen());
        PollAll(TimeRange(CDateTime(int64_t{0}), CDateTime(2 * kDay)), CIDList{ann});
        ASSERT_TRUE(WaitIdle());
        TAutoPtr<CContact> cached;
        cached.Reset(service.GetContactByUniqueID(contact->UniqueID));
        ASSERT_TRUE(cached);
        int32_t categoryID = 0;
        // The category was removed before the poll, so its old local ID is of no use. It is found
        // again by its unique number together with the server's name, and the contact must point
        // to the local ID that this gives.
        ASSERT_TRUE(service.GetCategoryIDByUniqueIDAndServer(31, "TestServer", categoryID));
        EXPECT_EQ(cached->CategoryID, categoryID);
        TAutoPtr<CCategory> stored;
        stored.Reset(service.GetCategory(categoryID));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->GetCategoryName(), "Clients");

        // The user's next change goes out with the category.
        cached->FirstName = "Edited";
        cached->UpdateMode = CContact::UM_Full;
        // The edited contact is stored and marked as changed before it is sent, so that the cache
        // already holds the change when the worker picks it up.
        service.UpdateContact(*cached);
        service.SetContactReconciled(*cached, RS_Changed);
        cached->SendPendingChange();
        ASSERT_TRUE(WaitIdle());
        ASSERT_EQ(server.RequestsFor(25).size(), 1u);
        // Read from the bytes the server now stores: 31 is the category's unique number. A 0 would
        // mean that the edit had dropped the category on its way out.
        EXPECT_EQ(CategoryInContact(server.GetContact(contact->UniqueID)->bytes), 31);

        remote->Disconnect();
        server.ClearRequests();
        // The event and contact are removed through the copies the poll stored, as their local IDs
        // may differ from those of the objects built above. Clearing the requests lets the next
        // round expect exactly one again.
        service.RemoveEvent(Cached(event->GetInfo().GetUniqueID())->GetID());
        service.RemoveContact(cached->GetID());
        service.RemoveCategory(categoryID);
    }
}

// A kept link longer than any server sends (another build's row or a damaged
// file's) stays behind when the event or contact goes out: the server's copy
// reads again, with the server's own links the cache does not hold.
TEST_F(WorkerLinksTest, AKeptLinkLongerThanAServerSendsStaysBehind)
{
    const std::string tooLong(256, 'k');
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann}, kDay, 3600, "Visit"));
    event->GetInfo().SetRevision(1);
    event->SetReconcileState(RS_InStep);
    service.AddEvent(*event);
    server.PutEvent(*event, "ann");
    const std::string eventID = event->GetInfo().GetUniqueID();
    // The overlong link comes first and a usable one second, so the test shows that just the bad
    // entry is left out and the one after it still goes. The contact below gets the same pair, one
    // character over its own limit.
    service.ReplaceKeptParts(kKeptOfEvent, event->GetID(), {{kKeptLink, tooLong}, {kKeptLink, "c-far"}});
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann));
    server.PutContact(*contact);
    service.ReplaceKeptParts(kKeptOfContact, contact->GetID(),
                             {{kKeptLink, std::string(CContact::kMaxUniqueID + 1, 'e')}, {kKeptLink, "e-far"}});

    ASSERT_TRUE(ConnectAndOpen());
    EditEventHere(eventID, "Moved");
    contact->FirstName = "Edited";
    contact->UpdateMode = CContact::UM_Full;
    service.UpdateContact(*contact);
    service.SetContactReconciled(*contact, RS_Changed);
    contact->SendPendingChange();
    ASSERT_TRUE(WaitIdle());

    const auto storedEvent = server.GetEvent(eventID);
    ASSERT_TRUE(storedEvent);
    TAutoPtr<CScheduleEvent> theirs;
    theirs.Reset(new CScheduleEvent);
    MemoryArchive eventBytes(storedEvent->bytes.data(), storedEvent->bytes.size());
    CQDStream eventStream(&eventBytes);
    // Reading the stored bytes back in full is the real check: a link the format cannot carry
    // would upset everything read after it.
    ASSERT_NO_THROW(theirs->Read(eventStream));
    EXPECT_EQ(theirs->GetInfo().GetTitle(), "Moved");
    // The whole list is compared, so a cut-down piece of the long link would fail the test as
    // surely as the full one. The short link shows up as unresolved because the cache has no
    // contact with that ID.
    EXPECT_EQ(theirs->GetUnresolvedContacts(), std::vector<std::string>{"c-far"});

    const auto storedContact = server.GetContact(contact->UniqueID);
    ASSERT_TRUE(storedContact);
    TAutoPtr<CContact> theirContact;
    theirContact.Reset(new CContact());
    MemoryArchive contactBytes(storedContact->bytes.data(), storedContact->bytes.size());
    CQDStream contactStream(&contactBytes);
    ASSERT_NO_THROW(theirContact->Read(contactStream));
    EXPECT_EQ(theirContact->FirstName, "Edited");
    EXPECT_EQ(theirContact->UnresolvedLinkedEvents, std::vector<std::string>{"e-far"});
}

}  // namespace
