/*
 * Prints a date range as month calendars: the occurrences are gathered into one set per day,
 * measured into pages when the job begins, then drawn page by page. Init prepares the settings and
 * field options and picks the events that get agenda pages. OnBeginPrinting measures fonts and
 * headings and places the week rows in device units, and OnPrint draws from those placements.
 * Layout and drawing therefore have to use the same fonts, cell widths and line counts, and they
 * share the helpers that filter, order and wrap a day's events. Page numbers run through the
 * months first and then through the agenda pages.
 */
#include "printing/MonthlyView.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/ScheduleEvent.h"
#include "model/ServiceLookup.h"
#include "platform/ui/PointFont.h"
#include "printing/TextLayout.h"
#include "res/StringTable.h"
#include "views/framework/HTimeScale.h"
#include "views/framework/TimeOrder.h"

namespace {

// Cells are stepped in exact multiples of this many seconds, and m_days is searched by exact key,
// so a day value that is off by even a second would find no events.
constexpr int64_t kMonthDay = 86400;
// The sanitised dates span a few years; a bound keeps a damaged range finite.
constexpr int32_t kMaxMonths = 1200;
constexpr uint32_t kWeekdayNames = 127;  // "Sun", then every second id

// Gives 0 for Sunday through 6 for Saturday, so taking that many days off a date yields the Sunday
// that opens its week.
int32_t WeekdayOf(int64_t day)
{
    std::tm tm{};
    CDateTime(day).ToTm(&tm);
    return tm.tm_wday;
}

// The day a moment falls on: a calendar step onto a midnight the clock
// skips lands later on that day.
int64_t DayStart(int64_t moment)
{
    return DayStartOf(moment);
}

// Column i (0 to 7) of a month grid across area.
int32_t MonthColumnLeft(const CRect& area, int32_t i)
{
    // Multiplying before dividing spreads the rounding over the columns: a width of 100 gives the
    // offsets 0, 14, 28, 42, 57, 71, 85 and 100. Index 7 is the right edge of the last column, so
    // neighbouring cells share their borders without gaps.
    return area.left + static_cast<int32_t>(static_cast<uint32_t>(area.Width()) * static_cast<uint32_t>(i) / 7u);
}

// The occurrences of a day a cell lists: shown, loadable, and private ones
// only when the settings print them.
struct ShownEvent {
    EventInstance instance;
    bool viewable = false;
    // The label's colour; unset for an event without label.
    std::optional<COLORREF> label;
};

// Collects what WalkEvents hands over and drops the occurrences a cell must not list. It holds the
// settings by reference, so it may not outlive them.
class CShownEvents : public IEventInstancesSet::CEventsReceiver {
public:
    explicit CShownEvents(const CPrintSettings& settings) : m_settings(settings) {}
    void ReceiveEvent(const EventInstance& instance, uint8_t& data) override
    {
        // The flag test comes first, so a hidden occurrence never costs a load of its event.
        if ((data & CEventsSet::kVisibleBit) == 0)
            return;
        IScheduleServer* service = CurrentScheduleServer();
        TAutoPtr<CScheduleEvent> event;
        if (service != nullptr)
            event.Reset(service->GetEvent(instance.eventID));
        if (!event || (!m_settings.IncludePrivate && event->GetInfo().IsPrivate()))
            return;
        ShownEvent shown{instance, (data & CDayEventsMV::kViewableBit) != 0, std::nullopt};
        // The label is kept apart from the drawer's fill colour, so that DrawCell can tell an
        // event without label from one whose label happens to be pale.
        const uint32_t label = event->GetLabelColor();
        // The mask keeps the low 24 bits, the red, green and blue parts of a COLORREF.
        if (label != CScheduleEvent::kNoLabelColor)
            shown.label = label & 0xFFFFFFu;
        events.push_back(shown);
    }
    std::vector<ShownEvent> events;

private:
    const CPrintSettings& m_settings;
};

// The occurrences a cell lists, in the order they start in time.
std::vector<ShownEvent> ShownInTimeOrder(CDayEventsMV& day, const CPrintSettings& settings)
{
    // CountLines, DrawCell and ListedInstances all take their events from here. A different filter
    // or order in one of them would make the line numbers of a split row point at the wrong text.
    CShownEvents shown(settings);
    day.WalkEvents(shown);
    OrderByStartInstant(shown.events, [](const ShownEvent& each) -> const EventInstance& { return each.instance; },
                        CurrentScheduleServer());
    return std::move(shown.events);
}

// Where an event's text starts in its cell and how wide it wraps.
struct CellText {
    int32_t indent = 0;
    int32_t width = 0;
};

// Measuring and drawing both take the wrap width from here, so a text breaks at the same places in
// both passes.
CellText CellTextOf(const CPrintSettings& settings, int32_t cellWidth, double scaleX)
{
    const bool bullet = settings.ShowLabel && settings.BulletInLabelColor;
    CellText text;
    // The bullet is drawn 6 units wide, so 8 leaves a gap of 2 before the text. With scaleX 3 the
    // bullet takes 18 device units and the text starts at 24.
    text.indent = static_cast<int32_t>(scaleX * (bullet ? 8 : 2));
    // A cell narrower than the indent still gets a width of 1, so the wrap never works with zero
    // or a negative width.
    text.width = std::max<int32_t>(1, cellWidth - text.indent);
    return text;
}

// Counts lines and draws nothing.
class CNoTextOut : public Format::ITextOut {
public:
    // WrapTextLines returns the number of lines, so a counting pass needs nothing from its output.
    void OutputLine(const QChar*, int32_t) override {}
};

}  // namespace

