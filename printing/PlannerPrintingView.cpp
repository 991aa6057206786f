/*
 * Prints a timetable with a row per name and a column per time step, cut into pages across and
 * then down. Init fixes the step, the columns of a day and the names; events then pass through a
 * lane receiver into rows made on demand. OnBeginPrinting measures the fonts, settles column
 * width, row height and page count, and lays the rows out over the whole date range. OnPrint works
 * out a page's slice from its number, draws the frame and paints the matching window of the rows.
 * It depends on the sizes that OnBeginPrinting left behind.
 */
#include "printing/PlannerPrintingView.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <strings.h>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/ClockSpan.h"
#include "model/DateTime.h"
#include "model/Quendra.h"
#include "model/RangeRule.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "platform/Locale.h"
#include "platform/ui/Images.h"
#include "platform/ui/PointFont.h"
#include "printing/PrintStrings.h"
#include "printing/TextLayout.h"
#include "res/StringTable.h"
#include "views/ViewRights.h"
#include "views/framework/ViewDoc.h"

namespace {

constexpr int64_t kPlannerDay = 86400;
constexpr uint32_t kPlannerDayText = 122;
constexpr uint32_t kPlannerDaysText = 283;
constexpr uint32_t kPlannerWeekdaysText = 302;
constexpr uint32_t kPlannerMonthText = 126;
constexpr COLORREF kPlannerBandGray = MakeColorRef(240, 240, 240);
// A planner holds at most 91 days of 144 columns; a page count past this
// comes only from a damaged record.
constexpr int64_t kPlannerMaxPages = 1'000'000;

int64_t PlannerDayOf(int64_t moment)
{
    return DayStartOf(moment);
}

// The first visible instance (flag 3) of each event of a row that meets a day
// (not a date the clock skipped whole, which holds nothing).
class CVisibleOnDay : public IEventInstancesSet::CEventsReceiver {
public:
    explicit CVisibleOnDay(int64_t day) : m_day(day) {}
    void ReceiveEvent(const EventInstance& instance, uint8_t& data) override
    {
        const bool meets = OccurrenceMeetsDate(instance.start, instance.end, m_day);
        // Flag 3 is the bit 0x08. An event with several instances on the day is kept with the
        // first that arrives, since ids already holds it afterwards. The flags are read and not
        // changed.
        if ((data & 0x08) != 0 && meets && !ids.Contains(instance.eventID)) {
            ids.Add(instance.eventID);
            firsts.push_back(instance);
        }
    }
    CIDList ids;
    std::vector<EventInstance> firsts;

private:
    int64_t m_day;
};

// One date in the locale's long-date order, its parts joined by blanks.
std::string PlannerTitleDate(int64_t date)
{
    const CDateTime day(date);
    // Order "0" gives "Mar 14 2024" and "1" gives "14 Mar 2024". Other values, and a locale
    // without this entry, fall through to year, month, day.
    const std::optional<std::string> order = GetLocaleValue(LocaleItem::LongDateOrder, 4);
    const std::string month = day.FormatDateTime("%b", false);
    const std::string dayOfMonth = day.FormatDateTime("%d", false);
    const std::string year = day.FormatDateTime("%Y", false);
    if (order && *order == "0")
        return month + " " + dayOfMonth + " " + year;
    if (order && *order == "1")
        return dayOfMonth + " " + month + " " + year;
    return year + " " + month + " " + dayOfMonth;
}

// "8:30" on a 12-hour clock, "08:30" on a 24-hour one.
std::string PlannerClockText(int64_t timeOfDay, bool twelveHour)
{
    // 30600 seconds give hour 8 and minute 30; 86400, the end of a day, wraps to hour 0.
    const int64_t hour = timeOfDay / 3600 % 24;
    const int64_t minute = timeOfDay / 60 % 60;
    char text[16];
    // On the 12-hour clock hours 0 and 12 both print as 12, so the text alone does not tell
    // midnight from noon; DrawDateBand adds AM and PM.
    if (twelveHour)
        std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(hour % 12 == 0 ? 12 : hour % 12),
                      static_cast<int>(minute));
    else
        std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(hour), static_cast<int>(minute));
    return text;
}

// The source font gives the face and style, while its own height is replaced: 100 tenths ask for
// 10 points on dc's device.
CFont PlannerPointFont(const CFont& source, int32_t tenths, CDC& dc)
{
    LOGFONT desc = source.GetLogFont();
    desc.lfHeight = tenths;
    return CreatePointFontIndirect(desc, &dc);
}

}  // namespace

// The names of the report are the lanes of the views' receiver, which asks
// the user's right on each name once.
class CPlannerPrintingView::CNameRows : public CNamesRunEventsReceiver {
public:
    // The number of lanes is taken from the names at this moment, so the receiver has to be made
    // after Init has filled m_names.
    explicit CNameRows(CPlannerPrintingView& view)
        : CNamesRunEventsReceiver(0, static_cast<int32_t>(view.m_names.size())), m_view(view)
    {
    }

protected:
    int32_t LaneCount() const override { return static_cast<int32_t>(m_view.m_names.size()); }
    int32_t LaneName(int32_t index) const override { return m_view.m_names[static_cast<size_t>(index)]; }
    void AddToLane(int32_t index, const EventInstance& instance, IDefferedFlags& flags) override
    {
        // GetRow makes a row that is missing, so an event may arrive before its row exists. A lane
        // outside the names gives null and the event is dropped.
        if (CScheduleRowOnPrn* row = m_view.GetRow(index))
            row->AddEvent(instance, flags);
    }

private:
    CPlannerPrintingView& m_view;
};

