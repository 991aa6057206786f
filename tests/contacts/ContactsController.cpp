// The contacts module's paths: contacts added, changed and deleted reach the
// cache with their reconcile states and, while the current server is
// connected, the test server; the edit lock; the server's results for created
// contacts; the window's open and close with the state file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/CommThread.h"
#include "comm/ContactedServer.h"
#include "comm/ContactsHooks.h"
#include "comm/RemoteServer.h"
#include "comm/Wire.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactQuendraListCtrl.h"
#include "contacts/ContactQuendraView.h"
#include "contacts/ContactsFrame.h"
#include "model/DBObject.h"
#include "model/DateTime.h"
#include "model/EString.h"
#include "model/Message.h"
#include "model/QDStream.h"
#include "model/RecordHelpers.h"
#include "model/ScheduleEvent.h"
#include "platform/Archive.h"
#include "settings/Settings.h"
#include "tests/contacts/support/ContactsFixture.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

constexpr int32_t kCreateContact = 24;
constexpr int32_t kUpdateContact = 25;
constexpr int32_t kDeleteContact = 26;

class ContactsOnServerTest : public ContactsTest {
protected:
    ContactsOnServerTest() { EXPECT_TRUE(StartOnServer()); }

    // The window opened on ann's contacts once and closed, the server idle.
    void OpenedOnceAndClosed()
    {
        shownNamesChoice.Add(ann->GetID());
        contacts->OpenContactsWindow(true);
        Settle();
        contacts->GetFrame()->close();
        Pump();
        Settle();
    }
    // Whether the server receives nothing for half a second.
    bool NothingArrivesAfter(size_t requests)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (server.Requests().size() == requests && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return server.Requests().size() == requests;
    }
};

class ContactsOfflineTest : public ContactsTest {
protected:
    ContactsOfflineTest() { EXPECT_TRUE(StartOffline()); }

    // A contact stored in state.
    std::string Stored(const std::string& firstName, int16_t state)
    {
        TAutoPtr<CContact> contact = MakeContact(firstName);
        contact->Reconciled = state;
        service->AddContact(*contact);
        return contact->UniqueID;
    }
};

TEST_F(ContactsOnServerTest, AContactAddedChangedAndDeletedEndsAsTheServerHasIt)
{
    const std::string id = AddConfirmed("Ada");
    EXPECT_EQ(server.RequestsFor(kCreateContact).size(), 1u);

    TAutoPtr<CContact> contact = Cached(id);
    contact->FirstName = "Ada B";
    contacts->UpdateContact("south", *contact);
    ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor(kUpdateContact).empty() && Cached(id)->Reconciled == 0; }));

    contact = Cached(id);
    contacts->DeleteContact("south", *contact);
    ASSERT_TRUE(PumpUntil([&] { return !Cached(id) && !server.GetContact(id); }));
    EXPECT_EQ(server.RequestsFor(kDeleteContact).size(), 1u);
    EXPECT_FALSE(server.GetLock(id));
}

TEST_F(ContactsOnServerTest, AContactDeletedBeforeItsCreateWasConfirmedIsDeletedOnTheServerToo)
{
    TAutoPtr<CContact> contact = MakeContact("Brief");
    const std::string id = contact->UniqueID;
    {
        CHeldServerReply held(server, kCreateContact);
        contacts->AddContact("south", *contact);
        ASSERT_TRUE(held.WaitArrived());
        TAutoPtr<CContact> cached = Cached(id);
        ASSERT_EQ(cached->Reconciled, RS_Created);
        contacts->DeleteContact("south", *cached);
        // Kept as a delete while the create travels: it may reach the server.
        TAutoPtr<CContact> kept = Cached(id);
        EXPECT_TRUE(!kept || kept->Reconciled == RS_Deleted);
    }
    ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor(kDeleteContact).empty(); }));
    // The cache lets the contact go when the delete's answer comes back,
    // after the server has let it go.
    ASSERT_TRUE(PumpUntil([&] { return !server.GetContact(id) && !server.GetLock(id) && !Cached(id); }));
    EXPECT_TRUE(server.RequestsFor(kUpdateContact).empty());
}

