// The contact summary against the test server: what it tells the contacts
// module (the locked contact changed elsewhere, the download's completion)
// and how a contact the server dropped leaves the cache.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "cache/ContactRemoval.h"
#include "cache/OLEDBImpl.h"
#include "cache/commands/RowRecords.h"
#include "comm/CommThread.h"
#include "comm/ContactsHooks.h"
#include "comm/WorkerMessages.h"
#include "model/Contact.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/KillAtWrite.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/TimeUnits.h"

namespace {

class WorkerContactsTest : public WorkerTest {
protected:
    WorkerContactsTest()
    {
        ann = AddName("ann");
        SetContactsWindowOpen(true);
        SetLockedContactID(0);
        SetContactDownloadComplete(false);
    }
    ~WorkerContactsTest() override
    {
        SetContactsWindowOpen(false);
        SetLockedContactID(0);
    }

    // The server's copy of contact at revision (the cached one is left as
    // it was).
    void PutRevision(CContact& contact, int32_t revision)
    {
        const int32_t cached = contact.Revision;
        contact.Revision = revision;
        server.PutContact(contact);
        contact.Revision = cached;
    }

    void Summary()
    {
        CIDList owners;
        owners.Add(ann);
        remote->GetContactSummary(owners, window.GetSafeHwnd());
    }

    // The user edits a cached contact: stored as changed (a create not yet
    // confirmed stays a create) and queued.
    void EditLocal(const std::string& uniqueID, const std::string& firstName)
    {
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContactByUniqueID(uniqueID));
        ASSERT_TRUE(contact);
        contact->FirstName = firstName;
        contact->UpdateMode = CContact::UM_Full;
        service.UpdateContact(*contact);
        service.SetContactReconciled(*contact, RS_Changed);
        contact->SendPendingChange();
    }

    // A cached event of ann in state, linked to contact both ways.
    CScheduleEvent* LinkedEvent(CContact& contact, int16_t state, const std::string& title)
    {
        CScheduleEvent* event = NewEvent({ann}, kDay, 3600, title);
        event->GetLinkedContacts().Add(contact.GetID());
        event->SetReconcileState(state);
        service.AddEvent(*event);
        CIDList linked = contact.LinkedEventIDs;
        linked.Add(event->GetID());
        contact.SetLinkedEvents(linked);
        contact.UpdateMode = CContact::UM_FullQuiet;
        service.UpdateContact(contact);
        return event;
    }

    // A contact created here (state 3, a create), not yet sent.
    std::string NewLocalContact(const std::string& firstName)
    {
        TAutoPtr<CContact> contact;
        contact.Reset(testobjects::NewContact(service, ann));
        contact->FirstName = firstName;
        service.AddContact(*contact);
        return contact->UniqueID;
    }
    void SendPending(const std::string& uniqueID)
    {
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContactByUniqueID(uniqueID));
        ASSERT_TRUE(contact);
        contact->SendPendingChange();
    }

    // A later start of the client on the same cache: a fresh server object,
    // nothing of this run left but the cache file.
    void Restart()
    {
        remote->Disconnect();
        contacted.reset();
        service.ClearContactCache();
        auto* created = new CRemoteServer("TestServer", "127.0.0.1", server.Port(), 5);
        created->SetResultWindow(window.GetSafeHwnd());
        contacted = std::make_unique<CContactedServer>(created);
        remote = created;
        app.contactedServers["TestServer"] = contacted.get();
    }

    // The first name in the server's copy of a contact.
    std::string ServerFirstName(const std::string& uniqueID)
    {
        const auto stored = server.GetContact(uniqueID);
        return stored ? wire::CWireReader(stored->bytes, 12).LongText(100) : std::string();
    }

    ScopedTimeZone zone{"UTC"};
    int32_t ann = 0;
};

TEST_F(WorkerContactsTest, TheLockedContactChangedOnTheServerIsReportedNotFetched)
{
    TAutoPtr<CContact> locked;
    locked.Reset(AddContact(ann, 1));
    TAutoPtr<CContact> other;
    other.Reset(AddContact(ann, 1));
    PutRevision(*locked, 2);
    PutRevision(*other, 2);
    SetLockedContactID(locked->GetID());
    ASSERT_TRUE(ConnectAndOpen());
    Summary();
    ASSERT_TRUE(WaitIdle());

    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_NE(prompt.Questions()[0].text.find("The currently locked contact was updated by another user"),
              std::string::npos);
    EXPECT_EQ(prompt.Questions()[0].style & MB_ICONSTOP, static_cast<uint32_t>(MB_ICONSTOP));
    const auto fetches = server.RequestsFor(27);
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_NE(std::string(fetches[0].body.begin(), fetches[0].body.end()).find(other->UniqueID), std::string::npos);
    EXPECT_EQ(std::string(fetches[0].body.begin(), fetches[0].body.end()).find(locked->UniqueID), std::string::npos);
    EXPECT_TRUE(IsContactDownloadComplete());
}

