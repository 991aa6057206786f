/*
 * Lays schedule columns side by side in one scrolling grid, paints them and turns mouse input into
 * selections, moves and resizes. ColumnGridGeometry does the arithmetic between points, columns
 * and times, and CMultiColumnCtrl builds one from its columns whenever it needs it. A press
 * becomes an operation object held in m_operation, mouse moves and the scroll timer update it, and
 * the release takes it out and reports the result to the owner. The scroll origin in m_originX and
 * m_originY links window pixels to grid units, so painting, hit testing and invalidation must use
 * the same one.
 */
#include "views/framework/MultiColumnCtrl.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "views/framework/DrawHelpers.h"
#include "views/framework/EventDrawer.h"
#include "views/framework/FormattingNotice.h"
#include "views/framework/TimeAxis.h"

namespace {

// How near a box's top or bottom edge the mouse shows the sizing cursor.
constexpr int32_t kEdgeSlack = 5;
}  // namespace

// ---------------------------------------------------------------------------
// Geometry

int32_t ColumnGridGeometry::CellCount() const
{
    if (increment <= 0 || end <= start)
        return 0;
    // Rounds up, so that a last cell cut short still counts: a range of 5400 seconds in steps of
    // 3600 gives (5400 + 3599) / 3600 = 2 cells. The test above keeps a zero increment out of the
    // division.
    return static_cast<int32_t>((end - start + increment - 1) / increment);
}

int32_t ColumnGridGeometry::TimeToY(int64_t time) const
{
    return MapTimeToAxis(time, start, end, height);
}

int32_t ColumnGridGeometry::TotalWidth() const
{
    // Summed in 64 bits and then capped, so that very large widths cannot wrap round to a negative
    // total.
    int64_t total = 0;
    for (int32_t width : widths)
        total += width;
    return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

// An index equal to or beyond the number of columns gives the right edge of the last one. Callers
// rely on this when they pass an end column that is one past the last.
int32_t ColumnGridGeometry::ColumnLeft(int32_t index) const
{
    int64_t left = 0;
    for (int32_t i = 0; i < index && i < static_cast<int32_t>(widths.size()); ++i)
        left += widths[static_cast<size_t>(i)];
    return static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
}

// Finds the cell under a grid point and rewrites the point: x becomes relative to the column
// found, y is clamped to the grid. The cell is filled in even when the result is false, which
// tells only that the point lay outside and was pulled to the nearest cell. Without columns the
// cell's column is -1, which callers must check before they index with it.
bool ColumnGridGeometry::PointToCell(POINT& point, GridCell& cell) const
{
    // Multiplying by the sign measures y from 0 towards the end of the column whichever way the
    // axis runs: with height -960 a y of -100 becomes 100 out of 960. The clamp needs this, as its
    // lower bound must not exceed its upper one.
    const int32_t sign = AxisSign(height);
    const int32_t extent = height * sign;
    bool clamped = false;
    int32_t along = point.y * sign;
    if (along < 0 || along > extent) {
        along = std::clamp(along, 0, extent);
        clamped = true;
    }
    point.y = along * sign;
    if (widths.empty()) {
        cell = GridCell{-1, start};
        return false;
    }
    if (point.x < 0) {
        point.x = 0;
        clamped = true;
    }
    const auto count = static_cast<int32_t>(widths.size());
    int32_t column = 0;
    // With widths 100 and 80, x 130 ends in column 1 with a remainder of 30. A column's right edge
    // belongs to the next column, and a column of width 0 is never hit, since x is at least 0
    // here.
    while (column < count && point.x >= widths[static_cast<size_t>(column)]) {
        point.x -= widths[static_cast<size_t>(column)];
        ++column;
    }
    // At or past the right edge of the grid the last column is taken with x at its full width.
    // With widths 100 and 80, x 180 already counts as outside, whereas a y exactly at the height
    // counts as inside.
    if (column == count) {
        column = count - 1;
        point.x = widths[static_cast<size_t>(column)];
        clamped = true;
    }
    const int32_t cells = CellCount();
    int32_t index = 0;
    // Divides by the exact cell height, not a rounded one, so that the error does not grow down
    // the column. With height -960 and 24 cells, y -100 gives -100 / -40 = 2.5, so cell 2. The
    // clamp matters at y -960, which gives 24 and must stay in cell 23.
    if (cells > 0 && height != 0)
        index = std::clamp(static_cast<int32_t>(point.y / (static_cast<double>(height) / cells)), 0, cells - 1);
    cell = GridCell{column, start + static_cast<int64_t>(index) * increment};
    return !clamped;
}

// The rectangle may have its top and bottom in either order, so both are brought to the downward
// measure and sorted first. Left and right are sorted as well.
POINT ColumnGridGeometry::ClampPoint(POINT point, const RECT& rect, int32_t height)
{
    const int32_t sign = AxisSign(height);
    point.x = std::clamp(point.x, std::min(rect.left, rect.right), std::max(rect.left, rect.right));
    const int32_t low = std::min(rect.top * sign, rect.bottom * sign);
    const int32_t high = std::max(rect.top * sign, rect.bottom * sign);
    point.y = std::clamp(point.y * sign, low, high) * sign;
    return point;
}

void MoveNameColumn(std::vector<ViewNameColumn>& list, int32_t from, int32_t to)
{
    const auto count = static_cast<int32_t>(list.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    // Copied before the erase, which would leave a reference dangling. The target is the entry's
    // final index in the list: moving 0 to 2 in A, B, C, D first leaves B, C, D and then gives B,
    // C, A, D.
    const ViewNameColumn entry = list[static_cast<size_t>(from)];
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, entry);
}

// ---------------------------------------------------------------------------
// CMultiColumnCtrl

CMultiColumnCtrl::CMultiColumnCtrl(IColumnGridOwner* owner, CBlockedEventsList::IOwner* blockOwner, QWidget* parent)
    : CScrollCtrl(parent), m_owner(owner), m_blockOwner(blockOwner)
{
    // Without tracking, Qt sends moves only while a button is down, and OnMouseMove could show
    // neither the hover time nor the sizing cursor.
    setMouseTracking(true);
    SetBackgroundBrush(CBrush::SysColor(COLOR_APPWORKSPACE));
    // The workspace around the columns and the columns' own fill.
    SetPaintsEveryPixel();
    // A view's worth of pixels: the window's own backing store keeps them
    // until the grid draws outside a paint (feedback, selection) or scrolls.
    SetRetainsOnDemand();
}

CMultiColumnCtrl::~CMultiColumnCtrl()
{
    // The operation goes first, so that releasing the capture finds none.
    if (m_operation)
        qApp->removeEventFilter(this);
    m_operation.reset();
    if (GetCapture() == this)
        ReleaseCapture();
    while (!m_columns.empty())
        m_columns.pop_back();
}

// Returns a snapshot with a copy of all widths. It does not follow later changes to the columns,
// so take a new one after a width or the order has changed, and keep one locally when several
// values are needed.
ColumnGridGeometry CMultiColumnCtrl::Geometry() const
{
    ColumnGridGeometry geometry;
    geometry.widths.reserve(m_columns.size());
    for (const auto& column : m_columns)
        geometry.widths.push_back(column->GetWidth());
    geometry.start = m_start;
    geometry.end = m_end;
    geometry.height = m_height;
    geometry.increment = m_increment;
    return geometry;
}

CRect CMultiColumnCtrl::ToClient(const CRect& logical) const
{
    return CConversionDC(MM_LOENGLISH, m_originX, m_originY).ToDevice(logical);
}

POINT CMultiColumnCtrl::ToLogical(POINT device) const
{
    return CConversionDC(MM_LOENGLISH, m_originX, m_originY).ToLogical(device);
}

void CMultiColumnCtrl::InvalidateLogical(const CRect& logical, bool erase)
{
    const CRect device = ToClient(logical);
    if (!device.IsRectEmpty())
        InvalidateRect(&device, erase);
}

// Called with a column's list when its blocked times change; the range carries the column's date,
// so that is taken off before the times are mapped to rows. A list that is not among the columns
// repaints nothing but is still passed on. The owner gets a null list, and while m_quietBlocks is
// set neither the repaint nor the call happens.
void CMultiColumnCtrl::BlockChanged(CBlockedEventsList* list, const TimeRange& range, const TimeRange* changed)
{
    if (m_quietBlocks)
        return;
    const int32_t index = ColumnIndexOf(list);
    if (index >= 0) {
        const CScheduleColumn& column = *m_columns[static_cast<size_t>(index)];
        const int32_t left = Geometry().ColumnLeft(index);
        const int64_t date = column.GetDate();
        const int32_t right = left + column.GetWidth();
        InvalidateLogical(CRect(left, column.TimeToY(range.start.value - date), right,
                                column.TimeToY(range.end.value - date)));
        // A change that reaches an edge of the shown hours may add or take
        // away that edge's mark, which lies outside the range's own rows.
        if (m_markHidden) {
            // The strip takes the sign of the height, so that it reaches into the grid from either
            // end: with a negative height the top strip runs from 0 down to minus the depth.
            const int32_t depth = kHiddenEventsMarkDepth * AxisSign(m_height);
            if (range.start.value <= date + m_start)
                InvalidateLogical(CRect(left, 0, right, depth));
            if (range.end.value >= date + m_end)
                InvalidateLogical(CRect(left, m_height - depth, right, m_height));
        }
    }
    if (m_blockOwner != nullptr)
        m_blockOwner->BlockChanged(nullptr, range, changed);
}

int32_t CMultiColumnCtrl::ColumnIndexOf(const CBlockedEventsList* list) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].get() == list)
            return static_cast<int32_t>(i);
    return -1;
}

