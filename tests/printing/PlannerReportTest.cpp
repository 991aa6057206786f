// The Planner report: columns, strips and blocks of the grid, the lengths
// of a month and of windows ending at midnight, unusable windows and pages,
// the rows' events and rights, the date band and names column on a recorded
// 300-dpi Letter page (8 x 10.5 inches: 2280 x 3135 device units inside
// the margins, 3 units a hundredth), and whole jobs in PDF files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/Locale.h"
#include "printing/PlannerPrintingView.h"
#include "printing/PrintingService.h"
#include "tests/printing/support/PrintFixture.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

constexpr int64_t kPlannerTestDay = 86400;

int64_t PlannerLocalDay(int year, unsigned month, unsigned dayOfMonth)
{
    using namespace std::chrono;
    const sys_days days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{dayOfMonth}};
    return int64_t{days.time_since_epoch().count()} * kPlannerTestDay;
}

// Planner settings: length index, increment index, window in hours, from
// the fixture's day; Best fit, no headers.
void SetPlanner(CPrintFixture& fixture, int length, int increment, int startHour, int endHour)
{
    fixture.settings.ReportKind = 3;
    fixture.settings.Length = length;
    fixture.settings.Increment = increment;
    fixture.settings.StartDate = CDateTime(fixture.day);
    fixture.settings.EndDate = CDateTime(fixture.day);
    fixture.settings.StartTime = startHour * 3600;
    fixture.settings.EndTime = endHour * 3600;
    fixture.settings.NamesPerPage = 0;
    fixture.settings.DisplayCodes[6] = fixture.settings.DisplayCodes[0];
    fixture.settings.DisplayCodes[7] = fixture.settings.DisplayCodes[1];
}

int CountFills(const CRecordedPage& page, unsigned rgb)
{
    int count = 0;
    for (const RecordedFill& fill : FillsOf(page))
        if (fill.rgb == rgb)
            ++count;
    return count;
}

TEST(PlannerReport, TheFactoryMakesItForThePlannerKind)
{
    CPrintSettings settings;
    settings.ReportKind = 3;
    for (int16_t size : {0, 1, 2, 3})
    {
        settings.PageSize = size;
        EXPECT_NE(dynamic_cast<CPlannerPrintingView*>(CreatePrintingView(settings).get()), nullptr);
    }
}

TEST(PlannerReport, TenMinuteColumnsOverFourteenDaysRunIntoStrips)
{
    CPrintFixture fixture;
    fixture.AddNames(3);
    SetPlanner(fixture, 13, 0, 8, 17);
    auto& view = fixture.MakeView<CPlannerPrintingView>();
    fixture.Begin(view);
    EXPECT_EQ(view.GetColumnsPerDay(), 54);
    EXPECT_EQ(view.GetTotalColumns(), 756);
    // Names column 150 hundredths (450 units) leaves 1830 units: 2 a column,
    // below the floor of 32 hundredths (96 units); 19 columns a page, 40 strips.
    EXPECT_EQ(view.GetNamesWidth(), 450);
    EXPECT_EQ(view.GetColumnWidth(), 96);
    EXPECT_EQ(view.GetColumnsPerPage(), 19);
    EXPECT_EQ(view.GetColumnStrips(), 40);
    EXPECT_EQ(view.TotalPages, 40);
    const CPlannerPrintingView::PageCell last = view.GetPageCell(40);
    EXPECT_EQ(last.firstColumn, 741);
    EXPECT_EQ(last.columns, 15);
    EXPECT_EQ(last.names, 3);
}

