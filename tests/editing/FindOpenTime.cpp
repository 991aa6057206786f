// The find-open-time dialog against the test server: a search and its
// answer, a late answer to an earlier search, a server that isn't
// connected, the end of the session, and the criteria's rules.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/CommThread.h"
#include "comm/ContactedServer.h"
#include "comm/Replies.h"
#include "editing/FindOpenTimeDlg.h"
#include "model/AutoPtr.h"
#include "model/ScheduleName.h"
#include "platform/ui/DateTimeCtrl.h"
#include "res/StringTable.h"
#include "tests/comm/support/TestServer.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TimeTyping.h"

namespace {

constexpr int32_t kFindOpenTimeCommand = 20;
// Wednesday 4 March 2026, 00:00 local, and the periods the server finds.
constexpr int64_t kFotWednesday = 1772582400;
constexpr int64_t kFotFirstStart = kFotWednesday + 3 * 86400 + 9 * 3600;
constexpr int64_t kFotSecondStart = kFotWednesday + 4 * 86400 + 10 * 3600;

class FindOpenTimeTest : public AppTest {
protected:
    FindOpenTimeTest()
    {
        EXPECT_TRUE(server.Start());
        EXPECT_TRUE(StartOnServerWithOwnSlip(server, "south", 0x3FFFFFFF));
        ann.Reset(app->GetScheduleServer()->FindOrCreateName("ann", "south", CScheduleName::kKindPerson, false, true));
    }
    ~FindOpenTimeTest() override
    {
        if (app && app->GetMainFrame() != nullptr)
            app->GetMainFrame()->CloseFrame();
        Finish();
        server.Stop();
    }
    // Runs the dialog for ann over a week from Wednesday; script acts on it
    // once it shows and must end it.
    int Run(CFOTDlg& dialog, const std::function<void(CFOTDlg&)>& script)
    {
        dialog.searchNames = {ann->GetID()};
        dialog.fromDate = CDateTime(kFotWednesday);
        dialog.toDate = CDateTime(kFotWednesday + 7 * 86400);
        WhenShown<CFOTDlg>(script);
        return static_cast<int>(dialog.DoModal());
    }
    bool WaitForAnswer(CFOTDlg& dialog)
    {
        return PumpUntil([&] { return !dialog.IsSearching(); });
    }
    static wire::NextTimeReply Period(int64_t start)
    {
        wire::NextTimeReply reply;
        reply.start = CDateTime(start);
        reply.end = CDateTime(start + 3600);
        reply.freeUserNames = {"ann"};
        return reply;
    }
    static std::string Found(CFOTDlg& dialog) { return dialog.GetDlgItemText(IDC_FOT_FOUND); }
    static bool Enabled(CFOTDlg& dialog, int id) { return dialog.GetDlgItem(id)->isEnabled(); }

    testserver::CTestServer server;
    TAutoPtr<CScheduleName> ann;
};

}  // namespace

