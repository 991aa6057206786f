/*
 * Turns a list of contacts into recorded pages and later plays them back with a footer. Layout
 * takes the contacts one by one, gathers their linked events by day and calls DrawDetailedPage
 * until the contact is complete; a Cursor carries the place from page to page. ChooseColumns has
 * to run before Layout, and PrintPage needs the pages that Layout recorded. The drawing methods
 * share the font list, the scale for fixed distances, the current contact's days and two cached
 * column widths, so they depend on what Layout or PrintPage set last.
 */
#include "contacts/DetailedContactReport.h"

#include <algorithm>
#include <set>

#include <QPainter>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/DateTime.h"
#include "model/Quendra.h"
#include "model/ScheduleEvent.h"
#include "model/ServiceLookup.h"
#include "platform/Prompt.h"
#include "printing/DetailDays.h"
#include "printing/PrintingView.h"
#include "printing/TextLayout.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "views/framework/TimeOrder.h"

namespace dcr = detailedreport;

namespace {

// Positions in the font list handed to Layout and PrintPage; the caller's list has to keep this
// order.
enum ReportFontIndex { kBodyFont = 0, kBoldFont = 1, kNameFont = 2, kSmallFont = 3, kSmallBoldFont = 4 };

constexpr int64_t kDaySeconds = 86400;

// Gives the midnight that begins the moment's day, which serves as the key of the day map. 90000
// gives 86400; -1 gives -86400, where plain division would have rounded up to 0.
int64_t DayOf(int64_t moment)
{
    // Local seconds; days before 1970 round down too.
    return moment >= 0 ? moment / kDaySeconds * kDaySeconds : -((-moment + kDaySeconds - 1) / kDaySeconds) * kDaySeconds;
}

void ShowReportFailure()
{
    // Without an application object the name falls back to string 2, the same as when not
    // embedded.
    const CQuendra* app = GetQuendraApp();
    const std::string name = LoadStringResource(app != nullptr && app->IsEmbeddedMode() ? 3 : 2);
    CaptionedMessageBox(FormatText(LoadStringResource(33450), {name}), LoadStringResource(33449),
                        MB_OK | MB_ICONEXCLAMATION);
}

// The Part's reading of a contact's name: "Last, First M", else the company.
std::string ReportContactName(const CContact& contact)
{
    // Last name Smith, first name Ann and initial B give "Smith, Ann B". The comma needs a last
    // name and something after it, so a last name alone stays bare.
    std::string name = contact.LastName;
    if (!contact.LastName.empty() && (!contact.FirstName.empty() || !contact.MiddleInitial.empty()))
        name += ", ";
    name += contact.FirstName;
    if (!contact.FirstName.empty())
        name += " ";
    name += contact.MiddleInitial;
    // The company stands in only when all three name parts are empty; a first name or an initial
    // alone is enough to keep it out.
    if (name.empty())
        name = contact.CompanyName;
    return name;
}

}  // namespace

// An event that does not recur is tested once against the range. A series is walked by asking for
// the next instance from a moving start until none is left, one starts past the range, or the
// limit of searches is reached.
std::vector<RecurInstance> LinkedOccurrences(const CScheduleEvent& event, int64_t startDate, int64_t endDate)
{
    std::vector<RecurInstance> found;
    // The range runs to the midnight after endDate's day, whatever time endDate carries: 867600
    // (01:00 on a day) gives 864000 + 86400 = 950400.
    const int64_t rangeEnd = DayOf(endDate) + kDaySeconds;
    const auto inRange = [&](const RecurInstance& each) { return each.start >= startDate && each.end <= rangeEnd; };
    const CScheduleEventInfo& info = event.GetInfo();
    const RecurInstance own{info.GetStart(), info.GetEnd()};
    if (!info.IsRecurring()) {
        if (inRange(own))
            found.push_back(own);
        return found;
    }
    // Advancing by as little as a second can return the same occurrence again, so the start and
    // end pairs already taken are remembered.
    std::set<std::pair<int64_t, int64_t>> seen;
    int64_t from = startDate;
    // The limit counts searches, not results: occurrences rejected by inRange use it up too.
    for (int32_t tries = 0; tries < dcr::kMaxOccurrences && from <= rangeEnd; ++tries) {
        RecurInstance instance;
        if (!info.GetInstances(CDateTime(from), CDateTime(rangeEnd), instance))
            break;
        if (instance.start > rangeEnd)
            break;
        if (inRange(instance) && seen.insert({instance.start, instance.end}).second)
            found.push_back(instance);
        // Always forward, also past a zero-length occurrence.
        from = std::max({instance.end, instance.start + 1, from + 1});
    }
    return found;
}

