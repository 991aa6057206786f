/*
 * Shows one day as a grid with one column for each name, under a header of the same names. The
 * nameColumns list in the document's day data is the shared state: header items and grid columns
 * follow its order, and hidden names keep their place with width 0, so one index serves all three.
 * ReloadAll rebuilds the header, then the grid, then applies the widths. Events arrive later,
 * through a message that Rebuild posts and FetchColumns answers. Changes to order or width are
 * written to the list first and then broadcast, and OnUpdate brings the header and grid into line.
 */
#include "views/DayView.h"

#include <algorithm>
#include <strings.h>

#include <QHelpEvent>
#include <QToolTip>

#include "model/ServiceLookup.h"
#include "views/framework/HTimeScale.h"
#include "model/DateTime.h"
#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/PermissionSlip.h"
#include "model/Quendra.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/StreamText.h"
#include "model/UserImpl.h"
#include "platform/ui/Images.h"
#include "views/ViewRights.h"
#include "views/framework/DrawHelpers.h"
#include "views/ViewOptions.h"
#include "views/framework/ColWidthDlg.h"
#include "views/framework/ViewData.h"

namespace {

constexpr int32_t kMinColumnWidth = kColumnWidthMin;
constexpr uint16_t kItemFlags = 17;
constexpr uint16_t kNoViewRight = 0x20;
constexpr uint16_t kItemHasIcon = 0x04;

// Whether the current user may schedule events for the name: with no slip
// to ask, yes; a name that does not load, no.
bool DayViewMayScheduleFor(int32_t nameID)
{
    // Without a schedule server there is no slip to ask either, so the answer is yes.
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return true;
    TAutoPtr<CScheduleName> name;
    name.Reset(service->GetName(nameID));
    if (!name)
        return false;
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(MySlipOn(*name));
    return !slip || slip->CanScheduleEvents();
}

// Column widths are kept in hundredths of a logical inch, so they do not depend on the screen: 150
// is 144 pixels at 96 dpi and 180 at 120 dpi.
int32_t PixelsOfLoX(int32_t value)
{
    return MulDiv(value, ScreenLogPixelsX(), 100);
}

}  // namespace

// ---- header ------------------------------------------------------------------------

CDayColumnsHeadCtrl::CDayColumnsHeadCtrl(ITableHeadOwner* owner, QWidget* parent) : CTableHeadCtrl(owner, parent)
{
    SetStyle(true, true, true, true);
}

std::string CDayColumnsHeadCtrl::ToolTipAt(POINT point) const
{
    if (!m_toolTips || m_viewData == nullptr)
        return {};
    // Taking off the scroll offset gives the position in the unscrolled header. The item index
    // found there is also the index into nameColumns.
    const int32_t index = Layout().ItemAt(point.x - GetScrollOffset().x, 0);
    if (index < 0 || index >= static_cast<int32_t>(m_viewData->nameColumns.size()))
        return {};
    return TruncateText(m_viewData->nameColumns[static_cast<size_t>(index)].information, kMaxToolTip);
}

bool CDayColumnsHeadCtrl::event(QEvent* event)
{
    // Tooltip events end here even without a text. The empty text then hides a tip left over from
    // the item the mouse was on before.
    if (event->type() != QEvent::ToolTip)
        return CTableHeadCtrl::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const std::string text = ToolTipAt(POINT{help->pos().x(), help->pos().y()});
    if (text.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), QString::fromStdString(text), this);
    return true;
}

// ---- receiver ----------------------------------------------------------------------

CColumnsRangeEventsReceiver::CColumnsRangeEventsReceiver(CMultiColumnCtrl& grid,
                                                         const std::vector<int32_t>& columnNames, int32_t first,
                                                         int32_t count)
    : CNamesRunEventsReceiver(first, count), m_grid(grid), m_columnNames(columnNames)
{
}

int32_t CColumnsRangeEventsReceiver::LaneCount() const
{
    // The smaller count keeps an index valid for both the grid and the name list: 5 columns with 4
    // names give 4 lanes.
    return std::min(m_grid.GetColumnCount(), static_cast<int32_t>(m_columnNames.size()));
}

int32_t CColumnsRangeEventsReceiver::LaneName(int32_t index) const
{
    return m_columnNames[static_cast<size_t>(index)];
}

void CColumnsRangeEventsReceiver::AddToLane(int32_t index, const EventInstance& instance, IDefferedFlags& flags)
{
    m_grid.GetColumn(index).AddEvent(instance, flags);
}

// ---- grid --------------------------------------------------------------------------

uint32_t CDayMultiColCtrl::LoadUserEventsMessage()
{
    // Registered once, on first use, so the handler and the posting in Rebuild share one message
    // number.
    static const uint32_t message = RegisterWindowMessage("LOAD_USER_EVENTS");
    return message;
}

