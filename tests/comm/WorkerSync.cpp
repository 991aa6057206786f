// End to end against the test server: the first poll into an empty cache, a
// changed counter fetching only what changed, local changes reaching the
// server and coming back reconciled, pending changes winning over fetched
// copies, refusals, and a reset mid-reply followed by a reconnect.
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cache/OLEDBImpl.h"
#include "comm/CommThread.h"
#include "comm/WorkerMessages.h"
#include "model/Contact.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/model/DateTimeTestZone.h"

namespace {

using testserver::Counter;
using testserver::Fault;

constexpr int64_t kDay = 86400;
const TimeRange kRange(CDateTime(int64_t{0}), CDateTime(10 * kDay));

class WorkerSyncTest : public WorkerTest {
protected:
    WorkerSyncTest() { ann = AddName("ann"); }

    // An event of ann on the server only.
    std::string PutServerEvent(const std::string& title, int64_t start, int32_t revision = 1)
    {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({ann}, start, 3600, title));
        event->GetInfo().SetRevision(revision);
        server.PutEvent(*event, "ann");
        return event->GetInfo().GetUniqueID();
    }

    // An event created locally, stored and queued as the user's create.
    std::string CreateLocal(const std::string& title, int64_t start)
    {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({ann}, start, 3600, title));
        event->SetReconcileState(RS_Created);
        service.AddEvent(*event);
        service.SetEventReconciled(*event, RS_Created);  // widens the unreconciled span
        event->SendPendingChange(true);
        return event->GetInfo().GetUniqueID();
    }

    size_t FetchedIDs()
    {
        size_t count = 0;
        for (const auto& request : server.RequestsFor(7))
            count += request.body.size() > 16 ? static_cast<size_t>(request.body[12]) : 0;
        return count;
    }

    ScopedTimeZone zone{"UTC"};
    int32_t ann = 0;
};

