// End to end against the test server: the first poll into an empty cache, a
// changed counter fetching only what changed, local changes reaching the
// server and coming back reconciled, pending changes winning over fetched
// copies, refusals, and a reset mid-reply followed by a reconnect.
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cache/OLEDBImpl.h"
#include "comm/CommThread.h"
#include "comm/SentChanges.h"
#include "comm/WorkerHelpers.h"
#include "comm/WorkerMessages.h"
#include "model/Alarm.h"
#include "model/Contact.h"
#include "model/ScheduleName.h"
#include "platform/db/DataSource.h"
#include "tests/comm/support/EarlierBuildCache.h"
#include "tests/comm/support/KillAtWrite.h"
#include "tests/comm/support/SyncFixture.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/TimeUnits.h"

namespace {

using testserver::Counter;
using testserver::Fault;

class WorkerSyncTest : public SyncTest {
protected:
    // The user deletes a cached event as the application does.
    void DeleteLocal(const std::string& id)
    {
        TAutoPtr<CScheduleEvent> event = Cached(id);
        ASSERT_TRUE(event);
        event->SetDeleted(true);
        event->SetStoreMode(CScheduleEvent::SM_Full);
        service.UpdateEvent(*event);
        service.SetEventReconciled(*event, RS_Deleted);
        event->SendPendingChange(true);
    }

    // Another user's copy of an event on the server ("Theirs", revision 2)
    // links a contact of ann that the server has and the cache does not; the
    // cache holds the event as mine, in step at revision 1 ("Planned"). The
    // event's unique id; contactID is the contact's. shape, when given,
    // makes the contact what the server holds.
    std::string TheirsLinkingAContactNotHeld(TAutoPtr<CScheduleEvent>& mine, std::string& contactID,
                                             const std::function<void(CContact&)>& shape = {})
    {
        TAutoPtr<CContact> contact;
        contact.Reset(AddContact(ann));
        if (shape)
            shape(*contact);
        server.PutContact(*contact);
        contactID = contact->UniqueID;
        TAutoPtr<CScheduleEvent> theirs;
        theirs.Reset(NewEvent({ann}, kDay, 3600, "Theirs"));
        theirs->GetLinkedContacts().Add(contact->GetID());
        theirs->GetInfo().SetRevision(2);
        server.PutEvent(*theirs, "ann");
        service.RemoveContact(contact->GetID());
        const std::string id = theirs->GetInfo().GetUniqueID();
        mine.Reset(NewEvent({ann}, kDay, 3600, "Planned"));
        mine->GetInfo().SetUniqueID(id);
        mine->GetInfo().SetRevision(1);
        mine->SetReconcileState(RS_InStep);
        service.AddEvent(*mine);
        return id;
    }

    // The server holds the event once, with title, and the cache has it in
    // step at the server's revision; no id was refused.
    void ExpectOneEventInStep(const std::string& id, const std::string& title)
    {
        EXPECT_EQ(server.EventCount(), 1u);
        EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 0u);
        EXPECT_EQ(ServerTitle(id), title);
        TAutoPtr<CScheduleEvent> now = Cached(id);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->GetReconcileState(), RS_InStep);
        ASSERT_TRUE(server.GetEvent(id));
        EXPECT_EQ(now->GetInfo().GetRevision(), server.GetEvent(id)->revision);
    }

    // The title in the server's stored copy of an event.
    std::string ServerTitle(const std::string& id) { return EventTitleOn(server, id); }

    // Connected, ann's event "Launch" five days on made here and in step;
    // empty when it is not.
    std::string LaunchInStep()
    {
        if (!Connected()) {
            ADD_FAILURE() << "no connect";
            return std::string();
        }
        const std::string id = CreateEventHere({ann}, "Launch", 5 * kDay);
        if (!WaitIdle()) {
            ADD_FAILURE() << "the create was not answered";
            return std::string();
        }
        return id;
    }

    // The contacts window open, a contact of ann's in step and then changed
    // here (not yet sent).
    TAutoPtr<CContact> ContactChangedHere()
    {
        SetContactsWindowOpen(true);
        TAutoPtr<CContact> contact;
        contact.Reset(AddContact(ann));
        service.SetContactReconciled(*contact, RS_Changed);
        return contact;
    }

    // The user's edit of a contact as the contacts window stores it: its
    // first name, marked changed and queued.
    void EditContactHere(CContact& contact, const std::string& firstName)
    {
        contact.FirstName = firstName;
        contact.UpdateMode = CContact::UM_Full;
        service.UpdateContact(contact);
        service.SetContactReconciled(contact, RS_Changed);
        contact.SendPendingChange();
    }

    // The server's copy of a contact, read from its bytes; null when it has
    // none.
    TAutoPtr<CContact> ServerContact(const std::string& id)
    {
        TAutoPtr<CContact> there;
        const auto stored = server.GetContact(id);
        if (!stored)
            return there;
        there.Reset(new CContact());
        MemoryArchive archive(stored->bytes.data(), stored->bytes.size());
        CQDStream stream(&archive);
        there->Read(stream);
        return there;
    }

    // A reminder of ann for a cached event, stored and queued as the
    // application does (CAlarm names the current user).
    std::string CreateLocalReminder(const std::string& eventID)
    {
        TAutoPtr<CAlarm> alarm = StoreLocalReminder(eventID);
        alarm->SendPendingChange();
        return alarm->UniqueID;
    }

    // The same, stored and not yet queued.
    TAutoPtr<CAlarm> StoreLocalReminder(const std::string& eventID) { return StoreReminderOfEvent(eventID); }

    // The user changes a reminder's advance notice in the editor.
    void EditLocalReminder(const std::string& id, int32_t advance)
    {
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(service.GetAlarmByUniqueID(id));
        ASSERT_TRUE(alarm);
        testobjects::EditReminderAdvance(*alarm, advance);
    }

    // A reminder of ann whose send travels, its reply held: its create, or
    // (create false) an edit of one in step; empty when it did not go so.
    std::string ReminderWhoseSendIsHeld(const std::string& eventID, bool create, std::optional<CHeldReply>& held)
    {
        std::string id;
        if (!create) {
            id = CreateLocalReminder(eventID);
            if (!WaitIdle()) {
                ADD_FAILURE() << "the reminder's create was not answered";
                return std::string();
            }
        }
        held.emplace(server, create ? wire::kCreateAlarm.number : wire::kUpdateAlarm.number);
        if (create)
            id = CreateLocalReminder(eventID);
        else
            EditLocalReminder(id, 900);
        if (!held->WaitArrived()) {
            ADD_FAILURE() << "the reminder's send did not arrive";
            return std::string();
        }
        return id;
    }

    // A reminder of ann created here and in step; empty when it is not.
    std::string ReminderInStep(const std::string& eventID)
    {
        const std::string id = CreateLocalReminder(eventID);
        const bool idle = WaitIdle();
        TAutoPtr<CAlarm> here = CachedReminder(id);
        if (!idle || !here || here->Reconciled != RS_InStep) {
            ADD_FAILURE() << "the reminder's create was not answered";
            return std::string();
        }
        return id;
    }

    // A reminder of ann whose create the server stored and whose reply was
    // lost; then ann's other computer sets its advance there and the user
    // here (0: not), and the worker is connected again. Empty when the
    // create did not go so.
    std::string ReminderWhoseCreateReplyWasLost(const std::string& eventID, int32_t otherComputers, int32_t here)
    {
        server.SetFault(wire::kCreateAlarm.number, Fault::ResetAfter(0).Times(1));
        const std::string id = CreateLocalReminder(eventID);
        const bool lost = EndSend(true);
        if (!lost || ServerAdvance(id) != 1800) {
            ADD_FAILURE() << "the create was not stored with its reply lost";
            return std::string();
        }
        if (otherComputers != 0 && !server.ChangeAlarmAdvance(id, otherComputers)) {
            ADD_FAILURE() << "the other computer's change did not land";
            return std::string();
        }
        if (here != 0)
            EditLocalReminder(id, here);
        if (!ConnectAndOpen()) {
            ADD_FAILURE() << "no reconnect";
            return std::string();
        }
        return id;
    }

    // The advance notice in the server's copy of a reminder (behind the
    // fixed fields and the sound file, which these reminders leave empty).
    int32_t ServerAdvance(const std::string& id)
    {
        const auto stored = server.GetAlarm(id);
        if (!stored)
            return -1;
        wire::CWireReader in(stored->bytes, 4 + 4 + 4 + 8 + 8 + 3);
        in.LongText(0);
        return in.Int32();
    }

    // The server and the cache hold the reminder with that advance notice,
    // in step at the server's revision.
    void ExpectReminderInStep(const std::string& id, int32_t advance)
    {
        EXPECT_EQ(ServerAdvance(id), advance);
        TAutoPtr<CAlarm> here = CachedReminder(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->AdvanceNotice, advance);
        EXPECT_EQ(here->Reconciled, RS_InStep);
        ASSERT_TRUE(server.GetAlarm(id));
        EXPECT_EQ(here->Revision, server.GetAlarm(id)->revision);
    }

    // Reconnected, with what the cache holds unsent sent and a poll done: the
    // reminder is on neither side, and nothing of it on record.
    void ExpectGoneAfterReconnect(const std::string& id)
    {
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(SendPending(Unsent::Reminders));
        ASSERT_TRUE(PollAndWait());
        EXPECT_FALSE(server.GetAlarm(id));
        EXPECT_FALSE(CachedReminder(id));
        EXPECT_FALSE(service.HasChangesSent(worker::kSentAlarm, id));
    }

    size_t FetchedIDs()
    {
        size_t count = 0;
        for (const auto& request : server.RequestsFor(7))
            count += request.body.size() > 16 ? static_cast<size_t>(request.body[12]) : 0;
        return count;
    }

    ScopedTimeZone zone{"UTC"};
};

TEST_F(WorkerSyncTest, FirstPollFillsAnEmptyCacheThenOnlyChangesAreFetched)
{
    const std::string a = PutServerEvent("A", kDay);
    const std::string b = PutServerEvent("B", 2 * kDay);
    const std::string c = PutServerEvent("C", 3 * kDay);
    server.SetCounter(testserver::kEvents, 5);
    ASSERT_TRUE(ConnectAndOpen());
    ASSERT_TRUE(PollAndWait(false));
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
    ASSERT_TRUE(PollAndWait(false));
    ASSERT_EQ(server.RequestsFor(7).size(), 1u);
    EXPECT_EQ(FetchedIDs(), 1u);
    EXPECT_EQ(Cached(b)->GetInfo().GetTitle(), "B moved");
    EXPECT_EQ(Cached(a)->GetInfo().GetTitle(), "A");

    // Nothing changed: only the counters travel.
    server.ClearRequests();
    ASSERT_TRUE(PollAndWait(false));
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
    auto& store = dynamic_cast<COLEDBImpl&>(service.GetStore());
    sqlite3* handle = store.GetDataSource().Handle();
    // Set and taken off under the store's lock: the worker may be writing.
    std::unique_lock<std::recursive_mutex> held = store.HoldConnection();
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
    held.unlock();
    PollAll(PollRange(), CIDList{ann});
    const bool idle = WaitIdle();
    held.lock();
    sqlite3_update_hook(handle, nullptr, nullptr);
    sqlite3_commit_hook(handle, nullptr, nullptr);
    held.unlock();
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
    ASSERT_TRUE(PollAndWait(false));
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
    ASSERT_TRUE(PollAndWait(false));
    EXPECT_FALSE(Cached(gone));
    EXPECT_TRUE(Cached(kept));
    // The local change was sent rather than dropped.
    EXPECT_EQ(server.RequestsFor(9).size(), 1u);
}