TEST_F(WorkerContactsTest, ASummaryWithNothingToFetchReportsTheDownloadComplete)
{
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann, 3));
    PutRevision(*contact, 3);
    ASSERT_TRUE(ConnectAndOpen());
    Summary();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(server.RequestsFor(27).empty());
    EXPECT_TRUE(IsContactDownloadComplete());

    // A download whose fetch fails is not complete.
    TAutoPtr<CContact> newer;
    newer.Reset(AddContact(ann, 1));
    PutRevision(*newer, 2);
    server.SetFault(27, testserver::Fault::Error(5000).Times(1));
    Summary();
    ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy(); }));
    EXPECT_FALSE(IsContactDownloadComplete());
}

// A contact whose links the server dropped with it (state 4): its events
// are read again but not sent.
TEST_F(WorkerContactsTest, AContactTheServerDroppedLeavesAndItsEventsStayInStep)
{
    TAutoPtr<CContact> dropped;
    dropped.Reset(AddContact(ann, 1));
    TAutoPtr<CScheduleEvent> event;
    event.Reset(LinkedEvent(*dropped, RS_InStep, "Visit"));
    ASSERT_TRUE(ConnectAndOpen());
    Summary();
    ASSERT_TRUE(WaitIdle());
    TAutoPtr<CContact> gone;
    gone.Reset(service.GetContactByUniqueID(dropped->UniqueID));
    EXPECT_FALSE(gone);
    EXPECT_EQ(Cached(event->GetInfo().GetUniqueID())->GetReconcileState(), RS_InStep);
    EXPECT_TRUE(server.RequestsFor(9).empty());
}

// Removed here (a rejected create, a create deleted before it was sent, a
// confirmed delete): the events that lost it go to the server again, unless
// they are deleted themselves.
TEST_F(WorkerContactsTest, AContactRemovedHereSendsItsLiveLinkedEventsAgain)
{
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann, 1));
    TAutoPtr<CScheduleEvent> live;
    live.Reset(LinkedEvent(*contact, RS_InStep, "Visit"));
    TAutoPtr<CScheduleEvent> deleted;
    deleted.Reset(LinkedEvent(*contact, RS_Deleted, "Gone"));
    ASSERT_TRUE(ConnectAndOpen());
    contact.Reset(service.GetContact(contact->GetID()));
    ASSERT_EQ(contact->LinkedEventIDs.size(), 2u);
    RemoveContactFromCache(service, *contact);
    ASSERT_TRUE(WaitIdle());
    TAutoPtr<CContact> gone;
    gone.Reset(service.GetContactByUniqueID(contact->UniqueID));
    EXPECT_FALSE(gone);
    const auto updates = server.RequestsFor(9);
    ASSERT_EQ(updates.size(), 1u);
    const std::string body(updates[0].body.begin(), updates[0].body.end());
    EXPECT_NE(body.find(live->GetInfo().GetUniqueID()), std::string::npos);
    EXPECT_TRUE(server.RequestsFor(10).empty());
    EXPECT_EQ(Cached(deleted->GetInfo().GetUniqueID())->GetReconcileState(), RS_Deleted);
}

// The create of a contact is on the wire when the user deletes the contact
// (a contact in state 3 leaves the cache at once): once the server confirms
// the create, its copy is deleted there too, never updated.
TEST_F(WorkerContactsTest, AContactDeletedWhileItsCreateTravelsEndsDeletedOnTheServer)
{
    ASSERT_TRUE(ConnectAndOpen());
    const std::string id = NewLocalContact("Ada");
    {
        CHeldReply held(server, 24);
        SendPending(id);
        ASSERT_TRUE(held.WaitArrived());
        TAutoPtr<CContact> cached;
        cached.Reset(service.GetContactByUniqueID(id));
        ASSERT_TRUE(cached);
        RemoveContactFromCache(service, *cached);
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.RequestsFor(24).size(), 1u);
    EXPECT_TRUE(server.RequestsFor(25).empty());
    EXPECT_EQ(server.RequestsFor(26).size(), 1u);
    EXPECT_FALSE(server.GetContact(id));
    EXPECT_FALSE(server.GetLock(id));
    TAutoPtr<CContact> now;
    now.Reset(service.GetContactByUniqueID(id));
    EXPECT_FALSE(now);

    // A create still queued finds no contact and sends nothing.
    const std::string queued = NewLocalContact("Queued");
    {
        CHeldReply held(server, 24);
        SendPending(NewLocalContact("Blocker"));
        ASSERT_TRUE(held.WaitArrived());
        SendPending(queued);
        TAutoPtr<CContact> cached;
        cached.Reset(service.GetContactByUniqueID(queued));
        ASSERT_TRUE(cached);
        RemoveContactFromCache(service, *cached);
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.RequestsFor(24).size(), 2u);
    EXPECT_EQ(server.RequestsFor(26).size(), 1u);
    EXPECT_FALSE(server.GetContact(queued));
}

