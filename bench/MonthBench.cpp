// The month view opened on a cache of 50,000 events for 200 names: 20 names
// with about 2,000 instances in the six weeks shown, from the document to
// the first painted image (fetch, layout, paint, offscreen), beside the raw
// SQL that reads the same event rows and their attendees plus a bare
// QPainter loop over the same cells and lines. Then ten repaints of the grid
// beside the bare painter of the grid alone, its texts shaped before. Each
// figure is the min / median of several runs of thread CPU time; the ratios
// of the medians come last with their goals (the open within 1.7x of the raw side, a repaint
// within 1.3x of the bare painter) and a missed one fails the program, as
// does a raw side that did not read the events the view loaded. The view
// shapes its texts on its first run only (they stay in the process-wide
// memo), and the bare painter keeps its shaped texts from its first run
// likewise. Every event
// has its own title.
//
// Figures, min / median of three runs pinned to one core on a machine loaded
// by other builds. The program used to read the raw rows through an attendee
// join that ignores the index on start (107 ms with the bare painter; the
// open's ratio read about 1.2-1.6) and to time one grab of the whole view
// against the cells' painter (1.16). Against the fair raw side, with the load path and
// the cells' drawing of before / after one read of all the range's events
// and the lines' texts shaped once:
//   open against the raw side        2.00 / 2.07  ->  1.52 / 1.52
//   grid repaint against the painter 1.57 / 1.60  ->  1.18 / 1.18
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
#include "bench/ViewBench.h"
#include "bench/GridScene.h"
#include "cache/OLEDBImpl.h"
#include "cache/ScheduleServerCache.h"
#include "model/AutoPtr.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/UserImpl.h"
#include "platform/Messages.h"
#include "tests/support/FakeQuendra.h"
#include "views/MonthView.h"
#include "views/framework/ViewDoc.h"