TEST_F(ContactsOnServerTest, TheEditLockIsTakenAndGivenBackOrRefusedWithItsReason)
{
    const std::string id = AddConfirmed("Lock");
    TAutoPtr<CContact> contact = Cached(id);
    int32_t result = -1;
    std::string holder;
    ASSERT_TRUE(contacts->LockContact(*contact, result, holder));
    EXPECT_EQ(contacts->GetLockedContactID(), contact->GetID());
    EXPECT_TRUE(server.GetLock(id));
    ASSERT_TRUE(contacts->UnlockContact(*contact, result));
    EXPECT_EQ(contacts->GetLockedContactID(), 0);
    EXPECT_FALSE(server.GetLock(id));

    // Held by another user: refused with 1000 and the holder's name.
    server.SetLock(id, "bob");
    EXPECT_FALSE(contacts->LockContact(*contact, result, holder));
    EXPECT_EQ(result, 1000);
    EXPECT_EQ(holder, "bob");
    EXPECT_EQ(contacts->GetLockedContactID(), 0);
    server.SetLock(id, "");

    // Not on the server: refused with 4000.
    TAutoPtr<CContact> local = MakeContact("Local");
    service->AddContact(*local);
    service->SetContactReconciled(*local, RS_InStep);
    EXPECT_FALSE(contacts->LockContact(*local, result, holder));
    EXPECT_EQ(result, 4000);
}

// The view locks a contact, saves or deletes it, and releases its lock at
// once; the worker locks, sends and unlocks on its own connection of the same
// client. The lock is given back only after the change reached the server,
// and once: the window's release finds nothing to give back, also when the
// worker was quicker and had given the lock back already.
TEST_F(ContactsOnServerTest, TheLockOfAChangedContactIsGivenBackAfterTheChange)
{
    struct Case {
        const char* what;
        int32_t command;
        bool workerFirst;
    };
    for (const Case& c : {Case{"saved", kUpdateContact, false}, Case{"deleted", kDeleteContact, false},
                          Case{"saved, the worker done first", kUpdateContact, true},
                          Case{"deleted, the worker done first", kDeleteContact, true}}) {
        SCOPED_TRACE(c.what);
        const std::string id = AddConfirmed("Ada");
        server.ClearRequests();
        TAutoPtr<CContact> contact = Cached(id);
        int32_t result = 0;
        std::string holder;
        ASSERT_TRUE(contacts->LockContact(*contact, result, holder));
        if (c.command == kUpdateContact) {
            contact->FirstName = "Ada B";
            contacts->UpdateContact("south", *contact);
        } else {
            contacts->DeleteContact("south", *contact);
        }
        const auto changed = [&] { return !server.RequestsFor(c.command).empty() && !server.GetLock(id); };
        if (c.workerFirst) {
            ASSERT_TRUE(PumpUntil(changed));
            Settle();
        }
        EXPECT_TRUE(contacts->UnlockContact(*contact, result));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(contacts->GetLockedContactID(), 0);
        ASSERT_TRUE(PumpUntil(changed));
        Settle();
        // Lock, the change, unlock: no unlock before the change, none after.
        std::vector<std::string> order;
        for (const testserver::LoggedRequest& request : server.Requests())
            if (request.command == wire::kLockContact.number)
                order.push_back(request.body.at(4) != 0 ? "lock" : "unlock");
            else if (request.command == c.command)
                order.push_back("change");
        EXPECT_EQ(order, (std::vector<std::string>{"lock", "lock", "change", "unlock"}));
        EXPECT_EQ(server.UnlockedChangesRefused(), 0);
        if (c.command == kUpdateContact)
            ASSERT_TRUE(PumpUntil([&] { return Cached(id) && Cached(id)->Reconciled == RS_InStep; }));
        else
            ASSERT_TRUE(PumpUntil([&] { return !Cached(id) && !server.GetContact(id); }));
    }
}