TEST(PlannerReport, LengthsOfTheRangeTable)
{
    struct Case {
        int length;
        int increment;
        int startHour;
        int endHour;
        int days;
        int columnsPerDay;
    };
    // From Tuesday 1 February 2028 (a leap year).
    const Case cases[] = {
        {0, 3, 8, 17, 1, 9},      // "1 Day" of hours
        {4, 1, 8, 0, 5, 64},      // "5 Days" from 08:00 to midnight, 15 minutes
        {14, 2, 9, 12, 5, 6},     // "Weekdays M-F", half hours
        {16, 3, 0, 0, 7, 24},     // "Full Week M-Su", midnight to midnight
        {17, 1, 9, 17, 29, 2},    // "Month/24 hour": 29 days of two halves
        {18, 0, 9, 17, 46, 2},    // "45 Days/24 hour"
        {20, 0, 9, 17, 91, 2},    // "90 Days/24 hour"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        CPrintFixture fixture;
        fixture.AddNames(1);
        fixture.day = PlannerLocalDay(2028, 2, 1);
        SetPlanner(fixture, c.length, c.increment, c.startHour, c.endHour);
        auto& view = fixture.MakeView<CPlannerPrintingView>();
        fixture.Begin(view);
        EXPECT_EQ(view.GetDays(), c.days);
        EXPECT_EQ(view.GetColumnsPerDay(), c.columnsPerDay);
        EXPECT_EQ(view.GetTotalColumns(), c.days * c.columnsPerDay);
        EXPECT_EQ(view.Settings.EndDate.value, fixture.day + int64_t{c.days - 1} * kPlannerTestDay);
    }
}

TEST(PlannerReport, TheLastDayOfAMonthLoadsItsEvents)
{
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(1);
    fixture.day = PlannerLocalDay(2028, 2, 1);
    fixture.AddEventOn("Leap day review", 28, 20 * 60, 21 * 60, {names[0]});
    fixture.AddEventOn("Late call", 4, 22 * 60, 23 * 60, {names[0]});
    SetPlanner(fixture, 17, 1, 0, 0);
    auto& view = fixture.MakeView<CPlannerPrintingView>();
    fixture.Begin(view);
    CIDList ids;
    view.GetRows().at(0)->CollectEventIDs(ids);
    EXPECT_EQ(ids.GetCount(), 2);

    // "5 Days" to midnight keeps the evening of its fifth day.
    SetPlanner(fixture, 4, 1, 8, 0);
    auto& fiveDays = fixture.MakeView<CPlannerPrintingView>();
    fixture.Begin(fiveDays);
    CIDList five;
    fiveDays.GetRows().at(0)->CollectEventIDs(five);
    EXPECT_EQ(five.GetCount(), 1);
}

TEST(PlannerReport, RowHeightsAndBlocks)
{
    {
        // Best fit, 3 names: a third of the free height is over 250
        // hundredths, so rows are 750 units.
        CPrintFixture fixture;
        fixture.AddNames(3);
        SetPlanner(fixture, 0, 3, 8, 17);
        auto& view = fixture.MakeView<CPlannerPrintingView>();
        fixture.Begin(view);
        EXPECT_EQ(view.GetRowHeight(), 750);
        EXPECT_EQ(view.GetNameBlocks(), 1);
        EXPECT_EQ(view.TotalPages, 1);
    }
    {
        // Best fit, 40 names: rows of 60 hundredths (180 units); the first
        // block leaves room for the headings, later ones only the band.
        CPrintFixture fixture;
        fixture.AddNames(40);
        SetPlanner(fixture, 0, 3, 8, 17);
        auto& view = fixture.MakeView<CPlannerPrintingView>();
        fixture.Begin(view);
        EXPECT_EQ(view.GetRowHeight(), 180);
        const int32_t fixed = view.GetFixedHeight();
        EXPECT_EQ(view.GetFirstBlockNames(), (3135 - fixed) / 180);
        EXPECT_GT(view.GetLaterBlockNames(), view.GetFirstBlockNames());
        const int32_t rest = 40 - view.GetFirstBlockNames();
        const int32_t later = view.GetLaterBlockNames();
        EXPECT_EQ(view.GetNameBlocks(), 1 + (rest + later - 1) / later);
        EXPECT_GE(view.GetNameBlocks(), 3);
        EXPECT_EQ(view.GetColumnStrips(), 1);
        const CPlannerPrintingView::PageCell second = view.GetPageCell(2);
        EXPECT_EQ(second.firstName, view.GetFirstBlockNames());
        EXPECT_EQ(second.names, later);
    }
    {
        // Twelve names a page with five names: each row a fifth.
        CPrintFixture fixture;
        fixture.AddNames(5);
        SetPlanner(fixture, 0, 3, 8, 17);
        fixture.settings.NamesPerPage = 12;
        auto& view = fixture.MakeView<CPlannerPrintingView>();
        fixture.Begin(view);
        EXPECT_EQ(view.GetRowHeight(), (3135 - view.GetFixedHeight()) / 5);
        EXPECT_EQ(view.GetFirstBlockNames(), 5);
    }
}

