/*
 * Turns a date and a range code into shown days, replaces unusable stored options with defaults,
 * and fills the row grid and the row header from the planner's name entries. Rows, header items
 * and entries are matched by index, so a change to one list has to be repeated in the others.
 * Rebuilding the rows leaves them empty and posts a message carrying the user's name id; its
 * handler fetches the events, and a receiver puts the instances into the rows. The fetch covers
 * the span of the time scale, so the scale has to be set first.
 */
#include "views/PlannerGrid.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <strings.h>

#include <QHelpEvent>
#include <QToolTip>

#include "app/NamesList.h"
#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/DateTime.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "model/StreamText.h"
#include "model/UserImpl.h"
#include "res/StringTable.h"
#include "views/ViewRights.h"
#include "views/framework/DrawHelpers.h"

namespace {

constexpr int32_t kPlannerDefaultRange = 5;
constexpr int32_t kPlannerDefaultStart = 8 * 3600;
constexpr int32_t kPlannerDefaultEnd = 18 * 3600;
constexpr int32_t kPlannerDefaultIncrement = 3600;
constexpr uint32_t kPlannerStringOptions = 288;
// The weekday captions lie in pairs from here, short text before long, with Sunday as weekday 0:
// Wednesday (3) has 133 and 134.
constexpr uint32_t kPlannerFirstWeekdayString = 127;
constexpr uint16_t kPlannerDayItemFlags = HeaderItem::kCentred | HeaderItem::kButton;
// Wide enough for a long personal name in the header font.
constexpr char kPlannerSampleName[] = " Maximilian Wolfenbarger ";

std::tm PlannerFields(int64_t t)
{
    std::tm fields{};
    CDateTime(t).ToTm(&fields);
    return fields;
}

// Takes the full year and a month from 0 to 11, which indexes the table unchecked. February (1)
// has 29 days in 2024 and 2000 but 28 in 1900, a century year not divisible by 400.
int32_t DaysInMonth(int year, int month)
{
    static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 1 && leap ? 29 : kDays[month];
}

}  // namespace

// ---- plain parts ------------------------------------------------------------------

int32_t PlannerRangeDays(int32_t rangeCode)
{
    // Codes 15 to 18 come back as they are, though they are not day counts; callers have to sort
    // them out first, as PlannerDaysOf and CPlannerView::Step do.
    switch (rangeCode) {
    case 19:
        return 45;
    case 20:
        return 60;
    case 21:
        return 90;
    default:
        return rangeCode;
    }
}

// Counts from the midnight of date in whole days. A count of 45, 60 or 90 may be passed in place
// of codes 19 to 21, since the default case takes both to the same result.
PlannerDays PlannerDaysOf(int64_t date, int32_t rangeCode)
{
    PlannerDays days;
    const int64_t midnight = DayStartOf(date);
    const std::tm fields = PlannerFields(midnight);
    switch (rangeCode) {
    case kPlannerWeekdays:
        // CalendarWeekday gives 0 for Sunday, so a Wednesday (3) goes back two days to Monday, and
        // a Sunday goes on one day to the Monday after it.
        days.first = midnight + (1 - CalendarWeekday(midnight)) * kSecondsPerDay;
        days.count = 5;
        break;
    case kPlannerSundayWeek:
        days.first = midnight - CalendarWeekday(midnight) * kSecondsPerDay;
        days.count = 7;
        break;
    case kPlannerMondayWeek:
        days.first = midnight + (1 - CalendarWeekday(midnight)) * kSecondsPerDay;
        days.count = 7;
        break;
    case kPlannerMonth:
        // On the 15th this goes back 14 days to the 1st.
        days.first = midnight - (fields.tm_mday - 1) * kSecondsPerDay;
        days.count = DaysInMonth(fields.tm_year + 1900, fields.tm_mon);
        break;
    default:
        days.first = midnight;
        days.count = std::max(1, PlannerRangeDays(rangeCode));
        break;
    }
    return days;
}