// The worker's lock and the window's are one lock on the server (one client).
// A change the worker sends of the contact the window holds locked, or has
// locked again while its saved change travelled or while the worker gave the
// lock back, leaves that lock in place: the window gives it back when its
// edit ends.
TEST_F(ContactsOnServerTest, TheWorkersChangeLeavesTheWindowsLockInPlace)
{
    enum When { kChangedElsewhere, kRelockedWhileSent, kRelockedWhileGivenBack };
    const struct {
        const char* what;
        When when;
    } cases[] = {
        {"changed elsewhere while the window holds it", kChangedElsewhere},
        {"locked again while the saved change travels", kRelockedWhileSent},
        {"locked again while the worker gives the lock back", kRelockedWhileGivenBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = AddConfirmed("Ada");
        TAutoPtr<CContact> contact = Cached(id);
        const size_t updates = server.RequestsFor(kUpdateContact).size();
        int32_t result = 0;
        std::string holder;
        ASSERT_TRUE(contacts->LockContact(*contact, result, holder));
        if (c.when == kChangedElsewhere) {
            // As a change of the events linked to it stamps it.
            contact->LastModified = contact->LastModified + 60;
            contact->UpdateMode = CContact::UM_Full;
            service->UpdateContact(*contact);
            service->SetContactReconciled(*contact, RS_Changed);
            contact->SendPendingChange();
        } else {
            auto sent = std::make_unique<CHeldServerReply>(server, kUpdateContact);
            contact->FirstName = "Ada B";
            contacts->UpdateContact("south", *contact);
            ASSERT_TRUE(contacts->UnlockContact(*contact, result));
            ASSERT_TRUE(sent->WaitArrived());
            std::unique_ptr<CHeldServerReply> givenBack;
            if (c.when == kRelockedWhileGivenBack) {
                // The worker's next lock request is its unlock, which the
                // server handles after the window's lock.
                givenBack = std::make_unique<CHeldServerReply>(server, wire::kLockContact.number, true);
                sent.reset();
                ASSERT_TRUE(givenBack->WaitArrived());
            }
            ASSERT_TRUE(contacts->LockContact(*contact, result, holder));
        }
        ASSERT_TRUE(PumpUntil([&] {
            CContactedServer* entry = app->FindContactedServer("south");
            return server.RequestsFor(kUpdateContact).size() > updates && entry != nullptr && !app->IsServerBusy(*entry);
        }));
        EXPECT_EQ(contacts->GetLockedContactID(), contact->GetID());
        EXPECT_TRUE(server.GetLock(id));
        ASSERT_TRUE(contacts->UnlockContact(*contact, result));
        EXPECT_FALSE(server.GetLock(id));
        EXPECT_EQ(server.UnlockedChangesRefused(), 0);
    }
}

// ann's change to a contact (her edit, or the stamp a link from her changed
// event gives it) is stored just as the window's poll brings another's
// change of it: the poll leaves ann's change alone and it reaches the
// server. The edit's send meets the other's change with one question, and
// "No" keeps ann's; the link's touch of the contact took the other's change
// before the stamp, which goes over it unasked.
TEST_F(ContactsOnServerTest, AChangeStoredAsThePollBringsAnothersIsNeitherOverwrittenNorSentAsOurs)
{
    const struct {
        const char* what;
        bool linked;  // else edited
    } cases[] = {
        {"edited", false},
        {"linked", true},
    };
    OpenedOnceAndClosed();
    CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
    const auto idle = [&] {
        return remote->IsConnected() && remote->GetQueue().IsEmpty() && !remote->IsBusy() &&
               !remote->QueuedEvent().IsSet();
    };
    const auto onServer = [&](const std::string& uniqueID) {
        TAutoPtr<CContact> copy;
        const auto stored = server.GetContact(uniqueID);
        if (!stored)
            return copy;
        copy.Reset(new CContact());
        MemoryArchive archive(stored->bytes.data(), stored->bytes.size());
        CQDStream stream(&archive);
        copy->Read(stream);
        return copy;
    };
    // A time no contact has of itself: the stamp's.
    constexpr int64_t kLinkedAt = 1200000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = AddConfirmed(c.what);
        TAutoPtr<CScheduleEvent> event;
        if (c.linked) {
            event.Reset(testobjects::NewEvent(*service, {ann->GetID()}, CDateTime().value + 86400, 3600, "Linked"));
            app->AddEvent("south", ann->GetID(), *event, false);
            ASSERT_TRUE(PumpUntil([&] {
                TAutoPtr<CScheduleEvent> cached;
                cached.Reset(service->GetEvent(event->GetID()));
                return cached && cached->GetReconcileState() == RS_InStep && idle();
            }));
        }
        TAutoPtr<CContact> contact = Cached(id);
        ASSERT_TRUE(contact);
        ASSERT_TRUE(server.ChangeContact(id, [](CContact& other) { other.CompanyName = "Another's"; }));
        prompt.reset();
        prompt = std::make_unique<CScriptedPrompt>(std::vector<int>{IDNO});

        const size_t fetches = server.RequestsFor(wire::kFetchContacts.number).size();
        CHeldServerReply held(server, wire::kFetchContacts.number);
        contacts->OpenContactsWindow(true);
        ASSERT_TRUE(PumpUntil([&] { return server.RequestsFor(wire::kFetchContacts.number).size() > fetches; }))
            << "the window's poll fetched nothing";
        bool landed = false;
        contactChangeStored = [&](const CContact& stored) {
            if (landed || stored.UniqueID != id)
                return;
            landed = true;
            held.Release();
            // The worker stores the fetch on its own; the window thread is
            // not pumped in the middle of the change.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!idle() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!idle())
                ADD_FAILURE() << "the worker never ended the poll";
        };
        if (c.linked) {
            event->GetInfo().SetModified(kLinkedAt);
            event->GetLinkedContacts().Add(contact->GetID());
            event->GetAddedContacts().Add(contact->GetID());
            app->UpdateEvent("south", ann->GetID(), *event, false);
        } else {
            contact->FirstName = "Edited here";
            contacts->UpdateContact("south", *contact);
        }
        contactChangeStored = {};
        EXPECT_TRUE(landed) << "the change was never stored";
        held.Release();

        const auto asAnnLeftIt = [&](const CContact& copy) {
            return c.linked ? copy.LastModified == kLinkedAt : copy.FirstName == "Edited here";
        };
        PumpUntil([&] {
            TAutoPtr<CContact> cached = Cached(id);
            TAutoPtr<CContact> copy = onServer(id);
            return cached && cached->Reconciled == RS_InStep && copy && asAnnLeftIt(*copy) && idle();
        });
        TAutoPtr<CContact> cached = Cached(id);
        TAutoPtr<CContact> copy = onServer(id);
        ASSERT_TRUE(cached && copy);
        EXPECT_TRUE(asAnnLeftIt(*cached)) << "the cache lost ann's change";
        EXPECT_TRUE(asAnnLeftIt(*copy)) << "the server never got ann's change";
        EXPECT_EQ(cached->Reconciled, RS_InStep);
        EXPECT_EQ(prompt->Questions().size(), c.linked ? 0u : 1u) << "a question where both changed it alone";
        if (c.linked)
            EXPECT_EQ(copy->CompanyName, "Another's") << "the other's change, taken before the stamp, was lost";
        contacts->GetFrame()->close();
        Pump();
        Settle();
    }
}

