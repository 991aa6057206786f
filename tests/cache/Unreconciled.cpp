// Reconcile states stored by the data service, the span of pending events and
// the passes that send pending changes again.
#include "cache/ScheduleServerCache.h"

#include "model/Alarm.h"
#include "model/Contact.h"
#include "settings/Settings.h"
#include "tests/cache/support/ServiceFixture.h"
#include "tests/support/TimeUnits.h"

namespace {

// Stores reconcile states through the service and checks what becomes of them in the object, the
// database row and the requests sent to the server. A pending event widens a span from the oldest
// start to the newest end, which is held by the service and mirrored in two date settings. A send
// pass queues the events still pending and sets the span again from them. Each test starts from an
// unset span, 0 at both ends, with one name.
class UnreconciledTest : public ServiceTest {
protected:
    UnreconciledTest()
    {
        service.SetUnreconciledSpan(0, 0);
        ann = AddName("ann");
    }

    int16_t StoredState(int32_t eventID)
    {
        // Reads the column by SQL, so a state that was set on the object in memory but not stored
        // does not pass.
        return static_cast<int16_t>(db.Int("SELECT Reconciled FROM Events WHERE EventID = " + std::to_string(eventID)));
    }
    // The settings are checked beside the service's own values because a later start takes its
    // span from them.
    int64_t OldestSetting() { return PreferencesDateSettings[idxOldestUnreconciled]; }
    int64_t NewestSetting() { return PreferencesDateSettings[idxNewestUnreconciled]; }

    int32_t ann = 0;
};

TEST_F(UnreconciledTest, ACreateOrOccurrenceChangeIsKeptByTheRequestsThatWouldHideIt)
{
    struct Case {
        int16_t current, requested, result;
    };
    // A create asked to become a change stays a create, since the server does not have the event
    // yet and could not update it. An occurrence change also withstands a plain change but gives
    // way to a create. RS_InStep replaces both, or a confirmed event would stay pending.
    const Case cases[] = {
        {RS_Created, RS_Changed, RS_Created},
        {RS_Created, RS_InStep, RS_InStep},
        {RS_OccurrenceChanged, RS_Changed, RS_OccurrenceChanged},
        {RS_OccurrenceChanged, RS_Created, RS_Created},
        {RS_OccurrenceChanged, RS_InStep, RS_InStep},
        {RS_Changed, RS_Deleted, RS_Deleted},
        {RS_InStep, RS_Changed, RS_Changed},
    };
    const int32_t id = AddEvent({ann}, kMonday, kHour);
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service.GetEvent(id));
    // Any mode that a state store switches to for its own write would show up against this one
    // afterwards.
    event->SetStoreMode(CScheduleEvent::SM_FullSilent);
    // Drops the notices posted up to here, so that the check at the end sees just those of the
    // state stores.
    ForgetMessages();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " asked " << c.requested);
        // Puts the starting state on the object alone, which makes each case independent of the
        // result before it.
        event->SetReconcileState(c.current);
        service.SetEventReconciled(*event, c.requested);
        EXPECT_EQ(event->GetReconcileState(), c.result);
        EXPECT_EQ(StoredState(id), c.result);
        EXPECT_EQ(event->GetStoreMode(), CScheduleEvent::SM_FullSilent) << "the mode is put back";
    }
    EXPECT_TRUE(Notices().empty()) << "a state store announces nothing";
}

TEST_F(UnreconciledTest, PendingEventsWidenTheSpanAndItsSettingsInStepNever)
{
    // The three events lie at hours 10 to 11, 2 to 3 and 30 to 32. Starting with the middle one
    // lets the later two widen the span at opposite ends.
    const int32_t first = AddEvent({ann}, kMonday + 10 * kHour, kHour);
    const int32_t early = AddEvent({ann}, kMonday + 2 * kHour, kHour);
    const int32_t late = AddEvent({ann}, kMonday + 30 * kHour, 2 * kHour);
    TAutoPtr<CScheduleEvent> event;

    event.Reset(service.GetEvent(late));
    // An event in step is nothing to send, so the span must stay unset.
    service.SetEventReconciled(*event, RS_InStep);
    EXPECT_EQ(service.GetOldestUnreconciled(), 0);
    EXPECT_EQ(NewestSetting(), 0);

    event.Reset(service.GetEvent(first));
    service.SetEventReconciled(*event, RS_Changed);
    EXPECT_EQ(service.GetOldestUnreconciled(), kMonday + 10 * kHour);
    EXPECT_EQ(service.GetNewestUnreconciled(), kMonday + 11 * kHour);
    EXPECT_EQ(OldestSetting(), kMonday + 10 * kHour);
    EXPECT_EQ(NewestSetting(), kMonday + 11 * kHour);

    event.Reset(service.GetEvent(early));
    service.SetEventReconciled(*event, RS_Changed);
    event.Reset(service.GetEvent(late));
    service.SetEventReconciled(*event, RS_Deleted);
    // The early event moves the start from hour 10 to 2, the late one moves the end from 11 to 30
    // + 2 = 32. A pending delete widens the span just as a change does.
    EXPECT_EQ(OldestSetting(), kMonday + 2 * kHour);
    EXPECT_EQ(NewestSetting(), kMonday + 32 * kHour);
}

