/*
 * Checks how messages and their payloads travel from a post or send to a window's handler, and how
 * idle and timer calls come out of the event loop. Posts wait in a queue until events are
 * processed, a send on the window's own thread calls the handler directly, and a send from a
 * worker blocks until this thread pumps or shut-down begins. Payload destructions are counted, so
 * that one freed late, twice or not at all shows. Tests with a worker pump or shut down before
 * they join it.
 */
#include "platform/ui/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QDialog>
#include <QTimer>

#include "platform/ui/WinApp.h"
#include "platform/ui/Wnd.h"
#include "tests/support/QtApp.h"

namespace {

using namespace std::chrono_literals;

// The counter is held by reference and must outlive the payload; being atomic, it may be raised on
// whichever thread destroys the payload.
struct TrackedPayload : MessagePayload {
    explicit TrackedPayload(std::atomic<int>& freed, int value = 0) : freed(freed), value(value) {}
    ~TrackedPayload() override { ++freed; }
    std::atomic<int>& freed;
    int value;
};

class RecordingWindow : public CMessageWindow {
public:
    RecordingWindow() { Create("recorder", kNoWindow); }
    LRESULT WindowProc(WindowMessage& message) override
    {
        ++calls;
        lastMessage = message.message;
        // The message keeps its payload; a null or foreign one fails the cast and leaves lastValue
        // alone.
        if (auto* tracked = dynamic_cast<TrackedPayload*>(message.payload.get()))
            lastValue = tracked->value;
        // Doubling wParam makes a handled send recognisable: 21 gives 42, while a send that
        // reached no window gives 0.
        return static_cast<LRESULT>(message.wParam) * 2;
    }
    int calls = 0;
    uint32_t lastMessage = 0;
    int lastValue = -1;
};

class MessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override { TestQtApp(); }
    void Pump() { QCoreApplication::processEvents(); }
    CWinApp app;
};

TEST_F(MessageQueueTest, APostedMessageArrivesThroughTheEventLoopWithItsPayload)
{
    RecordingWindow window;
    std::atomic<int> freed{0};
    const uint32_t message = RegisterWindowMessage("QD_TestPosted");

    ASSERT_TRUE(PostMessage(window.GetSafeHwnd(), message, 1, 0, std::make_unique<TrackedPayload>(freed, 42)));
    EXPECT_EQ(window.calls, 0);  // not before the loop runs
    Pump();

    EXPECT_EQ(window.calls, 1);
    EXPECT_EQ(window.lastMessage, message);
    EXPECT_EQ(window.lastValue, 42);
    EXPECT_EQ(freed, 1);
}

TEST_F(MessageQueueTest, APayloadForAWindowGoneBeforeDeliveryIsFreedUnread)
{
    std::atomic<int> freed{0};
    auto window = std::make_unique<RecordingWindow>();
    const HWND hwnd = window->GetSafeHwnd();
    ASSERT_TRUE(PostMessage(hwnd, WM_USER + 1, 0, 0, std::make_unique<TrackedPayload>(freed)));
    window.reset();
    // A newer window never gets the old handle's message.
    RecordingWindow newer;
    EXPECT_NE(newer.GetSafeHwnd(), hwnd);
    Pump();

    EXPECT_EQ(freed, 1);
    EXPECT_EQ(newer.calls, 0);
}

TEST_F(MessageQueueTest, APostToNoWindowFailsAndFreesThePayloadAtOnce)
{
    std::atomic<int> freed{0};
    EXPECT_FALSE(PostMessage(0x7FFF0000, WM_USER, 0, 0, std::make_unique<TrackedPayload>(freed)));
    EXPECT_EQ(freed, 1);
}

TEST_F(MessageQueueTest, QueuedPayloadsAreFreedWhenTheQueueGoes)
{
    std::atomic<int> freed{0};
    RecordingWindow window;
    {
        // A queue of its own, so that leaving the block destroys it with both messages still
        // undelivered while the window lives on.
        CQtMessageQueue queue;
        ASSERT_TRUE(queue.Post(window.GetSafeHwnd(), WindowMessage{WM_USER, 0, 0, std::make_unique<TrackedPayload>(freed)}));
        ASSERT_TRUE(queue.Post(window.GetSafeHwnd(), WindowMessage{WM_USER, 0, 0, std::make_unique<TrackedPayload>(freed)}));
    }
    EXPECT_EQ(freed, 2);
    Pump();
    EXPECT_EQ(window.calls, 0);
}

TEST_F(MessageQueueTest, ASendFromAWorkerWaitsForTheHandlerOnTheUserInterfaceThread)
{
    RecordingWindow window;
    // -1 stands for no answer yet, as it is neither the handler's 42 nor the 0 of a failed send.
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] { result = SendMessage(window.GetSafeHwnd(), WM_USER + 5, 21, 0); });

    // The handler runs on this thread, so events must be pumped before the join; joining first
    // would leave both threads waiting.
    EXPECT_TRUE(WaitWithEvents([&] { return result != -1; }, 5s));
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(window.calls, 1);
}

