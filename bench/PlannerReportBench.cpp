// The time-grid report cases of bench_reports, on the planner bench's cache (50,000 events over two
// years, three names each among 100), each job whole into a 600-dpi PDF
// writer (load, begin, every page):
// - the Planner of 50 names over "90 Days/24 hour";
// - the Planner of 20 names over 14 days of "15 min." columns, 07:00 to
//   19:00;
// - the Weekly Columnar of 20 names over 4 weeks, 07:00 to 19:00;
// each beside the raw SQL that reads the same event rows and their attendees
// plus a bare QPainter that draws the report's event boxes, grid lines and
// texts into as many pages of the same kind of writer (goal: within 2x).
// Each figure is the median of several runs of thread CPU time; a missed
// goal fails the program, as does a raw side that read no rows.
//
// Figures, min / median of three runs pinned to one core on a machine loaded
// by other builds (report ms, raw ms, ratio):
//   Planner 90 days, 50 names (40 pages)   171 / 206, 110 / 127, 1.55 / 1.62
//   Planner 14 days, 20 names (72 pages)    68 /  73,  38 /  40, 1.77 / 1.80
//   Weekly 4 weeks, 20 names (4 pages)      50 /  55,  41 /  43, 1.21 / 1.26
// Loading the events is most of the 90-day job (110 to 190 ms of it).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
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

// What one report page drew, as plain shapes in device units.
struct ReportPageScene {
    std::vector<QRect> boxes;
    std::vector<QLine> lines;
    std::vector<std::pair<QPoint, QString>> texts;
};

// A laid-out box and its lines of text, moved by (dx, dy).
void AddBox(ReportPageScene& scene, const CEventBoxesList::EventDV& dv, int32_t dx, int32_t dy)
{
    scene.boxes.emplace_back(dx + dv.x, dy + dv.y, dv.drawer->GetWidth(), dv.drawer->GetHeight());
    for (const WrappedLine& line : dv.drawer->GetLines())
        scene.texts.emplace_back(QPoint(dx + dv.x + line.x, dy + dv.y + line.y),
                                 QString::fromStdString(dv.drawer->LineText(line)));
}

// The planner's pages: each page's boxes of its names and columns, a line
// per column and per row, the names and a label per column.
std::vector<ReportPageScene> CollectPlannerPages(CPlannerPrintingView& view)
{
    std::vector<ReportPageScene> pages;
    const CRect& page = view.GetPageRect();
    const int32_t gridLeft = page.left + view.GetNamesWidth();
    const int32_t gridTop = page.top + view.GetFixedHeight();
    const int32_t width = view.GetColumnWidth();
    const int32_t reportPages = view.TotalPages - view.DetailsPages;
    for (int32_t p = 1; p <= reportPages; ++p) {
        ReportPageScene scene;
        const CPlannerPrintingView::PageCell cell = view.GetPageCell(p);
        const int32_t shift = cell.firstColumn * width;
        const int32_t right = cell.columns * width;
        const int32_t bottom = gridTop + cell.names * view.GetRowHeight();
        for (int32_t c = 0; c <= cell.columns; ++c) {
            scene.lines.emplace_back(gridLeft + c * width, gridTop, gridLeft + c * width, bottom);
            if (c < cell.columns)
                scene.texts.emplace_back(QPoint(gridLeft + c * width, gridTop - 50), QStringLiteral("12:00"));
        }
        for (int32_t i = 0; i < cell.names; ++i) {
            const int32_t top = gridTop + i * view.GetRowHeight();
            scene.lines.emplace_back(page.left, top, gridLeft + right, top);
            scene.texts.emplace_back(QPoint(page.left, top), QStringLiteral("user"));
            const auto found = view.GetRows().find(cell.firstName + i);
            if (found == view.GetRows().end())
                continue;
            for (const auto& [instance, data] : found->second->GetEvents()) {
                const auto& dv = static_cast<const CEventBoxesList::EventDV&>(*data);
                if (dv.stale || dv.x + dv.drawer->GetWidth() <= shift || dv.x >= shift + right)
                    continue;
                AddBox(scene, dv, gridLeft - shift, top);
            }
        }
        pages.push_back(std::move(scene));
    }
    return pages;
}

// The Weekly pages: each day column's boxes, a line per column and per hour,
// the day headings and the hours.
std::vector<ReportPageScene> CollectWeeklyPages(CWeeklyView& view)
{
    std::vector<ReportPageScene> pages;
    const CRect& page = view.GetPageRect();
    const int32_t top = page.top + page.Height() / 8;
    const int32_t height = page.bottom - top;
    const int32_t reportPages = view.TotalPages - view.DetailsPages;
    for (int32_t p = 1; p <= reportPages; ++p) {
        ReportPageScene scene;
        const CColumnsView::PageLayout layout = view.GetPageLayout(p);
        const int32_t gridLeft = page.left + view.GetTimeColumnWidth();
        for (int32_t hour = 0; hour <= 12; ++hour) {
            const int32_t y = top + height * hour / 12;
            scene.lines.emplace_back(page.left, y, page.right, y);
            scene.texts.emplace_back(QPoint(page.left, y), QString::number(hour));
        }
        for (int32_t i = 0; i < layout.columns; ++i) {
            const int32_t left = gridLeft + i * view.GetColumnWidth();
            scene.lines.emplace_back(left, top, left, page.bottom);
            scene.texts.emplace_back(QPoint(left, top - 50), QStringLiteral("Mon-10"));
            CScheduleColumnOnPrn* column =
                view.FindColumn({layout.date, view.KeyIndexOf(layout.date, layout.firstColumn + i)});
            if (column == nullptr)
                continue;
            for (const auto& [instance, data] : column->GetEvents()) {
                const auto& dv = static_cast<const CEventBoxesList::EventDV&>(*data);
                if (!dv.stale)
                    AddBox(scene, dv, left, top);
            }
        }
        pages.push_back(std::move(scene));
    }
    return pages;
}

