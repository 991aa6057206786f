// The row grid's mouse operations: dragging out a range of rows by time,
// moving an event box (along time and to another row), resizing it by its
// left or right edge, and a held press that may change nothing, with the
// operation objects and rules of GridMouse.h along x.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/DateTime.h"
#include "views/framework/MultiRowCtrl.h"

namespace {

// How near a box's left or right edge a press resizes, pixels.
constexpr int32_t kRowEdgeSlack = 3;

// The answer goes to the owner when a left-button selection ends; the other operations pass false
// in its place.
bool ShiftHeld(uint32_t flags)
{
    return (flags & MK_SHIFT) != 0;
}

// Moves an operation's feedback to a rectangle of grid pixels.
void PlaceRowFeedback(CMultiRowCtrl& grid, MouseOperationDataOnEvent& operation, const CRect& logical)
{
    // The origin turns grid pixels into window pixels. The operation gets both rectangles, so the
    // feedback is drawn at the scrolled place while the grid position stays known.
    CRect device = logical;
    const POINT origin = grid.GetOrigin();
    device.OffsetRect(origin.x, origin.y);
    CClientDC dc(&grid);
    operation.MoveFeedback(dc, device, logical);
}

// The point is in grid pixels. In this grid a cell's column member holds the row index, since rows
// take the place of columns, and its time runs along x.
GridCell RowCellOf(const CMultiRowCtrl& grid, POINT point)
{
    GridCell cell;
    grid.PointToCell(point, cell);
    return cell;
}

// Just the dragged edge differs from the pressed box. With a box from 100 to 160 and the end edge
// at 200, the result runs from 100 to 200.
CRect ResizedRect(const ResizeData& resize)
{
    CRect rect = resize.pressedBox;
    (resize.startEdge ? rect.left : rect.right) = resize.edge;
    return rect;
}

}  // namespace

void CMultiRowCtrl::OnLButtonDown(uint32_t flags, POINT point)
{
    PressAt(point, false, flags);
}

void CMultiRowCtrl::OnRButtonDown(uint32_t flags, POINT point)
{
    PressAt(point, true, flags);
}