// Takes ownership of the column and puts it before the given index; an index out of range is moved
// to the nearest end. The column gets the grid's extents, times and height before it joins the
// others, so that no paint can meet it unprepared.
void CMultiColumnCtrl::InsertColumn(int32_t index, std::unique_ptr<CScheduleColumn> column)
{
    index = std::clamp(index, 0, GetColumnCount());
    // An event of no length shows as a box of one cell.
    column->SetZeroLengthExtent(m_increment);
    column->SetLeastExtent(LeastBoxExtent());
    column->SetTimeRange(m_start, m_end);
    column->SetHeight(m_height);
    // Read before the move below, which leaves the pointer empty. A column of width 0 shifts no
    // other column, so it needs no repaint and no new scroll range until SetColumnWidth gives it a
    // width.
    const bool hasWidth = column->GetWidth() != 0;
    m_columns.insert(m_columns.begin() + index, std::move(column));
    if (hasWidth) {
        InvalidateColumns(index, GetColumnCount() - index);
        UpdateScrollBars();
    }
    if (m_blockOwner != nullptr) {
        const TimeRange whole{CDateTime(m_start), CDateTime(m_end)};
        m_blockOwner->BlockChanged(nullptr, whole, nullptr);
    }
}

void CMultiColumnCtrl::RemoveColumn(int32_t index)
{
    if (index < 0 || index >= GetColumnCount())
        return;
    // Done while the column still counts, so that the old right end is covered. With widths 100,
    // 80 and 60, removing column 1 repaints 100 to 240; measured after the erase the area would
    // end at 160.
    InvalidateColumns(index, GetColumnCount() - index);
    m_columns.erase(m_columns.begin() + index);
    if (m_blockOwner != nullptr) {
        const TimeRange whole{CDateTime(m_start), CDateTime(m_end)};
        m_blockOwner->BlockChanged(nullptr, whole, nullptr);
    }
}

void CMultiColumnCtrl::RemoveAllColumns()
{
    while (!m_columns.empty())
        m_columns.pop_back();
    UpdateScrollBars();
    Invalidate(true);
    if (m_blockOwner != nullptr) {
        const TimeRange whole{CDateTime(m_start), CDateTime(m_end)};
        m_blockOwner->BlockChanged(nullptr, whole, nullptr);
    }
}

