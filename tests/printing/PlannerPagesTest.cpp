// The Weekly planner pages: which days each page and box shows, how many
// event lines a two-page day box holds and when it marks the rest with
// "...", label bullets, the sizes' fonts and paper forms, private and
// unreadable events, the agenda pages after the weeks, and jobs into PDF
// files through the print dialog and the schedule window's Print.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/PrintService.h"
#include "model/AutoPtr.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/ui/PointFont.h"
#include "printing/PlannerPagesView.h"
#include "printing/PrintingService.h"
#include "printing/TextLayout.h"
#include "tests/printing/PrintSheetScript.h"
#include "tests/printing/support/PrintFixture.h"

namespace {

constexpr int64_t kPlannerPageTestDay = 86400;

const RecordedText* FindPlannerText(const std::vector<RecordedText>& texts, const std::string& whole)
{
    for (const RecordedText& text : texts)
        if (text.text == whole)
            return &text;
    return nullptr;
}

int CountPlannerTexts(const std::vector<RecordedText>& texts, const std::string& part)
{
    int count = 0;
    for (const RecordedText& text : texts)
        count += text.text.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// The day titles of a page ("01 Sunday" on the two-page sizes, "Sunday 01"
// on the Full Page) in the order they were drawn.
std::vector<std::string> PlannerDayTitles(const std::vector<RecordedText>& texts)
{
    static const char* const kNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    std::vector<std::string> titles;
    for (const RecordedText& text : texts)
        for (const char* name : kNames)
            if (text.text.size() == std::string(name).size() + 3 && text.text.find(name) != std::string::npos)
                titles.push_back(text.text);
    return titles;
}

// A font's line height and the width of "." on a recorded 300-dpi page.
struct FontMetrics300 {
    int line = 0;
    int dot = 0;
};
FontMetrics300 MeasureOn300(const LOGFONT& desc, bool pointFont)
{
    const auto page = MakeLetterPage(300);
    CDC dc(page.get());
    dc.SetPrinter(true);
    CFont font;
    if (pointFont)
        font = CreatePointFontIndirect(desc, &dc);
    else
        font.CreateFontIndirect(desc);
    dc.SelectObject(font);
    return FontMetrics300{GetLineHeight(dc), dc.GetTextExtent(".").cx};
}

class PlannerPagesTest : public ::testing::Test {
protected:
    PlannerPagesTest()
    {
        names = fixture.AddNames(2);
        fixture.settings.ReportKind = 1;
        fixture.settings.PageSize = 4;
        // Titles only: the texts are found as the events' titles.
        fixture.settings.DisplayCodes[2] = "D";
        fixture.settings.DisplayCodes[3] = "";
        fixture.settings.ShowLabel = 0;
    }
    void Range(int64_t first, int64_t last)
    {
        fixture.settings.StartDate = CDateTime(first);
        fixture.settings.EndDate = CDateTime(last);
        fixture.settings.StartTime = 0;
        fixture.settings.EndTime = 24 * 3600;
    }
    CScheduleEvent& EventOn(const std::string& title, int64_t date, int startHour, int32_t name = 0)
    {
        const int offset = static_cast<int>((date - fixture.day) / kPlannerPageTestDay);
        return fixture.AddEventOn(title, offset, startHour * 60, startHour * 60 + 30,
                                  {name != 0 ? name : names[0]});
    }
    // The event font at 300 dpi.
    LOGFONT EventFont300() const
    {
        LOGFONT desc = fixture.settings.EventFonts[CPrintSettings::fontWeekly];
        desc.lfHeight *= 3;
        return desc;
    }

    CPrintFixture fixture;
    std::vector<int32_t> names;
};

TEST_F(PlannerPagesTest, TheFactoryMakesAViewForEveryWeeklySize)
{
    struct Case {
        int32_t size;
        bool onePage;
    };
    for (const Case& each : {Case{0, true}, Case{1, false}, Case{2, false}, Case{4, false}}) {
        SCOPED_TRACE(each.size);
        fixture.settings.PageSize = each.size;
        const std::unique_ptr<CPrintingView> view = CreatePrintingView(fixture.settings);
        EXPECT_EQ(dynamic_cast<COnePagePlannerView*>(view.get()) != nullptr, each.onePage);
        EXPECT_EQ(dynamic_cast<CTwoPagePlannerView*>(view.get()) != nullptr, !each.onePage);
    }
}

TEST_F(PlannerPagesTest, PagesAreWeeksOfTheRangeTwoPerWeekOnTheTwoPageSizes)
{
    struct Case {
        const char* name;
        int64_t first, last;
        int weeks;
    };
    // 1 March 2026 is a Sunday.
    const Case cases[] = {
        {"one day", PrintDate(2026, 3, 4), PrintDate(2026, 3, 4), 1},
        {"Sunday to Saturday: 6 days", PrintDate(2026, 3, 1), PrintDate(2026, 3, 7), 1},
        {"Sunday to Sunday: 7 days", PrintDate(2026, 3, 1), PrintDate(2026, 3, 8), 2},
        {"Sunday 1st to Saturday 14th: 13 days", PrintDate(2026, 3, 1), PrintDate(2026, 3, 14), 2},
        {"reversed prints the first week", PrintDate(2026, 3, 20), PrintDate(2026, 3, 1), 1},
    };
    // The views outlive the fixture's job, which ends on the next Begin.
    auto& one = fixture.MakeView<COnePagePlannerView>();
    auto& two = fixture.MakeView<CTwoPagePlannerView>();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        Range(each.first, each.last);
        fixture.Begin(one);
        EXPECT_EQ(one.TotalPages, each.weeks);
        fixture.Begin(two);
        EXPECT_EQ(two.TotalPages, 2 * each.weeks);
    }
}

TEST_F(PlannerPagesTest, TwoPagesAWeekLeftSundayToTuesdayRightWednesdayToSaturday)
{
    Range(PrintDate(2026, 3, 1), PrintDate(2026, 3, 14));
    EventOn("Standup", PrintDate(2026, 3, 3), 9);
    EventOn("Retro", PrintDate(2026, 3, 13), 15);
    auto& view = fixture.MakeView<CTwoPagePlannerView>();
    fixture.Begin(view);
    ASSERT_EQ(view.TotalPages, 4);
    const std::vector<std::vector<std::string>> expected = {
        {"01 Sunday", "02 Monday", "03 Tuesday"},
        {"04 Wednesday", "05 Thursday", "06 Friday", "07 Saturday"},
        {"08 Sunday", "09 Monday", "10 Tuesday"},
        {"11 Wednesday", "12 Thursday", "13 Friday", "14 Saturday"},
    };
    const CRect& area = view.GetPageRect();
    const std::string march = CDateTime(PrintDate(2026, 3, 1)).FormatMonthYear();
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        const auto recorded = fixture.Record(view, page);
        const std::vector<RecordedText> texts = TextsOf(*recorded);
        EXPECT_EQ(PlannerDayTitles(texts), expected[static_cast<size_t>(page - 1)]);
        EXPECT_NE(FindText(texts, "Page " + std::to_string(page) + " of 4"), nullptr);
        // The month text towards the fold: right-aligned on the left page,
        // at the left edge on the right page.
        const RecordedText* month = FindPlannerText(texts, march);
        ASSERT_NE(month, nullptr);
        if (page % 2 == 1)
            EXPECT_GT(month->x, area.left + area.Width() / 2);
        else
            EXPECT_NEAR(month->x, area.left, 2);
        // The day titles: at the left on a left page, at the right on a right page.
        const RecordedText* title = FindPlannerText(texts, expected[static_cast<size_t>(page - 1)][0]);
        ASSERT_NE(title, nullptr);
        if (page % 2 == 1)
            EXPECT_NEAR(title->x, area.left, 2);
        else
            EXPECT_GT(title->x, area.left + area.Width() / 2);
    }
    EXPECT_NE(FindText(TextsOf(*fixture.Record(view, 1)), "Standup"), nullptr);
    EXPECT_NE(FindText(TextsOf(*fixture.Record(view, 4)), "Retro"), nullptr);
    // Saturday sits in the bottom seventh of the right page.
    const std::vector<RecordedText> right = TextsOf(*fixture.Record(view, 2));
    const RecordedText* saturday = FindPlannerText(right, "07 Saturday");
    ASSERT_NE(saturday, nullptr);
    EXPECT_GT(saturday->baseline, area.top + area.Height() * 6 / 7 - 40);
}