CDetailedContactReport::CDetailedContactReport(IScheduleServer& service, const ContactPrintOptions& options,
                                               const ContactPrintScope& scope)
    : m_service(service), m_options(options), m_scope(scope)
{
}

CDetailedContactReport::~CDetailedContactReport() = default;

// Rebuilds the column list in printing order, left to right. The list holds pointers to this
// object's own members, so it is valid only as long as this object is, and a copied list would
// still point here. Layout sets the unit only on listed columns, which is why this comes first.
void CDetailedContactReport::ChooseColumns()
{
    m_columns.clear();
    // The widest date text depends on whether start and end are shown, so the cached measure is
    // dropped with the old choice.
    m_dateTimeWidest = -1;
    if (m_options.showStartTime || m_options.showEndTime) {
        m_dateTime.showStart = m_options.showStartTime != 0;
        m_dateTime.showEnd = m_options.showEndTime != 0;
        m_columns.push_back(&m_dateTime);
    }
    if (m_options.showDuration)
        m_columns.push_back(&m_duration);
    if (m_options.showScheduledBy)
        m_columns.push_back(&m_scheduledBy);
    // The description does not depend on an option, so the table has at least one column.
    m_columns.push_back(&m_description);
    if (m_options.showAgenda)
        m_columns.push_back(&m_agenda);
    if (m_options.showLabel)
        m_columns.push_back(&m_label);
    if (m_options.showKeyword)
        m_columns.push_back(&m_keyword);
    if (m_options.showNames)
        m_columns.push_back(&m_names);
    // Names only: the options offer no address or telephone choice here.
    if (m_options.showContacts)
        m_columns.push_back(&m_contacts);
}

bool CDetailedContactReport::MayView(CScheduleEvent& event) const
{
    // An unset callback means that no restriction applies; the same holds for the details callback
    // below.
    return !m_scope.mayViewEvent || m_scope.mayViewEvent(event);
}

bool CDetailedContactReport::MayViewDetails(CScheduleEvent& event) const
{
    return !m_scope.mayViewDetails || m_scope.mayViewDetails(event);
}

// Expands each linked event into its occurrences and files each under the day it starts on, so one
// running past midnight appears once. Rows whose details may not be seen are kept and marked;
// DrawDay passes over them, but their day still gets its heading.
std::map<int64_t, std::vector<CDetailedContactReport::Row>>
CDetailedContactReport::CollectLinkedDays(const CContact& contact) const
{
    std::map<int64_t, std::vector<Row>> days;
    for (int32_t eventID : contact.LinkedEventIDs) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(m_service.GetEvent(eventID));
        if (!event)
            continue;
        // Events in reconcile state 2 or 4 are left out altogether, as are those the user may not
        // view.
        const int16_t state = event->GetReconcileState();
        if (state == 2 || state == 4 || !MayView(*event))
            continue;
        const bool details = MayViewDetails(*event);
        const bool webLink = !event->GetInfo().GetWebLink().empty();
        for (const RecurInstance& each :
             LinkedOccurrences(*event, m_options.startDate.value, m_options.endDate.value)) {
            Row row;
            row.instance = EventInstance(eventID, webLink, TimeRange{CDateTime(each.start), CDateTime(each.end)});
            row.details = details;
            days[DayOf(each.start)].push_back(row);
        }
    }
    // The order of steps matters: std::unique removes only neighbours, so the sort must first
    // bring equal rows together, for instance when an event ID is linked twice. The printing order
    // is set last, on the cleaned list.
    for (auto& [day, rows] : days) {
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.instance < b.instance; });
        rows.erase(std::unique(rows.begin(), rows.end(),
                               [](const Row& a, const Row& b) { return a.instance == b.instance; }),
                   rows.end());
        OrderByStartInstant(rows, [](const Row& row) -> const EventInstance& { return row.instance; }, &m_service);
    }
    return days;
}

