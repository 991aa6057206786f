// Another user deletes one server's copy of an event of ann and dave, which
// both servers hold. The delete stands on that server; the other keeps the
// event as it holds it (with our change, if one was pending), and so does
// the cache at every poll; nobody is asked; later changes go to the other
// alone, unless the user's edit names a person of the deleting server again
// (it then gets the event made again); the user is told once of an edit
// meeting a delete; once the other's copy goes too, the event leaves the
// cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "comm/SentChanges.h"
#include "comm/Wire.h"
#include "model/RecurringInfo.h"
#include "model/ScheduleEvent.h"
#include "tests/comm/support/ServersFixture.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

class DeletedOnOneServerTest : public ServersTest {
protected:
    // That server's poll alone, as its timer makes it.
    void PollOn(const testserver::CTestServer& on)
    {
        CRemoteServer* remoteOn = &on == &server ? remote : remote2;
        remoteOn->Poll(PollRange(), CIDList{&on == &server ? ann : dave}, "ann", CIDList{}, true, false, false,
                       false, window.GetSafeHwnd());
        ASSERT_TRUE(WaitBothIdle());
    }

    // The title the cache shows, "(none)" when it holds no such event.
    std::string TitleHere(const std::string& id)
    {
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> here = Cached(id);
        return here && !here->IsDeleted() ? here->GetInfo().GetTitle() : std::string("(none)");
    }

    // The event gone from the cache and both servers, nothing of it on
    // record, no note of a delete.
    void ExpectGoneEverywhere(const std::string& id)
    {
        EXPECT_EQ(TitleHere(id), "(none)");
        EXPECT_EQ(EventTitleOn(server, id), "");
        EXPECT_EQ(EventTitleOn(second, id), "");
        EXPECT_FALSE(service.HasChangesSent(kDeletedOnServerKind, id)) << "a note of the delete stays";
        EXPECT_FALSE(AnythingOnRecord(id));
    }

    // The event settled as title here and on holder, in step with nothing on
    // record; the deleting server holds deletingTitle ("" when its delete stands).
    void ExpectSettledAs(const std::string& id, const std::string& title, const testserver::CTestServer& holder,
                         const testserver::CTestServer& deleting, const std::string& deletingTitle = "")
    {
        EXPECT_EQ(TitleHere(id), title);
        EXPECT_EQ(EventTitleOn(holder, id), title);
        EXPECT_EQ(EventTitleOn(deleting, id), deletingTitle) << "the copy deleted there is not as expected";
        EXPECT_EQ(Cached(id)->GetReconcileState(), RS_InStep);
        EXPECT_FALSE(AnythingOnRecord(id));
    }

    // The boxes telling the user that an edited event is gone from a server.
    static size_t GoneBoxes(const CScriptedPrompt& prompt)
    {
        return static_cast<size_t>(std::count_if(prompt.Questions().begin(), prompt.Questions().end(),
                                                 [](const auto& q) { return q.text.starts_with("Edited event"); }));
    }

    ScopedTimeZone zone{"America/New_York"};
    int32_t erin = testobjects::AddPersonName(service, "erin", "Second");
};

struct OneCopyCase {
    const char* name;
    bool series;
    bool onFirst;  // the first server's copy deleted, else the second's
    bool pending;  // our edit made offline before the delete, else none
    bool restart;  // the program started again before the later edit
};