// Decides what a press starts. Outside the cells it only informs the owner; on an empty spot it
// starts a selection; on an event it selects the event and then, depending on button and rights,
// starts a held press, a resize or a move. The release handlers finish whatever is left in
// m_operation.
void CMultiRowCtrl::PressAt(POINT point, bool right, uint32_t)
{
    POINT logical;
    GridCell cell;
    if (!CellAt(point, logical, cell)) {
        if (m_owner != nullptr)
            m_owner->OnGridClickOutside();
        return;
    }
    const RowGridGeometry geometry = Geometry();
    CScheduleRow::SREventData* data = nullptr;
    EventInstance hit;
    if (GetRow(cell.column).HitTest(logical, hit, data) == 0) {
        // Mouse moves, timer ticks and releases are ignored unless this window holds the capture,
        // so each operation started here takes it first.
        SetCapture();
        m_operation = std::make_unique<SelectionData>(this, cell);
        // The point is converted afresh because logical from CellAt counts y from the top of its
        // row, while the selection needs a position in the whole grid.
        SelectFromAnchor(cell, ToLogical(point));
        if (m_owner != nullptr)
            m_owner->OnTimeSelectionCleared();
        return;
    }
    // Read before the owner is told of the hit, because the answer must describe the selection as
    // it was before this press.
    const bool wasSelected = hit == m_selectedEvent;
    if (m_owner != nullptr)
        m_owner->SelectEventFromGrid(hit);
    m_range = CellRange{cell, cell};
    const bool mayTime = (data->flags & kGridMayChangeTime) != 0;
    const bool mayNames = (data->flags & kGridMayChangeNames) != 0;
    // The press that selects an event also drags it, so that a first drag
    // is not lost; released without a drag it was only a click.
    if (!wasSelected && (right || (!mayTime && !mayNames)))
        return;
    // Marks a press that has just selected its event. The release handler calls NoteMouse first
    // and then leaves the event unchanged if clickOnly is still set.
    const auto firstPress = [&](MouseOperationDataOnEvent& operation) {
        operation.clickOnly = !wasSelected;
        operation.pressPoint = point;
    };
    SetCapture();
    // Reached for an event that was selected already. The held operation keeps the capture until
    // the button goes up, and its release changes nothing.
    if (right || (!mayTime && !mayNames)) {
        m_operation = std::make_unique<MouseOperationData>(MouseOperationData::kHeld);
        SetCursor(IDC_NO);
        return;
    }
    // The event's y is relative to its row, so the row's top is added to get grid pixels; its x is
    // a grid position already.
    const int32_t top = geometry.RowTop(cell.column);
    const CRect box(data->x, top + data->y, data->x + data->drawer->GetWidth(),
                    top + data->y + data->drawer->GetHeight());
    const POINT press{logical.x, logical.y + top};
    // The way from the pointer to the box's corner, kept for the whole drag. A press at x 130 on a
    // box starting at 100 gives -30.
    const POINT offset{box.left - press.x, box.top - press.y};
    const int32_t width = m_scale.GetWidth();
    // The edges of the whole instance, not of its visible part.
    const GridEdge edge =
        PressedEdge(press.x, m_scale.TimeToX(hit.start), m_scale.TimeToX(hit.end), kRowEdgeSlack);
    // An edge press without the right to change the time falls through to a move, which can still
    // carry the event to another row if the names may change.
    if (edge != GridEdge::kNone && mayTime) {
        auto resize = std::make_unique<ResizeData>(this, hit, DayStartOf(hit.start));
        resize->pressedBox = box;
        resize->clickOffset = offset;
        resize->startEdge = edge == GridEdge::kStart;
        if (resize->startEdge) {
            // The start edge may go from 0 to a limit snapped from one pixel short of the box's
            // right edge. The end edge mirrors this, from one pixel past the left edge to the full
            // width. The limits come first because the snap of the edge itself uses them.
            resize->lower = 0;
            resize->upper = SnapToCell(box.left, box.right - 1, 0, width, -1);
            resize->edge = SnapToCell(box.left, press.x, resize->lower, resize->upper, 0);
        } else {
            resize->lower = SnapToCell(box.right, box.left + 1, 0, width, 1);
            resize->upper = width;
            resize->edge = SnapToCell(box.right, press.x, resize->lower, resize->upper, 0);
        }
        // Kept to compare with the edge at release, so that a resize let go where it began moves
        // nothing.
        resize->pressedEdge = resize->edge;
        // The reference stays valid after the std::move below, which hands over ownership without
        // moving the object itself.
        ResizeData& placed = *resize;
        firstPress(placed);
        m_operation = std::move(resize);
        PlaceRowFeedback(*this, placed, ResizedRect(placed));
        SetCursor(IDC_SIZEWE);
        return;
    }
    auto move = std::make_unique<MoveData>(this, hit, DayStartOf(hit.start));
    move->pressedBox = box;
    move->clickOffset = offset;
    move->mayChangeTime = mayTime;
    move->mayChangeNames = mayNames;
    CRect rect;
    // The answer is not used at the press: the feedback appears in any case, and the first tracked
    // move chooses the cursor.
    bool allowed = true;
    MoveRect(rect, box, press, offset, allowed);
    MoveData& placed = *move;
    firstPress(placed);
    m_operation = std::move(move);
    PlaceRowFeedback(*this, placed, rect);
    SetCursor(IDC_SIZEALL);
}

// The anchor stays the pressed cell and the other end is looked up anew each time, so a drag can
// turn back across its starting point.
void CMultiRowCtrl::SelectFromAnchor(const GridCell& anchor, POINT logical)
{
    GridCell cell;
    PointToCell(logical, cell);
    const CellRange range = NormalizeSelection(anchor, cell, m_scale.GetIncrement(), Geometry().RangeEnd());
    SetSelectedRange(range.first, range.last);
}

