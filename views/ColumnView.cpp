/*
 * Runs a schedule view made of a heading, a bar of times at the left and a grid of columns, and
 * turns user input on them into selections, event changes and view settings. GetTimes reads the
 * view data through SaneColumnTimes, and RecalcGrid turns the result into one height shared by
 * time bar and grid. Changed zoom, increment and bar width are stored first and then broadcast as
 * a hint, which comes back through OnUpdate to redo the layout. CreateChildren must run before the
 * initial update, which uses the child controls without testing for them.
 */
#include "views/ColumnView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include "views/framework/HTimeScale.h"
#include "model/DateTime.h"
#include "app/EventOps.h"
#include "app/MainFrame.h"
#include "app/OwnerDrawControls.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/PermissionSlip.h"
#include "model/QDStream.h"
#include "model/Quendra.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "model/UserImpl.h"
#include "platform/Archive.h"
#include "platform/Clipboard.h"
#include "platform/Locale.h"
#include "platform/Prompt.h"
#include "platform/ui/Images.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "settings/Settings.h"
#include "views/framework/DrawHelpers.h"
#include "views/framework/TextDisplay.h"
#include "views/framework/ViewData.h"

namespace {

constexpr uint32_t kStringOptions = 288;

// Stored widths are hundredths of an inch, so they keep their size on screens of other
// resolutions: at 96 pixels per inch, 75 becomes 72 pixels.
int32_t LoToPixelsX(int32_t value)
{
    return MulDiv(value, ScreenLogPixelsX(), 100);
}

int32_t PixelsToLoX(int32_t pixels)
{
    // The floor of 1 keeps a screen resolution of zero from becoming the divisor.
    return MulDiv(pixels, 100, std::max(1, ScreenLogPixelsX()));
}

int32_t PixelsToLoY(int32_t pixels)
{
    return MulDiv(pixels, 100, std::max(1, ScreenLogPixelsY()));
}

}  // namespace


// ---- plain parts ------------------------------------------------------------------

std::string ZoomPaneText(int32_t incrementSeconds)
{
    // Whole minutes only; leftover seconds are dropped. 1800 gives "30min", 7200 gives "2hr" and
    // 5400, which is 90 minutes, gives "1hr 30min".
    const int32_t minutes = incrementSeconds / 60;
    char text[16];
    if (minutes < 60)
        std::snprintf(text, sizeof text, "%dmin", minutes);
    else if (minutes % 60 == 0)
        std::snprintf(text, sizeof text, "%dhr", minutes / 60);
    else
        std::snprintf(text, sizeof text, "%dhr %dmin", minutes / 60, minutes % 60);
    return text;
}

// Makes stored settings usable for the row arithmetic: the increment ends up between a minute and
// a day, the end lies after the start, and the zoom is 1 to 6.
ColumnTimes SaneColumnTimes(int64_t start, int64_t end, int32_t increment, int32_t zoom)
{
    ColumnTimes times;
    // An increment out of range is replaced by 15 minutes, not moved to the nearest limit.
    times.increment = increment >= 60 && increment <= kSecondsPerDay ? increment : 900;
    times.start = std::clamp<int64_t>(start, 0, kSecondsPerDay - 60);
    times.end = std::clamp<int64_t>(end, 0, kSecondsPerDay);
    // An empty or reversed span falls back to the whole day: a start of 17:00 with an end of 8:00
    // shows 0:00 to 24:00.
    if (times.end <= times.start) {
        times.start = 0;
        times.end = kSecondsPerDay;
    }
    times.zoom = std::clamp(zoom, 1, 6);
    return times;
}

// Heights in the result are negative when rowHeight is, because y runs upward in these units. The
// result is a whole multiple of the row count, so each row gets the same whole height.
int32_t ColumnGridHeight(const ColumnTimes& times, int32_t rowHeight, int32_t clientHeight, int32_t stripsHeight)
{
    const int32_t rows = std::max(1, times.RowCount());
    if (rowHeight == 0)
        rowHeight = -1;
    int32_t height = rowHeight * rows;
    if (std::abs(height) < clientHeight) {
        // Rows that leave the client area unfilled are stretched over it. With 24 rows of -20, a
        // client height of 600 and strips of 40, fill is 560, a row gets 23 and the height is
        // -552. Taking at least the row count keeps a row from shrinking to zero in a tiny window.
        const int32_t fill = std::max(clientHeight - stripsHeight, rows);
        height = -(fill / rows * rows);
    }
    // Zoom multiplies the row, after any stretching: -552 over 24 rows at zoom 2 becomes -1104.
    if (times.zoom > 1)
        height = height / rows * times.zoom * rows;
    return height;
}