// A create whose reply was lost is sent again by a later start: the server
// refuses the unique id it holds (1000). That copy is what the unanswered
// create carried, which the cache kept, so the contact is confirmed, not
// given a fresh id and created a second time. Another's contact under the id
// is still refused.
TEST_F(WorkerContactsTest, ACreateRefusedForItsOwnEarlierCopyIsConfirmed)
{
    for (const bool another : {false, true}) {
        SCOPED_TRACE(another ? "another's contact holds the id" : "our earlier create");
        ASSERT_TRUE(ConnectAndOpen());
        const std::string id = NewLocalContact("Ada");
        if (another) {
            TAutoPtr<CContact> theirs;
            theirs.Reset(service.GetContactByUniqueID(id));
            theirs->CreatedOn = theirs->CreatedOn - 3600;
            server.PutContact(*theirs);
        } else {
            server.SetFault(24, testserver::Fault::ResetAfter(0).Times(1));
            SendPending(id);
            ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy(); }));
            ASSERT_TRUE(server.GetContact(id));
            remote->Disconnect();
            // A later start: only the cache file is left of the first run.
            service.ClearContactCache();
            ASSERT_TRUE(ConnectAndOpen());
        }
        window.Clear();
        SendPending(id);
        ASSERT_TRUE(WaitIdle());
        TAutoPtr<CContact> now;
        now.Reset(service.GetContactByUniqueID(id));
        ASSERT_TRUE(now);
        EXPECT_EQ(window.Count(WM_QD_CONTACTIDREFUSED), another ? 1u : 0u);
        EXPECT_EQ(now->Reconciled, another ? RS_Created : RS_InStep);
        if (!another) {
            EXPECT_EQ(now->Revision, server.GetContact(id)->revision);
        }
        EXPECT_EQ(server.RequestsFor(24).size(), another ? 1u : 2u);
        remote->Disconnect();
        server.ClearRequests();
        window.Clear();
    }
}

// A contact under a unique id the server already holds for another (as
// earlier builds pasted, keeping the source's id, creation time and names):
// the server refuses the id (1000), and the contact is a new one, never
// merged into the other, also when an earlier build's create of it is still
// unanswered (its record does not say the id was made there).
TEST_F(WorkerContactsTest, APastedContactWhoseSourceIsOnTheServerIsANewContact)
{
    for (const bool firstLost : {false, true}) {
        SCOPED_TRACE(firstLost ? "an earlier build's create unanswered" : "no earlier create");
        ASSERT_TRUE(ConnectAndOpen());
        const std::string id = NewLocalContact("Pasted");
        {
            TAutoPtr<CContact> source;
            source.Reset(service.GetContactByUniqueID(id));
            source->FirstName = "Source";
            source->Reconciled = RS_InStep;
            server.PutContact(*source);
        }
        service.ClearContactCache();
        if (firstLost)
            service.NoteChangeSent(DBOT_Contact, id, remote->GetName(), "0123456789abcdef0123456789abcdef");
        window.Clear();
        SendPending(id);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(window.Count(WM_QD_CONTACTIDREFUSED), 1u);
        EXPECT_EQ(ServerFirstName(id), "Source");
        TAutoPtr<CContact> now;
        now.Reset(service.GetContactByUniqueID(id));
        ASSERT_TRUE(now);
        EXPECT_EQ(now->FirstName, "Pasted");
        EXPECT_EQ(now->Reconciled, RS_Created);
        EXPECT_TRUE(server.RequestsFor(25).empty());
        remote->Disconnect();
        server.RemoveContact(id);
        server.ClearRequests();
        window.Clear();
    }
}

// A new contact may carry any revision (a pasted one has its source's). Once
// the server confirms its create, the cached revision is the one the server
// gave it or none (0, which the next summary or lock corrects), never the one
// it had here.
TEST_F(WorkerContactsTest, AConfirmedCreateTakesTheServersRevisionOrNone)
{
    constexpr int32_t kLocal = 778258224;
    struct Case {
        const char* what;
        bool fetchReset;
    };
    for (const Case& c : {Case{"the fetch after it answered", false}, Case{"the fetch after it reset", true}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ConnectAndOpen());
        const std::string id = NewLocalContact("Pasted");
        {
            TAutoPtr<CContact> contact;
            contact.Reset(service.GetContactByUniqueID(id));
            contact->Revision = kLocal;
            contact->UpdateMode = CContact::UM_Full;
            service.UpdateContact(*contact);
        }
        if (c.fetchReset)
            server.SetFault(27, testserver::Fault::ResetAfter(10).Times(1));
        SendPending(id);
        ASSERT_TRUE(WaitUntil([&] {
            service.ClearContactCache();
            TAutoPtr<CContact> now;
            now.Reset(service.GetContactByUniqueID(id));
            return now && now->Reconciled == RS_InStep && !remote->IsBusy();
        }));
        ASSERT_TRUE(server.GetContact(id));
        TAutoPtr<CContact> now;
        now.Reset(service.GetContactByUniqueID(id));
        EXPECT_EQ(now->Revision, c.fetchReset ? 0 : server.GetContact(id)->revision);
        server.ClearFaults();
        remote->Disconnect();
        window.Clear();
    }
}

