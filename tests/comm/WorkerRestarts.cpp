// A start keeps the current server alone: the other servers go and their
// names are bound to no server until the user connects to them again. An
// event of both servers' names whose change was pending then, or whose
// send's reply a server lost, still ends on both servers and here as the
// user left it, once, with the names it had, and nobody is asked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "cache/OLEDBImpl.h"
#include "comm/SentChanges.h"
#include "comm/Wire.h"
#include "comm/WorkerMessages.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/EarlierBuildCache.h"
#include "tests/comm/support/KillAtWrite.h"
#include "tests/comm/support/ServersFixture.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

using testserver::Fault;

// What the last send of the user's change met before the program ended.
enum class ChangeAtTheEnd { Offline, SecondsReplyLost, FirstsReplyLost, BothRepliesLost };

const char* Name(ChangeAtTheEnd before)
{
    switch (before) {
    case ChangeAtTheEnd::Offline: return "made offline";
    case ChangeAtTheEnd::SecondsReplyLost: return "the second server's reply lost";
    case ChangeAtTheEnd::FirstsReplyLost: return "the first server's reply lost";
    case ChangeAtTheEnd::BothRepliesLost: return "both servers' replies lost";
    }
    return "";
}

class WorkerRestartsTest : public ServersTest {
protected:
    // Both servers' copies name ann and dave as they were made.
    void ExpectNamesKept(const std::string& id)
    {
        for (const testserver::CTestServer* on : {&server, &second}) {
            const char* where = on == &server ? "the first server's copy" : "the second server's copy";
            EXPECT_TRUE(CopyNames(*on, id, "ann", "TestServer")) << where;
            EXPECT_TRUE(CopyNames(*on, id, "dave", "Second")) << where;
        }
    }

    // The user's change made, its sends (of command) meeting what before
    // says, then the program ended.
    // (A lost reply is cut after cutAfter of its bytes: none, or mid-way.)
    void ChangeThenEnd(ChangeAtTheEnd before, int32_t command, const std::function<void()>& change,
                       size_t cutAfter = 0)
    {
        if (before == ChangeAtTheEnd::Offline) {
            remote->Disconnect();
            remote2->Disconnect();
            change();
            return;
        }
        if (before != ChangeAtTheEnd::FirstsReplyLost)
            second.SetFault(command, Fault::ResetAfter(cutAfter).Times(1));
        if (before != ChangeAtTheEnd::SecondsReplyLost)
            server.SetFault(command, Fault::ResetAfter(cutAfter).Times(1));
        change();
        ASSERT_TRUE(WaitUntil([&] { return !server.HasFault(command) && !second.HasFault(command) && BothIdle(); }));
        remote->Disconnect();
        remote2->Disconnect();
    }

    // The start keeps the first server alone and sends it what is pending
    // (then afterThePass checks); then the user connects to the second
    // again, as the dialog does.
    void StartKeepingTheFirstThenReAddTheSecond(const std::string& id, const std::function<void()>& afterThePass,
                                                bool earlierBuilds = false)
    {
        if (earlierBuilds) {
            // That build's start kept the first alone, and its file keeps
            // nothing of which server the second's names were on, one
            // revision per event and no record of its sends.
            KeepFirstServerAlone();
            ASSERT_TRUE(StartOnEarlierBuildsFile(service, cache.Path(), earlierMark,
                                                 {"DROP TABLE IF EXISTS SentChanges",
                                                  "UPDATE Events SET Revision = " + std::to_string(keptRevision)}));
            remote->LoadFromDB(service.GetStore());
            if (TAutoPtr<CScheduleEvent> here = Cached(id))
                here->CollectServerNames();
        } else {
            StartAgainOnTheFile({id});
            KeepFirstServerAlone();
        }
        ASSERT_TRUE(ConnectAndOpen());
        SendAndPollBoth();
        afterThePass();
        ReAddSecond();
        ASSERT_TRUE(ConnectSecond());
        SendAndPollBoth();
        SendAndPollBoth();
    }

