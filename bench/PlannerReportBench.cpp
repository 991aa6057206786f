// The time-grid report cases of bench_reports, on the planner bench's cache (50,000 events over two
// years, three names each among 100), each job whole into a 600-dpi PDF
// writer (load, begin, every page):
// - the Planner of 50 names over "90 Days/24 hour";
// - the Planner of 20 names over 14 days of "15 min." columns, 07:00 to
//   19:00;
// - the Weekly Columnar of 20 names over 4 weeks, 07:00 to 19:00;
// each beside the raw SQL that reads the same event rows and their attendees
// plus a bare QPainter that draws the report's recorded pages (every text,
// line and box the report drew) into as many pages of the same kind of
// writer (goal: within 2x). Each figure is the min / median of several runs
// of thread CPU time; a missed goal fails the program, as does a raw side
// that did not read the rows of the events the report loaded.
//
// Figures against the recorded pages, over three runs pinned to one core on
// a machine loaded by other builds (the lowest and highest of the runs'
// medians: report ms, raw ms; then the ratio's min / median):
//   Planner 90 days, 50 names (40 pages)   176-278, 133-192, 1.12 / 1.45
//   Planner 14 days, 20 names (72 pages)    64- 77,  47- 51, 1.35 / 1.42
//   Weekly 4 weeks, 20 names (4 pages)      51- 60,  42- 46, 1.13 / 1.19
// Loading the events is most of the 90-day job (100 to 170 ms of it).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QLine>
#include <QPainter>
#include <QPdfWriter>

#include <sqlcipher/sqlite3.h>

#include "bench/BenchSupport.h"
#include "bench/GridScene.h"
#include "bench/ReportCases.h"
#include "bench/ViewBench.h"
#include "model/AutoPtr.h"
#include "model/ScheduleName.h"
#include "platform/Messages.h"
#include "platform/ui/PrintJob.h"
#include "printing/PlannerPrintingView.h"
#include "printing/WeeklyColumnsView.h"

namespace {

constexpr int kReportRuns = 5;
constexpr int kReportDpi = 600;
constexpr int64_t kReportStart = kPlannerFirstDay + 300 * kPlannerDay;

struct ReportFigures {
    Timing report;
    Timing load;
    Timing raw;
    int32_t pages = 0;
    size_t shapes = 0;
    size_t texts = 0;
    std::vector<int32_t> rows;
    std::vector<int32_t> loaded;
};

}  // namespace

bool RunPlannerReportBench(CMessageQueue& queue)
{
    const std::filesystem::path file = TempFile("planner-report.db");
    std::printf("building the planner cache ...\n");
    const std::vector<int32_t> fifty = BuildPlannerCache(file);
    const std::vector<int32_t> twenty(fifty.begin(), fifty.begin() + std::min<size_t>(20, fifty.size()));
    const std::string reportPdf = TempFile("report.pdf").string();
    const std::string barePdf = TempFile("bare.pdf").string();

    // One report of kind View over names with settings: the whole job, then
    // the raw rows of the report's range and the bare painter of its pages
    // (recorded once, untimed).
    const auto measure = [&]<typename View>(const std::vector<int32_t>& names, const CPrintSettings& settings) {
        PrintSource source;
        for (int32_t id : names)
            source.Names.AddIfAbsent(id);
        ReportFigures figures;
        std::vector<DrawnPage> drawn;
        int64_t start = 0;
        int64_t end = 0;
        std::vector<double> loads;
        const TurnTimings turns = ServiceAgainstRaw(
            kReportRuns, file, queue,
            [&](IScheduleServer&) {
                const double began = GridThreadSeconds();
                CLoadListingView<View> view;
                view.Prepare(source, settings);
                loads.push_back(GridThreadSeconds() - began);
                {
                    auto writer = MakePdfWriter(reportPdf, kReportDpi);
                    PrintViewToDevice(view, *writer);
                }
                const double seconds = GridThreadSeconds() - began;
                figures.pages = view.TotalPages;
                figures.loaded = view.loaded;
                if (drawn.empty())
                    drawn = RecordReportPages(view, barePdf, kReportDpi);
                start = view.Settings.StartDate.value + view.Settings.StartTime;
                end = view.Settings.EndDate.value + view.Settings.EndTime;
                return seconds;
            },
            [&](sqlite3* db) {
                figures.rows = ReadEventRowsOfNames(db, names, start, end);
                PaintDrawnPages(drawn, barePdf, kReportDpi);
            });
        figures.report = turns.first;
        figures.raw = turns.second;
        loads.erase(loads.begin());  // the first run is not counted
        figures.load = SecondsOf(loads);
        std::tie(figures.shapes, figures.texts) = CountDrawn(drawn);
        return figures;
    };

    CPrintSettings planner;
    planner.ReportKind = 3;
    planner.StartDate = CDateTime(kReportStart);
    planner.EndDate = CDateTime(kReportStart);
    planner.Length = 20;  // "90 Days/24 hour"
    const ReportFigures ninety = measure.template operator()<CPlannerPrintingView>(fifty, planner);

    planner.Length = 13;    // "14 Days"
    planner.Increment = 1;  // "15 min."
    planner.StartTime = 7 * 3600;
    planner.EndTime = 19 * 3600;
    const ReportFigures fortnight = measure.template operator()<CPlannerPrintingView>(twenty, planner);

    CPrintSettings weekly;
    weekly.ReportKind = 1;
    weekly.PageSize = 3;
    weekly.StartDate = CDateTime(kReportStart);
    weekly.EndDate = CDateTime(kReportStart + 27 * kPlannerDay);
    weekly.StartTime = 7 * 3600;
    weekly.EndTime = 19 * 3600;
    const ReportFigures weeks = measure.template operator()<CWeeklyView>(twenty, weekly);

    const auto print = [](const char* what, const ReportFigures& figures) {
        std::printf("%s at %d dpi: %d pages, %zu lines and boxes, %zu texts, %zu event rows\n", what, kReportDpi,
                    figures.pages, figures.shapes, figures.texts, figures.rows.size());
        std::printf("  raw rows + bare painter  %s\n", figures.raw.Ms().c_str());
        std::printf("  report                   %s (of which loading the events %s)\n", figures.report.Ms().c_str(),
                    figures.load.Ms().c_str());
        return SameEventRows(what, figures.rows, figures.loaded);
    };
    bool read = print("Planner of 50 names over 90 Days/24 hour", ninety);
    read = print("Planner of 20 names over 14 days at 15 min.", fortnight) && read;
    read = print("Weekly Columnar of 20 names over 4 weeks", weeks) && read;
    const bool met = PrintRatios({
        {"Planner 90 days / raw", ninety.report / ninety.raw, 2.0},
        {"Planner 14 days / raw", fortnight.report / fortnight.raw, 2.0},
        {"Weekly 4 weeks / raw", weeks.report / weeks.raw, 2.0},
    });
    std::filesystem::remove(file);
    return read && met;
}