CDayMultiColCtrl::CDayMultiColCtrl(IColumnGridOwner* owner, CBlockedEventsList::IOwner* blockOwner, QWidget* parent)
    : CCVMultiColCtrl(owner, blockOwner, parent), m_date(DayStartOf(CDateTime().value))
{
    CreateHandle("columns");
    SetMarkHiddenEvents(true);
    // The message carries only the user's id, and the name is loaded anew here, because the object
    // that Rebuild was given may be gone by the time the message arrives. A user that does not
    // load leaves the columns as they are.
    OnMessage(LoadUserEventsMessage(), [this](WindowMessage& message) -> LRESULT {
        IScheduleServer* service = CurrentScheduleServer();
        if (service == nullptr)
            return 0;
        TAutoPtr<CScheduleName> user;
        user.Reset(service->GetName(static_cast<int32_t>(message.wParam)));
        if (user)
            FetchColumns(*user, 0, GetColumnCount());
        return 0;
    });
}

bool CDayMultiColCtrl::CurrentOperationRange(GridSelection& selection)
{
    GridCell first;
    GridCell last;
    // Only a running mouse operation with a tracked range has an answer. Otherwise the selection
    // is left untouched.
    if (GetMouseOperation() == nullptr || !GetTrackedRange(first, last))
        return false;
    selection.kind = GridSelection::kTimeRange;
    // Cell times are seconds from the start of the day, so 9:00 is 32400 and the date has to be
    // added.
    selection.instance.start = m_date + first.time;
    selection.instance.end = m_date + last.time;
    return true;
}

void CDayMultiColCtrl::MoveRect(CRect& rect, const CRect& pressed, POINT current, POINT clickOffset, bool& allowed)
{
    // Clamping keeps a pointer dragged outside the grid on its nearest point, so that a column can
    // still be found.
    POINT point = ClampPoint(current, GetTotalRect());
    GridCell cell;
    PointToCell(point, cell);
    // With no column under the point the box goes back to where it was pressed, and dropping is
    // not allowed.
    if (cell.column < 0) {
        rect = pressed;
        allowed = false;
        return;
    }
    // The box keeps its length; its top goes to the nearest row boundary
    // unless where it was is nearer.
    const int32_t left = Geometry().ColumnLeft(cell.column);
    const int32_t top = SnapToCell(pressed.top, current.y + clickOffset.y, 0, GetColumnHeight(), 0);
    // The box takes the width of the column it is over, as columns can differ in width. Only the
    // height comes from the pressed box.
    rect = CRect(left, top, left + GetColumn(cell.column).GetWidth(), top + pressed.Height());
    const std::vector<int32_t> names = ColumnNames();
    // The drop needs a name behind the column and the right to schedule for it, and this is asked
    // again on each call.
    allowed = cell.column < static_cast<int32_t>(names.size()) &&
              DayViewMayScheduleFor(names[static_cast<size_t>(cell.column)]);
}

void CDayMultiColCtrl::GetDaySelection(GridSelection& selection) const
{
    GetSelection(selection);
    // Only a time range needs the date added to its cell times. Other kinds of selection pass
    // through as the grid gave them.
    if (selection.kind == GridSelection::kTimeRange) {
        selection.instance.start = m_date + GetSelectedRange().first.time;
        selection.instance.end = m_date + GetSelectedRange().last.time;
    }
}

// Hidden names are included, so a position in the result is also a grid column index. Leaving them
// out would put events under the wrong name.
std::vector<int32_t> CDayMultiColCtrl::ColumnNames() const
{
    std::vector<int32_t> ids;
    if (m_viewData != nullptr)
        for (const ViewNameColumn& entry : m_viewData->nameColumns)
            ids.push_back(entry.nameID);
    return ids;
}

void CDayMultiColCtrl::MarkOwnColumn(int32_t index, const CScheduleName* user)
{
    if (m_viewData == nullptr || index < 0 || index >= GetColumnCount() ||
        index >= static_cast<int32_t>(m_viewData->nameColumns.size()))
        return;
    const ViewNameColumn& entry = m_viewData->nameColumns[static_cast<size_t>(index)];
    // The flag is set either way, so a mark from an earlier user is cleared, and a null user
    // clears it too. The name comparison ignores case and serves when the ids differ.
    GetColumn(index).m_ownColumn =
        user != nullptr && (entry.nameID == user->GetID() ||
                            strcasecmp(entry.name.c_str(), user->GetUser().GetName()) == 0);
}