// A delete the server cannot lock because it does not have the contact: the
// contact leaves the cache instead of being sent again on every connection.
TEST_F(WorkerContactsTest, ADeleteOfAContactTheServerLacksRemovesItHere)
{
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann, 1));
    ASSERT_FALSE(server.GetContact(contact->UniqueID));
    ASSERT_TRUE(ConnectAndOpen());
    service.SetContactReconciled(*contact, RS_Deleted);
    contact->SendPendingChange();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(server.RequestsFor(26).empty());
    TAutoPtr<CContact> gone;
    gone.Reset(service.GetContactByUniqueID(contact->UniqueID));
    EXPECT_FALSE(gone);
    EXPECT_TRUE(prompt.Questions().empty());
}

// More than 1000 contacts to fetch: the user is asked, and the contacts
// window is brought forward whatever the answer; No fetches nothing.
TEST_F(WorkerContactsTest, TheQuestionBeforeALongDownloadBringsTheWindowForward)
{
    TAutoPtr<CContact> contact;
    contact.Reset(testobjects::NewContact(service, ann));
    contact->Revision = 1;
    for (int i = 0; i < 1001; ++i) {
        contact->UniqueID = "many-" + std::to_string(i);
        server.PutContact(*contact);
    }
    std::atomic<int> raised{0};
    SetContactsWindowRaiser([&raised] { ++raised; });
    CScriptedPrompt answering({IDNO});
    ASSERT_TRUE(ConnectAndOpen());
    Summary();
    ASSERT_TRUE(WaitIdle());
    SetContactsWindowRaiser({});
    ASSERT_EQ(answering.Questions().size(), 1u);
    EXPECT_NE(answering.Questions()[0].text.find("There are 1001 contacts to download"), std::string::npos);
    EXPECT_EQ(raised.load(), 1);
    EXPECT_TRUE(server.RequestsFor(27).empty());
}