namespace {

constexpr int kMonthRuns = 7;
// Repaints of the grid timed together in each run.
constexpr int kMonthRepaints = 10;
constexpr int kMonthWidth = 1600;
constexpr int kMonthHeight = 1000;

// The cells and the lines the month grid lists, as the bare painter takes
// them: each cell a box, the day number and each line a text.
GridScene CollectMonthScene(CMonthCtrl& grid)
{
    GridScene scene;
    class CLines : public CDayData::CRectsReceiver {
    public:
        CLines(GridScene& scene, const CRect& cell) : m_scene(scene), m_cell(cell) {}
        void OnEventRect(const EventInstance&, CDayData::DDEventData& data, const CRect& line) override
        {
            m_scene.texts.emplace_back(QPoint(m_cell.left + line.left + 3, m_cell.top + line.bottom - 3),
                                       QString::fromStdString(data.text));
        }

    private:
        GridScene& m_scene;
        CRect m_cell;
    };
    for (int32_t i = 0; i < kMonthCells; ++i) {
        const CRect cell = grid.GetDayRect(i / kMonthColumns, i % kMonthColumns);
        scene.boxes.emplace_back(cell.left, cell.top, cell.Width(), cell.Height());
        scene.texts.emplace_back(QPoint(cell.right - 16, cell.top + 12), QString::number(i % 31 + 1));
        CLines lines(scene, cell);
        grid.GetDay(i).EnumShownEvents(cell.Width(), cell.Height(), grid.GetDrawParams(), lines);
    }
    return scene;
}

struct MonthRun {
    double open = 0;
    double repaint = 0;
    GridScene scene;
    size_t instances = 0;
    std::vector<int32_t> eventIDs;
    QSize gridSize;
};

MonthRun OpenMonthView(IScheduleServer& service, const std::vector<int32_t>& ids, CMessageQueue& queue)
{
    CViewBenchApp app(&service);
    MonthRun run;
    const double start = GridThreadSeconds();
    {
        CViewDoc document;
        ShowBenchNames(document, ids, kMonthDate);
        queue.Pump();
        CMonthView view;
        const QImage image = OpenBenchView(document, view, kMonthWidth, kMonthHeight, queue);
        run.open = GridThreadSeconds() - start;
        SaveBenchShot(image, ".month.png");
        // The grid's repaint, several to a run (each one whole).
        CMonthCtrl& grid = *view.GetGrid();
        const double again = GridThreadSeconds();
        for (int i = 0; i < kMonthRepaints; ++i) {
            grid.Invalidate(true);
            grid.GetImage();
        }
        run.repaint = (GridThreadSeconds() - again) / kMonthRepaints;
        run.gridSize = grid.GetImage().size();
        std::vector<EventInstance> instances;
        for (int32_t i = 0; i < kMonthCells; ++i)
            for (const auto& [instance, data] : view.GetGrid()->GetDay(i).GetEvents())
                instances.push_back(instance);
        for (const EventInstance& instance : instances)
            run.eventIDs.push_back(instance.eventID);
        std::sort(instances.begin(), instances.end());
        run.instances = static_cast<size_t>(std::unique(instances.begin(), instances.end()) - instances.begin());
        run.scene = CollectMonthScene(*view.GetGrid());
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

    const std::filesystem::path file = TempFile("month.db");
    std::printf("building the cache ...\n");
    const std::vector<int32_t> ids = BuildMonthCache(file);

    // The view, each run with a freshly opened service, and its yardsticks,
    // in turns. The bare painter's shaped texts are kept from run to run as
    // the view's are in the process-wide memo: both shape on their first run.
    // The grid's yardstick: the bare painter of its cells and lines alone, on
    // an image of the grid's size, as many times as the grid repainted, its
    // texts shaped before as the grid's were at the first paint.
    MonthRun last;
    std::vector<double> repaints;
    std::vector<double> painters;
    std::vector<int32_t> rows;
    QImage bare(kMonthWidth, kMonthHeight, QImage::Format_RGB32);
    ShapedTexts rawShaped;
    ShapedTexts shaped;
    bool warm = false;  // the first run of each side is not counted
    const auto [view, raw] = TakeTurns(
        kMonthRuns,
        [&] {
            auto service = OpenViewBenchService(file);
            last = OpenMonthView(*service, ids, queue);
            if (warm)
                repaints.push_back(last.repaint);
            return last.open;
        },
        [&] {
            const double seconds = RawSeconds(file, [&](sqlite3* db) {
                rows = ReadEventRowsOfNames(db, ids, kMonthFirstShown, kMonthFirstShown + 42 * kMonthDay);
                PaintBareScene(last.scene, bare, &rawShaped);
            });
            QImage bareGrid(last.gridSize, QImage::Format_RGB32);
            PaintBareScene(last.scene, bareGrid, &shaped);
            const double start = GridThreadSeconds();
            for (int i = 0; i < kMonthRepaints; ++i)
                PaintBareScene(last.scene, bareGrid, &shaped);
            if (warm)
                painters.push_back((GridThreadSeconds() - start) / kMonthRepaints);
            warm = true;
            return seconds;
        });
    const Timing repaint = SecondsOf(repaints);
    const Timing painter = SecondsOf(painters);
    // What of the view's time is the fetch itself: the instances expanded
    // into a receiver that keeps nothing.
    const Timing fetch = MedianSeconds(kMonthRuns, [&] {
        auto service = OpenViewBenchService(file);
        CViewBenchApp app(service.get());
        class CNothing : public CEventsReceiver {
        public:
            void ReceiveEvent(const EventInstance&, IDefferedFlags& flags) override { flags.GetFlag(0); }
        } nothing;
        const double start = GridThreadSeconds();
        TAutoPtr<CScheduleName> me;
        me.Reset(service->FindOrCreateName("user0", "bench", CScheduleName::kKindPerson, false, true));
        CUserImplWithPermissionCache user(me.get());
        LoadEventInstances(user, CDateTime(kMonthFirstShown), CDateTime(kMonthFirstShown + 42 * kMonthDay), ids,
                           nothing);
        return GridThreadSeconds() - start;
    });

    std::printf("month view of %d of %d names, %d events: %zu instances in six weeks, %zu cells, %zu texts, "
                "%zu event rows\n",
                kMonthShownNames, kMonthAllNames, kMonthEvents, last.instances, last.scene.boxes.size(),
                last.scene.texts.size(), rows.size());
    const bool same = SameEventRows("the six weeks", rows, last.eventIDs);
    std::printf("raw rows + bare painter    %s\n", raw.Ms().c_str());
    std::printf("month view open and paint  %s\n", view.Ms().c_str());
    std::printf("  of which the fetch alone %s\n", fetch.Ms().c_str());
    std::printf("bare painter of the grid   %s (%dx%d)\n", painter.Ms().c_str(), last.gridSize.width(),
                last.gridSize.height());
    std::printf("month grid repaint         %s\n", repaint.Ms().c_str());
    std::filesystem::remove_all(file.parent_path());
    const bool met = PrintRatios({{"month view open / raw rows + bare painter", view / raw, 1.7},
                                  {"month grid repaint / bare painter", repaint / painter, 1.3}});
    return same && met ? 0 : 1;
}
