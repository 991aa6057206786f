// The month view's day cells list occurrences in the order they start in
// time: on the Azores' 31 October 2027 the clock goes back from 1:00 to
// 0:00, and events of the first copy of that hour come before those of the
// second, whatever their clock times read.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/ScopedTimeZone.h"
#include "tests/views/support/DayFixture.h"
#include "views/MonthCtrl.h"
#include "views/DayView.h"
#include "views/MonthView.h"
#include "views/framework/ViewData.h"

namespace repeated_hour_order {

// An instant from UTC fields.
int64_t UtcAt(int year, int month, int day, int hour, int minute)
{
    const ScopedTimeZone utc("UTC");
    return MakeLocalSeconds(year, month, day, hour, minute, 0);
}

TEST(RepeatedHourOrder, AMonthCellListsTheFirstCopyOfTheHourBeforeTheSecond)
{
    const ScopedTimeZone zone("Atlantic/Azores");
    CDayFixture fx;
    fx.day = MakeLocalSeconds(2027, 10, 31, 0, 0, 0);
    struct Held {
        const char* title;
        int64_t start;  // UTC; each a quarter hour long
    };
    // Added out of time order, so that ids do not hide the order.
    const Held held[] = {
        {"Delta", UtcAt(2027, 10, 31, 1, 15)},    // 0:15 GMT-1, the second copy
        {"Charlie", UtcAt(2027, 10, 31, 1, 0)},   // 0:00 GMT-1
        {"Bravo", UtcAt(2027, 10, 31, 0, 30)},    // 0:30 GMT, the first copy
        {"Alpha", UtcAt(2027, 10, 31, 0, 0)},     // 0:00 GMT
        {"Echo", UtcAt(2027, 10, 31, 9, 0)},      // 8:00 GMT-1
        {"Before", UtcAt(2027, 10, 30, 22, 0)},   // 22:00 GMT the day before
    };
    for (const Held& each : held) {
        CScheduleEvent& event = fx.events.Add(each.title, 0, 0, {fx.ann});
        CScheduleEventInfo& info = event.GetInfo();
        info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
        info.SetTimes(each.start, each.start + 900);
        info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        fx.eventIDs.push_back(event.GetID());
    }
    ON_CALL(fx.events.names.server, GetEventIDsOfNamesInRange(::testing::_, ::testing::_, ::testing::_))
        .WillByDefault([&fx](const TimeRange&, const std::vector<int32_t>&, std::vector<int32_t>& ids) {
            ids = fx.eventIDs;
        });
    fx.MakeDocument({fx.ann});
    fx.document->SetViewKind(ViewDocData::kindMonth);
    fx.OpenFrame(1100, 900);
    fx.Pump();
    auto* month = dynamic_cast<CMonthView*>(fx.frame->GetActiveView());
    ASSERT_NE(month, nullptr);
    SaveScreenshot(fx.Render(), "repeated-hour-order-month-azores");
    const int32_t index = MonthCellOfDate(month->GetGrid()->GetDay(0).GetDate(), fx.day);
    ASSERT_GE(index, 0);
    CDayData& cell = month->GetGrid()->GetDay(index);
    EXPECT_EQ(ListedTitles(fx, cell), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta", "Echo"}));
}

// A busy day view through the Azores' repeated hour: overlapping boxes in
// both copies of the hour, texts cut at the boxes' edges, narrow columns. A
// second frame opened on the document paints the same bytes as the first,
// though it draws from what the first kept (shaped texts, icons).
TEST(RepeatedHourOrder, ADayViewOpenedAgainPaintsTheSameBytes)
{
    const ScopedTimeZone zone("Atlantic/Azores");
    CDayFixture fx;
    fx.day = MakeLocalSeconds(2027, 10, 31, 0, 0, 0);
    const int32_t bob = fx.AddName("bob");
    const int32_t carl = fx.AddName("carl");
    const char* titles[] = {"Weekly planning with the whole design team", "Call",
                            "Review of the quarterly budget figures and forecasts", "Night shift handover",
                            "Interview", "Dentist"};
    // Every twenty minutes from 23:00 GMT the day before, an event of 40 to
    // 100 minutes of one or two names: up to five overlap.
    const std::vector<int32_t> names[] = {{fx.ann}, {fx.ann, bob}, {bob, carl}, {carl}, {fx.ann, carl}};
    for (int i = 0; i < 30; ++i) {
        const int64_t start = UtcAt(2027, 10, 30, 23, 0) + i * 1200;
        CScheduleEvent& event = fx.events.Add(titles[i % std::size(titles)], 0, 0, {});
        for (int32_t name : names[i % std::size(names)])
            event.GetAttendees().Add(name);
        CScheduleEventInfo& info = event.GetInfo();
        info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
        info.SetTimes(start, start + 2400 + (i % 4) * 1200);
        info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        fx.eventIDs.push_back(event.GetID());
    }
    fx.MakeDocument({fx.ann, bob, carl}).Data().dayData.dayStart = 0;
    const auto render = [&fx] {
        fx.OpenFrame(640, 520);
        fx.Render();
        CDayMultiColCtrl& grid = *fx.View().GetDayGrid();
        // Scrolled to the night, where the hour repeats.
        grid.ScrollTo(0, std::max(0, grid.GetScrollPos(SB_VERT) + GridPixelAt(grid, 0, 0).y()));
        const QImage image = fx.Render();
        EXPECT_GT(grid.GetColumn(0).GetCount(), 10u);
        fx.frame.reset();
        return image;
    };
    const QImage first = render();
    SaveScreenshot(first, "dayview-repeated-hour");
    EXPECT_TRUE(render() == first);
}

}  // namespace repeated_hour_order