// Another deleted the event on the server; the poll reads it in step here
// and lets it go, while the user's edit is stored between the read and the
// letting go: the edit goes out (and meets the server's refusal, which the
// user is told of), as an edit stored before the poll does, never dropped
// unseen.
TEST_F(WorkerSyncTest, AnEditStoredAsThePollLetsItsEventGoIsStillSent)
{
    const std::string gone = PutServerEvent("gone", kDay);
    server.SetCounter(testserver::kEvents, 1);
    ASSERT_TRUE(ConnectAndOpen());
    ASSERT_TRUE(PollAndWait(false));
    ASSERT_TRUE(Cached(gone));
    server.RemoveEvent(gone);
    server.SetCounter(testserver::kEvents, 2);
    server.ClearRequests();
    service.BeforeSettle([&] { std::thread([&] { EditEventHere(gone, "edited here"); }).join(); });
    CScriptedPrompt answering;
    ASSERT_TRUE(PollAndWait(false));
    EXPECT_EQ(server.RequestsFor(9).size(), 1u) << "the edit was dropped with the event";
}

TEST_F(WorkerSyncTest, LocalCreateUpdateAndDeleteReachTheServerAndComeBackReconciled)
{
    ASSERT_TRUE(ConnectAndOpen());
    const std::string id = CreateEventHere({ann}, "Review", kDay);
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
    EXPECT_EQ(ServerTitle(id), "Review, moved");
    EXPECT_EQ(Cached(id)->GetReconcileState(), RS_InStep);
    EXPECT_EQ(Cached(id)->GetInfo().GetRevision(), server.GetEvent(id)->revision);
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
    const std::string id = CreateEventHere({ann}, "Draft", kDay);
    ASSERT_TRUE(WaitIdle());
    // The user edits the event again while the server stores the update.
    CHeldReply held(server, 9);
    {
        TAutoPtr<CScheduleEvent> event = Cached(id);
        event->GetInfo().SetTitle("Sent");
        event->SetReconcileState(RS_Changed);
        service.UpdateEvent(*event);
        event->SendPendingChange(true);
    }
    ASSERT_TRUE(held.WaitArrived());
    {
        TAutoPtr<CScheduleEvent> event = Cached(id);
        event->GetInfo().SetTitle("Newer");
        event->SetStoreMode(CScheduleEvent::SM_Full);
        service.UpdateEvent(*event);
        service.SetEventReconciled(*event, RS_Changed);
    }
    held.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.RequestsFor(9).size(), 1u);
    EXPECT_EQ(ServerTitle(id), "Sent");
    TAutoPtr<CScheduleEvent> now = Cached(id);
    EXPECT_EQ(now->GetInfo().GetTitle(), "Newer");
    EXPECT_EQ(now->GetReconcileState(), RS_Changed);
    EXPECT_EQ(now->GetInfo().GetRevision(), server.GetEvent(id)->revision);
}

TEST_F(WorkerSyncTest, AnEventEditedWhileItsCreateTravelsBecomesOneEventWithTheEdit)
{
    ASSERT_TRUE(ConnectAndOpen());
    CHeldReply held(server, 8);
    const std::string id = CreateEventHere({ann}, "Draft", kDay);
    ASSERT_TRUE(held.WaitArrived());
    EditEventHere(id, "Edited");  // queues a second create: the first is unconfirmed
    held.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.RequestsFor(8).size(), 1u);
    ExpectOneEventInStep(id, "Edited");
}

TEST_F(WorkerSyncTest, TheFirstEditAfterACreateMeetsNoFalseConflict)
{
    ASSERT_TRUE(ConnectAndOpen());
    const std::string id = CreateEventHere({ann}, "Draft", kDay);
    ASSERT_TRUE(WaitIdle());
    // The server gave the event a revision of its own; the cache has it.
    ASSERT_TRUE(server.GetEvent(id));
    EXPECT_EQ(Cached(id)->GetInfo().GetRevision(), server.GetEvent(id)->revision);
    CScriptedPrompt answering({IDYES});  // would take the server's version
    EditEventHere(id, "Edited");
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(answering.Questions().empty());
    EXPECT_EQ(ServerTitle(id), "Edited");
    EXPECT_EQ(Cached(id)->GetInfo().GetTitle(), "Edited");
    EXPECT_EQ(Cached(id)->GetReconcileState(), RS_InStep);
}

// As an open event dialog does: the window thread holds the cached event
// while the worker confirms its create, then saves its edit through it.
TEST_F(WorkerSyncTest, AnEventHeldWhileItsCreateIsConfirmedEditsOnWithoutAConflict)
{
    ASSERT_TRUE(ConnectAndOpen());
    const std::string id = CreateEventHere({ann}, "Draft", kDay);
    TAutoPtr<CScheduleEvent> held = Cached(id);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(server.GetEvent(id));
    EXPECT_EQ(held->GetReconcileState(), RS_InStep);
    EXPECT_EQ(held->GetInfo().GetRevision(), server.GetEvent(id)->revision);
    CScriptedPrompt answering({IDYES});  // would take the server's version
    held->GetInfo().SetTitle("Edited");
    held->SetStoreMode(CScheduleEvent::SM_Full);
    service.UpdateEvent(*held);
    service.SetEventReconciled(*held, RS_Changed);
    held->SendPendingChange(true);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(answering.Questions().empty());
    EXPECT_EQ(server.RequestsFor(8).size(), 1u) << "sent as an update, not a second create";
    ExpectOneEventInStep(id, "Edited");
}

TEST_F(WorkerSyncTest, AReminderEditedWhileItsCreateTravelsKeepsTheEdit)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    CHeldReply held(server, 39);
    const std::string id = CreateLocalReminder(eventID);
    ASSERT_TRUE(held.WaitArrived());
    EditLocalReminder(id, 900);  // still a create here: queues another
    held.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.RequestsFor(39).size(), 1u);
    EXPECT_EQ(window.Count(WM_QD_ALARMREFUSED), 0u);
    EXPECT_EQ(ServerAdvance(id), 900);
    TAutoPtr<CAlarm> now = CachedReminder(id);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->AdvanceNotice, 900);
    EXPECT_EQ(now->Reconciled, RS_InStep);
}

// The user deletes a reminder while its create travels (or an edit of it),
// or as the worker stores the answer (having found the reminder not deleted,
// before its mark is written): the delete goes after it by unique id. The
// answer leaves it a delete in the cache, with nothing sent over it, so that
// a delete lost with the connection goes again at the reconnect and the
// reminder stays gone.
TEST_F(WorkerSyncTest, AReminderDeletedWhileItsSendTravelsStaysDeleted)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    const int32_t eventRow = Cached(eventID)->GetID();
    const auto deleteHere = [this](const std::string& id) {
        TAutoPtr<CAlarm> alarm = CachedReminder(id);
        ASSERT_TRUE(alarm);
        worker::DeleteReminderHere(*alarm);
    };
    for (const bool asAnswered : {false, true}) {
        for (const bool create : {true, false}) {
            SCOPED_TRACE(create ? "its create travels" : "its update travels");
            SCOPED_TRACE(asAnswered ? "deleted as the answer is stored" : "deleted before the answer");
            window.Clear();
            std::optional<CHeldReply> held;
            const std::string id = ReminderWhoseSendIsHeld(eventID, create, held);
            ASSERT_FALSE(id.empty());
            server.SetFault(wire::kDeleteAlarm.number, Fault::Drop().Times(1));
            if (asAnswered) {
                // The worker streams the reminder (reading its event) between
                // its check of the reminder and its mark: the user's thread
                // stores the delete then.
                service.BeforeEventRead(eventRow, [&] {
                    std::thread user([&] { deleteHere(id); });
                    user.join();
                });
            } else {
                deleteHere(id);
            }
            held->Release();
            ASSERT_TRUE(WaitConnectionLost());
            EXPECT_FALSE(service.EventReadHookArmed()) << "the worker read no event";
            remote->Disconnect();
            server.ClearFaults();
            ASSERT_TRUE(server.GetAlarm(id)) << "its send landed, the delete did not";
            {
                TAutoPtr<CAlarm> here = CachedReminder(id);
                ASSERT_TRUE(here);
                EXPECT_EQ(here->Reconciled, RS_Deleted);
            }
            ASSERT_NO_FATAL_FAILURE(ExpectGoneAfterReconnect(id));
        }
    }
}

// The user edits or deletes a reminder as the worker, having found it as it
// sent it, is about to store the answer, and the program ends at any write of
// the worker from there: the change is still pending at the next start and
// reaches the server. (A mark in step set right by a second write loses an
// edit to an end between the two: the reminder reads as in step.)
TEST_F(WorkerSyncTest, AChangeStoredAsTheWorkerMarksTheReminderInStepOutlivesAnEndAtAnyWrite)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    const int32_t eventRow = Cached(eventID)->GetID();
    for (const bool remove : {true, false})
        for (const bool create : {true, false})
            for (int write = 1;; ++write) {
                SCOPED_TRACE(std::string(remove ? "deleted" : "edited") +
                             (create ? " as a create's answer" : " as an update's answer") +
                             " is stored, the program ended at the worker's write " + std::to_string(write));
                ASSERT_LT(write, 20) << "the answer never ends";
                ASSERT_TRUE(ConnectAndOpen());
                std::string id;
                const CWorkerStop stop;
                {
                    std::optional<CHeldReply> held;
                    id = ReminderWhoseSendIsHeld(eventID, create, held);
                    ASSERT_FALSE(id.empty());
                    // The worker streams the reminder it read for the answer
                    // (reading its event) before it writes: it waits there.
                    service.BeforeEventRead(eventRow, stop.Action());
                    held->Release();
                    ASSERT_TRUE(stop.WaitReached());
                }
                // Counted from here: the worker's writes only.
                const bool killed = KilledAtWrite(write, [&] {
                    if (remove) {
                        TAutoPtr<CAlarm> alarm = CachedReminder(id);
                        ASSERT_TRUE(alarm);
                        worker::DeleteReminderHere(*alarm);
                    } else {
                        EditLocalReminder(id, 600);
                    }
                    stop.Go();
                });
                if (killed) {
                    ASSERT_NO_FATAL_FAILURE(StartAgainOnTheFile());
                }
                ASSERT_TRUE(ConnectAndOpen());
                ASSERT_TRUE(SendPending(Unsent::Reminders));
                remote->Disconnect();
                if (remove) {
                    EXPECT_FALSE(server.GetAlarm(id)) << "the delete lost";
                    EXPECT_FALSE(CachedReminder(id));
                } else {
                    ASSERT_NO_FATAL_FAILURE(ExpectReminderInStep(id, 600)) << "the edit lost";
                    service.RemoveAlarm(CachedReminder(id)->GetID());
                }
                server.RemoveAlarm(id);
                if (HasFatalFailure())
                    return;
                if (!killed)
                    break;
            }
}

