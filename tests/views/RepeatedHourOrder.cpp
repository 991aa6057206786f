// The month view's day cells list occurrences in the order they start in
// time: on the Azores' 31 October 2027 the clock goes back from 1:00 to
// 0:00, and events of the first copy of that hour come before those of the
// second, whatever their clock times read.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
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

// An event of ann's from start for length seconds (instants), held as the
// cache holds one it fetched; every range finds all the fixture's events.
void Hold(CDayFixture& fx, const char* title, int64_t start, int64_t length)
{
    CScheduleEvent& event = fx.events.Add(title, 0, 0, {fx.ann});
    CScheduleEventInfo& info = event.GetInfo();
    info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
    info.SetTimes(start, start + length);
    info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
    fx.eventIDs.push_back(event.GetID());
    ON_CALL(fx.events.names.server, GetEventIDsOfNamesInRange(::testing::_, ::testing::_, ::testing::_))
        .WillByDefault([&fx](const TimeRange&, const std::vector<int32_t>&, std::vector<int32_t>& ids) {
            ids = fx.eventIDs;
        });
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
    for (const Held& each : held)
        Hold(fx, each.title, each.start, 900);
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

// Where boxes overlap on the clock inside the repeated hour, the lanes go
// by time as the month view's lists do: the first copy's 0:30 stands left of
// the second copy's 0:00, in the day view and in a new layout alike.
TEST(RepeatedHourOrder, ADayViewsLanesPutTheFirstCopyOfTheHourLeft)
{
    const ScopedTimeZone zone("Atlantic/Azores");
    CDayFixture fx;
    fx.day = MakeLocalSeconds(2027, 10, 31, 0, 0, 0);
    struct Held {
        const char* title;
        int64_t start;  // UTC
        int64_t length;
    };
    const Held held[] = {
        {"Second", UtcAt(2027, 10, 31, 1, 0), 2700},  // 0:00 to 0:45 GMT-1
        {"First", UtcAt(2027, 10, 31, 0, 30), 1800},  // 0:30 GMT to the second midnight
        {"Later", UtcAt(2027, 10, 31, 2, 0), 1800},   // 1:00 to 1:30 GMT-1
    };
    for (const Held& each : held)
        Hold(fx, each.title, each.start, each.length);
    fx.MakeDocument({fx.ann}).Data().dayData.dayStart = 0;
    fx.OpenFrame(640, 520);
    fx.Render();
    class CLefts : public CEventBoxesList::CEventsReceiver {
    public:
        void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance& instance,
                     const CRect& box) override
        {
            lefts[instance.eventID] = box.left;
            rights[instance.eventID] = box.right;
        }
        std::map<int32_t, int32_t> lefts;
        std::map<int32_t, int32_t> rights;
    } boxes;
    fx.View().GetDayGrid()->GetColumn(0).EnumEventRects(boxes);
    ASSERT_EQ(boxes.lefts.size(), 3u);
    const int32_t second = fx.eventIDs[0];
    const int32_t first = fx.eventIDs[1];
    const int32_t later = fx.eventIDs[2];
    EXPECT_LT(boxes.lefts[first], boxes.lefts[second]);
    // The box after them has the column's width.
    EXPECT_EQ(boxes.lefts[later], std::min(boxes.lefts[first], boxes.lefts[second]));
    EXPECT_GE(boxes.rights[later], std::max(boxes.rights[first], boxes.rights[second]));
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