TEST_F(PlannerPagesTest, ADayBoxHoldsAsManyEventsAsLinesAndMarksOneMore)
{
    // The left page's first box, by hand, at 300 dpi on the recorded Letter
    // page (8 x 10.5 inches) without the footer: margins of 60 device units
    // left and right and 15 at the bottom; the month text's line at the top;
    // the box a third of the height less its bottom seventh; the rule of 3
    // units and the 18-size title (character height 90) at its top.
    fixture.settings.IncludeFooter = 0;
    LOGFONT monthDesc = fixture.source.DateTimeHeaderFont.GetLogFont();
    monthDesc.lfHeight = 240;
    const int month = MeasureOn300(monthDesc, true).line;
    const int title = MeasureOn300(PrintFontDesc(-54, false, false, false), false).line;
    const int line = MeasureOn300(EventFont300(), false).line;
    const int height = 3150 - 15 - month;
    const int box = (height - height / 7) / 3;
    const int lines = (box - 3 - title - MeasureOn300(EventFont300(), false).dot) / line;
    ASSERT_GT(lines, 3);

    // Sunday's box gets exactly as many events as lines, Monday's (as high)
    // one more.
    const int64_t sunday = PrintDate(2026, 3, 1);
    Range(sunday, PrintDate(2026, 3, 7));
    for (int i = 0; i < lines; ++i)
        EventOn("Sun " + std::to_string(100 + i), sunday, 7 + i % 12);
    for (int i = 0; i <= lines; ++i)
        EventOn("Mon " + std::to_string(100 + i), sunday + kPlannerPageTestDay, 7 + i % 12);
    auto& view = fixture.MakeView<CTwoPagePlannerView>();
    fixture.Begin(view);
    const std::vector<RecordedText> texts = TextsOf(*fixture.Record(view, 1));
    EXPECT_EQ(CountPlannerTexts(texts, "Sun "), lines);
    EXPECT_EQ(CountPlannerTexts(texts, "Mon "), lines);
    ASSERT_EQ(CountPlannerTexts(texts, "..."), 1);
    // The mark: below Monday's last line, inside its box.
    const int mondayTop = month + (height - height / 7) / 3;
    const RecordedText* dots = FindPlannerText(texts, "...");
    EXPECT_GT(dots->baseline, mondayTop + 3 + title + lines * line);
    EXPECT_LT(dots->baseline, mondayTop + box);
}