// Serves both mouse moves and the scroll timer. The point is in window pixels, so the same point
// gives a new grid position once the grid has scrolled.
void CMultiRowCtrl::TrackTo(POINT point, uint32_t)
{
    if (!m_operation)
        return;
    const POINT logical = ToLogical(point);
    switch (m_operation->GetKind()) {
    case MouseOperationData::kSelect:
        SelectFromAnchor(static_cast<SelectionData&>(*m_operation).anchor, logical);
        break;
    case MouseOperationData::kMove: {
        auto& move = static_cast<MoveData&>(*m_operation);
        move.NoteMouse(point);
        CRect rect;
        bool allowed = true;
        MoveRect(rect, move.pressedBox, logical, move.clickOffset, allowed);
        PlaceRowFeedback(*this, move, rect);
        // Both cells are taken from the box's upper left corner, not from the pointer, so the
        // place where the box was grabbed does not count as a change of time or row.
        const GridCell from = RowCellOf(*this, POINT{move.pressedBox.left, move.pressedBox.top});
        const GridCell to = RowCellOf(*this, POINT{rect.left, rect.top});
        // Rows are names: a row change always needs the names right.
        const bool mayDrop = MayDropEvent(allowed, from.time != to.time, from.column != to.column,
                                          move.mayChangeTime, move.mayChangeNames);
        SetCursor(mayDrop ? IDC_SIZEALL : IDC_NO);
        break;
    }
    case MouseOperationData::kResize: {
        auto& resize = static_cast<ResizeData&>(*m_operation);
        resize.NoteMouse(point);
        SetCursor(IDC_SIZEWE);
        // Each step snaps from the edge the last step left, within the limits fixed at the press.
        resize.edge = SnapToCell(resize.edge, logical.x, resize.lower, resize.upper, 0);
        PlaceRowFeedback(*this, resize, ResizedRect(resize));
        break;
    }
    default:
        SetCursor(IDC_NO);
        return;
    }
    if (m_owner != nullptr)
        m_owner->OnTimeSelectionCleared();
}

void CMultiRowCtrl::OnMouseMove(uint32_t flags, POINT point)
{
    if (GetCapture() == this && m_operation) {
        // Remembered for OnTimer, which has no pointer position of its own to track.
        m_mouse = point;
        TrackTo(point, flags);
        return;
    }
    POINT logical;
    GridCell cell;
    if (!CellAt(point, logical, cell)) {
        if (m_owner != nullptr)
            m_owner->HighlightTime(0);
        return;
    }
    if (m_owner != nullptr)
        m_owner->HighlightTime(cell.time);
    uint32_t cursor = IDC_ARROW;
    CScheduleRow::SREventData* data = nullptr;
    EventInstance hit;
    if (GetRow(cell.column).HitTest(logical, hit, data) != 0 && (data->flags & kGridMayChangeTime) != 0) {
        const int32_t left = data->x;
        const int32_t right = data->x + data->drawer->GetWidth();
        // The slack is inclusive: on a box from 100 to 200, x 103 shows the resize cursor and x
        // 104 the arrow.
        if (std::abs(logical.x - left) <= kRowEdgeSlack || std::abs(logical.x - right) <= kRowEdgeSlack)
            cursor = IDC_SIZEWE;
    }
    if (cursor != GetCursor())
        SetCursor(cursor);
}

void CMultiRowCtrl::OnTimer(uintptr_t id)
{
    // A held press does not scroll the grid, since it has nothing to drag.
    if (id != MouseOperationDataWithTimer::kTimerID || !m_operation ||
        m_operation->GetKind() == MouseOperationData::kHeld || GetCapture() != this)
        return;
    // A negative value means no scrolling in that direction. Zero is a scroll code like the
    // others, so the tests below accept it.
    const GridAutoScroll lines = AutoScrollLines(m_mouse, GetClientRect());
    if (lines.horizontal < 0 && lines.vertical < 0)
        return;
    if (lines.horizontal >= 0)
        HScroll(lines.horizontal, 0);
    if (lines.vertical >= 0)
        VScroll(lines.vertical, 0);
    // The pointer may be at rest, yet other cells now lie under it, so the operation has to catch
    // up with the scrolled grid.
    TrackTo(m_mouse, 0);
}

