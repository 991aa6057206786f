// The Detail List days: day headings and bars, rows that go on over pages,
// grouped days, and the group labels with the ids they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "printing/DetailColumns.h"
#include "printing/DetailDays.h"
#include "printing/TextLayout.h"
#include "tests/printing/support/DetailPaper.h"
#include "tests/views/support/DayFixture.h"
#include "views/framework/PrintSettings.h"

namespace {

constexpr int64_t kDaysDay = 86400;

class DetailDaysTest : public ::testing::Test, public CDayFixture {
protected:
    DetailDaysTest()
    {
        zeta = events.names.Add("Zeta", "north", CScheduleName::kKindGroup);
        alpha = events.names.Add("alpha", "north", CScheduleName::kKindGroup);
        for (const char* user : {"p01", "p02", "p03"})
            names.push_back(AddName(user));
        events.names.Get(names[0]).GetGroupIDs().Add(zeta);
        events.names.Get(names[1]).GetGroupIDs().Add(alpha);
        description.x = 400;
        description.width = 600;
        duration.x = 1100;
        duration.width = 300;
        columns = {&description, &duration};
    }

    std::unique_ptr<CDayEventsLV> Day(int offset, const std::vector<int32_t>& eventIDs)
    {
        auto set = std::make_unique<CDayEventsLV>(day + offset * kDaysDay);
        set->SetUnits(3.0, 3.0);
        CAllFlags flags;
        for (int32_t id : eventIDs)
            set->AddEvent(CEventBook::Instance(events.Get(id)), flags);
        return set;
    }