TEST_F(WorkerSyncTest, FirstPollFillsAnEmptyCacheThenOnlyChangesAreFetched)
{
    const std::string a = PutServerEvent("A", kDay);
    const std::string b = PutServerEvent("B", 2 * kDay);
    const std::string c = PutServerEvent("C", 3 * kDay);
    server.SetCounter(testserver::kEvents, 5);
    ASSERT_TRUE(ConnectAndOpen());
    PollAll(kRange, CIDList{ann});
    ASSERT_TRUE(WaitIdle());
    for (const std::string& id : {a, b, c}) {
        TAutoPtr<CScheduleEvent> cached = Cached(id);
        ASSERT_TRUE(cached) << id;
        EXPECT_EQ(cached->GetReconcileState(), RS_InStep);
    }
    EXPECT_EQ(Cached(b)->GetInfo().GetTitle(), "B");
    EXPECT_EQ(remote->GetStoredCounter(CK_Events), 5);
    EXPECT_GE(window.Count(WM_QD_EVENTSDOWNLOADED), 1u);

    // Another user changes B on the server.
    {
        TAutoPtr<CScheduleEvent> changed;
        changed.Reset(NewEvent({ann}, 2 * kDay, 3600, "B moved"));
        changed->GetInfo().SetUniqueID(b);
        changed->GetInfo().SetRevision(2);
        server.PutEvent(*changed, "ann");
    }
    server.SetCounter(testserver::kEvents, 6);
    server.ClearRequests();
    PollAll(kRange, CIDList{ann});
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(server.RequestsFor(7).size(), 1u);
    EXPECT_EQ(FetchedIDs(), 1u);
    EXPECT_EQ(Cached(b)->GetInfo().GetTitle(), "B moved");
    EXPECT_EQ(Cached(a)->GetInfo().GetTitle(), "A");

    // Nothing changed: only the counters travel.
    server.ClearRequests();
    PollAll(kRange, CIDList{ann});
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(WorkerSyncTest, EachFetchOfEventsIsStoredInOneTransaction)
{
    for (int i = 0; i < 250; ++i)
        PutServerEvent("E" + std::to_string(i), kDay + i * 600);
    server.SetCounter(testserver::kEvents, 5);
    ASSERT_TRUE(ConnectAndOpen());
    // The events each COMMIT of the cache brings in.
    struct Commits {
        std::mutex lock;
        int pending = 0;
        std::vector<int> events;
    } commits;
    sqlite3* handle = dynamic_cast<COLEDBImpl&>(service.GetStore()).GetDataSource().Handle();
    sqlite3_update_hook(
        handle,
        [](void* data, int operation, const char*, const char* table, sqlite3_int64) {
            auto* c = static_cast<Commits*>(data);
            std::lock_guard<std::mutex> guard(c->lock);
            c->pending += operation == SQLITE_INSERT && std::string(table) == "Events" ? 1 : 0;
        },
        &commits);
    sqlite3_commit_hook(
        handle,
        [](void* data) {
            auto* c = static_cast<Commits*>(data);
            std::lock_guard<std::mutex> guard(c->lock);
            if (c->pending > 0)
                c->events.push_back(std::exchange(c->pending, 0));
            return 0;
        },
        &commits);
    PollAll(kRange, CIDList{ann});
    const bool idle = WaitIdle();
    sqlite3_update_hook(handle, nullptr, nullptr);
    sqlite3_commit_hook(handle, nullptr, nullptr);
    ASSERT_TRUE(idle);
    EXPECT_EQ(server.RequestsFor(7).size(), 3u);
    std::lock_guard<std::mutex> guard(commits.lock);
    EXPECT_EQ(commits.events, (std::vector<int>{100, 100, 50}));
}

TEST_F(WorkerSyncTest, EventsTheServerDroppedLeaveTheCacheUnlessChangedLocally)
{
    const std::string kept = PutServerEvent("kept", kDay);
    const std::string gone = PutServerEvent("gone", 2 * kDay);
    const std::string edited = PutServerEvent("edited", 3 * kDay);
    server.SetCounter(testserver::kEvents, 1);
    ASSERT_TRUE(ConnectAndOpen());
    PollAll(kRange, CIDList{ann});
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(Cached(gone));
    {
        TAutoPtr<CScheduleEvent> event = Cached(edited);
        event->GetInfo().SetTitle("edited here");
        event->SetReconcileState(RS_Changed);
        service.UpdateEvent(*event);
    }
    server.RemoveEvent(gone);
    server.RemoveEvent(edited);
    server.SetCounter(testserver::kEvents, 2);
    server.ClearRequests();
    CScriptedPrompt answering;
    PollAll(kRange, CIDList{ann});
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(Cached(gone));
    EXPECT_TRUE(Cached(kept));
    // The local change was sent rather than dropped.
    EXPECT_EQ(server.RequestsFor(9).size(), 1u);
}

TEST_F(WorkerSyncTest, LocalCreateUpdateAndDeleteReachTheServerAndComeBackReconciled)
{
    ASSERT_TRUE(ConnectAndOpen());
    const std::string id = CreateLocal("Review", kDay);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(server.GetEvent(id));
    EXPECT_EQ(Cached(id)->GetReconcileState(), RS_InStep);

    {
        TAutoPtr<CScheduleEvent> event = Cached(id);
        event->GetInfo().SetTitle("Review, moved");
        event->SetReconcileState(RS_Changed);
        service.UpdateEvent(*event);
        event->SendPendingChange(true);
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.GetEvent(id)->revision, 2);
    EXPECT_EQ(Cached(id)->GetReconcileState(), RS_InStep);
    EXPECT_EQ(Cached(id)->GetInfo().GetRevision(), 2);
    EXPECT_EQ(server.RequestsFor(9).size(), 1u);

    {
        TAutoPtr<CScheduleEvent> event = Cached(id);
        event->SetDeleted(true);
        service.SetEventReconciled(*event, RS_Deleted);
        event->SendPendingChange(true);
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(server.GetEvent(id));
    EXPECT_FALSE(Cached(id));
}

TEST_F(WorkerSyncTest, AChangeMadeWhileTheUpdateTravelledStaysPending)
{
    ASSERT_TRUE(ConnectAndOpen());
    const std::string id = CreateLocal("Draft", kDay);
    ASSERT_TRUE(WaitIdle());
    // The user edits the event again while the server stores the update.
    server.SetEventTransform([this](const std::string& uniqueID, std::span<const uint8_t> sent) {
        TAutoPtr<CScheduleEvent> event = Cached(uniqueID);
        event->GetInfo().SetTitle("Newer");
        event->SetStoreMode(CScheduleEvent::SM_Full);
        service.UpdateEvent(*event);
        service.SetEventReconciled(*event, RS_Changed);
        return std::vector<uint8_t>(sent.begin(), sent.end());
    });
    {
        TAutoPtr<CScheduleEvent> event = Cached(id);
        event->GetInfo().SetTitle("Sent");
        event->SetReconcileState(RS_Changed);
        service.UpdateEvent(*event);
        event->SendPendingChange(true);
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.RequestsFor(9).size(), 1u);
    TAutoPtr<CScheduleEvent> now = Cached(id);
    EXPECT_EQ(now->GetInfo().GetTitle(), "Newer");
    EXPECT_EQ(now->GetReconcileState(), RS_Changed);
    EXPECT_EQ(now->GetInfo().GetRevision(), 2);
}

TEST_F(WorkerSyncTest, ACreateOfAnEventAlreadyInStepSendsNothing)
{
    ASSERT_TRUE(ConnectAndOpen());
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann}, kDay, 3600));
    service.AddEvent(*event);  // state 0
    remote->SendCreateEvent(*event);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(server.RequestsFor(8).empty());
}

