// Event operations of a client whose communication worker talks to the test
// server: what the user stores reaches the server, and the double-booking
// check asks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/CommThread.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "comm/Wire.h"
#include "comm/SentChanges.h"
#include "comm/SyncEvent.h"
#include "model/Alarm.h"
#include "model/Contact.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Prompt.h"
#include "settings/SettingsRegistry.h"
#include "model/PermissionSlip.h"
#include "model/User.h"
#include "model/QDStream.h"
#include "platform/Archive.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/app/support/EventFixture.h"
#include "tests/app/support/FakeEventEditors.h"
#include "tests/comm/support/TestServer.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

class EventsOnServerTest : public AppTest {
protected:
    EventsOnServerTest()
    {
        EXPECT_TRUE(server.Start());
        // ann's rights on her own schedule come from the server: the poll
        // drops cached slips that the server doesn't list.
        EXPECT_TRUE(StartOnServerWithOwnSlip(server, "south", 0x3FFFFFFF));
        service = app->GetScheduleServer();
        frame = app->GetMainFrame();
        frame->SetEventEditors(editors);
        ann.Reset(service->FindOrCreateName("ann", "south", CScheduleName::kKindPerson, false, true));
        bob.Reset(service->FindOrCreateName("bob", "south", CScheduleName::kKindPerson, false, true));
    }
    ~EventsOnServerTest() override
    {
        if (app && app->GetMainFrame() != nullptr)
            app->GetMainFrame()->CloseFrame();
        Finish();
        server.Stop();
    }

