/*
 * Shows a week as day columns in a grid under a header, both sized from one stored total width. A
 * change of week goes through ReloadAll to SetWeek, which rebuilds the columns and posts a
 * message; its handler fetches the instances and the receiver deals them out by day. Column dates
 * are the week's Sunday plus the column index plus the first shown weekday, and the header follows
 * the same rule. The grid needs its view data before SetWeek, since no columns are made without
 * it. Width changes go out as a document hint, on which OnUpdate resizes header and grid together.
 */
#include "views/WeekView.h"

#include "views/ViewOptions.h"

#include <algorithm>
#include <cmath>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/ClockSpan.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "model/UserImpl.h"
#include "app/NamesList.h"
#include "res/StringTable.h"
#include "views/framework/HTimeScale.h"
#include "views/framework/ViewData.h"

namespace {

constexpr uint16_t kWeekItemFlags = 17;
constexpr uint32_t kWeekStringLongDay = 128;
constexpr uint32_t kWeekStringShortDay = 127;

int32_t WeekLoToPixelsX(int32_t value)
{
    // Stored widths are hundredths of an inch, so 250 at 96 pixels per inch becomes 240 pixels.
    return MulDiv(value, ScreenLogPixelsX(), 100);
}

int32_t WeekPixelsToLoX(int32_t pixels)
{
    // The lower bound of 1 keeps the divisor from being zero.
    return MulDiv(pixels, 100, std::max(1, ScreenLogPixelsX()));
}

int32_t WeekColumnCount(const WeekViewData* data)
{
    // Missing data counts as weekends shown.
    return data == nullptr || data->showWeekends ? 7 : 5;
}

}  // namespace

// ---- plain parts ------------------------------------------------------------------

int64_t WeekStartOf(int64_t date)
{
    const int64_t midnight = DayStartOf(date);
    // Weekday 0 is Sunday, so a date on a Wednesday goes back three days.
    return midnight - int64_t{CalendarWeekday(midnight)} * kSecondsPerDay;
}

int32_t WeekColumnWidth(int32_t total, int32_t index, int32_t count)
{
    if (count <= 0)
        return 0;
    const int64_t w = total;
    // Each width is the difference of two rounded-down edges, so the widths add up to total with
    // no remainder lost: 100 over 7 columns gives 14, 14, 14, 15, 14, 14, 15. The products are
    // taken in 64 bits so that a large total cannot overflow them.
    return static_cast<int32_t>(w * (index + 1) / count - w * index / count);
}

std::vector<int32_t> WeekColumnsOf(const std::vector<int64_t>& columnDates, int64_t start, int64_t end)
{
    std::vector<int32_t> columns;
    for (size_t i = 0; i < columnDates.size(); ++i) {
        const int64_t day = columnDates[i];
        // The test runs for each column by itself, so an instance from Monday 22:00 to Wednesday
        // 02:00 lands in three columns.
        if (OccurrenceMeetsDate(start, end, day))
            columns.push_back(static_cast<int32_t>(i));
    }
    return columns;
}

CRect WeekMoveRect(const CRect& box, POINT point, int32_t offsetY, const CRect& columns, int32_t left, int32_t right,
                   double rowHeight)
{
    point.y += offsetY;
    // Time runs down as negative y, so top may be the larger edge; std::clamp needs its bounds in
    // order.
    const int32_t low = std::min(columns.top, columns.bottom);
    const int32_t high = std::max(columns.top, columns.bottom);
    point.y = std::clamp(point.y, low, high);
    int32_t top = box.top;
    if (rowHeight != 0) {
        // With rows of 20 and the point at -47 the nearest boundary is -40. A box top at -60 is 13
        // away against 7, so the box snaps to -40; a top at -45 is only 2 away and stays. A tie
        // also keeps the old top, and a row height of 0 turns snapping off.
        const int32_t snapped = static_cast<int32_t>(std::round(point.y / rowHeight) * rowHeight);
        if (std::abs(snapped - point.y) < std::abs(box.top - point.y))
            top = snapped;
    }
    return CRect(left, top, right, box.bottom + (top - box.top));
}

// ---- header ------------------------------------------------------------------------

