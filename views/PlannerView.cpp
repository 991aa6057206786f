/*
 * Lays out and drives the planner window: heading, range combo, days strip, time bar, name column
 * and row grid, fed from the document's plannerData. User actions change that data and mark the
 * document modified; then a hint comes back through OnUpdate, or the view refreshes its children
 * directly. Layout has to come before a reload, because the grid fetches events over the time
 * scale that RecalcLayout sets. The children report scrolling, selections and header drags through
 * owner calls, which keep strips, bar, grid and heading in step. Changes to names update the
 * entries and the grid rows at matching indexes.
 */
#include "views/PlannerView.h"

#include "views/ViewOptions.h"

#include <algorithm>
#include <cstdio>

#include <QComboBox>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "app/MainFrame.h"
#include "app/OwnerDrawControls.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/PermissionSlip.h"
#include "model/Quendra.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "model/UserImpl.h"
#include "platform/Clipboard.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "settings/Settings.h"
#include "views/ColumnView.h"
#include "views/ViewRights.h"
#include "views/framework/TextDisplay.h"
#include "views/framework/ViewDoc.h"

namespace {

constexpr int32_t kPlannerIconWidth = 40;
constexpr int32_t kPlannerFallbackRowsHeight = 400;
constexpr int32_t kPlannerTimeBarPoints = 80;
constexpr uint32_t kPlannerStringDay = 124;
constexpr uint32_t kPlannerStringWeekdays = 302;
constexpr uint32_t kPlannerStringSundayWeek = 303;
constexpr uint32_t kPlannerStringMondayWeek = 304;
constexpr uint32_t kPlannerStringMonth = 282;
constexpr uint32_t kPlannerStringDays24 = 284;

// The current user's person name (identity or user name), one reference.
CScheduleName* PlannerActingName()
{
    return GetMyScheduleName();
}

}  // namespace

// ---- construction -------------------------------------------------------------------

CPlannerView::CPlannerView(QWidget* parent) : CCommonView(parent)
{
    CreateHeading();
    m_daysHead = new CPlannerDaysHeadCtrl(this, this);
    m_namesHead = new CPlannerNamesHeadCtrl(this, this);
    m_rowHead = new CPlannerRowHeadCtrl(this, this);
    m_rangeCombo = new QComboBox(this);
    m_rangeCombo->setObjectName("range");
    m_fillingCombo = true;
    const std::string day = LoadStringResource(kPlannerStringDay);
    // The order of the items is the order of the range codes, so index + 1 is the code: 0 to 13
    // for the day counts, 14 to 17 for weeks and month, 18 to 20 for 45, 60 and 90 days. An item
    // put in between would shift the codes after it.
    for (int n = 1; n <= 14; ++n)
        m_rangeCombo->addItem(QString::fromStdString(std::to_string(n) + " " + day));
    for (uint32_t id : {kPlannerStringWeekdays, kPlannerStringSundayWeek, kPlannerStringMondayWeek, kPlannerStringMonth})
        m_rangeCombo->addItem(QString::fromStdString(LoadStringResource(id)));
    for (const char* count : {"45 ", "60 ", "90 "})
        m_rangeCombo->addItem(QString::fromStdString(count + LoadStringResource(kPlannerStringDays24)));
    m_rangeCombo->setCurrentIndex(6);
    m_fillingCombo = false;
    // Connected after the filling, so the signals from that do not reach SetRangeCode. Later
    // changes made by the view itself are held off by m_fillingCombo; without it they would mark
    // the document modified and reload.
    QObject::connect(m_rangeCombo, &QComboBox::currentIndexChanged, [this](int index) {
        if (!m_fillingCombo)
            SetRangeCode(index + 1);
    });
    m_timeBar = new CHTimeBarCtrl(this, this);
    m_rows = new CPlannerMultiRowCtrl(this, this, this);
    setAcceptDrops(true);
    RegisterCommands();
}

// Deletes the children here, while the view can still answer their owner calls, and does not leave
// them to QWidget's destructor. m_rows goes first and is set to null, which makes the layout and
// heading methods return early.
CPlannerView::~CPlannerView()
{
    if (CWnd::GetCapture() != nullptr && IsSplitterDragged())
        CWnd::ReleaseCapture();
    delete m_rows;
    m_rows = nullptr;
    delete m_timeBar;
    m_timeBar = nullptr;
    delete m_rowHead;
    m_rowHead = nullptr;
    delete m_namesHead;
    m_namesHead = nullptr;
    delete m_daysHead;
    m_daysHead = nullptr;
    delete m_rangeCombo;
    m_rangeCombo = nullptr;
}

void CPlannerView::RegisterCommands()
{
    RegisterZoomLevelCommands([this] { return GetTimes().zoom; }, [this](int32_t level) { SetZoomLevel(level); },
                              [this] { return ZoomPaneText(GetTimes().storedIncrement); });
    RegisterViewCommands([this] { GoBack(); }, [this] { GoForward(); }, kPlannerOptionsPage);
    for (size_t i = 0; i < std::size(kIncrementCommands); ++i) {
        const int32_t seconds = kIncrementMinutes[i] * 60;
        SetCommandHandler(kIncrementCommands[i], [this, seconds] { SetIncrement(seconds); });
        SetUpdateHandler(kIncrementCommands[i], [this, seconds](CCmdUI& ui) {
            // Ranges of whole days have a fixed 12-hour cell, so the choice is greyed out there,
            // but the check mark still shows the stored increment.
            const PlannerTimes times = GetTimes();
            ui.Enable(!times.WholeDays());
            PlannerViewData* data = GetPlannerData();
            ui.SetCheck(data != nullptr && data->timeIncrement == seconds ? 1 : 0);
        });
    }
    SetCommandHandler(ID_ROW_HEIGHT, [this] { OnRowHeight(); });
    SetUpdateHandler(ID_ROW_HEIGHT, [](CCmdUI& ui) { ui.Enable(true); });
}