    bool WaitForCommand(int32_t command)
    {
        return PumpUntil([&] { return !server.RequestsFor(command).empty(); });
    }
    // A new event through the frame, once the server has confirmed its
    // create (until then a change is sent as the create again).
    int32_t NewEvent(int64_t start, int64_t end)
    {
        editors->dialogs.push_back([](CEventDialog& dialog) {
            dialog.title = "On the server";
            return IDOK;
        });
        const int32_t id = frame->NewEvent(*ann, {ann->GetID()}, {}, true, start, end, EDM_New, nullptr);
        EXPECT_TRUE(PumpUntil([&] { return id != 0 && Cached(id)->GetReconcileState() == RS_InStep; }));
        return id;
    }
    // How a reminder's create went: stored with its reply lost, lost before
    // it was stored (both on record, unanswered), or never sent (offline).
    enum Went { Stored, NeverArrived, NeverSent };
    // A new reminder of ann on the event whose create went so; the
    // connection is down afterwards. Empty when it did not go so.
    std::string ReminderWhoseCreate(int went, int32_t eventID)
    {
        CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
        if (went == NeverSent)
            remote->Disconnect();
        else
            server.SetFault(wire::kCreateAlarm.number,
                            (went == Stored ? testserver::Fault::ResetAfter(0) : testserver::Fault::Drop()).Times(1));
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(new CAlarm());
        alarm->AssociatedItemType = 1;
        alarm->AssociatedItemID = eventID;
        alarm->EventOccurance = kMonday9;
        alarm->NextOccurance = kMonday9 - alarm->AdvanceNotice;
        alarm->DisplayAlarm = 1;
        alarm->PendingAction = CAlarm::PA_Add;
        app->SaveAlarm(*alarm);
        const bool down = PumpUntil([&] { return !remote->IsConnected() && !remote->IsBusy(); });
        remote->Disconnect();
        server.ClearFaults();
        if (!down || server.GetAlarm(alarm->UniqueID).has_value() != (went == Stored) ||
            service->HasChangesSent(worker::kSentAlarm, alarm->UniqueID) != (went != NeverSent)) {
            ADD_FAILURE() << "the create did not go as meant";
            return std::string();
        }
        return alarm->UniqueID;
    }
    TAutoPtr<CAlarm> CachedReminder(const std::string& uniqueID)
    {
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(service->GetAlarmByUniqueID(uniqueID));
        return alarm;
    }
    TAutoPtr<CScheduleEvent> Cached(int32_t id)
    {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service->GetEvent(id));
        return event;
    }
    // ann's event on Monday morning, not yet stored.
    TAutoPtr<CScheduleEvent> Visit()
    {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(new CScheduleEvent());
        event->GetInfo().SetTitle("Visit");
        event->GetInfo().SetTimes(kMonday9, kMonday9 + 3600);
        event->GetAttendees().Add(ann->GetID());
        event->SetOwner(ann.get());
        event->SetLastModifiedBy(ann.get());
        return event;
    }
    // A contact of ann's, in step, as the server and the cache hold it.
    TAutoPtr<CContact> StoredContact(const std::string& firstName)
    {
        TAutoPtr<CContact> contact = NewContact(firstName, ann.get());
        contact->Revision = 1;
        contact->Reconciled = RS_InStep;
        server.PutContact(*contact);
        service->AddContact(*contact);
        return contact;
    }
    bool ContactInStep(const std::string& uniqueID)
    {
        TAutoPtr<CContact> contact;
        contact.Reset(service->GetContactByUniqueID(uniqueID));
        return contact && contact->Reconciled == RS_InStep;
    }
    // Whether a change of the worker's holds, or is about to take, the lock
    // of one of the contacts.
    static bool WorkerChanges(CRemoteServer* remote, std::initializer_list<const CContact*> contacts)
    {
        return std::any_of(contacts.begin(), contacts.end(), [&](const CContact* contact) {
            return remote->ContactLocks().ChangeUnderWay(contact->GetID());
        });
    }
    // The lock requests the server received for the contact, in order.
    std::vector<std::string> LockRequests(const std::string& uniqueID)
    {
        std::vector<std::string> order;
        for (const testserver::LoggedRequest& request : server.RequestsFor(wire::kLockContact.number)) {
            const std::string body(request.body.begin(), request.body.end());
            if (body.find(uniqueID) != std::string::npos)
                order.push_back(request.body.at(4) != 0 ? "lock" : "unlock");
        }
        return order;
    }

    // Whole hours ahead of the clock: a reminder has something to fire for.
    static int64_t HoursAhead(int hours)
    {
        const int64_t now = CDateTime().value;
        return now - now % 3600 + hours * 3600;
    }
    // An event of ann and dave@north (its names on two servers) that another
    // user made on ann's server, an hour from start; shape, when given,
    // changes it first. Its unique id.
    std::string PutSharedWithDave(int64_t start, const std::function<void(CScheduleEvent&)>& shape)
    {
        TAutoPtr<CScheduleName> dave;
        dave.Reset(service->FindOrCreateName("dave", "north", CScheduleName::kKindPerson, false, true));
        TAutoPtr<CScheduleEvent> made;
        made.Reset(testobjects::NewEvent(*service, {ann->GetID(), dave->GetID()}, start, 3600, "Shared", true));
        made->GetInfo().SetRevision(1);
        if (shape)
            shape(*made);
        server.PutEvent(*made, "ann");
        server.SetCounter(testserver::kEvents, server.GetCounter(testserver::kEvents) + 1);
        return made->GetInfo().GetUniqueID();
    }
    // A poll of ann's events of the days around start, forced, waited for;
    // false on time-out.
    bool PollAround(int64_t start)
    {
        CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
        const size_t summaries = server.RequestsFor(wire::kEventSummary.number).size();
        remote->Poll(TimeRange(CDateTime(start - 86400), CDateTime(start + 4 * 86400)), CIDList{ann->GetID()},
                     "ann", CIDList{}, true, true, false, false, app->GetMainWindowHandle());
        return PumpUntil([&] {
            return server.RequestsFor(wire::kEventSummary.number).size() > summaries &&
                   !remote->HasUnfinishedRequests();
        });
    }
    // The cached event once a poll around start brought it; empty when none.
    TAutoPtr<CScheduleEvent> BroughtByAPoll(const std::string& uid, int64_t start)
    {
        TAutoPtr<CScheduleEvent> event;
        if (PollAround(start))
            event.Reset(service->GetEventByUniqueID(uid));
        return event;
    }
    // A new reminder of the event, not yet stored.
    static TAutoPtr<CAlarm> NewReminderOf(const CScheduleEvent& event)
    {
        TAutoPtr<CAlarm> reminder;
        reminder.Reset(new CAlarm());
        reminder->AssociatedItemType = 1;
        reminder->AssociatedItemID = event.GetID();
        return reminder;
    }
    // The server's copy of the event, read; empty when it holds none.
    TAutoPtr<CScheduleEvent> OnServer(const std::string& uid)
    {
        TAutoPtr<CScheduleEvent> copy;
        const auto stored = server.GetEvent(uid);
        if (!stored)
            return copy;
        copy.Reset(new CScheduleEvent(CScheduleEventInfo::ToBeRead()));
        MemoryArchive archive(stored->bytes.data(), stored->bytes.size());
        CQDStream stream(&archive);
        copy->Read(stream);
        return copy;
    }

    testserver::CTestServer server;
    IScheduleServer* service = nullptr;
    CMainFrame* frame = nullptr;
    std::shared_ptr<CFakeEventEditors> editors = std::make_shared<CFakeEventEditors>();
    TAutoPtr<CScheduleName> ann;
    TAutoPtr<CScheduleName> bob;
};

constexpr int32_t kCreateEvent = 8;
constexpr int32_t kUpdateEvent = 9;
constexpr int32_t kDeleteEvent = 10;
constexpr int32_t kDoubleBookings = 22;
constexpr int32_t kUpdateContact = 25;

}  // namespace

TEST_F(EventsOnServerTest, AnEventCreatedChangedAndDeletedReachesTheServer)
{
    const int32_t id = NewEvent(kMonday9, kMonday9 + 3600);
    ASSERT_NE(id, 0);
    const std::string uid = Cached(id)->GetInfo().GetUniqueID();
    ASSERT_TRUE(WaitForCommand(kCreateEvent));
    EXPECT_TRUE(server.GetEvent(uid).has_value());

    TAutoPtr<CScheduleEvent> event = Cached(id);
    editors->dialogs.push_back([](CEventDialog& dialog) {
        dialog.title = "Renamed";
        dialog.changed = true;
        return IDOK;
    });
    frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
    ASSERT_TRUE(WaitForCommand(kUpdateEvent));
    EXPECT_EQ(Cached(id)->GetInfo().GetTitle(), "Renamed");

    frame->DeleteEvent(*ann, id, {}, 0, false);
    ASSERT_TRUE(WaitForCommand(kDeleteEvent));
    const auto deletes = server.RequestsFor(kDeleteEvent);
    const std::string body(deletes[0].body.begin(), deletes[0].body.end());
    EXPECT_NE(body.find(uid), std::string::npos);
}

