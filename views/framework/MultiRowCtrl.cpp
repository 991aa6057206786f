/*
 * Lays out, paints and hit-tests event boxes in rows stacked downwards, with time running across,
 * and keeps the rows, their shared time scale and the scroll origin together. A change in a row's
 * blocks marks that row stale, passes through the relay to the grid, which invalidates the area
 * and tells the block owner. Painting then runs in two passes: visible rows with stale boxes are
 * laid out, then each row's background, boxes and bottom line are drawn, with selection and mouse
 * feedback last. Rows work in their own coordinates, from y 0 at their top. Dates without any
 * moments are left blank by painting, inverting and hit-testing alike.
 */
#include "views/framework/MultiRowCtrl.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include "model/ClockSpan.h"
#include "model/DateTime.h"
#include "views/framework/DrawHelpers.h"
#include "views/framework/FormattingNotice.h"

namespace {

constexpr COLORREF kRowOddFill = MakeColorRef(255, 255, 230);

// The indexes (from the scale's first date, first to last) of the shown
// dates that an occurrence from start to end runs across whole: the only
// ones on which it can meet an empty date. None when last < first.
std::pair<int64_t, int64_t> DatesRunAcross(const CHTimeScale& scale, int64_t start, int64_t end)
{
    // With the first date as index 0, an occurrence from 10:00 on date 0 to 09:00 on date 3 gives
    // 1 to 2: the dates it starts and ends on are excluded. One within a single date gives last <
    // first, so callers' loops do not run. Both ends are also limited to the shown dates.
    const int64_t firstDate = scale.GetFirstDate();
    const int64_t shown = (scale.GetLastDate() - firstDate) / kSecondsPerDay;
    return {std::max(FloorDiv(start - firstDate, kSecondsPerDay) + 1, int64_t{0}),
            std::min(FloorDiv(end - firstDate, kSecondsPerDay) - 1, shown)};
}

// The cells of the shown date at index, from x first to last.
std::pair<int32_t, int32_t> DateCells(const CHTimeScale& scale, int64_t index)
{
    // Only the date's shown hours have cells, so the span goes from the start of its day window to
    // the end of it, not from midnight to midnight.
    const int64_t date = scale.GetFirstDate() + index * kSecondsPerDay;
    return {scale.TimeToX(date + scale.GetDayStart()), scale.TimeToX(date + scale.GetDayEnd())};
}

// Calls piece(from, to) for each part of x from left to right that lies
// outside the empty dates' cells (in x order).
template <class Piece>
void ForEachPieceAround(const std::vector<std::pair<int32_t, int32_t>>& empty, int32_t left, int32_t right,
                        Piece piece)
{
    // left moves past each empty span, which is why the spans must come in x order. With left 10,
    // right 50 and one empty span 20 to 30, piece gets (10, 20) and then (30, 50). A span that
    // reaches right leaves no last piece.
    for (const auto& [emptyLeft, emptyRight] : empty) {
        if (emptyRight <= left || emptyLeft >= right)
            continue;
        if (left < emptyLeft)
            piece(left, emptyLeft);
        left = std::max(left, emptyRight);
    }
    if (left < right)
        piece(left, right);
}

// The box clipped to the part of x from left to right.
class CPieceClip {
public:
    // The DC is saved before the clip is narrowed and restored by the destructor, so clips can be
    // nested as long as they end in reverse order.
    CPieceClip(CDC& dc, int32_t left, int32_t right, int32_t height) : m_dc(dc), m_saved(dc.SaveDC())
    {
        // Only x is meant to be limited, so the clip reaches well beyond the height both ways: a
        // height of 40 clips y from -42 to 84.
        const int32_t reach = std::abs(height) + 2;
        dc.IntersectClipRect(CRect(left, -reach, right, 2 * reach));
    }
    ~CPieceClip() { m_dc.RestoreDC(m_saved); }
    CPieceClip(const CPieceClip&) = delete;
    CPieceClip& operator=(const CPieceClip&) = delete;

private:
    CDC& m_dc;
    int m_saved;
};

}  // namespace

// ---------------------------------------------------------------------------
// CScheduleRow

void CRowBlocksRelay::BlockChanged(CBlockedEventsList* list, const TimeRange& range, const TimeRange* changed)
{
    // Both flags are set before the change is passed on, so an owner that reacts at once already
    // finds the row stale.
    m_boxesMayBeStale = true;
    m_paintOrderStale = true;
    if (m_relayTo != nullptr)
        m_relayTo->BlockChanged(list, range, changed);
}

// The list is given the relay base as its owner, not the owner itself, so that changes to its
// blocks set the row's stale flags on their way out. Only the relay knows the real owner, which
// may be null.
CScheduleRow::CScheduleRow(CBlockedEventsList::IOwner* owner, const ViewData& data)
    : CRowBlocksRelay(owner), CEventBoxesList(static_cast<CRowBlocksRelay*>(this), data, CEventFieldOptions::kPlannerMode)
{
}

CScheduleRow::~CScheduleRow() = default;

// Returns false without adding an occurrence that shows in no day window. With a window from 8:00
// to 18:00, 06:00 to 08:00 is refused and 06:00 to 08:30 is taken; 19:00 to 08:00 the next morning
// is refused, and one ending at 08:30 is taken.
bool CScheduleRow::AddEvent(const EventInstance& instance, IDefferedFlags& flags)
{
    // An occurrence wholly in the hidden hours between two days' windows
    // (the evening after its day's window or the morning before it) has no
    // room in the row and is not drawn; touching a window is not reaching it.
    const int64_t day = DayStartOf(instance.start);
    // The time of day is measured from the midnight of the start's own date, so an occurrence of
    // several days is judged by its first date and by whether it gets as far as the next window.
    const int64_t timeOfDay = instance.start - day;
    if (timeOfDay < m_scale.GetDayStart() && instance.end <= day + m_scale.GetDayStart())
        return false;
    if (timeOfDay >= m_scale.GetDayEnd() && instance.end <= day + kSecondsPerDay + m_scale.GetDayStart())
        return false;
    m_boxesMayBeStale = true;
    m_paintOrderStale = true;
    return CBlockedEventsList::AddEvent(instance, flags);
}

