// The Monthly report: which days and rows a month page shows, today's mark,
// the "..." of a full cell, weeks continued on further pages with Event Text
// Wrap, private events, the agenda pages after the months, and a job
// through the print dialog into a PDF file.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "model/ScheduleEvent.h"
#include "printing/MonthlyView.h"
#include "app/PrintService.h"
#include "printing/PrintingService.h"
#include "tests/printing/PrintSheetScript.h"
#include "tests/printing/support/PrintFixture.h"

namespace {

constexpr int64_t kMonthlyDay = 86400;

// Takes the month as 1 to 12. timegm applies no time zone, so the result is a multiple of 86400
// even where a clock change removes the local midnight: 2 January 1970 gives 86400.
int64_t LocalDay(int year, int month, int mday)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = mday;
    return static_cast<int64_t>(timegm(&tm));
}

// Day offset of a date from the fixture's day, for AddEventOn.
int OffsetOf(const CPrintFixture& fixture, int64_t day)
{
    // Both values are midnights, so the division leaves no remainder. A date before the fixture's
    // day gives a negative offset.
    return static_cast<int>((day - fixture.day) / kMonthlyDay);
}

// The numbers printed as whole texts ("1" to "31").
std::vector<int> DayNumbers(const std::vector<RecordedText>& texts)
{
    std::vector<int> numbers;
    for (const RecordedText& text : texts) {
        // "15" passes, while "Sun" and "2026" do not. The empty text has to go first because
        // std::stoi throws on it. The value itself is not checked against 31.
        if (text.text.empty() || text.text.size() > 2 || text.text.find_first_not_of("0123456789") != std::string::npos)
            continue;
        numbers.push_back(std::stoi(text.text));
    }
    return numbers;
}

// Returns a pointer into texts, which is valid as long as that vector lives and is not changed.
// The result is null when there are fewer than nth + 1 matches.
const RecordedText* FindWhole(const std::vector<RecordedText>& texts, const std::string& whole, size_t nth = 0)
{
    // The countdown runs only when the text matches, because && stops at the first false. With nth
    // 1, the first match lowers it to 0 and the second one is returned.
    for (const RecordedText& text : texts)
        if (text.text == whole && nth-- == 0)
            return &text;
    return nullptr;
}

// Compares whole texts, so dots at the end of a longer text do not count.
int CountWhole(const std::vector<RecordedText>& texts, const std::string& whole)
{
    int count = 0;
    for (const RecordedText& text : texts)
        count += text.text == whole ? 1 : 0;
    return count;
}

// The full-width horizontal lines of a page (row tops and the grid's
// bottom); a thin line along an axis records as a one-pixel fill.
int CountRowLines(const std::vector<RecordedFill>& fills, double width)
{
    // The limits tell row lines from other fills: black leaves out the gray cells, and nine tenths
    // of the page width leaves out lines that span just a part of it.
    int count = 0;
    for (const RecordedFill& fill : fills)
        if (fill.rgb == 0 && fill.rect.height() <= 1.5 && fill.rect.width() > width * 0.9)
            ++count;
    return count;
}

class MonthlyTest : public ::testing::Test {
protected:
    // The base that the tests start from, with wrapping off and no small calendars. A test changes
    // what it needs before Begin, which lays out the pages from these settings.
    MonthlyTest()
    {
        names = fixture.AddNames(2);
        fixture.settings.ReportKind = 2;
        fixture.settings.SmallCalendars = 0;
        fixture.settings.WrapText = 0;
        fixture.settings.DisplayCodes[4] = "SECDLNKU";
        fixture.settings.DisplayCodes[5] = "NPHMAFEOTSCDWIU1234567890";
    }
    // Both days are included, as the end time is 24:00 on the last one. The times are overwritten
    // here, so a test that wants other times has to set them after this call.
    void Range(int64_t first, int64_t last)
    {
        fixture.settings.StartDate = CDateTime(first);
        fixture.settings.EndDate = CDateTime(last);
        fixture.settings.StartTime = 0;
        fixture.settings.EndTime = 24 * 3600;
    }
    // Turns hours into the minutes that the fixture takes, so 9 becomes 540. The event belongs to
    // the first name. The reference returned lets a test add an agenda, a label or the private
    // mark.
    CScheduleEvent& EventOn(const std::string& title, int64_t day, int startHour, int endHour)
    {
        return fixture.AddEventOn(title, OffsetOf(fixture, day), startHour * 60, endHour * 60, {names[0]});
    }

    CPrintFixture fixture;
    std::vector<int32_t> names;
};

TEST_F(MonthlyTest, TheFactoryMakesTheMonthlyForKindTwoInEverySize)
{
    for (int32_t size : {0, 1, 2}) {
        fixture.settings.PageSize = size;
        // Goes through the factory instead of MakeView, since the choice of class by ReportKind is
        // what is tested. The page size must not change that choice.
        std::unique_ptr<CPrintingView> view = CreatePrintingView(fixture.settings);
        EXPECT_NE(dynamic_cast<CMonthlyView*>(view.get()), nullptr);
    }
}