TEST_F(EventsOnServerTest, ADoubleBookingFoundIsShownForRevision)
{
    const int32_t id = NewEvent(kMonday9, kMonday9 + 3600);
    ASSERT_NE(id, 0);
    wire::DoubleBookingReply reply;
    reply.conflicts = true;
    wire::Conflict named;
    named.uniqueID = "other-1";
    named.start = CDateTime(kMonday9 + 7200);
    named.end = CDateTime(kMonday9 + 9000);
    named.names = {{"bob", CScheduleName::kKindPerson}};
    wire::Conflict ownerOnly;
    ownerOnly.uniqueID = "other-2";
    ownerOnly.start = CDateTime(kMonday9 + 7200);
    ownerOnly.end = CDateTime(kMonday9 + 86400 + 3600);
    ownerOnly.title = "Board";
    ownerOnly.names = {{"carl", CScheduleName::kKindPerson}};
    reply.records = {named, ownerOnly};
    server.SetDoubleBookingReply(reply);

    editors->dialogs.push_back(
        [](CEventDialog& dialog) { return dialog.start == kMonday9 + 7200 ? IDOK : IDCANCEL; });
    TAutoPtr<CScheduleEvent> event = Cached(id);
    frame->MoveEvent(*ann, *event, {}, kMonday9 + 7200, kMonday9 + 10800, 0, 0);
    EXPECT_EQ(server.RequestsFor(kDoubleBookings).size(), 1u);
    ASSERT_EQ(editors->shown.size(), 2u);
    const CFakeEventEditors::Shown& shown = editors->shown[1];
    EXPECT_EQ(shown.mode, EDM_EditAfterConflicts);
    EXPECT_EQ(shown.start, kMonday9 + 7200);
    ASSERT_EQ(shown.doubleBookings.size(), 2u);
    const std::string firstEnd = " : bob - no double-booking allowed";
    const std::string secondEnd = " : Board - no double-booking allowed";
    EXPECT_EQ(shown.doubleBookings[0].substr(shown.doubleBookings[0].size() - firstEnd.size()), firstEnd);
    EXPECT_EQ(shown.doubleBookings[1].substr(shown.doubleBookings[1].size() - secondEnd.size()), secondEnd);
    TAutoPtr<CScheduleName> carl;
    carl.Reset(service->FindOrCreateName("carl", "south", CScheduleName::kKindPerson, false, false));
    ASSERT_TRUE(carl);
    EXPECT_EQ(shown.blocked, (CIDList{bob->GetID(), carl->GetID()}));
    // OK in the revision stores it.
    EXPECT_EQ(Cached(id)->GetInfo().GetStart(), kMonday9 + 7200);
}

TEST_F(EventsOnServerTest, NoDoubleBookingFoundStoresTheMove)
{
    const int32_t id = NewEvent(kMonday9, kMonday9 + 3600);
    ASSERT_NE(id, 0);
    server.SetDoubleBookingReply({});
    TAutoPtr<CScheduleEvent> event = Cached(id);
    frame->MoveEvent(*ann, *event, {}, kMonday9 + 3600, kMonday9 + 7200, 0, 0);
    EXPECT_EQ(server.RequestsFor(kDoubleBookings).size(), 1u);
    EXPECT_EQ(editors->log, (std::vector<std::string>{"progress Checking for double-bookings...", "stop",
                                                      "progress No double-bookings found", "close"}));
    EXPECT_EQ(editors->shown.size(), 1u);
    EXPECT_EQ(Cached(id)->GetInfo().GetStart(), kMonday9 + 3600);
    EXPECT_TRUE(WaitForCommand(kUpdateEvent));
}