void CEventDrawerMV::Paint(CDC& dc, int32_t x, int32_t y, COLORREF, COLORREF, const CEventFieldOptions&)
{
    // The clip box is the drawer's own size, which cuts off a text that is longer than the line.
    // The colours and field options passed in are not used.
    const CRect clip(x, y, x + GetWidth(), y + GetHeight());
    dc.ExtTextOut(x, y, ETO_CLIPPED, &clip, GetText());
}

// The result is the line numbering that DrawCell's skip and maxLines refer to, blank separator
// lines included. Events of 2, 1 and 3 lines need 2 + 1 + 1 + 1 + 3 = 8 lines, or 6 with reduced
// spacing. The font selected in dc decides the wrapping, so the caller selects the event font
// first.
int32_t CDayEventsMV::CountLines(CDC& dc, const CPrintSettings& settings, const CEventFieldOptions& options,
                                 int32_t cellWidth, double scaleX)
{
    const std::vector<ShownEvent> shown = ShownInTimeOrder(*this, settings);
    const CellText place = CellTextOf(settings, cellWidth, scaleX);
    const int32_t drawerWidth = cellWidth - static_cast<int32_t>(scaleX * 4);
    int32_t lines = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        CEventDrawerMV drawer;
        drawer.Draw(shown[i].instance, dc, drawerWidth, 0x3FFFFFFF, options, shown[i].viewable, false, false);
        if (settings.WrapText) {
            Format::CEqualLinesPage form(place.width);
            CNoTextOut none;
            // An event whose text wraps to nothing still takes one line. DrawCell applies the same
            // minimum.
            lines += std::max(1, WrapTextLines(dc, drawer.GetText(), 0, form, none, true, 0));
        } else {
            lines += 1;
        }
        if (i + 1 < shown.size() && !settings.ReducedSpacing)
            lines += 1;
    }
    return lines;
}

std::vector<EventInstance> CDayEventsMV::ListedInstances(const CPrintSettings& settings)
{
    std::vector<EventInstance> listed;
    for (const ShownEvent& each : ShownInTimeOrder(*this, settings))
        listed.push_back(each.instance);
    return listed;
}