CPlannerPrintingView::CPlannerPrintingView() = default;

CPlannerPrintingView::~CPlannerPrintingView()
{
    ClearLayout();
}

void CPlannerPrintingView::ClearLayout()
{
    while (!m_rows.empty())
        m_rows.erase(std::prev(m_rows.end()));
    m_details.Clear();
    // The receiver goes with the rows because it was made for the old list of names. The last
    // instance is reset too, or the first event of a new run could be taken for a repeat.
    m_receiver.reset();
    m_lastReceived = EventInstance();
}

int32_t CPlannerPrintingView::GetDays() const
{
    // Both ends count: a single day gives 0 + 1 = 1, Monday to Friday 4 + 1 = 5. A reversed range
    // counts as one day, and the clamp keeps the result at 367 or less.
    const int64_t days = (PlannerDayOf(Settings.EndDate.value) - PlannerDayOf(Settings.StartDate.value)) / kPlannerDay;
    return static_cast<int32_t>(std::clamp<int64_t>(days, 0, 366)) + 1;
}

void CPlannerPrintingView::Init()
{
    // The planner has one form: the small page sizes of the Weekly report,
    // which the print sheet keeps while the Planner is chosen, do not apply.
    Settings.PageSize = 0;
    static constexpr int32_t kIncrements[] = {600, 900, 1800, 3600};
    // The step in seconds, from ten minutes to an hour. The clamp keeps a setting outside 0 to 3
    // within the table.
    m_increment = kIncrements[std::clamp(Settings.Increment, 0, 3)];
    // Comes before StartTime and EndTime are used below, so that the columns are counted for the
    // window that is printed.
    SetPrintedWindow(Settings);
    // Lengths from here on show whole days, with columns of twelve hours in place of the chosen
    // step.
    if (Settings.Length >= kFirstWholeDayLength)
        m_increment = 43200;
    // Rounded up, so a part of a step still has its column: 8:00 to 17:30 in hours is 34200 / 3600
    // = 9.5 and gives 10. A window that does not end after its start gives 0, which
    // OnBeginPrinting turns into a frame without columns.
    m_columnsPerDay = Settings.EndTime > Settings.StartTime
                          ? (Settings.EndTime - Settings.StartTime + m_increment - 1) / m_increment
                          : 0;

    m_fieldOptions.eventFlags.clear();
    m_fieldOptions.contactFlags.clear();
    BuildPrintFieldOptions(3, Settings, m_fieldOptions);
    m_names.assign(Source.Names.begin(), Source.Names.end());
    m_ownName.clear();
    {
        TAutoPtr<CScheduleName> me;
        me.Reset(GetMyScheduleName());
        // Without a schedule name of the user m_ownName stays empty, and GetRow then marks no row
        // as the own one.
        if (me)
            m_ownName = me->GetUser().GetName();
    }
    // Runs parallel to m_names: the same position gives the name, its texts and its row in m_rows.
    m_nameTexts.assign(m_names.size(), NameText());
    for (size_t i = 0; i < m_names.size(); ++i) {
        ViewNameRow described;
        described.SetName(m_names[i]);
        m_nameTexts[i] = NameText{described.name.empty() ? LoadStringResource(IDS_PRINT_WRONG_USER_NAME)
                                                         : described.name,
                                  described.group,
                                  described.icon != 0 ? LoadIconResource(described.icon) : QImage()};
    }

    // The step, the field options, the names and their texts have to stand before this call,
    // because GetRow builds rows from them as soon as an event arrives.
    CPrintingView::Init();
    // Names that received no event get their row here, so that the layout and the agenda walk meet
    // the full list.
    for (int32_t position = 0; position < static_cast<int32_t>(m_names.size()); ++position)
        GetRow(position);
    if (!Settings.PrintAgenda)
        return;
    // Walking by day, the end date included, orders the agenda pages by day first and by the
    // position of the name second.
    for (int64_t day = Settings.StartDate.value; day <= Settings.EndDate.value; day += kPlannerDay)
        AddDetailsOfDay(day);
}

void CPlannerPrintingView::AddDetailsOfDay(int64_t day)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return;
    for (auto& [position, row] : m_rows) {
        // A fresh receiver for each row: its list of seen events must not carry over from the row
        // before.
        CVisibleOnDay visible(day);
        row->WalkEvents(visible);
        for (const EventInstance& instance : visible.firsts) {
            // An event that several names share, or that lasts for several days, is added once,
            // with the instance met first.
            if (m_details.Events().Contains(instance.eventID))
                continue;
            TAutoPtr<CScheduleEvent> event;
            event.Reset(service->GetEvent(instance.eventID));
            if (event && event->GetAgenda().HasData())
                m_details.Add(instance);
        }
    }
}