TEST_F(FindOpenTimeTest, FoundPeriodTicksTheAvailableNamesAndEndsWithNewEvent)
{
    server.SetNextTimeReply(Period(kFotFirstStart));
    CFOTDlg dialog(*app);
    EXPECT_FALSE(IsFindOpenTimeDialogOpen());
    const int result = Run(dialog, [&](CFOTDlg& d) {
        EXPECT_TRUE(IsFindOpenTimeDialogOpen()) << "the worker answers only while the dialog is open";
        EXPECT_FALSE(Enabled(d, IDC_FOT_FIND_NEXT));
        EXPECT_FALSE(Enabled(d, IDC_FOT_NEW_EVENT));
        Click(d, IDC_FOT_FIND_FIRST);
        ASSERT_TRUE(WaitForAnswer(d));
        EXPECT_EQ(d.foundStart, kFotFirstStart);
        EXPECT_EQ(d.foundEnd, kFotFirstStart + 3600);
        EXPECT_NE(Found(d).find(" to "), std::string::npos) << Found(d);
        auto* available = d.GetDlgItemAs<QListWidget>(IDC_FOT_AVAILABLE);
        ASSERT_EQ(available->count(), 1);
        EXPECT_EQ(available->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(d.scheduleNames, CIDList{ann->GetID()});
        EXPECT_TRUE(Enabled(d, IDC_FOT_FIND_NEXT));
        EXPECT_TRUE(Enabled(d, IDC_FOT_NEW_EVENT));
        // Find Next goes on from the end of the period found.
        EXPECT_EQ(CFOTDlg::GetCriteria().from, kFotFirstStart + 3600);
        SaveScreenshot(d, "find-open-time-found");
        // Unticking the one name leaves nothing to schedule.
        available->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_FALSE(Enabled(d, IDC_FOT_NEW_EVENT));
        available->item(0)->setCheckState(Qt::Checked);
        Click(d, IDC_FOT_NEW_EVENT);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(IsFindOpenTimeDialogOpen());
    EXPECT_EQ(server.RequestsFor(kFindOpenTimeCommand).size(), 1u);
}

// A view shown from 8:00 to 20:00 over a week: the dialog opens on its days
// and its day hours, and searches just that.
TEST_F(FindOpenTimeTest, TheDialogOpensOnTheViewsDaysAndDayHours)
{
    server.SetNextTimeReply(Period(kFotFirstStart));
    int64_t searchedFrom = 0;
    int64_t searchedUntil = 0;
    WhenShown<CFOTDlg>([&](CFOTDlg& d) {
        EXPECT_EQ(d.fromDate.value, kFotWednesday);
        EXPECT_EQ(d.toDate.value, kFotWednesday + 6 * 86400);
        EXPECT_EQ(d.notBefore, 8 * 3600);
        EXPECT_EQ(d.notAfter, 20 * 3600);
        Click(d, IDC_FOT_FIND_FIRST);
        searchedFrom = CFOTDlg::GetCriteria().from;
        searchedUntil = CFOTDlg::GetCriteria().until;
        WaitForAnswer(d);
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(RunFindOpenTime(*app, nullptr, {ann->GetID()}, CDateTime(kFotWednesday + 8 * 3600),
                              CDateTime(kFotWednesday + 6 * 86400 + 20 * 3600)),
              IDCANCEL);
    EXPECT_EQ(searchedFrom, kFotWednesday + 8 * 3600);
    EXPECT_EQ(searchedUntil, kFotWednesday + 6 * 86400 + 20 * 3600);

    // A view of whole days ends at a midnight: the last day runs to its end.
    WhenShown<CFOTDlg>([&](CFOTDlg& d) {
        EXPECT_EQ(d.fromDate.value, kFotWednesday);
        EXPECT_EQ(d.toDate.value, kFotWednesday);
        EXPECT_EQ(d.notBefore, 0);
        EXPECT_EQ(d.notAfter, 86400 - 60);
        Click(d, IDCANCEL);
    });
    RunFindOpenTime(*app, nullptr, {ann->GetID()}, CDateTime(kFotWednesday), CDateTime(kFotWednesday + 86400));
}

TEST_F(FindOpenTimeTest, LateAnswerToAnEarlierSearchIsNotShownAsTheNewOne)
{
    server.SetNextTimeReply(Period(kFotFirstStart));
    // The first answer comes after the dialog's limit.
    server.BeforeReply(kFindOpenTimeCommand, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); });
    CFOTDlg dialog(*app);
    dialog.answerLimitMs = 300;
    const int result = Run(dialog, [&](CFOTDlg& d) {
        Click(d, IDC_FOT_FIND_FIRST);
        ASSERT_TRUE(WaitForAnswer(d));
        EXPECT_EQ(Found(d), LoadStringResource(98));
        EXPECT_TRUE(Enabled(d, IDC_FOT_FIND_FIRST)) << "the user may search again";
        EXPECT_TRUE(Enabled(d, IDC_FOT_FROM));

        d.answerLimitMs = 10000;
        server.SetNextTimeReply(Period(kFotSecondStart));
        Click(d, IDC_FOT_FIND_FIRST);
        ASSERT_TRUE(WaitForAnswer(d));
        EXPECT_EQ(d.foundStart, kFotSecondStart);
        // The first answer has arrived by now and must not have replaced it.
        ASSERT_TRUE(PumpUntil([&] { return server.RequestsFor(kFindOpenTimeCommand).size() == 2; }));
        for (int i = 0; i < 20; ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(d.foundStart, kFotSecondStart);
        EXPECT_EQ(CFOTDlg::GetLastFoundStart(), kFotSecondStart);
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(FindOpenTimeTest, ServerNotConnectedIsSaidAndTheDaysChoiceMovesTheStart)
{
    app->GetServerControl().Disconnect(*app->GetServerEntries().begin()->get()->GetRemoteServer());
    ASSERT_TRUE(PumpUntil([&] { return !app->IsServerConnected("south"); }));
    CFOTDlg dialog(*app);
    const int result = Run(dialog, [&](CFOTDlg& d) {
        d.GetDlgItemAs<QComboBox>(IDC_FOT_DAYS)->setCurrentIndex(DK_Weekends);
        Click(d, IDC_FOT_FIND_FIRST);
        EXPECT_FALSE(d.IsSearching());
        EXPECT_NE(Found(d).find("not connected"), std::string::npos) << Found(d);
        EXPECT_TRUE(Enabled(d, IDC_FOT_FIND_FIRST));
        EXPECT_FALSE(Enabled(d, IDC_FOT_FIND_NEXT));
        // Wednesday 7:00 moves to Saturday at the "Not before" time.
        EXPECT_EQ(CFOTDlg::GetCriteria().from, kFotWednesday + 3 * 86400 + d.notBefore);
        SaveScreenshot(d, "find-open-time-not-connected");
        d.OnEndSession();
    });
    EXPECT_EQ(result, IDCANCEL) << "a session end cancels";
    EXPECT_FALSE(IsFindOpenTimeDialogOpen());
    EXPECT_TRUE(server.RequestsFor(kFindOpenTimeCommand).empty());
}

TEST_F(FindOpenTimeTest, CriteriaRulesAndTheChecksOfFindFirst)
{
    CFOTDlg dialog(*app);
    const int result = Run(dialog, [&](CFOTDlg& d) {
        // "or after" earlier than "Not before" moves up to it; equal is refused.
        d.GetDlgItemAs<CDateTimeCtrl>(IDC_FOT_NOT_AFTER)->setTime(QTime(6, 0));
        EXPECT_EQ(d.notAfter, d.notBefore);
        Click(d, IDC_FOT_FIND_FIRST);
        ASSERT_EQ(prompt->Questions().size(), 1u);
        EXPECT_EQ(prompt->Questions()[0].text, LoadStringResource(33));
        // A duration under five minutes becomes five minutes.
        d.GetDlgItemAs<CDateTimeCtrl>(IDC_FOT_DURATION)->setTime(QTime(0, 2));
        EXPECT_EQ(d.duration, 300);
        // A "to" date before "From" takes From's date.
        d.GetDlgItemAs<CDateTimeCtrl>(IDC_FOT_TO)->setDate(QDate(2026, 3, 1));
        EXPECT_EQ(d.toDate.value, kFotWednesday);
        // New Event without ticked names is refused.
        d.OnOK();
        EXPECT_EQ(prompt->Questions().back().text, LoadStringResource(33428));
        EXPECT_TRUE(d.IsOpen());
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(FindOpenTimeTest, TypedTimesAndDurationAreTakenWhole)
{
    CFOTDlg dialog(*app);
    Run(dialog, [&](CFOTDlg& d) {
        TypeTime(*d.GetDlgItemAs<CDateTimeCtrl>(IDC_FOT_NOT_BEFORE), "9:30 AM");
        EXPECT_EQ(d.notBefore, 9 * 3600 + 30 * 60);
        TypeTime(*d.GetDlgItemAs<CDateTimeCtrl>(IDC_FOT_NOT_AFTER), "4:15pm", TimeSelection::HomeShiftEnd);
        EXPECT_EQ(d.notAfter, 16 * 3600 + 15 * 60);
        TypeTime(*d.GetDlgItemAs<CDateTimeCtrl>(IDC_FOT_DURATION), "1h 45m");
        EXPECT_EQ(d.duration, 3600 + 45 * 60);
        Click(d, IDCANCEL);
    });
}

TEST_F(FindOpenTimeTest, AnswerAfterTheDialogClosedGoesNowhere)
{
    server.SetNextTimeReply(Period(kFotFirstStart));
    server.BeforeReply(kFindOpenTimeCommand, [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
    {
        CFOTDlg dialog(*app);
        const int result = Run(dialog, [&](CFOTDlg& d) {
            Click(d, IDC_FOT_FIND_FIRST);
            EXPECT_TRUE(d.IsSearching());
            ASSERT_TRUE(PumpUntil([&] { return server.RequestsFor(kFindOpenTimeCommand).size() == 1; }));
            Click(d, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
    }
    // The answer arrives for a window that is gone; it is freed unread.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < until) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(CFOTDlg::GetLastFoundStart(), 0);
}
