// The Detail List report over a month of events of three names: page 1's
// layout, rows that go on over pages, grand totals, grouping by names and
// by groups, layout again for a second job, pages that place nothing, and
// the job in a PDF file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "printing/DetailListView.h"
#include "printing/PrintingService.h"
#include "res/StringTable.h"
#include "tests/printing/support/PrintFixture.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Lays the Detail List view out on recorded pages and checks the texts, fills and positions it
// drew; the PDF tests read the printed file back instead. Each layout test fills in settings,
// prepares a view from source and settings, and begins a CPrintJob on it. Begin does the whole
// layout, so the pages, page count and column totals can be read right after it. Settings and
// extra events therefore have to be in place before the view is prepared. LayOut also adds an
// instance without an event, which is why its views count 41 instances and the others over the
// same month count 40.
constexpr int64_t kDetailDay = 86400;

// One recorded page's texts, in drawing order.
std::vector<std::string> DetailTexts(const CRecordedPage& page)
{
    std::vector<std::string> texts;
    for (const RecordedText& text : TextsOf(page))
        texts.push_back(text.text);
    return texts;
}

// Looks for part inside each text on its own, so words that the page draws as two separate texts,
// or breaks over two lines, are not found as one phrase.
bool DetailHas(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

// The fixture's day and the 30 days after it: 38 events of three names with
// titles, times and agendas of their own; one event with an agenda of 300
// lines (day 3); one of two names in two groups (day 7); and one instance
// whose event is gone (day 9), 41 instances in all.
class DetailListTest : public ::testing::Test, public CPrintFixture {
protected:
    // Builds data whose numbers many tests rely on: changing an offset, length or name here
    // changes expected counts, durations and group totals below.
    DetailListTest()
    {
        // The capital Z and small a matter: by bytes "Zeta" sorts before "alpha", while an
        // alphabetical sort without case would turn them round.
        zeta = events.names.Add("Zeta", "north", CScheduleName::kKindGroup);
        alpha = events.names.Add("alpha", "north", CScheduleName::kKindGroup);
        names = AddNames(3);
        // The third name gets no group, so grouping by groups also has to produce the "No group
        // assigned" label.
        events.names.Get(names[0]).GetGroupIDs().Add(zeta);
        events.names.Get(names[1]).GetGroupIDs().Add(alpha);
        static const char* const kTitles[] = {
            "Budget review",   "Standup",          "Client call: Norvik", "Design critique", "1:1 with Lena",
            "Vendor demo",     "Quarterly plan",   "Hiring panel",        "Lunch & learn",   "Release checklist",
            "Board prep",      "Retro",
        };
        for (int i = 0; i < 38; ++i) {
            // Integer division spreads 38 events over days 0 to 29, some days getting two: i = 9
            // gives 270 / 38 = 7 and i = 10 gives 300 / 38 = 7. Day 30 stays empty although it is
            // in the range.
            const int offset = i * 30 / 38;
            // Minutes from midnight: starts run from 8:00 to 14:00 in steps of 90 minutes. With
            // lengths of 30 to 120 minutes the latest possible end is 16:00, so none of these
            // events crosses midnight.
            const int32_t start = 8 * 60 + (i % 5) * 90;
            const int32_t length = 30 + (i % 4) * 30;
            CScheduleEvent& event = AddEventOn(kTitles[i % 12], offset, start, start + length,
                                               {names[static_cast<size_t>(i % 3)]});
            // Only every fourth event has an agenda, so rows with and without one stand next to
            // each other when agendas are printed.
            if (i % 4 == 0)
                event.SetAgendaText("Bring the figures for item " + std::to_string(i) + ".");
        }
        std::string agenda;
        for (int line = 1; line <= 300; ++line)
            agenda += "Agenda line " + std::to_string(line) + "\r\n";
        // 13:00 to 15:15 is 2h 15m, a length no other event here has, so the text "2h 15m"
        // identifies this row's duration cell.
        AddEventOn("Offsite planning", 3, 13 * 60, 15 * 60 + 15, {names[0]}).SetAgendaText(agenda);
        // Has to stay the last event added here: FoundList takes eventIDs.back() to be the joint
        // session.
        AddEventOn("Joint session", 7, 16 * 60, 17 * 60, {names[0], names[1]});
        SetRange(0, 30, 0, 24);
    }

    // The long date of a day of the month.
    std::string DayText(int offset) const { return CDateTime(day + offset * kDetailDay).FormatLongDate(); }

    // A new view prepared, the gone instance added, then laid out on a
    // 300-dpi page; the fixture keeps the view beyond its job.
    CListView& LayOut(int16_t orientation = 1)
    {
        // The old job was made on the old view, so it has to end before the next line but one
        // destroys that view. For the same reason a reference returned by an earlier call is no
        // longer valid after this one.
        job.reset();
        listView = std::make_unique<CListView>();
        CListView& view = *listView;
        view.Prepare(source, settings);
        // Comes after Prepare, which gathers the real events, and before Begin, so that the layout
        // meets the instance.
        AddGoneInstance(view);
        page = MakeLetterPage(300);
        job = std::make_unique<CPrintJob>(view);
        job->Info().m_orientation = orientation;
        EXPECT_TRUE(job->Begin(*page));
        return view;
    }
    void AddGoneInstance(CListView& view)
    {
        // The class is declared further down; that works because member function bodies are
        // compiled as if the whole fixture were already known.
        CAllFlagsForDetail flags;
        EventInstance gone;
        // No event has this id. The instance still counts towards GetInstanceCount, 40 events + 1
        // = 41, but adds nothing to the duration total.
        gone.eventID = 99999;
        gone.start = day + 9 * kDetailDay + 10 * 3600;
        gone.end = gone.start + 3600;
        view.ReceiveEvent(gone, flags, day + 9 * kDetailDay);
    }
    // The pages that hold part, from 0.
    std::vector<size_t> PagesWith(const CListView& view, const std::string& part) const
    {
        // Pages are collected in ascending order, so front() is the first page with the text. A
        // page is listed once, however many of its texts match.
        std::vector<size_t> pages;
        for (size_t i = 0; i < view.GetPageCount(); ++i)
            if (DetailHas(DetailTexts(view.GetPage(i)), part))
                pages.push_back(i);
        return pages;
    }

    // Found records of the joint session, of an event that is gone and of
    // the first budget review; the cache finds events by unique id.
    CFoundEventInfoList FoundList()
    {
        // Needed before the records are used, as they carry unique ids and no event ids.
        FindEventsByUniqueID();
        // Relies on the order of adding: the constructor adds the first budget review first and
        // the joint session last. A test that adds events of its own has to call FoundList before
        // that.
        const CScheduleEvent& joint = events.Get(eventIDs.back());
        const CScheduleEvent& budget = events.Get(eventIDs.front());
        return {
            {joint.GetInfo().GetUniqueID(), "Joint session", CDateTime(joint.GetInfo().GetStart()), 3600},
            {"gone-uid", "Gone", CDateTime(day), 600},
            {budget.GetInfo().GetUniqueID(), "Budget review", CDateTime(budget.GetInfo().GetStart()), 1800},
        };
    }

    // Answers true for every flag number, so the instance can be handed to the view without an
    // event from which flags could be read.
    class CAllFlagsForDetail : public IDefferedFlags {
    public:
        bool GetFlag(int32_t) override { return true; }
    };

    int32_t zeta = 0;
    int32_t alpha = 0;
    std::vector<int32_t> names;
    // The order of these three members matters: they are destroyed in reverse, so the job goes
    // first, then the page it began on, then the view it prints.
    std::unique_ptr<CListView> listView;
    std::unique_ptr<CRecordedPage> page;
    std::unique_ptr<CPrintJob> job;
    CScriptedPrompt prompt;
};

TEST_F(DetailListTest, TheFactoryMakesTheDetailListForEveryPageSize)
{
    for (int32_t size : {0, 1, 2, 3, 4}) {
        settings.ReportKind = 4;
        settings.PageSize = size;
        const std::unique_ptr<CPrintingView> view = CreatePrintingView(settings);
        EXPECT_NE(dynamic_cast<CListView*>(view.get()), nullptr) << size;
    }
}

TEST_F(DetailListTest, FirstPageHeaderDateLineCountAndHeadings)
{
    settings.ReportKind = 4;
    settings.Headers.MainHeader = "Team schedule";
    settings.Headers.SubHeader = "All hands";
    settings.ShowDuration = 1;
    CListView& view = LayOut();
    ASSERT_GT(view.GetPageCount(), 1u);
    // TotalPages and the job's last page are known only once the layout is done; both have to
    // agree with the pages really recorded.
    EXPECT_EQ(view.TotalPages, static_cast<int32_t>(view.GetPageCount()));
    EXPECT_EQ(job->Info().GetMaxPage(), view.TotalPages);
    EXPECT_EQ(view.GetInstanceCount(), 41);

    const std::vector<RecordedText> texts = TextsOf(view.GetPage(0));
    const RecordedText* main = FindText(texts, "Team schedule");
    const RecordedText* sub = FindText(texts, "All hands");
    const RecordedText* dates = FindText(texts, DayText(0) + " - " + DayText(30));
    const RecordedText* count = FindText(texts, "Total Events: 41");
    ASSERT_TRUE(main && sub && dates && count) << ::testing::PrintToString(DetailTexts(view.GetPage(0)));
    // Vertical positions grow down the page, so a smaller baseline is higher up: main header, sub
    // header, then dates.
    EXPECT_LT(main->baseline, sub->baseline);
    EXPECT_LT(sub->baseline, dates->baseline);
    // The count's bottom lines up with the date line's.
    EXPECT_NEAR(count->baseline, dates->baseline, 12);
    EXPECT_GT(count->x, dates->x);
    // Column headings in the printed order, then the first day under its bar.
    std::vector<std::string> order;
    for (const RecordedText& text : texts)
        order.push_back(text.text);
    // Gives the index of the first text that equals t exactly. A missing text gets order.size(),
    // past all others, so a text on the left of EXPECT_LT has to be present for the check to hold.
    const auto at = [&](const std::string& t) { return std::find(order.begin(), order.end(), t) - order.begin(); };
    EXPECT_LT(at("Date/Time"), at("Duration"));
    EXPECT_LT(at("Duration"), at("Description"));
    EXPECT_LT(at("Description"), at("Scheduled By"));
    EXPECT_LT(at("Label"), at("Names"));
    EXPECT_LT(at("Names"), at("Contacts"));
    EXPECT_LT(at("Contacts"), at(DayText(0)));
    EXPECT_FALSE(DetailHas(order, "Agenda"));
    // The gray heading box and the lighter day bars.
    const std::vector<RecordedFill> fills = FillsOf(view.GetPage(0));
    EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [](const RecordedFill& f) { return f.rgb == 0xC0C0C0; }));
    EXPECT_GE(std::count_if(fills.begin(), fills.end(), [](const RecordedFill& f) { return f.rgb == 0xE0E0E0; }), 2);

    // Page 2 has no header block; it starts 5 units below the frame line.
    const std::vector<std::string> second = DetailTexts(view.GetPage(1));
    EXPECT_FALSE(DetailHas(second, "Team schedule"));
    EXPECT_FALSE(DetailHas(second, "Total Events"));
    EXPECT_TRUE(DetailHas(second, "Description"));
    // Page numbers are printed from 1 while GetPage counts from 0, so GetPage(1) shows "-2-".
    EXPECT_TRUE(DetailHas(second, "-2-"));
    EXPECT_TRUE(DetailHas(DetailTexts(view.GetPage(0)), "-1-"));

    // The status text went with the layout.
    EXPECT_TRUE(prompt.statusTexts.empty());
    ASSERT_FALSE(prompt.statusLog.empty());
    EXPECT_EQ(prompt.statusLog.front(), "Formatting page 1 ...");
    // The record's list font was scaled in a copy only.
    EXPECT_EQ(view.Settings.EventFonts[0].lfHeight, -11);
}