void CPlannerPrintingView::ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t)
{
    // The filter hands an instance once for each day it meets, one day after
    // the other; a row takes it once.
    if (instance == m_lastReceived)
        return;
    // Remembering one instance is enough, because the repeats of an instance follow each other
    // directly.
    m_lastReceived = instance;
    if (!m_receiver)
        m_receiver = std::make_unique<CNameRows>(*this);
    m_receiver->ReceiveEvent(instance, flags);
}

CScheduleRowOnPrn* CPlannerPrintingView::GetRow(int32_t position)
{
    // A position outside the names gives null, which AddToLane tests for.
    if (position < 0 || position >= static_cast<int32_t>(m_names.size()))
        return nullptr;
    const auto found = m_rows.find(position);
    if (found != m_rows.end())
        return found->second.get();
    auto row = std::make_unique<CScheduleRowOnPrn>(this, m_rowData);
    // An event of no length takes one cell.
    row->SetZeroLengthExtent(m_increment);
    // The scale runs over the whole range, from the window's start on the first day to its end on
    // the last, whatever page is printed. Pages later show windows of this one long row.
    row->SetTimeScale(Settings.StartDate.value + Settings.StartTime, Settings.EndDate.value + Settings.EndTime,
                      m_increment);
    // The options are written through the returned reference, so the layout is then marked as out
    // of date explicitly.
    row->GetFieldOptions() = m_fieldOptions;
    row->InvalidateLayout();
    const std::string& name = m_nameTexts[static_cast<size_t>(position)].name;
    // Upper and lower case count as equal. The test for an empty own name comes first, so that it
    // cannot match an empty text.
    row->m_ownRow = !m_ownName.empty() && strcasecmp(name.c_str(), m_ownName.c_str()) == 0;
    // Taken before the move. Handing the row to the map moves the ownership and leaves the row at
    // its address, so the pointer stays good until ClearLayout.
    CScheduleRowOnPrn* made = row.get();
    m_rows.emplace(position, std::move(row));
    return made;
}