void CDayMultiColCtrl::Rebuild(CScheduleName* user, int64_t date)
{
    m_date = DayStartOf(date);
    if (m_viewData == nullptr)
        return;
    const auto& entries = m_viewData->nameColumns;
    // Only the counts are compared. With equal counts the columns are reused with a new date and
    // mark, and their widths stay, which is why ReloadAll applies the widths afterwards.
    if (GetColumnCount() == static_cast<int32_t>(entries.size())) {
        for (int32_t i = GetColumnCount() - 1; i >= 0; --i) {
            GetColumn(i).SetDate(m_date);
            MarkOwnColumn(i, user);
        }
        // The grid knows its owner only as a column grid owner. The cast finds out whether it also
        // follows blocked events, and if so it is told that the whole range changed.
        if (IColumnGridOwner* owner = GetOwner())
            if (auto* blocks = dynamic_cast<CBlockedEventsList::IOwner*>(owner))
                blocks->BlockChanged(nullptr, TimeRange(CDateTime(GetStart()), CDateTime(GetEnd())), nullptr);
        Invalidate(true);
    } else {
        RemoveAllColumns();
        const CEventFieldOptions options(*m_viewData, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            auto column = std::make_unique<CScheduleColumnOnScreen>(this, m_date, false, *m_viewData);
            column->GetFieldOptions() = options;
            column->SetDayEventStrips(true);
            // Width 0 hides the column but leaves it in the grid, so the later indexes still match
            // nameColumns.
            column->SetWidth(entries[i].shown ? entries[i].width : 0);
            InsertColumn(static_cast<int32_t>(i), std::move(column));
            MarkOwnColumn(static_cast<int32_t>(i), user);
        }
        UpdateScrollBars();
    }
    // Posting lets the rebuild return before events are loaded, so the columns can appear first.
    // Without a user no load is asked for.
    if (user != nullptr)
        PostMessage(GetSafeHwnd(), LoadUserEventsMessage(), static_cast<WPARAM>(user->GetID()), 0);
}

void CDayMultiColCtrl::FetchColumns(CScheduleName& user, int32_t first, int32_t count)
{
    first = std::max(0, first);
    // The count is cut to the columns that exist: first 3 and count 10 in a grid of 5 leave 2.
    count = std::min(count, GetColumnCount() - first);
    if (count <= 0 || m_viewData == nullptr)
        return;
    // Emptied before the load, or events from an earlier fetch would stay beside the new ones.
    // Hidden columns are emptied too, although nothing is loaded for them.
    for (int32_t i = first; i < first + count; ++i)
        GetColumn(i).RemoveAll();
    const std::vector<int32_t> names = ColumnNames();
    // Only shown names are asked for. The receiver still gets the full name list, since its lanes
    // are counted over all columns.
    std::vector<int32_t> shown;
    for (int32_t i = first; i < first + count && i < static_cast<int32_t>(names.size()); ++i)
        if (m_viewData->nameColumns[static_cast<size_t>(i)].shown)
            shown.push_back(names[static_cast<size_t>(i)]);
    if (!shown.empty()) {
        // The columns are repainted and the range told whole below, not
        // event by event; a load that fails repaints what it added.
        const CQuietBlocks quiet(*this);
        CColumnsRangeEventsReceiver receiver(*this, names, first, count);
        // One permission cache serves the whole load, as it lives for this single call.
        CUserImplWithPermissionCache who(&user);
        try {
            LoadEventInstances(who, CDateTime(m_date), CDateTime(m_date + kSecondsPerDay), shown, receiver);
        } catch (...) {
            InvalidateColumns(first, count);
            throw;
        }
    }
    // This runs even when no name is shown, because the columns were emptied above. The quiet
    // scope has ended by now.
    InvalidateColumns(first, count);
    if (IColumnGridOwner* owner = GetOwner())
        if (auto* blocks = dynamic_cast<CBlockedEventsList::IOwner*>(owner))
            blocks->BlockChanged(nullptr, TimeRange(CDateTime(GetStart()), CDateTime(GetEnd())), nullptr);
}

// ---- view --------------------------------------------------------------------------

CDayView::CDayView(QWidget* parent, bool standIn) : CColumnView(parent), m_standIn(standIn)
{
    // The view is the owner of both children and also the grid's owner for blocked events. Both
    // must exist before CreateChildren receives them.
    m_dayHead = new CDayColumnsHeadCtrl(this, this);
    m_dayGrid = new CDayMultiColCtrl(this, this, this);
    CreateChildren(m_dayHead, m_dayGrid);
    RegisterViewCommands(DateStep(&CDateDoc::PreviousDay), DateStep(&CDateDoc::NextDay), kDayOptionsPage);
    SetCommandHandler(ID_COLUMN_WIDTHS, [this] {
        // The count includes hidden names, in line with SetColumnWidths, which divides its total
        // by all entries.
        if (const DayViewData* data = GetDayData())
            SetColumnWidthsByDialog(*this, static_cast<int32_t>(data->nameColumns.size()));
    });
}

