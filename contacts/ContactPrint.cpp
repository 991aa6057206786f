/*
 * Prints contacts as an address book, labels, envelopes or a detailed report. Prepare settles
 * which contacts are printed, in what order, and the page count where the number of contacts
 * decides it. OnBeginPrinting then makes the fonts on the printer's DC and works out the page
 * counts that depend on measured heights. OnPrint draws one page by its number, and the page
 * methods here find their contacts by position in m_printList. OnEndPrinting drops the fonts and
 * the prepared state. The free functions keep the sorting, label and page arithmetic apart from
 * the drawing.
 */
#include "contacts/ContactPrint.h"

#include <algorithm>

#include <QString>

#include "cache/ScheduleServer.h"
#include "contacts/ContactListCtrl.h"
#include "contacts/DetailedContactReport.h"
#include "editing/DialogParts.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "platform/ui/PointFont.h"
#include "platform/ui/TextBreak.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"

namespace cpf = contactprint;

namespace {

// The five print fonts: as chosen, bold, 18 points bold, 11 points, 11
// points bold.
enum PrintFontIndex { kFontBody = 0, kFontBold = 1, kFontHeading = 2, kFontSmall = 3, kFontSmallBold = 4 };

// The address block's lines, empty ones left out.
std::vector<std::string> SummaryLines(const std::string& text)
{
    // The step of 2 passes the CR LF pair, and after the last line it moves start beyond the size,
    // which ends the loop. "A\r\n\r\nB" gives A and B, an empty text no lines.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The lines at the end of a contact's address block that the post needs:
// the city, state and postal code line, and the country when it is shown.
size_t PostalLineCount(const CContact& contact, bool withCountry, bool shipping)
{
    // City, state and postal code share one line, so one of them being filled is enough to count
    // it. The result is 0 to 2.
    const bool place = shipping
        ? !contact.CityShip.empty() || !contact.StateShip.empty() || !contact.ZipcodeShip.empty()
        : !contact.City.empty() || !contact.State.empty() || !contact.Zipcode.empty();
    const std::string& country = shipping ? contact.CountryShip : contact.Country;
    return (place ? 1 : 0) + (withCountry && !country.empty() ? 1 : 0);
}

}  // namespace

// Shares a label's rows among its lines: one to each postal line first, then one to each other
// line from the top, then the rest to lines that want more, top first. With wanted 1, 3, 1, 1, two
// postal lines and 5 rows, the first two passes give 1, 1, 1, 1 and the last row makes it 1, 2, 1,
// 1. With 3 rows the result is 1, 0, 1, 1.
std::vector<int32_t> LabelLineRows(const std::vector<int32_t>& wanted, size_t postal, int32_t rows)
{
    const size_t n = wanted.size();
    // n - postal below is unsigned and would wrap round if postal were larger than n.
    postal = std::min(postal, n);
    std::vector<int32_t> given(n, 0);
    int32_t left = std::max(rows, 0);
    const auto giveOne = [&](size_t i) {
        if (left > 0 && wanted[i] > 0) {
            given[i] = 1;
            --left;
        }
    };
    for (size_t i = n - postal; i < n; ++i)
        giveOne(i);
    for (size_t i = 0; i < n - postal; ++i)
        giveOne(i);
    // A line without a row is passed over: it either wants none or the rows have run out by now.
    for (size_t i = 0; i < n; ++i) {
        if (given[i] == 0)
            continue;
        const int32_t more = std::min(wanted[i] - given[i], left);
        given[i] += more;
        left -= more;
    }
    return given;
}

// Numbers the places of a sheet from 1, left to right and then down, three to a row: row 2, column
// 3 is place 6. Values outside the 10 by 3 grid are pulled to its edge, so row 12 counts as row
// 10.
int32_t FirstLabelPlace(int32_t startRow, int32_t startColumn)
{
    const int32_t row = std::clamp(startRow, 1, 10);
    const int32_t column = std::clamp(startColumn, 1, 3);
    return 3 * (row - 1) + column;
}

int32_t LabelPageCount(int32_t count, int32_t startRow, int32_t startColumn)
{
    // The places from the start to the end of the first sheet, the start included. With 30 to a
    // sheet, a start at row 2, column 1 is place 4 and leaves 27; 28 contacts then need 1 + (1 +
    // 29) / 30 = 2 pages. A count of 0 still gives one page.
    const int32_t first = cpf::kLabelsPerSheet + 1 - FirstLabelPlace(startRow, startColumn);
    if (count <= first)
        return 1;
    return 1 + (count - first + cpf::kLabelsPerSheet - 1) / cpf::kLabelsPerSheet;
}

// The first key falls back from last name to first name to company name; without a last name the
// second key starts out empty. Both pass through TextSortKey, and SortAddressBookEntries compares
// the results as plain strings.
AddressBookKeys AddressBookSortKeys(const CContact& contact)
{
    AddressBookKeys keys;
    if (!contact.LastName.empty()) {
        keys.first = contact.LastName;
        keys.second = contact.FirstName;
    } else {
        keys.first = contact.FirstName;
    }
    if (keys.first.empty())
        keys.first = contact.CompanyName;
    keys.first = TextSortKey(keys.first);
    keys.second = TextSortKey(keys.second);
    return keys;
}

// The names are tried with their blanks trimmed, so one made of blanks counts as empty. A contact
// with no name left gets an empty letter.
std::string AddressBookLetter(const CContact& contact)
{
    std::string key = TrimBlanks(contact.LastName);
    if (key.empty())
        key = TrimBlanks(contact.FirstName);
    if (key.empty())
        key = TrimBlanks(contact.CompanyName);
    const QString text = QString::fromStdString(key);
    if (text.isEmpty())
        return {};
    // A character outside the basic plane takes two UTF-16 units, and cutting between them would
    // leave half a character.
    const qsizetype length = text[0].isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(length).toUpper().toStdString();
}

// Ids 5 and 9 with equal keys, listed in that order, come out as 9 and 5. std::sort would leave
// their order open.
void SortAddressBookEntries(std::vector<std::pair<int32_t, AddressBookKeys>>& entries)
{
    // A contact goes before those already placed with equal keys: a stable
    // sort of the list taken backwards.
    std::reverse(entries.begin(), entries.end());
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // One comparison of the first keys decides most pairs.
        if (const int first = a.second.first.compare(b.second.first); first != 0)
            return first < 0;
        return a.second.second < b.second.second;
    });
}

