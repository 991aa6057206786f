/*
 * Checks that a day's event set reports the day it was built for and stores flags per instance.
 */
#include "views/framework/DayEvents.h"

#include "model/UserImpl.h"

#include <gtest/gtest.h>

namespace {

class CNoFlags : public IDefferedFlags {
public:
    bool GetFlag(int32_t) override { return false; }
};

TEST(DayEventsSet, KnowsItsDayAndTakesTheFlagsOfEachInstance)
{
    CDayEvents day(86400 * 3);
    EXPECT_EQ(day.GetDay(), 86400 * 3);
    EXPECT_EQ(day.NewEventData()->flags, CEventsSet::kFlagBits);
    CNoFlags none;
    const EventInstance instance(4, false, TimeRange(CDateTime(int64_t{86400 * 3 + 60}), CDateTime(int64_t{86400 * 3 + 120})));
    EXPECT_TRUE(day.AddEvent(instance, none));
    // New data starts with kFlagBits, so 0 shows that the answers of none were used.
    EXPECT_EQ(day.FindInstanceData(instance)->flags, 0);
}

}  // namespace
