// The Detail List of 20 names over one month and over ten months of the day
// view bench's cache: loading the instances, laying out and recording every
// page, then playing each into a 600-dpi PDF writer. Beside it, in the same
// run, the raw SQL of the same event rows plus a bare QPainter writing the
// report's texts (each in its recorded font), lines and bars (each with its
// pen and brush) into as many pages of the same kind of writer (goal:
// within 2x); and ten months against one (goal: at most 12x).
// The raw side must read the rows of the events the report loaded.
#include "bench/ReportCases.h"

#include <cstdio>
#include <string>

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

// The pages the report recorded, as the bare painter takes them: every
// text in its recorded font, every line and bar with its pen and brush.
std::vector<DrawnPage> CollectDetailPages(const CListView& view)
{
    std::vector<DrawnPage> pages;
    for (size_t i = 0; i < view.GetPageCount(); ++i)
        pages.push_back(DrawnPageOf(view.GetPage(i)));
    return pages;
}

struct DetailRun {
    Timing report;
    Timing raw;
    int32_t instances = 0;
    size_t pages = 0;
    std::pair<size_t, size_t> drawn;  // lines and boxes, texts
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
    std::vector<DrawnPage> scenes;
    const std::string barePdf = TempFile("detail-bare.pdf").string();
    const TurnTimings turns = ServiceAgainstRaw(
        kDetailRuns, cache, queue,
        [&](IScheduleServer&) {
            CLoadListingView<CListView> view;
            const double seconds = PrintReportSeconds(view, source, settings, pdf, kDetailDpi);
            run.loaded = view.loaded;
            run.instances = view.GetInstanceCount();
            run.pages = view.GetPageCount();
            scenes = CollectDetailPages(view);
            return seconds;
        },
        [&](sqlite3* db) {
            run.rows =
                ReadEventRowsOfNames(db, ids, settings.StartDate.value, settings.EndDate.value + settings.EndTime);
            PaintDrawnPages(scenes, barePdf, kDetailDpi);
        });
    run.report = turns.first;
    run.raw = turns.second;
    run.drawn = CountDrawn(scenes);
    return run;
}

}  // namespace

bool RunDetailListBench(CMessageQueue& queue, const std::filesystem::path& cache, const std::vector<int32_t>& ids)
{
    const DetailRun month = TimeDetailList(queue, cache, ids, kDetailMonthDays);
    const DetailRun tenMonths = TimeDetailList(queue, cache, ids, 10 * kDetailMonthDays);
    bool same = true;
    for (const auto& [what, run] : {std::pair{"one month", &month}, std::pair{"ten months", &tenMonths}}) {
        std::printf("Detail List of %zu names over %s at %d dpi: %d instances, %zu pages, %zu lines and boxes, %zu "
                    "texts, %zu event rows\n",
                    ids.size(), what, kDetailDpi, run->instances, run->pages, run->drawn.first, run->drawn.second,
                    run->rows.size());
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
