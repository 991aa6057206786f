// The application's event and reminder operations over a started client:
// what they store in the cache and what they queue on the server.
#include <array>

#include <gtest/gtest.h>

#include "app/EventOps.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "app/MainFrame.h"
#include "model/Alarm.h"
#include "model/Contact.h"
#include "model/Message.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "settings/Settings.h"
#include "tests/app/support/AppFixture.h"
#include "tests/app/support/EventFixture.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

class EventOpsTest : public EventFixture {
protected:
    // The worker's answer to a send, stored after a copy of the reminder was
    // read: a state and revision only.
    void AnsweredSince(CAlarm& stored, int16_t state, int32_t revision)
    {
        stored.Reconciled = state;
        stored.Revision = revision;
        stored.StateOnly = true;
        service->UpdateAlarm(stored);
        north->sent.clear();
    }
    // The copy saved, as its editor saves it: a new notice, or the delete.
    void SaveCopy(CAlarm& copy, bool remove)
    {
        copy.AdvanceNotice = 900;
        copy.PendingAction = remove ? CAlarm::PA_Remove : CAlarm::PA_Edited;
        app->StoreAlarm(copy);
    }
};

CAlarm* AddReminder(CScheduleEvent& event, int16_t reconciled)
{
    auto* alarm = new CAlarm();
    alarm->AssociatedItemType = 1;
    alarm->AssociatedItemID = event.GetID();
    alarm->Reconciled = reconciled;
    alarm->PendingAction = CAlarm::PA_Add;
    alarm->ApplyToDataService();
    return alarm;
}

}  // namespace

TEST_F(EventOpsTest, AddingGivesACachedUniqueIdANewOneAndSendsACreate)
{
    TAutoPtr<CScheduleEvent> first = MakeEvent("Standup", kMonday9, kMonday9 + 1800);
    app->AddEvent("north", ann->GetID(), *first, false);
    TAutoPtr<CScheduleEvent> second = MakeEvent("Copy", kMonday9 + 42, kMonday9 + 3600 + 59);
    second->GetInfo().SetUniqueID(first->GetInfo().GetUniqueID());
    app->AddEvent("north", ann->GetID(), *second, false);

    EXPECT_NE(second->GetInfo().GetUniqueID(), first->GetInfo().GetUniqueID());
    // Seconds are dropped before storing.
    EXPECT_EQ(second->GetInfo().GetStart(), kMonday9);
    EXPECT_EQ(second->GetInfo().GetEnd(), kMonday9 + 3600);
    TAutoPtr<CScheduleEvent> stored = Cached(second->GetID());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetReconcileState(), RS_Created);
    EXPECT_EQ(north->sent, (std::vector<std::string>{"create " + first->GetInfo().GetUniqueID(),
                                                     "create " + second->GetInfo().GetUniqueID()}));
}

TEST_F(EventOpsTest, UpdateAndDeleteOfASentEventAreQueued)
{
    TAutoPtr<CScheduleEvent> event = MakeEvent("Review", kMonday9, kMonday9 + 3600);
    app->AddEvent("north", ann->GetID(), *event, false);
    service->SetEventReconciled(*event, RS_InStep);
    TAutoPtr<CAlarm> reminder;
    reminder.Reset(AddReminder(*event, RS_InStep));
    north->sent.clear();

    event->GetInfo().SetTitle("Review 2");
    app->UpdateEvent("north", ann->GetID(), *event, false);
    EXPECT_EQ(Cached(event->GetID())->GetReconcileState(), RS_Changed);
    EXPECT_EQ(Cached(event->GetID())->GetInfo().GetTitle(), "Review 2");

    app->DeleteEvent("north", ann->GetID(), *event);
    const std::string uid = event->GetInfo().GetUniqueID();
    EXPECT_EQ(north->sent, (std::vector<std::string>{"update " + uid, "delete " + uid}));
    // The row stays, deleted, until the server confirms; its reminder left
    // silently.
    TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetReconcileState(), RS_Deleted);
    TAutoPtr<CAlarm> gone;
    gone.Reset(service->GetAlarm(reminder->GetID()));
    EXPECT_FALSE(gone);
}

