// Contact printing over a real cache: the print list, the page counts of
// every format (checked in PDF files at 300 dpi on Letter paper), the exact
// places of labels, envelopes and turned lines on recorded pages, and the
// detailed report's linked events, page breaks and footer.
#include "contacts/ContactPrint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>

#include <QFontMetricsF>
#include <QPdfWriter>

#include "contacts/DetailedContactReport.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/DateTime.h"
#include "model/RecurringInfo.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleEventInfo.h"
#include "platform/ui/PointFont.h"
#include "printing/PrintingView.h"
#include "printing/TextLayout.h"
#include "tests/cache/support/ServiceFixture.h"
#include "tests/printing/support/PrintRecording.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

constexpr int64_t kPrintDay = 1767571200;  // Monday 5 January 2026, 00:00
constexpr int64_t kPrintDaySeconds = 86400;
constexpr int64_t kPrintClockNow = kPrintDay + 9 * 3600 + 30 * 60;

// Whether all of a text shows, but for a pixel of rounding either way.
bool Whole(const DrawnText& text)
{
    return text.shown.width() >= text.extent.width() - 1 && text.shown.height() >= text.extent.height() - 1;
}

class ContactPrintTest : public ServiceTest {
protected:
    ContactPrintTest()
    {
        TestQtApp();
        owner = AddName("ann");
        options.font.SetFaceName("Liberation Serif");
        options.startDate = CDateTime(kPrintDay);
        options.endDate = CDateTime(kPrintDay + 2 * kPrintDaySeconds + kPrintDaySeconds - 1);
        previousClock = SetPrintClock([] { return kPrintClockNow; });
    }
    ~ContactPrintTest() override { SetPrintClock(previousClock); }

    int32_t Contact(const std::string& last, const std::string& first = "", const std::string& company = "")
    {
        TAutoPtr<CContact> contact;
        contact.Reset(testobjects::NewContact(service, owner));
        contact->LastName = last;
        contact->FirstName = first;
        contact->CompanyName = company;
        contact->Address1 = "1 Main Street";
        contact->City = "Springfield";
        contact->BusinessPh = "555-0100";
        EXPECT_TRUE(service.AddContact(*contact));
        listed.push_back(contact->GetID());
        return contact->GetID();
    }

    void Edit(int32_t id, const std::function<void(CContact&)>& edit)
    {
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContact(id));
        ASSERT_TRUE(contact);
        edit(*contact);
        ASSERT_TRUE(service.UpdateContact(*contact));
    }

    std::unique_ptr<CContactPrintView> View(int32_t format)
    {
        options.format = format;
        options.records = 2;
        ContactPrintScope scope;
        scope.collectListed = [this](CIDList& ids, bool) { ids = listed; };
        return std::make_unique<CContactPrintView>(service, options, std::move(scope));
    }

    // The view printed into a Letter PDF at 300 dpi; the file's path.
    std::string Pdf(CContactPrintView& view, const std::string& name, bool landscape = false)
    {
        const std::string path = TempPdfPath(name);
        {
            std::unique_ptr<QPdfWriter> writer = MakePdfWriter(path, 300, 850, 1100, 25, landscape);
            view.Prepare();
            EXPECT_TRUE(PrintViewToDevice(view, *writer));
        }
        SavePagePng(PdfPageImage(path, 1, 60), name);
        return path;
    }

    // Page of the view drawn on a recorded Letter page (inset 0.25 inch).
    std::unique_ptr<CRecordedPage> Record(CContactPrintView& view, int page, bool landscape = false, int dpi = 300)
    {
        auto recorded = landscape ? std::make_unique<CRecordedPage>(3150, 2400, 300, 300) : MakeLetterPage(dpi);
        CDC dc(recorded.get());
        dc.SetPrinter(true);
        CPrintInfo info;
        info.m_rectDraw = CRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
        view.OnBeginPrinting(dc, info);
        info.m_nCurPage = page;
        view.OnPrepareDC(dc, &info);
        view.OnPrint(dc, info);
        view.OnEndPrinting(dc, info);
        return recorded;
    }

    // The texts of a recorded page in drawing order, each with where its
    // first character starts and its last ends on the page (device pixels).
    struct PlacedText {
        std::string text;
        QPointF start;
        QPointF end;
    };
    static std::vector<PlacedText> PlacedTexts(const CRecordedPage& page)
    {
        std::vector<PlacedText> placed;
        for (const CRecordedPage::Op& op : page.Ops()) {
            if (op.kind != CRecordedPage::Kind::Text)
                continue;
            const QTransform& turn = page.StateOf(op).transform;
            const double advance = QFontMetricsF(op.font, &page).horizontalAdvance(op.text);
            placed.push_back({op.text.toStdString(), turn.map(op.at), turn.map(op.at + QPointF(advance, 0))});
        }
        return placed;
    }

    int32_t owner = 0;
    CIDList listed;
    ContactPrintOptions options;
    PrintClock previousClock;
};

// ---- page counts -----------------------------------------------------------

TEST(ContactPrintPages, LabelSheetsFromAnyStartPlace)
{
    struct Case {
        int32_t count, row, column, pages;
    };
    const Case cases[] = {
        {0, 1, 1, 1},  {29, 1, 2, 1}, {30, 1, 2, 2},  {30, 1, 1, 1},  {31, 1, 1, 2}, {60, 1, 1, 2},
        {61, 1, 1, 3}, {1, 10, 3, 1}, {2, 10, 3, 2},  {31, 10, 3, 2}, {32, 10, 3, 3},
        // Out of range (a damaged state file): held to the sheet.
        {30, 0, 0, 1}, {2, 11, 4, 2},
    };
    for (const Case& each : cases)
        EXPECT_EQ(LabelPageCount(each.count, each.row, each.column), each.pages)
            << each.count << " from " << each.row << "," << each.column;
}

// An address block too long for its label: the postal lines (city and
// postal code, country) keep a row each, the lines above share the rest
// from the top.
TEST(ContactPrintPages, LabelRowsKeepThePostalLines)
{
    struct Case {
        std::vector<int32_t> wanted;
        size_t postal;
        int32_t rows;
        std::vector<int32_t> given;
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, 1, 6, {1, 1, 1, 1}},
        {{1, 1, 3, 1, 1}, 1, 6, {1, 1, 2, 1, 1}},
        {{1, 4, 1, 1, 1}, 2, 6, {1, 2, 1, 1, 1}},
        {{1, 1, 2, 1, 1}, 1, 3, {1, 1, 0, 0, 1}},
        {{1, 3}, 1, 2, {1, 1}},
        {{1, 2, 2}, 0, 3, {1, 1, 1}},
        {{1, 1}, 1, 0, {0, 0}},
        {{}, 0, 6, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelLineRows(c.wanted, c.postal, c.rows), c.given)
            << ::testing::PrintToString(c.wanted) << " in " << c.rows;
}