CWeekColumnsHeadCtrl::CWeekColumnsHeadCtrl(ITableHeadOwner* owner, QWidget* parent) : CTableHeadCtrl(owner, parent)
{
    SetStyle(true, false, false, true);
}

// ---- grid --------------------------------------------------------------------------

uint32_t CWeekMultiColCtrl::LoadUserEventsMessage()
{
    // The static registers the message once and keeps its id for later calls.
    static const uint32_t message = RegisterWindowMessage("LOAD_USER_EVENTS");
    return message;
}

CWeekMultiColCtrl::CWeekMultiColCtrl(IColumnGridOwner* owner, CBlockedEventsList::IOwner* blockOwner,
                                     QWidget* parent)
    : CCVMultiColCtrl(owner, blockOwner, parent), m_receiver(*this), m_weekStart(WeekStartOf(CDateTime().value))
{
    CreateHandle("week columns");
    SetMarkHiddenEvents(true);
    // The message carries the user's id and not the object, because ReloadAll gives up its
    // reference before the message is handled. The handler loads the name again and reads m_names
    // as they are at that moment; if the name no longer loads, nothing is fetched.
    OnMessage(LoadUserEventsMessage(), [this](WindowMessage& message) -> LRESULT {
        IScheduleServer* service = CurrentScheduleServer();
        if (service == nullptr)
            return 0;
        TAutoPtr<CScheduleName> user;
        user.Reset(service->GetName(static_cast<int32_t>(message.wParam)));
        if (user)
            LoadNames(*user, m_names);
        return 0;
    });
}

void CWeekMultiColCtrl::SetViewData(WeekViewData* data)
{
    m_viewData = data;
    // The floor of 60 keeps a zero or tiny stored increment out of the grid.
    if (data != nullptr)
        SetTimeIncrement(std::max(60, data->timeIncrement));
}

void CWeekMultiColCtrl::InsertDay(int32_t index, int64_t date)
{
    // Dereferences m_viewData, so callers must check it first, as SetWeek and AddWeekEnds do.
    auto column = std::make_unique<CScheduleColumnOnScreen>(this, date, false, *m_viewData);
    column->GetFieldOptions() = CEventFieldOptions(*m_viewData, 0);
    column->SetDayEventStrips(true);
    column->InvalidateLayout();
    // The real width depends on the number of columns, so ApplyColumnWidths has to run once all of
    // them are in.
    column->SetWidth(0);
    InsertColumn(index, std::move(column));
}

void CWeekMultiColCtrl::SetWeek(CScheduleName* user, int64_t date, const CIDList& names)
{
    m_weekStart = WeekStartOf(date);
    if (m_viewData != nullptr) {
        RemoveAllColumns();
        const int32_t n = WeekColumnCount(m_viewData);
        // Five columns give 1, which makes column 0 Monday; seven give 0 for Sunday.
        const int32_t k = WeekFirstDay(n);
        for (int32_t i = 0; i < n; ++i)
            InsertDay(i, m_weekStart + int64_t{i + k} * kSecondsPerDay);
    }
    // The handler of the message posted below takes its names from here. Without a user the
    // columns are still built, but no events are asked for.
    m_names = names;
    if (user != nullptr)
        PostMessage(GetSafeHwnd(), LoadUserEventsMessage(), static_cast<WPARAM>(user->GetID()), 0);
    ApplyColumnWidths();
}

void CWeekMultiColCtrl::LoadNames(CScheduleName& user, const std::vector<int32_t>& names)
{
    // With no columns there is nowhere to put the instances, so the fetch is saved.
    if (names.empty() || GetColumnCount() == 0)
        return;
    CUserImplWithPermissionCache who(&user);
    // The range is the full seven days even when five are shown; Distribute drops weekend
    // instances because no column has their date.
    LoadEventInstances(who, CDateTime(m_weekStart), CDateTime(m_weekStart + 7 * kSecondsPerDay), names, m_receiver);
    Invalidate(true);
}

void CWeekMultiColCtrl::Distribute(const EventInstance& instance, IDefferedFlags& flags)
{
    // The dates are read from the columns on each call, so the result stays right after weekends
    // are added or removed.
    std::vector<int64_t> dates;
    for (int32_t i = 0; i < GetColumnCount(); ++i)
        dates.push_back(GetColumn(i).GetDate());
    for (int32_t column : WeekColumnsOf(dates, instance.start, instance.end))
        GetColumn(column).AddEvent(instance, flags);
}