// Checks that the distance from one column's left edge to the next is the column's weight divided
// by the sum of weights, times the whole width, for both sets of weights.
TEST_F(DetailListTest, ColumnSharesFollowTheOrientationsWeights)
{
    settings.ReportKind = 4;
    for (int16_t orientation : {int16_t{1}, int16_t{2}}) {
        SCOPED_TRACE(orientation);
        CListView& view = LayOut(orientation);
        const std::vector<CColumn*>& columns = view.GetPrintedColumns();
        ASSERT_GE(columns.size(), 3u);
        int64_t weights = 0;
        for (const CColumn* column : columns)
            weights += column->GetWeight(orientation == 1);
        const int32_t first = columns.front()->x;
        // The gap of 3 units between columns is part of a column's share but not of its width.
        const int32_t across = static_cast<int32_t>(3 * view.ScaleX);
        // The last column's gap is added back, so that whole is the width that was shared out.
        // Without it every expected share would come out slightly small.
        const int32_t whole = columns.back()->x + columns.back()->width + across - first;
        // Stops before the last column, which has no right-hand neighbour to measure against.
        for (size_t i = 0; i + 1 < columns.size(); ++i) {
            // Multiplies before dividing, in 64 bits: a weight of 2 out of 5 over 1000 pixels
            // gives 2 * 1000 / 5 = 400. The division drops fractions, hence the tolerance of one
            // pixel below.
            const int64_t share = columns[i]->GetWeight(orientation == 1) * int64_t{whole} / weights;
            EXPECT_NEAR(columns[i + 1]->x - columns[i]->x, share, 1) << columns[i]->GetTitle();
            EXPECT_EQ(columns[i]->width, columns[i + 1]->x - columns[i]->x - across);
        }
    }
}

