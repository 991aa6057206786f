// The day view opened on a cache of 50,000 events over three years for 200
// names: 20 names on a busy day, from the document to the first painted
// image (fetch, layout, paint, offscreen), beside the raw SQL that reads the
// shown names' rows and the same event rows with their attendees plus the
// bare QPainter loop over the boxes and texts the view painted in sight (the
// event boxes with their icons and texts, the grid's lines, the heads, the
// time bar, the date heading, and the scroll bars drawn by the same style). Then the same open right after the data
// service has been opened, with this cache and with one of 500 events (the
// same busy day): how much the cache's size costs the first painted view.
// Last, the same day opened again on a service that holds its events (a
// return to the day), printed without a goal.
// Each figure is the min / median of several runs of thread CPU time, with
// their spread, the view and the raw side taking turns after a first run of
// each that is not counted (the view's texts shaped then, kept in the
// process-wide memo, and the bare painter's likewise kept); the ratios of
// the medians come last with their goals (within 1.3x of the raw side, within 1.3x of
// the small cache) and a missed one fails the program. Every event has its
// own title, and the program fails unless the raw side read the events the
// view loaded.
//
// Figures, min / median of three runs pinned to one core on a machine loaded
// by other builds. The raw side used to read the rows through an attendee
// join that ignores the index on start (89 ms for the 131 rows; the ratio
// read about 0.2). Through the index the rows take 2.6-4.4 ms; then, with
// the load path of before / after one read of all the range's events:
//   open against the raw side   1.83 / 1.99  ->  1.78 / 1.91
//   50,000 against 500 events   1.04 / 1.05  ->  0.77 / 1.28
// With both sides' shaped texts warm, on a quiet machine (load 1.3-1.5),
// before / after control coordinates converted without a painter and the
// user's own name looked up once per fetch (the view 12.4 -> 10.8 ms):
//   open against the raw side   2.78 / 2.84  ->  2.39 / 2.54
// Of the rest, the view lays out and paints its boxes in about 4 ms (the
// bare painter takes 2), reads each event with four statements and the shown
// names' rows (the raw side reads events and attendees only) and paints its
// time bar, header and scroll bars.
// The raw side then read the event rows alone and its painter drew every
// event box with its texts, in sight or not, and nothing else. Now it reads
// the shown names' rows too and draws what the view drew in sight, its time
// bar's and heads' boxes and texts as well; three runs each, alternated, at
// load 6-7 (the ratio's min / median over the runs; the runs' ms medians):
//   open against the raw side   2.27 / 2.65  ->  2.27 / 2.31
//   raw rows + bare painter     4.24-6.48 ms ->  4.48-4.55 ms
// Then, with the events of a read taking their child rows in one statement a
// table, each row built once, and no default zone looked up for an event
// about to be read (the fetch 1.9 -> 1.5 ms of the open in a profile), three
// runs each at load 3.0-4.1 (main, then with these mends, then with the scroll bars'
// boxes on the raw side as well):
//   day view open, ms           10.64-11.11 -> 10.52-12.16 -> 10.80-10.90
//   open against the raw side   2.48 / 2.49 -> 2.26 / 2.28 -> 2.38 / 2.40
// Of the view's open about 40% is its retained window's first paint (event
// boxes and their shaped texts, scroll bars in the platform style, the
// retained image's copy), and a fifth is the fetch, where each of the 36 KB
// event rows is copied once from the statement's buffer. The bare painter
// then drew the view's scroll bars through the same style, as the view's own
// scroll bars are drawn, in place of plain boxes; three runs each,
// alternated, one core, load 0.7-0.8 (the ratio's min / median over the runs):
//   open against the raw side   2.14 / 2.29 -> 1.77 / 1.89
// Then the goal became 1.7. Before / after cut texts (their ellipsis) and the
// code page's punctuation drawn from kept glyphs, the names of the loaded
// events and the shown names read ahead together, only the columns in sight
// laid out (here 16 of 20), labels drawn by DrawText and ExtTextOut from kept
// glyphs and the last fonts' metrics kept per context; three runs each, one
// core (the ratio's min / median over the runs):
//   open against the raw side   1.91 / 2.02 -> 1.64 / 1.65
//   day view open, ms (medians) 10.4-11.2  -> 8.6-9.1
// Then the ratio crossed its goal in single runs on a loaded machine (1.45,
// 1.63, 1.59 in three runs on one core at load 17-19). The samples did not
// spread from page faults (none after the first run) nor from instructions
// (callgrind: 65.0 M for every open after the first, 42.1 M for the raw side)
// but from the load: the view's samples were all taken before the raw side's,
// so a change of load between the two phases moved the ratio, and the view
// touches far more memory (each 36 KB event row was copied whole from the
// statement's buffer, 4.7 MB an open; its image and the grab's), which other
// cores' work evicts. Now the sides take turns, a first run of each is not
// counted, and an event row is zeroed and takes only what the statement read;
// three runs on one core at load 17-19:
//   open against the raw side   1.45 / 1.63 / 1.59 -> 1.49 / 1.46 / 1.37
//   50,000 against 500 events   1.27 / 1.15 / 1.15 -> 1.11 / 1.22 / 1.12
// One statement reading the rows of the names' events in range (the ids'
// query as a subquery) in place of the ids and then the rows of those not
// held: the fetch alone, min / median of 40 runs each, load 18-19, two runs:
//   fresh service               2.41 / 2.90, 2.47 / 2.83 -> 3.13 / 3.40, 2.99 / 3.63 ms
//   events held (a revisit)     0.13 / 0.18, 0.14 / 0.17 -> 0.89 / 1.06, 0.87 / 1.09 ms
// It re-read whole rows of the events held, and the planner's open of 50
// names over 90 days took 3.06-3.72 s (min) with it against 0.12 s (three
// paired runs of bench_planner, load 19-23): it was not kept.
// A profile of the open (perf, warm): the grid's paint 43.5% (its boxes and
// texts drawn 24.4, laid out and described 15.4), the fetch 9.2, the scroll
// bars 12.0 (drawn alike by the bare side), the retained image's copy 3.5,
// the heads' font measures about 2.5 (now kept per font). Three paired runs
// before / after keeping those at load 18-19, one core, open against the
// raw side: 1.29, 1.53, 1.30 / 1.34, 1.49, 1.24; the load moves the figures
// by more than the change.
// A callgrind count of the open (48 opens; load does not move it): 58.2 M
// instructions an open. The grid's paint 50% (its texts 30), the fetch 31
// (each event's 36 KB row zeroed before it is read 6.4, the ids' read 7.7),
// laying out and describing the boxes in sight 13.9, the time bar 3.6, the
// grid's image copied onto the grab 1.2, the heads' first font measure 1.2
// (once a process). With the grid painting straight onto the window instead
// of its own image, 58.3 M: the copy is gone, but the paint onto the grab's
// pixmap costs as much more. Ratios of one run each at load 14-19, before /
// after: 1.42 / 1.33 (noise).
// With each read's rows written over by the next instead of each row made
// and zeroed (the first 64 of an open still are), callgrind, 48 opens:
// 55.3 -> 53.4 M instructions an open (the event rows' read 10.3 -> 8.5 M),
// the painted image the same to the pixel. One run each, one core, load
// 22-23: open against the raw side 1.49 -> 1.46 (noise).
// The ids' read and the rows' read as one statement (the ids' query as a
// subquery), the rows of events the service holds passed over, tried in two
// forms; callgrind, the 48 opens of a run, before -> after:
//   rows sorted with their texts by the statement  2,708.8 -> 2,896.3 M
//   ids sorted, each row then read by its key       2,708.8 -> 2,826.6 M
// (the events' load 782 -> 969 and 900 M). The search through the index on
// start and the attendees' key is the same work either way, and so is each
// row's read; the separate statements cost little beside them, while the
// one statement also reads the held events' rows on a return to the day.
// The cipher's page work was the same (187 M). Three paired runs pinned at
// load 16-17, open against the raw side: 1.48 / 1.45 / 1.38 -> 1.44 / 1.39
// / 1.36 (noise); the images the same to the byte. Not kept.
// A callgrind count of the open against the raw side's run (48 opens, 10
// runs): 56.4 M instructions an open against 42.7 M (the bare painter 21.5,
// the rows 19.1), 1.32 by instructions where the clock reads 1.44-1.47. Of
// the open: the grid's paint 52.8% (its boxes 36.1, their texts 31.2, laid
// out and described 14.9), the fetch 28.9, the time bar 3.7, the scroll bars
// 2.1, the heads 1.6. A glyph run costs the view what it costs the bare
// painter (13.5 K instructions); cut texts set their box's clip 180 times an
// open, and 94 of those make the raster engine build a line table as high as
// the device (2.1 M an open). With the time bar, heads and date heading
// painting onto their windows (no image of their own) and box texts built
// without a string per piece: 56.4 -> 56.0 M an open, the image the same to
// the byte; the clock, three runs on one core at load 20-21: 1.37, 1.24,
// 1.33 (noise).
// Callgrind, the 48 opens of a run against the raw side's ten runs (view:
// the document, the view made and opened; raw: the timed body): 54.15 M
// instructions an open against 42.85 M (1.26). The cut lines' clips: 180 an
// open, one per box with a cut line but for a few, so sharing one clip across
// a box's lines saved 0.1 M and the raster engine still built its line table
// 94 times (not kept). The names icon drawn once a process instead of each
// open (0.4 M), prefix widths making font metrics only for a character not
// measured before (0.35 M), a box's text measured with the mapping taken
// once (0.45 M) and a shaped text's font cache looked up once (0.55 M):
// 54.15 -> 52.43 M an open (1.22), the images the same to the byte. A
// profile by the clock (perf, 4 kHz) puts the rest of the gap in the boxes'
// layout: 15% of the open's instructions, 22% of its time (describing the
// events and the shaped texts' memo), while the boxes' paint takes what the
// whole bare painter takes and the fetch what the raw rows take. Three runs
// each, alternated, one core, load 10-12, before / after:
//   open against the raw side   1.49 / 1.51 / 1.49 -> 1.48 / 1.45 / 1.45
// Then the boxes' layout (callgrind, the same count): each line shaped from
// one buffer of the box instead of a string of its own, the ellipsis
// measured only for a word cut inside (a third of the boxes), the time texts
// kept per pattern and time of day (their memo compared the pattern in every
// key), cleaned pieces appended by runs, and no UTF-8 copy of each text; and
// beside it the time bar's labels formatted once and DrawText clipping only
// a line that may reach past its box: 52.42 -> 50.63 M an open against
// 42.64 M (1.23 -> 1.19), the layout 7.20 -> 5.75 M (describing 1.81 ->
// 1.38, wrapping 1.89 -> 1.61, shaping 1.15, the prefix widths 0.27), the
// time bar 2.10 -> 1.78 M; the images the same to the byte. By the clock,
// three runs each, alternated, one core, load 25-27 (noise beyond the change):
//   open against the raw side   1.35 / 1.14 / 1.45 -> 1.26 / 1.41 / 1.13
// Later (callgrind, the timed part of nine opens against the raw side's
// body): 52.25 M instructions an open against 40.11 M (1.30). Of the open:
// the grab 32.0 M (the boxes 20.2, their glyph runs 15.8 for 1,208 runs
// against the bare painter's 16.6 for 1,274; the boxes' layout 5.0; the time
// bar 1.7; the scroll bars 1.2, as on the raw side; the heads 0.9), the
// fetch 18.9 (the raw rows 19.1 and the names' 0.75). Cut lines' clips make
// the raster engine build a line table as tall as the grab's pixmap 94
// times (2.1 M): the grid paints onto its window here, so the small image
// that now draws cut lines on an image does not apply (a pixmap's pixels
// are not reachable). ICU's default zone is cloned 2,024 times an open
// (0.66 M). By the clock the ratio reads above the instructions' 1.30: three
// runs each at load 6.3-7.1, one core: 1.45 / 1.33 / 1.49; free: 1.50 /
// 1.37 / 1.36.
// Then cut lines drawn through a small image of their rows wherever the
// raster engine draws into an image (the grab's pixmap, a window's backing
// store: the painter's offset and the window's paint region applied), and
// the default zone's copy kept for each thread until the zone is replaced
// (no copy an open where there were 2,024). Callgrind, all 48 opens of a run
// (the document, the view made, opened and grabbed) against the raw side's
// body (10 runs, 42.87 M each), before -> after: 50.64 -> 47.45 M an open
// (1.18 -> 1.11), the grab 32.73 -> 30.17 M, no line table built and no
// zone copied; the images the same to the byte. By the clock it moved less
// than the noise; the ratio's median, three runs each, alternated, before ->
// after (the view's medians in ms):
//   one core, load 13.5-15.5   1.56 / 1.50 / 1.49 -> 1.44 / 1.27 / 1.45
//                              (12.66 / 12.40 / 11.58 -> 11.91 / 11.66 / 11.46)
//   free, load 12.7-15.5       1.35 / 1.31 / 1.40 -> 1.22 / 1.44 / 1.39
//   one core, load 4.5-5.2     1.49 / 1.44 / 1.39 -> 1.42 / 1.37 / 1.44
//                              (9.83 / 9.55 / 9.13 -> 10.39 / 8.79 / 9.47)
//   free, load 4.7-5.4         1.49 / 1.38 / 1.36 -> 1.41 / 1.50 / 1.40
// The samples' spreads ran 5-56 % on either side (the raw side's 7-83 %).
// A profile by the clock of each side alone (perf, the timed parts only)
// found the grab filling the whole image with the window's background before
// the grid filled its own area again: Qt leaves out the area of a child that
// paints every pixel only while the child is shown, and the grabbed view is
// not (on screen the grid's area is filled once). The view now fills its own
// background around such children: 0.1-0.9 ms an open in runs of 60 opens of
// the view alone, about 95 K fewer written cache lines an open (callgrind);
// the images the same to the byte. Shaping
// the boxes' lines in a pass after their layout cut the open's instruction
// cache misses by 5 % and moved the clock less than the noise: not kept. The
// sides then took turns in a fixed order (view, raw); now the order
// alternates. Three runs each, before -> after in turns, the ratio's median
// (the view's medians in ms):
//   one core, load 3.0-3.9    1.42 / 1.30 / 1.34 -> 1.34 / 1.26 / 1.35
//                             (9.42 / 8.71 / 9.33 -> 8.87 / 8.70 / 8.86)
//   another core, 2.6-2.9     1.34 / 1.36 / 1.40 -> 1.32 / 1.33 / 1.30
//   free, load 2.7-3.0        1.31 / 1.33 / 1.32 -> 1.28 / 1.24 / 1.27
//                             (10.15 / 10.53 / 9.94 -> 10.13 / 9.68 / 10.49)
// The rest of the gap by the clock: the boxes' layout (1.1 ms, a third of the
// open's instruction cache misses), the view's making and first update (0.6
// ms: the names' rows, the time bar's least cell width).
// Then box texts laid out on the screen kept by text, size, margins, pen and
// font (a day shown again shares each box's lines and shaped texts), the
// heading's and splitter's tall lines filled as rectangles, and a text shaped
// before measured from its shape by a fresh context. Callgrind, the nine
// counted opens (the timed part) against the raw side's nine bodies (42.35 M
// each): 50.68 -> 46.92 M an open (1.20 -> 1.11), the boxes' layout 4.8 ->
// 1.8 M (what remains: describing the events, 1.3 M), instruction cache
// misses 453 K -> 389 K an open (the raw side's 142 K); the images the same to
// the byte. By the clock, three runs each in turns, the ratio's median (the
// view's medians in ms):
//   core 5, load 4.6-5.4      1.35 / 1.34 / 1.36 -> 1.19 / 1.15 / 1.24
//                             (9.56 / 9.34 / 10.07 -> 8.80 / 8.69 / 9.16)
//   core 3, load 4.3-4.5      1.47 / 1.29 / 1.41 -> 1.25 / 1.30 / 1.31
//   core 3, load 7.7-8.9      1.33 / 1.38 / 1.24 -> 1.27 / 1.26 / 1.27
//   free, load 4.4-4.8        1.28 / 1.28 / 1.25 -> 1.18 / 1.21 / 1.12
// Drawing cut lines on the scratch image unclipped (0.46 M more instructions
// an open, 25 K fewer instruction cache misses) read no faster in eight
// paired runs: not kept.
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
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <sqlcipher/sqlite3.h>