TEST_F(WorkerSyncTest, AFetchedCopyNeverOverwritesAPendingLocalChange)
{
    const std::string id = PutServerEvent("Original", kDay);
    server.SetCounter(testserver::kEvents, 1);
    ASSERT_TRUE(ConnectAndOpen());
    PollAll(kRange, CIDList{ann});
    ASSERT_TRUE(WaitIdle());
    // The user edits it while offline for this server...
    remote->Disconnect();
    {
        TAutoPtr<CScheduleEvent> event = Cached(id);
        event->GetInfo().SetTitle("Mine");
        event->SetReconcileState(RS_Changed);
        service.UpdateEvent(*event);
    }
    // ...and someone else changes it on the server.
    {
        TAutoPtr<CScheduleEvent> theirs;
        theirs.Reset(NewEvent({ann}, kDay, 3600, "Theirs"));
        theirs->GetInfo().SetUniqueID(id);
        theirs->GetInfo().SetRevision(3);
        server.PutEvent(*theirs, "ann");
    }
    server.SetCounter(testserver::kEvents, 2);
    ASSERT_TRUE(ConnectAndOpen());
    CScriptedPrompt answering({IDNO});  // keep the local version when asked
    PollAll(kRange, CIDList{ann});
    ASSERT_TRUE(WaitIdle());
    EXPECT_NE(Cached(id)->GetInfo().GetTitle(), "Theirs");
}

TEST_F(WorkerSyncTest, RefusedCreatesAreShownAndReportedToTheMainWindow)
{
    ASSERT_TRUE(ConnectAndOpen());
    server.SetFault(8, Fault::Result(3000).Times(1));
    const std::string bad = CreateLocal("Broken", kDay);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_NE(prompt.Questions()[0].text.find("Server unable to process event"), std::string::npos);
    ASSERT_EQ(window.Count(WM_QD_EVENTREJECTED), 1u);

    // Someone else's event already holds the unique id.
    TAutoPtr<CScheduleEvent> twin;
    twin.Reset(NewEvent({ann}, 2 * kDay, 3600, "Twin"));
    const std::string dup = twin->GetInfo().GetUniqueID();
    {
        TAutoPtr<CScheduleEvent> other;
        other.Reset(NewEvent({ann}, 5 * kDay, 60, "Someone else's"));
        other->GetInfo().SetUniqueID(dup);
        server.PutEvent(*other, "bob");
    }
    twin->SetReconcileState(RS_Created);
    service.AddEvent(*twin);
    twin->SendPendingChange(true);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(prompt.Questions().size(), 1u);  // no message for a refused id
    for (const auto& message : window.Received()) {
        if (message.message == WM_QD_EVENTIDREFUSED) {
            EXPECT_EQ(message.text, dup);
        }
    }
    EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 1u);
    EXPECT_EQ(Cached(dup)->GetReconcileState(), RS_Created);
}

