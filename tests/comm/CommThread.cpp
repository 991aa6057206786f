// The worker's life: connect and hello, the failures of both, sessions, the
// drain of the queue by priority and the lost connection reported once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "comm/CommThread.h"
#include "comm/ObjectWaiter.h"
#include "comm/WorkerMessages.h"
#include "model/Alarm.h"
#include "model/Contact.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/model/DateTimeTestZone.h"

namespace {

using testserver::Fault;

class CommThreadTest : public WorkerTest {
protected:
    ScopedTimeZone zone{"UTC"};
};

TEST_F(CommThreadTest, ConnectSaysHelloAndReportsConnected)
{
    server.SetServerName("Central");
    server.SetEmailConfigured(true);
    ASSERT_TRUE(remote->Connect());
    EXPECT_TRUE(remote->IsConnected());
    EXPECT_EQ(remote->GetName(), "Central");
    EXPECT_TRUE(remote->IsEmailConfigured());
    ASSERT_EQ(server.RequestsFor(1).size(), 1u);
    EXPECT_EQ(server.RequestsFor(1)[0].clientID, "CLIENT");
    Pump();
    EXPECT_EQ(window.Count(WM_QD_CONNECTED), 1u);
    // A second connect starts no second worker.
    CCommThread* worker = remote->GetWorker();
    EXPECT_TRUE(remote->Connect());
    EXPECT_EQ(remote->GetWorker(), worker);
    EXPECT_EQ(server.ConnectionCount(), 1);

    remote->Disconnect();
    EXPECT_FALSE(remote->IsConnected());
    Pump();
    EXPECT_EQ(window.Count(WM_QD_WORKERENDED), 1u);
    EXPECT_EQ(window.Count(WM_QD_CONNECTIONLOST), 0u);
}

TEST_F(CommThreadTest, RefusedConnectionEndsTheWorkerWithoutHello)
{
    remote->SetPort(1);  // nothing listens there
    EXPECT_FALSE(remote->Connect());
    EXPECT_EQ(remote->GetWorker(), nullptr);
    EXPECT_FALSE(remote->IsConnected());
    Pump();
    EXPECT_EQ(window.Count(WM_QD_WORKERENDED), 1u);
    EXPECT_EQ(window.Count(WM_QD_CONNECTIONLOST), 0u);
    EXPECT_TRUE(prompt.Questions().empty());
}

TEST_F(CommThreadTest, AFailedHelloEndsTheWorkerAndTheConnectAnswersFalse)
{
    struct Case {
        const char* what;
        Fault fault;
        const char* message;  // part of the message shown
    };
    const Case cases[] = {
        {"error reply, socket left connected", Fault::Error(4000), "shutting down"},
        {"reply mark of another version", Fault::Mark(11), "not compatible"},
        {"reset inside the reply", Fault::ResetAfter(6), "Unknown error code from server: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetFault(1, Fault(c.fault).Times(1));
        CScriptedPrompt answering;
        // Should the connect hang, the stop ends the worker after 10 s and
        // the time taken shows it.
        std::atomic<bool> returned{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 1000 && !returned; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            remote->StopEvent().Set();
        });
        const auto start = std::chrono::steady_clock::now();
        const bool connected = remote->Connect();
        returned = true;
        watchdog.join();
        EXPECT_FALSE(connected);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(remote->GetWorker(), nullptr);
        EXPECT_FALSE(remote->IsConnected());
        // The worker ended by itself; the loss was reported once, and the
        // error, posted before the connect ended, shows on this thread once.
        ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_WORKERENDED) == 1; }));
        ASSERT_EQ(answering.Questions().size(), 1u);
        EXPECT_NE(answering.Questions()[0].text.find(c.message), std::string::npos) << answering.Questions()[0].text;
        EXPECT_EQ(window.Count(WM_QD_CONNECTIONLOST), 1u);
        EXPECT_EQ(window.Count(WM_QD_CONNECTED), 0u);
        remote->Disconnect();  // nothing left to stop
        Pump();
        EXPECT_EQ(window.Count(WM_QD_WORKERENDED), 1u);
        remote->StopEvent().Reset();
        window.Clear();
    }
    // The server is fine again: the next connect works.
    EXPECT_TRUE(remote->Connect());
}

