// Found events around the clock changes printed as a Detail List: each one
// ends at its own end instant, not at its local start plus its length (a
// night shift across the spring change ended an hour early on paper).
#include <gtest/gtest.h>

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
        CListView::ReceiveEvent(instance, flags, day);
    }
    std::vector<EventInstance> received;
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

}  // namespace