void CScheduleRow::DeleteEvent(EventInstance instance)
{
    // m_paintOrder holds plain pointers to boxes and drawers that the list is about to drop. The
    // flag makes the next paint or hit test rebuild it before following any of them.
    m_paintOrderStale = true;
    CEventBoxesList::DeleteEvent(instance);
}

void CScheduleRow::RemoveAll()
{
    m_paintOrderStale = true;
    CEventBoxesList::RemoveAll();
}

// Any change that moves boxes must come through here or set both flags itself: one flag governs
// the boxes' places, the other the x positions cached in the paint order.
void CScheduleRow::InvalidateLayout()
{
    m_boxesMayBeStale = true;
    m_paintOrderStale = true;
    CEventBoxesList::InvalidateLayout();
}

void CScheduleRow::SetTimeScale(int64_t start, int64_t end, int32_t increment)
{
    // The scale is compared after SetRange by what it reports, so different arguments that lead to
    // the same scale do not cost a new layout.
    const CHTimeScale before = m_scale;
    m_scale.SetRange(start, end, increment);
    SetRoom(m_scale.GetFirstDate(), m_scale.GetLastDate(), m_scale.GetDayStart(), m_scale.GetDayEnd());
    // The same scale again (a resize lays the view out anew) keeps the boxes.
    if (m_scale.GetFirstDate() != before.GetFirstDate() || m_scale.GetLastDate() != before.GetLastDate() ||
        m_scale.GetDayStart() != before.GetDayStart() || m_scale.GetDayEnd() != before.GetDayEnd() ||
        m_scale.GetIncrement() != before.GetIncrement() || m_scale.GetWidth() != before.GetWidth())
        InvalidateLayout();
}

void CScheduleRow::SetWidth(int32_t width)
{
    // An unchanged width returns early, so the boxes and the paint order survive a resize that
    // does not affect this row.
    if (width == m_scale.GetWidth())
        return;
    m_scale.SetWidth(width);
    InvalidateLayout();
}

void CScheduleRow::SetHeight(int32_t height)
{
    if (height == m_height)
        return;
    m_height = height;
    InvalidateLayout();
}

// Lays out the blocks that meet x from left to right; right < left means all of them. Only that
// full pass clears m_boxesMayBeStale, since a limited pass leaves blocks outside its range
// unvisited and a later scroll must be able to come back for them.
void CScheduleRow::FormatEvents(CDC& dc, int32_t left, int32_t right)
{
    if (!m_boxesMayBeStale)
        return;
    const auto enter = [&](BlockData& block) {
        if (right < left)
            return CBlockWalker::kEnter;
        // Blocks come in time order, so the first one beyond the right edge ends the walk, while
        // one that ends before the left edge is merely passed over.
        if (m_scale.TimeToX(block.start.value) > right)
            return CBlockWalker::kStop;
        return m_scale.TimeToX(block.end.value) < left ? CBlockWalker::kSkip : CBlockWalker::kEnter;
    };
    const auto layOut = [this, &dc](BlockData& block, const EventInstance& instance, const EventDV& dv) {
        // The box is cut to the row's first and last shown moments. An occurrence with nothing
        // between them ends up with from >= to and is marked as not drawable.
        const int64_t rowStart = m_scale.GetFirstDate() + m_scale.GetDayStart();
        const int64_t rowEnd = m_scale.GetLastDate() + m_scale.GetDayEnd();
        // A box in a day's last cell takes that cell's room (SetRoom).
        const TimeRange range = BlockRange(instance);
        const int64_t spanEnd = range.end.value;
        const int64_t from = std::max(range.start.value, rowStart);
        const int64_t to = std::min(spanEnd, rowEnd);
        int32_t x = m_scale.TimeToX(from);
        int32_t end = m_scale.TimeToX(to);
        // A short event in wide cells keeps the drawer's least width (inside
        // the row's end), so that it is never lost.
        const int32_t least = dv.drawer->MinimumWidth(dc);
        // Lengthening goes to the right first and turns back at the row's end. With a width of 700
        // and a least width of 10, a box from 695 to 697 first becomes 695 to 705 and then 690 to
        // 700. In a row narrower than the least width the box keeps its start.
        if (from < to && end - x < least) {
            end = x + least;
            if (end > m_scale.GetWidth() && m_scale.GetWidth() >= least) {
                end = m_scale.GetWidth();
                x = end - least;
            }
        }
        // Lanes divide the height, with at least one lane so that the division holds. Top and
        // bottom use the same rounding, so neighbours share an edge: a height of 50 in three lanes
        // gives edges at 0, 16, 33 and 50. The product is taken in 64 bits so that it cannot
        // overflow.
        const int64_t lanes = std::max(static_cast<BlockDV&>(block).lanes, 1);
        EventBoxGeometry box;
        box.rect = CRect(x, static_cast<int32_t>(int64_t{m_height} * dv.lane / lanes), end,
                         static_cast<int32_t>(int64_t{m_height} * (dv.lane + dv.span) / lanes));
        box.drawable = from < to && x < end;
        return box;
    };
    FormatBoxes(dc, enter, layOut, m_ownRow);
    // Boxes without room stay stale until a change gives them some.
    if (right < left)
        m_boxesMayBeStale = false;
}