// New York's daily 2:30 from 10 March 2027 (the spring gap moves the 14th's
// to 3:30 EDT), the 14th and the later ones dragged a quarter hour and OK'd
// as shown at the double-booking question: as without the question, the
// 14th lands at 3:45 EDT and each later one at 2:45, a quarter hour from its
// own place in the rule.
TEST_F(EventsOnServerTest, LaterOnesDraggedFromASkippedTimeThroughTheDoubleBookingQuestion)
{
    const ScopedTimeZone pinned("America/New_York");
    const int64_t firstUtc = 1804663800;  // 10 March, 2:30 EST
    editors->dialogs.push_back([&](CEventDialog& dialog) {
        dialog.title = "Round";
        CRecurringInfo& rule = dialog.recurrence;
        rule.SetType(CRecurringInfo::daily);
        rule.SetInterval(1);
        rule.SetWeekdayMask(127);
        rule.SetTimeZoneID("America/New_York");
        rule.SetUntil(UtcToLocalSeconds(1805351400));  // the 18th
        return IDOK;
    });
    const int32_t id = frame->NewEvent(*ann, {ann->GetID()}, {}, true, UtcToLocalSeconds(firstUtc),
                                       UtcToLocalSeconds(firstUtc + 3600), EDM_New, nullptr);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(PumpUntil([&] { return Cached(id)->GetReconcileState() == RS_InStep; }));
    TAutoPtr<CScheduleEvent> series = Cached(id);
    ASSERT_TRUE(series->GetInfo().IsRecurring());
    const int64_t gapUtc = 1805009400;  // the 14th's, 3:30 EDT
    const CEventOccurance occurrence{UtcToLocalSeconds(gapUtc), UtcToLocalSeconds(gapUtc + 3600), true, gapUtc,
                                     gapUtc + 3600};
    wire::DoubleBookingReply reply;
    reply.conflicts = true;
    wire::Conflict other;
    other.uniqueID = "other-1";
    other.start = CDateTime(occurrence.start + 900);
    other.end = CDateTime(occurrence.end + 900);
    other.names = {{"bob", CScheduleName::kKindPerson}};
    reply.records = {other};
    server.SetDoubleBookingReply(reply);
    editors->scopes = {kScopeFuture};
    editors->dialogs.push_back([](CEventDialog&) { return IDOK; });
    frame->MoveEvent(*ann, *series, occurrence, occurrence.start + 900, occurrence.end + 900, 0, 0);
    ASSERT_EQ(editors->shown.size(), 2u);
    ASSERT_EQ(editors->shown[1].mode, EDM_EditAfterConflicts);
    // Every occurrence of ann's events from the 13th to the 16th.
    std::vector<int64_t> starts;
    CIDList ids;
    service->GetEventIDsOfName(ann->GetID(), ids);
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.Add(id);
    for (int32_t each : ids) {
        TAutoPtr<CScheduleEvent> event = Cached(each);
        RecurInstance next;
        CDateTime from(UtcToLocalSeconds(1804914000));  // the 13th, 0:00 EST
        while (event && event->GetInfo().GetInstances(from, CDateTime(CRecurringInfo::kNoLimit), next) &&
               next.startUtc < 1805169600) {
            starts.push_back(next.startUtc);
            from = CDateTime(std::max(next.start, next.end) + 1);
        }
    }
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<int64_t>{1804923000, gapUtc + 900, 1805092200 + 900}));
}

// The contacts window holds the lock of the contact the user edits, and the
// client's connections share one lock on the server. Linking contacts to an
// event, or unlinking them, locks and releases each of them: never the one
// the window holds.
TEST_F(EventsOnServerTest, LinkingContactsLeavesTheLockOfTheContactBeingEdited)
{
    enum Op { kAdd, kUpdate, kDelete };
    const struct {
        const char* what;
        Op op;
    } cases[] = {
        {"linked to a new event", kAdd},
        {"linked to a changed event", kUpdate},
        {"linked to a deleted event", kDelete},
    };
    CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
    struct WindowLockEnds {
        ~WindowLockEnds() { SetLockedContactID(0); }
    } windowLockEnds;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TAutoPtr<CContact> edited = StoredContact("Edited");
        TAutoPtr<CContact> other = StoredContact("Other");
        auto bothInStep = [&] { return ContactInStep(edited->UniqueID) && ContactInStep(other->UniqueID); };
        TAutoPtr<CScheduleEvent> event = Visit();
        if (c.op != kAdd) {
            if (c.op == kDelete) {
                event->GetLinkedContacts().Add(edited->GetID());
                event->GetLinkedContacts().Add(other->GetID());
            }
            app->AddEvent("south", ann->GetID(), *event, false);
            // Until the worker has given back the locks of its updates, their
            // unlocks may still come.
            ASSERT_TRUE(PumpUntil([&] {
                return Cached(event->GetID())->GetReconcileState() == RS_InStep && bothInStep() &&
                       !WorkerChanges(remote, {edited.get(), other.get()});
            }));
        }

        // The window locks the contact being edited, as the contacts window
        // does: its own from before the request.
        int32_t code = 0;
        std::string holder;
        remote->ContactLocks().WindowLocks(edited->GetID());
        ASSERT_EQ(remote->LockContact(*edited, true, code, holder), 1);
        server.ClearRequests();

        switch (c.op) {
        case kAdd:
            event->GetLinkedContacts().Add(edited->GetID());
            event->GetLinkedContacts().Add(other->GetID());
            app->AddEvent("south", ann->GetID(), *event, false);
            break;
        case kUpdate:
            for (CIDList* list : {&event->GetLinkedContacts(), &event->GetAddedContacts()}) {
                list->Add(edited->GetID());
                list->Add(other->GetID());
            }
            app->UpdateEvent("south", ann->GetID(), *event, false);
            break;
        case kDelete:
            app->DeleteEvent("south", ann->GetID(), *event);
            break;
        }
        // Linked contacts are stamped as changed and sent.
        const size_t updates = c.op == kDelete ? 0 : 2;
        // The worker's changes give their locks back when they end.
        ASSERT_TRUE(PumpUntil([&] {
            return server.RequestsFor(kUpdateContact).size() == updates && bothInStep() &&
                   !WorkerChanges(remote, {edited.get(), other.get()});
        }));
        const std::vector<std::string> editedLocks = LockRequests(edited->UniqueID);
        EXPECT_EQ(std::count(editedLocks.begin(), editedLocks.end(), "unlock"), 0)
            << testing::PrintToString(editedLocks);
        EXPECT_TRUE(server.GetLock(edited->UniqueID));
        const std::vector<std::string> otherLocks = LockRequests(other->UniqueID);
        ASSERT_GE(otherLocks.size(), 2u) << testing::PrintToString(otherLocks);
        EXPECT_EQ(otherLocks[0], "lock");
        EXPECT_EQ(otherLocks[1], "unlock");
        EXPECT_FALSE(server.GetLock(other->UniqueID));
        EXPECT_EQ(server.UnlockedChangesRefused(), 0);

        // The edit ends.
        EXPECT_EQ(remote->UnlockContact(*edited, true, code), 1);
        EXPECT_FALSE(server.GetLock(edited->UniqueID));
    }
}