    // Another's change of both copies (theirs, on each), taken by the open's
    // check on the first server (and noted for the second as the copy
    // taken); then the user's change (remove: a delete, else an edit to
    // "Edited") with the second away and the first's reply cut after cutAfter
    // bytes; then the first connects alone and takes what is pending.
    void TakenFromTheFirstThenChangedWithTheSecondAway(const std::string& id,
                                                      const std::function<void(CScheduleEvent&)>& theirs,
                                                      bool remove, size_t cutAfter)
    {
        ASSERT_TRUE(server.ChangeEvent(id, theirs));
        ASSERT_TRUE(second.ChangeEvent(id, theirs));
        remote->CheckEventForUpdates(*Cached(id));
        ASSERT_TRUE(WaitBothIdle());
        remote2->Disconnect();
        ChangeThenEnd(
            ChangeAtTheEnd::FirstsReplyLost, remove ? wire::kDeleteEvent.number : wire::kUpdateEvent.number,
            [&] {
                if (remove) {
                    ASSERT_TRUE(DeleteEventHere(id));
                } else {
                    EditEventHere(id, "Edited");
                }
            },
            cutAfter);
        ASSERT_TRUE(ConnectAndOpen());
        SendAndPollBoth();
        remote->Disconnect();
    }

    // The second connects alone (its writes alone are counted), sends what
    // is pending and polls, and is killed at its worker's write; a killed
    // program starts again on the file. Whether it was killed.
    bool SecondsConnectKilledAt(int write, const std::string& id)
    {
        const bool killed = KilledAtWrite(write, [&] {
            if (!ConnectSecond())
                return;
            service.SendUnreconciledEvents();
            remote2->Poll(PollRange(), CIDList{dave}, "ann", CIDList{}, true, false, false, false,
                          window.GetSafeHwnd());
        });
        if (killed) {
            remote->GetQueue().Clear();
            remote2->GetQueue().Clear();
            StartAgainOnTheFile({id});
        }
        return killed;
    }

    // The user's delete, or edit to "Edited", holds on both servers and here,
    // once, nothing left on record; no event was refused.
    void ExpectTheUsersChangeEverywhere(const std::string& id, bool remove)
    {
        if (remove) {
            EXPECT_FALSE(server.GetEvent(id));
            EXPECT_FALSE(second.GetEvent(id)) << "the second server never got the delete";
            service.ClearEventCache();
            EXPECT_FALSE(Cached(id)) << "the event came back";
            EXPECT_FALSE(AnythingOnRecord(id));
        } else {
            ExpectEverywhere(id, "Edited");
        }
        EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 0u);
    }

    ScopedTimeZone zone{"America/New_York"};
    // The revision an earlier build kept of the event (its one field), and
    // the mark that build left on the file (1252: the previous release's).
    int32_t keptRevision = 0;
    int32_t earlierMark = 0;
};

// An edit of an event of both servers, pending or its reply lost at the end:
// the start's pass to the first server leaves the second server's name on
// the first's copy as it was, the second gets the edit once it is back, and
// a copy of ours is not taken for another's change.
TEST_F(WorkerRestartsTest, AnEditPendingAtAStartKeepingTheFirstServerEndsOnBothAsLeft)
{
    for (const ChangeAtTheEnd before :
         {ChangeAtTheEnd::Offline, ChangeAtTheEnd::SecondsReplyLost, ChangeAtTheEnd::FirstsReplyLost, ChangeAtTheEnd::BothRepliesLost}) {
        SCOPED_TRACE(Name(before));
        CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
        const std::string id = MadeOnBoth();
        ChangeThenEnd(before, wire::kUpdateEvent.number, [&] { EditEventHere(id, "Edited"); });
        StartKeepingTheFirstThenReAddTheSecond(id, [&] {
            EXPECT_TRUE(CopyNames(server, id, "dave", "Second")) << "the first server's copy after the start's pass";
        });
        EXPECT_EQ(Questions(answering), 0u);
        EXPECT_EQ(EventTitleOn(server, id), "Edited");
        EXPECT_EQ(EventTitleOn(second, id), "Edited");
        ExpectNamesKept(id);
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->GetInfo().GetTitle(), "Edited");
        EXPECT_EQ(here->GetReconcileState(), RS_InStep);
        EXPECT_TRUE(here->GetAttendees().Contains(dave) && here->GetAttendees().Contains(ann));
        EXPECT_FALSE(AnythingOnRecord(id));
        EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 0u);
        RemoveEverywhere(id);
    }
}

