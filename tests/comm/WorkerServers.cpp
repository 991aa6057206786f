// Our own sends are known per server: an event on two servers, each with
// revisions of its own; a create that one server has while the other is
// away; a server whose update replies carry no revision; and the window's
// check of an event that is still our create. Nobody is asked about a change
// that was our own, and nothing is made twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cache/OLEDBImpl.h"
#include "comm/SentChanges.h"
#include "comm/WorkerMessages.h"
#include "model/Alarm.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/db/DataSource.h"
#include "tests/comm/support/EarlierBuildCache.h"
#include "tests/comm/support/KillAtWrite.h"
#include "tests/comm/support/ServersFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeUnits.h"

namespace {

using testserver::Fault;

class WorkerServersTest : public ServersTest {
protected:
    // An event of both servers a worker read, under its row id, and what
    // the other server's worker did meanwhile: the event it fetched and
    // stored, and the id the store filed it under.
    struct Filed {
        std::string both;
        int32_t freed = 0;
        std::string theirs;
        int32_t filedUnder = 0;
    };
    // What the other server's worker does: lets the event go (taking its
    // server off the list of those still to be told, when named) and stores
    // another's event it fetched.
    void LetGoAndFileAnother(Filed& filed, const std::string& offList = {})
    {
        if (TAutoPtr<CScheduleEvent> event = Cached(filed.both); event && !offList.empty())
            service.RemoveServerToSend(*event, offList);
        service.RemoveEvent(filed.freed);
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({ann}, kDay, 3600, "Theirs"));
        event->SetReconcileState(RS_InStep);
        service.AddEvent(*event);
        filed.theirs = event->GetInfo().GetUniqueID();
        filed.filedUnder = event->GetID();
    }
    // The event read is gone, the other's is kept as it was stored.
    void ExpectOnlyTheirsKept(const Filed& filed)
    {
        ASSERT_FALSE(filed.theirs.empty()) << "nothing was let go";
        ASSERT_EQ(filed.filedUnder, filed.freed) << "the store filed the new event under an id of its own";
        service.ClearEventCache();
        EXPECT_FALSE(Cached(filed.both));
        TAutoPtr<CScheduleEvent> kept = Cached(filed.theirs);
        ASSERT_TRUE(kept) << "the new event was let go";
        EXPECT_EQ(kept->GetInfo().GetTitle(), "Theirs");
        EXPECT_EQ(kept->GetReconcileState(), RS_InStep);
    }

    // The event in step here with that title, and each server's copy too.
    void ExpectEverywhere(const std::string& id, const std::string& title)
    {
        EXPECT_EQ(EventTitleOn(server, id), title);
        EXPECT_EQ(EventTitleOn(second, id), title);
        EXPECT_EQ(server.EventCount(), 1u);
        EXPECT_EQ(second.EventCount(), 1u);
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->GetInfo().GetTitle(), title);
        EXPECT_EQ(here->GetReconcileState(), RS_InStep);
        EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 0u);
        EXPECT_FALSE(AnythingOnRecord(id));
    }

    // The event gone from both servers and the cache, nothing on record.
    void ExpectGoneEverywhere(const std::string& id)
    {
        EXPECT_FALSE(server.GetEvent(id));
        EXPECT_FALSE(second.GetEvent(id));
        service.ClearEventCache();
        EXPECT_FALSE(Cached(id));
        EXPECT_FALSE(AnythingOnRecord(id));
        EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 0u);
    }

    // The program started again on the file as a kill left it. A new
    // process knows no server as told of the event yet (the list is kept in
    // memory only).
    void StartAgainOnTheFile(const std::string& id)
    {
        ASSERT_NO_FATAL_FAILURE(SyncTest::StartAgainOnTheFile());
        remote2->LoadFromDB(service.GetStore());
        if (TAutoPtr<CScheduleEvent> here = Cached(id))
            here->CollectServerNames();
    }

    // The start keeps the current server alone (the others and their names'
    // bindings go), back: the user connects to the second again as the
    // Connect to Server dialog does (the server and its standard names
    // added, the entry listed).
    void ReAddSecondAsTheDialogDoes(bool back)
    {
        if (!back) {
            remote2->Disconnect();
            app.contactedServers.erase("Second");
            ASSERT_TRUE(service.RemoveServer(remote2->GetID()));
            return;
        }
        // The server lists its user, as a server does: its names are bound
        // again by that list.
        if (!daveListed) {
            CScheduleName name;
            name.SetUser(CUser("dave", "Second"));
            name.SetKind(CScheduleName::kKindPerson);
            second.AddName(name);
            daveListed = true;
        }
        service.AddServer(*remote2);
        contacted2->CreateStandardNames();
        app.contactedServers["Second"] = contacted2.get();
        // A server object of its own: nothing of the server fetched yet.
        for (int kind = 0; kind < CK_Count; ++kind)
            remote2->SetStoredCounter(static_cast<ChangeKind>(kind), -1);
    }

    // The end of a case: both disconnected, the event gone from both
    // servers, the window's messages cleared.
    void EndCase(const std::string& id)
    {
        DisconnectAll();
        server.RemoveEvent(id);
        second.RemoveEvent(id);
        window.Clear();
    }

    ScopedTimeZone zone{"America/New_York"};
    bool daveListed = false;
};

// Each server numbers its own revisions: an edit confirmed by both, then
// more edits, are ours on both, and a poll of each fetches nothing.
TEST_F(WorkerServersTest, EachServerKnowsOurEditsByItsOwnRevisions)
{
    ASSERT_TRUE(ConnectBoth());
    CScriptedPrompt answering({IDYES, IDYES, IDYES});  // Yes would take a server's copy
    const std::string id = CreateEventHere({ann, dave}, "First");
    ASSERT_TRUE(WaitBothIdle());
    for (const char* title : {"Second", "Third", "Fourth"}) {
        EditEventHere(id, title);
        ASSERT_TRUE(WaitBothIdle());
    }
    const size_t fetchesBefore = server.RequestsFor(wire::kFetchEvents.number).size() +
                                 second.RequestsFor(wire::kFetchEvents.number).size();
    SendAndPollBoth();
    EXPECT_EQ(Questions(answering), 0u);
    EXPECT_EQ(server.RequestsFor(wire::kFetchEvents.number).size() +
                  second.RequestsFor(wire::kFetchEvents.number).size(),
              fetchesBefore);
    ExpectEverywhere(id, "Fourth");
    // Each server's own revision is what the cache compares with it.
    TAutoPtr<CScheduleEvent> here = Cached(id);
    remote->Disconnect();
    EXPECT_EQ(worker::RevisionOn(*here, "TestServer"), server.GetEvent(id)->revision);
    EXPECT_EQ(worker::RevisionOn(*here, "Second"), second.GetEvent(id)->revision);
}

// A damaged record of a server's revision (another build's, a damaged
// disk's) names no revision: the event's own field stands, as with none.
TEST_F(WorkerServersTest, ARevisionRecordReadsWholeOrNotAtAll)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann, dave}, kDay, 3600, "Kept"));
    event->GetInfo().SetRevision(7);
    service.AddEvent(*event);
    const std::string& id = event->GetInfo().GetUniqueID();
    const std::pair<const char*, int32_t> rows[] = {{"5", 5},          {"5 4a2f", 5}, {"5x", 7}, {" 5", 7},
                                                    {"4294967301", 7}, {"", 7},       {"+5", 7}, {"5x 4a2f", 7}};
    for (const auto& [record, revision] : rows) {
        service.ReplaceChangesSent(worker::kServerRevisionKind, id, "Second", record);
        EXPECT_EQ(worker::RevisionOn(*event, "Second"), revision) << '"' << record << '"';
    }
}

