// The running client against the test server: a returning user's saved
// views reopen on a day whose events the cache does not hold (the first
// log-in never showed it, and the server's counters tell of no change), so
// each view must ask the server for its own range once the log-in is over.
// Every kind of view, in every start-up order: the log-in's name query
// answered, or not (the log-in then checks the cached password and the
// connection logs in later), the connection made at once or only on a later
// try, slow answers, another server kept from the last session, and a view
// opened after the start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <typeinfo>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/IdentityDlgs.h"
#include "app/MainFrame.h"
#include "app/NamesList.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/Wire.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/ui/Dialog.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"
#include "tests/app/support/IdentityDriver.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/views/support/ClientFixture.h"
#include "views/ColumnView.h"
#include "views/DayView.h"
#include "views/MonthView.h"
#include "views/PlannerView.h"
#include "views/ScheduleFrame.h"
#include "views/WeekView.h"
#include "views/framework/ViewDoc.h"

namespace {

namespace fs = std::filesystem;
constexpr int64_t kReturnDay = 86400;

// The saved views of the first log-in: a file each.
enum SavedView { kSavedDay, kSavedWeek, kSavedMonth, kSavedPlanner, kSavedPeople, kSavedCount };
constexpr const char* kViewNames[] = {"day", "week", "month", "planner", "people"};

// How a returning start goes.
struct ReturnPlan {
    std::vector<int> reopened;  // saved views open when the client last ended, in that order
    int openedLater = -1;       // a saved view the user opens once the start is over
    bool queryLost = false;     // the log-in's name query goes unanswered: the cached password decides
    bool helloLost = false;     // the first connection fails: the next try of the timer connects
    bool slowHello = false;
    bool slowSummary = false;
    bool north = false;         // another server, added in the last session, that knows ann too

    std::string Describe() const
    {
        std::ostringstream text;
        text << "reopened:";
        for (int view : reopened)
            text << ' ' << kViewNames[view];
        if (openedLater >= 0)
            text << "; opened later: " << kViewNames[openedLater];
        text << (queryLost ? "; name query lost" : "") << (helloLost ? "; first connection lost" : "")
             << (slowHello ? "; slow hello" : "") << (slowSummary ? "; slow summaries" : "")
             << (north ? "; second server north" : "");
        return text.str();
    }
};

class ClientReturningDayTest : public ClientOnServerTest {
protected:
    ClientReturningDayTest()
    {
        const int64_t now = CDateTime().value;
        today = now - now % kReturnDay;
        EXPECT_TRUE(north.Start());
        north.SetServerName("north");
        north.SetUser("ann", "secret");
    }
    ~ClientReturningDayTest() override { north.Stop(); }

    fs::path Cache() const { return root / "data" / "Norvane Corporation" / "Quendra" / "qdclient.mdb"; }
    fs::path SavedFile(int view) const { return root / (std::string(kViewNames[view]) + ".qds"); }

    static void CopyCache(const fs::path& from, const fs::path& to)
    {
        for (const char* sidecar : {"-wal", "-shm", "-journal"})
            fs::remove(to.string() + sidecar);
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    }

