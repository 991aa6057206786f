// CScheduleColumn: one column of a column grid (a name of the day view, a
// day of the week view, a column of a printed day): its event instances
// grouped into blocks and lanes (CBlockedEventsList) on a time axis that
// runs from the grid's range start at 0 to its range end at the column's
// height, with one event box per instance.
//
// Each instance keeps its box geometry and its drawer's layout; a change of
// range, height, width or lanes marks the boxes stale, and FormatEvents lays
// out only the stale ones, so painting twice never lays out twice.
#pragma once

#include <cstdint>
#include <memory>

#include "model/IDList.h"
#include "platform/ui/DC.h"
#include "views/framework/BlockedEventsList.h"
#include "views/framework/EventDrawer.h"
#include "views/framework/EventFieldOptions.h"

class ViewData;

// Where one box lies in its column: lane i of L with span s covers width x
// i / L to width x (i + s) / L; along the time axis the part of the
// instance inside the range (and inside earliest..latest of the day when
// those are set), mapped onto the signed height.
struct EventBoxGeometry {
    CRect rect;  // rect.bottom - rect.top is the signed box height
    bool endCut = false;
    bool startCut = false;
    // The box has room along the time axis.
    bool drawable = false;
};
EventBoxGeometry LayOutEventBox(const EventInstance& instance, int64_t date, int64_t start, int64_t end,
                                int32_t height, int32_t width, int32_t lane, int32_t span, int32_t lanes,
                                int64_t latest = 0, int64_t earliest = 0);

class CScheduleColumn : public CBlockedEventsList {
public:
    class EventDV : public CBlockedEventsList::EventData {
    public:
        explicit EventDV(std::unique_ptr<CEventDrawer> drawer) : drawer(std::move(drawer)) {}
        void SetLaneSpan(int32_t laneIn, int32_t spanIn) override
        {
            lane = laneIn;
            span = spanIn;
            stale = true;
        }

        std::unique_ptr<CEventDrawer> drawer;
        int32_t lane = 0;
        int32_t span = 1;
        // The box's top left in column coordinates; its size is the drawer's.
        int32_t x = 0;
        int32_t y = 0;
        bool stale = true;
    };

    class BlockDV : public CBlockedEventsList::BlockData {
    public:
        void SetLaneCount(int32_t count) override { lanes = count; }
        int32_t lanes = 1;
    };

    // Told each visible box by EnumEventRects.
    class CEventsReceiver {
    public:
        virtual ~CEventsReceiver() = default;
        // yStart, yEnd: the block's extent on the time axis; box: empty while
        // the box is stale.
        virtual void Receive(BlockData& block, int32_t yStart, int32_t yEnd, const EventInstance& instance,
                             const CRect& box) = 0;
    };

    // date: any time of the column's day. The field options come from the
    // view data in column mode.
    CScheduleColumn(IOwner* owner, int64_t date, bool flag, const ViewData& data);
    ~CScheduleColumn() override;

    std::unique_ptr<CEventsSet::EventData> NewEventData() override;
    std::unique_ptr<BlockData> NewBlockData() override;
    virtual std::unique_ptr<CEventDrawer> NewEventDrawer() = 0;

    // Forgets every instance and block (telling nobody) and takes the day.
    void SetDate(int64_t date);
    int64_t GetDate() const { return m_date; }
    void SetTimeRange(int64_t start, int64_t end);
    void SetHeight(int32_t height);
    void SetWidth(int32_t width);
    int64_t GetStart() const { return m_start; }
    int64_t GetEnd() const { return m_end; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetWidth() const { return m_width; }
    void InvalidateLayout();

    // y of a time of the column's day (seconds after its midnight).
    int32_t TimeToY(int64_t timeOfDay) const;

    // Lays out the blocks, then every stale box; latest and earliest (times
    // of day, 0 for none) cut the column into pages for printing.
    void FormatEvents(CDC& dc, int64_t latest, int64_t earliest);
    // Paints the formatted boxes that meet clip (column coordinates).
    void PaintEvents(CDC& dc, const CRect& clip);
    // 0 nothing, 1 the box, 2 to 8 the drawer's areas 1 to 7.
    int32_t HitTest(POINT point, EventInstance& instance, EventDV*& data);
    void EnumEventRects(CEventsReceiver& receiver);
    void CollectEventIDs(CIDList& ids);

    const CEventFieldOptions& GetFieldOptions() const { return m_options; }
    CEventFieldOptions& GetFieldOptions() { return m_options; }
    // Handed to each drawer as its reminder-icons flag.
    bool m_ownColumn = true;

private:
    int64_t m_start = 0;
    int64_t m_end = 1;
    int32_t m_height = 1;
    int64_t m_date = 0;
    int32_t m_width = 0;
    CEventFieldOptions m_options;
};

class CScheduleColumnOnScreen : public CScheduleColumn {
public:
    using CScheduleColumn::CScheduleColumn;
    std::unique_ptr<CEventDrawer> NewEventDrawer() override { return std::make_unique<CEventDrawerOnScreen>(); }
};

class CScheduleColumnOnPrn : public CScheduleColumn {
public:
    using CScheduleColumn::CScheduleColumn;
    std::unique_ptr<CEventDrawer> NewEventDrawer() override { return std::make_unique<CEventDrawerOnGrayPrinter>(); }
};
