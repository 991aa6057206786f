// The agenda pages after a report: which events get them, how a long agenda
// runs over pages, and what the pages show at the printer's size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/RecurringInfo.h"
#include "model/ScheduleEvent.h"
#include "printing/ColumnsView.h"
#include "printing/DetailsPages.h"
#include "tests/printing/support/PrintFixture.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

// Lines are numbered from 1 and each one, the last included, ends in a newline; a count of 0 gives
// an empty string.
std::string AgendaOfLines(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "Agenda line " + std::to_string(i) + "\n";
    return text;
}

// Each test gets a fresh copy of this one-day schedule. Events are set by minutes from midnight
// and all lie between 9:00 and 16:30, inside the 8 to 18 range set below, so no event is missing
// from the details merely because the report leaves it out.
class DetailsTest : public ::testing::Test {
protected:
    DetailsTest()
    {
        names = fixture.AddNames(4);
        CScheduleEvent& planning = fixture.AddEventOn("Planning", 0, 9 * 60, 10 * 60, {names[0], names[1]});
        // The count is tied to the page numbers the tests expect: 105 lines must overflow two
        // pages and end on the third. Changing it shifts "Lab" and the totals too.
        planning.SetAgendaText(AgendaOfLines(105));
        fixture.AddEventOn("No agenda", 0, 11 * 60, 12 * 60, {names[2]});
        CScheduleEvent& empty = fixture.AddEventOn("Empty agenda", 0, 13 * 60, 14 * 60, {names[3]});
        empty.SetAgendaText("");
        CScheduleEvent& rnd = fixture.AddEventOn("Lab", 0, 15 * 60, 16 * 60 + 30, {names[3]});
        // The ampersand and the blank line are both deliberate: one must survive text drawing
        // unchanged, the other must keep its height on the page.
        rnd.SetAgendaText("R&D budget\n\nsecond paragraph");
        fixture.SetRange(0, 0, 8, 18);
        fixture.settings.PrintAgenda = 1;
    }

    CPrintFixture fixture;
    std::vector<int32_t> names;
};

TEST_F(DetailsTest, ALongAgendaRunsOverPagesAfterTheReport)
{
    auto& view = fixture.MakeView<CDailyView>();
    fixture.Begin(view);
    // One report page, three pages of "Planning", one of "Lab"; the event
    // attended twice is listed once, the empty agenda not at all.
    EXPECT_EQ(view.GetDetails().Events().GetCount(), 2);
    // Fatal on failure, because the loop below records pages 2 to 5 and later checks index
    // pages[3]. The total is 1 report page + 4 details pages = 5.
    ASSERT_EQ(view.DetailsPages, 4);
    EXPECT_EQ(view.TotalPages, 5);

    const std::vector<RecordedText> report = TextsOf(*fixture.Record(view, 1));
    // The report counts only its own pages, so it says "of 1" although five are printed; the
    // details pages carry a separate numbering, "-1-" onwards.
    ASSERT_NE(FindText(report, "Page 1 of 1"), nullptr);

    std::vector<std::vector<RecordedText>> pages;
    for (int page = 2; page <= 5; ++page) {
        auto recorded = fixture.Record(view, page);
        SavePagePng(RenderPage(*recorded), "details-page" + std::to_string(page - 1));
        pages.push_back(TextsOf(*recorded));
    }
    // Covers the three "Planning" pages only. pages[0] is printed page 2, so index i carries the
    // footer number i + 1.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RecordedText* number = FindText(pages[static_cast<size_t>(i)], "-" + std::to_string(i + 1) + "-");
        // Must stop here on null, since the size is read through the pointer next. The expected
        // size works out as 8 * 3 * 30 / 18 = 720 / 18 = 40 pixels.
        ASSERT_NE(number, nullptr);
        // The footer at 8 nominal for 300 dpi, not shrunk to a third.
        EXPECT_EQ(number->pixelSize, 8 * 3 * 30 / 18);
        ASSERT_NE(FindText(pages[static_cast<size_t>(i)], "Agenda for: Planning"), nullptr);
    }
    ASSERT_NE(FindText(pages[0], "Agenda/Notes:"), nullptr);
    ASSERT_NE(FindText(pages[0], "Description:"), nullptr);
    ASSERT_NE(FindText(pages[0], "Agenda line 1"), nullptr);
    // The description heading belongs to an event's first page; continuation pages repeat only the
    // "Agenda for:" title.
    EXPECT_EQ(FindText(pages[1], "Description:"), nullptr);
    EXPECT_NE(FindText(pages[2], "Agenda line 105"), nullptr);
    EXPECT_EQ(FindText(pages[2], "Agenda line 1 "), nullptr);
    // Data texts print as they are.
    ASSERT_NE(FindText(pages[3], "R&D budget"), nullptr);
    ASSERT_NE(FindText(pages[3], "second paragraph"), nullptr);
    // The gap shows that the blank line was kept: at a 40-pixel font the baselines must lie more
    // than 60 pixels apart, which adjacent lines of ordinary spacing would not reach.
    EXPECT_GT(FindText(pages[3], "second paragraph")->baseline - FindText(pages[3], "R&D budget")->baseline,
              1.5 * FindText(pages[3], "R&D budget")->pixelSize);
}

