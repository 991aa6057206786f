// CMonthView: six weeks around the document's month as a 7 x 6 grid of days
// for the names of a saved view, one text line per event instance. Above
// the grid: the names icon and the month heading, then the weekday header,
// whose item edges zoom the grid when dragged. The grid size is kept in the
// month options (0.01 inch; 0, 0 fits the window). Contacts dropped on a
// day start a new event with them, dropped on an event link them to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/EventsReceiver.h"
#include "platform/Clipboard.h"
#include "views/CommonView.h"
#include "views/MonthCtrl.h"
#include "views/framework/TableHeadCtrl.h"

class MonthViewData;

constexpr uint32_t ID_MONTH_ZOOM_IN = 32793;
constexpr uint32_t ID_MONTH_ZOOM_OUT = 32794;
constexpr uint32_t ID_MONTH_ZOOM_DEFAULT = 32818;
constexpr uint32_t ID_MONTH_STATUS_ZOOM = 107;

// The stored grid size scaled by a zoom factor (0: back to fit), in 0.01
// inch with the height negative. In fit mode the client size is scaled.
// False when the result is wider than seven screens, taller than five, or
// narrower or lower than a seventh (fifth) of the screen; a result with a
// zero side (fit) is always allowed. Stored values beyond 32 bits count as
// INT_MIN.
struct MonthZoomResult {
    bool allowed = false;
    bool changes = true;  // false: fit mode asked to fit
    int32_t width = 0;
    int32_t height = 0;
};
MonthZoomResult MonthZoomSize(double storedWidth, double storedHeight, double factor, SIZE clientLo, SIZE screenLo);
// The zoom pane: "Fit" in fit mode, else the percentage of the grid size
// (a x b pixels) over what the client area shows of it; empty when nothing
// shows.
std::string MonthZoomPaneText(bool fit, int32_t a, int32_t b, int32_t clientWidth, int32_t clientHeight);
// The date the view's grid starts at for a document date, and the cell of
// the date in it.
int64_t MonthFirstShownDate(int64_t documentDate);

// The weekday header: seven items, Sunday first, sharing the width.
class CMonthHeadCtrl : public CTableHeadCtrl {
public:
    CMonthHeadCtrl(ITableHeadOwner* owner, QWidget* parent);
    void SetWidth(int32_t width) override;

protected:
    void OnSize(int, int) override {}
};

class CMonthView : public CCommonView, public ITableHeadOwner, public IMonthCtrlOwner {
public:
    explicit CMonthView(QWidget* parent = nullptr);
    ~CMonthView() override;

    int32_t GetViewKind() const override { return ViewDocData::kindMonth; }
    MonthViewData* GetMonthData() const;
    CMonthCtrl* GetGrid() const { return m_grid; }
    CMonthHeadCtrl* GetHead() const { return m_head; }
    CTextDisplay* GetDateDisplay() const { return m_dateDisplay; }

    // ---- CScheduleView / CCommonView ----
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int64_t hint, CObject* hintObject) override;
    TimeRange GetShownRange() const override;
    TimeRange GetFindOpenTimeRange() const override;
    TimeRange GetFindRange() const override { return GetFindOpenTimeRange(); }
    TimeRange GetPrintRange() const override;
    void OnUserChanged(CScheduleName& person) override;
    const CFont* GetDateHeaderFont() const override;
    const CFont* GetColumnHeaderFont() const override;
    void ClearSelection() override;
    void GetSelection(GridSelection& selection) override;
    bool EnumSelectedNames(INamesReceiver&) override { return false; }
    void SelectEvent(const EventInstance& instance) override;
    void OnEventAdded(int32_t eventID) override;
    void OnEventChanged(int32_t eventID) override;
    void OnEventDeleted(int32_t eventID) override;
    void OnLabelChanged(int32_t labelID) override;
    void OnKeywordChanged(int32_t keywordID) override;
    void OnAlarmChanged(int32_t) override {}
    void OnNamesAdded(const CIDList& names) override;
    void OnNamesRemoved(const CIDList& names) override;
    void OnNamesHidden(const CIDList& names) override;
    void OnNamesShown(const CIDList& names) override;
    void ReloadAll() override;
    void ZoomIn() override { Zoom(1.2); }
    void ZoomOut() override { Zoom(1 / 1.2); }
    void FormatHeadingDate() override;
    void UpdateNamesIcon() override { ShowNamesIcon(); }
    LRESULT WindowProc(WindowMessage& message) override;

    // ---- the header ----
    void OnHeaderClick(int32_t) override {}
    void ShowOptions() override;
    void OnHeaderDoubleClick(int32_t) override {}
    void OnHeaderItemMoved(int32_t, int32_t) override {}
    void OnHeaderTrackBegin(int32_t, int32_t) override {}
    void OnHeaderTrack(int32_t, int32_t) override {}
    void OnHeaderTrackEnd(int32_t index, int32_t newSize) override;

    // ---- the grid ----
    void GoToDate(int64_t date) override;
    void MoveEventBy(const EventInstance& instance, int64_t startDelta, int64_t endDelta) override;
    void OpenEvent(const EventInstance& instance) override;
    void ShowDay(int64_t date) override;
    void OnMonthScrolled(int32_t x, int32_t y) override;

    // ---- zoom ----
    // Stores the scaled size and tells every view; nothing when refused.
    void Zoom(double factor);
    bool CanZoom(double factor) const;
    bool IsFitMode() const;
    std::string ZoomPaneText() const;

    // ---- contacts dropped (view coordinates) ----
    // The effect of a drag over the point: true to link.
    bool DragOver(const IDataObject& data, POINT point);
    void DragLeave() { ClearSelection(); }
    bool Drop(const IDataObject& data, POINT point);

    // The first shown date (the grid's first day).
    int64_t GetFirstShownDate() const { return m_grid->GetStartDate(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Hands every instance to the grid.
    class CReceiver : public CEventsReceiver {
    public:
        explicit CReceiver(CMonthView& view) : m_view(view) {}
        void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags) override;

    private:
        CMonthView& m_view;
    };

    void ApplyOptions();
    void RecalcLayout(int32_t cx, int32_t cy);
    void ApplyGridSize();
    // The grid's pixel size from the stored size (the grid window in fit mode).
    SIZE GridPixels() const;
    int32_t DayIndexOfDocumentDate() const;
    void LoadNames(const std::vector<int32_t>& names);
    void RemoveWithoutShownNames();
    // The event ids of every day's instances, in day and set order.
    CIDList CollectEventIDs() const;

    CReceiver m_receiver;
    CMonthHeadCtrl* m_head = nullptr;
    CMonthCtrl* m_grid = nullptr;
};