// Another user deletes an event of both servers while it is changed here
// offline: at the reconnect, the first server back refuses the update and
// marks the event removed; the second server's worker must still take its
// part, so that the event leaves the cache, nothing is left on record and
// nothing is queued again at the next connect.
TEST_F(WorkerServersTest, AnEventDeletedOnBothServersLeavesTheCacheAfterAnEditHere)
{
    ASSERT_TRUE(ConnectBoth());
    CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
    const std::string id = CreateEventHere({ann, dave}, "First");
    ASSERT_TRUE(WaitBothIdle());
    ASSERT_EQ(EventTitleOn(second, id), "First");
    DisconnectAll();
    server.RemoveEvent(id);
    second.RemoveEvent(id);
    EditEventHere(id, "Second");
    for (int connect = 0; connect < 2; ++connect) {
        // The first server refuses before the second is back.
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(SendPending(Unsent::Events));
        ASSERT_TRUE(ConnectSecond());
        SendAndPollBoth();
        DisconnectAll();
    }
    EXPECT_FALSE(Cached(id));
    EXPECT_FALSE(AnythingOnRecord(id));
    EXPECT_FALSE(server.GetEvent(id));
    EXPECT_FALSE(second.GetEvent(id));
}

// Another user changes an event of both servers on both while it is changed
// here, offline or online: the user is asked once, whatever the order in
// which the servers' workers meet it, and the answer holds on both servers
// ("No" keeps ours everywhere, "Yes" takes theirs everywhere).
TEST_F(WorkerServersTest, AnEventChangedOnBothServersIsAskedAboutOnce)
{
    for (const bool online : {false, true})
        for (const int answer : {IDNO, IDYES}) {
            SCOPED_TRACE(std::string(online ? "edited online" : "edited offline") +
                         (answer == IDNO ? ", No" : ", Yes"));
            ASSERT_TRUE(ConnectBoth());
            CScriptedPrompt answering({answer, answer, answer});
            const std::string id = CreateEventHere({ann, dave}, "Ours");
            ASSERT_TRUE(WaitBothIdle());
            if (!online) {
                DisconnectAll();
            }
            for (testserver::CTestServer* on : {&server, &second})
                ASSERT_TRUE(on->ChangeEvent(id, [](CScheduleEvent& event) { event.GetInfo().SetTitle("Theirs"); }));
            EditEventHere(id, "Ours again");
            if (!online) {
                ASSERT_TRUE(ConnectBoth());
            }
            SendAndPollBoth();
            EXPECT_EQ(Questions(answering), 1u);
            ExpectEverywhere(id, answer == IDNO ? "Ours again" : "Theirs");
            EXPECT_FALSE(AnythingOnRecord(id));
            RemoveEverywhere(id);
        }
}

// The user keeps ours over another's change of the first server's copy while
// the second's worker stores that server's answer to ours, the first's
// answer coming in between: the "keep ours" noted for the second, still
// listed, is used up with that answer and does not stay to pass a later copy
// there unasked.
TEST_F(WorkerServersTest, AKeepOursNotedAsTheOtherServersAnswerIsStoredDoesNotStay)
{
    ASSERT_TRUE(ConnectBoth());
    const std::string id = CreateEventHere({ann, dave}, "Ours");
    ASSERT_TRUE(WaitBothIdle());
    DisconnectAll();
    ASSERT_TRUE(server.ChangeEvent(id, [](CScheduleEvent& event) { event.GetInfo().SetTitle("Theirs"); }));
    EditEventHere(id, "Ours again");
    CWorkerStop stop;
    CScriptedPrompt answering({IDNO});
    {
        // The second's update goes before the first's check asks; its answer
        // is stored while the question is up, and the second's worker stops
        // just before it takes the second off the list.
        CHeldReply secondsUpdate(second, wire::kUpdateEvent.number);
        ASSERT_TRUE(ConnectSecond());
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        remote2->SendUpdateEvent(*here);
        ASSERT_TRUE(secondsUpdate.WaitArrived());
        service.BeforeServerTakenOff(stop.Action());
        answering.onQuestion = [&](const std::string&) {
            secondsUpdate.Release();
            EXPECT_TRUE(stop.WaitReached());
        };
        ASSERT_TRUE(ConnectAndOpen());
        remote->SendUpdateEvent(*here);
        ASSERT_TRUE(WaitUntil([&] { return EventTitleOn(server, id) == "Ours again"; }));
        ASSERT_TRUE(WaitUntil([&] { return service.GetChangesSent(worker::kSentEvent, id, "TestServer").empty(); }));
        stop.Go();
        ASSERT_TRUE(WaitBothIdle());
    }
    SendAndPollBoth();
    EXPECT_EQ(Questions(answering), 1u);
    EXPECT_TRUE(service.GetChangesSent(worker::kKeptHereKind, id, "Second").empty()) << "a used-up keep-ours note stayed";
    ExpectEverywhere(id, "Ours again");
}

// A change of an event on both servers queued twice before either server
// answered (the edit's send, then a reconnect's): the first server's worker
// meets it twice, the second's answer is the last confirmation in between.
// The first worker's second answer then finds the list of servers empty as
// well, and the event in step: it stays so, and nothing is sent again.
TEST_F(WorkerServersTest, AChangeMetTwiceByOneServerStaysInStepWhenTheOtherConfirmsBetween)
{
    ASSERT_TRUE(ConnectBoth());
    const std::string id = CreateEventHere({ann, dave}, "Ours");
    ASSERT_TRUE(WaitBothIdle());
    std::atomic<int> takenOff{0};
    std::atomic<bool> inStepMeanwhile{false};
    {
        CHeldReply firstsUpdate(server, wire::kUpdateEvent.number);
        CHeldReply secondsUpdate(second, wire::kUpdateEvent.number);
        EditEventHere(id, "Ours again");
        ASSERT_TRUE(firstsUpdate.WaitArrived());
        ASSERT_TRUE(secondsUpdate.WaitArrived());
        service.SendUnreconciledEvents();
        // The first server's worker takes it off the list after each answer;
        // at the second, the second server's answer comes first.
        std::function<void()> atTakeOff = [&] {
            if (++takenOff == 1) {
                service.BeforeServerTakenOff(atTakeOff);
                return;
            }
            secondsUpdate.Release();
            const auto until = std::chrono::steady_clock::now() + DefaultWait();
            while (!inStepMeanwhile && std::chrono::steady_clock::now() < until) {
                TAutoPtr<CScheduleEvent> now = Cached(id);
                inStepMeanwhile = now && now->GetReconcileState() == RS_InStep;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        service.BeforeServerTakenOff(atTakeOff);
        firstsUpdate.Release();
        ASSERT_TRUE(WaitUntil([&] { return takenOff == 2; })) << "the first server's worker met the change once";
        ASSERT_TRUE(WaitBothIdle());
    }
    EXPECT_TRUE(inStepMeanwhile);
    service.ClearEventCache();
    TAutoPtr<CScheduleEvent> here = Cached(id);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->GetReconcileState(), RS_InStep);
    const size_t updates = server.RequestsFor(wire::kUpdateEvent.number).size() +
                           second.RequestsFor(wire::kUpdateEvent.number).size();
    SendAndPollBoth();
    EXPECT_EQ(server.RequestsFor(wire::kUpdateEvent.number).size() +
                  second.RequestsFor(wire::kUpdateEvent.number).size(),
              updates);
    ExpectEverywhere(id, "Ours again");
}

// An edit of an event on both servers that the second confirms while the
// first's answer is slow; the user changes the event again (an edit, or a
// delete), and the second's answer to that is slow in turn. The first's
// answer to the earlier edit comes once the event holds the later change:
// the first stays to be told of that one. Taken off the list, the second's
// answer (arriving while the first's send of the edit checks the event, or
// after the first's connection went at its delete) would find the list
// empty and mark the event in step (let it go), and the first would keep
// the earlier edit for good. Both servers end with the later change, unasked.
TEST_F(WorkerServersTest, AnAnswerToAnEarlierEditLeavesTheServerToBeToldOfTheLaterOne)
{
    CScriptedPrompt answering({IDYES, IDYES, IDYES});
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "then deleted" : "then edited");
        ASSERT_TRUE(ConnectBoth());
        const std::string id = CreateEventHere({ann, dave}, "First");
        ASSERT_TRUE(WaitBothIdle());
        {
            CHeldReply firstsEarlier(server, wire::kUpdateEvent.number);
            EditEventHere(id, "Earlier");
            ASSERT_TRUE(firstsEarlier.WaitArrived());
            ASSERT_TRUE(WaitUntil([&] { return EventTitleOn(second, id) == "Earlier" && !remote2->IsBusy(); }));
            CHeldReply secondsLater(second, deleted ? wire::kDeleteEvent.number : wire::kUpdateEvent.number);
            if (deleted)
                ASSERT_TRUE(DeleteEventHere(id));
            else
                EditEventHere(id, "Later");
            ASSERT_TRUE(secondsLater.WaitArrived());
            if (deleted) {
                server.SetFault(wire::kDeleteEvent.number, Fault::Drop().Times(1));
                firstsEarlier.Release();
                ASSERT_TRUE(WaitUntil([&] { return !server.RequestsFor(wire::kDeleteEvent.number).empty(); }));
                secondsLater.Release();
            } else {
                CHeldReply firstsCheck(server, wire::kFetchEvent.number);
                firstsEarlier.Release();
                ASSERT_TRUE(firstsCheck.WaitArrived()) << "the first server's worker sent the edit unchecked";
                secondsLater.Release();
                ASSERT_TRUE(WaitUntil([&] { return !remote2->IsBusy(); }));
            }
            ASSERT_TRUE(WaitUntil([&] { return BothIdle(); }));
        }
        remote->Disconnect();
        server.ClearFaults();
        ASSERT_TRUE(ConnectAndOpen());
        SendAndPollBoth();
        EXPECT_EQ(Questions(answering), 0u);
        if (deleted) {
            ExpectGoneEverywhere(id);
        } else {
            ExpectEverywhere(id, "Later");
        }
        RemoveEverywhere(id);
        window.Clear();
        if (HasFatalFailure())
            return;
    }
}