TEST_F(DetailsTest, TheDetailsPagesPrintIntoPdf)
{
    CDailyView view;
    view.Prepare(fixture.source, fixture.settings);
    const std::string path = fixture.PrintToPdf(view, "details");
    EXPECT_EQ(PdfPageCount(path), 5);
    EXPECT_NE(PdfText(path, 1, 1).find("Page 1 of 1"), std::string::npos);
    // Printed page 2 is the first details page, so it holds "-1-"; page 4 likewise holds "-3-".
    const std::string second = PdfText(path, 2, 2);
    EXPECT_NE(second.find("-1-"), std::string::npos);
    EXPECT_NE(second.find("Agenda line 1"), std::string::npos);
    EXPECT_NE(PdfText(path, 4, 4).find("-3-"), std::string::npos);
    SavePagePng(PdfPageImage(path, 2, 100), "details-pdf-page2");
}

TEST_F(DetailsTest, NoDetailsWithoutAgenda)
{
    // Overrides the constructor's 1 and has to come before the view is made and begun. The agendas
    // stay on the events, so the setting alone accounts for the missing pages.
    fixture.settings.PrintAgenda = 0;
    auto& view = fixture.MakeView<CDailyView>();
    fixture.Begin(view);
    EXPECT_EQ(view.DetailsPages, 0);
    EXPECT_EQ(view.TotalPages, 1);
}

TEST(DetailsPrivacy, APrivateAgendaTheUserMayNotReadGetsNoPage)
{
    CPrintFixture fixture;
    const int32_t owner = fixture.AddNames(1)[0];
    // Leaves the user as the only name printed, so the event can reach the report through her
    // column alone.
    fixture.source.Names.clear();
    fixture.source.Names.AddIfAbsent(fixture.ann);
    // The user attends, so the event prints; its owner's private events are
    // hidden from her, so its contents are not hers to read.
    CScheduleEvent& secret = fixture.AddEventOn("Private talk", 0, 9 * 60, 10 * 60, {fixture.ann, owner});
    secret.SetOwner(&fixture.events.names.Get(owner));
    secret.GetInfo().SetPrivate(true);
    secret.SetAgendaText("salary figures");
    fixture.app.hidden = {owner};
    fixture.SetRange(0, 0, 8, 18);
    fixture.settings.PrintAgenda = 1;
    auto& view = fixture.MakeView<CDailyView>();
    fixture.Begin(view);
    CScheduleColumnOnPrn* column = view.FindColumn({fixture.day, fixture.ann});
    ASSERT_NE(column, nullptr);
    CIDList printed;
    // Proves that the event did print; without this, zero details pages could just mean that the
    // event was never in the report.
    column->CollectEventIDs(printed);
    EXPECT_EQ(printed.GetCount(), 1);
    EXPECT_EQ(view.GetDetails().Events().GetCount(), 0);
    EXPECT_EQ(view.DetailsPages, 0);
}