// ---- options --------------------------------------------------------------------------

PlannerViewData* CPlannerView::GetPlannerData() const
{
    CViewDoc* document = GetViewDoc();
    return document == nullptr ? nullptr : &document->Data().plannerData;
}

// Worked out anew from the stored options at each call, so a change to them is seen at once;
// without a document the defaults hold.
PlannerTimes CPlannerView::GetTimes() const
{
    PlannerViewData* data = GetPlannerData();
    return data == nullptr ? PlannerTimes{} : SanePlannerTimes(*data);
}

const CFont* CPlannerView::GetDateHeaderFont() const
{
    PlannerViewData* data = GetPlannerData();
    return data == nullptr ? nullptr : &data->dateHeaderFont;
}

const CFont* CPlannerView::GetColumnHeaderFont() const
{
    PlannerViewData* data = GetPlannerData();
    return data == nullptr ? nullptr : &data->columnHeaderFont;
}

// A null sender lets the hint reach this view too, which is how the zoom and increment setters get
// their own new layout.
void CPlannerView::Broadcast(int64_t hint)
{
    if (CViewDoc* document = GetViewDoc()) {
        document->SetModifiedFlag(true);
        document->UpdateAllViews(nullptr, hint, nullptr);
    }
}

void CPlannerView::SetZoomLevel(int32_t level)
{
    PlannerViewData* data = GetPlannerData();
    if (data == nullptr || !IsUsableZoomLevel(level) || GetTimes().zoom == level)
        return;
    data->zoomLevel = level;
    Broadcast(CViewDoc::hintZoomChanged);
}

void CPlannerView::ZoomIn()
{
    const int32_t zoom = GetTimes().zoom;
    if (zoom <= 5)
        SetZoomLevel(zoom + 1);
}

void CPlannerView::ZoomOut()
{
    const int32_t zoom = GetTimes().zoom;
    if (zoom >= 2)
        SetZoomLevel(zoom - 1);
}

// The increment can change while whole days are shown: it is stored, but the cells stay at 12
// hours until a shorter range is chosen.
void CPlannerView::SetIncrement(int32_t seconds)
{
    PlannerViewData* data = GetPlannerData();
    if (data == nullptr || data->timeIncrement == seconds || !IsUsableTimeIncrement(seconds))
        return;
    data->timeIncrement = seconds;
    Broadcast(CViewDoc::hintZoomChanged);
}

// Refreshes this view itself and sends no hint. The order matters: the days strip gets its items
// before RecalcLayout sets their widths, and ReloadAll comes last because the events are fetched
// over the new time scale.
void CPlannerView::SetRangeCode(int32_t code)
{
    PlannerViewData* data = GetPlannerData();
    CViewDoc* document = GetViewDoc();
    if (data == nullptr || document == nullptr || !IsUsablePlannerRange(code))
        return;
    data->rangeCode = code;
    document->SetModifiedFlag(true);
    SetDays();
    FormatHeadingDate();
    RecalcLayout();
    ReloadAll();
}

void CPlannerView::GoBack()
{
    Step(-1);
}

void CPlannerView::GoForward()
{
    Step(1);
}

// Moves the document's date and redraws nothing itself; that is the work of the date hint in
// OnUpdate. Codes 15 to 17 go by whole weeks, even for the five weekdays, and 18 by months; code 5
// goes by 5 days and code 20 by 60.
void CPlannerView::Step(int direction)
{
    CViewDoc* document = GetViewDoc();
    if (document == nullptr)
        return;
    CDateDoc& date = document->GetViewDateDoc();
    const int32_t code = GetTimes().rangeCode;
    if (code >= kPlannerWeekdays && code <= kPlannerMondayWeek)
        direction < 0 ? date.PreviousWeek() : date.NextWeek();
    else if (code == kPlannerMonth)
        direction < 0 ? date.PreviousMonth() : date.NextMonth();
    else if (direction < 0)
        date.BackDays(PlannerRangeDays(code));
    else
        date.ForwardDays(PlannerRangeDays(code));
}

void CPlannerView::OnRowHeight()
{
    PlannerViewData* data = GetPlannerData();
    CViewDoc* document = GetViewDoc();
    if (data == nullptr || document == nullptr)
        return;
    uint32_t height = 0;
    if (!AskRowHeight(this, [this] { return static_cast<uint32_t>(GetFitToScreenRowHeight()); }, height))
        return;
    for (ViewNameRow& entry : data->nameRows)
        if (entry.shown)
            entry.height = static_cast<int32_t>(height);
    document->SetModifiedFlag(true);
    // Grid rows and header items hold heights of their own, so both are updated from the entries.
    ApplyRowHeights();
    RebuildRowHeader();
}

// ---- ranges and layout ----------------------------------------------------------------

TimeRange CPlannerView::GetShownRange() const
{
    // From the opening hour of the first day to the closing hour of the last: for the weekdays at
    // 08:00 to 18:00 this is Monday 08:00 to Friday 18:00.
    const PlannerTimes times = GetTimes();
    const PlannerDays days = PlannerDaysOf(GetDocumentDate().value, times.rangeCode);
    const int64_t last = days.first + int64_t{days.count - 1} * kSecondsPerDay;
    return TimeRange(CDateTime(days.first + times.dayStart), CDateTime(last + times.dayEnd));
}

