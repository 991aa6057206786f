// What every calendar report shares on paper: margins and page forms, the
// page counting rule, the footer, the header block and the small month
// calendars, measured on a recorded 300-dpi page.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "printing/PrintingView.h"
#include "printing/TextLayout.h"
#include "tests/printing/support/PrintFixture.h"

namespace {

// A report with nothing of its own.
class CBareReport : public CPrintingView {
public:
    // The three overrides do nothing, so whatever lands on the page comes from the shared drawing
    // methods the tests call directly.
    void ClearLayout() override {}
    void ReceiveEvent(const EventInstance&, IDefferedFlags&, int64_t) override {}
    void OnPrint(CDC&, CPrintInfo&) override {}
};

// Each test gets its own recorded page, context and report, so settings changed in one test never
// reach another. The report has already been through OnBeginPrinting when a test body starts,
// which is why the bodies can use its scale at once.
class PageFurnitureTest : public ::testing::Test {
protected:
    // The context is built on the page, so page has to stay declared before dc: members are built
    // in declaration order, whatever the order here, and destroyed in reverse.
    PageFurnitureTest() : page(MakeLetterPage(300)), dc(page.get())
    {
        dc.SetPrinter(true);
        report.Source = fixture.source;
        CPrintInfo info;
        report.OnBeginPrinting(dc, info);
    }