std::string HeadingDateText(const TimeRange& range, bool withTimes, const TimeMarks& marks)
{
    const CDateTime start = range.start;
    CDateTime end = range.end;
    // The end is exclusive, so a range that stops at midnight would name the day after it. One
    // second less makes Monday 0:00 to Tuesday 0:00 read as Monday alone.
    if (end.value > start.value && end.value % kSecondsPerDay == 0)
        end = CDateTime(end.value - 1);
    std::tm s{};
    std::tm e{};
    start.ToTm(&s);
    end.ToTm(&e);
    const bool sameDay = s.tm_year == e.tm_year && s.tm_yday == e.tm_yday;
    std::string dates;
    if (sameDay) {
        dates = start.FormatLongDate();
    } else {
        // The locale's long date order: "1" puts the day first, "2" the year first, and anything
        // else, a missing value included, the month first.
        const std::string order = GetLocaleValue(LocaleItem::LongDateOrder, 2).value_or("0");
        const bool sameYear = s.tm_year == e.tm_year;
        const bool sameMonth = sameYear && s.tm_mon == e.tm_mon;
        // The month and year that both dates share are written once, at the outer side of the
        // pair: day first, "10 - 16 March 2024"; year first, "2024 March 10 - 16".
        const char* first = nullptr;
        const char* second = nullptr;
        if (order == "2") {
            first = "%Y %B %d";
            second = sameMonth ? "%d" : sameYear ? "%B %d" : "%Y %B %d";
        } else if (order == "1") {
            first = sameMonth ? "%d" : sameYear ? "%d %B" : "%d %B %Y";
            second = "%d %B %Y";
        } else {
            first = sameYear ? "%B %d" : "%B %d %Y";
            second = sameMonth ? "%d %Y" : sameYear ? "%B %d %Y" : "%B %d %Y";
        }
        dates = start.FormatDateTime(first, false) + " - " + end.FormatDateTime(second, false);
    }
    if (!withTimes)
        return dates;
    // Uses range.end and not the shortened end, so that a range up to midnight shows midnight and
    // not a second before it.
    return start.FormatTime() + marks.start + "-" + CDateTime(range.end).FormatTime() + marks.end + " " + dates;
}

ShownTimes HeadingTimes(const TimeRange& range, const GridSelection& selection, const MouseOperationData* operation)
{
    const int64_t start = range.start.value;
    const int64_t end = range.end.value;
    ShownTimes times{start, end, {}};
    // Marks are needed only where a clock time occurs twice, as when clocks are set back. Testing
    // end - 1 as well catches a range whose exclusive end is the first moment after the repeated
    // time.
    if (!IsRepeatedLocalTime(start) && !IsRepeatedLocalTime(end) && !IsRepeatedLocalTime(end - 1))
        return times;
    const auto* dragged = dynamic_cast<const MouseOperationDataOnEvent*>(operation);
    // A selected event goes before a dragged one; with neither, the times count as typed and keep
    // the marks worked out below.
    const EventInstance* shown = selection.kind == GridSelection::kEvent ? &selection.instance
                                 : dragged != nullptr                    ? &dragged->instance
                                                                         : nullptr;
    // An end still where the event's is keeps its copy (a move that has not
    // moved, the edge a resize leaves, a box a cell longer than an event of
    // no clock length); one placed anew is a typed time.
    times.marks = {RepeatedTimeMark(LocalToUtcSeconds(start)), RepeatedTimeMark(LocalToUtcSeconds(end))};
    IScheduleServer* service = CurrentScheduleServer();
    if (shown != nullptr && (shown->start == start || shown->end == end) && service != nullptr) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service->GetEvent(shown->eventID));
        if (event) {
            const ShownTimes own = ShownTimesOf(event->GetInfo(), shown->start, shown->end);
            // Start and end are compared separately, because a resize moves one edge and leaves
            // the other with the event's own mark.
            if (shown->start == start)
                times.marks.start = own.marks.start;
            if (shown->end == end) {
                times.end = own.end;
                times.marks.end = own.marks.end;
            }
        }
    }
    return times;
}

void CBusyCounter::Reset(int32_t slotCount)
{
    m_counts.assign(static_cast<size_t>(std::max(0, slotCount)), 0);
}

// Adds one to each slot the block touches, even in part. Blocks are cut to the counted span first,
// which keeps the slot indexes inside the array.
void CBusyCounter::AddBlock(int64_t first, int32_t increment, int64_t blockStart, int64_t blockEnd)
{
    if (increment <= 0 || m_counts.empty())
        return;
    const int64_t last = first + int64_t{increment} * static_cast<int64_t>(m_counts.size());
    if (blockEnd <= first || blockStart >= last)
        return;
    // The start is rounded down and the end up. With first at 8:00 and slots of 30 minutes, a
    // block from 8:15 to 9:10 gives from = 900 / 1800 = 0 and to = (4200 + 1799) / 1800 = 3, so
    // slots 0, 1 and 2 count it. A block ending exactly on a slot boundary does not touch the next
    // slot.
    const int64_t from = (std::max(blockStart, first) - first) / increment;
    const int64_t to = (std::min(blockEnd, last) - first + increment - 1) / increment;
    for (int64_t slot = from; slot < to; ++slot)
        ++m_counts[static_cast<size_t>(slot)];
}

