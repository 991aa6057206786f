// The running client against the test server: start-up opens the first
// schedule window with the user's own name, its day view shows the events
// the server holds for today, and follows the server's changes poll by poll.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/MainFrame.h"
#include "app/NamesList.h"
#include "app/Palettes.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "comm/Wire.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"
#include "tests/app/support/AppFixture.h"
#include "tests/comm/support/TestServer.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/views/support/ClientFixture.h"
#include "tests/views/support/DayFixture.h"
#include "views/ClientViews.h"
#include "views/DayView.h"
#include "views/ScheduleFrame.h"
#include "views/framework/ViewDoc.h"
#include "views/framework/ViewDocHost.h"

namespace {

constexpr int64_t kDay = 86400;

class ClientDayViewTest : public ClientOnServerTest {
protected:
    ClientDayViewTest()
    {
        const int64_t now = CDateTime().value;
        today = now - now % kDay;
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

    int64_t today = 0;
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

// A poll asks for the day view's whole day, as the view's own request does:
// what another user adds outside the shown hours is fetched and gets its
// mark. Its own suite, for the one client of a process.
class ClientDayViewPollTest : public ClientDayViewTest {};

TEST_F(ClientDayViewPollTest, APollFetchesTheWholeDayNotOnlyItsShownHours)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(PumpUntil([&] { return View() != nullptr; })) << "start-up opened no schedule window";
    const TimeRange shown = View()->GetShownRange();
    ASSERT_GE(shown.start.value, today + 7 * 3600);
    ASSERT_LE(shown.end.value, today + 22 * 3600);
    PutOnServer("Early", today + 6 * 3600);
    PutOnServer("Late", today + 22 * 3600);
    PollNow();
    EXPECT_TRUE(PumpUntil([&] { return Shown() == std::vector<std::string>{"Early", "Late"}; }));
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

// The first log-in: the connection's poll and the new window's names poll
// both wait for the session.
class ClientFirstLogInTest : public ClientDayViewTest {};

TEST_F(ClientFirstLogInTest, TheFirstWindowsPickerOffersTheServersPeopleAndTheCataloguesArrive)
{
    for (const char* user : {"bob", "carol"}) {
        CScheduleName name;
        name.SetUser(CUser(user, "south"));
        name.SetKind(CScheduleName::kKindPerson);
        server.AddName(name);
    }
    // The names come a little late: a wait that ended at once would open the
    // picker before them.
    server.BeforeReply(wire::kFetchNames.number, [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    std::vector<std::string> offered;
    ASSERT_TRUE(Start([&](CWnd*, const std::string&, int, const CIDList& included, CIDList& chosen) {
        CRemoteServer* remote = app->FindContactedServer("south")->GetRemoteServer();
        CIDList ids;
        remote->GetNameIDs(ids);
        for (int32_t id : ids) {
            TAutoPtr<CScheduleName> name;
            name.Reset(app->GetScheduleServer()->GetName(id));
            offered.push_back(name ? name->GetUser().GetName() : "?");
        }
        chosen = included;
        return true;
    }));
    ASSERT_TRUE(PumpUntil([&] { return View() != nullptr; })) << "start-up opened no schedule window";
    std::sort(offered.begin(), offered.end());
    const std::vector<std::string> people{"bob", "carol"};
    EXPECT_TRUE(std::includes(offered.begin(), offered.end(), people.begin(), people.end()))
        << "offered at the picker: " << ::testing::PrintToString(offered);
    // The connection's full poll was not dropped for the window's names.
    EXPECT_TRUE(PumpUntil([&] {
        return !server.RequestsFor(wire::kLabelSummary.number).empty() &&
               !server.RequestsFor(wire::kSlipSummary.number).empty();
    })) << "the catalogues were not asked for at the first log-in";
}

// The waits for the servers (the new window's, Shown Names', the print's,
// the contacts window's) against a server the test plays the worker of.
class ServerRequestWaitTest : public AppTest {
protected:
    ServerRequestWaitTest()
    {
        MakeApp();
        EXPECT_TRUE(app->InitInstance(""));
        server = new CProbeServer("north", "127.0.0.1", 1, 60);
        server->connected = true;
        app->GetServerEntries().AddTail(std::make_unique<CContactedServer>(server));
    }
    CProbeServer* server = nullptr;  // owned by its entry
};

TEST_F(ServerRequestWaitTest, ARequestQueuedAndNotYetTakenIsWaitedFor)
{
    // Queued as a poll queues it (the probe has no worker to ask).
    const auto queue = [this] {
        server->GetQueue().Push(std::make_unique<CRequestPoll>(TimeRange(), CIDList{}, "ann", CIDList{}, true, false,
                                                               false, true, kNoWindow));
    };
    queue();
    ASSERT_FALSE(server->IsBusy());
    // The worker takes it a little later, and is busy with it a little
    // longer.
    bool taken = false;
    bool done = false;
    QTimer::singleShot(150, [&] {
        server->GetQueue().Pop();
        server->SetBusy(true);
        taken = true;
    });
    QTimer::singleShot(300, [&] {
        server->SetBusy(false);
        done = true;
    });
    WaitForServerRequests(nullptr, ServerWaitTexts::names, {"north"}, [] { return false; });
    EXPECT_TRUE(taken && done) << "the wait ended before the request was done";
    // Nothing queued, nothing in hand: no wait at all; nor for a request
    // that a lost connection left queued.
    queue();
    server->connected = false;
    bool shown = false;
    // A timer of this scope: the wait ends without running the event loop,
    // and a loose one would fire in a later test, after `shown` went.
    QTimer probe;
    probe.setSingleShot(true);
    QObject::connect(&probe, &QTimer::timeout, [&] { shown = QApplication::activeModalWidget() != nullptr; });
    probe.start(0);
    WaitForServerRequests(nullptr, ServerWaitTexts::names, {"north"}, [] { return false; });
    EXPECT_FALSE(shown);
}

}  // namespace
