// The main frame's side of the worker, control-channel and registered
// messages, over a started client.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>

#include "app/FrameMessages.h"
#include "app/InstanceChannel.h"
#include "app/MainFrame.h"
#include "app/QDPStatus.h"
#include "app/QuendraApp.h"
#include "model/Message.h"
#include "platform/ui/Dialog.h"
#include "settings/Settings.h"
#include "tests/app/support/AppFixture.h"
#include "tests/app/support/EventFixture.h"

namespace {
// Counts the payloads alive, so a test sees each freed.
struct CountedPayload : CUniqueIDPayload {
    static inline int alive = 0;
    explicit CountedPayload(std::string text = "id-1") : CUniqueIDPayload(std::move(text)) { ++alive; }
    ~CountedPayload() override { --alive; }
};

class FrameTest : public AppTest {
protected:
    FrameTest()
    {
        MakeApp();
        EXPECT_TRUE(app->InitInstance(""));
        frame = app->GetMainFrame();
        CountedPayload::alive = 0;
    }
    std::string StatusText() { return frame->GetStatusBar()->GetPaneText(0); }

    CMainFrame* frame = nullptr;
};
}  // namespace

TEST_F(FrameTest, StatusMessagesPushAndRemoveByKey)
{
    EXPECT_EQ(StatusText(), "Ready");
    PostMessage(frame->GetSafeHwnd(), WM_QD_REQUESTSTATUS, 41, 115);
    Pump();
    const std::string pushed = StatusText();
    PostMessage(frame->GetSafeHwnd(), WM_QD_EVENTPROGRESS, 42, (55 << 16) | 0);
    Pump();
    EXPECT_EQ(StatusText(), "Downloading events update from server 55% complete...");
    PostMessage(frame->GetSafeHwnd(), WM_QD_CONTACTPROGRESS, 43, 7);
    Pump();
    EXPECT_EQ(StatusText(), "Downloading contacts update from server 7% complete...");
    // Removal in any order restores the text below.
    PostMessage(frame->GetSafeHwnd(), WM_QD_CONTACTPROGRESS, 43, -1);
    PostMessage(frame->GetSafeHwnd(), WM_QD_CONTACTSTATUS, 41, 0);
    Pump();
    EXPECT_EQ(StatusText(), "Downloading events update from server 55% complete...");
    // An unknown kind shows an empty text.
    PostMessage(frame->GetSafeHwnd(), WM_QD_EVENTPROGRESS, 44, (10 << 16) | 9);
    Pump();
    EXPECT_EQ(StatusText(), "");
    PostMessage(frame->GetSafeHwnd(), WM_QD_EVENTPROGRESS, 44, -1);
    PostMessage(frame->GetSafeHwnd(), WM_QD_EVENTPROGRESS, 42, -1);
    Pump();
    EXPECT_EQ(StatusText(), "Ready");
}

TEST_F(FrameTest, EveryPayloadIsFreedOnEveryPath)
{
    // Handled, or taken without a handler yet.
    for (uint32_t message : {WM_QD_NOTIFICATION, WM_QD_EVENTIDREFUSED, WM_QD_EVENTREJECTED, WM_QD_CONTACTIDREFUSED,
                             WM_QD_CONTACTREJECTED, WM_QD_ALARMEXISTS, WM_QD_ALARMREFUSED, WM_QD_ALARMREJECTED,
                             WM_QD_HOST_DATE})
        EXPECT_TRUE(PostMessage(frame->GetSafeHwnd(), message, 0, 1, std::make_unique<CountedPayload>()));
    // A payload of the wrong kind is refused and freed all the same.
    EXPECT_TRUE(PostMessage(frame->GetSafeHwnd(), WM_QD_HOST_IDENTITY, 0, 0, std::make_unique<CountedPayload>()));
    EXPECT_EQ(CountedPayload::alive, 10);
    Pump();
    EXPECT_EQ(CountedPayload::alive, 0);

    // Queued for a window that goes before delivery.
    EXPECT_TRUE(PostMessage(frame->GetSafeHwnd(), WM_QD_EVENTIDREFUSED, 0, 1, std::make_unique<CountedPayload>()));
    const HWND gone = frame->GetSafeHwnd();
    frame->DestroyWindow();
    Pump();
    EXPECT_EQ(CountedPayload::alive, 0);
    // Posted to a window that is gone: refused and freed at once.
    EXPECT_FALSE(PostMessage(gone, WM_QD_EVENTIDREFUSED, 0, 1, std::make_unique<CountedPayload>()));
    EXPECT_EQ(CountedPayload::alive, 0);
}

