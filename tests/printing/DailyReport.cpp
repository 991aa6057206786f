// The Daily report: page counts and layouts, which days an occurrence
// reaches, its columns, and its pages on a recorded 300-dpi Letter sheet and
// in a PDF file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "model/ScheduleEvent.h"
#include "printing/ColumnsView.h"
#include "tests/printing/support/PrintFixture.h"

namespace {

// Checks the Daily report from page arithmetic to finished pages. Most tests fill a fixture with
// names, events and settings, begin a view on it, and then read back the page counts, page layouts
// or columns worked out from them. Two small receivers record the days that the events filter
// hands on, one alone and one placed in front of a real view. The last tests read the drawn text
// from recorded pages and from a PDF. Days are offsets from the fixture's first day, turned into
// times with this count of seconds.
constexpr int64_t kDay = 86400;

// Compares the whole text, so a weekday that is only part of a longer text does not match. The
// result points into the vector passed in and is valid only while that vector lives unchanged; no
// match gives nullptr.
const RecordedText* FindExact(const std::vector<RecordedText>& texts, const std::string& whole)
{
    for (const RecordedText& text : texts)
        if (text.text == whole)
            return &text;
    return nullptr;
}

struct CountCase {
    const char* name;
    int names;
    // 0 asks for the best fit, which is four columns on this sheet; 99 is out of range and is
    // expected to give the same four.
    int namesPerPage;
    // A code, not minutes: 0 stands for 10-minute rows, which put 8 hours on a page, so 12 hours
    // need two parts and 24 need three. The out-of-range 9 is expected to act like 1.
    int increment;
    // Day offsets from the fixture's day, both ends included, and hours on a 24-hour clock. An end
    // hour of 0 is read as 24.
    int firstDay, lastDay, startHour, endHour;
    // The number after adjustment: a request for 12 columns with 5 names gives 5, while a report
    // without names keeps the best fit of 4.
    int expectedPerPage;
    int expectedGroups;
    int expectedParts;
    int expectedPages;
};

// Pages are days times time parts times name groups. The second case has 3 days, 2 parts for 12
// hours, and 5 groups for 20 names at 4 a page: 3 x 2 x 5 = 30.
TEST(DailyPages, CountsByNamesTimePartsAndDays)
{
    const std::vector<CountCase> cases = {
        // 7.6 inches less the time column hold four 1.5-inch columns.
        {"20 names best fit, 3 days", 20, 0, 1, 0, 2, 7, 19, 4, 5, 1, 15},
        {"10 min. over 12 hours: two parts", 20, 0, 0, 0, 2, 7, 19, 4, 5, 2, 30},
        {"10 min. over 24 hours: three parts", 20, 1, 0, 0, 0, 0, 24, 1, 20, 3, 60},
        {"5 names at 12 a page", 5, 12, 1, 0, 0, 0, 24, 5, 1, 2, 2},
        {"damaged names per page is best fit", 20, 99, 2, 0, 0, 0, 24, 4, 5, 1, 5},
        {"a damaged increment is 15 minutes", 3, 0, 9, 0, 0, 0, 24, 3, 1, 2, 2},
        {"a reversed range is one day", 3, 0, 3, 2, 0, 8, 17, 3, 1, 1, 1},
        {"no names: frames only", 0, 0, 3, 0, 1, 8, 17, 4, 1, 1, 2},
        // 08:00 to 00:00 is 08:00 to 24:00: 16 hours, two parts.
        {"an end of 00:00 ends the day", 2, 0, 0, 0, 0, 8, 0, 2, 1, 2, 2},
    };
    for (const CountCase& each : cases) {
        SCOPED_TRACE(each.name);
        // A new fixture for each case keeps names and settings from carrying over into the next.
        CPrintFixture fixture;
        fixture.AddNames(each.names);
        fixture.SetRange(each.firstDay, each.lastDay, each.startHour, each.endHour);
        fixture.settings.NamesPerPage = each.namesPerPage;
        fixture.settings.Increment = each.increment;
        auto& view = fixture.MakeView<CDailyView>();
        fixture.Begin(view);
        EXPECT_EQ(view.GetNamesPerPage(), each.expectedPerPage);
        EXPECT_EQ(view.GetNameGroups(), each.expectedGroups);
        EXPECT_EQ(view.TotalPages, each.expectedPages);
        EXPECT_EQ(view.DetailsPages, 0);
        EXPECT_EQ(fixture.Info().GetMaxPage(), each.expectedPages);
        // The parts are checked through the last page, which belongs to the last part of the last
        // day. Parts count from 0, so three parts end with part 2.
        const CColumnsView::PageLayout last = view.GetPageLayout(each.expectedPages);
        EXPECT_EQ(last.timePart, each.expectedParts - 1);
    }
}

// 600 days x 20 groups of one name x 3 parts gives 36000 pages, more than a signed 16-bit number
// holds (32767). The last page must still resolve to the last day, the last name and the last
// part.
TEST(DailyPages, TotalsPastSixteenBits)
{
    CPrintFixture fixture;
    fixture.AddNames(20);
    fixture.settings.NamesPerPage = 1;
    fixture.settings.Increment = 0;
    fixture.SetRange(0, 599, 0, 24);
    auto& view = fixture.MakeView<CDailyView>();
    fixture.Begin(view);
    EXPECT_EQ(view.TotalPages, 600 * 60);
    const CColumnsView::PageLayout last = view.GetPageLayout(36000);
    EXPECT_EQ(last.date, fixture.day + 599 * kDay);
    EXPECT_EQ(last.firstColumn, 19);
    EXPECT_EQ(last.timePart, 2);
}

// Two days, two parts and two groups give 8 pages, with the name group changing fastest and the
// day slowest. Page 4 has index 3: 3 % 2 = group 1, 3 / 2 = part 1, and 3 / 4 = day 0.
TEST(DailyPages, LayoutRunsByDayThenPartThenNameGroup)
{
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(6);
    fixture.settings.NamesPerPage = 4;
    fixture.settings.Increment = 0;
    fixture.SetRange(0, 1, 7, 19);
    auto& view = fixture.MakeView<CDailyView>();
    fixture.Begin(view);
    ASSERT_EQ(view.TotalPages, 8);
    struct Expected {
        int page;
        int day;
        int first;
        // The last group holds only what is left: 6 names at 4 a page leave 2 columns, starting at
        // column 4.
        int columns;
        int part;
    };
    for (const Expected& e : std::vector<Expected>{{1, 0, 0, 4, 0}, {2, 0, 4, 2, 0}, {3, 0, 0, 4, 1},
                                                   {4, 0, 4, 2, 1}, {5, 1, 0, 4, 0}, {8, 1, 4, 2, 1}}) {
        SCOPED_TRACE(e.page);
        const CColumnsView::PageLayout layout = view.GetPageLayout(e.page);
        EXPECT_EQ(layout.date, fixture.day + e.day * kDay);
        EXPECT_EQ(layout.firstColumn, e.first);
        EXPECT_EQ(layout.columns, e.columns);
        EXPECT_EQ(layout.timePart, e.part);
    }
    EXPECT_EQ(view.KeyIndexOf(0, 5), names[5]);
    // The second part of 07:00 to 19:00 shows 15:00 to 23:00.
    int64_t start = 0;
    int64_t end = 0;
    // The window comes back in seconds from midnight. It is a full 8-hour part and is not
    // shortened to the range's end at 19:00.
    view.PartWindow(1, start, end);
    EXPECT_EQ(start, 15 * 3600);
    EXPECT_EQ(end, 23 * 3600);
}

// Which days of the range an occurrence reaches.
class CDaysSeen : public IExtEventsReceiver {
public:
    // Called once for each day the filter lets through, so the vector shows both which days were
    // reached and their order.
    void ReceiveEvent(const EventInstance&, IDefferedFlags&, int64_t day) override { days.push_back(day); }
    std::vector<int64_t> days;
};

struct FilterCase {
    const char* name;
    int startDay, startHour;
    int endDay, endHour;
    std::vector<int> days;  // offsets of the days reached
};

// The daily window includes its start and excludes its end. An event from 18:00 on day 1 to 10:00
// on day 3 starts after day 1's window has closed, covers all of day 2's, and meets day 3's from
// 08:00 to 10:00, giving days 2 and 3.
TEST(EventsFilter, ReachesEveryDayWhereTheWindowIsMet)
{
    // Range day 0 to 4 ("1 to 5 March"), window 08:00 to 17:00.
    const std::vector<FilterCase> cases = {
        {"23:00 to 01:00 misses both days", 1, 23, 2, 1, {}},
        {"16:00 day 1 to 10:00 day 3", 1, 16, 3, 10, {1, 2, 3}},
        {"18:00 day 1 to 10:00 day 3 misses only its first day", 1, 18, 3, 10, {2, 3}},
        {"a morning meeting", 2, 9, 2, 10, {2}},
        {"ends at the window's start", 2, 7, 2, 8, {}},
        {"starts before the range", -3, 9, 0, 9, {0}},
        {"no length at the window's start", 2, 8, 2, 8, {2}},
        {"no length at the window's end", 2, 17, 2, 17, {}},
    };
    CPrintFixture fixture;
    fixture.SetRange(0, 4, 8, 17);
    for (const FilterCase& each : cases) {
        SCOPED_TRACE(each.name);
        // The receiver starts empty for each case, because the days are compared as a whole list,
        // and an empty list is the expected result for some cases.
        CDaysSeen seen;
        CEventsFilter filter(fixture.settings, seen);
        EventInstance instance;
        instance.eventID = 1;
        instance.start = fixture.day + each.startDay * kDay + each.startHour * 3600;
        instance.end = fixture.day + each.endDay * kDay + each.endHour * 3600;
        CAllFlags flags;
        filter.ReceiveEvent(instance, flags);
        std::vector<int64_t> expected;
        for (int d : each.days)
            expected.push_back(fixture.day + d * kDay);
        EXPECT_EQ(seen.days, expected);
    }
}

// The days a Daily is handed, by event id.
class CDaysOfDaily : public CDailyView {
public:
    void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day) override
    {
        // Records the day first and then passes the event on, so the view still receives what it
        // would without this class.
        days[instance.eventID].push_back(day);
        CDailyView::ReceiveEvent(instance, flags, day);
    }
    std::map<int32_t, std::vector<int64_t>> days;
};

