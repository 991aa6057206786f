// Events at the calendar's ends through the worker: fetched, fetched again
// over what the cache holds, each time at the instants the server holds.
#include <gtest/gtest.h>

#include <string>

#include "comm/RemoteServer.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeUnits.h"

namespace {

constexpr int64_t kMinute = 60;

class WorkerYearEndsTest : public WorkerTest {
protected:
    WorkerYearEndsTest() { ann = AddName("ann"); }

    int32_t ann = 0;
};

TEST_F(WorkerYearEndsTest, AnEventInTheYear9999KeepsItsInstantsOverTwoFetches)
{
    struct Case {
        const char* what;
        int64_t start;  // UTC
        int64_t end;
        bool daily;
    };
    const int64_t last = kEndCalendarSecond;
    const Case cases[] = {
        {"a day in June", last - 214 * kDay, last - 213 * kDay, false},
        {"the last day but one", last - 2 * kDay + 12 * kHour, last - kDay + 12 * kHour, false},
        {"the last evening", last - 5 * kHour, last - kMinute, false},
        {"the last afternoon", last - 10 * kHour, last - 9 * kHour, false},
        {"daily in December", last - 30 * kDay + 9 * kHour, last - 30 * kDay + 10 * kHour, true},
    };
    int32_t counter = 0;
    for (const char* zone : {"America/New_York", "Asia/Kolkata", "Pacific/Auckland", "Pacific/Honolulu", "UTC"}) {
        ScopedTimeZone scoped{zone};
        SCOPED_TRACE(zone);
        std::vector<std::string> ids;
        for (const Case& c : cases) {
            TAutoPtr<CScheduleEvent> event;
            event.Reset(NewEvent({ann}, 0, 0, c.what));
            CScheduleEventInfo& info = event->GetInfo();
            info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
            info.SetTimes(c.start, c.end);
            if (c.daily) {
                info.GetRecurrence().SetType(CRecurringInfo::daily);
                info.GetRecurrence().SetInterval(1);
                info.GetRecurrence().SetUntil(c.start + 20 * kDay);
            }
            info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
            info.SetRevision(1);
            server.PutEvent(*event, "ann");
            ids.push_back(info.GetUniqueID());
        }
        const TimeRange range(CDateTime(UtcToLocalSeconds(last - 300 * kDay)), CDateTime(UtcToLocalSeconds(last - 1)));
        if (!remote->IsConnected()) {
            ASSERT_TRUE(ConnectAndOpen());
        }
        for (int fetch = 1; fetch <= 2; ++fetch) {
            SCOPED_TRACE("fetch " + std::to_string(fetch));
            if (fetch == 2) {
                for (const std::string& id : ids)
                    ASSERT_TRUE(server.ChangeEvent(id, [](CScheduleEvent&) {}));
            }
            server.SetCounter(testserver::kEvents, ++counter);
            PollAll(range, CIDList{ann}, true);
            ASSERT_TRUE(WaitIdle(std::chrono::seconds(20)));
            service.ClearEventCache();
            for (size_t i = 0; i < std::size(cases); ++i) {
                SCOPED_TRACE(cases[i].what);
                TAutoPtr<CScheduleEvent> cached = Cached(ids[i]);
                ASSERT_TRUE(cached);
                EXPECT_EQ(cached->GetInfo().GetRevision(), server.GetEvent(ids[i])->revision);
                EXPECT_EQ(cached->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes), cases[i].start);
                EXPECT_EQ(cached->GetInfo().EndIn(CScheduleEventInfo::kUtcTimes), cases[i].end);
            }
        }
    }
}

}  // namespace
