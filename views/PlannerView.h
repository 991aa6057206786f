// CPlannerView: every name of the saved view as a horizontal row, time
// running left to right over several days (1 to 14 days, a work week, a
// week, a month, 45, 60 or 90 days). Three bands (title, headers, rows) in
// two columns (names, time): the heading, the range combo with the days
// header, the "Options..." corner with the time bar, and the row header
// beside the rows grid. The rows' events load after the window has painted;
// the view follows names, events and options as the document reports them,
// and turns the mouse work of the grid, the time bar and the headers into
// selections, new-event requests and the main frame's event operations.
#pragma once

#include <cstdint>
#include <string>

#include "views/CommonView.h"
#include "views/PlannerGrid.h"
#include "views/framework/HTimeBar.h"

class QComboBox;

constexpr uint32_t ID_ROW_HEIGHT = 32927;
constexpr uint32_t ID_PLANNER_RANGE_COMBO = 284;

class CPlannerView : public CCommonView,
                     public CBlockedEventsList::IOwner,
                     public ITableHeadOwner,
                     public IHTimeBarOwner,
                     public IRowGridOwner,
                     private INameLanes {
public:
    explicit CPlannerView(QWidget* parent = nullptr);
    ~CPlannerView() override;

    int32_t GetViewKind() const override { return ViewDocData::kindPlanner; }

    // ---- CScheduleView / CCommonView ----
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int64_t hint, CObject* hintObject) override;
    TimeRange GetShownRange() const override;
    const CFont* GetDateHeaderFont() const override;
    const CFont* GetColumnHeaderFont() const override;
    void OnUserChanged(CScheduleName& person) override;
    void ClearSelection() override;
    void GetSelection(GridSelection& selection) override;
    bool EnumSelectedNames(INamesReceiver& receiver) override;
    void SelectEvent(const EventInstance& instance) override;
    void OnEventAdded(int32_t eventID) override;
    void OnEventChanged(int32_t eventID) override;
    void OnEventDeleted(int32_t eventID) override;
    void OnLabelChanged(int32_t labelID) override;
    void OnKeywordChanged(int32_t keywordID) override;
    void OnNamesAdded(const CIDList& names) override;
    void OnNamesRemoved(const CIDList& names) override;
    void OnNamesHidden(const CIDList& names) override;
    void OnNamesShown(const CIDList& names) override;
    void ReloadAll() override;
    void ZoomIn() override;
    void ZoomOut() override;
    void FormatHeadingDate() override;
    void UpdateNamesIcon() override;

    // ---- headers ----
    void OnHeaderClick(int32_t index) override;
    void ShowOptions() override { CCommonView::ShowOptions(); }
    void OnHeaderDoubleClick(int32_t index) override;
    void OnHeaderItemMoved(int32_t from, int32_t to) override;
    void OnHeaderTrackBegin(int32_t index, int32_t screenPosition) override;
    void OnHeaderTrack(int32_t index, int32_t screenPosition) override;
    void OnHeaderTrackEnd(int32_t index, int32_t newSize) override;

    // ---- time bar ----
    void OnTimeSelectionChanged(int64_t start, int64_t end) override;
    void OnTimeSelectionEnded(int64_t start, int64_t end) override;
    void OnTimeBarClickOutside() override;

    // ---- rows grid ----
    void OnTimeSelectionCleared() override;
    void OnGridOperationEnded(bool rightButton, bool shift, bool eventOperation) override;
    void SelectEventFromGrid(const EventInstance& instance) override;
    void OnGridClickOutside() override;
    void EventAction(const EventInstance& instance, int32_t hit) override;
    void MoveEventToRow(const EventInstance& instance, int64_t startDelta, int64_t endDelta, int32_t fromRow,
                        int32_t toRow) override;
    void OnGridScrolled(int32_t x, int32_t y) override;
    void HighlightTime(int64_t time) override;
    // The rows repaint themselves.
    void BlockChanged(CBlockedEventsList*, const TimeRange&, const TimeRange*) override {}

    // ---- layout ----
    void RecalcLayout();
    void LayoutChildren(int32_t width, int32_t height);
    void ApplyFonts();
    int32_t GetAvailableRowsHeight() const;
    int32_t GetFitToScreenRowHeight() const;
    // The names column width in use (the stored one when sane).
    int32_t NamesWidth() const;

    // ---- commands ----
    void SetZoomLevel(int32_t level);
    void SetIncrement(int32_t seconds);
    void SetRangeCode(int32_t code);
    void OnRowHeight();
    void GoBack();
    void GoForward();
    // Back (-1) or forward (1) by the range: a week, a month or its days.
    void Step(int direction);

    // ---- contact drops (client coordinates of the view) ----
    // The drop effect of a contact dragged over point: true (link) over the
    // rows or the time bar, where it selects what it points at.
    bool ContactDragOver(POINT point);
    // Links the contact to the event under point or asks for a new event
    // with it; true when it did either.
    bool DropContact(POINT point, int32_t contactID);

    PlannerViewData* GetPlannerData() const;
    PlannerTimes GetTimes() const;
    CPlannerMultiRowCtrl* GetGrid() const { return m_rows; }
    CHTimeBarCtrl* GetTimeBar() const { return m_timeBar; }
    CPlannerDaysHeadCtrl* GetDaysHead() const { return m_daysHead; }
    CPlannerRowHeadCtrl* GetRowHead() const { return m_rowHead; }
    CPlannerNamesHeadCtrl* GetNamesHead() const { return m_namesHead; }
    QComboBox* GetRangeCombo() const { return m_rangeCombo; }
    CTextDisplay* GetDateDisplay() const { return m_dateDisplay; }

protected:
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
    void RegisterCommands();
    // Marks the document modified and sends hint to every view.
    void Broadcast(int64_t hint);
    void SetDays();
    // Every grid row's height from its entry (0 when hidden).
    void ApplyRowHeights();
    void RebuildRowHeader();
    // ---- the name rows, for the common steps of a change of names ----
    int32_t GetNameLaneCount() const override;
    int32_t FindNameLane(int32_t nameID) const override;
    void AppendNameLane(int32_t nameID, int32_t height, CScheduleName* user) override;
    // A shown row without a height takes the default one.
    void ChangeNameLane(int32_t index, NameLaneChange change) override;
    void ApplyNameLaneSizes() override { ApplyRowHeights(); }
    void RebuildNameHeader(CScheduleName* user) override;
    void FetchNameLanes(CScheduleName& user, int32_t first, int32_t count) override;

    CPlannerDaysHeadCtrl* m_daysHead = nullptr;
    QComboBox* m_rangeCombo = nullptr;
    CPlannerNamesHeadCtrl* m_namesHead = nullptr;
    CPlannerRowHeadCtrl* m_rowHead = nullptr;
    CHTimeBarCtrl* m_timeBar = nullptr;
    CFont m_timeBarFont;
    CPlannerMultiRowCtrl* m_rows = nullptr;
    // The y of a row's tracking line; -1 none.
    int32_t m_trackY = -1;
    bool m_fillingCombo = false;
};