TEST(ContactPrintPages, AddressBookHoldsAtLeastOneRecord)
{
    ContactPrintOptions options;
    options.showHeaders = 1;
    options.headers.MainHeader = "Main";
    options.headers.SubHeader = "Sub";
    AddressBookMetrics metrics{1025, 17, 17, 25, 15};
    // 1025 - 75 - 50 - 15 = 885 over 4 x 17 + 25 + 17 + 2 = 112.
    EXPECT_EQ(AddressBookItemsPerPage(metrics, options), 7);
    options.showCountry = 1;  // 129 a record
    EXPECT_EQ(AddressBookItemsPerPage(metrics, options), 6);
    options.showHeaders = 0;  // 950 / 129
    EXPECT_EQ(AddressBookItemsPerPage(metrics, options), 7);
    metrics.pageHeight = 100;
    EXPECT_EQ(AddressBookItemsPerPage(metrics, options), 1);
}

TEST_F(ContactPrintTest, AddressBookSortsStablyByLastThenFirstName)
{
    const int32_t smithB = Contact("smith", "Bob");
    const int32_t adams = Contact("Adams", "Zed");
    const int32_t smithA = Contact("Smith", "al");
    const int32_t twin1 = Contact("Twin", "Tom");
    const int32_t twin2 = Contact("twin", "tom");
    const int32_t onlyFirst = Contact("", "Carla");
    const int32_t company = Contact("", "", "Zenith Corp");
    std::unique_ptr<CContactPrintView> view = View(contactprint::kAddressBook);
    view->Prepare();
    // Equal keys: the later one first.
    EXPECT_EQ(view->PrintList(), (CIDList{adams, onlyFirst, smithA, smithB, twin2, twin1, company}));
}

TEST_F(ContactPrintTest, PrintListDropsContactsThatDoNotLoad)
{
    const int32_t first = Contact("Able");
    listed.push_back(999999);
    const int32_t second = Contact("Baker");
    for (int32_t format : {contactprint::kAddressBook, contactprint::kLabels, contactprint::kEnvelopes}) {
        std::unique_ptr<CContactPrintView> view = View(format);
        view->Prepare();
        EXPECT_EQ(view->PrintList(), (CIDList{first, second})) << format;
    }
    // The current record when nothing is selected: nothing to print, one
    // page of headers only.
    ContactPrintScope none;
    options.records = 0;
    CContactPrintView current(service, options, none);
    const std::string path = TempPdfPath("contacts-none");
    {
        std::unique_ptr<QPdfWriter> writer = MakePdfWriter(path, 300);
        current.Prepare();
        EXPECT_TRUE(current.PrintList().empty());
        ASSERT_TRUE(PrintViewToDevice(current, *writer));
    }
    EXPECT_EQ(PdfPageCount(path), 1);
}

TEST(ContactPrintLetters, FirstCharacterUpperCased)
{
    struct Case {
        const char *last, *first, *company, *letter;
    };
    const Case cases[] = {{"  émile", "", "", "É"}, {"", " zoe", "", "Z"}, {"", "", "\tacme", "A"}, {"", "", "", ""},
                          {"Ørsted", "Hans", "", "Ø"}};
    for (const Case& each : cases) {
        CContact contact;
        contact.LastName = each.last;
        contact.FirstName = each.first;
        contact.CompanyName = each.company;
        EXPECT_EQ(AddressBookLetter(contact), each.letter) << each.last << each.first << each.company;
    }
}

// ---- PDF files -------------------------------------------------------------

TEST_F(ContactPrintTest, LabelsFromRowOneColumnTwoInPdf)
{
    for (int i = 0; i < 29; ++i)
        Contact("Label" + std::to_string(i));
    options.startRow = 1;
    options.startColumn = 2;
    std::unique_ptr<CContactPrintView> view = View(contactprint::kLabels);
    EXPECT_EQ(PdfPageCount(Pdf(*view, "contacts-labels-29")), 1);
    Contact("Label29");
    view = View(contactprint::kLabels);
    const std::string path = Pdf(*view, "contacts-labels-30");
    EXPECT_EQ(PdfPageCount(path), 2);
    // The 30th label alone on the second sheet.
    EXPECT_NE(PdfText(path, 2, 2).find("Label29"), std::string::npos);
    EXPECT_EQ(PdfText(path, 2, 2).find("Label28"), std::string::npos);
}

// A street line that wraps over the label's rows is cut with "...", and the
// lines after it, the city and postal code line above all, stay on the label.
TEST_F(ContactPrintTest, ALongAddressKeepsItsCityLineOnTheLabel)
{
    const int32_t id = Contact("Kirchhoff-Wendtland", "Hannelore", "Bayerische Versorgungskammer");
    Edit(id, [](CContact& c) {
        c.Address1 = "Gewerbegebiet Nord, Anlieferung \xC3\xBC" "ber die Einfahrt an der Schlei\xC3\x9F" "heimer "
                     "Stra\xC3\x9F" "e 512";
        c.Address2 = "R\xC3\xBC" "ckseite (Tor 4)";
        c.City = "M\xC3\xBC" "nchen";
        c.Zipcode = "80331";
    });
    Contact("Short", "Sam");
    options.startRow = 1;
    options.startColumn = 1;
    std::unique_ptr<CContactPrintView> view = View(contactprint::kLabels);
    view->Prepare();
    // The first label's box: 0.50 to 1.50 inches down the printable area,
    // 300 dpi; the second label beside it keeps its whole address.
    const std::vector<RecordedText> texts = TextsOf(*Record(*view, 1));
    std::vector<std::string> first;
    for (const RecordedText& text : texts) {
        if (text.x > 275 * 3)
            continue;
        first.push_back(text.text);
        EXPECT_GT(text.baseline, 150) << text.text;
        EXPECT_LT(text.baseline, 450) << text.text << " is below the label";
    }
    const auto has = [&first](const std::string& line) {
        return std::find(first.begin(), first.end(), line) != first.end();
    };
    EXPECT_TRUE(has("Hannelore Kirchhoff-Wendtland")) << ::testing::PrintToString(first);
    EXPECT_TRUE(has("Bayerische Versorgungskammer"));
    EXPECT_TRUE(has("R\xC3\xBC" "ckseite (Tor 4)"));
    EXPECT_TRUE(has("M\xC3\xBC" "nchen 80331"));
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const std::string& line) {
        return line.ends_with("...");
    })) << "the cut street line is marked";
    EXPECT_NE(FindText(texts, "Sam Short"), nullptr);
    EXPECT_NE(FindText(texts, "Springfield"), nullptr);

    const std::string text = PdfText(Pdf(*view, "contacts-labels-long-address"), 1, 1);
    EXPECT_NE(text.find("M\xC3\xBC" "nchen 80331"), std::string::npos) << text;
    EXPECT_NE(text.find("R\xC3\xBC" "ckseite (Tor 4)"), std::string::npos);
    EXPECT_NE(text.find("..."), std::string::npos);
}