// Counts a letter heading into the height of a record, though PrintAddressBookPage draws one just
// where the letter changes or a page begins. With a page height of 1050, no headers, no country,
// lines and bold of 17 and a heading of 30, the room is 975, a record takes 68 + 30 + 17 + 2 =
// 117, and 8 fit.
int32_t AddressBookItemsPerPage(const AddressBookMetrics& metrics, const ContactPrintOptions& options)
{
    int32_t room = metrics.pageHeight - 75;
    if (options.showHeaders) {
        if (!options.headers.MainHeader.empty())
            room -= 2 * metrics.headingHeight;
        if (!options.headers.SubHeader.empty())
            room -= metrics.smallHeight;
    }
    const int32_t lines = options.showCountry ? 5 : 4;
    const int32_t record = lines * metrics.lineHeight + metrics.headingHeight + metrics.boldHeight + 2;
    if (record <= 0)
        return 1;
    // At least one, since OnBeginPrinting divides the contact count by it.
    return std::max(1, room / record);
}

CContactPrintView::CContactPrintView(IScheduleServer& service, const ContactPrintOptions& options,
                                     ContactPrintScope scope)
    : m_service(service), m_options(options), m_scope(std::move(scope))
{
    // Done before a method reads the options, so the rest of the class works on sanitized values.
    m_options.Sanitize();
}

