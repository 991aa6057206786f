// Found events around the clock changes printed as a Detail List: each one
// ends at its own end instant, not at its local start plus its length (a
// night shift across the spring change ended an hour early on paper).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ScheduleEvent.h"
#include "printing/DetailListView.h"
#include "tests/app/support/ClockChangeShapes.h"
#include "tests/printing/support/PrintFixture.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

using namespace clock_shapes;

// The list as it receives the found events.
class CReceivingList : public CListView {
public:
    void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day) override
    {
        received.push_back(instance);
        days.push_back(day);
        CListView::ReceiveEvent(instance, flags, day);
    }
    std::vector<EventInstance> received;
    std::vector<int64_t> days;
};

class FoundEventsClockChangeTest : public ::testing::Test, public CPrintFixture {};

TEST_F(FoundEventsClockChangeTest, EachFoundEventEndsAtItsOwnEndInstant)
{
    const std::vector<int32_t> names = AddNames(1);
    FindEventsByUniqueID();
    // A night shift from 22:00 EST to 6:00 EDT, seven hours.
    const Shape night{"the night shift across the skipped hour", nullptr, kBeforeSkip - 7 * kShapeHour / 2,
                      kBeforeSkip + 7 * kShapeHour / 2, kBeforeSkip - 7 * kShapeHour / 2};
    std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
    shapes.push_back(night);
    for (const Shape& shape : shapes) {
        for (const char* zone : kReaderZones) {
            SCOPED_TRACE(Trace(shape, zone));
            const ScopedTimeZone pinned(zone);
            CScheduleEvent& event = AddEventOn(shape.what, 0, 0, 60, {names[0]});
            CScheduleEventInfo& info = event.GetInfo();
            info.SetTimesAt(shape.start, shape.end);
            if (shape.IsSeries()) {
                CRecurringInfo& rule = info.GetRecurrence();
                rule.SetType(CRecurringInfo::daily);
                rule.SetInterval(1);
                rule.SetWeekdayMask(127);
                rule.SetTimeZoneID(shape.ruleZone);
                rule.SetUntil(UtcToLocalSeconds(shape.Until()));
            }
            const CFoundEventInfoList found{{info.GetUniqueID(), shape.what,
                                             CDateTime(UtcToLocalSeconds(shape.occurrence)), shape.Length()}};
            CReceivingList list;
            list.Source = source;
            list.Settings = settings;
            list.InitFromFoundList(found);
            ASSERT_EQ(list.received.size(), 1u);
            EXPECT_EQ(list.received[0].start, UtcToLocalSeconds(shape.occurrence));
            EXPECT_EQ(list.received[0].end, UtcToLocalSeconds(shape.occurrence + shape.Length()));
        }
    }
}

// Before 1970 a found event is listed on the day its start falls on, east
// and west of UTC (a quotient cut toward zero put 11 PM of 31 December 1969
// on 1 January 1970).
TEST_F(FoundEventsClockChangeTest, AFoundEventBefore1970IsListedOnItsOwnDay)
{
    const std::vector<int32_t> names = AddNames(1);
    FindEventsByUniqueID();
    for (const char* zone : {"America/New_York", "Asia/Kolkata"}) {
        const ScopedTimeZone pinned(zone);
        struct Case {
            int year;
            unsigned month, day;
            int hour, minute;
        } cases[] = {{1969, 12, 31, 23, 0}, {1969, 12, 31, 0, 0}, {1970, 1, 1, 0, 30}, {1969, 12, 30, 12, 0}};
        for (const Case& c : cases) {
            const int64_t day = MakeLocalSeconds(c.year, c.month, c.day, 0, 0, 0);
            const int64_t start = LocalToUtcSeconds(day + c.hour * 3600 + c.minute * 60);
            SCOPED_TRACE(std::string(zone) + " " + CDateTime(day).FormatDateTime("%Y-%m-%d", false));
            CScheduleEvent& event = AddEventOn("Found", 0, 0, 60, {names[0]});
            CScheduleEventInfo& info = event.GetInfo();
            info.SetTimesAt(start, start + 1800);
            const CFoundEventInfoList found{{info.GetUniqueID(), "Found", CDateTime(UtcToLocalSeconds(start)), 1800}};
            CReceivingList list;
            list.Source = source;
            list.Settings = settings;
            list.InitFromFoundList(found);
            ASSERT_EQ(list.days.size(), 1u);
            EXPECT_EQ(list.days[0], day);
            EXPECT_EQ(list.received[0].start, UtcToLocalSeconds(start));
        }
    }
}

}  // namespace