TEST_F(DetailListTest, ARowGoesOnOverPagesWithoutHeadingOrSingleLineCells)
{
    settings.ReportKind = 4;
    settings.PrintAgenda = 1;
    settings.ShowDuration = 1;
    CListView& view = LayOut();
    const std::vector<size_t> starts = PagesWith(view, "Agenda line 1");
    const std::vector<size_t> ends = PagesWith(view, "Agenda line 300");
    ASSERT_FALSE(starts.empty());
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_GT(ends[0], starts[0]);
    // Its day's heading prints once, its duration once; the page that goes on
    // starts with agenda lines.
    EXPECT_EQ(PagesWith(view, DayText(3)).size(), 1u);
    EXPECT_EQ(PagesWith(view, "2h 15m").size(), 1u);
    // This page exists, as the agenda's last line was just found on a later page than its first.
    const std::vector<std::string> next = DetailTexts(view.GetPage(starts[0] + 1));
    const auto firstAgenda = std::find_if(next.begin(), next.end(),
                                          [](const std::string& t) { return t.rfind("Agenda line", 0) == 0; });
    ASSERT_NE(firstAgenda, next.end());
    // Searches only the texts before the first agenda line; getting firstAgenda back means the
    // heading is not among them.
    EXPECT_EQ(std::find(next.begin(), firstAgenda, DayText(3)), firstAgenda);
    EXPECT_EQ(std::find(next.begin(), firstAgenda, DayText(4)), firstAgenda);
    // Split over pages, the row still counts once.
    EXPECT_EQ(view.GetDurationColumn().GetGrandTotal(), [&] {
        uint64_t seconds = 0;
        for (int32_t id : eventIDs)
            seconds += static_cast<uint64_t>(events.Get(id).GetInfo().GetDuration());
        return seconds;
    }());
}