TEST_F(DeletedOnOneServerTest, AnothersDeleteOfOneCopyStandsThereWhileTheOtherKeepsTheEventAndOurChange)
{
    const OneCopyCase cases[] = {
        {"one time, in step, on the first", false, true, false, false},
        {"one time, in step, on the second", false, false, false, true},
        {"one time, our edit pending, on the first", false, true, true, true},
        {"one time, our edit pending, on the second", false, false, true, false},
        {"series, in step, on the first", true, true, false, true},
        {"series, our edit pending, on the second", true, false, true, false},
    };
    for (const OneCopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES, IDYES, IDYES});
        const std::string id = MadeOnBothAs(c.series);
        testserver::CTestServer& deleting = c.onFirst ? server : second;
        testserver::CTestServer& other = c.onFirst ? second : server;
        if (c.pending) {
            DisconnectAll();
            EditEventHere(id, "Mine");
        }
        deleting.RemoveEvent(id);
        if (c.pending)
            ASSERT_TRUE(ConnectBoth());
        const std::string kept = c.pending ? "Mine" : "Made";
        // Each server's poll on its own, the deleting one's first: the cache
        // never lets the event go nor takes back an older copy.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            service.SendUnreconciledEvents();
            ASSERT_TRUE(WaitBothIdle());
            PollOn(deleting);
            EXPECT_EQ(TitleHere(id), kept) << "after the poll of the server that deleted it";
            PollOn(other);
            EXPECT_EQ(TitleHere(id), kept) << "after the other's poll";
        }
        EXPECT_EQ(EventTitleOn(deleting, id), "") << "the delete made there did not stand";
        EXPECT_EQ(EventTitleOn(other, id), kept);
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->GetReconcileState(), RS_InStep);
        EXPECT_EQ(here->GetInfo().GetRecurrence().GetType(), c.series ? CRecurringInfo::daily : CRecurringInfo::none);
        EXPECT_FALSE(AnythingOnRecord(id));
        EXPECT_FALSE(service.HasChangesSent(worker::kTakenElsewhereKind, id));
        EXPECT_FALSE(service.HasChangesSent(worker::kAwaitsLookKind, id));
        // Only a send of ours there learns of the delete, and is told once.
        EXPECT_EQ(GoneBoxes(answering), c.pending ? 1u : 0u);

        // A later edit goes to the server still holding it, and only there
        // (also from a new start: the delete there is on file).
        if (c.restart) {
            DisconnectAll();
            StartAgainOnTheFile({id});
            ASSERT_TRUE(ConnectBoth());
        }
        EditEventHere(id, "Later");
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        EXPECT_EQ(EventTitleOn(other, id), "Later");
        EXPECT_EQ(EventTitleOn(deleting, id), "") << "the copy deleted there came back";
        EXPECT_EQ(TitleHere(id), "Later");
        EXPECT_EQ(Cached(id)->GetReconcileState(), RS_InStep);
        EXPECT_EQ(GoneBoxes(answering), c.pending ? 1u : 0u) << "told again of the delete made there";

        // The other's copy deleted too: the event leaves, and nothing of it stays.
        other.RemoveEvent(id);
        SendAndPollBoth();
        SendAndPollBoth();
        EXPECT_EQ(TitleHere(id), "(none)");
        EXPECT_FALSE(service.HasChangesSent(kDeletedOnServerKind, id)) << "a note of the delete stays";
        EXPECT_EQ(Questions(answering), 0u);
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}