// Blocks per column, not capped: overlapping blocks in one column can take it above 1. A slot
// outside the last Reset gives 0.
double CBusyCounter::Ratio(int32_t slot, int32_t columns) const
{
    if (columns <= 0 || slot < 0 || slot >= static_cast<int32_t>(m_counts.size()))
        return 0.0;
    return static_cast<double>(m_counts[static_cast<size_t>(slot)]) / columns;
}

// ---- the grid of the column views ---------------------------------------------------

int32_t CCVMultiColCtrl::SnapToCell(int32_t reference, int32_t coordinate, int32_t lower, int32_t upper, int32_t mode)
{
    // Rounded up, so a last row cut short by the end time counts as a row.
    const int32_t rows = std::max(1, static_cast<int32_t>((GetEnd() - GetStart() + GetIncrement() - 1) /
                                                          std::max(1, GetIncrement())));
    const int32_t row = GetColumnHeight() / rows;
    if (row == 0)
        return reference;
    // With rows of -20 and a coordinate of -47, a negative mode gives -40, the line before it;
    // zero gives -40, the nearest; a positive mode gives -60, the line after it. Row and
    // coordinate share their sign, so the quotients are positive and truncation works towards zero
    // height.
    int32_t snapped = 0;
    if (mode < 0)
        snapped = coordinate / row * row;
    else if (mode == 0)
        snapped = (coordinate + row / 2) / row * row;
    else
        snapped = (coordinate / row + 1) * row;
    // The limits may come in either order, as heights are negative. The snapped place is moved by
    // whole rows until it lies between them.
    const int32_t low = std::min(lower, upper);
    const int32_t high = std::max(lower, upper);
    const int32_t step = std::abs(row);
    while (snapped < low)
        snapped += step;
    while (snapped > high)
        snapped -= step;
    // Where the limits are less than a row apart there may be no line between them, and a line
    // farther from the coordinate than the reference is no gain; both keep the reference.
    if (snapped < low || snapped > high || std::abs(snapped - coordinate) > std::abs(reference - coordinate))
        return reference;
    return snapped;
}

void CCVMultiColCtrl::SetFieldOptions(const CEventFieldOptions& options)
{
    // The options are copied into each column, whose layout depends on them, and one repaint
    // follows for the whole grid.
    for (int32_t i = 0; i < GetColumnCount(); ++i) {
        GetColumn(i).GetFieldOptions() = options;
        GetColumn(i).InvalidateLayout();
    }
    Invalidate(true);
}

CCVTimeBarHeadCtrl::CCVTimeBarHeadCtrl(ITableHeadOwner* owner, QWidget* parent) : CTableHeadCtrl(owner, parent)
{
    SetStyle(true, false, false, false);
    SetItemCount(1);
    Items()[0].flags = HeaderItem::kCentred | HeaderItem::kButton;
    Items()[0].text = LoadStringResource(kStringOptions);
}

// ---- the view ----------------------------------------------------------------------

CColumnView::CColumnView(QWidget* parent) : CCommonView(parent)
{
    // paintEvent fills the view's own background, around the children that
    // paint every pixel of theirs.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The handlers capture this view and look up its data only when a command runs, so registering
    // them before there is a document does no harm.
    RegisterColumnCommands();
}

CColumnView::~CColumnView()
{
    DestroyChildren();
}

// Takes the column head and the grid ready made and builds the rest around them. LayoutChildren
// and RecalcGrid do nothing until m_grid is set here.
void CColumnView::CreateChildren(CTableHeadCtrl* columnsHead, CCVMultiColCtrl* grid)
{
    CreateHeading();
    m_timeBarHead = new CCVTimeBarHeadCtrl(this, this);
    m_columnsHead = columnsHead;
    m_timeBar = new CVTimeBarCtrl(this, this);
    m_timeBar->m_flags |= CTimeBarCtrl::kSelectable;
    m_grid = grid;
    m_grid->stackUnder(m_timeBar);
    setAcceptDrops(true);
}

void CColumnView::DestroyChildren()
{
    // Both controls were given this view as owner, so they go while the CColumnView part still
    // exists, before QWidget deletes its remaining children. Nulled pointers let the methods that
    // test them go on working.
    delete m_timeBar;
    m_timeBar = nullptr;
    delete m_timeBarHead;
    m_timeBarHead = nullptr;
}

void CColumnView::RegisterColumnCommands()
{
    RegisterZoomLevelCommands([this] { return GetTimes().zoom; }, [this](int32_t level) { SetZoomLevel(level); },
                              [this] { return ZoomPaneText(GetTimes().increment); });
    for (size_t i = 0; i < std::size(kIncrementCommands); ++i) {
        // Captured by value, since each handler needs its own increment after the loop has ended.
        const int32_t seconds = kIncrementMinutes[i] * 60;
        SetCommandHandler(kIncrementCommands[i], [this, seconds] { SetIncrement(seconds); });
        SetUpdateHandler(kIncrementCommands[i], [this, seconds](CCmdUI& ui) {
            ui.Enable(true);
            ColumnViewData* data = GetViewData();
            ui.SetCheck(data != nullptr && data->timeIncrement == seconds ? 1 : 0);
        });
    }
}

