// Copies an earlier build fetched and this build fetches again, met on each
// server of an event's names: a change made here before that fetch goes over
// every server's copy that is still the one fetched, and the user is asked
// only where another changed a server's copy since.
#include <gtest/gtest.h>

#include <string>

#include "comm/SentChanges.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/EarlierBuildCache.h"
#include "tests/comm/support/ServersFixture.h"

namespace {

class WorkerRefetchTest : public ServersTest {};

}  // namespace

// An event of both servers that the release before last left in step at
// revision 0, with no record of each server's revision, edited here before
// its refetch. Neither server's copy changed since that release fetched it:
// the edit reaches both unasked. Another changed one server's copy (the
// first met, or the other): asked once, about that one; "No" keeps the edit
// on both.
TEST_F(WorkerRefetchTest, AnEditBeforeTheRefetchOfAnEventOnBothServersIsAskedAboutOnlyOverAnothersChange)
{
    TAutoPtr<CScheduleName> bob;
    bob.Reset(service.GetName(AddName("bob")));
    for (testserver::CTestServer* anothers : {static_cast<testserver::CTestServer*>(nullptr), &server, &second}) {
        SCOPED_TRACE(anothers == nullptr  ? "as fetched on both"
                     : anothers == &server ? "another changed the first server's copy"
                                           : "another changed the second server's copy");
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(ConnectSecond());
        const std::string id = CreateHere({ann, dave}, "First");
        ASSERT_TRUE(WaitBothIdle());
        remote->Disconnect();
        remote2->Disconnect();
        ASSERT_TRUE(StartOnEarlierBuildsFile(service, cache.Path(), 1252,
                                             {"DROP TABLE IF EXISTS SentChanges",
                                              "UPDATE Events SET Revision = 0 WHERE Reconciled = 0"}));
        remote->LoadFromDB(service.GetStore());
        remote2->LoadFromDB(service.GetStore());
        if (anothers) {
            ASSERT_TRUE(anothers->ChangeEvent(id, [&](CScheduleEvent& event) {
                event.GetInfo().SetTitle("Other");
                event.GetInfo().SetModified(event.GetInfo().GetModified() + 60);
                event.SetLastModifiedBy(bob.get());
            }));
        }
        EditEventHere(id, "Mine");
        CScriptedPrompt answering({IDNO, IDNO, IDNO});
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(ConnectSecond());
        SendAndPollBoth();
        SendAndPollBoth();
        EXPECT_EQ(Questions(answering), anothers != nullptr ? 1u : 0u);
        EXPECT_EQ(EventTitleOn(server, id), "Mine");
        EXPECT_EQ(EventTitleOn(second, id), "Mine");
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->GetInfo().GetTitle(), "Mine");
        EXPECT_EQ(here->GetReconcileState(), RS_InStep);
        EXPECT_FALSE(worker::IsMarkedForRefetch(worker::kSentEvent, id));
        RemoveEverywhere(id);
    }
}