    int32_t zeta = 0;
    int32_t alpha = 0;
    std::vector<int32_t> names;
    CColumn_EventDescription description;
    CColumn_Actual duration;
    std::vector<CColumn*> columns;
};

TEST_F(DetailDaysTest, GroupLabelsSortByBytesKeepTheirIdsAndCreateNothing)
{
    const int32_t beta = events.names.Add("Beta", "north", CScheduleName::kKindGroup);
    const int32_t other = events.names.Add("p01", "south");
    events.names.Get(other).GetGroupIDs().Add(beta);
    CIDList sources;
    for (int32_t id : {names[1], names[0], names[2], other, 777})
        sources.push_back(id);

    const std::vector<DetailGroupLabel> byGroup = BuildDetailGroupLabels(events.names.server, 2, sources);
    ASSERT_EQ(byGroup.size(), 4u);
    // Upper case before lower case; names without group last.
    EXPECT_EQ(byGroup[0].text, "Beta");
    EXPECT_EQ(byGroup[0].ids, std::vector<int32_t>{beta});
    EXPECT_EQ(byGroup[1].text, "Zeta");
    EXPECT_EQ(byGroup[2].text, "alpha");
    EXPECT_EQ(byGroup[3].text, "No group assigned");
    EXPECT_TRUE(byGroup[3].noGroup);

    // Names of two servers with one login name share a label and both ids.
    const std::vector<DetailGroupLabel> byName = BuildDetailGroupLabels(events.names.server, 1, sources);
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_EQ(byName[0].text, "p01");
    EXPECT_EQ(byName[0].ids, (std::vector<int32_t>{names[0], other}));
    EXPECT_EQ(byName[2].text, "p03");
    EXPECT_TRUE(events.names.created.empty());
    EXPECT_TRUE(BuildDetailGroupLabels(events.names.server, 0, sources).empty());
}

TEST_F(DetailDaysTest, HeadingsBarsAndRowsThatGoOnOverPages)
{
    const int32_t first = AddEvent("Morning", 9 * 60, 10 * 60, {names[0]}).GetID();
    CScheduleEvent& lengthy = AddEvent("Workshop", 11 * 60, 12 * 60, {names[1]});
    std::string title = "step 1";
    for (int i = 2; i <= 8; ++i)
        title += "\r\nstep " + std::to_string(i);
    lengthy.GetInfo().SetTitle(title);
    std::unique_ptr<CDayEventsLV> today = Day(0, {first, lengthy.GetID()});
    // An instance whose event is gone.
    CAllFlags flags;
    today->AddEvent(EventInstance(99999, false, TimeRange(CDateTime(day + 13 * 3600), CDateTime(day + 14 * 3600))),
                    flags);

    DetailPaper paper;
    const int32_t line = paper.line;
    const int32_t heading = paper.headingLine + 6;
    // The heading, the first row and three of the workshop's eight lines.
    RECT rect{100, 100, 2000, 100 + heading + 9 + line + 15 + 3 * line + line / 2};
    DayPrintPosition position;
    EXPECT_FALSE(today->DrawDay(*paper.dc, columns, position, rect, 0));
    EXPECT_EQ(position.instance.eventID, lengthy.GetID());
    EXPECT_EQ(position.linesDone, 3);
    const int32_t done = position.linesDone;
    // The next page goes on with the row, without a heading.
    RECT next{100, 100, 2000, 3000};
    EXPECT_TRUE(today->DrawDay(*paper.dc, columns, position, next, 0));
    // The gone event leaves its 5-unit gap after the workshop's row.
    EXPECT_EQ(next.top, 100 + (8 - done) * line + 15 + 15);
    const std::vector<std::string> texts = paper.Finish();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), CDateTime(day).FormatLongDate()), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "step 8"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "1h "), 2);  // once per row
    EXPECT_EQ(duration.GetGrandTotal(), 7200u);

    // A second day on the page gets the top edge of its bar; the first does not.
    DetailPaper bars;
    std::unique_ptr<CDayEventsLV> tomorrow = Day(1, {first});
    RECT area{100, 100, 2000, 3000};
    DayPrintPosition a;
    EXPECT_TRUE(Day(0, {first})->DrawDay(*bars.dc, columns, a, area, 0));
    const int32_t secondTop = area.top + 9;
    DayPrintPosition b;
    EXPECT_TRUE(tomorrow->DrawDay(*bars.dc, columns, b, area, 1));
    bars.dc.reset();
    // One-pixel lines along an axis are recorded as thin fills.
    const std::vector<RecordedFill> fills = FillsOf(*bars.page);
    const auto horizontalAt = [&](double y) {
        return std::count_if(fills.begin(), fills.end(), [&](const RecordedFill& f) {
            return f.rect.top() == y && f.rect.height() <= 1 && f.rect.left() <= 85 && f.rect.right() >= 1999;
        });
    };
    EXPECT_EQ(horizontalAt(100), 0);
    EXPECT_EQ(horizontalAt(secondTop), 1);
    EXPECT_EQ(std::count_if(fills.begin(), fills.end(), [](const RecordedFill& f) { return f.rgb == 0xE0E0E0; }), 2);
}

TEST_F(DetailDaysTest, GroupedEveryLabelHasAHeadingAndATotalAndAnEventInTwoGroupsPrintsTwice)
{
    const int32_t joint = AddEvent("Joint session", 9 * 60, 10 * 60, {names[0], names[1]}).GetID();
    const int32_t solo = AddEvent("Solo", 11 * 60, 11 * 60 + 30, {names[0]}).GetID();
    std::unique_ptr<CDayEventsLV> today = Day(0, {joint, solo});
    CIDList sources;
    for (int32_t id : names)
        sources.push_back(id);
    const std::vector<DetailGroupLabel> labels = BuildDetailGroupLabels(events.names.server, 2, sources);
    const DetailGrouping grouping{2, true, &labels, &sources};
    description.groupCaption = "Total Duration";

    DetailPaper paper;
    RECT rect{100, 100, 2000, 3000};
    DayPrintPosition position;
    EXPECT_TRUE(today->DrawDayGrouped(*paper.dc, columns, position, rect, 0, grouping));
    const std::vector<std::string> texts = paper.Finish();
    const auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
    EXPECT_LT(at("Zeta"), at("alpha"));
    EXPECT_LT(at("alpha"), at("No group assigned"));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Joint session"), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Total Duration"), 3);
    // Zeta: 1h 30m; alpha: 1h; no group: nothing, shown as 0 minutes.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "1h 30m "), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "0m "), 1);
    EXPECT_EQ(duration.GetGrandTotal(), 3600u + 1800u + 3600u);
    EXPECT_EQ(duration.GetGroupTotal(), 0u);

    // A group heading that does not fit goes to the next page without the
    // separator line.
    // Room for the day heading's check, but then not for the group heading.
    DetailPaper small;
    RECT low{100, 100, 2000, 100 + 2 * small.headingLine + 23 + small.line};
    DayPrintPosition resumed;
    EXPECT_FALSE(today->DrawDayGrouped(*small.dc, columns, resumed, low, 0, grouping));
    EXPECT_EQ(resumed.group, 0);
    EXPECT_FALSE(resumed.separator);
    EXPECT_FALSE(resumed.HasInstance());
    const std::vector<std::string> shown = small.Finish();
    EXPECT_EQ(shown, std::vector<std::string>{CDateTime(day).FormatLongDate()});
}