// The create's reply was lost after the server stored it; the user deletes
// the contact before the connection is back. The server's copy is deleted by
// its unique id once it is, so no summary brings the contact back.
TEST_F(ContactsOnServerTest, AContactDeletedAfterItsCreateLostItsReplyStaysDeleted)
{
    contacts->OpenContactsWindow(false);
    server.SetFault(kCreateContact, testserver::Fault::ResetAfter(0).Times(1));
    TAutoPtr<CContact> contact = MakeContact("Lost");
    const std::string id = contact->UniqueID;
    contacts->AddContact("south", *contact);
    // The worker's loss notice taken in: the server is disconnected, not
    // just its socket gone. A reconnect asked before would find the old
    // worker still there and the notice would end it again.
    CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
    ASSERT_TRUE(PumpUntil([&] {
        return server.GetContact(id) && !app->IsServerConnected("south") && remote->IsNotConnectedFlag();
    }));
    TAutoPtr<CContact> cached = Cached(id);
    ASSERT_EQ(cached->Reconciled, RS_Created);
    CContactQuendraListCtrl& list = contacts->GetFrame()->GetView()->ListPane();
    EXPECT_GT(list.GetRowNumber(cached->GetID()), 0);
    contacts->DeleteContact("south", *cached);
    // Remembered, out of every list, until the server confirms.
    ASSERT_TRUE(Cached(id));
    EXPECT_EQ(Cached(id)->Reconciled, RS_Deleted);
    EXPECT_EQ(list.GetRowNumber(cached->GetID()), 0);

    app->PollServer(nullptr, false, false, false, false);
    ASSERT_TRUE(PumpUntil([&] { return app->IsServerConnected("south"); }));
    contacts->SendUnreconciledContacts();
    contacts->RequestContactSummary();
    ASSERT_TRUE(PumpUntil([&] { return !server.GetContact(id) && !Cached(id); }));
    contacts->RequestContactSummary();
    ASSERT_TRUE(PumpUntil([&] {
        CContactedServer* entry = app->FindContactedServer("south");
        return entry != nullptr && !app->IsServerBusy(*entry);
    }));
    EXPECT_FALSE(Cached(id));
    EXPECT_FALSE(server.GetLock(id));
    EXPECT_EQ(list.GetRowNumber(cached->GetID()), 0);
}