TEST_F(WorkerContactsTest, AFetchWhoseReplyWouldPassTheCapIsSplit)
{
    // Contacts whose every text is as long as a text may be: about 1.4 MB
    // each, so that the 50 of one chunk pass the 64 MiB a reply may hold.
    TAutoPtr<CContact> big;
    big.Reset(testobjects::NewContact(service, ann));
    const std::string full(32767, 'x');
    for (std::string* text :
         {&big->FirstName, &big->MiddleInitial, &big->LastName, &big->Salutation, &big->Title, &big->CompanyName,
          &big->Address1, &big->Address2, &big->City, &big->State, &big->Zipcode, &big->Country,
          &big->FirstNameShip, &big->MiddleInitialShip, &big->LastNameShip, &big->SalutationShip,
          &big->CompanyNameShip, &big->Address1Ship, &big->Address2Ship, &big->CityShip, &big->StateShip,
          &big->ZipcodeShip, &big->CountryShip, &big->BusinessPh, &big->HomePh, &big->Fax, &big->MobilePh,
          &big->Email, &big->Status, &big->Notes, &big->Web, &big->Info, &big->ContactNumber, &big->Custom1,
          &big->Custom2, &big->Custom3, &big->Custom4, &big->Custom5, &big->Custom6, &big->Custom7, &big->Custom8,
          &big->Custom9, &big->Custom10})
        *text = full;
    big->Revision = 1;
    constexpr int kCount = 50;
    for (int i = 0; i < kCount; ++i) {
        big->UniqueID = "big-" + std::to_string(i);
        server.PutContact(*big);
    }
    // Tens of megabytes each way: time enough on a slow (sanitizer) build.
    remote->SetTimeout(60);
    ASSERT_TRUE(ConnectAndOpen());
    Summary();
    ASSERT_TRUE(WaitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(window.Count(WM_QD_CONNECTIONLOST), 0u);
    EXPECT_TRUE(remote->IsConnected());
    for (int i = 0; i < kCount; ++i) {
        TAutoPtr<CContact> cached;
        cached.Reset(service.GetContactByUniqueID("big-" + std::to_string(i)));
        ASSERT_TRUE(cached) << i;
        EXPECT_EQ(cached->Notes.size(), full.size());
    }
    EXPECT_GT(server.RequestsFor(27).size(), 1u);
    EXPECT_TRUE(IsContactDownloadComplete());
}

TEST_F(WorkerContactsTest, AContactEditedWhileItsCreateTravelsEndsOnTheServerOnceAndEditsOnWithoutAConflict)
{
    ASSERT_TRUE(ConnectAndOpen());
    const std::string id = NewLocalContact("Ada");
    {
        CHeldReply held(server, 24);
        SendPending(id);
        ASSERT_TRUE(held.WaitArrived());
        EditLocal(id, "Ada B");
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.RequestsFor(24).size(), 1u);
    EXPECT_EQ(window.Count(WM_QD_CONTACTIDREFUSED), 0u);
    EXPECT_EQ(ServerFirstName(id), "Ada B");
    TAutoPtr<CContact> now;
    now.Reset(service.GetContactByUniqueID(id));
    EXPECT_EQ(now->Reconciled, RS_InStep);
    EXPECT_EQ(now->Revision, server.GetContact(id)->revision);

    // The server's revision is known: the next edit raises no question.
    CScriptedPrompt answering({IDYES});  // would take the server's version
    EditLocal(id, "Ada C");
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(answering.Questions().empty());
    EXPECT_EQ(ServerFirstName(id), "Ada C");
    now.Reset(service.GetContactByUniqueID(id));
    EXPECT_EQ(now->FirstName, "Ada C");
    EXPECT_EQ(now->Reconciled, RS_InStep);
}

// The user stores an edit the moment the worker, having found the contact as
// it sent it, marks it in step: the edit must stay pending and reach the
// server.
TEST_F(WorkerContactsTest, AnEditStoredAsTheWorkerMarksTheContactInStepIsStillSent)
{
    ASSERT_TRUE(ConnectAndOpen());
    for (const bool confirmingCreate : {true, false}) {
        SCOPED_TRACE(confirmingCreate ? "a create's reply" : "an update's reply");
        TAutoPtr<CContact> contact;
        contact.Reset(testobjects::NewContact(service, ann));
        contact->FirstName = "Draft";
        service.AddContact(*contact);
        const std::string id = contact->UniqueID;
        if (!confirmingCreate) {
            contact->SendPendingChange();
            ASSERT_TRUE(WaitIdle());
        }
        // The window's thread stores the edit as the worker writes its mark:
        // it waits for the lock the mark is written under, and must not wait
        // for good.
        std::thread editor;
        std::promise<void> edited;
        std::future<void> editDone = edited.get_future();
        service.BeforeContactInStep([&] {
            editor = std::thread([&] {
                EditLocal(id, "Latest");
                edited.set_value();
            });
            editDone.wait_for(std::chrono::milliseconds(100));
        });
        if (confirmingCreate)
            contact->SendPendingChange();
        else
            EditLocal(id, "First");
        ASSERT_TRUE(WaitIdle());
        EXPECT_FALSE(service.ContactHookArmed()) << "the worker never marked it";
        if (editDone.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            editor.detach();
            FAIL() << "the edit waits for good on the worker's lock";
        }
        editor.join();
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(ServerFirstName(id), "Latest");
        TAutoPtr<CContact> now;
        now.Reset(service.GetContactByUniqueID(id));
        ASSERT_TRUE(now);
        EXPECT_EQ(now->FirstName, "Latest");
        EXPECT_EQ(now->Reconciled, RS_InStep);
        EXPECT_EQ(now->Revision, server.GetContact(id)->revision);
    }
}

// The user deletes the contact after the worker read it to store its
// create's or update's answer (the revision stored first) and before its
// mark: the contact stays a delete, so that a delete lost with the
// connection goes again at the reconnect and the contact is gone on both
// sides. A create sent again after its reply was lost is answered by the
// server's refusal of the id, our earlier create.
TEST_F(WorkerContactsTest, AContactDeletedAsTheWorkerStoresItsAnswerStaysDeleted)
{
    ASSERT_TRUE(ConnectAndOpen());
    const auto deleteHere = [this](const std::string& id) {
        // As the contacts window does (CContactsController::DeleteContact).
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContactByUniqueID(id));
        ASSERT_TRUE(contact);
        if (RemoveContactCreateNeverSent(service, *contact))
            return;
        contact->Reconciled = RS_Deleted;
        service.SetContactReconciled(*contact, RS_Deleted);
        contact->SendPendingChange();
    };
    enum Answer { kCreated, kCreatedBefore, kUpdated };
    for (const Answer answer : {kCreated, kCreatedBefore, kUpdated}) {
        SCOPED_TRACE(answer == kCreated         ? "a create's answer"
                     : answer == kCreatedBefore ? "a create's answer, its first reply lost"
                                                : "an update's answer");
        window.Clear();
        const std::string id = NewLocalContact("Ada");
        if (answer == kCreatedBefore) {
            server.SetFault(24, testserver::Fault::ResetAfter(0).Times(1));
            SendPending(id);
            ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy(); }));
            ASSERT_TRUE(server.GetContact(id));
            remote->Disconnect();
            ASSERT_TRUE(ConnectAndOpen());
            window.Clear();
        } else if (answer == kUpdated) {
            SendPending(id);
            ASSERT_TRUE(WaitIdle());
        }
        CHeldReply held(server, answer == kUpdated ? 25 : 24);
        if (answer == kUpdated)
            EditLocal(id, "Ada B");
        else
            SendPending(id);
        ASSERT_TRUE(held.WaitArrived());
        server.SetFault(26, testserver::Fault::Drop().Times(1));
        std::atomic<bool> deleted = false;
        service.BeforeContactStore([&] {
            std::thread user([&] { deleteHere(id); });
            user.join();
            deleted = true;
        });
        held.Release();
        ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy(); }));
        ASSERT_TRUE(deleted) << "the worker stored no contact";
        remote->Disconnect();
        server.ClearFaults();
        ASSERT_TRUE(server.GetContact(id)) << "its send landed, the delete did not";
        {
            TAutoPtr<CContact> here;
            here.Reset(service.GetContactByUniqueID(id));
            ASSERT_TRUE(here);
            EXPECT_EQ(here->Reconciled, RS_Deleted);
        }
        ASSERT_TRUE(ConnectAndOpen());
        service.SendUnreconciledContacts();
        ASSERT_TRUE(WaitIdle());
        EXPECT_FALSE(server.GetContact(id));
        EXPECT_FALSE(server.GetLock(id));
        TAutoPtr<CContact> here;
        here.Reset(service.GetContactByUniqueID(id));
        EXPECT_FALSE(here);
    }
}

