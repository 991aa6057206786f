// The Weekly Columnar report: weeks and their columns without weekends, the
// heading's month texts, events in their day columns, and pages on a
// recorded 300-dpi Letter sheet and in a PDF file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Locale.h"
#include "printing/PrintingService.h"
#include "printing/WeeklyColumnsView.h"
#include "tests/printing/support/PrintFixture.h"

namespace {

// Weekly settings from first to last (local days), 08:00 to 18:00.
void SetWeeks(CPrintFixture& fixture, int64_t first, int64_t last, bool weekends)
{
    // Report kind 1 with page size 3 is the pair for which CreatePrintingView makes a CWeeklyView.
    // The tests fill in the settings before they make and begin the view.
    fixture.settings.ReportKind = 1;
    fixture.settings.PageSize = 3;
    fixture.settings.IncludeWeekends = weekends;
    fixture.settings.StartDate = CDateTime(first);
    fixture.settings.EndDate = CDateTime(last);
    // The hours of the report are in seconds of the day, so 08:00 is 28800, while the events in
    // these tests are given in minutes.
    fixture.settings.StartTime = 8 * 3600;
    fixture.settings.EndTime = 18 * 3600;
    // The Weekly fields, as the week view hands them to the print source.
    fixture.settings.DisplayCodes[2] = fixture.settings.DisplayCodes[0];
    fixture.settings.DisplayCodes[3] = fixture.settings.DisplayCodes[1];
}

// Picks out the column headings by their shape, three letters, a hyphen and a day: "Mon-3" has 5
// characters and "Mon-10" has 6. The range text "Mon 03 - Fri 07" is too long to match. The order
// is that of drawing, so the tests check the order of the columns too.
std::vector<std::string> HeadingsOf(const std::vector<RecordedText>& texts)
{
    std::vector<std::string> found;
    for (const RecordedText& text : texts) {
        const std::string& t = text.text;
        if (t.size() >= 5 && t.size() <= 6 && t[3] == '-')
            found.push_back(t);
    }
    return found;
}

// Diagonal strokes: lines neither horizontal nor vertical.
int DiagonalCount(const CRecordedPage& page)
{
    int count = 0;
    // Column rules and hour lines run straight and are passed over, which leaves the strokes
    // through days outside the range.
    for (const RecordedLine& line : LinesOf(page))
        if (line.x1 != line.x2 && line.y1 != line.y2)
            ++count;
    return count;
}

TEST(WeeklyColumnar, TheFactoryMakesItForTheColumnarSize)
{
    CPrintSettings settings;
    settings.ReportKind = 1;
    settings.PageSize = 3;
    // The factory returns a base pointer; the cast gives null for any other kind of view, which
    // fails the test.
    EXPECT_NE(dynamic_cast<CWeeklyView*>(CreatePrintingView(settings).get()), nullptr);
}

TEST(WeeklyColumnar, WithoutWeekendsFromASaturdayToAWednesday)
{
    // Saturday 1 August 2026 to Wednesday 12 August.
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(2);
    // Events are placed by their offset from this day: 0 is Saturday 1 August and 3 is Tuesday 4
    // August.
    fixture.day = PrintDate(2026, 8, 1);
    fixture.AddEventOn("Sat outing", 0, 10 * 60, 11 * 60, {names[0]});
    fixture.AddEventOn("Tue review", 3, 9 * 60, 10 * 60, {names[0]});
    fixture.AddEventOn("Tue lunch", 3, 12 * 60, 13 * 60, {names[1]});
    SetWeeks(fixture, PrintDate(2026, 8, 1), PrintDate(2026, 8, 12), false);
    auto& view = fixture.MakeView<CWeeklyView>();
    fixture.Begin(view);
    // Without weekends the Saturday start moves on to Monday 3 August. The weeks are then 3 to 7
    // and 10 to 14 August, and the end, the 12th, lies in the second.
    ASSERT_EQ(view.TotalPages, 2);
    EXPECT_EQ(view.GetPageLayout(1).columns, 5);
    // Page dates run from the unadjusted start: the Saturday, then a week on.
    EXPECT_EQ(view.GetPageLayout(2).date, PrintDate(2026, 8, 8));

    const auto first = fixture.Record(view, 1);
    const std::vector<RecordedText> texts = TextsOf(*first);
    SavePagePng(RenderPage(*first), "weekly-page1-recorded");
    EXPECT_EQ(HeadingsOf(texts), (std::vector<std::string>{"Mon-3", "Tue-4", "Wed-5", "Thu-6", "Fri-7"}));
    ASSERT_NE(FindText(texts, "Weekly Calendar"), nullptr);
    ASSERT_NE(FindText(texts, "August 2026"), nullptr);
    ASSERT_NE(FindText(texts, "Mon 03 - Fri 07"), nullptr);
    // All five days of the first page lie between start and end, so none is struck through.
    EXPECT_EQ(DiagonalCount(*first), 0);
    // The Saturday is dropped; both names' Tuesday events share its column.
    EXPECT_EQ(FindText(texts, "Sat outing"), nullptr);
    const RecordedText* review = FindText(texts, "Tue review");
    const RecordedText* lunch = FindText(texts, "Tue lunch");
    const RecordedText* tuesday = FindText(texts, "Tue-4");
    ASSERT_NE(review, nullptr);
    ASSERT_NE(lunch, nullptr);
    // The heading is centred in its column, so half a column to the left of its x lies the
    // column's left edge. Both events must start between that edge and the next one.
    const double left = tuesday->x - view.GetColumnWidth() / 2.0;
    for (const RecordedText* event : {review, lunch}) {
        EXPECT_GE(event->x, left);
        EXPECT_LT(event->x, left + view.GetColumnWidth());
    }
    // Baselines grow down the page, so the event at 9:00 stands above the one at 12:00 although
    // they belong to different names.
    EXPECT_LT(review->baseline, lunch->baseline);
    // Hours 8 to 5 without the half-hour marks.
    EXPECT_NE(FindText(texts, "8 "), nullptr);
    for (const RecordedText& text : texts)
        EXPECT_NE(text.text, "30");

    const auto second = fixture.Record(view, 2);
    const std::vector<RecordedText> later = TextsOf(*second);
    SavePagePng(RenderPage(*second), "weekly-page2-recorded");
    // A page shows its whole week even when the range ends on the Wednesday.
    EXPECT_EQ(HeadingsOf(later), (std::vector<std::string>{"Mon-10", "Tue-11", "Wed-12", "Thu-13", "Fri-14"}));
    // Thursday 13 and Friday 14 lie after the end: struck through.
    EXPECT_EQ(DiagonalCount(*second), 2);
    ASSERT_NE(FindText(later, "Page 2 of 2"), nullptr);
}

TEST(WeeklyColumnar, AWeekFromAWednesdaySkipsTheWeekend)
{
    // Wednesday 5 August 2026.
    CPrintFixture fixture;
    SetWeeks(fixture, PrintDate(2026, 8, 5), PrintDate(2026, 8, 11), false);
    auto& view = fixture.MakeView<CWeeklyView>();
    fixture.Begin(view);
    const int64_t week = PrintDate(2026, 8, 5);
    std::vector<int32_t> indexes;
    for (int32_t i = 0; i < 5; ++i)
        indexes.push_back(view.KeyIndexOf(week, i));
    // An index counts days from the start of the week. Columns 0 to 2 are Wednesday to Friday; 3
    // and 4 would be Saturday and Sunday and are passed over, so the last columns are 5, Monday
    // 10, and 6, Tuesday 11.
    EXPECT_EQ(indexes, (std::vector<int32_t>{0, 1, 2, 5, 6}));
    const auto page = fixture.Record(view, 1);
    EXPECT_EQ(HeadingsOf(TextsOf(*page)), (std::vector<std::string>{"Wed-5", "Thu-6", "Fri-7", "Mon-10", "Tue-11"}));
    // A week from Sunday maps its first column onto Monday.
    EXPECT_EQ(view.KeyIndexOf(PrintDate(2026, 8, 2), 0), 1);
    // From a Monday the five columns end before the weekend, so column and day index are the same.
    EXPECT_EQ(view.KeyIndexOf(PrintDate(2026, 8, 3), 4), 4);
}

TEST(WeeklyColumnar, WeekendsOnlyStillPrintsAPage)
{
    // Saturday 1 and Sunday 2 August 2026 without weekends: the adjusted
    // start passes the end.
    CPrintFixture fixture;
    SetWeeks(fixture, PrintDate(2026, 8, 1), PrintDate(2026, 8, 2), false);
    auto& view = fixture.MakeView<CWeeklyView>();
    fixture.Begin(view);
    // The start moves to Monday 3 August, after the end on Sunday the 2nd. The range then holds no
    // week, yet the page count does not fall below 1.
    EXPECT_EQ(view.TotalPages, 1);
    // With weekends, 1 to 14 August is two weeks of seven columns.
    SetWeeks(fixture, PrintDate(2026, 8, 1), PrintDate(2026, 8, 14), true);
    auto& full = fixture.MakeView<CWeeklyView>();
    fixture.Begin(full);
    // Fourteen days make two pages of seven, each starting on a Saturday because the range does;
    // weeks are not moved to begin on a Monday.
    EXPECT_EQ(full.TotalPages, 2);
    EXPECT_EQ(full.GetPageLayout(2).columns, 7);
    const auto page = fixture.Record(full, 1);
    EXPECT_EQ(HeadingsOf(TextsOf(*page)),
              (std::vector<std::string>{"Sat-1", "Sun-2", "Mon-3", "Tue-4", "Wed-5", "Thu-6", "Fri-7"}));
}

TEST(WeeklyColumnar, AgendasOfPrintedDaysFollowTheWeeks)
{
    // Monday 3 to Sunday 16 August 2026 without weekends.
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(2);
    fixture.day = PrintDate(2026, 8, 3);
    CScheduleEvent& daily = fixture.AddEventOn("Daily sync", 0, 9 * 60, 10 * 60, {names[0], names[1]});
    daily.SetAgendaText("Weekly agenda text");
    // Offset 5 from Monday the 3rd is Saturday the 8th. The event is inside the range and has an
    // agenda, so only the excluded weekend can keep it off the list.
    CScheduleEvent& weekend = fixture.AddEventOn("Sat fair", 5, 9 * 60, 10 * 60, {names[0]});
    weekend.SetAgendaText("Weekend agenda text");
    // An event on a printed day but without an agenda text must not be listed either.
    fixture.AddEventOn("No agenda", 1, 9 * 60, 10 * 60, {names[0]});
    SetWeeks(fixture, PrintDate(2026, 8, 3), PrintDate(2026, 8, 16), false);
    fixture.settings.PrintAgenda = 1;
    auto& view = fixture.MakeView<CWeeklyView>();
    fixture.Begin(view);
    // The event of two names is listed once; the Saturday one not at all.
    EXPECT_EQ(view.GetDetails().Events().GetCount(), 1);
    ASSERT_EQ(view.DetailsPages, 1);
    // Two pages of weeks and one of agendas. The agendas come last, so page 3 holds them and page
    // 2 is still the week of Monday the 10th.
    ASSERT_EQ(view.TotalPages, 3);
    const std::vector<RecordedText> details = TextsOf(*fixture.Record(view, 3));
    EXPECT_NE(FindText(details, "Agenda for: Daily sync"), nullptr);
    EXPECT_NE(FindText(details, "Weekly agenda text"), nullptr);
    EXPECT_NE(FindText(TextsOf(*fixture.Record(view, 2)), "Mon-10"), nullptr);
}

// One heading case. The order is the locale's long date order: with "2" the year goes before the
// month, with "0" and "1" after it. A year shared by both months is written once.
struct MonthCase {
    const char* name;
    int64_t first;
    int64_t last;
    const char* order;
    const char* expected;
};

TEST(WeeklyColumnar, MonthTextsOfTheHeading)
{
    const std::vector<MonthCase> cases = {
        {"two years", PrintDate(2029, 12, 29), PrintDate(2030, 1, 4), "0", "December 2029/January 2030"},
        {"two months", PrintDate(2027, 3, 29), PrintDate(2027, 4, 4), "0", "March/April 2027"},
        {"two months, year first", PrintDate(2027, 3, 29), PrintDate(2027, 4, 4), "2", "2027 March/April"},
        {"two years, year first", PrintDate(2029, 12, 29), PrintDate(2030, 1, 4), "2", "2029 December/2030 January"},
        {"one month", PrintDate(2027, 3, 1), PrintDate(2027, 3, 7), "1", "March 2027"},
        {"one month, year first", PrintDate(2027, 3, 1), PrintDate(2027, 3, 7), "2", "2027 March"},
    };
    for (const MonthCase& each : cases) {
        SCOPED_TRACE(each.name);
        LocaleValues values;
        values.longDateOrder = each.order;
        // The date formats are reset after each change of the locale values, and before the view
        // is begun, so that the heading follows this case's order.
        SetLocaleValues(values);
        ResetLocaleDateFormats();
        CPrintFixture fixture;
        SetWeeks(fixture, each.first, each.last, true);
        auto& view = fixture.MakeView<CWeeklyView>();
        fixture.Begin(view);
        const auto page = fixture.Record(view, 1);
        const std::vector<RecordedText> texts = TextsOf(*page);
        // This must stay an EXPECT: a failed ASSERT would return at once, skip the two resets
        // below and leave the changed locale to later tests.
        EXPECT_NE(FindText(texts, each.expected), nullptr);
        ResetLocaleValues();
        ResetLocaleDateFormats();
    }
    // Too wide for the area: the first day's month and year.
    CPrintFixture fixture;
    SetWeeks(fixture, PrintDate(2029, 12, 29), PrintDate(2030, 1, 4), true);
    auto& view = fixture.MakeView<CWeeklyView>();
    fixture.Begin(view);
    const auto scratch = MakeLetterPage(300);
    CDC dc(scratch.get());
    // In 10 pixels the text for both months has no room. The first month's text is returned whole,
    // without being cut to the width.
    EXPECT_EQ(view.MonthText(dc, PrintDate(2029, 12, 29), PrintDate(2030, 1, 4), 10), "December 2029");
}

TEST(WeeklyColumnarPdf, AMonthPrintsAWeekAPage)
{
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(3);
    fixture.day = PrintDate(2026, 8, 3);
    // The five events fall on Monday to Friday and go round the names 0, 1, 2, 0, 1, so finding
    // "Standup 4" on page 1 shows that the Friday column and the second name are printed.
    for (int d = 0; d < 5; ++d)
        fixture.AddEventOn("Standup " + std::to_string(d), d, 9 * 60, 9 * 60 + 30, {names[d % 3]});
    // Overlaps "Standup 0" on the same Monday from 9:00 to 9:30, under another name, and must
    // still be printed.
    fixture.AddEventOn("Plan", 0, 9 * 60, 11 * 60, {names[1]});
    SetWeeks(fixture, PrintDate(2026, 8, 3), PrintDate(2026, 8, 28), false);
    fixture.settings.Headers.MainHeader = "Team North";
    fixture.settings.Headers.SubHeader = "Weeks of August";
    // The dialog has to exist before Print is called, as it answers the print dialog and names the
    // PDF file that is read afterwards.
    CPdfPrintDialog dialog(TempPdfPath("weekly"), 300);
    CWeeklyView view;
    EXPECT_TRUE(view.Print(fixture.source, fixture.settings));
    // The weeks start on 3, 10, 17 and 24 August, and the 28th is the Friday of the last one,
    // which gives four pages.
    EXPECT_EQ(PdfPageCount(dialog.path), 4);
    const std::string first = PdfText(dialog.path, 1, 1);
    EXPECT_NE(first.find("Weekly Calendar"), std::string::npos);
    EXPECT_NE(first.find("Standup 4"), std::string::npos);
    EXPECT_NE(first.find("Plan"), std::string::npos);
    EXPECT_NE(first.find("Page 1 of 4"), std::string::npos);
    EXPECT_NE(first.find("Team North"), std::string::npos);
    const std::string last = PdfText(dialog.path, 4, 4);
    EXPECT_NE(last.find("Mon-24"), std::string::npos);
    EXPECT_NE(last.find("Page 4 of 4"), std::string::npos);
    SavePagePng(PdfPageImage(dialog.path, 1, 100), "weekly-pdf-page1");
}

}  // namespace