// Checked against the window's present width at each call. A window too narrow for the stored
// width shows the sample width, and the stored one returns when the window grows.
int32_t CPlannerView::NamesWidth() const
{
    PlannerViewData* data = GetPlannerData();
    const int32_t fallback = m_rowHead == nullptr ? 150 : m_rowHead->GetSampleWidth();
    return data == nullptr ? fallback : SaneNamesWidth(data->namesWidth, width(), fallback);
}

// Works out the cell width and gives bar and grid the same time range and width, so their columns
// line up. The range goes in first, because the cell count and least cell width are read back from
// the bar.
void CPlannerView::RecalcLayout()
{
    if (m_rows == nullptr || GetPlannerData() == nullptr)
        return;
    const PlannerTimes times = GetTimes();
    const TimeRange range = GetShownRange();
    const int32_t before = m_timeBar->GetScale().GetWidth();
    m_timeBar->SetRange(range.start.value, range.end.value, times.increment);
    const int32_t cells = m_timeBar->GetScale().GetCellCount();
    const int32_t minimum = m_timeBar->GetMinCellWidth();
    int32_t total = 0;
    if (cells > 0) {
        total = minimum * cells;
        // Fit the cells into the time column (less the splitter) when they
        // are narrower than the window.
        const int32_t area = width() - NamesWidth() - kSplitterWidth;
        // Cells share the column evenly in whole pixels but do not fall below the minimum. With 50
        // cells, a minimum of 10 and an area of 840, 500 becomes 50 * 16 = 800, and 40 pixels stay
        // free.
        if (total < width() || total < before)
            total = cells * std::max(minimum, area / cells);
        // Zoom multiplies the fitted width: 800 at zoom 3 becomes 2400, and the grid has to
        // scroll.
        if (times.zoom > 1)
            total = cells * (total / cells) * times.zoom;
    }
    m_timeBar->SetWidth(total);
    m_daysHead->SetDayWidth(m_timeBar->GetScale().GetDayExtent());
    m_rows->SetTimeScale(range.start.value, range.end.value, times.increment);
    m_rows->SetWidth(total);
    LayoutChildren(width(), height());
}

// Places three bands under the heading: range combo beside days strip, names corner beside time
// bar, name column beside rows. The gap of kSplitterWidth between left and right stays free of
// children, so the mouse reaches the view there. Sizes are held at 0 or more for a window smaller
// than its headers.
void CPlannerView::LayoutChildren(int32_t w, int32_t h)
{
    if (m_rows == nullptr)
        return;
    const int32_t t = HeadingHeight();
    m_headsDisplay->setGeometry(0, 1, kPlannerIconWidth, t - 1);
    m_dateDisplay->setGeometry(kPlannerIconWidth, 1, std::max(0, w - kPlannerIconWidth), t - 1);
    const int32_t head = m_daysHead->GetHeight();
    const int32_t bar = std::max(head, m_timeBar->GetPreferredHeight());
    const int32_t names = NamesWidth();
    m_rangeCombo->setGeometry(0, t, names, head);
    m_namesHead->setGeometry(0, t + head, names, bar);
    m_namesHead->SetHeight(bar);
    m_namesHead->SetWidth(names);
    m_namesHead->Items()[0].width = names;
    m_namesHead->Items()[0].height = bar;
    const int32_t rest = std::max(0, h - t - head - bar);
    m_rowHead->setGeometry(0, t + head + bar, names, rest);
    m_rowHead->SetWidth(names);
    const int32_t x = names + kSplitterWidth;
    m_daysHead->setGeometry(x, t, std::max(0, w - x), head);
    m_timeBar->setGeometry(x, t + head, std::max(0, w - x), bar);
    m_rows->setGeometry(x, t + head + bar, std::max(0, w - x), rest);
    m_rows->UpdateScrollBars();
}

// Rebuilds the font objects from the stored options and hands them to the children. Measurements
// that depend on a font, such as GetSampleWidth, have to follow this call.
void CPlannerView::ApplyFonts()
{
    PlannerViewData* data = GetPlannerData();
    if (data == nullptr || m_rows == nullptr)
        return;
    data->RebuildFonts();
    m_dateDisplay->SetFont(&data->dateHeaderFont);
    m_dateDisplay->m_textColor = data->dateHeaderColor;
    m_dateDisplay->Invalidate(true);
    const LOGFONT& header = data->columnHeaderFont.GetLogFont();
    QFont comboFont(QString::fromUtf8(header.lfFaceName));
    // A negative lfHeight gives the character height, so -16 becomes 16 pixels. 0 asks for a
    // default size, which setPixelSize cannot express, so Qt's own size stays.
    if (header.lfHeight != 0)
        comboFont.setPixelSize(std::abs(header.lfHeight));
    m_rangeCombo->setFont(comboFont);
    for (CTableHeadCtrl* head : {static_cast<CTableHeadCtrl*>(m_namesHead), static_cast<CTableHeadCtrl*>(m_rowHead),
                                 static_cast<CTableHeadCtrl*>(m_daysHead)}) {
        head->SetFont(data->columnHeaderFont, false);
        head->m_textColor = data->columnHeaderColor;
    }
    m_timeBarFont = CFont();
    m_timeBarFont.CreatePointFont(kPlannerTimeBarPoints, data->eventFont.GetLogFont().lfFaceName);
    m_timeBar->SetFont(m_timeBarFont);
    m_rows->SetFont(data->eventFont);
}

