// The next available time found in a real cache store.
#include "cache/AvailableTime.h"
#include "cache/ScheduleServerCache.h"
#include "tests/cache/support/ServiceFixture.h"
#include "tests/support/TimeUnits.h"

namespace {

// Each test starts with one stored name, ann, and puts events in her way. Query builds a plain
// search that the tests then adjust, Find runs it, and Span writes the expected answer. Times are
// counted in seconds from kMonday, the midnight that begins a Monday.
class OpenTimeTest : public ServiceTest {
protected:
    OpenTimeTest() { ann = AddName("ann"); }

    // One hour from `from` within 09:00 to 17:00 on any day, up to three days on.
    static AvailableTimeQuery Query(int64_t from, int64_t duration = kHour)
    {
        AvailableTimeQuery q;
        q.duration = static_cast<uint32_t>(duration);
        q.from = from;
        // The search range ends three days after its start, so a test whose answer lies further on
        // has to move `until` itself.
        q.until = from + 3 * kDay;
        q.dayStart = static_cast<int32_t>(9 * kHour);
        q.dayEnd = static_cast<int32_t>(17 * kHour);
        return q;
    }

    TimeRange Find(const AvailableTimeQuery& q, const CIDList& names)
    {
        // The call's return value is not looked at. The cases recognise a search without an answer
        // by its range, which then equals Span(0, 0).
        TimeRange found;
        service.FindNextAvailableTime(q, names, found);
        return found;
    }

    static TimeRange Span(int64_t start, int64_t end) { return TimeRange(CDateTime(start), CDateTime(end)); }

