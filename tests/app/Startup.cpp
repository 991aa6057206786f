/*
 * Runs the client's whole life, from InitInstance to the exit code that Finish returns, against a
 * private folder, a scripted prompt and, where needed, a test server. Settings and servers stored
 * before MakeApp are what the next start finds, so several tests finish one client and make
 * another to see what was remembered. Values in the settings objects are the state in memory;
 * ReadSetting shows what has been saved. Messages from other threads or processes take effect once
 * the test pumps the queue. The closing tests also check that documents, server connections and
 * waiting workers are let go.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QScreen>
#include <QGuiApplication>
#include <QTimer>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "app/FrameMessages.h"
#include "app/MainFrame.h"
#include "app/Palettes.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "platform/Messages.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"
#include "tests/app/support/AppFixture.h"
#include "tests/comm/support/TestServer.h"

namespace {
// The parent folder has to exist already, because ofstream does not create folders; callers make
// root first.
void WriteFile(const std::filesystem::path& path)
{
    std::ofstream(path) << "schedule";
}

// The process's queue with a mark of the first send from another thread.
class CStartupSendWatch : public IMessageQueue {
public:
    // Keeps a reference, so the wrapped queue has to outlive this object. Everything is forwarded
    // unchanged, and the watch can therefore replace the process's queue while a client is
    // running.
    explicit CStartupSendWatch(IMessageQueue& inner) : m_inner(inner) {}
    bool Post(HWND target, WindowMessage message) override { return m_inner.Post(target, std::move(message)); }
    LRESULT Send(HWND target, WindowMessage& message) override
    {
        // Sends made by the delivering thread itself do not count; the test is about a worker that
        // has to wait for that thread.
        if (!m_inner.IsDeliveringThread()) {
            std::lock_guard<std::mutex> hold(m_lock);
            // The mark is set before forwarding. The inner Send may block until the message is
            // handled or given up, so a mark set afterwards would come too late for the waiting
            // test.
            m_sending = true;
            m_changed.notify_all();
        }
        return m_inner.Send(target, message);
    }
    bool IsDeliveringThread() const override { return m_inner.IsDeliveringThread(); }
    bool PostCall(std::function<void()> call) override { return m_inner.PostCall(std::move(call)); }
    bool SendCall(std::function<void()> call, const std::function<bool()>& giveUp) override
    {
        return m_inner.SendCall(std::move(call), giveUp);
    }
    void DeliverPaint() override { m_inner.DeliverPaint(); }
    bool WaitForSend()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // The predicate also covers a send that happened before the wait began, when the
        // notification found nobody waiting. After 10 seconds without a send the result is false.
        return m_changed.wait_for(hold, std::chrono::seconds(10), [this] { return m_sending; });
    }

private:
    IMessageQueue& m_inner;
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Guarded by m_lock and not cleared again, so it tells whether a send has happened, not
    // whether one is still running.
    bool m_sending = false;
};
}  // namespace

TEST_F(AppTest, FirstStartMakesTheCacheAndShutDownRecordsACleanClose)
{
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    EXPECT_TRUE(app->IsStartupDone());
    EXPECT_EQ(app->GetClientID(), "02005e10abcd");
    // The empty cache path became the private data folder, and is saved.
    const std::filesystem::path cache = root / "data" / "Norvane Corporation" / "Quendra" / "qdclient.mdb";
    EXPECT_TRUE(std::filesystem::exists(cache));
    EXPECT_EQ(OLEDBStringSettings[idxOLEDBDBPath], cache.string());
    // First run: the reminder program is started from the program folder,
    // and one new view opens while offline.
    ASSERT_EQ(remindersStarted.size(), 1u);
    EXPECT_EQ(remindersStarted[0], std::filesystem::path(kDefaultInstallDir));
    EXPECT_EQ(app->GetDocManager().GetDocuments().size(), 1u);
    EXPECT_TRUE(CQuendraApp::AskForNamesOfNewViews());
    ASSERT_NE(app->GetMainFrame(), nullptr);
    EXPECT_TRUE(app->GetMainFrame()->IsServerTimerRunning());
    EXPECT_EQ(app->GetMainFrame()->GetConnectionIcon(), kIconDisconnected);

    EXPECT_EQ(Finish(), 0);
    // Read from the saved settings after Finish, because these values decide how the next start
    // behaves: FirstRun 0 is what keeps the reminder program from starting again below.
    EXPECT_EQ(ReadSetting("Preferences", "CloseOK"), "1");
    EXPECT_EQ(ReadSetting("Preferences", "FirstRun"), "0");
    EXPECT_EQ(ReadSetting("OLEDB", "DBPath"), cache.string());

    // The next start is not a first run: no reminder program.
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    // The list is kept across both clients, so a count still at 1 means that the second start
    // added nothing.
    EXPECT_EQ(remindersStarted.size(), 1u);
}

TEST_F(AppTest, AMissingCacheAtTheDefaultPathIsMadeWithoutAsking)
{
    MakeApp();
    prompt->databaseChoices.clear();  // a question would be cancelled
    ASSERT_TRUE(app->InitInstance(""));
    EXPECT_TRUE(prompt->databaseQuestions.empty());
    const std::string cache = OLEDBStringSettings[idxOLEDBDBPath];
    EXPECT_TRUE(std::filesystem::exists(cache));
    Finish();

    // A file there that cannot be opened is still asked about.
    std::filesystem::resize_file(cache, 0);
    { std::ofstream(cache) << "not a cache"; }
    MakeApp();
    prompt->databaseChoices.clear();
    EXPECT_FALSE(app->InitInstance(""));
    // With no scripted choice the question counts as cancelled, and the start fails instead of
    // replacing the unreadable file.
    EXPECT_EQ(prompt->databaseQuestions.size(), 1u);
}

TEST_F(AppTest, TheFirstWindowTakesMostOfTheScreenAndLaterOnesTheirPlace)
{
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Three quarters in each direction: an available area of 1600 by 1200 would give a window of
    // 1200 by 900.
    EXPECT_EQ(app->GetMainFrame()->size(), QSize(screen.width() * 3 / 4, screen.height() * 3 / 4));
    Finish();

    LocationsDwordSettings.Write(idxMainWidth, 520);
    LocationsDwordSettings.Write(idxMainHeight, 410);
    // Write changes the value in memory; saving puts it where the next client will read it.
    SaveAllSettings();
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    EXPECT_EQ(app->GetMainFrame()->size(), QSize(520, 410));
}

TEST_F(AppTest, FirstIdleCallSavesTheSettings)
{
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    LocationsDwordSettings.Write(idxMainX, 77);
    // The text that ReadSetting gives for a value not yet saved, which shows that Write alone does
    // not reach the store.
    EXPECT_EQ(ReadSetting("Locations", "MainX"), "<missing>");
    app->OnIdle(0);
    EXPECT_EQ(ReadSetting("Locations", "MainX"), "77");
    // Within 30 s a second idle call writes nothing.
    LocationsDwordSettings.Write(idxMainX, 78);
    app->OnIdle(1);
    // 78 is in memory by now, so the saved 77 shows that the second call was skipped.
    EXPECT_EQ(ReadSetting("Locations", "MainX"), "77");
}

TEST_F(AppTest, SecondStartWakesTheRunningClientAndLeavesTheCacheAlone)
{
    CInstanceChannel running;
    // This channel plays the client that is already running. It has to be opened on the same
    // runtime folder before the start below, so that the start finds itself second.
    ASSERT_EQ(running.Open(runtime), CInstanceChannel::Result::First);

    MakeApp();
    EXPECT_FALSE(app->InitInstance(""));
    EXPECT_TRUE(app->IsSecondInstance());
    EXPECT_EQ(running.AcceptLine(), std::optional<std::string>("QD_BecomeActive"));
    // InitInstance returned false, yet the exit code is 0: handing over to the running client is
    // not an error, unlike the failing document further down.
    EXPECT_EQ(Finish(), 0);
    // The second start has to stop before it reaches the cache, which belongs to the running
    // client.
    EXPECT_FALSE(std::filesystem::exists(root / "data"));
    EXPECT_EQ(ReadSetting("Preferences", "CloseOK"), "1");
    EXPECT_EQ(ReadSetting("Preferences", "FirstRun"), "0");
}

TEST_F(AppTest, BecomeActiveFromAnotherProcessRestoresTheWindow)
{
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    CMainFrame* frame = app->GetMainFrame();
    frame->showMaximized();
    ASSERT_TRUE(CInstanceChannel::SendLine(runtime, "QD_BecomeActive"));
    // The line arrives through the channel and is handled in the event loop, so the window changes
    // only while the test pumps.
    EXPECT_TRUE(PumpUntil([&] { return !frame->isMaximized(); }));
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(AppTest, EmbeddedSwitchNamesTheApplicationScheduler)
{
    MakeApp(HostConnects(HostHandshake(0)));
    // The capital R matters: other tests start with /rc, and both spellings have to select
    // embedded mode.
    ASSERT_TRUE(app->InitInstance("/Rc"));
    EXPECT_TRUE(app->IsEmbeddedMode());
    EXPECT_EQ(app->GetAppName(), "Scheduler");
    EXPECT_EQ(OptionsBoolSettings[idxShowContactQuendraButton], 0);
}

TEST_F(AppTest, CommandLineOtherThanTheSwitchIsADocument)
{
    const std::filesystem::path document = root / "week.qds";
    std::filesystem::create_directories(root);
    WriteFile(document);
    MakeApp();
    // Text that is not the switch is taken as a path. The one document expected below also shows
    // that no extra empty view was opened beside it.
    ASSERT_TRUE(app->InitInstance(document.string()));
    EXPECT_FALSE(app->IsEmbeddedMode());
    ASSERT_EQ(app->GetDocManager().GetDocuments().size(), 1u);
    EXPECT_EQ(app->GetDocManager().GetDocuments()[0]->GetPathName(), document.string());
}

TEST_F(AppTest, AFailingDocumentEndsTheProcessWithAnError)
{
    MakeApp();
    ASSERT_FALSE(app->InitInstance((root / "no-such.qds").string()));
    ASSERT_FALSE(prompt->Questions().empty());
    EXPECT_NE(prompt->Questions().back().text.find("serious error"), std::string::npos);
    // The exit code tells the caller that the start failed, where a second instance ends with 0.
    EXPECT_EQ(Finish(), 1);
}

TEST_F(AppTest, RemembersDocumentsAndReopensThoseStillThere)
{
    std::filesystem::create_directories(root);
    const std::filesystem::path first = root / "one.qds", second = root / "two.qds", third = root / "three.qds";
    for (const auto& path : {first, second, third})
        WriteFile(path);

    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    CDocManager& documents = app->GetDocManager();
    // The first start opens an empty view; closing it leaves just the documents this test opens.
    documents.CloseAll();
    app->OpenDocumentFile(third.string());
    CScheduleDoc* active = app->OpenDocumentFile(second.string());
    app->OpenDocumentFile(first.string());
    documents.NewDocument();  // untitled: not recorded
    // The untitled document was opened last. Activating the second one makes the recorded active
    // number differ from the most recent document.
    documents.SetActiveDocument(active);
    ASSERT_TRUE(app->GetMainFrame()->CloseFrame());
    EXPECT_EQ(LastOpenDocsDwordSettings[idxLastOpenDocsNumber], 3);
    // The numbering runs against the order of opening: third was opened first and is Doc3, first
    // was opened last and is Doc1. The active document, second, is therefore number 2.
    EXPECT_EQ(LastOpenDocsStringSettings.Get("Doc1"), first.string());
    EXPECT_EQ(LastOpenDocsStringSettings.Get("Doc3"), third.string());
    EXPECT_EQ(LastOpenDocsDwordSettings[idxLastOpenDocsActiveDoc], 2);
    Finish();

    // The second one goes missing: the third and the first reopen, in that
    // order, and the active one is gone with it.
    std::filesystem::remove(second);
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    std::vector<CScheduleDoc*> reopened = app->GetDocManager().GetDocuments();
    ASSERT_EQ(reopened.size(), 2u);
    // Reopening goes from the highest number down, which restores the original order: Doc3, then
    // Doc1, with the missing Doc2 passed over.
    EXPECT_EQ(reopened[0]->GetPathName(), third.string());
    EXPECT_EQ(reopened[1]->GetPathName(), first.string());
}

TEST_F(AppTest, ACancelledCloseClearsTheClosingFlag)
{
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    CScheduleDoc* document = app->GetDocManager().GetDocuments().at(0);
    document->SetModifiedFlag(true);
    CMainFrame* frame = app->GetMainFrame();
    // The answer has three values: nullopt cancels the close, false closes without saving, and
    // true would save.
    frame->SetSaveQuestion([](CScheduleDoc&) -> std::optional<bool> { return std::nullopt; });
    EXPECT_FALSE(frame->CloseFrame());
    // A flag left set, or a stopped timer, would leave a window that is still open behaving as if
    // it were closing.
    EXPECT_FALSE(frame->IsClosing());
    EXPECT_TRUE(frame->IsServerTimerRunning());
    frame->SetSaveQuestion([](CScheduleDoc&) -> std::optional<bool> { return false; });
    EXPECT_TRUE(frame->CloseFrame());
    EXPECT_FALSE(frame->IsServerTimerRunning());
}

TEST_F(AppTest, CloseAsksToSaveEachModifiedDocument)
{
    std::filesystem::create_directories(root);
    const std::filesystem::path titled = root / "one.qds", chosen = root / "new.qds";
    WriteFile(titled);
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    CDocManager& documents = app->GetDocManager();
    // Drops the view opened by the first start, so the three documents made below are the whole
    // set.
    documents.CloseAll();
    documents.OpenDocumentFile(titled.string())->SetModifiedFlag(true);
    documents.NewDocument()->SetModifiedFlag(true);
    documents.NewDocument();  // unmodified: not asked about

    // Cancel keeps the window.
    prompt.reset();
    // The old prompt was destroyed first on purpose of order: a plain assignment would construct
    // the new one while the old one still existed.
    prompt = std::make_unique<CScriptedPrompt>(std::vector<int>{IDCANCEL});
    EXPECT_FALSE(app->GetMainFrame()->CloseFrame());
    // Two documents are modified, but Cancel on the first ends the round, so the second is not
    // asked about.
    ASSERT_EQ(prompt->Questions().size(), 1u);
    EXPECT_EQ(prompt->Questions()[0].text, "Save changes to one.qds?");
    EXPECT_EQ(prompt->Questions()[0].style, static_cast<uint32_t>(MB_YESNOCANCEL | MB_ICONEXCLAMATION));

    // Yes to both: the untitled one is saved under the path the user picks,
    // and both are recorded.
    prompt.reset();
    prompt = std::make_unique<CScriptedPrompt>(std::vector<int>{IDYES, IDYES});
    prompt->saveChoices.push_back(chosen.string());
    EXPECT_TRUE(app->GetMainFrame()->CloseFrame());
    ASSERT_EQ(prompt->Questions().size(), 2u);
    EXPECT_EQ(prompt->Questions()[1].text, "Save changes to Untitled?");
    // Only the untitled document needs a path; one.qds is saved where it already is.
    ASSERT_EQ(prompt->saveRequests.size(), 1u);
    EXPECT_EQ(prompt->saveRequests[0].defaultExtension, "qds");
    // Counts one.qds and the document that got its path during this close. The third has no path
    // and is left out.
    EXPECT_EQ(LastOpenDocsDwordSettings[idxLastOpenDocsNumber], 2);
    for (CScheduleDoc* document : documents.GetDocuments())
        EXPECT_FALSE(document->IsModified());
}

TEST_F(AppTest, ExitWithEveryPaletteShownEndsTheEventLoop)
{
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    CMainFrame* frame = app->GetMainFrame();
    const std::vector<QWidget*> palettes{frame->GetDatePaletteFrame(), frame->GetNamesPaletteFrame(),
                                         frame->GetAlarmListFrame()};
    // The palettes are windows of their own, and Qt ends its loop after the last visible window
    // closes, so a palette still shown could keep the loop alive.
    for (QWidget* palette : palettes)
        palette->show();
    Pump();
    // The loop the client runs ends once the frame closes; a palette left
    // on screen kept it going.
    QTimer::singleShot(0, frame, [this] { app->GetCommandRouter().Execute(ID_APP_EXIT); });
    // The guard goes with the test: fired later, exit() would leave every
    // modal loop of the tests after it in this process ending at once.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);
    // 7 is the code used by the guard, so getting it means that the loop was still running after 5
    // seconds.
    EXPECT_NE(QApplication::exec(), 7);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
}

TEST_F(AppTest, RememberedServerWithoutContactedServersIsEmptied)
{
    // The folder has to exist before the setting is written, as no client has run yet to make it.
    std::filesystem::create_directories(root / "config");
    WriteSettingString("Identity", "Server", "north");
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    // The name north has no entry in the list of contacted servers, so keeping it would leave the
    // client with a current server it cannot reach.
    EXPECT_EQ(app->GetServerName(), "");
}

TEST_F(AppTest, StartUpKeepsOnlyTheCurrentServerAndConnectsToIt)
{
    testserver::CTestServer server;
    ASSERT_TRUE(server.Start());
    server.SetServerName("south");
    server.SetUser("ann", "secret");
    // Both entries use the test server's port, so it is the remembered name, not the address, that
    // decides which one stays.
    StoreServers({"north", "south"}, server.Port());

    WriteSettingString("Identity", "Server", "south");
    WriteSettingString("Identity", "Name", "ann");
    LoginPassword = "secret";
    // Has to be set before MakeApp. The connection is then made to the test server, while the
    // polling test below leaves this off and reads the control's log instead.
    realWorker = true;
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    EXPECT_EQ(app->GetServerName(), "south");
    ASSERT_EQ(app->GetServerEntries().GetCount(), 1u);
    CRemoteServer* south = app->GetServerEntries().begin()->get()->GetRemoteServer();
    EXPECT_EQ(south->GetName(), "south");
    EXPECT_FALSE(app->GetScheduleServer()->ServerExists("north"));
    // Default time-outs: 60 s for requests, 180 s for the long ones.
    EXPECT_EQ(south->GetTimeout(), 60u);
    EXPECT_EQ(south->GetLongTimeout(), 180u);

    // The worker connected during start-up with this client's id; its
    // message brings the connection icon up.
    EXPECT_TRUE(app->IsServerConnected("south"));
    // The connected state could be read at once, but the icon changes when the worker's message is
    // handled, and that needs the event loop.
    EXPECT_TRUE(PumpUntil([&] { return app->GetMainFrame()->GetConnectionIcon() == kIconConnected; }));
    // Hello and the session on the system connection, then the poll on the
    // request connection; the log-in's name query on a short connection of
    // its own.
    std::set<int> connections;
    for (const testserver::LoggedRequest& request : server.Requests())
        connections.insert(request.connection);
    // Several requests share a connection; the set keeps each number once, so requests on 1, 1, 2
    // and 3 would count as three.
    EXPECT_EQ(connections.size(), 3u);
    bool sawClient = false;
    for (const testserver::LoggedRequest& request : server.Requests())
        sawClient = sawClient || request.clientID.rfind("02005e10abcd", 0) == 0;
    EXPECT_TRUE(sawClient);

    // Shut-down disconnects it and ends its worker.
    ASSERT_TRUE(app->GetMainFrame()->CloseFrame());
    // Checked before Finish, so it is closing the frame that disconnects the server, not the later
    // clean-up.
    EXPECT_FALSE(app->IsServerConnected("south"));
    EXPECT_EQ(Finish(), 0);
    server.Stop();
}

TEST_F(AppTest, ConnectedServerIsPolledForTheIdentity)
{
    testserver::CTestServer server;
    ASSERT_TRUE(server.Start());
    server.SetUser("ann", "secret");
    StoreServers({"south"}, server.Port());
    WriteSettingString("Identity", "Name", "ann");
    LoginPassword = "secret";
    MakeApp();
    // The name the control reports for the identity has to match the stored one; it appears in the
    // poll entry of the log below.
    control->userName = "ann";
    ASSERT_TRUE(app->InitInstance(""));
    EXPECT_TRUE(PumpUntil([&] { return control->Log().size() >= 2; }));
    // The whole list is compared, so the order is fixed too: the connection comes before the poll,
    // and nothing else happens up to that point.
    EXPECT_EQ(control->Log(), (std::vector<std::string>{"connect south", "poll south as 'ann' forced"}));
    // The connection logged the identity in and remembered the user.
    EXPECT_TRUE(app->GetServerEntries().begin()->get()->loggedIn);
    EXPECT_TRUE(IdentityListSettings.Find("ann"));
    ASSERT_TRUE(app->GetMainFrame()->CloseFrame());
    EXPECT_EQ(control->Log().back(), "disconnect south");
    server.Stop();
}

TEST_F(AppTest, EmptyRememberedServerTakesTheFirstContactedOne)
{
    StoreServers({"north", "south"}, 9);
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    // No server name was stored, so the first entry becomes the current one and south is then
    // dropped like any other server that is not current.
    EXPECT_EQ(app->GetServerName(), "north");
    EXPECT_EQ(app->GetServerEntries().GetCount(), 1u);
}

TEST_F(AppTest, RemovingTheCurrentServerEmptiesTheSetting)
{
    StoreServers({"north"}, 9);
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    ASSERT_EQ(app->GetServerName(), "north");
    app->RemoveServer(app->GetServerEntries().begin()->get()->GetRemoteServer()->GetID());
    EXPECT_EQ(app->GetServerName(), "");
    // The setting is checked as well as the getter, because a name left there would point the next
    // start at a removed server.
    EXPECT_EQ(IdentityStringSettings[idxIdentityServer], "");
    EXPECT_EQ(app->GetServerEntries().GetCount(), 0u);
    // Polling with an empty list does nothing.
    app->PollServer(nullptr, false, false, false, false);
}

TEST_F(AppTest, SendingWorkerIsReleasedByShutDown)
{
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    // Taken before the worker starts, so the worker needs no access to the application object
    // while it is being closed.
    const HWND frame = app->GetMainWindowHandle();
    // A worker sends to the frame while the user-interface thread, closing,
    // joins it without pumping messages: the send must give up.
    IMessageQueue& queue = GetMessageQueue();
    CStartupSendWatch watch(queue);
    // From here on sends pass through the watch. It lives on this stack, so the real queue has to
    // be put back before the test returns.
    SetMessageQueue(&watch);
    // Starts at -1 so that the final 0 can only come from a SendMessage that returned.
    LRESULT result = -1;
    std::thread worker([&] { result = SendMessage(frame, WM_QD_REQUESTSTATUS, 5, 0); });
    // Closing must begin while the send is under way. Without this wait the frame could be gone
    // before the worker sent, and the test would not meet the case at all.
    const bool sending = watch.WaitForSend();
    // EXPECT lets the test run on to the join. Returning early from an ASSERT would destroy a
    // joinable thread, which ends the process.
    EXPECT_TRUE(sending);
    EXPECT_TRUE(app->GetMainFrame()->CloseFrame());
    worker.join();
    // Follows the join, so the worker can no longer be inside the watch when it is taken out.
    SetMessageQueue(&queue);
    EXPECT_EQ(result, 0);
}
