/*
 * Places the events of one day in a column, mapping time of day to y and the lanes of overlapping
 * events to x. The date, shown hours, height and width are the shared state; changing the hours or
 * a size invalidates the layout, and FormatEvents then turns blocks and lanes into box rectangles.
 * With day strips on, it first finds the lanes holding long events and gives them narrow strips at
 * the left. Painting, hit testing and enumeration walk the same blocks. The height may be negative
 * for an axis that runs upward, so positions are multiplied by its sign before they are compared.
 */
#include "views/framework/ScheduleColumn.h"

#include <algorithm>
#include <unordered_map>

#include "model/RangeRule.h"
#include "views/framework/HTimeScale.h"
#include "views/framework/TimeAxis.h"
#include "views/framework/ViewData.h"

namespace {

// A time range along the axis, with positions made to grow down the column.
struct AxisSpan {
    int32_t low;
    int32_t high;
};

// With a sign of -1, the positions -200 and -50 become the span 50 to 200, so low is the end
// nearer the column's start for either direction.
AxisSpan Along(int32_t a, int32_t b, int32_t sign)
{
    return AxisSpan{std::min(a * sign, b * sign), std::max(a * sign, b * sign)};
}

}  // namespace

namespace {

// A box from x to right across its column; along the time axis as
// LayOutEventBox says.
EventBoxGeometry LayOutEventBoxAcross(const EventInstance& instance, int64_t date, int64_t start, int64_t end,
                                      int32_t height, int32_t x, int32_t right, int64_t latest, int64_t earliest)
{
    EventBoxGeometry box;
    // The event is cut to the shown hours first. The limits latest and earliest are offsets from
    // the date and can narrow it further; zero means no limit.
    int64_t from = std::max(instance.start, date + start);
    int64_t to = std::min(instance.end, date + end);
    if (latest != 0)
        to = std::min(to, date + latest);
    if (earliest != 0)
        from = std::max(from, date + earliest);
    // Compared with the cut times, so a limit sets these flags just as the shown hours do. An
    // event from 8:00 to 12:00 in a column starting at 9:00 has startCut set.
    box.endCut = instance.end > to;
    box.startCut = instance.start < from;
    const int32_t y = MapTimeToAxis(from - date, start, end, height);
    const int32_t bottom = MapTimeToAxis(to - date, start, end, height);
    box.rect = CRect(x, y, right, bottom);
    // The sign makes the extent positive for both axis directions. A box of no height, or one
    // turned over because the event lies outside the range, is not drawable.
    box.drawable = static_cast<int64_t>(bottom - y) * AxisSign(height) > 0;
    return box;
}

// A strip's width: a sixth of the column, at least enough for a colour
// mark and at most an icon's width.
constexpr int32_t kStripMin = 8;
constexpr int32_t kStripMax = 24;
constexpr int64_t kColumnDay = 86400;

}  // namespace

EventBoxGeometry LayOutEventBox(const EventInstance& instance, int64_t date, int64_t start, int64_t end,
                                int32_t height, int32_t width, int32_t lane, int32_t span, int32_t lanes,
                                int64_t latest, int64_t earliest)
{
    // At least one lane, to avoid dividing by zero. Neighbours share their edge, so rounding
    // leaves no gap: a width of 100 in three lanes gives 0 to 33, 33 to 66 and 66 to 100.
    const int64_t laneCount = std::max(lanes, 1);
    const auto x = static_cast<int32_t>(int64_t{width} * lane / laneCount);
    const auto right = static_cast<int32_t>(int64_t{width} * (lane + span) / laneCount);
    return LayOutEventBoxAcross(instance, date, start, end, height, x, right, latest, earliest);
}

// Returns the left and right of a box when some lanes are strips. With width 240, strip width 24
// and the first of three lanes a strip, the lanes take 0 to 24, 24 to 132 and 132 to 240.
std::pair<int32_t, int32_t> StripLaneExtent(int32_t width, int32_t stripWidth, const std::vector<bool>& strip,
                                            int32_t lane, int32_t span)
{
    const auto lanes = static_cast<int32_t>(strip.size());
    const auto strips = static_cast<int32_t>(std::count(strip.begin(), strip.end(), true));
    const auto even = [](int32_t from, int32_t total, int32_t extent, int32_t index, int32_t cover) {
        const int64_t shared = std::max(total, 1);
        return std::pair<int32_t, int32_t>(from + static_cast<int32_t>(int64_t{extent} * index / shared),
                                           from + static_cast<int32_t>(int64_t{extent} * (index + cover) / shared));
    };
    // A block with no strips, or with nothing else, shares the whole width evenly. A lane outside
    // the list also ends here, before it could be used as an index.
    if (strips == 0 || strips == lanes || lane < 0 || lane >= lanes)
        return even(0, lanes, width, lane, span);
    // All strips together take at most half the width: four strips in a width of 100 get 12 each,
    // even if stripWidth is larger.
    const int32_t each = std::max(0, std::min(stripWidth, width / 2 / strips));
    // Turns the lane number into a place among its own kind: strips count the strips before them,
    // the others subtract those strips.
    const auto before = static_cast<int32_t>(std::count(strip.begin(), strip.begin() + lane, true));
    if (strip[static_cast<size_t>(lane)])
        return {before * each, (before + 1) * each};
    const int32_t left = strips * each;
    // A span may reach over strip lanes free at its time; it widens over the
    // meetings' lanes it covers only.
    const auto last = std::min(lanes, lane + std::max(span, 1));
    // With a strip in the middle of three lanes, a span of 3 from the first lane covers two lanes,
    // which is all the room beside the strip.
    const auto covered = static_cast<int32_t>(std::count(strip.begin() + lane, strip.begin() + last, false));
    return even(left, lanes - strips, width - left, lane - before, covered);
}