// A delete of an event of both servers pending at such a start: the first
// server takes it, and it is held for the second until that server is known
// again, which then takes it too; the event does not come back.
TEST_F(WorkerRestartsTest, ADeletePendingAtAStartKeepingTheFirstServerReachesTheSecondOnceBack)
{
    for (const ChangeAtTheEnd before : {ChangeAtTheEnd::Offline, ChangeAtTheEnd::SecondsReplyLost}) {
        SCOPED_TRACE(Name(before));
        CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
        const std::string id = MadeOnBoth();
        ChangeThenEnd(before, wire::kDeleteEvent.number, [&] { ASSERT_TRUE(DeleteEventHere(id)); });
        StartKeepingTheFirstThenReAddTheSecond(id, [&] {
            EXPECT_FALSE(server.GetEvent(id));
            service.ClearEventCache();
            TAutoPtr<CScheduleEvent> held = Cached(id);
            EXPECT_TRUE(held && held->IsDeleted()) << "the delete was not held for the second server";
        });
        EXPECT_EQ(Questions(answering), 0u);
        EXPECT_FALSE(server.GetEvent(id));
        EXPECT_FALSE(second.GetEvent(id)) << "the second server never got the delete";
        service.ClearEventCache();
        EXPECT_FALSE(Cached(id)) << "the event came back";
        EXPECT_FALSE(AnythingOnRecord(id));
        RemoveEverywhere(id);
    }
}

// The same changes made offline where the file is as an earlier build left
// it at its start, which kept the first server alone: dave is bound to no
// server and nothing says which server he was on. The change waits for his
// server as for one away: once the second is added again and binds him, it
// reaches the second too, the first's copy then names him with his server,
// and a delete does not come back.
TEST_F(WorkerRestartsTest, AChangeMadeOfflineBeforeAnEarlierBuildsStartKeepingTheFirstReachesTheSecondOnceBack)
{
    // That build's one revision: the first server's, or the second's. Where
    // another changed one server's copy, that is the one question, whose
    // "Yes" takes the other's change everywhere.
    const struct {
        const char* change;
        bool remove;
        bool secondsRevision;
        testserver::CTestServer* othersOn;
        int32_t mark;
    } rows[] = {
        {"a delete", true, false, nullptr, 0},
        {"an edit, the first's revision kept", false, false, nullptr, 0},
        {"an edit, the second's revision kept", false, true, nullptr, 0},
        {"an edit, the second's revision kept, the previous release's file", false, true, nullptr, 1252},
        {"an edit, the first's revision kept, another's on the second", false, false, &second, 0},
        {"an edit, the second's revision kept, another's on the first", false, true, &server, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.change);
        const bool remove = row.remove;
        const std::string last = row.othersOn != nullptr ? "Theirs" : "Edited";
        CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
        const std::string id = MadeOnBoth();
        keptRevision = (row.secondsRevision ? second : server).GetEvent(id)->revision;
        earlierMark = row.mark;
        if (row.othersOn != nullptr)
            ASSERT_TRUE(OthersEdit(*row.othersOn, id, "Theirs"));
        ChangeThenEnd(ChangeAtTheEnd::Offline, wire::kUpdateEvent.number, [&] {
            if (remove) {
                ASSERT_TRUE(DeleteEventHere(id));
            } else {
                EditEventHere(id, "Edited");
            }
        });
        StartKeepingTheFirstThenReAddTheSecond(id, [] {}, true);
        EXPECT_EQ(Questions(answering), row.othersOn != nullptr ? 1u : 0u);
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> here = Cached(id);
        if (remove) {
            EXPECT_FALSE(server.GetEvent(id));
            EXPECT_FALSE(second.GetEvent(id)) << "the second server never got the delete";
            EXPECT_FALSE(here) << "the event came back";
        } else {
            EXPECT_EQ(EventTitleOn(server, id), last);
            EXPECT_EQ(EventTitleOn(second, id), last);
            ExpectNamesKept(id);
            ASSERT_TRUE(here);
            EXPECT_EQ(here->GetInfo().GetTitle(), last);
            EXPECT_EQ(here->GetReconcileState(), RS_InStep);
        }
        EXPECT_FALSE(AnythingOnRecord(id));
        RemoveEverywhere(id);
    }
}