// Finds the awkward row count by trial instead of computing it from font heights: each round adds
// one row and lays the day out twice, without and with totals, until the totals alone cost a page.
TEST_F(DetailListTest, AGrandTotalThatDoesNotFitGetsAPageOfItsOwn)
{
    settings.ReportKind = 4;
    settings.ShowDuration = 1;
    settings.ShowNames = 1;
    settings.ShowNamesTotal = 1;
    // Fill one day until the totals no longer fit under the last row.
    SetRange(40, 40, 0, 24);
    size_t withoutTotals = 0;
    for (int rows = 1; rows < 200; ++rows) {
        AddEventOn("Slot " + std::to_string(rows), 40, 6 * 60, 6 * 60 + 30, {names[0]});
        CPrintSettings plain = settings;
        // Only the totals' settings are switched off; the names column stays, so the rows of both
        // layouts keep their names.
        plain.ShowDuration = plain.ShowNamesTotal = 0;
        CListView bare;
        bare.Prepare(source, plain);
        auto barePage = MakeLetterPage(300);
        CPrintJob bareJob(bare);
        ASSERT_TRUE(bareJob.Begin(*barePage));
        CListView view;
        view.Prepare(source, settings);
        auto totalsPage = MakeLetterPage(300);
        CPrintJob totalsJob(view);
        ASSERT_TRUE(totalsJob.Begin(*totalsPage));
        // One page more than the bare layout means that all rows fitted and only the totals moved
        // on. The last page must then hold totals and column headings but no row and no day
        // heading.
        if (view.GetPageCount() == bare.GetPageCount() + 1) {
            withoutTotals = bare.GetPageCount();
            const std::vector<std::string> last = DetailTexts(view.GetPage(view.GetPageCount() - 1));
            EXPECT_TRUE(DetailHas(last, "Total Duration"));
            EXPECT_TRUE(DetailHas(last, "Description"));  // page frame and headings
            EXPECT_FALSE(DetailHas(last, "Slot"));
            EXPECT_FALSE(DetailHas(last, DayText(40)));
            // Each slot has one name, so the names total equals the number of rows.
            EXPECT_TRUE(DetailHas(last, std::to_string(rows)));  // the names count
            break;
        }
    }
    // Still 0 if the loop ran through all its rounds without meeting the case, in which event none
    // of the checks inside it ran.
    EXPECT_GT(withoutTotals, 0u);
}