TEST(PlannerReport, UnusableWindowsAndPagesStillPrintAFrame)
{
    struct Case {
        const char* what;
        int names;
        int startHour;
        int endHour;
        int expectedColumns;
    };
    const Case cases[] = {
        {"no names", 0, 8, 17, 9},
        {"equal times", 2, 9, 9, 0},
        {"end before start", 2, 17, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPrintFixture fixture;
        const std::vector<int32_t> names = fixture.AddNames(c.names);
        if (c.names > 0)
            fixture.AddEventOn("Hidden", 0, 9 * 60, 10 * 60, {names[0]});
        SetPlanner(fixture, 0, 3, c.startHour, c.endHour);
        auto& view = fixture.MakeView<CPlannerPrintingView>();
        fixture.Begin(view);
        EXPECT_EQ(view.GetTotalColumns(), c.expectedColumns);
        EXPECT_EQ(view.TotalPages, 1);
        const auto page = fixture.Record(view, 1);
        const std::vector<RecordedText> texts = TextsOf(*page);
        EXPECT_NE(FindText(texts, "1 day"), nullptr);
        EXPECT_EQ(FindText(texts, "Hidden"), nullptr);
    }
}

TEST(PlannerReport, ASmallPageHoldsANameABlock)
{
    CPrintFixture fixture;
    fixture.AddNames(3);
    SetPlanner(fixture, 0, 3, 8, 17);
    CPlannerPrintingView view;
    view.Prepare(fixture.source, fixture.settings);
    // One inch square: the headings alone are taller than the page.
    CRecordedPage small(300, 300, 300, 300);
    CPrintJob job(view);
    ASSERT_TRUE(job.Begin(small));
    EXPECT_EQ(view.GetFirstBlockNames(), 1);
    EXPECT_GE(view.GetLaterBlockNames(), 1);
    EXPECT_EQ(view.GetNameBlocks(), 3);
    EXPECT_GE(view.GetColumnsPerPage(), 1);
}

TEST(PlannerReport, ALongNameTakesAtMostHalfThePage)
{
    CPrintFixture fixture;
    const int32_t name = fixture.AddName(std::string(400, 'w'));
    fixture.source.Names.AddIfAbsent(name);
    SetPlanner(fixture, 0, 3, 8, 17);
    auto& view = fixture.MakeView<CPlannerPrintingView>();
    fixture.Begin(view);
    EXPECT_EQ(view.GetNamesWidth(), 2280 / 2);
    EXPECT_EQ(view.GetColumnWidth(), (2280 - 1140) / 9);
    EXPECT_EQ(view.GetColumnStrips(), 1);
}

TEST(PlannerReport, TheSmallPageSizeDoesNotShrinkThePlanner)
{
    CPrintFixture fixture;
    fixture.AddNames(2);
    SetPlanner(fixture, 0, 3, 8, 17);
    fixture.settings.PageSize = 1;
    auto& view = fixture.MakeView<CPlannerPrintingView>();
    fixture.Begin(view);
    EXPECT_EQ(view.GetPageRect().Width(), 2280);
    EXPECT_EQ(view.GetPageRect().Height(), 3135);
}

TEST(PlannerReport, RowsFollowTheViewRight)
{
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(3);
    fixture.AddEventOn("Shared", 0, 9 * 60, 10 * 60, {names[0], names[1], names[2]});
    fixture.AddEventOn("Own", 1, 9 * 60, 10 * 60, {names[2]});
    fixture.app.hidden = {names[1]};
    SetPlanner(fixture, 1, 3, 8, 17);
    auto& view = fixture.MakeView<CPlannerPrintingView>();
    fixture.Begin(view);
    std::vector<int> counts;
    for (const auto& [position, row] : view.GetRows()) {
        CIDList ids;
        row->CollectEventIDs(ids);
        counts.push_back(ids.GetCount());
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(view.GetRow(3), nullptr);
    EXPECT_EQ(view.GetRow(-1), nullptr);
}

TEST(PlannerReport, TitlesInTheLocaleOrder)
{
    struct Case {
        const char* order;
        int length;
        std::string title;
    };
    const Case cases[] = {
        {"0", 0, "Feb 01 2028"},
        {"0", 4, "Feb 01 2028 - Feb 05 2028"},
        {"1", 4, "01 Feb 2028 - 05 Feb 2028"},
        {"2", 17, "2028 Feb 01 - 2028 Feb 29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        LocaleValues values;
        values.longDateOrder = c.order;
        SetLocaleValues(values);
        CPrintFixture fixture;
        fixture.AddNames(1);
        fixture.day = PlannerLocalDay(2028, 2, 1);
        SetPlanner(fixture, c.length, 3, 8, 17);
        auto& view = fixture.MakeView<CPlannerPrintingView>();
        fixture.Begin(view);
        EXPECT_EQ(view.TitleText(), c.title);
        const auto page = fixture.Record(view, 1);
        EXPECT_NE(FindText(TextsOf(*page), c.title), nullptr);
    }
    ResetLocaleValues();
}

TEST(PlannerRecording, BandNamesAndEventsOnTheFirstPage)
{
    // Monday 3 August 2026, "2 Days" of hours from 8 to 17.
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(3);
    fixture.day = PlannerLocalDay(2026, 8, 3);
    fixture.AddEventOn("Budget", 1, 10 * 60, 12 * 60, {names[1]});
    SetPlanner(fixture, 1, 3, 8, 17);
    fixture.settings.GrayBackgrounds = 1;
    auto& view = fixture.MakeView<CPlannerPrintingView>();
    fixture.Begin(view);
    const auto page = fixture.Record(view, 1);
    const std::vector<RecordedText> texts = TextsOf(*page);
    SavePagePng(RenderPage(*page), "planner-2days-recorded");
    for (const char* text : {"2 days", "08AM-05PM", "Mon-3", "Tue-4", "p01", "p03", "Page 1 of 1"})
        EXPECT_NE(FindText(texts, text), nullptr) << text;
    // 18 columns of (2280 - 450) / 18 = 101 units from x 510.
    EXPECT_EQ(view.GetColumnWidth(), 101);
    const RecordedText* budget = FindText(texts, "Budg");
    ASSERT_NE(budget, nullptr);
    const int32_t tenOnTuesday = 60 + 450 + (9 + 2) * 101;
    EXPECT_GE(budget->x, tenOnTuesday);
    EXPECT_LT(budget->x, tenOnTuesday + 101);
    // Rows of positions 0 and 2 are gray beside the band's two boxes.
    EXPECT_EQ(CountFills(*page, 0xF0F0F0), 4);

    fixture.settings.GrayBackgrounds = 0;
    auto& plain = fixture.MakeView<CPlannerPrintingView>();
    fixture.Begin(plain);
    EXPECT_EQ(CountFills(*fixture.Record(plain, 1), 0xF0F0F0), 2);
}

TEST(PlannerRecording, TwelveHourColumnsAndBlocksWithoutHeadings)
{
    CPrintFixture fixture;
    fixture.AddNames(40);
    fixture.day = PlannerLocalDay(2026, 8, 1);
    SetPlanner(fixture, 20, 1, 8, 17);
    auto& view = fixture.MakeView<CPlannerPrintingView>();
    fixture.Begin(view);
    ASSERT_GE(view.GetNameBlocks(), 2);
    const auto first = fixture.Record(view, 1);
    const std::vector<RecordedText> texts = TextsOf(*first);
    EXPECT_NE(FindText(texts, "90 days"), nullptr);
    EXPECT_NE(FindText(texts, "AM"), nullptr);
    EXPECT_NE(FindText(texts, "Aug 01 2026 - Oct 30 2026"), nullptr);
    // A page of a later block starts at the top, without title.
    const int32_t laterPage = view.GetColumnStrips() + 1;
    const auto later = fixture.Record(view, laterPage);
    const std::vector<RecordedText> laterTexts = TextsOf(*later);
    EXPECT_EQ(FindText(laterTexts, "Aug 01 2026 -"), nullptr);
    const RecordedText* firstName = FindText(laterTexts, "p" + std::to_string(view.GetFirstBlockNames() + 1));
    ASSERT_NE(firstName, nullptr);
    EXPECT_LT(firstName->baseline, view.GetFixedHeight());
}

// A date the clock skipped whole (Apia's 30 December 2011) holds nothing:
// an event running across it is first shown on the next date, and its
// agenda pages take their place among that date's, after those of an
// earlier row's event.
TEST(PlannerReport, AgendaPagesPassOverADateTheClockSkipped)
{
    const ScopedTimeZone zone("Pacific/Apia");
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(2);
    fixture.day = PlannerLocalDay(2011, 12, 29);
    fixture.AddEventOn("Early", 2, 0, 30, {names[0]}).SetAgendaText("Early agenda");
    fixture.AddEventOn("Across", 0, 22 * 60, 2 * 1440 + 120, {names[1]}).SetAgendaText("Across agenda");
    SetPlanner(fixture, 1, 3, 0, 24);
    // The 30th and the 31st.
    fixture.settings.StartDate = CDateTime(fixture.day + kPlannerTestDay);
    fixture.settings.EndDate = CDateTime(fixture.day + 2 * kPlannerTestDay);
    fixture.settings.PrintAgenda = 1;
    auto& view = fixture.MakeView<CPlannerPrintingView>();
    fixture.Begin(view);
    std::vector<std::string> titles;
    for (int32_t id : view.GetDetails().Events())
        titles.push_back(fixture.events.Get(id).GetInfo().GetTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"Early", "Across"}));
}

// On paper as on screen, an event's box across a date the clock skipped
// whole is printed in pieces either side of it; a first piece of half a
// cell has no room for the text, so the piece after the date prints it too.
// A page showing only the date's cells holds no part of the box.
TEST(PlannerRecording, APieceAfterADateTheClockSkippedPrintsTheText)
{
    const ScopedTimeZone zone("Pacific/Apia");
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(1);
    fixture.day = PlannerLocalDay(2011, 12, 29);
    fixture.AddEventOn("Half hour before", 0, 23 * 60 + 30, 2 * 1440 + 12 * 60, {names[0]});
    SetPlanner(fixture, 1, 3, 0, 24);
    // The 29th and the 30th: the last page holds the 30th's afternoon only.
    {
        auto& view = fixture.MakeView<CPlannerPrintingView>();
        fixture.Begin(view);
        ASSERT_GT(view.TotalPages, 2);
        const QImage image = RenderPage(*fixture.Record(view, view.TotalPages));
        SavePagePng(image, "planner-skipped-date-last-page");
        int64_t coloured = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const QRgb pixel = image.pixel(x, y);
                coloured += qBlue(pixel) - qRed(pixel) > 40 ? 1 : 0;
            }
        EXPECT_EQ(coloured, 0) << "a page of the skipped date's cells holds part of the box";
    }
    // The 29th to the 31st.
    SetPlanner(fixture, 2, 3, 0, 24);
    auto& view = fixture.MakeView<CPlannerPrintingView>();
    fixture.Begin(view);
    double first = 1e9;
    double last = -1e9;
    int64_t base = 0;
    for (int32_t page = 1; page <= view.TotalPages; ++page) {
        const auto recorded = fixture.Record(view, page);
        SavePagePng(RenderPage(*recorded), "planner-skipped-date-" + std::to_string(page));
        // Page by page along the row: x counted from the row's start.
        for (const RecordedText& text : TextsOf(*recorded))
            if (text.text.find("Half") != std::string::npos || text.text.find("11:30") != std::string::npos) {
                first = std::min(first, static_cast<double>(base) + text.x);
                last = std::max(last, static_cast<double>(base) + text.x);
            }
        base += int64_t{view.GetColumnsPerPage()} * view.GetColumnWidth();
    }
    // The 30th's 24 columns lie between the two pieces.
    EXPECT_GT(last - first, 24.0 * view.GetColumnWidth()) << "the text is printed only on the 29th";
}