void CWeekMultiColCtrl::AddWeekEnds(CScheduleName& user, const CIDList& names)
{
    if (m_viewData == nullptr)
        return;
    // Expects the five weekday columns to be in place. Sunday goes in first and moves them to 1 to
    // 5, which makes 6 the next free index for Saturday; in the other order index 6 would lie past
    // the end.
    InsertDay(0, m_weekStart);
    InsertDay(6, m_weekStart + 6 * kSecondsPerDay);
    // The grid's own receiver would offer the weekday columns instances they already hold, so this
    // one fills just the two new columns.
    class CAdder : public CEventsReceiver {
    public:
        explicit CAdder(CWeekMultiColCtrl& grid) : m_grid(grid) {}
        void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags) override
        {
            for (int32_t index : {0, 6}) {
                const int64_t day = m_grid.GetColumn(index).GetDate();
                if (OccurrenceMeetsDate(instance.start, instance.end, day))
                    m_grid.GetColumn(index).AddEvent(instance, flags);
            }
        }

    private:
        CWeekMultiColCtrl& m_grid;
    } adder(*this);
    if (!names.empty()) {
        CUserImplWithPermissionCache who(&user);
        LoadEventInstances(who, CDateTime(m_weekStart), CDateTime(m_weekStart + 7 * kSecondsPerDay), names, adder);
    }
}

void CWeekMultiColCtrl::ApplyColumnWidths()
{
    const int32_t n = GetColumnCount();
    const int32_t total = m_viewData == nullptr ? 0 : m_viewData->daysWidth;
    // The grid takes shares of the stored width as it is, while SplitHeader converts the total to
    // pixels first.
    for (int32_t i = 0; i < n; ++i)
        SetColumnWidth(i, WeekColumnWidth(total, i, n));
    Invalidate(true);
    UpdateScrollBars();
}

void CWeekMultiColCtrl::RemoveEventsWithoutNames(const CIDList& names)
{
    const CGoodEventCondition good(names);
    // The condition describes the events to keep, hence the negation.
    for (int32_t i = 0; i < GetColumnCount(); ++i)
        GetColumn(i).DeleteEventsIf(CNotCondition(good));
    Invalidate(true);
}

void CWeekMultiColCtrl::CellToDate(const GridCell& first, const GridCell& last, int64_t& start, int64_t& end) const
{
    const int32_t k = FirstDay();
    // In a five-column week k is 1, so a range from column 1 at 9:00 to column 2 at 17:00 starts
    // on Tuesday 9:00. Its end comes out as Wednesday 17:00 and is then taken back a day to
    // Tuesday 17:00. Two cells in the same column need no such step.
    start = m_weekStart + int64_t{first.column + k} * kSecondsPerDay + first.time;
    end = m_weekStart + int64_t{last.column + k} * kSecondsPerDay + last.time;
    if (last.column != first.column)
        end -= kSecondsPerDay;
}

void CWeekMultiColCtrl::GetWeekSelection(GridSelection& selection) const
{
    GetSelection(selection);
    // Only a time range is turned into dates here; a selected event keeps the instance the base
    // call filled in.
    if (selection.kind == GridSelection::kTimeRange) {
        selection.flags &= static_cast<uint8_t>(~0x01);
        CellToDate(GetSelectedRange().first, GetSelectedRange().last, selection.instance.start,
                   selection.instance.end);
    }
}

bool CWeekMultiColCtrl::CurrentOperationRange(GridSelection& selection)
{
    const MouseOperationData* operation = GetMouseOperation();
    if (operation == nullptr)
        return false;
    // A selection drag is read from the grid's selection, while other operations report the range
    // they track. Without a tracked range the caller's selection is left untouched.
    if (operation->GetKind() == MouseOperationData::kSelect) {
        GetWeekSelection(selection);
        return true;
    }
    GridCell first;
    GridCell last;
    if (!GetTrackedRange(first, last))
        return false;
    selection.kind = GridSelection::kTimeRange;
    CellToDate(first, last, selection.instance.start, selection.instance.end);
    return true;
}

