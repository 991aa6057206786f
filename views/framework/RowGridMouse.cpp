// The row grid's mouse operations: dragging out a range of rows by time,
// moving an event box (along time and to another row), resizing it by its
// left or right edge, and a held press that may change nothing. Each lives
// in an operation object held by the grid from the press to the release,
// built on the column grid's MouseOperationData.
#include <QCursor>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/DateTime.h"
#include "views/framework/MultiRowCtrl.h"

namespace {

constexpr uint8_t kRowOpMayChangeTime = 0x02;
constexpr uint8_t kRowOpMayChangeNames = 0x04;
// How near a box's left or right edge a press resizes, pixels.
constexpr int32_t kRowEdgeSlack = 3;
constexpr uintptr_t kRowScrollTimer = 1;
constexpr uint32_t kRowScrollPeriodMs = 200;

using RowOperation = CMultiRowCtrl::MouseOperationData;

// Runs the grid's scroll timer while it lives.
class CRowTimedOperation : public RowOperation {
public:
    CRowTimedOperation(int32_t kind, CMultiRowCtrl& grid) : RowOperation(kind), m_grid(grid)
    {
        m_grid.SetTimer(kRowScrollTimer, kRowScrollPeriodMs);
    }
    ~CRowTimedOperation() override { m_grid.KillTimer(kRowScrollTimer); }

protected:
    CMultiRowCtrl& m_grid;
};

class CRowSelectionData : public CRowTimedOperation {
public:
    CRowSelectionData(CMultiRowCtrl& grid, const GridCell& cell) : CRowTimedOperation(kSelect, grid), anchor(cell) {}
    GridCell anchor;
};

// A move or resize of one box: the feedback rectangle in grid pixels, drawn
// as a focus rectangle (XOR) at the grid's scroll origin.
class CRowEventOperation : public CRowTimedOperation {
public:
    CRowEventOperation(int32_t kind, CMultiRowCtrl& grid) : CRowTimedOperation(kind, grid) {}
    void HideFeedback(CDC& dc) override { DrawFeedback(dc); }
    void ShowFeedback(CDC& dc) override { DrawFeedback(dc); }
    bool GetTrackedRect(CRect& rect) const override
    {
        rect = feedback;
        return true;
    }

