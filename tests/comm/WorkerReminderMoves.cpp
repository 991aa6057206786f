// Another user's move of an event reaches the cache with a poll, or with
// the check before the user opens or moves it: the event's reminder moves
// with it (due at the new start less its lead, here and on the server) and
// the event keeps its bell, also where the mark was lost on the way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/Alarm.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "tests/comm/support/SyncFixture.h"

namespace {

class WorkerReminderMovesTest : public SyncTest {};

TEST_F(WorkerReminderMovesTest, AnothersMoveTakenByAPollOrACheckMovesTheReminderWithItsEvent)
{
    ASSERT_TRUE(Connected());
    const int64_t now = CDateTime().value;
    int64_t start = now - now % kHour + 5 * kDay;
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
            ASSERT_TRUE(server.ChangeEvent(id, [](CScheduleEvent& event) {
                CScheduleEventInfo& info = event.GetInfo();
                info.SetTimesAt(info.StartIn(CScheduleEventInfo::kUtcTimes) + 2 * kHour,
                                info.EndIn(CScheduleEventInfo::kUtcTimes) + 2 * kHour);
            }));
            if (byCheck) {
                TAutoPtr<CScheduleEvent> opened = Cached(id);
                remote->CheckEventForUpdates(*opened);
            } else {
                // Its days ahead of now: a reminder of a past event has
                // nothing left to fire for.
                PollAll(TimeRange(CDateTime(start - kDay), CDateTime(start + kDay)), CIDList{ann}, true);
            }
            ASSERT_TRUE(WaitAllIdle());
            const int64_t moved = LocalToUtcSeconds(start) + 2 * kHour;
            ASSERT_EQ(Cached(id)->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes), moved);
            TAutoPtr<CAlarm> after = CachedReminder(alarm->UniqueID);
            ASSERT_TRUE(after);
            EXPECT_EQ(after->EventOccuranceUtc(), moved);
            EXPECT_EQ(after->NextOccuranceUtc(), moved - after->AdvanceNotice);
            EXPECT_EQ(after->Reconciled, RS_InStep) << "the re-timed reminder did not reach the server";
            EXPECT_TRUE(Cached(id)->HasReminderMark(ann)) << "the event lost its bell";
            const auto stored = server.GetAlarm(alarm->UniqueID);
            ASSERT_TRUE(stored && stored->bytes.size() >= 20);
            int64_t onServer = 0;
            std::memcpy(&onServer, stored->bytes.data() + 12, 8);
            EXPECT_EQ(onServer, moved - after->AdvanceNotice);
        }
    }
}

}  // namespace