// The user opens a reminder's editor while its create travels (it reads a
// create there, at no revision), the worker marks it in step, and then the
// user saves an edit or deletes it, its reply answered or lost with the
// program started again. The store goes by the reminder as stored: the edit
// reaches the server once as an update, the delete as a delete. (By the
// editor's copy, the edit went as a second create, refused as a known id,
// and after a restart the server's copy, our first create, was taken as
// another computer's change; the delete only left the cache.)
TEST_F(WorkerSyncTest, AChangeOfAReminderOpenedWhileItsCreateTravelledReachesTheServer)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    for (const bool remove : {false, true})
        for (const bool lost : {false, true}) {
            SCOPED_TRACE(std::string(remove ? "deleted" : "edited") +
                         (lost ? ", its reply lost and the program started again" : ", its reply answered"));
            window.Clear();
            ASSERT_TRUE(ConnectAndOpen());
            std::string id;
            TAutoPtr<CAlarm> editor;
            {
                CHeldReply held(server, wire::kCreateAlarm.number);
                id = CreateLocalReminder(eventID);
                ASSERT_TRUE(held.WaitArrived());
                editor = CachedReminder(id);
                ASSERT_TRUE(editor);
                ASSERT_EQ(editor->Reconciled, RS_Created);
            }
            ASSERT_TRUE(WaitIdle());
            ASSERT_EQ(CachedReminder(id)->Reconciled, RS_InStep);
            if (lost)
                for (const wire::Command* command : {&wire::kCreateAlarm, &wire::kUpdateAlarm, &wire::kDeleteAlarm})
                    server.SetFault(command->number, Fault::ResetAfter(0).Times(1));
            if (remove)
                worker::DeleteReminderHere(*editor);
            else
                testobjects::EditReminderAdvance(*editor, 900);
            editor.Reset();
            if (lost) {
                ASSERT_TRUE(WaitUntil([&] {
                    return ConnectionLost() || AllIdle();
                }));
                remote->Disconnect();
                server.ClearFaults();
                ASSERT_NO_FATAL_FAILURE(StartAgainOnTheFile());
            } else {
                ASSERT_TRUE(WaitIdle());
                remote->Disconnect();
            }
            ASSERT_TRUE(ConnectAndOpen());
            ASSERT_TRUE(SendPending(Unsent::Reminders));
            ASSERT_TRUE(PollAndWait());
            remote->Disconnect();
            EXPECT_EQ(window.Count(WM_QD_ALARMREFUSED), 0u);
            EXPECT_FALSE(service.HasChangesSent(worker::kSentAlarm, id));
            IDVector cached;
            service.GetAlarmIDs(cached);  // false when there are none
            if (remove) {
                EXPECT_FALSE(server.GetAlarm(id)) << "the delete lost";
                EXPECT_TRUE(cached.empty());
            } else {
                EXPECT_EQ(cached.size(), 1u);
                ASSERT_NO_FATAL_FAILURE(ExpectReminderInStep(id, 900)) << "the edit lost";
            }
            server.RemoveAlarm(id);
            for (const int32_t row : cached)
                service.RemoveAlarm(row);
        }
}

// The user deletes a reminder the worker has read to create but not yet
// noted: the create then never goes, whether its reply would come or be lost
// after the server stored it. Else the server keeps what the user deleted,
// and the next download brings it back. (A delete after the note goes after
// the create: AReminderDeletedWhileItsSendTravelsStaysDeleted.)
TEST_F(WorkerSyncTest, AReminderDeletedBeforeItsCreateIsNotedStaysDeleted)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "its reply lost after it was stored" : "its reply delivered");
        window.Clear();
        if (lost)
            server.SetFault(wire::kCreateAlarm.number, Fault::ResetAfter(0).Times(1));
        // As the window holds it: read before the worker holds a lock.
        TAutoPtr<CAlarm> alarm = StoreLocalReminder(eventID);
        const std::string id = alarm->UniqueID;
        CSyncEvent reached;
        CSyncEvent go;
        service.BeforeNoteSent([&] {
            reached.Set();
            go.Wait(static_cast<uint32_t>(DefaultWait().count()));
        });
        alarm->SendPendingChange();
        ASSERT_TRUE(WaitUntil([&] { return reached.IsSet(); }));
        worker::DeleteReminderHere(*alarm);
        go.Set();
        // Idle, or the connection lost with a create that went.
        ASSERT_TRUE(WaitUntil([&] {
            return !remote->IsBusy() && (window.Count(WM_QD_CONNECTIONLOST) > 0 ||
                                         (remote->GetQueue().IsEmpty() && !remote->QueuedEvent().IsSet()));
        }));
        remote->Disconnect();
        server.ClearFaults();
        ASSERT_NO_FATAL_FAILURE(ExpectGoneAfterReconnect(id));
    }
}

// A reminder's create stored by the server, its reply lost: sent again, the
// id is known there. A copy as one of our sends carried it is our own: the
// reminder as it is now goes out as an update of it, once, with no id
// refused (which would make it again under a fresh id). A copy ann's other
// computer changed since is the later change: taken when the reminder is
// unchanged here; changed here too, the change made here goes over it.
TEST_F(WorkerSyncTest, AReminderCreateWhoseReplyWasLostIsOursWhenSentAgain)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    struct Case {
        const char* name;
        int32_t otherComputers;  // advance set there; 0 for none
        int32_t here;            // advance set here meanwhile; 0 for none
        int32_t expected;
    };
    const Case cases[] = {
        {"not edited meanwhile", 0, 0, 1800},
        {"edited meanwhile", 0, 900, 900},
        {"edited on the other computer", 600, 0, 600},
        {"edited on both", 600, 900, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.Clear();
        const std::string id = ReminderWhoseCreateReplyWasLost(eventID, c.otherComputers, c.here);
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(SendPending(Unsent::Reminders));
        EXPECT_EQ(window.Count(WM_QD_ALARMREFUSED), 0u);
        ASSERT_NO_FATAL_FAILURE(ExpectReminderInStep(id, c.expected));
    }
}

// As above, ann's other computer changed the server's copy; the user edits
// the reminder here as the worker, having read it unchanged, is about to take
// that copy. The edit is the later change: it goes over the copy, which never
// writes over it.
TEST_F(WorkerSyncTest, AnEditStoredAsTheWorkerTakesAnotherComputersCopyOfAReminderGoesOverIt)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    const std::string id = ReminderWhoseCreateReplyWasLost(eventID, 600, 0);
    ASSERT_FALSE(id.empty());
    const CWorkerStop stop;
    service.AfterAlarmReadWithItsRow(stop.Action());
    service.SendUnreconciledAlarms();
    ASSERT_TRUE(stop.WaitReached());
    EditLocalReminder(id, 900);
    stop.Go();
    ASSERT_TRUE(WaitIdle());
    ASSERT_NO_FATAL_FAILURE(ExpectReminderInStep(id, 900)) << "the edit lost";
    EXPECT_EQ(window.Count(WM_QD_ALARMREFUSED), 0u);
}

// The create sent again is refused as a known id and the read of the
// server's copy fails: whose the copy is is not known, so the reminder is not
// reissued under a new id (a second reminder); it stays a create and the next
// send finds it ours.
TEST_F(WorkerSyncTest, AReminderRefusedAsKnownWhoseCopyCannotBeReadIsNotReissued)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    for (const Fault& fault : {Fault::Drop().Times(1), Fault::ResetAfter(0).Times(1)}) {
        SCOPED_TRACE(fault.drop ? "read dropped" : "read's reply lost");
        window.Clear();
        server.SetFault(wire::kCreateAlarm.number, Fault::ResetAfter(0).Times(1));
        const std::string id = CreateLocalReminder(eventID);
        ASSERT_TRUE(EndSend(true));
        ASSERT_EQ(ServerAdvance(id), 1800) << "stored before the reply was lost";
        ASSERT_TRUE(ConnectAndOpen());
        server.SetFault(wire::kFetchAlarm.number, fault);
        ASSERT_TRUE(SendPending(Unsent::Reminders));
        EXPECT_EQ(window.Count(WM_QD_ALARMREFUSED), 0u);
        TAutoPtr<CAlarm> here = CachedReminder(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->Reconciled, RS_Created);
        remote->Disconnect();
        server.ClearFaults();
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(SendPending(Unsent::Reminders));
        EXPECT_EQ(window.Count(WM_QD_ALARMREFUSED), 0u);
        here = CachedReminder(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->Reconciled, RS_InStep);
        EXPECT_EQ(here->Revision, server.GetAlarm(id)->revision);
    }
}

// A reminder's create sent again after its reply was lost, while its event
// leaves: the other server of the event answers its delete, and that
// server's worker removes the event with its reminders as the create
// travels. The server refuses the known id, and its copy names an event
// gone everywhere; the reminder that left the cache is no refusal to report
// (the window would make it again under a fresh id for an event that is
// gone).
TEST_F(WorkerSyncTest, AReminderThatLeftWithItsEventWhileItsCreateTravelledIsNotRefused)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    const std::string id = ReminderWhoseCreateReplyWasLost(eventID, 0, 0);
    ASSERT_FALSE(id.empty());
    {
        CHeldReply held(server, wire::kCreateAlarm.number);
        service.SendUnreconciledAlarms();
        ASSERT_TRUE(held.WaitArrived());
        server.RemoveEvent(eventID);
        TAutoPtr<CScheduleEvent> event = Cached(eventID);
        ASSERT_TRUE(event);
        worker::RemoveEventAndAlarms(event->GetID());
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(window.Count(WM_QD_ALARMREFUSED), 0u);
    EXPECT_FALSE(CachedReminder(id));
    EXPECT_FALSE(service.HasChangesSent(worker::kSentAlarm, id)) << "its create left on record";
}

// Ann's other computer deletes a reminder that this one changed or deleted
// offline: the delete stands, as with an edited event another deleted. The
// server refuses the change sent at the reconnect, and the reminder leaves
// the cache instead of going again at every poll.
TEST_F(WorkerSyncTest, AReminderAnotherComputerDeletedLeavesTheCacheThoughChangedHere)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    for (const bool deletedHere : {false, true}) {
        SCOPED_TRACE(deletedHere ? "deleted here" : "edited here");
        const std::string id = ReminderInStep(eventID);
        ASSERT_FALSE(id.empty());
        remote->Disconnect();
        server.RemoveAlarm(id);
        if (deletedHere) {
            TAutoPtr<CAlarm> alarm = CachedReminder(id);
            alarm->PendingAction = CAlarm::PA_Remove;
            alarm->Reconciled = RS_Deleted;
            alarm->ApplyToDataService();
        } else {
            EditLocalReminder(id, 900);
        }
        ASSERT_TRUE(ConnectAndOpen());
        service.SendUnreconciledAlarms();
        ASSERT_TRUE(PollAndWait());
        EXPECT_FALSE(CachedReminder(id)) << "kept in the cache";
        EXPECT_FALSE(server.GetAlarm(id)) << "made again on the server";
        server.ClearRequests();
        ASSERT_TRUE(PollAndWait());
        for (const auto command : {wire::kCreateAlarm, wire::kUpdateAlarm, wire::kDeleteAlarm})
            EXPECT_TRUE(server.RequestsFor(command.number).empty()) << "sent again at the next poll: " << command.number;
    }
}

// A reminder whose create never arrived, on an event another user deletes
// meanwhile: at the reconnect the event leaves the cache with its reminders,
// and the record of the create goes with them (nothing will send it again).
TEST_F(WorkerSyncTest, AReminderCreateOnRecordGoesWithItsEventDeletedByAnother)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    server.SetFault(wire::kCreateAlarm.number, Fault::Drop().Times(1));
    const std::string id = CreateLocalReminder(eventID);
    ASSERT_TRUE(EndSend(true));
    ASSERT_FALSE(server.GetAlarm(id));
    ASSERT_TRUE(service.HasChangesSent(worker::kSentAlarm, id));
    server.RemoveEvent(eventID);
    ASSERT_TRUE(ConnectAndOpen());
    ASSERT_TRUE(PollAndWait());
    ASSERT_FALSE(Cached(eventID));
    EXPECT_FALSE(CachedReminder(id));
    EXPECT_FALSE(service.HasChangesSent(worker::kSentAlarm, id)) << "its create left on record";
}

// Another user deletes an event that has two of ann's reminders, and the
// poll that finds it gone is killed at each write in turn: started again on
// its file, the cache holds the event with both reminders or neither, never
// reminders whose event is gone; the next connect and poll finish the
// removal with nothing left on record.
TEST_F(WorkerSyncTest, AnEventLeavingWithItsRemindersKilledAtAnyWriteTakesBothOrNeither)
{
    for (int write = 1;; ++write) {
        SCOPED_TRACE("killed at the worker's write " + std::to_string(write));
        ASSERT_LT(write, 40) << "the poll never ends";
        window.Clear();
        const std::string eventID = LaunchInStep();
        ASSERT_FALSE(eventID.empty());
        const std::string reminders[] = {ReminderInStep(eventID), ReminderInStep(eventID)};
        ASSERT_FALSE(reminders[0].empty() || reminders[1].empty());
        server.RemoveEvent(eventID);
        const bool killed = KilledAtWrite(write, [&] { PollAll(PollRange(), CIDList{ann}, true); });
        if (killed) {
            ASSERT_NO_FATAL_FAILURE(StartAgainOnTheFile());
        }
        const bool eventKept = static_cast<bool>(Cached(eventID));
        for (const std::string& id : reminders)
            EXPECT_EQ(static_cast<bool>(CachedReminder(id)), eventKept) << "the event and its reminders apart";
        ASSERT_TRUE(ConnectAndOpen());
        EXPECT_NO_THROW(service.SendUnreconciledAlarms());
        ASSERT_TRUE(PollAndWait());
        EXPECT_FALSE(Cached(eventID));
        for (const std::string& id : reminders) {
            EXPECT_FALSE(CachedReminder(id));
            EXPECT_FALSE(service.HasChangesSent(worker::kSentAlarm, id)) << "left on record";
        }
        if (HasFailure() || !killed)
            return;
    }
}

