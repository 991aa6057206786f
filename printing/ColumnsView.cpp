/*
 * Prints schedule pages as columns, with time running down the page and one column per name and
 * day in the Daily report. Received events go into column objects kept in a map by day and index,
 * each made when first needed. Init has to fill the names and field options before events arrive,
 * because the columns and lanes are built from them. OnBeginPrinting then measures the page, the
 * column width and the page count. For each page OnPrint turns the page number into a day, a time
 * part and a run of columns, draws the frame and paints the columns into it. The grid and the
 * event boxes both take their times from PartWindow, which is what lines them up.
 */
#include "printing/ColumnsView.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/Quendra.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "platform/ui/Images.h"
#include "platform/ui/PointFont.h"
#include "printing/PrintStrings.h"
#include "printing/TextLayout.h"
#include "res/StringTable.h"
#include "views/ViewRights.h"
#include "views/framework/ViewDoc.h"

namespace {

constexpr int64_t kDaySeconds = 86400;

// The first instance of each event of a column that the user may see (flag 3).
class CVisibleEventIDs : public IEventInstancesSet::CEventsReceiver {
public:
    // An event can have several instances in one column. The IDs already taken are kept in ids, so
    // firsts gets one instance per event, in the order of the walk.
    void ReceiveEvent(const EventInstance& instance, uint8_t& data) override
    {
        // A hidden instance is not entered in ids, so a later visible instance of the same event
        // still counts as its first.
        if ((data & 0x08) != 0 && !ids.Contains(instance.eventID)) {
            ids.Add(instance.eventID);
            firsts.push_back(instance);
        }
    }
    CIDList ids;
    std::vector<EventInstance> firsts;
};

}  // namespace

CColumnsView::CColumnsView() = default;

CColumnsView::~CColumnsView()
{
    // The columns were made with a pointer to this view and with m_columnData, which is declared
    // after the map and so would be destroyed before it. Emptying the map here lets the columns go
    // while both are still whole.
    m_columns.clear();
}

void CColumnsView::ClearLayout()
{
    // The details were gathered from these columns, so the two are dropped together. The names and
    // field options stay until the next Init.
    m_columns.clear();
    m_details.Clear();
}

CScheduleColumnOnPrn* CColumnsView::FindColumn(const ColumnKey& key) const
{
    const auto found = m_columns.find(key);
    return found != m_columns.end() ? found->second.get() : nullptr;
}

// A new column takes the settings and field options as they stand at this moment. Later changes to
// m_fieldOptions do not reach a column that already exists.
CScheduleColumnOnPrn& CColumnsView::GetOrCreateColumn(const ColumnKey& key)
{
    if (CScheduleColumnOnPrn* found = FindColumn(key))
        return *found;
    auto column = std::make_unique<CScheduleColumnOnPrn>(this, DateOfKey(key), true, m_columnData);
    // A short event's box is as high as one of no length, with room for a
    // line of its text.
    column->SetZeroLengthExtent(CellSeconds());
    column->SetLeastExtent(CellSeconds());
    // This is the whole window of the day. OnPrint narrows it to the time part of the page being
    // drawn.
    column->SetTimeRange(Settings.StartTime, Settings.EndTime);
    column->GetFieldOptions() = m_fieldOptions;
    column->InvalidateLayout();
    // The reference is taken before the pointer moves into the map, since column is empty
    // afterwards. The object itself does not move, so the reference holds until the map is
    // cleared, even as other columns are added.
    CScheduleColumnOnPrn& made = *column;
    m_columns.emplace(key, std::move(column));
    return made;
}

int64_t CColumnsView::CellSeconds() const
{
    static constexpr int64_t kCells[] = {600, 900, 1800, 3600};
    // The clamp keeps an increment outside 0 to 3 from reading past the table: 7 gives 3600, -1
    // gives 600.
    return IsWeekly() ? 1800 : kCells[std::clamp(Settings.Increment, 0, 3)];
}