CContactPrintView::~CContactPrintView() = default;

// Value 0 of records prints the current contact, 2 the ones the scope collects; another value
// leaves the list empty. The private flag is passed on for the collected ones alone.
void CContactPrintView::BuildPrintList()
{
    m_printList.clear();
    CIDList ids;
    if (m_options.records == 0) {
        ids.push_back(m_scope.currentContact);
    } else if (m_options.records == 2 && m_scope.collectListed) {
        m_scope.collectListed(ids, m_options.includePrivate != 0);
    }
    std::vector<std::pair<int32_t, AddressBookKeys>> entries;
    entries.reserve(ids.size());
    for (int32_t id : ids) {
        // A contact that cannot be loaded is left out here, so it does not add to the page counts.
        TAutoPtr<CContact> contact;
        contact.Reset(m_service.GetContact(id));
        if (!contact)
            continue;
        // Other formats get empty keys and are not sorted, so they keep the order in which the ids
        // were collected.
        entries.emplace_back(id, m_options.format == cpf::kAddressBook ? AddressBookSortKeys(*contact) : AddressBookKeys{});
    }
    if (m_options.format == cpf::kAddressBook)
        SortAddressBookEntries(entries);
    for (const auto& entry : entries)
        m_printList.push_back(entry.first);
}

// Must run before a page count is read: OnPreparePrinting calls it, and OnBeginPrinting does so
// when the job was not prepared.
void CContactPrintView::Prepare()
{
    BuildPrintList();
    if (m_options.format == cpf::kDetailedReport) {
        // The report object is kept for later jobs, while its columns are chosen anew each time.
        if (!m_report)
            m_report = std::make_unique<CDetailedContactReport>(m_service, m_options, m_scope);
        m_report->ChooseColumns();
    }
    const int32_t n = static_cast<int32_t>(m_printList.size());
    switch (m_options.format) {
    case cpf::kLabels:
        m_itemsPerPage = cpf::kLabelsPerSheet;
        m_pageCount = LabelPageCount(n, m_options.startRow, m_options.startColumn);
        break;
    case cpf::kEnvelopes:
        m_itemsPerPage = 1;
        // An empty list still has one page, on which PrintEnvelopePage draws nothing.
        m_pageCount = std::max(1, n);
        break;
    default:
        // Known once the job has begun on its printer.
        m_pageCount = 1;
        break;
    }
    m_prepared = true;
}

// Sets a last page just where it is known before the printer is: the count for labels and
// envelopes, and one for an address book of a single contact. For the rest OnBeginPrinting sets it
// later.
bool CContactPrintView::OnPreparePrinting(CPrintInfo& info)
{
    Prepare();
    if (m_options.format == cpf::kLabels || m_options.format == cpf::kEnvelopes)
        info.SetMaxPage(m_pageCount);
    else if (m_options.format == cpf::kAddressBook && m_printList.size() == 1)
        info.SetMaxPage(1);
    info.SetMinPage(1);
    return DoPreparePrinting(info);
}

// Converts device pixels to the units of the current mapping mode, so that mode must be set first.
// OnBeginPrinting takes absolute values, as a mapping mode may turn an axis round.
CSize CContactPrintView::PageSize(CDC& dc) const
{
    CSize size{dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)};
    dc.DPtoLP(&size);
    return size;
}