// Linking touches a contact with a lock and an unlock: while the worker's
// change of that contact holds the lock, the touch is left out. Its lock
// could land after the worker's unlock, which the touch would count on, and
// the server would keep the contact locked.
TEST_F(EventsOnServerTest, ATouchWhileTheWorkerChangesTheContactLeavesNoLock)
{
    TAutoPtr<CContact> contact = StoredContact("Touched");
    TAutoPtr<CScheduleEvent> event = Visit();
    app->AddEvent("south", ann->GetID(), *event, false);
    ASSERT_TRUE(PumpUntil([&] { return Cached(event->GetID())->GetReconcileState() == RS_InStep; }));

    // The worker sends a change of the contact; the answer to its unlock
    // waits until the user has deleted an event linked to the contact.
    std::atomic<bool> unlockHeld{false};
    std::atomic<bool> answer{false};
    std::function<void()> holdUnlock = [&] {
        if (server.GetLock(contact->UniqueID)) {
            server.BeforeReply(wire::kLockContact.number, holdUnlock);  // its lock: the unlock is next
            return;
        }
        unlockHeld = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!answer && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    server.BeforeReply(wire::kLockContact.number, holdUnlock);
    service->SetContactReconciled(*contact, RS_Changed);
    contact->SendPendingChange();
    const bool held = PumpUntil([&] { return unlockHeld.load(); });
    if (held) {
        event->GetLinkedContacts().Add(contact->GetID());
        app->DeleteEvent("south", ann->GetID(), *event);
    }
    answer = true;
    ASSERT_TRUE(held);

    CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
    ASSERT_TRUE(PumpUntil([&] {
        return !server.RequestsFor(kDeleteEvent).empty() && ContactInStep(contact->UniqueID) &&
               !WorkerChanges(remote, {contact.get()});
    }));
    EXPECT_FALSE(server.GetLock(contact->UniqueID));
    EXPECT_EQ(LockRequests(contact->UniqueID), (std::vector<std::string>{"lock", "unlock"}));
}

namespace {

const char* Name(int went)
{
    static const char* const names[] = {"create stored, its reply lost", "create lost before it was stored",
                                        "create never sent"};
    return names[went];
}

}  // namespace

// The user deletes a reminder while its create is on record unanswered (the
// connection went with the reply): the delete goes to the server by unique
// id, refused there when the create never arrived, and the reminder stays
// gone after the reconnect's download; the create's record goes with it. A
// reminder whose create was never sent leaves with nothing sent. One the
// reminder program reported done that the server mails (by mail here) goes
// to the server as its create instead, sent before or not, so that the
// server holds it to mail also when the create on record never arrived; no
// delete goes.
TEST_F(EventsOnServerTest, AReminderDeletedWhileItsCreateIsUnansweredStaysDeleted)
{
    const int32_t eventID = NewEvent(kMonday9, kMonday9 + 3600);
    ASSERT_NE(eventID, 0);
    CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
    for (const bool mailedWhenDone : {false, true}) {
        for (const int went : {Stored, NeverArrived, NeverSent}) {
            SCOPED_TRACE(std::string(mailedWhenDone ? "done, the server mails it; " : "deleted; ") + Name(went));
            const std::string uid = ReminderWhoseCreate(went, eventID);
            ASSERT_FALSE(uid.empty());
            const size_t deletes = server.RequestsFor(wire::kDeleteAlarm.number).size();

            TAutoPtr<CAlarm> cached = CachedReminder(uid);
            ASSERT_TRUE(cached);
            if (mailedWhenDone) {
                cached->SendAlarm = 1;
                cached->PendingAction = CAlarm::PA_RemoveDone;
            }
            app->DeleteAlarm(*cached);
            // The frame takes the connect in by opening a session, then queues
            // the pending sends and a download: once the session is open,
            // nothing left queued or under way means they are done. (The
            // icon may still show the connection the test ended behind the
            // frame's back, and the worker is idle until it takes a request.)
            const size_t sessions = server.RequestsFor(wire::kOpenSession.number).size();
            ASSERT_TRUE(remote->Connect());
            ASSERT_TRUE(PumpUntil([&] {
                return server.RequestsFor(wire::kOpenSession.number).size() > sessions &&
                       !remote->HasUnfinishedRequests() &&
                       static_cast<bool>(CachedReminder(uid)) == mailedWhenDone &&
                       frame->GetConnectionIcon() == kIconConnected;
            }));
            // The download after the connect, and one more, bring nothing back.
            const size_t summaries = server.RequestsFor(wire::kAlarmSummary.number).size();
            app->PollServerForCurrentView(*app->FindContactedServer("south"), true, false, false);
            ASSERT_TRUE(PumpUntil([&] {
                return server.RequestsFor(wire::kAlarmSummary.number).size() > summaries &&
                       !remote->HasUnfinishedRequests();
            }));
            EXPECT_EQ(server.GetAlarm(uid).has_value(), mailedWhenDone);
            EXPECT_FALSE(service->HasChangesSent(worker::kSentAlarm, uid));
            const bool deleteSent = !mailedWhenDone && went != NeverSent;
            EXPECT_EQ(server.RequestsFor(wire::kDeleteAlarm.number).size(), deletes + (deleteSent ? 1 : 0));
            if (!mailedWhenDone) {
                EXPECT_FALSE(CachedReminder(uid));
            }
        }
    }
}

// The user deletes an event whose reminder's create is unanswered: the
// reminder leaves the cache with the event, and the record of its create
// with it (nothing will send it again).
TEST_F(EventsOnServerTest, AReminderCreateOnRecordGoesWithItsEventDeletedHere)
{
    for (const int went : {Stored, NeverArrived}) {
        SCOPED_TRACE(Name(went));
        CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
        if (!remote->IsConnected()) {
            ASSERT_TRUE(remote->Connect());
        }
        const int32_t eventID = NewEvent(kMonday9, kMonday9 + 3600);
        ASSERT_NE(eventID, 0);
        const std::string uid = ReminderWhoseCreate(went, eventID);
        ASSERT_FALSE(uid.empty());
        TAutoPtr<CScheduleEvent> event = Cached(eventID);
        ASSERT_TRUE(event);
        app->DeleteEvent("south", ann->GetID(), *event);
        EXPECT_FALSE(CachedReminder(uid));
        EXPECT_FALSE(service->HasChangesSent(worker::kSentAlarm, uid)) << "its create left on record";
    }
}

// ann makes a daily series while the server is away, then leaves out its
// first day alone or ends it before a later day (a delete of "this one" or
// "this and later"): the series is still a create, and the connect after
// sends it, cut as she left it.
TEST_F(EventsOnServerTest, ASeriesMadeOfflineAndCutBeforeItWentIsCreatedAtTheConnect)
{
    constexpr int64_t kOneDay = 86400;
    struct Cut {
        const char* what;
        int scope;
        int day;           // of the occurrence acted on
        int64_t firstDay;  // the series' first day after
        int64_t lastDay;   // its last occurrence's
    };
    for (const Cut& cut : {Cut{"the first day alone", kScopeThis, 0, 1, 3},
                           Cut{"this and later from the third day", kScopeFuture, 2, 0, 1}}) {
        SCOPED_TRACE(cut.what);
        CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
        remote->Disconnect();
        editors->dialogs.push_back([](CEventDialog& dialog) {
            dialog.title = "Made offline";
            CRecurringInfo& rule = dialog.recurrence;
            rule.SetType(CRecurringInfo::daily);
            rule.SetInterval(1);
            rule.SetWeekdayMask(127);
            rule.SetUntil(kMonday9 + 3 * kOneDay);
            return IDOK;
        });
        const int32_t id = frame->NewEvent(*ann, {ann->GetID()}, {}, true, kMonday9, kMonday9 + 3600, EDM_New,
                                           nullptr);
        ASSERT_NE(id, 0);
        const std::string uid = Cached(id)->GetInfo().GetUniqueID();
        const int64_t at = kMonday9 + cut.day * kOneDay;
        frame->DeleteEvent(*ann, id, CEventOccurance{at, at + 3600}, cut.scope, false);
        const size_t sessions = server.RequestsFor(wire::kOpenSession.number).size();
        ASSERT_TRUE(remote->Connect());
        ASSERT_TRUE(PumpUntil([&] {
            return server.RequestsFor(wire::kOpenSession.number).size() > sessions &&
                   !remote->HasUnfinishedRequests() && frame->GetConnectionIcon() == kIconConnected;
        }));
        TAutoPtr<CScheduleEvent> series = Cached(id);
        ASSERT_TRUE(series) << "the series left the cache";
        EXPECT_EQ(series->GetReconcileState(), RS_InStep);
        ASSERT_TRUE(server.GetEvent(uid).has_value()) << "the server never got the series";
        // The occurrences the cache keeps: the ones she left.
        std::vector<int64_t> starts;
        RecurInstance next;
        CDateTime from(kMonday9 - kOneDay);
        while (series->GetInfo().GetInstances(from, CDateTime(CRecurringInfo::kNoLimit), next)) {
            starts.push_back(next.start);
            from = CDateTime(next.end + 1);
        }
        std::vector<int64_t> left;
        for (int64_t day = cut.firstDay; day <= cut.lastDay; ++day)
            left.push_back(kMonday9 + day * kOneDay);
        EXPECT_EQ(starts, left);
    }
}

// An event of ann and dave, whose names are on two servers (ann's server
// connected): ann opens her reminder's editor, and while it is open a poll
// brings another user's move of the event. Her OK stores the reminder on
// the event as the cache holds it then: the move stays, here and on the
// server, and the reminder is due at the new start less its new lead.
TEST_F(EventsOnServerTest, AReminderEditedAsAPollBringsAnothersMoveKeepsTheMove)
{
    const ScopedTimeZone pinned("UTC");
    const int64_t start = HoursAhead(3 * 24);
    const std::string uid = PutSharedWithDave(start, {});
    CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
    TAutoPtr<CScheduleEvent> event = BroughtByAPoll(uid, start);
    ASSERT_TRUE(event) << "the poll never brought the event";
    TAutoPtr<CAlarm> reminder = NewReminderOf(*event);
    editors->reminderDialogs.push_back([](CAlarm& values) {
        values.DisplayAlarm = 1;
        values.AdvanceNotice = 600;
        return IDOK;
    });
    frame->EditEventReminder(*ann, *reminder, *event, {});
    ASSERT_NE(reminder->GetID(), 0);
    ASSERT_TRUE(PumpUntil([&] { return !remote->HasUnfinishedRequests() && server.GetAlarm(reminder->UniqueID); }));

    const int64_t moved = start + 2 * 3600;
    ASSERT_TRUE(server.ChangeEvent(uid, [&](CScheduleEvent& copy) { copy.GetInfo().SetTimesAt(moved, moved + 3600); }));
    TAutoPtr<CAlarm> opened;
    opened.Reset(service->GetAlarm(reminder->GetID()));
    event.Reset(service->GetEventByUniqueID(uid));
    editors->reminderDialogs.push_back([&](CAlarm& values) {
        EXPECT_TRUE(PollAround(start)) << "the poll never ended";
        values.AdvanceNotice = 1200;
        return IDOK;
    });
    frame->EditEventReminder(*ann, *opened, *event, {});
    ASSERT_TRUE(PumpUntil([&] { return !remote->HasUnfinishedRequests(); }));
    ASSERT_TRUE(PollAround(start));

    TAutoPtr<CScheduleEvent> after;
    after.Reset(service->GetEventByUniqueID(uid));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes), moved) << "the move was lost here";
    EXPECT_TRUE(after->HasReminderMark(ann->GetID()));
    TAutoPtr<CAlarm> timed;
    timed.Reset(service->GetAlarm(reminder->GetID()));
    ASSERT_TRUE(timed);
    EXPECT_EQ(timed->AdvanceNotice, 1200);
    EXPECT_EQ(timed->EventOccuranceUtc(), moved);
    EXPECT_EQ(timed->NextOccuranceUtc(), moved - 1200);
    TAutoPtr<CScheduleEvent> copy = OnServer(uid);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes), moved) << "the move was lost on the server";
    EXPECT_TRUE(prompt->Questions().empty());
}