struct RangeCase {
    const char* name;
    int64_t first, last;
    int pages;
    std::vector<int> firstPageNumbers;  // the numbers shown on page 1, in order
    // 0 means that just the page count is checked.
    int rowsOnFirstPage;
};

TEST_F(MonthlyTest, DaysAndRowsOfTheRange)
{
    std::vector<int> from15;
    for (int d = 15; d <= 31; ++d)
        from15.push_back(d);
    std::vector<int> to10;
    for (int d = 1; d <= 10; ++d)
        to10.push_back(d);
    std::vector<int> august;
    for (int d = 1; d <= 31; ++d)
        august.push_back(d);
    // The rows follow from the weekday of the first day. August has six empty cells before
    // Saturday the 1st, and 6 + 31 = 37 cells need six rows of seven.
    const std::vector<RangeCase> cases = {
        // 15 March 2026 is a Sunday: three rows from it, the 29th's row last.
        {"from the 15th", LocalDay(2026, 3, 15), LocalDay(2026, 4, 20), 2, from15, 3},
        // 1 to 10 March 2026: two week rows.
        {"ending on the 10th", LocalDay(2026, 3, 1), LocalDay(2026, 3, 10), 1, to10, 2},
        // August 2026 begins on a Saturday: the 31st is in the sixth row.
        {"31 days from a Saturday", LocalDay(2026, 8, 1), LocalDay(2026, 8, 31), 1, august, 6},
        {"reversed range prints one month", LocalDay(2026, 8, 10), LocalDay(2026, 8, 1), 1, {}, 0},
    };
    for (const RangeCase& each : cases) {
        SCOPED_TRACE(each.name);
        Range(each.first, each.last);
        // Begin has to come after the settings and before TotalPages or Record are used, since it
        // does the layout.
        auto& view = fixture.MakeView<CMonthlyView>();
        fixture.Begin(view);
        EXPECT_EQ(view.TotalPages, each.pages);
        if (each.rowsOnFirstPage == 0)
            continue;
        const auto page = fixture.Record(view, 1);
        const std::vector<RecordedText> texts = TextsOf(*page);
        // The line count checks the rows apart from the numbers: three rows give three tops and
        // one bottom, so four lines.
        EXPECT_EQ(DayNumbers(texts), each.firstPageNumbers);
        // The row tops plus the grid's bottom line.
        EXPECT_EQ(CountRowLines(FillsOf(*page), view.GetPageRect().Width()), each.rowsOnFirstPage + 1);
        ASSERT_NE(FindWhole(texts, "Sun"), nullptr);
        ASSERT_NE(FindWhole(texts, "Sat"), nullptr);
    }
}

TEST_F(MonthlyTest, CellsOutsideTheRangeAreGrayAndLaterMonthsBeginOnTheirFirst)
{
    Range(LocalDay(2026, 3, 18), LocalDay(2026, 4, 30));
    auto& view = fixture.MakeView<CMonthlyView>();
    fixture.Begin(view);
    ASSERT_EQ(view.TotalPages, 2);
    // 18 March 2026 is a Wednesday: Sunday to Tuesday of its row are gray,
    // and 1 to 4 April of the last row.
    int grays = 0;
    // The height limit of 100 keeps low gray bands out of the count, so that just day cells are
    // counted. 31 March is a Tuesday, which leaves Wednesday to Saturday gray in the last row.
    for (const RecordedFill& fill : FillsOf(*fixture.Record(view, 1)))
        grays += fill.rgb == 0xE6E6E6 && fill.rect.height() > 100 ? 1 : 0;
    EXPECT_EQ(grays, 3 + 4);
    // The range starts on the 18th, but that cuts the first month alone, so April must run from 1
    // to 30.
    const std::vector<int> april = DayNumbers(TextsOf(*fixture.Record(view, 2)));
    ASSERT_FALSE(april.empty());
    EXPECT_EQ(april.front(), 1);
    EXPECT_EQ(april.back(), 30);

    // With the same range, and so the same cells outside it, the setting alone has to remove the
    // gray.
    fixture.settings.GrayBackgrounds = 0;
    auto& white = fixture.MakeView<CMonthlyView>();
    fixture.Begin(white);
    int none = 0;
    for (const RecordedFill& fill : FillsOf(*fixture.Record(white, 1)))
        none += fill.rgb == 0xE6E6E6 && fill.rect.height() > 100 ? 1 : 0;
    EXPECT_EQ(none, 0);
}