    EventInstance instance;
    uint8_t flags = 0;
    int32_t row = 0;
    CRect pressed;
    CRect feedback;
    POINT clickOffset{0, 0};
    // Resizing: which edge, and its limits.
    bool startEdge = false;
    int32_t lower = 0;
    int32_t upper = 0;

private:
    void DrawFeedback(CDC& dc)
    {
        if (feedback.IsRectEmpty())
            return;
        const int saved = dc.SaveDC();
        dc.SetMapMode(MM_TEXT);
        dc.SetViewportOrg(0, 0);
        dc.SetWindowOrg(0, 0);
        CRect device = feedback;
        const POINT origin = m_grid.GetOrigin();
        device.OffsetRect(origin.x, origin.y);
        dc.DrawFocusRect(device);
        dc.RestoreDC(saved);
    }
};

// Seconds rounded to whole minutes, halves away from zero.
int64_t RoundedToMinutes(int64_t seconds)
{
    return static_cast<int64_t>(std::llround(static_cast<double>(seconds) / 60.0)) * 60;
}

bool ShiftHeld(uint32_t flags)
{
    return (flags & MK_SHIFT) != 0;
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
    CScheduleRow& row = GetRow(cell.column);
    CScheduleRow::SREventData* data = nullptr;
    EventInstance hit;
    if (row.HitTest(logical, hit, data) == 0) {
        SetCapture();
        m_operation = std::make_unique<CRowSelectionData>(*this, cell);
        SelectFromAnchor(cell, ToLogical(point));
        if (m_owner != nullptr)
            m_owner->OnTimeSelectionCleared();
        return;
    }
    const bool wasSelected = hit == m_selectedEvent;
    if (m_owner != nullptr)
        m_owner->SelectEventFromGrid(hit);
    m_range = CellRange{cell, cell};
    if (!wasSelected)
        return;
    const bool mayTime = (data->flags & kRowOpMayChangeTime) != 0;
    const bool mayNames = (data->flags & kRowOpMayChangeNames) != 0;
    if (right || (!mayTime && !mayNames)) {
        SetCapture();
        m_operation = std::make_unique<RowOperation>(RowOperation::kHeld);
        SetCursor(IDC_NO);
        return;
    }
    SetCapture();
    const int32_t top = geometry.RowTop(cell.column);
    const CRect box(data->x, top + data->y, data->x + data->drawer->GetWidth(),
                    top + data->y + data->drawer->GetHeight());
    const POINT press{logical.x, logical.y + top};
    const int32_t left = m_scale.TimeToX(hit.start);
    const int32_t rightEdge = m_scale.TimeToX(hit.end);
    const bool narrow = rightEdge - left <= 2 * kRowEdgeSlack;
    const bool onEdge = narrow ? (press.x >= left - kRowEdgeSlack && press.x <= rightEdge + kRowEdgeSlack)
                               : (std::abs(press.x - left) <= kRowEdgeSlack ||
                                  std::abs(press.x - rightEdge) <= kRowEdgeSlack);
    const int32_t width = m_scale.GetWidth();
    if (onEdge && mayTime) {
        auto resize = std::make_unique<CRowEventOperation>(RowOperation::kResize, *this);
        resize->instance = hit;
        resize->flags = data->flags;
        resize->row = cell.column;
        resize->pressed = box;
        resize->clickOffset = POINT{box.left - press.x, box.top - press.y};
        resize->startEdge = std::abs(press.x - left) < std::abs(press.x - rightEdge);
        int32_t edge = 0;
        if (resize->startEdge) {
            resize->lower = 0;
            resize->upper = SnapToCell(box.left, box.right - 1, 0, width, -1);
            edge = SnapToCell(box.left, press.x, resize->lower, resize->upper, 0);
            resize->feedback = CRect(edge, box.top, box.right, box.bottom);
        } else {
            resize->lower = SnapToCell(box.right, box.left + 1, 0, width, 1);
            resize->upper = width;
            edge = SnapToCell(box.right, press.x, resize->lower, resize->upper, 0);
            resize->feedback = CRect(box.left, box.top, edge, box.bottom);
        }
        m_operation = std::move(resize);
        CClientDC dc(this);
        m_operation->ShowFeedback(dc);
        SetCursor(IDC_SIZEWE);
        return;
    }
    auto move = std::make_unique<CRowEventOperation>(RowOperation::kMove, *this);
    move->instance = hit;
    move->flags = data->flags;
    move->row = cell.column;
    move->pressed = box;
    move->clickOffset = POINT{box.left - press.x, box.top - press.y};
    bool allowed = true;
    MoveRect(move->feedback, box, press, move->clickOffset, allowed);
    m_operation = std::move(move);
    CClientDC dc(this);
    m_operation->ShowFeedback(dc);
    SetCursor(IDC_SIZEALL);
}

void CMultiRowCtrl::SelectFromAnchor(const GridCell& anchor, POINT logical)
{
    GridCell cell;
    PointToCell(logical, cell);
    const CellRange range = NormalizeSelection(anchor, cell, m_scale.GetIncrement(), Geometry().RangeEnd());
    SetSelectedRange(range.first, range.last);
}

void CMultiRowCtrl::TrackTo(POINT point, uint32_t)
{
    if (!m_operation)
        return;
    const POINT logical = ToLogical(point);
    switch (m_operation->GetKind()) {
    case RowOperation::kSelect: {
        SelectFromAnchor(static_cast<CRowSelectionData&>(*m_operation).anchor, logical);
        if (m_owner != nullptr)
            m_owner->OnTimeSelectionCleared();
        break;
    }
    case RowOperation::kMove: {
        auto& move = static_cast<CRowEventOperation&>(*m_operation);
        CRect rect;
        bool allowed = true;
        MoveRect(rect, move.pressed, logical, move.clickOffset, allowed);
        {
            CClientDC dc(this);
            move.HideFeedback(dc);
            move.feedback = rect;
            move.ShowFeedback(dc);
        }
        POINT from{move.pressed.left, move.pressed.top};
        POINT to{rect.left, rect.top};
        GridCell oldCell;
        GridCell newCell;
        PointToCell(from, oldCell);
        PointToCell(to, newCell);
        const bool timeOk = oldCell.time == newCell.time || (move.flags & kRowOpMayChangeTime) != 0;
        const bool rowOk = oldCell.column == newCell.column || (move.flags & kRowOpMayChangeNames) != 0;
        SetCursor(allowed && timeOk && rowOk ? IDC_SIZEALL : IDC_NO);
        if (m_owner != nullptr)
            m_owner->OnTimeSelectionCleared();
        break;
    }
    case RowOperation::kResize: {
        auto& resize = static_cast<CRowEventOperation&>(*m_operation);
        SetCursor(IDC_SIZEWE);
        CClientDC dc(this);
        resize.HideFeedback(dc);
        const int32_t current = resize.startEdge ? resize.feedback.left : resize.feedback.right;
        const int32_t edge = SnapToCell(current, logical.x, resize.lower, resize.upper, 0);
        if (resize.startEdge)
            resize.feedback.left = edge;
        else
            resize.feedback.right = edge;
        resize.ShowFeedback(dc);
        if (m_owner != nullptr)
            m_owner->OnTimeSelectionCleared();
        break;
    }
    default:
        SetCursor(IDC_NO);
        break;
    }
}

void CMultiRowCtrl::OnMouseMove(uint32_t flags, POINT point)
{
    if (GetCapture() == this && m_operation) {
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
    if (GetRow(cell.column).HitTest(logical, hit, data) != 0 && (data->flags & kRowOpMayChangeTime) != 0) {
        const int32_t left = data->x;
        const int32_t right = data->x + data->drawer->GetWidth();
        if (std::abs(logical.x - left) <= kRowEdgeSlack || std::abs(logical.x - right) <= kRowEdgeSlack)
            cursor = IDC_SIZEWE;
    }
    if (cursor != GetCursor())
        SetCursor(cursor);
}

void CMultiRowCtrl::OnTimer(uintptr_t id)
{
    if (id != kRowScrollTimer || !m_operation || GetCapture() != this)
        return;
    const QPoint at = mapFromGlobal(QCursor::pos());
    const CRect client = GetClientRect();
    if (client.PtInRect(POINT{at.x(), at.y()}))
        return;
    if (at.x() < client.left)
        HScroll(SB_LINELEFT, 0);
    else if (at.x() >= client.right)
        HScroll(SB_LINERIGHT, 0);
    if (at.y() < client.top)
        VScroll(SB_LINEUP, 0);
    else if (at.y() >= client.bottom)
        VScroll(SB_LINEDOWN, 0);
    TrackTo(POINT{at.x(), at.y()}, 0);
}

void CMultiRowCtrl::OnLButtonUp(uint32_t flags, POINT point)
{
    if (GetCapture() != this || !m_operation)
        return;
    std::unique_ptr<MouseOperationData> operation = std::move(m_operation);
    ReleaseCapture();
    SetCursor(IDC_ARROW);
    const POINT logical = ToLogical(point);
    switch (operation->GetKind()) {
    case RowOperation::kSelect: {
        SelectFromAnchor(static_cast<CRowSelectionData&>(*operation).anchor, logical);
        if (m_owner != nullptr)
            m_owner->OnGridOperationEnded(false, ShiftHeld(flags), false);
        break;
    }
    case RowOperation::kMove: {
        auto& move = static_cast<CRowEventOperation&>(*operation);
        {
            CClientDC dc(this);
            move.HideFeedback(dc);
        }
        CRect rect;
        bool allowed = true;
        MoveRect(rect, move.pressed, logical, move.clickOffset, allowed);
        POINT from{move.pressed.left, move.pressed.top};
        POINT to{rect.left, rect.top};
        GridCell oldCell;
        GridCell newCell;
        PointToCell(from, oldCell);
        PointToCell(to, newCell);
        const int64_t delta = RoundedToMinutes(m_scale.XToTime(rect.left) - m_scale.XToTime(move.pressed.left));
        if ((delta != 0 || oldCell.column != newCell.column) && m_owner != nullptr)
            m_owner->MoveEventToRow(move.instance, delta, delta, oldCell.column, newCell.column);
        if (m_owner != nullptr)
            m_owner->OnGridOperationEnded(false, false, true);
        break;
    }
    case RowOperation::kResize: {
        auto& resize = static_cast<CRowEventOperation&>(*operation);
        {
            CClientDC dc(this);
            resize.HideFeedback(dc);
        }
        const int32_t current = resize.startEdge ? resize.feedback.left : resize.feedback.right;
        const int32_t edge = SnapToCell(current, logical.x, resize.lower, resize.upper, 0);
        const int64_t time = resize.startEdge ? m_scale.XToTime(edge) : EndTimeAt(edge);
        const int64_t rounded = (time + 30) / 60 * 60;
        const int64_t delta = rounded - (resize.startEdge ? resize.instance.start : resize.instance.end);
        if (delta != 0 && m_owner != nullptr)
            m_owner->MoveEventToRow(resize.instance, resize.startEdge ? delta : 0, resize.startEdge ? 0 : delta,
                                    resize.row, resize.row);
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
    if (operation->GetKind() != RowOperation::kSelect)
        return;
    SelectFromAnchor(static_cast<CRowSelectionData&>(*operation).anchor, ToLogical(point));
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
    const int32_t code = GetRow(cell.column).HitTest(logical, hit, data);
    if (code != 0 && m_owner != nullptr)
        m_owner->EventAction(hit, code);
}