// What the window leaves for rows below heading and headers, less a horizontal scroll bar when the
// time line is wider than the window. If nothing is left, 400 stands in, so callers have a height
// to divide.
int32_t CPlannerView::GetAvailableRowsHeight() const
{
    int32_t available = height();
    if (width() < m_timeBar->GetScale().GetWidth())
        available -= style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    available -= HeadingHeight() - 1;
    available -= m_daysHead->GetHeight();
    available -= m_namesHead->GetHeight();
    available -= 2;
    return available > 0 ? available : kPlannerFallbackRowsHeight;
}

// Shares the height among the shown names but gives no row less than 40: 600 pixels make 120 for 5
// names and still 40 for 30 names.
int32_t CPlannerView::GetFitToScreenRowHeight() const
{
    PlannerViewData* data = GetPlannerData();
    const int32_t shown = data == nullptr ? 0 : data->CountShownNames();
    if (shown == 0)
        return kPlannerDefaultRowHeight;
    return std::max(kPlannerDefaultRowHeight, GetAvailableRowsHeight() / shown);
}

// Codes 19 to 21 are passed as their day counts, which PlannerDaysOf accepts as well. The item
// width comes from the last layout, so RecalcLayout has to follow when the scale changes.
void CPlannerView::SetDays()
{
    const PlannerTimes times = GetTimes();
    const int32_t code = times.rangeCode >= 19 ? PlannerRangeDays(times.rangeCode) : times.rangeCode;
    m_daysHead->SetDays(GetDocumentDate().value, code, m_timeBar->GetScale().GetDayExtent());
}

// ---- initial update and hints ------------------------------------------------------------

void CPlannerView::OnInitialUpdate()
{
    // Brings the stored entries in line with the document's names, settles sizes, then builds the
    // children from them. Fonts come first, because the sample width is measured with them.
    CViewDoc* document = GetViewDoc();
    PlannerViewData* data = GetPlannerData();
    if (document == nullptr || data == nullptr)
        return;
    ApplyFonts();
    CNamesList names;
    document->GetViewNamesDoc().Enumerate(names);
    if (IScheduleServer* service = CurrentScheduleServer())
        service->PreloadNames(names);
    // Names missing from the stored entries are appended hidden with height 0; the loops below
    // size them and show those the document lists as shown.
    for (int32_t id : names) {
        if (data->FindName(id) < 0) {
            ViewNameRow entry;
            entry.SetName(id);
            entry.shown = 0;
            entry.height = 0;
            data->nameRows.push_back(std::move(entry));
        }
    }
    for (ViewNameRow& entry : data->nameRows) {
        entry.height = SaneRowHeight(entry.height);
        if (document->GetViewNamesDoc().IsShown(entry.nameID))
            entry.shown = 1;
    }
    // Data used before keeps its heights, and 0 becomes 40. On first use the entries, hidden ones
    // included, share the available height equally: 600 pixels for 4 names give 150.
    if (data->initialised) {
        for (ViewNameRow& entry : data->nameRows)
            if (entry.height == 0)
                entry.height = kPlannerDefaultRowHeight;
    } else {
        data->namesWidth = m_rowHead->GetSampleWidth();
        data->initialised = true;
        const int32_t rows = static_cast<int32_t>(data->nameRows.size());
        const int32_t height =
            rows == 0 ? kPlannerDefaultRowHeight : std::max(kPlannerDefaultRowHeight, GetAvailableRowsHeight() / rows);
        for (ViewNameRow& entry : data->nameRows)
            entry.height = height;
    }
    data->namesWidth = NamesWidth();
    RecalcLayout();
    // Without the flag a changed index would run SetRangeCode, which marks the document modified
    // and reloads.
    m_fillingCombo = true;
    m_rangeCombo->setCurrentIndex(GetTimes().rangeCode - 1);
    m_fillingCombo = false;
    SetDays();
    CCommonView::OnInitialUpdate();
    // Needed before ReloadAll, as grid and row header return early while their data pointer is
    // null. They point into the document, which owns the data.
    m_rowHead->SetViewData(data);
    m_rows->SetViewData(data);
    m_rowHead->SetShowIcons(data->headerIcons);
    ReloadAll();
    FormatHeadingDate();
    UpdateNamesIcon();
    if (document->GetViewKind() != ViewDocData::kindPlanner) {
        document->SetViewKind(ViewDocData::kindPlanner);
        document->SetModifiedFlag(true);
    }
}

