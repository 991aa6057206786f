// The planner opened on a cache of 50,000 events over two years for 100
// names: 50 names over 90 days, from the document to the first painted
// image (fetch, layout, paint, offscreen), beside the raw SQL that reads the
// same event rows and their attendees plus the bare QPainter loop over the
// boxes and texts the planner painted. Then a horizontal scroll by one
// screen (the newly shown boxes painted: they were laid out when the rows
// loaded, and a scroll fetches nothing) beside the bare painter of that
// screen; for information also the raw SQL of just that screen's events
// plus the bare painter, and the repaint of the headers the scroll moves.
// Each figure is the min / median of several runs of thread CPU time; the
// ratios of the medians come last (goal: the open within 1.7x of the raw side; the scroll for
// information) and a missed goal fails the program, as does a raw side that
// did not read the events the rows loaded. Every event has its own title.
//
// Figures, min / median of three runs pinned to one core on a machine loaded
// by other builds. The raw side used to read the rows through an attendee
// join that ignores the index on start (205 ms with the bare painter; the
// ratio read about 1.3-1.4). Through the index, and with the load path of before /
// after one read of all the range's events instead of one per event:
//   open against the raw side   2.50 / 2.53  ->  1.73 / 1.74
// The two sides then ran one after the other, the planner's first run (its
// fonts, style and text memo cold) among its samples, and the bare painter
// shaped its texts anew in every run while the planner's memo kept them:
// 1.66 / 1.72 / 1.63 in three runs on one core, the other cores building.
// In turns, a first run of each not counted, the bare painter's shaped texts
// kept as the memo keeps the planner's: 1.35 / 1.34 / 1.36.
// The load then laid out and described every box of the 90 days (some 9,000;
// the first screen shows about 1,000), a fifth of the open in a profile; now
// the paint lays out the boxes in sight, and a scroll those it brings into
// sight (0.65 -> 4.3 ms a screen). Three runs each, one core, load 6-7:
//   open against the raw side   1.39 / 1.49 / 1.34  ->  1.15 / 1.14 / 1.16
// A callgrind count of the open (6 opens; load does not move it): 884.2 M
// instructions an open, 22.8% of it zeroing the 36 KB row made for each of
// the 5,304 events read, the ids' read before the rows 9.7%, the cipher's
// page work under the statements most of the rest. With each read's rows
// written over by the next (only the first 64 made and zeroed): 680.0 M
// (-23%), the painted image the same to the pixel.
// The ids' and rows' reads as one statement (ids sorted, each row read by
// its key): three paired runs, one core, load 12-17, open against the raw
// side 1.11 / 1.14 / 1.11 -> 1.09 / 1.07 / 1.15 (noise), the first image
// the same to the byte; not kept, as it cost the day view more instructions
// (see DayViewBench.cpp).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>

#include <sqlcipher/sqlite3.h>

#include "bench/BenchSupport.h"
#include "bench/GridScene.h"
#include "bench/ViewBench.h"
#include "cache/OLEDBImpl.h"
#include "cache/ScheduleServerCache.h"
#include "model/AutoPtr.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Messages.h"
#include "tests/support/FakeQuendra.h"
#include "views/PlannerView.h"
#include "views/framework/ViewDoc.h"