void CWeekMultiColCtrl::MoveRect(CRect& rect, const CRect&, POINT current, POINT clickOffset, bool& allowed)
{
    allowed = true;
    const CRect columns = GetColumnsRect(0, GetColumnCount());
    // The click offset is added here, which is why WeekMoveRect is later given an offset of 0;
    // passing it there too would move the box twice.
    POINT point = ClampPoint(POINT{current.x, current.y + clickOffset.y}, columns);
    // The cell lookup works on a copy, which leaves the clamped point as it is for WeekMoveRect.
    POINT cellPoint = point;
    GridCell cell;
    PointToCell(cellPoint, cell);
    if (cell.column < 0)
        return;
    const ColumnGridGeometry geometry = Geometry();
    const int32_t left = geometry.ColumnLeft(cell.column);
    const int32_t right = geometry.ColumnLeft(cell.column + 1);
    // Rounded up so that a partial last row counts: a span of 29700 with an increment of 1800
    // gives 17 rows, not 16. An empty span gives a row height of 0, and the box then keeps its
    // top.
    const int64_t rows = (GetEnd() - GetStart() + GetIncrement() - 1) / std::max(1, GetIncrement());
    const double rowHeight = rows > 0 ? static_cast<double>(GetColumnHeight()) / static_cast<double>(rows) : 0;
    rect = WeekMoveRect(rect, point, 0, columns, left, right, rowHeight);
}

// ---- view --------------------------------------------------------------------------

CWeekView::CWeekView(QWidget* parent) : CColumnView(parent)
{
    m_weekHead = new CWeekColumnsHeadCtrl(this, this);
    m_weekGrid = new CWeekMultiColCtrl(this, this, this);
    CreateChildren(m_weekHead, m_weekGrid);
    RegisterViewCommands(DateStep(&CDateDoc::PreviousWeek), DateStep(&CDateDoc::NextWeek),
                         kWeekOptionsPage);
    SetCommandHandler(ID_WEEKENDS, [this] { ToggleWeekends(); });
    SetUpdateHandler(ID_WEEKENDS, [this](CCmdUI& ui) {
        ui.Enable(true);
        WeekViewData* data = GetWeekData();
        ui.SetCheck(data != nullptr && data->showWeekends ? 1 : 0);
    });
    // The day columns are fitted to the grid, so this command is disabled and its handler does
    // nothing.
    SetUpdateHandler(ID_COLUMN_WIDTHS, [](CCmdUI& ui) { ui.Enable(false); });
    SetCommandHandler(ID_COLUMN_WIDTHS, [] {});
}

CWeekView::~CWeekView()
{
    // The grid was given this view as its owner, so it goes while the view's own members still
    // exist. The pointer is cleared because LayoutChildren tests it.
    delete m_weekGrid;
    m_weekGrid = nullptr;
    delete m_weekHead;
    m_weekHead = nullptr;
}

WeekViewData* CWeekView::GetWeekData() const
{
    CViewDoc* document = GetViewDoc();
    return document == nullptr ? nullptr : &document->Data().weekData;
}

ColumnViewData* CWeekView::GetViewData() const
{
    return GetWeekData();
}

TimeRange CWeekView::GetShownRange() const
{
    const ColumnTimes times = GetTimes();
    // The same number of days is hidden at both ends, so 6 - k is the last shown weekday: Saturday
    // for seven columns, Friday for five. The range runs unbroken from the first day's start time
    // to the last day's end time, nights included.
    const int32_t k = WeekFirstDay(WeekColumnCount(GetWeekData()));
    const int64_t sunday = m_weekGrid->GetWeekStart();
    return TimeRange(CDateTime(sunday + int64_t{k} * kSecondsPerDay + times.start),
                     CDateTime(sunday + int64_t{6 - k} * kSecondsPerDay + times.end));
}

void CWeekView::GetSelection(GridSelection& selection)
{
    m_weekGrid->GetWeekSelection(selection);
    if (selection.kind == GridSelection::kEvent && (m_flags & kViewable) != 0)
        selection.flags |= GridSelection::kViewable;
}