TEST_F(WorkerSyncTest, AResetMidReplyLosesNothingAndTheReconnectSendsIt)
{
    ASSERT_TRUE(ConnectAndOpen());
    server.SetFault(8, Fault::ResetAfter(10).Times(1));
    const std::string id = CreateLocal("Survivor", kDay);
    WaitIdle(std::chrono::milliseconds(500));
    Pump();
    EXPECT_EQ(window.Count(WM_QD_CONNECTIONLOST), 1u);
    EXPECT_FALSE(remote->IsConnected());
    EXPECT_EQ(Cached(id)->GetReconcileState(), RS_Created);

    remote->Disconnect();
    ASSERT_TRUE(ConnectAndOpen());
    // A reconnected server first gets what the cache still holds unsent. The
    // server had stored the first create before the reset: the second is
    // refused as a known id, recognised as our own, and not sent again.
    service.SendUnreconciledEvents();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(server.GetEvent(id));
    EXPECT_EQ(Cached(id)->GetReconcileState(), RS_InStep);
}

TEST_F(WorkerSyncTest, AContactLockIsReleasedAlsoWhenTheDownloadAfterItFails)
{
    SetContactsWindowOpen(true);
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann));
    service.SetContactReconciled(*contact, RS_Changed);
    // The server holds a newer revision whose bytes cannot be read.
    server.PutContact(contact->UniqueID, testserver::StoredObject{{1, 2, 3}, 5, "ann"});
    ASSERT_TRUE(ConnectAndOpen());
    CScriptedPrompt answering({IDYES});  // take the server's version
    remote->SendUpdateContact(*contact);
    ASSERT_TRUE(WaitIdle());
    const auto locks = server.RequestsFor(23);
    ASSERT_EQ(locks.size(), 2u);  // the lock, then the unlock
    EXPECT_FALSE(server.GetLock(contact->UniqueID));
    EXPECT_TRUE(server.RequestsFor(25).empty());
    SetContactsWindowOpen(false);
}

TEST_F(WorkerSyncTest, AnEventOfTwoServersIsInStepOnlyOnceBothAcceptedIt)
{
    TAutoPtr<CScheduleName> bob;
    bob.Reset(new CScheduleName());
    bob->SetUser(CUser("bob", "Other"));
    bob->SetKind(CScheduleName::kKindPerson);
    service.AddName(*bob);
    ASSERT_TRUE(ConnectAndOpen());
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann, bob->GetID()}, kDay, 3600, "Joint"));
    event->SetReconcileState(RS_Created);
    service.AddEvent(*event);
    service.SetEventReconciled(*event, RS_Created);
    const std::string id = event->GetInfo().GetUniqueID();
    event.Reset();
    // The worker reads the event afresh: the list of servers still to be
    // told is not stored with it but gathered again from its names.
    service.ClearEventCache();
    TAutoPtr<CScheduleEvent> reloaded = Cached(id);
    remote->SendCreateEvent(*reloaded);
    reloaded.Reset();
    service.ClearEventCache();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(server.GetEvent(id));
    EXPECT_EQ(Cached(id)->GetReconcileState(), RS_Created);  // "Other" has not got it
}

TEST_F(WorkerSyncTest, TheHelloRenamesTheServerAndItsContactedEntry)
{
    server.SetServerName("Main Office");
    ASSERT_TRUE(ConnectAndOpen());
    EXPECT_EQ(remote->GetName(), "Main Office");
    EXPECT_EQ(contacted->serverName, "Main Office");
}

}  // namespace