TEST_F(ContactPrintTest, AddressBookPagesFollowTheFontHeights)
{
    options.showHeaders = 1;
    options.headers.MainHeader = "Our Contacts";
    options.pointSize = 100;
    // The records a page holds, from the fonts' heights on the PDF device.
    int32_t perPage = 0;
    {
        const std::string probe = TempPdfPath("contacts-probe");
        std::unique_ptr<QPdfWriter> writer = MakePdfWriter(probe, 300);
        CDC dc(writer.get());
        dc.SetMapMode(MM_LOENGLISH);
        auto height = [&](int32_t size, int32_t weight) {
            LOGFONT font = options.font;
            font.lfHeight = size;
            font.lfWeight = weight;
            dc.SelectObject(CreatePointFontIndirect(font, &dc));
            TEXTMETRIC metrics;
            dc.GetTextMetrics(&metrics);
            return metrics.tmHeight;
        };
        const int32_t page = 1100 - 50;  // Letter less the margins, hundredths
        const int32_t h18 = height(180, 700);
        perPage = (page - 75 - 2 * h18) / (4 * height(100, 400) + h18 + height(100, 700) + 2);
    }
    ASSERT_GT(perPage, 2);
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int i = 0; i < 2 * perPage + 1; ++i)
        Contact(std::string(1, letters[i % 26]) + "name" + std::to_string(i));
    std::unique_ptr<CContactPrintView> view = View(contactprint::kAddressBook);
    const std::string path = Pdf(*view, "contacts-addressbook");
    EXPECT_EQ(view->ItemsPerPage(), perPage);
    EXPECT_EQ(PdfPageCount(path), 3);
    const std::string first = PdfText(path, 1, 1);
    EXPECT_NE(first.find("Our Contacts"), std::string::npos);
    EXPECT_NE(first.find("Bus: 555-0100"), std::string::npos);
    EXPECT_NE(first.find("Aname0"), std::string::npos);
}

TEST_F(ContactPrintTest, AddressBookStartsEachPageWithALetterHeading)
{
    options.showHeaders = 0;
    for (int i = 0; i < 40; ++i)
        Contact("Miller" + std::to_string(100 + i));
    std::unique_ptr<CContactPrintView> view = View(contactprint::kAddressBook);
    view->Prepare();
    std::unique_ptr<CRecordedPage> second = Record(*view, 2);
    const std::vector<RecordedText> texts = TextsOf(*second);
    ASSERT_FALSE(texts.empty());
    // The letter continues from page 1, and still heads page 2 at the top.
    EXPECT_EQ(texts.front().text, "M");
    EXPECT_NEAR(texts.front().x, 75, 1);
    int headings = 0;
    for (const RecordedText& text : texts)
        headings += text.text == "M" ? 1 : 0;
    EXPECT_EQ(headings, 1);
}

TEST_F(ContactPrintTest, AddressBookTextsKeepToTheirColumns)
{
    // The ink from just left of the phone column to the page's right edge:
    // the same with a short company name as with one longer than its column.
    const auto inkRight = [&](const std::string& company) {
        listed.clear();
        Contact("Long", "Lou", company);
        std::unique_ptr<CContactPrintView> view = View(contactprint::kAddressBook);
        view->Prepare();
        std::unique_ptr<CRecordedPage> page = Record(*view, 1);
        const std::vector<RecordedText> texts = TextsOf(*page);
        const RecordedText* bus = FindText(texts, "Bus: ");
        EXPECT_NE(bus, nullptr);
        const QImage image = RenderPage(*page);
        int ink = 0;
        for (int y = 0; bus != nullptr && y < image.height(); ++y)
            for (int x = static_cast<int>(bus->x) - 25; x < image.width(); ++x)
                ink += image.pixelColor(x, y).lightness() < 128 ? 1 : 0;
        return ink;
    };
    const int shortName = inkRight("Acme");
    EXPECT_GT(shortName, 0);
    EXPECT_EQ(inkRight(std::string(40, 'W') + " Worldwide Holdings Incorporated"), shortName);
}

TEST_F(ContactPrintTest, DetailedReportDateTimeColumnHoldsTheWidestRangeOnOneLine)
{
    const int32_t id = Contact("Time", "Tess");
    const int32_t standup = AddEvent({owner}, kPrintDay + 10 * 3600 + 1800, 1800, "Standup");
    Edit(id, [&](CContact& contact) { contact.LinkedEventIDs = CIDList{standup}; });
    // Every column, so that the Date/Time column's weight leaves it narrow.
    options.showStartTime = options.showEndTime = options.showDuration = options.showScheduledBy = 1;
    options.showAgenda = options.showLabel = options.showKeyword = options.showNames = options.showContacts = 1;
    std::unique_ptr<CContactPrintView> view = View(contactprint::kDetailedReport);
    view->Prepare();
    const std::vector<RecordedText> texts = TextsOf(*Record(*view, 1));
    const std::string range =
        CDateTime(kPrintDay + 10 * 3600 + 1800).FormatTime() + "-" + CDateTime(kPrintDay + 11 * 3600).FormatTime();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const RecordedText& t) { return t.text == range; }))
        << range;
}