// ---- columns and header ----------------------------------------------------------------

void CWeekView::SetColumnWidths(int32_t total)
{
    WeekViewData* data = GetWeekData();
    if (data == nullptr)
        return;
    if (total == 0)
        total = GetColumnsAreaWidth();
    // An unchanged total stops here, so a layout pass that leaves the width alone sends no hint.
    if (total == data->daysWidth)
        return;
    // Stored before the broadcast, because OnUpdate answers the hint by reading daysWidth back.
    data->daysWidth = total;
    Broadcast(CViewDoc::hintColumnResized);
}

void CWeekView::LayoutChildren(int32_t cx, int32_t cy)
{
    CColumnView::LayoutChildren(cx, cy);
    // The floor of 1 matters because SetColumnWidths takes 0 as a request to fit. A client width
    // of 960 pixels at 96 per inch is stored as 1000.
    if (GetWeekData() != nullptr && m_weekGrid != nullptr)
        SetColumnWidths(std::max(1, WeekPixelsToLoX(m_weekGrid->GetClientRect().Width())));
}

void CWeekView::SplitHeader()
{
    WeekViewData* data = GetWeekData();
    // The total is converted before it is divided, so the item widths add up exactly to the
    // header's width in pixels.
    const int32_t total = data == nullptr ? 0 : WeekLoToPixelsX(data->daysWidth);
    const int32_t n = static_cast<int32_t>(m_weekHead->Items().size());
    for (int32_t i = 0; i < n; ++i)
        m_weekHead->Items()[static_cast<size_t>(i)].width = WeekColumnWidth(total, i, n);
    m_weekHead->SetWidth(total);
    m_weekHead->Invalidate(true);
}

void CWeekView::SetUpWeekHeader(int64_t date)
{
    const int32_t n = WeekColumnCount(GetWeekData());
    const int32_t k = WeekFirstDay(n);
    const int64_t sunday = WeekStartOf(date);
    const int64_t today = DayStartOf(CDateTime().value);
    m_weekHead->SetItemCount(n);
    for (int32_t i = 0; i < n; ++i) {
        const int64_t day = sunday + int64_t{i + k} * kSecondsPerDay;
        std::tm fields{};
        CDateTime(day).ToTm(&fields);
        HeaderItem& item = m_weekHead->Items()[static_cast<size_t>(i)];
        // Short and long day names alternate in the string table, so the ids rise by two for each
        // weekday: Monday, weekday 1, takes 130 for the long name and 129 for the short one.
        const uint32_t name = 2 * static_cast<uint32_t>(i + k);
        item.text = LoadStringResource(kWeekStringLongDay + name) + " " + std::to_string(fields.tm_mday);
        item.shortText = LoadStringResource(kWeekStringShortDay + name) + " " + std::to_string(fields.tm_mday);
        item.flags = kWeekItemFlags;
        item.icon = nullptr;
        if (m_weekHead->m_bitmap.IsLoaded()) {
            item.flags |= HeaderItem::kHasIcon;
            item.icon = &m_weekHead->m_bitmap;
        }
        if (day == today)
            item.flags |= HeaderItem::kRed;
        item.height = m_weekHead->GetHeight();
        item.data = static_cast<int32_t>(i);
    }
    // Runs last because it divides the width among the items set up above.
    SplitHeader();
}

void CWeekView::SelectHeaderItem()
{
    const int32_t k = m_weekGrid->FirstDay();
    const int64_t date = DayStartOf(GetDocumentDate().value);
    // A date on a hidden day falls outside the columns and clears the mark: with five columns
    // Sunday gives -1 and Saturday gives 5.
    const int64_t index = (date - WeekStartOf(date)) / kSecondsPerDay - k;
    m_weekHead->SetSelectedItem(index >= 0 && index < m_weekGrid->GetColumnCount() ? static_cast<int32_t>(index) : -1);
}

void CWeekView::OnHeaderClick(int32_t index)
{
    CColumnView::OnHeaderClick(index);
    CViewDoc* document = GetViewDoc();
    if (document == nullptr || index < 0 || index >= m_weekGrid->GetColumnCount())
        return;
    // The clicked column's date becomes the document's date; an index outside the columns leaves
    // it alone.
    document->GetViewDateDoc().SetDate(CDateTime(m_weekGrid->GetColumn(index).GetDate()));
}

