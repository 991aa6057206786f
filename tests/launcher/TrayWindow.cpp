// The tray's commands, menu, icon and the end of the session, driven through
// the scripted user interface against the fake server.
#include "launcher/TrayWindow.h"

#include "launcher/Launcher.h"
#include "tests/launcher/support/LauncherTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const std::string kTip = "Quendra Server Launcher";

// A launcher that has started the fake server and shows its icon; the log
// starts empty.
class TrayTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this function, which is why the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    void Start(const std::string& serverOptions = "")
    {
        // One stand at a time: each points the registry at its own folders.
        tray = nullptr;
        // Assigning the new stand directly would construct it before the old one is destroyed, and
        // the old sandbox's destructor would then clear the registry roots the new one had just
        // set.
        stand.reset();
        stand = std::make_unique<CLauncherStand>(serverOptions);
        ASSERT_TRUE(stand->launcher.Init());
        tray = stand->launcher.TrayWindow();
        ASSERT_NE(tray, nullptr);
        stand->ui.log.clear();
    }

    std::vector<std::string>& Log() { return stand->ui.log; }
    CScriptedUI& UI() { return stand->ui; }
    CLauncher& Launcher() { return stand->launcher; }
    // Looks through all runs in the record. A request already logged returns at once, while a
    // false answer costs the full 200 ms.
    bool StopRequested() { return WaitForEvent(stand->record, "request ok", std::chrono::milliseconds(200)); }
    // Makes the next Start use another command line.
    void NextCommandLine(const std::string& commandLine)
    {
        // The registry value alone does not reach a launcher that has already read its settings,
        // so ReadLaunchCmd follows.
        stand->registry.SetString(RegistryHive::CurrentUser, "LaunchCmd", commandLine);
        Launcher().ReadLaunchCmd();
    }

    // Runs the close posted to the window, as the event loop would.
    void DeliverClose()
    {
        // The scripted PostClose only logs and counts, so a test has to deliver the close itself.
        // Once the window is gone TrayWindow() is null and another call does nothing.
        if (CTrayWindow* window = Launcher().TrayWindow()) window->OnDestroy();
    }

    std::unique_ptr<CLauncherStand> stand;
    CTrayWindow* tray = nullptr;
};

// Separators carry command 0 and are left out. The map sorts by command id, so a comparison says
// nothing about the order of the items; the menu test checks that separately.
std::map<int, bool> Enabled(const std::vector<LauncherMenuItem>& items)
{
    std::map<int, bool> enabled;
    for (const auto& item : items)
        if (item.command != 0) enabled[item.command] = item.enabled;
    return enabled;
}

TEST_F(TrayTest, MenuOffersStopWhileRunningAndStartOnceStopped)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(Enabled(tray->InitMenu()), (std::map<int, bool>{{ID_ABOUT, true},
                                                               {ID_STOP_SERVER, true},
                                                               {ID_START_SERVER, false},
                                                               {ID_EXIT, true}}));
    // The choice is taken by TrackPopupMenu during the right-button release. No box answer is
    // scripted, so the question that follows gets IDOK and the stop goes ahead.
    UI().menuChoices = {ID_STOP_SERVER};
    EXPECT_EQ(tray->OnIconNotify(CTrayWindow::kIconId, IconMouse::RightUp), 1);
    // The order matters: the question comes before any work, the wait cursor is back to normal
    // before the result box appears, and the icon changes last.
    EXPECT_THAT(Log(), ElementsAre("menu", "box question | Stop Server | Stop the Quendra Server?", "wait 1",
                                   "wait 0", "box none | Stop Server | Quendra Server stopped.",
                                   "icon modify 107 " + kTip));
    EXPECT_TRUE(StopRequested());
    EXPECT_EQ(Enabled(tray->InitMenu()), (std::map<int, bool>{{ID_ABOUT, true},
                                                               {ID_STOP_SERVER, false},
                                                               {ID_START_SERVER, true},
                                                               {ID_EXIT, true}}));
    // The menu's separators sit where menu 102 has them.
    std::vector<int> order;
    // lastMenu was copied when the menu popped up, before the stop, so only its order is of use
    // here; each 0 is a separator.
    for (const auto& item : UI().lastMenu) order.push_back(item.command);
    EXPECT_THAT(order, ElementsAre(ID_ABOUT, 0, ID_STOP_SERVER, ID_START_SERVER, 0, ID_EXIT));
}