// The user edits the contact as the worker is about to store its send's
// answer, and the program ends at any write of the worker from there: the
// edit is still pending at the next start and reaches the server. (A mark in
// step set right by a second write loses it to an end between the two.)
TEST_F(WorkerContactsTest, AnEditStoredAsTheWorkerStoresItsAnswerOutlivesAnEndAtAnyWrite)
{
    for (const bool created : {true, false})
        for (int write = 1;; ++write) {
            SCOPED_TRACE(std::string(created ? "a create's answer" : "an update's answer") +
                         ", the program ended at the worker's write " + std::to_string(write));
            ASSERT_LT(write, 20) << "the answer never ends";
            window.Clear();
            ASSERT_TRUE(ConnectAndOpen());
            const std::string id = NewLocalContact("Ada");
            if (!created) {
                SendPending(id);
                ASSERT_TRUE(WaitIdle());
            }
            const CWorkerStop stop;
            {
                CHeldReply held(server, created ? 24 : 25);
                if (created)
                    SendPending(id);
                else
                    EditLocal(id, "Ada B");
                ASSERT_TRUE(held.WaitArrived());
                service.BeforeContactStore(stop.Action());
                held.Release();
                ASSERT_TRUE(stop.WaitReached());
            }
            bool killed = false;
            {
                // Counted from here: the worker's writes only.
                CKillAtWrite killer(static_cast<COLEDBImpl&>(service.GetStore()), write, {server.Port()});
                EditLocal(id, "Latest");
                stop.Go();
                ASSERT_TRUE(WaitUntil([&] { return killer.Killed() || (!remote->IsBusy() && remote->GetQueue().IsEmpty()); }));
                killed = killer.Killed();
            }
            if (killed)
                Restart();
            else
                remote->Disconnect();
            ASSERT_TRUE(ConnectAndOpen());
            service.SendUnreconciledContacts();
            ASSERT_TRUE(WaitIdle());
            EXPECT_EQ(ServerFirstName(id), "Latest") << "the edit lost";
            {
                TAutoPtr<CContact> here;
                here.Reset(service.GetContactByUniqueID(id));
                ASSERT_TRUE(here);
                EXPECT_EQ(here->FirstName, "Latest");
                EXPECT_EQ(here->Reconciled, RS_InStep);
                service.RemoveContact(here->GetID());
            }
            remote->Disconnect();
            server.RemoveContact(id);
            if (HasFatalFailure())
                return;
            if (!killed)
                break;
        }
}

// As the event test of the same name: the window thread edits the cached
// contact while the worker locks, sends and marks it.
TEST_F(WorkerContactsTest, EditsOfTheWindowThreadRaceNoSendOfTheWorker)
{
    ASSERT_TRUE(ConnectAndOpen());
    TAutoPtr<CContact> contact;
    contact.Reset(testobjects::NewContact(service, ann));
    contact->FirstName = "Draft";
    service.AddContact(*contact);
    const std::string id = contact->UniqueID;
    contact->SendPendingChange();
    contact.Reset();
    ASSERT_TRUE(WaitIdle());
    constexpr int kEdits = 40;
    for (int i = 1; i <= kEdits; ++i) {
        EditLocal(id, "Edit " + std::to_string(i));
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(prompt.Questions().empty());
    EXPECT_EQ(ServerFirstName(id), "Edit " + std::to_string(kEdits));
    TAutoPtr<CContact> now;
    now.Reset(service.GetContactByUniqueID(id));
    EXPECT_EQ(now->Reconciled, RS_InStep);
    EXPECT_EQ(now->Revision, server.GetContact(id)->revision);
}

// The server stored our update but its reply was lost with the connection.
// After the reconnect the server's copy, newer by revision, is the one we
// sent: its revision is taken and nobody is asked about a conflict, whether
// the worker sends the update again or the window locks the contact.
TEST_F(WorkerContactsTest, AnUpdateWhoseReplyWasLostIsNoConflictAfterTheReconnect)
{
    for (const bool byWindow : {false, true}) {
        SCOPED_TRACE(byWindow ? "the window's lock" : "the worker's resend");
        ASSERT_TRUE(ConnectAndOpen());
        const std::string id = NewLocalContact("Ada");
        SendPending(id);
        ASSERT_TRUE(WaitIdle());
        const int32_t before = server.GetContact(id)->revision;
        server.SetFault(25, testserver::Fault::ResetAfter(0).Times(1));
        EditLocal(id, "Ada B");
        ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy(); }));
        window.Clear();
        ASSERT_GT(server.GetContact(id)->revision, before);
        ASSERT_EQ(ServerFirstName(id), "Ada B");
        remote->Disconnect();
        ASSERT_TRUE(ConnectAndOpen());

        CScriptedPrompt answering({IDYES});  // would take the server's version
        if (byWindow) {
            TAutoPtr<CContact> cached;
            cached.Reset(service.GetContactByUniqueID(id));
            int32_t code = 0;
            std::string holder;
            EXPECT_NE(remote->LockContact(*cached, true, code, holder), 0);
            EXPECT_EQ(code, 0);
            remote->LockContact(*cached, false, code, holder);
        } else {
            SendPending(id);
        }
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(answering.Questions().empty());
        TAutoPtr<CContact> now;
        now.Reset(service.GetContactByUniqueID(id));
        EXPECT_EQ(now->FirstName, "Ada B");
        EXPECT_EQ(now->Revision, server.GetContact(id)->revision);
        if (!byWindow) {
            EXPECT_EQ(now->Reconciled, RS_InStep);
        }
        EXPECT_EQ(ServerFirstName(id), "Ada B");
        EXPECT_FALSE(server.GetLock(id));
        remote->Disconnect();
    }
}

