// CMultiColumnCtrl: the grid of the day, week and column views: columns side
// by side (a name or a day each) with time running down. It owns its
// columns, keeps one time range, increment and column height for all of
// them, lays out and paints their event boxes, draws the cell lines,
// hit-tests, keeps the selection (one event instance, or a rectangle of
// columns by time), scrolls, and tells its owner view about clicks.
//
// The grid draws in MM_LOENGLISH (0.01 inch, y up) with the views' negative
// column height, so that time runs down; every comparison along the time
// axis goes through the sign of the height. Where a point, a cell or a
// selection lies is decided by ColumnGridGeometry and NormalizeSelection,
// which tests use without a window.
//
// The mouse operations (selecting by dragging, moving and resizing events,
// views/framework/GridMouse.h) run in the press, move, release and timer
// handlers; an Escape or the loss of the capture ends one and reports
// nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/EventInstance.h"
#include "views/framework/GridMouse.h"
#include "views/framework/GridSelection.h"
#include "views/framework/GridSelectionModel.h"
#include "views/framework/ScheduleColumn.h"
#include "views/framework/ScrollCtrl.h"
#include "views/framework/ViewData.h"

// The columns' area: widths side by side from x 0, the time axis from 0 at
// start to height at end, cut into cells of increment seconds.
class ColumnGridGeometry {
public:
    std::vector<int32_t> widths;
    int64_t start = 0;
    int64_t end = 86400;
    int32_t height = 1;
    int32_t increment = 1800;

    int32_t CellCount() const;
    int32_t TimeToY(int64_t time) const;
    int32_t TotalWidth() const;
    int32_t ColumnLeft(int32_t index) const;
    // The cell of a logical point, which is moved into the area first and
    // made relative to its column; true when nothing had to be moved. A
    // grid without columns has no cell: column -1.
    bool PointToCell(POINT& point, GridCell& cell) const;
    // The point moved into rect, along y by the sign of the height.
    static POINT ClampPoint(POINT point, const RECT& rect, int32_t height);
};

// Moves the name entry of a column along with the column (CMultiColumnCtrl::
// MoveColumn): the entry ends at index to, the others keep their order.
// Indexes outside the list change nothing.
void MoveNameColumn(std::vector<ViewNameColumn>& list, int32_t from, int32_t to);

// What a column grid tells and asks its view.
class IColumnGridOwner {
public:
    virtual ~IColumnGridOwner() = default;
    virtual void OnGridSelectionStarted() = 0;
    virtual void OnGridSelectionDone(bool rightButton, bool shift, bool afterEventChange) = 0;
    virtual void OnGridEventClicked(const EventInstance& instance) = 0;
    virtual void OnGridEmptyDoubleClick() = 0;
    virtual void OnEventDoubleClick(const EventInstance& instance, int32_t hit) = 0;
    virtual void MoveEvent(const EventInstance& instance, int64_t startDelta, int64_t endDelta, int32_t fromColumn,
                           int32_t toColumn) = 0;
    // The grid scrolled to this device position.
    virtual void OnGridScrolled(int32_t x, int32_t y) = 0;
    // The time of day under the mouse (the time bar counts from midnight),
    // 0 outside the columns.
    virtual void ShowHoverTime(int64_t time) = 0;
};

// The mark a column grid draws at a column's top (top true) or bottom edge
// for events beyond its shown hours, within a column of width whose time
// axis runs over height (signed, as the grid's).
constexpr COLORREF kHiddenEventsMarkColor = MakeColorRef(90, 90, 90);
void DrawHiddenEventsMark(CDC& dc, int32_t width, int32_t height, bool top);
// How far from its edge the mark reaches into the column (logical units).
constexpr int32_t kHiddenEventsMarkDepth = 16;

// The least height, in pixels, of an event's box in a column: a shorter
// event's box is lengthened to it and keeps the time it shows to itself, so
// that it neither vanishes nor lies under the next.
constexpr int32_t kLeastEventBoxPixels = 4;