// A lost connection ends the window's hold on its lock: the contact is no
// longer the locked one, so a download fetches it like any other. The server
// may keep the lock; it is given back after the reconnect.
TEST_F(ContactsOnServerTest, ALostConnectionForgetsTheLockedContact)
{
    const std::string id = AddConfirmed("Held");
    TAutoPtr<CContact> contact = Cached(id);
    int32_t result = 0;
    std::string holder;
    ASSERT_TRUE(contacts->LockContact(*contact, result, holder));
    ASSERT_EQ(contacts->GetLockedContactID(), contact->GetID());
    contacts->OnServerUnavailable();
    EXPECT_EQ(contacts->GetLockedContactID(), 0);
}

// Changed here and on the server, and kept unreconciled in the question
// (Cancel): no edit, and the server's lock is given back.
TEST_F(ContactsOnServerTest, ALockAnsweredWithKeepLocalLeavesNothingLocked)
{
    const std::string id = AddConfirmed("Both");
    TAutoPtr<CContact> contact = Cached(id);
    const int32_t cached = contact->Revision;
    contact->Revision = cached + 5;
    server.PutContact(*contact);
    contact->Revision = cached;
    contact->FirstName = "Here";
    contact->UpdateMode = CContact::UM_Full;
    service->UpdateContact(*contact);
    service->SetContactReconciled(*contact, RS_Changed);
    contact = Cached(id);

    CScriptedPrompt answers({IDCANCEL});
    int32_t result = 0;
    std::string holder;
    EXPECT_FALSE(contacts->LockContact(*contact, result, holder));
    EXPECT_EQ(result, 2);
    EXPECT_EQ(contacts->GetLockedContactID(), 0);
    EXPECT_FALSE(server.GetLock(id));
    EXPECT_EQ(Cached(id)->Reconciled, 6);
}

// The server refuses a create whose unique id it has: the window, when open,
// gives the contact a fresh id and it is created again.
TEST_F(ContactsOnServerTest, ACreateRefusedForItsUniqueIDGoesAgainUnderAFreshOne)
{
    contacts->OpenContactsWindow(true);
    TAutoPtr<CContact> taken = MakeContact("Taken");
    // Another contact: made before ours (one with our creation time is our own
    // earlier create).
    taken->CreatedOn = taken->CreatedOn - 3600;
    taken->Revision = 1;
    server.PutContact(*taken);
    TAutoPtr<CContact> contact = MakeContact("Mine");
    contact->UniqueID = taken->UniqueID;
    contacts->AddContact("south", *contact);
    const int32_t cid = contact->GetID();
    ASSERT_TRUE(PumpUntil([&] {
        TAutoPtr<CContact> now;
        now.Reset(service->GetContact(cid));
        return now && now->UniqueID != taken->UniqueID && now->Reconciled == RS_InStep;
    }));
    TAutoPtr<CContact> now;
    now.Reset(service->GetContact(cid));
    EXPECT_TRUE(server.GetContact(now->UniqueID));
    EXPECT_TRUE(server.GetContact(taken->UniqueID));
}

TEST_F(ContactsOnServerTest, OpeningTheWindowSendsPendingContactsAndRestartsTheDownload)
{
    TAutoPtr<CContact> contact = MakeContact("Pending");
    contact->Reconciled = RS_Created;
    service->AddContact(*contact);
    SetContactDownloadComplete(true);
    contacts->OpenContactsWindow(true);
    EXPECT_FALSE(contacts->IsDownloadComplete() && server.GetContact(contact->UniqueID) == std::nullopt);
    ASSERT_TRUE(PumpUntil([&] { return server.GetContact(contact->UniqueID).has_value(); }));
    EXPECT_FALSE(contacts->IsSendingUnreconciled());
}