// Works through the events with two counters: skip runs down over the lines printed on earlier
// pages, and available runs down over the lines this cell may still use. The text colour and
// alignment of dc are put back at the end, while the font is the one the caller selected.
bool CDayEventsMV::DrawCell(CDC& dc, const CPrintSettings& settings, const CEventFieldOptions& options,
                            CRect& cell, int32_t skip, int32_t maxLines, double scaleX, double scaleY)
{
    // At least 1, because the room in the cell is divided by it.
    const int32_t line = std::max(1, GetLineHeight(dc));
    int32_t available = (cell.Height() - dc.GetTextExtent(".").cx) / line;
    // A count from the layout replaces the room measured in the cell, even when it is 0. Only a
    // negative maxLines leaves the cell's height in charge.
    if (maxLines >= 0)
        available = maxLines;
    const COLORREF previousColor = dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    const uint32_t previousAlign = dc.SetTextAlign(TA_LEFT | TA_TOP);
    const std::vector<ShownEvent> shown = ShownInTimeOrder(*this, settings);
    const CellText place = CellTextOf(settings, cell.Width(), scaleX);
    const int32_t drawerWidth = cell.Width() - static_cast<int32_t>(scaleX * 4);
    int32_t top = cell.top;
    bool complete = true;
    for (size_t i = 0; i < shown.size(); ++i) {
        const ShownEvent& each = shown[i];
        const bool last = i + 1 == shown.size();
        // The blank line below an event counts as part of it while skipping, just as CountLines
        // counted it. The last event has none.
        const int32_t gap = !last && !settings.ReducedSpacing ? 1 : 0;
        CEventDrawerMV drawer;
        drawer.Draw(each.instance, dc, drawerWidth, settings.WrapText ? cell.Height() : line, options, each.viewable,
                    false, false);
        const std::string& text = drawer.GetText();
        Format::CEqualLinesPage form(place.width);
        int32_t lines = 1;
        if (settings.WrapText) {
            CNoTextOut none;
            lines = std::max(1, WrapTextLines(dc, text, 0, form, none, true, 0));
        }
        // With events of 2, 1 and 3 lines and a skip of 4, the first event and its gap use up 3.
        // The remaining 1 is less than the second event's 1 + 1, so drawing resumes at the blank
        // line below the second event.
        if (skip >= lines + gap) {
            skip -= lines + gap;
            continue;
        }
        // Tested only after the skipping, so events that earlier pages finished do not make a full
        // cell look incomplete.
        if (available <= 0) {
            complete = false;
            break;
        }
        // first is the number of this event's lines that are already on paper. It can equal lines
        // when only the gap is left, and then nothing is written here and just the blank line is
        // used.
        const int32_t first = std::min(skip, lines);
        const int32_t written = std::min(lines - first, available);
        if (written > 0) {
            // The bullet belongs to the event's first line, so an event continued from the page
            // before is drawn without one.
            if (settings.ShowLabel && first == 0) {
                if (settings.BulletInLabelColor) {
                    const int32_t middle = top + line / 2;
                    const int32_t half = static_cast<int32_t>(scaleY * 3);
                    dc.FillRect(CRect(cell.left, middle - half, cell.left + static_cast<int32_t>(scaleX * 6),
                                      middle + half),
                                CBrush(drawer.GetFillColor()));
                }
            }
            // An event without label keeps the text colour: the no-label
            // colour is a fill, pale or white on paper.
            const bool labelText = settings.ShowLabel && settings.TextInLabelColor && each.label.has_value();
            // The colour is changed only for a labelled text, and the old one is put back after
            // it, so the next event without label starts from the window text colour.
            const COLORREF textColor = labelText ? dc.SetTextColor(*each.label) : 0;
            const CRect box(cell.left + place.indent, top, cell.right, top + written * line);
            if (settings.WrapText) {
                // The drawer skips the lines printed before; the wrap hands
                // it every line.
                Format::CLinesDrawer out(dc, box, first, written, line);
                WrapTextLines(dc, text, 0, form, out, false, 0);
            } else {
                dc.ExtTextOut(box.left, box.top, ETO_CLIPPED, &box, text);
            }
            if (labelText)
                dc.SetTextColor(textColor);
        }
        int32_t used = written;
        // The gap is used only when a line is left for it. If a page stops right after the text,
        // the blank line is the first one the next page counts: a skip of 2 into a 2-line event
        // uses one empty line and then goes on.
        if (first + written == lines && gap > 0 && available > written)
            used += 1;
        top += used * line;
        available -= used;
        skip = 0;
        // An event cut in the middle ends the cell, since the events after it must start below its
        // remaining lines.
        if (first + written < lines) {
            complete = false;
            break;
        }
    }
    cell.top = top;
    dc.SetTextAlign(previousAlign);
    dc.SetTextColor(previousColor);
    return complete;
}

// ---- the report ----

struct CMonthlyView::Fonts {
    int32_t dayLine = 0;     // n: the day-number line and the weekday band
    int32_t eventLine = 0;   // e
    int32_t footer = 0;      // f + 3 f / 4, reserved on every page
    int32_t heading = 0;     // h
};

CMonthlyView::CMonthlyView() = default;

CMonthlyView::~CMonthlyView()
{
    // A virtual call from a destructor runs this class's own version, so a further override would
    // not be reached from here.
    ClearLayout();
}

void CMonthlyView::ClearLayout()
{
    m_days.clear();
    m_details.Clear();
    m_pages.clear();
}