// The bare side: the same shapes, page by page, into a writer.
void PaintReportPages(const std::vector<ReportPageScene>& pages, const std::string& path)
{
    auto writer = MakePdfWriter(path, kReportDpi);
    QPainter painter(writer.get());
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11 * kReportDpi / 100);
    painter.setFont(font);
    const int ascent = painter.fontMetrics().ascent();
    bool first = true;
    for (const ReportPageScene& scene : pages) {
        if (!first)
            writer->newPage();
        first = false;
        painter.setPen(Qt::black);
        for (const QLine& line : scene.lines)
            painter.drawLine(line);
        for (const QRect& box : scene.boxes) {
            painter.fillRect(box, QColor(192, 192, 192));
            painter.drawRect(box);
        }
        for (const auto& [at, text] : scene.texts)
            painter.drawText(at + QPoint(0, ascent), text);
    }
}

struct ReportFigures {
    double report = 0;
    double load = 0;
    double raw = 0;
    int32_t pages = 0;
    size_t boxes = 0;
    size_t rows = 0;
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
    // the raw rows of [start, end) and the bare painter of its pages.
    const auto measure = [&]<typename View>(const std::vector<int32_t>& names, const CPrintSettings& settings,
                                            auto collect) {
        PrintSource source;
        for (int32_t id : names)
            source.Names.AddIfAbsent(id);
        ReportFigures figures;
        std::vector<ReportPageScene> scenes;
        int64_t start = 0;
        int64_t end = 0;
        std::vector<double> loads;
        figures.report = MedianServiceSeconds(kReportRuns, file, queue, [&](IScheduleServer&) {
            const double began = GridThreadSeconds();
            View view;
            view.Prepare(source, settings);
            loads.push_back(GridThreadSeconds() - began);
            {
                auto writer = MakePdfWriter(reportPdf, kReportDpi);
                PrintViewToDevice(view, *writer);
            }
            const double seconds = GridThreadSeconds() - began;
            figures.pages = view.TotalPages;
            scenes = collect(view);
            start = view.Settings.StartDate.value + view.Settings.StartTime;
            end = view.Settings.EndDate.value + view.Settings.EndTime;
            return seconds;
        });
        figures.raw = MedianRawSeconds(kReportRuns, file, [&](sqlite3* db) {
            figures.rows = ReadEventRowsOfNames(db, names, start, end).size();
            PaintReportPages(scenes, barePdf);
        });
        std::sort(loads.begin(), loads.end());
        figures.load = loads[loads.size() / 2];
        for (const ReportPageScene& scene : scenes)
            figures.boxes += scene.boxes.size();
        return figures;
    };

    CPrintSettings planner;
    planner.ReportKind = 3;
    planner.StartDate = CDateTime(kReportStart);
    planner.EndDate = CDateTime(kReportStart);
    planner.Length = 20;  // "90 Days/24 hour"
    const ReportFigures ninety = measure.template operator()<CPlannerPrintingView>(
        fifty, planner, [](CPlannerPrintingView& view) { return CollectPlannerPages(view); });

    planner.Length = 13;    // "14 Days"
    planner.Increment = 1;  // "15 min."
    planner.StartTime = 7 * 3600;
    planner.EndTime = 19 * 3600;
    const ReportFigures fortnight = measure.template operator()<CPlannerPrintingView>(
        twenty, planner, [](CPlannerPrintingView& view) { return CollectPlannerPages(view); });

    CPrintSettings weekly;
    weekly.ReportKind = 1;
    weekly.PageSize = 3;
    weekly.StartDate = CDateTime(kReportStart);
    weekly.EndDate = CDateTime(kReportStart + 27 * kPlannerDay);
    weekly.StartTime = 7 * 3600;
    weekly.EndTime = 19 * 3600;
    const ReportFigures weeks = measure.template operator()<CWeeklyView>(
        twenty, weekly, [](CWeeklyView& view) { return CollectWeeklyPages(view); });

    const auto print = [](const char* what, const ReportFigures& figures) {
        std::printf("%s at %d dpi: %d pages, %zu boxes, %zu event rows\n", what, kReportDpi, figures.pages,
                    figures.boxes, figures.rows);
        std::printf("  raw rows + bare painter  %8.2f ms\n", figures.raw * 1e3);
        std::printf("  report                   %8.2f ms (of which loading the events %.2f ms)\n",
                    figures.report * 1e3, figures.load * 1e3);
    };
    print("Planner of 50 names over 90 Days/24 hour", ninety);
    print("Planner of 20 names over 14 days at 15 min.", fortnight);
    print("Weekly Columnar of 20 names over 4 weeks", weeks);
    const bool read = ninety.rows > 0 && fortnight.rows > 0 && weeks.rows > 0;
    const bool met = PrintRatios({
        {"Planner 90 days / raw", ninety.report / ninety.raw, 2.0},
        {"Planner 14 days / raw", fortnight.report / fortnight.raw, 2.0},
        {"Weekly 4 weeks / raw", weeks.report / weeks.raw, 2.0},
    });
    std::filesystem::remove(file);
    return read && met;
}