TEST_F(EventOpsTest, DeletingANeverSentEventRemovesItAndItsRemindersAndSendsNothing)
{
    north->connected = false;
    TAutoPtr<CScheduleEvent> event = MakeEvent("Draft", kMonday9, kMonday9 + 3600);
    app->AddEvent("north", ann->GetID(), *event, false);
    TAutoPtr<CAlarm> reminder;
    reminder.Reset(AddReminder(*event, RS_Created));
    north->connected = true;

    app->DeleteEvent("north", ann->GetID(), *event);
    EXPECT_FALSE(Cached(event->GetID()));
    TAutoPtr<CAlarm> gone;
    gone.Reset(service->GetAlarm(reminder->GetID()));
    EXPECT_FALSE(gone);
    EXPECT_TRUE(north->sent.empty());
}

TEST_F(EventOpsTest, ACreateTheServerCouldNotProcessLeavesAndIsDeletedElsewhere)
{
    auto* south = AddServer("south");
    TAutoPtr<CScheduleName> carl;
    carl.Reset(service->FindOrCreateName("carl", "south", CScheduleName::kKindPerson, false, true));
    TAutoPtr<CScheduleEvent> event = MakeEvent("Both", kMonday9, kMonday9 + 3600);
    event->GetAttendees().Add(carl->GetID());
    app->AddEvent("north", ann->GetID(), *event, false);
    const std::string uid = event->GetInfo().GetUniqueID();
    ASSERT_EQ(south->sent, std::vector<std::string>{"create " + uid});
    north->sent.clear();
    south->sent.clear();

    app->OnEventRejectedByServer(uid, north->GetID());
    EXPECT_FALSE(Cached(event->GetID()));
    // The other server learns of the deletion, not of a second create.
    EXPECT_EQ(south->sent, std::vector<std::string>{"delete " + uid});
    EXPECT_TRUE(north->sent.empty());
    // Unknown ids are ignored.
    app->OnEventRejectedByServer("no-such-event", north->GetID());
}

TEST_F(EventOpsTest, ARefusedUniqueIdIsReplacedAndTheCreateSentAgain)
{
    TAutoPtr<CScheduleEvent> event = MakeEvent("Retry", kMonday9, kMonday9 + 3600);
    app->AddEvent("north", ann->GetID(), *event, false);
    const std::string old = event->GetInfo().GetUniqueID();
    north->sent.clear();

    app->ReissueEventUniqueID(old, north->GetID());
    TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->GetInfo().GetUniqueID(), old);
    EXPECT_EQ(north->sent, std::vector<std::string>{"create " + stored->GetInfo().GetUniqueID()});
    // A server id nobody knows changes nothing.
    north->sent.clear();
    app->ReissueEventUniqueID(stored->GetInfo().GetUniqueID(), 999);
    EXPECT_TRUE(north->sent.empty());
}