void CMultiColumnCtrl::MoveColumn(int32_t from, int32_t to)
{
    const int32_t count = GetColumnCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    std::unique_ptr<CScheduleColumn> moved = std::move(m_columns[static_cast<size_t>(from)]);
    m_columns.erase(m_columns.begin() + from);
    m_columns.insert(m_columns.begin() + to, std::move(moved));
    // Only the columns between the two positions change place. Their widths add up to the same
    // sum, so the columns outside keep their left edges: a move from 3 to 1 repaints columns 1 to
    // 3.
    const int32_t low = std::min(from, to);
    InvalidateColumns(low, std::max(from, to) - low + 1);
}

void CMultiColumnCtrl::SetColumnWidth(int32_t index, int32_t width)
{
    if (index < 0 || index >= GetColumnCount())
        return;
    // Invalidated once with the old width and once with the new, because every column to the right
    // shifts. A single call would miss the strip the columns leave when they get narrower, or the
    // one they enter when wider.
    InvalidateColumns(index, GetColumnCount() - index);
    m_columns[static_cast<size_t>(index)]->SetWidth(width);
    InvalidateColumns(index, GetColumnCount() - index);
    UpdateScrollBars();
}

int64_t CMultiColumnCtrl::LeastBoxExtent() const
{
    // A unit to spare for the rounding of times to logical units, no more:
    // the time reserved also puts a following event beside the box, and a
    // wider margin did that to quarter hours already higher than the least.
    static const int32_t units = CConversionDC(MM_LOENGLISH, 0, 0).ToLogical(SIZE{0, kLeastEventBoxPixels}).cy + 1;
    const int64_t extent = std::abs(int64_t{m_height});
    const int64_t seconds = m_end - m_start;
    if (extent == 0 || seconds <= 0)
        return 0;
    // Turns the least height into seconds, rounded up so that the box never falls short. If the
    // least were 20 units, a height of 700 over 86400 seconds would give 1728000 / 700 = 2468.6,
    // so 2469 seconds. The result depends on the height and the time range, so each setter that
    // changes one of them works it out again.
    return (units * seconds + extent - 1) / extent;
}

void CMultiColumnCtrl::SetColumnHeight(int32_t height)
{
    // Stored first, because LeastBoxExtent below reads it.
    m_height = height;
    const int64_t least = LeastBoxExtent();
    for (auto& column : m_columns) {
        column->SetHeight(height);
        column->SetLeastExtent(least);
    }
    UpdateScrollBars();
    Invalidate(true);
}

void CMultiColumnCtrl::SetTimeRange(int64_t start, int64_t requestedEnd)
{
    m_start = start;
    // The end is kept as it was asked for, so that a later SetTimeIncrement rounds from it and not
    // from an end already rounded to the old increment.
    m_requestedEnd = requestedEnd;
    m_end = RoundUpToIncrement(start, requestedEnd, m_increment);
    const int64_t least = LeastBoxExtent();
    for (auto& column : m_columns) {
        column->SetLeastExtent(least);
        column->SetTimeRange(m_start, m_end);
    }
    Invalidate(true);
}

void CMultiColumnCtrl::SetTimeIncrement(int32_t seconds)
{
    if (seconds == m_increment)
        return;
    m_increment = seconds;
    m_end = RoundUpToIncrement(m_start, m_requestedEnd, m_increment);
    const int64_t least = LeastBoxExtent();
    for (auto& column : m_columns) {
        column->SetZeroLengthExtent(m_increment);
        column->SetLeastExtent(least);
        column->SetTimeRange(m_start, m_end);
    }
    Invalidate(true);
}

// ---------------------------------------------------------------------------
// Geometry of the window

CRect CMultiColumnCtrl::GetTotalRect() const
{
    return CRect(0, 0, Geometry().TotalWidth(), m_height);
}

CRect CMultiColumnCtrl::GetColumnsRect(int32_t first, int32_t count) const
{
    const ColumnGridGeometry geometry = Geometry();
    return CRect(geometry.ColumnLeft(first), 0, geometry.ColumnLeft(first + count), m_height);
}

// The last cell of a range is exclusive in both directions: its column's left edge is the right
// side of the rectangle, and its time is the bottom. A range whose two cells are equal therefore
// has an empty rectangle.
CRect CMultiColumnCtrl::RangeRect(const CellRange& range) const
{
    const ColumnGridGeometry geometry = Geometry();
    return CRect(geometry.ColumnLeft(range.first.column), geometry.TimeToY(range.first.time),
                 geometry.ColumnLeft(range.last.column), geometry.TimeToY(range.last.time));
}

CRect CMultiColumnCtrl::GetSelectedRangeRect() const
{
    return RangeRect(m_range);
}

void CMultiColumnCtrl::InvalidateColumns(int32_t first, int32_t count)
{
    if (count > 0)
        InvalidateLogical(GetColumnsRect(first, count));
}

POINT CMultiColumnCtrl::ClampPoint(POINT point, const RECT& rect) const
{
    return ColumnGridGeometry::ClampPoint(point, rect, m_height);
}

bool CMultiColumnCtrl::PointToCell(POINT& logical, GridCell& cell) const
{
    return Geometry().PointToCell(logical, cell);
}

// Leaves logical relative to the column found, as HitTest needs it. For a position in the whole
// grid, as drags use, call ToLogical on the device point again.
bool CMultiColumnCtrl::CellAt(POINT device, POINT& logical, GridCell& cell) const
{
    logical = ToLogical(device);
    return PointToCell(logical, cell);
}

// Gives the cells at the two corners of the rectangle the running operation tracks. Corners
// outside the grid are pulled to the nearest cell, so the answers of PointToCell are not needed;
// false means that nothing is tracked and the two cells are unchanged.
bool CMultiColumnCtrl::GetTrackedRange(GridCell& first, GridCell& last) const
{
    CRect rect;
    if (!m_operation || !m_operation->GetTrackedRect(rect))
        return false;
    POINT a{rect.left, rect.top};
    POINT b{rect.right, rect.bottom};
    PointToCell(a, first);
    PointToCell(b, last);
    return true;
}