// Looks at the rows of all the contact's days, not just those on the current page, so that the
// Date/Time column keeps one width across the contact's pages.
int32_t CDetailedContactReport::WidestMarkedTimes(CDC& dc)
{
    std::vector<EventInstance> rows;
    for (const auto& [day, dayRows] : m_days)
        for (const Row& row : dayRows)
            rows.push_back(row.instance);
    return m_dateTime.WidestMarkedTimes(dc, m_service, rows);
}

// m_fonts points at the caller's vector and is not owned; while it is null the DC keeps the font
// it has.
void CDetailedContactReport::SelectFont(CDC& dc, int index) const
{
    if (m_fonts != nullptr)
        SelectListedFont(dc, *m_fonts, index);
}

int32_t CDetailedContactReport::CharHeight(CDC& dc, int index) const
{
    static const std::vector<CFont> none;
    return ListedFontHeight(dc, m_fonts != nullptr ? *m_fonts : none, index);
}

// The index counts from zero, while the print job's pages count from one. Out of range, including
// the -1 that page 0 would give, returns null.
const CRecordedPage* CDetailedContactReport::Page(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_pages.size())
        return nullptr;
    return m_pages[static_cast<size_t>(index)].get();
}

// Cuts off the fraction: at a scale of 0.5, 150 gives 75 and 37 gives 18.
int32_t CDetailedContactReport::Fixed(int32_t pixels) const
{
    return static_cast<int32_t>(pixels * m_fixedScale);
}

// At 150 dpi the scale is 0.5; at 300 or 600 dpi, or when the device reports 0, it is 1.0, so
// distances shrink but do not grow. Both Layout and PrintPage refresh it, since each may be given
// a different DC.
void CDetailedContactReport::FitFixedDistances(CDC& dc)
{
    const int dpi = dc.GetDeviceCaps(LOGPIXELSY);
    m_fixedScale = dpi > 0 && dpi < dcr::kFixedDpi ? static_cast<double>(dpi) / dcr::kFixedDpi : 1.0;
}

// Records all pages anew, dropping earlier ones. An ID for which the service returns no contact
// gets no page. On failure the user is told and the method returns with Failed() true; pages
// finished before that stay in the list.
void CDetailedContactReport::Layout(CDC& dc, const CIDList& ids, const std::vector<CFont>& fonts, int32_t height,
                                    int32_t width)
{
    m_fonts = &fonts;
    FitFixedDistances(dc);
    m_dateTimeWidest = -1;
    m_pages.clear();
    // Clearing the names makes the first contact that shows custom fields ask for them again.
    m_customNames.clear();
    m_failed = false;
    const double unit = DeviceScaleX(dc);
    for (CColumn* column : m_columns)
        column->unit = unit;
    // Recorded pages are created for the DC's paint device, so without one nothing can be laid
    // out.
    const QPaintDevice* device = dc.GetPainter() != nullptr ? dc.GetPainter()->device() : nullptr;
    if (device == nullptr) {
        m_failed = true;
        ShowReportFailure();
        return;
    }
    for (int32_t id : ids) {
        TAutoPtr<CContact> contact;
        contact.Reset(m_service.GetContact(id));
        if (!contact)
            continue;
        // Collected once per contact: the cursor holds positions in this map and its rows, so both
        // must stay unchanged until the contact's last page.
        m_days = CollectLinkedDays(*contact);
        // This width belongs to one contact's rows, whereas the locale's widest text is kept for
        // the whole layout.
        m_markedTimesWidth = -1;
        Cursor cursor;
        for (;;) {
            auto page = std::make_unique<CRecordedPage>(*device);
            const Cursor before = cursor;
            bool complete = false;
            {
                // The inner block ends the page's DC before the page is moved into the list.
                CDC pageDC(page.get());
                if (!pageDC.GetPainter()->isActive()) {
                    m_failed = true;
                    ShowReportFailure();
                    return;
                }
                pageDC.SetPrinter(dc.IsPrinter());
                pageDC.SetMapMode(MM_TEXT);
                SelectFont(pageDC, kBodyFont);
                complete = DrawDetailedPage(pageDC, *contact, cursor, height, width);
            }
            // A page that places nothing new would come again and again:
            // the contact ends with what fitted.
            Cursor moved = cursor;
            // The page counter is set equal before comparing, so only progress in days, rows,
            // lines or notes counts. The contact's first page is kept even if nothing advanced,
            // because the contact block stands on it.
            moved.contactPage = before.contactPage;
            if (before.contactPage > 0 && moved == before)
                break;
            m_pages.push_back(std::move(page));
            ++cursor.contactPage;
            if (complete)
                break;
        }
        m_days.clear();
    }
}

