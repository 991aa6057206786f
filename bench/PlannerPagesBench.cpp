// The Two Page Planner case of bench_reports: the Two Page Planner of 20 names over a year (the Monthly case's year) on
// the month bench's cache (50,000 events for 200 names over three years,
// 1,600 of them crowded into six weeks of the shown names) into a 600-dpi
// PDF writer: load, begin and every page, beside the raw SQL that reads the
// same event rows and their attendees plus a bare QPainter that draws each
// page's month text, day rules, day titles and the titles of the events
// that fit each box into as many pages of the same kind of writer (goal:
// within 2x). Each figure is the median of several runs of thread CPU time.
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

// What one planner page drew: rules across the day boxes and its texts.
struct PlannerScene {
    std::vector<QLine> rules;
    std::vector<std::pair<QPoint, QString>> titles;  // month text, day titles
    std::vector<std::pair<QPoint, QString>> lines;   // event lines
};

// The report's pages as a bare painter takes them: the boxes cut as the
// view cuts them, each with its title and one line per event that fits.
std::vector<PlannerScene> CollectTwoPagePlannerPages(CTwoPagePlannerView& view, IScheduleServer& service)
{
    std::vector<PlannerScene> pages;
    const CRect& page = view.GetPageRect();
    // Line heights of the 24-point month text and the 18-size day title.
    const int32_t monthLine = 240 * kPlannerDpi / 720 * 12 / 10;
    const int32_t titleLine = 30 * kPlannerDpi / 100 * 12 / 10;
    const int32_t eventLine = 11 * kPlannerDpi / 100 * 12 / 10;
    for (int32_t p = 1; p <= view.ReportPages(); ++p) {
        PlannerScene scene;
        const bool right = p % 2 == 0;
        const int64_t week = view.WeekStartOf(p);
        scene.titles.emplace_back(QPoint(page.left, page.top), QString::fromStdString(CDateTime(week).FormatMonthYear()));
        const int32_t top = page.top + monthLine;
        const int32_t height = page.bottom - top;
        const int32_t region = height - height / 7;
        for (int32_t k = 0; k < (right ? 4 : 3); ++k) {
            const int32_t boxTop = k < 3 ? top + region * k / 3 : top + region;
            const int32_t boxBottom = k < 3 ? boxTop + region / 3 : page.bottom;
            const int64_t day = week + int64_t{(right ? 3 : 0) + k} * kDay;
            scene.rules.emplace_back(page.left, boxTop, page.right, boxTop);
            scene.titles.emplace_back(QPoint(page.left, boxTop), QString::fromStdString(CDateTime(day).FormatDateTime("%d %A", false)));
            const CDayEvents* set = view.FindDay(day);
            if (set == nullptr)
                continue;
            int32_t y = boxTop + titleLine;
            for (const CEventsSet::Entry& entry : set->GetEvents()) {
                if (y + eventLine > boxBottom)
                    break;
                TAutoPtr<CScheduleEvent> event;
                event.Reset(service.GetEvent(entry.first.eventID));
                if (event)
                    scene.lines.emplace_back(QPoint(page.left + eventLine, y),
                                             QString::fromStdString(event->GetInfo().GetTitle()));
                y += eventLine;
            }
        }
        pages.push_back(std::move(scene));
    }
    return pages;
}

void PaintBarePlannerPages(const std::vector<PlannerScene>& pages, const std::string& path)
{
    auto writer = MakePdfWriter(path, kPlannerDpi);
    QPainter painter(writer.get());
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(30 * kPlannerDpi / 100);
    QFont eventFont(QStringLiteral("Arial"));
    eventFont.setPixelSize(11 * kPlannerDpi / 100);
    painter.setPen(QPen(Qt::black, kPlannerDpi / 100));
    bool first = true;
    for (const PlannerScene& scene : pages) {
        if (!first)
            writer->newPage();
        first = false;
        for (const QLine& rule : scene.rules)
            painter.drawLine(rule);
        painter.setFont(titleFont);
        const int titleAscent = painter.fontMetrics().ascent();
        for (const auto& [at, text] : scene.titles)
            painter.drawText(at + QPoint(0, titleAscent), text);
        painter.setFont(eventFont);
        const int eventAscent = painter.fontMetrics().ascent();
        for (const auto& [at, text] : scene.lines)
            painter.drawText(at + QPoint(0, eventAscent), text);
    }
}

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
    std::vector<PlannerScene> scenes;
    int32_t pages = 0;
    const double report = MedianServiceSeconds(kPlannerRuns, file, queue, [&](IScheduleServer& service) {
        CTwoPagePlannerView view;
        const double seconds = PrintReportSeconds(view, source, settings, reportPdf, kPlannerDpi);
        pages = view.TotalPages;
        scenes = CollectTwoPagePlannerPages(view, service);
        return seconds;
    });
    size_t rows = 0;
    const double raw = MedianRawSeconds(kPlannerRuns, file, [&](sqlite3* db) {
        rows = ReadEventRowsOfNames(db, ids, settings.StartDate.value, settings.EndDate.value + settings.EndTime)
                   .size();
        PaintBarePlannerPages(scenes, barePdf);
    });
    size_t lines = 0;
    for (const PlannerScene& scene : scenes)
        lines += scene.lines.size();

    std::printf("Two Page Planner of %d names over %d days at %d dpi: %d pages, %zu event lines, %zu event rows\n",
                static_cast<int>(ids.size()), kPlannerYearDays, kPlannerDpi, pages, lines, rows);
    std::printf("raw rows + bare painter    %8.2f ms\n", raw * 1e3);
    std::printf("Two Page Planner           %8.2f ms   ratio %.2f (goal 2)\n", report * 1e3, report / raw);
    std::filesystem::remove(file);
    return rows > 0 && report / raw <= 2.0;
}
