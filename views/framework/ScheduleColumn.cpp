#include "views/framework/ScheduleColumn.h"

#include <algorithm>

#include "views/framework/HTimeScale.h"
#include "views/framework/TimeAxis.h"
#include "views/framework/ViewData.h"

namespace {

constexpr uint8_t kMaySeeContents = 0x08;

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
    : CBlockedEventsList(owner), m_date(DayStartOf(date)), m_options(data, 0)
{
}

CScheduleColumn::~CScheduleColumn() = default;

std::unique_ptr<CEventsSet::EventData> CScheduleColumn::NewEventData()
{
    return std::make_unique<EventDV>(NewEventDrawer());
}

std::unique_ptr<CBlockedEventsList::BlockData> CScheduleColumn::NewBlockData()
{
    return std::make_unique<BlockDV>();
}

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

void CScheduleColumn::InvalidateLayout()
{
    for (const auto& entry : GetEvents())
        static_cast<EventDV&>(*entry.second).stale = true;
}

int32_t CScheduleColumn::TimeToY(int64_t timeOfDay) const
{
    return MapTimeToAxis(timeOfDay, m_start, m_end, m_height);
}

void CScheduleColumn::FormatEvents(CDC& dc, int64_t latest, int64_t earliest)
{
    LayOutBlocks();
    struct Formatter : CBlockWalker {
        CScheduleColumn& column;
        CDC& dc;
        int64_t latest;
        int64_t earliest;
        Formatter(CScheduleColumn& c, CDC& d, int64_t l, int64_t e) : column(c), dc(d), latest(l), earliest(e) {}
        Visit OnBlock(BlockData&) override { return kEnter; }
        void OnInstance(BlockData& block, const EventInstance& instance, EventData& data) override
        {
            auto& dv = static_cast<EventDV&>(data);
            if (!dv.stale)
                return;
            const EventBoxGeometry box =
                LayOutEventBox(instance, column.m_date, column.m_start, column.m_end, column.m_height, column.m_width,
                               dv.lane, dv.span, static_cast<BlockDV&>(block).lanes, latest, earliest);
            if (!box.drawable)
                return;
            dv.x = box.rect.left;
            dv.y = box.rect.top;
            dv.drawer->Draw(instance, dc, box.rect.Width(), box.rect.bottom - box.rect.top, column.m_options,
                            (dv.flags & kMaySeeContents) != 0, column.m_ownColumn, false);
            dv.drawer->SetCuts(box.endCut, box.startCut);
            dv.stale = false;
        }
    } formatter(*this, dc, latest, earliest);
    WalkBlocks(formatter);
}

void CScheduleColumn::PaintEvents(CDC& dc, const CRect& clip)
{
    CRect area = clip;
    area.NormalizeRect();
    if (area.right <= 0 || area.left >= m_width)
        return;
    struct Painter : CBlockWalker {
        CScheduleColumn& column;
        CDC& dc;
        AxisSpan clip;
        int32_t sign;
        Painter(CScheduleColumn& c, CDC& d, AxisSpan s, int32_t g) : column(c), dc(d), clip(s), sign(g) {}
        Visit OnBlock(BlockData& block) override
        {
            const int64_t from = std::max(block.start.value, column.m_date + column.m_start) - column.m_date;
            const int64_t to = std::min(block.end.value, column.m_date + column.m_end) - column.m_date;
            const int32_t first = column.TimeToY(from) * sign;
            const int32_t last = column.TimeToY(to) * sign;
            if (first > clip.high || first >= column.m_height * sign)
                return kStop;
            return last < clip.low ? kSkip : kEnter;
        }
        void OnInstance(BlockData&, const EventInstance&, EventData& data) override
        {
            auto& dv = static_cast<EventDV&>(data);
            if (dv.stale)
                return;
            CEventDrawer& drawer = *dv.drawer;
            drawer.Paint(dc, dv.x, dv.y, drawer.GetFillColor(), drawer.GetTextColor(), column.m_options);
        }
    };
    const int32_t sign = AxisSign(m_height);
    Painter painter(*this, dc, Along(area.top, area.bottom, sign), sign);
    WalkBlocks(painter);
}

int32_t CScheduleColumn::HitTest(POINT point, EventInstance& instance, EventDV*& data)
{
    struct Hitter : CBlockWalker {
        POINT point;
        EventDV* dv = nullptr;
        EventInstance hit;
        Visit OnBlock(BlockData&) override { return dv != nullptr ? kStop : kEnter; }
        void OnInstance(BlockData&, const EventInstance& instance, EventData& data) override
        {
            auto& box = static_cast<EventDV&>(data);
            if (dv != nullptr || box.stale)
                return;
            CRect rect(box.x, box.y, box.x + box.drawer->GetWidth(), box.y + box.drawer->GetHeight());
            rect.NormalizeRect();
            if (rect.PtInRect(point)) {
                hit = instance;
                dv = &box;
            }
        }
    } hitter;
    hitter.point = point;
    WalkBlocks(hitter);
    data = hitter.dv;
    if (hitter.dv == nullptr)
        return 0;
    instance = hitter.hit;
    const int32_t area = hitter.dv->drawer->HitTest(POINT{point.x - hitter.dv->x, point.y - hitter.dv->y});
    return area >= 1 && area <= 7 ? area + 1 : 1;
}

void CScheduleColumn::EnumEventRects(CEventsReceiver& receiver)
{
    struct Enumerator : CBlockWalker {
        CScheduleColumn& column;
        CEventsReceiver& receiver;
        int32_t yStart = 0;
        int32_t yEnd = 0;
        Enumerator(CScheduleColumn& c, CEventsReceiver& r) : column(c), receiver(r) {}
        Visit OnBlock(BlockData& block) override
        {
            yStart = column.TimeToY(std::max(block.start.value - column.m_date, column.m_start));
            yEnd = column.TimeToY(std::min(block.end.value - column.m_date, column.m_end));
            return kEnter;
        }
        void OnInstance(BlockData& block, const EventInstance& instance, EventData& data) override
        {
            const auto& dv = static_cast<EventDV&>(data);
            const CRect box = dv.stale ? CRect()
                                       : CRect(dv.x, dv.y, dv.x + dv.drawer->GetWidth(), dv.y + dv.drawer->GetHeight());
            receiver.Receive(block, yStart, yEnd, instance, box);
        }
    } enumerator(*this, receiver);
    WalkBlocks(enumerator);
}

void CScheduleColumn::CollectEventIDs(CIDList& ids)
{
    struct Collector : CBlockWalker {
        CIDList& ids;
        explicit Collector(CIDList& list) : ids(list) {}
        Visit OnBlock(BlockData&) override { return kEnter; }
        void OnInstance(BlockData&, const EventInstance& instance, EventData&) override { ids.Add(instance.eventID); }
    } collector(ids);
    WalkBlocks(collector);
}