// Flattens the blocks into a list in time order, which PaintEvents can search by x, and finds the
// empty dates that boxes run across. The entries point into the row's boxes, so the list is valid
// only until the next change sets m_paintOrderStale.
void CScheduleRow::BuildPaintOrder()
{
    m_paintOrder.clear();
    m_paintOrder.reserve(GetCount());
    int32_t first = 0;
    int32_t last = 0;
    // Called for a block before its boxes: first and last are the block's x span within the row,
    // and every box of the block gets the same pair.
    auto enter = [&](BlockData& block) {
        first = m_scale.TimeToX(std::max(block.start.value, m_scale.GetFirstDate() + m_scale.GetDayStart()));
        last = m_scale.TimeToX(std::min(block.end.value, m_scale.GetLastDate() + m_scale.GetDayEnd()));
        return CBlockWalker::kEnter;
    };
    // Whether each shown date has moments, looked up once: only the dates
    // a box runs across can be empty.
    enum : uint8_t { kUnknown, kHasMoments, kEmpty };
    // One state is kept for each shown date, up to 4000 of them. Dates that no box runs across
    // stay kUnknown and are never looked up.
    const int64_t dates = std::max<int64_t>(0, (m_scale.GetLastDate() - m_scale.GetFirstDate()) / kSecondsPerDay + 1);
    std::vector<uint8_t> state(static_cast<size_t>(std::min<int64_t>(dates, 4000)), kUnknown);
    WalkBoxes(enter, [&](BlockData&, const EventInstance& instance, SREventData& box) {
        m_paintOrder.push_back(PaintedBox{first, last, &box, box.drawer.get()});
        const auto [from, to] = DatesRunAcross(m_scale, instance.start, instance.end);
        for (int64_t i = from; i <= to && i < static_cast<int64_t>(state.size()); ++i) {
            uint8_t& date = state[static_cast<size_t>(i)];
            if (date == kUnknown)
                date = DateHasMoments(m_scale.GetFirstDate() + i * kSecondsPerDay) ? kHasMoments : kEmpty;
        }
    });
    // Filled by rising index and thus in x order, as ForEachPieceAround needs. In the usual case
    // it stays empty and PaintEvents takes its short path.
    m_emptyDates.clear();
    for (size_t i = 0; i < state.size(); ++i)
        if (state[i] == kEmpty)
            m_emptyDates.push_back(DateCells(m_scale, static_cast<int64_t>(i)));
    m_paintOrderStale = false;
}

// Paints one box as clipped pieces on either side of the empty dates. For a box from 100 to 400
// with an empty date from 200 to 250, the pieces are 99 to 200 and 250 to 400; the second is
// painted from 100 so that it lines up, then again from 250 to show the text.
void CScheduleRow::PaintAroundEmptyDates(CDC& dc, const PaintedBox& box, const CEventFieldOptions& options,
                                         const CRect& area)
{
    const SREventData& dv = *box.data;
    CEventDrawer& drawer = *box.drawer;
    // The pieces begin at least one pixel left of the box and cover the whole block span, so a
    // clip does not cut off what the drawer puts just outside the box.
    const int32_t left = std::min(box.first, dv.x - 1);
    const int32_t boxRight = dv.x + drawer.BoxSize().cx;
    const int32_t right = std::max(box.last, boxRight);
    ForEachPieceAround(m_emptyDates, left, right, [&](int32_t from, int32_t to) {
        // A piece outside the painted area is left out: clipped to nothing,
        // a page or a preview would take the empty clip for none.
        if (std::max(from, area.left) >= std::min(to, area.right))
            return;
        // This clip lasts until the end of the piece; the text clip below is nested in it and is
        // undone first.
        const CPieceClip clip(dc, from, to, m_height);
        drawer.Paint(dc, dv.x, dv.y, drawer.GetFillColor(), drawer.GetTextColor(), options);
        // The box's text begins at its start: a piece after an empty date
        // shows it again from its own start (the first piece may be too
        // narrow to show any), inside the box's end frame.
        const int32_t textEnd = std::min(to, boxRight - drawer.EndFrameWidth());
        if (from > dv.x && from < textEnd) {
            const CPieceClip text(dc, from, textEnd, m_height);
            drawer.Paint(dc, from, dv.y, drawer.GetFillColor(), drawer.GetTextColor(), options);
        }
    });
}

void CScheduleRow::PaintEvents(CDC& dc, const CRect& clip)
{
    // The clip arrives in row coordinates, and a row that lies wholly above or below it is left
    // before the paint order is built.
    CRect area = clip;
    area.NormalizeRect();
    if (area.bottom <= 0 || area.top >= m_height)
        return;
    if (m_paintOrderStale)
        BuildPaintOrder();
    // Blocks are disjoint and in time order: the boxes that meet the clip
    // follow the first whose block reaches its left edge.
    auto box = std::lower_bound(m_paintOrder.begin(), m_paintOrder.end(), area.left,
                                [](const PaintedBox& each, int32_t left) { return each.last < left; });
    const CEventFieldOptions& options = GetFieldOptions();
    const auto end = m_paintOrder.end();
    // The loop below fetches the box six places ahead. The first six have nobody ahead of them to
    // do so and are fetched here. These are hints to the processor only and do not change what is
    // painted.
    constexpr ptrdiff_t kAhead = 6;
    for (auto ahead = box; ahead != end && ahead - box < kAhead; ++ahead) {
        __builtin_prefetch(ahead->data);
        ahead->drawer->PrefetchForPaint();
    }
    for (; box != end; ++box) {
        // first rises from block to block, so nothing after this box can meet the clip either.
        // Blocks that start at or beyond the row's width end the loop too.
        if (box->first >= area.right || box->first >= m_scale.GetWidth())
            break;
        if (end - box > kAhead) {
            __builtin_prefetch(box[kAhead].data);
            box[kAhead].drawer->PrefetchForPaint();
        }
        // A drawer's lines are fetched only two boxes ahead, when the earlier fetch has had time
        // to bring in the drawer itself.
        if (end - box > 2)
            box[2].drawer->PrefetchLinesForPaint();
        const SREventData& dv = *box->data;
        // A box still stale has no valid place for the present scale and height, so it is passed
        // over until FormatEvents has laid it out.
        if (dv.stale)
            continue;
        CEventDrawer& drawer = *box->drawer;
        if (!m_emptyDates.empty())
            PaintAroundEmptyDates(dc, *box, options, area);
        else
            drawer.Paint(dc, dv.x, dv.y, drawer.GetFillColor(), drawer.GetTextColor(), options);
    }
}