    CPrintFixture fixture;
    std::unique_ptr<CRecordedPage> page;
    CDC dc;
    CBareReport report;
};

TEST_F(PageFurnitureTest, MarginsAndPageForms)
{
    // Slightly more than 3 device units per hundredth of an inch, not 3 exactly. The odd sizes
    // below come from this factor.
    EXPECT_NEAR(report.ScaleX, 1000.0 / 333, 1e-9);
    CRect rect(0, 0, 2400, 3150);
    report.ApplyPageMargins(rect);
    // 20 hundredths on the left and right give 20 * 3.003 = 60 units, 5 at the bottom give 15; the
    // top is not moved.
    EXPECT_EQ(rect, CRect(60, 0, 2340, 3135));
    struct Form {
        int32_t pageSize;
        CRect in;
        CRect out;
        bool tall;
    };
    // A form's size is scaled and cut to whole units: 550 x 850 hundredths give 1651 x 2552, and
    // 375 x 675 give 1126 x 2027. On paper wider than tall the form's sides are swapped.
    for (const Form& each : std::vector<Form>{
             {0, CRect(0, 0, 2400, 3150), CRect(0, 0, 2400, 3150), true},
             {1, CRect(0, 0, 2400, 3150), CRect(0, 0, 1651, 2552), true},
             {1, CRect(0, 0, 3150, 2400), CRect(0, 0, 2552, 1651), false},
             {2, CRect(0, 0, 2400, 3150), CRect(0, 0, 1126, 2027), true},
             // Paper smaller than the form stays as it is.
             {2, CRect(0, 0, 1000, 1500), CRect(0, 0, 1000, 1500), true},
         }) {
        report.Settings.PageSize = each.pageSize;
        CRect form = each.in;
        // The rectangle is changed in place, and the result tells whether the paper is upright.
        EXPECT_EQ(report.FitToPaperForm(form), each.tall);
        EXPECT_EQ(form, each.out);
    }
}

TEST_F(PageFurnitureTest, PageCountingRule)
{
    struct Case {
        int from, to;
        int expectedMax;
    };
    // The job's last page is the smaller of the asked one and the total of 3 + 2 = 5: 3 stays 3,
    // while 9 and an unknown end both become 5.
    for (const Case& each : std::vector<Case>{{2, 3, 3}, {1, CPrintInfo::kUnknownPage, 5}, {4, 9, 5}}) {
        CPrintInfo info;
        info.SetPageRange(each.from, each.to);
        report.SetPageCount(info, 3, 2);
        EXPECT_EQ(report.TotalPages, 5);
        EXPECT_EQ(report.DetailsPages, 2);
        EXPECT_EQ(info.GetMaxPage(), each.expectedMax);
    }
    int32_t index = -1;
    // Details pages are the last ones of the job. With 5 pages, 2 of them details, page 3 is still
    // an ordinary one, and pages 4 and 5 get the zero-based indexes 0 and 1.
    EXPECT_FALSE(report.IsDetailsPage(3, index));
    EXPECT_TRUE(report.IsDetailsPage(4, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(report.IsDetailsPage(5, index));
    EXPECT_EQ(index, 1);
}

TEST_F(PageFurnitureTest, FooterTexts)
{
    report.TotalPages = 8;
    report.DetailsPages = 2;
    CRect area(60, 0, 2340, 3135);
    // The footer takes its room from the rectangle passed in: bottom moves up by more than 40
    // units, and the text sits below the new bottom.
    report.DrawPageFooter(dc, 3, area);
    const std::vector<RecordedText> texts = TextsOf(*page);
    // The details pages are not counted; the left text is the user's name.
    ASSERT_NE(FindText(texts, "Page 3 of 6"), nullptr);
    ASSERT_NE(FindText(texts, "ann"), nullptr);
    ASSERT_NE(FindText(texts, "Monday, March 02, 2026"), nullptr);
    EXPECT_LT(area.bottom, 3135 - 40);
    EXPECT_GT(FindText(texts, "Page 3 of 6")->baseline, area.bottom);

    // The page still holds the first footer's texts, so this kind is recognised by a form of the
    // number that the first footer doesn't contain.
    report.Settings.ReportKind = CPrintSettings::kDetailList;
    CRect list(60, 0, 2340, 3135);
    report.DrawPageFooter(dc, 3, list);
    ASSERT_NE(FindText(TextsOf(*page), "-3-"), nullptr);

    report.Settings.IncludeFooter = 0;
    CRect none(60, 0, 2340, 3135);
    // Two footers are already recorded, so a footer that is switched off has to be shown by an
    // unchanged count, not by an empty page.
    const size_t before = page->Ops().size();
    report.DrawPageFooter(dc, 3, none);
    EXPECT_EQ(none, CRect(60, 0, 2340, 3135));
    EXPECT_EQ(page->Ops().size(), before);
}

TEST_F(PageFurnitureTest, ALongLeftTextStopsBeforeTheCentre)
{
    CRect area(60, 0, 2340, 3135);
    dc.SelectObject(CArialFont(-24, false, false));
    const std::string left(200, 'W');
    // The right text is the first argument; the left and centre texts follow the area.
    DrawFooterLine("right", dc, area, left, "Page 1 of 1", false, report.ScaleX);
    const std::vector<RecordedText> texts = TextsOf(*page);
    const RecordedText* centre = FindText(texts, "Page 1 of 1");
    // The search matches part of a text, so it finds the left text even though its end was
    // replaced by dots.
    const RecordedText* cut = FindText(texts, "WWW");
    ASSERT_NE(centre, nullptr);
    ASSERT_NE(cut, nullptr);
    EXPECT_NE(cut->text.find("..."), std::string::npos);
    // Selected again so that the cut text is measured in the font chosen before the drawing,
    // whatever font the footer line left in the context.
    dc.SelectObject(CArialFont(-24, false, false));
    const int32_t cutWidth = dc.GetTextExtent(cut->text).cx;
    // The cut text must end HUnits(20) before the centre text begins; the 2 units allow for
    // rounding.
    EXPECT_LE(cut->x + cutWidth, centre->x - report.HUnits(20) + 2);
}

TEST_F(PageFurnitureTest, HeadersFollowTheReportKind)
{
    const CRect rect(60, 100, 2340, 3000);
    report.Settings.IncludeHeaders = 0;
    report.Settings.Headers.MainHeader = "Main";
    // The main header is set, yet with headers off nothing is drawn and the height is 0, so a
    // caller that moves down by the result loses no room.
    EXPECT_EQ(report.DrawPageHeader(dc, rect, 10), 0);
    EXPECT_TRUE(page->Ops().empty());
    report.Settings.IncludeHeaders = 1;
    report.Settings.Headers.SubHeader = "Sub";
    report.Settings.ReportKind = 3;  // Planner: left
    const int32_t height = report.DrawPageHeader(dc, rect, 10);
    const std::vector<RecordedText> texts = TextsOf(*page);
    const RecordedText* main = FindText(texts, "Main");
    const RecordedText* sub = FindText(texts, "Sub");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(sub, nullptr);
    // 18 and 12 points made for 300 dpi.
    EXPECT_EQ(main->pixelSize, 75);
    // Points become pixels as points * dpi / 72: 18 * 300 / 72 = 75 and 12 * 300 / 72 = 50.
    EXPECT_EQ(sub->pixelSize, 50);
    EXPECT_NEAR(main->x, 60, 1);
    EXPECT_GT(sub->baseline, main->baseline);
    // The returned height covers both lines and some spacing, hence more than 125.
    EXPECT_GT(height, 75 + 50);
}

// Rows of day numbers in the calendar of first: distinct baselines of the
// texts that are numbers.
int CalendarRows(const CRecordedPage& page)
{
    std::set<int> rows;
    // The month's title and the weekday names fail the digits test, and the length limit keeps out
    // a year. The set counts numbers that share a baseline as one row.
    for (const RecordedText& text : TextsOf(page))
        if (!text.text.empty() && std::all_of(text.text.begin(), text.text.end(), ::isdigit) && text.text.size() <= 2)
            rows.insert(static_cast<int>(text.baseline));
    return static_cast<int>(rows.size());
}

TEST_F(PageFurnitureTest, SmallCalendarRows)
{
    struct Month {
        int year, month;
        // Blank cells before the 1st plus the days, divided by 7 and rounded up, with weeks
        // starting on Sunday: August 2026 has 6 + 31 = 37 cells and needs 6 rows, February 2015
        // has 0 + 28 and needs 4.
        int rows;
        int lastDay;
    };
    // August 2026 starts on a Saturday; February 2015 on a Sunday; February
    // 2024 is a leap month.
    for (const Month& each : std::vector<Month>{{2026, 8, 6, 31}, {2015, 2, 4, 28}, {2024, 2, 5, 29}, {2026, 3, 5, 31}}) {
        // A new page for each month, since texts left from another month would add rows and day
        // numbers.
        auto calendar = MakeLetterPage(300);
        CDC calendarDC(calendar.get());
        std::tm tm{};
        // std::tm counts years from 1900 and months from 0, so August 2026 is 126 and 7.
        tm.tm_year = each.year - 1900;
        tm.tm_mon = each.month - 1;
        tm.tm_mday = 1;
        // timegm reads the fields as UTC; a local conversion could move the first into the
        // previous month.
        const CDateTime first(static_cast<int64_t>(timegm(&tm)));
        report.DrawSmallCalendar(calendarDC, CRect(100, 100, 700, 600), first);
        SCOPED_TRACE(each.month);
        EXPECT_EQ(CalendarRows(*calendar), each.rows);
        const std::vector<RecordedText> texts = TextsOf(*calendar);
        EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                               [&](const RecordedText& t) { return t.text == std::to_string(each.lastDay); }),
                  texts.end());
        // The number after the last day must be missing, such as 29 in February 2015. Whole texts
        // are compared, so a longer text containing the digits doesn't count.
        EXPECT_EQ(std::find_if(texts.begin(), texts.end(),
                               [&](const RecordedText& t) { return t.text == std::to_string(each.lastDay + 1); }),
                  texts.end());
    }
}

TEST_F(PageFurnitureTest, SmallCalendarFramesPrintAtAVisibleWidth)
{
    // On a 600-dpi page a one-pixel frame vanishes: each edge is at least
    // half a hundredth of an inch (3 pixels) wide.
    auto paper = MakeLetterPage(600);
    // Held by pointer so that the context can be destroyed before the page is rendered, while the
    // page itself lives on.
    auto fine = std::make_unique<CDC>(paper.get());
    fine->SetPrinter(true);
    // The fixture's report was prepared for 300 dpi, so this page needs a report of its own that
    // has begun printing at 600.
    CBareReport sharp;
    sharp.Source = fixture.source;
    CPrintInfo info;
    sharp.OnBeginPrinting(*fine, info);
    const CRect box(200, 200, 1400, 1200);
    sharp.DrawSmallCalendar(*fine, box, CDateTime(PrintDate(2026, 3, 1)));
    fine.reset();
    const QImage image = RenderPage(*paper);
    const auto dark = [&](int x, int y) { return image.pixelColor(x, y).lightness() < 128; };
    // Longest unbroken run of dark pixels in row y. A light pixel sets the run back to 0, so dark,
    // dark, light, dark gives 2, and scattered dark pixels can't add up to a wide edge.
    const auto across = [&](int y, int from, int to) {
        int most = 0;
        for (int x = from, run = 0; x <= to; ++x)
            most = std::max(most, run = dark(x, y) ? run + 1 : 0);
        return most;
    };
    const auto down = [&](int x, int from, int to) {
        int most = 0;
        for (int y = from, run = 0; y <= to; ++y)
            most = std::max(most, run = dark(x, y) ? run + 1 : 0);
        return most;
    };
    const int middle = (box.top + box.bottom) / 2;
    // The search starts 2 pixels outside the box, so an edge centred on the box's border is
    // measured in full.
    EXPECT_GE(across(middle, box.left - 2, box.left + 20), 3) << "left";
    EXPECT_GE(across(middle, box.right - 20, box.right + 2), 3) << "right";
    // The column lies 30 pixels inside the left edge, so that edge's own dark pixels aren't taken
    // for the top or bottom one.
    EXPECT_GE(down(box.left + 30, box.top - 2, box.top + 20), 3) << "top";
    EXPECT_GE(down(box.left + 30, box.bottom - 20, box.bottom + 2), 3) << "bottom";
}

// The small calendars beside the calendar's first and last months name no
// month outside it: a print of December 9999 shows no "January 10000", one
// of January of the year 1 no December before it.
TEST(PageFurnitureEnds, SmallCalendarsStayInsideTheCalendarsYears)
{
    struct Case {
        const char* what;
        int32_t kind;  // Daily, Weekly, Monthly, Planner
        int32_t pageSize;  // the Weekly's layout
        int64_t first;
        int64_t last;
        std::vector<std::string> absent;
    };
    // Two days are added to this in the cases, so those ranges end on December 31, the calendar's
    // last day.
    const int64_t lastDays = PrintDate(9999, 12, 29);
    const int64_t firstDays = PrintDate(1, 1, 1);
    const Case cases[] = {
        {"Daily of December 9999", 0, 0, lastDays, lastDays + 2 * 86400, {"10000"}},
        {"Weekly of December 9999", 1, 0, lastDays, lastDays + 2 * 86400, {"10000"}},
        {"Weekly of December 9999 on two pages", 1, 1, lastDays, lastDays + 2 * 86400, {"10000"}},
        // Its week's heading and columns end with Friday 31.
        {"Weekly of December 9999 in columns", 1, 3, lastDays, lastDays + 2 * 86400, {"10000", "Tue 04", "Sat-1"}},
        {"Monthly of December 9999", 2, 0, PrintDate(9999, 12, 1), PrintDate(9999, 12, 31), {"10000"}},
        {"Planner of December 9999", 3, 0, lastDays, lastDays + 2 * 86400, {"10000"}},
        {"Daily of January 1", 0, 0, firstDays, firstDays + 2 * 86400, {"December"}},
        {"Weekly of January 1", 1, 0, firstDays, firstDays + 2 * 86400, {"December"}},
        {"Monthly of January 1", 2, 0, firstDays, PrintDate(1, 1, 31), {"December"}},
        {"Planner of January 1", 3, 0, firstDays, firstDays + 2 * 86400, {"December"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // Settings and report start afresh in each case.
        CPrintFixture fixture;
        fixture.AddNames(1);
        fixture.settings.ReportKind = each.kind;
        fixture.settings.PageSize = each.pageSize;
        fixture.settings.SmallCalendars = 1;
        fixture.settings.StartDate = CDateTime(each.first);
        fixture.settings.EndDate = CDateTime(each.last);
        fixture.settings.StartTime = 8 * 3600;
        fixture.settings.EndTime = 18 * 3600;
        fixture.GiveEveryReportTheDailyFields();
        CPrintingView& view = fixture.MakeReport();
        fixture.Begin(view);
        // Without a page the loop below would check nothing.
        ASSERT_GE(view.TotalPages, 1);
        int calendars = 0;
        // At most 12 pages are looked at, which bounds the work for a report that runs long.
        for (int page = 1; page <= std::min(view.TotalPages, 12); ++page) {
            const std::unique_ptr<CRecordedPage> recorded = fixture.Record(view, page);
            if (page == 1)
                SavePagePng(RenderPage(*recorded), std::string("calendar-ends-") + each.what);
            for (const RecordedText& text : TextsOf(*recorded)) {
                for (const std::string& absent : each.absent)
                    EXPECT_EQ(text.text.find(absent), std::string::npos) << "page " << page << ": " << text.text;
                // Times before 1970 are negative, so the sign tells the cases of the year 1 from
                // those of 9999.
                const char* own = each.first > 0 ? "Dec" : "Jan";
                calendars += text.text.find(own) != std::string::npos ? 1 : 0;
            }
        }
        // Guards against an empty success: a report that printed no month at all would also lack
        // the forbidden texts.
        EXPECT_GT(calendars, 0) << "the month's own name is printed";
    }
}

}  // namespace