TEST(EventsFilter, AnEventOfNoLengthPrintsOnTheDayItStarts)
{
    CPrintFixture fixture;
    const int32_t name = fixture.AddNames(1)[0];
    // Days 0 to 3, midnight to midnight: the range's end (day 4 00:00) and
    // an event ending at its start lie outside.
    const int32_t first = fixture.AddEventOn("first midnight", 0, 0, 0, {name}).GetID();
    const int32_t third = fixture.AddEventOn("third midnight", 2, 0, 0, {name}).GetID();
    fixture.AddEventOn("after the last day", 4, 0, 0, {name});
    fixture.AddEventOn("ends at the start", -1, 23 * 60, 24 * 60, {name});
    fixture.SetRange(0, 3, 0, 24);
    auto& view = fixture.MakeView<CDaysOfDaily>();
    fixture.Begin(view);
    // The whole map is compared, so the two events outside the range must not appear at all, and
    // the two inside must each appear on exactly one day.
    const std::map<int32_t, std::vector<int64_t>> expected = {
        {first, {fixture.day}},
        {third, {fixture.day + 2 * kDay}},
    };
    EXPECT_EQ(view.days, expected);
}

// A range that ends at day 4 00:00 is turned into day 3 at 24:00 (86400 seconds). That leaves days
// 0 to 3, and with one name and one time part the report has 4 pages instead of 5.
TEST(EventsFilter, AnEndOfMidnightPrintsTheDayBefore)
{
    CPrintFixture fixture;
    const int32_t name = fixture.AddNames(1)[0];
    fixture.AddEventOn("late", 3, 22 * 60, 23 * 60, {name});
    fixture.SetRange(0, 4, 8, 0);  // EndDate day 4, EndTime 00:00
    fixture.settings.Increment = 3;
    auto& view = fixture.MakeView<CDailyView>();
    fixture.Begin(view);
    // Read from the view's settings, where the adjusted end is found after Begin.
    EXPECT_EQ(view.Settings.EndDate.value, fixture.day + 3 * kDay);
    EXPECT_EQ(view.Settings.EndTime, 86400);
    EXPECT_EQ(view.TotalPages, 4);
    ASSERT_NE(view.FindColumn({fixture.day + 3 * kDay, name}), nullptr);
}

