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

    // The user's edit of the cached event: these names, retitled, stored and
    // queued.
    void EditNamesHere(const std::string& id, const CIDList& names, const std::string& title)
    {
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        here->GetAttendees() = names;
        here->GetInfo().SetTitle(title);
        SaveEventHere(*here);
    }
    // With dave (and ann) or ann alone.
    void EditNamesHere(const std::string& id, bool withDave, const std::string& title)
    {
        EditNamesHere(id, withDave ? CIDList{ann, dave} : CIDList{ann}, title);
    }
    // The edit made online, or offline with the program then started again
    // on its file and connected to ann's server; then what is pending goes
    // and both servers poll, where ann's is connected.
    void EditNamesAndSettle(const std::string& id, const CIDList& names, const std::string& title,
                            bool offlineThenRestart)
    {
        if (offlineThenRestart)
            DisconnectAll();
        EditNamesHere(id, names, title);
        if (offlineThenRestart) {
            StartAgainOnTheFile({id});
            ASSERT_TRUE(ConnectAndOpen());
        }
        if (remote->IsConnected()) {
            ASSERT_TRUE(WaitBothIdle());
            SendAndPollBoth();
        }
    }
    // The cache, read afresh, holds the event with the title, in step.
    void ExpectHereInStep(const std::string& id, const std::string& title)
    {
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here) << "the cache let the event go";
        EXPECT_EQ(here->GetInfo().GetTitle(), title);
        EXPECT_EQ(here->GetReconcileState(), RS_InStep);
    }
    // Nothing of the event's sends or per-server notes kept, nothing shown;
    // then the event goes everywhere.
    void ExpectNothingLeftThenRemove(const std::string& id, const CScriptedPrompt& answering)
    {
        EXPECT_FALSE(AnythingOnRecord(id));
        EXPECT_FALSE(service.HasChangesSent(kDeletedOnServerKind, id)) << "a note stays";
        EXPECT_EQ(Shown(answering), "");
        RemoveEverywhere(id);
    }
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
        EditNamesAndSettle(id, c.erinToo ? CIDList{ann, dave, erin} : CIDList{ann, dave}, "With dave",
                           c.when == When::OfflineAndRestart);
        ASSERT_FALSE(HasFatalFailure());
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
        EditNamesAndSettle(id, CIDList{ann}, "Ann alone", c.when == When::OfflineAndRestart);
        ASSERT_FALSE(HasFatalFailure());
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