// Uses day 7 alone, so that everything fits on one page and the order of texts on page 0 is the
// order of the whole report.
TEST_F(DetailListTest, GroupedByGroupsAnEventInTwoGroupsPrintsUnderBoth)
{
    settings.ReportKind = 4;
    settings.GroupBy = 2;
    settings.ShowDuration = 1;
    settings.ShowNamesTotal = 1;
    SetRange(7, 7, 0, 24);
    CListView view;
    view.Prepare(source, settings);
    auto first = MakeLetterPage(300);
    CPrintJob begun(view);
    ASSERT_TRUE(begun.Begin(*first));
    ASSERT_EQ(view.GetPageCount(), 1u);
    const std::vector<std::string> texts = DetailTexts(view.GetPage(0));
    EXPECT_TRUE(DetailHas(texts, "Total Unique Events: "));
    const auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
    // Every label has a heading, "No group assigned" last.
    ASSERT_LT(at("Zeta"), static_cast<long>(texts.size()));
    EXPECT_LT(at("Zeta"), at("alpha"));
    EXPECT_LT(at("alpha"), at("No group assigned"));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Joint session"), 2);
    // Counts whole texts, one total for each of the three labels, even the empty one; "Total
    // Duration All Events" is a different text and is not included.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Total Duration"), 3);
    EXPECT_TRUE(DetailHas(texts, "Total Duration All Events"));
    // That day: one event of p01 (Zeta), one of p02 (alpha) and the joint one
    // of both, counted under both groups.
    EXPECT_TRUE(DetailHas(texts, "Total Unique Events: 3"));
    // Unlike the unique events, names are counted per printed row: under Zeta 1 for p01's event
    // and 2 for the joint one, under alpha the same again, 6 in all.
    EXPECT_EQ(view.GetNamesCountColumn().GetGrandTotal(), 1 + 2 + 1 + 2);
}