TEST_F(FrameTest, HostIdentityBecomesTheCurrentIdentity)
{
    auto record = std::make_unique<IdentityPayload>();
    record->serverName = "north";
    record->userName = "ann";
    record->password = "pw";
    record->identityName = "bob";
    record->dontAsk = true;
    PostMessage(frame->GetSafeHwnd(), WM_QD_HOST_IDENTITY, 0, 0, std::move(record));
    Pump();
    EXPECT_EQ(app->GetUserName(), "ann");
    EXPECT_EQ(app->GetIdentityName(), "bob");
    EXPECT_EQ(ReadSetting("Identity", "Name"), "ann");
    EXPECT_EQ(ReadSetting("Identity", "Proxy"), "bob");
    // The password stays in memory only.
    EXPECT_EQ(LoginPassword, "pw");
    EXPECT_EQ(ReadSetting("Identity", "Password"), "<missing>");
    EXPECT_EQ(frame->GetStatusBar()->GetPaneText(2), "Identity: ann");
}

TEST_F(FrameTest, CloseAllDialogsClosesStackedDialogs)
{
    CDialog under(0, frame);
    CDialog over(0, frame);
    ASSERT_TRUE(under.CreateModeless());
    ASSERT_TRUE(over.CreateModeless());
    ASSERT_EQ(GetOpenDialogs().size(), 2u);
    EXPECT_EQ(SendMessage(frame->GetSafeHwnd(), WM_QD_CLOSE_DIALOGS, 0, 0), 0);
    EXPECT_TRUE(GetOpenDialogs().empty());
    // Nothing open: nothing happens.
    EXPECT_EQ(frame->CloseAllDialogs(), 0);
}

TEST_F(FrameTest, CloseAllAndShutDownCloseFileDialogsAndNotificationWindows)
{
    auto notices = std::make_shared<CRecordingNotices>();
    app->SetNotificationWindows(notices);
    // File > Open's file dialog is among the dialogs that close-all ends.
    bool fileDialogClosed = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        SendMessage(frame->GetSafeHwnd(), WM_QD_CLOSE_DIALOGS, 0, 0);
        fileDialogClosed = dialog->isHidden();
        if (!fileDialogClosed)
            dialog->reject();
    });
    app->GetCommandRouter().Execute(ID_FILE_OPEN);
    EXPECT_TRUE(fileDialogClosed);
    EXPECT_EQ(notices->closeAllCalls, 1);
    ASSERT_TRUE(frame->CloseFrame());
    EXPECT_EQ(notices->closeAllCalls, 2);
}

TEST_F(FrameTest, PowerEventsDisconnectAndPoll)
{
    auto* server = new CProbeServer("north", "127.0.0.1", 1, 60);
    server->connected = true;
    app->GetServerEntries().AddTail(std::make_unique<CContactedServer>(server));
    IdentityInfo identity;
    identity.serverName = "north";
    app->SetIdentity(identity);

    // A critical resume drops the connection, then polls (which reconnects).
    EXPECT_EQ(frame->OnPowerBroadcast(PBT_APMRESUMECRITICAL), 1);
    EXPECT_EQ(control->Log(), (std::vector<std::string>{"disconnect north", "connect north"}));
    // A plain resume only polls: connected and idle, it is a poll.
    server->connected = true;
    EXPECT_EQ(frame->OnPowerBroadcast(PBT_APMRESUMESUSPEND), 1);
    EXPECT_EQ(control->Log().back(), "poll north as ''");
    // A busy server is left alone.
    control->busy = true;
    const size_t before = control->Log().size();
    frame->OnPowerBroadcast(PBT_APMRESUMESUSPEND);
    EXPECT_EQ(control->Log().size(), before);
}

TEST_F(FrameTest, TimerHeartbeatsAndPollsConnectedServers)
{
    auto* server = new CProbeServer("north", "127.0.0.1", 1, 60);
    server->connected = true;
    app->GetServerEntries().AddTail(std::make_unique<CContactedServer>(server));
    auto clock = std::make_shared<FakeTickClock>();
    frame->SetTickClock(clock);
    // Ticked every second, as a timer would if nothing let it sleep.
    for (int tick = 0; tick < 601; ++tick) {
        clock->MoveTo(clock->mono + 1000);
        frame->OnTimer(1);
    }
    EXPECT_EQ(control->Log(), (std::vector<std::string>{"heartbeat north", "poll north as ''"}));
}