CScheduleColumn::CScheduleColumn(IOwner* owner, int64_t date, bool, const ViewData& data)
    : CEventBoxesList(owner, data, 0), m_date(DayStartOf(date))
{
}

CScheduleColumn::~CScheduleColumn() = default;

void CScheduleColumn::SetDate(int64_t date)
{
    // The events held belong to the old day, so they go before the date changes.
    RemoveAll();
    m_date = DayStartOf(date);
    SetRoom(m_date, m_date, m_start, m_end);
}

void CScheduleColumn::SetTimeRange(int64_t start, int64_t end)
{
    m_start = start;
    m_end = end;
    SetRoom(m_date, m_date, m_start, m_end);
    InvalidateLayout();
}

void CScheduleColumn::SetHeight(int32_t height)
{
    if (height == m_height)
        return;
    m_height = height;
    InvalidateLayout();
}

void CScheduleColumn::SetWidth(int32_t width)
{
    if (width == m_width)
        return;
    m_width = width;
    InvalidateLayout();
}

// Takes seconds from the day's midnight, not a full moment; callers subtract m_date first.
int32_t CScheduleColumn::TimeToY(int64_t timeOfDay) const
{
    return MapTimeToAxis(timeOfDay, m_start, m_end, m_height);
}

void CScheduleColumn::SetDayEventStrips(bool on)
{
    if (on == m_dayStrips)
        return;
    m_dayStrips = on;
    InvalidateLayout();
}

// With 8:00 to 18:00 shown, an event over exactly those hours takes a strip and one from 9:00 to
// 18:00 does not. Crossing midnight is enough by itself, but ending right at midnight is not
// crossing it.
bool CScheduleColumn::TakesDayStrip(const EventInstance& instance) const
{
    const bool coversShownHours = instance.start <= m_date + m_start && instance.end >= m_date + m_end;
    const bool severalDays = instance.start < m_date || instance.end > m_date + kColumnDay;
    return coversShownHours || severalDays;
}

bool CScheduleColumn::HasEventsBefore() const
{
    // Of the day's events, those that do not reach the shown hours: one of
    // no length at their first moment is in them, one at midnight is not.
    const Instances& events = GetEvents();
    return std::any_of(events.begin(), events.end(), [&](const Entry& entry) {
        return (entry.second->flags & kVisibleBit) != 0 &&
               OccurrenceReaches(entry.first.start, entry.first.end, m_date) &&
               !OccurrenceReaches(entry.first.start, entry.first.end, m_date + m_start);
    });
}

bool CScheduleColumn::HasEventsAfter() const
{
    const Instances& events = GetEvents();
    return std::any_of(events.begin(), events.end(), [&](const Entry& entry) {
        // An event starting exactly at the shown end counts, and one that began earlier and runs
        // on does not: with an end of 18:00, 18:00 to 19:00 counts but 17:00 to 19:00 does not.
        return (entry.second->flags & kVisibleBit) != 0 && entry.first.start >= m_date + m_end &&
               entry.first.start < m_date + kColumnDay;
    });
}

EventInstance CScheduleColumn::BoxSpan(const EventInstance& instance) const
{
    // A box in the column's last cell takes that cell's room (SetRoom); one
    // that runs on past the end still shows as cut.
    EventInstance span = instance;
    const TimeRange range = BlockRange(instance);
    span.start = range.start.value;
    span.end = range.end.value;
    return span;
}