// Another's change of both copies, taken by the open's check on the first
// server (and noted for the second as the copy taken); then the user's edit
// or delete with the second away and the first's reply cut. The second's
// connect is killed at each of its worker's writes in turn, and the program
// starts again: the change reaches the second as one made over the copy
// taken, once, and nobody is asked (the only change since what the user saw
// is the user's own).
TEST_F(WorkerRestartsTest, AChangeOverACopyTakenFromTheFirstReachesTheSecondUnaskedWhereverItsConnectIsKilled)
{
    const int32_t bob = AddName("bob");
    const struct {
        const char* change;
        bool series;
        bool remove;
        size_t cutAfter;
    } rows[] = {
        {"an edit, the reply lost", false, false, 0},
        {"an edit, the reply cut mid-way", false, false, 7},
        {"an edit of a series, the reply cut mid-way", true, false, 7},
        {"a delete, the reply lost", false, true, 0},
        {"a delete of a series, the reply cut mid-way", true, true, 7},
    };
    for (const auto& row : rows) {
        for (int write = 1;; ++write) {
            SCOPED_TRACE(std::string(row.change) + ", killed at the worker's write " + std::to_string(write));
            ASSERT_LT(write, 40) << "the connect never ends";
            CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
            const std::string id = MadeOnBothAs(row.series);
            const TAutoPtr<CScheduleName> by = HeldName(bob);
            ASSERT_NO_FATAL_FAILURE(TakenFromTheFirstThenChangedWithTheSecondAway(
                id,
                [&](CScheduleEvent& event) {
                    event.GetInfo().SetTitle("Theirs");
                    event.GetInfo().SetModified(event.GetInfo().GetModified() + 60);
                    event.SetLastModifiedBy(by.get());
                },
                row.remove, row.cutAfter));
            const bool killed = SecondsConnectKilledAt(write, id);
            ASSERT_TRUE(ConnectBoth());
            SendAndPollBoth();
            SendAndPollBoth();
            EXPECT_EQ(Questions(answering), 0u);
            ExpectTheUsersChangeEverywhere(id, row.remove);
            RemoveEverywhere(id);
            if (HasFailure() || !killed)
                break;
        }
    }
}