namespace {

constexpr int kPlannerRuns = 5;
constexpr int64_t kPlannerShownDay = kPlannerFirstDay + 300 * kPlannerDay;
constexpr int kPlannerRange90 = 21;
constexpr int kPlannerWidth = 1600;
constexpr int kPlannerHeight = 1000;

// The boxes and texts of the rows that lie in the grid's window scrolled to
// scrollX, in the window's pixels.
GridScene CollectRowsScene(CPlannerMultiRowCtrl& grid, int scrollX)
{
    GridScene scene;
    const QRect window(0, 0, grid.GetClientRect().Width(), grid.GetClientRect().Height());
    int32_t top = 0;
    for (int32_t r = 0; r < grid.GetRowCount(); ++r) {
        CScheduleRow& row = grid.GetRow(r);
        for (const auto& [instance, data] : row.GetEvents()) {
            const auto& dv = static_cast<const CScheduleRow::SREventData&>(*data);
            if (dv.stale)
                continue;
            const QRect box(dv.x - scrollX, top + dv.y, dv.drawer->GetWidth(), dv.drawer->GetHeight());
            if (!box.intersects(window))
                continue;
            scene.lanes = std::max(scene.lanes, dv.lane + 1);
            scene.boxes.push_back(box);
            for (const WrappedLine& line : dv.drawer->GetLines())
                scene.texts.emplace_back(box.topLeft() + QPoint(line.x, line.y),
                                         QString::fromStdString(dv.drawer->LineText(line)));
        }
        top += row.GetHeight();
    }
    return scene;
}

struct PlannerRun {
    double open = 0;
    double scroll = 0;
    double fetch = 0;
    double headers = 0;
    GridScene firstScene;
    GridScene scrolledScene;
    size_t instances = 0;
    std::vector<int32_t> eventIDs;
    // The range the rows loaded.
    int64_t loadStart = 0;
    int64_t loadEnd = 0;
    std::vector<int32_t> screenNames;
    int64_t screenStart = 0;
    int64_t screenEnd = 0;
};

// Opens the planner of the 50 names over 90 days and paints it, then scrolls
// one screen right and paints again.
PlannerRun OpenPlanner(IScheduleServer& service, const std::vector<int32_t>& ids, CMessageQueue& queue)
{
    CViewBenchApp app(&service);
    PlannerRun run;
    const double start = GridThreadSeconds();
    {
        CViewDoc document;
        ShowBenchNames(document, ids, kPlannerShownDay);
        document.SetViewKind(ViewDocData::kindPlanner);
        document.Data().plannerData.rangeCode = kPlannerRange90;
        queue.Pump();
        CPlannerView view;
        const QImage image = OpenBenchView(document, view, kPlannerWidth, kPlannerHeight, queue);
        run.open = GridThreadSeconds() - start;
        SaveBenchShot(image, ".first.png");
        CPlannerMultiRowCtrl& grid = *view.GetGrid();
        for (int32_t r = 0; r < grid.GetRowCount(); ++r) {
            run.instances += grid.GetRow(r).GetCount();
            for (const auto& [instance, data] : grid.GetRow(r).GetEvents())
                run.eventIDs.push_back(instance.eventID);
        }
        run.loadStart = grid.GetTimeScale().GetFirstDate() + grid.GetTimeScale().GetDayStart();
        run.loadEnd = grid.GetTimeScale().GetLastDate() + grid.GetTimeScale().GetDayEnd();
        run.firstScene = CollectRowsScene(grid, 0);
        const double scrollStart = GridThreadSeconds();
        grid.HScroll(SB_PAGERIGHT, 0);
        const QImage scrolled = grid.GetImage();
        run.scroll = GridThreadSeconds() - scrollStart;
        SaveBenchShot(scrolled, "");
        // Not in the ratio: the days header and the time bar, moved along
        // by the scroll, paint the new screen's part when they are shown.
        const double headersStart = GridThreadSeconds();
        view.GetDaysHead()->GetImage();
        view.GetTimeBar()->GetImage();
        run.headers = GridThreadSeconds() - headersStart;
        run.scrolledScene = CollectRowsScene(grid, grid.GetScrollPos(SB_HORZ));
        // The names and times of the newly shown screen.
        const CRect client = grid.GetClientRect();
        int32_t top = 0;
        for (int32_t r = 0; r < grid.GetRowCount() && top < client.Height(); ++r) {
            run.screenNames.push_back(ids[static_cast<size_t>(r)]);
            top += grid.GetRow(r).GetHeight();
        }
        const int32_t left = grid.GetScrollPos(SB_HORZ);
        run.screenStart = grid.GetTimeScale().XToTime(left);
        run.screenEnd = RowEdgeEndTime(grid.GetTimeScale(), left + client.Width());
        // The fetch alone, again (the data service's caches now warm).
        TAutoPtr<CScheduleName> me;
        me.Reset(GetMyScheduleName());
        const double fetchStart = GridThreadSeconds();
        grid.LoadRowsEvents(*me, 0, grid.GetRowCount());
        run.fetch = GridThreadSeconds() - fetchStart;
        document.RemoveView(&view);
    }
    queue.Pump();
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    CViewBenchProcess process(argc, argv);
    CMessageQueue& queue = process.queue;

    const std::filesystem::path file = TempFile("planner.db");
    std::printf("building the cache ...\n");
    const std::vector<int32_t> ids = BuildPlannerCache(file);

    // The planner, each run with a freshly opened service, and the raw side
    // on the same file, in turns: the rows, then the bare painter of what
    // that run of the planner painted. The raw side keeps its shaped texts
    // from run to run as the planner's are kept in the process-wide memo.
    PlannerRun last;
    std::vector<double> scrolls;
    std::vector<double> headers;
    std::vector<int32_t> rows;
    QImage bare(kPlannerWidth, kPlannerHeight, QImage::Format_RGB32);
    ShapedTexts openShaped;
    bool warm = false;  // the first run is not counted
    const auto [open, raw] = TakeTurns(
        kPlannerRuns,
        [&] {
            auto service = OpenViewBenchService(file);
            last = OpenPlanner(*service, ids, queue);
            if (warm) {
                scrolls.push_back(last.scroll);
                headers.push_back(last.headers);
            }
            warm = true;
            return last.open;
        },
        [&] {
            return RawSeconds(file, [&](sqlite3* db) {
                rows = ReadEventRowsOfNames(db, ids, last.loadStart, last.loadEnd);
                PaintBareScene(last.firstScene, bare, &openShaped);
            });
        });
    const Timing scroll = SecondsOf(scrolls);
    const Timing header = SecondsOf(headers);

    // The scroll paints boxes laid out (their texts shaped) at the load.
    ShapedTexts shaped;
    PaintBareScene(last.scrolledScene, bare, &shaped);
    const Timing rawScroll = MedianSeconds(kPlannerRuns, [&] { PaintBareScene(last.scrolledScene, bare, &shaped); });
    // For information: had the scroll read the new screen's events, the raw
    // SQL of just those plus the bare painter.
    std::vector<int32_t> screenRows;
    const Timing rawScreen = MedianRawSeconds(kPlannerRuns, file, [&](sqlite3* db) {
        screenRows = ReadEventRowsOfNames(db, last.screenNames, last.screenStart, last.screenEnd);
        PaintBareScene(last.scrolledScene, bare);
    });
    SaveBenchShot(bare, ".bare.png");

    std::printf("planner of %d of %d names over 90 days: %zu instances, %zu event rows; %zu boxes (%zu lines of "
                "text) shown first, %zu (%zu) after the scroll\n",
                kPlannerShownNames, kPlannerAllNames, last.instances, rows.size(), last.firstScene.boxes.size(),
                last.firstScene.texts.size(), last.scrolledScene.boxes.size(), last.scrolledScene.texts.size());
    const bool same = SameEventRows("the 90 days", rows, last.eventIDs);
    std::printf("raw rows + bare painter    %s\n", raw.Ms().c_str());
    std::printf("planner open and paint     %s\n", open.Ms().c_str());
    std::printf("  of which a repeated fetch and layout of the rows' events %.2f ms\n", last.fetch * 1e3);
    std::printf("bare painter, next screen  %s\n", rawScroll.Ms().c_str());
    std::printf("planner scroll one screen  %s\n", scroll.Ms().c_str());
    std::printf("  for information: raw SQL of the next screen's %zu names (%zu event rows) + bare painter %s; "
                "the days header and time bar paint their next screen in %s\n",
                last.screenNames.size(), screenRows.size(), rawScreen.Ms().c_str(), header.Ms().c_str());
    std::filesystem::remove_all(file.parent_path());
    const bool met = PrintRatios({{"planner open / raw rows + bare painter", open / raw, 1.7},
                                  {"planner scroll / bare painter", rawScroll > 0 ? scroll / rawScroll : 0.0, {}}});
    return same && met ? 0 : 1;
}