TEST(PlannerPdf, AJobWithAgendaPagesThroughTheDialog)
{
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(40);
    fixture.day = PlannerLocalDay(2026, 8, 3);
    fixture.AddEventOn("Kickoff", 0, 9 * 60, 11 * 60, {names[0], names[39]}).SetAgendaText("Kickoff agenda");
    fixture.AddEventOn("Wrap-up", 2, 14 * 60, 15 * 60, {names[5]}).SetAgendaText("Wrap-up agenda");
    SetPlanner(fixture, 2, 3, 8, 17);
    fixture.settings.PrintAgenda = 1;
    CPdfPrintDialog dialog(TempPdfPath("planner"), 300);
    CPlannerPrintingView view;
    EXPECT_TRUE(view.Print(fixture.source, fixture.settings));
    const int gridPages = view.GetColumnStrips() * view.GetNameBlocks();
    EXPECT_EQ(view.DetailsPages, 2);
    ASSERT_EQ(PdfPageCount(dialog.path), gridPages + 2);
    const std::string first = PdfText(dialog.path, 1, 1);
    EXPECT_NE(first.find("Aug 03 2026 - Aug 05 2026"), std::string::npos);
    EXPECT_NE(first.find("Page 1 of " + std::to_string(gridPages)), std::string::npos);
    EXPECT_NE(first.find("Kick"), std::string::npos);
    // The details pages follow the grid, the first event's first.
    EXPECT_NE(PdfText(dialog.path, gridPages + 1, gridPages + 1).find("Kickoff agenda"), std::string::npos);
    EXPECT_NE(PdfText(dialog.path, gridPages + 2, gridPages + 2).find("Wrap-up agenda"), std::string::npos);
    SavePagePng(PdfPageImage(dialog.path, 1, 100), "planner-pdf-page1");
}