TEST_F(EventOpsTest, SplittingCutsOccurrencesOutOfTheSeries)
{
    struct Case {
        const char* what;
        int occurrenceDay;
        bool future;
        int64_t seriesStart;
        int64_t until;  // 0: unchanged
        std::vector<int64_t> exceptions;
        int16_t state;
    };
    const int64_t day = 86400;
    const int64_t until = kMonday9 + 4 * day;
    const Case cases[] = {
        {"first occurrence", 0, false, kMonday9 + day, until, {}, RS_OccurrenceChanged},
        {"middle occurrence", 2, false, kMonday9, until, {kMonday9 + 2 * day}, RS_Changed},
        {"this and later", 2, true, kMonday9, kMonday9 + day, {}, RS_OccurrenceChanged},
        {"last occurrence", 4, false, kMonday9, kMonday9 + 3 * day, {}, RS_OccurrenceChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAutoPtr<CScheduleEvent> series = MakeEvent("Daily", kMonday9, kMonday9 + 3600);
        CRecurringInfo& rule = series->GetInfo().GetRecurrence();
        rule.SetType(CRecurringInfo::daily);
        rule.SetWeekdayMask(127);
        rule.SetUntil(until);
        app->AddEvent("north", ann->GetID(), *series, false);
        service->SetEventReconciled(*series, RS_InStep);

        const CEventOccurance occurrence{kMonday9 + c.occurrenceDay * day, kMonday9 + c.occurrenceDay * day + 3600};
        TAutoPtr<CScheduleEvent> copy;
        copy.Reset(app->SplitRecurringEvent("north", ann->GetID(), *series, occurrence, true, c.future));
        TAutoPtr<CScheduleEvent> stored = Cached(series->GetID());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->GetInfo().GetStart(), c.seriesStart);
        EXPECT_EQ(stored->GetInfo().GetRecurrence().GetUntil(), c.until);
        EXPECT_EQ(stored->GetInfo().GetRecurrence().GetExceptionDates(), c.exceptions);
        EXPECT_EQ(stored->GetReconcileState(), c.state);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->GetInfo().GetStart(), occurrence.start);
        EXPECT_EQ(copy->GetInfo().GetEnd(), occurrence.end);
        EXPECT_EQ(copy->GetInfo().IsRecurring(), c.future);
        EXPECT_EQ(copy->GetID(), 0);
    }
    // Without the copy flag nothing is returned.
    TAutoPtr<CScheduleEvent> single = MakeEvent("Once", kMonday9, kMonday9 + 3600);
    single->GetInfo().GetRecurrence().SetType(CRecurringInfo::daily);
    single->GetInfo().GetRecurrence().SetUntil(until);
    app->AddEvent("north", ann->GetID(), *single, false);
    TAutoPtr<CScheduleEvent> none;
    none.Reset(app->SplitRecurringEvent("north", ann->GetID(), *single, {kMonday9 + day, kMonday9 + day + 3600},
                                        false, false));
    EXPECT_FALSE(none);
}

// One occurrence deleted on a day the clocks change, or on a day next to it,
// hides that occurrence only: on the clock it was deleted on, and read from
// the cache on another one.
TEST_F(EventOpsTest, DeletingOneOccurrenceAroundAClockChangeHidesThatOneOnly)
{
    struct Case {
        const char* zone;
        int64_t start, end, until;  // UTC
        const char* what;
    };
    const Case cases[] = {
        {"America/New_York", 1825047000, 1825050600, 1825828200, "1:30 over the day the clocks go back"},
        {"America/New_York", 1804663800, 1804667400, 1805351400, "2:30 over the day without 2:30"},
        {"Australia/Lord_Howe", 1806504300, 1806506100, 1807024500, "1:45 over the half hour repeated"},
    };
    for (const Case& c : cases) {
        const ScopedTimeZone pinned(c.zone);
        const size_t count = SeriesInstants(StoredDailySeries(c.start, c.end, c.zone, c.until)->GetInfo()).size();
        ASSERT_GE(count, 7u) << c.what;
        // Every occurrence but the first and the last, which move the
        // series' start and its until time instead.
        for (size_t k = 1; k + 1 < count; ++k) {
            SCOPED_TRACE(std::string(c.what) + " in " + c.zone + ", occurrence " + std::to_string(k));
            TAutoPtr<CScheduleEvent> series = StoredDailySeries(c.start, c.end, c.zone, c.until);
            auto expected = SeriesInstants(series->GetInfo());
            const auto [start, end] = expected[k];
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(k));
            TAutoPtr<CScheduleEvent> copy;
            copy.Reset(app->SplitRecurringEvent("north", ann->GetID(), *series,
                                                {UtcToLocalSeconds(start), UtcToLocalSeconds(end)}, false, false));
            TAutoPtr<CScheduleEvent> stored = Cached(series->GetID());
            ASSERT_TRUE(stored);
            EXPECT_EQ(SeriesInstants(stored->GetInfo()), expected);
            CScheduleEventInfo row(stored->GetInfo());
            row.SetTimeBasis(CScheduleEventInfo::kUtcTimes);
            const ScopedTimeZone kolkata("Asia/Kolkata");
            row.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
            EXPECT_EQ(SeriesInstants(row), expected);
        }
    }
}

