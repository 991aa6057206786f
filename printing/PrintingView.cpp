/*
 * Holds what the printed reports share: choosing the time window, gathering events, counting
 * pages, and drawing headers, footers and small calendars. Prepare copies source and settings,
 * settles the window and calls Init, which loads occurrences through CEventsFilter; the filter
 * hands them to the view's ReceiveEvent once per day they touch. Found events skip the filter and
 * reach ReceiveEvent directly. OnBeginPrinting must run before layout or drawing, because margins,
 * paper forms and fonts depend on the scales it reads from the device. SetPageCount likewise has
 * to precede IsDetailsPage and the footer, which work from its totals.
 */
#include "printing/PrintingView.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/ClockSpan.h"
#include "model/Quendra.h"
#include "model/RangeRule.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "model/UserImpl.h"
#include "platform/ui/PointFont.h"
#include "printing/DetailsPages.h"
#include "printing/PrintStrings.h"
#include "printing/TextLayout.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "views/framework/ViewDoc.h"

namespace {

constexpr int64_t kDay = 86400;

PrintClock& ClockSlot()
{
    // An empty clock means that none is installed, and PrintNow then uses a default-made
    // CDateTime.
    static PrintClock clock;
    return clock;
}

int64_t DayOf(int64_t moment)
{
    // Rounding down matters for moments before the epoch: -1 belongs to the day starting at
    // -86400, while plain division would give 0.
    return FloorDiv(moment, kDay) * kDay;
}

}  // namespace

bool PrintsWholeDays(int32_t reportKind, int32_t length)
{
    return reportKind == kPrintMonthly || (reportKind == kPrintPlanner && length >= kFirstWholeDayLength);
}

namespace {

// The last day a Planner of that Length prints from its first day.
int64_t PlannerLastDay(int64_t first, int32_t length)
{
    // Lengths 0 to 13 count the days after the first, so 0 prints a single day and 6 prints seven.
    if (length <= 13)
        return first + length * kDay;
    if (length == 14)
        return first + 4 * kDay;
    if (length <= 16)
        return first + 6 * kDay;
    // Runs to the end of the month the first day lies in: from 10 March the last day is 31 March.
    // DayOf drops any time of day.
    if (length == 17)
        return DayOf(CDateTime(first).LastDayOfMonth().value);
    static constexpr int32_t kLongDays[] = {45, 60, 90};
    // Lengths 18, 19 and 20 pick 45, 60 and 90 days after the first. A larger length would read
    // past the table, so the caller clamps it to 0..20.
    return first + kLongDays[length - 18] * kDay;
}

}  // namespace

// Prepare and Init both call this, so a second pass must change nothing. It holds because the end
// time is no longer 0 after the first pass and the planner's dates are worked out from an
// unchanged first day.
void SetPrintedWindow(CPrintSettings& settings)
{
    if (PrintsWholeDays(settings.ReportKind, settings.Length)) {
        settings.StartTime = 0;
        settings.EndTime = static_cast<int32_t>(kDay);
    } else if (settings.EndTime == 0) {
        // An end at 0:00 means the close of the day before: 10 May with time 0 becomes 9 May with
        // time 86400. The instant is the same, but the report does not gain an empty 10 May.
        settings.EndDate = CDateTime(settings.EndDate.value - kDay);
        settings.EndTime = static_cast<int32_t>(kDay);
    }
    if (settings.ReportKind == kPrintPlanner) {
        // A planner takes only its first day from the settings; the end date given is replaced by
        // one worked out from Length.
        const int64_t first = DayOf(settings.StartDate.value);
        settings.StartDate = CDateTime(first);
        // The calendar's last day ends any planner.
        settings.EndDate = CDateTime(
            std::min(PlannerLastDay(first, std::clamp(settings.Length, 0, 20)), kEndCalendarSecond - kDay));
    }
}

PrintClock SetPrintClock(PrintClock clock)
{
    // Hands back the clock that was installed, so a caller can put it back afterwards.
    return std::exchange(ClockSlot(), std::move(clock));
}

int64_t PrintNow()
{
    const PrintClock& clock = ClockSlot();
    return clock ? clock() : CDateTime().value;
}

std::string FormatPrintStamp(int64_t moment)
{
    const CDateTime when(moment);
    return when.FormatLongDate() + " " + when.FormatTime();
}