TEST_F(UnreconciledTest, AnUnsetSpanSendsNothingAndWritesNoSetting)
{
    AddEvent({ann}, kMonday, kHour);
    // One end is set and the other is 0, which still counts as unset. The event above is not
    // pending, so the pass has nothing to find by state either.
    service.SetUnreconciledSpan(kMonday, 0);
    // Cleared after the span is set, so that a dirty flag at the end can come from the pass alone.
    PreferencesDateSettings.SetDirty(false);
    service.SendUnreconciledEvents();
    EXPECT_TRUE(north.Sent().empty());
    EXPECT_FALSE(PreferencesDateSettings.IsDirty());
    EXPECT_EQ(service.GetOldestUnreconciled(), kMonday);
}

TEST_F(UnreconciledTest, ASendPassQueuesThePendingEventsAndSpansThemAgain)
{
    const int32_t a = AddEvent({ann}, kMonday + 9 * kHour, kHour, "a");
    const int32_t inStep = AddEvent({ann}, kMonday + 5 * kHour, kHour, "in step");
    const int32_t b = AddEvent({ann}, kMonday + 12 * kHour, kHour, "b");
    const int32_t c = AddEvent({ann}, kMonday + 14 * kHour, kHour, "c");
    // The event at hour 5 is made pending as well, which pulls the start of the span to 5 before
    // it is confirmed.
    for (int32_t id : {a, b, c, inStep}) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEvent(id));
        service.SetEventReconciled(*event, RS_Changed);
    }
    TAutoPtr<CScheduleEvent> confirmed;
    confirmed.Reset(service.GetEvent(inStep));
    service.SetEventReconciled(*confirmed, RS_InStep);  // the server took it
    ASSERT_EQ(service.GetOldestUnreconciled(), kMonday + 5 * kHour) << "a confirmation does not shrink the span";

    service.SendUnreconciledEvents();
    EXPECT_EQ(north.Sent(), (std::vector<std::string>{"update event a", "update event b", "update event c"}));
    // The pass works the span out again from a, b and c: it now starts at hour 9 instead of 5 and
    // ends at 14 + 1 = 15.
    EXPECT_EQ(service.GetOldestUnreconciled(), kMonday + 9 * kHour);
    EXPECT_EQ(service.GetNewestUnreconciled(), kMonday + 15 * kHour);
    EXPECT_EQ(OldestSetting(), kMonday + 9 * kHour);
    // Queueing a request does not settle the event. It stays pending until it is confirmed, so a
    // request that gets lost is sent again by a later pass.
    EXPECT_EQ(StoredState(a), RS_Changed);
}

// The span's settings are saved only now and then: a process that ended
// without its shutdown starts again with a span that misses its last changes.
// An edit and a delete stored then are still sent, found by their state.
TEST_F(UnreconciledTest, PendingEventsTheSpanLostAreSentByTheirState)
{
    const int32_t edited = AddEvent({ann}, kMonday + 9 * kHour, kHour, "edited");
    AddEvent({ann}, kMonday + 11 * kHour, kHour, "in step");
    const int32_t deleted = AddEvent({ann}, kMonday + 40 * kHour, kHour, "deleted");
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service.GetEvent(edited));
    service.SetEventReconciled(*event, RS_Changed);
    event.Reset(service.GetEvent(deleted));
    // The delete request names the event by its unique id, while an update is listed here by its
    // title.
    const std::string deletedID = event->GetInfo().GetUniqueID();
    // The deletion is stored as an update that sets a flag. The row has to stay, since the pass
    // reads from it what to tell the server.
    event->SetDeleted(true);
    event->SetStoreMode(CScheduleEvent::SM_Full);
    service.UpdateEvent(*event);
    service.SetEventReconciled(*event, RS_Deleted);
    event.Reset();
    // What the next start reads from settings that were never saved.
    service.SetUnreconciledSpan(0, 0);
    // Makes the pass load the events from the store, as a new process would, instead of finding
    // them in memory.
    service.ClearEventCache();

    service.SendUnreconciledEvents();
    EXPECT_EQ(north.Sent(), (std::vector<std::string>{"update event edited", "delete event " + deletedID}));
    EXPECT_EQ(service.GetOldestUnreconciled(), kMonday + 9 * kHour);
    // The span is rebuilt from the events found by state: hour 9 to 40 + 1 = 41.
    EXPECT_EQ(service.GetNewestUnreconciled(), kMonday + 41 * kHour);
}

// A service whose load of one event fails like a broken database.
class CFailingLoadService : public CScheduleServerCache {
public:
    using CScheduleServerCache::CScheduleServerCache;
    // Throws for the one chosen id and passes other loads on. This works because the send pass
    // loads its events through this virtual method.
    CScheduleEvent* GetEvent(int32_t id) override
    {
        if (id == failing)
            throw std::runtime_error("An internal database error occured.");
        return CScheduleServerCache::GetEvent(id);
    }
    int32_t failing = 0;
};