#include "bench/BenchSupport.h"
#include "bench/DayViewScene.h"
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
constexpr int kRuns = 9;
constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

struct ViewRun {
    double seconds = 0;
    GridScene scene;
    // The view's scroll bars as it drew them (their place, range and value).
    std::vector<QStyleOptionSlider> scrollBars;
    size_t instances = 0;
    std::vector<int32_t> eventIDs;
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
        ShowBenchNames(document, ids, kBusyDay);
        queue.Pump();
        CDayView view;
        const QImage image = OpenBenchView(document, view, kWidth, kHeight, queue);
        run.seconds = GridThreadSeconds() - start;
        SaveBenchShot(image, ".day.png");
        std::vector<CScheduleColumn*> columns;
        for (int32_t c = 0; c < view.GetDayGrid()->GetColumnCount(); ++c) {
            columns.push_back(&view.GetDayGrid()->GetColumn(c));
            run.instances += view.GetDayGrid()->GetColumn(c).GetCount();
            for (const auto& [instance, data] : view.GetDayGrid()->GetColumn(c).GetEvents())
                run.eventIDs.push_back(instance.eventID);
        }
        run.scene = DayViewScene(view, columns);
        // Its scroll bars, to be drawn by the same style.
        for (const QScrollBar* bar : view.findChildren<QScrollBar*>()) {
            if (!bar->isVisibleTo(&view))
                continue;
            QStyleOptionSlider option;
            option.initFrom(bar);
            option.rect = QRect(bar->mapTo(&view, QPoint(0, 0)), bar->size());
            option.subControls = QStyle::SC_All;
            option.orientation = bar->orientation();
            if (bar->orientation() == Qt::Horizontal)
                option.state |= QStyle::State_Horizontal;
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            option.sliderPosition = bar->sliderPosition();
            option.sliderValue = bar->value();
            option.singleStep = bar->singleStep();
            option.pageStep = bar->pageStep();
            option.upsideDown = bar->invertedAppearance();
            run.scrollBars.push_back(option);
        }
        document.RemoveView(&view);
    }
    queue.Pump();
    return run;
}

