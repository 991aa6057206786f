// The Detail List of 20 names over one month and over ten months of the day
// view bench's cache: loading the instances, laying out and recording every
// page, then playing each into a 600-dpi PDF writer. Beside it, in the same
// run, the raw SQL of the same event rows plus a bare QPainter writing the
// report's texts, lines and bars into as many pages of the same kind of
// writer (goal: within 2x); and ten months against one (goal: at most 12x).
// The raw side must read the rows of the events the report loaded.
#include "bench/ReportCases.h"

#include <cstdio>
#include <string>

#include <QPainter>
#include <QPdfWriter>

#include "bench/BenchSupport.h"
#include "bench/GridScene.h"
#include "bench/ViewBench.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/RecordedPage.h"
#include "printing/DetailListView.h"

namespace {

constexpr int kDetailRuns = 3;
constexpr int kDetailDpi = 600;
// Clear of the busy day, with ten months of spread events after it.
constexpr int64_t kDetailFirstDay = kFirstDay + 500 * kDay;
constexpr int kDetailMonthDays = 30;

// What one Detail List page drew, as a bare painter takes it.
struct DetailPageScene {
    std::vector<std::pair<QPointF, QString>> texts;
    std::vector<QLineF> lines;
    std::vector<QRectF> bars;
};

std::vector<DetailPageScene> CollectDetailPages(const CListView& view)
{
    std::vector<DetailPageScene> pages;
    for (size_t i = 0; i < view.GetPageCount(); ++i) {
        DetailPageScene scene;
        for (const CRecordedPage::Op& op : view.GetPage(i).Ops()) {
            switch (op.kind) {
            case CRecordedPage::Kind::Text:
                scene.texts.emplace_back(op.at, op.text);
                break;
            case CRecordedPage::Kind::Lines:
                scene.lines.insert(scene.lines.end(), op.lines.begin(), op.lines.end());
                break;
            case CRecordedPage::Kind::Rects:
                scene.bars.insert(scene.bars.end(), op.rects.begin(), op.rects.end());
                break;
            default:
                break;
            }
        }
        pages.push_back(std::move(scene));
    }
    return pages;
}

// The bare side's pages: gray bars, black lines and the texts.
void PaintBareDetailPages(const std::vector<DetailPageScene>& pages, const std::string& path)
{
    PaintBarePdfPages(path, kDetailDpi, pages.size(), 8 * kDetailDpi / 72, [&](QPainter& painter, size_t i) {
        const DetailPageScene& scene = pages[i];
        for (const QRectF& bar : scene.bars)
            painter.fillRect(bar, QColor(192, 192, 192));
        painter.drawLines(scene.lines.data(), static_cast<int>(scene.lines.size()));
        for (const auto& [at, text] : scene.texts)
            painter.drawText(at, text);
    });
}

struct DetailRun {
    Timing report;
    Timing raw;
    int32_t instances = 0;
    size_t pages = 0;
    std::vector<int32_t> rows;
    std::vector<int32_t> loaded;
};

DetailRun TimeDetailList(CMessageQueue& queue, const std::filesystem::path& cache, const std::vector<int32_t>& ids,
                         int days)
{
    PrintSource source;
    for (int32_t id : ids)
        source.Names.AddIfAbsent(id);
    CPrintSettings settings;
    settings.ReportKind = CPrintSettings::kDetailList;
    settings.StartDate = CDateTime(kDetailFirstDay);
    settings.EndDate = CDateTime(kDetailFirstDay + (days - 1) * kDay);
    settings.StartTime = 0;
    settings.EndTime = 24 * 3600;
    const std::string pdf = TempFile("detail.pdf").string();
    DetailRun run;
    std::vector<DetailPageScene> scenes;
    run.report = MedianServiceSeconds(kDetailRuns, cache, queue, [&](IScheduleServer&) {
        CLoadListingView<CListView> view;
        const double seconds = PrintReportSeconds(view, source, settings, pdf, kDetailDpi);
        run.loaded = view.loaded;
        run.instances = view.GetInstanceCount();
        run.pages = view.GetPageCount();
        scenes = CollectDetailPages(view);
        return seconds;
    });
    const std::string barePdf = TempFile("detail-bare.pdf").string();
    run.raw = MedianRawSeconds(kDetailRuns, cache, [&](sqlite3* db) {
        run.rows = ReadEventRowsOfNames(db, ids, settings.StartDate.value, settings.EndDate.value + settings.EndTime);
        PaintBareDetailPages(scenes, barePdf);
    });
    return run;
}

}  // namespace

bool RunDetailListBench(CMessageQueue& queue, const std::filesystem::path& cache, const std::vector<int32_t>& ids)
{
    const DetailRun month = TimeDetailList(queue, cache, ids, kDetailMonthDays);
    const DetailRun tenMonths = TimeDetailList(queue, cache, ids, 10 * kDetailMonthDays);
    bool same = true;
    for (const auto& [what, run] : {std::pair{"one month", &month}, std::pair{"ten months", &tenMonths}}) {
        std::printf("Detail List of %zu names over %s at %d dpi: %d instances, %zu pages, %zu event rows\n",
                    ids.size(), what, kDetailDpi, run->instances, run->pages, run->rows.size());
        std::printf("raw rows + bare painter    %s\n", run->raw.Ms().c_str());
        std::printf("Detail List report         %s\n", run->report.Ms().c_str());
        same = SameEventRows(what, run->rows, run->loaded) && same;
    }
    const bool met =
        PrintRatios({{"Detail List, one month / raw rows + bare painter", month.report / month.raw, 2.0},
                     {"Detail List, ten months / raw rows + bare painter", tenMonths.report / tenMonths.raw, 2.0},
                     {"Detail List, ten months / one month", tenMonths.report / month.report, 12.0}});
    return same && met;
}