TEST(PlannerPdf, NinetyDaysAndAWeekAsPictures)
{
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(12);
    fixture.day = PlannerLocalDay(2026, 8, 3);
    for (int d = 0; d < 90; d += 3)
        fixture.AddEventOn("Visit " + std::to_string(d), d, 9 * 60, 20 * 60, {names[static_cast<size_t>(d % 12)]});
    SetPlanner(fixture, 20, 1, 8, 17);
    CPlannerPrintingView planner;
    planner.Prepare(fixture.source, fixture.settings);
    const std::string path = fixture.PrintToPdf(planner, "planner-90");
    EXPECT_EQ(PdfPageCount(path), planner.TotalPages);
    SavePagePng(PdfPageImage(path, 1, 100), "planner-90days-page1");

    fixture.settings.ReportKind = 1;
    fixture.settings.PageSize = 3;
    fixture.settings.StartDate = CDateTime(fixture.day);
    fixture.settings.EndDate = CDateTime(fixture.day + 6 * kPlannerTestDay);
    fixture.settings.StartTime = 8 * 3600;
    fixture.settings.EndTime = 18 * 3600;
    fixture.settings.DisplayCodes[2] = fixture.settings.DisplayCodes[0];
    fixture.settings.DisplayCodes[3] = fixture.settings.DisplayCodes[1];
    std::unique_ptr<CPrintingView> week = CreatePrintingView(fixture.settings);
    ASSERT_NE(week, nullptr);
    week->Prepare(fixture.source, fixture.settings);
    const std::string weekPath = fixture.PrintToPdf(*week, "weekly-week");
    EXPECT_EQ(PdfPageCount(weekPath), 1);
    SavePagePng(PdfPageImage(weekPath, 1, 100), "weekly-week-page1");
}

}  // namespace