TEST_F(FrameTest, APollSkippedWhileTheWorkerIsBusyRunsAsSoonAsItIsFree)
{
    auto* server = new CProbeServer("north", "127.0.0.1", 1, 60);
    server->connected = true;
    app->GetServerEntries().AddTail(std::make_unique<CContactedServer>(server));
    control->busy = true;
    // A forced full poll and an events-only one, both while busy: one full
    // forced poll is owed.
    app->PollServer(nullptr, true, true, false, false);
    app->PollServer(nullptr, true, false, true, false);
    frame->OnTimer(1);
    EXPECT_TRUE(control->Polls().empty());
    control->busy = false;
    frame->OnTimer(1);
    ASSERT_EQ(control->Polls().size(), 1u);
    EXPECT_TRUE(control->Polls()[0].force);
    EXPECT_FALSE(control->Polls()[0].eventsOnly);
    EXPECT_FALSE(control->Polls()[0].contactsOnly);
    // Run once only.
    frame->OnTimer(1);
    EXPECT_EQ(control->Polls().size(), 1u);

    // One skipped while the connection then drops is not run on its own.
    control->busy = true;
    app->PollServer(nullptr, true, false, false, false);
    server->connected = false;
    control->busy = false;
    frame->OnTimer(1);
    EXPECT_EQ(control->Polls().size(), 1u);
}

TEST_F(FrameTest, EmbeddedCloseBroadcastsShutdownOnlyInEmbeddedMode)
{
    struct Listener : CMessageWindow {
        int shutdowns = 0;
        LRESULT WindowProc(WindowMessage& message) override
        {
            shutdowns += message.message == RegisterWindowMessage("QDECC_Shutdown");
            return 0;
        }
    } listener;
    listener.Create("listener", kNoWindow);
    ASSERT_TRUE(frame->CloseFrame());
    Pump();
    EXPECT_EQ(listener.shutdowns, 0);
    Finish();

    MakeApp(HostConnects(HostHandshake(0)));
    ASSERT_TRUE(app->InitInstance("/rc"));
    ASSERT_TRUE(app->GetMainFrame()->CloseFrame());
    Pump();
    EXPECT_EQ(listener.shutdowns, 1);
}

TEST(ChannelLineTest, ParsesOnlyTheTwoMessages)
{
    EXPECT_EQ(ParseChannelLine("QD_BecomeActive")->name, "QD_BecomeActive");
    auto alarm = ParseChannelLine("QD_NotifyAlarmChanged 12 1");
    ASSERT_TRUE(alarm);
    EXPECT_EQ(alarm->wParam, 12);
    EXPECT_EQ(alarm->lParam, 1);
    for (const char* bad : {"", "QD_BecomeActive now", "QD_NotifyAlarmChanged", "QD_NotifyAlarmChanged x 1",
                            "QD_NotifyAlarmChanged 1 2 3", "QDECC_Shutdown"})
        EXPECT_FALSE(ParseChannelLine(bad)) << bad;
}

TEST(InstanceChannelTest, OneClientPerFolderAndLinesFromTheSameUser)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qd-chan-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    CInstanceChannel first;
    ASSERT_EQ(first.Open(folder), CInstanceChannel::Result::First);
    CInstanceChannel second;
    EXPECT_EQ(second.Open(folder), CInstanceChannel::Result::Running);
    EXPECT_FALSE(first.AcceptLine(100));  // no one waits
    ASSERT_TRUE(CInstanceChannel::SendLine(folder, "QD_NotifyAlarmChanged 3 0"));
    EXPECT_EQ(first.AcceptLine(), std::optional<std::string>("QD_NotifyAlarmChanged 3 0"));
    // After the first client ends, the next one takes over the folder.
    first.Close();
    EXPECT_FALSE(CInstanceChannel::SendLine(folder, "QD_BecomeActive"));
    EXPECT_EQ(second.Open(folder), CInstanceChannel::Result::First);
    second.Close();
    std::filesystem::remove_all(folder);
}

TEST(InstanceChannelTest, RefusesAPeerOfAnotherUser)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs to run as root to act as another user";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qd-peer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    CInstanceChannel channel;
    ASSERT_EQ(channel.Open(folder), CInstanceChannel::Result::First);
    // Open the way on purpose so that only the peer check stands.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    std::filesystem::permissions(folder / "quendra.sock", std::filesystem::perms::all);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        // The client refuses a listener of another user as well.
        ::_exit(CInstanceChannel::SendLine(folder, "QD_BecomeActive") ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // A raw connection from another user is refused by the listener.
    const pid_t writer = ::fork();
    if (writer == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (folder / "quendra.sock").c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        // The listener may already have closed the connection, so a failed
        // send is a refusal too.
        const char line[] = "QD_BecomeActive\n";
        (void)::send(fd, line, sizeof line - 1, MSG_NOSIGNAL);
        ::usleep(300000);
        ::_exit(0);
    }
    std::optional<std::string> line;
    for (int i = 0; i < 40 && !line; ++i) {
        ::usleep(20000);
        line = channel.AcceptLine(200);
    }
    ::waitpid(writer, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(line);
    channel.Close();
    std::filesystem::remove_all(folder);
}
