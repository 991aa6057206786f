// CMultiRowCtrl: the planner's grid, the column grid with the axes
// exchanged: one row per name running down, time running left to right over
// several days of which each shows only its visible hours (CHTimeScale).
// It owns its rows, lays out and paints their event boxes through the event
// drawers, draws the cell and day lines, hit-tests, keeps the selection (one
// event instance, or rows by a time range), scrolls, and tells its owner
// view about clicks.
//
// Pixels throughout (MM_TEXT, y down). The selection cells and their
// normalising are the column grid's (GridCell, CellRange, with the row
// index in place of the column index and absolute times); RowGridGeometry
// decides where a point lies, without a window.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/IDList.h"
#include "views/framework/HTimeScale.h"
#include "views/framework/MultiColumnCtrl.h"
#include "views/framework/ScheduleColumn.h"

// Hears of every change of a row's blocks, then tells the row's owner.
class CRowBlocksRelay : public CBlockedEventsList::IOwner {
public:
    explicit CRowBlocksRelay(CBlockedEventsList::IOwner* owner) : m_relayTo(owner) {}
    void BlockChanged(CBlockedEventsList* list, const TimeRange& range, const TimeRange* changed) override;

protected:
    // Set by every change; the row clears them as it catches up.
    bool m_boxesMayBeStale = true;
    bool m_paintOrderStale = true;

private:
    CBlockedEventsList::IOwner* m_relayTo;
};

// One row of the grid: its instances in blocks and lanes on the grid's time
// scale, with boxes laid out as in a column (CEventBoxesList): the grid lays
// out a whole row when its events are loaded, and later changes as they are
// painted. The laid-out boxes (text lines shaped) stay until the events,
// blocks, scale, width, height or field options change.
class CScheduleRow : private CRowBlocksRelay, public CEventBoxesList {
public:
    using SREventData = EventDV;
    using SRBlockData = BlockDV;

    // The field options come from the view data in planner mode.
    CScheduleRow(CBlockedEventsList::IOwner* owner, const ViewData& data);
    ~CScheduleRow() override;

    // False for an instance that lies wholly in the hidden night between one
    // day's end and the next day's start.
    bool AddEvent(const EventInstance& instance, IDefferedFlags& flags) override;
    void DeleteEvent(EventInstance instance) override;
    void RemoveAll() override;
    void InvalidateLayout() override;
    // Whether some box may wait for its layout.
    bool HasStaleBoxes() const { return m_boxesMayBeStale; }

    void SetTimeScale(int64_t start, int64_t end, int32_t increment);
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    const CHTimeScale& GetTimeScale() const { return m_scale; }
    int32_t GetHeight() const { return m_height; }

    // Lays out the stale boxes of the blocks that meet left..right (all
    // when right is below left).
    void FormatEvents(CDC& dc, int32_t left = 0, int32_t right = -1);
    // Paints the formatted boxes that meet clip (row coordinates).
    void PaintEvents(CDC& dc, const CRect& clip);
    // 0 nothing, 1 the box, 2 to 8 the drawer's areas 1 to 7.
    int32_t HitTest(POINT point, EventInstance& instance, SREventData*& data);
    void EnumEventRects(CEventsReceiver& receiver);
    void CollectEventIDs(CIDList& ids);
    // Events with a visible instance that starts or ends on the day.
    void CollectEventIDsOfDay(CIDList& ids, int64_t day);

    // Handed to each drawer as its reminder-icons flag.
    bool m_ownRow = true;

private:
    // Each instance in painting order, with its block's extent along x
    // (both never decrease along the list): a paint looks up where the
    // clip starts instead of walking every block.
    struct PaintedBox {
        int32_t first;
        int32_t last;
        SREventData* data;
        CEventDrawer* drawer;
    };
    void BuildPaintOrder();
    // Paints a box around the empty dates it runs across, the pieces that
    // meet area (row coordinates).
    void PaintAroundEmptyDates(CDC& dc, const PaintedBox& box, const CEventFieldOptions& options, const CRect& area);