TEST_F(PlannerPagesTest, LabelBulletsShiftTheTextByOneLine)
{
    const int64_t tuesday = PrintDate(2026, 3, 3);
    Range(PrintDate(2026, 3, 1), PrintDate(2026, 3, 7));
    EventOn("Urgent call", tuesday, 9).SetLabelID(fixture.events.AddLabel("Urgent", 255, 0, 0));
    const int line = MeasureOn300(EventFont300(), false).line;
    double plainX = 0;
    for (int32_t label : {0, 1}) {
        SCOPED_TRACE(label);
        fixture.settings.ShowLabel = label;
        auto& view = fixture.MakeView<CTwoPagePlannerView>();
        fixture.Begin(view);
        const auto page = fixture.Record(view, 1);
        const std::vector<RecordedText> texts = TextsOf(*page);
        const RecordedText* text = FindText(texts, "Urgent call");
        ASSERT_NE(text, nullptr);
        int bullets = 0;
        for (const RecordedFill& fill : FillsOf(*page)) {
            if (fill.rgb != 0xFF0000)
                continue;
            ++bullets;
            // The line's square shrunk by a sixth of the line on each side.
            EXPECT_NEAR(fill.rect.width(), line - 2 * (line / 6), 1);
            EXPECT_NEAR(fill.rect.left(), view.GetPageRect().left + line / 6, 1);
        }
        if (label == 0) {
            plainX = text->x;
            EXPECT_EQ(bullets, 0);
        } else {
            EXPECT_EQ(bullets, 1);
            EXPECT_NEAR(text->x - plainX, line, 1);
            SavePagePng(RenderPage(*page), "planner-labels-recorded");
        }
    }
}

TEST_F(PlannerPagesTest, AnEventOfSeveralLinesPrintsAsOneLine)
{
    Range(PrintDate(2026, 3, 1), PrintDate(2026, 3, 7));
    EventOn("Design review\r\nRoom 4\nBring notes", PrintDate(2026, 3, 2), 9);
    auto& view = fixture.MakeView<CTwoPagePlannerView>();
    fixture.Begin(view);
    EXPECT_NE(FindText(TextsOf(*fixture.Record(view, 1)), "Design review Room 4 Bring notes"), nullptr);
}