void CPlannerView::OnUpdate(CView* sender, int64_t hint, CObject* hintObject)
{
    PlannerViewData* data = GetPlannerData();
    CViewDoc* document = GetViewDoc();
    if (data == nullptr || document == nullptr)
        return;
    switch (hint) {
    // SetName fills the entry anew; height and shown are saved and put back, so the row keeps its
    // size and visibility. Header and own-row mark are refreshed, but the events are not loaded
    // again.
    case CViewDoc::hintNameAdded + 1: {
        const auto* object = dynamic_cast<const CDBDoc::Hint_objID*>(hintObject);
        if (object == nullptr)
            return;
        const int32_t index = data->FindName(static_cast<int32_t>(object->objID));
        if (index < 0)
            return;
        ViewNameRow& entry = data->nameRows[static_cast<size_t>(index)];
        const ViewNameRow kept = entry;
        entry.SetName(entry.nameID);
        entry.height = kept.height;
        entry.shown = kept.shown;
        TAutoPtr<CScheduleName> me;
        me.Reset(PlannerActingName());
        RebuildRowHeader();
        m_rows->UpdateOwnRowMark(index, me.get());
        return;
    }
    // Days and time scale are settled before ReloadAll, whose load runs over them. At the end the
    // day of the document's date is selected in the strip; FindDay gives -1 when it is not shown.
    case CViewDoc::hintDateChanged: {
        FormatHeadingDate();
        SetDays();
        RecalcLayout();
        ReloadAll();
        RequestShownEvents(document->GetViewNamesDoc());
        m_daysHead->SetSelectedItem(m_daysHead->FindDay(DayStartOf(GetDocumentDate().value)));
        return;
    }
    case CViewDoc::hintZoomChanged:
        RecalcLayout();
        return;
    case CViewDoc::hintLayoutChanged:
        LayoutChildren(width(), height());
        update();
        return;
    // Fonts first, then the names width measured with them; a width set by dragging the splitter
    // is replaced here.
    case CViewDoc::hintViewOptionsChanged: {
        ApplyFonts();
        data->namesWidth = m_rowHead->GetSampleWidth();
        m_fillingCombo = true;
        m_rangeCombo->setCurrentIndex(GetTimes().rangeCode - 1);
        m_fillingCombo = false;
        FormatHeadingDate();
        SetDays();
        m_rows->ApplyEventFieldOptions(CEventFieldOptions(*data, CEventFieldOptions::kPlannerMode));
        m_rowHead->SetShowIcons(data->headerIcons);
        RecalcLayout();
        ReloadAll();
        return;
    }
    default:
        CCommonView::OnUpdate(sender, hint, hintObject);
    }
}

// The user object is let go on return, while the load comes later by message, so RebuildRows sends
// its id. Without an acting name the rows are rebuilt and stay empty.
void CPlannerView::ReloadAll()
{
    ClearSelection();
    TAutoPtr<CScheduleName> me;
    me.Reset(PlannerActingName());
    RebuildRowHeader();
    m_rows->RebuildRows(me.get());
}

void CPlannerView::RebuildRowHeader()
{
    TAutoPtr<CScheduleName> me;
    me.Reset(PlannerActingName());
    RebuildNameHeader(me.get());
}

void CPlannerView::ApplyRowHeights()
{
    PlannerViewData* data = GetPlannerData();
    if (data == nullptr)
        return;
    for (int32_t i = 0; i < m_rows->GetRowCount() && i < static_cast<int32_t>(data->nameRows.size()); ++i) {
        const ViewNameRow& entry = data->nameRows[static_cast<size_t>(i)];
        m_rows->SetRowHeight(i, entry.shown ? SaneRowHeight(entry.height) : 0);
    }
}

// Gives the events already in the rows to the new user instead of fetching them again, then
// rebuilds the blocks and the own-row marks.
void CPlannerView::OnUserChanged(CScheduleName& person)
{
    CCommonView::OnUserChanged(person);
    CUserImpl user(&person);
    for (int32_t i = 0; i < m_rows->GetRowCount(); ++i) {
        ChangeEventsOwner(m_rows->GetRow(i), user);
        m_rows->GetRow(i).RebuildBlocks();
    }
    m_rows->UpdateOwnRowMarks(&person);
    m_rows->Invalidate(true);
}

// ---- heading and icon -------------------------------------------------------------------

void CPlannerView::FormatHeadingDate()
{
    if (m_dateDisplay == nullptr || m_rows == nullptr)
        return;
    // Takes the first that exists: the range of a running mouse operation, the selection of the
    // time bar, or the shown range.
    TimeRange range = GetShownRange();
    bool selection = false;
    GridSelection operation;
    int64_t start = 0;
    int64_t end = 0;
    TimeMarks marks;
    if (m_rows->CurrentOperationRange(operation)) {
        range = TimeRange(CDateTime(operation.instance.start), CDateTime(operation.instance.end));
        selection = true;
        const ShownTimes shown = HeadingTimes(range, operation, m_rows->GetMouseOperation());
        range.end = CDateTime(shown.end);
        marks = shown.marks;
    } else if (m_timeBar->GetSelection(start, end) && end > start) {
        range = TimeRange(CDateTime(start), CDateTime(end));
        selection = true;
        marks = HeadingTimes(range, GridSelection{}, nullptr).marks;
    }
    // An end at midnight belongs to the day before: Monday 14:00 to Tuesday 00:00 gives 23:59:59
    // on Monday, so it counts as one day.
    int64_t last = range.end.value;
    if (last > range.start.value && last % kSecondsPerDay == 0)
        last -= 1;
    const bool oneDay = DayStartOf(range.start.value) == DayStartOf(last);
    std::string text;
    if (!selection) {
        text = HeadingDateText(range, false);
    } else if (oneDay) {
        text = HeadingDateText(range, true, marks);
    } else {
        // Splits the text of two dates at " - " and sets the times between: "A - B" with times S
        // and E and no marks becomes "S-A E - B". Without a separator the whole text serves as
        // both dates.
        const std::string dates = HeadingDateText(range, false);
        const size_t cut = dates.find(" - ");
        const std::string first = cut == std::string::npos ? dates : dates.substr(0, cut);
        const std::string second = cut == std::string::npos ? dates : dates.substr(cut + 3);
        text = range.start.FormatTime() + marks.start + "-" + first + " " + CDateTime(range.end).FormatTime() +
               marks.end + " - " + second;
    }
    m_dateDisplay->SetText(text);
}

void CPlannerView::UpdateNamesIcon()
{
    ShowNamesIcon(m_rows->GetRowCount());
}

