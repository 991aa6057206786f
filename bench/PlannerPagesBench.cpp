// The Two Page Planner case of bench_reports: the Two Page Planner of 20 names over a year (the Monthly case's year) on
// the month bench's cache (50,000 events for 200 names over three years,
// 1,600 of them crowded into six weeks of the shown names) into a 600-dpi
// PDF writer: load, begin and every page, beside the raw SQL that reads the
// same event rows and their attendees plus a bare QPainter that draws the
// report's recorded pages (every text, line and box it drew) into as many
// pages of the same kind of writer (goal: within 2x). Each figure is the
// min / median of several runs of thread CPU time; the raw side must read
// the rows of the events the report loaded.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <QPainter>
#include <QPdfWriter>

#include "bench/BenchSupport.h"
#include "bench/GridScene.h"
#include "bench/ReportCases.h"
#include "bench/ViewBench.h"
#include "model/AutoPtr.h"
#include "model/ScheduleEvent.h"
#include "platform/Messages.h"
#include "platform/ui/PrintJob.h"
#include "printing/PlannerPagesView.h"

namespace {

constexpr int kPlannerRuns = 5;
constexpr int kPlannerDpi = 600;
constexpr int kPlannerYearDays = 365;

}  // namespace

bool RunPlannerPagesBench(CMessageQueue& queue)
{
    const std::filesystem::path file = TempFile("planner-pages.db");
    std::printf("building the month cache ...\n");
    const std::vector<int32_t> ids = BuildMonthCache(file);

    PrintSource source;
    for (int32_t id : ids)
        source.Names.AddIfAbsent(id);
    CPrintSettings settings;
    settings.ReportKind = 1;
    settings.PageSize = 4;
    settings.StartDate = CDateTime(kFirstDay);
    settings.EndDate = CDateTime(kFirstDay + (kPlannerYearDays - 1) * kDay);
    settings.StartTime = 0;
    settings.EndTime = 24 * 3600;

    const std::string reportPdf = TempFile("two-page.pdf").string();
    const std::string barePdf = TempFile("two-page-bare.pdf").string();
    std::vector<DrawnPage> drawn;
    std::vector<int32_t> loaded;
    int32_t pages = 0;
    std::vector<int32_t> rows;
    const auto [report, raw] = ServiceAgainstRaw(
        kPlannerRuns, file, queue,
        [&](IScheduleServer&) {
            CLoadListingView<CTwoPagePlannerView> view;
            const double seconds = PrintReportSeconds(view, source, settings, reportPdf, kPlannerDpi);
            pages = view.TotalPages;
            loaded = view.loaded;
            if (drawn.empty())
                drawn = RecordReportPages(view, barePdf, kPlannerDpi);
            return seconds;
        },
        [&](sqlite3* db) {
            rows = ReadEventRowsOfNames(db, ids, settings.StartDate.value, settings.EndDate.value + settings.EndTime);
            PaintDrawnPages(drawn, barePdf, kPlannerDpi);
        });
    const auto [shapes, texts] = CountDrawn(drawn);

    std::printf("Two Page Planner of %d names over %d days at %d dpi: %d pages, %zu lines and boxes, %zu texts, %zu "
                "event rows\n",
                static_cast<int>(ids.size()), kPlannerYearDays, kPlannerDpi, pages, shapes, texts, rows.size());
    std::printf("raw rows + bare painter    %s\n", raw.Ms().c_str());
    std::printf("Two Page Planner           %s\n", report.Ms().c_str());
    const bool same = SameEventRows("the Two Page Planner", rows, loaded);
    std::filesystem::remove(file);
    return PrintRatios({{"Two Page Planner / raw rows + bare painter", report / raw, 2.0}}) && same;
}
