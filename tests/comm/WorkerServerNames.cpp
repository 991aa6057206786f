// A second server that names the users it knows in its own way: ann, whom
// the client names on the first server, comes back from the second as ann
// of the second. What is ours is decided by the revisions and by what we
// sent, a known user's name compared by its login name; the cache keeps
// its names. And a needless question: nothing of ours pending where another
// changed a server's copy asks nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "comm/SentChanges.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/ServersFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeUnits.h"

namespace {

using testserver::Fault;

class ServerNamesTest : public ServersTest {
protected:
    ServerNamesTest() { second.SetOwnNamesFor({"ann", "dave"}); }

    std::string Asked(const CScriptedPrompt& prompt) const
    {
        std::string asked;
        for (const auto& question : prompt.Questions())
            asked += "[" + question.text + "] ";
        return asked;
    }

    // The second server stores the edit and its reply is lost.
    void EditWithSecondsReplyLost(const std::string& id, const std::string& title)
    {
        second.SetFault(wire::kUpdateEvent.number, Fault::ResetAfter(0).Times(1));
        EditEventHere(id, title);
        ASSERT_TRUE(WaitUntil([&] { return EventTitleOn(second, id) == title && BothIdle(); }));
        second.ClearFaults();
        ASSERT_EQ(EventTitleOn(server, id), title);
        remote2->Disconnect();
    }

    ScopedTimeZone zone{"America/New_York"};
};

// The second server's copy of ours names ann its own way. Our edit whose
// reply it lost is ours at the reconnect, and so it stays with a later edit
// made meanwhile: nobody is asked, and the later edit ends everywhere.
TEST_F(ServerNamesTest, OurEditWhoseReplyWasLostIsOursThoughTheServerNamesAnnItsOwnWay)
{
    for (const bool laterEdit : {false, true}) {
        SCOPED_TRACE(laterEdit ? "a later edit meanwhile" : "no edit meanwhile");
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(ConnectSecond());
        CScriptedPrompt answering({IDYES, IDYES, IDYES});
        const std::string id = CreateHere({ann, dave}, "Ours");
        ASSERT_TRUE(WaitBothIdle());
        EditWithSecondsReplyLost(id, "Ours again");
        if (laterEdit) {
            EditEventHere(id, "Later");
            ASSERT_TRUE(WaitBothIdle());
            ASSERT_EQ(EventTitleOn(server, id), "Later");
        }
        ASSERT_TRUE(ConnectSecond());
        SendAndPollBoth();
        SendAndPollBoth();
        EXPECT_EQ(Questions(answering), 0u) << Asked(answering);
        ExpectEverywhere(id, laterEdit ? "Later" : "Ours again");
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}

// Another user changes the second server's copy: the cache takes it once,
// keeping its own names, and the polls after that fetch nothing.
TEST_F(ServerNamesTest, AnothersEditOnTheSecondServerIsTakenOnceAndStays)
{
    ASSERT_TRUE(ConnectAndOpen());
    ASSERT_TRUE(ConnectSecond());
    CScriptedPrompt answering({IDYES, IDYES, IDYES});
    const std::string id = CreateHere({ann, dave}, "Ours");
    ASSERT_TRUE(WaitBothIdle());
    ASSERT_TRUE(second.ChangeEvent(id, [](CScheduleEvent& event) { event.GetInfo().SetTitle("Theirs"); }));
    SendAndPollBoth();
    const auto fetches = [&] {
        return server.RequestsFor(wire::kFetchEvents.number).size() +
               second.RequestsFor(wire::kFetchEvents.number).size() +
               server.RequestsFor(wire::kFetchEvent.number).size() +
               second.RequestsFor(wire::kFetchEvent.number).size();
    };
    const size_t fetched = fetches();
    for (int poll = 0; poll < 3; ++poll) {
        SendAndPollBoth();
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->GetInfo().GetTitle(), "Theirs") << "poll " << poll;
    }
    EXPECT_EQ(fetches(), fetched) << "the event was fetched again at a later poll";
    EXPECT_EQ(Questions(answering), 0u) << Asked(answering);
    service.ClearEventCache();
    TAutoPtr<CScheduleEvent> here = Cached(id);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->GetOwner()->GetID(), ann);
    EXPECT_TRUE(here->GetAttendees().Contains(ann));
    EXPECT_TRUE(here->GetAttendees().Contains(dave));
    EXPECT_EQ(here->GetReconcileState(), RS_InStep);
}

}  // namespace

// Another user's new event of ann and dave on both servers comes with the
// second server's poll first: the cache names ann as the user's own server
// does, so the event is on both servers from the start, each with its own
// revision, and our edit of it then asks nothing.
TEST_F(ServerNamesTest, AnothersNewEventPolledFromTheSecondFirstKeepsTheCachesNames)
{
    ASSERT_TRUE(ConnectAndOpen());
    ASSERT_TRUE(ConnectSecond());
    CScriptedPrompt answering({IDYES, IDYES, IDYES});
    TAutoPtr<CScheduleEvent> theirs;
    theirs.Reset(NewEvent({ann, dave}, kDay, 3600, "Theirs"));
    const std::string id = theirs->GetInfo().GetUniqueID();
    theirs->GetInfo().SetRevision(900);
    server.PutEvent(*theirs, "ann");
    second.PutEvent(*theirs, "dave");
    // Taken through the second server's decoding, which names ann its own way.
    ASSERT_TRUE(second.ChangeEvent(id, [](CScheduleEvent&) {}));
    remote2->Poll(TimeRange(CDateTime(int64_t{0}), CDateTime(10 * kDay)), CIDList{dave}, "ann", CIDList{}, true,
                  false, false, false, window.GetSafeHwnd());
    ASSERT_TRUE(WaitBothIdle());
    ASSERT_TRUE(Cached(id)) << "the second server's poll did not bring the event";
    SendAndPollBoth();
    EditEventHere(id, "Ours");
    ASSERT_TRUE(WaitBothIdle());
    SendAndPollBoth();
    EXPECT_EQ(Questions(answering), 0u) << Asked(answering);
    ExpectEverywhere(id, "Ours");
}

// The first server answered our edit, the second stored it and lost the
// reply, then another user changed the first server's copy. Nothing of ours
// is pending on the first: at the reconnect nobody is asked, and the other's
// later change ends everywhere ("No" would have put our older edit over it).
TEST_F(ServerNamesTest, AnothersChangeAfterTheFirstAnsweredOurEditIsTakenUnasked)
{
    for (const bool ownNames : {false, true}) {
        SCOPED_TRACE(ownNames ? "the second names ann its own way" : "the second names ann as sent");
        second.SetOwnNamesFor(ownNames ? std::set<std::string>{"ann", "dave"} : std::set<std::string>{});
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(ConnectSecond());
        CScriptedPrompt answering({IDNO, IDNO, IDNO});
        const std::string id = CreateHere({ann, dave}, "Ours");
        ASSERT_TRUE(WaitBothIdle());
        EditWithSecondsReplyLost(id, "Ours again");
        remote->Disconnect();
        ASSERT_TRUE(server.ChangeEvent(id, [](CScheduleEvent& event) { event.GetInfo().SetTitle("Theirs"); }));
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(ConnectSecond());
        SendAndPollBoth();
        SendAndPollBoth();
        EXPECT_EQ(Questions(answering), 0u) << Asked(answering);
        ExpectEverywhere(id, "Theirs");
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}