CFont CColumnsView::ScaledFont(const CFont& source) const
{
    LOGFONT desc = source.GetLogFont();
    // The cast drops the fraction and keeps the sign: a height of -13 at a ScaleY of 1.5 becomes
    // -19.
    desc.lfHeight = static_cast<int32_t>(desc.lfHeight * ScaleY);
    CFont font;
    font.CreateFontIndirect(desc);
    return font;
}

void CColumnsView::AddDetailsOf(CScheduleColumnOnPrn& column)
{
    // Events are fetched by ID from the server, so without one no details can be collected.
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return;
    CVisibleEventIDs visible;
    column.WalkEvents(visible);
    for (const EventInstance& instance : visible.firsts) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service->GetEvent(instance.eventID));
        // An event that can't be fetched, or that has no agenda data, gets no entry in the
        // details.
        if (event && event->GetAgenda().HasData())
            m_details.Add(instance);
    }
}

void CColumnsView::OnBeginPrinting(CDC& dc, CPrintInfo& info)
{
    CPrintingView::OnBeginPrinting(dc, info);
    {
        // The same font as the hour numbers in DrawPageFrame, which are also written with a blank
        // after them. Measuring two digits and a blank makes room for the longest of them, so a
        // change of size has to be made in both places.
        const CFont previous = dc.SelectObject(CArialFont(-static_cast<int32_t>(ReducedSize(14) * ScaleY), true, false));
        m_timeColumnWidth = dc.GetTextExtent("00 ").cx;
        dc.SelectObject(previous);
    }
    // Fills m_pageRect and lays out the details pages. CDailyView::OnBeginPrinting needs both, for
    // its column width and its page count.
    LayOutDetailsAndPage(dc, info, m_details, m_pageRect);
}

// With several parts each one covers a full span, even the last. For a window from 8:00 to 18:00
// in parts of 8 hours, part 0 runs from 28800 to 57600 and part 1 from 57600 to 86400, past the
// window's end at 64800.
void CColumnsView::PartWindow(int32_t part, int64_t& start, int64_t& end) const
{
    const int64_t span = int64_t{HoursPerPart()} * 3600;
    start = Settings.StartTime + span * part;
    end = Settings.EndTime;
    // A window that ends before it starts gives a negative difference, which is huge as an
    // unsigned number. The part then gets a full span, so its end still lies after its start.
    if (static_cast<uint64_t>(Settings.EndTime - start) > static_cast<uint64_t>(span) || TimeParts() > 1)
        end = start + span;
}

