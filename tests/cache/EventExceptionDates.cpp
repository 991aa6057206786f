// A rule's exception dates through a real cache file: another client's rule
// may name one date twice; the event is stored all the same, with each date
// once (the file keeps one row per date of an event).
#include "tests/cache/support/ServiceFixture.h"

#include <vector>

#include "tests/support/TimeUnits.h"

namespace {

class EventExceptionDatesTest : public ServiceTest {};

TEST_F(EventExceptionDatesTest, ADateNamedTwiceIsStoredOnce)
{
    const int32_t ann = AddName("ann");
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann}, kMonday, kHour, "Weekly"));
    CRecurringInfo& rule = event->GetInfo().GetRecurrence();
    rule.SetType(CRecurringInfo::weekly);
    rule.SetWeekdayMask(0x7F);
    rule.SetInterval(1);
    rule.SetUntil(kMonday + 40 * kDay);
    const int64_t first = kMonday + 7 * kDay;
    const int64_t second = kMonday + 21 * kDay;
    rule.GetExceptionDates() = {second, first, second, first};

    ASSERT_NO_THROW(service.AddEvent(*event));
    const int32_t id = event->GetID();
    ASSERT_NE(id, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> back;
        back.Reset(service.GetEvent(id));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetInfo().GetRecurrence().GetExceptionDates(), (std::vector<int64_t>{second, first}));
        // Named twice again, stored over the row.
        back->GetInfo().GetRecurrence().GetExceptionDates().push_back(first);
        ASSERT_NO_THROW(service.UpdateEvent(*back));
    }
}

}  // namespace