// An edit of an event on both servers meets another's change on the first
// only: the second took the edit before the first server's check asked, or
// was away then. "Yes" makes the other's change the last: the second gets
// it as an update from us, and the first never gets its own copy back (a new
// revision other clients read as a change). "No" sends the edit over the
// other's to the first, and the second keeps it; the keep is noted only for
// a server still to be told (one noted for the second, which has the edit,
// would never be met and would stay on record for good). Asked once either
// way, and nothing goes to the first once the answer is stored, at the next
// connect either (the list of servers still to be told is made afresh).
TEST_F(WorkerServersTest, AnAnswerOnOneServerOfTwoReachesTheOther)
{
    struct Row {
        bool secondAway;
        int answer;
        const char* last;
    };
    const Row rows[] = {
        {false, IDYES, "Theirs"},
        {false, IDNO, "Ours again"},
        {true, IDYES, "Theirs"},
        {true, IDNO, "Ours again"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.secondAway ? "the second away, " : "the second took the edit first, ") +
                     (row.answer == IDNO ? "No" : "Yes"));
        ASSERT_TRUE(ConnectBoth());
        CScriptedPrompt answering({row.answer, row.answer, row.answer});
        const std::string id = CreateEventHere({ann, dave}, "Ours");
        ASSERT_TRUE(WaitBothIdle());
        DisconnectAll();
        ASSERT_TRUE(server.ChangeEvent(id, [](CScheduleEvent& event) { event.GetInfo().SetTitle("Theirs"); }));
        EditEventHere(id, "Ours again");
        ASSERT_TRUE(ConnectAndOpen());
        if (row.secondAway) {
            service.SendUnreconciledEvents();
        } else {
            ASSERT_TRUE(ConnectSecond());
            // The first server's check waits until the second took the edit.
            CHeldReply check(server, wire::kFetchEvent.number);
            service.SendUnreconciledEvents();
            ASSERT_TRUE(check.WaitArrived());
            ASSERT_TRUE(WaitUntil([&] { return EventTitleOn(second, id) == "Ours again" && !remote2->IsBusy(); }));
        }
        ASSERT_TRUE(WaitBothIdle());
        EXPECT_EQ(Questions(answering), 1u);
        if (!row.secondAway)
            EXPECT_EQ(EventTitleOn(second, id), row.last) << "the second was not told of the answer";
        const size_t updatesOfFirst = server.RequestsFor(wire::kUpdateEvent.number).size();
        // The next connect of both.
        DisconnectAll();
        ASSERT_TRUE(ConnectBoth());
        SendAndPollBoth();
        EXPECT_EQ(Questions(answering), 1u);
        EXPECT_EQ(server.RequestsFor(wire::kUpdateEvent.number).size(), updatesOfFirst)
            << "the first server got an update once the answer was stored";
        ExpectEverywhere(id, row.last);
        RemoveEverywhere(id);
        window.Clear();
        if (HasFatalFailure())
            return;
    }
}

// Made while the second server is away, then edited, deleted or left alone
// before it comes back: the first server gets the create once and the edit
// as an update (or the delete), the second the event as it is then; no id
// refused, nothing reissued, nothing left on either server after a delete.
TEST_F(WorkerServersTest, ACreateIsACreateForEachServerUntilThatServerHasIt)
{
    enum class Meanwhile { Nothing, Edit, Delete };
    for (const Meanwhile meanwhile : {Meanwhile::Nothing, Meanwhile::Edit, Meanwhile::Delete}) {
        SCOPED_TRACE(meanwhile == Meanwhile::Nothing ? "nothing meanwhile"
                     : meanwhile == Meanwhile::Edit  ? "edited while the second server is away"
                                                     : "deleted while the second server is away");
        server.ClearRequests();
        ASSERT_TRUE(ConnectAndOpen());
        CScriptedPrompt answering({IDYES, IDYES, IDYES});
        const std::string id = CreateEventHere({ann, dave}, "First");
        ASSERT_TRUE(WaitBothIdle());
        ASSERT_EQ(EventTitleOn(server, id), "First");
        std::string last = "First";
        if (meanwhile == Meanwhile::Edit) {
            EditEventHere(id, "Second");
            ASSERT_TRUE(WaitBothIdle());
            EXPECT_EQ(EventTitleOn(server, id), "Second");
            last = "Second";
        } else if (meanwhile == Meanwhile::Delete) {
            EXPECT_TRUE(DeleteEventHere(id));
            ASSERT_TRUE(WaitBothIdle());
            EXPECT_FALSE(server.GetEvent(id));
        }
        // Started again while the second is still away: the list of servers
        // still to be told is made afresh from the event's names.
        remote->Disconnect();
        service.ClearEventCache();
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(SendPending(Unsent::Events));
        ASSERT_TRUE(ConnectSecond());
        SendAndPollBoth();
        EXPECT_EQ(Questions(answering), 0u);
        EXPECT_EQ(server.RequestsFor(wire::kCreateEvent.number).size(), 1u);
        if (meanwhile == Meanwhile::Delete) {
            EXPECT_EQ(server.EventCount(), 0u);
            EXPECT_EQ(second.EventCount(), 0u);
            service.ClearEventCache();
            EXPECT_FALSE(Cached(id));
            EXPECT_FALSE(AnythingOnRecord(id));
        } else {
            ExpectEverywhere(id, last);
        }
        EndCase(id);
        if (HasFatalFailure())
            return;
    }
}