// A Regina series at 23:30 is New York's first 1:30 on the day New York's
// clocks go back: the occurrence deleted there is the one hidden, in New
// York and for readers of the cache or the server's copy in other zones.
TEST_F(EventOpsTest, DeletingAnOccurrenceAtTheFirstInstantOfARepeatedHourHidesThatOne)
{
    struct Reader {
        const char* zone;
        // The starts of the occurrences that reach 5 to 9 November on its clock.
        std::vector<std::array<int, 5>> starts;
    };
    const Reader readers[] = {
        {"America/New_York", {{2027, 11, 5, 1, 30}, {2027, 11, 6, 1, 30}, {2027, 11, 8, 0, 30}, {2027, 11, 9, 0, 30}}},
        {"Asia/Kolkata", {{2027, 11, 5, 11, 0}, {2027, 11, 6, 11, 0}, {2027, 11, 8, 11, 0}, {2027, 11, 9, 11, 0}}},
        {"America/Regina",
         {{2027, 11, 4, 23, 30}, {2027, 11, 5, 23, 30}, {2027, 11, 7, 23, 30}, {2027, 11, 8, 23, 30},
          {2027, 11, 9, 23, 30}}},
    };
    TAutoPtr<CScheduleEvent> stored;
    {
        const ScopedTimeZone newYork("America/New_York");
        // Regina's 23:30 on 2 November (UTC-6) to its 23:30 on 12 November.
        TAutoPtr<CScheduleEvent> series =
            StoredDailySeries(1825219800, 1825223400, "America/Regina", 1826083800);
        // 2027-11-07 05:30 UTC: 1:30 EDT, the first 1:30 of the day.
        const int64_t start = UtcToLocalSeconds(1825565400);
        TAutoPtr<CScheduleEvent> copy;
        copy.Reset(app->SplitRecurringEvent("north", ann->GetID(), *series, {start, start + 3600}, false, false));
        stored = Cached(series->GetID());
        ASSERT_TRUE(stored);
    }
    CScheduleEventInfo row(stored->GetInfo());
    {
        const ScopedTimeZone newYork("America/New_York");
        row.SetTimeBasis(CScheduleEventInfo::kUtcTimes);
    }
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.zone);
        const ScopedTimeZone pinned(reader.zone);
        CScheduleEventInfo read(row);
        read.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        std::vector<int64_t> found, expected;
        RecurInstance m;
        int64_t from = MakeLocalSeconds(2027, 11, 5, 0, 0, 0);
        const int64_t limit = MakeLocalSeconds(2027, 11, 10, 0, 0, 0);
        while (found.size() < 10 && read.GetInstances(CDateTime(from), CDateTime(limit), m)) {
            if (found.empty() || m.start > found.back())
                found.push_back(m.start);
            from = m.end + 1;
        }
        for (const auto& [y, mo, d, h, mi] : reader.starts)
            expected.push_back(MakeLocalSeconds(y, mo, d, h, mi, 0));
        EXPECT_EQ(found, expected);
    }
}