void CMultiColumnCtrl::GetExtent(CRect& extent)
{
    // Converted with a zero origin, since the extent must not depend on how far the grid is
    // scrolled.
    const CRect device = CConversionDC(MM_LOENGLISH, 0, 0).ToDevice(GetTotalRect());
    extent = CRect(0, 0, device.Width(), device.Height());
}

int32_t CMultiColumnCtrl::GetHorzLineStep(int32_t, int32_t)
{
    return GetClientRect().Width() / 5;
}

int32_t CMultiColumnCtrl::GetVertLineStep(int32_t minimum, int32_t maximum)
{
    const int32_t cells = Geometry().CellCount();
    // One step is one cell: a range of 960 pixels with 24 cells moves by 40. Without cells there
    // is no step, and no division by zero.
    return cells > 0 ? (maximum - minimum) / cells : 0;
}

// Takes the new position in pixels and keeps it as a negated origin in logical units. When the
// origin does not change, nothing is scrolled and the owner is not called.
void CMultiColumnCtrl::ScrollTo(int32_t x, int32_t y)
{
    SetScrollPos(SB_HORZ, x);
    SetScrollPos(SB_VERT, y);
    CConversionDC conversion(MM_LOENGLISH, 0, 0);
    const POINT logical = conversion.ToLogical(POINT{x, y});
    const POINT origin{-logical.x, -logical.y};
    if (origin.x == m_originX && origin.y == m_originY)
        return;
    // Pending paints must finish with the old origin. Otherwise ScrollWindow would move pixels
    // that are already out of date.
    UpdateWindow();
    // The distance comes from converting both origins to pixels, not from the scroll positions, so
    // that it matches the rounding with which the grid is drawn.
    const POINT before = conversion.ToDevice(POINT{m_originX, m_originY});
    const POINT after = conversion.ToDevice(origin);
    // Feedback on the screen is taken off before the pixels move and put back after, or a copy of
    // it would be carried along with the grid.
    if (m_operation) {
        CClientDC dc(this);
        m_operation->HideFeedback(dc);
    }
    ScrollWindow(after.x - before.x, after.y - before.y);
    if (m_operation) {
        CClientDC dc(this);
        m_operation->ShowFeedback(dc);
    }
    m_originX = origin.x;
    m_originY = origin.y;
    if (m_owner != nullptr)
        m_owner->OnGridScrolled(x, y);
}

// ---------------------------------------------------------------------------
// Selection

void CMultiColumnCtrl::InvertSelectedEventRects(CDC& dc)
{
    InvertInstanceBoxes<true>(dc, m_selectedEvent, m_columns);
}

// Draws outside a paint with the origin and mapping that OnPaint uses, so the callback works in
// grid units. The scope is declared after the DC and so ends before it.
void CMultiColumnCtrl::DrawOnGrid(const std::function<void(CDC&)>& draw)
{
    CClientDC dc(this);
    CDCOriginScope scope(dc, m_originX, m_originY, MM_LOENGLISH);
    draw(dc);
}

void CMultiColumnCtrl::SelectTime(int64_t start, int64_t length)
{
    // The end column is one past the last, as RangeRect expects: with 3 columns the range runs
    // from column 0 to column 3 and covers them all.
    SetSelectedRange(GridCell{0, start}, GridCell{GetColumnCount(), start + length});
}

void CMultiColumnCtrl::RemoveEvent(int32_t eventID)
{
    // The selection is cleared while the columns still hold the event, since its highlight is
    // worked out from the event's boxes there.
    if (m_selectedEvent.eventID == eventID)
        ClearSelection();
    const CEventIdIsCondition condition(eventID);
    for (auto& column : m_columns)
        column->DeleteEventsIf(condition);
}

void CMultiColumnCtrl::CollectEventIDs(CIDList& ids)
{
    for (auto& column : m_columns)
        column->CollectEventIDs(ids);
}

