// Events on the days the clocks change, fetched by the worker into the cache
// in one zone and read back from the cache file in another: the cache keeps
// the instants the server sent, whichever zone wrote or reads it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cache/commands/RowRecords.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

class WorkerClockChangeTest : public WorkerTest {
protected:
    WorkerClockChangeTest() { ann = AddName("ann"); }

    // An event of ann's on the server from utcStart to utcEnd exactly.
    std::string PutServerEventAt(int64_t utcStart, int64_t utcEnd)
    {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({ann}, 0, 3600, "Night shift"));
        CScheduleEventInfo& info = event->GetInfo();
        info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
        info.SetTimes(utcStart, utcEnd);
        info.SetRevision(1);
        server.PutEvent(*event, "ann");
        return info.GetUniqueID();
    }

    int32_t ann = 0;
};

TEST_F(WorkerClockChangeTest, TheCacheKeepsTheServersInstantsWhateverZoneWritesOrReadsIt)
{
    struct Case {
        const char* writer;
        const char* reader;
        int64_t start;  // UTC
        int64_t end;
        const char* what;
    };
    const Case cases[] = {
        // 1:00 EDT to 1:00 EST on the day New York falls back.
        {"America/New_York", "America/New_York", 1825563600, 1825567200, "first 1:00 to second 1:00"},
        {"America/New_York", "Asia/Kolkata", 1825563600, 1825567200, "first 1:00 read in Kolkata"},
        {"America/New_York", "Asia/Kolkata", 1825567200, 1825570800, "second 1:00 read in Kolkata"},
        // 1:30 EST to 3:30 EDT across the hour New York skips.
        {"America/New_York", "Asia/Kolkata", 1805005800, 1805009400, "spring forward"},
        // Lord Howe falls back half an hour: 1:30 LHDT to 1:30 LHST.
        {"Australia/Lord_Howe", "Australia/Lord_Howe", 1806762600, 1806764400, "half-hour fall back"},
        {"Australia/Lord_Howe", "America/New_York", 1806762600, 1806764400, "half-hour fall back elsewhere"},
    };
    const TimeRange everything(CDateTime(MakeLocalSeconds(2026, 1, 1, 0, 0, 0)),
                               CDateTime(MakeLocalSeconds(2029, 1, 1, 0, 0, 0)));
    ASSERT_TRUE(ConnectAndOpen());
    int32_t counter = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + c.writer + " to " + c.reader);
        std::string uniqueID;
        {
            const ScopedTimeZone writer(c.writer);
            uniqueID = PutServerEventAt(c.start, c.end);
            server.SetCounter(testserver::kEvents, ++counter);
            PollAll(everything, CIDList{ann});
            ASSERT_TRUE(WaitIdle());
            ASSERT_TRUE(Cached(uniqueID));
        }
        // What rests in the file, read by another client in the reader's zone.
        const ScopedTimeZone reader(c.reader);
        const std::unique_ptr<INativeDB> store = OpenCacheStore(cache.Path(), CTempCache::kKey);
        int32_t id = 0;
        ASSERT_TRUE(store->GetEventIDByUniqueID(uniqueID, id));
        auto row = std::make_unique<EventRow>();
        ASSERT_TRUE(store->GetEvent(id, *row));
        EXPECT_EQ(row->EventStart, static_cast<double>(c.start));
        EXPECT_EQ(row->EventEnd, static_cast<double>(c.end));

        TAutoPtr<CScheduleEvent> read;
        read.Reset(new CScheduleEvent(CScheduleEventInfo::ToBeRead()));
        read->FromEventRow(*row);
        const CScheduleEventInfo& info = read->GetInfo();
        EXPECT_EQ(info.GetStart(), UtcToLocalSeconds(c.start));
        EXPECT_EQ(info.GetEnd(), UtcToLocalSeconds(c.end));
        EXPECT_EQ(info.GetDuration(), c.end - c.start);
        EXPECT_EQ(info.StartIn(CScheduleEventInfo::kUtcTimes), c.start);
        EXPECT_EQ(info.EndIn(CScheduleEventInfo::kUtcTimes), c.end);
    }
}

}  // namespace