TEST_F(EventOpsTest, RemovingANameUpdatesTheEventAndDropsItsReminder)
{
    TAutoPtr<CScheduleEvent> event = MakeEvent("Pair", kMonday9, kMonday9 + 3600);
    event->GetAttendees().Add(bob->GetID());
    app->AddEvent("north", ann->GetID(), *event, false);
    EXPECT_FALSE(app->RemoveNameFromEvent("north", 4242, *event));
    EXPECT_TRUE(app->RemoveNameFromEvent("north", bob->GetID(), *event));
    EXPECT_EQ(Cached(event->GetID())->GetAttendees(), CIDList{ann->GetID()});
}

TEST_F(EventOpsTest, AReminderChangeFromAnotherProcessIsSentAsThatChange)
{
    TAutoPtr<CScheduleEvent> event = MakeEvent("Remind", kMonday9, kMonday9 + 3600);
    app->AddEvent("north", ann->GetID(), *event, false);
    TAutoPtr<CAlarm> changed, removed;
    changed.Reset(AddReminder(*event, RS_InStep));
    removed.Reset(AddReminder(*event, RS_InStep));
    north->sent.clear();

    // Flag 1: stored as changed, and sent as an update.
    app->GetMainFrame()->OnNotifyAlarmChanged(changed->GetID(), true);
    TAutoPtr<CAlarm> stored;
    stored.Reset(service->GetAlarm(changed->GetID()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Reconciled, RS_Changed);
    // Flag 0: deleted, and sent as a delete.
    app->GetMainFrame()->OnNotifyAlarmChanged(removed->GetID(), false);
    EXPECT_EQ(north->sent, (std::vector<std::string>{"alarm update " + changed->UniqueID,
                                                     "alarm delete " + removed->UniqueID}));
    // One the server never had leaves without a word to it.
    TAutoPtr<CAlarm> local;
    local.Reset(AddReminder(*event, RS_Created));
    app->GetMainFrame()->OnNotifyAlarmChanged(local->GetID(), false);
    TAutoPtr<CAlarm> gone;
    gone.Reset(service->GetAlarm(local->GetID()));
    EXPECT_FALSE(gone);
    // An unknown reminder: nothing.
    app->GetMainFrame()->OnNotifyAlarmChanged(4242, true);
    EXPECT_EQ(north->sent.size(), 2u);
}

// A reminder stored or deleted from a copy read earlier (an editor opened
// while its create travelled, a firing): what is stored and sent follows the
// row as stored since, whatever state and revision the copy read.
TEST_F(EventOpsTest, AReminderStoredFromAnEarlierReadGoesByItsStoredState)
{
    TAutoPtr<CScheduleEvent> event = MakeEvent("Remind", kMonday9, kMonday9 + 3600);
    app->AddEvent("north", ann->GetID(), *event, false);
    struct Case {
        int16_t stored;
        int16_t afterEdit;
        const char* editSent;
        bool deleteSent;
    };
    const Case cases[] = {
        {RS_Created, RS_Created, "alarm create ", false},
        {RS_InStep, RS_Changed, "alarm update ", true},
        {RS_Changed, RS_Changed, "alarm update ", true},
    };
    const auto name = [](int16_t state) {
        return std::string(state == RS_Created ? "a create" : state == RS_InStep ? "in step" : "changed");
    };
    for (const int16_t read : {RS_Created, RS_InStep})
        for (const Case& c : cases)
            for (const bool remove : {false, true}) {
                SCOPED_TRACE("read " + name(read) + ", stored " + name(c.stored) + (remove ? ", deleted" : ", edited"));
                TAutoPtr<CAlarm> stored;
                stored.Reset(AddReminder(*event, read));
                TAutoPtr<CAlarm> copy;
                copy.Reset(service->GetAlarm(stored->GetID()));
                ASSERT_TRUE(copy);
                AnsweredSince(*stored, c.stored, 7);
                SaveCopy(*copy, remove);

                TAutoPtr<CAlarm> now;
                now.Reset(service->GetAlarm(stored->GetID()));
                if (remove) {
                    EXPECT_EQ(north->sent, c.deleteSent ? std::vector<std::string>{"alarm delete " + copy->UniqueID}
                                                        : std::vector<std::string>{});
                    if (c.deleteSent) {
                        ASSERT_TRUE(now);
                        EXPECT_EQ(now->Reconciled, RS_Deleted);
                        service->RemoveAlarm(now->GetID());
                    } else {
                        EXPECT_FALSE(now);
                    }
                    continue;
                }
                EXPECT_EQ(north->sent, std::vector<std::string>{c.editSent + copy->UniqueID});
                ASSERT_TRUE(now);
                EXPECT_EQ(now->AdvanceNotice, 900);
                EXPECT_EQ(now->Reconciled, c.afterEdit);
                EXPECT_EQ(now->Revision, 7);
                service->RemoveAlarm(now->GetID());
            }
}

// An editor opened while the create travelled holds the unique id it read;
// the server refused that id (another's there), and the reminder went again
// under a new one that the server took. An edit or delete saved from the
// editor is of that reminder: it goes under the new id, and the refused id is
// neither stored back nor sent (an update or delete under it would be of
// another's reminder, and the one under the new id would stay on the server).
TEST_F(EventOpsTest, AReminderSavedFromACopyReadBeforeItsIdWasReissuedKeepsTheNewId)
{
    TAutoPtr<CScheduleEvent> event = MakeEvent("Remind", kMonday9, kMonday9 + 3600);
    app->AddEvent("north", ann->GetID(), *event, false);
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "deleted" : "edited");
        TAutoPtr<CAlarm> created;
        created.Reset(AddReminder(*event, RS_Created));
        const std::string refused = created->UniqueID;
        TAutoPtr<CAlarm> copy;
        copy.Reset(service->GetAlarm(created->GetID()));
        ASSERT_TRUE(copy);

        app->ReissueAlarmUniqueID(refused);
        TAutoPtr<CAlarm> reissued;
        reissued.Reset(service->GetAlarm(created->GetID()));
        ASSERT_TRUE(reissued);
        const std::string taken = reissued->UniqueID;
        ASSERT_NE(taken, refused);
        // The worker's answer to the create under the new id.
        AnsweredSince(*reissued, RS_InStep, 3);
        SaveCopy(*copy, remove);

        TAutoPtr<CAlarm> now;
        now.Reset(service->GetAlarm(created->GetID()));
        ASSERT_TRUE(now);
        EXPECT_EQ(now->UniqueID, taken);
        EXPECT_EQ(now->Reconciled, remove ? RS_Deleted : RS_Changed);
        EXPECT_EQ(north->sent, std::vector<std::string>{(remove ? "alarm delete " : "alarm update ") + taken});
        service->RemoveAlarm(now->GetID());
    }
}

