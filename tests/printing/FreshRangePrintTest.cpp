// The running client against the test server prints a range it has not
// loaded: the sheet's poll for the range is queued on the worker, and the
// print waits for it (with the print's texts) before it reads the cache.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/PrintService.h"
#include "app/ServerConnectDlgs.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "comm/Wire.h"
#include "printing/PrintingService.h"
#include "tests/printing/PrintSheetScript.h"
#include "tests/printing/support/PrintRecording.h"
#include "tests/views/support/ClientFixture.h"
#include "views/ScheduleFrame.h"
#include "views/framework/ViewDoc.h"

namespace {

// One day in seconds. CDateTime values are counted in seconds, so adding a multiple of this moves
// a value by whole days.
constexpr int64_t kFreshDay = 86400;

class FreshRangePrintTest : public ClientOnServerTest {};

TEST_F(FreshRangePrintTest, TheFirstPrintOfAnUnloadedRangeHoldsItsEvents)
{
    ASSERT_TRUE(Start());
    const auto printing = InstallPrinting();
    // The frame and its view come up while events are pumped, and both the record below and the
    // print need them.
    ASSERT_TRUE(PumpUntil([&] { return Frame() != nullptr && Frame()->GetActiveView() != nullptr; }));
    // Six weeks ahead: nothing the first window loads.
    const int64_t now = CDateTime().value;
    // The remainder takes off the time of day, so this is a midnight: day 100 at 15:00 gives day
    // 100 at 00:00, plus 42 days.
    const int64_t day = now - now % kFreshDay + 42 * kFreshDay;
    // Two events fall on the first day and one on the next, all inside the 8:00 to 18:00 window
    // set below, so both printed days have something to show.
    const std::string ids[] = {PutOnServer("Kickoff", day + 9 * 3600), PutOnServer("Site visit", day + 13 * 3600),
                               PutOnServer("Retrospective", day + kFreshDay + 10 * 3600)};
    // Remote() is asked again on each turn because it may still be null. The worker has to be
    // idle, or a request from the start could bring the events in before the print does.
    ASSERT_TRUE(PumpUntil([&] {
        CRemoteServer* remote = Remote();
        return remote != nullptr && remote->IsConnected() && !remote->HasUnfinishedRequests();
    })) << "the worker never became idle";
    // An id of 0 means that the cache does not know the event. Without this check the test could
    // pass on events that were loaded earlier.
    for (const std::string& id : ids)
        ASSERT_EQ(app->GetScheduleServer()->GetEventIDByUniqueID(id), 0) << "the cache holds the range already";

    CPrintSettings& record = *Frame()->GetDocument().GetPrintSettings();
    record.ReportKind = kPrintDaily;
    record.StartDate = CDateTime(day);
    record.EndDate = CDateTime(day + kFreshDay);
    record.StartTime = 8 * 3600;
    record.EndTime = 18 * 3600;
    // The server takes its time over the poll, so that the wait shows.
    server.BeforeReply(wire::kChangeCounters.number,
                       [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    // The watcher fills these while Print is still running. The last texts seen stay here after
    // the dialog has gone.
    std::string waitText;
    std::string waitButton;
    QTimer watcher;
    // Print does not return until the job is over, so the waiting dialog can be seen only from an
    // event that runs inside it. At 20 ms a look, a reply held back for 300 ms leaves room for
    // about a dozen looks.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<CWaitingForServer*>(widget); dialog != nullptr && dialog->isVisible()) {
                waitText = dialog->GetDlgItemText(CWaitingForServer::IDC_TEXT);
                waitButton = dialog->GetDlgItemText(IDCANCEL);
            }
    });
    watcher.start(20);

    // The PDF dialog and the answer to the print sheet are prepared before Print, which needs both
    // before it returns.
    CPdfPrintDialog dialog(TempPdfPath("fresh-range"), 150);
    AnswerPrintSheet(IDPRINT);
    GetPrintService()->Print(Frame());
    watcher.stop();
    ASSERT_EQ(dialog.answered, 1);
    EXPECT_EQ(waitText, "Gathering print data from server...");
    EXPECT_EQ(waitButton, "&Print Without Update");
    // The Daily report is expected to take one page for each of the two days.
    EXPECT_EQ(PdfPageCount(dialog.path), 2);
    const std::string text = PdfText(dialog.path);
    for (const char* title : {"Kickoff", "Site visit", "Retrospective"})
        EXPECT_NE(text.find(title), std::string::npos) << title << " is missing from the pages";
}

// Which days a format prints, and what the sheet leaves as its end date.
struct PrintedDaysCase {
    const char* name;
    int32_t kind;
    int32_t pageSize;
    // For the Planner this is an index and not a number of days: 0 to 13 stand for 1 to 14 days,
    // and from 17 on whole days are printed.
    int32_t length;
    int weekday;      // the start's weekday (0 Sunday), -1 any, -2 the first of a month
    // Stays 0 for the Planner rows, whose number of days follows from the length instead.
    int32_t endAfter;  // the sheet's end date, days after the start
    int32_t days;      // days printed; 0: to the end of the start's month
};