// A cache that holds a pending reminder whose event is gone (an earlier
// build removed the two in separate writes and was ended between them):
// the connect's pass over the pending reminders drops it, sending nothing
// and leaving nothing on record, where it threw for want of the event.
TEST_F(WorkerSyncTest, APendingReminderWhoseEventIsGoneIsDroppedAtTheConnect)
{
    enum Pending { CreateOnRecord, Changed, Deleted };
    const std::pair<Pending, const char*> cases[] = {
        {CreateOnRecord, "its create on record"},
        {Changed, "changed here"},
        {Deleted, "deleted here"},
    };
    for (const auto& [pending, label] : cases) {
        SCOPED_TRACE(label);
        window.Clear();
        const std::string eventID = LaunchInStep();
        ASSERT_FALSE(eventID.empty());
        std::string id;
        if (pending == CreateOnRecord) {
            server.SetFault(wire::kCreateAlarm.number, Fault::Drop().Times(1));
            id = CreateLocalReminder(eventID);
            ASSERT_TRUE(WaitConnectionLost());
            server.ClearFaults();
            ASSERT_TRUE(service.HasChangesSent(worker::kSentAlarm, id));
        } else {
            id = ReminderInStep(eventID);
            ASSERT_FALSE(id.empty());
        }
        remote->Disconnect();
        if (pending == Changed) {
            EditLocalReminder(id, 900);
        } else if (pending == Deleted) {
            TAutoPtr<CAlarm> alarm = CachedReminder(id);
            ASSERT_TRUE(alarm);
            alarm->PendingAction = CAlarm::PA_Remove;
            alarm->Reconciled = RS_Deleted;
            alarm->ApplyToDataService();
        }
        {
            TAutoPtr<CScheduleEvent> event = Cached(eventID);
            ASSERT_TRUE(event);
            ASSERT_TRUE(service.RemoveEvent(event->GetID()));
        }
        ASSERT_TRUE(CachedReminder(id));
        ASSERT_TRUE(ConnectAndOpen());
        server.ClearRequests();
        EXPECT_NO_THROW(service.SendUnreconciledAlarms());
        ASSERT_TRUE(WaitIdle());
        EXPECT_FALSE(CachedReminder(id));
        EXPECT_FALSE(service.HasChangesSent(worker::kSentAlarm, id)) << "left on record";
        for (const auto command : {wire::kCreateAlarm, wire::kUpdateAlarm, wire::kDeleteAlarm})
            EXPECT_TRUE(server.RequestsFor(command.number).empty()) << "sent: " << command.number;
        EXPECT_EQ(window.Count(WM_QD_ALARMREFUSED), 0u);
    }
}

// A pending reminder on an event deleted here offline: at the connect the
// worker sends the event's delete and, answered, removes the event with its
// reminders just after the pass over the pending reminders found the event
// still there. Nothing goes for the reminder and nothing is thrown (on the
// window's thread that ended the program); it leaves with its event.
TEST_F(WorkerSyncTest, APendingReminderWhoseEventLeavesAsItIsSentAtTheConnectLeavesWithIt)
{
    enum Pending { SetOffline, CreateReplyLost, ChangedOffline };
    const std::pair<Pending, const char*> cases[] = {
        {SetOffline, "set offline"},
        {CreateReplyLost, "its create's reply lost"},
        {ChangedOffline, "changed offline"},
    };
    for (const auto& [pending, label] : cases) {
        SCOPED_TRACE(label);
        window.Clear();
        const std::string eventID = LaunchInStep();
        ASSERT_FALSE(eventID.empty());
        std::string id;
        if (pending == CreateReplyLost) {
            id = ReminderWhoseCreateReplyWasLost(eventID, 0, 0);
            remote->Disconnect();
        } else if (pending == ChangedOffline) {
            id = ReminderInStep(eventID);
            remote->Disconnect();
            EditLocalReminder(id, 900);
        } else {
            remote->Disconnect();
            id = CreateLocalReminder(eventID);
        }
        ASSERT_FALSE(id.empty());
        DeleteLocal(eventID);
        ASSERT_TRUE(ConnectAndOpen());
        server.ClearRequests();
        // The delete's reply waits for the pass's look at the event: a
        // worker quicker than the pass would let the event go before it.
        std::promise<void> looked;
        std::shared_future<void> lookedAt = looked.get_future().share();
        server.BeforeReply(wire::kDeleteEvent.number, [lookedAt] { lookedAt.wait_for(DefaultWait()); });
        service.SendUnreconciledEvents();
        bool letGo = false;
        service.AfterEventRead([&] {
            looked.set_value();
            letGo = WaitUntil([&] { return !Cached(eventID); });
        });
        EXPECT_NO_THROW(service.SendUnreconciledAlarms());
        ASSERT_TRUE(letGo) << "the event did not leave between the check and the send";
        ASSERT_TRUE(WaitIdle());
        EXPECT_FALSE(server.GetEvent(eventID));
        EXPECT_FALSE(CachedReminder(id));
        EXPECT_FALSE(service.HasChangesSent(worker::kSentAlarm, id)) << "left on record";
        for (const auto command : {wire::kCreateAlarm, wire::kUpdateAlarm})
            EXPECT_TRUE(server.RequestsFor(command.number).empty()) << "sent: " << command.number;
        EXPECT_EQ(window.Count(WM_QD_ALARMREFUSED), 0u);
    }
}

// The user saves a reminder (new, or an edit) in the editor while the
// worker lets its event go (another user deleted it): the save meets the
// event gone. Nothing goes, nothing is thrown, and the reminder leaves as
// its event did.
TEST_F(WorkerSyncTest, AReminderSavedAfterItsEventLeftLeavesWithoutASend)
{
    ASSERT_TRUE(ConnectAndOpen());
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "new");
        const std::string eventID = CreateEventHere({ann}, "Launch", 5 * kDay);
        ASSERT_TRUE(WaitIdle());
        TAutoPtr<CScheduleEvent> event = Cached(eventID);
        ASSERT_TRUE(event);
        TAutoPtr<CAlarm> alarm;
        if (edited) {
            alarm = CachedReminder(ReminderInStep(eventID));
        } else {
            alarm.Reset(NewReminderOfEvent(*event));
        }
        ASSERT_TRUE(alarm);
        std::thread([&] { worker::RemoveEventAndAlarms(event->GetID()); }).join();
        server.ClearRequests();
        EXPECT_NO_THROW({
            if (edited) {
                testobjects::EditReminderAdvance(*alarm, 900);
            } else {
                alarm->ApplyToDataService();
                alarm->SendPendingChange();
            }
        });
        ASSERT_TRUE(WaitIdle());
        EXPECT_FALSE(CachedReminder(alarm->UniqueID));
        EXPECT_FALSE(service.HasChangesSent(worker::kSentAlarm, alarm->UniqueID)) << "left on record";
        for (const auto command : {wire::kCreateAlarm, wire::kUpdateAlarm})
            EXPECT_TRUE(server.RequestsFor(command.number).empty()) << "sent: " << command.number;
    }
}

// Our client is killed at each write in turn of the worker's answer to a
// reminder's create and started again on its file. What the file holds at
// the start reads right: a create's record stays only with a reminder that
// is still a create (one in step or changed with its record would keep it
// for good). After the reconnect's send and download the reminder is in
// step as the server holds it, once, with nothing on record. The creates:
// answered at once; sent again after a lost reply and known as ours; sent
// again after ann's other computer changed the server's copy (taken); the
// same with a change made here too (it goes over).
TEST_F(WorkerSyncTest, AReminderCreateKilledAtAnyWriteOfItsAnswerLeavesNothingOnRecord)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    struct Case {
        const char* name;
        bool replyLost;
        int32_t otherComputers;  // advance set there after the lost reply; 0 for none
        int32_t here;            // advance set here meanwhile; 0 for none
        int32_t expected;
    };
    const Case cases[] = {
        {"answered", false, 0, 0, 1800},
        {"reply lost, ours", true, 0, 0, 1800},
        {"reply lost, the other computer's edit", true, 600, 0, 600},
        {"reply lost, edited on both", true, 600, 900, 900},
    };
    for (const Case& c : cases) {
        for (int write = 1;; ++write) {
            SCOPED_TRACE(std::string(c.name) + ", killed at the worker's write " + std::to_string(write));
            ASSERT_LT(write, 40) << "the answer never ends";
            window.Clear();
            ASSERT_TRUE(Connected());
            std::string id;
            // The server's copy, where nothing here goes over it: stored
            // again, it would get a revision other clients take for a change.
            std::optional<int32_t> stored;
            if (c.replyLost) {
                id = ReminderWhoseCreateReplyWasLost(eventID, c.otherComputers, c.here);
                ASSERT_FALSE(id.empty());
                if (c.here == 0)
                    stored = server.GetAlarm(id)->revision;
            }
            bool killed = false;
            ASSERT_NO_FATAL_FAILURE(killed = KilledAtWrite(write, [&] {
                if (c.replyLost)
                    service.SendUnreconciledAlarms();
                else
                    id = CreateLocalReminder(eventID);
            }));
            if (killed) {
                ASSERT_NO_FATAL_FAILURE(StartAgainOnTheFile());
                if (service.HasChangesSent(worker::kSentAlarm, id)) {
                    TAutoPtr<CAlarm> left = CachedReminder(id);
                    ASSERT_TRUE(left);
                    EXPECT_EQ(left->Reconciled, RS_Created) << "a record left beside an answer stored";
                }
                ASSERT_TRUE(ConnectAndOpen());
                ASSERT_TRUE(SendPending(Unsent::Reminders));
            }
            // The download (a create's reply carries no revision).
            ASSERT_TRUE(Connected());
            ASSERT_TRUE(PollAndWait());
            EXPECT_EQ(window.Count(WM_QD_ALARMREFUSED), 0u);
            ASSERT_NO_FATAL_FAILURE(ExpectReminderInStep(id, c.expected));
            if (stored) {
                EXPECT_EQ(server.GetAlarm(id)->revision, *stored) << "stored again";
            }
            EXPECT_FALSE(service.HasChangesSent(worker::kSentAlarm, id)) << "its create left on record";
            if (HasFailure() || !killed)
                break;
        }
        if (HasFailure())
            return;
    }
}