// ---- selection ------------------------------------------------------------------------

void CPlannerView::ClearSelection()
{
    if (m_timeBar != nullptr)
        m_timeBar->ClearSelection();
    if (m_rows != nullptr)
        m_rows->ClearSelection();
    CCommonView::ClearSelection();
}

void CPlannerView::GetSelection(GridSelection& selection)
{
    m_rows->GetPlannerSelection(selection);
    if (selection.kind == GridSelection::kEvent && (m_flags & kViewable) != 0)
        selection.flags |= GridSelection::kViewable;
}

bool CPlannerView::EnumSelectedNames(INamesReceiver& receiver)
{
    return m_rows->EnumSelectedNames(receiver);
}

void CPlannerView::SelectEvent(const EventInstance& instance)
{
    // A selection in the bar and a selected event exclude each other, so the bar is cleared first.
    m_timeBar->ClearSelection();
    m_rows->SetSelection(instance);
    CCommonView::SelectEvent(instance);
}

// ---- events -------------------------------------------------------------------------

void CPlannerView::OnEventAdded(int32_t eventID)
{
    TAutoPtr<CScheduleName> me;
    me.Reset(PlannerActingName());
    if (me)
        m_rows->AddEventToRows(eventID, *me);
}

// Removed from the rows first, because the change may have moved it in time or altered its
// attendees, and AddEventToRows takes nothing out itself.
void CPlannerView::OnEventChanged(int32_t eventID)
{
    m_rows->RemoveEvent(eventID);
    OnEventAdded(eventID);
}

void CPlannerView::OnEventDeleted(int32_t eventID)
{
    m_rows->RemoveEvent(eventID);
}

void CPlannerView::OnLabelChanged(int32_t labelID)
{
    TAutoPtr<CScheduleName> me;
    me.Reset(PlannerActingName());
    if (me)
        m_rows->RefreshEventsWithLabel(labelID, *me);
}

void CPlannerView::OnKeywordChanged(int32_t keywordID)
{
    TAutoPtr<CScheduleName> me;
    me.Reset(PlannerActingName());
    if (me)
        m_rows->RefreshEventsWithKeyword(keywordID, *me);
}

// ---- names --------------------------------------------------------------------------

void CPlannerView::OnNamesAdded(const CIDList& names)
{
    PlannerViewData* data = GetPlannerData();
    if (data == nullptr)
        return;
    ClearSelection();
    // Counts the new names in before sharing the height: 600 pixels with 3 shown and 2 new give
    // 120. The existing entries get this height too, even hidden ones and those sized by hand.
    const int32_t height = std::max(kPlannerDefaultRowHeight,
                                    GetAvailableRowsHeight() /
                                        std::max(1, data->CountShownNames() + static_cast<int32_t>(names.size())));
    for (ViewNameRow& entry : data->nameRows)
        entry.height = height;
    AddNameLanes(*this, names, height);
}

void CPlannerView::OnNamesRemoved(const CIDList& names)
{
    ChangeNameLanes(*this, names, NameLaneChange::kRemove);
}

void CPlannerView::OnNamesHidden(const CIDList& names)
{
    ChangeNameLanes(*this, names, NameLaneChange::kHide);
}

void CPlannerView::OnNamesShown(const CIDList& names)
{
    ChangeNameLanes(*this, names, NameLaneChange::kShow);
}

int32_t CPlannerView::GetNameLaneCount() const
{
    PlannerViewData* data = GetPlannerData();
    return data == nullptr ? 0 : static_cast<int32_t>(data->nameRows.size());
}

int32_t CPlannerView::FindNameLane(int32_t nameID) const
{
    PlannerViewData* data = GetPlannerData();
    return data == nullptr ? -1 : data->FindName(nameID);
}

// Adds the entry and the grid row at the same index. The entry comes first, as UpdateOwnRowMark
// looks the name up there. GetPlannerData is used without a test, so a document has to be present.
void CPlannerView::AppendNameLane(int32_t nameID, int32_t height, CScheduleName* user)
{
    PlannerViewData& data = *GetPlannerData();
    ViewNameRow entry;
    entry.SetName(nameID);
    entry.shown = 1;
    entry.height = height;
    data.nameRows.push_back(std::move(entry));
    const int32_t index = static_cast<int32_t>(data.nameRows.size()) - 1;
    auto row = std::make_unique<CScheduleRowOnScreen>(m_rows, data);
    row->GetFieldOptions() = CEventFieldOptions(data, CEventFieldOptions::kPlannerMode);
    row->SetHeight(height);
    m_rows->InsertRow(index, std::move(row));
    m_rows->UpdateOwnRowMark(index, user);
}

// Removing takes row and entry together to keep the indexes matched. Hiding and showing change
// just the entry, so the height of the grid row has to be set separately, as ApplyRowHeights does.
void CPlannerView::ChangeNameLane(int32_t index, NameLaneChange change)
{
    PlannerViewData& data = *GetPlannerData();
    switch (change) {
    case NameLaneChange::kRemove:
        m_rows->RemoveRow(index);
        data.RemoveName(index);
        break;
    case NameLaneChange::kHide:
        data.HideName(index);
        break;
    case NameLaneChange::kShow: {
        data.ShowName(index);
        ViewNameRow& entry = data.nameRows[static_cast<size_t>(index)];
        // A shown name with height 0 would still be invisible.
        if (entry.height <= 0)
            entry.height = kPlannerDefaultRowHeight;
        break;
    }
    }
}

void CPlannerView::RebuildNameHeader(CScheduleName* user)
{
    m_rowHead->SetNames(user);
}