void CPlannerPrintingView::OnBeginPrinting(CDC& dc, CPrintInfo& info)
{
    CPrintingView::OnBeginPrinting(dc, info);
    // ColumnLeft and DrawNameRows use this stored rectangle, while OnPrint works out its own from
    // the page. Both must take the same steps in the same order, or names, columns and band would
    // not meet.
    m_pageRect = info.m_rectDraw;
    FitToPaperForm(m_pageRect);
    ApplyPageMargins(m_pageRect);
    const int32_t pageWidth = std::max(0, m_pageRect.Width());
    const int32_t pageHeight = std::max(0, m_pageRect.Height());
    const CFont previous = dc.GetCurrentFont();

    // Names column: the widest name with its picture, at least 1.5 inch and
    // at most half the page.
    dc.SelectObject(PlannerPointFont(Source.HeaderFont, 100, dc));
    int32_t widest = HUnits(150);
    for (NameText& text : m_nameTexts) {
        const int32_t picture = text.picture.isNull() ? 0 : HUnits(text.picture.width());
        // Kept for DrawNameRows, which decides with it whether a name fits on one line without
        // measuring it again on each page.
        text.width = dc.GetTextExtent(text.name).cx;
        widest = std::max(widest, text.width + picture);
    }
    // The limit of half the page is applied last, so on a narrow page it wins over the least width
    // of 1.5 inch.
    m_namesWidth = std::min(widest, pageWidth / 2);
    {
        const CDateTime from(Settings.StartDate.value + Settings.StartTime);
        const CDateTime to(Settings.StartDate.value + Settings.EndTime);
        const char* pattern = IsLocale12HourClock() ? "%I%p" : "%H";
        // The patterns hold the hour alone, so a window from 8:30 shows the hour 8 without its
        // minutes.
        m_hoursText = from.FormatDateTime(pattern, false) + "-" + to.FormatDateTime(pattern, false);
    }
    // Measured while the header font is still selected; the height of the band and the one-line
    // test for names are built on it.
    m_nameLine = GetLineHeight(dc);
    m_bandRow = m_nameLine + VUnits(10);
    m_bandHeight = 2 * m_bandRow;

    if (Settings.PrintAgenda) {
        // The agenda pages take the drawing rectangle with its margins, without fitting it to the
        // paper form as the planner's pages are.
        CRect details = info.m_rectDraw;
        ApplyPageMargins(details);
        m_details.Layout(dc, details);
    } else {
        // Drops the pages of an earlier layout.
        m_details.DeletePages();
    }

    const int64_t total = int64_t{m_columnsPerDay} * GetDays();
    m_totalColumns = static_cast<int32_t>(total);
    const int32_t across = pageWidth - m_namesWidth;
    if (m_totalColumns > 0) {
        // With 700 units across and 50 columns, 700 / 50 = 14 is raised to the least width of 32
        // units. Then 700 / 32 = 21 columns fit on a page, and 50 columns need (50 + 20) / 21 = 3
        // strips. The final 1 keeps the divisor below from being zero.
        m_columnWidth = std::max({across / m_totalColumns, HUnits(32), 1});
        m_columnsPerPage = std::max(1, across / m_columnWidth);
        m_columnStrips = (m_totalColumns + m_columnsPerPage - 1) / m_columnsPerPage;
    } else {
        // An unusable window: a frame without columns.
        m_columnWidth = 0;
        m_columnsPerPage = 0;
        m_columnStrips = 1;
    }

    dc.SelectObject(PlannerPointFont(Source.DateTimeHeaderFont, 180, dc));
    // Page 1 alone prints the title, but the other pages of the first block leave the same room,
    // so the heights are kept for them.
    m_titleHeight = GetLineHeight(dc) + VUnits(10);
    dc.SelectObject(PlannerPointFont(Source.DateTimeHeaderFont, 120, dc));
    m_headingHeight = m_titleHeight + GetLineHeight(dc) + VUnits(10);
    m_footerHeight = 0;
    if (Settings.IncludeFooter) {
        dc.SelectObject(CArialFont(-static_cast<int32_t>(ReducedSize(8) * ScaleY), false, false));
        // One and three quarters of a line of the small footer font.
        m_footerHeight = 7 * GetLineHeight(dc) / 4;
    }

    const auto names = static_cast<int32_t>(m_names.size());
    const int32_t free = std::max(0, pageHeight - GetFixedHeight());
    if (names == 0) {
        // Without names one page with an empty frame remains: the block count below stays at 1.
        m_rowHeight = std::max(1, VUnits(60));
        m_firstBlockNames = m_laterBlockNames = 0;
    } else if (Settings.NamesPerPage >= 1 && Settings.NamesPerPage <= 12) {
        // A chosen number of names fills the first page: with 600 units free, 4 per page and 10
        // names, the rows are 150 high and the blocks hold 4, 4 and 2. Later pages use the same
        // number, so rows are equally high throughout.
        const int32_t n = std::min(Settings.NamesPerPage, names);
        m_rowHeight = std::max(1, free / n);
        m_firstBlockNames = m_laterBlockNames = n;
    } else {
        // Without a chosen number the names share the first page, within limits: 600 units for 15
        // names give 40 each, which is raised to 60, so 10 names fit. Later blocks may hold more,
        // since they carry no title or heading.
        m_rowHeight = std::max(1, std::clamp(free / names, VUnits(60), VUnits(250)));
        // Every block holds a name, whatever the page leaves.
        m_firstBlockNames = std::max(1, free / m_rowHeight);
        m_laterBlockNames = std::max(1, std::max(0, pageHeight - m_footerHeight - m_bandHeight) / m_rowHeight);
    }
    m_nameBlocks = 1;
    // The names left after the first block, divided by the later block size and rounded up: 15
    // names with 10 in the first block and 11 in later ones give (5 + 10) / 11 = 1 further block.
    if (names > m_firstBlockNames)
        m_nameBlocks += (names - m_firstBlockNames + m_laterBlockNames - 1) / m_laterBlockNames;
    // Multiplied in 64 bits and bounded before the cast, so that the page count stays an int.
    const int64_t pages = std::min<int64_t>(int64_t{m_columnStrips} * m_nameBlocks, kPlannerMaxPages);
    SetPageCount(info, static_cast<int32_t>(pages), Settings.PrintAgenda ? m_details.GetPageCount() : 0);

    // Every row laid out once, in the planner's event font.
    LOGFONT eventFont = Settings.EventFonts[CPrintSettings::fontPlanner];
    eventFont.lfHeight = static_cast<int32_t>(eventFont.lfHeight * ScaleY);
    CFont font;
    font.CreateFontIndirect(eventFont);
    dc.SelectObject(font);
    for (auto& [position, row] : m_rows) {
        row->SetHeight(m_rowHeight);
        // The width covers the columns of the whole range, not those of a page; OnPrint shifts a
        // window over it.
        row->SetWidth(m_totalColumns * m_columnWidth);
        // A short box is widened to the frame's least width: it keeps the
        // time that width shows to itself, so that the next stands aside.
        row->SetLeastExtent(TimeOfWidth(row->GetTimeScale(), row->NewEventDrawer()->MinimumWidth(dc)));
        row->FormatEvents(dc);
    }
    dc.SelectObject(previous);
}

CPlannerPrintingView::PageCell CPlannerPrintingView::GetPageCell(int32_t page) const
{
    PageCell cell;
    // Pages run across the strips first and then down the blocks. With 3 strips page 5 gives q =
    // 4, hence strip 1 of block 1. A page below 1 is taken as page 1.
    const int32_t q = std::max(0, page - 1);
    const int32_t strips = std::max(1, m_columnStrips);
    cell.strip = q % strips;
    cell.block = q / strips;
    cell.firstColumn = cell.strip * m_columnsPerPage;
    // The last strip may be short: of 50 columns at 21 to a page the third strip starts at 42 and
    // holds 8. A strip past the end holds none.
    cell.columns = std::max(0, std::min(m_columnsPerPage, m_totalColumns - cell.firstColumn));
    const auto names = static_cast<int32_t>(m_names.size());
    if (cell.block == 0) {
        cell.firstName = 0;
        cell.names = std::min(names, m_firstBlockNames);
    } else {
        // The first block is counted apart, since its size can differ from that of the later ones.
        cell.firstName = m_firstBlockNames + (cell.block - 1) * m_laterBlockNames;
        cell.names = std::max(0, std::min(names - cell.firstName, m_laterBlockNames));
    }
    return cell;
}

