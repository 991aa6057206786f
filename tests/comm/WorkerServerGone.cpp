// A server of an event's names that goes for good: removed in the settings
// (not re-added), or lost while another server waits for its look at our
// change. What the user does on the servers still known reaches them, the
// cache shows it, nobody is asked, and no change waits on a look that can
// no longer come.
#include <gtest/gtest.h>

#include <string>

#include "comm/SentChanges.h"
#include "comm/Wire.h"
#include "comm/WorkerMessages.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/ServersFixture.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

using testserver::Fault;

class ServerGoneTest : public ServersTest {
protected:
    // An event made on both servers, then our edit "Ours again" made while
    // the second was away: the first took it.
    std::string OursTakenByTheFirstAlone()
    {
        const std::string id = MadeOnBoth();
        remote2->Disconnect();
        EditEventHere(id, "Ours again");
        EXPECT_TRUE(WaitBothIdle());
        return id;
    }

    ScopedTimeZone zone{"America/New_York"};
};

// The second server removed in the settings while away, never re-added: the
// user's edits go on reaching the first, the cache shows the last, and a
// delete takes the event off the first and out of the user's view.
TEST_F(ServerGoneTest, EditsAndADeleteAfterTheSecondIsRemovedForGoodReachTheFirst)
{
    CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
    const std::string id = MadeOnBoth();
    remote2->Disconnect();
    EditEventHere(id, "Edited away");
    ASSERT_TRUE(WaitBothIdle());
    KeepFirstServerAlone();
    for (const char* title : {"Edited after", "Edited again"}) {
        SCOPED_TRACE(title);
        EditEventHere(id, title);
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        EXPECT_EQ(EventTitleOn(server, id), title);
        EXPECT_TRUE(CopyNames(server, id, "dave", "Second")) << "the first's copy lost dave";
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->GetInfo().GetTitle(), title);
        EXPECT_TRUE(here->GetAttendees().Contains(dave));
    }
    EXPECT_EQ(EventTitleOn(second, id), "Made");
    ASSERT_TRUE(DeleteEventHere(id));
    ASSERT_TRUE(WaitBothIdle());
    SendAndPollBoth();
    SendAndPollBoth();
    EXPECT_FALSE(server.GetEvent(id));
    service.ClearEventCache();
    TAutoPtr<CScheduleEvent> after = Cached(id);
    EXPECT_TRUE(!after || after->IsDeleted()) << "the deleted event came back";
    EXPECT_EQ(Questions(answering), 0u);
    EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 0u);
}

// Our edit the first server took while the second was away; the second is
// back and waits for the first's look; the first's connection is lost at
// that look and it does not come back. Our edit reaches the second at its
// next send all the same, and nothing is left awaiting the look.
TEST_F(ServerGoneTest, AChangeAwaitingALookLostWithItsServerGoesOnceThatServerIsGone)
{
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "the first removed too" : "the first only disconnected");
        CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
        const std::string id = OursTakenByTheFirstAlone();
        ASSERT_EQ(EventTitleOn(server, id), "Ours again");
        server.SetFault(wire::kFetchEvent.number, Fault::ResetAfter(0).Times(1));
        ASSERT_TRUE(ConnectSecond());
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        remote2->SendUpdateEvent(*here);
        ASSERT_TRUE(WaitUntil([&] { return !server.HasFault(wire::kFetchEvent.number) && BothIdle(); }));
        remote->Disconnect();
        ASSERT_TRUE(WaitBothIdle());
        if (removed) {
            app.contactedServers.erase("TestServer");
            ASSERT_TRUE(service.RemoveServer(remote->GetID()));
        }
        // The second stays connected: its next poll.
        remote2->Poll(PollRange(), CIDList{dave}, "ann", CIDList{}, true, false, false, false, window.GetSafeHwnd());
        ASSERT_TRUE(WaitBothIdle());
        EXPECT_EQ(EventTitleOn(second, id), "Ours again");
        EXPECT_EQ(Questions(answering), 0u);
        EXPECT_FALSE(service.HasChangesSent(worker::kAwaitsLookKind, id)) << "a look still awaited";
        if (removed)
            return;  // the fixture's own server is gone for this run
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}