void CPlannerView::FetchNameLanes(CScheduleName& user, int32_t first, int32_t count)
{
    m_rows->LoadRowsEvents(user, first, count);
}

// ---- headers ------------------------------------------------------------------------

void CPlannerView::OnHeaderClick(int32_t index)
{
    CViewDoc* document = GetViewDoc();
    // The clicked day becomes the document's date, so with a range of 5 days it is the first one
    // shown. 0 means that index lies outside the strip, and the date stays.
    const int64_t day = m_daysHead->GetDay(index);
    ClearSelection();
    m_daysHead->SetSelectedItem(-1);
    if (document != nullptr && day != 0)
        document->GetViewDateDoc().SetDate(CDateTime(day));
}

void CPlannerView::OnHeaderDoubleClick(int32_t index)
{
    if (index == -1)
        return;
    for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget())
        if (auto* frame = dynamic_cast<CWnd*>(parent)) {
            // Posted to the nearest CWnd ancestor, so the command runs after this mouse event has
            // been dealt with.
            PostMessage(frame->GetSafeHwnd(), WM_COMMAND, ID_VIEW_DAILY, 0);
            return;
        }
}

void CPlannerView::OnHeaderItemMoved(int32_t from, int32_t to)
{
    PlannerViewData* data = GetPlannerData();
    CViewDoc* document = GetViewDoc();
    const int32_t count = data == nullptr ? 0 : static_cast<int32_t>(data->nameRows.size());
    if (document == nullptr || from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    // A copy, since erase moves the entries under a reference. The target index counts after the
    // removal: in A B C D, 0 to 2 gives B C A D. The grid row moves by the same numbers, and no
    // load is posted.
    const ViewNameRow moved = data->nameRows[static_cast<size_t>(from)];
    data->nameRows.erase(data->nameRows.begin() + from);
    data->nameRows.insert(data->nameRows.begin() + to, moved);
    document->SetModifiedFlag(true);
    m_rows->MoveRow(from, to);
}

void CPlannerView::OnHeaderTrackBegin(int32_t, int32_t screenPosition)
{
    m_trackY = mapFromGlobal(QPoint(0, screenPosition)).y();
    update();
}

void CPlannerView::OnHeaderTrack(int32_t, int32_t screenPosition)
{
    m_trackY = mapFromGlobal(QPoint(0, screenPosition)).y();
    update();
}

void CPlannerView::OnHeaderTrackEnd(int32_t index, int32_t newSize)
{
    // -1 means that no row edge is being dragged.
    m_trackY = -1;
    update();
    PlannerViewData* data = GetPlannerData();
    CViewDoc* document = GetViewDoc();
    if (data == nullptr || document == nullptr || index < 0 || index >= static_cast<int32_t>(data->nameRows.size()))
        return;
    data->nameRows[static_cast<size_t>(index)].height = newSize;
    document->SetModifiedFlag(true);
    m_rows->SetRowHeight(index, newSize);
}

// ---- time bar -------------------------------------------------------------------------

void CPlannerView::OnTimeSelectionChanged(int64_t start, int64_t end)
{
    // SelectTime takes a start and a length: 09:00 to 11:00 passes 7200. An end at or before the
    // start clears the rows.
    if (end <= start)
        m_rows->ClearSelection();
    else
        m_rows->SelectTime(start, end - start);
    FormatHeadingDate();
}

void CPlannerView::OnTimeSelectionEnded(int64_t start, int64_t end)
{
    OnTimeSelectionChanged(start, end);
    if (end > start && OptionsBoolSettings[idxAutoCreate])
        if (IScheduleViewHost* host = GetScheduleViewHost())
            host->RequestNewEvent(false);
    FormatHeadingDate();
}

void CPlannerView::OnTimeBarClickOutside()
{
    ClearSelection();
    FormatHeadingDate();
}

// ---- rows grid ------------------------------------------------------------------------

void CPlannerView::OnTimeSelectionCleared()
{
    // FormatHeadingDate would otherwise take the bar's old selection for the heading.
    m_timeBar->ClearSelection();
    FormatHeadingDate();
}

void CPlannerView::OnGridOperationEnded(bool rightButton, bool shift, bool eventOperation)
{
    OnTimeSelectionCleared();
    // A left-button selection of free time can start a new event; a right click or an operation on
    // an event does not.
    if (OptionsBoolSettings[idxAutoCreate] && !rightButton && !eventOperation)
        if (IScheduleViewHost* host = GetScheduleViewHost())
            host->RequestNewEvent(shift);
    FormatHeadingDate();
}

void CPlannerView::SelectEventFromGrid(const EventInstance& instance)
{
    SelectEvent(instance);
}

void CPlannerView::OnGridClickOutside()
{
    ClearSelection();
    FormatHeadingDate();
}

void CPlannerView::EventAction(const EventInstance& instance, int32_t hit)
{
    OpenEventPart(instance, hit, -1, m_rows);
}

// Turns a drag into a shift in time, a change of attendee or both. Dragging to another row
// replaces the name of the old row by that of the new one, provided the new name is not attending
// yet and the user may schedule for both; failing that, a time shift alone is applied.
void CPlannerView::MoveEventToRow(const EventInstance& instance, int64_t startDelta, int64_t endDelta, int32_t fromRow,
                                  int32_t toRow)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(instance.eventID));
    if (!event)
        return;
    int32_t removed = 0;
    int32_t added = 0;
    const int32_t from = m_rows->RowName(fromRow);
    const int32_t to = m_rows->RowName(toRow);
    if (fromRow != toRow && to != 0 && !event->GetAttendees().Contains(to) && MayScheduleEventsOf(from) &&
        MayScheduleEventsOf(to)) {
        removed = from;
        added = to;
    }
    if (startDelta == 0 && endDelta == 0 && added == 0)
        return;
    // The owner's rights are checked as in the column views.
    MoveEventSteps(instance, startDelta, endDelta, removed, added);
}