void CMonthlyView::Init()
{
    // Whole days from the start date through the end date, whatever
    // window an earlier report left.
    Settings.StartTime = 0;
    // EndTime is added to the end date in OnBeginPrinting, so a full day makes the end the
    // midnight after the last printed day.
    Settings.EndTime = static_cast<int32_t>(kMonthDay);
    // The flag lists are emptied before they are built again, so that a second Init does not start
    // from the flags of the first.
    m_fieldOptions.eventFlags.clear();
    m_fieldOptions.contactFlags.clear();
    BuildPrintFieldOptions(2, Settings, m_fieldOptions);
    CPrintingView::Init();
    if (!Settings.PrintAgenda)
        return;
    // Runs after the base Init because it reads the day sets that ReceiveEvent fills. The map is
    // sorted by day, so an event that spans several days is listed with its earliest printed
    // occurrence.
    for (const auto& entry : m_days)
        AddReadableAgendas(*entry.second, m_details);
}

void AddReadableAgendas(const CEventsSet& set, CDetailsPages& details)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return;
    // The readable flag and the duplicate test need no load, so they come before the event is
    // fetched. The duplicate test also covers events added by earlier calls for other days.
    for (const CEventsSet::Entry& entry : set.GetEvents()) {
        // Only events the user may read get an agenda page.
        if ((entry.second->flags & CDayEventsMV::kViewableBit) == 0 || details.Events().Contains(entry.first.eventID))
            continue;
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service->GetEvent(entry.first.eventID));
        if (event && event->GetAgenda().HasData())
            details.Add(entry.first);
    }
}

// Without a schedule service the answer is false, so no event is taken into a report then.
bool PrintedEventExists(int32_t eventID)
{
    IScheduleServer* service = CurrentScheduleServer();
    TAutoPtr<CScheduleEvent> event;
    if (service != nullptr)
        event.Reset(service->GetEvent(eventID));
    return event.get() != nullptr;
}

// A day gets its set when its first loadable event arrives. Days without one have no entry, which
// is why FindDay can return null and its callers test for it.
void CMonthlyView::ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day)
{
    if (!PrintedEventExists(instance.eventID))
        return;
    std::unique_ptr<CDayEventsMV>& set = m_days[day];
    if (!set)
        set = std::make_unique<CDayEventsMV>(day);
    set->AddEvent(instance, flags);
}

CDayEventsMV* CMonthlyView::FindDay(int64_t day) const
{
    const auto found = m_days.find(day);
    return found != m_days.end() ? found->second.get() : nullptr;
}

// Counting starts from the first of the start month, so AddMonths never begins on a day the target
// month lacks. A report that starts on 31 January gives 1 February for month 1.
int64_t CMonthlyView::MonthStart(int32_t month) const
{
    CDateTime first = CDateTime(DayStart(Settings.StartDate.value)).FirstDayOfMonth();
    first.AddMonths(month);
    return DayStart(first.value);
}

// The first month begins at the report's start date and later ones on their first. From 10 March
// to 5 April, month 0 prints 10 to 31 March and month 1 prints 1 to 5 April.
int64_t CMonthlyView::MonthFirstDay(int32_t month) const
{
    return month == 0 ? DayStart(Settings.StartDate.value) : MonthStart(month);
}

int64_t CMonthlyView::MonthLastDay(int32_t month) const
{
    return std::min(MonthStart(month + 1) - kMonthDay, DayStart(Settings.EndDate.value));
}

// Pages count from 1, as the print job numbers them. The pointer goes into m_pages and is valid
// until the next layout or ClearLayout.
const CMonthlyView::MonthPage* CMonthlyView::PageAt(int32_t page) const
{
    if (page < 1 || page > MonthPages())
        return nullptr;
    return &m_pages[static_cast<size_t>(page - 1)];
}

// Used both by the layout and by DrawHeading, so the room reserved equals the room drawn. The font
// of dc is put back, because callers measure on with their own.
int32_t CMonthlyView::HeadingHeight(CDC& dc) const
{
    const CFont previous = dc.GetCurrentFont();
    const auto lineOf = [&](const CFont& font) {
        dc.SelectObject(font);
        return GetLineHeight(dc);
    };
    // Sizes are in tenths of a point, so 240 asks for 24 points before ReducedSize is applied.
    const auto pointFont = [&](double tenths) {
        LOGFONT desc = Source.DateTimeHeaderFont.GetLogFont();
        desc.lfHeight = static_cast<int32_t>(ReducedSize(tenths));
        return CreatePointFontIndirect(desc, &dc);
    };
    const int32_t title = lineOf(pointFont(240));
    int32_t headers = 0;
    if (Settings.IncludeHeaders) {
        if (!Settings.Headers.MainHeader.empty())
            headers += lineOf(pointFont(180));
        if (!Settings.Headers.SubHeader.empty())
            headers += lineOf(pointFont(120));
    }
    int32_t height = 0;
    if (Settings.SmallCalendars) {
        const int32_t small = lineOf(CArialFont(-static_cast<int32_t>(ReducedSize(6) * ScaleY), true, false));
        // The small calendars stand beside the title, so the taller of the two decides: nine lines
        // of the small font, or the title with its headers.
        height = std::max(9 * small, title + headers);
    } else if (headers > 0) {
        height = title + headers + VUnits(5);
    } else {
        height = title + VUnits(25);
    }
    dc.SelectObject(previous);
    return height;
}