TEST_F(MonthlyTest, TodaysDayAndMonthAreRedInAnyYear)
{
    // The clock reads 2 March 2026; March 2027 marks its 2nd the same way.
    for (int year : {2026, 2027}) {
        SCOPED_TRACE(year);
        Range(LocalDay(year, 3, 1), LocalDay(year, 3, 31));
        auto& view = fixture.MakeView<CMonthlyView>();
        fixture.Begin(view);
        const auto page = fixture.Record(view, 1);
        const std::vector<RecordedText> texts = TextsOf(*page);
        // Whole texts are needed here, as a search for a part would also hit 12 or 20.
        const RecordedText* two = FindWhole(texts, "2");
        const RecordedText* three = FindWhole(texts, "3");
        ASSERT_NE(two, nullptr);
        ASSERT_NE(three, nullptr);
        // The color is checked on the drawn page, so the mark has to be visible in the image.
        const QImage image = RenderPage(*page);
        // Counts clearly red pixels in a box 40 wide, from 40 above the baseline to 10 below it,
        // which takes in the number and its underline.
        const auto redNear = [&](const RecordedText& text) {
            int red = 0;
            for (int y = static_cast<int>(text.baseline) - 40; y < static_cast<int>(text.baseline) + 10; ++y)
                for (int x = static_cast<int>(text.x); x < static_cast<int>(text.x) + 40; ++x) {
                    const QColor c = image.pixelColor(x, y);
                    red += c.red() > 200 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
                }
            return red;
        };
        EXPECT_GT(redNear(*two), 20);
        // The 3 stands in the next cell and has to stay free of red, which shows that the mark
        // keeps to today's number.
        EXPECT_EQ(redNear(*three), 0);
        // Underlined: red pixels below the baseline.
        int under = 0;
        // Starts one pixel below the baseline. A 2 does not reach down there, so red pixels in
        // this strip come from the underline.
        for (int y = static_cast<int>(two->baseline) + 1; y < static_cast<int>(two->baseline) + 10; ++y)
            for (int x = static_cast<int>(two->x); x < static_cast<int>(two->x) + 20; ++x)
                under += image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 80 ? 1 : 0;
        EXPECT_GT(under, 0);
        if (year == 2026)
            SavePagePng(image, "monthly-march-recorded");
    }
}

TEST_F(MonthlyTest, WithoutWrapAMonthIsOnePageAndAFullCellShowsDots)
{
    const int64_t busy = LocalDay(2026, 3, 11);
    for (int i = 0; i < 30; ++i)
        EventOn("Busy " + std::to_string(i), busy, 8, 9);
    // An event in the cell beside the full one, to show that the cut concerns that cell alone.
    EventOn("Quiet", LocalDay(2026, 3, 12), 8, 9);
    Range(LocalDay(2026, 3, 1), LocalDay(2026, 3, 31));
    auto& view = fixture.MakeView<CMonthlyView>();
    fixture.Begin(view);
    EXPECT_EQ(view.TotalPages, 1);
    const std::vector<RecordedText> texts = TextsOf(*fixture.Record(view, 1));
    // One full cell gives one "...", however many of its events are left out.
    EXPECT_EQ(CountWhole(texts, "..."), 1);
    ASSERT_NE(FindText(texts, "Busy 0"), nullptr);
    EXPECT_EQ(FindText(texts, "Busy 29"), nullptr);
    ASSERT_NE(FindText(texts, "Quiet"), nullptr);
    // The dots sit in the Wednesday column, below the first event.
    const RecordedText* dots = FindWhole(texts, "...");
    const RecordedText* first = FindText(texts, "Busy 0");
    EXPECT_GT(dots->baseline, first->baseline);
    // Wednesday is the fourth of seven columns, so its cell lies between 3/7 and 4/7 of the page
    // width.
    EXPECT_GT(dots->x, view.GetPageRect().left + view.GetPageRect().Width() * 3 / 7);
    EXPECT_LT(dots->x, view.GetPageRect().left + view.GetPageRect().Width() * 4 / 7);
}

TEST_F(MonthlyTest, WithWrapABusyWeekContinuesWithTheBandAndNoTitle)
{
    const int64_t busy = LocalDay(2026, 3, 11);
    // More lines than one page can hold in a single week, so the row has to be split over pages.
    for (int i = 0; i < 90; ++i)
        EventOn("Item " + std::to_string(i), busy, 8, 9);
    Range(LocalDay(2026, 3, 1), LocalDay(2026, 3, 31));
    fixture.settings.WrapText = 1;
    fixture.settings.ReducedSpacing = 1;
    auto& view = fixture.MakeView<CMonthlyView>();
    fixture.Begin(view);
    ASSERT_GE(view.TotalPages, 2);
    const CMonthlyView::MonthPage* second = view.PageAt(2);
    ASSERT_NE(second, nullptr);
    // The month is an index into the range, so 0 is March. Row 1 is the week of the 8th, which
    // holds the busy Wednesday, and a line offset above 0 means that part of it was printed on
    // page 1.
    EXPECT_EQ(second->month, 0);
    EXPECT_EQ(second->startRow, 1);
    EXPECT_GT(second->lineOffset, 0);

    const std::string title = CDateTime(LocalDay(2026, 3, 1)).FormatMonthYear();
    // Every item printed once over the pages, in order.
    std::vector<std::string> items;
    for (int page = 1; page <= view.TotalPages; ++page) {
        const auto recorded = fixture.Record(view, page);
        const std::vector<RecordedText> texts = TextsOf(*recorded);
        if (page == 1) {
            ASSERT_NE(FindText(texts, title), nullptr);
            // With wrapping on, the dots mark a row that goes on over the page.
            EXPECT_EQ(CountWhole(texts, "..."), 1);
        }
        if (page == 2) {
            EXPECT_EQ(FindText(texts, title), nullptr);
            // The weekday names are repeated on a continued page although the title is not.
            ASSERT_NE(FindWhole(texts, "Wed"), nullptr);
            SavePagePng(RenderPage(*recorded), "monthly-continued-recorded");
        }
        for (const RecordedText& text : texts)
            if (text.text.find("Item ") != std::string::npos) {
                // Cuts away what stands before and after the item. The search for the end starts
                // at 5, just behind "Item ", so a text like "8:00 Item 17 x" gives "Item 17".
                // Without a further character the rest is taken whole.
                const std::string from = text.text.substr(text.text.find("Item "));
                items.push_back(from.substr(0, from.find_first_not_of("0123456789", 5)));
            }
    }
    // Checked before the loop because the loop indexes 90 entries. Together they show that no item
    // is lost, repeated or out of order at a page break.
    ASSERT_EQ(items.size(), 90u);
    for (int i = 0; i < 90; ++i)
        EXPECT_EQ(items[static_cast<size_t>(i)], "Item " + std::to_string(i));
}