// The same with ann's reminder for one occurrence of a series alone, as
// another user renames the series: the occurrence is split off the series
// as the cache holds it when she presses OK, and the series keeps the new
// title, here and on the server.
TEST_F(EventsOnServerTest, AReminderForOneOccurrenceAsAPollBringsAnothersChangeSplitsTheChangedSeries)
{
    const ScopedTimeZone pinned("UTC");
    const int64_t start = HoursAhead(3 * 24);
    const std::string uid = PutSharedWithDave(start, [&](CScheduleEvent& event) {
        CRecurringInfo& rule = event.GetInfo().GetRecurrence();
        rule.SetType(CRecurringInfo::daily);
        rule.SetInterval(1);
        rule.SetWeekdayMask(127);
        rule.SetUntil(start + 3 * 86400);
    });
    TAutoPtr<CScheduleEvent> series = BroughtByAPoll(uid, start);
    ASSERT_TRUE(series) << "the poll never brought the series";
    TAutoPtr<CAlarm> reminder = NewReminderOf(*series);
    editors->scopes = {kScopeThis};
    editors->reminderDialogs.push_back([&](CAlarm& values) {
        EXPECT_TRUE(server.ChangeEvent(uid, [](CScheduleEvent& copy) { copy.GetInfo().SetTitle("Renamed"); }));
        EXPECT_TRUE(PollAround(start)) << "the poll never ended";
        values.DisplayAlarm = 1;
        return IDOK;
    });
    const int64_t day = start + 86400;
    frame->EditEventReminder(*ann, *reminder, *series, CEventOccurance{day, day + 3600});
    CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
    ASSERT_TRUE(PumpUntil([&] { return !remote->HasUnfinishedRequests(); }));
    ASSERT_TRUE(PollAround(start));
    TAutoPtr<CScheduleEvent> after;
    after.Reset(service->GetEventByUniqueID(uid));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->GetInfo().GetTitle(), "Renamed") << "the change was lost here";
    TAutoPtr<CScheduleEvent> copy = OnServer(uid);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetInfo().GetTitle(), "Renamed") << "the change was lost on the server";
    EXPECT_EQ(after->GetInfo().GetRecurrence().GetExceptionDates().size(), 1u) << "the day was not left out";
    EXPECT_TRUE(prompt->Questions().empty());
}