int32_t CPlannerPrintingView::ColumnLeft(const PageCell& cell, int32_t column) const
{
    // A column before the page's first gives an x to the left of the grid. DrawDateBand uses this
    // for a day that began on the page before.
    return m_pageRect.left + m_namesWidth + (column - cell.firstColumn) * m_columnWidth;
}

void CPlannerPrintingView::OnPrint(CDC& dc, CPrintInfo& info)
{
    const int32_t page = info.m_nCurPage;
    int32_t details = 0;
    if (IsDetailsPage(page, details)) {
        m_details.PlayDetailsPage(dc, info.m_rectDraw, details);
        return;
    }
    const PageCell cell = GetPageCell(page);
    const int saved = dc.SaveDC();
    CRect rect = info.m_rectDraw;
    FitToPaperForm(rect);
    ApplyPageMargins(rect);
    dc.SetBkColor(MakeColorRef(255, 255, 255));
    // The frame comes first, because its gray rows would cover the events, and it returns where
    // the grid begins.
    const CRect grid = DrawPageFrame(dc, page, cell, rect);
    // With no room or no columns the frame stays as the whole page. The context has to be restored
    // on this way out too.
    if (grid.IsRectEmpty() || Settings.StartTime == Settings.EndTime || cell.columns <= 0) {
        dc.RestoreDC(saved);
        return;
    }
    LOGFONT eventFont = Settings.EventFonts[CPrintSettings::fontPlanner];
    eventFont.lfHeight = static_cast<int32_t>(eventFont.lfHeight * ScaleY);
    CFont font;
    font.CreateFontIndirect(eventFont);
    // The same font as for the layout in OnBeginPrinting, so that the text takes the room it was
    // measured for.
    dc.SelectObject(font);
    // Rows are laid out from the first column of the range, so a page that starts at column 21
    // with columns of 32 shows x from 672 on.
    const int32_t shift = cell.firstColumn * m_columnWidth;
    const int32_t width = cell.columns * m_columnWidth;
    // Starting one unit further right keeps events off the line beside the names. The clip is set
    // before the origin is moved, so its coordinates are those of the page.
    dc.IntersectClipRect(CRect(grid.left + HUnits(1), grid.top, grid.left + width, grid.bottom));
    for (int32_t i = 0; i < cell.names; ++i) {
        const auto found = m_rows.find(cell.firstName + i);
        if (found == m_rows.end())
            continue;
        CScheduleRowOnPrn& row = *found->second;
        const int32_t top = grid.top + i * m_rowHeight;
        // The row is formatted again for this page's window before it is painted.
        row.FormatEvents(dc, shift, shift + width);
        const int inner = dc.SaveDC();
        // Brings x = shift to the grid's left edge and y = 0 to the top of the row: with the grid
        // at 150 and a shift of 672 the origin is -522, and 672 lands on 150. The inner save and
        // restore keep this from adding up over the rows.
        dc.SetViewportOrg(grid.left - shift, top);
        row.PaintEvents(dc, CRect(shift, 0, shift + width, m_rowHeight));
        dc.RestoreDC(inner);
    }
    dc.RestoreDC(saved);
}

std::string CPlannerPrintingView::TitleText() const
{
    std::string title = PlannerTitleDate(Settings.StartDate.value);
    // Days are compared and not moments, so two times on the same day print a single date.
    if (PlannerDayOf(Settings.EndDate.value) != PlannerDayOf(Settings.StartDate.value))
        title += " - " + PlannerTitleDate(Settings.EndDate.value);
    return title;
}

std::string CPlannerPrintingView::LengthLabel() const
{
    // Values up to 13 stand for one day more than their number: 0 prints "1 " with the text for a
    // day, 4 prints "5 " with the text for days. The clamp keeps later values within the cases
    // below.
    const int32_t length = std::clamp(Settings.Length, 0, 20);
    if (length <= 13) {
        char number[16];
        std::snprintf(number, sizeof number, "%d ", length + 1);
        return number + LoadStringResource(length == 0 ? kPlannerDayText : kPlannerDaysText);
    }
    // 14, 15 and 16 take three texts that lie next to each other, 302 to 304.
    if (length <= 16)
        return LoadStringResource(kPlannerWeekdaysText + static_cast<uint32_t>(length - 14));
    if (length == 17)
        return LoadStringResource(kPlannerMonthText);
    static const char* const kCounts[] = {"45 ", "60 ", "90 "};
    // 18, 19 and 20 pick the entries 0 to 2 of the table.
    return kCounts[length - 18] + LoadStringResource(kPlannerDaysText);
}