// Works in two passes, because the width of a lane depends on every event of its block and so must
// be known before the first box is placed.
void CScheduleColumn::FormatWithDayStrips(CDC& dc, int64_t latest, int64_t earliest)
{
    // Which lanes of each block hold an event that takes a strip;
    // LayOutBlocks first, so that the lanes are the ones FormatBoxes uses.
    LayOutBlocks();
    std::unordered_map<const BlockData*, std::vector<bool>> strips;
    auto every = [](BlockData&) { return CBlockWalker::kEnter; };
    WalkBoxes(every, [&](BlockData& block, const EventInstance& instance, const EventDV& dv) {
        // One such event makes its whole lane a strip, so a shorter event in the same lane gets
        // the narrow width too.
        if (!TakesDayStrip(instance))
            return;
        std::vector<bool>& lanes = strips[&block];
        // The first event sizes the list; for later events of the block the size is the same and
        // the flags already set are kept.
        lanes.resize(static_cast<size_t>(std::max(static_cast<BlockDV&>(block).lanes, 1)));
        if (dv.lane >= 0 && static_cast<size_t>(dv.lane) < lanes.size())
            lanes[static_cast<size_t>(dv.lane)] = true;
    });
    // A column 96 wide gets strips of 16, one 30 wide gets 8 and one 600 wide gets 24.
    const int32_t stripWidth = std::clamp(m_width / 6, kStripMin, kStripMax);
    FormatBoxes(
        dc, every,
        [&](BlockData& block, const EventInstance& instance, const EventDV& dv) {
            // A block without strip events has no entry and is laid out as if strips were off.
            const auto found = strips.find(&block);
            if (found == strips.end())
                return LayOutEventBox(BoxSpan(instance), m_date, m_start, m_end, m_height, m_width, dv.lane,
                                      dv.span, static_cast<BlockDV&>(block).lanes, latest, earliest);
            const auto [x, right] = StripLaneExtent(m_width, stripWidth, found->second, dv.lane, dv.span);
            return LayOutEventBoxAcross(BoxSpan(instance), m_date, m_start, m_end, m_height, x, right, latest,
                                        earliest);
        },
        m_ownColumn);
}

void CScheduleColumn::FormatEvents(CDC& dc, int64_t latest, int64_t earliest)
{
    if (m_dayStrips) {
        FormatWithDayStrips(dc, latest, earliest);
        return;
    }
    FormatBoxes(
        dc, [](BlockData&) { return CBlockWalker::kEnter; },
        [&](BlockData& block, const EventInstance& instance, const EventDV& dv) {
            return LayOutEventBox(BoxSpan(instance), m_date, m_start, m_end, m_height, m_width, dv.lane, dv.span,
                                  static_cast<BlockDV&>(block).lanes, latest, earliest);
        },
        m_ownColumn);
}

void CScheduleColumn::PaintEvents(CDC& dc, const CRect& clip)
{
    CRect area = clip;
    // The clip may arrive with its edges swapped, so it is put in order before the tests below.
    area.NormalizeRect();
    if (area.right <= 0 || area.left >= m_width)
        return;
    const int32_t sign = AxisSign(m_height);
    const AxisSpan along = Along(area.top, area.bottom, sign);
    PaintBoxes(dc, [&](BlockData& block) {
        // A short box in the last cell reaches back from the column's end
        // (BoxSpan), by a cell or the least extent; that keeps the blocks in
        // order.
        const int64_t reach = std::max(GetZeroLengthExtent(), GetLeastExtent());
        // With an end of 18:00 and a reach of 1800 seconds, a block starting at 17:50 is treated
        // as starting at 17:30, while one starting at 10:00 keeps its time.
        const int64_t boxStart = std::min(block.start.value, m_date + m_end - reach);
        const int64_t from = std::max(boxStart, m_date + m_start) - m_date;
        const int64_t to = std::min(block.end.value, m_date + m_end) - m_date;
        const int32_t first = TimeToY(from) * sign;
        const int32_t last = TimeToY(to) * sign;
        // Blocks come in time order, so once one begins past the clip or the column's end, the
        // later ones do too and the walk stops. A block that ends before the clip is merely
        // skipped, as later ones may still reach it.
        if (first > along.high || first >= m_height * sign)
            return CBlockWalker::kStop;
        return last < along.low ? CBlockWalker::kSkip : CBlockWalker::kEnter;
    });
}

int32_t CScheduleColumn::HitTest(POINT point, EventInstance& instance, EventDV*& data)
{
    return HitTestBoxes(
        point, [](BlockData&) { return CBlockWalker::kEnter; }, instance, data);
}

void CScheduleColumn::EnumEventRects(CEventsReceiver& receiver)
{
    // Each block reports its extent cut to the shown hours, so a block starting before m_start
    // begins at the column's first position.
    EnumBoxes(receiver, [this](BlockData& block) {
        return std::pair<int32_t, int32_t>(TimeToY(std::max(block.start.value - m_date, m_start)),
                                           TimeToY(std::min(block.end.value - m_date, m_end)));
    });
}

void CScheduleColumn::CollectEventIDs(CIDList& ids)
{
    CollectEventIDsWhere(ids, [](const EventInstance&) { return true; });
}