// Takes a point in row coordinates. Over an empty date it returns 0 with data null and leaves
// instance as it was, so callers must go by the result and not by instance.
int32_t CScheduleRow::HitTest(POINT point, EventInstance& instance, SREventData*& data)
{
    // A date the clock skipped holds nothing, under any box.
    if (m_paintOrderStale)
        BuildPaintOrder();
    for (const auto& [emptyLeft, emptyRight] : m_emptyDates)
        if (point.x >= emptyLeft && point.x < emptyRight) {
            data = nullptr;
            return 0;
        }
    // Only the first block that spans the point along time can hold it.
    bool inBlock = false;
    return HitTestBoxes(
        point,
        [&](BlockData& block) {
            if (inBlock)
                return CBlockWalker::kStop;
            // Both ends count as inside. With blocks from 10 to 50 and from 50 to 90, x 50 goes to
            // the first, and the walk stops when the second is reached.
            inBlock = m_scale.TimeToX(block.start.value) <= point.x && point.x <= m_scale.TimeToX(block.end.value);
            return inBlock ? CBlockWalker::kEnter : CBlockWalker::kSkip;
        },
        instance, data);
}

void CScheduleRow::EnumEventRects(CEventsReceiver& receiver)
{
    EnumBoxes(receiver, [this](BlockData& block) {
        return std::pair<int32_t, int32_t>(m_scale.TimeToX(block.start.value), m_scale.TimeToX(block.end.value));
    });
}

void CScheduleRow::CollectEventIDs(CIDList& ids)
{
    CollectEventIDsOfDay(ids, -1);
}

// Takes any moment of the day wanted, or a negative value for all days. An event matches by the
// date it starts or ends on, so one from 22:00 to midnight is found for both dates.
void CScheduleRow::CollectEventIDsOfDay(CIDList& ids, int64_t day)
{
    const int64_t midnight = day < 0 ? -1 : DayStartOf(day);
    CollectEventIDsWhere(ids, [midnight](const EventInstance& instance) {
        return midnight < 0 || DayStartOf(instance.start) == midnight || DayStartOf(instance.end) == midnight;
    });
}

// ---------------------------------------------------------------------------
// Geometry

int32_t RowGridGeometry::TotalHeight() const
{
    // Negative heights count as 0 here, in RowTop and in PointToCell; the three must agree or hits
    // and painted rows drift apart. The sum is kept in 64 bits and capped at the largest int32_t.
    int64_t total = 0;
    for (int32_t height : heights)
        total += std::max(0, height);
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// An index at or past the row count gives the total height. Callers rely on this to get the bottom
// of the last row as RowTop(first + count).
int32_t RowGridGeometry::RowTop(int32_t index) const
{
    int64_t top = 0;
    for (int32_t i = 0; i < index && i < static_cast<int32_t>(heights.size()); ++i)
        top += std::max(0, heights[static_cast<size_t>(i)]);
    return static_cast<int32_t>(std::min<int64_t>(top, INT32_MAX));
}

// Moves the point into the rows and makes y relative to its row. With heights 20 and 30, y 35
// becomes row 1 with y 15, and y 60 becomes row 1 with y 30 and the result false. GridCell's
// column holds the row index here.
bool RowGridGeometry::PointToCell(POINT& point, GridCell& cell) const
{
    bool clamped = false;
    if (point.y < 0) {
        point.y = 0;
        clamped = true;
    }
    const int32_t width = scale.GetWidth();
    if (point.x < 0 || point.x > width) {
        point.x = std::clamp(point.x, 0, std::max(0, width));
        clamped = true;
    }
    if (heights.empty()) {
        // Without rows the cell gets -1, which must not be used as an index; the false result
        // tells callers so.
        cell = GridCell{-1, RangeStart()};
        return false;
    }
    const auto count = static_cast<int32_t>(heights.size());
    int32_t row = 0;
    // Rows of height 0 are stepped over, because y is never below 0 here. A point on the border
    // between two rows belongs to the lower one.
    while (row < count && point.y >= std::max(0, heights[static_cast<size_t>(row)])) {
        point.y -= std::max(0, heights[static_cast<size_t>(row)]);
        ++row;
    }
    if (row == count) {
        row = count - 1;
        point.y = std::max(0, heights[static_cast<size_t>(row)]);
        clamped = true;
    }
    const int32_t cells = scale.GetCellCount();
    int32_t index = 0;
    // x equal to the width counts as inside, but the division then gives the number of cells; the
    // clamp brings it back to the last cell. The cell width stays fractional so that rounding
    // errors do not add up across the row.
    if (cells > 0 && width > 0)
        index = std::clamp(static_cast<int32_t>(point.x / (static_cast<double>(width) / cells)), 0, cells - 1);
    cell = GridCell{row, scale.CellStart(index)};
    return !clamped;
}

// ---------------------------------------------------------------------------
// CMultiRowCtrl

CMultiRowCtrl::CMultiRowCtrl(IRowGridOwner* owner, CBlockedEventsList::IOwner* blockOwner, QWidget* parent)
    : CScrollCtrl(parent), m_owner(owner), m_blockOwner(blockOwner)
{
    // Qt sends move events without a pressed button only when tracking is on.
    setMouseTracking(true);
    SetBackgroundBrush(CBrush::SysColor(COLOR_APPWORKSPACE));
}

CMultiRowCtrl::~CMultiRowCtrl()
{
    // The capture and the operation end before the rows do, so no mouse operation outlives the
    // rows it works on. The rows then go from last to first.
    if (GetCapture() == this)
        ReleaseCapture();
    m_operation.reset();
    while (!m_rows.empty())
        m_rows.pop_back();
}

// Builds a copy of the heights and the scale at each call. It does not follow later changes, so
// take a new one after a row has changed.
RowGridGeometry CMultiRowCtrl::Geometry() const
{
    RowGridGeometry geometry;
    geometry.heights.reserve(m_rows.size());
    for (const auto& row : m_rows)
        geometry.heights.push_back(row->GetHeight());
    geometry.scale = m_scale;
    return geometry;
}

CRect CMultiRowCtrl::ToClient(const CRect& logical) const
{
    CRect rect = logical;
    rect.NormalizeRect();
    // The origin is the negated scroll position, so adding it turns grid coordinates into client
    // pixels.
    rect.OffsetRect(m_originX, m_originY);
    return rect;
}

void CMultiRowCtrl::TellWholeRange()
{
    if (m_blockOwner == nullptr)
        return;
    // Reported without a list or a changed part, for changes to the set of rows itself, which are
    // not limited to one block.
    const TimeRange whole{CDateTime(m_scale.GetFirstDate() + m_scale.GetDayStart()),
                          CDateTime(m_scale.GetLastDate() + m_scale.GetDayEnd())};
    m_blockOwner->BlockChanged(nullptr, whole, nullptr);
}

int32_t CMultiRowCtrl::RowIndexOf(const CBlockedEventsList* list) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].get() == list)
            return static_cast<int32_t>(i);
    return -1;
}