// The connection went while the worker held a contact's lock for its update
// (the lock's reply or the update's was lost): a server that keeps locks
// across a lost connection still holds it for us, and shows the contact
// locked to everyone else. The next connect gives it back before anything
// else is sent, also when the program was started again meanwhile; nothing
// is shown, and the update then goes locked.
TEST_F(WorkerContactsTest, ALockHeldWhenTheConnectionWentIsGivenBackAtTheNextConnect)
{
    struct Case {
        bool kept;
        int32_t lostOn;
        bool restart;
    };
    std::vector<Case> cases;
    for (const bool kept : {true, false})
        for (const int32_t lostOn : {wire::kLockContact.number, wire::kUpdateContact.number})
            for (const bool restart : {false, true})
                cases.push_back({kept, lostOn, restart});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kept ? "locks kept, " : "locks released, ") +
                     (c.lostOn == wire::kLockContact.number ? "the lock's reply lost" : "the update's reply lost") +
                     (c.restart ? ", a restart" : ""));
        server.SetLocksOutliveConnections(c.kept);
        ASSERT_TRUE(ConnectAndOpen());
        const std::string id = NewLocalContact("Ada");
        SendPending(id);
        ASSERT_TRUE(WaitIdle());
        const size_t questions = prompt.Questions().size();
        server.SetFault(c.lostOn, testserver::Fault::ResetAfter(0).Times(1));
        EditLocal(id, "Ada B");
        ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy(); }));
        window.Clear();
        remote->Disconnect();
        if (c.kept) {
            EXPECT_TRUE(server.GetLock(id));
        }
        if (c.restart)
            Restart();

        ASSERT_TRUE(ConnectAndOpen());
        EXPECT_TRUE(WaitUntil([&] { return !server.GetLock(id); }));
        SendPending(id);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(ServerFirstName(id), "Ada B");
        EXPECT_FALSE(server.GetLock(id));
        EXPECT_EQ(server.UnlockedChangesRefused(), 0);
        EXPECT_EQ(prompt.Questions().size(), questions);
        EXPECT_TRUE(service.GetLocksToGiveBack("TestServer").empty());
        remote->Disconnect();
    }
}

// The mark is the user's own and not part of what the server sends: a
// contact the server changed keeps it, fetched by a download or by a lock.
TEST_F(WorkerContactsTest, AContactTheServerChangedKeepsTheUsersMark)
{
    ASSERT_TRUE(ConnectAndOpen());
    for (const bool byLock : {false, true}) {
        SCOPED_TRACE(byLock ? "a lock" : "a download");
        TAutoPtr<CContact> contact;
        contact.Reset(AddContact(ann, 1));
        service.SetContactMarked(*contact, true);
        contact->FirstName = "Newer";
        PutRevision(*contact, 2);
        if (byLock) {
            TAutoPtr<CContact> cached;
            cached.Reset(service.GetContactByUniqueID(contact->UniqueID));
            int32_t code = 0;
            std::string holder;
            ASSERT_NE(remote->LockContact(*cached, true, code, holder), 0);
            remote->LockContact(*cached, false, code, holder);
        } else {
            Summary();
        }
        ASSERT_TRUE(WaitIdle());
        service.ClearContactCache();
        TAutoPtr<CContact> now;
        now.Reset(service.GetContactByUniqueID(contact->UniqueID));
        ASSERT_TRUE(now);
        EXPECT_EQ(now->Revision, 2);
        EXPECT_EQ(now->FirstName, "Newer");
        EXPECT_TRUE(now->Marked);
    }
}