    int32_t ann = 0;
};

TEST_F(OpenTimeTest, WithoutNamesTheFirstWindowStartAnswers)
{
    // The event fills the whole window from 09:00 to 17:00, so ann has no free hour that Monday.
    // With an empty name list it does not count, and a start at 07:00 is moved up to 09:00.
    AddEvent({ann}, kMonday + 9 * kHour, 8 * kHour);
    EXPECT_EQ(Find(Query(kMonday + 7 * kHour), {}), Span(kMonday + 9 * kHour, kMonday + 10 * kHour));
}

TEST_F(OpenTimeTest, SpansAroundConflicts)
{
    struct Case {
        const char* what;
        int64_t eventStart, eventEnd;  // from Monday midnight
        AvailableTimeQuery query;
        TimeRange expected;
    };
    const int64_t m = kMonday;
    // Even a span of no length may not start inside a conflict: with 09:00 to 10:00 taken, the
    // answer is the empty range at 10:00.
    AvailableTimeQuery zero = Query(m + 9 * kHour, 0);
    // Two hours from 23:00 would end at 25:00, past the window's end at 24:00. The search
    // therefore goes on to the next day's window and answers Tuesday 08:00 to 10:00.
    AvailableTimeQuery lateWindow = Query(m + 23 * kHour, 2 * kHour);
    lateWindow.dayStart = static_cast<int32_t>(8 * kHour);
    lateWindow.dayEnd = static_cast<int32_t>(24 * kHour);
    // Nine hours cannot fit in a window of eight, so no day can answer, however free it is.
    AvailableTimeQuery tooLong = Query(m + 9 * kHour, 9 * kHour);
    AvailableTimeQuery shortRange = Query(m + 9 * kHour);
    // The event of this case runs from 08:00 to 13:00 and so covers all that is left between 09:00
    // and `until` at 12:00.
    shortRange.until = m + 12 * kHour;
    // Ranges that merely touch do not conflict: an event from 10:00 leaves 09:00 to 10:00 free. A
    // real overlap moves the start to the event's end, so 08:30 to 09:30 gives 09:30 to 10:30.
    const Case cases[] = {
        {"ends when a conflict starts", 10 * kHour, 11 * kHour, Query(m + 9 * kHour), Span(m + 9 * kHour, m + 10 * kHour)},
        {"an event ending at the start", 8 * kHour, 9 * kHour, Query(m + 9 * kHour), Span(m + 9 * kHour, m + 10 * kHour)},
        {"a conflict covering the start", 8 * kHour + 1800, 9 * kHour + 1800, Query(m + 9 * kHour),
         Span(m + 9 * kHour + 1800, m + 10 * kHour + 1800)},
        {"too little room before a conflict", 9 * kHour + 1800, 10 * kHour, Query(m + 9 * kHour),
         Span(m + 10 * kHour, m + 11 * kHour)},
        {"a conflict up to until", 8 * kHour, 13 * kHour, shortRange, Span(0, 0)},
        {"longer than the window", 0, 1, tooLong, Span(0, 0)},
        {"past the window's end at midnight", 0, 1, lateWindow, Span(m + kDay + 8 * kHour, m + kDay + 10 * kHour)},
        {"no length", 9 * kHour, 10 * kHour, zero, Span(m + 10 * kHour, m + 10 * kHour)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t id = AddEvent({ann}, m + c.eventStart, c.eventEnd - c.eventStart);
        EXPECT_EQ(Find(c.query, {ann}), c.expected);
        // The cases share one store, so an event left behind would be a conflict for the next case
        // too.
        service.RemoveEvent(id);
    }
}

TEST_F(OpenTimeTest, DayKindsMoveTheSearchToAnAllowedDay)
{
    // Five days after Monday is Saturday. The default range runs to Tuesday 09:00 and so still
    // holds the Monday that the weekday search must reach.
    const int64_t saturday = kMonday + 5 * kDay;
    AvailableTimeQuery weekdays = Query(saturday + 9 * kHour);
    weekdays.dayKind = DK_Weekdays;
    EXPECT_EQ(Find(weekdays, {ann}), Span(saturday + 2 * kDay + 9 * kHour, saturday + 2 * kDay + 10 * kHour));

    AvailableTimeQuery mondays = Query(kMonday + kDay + 9 * kHour);
    mondays.dayKind = DK_Monday;
    // From Tuesday the next Monday is six days away, beyond the three days that Query allows.
    mondays.until = kMonday + 14 * kDay;
    EXPECT_EQ(Find(mondays, {ann}), Span(kMonday + 7 * kDay + 9 * kHour, kMonday + 7 * kDay + 10 * kHour));

    AvailableTimeQuery weekends = Query(kMonday + 9 * kHour);
    // The range ends on Thursday at 09:00, two days before the first Saturday.
    weekends.dayKind = DK_Weekends;
    EXPECT_EQ(Find(weekends, {ann}), Span(0, 0)) << "no weekend before until";
}

TEST_F(OpenTimeTest, EveryRepetitionOfARecurringSpanMustBeFree)
{
    AvailableTimeQuery q = Query(kMonday + 9 * kHour);
    q.until = kMonday + 7 * kDay;
    q.recurrence.SetType(CRecurringInfo::daily);
    q.recurrence.SetInterval(1);
    q.recurrence.SetWeekdayMask(127);
    q.recurrence.SetUntil(kMonday + 5 * kDay);
    // Wednesday 09:00 to 09:30 is taken: Monday 09:00 repeats into it.
    AddEvent({ann}, kMonday + 2 * kDay + 9 * kHour, 1800);
    // A start at 09:00 fails on Wednesday, where the repetition meets the event until 09:30.
    // Moving the first span to 09:30 clears Wednesday and leaves the other days free as well.
    EXPECT_EQ(Find(q, {ann}), Span(kMonday + 9 * kHour + 1800, kMonday + 10 * kHour + 1800));
}

// A repetition taken by an event that runs over midnight and ends earlier in
// the day than the span starts: the search must move on, not come back to
// the same span for ever.
TEST_F(OpenTimeTest, ARecurringSearchAlwaysMovesOn)
{
    AvailableTimeQuery q = Query(kMonday + 23 * kHour, 1800);
    q.dayStart = static_cast<int32_t>(23 * kHour);
    q.dayEnd = static_cast<int32_t>(24 * kHour);
    q.until = kMonday + 7 * kDay;
    q.recurrence.SetType(CRecurringInfo::daily);
    q.recurrence.SetInterval(1);
    q.recurrence.SetWeekdayMask(127);
    q.recurrence.SetUntil(kMonday + 6 * kDay);
    // Wednesday 22:00 to Thursday 01:00.
    AddEvent({ann}, kMonday + 2 * kDay + 22 * kHour, 3 * kHour);
    // Starts on Monday, Tuesday and Wednesday each have a repetition on Wednesday night, which is
    // taken until 01:00. Thursday 23:00 is the first start whose repetitions all come after the
    // event.
    EXPECT_EQ(Find(q, {ann}), Span(kMonday + 3 * kDay + 23 * kHour, kMonday + 3 * kDay + 23 * kHour + 1800));

    TimeRange resume;
    EXPECT_FALSE(service.CheckRecurringAvailability(Span(kMonday + 23 * kHour, kMonday + 23 * kHour + 1800), {ann}, q,
                                                    resume));
    // The conflict ends at 01:00, earlier in the day than the span's 23:00. Set on Monday itself
    // that time would lie before the span, so it is set on Tuesday, and the search can only go
    // forward from there.
    EXPECT_EQ(resume.end.value, kMonday + kDay + kHour) << "the conflict's end time on the next day";
}

// Each repetition of the span must be free. Beyond the plain rule, a
// conflict that ends at midnight takes its repetition, and the end of the
// rule reported when nothing conflicts is no conflict.
TEST_F(OpenTimeTest, ARecurringSpanIsFreeOnlyWhenEveryRepetitionIs)
{
    struct Case {
        const char* what;
        // `from` and `ruleUntil` are points in time, while `dayStart` and `dayEnd` count from
        // midnight of any day.
        int64_t from, dayStart, dayEnd, ruleUntil;
        int64_t eventStart, eventLength;  // no event for length 0
        TimeRange expected;
    };
    const int64_t m = kMonday;
    // In the midnight case Tuesday is taken from 21:00 to 24:00, so starts on Monday and Tuesday
    // fail and Wednesday 22:00 answers. In the last case the rule ends on Wednesday at 09:30,
    // halfway through a repetition, and Monday 09:00 is still free.
    const Case cases[] = {
        {"a conflict ends during the day: go on from its end", m + 9 * kHour, 9 * kHour, 17 * kHour,
         m + 4 * kDay + 23 * kHour, m + 2 * kDay + 9 * kHour, 1800, Span(m + 9 * kHour + 1800, m + 10 * kHour + 1800)},
        {"every repetition free", m + 9 * kHour, 9 * kHour, 17 * kHour, m + 4 * kDay + 23 * kHour,
         m + 2 * kDay + 11 * kHour, kHour, Span(m + 9 * kHour, m + 10 * kHour)},
        {"a conflict ends at midnight", m + 22 * kHour, 22 * kHour, 24 * kHour, m + 3 * kDay + 23 * kHour,
         m + kDay + 21 * kHour, 3 * kHour, Span(m + 2 * kDay + 22 * kHour, m + 2 * kDay + 23 * kHour)},
        {"no event, the rule ends inside its last repetition", m + 9 * kHour, 9 * kHour, 17 * kHour,
         m + 2 * kDay + 9 * kHour + 1800, 0, 0, Span(m + 9 * kHour, m + 10 * kHour)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AvailableTimeQuery q = Query(c.from);
        q.dayStart = static_cast<int32_t>(c.dayStart);
        q.dayEnd = static_cast<int32_t>(c.dayEnd);
        q.recurrence.SetType(CRecurringInfo::daily);
        q.recurrence.SetInterval(1);
        q.recurrence.SetWeekdayMask(127);
        q.recurrence.SetUntil(c.ruleUntil);
        // An id of 0 marks a case without an event, so that nothing is removed after it.
        const int32_t id = c.eventLength > 0 ? AddEvent({ann}, c.eventStart, c.eventLength) : 0;
        EXPECT_EQ(Find(q, {ann}), c.expected);
        if (id != 0)
            service.RemoveEvent(id);
    }
}

TEST_F(OpenTimeTest, TheFirstConflictIsTheEarliestInstance)
{
    const int32_t bob = AddName("bob");
    // The later event is added first, so neither the order of adding nor the order of the names in
    // the list decides the answer.
    const int32_t later = AddEvent({ann}, kMonday + 14 * kHour, kHour);
    const int32_t earlier = AddEvent({bob}, kMonday + 11 * kHour, kHour);
    TimeRange found;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service.FindFirstConflict(kMonday, kMonday + kDay, {ann, bob}, found));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetID(), earlier);
    EXPECT_EQ(found, Span(kMonday + 11 * kHour, kMonday + 12 * kHour));
    // Nothing lies between 16:00 and midnight. `found` still holds the earlier conflict here, and
    // the call must overwrite it with an empty range at the end of the searched time.
    event.Reset(service.FindFirstConflict(kMonday + 16 * kHour, kMonday + kDay, {ann, bob}, found));
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(found, Span(kMonday + kDay, kMonday + kDay));
    (void)later;
}

}  // namespace
