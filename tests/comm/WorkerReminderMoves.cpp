// Another user's move of an event reaches the cache with a poll, or with
// the check before the user opens or moves it, from the event's one server
// or from the second of two: the event's reminder moves with it (due at the
// new start less its lead, here and on ann's server) and the event keeps
// its bell, also where the mark was lost on the way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/Alarm.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "tests/comm/support/ServersFixture.h"
#include "tests/comm/support/SyncFixture.h"

namespace {

// Whole hours, days ahead: a reminder of a past event has nothing left to
// fire for.
int64_t StartAhead(int days)
{
    const int64_t now = CDateTime().value;
    return now - now % kHour + days * kDay;
}

// Another user's move of the server's copy by two hours.
bool MovedByAnother(testserver::CTestServer& on, const std::string& id)
{
    return on.ChangeEvent(id, [](CScheduleEvent& event) {
        CScheduleEventInfo& info = event.GetInfo();
        info.SetTimesAt(info.StartIn(CScheduleEventInfo::kUtcTimes) + 2 * kHour,
                        info.EndIn(CScheduleEventInfo::kUtcTimes) + 2 * kHour);
    });
}

// The worker tests of one server or two, with the law's check.
template <class Base>
class ReminderMovesTest : public Base {
protected:
    // The reminder of that unique id is due at the event's start less its
    // lead here and on ann's server, and the event carries its bell.
    void ExpectReminderAt(testserver::CTestServer& annsServer, const std::string& eventID,
                          const std::string& reminderID, int64_t start)
    {
        ASSERT_EQ(this->Cached(eventID)->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes), start);
        TAutoPtr<CAlarm> after = this->CachedReminder(reminderID);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->EventOccuranceUtc(), start);
        EXPECT_EQ(after->NextOccuranceUtc(), start - after->AdvanceNotice);
        EXPECT_EQ(after->Reconciled, RS_InStep) << "the re-timed reminder did not reach the server";
        EXPECT_TRUE(this->Cached(eventID)->HasReminderMark(this->ann)) << "the event lost its bell";
        const auto stored = annsServer.GetAlarm(reminderID);
        ASSERT_TRUE(stored && stored->bytes.size() >= 20);
        int64_t onServer = 0;
        std::memcpy(&onServer, stored->bytes.data() + 12, 8);
        EXPECT_EQ(onServer, start - after->AdvanceNotice);
    }
};

class WorkerReminderMovesTest : public ReminderMovesTest<SyncTest> {};

TEST_F(WorkerReminderMovesTest, AnothersMoveTakenByAPollOrACheckMovesTheReminderWithItsEvent)
{
    ASSERT_TRUE(Connected());
    int64_t start = StartAhead(5);
    for (const bool byCheck : {false, true}) {
        for (const bool markLost : {false, true}) {
            SCOPED_TRACE(byCheck ? "taken by the check before an open" : "taken by a poll");
            SCOPED_TRACE(markLost ? "the event's mark lost" : "the event marked");
            start += kDay;
            const std::string id = CreateEventHere({ann}, "Review", start);
            ASSERT_TRUE(WaitAllIdle());
            TAutoPtr<CAlarm> alarm = StoreReminderOfEvent(id);
            alarm->SendPendingChange();
            ASSERT_TRUE(WaitAllIdle());
            if (markLost) {
                TAutoPtr<CScheduleEvent> here = Cached(id);
                here->SetReminderMark(ann, 0);
                here->SetStoreMode(CScheduleEvent::SM_Full);
                service.UpdateEvent(*here);
            }
            ASSERT_TRUE(MovedByAnother(server, id));
            if (byCheck) {
                TAutoPtr<CScheduleEvent> opened = Cached(id);
                remote->CheckEventForUpdates(*opened);
            } else {
                PollAll(TimeRange(CDateTime(start - kDay), CDateTime(start + kDay)), CIDList{ann}, true);
            }
            ASSERT_TRUE(WaitAllIdle());
            ExpectReminderAt(server, id, alarm->UniqueID, LocalToUtcSeconds(start) + 2 * kHour);
        }
    }
}

class WorkerReminderMovesOnTwoServersTest : public ReminderMovesTest<ServersTest> {};

// An event of ann and dave on both servers, with ann's reminder on ann's
// server: another user moves the second server's copy, which that server's
// poll or check brings.
TEST_F(WorkerReminderMovesOnTwoServersTest, AnothersMoveOnTheSecondServerMovesTheReminderWithItsEvent)
{
    ASSERT_TRUE(ConnectBoth());
    int64_t start = StartAhead(5);
    for (const bool byCheck : {false, true}) {
        SCOPED_TRACE(byCheck ? "taken by the second's check before an open" : "taken by the second's poll");
        start += kDay;
        const std::string id = CreateEventHere({ann, dave}, "Made", start);
        ASSERT_TRUE(WaitBothIdle());
        TAutoPtr<CAlarm> alarm = StoreReminderOfEvent(id);
        alarm->SendPendingChange();
        ASSERT_TRUE(WaitBothIdle());
        ASSERT_TRUE(MovedByAnother(second, id));
        if (byCheck) {
            TAutoPtr<CScheduleEvent> opened = Cached(id);
            remote2->CheckEventForUpdates(*opened);
        } else {
            remote2->Poll(TimeRange(CDateTime(start - kDay), CDateTime(start + kDay)), CIDList{dave}, "ann",
                          CIDList{}, true, false, false, false, window.GetSafeHwnd());
        }
        ASSERT_TRUE(WaitBothIdle());
        const int64_t moved = LocalToUtcSeconds(start) + 2 * kHour;
        ExpectReminderAt(server, id, alarm->UniqueID, moved);
        EXPECT_EQ(prompt.Questions().size(), 0u);
    }
}

}  // namespace