void CColumnsView::OnPrint(CDC& dc, CPrintInfo& info)
{
    const int32_t page = info.m_nCurPage;
    int32_t details = 0;
    // Details pages are drawn in the plain drawing rectangle, before the paper form and margins
    // are applied and before any device state is saved.
    if (IsDetailsPage(page, details)) {
        m_details.PlayDetailsPage(dc, info.m_rectDraw, details);
        return;
    }
    const int saved = dc.SaveDC();
    CRect rect = info.m_rectDraw;
    FitToPaperForm(rect);
    ApplyPageMargins(rect);
    dc.SetBkColor(MakeColorRef(255, 255, 255));
    const CRect area = DrawPageFrame(dc, page, rect);
    // With an empty window, or no room left under the headings, the page keeps its frame and shows
    // no events.
    if (area.IsRectEmpty() || Settings.StartTime == Settings.EndTime) {
        dc.RestoreDC(saved);
        return;
    }
    LOGFONT eventFont = Settings.EventFonts[IsWeekly() ? CPrintSettings::fontWeekly : CPrintSettings::fontDaily];
    eventFont.lfHeight = static_cast<int32_t>(eventFont.lfHeight * ScaleY);
    CFont font;
    font.CreateFontIndirect(eventFont);
    dc.SelectObject(font);

    const PageLayout layout = GetPageLayout(page);
    int64_t partStart = 0;
    int64_t partEnd = 0;
    PartWindow(layout.timePart, partStart, partEnd);
    // One column object serves all time parts of its day. Its range, room and size are therefore
    // set again for each page, before its events are formatted and painted.
    for (int32_t i = 0; i < layout.columns; ++i) {
        const int32_t left = area.left + i * m_columnWidth;
        CScheduleColumnOnPrn* column =
            FindColumn(ColumnKey{layout.date, KeyIndexOf(layout.date, layout.firstColumn + i)});
        // Columns are made when an event arrives for them, or by Init when agendas are printed. A
        // name with neither has no object, and its place on the page shows just the grid.
        if (column == nullptr)
            continue;
        column->SetTimeRange(partStart, partEnd);
        // A last part that runs on past the window's end has its last cell
        // at that end: a box there takes its room.
        column->SetRoom(column->GetDate(), column->GetDate(), partStart,
                        std::min<int64_t>(partEnd, Settings.EndTime));
        column->SetWidth(m_columnWidth);
        column->SetHeight(area.Height());
        column->FormatEvents(dc, IsWeekly() ? 0 : Settings.EndTime, 0);
        const int inner = dc.SaveDC();
        // The clip rectangle is in page coordinates, so it is set before the origin moves. The
        // column then paints from (0, 0), and RestoreDC undoes both for the next column.
        dc.IntersectClipRect(CRect(left, area.top, left + m_columnWidth, area.bottom));
        dc.SetViewportOrg(left, area.top);
        column->PaintEvents(dc, CRect(0, 0, m_columnWidth, area.Height()));
        dc.RestoreDC(inner);
    }
    dc.RestoreDC(saved);
}