class CMultiColumnCtrl : public CScrollCtrl, public CBlockedEventsList::IOwner, public CGridSelectionModel {
public:
    // The operation under way (GridMouse.h), held by the grid from the press
    // to the release. The grid hides its feedback while it scrolls and shows
    // it again after each paint.
    using MouseOperationData = ::MouseOperationData;

    CMultiColumnCtrl(IColumnGridOwner* owner, CBlockedEventsList::IOwner* blockOwner, QWidget* parent = nullptr);
    ~CMultiColumnCtrl() override;

    // Supplied by the view's grid.
    virtual bool CurrentOperationRange(GridSelection& selection) = 0;
    virtual bool ColumnsAreNames() = 0;
    virtual void MoveRect(CRect& rect, const CRect& pressed, POINT current, POINT clickOffset, bool& allowed) = 0;
    virtual int32_t SnapToCell(int32_t reference, int32_t coordinate, int32_t lower, int32_t upper, int32_t mode) = 0;

    // The columns, in display order.
    int32_t GetColumnCount() const { return static_cast<int32_t>(m_columns.size()); }
    CScheduleColumn& GetColumn(int32_t index) { return *m_columns[static_cast<size_t>(index)]; }
    void InsertColumn(int32_t index, std::unique_ptr<CScheduleColumn> column);
    void RemoveColumn(int32_t index);
    void RemoveAllColumns();
    void MoveColumn(int32_t from, int32_t to);
    void SetColumnWidth(int32_t index, int32_t width);
    void SetColumnHeight(int32_t height);
    int32_t GetColumnHeight() const { return m_height; }
    // Every column from start to requestedEnd rounded up to whole increments.
    void SetTimeRange(int64_t start, int64_t requestedEnd);
    void SetTimeIncrement(int32_t seconds);
    // A small arrow at a column's top (bottom) edge when events of its day
    // lie before (after) the shown hours, which no scrolling reaches.
    void SetMarkHiddenEvents(bool on) { m_markHidden = on; }
    int64_t GetStart() const { return m_start; }
    int64_t GetEnd() const { return m_end; }
    int32_t GetIncrement() const { return m_increment; }
    ColumnGridGeometry Geometry() const;

    // Selection (the rest is CGridSelectionModel's).
    void SelectTime(int64_t start, int64_t length);
    void RemoveEvent(int32_t eventID);
    // The ids of every column's instances.
    void CollectEventIDs(CIDList& ids);
    // What a drag over the view points at: false outside the columns;
    // otherwise the hover time is shown, and over no event the cell becomes
    // the selection and the instance's id 0.
    bool EventAtPoint(POINT device, EventInstance& instance);
    POINT ClampPoint(POINT point, const RECT& rect) const;
    bool PointToCell(POINT& logical, GridCell& cell) const;
    CRect GetColumnsRect(int32_t first, int32_t count) const;
    CRect GetTotalRect() const;
    CRect GetSelectedRangeRect() const;
    void InvalidateColumns(int32_t first, int32_t count);
    bool GetTrackedRange(GridCell& first, GridCell& last) const;

    // The scroll control.
    void GetExtent(CRect& extent) override;
    int32_t GetHorzLineStep(int32_t minimum, int32_t maximum) override;
    int32_t GetVertLineStep(int32_t minimum, int32_t maximum) override;
    void ScrollTo(int32_t x, int32_t y) override;
    POINT GetOrigin() const { return POINT{m_originX, m_originY}; }

    // The columns' owner.
    void BlockChanged(CBlockedEventsList* list, const TimeRange& range, const TimeRange* changed) override;
    // While one lives, the columns' blocks changing are neither repainted nor
    // told on: for a refill that repaints its columns and tells the whole
    // range after.
    class CQuietBlocks {
    public:
        explicit CQuietBlocks(CMultiColumnCtrl& grid) : m_grid(grid), m_was(grid.m_quietBlocks)
        {
            grid.m_quietBlocks = true;
        }
        ~CQuietBlocks() { m_grid.m_quietBlocks = m_was; }
        CQuietBlocks(const CQuietBlocks&) = delete;
        CQuietBlocks& operator=(const CQuietBlocks&) = delete;

