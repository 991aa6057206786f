/*
 * Prints weeks as pages of day boxes, a week on one page or over two facing ones. ReceiveEvent
 * sorts the events into one set per day, keyed by the day; OnBeginPrinting turns the date range
 * into a page count; OnPrint sends a page number to the agenda pages or to the derived view's
 * DrawReportPage. That method works back from the page to the week's first day and finds the sets
 * by midnight, so the keys and the days computed for drawing must agree. Drawing code leaves the
 * context changed, because OnPrint saves and restores it around a report page.
 */
#include "printing/PlannerPagesView.h"

#include <algorithm>
#include <ctime>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "model/ServiceLookup.h"
#include "platform/ui/PointFont.h"
#include "printing/TextLayout.h"
#include "printing/WeeklyColumnsView.h"

namespace {

constexpr int64_t kPlannerPageDay = 86400;
constexpr int64_t kPlannerPageWeek = 7 * kPlannerPageDay;
// The sanitised dates span a few centuries at most; a bound keeps the page
// count of a damaged range an int.
constexpr int64_t kPlannerPageMaxWeeks = 500'000;

// Rounds down to midnight, also for moments before the epoch: the division cuts towards zero, so
// -1 first gives 0, which is later than the moment, and one day less, -86400, is returned.
int64_t PlannerPageDayOf(int64_t moment)
{
    const int64_t day = moment / kPlannerPageDay * kPlannerPageDay;
    return day > moment ? day - kPlannerPageDay : day;
}

bool IsPlannerPageWeekend(int64_t day)
{
    const int32_t weekday = ::WeekdayOf(day);
    return weekday == 0 || weekday == 6;
}

// The first line of a selected font's text at its top left, clipped to
// the row it takes in box; the row's height.
int32_t WritePlannerTitleRow(CDC& dc, const CRect& box, int32_t x, const std::string& text)
{
    const int32_t line = GetLineHeight(dc);
    // The clip ends at the box's bottom when less than a line is left, yet the full line height is
    // returned. A caller that adds it to its top must expect a rest of no height.
    const CRect row(box.left, box.top, box.right, std::min(box.bottom, box.top + line));
    dc.ExtTextOut(x, box.top, ETO_CLIPPED, &row, text);
    return line;
}

}  // namespace

// ---- one event per line ----

void CEventDrawerPV::DrawAsLine(const EventInstance& instance, CDC& dc, int32_t width, int32_t height,
                                const CEventFieldOptions& options, bool viewable)
{
    // Draw composes the text for the given size and options, and GetText is read after it, so the
    // order counts.
    Draw(instance, dc, width, height, options, viewable, true, false);
    // The parts of a text of several lines print side by side.
    m_line = GetText();
    // A '~' that belongs to a title becomes a blank as well.
    std::replace(m_line.begin(), m_line.end(), '~', ' ');
}

