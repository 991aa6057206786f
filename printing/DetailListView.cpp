/*
 * Turns the received event instances into a paged table that is drawn once into recordings and
 * played back page by page. BuildColumns takes the columns and group labels from the settings,
 * while ReceiveEvent files each instance under its day. OnBeginPrinting runs LayoutPages, which
 * walks the days with a position that carries over page breaks and stores one recording per page.
 * OnPrint only replays recordings, so the layout has to come first. The list of printed columns
 * points at column members of the view, and the page headings set their places before rows are
 * drawn.
 */
#include "printing/DetailListView.h"

#include <algorithm>

#include <QPainter>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/CustomField.h"
#include "model/OccurrenceInstants.h"
#include "model/Quendra.h"
#include "model/ScheduleEvent.h"
#include "model/ServiceLookup.h"
#include "platform/Prompt.h"
#include "printing/TextLayout.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"

namespace {

constexpr uint32_t kTotalDurationAllEvents = 105;
constexpr uint32_t kEnterName = 186;
constexpr uint32_t kTotalEvents = 253;
constexpr uint32_t kTotalDuration = 258;
constexpr uint32_t kTotalUniqueEvents = 259;
constexpr uint32_t kFormattingPage = 33340;
constexpr uint32_t kDetailPrintError = 33450;
constexpr COLORREF kHeadingGray = MakeColorRef(192, 192, 192);

void ShowDetailPrintError()
{
    const CQuendra* app = GetQuendraApp();
    const std::string name = LoadStringResource(app != nullptr && app->IsEmbeddedMode() ? 3 : 2);
    CaptionedMessageBox(FormatText(LoadStringResource(kDetailPrintError), {name}), LoadStringResource(33449),
                        MB_OK | MB_ICONEXCLAMATION);
}

// The name of an event custom field when the server defines it.
bool DetailCustomFieldName(int16_t number, std::string& name)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return false;
    TAutoPtr<CCustomField> field;
    field.Reset(service->GetCustomField(number, CCustomField::eventField, CurrentServerName()));
    // A field whose name is still the text of string 186 counts as not defined, so its column is
    // left out. name is written only on success.
    if (!field || field->GetFieldName() == LoadStringResource(kEnterName))
        return false;
    name = field->GetFieldName();
    return true;
}

}  // namespace

CListView::CListView() = default;

CListView::~CListView()
{
    ClearLayout();
}

void CListView::ClearLayout()
{
    m_days.clear();
    m_instanceCount = 0;
    m_pages.clear();
}

void CListView::Init()
{
    CPrintingView::Init();
    BuildColumns();
}

void CListView::InitFromFoundList(const CFoundEventInfoList& found)
{
    CPrintingView::InitFromFoundList(found);
    BuildColumns();
}

void CListView::ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day)
{
    // Looking up a new day inserts an empty pointer, which is filled next. The map is ordered by
    // day number, so the days print in date order whatever order the instances arrive in.
    std::unique_ptr<CDayEventsLV>& set = m_days[day];
    if (!set)
        set = std::make_unique<CDayEventsLV>(day);
    set->AddEvent(instance, flags);
    ++m_instanceCount;
}