TEST(DailyColumns, PrivateEventsSharedEventsAndHiddenNames)
{
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(3);
    fixture.AddEventOn("shared", 0, 9 * 60, 10 * 60, {names[0], names[1]});
    CScheduleEvent& secret = fixture.AddEventOn("secret", 0, 11 * 60, 12 * 60, {names[2]});
    secret.GetInfo().SetPrivate(true);
    fixture.app.hidden = {names[1]};
    fixture.settings.IncludePrivate = 0;
    auto& view = fixture.MakeView<CDailyView>();
    fixture.Begin(view);
    // Gives 0 both for a missing column and for a column without events, so the checks below hold
    // whichever way an event is left out.
    const auto countIn = [&](int32_t name) {
        CScheduleColumnOnPrn* column = view.FindColumn({fixture.day, name});
        if (column == nullptr)
            return 0;
        CIDList ids;
        column->CollectEventIDs(ids);
        return ids.GetCount();
    };
    EXPECT_EQ(countIn(names[0]), 1);
    EXPECT_EQ(countIn(names[1]), 0);  // the user may not view that name's events
    EXPECT_EQ(countIn(names[2]), 0);  // private events are left out
    fixture.settings.IncludePrivate = 1;
    // A second view is begun after the switch, so that its columns are gathered with private
    // events included.
    auto& withPrivate = fixture.MakeView<CDailyView>();
    fixture.Begin(withPrivate);
    EXPECT_EQ(withPrivate.FindColumn({fixture.day, names[2]}) != nullptr, true);
}