void CWeekView::OnHeaderDoubleClick(int32_t index)
{
    if (index == -1)
        return;
    // Only the switch to the daily view is asked for here; the date is set in OnHeaderClick.
    PostFrameCommand(ID_VIEW_DAILY);
}

// ---- weekends ---------------------------------------------------------------------------

void CWeekView::ToggleWeekends()
{
    WeekViewData* data = GetWeekData();
    CViewDoc* document = GetViewDoc();
    if (data == nullptr || document == nullptr)
        return;
    // Flipped before RebuildWeekends, which compares this setting with the number of columns on
    // screen.
    data->showWeekends = !data->showWeekends;
    // An option like any other: the saved view has changed.
    document->SetModifiedFlag(true);
    RebuildWeekends();
}

void CWeekView::RebuildWeekends()
{
    WeekViewData* data = GetWeekData();
    if (data == nullptr)
        return;
    ClearSelection();
    // The column count tells whether the weekend is already there, so a repeated call neither adds
    // nor removes columns.
    if (data->showWeekends && m_weekGrid->GetColumnCount() != 7) {
        TAutoPtr<CScheduleName> me;
        me.Reset(GetMyScheduleName());
        // Adding the two days keeps the weekday columns and their events; without the user's name
        // the whole week is rebuilt instead.
        if (me)
            m_weekGrid->AddWeekEnds(*me, GetShownNames());
        else
            ReloadAll();
    } else if (!data->showWeekends && m_weekGrid->GetColumnCount() != 5) {
        // Saturday goes first; removing column 0 before it would move Saturday to index 5.
        m_weekGrid->RemoveColumn(6);
        m_weekGrid->RemoveColumn(0);
    }
    // These steps follow the column change because SelectHeaderItem and ApplyColumnWidths both
    // work from the grid's current column count.
    SetUpWeekHeader(GetDocumentDate().value);
    SelectHeaderItem();
    m_weekGrid->ApplyColumnWidths();
    FormatHeadingDate();
}

// ---- document ---------------------------------------------------------------------------

void CWeekView::OnInitialUpdate()
{
    CViewDoc* document = GetViewDoc();
    WeekViewData* data = GetWeekData();
    if (document == nullptr || data == nullptr)
        return;
    // The first widths are measured once and kept in the document's data; later openings use the
    // stored values.
    if (!data->layout) {
        ApplyFonts();
        data->timeBarWidth = GetTimeBar()->GetMinCellWidth();
        data->daysWidth = GetColumnsAreaWidth();
        data->layout = true;
    }
    m_weekHead->m_viewData = data;
    // Has to come before ReloadAll, since SetWeek builds columns only when the grid has its data.
    m_weekGrid->SetViewData(data);
    CColumnView::OnInitialUpdate();
    m_weekHead->m_headerIcons = data->headerIcons;
    m_weekHead->SetShowIcons(data->headerIcons);
    ReloadAll();
    CCommonView::OnInitialUpdate();
    SetUpWeekHeader(GetDocumentDate().value);
    SelectHeaderItem();
    UpdateNamesIcon();
    FormatHeadingDate();
    // Written only when the kind differs, so this step does not mark a document already shown as a
    // week as modified.
    if (document->GetViewKind() != ViewDocData::kindWeek) {
        document->SetViewKind(ViewDocData::kindWeek);
        document->SetModifiedFlag(true);
    }
}

void CWeekView::ReloadAll()
{
    ClearSelection();
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    // The user's name may be missing; the columns are then rebuilt without a request for events.
    m_weekGrid->SetWeek(me.get(), GetDocumentDate().value, GetShownNames());
    RecalcGrid();
}

