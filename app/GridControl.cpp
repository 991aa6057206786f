/*
 * Draws a grid of selectable cells and turns left clicks into toggled cells plus a notice to the
 * parent. Painting and hit testing both scale from the same area and counts, so a resize only has
 * to replace the area and repaint. A press is mapped to a cell, flips its selection if enabled,
 * invalidates that cell and posts WM_COMMAND. SetGridSize has to run before there is anything to
 * paint or click, and it discards all earlier cell state.
 */
#include "app/GridControl.h"

#include <algorithm>
#include <new>

#include <QMouseEvent>

#include "platform/ui/Dialog.h"

CRect GridCellRect(const CRect& area, int32_t columns, int32_t rows, int32_t column, int32_t row)
{
    // A grid without columns or rows has no cells to place.
    if (columns <= 0 || rows <= 0)
        return CRect();
    const int64_t width = area.Width();
    const int64_t height = area.Height();
    CRect rect;
    // Scaling each edge separately spreads the rounding instead of piling it up at the end. With
    // an area from 0 to 100 and 3 columns, the cells span 1-33, 34-66 and 67-99, right edges
    // exclusive, leaving pixels 33 and 66 for the lines.
    rect.left = static_cast<int32_t>(area.left + column * width / columns + 1);
    rect.right = static_cast<int32_t>(area.left + (column + 1) * width / columns);
    // The outer border occupies the area's last pixel, so the last cell stops one short: 100
    // becomes 99 in that example.
    if (rect.right == area.right)
        --rect.right;
    rect.top = static_cast<int32_t>(area.top + row * height / rows + 1);
    rect.bottom = static_cast<int32_t>(area.top + (row + 1) * height / rows);
    if (rect.bottom == area.bottom)
        --rect.bottom;
    return rect;
}

bool GridHitTest(const CRect& area, int32_t columns, int32_t rows, POINT point, int32_t& column, int32_t& row)
{
    // Guards the divisions below.
    if (area.Width() == 0 || area.Height() == 0)
        return false;
    // Points on a grid line count as a hit too: with width 100, x = 33 of 3 columns gives 99 / 100
    // = 0, and x = 25 of 4 columns gives column 1.
    const int64_t c = int64_t{columns} * (point.x - area.left) / area.Width();
    if (c < 0)
        return false;
    const int64_t r = int64_t{point.y - area.top} * rows / area.Height();
    if (r < 0 || r >= rows || c >= columns)
        return false;
    column = static_cast<int32_t>(c);
    row = static_cast<int32_t>(r);
    return true;
}

CGridControl::CGridControl(QWidget* parent) : CRetainedWnd(parent)
{
    SetBackgroundBrush(CBrush::SysColor(COLOR_BACKGROUND));
    CreateHandle(kGridControlClass);
}

CGridControl::~CGridControl() = default;

ATOM CGridControl::RegisterWindowClass()
{
    WindowClassInfo info;
    info.name = kGridControlClass;
    info.style = CS_VREDRAW | CS_HREDRAW | CS_NOCLOSE;
    info.backgroundColor = COLOR_BACKGROUND + 1;
    info.create = [](QWidget* parent) -> QWidget* {
        auto* grid = new CGridControl(parent);
        // Its parent window owns it and deletes it with itself.
        grid->m_selfDelete = true;
        return grid;
    };
    return ::RegisterWindowClass(info);
}

void CGridControl::SetGridSize(int32_t columns, int32_t rows)
{
    m_cells.reset();
    // The 64-bit product cannot overflow, and the limit keeps GetItem's 32-bit index in range.
    const int64_t count = int64_t{columns} * rows;
    if (columns < 0 || rows < 0 || count >= (int64_t{1} << 28))
        throw std::bad_alloc();
    m_cells = std::make_unique<std::vector<CGridItem>>(static_cast<size_t>(count));
    m_columns = columns;
    m_rows = rows;
}

CGridItem* CGridControl::GetItem(int32_t column, int32_t row)
{
    // The null test comes first because m_columns and m_rows keep their old values when
    // SetGridSize throws.
    if (!m_cells || column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        return &m_spare;
    return &(*m_cells)[static_cast<size_t>(column + m_columns * row)];
}

void CGridControl::GetCellRect(int32_t column, int32_t row, CRect* rect) const
{
    *rect = GridCellRect(m_area, m_columns, m_rows, column, row);
}

void CGridControl::OnSize(int width, int height)
{
    m_area = CRect(0, 0, width, height);
    // The area is in logical units; the window's context is MM_TEXT.
    Invalidate();
}

void CGridControl::OnLButtonDown(POINT point)
{
    int32_t column = 0;
    int32_t row = 0;
    if (!m_cells || !GridHitTest(m_area, m_columns, m_rows, point, column, row))
        return;
    CGridItem* item = GetItem(column, row);
    if (item->enabled) {
        item->selected = !item->selected;
        CRect rect;
        GetCellRect(column, row, &rect);
        InvalidateRect(&rect, false);
    }
    // Reached for disabled cells as well. The message carries only the control's id, not the cell,
    // and is posted, so the parent handles it after the selection has changed.
    const HWND parent = HandleOfAncestor(parentWidget());
    if (parent != kNoWindow)
        PostMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(GetDlgCtrlID(this)), 0), 0);
}

void CGridControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        OnLButtonDown(POINT{at.x(), at.y()});
    }
    QWidget::mousePressEvent(event);
}

void CGridControl::OnPaint(CDC& dc)
{
    if (m_rows == 0 || m_columns == 0 || !m_cells)
        return;
    const CBrush oldBrush = dc.SelectObject(CBrush::SysColor(COLOR_WINDOW));
    const CPen oldPen = dc.SelectObject(CPen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT)));
    dc.Rectangle(m_area);
    // Cell (i, i) supplies one horizontal and one vertical line per pass. With 2 rows and 5
    // columns, passes 2 to 4 still add vertical lines, while their horizontal ones fall at or
    // below the area's bottom edge.
    const int32_t lines = std::max(m_rows, m_columns);
    for (int32_t i = 0; i < lines; ++i) {
        CRect diagonal;
        GetCellRect(i, i, &diagonal);
        dc.MoveTo(m_area.left, diagonal.top - 1);
        dc.LineTo(m_area.right, diagonal.top - 1);
        dc.MoveTo(diagonal.left - 1, m_area.top);
        dc.LineTo(diagonal.left - 1, m_area.bottom);
        if (i >= m_rows)
            continue;
        for (int32_t column = 0; column < m_columns; ++column) {
            const CGridItem& item = *GetItem(column, i);
            CRect rect;
            GetCellRect(column, i, &rect);
            COLORREF oldText = 0;
            COLORREF oldBack = 0;
            if (item.enabled) {
                oldText = dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
                oldBack = dc.SetBkColor(GetSysColor(COLOR_WINDOW));
            } else {
                oldText = dc.SetTextColor(GetSysColor(COLOR_INACTIVECAPTIONTEXT));
                oldBack = dc.SetBkColor(GetSysColor(COLOR_INACTIVECAPTION));
                dc.FillRect(rect, CBrush::SysColor(COLOR_INACTIVECAPTION));
            }
            if (!item.text.empty())
                dc.DrawText(item.text, rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
            // Inverting comes last so that it covers both background and text.
            if (item.selected)
                dc.InvertRect(rect);
            dc.SetTextColor(oldText);
            dc.SetBkColor(oldBack);
        }
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}