TEST_F(TrayTest, OnlyDoubleClickAndRightReleaseAct)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    for (IconMouse event : {IconMouse::LeftDown, IconMouse::LeftUp, IconMouse::RightDown, IconMouse::MiddleUp})
        EXPECT_EQ(tray->OnIconNotify(CTrayWindow::kIconId, event), 0);
    // The same release that opens the menu is ignored when it comes with another icon id.
    EXPECT_EQ(tray->OnIconNotify(CTrayWindow::kIconId + 1, IconMouse::RightUp), 0);
    EXPECT_THAT(Log(), IsEmpty());

    EXPECT_EQ(tray->OnIconNotify(CTrayWindow::kIconId, IconMouse::LeftDoubleClick), 1);
    EXPECT_EQ(tray->OnIconNotify(CTrayWindow::kIconId, IconMouse::RightUp), 1);
    // The unscripted dialog gets IDOK and returns 1. The unscripted menu returns 0, meaning
    // nothing was chosen, so no further line follows "menu".
    EXPECT_THAT(Log(), ElementsAre("dialog 103 -> 1", "menu"));
}

TEST_F(TrayTest, AboutBoxEndsOnlyWithOk)
{
    EXPECT_EQ(AboutDlgProc(IDCANCEL), std::nullopt);  // Escape, the close box
    EXPECT_EQ(AboutDlgProc(1002), std::nullopt);
    EXPECT_EQ(AboutDlgProc(IDOK), 1);

    ASSERT_NO_FATAL_FAILURE(Start());
    // DoModal feeds these in turn. The two cancels give no result and keep its loop going, and the
    // one dialog line is logged only for IDOK.
    UI().dialogCommands[IDD_ABOUT] = {IDCANCEL, IDCANCEL, IDOK};
    tray->OnCommand(ID_ABOUT);
    EXPECT_THAT(Log(), ElementsAre("dialog 103 -> 1"));
    // An empty queue shows that the procedure really was given both cancels before the OK.
    EXPECT_TRUE(UI().dialogCommands[IDD_ABOUT].empty());
}

TEST_F(TrayTest, StopThenCancelLeavesTheServerRunning)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    UI().boxAnswers = {IDCANCEL};
    tray->OnCommand(ID_STOP_SERVER);
    // Without the confirmation nothing else may happen: no wait cursor, no result box and no icon
    // change.
    EXPECT_THAT(Log(), ElementsAre("box question | Stop Server | Stop the Quendra Server?"));
    EXPECT_TRUE(Launcher().IsConnected());
    EXPECT_FALSE(StopRequested());
}

TEST_F(TrayTest, RefusedStopShowsString5AndLaterStopsFailAtOnce)
{
    // With this option the server refuses the request, so the launcher must report an error and
    // keep its stopped flag clear.
    ASSERT_NO_FATAL_FAILURE(Start("--reply 0"));
    tray->OnCommand(ID_STOP_SERVER);
    EXPECT_THAT(Log(), ElementsAre("box question | Stop Server | Stop the Quendra Server?", "wait 1", "wait 0",
                                   "box error | Stop Server | Unable to Stop Quendra Server.",
                                   "icon modify 107 " + kTip));
    EXPECT_FALSE(Launcher().IsStopped());
    Log().clear();
    tray->OnCommand(ID_STOP_SERVER);
    // The second attempt logs the same five lines as the first: question, "wait 1", "wait 0",
    // error box, icon. The box is therefore at index 3.
    EXPECT_EQ(Log().at(3), "box error | Stop Server | Unable to Stop Quendra Server.");
    tray->OnCommand(ID_START_SERVER);  // not offered: the stopped flag is clear
    // Still the five lines of the second stop, so the start command added nothing.
    EXPECT_EQ(Log().size(), 5u);
}