CRect CPlannerPrintingView::DrawPageFrame(CDC& dc, int32_t page, const PageCell& cell, CRect area)
{
    const int saved = dc.SaveDC();
    dc.SetBkMode(TRANSPARENT);
    DrawPageFooter(dc, page, area);
    // Kept because area.top moves down with the header and title, while the small calendars reach
    // back up to the page's top.
    const int32_t pageTop = area.top;
    if (page == 1) {
        const int32_t header = DrawPageHeader(dc, area, 0);
        // When the header block takes no height, the prepared heading height is left free in its
        // place.
        area.top += header > 0 ? header + VUnits(10) : m_headingHeight;
        const CFont titleFont = PlannerPointFont(Source.DateTimeHeaderFont, 180, dc);
        dc.SelectObject(titleFont);
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        const CRect titleBox(area.left, area.top, area.right, area.top + GetLineHeight(dc));
        dc.ExtTextOut(area.left, area.top, ETO_CLIPPED, &titleBox, TitleText());
        area.top += GetLineHeight(dc) + VUnits(10);
        const int32_t taken = area.top - pageTop;
        if (Settings.SmallCalendars && taken > VUnits(5)) {
            const int32_t right = area.left + m_namesWidth + cell.columns * m_columnWidth;
            // With 85 units taken and VUnits(5) being 5, the height is 80 and the neighbours have
            // a side of 80 - 10 = 70. The current month is 85 wide and 80 high; the three end on
            // one line, flush right with the last column.
            const int32_t height = taken - VUnits(5);
            const int32_t side = height - height / 8;
            const int32_t bottom = pageTop + height;
            // The guard avoids a division by zero when the window has no columns; the start date
            // then decides the month.
            const int64_t firstDay =
                Settings.StartDate.value + int64_t{m_columnsPerDay > 0 ? cell.firstColumn / m_columnsPerDay : 0} *
                                               kPlannerDay;
            const CDateTime current = CDateTime(firstDay).FirstDayOfMonth();
            CDateTime next = current;
            next.AddMonths(1);
            CDateTime before = current;
            before.AddMonths(-1);
            const CRect nextBox(right - side, bottom - side, right, bottom);
            // Each box overlaps the one to its right by one unit, so their borders fall together.
            const CRect currentBox(nextBox.left + 1 - taken, pageTop, nextBox.left + 1, bottom);
            const CRect previousBox(currentBox.left + 1 - side, bottom - side, currentBox.left + 1, bottom);
            DrawSmallCalendar(dc, previousBox, before);
            DrawSmallCalendar(dc, currentBox, current);
            DrawSmallCalendar(dc, nextBox, next);
        }
    } else if (cell.block == 0) {
        // Equals the way down on page 1 when no header block is printed there: the heading height,
        // the title's line and VUnits(10). The bands of the first block then stand level when the
        // sheets are laid side by side.
        area.top += m_titleHeight + m_headingHeight;
    }
    const CPen black(PS_SOLID, 0, MakeColorRef(0, 0, 0));
    dc.SelectObject(black);
    // The band ends with the page's last column and not at the margin, so a short last strip has a
    // short band.
    const CRect band(area.left, area.top, area.left + m_namesWidth + cell.columns * m_columnWidth,
                     area.top + m_bandHeight);
    DrawDateBand(dc, band, cell);
    area.top = band.bottom;
    const int32_t right = band.right;
    // Drawn before the column lines, because the gray of a shaded row reaches over the grid and
    // would cover them.
    DrawNameRows(dc, area.top, right, cell);

    const int32_t rowsBottom = std::min(area.bottom, area.top + cell.names * m_rowHeight);
    const int32_t namesRight = area.left + m_namesWidth;
    dc.SelectObject(black);
    // One line more than there are columns, so the right edge is closed. Without columns the line
    // beside the names remains.
    for (int32_t i = 0; i <= cell.columns; ++i) {
        const int32_t x = namesRight + i * m_columnWidth;
        dc.MoveTo(x, area.top);
        dc.LineTo(x, rowsBottom);
    }
    dc.RestoreDC(saved);
    // Reaches to the margins, not to the last column or name; OnPrint clips the width to the
    // page's columns itself.
    return CRect(namesRight, area.top, area.right, area.bottom);
}