void CPlannerView::OnGridScrolled(int32_t x, int32_t y)
{
    // The children take the offset with the opposite sign. Sideways scrolling moves days strip and
    // bar, vertical scrolling the name column.
    m_daysHead->SetScrollOffset(-x);
    m_rowHead->SetScrollPos(-y);
    m_timeBar->SetOrigin(-x, 0);
}

void CPlannerView::HighlightTime(int64_t time)
{
    m_timeBar->SetHighlight(time);
}

// ---- contact drops ----------------------------------------------------------------------

bool CPlannerView::ContactDragOver(POINT point)
{
    // Selects what lies under a dragged contact and tells whether it can be dropped there. point
    // is in view coordinates, as are the children's geometries; subtracting topLeft makes it local
    // to the child.
    const QPoint at(point.x, point.y);
    const QRect bar = m_timeBar->geometry();
    const QRect rows = m_rows->geometry();
    if (rows.contains(at)) {
        EventInstance hit;
        const QPoint local = at - rows.topLeft();
        if (m_rows->EventAtPoint(POINT{local.x(), local.y()}, hit)) {
            // An id of 0 is free time, which can take the contact as a new event.
            if (hit.eventID != 0)
                SelectEvent(hit);
            else
                m_timeBar->ClearSelection();
            return true;
        }
    } else if (bar.contains(at)) {
        int64_t start = 0;
        int64_t end = 0;
        const QPoint local = at - bar.topLeft();
        if (m_timeBar->SelectCellAt(POINT{local.x(), local.y()}, start, end)) {
            m_rows->SelectTime(start, end - start);
            return true;
        }
    }
    ClearSelection();
    return false;
}

bool CPlannerView::DropContact(POINT point, int32_t contactID)
{
    const QPoint at(point.x, point.y);
    const QRect rows = m_rows->geometry();
    // From the top of the days strip to the bottom of the bar. QRect::bottom is the last row of
    // pixels inside, hence the + 1: a strip at 30 and a bar from 50 with height 24 give 73 + 1 -
    // 30 = 44.
    const QRect heads(m_daysHead->x(), m_daysHead->y(), m_daysHead->width(),
                      m_timeBar->geometry().bottom() + 1 - m_daysHead->y());
    if (rows.contains(at)) {
        EventInstance hit;
        const QPoint local = at - rows.topLeft();
        if (!m_rows->EventAtPoint(POINT{local.x(), local.y()}, hit))
            return false;
        if (hit.eventID != 0)
            return LinkDroppedContact(hit, contactID);
    } else if (!heads.contains(at)) {
        return false;
    }
    DropContactForNewEvent(contactID);
    return true;
}

void CPlannerView::dragEnterEvent(QDragEnterEvent* event)
{
    // Taken wherever it enters, so that the moves follow; they decide.
    if (!event->mimeData()->hasFormat(kContactLinkClipFormat)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QPoint at = event->position().toPoint();
    ContactDragOver(POINT{at.x(), at.y()});
}

void CPlannerView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(kContactLinkClipFormat)) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    if (ContactDragOver(POINT{at.x(), at.y()}))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CPlannerView::dragLeaveEvent(QDragLeaveEvent*)
{
    // Takes back the selection that the passing drag made.
    ClearSelection();
}

void CPlannerView::dropEvent(QDropEvent* event)
{
    int32_t contact = 0;
    if (!ReadDroppedContactID(CDropData(event->mimeData()), contact)) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    if (DropContact(POINT{at.x(), at.y()}, contact))
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---- the window ---------------------------------------------------------------------

void CPlannerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A minimised window has no size worth a layout; the children keep their places until it is
    // restored.
    if (!isMinimized())
        RecalcLayout();
}

void CPlannerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintHeadingAndSplitter(painter, NamesWidth(), -1, m_trackY);
}

void CPlannerView::mousePressEvent(QMouseEvent* event)
{
    if (!PressSplitter(*event, NamesWidth(), HeadingHeight()))
        CCommonView::mousePressEvent(event);
}

void CPlannerView::mouseMoveEvent(QMouseEvent* event)
{
    if (!MoveSplitter(*event, NamesWidth()))
        CCommonView::mouseMoveEvent(event);
}

void CPlannerView::mouseReleaseEvent(QMouseEvent* event)
{
    int32_t x = 0;
    if (ReleaseSplitter(*event, x)) {
        PlannerViewData* data = GetPlannerData();
        // Widths from 100 up to one pixel less than the window are taken; otherwise the old width
        // stays. The release is used up either way, since it ended a splitter drag.
        if (x > kPlannerMinNamesWidth && x < width() && data != nullptr) {
            data->namesWidth = x;
            if (CViewDoc* document = GetViewDoc())
                document->SetModifiedFlag(true);
            RecalcLayout();
        }
        return;
    }
    if (!ZoomClick(*event))
        CCommonView::mouseReleaseEvent(event);
}

void CPlannerView::wheelEvent(QWheelEvent* event)
{
    if (m_rows != nullptr)
        m_rows->OnMouseWheel(0, event->angleDelta().y(), POINT{0, 0});
}