    // The first log-in: ann on "south", where bob and carol are known too,
    // saves a view of each kind and ends. The day's events are made then
    // and kept off the server, so no view of that session saw them.
    void FirstLogIn()
    {
        for (const char* user : {"ann", "bob", "carol"}) {
            CScheduleName name;
            name.SetUser(CUser(user, "south"));
            name.SetKind(CScheduleName::kKindPerson);
            server.AddName(name);
        }
        ASSERT_TRUE(Start());
        ASSERT_TRUE(PumpUntil([&] { return Frame() != nullptr; })) << "start-up opened no schedule window";
        IScheduleServer& service = *app->GetScheduleServer();
        std::map<std::string, int32_t> ids;
        ASSERT_TRUE(PumpUntil([&] {
            for (const char* user : {"ann", "bob", "carol"})
                if (!service.FindNameID(user, "south", ids[user]))
                    return false;
            return true;
        })) << "the names never reached the cache";

        std::vector<CScheduleFrame*> frames{Frame()};
        for (int view = kSavedWeek; view < kSavedCount; ++view) {
            app->NewScheduleView(false);
            ASSERT_TRUE(PumpUntil([&] { return Frame() != nullptr && Frame() != frames.back(); }));
            frames.push_back(Frame());
        }
        frames[kSavedWeek]->OnCmdMsg(ID_VIEW_WEEKLY, nullptr);
        frames[kSavedMonth]->OnCmdMsg(ID_VIEW_MONTHLY, nullptr);
        frames[kSavedPlanner]->OnCmdMsg(ID_VIEW_PLANNER, nullptr);
        const CIDList others{ids["bob"], ids["carol"]};
        frames[kSavedPeople]->GetDocument().GetViewNamesDoc().Add(CIDListAsNamesSource(others));
        Pump();
        for (int view = kSavedDay; view < kSavedCount; ++view)
            ASSERT_TRUE(frames[view]->GetDocument().DoSave(SavedFile(view).string())) << kViewNames[view];

        // The returning day's meetings: one of each person's in the
        // morning, and ann's in the afternoon too.
        const std::vector<std::pair<std::string, int64_t>> meetings = {
            {"ann", today + 10 * 3600}, {"ann", today + 15 * 3600}, {"bob", today + 11 * 3600},
            {"carol", today + 12 * 3600}};
        for (const auto& [user, start] : meetings) {
            const std::string title = user + " at " + std::to_string((start - today) / 3600);
            TAutoPtr<CScheduleEvent> event;
            event.Reset(testobjects::NewEvent(service, {ids[user]}, start, 3600, title, true));
            server.PutEvent(*event, user);
            const std::string uniqueID = event->GetInfo().GetUniqueID();
            dayEvents.emplace_back(uniqueID, *server.GetEvent(uniqueID));
            server.RemoveEvent(uniqueID);
            titles[user].insert(title);
        }
        app->GetMainFrame()->CloseFrame();
        Finish();
        CopyCache(Cache(), root / "first.mdb");

        // A second server the last session added (each start keeps only the
        // current one): its own copy of the cache.
        realWorker = false;
        WriteSettingDword("LastOpenDocs", "Number", 0);
        StoreServers({"north"}, north.Port());
        CopyCache(Cache(), root / "first-north.mdb");
    }

    // What each view kind must show on the returning day.
    std::set<std::string> Expected(int view)
    {
        std::set<std::string> all = titles["ann"];
        if (view == kSavedPeople)
            for (const char* user : {"bob", "carol"})
                all.insert(titles[user].begin(), titles[user].end());
        return all;
    }

    // The titles of every occurrence a view holds, whatever its kind.
    std::set<std::string> Shown(CScheduleView* view)
    {
        std::set<std::string> shown;
        const auto add = [&](const CEventsSet& set) {
            for (const auto& [instance, data] : set.GetEvents()) {
                TAutoPtr<CScheduleEvent> event;
                event.Reset(app->GetScheduleServer()->GetEvent(instance.eventID));
                shown.insert(event ? event->GetInfo().GetTitle() : "?");
            }
        };
        if (auto* columns = dynamic_cast<CColumnView*>(view)) {
            for (int32_t i = 0; i < columns->GetGrid()->GetColumnCount(); ++i)
                add(columns->GetGrid()->GetColumn(i));
        } else if (auto* month = dynamic_cast<CMonthView*>(view)) {
            for (int32_t i = 0; i < kMonthCells; ++i)
                add(month->GetGrid()->GetDay(i));
        } else if (auto* planner = dynamic_cast<CPlannerView*>(view)) {
            for (int32_t i = 0; i < planner->GetGrid()->GetRowCount(); ++i)
                add(planner->GetGrid()->GetRow(i));
        }
        return shown;
    }

    // The kind a view must have for a saved view.
    static bool OfKind(CScheduleView* view, int saved)
    {
        switch (saved) {
        case kSavedWeek:
            return dynamic_cast<CWeekView*>(view) != nullptr;
        case kSavedMonth:
            return dynamic_cast<CMonthView*>(view) != nullptr;
        case kSavedPlanner:
            return dynamic_cast<CPlannerView*>(view) != nullptr;
        default:
            return dynamic_cast<CDayView*>(view) != nullptr;
        }
    }

