/*
 * Lays out and heads a printed calendar of one week per page, where a week runs seven days from
 * StartDate, whatever weekday that is. Init makes the day columns, ReceiveEvent puts events into
 * them, OnBeginPrinting fixes the column width and page count, and the layout and drawing methods
 * work from a page number or its week's date. They all share the {week start, day offset} key, and
 * KeyIndexOf turns a printed column into that offset when weekends are skipped. Dates are handled
 * in seconds, rounded down to whole days.
 */
#include "printing/WeeklyColumnsView.h"

#include <algorithm>
#include <ctime>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/ScheduleEvent.h"
#include "model/ServiceLookup.h"
#include "platform/Locale.h"
#include "printing/PrintStrings.h"
#include "printing/TextLayout.h"
#include "res/StringTable.h"

namespace {

constexpr int64_t kWeekDaySeconds = 86400;

// Division truncates toward zero, so a moment before zero would round up: -1 gives 0, which is
// later than -1 and is moved back to -86400.
int64_t WholeDay(int64_t moment)
{
    const int64_t day = moment / kWeekDaySeconds * kWeekDaySeconds;
    return day > moment ? day - kWeekDaySeconds : day;
}

bool IsWeekendDay(int64_t day)
{
    const int32_t weekday = WeekdayOf(day);
    return weekday == 0 || weekday == 6;
}

}  // namespace

int32_t WeekdayOf(int64_t day)
{
    std::tm tm{};
    CDateTime(day).ToTm(&tm);
    return tm.tm_wday;
}

CWeeklyView::CWeeklyView() = default;

CWeeklyView::~CWeeklyView() = default;

// Takes the day's distance from StartDate modulo 7 as the offset, and the day minus that offset as
// the week start. Nine days after the start gives offset 2 in the week starting at day 7.
CColumnsView::ColumnKey CWeeklyView::KeyOfDay(int64_t day) const
{
    const int64_t start = WholeDay(Settings.StartDate.value);
    int64_t offset = (WholeDay(day) - start) / kWeekDaySeconds % 7;
    // The remainder of a negative number is negative in C++. Two days before the start, -2 becomes
    // 5, and the week start falls at day -7.
    if (offset < 0)
        offset += 7;
    const int64_t weekStart = WholeDay(day) - offset * kWeekDaySeconds;
    return ColumnKey{weekStart, static_cast<int32_t>(offset)};
}

int64_t CWeeklyView::DateOfKey(const ColumnKey& key) const
{
    return key.date + int64_t{key.index} * kWeekDaySeconds;
}

void CWeeklyView::Init()
{
    // Emptied before the rebuild, so a repeated Init keeps no flags from earlier settings.
    m_fieldOptions.eventFlags.clear();
    m_fieldOptions.contactFlags.clear();
    BuildPrintFieldOptions(1, Settings, m_fieldOptions);
    CPrintingView::Init();
    const int64_t first = WholeDay(Settings.StartDate.value);
    const int64_t last = WholeDay(Settings.EndDate.value);
    // Columns are made for the whole range up front, so a day without events still has one. With a
    // reversed range the loop makes none.
    for (int64_t day = first; day <= last; day += kWeekDaySeconds) {
        if (!Settings.IncludeWeekends && IsWeekendDay(day))
            continue;
        CScheduleColumnOnPrn& column = GetOrCreateColumn(KeyOfDay(day));
        if (Settings.PrintAgenda)
            AddDetailsOf(column);
    }
}

void CWeeklyView::ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day)
{
    if (!Settings.IncludeWeekends && IsWeekendDay(day))
        return;
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return;
    // The event is fetched only to learn whether the service has it; the column is given the
    // instance, not this object.
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(instance.eventID));
    if (!event)
        return;
    GetOrCreateColumn(KeyOfDay(day)).AddEvent(instance, flags);
}

