#include "views/framework/ScheduleColumn.h"

#include <algorithm>

#include "views/framework/HTimeScale.h"
#include "views/framework/TimeAxis.h"
#include "views/framework/ViewData.h"

namespace {

// A time range along the axis, with positions made to grow down the column.
struct AxisSpan {
    int32_t low;
    int32_t high;
};

AxisSpan Along(int32_t a, int32_t b, int32_t sign)
{
    return AxisSpan{std::min(a * sign, b * sign), std::max(a * sign, b * sign)};
}

}  // namespace

EventBoxGeometry LayOutEventBox(const EventInstance& instance, int64_t date, int64_t start, int64_t end,
                                int32_t height, int32_t width, int32_t lane, int32_t span, int32_t lanes,
                                int64_t latest, int64_t earliest)
{
    EventBoxGeometry box;
    int64_t from = std::max(instance.start, date + start);
    int64_t to = std::min(instance.end, date + end);
    if (latest != 0)
        to = std::min(to, date + latest);
    if (earliest != 0)
        from = std::max(from, date + earliest);
    box.endCut = instance.end > to;
    box.startCut = instance.start < from;
    const int64_t laneCount = std::max(lanes, 1);
    const auto x = static_cast<int32_t>(int64_t{width} * lane / laneCount);
    const auto right = static_cast<int32_t>(int64_t{width} * (lane + span) / laneCount);
    const int32_t y = MapTimeToAxis(from - date, start, end, height);
    const int32_t bottom = MapTimeToAxis(to - date, start, end, height);
    box.rect = CRect(x, y, right, bottom);
    box.drawable = static_cast<int64_t>(bottom - y) * AxisSign(height) > 0;
    return box;
}

CScheduleColumn::CScheduleColumn(IOwner* owner, int64_t date, bool, const ViewData& data)
    : CEventBoxesList(owner, data, 0), m_date(DayStartOf(date))
{
}

CScheduleColumn::~CScheduleColumn() = default;

void CScheduleColumn::SetDate(int64_t date)
{
    RemoveAll();
    m_date = DayStartOf(date);
}

void CScheduleColumn::SetTimeRange(int64_t start, int64_t end)
{
    m_start = start;
    m_end = end;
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

int32_t CScheduleColumn::TimeToY(int64_t timeOfDay) const
{
    return MapTimeToAxis(timeOfDay, m_start, m_end, m_height);
}

void CScheduleColumn::FormatEvents(CDC& dc, int64_t latest, int64_t earliest)
{
    FormatBoxes(
        dc, [](BlockData&) { return CBlockWalker::kEnter; },
        [&](BlockData& block, const EventInstance& instance, const EventDV& dv) {
            return LayOutEventBox(instance, m_date, m_start, m_end, m_height, m_width, dv.lane, dv.span,
                                  static_cast<BlockDV&>(block).lanes, latest, earliest);
        },
        m_ownColumn);
}

void CScheduleColumn::PaintEvents(CDC& dc, const CRect& clip)
{
    CRect area = clip;
    area.NormalizeRect();
    if (area.right <= 0 || area.left >= m_width)
        return;
    const int32_t sign = AxisSign(m_height);
    const AxisSpan along = Along(area.top, area.bottom, sign);
    PaintBoxes(dc, [&](BlockData& block) {
        const int64_t from = std::max(block.start.value, m_date + m_start) - m_date;
        const int64_t to = std::min(block.end.value, m_date + m_end) - m_date;
        const int32_t first = TimeToY(from) * sign;
        const int32_t last = TimeToY(to) * sign;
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
    EnumBoxes(receiver, [this](BlockData& block) {
        return std::pair<int32_t, int32_t>(TimeToY(std::max(block.start.value - m_date, m_start)),
                                           TimeToY(std::min(block.end.value - m_date, m_end)));
    });
}

void CScheduleColumn::CollectEventIDs(CIDList& ids)
{
    CollectEventIDsWhere(ids, [](const EventInstance&) { return true; });
}