// Relies on an earlier DrawAsLine: before it m_line is empty and no text shows.
void CEventDrawerPV::Paint(CDC& dc, int32_t x, int32_t y, COLORREF, COLORREF, const CEventFieldOptions&)
{
    CRect box(x, y, x + GetWidth(), y + GetHeight());
    // No prefix: an "&" in a title prints as it stands.
    dc.DrawText(m_line, box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// Lists the events in time order until the room is used up. The caller's box is changed: its top
// ends below the last line drawn, and from there the caller places its "..." when the result is
// false.
bool CDayEventsPV::Draw(CDC& dc, const CPrintSettings& settings, const CEventFieldOptions& options,
                        CRect& box) const
{
    // At least 1, because the line height is the divisor below.
    const int32_t line = std::max(1, GetLineHeight(dc));
    // A strip as high as a full stop is wide stays free at the bottom: a box of 100 with a stop of
    // 4 and lines of 12 gives 96 / 12 = 8 lines. A box that is too low gives zero or less, which
    // the loop takes as no room.
    int32_t lines = (box.Height() - dc.GetTextExtent(".").cx) / line;
    const COLORREF previousColor = dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    const uint32_t previousAlign = dc.SetTextAlign(TA_LEFT | TA_TOP);
    IScheduleServer* service = CurrentScheduleServer();
    bool complete = true;
    for (const CEventsSet::Entry* entry : InTimeOrder()) {
        const uint8_t flags = entry->second->flags;
        if ((flags & CEventsSet::kVisibleBit) == 0)
            continue;
        TAutoPtr<CScheduleEvent> event;
        if (service != nullptr)
            event.Reset(service->GetEvent(entry->first.eventID));
        // Skipped events use up no line. Without a service no event can be fetched, so nothing is
        // drawn and the result is true.
        if (!event || (!settings.IncludePrivate && event->GetInfo().IsPrivate()))
            continue;
        // Tested after the skips, so a full box counts as incomplete just when a further event
        // would have been printed.
        if (lines <= 0) {
            complete = false;
            break;
        }
        CEventDrawerPV drawer;
        // One line height is taken off the width for the bullet, whether or not ShowLabel is set.
        // With WrapText the text is composed for a higher box, but the list still moves down by a
        // single line per event.
        drawer.DrawAsLine(entry->first, dc, box.Width() - line, settings.WrapText ? box.Height() - line : line,
                          options, (flags & CDayEventsMV::kViewableBit) != 0);
        int32_t x = box.left;
        if (settings.ShowLabel) {
            CRect bullet(box.left, box.top, box.left + line, box.top + line);
            // A line of 12 leaves a margin of 2 on each side, hence a square of 8 by 8.
            bullet.DeflateRect(line / 6, line / 6);
            dc.FillRect(bullet, CBrush(drawer.GetFillColor()));
            x += line;
        }
        drawer.Paint(dc, x, box.top, 0, 0, options);
        box.top += line;
        --lines;
    }
    dc.SetTextAlign(previousAlign);
    dc.SetTextColor(previousColor);
    return complete;
}

// ---- what both views share ----

CPlannerPagesView::~CPlannerPagesView()
{
    // The call is qualified because an override in a derived class can no longer be reached while
    // this destructor runs.
    CPlannerPagesView::ClearLayout();
}

void CPlannerPagesView::ClearLayout()
{
    m_days.clear();
    m_details.Clear();
}

void CPlannerPagesView::Init()
{
    // Emptied so that no flags of an earlier Init stay in the options built next.
    m_fieldOptions.eventFlags.clear();
    m_fieldOptions.contactFlags.clear();
    BuildPrintFieldOptions(1, Settings, m_fieldOptions);
    CPrintingView::Init();
    if (!Settings.PrintAgenda)
        return;
    // Reads the day sets, so it has to follow the receiving of the events.
    for (const auto& entry : m_days)
        AddReadableAgendas(*entry.second, m_details);
}

void CPlannerPagesView::ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day)
{
    if (!PrintedEventExists(instance.eventID))
        return;
    // A new day gets an empty slot here, which NewDay fills with the derived view's own type of
    // set. The casts in the DrawDayBox methods rely on that type.
    std::unique_ptr<CDayEvents>& set = m_days[day];
    if (!set)
        set = NewDay(day);
    set->AddEvent(instance, flags);
}

CDayEvents* CPlannerPagesView::FindDay(int64_t day) const
{
    // The match is exact: a moment within the day finds nothing. A day that received no event
    // gives null.
    const auto found = m_days.find(day);
    return found != m_days.end() ? found->second.get() : nullptr;
}

int64_t CPlannerPagesView::FirstDay() const
{
    return PlannerPageDayOf(Settings.StartDate.value);
}

int64_t CPlannerPagesView::LastDay() const
{
    return PlannerPageDayOf(Settings.EndDate.value);
}

void CPlannerPagesView::OnBeginPrinting(CDC& dc, CPrintInfo& info)
{
    CPrintingView::OnBeginPrinting(dc, info);
    // The distance between the two midnights: a range of one day gives 0 and (0 + 7) / 7 = 1 week,
    // a range of eight days gives 7 and 14 / 7 = 2 weeks.
    const int64_t days = (LastDay() - FirstDay()) / kPlannerPageDay;
    // Has to come before SetPageCount, which takes the number of agenda pages from m_details.
    LayOutDetailsAndPage(dc, info, m_details, m_pageRect);
    // A reversed range prints the first week.
    const int64_t weeks = std::clamp<int64_t>((days + 7) / 7, 1, kPlannerPageMaxWeeks);
    // At the bound of 500,000 weeks two pages a week make 1,000,000, well within an int.
    SetPageCount(info, static_cast<int32_t>(weeks) * PagesPerWeek(),
                 Settings.PrintAgenda ? m_details.GetPageCount() : 0);
}

void CPlannerPagesView::OnPrint(CDC& dc, CPrintInfo& info)
{
    const int32_t page = info.m_nCurPage;
    int32_t details = 0;
    if (IsDetailsPage(page, details)) {
        m_details.PlayDetailsPage(dc, info.m_rectDraw, details);
        return;
    }
    // A page outside the job prints blank.
    if (page < 1 || page > ReportPages())
        return;
    // Saving here lets the drawing methods leave pens, text colour and background mode behind; the
    // restore at the end undoes them before the next page.
    const int saved = dc.SaveDC();
    CRect area = info.m_rectDraw;
    FitToPaperForm(area);
    ApplyPageMargins(area);
    DrawReportPage(dc, page, area);
    dc.RestoreDC(saved);
}

CFont CPlannerPagesView::EventFont() const
{
    LOGFONT desc = Settings.EventFonts[CPrintSettings::fontWeekly];
    // The cast cuts towards zero: a height of -11 at a scale of 4.2 is -46.2 and becomes -46.
    desc.lfHeight = static_cast<int32_t>(desc.lfHeight * ScaleY);
    CFont font;
    font.CreateFontIndirect(desc);
    return font;
}

CFont CPlannerPagesView::HeadingFont(CDC& dc, double tenths) const
{
    LOGFONT desc = Source.DateTimeHeaderFont.GetLogFont();
    // CreatePointFontIndirect reads the height as tenths of a point, so 180 asks for 18 points
    // before the reduction.
    desc.lfHeight = static_cast<int32_t>(ReducedSize(tenths));
    return CreatePointFontIndirect(desc, &dc);
}

// ---- Full Page ----

COnePagePlannerView::COnePagePlannerView() = default;

COnePagePlannerView::~COnePagePlannerView() = default;

std::unique_ptr<CDayEvents> COnePagePlannerView::NewDay(int64_t day) const
{
    return std::make_unique<CDayEventsMV>(day);
}

int64_t COnePagePlannerView::WeekStartOf(int32_t page) const
{
    // Page 3 starts 14 days after the first day; a page below 1 counts as page 1. The product is
    // formed in 64 bits, since the seconds of many weeks exceed an int.
    return FirstDay() + int64_t{std::max(0, page - 1)} * kPlannerPageWeek;
}

// Without weekends a start on a Wednesday gives Wednesday, Thursday, Friday, Monday, Tuesday. The
// loop ends within a week, because seven days in a row hold five weekdays.
std::vector<int64_t> COnePagePlannerView::BoxDays(int64_t weekStart) const
{
    std::vector<int64_t> days;
    if (Settings.IncludeWeekends) {
        for (int64_t i = 0; i < 7; ++i)
            days.push_back(weekStart + i * kPlannerPageDay);
        return days;
    }
    // The weekdays from the start on, a weekend start moved to its Monday.
    for (int64_t day = weekStart; days.size() < 5; day += kPlannerPageDay)
        if (!IsPlannerPageWeekend(day))
            days.push_back(day);
    return days;
}

void COnePagePlannerView::DrawReportPage(CDC& dc, int32_t page, CRect area)
{
    const int64_t weekStart = WeekStartOf(page);
    DrawPageFooter(dc, page, area);

    // The week's heading at the top left, the header block at the right.
    {
        const CFont previous = dc.SelectObject(HeadingFont(dc, 180));
        const uint32_t align = dc.SetTextAlign(TA_LEFT | TA_TOP);
        // The calendar's last week ends with its last day.
        const int64_t weekEnd = std::min(weekStart + kPlannerPageWeek, kEndCalendarSecond) - kPlannerPageDay;
        // The heading spans the seven days from the start, also when weekends are left out or the
        // range ends earlier in the week.
        const std::string heading = CDateTime(weekStart).FormatDateTime("%B %d, %Y", false) + " - " +
                                    CDateTime(weekEnd).FormatDateTime("%B %d, %Y", false);
        const int32_t line = WritePlannerTitleRow(dc, area, area.left, heading);
        dc.SetTextAlign(align);
        dc.SelectObject(previous);
        // The grid starts below the higher of the two, the heading's line or the header block, so
        // neither is drawn over.
        area.top += std::max(line, DrawPageHeader(dc, area, 0));
    }

    const int32_t middle = area.left + area.Width() / 2;
    // Drawn before rowPen is selected, so the line between the columns has the context's own pen.
    dc.MoveTo(middle, area.top);
    dc.LineTo(middle, area.bottom);
    const CPen rowPen(PS_SOLID, static_cast<int32_t>(ScaleY), GetSysColor(COLOR_WINDOWTEXT));
    dc.SelectObject(rowPen);

    const int32_t rows = Settings.IncludeWeekends ? 4 : 3;
    const int32_t height = area.Height();
    // Multiplying before dividing makes the last row end exactly at the bottom: a height of 1000
    // in 3 rows gives 0, 333, 666 and 1000. Neighbouring boxes share an edge without a gap.
    const auto rowTop = [&](int32_t i) { return area.top + i * height / rows; };
    for (int32_t i = 0; i < rows; ++i) {
        dc.MoveTo(area.left, rowTop(i));
        dc.LineTo(area.right, rowTop(i));
    }
    const std::vector<int64_t> days = BoxDays(weekStart);
    const int32_t rightLeft = middle + VUnits(4);
    const int64_t last = LastDay();
    for (size_t i = 0; i < days.size(); ++i) {
        // The left column fills first. With weekends index 4 goes to row 0 on the right and index
        // 6 to row 2; without them index 3 is the first on the right.
        const bool right = static_cast<int32_t>(i) >= rows;
        const int32_t row = right ? static_cast<int32_t>(i) - rows : static_cast<int32_t>(i);
        const CRect box(right ? rightLeft : area.left, rowTop(row), right ? area.right : middle, rowTop(row + 1));
        // Days after the end (and past the calendar) keep an empty box.
        if (days[i] <= last && IsInCalendarYears(days[i]))
            DrawDayBox(dc, days[i], box);
    }
    // This gives 7 - 4 = 3 or 5 - 3 = 2, in both cases the last row of the right column, which no
    // day takes.
    const int32_t rightDays = static_cast<int32_t>(days.size()) - rows;
    const int32_t freeTop = rowTop(rightDays);
    // Selected again, since the day boxes have drawn through the same context in between.
    dc.SelectObject(rowPen);
    dc.MoveTo(rightLeft, freeTop);
    dc.LineTo(area.right, freeTop);
    if (Settings.SmallCalendars)
        DrawCalendars(dc, CRect(rightLeft, freeTop, area.right, area.bottom), weekStart);
}

void COnePagePlannerView::DrawDayBox(CDC& dc, int64_t day, CRect box)
{
    dc.SetBkMode(TRANSPARENT);
    const CFont previous = dc.SelectObject(HeadingFont(dc, 120));
    const uint32_t align = dc.SetTextAlign(TA_LEFT | TA_TOP);
    // The title's row is taken off the box, so the events start beneath it.
    box.top += WritePlannerTitleRow(dc, box, box.left, CDateTime(day).FormatDateTime("%A %d", false));
    auto* set = static_cast<CDayEventsMV*>(FindDay(day));
    if (set != nullptr) {
        dc.SelectObject(EventFont());
        // The cell works on a copy, so box still holds the whole area when the dots are placed.
        CRect drawn = box;
        // When the cell reports that it is incomplete, dots are added: near the bottom edge with
        // WrapText, otherwise halfway between drawn.top and the bottom.
        if (!set->DrawCell(dc, Settings, m_fieldOptions, drawn, 0, -1, ScaleX, ScaleY)) {
            dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
            dc.SetTextAlign(TA_CENTER | TA_BASELINE);
            const int32_t x = box.left + box.Width() / 2;
            if (Settings.WrapText)
                dc.ExtTextOut(x, box.bottom - VUnits(2), ETO_CLIPPED, &box, "...");
            else
                dc.ExtTextOut(x, drawn.top + (box.bottom - drawn.top) / 2, 0, nullptr, "...");
        }
    }
    dc.SetTextAlign(align);
    dc.SelectObject(previous);
}

void COnePagePlannerView::DrawCalendars(CDC& dc, const CRect& free, int64_t weekStart)
{
    // A free width of 600 gives a side of 100: the current month is a square of 200, each
    // neighbour one of 200 - 25 = 175 on the same bottom line, together 550.
    const int32_t side = free.Width() / 6;  // S: the current month's square is 2 S
    const int32_t cx = free.left + free.Width() / 2;
    const int32_t cy = free.top + free.Height() / 2;
    const CRect current(cx - side, cy - side, cx + side, cy + side);
    const int32_t eighth = current.Width() / 8;
    const CRect before(current.left - current.Width() + eighth, current.top + eighth, current.left, current.bottom);
    const CRect after(current.right, current.top + eighth, current.right + current.Width() - eighth, current.bottom);
    // The months are stepped from a first day, which exists in every month; a step from the 31st
    // might have no matching day.
    const CDateTime month = CDateTime(weekStart).FirstDayOfMonth();
    CDateTime previous = month;
    previous.AddMonths(-1);
    CDateTime next = month;
    next.AddMonths(1);
    const int bkMode = dc.SetBkMode(TRANSPARENT);
    DrawSmallCalendar(dc, current, month);
    DrawSmallCalendar(dc, after, next);
    DrawSmallCalendar(dc, before, previous);
    dc.SetBkMode(bkMode);
}

// ---- Two Page Planner and the small sizes ----

CTwoPagePlannerView::CTwoPagePlannerView() = default;

CTwoPagePlannerView::~CTwoPagePlannerView() = default;

std::unique_ptr<CDayEvents> CTwoPagePlannerView::NewDay(int64_t day) const
{
    return std::make_unique<CDayEventsPV>(day);
}

int64_t CTwoPagePlannerView::WeekStartOf(int32_t page) const
{
    // Pages 1 and 2 give week 0, pages 3 and 4 week 1.
    const int32_t week = std::max(0, (page - 1) / 2);
    return FirstDay() + int64_t{week} * kPlannerPageWeek;
}

void CTwoPagePlannerView::DrawReportPage(CDC& dc, int32_t page, CRect area)
{
    const bool rightPage = page % 2 == 0;
    const int64_t weekStart = WeekStartOf(page);
    const int64_t firstShown = weekStart + (rightPage ? 3 : 0) * kPlannerPageDay;
    const int64_t lastShown = weekStart + (rightPage ? 6 : 2) * kPlannerPageDay;
    DrawPageFooter(dc, page, area);

    // The month text at the top, towards the fold.
    {
        const CFont previous = dc.SelectObject(HeadingFont(dc, 240));
        const uint32_t align = dc.SetTextAlign((rightPage ? TA_LEFT : TA_RIGHT) | TA_TOP);
        const std::string text = CWeeklyView::MonthText(dc, firstShown, lastShown, area.Width());
        area.top += WritePlannerTitleRow(dc, area, rightPage ? area.left : area.right, text);
        dc.SetTextAlign(align);
        dc.SelectObject(previous);
    }

    const int32_t height = area.Height();
    // A height of 700 gives three boxes of 200 and a strip of 100 below them. The right page puts
    // its fourth day into the strip, the left page leaves it empty.
    const int32_t seventh = height / 7;
    const int32_t region = height - seventh;
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t top = area.top + region * k / 3;
        const int64_t day = weekStart + int64_t{(rightPage ? 3 : 0) + k} * kPlannerPageDay;
        DrawDayBox(dc, day, rightPage, CRect(area.left, top, area.right, top + region / 3));
    }
    if (rightPage)
        DrawDayBox(dc, weekStart + 6 * kPlannerPageDay, true, CRect(area.left, area.top + region, area.right, area.bottom));
}