TEST_F(MonthlyTest, TheDotsOfARowCutAtThePageFootClearItsLastLine)
{
    // One line per item and no gaps, so that the lines reach the page foot
    // whatever room the event font leaves over there.
    const int64_t busy = LocalDay(2026, 3, 11);
    for (int i = 0; i < 120; ++i)
        EventOn("Item " + std::to_string(i), busy, 8, 9);
    Range(LocalDay(2026, 3, 1), LocalDay(2026, 3, 31));
    fixture.settings.WrapText = 1;
    fixture.settings.ReducedSpacing = 1;
    int cuts = 0;
    // One view for every job: the fixture ends a job with the view it began.
    auto& view = fixture.MakeView<CMonthlyView>();
    // Font heights from 8 to 24 make 17 layouts, which end at different distances from the page
    // foot.
    for (int32_t height = -8; height >= -24; --height) {
        SCOPED_TRACE(height);
        fixture.settings.EventFonts[CPrintSettings::fontMonthly].lfHeight = height;
        fixture.Begin(view);
        // The busy Wednesday's column.
        const CRect& area = view.GetPageRect();
        // The bounds of the fourth column, as doubles so that the edges are not cut to whole
        // pixels.
        const double left = area.left + area.Width() * 3.0 / 7;
        const double right = area.left + area.Width() * 4.0 / 7;
        for (int page = 1; page <= view.TotalPages; ++page) {
            // The texts are kept in a variable because dots points into them.
            const std::vector<RecordedText> texts = TextsOf(*fixture.Record(view, page));
            const RecordedText* dots = FindWhole(texts, "...");
            if (dots == nullptr)
                continue;
            // Counts the pages that were really checked, as pages without dots are skipped.
            ++cuts;
            // The dots' ink, above their baseline, stays below the
            // descenders of the column's last lines.
            const double inkTop = dots->baseline - 0.2 * dots->pixelSize;
            for (const RecordedText& text : texts) {
                // Leaves out the dots themselves, the other columns, and lines more than three
                // sizes above or one size below, which cannot touch the dots.
                if (&text == dots || text.x < left || text.x >= right ||
                    text.baseline < dots->baseline - 3 * dots->pixelSize ||
                    text.baseline > dots->baseline + dots->pixelSize)
                    continue;
                EXPECT_LT(text.baseline + 0.25 * text.pixelSize, inkTop) << "page " << page << ": " << text.text;
            }
        }
    }
    // One cut for each of the 17 heights on average. Without this the test would pass if no page
    // had dots at all.
    EXPECT_GE(cuts, 17);
}

TEST_F(MonthlyTest, AnEventFontTallerThanAPageStillEnds)
{
    EventOn("Huge one", LocalDay(2026, 3, 11), 8, 9);
    EventOn("Huge two", LocalDay(2026, 3, 11), 10, 11);
    Range(LocalDay(2026, 3, 1), LocalDay(2026, 3, 31));
    fixture.settings.WrapText = 1;
    // No line of this height fits in the usual way, so the layout has to place a line all the same
    // or it would add pages without end. The limits below expect several pages, but fewer than 40.
    fixture.settings.EventFonts[CPrintSettings::fontMonthly].lfHeight = -900;
    auto& view = fixture.MakeView<CMonthlyView>();
    fixture.Begin(view);
    EXPECT_GT(view.TotalPages, 1);
    EXPECT_LT(view.TotalPages, 40);
}