CDayView::~CDayView()
{
    // The children hold this view as their owner, so they are deleted while it is still a whole
    // CDayView. Deleting a child widget also takes it off its Qt parent, so it is not deleted
    // twice.
    delete m_dayGrid;
    m_dayGrid = nullptr;
    delete m_dayHead;
    m_dayHead = nullptr;
}

DayViewData* CDayView::GetDayData() const
{
    CViewDoc* document = GetViewDoc();
    // The result points into the document, which keeps the record. Callers must allow for null
    // when there is no document.
    return document == nullptr ? nullptr : &document->Data().dayData;
}

ColumnViewData* CDayView::GetViewData() const
{
    return GetDayData();
}

TimeRange CDayView::GetShownRange() const
{
    const ColumnTimes times = GetTimes();
    const int64_t date = m_dayGrid->GetDate();
    return TimeRange(CDateTime(date + times.start), CDateTime(date + times.end));
}

TimeRange CDayView::GetFindRange() const
{
    const ColumnTimes times = GetTimes();
    const int64_t date = m_dayGrid->GetDate();
    // The search covers seven days, from the start hour of the shown day to the end hour of the
    // sixth day after it. With hours 8:00 to 17:00 on a Monday it ends on Sunday at 17:00.
    return TimeRange(CDateTime(date + times.start), CDateTime(date + 6 * kSecondsPerDay + times.end));
}

bool CDayView::AreColumnsFitted() const
{
    DayViewData* data = GetDayData();
    // A stored width of 0 means that the columns share the window. Any other value is a fixed
    // width. Missing data counts as fitted.
    return data == nullptr || data->columnWidth == 0;
}

int32_t CDayView::FittedWidth(int32_t shown) const
{
    // An area of 800 with 3 shown columns gives 266, unless the minimum is larger. The base area
    // is used on purpose, as this class's own override is already rounded to whole columns. Zero
    // shown columns count as one.
    return std::max(CColumnView::GetColumnsAreaWidth() / std::max(1, shown), kMinColumnWidth);
}

int32_t CDayView::GetColumnsAreaWidth() const
{
    const int32_t area = CColumnView::GetColumnsAreaWidth();
    DayViewData* data = GetDayData();
    if (data == nullptr || !data->layout)
        return area;
    const int32_t shown = data->CountShownColumns();
    if (shown == 0)
        return area;
    // The area is a whole number of columns: 800 for 3 columns becomes 798. When the minimum width
    // applies, the result can be wider than the window.
    return std::max(area / shown, kMinColumnWidth) * shown;
}

int32_t CDayView::GetColumnWidth() const
{
    DayViewData* data = GetDayData();
    // A fixed width counts only once the layout has been set up. Until then, and for fitted
    // columns, the width is an equal share of the area.
    if (data != nullptr && data->layout && data->columnWidth != 0)
        return data->columnWidth;
    const int32_t shown = data == nullptr ? 0 : data->CountShownColumns();
    return GetColumnsAreaWidth() / std::max(1, shown);
}

void CDayView::SetColumnWidths(int32_t total)
{
    DayViewData* data = GetDayData();
    if (data == nullptr)
        return;
    const int32_t entries = static_cast<int32_t>(data->nameColumns.size());
    // The total is spread over all entries, hidden ones included: 1000 over 4 names gives 250
    // each. A total of 0 switches to fitted columns, where only the shown ones share the area.
    if (total != 0) {
        data->columnWidth = std::max(total / std::max(1, entries), kMinColumnWidth);
        for (ViewNameColumn& entry : data->nameColumns)
            entry.width = data->columnWidth;
    } else {
        data->columnWidth = 0;
        const int32_t width = FittedWidth(data->CountShownColumns());
        for (ViewNameColumn& entry : data->nameColumns)
            entry.width = width;
    }
    // Sent without a column index, so OnUpdate applies the widths of all columns instead of one.
    Broadcast(CViewDoc::hintColumnResized);
}

void CDayView::LayoutChildren(int32_t cx, int32_t cy)
{
    // The base lays out the children first, since the fitted width below is a share of the columns
    // area.
    CColumnView::LayoutChildren(cx, cy);
    DayViewData* data = GetDayData();
    if (data == nullptr || !AreColumnsFitted() || data->nameColumns.empty())
        return;
    // Fitting changes nothing when the widths already fit: no hint then.
    const int32_t width = FittedWidth(data->CountShownColumns());
    const bool fits = std::all_of(data->nameColumns.begin(), data->nameColumns.end(),
                                  [width](const ViewNameColumn& entry) { return entry.width == width; });
    if (!fits)
        SetColumnWidths(0);
}

