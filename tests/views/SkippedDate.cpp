// A date the clock skipped whole (Apia went from 29 December 2011, 11:59:59
// PM straight to 31 December, 12:00 AM) is still a date of the calendar: the
// views show it, and it holds nothing, since no moment of any event falls
// on it. Events running across it show on the days before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ScopedTimeZone.h"
#include "tests/views/support/DayFixture.h"
#include "tests/views/support/EmptyDates.h"
#include "views/MonthCtrl.h"
#include "views/MonthView.h"
#include "views/PlannerView.h"
#include "views/WeekView.h"
#include "views/framework/MultiRowCtrl.h"
#include "views/framework/ViewData.h"

namespace {

constexpr int64_t kWholeDay = 86400;

// An instant from UTC fields.
int64_t UtcAt(int day, int hour, int minute = 0)
{
    const ScopedTimeZone utc("UTC");
    return MakeLocalSeconds(2011, 12, day, hour, minute, 0);
}

class SkippedDateTest : public ::testing::Test {
protected:
    SkippedDateTest() : zone("Pacific/Apia")
    {
        // 29 December 11:00 PM to 31 December 1:00 AM (two hours), to the
        // skip's end (one hour), of no length at it, and from the 28th to 1
        // January.
        struct Held {
            const char* title;
            int64_t start;
            int64_t end;
        };
        const Held held[] = {{"Across", UtcAt(30, 9), UtcAt(30, 11)},
                             {"To the skip", UtcAt(30, 9), UtcAt(30, 10)},
                             {"At the skip", UtcAt(30, 10), UtcAt(30, 10)},
                             {"Long", UtcAt(28, 22), UtcAt(31, 22)}};
        for (const Held& each : held)
            Hold(each.title, each.start, each.end);
        ON_CALL(fx.events.names.server, GetEventIDsOfNamesInRange(::testing::_, ::testing::_, ::testing::_))
            .WillByDefault([this](const TimeRange&, const std::vector<int32_t>&, std::vector<int32_t>& ids) {
                ids = fx.eventIDs;
            });
    }

    // An event of ann's from start to end (instants).
    void Hold(const char* title, int64_t start, int64_t end)
    {
        CScheduleEvent& event = fx.events.Add(title, 0, 0, {fx.ann});
        CScheduleEventInfo& info = event.GetInfo();
        info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
        info.SetTimes(start, end);
        info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        fx.eventIDs.push_back(event.GetID());
    }

    QWidget* Open(int32_t kind, int64_t day, int32_t plannerDays = 1, int32_t dayStart = 0,
                  int32_t dayEnd = static_cast<int32_t>(kWholeDay))
    {
        fx.frame.reset();
        fx.day = day;
        fx.MakeDocument({fx.ann});
        fx.document->SetViewKind(kind);
        fx.document->Data().weekData.showWeekends = true;
        PlannerViewData& planner = fx.document->Data().plannerData;
        planner.rangeCode = plannerDays;
        planner.dayStart = dayStart;
        planner.dayEnd = dayEnd;
        fx.OpenFrame(1100, 800);
        fx.Pump();
        return fx.frame->GetActiveView();
    }

    std::multiset<std::string> Titles(const CEventsSet& set)
    {
        std::multiset<std::string> titles;
        for (const auto& [instance, data] : set.GetEvents())
            titles.insert(fx.events.Get(instance.eventID).GetInfo().GetTitle());
        return titles;
    }