int64_t CColumnView::GetDayStart() const
{
    ColumnViewData* data = GetViewData();
    return data == nullptr ? 0 : data->dayStart;
}

int64_t CColumnView::GetDayEnd() const
{
    ColumnViewData* data = GetViewData();
    return data == nullptr ? kSecondsPerDay : data->dayEnd;
}

const CFont* CColumnView::GetDateHeaderFont() const
{
    ColumnViewData* data = GetViewData();
    return data == nullptr ? nullptr : &data->dateHeaderFont;
}

const CFont* CColumnView::GetColumnHeaderFont() const
{
    ColumnViewData* data = GetViewData();
    return data == nullptr ? nullptr : &data->columnHeaderFont;
}

// The layout and the zoom commands read the times from here and not from the raw view data, whose
// values may be out of range.
ColumnTimes CColumnView::GetTimes() const
{
    ColumnViewData* data = GetViewData();
    if (data == nullptr)
        return ColumnTimes{};
    return SaneColumnTimes(GetDayStart(), GetDayEnd(), data->timeIncrement, data->zoomLevel);
}

TimeRange CColumnView::GetRequestRange() const
{
    const TimeRange shown = GetShownRange();
    // Widens the shown range to whole days. The end is exclusive, so the second before it picks
    // the last day: Monday 8:00 to Wednesday 0:00 asks for Monday and Tuesday, not Wednesday too.
    return TimeRange(CDateTime(DayStartOf(shown.start.value)),
                     CDateTime(DayStartOf(shown.end.value - 1) + kSecondsPerDay));
}

// The callers change only the view data; the layout follows when the hint reaches OnUpdate. No
// sender is named, because this view needs the hint as much as the others.
void CColumnView::Broadcast(int64_t hint, CObject* object)
{
    if (CViewDoc* document = GetViewDoc()) {
        if (!KeepsDocument())
            document->SetModifiedFlag(true);
        document->UpdateAllViews(nullptr, hint, object);
    }
}

void CColumnView::SetZoomLevel(int32_t level)
{
    ColumnViewData* data = GetViewData();
    // A level out of range is refused, not clamped, and an unchanged one returns early so that the
    // document is not marked as modified for nothing.
    if (data == nullptr || level < 1 || level > 6 || data->zoomLevel == level)
        return;
    data->zoomLevel = level;
    Broadcast(CViewDoc::hintZoomChanged);
}

void CColumnView::ZoomIn()
{
    ColumnViewData* data = GetViewData();
    // The stored level may lie outside 1 to 6 while the view shows it clamped, so the step starts
    // from the shown level: a stored 0 shows as 1 and goes to 2. ZoomOut does the same from the
    // top, where a stored 9 goes to 5.
    if (data != nullptr && data->zoomLevel <= 5)
        SetZoomLevel(std::max(1, data->zoomLevel) + 1);
}

void CColumnView::ZoomOut()
{
    ColumnViewData* data = GetViewData();
    if (data != nullptr && data->zoomLevel >= 2)
        SetZoomLevel(std::min(6, data->zoomLevel) - 1);
}

void CColumnView::SetIncrement(int32_t seconds)
{
    ColumnViewData* data = GetViewData();
    if (data == nullptr || data->timeIncrement == seconds)
        return;
    data->timeIncrement = seconds;
    // Shares the zoom hint because the work is the same: a new increment changes the row count and
    // with it the height of bar and grid.
    Broadcast(CViewDoc::hintZoomChanged);
}

int32_t CColumnView::TimeBarPixels() const
{
    ColumnViewData* data = GetViewData();
    return data == nullptr ? 0 : LoToPixelsX(std::max(0, data->timeBarWidth));
}

void CColumnView::LayoutChildren(int32_t cx, int32_t cy)
{
    // No grid means CreateChildren has not run, and none of the children may be touched.
    if (m_grid == nullptr)
        return;
    const int32_t h = HeadingHeight();
    m_headsDisplay->setGeometry(0, 1, 40, h - 1);
    m_dateDisplay->setGeometry(40, 1, std::max(0, cx - 40), h - 1);
    const int32_t w = TimeBarPixels();
    const int32_t headerHeight = m_columnsHead->GetHeight();
    m_timeBarHead->setGeometry(0, h, w, headerHeight);
    m_timeBarHead->SetHeight(headerHeight);
    m_timeBarHead->SetWidth(w);
    if (!m_timeBarHead->Items().empty())
        m_timeBarHead->Items()[0].width = w;
    m_timeBarHead->Invalidate(true);
    m_timeBar->setGeometry(0, h + headerHeight, w, std::max(0, cy - h));
    // Column head and grid start at the same x, past the splitter, so that headings stand over
    // their columns.
    const int32_t x0 = w + kSplitterWidth;
    m_columnsHead->setGeometry(x0, h, std::max(0, cx - x0), headerHeight);
    m_grid->setGeometry(x0, h + headerHeight, std::max(0, cx - x0), std::max(0, cy - headerHeight - h));
    // Comes last, because the scroll bars depend on the size the grid has just been given.
    m_grid->UpdateScrollBars();
}