TEST_F(MonthlyTest, PrivateEventsOnlyWithPrivateEvents)
{
    EventOn("Open meeting", LocalDay(2026, 3, 4), 9, 10);
    // Private events of the user and of others are left out alike.
    fixture.source.Names.AddIfAbsent(fixture.ann);
    fixture.AddEventOn("Own private", OffsetOf(fixture, LocalDay(2026, 3, 4)), 13 * 60, 14 * 60, {fixture.ann})
        .GetInfo()
        .SetPrivate(true);
    EventOn("Secret meeting", LocalDay(2026, 3, 4), 11, 12).GetInfo().SetPrivate(true);
    Range(LocalDay(2026, 3, 1), LocalDay(2026, 3, 31));
    for (int32_t include : {0, 1}) {
        SCOPED_TRACE(include);
        fixture.settings.IncludePrivate = include;
        auto& view = fixture.MakeView<CMonthlyView>();
        fixture.Begin(view);
        const CDayEventsMV* day = view.FindDay(LocalDay(2026, 3, 4));
        ASSERT_NE(day, nullptr);
        // With private events on, all three are in the day; with them off, just the open one.
        EXPECT_EQ(day->GetCount(), include == 1 ? 3u : 1u);
        // A private event of another name shows no text to this user.
        const std::vector<RecordedText> texts = TextsOf(*fixture.Record(view, 1));
        EXPECT_NE(FindText(texts, "Open meeting"), nullptr);
        // Holds in both rounds: even when the event is counted in the day, its title must not
        // reach the page.
        EXPECT_EQ(FindText(texts, "Secret meeting"), nullptr);
    }
}

TEST_F(MonthlyTest, WholeDaysWhateverTimeWindowTheSettingsHold)
{
    EventOn("Evening class", LocalDay(2026, 3, 5), 19, 21);
    Range(LocalDay(2026, 3, 1), LocalDay(2026, 3, 31));
    // Set after Range, which would overwrite them. Equal times make an empty window, and the event
    // at 19:00 is outside it under any reading, so it prints only if the times are ignored.
    fixture.settings.StartTime = 9 * 3600;
    fixture.settings.EndTime = 9 * 3600;
    auto& view = fixture.MakeView<CMonthlyView>();
    fixture.Begin(view);
    EXPECT_NE(FindText(TextsOf(*fixture.Record(view, 1)), "Evening class"), nullptr);
}

TEST_F(MonthlyTest, AgendaPagesFollowTheMonthsAndThePagesOutsidePrintBlank)
{
    EventOn("Board", LocalDay(2026, 3, 4), 9, 10).SetAgendaText("Budget\nHiring");
    EventOn("Review", LocalDay(2026, 4, 8), 9, 10).SetAgendaText("Plans");
    // An event without an agenda, which must not add a page.
    EventOn("Plain", LocalDay(2026, 4, 9), 9, 10);
    Range(LocalDay(2026, 3, 1), LocalDay(2026, 4, 30));
    fixture.settings.PrintAgenda = 1;
    auto& view = fixture.MakeView<CMonthlyView>();
    fixture.Begin(view);
    // Two events with agendas give two pages, which follow the two month pages: 2 + 2 = 4.
    ASSERT_EQ(view.DetailsPages, 2);
    ASSERT_EQ(view.TotalPages, 4);
    // The month pages count just themselves in the footer, so it says 2 although the job has 4
    // pages.
    EXPECT_NE(FindText(TextsOf(*fixture.Record(view, 2)), "Page 2 of 2"), nullptr);
    EXPECT_NE(FindText(TextsOf(*fixture.Record(view, 3)), "Board"), nullptr);
    EXPECT_NE(FindText(TextsOf(*fixture.Record(view, 4)), "Review"), nullptr);
    // Page numbers run from 1 to TotalPages. The numbers just outside must give an empty page and
    // not fail.
    EXPECT_TRUE(TextsOf(*fixture.Record(view, 5)).empty());
    EXPECT_TRUE(TextsOf(*fixture.Record(view, 0)).empty());

    // Laid out again on a second begin: the same pages, the events kept.
    fixture.Begin(view);
    EXPECT_EQ(view.TotalPages, 4);
}

TEST_F(MonthlyTest, TheSmallSizesPrintInTheTopLeftOfThePaper)
{
    EventOn("Team lunch", LocalDay(2026, 3, 10), 12, 13);
    Range(LocalDay(2026, 3, 1), LocalDay(2026, 3, 31));
    fixture.settings.SmallCalendars = 1;
    for (int32_t size : {1, 2}) {
        SCOPED_TRACE(size);
        fixture.settings.PageSize = size;
        auto& view = fixture.MakeView<CMonthlyView>();
        fixture.Begin(view);
        ASSERT_EQ(view.TotalPages, 1);
        // 300 dpi: 5.5 x 8.5 or 3.75 x 6.75 inches less the margins.
        const int formWidth = size == 1 ? 550 * 3 : 375 * 3;
        const int formHeight = size == 1 ? 850 * 3 : 675 * 3;
        // The margins are 60 pixels, or 0.2 inches, on both sides, so the larger size leaves 1650
        // - 120 = 1530. The 3 allows for rounding.
        EXPECT_NEAR(view.GetPageRect().Width(), formWidth - 2 * 60, 3);
        const auto page = fixture.Record(view, 1);
        const std::vector<RecordedText> texts = TextsOf(*page);
        const RecordedText* footer = FindText(texts, "Page 1 of 1");
        ASSERT_NE(footer, nullptr);
        EXPECT_LT(footer->baseline, formHeight);
        // Checks where each text starts. One that started to the right of the form would be on
        // paper that the small size does not use.
        for (const RecordedText& text : texts)
            EXPECT_LT(text.x, formWidth) << text.text;
        const RecordedText* title = FindText(texts, CDateTime(LocalDay(2026, 3, 1)).FormatMonthYear());
        ASSERT_NE(title, nullptr);
        // 24 points cut to whole tenths: 15.5 and 10.5 points.
        EXPECT_NEAR(title->pixelSize, (size == 1 ? 15.5 : 10.5) * 300 / 72, 3);
        SavePagePng(RenderPage(*page), "monthly-size" + std::to_string(size) + "-recorded");
    }
}