void CDayView::ApplyColumnWidths()
{
    DayViewData* data = GetDayData();
    if (data == nullptr)
        return;
    // The loop stops at the shorter of the two lists, as the grid and the data can differ in
    // length until the next rebuild.
    for (int32_t i = 0; i < m_dayGrid->GetColumnCount() && i < static_cast<int32_t>(data->nameColumns.size()); ++i) {
        const ViewNameColumn& entry = data->nameColumns[static_cast<size_t>(i)];
        m_dayGrid->SetColumnWidth(i, entry.shown ? entry.width : 0);
    }
    m_dayGrid->UpdateScrollBars();
}

void CDayView::RebuildHeader(CScheduleName* user)
{
    DayViewData* data = GetDayData();
    if (data == nullptr)
        return;
    (void)user;
    const auto& entries = data->nameColumns;
    // The items are written by index below, so their number has to be set first. Hidden names get
    // an item too.
    m_dayHead->SetItemCount(static_cast<int32_t>(entries.size()));
    int32_t x = 0;
    CViewRights rights;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ViewNameColumn& entry = entries[i];
        HeaderItem& item = m_dayHead->Items()[i];
        item.flags = kItemFlags;
        // A name whose events the user may not view stays in the header but carries a flag.
        if (!rights.MayViewEventsOf(entry.nameID))
            item.flags |= kNoViewRight;
        if (entry.icon != 0)
            item.flags |= kItemHasIcon;
        item.data = entry.nameID;
        item.text = entry.name;
        item.icon = nullptr;
        item.shown = entry.shown != 0;
        item.height = m_dayHead->GetHeight();
        const int32_t width = entry.shown ? entry.width : 0;
        // The width is the distance between two rounded edges, so rounding errors do not add up.
        // Three columns of 55 at 96 dpi become 53, 53 and 52 pixels, 158 in all, where rounding
        // each alone would give 159.
        item.width = PixelsOfLoX(x + width) - PixelsOfLoX(x);
        x += width;
    }
    m_dayHead->SetShowIcons(data->headerIcons);
    // Tips are switched on for the whole header as soon as one name loads and shows its
    // information. The search stops at that name.
    m_dayHead->m_toolTips = std::any_of(entries.begin(), entries.end(), [](const ViewNameColumn& entry) {
        IScheduleServer* service = CurrentScheduleServer();
        TAutoPtr<CScheduleName> name;
        if (service != nullptr)
            name.Reset(service->GetName(entry.nameID));
        return name && name->GetShowInfo();
    });
    m_dayHead->Invalidate(true);
}

void CDayView::OnInitialUpdate()
{
    CViewDoc* document = GetViewDoc();
    DayViewData* data = GetDayData();
    if (document == nullptr || data == nullptr)
        return;
    CNamesList names;
    // The names are passed to the server together before the loops below handle them one by one.
    document->GetViewNamesDoc().Enumerate(names);
    if (IScheduleServer* service = CurrentScheduleServer())
        service->PreloadNames(names);
    for (int32_t id : names) {
        if (data->FindName(id) < 0) {
            // A document name without a column is added hidden. The next loop turns on the ones
            // the document shows, so a new column appears only if it should.
            ViewNameColumn entry;
            entry.SetName(id);
            entry.shown = 0;
            data->nameColumns.push_back(std::move(entry));
        }
    }
    for (ViewNameColumn& entry : data->nameColumns)
        if (document->GetViewNamesDoc().IsShown(entry.nameID))
            entry.shown = 1;
    // Counted after the flags above are settled, or the shares would be worked out for the wrong
    // number of columns.
    const int32_t shown = std::max(1, data->CountShownColumns());
    const int32_t entries = static_cast<int32_t>(data->nameColumns.size());
    const int32_t area = data->layout && data->columnWidth != 0 ? data->columnWidth * entries
                                                                  : CColumnView::GetColumnsAreaWidth();
    // A layout that already exists keeps its widths, and only entries still at 0 are filled in.
    // The first time, every entry gets an equal share, but not less than the minimum.
    if (data->layout) {
        const int32_t width = data->columnWidth != 0 ? data->columnWidth : std::max(area / shown, kMinColumnWidth);
        for (ViewNameColumn& entry : data->nameColumns)
            if (entry.width == 0)
                entry.width = width;
    } else {
        for (ViewNameColumn& entry : data->nameColumns)
            entry.width = std::max(area / shown, kMinColumnWidth);
        data->layout = true;
        // The fonts come first, because the time bar's minimum cell width is measured with them.
        ApplyFonts();
        data->timeBarWidth = GetTimeBar()->GetMinCellWidth();
    }
    // Both children need the data before ReloadAll. Without it the grid's Rebuild returns early
    // and makes no columns.
    m_dayHead->m_viewData = data;
    m_dayGrid->m_viewData = data;
    CColumnView::OnInitialUpdate();
    m_dayHead->SetShowIcons(data->headerIcons);
    ReloadAll();
    CCommonView::OnInitialUpdate();
    UpdateNamesIcon();
    if (!m_standIn && document->GetViewKind() != ViewDocData::kindDay) {
        document->SetViewKind(ViewDocData::kindDay);
        document->SetModifiedFlag(true);
    }
}