// Judges range, increment and zoom separately, but the day hours as a pair, so one bad hour resets
// both. The stored data is left as it is.
PlannerTimes SanePlannerTimes(const PlannerViewData& data)
{
    PlannerTimes times;
    times.rangeCode = IsUsablePlannerRange(data.rangeCode) ? data.rangeCode : kPlannerDefaultRange;
    times.storedIncrement = IsUsableTimeIncrement(data.timeIncrement) ? data.timeIncrement : kPlannerDefaultIncrement;
    times.zoom = IsUsableZoomLevel(data.zoomLevel) ? data.zoomLevel : 1;
    if (IsUsableDayHours(data.dayStart, data.dayEnd)) {
        times.dayStart = data.dayStart;
        times.dayEnd = data.dayEnd;
    } else {
        times.dayStart = kPlannerDefaultStart;
        times.dayEnd = kPlannerDefaultEnd;
    }
    // Codes from 18 on get two cells a day from midnight to midnight, while storedIncrement keeps
    // the user's choice for the zoom text and for a later shorter range.
    if (times.WholeDays()) {
        times.increment = kPlannerHalfDayIncrement;
        times.dayStart = 0;
        times.dayEnd = static_cast<int32_t>(kSecondsPerDay);
    } else {
        times.increment = times.storedIncrement;
        // Rounds the day up to whole cells: 08:00 to 17:30 with 3600 is 34200 seconds, (34200 +
        // 3599) / 3600 gives 10 cells, and the day ends at 18:00. An end past midnight is cut back
        // to 86400.
        const int32_t cells = (times.dayEnd - times.dayStart + times.increment - 1) / times.increment;
        times.dayEnd = std::min(times.dayStart + cells * times.increment, static_cast<int32_t>(kSecondsPerDay));
    }
    return times;
}

int32_t SaneRowHeight(int32_t height)
{
    return std::max(0, height);
}

int32_t SaneNamesWidth(int32_t stored, int32_t clientWidth, int32_t fallback)
{
    // With a client width of 600, stored widths from 100 to 599 are kept; 99 and 600 give the
    // fallback. A client width of 0 or less skips the upper test.
    if (stored > kPlannerMinNamesWidth && (clientWidth <= 0 || stored < clientWidth))
        return stored;
    return fallback;
}

// Width 100 and 8 cells put the edges 12.5 apart: target 30 gives 25 in modes -1 and 0, and 37.5,
// cut to 37, in mode 1. A target exactly on an edge moves on by a whole cell in mode 1.
int32_t SnapToCellEdge(int32_t width, int32_t cells, int32_t reference, int32_t target, int32_t lower, int32_t upper,
                       int32_t mode)
{
    if (cells <= 0 || width <= 0)
        return reference;
    const double g = static_cast<double>(width) / cells;
    double s = 0;
    if (mode < 0)
        s = g * std::floor(target / g);
    else if (mode == 0)
        s = g * std::floor((target + g / 2) / g);
    else
        s = g * (std::floor(target / g) + 1);
    // Moves by whole cells instead of clamping, so the result stays on an edge: 25 with a lower
    // limit of 30 becomes 37.5. A span narrower than a cell may hold no edge; the test below then
    // returns reference.
    if (s < lower)
        s += g * std::ceil((lower - s) / g);
    else if (s > upper)
        s -= g * std::ceil((s - upper) / g);
    const auto snapped = static_cast<int32_t>(s);
    if (snapped < lower || snapped > upper)
        return reference;
    return std::abs(snapped - target) <= std::abs(reference - target) ? snapped : reference;
}

// ---- receiver ----------------------------------------------------------------------

CRowsRangeEventsReceiver::CRowsRangeEventsReceiver(CPlannerMultiRowCtrl& grid, const PlannerViewData& data,
                                                   int32_t first, int32_t count)
    : CNamesRunEventsReceiver(first, count), m_grid(grid), m_data(data)
{
}

// The smaller of both counts, so that an index below it is valid for the row as well as for the
// entry; LaneName and AddToLane do no test of their own.
int32_t CRowsRangeEventsReceiver::LaneCount() const
{
    return std::min(m_grid.GetRowCount(), static_cast<int32_t>(m_data.nameRows.size()));
}

int32_t CRowsRangeEventsReceiver::LaneName(int32_t index) const
{
    return m_data.nameRows[static_cast<size_t>(index)].nameID;
}

void CRowsRangeEventsReceiver::AddToLane(int32_t index, const EventInstance& instance, IDefferedFlags& flags)
{
    m_grid.GetRow(index).AddEvent(instance, flags);
}

// ---- grid --------------------------------------------------------------------------

uint32_t CPlannerMultiRowCtrl::LoadEventsMessage()
{
    static const uint32_t message = RegisterWindowMessage("LOAD_USER_EVENTS");
    return message;
}