TEST_F(DetailListTest, FoundEventsGroupedWithoutLabelsPrintUngrouped)
{
    const CFoundEventInfoList found = FoundList();
    settings.ReportKind = 4;
    settings.GroupBy = 1;
    // No source name loads: no labels, so the days print without groups.
    source.Names.clear();
    source.Names.push_back(777);
    CListView view;
    // Prepare is not used here, and InitFromFoundList receives only the records, so source and
    // settings have to be set on the view before it.
    view.Source = source;
    view.Settings = settings;
    view.InitFromFoundList(found);
    EXPECT_TRUE(view.GetGroupLabels().empty());
    // Three records go in, but the one with "gone-uid" matches no event and is dropped.
    EXPECT_EQ(view.GetInstanceCount(), 2);
    auto first = MakeLetterPage(300);
    CPrintJob begun(view);
    ASSERT_TRUE(begun.Begin(*first));
    ASSERT_EQ(view.GetPageCount(), 1u);
    const std::vector<std::string> texts = DetailTexts(view.GetPage(0));
    EXPECT_TRUE(DetailHas(texts, "Joint session"));
    EXPECT_TRUE(DetailHas(texts, "Budget review"));
    EXPECT_TRUE(DetailHas(texts, DayText(7)));
    // The caption follows the GroupBy setting, so it says "Unique" even though the days were
    // printed without groups.
    EXPECT_TRUE(DetailHas(texts, "Total Unique Events: 2"));
}

TEST_F(DetailListTest, TheServicePrintsFoundEventsAsADetailList)
{
    const CFoundEventInfoList found = FoundList();
    settings.ReportKind = 4;
    CPrintingService service;
    // Has to exist before the service is called, as it stands in for the print dialog and supplies
    // the path of the PDF file.
    CPdfPrintDialog dialog(TempPdfPath("found-events"), 150);
    EXPECT_TRUE(service.PrintFoundEventsReport(source, settings, found));
    EXPECT_EQ(dialog.answered, 1);
    auto* list = dynamic_cast<CListView*>(service.CurrentPrintingView());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->ReopenDialogAfterPreview);
    EXPECT_EQ(list->GetInstanceCount(), 2);
    EXPECT_EQ(PdfPageCount(dialog.path), static_cast<int>(list->GetPageCount()));
    const std::string text = PdfText(dialog.path);
    EXPECT_NE(text.find("Joint session"), std::string::npos);
    EXPECT_NE(text.find("Budget review"), std::string::npos);
    // GroupBy is not set in this test, so the caption lacks the word "Unique".
    EXPECT_NE(text.find("Total Events: 2"), std::string::npos);
    SavePagePng(PdfPageImage(dialog.path, 1, 100), "detail-list-found");
}

TEST_F(DetailListTest, EveryBeginLaysOutAgainAndTotalsStartAfresh)
{
    settings.ReportKind = 4;
    settings.ShowDuration = 1;
    settings.ShowContacts = 1;
    settings.ShowContactsTotal = 1;
    CListView& view = LayOut();
    const size_t pages = view.GetPageCount();
    const uint64_t seconds = view.GetDurationColumn().GetGrandTotal();
    ASSERT_GT(seconds, 0u);
    // A preview, then the print: the same pages, the same totals.
    auto secondPage = MakeLetterPage(300);
    // A second job on the same view, while the fixture's first job still exists. If pages or
    // totals were carried over from the first layout, both would come out doubled.
    CPrintJob again(view);
    ASSERT_TRUE(again.Begin(*secondPage));
    EXPECT_EQ(view.GetPageCount(), pages);
    EXPECT_EQ(view.GetDurationColumn().GetGrandTotal(), seconds);
    EXPECT_EQ(view.GetContactsCountColumn().GetGrandTotal(), 0);
}

TEST_F(DetailListTest, APageThatPlacesNothingEndsTheLayoutWithTheMessage)
{
    settings.ReportKind = 4;
    // About ninety times the usual height of -11, so not even one line of a row fits on the page.
    settings.EventFonts[0].lfHeight = -1000;
    CListView& view = LayOut();
    // The layout has to stop after the first page that places nothing; going on would add such
    // pages without end, since the next page offers no more room. Begin still succeeds, which
    // LayOut checks.
    EXPECT_EQ(view.GetPageCount(), 1u);
    EXPECT_EQ(view.TotalPages, 1);
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text.rfind("Quendra was unable to complete the detail list print.", 0), 0u);
    EXPECT_EQ(prompt.Questions()[0].caption, "Detail Print Error");
    EXPECT_TRUE(prompt.statusTexts.empty());
}