// The user deletes a reminder here, and the program is killed at each write
// of the delete: the user's own store of it, and the worker's of the
// server's answers. The reminder was in step, or its create went unanswered
// (stored by the server with its reply lost, or never arrived), or its
// create travels as the user deletes it (its answer comes after). After the
// restart and the connect it is gone from the cache and the server, or,
// killed at the user's store, there in step as before; nothing is left on
// record either way, no id is refused, and the event's other reminder stays.
TEST_F(WorkerSyncTest, AReminderDeleteKilledAtAnyWriteLeavesNothingOnRecordAndLosesNothing)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    const std::string neighbour = ReminderInStep(eventID);
    ASSERT_FALSE(neighbour.empty());
    enum Before { InStep, ReplyLost, NeverArrived, Travelling };
    const std::pair<Before, const char*> befores[] = {
        {InStep, "in step"},
        {ReplyLost, "its create's reply lost"},
        {NeverArrived, "its create never arrived"},
        {Travelling, "its create travelling"},
    };
    for (const auto& [before, label] : befores) {
        for (int write = 1;; ++write) {
            SCOPED_TRACE(std::string(label) + ", killed at write " + std::to_string(write));
            ASSERT_LT(write, 40) << "the delete never ends";
            window.Clear();
            ASSERT_TRUE(Connected());
            std::string id;
            std::optional<CHeldReply> held;
            if (before == InStep) {
                id = ReminderInStep(eventID);
            } else if (before == Travelling) {
                held.emplace(server, wire::kCreateAlarm.number);
                id = CreateLocalReminder(eventID);
                ASSERT_TRUE(held->WaitArrived());
            } else {
                server.SetFault(wire::kCreateAlarm.number,
                                before == ReplyLost ? Fault::ResetAfter(0).Times(1) : Fault::Drop().Times(1));
                id = CreateLocalReminder(eventID);
                ASSERT_TRUE(EndSend(true));
                ASSERT_EQ(server.GetAlarm(id).has_value(), before == ReplyLost);
                ASSERT_TRUE(ConnectAndOpen());
            }
            ASSERT_FALSE(id.empty());
            bool killed = false;
            {
                // The user's store of the delete is the first write counted.
                CKillAtWrite killer(static_cast<COLEDBImpl&>(service.GetStore()), write,
                                    {server.Port()}, true);
                try {
                    TAutoPtr<CAlarm> alarm = CachedReminder(id);
                    ASSERT_TRUE(alarm);
                    worker::DeleteReminderHere(*alarm);
                } catch (const std::exception&) {
                    // The store refused the user's write: the process is gone.
                }
                if (held)
                    held->Release();
                ASSERT_TRUE(WaitUntil([&] {
                    return killer.Killed() ||
                           (!remote->IsBusy() && remote->GetQueue().IsEmpty() && !remote->QueuedEvent().IsSet());
                }));
                killed = killer.Killed();
                remote->Disconnect();
            }
            const bool deleteLost = killed && write == 1;
            if (killed) {
                ASSERT_NO_FATAL_FAILURE(StartAgainOnTheFile());
                TAutoPtr<CAlarm> left = CachedReminder(id);
                if (deleteLost) {
                    ASSERT_TRUE(left);
                    EXPECT_NE(left->Reconciled, RS_Deleted);
                } else {
                    EXPECT_TRUE(!left || left->Reconciled == RS_Deleted) << "the stored delete undone";
                    EXPECT_FALSE(service.HasChangesSent(worker::kSentAlarm, id)) << "a create on record beside its delete";
                }
                ASSERT_TRUE(ConnectAndOpen());
                ASSERT_TRUE(SendPending(Unsent::Reminders));
            }
            ASSERT_TRUE(Connected());
            ASSERT_TRUE(PollAndWait());
            EXPECT_EQ(window.Count(WM_QD_ALARMREFUSED), 0u);
            EXPECT_FALSE(service.HasChangesSent(worker::kSentAlarm, id)) << "left on record";
            TAutoPtr<CAlarm> here = CachedReminder(id);
            if (deleteLost) {
                ASSERT_TRUE(here) << "lost";
                EXPECT_EQ(here->Reconciled, RS_InStep);
                EXPECT_EQ(ServerAdvance(id), 1800);
            } else {
                EXPECT_FALSE(here) << "deleted, still in the cache";
                EXPECT_FALSE(server.GetAlarm(id)) << "deleted, still on the server";
            }
            TAutoPtr<CAlarm> other = CachedReminder(neighbour);
            ASSERT_TRUE(other) << "the other reminder lost";
            EXPECT_EQ(other->Reconciled, RS_InStep);
            EXPECT_EQ(ServerAdvance(neighbour), 1800);
            if (HasFailure() || !killed)
                break;
        }
        if (HasFailure())
            return;
    }
}

// A reminder whose create is still on record beside an answer stored, as a
// program ended between the two writes left an earlier build's file: the
// next run reads it right. In step, whether the server still lists it (the
// record goes) or another computer deleted it (it leaves the cache, and the
// record with it); deleted here (its delete goes, and the record goes with
// the reminder).
TEST_F(WorkerSyncTest, AReminderWithItsCreateOnRecordBesideAnAnswerIsSettledByTheNextRun)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    enum Then { StillListed, DeletedThere, DeletedHere };
    for (const Then then : {StillListed, DeletedThere, DeletedHere}) {
        SCOPED_TRACE(then == StillListed    ? "in step, still on the server"
                     : then == DeletedThere ? "in step, deleted on the other computer"
                                            : "deleted here");
        const std::string id = ReminderInStep(eventID);
        ASSERT_FALSE(id.empty());
        TAutoPtr<CAlarm> left = CachedReminder(id);
        worker::NoteCreateSent(worker::kSentAlarm, id, left->GetScheduledFor()->GetUser().GetServer(),
                               worker::SentForm(*left));
        if (then == DeletedThere)
            server.RemoveAlarm(id);
        if (then == DeletedHere) {
            left->Reconciled = RS_Deleted;
            left->PendingAction = CAlarm::PA_Remove;
            left->ApplyToDataService();
            ASSERT_TRUE(SendPending(Unsent::Reminders));
        }
        ASSERT_TRUE(PollAndWait());
        EXPECT_EQ(static_cast<bool>(CachedReminder(id)), then == StillListed);
        EXPECT_EQ(server.GetAlarm(id).has_value(), then == StillListed);
        EXPECT_FALSE(service.HasChangesSent(worker::kSentAlarm, id)) << "its create left on record";
    }
}

TEST_F(WorkerSyncTest, TheLatestOfTwoQueuedReminderEditsEndsOnTheServer)
{
    const std::string eventID = LaunchInStep();
    ASSERT_FALSE(eventID.empty());
    const std::string id = CreateLocalReminder(eventID);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(ServerAdvance(id), 1800);
    // Everything below queues while the worker waits for a poll's reply:
    // three creates, then the two edits, all of one priority.
    {
        CHeldReply held(server, 5);
        PollAll(PollRange(), CIDList{ann});
        ASSERT_TRUE(held.WaitArrived());
        for (int i = 0; i < 3; ++i)
            CreateEventHere({ann}, "Other " + std::to_string(i), (6 + i) * kDay);
        EditLocalReminder(id, 900);
        EditLocalReminder(id, 600);
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ServerAdvance(id), 600);
    // The first request sent the latest edit; the second found it in step.
    EXPECT_EQ(server.RequestsFor(40).size(), 1u);
    TAutoPtr<CAlarm> now = CachedReminder(id);
    EXPECT_EQ(now->AdvanceNotice, 600);
    EXPECT_EQ(now->Reconciled, RS_InStep);
    EXPECT_EQ(now->Revision, server.GetAlarm(id)->revision);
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
    ASSERT_TRUE(PollAndWait(false));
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
    ASSERT_TRUE(PollAndWait(false));
    EXPECT_NE(Cached(id)->GetInfo().GetTitle(), "Theirs");
}

TEST_F(WorkerSyncTest, ADownloadNeverOverwritesAChangeMadeWhileItTravelled)
{
    const std::string id = PutServerEvent("Original", kDay);
    server.SetCounter(testserver::kEvents, 1);
    ASSERT_TRUE(ConnectAndOpen());
    ASSERT_TRUE(PollAndWait(false));
    // Someone else changes it on the server; the poll fetches it, and the
    // user edits it here while the fetch travels.
    {
        TAutoPtr<CScheduleEvent> theirs;
        theirs.Reset(NewEvent({ann}, kDay, 3600, "Theirs"));
        theirs->GetInfo().SetUniqueID(id);
        theirs->GetInfo().SetRevision(2);
        server.PutEvent(*theirs, "ann");
    }
    server.SetCounter(testserver::kEvents, 2);
    {
        CHeldReply held(server, 7);
        PollAll(PollRange(), CIDList{ann});
        ASSERT_TRUE(held.WaitArrived());
        TAutoPtr<CScheduleEvent> event = Cached(id);
        event->GetInfo().SetTitle("Mine");
        event->SetStoreMode(CScheduleEvent::SM_Full);
        service.UpdateEvent(*event);
        service.SetEventReconciled(*event, RS_Changed);
    }
    ASSERT_TRUE(WaitIdle());
    service.ClearEventCache();
    TAutoPtr<CScheduleEvent> now = Cached(id);
    EXPECT_EQ(now->GetInfo().GetTitle(), "Mine");
    EXPECT_EQ(now->GetReconcileState(), RS_Changed);
}

TEST_F(WorkerSyncTest, RefusedCreatesAreShownAndReportedToTheMainWindow)
{
    ASSERT_TRUE(ConnectAndOpen());
    server.SetFault(8, Fault::Result(3000).Times(1));
    const std::string bad = CreateEventHere({ann}, "Broken", kDay);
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
        other.Reset(NewEvent({AddName("bob")}, 5 * kDay, 60, "Someone else's"));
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
    const std::string id = CreateEventHere({ann}, "Survivor", kDay);
    ASSERT_TRUE(WaitConnectionLost());
    EXPECT_EQ(window.Count(WM_QD_CONNECTIONLOST), 1u);
    EXPECT_FALSE(remote->IsConnected());
    EXPECT_EQ(Cached(id)->GetReconcileState(), RS_Created);

    remote->Disconnect();
    ASSERT_TRUE(ConnectAndOpen());
    // A reconnected server first gets what the cache still holds unsent. The
    // server had stored the first create before the reset: the second is
    // refused as a known id, recognised as our own, and not sent again.
    ASSERT_TRUE(SendPending(Unsent::Events));
    ASSERT_TRUE(server.GetEvent(id));
    EXPECT_EQ(server.EventCount(), 1u);
    EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 0u);
    EXPECT_EQ(Cached(id)->GetReconcileState(), RS_InStep);
}

TEST_F(WorkerSyncTest, AnEditAfterALostCreateReplyReachesTheServerOnce)
{
    ASSERT_TRUE(ConnectAndOpen());
    server.SetFault(8, Fault::ResetAfter(10).Times(1));
    const std::string id = CreateEventHere({ann}, "Before", kDay);
    ASSERT_TRUE(WaitConnectionLost());
    remote->Disconnect();
    // Edited while the server was away: the event is still a create here.
    EditEventHere(id, "After");
    ASSERT_TRUE(ConnectAndOpen());
    ASSERT_TRUE(SendPending(Unsent::Events));
    ExpectOneEventInStep(id, "After");
}

// The user stores an edit the moment the worker, having found the event as it
// sent it, marks it in step: the edit must stay pending and reach the server.
// From the window's thread: between the check and the mark, or while the
// worker's transaction with the answer is open (the edit then waits for it,
// and must not wait for good).
TEST_F(WorkerSyncTest, AnEditStoredAsTheWorkerMarksTheEventInStepIsStillSent)
{
    ASSERT_TRUE(ConnectAndOpen());
    for (const bool insideAnswer : {false, true})
    for (const bool confirmingCreate : {true, false}) {
        SCOPED_TRACE(std::string(confirmingCreate ? "a create's reply" : "an update's reply") +
                     (insideAnswer ? ", the edit while the answer is being stored" : ", the edit before the mark"));
        const std::string id = CreateEventHere({ann}, "Draft", kDay);
        if (!confirmingCreate) {
            ASSERT_TRUE(WaitIdle());
            EditEventHere(id, "First");
        }
        // The update's reply names the attendees too (the worker then stores
        // the event in full with them), for the edit before the mark.
        server.SetUpdateReplyAttendees(confirmingCreate || insideAnswer ? std::vector<std::string>{}
                                                                        : std::vector<std::string>{"ann"});
        std::thread editor;
        std::promise<void> edited;
        std::future<void> editDone = edited.get_future();
        if (insideAnswer) {
            service.BeforeEventInStep([&] {
                editor = std::thread([&] {
                    EditEventHere(id, "Latest");
                    edited.set_value();
                });
                // Long enough for the edit to meet the open transaction.
                editDone.wait_for(std::chrono::milliseconds(100));
            });
        } else {
            service.BeforeServerTakenOff([&] { std::thread([&] { EditEventHere(id, "Latest"); }).join(); });
        }
        ASSERT_TRUE(WaitIdle());
        if (insideAnswer) {
            EXPECT_FALSE(service.EventHookArmed()) << "the worker never marked it";
            if (editDone.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                editor.detach();
                FAIL() << "the edit waits for good on the worker's transaction";
            }
            editor.join();
            ASSERT_TRUE(WaitIdle());
        } else {
            EXPECT_FALSE(service.ServerHookArmed()) << "the worker never marked it";
        }
        EXPECT_EQ(ServerTitle(id), "Latest");
        TAutoPtr<CScheduleEvent> now = Cached(id);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->GetInfo().GetTitle(), "Latest");
        EXPECT_EQ(now->GetReconcileState(), RS_InStep);
        EXPECT_EQ(now->GetInfo().GetRevision(), server.GetEvent(id)->revision);
        server.RemoveEvent(id);
    }
}

