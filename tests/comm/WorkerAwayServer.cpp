// An event on two servers changed here while the second server was away:
// the first takes the change, the second gets it when it is back.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "comm/SentChanges.h"
#include "comm/Wire.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/ServersFixture.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

class AwayServerTest : public ServersTest {
protected:
    // The update requests the server got that carry the title.
    static size_t UpdatesCarrying(const testserver::CTestServer& on, const std::string& title)
    {
        size_t count = 0;
        for (const testserver::LoggedRequest& request : on.RequestsFor(wire::kUpdateEvent.number)) {
            const std::string body(request.body.begin(), request.body.end());
            count += body.find(title) != std::string::npos;
        }
        return count;
    }

    // The second is back: its worker meets the pending change first when
    // secondFirst (else both at once, as the connect's pass sends), then
    // two rounds of sends and polls of both.
    void SecondBack(const std::string& id, bool secondFirst)
    {
        ASSERT_TRUE(ConnectSecond());
        if (secondFirst) {
            TAutoPtr<CScheduleEvent> here = Cached(id);
            ASSERT_TRUE(here);
            remote2->SendUpdateEvent(*here);
            ASSERT_TRUE(WaitBothIdle());
        }
        SendAndPollBoth();
        SendAndPollBoth();
    }

    ScopedTimeZone zone{"America/New_York"};
};

// The first server answered our edit while the second was away; then
// another user changed the event. Where the other's change reached the first
// (made over ours there), nothing of ours is pending where it was made: it is
// taken unasked, whichever server the client meets first, and ends
// everywhere. Where it reached the second alone (made over the copy before
// ours), both changed there: the user is asked. Our change reaches the second
// server once at most.
TEST_F(AwayServerTest, AnothersChangeAfterTheFirstTookOursWithTheSecondAwayIsAskedAboutOnlyWhereBothChanged)
{
    enum class Changed { First, Both, Second };
    struct Case {
        const char* name;
        Changed changed;
        bool secondChecksFirst;  // the second's check of our pending change comes before the first's look
        bool ownNames;           // the second names ann its own way
    };
    const Case cases[] = {
        {"another changed the first's copy; both checked at once", Changed::First, false, false},
        {"another changed the first's copy; the second checked first", Changed::First, true, false},
        {"another's change reached both; both checked at once", Changed::Both, false, false},
        {"another's change reached both; the second checked first", Changed::Both, true, false},
        {"another's change reached both; the second checked first, naming ann its own way", Changed::Both, true,
         true},
        {"another changed the second's copy alone; the second checked first", Changed::Second, true, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        second.SetOwnNamesFor(each.ownNames ? std::set<std::string>{"ann", "dave"} : std::set<std::string>{});
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(ConnectSecond());
        // Only where both changed is anyone asked: Yes takes the other's.
        const bool asks = each.changed == Changed::Second;
        CScriptedPrompt answering({asks ? IDYES : IDNO, IDNO, IDNO});
        const std::string id = CreateHere({ann, dave}, "Ours");
        ASSERT_TRUE(WaitBothIdle());
        second.ClearRequests();
        remote2->Disconnect();
        EditEventHere(id, "Ours again");
        ASSERT_TRUE(WaitBothIdle());
        ASSERT_EQ(EventTitleOn(server, id), "Ours again");
        ASSERT_EQ(EventTitleOn(second, id), "Ours");
        const auto theirs = [](CScheduleEvent& event) { event.GetInfo().SetTitle("Theirs"); };
        if (each.changed != Changed::Second)
            ASSERT_TRUE(server.ChangeEvent(id, theirs));
        if (each.changed != Changed::First)
            ASSERT_TRUE(second.ChangeEvent(id, theirs));
        ASSERT_NO_FATAL_FAILURE(SecondBack(id, each.secondChecksFirst));
        EXPECT_EQ(Questions(answering), asks ? 1u : 0u);
        EXPECT_LE(UpdatesCarrying(second, "Ours again"), 1u) << "our change reached the second server twice";
        ExpectEverywhere(id, "Theirs");
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}

// Our edit kept over another's change at the first server ("No") goes over
// that same copy on the second unasked, and so does what the cache holds
// since: another's later change made over ours on the first, taken there.
// A further change made on the second alone, which the user never saw, is
// asked about.
TEST_F(AwayServerTest, AChangeKeptOverAnothersGoesOverThatCopyElsewhereAndIsAskedAboutOverAnother)
{
    for (const bool furtherOnSecond : {true, false}) {
        SCOPED_TRACE(furtherOnSecond ? "a further change on the second alone" : "another's change on the first alone");
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(ConnectSecond());
        CScriptedPrompt answering({IDNO, IDYES, IDYES});
        const std::string id = CreateHere({ann, dave}, "Ours");
        ASSERT_TRUE(WaitBothIdle());
        remote2->Disconnect();
        EditEventHere(id, "Ours again");
        ASSERT_TRUE(WaitBothIdle());
        for (testserver::CTestServer* on : {&server, &second})
            ASSERT_TRUE(on->ChangeEvent(id, [](CScheduleEvent& event) { event.GetInfo().SetTitle("Carol's"); }));
        EditEventHere(id, "Ours last");
        ASSERT_TRUE(WaitBothIdle());
        ASSERT_EQ(Questions(answering), 1u);
        ASSERT_EQ(EventTitleOn(server, id), "Ours last");
        ASSERT_TRUE((furtherOnSecond ? second : server).ChangeEvent(id, [](CScheduleEvent& event) {
            event.GetInfo().SetTitle("Dave's");
        }));
        ASSERT_NO_FATAL_FAILURE(SecondBack(id, true));
        EXPECT_EQ(Questions(answering), furtherOnSecond ? 2u : 1u);
        ExpectEverywhere(id, "Dave's");
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace

// The user opened the event after another changed both copies: the check on
// the first took that copy, which the second holds too. With the second away,
// the first answered our edit, and another changed the first's copy over
// ours. Back, the second's worker meets our pending edit over the copy taken
// from the first: the first, holding ours, looks first, and the other's later
// change there ends everywhere, unasked.
TEST_F(AwayServerTest, AnothersChangeOverOursOnTheFirstOutlivesOurEditMadeOverACopyTakenFromIt)
{
    ASSERT_TRUE(ConnectAndOpen());
    ASSERT_TRUE(ConnectSecond());
    CScriptedPrompt answering({IDNO, IDNO});
    const std::string id = CreateHere({ann, dave}, "Ours");
    ASSERT_TRUE(WaitBothIdle());
    for (testserver::CTestServer* on : {&server, &second})
        ASSERT_TRUE(on->ChangeEvent(id, [](CScheduleEvent& event) { event.GetInfo().SetTitle("Seen"); }));
    {
        TAutoPtr<CScheduleEvent> opened = Cached(id);
        ASSERT_TRUE(opened);
        remote->CheckEventForUpdates(*opened);
        ASSERT_TRUE(WaitBothIdle());
    }
    remote2->Disconnect();
    EditEventHere(id, "Ours again");
    ASSERT_TRUE(WaitBothIdle());
    ASSERT_EQ(EventTitleOn(server, id), "Ours again");
    ASSERT_TRUE(server.ChangeEvent(id, [](CScheduleEvent& event) { event.GetInfo().SetTitle("Theirs"); }));
    ASSERT_NO_FATAL_FAILURE(SecondBack(id, true));
    EXPECT_EQ(Questions(answering), 0u);
    ExpectEverywhere(id, "Theirs");
}