TEST_F(DetailDaysTest, ALaterDayWaitsUnlessItsGapBarAndFirstRowFit)
{
    const int32_t id = AddEvent("Morning", 9 * 60, 10 * 60, {names[0]}).GetID();
    // One group, Zeta, so that the day ends with its rows.
    CIDList sources;
    sources.push_back(names[0]);
    const std::vector<DetailGroupLabel> labels = BuildDetailGroupLabels(events.names.server, 2, sources);
    const DetailGrouping grouping{2, false, &labels, &sources};
    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "ungrouped");
        DetailPaper paper;
        // The bars and one row with the 3 units below the bar, but not the
        // 3 units above it (units of 3 pixels).
        const int32_t bars = (grouped ? 2 : 1) * (paper.headingLine + 6);
        const int32_t height = bars + paper.line + 9 + 8;
        std::unique_ptr<CDayEventsLV> later = Day(1, {id});
        const auto draw = [&](RECT& rect, DayPrintPosition& position) {
            return grouped ? later->DrawDayGrouped(*paper.dc, columns, position, rect, 1, grouping)
                           : later->DrawDay(*paper.dc, columns, position, rect, 1);
        };
        RECT tight{100, 100, 2000, 100 + height};
        DayPrintPosition waiting;
        EXPECT_FALSE(draw(tight, waiting));
        EXPECT_EQ(tight.top, 100);
        EXPECT_FALSE(waiting.HasInstance());
        EXPECT_EQ(waiting.group, -1);
        // With room for the gap too, the day prints there.
        RECT roomy{100, 100, 2000, 100 + height + 9};
        DayPrintPosition printed;
        EXPECT_TRUE(draw(roomy, printed));
        const std::vector<std::string> texts = paper.Finish();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), CDateTime(day + kDaysDay).FormatLongDate()), 1);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Morning"), 1);
    }
}

TEST_F(DetailDaysTest, ANameWhoseGroupIsGonePrintsUnderNoGroupAssigned)
{
    // p03's group no longer loads; p01 is in Zeta.
    events.names.Get(names[2]).GetGroupIDs().Add(4242);
    const int32_t orphan = AddEvent("Orphan talk", 9 * 60, 10 * 60, {names[2]}).GetID();
    const int32_t zetaTalk = AddEvent("Zeta talk", 11 * 60, 12 * 60, {names[0]}).GetID();
    CIDList sources;
    for (int32_t id : {names[0], names[2]})
        sources.push_back(id);
    const std::vector<DetailGroupLabel> labels = BuildDetailGroupLabels(events.names.server, 2, sources);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_TRUE(labels[1].noGroup);
    const DetailGrouping grouping{2, false, &labels, &sources};
    DetailPaper paper;
    RECT rect{100, 100, 2000, 3000};
    DayPrintPosition position;
    EXPECT_TRUE(Day(0, {orphan, zetaTalk})->DrawDayGrouped(*paper.dc, columns, position, rect, 0, grouping));
    const std::vector<std::string> texts = paper.Finish();
    const auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Orphan talk"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Zeta talk"), 1);
    EXPECT_LT(at("No group assigned"), at("Orphan talk"));
    EXPECT_LT(at("Zeta talk"), at("No group assigned"));
}

}  // namespace