// The user deletes or edits an event as the worker, having found it as it
// sent it, is about to mark it in step, and the program ends at any write of
// the worker from there: the change is still pending at the next start and
// reaches the server. (A mark written first and set right by a second write
// loses the change to an end between the two: the event reads as in step.)
TEST_F(WorkerSyncTest, AChangeStoredAsTheWorkerMarksTheEventInStepOutlivesAnEndAtAnyWrite)
{
    for (const bool remove : {true, false})
        for (const bool confirmingCreate : {true, false})
            for (int write = 1;; ++write) {
                SCOPED_TRACE(std::string(remove ? "deleted" : "edited") +
                             (confirmingCreate ? " as a create's reply" : " as an update's reply") +
                             " is stored, the program ended at the worker's write " + std::to_string(write));
                ASSERT_LT(write, 20) << "the answer never ends";
                ASSERT_TRUE(ConnectAndOpen());
                std::string id;
                if (confirmingCreate) {
                    remote->Disconnect();
                    id = CreateEventHere({ann}, "Draft", kDay);
                } else {
                    id = CreateEventHere({ann}, "Draft", kDay);
                    ASSERT_TRUE(WaitIdle());
                    remote->Disconnect();
                    EditEventHere(id, "First");
                }
                const CWorkerStop stop;
                service.BeforeServerTakenOff(stop.Action());
                ASSERT_TRUE(ConnectAndOpen());
                service.SendUnreconciledEvents();
                ASSERT_TRUE(stop.WaitReached());
                // Counted from here: the worker's writes only.
                const bool killed = KilledAtWrite(write, [&] {
                    if (remove)
                        DeleteLocal(id);
                    else
                        EditEventHere(id, "Latest");
                    stop.Go();
                });
                if (killed) {
                    ASSERT_NO_FATAL_FAILURE(StartAgainOnTheFile());
                }
                ASSERT_TRUE(ConnectAndOpen());
                ASSERT_TRUE(SendEventsAndPoll());
                remote->Disconnect();
                if (remove) {
                    EXPECT_FALSE(server.GetEvent(id)) << "the delete lost";
                    EXPECT_FALSE(Cached(id));
                } else {
                    ExpectOneEventInStep(id, "Latest");
                }
                server.RemoveEvent(id);
                if (TAutoPtr<CScheduleEvent> left = Cached(id))
                    service.RemoveEvent(left->GetID());
                if (HasFatalFailure())
                    return;
                if (!killed)
                    break;
            }
}

// The worker reads an event, changes it and stores it whole: with the
// attendees an update's reply names, or taking another user's copy after
// the user answered Yes. An edit the window's thread stores at that moment
// (after the read, before the write) must not be undone: it stays, and
// reaches the server.
TEST_F(WorkerSyncTest, AnEditStoredAsTheWorkerStoresTheEventWholeIsStillSent)
{
    TAutoPtr<CScheduleName> bob = HeldName(AddName("bob"));
    ASSERT_TRUE(ConnectAndOpen());
    for (const bool othersCopy : {false, true}) {
        SCOPED_TRACE(othersCopy ? "another's copy taken" : "the reply's attendees stored");
        const std::string id = CreateEventHere({ann}, "Draft", kDay);
        ASSERT_TRUE(WaitIdle());
        const size_t questions = prompt.Questions().size();
        if (othersCopy) {
            ASSERT_TRUE(OthersEdit(server, id, "Theirs", bob.get()));
        } else {
            server.SetUpdateReplyAttendees({"ann"});
        }
        std::thread editor;
        std::promise<void> edited;
        std::future<void> editDone = edited.get_future();
        service.BeforeFullEventStore([&] {
            editor = std::thread([&] {
                EditEventHere(id, "Latest");
                edited.set_value();
            });
            // Long enough for the edit to land, unless it waits its turn.
            editDone.wait_for(std::chrono::milliseconds(100));
        });
        EditEventHere(id, "Mine");
        ASSERT_TRUE(WaitIdle());
        EXPECT_FALSE(service.FullStoreHookArmed()) << "the worker never stored the event whole";
        if (editor.joinable()) {
            if (editDone.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                editor.detach();
                FAIL() << "the edit waits for good on the worker";
            }
            editor.join();
        }
        ASSERT_TRUE(WaitIdle());
        // Yes on the one question took the other's copy; the edit made on
        // top of it since is sent over it.
        EXPECT_EQ(prompt.Questions().size(), questions + (othersCopy ? 1u : 0u));
        ExpectOneEventInStep(id, "Latest");
        EXPECT_EQ(Cached(id)->GetInfo().GetTitle(), "Latest");
        server.SetUpdateReplyAttendees({});
        server.RemoveEvent(id);
    }
}

// The event check takes the server's copy, which links to a contact the
// cache lacks; while that contact is fetched the user stores an edit (from
// another window's thread). The link is then stored onto the edited event:
// the edit stays and reaches the server.
TEST_F(WorkerSyncTest, AnEditStoredWhileTheTakenCopysContactsAreFetchedStays)
{
    TAutoPtr<CScheduleEvent> mine;
    std::string contactID;
    const std::string id = TheirsLinkingAContactNotHeld(mine, contactID);

    ASSERT_TRUE(ConnectAndOpen());
    std::thread editor;
    {
        CHeldReply held(server, wire::kFetchContact.number);
        editor = std::thread([&] {
            if (held.WaitArrived())
                EditEventHere(id, "Edited");
            held.Release();
        });
        EXPECT_EQ(remote->CheckEventForUpdates(*mine), 1);
        editor.join();
    }
    ASSERT_TRUE(WaitIdle());
    ExpectOneEventInStep(id, "Edited");
    TAutoPtr<CScheduleEvent> now = Cached(id);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->GetInfo().GetTitle(), "Edited");
    TAutoPtr<CContact> fetched;
    fetched.Reset(service.GetContactByUniqueID(contactID));
    ASSERT_TRUE(fetched);
    EXPECT_TRUE(now->GetLinkedContacts().Contains(fetched->GetID()));
}

// The edit is saved and sent as the taken copy's contact has just reached
// the cache: its send then leaves the link out (the cache holds the contact,
// the edit's copy has no link to it), and the link resolved after it is
// stored onto the edit in step, marked changed to go out. The program is
// killed at each write in turn from the edit's answer on, started again on
// its file and connected: the cache and the server end with the same links
// on the edit, in step, nothing on record.
TEST_F(WorkerSyncTest, LinksStoredOntoAnEditSentWithoutThemKilledAtAnyWriteEndAsOnTheServer)
{
    for (int write = 1;; ++write) {
        SCOPED_TRACE("killed at write " + std::to_string(write) + " after the edit's answer");
        ASSERT_LT(write, 40) << "the check never ends";
        window.Clear();
        TAutoPtr<CScheduleEvent> mine;
        std::string contactID;
        const std::string id = TheirsLinkingAContactNotHeld(mine, contactID);

        ASSERT_TRUE(ConnectAndOpen());
        // The window's check runs on this thread: its writes count.
        std::optional<CKillAtWrite> killer;
        bool answered = false;
        service.AfterContactAdded([&] {
            EditEventHere(id, "Edited");
            answered = WaitUntil([&] {
                TAutoPtr<CScheduleEvent> now = Cached(id);
                return AllIdle() && now && now->GetReconcileState() == RS_InStep;
            });
            killer.emplace(static_cast<COLEDBImpl&>(service.GetStore()), write,
                           std::set<int>{server.Port()}, true);
        });
        try {
            remote->CheckEventForUpdates(*mine);
        } catch (...) {
            // A write refused by the kill: the process ended there.
            if (!killer || !killer->Killed())
                throw;
        }
        ASSERT_TRUE(answered) << "the edit's send was not answered as the contact arrived";
        ASSERT_TRUE(killer);
        EXPECT_TRUE(WaitUntil([&] { return killer->Killed() || AllIdle(); }));
        const bool killed = killer->Killed();
        remote->Disconnect();
        killer.reset();
        if (killed) {
            ASSERT_NO_FATAL_FAILURE(StartAgainOnTheFile());
        }
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(SendEventsAndPoll());
        ExpectOneEventInStep(id, "Edited");
        EXPECT_FALSE(service.HasChangesSent(worker::kSentEvent, id)) << "a send left on record";
        // The link as the cache holds it, and in the server's copy (its
        // contact's unique id among the bytes).
        TAutoPtr<CContact> cachedContact;
        cachedContact.Reset(service.GetContactByUniqueID(contactID));
        TAutoPtr<CScheduleEvent> now = Cached(id);
        ASSERT_TRUE(now);
        const bool linkedHere = cachedContact && now->GetLinkedContacts().Contains(cachedContact->GetID());
        const auto stored = server.GetEvent(id);
        ASSERT_TRUE(stored);
        const bool linkedThere = std::search(stored->bytes.begin(), stored->bytes.end(), contactID.begin(),
                                             contactID.end()) != stored->bytes.end();
        EXPECT_EQ(linkedHere, linkedThere) << "the link here and on the server";
        if (!killed) {
            EXPECT_TRUE(linkedThere) << "the link never reached the server";
        }
        remote->Disconnect();
        server.RemoveEvent(id);
        server.RemoveContact(contactID);
        if (const int32_t cached = service.GetEventIDByUniqueID(id))
            service.RemoveEvent(cached);
        if (cachedContact)
            service.RemoveContact(cachedContact->GetID());
        if (HasFailure() || !killed)
            return;
    }
}