void CTwoPagePlannerView::DrawDayBox(CDC& dc, int64_t day, bool rightPage, CRect box)
{
    const int32_t rule = static_cast<int32_t>(ScaleY);
    dc.SelectObject(CPen(PS_SOLID, rule, GetSysColor(COLOR_WINDOWTEXT)));
    dc.MoveTo(box.left, box.top);
    dc.LineTo(box.right, box.top);
    // The box now begins under the rule, so the title does not touch it.
    box.top += rule;
    // A day past the calendar's last keeps an empty box.
    if (!IsInCalendarYears(day))
        return;
    dc.SetBkMode(TRANSPARENT);

    const CFont previous =
        dc.SelectObject(CArialFont(-static_cast<int32_t>(ReducedSize(18) * ScaleY), Settings.PageSize == 2, false));
    const uint32_t align = dc.SetTextAlign((rightPage ? TA_RIGHT : TA_LEFT) | TA_TOP);
    // Day titles stand at the outer edge of the page, opposite to the month text at the fold.
    box.top += WritePlannerTitleRow(dc, box, rightPage ? box.right : box.left, CDateTime(day).FormatDateTime("%d %A", false));

    // A day past the end date still has its title here, and has events just when a set was filled
    // for it.
    auto* set = static_cast<CDayEventsPV*>(FindDay(day));
    if (set != nullptr) {
        dc.SelectObject(EventFont());
        CRect rest = box;
        // Draw moves rest.top below the last line it printed, so the dots land in the middle of
        // the space that is left.
        if (!set->Draw(dc, Settings, m_fieldOptions, rest)) {
            dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
            dc.SetTextAlign(TA_CENTER | TA_BASELINE);
            dc.ExtTextOut(box.left + box.Width() / 2, rest.top + (box.bottom - rest.top) / 2, 0, nullptr, "...");
        }
    }
    dc.SetTextAlign(align);
    dc.SelectObject(previous);
}
