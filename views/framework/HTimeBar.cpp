/*
 * Draws a line of time cells and turns mouse positions on it into a selected time range. The scale
 * converts between pixels, cells and times; the selection is kept as times and the highlight as a
 * cell index. A press captures the mouse and fixes the anchor cell, moves extend the range from
 * it, and the release ends it, with the owner told at each stage. SetSelection inverts only what
 * changed on the painted strip, and Draw inverts the whole selection again after a repaint, so
 * both must agree on the same rectangle.
 */
#include "views/framework/HTimeBar.h"

#include <algorithm>
#include <ctime>

#include "model/DateTime.h"
#include "views/framework/DrawHelpers.h"

namespace {

constexpr COLORREF kHBarMorning = MakeColorRef(251, 247, 216);
constexpr COLORREF kHBarAfternoon = MakeColorRef(254, 244, 163);
constexpr COLORREF kHBarHighlightText = MakeColorRef(0, 255, 0);
// Increments up to this show the cell times; above it only the marks.
constexpr int32_t kHBarTimesUpTo = 10800;
constexpr int32_t kHBarTickHeight = 4;
constexpr int32_t kHBarMinCell = 32;

std::tm LocalFields(int64_t t)
{
    std::tm fields{};
    CDateTime(t).ToTm(&fields);
    return fields;
}

}  // namespace

bool IsLastCellOfDay(const CHTimeScale& scale, int32_t cell)
{
    // With 48 cells a day, cells 47 and 95 qualify; an empty scale has none.
    const int32_t perDay = scale.GetCellsPerDay();
    return perDay > 0 && cell % perDay == perDay - 1;
}

CHTimeBarCtrl::CHTimeBarCtrl(IHTimeBarOwner* owner, QWidget* parent) : CTimeBarCtrl(parent), m_owner(owner)
{
    m_mapMode = MM_TEXT;
    m_flags |= kSelectable;
    // Until SetRange is called the scale holds a single cell of 1800 seconds.
    m_scale.SetRange(0, 1800, 1800);
}

int32_t CHTimeBarCtrl::GetMinCellWidth()
{
    CConversionDC conversion(MM_TEXT, 0, 0);
    CDC& dc = conversion.DC();
    dc.SelectObject(m_font);
    const int32_t text = dc.GetTextExtent("12:00").cx + 4;
    // The width is rounded to the nearest multiple of 4, so that the quarter ticks fall on whole
    // pixels: 37 becomes 36 and 38 becomes 40. It never goes below kHBarMinCell.
    return std::max(kHBarMinCell, (text + 2) / 4 * 4);
}

int32_t CHTimeBarCtrl::GetPreferredHeight()
{
    CConversionDC conversion(MM_TEXT, 0, 0);
    CDC& dc = conversion.DC();
    dc.SelectObject(m_font);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    // Room for two text lines: the cell time above and the AM or PM mark below it.
    return 2 * (tm.tmHeight + tm.tmExternalLeading);
}

void CHTimeBarCtrl::SetRange(int64_t start, int64_t end, int32_t increment)
{
    const int32_t width = m_scale.GetWidth();
    m_scale.SetRange(start, end, increment);
    m_scale.SetWidth(width);
    // The highlight is a cell index, which would point at another time on the new scale.
    m_highlight = -1;
    Invalidate(true);
}

void CHTimeBarCtrl::SetWidth(int32_t width)
{
    if (width == m_scale.GetWidth())
        return;
    m_scale.SetWidth(width);
    Invalidate(true);
}

CRect CHTimeBarCtrl::RangeRect(int64_t start, int64_t end) const
{
    return CRect(m_scale.TimeToX(start), 0, m_scale.TimeToX(end), height());
}

CRect CHTimeBarCtrl::CellRect(int32_t cell) const
{
    const int32_t g = m_scale.GetCellWidth();
    return CRect(cell * g, 0, cell * g + g, height());
}

CRect CHTimeBarCtrl::GetTimeRect(CDC&)
{
    return RangeRect(m_scale.GetFirstDate() + m_scale.GetDayStart(), m_scale.GetLastDate() + m_scale.GetDayEnd());
}