// The taken copy's contact is new to the cache and links an event the cache
// lacks; as that event is fetched, the user edits the contact (it shows in
// the contacts window since it was added) and the edit is queued. Storing
// the contact's resolved links must not undo the edit: it stays in the cache
// and reaches the server, with the link. The edit lands as the server
// answers that fetch, or inside the links' store (read after the worker
// found the contact as fetched, stored before the worker's write).
TEST_F(WorkerSyncTest, AContactEditStoredWhileItsLinkedEventsAreFetchedStays)
{
    ASSERT_TRUE(ConnectAndOpen());
    for (const bool insideTheStore : {false, true}) {
        SCOPED_TRACE(insideTheStore ? "the edit inside the links' store" : "the edit as the event is fetched");
        TAutoPtr<CScheduleEvent> other;
        other.Reset(NewEvent({ann}, 2 * kDay, 3600, "Visit"));
        other->GetInfo().SetRevision(1);
        service.AddEvent(*other);
        server.PutEvent(*other, "ann");
        TAutoPtr<CScheduleEvent> mine;
        std::string contactID;
        TheirsLinkingAContactNotHeld(mine, contactID, [&](CContact& contact) {
            contact.FirstName = "Fetched";
            contact.SetLinkedEvents(CIDList{other->GetID()});
        });
        service.RemoveEvent(other->GetID());

        const auto edit = [&] {
            TAutoPtr<CContact> cached;
            cached.Reset(service.GetContactByUniqueID(contactID));
            if (cached)
                EditContactHere(*cached, "Edited");
        };
        std::atomic<bool> edited = false;
        std::thread editor;
        std::promise<void> editStored;
        std::future<void> editDone = editStored.get_future();
        // The contact's own links are fetched next (the window's thread is
        // another than the check's).
        service.AfterContactAdded([&] {
            server.BeforeReply(wire::kFetchEvent.number, [&] {
                if (!insideTheStore) {
                    edit();
                    edited = true;
                    return;
                }
                service.BeforeContactStore([&] {
                    editor = std::thread([&] {
                        edit();
                        edited = true;
                        editStored.set_value();
                    });
                    // Long enough for the edit to land unless the store holds it off.
                    editDone.wait_for(std::chrono::milliseconds(100));
                });
            });
        });
        EXPECT_EQ(remote->CheckEventForUpdates(*mine), 1);
        if (insideTheStore) {
            ASSERT_TRUE(editor.joinable()) << "the links were not stored";
            if (editDone.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                editor.detach();
                FAIL() << "the edit waits for good on the links' store";
            }
            editor.join();
        }
        ASSERT_TRUE(edited) << "the contact's linked event was not fetched";
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(PollAndWait());

        TAutoPtr<CContact> here;
        here.Reset(service.GetContactByUniqueID(contactID));
        ASSERT_TRUE(here);
        EXPECT_EQ(here->FirstName, "Edited");
        EXPECT_EQ(here->Reconciled, RS_InStep);
        TAutoPtr<CScheduleEvent> fetched = Cached(other->GetInfo().GetUniqueID());
        ASSERT_TRUE(fetched);
        EXPECT_TRUE(here->LinkedEventIDs.Contains(fetched->GetID()));
        TAutoPtr<CContact> there = ServerContact(contactID);
        ASSERT_TRUE(there);
        EXPECT_EQ(there->FirstName, "Edited") << "the edit never reached the server";
        EXPECT_EQ(there->Revision, here->Revision);
        EXPECT_FALSE(service.HasChangesSent(worker::kSentContact, contactID)) << "a send left on record";
    }
}

// An event that links a contact is stored while the contact's update
// travels (a download of another user's event naming it, or a check's copy
// stored after the contact's own links): the contact then reads with a link
// its send did not carry, and is left changed. Nothing else queues a send of
// it, so the worker sends it again as it is now: it ends in step, with the
// server holding the edit.
TEST_F(WorkerSyncTest, AContactLinkedByAnEventStoredWhileItsUpdateTravelsIsSentAgain)
{
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann));
    server.PutContact(*contact);
    ASSERT_TRUE(ConnectAndOpen());
    TAutoPtr<CScheduleEvent> event;
    {
        CHeldReply held(server, wire::kUpdateContact.number);
        EditContactHere(*contact, "Edited");
        ASSERT_TRUE(held.WaitArrived());
        event.Reset(NewEvent({ann}, kDay, 3600, "Theirs"));
        event->GetLinkedContacts().Add(contact->GetID());
        event->GetInfo().SetRevision(1);
        event->SetReconcileState(RS_InStep);
        service.AddEvent(*event);
        // The insert keeps no link rows: they come with a full store. The
        // contacts read afresh from there on, as after a download.
        event->SetStoreMode(CScheduleEvent::SM_Full);
        service.UpdateEvent(*event);
        service.ClearContactCache();
    }
    ASSERT_TRUE(WaitIdle());
    TAutoPtr<CContact> here = CachedContact(contact->UniqueID);
    ASSERT_TRUE(here);
    ASSERT_TRUE(here->LinkedEventIDs.Contains(event->GetID())) << "the event's store left the contact unlinked";
    EXPECT_EQ(here->Reconciled, RS_InStep) << "left changed with nothing to send it";
    TAutoPtr<CContact> there = ServerContact(contact->UniqueID);
    ASSERT_TRUE(there);
    EXPECT_EQ(there->FirstName, "Edited");
    EXPECT_EQ(there->Revision, here->Revision);
    EXPECT_FALSE(service.HasChangesSent(worker::kSentContact, contact->UniqueID)) << "a send left on record";
}

// Another user changed the event; the user's edit here meets it and is
// asked about. While the question is up the user stores a newer edit from
// another window, then answers Yes (the server's copy) about the first: the
// newer edit is asked about again, not overwritten unasked, and No keeps it.
// The newer edit changes the title, or only a flag or a side text (the
// event's state, changed, and its revision then stay as they were read).
TEST_F(WorkerSyncTest, AnEditStoredWhileTheQuestionIsUpIsAskedAboutAgain)
{
    struct Edit {
        const char* name;
        std::function<void(CScheduleEventInfo&)> make;
        std::function<bool(const CScheduleEventInfo&)> made;
    };
    const Edit edits[] = {
        {"title", [](CScheduleEventInfo& info) { info.SetTitle("Latest"); },
         [](const CScheduleEventInfo& info) { return info.GetTitle() == "Latest"; }},
        {"private", [](CScheduleEventInfo& info) { info.SetPrivate(true); },
         [](const CScheduleEventInfo& info) { return info.IsPrivate(); }},
        {"location", [](CScheduleEventInfo& info) { info.SetKeywordText("Room 4"); },
         [](const CScheduleEventInfo& info) { return info.GetKeywordText() == "Room 4"; }},
        {"a custom field", [](CScheduleEventInfo& info) { info.SetCustom2("billed"); },
         [](const CScheduleEventInfo& info) { return info.GetCustom2() == "billed"; }},
    };
    TAutoPtr<CScheduleName> bob = HeldName(AddName("bob"));
    ASSERT_TRUE(ConnectAndOpen());
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        const std::string id = CreateEventHere({ann}, "Draft", kDay);
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(OthersEdit(server, id, "Theirs", bob.get()));
        CScriptedPrompt answering({IDYES, IDNO});
        bool edited = false;
        answering.onQuestion = [&](const std::string&) {
            if (std::exchange(edited, true))
                return;
            TAutoPtr<CScheduleEvent> event = Cached(id);
            ASSERT_TRUE(event);
            edit.make(event->GetInfo());
            event->SetStoreMode(CScheduleEvent::SM_Full);
            service.UpdateEvent(*event);
            service.SetEventReconciled(*event, RS_Changed);
            event->SendPendingChange(true);
        };
        EditEventHere(id, "Mine");
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(edited);
        EXPECT_EQ(answering.Questions().size(), 2u);
        TAutoPtr<CScheduleEvent> now = Cached(id);
        ASSERT_TRUE(now);
        ExpectOneEventInStep(id, now->GetInfo().GetTitle());
        EXPECT_TRUE(edit.made(now->GetInfo())) << "the edit stored while the question was up was undone";
        if (edit.name != std::string("title")) {
            EXPECT_EQ(now->GetInfo().GetTitle(), "Mine");
        }
        server.RemoveEvent(id);
    }
}

// An edit stored during every question, answered Yes each time: the check
// decides again a few times, then stops and leaves the latest edit pending.
// It is not lost: its own send asks once more, and No sends it.
TEST_F(WorkerSyncTest, AnEditStoredDuringEveryQuestionIsStillSentOnceTheChecksStop)
{
    TAutoPtr<CScheduleName> bob = HeldName(AddName("bob"));
    ASSERT_TRUE(ConnectAndOpen());
    const std::string id = CreateEventHere({ann}, "Draft", kDay);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(OthersEdit(server, id, "Theirs", bob.get()));
    // Yes while the edits come, No once they stop (the default answer
    // after the script is the question's first button: more Yes).
    constexpr int kEditing = 4;
    CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES, IDNO, IDNO});
    int edits = 0;
    answering.onQuestion = [&](const std::string&) {
        if (edits < kEditing) {
            ++edits;
            EditEventHere(id, "Edit " + std::to_string(edits));
        }
    };
    EditEventHere(id, "Mine");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(edits, kEditing);
    EXPECT_EQ(answering.Questions().size(), static_cast<size_t>(kEditing + 1));
    ExpectOneEventInStep(id, "Edit " + std::to_string(kEditing));
    EXPECT_FALSE(service.HasChangesSent(worker::kSentEvent, id)) << "a send left on record";
}

// The user's edit meets another's and Yes takes the server's copy; the
// program is killed at each write in turn of that take (and of what
// follows), started again on its file, and the event edited offline: the
// edit reaches the server over the copy taken (or, killed before the take
// was stored, is asked about at most once more), nothing left on record.
TEST_F(WorkerSyncTest, TakingAnothersCopyKilledAtAnyWriteLeavesTheNextEditSent)
{
    TAutoPtr<CScheduleName> bob = HeldName(AddName("bob"));
    for (int write = 1;; ++write) {
        SCOPED_TRACE("killed at the worker's write " + std::to_string(write));
        ASSERT_LT(write, 40) << "the take never ends";
        window.Clear();
        ASSERT_TRUE(Connected());
        const std::string id = CreateEventHere({ann}, "Draft", kDay);
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(OthersEdit(server, id, "Theirs", bob.get()));
        // Yes to the first question (theirs); No to any after the restart.
        CScriptedPrompt answering({IDYES, IDNO, IDNO});
        bool killed = false;
        ASSERT_NO_FATAL_FAILURE(killed = KilledAtWrite(write, [&] { EditEventHere(id, "Mine"); }));
        if (killed) {
            ASSERT_NO_FATAL_FAILURE(StartAgainOnTheFile());
        }
        EditEventHere(id, "Edited");
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(SendEventsAndPoll());
        ExpectOneEventInStep(id, "Edited");
        EXPECT_LE(answering.Questions().size(), killed ? 2u : 1u);
        EXPECT_FALSE(service.HasChangesSent(worker::kSentEvent, id)) << "a send left on record";
        remote->Disconnect();
        server.RemoveEvent(id);
        if (const int32_t cached = service.GetEventIDByUniqueID(id))
            service.RemoveEvent(cached);
        if (HasFailure() || !killed)
            return;
    }
}

// The event leaves the cache (another server's worker, a download) while
// the worker waits for or stores the server's answer to its create, update
// or delete: the record of our sends goes too, as nothing is left to send.
// The delete finds on record an update of ours whose reply was lost.
TEST_F(WorkerSyncTest, AnEventLeavingTheCacheAsItsAnswerIsStoredLeavesNoSendOnRecord)
{
    enum class Answer { Create, Update, Delete };
    ASSERT_TRUE(ConnectAndOpen());
    for (const Answer answer : {Answer::Create, Answer::Update, Answer::Delete}) {
        SCOPED_TRACE(answer == Answer::Create   ? "a create's reply"
                     : answer == Answer::Update ? "an update's reply"
                                                : "a delete's reply");
        const std::string id = CreateEventHere({ann}, "Draft", kDay);
        if (answer != Answer::Create) {
            ASSERT_TRUE(WaitIdle());
        }
        const auto leave = [&] {
            if (const int32_t cached = service.GetEventIDByUniqueID(id))
                service.RemoveEvent(cached);
        };
        if (answer == Answer::Delete) {
            service.NoteChangeSent(worker::kSentEvent, id, "TestServer", "an update whose reply was lost");
            CHeldReply held(server, wire::kDeleteEvent.number);
            DeleteLocal(id);
            ASSERT_TRUE(held.WaitArrived());
            leave();
        } else {
            service.BeforeServerTakenOff([&] { std::thread(leave).join(); });
            if (answer == Answer::Update)
                EditEventHere(id, "Edited");
        }
        ASSERT_TRUE(WaitIdle());
        EXPECT_FALSE(service.ServerHookArmed()) << "the answer was never stored";
        EXPECT_FALSE(Cached(id));
        EXPECT_FALSE(service.HasChangesSent(worker::kSentEvent, id)) << "its send left on record";
        EXPECT_EQ(window.Count(WM_QD_CONNECTIONLOST), 0u);
        server.RemoveEvent(id);
    }
}