void CMultiRowCtrl::OnLButtonUp(uint32_t flags, POINT point)
{
    if (GetCapture() != this || !m_operation)
        return;
    // Moved out before the capture is released, because ReleaseCapture can send a message at once.
    // By then m_operation is empty, while the local pointer keeps the object alive to the end of
    // this function.
    std::unique_ptr<MouseOperationData> operation = std::move(m_operation);
    ReleaseCapture();
    SetCursor(IDC_ARROW);
    const POINT logical = ToLogical(point);
    switch (operation->GetKind()) {
    case MouseOperationData::kSelect:
        SelectFromAnchor(static_cast<SelectionData&>(*operation).anchor, logical);
        if (m_owner != nullptr)
            m_owner->OnGridOperationEnded(false, ShiftHeld(flags), false);
        break;
    case MouseOperationData::kMove: {
        auto& move = static_cast<MoveData&>(*operation);
        {
            // The feedback is removed while its device context lives, and the inner block closes
            // that context before the owner is called.
            CClientDC dc(this);
            move.HideFeedback(dc);
        }
        move.NoteMouse(point);
        if (move.clickOnly)
            break;
        // The owner checks the rights; the allowed answer is not asked here.
        CRect rect;
        bool allowed = true;
        MoveRect(rect, move.pressedBox, logical, move.clickOffset, allowed);
        const GridCell from = RowCellOf(*this, POINT{move.pressedBox.left, move.pressedBox.top});
        const GridCell to = RowCellOf(*this, POINT{rect.left, rect.top});
        // The distance is the difference of two box positions, applied to start and end alike, so
        // the length stays. From 10:00 (36000) to 11:00 (39600) it is 3600.
        const int64_t delta =
            RoundToWholeMinutes(m_scale.XToTime(rect.left) - m_scale.XToTime(move.pressedBox.left));
        // A change of row alone is enough, with a delta of zero.
        if ((delta != 0 || from.column != to.column) && m_owner != nullptr)
            m_owner->MoveEventToRow(move.instance, delta, delta, from.column, to.column);
        if (m_owner != nullptr)
            m_owner->OnGridOperationEnded(false, false, true);
        break;
    }
    case MouseOperationData::kResize: {
        auto& resize = static_cast<ResizeData&>(*operation);
        {
            CClientDC dc(this);
            resize.HideFeedback(dc);
        }
        resize.NoteMouse(point);
        if (resize.clickOnly)
            break;
        const int32_t edge = SnapToCell(resize.edge, logical.x, resize.lower, resize.upper, 0);
        const int64_t time = resize.startEdge ? m_scale.XToTime(edge) : EndTimeAt(edge);
        // Rounds to the nearest minute, halves upward: 36029 becomes 36000 and 36030 becomes
        // 36060.
        const int64_t rounded = (time + 30) / 60 * 60;
        // Measured from the event's own time, not from the pressed edge: an end at 10:07 dragged
        // to 10:30 gives 1380 seconds.
        const int64_t delta = rounded - (resize.startEdge ? resize.instance.start : resize.instance.end);
        // The edge test matters for times off the cell grid, where the delta can differ from zero
        // although the edge was not moved. The equal row arguments mean no change of row.
        if (edge != resize.pressedEdge && delta != 0 && m_owner != nullptr)
            m_owner->MoveEventToRow(resize.instance, resize.startEdge ? delta : 0, resize.startEdge ? 0 : delta, 0, 0);
        if (m_owner != nullptr)
            m_owner->OnGridOperationEnded(false, false, true);
        break;
    }
    default:
        break;
    }
}

void CMultiRowCtrl::OnRButtonUp(uint32_t, POINT point)
{
    if (GetCapture() != this || !m_operation)
        return;
    std::unique_ptr<MouseOperationData> operation = std::move(m_operation);
    ReleaseCapture();
    SetCursor(IDC_ARROW);
    // Any operation has already lost its capture and cursor here; a selection alone goes on to
    // report its range, with the first argument telling the owner that the right button ended it.
    if (operation->GetKind() != MouseOperationData::kSelect)
        return;
    SelectFromAnchor(static_cast<SelectionData&>(*operation).anchor, ToLogical(point));
    if (m_owner != nullptr)
        m_owner->OnGridOperationEnded(true, false, false);
}

void CMultiRowCtrl::OnLButtonDblClk(uint32_t, POINT point)
{
    POINT logical;
    GridCell cell;
    if (!CellAt(point, logical, cell)) {
        if (m_owner != nullptr)
            m_owner->OnGridClickOutside();
        return;
    }
    CScheduleRow::SREventData* data = nullptr;
    EventInstance hit;
    // The code is zero where no event was hit; any other value is passed on, so the owner can
    // choose the action by it.
    const int32_t code = GetRow(cell.column).HitTest(logical, hit, data);
    if (code != 0 && m_owner != nullptr)
        m_owner->EventAction(hit, code);
}