// The rows of the shown names as the view's open reads them: each name with
// its server's name, and the groups it belongs to. The number of names read.
size_t ReadNameRows(sqlite3* db, const std::vector<int32_t>& nameIDs)
{
    std::string in;
    for (size_t i = 0; i < nameIDs.size(); ++i)
        in += i == 0 ? "?" : ",?";
    const std::string names = "SELECT R.ResourceID, R.ResourceName, R.ResourceType, R.IsGuest, R.MailAddress, "
                              "R.RealResource, R.Revision, R.MyPassword, R.ShowInfo, R.Information, S.ServerName "
                              "FROM Resources R LEFT JOIN Servers S ON R.ServerID = S.ServerID WHERE R.ResourceID IN (" +
                              in + ")";
    const std::string groups = "SELECT MemberID, GroupID FROM GroupMembers WHERE MemberID IN (" + in + ")";
    size_t count = 0;
    int64_t sink = 0;
    for (const std::string* sql : {&names, &groups}) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql->c_str(), -1, &statement, nullptr) != SQLITE_OK)
            std::abort();
        for (size_t i = 0; i < nameIDs.size(); ++i)
            sqlite3_bind_int(statement, static_cast<int>(i + 1), nameIDs[i]);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            count += sql == &names ? 1 : 0;
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                sink += sqlite3_column_bytes(statement, c);
        }
        sqlite3_finalize(statement);
    }
    return sink == -1 ? 0 : count;
}