// Every text of every page, in page order.
std::vector<RecordedText> AllTexts(CPrintFixture& fixture, CMonthlyView& view)
{
    std::vector<RecordedText> all;
    for (int page = 1; page <= view.TotalPages; ++page) {
        const std::vector<RecordedText> texts = TextsOf(*fixture.Record(view, page));
        all.insert(all.end(), texts.begin(), texts.end());
    }
    return all;
}

TEST_F(MonthlyTest, AMonthWhoseFirstMidnightTheClockSkipsKeepsItsEvents)
{
    // Paraguay moved its clocks from 00:00 to 01:00 on 1 October 2017.
    struct ZoneScope {
        // Runs on every way out of the test, also when an ASSERT returns early, so that the zone
        // set below does not stay for the tests that follow.
        ~ZoneScope() { SetDefaultTimeZoneByID(""); }
    } zone;
    ASSERT_TRUE(SetDefaultTimeZoneByID("America/Asuncion"));
    EventOn("Harvest fair", LocalDay(2017, 10, 10), 9, 10);
    EventOn("First of the month", LocalDay(2017, 10, 1), 9, 10);
    // Begins in September so that October is a later month, whose first day the view has to work
    // out itself instead of taking it from the settings.
    Range(LocalDay(2017, 9, 1), LocalDay(2017, 10, 31));
    auto& view = fixture.MakeView<CMonthlyView>();
    fixture.Begin(view);
    // The start has to be plain midnight, as LocalDay gives it. A start moved to 01:00 would no
    // longer match the days that the events are filed under.
    EXPECT_EQ(view.MonthStart(1), LocalDay(2017, 10, 1));
    ASSERT_EQ(view.TotalPages, 2);
    const std::vector<RecordedText> october = TextsOf(*fixture.Record(view, 2));
    EXPECT_NE(FindText(october, "Harvest fair"), nullptr);
    EXPECT_NE(FindText(october, "First of the month"), nullptr);
    EXPECT_EQ(DayNumbers(october).size(), 31u);
}

TEST_F(MonthlyTest, AHiddenEndOfMidnightKeepsTheLastDay)
{
    // A day view shown to 24:00 leaves an end time of 00:00 behind.
    EventOn("Closing", LocalDay(2026, 3, 31), 9, 10);
    Range(LocalDay(2026, 3, 1), LocalDay(2026, 3, 31));
    // Taken literally, the range would end as 31 March begins and lose that day with its event. It
    // is set after Range, which writes 24:00.
    fixture.settings.EndTime = 0;
    auto& view = fixture.MakeView<CMonthlyView>();
    fixture.Begin(view);
    const std::vector<RecordedText> texts = TextsOf(*fixture.Record(view, 1));
    EXPECT_NE(FindText(texts, "Closing"), nullptr);
    EXPECT_EQ(DayNumbers(texts).size(), 31u);

    // One day, ending on its start day.
    Range(LocalDay(2026, 3, 31), LocalDay(2026, 3, 31));
    // Start and end are now the same moment, so a literal reading would leave nothing to print.
    fixture.settings.EndTime = 0;
    auto& one = fixture.MakeView<CMonthlyView>();
    fixture.Begin(one);
    EXPECT_NE(FindText(TextsOf(*fixture.Record(one, 1)), "Closing"), nullptr);
}