// Another's change of both copies, taken by the open's check on the first
// server, that check's run killed at each of its writes in turn; after the
// start the user changes the event offline over what the cache shows, and
// both servers come back. A question comes only where the cache still shows
// the copy from before the other's change (both changed), and the user's
// change, kept as the last, ends on both servers once.
TEST_F(WorkerRestartsTest, AChangeAfterTheOpensCheckWasKilledAtAnyWriteIsAskedAboutOnlyWhereBothChanged)
{
    const int32_t bob = AddName("bob");
    const struct {
        const char* change;
        bool series;
        bool remove;
    } rows[] = {
        {"an edit", false, false},
        {"an edit of a series", true, false},
        {"a delete", false, true},
    };
    for (const auto& row : rows) {
        for (int write = 1;; ++write) {
            SCOPED_TRACE(std::string(row.change) + ", the check killed at the worker's write " +
                         std::to_string(write));
            ASSERT_LT(write, 40) << "the check never ends";
            // The user's change is the last: kept where asked.
            CScriptedPrompt answering({IDNO, IDNO, IDNO, IDNO});
            const std::string id = MadeOnBothAs(row.series);
            const TAutoPtr<CScheduleName> by = HeldName(bob);
            ASSERT_TRUE(OthersEdit(server, id, "Theirs", by.get()));
            ASSERT_TRUE(OthersEdit(second, id, "Theirs", by.get()));
            bool killed = false;
            {
                // The check runs on the user's thread: its writes count.
                CKillAtWrite killer(static_cast<COLEDBImpl&>(service.GetStore()), write, Ports(), true);
                try {
                    remote->CheckEventForUpdates(*Cached(id));
                } catch (const std::exception&) {
                    // The store refused the write: the process is gone.
                }
                ASSERT_TRUE(WaitUntil([&] { return killer.Killed() || BothIdle(); }));
                killed = killer.Killed();
                DisconnectAll();
            }
            if (killed) {
                remote->GetQueue().Clear();
                remote2->GetQueue().Clear();
                StartAgainOnTheFile({id});
            }
            const TAutoPtr<CScheduleEvent> shown = Cached(id);
            ASSERT_TRUE(shown);
            const bool sawTheirs = shown->GetInfo().GetTitle() == "Theirs";
            ChangeThenEnd(ChangeAtTheEnd::Offline, 0, [&] {
                if (row.remove) {
                    ASSERT_TRUE(DeleteEventHere(id));
                } else {
                    EditEventHere(id, "Edited");
                }
            });
            ASSERT_TRUE(ConnectBoth());
            SendAndPollBoth();
            SendAndPollBoth();
            // A delete here stands unasked.
            EXPECT_EQ(Questions(answering), sawTheirs || row.remove ? 0u : 1u)
                << (sawTheirs ? "the user saw the other's change" : "the user's change was made over the old copy");
            ExpectTheUsersChangeEverywhere(id, row.remove);
            RemoveEverywhere(id);
            if (HasFailure() || !killed)
                break;
        }
    }
}

// Another's change of both copies taken by the open's check on the first; the
// user's edit with the second away and the first's reply lost; then the
// second's connect is killed at each of its writes, and at the next start
// the second loses the reply to the edit. Another then puts the second's copy back exactly
// as the copy the cache had taken from the first (the same fields, modified
// time and changer), and the user changes the event again: both changed
// since the second held the user's edit, and the user is asked once.
TEST_F(WorkerRestartsTest, AnothersChangeBackToTheCopyTakenAfterOurEditIsAskedAboutWhereverTheConnectIsKilled)
{
    const int32_t bob = AddName("bob");
    for (const bool series : {false, true}) {
        for (int write = 1;; ++write) {
            SCOPED_TRACE(std::string(series ? "a series" : "one time") + ", killed at the worker's write " +
                         std::to_string(write));
            ASSERT_LT(write, 40) << "the connect never ends";
            // The user's change is the last: kept where asked.
            CScriptedPrompt answering({IDNO, IDNO, IDNO, IDNO});
            const std::string id = MadeOnBothAs(series);
            const TAutoPtr<CScheduleName> by = HeldName(bob);
            int64_t theirsModified = 0;
            const auto theirs = [&](CScheduleEvent& event) {
                event.GetInfo().SetTitle("Theirs");
                event.GetInfo().SetModified(theirsModified);
                event.SetLastModifiedBy(by.get());
            };
            // The first's copy sets the modified time both copies take.
            bool first = true;
            ASSERT_NO_FATAL_FAILURE(TakenFromTheFirstThenChangedWithTheSecondAway(
                id,
                [&](CScheduleEvent& event) {
                    if (std::exchange(first, false))
                        theirsModified = event.GetInfo().GetModified() + 60;
                    theirs(event);
                },
                false, 0));
            const bool killed = SecondsConnectKilledAt(write, id);
            second.SetFault(wire::kUpdateEvent.number, Fault::ResetAfter(0).Times(1));
            ASSERT_TRUE(ConnectBoth());
            SendAndPollBoth();
            SendAndPollBoth();
            EXPECT_EQ(Questions(answering), 0u);
            // (Where the second held the edit before the kill, no update met
            // the fault.)
            second.ClearFaults();
            ASSERT_TRUE(second.ChangeEvent(id, theirs));
            ChangeThenEnd(ChangeAtTheEnd::Offline, 0, [&] { EditEventHere(id, "Mine"); });
            ASSERT_TRUE(ConnectBoth());
            SendAndPollBoth();
            SendAndPollBoth();
            EXPECT_EQ(Questions(answering), 1u) << "another's change on the second taken for the copy taken";
            ExpectEverywhere(id, "Mine");
            RemoveEverywhere(id);
            if (HasFailure() || !killed)
                break;
        }
    }
}