// One LOGFONT is changed step by step, so a font inherits what was set before it, and the order of
// the push_back calls must match PrintFontIndex. Heights are in tenths of a point: 180 is 18
// points.
void CContactPrintView::MakeFonts(CDC& dc)
{
    LOGFONT font = m_options.font;
    font.lfHeight = m_options.pointSize;
    font.lfWidth = 0;
    // Escapement counts tenths of a degree anticlockwise, so 900 makes text run up the sheet. It
    // is set before the first font and thus holds for all five.
    if (m_rotated) {
        font.lfEscapement = 900;
        font.lfOrientation = 900;
    }
    m_fonts.clear();
    m_fonts.push_back(CreatePointFontIndirect(font, &dc));
    font.lfWeight = 700;
    m_fonts.push_back(CreatePointFontIndirect(font, &dc));
    font.lfHeight = 180;
    m_fonts.push_back(CreatePointFontIndirect(font, &dc));
    font.lfHeight = 110;
    // Back to normal weight, since 700 is still set from the two bold fonts before.
    font.lfWeight = 400;
    m_fonts.push_back(CreatePointFontIndirect(font, &dc));
    font.lfWeight = 700;
    m_fonts.push_back(CreatePointFontIndirect(font, &dc));
}

// An index outside the list leaves the current font in place.
void SelectListedFont(CDC& dc, const std::vector<CFont>& fonts, int index)
{
    if (index >= 0 && static_cast<size_t>(index) < fonts.size())
        dc.SelectObject(fonts[static_cast<size_t>(index)]);
}

// Measures by selecting the font and then puts the former one back, so a caller can measure in the
// middle of drawing. The height is in units of the DC's current mapping mode.
int32_t ListedFontHeight(CDC& dc, const std::vector<CFont>& fonts, int index)
{
    const CFont before = dc.GetCurrentFont();
    SelectListedFont(dc, fonts, index);
    TEXTMETRIC metrics;
    dc.GetTextMetrics(&metrics);
    dc.SelectObject(before);
    return metrics.tmHeight;
}

// The order matters: the mapping mode comes before the fonts and measures, and m_rotated before
// MakeFonts, which reads it. The DC state is restored at the end, while the fonts and counts stay
// in members for the pages.
void CContactPrintView::OnBeginPrinting(CDC& dc, CPrintInfo& info)
{
    if (!m_prepared)
        Prepare();
    const int saved = dc.SaveDC();
    dc.SetMapMode(m_options.format == cpf::kDetailedReport ? MM_TEXT : MM_LOENGLISH);
    // An envelope on a sheet higher than wide is printed with its text turned.
    m_rotated = m_options.format == cpf::kEnvelopes && dc.GetDeviceCaps(HORZRES) < dc.GetDeviceCaps(VERTRES);
    MakeFonts(dc);
    const CSize page = PageSize(dc);
    const int32_t height = std::abs(page.cy);
    const int32_t n = static_cast<int32_t>(m_printList.size());
    if (m_options.format == cpf::kAddressBook) {
        AddressBookMetrics metrics;
        metrics.pageHeight = height;
        metrics.lineHeight = CharHeight(dc, kFontBody);
        metrics.boldHeight = CharHeight(dc, kFontBold);
        metrics.headingHeight = CharHeight(dc, kFontHeading);
        metrics.smallHeight = CharHeight(dc, kFontSmall);
        m_itemsPerPage = AddressBookItemsPerPage(metrics, m_options);
        // Rounds up: 17 contacts at 8 to a page give (17 + 7) / 8 = 3 pages.
        m_pageCount = std::max(1, (n + m_itemsPerPage - 1) / m_itemsPerPage);
    } else if (m_options.format == cpf::kDetailedReport && m_report) {
        m_report->Layout(dc, m_printList, m_fonts, height, std::abs(page.cx));
        m_pageCount = std::max(1, m_report->PageCount());
    }
    info.SetMaxPage(m_pageCount);
    // A range asked for before the count was known is cut to it: with 4 pages, 2 to 9 becomes 2 to
    // 4 and 6 to 9 becomes 4 to 4.
    if (info.GetFromPage() > m_pageCount || info.GetToPage() > m_pageCount)
        info.SetPageRange(std::min(info.GetFromPage(), m_pageCount), m_pageCount);
    dc.RestoreDC(saved);
}

