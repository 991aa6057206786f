/*
 * Exercises message ids, posting, sending and broadcasting with windows that record what reaches
 * them. A post puts a message and its optional payload in the fixture's queue, and Pump on the
 * test thread hands it to the window's WindowProc. A send from another thread goes through the
 * same queue but blocks its caller until the result is back. Payloads count their own destruction,
 * which shows who freed them and when. The queue has to be registered before the posts and sends,
 * which the fixture does.
 */
#include "platform/Messages.h"

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Counts its destruction, so a test sees a payload freed exactly once.
struct Tracked : MessagePayload {
    // The counter is held by reference, so it must outlive the payload. The fixture's queue
    // outlives the test body, so a test must pump or shut down the queue before its counter goes
    // out of scope.
    explicit Tracked(std::atomic<int>& freed, int value = 0) : freed(freed), value(value) {}
    ~Tracked() override { ++freed; }
    std::atomic<int>& freed;
    int value;
};

struct Received {
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    int payload;  // -1 without one
    bool operator==(const Received&) const = default;
};

// A window that logs its messages and answers with twice wParam, so a sender can tell a real
// result (21 gives 42) from the 0 of an undelivered send.
class Recorder : public CMessageWindow {
public:
    explicit Recorder(HWND parent = kNoWindow, bool keepPayloads = false) : m_keep(keepPayloads)
    {
        Create("Recorder", parent);
    }
    LRESULT WindowProc(WindowMessage& m) override
    {
        // A message without a payload makes this a cast of a null pointer, which yields null, and
        // the entry then records -1. The value is read before the payload is moved into kept;
        // without that move the payload stays with the message and is freed after the handler.
        const auto* tracked = dynamic_cast<Tracked*>(m.payload.get());
        got.push_back({m.message, m.wParam, m.lParam, tracked ? tracked->value : -1});
        if (m_keep)
            kept.push_back(std::move(m.payload));
        return static_cast<LRESULT>(m.wParam) * 2;
    }
    std::vector<Received> got;
    std::vector<std::unique_ptr<MessagePayload>> kept;

private:
    bool m_keep;
};

class Messages : public testing::Test {
protected:
    Messages() { SetMessageQueue(&queue); }
    // Runs before the queue member is destroyed, so the registered pointer does not outlive the
    // queue.
    ~Messages() override { SetMessageQueue(nullptr); }
    CMessageQueue queue;
};

TEST(RegisteredMessages, OneIdPerNameInTheRegisteredRange)
{
    const uint32_t a = RegisterWindowMessage("QD_ObjectAdded");
    const uint32_t b = RegisterWindowMessage("QD_ObjectChanged");
    EXPECT_GE(a, kFirstRegisteredMessage);
    EXPECT_LE(b, kLastRegisteredMessage);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessage("QD_ObjectAdded"), a);
    EXPECT_NE(RegisterWindowMessage("qd_objectadded"), a) << "names compare exactly";
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST(RegisteredMessages, ThreadsRegisteringOneNameGetOneId)
{
    std::vector<std::future<uint32_t>> ids;
    // The async policy forces real threads; the default policy could run the calls one after
    // another inside get() and there would be no race to test.
    for (int i = 0; i < 8; ++i)
        ids.push_back(std::async(std::launch::async, [] { return RegisterWindowMessage("QD_RaceName"); }));
    std::set<uint32_t> distinct;
    for (auto& id : ids)
        distinct.insert(id.get());
    EXPECT_EQ(distinct.size(), 1u);
}

TEST_F(Messages, PostedMessagesArriveInOrderWithTheirPayloads)
{
    std::atomic<int> freed{0};
    Recorder window;
    EXPECT_TRUE(PostMessage(window.GetSafeHwnd(), WM_USER + 1, 7, -3));
    EXPECT_TRUE(PostMessage(window.GetSafeHwnd(), WM_APP, 8, 4, std::make_unique<Tracked>(freed, 55)));
    EXPECT_TRUE(window.got.empty()) << "nothing before the pump";
    EXPECT_EQ(queue.Pump(), 2u);
    EXPECT_EQ(window.got, (std::vector<Received>{{WM_USER + 1, 7, -3, -1}, {WM_APP, 8, 4, 55}}));
    EXPECT_EQ(freed, 1) << "payload freed after its handler";
}

TEST_F(Messages, HandlerMayKeepThePayload)
{
    std::atomic<int> freed{0};
    Recorder window(kNoWindow, true);
    PostMessage(window.GetSafeHwnd(), WM_APP, 1, 0, std::make_unique<Tracked>(freed, 1));
    queue.Pump();
    EXPECT_EQ(freed, 0);
    window.kept.clear();
    EXPECT_EQ(freed, 1);
}