// Works from the top down, cutting from area what each step has used: headings, double rule, name
// row, time grid. The area returned is what remains to the right of the time column.
CRect CColumnsView::DrawPageFrame(CDC& dc, int32_t page, CRect area)
{
    DrawPageFooter(dc, page, area);
    // Kept from before the headings cut into area, because the small calendars are placed against
    // the page's top and right edges.
    const CRect pageRect = area;
    const int saved = dc.SaveDC();
    dc.SetBkMode(TRANSPARENT);
    const PageLayout layout = GetPageLayout(page);
    // Later time parts of a day leave out the page headings and give that height to the grid.
    const bool firstPart = layout.timePart == 0;

    int32_t headingsHeight = 0;
    if (firstPart) {
        int32_t offset = 0;
        // This call sets the offset that DrawPageHeader takes, so it has to come first. Both start
        // at the same top, so the taller one decides how much height is used.
        const int32_t heading = DrawPageHeading(dc, area, layout.date, offset);
        const int32_t header = DrawPageHeader(dc, area, offset);
        headingsHeight = std::max(heading, header);
        area.top += headingsHeight;
    }
    const CPen black(PS_SOLID, 0, MakeColorRef(0, 0, 0));
    dc.SelectObject(black);
    dc.MoveTo(area.left, area.top);
    dc.LineTo(area.right, area.top);
    const int32_t second = area.top + VUnits(5);
    dc.MoveTo(area.left, second);
    dc.LineTo(area.right, second);
    area.top = second + 1;

    // The height test keeps the calendar boxes from getting a zero or negative size.
    if (firstPart && !IsWeekly() && Settings.SmallCalendars && headingsHeight > VUnits(5)) {
        const int32_t height = headingsHeight - VUnits(5);
        // The outer calendars are an eighth smaller than the middle one's height and stand on the
        // same bottom line.
        const int32_t side = height - height / 8;
        const int32_t bottom = pageRect.top + height;
        CDateTime month(layout.date);
        std::tm tm{};
        month.ToTm(&tm);
        CDateTime current(layout.date);
        // Going back to the first of the month makes the month steps exact: the 31st less 30 days
        // is the 1st, a day that each month has.
        current.AddDays(1 - tm.tm_mday);
        CDateTime next = current;
        next.AddMonths(1);
        CDateTime previous = current;
        previous.AddMonths(-1);
        const CRect nextBox(pageRect.right - side, bottom - side, pageRect.right, bottom);
        // Neighbouring boxes overlap by one unit. With a right edge at 1000, a side of 70 and
        // headings 90 high, they span 930 to 1000, 841 to 931 and 772 to 842.
        const CRect currentBox(nextBox.left + 1 - headingsHeight, pageRect.top, nextBox.left + 1, bottom);
        const CRect previousBox(currentBox.left + 1 - side, bottom - side, currentBox.left + 1, bottom);
        DrawSmallCalendar(dc, previousBox, previous);
        DrawSmallCalendar(dc, currentBox, current);
        DrawSmallCalendar(dc, nextBox, next);
    }

    const CArialFont hourFont(-static_cast<int32_t>(ReducedSize(14) * ScaleY), true, false);
    const CArialFont halfFont(-static_cast<int32_t>(ReducedSize(7) * ScaleY), true, false);

    CRect headings(area.left + m_timeColumnWidth, area.top, area.right, area.bottom);
    area.top += DrawColumnHeadings(dc, headings, layout);

    int64_t partStart = 0;
    int64_t partEnd = 0;
    PartWindow(layout.timePart, partStart, partEnd);
    const int32_t timeRight = area.left + m_timeColumnWidth;
    bool stoppedAtEnd = false;
    int32_t yEnd = area.bottom;
    if (!area.IsRectEmpty() && partEnd > partStart) {
        // Device units per second. A part of 28800 seconds on a height of 900 gives 1/32, so two
        // hours into the part lies 225 below the top. Times before the part come out above the
        // area.
        const double scale = static_cast<double>(area.Height()) / static_cast<double>(partEnd - partStart);
        const auto yOf = [&](int64_t t) {
            return area.top + static_cast<int32_t>(static_cast<double>(t - partStart) * scale);
        };
        yEnd = yOf(Settings.EndTime);
        const CBrush face = CBrush::SysColor(COLOR_BTNFACE);
        const CPen shadow(PS_SOLID, 0, GetSysColor(COLOR_BTNSHADOW));
        const int grid = dc.SaveDC();
        dc.IntersectClipRect(area);
        CRect inside = area;
        inside.DeflateRect(1, 1);
        dc.SetTextAlign(TA_RIGHT | TA_TOP);
        int32_t subLines = 0;
        // The Weekly grid marks only the half hour, whatever the increment.
        const int32_t subLeft = IsWeekly() ? timeRight : timeRight - HUnits(3);
        // An hour is cut into subLines + 1 cells: five lines make cells of 10 minutes, three make
        // quarter hours and one makes half hours, as in CellSeconds.
        switch (IsWeekly() ? 2 : Settings.Increment) {
        case 0: subLines = 5; break;
        case 1: subLines = 3; break;
        case 2: subLines = 1; break;
        default: subLines = 0; break;
        }
        // The hours are those of the day, not of the part. Those above the page are skipped, and
        // the first one below it ends the loop.
        for (int32_t hour = 0; hour < 24; ++hour) {
            const int64_t bandStart = int64_t{hour} * 3600;
            const int32_t top = yOf(bandStart);
            if (top >= inside.bottom)
                break;
            int32_t bottom = yOf(bandStart + 3600);
            const bool reachesEnd = bottom >= yEnd;
            bottom = std::min(bottom, yEnd);
            // The hour that reaches the end time goes on even when it lies above the page, so that
            // the loop ends there and stoppedAtEnd is set.
            if (bottom <= inside.top && !reachesEnd)
                continue;
            // The fill comes before the lines and numbers of its hour, which it would otherwise
            // cover.
            if (Settings.GrayBackgrounds && hour % 2 == 1 && bandStart < Settings.EndTime)
                dc.FillRect(CRect(inside.left, top, inside.right, bottom), face);
            dc.SelectObject(black);
            dc.MoveTo(inside.left, top);
            dc.LineTo(inside.right, top);
            dc.SelectObject(shadow);
            for (int32_t sub = 1; sub <= subLines; ++sub) {
                // Each line is placed from its own time rather than by adding up cell heights, so
                // rounding does not build up. The second of five lines is at 3600 * 2 / 6 = 1200
                // seconds, 20 minutes past the hour.
                const int32_t y = yOf(bandStart + 3600 * sub / (subLines + 1));
                if (y >= yEnd)
                    break;
                dc.MoveTo(subLeft, y);
                dc.LineTo(inside.right, y);
            }
            dc.SelectObject(black);
            if (bottom < yEnd) {
                dc.MoveTo(inside.left, bottom);
                dc.LineTo(inside.right, bottom);
            }
            if (bandStart < Settings.EndTime) {
                // Twelve-hour numbers: hour 0 and hour 12 both show 12, and hour 13 shows 1.
                const int32_t shown = hour == 0 ? 12 : (hour <= 12 ? hour : hour - 12);
                dc.SelectObject(hourFont);
                const CRect band(inside.left, top, timeRight, bottom);
                // Clipped to the band, so that a number in a last hour cut short by the end time
                // does not run below it.
                dc.ExtTextOut(timeRight, top, ETO_CLIPPED, &band, std::to_string(shown) + " ");
            }
            // The half hour itself has to lie before the end: with an end at 17:30 the hour from
            // 17:00 gets no "30".
            if (!IsWeekly() && bandStart + 1800 < Settings.EndTime &&
                (Settings.Increment == 0 || Settings.Increment == 1)) {
                dc.SelectObject(halfFont);
                // Uses the hour's full height rather than the cut bottom, so the mark stays at the
                // half hour when the window ends within the hour.
                const int32_t middle = (top + yOf(bandStart + 3600)) / 2;
                dc.ExtTextOut(timeRight - HUnits(3), middle - GetLineHeight(dc) / 2, 0, nullptr, "30");
            }
            if (reachesEnd) {
                stoppedAtEnd = true;
                break;
            }
        }
        dc.RestoreDC(grid);
        dc.SelectObject(black);
        dc.MoveTo(area.left, area.bottom - 1);
        dc.LineTo(area.right, area.bottom - 1);
    }

    dc.SelectObject(black);
    // When the window ends above the foot of the page, the column lines stop at the end time and a
    // line across closes them off there.
    const int32_t linesEnd = stoppedAtEnd ? std::min(yEnd, area.bottom) : area.bottom;
    if (stoppedAtEnd) {
        dc.MoveTo(area.left, linesEnd);
        dc.LineTo(area.right, linesEnd);
    }
    // One line more than there are columns, to close the last one on its right. That extra line
    // gets no column mark.
    for (int32_t i = 0; i <= layout.columns; ++i) {
        const int32_t x = timeRight + i * m_columnWidth;
        dc.MoveTo(x, area.top);
        dc.LineTo(x, linesEnd);
        if (i < layout.columns) {
            const ColumnKey key{layout.date, KeyIndexOf(layout.date, layout.firstColumn + i)};
            DrawColumnMark(dc, DateOfKey(key), x + m_columnWidth, m_columnWidth, area);
        }
    }
    area.left += m_timeColumnWidth;
    dc.RestoreDC(saved);
    return area;
}