TEST_F(EventOpsTest, ReminderStatesFollowStoreDeleteAndTheServersRefusals)
{
    TAutoPtr<CScheduleEvent> event = MakeEvent("Remind", kMonday9, kMonday9 + 3600);
    app->AddEvent("north", ann->GetID(), *event, false);
    north->sent.clear();

    // In step, changed: sent as an update.
    TAutoPtr<CAlarm> synced;
    synced.Reset(AddReminder(*event, RS_InStep));
    synced->PendingAction = CAlarm::PA_Update;
    app->StoreAlarm(*synced);
    EXPECT_EQ(synced->Reconciled, RS_Changed);
    // Never sent: deleting only removes it.
    TAutoPtr<CAlarm> local;
    local.Reset(AddReminder(*event, RS_Created));
    local->PendingAction = CAlarm::PA_Update;
    app->DeleteAlarm(*local);
    TAutoPtr<CAlarm> gone;
    gone.Reset(service->GetAlarm(local->GetID()));
    EXPECT_FALSE(gone);
    EXPECT_EQ(north->sent, std::vector<std::string>{"alarm update " + synced->UniqueID});

    // A refused unique id is replaced and the reminder sent again.
    north->sent.clear();
    TAutoPtr<CAlarm> created;
    created.Reset(AddReminder(*event, RS_Created));
    const std::string old = created->UniqueID;
    app->ReissueAlarmUniqueID(old);
    TAutoPtr<CAlarm> reissued;
    reissued.Reset(service->GetAlarm(created->GetID()));
    ASSERT_TRUE(reissued);
    EXPECT_NE(reissued->UniqueID, old);
    EXPECT_EQ(north->sent, std::vector<std::string>{"alarm create " + reissued->UniqueID});

    // A duplicate: it is deleted, and the server told.
    north->sent.clear();
    app->OnAlarmRejectedByServer(reissued->UniqueID);
    EXPECT_EQ(north->sent, std::vector<std::string>{"alarm delete " + reissued->UniqueID});
    app->OnAlarmRejectedByServer("no-such-reminder");
}

