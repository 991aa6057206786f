// An event that lived on ann's server alone, given a person of the second
// server by the user's edit: the second has no copy to update, so it gets
// the event made, once, whether it is connected at the edit, away, or the
// program starts again between; later edits and the delete reach both.
#include <gtest/gtest.h>

#include <string>
#include <utility>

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

// dave taken off an event of both servers by one edit and added back by the
// next: the second, whose copy the event as stored names nobody of, is sent
// a create; it holds a copy, and takes the change as an update, whether the
// event was made here or by another.
TEST_F(NewServerOfEventTest, APersonOfTheSecondTakenOffAndAddedBackReachesItsCopyThere)
{
    for (const bool others : {false, true}) {
        SCOPED_TRACE(others ? "another's event" : "made here");
        CScriptedPrompt answering;
        std::string id;
        if (others) {
            ASSERT_TRUE(ConnectBoth());
            id = PutOnBoth("Made");
            PollAll(TimeRange(CDateTime(int64_t{0}), CDateTime(10 * kDay)), CIDList{ann}, true);
            ASSERT_TRUE(WaitBothIdle());
        } else {
            id = MadeAs({ann, dave}, "Made", false);
        }
        SendAndPollBoth();
        ASSERT_TRUE(Cached(id));
        ASSERT_EQ(EventTitleOn(second, id), "Made");
        for (const auto& [names, title] : {std::pair<CIDList, const char*>{CIDList{ann}, "Ann alone"},
                                           std::pair<CIDList, const char*>{CIDList{ann, dave}, "Back"}}) {
            TAutoPtr<CScheduleEvent> here = Cached(id);
            ASSERT_TRUE(here);
            here->GetAttendees() = names;
            here->GetInfo().SetTitle(title);
            SaveEventHere(*here);
            ASSERT_TRUE(WaitBothIdle());
            SendAndPollBoth();
        }
        SendAndPollBoth();
        EXPECT_EQ(EventTitleOn(server, id), "Back");
        EXPECT_EQ(EventTitleOn(second, id), "Back");
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->GetInfo().GetTitle(), "Back");
        EXPECT_EQ(here->GetReconcileState(), RS_InStep);
        EXPECT_FALSE(AnythingOnRecord(id));
        EXPECT_FALSE(service.HasChangesSent(kDeletedOnServerKind, id)) << "a note to make it there stays";
        EXPECT_EQ(Shown(answering), "");
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