// ---- Daily ----

void CDailyView::Init()
{
    // The length of the window decides how many parts a day needs. Ten hours (36000 seconds) take
    // two parts of 8 hours at increment 0, but a single part of 12 hours at increment 1.
    const int32_t window = Settings.EndTime - Settings.StartTime;
    switch (Settings.Increment) {
    case 0:
        m_hoursPerPart = 8;
        m_timeParts = window <= 28800 ? 1 : (window <= 57600 ? 2 : 3);
        break;
    case 1:
        m_hoursPerPart = 12;
        m_timeParts = window <= 43200 ? 1 : 2;
        break;
    default:
        // "30 min.", "1 hour" and anything a damaged record holds.
        m_hoursPerPart = 24;
        m_timeParts = 1;
        break;
    }
    m_names.assign(Source.Names.begin(), Source.Names.end());
    // Emptied first, so that no flags of an earlier Init are left when the options are built.
    m_fieldOptions.eventFlags.clear();
    m_fieldOptions.contactFlags.clear();
    BuildPrintFieldOptions(0, Settings, m_fieldOptions);
    // The lanes were made for the former number of names and must not outlive the list. The next
    // received event makes new ones.
    m_lanes.reset();
    // Stays empty when the user has no schedule name. GetOrCreateColumn then marks no column as
    // the user's own.
    m_ownName.clear();
    {
        TAutoPtr<CScheduleName> me;
        me.Reset(GetMyScheduleName());
        if (me)
            m_ownName = me->GetUser().GetName();
    }
    CPrintingView::Init();
    if (!Settings.PrintAgenda)
        return;
    // Goes day by day and, within a day, in the order of the names. A column that no event has
    // made yet is made here.
    const int32_t days = DayCount();
    for (int32_t d = 0; d < days; ++d) {
        // The product is formed in 64 bits, since 86400 times 24856 days already exceeds a 32-bit
        // integer.
        const int64_t day = Settings.StartDate.value + int64_t{d} * kDaySeconds;
        for (int32_t name : m_names)
            AddDetailsOf(GetOrCreateColumn(ColumnKey{day, name}));
    }
}