// Sets the mapping mode again, since OnBeginPrinting restored the DC. PrintLabel and
// PrintEnvelopePage select no font themselves and draw with the body font chosen here.
void CContactPrintView::OnPrepareDC(CDC& dc, CPrintInfo* info)
{
    if (info == nullptr)
        return;
    dc.SetMapMode(m_options.format == cpf::kDetailedReport ? MM_TEXT : MM_LOENGLISH);
    SelectPrintFont(dc, kFontBody);
}

void CContactPrintView::OnPrint(CDC& dc, CPrintInfo& info)
{
    switch (m_options.format) {
    case cpf::kAddressBook: PrintAddressBookPage(dc, info); break;
    case cpf::kLabels: PrintLabelsPage(dc, info); break;
    case cpf::kEnvelopes: PrintEnvelopePage(dc, info); break;
    case cpf::kDetailedReport:
        if (m_report)
            m_report->PrintPage(dc, info, m_fonts);
        break;
    default: break;
    }
}

void CContactPrintView::OnEndPrinting(CDC& dc, CPrintInfo& info)
{
    (void)dc;
    (void)info;
    // The fonts were made for this job's DC. Clearing m_prepared below makes the next job rebuild
    // its list and counts.
    m_fonts.clear();
    if (m_report)
        m_report->DeletePages();
    m_prepared = false;
}

// PrintLabel passes the same country and address options to PostalLineCount; the two must agree,
// or the wrong lines would count as postal.
std::string CContactPrintView::SummaryText(const CContact& contact) const
{
    return contact.GetSummaryText(m_options.showSalutation != 0, m_options.showCountry != 0, m_options.address == 1);
}

// Units are hundredths of an inch with y falling from the top edge, so moving down means
// subtracting. m_itemsPerPage from OnBeginPrinting decides which slice of m_printList the page
// takes.
void CContactPrintView::PrintAddressBookPage(CDC& dc, CPrintInfo& info)
{
    const int32_t page = info.m_nCurPage;
    const int32_t h = CharHeight(dc, kFontBody);
    const int32_t h18 = CharHeight(dc, kFontHeading);
    int32_t y = -50;
    if (m_options.showHeaders) {
        const bool main = !m_options.headers.MainHeader.empty();
        if (main) {
            SelectPrintFont(dc, kFontHeading);
            dc.TextOut(25, -50, m_options.headers.MainHeader);
            y = -50 - h18;
        }
        if (!m_options.headers.SubHeader.empty()) {
            const int32_t h11 = CharHeight(dc, kFontSmall);
            SelectPrintFont(dc, kFontSmall);
            dc.TextOut(25, y - h11, m_options.headers.SubHeader);
            // Leaves a heading's height free below the sub header, as the branch below does under
            // a lone main header.
            y -= h11 + h18;
        } else if (main) {
            y -= h18;
        }
    }
    CSize drawing{info.m_rectDraw.Width(), info.m_rectDraw.Height()};
    dc.DPtoLP(&drawing);
    // Start of the phone column. For a width of 800 it is 360 + 55 = 415, so the left column runs
    // from 55 to 405.
    const int32_t x2 = (drawing.cx - 80) / 2 + 55;
    const int32_t right = drawing.cx - 25;
    // Each text keeps to its column: a long company name or address must
    // not run under the phone numbers, and one cut there ends in "..." (a
    // record has a fixed number of lines, often all taken, so the rest
    // cannot wrap onto a line of its own). The band is a line and more high.
    const auto writeIn = [&](int32_t x, int32_t limit, int32_t top, const std::string& text) {
        const int saved = dc.SaveDC();
        dc.IntersectClipRect(CRect(x, top + h, limit, top - 2 * std::max(h, h18)));
        RECT box{x, top, limit, top - h};
        dc.DrawText(text, box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_END_ELLIPSIS);
        dc.RestoreDC(saved);
    };
    const auto writeLeft = [&](int32_t top, const std::string& text) { writeIn(55, x2 - 10, top, text); };
    const auto writeRight = [&](int32_t top, const std::string& text) { writeIn(x2, right, top, text); };

    // At 8 to a page, page 3 starts at index 16.
    const size_t first = static_cast<size_t>(std::max(0, page - 1)) * static_cast<size_t>(m_itemsPerPage);
    std::string letter = "A";
    // Makes the first record of a page print its letter, even when it is A, the starting value
    // above.
    bool headingOnPage = false;
    const std::string phoneFormats[4] = {LoadStringResource(180), LoadStringResource(181), LoadStringResource(182),
                                         LoadStringResource(183)};
    for (size_t index = first; index < m_printList.size() && index < first + static_cast<size_t>(m_itemsPerPage);
         ++index) {
        TAutoPtr<CContact> contact;
        contact.Reset(m_service.GetContact(m_printList[index]));
        if (!contact)
            continue;
        const std::string key = AddressBookLetter(*contact);
        if (key != letter || !headingOnPage) {
            letter = key;
            headingOnPage = true;
            SelectPrintFont(dc, kFontHeading);
            dc.TextOut(25, y, letter);
            y -= h18;
        } else {
            y -= h;
        }
        dc.MoveTo(25, y);
        dc.LineTo(right, y);

        std::vector<std::string> lines = SummaryLines(SummaryText(*contact));
        // Exactly six lines, so that the fixed indexes 0 to 5 below exist; missing ones are drawn
        // as empty text.
        lines.resize(6);
        const std::string phones[4] = {contact->BusinessPh, contact->HomePh, contact->MobilePh, contact->Fax};
        SelectPrintFont(dc, kFontBold);
        writeLeft(y - 2, lines[0]);
        SelectPrintFont(dc, kFontBody);
        writeRight(y - 2, FormatText(phoneFormats[0], {phones[0]}));
        y -= h + 2;
        for (int line = 1; line <= 4; ++line) {
            writeLeft(y, lines[static_cast<size_t>(line)]);
            writeRight(y, line < 4 ? FormatText(phoneFormats[line], {phones[line]}) : contact->Email);
            y -= h;
        }
        if (m_options.showCountry) {
            writeLeft(y, lines[5]);
            y -= h;
        }
    }
}