// Invalidates the row's full height over the changed time, as a new number of lanes alters every
// box in the block. A list that is not among the rows causes no repaint but is still reported. The
// owner gets null for the list.
void CMultiRowCtrl::BlockChanged(CBlockedEventsList* list, const TimeRange& range, const TimeRange* changed)
{
    const int32_t index = RowIndexOf(list);
    if (index >= 0) {
        const int32_t top = Geometry().RowTop(index);
        const int64_t start = std::max(range.start.value, m_scale.GetFirstDate());
        const CRect rect(m_scale.TimeToX(start), top, m_scale.TimeToX(range.end.value),
                         top + m_rows[static_cast<size_t>(index)]->GetHeight());
        const CRect device = ToClient(rect);
        if (!device.IsRectEmpty())
            InvalidateRect(&device, true);
    }
    if (m_blockOwner != nullptr)
        m_blockOwner->BlockChanged(nullptr, range, changed);
}

// The row takes on the grid's scale and width before it joins. ReserveLeastWidth has to come after
// both, as it turns pixels into time through them. An index out of range is moved to the nearest
// end.
void CMultiRowCtrl::InsertRow(int32_t index, std::unique_ptr<CScheduleRow> row)
{
    index = std::clamp(index, 0, GetRowCount());
    const int64_t start = m_scale.GetFirstDate() + m_scale.GetDayStart();
    const int64_t end = m_scale.GetLastDate() + m_scale.GetDayEnd();
    // An event of no length shows as a box of one cell.
    row->SetZeroLengthExtent(m_scale.GetIncrement());
    row->SetTimeScale(start, end, m_scale.GetIncrement());
    row->SetWidth(m_scale.GetWidth());
    ReserveLeastWidth(*row);
    // Read before the row is moved into the vector. A row without height shifts nothing on screen,
    // so neither repaint nor scroll bars are needed for it.
    const bool hasHeight = row->GetHeight() != 0;
    m_rows.insert(m_rows.begin() + index, std::move(row));
    if (hasHeight) {
        InvalidateRows(index, GetRowCount() - index);
        UpdateScrollBars();
    }
    TellWholeRange();
}

void CMultiRowCtrl::RemoveRow(int32_t index)
{
    if (index < 0 || index >= GetRowCount())
        return;
    // Invalidated before the row goes, while the rectangle still covers its height; all rows below
    // move up into it.
    InvalidateRows(index, GetRowCount() - index);
    m_rows.erase(m_rows.begin() + index);
    UpdateScrollBars();
    TellWholeRange();
}

void CMultiRowCtrl::RemoveAllRows()
{
    while (!m_rows.empty())
        m_rows.pop_back();
    UpdateScrollBars();
    Invalidate(true);
    TellWholeRange();
}

// to is the row's index after the move. The rows between keep their order and the total height
// stays the same, so only that stretch is repainted: a move from 1 to 4 invalidates rows 1 to 4.
void CMultiRowCtrl::MoveRow(int32_t from, int32_t to)
{
    const int32_t count = GetRowCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    std::unique_ptr<CScheduleRow> moved = std::move(m_rows[static_cast<size_t>(from)]);
    m_rows.erase(m_rows.begin() + from);
    m_rows.insert(m_rows.begin() + to, std::move(moved));
    const int32_t low = std::min(from, to);
    InvalidateRows(low, std::max(from, to) - low + 1);
}