TEST_F(MessageQueueTest, ASendToAWindowThatGoesBeforeDeliveryReturnsZero)
{
    auto window = std::make_unique<RecordingWindow>();
    const HWND hwnd = window->GetSafeHwnd();
    std::atomic<bool> started{false};
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] {
        started = true;
        result = SendMessage(hwnd, WM_USER, 21, 0);
    });
    while (!started)
        std::this_thread::yield();
    // Both orders must give 0: the send may already be waiting when the window goes, or may start
    // with a handle that is gone.
    std::this_thread::sleep_for(20ms);  // the send is queued, or about to be
    window.reset();
    EXPECT_TRUE(WaitWithEvents([&] { return result != -1; }, 5s));
    worker.join();
    EXPECT_EQ(result, 0);
}

TEST_F(MessageQueueTest, ASendOnTheUserInterfaceThreadRunsAtOnce)
{
    RecordingWindow window;
    EXPECT_EQ(SendMessage(window.GetSafeHwnd(), WM_USER, 4, 0), 8);
    EXPECT_EQ(window.calls, 1);
}

TEST_F(MessageQueueTest, AWorkerBlockedInASendIsReleasedByShutdownSoTheJoinEnds)
{
    RecordingWindow window;
    std::atomic<bool> started{false};
    std::atomic<LRESULT> result{-1};
    // The user-interface thread never pumps: without the shut-down the join
    // below would wait for ever.
    std::thread worker([&] {
        started = true;
        result = SendMessage(window.GetSafeHwnd(), WM_USER, 1, 0);
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(50ms);
    app.BeginShutdown();
    worker.join();

    EXPECT_EQ(result, 0);
    EXPECT_EQ(window.calls, 0);
    std::atomic<int> freed{0};
    // After shut-down a post is refused even though the window still exists, and the payload is
    // freed before the call returns.
    EXPECT_FALSE(PostMessage(window.GetSafeHwnd(), WM_USER, 0, 0, std::make_unique<TrackedPayload>(freed)));
    EXPECT_EQ(freed, 1);
}

class TimerWindow : public CWnd {
public:
    explicit TimerWindow(QWidget* widget) : CWnd(widget) {}
    void OnTimer(uintptr_t id) override { ticks.push_back(id); }
    std::vector<uintptr_t> ticks;
};

TEST_F(MessageQueueTest, TimersTickByIdUntilKilled)
{
    QWidget widget;
    TimerWindow window(&widget);
    // Id 0 is refused, which the 0 returned reports; a timer that starts returns its id.
    EXPECT_EQ(window.SetTimer(0, 10), 0u);
    EXPECT_EQ(window.SetTimer(7, 5), 7u);
    EXPECT_EQ(window.SetTimer(9, 5), 9u);

    EXPECT_TRUE(WaitWithEvents(
        [&] {
            return std::count(window.ticks.begin(), window.ticks.end(), 7u) >= 2 &&
                   std::count(window.ticks.begin(), window.ticks.end(), 9u) >= 2;
        },
        5s));
    EXPECT_TRUE(window.KillTimer(7));
    EXPECT_FALSE(window.KillTimer(7));
    window.ticks.clear();
    // Timer 9 has the same 5 ms interval, so three more of its ticks give a timer 7 that was still
    // running time to show up.
    WaitWithEvents([&] { return std::count(window.ticks.begin(), window.ticks.end(), 9u) >= 3; }, 5s);
    EXPECT_EQ(std::count(window.ticks.begin(), window.ticks.end(), 7u), 0);
}

class IdleApp : public CWinApp {
public:
    // True asks for another call with a higher count, so one idle round runs 0, 1, 2 and stops
    // there.
    bool OnIdle(long count) override
    {
        counts.push_back(count);
        if (action)
            action();
        return count < 2;
    }
    std::vector<long> counts;
    std::function<void()> action;
};

TEST(IdleTest, IdleRunsWhileTheLoopWaitsAndCountsWhileAskedForMore)
{
    TestQtApp();
    IdleApp app;
    WaitWithEvents([&] { return app.counts.size() >= 3; }, std::chrono::seconds(5));

    ASSERT_GE(app.counts.size(), 3u);
    EXPECT_EQ(app.counts[0], 0);
    EXPECT_EQ(app.counts[1], 1);
    EXPECT_EQ(app.counts[2], 2);
}

TEST(IdleTest, IdleRunsInsideAModalLoop)
{
    TestQtApp();
    IdleApp app;
    QDialog dialog;
    bool sawModal = false;
    // Only an idle call made while exec() runs can accept the dialog; without one the modal loop
    // would not end.
    app.action = [&] {
        if (dialog.isVisible()) {
            sawModal = true;
            dialog.accept();
        }
    };
    QTimer::singleShot(0, [&] { app.counts.clear(); });
    dialog.exec();
    EXPECT_TRUE(sawModal);
}

}  // namespace
