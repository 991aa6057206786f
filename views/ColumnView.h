// CColumnView: the base of the views in which time runs down the screen in
// columns (the day view, a column per name; the week view, a column per
// day). It lays out the heading (names icon and date text), the time bar
// with its one-cell header, the columns header and the column grid; keeps
// the zoom level, time increment and time bar width of the view's options;
// and counts how many columns are busy in each time slot for the time bar.
//
// Option values arrive from saved files: the geometry here never divides by
// them unchecked (ColumnTimes gives the values the grid works with).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

#include "model/OccurrenceInstants.h"
#include "views/CommonView.h"
#include "views/framework/EventFieldOptions.h"
#include "views/framework/MultiColumnCtrl.h"
#include "views/framework/TableHeadCtrl.h"
#include "views/framework/TimeBar.h"

class ColumnViewData;
class IDataObject;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

// Command ids of the column views.
constexpr uint32_t ID_COLUMN_WIDTHS = 32812;
// The time increments and their commands (menu "Set Time Increment").
inline constexpr uint32_t kIncrementCommands[] = {32903, 32904, 32905, 32906, 32907, 32908, 32909, 32940, 32941};
inline constexpr int32_t kIncrementMinutes[] = {5, 10, 15, 20, 30, 45, 60, 120, 180};

// The narrowest time bar a splitter drag keeps, 0.01 inch (exclusive).
constexpr int32_t kMinTimeBarWidth = 49;

// The status pane text of an increment: "15min", "1hr", "1hr 30min".
std::string ZoomPaneText(int32_t incrementSeconds);

// The day range and increment a column view works with: the stored values
// when usable, otherwise the nearest usable ones (increment at least 60 s,
// 0 <= start < end <= 86400, zoom 1 to 6).
struct ColumnTimes {
    int64_t start = 28800;
    int64_t end = 72000;
    int32_t increment = 900;
    int32_t zoom = 1;
    int32_t RowCount() const { return static_cast<int32_t>((end - start + increment - 1) / increment); }
};
ColumnTimes SaneColumnTimes(int64_t start, int64_t end, int32_t increment, int32_t zoom);

// The grid height (0.01 inch, negative: time runs down) for a time bar row
// height rowHeight (negative), the client height and the strips above the
// grid (both 0.01 inch, positive): the natural height when it is taller than
// the client area, else the client area less the strips in whole rows; then
// zoom times one row more per level.
int32_t ColumnGridHeight(const ColumnTimes& times, int32_t rowHeight, int32_t clientHeight, int32_t stripsHeight);

// The heading text of a range: with times "9:00 AM-10:30 AM Monday, May 3,
// 2027", each time followed by its mark; without, the long date, or two
// dates joined by " - " in the locale's long-date order. An end on a
// midnight counts as the day before.
std::string HeadingDateText(const TimeRange& range, bool withTimes, const TimeMarks& marks = {});
// The times a heading range writes, with their marks in an hour the clock
// repeats: where the selected or dragged event's occurrence starts or ends,
// its shown time and mark (ShownTimesOf), else the range's time and the
// mark of the instant it takes as typed.
ShownTimes HeadingTimes(const TimeRange& range, const GridSelection& selection,
                        const MouseOperationData* operation);

// Busy counts of the time bar: for slots of increment seconds from the
// column's midnight + start, how many columns have a block over each slot.
class CBusyCounter {
public:
    void Reset(int32_t slotCount);
    // One block of a column whose slots begin at first (absolute seconds).
    void AddBlock(int64_t first, int32_t increment, int64_t blockStart, int64_t blockEnd);
    double Ratio(int32_t slot, int32_t columns) const;
    const std::vector<int32_t>& Counts() const { return m_counts; }

private:
    std::vector<int32_t> m_counts;
};

// The grid of the column views: rows snap to the increment.
class CCVMultiColCtrl : public CMultiColumnCtrl {
public:
    using CMultiColumnCtrl::CMultiColumnCtrl;
    int32_t SnapToCell(int32_t reference, int32_t coordinate, int32_t lower, int32_t upper, int32_t mode) override;
    // Copies the field options into every column and repaints.
    void SetFieldOptions(const CEventFieldOptions& options);
};

// The cell above the time bar: one "Options..." item that opens the options.
class CCVTimeBarHeadCtrl : public CTableHeadCtrl {
public:
    CCVTimeBarHeadCtrl(ITableHeadOwner* owner, QWidget* parent);
};