void CDayView::ReloadAll()
{
    // The selection refers to columns and events that are about to be replaced, so it goes first.
    ClearSelection();
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    RebuildHeader(me.get());
    CViewDoc* document = GetViewDoc();
    const int64_t date = document == nullptr ? m_dayGrid->GetDate() : document->GetViewDateDoc().GetDate().value;
    m_dayGrid->Rebuild(me.get(), date);
    // Applied after the rebuild, since reused columns still have their old widths.
    ApplyColumnWidths();
    FormatHeadingDate();
}

void CDayView::OnUserChanged(CScheduleName& person)
{
    CColumnView::OnUserChanged(person);
    // The given person is used instead of looking up the user again. The rebuild renews the own
    // column mark and posts a load for that person.
    RebuildHeader(&person);
    CViewDoc* document = GetViewDoc();
    m_dayGrid->Rebuild(&person, document == nullptr ? m_dayGrid->GetDate()
                                                    : document->GetViewDateDoc().GetDate().value);
}

void CDayView::OnUpdate(CView* sender, int64_t hint, CObject* hintObject)
{
    DayViewData* data = GetDayData();
    CViewDoc* document = GetViewDoc();
    if (data == nullptr || document == nullptr)
        return;
    switch (hint) {
    // A single name changed. Names without a column here are ignored.
    case 5: {
        const auto* object = dynamic_cast<const CDBDoc::Hint_objID*>(hintObject);
        if (object == nullptr)
            return;
        const int32_t index = data->FindName(static_cast<int32_t>(object->objID));
        if (index < 0)
            return;
        ViewNameColumn& entry = data->nameColumns[static_cast<size_t>(index)];
        // Width and visibility are saved around SetName, so refreshing the name cannot disturb the
        // layout.
        const int32_t width = entry.width;
        const uint8_t shown = entry.shown;
        entry.SetName(entry.nameID);
        entry.width = width;
        entry.shown = shown;
        TAutoPtr<CScheduleName> me;
        me.Reset(GetMyScheduleName());
        RebuildHeader(me.get());
        m_dayGrid->MarkOwnColumn(index, me.get());
        return;
    }
    case CViewDoc::hintColumnMoved: {
        const auto* move = dynamic_cast<const CViewDoc::Hint_columnMoveData*>(hintObject);
        ClearSelection();
        TAutoPtr<CScheduleName> me;
        me.Reset(GetMyScheduleName());
        // The data already has the new order, so the header is simply rebuilt from it. The grid
        // moves its column to match and no events are loaded again.
        RebuildHeader(me.get());
        if (move != nullptr)
            m_dayGrid->MoveColumn(move->index, move->newIndex);
        return;
    }
    case CViewDoc::hintColumnResized: {
        const auto* column = dynamic_cast<const CViewDoc::Hint_columnIndex*>(hintObject);
        TAutoPtr<CScheduleName> me;
        me.Reset(GetMyScheduleName());
        RebuildHeader(me.get());
        // A valid index means that one column was resized and only it is set. Otherwise all widths
        // are applied and the whole grid is repainted.
        if (column != nullptr && column->index >= 0 && column->index < m_dayGrid->GetColumnCount() &&
            column->index < static_cast<int32_t>(data->nameColumns.size())) {
            const ViewNameColumn& entry = data->nameColumns[static_cast<size_t>(column->index)];
            m_dayGrid->SetColumnWidth(column->index, entry.shown ? entry.width : 0);
            m_dayGrid->UpdateScrollBars();
        } else {
            ApplyColumnWidths();
            m_dayGrid->Invalidate(true);
        }
        return;
    }
    case CViewDoc::hintDateChanged:
        // A hint for the date already on screen is ignored, which saves a full reload.
        if (m_dayGrid->GetDate() != document->GetViewDateDoc().GetDate().value) {
            FormatHeadingDate();
            ReloadAll();
            RequestShownEvents(document->GetViewNamesDoc());
        }
        return;
    case CViewDoc::hintViewOptionsChanged: {
        // As in the first layout, fonts are applied before the time bar is measured. The grid is
        // recalculated before the columns are reloaded.
        ApplyFonts();
        data->timeBarWidth = GetTimeBar()->GetMinCellWidth();
        m_dayGrid->SetFieldOptions(CEventFieldOptions(*data, 0));
        m_dayHead->SetShowIcons(data->headerIcons);
        RecalcGrid();
        ReloadAll();
        return;
    }
    default:
        CColumnView::OnUpdate(sender, hint, hintObject);
    }
}

