// The Detail List columns: catalogue, durations and totals, texts, and
// their cells on a recorded 300-dpi page (rows that go on over pages).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "printing/DetailColumns.h"
#include "printing/TextLayout.h"
#include "tests/printing/support/DetailPaper.h"
#include "tests/views/support/DayFixture.h"
#include "views/framework/PrintSettings.h"

namespace {

class DetailColumnsTest : public ::testing::Test, public CDayFixture {};

TEST(DetailColumns, CatalogueTitlesAndWeights)
{
    struct Row {
        const CColumn* column;
        const char* title;
        uint32_t portrait, landscape;
    };
    CColumn_DateTime dateTime;
    CColumn_Actual duration;
    CColumn_EventDescription description;
    CColumn_ScheduledBy scheduledBy;
    CColumn_Agenda agenda;
    CColumn_Label label;
    CColumn_Location keyword;
    CColumn_Attendees names;
    CColumn_Total_Attendees namesCount;
    CColumn_Contacts contacts;
    CColumn_Total_Contacts contactsCount;
    CColumn_CustomField1 custom1;
    CColumn_CustomField2 custom2;
    CColumn_Link link;
    const std::vector<Row> rows = {
        {&dateTime, "Date/Time", 80, 110},   {&duration, "Duration", 55, 55},
        {&description, "Description", 100, 120}, {&scheduledBy, "Scheduled By", 90, 90},
        {&agenda, "Agenda", 100, 120},       {&label, "Label", 65, 80},
        {&keyword, "Keyword", 65, 80},       {&names, "Names", 120, 120},
        {&namesCount, "#", 25, 25},          {&contacts, "Contacts", 80, 120},
        {&contactsCount, "#", 25, 25},       {&custom1, "Custom Field1", 90, 90},
        {&custom2, "Custom Field2", 90, 90}, {&link, "Link", 100, 120},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(row.column->GetTitle(), row.title);
        EXPECT_EQ(row.column->GetWeight(true), row.portrait);
        EXPECT_EQ(row.column->GetWeight(false), row.landscape);
        EXPECT_EQ(row.column->x, 0);
        EXPECT_EQ(row.column->width, 0);
    }
    EXPECT_TRUE(dateTime.showStart && dateTime.showEnd);
}

TEST(DetailColumns, TitleFromTheServerIsCutAtItsFieldsBytesOfTheCodePage)
{
    CColumn_CustomField1 column;
    // 254 ASCII bytes and an accented letter fill the field's 255 bytes.
    column.SetTitle(std::string(254, 'a') + "\xc3\xa9" + "tail");
    EXPECT_EQ(column.GetTitle(), std::string(254, 'a') + "\xc3\xa9");
    column.SetTitle("Room");
    EXPECT_EQ(column.GetTitle(), "Room");
}

TEST_F(DetailColumnsTest, DetailDurationsAndTotals)
{
    struct Case {
        int32_t seconds;
        const char* text;
    };
    // Minutes round half up; hours only from 60 minutes on.
    const std::vector<Case> cases = {
        {29, ""}, {30, "1m "}, {90, "2m "}, {3570, "1h "}, {5400, "1h 30m "}, {0, ""},
    };
    CColumn_Actual duration;
    uint64_t sum = 0;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.seconds);
        CScheduleEvent& event = AddEvent("d", 0, 0, {ann});
        event.GetInfo().SetTimes(day, day + each.seconds);
        std::string text = "old";
        duration.GetText(event, text);
        EXPECT_EQ(text, each.text);
        sum += static_cast<uint64_t>(each.seconds);
        EXPECT_EQ(duration.GetGrandTotal(), sum);
        EXPECT_EQ(duration.GetGroupTotal(), sum);
    }
    // Damaged data: an end before the start lasts nothing (not 136 years).
    CScheduleEvent& backwards = AddEvent("b", 0, 0, {ann});
    backwards.GetInfo().SetTimes(day + 600, day);
    std::string text;
    duration.GetText(backwards, text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(duration.GetGrandTotal(), sum);

    // A group of no length shows "0m "; a grand total of none shows nothing.
    EXPECT_EQ(DurationText(0, true), "0m ");
    EXPECT_EQ(DurationText(0, false), "");
    EXPECT_EQ(DurationText(3600, true), "1h ");
    duration.ResetGroupTotal();
    EXPECT_EQ(duration.GetGroupTotal(), 0u);
    EXPECT_EQ(duration.GetGrandTotal(), sum);
    duration.ResetGrandTotal();
    EXPECT_EQ(duration.GetGrandTotal(), 0u);
}

