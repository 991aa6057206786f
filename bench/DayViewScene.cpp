// What a day view painted, as the bare painters of the day view and start-up
// benchmarks paint it again.
#include "bench/DayViewScene.h"

#include <algorithm>

#include "views/DayView.h"
#include "views/framework/DrawHelpers.h"
#include "views/framework/TextDisplay.h"
#include "views/framework/TimeBar.h"

namespace {

// What of the scene the grid shows: its boxes that meet the grid's client
// area and the lines that start in it or a line's height above or a box's
// width left of it, moved to client coordinates.
GridScene VisiblePart(const GridScene& scene, CDayMultiColCtrl& grid)
{
    const POINT origin = grid.GetOrigin();
    const POINT at = CConversionDC(MM_LOENGLISH, origin.x, origin.y).ToDevice(POINT{0, 0});
    const CRect client = grid.GetClientRect();
    const QRect shown(0, 0, client.Width(), client.Height());
    GridScene part;
    part.lanes = scene.lanes;
    int widest = 0;
    for (const QRect& box : scene.boxes) {
        const QRect moved = box.translated(at.x, at.y);
        if (moved.intersects(shown)) {
            part.boxes.push_back(moved);
            widest = std::max(widest, moved.width());
        }
    }
    const QRect starts = shown.adjusted(-widest, -16, 0, 0);
    for (const auto& [point, text] : scene.texts)
        if (starts.contains(point + QPoint(at.x, at.y)))
            part.texts.emplace_back(point + QPoint(at.x, at.y), text);
    return part;
}

// The event icons in sight in the grid, as boxes of their size in grid
// client coordinates (the bare painter fills them).
void AddIconBoxes(GridScene& scene, CDayMultiColCtrl& grid)
{
    const POINT origin = grid.GetOrigin();
    CConversionDC conversion(MM_LOENGLISH, origin.x, origin.y);
    const CRect client = grid.GetClientRect();
    const QRect shown(0, 0, client.Width(), client.Height());
    int32_t left = 0;
    for (int32_t c = 0; c < grid.GetColumnCount(); ++c) {
        CScheduleColumn& column = grid.GetColumn(c);
        for (const auto& [instance, data] : column.GetEvents()) {
            const auto& dv = static_cast<const CScheduleColumn::EventDV&>(*data);
            if (dv.stale)
                continue;
            for (int32_t hit = 1; hit <= 8; ++hit) {
                const CRect icon = dv.drawer->GetIconRect(hit);
                if (icon.left == icon.right || icon.top == icon.bottom)
                    continue;
                const POINT a = conversion.ToDevice(POINT{left + dv.x + icon.left, dv.y + icon.top});
                const POINT b = conversion.ToDevice(POINT{left + dv.x + icon.right, dv.y + icon.bottom});
                const QRect box = QRect(QPoint(a.x, a.y), QPoint(b.x - 1, b.y - 1)).normalized();
                if (box.intersects(shown))
                    scene.boxes.push_back(box);
            }
        }
        left += column.GetWidth();
    }
}

void AddMoved(GridScene& into, const GridScene& part, const QWidget& child, const QWidget& view)
{
    const QPoint by = child.mapTo(&view, QPoint(0, 0));
    for (const QRect& box : part.boxes)
        into.boxes.push_back(box.translated(by));
    for (const auto& [at, text] : part.texts)
        into.texts.emplace_back(at + by, text);
}

// A head's items as its last paint placed them: each item's box and caption.
GridScene HeadScene(const CTableHeadCtrl& head)
{
    GridScene scene;
    for (const HeaderItemPaint& item : head.GetPainted()) {
        const QRect box(item.rect.left, item.rect.top, item.rect.Width(), item.rect.Height());
        scene.boxes.push_back(box);
        scene.texts.emplace_back(box.topLeft() + QPoint(2, 2), QString::fromStdString(item.caption));
    }
    return scene;
}

// The time bar's slots in sight (label and busy strip boxes, the label, the
// slot's line) and the grid's row lines beside them, in the bar's client
// coordinates; and the grid's column lines in its own.
GridScene TimeBarScene(const CVTimeBarCtrl& bar, int gridWidth)
{
    GridScene scene;
    const VTimeSlots& timeSlots = bar.GetSlots();
    const POINT origin = bar.GetOrigin();
    CConversionDC conversion(bar.GetMapMode(), origin.x, origin.y);
    const int busy = conversion.ToDevice(POINT{CVTimeBarCtrl::kBusyWidth, 0}).x - conversion.ToDevice(POINT{0, 0}).x;
    const int labelRight = bar.width() - busy;
    for (int32_t i = 0; i < timeSlots.Count(); ++i) {
        const int top = conversion.ToDevice(POINT{0, timeSlots.SlotHeight() * i}).y;
        const int bottom = conversion.ToDevice(POINT{0, timeSlots.SlotHeight() * (i + 1)}).y;
        if (bottom <= 0 || top >= bar.height())
            continue;
        scene.boxes.emplace_back(0, top, labelRight, bottom - top);
        scene.boxes.emplace_back(labelRight, top, busy, bottom - top);
        scene.boxes.emplace_back(0, bottom - 1, bar.width() + gridWidth, 1);
        scene.texts.emplace_back(QPoint(0, top), QString::fromStdString(TimeSlotLabel(timeSlots.start +
                                                                                      int64_t{i} * timeSlots.increment)));
    }
    return scene;
}

GridScene ColumnLines(CDayMultiColCtrl& grid)
{
    GridScene scene;
    const POINT origin = grid.GetOrigin();
    CConversionDC conversion(MM_LOENGLISH, origin.x, origin.y);
    int32_t left = 0;
    for (int32_t c = 0; c < grid.GetColumnCount(); ++c) {
        left += grid.GetColumn(c).GetWidth();
        const int x = conversion.ToDevice(POINT{left - 1, 0}).x;
        if (x >= 0 && x < grid.width())
            scene.boxes.emplace_back(x, 0, 1, grid.height());
    }
    return scene;
}

}  // namespace

// What the day view painted, in its client coordinates: the event boxes
// and lines of text in sight with their icons, the grid's row and column
// lines, the date heading, the column and time bar heads and the time bar.
GridScene DayViewScene(CDayView& view, const std::vector<CScheduleColumn*>& columns)
{
    CDayMultiColCtrl& grid = *view.GetDayGrid();
    GridScene events = VisiblePart(CollectGridScene(columns), grid);
    AddIconBoxes(events, grid);
    GridScene scene;
    scene.lanes = events.lanes;
    AddMoved(scene, events, grid, view);
    AddMoved(scene, ColumnLines(grid), grid, view);
    AddMoved(scene, TimeBarScene(*view.GetTimeBar(), grid.width()), *view.GetTimeBar(), view);
    AddMoved(scene, HeadScene(*view.GetColumnsHead()), *view.GetColumnsHead(), view);
    AddMoved(scene, HeadScene(*view.GetTimeBarHead()), *view.GetTimeBarHead(), view);
    const CTextDisplay& heading = *view.GetDateDisplay();
    GridScene date;
    date.boxes.emplace_back(0, 0, heading.width(), heading.height());
    date.texts.emplace_back(QPoint(2, 2), QString::fromStdString(heading.GetText()));
    AddMoved(scene, date, heading, view);
    return scene;
}