void CPlannerPrintingView::DrawDateBand(CDC& dc, const CRect& band, const PageCell& cell)
{
    const CFont dateFont = PlannerPointFont(Source.HeaderFont, 100, dc);
    LOGFONT timeDesc = Settings.EventFonts[CPrintSettings::fontPlanner];
    timeDesc.lfHeight = 80;
    const CFont timeFont = CreatePointFontIndirect(timeDesc, &dc);
    const int32_t row = m_bandRow;
    const int32_t namesRight = band.left + m_namesWidth;
    const int32_t middle = band.top + row;

    const CBrush gray(kPlannerBandGray);
    dc.SelectObject(gray);
    // Rectangle leaves out its right and bottom edges, so the added unit puts the right border on
    // the line between names and columns, where the next box starts.
    dc.Rectangle(CRect(band.left, band.top, namesRight + 1, band.bottom));
    if (cell.columns > 0)
        dc.Rectangle(CRect(namesRight, band.top, band.right + 1, band.bottom));
    dc.MoveTo(band.left, middle);
    dc.LineTo(band.right, middle);

    // Centred text, clipped only where it would leave its box (a clip costs
    // more than the text on a page of many columns).
    const auto centred = [&](int32_t x, int32_t y, const CRect& box, const std::string& text, int32_t width) {
        // The width includes a unit for rounding: text 31 wide at x = 100 takes 84 to 116 and is
        // clipped if the box is narrower. Callers must have centred alignment set, since x is the
        // middle.
        const bool inside = x - (width + 1) / 2 >= box.left && x + (width + 1) / 2 <= box.right;
        dc.ExtTextOut(x, y, inside ? 0 : ETO_CLIPPED, inside ? nullptr : &box, text);
    };
    dc.SelectObject(dateFont);
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    const CRect firstNames(band.left, band.top, namesRight, middle);
    dc.ExtTextOut(band.left + m_namesWidth / 2, band.top + VUnits(5), ETO_CLIPPED, &firstNames, LengthLabel());
    const CRect secondNames(band.left, middle, namesRight, band.bottom);
    dc.ExtTextOut(band.left + m_namesWidth / 2, middle + VUnits(5), ETO_CLIPPED, &secondNames, m_hoursText);
    // The days below are found by dividing by m_columnsPerDay, which is zero for an unusable
    // window.
    if (cell.columns <= 0 || m_columnsPerDay <= 0)
        return;

    // The days of the page, each labelled over its whole span.
    const int32_t lastColumn = cell.firstColumn + cell.columns;
    // With 10 columns a day a page of columns 21 to 41 shows days 2 to 4. The 1 taken off
    // lastColumn keeps out a day that begins just after the page.
    const int32_t firstDay = cell.firstColumn / m_columnsPerDay;
    const int32_t lastDay = (lastColumn - 1) / m_columnsPerDay;
    for (int32_t d = firstDay; d <= lastDay; ++d) {
        const int32_t spanLeft = ColumnLeft(cell, d * m_columnsPerDay);
        const int32_t spanRight = spanLeft + m_columnsPerDay * m_columnWidth;
        // The label is centred on the day's whole span, even where part of it lies on another
        // page, but clipped to the part on this one. A day cut by a page edge may show a cut label
        // or none.
        const CRect box(std::max(spanLeft, namesRight), band.top, std::min(spanRight, band.right), middle);
        // Calendar arithmetic on the local day number: a page has many labels.
        const std::chrono::sys_days date{
            std::chrono::days{PlannerDayOf(Settings.StartDate.value) / kPlannerDay + d}};
        // The weekday runs from 0 for Sunday and the texts lie two numbers apart, so Wednesday, 3,
        // is read at 6 past the first.
        const std::string label =
            LoadStringResource(IDS_PRINT_SHORT_SUNDAY + 2 * std::chrono::weekday{date}.c_encoding()) + "-" +
            std::to_string(static_cast<unsigned>(std::chrono::year_month_day{date}.day()));
        centred((spanLeft + spanRight) / 2, band.top + VUnits(5), box, label, dc.GetTextExtent(label).cx);
    }

    // Column lines, day boundaries and the second row's times or ticks.
    dc.SelectObject(timeFont);
    const int32_t timeLine = GetLineHeight(dc);
    const bool twelveHour = IsLocale12HourClock();
    // Sample texts are measured once and stand for the labels in the clip test, which saves a
    // measurement per column.
    const int32_t clockWidth = std::max({dc.GetTextExtent("12:00").cx, dc.GetTextExtent("10:00").cx,
                                         dc.GetTextExtent("00:00").cx});
    const int32_t halfDayWidth = std::max(dc.GetTextExtent("AM").cx, dc.GetTextExtent("PM").cx);
    const auto boundary = [&](int32_t x, bool left, bool right) {
        // Each side is half of a diamond around the day's line: with a row of 40 it goes from 10
        // to 30 below the band's top, with its point 10 units aside at 20.
        const int32_t quarter = row / 4;
        const int32_t y = band.top + row / 2;
        if (left) {
            dc.MoveTo(x, band.top + quarter);
            dc.LineTo(x - quarter, y);
            dc.LineTo(x, band.top + 3 * quarter);
        }
        if (right) {
            dc.MoveTo(x, band.top + quarter);
            dc.LineTo(x + quarter, y);
            dc.LineTo(x, band.top + 3 * quarter);
        }
    };
    for (int32_t c = cell.firstColumn; c < lastColumn; ++c) {
        const int32_t x = ColumnLeft(cell, c);
        dc.MoveTo(x, band.top);
        dc.LineTo(x, band.bottom);
        const int32_t ofDay = c % m_columnsPerDay;
        // The first column of a page has no left half, which would run into the names column.
        if (ofDay == 0)
            boundary(x, c != cell.firstColumn, true);
        const int64_t timeOfDay = Settings.StartTime + int64_t{ofDay} * m_increment;
        const CRect box(x, middle, x + m_columnWidth, band.bottom);
        const int32_t centre = x + m_columnWidth / 2;
        // Columns of twelve hours show just AM or PM; the clock times and ticks below do not apply
        // to them.
        if (m_increment > 3600) {
            centred(centre, middle + VUnits(4), box, timeOfDay < 43200 ? "AM" : "PM", halfDayWidth);
            continue;
        }
        centred(centre, middle + VUnits(1), box, PlannerClockText(timeOfDay, twelveHour), clockWidth);
        if (twelveHour) {
            const bool morning = timeOfDay < 43200;
            const int64_t before = timeOfDay - m_increment;
            // AM or PM stands under the first column of a day and where the half of the day
            // changes. In hours, the column of 12:00 has 11:00 before it and is marked; at 13:00
            // the column before is already past noon.
            const bool firstOfHalf = ofDay == 0 || (before < 43200) != morning;
            if (firstOfHalf)
                centred(centre, std::min(middle + VUnits(1) + timeLine, band.bottom - timeLine), box,
                        morning ? "AM" : "PM", halfDayWidth);
        }
        if (m_increment == 3600) {
            for (int32_t k = 1; k <= 3; ++k) {
                // Three ticks at the quarter hours: a column 32 wide has them at 8, 16 and 24.
                // Multiplying first keeps the rounding from adding up.
                const int32_t tx = x + k * m_columnWidth / 4;
                dc.MoveTo(tx, band.bottom - VUnits(4));
                dc.LineTo(tx, band.bottom);
            }
        }
    }
    // The next day begins at the right edge of the page's last column.
    if (lastColumn < m_totalColumns && lastColumn % m_columnsPerDay == 0)
        boundary(ColumnLeft(cell, lastColumn), true, false);
}

