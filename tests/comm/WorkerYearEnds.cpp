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

    // Ann's event at those instants (daily for 20 days when asked), as
    // another client put it on the server; its unique id.
    std::string PutAt(const char* what, int64_t startUtc, int64_t endUtc, bool daily = false)
    {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({ann}, 0, 0, what));
        CScheduleEventInfo& info = event->GetInfo();
        info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
        info.SetTimes(startUtc, endUtc);
        if (daily) {
            info.GetRecurrence().SetType(CRecurringInfo::daily);
            info.GetRecurrence().SetInterval(1);
            info.GetRecurrence().SetUntil(startUtc + 20 * kDay);
        }
        info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        info.SetRevision(1);
        server.PutEvent(*event, "ann");
        return info.GetUniqueID();
    }

    // The worker polls the range (forced, or only when the server's counter
    // moved), the server having a new revision of each event when asked;
    // the cache is then read afresh.
    void Fetch(const TimeRange& range, const std::vector<std::string>& ids, bool newRevisions, bool force)
    {
        if (!remote->IsConnected()) {
            ASSERT_TRUE(ConnectAndOpen());
        }
        if (newRevisions) {
            for (const std::string& id : ids)
                ASSERT_TRUE(server.ChangeEvent(id, [](CScheduleEvent&) {}));
        }
        server.SetCounter(testserver::kEvents, ++counter);
        PollAll(range, CIDList{ann}, force);
        ASSERT_TRUE(WaitIdle(std::chrono::seconds(20)));
        service.ClearEventCache();
    }

    int32_t ann = 0;
    int32_t counter = 0;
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
    for (const char* zone : {"America/New_York", "Asia/Kolkata", "Pacific/Auckland", "Pacific/Honolulu", "UTC"}) {
        ScopedTimeZone scoped{zone};
        SCOPED_TRACE(zone);
        std::vector<std::string> ids;
        for (const Case& c : cases)
            ids.push_back(PutAt(c.what, c.start, c.end, c.daily));
        const TimeRange range(CDateTime(UtcToLocalSeconds(last - 300 * kDay)), CDateTime(UtcToLocalSeconds(last - 1)));
        for (int fetch = 1; fetch <= 2; ++fetch) {
            SCOPED_TRACE("fetch " + std::to_string(fetch));
            Fetch(range, ids, fetch == 2, true);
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

namespace {

// Events on the calendar's last days by a user's clock, fetched, polled with
// nothing new and fetched again at a newer revision: each stays at its
// instants and on its local day.
TEST_F(WorkerYearEndsTest, AnEventOnTheLastDaysByTheClockStaysOnItsDay)
{
    struct Case {
        const char* what;
        int64_t start;  // local seconds
        int64_t end;
    };
    const int64_t lastDay = kEndCalendarSecond - kDay;  // 9999-12-31 00:00 by the clock
    const Case cases[] = {
        {"the last morning", lastDay + 9 * kHour, lastDay + 10 * kHour},
        {"the last day's whole day", lastDay, lastDay + kDay - kMinute},
        {"across the last midnight but one", lastDay - 2 * kHour, lastDay + 2 * kHour},
        {"a milestone in the last minute", lastDay + kDay - kMinute, lastDay + kDay - kMinute},
        {"the day before's evening", lastDay - 3 * kHour, lastDay - kHour},
    };
    for (const char* zone : {"America/New_York", "Asia/Kolkata", "Australia/Lord_Howe", "Pacific/Honolulu",
                             "America/St_Johns", "Pacific/Kiritimati"}) {
        ScopedTimeZone scoped{zone};
        SCOPED_TRACE(zone);
        std::vector<std::string> ids;
        std::vector<std::pair<int64_t, int64_t>> instants;
        for (const Case& c : cases) {
            instants.emplace_back(LocalToUtcSeconds(c.start), LocalToUtcSeconds(c.end));
            ids.push_back(PutAt(c.what, instants.back().first, instants.back().second));
        }
        // The month view's range for December 9999: six weeks.
        const TimeRange range(CDateTime(lastDay - 34 * kDay), CDateTime(lastDay + 8 * kDay));
        // Fetched, polled with nothing new, fetched at a newer revision.
        for (int fetch = 1; fetch <= 3; ++fetch) {
            SCOPED_TRACE("fetch " + std::to_string(fetch));
            Fetch(range, ids, fetch == 3, fetch != 2);
            for (size_t i = 0; i < std::size(cases); ++i) {
                SCOPED_TRACE(cases[i].what);
                TAutoPtr<CScheduleEvent> cached = Cached(ids[i]);
                ASSERT_TRUE(cached);
                EXPECT_EQ(cached->GetInfo().GetRevision(), server.GetEvent(ids[i])->revision);
                EXPECT_EQ(cached->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes), instants[i].first);
                EXPECT_EQ(cached->GetInfo().EndIn(CScheduleEventInfo::kUtcTimes), instants[i].second);
                EXPECT_EQ(cached->GetInfo().GetStart(), cases[i].start);
                EXPECT_EQ(cached->GetInfo().GetEnd(), cases[i].end);
            }
        }
    }
}

}  // namespace
