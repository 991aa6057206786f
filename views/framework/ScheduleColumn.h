// CScheduleColumn: one column of a column grid (a name of the day view, a
// day of the week view, a column of a printed day): its event instances
// grouped into blocks and lanes on a time axis that runs from the grid's
// range start at 0 to its range end at the column's height, with one event
// box per instance (CEventBoxesList, which keeps the boxes and walks them).
//
// A change of range, height, width or lanes marks the boxes stale, and
// FormatEvents lays out only the stale ones, so painting twice never lays
// out twice.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "views/framework/EventBoxesList.h"

class ViewData;

// Where one box lies in its column: lane i of L with span s covers width x
// i / L to width x (i + s) / L; along the time axis the part of the
// instance inside the range (and inside earliest..latest of the day when
// those are set), mapped onto the signed height.
EventBoxGeometry LayOutEventBox(const EventInstance& instance, int64_t date, int64_t start, int64_t end,
                                int32_t height, int32_t width, int32_t lane, int32_t span, int32_t lanes,
                                int64_t latest = 0, int64_t earliest = 0);

// The horizontal extent [left, right) of a box in a block whose lanes are
// told apart by strip: the lanes of events that take a strip
// (CScheduleColumn::TakesDayStrip) are narrow strips at the left, each of
// stripWidth (together at most half the width), and the other lanes share
// what is left, lane i of span s as in LayOutEventBox. A block of strip
// lanes only (or none) shares the width evenly.
std::pair<int32_t, int32_t> StripLaneExtent(int32_t width, int32_t stripWidth, const std::vector<bool>& strip,
                                            int32_t lane, int32_t span);

class CScheduleColumn : public CEventBoxesList {
public:
    // date: any time of the column's day. The field options come from the
    // view data in column mode.
    CScheduleColumn(IOwner* owner, int64_t date, bool flag, const ViewData& data);
    ~CScheduleColumn() override;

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

    // Handed to each drawer as its reminder-icons flag.
    bool m_ownColumn = true;
    // Events that cover the shown hours, and events of several days, take a
    // narrow strip, not a lane of the column's width (the week's days,
    // where an all-day event or a fair from Wednesday to Friday would halve
    // the day's meetings).
    void SetDayEventStrips(bool on);
    // Whether instance takes a strip: it covers the column's shown hours or
    // reaches into another day.
    bool TakesDayStrip(const EventInstance& instance) const;
    // Whether events lie in this column's day before (after) its shown hours.
    bool HasEventsBefore() const;
    bool HasEventsAfter() const;

private:
    int64_t m_start = 0;
    int64_t m_end = 1;
    int32_t m_height = 1;
    int64_t m_date = 0;
    void FormatWithDayStrips(CDC& dc, int64_t latest, int64_t earliest);

    // The instance as its box spans it: one of no length lasts the
    // zero-length extent.
    EventInstance BoxSpan(const EventInstance& instance) const;

    int32_t m_width = 0;
    bool m_dayStrips = false;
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
