// The window thread's waits for a server (a connect, a synchronous call) keep
// the windows painting and deliver nothing else.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "comm/RemoteServer.h"
#include "comm/SyncEvent.h"
#include "platform/HandOver.h"
#include "platform/Messages.h"
#include "platform/net/TcpListener.h"
#include "platform/ui/WinApp.h"
#include "tests/comm/support/TestServer.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Counts the repaint requests that reach it.
class PaintCounter : public QWidget {
public:
    bool event(QEvent* event) override
    {
        DeclareTakeOver(event);  // posted by the test's thread
        if (event->type() == QEvent::UpdateRequest)
            ++updates;
        return QWidget::event(event);
    }
    std::atomic<int> updates{0};
};

class MessageCounter : public CMessageWindow {
public:
    MessageCounter() { Create("counter", kNoWindow); }
    ~MessageCounter() override { DestroyWindow(); }
    LRESULT WindowProc(WindowMessage&) override
    {
        ++received;
        return 0;
    }
    std::atomic<int> received{0};
};

// While the window thread waits, another thread asks for repaints and posts
// messages every 20 ms, and a timer is due; only the repaints may arrive.
class ServerWaitTest : public ::testing::Test {
protected:
    ~ServerWaitTest() override { StopPosting(); }

    void StartPosting()
    {
        // Tied to the widget: a timer still due when the test ends goes
        // with its fixture.
        QTimer::singleShot(0, &widget, [this] { timerRan = true; });
        poster = std::thread([this] {
            while (posting) {
                auto* update = new QEvent(QEvent::UpdateRequest);
                DeclareHandOver(update);
                QCoreApplication::postEvent(&widget, update);
                PostMessage(window.GetSafeHwnd(), WM_USER + 7, 0, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    void StopPosting()
    {
        posting = false;
        if (poster.joinable())
            poster.join();
    }

    QApplication& qt = TestQtApp();  // before any widget
    CWinApp winApp;
    CScriptedPrompt prompt;
    PaintCounter widget;
    MessageCounter window;
    std::atomic<bool> posting{true};
    std::thread poster;
    bool timerRan = false;
};

TEST_F(ServerWaitTest, AConnectToAServerThatNeverAnswersKeepsPaintingAndDeliversNothingElse)
{
    // Connections complete in the listener's backlog; nobody ever answers.
    CTcpListener silent = CTcpListener::Listen("127.0.0.1", 0);
    ASSERT_TRUE(silent.IsOpen());
    CRemoteServer server;
    server.SetAddress("127.0.0.1");
    server.SetPort(silent.Port());
    server.SetTimeout(1);
    StartPosting();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.Connect());
    const auto waited = std::chrono::steady_clock::now() - start;
    StopPosting();
    EXPECT_GE(waited, std::chrono::seconds(1));
    // About 50 repaints were asked for during the wait; most arrived in it.
    EXPECT_GE(widget.updates, 10);
    EXPECT_EQ(window.received, 0);
    EXPECT_FALSE(timerRan);
    EXPECT_TRUE(prompt.Questions().empty());  // the hello's error comes later
    QCoreApplication::processEvents();
    EXPECT_GT(window.received, 0);
    EXPECT_EQ(prompt.Questions().size(), 1u);
}

TEST_F(ServerWaitTest, ASynchronousCallWaitingForItsReplyKeepsPaintingAndDeliversNothingElse)
{
    testserver::CTestServer test;
    ASSERT_TRUE(test.Start());
    CRemoteServer server;
    server.SetAddress("127.0.0.1");
    server.SetPort(test.Port());
    server.SetTimeout(10);
    ASSERT_TRUE(server.Connect());
    CSyncEvent arrived;
    test.BeforeReply(99, [&] {
        arrived.Set();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    });
    StartPosting();
    server.Heartbeat();
    StopPosting();
    EXPECT_TRUE(arrived.Wait(0));
    EXPECT_GE(widget.updates, 10);
    EXPECT_EQ(window.received, 0);
    EXPECT_FALSE(timerRan);
    server.Disconnect();
}

}  // namespace