// The program is killed at each write in turn of the servers' answers to a
// change of an event on both (and of what follows), started again on its
// file and edited offline: each server's copy is still known as ours, so
// the edit reaches both servers as an update; no id refused, nothing left on
// record. The changes: a create made while the second server was away, sent
// to it at its connect (the first server has it already), an edit that both
// servers take at once, the same edit where both servers' update replies
// carry no revision (protocol version 1), and a delete both servers take
// (the event then leaves both servers and the cache).
TEST_F(WorkerServersTest, ACreateForTheSecondServerKilledAtAnyWriteLeavesTheFirstServersCopyOurs)
{
    enum class Change { SecondCreate, Edit, EditVersionOne, Delete };
    const std::pair<Change, const char*> changes[] = {
        {Change::SecondCreate, "the second server's create"},
        {Change::Edit, "an edit on both"},
        {Change::EditVersionOne, "an edit on both, update replies of version 1"},
        {Change::Delete, "a delete on both"},
    };
    CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES, IDYES, IDYES});
    for (const CKillAtWrite::Mode mode : {CKillAtWrite::Mode::Kill, CKillAtWrite::Mode::RefuseOne})
    for (const auto& [change, label] : changes) {
        const bool edit = change != Change::SecondCreate;
        const int32_t replyVersion = change == Change::EditVersionOne ? 1 : 3;
        server.SetUpdateReplyVersion(replyVersion);
        second.SetUpdateReplyVersion(replyVersion);
        for (int write = 1;; ++write) {
            SCOPED_TRACE(std::string(label) +
                         (mode == CKillAtWrite::Mode::Kill ? ", killed at the worker's write "
                                                           : ", the store refuses the worker's write ") +
                         std::to_string(write));
            ASSERT_LT(write, 40) << "the change never ends";
            ASSERT_TRUE(ConnectAndOpen());
            if (edit) {
                ASSERT_TRUE(ConnectSecond());
            }
            const std::string id = CreateEventHere({ann, dave}, "First");
            ASSERT_TRUE(WaitBothIdle());
            ASSERT_EQ(EventTitleOn(server, id), "First");
            const bool killed = KilledAtWrite(
                write,
                [&] {
                    if (change == Change::Delete)
                        EXPECT_TRUE(DeleteEventHere(id));
                    else if (edit)
                        EditEventHere(id, "Second");
                    else if (ConnectSecond())
                        service.SendUnreconciledEvents();
                },
                mode);
            if (killed) {
                // A worker's failure ends the program (the main window's
                // answer to it); a refused write it did not raise does not.
                if (mode == CKillAtWrite::Mode::Kill || window.Count(WM_QD_WORKEREXCEPTION) > 0) {
                    StartAgainOnTheFile(id);
                }
                if (change != Change::Delete)
                    EditEventHere(id, "Edited");
                ASSERT_TRUE(ConnectBoth());
                SendAndPollBoth();
                if (change == Change::Delete) {
                    // The delete kept here goes out at the connect.
                    service.ClearEventCache();
                    EXPECT_FALSE(Cached(id));
                    EXPECT_FALSE(server.GetEvent(id));
                    EXPECT_FALSE(second.GetEvent(id));
                    EXPECT_FALSE(AnythingOnRecord(id));
                } else {
                    ExpectEverywhere(id, "Edited");
                }
                EXPECT_EQ(Questions(answering), 0u);
                DisconnectAll();
            }
            EndCase(id);
            if (HasFailure())
                return;
            if (!killed)
                break;
        }
    }
}

// An edit the second server took while the first was away: the event stays
// pending for the first, and a program started again on the file sends it
// to both. The second holds that very change at the revision the cache
// knows: stored again, its copy would get a revision that ann's other
// computer takes for another's change (its own edit offline then meets a
// false question).
TEST_F(WorkerServersTest, AnEditOneServerTookIsNotSentThereAgainByTheNextRun)
{
    CScriptedPrompt answering({IDYES, IDYES, IDYES});  // Yes would take a server's copy
    ASSERT_TRUE(ConnectBoth());
    const std::string id = CreateEventHere({ann, dave}, "First");
    ASSERT_TRUE(WaitBothIdle());
    remote->Disconnect();
    EditEventHere(id, "Mine");
    ASSERT_TRUE(WaitBothIdle());
    ASSERT_EQ(EventTitleOn(second, id), "Mine");
    const int32_t secondsRevision = second.GetEvent(id)->revision;
    const size_t updatesThere = second.RequestsFor(wire::kUpdateEvent.number).size();
    remote2->Disconnect();
    StartAgainOnTheFile(id);
    ASSERT_TRUE(ConnectBoth());
    SendAndPollBoth();
    EXPECT_EQ(Questions(answering), 0u);
    EXPECT_EQ(second.RequestsFor(wire::kUpdateEvent.number).size(), updatesThere);
    EXPECT_EQ(second.GetEvent(id)->revision, secondsRevision);
    ExpectEverywhere(id, "Mine");
}

// Another's event on both servers, new here, fetched by a poll of one server
// and then of the other, the program killed at each write in turn and
// started again on its file; its connect polls them in the same order. The
// cache keeps each server's own revision of the copy it stored (the one the
// kill left too), so that an edit here goes to both unasked.
TEST_F(WorkerServersTest, AFetchOfAnEventOnBothServersKilledAtAnyWriteKeepsEachServersRevision)
{
    TAutoPtr<CScheduleName> bob = HeldName(AddName("bob"));
    CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES});
    const TimeRange range(CDateTime(int64_t{0}), CDateTime(10 * kDay));
    for (const bool firstServerFirst : {true, false}) {
        const std::vector<std::pair<CRemoteServer*, int32_t>> inTurn =
            firstServerFirst ? std::vector<std::pair<CRemoteServer*, int32_t>>{{remote, ann}, {remote2, dave}}
                             : std::vector<std::pair<CRemoteServer*, int32_t>>{{remote2, dave}, {remote, ann}};
        // Each server's poll waits for the one before; false once killed.
        const auto pollInTurn = [&](const std::function<bool()>& killed) {
            for (const auto& [each, name] : inTurn) {
                each->Poll(range, CIDList{name}, "ann", CIDList{}, true, false, false, false, window.GetSafeHwnd());
                if (!WaitUntil([&] { return killed() || BothIdle(); }) || killed())
                    return;
            }
        };
        for (int write = 1;; ++write) {
            SCOPED_TRACE(std::string(firstServerFirst ? "the first server polled first" : "the second polled first") +
                         ", killed at the worker's write " + std::to_string(write));
            ASSERT_LT(write, 40) << "the polls never end";
            const std::string id = "theirs-" + std::to_string(firstServerFirst) + "-" + std::to_string(write);
            TAutoPtr<CScheduleEvent> theirs;
            theirs.Reset(NewEvent({ann, dave}, kDay, 3600, "Theirs"));
            theirs->SetOwner(bob.get());
            theirs->SetLastModifiedBy(bob.get());
            theirs->GetInfo().SetUniqueID(id);
            for (testserver::CTestServer* on : {&server, &second}) {
                on->SetLastRevision(on->LastRevision() + 1);
                theirs->GetInfo().SetRevision(on->LastRevision());
                on->PutEvent(*theirs);
            }
            ASSERT_TRUE(ConnectBoth());
            bool killed = false;
            {
                CKillAtWrite killer(static_cast<COLEDBImpl&>(service.GetStore()), write, Ports());
                pollInTurn([&] { return killer.Killed(); });
                ASSERT_TRUE(WaitUntil([&] { return killer.Killed() || BothIdle(); }));
                killed = killer.Killed();
                DisconnectAll();
            }
            if (killed) {
                StartAgainOnTheFile(id);
                ASSERT_TRUE(ConnectBoth());
                pollInTurn([] { return false; });
            } else {
                ASSERT_TRUE(ConnectBoth());
            }
            TAutoPtr<CScheduleEvent> here = Cached(id);
            ASSERT_TRUE(here) << "not fetched";
            EXPECT_EQ(worker::RevisionOn(*here, "TestServer"), server.GetEvent(id)->revision);
            EXPECT_EQ(worker::RevisionOn(*here, "Second"), second.GetEvent(id)->revision);
            EditEventHere(id, "Mine");
            ASSERT_TRUE(WaitBothIdle());
            EXPECT_EQ(Questions(answering), 0u);
            EXPECT_EQ(EventTitleOn(server, id), "Mine");
            EXPECT_EQ(EventTitleOn(second, id), "Mine");
            DisconnectAll();
            server.RemoveEvent(id);
            second.RemoveEvent(id);
            service.ClearEventCache();
            if (const int32_t cached = service.GetEventIDByUniqueID(id))
                service.RemoveEvent(cached);
            window.Clear();
            if (HasFailure())
                return;
            if (!killed)
                break;
        }
    }
}