void CEventsFilter::ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags)
{
    const int64_t start = instance.start;
    const int64_t end = instance.end;
    // No test of the first day alone: an occurrence that misses the window
    // on its first day may still meet it on a later one (the day loop below
    // decides for every day).
    if (!m_settings.IncludePrivate) {
        IScheduleServer* service = CurrentScheduleServer();
        TAutoPtr<CScheduleEvent> event;
        if (service != nullptr)
            event.Reset(service->GetEvent(instance.eventID));
        // An event that cannot be fetched counts as private and is left out, since nothing shows
        // that it may be printed.
        if (!event || event->GetInfo().IsPrivate())
            return;
    }
    if (!flags.GetFlag(0))
        return;
    // The days run over the overlap of the occurrence and the printed dates. With a window of
    // 08:00 to 18:00, an event from Monday 22:00 to Wednesday 02:00 is tried on all three days but
    // passed on for Tuesday alone.
    const int64_t first = std::max(m_settings.StartDate.value, DayOf(start));
    const int64_t last = std::min(m_settings.EndDate.value, DayOf(end));
    for (int64_t day = first; day <= last; day += kDay) {
        // OccurrenceMeetsDate passes over a date the clock skipped whole.
        if (OccurrenceMeetsDate(start, end, day) &&
            OccurrenceMeetsRange(start, end, day + m_settings.StartTime, day + m_settings.EndTime))
            m_receiver.ReceiveEvent(instance, flags, day);
    }
}

void DrawFooterLine(const std::string& right, CDC& dc, CRect& area, const std::string& left,
                    const std::string& centre, bool rule, double scaleX)
{
    const uint32_t align = dc.SetTextAlign(TA_LEFT | TA_TOP);
    const int32_t line = GetLineHeight(dc);
    if (rule) {
        // The rule lies one and a half text lines above the bottom, over the footer text, which is
        // drawn on the bottom edge.
        const int32_t y = area.bottom - static_cast<int32_t>(1.5 * line);
        dc.MoveTo(area.left, y);
        dc.LineTo(area.right, y);
    }
    const int32_t width = dc.GetTextExtent(centre).cx;
    const uint32_t flags = DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX;
    // The left text stops 20 scaled units short of the centred one: in an area 1000 wide with a
    // centre text of 100 and a scale of 1, it gets 500 - 50 - 20 = 430. Longer text ends in an
    // ellipsis.
    CRect leftBox(area.left, area.top,
                  area.left + area.Width() / 2 - width / 2 - static_cast<int32_t>(20 * scaleX), area.bottom);
    // A narrow area or a long centre text can leave no room at all; the left text is then dropped.
    if (leftBox.right > leftBox.left)
        dc.DrawText(left, leftBox, flags | DT_END_ELLIPSIS);
    CRect box = area;
    dc.DrawText(centre, box, flags | DT_CENTER);
    box = area;
    dc.DrawText(right, box, flags | DT_RIGHT);
    // Shrinks the caller's area so that the body ends above the footer. With a line of 20 the area
    // loses 35, while the rule sits 30 above the old bottom.
    area.bottom -= line + (3 * line) / 4;
    dc.SetTextAlign(align);
}

// The stamp is taken once, so the pages of a report carry the same time however long the job runs.
CPrintingView::CPrintingView() : PrintStamp(FormatPrintStamp(PrintNow())) {}

CPrintingView::~CPrintingView() = default;

void CPrintingView::Prepare(const PrintSource& source, const CPrintSettings& settings)
{
    Source = source;
    Settings = settings;
    // The job's copy may come from a damaged file.
    Settings.Sanitize();
    // Every report's own Init reads the time window after this.
    SetPrintedWindow(Settings);
    // Makes FooterName look the name up again for this job.
    m_footerNameKnown = false;
    Init();
}

bool CPrintingView::Print(const PrintSource& source, const CPrintSettings& settings)
{
    Prepare(source, settings);
    return OnFilePrint();
}

void CPrintingView::Init()
{
    // Cleared before the early return below, so a missing user or an empty name list gives an
    // empty report and not the previous one.
    ClearLayout();
    SetPrintedWindow(Settings);
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    if (!me || Source.Names.empty())
        return;
    // Built on the pointer me holds, so me is declared first and is released after it.
    CUserImplWithPermissionCache user(me.get());
    CEventsFilter filter(Settings, *this);
    const std::vector<int32_t> names(Source.Names.begin(), Source.Names.end());
    // Loads one unbroken span from the first day's start time to the last day's end time; the
    // filter then removes what falls outside the hours of each day between.
    LoadEventInstances(user, CDateTime(Settings.StartDate.value + Settings.StartTime),
                       CDateTime(Settings.EndDate.value + Settings.EndTime), names, filter);
}