void CContactPrintView::PrintLabelsPage(CDC& dc, CPrintInfo& info)
{
    const int32_t page = info.m_nCurPage;
    const int32_t start = FirstLabelPlace(m_options.startRow, m_options.startColumn);
    size_t index = 0;
    int32_t place = start;
    // Column 1 starts at 275 - 231 = 44 and column 2 at 319; row 1 starts at -50 and row 3 at
    // -250.
    int32_t left = 275 * std::clamp(m_options.startColumn, 1, 3) - 231;
    int32_t top = 50 - 100 * std::clamp(m_options.startRow, 1, 10);
    if (page > 1) {
        // Skips the contacts of the sheets before. With 30 to a sheet and a start at place 4, page
        // 2 begins at index 27 and page 3 at 57.
        index = static_cast<size_t>(cpf::kLabelsPerSheet + 1 - start) +
                static_cast<size_t>(page - 2) * static_cast<size_t>(cpf::kLabelsPerSheet);
        place = 1;
        left = 44;
        top = -50;
    }
    for (; index < m_printList.size() && place <= cpf::kLabelsPerSheet; ++index, ++place) {
        TAutoPtr<CContact> contact;
        contact.Reset(m_service.GetContact(m_printList[index]));
        // A contact that no longer loads leaves its place blank, so the labels after it stay where
        // the page count expects them.
        if (contact)
            PrintLabel(dc, *contact, left, top);
        if (place % 3 != 0) {
            left += 275;
        } else {
            top -= 100;
            left = 44;
        }
    }
}