// The raw side: the shown names' rows, then the events of the names in the
// busy day.
std::vector<int32_t> ReadRawRows(sqlite3* db, const std::vector<int32_t>& nameIDs, size_t& namesRead)
{
    namesRead = ReadNameRows(db, nameIDs);
    return ReadEventRowsOfNames(db, nameIDs, kBusyDay, kBusyDay + kDay);
}

}  // namespace

int main(int argc, char** argv)
{
    CViewBenchProcess process(argc, argv);
    CMessageQueue& queue = process.queue;

    const std::filesystem::path big = TempFile("dayview-big.db");
    const std::filesystem::path small = TempFile("dayview-small.db");
    std::printf("building the caches ...\n");
    const std::vector<int32_t> ids = BuildCache(big, kBigCache);
    if (BuildCache(small, kSmallCache) != ids)
        std::abort();

    // The view on the big cache, each run with a freshly opened service, and
    // the raw side on the same file taking turns with it (a change of the
    // machine's load meets both): the rows, then the bare painter of what
    // that run of the view painted. The raw side's shaped texts are kept from
    // run to run as the view's are in the process-wide memo: both shape on
    // their first run only.
    ViewRun last;
    std::vector<int32_t> rows;
    size_t namesRead = 0;
    QImage bare(kWidth, kHeight, QImage::Format_RGB32);
    ShapedTexts shaped;
    std::vector<double> viewSamples;
    std::vector<double> rawSamples;
    // A first run of each side, not counted, shapes the texts and takes the
    // first-use costs (fonts, the style, Qt's own caches) out of the samples.
    // Which side goes first alternates from run to run (view, raw, raw,
    // view, ...): a drift of the machine's load within the runs meets both
    // sides alike, and each follows either side as often.
    const auto openView = [&] {
        auto service = OpenViewBenchService(big);
        last = OpenDayView(*service, ids, queue);
        return last.seconds;
    };
    const auto rawRun = [&] {
        return MedianRawSeconds(1, big, [&](sqlite3* db) {
                   rows = ReadRawRows(db, ids, namesRead);
                   PaintBareScene(last.scene, bare, &shaped);
                   QPainter painter(&bare);
                   for (const QStyleOptionSlider& bar : last.scrollBars)
                       QApplication::style()->drawComplexControl(QStyle::CC_ScrollBar, &bar, &painter);
               })
            .median;
    };
    openView();
    rawRun();
    for (int run = 0; run < kRuns; ++run) {
        if (run % 2 == 0) {
            viewSamples.push_back(openView());
            rawSamples.push_back(rawRun());
        } else {
            rawSamples.push_back(rawRun());
            viewSamples.push_back(openView());
        }
    }
    const Timing view = SecondsOf(viewSamples);
    const Timing raw = SecondsOf(rawSamples);

    // From an opened service to the first painted view: big against small,
    // in turns (with the opening of the service apart).
    std::vector<double> opening[2];
    std::vector<double> firstView[2];
    for (int run = 0; run < kRuns; ++run) {
        for (int side = 0; side < 2; ++side) {
            const std::filesystem::path& file = side == 0 ? big : small;
            const double start = GridThreadSeconds();
            auto service = OpenViewBenchService(file);
            opening[side].push_back(GridThreadSeconds() - start);
            firstView[side].push_back(OpenDayView(*service, ids, queue).seconds);
        }
    }
    // A return to the same day on the same service: its object cache holds
    // the events the first open read.
    std::vector<double> revisit;
    for (int run = -1; run < kRuns; ++run) {
        auto service = OpenViewBenchService(big);
        OpenDayView(*service, ids, queue);
        const double seconds = OpenDayView(*service, ids, queue).seconds;
        if (run >= 0)
            revisit.push_back(seconds);
    }
    const Timing reopened = SecondsOf(revisit);

    struct FirstView {
        Timing open;
        Timing view;
    };
    const FirstView bigStart{SecondsOf(opening[0]), SecondsOf(firstView[0])};
    const FirstView smallStart{SecondsOf(opening[1]), SecondsOf(firstView[1])};

    std::printf("day view of %d of %d names on a busy day: %zu instances, %zu boxes painted (up to %d lanes), "
                "%zu texts, %zu event rows, %zu name rows\n",
                kShownNames, kAllNames, last.instances, last.scene.boxes.size(), last.scene.lanes,
                last.scene.texts.size(), rows.size(), namesRead);
    bool same = SameEventRows("the busy day", rows, last.eventIDs);
    if (namesRead != ids.size()) {
        std::printf("  the raw side read %zu name rows of the %zu shown\n", namesRead, ids.size());
        same = false;
    }
    const Timing rowsOnly = MedianRawSeconds(kRuns, big, [&](sqlite3* db) { ReadRawRows(db, ids, namesRead); });
    std::printf("raw rows + bare painter    %s (the rows alone %s)\n", raw.Ms().c_str(), rowsOnly.Ms().c_str());
    std::printf("day view open and paint    %s\n", view.Ms().c_str());
    std::printf("day view reopened          %s (its events held by the service)\n", reopened.Ms().c_str());
    std::printf("first view, %5d events   %s (opening the service %s before it)\n", kSmallCache,
                smallStart.view.Ms().c_str(), smallStart.open.Ms().c_str());
    std::printf("first view, %5d events   %s (opening the service %s before it)\n", kBigCache,
                bigStart.view.Ms().c_str(), bigStart.open.Ms().c_str());
    std::filesystem::remove_all(big.parent_path());
    const bool met = PrintRatios({{"day view open / raw rows + bare painter", view / raw, 1.3},
                                  {"first view, 50,000 / 500 events", bigStart.view / smallStart.view, 1.3}});
    return same && met ? 0 : 1;
}