void CPlannerPrintingView::DrawNameRows(CDC& dc, int32_t top, int32_t right, const PageCell& cell)
{
    CFont nameFont = PlannerPointFont(Source.HeaderFont, 100, dc);
    LOGFONT groupDesc = nameFont.GetLogFont();
    // The group is set in the face and size of the name, in normal weight.
    groupDesc.lfWeight = 400;
    CFont groupFont;
    groupFont.CreateFontIndirect(groupDesc);
    const CBrush gray(kPlannerBandGray);
    const CPen black(PS_SOLID, 0, MakeColorRef(0, 0, 0));
    const int32_t left = m_pageRect.left;
    const int32_t namesRight = left + m_namesWidth;
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    for (int32_t i = 0; i < cell.names; ++i) {
        const int32_t position = cell.firstName + i;
        const NameText& text = m_nameTexts[static_cast<size_t>(position)];
        const int32_t rowTop = top + i * m_rowHeight;
        const int32_t rowBottom = rowTop + m_rowHeight;
        // The position in the whole list decides, not the row on the page, so a name keeps its
        // shade on each strip. The gray reaches to the last column and lies under the events,
        // which are painted later.
        if (Settings.GrayBackgrounds && position % 2 == 0)
            dc.FillRect(CRect(left, rowTop, right, rowBottom), gray);
        dc.SelectObject(black);
        dc.MoveTo(left, rowTop);
        dc.LineTo(left, rowBottom);
        int32_t textLeft = left + HUnits(3);
        const QImage& image = text.picture;
        if (!image.isNull()) {
            const int32_t y = rowTop + VUnits(2);
            // A pixel of the picture counts as one unit, a hundredth of an inch, so its printed
            // size does not depend on the printer's resolution.
            dc.StretchImage(CRect(textLeft, y, textLeft + HUnits(image.width()), y + VUnits(image.height())), image,
                            image.rect());
            textLeft += HUnits(image.width());
        }
        textLeft += HUnits(6);
        dc.SelectObject(nameFont);
        // The width measured in OnBeginPrinting is used here. A name with a group, or one too wide
        // or too high for its cell, goes through the slower wrapped way.
        if (text.group.empty() && textLeft + text.width <= namesRight && m_nameLine <= m_rowHeight) {
            // One line that fits: no wrapping and no clip.
            dc.TextOut(textLeft, rowTop, text.name);
        } else {
            DrawWrappedName(dc, text, CRect(textLeft, rowTop, namesRight, rowBottom), nameFont, groupFont);
        }
        dc.SelectObject(black);
        dc.MoveTo(left, rowBottom);
        dc.LineTo(right, rowBottom);
    }
}

void CPlannerPrintingView::DrawWrappedName(CDC& dc, const NameText& text, const CRect& area, const CFont& nameFont,
                                           const CFont& groupFont)
{
    const int inner = dc.SaveDC();
    // Needed because word breaks do not divide a long word, which would otherwise run on into the
    // columns.
    dc.IntersectClipRect(area);
    dc.SelectObject(nameFont);
    CRect box = area;
    // DrawText returns the height of the wrapped name, and the group starts two units below it.
    const int32_t used = dc.DrawText(text.name, box, DT_WORDBREAK | DT_NOPREFIX);
    if (!text.group.empty()) {
        dc.SelectObject(groupFont);
        CRect groupBox(area.left, area.top + used + VUnits(2), area.right, area.bottom);
        // A name that fills the height of the row leaves no room, and its group is then left out.
        if (groupBox.bottom > groupBox.top)
            dc.DrawText(text.group, groupBox, DT_WORDBREAK | DT_NOPREFIX);
    }
    dc.RestoreDC(inner);
}