TEST_F(DetailListTest, TheJobInAPdfFile)
{
    settings.ReportKind = 4;
    settings.ShowDuration = 1;
    settings.ShowEndTime = 1;
    CListView view;
    view.Prepare(source, settings);
    const std::string path = PrintToPdf(view, "detail-list");
    ASSERT_GT(view.GetPageCount(), 1u);
    EXPECT_EQ(PdfPageCount(path), static_cast<int>(view.GetPageCount()));
    const std::string text = PdfText(path);
    // 40 and not 41, because this view is prepared directly and never gets the gone instance.
    EXPECT_NE(text.find("Total Events: 40"), std::string::npos);
    EXPECT_NE(text.find("Client call: Norvik"), std::string::npos);
    EXPECT_NE(text.find("Lunch & learn"), std::string::npos);
    EXPECT_NE(text.find(DayText(0)), std::string::npos);
    EXPECT_NE(text.find("Total Duration"), std::string::npos);
    EXPECT_NE(text.find("p03"), std::string::npos);
    for (int pageNumber = 1; pageNumber <= 2; ++pageNumber)
        SavePagePng(PdfPageImage(path, pageNumber, 100), "detail-list-" + std::to_string(pageNumber));
}

}  // namespace

// The fixture's unnamed namespace is closed by now, but its names stay visible to the rest of this
// source file.
TEST_F(DetailListTest, ADatedTimeBreaksOnlyBetweenDateTimeAndEnd)
{
    settings.ReportKind = 4;
    settings.ShowStartTime = 1;
    settings.ShowEndTime = 1;
    // 1440 minutes are one day, so the event runs from 10:00 PM on day 5 to 10:00 AM on day 6.
    // Start and end have different dates, so the cell has the most to break over lines.
    AddEventOn("Overnight", 5, 22 * 60, 1440 + 10 * 60, {names[0]});
    // Each line of the cell: whole dates and times, the start's with its "-".
    const std::regex whole(R"(^(\d+/\d+/\d+|\d+:\d+( [AP]M)?-?)( ?(\d+/\d+/\d+|\d+:\d+( [AP]M)?-?))*$)");
    struct Case {
        int32_t pageSize;
        int16_t orientation;
    };
    for (const Case& c : std::vector<Case>{{0, 1}, {0, 2}, {1, 1}, {2, 2}}) {
        SCOPED_TRACE(::testing::Message() << "page size " << c.pageSize << ", orientation " << c.orientation);
        settings.PageSize = c.pageSize;
        CListView& view = LayOut(c.orientation);
        // Date/Time is the first printed column; its left edge is used below to pick out the
        // cell's texts by position.
        const int32_t column = view.GetPrintedColumns().front()->x;
        const std::vector<size_t> pages = PagesWith(view, "Overnight");
        ASSERT_FALSE(pages.empty());
        SavePagePng(RenderPage(view.GetPage(pages.front())),
                    "detail-dated-" + std::to_string(c.pageSize) + "-" + std::to_string(c.orientation));
        std::string cell;
        for (const RecordedText& text : TextsOf(view.GetPage(pages.front()))) {
            // The cell's lines; not the heading or the day bars' long dates.
            if (std::lround(text.x) != column || text.text == "Date/Time" ||
                text.text.find(',') != std::string::npos)
                continue;
            EXPECT_TRUE(std::regex_match(text.text, whole)) << text.text;
            // The "|" keeps lines apart, so the searches below cannot match a time whose "PM" or
            // "AM" was pushed to the next line.
            cell += text.text + "|";
        }
        EXPECT_NE(cell.find("10:00 PM"), std::string::npos) << cell;
        EXPECT_NE(cell.find("10:00 AM"), std::string::npos) << cell;
    }
}
