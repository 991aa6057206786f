// CWeekView: one week of the names of a saved view with the days as
// columns (Sunday to Saturday, or Monday to Friday with weekends hidden):
// time runs down, the time bar at the left shows the hours, and each column
// holds the instances of every shown name on its day. A column view: the
// heading, time bar, grid mouse work and zoom are the column view's; the
// day columns always share the grid's width.
#pragma once

#include <cstdint>
#include <vector>

#include "model/EventsReceiver.h"
#include "views/ColumnView.h"

class WeekViewData;
class CScheduleName;

constexpr uint32_t ID_WEEKENDS = 32819;

// The Sunday 00:00 of the week of a date.
int64_t WeekStartOf(int64_t date);
// The first shown weekday (0 Sunday, 1 Monday) for 7 or 5 columns.
inline int32_t WeekFirstDay(int32_t columns)
{
    return (7 - columns) / 2;
}
// Width of column i of n sharing total: total (i+1)/n - total i/n.
int32_t WeekColumnWidth(int32_t total, int32_t index, int32_t count);
// The columns an instance falls into, given the columns' dates (midnights in
// increasing order): every column whose day [date, date + 1 day) it
// overlaps; an empty instance at a midnight goes to the day it starts.
std::vector<int32_t> WeekColumnsOf(const std::vector<int64_t>& columnDates, int64_t start, int64_t end);
// Where a moved box goes (grid coordinates, time down as negative y): the
// point, its y moved by offsetY, clamped into columns; the box spans column
// [left, right); its top snaps to the row boundary nearest the point
// (rows of rowHeight) unless its own top is at least as near; the bottom
// follows the top.
CRect WeekMoveRect(const CRect& box, POINT point, int32_t offsetY, const CRect& columns, int32_t left,
                   int32_t right, double rowHeight);

class CWeekColumnsHeadCtrl : public CTableHeadCtrl {
public:
    CWeekColumnsHeadCtrl(ITableHeadOwner* owner, QWidget* parent);

    WeekViewData* m_viewData = nullptr;
    bool m_headerIcons = false;
    CTransBmp m_bitmap;
};

class CWeekMultiColCtrl : public CCVMultiColCtrl {
public:
    CWeekMultiColCtrl(IColumnGridOwner* owner, CBlockedEventsList::IOwner* blockOwner, QWidget* parent);

    void SetViewData(WeekViewData* data);
    WeekViewData* GetViewData() const { return m_viewData; }
    // The columns of the week of date, then the deferred fetch for user.
    void SetWeek(CScheduleName* user, int64_t date, const CIDList& names);
    // Adds the Sunday and Saturday columns and their events.
    void AddWeekEnds(CScheduleName& user, const CIDList& names);
    void ApplyColumnWidths();
    void RemoveEventsWithoutNames(const CIDList& names);
    // Two cells (column, time of day) to dates; the end one day earlier
    // when its column differs from the start's (a range's end column is
    // one past its last).
    void CellToDate(const GridCell& first, const GridCell& last, int64_t& start, int64_t& end) const;
    // The grid's selection with a time range made absolute (no names).
    void GetWeekSelection(GridSelection& selection) const;
    // Loads the names' instances over the week into the columns.
    void LoadNames(CScheduleName& user, const std::vector<int32_t>& names);
    // Adds one instance to the columns of its days.
    void Distribute(const EventInstance& instance, IDefferedFlags& flags);

    int64_t GetWeekStart() const { return m_weekStart; }
    int32_t FirstDay() const { return WeekFirstDay(GetColumnCount()); }
    const CIDList& GetNames() const { return m_names; }
    // Hands instances to the columns of their days.
    CEventsReceiver& GetReceiver() { return m_receiver; }

    bool UsesHorzScrollBar() override { return false; }
    bool ColumnsAreNames() override { return false; }
    bool CurrentOperationRange(GridSelection& selection) override;
    void MoveRect(CRect& rect, const CRect& pressed, POINT current, POINT clickOffset, bool& allowed) override;

    static uint32_t LoadUserEventsMessage();

private:
    class CReceiver : public CEventsReceiver {
    public:
        explicit CReceiver(CWeekMultiColCtrl& grid) : m_grid(grid) {}
        void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags) override
        {
            m_grid.Distribute(instance, flags);
        }

    private:
        CWeekMultiColCtrl& m_grid;
    };

    void InsertDay(int32_t index, int64_t date);

    CReceiver m_receiver;
    int64_t m_weekStart;
    CIDList m_names;
    WeekViewData* m_viewData = nullptr;
};

class CWeekView : public CColumnView {
public:
    explicit CWeekView(QWidget* parent = nullptr);
    ~CWeekView() override;

    int32_t GetViewKind() const override { return ViewDocData::kindWeek; }
    WeekViewData* GetWeekData() const;
    CWeekMultiColCtrl* GetWeekGrid() const { return m_weekGrid; }
    CWeekColumnsHeadCtrl* GetWeekHead() const { return m_weekHead; }

    // ---- CScheduleView / CCommonView ----
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int64_t hint, CObject* hintObject) override;
    TimeRange GetShownRange() const override;
    TimeRange GetFindOpenTimeRange() const override { return GetShownRange(); }
    TimeRange GetFindRange() const override { return GetShownRange(); }
    TimeRange GetPrintRange() const override { return GetShownRange(); }
    bool EnumSelectedNames(INamesReceiver&) override { return false; }
    void GetSelection(GridSelection& selection) override;
    void OnHeaderClick(int32_t index) override;
    void OnHeaderDoubleClick(int32_t index) override;
    void OnEventAdded(int32_t eventID) override;
    void OnEventChanged(int32_t eventID) override;
    void OnEventDeleted(int32_t eventID) override;
    void OnNamesAdded(const CIDList& names) override;
    void OnNamesRemoved(const CIDList& names) override;
    void OnNamesHidden(const CIDList& names) override;
    void OnNamesShown(const CIDList& names) override;
    void ReloadAll() override;

    // ---- CColumnView ----
    ColumnViewData* GetViewData() const override;
    void SetColumnWidths(int32_t total) override;
    bool AreColumnsFitted() const override { return true; }
    void LayoutChildren(int32_t cx, int32_t cy) override;

    // The Weekends command: shows or hides Saturday and Sunday.
    void ToggleWeekends();
    void RebuildWeekends();

private:
    void SetUpWeekHeader(int64_t date);
    void SplitHeader();
    void SelectHeaderItem();
    void ShowNames(const CIDList& names);
    void DropNames();

    CWeekColumnsHeadCtrl* m_weekHead;
    CWeekMultiColCtrl* m_weekGrid;
};