TEST_F(CommThreadTest, SessionsOpenOnceAndCloseBeforeTheDisconnect)
{
    ASSERT_TRUE(ConnectAndOpen());
    EXPECT_TRUE(remote->IsSessionOpen());
    // The server counts a connection when its accept thread takes it, which
    // may come a little after the client's connect has returned.
    for (int i = 0; i < 2500 && server.ConnectionCount() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int connections = server.ConnectionCount();
    EXPECT_EQ(connections, 2);  // system and request
    remote->OpenSession("bob");
    EXPECT_EQ(server.ConnectionCount(), connections);
    EXPECT_EQ(server.OpenSessions().size(), 2u);
    remote->Disconnect();
    EXPECT_TRUE(server.OpenSessions().empty());
    EXPECT_FALSE(remote->IsSessionOpen());
}

TEST_F(CommThreadTest, QueuedOperationsDoNothingWhileNotConnected)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({}, 1000, 60));
    remote->SendCreateEvent(*event);
    PollAll(TimeRange(), CIDList{});
    EXPECT_TRUE(remote->GetQueue().IsEmpty());
    int32_t code = 0;
    std::string holder;
    CContact contact;
    EXPECT_EQ(remote->LockContact(contact, true, code, holder), 1);
}

TEST_F(CommThreadTest, UnchangedCountersSendOnlyTheCounterRequest)
{
    ASSERT_TRUE(ConnectAndOpen());
    std::array<int32_t, CK_Count> zero{};
    remote->CompareChangeCounters(zero, false);
    for (int kind = 0; kind < CK_Count; ++kind)
        remote->CommitChangeCounter(static_cast<ChangeKind>(kind));
    server.ClearRequests();
    PollAll(TimeRange(CDateTime(int64_t{0}), CDateTime(int64_t{86400})), CIDList{});
    ASSERT_TRUE(WaitIdle());
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, 5);
}

TEST_F(CommThreadTest, OnePollPerWindowWaitsAndADisconnectDropsTheQueue)
{
    ASSERT_TRUE(ConnectAndOpen());
    // The first poll holds the worker in an exchange the server never answers.
    server.SetFault(5, Fault::Silent().Times(1));
    // Counted before the poll: the worker may send it before we look.
    const size_t before = server.Requests().size();
    PollAll(TimeRange(), CIDList{});
    ASSERT_TRUE(server.WaitForRequests(before + 1, std::chrono::seconds(5)));
    PollAll(TimeRange(), CIDList{});
    PollAll(TimeRange(), CIDList{}, true);
    EXPECT_EQ(remote->GetQueue().GetCount(), 1u);
    remote->Poll(TimeRange(), CIDList{}, "ann", CIDList{}, false, false, false, false, kNoWindow);
    EXPECT_EQ(remote->GetQueue().GetCount(), 2u);
    remote->Disconnect();
    EXPECT_TRUE(remote->GetQueue().IsEmpty());
    EXPECT_EQ(server.RequestsFor(5).size(), 1u);
    remote->Disconnect();  // a second one does nothing
    Pump();
    EXPECT_EQ(window.Count(WM_QD_CONNECTIONLOST), 0u);
}

TEST_F(CommThreadTest, FailingExchangesReportTheLossOnceAndStopTheDrain)
{
    ASSERT_TRUE(ConnectAndOpen());
    server.SetFault(5, Fault::ResetAfter(4));
    PollAll(TimeRange(), CIDList{});
    PollAll(TimeRange(), CIDList{}, true);
    remote->SendNotifications();
    ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy(); }));
    EXPECT_EQ(window.Count(WM_QD_CONNECTIONLOST), 1u);
    EXPECT_FALSE(remote->IsConnected());
    EXPECT_EQ(server.RequestsFor(5).size(), 1u);
}

TEST_F(CommThreadTest, TwoFailingExchangesOfOneRequestReportOneLoss)
{
    // Two cached reminders the server has newer: the reminder step fetches
    // both, and both fetches fail once the connection is reset.
    AddName("ann");
    for (const char* id : {"al-1", "al-2"}) {
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(new CAlarm());
        alarm->UniqueID = id;
        alarm->AssociatedItemType = 0;
        alarm->Reconciled = RS_InStep;
        alarm->Revision = 1;
        service.AddAlarm(*alarm);
        server.PutAlarm(id, {{1, 2, 3}, 2, {}});
    }
    server.SetCounter(testserver::kReminders, 1);
    server.SetFault(42, Fault::ResetAfter(4));
    ASSERT_TRUE(ConnectAndOpen());
    PollAll(TimeRange(), CIDList{});
    ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy(); }));
    EXPECT_EQ(window.Count(WM_QD_CONNECTIONLOST), 1u);
}

TEST_F(CommThreadTest, OnceTheLossIsReportedTheDrainTakesNoFurtherRequest)
{
    ASSERT_TRUE(ConnectAndOpen());
    // An error reply gives the connection up although the socket stays up.
    server.SetFault(5, Fault::Error(5000).Times(1));
    {
        CHeldReply held(server, 5);
        PollAll(TimeRange(), CIDList{});
        ASSERT_TRUE(held.WaitArrived());
        remote->ChangePassword("ann", "n3w");
        remote->SendContactAddress("ann", "ann@example.org");
    }
    ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy(); }));
    EXPECT_TRUE(server.RequestsFor(44).empty());
    EXPECT_TRUE(server.RequestsFor(21).empty());
    EXPECT_EQ(remote->GetQueue().GetCount(), 2u);  // left for the disconnect
    EXPECT_FALSE(remote->HasUnfinishedRequests()) << "nothing will take them";
    remote->Disconnect();
    EXPECT_TRUE(remote->GetQueue().IsEmpty());
}

