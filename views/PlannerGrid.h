// The planner's grid and headers: the row grid with one row per name of the
// planner options (its events loaded after the window has painted, placed
// by a receiver into every row whose name attends), the snapping and moving
// rules of its mouse work, and the three header strips: the row header
// (one item per name), the names header (the "Options..." corner) and the
// days header (one item per shown day).
//
// The planner's option values come from saved files; PlannerTimes gives the
// values the planner works with, never one that divides by zero or loops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/EventsReceiver.h"
#include "views/ViewRights.h"
#include "views/framework/MultiRowCtrl.h"
#include "views/framework/TableHeadCtrl.h"
#include "views/framework/ViewData.h"

class CScheduleName;
class INamesReceiver;

// The range codes: 1 to 14 days, 15 weekdays, 16 Sunday week, 17 Monday
// week, 18 month, 19 to 21 45, 60 and 90 days.
constexpr int32_t kPlannerWeekdays = 15;
constexpr int32_t kPlannerSundayWeek = 16;
constexpr int32_t kPlannerMondayWeek = 17;
constexpr int32_t kPlannerMonth = 18;
// Codes from the month on show whole days in 12-hour cells.
constexpr int32_t kPlannerHalfDayIncrement = 43200;
constexpr int32_t kPlannerDefaultRowHeight = 40;
// The narrowest names column a splitter drag keeps (exclusive).
constexpr int32_t kPlannerMinNamesWidth = 99;

// The shown days of a range code for the date: the first day's midnight and
// the number of days.
struct PlannerDays {
    int64_t first = 0;
    int32_t count = 1;
};
PlannerDays PlannerDaysOf(int64_t date, int32_t rangeCode);
// 45, 60 or 90 for codes 19 to 21, otherwise the code itself.
int32_t PlannerRangeDays(int32_t rangeCode);

// The options the planner works with: the stored values where usable, the
// defaults otherwise (range code 5, 08:00 to 18:00, 60 minutes, zoom 1).
// The day end is rounded up to whole increments; codes from the month on
// show whole days at 12 hours.
struct PlannerTimes {
    int32_t rangeCode = 5;
    int32_t dayStart = 28800;
    int32_t dayEnd = 72000;
    int32_t increment = 3600;  // as shown (12 hours for codes 18 and up)
    int32_t storedIncrement = 3600;
    int32_t zoom = 1;
    bool WholeDays() const { return rangeCode >= kPlannerMonth; }
};
PlannerTimes SanePlannerTimes(const PlannerViewData& data);
// A row height: negative ones count as unset (0).
int32_t SaneRowHeight(int32_t height);
// The names width when it is over 99 pixels and leaves room in a client
// width (0 when not yet known); otherwise fallback.
int32_t SaneNamesWidth(int32_t stored, int32_t clientWidth, int32_t fallback);

// Snaps target to a cell edge of a time line cells wide over width pixels:
// mode -1 the edge at or before, 0 the nearest (halves to the later), 1 the
// edge after; then stepped into [lower, upper]. reference stays when the
// result lies outside or is farther from target than reference is, and
// always when the line has no cells.
int32_t SnapToCellEdge(int32_t width, int32_t cells, int32_t reference, int32_t target, int32_t lower, int32_t upper,
                       int32_t mode);

class CPlannerMultiRowCtrl;

// Places fetched instances into the rows of their names within a run of
// rows; a name whose events the user may not view gets none.
class CRowsRangeEventsReceiver : public CNamesRunEventsReceiver {
public:
    CRowsRangeEventsReceiver(CPlannerMultiRowCtrl& grid, const PlannerViewData& data, int32_t first, int32_t count);

protected:
    int32_t LaneCount() const override;
    int32_t LaneName(int32_t index) const override;
    void AddToLane(int32_t index, const EventInstance& instance, IDefferedFlags& flags) override;

private:
    CPlannerMultiRowCtrl& m_grid;
    const PlannerViewData& m_data;
};

class CPlannerMultiRowCtrl : public CMultiRowCtrl {
public:
    CPlannerMultiRowCtrl(IRowGridOwner* owner, CBlockedEventsList::IOwner* blockOwner, QWidget* parent);

    bool CurrentOperationRange(GridSelection& selection) override;
    void MoveRect(CRect& rect, const CRect& pressed, POINT current, POINT clickOffset, bool& allowed) override;
    int32_t SnapToCell(int32_t reference, int32_t coordinate, int32_t lower, int32_t upper, int32_t mode) override;
    // The grid's report with a time range's start and end.
    void GetPlannerSelection(GridSelection& selection) const;

    void SetViewData(PlannerViewData* data) { m_viewData = data; }
    PlannerViewData* GetViewData() const { return m_viewData; }
    // Rows for the entries (kept and emptied when their number is unchanged),
    // then the posted load of their events.
    void RebuildRows(CScheduleName* user);
    // Empties rows first..first+count-1 and fetches the events of their
    // shown names over the time scale.
    void LoadRowsEvents(CScheduleName& user, int32_t first, int32_t count);
    void AddEventToRows(int32_t eventID, CScheduleName& user);
    void ReAddEvent(int32_t eventID, CScheduleName& user);
    // Re-places the events whose label (keyword) is id.
    void RefreshEventsWithLabel(int32_t id, CScheduleName& user);
    void RefreshEventsWithKeyword(int32_t id, CScheduleName& user);
    void UpdateOwnRowMark(int32_t index, const CScheduleName* user);
    void UpdateOwnRowMarks(const CScheduleName* user);
    bool EnumSelectedNames(INamesReceiver& receiver);
    void ApplyEventFieldOptions(const CEventFieldOptions& options);
    // The name id of a row; 0 outside the entries.
    int32_t RowName(int32_t index) const;

    // The registered message of the deferred load (wParam the user's name id).
    static uint32_t LoadEventsMessage();
    // How many loads ran (each a fetch of the rows' events).
    int32_t m_loads = 0;

private:
    // Removes the events for which test answers true and places them again.
    void RefreshEvents(bool (*test)(const CScheduleEvent&, int32_t), int32_t id, CScheduleName& user);
    void LoadNameEvents(int32_t nameID);

    PlannerViewData* m_viewData = nullptr;
};

// One item per name row, vertical, resizable and movable.
class CPlannerRowHeadCtrl : public CTableHeadCtrl {
public:
    static constexpr size_t kMaxToolTip = 260;

    CPlannerRowHeadCtrl(ITableHeadOwner* owner, QWidget* parent);
    void SetViewData(PlannerViewData* data) { m_viewData = data; }
    void SetNames(CScheduleName* user);
    // Width of a 24-character sample name in the header font, at least 30.
    int32_t GetSampleWidth();
    // The information text of the shown row under a client point.
    std::string ToolTipAt(POINT point) const;

    bool m_toolTips = false;

protected:
    bool event(QEvent* event) override;

private:
    PlannerViewData* m_viewData = nullptr;
};

// The corner above the names: one "Options..." button.
class CPlannerNamesHeadCtrl : public CTableHeadCtrl {
public:
    CPlannerNamesHeadCtrl(ITableHeadOwner* owner, QWidget* parent);
};

// One item per shown day, selectable; today's caption in red.
class CPlannerDaysHeadCtrl : public CTableHeadCtrl {
public:
    CPlannerDaysHeadCtrl(ITableHeadOwner* owner, QWidget* parent);
    void SetDays(int64_t date, int32_t rangeCode, int32_t dayWidth);
    int64_t GetDay(int32_t index) const;
    int32_t FindDay(int64_t date) const;
    void SetDayWidth(int32_t width);

private:
    std::vector<int64_t> m_days;
};