// A range whose ends are the two copies of New York's repeated 1:00 says
// so at each end, and still on one line.
TEST_F(ContactPrintTest, DetailedReportDateTimeColumnHoldsAMarkedRangeOnOneLine)
{
    struct Case {
        const char* zone;
        int64_t start, end;  // UTC
        const char* range;
    };
    const Case cases[] = {
        {"America/New_York", 1825563600, 1825567200, "01:00 AM EDT-01:00 AM EST"},  // 7 November 2027
        // From the first midnight to the second, written as its end instant reads.
        {"America/Havana", 1825560000, 1825563600, "12:00 AM GMT-4-12:00 AM GMT-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const ScopedTimeZone zone(c.zone);
        const int32_t id = Contact("Time", "Tess");
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({owner}, kPrintDay, 3600, "Night round"));
        CScheduleEventInfo& info = event->GetInfo();
        info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
        info.SetTimes(c.start, c.end);
        info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        ASSERT_TRUE(service.AddEvent(*event));
        Edit(id, [&](CContact& contact) { contact.LinkedEventIDs = CIDList{event->GetID()}; });
        const int64_t day = UtcToLocalSeconds(c.start) / kPrintDaySeconds * kPrintDaySeconds;
        options.startDate = CDateTime(day);
        options.endDate = CDateTime(day + kPrintDaySeconds - 1);
        // Every column, so that the Date/Time column's weight leaves it narrow.
        options.showStartTime = options.showEndTime = options.showDuration = options.showScheduledBy = 1;
        options.showAgenda = options.showLabel = options.showKeyword = options.showNames = options.showContacts = 1;
        listed.clear();
        listed.push_back(id);
        std::unique_ptr<CContactPrintView> view = View(contactprint::kDetailedReport);
        view->Prepare();
        const std::vector<RecordedText> texts = TextsOf(*Record(*view, 1));
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const RecordedText& t) { return t.text == c.range; }))
            << c.range;
    }
}

// Linked events in the two copies of New York's repeated hour, the second
// copy's clock time the earlier: the day lists them in the order they come.
TEST_F(ContactPrintTest, DetailedReportListsTheRepeatedHourInTheOrderItComes)
{
    const ScopedTimeZone newYork("America/New_York");
    const int64_t firstHalfPastOne = 1825565400;  // 2027-11-07 05:30 UTC, 1:30 EDT
    const int64_t secondTenPastOne = 1825567800;  // 06:10 UTC, 1:10 EST
    const int32_t id = Contact("Night", "Nell");
    CIDList linked;
    for (const auto& [title, utc] :
         {std::pair{"Second copy round", secondTenPastOne}, std::pair{"First copy round", firstHalfPastOne}}) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({owner}, kPrintDay, 900, title));
        CScheduleEventInfo& info = event->GetInfo();
        info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
        info.SetTimes(utc, utc + 900);
        info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        ASSERT_TRUE(service.AddEvent(*event));
        linked.Add(event->GetID());
    }
    Edit(id, [&](CContact& contact) { contact.LinkedEventIDs = linked; });
    const int64_t day = UtcToLocalSeconds(firstHalfPastOne) / kPrintDaySeconds * kPrintDaySeconds;
    options.startDate = CDateTime(day);
    options.endDate = CDateTime(day + kPrintDaySeconds - 1);
    std::unique_ptr<CContactPrintView> view = View(contactprint::kDetailedReport);
    const std::string text = PdfText(Pdf(*view, "contacts-detailed-repeated-hour"));
    const size_t first = text.find("First copy round");
    const size_t second = text.find("Second copy round");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second) << text;
}

// ---- exact places ----------------------------------------------------------

TEST_F(ContactPrintTest, LabelBoxesOnTheSheet)
{
    for (int i = 0; i < 3; ++i)
        Contact("Box" + std::to_string(i));
    options.startRow = 10;
    options.startColumn = 3;
    std::unique_ptr<CContactPrintView> view = View(contactprint::kLabels);
    view->Prepare();
    ASSERT_EQ(view->PageCount(), 2);
    // The last place of the first sheet: left 275 x 3 - 231 = 594, top
    // 50 - 1000 = -950 hundredths; at 300 dpi.
    const std::vector<RecordedText> first = TextsOf(*Record(*view, 1));
    const RecordedText* box0 = FindText(first, "Box0");
    ASSERT_NE(box0, nullptr);
    EXPECT_NEAR(box0->x, 594 * 3, 2);
    EXPECT_EQ(FindText(first, "Box1"), nullptr);
    // The second sheet from its top left (44, -50), then the next column.
    const std::vector<RecordedText> second = TextsOf(*Record(*view, 2));
    const RecordedText* box1 = FindText(second, "Box1");
    const RecordedText* box2 = FindText(second, "Box2");
    ASSERT_NE(box1, nullptr);
    ASSERT_NE(box2, nullptr);
    EXPECT_NEAR(box1->x, 44 * 3, 2);
    EXPECT_NEAR(box2->x, (44 + 275) * 3, 2);
    EXPECT_NEAR(box1->baseline, box2->baseline, 0.5);
    EXPECT_GT(box1->baseline, 150);
    EXPECT_LT(box1->baseline, 150 + 100);
}

TEST_F(ContactPrintTest, EnvelopeBoxInLandscapeAndTurnedLinesInPortrait)
{
    const int32_t id = Contact("Envelope", "Eve");
    std::unique_ptr<CContactPrintView> view = View(contactprint::kEnvelopes);
    view->Prepare();
    // Landscape: the box at 4.00 x 2.12 inches, 1.50 inch wide.
    const std::vector<RecordedText> flat = TextsOf(*Record(*view, 1, true));
    ASSERT_FALSE(flat.empty());
    for (const RecordedText& text : flat) {
        EXPECT_NEAR(text.x, 1200, 1) << text.text;
        EXPECT_GT(text.baseline, 636);
    }
    EXPECT_LE(flat.back().baseline, 1236 + 40);

    // Portrait: every line starts 4.00 inches below the top and runs up;
    // the lines step right, the first at the left.
    std::unique_ptr<CRecordedPage> upright = Record(*view, 1);
    std::vector<std::pair<double, std::string>> lines;
    for (const CRecordedPage::Op& op : upright->Ops()) {
        if (op.kind != CRecordedPage::Kind::Text)
            continue;
        const QTransform& turn = upright->StateOf(op).transform;
        // A quarter turn counter-clockwise on the page.
        EXPECT_NEAR(turn.m12(), -1.0, 1e-6);
        EXPECT_NEAR(turn.m21(), 1.0, 1e-6);
        const QPointF at = turn.map(op.at);
        const QPointF top = turn.map(op.at - QPointF(0, 10));
        EXPECT_LT(top.x(), at.x());  // the glyphs' tops face left
        lines.emplace_back(at.x(), op.text.toStdString());
    }
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContact(id));
    ASSERT_GE(lines.size(), 2u);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_GT(lines[i].first, lines[i - 1].first);
    EXPECT_EQ(lines.front().second, "Eve Envelope");
}