void CPrintingView::InitFromFoundList(const CFoundEventInfoList& found)
{
    // As in Init, clearing comes first so that a failed start leaves no old events behind.
    ClearLayout();
    IScheduleServer* service = CurrentScheduleServer();
    TAutoPtr<CScheduleName> me;
    me.Reset(GetMyScheduleName());
    if (service == nullptr || !me)
        return;
    CUserImplWithPermissionCache user(me.get());
    for (const CFoundEventInfo& entry : found) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service->GetEventByUniqueID(entry.uniqueID));
        // These events bypass CEventsFilter, so its private and flag 0 tests are made here. A
        // found event that no longer exists is skipped.
        if (!event || (!Settings.IncludePrivate && event->GetInfo().IsPrivate()))
            continue;
        CDefferedFlagsImpl flags(user, *event);
        if (!flags.GetFlag(0))
            continue;
        EventInstance instance;
        instance.eventID = event->GetID();
        instance.hasWebLink = event->GetWebLinkText().empty() ? 0 : 1;
        // The occurrence's own end instant: a local start plus the length
        // misses a clock change between them.
        const RecurInstance occurrence = event->GetInfo().OccurrenceStartingAt(entry.start.value);
        instance.start = occurrence.start;
        instance.end = occurrence.end;
        // Received once, on the day it starts, even if it runs over several days.
        ReceiveEvent(instance, flags, DayOf(entry.start.value));
    }
}

void CPrintingView::OnBeginPrinting(CDC& dc, CPrintInfo& info)
{
    info.m_rectDraw = CRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    // Keeps the full device area apart from m_rectDraw.
    m_printable = info.m_rectDraw;
    ScaleX = DeviceScaleX(dc);
    ScaleY = DeviceScaleY(dc);
}

void CPrintingView::ApplyPageMargins(CRect& rect) const
{
    // The top edge is left alone. At a scale of 6 in both directions the sides lose 120 units each
    // and the bottom 30.
    rect.left += static_cast<int32_t>(ScaleX * 20);
    rect.right -= static_cast<int32_t>(ScaleX * 20);
    rect.bottom -= static_cast<int32_t>(ScaleY * 5);
}

bool CPrintingView::FitToPaperForm(CRect& rect) const
{
    // The orientation is read before the rectangle is cut and is what the caller gets back. A
    // square counts as wide, not tall.
    const bool tall = rect.Height() > rect.Width();
    int32_t formWidth = 0;
    int32_t formHeight = 0;
    const bool wide = rect.Width() >= rect.Height();
    if (Settings.PageSize == 1) {
        formWidth = wide ? 850 : 550;
        formHeight = wide ? 550 : 850;
    } else if (Settings.PageSize == 2) {
        formWidth = wide ? 675 : 375;
        formHeight = wide ? 375 : 675;
    } else {
        return tall;
    }
    const int32_t width = static_cast<int32_t>(ScaleX * formWidth);
    const int32_t height = static_cast<int32_t>(ScaleY * formHeight);
    // The form is cut from the top left corner. Paper too small in either direction keeps its
    // whole area, so the form is not cut on one side only.
    if (rect.Width() >= width && rect.Height() >= height) {
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
    }
    return tall;
}

void CPrintingView::LayOutDetailsAndPage(CDC& dc, const CPrintInfo& info, CDetailsPages& details,
                                         CRect& pageRect) const
{
    if (Settings.PrintAgenda) {
        // The details pages use the whole paper with margins, whatever paper form the report
        // itself is fitted to.
        CRect area = info.m_rectDraw;
        ApplyPageMargins(area);
        details.Layout(dc, area);
    } else {
        // Removes pages left from an earlier layout, which would otherwise still be there with the
        // agenda switched off.
        details.DeletePages();
    }
    pageRect = info.m_rectDraw;
    // Fitted before the margins so that they fall inside the form: at a scale of 1 a form 550 wide
    // leaves 510 for the report.
    FitToPaperForm(pageRect);
    ApplyPageMargins(pageRect);
}

void CPrintingView::SetPageCount(CPrintInfo& info, int32_t reportPages, int32_t detailsPages)
{
    TotalPages = reportPages + detailsPages;
    DetailsPages = detailsPages;
    // With 5 report and 2 details pages the total is 7: a request for pages 2 to 4 sets the
    // maximum to 4, while one up to page 9 falls back to 7.
    if (info.GetFromPage() <= TotalPages && info.GetToPage() <= TotalPages)
        info.SetMaxPage(info.GetToPage());
    else
        info.SetMaxPage(TotalPages);
}