void CMultiRowCtrl::SetRowHeight(int32_t index, int32_t height)
{
    if (index < 0 || index >= GetRowCount())
        return;
    // Invalidated with the old height and again with the new one: the first covers what a
    // shrinking grid leaves behind, the second what a growing one newly takes up.
    InvalidateRows(index, GetRowCount() - index);
    m_rows[static_cast<size_t>(index)]->SetHeight(std::max(0, height));
    InvalidateRows(index, GetRowCount() - index);
    UpdateScrollBars();
}

// Turns the drawer's least width in pixels into time at the row's present scale, so that the list
// can keep that much room for a short event. The result holds for one scale and width only and
// must be renewed when either changes.
void CMultiRowCtrl::ReserveLeastWidth(CScheduleRow& row)
{
    CConversionDC screen(MM_TEXT, 0, 0);
    row.SetLeastExtent(TimeOfWidth(row.GetTimeScale(), row.NewEventDrawer()->MinimumWidth(screen.DC())));
}

void CMultiRowCtrl::SetTimeScale(int64_t start, int64_t end, int32_t increment)
{
    m_scale.SetRange(start, end, increment);
    // The range is read back from the grid's own scale, so that rows and grid work from the same
    // bounds.
    const int64_t from = m_scale.GetFirstDate() + m_scale.GetDayStart();
    const int64_t to = m_scale.GetLastDate() + m_scale.GetDayEnd();
    for (auto& row : m_rows) {
        row->SetZeroLengthExtent(increment);
        row->SetTimeScale(from, to, increment);
        ReserveLeastWidth(*row);
    }
    Invalidate(true);
}

void CMultiRowCtrl::SetWidth(int32_t width)
{
    m_scale.SetWidth(width);
    for (auto& row : m_rows) {
        // The row's width must be set first, because the least extent is worked out from its
        // scale.
        row->SetWidth(width);
        ReserveLeastWidth(*row);
    }
    UpdateScrollBars();
    Invalidate(true);
}

CRect CMultiRowCtrl::GetTotalRect() const
{
    return CRect(0, 0, m_scale.GetWidth(), Geometry().TotalHeight());
}

CRect CMultiRowCtrl::GetRowsRect(int32_t first, int32_t count) const
{
    const RowGridGeometry geometry = Geometry();
    return CRect(0, geometry.RowTop(first), m_scale.GetWidth(), geometry.RowTop(first + count));
}

// The range's end is exclusive both ways: last.column is the row after the last one, whose top is
// the bottom edge, and last.time is the moment at which the range ends.
CRect CMultiRowCtrl::RangeRect(const CellRange& range) const
{
    const RowGridGeometry geometry = Geometry();
    return CRect(m_scale.TimeToX(range.first.time), geometry.RowTop(range.first.column),
                 m_scale.TimeToX(range.last.time), geometry.RowTop(range.last.column));
}

CRect CMultiRowCtrl::GetSelectedRangeRect() const
{
    return RangeRect(m_range);
}

void CMultiRowCtrl::InvalidateRows(int32_t first, int32_t count)
{
    if (count <= 0)
        return;
    const CRect device = ToClient(GetRowsRect(first, count));
    if (!device.IsRectEmpty())
        InvalidateRect(&device, true);
}

POINT CMultiRowCtrl::ClampPoint(POINT point, const RECT& rect)
{
    // The edges are ordered first, since std::clamp needs its lower bound not to exceed the upper,
    // and the rect may come with its sides swapped.
    point.x = std::clamp(point.x, std::min(rect.left, rect.right), std::max(rect.left, rect.right));
    point.y = std::clamp(point.y, std::min(rect.top, rect.bottom), std::max(rect.top, rect.bottom));
    return point;
}

bool CMultiRowCtrl::CellAt(POINT device, POINT& logical, GridCell& cell) const
{
    logical = ToLogical(device);
    return PointToCell(logical, cell);
}

bool CMultiRowCtrl::GetTrackedRange(GridCell& first, GridCell& last) const
{
    CRect rect;
    if (!m_operation || !m_operation->GetTrackedRect(rect))
        return false;
    // Both corners are taken at the rect's top, so the two cells come from the row in which it
    // begins. The right edge is an end and not a cell, hence its time comes from EndTimeAt.
    // Without a tracked rect, first and last stay untouched.
    POINT a{rect.left, rect.top};
    POINT b{rect.right, rect.top};
    PointToCell(a, first);
    PointToCell(b, last);
    last.time = EndTimeAt(rect.right);
    return true;
}

// Gives the time at which a range ending at x ends. The end of one day's window and the start of
// the next share an x: with hours from 8:00 to 18:00, the edge between Monday and Tuesday reads as
// Tuesday 8:00 and is returned as Monday 18:00. The start of the first date has no day before it
// and stays.
int64_t RowEdgeEndTime(const CHTimeScale& scale, int32_t x)
{
    const int32_t cells = scale.GetCellCount();
    if (cells > 0 && x >= scale.GetCellWidth() * cells)
        return scale.GetLastDate() + scale.GetDayEnd();
    const int64_t time = scale.XToTime(x);
    const int64_t day = DayStartOf(time);
    if (time - day == scale.GetDayStart() && day > scale.GetFirstDate())
        return day - kSecondsPerDay + scale.GetDayEnd();
    return time;
}

void CMultiRowCtrl::GetExtent(CRect& extent)
{
    extent = GetTotalRect();
}

int32_t CMultiRowCtrl::GetHorzLineStep(int32_t minimum, int32_t maximum)
{
    const int32_t cells = m_scale.GetCellCount();
    // One step is one cell: an extent of 700 with 14 cells scrolls by 50. Without cells the step
    // is 0, which avoids a division by zero.
    return cells > 0 ? (maximum - minimum) / cells : 0;
}