TEST_F(ContactPrintTest, EnvelopeLinesWrapWithinTheSheet)
{
    // Longer than the 4 inches from the address up to the top of a portrait
    // sheet, and than the 1.50 inch box of a landscape one.
    const std::string company =
        "Consolidated Amalgamated Holdings and Worldwide Trading Company of the Northern and Southern Counties";
    Contact("Envelope", "Eve", company);
    std::unique_ptr<CContactPrintView> view = View(contactprint::kEnvelopes);
    view->Prepare();
    const auto squeezed = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    };
    for (bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        std::unique_ptr<CRecordedPage> page = Record(*view, 1, landscape);
        const QRectF sheet(0, 0, page->width(), page->height());
        std::string all;
        std::vector<std::string> lines;
        for (const PlacedText& text : PlacedTexts(*page)) {
            EXPECT_TRUE(sheet.contains(text.start) && sheet.contains(text.end))
                << "\"" << text.text << "\" runs from " << text.start.x() << "," << text.start.y() << " to "
                << text.end.x() << "," << text.end.y();
            all += text.text;
            lines.push_back(text.text);
        }
        // Every word once, in order, and the lines around the company whole.
        EXPECT_EQ(squeezed(all), squeezed("Eve Envelope" + company + "1 Main StreetSpringfield"));
        EXPECT_GT(lines.size(), 4u);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "1 Main Street"), lines.end());
    }
}

TEST_F(ContactPrintTest, AddressBookMarksATextCutAtThePhoneColumn)
{
    const std::string longText = "Consolidated Amalgamated Holdings and Worldwide Trading Company Incorporated";
    struct Case {
        const char* name;
        std::string company;
        std::string street;
    };
    const Case cases[] = {
        {"short company", "Acme", "1 Main Street"},
        {"long company", longText, "1 Main Street"},
        {"long street", "Acme", "1 " + longText + " Boulevard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listed.clear();
        const int32_t id = Contact("Long", "Lou", c.company);
        Edit(id, [&](CContact& contact) { contact.Address1 = c.street; });
        std::unique_ptr<CContactPrintView> view = View(contactprint::kAddressBook);
        view->Prepare();
        const std::vector<PlacedText> texts = PlacedTexts(*Record(*view, 1));
        const auto bus = std::find_if(texts.begin(), texts.end(),
                                      [](const PlacedText& t) { return t.text.rfind("Bus: ", 0) == 0; });
        ASSERT_NE(bus, texts.end());
        for (const std::string& whole : {c.company, c.street}) {
            const auto drawn = std::find_if(texts.begin(), texts.end(), [&](const PlacedText& t) {
                return !t.text.empty() && whole.rfind(t.text.substr(0, std::min<size_t>(t.text.size(), 8)), 0) == 0;
            });
            ASSERT_NE(drawn, texts.end()) << whole;
            EXPECT_LT(drawn->end.x(), bus->start.x()) << drawn->text;
            if (whole.size() < 20) {
                EXPECT_EQ(drawn->text, whole);
            } else {
                ASSERT_GT(drawn->text.size(), 3u);
                const std::string kept = drawn->text.substr(0, drawn->text.size() - 3);
                EXPECT_EQ(drawn->text.substr(kept.size()), "...") << drawn->text;
                EXPECT_EQ(whole.rfind(kept, 0), 0u) << drawn->text;
            }
        }
    }
}

TEST_F(ContactPrintTest, EnvelopesOnePerPageInBothOrientations)
{
    Contact("Envelope", "Eve");
    Contact("Mailer", "Max");
    for (bool landscape : {false, true}) {
        std::unique_ptr<CContactPrintView> view = View(contactprint::kEnvelopes);
        const std::string path = Pdf(*view, landscape ? "contacts-envelopes-landscape" : "contacts-envelopes-portrait",
                                     landscape);
        EXPECT_EQ(PdfPageCount(path), 2) << landscape;
        if (landscape) {
            EXPECT_NE(PdfText(path, 2, 2).find("Max Mailer"), std::string::npos);
        } else {
            // Turned text reads in one line per character run; the names are there.
            const std::string raw = RunTool("pdftotext", {"-f", "1", "-l", "1", path, "-"});
            EXPECT_NE(raw.find("Eve Envelope"), std::string::npos) << raw;
        }
    }
}

// ---- detailed report -------------------------------------------------------

TEST_F(ContactPrintTest, LinkedOccurrencesInTheRange)
{
    const int64_t last = kPrintDay + 2 * kPrintDaySeconds;  // the range's last day
    struct Case {
        const char* what;
        int64_t start, length;
        bool in;
    };
    const Case cases[] = {
        {"inside", kPrintDay + 3600, 3600, true},
        {"whole last day, ends at midnight after it", last, kPrintDaySeconds, true},
        {"starts before the range, runs into it", kPrintDay - 3600, 7200, false},
        {"zero length at the first midnight", kPrintDay, 0, true},
        {"runs past the last day", last + 3600, kPrintDaySeconds, false},
        {"after the range", last + kPrintDaySeconds, 60, false},
    };
    for (const Case& each : cases) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({owner}, each.start, each.length));
        const std::vector<RecurInstance> found =
            LinkedOccurrences(*event, options.startDate.value, options.endDate.value);
        EXPECT_EQ(found.size(), each.in ? 1u : 0u) << each.what;
    }
}

TEST_F(ContactPrintTest, RecurringEventStartingEarlierPrintsItsLaterOccurrences)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({owner}, kPrintDay - kPrintDaySeconds + 9 * 3600, 3600));
    CRecurringInfo& rule = event->GetInfo().GetRecurrence();
    rule.SetType(CRecurringInfo::daily);
    rule.SetWeekdayMask(127);
    rule.SetWeekOfMonthMask(31);
    rule.SetInterval(1);
    rule.SetUntil(kPrintDay + 10 * kPrintDaySeconds);
    const std::vector<RecurInstance> found = LinkedOccurrences(*event, options.startDate.value, options.endDate.value);
    ASSERT_EQ(found.size(), 3u);
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i].start, kPrintDay + static_cast<int64_t>(i) * kPrintDaySeconds + 9 * 3600);
}