void CColumnView::RecalcGrid()
{
    if (m_grid == nullptr || GetViewData() == nullptr)
        return;
    // The time bar gets its range before it is asked for a height, and that height serves as the
    // row height. The one total computed from it goes to both bar and grid; different heights
    // would put the times beside the wrong rows.
    const ColumnTimes times = GetTimes();
    m_timeBar->SetRange(times.start, times.end, times.increment);
    const int32_t rowHeight = m_timeBar->GetPreferredHeight();
    const int32_t strips = PixelsToLoY(HeadingHeight() + m_columnsHead->GetHeight());
    const int32_t height = ColumnGridHeight(times, rowHeight, PixelsToLoY(this->height()), strips);
    m_timeBar->SetHeight(height);
    m_grid->SetTimeIncrement(times.increment);
    m_grid->SetTimeRange(times.start, times.end);
    m_grid->SetColumnHeight(height);
    LayoutChildren(width(), this->height());
}

int32_t CColumnView::GetColumnsAreaWidth() const
{
    ColumnViewData* data = GetViewData();
    // Less the grid's vertical scroll bar, so that fitted columns need no
    // horizontal one.
    const int32_t bar = m_grid == nullptr ? 0 : m_grid->width() - m_grid->GetClientRect().Width();
    // Pixels are converted before the bar's width is taken off, as that is stored in hundredths of
    // an inch already. The fallback of 1000 stands in while the view is too narrow, or not yet
    // sized, to leave room for columns.
    const int32_t area =
        PixelsToLoX(width() - kSplitterWidth - std::max(0, bar)) - (data == nullptr ? 0 : data->timeBarWidth);
    return area > 0 ? area : 1000;
}

int32_t CColumnView::GetColumnWidth() const
{
    const int32_t count = m_grid == nullptr ? 0 : m_grid->GetColumnCount();
    // The division drops the remainder, so the columns together never exceed the area. Without
    // columns the whole area is returned.
    return GetColumnsAreaWidth() / std::max(1, count);
}

void CColumnView::ApplyFonts()
{
    ColumnViewData* data = GetViewData();
    if (data == nullptr || m_grid == nullptr)
        return;
    // Rebuilt before the fonts are handed out below. The event font also decides the time bar's
    // row height, so callers follow this with RecalcGrid.
    data->RebuildFonts();
    m_dateDisplay->SetFont(&data->dateHeaderFont);
    m_dateDisplay->m_textColor = data->dateHeaderColor;
    m_dateDisplay->Invalidate(true);
    m_timeBarHead->SetFont(data->columnHeaderFont, false);
    m_timeBarHead->m_textColor = data->columnHeaderColor;
    m_columnsHead->SetFont(data->columnHeaderFont, false);
    m_columnsHead->m_textColor = data->columnHeaderColor;
    m_timeBar->SetFont(data->scaledEventFont);
    m_grid->SetFont(data->scaledEventFont);
}

// Picks the text by priority: the selection or drag in the grid, then the time bar's selection,
// then the shown dates without times.
void CColumnView::FormatHeadingDate()
{
    if (m_dateDisplay == nullptr)
        return;
    TimeRange range;
    bool withTimes = true;
    GridSelection operation;
    const MouseOperationData* dragged = nullptr;
    const int64_t date = GetDocumentDate().value;
    if (m_grid != nullptr && m_grid->CurrentOperationRange(operation)) {
        range = TimeRange(CDateTime(operation.instance.start), CDateTime(operation.instance.end));
        dragged = m_grid->GetMouseOperation();
    } else if (m_timeBar != nullptr && m_timeBar->GetSelectionEnd() > m_timeBar->GetSelectionStart()) {
        // The time bar counts seconds from midnight, so the document's date is added.
        range = TimeRange(CDateTime(date + m_timeBar->GetSelectionStart()),
                          CDateTime(date + m_timeBar->GetSelectionEnd()));
        // Emptied so that nothing the grid call may have written is taken for a selected event in
        // HeadingTimes.
        operation = GridSelection{};
    } else {
        range = GetShownRange();
        withTimes = false;
    }
    TimeMarks marks;
    if (withTimes) {
        const ShownTimes shown = HeadingTimes(range, operation, dragged);
        // The end can differ from the selected box, which may be drawn longer than an event of no
        // clock length.
        range.end = CDateTime(shown.end);
        marks = shown.marks;
    }
    m_dateDisplay->SetText(HeadingDateText(range, withTimes, marks));
}

void CColumnView::UpdateNamesIcon()
{
    ShowNamesIcon();
}

void CColumnView::OnInitialUpdate()
{
    // Fonts come before the grid, whose row height is measured with them.
    ApplyFonts();
    RecalcGrid();
    m_timeBarHead->SetHeight(m_columnsHead->GetHeight());
    FormatHeadingDate();
    // The servers are asked once the grid shows the document's dates (the
    // day and week views' own initial update).
}