// Another user deletes the first server's copy (which holds our edit) while
// the second, back, awaits the first's look. Either the delete made over
// ours is the last word, or ours lives on where it was not deleted; the
// second's older copy is neither, and the cache holds what the second does.
TEST_F(ServerGoneTest, AnothersDeleteOnTheHolderWhileALookIsAwaitedLosesNoChange)
{
    CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
    const std::string id = OursTakenByTheFirstAlone();
    server.RemoveEvent(id);
    ASSERT_TRUE(ConnectSecond());
    SendAndPollBoth();
    SendAndPollBoth();
    EXPECT_FALSE(server.GetEvent(id));
    const std::string onSecond = second.GetEvent(id) ? EventTitleOn(second, id) : std::string("(none)");
    EXPECT_NE(onSecond, "Made") << "neither our edit nor the other's delete reached the second";
    service.ClearEventCache();
    TAutoPtr<CScheduleEvent> here = Cached(id);
    const std::string cached = here && !here->IsDeleted() ? here->GetInfo().GetTitle() : std::string("(none)");
    EXPECT_EQ(onSecond, cached) << "the second server and the cache differ";
    EXPECT_FALSE(service.HasChangesSent(worker::kAwaitsLookKind, id)) << "a look still awaited";
    EXPECT_EQ(Questions(answering), 0u);
    RemoveEverywhere(id);
}

// The second, back, meets our change the first took while it was away, with
// the program killed at each write of the workers in turn (the look noted,
// the holder's look, the change's send): started again on the file and
// connected to both, the change ends on both servers and here, unasked.
TEST_F(ServerGoneTest, AChangeAwaitingALookEndsEverywhereWhereverTheProgramWasKilled)
{
    for (int write = 1;; ++write) {
        SCOPED_TRACE("killed at write " + std::to_string(write));
        CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
        const std::string id = OursTakenByTheFirstAlone();
        ASSERT_EQ(EventTitleOn(server, id), "Ours again");
        const bool killed = KilledAtWrite(write, [&] {
            if (ConnectSecond())
                service.SendUnreconciledEvents();
        });
        if (killed) {
            StartAgainOnTheFile({id});
            ASSERT_TRUE(ConnectBoth());
        }
        SendAndPollBoth();
        SendAndPollBoth();
        EXPECT_EQ(Questions(answering), 0u);
        ExpectEverywhere(id, "Ours again");
        RemoveEverywhere(id);
        if (HasFailure() || !killed)
            break;
    }
}

// The second removed while away; then another server lists a user of the
// same login (the user connects to another server, or a server of that name
// comes back under another): that is another person. The event keeps the
// second's dave, and an edit reaches the first naming him as before.
TEST_F(ServerGoneTest, AUserOfTheSameLoginOnAnotherServerIsNotTheRemovedServersName)
{
    CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
    const std::string id = MadeOnBoth();
    remote2->Disconnect();
    KeepFirstServerAlone();
    TAutoPtr<CScheduleName> other;
    other.Reset(service.FindOrCreateName("dave", "TestServer", CScheduleName::kKindPerson, false, true));
    ASSERT_TRUE(other);
    EXPECT_NE(other->GetID(), dave) << "the removed server's dave was bound to the first";
    EditEventHere(id, "Edited");
    ASSERT_TRUE(WaitBothIdle());
    SendAndPollBoth();
    EXPECT_EQ(EventTitleOn(server, id), "Edited");
    EXPECT_TRUE(CopyNames(server, id, "dave", "Second")) << "the first's copy lost the second's dave";
    EXPECT_EQ(Questions(answering), 0u);
}

// Our change the first took while the second was away; another changed the
// second's copy alone (both changed there). The second, back, asks once
// whichever its look found: Yes takes the other's everywhere, No keeps ours
// everywhere.
TEST_F(ServerGoneTest, BothChangedOnTheSecondIsDecidedEverywhereByTheAnswer)
{
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        CScriptedPrompt answering({answer, answer, answer});
        const std::string id = OursTakenByTheFirstAlone();
        ASSERT_TRUE(second.ChangeEvent(id, [](CScheduleEvent& event) { event.GetInfo().SetTitle("Theirs"); }));
        ASSERT_TRUE(ConnectSecond());
        SendAndPollBoth();
        SendAndPollBoth();
        EXPECT_EQ(Questions(answering), 1u);
        ExpectEverywhere(id, answer == IDYES ? "Theirs" : "Ours again");
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