TEST(DailyRecording, FirstAndLaterTimeParts)
{
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(6);
    fixture.AddEventOn("Budget R&D review", 0, 9 * 60, 10 * 60 + 30, {names[1]});
    fixture.AddEventOn("Evening call", 0, 17 * 60, 18 * 60, {names[0]});
    fixture.settings.Increment = 0;
    fixture.settings.Headers.MainHeader = "Main Header Text";
    fixture.SetRange(0, 2, 7, 19);
    auto& view = fixture.MakeView<CDailyView>();
    fixture.Begin(view);
    // 3 days x 2 parts x 2 groups: six names at four a page make two groups, and 12 hours in
    // 10-minute rows make two parts.
    ASSERT_EQ(view.TotalPages, 3 * 2 * 2);

    const auto first = fixture.Record(view, 1);
    const std::vector<RecordedText> texts = TextsOf(*first);
    SavePagePng(RenderPage(*first), "daily-page1-recorded");
    const CDateTime day(fixture.day);
    const RecordedText* number = FindText(texts, day.FormatDateTime("%d", false));
    ASSERT_NE(number, nullptr);
    // 48 nominal at 300 dpi: 48 x 30 / 18 hundredths of an inch.
    EXPECT_EQ(number->pixelSize, static_cast<int>(48 * view.ScaleY) * 30 / 18);
    const RecordedText* weekday = FindExact(texts, day.FormatDateTime("%A", false));
    ASSERT_NE(weekday, nullptr);
    // The weekday in 18 points made for 300 dpi: 75 pixels.
    EXPECT_EQ(weekday->pixelSize, 75);
    ASSERT_NE(FindText(texts, "Main Header Text"), nullptr);
    ASSERT_NE(FindText(texts, "Page 1 of 12"), nullptr);
    ASSERT_NE(FindText(texts, "p01"), nullptr);
    ASSERT_NE(FindText(texts, "p04"), nullptr);
    // The fifth name belongs to the second group, which starts on page 2.
    EXPECT_EQ(FindText(texts, "p05"), nullptr);
    ASSERT_NE(FindText(texts, "R&D"), nullptr);
    // Hours 7 to 3 on the first part, without am or pm.
    ASSERT_NE(FindText(texts, "7 "), nullptr);
    ASSERT_NE(FindText(texts, "12 "), nullptr);
    const RecordedText* footer = FindText(texts, "Page 1 of 12");
    // A Letter sheet is 3300 pixels high at 300 dpi, so this places the footer in the bottom 400.
    EXPECT_GT(footer->baseline, 2900);
    // The event's text lies in the second name's column.
    const RecordedText* event = FindText(texts, "R&D");
    const RecordedText* second = FindText(texts, "p02");
    // The name's text need not start at the column's left edge, so the lower bound allows half a
    // column to its left.
    EXPECT_GE(event->x, second->x - view.GetColumnWidth() / 2.0);
    EXPECT_LT(event->x, second->x + view.GetColumnWidth());
    // Small calendars: three month titles.
    int calendars = 0;
    for (const RecordedText& text : texts)
        if (text.text == "S")
            ++calendars;
    // Each calendar's row of weekday letters has two S, for Saturday and Sunday, so three
    // calendars give six.
    EXPECT_EQ(calendars, 6);

    // Page 3 (day 0, second part: 15:00 to 23:00, cut at 19:00): no heading,
    // no calendars, the name row again; hours 3 to 6.
    const auto later = fixture.Record(view, 3);
    const std::vector<RecordedText> laterTexts = TextsOf(*later);
    SavePagePng(RenderPage(*later), "daily-page3-recorded");
    EXPECT_EQ(FindText(laterTexts, "Main Header Text"), nullptr);
    EXPECT_EQ(FindExact(laterTexts, day.FormatDateTime("%A", false)), nullptr);
    ASSERT_NE(FindText(laterTexts, "p01"), nullptr);
    ASSERT_NE(FindText(laterTexts, "Evening call"), nullptr);
    std::vector<std::string> hours;
    // Picks out the hour labels by their form: at most two digits followed by a space.
    for (const RecordedText& text : laterTexts)
        if (text.text.size() <= 3 && text.text.back() == ' ')
            hours.push_back(text.text);
    EXPECT_EQ(hours, (std::vector<std::string>{"3 ", "4 ", "5 ", "6 "}));
}