class CColumnView : public CCommonView,
                    public CBlockedEventsList::IOwner,
                    public ITableHeadOwner,
                    public IVTimeBarOwner,
                    public IColumnGridOwner {
public:
    explicit CColumnView(QWidget* parent = nullptr);
    ~CColumnView() override;

    // ---- supplied by the concrete view ----
    virtual ColumnViewData* GetViewData() const = 0;
    virtual void SetColumnWidths(int32_t total) = 0;
    virtual bool AreColumnsFitted() const = 0;

    // ---- geometry ----
    virtual void RecalcGrid();
    virtual int32_t GetColumnsAreaWidth() const;
    virtual int32_t GetColumnWidth() const;
    virtual void LayoutChildren(int32_t cx, int32_t cy);
    virtual void ApplyFonts();
    // The times the grid works with, from the view data.
    ColumnTimes GetTimes() const;
    // The shown days whole: the columns hold and mark the events of their
    // day before and after the shown hours.
    TimeRange GetRequestRange() const override;

    // ---- the grid and the time bar ----
    virtual void OnGridSelectionStarted() override;
    void SelectTimeRange(int64_t start, int64_t end) override;
    void OnGridSelectionDone(bool rightButton, bool shift, bool afterEventChange) override;
    void OnTimeBarSelectionDone(int64_t start, int64_t end, bool shift) override;
    void OnTimeBarCleared() override;
    void Refresh(int64_t rangeStart, int32_t increment, int32_t slotCount) override;
    double GetBusyRatio(int32_t slot) override;
    void OnGridEventClicked(const EventInstance& instance) override;
    void OnGridEmptyDoubleClick() override;
    void OnEventDoubleClick(const EventInstance& instance, int32_t hit) override;
    void MoveEvent(const EventInstance& instance, int64_t startDelta, int64_t endDelta, int32_t fromColumn,
                   int32_t toColumn) override;
    void OnGridScrolled(int32_t x, int32_t y) override;
    void ShowHoverTime(int64_t time) override;
    void BlockChanged(CBlockedEventsList* list, const TimeRange& range, const TimeRange* changed) override;

    // ---- contacts dragged over the view (view client points) ----
    // The answers are the drop effect: true for a link, false for none.
    bool OnContactDragEnter(const IDataObject& data, POINT point);
    bool OnContactDragOver(const IDataObject& data, POINT point);
    void OnContactDragLeave();
    // True when the drop was taken: a new event asked for with the contact,
    // or the event under it opened with the contact to be linked.
    bool OnContactDrop(const IDataObject& data, POINT point);

    // ---- header owner ----
    void OnHeaderClick(int32_t index) override;
    void ShowOptions() override { CCommonView::ShowOptions(); }
    void OnHeaderDoubleClick(int32_t index) override { CCommonView::OnHeaderDoubleClick(index); }
    void OnHeaderItemMoved(int32_t from, int32_t to) override { CCommonView::OnHeaderItemMoved(from, to); }
    void OnHeaderTrackBegin(int32_t index, int32_t screenPosition) override;
    void OnHeaderTrack(int32_t index, int32_t screenPosition) override;
    void OnHeaderTrackEnd(int32_t index, int32_t newSize) override;

    // ---- the shown hours of the view data (0 to 86400 without it) ----
    int64_t GetDayStart() const;
    int64_t GetDayEnd() const;

    // ---- CCommonView ----
    const CFont* GetDateHeaderFont() const override;
    const CFont* GetColumnHeaderFont() const override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int64_t hint, CObject* hintObject) override;
    void OnUserChanged(CScheduleName& person) override;
    void OnEventAdded(int32_t) override {}
    void OnEventChanged(int32_t) override {}
    void OnEventDeleted(int32_t) override {}
    // The shown events of the label or keyword are placed again.
    void OnLabelChanged(int32_t labelID) override;
    void OnKeywordChanged(int32_t keywordID) override;
    void ZoomIn() override;
    void ZoomOut() override;
    void FormatHeadingDate() override;
    void UpdateNamesIcon() override;
    void ClearSelection() override;
    void GetSelection(GridSelection& selection) override;
    void SelectEvent(const EventInstance& instance) override;

    // ---- commands ----
    void SetZoomLevel(int32_t level);
    // Nothing when the increment is the one set.
    void SetIncrement(int32_t seconds);

    CCVMultiColCtrl* GetGrid() const { return m_grid; }
    CVTimeBarCtrl* GetTimeBar() const { return m_timeBar; }
    CTableHeadCtrl* GetColumnsHead() const { return m_columnsHead; }
    CTableHeadCtrl* GetTimeBarHead() const { return m_timeBarHead; }
    CTextDisplay* GetDateDisplay() const { return m_dateDisplay; }
    // The time bar width in pixels.
    int32_t TimeBarPixels() const;

protected:
    // Makes the child windows around the concrete view's header and grid
    // (the view's creation).
    void CreateChildren(CTableHeadCtrl* columnsHead, CCVMultiColCtrl* grid);
    void DestroyChildren();
    // Marks the document modified (unless KeepsDocument) and sends hint to
    // every view.
    void Broadcast(int64_t hint, CObject* object = nullptr);
    // A view standing in for another kind leaves the document unmodified
    // by its own layout.
    virtual bool KeepsDocument() const { return false; }

    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Over the time bar (-1), the splitter (0) or the grid (1).
    int32_t PartAt(POINT point) const;
    void RegisterColumnCommands();

    CCVTimeBarHeadCtrl* m_timeBarHead = nullptr;
    CTableHeadCtrl* m_columnsHead = nullptr;
    CVTimeBarCtrl* m_timeBar = nullptr;
    CCVMultiColCtrl* m_grid = nullptr;
    CBusyCounter m_busy;
    // The x of the header tracking line; -1 when none shows.
    int32_t m_trackX = -1;
};