void CListView::BuildColumns()
{
    const CPrintSettings& s = Settings;
    // The list is rebuilt from nothing, so a second initialisation does not print columns twice.
    // The order of the additions below is the order of the columns on paper.
    m_printed.clear();
    if (s.ShowStartTime || s.ShowEndTime) {
        m_dateTime.showStart = s.ShowStartTime != 0;
        m_dateTime.showEnd = s.ShowEndTime != 0;
        m_printed.push_back(&m_dateTime);
    }
    if (s.ShowDuration) {
        // The captions of the total rows belong to the description column, since that one is
        // always printed. With groups the overall total needs a caption different from that of
        // each group's total.
        if (s.GroupBy != 0) {
            m_description.grandCaption = LoadStringResource(kTotalDurationAllEvents);
            m_description.groupCaption = LoadStringResource(kTotalDuration);
        } else {
            m_description.grandCaption = LoadStringResource(kTotalDuration);
        }
        m_printed.push_back(&m_duration);
    }
    m_printed.push_back(&m_description);
    if (s.ShowScheduledBy)
        m_printed.push_back(&m_scheduledBy);
    if (s.PrintAgenda)
        m_printed.push_back(&m_agenda);
    if (s.ShowLabel)
        m_printed.push_back(&m_label);
    if (s.ShowKeyword)
        m_printed.push_back(&m_keyword);
    if (s.ShowNames)
        m_printed.push_back(&m_names);
    if (s.ShowNames && s.ShowNamesTotal) {
        m_namesCount.personsOnly = s.PersonOnly != 0;
        m_printed.push_back(&m_namesCount);
    }
    if (s.ShowContacts) {
        m_contacts.withAddresses = s.ShowContactAddress != 0;
        m_contacts.withPhones = s.ShowContactPhone != 0;
        m_printed.push_back(&m_contacts);
    }
    if (s.ShowContacts && s.ShowContactsTotal)
        m_printed.push_back(&m_contactsCount);
    if (s.ShowCustomFields) {
        std::string name;
        if (DetailCustomFieldName(1, name)) {
            m_custom1.SetTitle(name);
            m_printed.push_back(&m_custom1);
        }
        if (DetailCustomFieldName(2, name)) {
            m_custom2.SetTitle(name);
            m_printed.push_back(&m_custom2);
        }
    }
    if (s.ShowLink)
        m_printed.push_back(&m_link);

    // Emptied first so that without a server no old labels are left over; the days then print
    // ungrouped.
    m_groupLabels.clear();
    if (IScheduleServer* service = CurrentScheduleServer())
        m_groupLabels = BuildDetailGroupLabels(*service, s.GroupBy, Source.Names);
}

void CListView::OnPrepareDC(CDC& dc, CPrintInfo* info)
{
    CPrintingView::OnPrepareDC(dc, info);
    // Set after the base class has run, so that one logical unit is one device pixel, as the
    // lengths from Down and Across require.
    dc.SetMapMode(MM_TEXT);
}

void CListView::OnBeginPrinting(CDC& dc, CPrintInfo& info)
{
    CPrintingView::OnBeginPrinting(dc, info);
    for (auto& [day, set] : m_days)
        set->SetUnits(ScaleY, ScaleX);
    CWaitCursorScope wait;
    m_pages.clear();
    ApplyPageMargins(info.m_rectDraw);
    // Orientation 1 is portrait and 2 is not. With another value the device's pixel size decides,
    // and a square page counts as portrait.
    bool portrait = info.m_orientation == 1;
    if (info.m_orientation != 1 && info.m_orientation != 2)
        portrait = dc.GetDeviceCaps(HORZRES) <= dc.GetDeviceCaps(VERTRES);
    LayoutPages(dc, info, portrait);
    SetPageCount(info, static_cast<int32_t>(m_pages.size()), 0);
}

void CListView::LayoutPages(CDC& dc, CPrintInfo& info, bool portrait)
{
    // Both outlive the page loop: a new page goes on with the day and row at which the last one
    // stopped.
    auto day = m_days.begin();
    DayPrintPosition position;
    m_duration.ResetGrandTotal();
    m_namesCount.ResetGrandTotal();
    m_contactsCount.ResetGrandTotal();

    // The list font scales a copy: the record keeps its own height.
    LOGFONT listDesc = Settings.EventFonts[CPrintSettings::fontDetailList];
    listDesc.lfHeight = static_cast<int32_t>(listDesc.lfHeight * ScaleY);
    {
        CFont listFont;
        listFont.CreateFontIndirect(listDesc);
        const int saved = dc.SaveDC();
        dc.SelectObject(listFont);
        // Measured before the first page because the column headings divide the width by it.
        // RestoreDC takes listFont out of the DC before the block destroys it.
        m_markedTimesWidth = WidestMarkedTimes(dc);
        dc.RestoreDC(saved);
    }
    const bool grouped = Settings.GroupBy != 0;
    const DetailGrouping grouping{Settings.GroupBy, Settings.ShowDuration != 0, &m_groupLabels, &Source.Names};
    const bool totals = Settings.ShowDuration || Settings.ShowNamesTotal || Settings.ShowContactsTotal;
    QPaintDevice* device = dc.GetPainter() != nullptr ? dc.GetPainter()->device() : nullptr;
    if (device == nullptr) {
        ShowDetailPrintError();
        return;
    }

    for (int32_t page = 1;; ++page) {
        CPromptStatusScope status(FormatText(LoadStringResource(kFormattingPage), {page}));
        if (page > kMaxPages) {
            ShowDetailPrintError();
            return;
        }
        auto recording = std::make_unique<CRecordedPage>(*device);
        bool finished = false;
        bool placed = false;
        {
            CDC pageDC(recording.get());
            if (pageDC.GetPainter() == nullptr || !pageDC.GetPainter()->isActive()) {
                ShowDetailPrintError();
                return;
            }
            pageDC.SetMapMode(MM_TEXT);
            CRect rect = info.m_rectDraw;
            DrawPageFrame(pageDC, page, rect, portrait);
            CFont listFont;
            listFont.CreateFontIndirect(listDesc);
            pageDC.SelectObject(listFont);

            const auto firstDay = day;
            const DayPrintPosition before = position;
            int32_t daysOnPage = 0;
            while (day != m_days.end()) {
                // False means the page is full, and position says where to resume. After a
                // complete day the position is reset, because the next day must count as not
                // started.
                const bool complete =
                    grouped ? day->second->DrawDayGrouped(pageDC, m_printed, position, rect, daysOnPage, grouping)
                            : day->second->DrawDay(pageDC, m_printed, position, rect, daysOnPage);
                if (!complete)
                    break;
                ++day;
                ++daysOnPage;
                position = DayPrintPosition();
            }
            finished = day == m_days.end();
            placed = day != firstDay || !position.SamePlace(before);
            // The total row has to fit under the last rows. If it does not, finished turns false
            // again and the next page, with no days left, tries the row alone; failing there too
            // places nothing and ends the layout with the error.
            if (finished && totals) {
                finished = DrawGrandTotals(pageDC, rect, listDesc);
                placed = placed || finished;
            }
            // The first page is kept even when empty: a range without events
            // prints its frame.
            placed = placed || page == 1;
        }
        if (!finished && !placed) {
            // Nothing fits on a page (a list font taller than the page):
            // laying out on would never end.
            ShowDetailPrintError();
            return;
        }
        // Page 1 always gets here once it is drawn, so a list font that is too tall is reported on
        // page 2, with page 1 kept.
        m_pages.push_back(std::move(recording));
        if (finished)
            return;
    }
}