// An event of both servers that the cache does not hold (out of the range
// polled), whose reminder the first server's poll brings: the event is loaded
// for it, the poll killed at each of its writes in turn. After the start the
// user edits the event offline and both servers come back: only the user
// changed it since it was loaded, and nobody is asked.
TEST_F(WorkerRestartsTest, AnEventLoadedForAReminderAndEditedIsNeverAskedAboutWhereverTheLoadIsKilled)
{
    for (int write = 1;; ++write) {
        SCOPED_TRACE("killed at the worker's write " + std::to_string(write));
        ASSERT_LT(write, 40) << "the poll never ends";
        CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
        ASSERT_TRUE(ConnectBoth());
        const std::string id = StoreCreateHere({ann, dave}, "Made", 400 * kDay);
        Cached(id)->SendPendingChange(true);
        ASSERT_TRUE(WaitBothIdle());
        // As a cache that never held it.
        DisconnectAll();
        service.RemoveEvent(Cached(id)->GetID());
        for (const char* on : {"TestServer", "Second"})
            worker::ForgetPerServer(id, on);
        ASSERT_FALSE(Cached(id));
        const std::string reminder = "al-" + id;
        server.PutAlarm(reminder, {AlarmReply(reminder, 1, id, {{"ann", 1}}, 400 * kDay), 1, {}});
        ASSERT_TRUE(ConnectAndOpen());
        const bool killed = KilledAtWrite(write, [&] {
            remote->Poll(PollRange(), CIDList{ann}, "ann", CIDList{}, true, false, false, false,
                         window.GetSafeHwnd());
        });
        if (killed)
            StartAgainOnTheFile({id});
        if (!Cached(id)) {
            // Killed before the event was kept: the next poll loads it.
            ASSERT_TRUE(ConnectAndOpen());
            SendAndPollBoth();
            remote->Disconnect();
        }
        ASSERT_TRUE(Cached(id));
        ChangeThenEnd(ChangeAtTheEnd::Offline, 0, [&] { EditEventHere(id, "Edited"); });
        ASSERT_TRUE(ConnectBoth());
        SendAndPollBoth();
        SendAndPollBoth();
        EXPECT_EQ(Questions(answering), 0u);
        ExpectTheUsersChangeEverywhere(id, false);
        DisconnectAll();
        server.RemoveAlarm(reminder);
        if (TAutoPtr<CAlarm> here = CachedReminder(reminder))
            service.RemoveAlarm(here->GetID());
        RemoveEverywhere(id);
        if (HasFailure() || !killed)
            break;
    }
}

}  // namespace
