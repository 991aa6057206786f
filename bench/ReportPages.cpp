// The recorded pages of a printed report and the bare painter that draws
// them again.
#include "bench/ReportCases.h"

#include <cstdlib>

#include <QPainter>
#include <QPdfWriter>

#include "bench/ViewBench.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/RecordedPage.h"
#include "printing/PrintingView.h"

// Replays the recorded operations in order and maps their coordinates through each operation's
// transform, so the painter that draws the page again needs no transform of its own. Fonts and pen
// and brush pairs are stored once per page and referred to by index. A text's pen is not kept.
DrawnPage DrawnPageOf(const CRecordedPage& recorded)
{
    DrawnPage page;
    // Equal pairs of pen and brush share one entry, found by a linear search: shapes styled A, B,
    // A get the indexes 0, 1, 0.
    const auto styleOf = [&](const CRecordedPage::State& state) {
        for (size_t i = 0; i < page.styles.size(); ++i)
            if (page.styles[i].first == state.pen && page.styles[i].second == state.brush)
                return static_cast<int>(i);
        page.styles.emplace_back(state.pen, state.brush);
        return static_cast<int>(page.styles.size() - 1);
    };
    for (const CRecordedPage::Op& op : recorded.Ops()) {
        const CRecordedPage::State& state = recorded.StateOf(op);
        const QTransform& to = state.transform;
        switch (op.kind) {
        case CRecordedPage::Kind::Text: {
            int font = 0;
            while (font < static_cast<int>(page.fonts.size()) && page.fonts[static_cast<size_t>(font)] != op.font)
                ++font;
            if (font == static_cast<int>(page.fonts.size()))
                page.fonts.push_back(op.font);
            // Only the position goes through the transform; the font stays as it was recorded.
            page.texts.push_back({to.map(op.at), op.text, font});
            break;
        }
        case CRecordedPage::Kind::Lines:
            for (const QLineF& line : op.lines)
                page.shapes.push_back({false, {}, to.map(line), styleOf(state)});
            break;
        case CRecordedPage::Kind::Rects:
            for (const QRectF& rect : op.rects)
                page.shapes.push_back({true, to.mapRect(rect), {}, styleOf(state)});
            break;
        case CRecordedPage::Kind::Path:
            // A path is reduced to its bounding box and counts as one rectangle.
            page.shapes.push_back({true, to.mapRect(op.path.boundingRect()), {}, styleOf(state)});
            break;
        // An image adds nothing, so neither PaintDrawnPages nor CountDrawn sees it.
        case CRecordedPage::Kind::Image:
            break;
        }
    }
    return page;
}

std::vector<DrawnPage> RecordReportPages(CPrintingView& view, const std::string& scratch, int dpi)
{
    const auto writer = MakePdfWriter(scratch, dpi);
    std::vector<DrawnPage> pages;
    // Pages count from 1. A fresh recorder for each keeps the font and style indexes local to
    // their page.
    for (int32_t p = 1; p <= view.TotalPages; ++p) {
        CRecordedPage recorded(*writer);
        if (!PrintViewToDevice(view, recorded, p, p))
            std::abort();
        pages.push_back(DrawnPageOf(recorded));
    }
    return pages;
}

void PaintDrawnPages(const std::vector<DrawnPage>& pages, const std::string& path, int dpi)
{
    // Multiplying before the integer division keeps the fraction: 150 dpi gives 16, where dividing
    // first would give 11.
    PaintBarePdfPages(path, dpi, pages.size(), 11 * dpi / 100, [&](QPainter& painter, size_t i) {
        const DrawnPage& page = pages[i];
        // No index is -1, so the first shape sets pen and brush; after that they change only when
        // the style does.
        int style = -1;
        for (const DrawnPage::Shape& shape : page.shapes) {
            if (shape.style != style) {
                style = shape.style;
                painter.setPen(page.styles[static_cast<size_t>(style)].first);
                painter.setBrush(page.styles[static_cast<size_t>(style)].second);
            }
            if (shape.rect)
                painter.drawRect(shape.box);
            else
                painter.drawLine(shape.line);
        }
        // Texts come after all shapes, so no filled box covers them, and the pen must be reset or
        // they would take the last shape's.
        painter.setPen(Qt::black);
        int font = -1;
        for (const DrawnPage::Text& text : page.texts) {
            if (text.font != font) {
                font = text.font;
                painter.setFont(page.fonts[static_cast<size_t>(font)]);
            }
            painter.drawText(text.at, text.text);
        }
    });
}


std::pair<size_t, size_t> CountDrawn(const std::vector<DrawnPage>& pages)
{
    std::pair<size_t, size_t> counts;
    for (const DrawnPage& page : pages) {
        counts.first += page.shapes.size();
        counts.second += page.texts.size();
    }
    return counts;
}