// Returns false only when the point is outside the grid. True with an event ID of 0 means an empty
// cell, and that cell has then become the selected range, so callers must test the ID as well as
// the result.
bool CMultiColumnCtrl::EventAtPoint(POINT device, EventInstance& instance)
{
    POINT logical;
    GridCell cell;
    if (!CellAt(device, logical, cell))
        return false;
    CScheduleColumn& column = GetColumn(cell.column);
    if (m_owner != nullptr)
        m_owner->ShowHoverTime(cell.time);
    CScheduleColumn::EventDV* data = nullptr;
    EventInstance hit;
    if (column.HitTest(logical, hit, data) == 0) {
        const CellRange range = NormalizeSelection(cell, cell, m_increment, m_end);
        SetSelectedRange(range.first, range.last);
        instance.eventID = 0;
    } else {
        instance = hit;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Painting

void DrawHiddenEventsMark(CDC& dc, int32_t width, int32_t height, bool top)
{
    // Five stacked bars make a triangle pointing out of the grid, near the
    // column's right edge, clear of the boxes' text at their left.
    const int32_t sign = AxisSign(height);
    const int32_t extent = height * sign;
    const int32_t centre = width - 14;
    // BlockChanged repaints a strip of just this depth when a mark may come or go. A mark reaching
    // deeper, for example after adding a bar, would leave remains on the screen.
    static_assert(3 + 2 * 5 <= kHiddenEventsMarkDepth);
    for (int32_t row = 0; row < 5; ++row) {
        // For the top mark row 0 covers depths 3 to 5 and is 3 units wide, and row 4 covers 11 to
        // 13 and is 19 wide. The bottom mark mirrors this from the other end, so its narrowest bar
        // also lies nearest the edge.
        const int32_t from = top ? 3 + 2 * row : extent - 3 - 2 * row - 2;
        const int32_t half = 2 * row + 1;
        dc.FillSolidRect(CRect(centre - half, from * sign, centre + half + 1, (from + 2) * sign),
                         kHiddenEventsMarkColor);
    }
}

// The order matters: the events in sight are laid out, then come the background, the cell lines
// and the columns, and the selection and the drag feedback go over the finished pixels. The DC's
// state is saved at the start and restored at the end, so callers get back their own pen, brush
// and font.
void CMultiColumnCtrl::Draw(CDC& dc)
{
    CRect clip = dc.GetClipBox();
    clip.NormalizeRect();
    if (clip.IsRectEmpty())
        return;
    const int saved = dc.SaveDC();
    const CBrush background = CBrush::SysColor(COLOR_WINDOW);
    dc.SelectObject(background);
    dc.SelectObject(CPen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
    dc.SelectObject(m_font);
    {
        // The columns in sight only: one scrolled into sight is laid out by
        // the paint that shows it. An event in several columns is described
        // once.
        CFormattingNotice notice;
        const CEventBoxContentScope shared;
        int32_t left = 0;
        for (auto& column : m_columns) {
            const int32_t width = column->GetWidth();
            if (width > 0 && clip.right > left && clip.left < left + width)
                column->FormatEvents(dc, 0, 0);
            left += width;
        }
    }

    const CRect total = GetTotalRect();
    dc.FillRect(total, background);
    const int32_t cells = Geometry().CellCount();
    const int32_t sign = AxisSign(m_height);
    for (int32_t k = 1; k < cells; ++k) {
        const auto y = static_cast<int32_t>(int64_t{k} * m_height / cells) - sign;
        dc.MoveTo(total.left, y);
        dc.LineTo(total.right, y);
    }

    const CPoint windowOrg = dc.GetWindowOrg();
    CRect dcClip = dc.GetClipBox();
    int32_t left = 0;
    for (auto& column : m_columns) {
        const int32_t width = column->GetWidth();
        if (width > 0) {
            // Moves the origin so that the column paints from x 0 and still lands at its place in
            // the grid. The clip box was read with the grid's origin, so it is shifted by the same
            // amount for the column.
            dc.SetWindowOrg(windowOrg.x - left, windowOrg.y);
            CRect columnClip = dcClip;
            columnClip.OffsetRect(-left, 0);
            column->PaintEvents(dc, columnClip);
            if (m_markHidden) {
                if (column->HasEventsBefore())
                    DrawHiddenEventsMark(dc, width, m_height, true);
                if (column->HasEventsAfter())
                    DrawHiddenEventsMark(dc, width, m_height, false);
            }
            // Drawn after the events on the column's last unit, so that no box hides the dividing
            // line.
            dc.MoveTo(width - 1, 0);
            dc.LineTo(width - 1, m_height);
        }
        left += width;
    }
    // Back to grid units before the selection and the feedback, which are placed in the whole grid
    // and not in one column.
    dc.SetWindowOrg(windowOrg.x, windowOrg.y);

    InvertSelection(dc);
    if (m_operation)
        m_operation->ShowFeedback(dc);
    dc.RestoreDC(saved);
}

void CMultiColumnCtrl::OnPaint(CDC& dc)
{
    CDCOriginScope scope(dc, m_originX, m_originY, MM_LOENGLISH);
    Draw(dc);
}

void CMultiColumnCtrl::OnEraseBkgnd(CDC& dc)
{
    CDCOriginScope scope(dc, m_originX, m_originY, MM_LOENGLISH);
    CTwoRectOp::CFiller filler(dc, CBrush::SysColor(COLOR_APPWORKSPACE));
    CTwoRectOp(dc.GetClipBox(), GetTotalRect()).ForEachBand(filler);
}

// ---------------------------------------------------------------------------
// Mouse

void CMultiColumnCtrl::SetMouseOperation(std::unique_ptr<MouseOperationData> operation)
{
    // The application-wide filter is installed only when an operation begins and removed only when
    // none is left. It has to be there because Escape goes to the widget with the focus, which
    // need not be this one.
    const bool had = m_operation != nullptr;
    m_operation = std::move(operation);
    if (m_operation && !had)
        qApp->installEventFilter(this);
    else if (!m_operation && had)
        qApp->removeEventFilter(this);
}

// Hands over the running operation and leaves m_operation empty. Call it before ReleaseCapture, so
// that the capture change does not cancel an operation that is being completed.
std::unique_ptr<MouseOperationData> CMultiColumnCtrl::TakeMouseOperation()
{
    if (m_operation)
        qApp->removeEventFilter(this);
    return std::move(m_operation);
}

void CMultiColumnCtrl::Capture()
{
    SetCapture();
}

// Takes the point by value, so the caller's grid position survives the rewriting in PointToCell.
// The column is -1 when there are no columns.
GridCell CMultiColumnCtrl::CellOfGridPoint(POINT grid) const
{
    GridCell cell;
    PointToCell(grid, cell);
    return cell;
}

void CMultiColumnCtrl::BeginSelection(const GridCell& cell)
{
    Capture();
    auto selection = std::make_unique<SelectionData>(this, cell);
    const CellRange range = NormalizeSelection(cell, cell, m_increment, m_end);
    SetMouseOperation(std::move(selection));
    SetSelectedRange(range.first, range.last);
    if (m_owner != nullptr)
        m_owner->OnGridSelectionStarted();
}

// An operation that does nothing: it keeps the mouse until the button is released, so that
// dragging an event without the right to change it shows the forbidden cursor and starts no
// selection.
void CMultiColumnCtrl::BeginHeld()
{
    Capture();
    SetMouseOperation(std::make_unique<MouseOperationData>(MouseOperationData::kHeld));
    SetCursor(IDC_NO);
}

// Decides what a press begins. An empty cell starts a selection, and an event that was not
// selected is reported to the owner and may begin a tentative drag. One already selected is
// dragged if the left button is down and a right to change it exists, or else held. A press
// outside the grid goes to the owner by the same call as a double click there.
void CMultiColumnCtrl::Press(bool left, uint32_t flags, POINT point)
{
    m_mouse = point;
    m_mouseFlags = flags;
    POINT logical;
    GridCell cell;
    if (!CellAt(point, logical, cell)) {
        if (m_owner != nullptr)
            m_owner->OnGridEmptyDoubleClick();
        return;
    }
    // A press while another operation still runs (a second button) ends it.
    if (m_operation)
        CancelMouseOperation();
    CScheduleColumn& column = GetColumn(cell.column);
    CScheduleColumn::EventDV* data = nullptr;
    EventInstance hit;
    if (column.HitTest(logical, hit, data) == 0) {
        BeginSelection(cell);
        return;
    }
    // Must be read before the owner is told of the click, since the owner may make this event the
    // selected one in that call.
    const bool wasSelected = hit == m_selectedEvent;
    if (m_owner != nullptr)
        m_owner->OnGridEventClicked(hit);
    // Equal cells make an empty range, so no stretch of time stays selected beside the event.
    m_range = CellRange{cell, cell};
    if (data == nullptr)
        return;
    const bool mayChange = (data->flags & (kGridMayChangeTime | kGridMayChangeNames)) != 0;
    if (!wasSelected) {
        // The press that selects an event also drags it, so that a first
        // drag is not lost; released without a drag it was only a click.
        if (left && mayChange) {
            // The device point is converted afresh because CellAt made logical relative to the
            // column, while a drag works in the whole grid.
            BeginEventDrag(hit, *data, cell.column, ToLogical(point));
            // The cast holds because BeginEventDrag leaves either a move or a resize, and both are
            // operations on an event. OnLButtonUp ends without a change if clickOnly is still set.
            auto& operation = static_cast<MouseOperationDataOnEvent&>(*m_operation);
            operation.clickOnly = true;
            operation.pressPoint = point;
        }
        return;
    }
    if (!left || !mayChange) {
        BeginHeld();
        return;
    }
    BeginEventDrag(hit, *data, cell.column, ToLogical(point));
}

void CMultiColumnCtrl::BeginEventDrag(const EventInstance& instance, CScheduleColumn::EventDV& data,
                                      int32_t columnIndex, POINT grid)
{
    CScheduleColumn& column = GetColumn(columnIndex);
    const int32_t left = Geometry().ColumnLeft(columnIndex);
    const CRect box(left + data.x, data.y, left + data.x + data.drawer->GetWidth(),
                    data.y + data.drawer->GetHeight());
    // From the mouse to the box's corner, so that the box does not jump to the pointer: with the
    // box at x 100 and the mouse at 130 the offset is -30.
    const POINT offset{box.left - grid.x, box.top - grid.y};
    // The edges of the whole instance, not of its visible part.
    const int32_t startEdge = column.TimeToY(instance.start - column.GetDate());
    const int32_t endEdge = column.TimeToY(instance.end - column.GetDate());
    const GridEdge edge = PressedEdge(grid.y, startEdge, endEdge, kEdgeSlack);
    Capture();
    if (edge != GridEdge::kNone) {
        auto resize = std::make_unique<ResizeData>(this, instance, column.GetDate());
        resize->clickOffset = offset;
        resize->pressedBox = box;
        resize->startEdge = edge == GridEdge::kStart;
        const int32_t sign = AxisSign(m_height);
        // Each edge has the grid's own end as one limit. The other is worked out from one unit
        // inside the opposite edge of the box, which keeps the dragged edge from passing it.
        if (resize->startEdge) {
            resize->lower = 0;
            resize->upper = SnapToCell(box.top, box.bottom - sign, 0, m_height, -1);
            resize->edge = SnapToCell(box.top, grid.y, resize->lower, resize->upper, 0);
        } else {
            resize->lower = SnapToCell(box.bottom, box.top + sign, 0, m_height, 1);
            resize->upper = m_height;
            resize->edge = SnapToCell(box.bottom, grid.y, resize->lower, resize->upper, 0);
        }
        // The edge as it stands before any movement. The release compares with this to tell a real
        // resize from a press without a drag.
        resize->pressedEdge = resize->edge;
        // Taken before the pointer is moved away; the object itself stays where it is, now owned
        // by m_operation.
        ResizeData& added = *resize;
        SetMouseOperation(std::move(resize));
        PlaceFeedback(added, ResizeRect(added));
        SetCursor(IDC_SIZENS);
        return;
    }
    auto move = std::make_unique<MoveData>(this, instance, column.GetDate());
    move->clickOffset = offset;
    move->pressedBox = box;
    move->mayChangeTime = (data.flags & kGridMayChangeTime) != 0;
    move->mayChangeNames = (data.flags & kGridMayChangeNames) != 0;
    MoveData& added = *move;
    SetMouseOperation(std::move(move));
    bool allowed = false;
    PlaceFeedback(added, MoveTarget(added, grid, allowed));
    SetCursor(IDC_SIZEALL);
}

CRect CMultiColumnCtrl::MoveTarget(MoveData& move, POINT grid, bool& allowed)
{
    // A view's MoveRect may start from the rectangle it is given.
    CRect rect = move.pressedBox;
    // Set before the call, so that a MoveRect which has no objection need not touch it.
    allowed = true;
    MoveRect(rect, move.pressedBox, grid, move.clickOffset, allowed);
    return rect;
}

CRect CMultiColumnCtrl::ResizeRect(const ResizeData& resize) const
{
    CRect rect = resize.pressedBox;
    if (resize.startEdge)
        rect.top = resize.edge;
    else
        rect.bottom = resize.edge;
    return rect;
}

void CMultiColumnCtrl::PlaceFeedback(MouseOperationDataOnEvent& operation, const CRect& logical)
{
    CClientDC dc(this);
    operation.MoveFeedback(dc, ToClient(logical), logical);
}

void CMultiColumnCtrl::SelectToPoint(const SelectionData& selection, POINT point)
{
    POINT logical;
    GridCell cell;
    // The result is ignored on purpose: with the mouse outside the grid the selection still
    // extends to the nearest cell. Only a grid without columns has nothing to select.
    CellAt(point, logical, cell);
    if (cell.column < 0)
        return;
    const CellRange range = NormalizeSelection(selection.anchor, cell, m_increment, m_end);
    SetSelectedRange(range.first, range.last);
}

// Needs a running operation; OnMouseMove and OnTimer both test for one first. It also serves when
// the mouse rests and only the grid has scrolled beneath it.
void CMultiColumnCtrl::TrackOperation(POINT point)
{
    const POINT grid = ToLogical(point);
    switch (m_operation->GetKind()) {
    case MouseOperationData::kSelect:
        SelectToPoint(static_cast<SelectionData&>(*m_operation), point);
        if (m_owner != nullptr)
            m_owner->OnGridSelectionStarted();
        break;
    case MouseOperationData::kMove: {
        auto& move = static_cast<MoveData&>(*m_operation);
        move.NoteMouse(point);
        bool allowed = false;
        const CRect target = MoveTarget(move, grid, allowed);
        PlaceFeedback(move, target);
        const GridCell from = CellOfGridPoint(POINT{move.pressedBox.left, move.pressedBox.top});
        const GridCell to = CellOfGridPoint(POINT{target.left, target.top});
        if (m_owner != nullptr)
            m_owner->OnGridSelectionStarted();
        // A change of column needs the right to change names where columns are names. Elsewhere
        // the columns stand for dates, so the right to change the time decides.
        const bool laneRight = ColumnsAreNames() ? move.mayChangeNames : move.mayChangeTime;
        const bool drop = MayDropEvent(allowed, from.time != to.time, from.column != to.column,
                                       move.mayChangeTime, laneRight);
        SetCursor(drop ? IDC_SIZEALL : IDC_NO);
        break;
    }
    case MouseOperationData::kResize: {
        auto& resize = static_cast<ResizeData&>(*m_operation);
        resize.NoteMouse(point);
        SetCursor(IDC_SIZENS);
        resize.edge = SnapToCell(resize.edge, grid.y, resize.lower, resize.upper, 0);
        PlaceFeedback(resize, ResizeRect(resize));
        if (m_owner != nullptr)
            m_owner->OnGridSelectionStarted();
        break;
    }
    default:
        SetCursor(IDC_NO);
        break;
    }
}

void CMultiColumnCtrl::OnLButtonDown(uint32_t flags, POINT point)
{
    Press(true, flags, point);
}

void CMultiColumnCtrl::OnRButtonDown(uint32_t flags, POINT point)
{
    Press(false, flags, point);
}

void CMultiColumnCtrl::OnLButtonUp(uint32_t flags, POINT point)
{
    if (GetCapture() != this || !m_operation)
        return;
    m_mouse = point;
    std::unique_ptr<MouseOperationData> operation = TakeMouseOperation();
    ReleaseCapture();
    SetCursor(IDC_ARROW);
    const POINT grid = ToLogical(point);
    switch (operation->GetKind()) {
    case MouseOperationData::kSelect:
        SelectToPoint(static_cast<SelectionData&>(*operation), point);
        if (m_owner != nullptr)
            m_owner->OnGridSelectionDone(false, (flags & MK_SHIFT) != 0, false);
        break;
    case MouseOperationData::kMove: {
        auto& move = static_cast<MoveData&>(*operation);
        {
            // Taken off before the owner is told, as MoveEvent may change what lies beneath the
            // feedback.
            CClientDC dc(this);
            move.HideFeedback(dc);
        }
        move.NoteMouse(point);
        if (move.clickOnly)
            break;
        // The owner checks the rights; the allowed answer is not asked here.
        bool allowed = false;
        const CRect target = MoveTarget(move, grid, allowed);
        const GridCell from = CellOfGridPoint(POINT{move.pressedBox.left, move.pressedBox.top});
        const GridCell to = CellOfGridPoint(POINT{target.left, target.top});
        int64_t delta = AxisMoveSeconds(move.pressedBox.top, target.top, m_start, m_end, m_height);
        if (delta != 0 && from.column >= 0 && from.column < GetColumnCount()) {
            // A short box at the column's end is drawn from before its
            // event's start: the event starts where the box was dropped.
            const int64_t boxStart = GetColumn(from.column).BlockRange(move.instance).start.value;
            // If the event starts at 10:00 but its box is drawn from 9:50, a drop 3600 seconds
            // further down puts the box at 10:50, so the event moves by 3600 - 600 = 3000. An
            // event that began before its box gives a negative difference, which counts as 0.
            delta -= std::max<int64_t>(0, move.instance.start - boxStart);
        }
        // Dropping on another column adds the distance between the dates: two days later adds
        // 172800 seconds. Columns of the same date add nothing, and then only the column numbers
        // tell the owner of the change.
        if (to.column >= 0 && to.column < GetColumnCount())
            delta += GetColumn(to.column).GetDate() - move.pressedDate;
        // The same shift goes to the start and the end, so the event keeps its length. A change of
        // column alone is enough to report, even with no shift in time.
        if ((delta != 0 || from.column != to.column) && m_owner != nullptr)
            m_owner->MoveEvent(move.instance, delta, delta, from.column, to.column);
        if (m_owner != nullptr)
            m_owner->OnGridSelectionDone(false, false, true);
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
        resize.edge = SnapToCell(resize.edge, grid.y, resize.lower, resize.upper, 0);
        const int64_t edgeTime = resize.pressedDate + AxisEdgeTime(resize.edge, m_start, m_end, m_height);
        const int64_t delta = edgeTime - (resize.startEdge ? resize.instance.start : resize.instance.end);
        // Only the dragged edge gets a shift: an end moved from 11:00 to 11:30 passes 0 and 1800.
        // The comparison with pressedEdge is needed besides delta, because an edge drawn at 10:00
        // for an event starting at 10:10 would give -600 without any drag.
        if (resize.edge != resize.pressedEdge && delta != 0 && m_owner != nullptr)
            m_owner->MoveEvent(resize.instance, resize.startEdge ? delta : 0, resize.startEdge ? 0 : delta, 0, 0);
        if (m_owner != nullptr)
            m_owner->OnGridSelectionDone(false, false, true);
        break;
    }
    default:
        break;
    }
}

void CMultiColumnCtrl::OnRButtonUp(uint32_t, POINT point)
{
    if (GetCapture() != this || !m_operation)
        return;
    m_mouse = point;
    std::unique_ptr<MouseOperationData> operation = TakeMouseOperation();
    ReleaseCapture();
    SetCursor(IDC_ARROW);
    // In Press the right button begins only a selection or a held press, and a held press simply
    // ends here.
    if (operation->GetKind() != MouseOperationData::kSelect)
        return;
    SelectToPoint(static_cast<SelectionData&>(*operation), point);
    if (m_owner != nullptr)
        m_owner->OnGridSelectionDone(true, false, false);
}

void CMultiColumnCtrl::OnTimer(uintptr_t id)
{
    if (id != MouseOperationDataWithTimer::kTimerID || !m_operation ||
        m_operation->GetKind() == MouseOperationData::kHeld)
        return;
    // A negative line code means no scrolling in that direction. Moves arrive only when the mouse
    // itself moves, so the last position in m_mouse is used.
    const GridAutoScroll lines = AutoScrollLines(m_mouse, GetClientRect());
    if (lines.horizontal < 0 && lines.vertical < 0)
        return;
    if (lines.horizontal >= 0)
        HScroll(lines.horizontal, 0);
    if (lines.vertical >= 0)
        VScroll(lines.vertical, 0);
    // Tested again, since the operation may have ended during the scrolling.
    if (m_operation)
        TrackOperation(m_mouse);
}

// Ends an operation without carrying it out and leaves the selection as it is; without an
// operation it does nothing.
void CMultiColumnCtrl::DropMouseOperation()
{
    std::unique_ptr<MouseOperationData> operation = TakeMouseOperation();
    if (!operation)
        return;
    {
        CClientDC dc(this);
        operation->HideFeedback(dc);
    }
    if (GetCapture() == this)
        ReleaseCapture();
    SetCursor(IDC_ARROW);
}

void CMultiColumnCtrl::CancelMouseOperation()
{
    // Noted before the drop, which destroys the operation. Only a selection needs undoing: a move
    // or resize reaches the owner's MoveEvent at the release, so until then nothing has changed.
    const bool selecting = m_operation && m_operation->GetKind() == MouseOperationData::kSelect;
    DropMouseOperation();
    if (selecting) {
        ClearSelection();
        if (m_owner != nullptr)
            m_owner->OnGridSelectionStarted();
    }
}

void CMultiColumnCtrl::OnCaptureChanged()
{
    // Our own release takes the operation out first: only a capture taken
    // away ends one here.
    CancelMouseOperation();
}

bool CMultiColumnCtrl::event(QEvent* event)
{
    // The button may be released where this window never hears of it, which would leave the
    // operation running. The event itself is still passed on.
    if ((event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide) && m_operation)
        CancelMouseOperation();
    return CScrollCtrl::event(event);
}

bool CMultiColumnCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_operation &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CancelMouseOperation();
        // Consumes the key, so that the Escape which cancels a drag does not also close a dialog,
        // for example.
        return true;
    }
    return CScrollCtrl::eventFilter(watched, event);
}

void CMultiColumnCtrl::OnMouseMove(uint32_t flags, POINT point)
{
    if (m_operation) {
        m_mouse = point;
        m_mouseFlags = flags;
        // While an operation exists no hover time or sizing cursor is worked out, even if the
        // capture is elsewhere.
        if (GetCapture() == this)
            TrackOperation(point);
        return;
    }
    POINT logical;
    GridCell cell;
    if (!CellAt(point, logical, cell)) {
        if (m_owner != nullptr)
            m_owner->ShowHoverTime(0);
        return;
    }
    CScheduleColumn& column = GetColumn(cell.column);
    if (m_owner != nullptr)
        m_owner->ShowHoverTime(cell.time);
    uint32_t cursor = IDC_ARROW;
    CScheduleColumn::EventDV* data = nullptr;
    EventInstance hit;
    // The order of the tests matters: data is null until HitTest reports a hit, so the flags may
    // be read only after it.
    if (m_selectedEvent.eventID != 0 && column.HitTest(logical, hit, data) != 0 && hit == m_selectedEvent &&
        (data->flags & kGridMayChangeTime) != 0) {
        const int32_t top = data->y;
        const int32_t bottom = data->y + data->drawer->GetHeight();
        // The point and the box are both relative to the column here. With a top at -100, y -104
        // shows the sizing cursor and -106 does not.
        if (std::abs(logical.y - top) <= kEdgeSlack || std::abs(logical.y - bottom) <= kEdgeSlack)
            cursor = IDC_SIZENS;
    }
    if (cursor != GetCursor())
        SetCursor(cursor);
}

// The first click has already run through Press and may have selected the event, so the operation
// is dropped and not cancelled, which would clear a selection in progress.
void CMultiColumnCtrl::OnLButtonDblClk(uint32_t, POINT point)
{
    // A drag begun by the press before is over.
    DropMouseOperation();
    POINT logical;
    GridCell cell;
    if (!CellAt(point, logical, cell)) {
        if (m_owner != nullptr)
            m_owner->OnGridEmptyDoubleClick();
        return;
    }
    CScheduleColumn::EventDV* data = nullptr;
    EventInstance hit;
    // HitTest's code goes on to the owner with the event, so that it can react to the part that
    // was hit; 0 means an empty cell and is not reported.
    const int32_t code = GetColumn(cell.column).HitTest(logical, hit, data);
    if (code != 0 && m_owner != nullptr)
        m_owner->OnEventDoubleClick(hit, code);
}