int32_t CMultiRowCtrl::GetVertLineStep(int32_t, int32_t)
{
    return GetClientRect().Width() / 5;
}

void CMultiRowCtrl::ScrollTo(int32_t x, int32_t y)
{
    SetScrollPos(SB_HORZ, x);
    SetScrollPos(SB_VERT, y);
    const POINT origin{-x, -y};
    if (origin.x == m_originX && origin.y == m_originY)
        return;
    // The order matters. Pending paints are done at the old origin, and feedback is hidden before
    // its pixels would be moved along with the window. Only then does the origin change, and the
    // feedback is shown again at its new place.
    UpdateWindow();
    if (m_operation) {
        CClientDC dc(this);
        m_operation->HideFeedback(dc);
    }
    ScrollWindow(origin.x - m_originX, origin.y - m_originY);
    m_originX = origin.x;
    m_originY = origin.y;
    if (m_operation) {
        CClientDC dc(this);
        m_operation->ShowFeedback(dc);
    }
    // Told last, when the origin already matches the new position. A call that changes nothing
    // returns earlier and does not report.
    if (m_owner != nullptr)
        m_owner->OnGridScrolled(x, y);
}

// ---------------------------------------------------------------------------
// Selection

void CMultiRowCtrl::InvertSelectedEventRects(CDC& dc)
{
    // A box across a date the clock skipped is painted in pieces either
    // side of it, and is inverted so.
    std::vector<std::pair<int32_t, int32_t>> empty;
    // An eventID of 0 means that no event is selected, so there are no dates to look up.
    if (m_selectedEvent.eventID != 0) {
        const auto [from, to] = DatesRunAcross(m_scale, m_selectedEvent.start, m_selectedEvent.end);
        for (int64_t i = from; i <= to; ++i)
            if (!DateHasMoments(m_scale.GetFirstDate() + i * kSecondsPerDay))
                empty.push_back(DateCells(m_scale, i));
    }
    if (empty.empty()) {
        InvertInstanceBoxes<false>(dc, m_selectedEvent, m_rows);
        return;
    }
    // The clip is in grid coordinates here, so it must span all rows and not one. The pieces do
    // not overlap, so no pixel is inverted twice, which would undo the inversion. The extra 2 at
    // each side leaves room for frames at the row's ends.
    const int32_t height = std::max(GetTotalRect().Height(), 1);
    ForEachPieceAround(empty, -2, m_scale.GetWidth() + 2, [&](int32_t left, int32_t right) {
        const CPieceClip clip(dc, left, right, height);
        InvertInstanceBoxes<false>(dc, m_selectedEvent, m_rows);
    });
}

void CMultiRowCtrl::DrawOnGrid(const std::function<void(CDC&)>& draw)
{
    CClientDC dc(this);
    CDCOriginScope scope(dc, m_originX, m_originY, MM_TEXT);
    draw(dc);
}

void CMultiRowCtrl::SelectTime(int64_t start, int64_t length)
{
    // Runs over all rows: the end cell names the row after the last, as RangeRect expects.
    SetSelectedRange(GridCell{0, start}, GridCell{GetRowCount(), start + length});
}

void CMultiRowCtrl::RemoveEvent(int32_t eventID)
{
    // The selection is cleared while the rows still hold its boxes, which InvertSelectedEventRects
    // looks up in m_rows.
    if (m_selectedEvent.eventID == eventID)
        ClearSelection();
    const CEventIdIsCondition condition(eventID);
    for (auto& row : m_rows)
        row->DeleteEventsIf(condition);
}

// Returns true for any point inside the rows, with instance.eventID 0 when no event lies there;
// its other fields then keep their old values. A point outside returns false before GetRow is
// reached, so a grid without rows is never indexed with -1.
bool CMultiRowCtrl::EventAtPoint(POINT device, EventInstance& instance)
{
    POINT logical;
    GridCell cell;
    if (!CellAt(device, logical, cell))
        return false;
    if (m_owner != nullptr)
        m_owner->HighlightTime(cell.time);
    CScheduleRow::SREventData* data = nullptr;
    EventInstance hit;
    if (GetRow(cell.column).HitTest(logical, hit, data) == 0)
        instance.eventID = 0;
    else
        instance = hit;
    return true;
}

// ---------------------------------------------------------------------------
// Painting