    // For each saved view that is open: what its view misses of the day
    // ("" when it shows it all).
    std::map<int, std::string> Missing(const std::vector<int>& open)
    {
        std::map<int, std::string> missing;
        for (int saved : open)
            missing[saved] = "no window";
        for (IScheduleFrame* each : app->GetMainFrame()->GetScheduleFrames()) {
            auto* frame = dynamic_cast<CScheduleFrame*>(each);
            if (frame == nullptr)
                continue;
            for (int saved : open) {
                if (frame->GetDocument().GetPathName() != SavedFile(saved).string())
                    continue;
                CScheduleView* view = frame->GetActiveView();
                if (!OfKind(view, saved)) {
                    missing[saved] = "not its kind of view yet";
                    continue;
                }
                const std::set<std::string> shown = Shown(view);
                std::string text;
                for (const std::string& title : Expected(saved))
                    if (shown.count(title) == 0)
                        text += title + "; ";
                missing[saved] = text;
            }
        }
        return missing;
    }

    static std::string Report(const std::map<int, std::string>& missing)
    {
        std::string text;
        for (const auto& [saved, what] : missing)
            if (!what.empty())
                text += std::string(kViewNames[saved]) + " misses: " + what + "\n";
        return text;
    }

    // A returning start as planned, on the day the first log-in never
    // showed: the password typed into the log-in dialog. Empty when every
    // open view shows the day's events; else what is missing.
    std::string Return(const ReturnPlan& plan)
    {
        if (app && app->GetMainFrame() != nullptr)
            app->GetMainFrame()->CloseFrame();
        Finish();
        CopyCache(root / (plan.north ? "first-north.mdb" : "first.mdb"), Cache());
        WriteSettingString("Identity", "Server", "south");
        WriteSettingString("Identity", "Name", "ann");
        WriteSettingBool("Identity", "DontAsk", 0);
        WriteSettingBool("Preferences", "FirstRun", 0);
        WriteSettingBool("Options", "RememberOpen", 1);
        WriteSettingBool("Options", "ShowContactQuendra", 0);
        WriteSettingDword("LastOpenDocs", "Number", static_cast<int32_t>(plan.reopened.size()));
        WriteSettingDword("LastOpenDocs", "ActiveDoc", 1);
        for (size_t n = 0; n < plan.reopened.size(); ++n)
            WriteSettingString("LastOpenDocs", "Doc" + std::to_string(n + 1), SavedFile(plan.reopened[n]).string());
        // A new process: no password in memory, so the log-in asks for it.
        LoginPassword.clear();

        server.ClearFaults();
        for (const auto& [uniqueID, stored] : dayEvents)
            server.PutEvent(uniqueID, stored);
        if (plan.queryLost)
            server.SetFault(wire::kQueryName.number, testserver::Fault::Drop().Times(1));
        if (plan.helloLost)
            server.SetFault(wire::kHello.number, testserver::Fault::Drop().Times(1));
        const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
        if (plan.slowHello)
            server.BeforeReply(wire::kHello.number, pause);
        if (plan.slowSummary)
            server.BeforeReply(wire::kEventSummary.number, pause);

        CIdentityDriver typing({{"ann", "secret"}});
        // Any other window that waits for an answer is one too many: it is
        // closed and named in the failure.
        std::string unexpected;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || dynamic_cast<CIdentityDlg*>(modal) != nullptr)
                return;
            unexpected += std::string(typeid(*modal).name()) + " ";
            if (auto* dialog = dynamic_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        closer.start(100);
        realWorker = true;
        realLogIn = true;
        MakeApp();
        InstallViewDocuments(app->GetDocManager());
        InstallScheduleViews(*app);
        if (!app->InitInstance(""))
            return "the start failed" + (unexpected.empty() ? "" : "; a window asked: " + unexpected);
        if (plan.helloLost) {
            // The timer's next try at the server that was not reached.
            EXPECT_TRUE(PumpUntil([&] {
                CRemoteServer* remote = Remote();
                return remote != nullptr && !remote->IsConnecting() && !remote->IsConnected();
            }));
            app->PollServer(nullptr, false, false, false, false);
        }
        std::vector<int> open = plan.reopened;
        if (plan.openedLater >= 0) {
            app->OpenDocumentFile(SavedFile(plan.openedLater).string());
            open.push_back(plan.openedLater);
        }
        std::map<int, std::string> missing;
        PumpUntil([&] {
            missing = Missing(open);
            return Report(missing).empty();
        });
        // Logged in on every server, the user stays on the one chosen.
        const std::string onServer = app->GetServerName() == "south" ? "" : "on server " + app->GetServerName() + "\n";
        return onServer + Report(missing) + (unexpected.empty() ? "" : "a window asked: " + unexpected);
    }

