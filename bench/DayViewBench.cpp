// The day view opened on a cache of 50,000 events over three years for 200
// names: 20 names on a busy day, from the document to the first painted
// image (fetch, layout, paint, offscreen), beside the raw SQL that reads the
// same event rows and their attendees plus the bare QPainter loop over the
// boxes and texts the view painted. Then the same open right after the data
// service has been opened, with this cache and with one of 500 events (the
// same busy day): how much the cache's size costs the first painted view.
// Each figure is the median of several runs of thread CPU time; goals:
// within 2x of the raw side, and within 1.5x of the small cache.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFont>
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
#include "res/images/ProgramImages.h"
#include "tests/support/FakeQuendra.h"
#include "views/DayView.h"
#include "views/framework/ViewDoc.h"

namespace {

constexpr int kBigCache = 50'000;
constexpr int kSmallCache = 500;
constexpr int kRuns = 7;
constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

struct ViewRun {
    double seconds = 0;
    GridScene scene;
    size_t instances = 0;
};

// Opens the day view of the first 20 names on the busy day and paints it;
// the service (freshly opened, its object caches empty) is the given one.
ViewRun OpenDayView(IScheduleServer& service, const std::vector<int32_t>& ids, CMessageQueue& queue)
{
    CViewBenchApp app(&service);
    ViewRun run;
    const double start = GridThreadSeconds();
    {
        CViewDoc document;
        CIDList list;
        for (int32_t id : ids)
            list.push_back(id);
        document.GetViewNamesDoc().Add(CIDListAsNamesSource(list));
        document.GetViewDateDoc().SetDate(CDateTime(kBusyDay));
        queue.Pump();
        CDayView view;
        view.resize(kWidth, kHeight);
        document.AddView(&view);
        view.OnInitialUpdate();
        queue.Pump();
        const QImage image = view.grab().toImage();
        run.seconds = GridThreadSeconds() - start;
        std::vector<CScheduleColumn*> columns;
        for (int32_t c = 0; c < view.GetDayGrid()->GetColumnCount(); ++c) {
            columns.push_back(&view.GetDayGrid()->GetColumn(c));
            run.instances += view.GetDayGrid()->GetColumn(c).GetCount();
        }
        run.scene = CollectGridScene(columns);
        document.RemoveView(&view);
    }
    queue.Pump();
    return run;
}

// The raw side: the events of the names in the busy day.
size_t ReadRawRows(sqlite3* db, const std::vector<int32_t>& nameIDs)
{
    return ReadEventRowsOfNames(db, nameIDs, kBusyDay, kBusyDay + kDay);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("TZ", "UTC", 1);
    tzset();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    PrepareBenchWindows();
    CMessageQueue queue;
    SetMessageQueue(&queue);

    const std::filesystem::path big = TempFile("dayview-big.db");
    const std::filesystem::path small = TempFile("dayview-small.db");
    std::printf("building the caches ...\n");
    const std::vector<int32_t> ids = BuildCache(big, kBigCache);
    if (BuildCache(small, kSmallCache) != ids)
        std::abort();

    // The view on the big cache, each run with a freshly opened service.
    ViewRun last;
    const double view = MedianSeconds(kRuns, [&] {
        auto service = OpenViewBenchService(big);
        last = OpenDayView(*service, ids, queue);
        return last.seconds;
    });

    // The raw side on the same file: the rows, then the bare painter.
    size_t rows = 0;
    QImage bare(kWidth, kHeight, QImage::Format_RGB32);
    const double raw = MedianSeconds(kRuns, [&] {
        CDataSource ds;
        if (FAILED(ds.Open(big.string(), kKey)))
            std::abort();
        const double start = GridThreadSeconds();
        rows = ReadRawRows(ds.Handle(), ids);
        PaintBareScene(last.scene, bare);
        return GridThreadSeconds() - start;
    });

    // From an opened service to the first painted view: big against small
    // (with the opening of the service apart).
    struct FirstView {
        double open = 0;
        double view = 0;
    };
    const auto afterStart = [&](const std::filesystem::path& file) {
        FirstView first;
        first.open = MedianSeconds(kRuns, [&] {
            const double start = GridThreadSeconds();
            auto service = OpenViewBenchService(file);
            return GridThreadSeconds() - start;
        });
        first.view = MedianSeconds(kRuns, [&] {
            auto service = OpenViewBenchService(file);
            return OpenDayView(*service, ids, queue).seconds;
        });
        return first;
    };
    const FirstView bigStart = afterStart(big);
    const FirstView smallStart = afterStart(small);

    std::printf("day view of %d of %d names on a busy day: %zu instances, %zu boxes (up to %d lanes), %zu lines, "
                "%zu event rows\n",
                kShownNames, kAllNames, last.instances, last.scene.boxes.size(), last.scene.lanes,
                last.scene.texts.size(), rows);
    const double rowsOnly = MedianSeconds(kRuns, [&] {
        CDataSource ds;
        if (FAILED(ds.Open(big.string(), kKey)))
            std::abort();
        const double start = GridThreadSeconds();
        ReadRawRows(ds.Handle(), ids);
        return GridThreadSeconds() - start;
    });
    std::printf("raw rows + bare painter    %8.2f ms (the rows alone %.2f ms)\n", raw * 1e3, rowsOnly * 1e3);
    std::printf("day view open and paint    %8.2f ms   ratio %.2f (goal 2)\n", view * 1e3, view / raw);
    std::printf("first view, %5d events   %8.2f ms (opening the service %.2f ms before it)\n", kSmallCache,
                smallStart.view * 1e3, smallStart.open * 1e3);
    std::printf("first view, %5d events   %8.2f ms (opening the service %.2f ms before it)   ratio %.2f (goal 1.5)\n",
                kBigCache, bigStart.view * 1e3, bigStart.open * 1e3, bigStart.view / smallStart.view);
    SetMessageQueue(nullptr);
    std::filesystem::remove_all(big.parent_path());
    return 0;
}