bool CDayView::EnumSelectedNames(INamesReceiver& receiver)
{
    DayViewData* data = GetDayData();
    GridSelection selection;
    m_dayGrid->GetSelection(selection);
    // Names can be taken only from a time range. A selected event gives false, and nothing is
    // received.
    if (data == nullptr || selection.kind != GridSelection::kTimeRange)
        return false;
    const CellRange& range = m_dayGrid->GetSelectedRange();
    // The last column is exclusive: a range from 1 to 3 gives the names of columns 1 and 2. Hidden
    // columns inside the range are skipped.
    for (int32_t i = range.first.column; i < range.last.column && i < static_cast<int32_t>(data->nameColumns.size());
         ++i)
        if (i >= 0 && data->nameColumns[static_cast<size_t>(i)].shown)
            receiver.Receive(data->nameColumns[static_cast<size_t>(i)].nameID);
    return true;
}

void CDayView::GetSelection(GridSelection& selection)
{
    m_dayGrid->GetDaySelection(selection);
    // An event selection takes over the view's own viewable flag, which the grid does not supply
    // here.
    if (selection.kind == GridSelection::kEvent && (m_flags & kViewable) != 0)
        selection.flags |= GridSelection::kViewable;
}

void CDayView::OnHeaderItemMoved(int32_t from, int32_t to)
{
    DayViewData* data = GetDayData();
    if (data == nullptr)
        return;
    const int32_t count = static_cast<int32_t>(data->nameColumns.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    // The list is reordered before the broadcast, because OnUpdate rebuilds the header from it and
    // only then moves the grid column.
    MoveNameColumn(data->nameColumns, from, to);
    CViewDoc::Hint_columnMoveData move(from, to);
    Broadcast(CViewDoc::hintColumnMoved, &move);
}

void CDayView::OnHeaderTrackEnd(int32_t index, int32_t newSize)
{
    CColumnView::OnHeaderTrackEnd(index, newSize);
    DayViewData* data = GetDayData();
    if (data == nullptr || index < 0 || index >= static_cast<int32_t>(data->nameColumns.size()))
        return;
    // This reverses PixelsOfLoX: 144 pixels at 96 dpi are stored as 150. Only this entry changes,
    // and the common columnWidth stays as it was.
    data->nameColumns[static_cast<size_t>(index)].width =
        std::max(kMinColumnWidth, MulDiv(newSize, 100, std::max(1, ScreenLogPixelsX())));
    CViewDoc::Hint_columnIndex column(index);
    Broadcast(CViewDoc::hintColumnResized, &column);
}

// ---- events --------------------------------------------------------------------------

void CDayView::OnEventAdded(int32_t eventID)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr || m_dayGrid->GetColumnCount() == 0)
        return;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(eventID));
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    if (!event || !me)
        return;
    // The grid's date: with every name removed there is no first column.
    const int64_t date = m_dayGrid->GetDate();
    const std::vector<int32_t> names = m_dayGrid->ColumnNames();
    // The receiver covers all columns, and the range is the one day on screen, so instances on
    // other days are not added.
    CColumnsRangeEventsReceiver receiver(*m_dayGrid, names, 0, m_dayGrid->GetColumnCount());
    CUserImpl user(me.get());
    AddEventInstancesInRange(user, *event, CDateTime(date), CDateTime(date + kSecondsPerDay), receiver);
}

void CDayView::OnEventChanged(int32_t eventID)
{
    // The old instances go first, or the event could appear twice. If it no longer falls on this
    // day or does not load, it simply stays away.
    m_dayGrid->RemoveEvent(eventID);
    OnEventAdded(eventID);
}

void CDayView::OnEventDeleted(int32_t eventID)
{
    m_dayGrid->RemoveEvent(eventID);
}

void CDayView::MoveEvent(const EventInstance& instance, int64_t startDelta, int64_t endDelta, int32_t fromColumn,
                         int32_t toColumn)
{
    // Both names stay 0 unless the event goes to another column and the checks below pass. The
    // time changes are passed on in either case.
    int32_t fromName = 0;
    int32_t toName = 0;
    const std::vector<int32_t> names = m_dayGrid->ColumnNames();
    const auto count = static_cast<int32_t>(names.size());
    IScheduleServer* service = CurrentScheduleServer();
    if (fromColumn != toColumn && fromColumn >= 0 && fromColumn < count && toColumn >= 0 && toColumn < count &&
        service != nullptr) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service->GetEvent(instance.eventID));
        const int32_t from = names[static_cast<size_t>(fromColumn)];
        const int32_t to = names[static_cast<size_t>(toColumn)];
        // The attendee moves only to a name the event does not have yet, and
        // only when the user may schedule for both.
        if (event && !event->GetAttendees().Contains(to) && DayViewMayScheduleFor(from) && DayViewMayScheduleFor(to)) {
            fromName = from;
            toName = to;
        }
    }
    MoveEventSteps(instance, startDelta, endDelta, fromName, toName);
}