    private:
        CMultiColumnCtrl& m_grid;
        bool m_was;
    };

    // WM_SETFONT: kept, not repainted.
    void SetFont(const CFont& font) { m_font = font; }
    // Lays out what is stale and paints (inside the drawing origin).
    void Draw(CDC& dc);

    // The mouse, at client points.
    void OnLButtonDown(uint32_t flags, POINT point) override;
    void OnRButtonDown(uint32_t flags, POINT point) override;
    void OnLButtonUp(uint32_t flags, POINT point) override;
    void OnRButtonUp(uint32_t flags, POINT point) override;
    void OnTimer(uintptr_t id) override;
    void OnMouseMove(uint32_t flags, POINT point) override;
    void OnLButtonDblClk(uint32_t flags, POINT point) override;
    // Replacing the operation ends the one before.
    void SetMouseOperation(std::unique_ptr<MouseOperationData> operation);
    MouseOperationData* GetMouseOperation() const { return m_operation.get(); }
    std::unique_ptr<MouseOperationData> TakeMouseOperation();
    // Ends the operation under way without reporting it: its feedback goes,
    // the capture and timer 1 with it. An unfinished range selection is
    // cleared. Escape and the loss of the capture come here.
    void CancelMouseOperation();
    // Ends the operation without a report; its feedback goes, a range
    // selection made so far stays.
    void DropMouseOperation();
    void OnCaptureChanged() override;

    POINT ToLogical(POINT device) const;

protected:
    void OnPaint(CDC& dc) override;
    void OnEraseBkgnd(CDC& dc) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    IColumnGridOwner* GetOwner() const { return m_owner; }
    void DrawOnGrid(const std::function<void(CDC&)>& draw) override;
    CRect RangeRect(const CellRange& range) const override;
    void InvertSelectedEventRects(CDC& dc) override;

private:
    // Device pixels of a logical rectangle (in the scrolled window).
    CRect ToClient(const CRect& logical) const;
    void InvalidateLogical(const CRect& logical, bool erase = true);
    int32_t ColumnIndexOf(const CBlockedEventsList* list) const;
    // The cell of a client point (logical point made column-relative).
    bool CellAt(POINT device, POINT& logical, GridCell& cell) const;
    // The press of either button; false when it went outside the columns.
    void Press(bool left, uint32_t flags, POINT point);
    void BeginSelection(const GridCell& cell);
    void BeginHeld();
    void BeginEventDrag(const EventInstance& instance, CScheduleColumn::EventDV& data, int32_t column,
                        POINT grid);
    // The drag under way follows the mouse.
    void TrackOperation(POINT point);
    // The normalised range from the selection's anchor to the cell of point.
    void SelectToPoint(const SelectionData& selection, POINT point);
    // Where a move's feedback goes for the mouse at point.
    CRect MoveTarget(MoveData& move, POINT point, bool& allowed);
    void PlaceFeedback(MouseOperationDataOnEvent& operation, const CRect& logical);
    CRect ResizeRect(const ResizeData& resize) const;
    // The cell of a grid-coordinates point (not made column-relative).
    GridCell CellOfGridPoint(POINT grid) const;
    void Capture();
    // The time a box of kLeastEventBoxPixels shows at the columns' height.
    int64_t LeastBoxExtent() const;

    IColumnGridOwner* m_owner;
    CBlockedEventsList::IOwner* m_blockOwner;
    int64_t m_start = 0;
    int64_t m_end = 86400;
    int32_t m_height = 1;
    int32_t m_increment = 1800;
    int32_t m_originX = 0;
    int32_t m_originY = 0;
    CFont m_font;
    bool m_markHidden = false;
    bool m_quietBlocks = false;
    int64_t m_requestedEnd = 86400;
    std::vector<std::unique_ptr<CScheduleColumn>> m_columns;
    std::unique_ptr<MouseOperationData> m_operation;
    // Where the mouse was last seen during an operation (client pixels) and
    // with which keys: the timer scrolls towards it.
    POINT m_mouse{0, 0};
    uint32_t m_mouseFlags = 0;
};