// Runs the whole path through Print instead of beginning the view by hand. Twenty names at four a
// page over three days give 5 x 3 = 15 pages.
TEST(DailyPdf, AReportPrintsThroughTheDialogIntoPdf)
{
    CPrintFixture fixture;
    const std::vector<int32_t> names = fixture.AddNames(20);
    // Each event is shared by one name from the front of the list and one from the back; day 0
    // pairs the first name with the twentieth, so "Standup 0" lands in the first group on page 1.
    for (int d = 0; d < 3; ++d)
        fixture.AddEventOn("Standup " + std::to_string(d), d, 9 * 60, 9 * 60 + 30, {names[d], names[19 - d]});
    fixture.SetRange(0, 2, 7, 19);
    // Set up before Print, which is not given the dialog itself; the count of answers below shows
    // that it was asked exactly once.
    CPdfPrintDialog dialog(TempPdfPath("daily"), 300);
    CDailyView view;
    EXPECT_TRUE(view.Print(fixture.source, fixture.settings));
    EXPECT_EQ(dialog.answered, 1);
    EXPECT_EQ(PdfPageCount(dialog.path), 15);
    const std::string first = PdfText(dialog.path, 1, 1);
    EXPECT_NE(first.find("Page 1 of 15"), std::string::npos);
    EXPECT_NE(first.find("Standup 0"), std::string::npos);
    EXPECT_NE(first.find("p04"), std::string::npos);
    // The last page is day 2 with the fifth group, names 17 to 20, so it must show p20.
    const std::string last = PdfText(dialog.path, 15, 15);
    EXPECT_NE(last.find("Page 15 of 15"), std::string::npos);
    EXPECT_NE(last.find("p20"), std::string::npos);
    SavePagePng(PdfPageImage(dialog.path, 1, 100), "daily-pdf-page1");
}

}  // namespace