// A server whose update replies carry no revision (protocol version 1): a
// second and third edit before any poll are still known as ours.
TEST_F(WorkerServersTest, AnUpdateReplyWithoutARevisionLeavesTheSendKnownAsOurs)
{
    server.SetUpdateReplyVersion(1);
    ASSERT_TRUE(ConnectAndOpen());
    CScriptedPrompt answering({IDYES, IDYES, IDYES});
    const std::string id = CreateEventHere({ann}, "First");
    ASSERT_TRUE(WaitIdle());
    for (const char* title : {"Second", "Third", "Fourth"}) {
        EditEventHere(id, title);
        ASSERT_TRUE(WaitIdle());
    }
    EXPECT_EQ(Questions(answering), 0u);
    EXPECT_EQ(EventTitleOn(server, id), "Fourth");
    // The poll brings the server's revision; the record of our sends goes.
    remote->Poll(TimeRange(CDateTime(int64_t{0}), CDateTime(10 * kDay)), CIDList{ann}, "ann", CIDList{}, true, false,
                 false, false, window.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    service.ClearEventCache();
    TAutoPtr<CScheduleEvent> here = Cached(id);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->GetInfo().GetTitle(), "Fourth");
    EXPECT_EQ(here->GetReconcileState(), RS_InStep);
    EXPECT_EQ(here->GetInfo().GetRevision(), server.GetEvent(id)->revision);
    EXPECT_FALSE(AnythingOnRecord(id));
    // Another edit, then another user deletes the event: the poll that
    // drops it drops the record of our send too.
    EditEventHere(id, "Fifth");
    ASSERT_TRUE(WaitIdle());
    server.RemoveEvent(id);
    remote->Poll(TimeRange(CDateTime(int64_t{0}), CDateTime(10 * kDay)), CIDList{ann}, "ann", CIDList{}, true, false,
                 false, false, window.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    service.ClearEventCache();
    EXPECT_FALSE(Cached(id));
    EXPECT_FALSE(AnythingOnRecord(id));
    EXPECT_EQ(Questions(answering), 0u);
}

// The same event deleted by another user while our edit's send is still on
// record (its reply carried no revision), the poll that drops it killed at
// each of its writes: the file never keeps the record without the event,
// and after the restart the next connect leaves neither.
TEST_F(WorkerServersTest, AnEventAnotherDeletedLeavesWithItsRecordWhereverThePollIsKilled)
{
    server.SetUpdateReplyVersion(1);
    CScriptedPrompt answering({IDYES, IDYES, IDYES});
    for (int write = 1;; ++write) {
        SCOPED_TRACE("killed at the worker's write " + std::to_string(write));
        ASSERT_LT(write, 40) << "the poll never ends";
        ASSERT_TRUE(ConnectAndOpen());
        const std::string id = CreateEventHere({ann}, "First");
        ASSERT_TRUE(WaitIdle());
        EditEventHere(id, "Second");
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(AnythingOnRecord(id)) << "the update's reply settled its record";
        server.RemoveEvent(id);
        const bool killed = KilledAtWrite(write, [&] { PollAll(PollRange(), CIDList{ann}, true); });
        if (killed) {
            StartAgainOnTheFile(id);
            if (!Cached(id))
                EXPECT_FALSE(AnythingOnRecord(id)) << "the record left without its event";
            ASSERT_TRUE(ConnectAndOpen());
            SendAndPollBoth();
            remote->Disconnect();
        }
        service.ClearEventCache();
        EXPECT_FALSE(Cached(id));
        EXPECT_FALSE(AnythingOnRecord(id));
        EXPECT_EQ(Questions(answering), 0u);
        if (HasFailure() || !killed)
            break;
    }
}

// A server whose update replies carry no revision; our edit's update never
// arrives, another user changes the event, and the reconnect that sends the
// edit is killed at each write in turn, then started again on its file: the
// user is asked before the edit goes ("No" keeps it), at most once more
// where the answer was not stored, and never about the send that reached
// the server before the kill; the edit ends on the server, once, nothing on
// record.
TEST_F(WorkerServersTest, AnEditThatNeverArrivedMeetsAnothersAndTheKilledResendIsNeverAskedAboutItself)
{
    server.SetUpdateReplyVersion(1);
    TAutoPtr<CScheduleName> bob = HeldName(AddName("bob"));
    for (int write = 1;; ++write) {
        SCOPED_TRACE("killed at the worker's write " + std::to_string(write));
        ASSERT_LT(write, 40) << "the resend never ends";
        CScriptedPrompt answering({IDNO, IDNO, IDNO});
        ASSERT_TRUE(ConnectAndOpen());
        const std::string id = CreateEventHere({ann}, "First");
        ASSERT_TRUE(WaitIdle());
        server.SetFault(wire::kUpdateEvent.number, Fault::Drop().Times(1));
        EditEventHere(id, "Mine");
        ASSERT_TRUE(EndSend(true));
        ASSERT_EQ(EventTitleOn(server, id), "First") << "the update arrived";
        ASSERT_TRUE(server.ChangeEvent(id, [&](CScheduleEvent& event) {
            event.GetInfo().SetTitle("Theirs");
            event.SetLastModifiedBy(bob.get());
        }));
        const int32_t theirs = server.GetEvent(id)->revision;
        ASSERT_TRUE(ConnectAndOpen());
        const bool killed = KilledAtWrite(write, [&] { service.SendUnreconciledEvents(); });
        const size_t askedBefore = Questions(answering);
        const bool sentBefore = server.GetEvent(id)->revision != theirs;
        EXPECT_LE(askedBefore, 1u);
        if (!killed) {
            EXPECT_EQ(askedBefore, 1u) << "asked";
        }
        if (sentBefore) {
            EXPECT_EQ(askedBefore, 1u) << "sent unasked";
            EXPECT_EQ(EventTitleOn(server, id), "Mine");
        }
        if (killed) {
            ASSERT_NO_FATAL_FAILURE(SyncTest::StartAgainOnTheFile());
        }
        // The start again's connect (or the next one), and its poll.
        ASSERT_TRUE(ConnectAndOpen());
        SendAndPollBoth();
        remote->Disconnect();
        const size_t askedAfter = Questions(answering) - askedBefore;
        if (sentBefore || !killed)
            EXPECT_EQ(askedAfter, 0u) << "asked about its own send";
        else if (askedBefore == 0)
            EXPECT_EQ(askedAfter, 1u) << "asked after the start again";
        else
            EXPECT_LE(askedAfter, 1u) << "asked after the start again";
        EXPECT_EQ(EventTitleOn(server, id), "Mine");
        EXPECT_EQ(server.EventCount(), 1u);
        EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 0u);
        service.ClearEventCache();
        if (TAutoPtr<CScheduleEvent> here = Cached(id)) {
            EXPECT_EQ(here->GetInfo().GetTitle(), "Mine");
            EXPECT_EQ(here->GetReconcileState(), RS_InStep);
        } else {
            ADD_FAILURE() << "the event left the cache";
        }
        EXPECT_FALSE(AnythingOnRecord(id));
        server.RemoveEvent(id);
        if (const int32_t cached = service.GetEventIDByUniqueID(id))
            service.RemoveEvent(cached);
        window.Clear();
        if (HasFailure() || !killed)
            return;
    }
}