void CColumnView::OnUpdate(CView* sender, int64_t hint, CObject* hintObject)
{
    switch (hint) {
    case CViewDoc::hintLayoutChanged:
        // Only the bar's width has changed, so rows and heights stand and the children just move.
        // The repaint redraws the splitter at its new place.
        LayoutChildren(width(), height());
        update();
        return;
    case CViewDoc::hintZoomChanged:
        RecalcGrid();
        return;
    case CViewDoc::hintViewOptionsChanged:
        ApplyFonts();
        if (ColumnViewData* data = GetViewData())
            data->timeBarWidth = m_timeBar->GetMinCellWidth();
        RecalcGrid();
        for (int32_t i = 0; i < m_grid->GetColumnCount(); ++i)
            m_grid->GetColumn(i).InvalidateLayout();
        m_grid->Invalidate(true);
        return;
    default:
        CCommonView::OnUpdate(sender, hint, hintObject);
    }
}

void CColumnView::OnLabelChanged(int32_t labelID)
{
    // The IDs are gathered first, so events are changed from a separate list and not while the
    // grid is being walked. OnKeywordChanged works the same way.
    CIDList ids;
    m_grid->CollectEventIDs(ids);
    ChangeEventsWhere(ids, &CCommonView::EventHasLabel, labelID);
}

void CColumnView::OnKeywordChanged(int32_t keywordID)
{
    CIDList ids;
    m_grid->CollectEventIDs(ids);
    ChangeEventsWhere(ids, &CCommonView::EventHasKeyword, keywordID);
}

void CColumnView::OnUserChanged(CScheduleName& person)
{
    CCommonView::OnUserChanged(person);
    CUserImpl user(&person);
    for (int32_t i = 0; i < m_grid->GetColumnCount(); ++i) {
        // Owners change before the column rebuilds its blocks, so that the blocks are made from
        // the new data; the repaint waits until all columns are done.
        ChangeEventsOwner(m_grid->GetColumn(i), user);
        m_grid->GetColumn(i).RebuildBlocks();
    }
    m_grid->Invalidate(true);
}

// ---- selection ----------------------------------------------------------------------

void CColumnView::ClearSelection()
{
    if (m_timeBar != nullptr)
        m_timeBar->ClearSelection();
    if (m_grid != nullptr)
        m_grid->ClearSelection();
    CCommonView::ClearSelection();
}

void CColumnView::GetSelection(GridSelection& selection)
{
    // The grid does not know whether the view is viewable, so that flag is added here, for events
    // only.
    m_grid->GetSelection(selection);
    if (selection.kind == GridSelection::kEvent && (m_flags & kViewable) != 0)
        selection.flags |= GridSelection::kViewable;
}

void CColumnView::SelectEvent(const EventInstance& instance)
{
    // Bar and grid hold separate selections; clearing the bar's keeps an old time range from
    // standing beside the event.
    m_timeBar->ClearSelection();
    m_grid->SetSelection(instance);
    CCommonView::SelectEvent(instance);
}

void CColumnView::OnHeaderClick(int32_t)
{
    ClearSelection();
    m_timeBarHead->SetSelectedItem(-1);
}

// ---- grid and time bar --------------------------------------------------------------

void CColumnView::OnGridSelectionStarted()
{
    m_timeBar->ClearSelection();
    FormatHeadingDate();
}

void CColumnView::OnGridSelectionDone(bool rightButton, bool shift, bool afterEventChange)
{
    OnGridSelectionStarted();
    // A new event is requested only for a selection made without the right button and not left
    // over from changing an event. The heading is written again afterwards, to follow the
    // selection as it then stands.
    if (OptionsBoolSettings[idxAutoCreate] && !rightButton && !afterEventChange)
        if (IScheduleViewHost* host = GetScheduleViewHost())
            host->RequestNewEvent(shift);
    FormatHeadingDate();
}

void CColumnView::SelectTimeRange(int64_t start, int64_t end)
{
    // An empty or reversed range clears the grid; otherwise SelectTime takes a start and a length,
    // not an end.
    if (end <= start)
        m_grid->ClearSelection();
    else
        m_grid->SelectTime(start, end - start);
    FormatHeadingDate();
}

void CColumnView::OnTimeBarSelectionDone(int64_t start, int64_t end, bool shift)
{
    SelectTimeRange(start, end);
    if (end > start && OptionsBoolSettings[idxAutoCreate])
        if (IScheduleViewHost* host = GetScheduleViewHost())
            host->RequestNewEvent(shift);
    FormatHeadingDate();
}

void CColumnView::OnTimeBarCleared()
{
    ClearSelection();
    FormatHeadingDate();
}