TEST_F(MonthlyTest, AWrappedEventCutAtThePageFootGoesOnWithItsNextLine)
{
    // One event whose text wraps to more lines than a page holds, after a
    // short one.
    std::string words;
    // Gives w1001 to w1300. Adding 1000 makes all words five characters long, so that the digits
    // can be cut out by position below.
    for (int i = 1; i <= 300; ++i)
        words += (i > 1 ? " w" : "w") + std::to_string(1000 + i);
    EventOn("Short", LocalDay(2026, 3, 10), 8, 9);
    EventOn(words, LocalDay(2026, 3, 10), 9, 10);
    Range(LocalDay(2026, 3, 1), LocalDay(2026, 3, 31));
    fixture.settings.WrapText = 1;
    auto& view = fixture.MakeView<CMonthlyView>();
    fixture.Begin(view);
    ASSERT_GE(view.TotalPages, 2);
    std::vector<int> seen;
    for (const RecordedText& text : AllTexts(fixture, view)) {
        // A line can hold several words, so the search goes on behind each w. The four characters
        // after it are read as a number: "w1017" gives 17. The length test keeps the cut inside
        // the text.
        for (size_t at = text.text.find('w'); at != std::string::npos; at = text.text.find('w', at + 1))
            if (at + 5 <= text.text.size())
                seen.push_back(std::stoi(text.text.substr(at + 1, 4)) - 1000);
    }
    // A line lost at the page foot would give fewer than 300 words and a repeated one more. The
    // loop then checks that the order holds over the break.
    ASSERT_EQ(seen.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(seen[static_cast<size_t>(i)], i + 1);
}

TEST_F(MonthlyTest, TallDayNumbersEndTheLayoutAndOnlyTheFirstPageHasTheTitle)
{
    struct Case {
        const char* name;
        int32_t dayFont;    // the day-number font's height
        int32_t eventFont;  // the event font's height
    } cases[] = {
        // Taller than half a page: no row fits below another.
        {"day numbers over half a page", -500, -13},
        // Taller than the page.
        {"day numbers over a page", -1200, -13},
    };
    const std::string title = CDateTime(LocalDay(2026, 3, 1)).FormatMonthYear();
    EventOn("Tall one", LocalDay(2026, 3, 3), 8, 9);
    EventOn("Tall two", LocalDay(2026, 3, 11), 8, 9);
    Range(LocalDay(2026, 3, 1), LocalDay(2026, 3, 31));
    fixture.settings.WrapText = 1;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Starts from the font's present description, so that the height alone changes. The second
        // case takes the font left by the first and replaces its height again.
        LOGFONT day = fixture.source.HeaderFont.GetLogFont();
        day.lfHeight = each.dayFont;
        fixture.source.HeaderFont.CreateFontIndirect(day);
        fixture.settings.EventFonts[CPrintSettings::fontMonthly].lfHeight = each.eventFont;
        auto& view = fixture.MakeView<CMonthlyView>();
        fixture.Begin(view);
        // At these heights rows must move to further pages, yet the number stays bounded. A layout
        // that waited for a row to fit would not end.
        EXPECT_GE(view.TotalPages, 2);
        EXPECT_LT(view.TotalPages, 20);
        int titles = 0;
        int tall = 0;
        for (const RecordedText& text : AllTexts(fixture, view)) {
            titles += text.text == title ? 1 : 0;
            tall += text.text.find("Tall") != std::string::npos ? 1 : 0;
        }
        // Counted over all pages: the title stands once although the month takes several pages,
        // and neither event is lost or printed twice.
        EXPECT_EQ(titles, 1);
        EXPECT_EQ(tall, 2);
    }
}

TEST_F(MonthlyTest, APageGoingOnWithTheFirstWeekHasNoTitle)
{
    EventOn("Tall one", LocalDay(2026, 3, 3), 8, 9);
    Range(LocalDay(2026, 3, 1), LocalDay(2026, 3, 31));
    fixture.settings.WrapText = 1;
    fixture.settings.SmallCalendars = 1;
    // The description alone: its first line is "Tall".
    fixture.settings.DisplayCodes[4] = "D";
    const std::string title = CDateTime(LocalDay(2026, 3, 1)).FormatMonthYear();
    // An event line that fits below the heading only on a page without
    // one: the first week begins on page 2, laid out from the page top.
    bool found = false;
    // The height that leads to this layout depends on the room below the heading, so the loop
    // tries up to 41 heights and stops at the first that does.
    for (int32_t height = -600; height >= -1000 && !found; height -= 10) {
        fixture.settings.EventFonts[CPrintSettings::fontMonthly].lfHeight = height;
        auto& view = fixture.MakeView<CMonthlyView>();
        fixture.Begin(view);
        const CMonthlyView::MonthPage* second = view.PageAt(2);
        // Row 0 with line offset 0 means that page 2 starts the first week from its beginning.
        // Other layouts, or a single page, do not show the case.
        if (second == nullptr || second->startRow != 0 || second->lineOffset != 0)
            continue;
        found = true;
        SCOPED_TRACE(height);
        const std::vector<RecordedText> texts = TextsOf(*fixture.Record(view, 2));
        EXPECT_EQ(FindWhole(texts, title), nullptr);
        EXPECT_NE(FindText(texts, "Tall"), nullptr);
        EXPECT_NE(FindWhole(texts, "Sun"), nullptr);
    }
    // Fails when no height led to the case, as the checks in the loop would then not have run.
    EXPECT_TRUE(found);
}