TEST(DetailsValues, DurationListAndDays)
{
    // Whole days are dropped from the duration: 25 hours is one day and one hour, and only the
    // hour shows.
    EXPECT_EQ(FormatDetailsDuration(25 * 3600), "01 hrs. 00 mins.");
    EXPECT_EQ(FormatDetailsDuration(90 * 60), "01 hrs. 30 mins.");
    CDetailsPages pages;
    const auto on = [](int32_t id, int64_t day) {
        return EventInstance(id, false, TimeRange(CDateTime(day * 86400), CDateTime(day * 86400 + 3600)));
    };
    // The same event on two days is listed once, so three additions leave two IDs.
    pages.Add(on(7, 1000));
    pages.Add(on(7, 1001));
    pages.Add(on(8, 1001));
    EXPECT_EQ(pages.Events(), (CIDList{7, 8}));
    pages.Clear();
    EXPECT_EQ(pages.Events().GetCount(), 0);
    EXPECT_EQ(pages.GetPageCount(), 0);
}

TEST(DetailsSummary, StartAndEndAreTheOccurrencesOwnAcrossAClockChange)
{
    // Mondays 9:00-10:00 in New York, seen in Kolkata: 18:30 while New York
    // keeps summer time, 19:30 after its clocks went back.
    const ScopedTimeZone kolkata("Asia/Kolkata");
    CPrintFixture fixture;
    const int32_t name = fixture.AddNames(1).front();
    // 19 October 2026 is a Monday: 9:00 in New York is 13:00 UTC, which is 18:30 in Kolkata.
    const int64_t first = PrintDate(2026, 10, 19) + 18 * 3600 + 1800;
    CScheduleEvent& event = fixture.events.Add("Sync", first, first + 3600, {name});
    CRecurringInfo& rule = event.GetInfo().GetRecurrence();
    rule.SetType(CRecurringInfo::weekly);
    rule.SetInterval(1);
    // Bit 1 stands for Monday, matching the weekday of the first occurrence.
    rule.SetWeekdayMask(1u << 1);
    rule.SetTimeZoneID("America/New_York");
    rule.SetUntil(first + 100 * 86400);
    // Two weeks later New York is on standard time, so 9:00 is 14:00 UTC and 19:30 in Kolkata. The
    // series' own start still says 18:30.
    const int64_t winter = PrintDate(2026, 11, 2) + 19 * 3600 + 1800;

    CDetailsPages pages;
    // DrawSummary is handed the event but no occurrence, so the winter one has to be added first
    // for its times to be known.
    pages.Add(EventInstance(event.GetID(), false, TimeRange(CDateTime(winter), CDateTime(winter + 3600))));
    auto page = MakeLetterPage(300);
    {
        // The inner block ends the device context's life before the page's texts are read.
        CDC dc(page.get());
        dc.SetPrinter(true);
        CRect area(0, 0, 2400, 3000);
        pages.DrawSummary(dc, event, area);
    }
    const std::vector<RecordedText> texts = TextsOf(*page);
    EXPECT_NE(FindText(texts, "07:30 PM, Monday, November 02, 2026"), nullptr);
    EXPECT_NE(FindText(texts, "08:30 PM, Monday, November 02, 2026"), nullptr);
    // 18:30 is the first occurrence's time; finding it would mean that the summary took the
    // series' start instead of the occurrence's.
    EXPECT_EQ(FindText(texts, "06:30 PM"), nullptr);
}

}  // namespace