// A view's object of an event, read while the event's create travelled and
// no longer the cache's own instance when the create was answered, still
// says "created": its drag, online or offline and sent at the connect,
// moves the one event the server holds, made once, under its own unique id.
// Where the server refused the create's unique id as another's, the event
// was made again under a new one: the drag moves it, not the other's.
TEST_F(EventsOnServerTest, ADragOfAViewsObjectReadBeforeTheCreateWasAnsweredMovesTheOneEvent)
{
    server.SetDoubleBookingReply({});
    CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
    const auto idle = [&] { return !remote->HasUnfinishedRequests() && !remote->IsBusy(); };
    struct Case {
        const char* name;
        bool offline;
        bool idTaken;  // the server holds another's event under the create's unique id
    };
    const Case cases[] = {
        {"dragged online", false, false},
        {"dragged offline", true, false},
        {"the id taken, dragged online", false, true},
        {"the id taken, dragged offline", true, true},
    };
    for (const Case& c : cases) {
        const bool offline = c.offline;
        SCOPED_TRACE(c.name);
        auto release = std::make_shared<CSyncEvent>();
        TAutoPtr<CScheduleEvent> made = Visit();
        const std::string takenUID = made->GetInfo().GetUniqueID();
        if (c.idTaken) {
            TAutoPtr<CScheduleEvent> theirs;
            theirs.Reset(testobjects::NewEvent(*service, {bob->GetID()}, kMonday9 + 86400, 3600, "Theirs", true));
            theirs->GetInfo().SetUniqueID(takenUID);
            theirs->GetInfo().SetRevision(1);
            server.PutEvent(*theirs, "bob");
        }
        const size_t held = server.EventIDs().size();
        const size_t creates = server.RequestsFor(kCreateEvent).size();
        server.BeforeReply(kCreateEvent, [release] { release->Wait(20000); });
        app->AddEvent("south", ann->GetID(), *made, false);
        const int32_t id = made->GetID();
        ASSERT_TRUE(PumpUntil([&] { return server.RequestsFor(kCreateEvent).size() == creates + 1; }));
        TAutoPtr<CScheduleEvent> shown = Cached(id);
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->GetReconcileState(), RS_Created);
        // The window's cache lets it go; the view keeps its object.
        service->ClearEventCache();
        release->Set();
        server.BeforeReply(kCreateEvent, {});
        ASSERT_TRUE(PumpUntil([&] { return Cached(id)->GetReconcileState() == RS_InStep && idle(); }));
        ASSERT_EQ(shown->GetReconcileState(), RS_Created) << "the view's object is the cache's after all";
        const std::string uid = Cached(id)->GetInfo().GetUniqueID();
        ASSERT_EQ(uid != takenUID, c.idTaken);

        if (offline)
            remote->Disconnect();
        frame->MoveEvent(*ann, *shown, {}, kMonday9 + 3600, kMonday9 + 7200, 0, 0);
        if (offline) {
            const size_t sessions = server.RequestsFor(wire::kOpenSession.number).size();
            ASSERT_TRUE(remote->Connect());
            ASSERT_TRUE(PumpUntil([&] {
                return server.RequestsFor(wire::kOpenSession.number).size() > sessions && idle() &&
                       frame->GetConnectionIcon() == kIconConnected;
            }));
        }
        PumpUntil([&] {
            TAutoPtr<CScheduleEvent> copy = OnServer(uid);
            return copy && copy->GetInfo().GetStart() == kMonday9 + 3600 && idle() &&
                   Cached(id)->GetReconcileState() == RS_InStep;
        });
        TAutoPtr<CScheduleEvent> copy = OnServer(uid);
        ASSERT_TRUE(copy) << "the server lost the event";
        EXPECT_EQ(copy->GetInfo().GetStart(), kMonday9 + 3600) << "the move never reached the server";
        EXPECT_EQ(server.RequestsFor(kCreateEvent).size(), creates + (c.idTaken ? 2 : 1)) << "made again";
        EXPECT_EQ(server.EventIDs().size(), held + 1) << "a second copy under another id";
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->GetInfo().GetUniqueID(), uid);
        EXPECT_EQ(here->GetInfo().GetStart(), kMonday9 + 3600);
        EXPECT_EQ(here->GetReconcileState(), RS_InStep);
        if (c.idTaken) {
            TAutoPtr<CScheduleEvent> theirs = OnServer(takenUID);
            ASSERT_TRUE(theirs) << "the other's event went";
            EXPECT_EQ(theirs->GetInfo().GetTitle(), "Theirs");
            EXPECT_EQ(theirs->GetInfo().GetStart(), kMonday9 + 86400) << "the drag moved the other's event";
            TAutoPtr<CScheduleEvent> cachedTheirs;
            cachedTheirs.Reset(service->GetEventByUniqueID(takenUID));
            if (cachedTheirs)
                EXPECT_NE(cachedTheirs->GetID(), id) << "the event took the other's id back";
            server.RemoveEvent(takenUID);
        }
        for (const auto& question : prompt->Questions())
            if (!question.text.starts_with("Your connection to the Quendra Server was lost"))
                ADD_FAILURE() << "shown: " << question.text;
        server.RemoveEvent(uid);
        service->RemoveEvent(id);
    }
}

// A wait ends with the look that found its state, which may pass at once:
// an idle worker waited for takes its next request.
TEST_F(AppTest, AWaitHoldsToTheLookThatFoundItsState)
{
    for (const int heldAt : {1, 3}) {
        SCOPED_TRACE(heldAt);
        int looks = 0;
        EXPECT_TRUE(PumpUntil([&] { return ++looks == heldAt; }));
    }
}