void CListView::DrawPageFrame(CDC& dc, int32_t page, CRect& rect, bool portrait)
{
    DrawPageFooter(dc, page, rect);
    const int32_t head = page == 1 ? DrawPageHeader(dc, rect, 0) : Down(5);
    rect.top += head;
    dc.MoveTo(rect.left, rect.top);
    dc.LineTo(rect.right, rect.top);
    dc.MoveTo(rect.right, rect.bottom);
    dc.LineTo(rect.left, rect.bottom);
    // Indented after the frame lines are drawn, so that these span the full width while the cells
    // start 5 units in. The heading box and the line above the grand totals subtract the same 5
    // units and must change with it.
    rect.left += Across(5);
    DrawColumnHeadings(dc, rect, portrait);
    if (page > 1)
        rect.top += Down(5);
}

void CListView::DrawColumnHeadings(CDC& dc, CRect& rect, bool portrait)
{
    const int saved = dc.SaveDC();
    dc.SetBkMode(TRANSPARENT);
    const int32_t left = rect.left - Across(5);
    dc.MoveTo(left, rect.top);
    dc.LineTo(rect.right, rect.top);
    dc.SelectObject(CArialFont(Down(-7), true, false));
    const int32_t h = static_cast<int32_t>(GetLineHeight(dc) * 1.7);
    const int32_t boxBottom = rect.top + h + Down(5);
    // The fill starts one unit down to leave the top line visible, and it precedes the sides
    // because it would paint over the left one.
    dc.FillSolidRect(RECT{left, rect.top + Down(1), rect.right, boxBottom}, kHeadingGray);
    dc.MoveTo(rect.right, rect.top);
    dc.LineTo(rect.right, boxBottom);
    dc.LineTo(left, boxBottom);
    dc.LineTo(left, rect.top);

    // A marked range stays on one line: the Date/Time column takes what it
    // needs, the others share the rest by their weights.
    const int64_t needed = m_markedTimesWidth > 0 ? int64_t{m_markedTimesWidth} + Across(3) + 1 : 0;
    // needed covers the text, the 3-unit gap taken off each column below and one spare pixel: text
    // 200 wide with a gap of 6 asks for 207, and a share of 207 leaves a width of 201.
    const std::vector<int64_t> shares = ColumnShares(m_printed, portrait, rect.Width(), &m_dateTime, needed);
    int32_t x = rect.left;
    for (size_t i = 0; i < m_printed.size(); ++i) {
        CColumn* column = m_printed[i];
        const int64_t share = shares[i];
        // The columns keep this place and width for the rows, so on each page the headings must be
        // drawn before the days.
        column->x = x;
        column->width = static_cast<int32_t>(share) - Across(3);
        column->DrawTitle(dc, rect.top, h);
        x += static_cast<int32_t>(share);
    }
    rect.top += h + Down(5);
    dc.RestoreDC(saved);
}