// A series held as a server's instants from the first 1:30 of New York's
// repeated hour to the second (one hour that reads as none on the clock),
// read into local times as the cache reads it: the later occurrences keep
// the hour.
TEST_F(ContactPrintTest, ASeriesFromTheFirstCopyOfARepeatedHourKeepsItsLength)
{
    ScopedTimeZone newYork("America/New_York");
    const int64_t start = 1825565400;  // 2027-11-07 05:30 UTC, 1:30 EDT
    constexpr int64_t kHour = 3600, kDay = 86400;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({owner}, kPrintDay, kHour));
    CScheduleEventInfo& info = event->GetInfo();
    info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
    info.SetTimes(start, start + kHour);
    CRecurringInfo& rule = info.GetRecurrence();
    rule.SetType(CRecurringInfo::daily);
    rule.SetWeekdayMask(127);
    rule.SetWeekOfMonthMask(31);
    rule.SetInterval(1);
    rule.SetTimeZoneID("America/New_York");
    rule.SetUntil(start + 2 * kDay + kHour);
    info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);

    const int64_t firstDay = UtcToLocalSeconds(start) - UtcToLocalSeconds(start) % kDay;
    std::vector<std::pair<int64_t, int64_t>> found, expected;
    for (const RecurInstance& each : LinkedOccurrences(*event, firstDay, firstDay + 2 * kDay))
        found.emplace_back(each.start, each.end);
    // After the change the series is at 1:30 EST, 06:30 UTC.
    expected.emplace_back(UtcToLocalSeconds(start), UtcToLocalSeconds(start + kHour));
    for (int64_t day = 1; day <= 2; ++day) {
        const int64_t at = start + day * kDay + kHour;
        expected.emplace_back(UtcToLocalSeconds(at), UtcToLocalSeconds(at + kHour));
    }
    EXPECT_EQ(found, expected);
}

TEST_F(ContactPrintTest, DetailedReportNotesAndDaysRunOverPages)
{
    const int32_t id = Contact("Detail", "Dora");
    const int32_t planned = AddEvent({owner}, kPrintDay + 9 * 3600, 3600, "Quarterly planning");
    const int32_t deleted = AddEvent({owner}, kPrintDay + 11 * 3600, 3600, "Gone meeting");
    const int32_t outside = AddEvent({owner}, kPrintDay - 3600, 7200, "Overlapping meeting");
    {
        TAutoPtr<CScheduleEvent> gone;
        gone.Reset(service.GetEvent(deleted));
        gone->SetReconcileState(2);
        ASSERT_TRUE(service.UpdateEvent(*gone));
    }
    std::string notes;
    for (int i = 0; i < 60; ++i)
        notes += "Note line " + std::to_string(i) + "\r\n";
    Edit(id, [&](CContact& contact) {
        contact.LinkedEventIDs = CIDList{planned, deleted, outside};
        contact.Notes = notes;
    });
    Contact("Second", "Sam");
    std::unique_ptr<CContactPrintView> view = View(contactprint::kDetailedReport);
    const std::string path = Pdf(*view, "contacts-detailed");
    const int pages = PdfPageCount(path);
    // The notes need more than one page: the first contact takes two, the
    // second (no events, no notes) one.
    ASSERT_EQ(pages, 3);
    const std::string first = PdfText(path, 1, 1);
    const std::string second = PdfText(path, 2, 2);
    const std::string third = PdfText(path, 3, 3);
    EXPECT_NE(first.find("Detail, Dora"), std::string::npos);
    EXPECT_NE(first.find("Bus: 555-0100"), std::string::npos);
    EXPECT_NE(first.find("Events scheduled between: "), std::string::npos);
    EXPECT_NE(first.find("Quarterly planning"), std::string::npos);
    EXPECT_EQ(first.find("Gone meeting"), std::string::npos);
    EXPECT_EQ(first.find("Overlapping meeting"), std::string::npos);
    EXPECT_NE(first.find("Page 1 of 3"), std::string::npos);
    const std::string stamp = "Printed " + CDateTime(kPrintClockNow).FormatLongDate() + " at " +
                              CDateTime(kPrintClockNow).FormatTime();
    EXPECT_NE(first.find(stamp), std::string::npos);
    // The notes go on under a new label, without block and headings.
    EXPECT_NE(second.find("Notes:"), std::string::npos);
    EXPECT_NE(second.find("Note line 59"), std::string::npos);
    EXPECT_EQ(second.find("Bus: "), std::string::npos);
    EXPECT_EQ(second.find("Description"), std::string::npos);
    EXPECT_NE(second.find("Page 2 of 3"), std::string::npos);
    EXPECT_NE(third.find("Second, Sam"), std::string::npos);
    EXPECT_NE(third.find("Page 3 of 3"), std::string::npos);
}

TEST_F(ContactPrintTest, DetailedReportEndsAContactThatCannotGoOn)
{
    // A page too short for a notes line even without the contact block:
    // each contact gets the page that shows its block, and the report
    // goes on to the next.
    Contact("Tall", "Tim");
    Edit(listed.back(), [](CContact& contact) { contact.Notes = "Never fits"; });
    Contact("Next", "Nina");
    std::unique_ptr<CContactPrintView> view = View(contactprint::kDetailedReport);
    view->Prepare();
    CRecordedPage shortPage(2550, 500, 300, 300);
    CDC dc(&shortPage);
    dc.SetPrinter(true);
    CPrintInfo info;
    info.m_rectDraw = CRect(0, 0, 2550, 500);
    view->OnBeginPrinting(dc, info);
    EXPECT_EQ(view->PageCount(), 2);
    view->OnEndPrinting(dc, info);
}

TEST_F(ContactPrintTest, RecordedPagePlaysAsTheDirectlyDrawnPage)
{
    Contact("Played", "Pat");
    std::unique_ptr<CContactPrintView> view = View(contactprint::kDetailedReport);
    const std::string recorded = Pdf(*view, "contacts-played");
    // The same page drawn straight into a PDF file.
    const std::string direct = TempPdfPath("contacts-direct");
    {
        std::unique_ptr<QPdfWriter> writer = MakePdfWriter(direct, 300);
        CDC dc(writer.get());
        dc.SetPrinter(true);
        view->Prepare();
        CPrintInfo info;
        view->OnBeginPrinting(dc, info);  // fonts and layout on the device
        CDetailedContactReport& report = *view->Report();
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContact(listed.front()));
        CDetailedContactReport::Cursor cursor;
        dc.SetMapMode(MM_TEXT);
        report.DrawDetailedPage(dc, *contact, cursor, dc.GetDeviceCaps(VERTRES), dc.GetDeviceCaps(HORZRES));
        view->OnEndPrinting(dc, info);
    }
    // The same texts, the footer aside (it moves the columns that pdftotext
    // finds, so lines are compared, not their order).
    const auto linesOf = [](const std::string& text) {
        std::multiset<std::string> lines;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(at, end - at);
            line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
            if (!line.empty() && line.rfind("Printed ", 0) != 0 && line != "Page 1 of 1")
                lines.insert(line);
            at = end + 1;
        }
        return lines;
    };
    const std::multiset<std::string> played = linesOf(RunTool("pdftotext", {recorded, "-"}));
    EXPECT_NE(RunTool("pdftotext", {recorded, "-"}).find("Page 1 of 1"), std::string::npos);
    const std::multiset<std::string> drawn = linesOf(RunTool("pdftotext", {direct, "-"}));
    EXPECT_GT(drawn.size(), 10u);
    EXPECT_EQ(played, drawn);
}