TEST(PlannerRecording, AShortEventKeepsABoxInItsColour)
{
    struct Case {
        const char* name;
        int length;
        int increment;
        int minutes;
    };
    // 300 dpi: the box's frame and colour need twice the drawer's margin of
    // 12 pixels; the coloured body lies inside the one-pixel frame.
    const Case cases[] = {
        {"15 minutes in hourly columns", 1, 3, 15},
        {"15 minutes in half days", 17, 3, 15},
        {"5 minutes in half days of 90 days", 20, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPrintFixture fixture;
        const std::vector<int32_t> names = fixture.AddNames(1);
        fixture.day = PlannerLocalDay(2026, 8, 3);
        fixture.AddEventOn("Quick", 0, 10 * 60, 10 * 60 + c.minutes, {names[0]});
        SetPlanner(fixture, c.length, c.increment, 8, 17);
        auto& view = fixture.MakeView<CPlannerPrintingView>();
        fixture.Begin(view);
        const auto page = fixture.Record(view, 1);
        SavePagePng(RenderPage(*page), "planner-short-event-" + std::to_string(c.length));
        double widest = 0;
        for (const RecordedFill& fill : FillsOf(*page))
            if (fill.rgb == 0x91B4E8)  // the colour of events without label
                widest = std::max(widest, fill.rect.width());
        EXPECT_GE(widest, 22);
    }
}
