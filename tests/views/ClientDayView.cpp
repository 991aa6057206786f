// The running client against the test server: start-up opens the first
// schedule window with the user's own name, its day view shows the events
// the server holds for today, and follows the server's changes poll by poll.
#include <gtest/gtest.h>

#include <QMenuBar>

#include "app/MainFrame.h"
#include "app/NamesList.h"
#include "app/Palettes.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"
#include "tests/app/support/AppFixture.h"
#include "tests/comm/support/TestServer.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/views/support/DayFixture.h"
#include "views/ClientViews.h"
#include "views/DayView.h"
#include "views/ScheduleFrame.h"
#include "views/framework/ViewDoc.h"
#include "views/framework/ViewDocHost.h"

namespace {

constexpr int64_t kDay = 86400;

class ClientDayViewTest : public AppTest {
protected:
    ClientDayViewTest()
    {
        EXPECT_TRUE(server.Start());
        const int64_t now = CDateTime().value;
        today = now - now % kDay;
    }
    ~ClientDayViewTest() override
    {
        if (app && app->GetMainFrame() != nullptr)
            app->GetMainFrame()->CloseFrame();
        Finish();
        CNamesContainer::SetChooser(nullptr);
        server.Stop();
    }
    // Start-up as ann on "south" with the schedule views installed.
    bool Start()
    {
        server.SetServerName("south");
        server.SetUser("ann", "secret");
        StoreServers({"south"}, server.Port());
        WriteSettingString("Identity", "Server", "south");
        WriteSettingString("Identity", "Name", "ann");
        LoginPassword = "secret";
        realWorker = true;
        MakeApp();
        InstallViewDocuments(app->GetDocManager());
        InstallScheduleViews(*app);
        // The names picker of a new window keeps the names it is given.
        CNamesContainer::SetChooser([](CWnd*, const std::string&, int, const CIDList& included, CIDList& chosen) {
            chosen = included;
            return true;
        });
        return app->InitInstance("");
    }
    CDayView* View()
    {
        auto* frame = dynamic_cast<CScheduleFrame*>(app->GetMainFrame()->GetActiveScheduleFrame());
        return frame == nullptr ? nullptr : dynamic_cast<CDayView*>(frame->GetActiveView());
    }
    // The titles in the first column of the day view.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> titles;
        CDayView* view = View();
        if (view == nullptr || view->GetDayGrid()->GetColumnCount() == 0)
            return titles;
        for (const auto& [instance, data] : view->GetDayGrid()->GetColumn(0).GetEvents()) {
            TAutoPtr<CScheduleEvent> event;
            event.Reset(app->GetScheduleServer()->GetEvent(instance.eventID));
            titles.push_back(event ? event->GetInfo().GetTitle() : "?");
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    }
    // An event of ann on the server; its unique id.
    std::string PutOnServer(const std::string& title, int64_t start, int32_t revision = 1,
                            const std::string& uniqueID = {})
    {
        IScheduleServer& service = *app->GetScheduleServer();
        TAutoPtr<CScheduleName> ann;
        ann.Reset(service.FindOrCreateName("ann", "south", CScheduleName::kKindPerson, false, true));
        TAutoPtr<CScheduleEvent> event;
        event.Reset(testobjects::NewEvent(service, {ann->GetID()}, start, 3600, title, true));
        if (!uniqueID.empty())
            event->GetInfo().SetUniqueID(uniqueID);
        event->GetInfo().SetRevision(revision);
        server.PutEvent(*event, "ann");
        server.SetCounter(testserver::kEvents, ++eventCounter);
        return event->GetInfo().GetUniqueID();
    }
    // A poll asked for while the worker is still busy with the last one is
    // dropped (the timer polls again later), so wait for the worker first.
    void PollNow()
    {
        EXPECT_TRUE(PumpUntil([&] {
            CContactedServer* entry = app->FindContactedServer("south");
            CRemoteServer* remote = entry != nullptr ? entry->GetRemoteServer() : nullptr;
            return remote != nullptr && remote->IsConnected() && remote->GetQueue().IsEmpty() && !remote->IsBusy();
        })) << "the worker never became idle";
        app->GetMainFrame()->OnPollNow(false);
    }

    testserver::CTestServer server;
    int64_t today = 0;
    int32_t eventCounter = 0;
};

TEST_F(ClientDayViewTest, TheFirstWindowShowsTodaysEventsFromTheServerAndFollowsItsChanges)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(PumpUntil([&] { return View() != nullptr; })) << "start-up opened no schedule window";
    EXPECT_EQ(View()->GetDayGrid()->GetColumnCount(), 1);