// Counts the busy blocks of all columns into one set of slots, which GetBusyRatio then reads. It
// must run again when blocks, range or increment change, as the counts are kept until the next
// call.
void CColumnView::Refresh(int64_t rangeStart, int32_t increment, int32_t slotCount)
{
    m_busy.Reset(slotCount);
    // Passes each block a column reports to the counter. It holds a reference to m_busy and lives
    // only for one column's enumeration.
    class CMarker : public CBlockedEventsList::CBlocksReceiver {
    public:
        CMarker(CBusyCounter& counter, int64_t first, int32_t increment)
            : m_counter(counter), m_first(first), m_increment(increment)
        {
        }
        void OnBlock(CBlockedEventsList::BlockData& block) override
        {
            m_counter.AddBlock(m_first, m_increment, block.start.value, block.end.value);
        }

    private:
        CBusyCounter& m_counter;
        int64_t m_first;
        int32_t m_increment;
    };
    for (int32_t i = 0; i < m_grid->GetColumnCount(); ++i) {
        CScheduleColumn& column = m_grid->GetColumn(i);
        // Each column counts from its own date, so the same hour of different days falls into the
        // same slot.
        CMarker marker(m_busy, DayStartOf(column.GetDate()) + rangeStart, increment);
        column.EnumBlocks(marker);
    }
}

double CColumnView::GetBusyRatio(int32_t slot)
{
    // With five columns and blocks in two of them at this slot, the ratio is 0.4.
    return m_busy.Ratio(slot, m_grid->GetColumnCount());
}

void CColumnView::OnGridEventClicked(const EventInstance& instance)
{
    SelectEvent(instance);
}

void CColumnView::OnGridEmptyDoubleClick()
{
    ClearSelection();
    FormatHeadingDate();
}

void CColumnView::OnEventDoubleClick(const EventInstance& instance, int32_t hit)
{
    OpenEventPart(instance, hit, 0, nullptr);
}

void CColumnView::MoveEvent(const EventInstance& instance, int64_t startDelta, int64_t endDelta, int32_t, int32_t)
{
    // The last two arguments are not passed on, so of the caller's values only the two time shifts
    // take effect.
    MoveEventSteps(instance, startDelta, endDelta, 0, 0);
}

// ---- contacts dropped on the view ----------------------------------------------------

int32_t CColumnView::PartAt(POINT point) const
{
    // Gives -1 for the time bar, 0 for the splitter and 1 for the grid side. Only x is tested, so
    // callers check the height themselves where it matters.
    const int32_t w = TimeBarPixels();
    if (point.x < w)
        return -1;
    if (point.x <= w + kSplitterWidth)
        return 0;
    return 1;
}

bool CColumnView::OnContactDragEnter(const IDataObject& data, POINT point)
{
    if (!data.IsDataAvailable(kContactLinkClipFormat))
        return false;
    if (m_columnsHead != nullptr && point.y > m_columnsHead->height())
        return OnContactDragOver(data, point);
    ClearSelection();
    return false;
}

bool CColumnView::OnContactDragOver(const IDataObject& data, POINT point)
{
    if (!data.IsDataAvailable(kContactLinkClipFormat) || m_grid == nullptr)
        return false;
    if (point.y > m_columnsHead->height()) {
        const int32_t part = PartAt(point);
        if (part < 0) {
            // Children expect points in their own coordinates, hence the mapping. A cell found in
            // the bar is selected in the grid too, which shows the time the contact would be
            // dropped on.
            const QPoint inBar = m_timeBar->mapFrom(this, QPoint(point.x, point.y));
            int64_t start = 0;
            int64_t end = 0;
            if (m_timeBar->SelectCellAt(POINT{inBar.x(), inBar.y()}, start, end)) {
                m_grid->SelectTime(start, end - start);
                return true;
            }
        } else if (part > 0) {
            const QPoint inGrid = m_grid->mapFrom(this, QPoint(point.x, point.y));
            EventInstance instance;
            if (m_grid->EventAtPoint(POINT{inGrid.x(), inGrid.y()}, instance)) {
                // An event ID of 0 stands for a place in the grid without an event.
                if (instance.eventID != 0)
                    SelectEvent(instance);
                else
                    m_timeBar->ClearSelection();
                return true;
            }
        }
    }
    // Reached wherever the contact cannot be dropped, so that no target stays marked behind the
    // pointer.
    ClearSelection();
    return false;
}

void CColumnView::OnContactDragLeave()
{
    ClearSelection();
}

bool CColumnView::OnContactDrop(const IDataObject& data, POINT point)
{
    int32_t contactID = 0;
    if (m_grid == nullptr || !ReadDroppedContactID(data, contactID))
        return false;
    const int32_t part = PartAt(point);
    if (part < 0) {
        // The call carries no time or position; the cell selected by the last drag move is what
        // marks the place.
        DropContactForNewEvent(contactID);
        return true;
    }
    if (part == 0)
        return false;
    const QPoint inGrid = m_grid->mapFrom(this, QPoint(point.x, point.y));
    EventInstance instance;
    if (!m_grid->EventAtPoint(POINT{inGrid.x(), inGrid.y()}, instance))
        return false;
    if (instance.eventID == 0) {
        DropContactForNewEvent(contactID);
        return true;
    }
    // The link is made by the event dialog; the drop itself takes nothing.
    LinkDroppedContact(instance, contactID);
    return false;
}