void CWeekView::OnUpdate(CView* sender, int64_t hint, CObject* hintObject)
{
    WeekViewData* data = GetWeekData();
    CViewDoc* document = GetViewDoc();
    if (data == nullptr || document == nullptr)
        return;
    switch (hint) {
    // Day columns stand in date order, so there is no move to follow.
    case CViewDoc::hintColumnMoved:
        return;
    case CViewDoc::hintColumnResized:
        SplitHeader();
        m_weekGrid->ApplyColumnWidths();
        return;
    case CViewDoc::hintDateChanged:
        // Column 0 is a Sunday or a Monday, and either leads to the same week start. A date within
        // the shown week therefore skips the reload and just moves the mark in the header.
        if (m_weekGrid->GetColumnCount() == 0 ||
            WeekStartOf(document->GetViewDateDoc().GetDate().value) != WeekStartOf(m_weekGrid->GetColumn(0).GetDate())) {
            SetUpWeekHeader(GetDocumentDate().value);
            ReloadAll();
            FormatHeadingDate();
            RequestShownEvents(document->GetViewNamesDoc());
        }
        SelectHeaderItem();
        return;
    case CViewDoc::hintViewOptionsChanged:
        ApplyFonts();
        data->timeBarWidth = GetTimeBar()->GetMinCellWidth();
        m_weekGrid->SetFieldOptions(CEventFieldOptions(*data, 0));
        m_weekHead->m_headerIcons = data->headerIcons;
        m_weekHead->SetShowIcons(data->headerIcons);
        RecalcGrid();
        // Brings the column count and header in line with the weekend setting; the reload after it
        // makes the columns afresh from the new options and asks for their events again.
        RebuildWeekends();
        ReloadAll();
        return;
    default:
        CColumnView::OnUpdate(sender, hint, hintObject);
    }
}

// ---- events and names ---------------------------------------------------------------------

void CWeekView::OnEventAdded(int32_t eventID)
{
    IScheduleServer* service = CurrentScheduleServer();
    const int32_t n = m_weekGrid->GetColumnCount();
    if (service == nullptr || n == 0)
        return;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(eventID));
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    if (!event || !me)
        return;
    // The grid's receiver deals instances out by day without looking at names, so an event with no
    // shown attendee has to be stopped here.
    const CIDList names = GetShownNames();
    if (std::none_of(event->GetAttendees().begin(), event->GetAttendees().end(),
                     [&names](int32_t id) { return names.Contains(id); }))
        return;
    CUserImplWithPermissionCache user(me.get());
    // The end is one day past the last column's midnight so that the last day is covered in full:
    // Monday 00:00 to Saturday 00:00 for five columns.
    AddEventInstancesInRange(user, *event, CDateTime(m_weekGrid->GetColumn(0).GetDate()),
                             CDateTime(m_weekGrid->GetColumn(n - 1).GetDate() + kSecondsPerDay),
                             m_weekGrid->GetReceiver());
    m_weekGrid->Invalidate(true);
}

void CWeekView::OnEventDeleted(int32_t eventID)
{
    m_weekGrid->RemoveEvent(eventID);
}

void CWeekView::OnEventChanged(int32_t eventID)
{
    // Removed first, or instances at the old times would stay on screen. If the event no longer
    // loads or has lost its shown attendees, OnEventAdded returns early and it stays gone.
    m_weekGrid->RemoveEvent(eventID);
    OnEventAdded(eventID);
}

void CWeekView::ShowNames(const CIDList& names)
{
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    // Fetches instances for the given names only and leaves what the columns already hold.
    if (me)
        m_weekGrid->LoadNames(*me, names);
}

void CWeekView::OnNamesAdded(const CIDList& names)
{
    ShowNames(names);
    RecordNamesChange(names, &CViewDoc::AddNames);
}

void CWeekView::OnNamesShown(const CIDList& names)
{
    ShowNames(names);
    RecordNamesChange(names, &CViewDoc::ShowNames);
}

void CWeekView::DropNames()
{
    ClearSelection();
    // The test is made against the names still shown, not against those being removed or hidden.
    m_weekGrid->RemoveEventsWithoutNames(GetShownNames());
}

void CWeekView::OnNamesRemoved(const CIDList& names)
{
    DropNames();
    // The document method passed here is what sets removing apart from hiding; the work on the
    // grid is the same for both.
    RecordNamesChange(names, &CViewDoc::RemoveNames);
}

void CWeekView::OnNamesHidden(const CIDList& names)
{
    DropNames();
    RecordNamesChange(names, &CViewDoc::HideNames);
}