TEST_F(PlannerPagesTest, PrivateAndUnreadableEventsAndTheAgendaPagesAfterTheWeeks)
{
    const int64_t monday = PrintDate(2026, 3, 2);
    Range(PrintDate(2026, 3, 1), PrintDate(2026, 3, 7));
    EventOn("Board", monday, 9).SetAgendaText("Budget\nHiring");
    EventOn("Review", PrintDate(2026, 3, 5), 10).SetAgendaText("Plans");
    EventOn("Plain", monday, 11);
    // Private: one whose owner lets the user see private events prints
    // with Private Events; one without an owner's slip reaches the report
    // then but shows no text and gets no agenda page.
    CScheduleEvent& own = EventOn("Own private", monday, 13);
    own.GetInfo().SetPrivate(true);
    TAutoPtr<CScheduleName> owner;
    owner.Reset(fixture.events.names.server.GetName(names[0]));
    ASSERT_NE(owner.get(), nullptr);
    own.SetOwner(owner.get());
    CScheduleEvent& secret = EventOn("Secret meeting", monday, 14);
    secret.GetInfo().SetPrivate(true);
    secret.SetAgendaText("Hidden agenda");
    fixture.settings.PrintAgenda = 1;
    for (int32_t include : {0, 1}) {
        SCOPED_TRACE(include);
        fixture.settings.IncludePrivate = include;
        auto& view = fixture.MakeView<CTwoPagePlannerView>();
        fixture.Begin(view);
        const CDayEvents* day = view.FindDay(monday);
        ASSERT_NE(day, nullptr);
        EXPECT_EQ(day->GetCount(), include == 1 ? 4u : 2u);
        ASSERT_EQ(view.DetailsPages, 2);
        ASSERT_EQ(view.TotalPages, 4);
        const std::vector<RecordedText> left = TextsOf(*fixture.Record(view, 1));
        EXPECT_NE(FindText(left, "Plain"), nullptr);
        EXPECT_EQ(FindText(left, "Own private") != nullptr, include == 1);
        EXPECT_EQ(FindText(left, "Secret meeting"), nullptr);
        EXPECT_NE(FindText(left, "Page 1 of 2"), nullptr);
        // Pages 3 and 4 play the first and the second agenda page.
        EXPECT_NE(FindText(TextsOf(*fixture.Record(view, 3)), "Board"), nullptr);
        EXPECT_NE(FindText(TextsOf(*fixture.Record(view, 4)), "Review"), nullptr);
        EXPECT_TRUE(TextsOf(*fixture.Record(view, 5)).empty());
        EXPECT_TRUE(TextsOf(*fixture.Record(view, 0)).empty());
    }
}

TEST_F(PlannerPagesTest, FullPageWithoutWeekendsFromAWednesday)
{
    // Wednesday 4 March 2026: Wed, Thu, Fri in the left column, then the
    // next Monday and Tuesday at the top of the right column.
    fixture.settings.PageSize = 0;
    fixture.settings.IncludeWeekends = 0;
    Range(PrintDate(2026, 3, 4), PrintDate(2026, 3, 10));
    EventOn("Weekend fair", PrintDate(2026, 3, 7), 10);
    EventOn("Tuesday class", PrintDate(2026, 3, 10), 10);
    auto& view = fixture.MakeView<COnePagePlannerView>();
    fixture.Begin(view);
    ASSERT_EQ(view.TotalPages, 1);
    const auto page = fixture.Record(view, 1);
    const std::vector<RecordedText> texts = TextsOf(*page);
    EXPECT_EQ(PlannerDayTitles(texts), (std::vector<std::string>{"Wednesday 04", "Thursday 05", "Friday 06", "Monday 09",
                                                           "Tuesday 10"}));
    const CRect& area = view.GetPageRect();
    const int middle = area.left + area.Width() / 2;
    const RecordedText* wednesday = FindPlannerText(texts, "Wednesday 04");
    const RecordedText* friday = FindPlannerText(texts, "Friday 06");
    const RecordedText* monday = FindPlannerText(texts, "Monday 09");
    const RecordedText* tuesday = FindPlannerText(texts, "Tuesday 10");
    EXPECT_LT(wednesday->x, middle);
    EXPECT_LT(wednesday->baseline, friday->baseline);
    EXPECT_GT(monday->x, middle);
    EXPECT_NEAR(monday->baseline, wednesday->baseline, 1);
    EXPECT_GT(tuesday->baseline, monday->baseline);
    EXPECT_EQ(FindText(texts, "Weekend fair"), nullptr);
    const RecordedText* item = FindText(texts, "Tuesday class");
    ASSERT_NE(item, nullptr);
    EXPECT_GT(item->x, middle);
    // The week's heading, and the three small calendars in the right
    // column's last third: February, March, April.
    const std::string heading = CDateTime(PrintDate(2026, 3, 4)).FormatDateTime("%B %d, %Y", false) + " - " +
                                CDateTime(PrintDate(2026, 3, 10)).FormatDateTime("%B %d, %Y", false);
    EXPECT_NE(FindPlannerText(texts, heading), nullptr);
    const int lastThird = area.top + area.Height() * 2 / 3;
    for (int month : {2, 3, 4}) {
        const RecordedText* calendar =
            FindPlannerText(texts, CDateTime(PrintDate(2026, static_cast<unsigned>(month), 1)).FormatMonthYear());
        ASSERT_NE(calendar, nullptr) << month;
        EXPECT_GT(calendar->x, middle);
        EXPECT_GT(calendar->baseline, lastThird);
    }
    SavePagePng(RenderPage(*page), "planner-fullpage-weekdays-recorded");
}