    ScopedTimeZone zone;
    CDayFixture fx;
    // The skipped date's midnight on the clock.
    const int64_t skipped = UtcAt(30, 0);
    // What each of the 29th, the 30th and the 31st holds.
    const std::multiset<std::string> before = {"Across", "To the skip", "Long"};
    const std::multiset<std::string> none = {};
    const std::multiset<std::string> after = {"Across", "At the skip", "Long"};
};

TEST_F(SkippedDateTest, EachViewShowsTheDateHoldingNothing)
{
    ASSERT_EQ(FloorDiv(UtcToLocalSeconds(UtcAt(30, 10) - 1), kWholeDay) * kWholeDay, skipped - kWholeDay);
    ASSERT_EQ(FloorDiv(UtcToLocalSeconds(UtcAt(30, 10)), kWholeDay) * kWholeDay, skipped + kWholeDay);
    const std::vector<std::multiset<std::string>> held = {before, none, after};

    auto* day = dynamic_cast<CDayView*>(Open(ViewDocData::kindDay, skipped - kWholeDay));
    ASSERT_NE(day, nullptr);
    for (int i = 0; i < 3; ++i) {
        const int64_t date = skipped + (i - 1) * kWholeDay;
        fx.document->GetViewDateDoc().SetDate(CDateTime(date));
        fx.Pump();
        ASSERT_EQ(day->GetDayGrid()->GetDate(), date);
        EXPECT_EQ(Titles(day->GetDayGrid()->GetColumn(0)), held[i]) << "day view, day " << i;
    }
    SaveScreenshot(fx.Render(), "skipped-date-day");

    auto* week = dynamic_cast<CWeekView*>(Open(ViewDocData::kindWeek, skipped));
    ASSERT_NE(week, nullptr);
    int found = 0;
    for (int32_t i = 0; i < week->GetWeekGrid()->GetColumnCount(); ++i) {
        CScheduleColumn& column = week->GetWeekGrid()->GetColumn(i);
        const int64_t index = (column.GetDate() - skipped) / kWholeDay + 1;
        if (index < 0 || index > 2)
            continue;
        ++found;
        EXPECT_EQ(Titles(column), held[static_cast<size_t>(index)]) << "week view, day " << index;
    }
    EXPECT_EQ(found, 3);
    // Its header names it Friday 30, not a second 31st.
    const auto& heads = week->GetWeekHead()->Items();
    EXPECT_EQ(std::count_if(heads.begin(), heads.end(),
                            [](const HeaderItem& item) { return item.text.ends_with(" 30"); }),
              1);
    EXPECT_EQ(std::count_if(heads.begin(), heads.end(),
                            [](const HeaderItem& item) { return item.text.ends_with(" 31"); }),
              1);
    SaveScreenshot(fx.Render(), "skipped-date-week");

    auto* month = dynamic_cast<CMonthView*>(Open(ViewDocData::kindMonth, skipped));
    ASSERT_NE(month, nullptr);
    found = 0;
    for (int32_t i = 0; i < 42; ++i) {
        CDayData& cell = month->GetGrid()->GetDay(i);
        const int64_t index = (cell.GetDate() - skipped) / kWholeDay + 1;
        if (cell.GetDate() < skipped - kWholeDay || index > 2)
            continue;
        ++found;
        EXPECT_EQ(Titles(cell), held[static_cast<size_t>(index)]) << "month view, day " << index;
        EXPECT_EQ(cell.GetDayOfMonth(), 29 + index) << "month view, day " << index;
    }
    EXPECT_EQ(found, 3);
    SaveScreenshot(fx.Render(), "skipped-date-month");

    // A planner of that one date.
    auto* planner = dynamic_cast<CPlannerView*>(Open(ViewDocData::kindPlanner, skipped));
    ASSERT_NE(planner, nullptr);
    ASSERT_EQ(planner->GetShownRange().start.value, skipped);
    EXPECT_EQ(Titles(planner->GetGrid()->GetRow(0)), none) << "planner of the date";

    // A planner of the full week (Sunday to Saturday) of the date.
    planner = dynamic_cast<CPlannerView*>(Open(ViewDocData::kindPlanner, skipped, 16));
    ASSERT_NE(planner, nullptr);
    EXPECT_EQ(planner->GetShownRange().start.value, UtcAt(25, 0));
    // Its header reads Thursday 29, Friday 30 and Saturday 31.
    const auto& days = planner->GetDaysHead()->Items();
    ASSERT_EQ(days.size(), 7u);
    for (size_t i = 4; i < 7; ++i)
        EXPECT_TRUE(days[i].text.ends_with(" " + std::to_string(25 + i))) << days[i].text;
    const auto name = [](const HeaderItem& item) { return item.text.substr(0, item.text.rfind(' ')); };
    EXPECT_NE(name(days[5]), name(days[6]));
    EXPECT_NE(name(days[5]), name(days[4]));
}

// The planner's row has the date's cells like any other's: a box of an event
// running across it is painted in pieces either side, and a click there
// finds nothing, as the day, week and month views show the date empty.
TEST_F(SkippedDateTest, APlannerLeavesTheDateEmptyUnderEventsRunningAcrossIt)
{
    struct Window {
        const char* what;
        int32_t start;
        int32_t end;
        std::multiset<std::string> shown;
    };
    // In the window, what lies wholly in the night between two windows is
    // not drawn.
    const Window windows[] = {
        {"whole days", 0, static_cast<int32_t>(kWholeDay), {"Across", "To the skip", "At the skip", "Long"}},
        {"8:00 to 18:00", 8 * 3600, 18 * 3600, {"Across", "Long"}}};
    for (const Window& window : windows) {
        SCOPED_TRACE(window.what);
        // The 29th to the 31st.
        auto* planner =
            dynamic_cast<CPlannerView*>(Open(ViewDocData::kindPlanner, skipped - kWholeDay, 3, window.start, window.end));
        ASSERT_NE(planner, nullptr);
        ASSERT_EQ(planner->GetShownRange().start.value, skipped - kWholeDay + window.start);
        ASSERT_EQ(planner->GetShownRange().end.value, skipped + kWholeDay + window.end);
        SaveScreenshot(fx.Render(), std::string("skipped-date-planner-") + (window.start == 0 ? "day" : "window"));
        CScheduleRow& row = planner->GetGrid()->GetRow(0);
        EXPECT_EQ(Titles(row), window.shown);

        const CHTimeScale& scale = row.GetTimeScale();
        const QImage image = PaintedRow(row, 0, scale.GetWidth());
        const int32_t left = scale.TimeToX(skipped + window.start);
        const int32_t right = scale.TimeToX(skipped + window.end);
        const int32_t cell = scale.GetCellWidth();
        ASSERT_GT(right - left, 2 * cell);
        ASSERT_EQ(EmptyDateCells(scale), (std::vector<std::pair<int32_t, int32_t>>{{left, right}}));
        EXPECT_EQ(InkOnEmptyDates(row), 0) << "the skipped date's cells hold ink";
        EXPECT_GT(InkBetween(image, left - cell, left), 0) << "the 29th's last cell is empty";
        EXPECT_GT(InkBetween(image, right, right + cell), 0) << "the 31st's first cell is empty";

        bool hitBefore = false;
        bool hitAfter = false;
        for (int32_t y = 0; y < row.GetHeight(); y += 2) {
            EventInstance instance;
            CScheduleRow::SREventData* data = nullptr;
            EXPECT_EQ(row.HitTest(POINT{(left + right) / 2, y}, instance, data), 0) << "at y " << y;
            hitBefore = hitBefore || row.HitTest(POINT{left - cell / 2, y}, instance, data) != 0;
            hitAfter = hitAfter || row.HitTest(POINT{right + cell / 2, y}, instance, data) != 0;
        }
        EXPECT_TRUE(hitBefore && hitAfter);

        // The selected "Long" is inverted in its pieces: the date's cells
        // look as they do with nothing selected.
        CPlannerMultiRowCtrl& grid = *planner->GetGrid();
        grid.HScroll(SB_LEFT, 0);
        grid.ScrollTo(std::max(0, left - 2 * cell), 0);
        const QImage unselected = grid.grab().toImage();
        for (const auto& [instance, data] : row.GetEvents())
            if (fx.events.Get(instance.eventID).GetInfo().GetTitle() == "Long")
                planner->SelectEvent(instance);
        fx.Pump();
        const QImage selected = grid.grab().toImage();
        SaveScreenshot(selected, std::string("skipped-date-planner-selected-") + (window.start == 0 ? "day" : "window"));
        const int32_t shownLeft = left + grid.GetOrigin().x;
        const int32_t shownRight = std::min(right + grid.GetOrigin().x, selected.width());
        ASSERT_GT(shownRight - shownLeft, 2 * cell);
        int64_t changed = 0;
        int64_t changedBefore = 0;
        for (int32_t y = 0; y < std::min(row.GetHeight(), selected.height()); ++y) {
            for (int32_t x = shownLeft + 1; x < shownRight - 1; ++x)
                changed += selected.pixel(x, y) != unselected.pixel(x, y) ? 1 : 0;
            for (int32_t x = std::max(shownLeft - cell, 0); x < shownLeft; ++x)
                changedBefore += selected.pixel(x, y) != unselected.pixel(x, y) ? 1 : 0;
        }
        EXPECT_EQ(changed, 0) << "the selection inverts the skipped date's cells";
        EXPECT_GT(changedBefore, 0) << "the selection shows on the 29th";
    }
}

// Boxes that end or begin right at the date, stacked in lanes with those
// running across it: none reaches onto the date's cells (a box of no length
// or a short one takes its room on its own side), and each keeps its title
// in sight on a side of the date where the box has room for it.
TEST_F(SkippedDateTest, BoxesAtTheDatesEdgesStayOffIt)
{
    // Apia's clock: 29 December at UTC-10, 31 December at UTC+14.
    Hold("Milestone late", UtcAt(30, 9, 59), UtcAt(30, 9, 59));
    Hold("Last minute", UtcAt(30, 9, 58), UtcAt(30, 9, 59));
    Hold("Half hour before", UtcAt(30, 9, 30), UtcAt(30, 22));
    Hold("Minute across", UtcAt(30, 9, 59), UtcAt(30, 10, 1));
    Hold("First minute", UtcAt(30, 10), UtcAt(30, 10, 1));
    for (const int32_t start : {0, 8 * 3600}) {
        const int32_t end = start == 0 ? static_cast<int32_t>(kWholeDay) : 18 * 3600;
        SCOPED_TRACE(start == 0 ? "whole days" : "8:00 to 18:00");
        auto* planner = dynamic_cast<CPlannerView*>(Open(ViewDocData::kindPlanner, skipped - kWholeDay, 3, start, end));
        ASSERT_NE(planner, nullptr);
        CScheduleRow& row = planner->GetGrid()->GetRow(0);
        const CHTimeScale& scale = row.GetTimeScale();
        SaveScreenshot(PaintedRow(row, 0, scale.GetWidth()),
                       std::string("skipped-date-edges-") + (start == 0 ? "day" : "window"));
        EXPECT_EQ(InkOnEmptyDates(row), 0) << "a box reaches onto the skipped date's cells";

        // "Half hour before" has half a cell on the 29th, too little for its
        // title; its piece on the 31st (to 12:00 PM) shows the text.
        const QImage image = PaintedRow(row, 0, scale.GetWidth());
        const int32_t from = scale.TimeToX(skipped + kWholeDay + start);
        const int32_t to = scale.TimeToX(skipped + kWholeDay + 12 * 3600);
        CScheduleRow::SREventData* found = nullptr;
        for (int32_t y = 0; y < row.GetHeight() && found == nullptr; ++y) {
            EventInstance instance;
            CScheduleRow::SREventData* data = nullptr;
            if (row.HitTest(POINT{(from + to) / 2, y}, instance, data) != 0 && data != nullptr &&
                fx.events.Get(instance.eventID).GetInfo().GetTitle() == "Half hour before")
                found = data;
        }
        ASSERT_NE(found, nullptr);
        int64_t text = 0;
        for (int32_t y = found->y + 2; y < found->y + found->drawer->GetHeight() - 2 && y < image.height(); ++y)
            for (int32_t x = from + 2; x < to - 2; ++x)
                text += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
        EXPECT_GT(text, 0) << "the piece after the date shows no text";
    }
}

}  // namespace