void CWeeklyView::OnBeginPrinting(CDC& dc, CPrintInfo& info)
{
    CColumnsView::OnBeginPrinting(dc, info);
    int64_t start = WholeDay(Settings.StartDate.value);
    int64_t end = WholeDay(Settings.EndDate.value);
    // A range that begins or ends on a weekend is narrowed to its weekdays, or a page could be
    // counted for days that aren't printed. The start moves on to Monday, the end back to Friday.
    if (!Settings.IncludeWeekends) {
        const int32_t first = WeekdayOf(start);
        start += first == 0 ? kWeekDaySeconds : (first == 6 ? 2 * kWeekDaySeconds : 0);
        const int32_t last = WeekdayOf(end);
        end -= last == 0 ? 2 * kWeekDaySeconds : (last == 6 ? kWeekDaySeconds : 0);
    }
    m_columnWidth = (m_pageRect.Width() - m_timeColumnWidth) / DaysPerWeek();
    // A range of weekend days alone, or a reversed one, still prints a week.
    const int64_t days = std::max<int64_t>(0, (end - start) / kWeekDaySeconds);
    // Both ends count, so 0 to 6 days apart make one page and 7 make two: (7 + 7) / 7. The cap in
    // the next call keeps the count within int32_t.
    const int64_t pages = std::max<int64_t>(1, (days + 7) / 7);
    SetPageCount(info, static_cast<int32_t>(std::min<int64_t>(pages, 1'000'000)),
                 Settings.PrintAgenda ? m_details.GetPageCount() : 0);
}

CColumnsView::PageLayout CWeeklyView::GetPageLayout(int32_t page) const
{
    PageLayout layout;
    // The week begins at StartDate itself, even on a weekend: KeyIndexOf then skips to Monday.
    // Page 3 starts 14 days on, and a page below 1 gives the first week.
    layout.date = WholeDay(Settings.StartDate.value) + int64_t{std::max(0, page - 1)} * 7 * kWeekDaySeconds;
    layout.firstColumn = 0;
    layout.columns = DaysPerWeek();
    layout.timePart = 0;
    return layout;
}

int32_t CWeeklyView::KeyIndexOf(int64_t date, int32_t column) const
{
    if (Settings.IncludeWeekends || column < 0)
        return std::max(0, column);
    // The n-th weekday of the week from date, skipping Saturdays and Sundays.
    int32_t weekday = WeekdayOf(date);
    int32_t index = 0;
    int32_t left = column;
    // From a Wednesday, column 3 passes Wed, Thu, Fri, Sat and Sun and returns 5, the Monday. The
    // loop ends because every seven days hold five weekdays.
    for (;;) {
        const bool weekend = weekday == 0 || weekday == 6;
        if (!weekend) {
            if (left == 0)
                return index;
            --left;
        }
        ++index;
        weekday = (weekday + 1) % 7;
    }
}

std::string CWeeklyView::MonthText(CDC& dc, int64_t first, int64_t last, int32_t width)
{
    // Days past the calendar's last name no month.
    const int64_t lastDay = kEndCalendarSecond - kWeekDaySeconds;
    const CDateTime from(std::min(first, lastDay));
    const CDateTime to(std::min(last, lastDay));
    const bool yearFirst = GetLocaleValue(LocaleItem::LongDateOrder, 4).value_or("0") == "2";
    const std::string firstYear = from.FormatDateTime("%Y", false);
    const std::string lastYear = to.FormatDateTime("%Y", false);
    const std::string firstMonth = from.FormatDateTime("%B", false);
    const std::string lastMonth = to.FormatDateTime("%B", false);
    const std::string single = yearFirst ? firstYear + " " + firstMonth : firstMonth + " " + firstYear;
    std::string text;
    if (firstYear != lastYear)
        text = from.FormatMonthYear() + "/" + to.FormatMonthYear();
    else if (firstMonth != lastMonth)
        text = yearFirst ? firstYear + " " + firstMonth + "/" + lastMonth
                         : firstMonth + "/" + lastMonth + " " + firstYear;
    else
        return single;
    // The width is measured in the font selected in dc, so the caller must select the heading font
    // first.
    return dc.GetTextExtent(text).cx > width ? single : text;
}