TEST_F(PlannerPagesTest, FullPageWithWeekendsEndingOnAMondayLeavesTheLaterBoxesEmpty)
{
    // Thursday 5 March 2026 to Monday 9 March: Thursday to Sunday on the
    // left, Monday at the top right, Tuesday's and Wednesday's boxes empty.
    fixture.settings.PageSize = 0;
    fixture.settings.IncludeWeekends = 1;
    fixture.settings.WrapText = 0;
    Range(PrintDate(2026, 3, 5), PrintDate(2026, 3, 9));
    for (int i = 0; i < 40; ++i)
        EventOn("Busy " + std::to_string(i), PrintDate(2026, 3, 5), 8 + i % 10);
    EventOn("Sunday brunch", PrintDate(2026, 3, 8), 11);
    EventOn("Later", PrintDate(2026, 3, 10), 11);
    auto& view = fixture.MakeView<COnePagePlannerView>();
    fixture.Begin(view);
    ASSERT_EQ(view.TotalPages, 1);
    const auto page = fixture.Record(view, 1);
    const std::vector<RecordedText> texts = TextsOf(*page);
    EXPECT_EQ(PlannerDayTitles(texts), (std::vector<std::string>{"Thursday 05", "Friday 06", "Saturday 07", "Sunday 08",
                                                           "Monday 09"}));
    const CRect& area = view.GetPageRect();
    const RecordedText* sunday = FindPlannerText(texts, "Sunday 08");
    EXPECT_LT(sunday->x, area.left + area.Width() / 2);
    EXPECT_GT(sunday->baseline, area.top + area.Height() * 3 / 4);
    EXPECT_NE(FindText(texts, "Sunday brunch"), nullptr);
    EXPECT_EQ(FindText(texts, "Later"), nullptr);
    // Thursday's box is full: "..." below its events, in its column.
    ASSERT_EQ(CountPlannerTexts(texts, "..."), 1);
    EXPECT_EQ(FindText(texts, "Busy 39"), nullptr);
    const RecordedText* dots = FindPlannerText(texts, "...");
    EXPECT_LT(dots->x, area.left + area.Width() / 2);
    EXPECT_LT(dots->baseline, FindPlannerText(texts, "Friday 06")->baseline);
    SavePagePng(RenderPage(*page), "planner-fullpage-recorded");
}

TEST_F(PlannerPagesTest, TheSizesFontsAndPaperForms)
{
    struct Case {
        int32_t size;
        double monthPoints;  // 24 points with the size reduction, cut to tenths
        int titleHeight;     // the 18-size title's character height at 300 dpi
        bool bold;
        int footerHeight;    // the 8-size footer's
        int formWidth, formHeight;
    };
    const Case cases[] = {
        {4, 24.0, 90, false, 40, 2400, 3150},
        {1, 15.5, 56, false, 25, 550 * 3, 850 * 3},
        {2, 10.5, 38, true, 16, 375 * 3, 675 * 3},
    };
    const int64_t monday = PrintDate(2026, 3, 2);
    Range(PrintDate(2026, 3, 1), PrintDate(2026, 3, 7));
    EventOn("Team lunch", monday, 12);
    EventOn("Planning with the whole regional sales team and guests", monday, 14);
    const std::string march = CDateTime(monday).FormatMonthYear();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.size);
        fixture.settings.PageSize = each.size;
        auto& view = fixture.MakeView<CTwoPagePlannerView>();
        fixture.Begin(view);
        ASSERT_EQ(view.TotalPages, 2);
        EXPECT_LE(view.GetPageRect().right, each.formWidth);
        EXPECT_LE(view.GetPageRect().bottom, each.formHeight);
        const auto page = fixture.Record(view, 1);
        const std::vector<RecordedText> texts = TextsOf(*page);
        const RecordedText* title = FindPlannerText(texts, "02 Monday");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->pixelSize, each.titleHeight);
        EXPECT_EQ(title->bold, each.bold);
        const RecordedText* month = FindPlannerText(texts, march);
        ASSERT_NE(month, nullptr);
        EXPECT_NEAR(month->pixelSize, each.monthPoints * 300 / 72, 2);
        const RecordedText* footer = FindText(texts, "Page 1 of 2");
        ASSERT_NE(footer, nullptr);
        EXPECT_EQ(footer->pixelSize, each.footerHeight);
        EXPECT_LT(footer->baseline, each.formHeight);
        for (const RecordedText& text : texts)
            EXPECT_LT(text.x, each.formWidth) << text.text;
        SavePagePng(RenderPage(*page), "planner-size" + std::to_string(each.size) + "-left-recorded");
        SavePagePng(RenderPage(*fixture.Record(view, 2)), "planner-size" + std::to_string(each.size) + "-right-recorded");
    }
}

