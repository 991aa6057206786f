// The column grid laid out and painted offscreen beside a bare QPainter loop
// that fills the same rectangles and draws the same texts into an image of
// the same size.
//
// Seven columns of a whole day in half hours, 2,000 event instances in six
// staggered tracks per column (so blocks of up to six lanes), boxes of 8,
// 16 and 24 minutes holding one to three lines. The first paint lays out
// every box (loading its event, building and breaking its text); a repaint
// finds the geometry cached. Every event has its own title; the grid's
// texts stay shaped in the process-wide memo from run to run, and the bare
// loop keeps its shaped texts likewise (both shape on their first run only),
// for the first paint and the repaint. Each figure is the
// median of several runs of thread CPU time; the ratios against the bare
// loop come last with their goals (first paint within 2.0x, repaint within
// 1.2x) and a missed one fails the program.
//
// Figures, min / median of three runs pinned to one core on a machine loaded
// by other builds: first paint 0.67 / 0.81, repaint 0.51 / 0.68 (with seven
// titles, and every text drawn by drawText in the bare loop, they read 0.88
// and 0.55 in one run). With the bare loop's shaped texts kept from run to
// run as the grid's are (a quiet machine): first paint 0.95 / 0.97 -> 1.40 / 1.41.
// A line cut by its box (the last line of a short box, a long word's end)
// then set the painter's clip, and Qt's raster engine built a span table as
// tall as the image (4,608 rows) for each cut line and for the clip put
// back. Now the cut rows are drawn through a small image of their own.
// Callgrind, instructions a run (nine of each side), before -> after:
//   first paint   242.9 -> 183.4 M against the bare loop's 123.9 M (1.96 -> 1.48)
//   repaint       184.7 -> 125.3 M against 118.3 M                 (1.56 -> 1.06)
// By the clock, three runs at load 12-13, ratios first paint / repaint:
// 1.28 / 0.91, 1.31 / 0.93, 1.37 / 0.90; pinned to one core: 1.12 / 0.79,
// 1.30 / 0.84, 1.22 / 0.95.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include "bench/GridScene.h"
#include "model/AutoPtr.h"
#include "model/ScheduleEvent.h"
#include "model/UserImpl.h"
#include "res/images/ProgramImages.h"
#include "tests/support/FakeQuendra.h"
#include "tests/support/MockScheduleServer.h"
#include "tests/views/framework/support/PlainGrid.h"
#include "views/framework/MultiColumnCtrl.h"
#include "views/framework/ViewData.h"

namespace {

constexpr int kColumns = 7;
constexpr int kTracks = 6;
constexpr int kInstances = 2000;
constexpr int kRuns = 9;
constexpr int64_t kDay0 = 86400 * 20000;
constexpr int32_t kColumnWidth = 300;     // 0.01 inch
constexpr int32_t kColumnHeight = -4800;  // a day of 48 half hours


class CFlags : public IDefferedFlags {
public:
    bool GetFlag(int32_t) override { return true; }
};

const char* const kTitles[] = {"Call", "Budget review", "Planning meeting with the design team", "Lunch",
                               "Interview for the open position", "Weekly status", "Dentist"};

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    PrepareBenchWindows();

    ::testing::NiceMock<CMockScheduleServer> service;
    CFakeQuendra app(&service);
    std::map<int32_t, TAutoPtr<CScheduleEvent>> events;
    ON_CALL(service, GetEvent(::testing::_)).WillByDefault([&events](int32_t id) -> CScheduleEvent* {
        const auto it = events.find(id);
        if (it == events.end())
            return nullptr;
        it->second->AddRef();
        return it->second.get();
    });

    CBlockedEventsList::IOwner* noOwner = nullptr;
    CPlainGrid grid(nullptr, noOwner);
    grid.SetTimeIncrement(1800);
    grid.SetTimeRange(0, 86400);
    grid.SetColumnHeight(kColumnHeight);
    LOGFONT font;
    font.lfHeight = -11;
    font.lfWeight = 400;
    font.SetFaceName("Arial");
    CFont gridFont;
    gridFont.CreateFontIndirect(font);
    grid.SetFont(gridFont);

    DayViewData data;
    std::vector<CScheduleColumn*> columns;
    for (int c = 0; c < kColumns; ++c) {
        auto column = std::make_unique<CScheduleColumnOnScreen>(&grid, kDay0, false, data);
        column->GetFieldOptions().eventFlags = "11010000";
        columns.push_back(column.get());
        grid.InsertColumn(c, std::move(column));
        grid.SetColumnWidth(c, kColumnWidth);
    }
    CFlags flags;
    for (int i = 0; i < kInstances; ++i) {
        const int column = i % kColumns;
        const int track = i / kColumns % kTracks;
        const int slot = i / (kColumns * kTracks);
        const int64_t start = kDay0 + slot * 1800 + track * 90;
        const int64_t end = start + 60 * (8 + 8 * (i % 3));
        TAutoPtr<CScheduleEvent> event;
        event.Reset(new CScheduleEvent);
        event->SetID(i + 1);
        event->GetInfo().SetTitle(std::string(kTitles[i % 7]) + " " + std::to_string(i + 1));
        event->GetInfo().SetTimes(start, end);
        events[i + 1] = event;
        columns[static_cast<size_t>(column)]->AddEvent(
            EventInstance(i + 1, false, TimeRange(CDateTime(start), CDateTime(end))), flags);
    }
    CRect extent;
    grid.GetExtent(extent);
    grid.resize(extent.Width(), extent.Height());

    const auto paint = [&grid] {
        grid.Invalidate(true);
        grid.GetImage();
    };
    const Timing first = MedianSeconds(kRuns, [&] {
        for (CScheduleColumn* column : columns)
            column->InvalidateLayout();
        paint();
    });
    const Timing repaint = MedianSeconds(kRuns, paint);

    // The scene as the grid laid it out, in device pixels.
    const GridScene scene = CollectGridScene(columns);
    const int lanes = scene.lanes;
    QImage bare(extent.Width(), extent.Height(), QImage::Format_RGB32);
    // The grid draws from the process-wide memo of shaped texts, warm from
    // its second first paint: the bare loop keeps its shaped texts from run
    // to run likewise, so both shape on their first run only.
    ShapedTexts shaped;
    const Timing loop = MedianSeconds(kRuns, [&] { PaintBareScene(scene, bare, &shaped); });
    const Timing again = MedianSeconds(kRuns, [&] { PaintBareScene(scene, bare, &shaped); });

    std::printf("grid of %d columns, %d instances (%zu boxes, up to %d lanes, %zu lines of text), %dx%d pixels\n",
                kColumns, kInstances, scene.boxes.size(), lanes, scene.texts.size(), extent.Width(), extent.Height());
    std::printf("bare QPainter loop   %s (with the texts shaped before: %s)\n", loop.Ms().c_str(),
                again.Ms().c_str());
    std::printf("grid first paint     %s\n", first.Ms().c_str());
    std::printf("grid repaint         %s\n", repaint.Ms().c_str());
    return PrintRatios({{"grid first paint / bare loop", first / loop, 2.0},
                        {"grid repaint / bare loop, texts shaped", repaint / again, 1.2}})
               ? 0
               : 1;
}