// Our edit pending while another deletes both copies: the event leaves the
// cache, nothing of it on record, nothing comes back. The user is told once
// that the edit met a delete, whether both servers refuse it at once or one
// after the other, a restart between; a later edit of ours meeting the
// other copy's delete is told of again.
TEST_F(DeletedOnOneServerTest, OurEditMeetingAnothersDeleteOfBothCopiesLetsTheEventGoAndIsToldOfOnce)
{
    enum class Way { BothBack, FirstBackAlone, FirstBackAloneThenRestart, LaterEditMeetsTheSecondsDelete };
    const std::pair<const char*, Way> cases[] = {
        {"both back at once", Way::BothBack},
        {"the first back alone, then the second", Way::FirstBackAlone},
        {"the first back alone, a restart, then the second", Way::FirstBackAloneThenRestart},
        {"the first's delete met, then a later edit meets the second's", Way::LaterEditMeetsTheSecondsDelete},
    };
    for (const auto& [name, way] : cases) {
        SCOPED_TRACE(name);
        CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
        const std::string id = MadeOnBothAs(false);
        DisconnectAll();
        EditEventHere(id, "Mine");
        server.RemoveEvent(id);
        if (way != Way::LaterEditMeetsTheSecondsDelete)
            second.RemoveEvent(id);
        if (way == Way::FirstBackAlone || way == Way::FirstBackAloneThenRestart) {
            ASSERT_TRUE(ConnectAndOpen());
            ASSERT_TRUE(WaitBothIdle());
            SendAndPollBoth();
            EXPECT_EQ(TitleHere(id), "Mine") << "gone while the second is away";
            EXPECT_EQ(GoneBoxes(answering), 1u);
            if (way == Way::FirstBackAloneThenRestart) {
                DisconnectAll();
                StartAgainOnTheFile({id});
                ASSERT_TRUE(ConnectAndOpen());
            }
            ASSERT_TRUE(ConnectSecond());
        } else {
            ASSERT_TRUE(ConnectBoth());
        }
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        if (way == Way::LaterEditMeetsTheSecondsDelete) {
            ASSERT_EQ(EventTitleOn(second, id), "Mine");
            DisconnectAll();
            EditEventHere(id, "Later");
            second.RemoveEvent(id);
            ASSERT_TRUE(ConnectBoth());
            ASSERT_TRUE(WaitBothIdle());
            SendAndPollBoth();
        }
        SendAndPollBoth();
        ExpectGoneEverywhere(id);
        EXPECT_EQ(GoneBoxes(answering), way == Way::LaterEditMeetsTheSecondsDelete ? 2u : 1u);
        EXPECT_EQ(Questions(answering), 0u);
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}

// Another's delete of the event on both servers (as any delete of theirs):
// each server's poll finds it gone, and after the second the event has left
// the cache, whichever server polls first, nothing of it on record.
TEST_F(DeletedOnOneServerTest, AnothersDeleteOfBothCopiesTakesTheEventOutAtTheLastPoll)
{
    for (const bool firstPollsFirst : {true, false}) {
        SCOPED_TRACE(firstPollsFirst ? "the first polls first" : "the second polls first");
        CScriptedPrompt answering({IDYES, IDYES});
        const std::string id = MadeOnBothAs(false);
        server.RemoveEvent(id);
        second.RemoveEvent(id);
        PollOn(firstPollsFirst ? server : second);
        PollOn(firstPollsFirst ? second : server);
        ExpectGoneEverywhere(id);
        EXPECT_EQ(answering.Questions().size(), 0u);
        RemoveEverywhere(id);
    }
}


// After another deleted the second's copy, the user's own delete of the
// event, or an edit taking dave off it, then the first's copy going: each
// reaches the first alone, nobody is told of the second's delete, and once
// the event has left the cache nothing of it stays on record.
TEST_F(DeletedOnOneServerTest, OurDeleteOrDavesRemovalAfterAnothersDeleteOfOneCopyLeavesNothingOnRecord)
{
    enum class Then { DeleteHere, DeleteHereOffline, DaveTakenOff };
    const std::pair<const char*, Then> cases[] = {
        {"our delete", Then::DeleteHere},
        {"our delete made offline before the other's", Then::DeleteHereOffline},
        {"dave taken off, then the first's copy deleted by another", Then::DaveTakenOff},
    };
    for (const auto& [name, then] : cases) {
        SCOPED_TRACE(name);
        CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
        const std::string id = MadeOnBothAs(false);
        if (then == Then::DeleteHereOffline) {
            DisconnectAll();
            ASSERT_TRUE(DeleteEventHere(id));
            second.RemoveEvent(id);
            ASSERT_TRUE(ConnectBoth());
        } else {
            second.RemoveEvent(id);
            PollOn(second);
            PollOn(server);
            ASSERT_EQ(TitleHere(id), "Made");
        }
        if (then == Then::DeleteHere)
            ASSERT_TRUE(DeleteEventHere(id));
        if (then == Then::DaveTakenOff) {
            TAutoPtr<CScheduleEvent> here = Cached(id);
            ASSERT_TRUE(here);
            here->GetAttendees() = {ann};
            here->GetInfo().SetTitle("Ann alone");
            SaveEventHere(*here);
            ASSERT_TRUE(WaitBothIdle());
            SendAndPollBoth();
            EXPECT_EQ(EventTitleOn(server, id), "Ann alone");
            EXPECT_EQ(TitleHere(id), "Ann alone");
            server.RemoveEvent(id);
        }
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        SendAndPollBoth();
        ExpectGoneEverywhere(id);
        EXPECT_EQ(GoneBoxes(answering), 0u);
        EXPECT_EQ(Questions(answering), 0u);
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}


// The deleting server lists the event again (the same unique id put back
// there, as it was or as another changed it): it holds the event once more,
// so our later edit goes to both, nobody is asked, and nothing of the
// delete stays on record.
TEST_F(DeletedOnOneServerTest, AnEventListedAgainWhereItWasDeletedIsSentThereAgain)
{
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "put back changed by another" : "put back as it was");
        CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
        const std::string id = MadeOnBothAs(false);
        const auto stored = second.GetEvent(id);
        ASSERT_TRUE(stored);
        second.RemoveEvent(id);
        PollOn(second);
        PollOn(server);
        ASSERT_EQ(TitleHere(id), "Made");
        second.PutEvent(id, *stored);
        if (changed)
            ASSERT_TRUE(OthersEdit(second, id, "Theirs"));
        PollOn(second);
        PollOn(server);
        EditEventHere(id, "Later");
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        SendAndPollBoth();
        EXPECT_EQ(TitleHere(id), "Later");
        EXPECT_EQ(EventTitleOn(server, id), "Later");
        EXPECT_EQ(EventTitleOn(second, id), "Later") << "not sent where it is listed again";
        EXPECT_FALSE(service.HasChangesSent(kDeletedOnServerKind, id)) << "a note of the delete stays";
        EXPECT_FALSE(AnythingOnRecord(id));
        EXPECT_EQ(Questions(answering), 0u);
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}


// Our edit pending for both while another deletes one copy: the deleting
// server back alone first (the other still away), then the other; or the
// second's delete known, and the second removed and added again as the
// Connect to Server dialog does before the edit. Our edit ends on the
// holder, the delete stands, and the user is told at most once.
TEST_F(DeletedOnOneServerTest, OurEditMeetsOneCopysDeleteWhileTheOtherServerIsAwayOrAfterTheDeleterIsAddedAgain)
{
    enum class Way { SecondBackAloneFirst, FirstBackAloneFirst, SecondReAdded };
    const std::pair<const char*, Way> cases[] = {
        {"the second deleted, back alone first", Way::SecondBackAloneFirst},
        {"the first deleted, back alone first", Way::FirstBackAloneFirst},
        {"the second deleted, removed and added again", Way::SecondReAdded},
    };
    for (const auto& [name, way] : cases) {
        SCOPED_TRACE(name);
        CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
        const std::string id = MadeOnBothAs(false);
        testserver::CTestServer& deleting = way == Way::FirstBackAloneFirst ? server : second;
        testserver::CTestServer& other = way == Way::FirstBackAloneFirst ? second : server;
        if (way == Way::SecondReAdded) {
            second.RemoveEvent(id);
            PollOn(second);
            remote2->Disconnect();
            KeepFirstServerAlone();
            ReAddSecond();
            ASSERT_TRUE(ConnectSecond());
            EditEventHere(id, "Mine");
        } else {
            DisconnectAll();
            EditEventHere(id, "Mine");
            deleting.RemoveEvent(id);
            ASSERT_TRUE(way == Way::FirstBackAloneFirst ? ConnectAndOpen() : ConnectSecond());
            service.SendUnreconciledEvents();
            ASSERT_TRUE(WaitBothIdle());
            PollOn(deleting);
            EXPECT_EQ(TitleHere(id), "Mine") << "gone while the other server is away";
            ASSERT_TRUE(way == Way::FirstBackAloneFirst ? ConnectSecond() : ConnectAndOpen());
        }
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        SendAndPollBoth();
        ExpectSettledAs(id, "Mine", other, deleting);
        // Told only where our edit met the delete, not after the re-add.
        EXPECT_EQ(GoneBoxes(answering), way == Way::SecondReAdded ? 0u : 1u);
        EXPECT_EQ(Questions(answering), 0u);
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}


// Ann's reminder of the event, and one copy deleted by another: the event
// stays with its bell and the reminder stays, whichever copy went.
TEST_F(DeletedOnOneServerTest, OneCopysDeleteLeavesTheEventsReminderAndItsBell)
{
    for (const bool onFirst : {true, false}) {
        SCOPED_TRACE(onFirst ? "the first's copy deleted" : "the second's copy deleted");
        CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
        const std::string id = MadeOnBothAs(false);
        TAutoPtr<CAlarm> alarm = StoreReminderOfEvent(id);
        ASSERT_TRUE(alarm);
        const std::string reminder = alarm->UniqueID;
        alarm->SendPendingChange();
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        (onFirst ? server : second).RemoveEvent(id);
        for (int round = 0; round < 2; ++round) {
            PollOn(onFirst ? server : second);
            PollOn(onFirst ? second : server);
        }
        EXPECT_EQ(TitleHere(id), "Made");
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        EXPECT_TRUE(here->HasReminderMark(ann)) << "the bell went";
        TAutoPtr<CAlarm> still = CachedReminder(reminder);
        EXPECT_TRUE(still) << "the reminder went";
        EXPECT_EQ(Questions(answering), 0u);
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}


// Both servers answer updates without a revision (version 1): our edit
// pending while another deletes one copy ends on the other, in step, the
// user told once; a later edit goes there alone.
TEST_F(DeletedOnOneServerTest, OneCopysDeleteMeetsOurEditOnServersOfVersionOne)
{
    server.SetUpdateReplyVersion(1);
    second.SetUpdateReplyVersion(1);
    for (const bool onFirst : {true, false}) {
        SCOPED_TRACE(onFirst ? "the first's copy deleted" : "the second's copy deleted");
        CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
        const std::string id = MadeOnBothAs(false);
        testserver::CTestServer& deleting = onFirst ? server : second;
        testserver::CTestServer& other = onFirst ? second : server;
        DisconnectAll();
        EditEventHere(id, "Mine");
        deleting.RemoveEvent(id);
        ASSERT_TRUE(ConnectBoth());
        for (const char* title : {"Mine", "Later"}) {
            SCOPED_TRACE(title);
            if (std::string(title) == "Later")
                EditEventHere(id, title);
            ASSERT_TRUE(WaitBothIdle());
            SendAndPollBoth();
            SendAndPollBoth();
            ExpectSettledAs(id, title, other, deleting);
        }
        EXPECT_EQ(GoneBoxes(answering), 1u);
        EXPECT_EQ(Questions(answering), 0u);
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}


// Our edit pending; another deletes the second's copy and edits the
// first's: asked once, about the first alone, and told once of the second's
// delete; either answer ends on the first and here alike.
TEST_F(DeletedOnOneServerTest, OneCopyDeletedTheOtherChangedByAnotherIsAskedAboutOnceWhereBothChanged)
{
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "theirs taken" : "ours kept");
        CScriptedPrompt answering({answer, answer, answer, answer});
        const std::string id = MadeOnBothAs(false);
        DisconnectAll();
        EditEventHere(id, "Mine");
        second.RemoveEvent(id);
        ASSERT_TRUE(OthersEdit(server, id, "Theirs"));
        ASSERT_TRUE(ConnectBoth());
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        SendAndPollBoth();
        const std::string kept = answer == IDYES ? "Theirs" : "Mine";
        ExpectSettledAs(id, kept, server, second);
        EXPECT_EQ(Questions(answering), 1u);
        EXPECT_LE(GoneBoxes(answering), 1u);
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}


// Our edit pending; another deletes the second's copy and edits the first's.
// The second refuses our edit only once the first's copy, taken at the
// question, is queued to it too: the user is told of the second's delete
// once, not again for the copy that follows.
TEST_F(DeletedOnOneServerTest, OneCopysDeleteIsToldOfOnceWhateverSendsQueuedBeforeItMeetIt)
{
    CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
    const std::string id = MadeOnBothAs(false);
    DisconnectAll();
    EditEventHere(id, "Mine");
    second.RemoveEvent(id);
    ASSERT_TRUE(OthersEdit(server, id, "Theirs"));
    std::atomic<bool> queued{false};
    second.BeforeAnswer(wire::kUpdateEvent.number, [this, &queued] {
        queued = WaitUntil([this] { return !remote2->GetQueue().IsEmpty(); });
    });
    ASSERT_TRUE(ConnectSecond());
    ASSERT_TRUE(ConnectAndOpen());
    ASSERT_TRUE(WaitBothIdle());
    SendAndPollBoth();
    SendAndPollBoth();
    EXPECT_TRUE(queued) << "the first's copy never went to the second";
    EXPECT_EQ(TitleHere(id), "Theirs");
    EXPECT_EQ(EventTitleOn(server, id), "Theirs");
    EXPECT_EQ(EventTitleOn(second, id), "");
    EXPECT_FALSE(AnythingOnRecord(id));
    EXPECT_EQ(Questions(answering), 1u) << Shown(answering);
    EXPECT_EQ(GoneBoxes(answering), 1u) << Shown(answering);
}

// After another deleted the second's copy, the user's edit names a person of
// the second again (dave taken off by one edit and added back by the next,
// or erin of the second added): the second gets the event made again, in
// step, nothing on record, and later edits reach both; the second away at
// the edit gets it when it is back, a restart between. An edit that leaves
// the second's persons as they were leaves the delete standing.
TEST_F(DeletedOnOneServerTest, AnEditNamingAPersonOfTheDeletingServerAgainMakesTheEventThereAgain)
{
    enum class Edit { DaveBack, ErinAdded, DaveAsHeWas };
    struct Case {
        const char* name;
        bool series;
        Edit edit;
        bool away;     // the second away at the edit, back later
        bool restart;  // the program started again before the second is back
    };
    const Case cases[] = {
        {"one time, dave added back", false, Edit::DaveBack, false, false},
        {"one time, erin added", false, Edit::ErinAdded, false, false},
        {"series, dave added back, the second away", true, Edit::DaveBack, true, false},
        {"one time, erin added, the second away, a restart", false, Edit::ErinAdded, true, true},
        {"series, erin added offline, a restart", true, Edit::ErinAdded, false, true},
        {"one time, dave as he was", false, Edit::DaveAsHeWas, false, false},
        {"series, dave as he was, the second away, a restart", true, Edit::DaveAsHeWas, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
        const std::string id = MadeOnBothAs(c.series);
        second.RemoveEvent(id);
        PollOn(second);
        PollOn(server);
        ASSERT_EQ(TitleHere(id), "Made");
        if (c.edit == Edit::DaveBack) {
            TAutoPtr<CScheduleEvent> here = Cached(id);
            ASSERT_TRUE(here);
            here->GetAttendees() = {ann};
            here->GetInfo().SetTitle("Ann alone");
            SaveEventHere(*here);
            ASSERT_TRUE(WaitBothIdle());
            SendAndPollBoth();
            ASSERT_EQ(EventTitleOn(server, id), "Ann alone");
        }
        if (c.away)
            remote2->Disconnect();
        if (c.restart)
            DisconnectAll();
        {
            TAutoPtr<CScheduleEvent> here = Cached(id);
            ASSERT_TRUE(here);
            if (c.edit == Edit::DaveBack)
                here->GetAttendees() = {ann, dave};
            if (c.edit == Edit::ErinAdded)
                here->GetAttendees().Add(erin);
            here->GetInfo().SetTitle("Again");
            SaveEventHere(*here);
        }
        if (remote->IsConnected()) {
            ASSERT_TRUE(WaitBothIdle());
            SendAndPollBoth();
        }
        if (c.restart) {
            DisconnectAll();
            StartAgainOnTheFile({id});
            ASSERT_TRUE(ConnectAndOpen());
            SendAndPollBoth();
        }
        if (c.away || c.restart)
            EXPECT_EQ(EventTitleOn(second, id), "") << "sent where it was not connected";
        if (!remote2->IsConnected())
            ASSERT_TRUE(ConnectSecond());
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        SendAndPollBoth();

        const bool again = c.edit != Edit::DaveAsHeWas;
        EXPECT_EQ(TitleHere(id), "Again");
        EXPECT_EQ(EventTitleOn(server, id), "Again");
        EXPECT_EQ(EventTitleOn(second, id), again ? "Again" : "") << "the second's copy made again, or not";
        if (again) {
            EXPECT_TRUE(CopyNames(second, id, "dave", "Second"));
            EXPECT_EQ(CopyNames(second, id, "erin", "Second"), c.edit == Edit::ErinAdded);
        }
        EXPECT_EQ(service.HasChangesSent(kDeletedOnServerKind, id), !again) << "the note of the delete";
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->GetReconcileState(), RS_InStep);
        EXPECT_EQ(here->GetInfo().GetRecurrence().GetType(), c.series ? CRecurringInfo::daily : CRecurringInfo::none);
        EXPECT_FALSE(AnythingOnRecord(id));

        // A later edit leaving the names as they are goes where the event is.
        EditEventHere(id, "Later");
        ASSERT_TRUE(WaitBothIdle());
        SendAndPollBoth();
        ExpectSettledAs(id, "Later", server, second, again ? "Later" : "");
        EXPECT_EQ(GoneBoxes(answering), 0u);
        EXPECT_EQ(Questions(answering), 0u);
        RemoveEverywhere(id);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