TEST_F(MonthlyTest, EventTextInLabelColorKeepsTheTextColourWithoutALabel)
{
    EventOn("Plain talk", LocalDay(2026, 3, 10), 8, 9);
    // The label is pure red, so its color can be told from dark text by the pixels.
    EventOn("Urgent call", LocalDay(2026, 3, 12), 8, 9).SetLabelID(fixture.events.AddLabel("Urgent", 255, 0, 0));
    Range(LocalDay(2026, 3, 1), LocalDay(2026, 3, 31));
    fixture.settings.ShowLabel = 1;
    fixture.settings.TextInLabelColor = 1;
    // The bullets keep out of the label color, so red pixels near the text must come from the
    // text.
    fixture.settings.BulletInLabelColor = 0;
    auto& view = fixture.MakeView<CMonthlyView>();
    fixture.Begin(view);
    const auto page = fixture.Record(view, 1);
    const std::vector<RecordedText> texts = TextsOf(*page);
    const QImage image = RenderPage(*page);
    // Pixels of the text's first 150 units that are dark, and that are red.
    const auto inks = [&](const std::string& part) {
        const RecordedText* text = FindText(texts, part);
        std::pair<int, int> counts{0, 0};
        if (text == nullptr)
            return counts;
        // The box is as high as the font, from one size above the baseline down to it.
        for (int y = static_cast<int>(text->baseline) - text->pixelSize; y <= static_cast<int>(text->baseline); ++y)
            for (int x = static_cast<int>(text->x); x < static_cast<int>(text->x) + 150; ++x) {
                const QColor c = image.pixelColor(x, y);
                counts.first += c.red() < 90 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
                counts.second += c.red() > 200 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
            }
        return counts;
    };
    EXPECT_GT(inks("Plain talk").first, 40);
    EXPECT_GT(inks("Urgent call").second, 40);
    // No dark pixels means that the whole text took the label color. The check before it makes
    // sure that the text was found, as a missing one would give 0 here too.
    EXPECT_EQ(inks("Urgent call").first, 0);
}

TEST_F(MonthlyTest, AMonthPrintsThroughTheDialogIntoPdf)
{
    EventOn("Team lunch", LocalDay(2026, 3, 10), 12, 13);
    EventOn("Offsite", LocalDay(2026, 4, 21), 9, 17);
    Range(LocalDay(2026, 3, 1), LocalDay(2026, 4, 30));
    fixture.settings.SmallCalendars = 1;
    fixture.settings.Headers.MainHeader = "Sales team";
    CPdfPrintDialog dialog(TempPdfPath("monthly"), 300);
    // Made directly and not begun, because Print runs the whole job from the source and the
    // settings.
    CMonthlyView view;
    EXPECT_TRUE(view.Print(fixture.source, fixture.settings));
    EXPECT_EQ(dialog.answered, 1);
    EXPECT_EQ(PdfPageCount(dialog.path), 2);
    // The two numbers are the first and last page to read, so this is page 1 alone. Reading the
    // pages apart shows that each event is on its own month's page.
    const std::string first = PdfText(dialog.path, 1, 1);
    EXPECT_NE(first.find(CDateTime(LocalDay(2026, 3, 1)).FormatMonthYear()), std::string::npos);
    EXPECT_NE(first.find("Team lunch"), std::string::npos);
    EXPECT_NE(first.find("Sales team"), std::string::npos);
    EXPECT_NE(first.find("Page 1 of 2"), std::string::npos);
    const std::string second = PdfText(dialog.path, 2, 2);
    EXPECT_NE(second.find("Offsite"), std::string::npos);
    SavePagePng(PdfPageImage(dialog.path, 1, 100), "monthly-pdf-page1");
}

}  // namespace

namespace {

// The schedule window's Print with the document's record set to Monthly.
TEST(MonthlyService, TheFramesPrintCommandPrintsTheMonthly)
{
    // A fixture of its own, without the settings of MonthlyTest: this print takes its settings
    // from the document's record.
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(2);
    fixture.AddEventOn("Kickoff", 0, 9 * 60, 10 * 60, {names[0]});
    // The names have to exist before the document that shows them, and the document before the
    // frame opened on it.
    fixture.MakeDocument({names[0], names[1]});
    fixture.OpenFrame();
    fixture.document->GetPrintSettings()->ReportKind = 2;
    // Kept to the end of the test because the service is asked below for the view it printed.
    const auto installation = InstallPrinting();
    CPdfPrintDialog dialog(TempPdfPath("service-monthly"), 150);
    AnswerPrintSheet(IDPRINT);
    GetPrintService()->Print(&*fixture.frame);
    EXPECT_EQ(dialog.answered, 1);
    EXPECT_EQ(PdfPageCount(dialog.path), 1);
    const std::string text = PdfText(dialog.path);
    EXPECT_NE(text.find(CDateTime(fixture.day).FormatMonthYear()), std::string::npos);
    EXPECT_NE(text.find("Kickoff"), std::string::npos);
    // Shows that ReportKind 2 led to the Monthly through the command as well, since other reports
    // could print the same title.
    EXPECT_NE(dynamic_cast<CMonthlyView*>(installation->Service().CurrentPrintingView()), nullptr);
}

}  // namespace