void CHTimeBarCtrl::SetSelection(int64_t start, int64_t end)
{
    if (start > end)
        std::swap(start, end);
    const int64_t low = m_scale.GetFirstDate() + m_scale.GetDayStart();
    const int64_t high = m_scale.GetLastDate() + m_scale.GetDayEnd();
    // std::clamp needs ordered bounds, and an empty scale can put high below low; the max keeps
    // the call valid.
    start = std::clamp(start, low, std::max(low, high));
    end = std::clamp(end, low, std::max(low, high));
    // A range that collapses, for instance because it lay wholly outside the shown time, becomes
    // 0, 0, which stands for no selection.
    if (start >= end)
        start = end = 0;
    if (start == m_selStart && end == m_selEnd)
        return;
    // Both rectangles are worked out before the members change; an absent selection counts as an
    // empty rectangle, so only the other one is inverted.
    const CRect before = m_selEnd > m_selStart ? RangeRect(m_selStart, m_selEnd) : CRect();
    const CRect after = end > start ? RangeRect(start, end) : CRect();
    m_selStart = start;
    m_selEnd = end;
    CClientDC dc(this);
    CDCOriginScope scope(dc, m_originX, m_originY, m_mapMode);
    InvertDifference(dc, before, after);
}

void CHTimeBarCtrl::SelectCells(int32_t a, int32_t b)
{
    const int32_t increment = m_scale.GetIncrement();
    // The later cell contributes its end, so the anchor stays selected whichever way the drag
    // goes. With an increment of 1800, anchor 5 and current cell 3 select from the start of cell 3
    // to 1800 seconds after the start of cell 5.
    if (b < a)
        SetSelection(m_scale.CellStart(b), m_scale.CellStart(a) + increment);
    else
        SetSelection(m_scale.CellStart(a), m_scale.CellStart(b) + increment);
}

bool CHTimeBarCtrl::SelectCellAt(POINT device, int64_t& start, int64_t& end)
{
    const int32_t cell = m_scale.XToCell(ToLogical(device).x);
    // The sign of x is tested separately because XToCell truncates towards zero: with cells 20
    // wide, x = -5 would pass as cell 0.
    if (cell < 0 || cell >= m_scale.GetCellCount() || ToLogical(device).x < 0)
        return false;
    SelectCells(cell, cell);
    start = m_selStart;
    end = m_selEnd;
    return true;
}

void CHTimeBarCtrl::SetHighlight(int64_t time)
{
    if (m_highlight >= 0) {
        CRect old = CellRect(m_highlight);
        // CellRect is in logical units while invalidation works in window pixels, so the origin is
        // added.
        old.OffsetRect(m_originX, m_originY);
        InvalidateRect(&old, true);
    }
    int32_t cell = -1;
    if (time > 0) {
        // Going through TimeToX moves a time before the day's shown hours to that day's first
        // cell. A time of 0 or less, or one off the scale, leaves no highlight.
        cell = m_scale.XToCell(m_scale.TimeToX(time));
        if (cell >= m_scale.GetCellCount())
            cell = -1;
    }
    if (cell < 0) {
        m_highlight = -1;
        return;
    }
    m_highlight = cell;
    CRect now = CellRect(cell);
    now.OffsetRect(m_originX, m_originY);
    InvalidateRect(&now, true);
}

void CHTimeBarCtrl::OnLButtonDown(uint32_t, POINT point)
{
    const int32_t cells = m_scale.GetCellCount();
    if (cells <= 0 || (m_flags & kSelectable) == 0)
        return;
    const POINT logical = ToLogical(point);
    const int32_t cell = m_scale.XToCell(logical.x);
    if (logical.x >= 0 && cell >= 0 && cell < cells) {
        // Only a press on a cell starts a drag. A press elsewhere takes no capture and is just
        // reported to the owner.
        m_drag = DragState{0, cell};
        SetCapture();
        SelectCells(cell, cell);
        if (m_owner != nullptr)
            m_owner->OnTimeSelectionChanged(m_selStart, m_selEnd);
    } else if (m_owner != nullptr) {
        m_owner->OnTimeBarClickOutside();
    }
}

void CHTimeBarCtrl::OnMouseMove(uint32_t, POINT point)
{
    if (GetCapture() != this || (m_flags & kSelectable) == 0 || !m_drag)
        return;
    // Clamping lets a drag beyond either end of the strip reach the first or the last cell.
    const int32_t cell = m_scale.ClampCellIndex(m_scale.XToCell(ToLogical(point).x));
    if (cell < 0)
        return;
    SelectCells(m_drag->anchor, cell);
    if (m_owner != nullptr)
        m_owner->OnTimeSelectionChanged(m_selStart, m_selEnd);
}

void CHTimeBarCtrl::OnLButtonUp(uint32_t flags, POINT point)
{
    if (GetCapture() != this || (m_flags & kSelectable) == 0)
        return;
    // The release point counts as one last move. This has to come before ReleaseCapture and the
    // reset of m_drag, because OnMouseMove returns early without them.
    OnMouseMove(flags, point);
    ReleaseCapture();
    m_drag.reset();
    if (m_owner != nullptr)
        m_owner->OnTimeSelectionEnded(m_selStart, m_selEnd);
}