int32_t CWeeklyView::DrawPageHeading(CDC& dc, const CRect& rect, int64_t date, int32_t& headerOffset)
{
    headerOffset = 0;
    const CFont previous = dc.SelectObject(ScaledFont(Source.DateTimeHeaderFont));
    const uint32_t align = dc.SetTextAlign(TA_LEFT | TA_TOP);
    const int32_t line = GetLineHeight(dc);
    const int64_t first = date + int64_t{KeyIndexOf(date, 0)} * kWeekDaySeconds;
    // The calendar's last week ends with its last day.
    const int64_t last = std::min(date + int64_t{KeyIndexOf(date, DaysPerWeek() - 1)} * kWeekDaySeconds,
                                  kEndCalendarSecond - kWeekDaySeconds);
    const std::string range =
        CDateTime(first).FormatDateTime("%a %d", false) + " - " + CDateTime(last).FormatDateTime("%a %d", false);
    const std::string lines[] = {MonthText(dc, first, last, rect.Width()),
                                 LoadStringResource(IDS_PRINT_WEEKLY_CALENDAR), range};
    for (int32_t i = 0; i < 3; ++i) {
        // Each line is clipped to its own row, so a long text can't run past the rectangle's right
        // edge.
        const int32_t y = rect.top + i * line;
        const CRect clip(rect.left, y, rect.right, y + line);
        dc.ExtTextOut(rect.left, y, ETO_CLIPPED, &clip, lines[i]);
    }
    dc.SetTextAlign(align);
    dc.SelectObject(previous);
    return 3 * line;
}

int32_t CWeeklyView::DrawColumnHeadings(CDC& dc, const CRect& rect, const PageLayout& layout)
{
    const CFont previous = dc.SelectObject(ScaledFont(Source.HeaderFont));
    const uint32_t align = dc.SetTextAlign(TA_CENTER | TA_TOP);
    const int32_t row = GetLineHeight(dc);
    dc.SelectObject(CPen(PS_SOLID, 0, MakeColorRef(0, 0, 0)));
    for (int32_t i = 0; i < layout.columns; ++i) {
        const int32_t left = rect.left + i * m_columnWidth;
        dc.MoveTo(left, rect.top);
        dc.LineTo(left, rect.top + row);
        const int64_t day = DateOfKey(ColumnKey{layout.date, KeyIndexOf(layout.date, layout.firstColumn + i)});
        // A day past the calendar's last has no name.
        if (!IsInCalendarYears(day))
            continue;
        const CDateTime date(day);
        // Short day names occupy every second string id, with the full names between them, hence
        // the doubled weekday: Wednesday, 3, is 6 past Sunday.
        const std::string text = LoadStringResource(IDS_PRINT_SHORT_SUNDAY + 2 * static_cast<uint32_t>(WeekdayOf(day))) +
                                 "-" + date.FormatDateTime("%#d", false);
        const CRect clip(left, rect.top, left + m_columnWidth, rect.top + row);
        dc.ExtTextOut(left + m_columnWidth / 2, rect.top, ETO_CLIPPED, &clip, text);
    }
    // The closing line stands at the last column's edge, not at rect.right, because the width
    // division may leave some pixels over.
    const int32_t right = rect.left + layout.columns * m_columnWidth;
    dc.MoveTo(right, rect.top);
    dc.LineTo(right, rect.top + row);
    dc.SetTextAlign(align);
    dc.SelectObject(previous);
    return row;
}

// Strikes a diagonal from top right to bottom left through a day the week shows but the range
// leaves out, such as the days after an EndDate in midweek.
void CWeeklyView::DrawColumnMark(CDC& dc, int64_t date, int32_t right, int32_t width, const CRect& area)
{
    if (date >= WholeDay(Settings.StartDate.value) && date <= WholeDay(Settings.EndDate.value))
        return;
    dc.MoveTo(right, area.top);
    dc.LineTo(right - width, area.bottom);
}