// The busiest day decides for the whole row. Days outside first to last count nothing, as their
// cells stay without events, and a row with no events gives 0.
int32_t CMonthlyView::RowLines(CDC& dc, int64_t sunday, int64_t first, int64_t last)
{
    int32_t most = 0;
    for (int32_t i = 0; i < 7; ++i) {
        const int64_t day = sunday + int64_t{i} * kMonthDay;
        if (day < first || day > last)
            continue;
        // The width the cell is drawn in, so that both wrap alike.
        const int32_t cellWidth = MonthColumnLeft(m_pageRect, i + 1) - MonthColumnLeft(m_pageRect, i) - 2 * HUnits(2);
        if (CDayEventsMV* set = FindDay(day))
            most = std::max(most, set->CountLines(dc, Settings, m_fieldOptions, cellWidth, ScaleX));
    }
    return most;
}

// Fills pages with week rows from top to bottom and splits a row that does not fit by event lines.
// The caller must have selected the event font in dc, since RowLines wraps with it.
void CMonthlyView::LayOutMonth(CDC& dc, int32_t month, const Fonts& fonts)
{
    m_pages.push_back(MonthPage{month, 0, 0, true, {}});
    // Without wrapping, the page keeps no rows and OnPrint divides the grid itself.
    if (!Settings.WrapText)
        return;
    const int32_t n = fonts.dayLine;
    const int32_t e = std::max(1, fonts.eventLine);
    const int32_t available = m_pageRect.Height() - fonts.footer - n;
    // A sixth of the first page's grid is the least height of a row. With 1200 available and a
    // heading of 180 that is 170, so a row needing only 130 is still drawn 170 high.
    const int32_t minRow = std::max(0, (available - fonts.heading) / 6);
    const int64_t first = MonthFirstDay(month);
    const int64_t last = MonthLastDay(month);
    // Goes back to the Sunday on or before the first printed day: from a Wednesday that is 3 days.
    // Six rows always suffice, as at most 6 leading days and 31 days of a month make 37 of 42
    // cells.
    const int64_t grid = first - int64_t{WeekdayOf(first)} * kMonthDay;
    int32_t y = m_pageRect.top + fonts.heading + n;
    int32_t remaining = available - fonts.heading;
    for (int32_t k = 0; k < 6; ++k) {
        const int64_t sunday = grid + int64_t{k} * 7 * kMonthDay;
        // The first row is placed in any case, so a month page never ends up without a grid.
        if (k > 0 && sunday > last)
            break;
        const int32_t lines = RowLines(dc, sunday, first, last);
        int32_t placed = 0;
        for (;;) {
            const int32_t left = lines - placed;
            const int32_t need = left * e + n;
            // Only a row that starts here gets the minimum height. The rest of a split row takes
            // just its lines and the day-number line.
            const int32_t height = placed == 0 ? std::max(need, minRow) : need;
            MonthPage& page = m_pages.back();
            // A page without heading that holds nothing yet takes the row
            // whatever it fits, so that every page places something: fonts
            // taller than a page print clipped.
            const bool fresh = !page.heading && page.rows.empty();
            int32_t fit = remaining > n ? (remaining - n) / e : 0;
            if (fresh)
                fit = std::max(fit, 1);
            // A row whose lines fit takes what is left when its minimum
            // height does not.
            if (need <= remaining || (fresh && fit >= left)) {
                const int32_t bottom = y + std::max(0, std::min(height, remaining));
                page.rows.push_back(PlacedRow{k, y, bottom, placed, left, false});
                remaining -= bottom - y;
                y = bottom;
                break;
            }
            // A row cut here keeps its last line's room for the "..." that
            // says it goes on; a page that holds nothing else keeps a line.
            fit = std::min(fit, left) - 1;
            if (fresh)
                fit = std::max(fit, 1);
            // When no line fits, the row is not started here. It moves whole to the next page,
            // with placed still 0 and its minimum height intact.
            if (fit > 0) {
                page.rows.push_back(PlacedRow{k, y, y + std::max(0, remaining), placed, fit, true});
                placed += fit;
            }
            m_pages.push_back(MonthPage{month, k, placed, false, {}});
            y = m_pageRect.top + n;
            // Continuation pages carry no heading, so the rows start right below the weekday band
            // and have the full height.
            remaining = available;
        }
    }
}