// ---- the address block and the columns at every resolution -----------------

constexpr int kReportDpis[] = {150, 300, 600, 1200};

// The words of a text split at blanks and line ends.
std::set<std::string> WordsOf(const std::string& text)
{
    std::set<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if (c == ' ' || c == '\r' || c == '\n') {
            if (!word.empty())
                words.insert(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// What must hold for the contact block of a recorded first page: every
// word of the address shows whole, or the address is cut with a mark;
// the range line and the table's first row (row) show whole, below the
// address. The address lines are the texts left of the right-hand column
// between the e-mail line and the range line. Empty when it holds, else
// what failed; cut says whether words were left out.
std::string CheckAddressBlock(const CRecordedPage& page, const std::string& address, const std::string& email,
                              const std::string& row, bool& cut)
{
    const std::vector<DrawnText> texts = DrawnTexts(page);
    const DrawnText* range = FindText(texts, "Events scheduled between: ");
    const DrawnText* first = FindText(texts, row);
    const DrawnText* mail = FindText(texts, email);
    if (range == nullptr || !Whole(*range))
        return "the range line does not show whole";
    if (first == nullptr || !Whole(*first) || first->extent.top() < range->extent.bottom())
        return "the first row does not show whole under the range line";
    if (mail == nullptr)
        return "no e-mail line";
    const double rightColumn = (page.width() - 300) / 2.0;
    std::string lines = "\n";
    bool marked = false;
    for (const DrawnText& text : texts) {
        if (text.extent.top() < mail->extent.bottom() || text.extent.top() >= range->extent.bottom() ||
            text.extent.left() >= rightColumn - 0.5 || text.text.empty() || &text == range)
            continue;
        if (!Whole(text))
            return "the address line \"" + text.text + "\" is cut across";
        if (text.extent.bottom() > range->extent.top() + 1)
            return "the range line overlaps \"" + text.text + "\"";
        lines += text.text + "\n";
        marked = marked || (text.text.size() >= 3 && text.text.compare(text.text.size() - 3, 3, "...") == 0);
    }
    // A word wider than the box has a line of its own, cut with a mark.
    const std::set<std::string> shown = WordsOf(lines);
    const auto markedStart = [&](const std::string& word) {
        for (const std::string& each : shown)
            if (each.size() > 3 && each.compare(each.size() - 3, 3, "...") == 0 &&
                lines.find("\n" + each + "\n") != std::string::npos && word.rfind(each.substr(0, each.size() - 3), 0) == 0)
                return true;
        return false;
    };
    cut = false;
    for (const std::string& word : WordsOf(address))
        cut = cut || (shown.count(word) == 0 && !markedStart(word));
    if (cut && !marked)
        return "words of the address are gone without a mark; shown:\n" + lines;
    return {};
}

// An address as long as an ordinary one, or one whose company name and
// street wrap in the box, shows every line at every resolution: the box
// takes what the lines need beyond its six, and what follows moves down.
TEST_F(ContactPrintTest, DetailedReportShowsTheWholeAddressAtEveryResolution)
{
    struct Case {
        const char* what;
        std::function<void(CContact&)> fill;
    };
    const Case cases[] = {
        {"four lines",
         [](CContact& c) {
             c.Address1 = "4417 Meadowbrook Parkway";
             c.City = "Springfield";
             c.State = "IL";
             c.Zipcode = "62704";
             c.Country = "United States";
         }},
        {"six lines, a long company name",
         [](CContact& c) {
             c.CompanyName = "Bayerische Versicherungsgesellschaft Niederlassung Süd";
             c.Address1 = "Leopoldstraße 244";
             c.Address2 = "Hinterhaus, 3. Obergeschoss";
             c.City = "München";
             c.State = "BY";
             c.Zipcode = "80331";
             c.Country = "Germany";
         }},
        // Below 300 dpi the page is the 300-dpi page drawn smaller, not one
        // whose fixed margins leave the address an inch.
        {"four lines, a long city and country",
         [](CContact& c) {
             c.Address1 = "1200 Emmet Street";
             c.City = "Charlottesville";
             c.State = "VA";
             c.Zipcode = "22903";
             c.Country = "Liechtenstein";
         }},
    };
    options.showCountry = 1;
    for (const Case& each : cases) {
        listed.clear();
        const int32_t id = Contact("Ortiz", "Olivia");
        const int32_t standup = AddEvent({owner}, kPrintDay + 10 * 3600, 1800, "Standup");
        Edit(id, [&](CContact& contact) {
            contact.Email = "olivia@example.com";
            contact.LinkedEventIDs = CIDList{standup};
            each.fill(contact);
        });
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContact(id));
        const std::string address = contact->GetSummaryText(false, true, false);
        for (const int dpi : kReportDpis) {
            std::unique_ptr<CContactPrintView> view = View(contactprint::kDetailedReport);
            view->Prepare();
            bool cut = false;
            const std::unique_ptr<CRecordedPage> page = Record(*view, 1, false, dpi);
            EXPECT_EQ(CheckAddressBlock(*page, address, "olivia@", "Standup", cut), "")
                << each.what << " at " << dpi << " dpi";
            EXPECT_FALSE(cut) << each.what << " at " << dpi << " dpi";
            // The city's and the country's lines whole, not cut with a mark.
            const std::vector<DrawnText> texts = DrawnTexts(*page);
            for (const std::string& line :
                 {contact->City + ", " + contact->State + " " + contact->Zipcode, contact->Country}) {
                const DrawnText* found = FindText(texts, line.c_str());
                ASSERT_NE(found, nullptr) << each.what << ": " << line << " at " << dpi << " dpi";
                EXPECT_EQ(found->text, line) << each.what << " at " << dpi << " dpi";
            }
            if (dpi == 150 && std::getenv("QUENDRA_SCREENSHOTS") != nullptr)
                SavePagePng(RenderPage(*page), std::string("contacts-address-") + (each.what[0] == 'f' ? "4" : "6"));
        }
    }
}

// The law over generated addresses at every resolution: an address is
// shown whole, or, only where the page cannot hold it above the table's
// first row, cut after whole lines with a mark; the range line and the
// first row always show. QUENDRA_FULL_SWEEP=1 runs many more seeds.
TEST_F(ContactPrintTest, DetailedReportAddressSweep)
{
    const int seeds = std::getenv("QUENDRA_FULL_SWEEP") != nullptr ? 600 : 24;
    const int32_t id = Contact("Sweep", "Sam");
    const int32_t standup = AddEvent({owner}, kPrintDay + 10 * 3600, 1800, "Standup");
    options.showCountry = 1;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<uint32_t>(seed));
        const auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
        const auto words = [&](int count) {
            static const char* const pieces[] = {"a", "e", "o", "u", "r", "st", "n", "ß", "ü", "ch", "l", "i"};
            std::string text;
            for (int w = 0; w < count; ++w) {
                text += w > 0 ? " " : "";
                text += static_cast<char>('A' + below(26));
                for (int n = 1 + below(5); n > 0; --n)
                    text += pieces[below(12)];
            }
            return text;
        };
        // One address in six is far too long for any page.
        const bool huge = seed % 6 == 0;
        std::string steps;
        Edit(id, [&](CContact& contact) {
            contact.Email = "sam@example.com";
            contact.LinkedEventIDs = CIDList{standup};
            contact.CompanyName = words(below(7));
            contact.Address1 = words(huge ? 150 + below(150) : 1 + below(8));
            contact.Address2 = words(below(6));
            contact.City = words(1 + below(3));
            contact.State = words(below(2));
            contact.Zipcode = std::to_string(10000 + below(89999));
            contact.Country = words(below(4));
            steps = contact.GetSummaryText(false, true, false);
        });
        for (const int dpi : kReportDpis) {
            std::unique_ptr<CContactPrintView> view = View(contactprint::kDetailedReport);
            view->Prepare();
            bool cut = false;
            const std::string failed = CheckAddressBlock(*Record(*view, 1, false, dpi), steps, "sam@", "Standup", cut);
            ASSERT_EQ(failed, "") << "seed " << seed << " at " << dpi << " dpi, address:\n" << steps;
            ASSERT_TRUE(huge || !cut) << "seed " << seed << " at " << dpi << " dpi cut an address a page holds:\n"
                                      << steps;
        }
    }
}