    PutOnServer("Standup", today + 9 * 3600);
    PutOnServer("Tomorrow's review", today + kDay + 9 * 3600);
    PollNow();
    ASSERT_TRUE(PumpUntil([&] { return Shown() == std::vector<std::string>{"Standup"}; }))
        << "events fetched by a poll must appear";

    // Changed and then deleted on the server: moved, then gone, poll by poll.
    const std::string added = PutOnServer("Lunch", today + 12 * 3600);
    PollNow();
    ASSERT_TRUE(PumpUntil([&] { return Shown() == std::vector<std::string>{"Lunch", "Standup"}; }));
    PutOnServer("Late lunch", today + 13 * 3600, 2, added);
    PollNow();
    ASSERT_TRUE(PumpUntil([&] { return Shown() == std::vector<std::string>{"Late lunch", "Standup"}; }));
    server.RemoveEvent(added);
    server.SetCounter(testserver::kEvents, ++eventCounter);
    PollNow();
    EXPECT_TRUE(PumpUntil([&] { return Shown() == std::vector<std::string>{"Standup"}; }));
    app->GetMainFrame()->resize(1100, 760);
    auto* frame = dynamic_cast<CScheduleFrame*>(app->GetMainFrame()->GetActiveScheduleFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetFrameWindow()->windowTitle().toStdString(), "Untitled");
    frame->GetFrameWindow()->resize(820, 560);
    Pump();

    // A server's search reply to the window ends the running search, so
    // that the next Find is not refused.
    for (uint32_t reply : {WM_QD_FIND_REPLY, WM_QD_FIND_CONTACTS_REPLY}) {
        app->GetMainFrame()->SetFindRunning(true);
        PostMessage(frame->GetSafeHwnd(), reply, 0, 0);
        Pump();
        EXPECT_FALSE(app->GetMainFrame()->IsFindRunning()) << reply;
    }

    // The window's commands are on the menu bar; activation shows the
    // palettes as their settings say (one name shown needs no names palette).
    CMainFrame* main = app->GetMainFrame();
    QStringList tops;
    for (QAction* top : main->menuBar()->actions())
        tops << top->text();
    EXPECT_TRUE(tops.contains("&Schedule")) << tops.join(",").toStdString();
    OptionsBoolSettings.Write(idxShowNamesPal, 1);
    for (bool shown : {false, true}) {
        OptionsBoolSettings.Write(idxShowDatePalette, shown ? 1 : 0);
        View()->UpdatePalettes();
        Pump();
        EXPECT_EQ(main->GetDatePaletteFrame()->isVisible(), shown);
        EXPECT_FALSE(main->GetNamesPaletteFrame()->isVisible());
    }
    SaveScreenshot(app->GetMainFrame()->grab().toImage(), "client-dayview");
}

// The window's place is its sub-window's in the document area: moving or
// resizing it marks the document modified and stores it.
// Its own suite: each suite runs in a process of its own with one client.
class ClientWindowPlacementTest : public ClientDayViewTest {};

TEST_F(ClientWindowPlacementTest, AMovedOrResizedWindowIsStored)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(PumpUntil([&] { return View() != nullptr; })) << "start-up opened no schedule window";
    app->GetMainFrame()->resize(1100, 760);
    Pump();
    auto* frame = dynamic_cast<CScheduleFrame*>(app->GetMainFrame()->GetActiveScheduleFrame());
    ASSERT_NE(frame, nullptr);
    CViewDoc& document = frame->GetDocument();
    const std::string path = (root / "placed.qds").string();
    ASSERT_TRUE(document.DoSave(path));
    ASSERT_FALSE(document.IsModified());
    EXPECT_EQ(frame->GetFrameWindow()->windowTitle().toStdString(), "placed.qds");
    const QRect placed(40, 30, 600, 420);
    frame->GetFrameWindow()->setGeometry(placed);
    Pump();
    EXPECT_TRUE(document.IsModified());
    const ViewPlacement stored = document.Data().windowPlacement;
    EXPECT_EQ(QRect(stored[ViewPlacement::left], stored[ViewPlacement::top],
                    stored[ViewPlacement::right] - stored[ViewPlacement::left],
                    stored[ViewPlacement::bottom] - stored[ViewPlacement::top]),
              placed);
    // A resize alone is stored too.
    document.SetModifiedFlag(false);
    frame->GetFrameWindow()->resize(640, 400);
    Pump();
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(document.Data().windowPlacement[ViewPlacement::right], 40 + 640);
    document.SetModifiedFlag(false);
}

}  // namespace