// Our create stored, its reply lost; the user edits the event offline (or
// not), another user changes it on the server; opening it back online runs
// the window's check, which decides as the worker's path does: it asks where
// both changed, "No" keeps the edit (asked once, sent as an update), "Yes"
// takes the other's; with no edit here the other's is taken unasked.
TEST_F(WorkerServersTest, TheWindowsCheckOfOurCreateAsksWhereBothChangedIt)
{
    struct Row {
        bool editedHere;
        int answer;
        size_t questions;
        const char* last;
    };
    const Row rows[] = {
        {true, IDNO, 1, "Mine"},
        {true, IDYES, 1, "Theirs"},
        {false, IDYES, 0, "Theirs"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.editedHere ? "edited here, " : "not edited here, ") +
                     (row.answer == IDNO ? "No" : "Yes"));
        ASSERT_TRUE(ConnectAndOpen());
        server.SetFault(wire::kCreateEvent.number, Fault::ResetAfter(0).Times(1));
        const std::string id = CreateEventHere({ann}, "First");
        ASSERT_TRUE(EndSend(true));
        ASSERT_EQ(EventTitleOn(server, id), "First");
        if (row.editedHere)
            EditEventHere(id, "Mine");
        ASSERT_TRUE(server.ChangeEvent(id, [](CScheduleEvent& event) { event.GetInfo().SetTitle("Theirs"); }));

        CScriptedPrompt answering({row.answer, row.answer, row.answer});
        ASSERT_TRUE(ConnectAndOpen());
        {
            TAutoPtr<CScheduleEvent> opened = Cached(id);
            ASSERT_TRUE(opened);
            remote->CheckEventForUpdates(*opened);
        }
        EXPECT_EQ(Questions(answering), row.questions);
        ASSERT_TRUE(SendPending(Unsent::Events));
        remote->Poll(TimeRange(CDateTime(int64_t{0}), CDateTime(10 * kDay)), CIDList{ann}, "ann", CIDList{}, true,
                     false, false, false, window.GetSafeHwnd());
        ASSERT_TRUE(WaitIdle());

        EXPECT_EQ(Questions(answering), row.questions);
        EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 0u);
        EXPECT_EQ(server.EventCount(), 1u);
        EXPECT_EQ(EventTitleOn(server, id), row.last);
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> here = Cached(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->GetInfo().GetTitle(), row.last);
        EXPECT_EQ(here->GetReconcileState(), RS_InStep);
        EXPECT_EQ(here->GetInfo().GetRevision(), server.GetEvent(id)->revision);
        EXPECT_FALSE(AnythingOnRecord(id));
        remote->Disconnect();
        server.RemoveEvent(id);
        window.Clear();
        if (HasFatalFailure())
            return;
    }
}

// An edit of an event on both servers, made while the second server is away,
// or sent to both with the second's reply lost after it stored the edit: at
// the second's connect its check finds that copy ours and takes its
// revision, and the update's answer stores it. The program is killed at each
// write in turn of the second server's worker (the only one writing then),
// started again on its file: each server's copy is still known as ours, so
// nobody is asked and the next edit reaches both as an update. Keeping a
// server's revision is one write: split, a kill between left that server
// with none, and the next check took its copy for another's change.
TEST_F(WorkerServersTest, AKillAtAnyWriteOfTheSecondServersUpdateLeavesBothCopiesOurs)
{
    CScriptedPrompt answering({IDYES, IDYES, IDYES, IDYES, IDYES, IDYES});
    for (const bool replyLost : {false, true}) {
        for (int write = 1;; ++write) {
            SCOPED_TRACE(std::string(replyLost ? "the second's reply lost" : "edited while the second was away") +
                         ", killed at the worker's write " + std::to_string(write));
            ASSERT_LT(write, 40) << "the update never ends";
            ASSERT_TRUE(ConnectBoth());
            const std::string id = CreateEventHere({ann, dave}, "First");
            ASSERT_TRUE(WaitBothIdle());
            ASSERT_EQ(EventTitleOn(second, id), "First");
            if (replyLost) {
                second.SetFault(wire::kUpdateEvent.number, Fault::ResetAfter(0).Times(1));
                EditEventHere(id, "Second");
                ASSERT_TRUE(WaitUntil([&] { return EventTitleOn(second, id) == "Second" && BothIdle(); }));
                second.ClearFaults();
            } else {
                remote2->Disconnect();
                EditEventHere(id, "Second");
                ASSERT_TRUE(WaitBothIdle());
            }
            ASSERT_EQ(EventTitleOn(server, id), "Second");
            DisconnectAll();
            const bool killed = KilledAtWrite(write, [&] {
                if (ConnectSecond())
                    service.SendUnreconciledEvents();
            });
            if (killed) {
                StartAgainOnTheFile(id);
            }
            ASSERT_TRUE(ConnectBoth());
            SendAndPollBoth();
            ExpectEverywhere(id, "Second");
            EditEventHere(id, "Third");
            ASSERT_TRUE(WaitBothIdle());
            SendAndPollBoth();
            ExpectEverywhere(id, "Third");
            EXPECT_EQ(Questions(answering), 0u);
            EndCase(id);
            if (HasFailure())
                return;
            if (!killed)
                break;
        }
    }
}