TEST_F(Messages, PayloadForAGoneWindowIsFreedAndNeverMisdelivered)
{
    // Two payloads take different ways out. The second is freed inside the refused post, so the
    // count is 1 at once; the first is already queued when its window dies and is freed only by
    // Pump, which brings the count to 2.
    std::atomic<int> freed{0};
    HWND gone = kNoWindow;
    {
        Recorder window;
        gone = window.GetSafeHwnd();
        EXPECT_TRUE(PostMessage(gone, WM_APP, 1, 0, std::make_unique<Tracked>(freed, 1)));
    }
    // Posting to the gone handle fails at once.
    EXPECT_FALSE(PostMessage(gone, WM_APP, 2, 0, std::make_unique<Tracked>(freed, 2)));
    EXPECT_EQ(freed, 1);
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(PostMessage(kNoWindow, WM_APP, 0, 0));

    Recorder newer;
    EXPECT_NE(newer.GetSafeHwnd(), gone) << "handles are not reused";
    // The stale message still counts as pumped although no window received it.
    EXPECT_EQ(queue.Pump(), 1u);
    EXPECT_TRUE(newer.got.empty());
    EXPECT_EQ(freed, 2);
}

TEST_F(Messages, BroadcastReachesTopLevelWindowsOnly)
{
    Recorder top1;
    Recorder top2;
    Recorder child(top1.GetSafeHwnd());
    // Windows made elsewhere in the process would also be counted, so the expected number is
    // relative: what exists besides top1 and top2, plus these two. The child is not part of the
    // list.
    const size_t others = GetTopLevelWindows().size() - 2;
    EXPECT_EQ(BroadcastMessage(WM_APP + 5, 9, 0), others + 2);
    std::atomic<int> freed{0};
    EXPECT_FALSE(PostMessage(HWND_BROADCAST, WM_APP + 6, 0, 0, std::make_unique<Tracked>(freed)))
        << "a payload cannot be shared by a broadcast";
    EXPECT_EQ(freed, 1);
    EXPECT_TRUE(PostMessage(HWND_BROADCAST, WM_APP + 7, 1, 2));
    queue.Pump();
    const std::vector<Received> expected{{WM_APP + 5, 9, 0, -1}, {WM_APP + 7, 1, 2, -1}};
    EXPECT_EQ(top1.got, expected);
    EXPECT_EQ(top2.got, expected);
    EXPECT_TRUE(child.got.empty());
}

TEST_F(Messages, SendFromAnotherThreadWaitsForThePump)
{
    Recorder window;
    auto result = std::async(std::launch::async, [&] { return SendMessage(window.GetSafeHwnd(), WM_APP, 21, 0); });
    // Waits until the send is really in the queue. Only then does the timeout below show a sender
    // blocked on delivery and not a thread that has yet to start.
    while (queue.GetPendingCount() == 0)
        std::this_thread::yield();
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    queue.Pump();
    EXPECT_EQ(result.get(), 42);
    // On the delivering thread a send is handled at once.
    EXPECT_EQ(SendMessage(window.GetSafeHwnd(), WM_APP, 5, 0), 10);
    EXPECT_EQ(SendMessage(kNoWindow, WM_APP, 5, 0), 0);
}

TEST_F(Messages, ShutdownReleasesWaitingSendersAndFreesQueuedPayloads)
{
    Recorder window;
    std::atomic<int> freed{0};
    PostMessage(window.GetSafeHwnd(), WM_APP, 1, 0, std::make_unique<Tracked>(freed));
    auto result = std::async(std::launch::async, [&] { return SendMessage(window.GetSafeHwnd(), WM_APP, 21, 0); });
    // Both the post and the send must be queued before the shutdown, so that it meets a payload to
    // free and a sender to release. The sender then gets 0, not the 42 the window would have
    // answered.
    while (queue.GetPendingCount() < 2)
        std::this_thread::yield();
    queue.Shutdown();
    EXPECT_EQ(result.get(), 0);
    EXPECT_EQ(freed, 1);
    EXPECT_FALSE(PostMessage(window.GetSafeHwnd(), WM_APP, 1, 0));
    EXPECT_TRUE(window.got.empty());
}

TEST_F(Messages, WorkerThreadsPostAndTheOwnerDelivers)
{
    Recorder window;
    const HWND hwnd = window.GetSafeHwnd();
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([hwnd, t] {
            for (int i = 0; i < 100; ++i)
                PostMessage(hwnd, WM_USER, static_cast<WPARAM>(t), i);
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(queue.Pump(), 400u);
    ASSERT_EQ(window.got.size(), 400u);
    // Each worker's messages keep their order.
    std::vector<LPARAM> next(4, 0);
    // wParam is the worker's number and lParam its running index, so next holds the index expected
    // from that worker. The workers may interleave freely; a lost, doubled or swapped message
    // within one worker breaks the count.
    for (const auto& r : window.got)
        EXPECT_EQ(r.lParam, next[r.wParam]++);
}

}  // namespace
