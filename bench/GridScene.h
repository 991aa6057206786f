// What a column grid painted, as plain boxes and lines of text in device
// pixels, and the bare QPainter loop that paints the same: the yardstick of
// the grid and day view benchmarks.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"

#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class CScheduleColumn;

struct GridScene {
    std::vector<QRect> boxes;
    std::vector<std::pair<QPoint, QString>> texts;
    int lanes = 0;
};

// The laid-out boxes of the columns side by side from x 0 (columns' own
// origin, unscrolled).
GridScene CollectGridScene(const std::vector<CScheduleColumn*>& columns);
// Glyphs of texts, by text, from the line's top left.
using ShapedTexts = QHash<QString, QList<QGlyphRun>>;

// Fills the boxes and draws the texts on a white image, shaping each
// distinct text once; with shaped, from and into it (a repaint draws what
// the first paint shaped, as the views keep their shaped texts).
void PaintBareScene(const GridScene& scene, QImage& image, ShapedTexts* shaped = nullptr);

// A figure's median ratio against its yardstick, and its goal (none: shown
// for information).
struct GoalRatio {
    const char* what;
    double ratio;
    std::optional<double> goal;
};
// Prints the ratios and their goals; false when one misses its goal.
bool PrintRatios(std::initializer_list<GoalRatio> ratios);

// After the QApplication is made: the pinned application font and the
// program's images.
void PrepareBenchWindows();

// CPU seconds of the calling thread.
double GridThreadSeconds();

// One run of body: its CPU time, or the seconds it returns (as MedianSeconds).
template <class Body>
double RunSeconds(Body& body)
{
    if constexpr (std::is_void_v<decltype(body())>) {
        const double start = GridThreadSeconds();
        body();
        return GridThreadSeconds() - start;
    } else {
        return body();
    }
}

// The two sides of a ratio, sampled in turns: a change of the machine's load
// then meets both alike. Each side runs runs + 1 times, which side goes first
// alternating, and the first run of each is not counted (first-use costs:
// fonts, the style, Qt's and the library's own caches).
struct TurnTimings {
    Timing first;
    Timing second;
};
template <class First, class Second>
TurnTimings TakeTurns(int runs, First first, Second second)
{
    auto [firsts, seconds] = SamplesInTurns(
        runs, [&] { return RunSeconds(first); }, [&] { return RunSeconds(second); }, true);
    return {SecondsOf(std::move(firsts)), SecondsOf(std::move(seconds))};
}

// The min and median over runs of body's CPU time; a body that returns a
// double reports its own seconds instead (to leave its setting up out).
template <class Body>
Timing MedianSeconds(int runs, Body body)
{
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run)
        seconds.push_back(RunSeconds(body));
    return SecondsOf(std::move(seconds));
}