// Two edits made while the second is away, the second undoing what the
// first did to its persons (or a delete following): once back, the second
// holds the event as the last edit left it, once, or not at all; the cache
// keeps nothing on record and asks nothing.
TEST_F(NewServerOfEventTest, TwoEditsWhileTheSecondIsAwayLeaveItAsTheLast)
{
    enum class First { TakeDaveOff, AddDave };
    enum class Then { AddDaveBack, TakeDaveOffAgain, Delete };
    struct Case {
        const char* name;
        First first;
        Then then;
        const char* onSecond;  // the second's copy at the end ("" none, null: as the answer)
        bool daveEdits = false;  // dave retitles the second's copy meanwhile
    };
    const Case cases[] = {
        {"dave taken off, added back", First::TakeDaveOff, Then::AddDaveBack, "Second edit"},
        {"dave taken off, the event deleted", First::TakeDaveOff, Then::Delete, ""},
        {"dave added, taken off again", First::AddDave, Then::TakeDaveOffAgain, ""},
        {"dave added, the event deleted", First::AddDave, Then::Delete, ""},
        {"dave taken off, dave's edit there, added back", First::TakeDaveOff, Then::AddDaveBack, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPrompt answering;
        const bool withDave = c.first == First::TakeDaveOff;
        const std::string id = withDave ? MadeAs({ann, dave}, "Made", false) : MadeAs({ann}, "Made", false);
        SendAndPollBoth();
        ASSERT_EQ(EventTitleOn(second, id), withDave ? "Made" : "");
        const size_t creates = second.RequestsFor(wire::kCreateEvent.number).size();
        const size_t held = second.EventIDs().size();

        remote2->Disconnect();
        if (c.daveEdits) {
            TAutoPtr<CScheduleEvent> theirs = Cached(id);
            ASSERT_TRUE(theirs);
            theirs->GetInfo().SetTitle("Dave's");
            second.SetLastRevision(second.LastRevision() + 1);
            theirs->GetInfo().SetRevision(second.LastRevision());
            second.PutEvent(*theirs, "dave");
        }
        const auto edit = [&](bool daveOn, const char* title) {
            EditNamesHere(id, daveOn, title);
            ASSERT_TRUE(WaitBothIdle());
        };
        edit(!withDave, "First edit");
        if (c.then == Then::Delete)
            ASSERT_TRUE(DeleteEventHere(id));
        else
            edit(c.then == Then::AddDaveBack, "Second edit");
        ASSERT_TRUE(WaitBothIdle());
        ASSERT_TRUE(ConnectSecond());
        ASSERT_TRUE(WaitBothIdle());
        // The pending change sent as the reconnect sends it, before any
        // poll of the second lists its copy.
        service.SendUnreconciledEvents();
        ASSERT_TRUE(WaitBothIdle());
        if (c.onSecond && !c.daveEdits)
            EXPECT_EQ(EventTitleOn(second, id), c.onSecond) << "the send alone left the second's copy behind";
        SendAndPollBoth();
        SendAndPollBoth();

        if (c.onSecond)
            EXPECT_EQ(EventTitleOn(second, id), c.onSecond);
        const bool onSecondAtEnd = !c.onSecond || *c.onSecond;
        EXPECT_EQ(second.EventIDs().size(), held + (onSecondAtEnd ? 1 : 0) - (withDave ? 1 : 0));
        // A create the second refuses as holding the event may go (the copy
        // may have gone meanwhile); one that made it is counted above.
        EXPECT_LE(second.RequestsFor(wire::kCreateEvent.number).size(), creates + 1);
        if (c.then == Then::Delete) {
            EXPECT_EQ(EventTitleOn(server, id), "");
            service.ClearEventCache();
            EXPECT_FALSE(Cached(id)) << "the cache still holds it";
        } else {
            const std::string onFirst = EventTitleOn(server, id);
            if (!c.daveEdits)
                EXPECT_EQ(onFirst, "Second edit");
            service.ClearEventCache();
            TAutoPtr<CScheduleEvent> here = Cached(id);
            ASSERT_TRUE(here);
            EXPECT_EQ(here->GetReconcileState(), RS_InStep);
            EXPECT_EQ(here->GetInfo().GetTitle(), onFirst);
        }
        EXPECT_FALSE(AnythingOnRecord(id));
        EXPECT_FALSE(service.HasChangesSent(kDeletedOnServerKind, id)) << "a note stays";
        // Both changed it: the user is asked once, and both servers and the
        // cache keep the answer.
        if (c.daveEdits) {
            EXPECT_EQ(Questions(answering), 1u) << Shown(answering);
            EXPECT_EQ(EventTitleOn(second, id), EventTitleOn(server, id));
        } else {
            EXPECT_EQ(Shown(answering), "");
        }
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}


// The second's answer to the create (dave added) or the delete (dave taken
// off) is lost: cut after the server carried it out, or the request dropped
// unserved. Once the second is back the event is there once, or gone; the
// cache is in step, nothing on record, nothing asked.
TEST_F(NewServerOfEventTest, ALostAnswerOfTheSecondLeavesTheEventThereOnceOrGone)
{
    struct Case {
        const char* name;
        bool addDave;  // else taken off
        testserver::Fault fault;
    };
    const Case cases[] = {
        {"dave added, the create's reply cut", true, testserver::Fault::ResetAfter(0).Times(1)},
        {"dave added, the create dropped", true, testserver::Fault::Drop().Times(1)},
        {"dave taken off, the delete's reply cut", false, testserver::Fault::ResetAfter(0).Times(1)},
        {"dave taken off, the delete dropped", false, testserver::Fault::Drop().Times(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPrompt answering;
        const std::string id = c.addDave ? MadeAs({ann}, "Made", false) : MadeAs({ann, dave}, "Made", false);
        SendAndPollBoth();
        const size_t held = second.EventIDs().size();

        second.SetFault(c.addDave ? wire::kCreateEvent.number : wire::kDeleteEvent.number, c.fault);
        EditNamesHere(id, c.addDave, "Edited");
        ASSERT_TRUE(WaitBothIdle());
        EXPECT_FALSE(second.HasFault(c.addDave ? wire::kCreateEvent.number : wire::kDeleteEvent.number))
            << "the second never met the send";
        second.ClearFaults();
        remote2->Disconnect();
        ASSERT_TRUE(ConnectSecond());
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        SendAndPollBoth();

        EXPECT_EQ(EventTitleOn(server, id), "Edited");
        EXPECT_EQ(EventTitleOn(second, id), c.addDave ? "Edited" : "");
        EXPECT_EQ(second.EventIDs().size(), c.addDave ? held + 1 : held - 1);
        ExpectHereInStep(id, "Edited");
        ExpectNothingLeftThenRemove(id, answering);
        if (HasFatalFailure())
            return;
    }
}

// A window's object of the event read while its create travelled still says
// "created" once the create was answered. Given dave, its edit is stored as
// the event's change (the cache's state); the second, which never had the
// event, gets it made once, not an update it refuses.
TEST_F(NewServerOfEventTest, DaveAddedOnAnObjectReadWhileTheCreateTravelledMakesTheEventOnTheSecond)
{
    CScriptedPrompt answering;
    const std::string id = MadeAs({ann}, "Alone", false);
    SendAndPollBoth();
    ASSERT_EQ(Cached(id)->GetReconcileState(), RS_InStep);
    const size_t creates = second.RequestsFor(wire::kCreateEvent.number).size();
    TAutoPtr<CScheduleEvent> read = Cached(id);
    ASSERT_TRUE(read);
    service.ClearEventCache();  // the window's object is no longer the cache's
    read->SetReconcileState(RS_Created);
    read->GetAttendees().Add(dave);
    read->GetInfo().SetTitle("With dave");
    worker::NoteNamedAgain(*read);
    EXPECT_TRUE(worker::MadeAgainOn(id, "Second")) << "the second is to get an update of an event it lacks";
    // Stored in the state the cache holds, as the application stores it.
    read->SetReconcileState(RS_InStep);
    SaveEventHere(*read);
    ASSERT_TRUE(WaitBothIdle());
    SendAndPollBoth();
    ExpectEverywhere(id, "With dave");
    EXPECT_EQ(second.RequestsFor(wire::kCreateEvent.number).size(), creates + 1);
    ExpectNothingLeftThenRemove(id, answering);
}

// The user edits the event again while the delete taking it off the second
// travels: a retitle reaches the first alone (the second lets its copy go,
// and is sent nothing it would refuse); dave added back makes it there anew.
TEST_F(NewServerOfEventTest, AnEditWhileTheSecondsCopyGoesReachesWhereItsPersonsAre)
{
    for (const bool daveBack : {false, true}) {
        SCOPED_TRACE(daveBack ? "dave added back" : "retitled");
        CScriptedPrompt answering;
        const std::string id = MadeAs({ann, dave}, "Made", false);
        SendAndPollBoth();
        ASSERT_EQ(EventTitleOn(second, id), "Made");
        {
            CHeldReply leave(second, wire::kDeleteEvent.number);
            EditNamesHere(id, false, "Ann alone");
            ASSERT_TRUE(leave.WaitArrived());
            EditNamesHere(id, daveBack, "Meanwhile");
        }
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        SendAndPollBoth();
        EXPECT_EQ(EventTitleOn(server, id), "Meanwhile");
        EXPECT_EQ(EventTitleOn(second, id), daveBack ? "Meanwhile" : "");
        ExpectHereInStep(id, "Meanwhile");
        ExpectNothingLeftThenRemove(id, answering);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