CPlannerMultiRowCtrl::CPlannerMultiRowCtrl(IRowGridOwner* owner, CBlockedEventsList::IOwner* blockOwner,
                                           QWidget* parent)
    : CMultiRowCtrl(owner, blockOwner, parent)
{
    CreateHandle("rows");
    OnMessage(LoadEventsMessage(), [this](WindowMessage& message) -> LRESULT {
        LoadNameEvents(static_cast<int32_t>(message.wParam));
        return 0;
    });
}

// Looks the user up again by id, since the message may arrive after the poster has let go of its
// object. Without a server or a matching name nothing is loaded.
void CPlannerMultiRowCtrl::LoadNameEvents(int32_t nameID)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return;
    TAutoPtr<CScheduleName> user;
    user.Reset(service->GetName(nameID));
    if (user)
        LoadRowsEvents(*user, 0, GetRowCount());
}

// Reports the time under the running mouse operation: a selecting drag has it in the selected
// range, the others in the tracked one. A caller should read selection only after a true result.
bool CPlannerMultiRowCtrl::CurrentOperationRange(GridSelection& selection)
{
    MouseOperationData* operation = GetMouseOperation();
    if (operation == nullptr)
        return false;
    selection.kind = GridSelection::kTimeRange;
    if (operation->GetKind() == MouseOperationData::kSelect) {
        selection.instance.start = GetSelectedRange().first.time;
        selection.instance.end = GetSelectedRange().last.time;
        return true;
    }
    GridCell first;
    GridCell last;
    if (!GetTrackedRange(first, last))
        return false;
    selection.instance.start = first.time;
    selection.instance.end = last.time;
    // A moved event keeps its length: one of 90 minutes tracked to 13:00 is reported to end at
    // 14:30, whatever the last tracked cell is.
    if (operation->GetKind() == MouseOperationData::kMove) {
        const EventInstance& moved = GetSelectedEvent();
        selection.instance.end = first.time + (moved.end - moved.start);
    }
    return true;
}

// Builds the frame of a dragged event: the left edge snaps to a cell, the width stays, and the
// height is that of the row under the pointer. allowed may be cleared but is not set to true, so a
// refusal by the caller stands.
void CPlannerMultiRowCtrl::MoveRect(CRect& rect, const CRect& pressed, POINT current, POINT clickOffset,
                                    bool& allowed)
{
    const CRect area = GetTotalRect();
    POINT target = ClampPoint(POINT{current.x + clickOffset.x, current.y}, area);
    GridCell cell;
    POINT local = target;
    PointToCell(local, cell);
    // A row whose name is gone, or on which the user has no slip that lets
    // him schedule, takes no event.
    if (cell.column < 0 || !MayScheduleEventsOf(RowName(cell.column)))
        allowed = false;
    const CHTimeScale& scale = GetTimeScale();
    const int32_t cells = scale.GetCellCount();
    // The old left edge holds unless a cell edge is nearer, so an event that starts between cells
    // can be put back exactly. With cells of 40 and a target of 132, an old edge at 130 wins over
    // the snapped 120.
    int32_t left = pressed.left;
    if (cells > 0 && scale.GetWidth() > 0) {
        const double g = static_cast<double>(scale.GetWidth()) / cells;
        const auto snapped = static_cast<int32_t>(std::floor((target.x + g / 2) / g) * g);
        if (std::abs(snapped - target.x) < std::abs(pressed.left - target.x))
            left = snapped;
    }
    const RowGridGeometry geometry = Geometry();
    // In this grid the cell's column is a row index. Below 0 no row was hit, and the frame is
    // placed in row 0 though allowed is already false.
    const int32_t row = std::max(0, cell.column);
    const int32_t top = geometry.RowTop(row);
    const int32_t height = row < GetRowCount() ? GetRow(row).GetHeight() : 0;
    rect = CRect(left, top, left + pressed.Width(), top + height);
}

int32_t CPlannerMultiRowCtrl::SnapToCell(int32_t reference, int32_t coordinate, int32_t lower, int32_t upper,
                                         int32_t mode)
{
    const CHTimeScale& scale = GetTimeScale();
    return SnapToCellEdge(scale.GetWidth(), scale.GetCellCount(), reference, coordinate, lower, upper, mode);
}