// Local seconds of a day's first moment, moved forward to the case's start.
int64_t CaseStart(int64_t day, int weekday)
{
    // Forty days reach any weekday and any first of a month, since at most 31 days lie between two
    // firsts. A value of -1 returns the day unchanged.
    for (int i = 0; i < 40; ++i, day += kFreshDay) {
        std::tm tm{};
        CDateTime(day).ToTm(&tm);
        if (weekday == -1 || tm.tm_wday == weekday || (weekday == -2 && tm.tm_mday == 1))
            return day;
    }
    ADD_FAILURE() << "no start day";
    return day;
}

// The start and end of each event summary the server was asked for.
std::vector<std::pair<int64_t, int64_t>> AskedEventRanges(const testserver::CTestServer& server)
{
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (const testserver::LoggedRequest& request : server.RequestsFor(wire::kEventSummary.number)) {
        wire::CWireReader in(request.body);
        // The start is read in a statement of its own because it comes first in the body. Two
        // reads among the arguments of one call could run in either order and swap the ends.
        const CDateTime start = in.Time();
        ranges.emplace_back(start.value, in.Time().value);
    }
    return ranges;
}

TEST_F(FreshRangePrintTest, EveryFormatAsksForTheDaysItPrintsAndPrintsTheirEvents)
{
    constexpr int kSunday = 0;
    constexpr int kMonday = 1;
    constexpr int kFirst = -2;
    // The long Planner lengths print one day more than their names say, so "45 Days" expects 46.
    const PrintedDaysCase cases[] = {
        {"Daily", kPrintDaily, 0, 4, -1, 1, 2},
        {"Weekly Columnar", kPrintWeekly, 3, 4, kMonday, 6, 7},
        {"Weekly Full Page", kPrintWeekly, 0, 4, kMonday, 6, 7},
        {"Weekly Two Page Planner", kPrintWeekly, 4, 4, kSunday, 6, 7},
        {"Weekly 5.5x8.5 Planner", kPrintWeekly, 1, 4, kMonday, 6, 7},
        {"Weekly 3.75x6.75 Planner", kPrintWeekly, 2, 4, kMonday, 6, 7},
        {"Monthly", kPrintMonthly, 0, 4, -1, 20, 21},
        {"Detail List", kPrintDetailList, 0, 4, -1, 2, 3},
        {"Planner 1 Day", kPrintPlanner, 0, 0, -1, 0, 1},
        {"Planner 2 Days", kPrintPlanner, 0, 1, -1, 0, 2},
        {"Planner 3 Days", kPrintPlanner, 0, 2, -1, 0, 3},
        {"Planner 4 Days", kPrintPlanner, 0, 3, -1, 0, 4},
        {"Planner 5 Days", kPrintPlanner, 0, 4, -1, 0, 5},
        {"Planner 6 Days", kPrintPlanner, 0, 5, -1, 0, 6},
        {"Planner 7 Days", kPrintPlanner, 0, 6, -1, 0, 7},
        {"Planner 8 Days", kPrintPlanner, 0, 7, -1, 0, 8},
        {"Planner 9 Days", kPrintPlanner, 0, 8, -1, 0, 9},
        {"Planner 10 Days", kPrintPlanner, 0, 9, -1, 0, 10},
        {"Planner 11 Days", kPrintPlanner, 0, 10, -1, 0, 11},
        {"Planner 12 Days", kPrintPlanner, 0, 11, -1, 0, 12},
        {"Planner 13 Days", kPrintPlanner, 0, 12, -1, 0, 13},
        {"Planner 14 Days", kPrintPlanner, 0, 13, -1, 0, 14},
        {"Planner Weekdays M-F", kPrintPlanner, 0, 14, kMonday, 0, 5},
        {"Planner Full Week Su-Sa", kPrintPlanner, 0, 15, kSunday, 0, 7},
        {"Planner Full Week M-Su", kPrintPlanner, 0, 16, kMonday, 0, 7},
        {"Planner Month/24 hour", kPrintPlanner, 0, 17, kFirst, 0, 0},
        {"Planner 45 Days/24 hour", kPrintPlanner, 0, 18, -1, 0, 46},
        {"Planner 60 Days/24 hour", kPrintPlanner, 0, 19, -1, 0, 61},
        {"Planner 90 Days/24 hour", kPrintPlanner, 0, 20, -1, 0, 91},
    };
    ASSERT_TRUE(Start());
    const auto printing = InstallPrinting();
    ASSERT_TRUE(PumpUntil([&] { return Frame() != nullptr && Frame()->GetActiveView() != nullptr; }));
    const int64_t now = CDateTime().value;
    // Each case on days of its own, far from what the window loaded.
    int64_t region = now - now % kFreshDay + 60 * kFreshDay;
    int index = 0;
    for (const PrintedDaysCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A case begins at most about a month into its region and spans at most 91 days. The
        // longest spans start at once, so 100 days keep the cases apart and no case finds its
        // events in the cache from an earlier one.
        region += 100 * kFreshDay;
        const int64_t first = CaseStart(region, c.weekday);
        // The first day counts, so 7 days end 6 days after the start. For a month, the division
        // cuts the last day's value back to midnight.
        const int64_t last = c.days > 0 ? first + (c.days - 1) * kFreshDay
                                        : CDateTime(first).LastDayOfMonth().value / kFreshDay * kFreshDay;
        // The cases that are not Planner or Monthly have length 4, so the second test picks out
        // just the long Planner lengths.
        const bool wholeDays = c.kind == kPrintMonthly || c.length >= 17;
        // From a second earlier: a server lists only what overlaps, and an
        // event of no length at the first moment only touches it.
        const int64_t asked[2] = {first + (wholeDays ? 0 : 8 * 3600) - 1, last + (wholeDays ? kFreshDay : 18 * 3600)};
        // The number makes titles and agendas differ between cases, as the server and the cache
        // keep the events of earlier ones.
        const std::string tag = std::to_string(++index);
        // The outer two events lie at noon on the days next to the range, so a request that is a
        // day too wide would fetch them. The order matters: ids[0] and ids[3] are checked below.
        const std::string ids[] = {PutOnServer("Before " + tag, first - kFreshDay + 12 * 3600),
                                   PutOnServer("First " + tag, first + 10 * 3600, 1, {}, "Agenda first " + tag),
                                   PutOnServer("Last " + tag, last + 10 * 3600, 1, {}, "Agenda last " + tag),
                                   PutOnServer("After " + tag, last + kFreshDay + 12 * 3600)};
        ASSERT_TRUE(PumpUntil([&] {
            CRemoteServer* remote = Remote();
            return remote != nullptr && remote->IsConnected() && !remote->HasUnfinishedRequests();
        })) << "the worker never became idle";
        // Cleared after the worker is idle, so that what the log holds next comes from the print
        // and not from the preparation.
        server.ClearRequests();

        // The record is the same object in all cases, so the fields that a case depends on are set
        // again here.
        CPrintSettings& record = *Frame()->GetDocument().GetPrintSettings();
        record.ReportKind = c.kind;
        record.PageSize = c.pageSize;
        record.Length = c.length;
        record.StartDate = CDateTime(first);
        // The Planner greys its end date out and leaves it at the start.
        record.EndDate = CDateTime(first + c.endAfter * kFreshDay);
        record.StartTime = 8 * 3600;
        record.EndTime = 18 * 3600;
        // The texts looked for in the PDF are the agendas, so they have to be printed.
        record.PrintAgenda = 1;
        record.IncludeWeekends = 1;
        CPdfPrintDialog dialog(TempPdfPath("printed-days-" + tag), 100);
        AnswerPrintSheet(IDPRINT);
        GetPrintService()->Print(Frame());
        ASSERT_EQ(dialog.answered, 1);

        // The window's own polls may be logged too. They lie months away, so a range counts as the
        // print's if it overlaps the printed days widened by 30 days at both ends.
        std::vector<std::pair<int64_t, int64_t>> near;
        for (const auto& range : AskedEventRanges(server))
            if (range.second > first - 30 * kFreshDay && range.first < last + 30 * kFreshDay)
                near.push_back(range);
        // An assertion that stops the test, since near[0] is read next. Two requests would mean
        // that the days were fetched twice or in parts.
        ASSERT_EQ(near.size(), 1u) << "the print asked for its days once";
        // Compared as formatted text so that a failure shows dates. Daily over two days asks from
        // 07:59:59 on the first to 18:00:00 on the second, and Monthly from 23:59:59 on the day
        // before to midnight after the last day.
        EXPECT_EQ(CDateTime(near[0].first).FormatDateTime("%Y-%m-%d %H:%M:%S", false),
                  CDateTime(asked[0]).FormatDateTime("%Y-%m-%d %H:%M:%S", false));
        EXPECT_EQ(CDateTime(near[0].second).FormatDateTime("%Y-%m-%d %H:%M:%S", false),
                  CDateTime(asked[1]).FormatDateTime("%Y-%m-%d %H:%M:%S", false));
        IScheduleServer& cache = *app->GetScheduleServer();
        EXPECT_EQ(cache.GetEventIDByUniqueID(ids[0]), 0) << "a day before the print was fetched";
        EXPECT_EQ(cache.GetEventIDByUniqueID(ids[3]), 0) << "a day after the print was fetched";
        const std::string text = PdfText(dialog.path);
        for (const std::string& agenda : {"Agenda first " + tag, "Agenda last " + tag})
            EXPECT_NE(text.find(agenda), std::string::npos) << agenda << " is missing from the pages";
    }
}

}  // namespace