// ann's own slip grants every right: her private contacts are listed after
// the public ones, and the transfer right is reported.
TEST_F(ContactsOnServerTest, ShownContactsTakePrivateOnesWhereTheSlipAllows)
{
    TAutoPtr<CContact> open = MakeContact("Open");
    service->AddContact(*open);
    TAutoPtr<CContact> secret = MakeContact("Secret");
    secret->Private = true;
    secret->Marked = true;
    service->AddContact(*secret);
    CIDList ids;
    EXPECT_TRUE(contacts->GetShownContactIDs(ids, false, false));
    EXPECT_EQ(ids, (CIDList{open->GetID(), secret->GetID()}));
    ids.clear();
    EXPECT_TRUE(contacts->GetShownContactIDs(ids, true, false));
    EXPECT_EQ(ids, (CIDList{secret->GetID()}));
}

// The worker's question about a long download brings an open window
// forward on the window thread; a closed one is not made.
TEST_F(ContactsOfflineTest, TheWorkersDownloadQuestionBringsAnOpenWindowForward)
{
    std::thread([] { RaiseContactsWindow(); }).join();
    Pump();
    EXPECT_EQ(contacts->GetFrame(), nullptr);
    contacts->OpenContactsWindow(false);
    CContactQuendraFrame* frame = contacts->GetFrame();
    ASSERT_NE(frame, nullptr);
    frame->showMinimized();
    std::thread([] { RaiseContactsWindow(); }).join();
    EXPECT_TRUE(frame->isMinimized());
    Pump();
    EXPECT_FALSE(frame->isMinimized());
}

TEST_F(ContactsOfflineTest, ReconcileStatesOfChangesMadeWithoutAServer)
{
    // A change keeps a create a create; deleting it drops it at once.
    const std::string created = Stored("New", RS_Created);
    TAutoPtr<CContact> contact = Cached(created);
    contacts->UpdateContact("south", *contact);
    EXPECT_EQ(Cached(created)->Reconciled, RS_Created);
    contacts->DeleteContact("south", *contact);
    EXPECT_FALSE(Cached(created));

    // Others are marked deleted and stay until the server confirms.
    for (int16_t state : {int16_t{RS_InStep}, int16_t{RS_Changed}, int16_t{6}}) {
        const std::string id = Stored("Old", state);
        contact = Cached(id);
        contacts->DeleteContact("south", *contact);
        ASSERT_TRUE(Cached(id)) << state;
        EXPECT_EQ(Cached(id)->Reconciled, RS_Deleted) << state;
    }
    const std::string changed = Stored("Changed", RS_InStep);
    contact = Cached(changed);
    contact->LastName = "Later";
    contacts->UpdateContact("south", *contact);
    EXPECT_EQ(Cached(changed)->Reconciled, RS_Changed);
    EXPECT_EQ(Cached(changed)->LastName, "Later");
}

TEST_F(ContactsOfflineTest, ANewContactWhoseUniqueIDIsTakenIsStoredUnderAFreshOne)
{
    const std::string first = Stored("First", RS_InStep);
    TAutoPtr<CContact> second = MakeContact("Second");
    second->UniqueID = first;
    contacts->AddContact("south", *second);
    EXPECT_NE(second->UniqueID, first);
    EXPECT_EQ(Cached(first)->FirstName, "First");
    ASSERT_TRUE(Cached(second->UniqueID));
    EXPECT_EQ(Cached(second->UniqueID)->Reconciled, RS_Created);
}

// A cache row holds a unique id in at most 254 Windows-1252 bytes: a
// longer one is cut there, between characters, and found under what is left.
TEST_F(ContactsOfflineTest, ANewContactsLongUniqueIDIsCutBetweenCharacters)
{
    struct Case {
        std::string given, kept;
    };
    const std::string a252(252, 'a');
    for (const Case& c : {Case{a252 + "\xC3\x89\xC3\x89x", a252 + "\xC3\x89\xC3\x89"},  // 255 code-page bytes
                          Case{a252 + "b\xE2\x80\x99", a252 + "b\xE2\x80\x99"},  // 254: kept whole
                          Case{a252 + "cde", a252 + "cd"}}) {
        TAutoPtr<CContact> contact = MakeContact("Long");
        contact->UniqueID = c.given;
        contacts->AddContact("south", *contact);
        EXPECT_EQ(contact->UniqueID, c.kept);
        TAutoPtr<CContact> cached = Cached(c.kept);
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->FirstName, "Long");
    }
}