void CHTimeBarCtrl::Draw(CDC& dc)
{
    const int32_t cells = m_scale.GetCellCount();
    const int32_t g = m_scale.GetCellWidth();
    if (cells <= 0 || g <= 0)
        return;
    const int saved = dc.SaveDC();
    dc.SelectObject(CBrush(MakeColorRef(255, 255, 255)));
    const CPen shadow(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    const CPen dayLine(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    dc.SelectObject(shadow);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectObject(m_font);
    CRect clip = dc.GetClipBox();
    clip.NormalizeRect();
    const double w = static_cast<double>(m_scale.GetWidth()) / cells;
    // Only cells that touch the clip box are painted, so the AM and PM state below has to be
    // rebuilt for a start in mid-line.
    const int32_t first = std::max(0, static_cast<int32_t>(clip.left / w));
    const int32_t last = std::min(cells - 1, static_cast<int32_t>(clip.right / w));
    const int32_t h = height();
    const int32_t increment = m_scale.GetIncrement();
    const bool twelveHour = IsLocale12HourClock();
    // In morning cells a true flag means that AM is already marked; in afternoon cells it means
    // that PM is still due. Cells at 10, 11, 12 and 13 o'clock give AM, nothing, PM, nothing.
    // Seeding it from the cell before the first painted one keeps a partial repaint from adding a
    // mark in the middle of a half-day.
    bool flag = first > 0 && LocalFields(m_scale.CellStart(first - 1)).tm_hour < 12;
    // -1 matches no day of the month, so the very first cell counts as a new day.
    int previousDay = first > 0 ? LocalFields(m_scale.CellStart(first - 1)).tm_mday : -1;
    const std::string timePattern = CDateTime::GetShortTimeFormat();
    for (int32_t i = first; i <= last; ++i) {
        const int64_t t = m_scale.CellStart(i);
        const std::tm fields = LocalFields(t);
        const bool dayChanged = fields.tm_mday != previousDay;
        previousDay = fields.tm_mday;
        std::string mark;
        const CRect cell(i * g, 0, i * g + g, h);
        if (fields.tm_hour < 12) {
            if (dayChanged)
                flag = false;
            if (!flag && twelveHour) {
                mark = "AM";
                flag = true;
            }
            dc.FillSolidRect(cell, kHBarMorning);
        } else {
            // A day whose shown hours begin after noon has no morning cell to set the flag, so the
            // change of day does it.
            if (dayChanged)
                flag = true;
            if (flag && twelveHour) {
                mark = "PM";
                flag = false;
            }
            dc.FillSolidRect(cell, kHBarAfternoon);
        }
        dc.SetTextColor(i == m_highlight ? kHBarHighlightText : GetSysColor(COLOR_WINDOWTEXT));
        CRect inset = cell;
        inset.DeflateRect(2, 2);
        if (increment <= kHBarTimesUpTo) {
            CRect top = inset;
            dc.DrawText(CDateTime(t).FormatDateTime(timePattern, false), top, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        if (!mark.empty()) {
            if (increment > kHBarTimesUpTo) {
                dc.DrawText(mark, inset, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            } else {
                // When times are shown, the mark moves to the lower half so that the two texts do
                // not overlap.
                CRect lower(cell.left, cell.top + cell.Height() / 2 - 2, cell.right, cell.bottom - 2);
                dc.DrawText(mark, lower, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            }
        }
        dc.SelectObject(shadow);
        if (increment >= 3600) {
            // A quarter of the cell, rounded to the nearest pixel: a cell 32 wide gets ticks at 8,
            // 16 and 24.
            const int32_t quarter = (g + 2) / 4;
            for (int32_t q = 1; q <= 3; ++q) {
                dc.MoveTo(cell.left + q * quarter, cell.bottom);
                dc.LineTo(cell.left + q * quarter, cell.bottom - kHBarTickHeight);
            }
        }
        if (i != last) {
            dc.SelectObject(IsLastCellOfDay(m_scale, i) ? dayLine : shadow);
            // The line uses the cell's own last pixel column, because the next cell's fill starts
            // at cell.right and would cover it there.
            dc.MoveTo(cell.right - 1, cell.top);
            dc.LineTo(cell.right - 1, cell.bottom);
            dc.SelectObject(shadow);
        }
        dc.MoveTo(cell.left, cell.bottom - 1);
        dc.LineTo(cell.right, cell.bottom - 1);
        dc.MoveTo(cell.left, cell.top);
        dc.LineTo(cell.right, cell.top);
    }
    dc.RestoreDC(saved);
    // Inverted last, over the finished cells, and after RestoreDC has brought back the caller's
    // drawing state.
    if (m_selEnd > m_selStart)
        dc.InvertRect(RangeRect(m_selStart, m_selEnd));
}