void CPlannerMultiRowCtrl::GetPlannerSelection(GridSelection& selection) const
{
    GetSelection(selection);
    if (selection.kind == GridSelection::kTimeRange) {
        selection.flags |= GridSelection::kViewable;
        selection.instance.start = GetSelectedRange().first.time;
        selection.instance.end = GetSelectedRange().last.time;
    }
}

int32_t CPlannerMultiRowCtrl::RowName(int32_t index) const
{
    if (m_viewData == nullptr || index < 0 || index >= static_cast<int32_t>(m_viewData->nameRows.size()))
        return 0;
    return m_viewData->nameRows[static_cast<size_t>(index)].nameID;
}

// Marks a row as the user's own when the entry has his id or, apart from upper and lower case, his
// name. A null user clears the mark.
void CPlannerMultiRowCtrl::UpdateOwnRowMark(int32_t index, const CScheduleName* user)
{
    if (m_viewData == nullptr || index < 0 || index >= GetRowCount() ||
        index >= static_cast<int32_t>(m_viewData->nameRows.size()))
        return;
    const ViewNameRow& entry = m_viewData->nameRows[static_cast<size_t>(index)];
    GetRow(index).m_ownRow = user != nullptr && (entry.nameID == user->GetID() ||
                                                 strcasecmp(entry.name.c_str(), user->GetUser().GetName()) == 0);
}

void CPlannerMultiRowCtrl::UpdateOwnRowMarks(const CScheduleName* user)
{
    for (int32_t i = GetRowCount() - 1; i >= 0; --i)
        UpdateOwnRowMark(i, user);
}

// With an unchanged number of entries the row objects stay, heights included, and are just
// emptied; the load reads the names from the entries by index, so changed names need no new rows.
// Without a user no load is posted.
void CPlannerMultiRowCtrl::RebuildRows(CScheduleName* user)
{
    if (m_viewData == nullptr)
        return;
    const auto& entries = m_viewData->nameRows;
    if (GetRowCount() == static_cast<int32_t>(entries.size())) {
        for (int32_t i = GetRowCount() - 1; i >= 0; --i)
            GetRow(i).RemoveAll();
        UpdateOwnRowMarks(user);
        TellWholeRange();
        Invalidate(true);
    } else {
        RemoveAllRows();
        const CEventFieldOptions options(*m_viewData, CEventFieldOptions::kPlannerMode);
        for (size_t i = 0; i < entries.size(); ++i) {
            auto row = std::make_unique<CScheduleRowOnScreen>(this, *m_viewData);
            row->GetFieldOptions() = options;
            row->InvalidateLayout();
            // A hidden name still gets a row, of height 0, so row and entry indexes stay the same.
            row->SetHeight(entries[i].shown ? SaneRowHeight(entries[i].height) : 0);
            InsertRow(static_cast<int32_t>(i), std::move(row));
            UpdateOwnRowMark(static_cast<int32_t>(i), user);
        }
        UpdateScrollBars();
    }
    // Sends the id and no pointer, because the caller may release user before the message is
    // handled.
    if (user != nullptr)
        PostMessage(GetSafeHwnd(), LoadEventsMessage(), static_cast<WPARAM>(user->GetID()), 0);
}

void CPlannerMultiRowCtrl::LoadRowsEvents(CScheduleName& user, int32_t first, int32_t count)
{
    first = std::max(0, first);
    count = std::min(count, GetRowCount() - first);
    if (m_viewData == nullptr || count <= 0)
        return;
    ++m_loads;
    std::vector<int32_t> shown;
    for (int32_t i = first; i < first + count; ++i) {
        GetRow(i).RemoveAll();
        if (i < static_cast<int32_t>(m_viewData->nameRows.size()) && m_viewData->nameRows[static_cast<size_t>(i)].shown)
            shown.push_back(m_viewData->nameRows[static_cast<size_t>(i)].nameID);
    }
    if (!shown.empty()) {
        CRowsRangeEventsReceiver receiver(*this, *m_viewData, first, count);
        CUserImplWithPermissionCache who(&user);
        const CHTimeScale& scale = GetTimeScale();
        // One span from the first day's opening hour to the last day's closing hour, nights
        // included, so SetTimeScale has to run beforehand.
        LoadEventInstances(who, CDateTime(scale.GetFirstDate() + scale.GetDayStart()),
                           CDateTime(scale.GetLastDate() + scale.GetDayEnd()), shown, receiver);
    }
    InvalidateRows(first, count);
    TellWholeRange();
}