    CHTimeScale m_scale;
    // The cells (x from first to last) of the dates a box runs across that
    // the clock skipped whole: no moment falls on them, so they hold
    // nothing and the boxes are painted in pieces either side. Found with
    // the paint order; in x order.
    std::vector<std::pair<int32_t, int32_t>> m_emptyDates;
    int32_t m_height = 0;
    std::vector<PaintedBox> m_paintOrder;
};

class CScheduleRowOnScreen : public CScheduleRow {
public:
    using CScheduleRow::CScheduleRow;
    std::unique_ptr<CEventDrawer> NewEventDrawer() override { return std::make_unique<CEventDrawerOnScreen>(); }
};

class CScheduleRowOnPrn : public CScheduleRow {
public:
    using CScheduleRow::CScheduleRow;
    std::unique_ptr<CEventDrawer> NewEventDrawer() override { return std::make_unique<CEventDrawerOnGrayPrinter>(); }
};

// The rows' area: heights down from y 0, the time scale along x.
class RowGridGeometry {
public:
    std::vector<int32_t> heights;
    CHTimeScale scale;

    int32_t TotalHeight() const;
    int32_t RowTop(int32_t index) const;
    // The last time a selection may reach: the last date's visible end.
    int64_t RangeEnd() const { return scale.GetLastDate() + scale.GetDayEnd(); }
    int64_t RangeStart() const { return scale.GetFirstDate() + scale.GetDayStart(); }
    // The cell of a point, which is moved into the area first and made
    // relative to its row; true when nothing had to be moved. No rows: row
    // -1. The cell's time is absolute.
    bool PointToCell(POINT& point, GridCell& cell) const;
};

// The time of a box's right edge at x: as XToTime, except that an edge on a
// day's visible start is the previous day's visible end, and one past the
// last cell the last day's visible end.
int64_t RowEdgeEndTime(const CHTimeScale& scale, int32_t x);

// What the row grid tells its view.
class IRowGridOwner {
public:
    virtual ~IRowGridOwner() = default;
    virtual void OnTimeSelectionCleared() = 0;
    virtual void OnGridOperationEnded(bool rightButton, bool shift, bool eventOperation) = 0;
    virtual void SelectEventFromGrid(const EventInstance& instance) = 0;
    virtual void OnGridClickOutside() = 0;
    virtual void EventAction(const EventInstance& instance, int32_t hit) = 0;
    virtual void MoveEventToRow(const EventInstance& instance, int64_t startDelta, int64_t endDelta, int32_t fromRow,
                                int32_t toRow) = 0;
    virtual void OnGridScrolled(int32_t x, int32_t y) = 0;
    // The time under the mouse; 0 outside the rows.
    virtual void HighlightTime(int64_t time) = 0;
};

class CMultiRowCtrl : public CScrollCtrl, public CBlockedEventsList::IOwner, public CGridSelectionModel {
public:
    using MouseOperationData = ::MouseOperationData;

    CMultiRowCtrl(IRowGridOwner* owner, CBlockedEventsList::IOwner* blockOwner, QWidget* parent = nullptr);
    ~CMultiRowCtrl() override;

    // Supplied by the view's grid, along x.
    virtual bool CurrentOperationRange(GridSelection& selection) = 0;
    virtual void MoveRect(CRect& rect, const CRect& pressed, POINT current, POINT clickOffset, bool& allowed) = 0;
    virtual int32_t SnapToCell(int32_t reference, int32_t coordinate, int32_t lower, int32_t upper, int32_t mode) = 0;

    int32_t GetRowCount() const { return static_cast<int32_t>(m_rows.size()); }
    CScheduleRow& GetRow(int32_t index) { return *m_rows[static_cast<size_t>(index)]; }
    void InsertRow(int32_t index, std::unique_ptr<CScheduleRow> row);
    void RemoveRow(int32_t index);
    void RemoveAllRows();
    void MoveRow(int32_t from, int32_t to);
    void SetRowHeight(int32_t index, int32_t height);
    // [start, end) rounded up to whole increments from start.
    void SetTimeScale(int64_t start, int64_t end, int32_t increment);
    void SetWidth(int32_t width);
    const CHTimeScale& GetTimeScale() const { return m_scale; }
    RowGridGeometry Geometry() const;