bool CPrintingView::IsDetailsPage(int32_t page, int32_t& index) const
{
    if (page <= TotalPages - DetailsPages)
        return false;
    // Details pages come last and are counted from 0: of 7 pages with 2 of details, page 6 gives 0
    // and page 7 gives 1. Page 5 has already returned with index untouched, and page 8 gives 2 and
    // false.
    index = page - (TotalPages - DetailsPages) - 1;
    return index >= 0 && index < DetailsPages;
}

double CPrintingView::ReducedSize(double size) const
{
    // Shrinks sizes by the width of the form against the full 8.5: a size of 180 becomes about 116
    // for page size 1 and 79 for page size 2.
    if (Settings.PageSize == 1)
        return size * 5.5 / 8.5;
    if (Settings.PageSize == 2)
        return size * 3.75 / 8.5;
    return size;
}

// Returns the height of the header lines drawn, 0 with headers off. The offset moves only the
// daily report's lines and is not part of the result.
int32_t CPrintingView::DrawPageHeader(CDC& dc, const CRect& rect, int32_t offset)
{
    if (!Settings.IncludeHeaders)
        return 0;
    const uint32_t align = dc.SetTextAlign(TA_RIGHT | TA_TOP);
    const CFont previous = dc.GetCurrentFont();
    const auto headerFont = [&](int32_t tenths) {
        // Keeps the face and style of the view's heading font and replaces only its height, given
        // in tenths of a point.
        LOGFONT desc = Source.DateTimeHeaderFont.GetLogFont();
        desc.lfHeight = static_cast<int32_t>(ReducedSize(tenths));
        return CreatePointFontIndirect(desc, &dc);
    };
    // Daily and Monthly centre the headers, the Planner puts them left,
    // the others right.
    uint32_t horizontal = TA_RIGHT;
    int32_t x = rect.right;
    if (Settings.ReportKind == 0 || Settings.ReportKind == 2) {
        horizontal = TA_CENTER;
        x = rect.left + rect.Width() / 2;
    } else if (Settings.ReportKind == 3) {
        horizontal = TA_LEFT;
        x = rect.left;
    }
    int32_t height = 0;
    if (!Settings.Headers.MainHeader.empty()) {
        dc.SelectObject(headerFont(180));
        dc.SetTextAlign(horizontal | TA_TOP);
        const int32_t y = rect.top + (Settings.ReportKind == 0 ? offset : 0);
        dc.ExtTextOut(x, y, ETO_CLIPPED, &rect, Settings.Headers.MainHeader);
        height = GetLineHeight(dc);
    }
    if (!Settings.Headers.SubHeader.empty()) {
        dc.SelectObject(headerFont(120));
        const bool daily = Settings.ReportKind == 0;
        dc.SetTextAlign(horizontal | (daily ? TA_BASELINE : TA_TOP));
        // Follows the main header by its line height. Without a main header that height is 0 and
        // the sub header moves up.
        const int32_t y = daily ? rect.top + 2 * offset + height : rect.top + height;
        dc.ExtTextOut(x, y, ETO_CLIPPED, &rect, Settings.Headers.SubHeader);
        height += GetLineHeight(dc);
    }
    dc.SelectObject(previous);
    dc.SetTextAlign(align);
    return height;
}

const std::string& CPrintingView::FooterName()
{
    if (!m_footerNameKnown) {
        // Set before the lookup, so a person who cannot be found is not looked up again for each
        // page; the name then stays empty.
        m_footerNameKnown = true;
        m_footerName.clear();
        if (CQuendra* app = GetQuendraApp()) {
            const std::string identity = app->GetIdentityName();
            TAutoPtr<CScheduleName> person;
            person.Reset(app->GetPersonName(app->GetServerName(), identity.empty() ? app->GetUserName() : identity));
            if (person)
                m_footerName = person->GetUser().GetName();
        }
    }
    return m_footerName;
}