// Removes nothing itself; an event that may already be in the rows has to go through ReAddEvent or
// be removed first. If the server does not return the event, nothing is added.
void CPlannerMultiRowCtrl::AddEventToRows(int32_t eventID, CScheduleName& user)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr || m_viewData == nullptr || GetRowCount() == 0)
        return;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(eventID));
    if (!event)
        return;
    CRowsRangeEventsReceiver receiver(*this, *m_viewData, 0, GetRowCount());
    CUserImpl who(&user);
    const CHTimeScale& scale = GetTimeScale();
    AddEventInstancesInRange(who, *event, CDateTime(scale.GetFirstDate() + scale.GetDayStart()),
                             CDateTime(scale.GetLastDate() + scale.GetDayEnd()), receiver);
}

void CPlannerMultiRowCtrl::ReAddEvent(int32_t eventID, CScheduleName& user)
{
    RemoveEvent(eventID);
    AddEventToRows(eventID, user);
}

// Collects the ids before touching a row, because ReAddEvent changes the rows it would be walking.
// An event that is gone from the server or fails the test stays in place.
void CPlannerMultiRowCtrl::RefreshEvents(bool (*test)(const CScheduleEvent&, int32_t), int32_t id,
                                         CScheduleName& user)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return;
    CIDList ids;
    for (int32_t i = 0; i < GetRowCount(); ++i)
        GetRow(i).CollectEventIDs(ids);
    CIDList done;
    for (int32_t eventID : ids) {
        if (done.Contains(eventID))
            continue;
        done.push_back(eventID);
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service->GetEvent(eventID));
        if (event && test(*event, id))
            ReAddEvent(eventID, user);
    }
}

void CPlannerMultiRowCtrl::RefreshEventsWithLabel(int32_t id, CScheduleName& user)
{
    RefreshEvents([](const CScheduleEvent& event, int32_t label) { return event.GetLabelID() == label; }, id, user);
}

void CPlannerMultiRowCtrl::RefreshEventsWithKeyword(int32_t id, CScheduleName& user)
{
    RefreshEvents([](const CScheduleEvent& event, int32_t keyword) { return event.GetInfo().GetKeywordID() == keyword; },
                  id, user);
}

// The selected columns are row indexes and the last is exclusive: 1 to 3 reports entries 1 and 2.
// Hidden names are skipped, yet the result is true even when that leaves none.
bool CPlannerMultiRowCtrl::EnumSelectedNames(INamesReceiver& receiver)
{
    const CellRange& range = GetSelectedRange();
    if (m_viewData == nullptr || range.last.column <= range.first.column)
        return false;
    for (int32_t i = std::max(0, range.first.column);
         i < range.last.column && i < static_cast<int32_t>(m_viewData->nameRows.size()); ++i)
        if (m_viewData->nameRows[static_cast<size_t>(i)].shown)
            receiver.Receive(m_viewData->nameRows[static_cast<size_t>(i)].nameID);
    return true;
}

void CPlannerMultiRowCtrl::ApplyEventFieldOptions(const CEventFieldOptions& options)
{
    for (int32_t i = 0; i < GetRowCount(); ++i) {
        GetRow(i).GetFieldOptions() = options;
        GetRow(i).InvalidateLayout();
    }
    Invalidate(true);
}

// ---- headers -----------------------------------------------------------------------

CPlannerRowHeadCtrl::CPlannerRowHeadCtrl(ITableHeadOwner* owner, QWidget* parent) : CTableHeadCtrl(owner, parent)
{
    SetStyle(false, true, true, false);
}

// Fills the strip from the entries by index, hidden ones included with height 0. Tool tips are on
// for the whole strip as soon as one name answers true to GetShowInfo.
void CPlannerRowHeadCtrl::SetNames(CScheduleName*)
{
    if (m_viewData == nullptr)
        return;
    const auto& entries = m_viewData->nameRows;
    SetItemCount(static_cast<int32_t>(entries.size()));
    bool toolTips = false;
    IScheduleServer* service = CurrentScheduleServer();
    CViewRights rights;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ViewNameRow& entry = entries[i];
        HeaderItem& item = Items()[i];
        item.flags = entry.icon != 0 ? HeaderItem::kHasIcon : 0;
        if (!rights.MayViewEventsOf(entry.nameID))
            item.flags |= HeaderItem::kAlternateFont;
        item.data = entry.nameID;
        item.text = entry.name;
        item.text2 = entry.group;
        item.width = GetWidth();
        item.height = entry.shown ? SaneRowHeight(entry.height) : 0;
        item.shown = entry.shown != 0;
        TAutoPtr<CScheduleName> name;
        if (service != nullptr)
            name.Reset(service->GetName(entry.nameID));
        toolTips = toolTips || (name && name->GetShowInfo());
    }
    m_toolTips = toolTips;
    Invalidate(true);
}