// The footer is drawn here and not recorded, because the total number of pages is known only once
// Layout has finished. A page number without a recording prints nothing, and a recording that
// fails to play gets no footer.
void CDetailedContactReport::PrintPage(CDC& dc, CPrintInfo& info, const std::vector<CFont>& fonts)
{
    m_fonts = &fonts;
    FitFixedDistances(dc);
    const int32_t page = info.m_nCurPage;
    const CRecordedPage* recording = Page(page - 1);
    if (recording == nullptr)
        return;
    const CRect draw = info.m_rectDraw;
    if (!recording->Play(dc, draw)) {
        ShowReportFailure();
        return;
    }
    SelectFont(dc, kBodyFont);
    const int64_t now = PrintNow();
    const std::string printed =
        FormatText(LoadStringResource(189), {CDateTime(now).FormatLongDate(), CDateTime(now).FormatTime()});
    const CSize printedSize = dc.GetTextExtent(printed);
    dc.TextOut(Fixed(dcr::kSideMargin), draw.Height() - Fixed(37) - printedSize.cy, printed);
    const std::string number = FormatText(LoadStringResource(190), {page, PageCount()});
    const CSize numberSize = dc.GetTextExtent(number);
    dc.TextOut(draw.Width() - numberSize.cx - Fixed(dcr::kSideMargin),
               draw.Height() - numberSize.cy - Fixed(dcr::kFooterDistance), number);
}