void CMultiRowCtrl::Draw(CDC& dc)
{
    // The clip box is in grid coordinates, as the callers have set the origin. It is never empty
    // past this point, so FormatEvents below gets left <= right and lays out only what meets the
    // clip.
    CRect clip = dc.GetClipBox();
    clip.NormalizeRect();
    if (clip.IsRectEmpty())
        return;
    const int saved = dc.SaveDC();
    const CBrush even = CBrush::SysColor(COLOR_WINDOW);
    const CBrush odd(kRowOddFill);
    const CPen cellPen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    const CPen dayPen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    dc.SelectObject(even);
    dc.SelectObject(cellPen);
    dc.SelectObject(m_font);
    {
        // Boxes are laid out when they first show: a load of many days lays
        // out none of those out of sight. An event in several rows is
        // described once.
        std::optional<CFormattingNotice> notice;
        // Lives across all rows of the layout pass, which is why that pass is kept apart from the
        // painting below.
        const CEventBoxContentScope shared;
        int32_t rowTop = 0;
        for (auto& row : m_rows) {
            const int32_t height = row->GetHeight();
            if (height > 0 && rowTop < clip.bottom && rowTop + height > clip.top && row->HasStaleBoxes()) {
                if (!notice)
                    notice.emplace();
                row->FormatEvents(dc, clip.left, clip.right);
            }
            rowTop += std::max(0, height);
        }
    }

    const int32_t width = m_scale.GetWidth();
    const int32_t cells = m_scale.GetCellCount();
    const int32_t perDay = m_scale.GetCellsPerDay();
    const double step = cells > 0 ? static_cast<double>(width) / cells : 0.0;
    const CPoint windowOrg = dc.GetWindowOrg();
    // A row's background: its fill and the cell and day lines, in row
    // coordinates.
    const int32_t firstLine = step > 0 ? std::max(1, static_cast<int32_t>(clip.left / step)) : 1;
    const auto lineIsShown = [&](int32_t k) { return step > 0 && k * step < width && k * step <= clip.right + step; };
    const auto linePen = [&](int32_t k) -> const CPen& { return (k - 1) % perDay == perDay - 1 ? dayPen : cellPen; };
    const auto paintBackground = [&](CDC& target, const CBrush& fill, int32_t height) {
        target.FillRect(CRect(0, 0, width, height), fill);
        for (int32_t k = firstLine; lineIsShown(k); ++k) {
            // The line takes the last pixel of the cell before it.
            const auto x = static_cast<int32_t>(k * step) - 1;
            target.SelectObject(linePen(k));
            target.MoveTo(x, 0);
            target.LineTo(x, height - 1);
        }
    };
    // The boxes are outlined with the pen the lines leave selected.
    int32_t lastLine = firstLine;
    while (lineIsShown(lastLine))
        ++lastLine;
    const CPen& boxPen = lastLine > firstLine ? linePen(lastLine - 1) : cellPen;
    // Rows of one fill and height have the same background within the clip:
    // on a window's image it is painted once and copied to the others.
    const QPaintEngine* engine = dc.GetPainter()->paintEngine();
    // The copy relies on one logical unit being one pixel, which holds in MM_TEXT. Other devices
    // get each background drawn directly.
    const bool copyBackgrounds = engine != nullptr && engine->type() == QPaintEngine::Raster &&
                                 dc.GetMapMode() == MM_TEXT && !dc.IsPrinter();
    const int32_t stripLeft = std::max(0, clip.left);
    const int32_t stripRight = std::min(width, clip.right);
    struct BackgroundStrip {
        bool odd;
        int32_t height;
        QImage image;
    };
    std::vector<BackgroundStrip> strips;
    int32_t top = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        CScheduleRow& row = *m_rows[i];
        const int32_t height = row.GetHeight();
        // Rows without height are skipped but still count in i, so the fill follows a row's index
        // and not its place among the visible ones.
        if (height <= 0)
            continue;
        if (top >= clip.bottom)
            break;
        if (top + height <= clip.top) {
            top += height;
            continue;
        }
        // Shifts the origin so that y 0 is the row's top; everything up to the bottom line is
        // drawn in row coordinates.
        dc.SetWindowOrg(windowOrg.x, windowOrg.y - top);
        const bool oddRow = i % 2 != 0;
        if (!copyBackgrounds || stripRight <= stripLeft) {
            paintBackground(dc, oddRow ? odd : even, height);
        } else {
            auto strip = std::find_if(strips.begin(), strips.end(), [&](const BackgroundStrip& each) {
                return each.odd == oddRow && each.height == height;
            });
            if (strip == strips.end()) {
                QImage image(stripRight - stripLeft, height, QImage::Format_RGB32);
                {
                    // The inner scope ends the painting on the image before the image is moved and
                    // drawn. The origin at stripLeft lets paintBackground use the same x values as
                    // on the window.
                    CDC stripDC(&image);
                    stripDC.SetWindowOrg(stripLeft, 0);
                    paintBackground(stripDC, oddRow ? odd : even, height);
                }
                strips.push_back(BackgroundStrip{oddRow, height, std::move(image)});
                strip = strips.end() - 1;
            }
            dc.DrawImage(stripLeft, 0, strip->image);
            // Drawing the image leaves the DC's pen as it was, so the pen that drawing the lines
            // would have left is selected here. Otherwise copied rows would outline their boxes
            // differently.
            dc.SelectObject(boxPen);
        }
        CRect rowClip = clip;
        rowClip.OffsetRect(0, -top);
        row.PaintEvents(dc, rowClip);
        // Drawn after the events, so the line between rows stays visible over boxes that reach the
        // bottom.
        dc.SelectObject(cellPen);
        dc.MoveTo(0, height - 1);
        dc.LineTo(width, height - 1);
        top += height;
    }
    // Selection and feedback are in grid coordinates, so the row shift is undone first. They come
    // after all rows because inverting works on the pixels already there.
    dc.SetWindowOrg(windowOrg.x, windowOrg.y);

    InvertSelection(dc);
    if (m_operation)
        m_operation->ShowFeedback(dc);
    dc.RestoreDC(saved);
}

void CMultiRowCtrl::SetFont(const CFont& font)
{
    // The font decides the boxes' layout, so a new one makes every row stale; setting the same
    // font again costs nothing.
    if (font.GetLogFont() == m_font.GetLogFont())
        return;
    m_font = font;
    for (auto& row : m_rows)
        row->InvalidateLayout();
    Invalidate(true);
}

void CMultiRowCtrl::OnPaint(CDC& dc)
{
    CDCOriginScope scope(dc, m_originX, m_originY, MM_TEXT);
    Draw(dc);
}

void CMultiRowCtrl::OnEraseBkgnd(CDC& dc)
{
    CDCOriginScope scope(dc, m_originX, m_originY, MM_TEXT);
    CTwoRectOp::CFiller filler(dc, CBrush::SysColor(COLOR_APPWORKSPACE));
    // The rows' area is passed along with the clip box, as Draw fills each row's background
    // itself.
    CTwoRectOp(dc.GetClipBox(), GetTotalRect()).ForEachBand(filler);
}