TEST_F(CommThreadTest, RequestsQueuedBeforeTheSessionOpensWaitForIt)
{
    ASSERT_TRUE(remote->Connect());  // hello done, no session yet
    const int32_t ann = AddName("ann");
    const TimeRange range(CDateTime(int64_t{0}), CDateTime(int64_t{86400}));
    PollAll(TimeRange(), CIDList{});
    remote->GetEventSummary(range, CIDList{ann}, window.GetSafeHwnd());
    remote->ChangePassword("ann", "n3w");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Pump();
    EXPECT_TRUE(remote->IsConnected());
    EXPECT_EQ(window.Count(WM_QD_CONNECTIONLOST), 0u);
    EXPECT_EQ(remote->GetQueue().GetCount(), 3u);
    EXPECT_TRUE(server.RequestsFor(5).empty());
    // Not taken yet, so not busy, but unfinished: what waits for the data
    // must go on waiting.
    EXPECT_FALSE(remote->IsBusy());
    EXPECT_TRUE(remote->HasUnfinishedRequests());

    remote->OpenSession("ann");
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(remote->HasUnfinishedRequests());
    EXPECT_EQ(server.RequestsFor(5).size(), 1u);
    EXPECT_EQ(server.RequestsFor(6).size(), 1u);
    EXPECT_EQ(server.RequestsFor(44).size(), 1u);
    EXPECT_EQ(window.Count(WM_QD_EVENTSUMMARYDONE), 1u);
    EXPECT_EQ(window.Count(WM_QD_CONNECTIONLOST), 0u);
}

TEST_F(CommThreadTest, ANamesOnlyPollLeavesTheQueuedConnectPollToFetchTheCatalogues)
{
    // The first log-in: the connect poll waits for the session, and the new
    // view asks for the names before it opens.
    ASSERT_TRUE(remote->Connect());
    remote->Poll(TimeRange(), CIDList{}, "ann", CIDList{}, false, false, false, false, kNoWindow);
    remote->Poll(TimeRange(), CIDList{}, "ann", CIDList{}, true, false, false, true, kNoWindow);
    EXPECT_EQ(remote->GetQueue().GetCount(), 2u);
    remote->OpenSession("ann");
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(server.RequestsFor(35).empty()) << "labels";
    EXPECT_FALSE(server.RequestsFor(12).empty()) << "permissions";
    EXPECT_FALSE(server.RequestsFor(11).empty()) << "names";
}

TEST_F(CommThreadTest, ALostConnectionLeavesNoSessionToCloseTwice)
{
    ASSERT_TRUE(ConnectAndOpen());
    server.SetFault(5, Fault::ResetAfter(4).Times(1));
    PollAll(TimeRange(), CIDList{});
    ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy(); }));
    remote->Disconnect();
    EXPECT_TRUE(remote->GetOpenSessions().empty());

    ASSERT_TRUE(ConnectAndOpen());
    EXPECT_EQ(remote->GetOpenSessions(), std::vector<std::string>{"ann"});
    server.ClearRequests();
    remote->Disconnect();
    EXPECT_EQ(server.RequestsFor(4).size(), 1u);
    EXPECT_TRUE(remote->GetOpenSessions().empty());
}

// Nothing that could re-enter the waiting code is delivered: posted
// messages wait for the next pump.
TEST(ObjectWaiter, DeliversNoMessageWhileWaitingAndReturnsOnTheSignal)
{
    CMessageQueue queue;
    SetMessageQueue(&queue);
    CMessageRecorder window;
    CSyncEvent event;
    std::thread poster([&] {
        for (int i = 0; i < 5; ++i) {
            PostMessage(window.GetSafeHwnd(), WM_USER + 1, i, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        event.Set();
    });
    CObjectWaiter waiter;
    EXPECT_TRUE(waiter.Wait(event));
    poster.join();
    EXPECT_EQ(window.Count(WM_USER + 1), 0u);
    EXPECT_EQ(queue.Pump(), 5u);

    struct CountingWaiter : CObjectWaiter {
        int timeouts = 0;
        bool OnTimeout() override { return ++timeouts == 3; }
    } counting;
    CSyncEvent never;
    EXPECT_FALSE(counting.Wait(never, 10));
    EXPECT_EQ(counting.timeouts, 3);
    SetMessageQueue(nullptr);
}

}  // namespace