TEST_F(TrayTest, StartAfterStopAnnouncesTheServerOrClosesTheLauncher)
{
    struct Case {
        const char* name;
        std::string options;  // "" : the program cannot be started
        std::vector<std::string> boxes;
        int icon;
        bool closes;
    };
    // Each case describes the second start only. The first server runs with default options so
    // that it can be stopped properly. In the "never answers" case the launcher uses up its whole
    // connect wait, kStandConnectWaitMs.
    const std::vector<Case> cases = {
        {"answers", "--reply 1", {"box none | Start Server | Quendra Server started."}, 101, false},
        {"never answers",
         "--never-listen",
         {"box none | Start Server | Could not connect to server, exiting Launcher."},
         107,
         true},
        {"cannot be started",
         "",
         {"box error | Error | No such file or directory",
          "box none | Start Server | Failed to start server, exiting Launcher."},
         107,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start());
        tray->OnCommand(ID_STOP_SERVER);
        ASSERT_TRUE(Launcher().IsStopped());
        // Empty options select a path that does not exist, which makes starting the process itself
        // fail rather than the connection.
        NextCommandLine(c.options.empty() ? "/nonexistent/server" : stand->CommandLine(c.options));
        Log().clear();

        tray->OnCommand(ID_START_SERVER);
        EXPECT_EQ(UI().Lines("box"), c.boxes);
        // Icon 101 goes with a connected server and 107 with none, and exactly one change is
        // expected in each case.
        EXPECT_EQ(UI().Lines("icon"), std::vector<std::string>{"icon modify " + std::to_string(c.icon) + " " + kTip});
        EXPECT_EQ(UI().closesPosted, c.closes ? 1 : 0);
        EXPECT_EQ(Launcher().IsConnected(), !c.closes);
    }
}

TEST_F(TrayTest, ExitDialogChoices)
{
    struct Case {
        const char* name;
        std::string options;
        int command;
        bool closes;
        bool stopRequested;
        bool stillConnected;
    };
    // A refused stop still closes the launcher and drops the connection, so the last two rows
    // expect the same outcome. Plain exit closes too but sends no request, and the connection is
    // still up when it is checked.
    const Case cases[] = {
        {"cancel", "", IDCANCEL, false, false, true},
        {"exit leaves the server running", "", IDOK, true, false, true},
        {"stop and exit", "", IDC_STOP_AND_EXIT, true, true, false},
        {"stop and exit, stop refused", "--reply 0", IDC_STOP_AND_EXIT, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start(c.options));
        UI().dialogCommands[IDD_SERVER_RUNNING] = {c.command};
        tray->OnCommand(ID_EXIT);
        // The close is only counted and not delivered, so the launcher can still be asked about
        // its connection below.
        EXPECT_EQ(UI().closesPosted, c.closes ? 1 : 0);
        EXPECT_EQ(StopRequested(), c.stopRequested);
        EXPECT_EQ(Launcher().IsConnected(), c.stillConnected);
        EXPECT_TRUE(UI().Lines("box").empty());  // no message, also when the stop failed
        // Cancel ends the dialog with 0 and both exit buttons end it with 1, which matches whether
        // the launcher closes.
        EXPECT_EQ(UI().Lines("dialog"), std::vector<std::string>{"dialog 105 -> " + std::to_string(c.closes ? 1 : 0)});
    }
}