    testserver::CTestServer north;
    int64_t today = 0;
    std::vector<std::pair<std::string, testserver::StoredObject>> dayEvents;
    std::map<std::string, std::set<std::string>> titles;
};

TEST_F(ClientReturningDayTest, EverySavedViewShowsTheReturningDaysEventsInEveryStartOrder)
{
    ASSERT_NO_FATAL_FAILURE(FirstLogIn());

    // Each kind reopened alone, at a start with the server up.
    for (int view = kSavedDay; view < kSavedCount; ++view) {
        ReturnPlan plan;
        plan.reopened = {view};
        EXPECT_EQ(Return(plan), "") << plan.Describe();
    }

    // A seeded sweep over start-up orders; a failing seed prints its plan.
    std::mt19937 random(1091);
    for (int round = 0; round < 8; ++round) {
        const uint32_t seed = random();
        std::mt19937 pick(seed);
        ReturnPlan plan;
        std::vector<int> views{kSavedDay, kSavedWeek, kSavedMonth, kSavedPlanner, kSavedPeople};
        std::shuffle(views.begin(), views.end(), pick);
        const size_t count = 1 + pick() % 3;
        plan.reopened.assign(views.begin(), views.begin() + static_cast<std::ptrdiff_t>(count));
        if (pick() % 2 == 0)
            plan.openedLater = views[count];
        plan.queryLost = pick() % 2 == 0;
        plan.helloLost = pick() % 3 == 0;
        plan.slowHello = pick() % 3 == 0;
        plan.slowSummary = pick() % 3 == 0;
        plan.north = pick() % 3 == 0;
        EXPECT_EQ(Return(plan), "") << "seed " << seed << ": " << plan.Describe();
    }
}


// At a start the reopened views ask for their range once each: the
// connection's own report, taken after they opened, asks nothing again.
TEST_F(ClientReturningDayTest, AReopenedViewAsksTheServerForItsRangeOncePerStart)
{
    ASSERT_NO_FATAL_FAILURE(FirstLogIn());
    for (const std::vector<int>& reopened : std::vector<std::vector<int>>{{kSavedDay}, {kSavedDay, kSavedMonth}}) {
        ReturnPlan plan;
        plan.reopened = reopened;
        server.ClearRequests();
        ASSERT_EQ(Return(plan), "") << plan.Describe();
        // What the start still has queued reaches the server.
        const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        PumpUntil([&] { return std::chrono::steady_clock::now() >= settle; });
        std::map<std::vector<uint8_t>, int> asked;
        for (const testserver::LoggedRequest& request : server.RequestsFor(wire::kEventSummary.number))
            ++asked[request.body];
        for (const auto& [body, times] : asked)
            EXPECT_EQ(times, 1) << plan.Describe() << ": one range asked " << times << " times";
    }
}

// A connection that comes up while File > Identity's dialog is open logs the
// identity in, but the views ask for their events only once the change ends,
// as the identity chosen: also when that connection's log-in is refused and
// a dialog of its own (nested in the first) chose the identity again.
TEST_F(ClientReturningDayTest, AConnectionDuringTheIdentityDialogLetsTheViewsAskOnlyOnceTheChangeEnds)
{
    ASSERT_NO_FATAL_FAILURE(FirstLogIn());
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the connection's log-in refused" : "the connection logs in");
        ReturnPlan plan;
        plan.reopened = {kSavedDay};
        ASSERT_EQ(Return(plan), "");
        app->GetServerControl().Disconnect(*Remote());
        ASSERT_TRUE(PumpUntil([&] { return !Remote()->IsConnected() && !Remote()->IsConnecting(); }));
        // A refused log-in: the password changed on the server meanwhile.
        const std::string password = refused ? "changed" : "secret";
        server.SetUser("ann", password);
        server.ClearRequests();

        const auto answer = [&](CIdentityDlg& dialog) {
            dialog.GetDlgItemAs<QLineEdit>(CIdentityDlg::IDC_NAME)->setText("ann");
            dialog.GetDlgItemAs<QLineEdit>(CIdentityDlg::IDC_PASSWORD)->setText(QString::fromStdString(password));
            dialog.OnCommand(IDOK, BN_CLICKED);
        };
        // The first dialog stays open while the connection comes up and
        // settles; any other is answered at once.
        CIdentityDlg* first = nullptr;
        int nested = 0;
        std::chrono::steady_clock::time_point settled{};
        size_t askedMeanwhile = 0;
        bool completeMeanwhile = false;
        // Bounded: a connection that never comes up fails the test, not hangs it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            for (CDialog* open : GetOpenDialogs()) {
                auto* dialog = dynamic_cast<CIdentityDlg*>(open);
                if (dialog == nullptr || !dialog->isVisible())
                    continue;
                if (first == nullptr) {
                    first = dialog;
                    app->PollServer(nullptr, false, false, false, false);
                } else if (dialog != first) {
                    ++nested;
                    answer(*dialog);
                    return;
                }
            }
            const auto now = std::chrono::steady_clock::now();
            if (first == nullptr || (!Remote()->IsConnected() && now < giveUp))
                return;
            if (settled == std::chrono::steady_clock::time_point{}) {
                // What the connection queued reaches the server.
                settled = now + std::chrono::milliseconds(500);
            } else if (now >= settled &&
                       // Under load the nested change's own poll may come late: wait for it (bounded).
                       (server.RequestsFor(wire::kEventSummary.number).size() >= (refused ? 1u : 0u) ||
                        now >= giveUp)) {
                askedMeanwhile = server.RequestsFor(wire::kEventSummary.number).size();
                completeMeanwhile = app->IsLoginComplete();
                driver.stop();
                answer(*std::exchange(first, nullptr));
            }
        });
        driver.start(5);
        app->GetMainFrame()->OnIdentityCommand();
        driver.stop();
        EXPECT_EQ(nested, refused ? 1 : 0);
        // A nested change that logged the identity in polls for the current
        // view; the views themselves wait.
        EXPECT_EQ(askedMeanwhile, refused ? 1u : 0u) << "the views asked while the identity was changing";
        EXPECT_FALSE(completeMeanwhile) << "the log-in counted as complete while the first dialog was open";
        EXPECT_TRUE(app->IsLoginComplete());
        EXPECT_TRUE(PumpUntil([&] { return !server.RequestsFor(wire::kEventSummary.number).empty(); }))
            << "the views never asked once the identity change ended";
    }
}

}  // namespace