// Between the columns of the event table a gap that reads as one at any
// resolution: a time's zone mark, which tells the copies of a repeated
// hour apart, does not run into the next column, nor does any cell or
// heading.
TEST_F(ContactPrintTest, DetailedReportColumnsKeepAGapAtEveryResolution)
{
    const ScopedTimeZone newYork("America/New_York");
    const int64_t firstOne = 1825563600;  // 2027-11-07 05:00 UTC, 1:00 EDT
    const int32_t id = Contact("Time", "Tess");
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({owner}, kPrintDay, 3600, "Benefits review"));
    CScheduleEventInfo& info = event->GetInfo();
    info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
    info.SetTimes(firstOne + 3600, firstOne + 7200);
    info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
    ASSERT_TRUE(service.AddEvent(*event));
    const int32_t before = AddEvent({owner}, kPrintDay, 1800, "Breakfast with the whole planning group");
    {
        TAutoPtr<CScheduleEvent> early;
        early.Reset(service.GetEvent(before));
        CScheduleEventInfo& times = early->GetInfo();
        times.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
        times.SetTimes(firstOne, firstOne + 1800);
        times.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        ASSERT_TRUE(service.UpdateEvent(*early));
    }
    Edit(id, [&](CContact& contact) { contact.LinkedEventIDs = CIDList{event->GetID(), before}; });
    const int64_t day = UtcToLocalSeconds(firstOne) / kPrintDaySeconds * kPrintDaySeconds;
    options.startDate = CDateTime(day);
    options.endDate = CDateTime(day + kPrintDaySeconds - 1);
    const auto columns = [&](bool all) {
        options.showStartTime = options.showEndTime = options.showScheduledBy = options.showNames = 1;
        options.showDuration = options.showAgenda = options.showLabel = options.showKeyword = options.showContacts =
            all ? 1 : 0;
    };
    for (const bool all : {false, true}) {
        columns(all);
        for (const int dpi : kReportDpis) {
            std::unique_ptr<CContactPrintView> view = View(contactprint::kDetailedReport);
            view->Prepare();
            const std::unique_ptr<CRecordedPage> page = Record(*view, 1, false, dpi);
            const std::vector<DrawnText> texts = DrawnTexts(*page);
            const DrawnText* range = FindText(texts, "Events scheduled between: ");
            ASSERT_NE(range, nullptr);
            ASSERT_NE(FindText(texts, "EST"), nullptr) << dpi;
            // The table's texts by line, left to right.
            std::map<int, std::vector<const DrawnText*>> lines;
            for (const DrawnText& text : texts)
                if (text.extent.top() > range->extent.bottom() && !text.text.empty() && text.text.rfind("Printed ", 0) != 0 &&
                    text.text.rfind("Page ", 0) != 0)
                    lines[static_cast<int>(std::lround(text.extent.bottom()))].push_back(&text);
            int pairs = 0;
            for (auto& [bottom, line] : lines) {
                std::sort(line.begin(), line.end(),
                          [](const DrawnText* a, const DrawnText* b) { return a->extent.left() < b->extent.left(); });
                for (size_t i = 1; i < line.size(); ++i, ++pairs)
                    EXPECT_GE(line[i]->extent.left() - line[i - 1]->shown.right(), 1.5 * line[i - 1]->blank)
                        << "\"" << line[i - 1]->text << "\" | \"" << line[i]->text << "\" at " << dpi << " dpi"
                        << (all ? ", every column" : "");
            }
            EXPECT_GT(pairs, 4) << dpi;
        }
    }
    // A look at the printed pages: QUENDRA_SCREENSHOTS keeps them.
    if (std::getenv("QUENDRA_SCREENSHOTS") == nullptr)
        return;
    for (const int dpi : kReportDpis) {
        std::unique_ptr<CContactPrintView> view = View(contactprint::kDetailedReport);
        const std::string path = TempPdfPath("contacts-gap-" + std::to_string(dpi));
        {
            std::unique_ptr<QPdfWriter> writer = MakePdfWriter(path, dpi, 850, 1100, 25, false);
            view->Prepare();
            ASSERT_TRUE(PrintViewToDevice(*view, *writer));
        }
        SavePagePng(PdfPageImage(path, 1, 200), "contacts-gap-" + std::to_string(dpi));
    }
}

}  // namespace