TEST_F(PlannerPagesTest, AWeekPrintsThroughTheDialogIntoPdf)
{
    Range(PrintDate(2026, 3, 1), PrintDate(2026, 3, 7));
    EventOn("Kickoff", PrintDate(2026, 3, 2), 9);
    EventOn("Offsite", PrintDate(2026, 3, 6), 9);
    CPdfPrintDialog dialog(TempPdfPath("planner-two-page"), 300);
    CTwoPagePlannerView view;
    EXPECT_TRUE(view.Print(fixture.source, fixture.settings));
    EXPECT_EQ(dialog.answered, 1);
    ASSERT_EQ(PdfPageCount(dialog.path), 2);
    const std::string left = PdfText(dialog.path, 1, 1);
    EXPECT_NE(left.find("02 Monday"), std::string::npos);
    EXPECT_NE(left.find("Kickoff"), std::string::npos);
    EXPECT_NE(left.find("Page 1 of 2"), std::string::npos);
    const std::string right = PdfText(dialog.path, 2, 2);
    EXPECT_NE(right.find("06 Friday"), std::string::npos);
    EXPECT_NE(right.find("Offsite"), std::string::npos);
    SavePagePng(PdfPageImage(dialog.path, 1, 100), "planner-pdf-page1");
    SavePagePng(PdfPageImage(dialog.path, 2, 100), "planner-pdf-page2");
}

}  // namespace

namespace {

// The schedule window's Print with the document's record set to a planner
// size.
TEST(PlannerPagesService, TheFramesPrintCommandPrintsEveryPlannerSize)
{
    struct Case {
        int32_t size;
        int pages;
    };
    for (const Case& each : {Case{0, 1}, Case{4, 2}, Case{1, 2}, Case{2, 2}}) {
        SCOPED_TRACE(each.size);
        CPrintFixture fixture;
        const std::vector<int32_t> names = fixture.AddNames(2);
        fixture.AddEventOn("Kickoff", 0, 9 * 60, 10 * 60, {names[0]});
        fixture.MakeDocument({names[0], names[1]});
        fixture.OpenFrame();
        CPrintSettings& record = *fixture.document->GetPrintSettings();
        record.ReportKind = 1;
        record.PageSize = each.size;
        // Sunday to Saturday of the fixture's week, as the sheet asks of
        // the Two Page Planner.
        std::tm today{};
        CDateTime(fixture.day).ToTm(&today);
        const int64_t sunday = fixture.day - int64_t{today.tm_wday} * 86400;
        record.StartDate = CDateTime(sunday);
        record.EndDate = CDateTime(sunday + 6 * 86400);
        record.StartTime = 0;
        record.EndTime = 24 * 3600;
        const auto installation = InstallPrinting();
        CPdfPrintDialog dialog(TempPdfPath("service-planner-" + std::to_string(each.size)), 150);
        AnswerPrintSheet(IDPRINT);
        GetPrintService()->Print(&*fixture.frame);
        EXPECT_EQ(dialog.answered, 1);
        EXPECT_EQ(PdfPageCount(dialog.path), each.pages);
        EXPECT_NE(PdfText(dialog.path).find("Kickoff"), std::string::npos);
        CPrintingView* view = installation->Service().CurrentPrintingView();
        EXPECT_NE(dynamic_cast<CPlannerPagesView*>(view), nullptr);
    }
}

}  // namespace