// The names of the report are the lanes of the views' receiver, which asks
// the user's right on each name once.
class CDailyView::CNameLanes : public CNamesRunEventsReceiver {
public:
    explicit CNameLanes(CDailyView& view)
        : CNamesRunEventsReceiver(0, static_cast<int32_t>(view.m_names.size())), m_view(view)
    {
    }
    // The lane call carries no day, so CDailyView::ReceiveEvent sets it here before it passes each
    // event on.
    int64_t day = 0;

protected:
    int32_t LaneCount() const override { return static_cast<int32_t>(m_view.m_names.size()); }
    int32_t LaneName(int32_t index) const override { return m_view.m_names[static_cast<size_t>(index)]; }
    void AddToLane(int32_t index, const EventInstance& instance, IDefferedFlags& flags) override
    {
        // Goes through the view's own override, so a column made here also learns whether it is
        // the user's own.
        m_view.GetOrCreateColumn(ColumnKey{day, LaneName(index)}).AddEvent(instance, flags);
    }

private:
    CDailyView& m_view;
};

CDailyView::CDailyView() = default;

// Defined here because destroying m_lanes needs the full CNameLanes, which the header only
// declares.
CDailyView::~CDailyView() = default;

void CDailyView::ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day)
{
    if (!m_lanes)
        m_lanes = std::make_unique<CNameLanes>(*this);
    m_lanes->day = day;
    m_lanes->ReceiveEvent(instance, flags);
}

CScheduleColumnOnPrn& CDailyView::GetOrCreateColumn(const ColumnKey& key)
{
    // Asked before the base makes the column, so that the name is looked up once for each column
    // and not for each event.
    const bool existed = FindColumn(key) != nullptr;
    CScheduleColumnOnPrn& column = CColumnsView::GetOrCreateColumn(key);
    if (!existed) {
        IScheduleServer* service = CurrentScheduleServer();
        TAutoPtr<CScheduleName> name;
        if (service != nullptr)
            name.Reset(service->GetName(key.index));
        // Names are compared without regard to case. A name that can't be found leaves the column
        // unmarked.
        column.m_ownColumn =
            name && !m_ownName.empty() && strcasecmp(name->GetUser().GetName(), m_ownName.c_str()) == 0;
    }
    return column;
}