void CColumnView::dragEnterEvent(QDragEnterEvent* event)
{
    const CDropData data(event->mimeData());
    const QPoint at = event->position().toPoint();
    if (OnContactDragEnter(data, POINT{at.x(), at.y()}) || data.IsDataAvailable(kContactLinkClipFormat)) {
        // Entered even where nothing takes it, so that moves keep coming.
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CColumnView::dragMoveEvent(QDragMoveEvent* event)
{
    const CDropData data(event->mimeData());
    const QPoint at = event->position().toPoint();
    if (OnContactDragOver(data, POINT{at.x(), at.y()})) {
        // Set before accept, which keeps this action; acceptProposedAction would put back the one
        // the drag source proposed.
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        // Refuses a drop at this point only; later moves still arrive, since the drag was accepted
        // on entry.
        event->ignore();
    }
}

void CColumnView::dragLeaveEvent(QDragLeaveEvent* event)
{
    OnContactDragLeave();
    event->accept();
}

void CColumnView::dropEvent(QDropEvent* event)
{
    const CDropData data(event->mimeData());
    const QPoint at = event->position().toPoint();
    if (OnContactDrop(data, POINT{at.x(), at.y()})) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CColumnView::OnGridScrolled(int32_t x, int32_t y)
{
    m_columnsHead->SetScrollOffset(-x);
    // The column head scrolls in pixels, the time bar in hundredths of an inch: at 96 pixels per
    // inch, a y of 48 sets the origin to 50.
    m_timeBar->SetOrigin(0, -PixelsToLoY(-y));
}

void CColumnView::ShowHoverTime(int64_t time)
{
    m_timeBar->SetHighlight(time);
}

// Narrows the redraw of the busy marks to the changed hours when they lie in one day: a change
// from 14:00 to 15:00 gives 50400 to 54000. A range that reaches another day, even just its
// midnight, redraws the whole shown day.
void CColumnView::BlockChanged(CBlockedEventsList*, const TimeRange& range, const TimeRange* changed)
{
    const TimeRange& used = changed != nullptr ? *changed : range;
    const int64_t day = DayStartOf(used.start.value);
    int64_t start = GetDayStart();
    int64_t end = GetDayEnd();
    if (DayStartOf(used.end.value) == day) {
        start = used.start.value - day;
        end = used.end.value - day;
    }
    if (m_timeBar != nullptr)
        m_timeBar->InvalidateBusyRange(start, end);
}

// ---- header tracking and the splitter ---------------------------------------------

void CColumnView::OnHeaderTrackBegin(int32_t, int32_t screenPosition)
{
    // The header reports screen positions, while paintEvent draws the tracking line in view
    // coordinates.
    m_trackX = mapFromGlobal(QPoint(screenPosition, 0)).x();
    update();
}

void CColumnView::OnHeaderTrack(int32_t, int32_t screenPosition)
{
    m_trackX = mapFromGlobal(QPoint(screenPosition, 0)).x();
    update();
}

void CColumnView::OnHeaderTrackEnd(int32_t, int32_t)
{
    // -1 means that no line is being tracked; the repaint removes the last one.
    m_trackX = -1;
    update();
}

void CColumnView::mousePressEvent(QMouseEvent* event)
{
    if (!PressSplitter(*event, TimeBarPixels(), HeadingHeight()))
        CCommonView::mousePressEvent(event);
}

void CColumnView::mouseMoveEvent(QMouseEvent* event)
{
    if (!MoveSplitter(*event, TimeBarPixels()))
        CCommonView::mouseMoveEvent(event);
}

void CColumnView::mouseReleaseEvent(QMouseEvent* event)
{
    int32_t x = 0;
    if (ReleaseSplitter(*event, x)) {
        const int32_t width = PixelsToLoX(x);
        ColumnViewData* data = GetViewData();
        // A width at or below the minimum is dropped and the old one stays, so the bar cannot be
        // dragged shut. The release still counts as handled.
        if (width > kMinTimeBarWidth && data != nullptr) {
            data->timeBarWidth = width;
            Broadcast(CViewDoc::hintLayoutChanged);
        }
        return;
    }
    // Tried only when no splitter drag has ended, so that letting go of the splitter does not
    // zoom.
    if (!ZoomClick(*event))
        CCommonView::mouseReleaseEvent(event);
}

void CColumnView::wheelEvent(QWheelEvent* event)
{
    // Wheel turns that reach the view itself scroll the grid, which moves the time bar along
    // through OnGridScrolled. Only the vertical turn is used.
    if (m_grid != nullptr)
        m_grid->OnMouseWheel(0, event->angleDelta().y(), POINT{0, 0});
}

void CColumnView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Needs the full calculation and not just LayoutChildren, because rows stretch to fill the
    // client height. A minimised window is skipped, as its size says nothing about the layout.
    if (!isMinimized())
        RecalcGrid();
}

void CColumnView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Background first, then the heading and splitter on top of it; the other order would paint
    // them over.
    FillBackgroundAroundOpaqueChildren(painter, event->region());
    PaintHeadingAndSplitter(painter, TimeBarPixels(), m_trackX, -1);
}