// Measured with the font in use, so callers set the header font first.
int32_t CPlannerRowHeadCtrl::GetSampleWidth()
{
    CConversionDC conversion(MM_TEXT, 0, 0);
    CDC& dc = conversion.DC();
    dc.SelectObject(GetFont());
    return std::max(30, static_cast<int32_t>(dc.GetTextExtent(kPlannerSampleName).cx));
}

std::string CPlannerRowHeadCtrl::ToolTipAt(POINT point) const
{
    if (!m_toolTips || m_viewData == nullptr)
        return {};
    // Taking off the scroll offset turns the client position into one along the strip.
    const int32_t index = Layout().ItemAt(point.y - GetScrollOffset().y, 0);
    if (index < 0 || index >= static_cast<int32_t>(m_viewData->nameRows.size()))
        return {};
    return TruncateText(m_viewData->nameRows[static_cast<size_t>(index)].information, kMaxToolTip);
}

bool CPlannerRowHeadCtrl::event(QEvent* event)
{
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

CPlannerNamesHeadCtrl::CPlannerNamesHeadCtrl(ITableHeadOwner* owner, QWidget* parent) : CTableHeadCtrl(owner, parent)
{
    SetStyle(true, false, false, false);
    SetShowIcons(true);
    SetItemCount(1);
    Items()[0].flags = HeaderItem::kButton;
    Items()[0].text = LoadStringResource(kPlannerStringOptions);
}

CPlannerDaysHeadCtrl::CPlannerDaysHeadCtrl(ITableHeadOwner* owner, QWidget* parent) : CTableHeadCtrl(owner, parent)
{
    SetStyle(true, true, false, true);
}

// Makes one item per day and keeps its midnight at the same index in m_days, which GetDay and
// FindDay read. The width may stem from an older layout; SetDayWidth corrects it without redoing
// the captions.
void CPlannerDaysHeadCtrl::SetDays(int64_t date, int32_t rangeCode, int32_t dayWidth)
{
    const PlannerDays days = PlannerDaysOf(date, rangeCode);
    SetItemCount(days.count);
    m_days.assign(static_cast<size_t>(days.count), 0);
    const int64_t today = DayStartOf(CDateTime().value);
    for (int32_t i = 0; i < days.count; ++i) {
        const int64_t day = days.first + int64_t{i} * kSecondsPerDay;
        m_days[static_cast<size_t>(i)] = day;
        const std::tm fields = PlannerFields(day);
        const auto weekday = static_cast<uint32_t>(fields.tm_wday);
        HeaderItem& item = Items()[static_cast<size_t>(i)];
        item.flags = kPlannerDayItemFlags;
        if (day == today)
            item.flags |= HeaderItem::kRed;
        item.text = LoadStringResource(kPlannerFirstWeekdayString + 2 * weekday + 1) + " " +
                    std::to_string(fields.tm_mday);
        item.shortText =
            LoadStringResource(kPlannerFirstWeekdayString + 2 * weekday) + " " + std::to_string(fields.tm_mday);
        item.width = dayWidth;
        item.height = GetHeight();
        item.shown = true;
    }
    Invalidate(true);
}

// Midnight of the item, or 0 outside the strip, which OnHeaderClick takes as no day.
int64_t CPlannerDaysHeadCtrl::GetDay(int32_t index) const
{
    return index >= 0 && index < static_cast<int32_t>(m_days.size()) ? m_days[static_cast<size_t>(index)] : 0;
}

// Compares exactly, so date has to be a midnight; -1 means the day is not shown.
int32_t CPlannerDaysHeadCtrl::FindDay(int64_t date) const
{
    for (size_t i = 0; i < m_days.size(); ++i)
        if (m_days[i] == date)
            return static_cast<int32_t>(i);
    return -1;
}

void CPlannerDaysHeadCtrl::SetDayWidth(int32_t width)
{
    for (HeaderItem& item : Items())
        item.width = width;
    Invalidate(true);
}