// A create resent after its reply was lost is confirmed while the user has
// deleted the contact here (kept as a delete because the first create may
// be on the server): the delete that follows takes it off the server.
TEST_F(WorkerContactsTest, AContactDeletedWhileItsCreateIsResentEndsDeleted)
{
    ASSERT_TRUE(ConnectAndOpen());
    const std::string id = NewLocalContact("Again");
    {
        CHeldReply held(server, 24);
        SendPending(id);
        ASSERT_TRUE(held.WaitArrived());
        TAutoPtr<CContact> cached;
        cached.Reset(service.GetContactByUniqueID(id));
        cached->Reconciled = RS_Deleted;  // as the contacts module does
        service.SetContactReconciled(*cached, RS_Deleted);
        cached->SendPendingChange();
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(server.RequestsFor(25).empty());
    EXPECT_FALSE(server.GetContact(id));
    TAutoPtr<CContact> now;
    now.Reset(service.GetContactByUniqueID(id));
    EXPECT_FALSE(now);
}

// Each change of a contact with the server misbehaving once: the reply
// dropped after the change was stored, a reset inside the reply, the lock
// held by another user. Once the server is back (and free) and the client has
// sent what it holds and read the summary, the cache and the server hold the
// same contacts with the same revisions and names, and no lock is left.
TEST_F(WorkerContactsTest, AfterEachFaultTheCacheEndsAsTheServerHasIt)
{
    enum Change { kCreate, kUpdate, kDelete };
    struct Case {
        const char* what;
        Change change;
        int32_t command;       // the faulty command
        testserver::Fault fault;
        bool otherHoldsLock;
    };
    using testserver::Fault;
    const Case cases[] = {
        {"create, reply dropped", kCreate, 24, Fault::ResetAfter(0).Times(1), false},
        {"create, reset mid-reply", kCreate, 24, Fault::ResetAfter(10).Times(1), false},
        {"create, fetch after it reset", kCreate, 27, Fault::ResetAfter(10).Times(1), false},
        {"update, reply dropped", kUpdate, 25, Fault::ResetAfter(0).Times(1), false},
        {"update, reset mid-reply", kUpdate, 25, Fault::ResetAfter(10).Times(1), false},
        {"update, lock reply dropped", kUpdate, 23, Fault::ResetAfter(0).Times(1), false},
        {"update, lock refused", kUpdate, 0, Fault{}, true},
        {"delete, reply dropped", kDelete, 26, Fault::ResetAfter(0).Times(1), false},
        {"delete, reset mid-reply", kDelete, 26, Fault::ResetAfter(10).Times(1), false},
        {"delete, lock refused", kDelete, 0, Fault{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ConnectAndOpen());
        std::string id = NewLocalContact("Ada");
        if (c.change != kCreate) {
            SendPending(id);
            ASSERT_TRUE(WaitIdle());
        }
        if (c.command != 0)
            server.SetFault(c.command, c.fault);
        if (c.otherHoldsLock)
            server.SetLock(id, "bob");
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContactByUniqueID(id));
        switch (c.change) {
        case kCreate:
            contact->SendPendingChange();
            break;
        case kUpdate:
            EditLocal(id, "Ada B");
            break;
        case kDelete:
            service.SetContactReconciled(*contact, RS_Deleted);
            contact->SendPendingChange();
            break;
        }
        ASSERT_TRUE(WaitIdle());
        if (c.otherHoldsLock) {
            // The change waits for the next connect, with no message.
            EXPECT_TRUE(prompt.Questions().empty()) << prompt.Questions().front().text;
            contact.Reset(service.GetContactByUniqueID(id));
            ASSERT_TRUE(contact);
            EXPECT_EQ(contact->Reconciled, c.change == kUpdate ? RS_Changed : RS_Deleted);
        }
        server.ClearFaults();
        server.SetLock(id, "");
        remote->Disconnect();
        ASSERT_TRUE(ConnectAndOpen());
        service.SendUnreconciledContacts();
        ASSERT_TRUE(WaitIdle());
        Summary();
        ASSERT_TRUE(WaitIdle());

        std::vector<CONTACTSUIDREV> cached;
        CIDList owners;
        owners.Add(ann);
        service.GetContactRevisionsOfOwners(owners, cached);
        std::set<std::string> cachedIDs;
        for (const CONTACTSUIDREV& row : cached) {
            cachedIDs.insert(row.UniqueID);
            const auto stored = server.GetContact(row.UniqueID);
            ASSERT_TRUE(stored) << row.UniqueID << " is only cached, state " << row.Reconciled;
            EXPECT_EQ(row.Revision, stored->revision) << row.UniqueID;
            EXPECT_EQ(row.Reconciled, RS_InStep) << row.UniqueID;
            TAutoPtr<CContact> here;
            here.Reset(service.GetContact(row.ContactID));
            EXPECT_EQ(here->FirstName, ServerFirstName(row.UniqueID));
            EXPECT_FALSE(server.GetLock(row.UniqueID));
        }
        EXPECT_EQ(server.ContactIDs(), cachedIDs);
        if (c.change == kDelete) {
            EXPECT_FALSE(server.GetContact(id));
            EXPECT_EQ(cachedIDs.count(id), 0u);
        } else {
            EXPECT_TRUE(server.GetContact(id));
            EXPECT_EQ(cachedIDs.count(id), 1u);
        }
        EXPECT_EQ(server.UnlockedChangesRefused(), 0);
        EXPECT_TRUE(prompt.Questions().empty());
        remote->Disconnect();
        window.Clear();
    }
}

}  // namespace