TEST(UnreconciledPass, AFailedPassKeepsTheSpanOfTheEventsItDidNotReach)
{
    CacheTestDb db;
    CMessageQueue queue;
    SetMessageQueue(&queue);
    {
        // The inner scope ends the service and the app while the database and the message queue
        // they use still exist.
        CFailingLoadService service(OpenTestStore(db));
        CFakeQuendra app(&service);
        service.SetUnreconciledSpan(0, 0);
        TAutoPtr<CScheduleEvent> first;
        first.Reset(new CScheduleEvent());
        first->GetInfo().SetTimes(kMonday + 9 * kHour, kMonday + 10 * kHour);
        service.AddEvent(*first);
        service.SetEventReconciled(*first, RS_Changed);
        TAutoPtr<CScheduleEvent> second;
        second.Reset(new CScheduleEvent());
        second->GetInfo().SetTimes(kMonday + 20 * kHour, kMonday + 21 * kHour);
        service.AddEvent(*second);
        service.SetEventReconciled(*second, RS_Changed);

        // Set once both events are stored, so the failure strikes in the middle of the pass, at
        // the second event.
        service.failing = second->GetID();
        EXPECT_THROW(service.SendUnreconciledEvents(), std::runtime_error);
        // The second event is still pending: its span must survive the pass.
        EXPECT_LE(service.GetOldestUnreconciled(), kMonday + 9 * kHour);
        // The bounds are inequalities because a failed pass may leave the span too wide, which
        // costs a longer search, but not too narrow, which would drop the second event from it.
        EXPECT_GE(service.GetNewestUnreconciled(), kMonday + 21 * kHour);
        EXPECT_EQ(PreferencesDateSettings[idxNewestUnreconciled], service.GetNewestUnreconciled());

        service.failing = 0;
        service.SendUnreconciledEvents();
        // With loads working again the span is exact: both events are still pending, from hour 9
        // to hour 21.
        EXPECT_EQ(service.GetOldestUnreconciled(), kMonday + 9 * kHour);
        EXPECT_EQ(service.GetNewestUnreconciled(), kMonday + 21 * kHour);
    }
    // The queue is a local object, so the global pointer to it must be cleared before this test
    // returns.
    SetMessageQueue(nullptr);
}

TEST_F(UnreconciledTest, PendingRemindersAndContactsAreSentAgain)
{
    const int32_t eventID = AddEvent({ann}, kMonday, kHour);
    // Hands back an alarm made with new; the callers put it in a TAutoPtr, which takes over its
    // ownership.
    auto addAlarm = [&](int16_t state) {
        auto* alarm = new CAlarm();
        alarm->AssociatedItemType = 1;
        alarm->AssociatedItemID = eventID;
        alarm->Reconciled = state;
        service.AddAlarm(*alarm);
        return alarm;
    };
    TAutoPtr<CAlarm> pending;
    pending.Reset(addAlarm(RS_Changed));
    TAutoPtr<CAlarm> settled;
    settled.Reset(addAlarm(RS_InStep));

    TAutoPtr<CContact> created;
    created.Reset(AddContact(ann));  // a new contact is a local create

    service.SendUnreconciledAlarms();
    service.SendUnreconciledContacts();
    // The reminder in step is missing from the list, and the order follows the two calls above.
    EXPECT_EQ(north.Sent(), (std::vector<std::string>{"update alarm " + pending->UniqueID,
                                                      "create contact " + created->UniqueID}));
}

TEST_F(UnreconciledTest, ContactStatesAreStoredQuietlyAndTheMarkIsAnnounced)
{
    TAutoPtr<CContact> contact;
    contact.Reset(AddContact(ann));
    const int32_t id = contact->GetID();
    ForgetMessages();

    service.SetContactReconciled(*contact, RS_Changed);
    // The new contact is still a local create, so the change request is absorbed, as it is for
    // events.
    EXPECT_EQ(contact->Reconciled, RS_Created);
    service.SetContactReconciled(*contact, RS_InStep);
    EXPECT_EQ(contact->Reconciled, RS_InStep);
    EXPECT_EQ(db.Int("SELECT Reconciled FROM Contacts WHERE ContactID = " + std::to_string(id)), 0);
    EXPECT_TRUE(Notices().empty());

    service.SetContactMarked(*contact, true);
    EXPECT_EQ(contact->UpdateMode, CContact::UM_Full);
    EXPECT_NE(db.Int("SELECT Marked FROM Contacts WHERE ContactID = " + std::to_string(id)), 0);
    // Exactly one notice is expected, the one for the mark: the list was still empty after the two
    // state stores.
    EXPECT_EQ(Notices(), (std::vector<PostedMessage>{{"QD_ObjectChanged", DBOT_Contact, id}}));
}

}  // namespace