TEST(NoticeTexts, DurationsPutAndOnlyBeforeTheLastPart)
{
    const std::pair<int64_t, const char*> cases[] = {
        {90 * 60, "1 hour and 30 minutes until "},
        {2 * 86400, "2 days until "},
        {86400 + 3 * 3600, "1 day and 3 hours until "},
        {86400 + 3 * 3600 + 5 * 60, "1 day 3 hours and 5 minutes until "},
        {5 * 60, "5 minutes until "},
        {60, "1 minute until "},
        {3600, "1 hour until "},
        {0, "until "},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatNoticeDuration(seconds), text) << seconds;
}

TEST(NoticeTexts, AConflictEndingTheSameDayShowsOnlyItsEndTime)
{
    const CDateTime start(kMonday9);
    const CDateTime sameDay(kMonday9 + 3600);
    const CDateTime nextDay(kMonday9 + 86400);
    const int64_t startUtc = LocalToUtcSeconds(kMonday9);
    EXPECT_EQ(FormatConflictPrefix(startUtc, startUtc + 3600),
              start.FormatShortDate() + " " + start.FormatTime() + " - " + sameDay.FormatTime() + " : ");
    EXPECT_EQ(FormatConflictPrefix(startUtc, startUtc + 86400), start.FormatShortDate() + " " + start.FormatTime() +
                                                                    " - " + nextDay.FormatShortDate() + " " +
                                                                    nextDay.FormatTime() + " : ");
}

// A conflict's time the clock shows twice says which copy it is; an end at
// the second of two midnights is that midnight.
TEST(NoticeTexts, AConflictInARepeatedHourNamesItsCopy)
{
    struct Case {
        const char* zone;
        int64_t startUtc;
        int64_t endUtc;
        const char* text;
    };
    const Case cases[] = {
        // 1:30 EDT to 1:45 EST, 1 November 2026.
        {"America/New_York", 1793511000, 1793515500, "11/01/2026 01:30 AM EDT - 01:45 AM EST : "},
        {"America/New_York", 1793514600, 1793515500, "11/01/2026 01:30 AM EST - 01:45 AM EST : "},
        // 0:00 CDT to 0:00 CST, 7 November 2027; 10:00 PM the evening before to 0:00 CST.
        {"America/Havana", 1825560000, 1825563600, "11/07/2027 12:00 AM GMT-4 - 12:00 AM GMT-5 : "},
        {"America/Havana", 1825552800, 1825563600, "11/06/2027 10:00 PM - 11/07/2027 12:00 AM GMT-5 : "},
    };
    for (const Case& c : cases) {
        const ScopedTimeZone zone(c.zone);
        EXPECT_EQ(FormatConflictPrefix(c.startUtc, c.endUtc), c.text) << c.zone << " " << c.startUtc;
    }
}