int32_t CDailyView::DayCount() const
{
    // Day numbers are compared, not seconds, so the time of day does not matter: 23:00 to 1:00 the
    // next day counts as two days.
    const int64_t days = FloorDiv(Settings.EndDate.value, kDaySeconds) - FloorDiv(Settings.StartDate.value, kDaySeconds);
    // A reversed range prints its first day; the sanitised dates keep the
    // count within the calendar's 3.7 million days.
    return static_cast<int32_t>(std::max<int64_t>(0, days)) + 1;
}

void CDailyView::OnBeginPrinting(CDC& dc, CPrintInfo& info)
{
    CColumnsView::OnBeginPrinting(dc, info);
    // Has to follow the base call, which sets both the page rectangle and the time column width.
    const int32_t width = m_pageRect.Width() - m_timeColumnWidth;
    const auto names = static_cast<int32_t>(m_names.size());
    int32_t per = Settings.NamesPerPage;
    // A setting outside 1 to 12 means as many names as fit at 150 units each: a width of 1000 with
    // 300 device units per name gives 3.
    if (per < 1 || per > 12)
        per = std::max(1, width / std::max(1, HUnits(150)));
    if (names == 0) {
        m_nameGroups = 1;
    } else if (per < names) {
        // Rounds up, so 7 names at 3 per page make 3 groups, the last with one name. When fewer
        // names than the setting exist, they share the full width instead.
        m_nameGroups = (names + per - 1) / per;
    } else {
        m_nameGroups = 1;
        per = names;
    }
    m_namesPerPage = per;
    // A last group with fewer names keeps this width and leaves the rest of the page blank.
    m_columnWidth = width / per;
    // Multiplied in 64 bits and then capped, as days, parts and groups together could exceed the
    // 32-bit page count.
    const int64_t pages = int64_t{DayCount()} * m_timeParts * m_nameGroups;
    SetPageCount(info, static_cast<int32_t>(std::min<int64_t>(pages, 1'000'000)),
                 Settings.PrintAgenda ? m_details.GetPageCount() : 0);
}

// With 7 names, 3 per page, 3 groups and 2 time parts, page 9 gives q = 8: day 8 / 3 / 2 = 1, time
// part (8 / 3) % 2 = 0, first column (8 % 3) * 3 = 6, and one column, the seventh name.
CColumnsView::PageLayout CDailyView::GetPageLayout(int32_t page) const
{
    const int32_t q = std::max(0, page - 1);
    // At least one group and one part, so that the divisions below hold.
    const int32_t groups = std::max(1, m_nameGroups);
    const int32_t parts = std::max(1, m_timeParts);
    PageLayout layout;
    layout.date = Settings.StartDate.value + int64_t{q / groups / parts} * kDaySeconds;
    layout.firstColumn = (q % groups) * m_namesPerPage;
    layout.columns = std::max(0, std::min(static_cast<int32_t>(m_names.size()) - layout.firstColumn, m_namesPerPage));
    layout.timePart = (q / groups) % parts;
    return layout;
}

int32_t CDailyView::KeyIndexOf(int64_t, int32_t column) const
{
    // The names are the same on each day, so the date plays no part. A column outside the list
    // gives index 0.
    if (column < 0 || column >= static_cast<int32_t>(m_names.size()))
        return 0;
    return m_names[static_cast<size_t>(column)];
}