namespace {

// What happens to the connection while File > Identity's dialog is open,
// and how the dialog ends.
struct DialogCase {
    const char* name;
    bool dropAgain;    // the connection that came up drops again meanwhile
    bool comesBack;    // ... and comes up a second time before the dialog ends
    bool cancel;       // the dialog is cancelled
};

}  // namespace

// However often the connection comes and goes during the dialog, and however
// the dialog ends, the reopened view asks for its range exactly once per
// log-in: once after the change when the connection is up then, and once
// when it comes up later otherwise.
TEST_F(ClientReturningDayTest, AConnectionComingAndGoingDuringTheIdentityDialogLetsTheViewAskOnce)
{
    ASSERT_NO_FATAL_FAILURE(FirstLogIn());
    const DialogCase cases[] = {
        {"comes up, then OK", false, false, false},
        {"comes up, then Cancel", false, false, true},
        {"comes up, drops, comes up again, then OK", true, true, false},
        {"comes up, drops, comes up again, then Cancel", true, true, true},
        {"comes up, drops and stays down, then OK", true, false, false},
        {"comes up, drops and stays down, then Cancel", true, false, true},
    };
    for (const DialogCase& each : cases) {
        SCOPED_TRACE(each.name);
        ReturnPlan plan;
        plan.reopened = {kSavedDay};
        ASSERT_EQ(Return(plan), "");
        // Each server's connection (start-up keeps the current one only).
        const auto remotes = [&] {
            std::vector<CRemoteServer*> all;
            for (const auto& entry : app->GetServerEntries())
                if (entry->GetRemoteServer() != nullptr)
                    all.push_back(entry->GetRemoteServer());
            return all;
        };
        const auto allUp = [&] {
            for (CRemoteServer* remote : remotes())
                if (!remote->IsConnected())
                    return false;
            return true;
        };
        const auto connectAll = [&] {
            for (const auto& entry : app->GetServerEntries())
                app->PollServer(entry.get(), false, false, false, false);
        };
        const auto disconnectAll = [&] {
            for (CRemoteServer* remote : remotes())
                app->GetServerControl().Disconnect(*remote);
        };
        disconnectAll();
        const auto down = [&] {
            for (CRemoteServer* remote : remotes())
                if (remote->IsConnected() || remote->IsConnecting())
                    return false;
            return true;
        };
        ASSERT_TRUE(PumpUntil(down));
        server.ClearRequests();
        const auto PumpFor = [&](std::chrono::milliseconds span) {
            const auto until = std::chrono::steady_clock::now() + span;
            PumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
        };

        // Steps run one at a time by a timer while the dialog is open.
        CIdentityDlg* dialog = nullptr;
        int step = 0;
        std::chrono::steady_clock::time_point settled{};
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (dialog == nullptr) {
                for (CDialog* open : GetOpenDialogs())
                    if (auto* found = dynamic_cast<CIdentityDlg*>(open); found != nullptr && found->isVisible())
                        dialog = found;
                if (dialog == nullptr)
                    return;
                connectAll();
                step = 1;
                return;
            }
            const auto now = std::chrono::steady_clock::now();
            const bool late = now >= giveUp;
            if (step == 1 && (allUp() || late)) {
                if (late)
                    ADD_FAILURE() << "the connection never came up during the dialog";
                step = 2;
                settled = now + std::chrono::milliseconds(300);
            } else if (step == 2 && now >= settled) {
                if (each.dropAgain)
                    disconnectAll();
                step = 3;
            } else if (step == 3 && (!each.dropAgain || down() || late)) {
                if (each.comesBack)
                    connectAll();
                step = 4;
            } else if (step == 4 && (!each.comesBack || allUp() || late)) {
                step = 5;
                settled = now + std::chrono::milliseconds(300);
            } else if (step == 5 && now >= settled) {
                driver.stop();
                CIdentityDlg* closing = std::exchange(dialog, nullptr);
                if (each.cancel) {
                    closing->OnCommand(IDCANCEL, BN_CLICKED);
                } else {
                    closing->GetDlgItemAs<QLineEdit>(CIdentityDlg::IDC_NAME)->setText("ann");
                    closing->GetDlgItemAs<QLineEdit>(CIdentityDlg::IDC_PASSWORD)->setText("secret");
                    closing->OnCommand(IDOK, BN_CLICKED);
                }
            }
        });
        driver.start(5);
        app->GetMainFrame()->OnIdentityCommand();
        driver.stop();
        EXPECT_EQ(step, 5);
        EXPECT_TRUE(app->IsLoginComplete());
        const auto asked = [&] { return server.RequestsFor(wire::kEventSummary.number).size(); };
        if (down()) {
            // Down when the cancelled dialog ends: the view asks when it
            // comes back (File > Identity's poll after OK brings it back).
            PumpFor(std::chrono::milliseconds(300));
            EXPECT_EQ(asked(), 0u) << "the view asked a server that was down";
            connectAll();
        }
        EXPECT_TRUE(PumpUntil([&] { return asked() > 0; })) << "the view never asked for its range";
        // Anything asked twice has reached the server by now.
        PumpFor(std::chrono::milliseconds(500));
        EXPECT_EQ(asked(), 1u) << "the view asked for its range more than once";
        EXPECT_EQ(Report(Missing(plan.reopened)), "");
    }
}

// File > Identity cancelled leaves the identity as it was, logged in: the
// views go on asking the servers for what they show.
TEST_F(ClientReturningDayTest, TheIdentityDialogCancelledLeavesTheViewsAsking)
{
    ASSERT_NO_FATAL_FAILURE(FirstLogIn());
    ReturnPlan plan;
    plan.reopened = {kSavedDay};
    ASSERT_EQ(Return(plan), "");
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        for (CDialog* open : GetOpenDialogs())
            if (auto* dialog = dynamic_cast<CIdentityDlg*>(open); dialog != nullptr && dialog->isVisible()) {
                canceller.stop();
                dialog->OnCommand(IDCANCEL, BN_CLICKED);
                return;
            }
    });
    canceller.start(5);
    app->GetMainFrame()->OnIdentityCommand();
    canceller.stop();
    EXPECT_TRUE(app->IsLoginComplete());
    server.ClearRequests();
    app->OpenDocumentFile(SavedFile(kSavedWeek).string());
    EXPECT_TRUE(PumpUntil([&] { return !server.RequestsFor(wire::kEventSummary.number).empty(); }))
        << "after a cancelled identity change a view opened does not ask for its range";
}
