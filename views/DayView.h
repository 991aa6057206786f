// CDayView: one day of several names side by side, a column per name of the
// saved view, with the hours of the day in the time bar at the left. The
// columns header shows the names; the grid fetches the names' events for the
// shown day, after the window has painted, and follows every change the
// document reports: events, names, dates, options and the column layout.
#pragma once

#include <cstdint>
#include <vector>

#include "model/EventsReceiver.h"
#include "views/ColumnView.h"
#include "views/ViewRights.h"

class DayViewData;
class CScheduleName;

class CDayColumnsHeadCtrl : public CTableHeadCtrl {
public:
    static constexpr size_t kMaxToolTip = 260;

    CDayColumnsHeadCtrl(ITableHeadOwner* owner, QWidget* parent);
    // The information text of the shown name under a client point, at most
    // 260 characters; empty without tooltips or over no name.
    std::string ToolTipAt(POINT point) const;

    DayViewData* m_viewData = nullptr;
    // On when any name of the view is set to show its information.
    bool m_toolTips = false;

protected:
    bool event(QEvent* event) override;
};

// Hands fetched instances to the columns of their names within a range of
// columns; a name whose events the user may not view gets none.
class CColumnsRangeEventsReceiver : public CNamesRunEventsReceiver {
public:
    CColumnsRangeEventsReceiver(CMultiColumnCtrl& grid, const std::vector<int32_t>& columnNames, int32_t first,
                                int32_t count);

protected:
    int32_t LaneCount() const override;
    int32_t LaneName(int32_t index) const override;
    void AddToLane(int32_t index, const EventInstance& instance, IDefferedFlags& flags) override;

private:
    CMultiColumnCtrl& m_grid;
    const std::vector<int32_t>& m_columnNames;
};

class CDayMultiColCtrl : public CCVMultiColCtrl {
public:
    CDayMultiColCtrl(IColumnGridOwner* owner, CBlockedEventsList::IOwner* blockOwner, QWidget* parent);

    bool CurrentOperationRange(GridSelection& selection) override;
    bool ColumnsAreNames() override { return true; }
    void MoveRect(CRect& rect, const CRect& pressed, POINT current, POINT clickOffset, bool& allowed) override;

    // The grid's selection with a time range made absolute.
    void GetDaySelection(GridSelection& selection) const;

    // The columns of the entries for the date (midnight taken), then the
    // deferred fetch of their events for the user.
    void Rebuild(CScheduleName* user, int64_t date);
    // Empties columns first..first+count-1 and fetches their names' events
    // for the grid's date as user.
    void FetchColumns(CScheduleName& user, int32_t first, int32_t count);
    // Every column of one of the names, as the entries list them.
    std::vector<int32_t> ColumnNames() const;
    // Sets the column's own-name mark for the user.
    void MarkOwnColumn(int32_t index, const CScheduleName* user);

    int64_t GetDate() const { return m_date; }
    DayViewData* m_viewData = nullptr;

    // The registered message of the deferred fetch (wParam the user's name id).
    static uint32_t LoadUserEventsMessage();

private:
    int64_t m_date;
};

class CDayView : public CColumnView, private INameLanes {
public:
    // standIn: shown for a document of another kind whose view is not
    // available; it leaves the document's kind and modified flag alone.
    explicit CDayView(QWidget* parent = nullptr, bool standIn = false);
    ~CDayView() override;

    int32_t GetViewKind() const override { return ViewDocData::kindDay; }
    bool IsStandIn() const { return m_standIn; }

    // ---- CScheduleView / CCommonView ----
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int64_t hint, CObject* hintObject) override;
    TimeRange GetShownRange() const override;
    TimeRange GetFindRange() const override;
    bool EnumSelectedNames(INamesReceiver& receiver) override;
    void GetSelection(GridSelection& selection) override;
    void OnUserChanged(CScheduleName& person) override;
    void OnHeaderItemMoved(int32_t from, int32_t to) override;
    void OnHeaderTrackEnd(int32_t index, int32_t newSize) override;
    void OnEventAdded(int32_t eventID) override;
    void OnEventChanged(int32_t eventID) override;
    void OnEventDeleted(int32_t eventID) override;
    void OnNamesAdded(const CIDList& names) override;
    void OnNamesRemoved(const CIDList& names) override;
    void OnNamesHidden(const CIDList& names) override;
    void OnNamesShown(const CIDList& names) override;
    void ReloadAll() override;
    // Between columns the attendee moves from the one name to the other.
    void MoveEvent(const EventInstance& instance, int64_t startDelta, int64_t endDelta, int32_t fromColumn,
                   int32_t toColumn) override;

    // ---- CColumnView ----
    ColumnViewData* GetViewData() const override;
    void SetColumnWidths(int32_t total) override;
    bool AreColumnsFitted() const override;
    int32_t GetColumnsAreaWidth() const override;
    int32_t GetColumnWidth() const override;
    void LayoutChildren(int32_t cx, int32_t cy) override;

    DayViewData* GetDayData() const;
    CDayMultiColCtrl* GetDayGrid() const { return m_dayGrid; }
    CDayColumnsHeadCtrl* GetDayHead() const { return m_dayHead; }

    // The header items for the user's rights (nullptr: no rights known).
    void RebuildHeader(CScheduleName* user);

protected:
    bool KeepsDocument() const override { return m_standIn; }

private:
    // ---- the name columns, for the common steps of a change of names ----
    int32_t GetNameLaneCount() const override;
    int32_t FindNameLane(int32_t nameID) const override;
    void AppendNameLane(int32_t nameID, int32_t width, CScheduleName* user) override;
    // A removed name's column goes; a hidden one's stays, 0 wide.
    void ChangeNameLane(int32_t index, NameLaneChange change) override;
    // Fitted columns share the width again when names went or were hidden.
    void NameLanesChanged(NameLaneChange change) override;
    void ApplyNameLaneSizes() override { ApplyColumnWidths(); }
    void RebuildNameHeader(CScheduleName* user) override { RebuildHeader(user); }
    void FetchNameLanes(CScheduleName& user, int32_t first, int32_t count) override;

    // Every column's width from its entry (0 when hidden).
    void ApplyColumnWidths();
    // Width of a fitted column for shown columns, at least 100.
    int32_t FittedWidth(int32_t shown) const;

    CDayColumnsHeadCtrl* m_dayHead;
    CDayMultiColCtrl* m_dayGrid;
    bool m_standIn;
};