// Draws the block in one go when its wrapped lines fit, else line by line with the rows that
// LabelLineRows hands out. Measuring and drawing both use the font selected in the DC.
void CContactPrintView::PrintLabel(CDC& dc, const CContact& contact, int32_t left, int32_t top) const
{
    constexpr int32_t kWidth = 238;
    constexpr int32_t kHeight = 100;
    const std::string text = SummaryText(contact);
    const std::vector<std::string> lines = SummaryLines(text);
    std::vector<int32_t> wanted;
    int32_t total = 0;
    for (const std::string& line : lines) {
        // A line counts as one row at least, even if the breaking returns none.
        wanted.push_back(std::max<int32_t>(1, static_cast<int32_t>(BreakTextLines(dc, line, kWidth).size())));
        total += wanted.back();
    }
    TEXTMETRIC metrics;
    dc.GetTextMetrics(&metrics);
    // Keeps the next line from dividing by zero. With a height of 17 a label has 100 / 17 = 5
    // rows.
    const int32_t h = std::max<int32_t>(1, metrics.tmHeight);
    const int32_t rows = kHeight / h;
    if (total <= rows) {
        RECT box{left, top, left + kWidth, top - kHeight};
        dc.DrawText(text, box, DT_WORDBREAK | DT_NOPREFIX);
        return;
    }
    // Too long for the label: the postal lines keep their rows, the lines
    // above are cut, and a cut line ends in "..." as in the address book.
    // A line left without a row joins the one above it, so that its cut
    // shows.
    const std::vector<int32_t> given = LabelLineRows(
        wanted, PostalLineCount(contact, m_options.showCountry != 0, m_options.address == 1), rows);
    int32_t y = top;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (given[i] == 0)
            continue;
        std::string shown = lines[i];
        // With rows 1, 0, 1, 1 the first box gets the first two lines joined by a comma, and the
        // loop stops at the next line that has a row.
        for (size_t next = i + 1; next < lines.size() && given[next] == 0; ++next)
            shown += ", " + lines[next];
        // Half a line of room more: whole rows only are drawn.
        RECT box{left, y, left + kWidth, y - given[i] * h - h / 2};
        dc.DrawText(shown, box, DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS | DT_NOPREFIX);
        // Moves down by the rows granted and not by the taller box, so the lines stay evenly
        // spaced.
        y -= given[i] * h;
    }
}

void CContactPrintView::PrintEnvelopePage(CDC& dc, CPrintInfo& info)
{
    const int32_t page = info.m_nCurPage;
    // One contact to a page, so page 1 is index 0. The check also covers the single page of an
    // empty list.
    if (page < 1 || static_cast<size_t>(page) > m_printList.size())
        return;
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(m_printList[static_cast<size_t>(page - 1)]));
    if (!contact)
        return;
    const std::string text = SummaryText(*contact);
    RECT box{400, -212, 550, -412};
    if (!m_rotated) {
        dc.DrawText(text, box, DT_WORDBREAK | DT_NOPREFIX);
        return;
    }
    // Each line starts 4 inches below the top and runs up to the top of the
    // sheet: a longer one wraps onto the next line of the block, as a label
    // wraps in its box, and the block is measured as wrapped.
    constexpr int32_t kEnvelopeRun = 400;
    // Broken at the same width as the box measured below, so the number of lines and the measured
    // height belong together.
    const std::vector<std::string> lines = BreakTextLines(dc, text, kEnvelopeRun);
    box = RECT{400, -212, 400 + kEnvelopeRun, -412};
    // DT_CALCRECT draws nothing and moves the bottom of the box to fit the text.
    dc.DrawText(text, box, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    // Must come before the division by the number of lines.
    if (lines.empty())
        return;
    CSize drawing{info.m_rectDraw.Width(), 0};
    dc.DPtoLP(&drawing);
    const int32_t height = box.top - box.bottom;
    const int32_t step = height / static_cast<int32_t>(lines.size());
    // The text runs upward: a reader turns the sheet clockwise, so the
    // first line stands at the left.
    int32_t x = drawing.cx / 2 - height - 12;
    for (const std::string& line : lines) {
        dc.TextOut(x, -400, line);
        x += step;
    }
}