    // Selection (the rest is CGridSelectionModel's).
    void SelectTime(int64_t start, int64_t length);
    void RemoveEvent(int32_t eventID);
    // What a drag over the view points at: false outside the rows; over no
    // event the instance's id is 0.
    bool EventAtPoint(POINT device, EventInstance& instance);

    bool PointToCell(POINT& point, GridCell& cell) const { return Geometry().PointToCell(point, cell); }
    CRect GetRowsRect(int32_t first, int32_t count) const;
    CRect GetTotalRect() const;
    CRect GetSelectedRangeRect() const;
    void InvalidateRows(int32_t first, int32_t count);
    static POINT ClampPoint(POINT point, const RECT& rect);
    // The feedback of a move or resize under way as cells.
    bool GetTrackedRange(GridCell& first, GridCell& last) const;

    // The scroll control.
    void GetExtent(CRect& extent) override;
    int32_t GetHorzLineStep(int32_t minimum, int32_t maximum) override;
    int32_t GetVertLineStep(int32_t minimum, int32_t maximum) override;
    void ScrollTo(int32_t x, int32_t y) override;
    POINT GetOrigin() const { return POINT{m_originX, m_originY}; }

    void BlockChanged(CBlockedEventsList* list, const TimeRange& range, const TimeRange* changed) override;

    // Another font lays the boxes out anew.
    void SetFont(const CFont& font);
    void Draw(CDC& dc);

    // The mouse, at client points (RowGridMouse.cpp), with the operations of
    // GridMouse.h along x.
    void OnLButtonDown(uint32_t flags, POINT point) override;
    void OnRButtonDown(uint32_t flags, POINT point) override;
    void OnLButtonUp(uint32_t flags, POINT point) override;
    void OnRButtonUp(uint32_t flags, POINT point) override;
    void OnTimer(uintptr_t id) override;
    void OnMouseMove(uint32_t flags, POINT point) override;
    void OnLButtonDblClk(uint32_t flags, POINT point) override;
    MouseOperationData* GetMouseOperation() const { return m_operation.get(); }
    void SetMouseOperation(std::unique_ptr<MouseOperationData> operation) { m_operation = std::move(operation); }

    POINT ToLogical(POINT device) const { return POINT{device.x - m_originX, device.y - m_originY}; }

protected:
    void OnPaint(CDC& dc) override;
    void OnEraseBkgnd(CDC& dc) override;
    IRowGridOwner* GetOwner() const { return m_owner; }
    void DrawOnGrid(const std::function<void(CDC&)>& draw) override;
    CRect RangeRect(const CellRange& range) const override;
    void InvertSelectedEventRects(CDC& dc) override;
    CBlockedEventsList::IOwner* GetBlockOwner() const { return m_blockOwner; }
    // The whole scale told to the view's block interface.
    void TellWholeRange();

private:
    // A short box is widened to its drawer's least width: the row keeps the
    // time that width shows to it, so that the next box stands aside.
    static void ReserveLeastWidth(CScheduleRow& row);
    CRect ToClient(const CRect& logical) const;
    int32_t RowIndexOf(const CBlockedEventsList* list) const;
    // A row-relative logical point and its cell.
    bool CellAt(POINT device, POINT& logical, GridCell& cell) const;
    // Mouse operations (RowGridMouse.cpp).
    void PressAt(POINT point, bool right, uint32_t flags);
    void TrackTo(POINT point, uint32_t flags);
    // The range from the anchor cell to the cell at a logical point.
    void SelectFromAnchor(const GridCell& anchor, POINT logical);
    int64_t EndTimeAt(int32_t x) const { return RowEdgeEndTime(m_scale, x); }

    IRowGridOwner* m_owner;
    CBlockedEventsList::IOwner* m_blockOwner;
    CHTimeScale m_scale;
    int32_t m_originX = 0;
    int32_t m_originY = 0;
    CFont m_font;
    std::vector<std::unique_ptr<CScheduleRow>> m_rows;
    std::unique_ptr<MouseOperationData> m_operation;
    // Where the mouse was last seen during an operation (client pixels): the
    // timer scrolls towards it.
    POINT m_mouse{0, 0};
};