// Draws the left side from the name down to the address and the range line, and the right side
// with info and custom fields. The returned table top follows from the address box, which is the
// only part here with a variable height on the left.
int32_t CDetailedContactReport::DrawContactBlock(CDC& dc, const CContact& contact, int32_t z, int32_t width,
                                                 int32_t height)
{
    // The lowest the address box may reach: under it the range line, the
    // column headings and a day's heading with one row still fit.
    SelectFont(dc, kBoldFont);
    const int32_t headingHeight = GetLineHeight(dc);
    // The sum in parentheses repeats the gaps and heading height that DrawDetailedPage uses above
    // the first row; change them together. With height 3300, bottom margin 200, z 40, small bold
    // 35 and heading 42 it gives 3300 - 200 - 120 - 35 - 70 - 42 - 40 = 2793.
    const int32_t addressRoom = height - Fixed(dcr::kBottomMargin) - 3 * z - CharHeight(dc, kSmallBoldFont) -
                                (8 + 5 + headingHeight + 5 + 10) - headingHeight - z;

    SelectFont(dc, kNameFont);
    dc.TextOut(Fixed(dcr::kSideMargin), Fixed(dcr::kTopMargin), ReportContactName(contact));
    const int32_t nameHeight = CharHeight(dc, kNameFont);
    if (m_options.showNumber) {
        SelectFont(dc, kSmallFont);
        const std::string number = FormatText(LoadStringResource(184), {contact.ContactNumber});
        dc.TextOut(width - dc.GetTextExtent(number).cx - Fixed(dcr::kSideMargin), Fixed(dcr::kTopMargin), number);
    }
    const int32_t y0 = Fixed(dcr::kTopMargin) + nameHeight + z;
    SelectFont(dc, kBodyFont);
    dc.TextOut(Fixed(dcr::kSideMargin), y0, FormatText(LoadStringResource(180), {contact.BusinessPh}));
    dc.TextOut(Fixed(dcr::kSideMargin), y0 + z, FormatText(LoadStringResource(181), {contact.HomePh}));
    dc.TextOut(Fixed(dcr::kSideMargin), y0 + 2 * z, FormatText(LoadStringResource(182), {contact.MobilePh}));
    dc.TextOut(Fixed(dcr::kSideMargin), y0 + 3 * z, FormatText(LoadStringResource(183), {contact.Fax}));
    dc.TextOut(Fixed(dcr::kSideMargin), y0 + 4 * z, contact.Email);
    // Half of the printable width, used as an x position: the left texts end here and the right
    // side begins here. A width of 2400 with margins of 150 gives 1050.
    const int32_t middle = (width - 2 * Fixed(dcr::kSideMargin)) / 2;
    RECT web{Fixed(dcr::kSideMargin), y0 + 5 * z, middle - 5, y0 + 6 * z};
    dc.DrawText(contact.Web, web, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);

    const int32_t smallHeight = CharHeight(dc, kSmallFont);
    const int32_t y1 = y0 + 8 * z + 8;
    SelectFont(dc, kSmallFont);
    const std::string summary =
        contact.GetSummaryText(m_options.showSalutation != 0, m_options.showCountry != 0, m_options.address == 1);
    // Six lines, unless the address wraps to more (a narrow box at a low
    // resolution, long lines): then the box takes what the text measures,
    // as far as the page leaves room for the table's first row. Where it is
    // cut, whole lines are shown and the last says that more follows.
    RECT measured{Fixed(dcr::kSideMargin) + Fixed(dcr::kAddressIndent), y1, middle, y1};
    // DT_CALCRECT only measures and draws nothing. The small font must already be selected, and
    // the width must match the box drawn below, or the lines would wrap differently.
    dc.DrawText(summary, measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    const int32_t roomy = std::max(6 * smallHeight, static_cast<int32_t>(measured.bottom - y1));
    // With a small height of 30, a measured 300 and room for 240, the box is 240 high and counts
    // as cut. With room for only 100 it is still 180, since six lines are the minimum.
    const int32_t boxHeight = std::max(6 * smallHeight, std::min(roomy, addressRoom - y1));
    const int32_t y2 = y1 + boxHeight;
    RECT address{Fixed(dcr::kSideMargin) + Fixed(dcr::kAddressIndent), y1, middle, y2};
    // DT_EDITCONTROL keeps a partly visible last line from being drawn; it is added only when the
    // box is lower than the text needs.
    dc.DrawText(summary, address,
                DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS | (boxHeight < roomy ? DT_EDITCONTROL : 0u));

    SelectFont(dc, kBodyFont);
    int32_t y = y0;
    const int32_t right = width - Fixed(dcr::kSideMargin);
    if (m_options.showInfo) {
        RECT info{middle, y, right, y + z};
        dc.DrawText(FormatText(LoadStringResource(185), {contact.Info}), info,
                    DT_SINGLELINE | DT_NOPREFIX | DT_WORD_ELLIPSIS | DT_END_ELLIPSIS);
        y += z;
    }
    if (m_options.showCustomFields) {
        const std::string* values[10] = {&contact.Custom1, &contact.Custom2, &contact.Custom3, &contact.Custom4,
                                         &contact.Custom5, &contact.Custom6, &contact.Custom7, &contact.Custom8,
                                         &contact.Custom9, &contact.Custom10};
        if (m_customNames.empty()) {
            // The definitions are asked once a job.
            const std::string server = CurrentServerName();
            for (int16_t n = 1; n <= 10; ++n) {
                TAutoPtr<CCustomField> field;
                field.Reset(m_service.GetCustomField(n, CCustomField::contactField, server));
                // An undefined field stores an empty name, so the list has ten entries and n - 1
                // is a valid index below. An empty name selects the text that shows the field's
                // number instead.
                m_customNames.push_back(field ? field->GetFieldName() : std::string());
            }
        }
        for (int16_t n = 1; n <= 10; ++n) {
            const std::string& value = *values[n - 1];
            const std::string& name = m_customNames[static_cast<size_t>(n - 1)];
            const std::string text = !name.empty() ? FormatText(LoadStringResource(188), {name, value})
                                                   : FormatText(LoadStringResource(187), {static_cast<int>(n), value});
            // Fields 9 and 10 get four wrapped lines each, the others a single one; all ten take 8
            // + 8 = 16 line heights, filled or not.
            const int32_t lines = n <= 8 ? 1 : 4;
            RECT box{middle, y, right, y + lines * z};
            dc.DrawText(text, box,
                        n <= 8 ? DT_SINGLELINE | DT_NOPREFIX | DT_WORD_ELLIPSIS | DT_END_ELLIPSIS
                               : DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_END_ELLIPSIS);
            y += lines * z;
        }
    }
    SelectFont(dc, kSmallBoldFont);
    const std::string range = FormatText(LoadStringResource(192),
                                         {m_options.startDate.FormatLongDate(), m_options.endDate.FormatLongDate()});
    dc.TextOut(Fixed(dcr::kSideMargin), y2 + 3 * z, range);
    const int32_t tableTop = y2 + 3 * z + CharHeight(dc, kSmallBoldFont);
    SelectFont(dc, kBodyFont);
    return tableTop;
}

// Fills one page in order: contact block, column headings, days, notes. The cursor is moved past
// whatever was placed, and false asks Layout for another page that goes on from there. The DC
// state saved here is restored on both ways out.
bool CDetailedContactReport::DrawDetailedPage(CDC& dc, const CContact& contact, Cursor& cursor, int32_t height,
                                              int32_t width)
{
    const int saved = dc.SaveDC();
    SelectFont(dc, kBodyFont);
    const int32_t z = GetLineHeight(dc);
    const int32_t bottom = height - Fixed(dcr::kBottomMargin);
    const int32_t right = width - Fixed(dcr::kSideMargin);

    int32_t top = Fixed(dcr::kTopMargin);
    // The block heads the contact's pages until its first day is done (a
    // contact without days: its first page only).
    const bool firstDayOpen = !m_days.empty() && cursor.day == 0;
    // Once notes have begun, neither the block nor the headings come back, and the notes continue
    // from the top margin.
    if (cursor.notesDone == 0 && (firstDayOpen || (m_days.empty() && cursor.contactPage == 0)))
        top = DrawContactBlock(dc, contact, z, width, height);

    int32_t y = top;
    // Headings appear while days are left to print. A contact without days gets them too, above an
    // empty table, until its notes begin.
    if ((cursor.day < m_days.size() || m_days.empty()) && cursor.notesDone == 0) {
        const bool portrait = width < height;
        y = top + 8;
        dc.MoveTo(Fixed(dcr::kSideMargin), y);
        dc.LineTo(right, y);
        y += 5;
        SelectFont(dc, kBoldFont);
        const int32_t headingHeight = GetLineHeight(dc);
        // The Date/Time column holds the locale's widest range, and the
        // contact's widest marked one, on one line; the other columns share
        // what it leaves.
        SelectFont(dc, kBodyFont);
        // The gap and the date widths are measured in the body font, which the rows are printed
        // in; the bold font is put back for the titles.
        const int32_t gap = ColumnGap(dc, 5);
        SelectFont(dc, kBoldFont);
        int64_t needed = 0;
        if (std::find(m_columns.begin(), m_columns.end(), &m_dateTime) != m_columns.end()) {
            if (m_dateTimeWidest < 0 || m_markedTimesWidth < 0) {
                SelectFont(dc, kBodyFont);
                if (m_dateTimeWidest < 0)
                    m_dateTimeWidest = m_dateTime.WidestText(dc);
                if (m_markedTimesWidth < 0)
                    m_markedTimesWidth = WidestMarkedTimes(dc);
                SelectFont(dc, kBoldFont);
            }
            // The gap is added because it is taken off every share below: a widest text of 300
            // with a gap of 20 asks for 321, which leaves a column width of 301.
            needed = std::max(m_dateTimeWidest, m_markedTimesWidth) + gap + 1;
        }
        // The shares stand in the same order as m_columns and are matched by index. Without a
        // Date/Time column, needed stays 0.
        const std::vector<int64_t> shares =
            ColumnShares(m_columns, portrait, width - 2 * Fixed(dcr::kSideMargin), &m_dateTime, needed);
        int32_t x = Fixed(dcr::kSideMargin);
        for (size_t i = 0; i < m_columns.size(); ++i) {
            CColumn* column = m_columns[i];
            const int32_t share = static_cast<int32_t>(shares[i]);
            column->x = x;
            column->width = share - gap;
            column->DrawTitle(dc, y, headingHeight);
            x += share;
        }
        y += headingHeight + 5;
        dc.MoveTo(Fixed(dcr::kSideMargin), y);
        dc.LineTo(right, y);
        y += 10;
        SelectFont(dc, kBodyFont);
    }

    auto day = m_days.begin();
    // The cursor counts finished days, so this steps to the first unfinished one; std::min keeps
    // the step from going past the end.
    std::advance(day, static_cast<std::ptrdiff_t>(std::min(cursor.day, m_days.size())));
    RECT table{Fixed(dcr::kSideMargin), y, right, bottom};
    for (; day != m_days.end(); ++day) {
        // DrawDay moves table.top down as it prints, so each day begins where the last one ended.
        // On false the cursor stays within this day and the next page resumes it.
        if (!DrawDay(dc, day->first, day->second, cursor, table)) {
            dc.RestoreDC(saved);
            return false;
        }
        // A finished day resets the place within the day; otherwise the next day would start
        // without its heading or in the middle of its rows.
        ++cursor.day;
        cursor.row = 0;
        cursor.linesDone = 0;
        cursor.dayStarted = false;
    }
    y = table.top;

    bool complete = true;
    if (m_options.showNotes) {
        y += z;
        // The notes start only with more than two body lines free above the bottom margin, enough
        // for the label and some text. Otherwise the page reports incomplete and the notes open
        // the next one.
        if (y < height - 2 * z - Fixed(dcr::kBottomMargin)) {
            SelectFont(dc, kBoldFont);
            dc.TextOut(Fixed(dcr::kSideMargin), y, LoadStringResource(191));
            const int32_t labelHeight = CharHeight(dc, kBoldFont);
            SelectFont(dc, kBodyFont);
            // Counts whole lines under the label: bottom 3100, y 2000, label 42 and z 40 give 1058
            // / 40 = 26. A zero line height gives no lines instead of a division by zero.
            const int32_t lines = z > 0 ? (bottom - y - labelHeight) / z : 0;
            Format::CEqualLinesPage form(width - 2 * Fixed(dcr::kSideMargin));
            Format::CLinesDrawer drawer(dc, CRect(Fixed(dcr::kSideMargin), y + labelHeight, right, bottom), cursor.notesDone,
                                        lines, z);
            // The whole text is wrapped again on each page, and the drawer is told which lines to
            // show, by first line and count. With 60 lines in total and 26 to a page, notesDone
            // goes 26, 52, 60, and the third page is complete.
            const int32_t total = WrapTextLines(dc, contact.Notes, 0, form, drawer, false, 0);
            const int32_t before = cursor.notesDone;
            cursor.notesDone = std::min(total, before + std::max(0, lines));
            complete = before + lines >= total;
        } else {
            complete = false;
        }
    }
    dc.RestoreDC(saved);
    return complete;
}

// Prints the day's heading once, then rows from the cursor's place until one does not fit.
// rect.top is moved down past what was printed, for the caller to go on from.
bool CDetailedContactReport::DrawDay(CDC& dc, int64_t day, const std::vector<Row>& rows, Cursor& cursor,
                                     RECT& rect) const
{
    const int saved = dc.SaveDC();
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    const int32_t z = GetLineHeight(dc);
    // Remembers the caller's font, because the heading switches to bold and the rows must print in
    // the font z was measured with.
    const CFont rowFont = dc.GetCurrentFont();
    if (!cursor.dayStarted) {
        SelectFont(dc, kBoldFont);
        const int32_t headingHeight = GetLineHeight(dc);
        // A heading is not left alone at the foot of a page: it needs its own height plus one
        // line. Returning before dayStarted is set makes the next page draw it.
        if (rect.bottom - rect.top < headingHeight + z) {
            dc.RestoreDC(saved);
            return false;
        }
        RECT clip{rect.left, rect.top, rect.right, rect.top + headingHeight};
        dc.ExtTextOut(rect.left, rect.top, ETO_CLIPPED, &clip, CDateTime(day).FormatLongDate());
        rect.top += headingHeight;
        dc.SelectObject(rowFont);
        cursor.dayStarted = true;
        cursor.row = 0;
        cursor.linesDone = 0;
    }
    // linesDone is cleared only on moving to the next row. The early return skips that step, so a
    // row split between pages continues at its next line.
    for (; cursor.row < rows.size(); ++cursor.row, cursor.linesDone = 0) {
        const Row& row = rows[cursor.row];
        if (!row.details)
            continue;
        TAutoPtr<CScheduleEvent> event;
        // Rows keep only the event's ID and times, so the event is fetched again here; one that is
        // gone by now is passed over.
        event.Reset(m_service.GetEvent(row.instance.eventID));
        if (!event)
            continue;
        if (!PrintDetailRow(dc, m_columns, *event, row.instance, rect, cursor.linesDone, z)) {
            dc.RestoreDC(saved);
            return false;
        }
    }
    dc.RestoreDC(saved);
    return true;
}