void CPrintingView::DrawPageFooter(CDC& dc, int32_t page, CRect& area)
{
    if (!Settings.IncludeFooter)
        return;
    // The total leaves out the details pages: page 3 of a job with 7 pages, 2 of them details,
    // reads as 3 of 5. The Detail List shows just -3-.
    const std::string centre = Settings.ReportKind == CPrintSettings::kDetailList
                                   ? "-" + std::to_string(page) + "-"
                                   : FormatText(LoadStringResource(IDS_PRINT_PAGE_OF), {page, TotalPages - DetailsPages});
    // A negative height asks for the character height without internal leading. It follows the
    // paper form, so small forms get a smaller footer.
    const CFont previous = dc.SelectObject(CArialFont(-static_cast<int32_t>(ReducedSize(8) * ScaleY), false, false));
    const bool rule = Settings.ReportKind == 1 && Settings.PageSize != 3;
    DrawFooterLine(PrintStamp, dc, area, FooterName(), centre, rule, ScaleX);
    dc.SelectObject(previous);
}

void CPrintingView::DrawFurnitureFrame(CDC& dc, const CRect& box, COLORREF fill) const
{
    if (box.IsRectEmpty())
        return;
    // At least one device unit wide, so the frame does not vanish at low resolution.
    const int32_t width = std::max(1, HUnits(1));
    // The frame is what stays visible of a black box after its inside is filled over; a box too
    // small to have an inside stays black.
    dc.FillSolidRect(box, MakeColorRef(0, 0, 0));
    const CRect inside(box.left + width, box.top + width, box.right - width, box.bottom - width);
    if (!inside.IsRectEmpty())
        dc.FillSolidRect(inside, fill);
}

void CPrintingView::DrawSmallCalendar(CDC& dc, const CRect& box, const CDateTime& first)
{
    // The month beside the calendar's first or last (before January of the
    // year 1, after December 9999) does not exist: its box stays blank.
    if (!IsInCalendarYears(first.value))
        return;
    LOGFONT desc = PrintFontDesc(0, true, false, false);
    // Leaves room for the month name, the weekday row and up to six weeks, eight lines in all: a
    // box 170 high gives lines of about 20.
    desc.lfHeight = static_cast<int32_t>(box.Height() / 8.5);
    // A height of 0 would make the system choose a default size, far too large for such a box. The
    // device context is still untouched at this point.
    if (desc.lfHeight <= 0)
        return;
    CFont bold;
    bold.CreateFontIndirect(desc);
    desc.lfWeight = 400;
    CFont regular;
    regular.CreateFontIndirect(desc);
    const int32_t g = static_cast<int32_t>(ScaleY);

    const CFont previousFont = dc.SelectObject(bold);
    const uint32_t align = dc.SetTextAlign(TA_CENTER | TA_TOP);
    const int bkMode = dc.SetBkMode(TRANSPARENT);
    DrawFurnitureFrame(dc, box, MakeColorRef(255, 255, 255));
    dc.TextOut(box.left + box.Width() / 2, box.top, first.FormatMonthYear());
    const int32_t line = GetLineHeight(dc);
    const int32_t column = box.Width() / 7;
    // Text is centred on x, so this is the middle of the Sunday column: a box 140 wide has columns
    // of 20, with Sunday at 10 and Saturday at 130.
    const int32_t x0 = box.left + column / 2;
    DrawFurnitureFrame(dc, CRect(box.left, box.top + line + g, box.right, box.top + 2 * (line + g)),
                       MakeColorRef(230, 230, 230));
    static const char* const kWeekdays[] = {"S", "M", "T", "W", "T", "F", "S"};
    for (int i = 0; i < 7; ++i)
        dc.TextOut(x0 + i * column, box.top + line + g, kWeekdays[i]);

    dc.SelectObject(regular);
    std::tm firstTm{};
    first.ToTm(&firstTm);
    // The days follow from the first one's fields: a calendar per day would
    // cost more than drawing the whole page.
    std::tm lastTm{};
    first.LastDayOfMonth().ToTm(&lastTm);
    // tm_wday counts from Sunday as 0, matching the order of the weekday letters.
    int32_t cell = firstTm.tm_wday;
    int32_t y = 2 * line;
    for (int32_t day = firstTm.tm_mday; day <= lastTm.tm_mday && day <= 31; ++day) {
        dc.TextOut(x0 + cell * column, box.top + y + g, std::to_string(day));
        // Saturday ends a row. In a month of 31 days starting on a Friday, the 1st and 2nd fill
        // the first row, the 3rd opens the second, and the 31st stands alone in the sixth.
        if (++cell > 6) {
            cell = 0;
            y += line;
        }
    }
    // The mode, alignment and font go back to what the caller had, since the rest of the page is
    // drawn on the same device context.
    dc.SetBkMode(bkMode);
    dc.SetTextAlign(align);
    dc.SelectObject(previousFont);
}