TEST_F(ContactsOfflineTest, ServerResultsForAContactTheCacheLacksAreIgnored)
{
    contacts->OnDuplicateContactID("nobody", 1);
    contacts->OnContactRejected("nobody", 1);
    const std::string id = Stored("Rejected", RS_Created);
    contacts->OnContactRejected(id, 1);
    EXPECT_FALSE(Cached(id));
    const std::string dup = Stored("Duplicate", RS_Created);
    const int32_t cid = Cached(dup)->GetID();
    contacts->OnDuplicateContactID(dup, 99);
    TAutoPtr<CContact> now;
    now.Reset(service->GetContact(cid));
    ASSERT_TRUE(now);
    EXPECT_NE(now->UniqueID, dup);
    EXPECT_EQ(now->Reconciled, RS_Created);
}

TEST_F(ContactsOfflineTest, TheWindowOpensOnceAndKeepsItsStateFileAndSetting)
{
    const std::filesystem::path file = ContactsStatePath();
    EXPECT_EQ(file.parent_path(), (root / "data" / "Norvane Corporation" / "Quendra"));
    contacts->OpenContactsWindow(true);
    CContactQuendraFrame* frame = contacts->GetFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(contacts->IsContactsWindowOpen());
    EXPECT_TRUE(app->IsContactsWindowOpen());
    EXPECT_EQ(OptionsBoolSettings[idxShowContactQuendra], 1);
    frame->showMinimized();
    contacts->OpenContactsWindow(true);
    EXPECT_EQ(contacts->GetFrame(), frame);
    EXPECT_FALSE(frame->isMinimized());

    // A new document is written at the first close; closing clears the setting.
    frame->close();
    Pump();
    EXPECT_FALSE(contacts->IsContactsWindowOpen());
    EXPECT_EQ(contacts->GetFrame(), nullptr);
    EXPECT_EQ(OptionsBoolSettings[idxShowContactQuendra], 0);
    ASSERT_TRUE(std::filesystem::exists(file));

    // Unchanged, it is not written again.
    contacts->OpenContactsWindow(false);
    ASSERT_NE(contacts->GetDocument(), nullptr);
    EXPECT_TRUE(contacts->GetDocument()->WasReadFromFile());
    EXPECT_FALSE(contacts->GetDocument()->IsModified());
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(file, old);
    contacts->GetFrame()->close();
    Pump();
    EXPECT_EQ(std::filesystem::last_write_time(file), old);

    // Closed for shut-down: the setting stays, so it opens at the next start.
    contacts->OpenContactsWindow(false);
    contacts->CloseForShutdown();
    Pump();
    EXPECT_EQ(contacts->GetFrame(), nullptr);
    EXPECT_EQ(OptionsBoolSettings[idxShowContactQuendra], 1);
}

// A reopened window polls for its contacts once its list has been painted:
// the worker's reading and comparing of the server's contact summary does
// not take the processor from the list's load.
TEST_F(ContactsOnServerTest, AReopenedWindowPollsOnceItsListIsPainted)
{
    AddConfirmed("Listed");
    OpenedOnceAndClosed();
    CContactedServer* entry = app->FindContactedServer("south");
    const size_t requests = server.Requests().size();
    contacts->OpenContactsWindow(true);
    // Until the events run, the worker sends nothing: the list loads after
    // the window's first paint, and the poll goes after the list's paint.
    EXPECT_TRUE(NothingArrivesAfter(requests));
    CContactQuendraListCtrl& list = contacts->GetFrame()->GetView()->ListPane();
    ASSERT_TRUE(PumpUntil([&] { return app->IsServerBusy(*entry) || server.Requests().size() > requests; }));
    EXPECT_EQ(list.GetRowCount(), 1);
    Settle();
}

// A contact changed while the window was closed is sent once the reopened
// window's list has been painted (finding it reads every contact), and
// before the window's poll.
TEST_F(ContactsOnServerTest, AReopenedWindowSendsItsUnreconciledContactsAfterItsListBeforeItsPoll)
{
    const std::string id = AddConfirmed("Listed");
    OpenedOnceAndClosed();
    TAutoPtr<CContact> changed = Cached(id);
    ASSERT_EQ(changed->Reconciled, RS_InStep);
    service->SetContactReconciled(*changed, RS_Changed);
    const size_t requests = server.Requests().size();
    contacts->OpenContactsWindow(true);
    EXPECT_TRUE(NothingArrivesAfter(requests));
    ASSERT_TRUE(PumpUntil([&] { return server.RequestsFor(kUpdateContact).size() > 0; }));
    // The send (the contact's lock, then its update) goes first.
    const auto sent = server.Requests();
    size_t at = requests;
    while (at < sent.size() && sent[at].command == wire::kLockContact.number)
        ++at;
    ASSERT_LT(at, sent.size());
    EXPECT_EQ(sent[at].command, kUpdateContact);
    EXPECT_EQ(contacts->GetFrame()->GetView()->ListPane().GetRowCount(), 1);
    Settle();
}

