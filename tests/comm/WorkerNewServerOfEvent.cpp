// The servers of an event's names changed by the user's edit. Given a
// person of the second server, an event that lived on ann's server alone is
// made there, once (the second has no copy to update); its last person taken
// off, the second's copy goes. Either way whether the second is connected at
// the edit, away, or the program starts again between.
#include <gtest/gtest.h>

#include <string>

#include "comm/SentChanges.h"
#include "comm/Wire.h"
#include "model/RecurringInfo.h"
#include "model/ScheduleEvent.h"
#include "tests/comm/support/ServersFixture.h"
#include "tests/support/ScheduleObjects.h"

namespace {

class NewServerOfEventTest : public ServersTest {
protected:
    int32_t erin = testobjects::AddPersonName(service, "erin", "Second");
};

TEST_F(NewServerOfEventTest, AnEventOfOneServerGivenAPersonOfAnotherIsMadeThereOnce)
{
    enum class When { Connected, SecondAway, OfflineAndRestart };
    struct Case {
        const char* name;
        bool series;
        bool erinToo;  // erin of the second added with dave
        When when;
    };
    const Case cases[] = {
        {"one time, dave added", false, false, When::Connected},
        {"series, dave and erin added", true, true, When::Connected},
        {"one time, dave added, the second away", false, false, When::SecondAway},
        {"series, dave added offline, a restart", true, false, When::OfflineAndRestart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPrompt answering;
        const std::string id = MadeAs({ann}, "Alone", c.series);
        SendAndPollBoth();
        ASSERT_EQ(EventTitleOn(server, id), "Alone");
        ASSERT_EQ(Cached(id)->GetReconcileState(), RS_InStep);
        const size_t creates = second.RequestsFor(wire::kCreateEvent.number).size();
        const size_t held = second.EventIDs().size();

        if (c.when == When::SecondAway)
            remote2->Disconnect();
        if (c.when == When::OfflineAndRestart)
            DisconnectAll();
        {
            TAutoPtr<CScheduleEvent> here = Cached(id);
            ASSERT_TRUE(here);
            here->GetAttendees().Add(dave);
            if (c.erinToo)
                here->GetAttendees().Add(erin);
            here->GetInfo().SetTitle("With dave");
            SaveEventHere(*here);
        }
        if (c.when == When::OfflineAndRestart) {
            StartAgainOnTheFile({id});
            ASSERT_TRUE(ConnectAndOpen());
        }
        if (remote->IsConnected()) {
            ASSERT_TRUE(WaitBothIdle());
            SendAndPollBoth();
        }
        EXPECT_EQ(EventTitleOn(server, id), "With dave");
        if (!remote2->IsConnected())
            ASSERT_TRUE(ConnectSecond());
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        SendAndPollBoth();

        EXPECT_EQ(EventTitleOn(second, id), "With dave") << "the second never got the event";
        EXPECT_EQ(second.RequestsFor(wire::kCreateEvent.number).size(), creates + 1) << "made there once";
        EXPECT_EQ(second.EventIDs().size(), held + 1) << "one copy there, under its own id";
        EXPECT_TRUE(CopyNames(second, id, "dave", "Second"));
        EXPECT_EQ(CopyNames(second, id, "erin", "Second"), c.erinToo);
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->GetInfo().GetTitle(), "With dave");
        EXPECT_EQ(here->GetReconcileState(), RS_InStep);
        EXPECT_EQ(here->GetInfo().GetRecurrence().GetType(), c.series ? CRecurringInfo::daily : CRecurringInfo::none);
        EXPECT_FALSE(AnythingOnRecord(id));
        EXPECT_FALSE(service.HasChangesSent(kDeletedOnServerKind, id)) << "a note to make it there stays";

        // A later edit goes to both; so does the delete.
        EditEventHere(id, "Later");
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        ExpectEverywhere(id, "Later");
        EXPECT_EQ(second.RequestsFor(wire::kCreateEvent.number).size(), creates + 1) << "made there again";
        ASSERT_TRUE(DeleteEventHere(id));
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        EXPECT_EQ(EventTitleOn(server, id), "");
        EXPECT_EQ(EventTitleOn(second, id), "");
        service.ClearEventCache();
        EXPECT_FALSE(Cached(id)) << "the cache still holds it";
        EXPECT_FALSE(AnythingOnRecord(id));
        EXPECT_EQ(Shown(answering), "");
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}

// The reverse: the user's edit takes dave, the second's last person, off an
// event of both servers (made here or by another): the second's copy goes,
// whether the second is connected at the edit, away, or the program starts
// again between; the cache keeps the event, in step, and later edits go to
// the first alone. dave added back by a later edit makes it there again.
TEST_F(NewServerOfEventTest, AnEditTakingTheSecondsLastPersonOffTakesTheEventOffTheSecond)
{
    // SecondPollsFirst: away at the edit, and back, its poll lists the copy
    // before the pending change goes.
    enum class When { Connected, SecondAway, SecondPollsFirst, OfflineAndRestart };
    struct Case {
        const char* name;
        bool others;
        bool series;
        When when;
    };
    const Case cases[] = {
        {"made here, one time", false, false, When::Connected},
        {"another's, one time", true, false, When::Connected},
        {"made here, series, the second away", false, true, When::SecondAway},
        {"made here, the second's poll first once back", false, false, When::SecondPollsFirst},
        {"another's, taken off offline, a restart", true, false, When::OfflineAndRestart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPrompt answering;
        std::string id;
        if (c.others) {
            ASSERT_TRUE(ConnectBoth());
            id = PutOnBoth("Made");
            PollAll(TimeRange(CDateTime(int64_t{0}), CDateTime(10 * kDay)), CIDList{ann}, true);
            ASSERT_TRUE(WaitBothIdle());
        } else {
            id = MadeAs({ann, dave}, "Made", c.series);
        }
        SendAndPollBoth();
        ASSERT_TRUE(Cached(id));
        ASSERT_EQ(EventTitleOn(second, id), "Made");

        if (c.when == When::SecondAway || c.when == When::SecondPollsFirst)
            remote2->Disconnect();
        if (c.when == When::OfflineAndRestart)
            DisconnectAll();
        {
            TAutoPtr<CScheduleEvent> here = Cached(id);
            ASSERT_TRUE(here);
            here->GetAttendees() = {ann};
            here->GetInfo().SetTitle("Ann alone");
            SaveEventHere(*here);
        }
        if (c.when == When::OfflineAndRestart) {
            StartAgainOnTheFile({id});
            ASSERT_TRUE(ConnectAndOpen());
        }
        if (remote->IsConnected()) {
            ASSERT_TRUE(WaitBothIdle());
            SendAndPollBoth();
        }
        EXPECT_EQ(EventTitleOn(server, id), "Ann alone");
        if (c.when != When::Connected)
            EXPECT_EQ(EventTitleOn(second, id), "Made") << "the second's copy went while it was away";
        if (!remote2->IsConnected())
            ASSERT_TRUE(ConnectSecond());
        if (c.when == When::SecondPollsFirst) {
            remote2->Poll(PollRange(), CIDList{dave}, "ann", CIDList{}, true, false, false, false,
                          window.GetSafeHwnd());
            ASSERT_TRUE(WaitBothIdle());
        }
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        SendAndPollBoth();

        EXPECT_EQ(EventTitleOn(second, id), "") << "the second still holds it";
        service.ClearEventCache();
        {
            TAutoPtr<CScheduleEvent> here = Cached(id);
            ASSERT_TRUE(here) << "the cache let the event go";
            EXPECT_EQ(here->GetInfo().GetTitle(), "Ann alone");
            EXPECT_EQ(here->GetReconcileState(), RS_InStep);
            EXPECT_FALSE(here->GetAttendees().Contains(dave));
        }
        EXPECT_FALSE(AnythingOnRecord(id));
        EXPECT_FALSE(service.HasChangesSent(kDeletedOnServerKind, id)) << "a note stays";

        // A later edit goes to the first alone; dave added back makes the
        // event on the second again.
        EditEventHere(id, "Later");
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        EXPECT_EQ(EventTitleOn(server, id), "Later");
        EXPECT_EQ(EventTitleOn(second, id), "");
        {
            TAutoPtr<CScheduleEvent> here = Cached(id);
            ASSERT_TRUE(here);
            here->GetAttendees().Add(dave);
            here->GetInfo().SetTitle("Back");
            SaveEventHere(*here);
        }
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        SendAndPollBoth();
        ExpectEverywhere(id, "Back");
        EXPECT_FALSE(service.HasChangesSent(kDeletedOnServerKind, id)) << "a note stays";
        EXPECT_EQ(Shown(answering), "");
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
