// Another client's event naming one attendee twice: fetched, stored once,
// and the worker goes on (a store failure there ends the program).
#include <gtest/gtest.h>

#include "comm/WorkerMessages.h"
#include "model/Contact.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/TimeUnits.h"

namespace {

class WorkerNamedTwiceTest : public WorkerTest {
protected:
    WorkerNamedTwiceTest() { ann = AddName("ann"); }
    ScopedTimeZone zone{"UTC"};
    int32_t ann = 0;
};

TEST_F(WorkerNamedTwiceTest, AnEventNamingAnAttendeeTwiceIsFetchedAndTheWorkerGoesOn)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann, ann}, 2 * kDay, 3600, "Twice"));
    event->GetInfo().SetRevision(1);
    server.PutEvent(*event, "ann");
    server.SetCounter(testserver::kEvents, 1);
    ASSERT_TRUE(ConnectAndOpen());
    PollAll(TimeRange(CDateTime(int64_t{0}), CDateTime(int64_t{10 * kDay})), CIDList{ann});
    EXPECT_TRUE(WaitIdle());
    EXPECT_EQ(window.Count(WM_QD_WORKEREXCEPTION), 0u);
    EXPECT_TRUE(Cached(event->GetInfo().GetUniqueID()));
}

}  // namespace