// ---- names ---------------------------------------------------------------------------

void CDayView::OnNamesAdded(const CIDList& names)
{
    DayViewData* data = GetDayData();
    if (data == nullptr)
        return;
    ClearSelection();
    int32_t width = data->columnWidth;
    if (width == 0) {
        // The new names are counted in before their columns exist: with an area of 800, 3 shown
        // columns and 1 new name give 200 each. A fixed width is used as it is.
        width = FittedWidth(data->CountShownColumns() + static_cast<int32_t>(names.size()));
        for (ViewNameColumn& entry : data->nameColumns)
            entry.width = width;
    }
    AddNameLanes(*this, names, width);
}

void CDayView::OnNamesRemoved(const CIDList& names)
{
    // The fitted widths are worked out afterwards, in NameLanesChanged, from the columns that are
    // left.
    ChangeNameLanes(*this, names, NameLaneChange::kRemove);
}

void CDayView::OnNamesHidden(const CIDList& names)
{
    ChangeNameLanes(*this, names, NameLaneChange::kHide);
}

void CDayView::OnNamesShown(const CIDList& names)
{
    DayViewData* data = GetDayData();
    if (data != nullptr && AreColumnsFitted()) {
        // Showing is fitted beforehand, with the names still to come counted in, so
        // NameLanesChanged skips this case.
        const int32_t width = FittedWidth(data->CountShownColumns() + static_cast<int32_t>(names.size()));
        for (ViewNameColumn& entry : data->nameColumns)
            entry.width = width;
    }
    ChangeNameLanes(*this, names, NameLaneChange::kShow);
}

int32_t CDayView::GetNameLaneCount() const
{
    DayViewData* data = GetDayData();
    // Hidden names count as lanes too, because they keep their index.
    return data == nullptr ? 0 : static_cast<int32_t>(data->nameColumns.size());
}

int32_t CDayView::FindNameLane(int32_t nameID) const
{
    DayViewData* data = GetDayData();
    return data == nullptr ? -1 : data->FindName(nameID);
}

void CDayView::AppendNameLane(int32_t nameID, int32_t width, CScheduleName* user)
{
    // The day data is used without a test, so a document must be attached when this is called.
    DayViewData& data = *GetDayData();
    ViewNameColumn entry;
    entry.SetName(nameID);
    entry.shown = 1;
    entry.width = width;
    // The entry goes in before the grid column, so both end up at the same last index and
    // MarkOwnColumn finds them both. The column is set up in the same way as in Rebuild.
    data.nameColumns.push_back(std::move(entry));
    const int32_t index = static_cast<int32_t>(data.nameColumns.size()) - 1;
    auto column = std::make_unique<CScheduleColumnOnScreen>(m_dayGrid, m_dayGrid->GetDate(), false, data);
    column->GetFieldOptions() = CEventFieldOptions(data, 0);
    column->SetDayEventStrips(true);
    column->SetWidth(width);
    m_dayGrid->InsertColumn(index, std::move(column));
    m_dayGrid->MarkOwnColumn(index, user);
}

void CDayView::ChangeNameLane(int32_t index, NameLaneChange change)
{
    DayViewData& data = *GetDayData();
    switch (change) {
    case NameLaneChange::kRemove:
        // Removal takes the same index out of the grid and the list, which keeps the later ones
        // paired. Hiding and showing change only the entry, and the grid column stays in place.
        m_dayGrid->RemoveColumn(index);
        data.RemoveName(index);
        break;
    case NameLaneChange::kHide:
        data.HideName(index);
        break;
    case NameLaneChange::kShow:
        data.ShowName(index);
        break;
    }
}

void CDayView::NameLanesChanged(NameLaneChange change)
{
    DayViewData* data = GetDayData();
    if (data == nullptr || change == NameLaneChange::kShow)
        return;
    const int32_t shown = data->CountShownColumns();
    // After a removal or hiding the rest share the area: 800 for 4 columns was 200 each and
    // becomes 266 for 3. Fixed widths stay, and with nothing shown there is nothing to fit.
    if (AreColumnsFitted() && shown > 0)
        for (ViewNameColumn& entry : data->nameColumns)
            entry.width = FittedWidth(shown);
}

void CDayView::FetchNameLanes(CScheduleName& user, int32_t first, int32_t count)
{
    // Only the given run of columns is emptied and loaded, so the events in the other columns
    // stay.
    m_dayGrid->FetchColumns(user, first, count);
}