int32_t CListView::WidestMarkedTimes(CDC& dc)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return 0;
    std::vector<EventInstance> rows;
    for (const auto& [day, set] : m_days)
        for (const auto& [instance, data] : set->GetEvents())
            rows.push_back(instance);
    return m_dateTime.WidestMarkedTimes(dc, *service, rows);
}

// Returns the height used, which DrawPageFrame adds to the top; 0 without headers. The last
// parameter is ignored. Without titles, at a scale of 2 and a date line of 25 pixels, y is 10 and
// the result 35 + 10 = 45.
int32_t CListView::DrawPageHeader(CDC& dc, const CRect& rect, int32_t)
{
    if (!Settings.IncludeHeaders)
        return 0;
    const CArialFont font18(Down(-18), true, false);
    const CArialFont font12(Down(-12), true, false);
    const CArialFont font10(Down(-10), true, false);
    const CArialFont font7(Down(-7), true, false);
    const int saved = dc.SaveDC();
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    const int32_t centre = (rect.left + rect.right) / 2;

    int32_t y = 0;
    if (!Settings.Headers.MainHeader.empty()) {
        dc.SelectObject(font18);
        y = Down(5);
        dc.ExtTextOut(centre, rect.top + y, ETO_CLIPPED, &rect, Settings.Headers.MainHeader);
        y += GetLineHeight(dc);
    }
    if (!Settings.Headers.SubHeader.empty()) {
        dc.SelectObject(font12);
        dc.ExtTextOut(centre, rect.top + y, ETO_CLIPPED, &rect, Settings.Headers.SubHeader);
        y += GetLineHeight(dc);
    }
    if (y > 0)
        y += Down(5);
    y += Down(5);

    dc.SelectObject(font10);
    const int32_t line10 = GetLineHeight(dc);
    std::string dates = Settings.StartDate.FormatLongDate();
    if (Settings.EndDate != Settings.StartDate)
        dates += " - " + Settings.EndDate.FormatLongDate();
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.ExtTextOut(rect.left, rect.top + y, ETO_CLIPPED, &rect, dates);

    dc.SelectObject(font7);
    const int32_t line7 = GetLineHeight(dc);
    // The number is that of received instances, not of printed rows; grouping changes only the
    // caption.
    const std::string count =
        FormatText(LoadStringResource(Settings.GroupBy != 0 ? kTotalUniqueEvents : kTotalEvents), {m_instanceCount});
    dc.SetTextAlign(TA_RIGHT | TA_TOP);
    // Moves the smaller text down by the difference in line height, so both lines end at the same
    // lower edge: with 30 and 21 pixels it starts 9 lower.
    dc.ExtTextOut(rect.right, rect.top + y + line10 - line7, ETO_CLIPPED, &rect, count);
    dc.RestoreDC(saved);
    return static_cast<int32_t>(5 * ScaleY + line10) + y;
}

// The bold font is selected first because its line height decides the fit: with a line of 20 and a
// scale of 2 the space must exceed 24 pixels. On false nothing was drawn, and the old font is back
// in either case.
bool CListView::DrawGrandTotals(CDC& dc, CRect& rect, const LOGFONT& listFont)
{
    const CFont previous = dc.SelectObject(DetailBoldFont(listFont));
    const int32_t line = GetLineHeight(dc);
    const bool fits = static_cast<int32_t>(line + 2 * ScaleY) < rect.bottom - rect.top;
    if (fits) {
        dc.MoveTo(rect.left - Across(5), rect.top);
        dc.LineTo(rect.right, rect.top);
        const RECT row{rect.left, rect.top + Down(2), rect.right, rect.top + Down(2) + line};
        for (CColumn* column : m_printed)
            column->DrawGrandTotal(dc, row);
    }
    dc.SelectObject(previous);
    return fits;
}

void CListView::OnPrint(CDC& dc, CPrintInfo& info)
{
    // Page numbers start at 1, the recordings at 0. A number outside the layout prints nothing.
    const int page = info.m_nCurPage;
    if (page < 1 || static_cast<size_t>(page) > m_pages.size())
        return;
    if (!m_pages[static_cast<size_t>(page) - 1]->Play(dc, info.m_rectDraw))
        ShowDetailPrintError();
}