void CMonthlyView::OnBeginPrinting(CDC& dc, CPrintInfo& info)
{
    CPrintingView::OnBeginPrinting(dc, info);
    m_pageRect = info.m_rectDraw;
    FitToPaperForm(m_pageRect);
    // Rows are placed in device units inside this rectangle, and OnPrint starts from the same one,
    // so it must be final before any month is laid out.
    ApplyPageMargins(m_pageRect);
    // Laid out on every call: the device may differ from the last job's.
    m_pages.clear();
    Fonts fonts;
    {
        const CFont previous = dc.GetCurrentFont();
        LOGFONT desc = Source.HeaderFont.GetLogFont();
        desc.lfHeight = static_cast<int32_t>(desc.lfHeight * ScaleY);
        CFont day;
        day.CreateFontIndirect(desc);
        dc.SelectObject(day);
        fonts.dayLine = GetLineHeight(dc);
        LOGFONT eventDesc = Settings.EventFonts[CPrintSettings::fontMonthly];
        eventDesc.lfHeight = static_cast<int32_t>(eventDesc.lfHeight * ScaleY);
        CFont event;
        event.CreateFontIndirect(eventDesc);
        dc.SelectObject(event);
        fonts.eventLine = GetLineHeight(dc);
        dc.SelectObject(CArialFont(-static_cast<int32_t>(ReducedSize(8) * ScaleY), false, false));
        const int32_t f = GetLineHeight(dc);
        // The footer line and three quarters of it as space: a line of 16 reserves 28. OnPrint
        // takes the same amount off the page.
        fonts.footer = f + 3 * f / 4;
        fonts.heading = HeadingHeight(dc);
        m_eventLine = fonts.eventLine;
        // Measuring happens in the event font.
        dc.SelectObject(event);
        const int64_t end = Settings.EndDate.value + Settings.EndTime;
        int32_t month = 0;
        // The first month is laid out whatever the range. Since end is exclusive, a report ending
        // on 31 March stops before April, whose start equals end.
        do {
            LayOutMonth(dc, month, fonts);
            ++month;
        } while (MonthStart(month) < end && month < kMaxMonths);
        dc.SelectObject(previous);
    }
    if (Settings.PrintAgenda) {
        CRect details = info.m_rectDraw;
        ApplyPageMargins(details);
        m_details.Layout(dc, details);
    } else {
        m_details.DeletePages();
    }
    SetPageCount(info, MonthPages(), Settings.PrintAgenda ? m_details.GetPageCount() : 0);
}

int32_t CMonthlyView::DrawHeading(CDC& dc, const CRect& rect, int32_t month)
{
    // Returned to OnPrint as the distance to the weekday band, so it must come from the same
    // function the layout asked.
    const int32_t height = HeadingHeight(dc);
    const CFont previous = dc.GetCurrentFont();
    const uint32_t align = dc.SetTextAlign(TA_CENTER | TA_TOP);
    LOGFONT desc = Source.DateTimeHeaderFont.GetLogFont();
    desc.lfHeight = static_cast<int32_t>(ReducedSize(240));
    const CFont title = CreatePointFontIndirect(desc, &dc);
    dc.SelectObject(title);
    const int32_t titleLine = GetLineHeight(dc);
    // The header block's height, measured by drawing it off the page.
    int32_t headers = 0;
    if (Settings.IncludeHeaders) {
        const auto lineOf = [&](double tenths) {
            LOGFONT header = Source.DateTimeHeaderFont.GetLogFont();
            header.lfHeight = static_cast<int32_t>(ReducedSize(tenths));
            dc.SelectObject(CreatePointFontIndirect(header, &dc));
            return GetLineHeight(dc);
        };
        if (!Settings.Headers.MainHeader.empty())
            headers += lineOf(180);
        if (!Settings.Headers.SubHeader.empty())
            headers += lineOf(120);
        // The measuring above leaves a header font selected, and the month title is drawn next.
        dc.SelectObject(title);
    }
    int32_t top = rect.top;
    // Beside small calendars the title and headers are centred in the heading's height. A title
    // alone gets half of its 25 spare units above it, and one with headers starts at the top.
    if (Settings.SmallCalendars)
        top += (height - titleLine - headers) / 2;
    else if (headers == 0)
        top += VUnits(25) / 2;
    const CDateTime shown(MonthStart(month));
    dc.TextOut(rect.left + rect.Width() / 2, top, shown.FormatMonthYear());
    if (headers > 0)
        DrawPageHeader(dc, CRect(rect.left, top + titleLine, rect.right, rect.bottom), 0);
    if (Settings.SmallCalendars) {
        const int32_t width = rect.Width() / 7;
        const int32_t bottom = rect.top + height - 25;
        CDateTime before(shown);
        before.AddMonths(-1);
        CDateTime after(shown);
        after.AddMonths(1);
        DrawSmallCalendar(dc, CRect(rect.left, rect.top, rect.left + width, bottom), before);
        DrawSmallCalendar(dc, CRect(rect.right - width, rect.top, rect.right, bottom), after);
    }
    dc.SetTextAlign(align);
    dc.SelectObject(previous);
    return height;
}