TEST_F(DetailColumnsTest, DetailColumnTexts)
{
    const int32_t bob = AddName("bob");
    const int32_t room = events.names.Add("room1", "north", CScheduleName::kKindGroup);
    CScheduleEvent& event = AddEvent("Plan", 9 * 60, 10 * 60 + 30, {ann, bob, room, 9999});

    CColumn_DateTime dateTime;
    std::string text;
    dateTime.GetText(event, text);
    EXPECT_EQ(text, "09:00 AM-10:30 AM");
    dateTime.showStart = false;
    dateTime.GetText(event, text);
    EXPECT_EQ(text, "10:30 AM");
    dateTime.showEnd = false;
    dateTime.GetText(event, text);
    EXPECT_EQ(text, "");

    // No label: " None" prints an empty cell.
    CColumn_Label label;
    label.GetText(event, text);
    EXPECT_EQ(text, "");
    event.SetLabelID(events.AddLabel("Urgent", 255, 0, 0));
    label.GetText(event, text);
    EXPECT_EQ(text, "Urgent");

    // Persons only: the group and the name that does not load do not count.
    CColumn_Total_Attendees count;
    count.GetText(event, text);
    EXPECT_EQ(text, "4");
    count.personsOnly = true;
    count.GetText(event, text);
    EXPECT_EQ(text, "2");
    EXPECT_EQ(count.GetGrandTotal(), 6);
    EXPECT_EQ(count.GetGroupTotal(), 6);

    CColumn_Total_Contacts contacts;
    event.GetLinkedContacts().Add(5);
    event.GetLinkedContacts().Add(6);
    contacts.GetText(event, text);
    EXPECT_EQ(text, "2");
}

TEST_F(DetailColumnsTest, DetailCellsGoOnOverPages)
{
    DetailPaper paper;
    CDC& dc = *paper.dc;
    const int32_t line = paper.line;
    ASSERT_GT(line, 0);
    CScheduleEvent& event = AddEvent("one two three four five six", 9 * 60, 10 * 60, {ann});

    CColumn_EventDescription description;
    description.x = 100;
    description.width = dc.GetTextExtent("three ").cx + 2;  // one word a line
    CColumn_Actual duration;
    duration.x = 600;
    duration.width = 200;

    // Lower than one line: nothing drawn, nothing counted.
    int32_t lines = -1;
    const RECT low{0, 1000, 2000, 1000 + line - 1};
    EXPECT_FALSE(description.DrawCell(dc, low, event, 0, lines));
    EXPECT_EQ(lines, 0);
    EXPECT_FALSE(duration.DrawCell(dc, low, event, 0, lines));
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(duration.GetGrandTotal(), 0u);

    // Four of the six lines fit on the first page.
    const RECT first{0, 1000, 2000, 1000 + 4 * line + line / 2};
    EXPECT_FALSE(description.DrawCell(dc, first, event, 0, lines));
    EXPECT_EQ(lines, 4);
    EXPECT_TRUE(duration.DrawCell(dc, first, event, 0, lines));
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(duration.GetGrandTotal(), 3600u);

    // The next page: the description goes on from line 4 and ends exactly at
    // the last line that fits; the single-line cell stays empty and does not
    // count again.
    const RECT next{0, 200, 2000, 200 + 2 * line};
    EXPECT_TRUE(description.DrawCell(dc, next, event, 4, lines));
    EXPECT_EQ(lines, 2);
    EXPECT_TRUE(duration.DrawCell(dc, next, event, 4, lines));
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(duration.GetGrandTotal(), 3600u);
    const std::vector<std::string> drawn = paper.Finish();
    const std::vector<RecordedText> texts = TextsOf(*paper.page);
    EXPECT_EQ(drawn, (std::vector<std::string>{"one", "two", "three", "four", "1h ", "five", "six"}));
    const RecordedText* five = FindText(texts, "five");
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->x, 100);
    EXPECT_GT(five->baseline, 200);
    EXPECT_LT(five->baseline, 200 + line);
}

}  // namespace