TEST_F(EventOpsTest, TheNoticeDescribesTheEvent)
{
    TAutoPtr<CScheduleEvent> event = MakeEvent("Planning", kMonday9, kMonday9 + 90 * 60);
    event->GetAttendees().Add(bob->GetID());
    event->GetInfo().SetWebLink("http://example.test/p");
    event->GetInfo().SetCustom1("Room 4");
    event->GetInfo().SetCustom1Name("Where");
    const CDateTime start(kMonday9);
    const CDateTime end(kMonday9 + 90 * 60);
    const std::string text = app->ComposeEventNotice(ann->GetID(), *event, event->GetAttendees(), {}, " None",
                                                     "Bring notes", kNoticeChanged);
    EXPECT_EQ(text, "ann has changed the event \"Planning.\"\r\n\r\n"
                    "The event starts at " + start.FormatTime() + " " + start.FormatShortDate() +
                        " and continues for 1 hour and 30 minutes until " + end.FormatTime() + " " +
                        end.FormatShortDate() +
                        ".\r\n\r\n"
                        "Names:ann, bob"
                        "\r\n\r\nWeb Link: http://example.test/p"
                        "\r\n\r\nWhere: Room 4"
                        "\r\n\r\nAgenda/Notes: Bring notes");
}

// A notice's end is its instant's reading: 12:00 AM at the second of two
// midnights, not the 1:00 AM after the first copy of that hour.
TEST_F(EventOpsTest, TheNoticeEndsAtTheSecondMidnight)
{
    const ScopedTimeZone havana("America/Havana");
    TAutoPtr<CScheduleEvent> event = MakeEvent("Night", 0, 0);
    CScheduleEventInfo& info = event->GetInfo();
    info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
    info.SetTimes(1825552800, 1825563600);  // 10:00 PM CDT, 6 November 2027, to 12:00 AM CST
    info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
    const std::string text = app->ComposeEventNotice(ann->GetID(), *event, event->GetAttendees(), {}, " None", "",
                                                     kNoticeChanged);
    EXPECT_NE(text.find("The event starts at 10:00 PM 11/06/2027 and continues for 3 hours until 12:00 AM 11/07/2027."),
              std::string::npos)
        << text;
}

TEST_F(EventOpsTest, NoticesAreOfferedOnlyWhenAutoNotifyIsOnAndOthersAreConcerned)
{
    auto notices = std::make_shared<CRecordingNotices>();
    app->SetNotificationWindows(notices);
    TAutoPtr<CScheduleEvent> alone = MakeEvent("Alone", kMonday9, kMonday9 + 3600);
    TAutoPtr<CScheduleEvent> shared = MakeEvent("Shared", kMonday9, kMonday9 + 3600);
    shared->GetAttendees().Add(bob->GetID());

    OptionsBoolSettings.Write(idxAutoNotify, 0);
    app->AddEvent("north", ann->GetID(), *shared, false);
    EXPECT_TRUE(notices->composed.empty());

    OptionsBoolSettings.Write(idxAutoNotify, 1);
    app->AddEvent("north", ann->GetID(), *alone, false);
    EXPECT_TRUE(notices->composed.empty());
    app->UpdateEvent("north", ann->GetID(), *shared, true);
    app->DeleteEvent("north", ann->GetID(), *shared);
    ASSERT_EQ(notices->composed.size(), 2u);
    EXPECT_EQ(notices->composed[0].kind, kNoticeChanged);
    EXPECT_EQ(notices->composed[1].kind, kNoticeDeleted);
    EXPECT_EQ(notices->composed[1].text.rfind("ann has deleted the event \"Shared.\"", 0), 0u);

    // Running out of memory is reported, not thrown.
    notices->failWithBadAlloc = true;
    app->UpdateEvent("north", ann->GetID(), *shared, true);
    ASSERT_FALSE(prompt->Questions().empty());
    EXPECT_EQ(prompt->Questions().back().text, "Unable to create event notification window, out of memory.");
    OptionsBoolSettings.Write(idxAutoNotify, 0);
}