// Draws the large day number with the weekday and the month to its right. The month shares the
// number's baseline and the weekday sits one line above it. The height returned is that of the
// number's line.
int32_t CDailyView::DrawPageHeading(CDC& dc, const CRect& rect, int64_t date, int32_t& headerOffset)
{
    const CFont previous = dc.SelectObject(CArialFont(-static_cast<int32_t>(ReducedSize(48) * ScaleY), true, false));
    const uint32_t align = dc.SetTextAlign(TA_LEFT | TA_BASELINE);
    const CDateTime day(date);
    const std::string number = day.FormatDateTime("%d", false);
    const int32_t ascent = GetFontAscent(dc);
    const int32_t bigLine = GetLineHeight(dc);
    const int32_t baseline = rect.top + ascent;
    dc.TextOut(rect.left, baseline, number);
    const int32_t x = rect.left + dc.GetTextExtent(number).cx + HUnits(5);

    LOGFONT desc = Source.DateTimeHeaderFont.GetLogFont();
    // Only the height is replaced; the rest of the description comes from the source's header
    // font.
    desc.lfHeight = static_cast<int32_t>(ReducedSize(180));
    const CFont second = CreatePointFontIndirect(desc, &dc);
    dc.SelectObject(second);
    const int32_t secondLine = GetLineHeight(dc);
    const int32_t secondAscent = GetFontAscent(dc);
    dc.TextOut(x, baseline - secondLine, day.FormatDateTime("%A", false));
    dc.TextOut(x, baseline, day.FormatMonthYear());
    // The distance from the top of the rectangle to the top of the weekday line. With an ascent of
    // 90, a second line of 30 and its ascent of 24 it is 36.
    headerOffset = ascent - secondLine - secondAscent;
    dc.SetTextAlign(align);
    dc.SelectObject(previous);
    return bigLine;
}

int32_t CDailyView::DrawColumnHeadings(CDC& dc, const CRect& rect, const PageLayout& layout)
{
    const CFont previous = dc.SelectObject(ScaledFont(Source.HeaderFont));
    const uint32_t align = dc.SetTextAlign(TA_LEFT | TA_TOP);
    const int32_t icon = VUnits(10.0 * 30 / 18);
    int32_t row = GetLineHeight(dc);
    // The row is as high as a line of the font, or a little more than the icon when the icon is
    // taller.
    if (row < icon)
        row = icon + VUnits(2);
    dc.SelectObject(CPen(PS_SOLID, 0, MakeColorRef(0, 0, 0)));
    IScheduleServer* service = CurrentScheduleServer();
    CQuendra* app = GetQuendraApp();
    for (int32_t i = 0; i < layout.columns; ++i) {
        const int32_t left = rect.left + i * m_columnWidth;
        dc.MoveTo(left, rect.top);
        dc.LineTo(left, rect.top + row);
        TAutoPtr<CScheduleName> name;
        if (service != nullptr)
            name.Reset(service->GetName(KeyIndexOf(layout.date, layout.firstColumn + i)));
        // A name that can't be fetched keeps its column and is headed by a fixed text.
        const std::string text =
            name ? std::string(name->GetUser().GetName()) : LoadStringResource(IDS_PRINT_WRONG_USER_NAME);
        int32_t iconWidth = 0;
        const QImage image = app != nullptr ? LoadIconResource(app->GetNameKindIcon(name.get())) : QImage();
        if (!image.isNull() && image.height() > 0) {
            // Keeps the image's proportions: 32 by 16 drawn 20 high becomes 40 wide. The height
            // test above guards the division.
            iconWidth = image.width() * icon / image.height();
            const int32_t x = left + HUnits(3);
            const int32_t y = rect.top + VUnits(1);
            dc.StretchImage(CRect(x, y, x + iconWidth, y + icon), image, image.rect());
        }
        CRect box(left + HUnits(6) + iconWidth, rect.top, left + m_columnWidth, rect.top + row);
        dc.DrawText(text, box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    // The loop draws the left edge of each column, so the right edge of the last one is still to
    // be drawn.
    const int32_t right = rect.left + layout.columns * m_columnWidth;
    dc.MoveTo(right, rect.top);
    dc.LineTo(right, rect.top + row);
    dc.SetTextAlign(align);
    dc.SelectObject(previous);
    return row;
}
