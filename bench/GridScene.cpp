/*
 * Turns laid-out columns into pixel boxes and placed texts once, so the bare painting loop does no
 * layout or unit mapping of its own. That loop shapes a text only when its map lacks it, so a
 * caller that passes the same map again pays for drawing alone. The thread clock and the ratio
 * report turn such runs into a pass or fail result.
 */
#include "bench/GridScene.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <QFont>
#include <QPainter>
#include <QTextLayout>

#include <QApplication>

#include "res/images/ProgramImages.h"
#include "views/framework/ScheduleColumn.h"

GridScene CollectGridScene(const std::vector<CScheduleColumn*>& columns)
{
    GridScene scene;
    // Nothing is drawn here: the one-pixel image only gives the DC a device to map units against.
    QImage probe(1, 1, QImage::Format_RGB32);
    CDC dc(&probe);
    dc.SetMapMode(MM_LOENGLISH);
    int32_t left = 0;
    for (CScheduleColumn* column : columns) {
        for (const auto& [instance, data] : column->GetEvents()) {
            const auto& dv = static_cast<const CScheduleColumn::EventDV&>(*data);
            // A stale box is left out, so the columns must be laid out before this call.
            if (dv.stale)
                continue;
            scene.lanes = std::max(scene.lanes, dv.lane + 1);
            CRect box(left + dv.x, dv.y, left + dv.x + dv.drawer->GetWidth(), dv.y + dv.drawer->GetHeight());
            dc.LPtoDP(&box);
            box.NormalizeRect();
            scene.boxes.emplace_back(box.left, box.top, box.Width(), box.Height());
            for (const WrappedLine& line : dv.drawer->GetLines()) {
                // Logical y grows upward but line.y counts down the box: with dv.y -100 and line.y
                // 12 the text starts at -111.
                POINT at{left + dv.x - 1 + line.x, dv.y + 1 - line.y};
                dc.LPtoDP(&at, 1);
                scene.texts.emplace_back(QPoint(at.x, at.y), QString::fromStdString(dv.drawer->LineText(line)));
            }
        }
        left += column->GetWidth();
    }
    return scene;
}

void PaintBareScene(const GridScene& scene, QImage& image, ShapedTexts* shaped)
{
    static const QFont font = [] {
        QFont made(QStringLiteral("Arial"));
        made.setPixelSize(11);
        return made;
    }();
    const QColor fill(145, 180, 232);
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    painter.setFont(font);
    for (const QRect& box : scene.boxes)
        painter.fillRect(box, fill);
    painter.setPen(Qt::black);
    ShapedTexts own;
    // Without a caller's map the glyphs last for this call only. The key is the text alone, which
    // works because the font never changes.
    ShapedTexts& texts = shaped != nullptr ? *shaped : own;
    for (const auto& [at, text] : scene.texts) {
        auto found = texts.constFind(text);
        if (found == texts.constEnd()) {
            QTextLayout layout(text, font, &image);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            // A width this large keeps the text on the single line created.
            line.setLineWidth(1e6);
            layout.endLayout();
            found = texts.insert(text, line.glyphRuns());
        }
        for (const QGlyphRun& run : *found)
            painter.drawGlyphRun(at, run);
    }
}

bool PrintRatios(std::initializer_list<GoalRatio> ratios)
{
    bool met = true;
    std::printf("ratios (medians):\n");
    for (const GoalRatio& each : ratios) {
        // A ratio equal to its goal passes, but 2.004 against 2.0 misses although it prints as
        // 2.00.
        const bool ok = !each.goal || each.ratio <= *each.goal;
        met = met && ok;
        if (each.goal)
            std::printf("  %-44s %6.2f  goal <= %.2f  %s\n", each.what, each.ratio, *each.goal,
                        ok ? "met" : "MISSED");
        else
            std::printf("  %-44s %6.2f  (for information)\n", each.what, each.ratio);
    }
    return met;
}

double GridThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void PrepareBenchWindows()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    QApplication::setFont(font);
    RegisterProgramImages();
}
