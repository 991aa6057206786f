// The worker's life: connect and hello, the failures of both, sessions, the
// drain of the queue by priority and the lost connection reported once.
#include <gtest/gtest.h>

#include <thread>

#include "comm/CommThread.h"
#include "comm/ObjectWaiter.h"
#include "comm/WorkerMessages.h"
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

TEST_F(CommThreadTest, HelloErrorIsShownOnceAndTheWorkerWaitsForTheStop)
{
    server.SetFault(1, Fault::Error(4000));
    remote->Connect();
    // The connect ends as soon as the hello failed; the message and the
    // report of the loss follow on the worker.
    for (int i = 0; i < 500 && window.Count(WM_QD_CONNECTIONLOST) == 0; ++i) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_NE(prompt.Questions()[0].text.find("shutting down"), std::string::npos);
    EXPECT_EQ(window.Count(WM_QD_CONNECTIONLOST), 1u);
    EXPECT_EQ(window.Count(WM_QD_CONNECTED), 0u);
    EXPECT_EQ(window.Count(WM_QD_WORKERENDED), 0u);
    EXPECT_FALSE(remote->IsConnected());
    remote->Disconnect();
    Pump();
    EXPECT_EQ(window.Count(WM_QD_WORKERENDED), 1u);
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
    WaitIdle(std::chrono::milliseconds(500));
    Pump();
    EXPECT_EQ(window.Count(WM_QD_CONNECTIONLOST), 1u);
    EXPECT_FALSE(remote->IsConnected());
    EXPECT_EQ(server.RequestsFor(5).size(), 1u);
}

TEST(ObjectWaiter, DeliversMessagesWhileWaitingAndReturnsOnTheSignal)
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
    EXPECT_GE(window.Count(WM_USER + 1), 1u);

    struct CountingWaiter : CObjectWaiter {
        int timeouts = 0;
        bool OnTimeout() override { return ++timeouts == 3; }
    } counting;
    CSyncEvent never;
    EXPECT_FALSE(counting.Wait(never, 10));
    EXPECT_EQ(counting.timeouts, 3);
    queue.Pump();
    SetMessageQueue(nullptr);
}

}  // namespace