// The window-open, download-complete and locked-contact flags are read by
// the worker; a module made by a later start in the same process begins with
// them cleared, whatever the last one left at shut-down.
TEST_F(ContactsOfflineTest, ANewModuleStartsWithTheWorkersFlagsCleared)
{
    contacts->OpenContactsWindow(false);
    SetContactDownloadComplete(true);
    SetLockedContactID(7);
    contacts->CloseForShutdown();
    Pump();
    ASSERT_TRUE(StartOffline());
    EXPECT_FALSE(contacts->IsContactsWindowOpen());
    EXPECT_FALSE(app->IsContactsWindowOpen());
    EXPECT_FALSE(contacts->IsDownloadComplete());
    EXPECT_EQ(contacts->GetLockedContactID(), 0);
}

TEST_F(ContactsOfflineTest, ShownContactsComeFromTheStateFileWhileTheWindowIsClosed)
{
    ASSERT_FALSE(std::filesystem::exists(ContactsStatePath()));
    const std::string own = Stored("Own", RS_InStep);
    TAutoPtr<CScheduleName> bob = Person("bob", app->GetServerName());
    TAutoPtr<CContact> other = MakeContact("Other");
    other->SetOwner(bob.get());
    service->AddContact(*other);
    service->SetContactReconciled(*other, RS_InStep);
    const std::string gone = Stored("Gone", RS_Deleted);

    // No file: the user's own name alone.
    CIDList names;
    contacts->GetShownNames(names);
    TAutoPtr<CScheduleName> person;
    person.Reset(CurrentPersonName(*app));
    EXPECT_EQ(names, (CIDList{person->GetID()}));
    CIDList ids;
    contacts->GetShownContactIDs(ids, false, false);
    EXPECT_EQ(ids, (CIDList{Cached(own)->GetID()}));
    ids.clear();
    contacts->GetShownContactIDs(ids, true, false);
    EXPECT_TRUE(ids.empty());
}

}  // namespace

namespace {

// A notice in the form the server sends it.
class ServerNotice : public IStreamable {
public:
    void Read(IQDStream&) override {}
    void Write(IQDStream& stream) override
    {
        stream.WriteLong(3);
        for (int i = 0; i < 3; ++i)
            stream.WriteLongLong(1700000000);
        const auto field = [&stream](std::string value, size_t size) {
            value.resize(size, '\0');
            stream.Write(value.data(), static_cast<uint32_t>(size));
        };
        field("admin", 256);
        field("Welcome", 32);
        CEString("").Write(stream);
        CEString("Hello").Write(stream);
    }
};

}  // namespace

// The server's notice comes with the log-in's poll, once: a new window's
// forced poll of names alone, then the contacts window's poll, leave it be.
TEST_F(ContactsTest, TheWelcomeNoticeIsFetchedOnceNotAgainWhenTheContactsWindowOpens)
{
    ServerNotice welcome;
    server.PutMessage(1, welcome);
    ASSERT_TRUE(StartOnServer());
    CContactedServer* entry = app->FindContactedServer("south");
    ASSERT_TRUE(PumpUntil([&] {
        return server.RequestsFor(wire::kFetchMessage.number).size() == 1 && !app->IsServerBusy(*entry);
    }));
    entry->GetRemoteServer()->Poll(TimeRange(), CIDList(), "ann", CIDList(), true, false, false, true, kNoWindow);
    ASSERT_TRUE(PumpUntil([&] { return server.RequestsFor(wire::kFetchNames.number).size() == 2; }));
    contacts->OpenContactsWindow(true);
    // Messages come before contacts in a poll.
    ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor(wire::kContactSummary.number).empty(); }));
    EXPECT_EQ(server.RequestsFor(wire::kFetchMessage.number).size(), 1u);
}