// The window thread stores an edit or a delete just after the worker found
// the confirmed create as it sent it, before it marks it in step: the change
// must reach the server, not the server's copy overwrite it.
TEST_F(WorkerSyncTest, AChangeStoredAsTheCreateIsConfirmedStillReachesTheServer)
{
    ASSERT_TRUE(ConnectAndOpen());
    for (const bool deleting : {true, false}) {
        SCOPED_TRACE(deleting ? "deleted" : "edited");
        const std::string id = CreateEventHere({ann}, "Draft", kDay);
        service.BeforeServerTakenOff([&] {
            // Through an instance of another thread, as the window's.
            std::thread([&] { deleting ? DeleteLocal(id) : EditEventHere(id, "Edited"); }).join();
        });
        ASSERT_TRUE(WaitIdle());
        EXPECT_FALSE(service.ServerHookArmed()) << "the create was never confirmed";
        if (deleting) {
            EXPECT_FALSE(server.GetEvent(id));
            EXPECT_FALSE(Cached(id));
        } else {
            ExpectOneEventInStep(id, "Edited");
            EXPECT_EQ(Cached(id)->GetInfo().GetTitle(), "Edited");
        }
    }
    EXPECT_EQ(server.RequestsFor(8).size(), 2u) << "one create each";
}

// Deleted while its create travels: the delete follows the confirmed create.
TEST_F(WorkerSyncTest, AnEventDeletedWhileItsCreateTravelsIsDeletedOnTheServer)
{
    ASSERT_TRUE(ConnectAndOpen());
    CHeldReply held(server, 8);
    const std::string id = CreateEventHere({ann}, "Draft", kDay);
    ASSERT_TRUE(held.WaitArrived());
    DeleteLocal(id);  // still a create here: queues another
    held.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.RequestsFor(8).size(), 1u);
    EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 0u);
    EXPECT_FALSE(server.GetEvent(id));
    EXPECT_FALSE(Cached(id));
}

TEST_F(WorkerSyncTest, ARefusedIDWhoseOwnerCouldNotBeCheckedIsNotReissued)
{
    // The server holds the id after a create of ours lost its reply; the
    // check of whose it is loses the connection.
    ASSERT_TRUE(ConnectAndOpen());
    server.SetFault(8, Fault::ResetAfter(0).Times(1));
    const std::string id = CreateEventHere({ann}, "Mine", kDay);
    ASSERT_TRUE(WaitConnectionLost());
    remote->Disconnect();
    window.Clear();
    ASSERT_TRUE(ConnectAndOpen());
    server.SetFault(7, Fault::ResetAfter(4).Times(1));
    service.SendUnreconciledEvents();
    ASSERT_TRUE(WaitConnectionLost());
    EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 0u);
    EXPECT_EQ(Cached(id)->GetReconcileState(), RS_Created);
}

TEST_F(WorkerSyncTest, AContactLockIsReleasedAlsoWhenTheDownloadAfterItFails)
{
    TAutoPtr<CContact> contact = ContactChangedHere();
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
}

// The worker asks whether to take the server's version of a contact; the
// window thread, waiting in the disconnect, shows nothing meanwhile.
TEST_F(WorkerSyncTest, ADisconnectWhileTheWorkerAsksGivesTheQuestionUpUnshown)
{
    TAutoPtr<CContact> contact = ContactChangedHere();
    server.PutContact(contact->UniqueID, testserver::StoredObject{{1, 2, 3}, 5, "ann"});
    ASSERT_TRUE(ConnectAndOpen());
    CScriptedPrompt answering({IDYES});
    remote->SendUpdateContact(*contact);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.RequestsFor(23).empty() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(server.RequestsFor(23).empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the question is on its way
    const auto start = std::chrono::steady_clock::now();
    remote->Disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(remote->GetWorker(), nullptr);
    Pump();
    EXPECT_TRUE(answering.Questions().empty());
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

// A second server, "Other", connected with a session of bob, whose name is
// cached; disconnected and forgotten at the end of the scope.
class WorkerSyncSecondServer {
public:
    WorkerSyncSecondServer(IScheduleServer& service, CWorkerApp& app, HWND window)
        : m_app(app)
    {
        if (!server.Start())
            throw std::runtime_error("second test server did not start");
        server.SetServerName("Other");
        remote = new CRemoteServer("Other", "127.0.0.1", server.Port(), 5);
        remote->SetResultWindow(window);
        m_entry = std::make_unique<CContactedServer>(remote);
        service.AddServer(*remote);
        app.contactedServers["Other"] = m_entry.get();
        bob = testobjects::AddPersonName(service, "bob", "Other");
    }
    ~WorkerSyncSecondServer()
    {
        remote->Disconnect();
        m_app.contactedServers.erase("Other");
        m_entry.reset();
        server.Stop();
    }
    bool ConnectAndOpen()
    {
        if (!remote->Connect())
            return false;
        remote->OpenSession("bob");
        return remote->IsConnected();
    }
    bool Idle() const { return remote->GetQueue().IsEmpty() && !remote->IsBusy() && !remote->QueuedEvent().IsSet(); }

    testserver::CTestServer server;
    CRemoteServer* remote = nullptr;  // owned by the entry
    int32_t bob = 0;

private:
    CWorkerApp& m_app;
    std::unique_ptr<CContactedServer> m_entry;
};

// An event of names on two connected servers: each server's worker takes its
// own server off the event's list once that server accepted the change, and
// only the last to accept settles the event (in step, or for a delete gone
// from the cache). Nothing is sent twice, also not by the next pass over the
// pending events. Each worker reads the event through instances of its own.
// (An edit is left out: the event keeps one revision, the last server's, so
// the other server's check before an update finds it changed.)
TEST_F(WorkerSyncTest, AChangeForTwoConnectedServersSettlesOnceBothAcceptedIt)
{
    WorkerSyncSecondServer other(service, app, window.GetSafeHwnd());
    ASSERT_TRUE(ConnectAndOpen());
    ASSERT_TRUE(other.ConnectAndOpen());
    auto bothIdle = [&] { return WaitIdle() && WaitUntil([&] { return other.Idle(); }); };
    auto state = [&](const std::string& id) {
        TAutoPtr<CScheduleEvent> now = Cached(id);
        return now ? now->GetReconcileState() : int16_t{-1};
    };

    std::string id;
    {
        // Other's confirmation is held until TestServer's has been handled.
        CHeldReply held(other.server, 8);
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({ann, other.bob}, kDay, 3600, "Joint"));
        event->SetReconcileState(RS_Created);
        service.AddEvent(*event);
        service.SetEventReconciled(*event, RS_Created);
        event->SendPendingChange(true);
        id = event->GetInfo().GetUniqueID();
        event.Reset();
        ASSERT_TRUE(held.WaitArrived());
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(server.GetEvent(id));
        EXPECT_EQ(state(id), RS_Created) << "Other has not accepted it yet";
    }
    ASSERT_TRUE(bothIdle());
    ASSERT_TRUE(other.server.GetEvent(id));
    EXPECT_EQ(state(id), RS_InStep);
    service.SendUnreconciledEvents();
    ASSERT_TRUE(bothIdle());
    EXPECT_EQ(server.RequestsFor(8).size(), 1u);
    EXPECT_EQ(other.server.RequestsFor(8).size(), 1u);

    {
        CHeldReply held(other.server, 10);
        TAutoPtr<CScheduleEvent> event = Cached(id);
        event->SetDeleted(true);
        service.SetEventReconciled(*event, RS_Deleted);
        event->SendPendingChange(true);
        event.Reset();
        ASSERT_TRUE(held.WaitArrived());
        ASSERT_TRUE(WaitIdle());
        EXPECT_FALSE(server.GetEvent(id));
        EXPECT_TRUE(Cached(id)) << "kept until Other has deleted it too";
    }
    ASSERT_TRUE(bothIdle());
    EXPECT_FALSE(other.server.GetEvent(id));
    EXPECT_FALSE(Cached(id));
}

// The window thread edits the cached event over and over, as the editing
// paths do, while the worker reads and sends each change: the two threads
// must never share an instance (the threaded build reports it), and the last
// edit ends on the server and in step.
TEST_F(WorkerSyncTest, EditsOfTheWindowThreadRaceNoSendOfTheWorker)
{
    ASSERT_TRUE(ConnectAndOpen());
    const std::string id = CreateEventHere({ann}, "Draft", kDay);
    const std::string reminder = CreateLocalReminder(id);
    ASSERT_TRUE(WaitIdle());
    constexpr int kEdits = 40;
    for (int i = 1; i <= kEdits; ++i) {
        EditEventHere(id, "Edit " + std::to_string(i));
        EditLocalReminder(reminder, 60 * i);
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(WaitIdle());
    ExpectOneEventInStep(id, "Edit " + std::to_string(kEdits));
    EXPECT_TRUE(prompt.Questions().empty());
    EXPECT_EQ(ServerAdvance(reminder), 60 * kEdits);
    EXPECT_EQ(CachedReminder(reminder)->Reconciled, RS_InStep);
}

// A contacts download finds a cached contact gone from the server while a
// send of ours is on record for it (a transfer, an edit whose reply was
// lost), killed at each of its writes and started again on its file: the
// record never stays without its contact, and the next download leaves
// neither. With an edit or a delete waiting here, the download sends it,
// the lock finds no contact and the contact leaves (an edit's user told).
TEST_F(WorkerSyncTest, AContactGoneFromTheServerLeavesWithItsRecordWhereverTheDownloadIsKilled)
{
    struct WindowOpen {
        WindowOpen() { SetContactsWindowOpen(true); }
        ~WindowOpen() { SetContactsWindowOpen(false); }
    } window_;
    CIDList owners;
    owners.Add(ann);
    for (const int16_t state : {int16_t{RS_InStep}, int16_t{RS_Changed}, int16_t{RS_Deleted}}) {
        SCOPED_TRACE(state == RS_InStep    ? "in step here"
                     : state == RS_Changed ? "an edit waiting here"
                                           : "a delete waiting here");
        for (int write = 1;; ++write) {
            SCOPED_TRACE("killed at the worker's write " + std::to_string(write));
            ASSERT_LT(write, 40) << "the download never ends";
            TAutoPtr<CContact> contact;
            contact.Reset(AddContact(ann, 1));
            const std::string id = contact->UniqueID;
            if (state != RS_InStep)
                service.SetContactReconciled(*contact, state);
            worker::NoteSent(worker::kSentContact, id, "TestServer", "travelling");
            ASSERT_TRUE(ConnectAndOpen());
            bool killed = false;
            ASSERT_NO_FATAL_FAILURE(
                killed = KilledAtWrite(write, [&] { remote->GetContactSummary(owners, window.GetSafeHwnd()); }));
            if (killed) {
                ASSERT_NO_FATAL_FAILURE(StartAgainOnTheFile());
            }
            service.ClearContactCache();
            TAutoPtr<CContact> here;
            here.Reset(service.GetContactByUniqueID(id));
            if (!here) {
                EXPECT_FALSE(service.HasChangesSent(worker::kSentContact, id))
                    << "the record left without its contact";
            }
            ASSERT_TRUE(ConnectAndOpen());
            remote->GetContactSummary(owners, window.GetSafeHwnd());
            ASSERT_TRUE(WaitIdle());
            remote->Disconnect();
            service.ClearContactCache();
            here.Reset(service.GetContactByUniqueID(id));
            EXPECT_FALSE(here) << "still cached";
            EXPECT_FALSE(service.HasChangesSent(worker::kSentContact, id)) << "a send left on record";
            if (HasFailure() || !killed)
                break;
        }
        if (HasFailure())
            return;
    }
}

TEST_F(WorkerSyncTest, TheHelloRenamesTheServerAndItsContactedEntry)
{
    server.SetServerName("Main Office");
    ASSERT_TRUE(ConnectAndOpen());
    EXPECT_EQ(remote->GetName(), "Main Office");
    EXPECT_EQ(contacted->serverName, "Main Office");
}

}  // namespace