void CMonthlyView::OnPrint(CDC& dc, CPrintInfo& info)
{
    const int32_t pageNumber = info.m_nCurPage;
    int32_t details = 0;
    if (IsDetailsPage(pageNumber, details)) {
        m_details.PlayDetailsPage(dc, info.m_rectDraw, details);
        return;
    }
    // A page the layout does not hold prints blank.
    const MonthPage* page = PageAt(pageNumber);
    if (page == nullptr)
        return;
    // Pens, brushes, fonts, colours and alignment change all through the page. The RestoreDC at
    // the end undoes them together.
    const int saved = dc.SaveDC();
    CRect area = m_pageRect;
    dc.SetBkMode(TRANSPARENT);
    const CPen black(PS_SOLID, 0, MakeColorRef(0, 0, 0));
    dc.SelectObject(black);

    // The footer's room is reserved whether or not it prints.
    {
        const CFont previous = dc.SelectObject(CArialFont(-static_cast<int32_t>(ReducedSize(8) * ScaleY), false, false));
        const int32_t f = GetLineHeight(dc);
        dc.SelectObject(previous);
        CRect footer = area;
        DrawPageFooter(dc, pageNumber, footer);
        area.bottom -= f + 3 * f / 4;
    }
    if (page->heading)
        area.top += DrawHeading(dc, area, page->month);

    LOGFONT dayDesc = Source.HeaderFont.GetLogFont();
    dayDesc.lfHeight = static_cast<int32_t>(dayDesc.lfHeight * ScaleY);
    CFont dayFont;
    dayFont.CreateFontIndirect(dayDesc);
    dc.SelectObject(dayFont);
    // Has to equal the dayLine of the layout, since the placed rows begin one such line below the
    // top of the band.
    const int32_t n = GetLineHeight(dc);
    LOGFONT eventDesc = Settings.EventFonts[CPrintSettings::fontMonthly];
    eventDesc.lfHeight = static_cast<int32_t>(eventDesc.lfHeight * ScaleY);
    CFont eventFont;
    eventFont.CreateFontIndirect(eventDesc);

    const auto columnLeft = [&](int32_t i) { return MonthColumnLeft(area, i); };
    // The weekday band.
    const CBrush gray(MakeColorRef(230, 230, 230));
    const CBrush previousBrush = dc.SelectObject(gray);
    const int32_t bandTop = area.top;
    dc.Rectangle(CRect(area.left, bandTop, area.right, bandTop + n));
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    for (int32_t i = 0; i < 7; ++i) {
        const CRect column(columnLeft(i), bandTop, columnLeft(i + 1), bandTop + n);
        dc.ExtTextOut(column.left + column.Width() / 2, bandTop, ETO_CLIPPED, &column,
                      LoadStringResource(kWeekdayNames + 2 * static_cast<uint32_t>(i)));
        dc.MoveTo(column.right - 1, bandTop);
        dc.LineTo(column.right - 1, bandTop + n);
    }
    dc.MoveTo(area.left, bandTop);
    dc.LineTo(area.left, bandTop + n);
    // Rectangle fills with the selected brush, so the gray one is taken out again once the band is
    // done.
    dc.SelectObject(previousBrush);
    const int32_t rowsTop = bandTop + n;

    // The rows of this page.
    std::vector<PlacedRow> rows;
    const int64_t first = MonthFirstDay(page->month);
    const int64_t last = MonthLastDay(page->month);
    const int64_t grid = first - int64_t{WeekdayOf(first)} * kMonthDay;
    if (Settings.WrapText) {
        rows = page->rows;
    } else {
        const int32_t height = std::max(0, area.bottom - rowsTop);
        for (int32_t k = 0; k < 6; ++k) {
            const int64_t sunday = grid + int64_t{k} * 7 * kMonthDay;
            if (k > 0 && sunday > last)
                break;
            // Both edges come from the full height, so the rounding does not add up: a height of
            // 100 gives 0, 16, 33, 50, 66, 83 and 100. The line count of -1 lets DrawCell use
            // whatever the cell holds.
            rows.push_back(PlacedRow{k, rowsTop + height * k / 6, rowsTop + height * (k + 1) / 6, 0, -1, false});
        }
    }

    std::tm today{};
    CDateTime(PrintNow()).ToTm(&today);
    const COLORREF windowText = GetSysColor(COLOR_WINDOWTEXT);
    int32_t gridBottom = rowsTop;
    for (const PlacedRow& row : rows) {
        const int64_t sunday = grid + int64_t{row.row} * 7 * kMonthDay;
        dc.SelectObject(black);
        dc.MoveTo(area.left, row.top);
        dc.LineTo(area.right, row.top);
        gridBottom = std::max(gridBottom, row.bottom);
        for (int32_t i = 0; i < 7; ++i) {
            const int64_t day = sunday + int64_t{i} * kMonthDay;
            const CRect column(columnLeft(i), row.top, columnLeft(i + 1), row.bottom);
            // Also true for days of this month before the start date or after the end date, which
            // get neither number nor events.
            if (day < first || day > last) {
                if (Settings.GrayBackgrounds) {
                    // One unit is left free at the top and at the right, so the fill does not
                    // cover the grid lines.
                    dc.FillRect(CRect(column.left, column.top + 1, column.right - 1, column.bottom), gray);
                    dc.SetTextColor(GetSysColor(COLOR_INACTIVECAPTIONTEXT));
                }
                continue;
            }
            std::tm tm{};
            CDateTime(day).ToTm(&tm);
            const bool isToday = tm.tm_mday == today.tm_mday && tm.tm_mon == today.tm_mon;
            LOGFONT numberDesc = dayDesc;
            numberDesc.lfUnderline = isToday ? 1 : 0;
            CFont numberFont;
            numberFont.CreateFontIndirect(numberDesc);
            dc.SelectObject(numberFont);
            dc.SetTextColor(isToday ? MakeColorRef(255, 0, 0) : windowText);
            dc.SetTextAlign(TA_RIGHT | TA_TOP);
            const CRect clip(column.left - 5, column.top, column.right - 5, column.bottom);
            dc.ExtTextOut(column.right - 6, column.top, ETO_CLIPPED, &clip, std::to_string(tm.tm_mday));

            CDayEventsMV* set = FindDay(day);
            if (set == nullptr)
                continue;
            dc.SelectObject(eventFont);
            CRect cell(column.left, column.top + n, column.right, column.bottom);
            // The same inset on both sides that RowLines subtracts as 2 * HUnits(2). Another width
            // here would wrap the texts differently from how they were counted.
            cell.DeflateRect(HUnits(2), 0);
            cell.bottom -= 1;
            // A laid-out row prints its lines even where a tall font leaves
            // the cell no room: clipped, not lost.
            if (cell.IsRectEmpty() && row.lineCount < 0)
                continue;
            // DrawCell moves the top of the rectangle it gets, and the dots below still need the
            // whole cell.
            CRect drawn = cell;
            const bool complete = set->DrawCell(dc, Settings, m_fieldOptions, drawn, row.firstLine, row.lineCount,
                                                ScaleX, ScaleY);
            if (complete)
                continue;
            dc.SetTextColor(windowText);
            if (Settings.WrapText) {
                dc.SetTextAlign(TA_CENTER | TA_BASELINE);
                // Stands in the line the layout kept free at the foot of a split row. Only the
                // days that have more lines show the dots.
                dc.ExtTextOut(column.left + column.Width() / 2, row.bottom - VUnits(4), 0, nullptr, "...");
            } else {
                dc.SetTextAlign(TA_CENTER | TA_BASELINE);
                dc.ExtTextOut(cell.left + cell.Width() / 2, cell.top + cell.Height() / 2, ETO_CLIPPED, &cell, "...");
            }
        }
    }
    // Closing lines.
    dc.SelectObject(black);
    // A month may need fewer than six rows, so the frame closes at the lowest row drawn and not at
    // the foot of the page.
    dc.MoveTo(area.left, gridBottom);
    dc.LineTo(area.right, gridBottom);
    dc.MoveTo(area.left, rowsTop);
    dc.LineTo(area.left, gridBottom);
    for (int32_t i = 0; i < 7; ++i) {
        const int32_t x = columnLeft(i + 1) - 1;
        dc.MoveTo(x, rowsTop);
        dc.LineTo(x, gridBottom);
    }
    dc.RestoreDC(saved);
}