// Our create stored by both servers, both replies lost, then edited here:
// at the next connect each server refuses the known id and takes the edit as
// an update. The first server's update is confirmed once the second's worker
// has found its copy ours, and the second's connection goes before its
// update: the second stays to be told, so its next connect still sends the
// edit (the first's confirmation set the event in step, and the edit never
// reached the second).
TEST_F(WorkerServersTest, AnEditAfterOurLostCreatesReachesTheServerWhoseUpdateNeverWent)
{
    CScriptedPrompt answering({IDYES, IDYES, IDYES});
    ASSERT_TRUE(ConnectBoth());
    server.SetFault(wire::kCreateEvent.number, Fault::ResetAfter(0).Times(1));
    second.SetFault(wire::kCreateEvent.number, Fault::ResetAfter(0).Times(1));
    const std::string id = CreateEventHere({ann, dave}, "First");
    ASSERT_TRUE(WaitBothIdle());
    ASSERT_EQ(EventTitleOn(server, id), "First");
    ASSERT_EQ(EventTitleOn(second, id), "First");
    DisconnectAll();
    server.ClearFaults();
    second.ClearFaults();
    EditEventHere(id, "Edited");
    ASSERT_TRUE(ConnectBoth());
    second.ClearRequests();
    // The second's worker reads its copy (ours) after the create, then the
    // connection goes at the check before its update.
    second.SetFault(wire::kFetchEvent.number, Fault::Drop().After(1).Times(1));
    server.BeforeReply(wire::kUpdateEvent.number, [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (second.RequestsFor(wire::kFetchEvent.number).size() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The second's worker stores what it found of its create meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    service.SendUnreconciledEvents();
    ASSERT_TRUE(WaitUntil([&] { return EventTitleOn(server, id) == "Edited" && BothIdle(); }));
    ASSERT_EQ(second.RequestsFor(wire::kUpdateEvent.number).size(), 0u);
    DisconnectAll();
    second.ClearFaults();
    ASSERT_TRUE(ConnectBoth());
    SendAndPollBoth();
    ExpectEverywhere(id, "Edited");
    EXPECT_EQ(Questions(answering), 0u);
}

// The same with a delete: our create of an event of both servers travels to
// the first server while the second has confirmed its own, and the user
// deletes the event meanwhile. The first's worker sends the delete once its
// create is answered, and the connection goes before it arrives; the
// second's delete is confirmed after that. The first stays to be told, so
// the event stays a delete here and its next connect deletes it there (let
// go here, the first server's copy came back with the next poll).
TEST_F(WorkerServersTest, ADeleteAfterOurCreateReachesTheServerWhoseDeleteNeverWent)
{
    ASSERT_TRUE(ConnectBoth());
    std::string id;
    {
        CHeldReply create(server, wire::kCreateEvent.number);
        id = CreateEventHere({ann, dave}, "First");
        ASSERT_TRUE(create.WaitArrived());
        ASSERT_TRUE(WaitUntil([&] { return worker::CreatedOn(id, "Second").has_value(); }));
        server.SetFault(wire::kDeleteEvent.number, Fault::Drop().Times(1));
        second.BeforeReply(wire::kDeleteEvent.number, [&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (server.RequestsFor(wire::kDeleteEvent.number).empty() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The first's worker gives its connection up meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
        ASSERT_TRUE(DeleteEventHere(id));
    }
    ASSERT_TRUE(WaitUntil([&] { return !second.GetEvent(id) && BothIdle(); }));
    ASSERT_TRUE(server.GetEvent(id));
    remote->Disconnect();
    server.ClearFaults();
    ASSERT_TRUE(ConnectAndOpen());
    SendAndPollBoth();
    ExpectGoneEverywhere(id);
}

// An event of both servers that another deleted leaves at each server's
// poll; the first server's worker lets it go and stores a new event of
// another, which the store files under the freed id, between the second
// server's read of the old event and its own letting go: the second must let
// go only the event it read, never the new one under its id.
TEST_F(WorkerServersTest, AnEventLetGoByBothServersTakesNoOtherEventFiledUnderItsIDSince)
{
    ASSERT_TRUE(ConnectBoth());
    const std::string both = CreateEventHere({ann, dave}, "Both");
    ASSERT_TRUE(WaitBothIdle());
    server.RemoveEvent(both);
    second.RemoveEvent(both);
    Filed meanwhile{both, Cached(both)->GetID()};
    service.BeforeSettle([&] { LetGoAndFileAnother(meanwhile); });
    remote2->Poll(TimeRange(CDateTime(int64_t{0}), CDateTime(10 * kDay)), CIDList{dave}, "ann", CIDList{}, true,
                  false, false, false, window.GetSafeHwnd());
    ASSERT_TRUE(WaitBothIdle());
    ExpectOnlyTheirsKept(meanwhile);
}

// The same after an answer: the second server's worker reads the event the
// answer is about, then lets it go by its row id, while the first server's
// worker let it go meanwhile (its server is off the list: the second is the
// last) and filed another under its id. After an update refused (the event
// deleted there; the user is told in a box meanwhile), a delete confirmed,
// and at the turn of an event the other server refused (the first then
// lets it go last).
TEST_F(WorkerServersTest, AnEventLetGoAfterAnAnswerTakesNoOtherEventFiledUnderItsIDSince)
{
    enum class Answer { UpdateRefused, DeleteConfirmed, RefusedElsewhere };
    CScriptedPrompt answering({IDOK, IDOK, IDOK, IDOK, IDOK, IDOK});
    Filed meanwhile;
    for (const Answer answer : {Answer::UpdateRefused, Answer::DeleteConfirmed, Answer::RefusedElsewhere}) {
        SCOPED_TRACE(answer == Answer::UpdateRefused     ? "update refused"
                     : answer == Answer::DeleteConfirmed ? "delete confirmed"
                                                         : "refused by the other server");
        ASSERT_TRUE(ConnectBoth());
        meanwhile = Filed{CreateEventHere({ann, dave}, "Both")};
        ASSERT_TRUE(WaitBothIdle());
        meanwhile.freed = Cached(meanwhile.both)->GetID();
        remote->Disconnect();
        const auto armAt = [&](int32_t command) {
            second.BeforeReply(command, [&] {
                service.BeforeSettle([&] { LetGoAndFileAnother(meanwhile, "TestServer"); });
            });
        };
        if (answer == Answer::DeleteConfirmed) {
            armAt(wire::kDeleteEvent.number);
            ASSERT_TRUE(DeleteEventHere(meanwhile.both));
        } else {
            server.RemoveEvent(meanwhile.both);
            second.RemoveEvent(meanwhile.both);
            if (answer == Answer::UpdateRefused)
                armAt(wire::kUpdateEvent.number);
            EditEventHere(meanwhile.both, "Edited");
        }
        ASSERT_TRUE(WaitBothIdle());
        if (answer == Answer::RefusedElsewhere) {
            // The edit lives on for the first, which may still hold it.
            ASSERT_EQ(Cached(meanwhile.both)->GetReconcileState(), RS_Changed);
            remote2->Disconnect();
            ASSERT_TRUE(ConnectAndOpen());
            ASSERT_TRUE(WaitBothIdle());
            service.BeforeSettle([&] { LetGoAndFileAnother(meanwhile, "Second"); });
            ASSERT_TRUE(SendPending(Unsent::Events));
        }
        ExpectOnlyTheirsKept(meanwhile);
        service.RemoveEvent(meanwhile.filedUnder);
        DisconnectAll();
        if (HasFatalFailure())
            return;
    }
}


// A reminder of ann on an event of both servers, sent to her server while
// the event's delete waits for the other's answer: that server's worker
// lets the event go with its reminders between our worker's read of the
// reminder and its streaming. The reminder goes with its event: nothing is
// sent for it, no record of a send is left, and the worker goes on.
class WorkerServersReminderTest : public WorkerServersTest {
protected:
    bool WorkerExceptionFails() const override { return true; }
};

TEST_F(WorkerServersReminderTest, AReminderWhoseEventLeavesAsItIsStreamedGoesWithItUnsent)
{
    ASSERT_TRUE(ConnectBoth());
    const auto firstIdle = [&] {
        return remote->GetQueue().IsEmpty() && !remote->IsBusy() && !remote->QueuedEvent().IsSet();
    };
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "its create" : "its update");
        const std::string id = CreateEventHere({ann, dave}, "Launch");
        ASSERT_TRUE(WaitBothIdle());
        TAutoPtr<CScheduleEvent> event = Cached(id);
        ASSERT_TRUE(event);
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(new CAlarm());
        alarm->AssociatedItemType = 1;
        alarm->AssociatedItemID = event->GetID();
        alarm->EventOccurance = event->GetInfo().GetStart();
        alarm->NextOccurance = alarm->EventOccurance - alarm->AdvanceNotice;
        alarm->DisplayAlarm = 1;
        alarm->ApplyToDataService();
        const std::string reminder = alarm->UniqueID;
        if (!create) {
            remote->SendCreateAlarm(*alarm);
            ASSERT_TRUE(WaitBothIdle());
            alarm.Reset(service.GetAlarmByUniqueID(reminder));
            ASSERT_TRUE(alarm && alarm->Reconciled == RS_InStep);
            alarm->AdvanceNotice = 900;
            alarm->NextOccurance = alarm->EventOccurance - 900;
            alarm->Reconciled = RS_Changed;
            alarm->PendingAction = CAlarm::PA_Edited;
            alarm->ApplyToDataService();
        }
        {
            CHeldReply held(second, wire::kDeleteEvent.number);
            ASSERT_TRUE(DeleteEventHere(id));
            ASSERT_TRUE(held.WaitArrived());
            ASSERT_TRUE(WaitUntil(firstIdle));
            ASSERT_TRUE(Cached(id)) << "let go before the second server's answer";
            service.BeforeEventRead(event->GetID(), [&] {
                held.Release();
                const auto deadline = std::chrono::steady_clock::now() + DefaultWait();
                while (Cached(id) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            });
            if (create)
                remote->SendCreateAlarm(*alarm);
            else
                remote->SendUpdateAlarm(*alarm);
            ASSERT_TRUE(WaitBothIdle());
        }
        EXPECT_FALSE(service.EventReadHookArmed()) << "the reminder was not streamed";
        EXPECT_FALSE(Cached(id));
        EXPECT_FALSE(AnythingOnRecord(id));
        alarm.Reset(service.GetAlarmByUniqueID(reminder));
        EXPECT_FALSE(alarm) << "kept without its event";
        EXPECT_FALSE(service.HasChangesSent(worker::kSentAlarm, reminder)) << "its send left on record";
        if (create) {
            EXPECT_FALSE(server.GetAlarm(reminder)) << "made on the server for an event gone";
        }
        if (HasFatalFailure())
            return;
    }
}


// The second server's worker reads an event of both servers changed here,
// fetches its copy (changed by others too), and, while its reply travels,
// the event as stored changes: the first server's worker asks ("Yes" takes
// the first's copy, of others of its own, which is still to go to the
// second), or the user edits it again (the first server away). The second
// decides on the event as stored now: it asks once, about that, and its
// answer holds on both servers.
TEST_F(WorkerServersTest, TheSecondServerAsksOnceAboutTheCopyTheFirstTook)
{
    enum class Meanwhile { FirstTakesTheirs, EditHere };
    struct Row {
        Meanwhile meanwhile;
        int secondsAnswer;
        const char* asked;  // the second server's question names it
        const char* last;
    };
    const Row rows[] = {
        {Meanwhile::FirstTakesTheirs, IDYES, "Theirs", "Another's"},
        {Meanwhile::FirstTakesTheirs, IDNO, "Theirs", "Theirs"},
        {Meanwhile::EditHere, IDNO, "Ours at last", "Ours at last"},
    };
    for (const Row& row : rows) {
        const bool firstAsks = row.meanwhile == Meanwhile::FirstTakesTheirs;
        SCOPED_TRACE(std::string(firstAsks ? "the first took its copy" : "edited here") +
                     (row.secondsAnswer == IDYES ? ", Yes on the second" : ", No on the second"));
        ASSERT_TRUE(ConnectBoth());
        std::vector<int> answers{row.secondsAnswer, row.secondsAnswer, row.secondsAnswer};
        if (firstAsks)
            answers.insert(answers.begin(), IDYES);
        CScriptedPrompt answering(answers);
        const std::string id = CreateEventHere({ann, dave}, "Ours");
        ASSERT_TRUE(WaitBothIdle());
        DisconnectAll();
        if (firstAsks)
            ASSERT_TRUE(server.ChangeEvent(id, [](CScheduleEvent& event) { event.GetInfo().SetTitle("Theirs"); }));
        ASSERT_TRUE(second.ChangeEvent(id, [](CScheduleEvent& event) { event.GetInfo().SetTitle("Another's"); }));
        EditEventHere(id, "Ours again");
        if (firstAsks)
            ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(ConnectSecond());
        {
            // The second server's check has read the event when its fetch
            // arrives; its reply waits until the event as stored changed.
            CHeldReply secondsCheck(second, wire::kFetchEvent.number);
            service.SendUnreconciledEvents();
            ASSERT_TRUE(secondsCheck.WaitArrived());
            if (firstAsks) {
                ASSERT_TRUE(WaitUntil([&] {
                    TAutoPtr<CScheduleEvent> here = Cached(id);
                    return Questions(answering) == 1 && here && here->GetInfo().GetTitle() == "Theirs";
                })) << "the first server's answer was not stored";
            } else {
                EditEventHere(id, "Ours at last");
            }
            secondsCheck.Release();
            ASSERT_TRUE(WaitBothIdle());
        }
        if (!firstAsks)
            ASSERT_TRUE(ConnectAndOpen());
        SendAndPollBoth();
        std::string asked;
        for (const auto& question : answering.Questions())
            asked += "[" + question.text + "] ";
        EXPECT_EQ(Questions(answering), firstAsks ? 2u : 1u) << asked;
        ASSERT_FALSE(answering.Questions().empty());
        EXPECT_NE(answering.Questions().back().text.find(row.asked), std::string::npos) << asked;
        ExpectEverywhere(id, row.last);
        RemoveEverywhere(id);
        window.Clear();
        if (HasFatalFailure())
            return;
    }
}

// The cache takes an event of both servers from one server alone: the
// check before the user opens it (on the acting name's server) after
// another's change reached both, or another's new event in one server's
// poll while the other is away, or loaded for ann's reminder of it. An edit
// made here over that copy is ours on the other server too, whose copy is
// the one taken: nobody is asked, and the edit reaches both.
TEST_F(WorkerServersTest, AnEditOverACopyTakenFromOneServerIsAskedAboutOnNeither)
{
    enum class Way { CheckBeforeOpen, PollWhileTheOtherIsAway, ReminderLoadsIt };
    for (const Way way : {Way::CheckBeforeOpen, Way::PollWhileTheOtherIsAway, Way::ReminderLoadsIt}) {
        SCOPED_TRACE(way == Way::CheckBeforeOpen           ? "the check before an open"
                     : way == Way::PollWhileTheOtherIsAway ? "one server's poll"
                                                           : "the event of a reminder");
        ASSERT_TRUE(ConnectBoth());
        CScriptedPrompt answering({IDYES, IDYES, IDYES});  // Yes would drop the edit
        std::string id;
        if (way == Way::CheckBeforeOpen) {
            id = CreateEventHere({ann, dave}, "Ours");
            ASSERT_TRUE(WaitBothIdle());
            for (testserver::CTestServer* on : {&server, &second})
                ASSERT_TRUE(on->ChangeEvent(id, [](CScheduleEvent& event) { event.GetInfo().SetTitle("Theirs"); }));
            TAutoPtr<CScheduleEvent> opened = Cached(id);
            EXPECT_EQ(remote->CheckEventForUpdates(*opened), 1);
        } else {
            id = PutOnBoth("Theirs");
            if (way == Way::PollWhileTheOtherIsAway) {
                remote2->Disconnect();
                PollAll(TimeRange(CDateTime(int64_t{0}), CDateTime(10 * kDay)), CIDList{ann}, true);
            } else {
                // A poll of days the event is not in: the reminder brings it.
                server.PutAlarm("al-" + id, {AlarmReply("al-" + id, 1, id, {{"ann", 1}}), 1, {}});
                server.SetCounter(testserver::kReminders, server.LastRevision());
                PollAll(TimeRange(CDateTime(20 * kDay), CDateTime(30 * kDay)), CIDList{ann}, true);
            }
            ASSERT_TRUE(WaitBothIdle());
        }
        ASSERT_TRUE(Cached(id));
        ASSERT_EQ(Cached(id)->GetInfo().GetTitle(), "Theirs");
        EditEventHere(id, "Mine");
        ASSERT_TRUE(WaitBothIdle());
        ASSERT_TRUE(ConnectSecond());
        SendAndPollBoth();
        EXPECT_EQ(Questions(answering), 0u);
        ExpectEverywhere(id, "Mine");
        RemoveEverywhere(id);
        window.Clear();
        if (HasFatalFailure())
            return;
    }
}

// An event of both servers made while the second was away, which the first
// took. The program ends and starts again: the start keeps only the current
// server (the second's names are bound to no server until it is back) and
// sends the first what is pending; the user then connects to the second
// again as the Connect to Server dialog does. The second gets the create,
// and its poll keeps the event.
TEST_F(WorkerServersTest, ACreateTheSecondServerMissedReachesItAfterARestart)
{
    ASSERT_TRUE(ConnectAndOpen());
    CScriptedPrompt answering({IDYES, IDYES, IDYES});
    const std::string id = CreateEventHere({ann, dave}, "Made");
    ASSERT_TRUE(WaitBothIdle());
    ASSERT_EQ(EventTitleOn(server, id), "Made");
    remote->Disconnect();
    StartAgainOnTheFile(id);
    ReAddSecondAsTheDialogDoes(false);
    ASSERT_TRUE(ConnectAndOpen());
    SendAndPollBoth();
    ASSERT_TRUE(Cached(id));
    ReAddSecondAsTheDialogDoes(true);
    ASSERT_TRUE(ConnectSecond());
    SendAndPollBoth();
    ASSERT_TRUE(Cached(id)) << "the second server's poll dropped it";
    SendAndPollBoth();
    EXPECT_EQ(Questions(answering), 0u);
    ExpectEverywhere(id, "Made");
    EXPECT_EQ(server.RequestsFor(wire::kCreateEvent.number).size(), 1u);
    EXPECT_EQ(server.RequestsFor(wire::kUpdateEvent.number).size(), 0u) << "the first server's copy sent again";
}

// The same start with an edit of an event of both servers made offline: the
// first server takes it at the start, the second once it is added again.
TEST_F(WorkerServersTest, AnEditMadeOfflineReachesTheSecondServerAddedAgainAfterARestart)
{
    ASSERT_TRUE(ConnectBoth());
    CScriptedPrompt answering({IDYES, IDYES, IDYES});
    const std::string id = CreateEventHere({ann, dave}, "Made");
    ASSERT_TRUE(WaitBothIdle());
    DisconnectAll();
    EditEventHere(id, "Edited");
    StartAgainOnTheFile(id);
    ReAddSecondAsTheDialogDoes(false);
    ASSERT_TRUE(ConnectAndOpen());
    SendAndPollBoth();
    ReAddSecondAsTheDialogDoes(true);
    ASSERT_TRUE(ConnectSecond());
    SendAndPollBoth();
    SendAndPollBoth();
    EXPECT_EQ(Questions(answering), 0u);
    ExpectEverywhere(id, "Edited");
}

}  // namespace