TEST_F(TrayTest, ExitWhenStoppedClosesAtOnceAndTheCloseEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    tray->OnCommand(ID_STOP_SERVER);
    Log().clear();
    tray->OnCommand(ID_EXIT);
    // With the server stopped there is nothing to ask, so dialog 105 is not shown.
    EXPECT_THAT(Log(), ElementsAre("close"));

    DeliverClose();
    // The icon is deleted under the id it last had, 107 after the stop, and the quit comes after
    // that.
    EXPECT_THAT(Log(), ElementsAre("close", "icon delete 107 " + kTip, "quit 0"));
    EXPECT_EQ(Launcher().TrayWindow(), nullptr);
    DeliverClose();  // a second close finds nothing to do
    EXPECT_EQ(Log().size(), 3u);
    // The lock has gone with the window.
    CInstanceLock lock;
    // The launcher was configured with this same lock file, so a second lock can take it only if
    // the first has been released.
    EXPECT_EQ(lock.Acquire(stand->Config().lockFile), CInstanceLock::Result::Acquired);
}

TEST_F(TrayTest, ExitLeavingTheServerRunningKeepsItRunning)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    UI().dialogCommands[IDD_SERVER_RUNNING] = {IDOK};
    tray->OnCommand(ID_EXIT);
    DeliverClose();
    EXPECT_EQ(Log().back(), "quit 0");
    auto runs = ReadRecord(stand->record);
    // An ASSERT, because runs[0] is read below. The server left running here is ended by the
    // stand's destructor.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(ProcessRunning(runs[0].pid));
    EXPECT_FALSE(runs[0].Has("request ok"));
}

TEST_F(TrayTest, SessionEndStopsTheServerThenCloses)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The stop is carried out while the system is still asking, so the server is already down when
    // OnEndSession arrives.
    EXPECT_TRUE(tray->OnQueryEndSession());
    EXPECT_TRUE(StopRequested());
    EXPECT_TRUE(Launcher().IsStopped());
    tray->OnEndSession(true);
    EXPECT_THAT(Log(), ElementsAre("close"));  // no message, no icon change
    // Still one run: ending the session must not start the server again.
    EXPECT_EQ(ReadRecord(stand->record).size(), 1u);
}

TEST_F(TrayTest, SessionEndRetriesAFailedStop)
{
    ASSERT_NO_FATAL_FAILURE(Start("--close-without-reply"));
    // The session may end even though the stop failed. The stopped flag stays clear, and that
    // leaves OnEndSession to try again.
    EXPECT_TRUE(tray->OnQueryEndSession());
    EXPECT_FALSE(Launcher().IsStopped());
    tray->OnEndSession(true);  // the retry fails at once on the closed connection
    EXPECT_FALSE(Launcher().IsStopped());
    EXPECT_THAT(Log(), ElementsAre("close"));
}

TEST_F(TrayTest, CancelledSessionEndStartsAStoppedServerAgain)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(tray->OnQueryEndSession());
    ASSERT_TRUE(Launcher().IsStopped());
    // Both runs use the same port, so the first process has to be finished before another is
    // started.
    ASSERT_TRUE(WaitForEvent(stand->record, "exit"));
    // The server comes up again as slowly as on a loaded machine.
    NextCommandLine(stand->CommandLine("--start-delay 2000"));
    // The call returns only after the delayed server has been reached, so the connection can be
    // checked right away without polling.
    tray->OnEndSession(false);
    EXPECT_FALSE(Launcher().IsStopped());
    EXPECT_TRUE(Launcher().IsConnected());
    EXPECT_EQ(ReadRecord(stand->record).size(), 2u);
    EXPECT_THAT(Log(), IsEmpty());

    // While running, a cancelled end changes nothing.
    tray->OnEndSession(false);
    // The count stays at 2 because the stopped flag is clear again, so there is no server to bring
    // back.
    EXPECT_EQ(ReadRecord(stand->record).size(), 2u);
}

}  // namespace
