/*
 * Tests how CRecurringInfo expands a recurrence rule into instances, stores it in a byte stream
 * and describes it in words. A test fills a plain Rule, Make turns it into a CRecurringInfo, and
 * WalkInstances calls GetInstances repeatedly, opening each window one second after the end of the
 * instance just found; WalkStarts keeps only the starts. Expected times come from Wall, which
 * relies on std::chrono, so a mistake in the calendar under test cannot hide in them. The
 * expansion tests depend on the zone that a ScopedTimeZone holds, and most of them run once per
 * zone through the RecurrenceInZone fixture. The stream tests patch one hand-written byte array at
 * fixed offsets, so its layout and those offsets have to change together.
 */
#include "model/RecurringInfo.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/QDStream.h"
#include "tests/model/DateTimeTestZone.h"

namespace {

using ByteVector = std::vector<uint8_t>;

// Local seconds of a wall-clock time, without the calendar under test.
int64_t Wall(int year, int month, int day, int hour = 0, int minute = 0)
{
    using namespace std::chrono;
    // The conversion to sys_days gives whole days since 1 January 1970, negative for earlier
    // dates, which the tests starting in year 1 need.
    const sys_days days{std::chrono::year{year} / month / day};
    // The LL suffix makes the product 64-bit; seconds for the year 9999 do not fit in 32 bits.
    // Example: 5 January 2026 at 09:00 is day 20458, so 20458 * 86400 + 32400 = 1767603600.
    return days.time_since_epoch().count() * 86400LL + hour * 3600 + minute * 60;
}

// The tests fill this aggregate by position, as in {R::daily, 1, 127, 0, 31, until}, so the field
// order is part of how the tables are read. Reordering or inserting a field would silently shift
// their values, and trailing fields left out take the defaults below.
struct Rule {
    int16_t type = CRecurringInfo::none;
    int32_t interval = 0;
    // Bit 0 is Sunday and bit 6 is Saturday. The default 62 is 0b0111110, Monday to Friday; 127 is
    // the whole week and 65 the weekend.
    uint32_t weekdays = 62;
    // Bit n - 1 stands for day n of the month: 1u << 14 is the 15th and 1u << 30 the 31st. The
    // tables expect a 31st to fall on the last day of a shorter month.
    uint32_t days = 0;
    // One bit per week of the month, so 31 sets the five bits. In a monthly rule by weekday, 16
    // alone (bit 4) picks the last such weekday, even when the month has only four of them.
    uint32_t weeks = 31;
    // Late enough not to cut off the windows of tests that leave it alone; tests that look beyond
    // 2030 have to set their own value.
    int64_t until = Wall(2030, 1, 1);
    std::vector<int64_t> exceptions{};
};

// Copies the fields through the setters and leaves the time zone id alone, so a test that wants
// the rule in another zone calls SetTimeZoneID on the result.
CRecurringInfo Make(const Rule& r)
{
    CRecurringInfo rule;
    rule.SetType(r.type);
    rule.SetInterval(r.interval);
    rule.SetWeekdayMask(r.weekdays);
    rule.SetDayOfMonthMask(r.days);
    rule.SetWeekOfMonthMask(r.weeks);
    rule.SetUntil(r.until);
    // The dates are added in the order the test lists them, since unsorted lists are legitimate
    // input for the expansion.
    for (int64_t date : r.exceptions)
        rule.AddExceptionDate(date);
    return rule;
}

// Every instance in [a, b] the way callers walk them: from the previous
// instance's end plus one second until the rule says no more.
std::vector<RecurInstance> WalkInstances(const CRecurringInfo& rule, int64_t start, int64_t end, int64_t a, int64_t b,
                                         bool skipExceptions = false, size_t most = 200)
{
    std::vector<RecurInstance> instances;
    RecurInstance m;
    int64_t from = a;
    // The size is tested first, so the walk stops at `most` instances without another call. That
    // cap also ends the loop if a rule kept returning the same instance, which would otherwise
    // hang the test instead of failing it.
    while (instances.size() < most && rule.GetInstances(start, end, from, b, m, skipExceptions)) {
        instances.push_back(m);
        // One second past the end matters for events without length: a window opening exactly at
        // such an instance still finds it, so going on from m.end would return it for ever. An
        // ordinary instance that begins right at m.end is not lost, because it ends after the new
        // window start.
        from = m.end + 1;
    }
    return instances;
}

// Runs WalkInstances with its default cap of 200, so a window used here must not be expected to
// hold more instances than that.
std::vector<int64_t> WalkStarts(const CRecurringInfo& rule, int64_t start, int64_t end, int64_t a, int64_t b,
                                bool skipExceptions = false)
{
    std::vector<int64_t> starts;
    for (const RecurInstance& m : WalkInstances(rule, start, end, a, b, skipExceptions)) {
        // Times are wall-clock seconds, so the length must match even when the clocks change
        // during an instance. EXPECT is needed rather than ASSERT, because gtest's ASSERT macros
        // return without a value and this function returns a vector.
        EXPECT_EQ(m.end - m.start, end - start) << "instance keeps the event's duration";
        starts.push_back(m.start);
    }
    return starts;
}

// Runs a test in the zone named by its parameter. The zone object is a member, so it is built
// before the test body and lives until gtest destroys the fixture, which it creates anew for each
// test and zone.
class RecurrenceInZone : public testing::TestWithParam<const char*> {
protected:
    RecurrenceInZone() : m_zone(GetParam()) {}
    std::string Zone() const { return GetParam(); }

private:
    ScopedTimeZone m_zone;
};

// Each TEST_P below runs once for each of these zones. UTC serves as the control without clock
// changes, and Lord Howe shifts by half an hour instead of a whole one. A zone added here also
// needs a row in the per-zone tables further down.
INSTANTIATE_TEST_SUITE_P(Zones, RecurrenceInZone,
                         testing::Values("UTC", "America/New_York", "Europe/Berlin", "Australia/Lord_Howe"),
                         [](const auto& info) {
                             // The generated suffix becomes part of the gtest test name, where a
                             // slash is not allowed: America/New_York turns into America_New_York.
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '/')
                                     c = '_';
                             }
                             return name;
                         });

// Runs one-hour events through each kind of rule, along with the clamping, weekend, until and
// exception behaviour, and compares the complete list of starts in a window.
TEST_P(RecurrenceInZone, ExpandsTheRuleTable)
{
    using R = CRecurringInfo;
    struct Case {
        const char* name;
        // An interval of 3 with mask 62 counts only the masked days: from Thursday 8 January the
        // steps are Friday, Monday, Tuesday, which gives the 13th, and three more weekdays give
        // Friday the 16th.
        Rule rule;
        int64_t start;  // event start; every event lasts one hour
        // The window takes an instance that starts before `to`; one that starts exactly at `to` is
        // left out.
        int64_t from, to;
        // An exception removes an instance without shifting the rest: every 2 days from the 5th
        // with the 7th excepted gives 5, 9, 11. A weekend move is also undone afterwards: with
        // weekends excluded, the 31st gives Friday 30 January and Friday 27 February, then 31
        // March again.
        std::vector<int64_t> starts;
    } cases[] = {
        {"daily weekdays across a weekend", {R::daily, 1, 62}, Wall(2026, 3, 6, 9),
         Wall(2026, 3, 6), Wall(2026, 3, 11),
         {Wall(2026, 3, 6, 9), Wall(2026, 3, 9, 9), Wall(2026, 3, 10, 9)}},
        {"daily every other day, -1 walks as 2", {R::daily, -1, 127}, Wall(2026, 1, 5, 9),
         Wall(2026, 1, 5), Wall(2026, 1, 12),
         {Wall(2026, 1, 5, 9), Wall(2026, 1, 7, 9), Wall(2026, 1, 9, 9), Wall(2026, 1, 11, 9)}},
        {"daily every 3 weekdays counts no weekend day", {R::daily, 3, 62}, Wall(2026, 1, 8, 9),
         Wall(2026, 1, 8), Wall(2026, 1, 17),
         {Wall(2026, 1, 8, 9), Wall(2026, 1, 13, 9), Wall(2026, 1, 16, 9)}},
        {"daily on a mask, interval 1", {R::daily, 1, 0b0101010}, Wall(2026, 1, 5, 9),
         Wall(2026, 1, 5), Wall(2026, 1, 12),
         {Wall(2026, 1, 5, 9), Wall(2026, 1, 7, 9), Wall(2026, 1, 9, 9)}},
        {"weekly Monday, Wednesday, Friday", {R::weekly, 1, 0b0101010}, Wall(2026, 1, 5, 9),
         Wall(2026, 1, 8), Wall(2026, 1, 15),
         {Wall(2026, 1, 9, 9), Wall(2026, 1, 12, 9), Wall(2026, 1, 14, 9)}},
        {"weekly every other week on Tuesday and Thursday", {R::weekly, 2, 0b0010100}, Wall(2026, 1, 6, 9),
         Wall(2026, 1, 6), Wall(2026, 2, 1),
         {Wall(2026, 1, 6, 9), Wall(2026, 1, 8, 9), Wall(2026, 1, 20, 9), Wall(2026, 1, 22, 9)}},
        {"monthly day 31 in short months", {R::monthly, 0, 127, 1u << 30}, Wall(2026, 1, 31, 10),
         Wall(2026, 1, 1), Wall(2026, 5, 1),
         {Wall(2026, 1, 31, 10), Wall(2026, 2, 28, 10), Wall(2026, 3, 31, 10), Wall(2026, 4, 30, 10)}},
        {"monthly day 31 in a leap year", {R::monthly, 0, 127, 1u << 30}, Wall(2028, 1, 31, 10),
         Wall(2028, 2, 1), Wall(2028, 3, 1), {Wall(2028, 2, 29, 10)}},
        {"monthly day 31, weekend moves back to Friday", {R::monthly, 0, 62, 1u << 30}, Wall(2026, 1, 30, 10),
         Wall(2026, 1, 1), Wall(2026, 7, 1),
         {Wall(2026, 1, 30, 10), Wall(2026, 2, 27, 10), Wall(2026, 3, 31, 10), Wall(2026, 4, 30, 10),
          Wall(2026, 5, 29, 10), Wall(2026, 6, 30, 10)}},
        {"monthly last Tuesday, the 25th of a 31-day month included", {R::monthly, 1, 1u << 2, 1, 16},
         Wall(2026, 1, 27, 10), Wall(2026, 1, 1), Wall(2026, 9, 1),
         {Wall(2026, 1, 27, 10), Wall(2026, 2, 24, 10), Wall(2026, 3, 31, 10), Wall(2026, 4, 28, 10),
          Wall(2026, 5, 26, 10), Wall(2026, 6, 30, 10), Wall(2026, 7, 28, 10), Wall(2026, 8, 25, 10)}},
        {"monthly last Tuesday of a leap February is the 29th", {R::monthly, 1, 1u << 2, 1, 16},
         Wall(2028, 1, 25, 10), Wall(2028, 1, 1), Wall(2028, 4, 1),
         {Wall(2028, 1, 25, 10), Wall(2028, 2, 29, 10), Wall(2028, 3, 28, 10)}},
        {"monthly by weekday without a day mask is the event alone", {R::monthly, 1, 1u << 2, 0, 16},
         Wall(2026, 1, 27, 10), Wall(2026, 1, 1), Wall(2026, 9, 1), {Wall(2026, 1, 27, 10)}},
        {"monthly every 2 months on the 15th", {R::monthly, 2, 127, 1u << 14, 0}, Wall(2026, 1, 15, 10),
         Wall(2026, 1, 1), Wall(2026, 8, 1),
         {Wall(2026, 1, 15, 10), Wall(2026, 3, 15, 10), Wall(2026, 5, 15, 10), Wall(2026, 7, 15, 10)}},
        {"yearly, weekend moved back and undone", {R::yearly, 1, 62}, Wall(2025, 3, 14, 10),
         Wall(2025, 1, 1), Wall(2029, 1, 1),
         // 14 March 2026 is a Saturday, 2027 a Sunday.
         {Wall(2025, 3, 14, 10), Wall(2026, 3, 13, 10), Wall(2027, 3, 12, 10), Wall(2028, 3, 14, 10)}},
        {"yearly from 29 February", {R::yearly, 1, 127}, Wall(2024, 2, 29, 10),
         Wall(2024, 1, 1), Wall(2029, 1, 1),
         {Wall(2024, 2, 29, 10), Wall(2025, 2, 28, 10), Wall(2026, 2, 28, 10), Wall(2027, 2, 28, 10),
          Wall(2028, 2, 29, 10)}},
        {"until 10:00 of day 10 keeps day 10", {R::daily, 1, 127, 0, 31, Wall(2026, 1, 10, 10)},
         Wall(2026, 1, 8, 10), Wall(2026, 1, 1), Wall(2026, 2, 1),
         {Wall(2026, 1, 8, 10), Wall(2026, 1, 9, 10), Wall(2026, 1, 10, 10)}},
        {"until 00:00 of day 10 ends with day 9", {R::daily, 1, 127, 0, 31, Wall(2026, 1, 10)},
         Wall(2026, 1, 8, 10), Wall(2026, 1, 1), Wall(2026, 2, 1), {Wall(2026, 1, 8, 10), Wall(2026, 1, 9, 10)}},
        {"exception date excludes its whole day", {R::daily, 1, 127, 0, 31, Wall(2030, 1, 1), {Wall(2026, 1, 9, 23, 30)}},
         Wall(2026, 1, 8, 10), Wall(2026, 1, 8), Wall(2026, 1, 11), {Wall(2026, 1, 8, 10), Wall(2026, 1, 10, 10)}},
        {"exception date on a monthly rule", {R::monthly, 0, 127, 1u << 14, 31, Wall(2030, 1, 1), {Wall(2026, 2, 15)}},
         Wall(2026, 1, 15, 10), Wall(2026, 1, 1), Wall(2026, 4, 1), {Wall(2026, 1, 15, 10), Wall(2026, 3, 15, 10)}},
        {"daily every 2 days passes an exception", {R::daily, 2, 127, 0, 31, Wall(2030, 1, 1), {Wall(2026, 1, 7)}},
         Wall(2026, 1, 5, 9), Wall(2026, 1, 5), Wall(2026, 1, 12),
         {Wall(2026, 1, 5, 9), Wall(2026, 1, 9, 9), Wall(2026, 1, 11, 9)}},
        {"weekly every 2 weeks passes an exception", {R::weekly, 2, 1u << 2, 0, 31, Wall(2030, 1, 1), {Wall(2026, 1, 20)}},
         Wall(2026, 1, 6, 9), Wall(2026, 1, 1), Wall(2026, 2, 10), {Wall(2026, 1, 6, 9), Wall(2026, 2, 3, 9)}},
        {"no repetition is the event itself", {R::none}, Wall(2026, 1, 8, 10), Wall(2026, 1, 1), Wall(2026, 2, 1),
         {Wall(2026, 1, 8, 10)}},
    };
    // The expected values are the same in each zone because they are wall-clock times. The first
    // row crosses 8 March 2026, when New York's clocks go forward, and still expects 09:00 on the
    // following days.
    for (const auto& c : cases) {
        const CRecurringInfo rule = Make(c.rule);
        // The until rows follow from this length of 3600 seconds: an instance is allowed while it
        // starts before until plus the length. With until at 10:00 on the 10th the 10:00 instance
        // passes, and with until at 00:00 the bound is 01:00, so the 9th is the last.
        EXPECT_EQ(WalkStarts(rule, c.start, c.start + 3600, c.from, c.to), c.starts) << c.name;
    }
}

TEST_P(RecurrenceInZone, SkipFlagIgnoresExceptionDates)
{
    // The exception is at 06:00 and the event at 10:00 on the same day, which would normally
    // remove the 9th. Passing true makes the walk skip the exception list, not the excepted
    // instances, so the 9th is expected.
    const CRecurringInfo rule = Make({CRecurringInfo::daily, 1, 127, 0, 31, Wall(2030, 1, 1), {Wall(2026, 1, 9, 6)}});
    const int64_t start = Wall(2026, 1, 8, 10);
    EXPECT_EQ(WalkStarts(rule, start, start + 3600, Wall(2026, 1, 8), Wall(2026, 1, 11), true),
              (std::vector<int64_t>{Wall(2026, 1, 8, 10), Wall(2026, 1, 9, 10), Wall(2026, 1, 10, 10)}));
}

// With start equal to end, the usual test that an instance ends after the window start would miss
// an event lying exactly on it. These rows pin down that a window opening at the instance finds it
// and one opening a second later does not.
TEST_P(RecurrenceInZone, EventsWithoutLengthAreFound)
{
    using R = CRecurringInfo;
    const int64_t nine = Wall(2026, 1, 5, 9);  // a Monday
    // The first rows use an empty Rule, whose type is none, and the others check that each
    // repeating kind treats the window start in the same way.
    struct Case {
        const char* name;
        Rule rule;
        int64_t from, to;
        std::vector<int64_t> starts;
    } cases[] = {
        {"single event from before it", {}, Wall(2026, 1, 5), Wall(2026, 1, 6), {nine}},
        {"single event from its own start", {}, nine, Wall(2026, 1, 6), {nine}},
        {"single event from just after it", {}, nine + 1, Wall(2026, 1, 6), {}},
        {"daily from the series start", {R::daily, 1, 127}, nine, Wall(2026, 1, 7, 23),
         {nine, Wall(2026, 1, 6, 9), Wall(2026, 1, 7, 9)}},
        {"weekly from a later occurrence's start", {R::weekly, 1, 0b0000010}, Wall(2026, 1, 12, 9), Wall(2026, 1, 20),
         {Wall(2026, 1, 12, 9), Wall(2026, 1, 19, 9)}},
        {"monthly on day 5", {R::monthly, 0, 127, 1u << 4}, nine, Wall(2026, 3, 31), {nine, Wall(2026, 2, 5, 9), Wall(2026, 3, 5, 9)}},
        {"yearly", {R::yearly, 1, 127}, nine, Wall(2028, 12, 31), {nine, Wall(2027, 1, 5, 9), Wall(2028, 1, 5, 9)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WalkStarts(Make(c.rule), nine, nine, c.from, c.to), c.starts) << c.name;
}

// Compares the series of an event whose end precedes its start with that of the same event without
// length, and expects identical instances, ends included.
TEST_P(RecurrenceInZone, AnEventEndingBeforeItStartsRepeatsAsZeroLength)
{
    // Such an event can come from a server; its series is walked as the
    // zero-length one, not day by day across its negative span.
    using R = CRecurringInfo;
    const int64_t nine = Wall(2026, 1, 5, 9);  // a Monday
    // Used as the event's end, which gives it a span of minus 3653 days. If that end were carried
    // into the instances, the walk would jump back ten years after each of them.
    const int64_t tenYearsEarlier = Wall(2016, 1, 5, 9);
    const Rule rules[] = {
        {R::daily, 1, 127},
        {R::daily, 3, 127},
        {R::weekly, 1, 0b0000010},
        {R::monthly, 0, 62, 1u << 4},  // the 5th, on weekdays only
        {R::monthly, 1, 0b0000010, 1, 1},  // the first Monday
        {R::yearly, 1, 127},
    };
    for (const Rule& r : rules) {
        // The rules have no names, so the trace adds type and interval to a failure message to
        // tell the rows apart.
        SCOPED_TRACE(std::to_string(r.type) + "/" + std::to_string(r.interval));
        const CRecurringInfo rule = Make(r);
        // Three instances are enough for the comparison and keep a walk that goes wrong short. The
        // window runs to September 2027 so that the yearly rule has its instance of 5 January 2027
        // inside it.
        const auto zeroLength = WalkInstances(rule, nine, nine, Wall(2026, 3, 1), Wall(2027, 9, 1), false, 3);
        // Without this, two empty lists would compare equal and the test would prove nothing.
        ASSERT_FALSE(zeroLength.empty());
        EXPECT_EQ(WalkInstances(rule, nine, tenYearsEarlier, Wall(2026, 3, 1), Wall(2027, 9, 1), false, 3), zeroLength);
    }
}

// A daily series at a time that the clock change removes loses that day completely; it is not
// moved to 03:00, and the following days keep 02:00.
TEST_P(RecurrenceInZone, TwoOClockSkipsTheSpringForwardDay)
{
    // The zone's spring-forward day and the instances around it.
    struct Expected {
        const char* zone;
        // The day before the change, so the missing day is the second step of the walk.
        int64_t eventStart;
        std::vector<int64_t> starts;
    } table[] = {
        {"UTC", Wall(2026, 3, 7, 2), {Wall(2026, 3, 7, 2), Wall(2026, 3, 8, 2), Wall(2026, 3, 9, 2)}},
        {"America/New_York", Wall(2026, 3, 7, 2), {Wall(2026, 3, 7, 2), Wall(2026, 3, 9, 2), Wall(2026, 3, 10, 2)}},
        {"Europe/Berlin", Wall(2026, 3, 28, 2), {Wall(2026, 3, 28, 2), Wall(2026, 3, 30, 2), Wall(2026, 3, 31, 2)}},
        // Clocks go on half an hour, from 02:00 to 02:30.
        {"Australia/Lord_Howe", Wall(2010, 10, 2, 2),
         {Wall(2010, 10, 2, 2), Wall(2010, 10, 4, 2), Wall(2010, 10, 5, 2)}},
    };
    for (const auto& t : table) {
        // Only the row of the zone that the fixture has set is meaningful, so the others are
        // passed over.
        if (Zone() != t.zone)
            continue;
        const Rule daily{CRecurringInfo::daily, 1, 127};
        const Rule everyOther{CRecurringInfo::daily, 2, 127};
        // The limit is exclusive; the extra 60 seconds let the last expected start in without
        // reaching the next day.
        EXPECT_EQ(WalkStarts(Make(daily), t.eventStart, t.eventStart + 1800, t.eventStart, t.starts.back() + 60),
                  t.starts);
        // Every other day from the day before the change: the lost day is
        // counted, and the next instance keeps 02:00.
        const auto other = WalkStarts(Make(everyOther), t.eventStart - 86400, t.eventStart - 86400 + 1800,
                                      t.eventStart - 86400, t.eventStart + 5 * 86400);
        // The remainder is the time of day in seconds, and 02:00 is 7200. A series that had
        // slipped to 03:00 would show 10800. Only the time is checked here, not which days are
        // found.
        for (int64_t start : other)
            EXPECT_EQ(start % 86400, 7200) << t.zone;
    }
}

// Opens the window on the missing day itself, where the expansion has to find its first instance
// from the window and not by stepping from the day before.
TEST_P(RecurrenceInZone, TwoOClockFromAWindowOpeningOnTheSpringForwardDay)
{
    // A week view opening on the Sunday the clocks spring forward: that day
    // has no 02:00 and no instance, Monday and Tuesday keep 02:00.
    struct Expected {
        const char* zone;
        int64_t day;
        // False for UTC alone, where the Sunday has an ordinary 02:00.
        bool springs;
    } table[] = {
        {"UTC", Wall(2026, 3, 8), false},
        {"America/New_York", Wall(2026, 3, 8), true},
        {"Europe/Berlin", Wall(2026, 3, 29), true},
        {"Australia/Lord_Howe", Wall(2026, 10, 4), true},
    };
    for (const auto& t : table) {
        if (Zone() != t.zone)
            continue;
        // A Monday well before each row's change, so the window never contains the start of the
        // series.
        const int64_t start = Wall(2026, 3, 2, 2);
        // The listed day is a Sunday, so adding one day and 7200 seconds gives Monday 02:00.
        const int64_t monday = t.day + 86400 + 7200;
        const int64_t tuesday = monday + 86400;
        struct Case {
            Rule rule;
            // Either midnight or 04:00 of the Sunday. By 04:00 the half-hour instance at 02:00
            // would be over, so those rows expect Monday first in UTC as well.
            int64_t from;
            std::vector<int64_t> starts;
        } cases[] = {
            {{CRecurringInfo::daily, 1, 127}, t.day, {monday, tuesday}},
            {{CRecurringInfo::daily, 1, 127}, t.day + 4 * 3600, {monday, tuesday}},
            {{CRecurringInfo::daily, 0, 62}, t.day, {monday, tuesday}},
            {{CRecurringInfo::weekly, 1, 127}, t.day + 4 * 3600, {monday, tuesday}},
            {{CRecurringInfo::weekly, 1, 62}, t.day, {monday, tuesday}},
        };
        // Taken by non-const reference, since the expected list is extended for UTC below.
        for (auto& c : cases) {
            // Where the clocks do not change, Sunday 02:00 is a real instance, but only if the
            // window opens at midnight and the mask includes Sunday. Mask 62 leaves Sunday out, so
            // its rows keep the same list in each zone.
            if (!t.springs && c.from == t.day && c.rule.weekdays == 127)
                c.starts.insert(c.starts.begin(), t.day + 7200);
            // The limit is one hour after Tuesday's start, which includes Tuesday and excludes
            // Wednesday.
            EXPECT_EQ(WalkStarts(Make(c.rule), start, start + 1800, c.from, tuesday + 3600), c.starts)
                << t.zone << " type " << c.rule.type << " mask " << c.rule.weekdays << " from " << c.from;
        }
    }
}

// Checks the time of day over longer walks, with steps that land on the spring-forward day and
// steps that pass over it.
TEST_P(RecurrenceInZone, TimeInTheSkippedHourReturnsAfterTheSpringForwardDay)
{
    // 02:30 does not exist on the spring-forward day (the instance starts at
    // 03:30 there); the days after it are at 02:30 again, however the walk
    // steps over that day.
    struct Zoned {
        const char* zone;
        int64_t day;  // the spring-forward day of 2026
    } table[] = {
        {"UTC", Wall(2026, 3, 8)},
        {"America/New_York", Wall(2026, 3, 8)},
        {"Europe/Berlin", Wall(2026, 3, 29)},
        {"Australia/Lord_Howe", Wall(2026, 10, 4)},
    };
    for (const auto& t : table) {
        if (Zone() != t.zone)
            continue;
        // Six days before the Sunday is the Monday, and 9000 seconds is two and a half hours.
        const int64_t before = t.day - 6 * 86400 + 9000;  // a Monday, 02:30
        // Plain 365 days are enough to step back to the same date in 2025, because no 29 February
        // lies between.
        const int64_t year = 365 * 86400;
        struct Case {
            const char* name;
            Rule rule;
            int64_t start, from, to;
        } cases[] = {
            {"daily", {CRecurringInfo::daily, 1, 127}, before, before, t.day + 10 * 86400},
            {"every weekday", {CRecurringInfo::daily, 0, 62}, before, before, t.day + 10 * 86400},
            {"every other day", {CRecurringInfo::daily, 2, 127}, before, before, t.day + 30 * 86400},
            {"weekly Sunday and Monday", {CRecurringInfo::weekly, 1, 3}, before, before, t.day + 30 * 86400},
            {"every other week, Sunday and Monday", {CRecurringInfo::weekly, 2, 3}, before - 7 * 86400,
             before - 7 * 86400, t.day + 60 * 86400},
            {"yearly", {CRecurringInfo::yearly, 1, 0, 0, 31, Wall(2031, 1, 1)}, t.day - year + 9000,
             t.day - year, t.day + 3 * year},
        };
        for (const auto& c : cases) {
            const auto starts = WalkStarts(Make(c.rule), c.start, c.start + 1800, c.from, c.to);
            // More than two instances are required so that the loop below has something to check
            // and the series is known to have gone on.
            EXPECT_GT(starts.size(), 2u) << c.name;
            bool after = false;
            for (int64_t start : starts) {
                // Subtracting the remainder gives midnight of the instance's day, which can be
                // compared with t.day directly.
                const bool springDay = start - start % 86400 == t.day;
                after = after || start > t.day;
                // The spring-forward day is exempt because the time of its instance may be moved;
                // each other day must show 02:30.
                if (!springDay) {
                    EXPECT_EQ(start % 86400, 9000) << t.zone << " " << c.name << " " << start;
                }
            }
            EXPECT_TRUE(after) << c.name;
        }
    }
}

// Clock changes of 2010: the day the clocks go on at 02:00, and the day they
// go back, with a time of day that occurs twice then and an event length
// that ends it on the wall clock when the clocks are back.
struct ClockChanges {
    const char* zone;
    // Both are midnights on the wall clock. For Lord Howe the autumn change in April comes before
    // the spring change in October, so code using them must not assume an order.
    int64_t springDay, fallDay;
    // In New York 02:00 goes back to 01:00, so 01:30 happens twice. The equivalent is 02:30 in
    // Berlin and 01:45 on Lord Howe, where only half an hour repeats.
    int hour, minute;
    // Start plus length lands on the first time that is unique again: 01:30 plus 1800 seconds is
    // 02:00 in New York, and 01:45 plus 900 is 02:00 on Lord Howe.
    int64_t length;
};

// Finds the row of a zone and returns a reference into a static table, so callers can hold it for
// the whole test. UTC has a row too, with New York's dates, so the same tests run there as a
// control.
const ClockChanges& ChangesIn(const std::string& zone)
{
    static const ClockChanges table[] = {
        {"UTC", Wall(2010, 3, 14), Wall(2010, 11, 7), 1, 30, 1800},
        {"America/New_York", Wall(2010, 3, 14), Wall(2010, 11, 7), 1, 30, 1800},
        {"Europe/Berlin", Wall(2010, 3, 28), Wall(2010, 10, 31), 2, 30, 1800},
        // Half an hour: 02:00 to 02:30 in October, 02:00 back to 01:30 in April.
        {"Australia/Lord_Howe", Wall(2010, 10, 3), Wall(2010, 4, 4), 1, 45, 900},
    };
    for (const auto& t : table) {
        if (zone == t.zone)
            return t;
    }
    // A zone without a row fails its test with this exception instead of passing without having
    // checked anything.
    throw std::invalid_argument(zone);
}

// The same wall-clock time a calendar month earlier or later.
int64_t AddMonths(int64_t wall, int months)
{
    using namespace std::chrono;
    // Integer division rounds toward zero, so this split into day and time of day holds for times
    // from 1970 on; the callers use dates of 2010.
    const int64_t day = wall / 86400;
    const year_month_day date{sys_days{days{day}}};
    // Adding months keeps the day number and does not clamp it. 31 January 2010 plus one month
    // would be 31 February, which sys_days turns into 3 March, so callers choose dates whose
    // target month has that day.
    const sys_days moved{date + std::chrono::months{months}};
    // Puts back the time of day that was split off, so only the date moves.
    return moved.time_since_epoch().count() * 86400LL + (wall - day * 86400);
}

// A daily, weekly and monthly series whose instances fall on `at`'s day.
struct SeriesOnTheDay {
    const char* name;
    Rule rule;
    int64_t start;
};

// Builds the three series from an instant: the masks are derived from its date, and each series
// starts earlier, so `at` is a later occurrence and not the event itself.
std::vector<SeriesOnTheDay> SeriesOn(int64_t at)
{
    using R = CRecurringInfo;
    const auto date = std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{at / 86400}}};
    // c_encoding counts from 0 for Sunday, which matches the bit order of the weekday mask.
    const uint32_t weekday = std::chrono::weekday{std::chrono::sys_days{std::chrono::days{at / 86400}}}.c_encoding();
    // The starts lie three days, two weeks and two months back. For the monthly rule, 7 November
    // gives 1u << 6, and the week mask is 0 because the rule goes by day number.
    return {
        {"daily", {R::daily, 1, 127}, at - 3 * 86400},
        {"weekly", {R::weekly, 1, 1u << weekday}, at - 14 * 86400},
        {"monthly", {R::monthly, 0, 127, 1u << (unsigned(date.day()) - 1), 0}, AddMonths(at, -2)},
    };
}

TEST_P(RecurrenceInZone, RepeatedHourGivesOneInstance)
{
    // The day step and the first guess of the next call used to read the
    // repeated time differently and so gave the day twice.
    const ClockChanges& c = ChangesIn(Zone());
    // The first of the two moments is not told apart from the second here: both have the same
    // wall-clock value, which is why two instances would look like a duplicate.
    const int64_t at = c.fallDay + c.hour * 3600 + c.minute * 60;
    for (const auto& s : SeriesOn(at)) {
        const CRecurringInfo rule = Make(s.rule);
        // Three days on either side make the walk step onto the day, over it and away from it,
        // where a second copy of the instance would appear.
        const auto around =
            WalkInstances(rule, s.start, s.start + c.length, c.fallDay - 3 * 86400, c.fallDay + 3 * 86400);
        std::vector<RecurInstance> thatDay;
        for (const RecurInstance& m : around) {
            EXPECT_EQ(m.end - m.start, c.length) << s.name << " at " << m.start;
            if (m.start / 86400 == c.fallDay / 86400)
                thatDay.push_back(m);
        }
        // Comparing the whole list checks that there is exactly one instance and that its end is
        // the wall-clock start plus the length.
        EXPECT_EQ(thatDay, (std::vector<RecurInstance>{{at, at + c.length}})) << s.name;
        // The same instance from a window opening on that day or inside it.
        for (int64_t from : {c.fallDay, at, at + c.length - 1}) {
            // The last of these window starts is the final second inside the instance. One second
            // more would be its end, and an instance that ends at the window start is not found.
            RecurInstance m;
            EXPECT_TRUE(rule.GetInstances(s.start, s.start + c.length, from, c.fallDay + 86400, m)) << s.name;
            EXPECT_EQ(m, (RecurInstance{at, at + c.length})) << s.name << " from " << from;
        }
    }
}

// Uses the daily, weekly and monthly series from SeriesOn and then adds every-other-day and
// every-other-week rules, whose steps have to survive a missing day.
TEST_P(RecurrenceInZone, TwoOClockSeriesPassOverTheDayWithout0200)
{
    // However far the clocks go on, a 02:00 series has nothing on that day
    // and keeps 02:00 on the days after it.
    const ClockChanges& c = ChangesIn(Zone());
    // UTC has no missing hour, so its expected lists keep the day.
    const bool springs = Zone() != "UTC";
    const int64_t day = 86400;
    const int64_t at = c.springDay + 7200;
    for (const auto& s : SeriesOn(at)) {
        // Each branch picks a window that holds the spring-forward day with instances on both
        // sides, and lists them as if the day had its 02:00.
        std::vector<int64_t> expected;
        int64_t from = 0, to = 0;
        if (s.rule.type == CRecurringInfo::daily) {
            // The instance at three days after `at` coincides with the limit and is therefore not
            // expected.
            from = at - 2 * day, to = at + 3 * day;
            expected = {at - 2 * day, at - day, at, at + day, at + 2 * day};
        } else if (s.rule.type == CRecurringInfo::weekly) {
            from = at - 7 * day, to = at + 15 * day;
            expected = {at - 7 * day, at, at + 7 * day, at + 14 * day};
        } else {
            // One second is added because the limit is exclusive and the instance a month later
            // should be included.
            from = AddMonths(at, -1), to = AddMonths(at, 1) + 1;
            expected = {AddMonths(at, -1), at, AddMonths(at, 1)};
        }
        // Drops the one start that cannot exist, which also proves that nothing replaces it on a
        // neighbouring day.
        if (springs)
            expected.erase(std::find(expected.begin(), expected.end(), at));
        EXPECT_EQ(WalkStarts(Make(s.rule), s.start, s.start + 1800, from, to), expected) << s.name;
    }
    // Every other day and every other week: the day that would have held the
    // instance passes it to the next day, or has none; the series keeps its
    // days after it.
    const int64_t start = at - 14 * day;
    // With interval 2 the lost instance appears a day later, but the count still runs from the
    // series start: the next ones are at +2 and +4 days, not +3 and +5.
    const std::vector<int64_t> everyOtherDay =
        springs ? std::vector<int64_t>{at - 2 * day, at + day, at + 2 * day, at + 4 * day}
                : std::vector<int64_t>{at - 2 * day, at, at + 2 * day, at + 4 * day};
    EXPECT_EQ(WalkStarts(Make({CRecurringInfo::daily, 2, 127}), start, start + 1800, at - 2 * day, at + 5 * day),
              everyOtherDay);
    // Here nothing replaces the lost day. The mask 1 allows only Sunday, so there is no next day
    // in that week, and the series resumes two weeks later.
    const std::vector<int64_t> everyOtherWeek =
        springs ? std::vector<int64_t>{at - 14 * day, at + 14 * day}
                : std::vector<int64_t>{at - 14 * day, at, at + 14 * day};
    EXPECT_EQ(WalkStarts(Make({CRecurringInfo::weekly, 2, 1}), start, start + 1800, start, at + 15 * day),
              everyOtherWeek);
}

// The final instance of a series has to be found from windows that open before it, during it and
// in its last minute, although until has already passed.
TEST_P(RecurrenceInZone, LastInstanceIsFoundWhileItRuns)
{
    // Until Sunday 18 January 00:00 lets in the instance of Monday the 19th
    // (it starts before until plus the event's two days), which runs until
    // Wednesday the 21st at 09:00.
    using R = CRecurringInfo;
    const int64_t until = Wall(2026, 1, 18);
    // The bound is until plus two days, Tuesday 20 January 00:00. Monday the 19th at 09:00 lies
    // before it, while a further weekly instance on the 26th does not.
    const int64_t last = Wall(2026, 1, 19, 9);
    struct Series {
        const char* name;
        Rule rule;
        int64_t start;
    } series[] = {
        {"weekly on Monday", {R::weekly, 1, 1u << 1, 0, 31, until}, Wall(2026, 1, 5, 9)},
        {"daily every 7 days", {R::daily, 7, 127, 0, 31, until}, Wall(2026, 1, 5, 9)},
        {"monthly on the 19th", {R::monthly, 0, 127, 1u << 18, 0, until}, Wall(2025, 12, 19, 9)},
    };
    struct Window {
        int64_t from;
        // The change from true to false comes at the instance's end: a window at 08:59 on
        // Wednesday finds it, one at 09:00 does not.
        bool finds;
    } windows[] = {
        {Wall(2026, 1, 18), true},      {Wall(2026, 1, 19), true},       {Wall(2026, 1, 20), true},
        {Wall(2026, 1, 20, 12), true},  {Wall(2026, 1, 21), true},       {Wall(2026, 1, 21, 8, 59), true},
        {Wall(2026, 1, 21, 9), false},  {Wall(2026, 1, 22), false},
    };
    for (const auto& s : series) {
        const CRecurringInfo rule = Make(s.rule);
        for (const auto& w : windows) {
            // Both an open window and one with a limit must give the same answer, since until
            // alone decides where these series end.
            for (int64_t limit : {CRecurringInfo::kNoLimit, Wall(2026, 2, 1)}) {
                const auto starts = WalkStarts(rule, s.start, s.start + 2 * 86400, w.from, limit);
                EXPECT_EQ(starts, w.finds ? std::vector<int64_t>{last} : std::vector<int64_t>{})
                    << s.name << " from " << w.from << " limit " << limit;
            }
        }
    }
}

// Rules of every kind, from a start far before the windows they are seen in.
std::vector<Rule> LongSeries()
{
    using R = CRecurringInfo;
    // 27 February 2004 matters for the rules that avoid weekends: 29 February 2004 is a Sunday, so
    // an instance due then moves back to that Friday and meets the exception.
    const std::vector<int64_t> exceptions{Wall(1999, 3, 3), Wall(2003, 7, 15), Wall(2004, 2, 27)};
    return {
        {R::daily, 3, 127},
        {R::daily, 2, 62, 0, 31, Wall(2030, 1, 1), exceptions},
        {R::daily, 1, 0b0101010},
        {R::weekly, 1, 0b0100010},
        {R::weekly, 3, 0b0010100, 0, 31, Wall(2030, 1, 1), exceptions},
        {R::weekly, -1, 0b1000001},
        {R::monthly, 5, 127, 1u << 14, 0},
        {R::monthly, 2, 1u << 5, 1, 16},
        {R::monthly, 0, 62, 1u << 30, 0, Wall(2030, 1, 1), exceptions},
        {R::monthly, 1, 62, 1u << 0, 0},
        {R::yearly, 3, 127},
        {R::yearly, 1, 62, 0, 31, Wall(2030, 1, 1), exceptions},
    };
}

// Uses the complete walk from the series start as the reference and compares it with single calls
// that begin far into the series, for both GetInstances and GetPreviousInstance.
TEST_P(RecurrenceInZone, WindowFarFromTheStartGivesTheInstancesOfTheWalkFromTheStart)
{
    // The walk from the series start passes every instance (none overlaps the
    // next); a window opened anywhere later must begin with the first of them
    // that reaches it.
    const int64_t end = Wall(2006, 1, 1);
    // Twenty hours from 09:30 run past midnight, so a window can open on the day after an instance
    // began. Both lengths stay under a day, which keeps daily instances from overlapping.
    for (const int64_t length : {int64_t{3600}, int64_t{20 * 3600}}) {
        // The second start combines a date that most years lack with a time that the spring change
        // can remove.
        for (const int64_t start : {Wall(1995, 1, 2, 9, 30), Wall(1996, 2, 29, 2)}) {
            for (const Rule& r : LongSeries()) {
                const CRecurringInfo rule = Make(r);
                // The cap is raised because a daily rule over some ten years exceeds the default
                // of 200; a list cut short would make later windows look wrong.
                const auto all = WalkInstances(rule, start, start + length, start, end, false, 10000);
                // Every third year is the sparsest rule: from 1995 it gives 1995, 1998, 2001 and
                // 2004, exactly the four required.
                ASSERT_GE(all.size(), 4u) << r.type << " " << r.interval;
                // Begins at 1 because the first instance has no predecessor in the list, and
                // samples every 37th entry to keep the run short.
                for (size_t i = 1; i < all.size(); i += 37) {
                    RecurInstance previous;
                    rule.GetPreviousInstance(start, start + length, all[i].start, previous);
                    EXPECT_EQ(previous, all[i - 1]) << "type " << r.type << " interval " << r.interval << " #" << i;
                }
                // The step of 97 days and 7 hours is not a whole number of weeks or days, so the
                // windows open on changing weekdays and at changing hours, sometimes inside an
                // instance.
                for (int64_t from = start + 5 * 3600; from < end - 90 * 86400; from += 97 * 86400 + 7 * 3600) {
                    // Same rule as GetInstances for events with a length: the first instance that
                    // ends after the window start, even if it began earlier.
                    const auto first =
                        std::find_if(all.begin(), all.end(), [&](const RecurInstance& m) { return m.end > from; });
                    RecurInstance m;
                    const bool found = rule.GetInstances(start, start + length, from, end, m);
                    EXPECT_EQ(found, first != all.end())
                        << "type " << r.type << " interval " << r.interval << " from " << from;
                    // EXPECT_EQ above does not stop the test, so the iterator is checked again
                    // before it is dereferenced.
                    if (found && first != all.end()) {
                        EXPECT_EQ(m, *first) << "type " << r.type << " interval " << r.interval << " from " << from;
                    }
                }
            }
        }
    }
}

// Looks at windows up to thousands of years after the start and demands both the right instances
// and a short running time, which a walk through each step cannot achieve.
TEST(Recurrence, SeriesFromLongAgoAreExpandedWhereTheWindowIs)
{
    ScopedTimeZone zone("Europe/Berlin");
    using R = CRecurringInfo;
    const int64_t day = 86400;
    // This lies before 1970 and is negative, so the distance to the window has to be computed with
    // signed values.
    const int64_t yearOne = Wall(1, 1, 1, 9);
    // Every k-th day from start that falls in [from, to).
    const auto everyNth = [&](int64_t start, int64_t k, int64_t from, int64_t to) {
        // Rounds up to the first step that is not before the window: with k = 3 and a window 10
        // days after the start, the quotient is 4 and the first result is day 12; at 9 days it is
        // 3 and day 9 itself counts. `from` must not precede `start`.
        std::vector<int64_t> starts;
        for (int64_t t = start + (from - start + k * day - 1) / (k * day) * k * day; t < to; t += k * day)
            starts.push_back(t);
        return starts;
    };
    struct Case {
        const char* name;
        Rule rule;
        int64_t start, from, to;
        // Some lists follow from arithmetic on the interval: every 4 years from year 1 reaches
        // 9993 and 9997, and the next would be 10001, past the last calendar year. One step of
        // 1,200,000 days fits before 4000 and two do not.
        std::vector<int64_t> starts;
    } cases[] = {
        {"every 3 days from 1995, seen in 2035", {R::daily, 3, 127, 0, 31, Wall(2040, 1, 1)}, Wall(1995, 1, 1, 9),
         Wall(2035, 6, 1), Wall(2035, 7, 13), everyNth(Wall(1995, 1, 1, 9), 3, Wall(2035, 6, 1), Wall(2035, 7, 13))},
        {"every 2 days from year 1, seen in January 2026", {R::daily, 2, 127, 0, 31, Wall(2030, 1, 1)}, yearOne,
         Wall(2026, 1, 1), Wall(2026, 2, 1), everyNth(yearOne, 2, Wall(2026, 1, 1), Wall(2026, 2, 1))},
        {"every 1,200,000 days from year 1, seen from 3000 to 4000", {R::daily, 1200000, 127, 0, 31, Wall(5000, 1, 1)},
         yearOne, Wall(3000, 1, 1), Wall(4000, 1, 1), {yearOne + 1200000 * day}},
        {"every other Tuesday from 1995, seen in 2035", {R::weekly, 2, 1u << 2, 0, 31, Wall(2040, 1, 1)},
         Wall(1995, 1, 3, 9), Wall(2035, 6, 1), Wall(2035, 7, 13),
         everyNth(Wall(1995, 1, 3, 9), 14, Wall(2035, 6, 1), Wall(2035, 7, 13))},
        {"every 7 months on the 10th from 1995, seen in 2035 and 2036",
         {R::monthly, 7, 127, 1u << 9, 0, Wall(2040, 1, 1)},
         Wall(1995, 1, 10, 9), Wall(2035, 1, 1), Wall(2037, 1, 1),
         // 483 months after January 1995 is April 2035.
         {Wall(2035, 4, 10, 9), Wall(2035, 11, 10, 9), Wall(2036, 6, 10, 9)}},
        {"every 4 years from year 1, seen at the end of 9999", {R::yearly, 4, 127, 0, 31, INT64_MAX}, Wall(1, 3, 1, 9),
         Wall(9990, 1, 1), INT64_MAX, {Wall(9993, 3, 1, 9), Wall(9997, 3, 1, 9)}},
        {"monthly to the end of year 9999", {R::monthly, 1, 127, 1u << 14, 0, INT64_MAX}, Wall(9999, 9, 15, 9),
         Wall(9999, 11, 1), INT64_MAX, {Wall(9999, 11, 15, 9), Wall(9999, 12, 15, 9)}},
    };
    for (const auto& c : cases) {
        // steady_clock never goes backwards, so a system time adjustment cannot spoil the
        // measurement.
        const auto begun = std::chrono::steady_clock::now();
        EXPECT_EQ(WalkStarts(Make(c.rule), c.start, c.start + 3600, c.from, c.to), c.starts) << c.name;
        // Generous for sanitizer builds; a walk from the start took seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(500)) << c.name;
    }
}

TEST_P(RecurrenceInZone, WalkEndsAtTheLimitAndAtUntil)
{
    // With a one-hour event, until at 10:00 on the 12th still admits that day's 10:00 instance, so
    // the series has five instances, from the 8th to the 12th.
    const CRecurringInfo rule = Make({CRecurringInfo::daily, 1, 127, 0, 31, Wall(2026, 1, 12, 10)});
    const int64_t start = Wall(2026, 1, 8, 10);
    // Values that no result here could have, so that a write to the instance on failure would be
    // noticed.
    RecurInstance m{-1, -1};
    // A window entirely after until: false and the instance untouched.
    EXPECT_FALSE(rule.GetInstances(start, start + 3600, Wall(2026, 2, 1), CRecurringInfo::kNoLimit, m));
    EXPECT_EQ(m, (RecurInstance{-1, -1}));
    // No limit: until bounds the walk.
    EXPECT_EQ(WalkStarts(rule, start, start + 3600, start, CRecurringInfo::kNoLimit).size(), 5u);
    // A limit before until: an instance that starts at the limit is not in.
    EXPECT_EQ(WalkStarts(rule, start, start + 3600, start, Wall(2026, 1, 10, 10)).size(), 2u);
}

// The method has no return value to report a missing predecessor; at the first instance it yields
// the event itself.
TEST_P(RecurrenceInZone, PreviousInstance)
{
    const CRecurringInfo rule = Make({CRecurringInfo::weekly, 1, 0b0101010});
    const int64_t start = Wall(2026, 1, 5, 9);
    const int64_t end = start + 3600;
    RecurInstance m;
    // Overwrites the default instance with the event, since nothing precedes the start.
    rule.GetPreviousInstance(start, end, start, m);
    EXPECT_EQ(m, (RecurInstance{start, end})) << "first instance";
    // The rule is Monday, Wednesday and Friday, so before Monday the 12th comes Friday the 9th,
    // across the weekend.
    rule.GetPreviousInstance(start, end, Wall(2026, 1, 12, 9), m);
    EXPECT_EQ(m, (RecurInstance{Wall(2026, 1, 9, 9), Wall(2026, 1, 9, 10)}));
    rule.GetPreviousInstance(start, end, Wall(2026, 1, 7, 9), m);
    EXPECT_EQ(m, (RecurInstance{start, end})) << "second instance";

    // Without repetition the answer is the event, however late the given time is.
    const CRecurringInfo single = Make({CRecurringInfo::none});
    single.GetPreviousInstance(start, end, Wall(2026, 1, 12, 9), m);
    EXPECT_EQ(m, (RecurInstance{start, end}));
}

TEST_P(RecurrenceInZone, EventOverSeveralDaysIsFoundFromInsideIt)
{
    // Monday 09:00 to Wednesday 09:00, weekly on Mondays; the window opens on
    // the Tuesday, inside the first instance.
    const CRecurringInfo rule = Make({CRecurringInfo::weekly, 1, 1u << 1});
    const int64_t start = Wall(2026, 1, 5, 9);
    // The first expected start lies before the window opens. GetInstances must return it with its
    // real start, not one cut off at the window.
    EXPECT_EQ(WalkStarts(rule, start, Wall(2026, 1, 7, 9), Wall(2026, 1, 6), Wall(2026, 1, 20)),
              (std::vector<int64_t>{start, Wall(2026, 1, 12, 9), Wall(2026, 1, 19, 9)}));
}

// An instance that crosses the end of a week belongs to the week in which it starts, so a search
// beginning with the window's own week would miss it.
TEST_P(RecurrenceInZone, EventOverTheWeekendIsFoundOnEveryDayItCovers)
{
    // Weekly on Saturday 20:00 to Monday 08:00, and weekly on Thursday 20:00
    // to Tuesday 08:00: an instance runs on into the next week, so the days
    // after Sunday must still find the instance that began the week before.
    struct Case {
        const char* name;
        // A single bit, the weekday on which the event starts; the days it runs on into are not
        // part of the mask.
        uint32_t weekdays;
        int64_t start, end;
        int64_t from, to;
        std::vector<int64_t> starts;
    } cases[] = {
        {"Saturday to Monday, seen on Sunday", 1u << 6, Wall(2026, 1, 3, 20), Wall(2026, 1, 5, 8),
         Wall(2026, 1, 11), Wall(2026, 1, 12), {Wall(2026, 1, 10, 20)}},
        {"Saturday to Monday, seen on Monday", 1u << 6, Wall(2026, 1, 3, 20), Wall(2026, 1, 5, 8),
         Wall(2026, 1, 12), Wall(2026, 1, 13), {Wall(2026, 1, 10, 20)}},
        {"Saturday to Monday, seen on Monday after it ends", 1u << 6, Wall(2026, 1, 3, 20), Wall(2026, 1, 5, 8),
         Wall(2026, 1, 12, 9), Wall(2026, 1, 13), {}},
        {"Thursday to Tuesday, seen from Monday", 1u << 4, Wall(2026, 1, 8, 20), Wall(2026, 1, 13, 8),
         Wall(2026, 1, 19), Wall(2026, 1, 23), {Wall(2026, 1, 15, 20), Wall(2026, 1, 22, 20)}},
    };
    // In the last row the window opens on Monday the 19th while the instance of Thursday the 15th
    // runs until Tuesday the 20th, so it comes before that of the 22nd.
    for (const auto& c : cases) {
        const CRecurringInfo rule = Make({CRecurringInfo::weekly, 1, c.weekdays});
        EXPECT_EQ(WalkStarts(rule, c.start, c.end, c.from, c.to), c.starts) << c.name;
    }
}

// Several of these masks contain a day shortly before the event's own start, such as the Saturday
// before a Monday event, which a search reaching back by the event's length would meet first.
TEST_P(RecurrenceInZone, NoInstanceStartsBeforeTheSeries)
{
    // Events over more than one day are looked for from their span before
    // the window; that must not reach back before the event itself.
    using R = CRecurringInfo;
    struct Case {
        const char* name;
        Rule rule;
        int64_t start, end;
        int64_t from, to;
        std::vector<int64_t> starts;
    } cases[] = {
        {"daily, 23:00 to 23:30 the next day", {R::daily, 1, 127}, Wall(2026, 1, 1, 23), Wall(2026, 1, 2, 23, 30),
         Wall(2026, 1, 1, 23), Wall(2026, 1, 4),
         {Wall(2026, 1, 1, 23), Wall(2026, 1, 2, 23), Wall(2026, 1, 3, 23)}},
        {"weekly Saturday and Monday, Monday to Thursday, from the Tuesday", {R::weekly, 1, 1u << 6 | 1u << 1},
         Wall(2026, 1, 5, 9), Wall(2026, 1, 8, 9), Wall(2026, 1, 6), Wall(2026, 1, 20),
         {Wall(2026, 1, 5, 9), Wall(2026, 1, 10, 9), Wall(2026, 1, 12, 9), Wall(2026, 1, 17, 9)}},
        {"weekly Friday and Saturday, Saturday to Monday, from the Sunday", {R::weekly, 1, 1u << 6 | 1u << 5},
         Wall(2026, 1, 3, 20), Wall(2026, 1, 5, 8), Wall(2026, 1, 4), Wall(2026, 1, 12),
         {Wall(2026, 1, 3, 20), Wall(2026, 1, 9, 20), Wall(2026, 1, 10, 20)}},
        {"monthly on the 1st and 15th, three days, from the 16th", {R::monthly, 0, 0, 1u | 1u << 14, 0},
         Wall(2026, 1, 15, 9), Wall(2026, 1, 18, 9), Wall(2026, 1, 16), Wall(2026, 3, 1),
         {Wall(2026, 1, 15, 9), Wall(2026, 2, 1, 9), Wall(2026, 2, 15, 9)}},
    };
    for (const auto& c : cases) {
        // In the daily row instances overlap by half an hour: the walk goes on from 23:30:01 on
        // the 2nd, and the one that began at 23:00 is still found because it ends later.
        EXPECT_EQ(WalkStarts(Make(c.rule), c.start, c.end, c.from, c.to), c.starts) << c.name;
        RecurInstance m;
        // Asks for the predecessor of the second expected start, so each row must list at least
        // two. The answer has to be the event and not a masked day before it.
        Make(c.rule).GetPreviousInstance(c.start, c.end, c.starts[1], m);
        EXPECT_EQ(m.start, c.starts[0]) << c.name;
    }
}

TEST_P(RecurrenceInZone, WeekendMoveBackEndingAtTheWindowStartIsPassed)
{
    // The 31st, weekends excluded, 23:00 to midnight: Saturday 31 January
    // moves back to Friday the 30th, which ends just as a window opening on
    // the Saturday begins. The walk must go on to the months after.
    const CRecurringInfo rule = Make({CRecurringInfo::monthly, 0, 62, 1u << 30, 0});
    // The event starts on the moved day itself and ends at midnight, exactly at the window start
    // used below, so it does not count as inside.
    const int64_t start = Wall(2026, 1, 30, 23);
    // 28 February 2026 is a Saturday and moves back to the 27th, while 31 March is a Tuesday and
    // stays.
    EXPECT_EQ(WalkStarts(rule, start, start + 3600, Wall(2026, 1, 31), Wall(2026, 4, 1)),
              (std::vector<int64_t>{Wall(2026, 2, 27, 23), Wall(2026, 3, 31, 23)}));
}

TEST(Recurrence, LongExceptionListsInAnyOrderAreHonoured)
{
    // 120,000 days excepted, listed backwards: a window inside them, or one
    // opening just after the first day, finds the first day after them
    // (the walk's step budget grows with the list).
    ScopedTimeZone zone("America/New_York");
    // Until is set to 2400 because the first free day, 120001 days after the start, falls in the
    // 2320s.
    CRecurringInfo rule = Make({CRecurringInfo::daily, 1, 127, 0, 31, Wall(2400, 1, 1)});
    const int64_t start = Wall(2000, 1, 1, 9);
    const int64_t day = 86400;
    // Each exception is at 02:00, seven hours before the event, so it matches by day and not by
    // time. Counting down gives the list in descending order.
    for (int64_t k = 120000; k >= 1; --k)
        rule.AddExceptionDate(start + k * day - 7 * 3600);
    RecurInstance m;
    // ASSERT stops here on failure, since m would not hold a result worth comparing.
    ASSERT_TRUE(rule.GetInstances(start, start + 3600, start + 60000 * day, Wall(2400, 1, 1), m));
    EXPECT_EQ(m.start, start + 120001 * day);
    // One second after the first instance ends, so the search has to pass the complete run of
    // excepted days.
    ASSERT_TRUE(rule.GetInstances(start, start + 3600, start + 3601, Wall(2400, 1, 1), m));
    EXPECT_EQ(m.start, start + 120001 * day);
    EXPECT_EQ(WalkStarts(rule, start, start + 3600, start, start + 120002 * day),
              (std::vector<int64_t>{start, start + 120001 * day}));
}

// Runs the same expansion in four threads at once and compares each result with one computed
// beforehand on a single thread.
TEST(Recurrence, ThreadsExpandingTogetherFindWhatOneThreadFinds)
{
    // Each thread keeps its own zones; the walks must not disturb each other.
    ScopedTimeZone zone("America/New_York");
    const int64_t start = Wall(1999, 5, 3, 9, 30);
    const auto walkAll = [&] {
        std::vector<RecurInstance> all;
        for (const Rule& r : LongSeries()) {
            CRecurringInfo rule = Make(r);
            // Weekly rules use Berlin and the rest New York, so each thread switches between zones
            // during its walk and state shared between threads would show up as wrong times.
            rule.SetTimeZoneID(r.type == CRecurringInfo::weekly ? "Europe/Berlin" : "America/New_York");
            const auto some = WalkInstances(rule, start, start + 3600, Wall(2004, 1, 1), Wall(2004, 4, 1));
            all.insert(all.end(), some.begin(), some.end());
        }
        return all;
    };
    // Computed before a thread is started, so the reference cannot be affected by them.
    const auto expected = walkAll();
    ASSERT_FALSE(expected.empty());
    // Sized before the threads start and not changed afterwards, so the references they hold stay
    // valid and each thread writes to its own element.
    std::vector<std::vector<RecurInstance>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&] { result = walkAll(); });
    // The results may be read only after the threads have finished.
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}

// If days were counted as 24 hours of elapsed time from this start, the extra hour would move
// later instances to 21:00.
TEST(Recurrence, EventFromTheDayTheClocksGoBackKeepsItsTimeOfDay)
{
    // Weekly on Sunday 22:00 to Monday 01:00, from the Sunday the clocks go
    // back: that day has 25 hours, and the later instances still start at
    // 22:00 whichever weekday the window opens on.
    struct Case {
        const char* zone;
        int64_t start;
    } cases[] = {
        {"America/New_York", Wall(2026, 11, 1, 22)},
        {"Europe/Berlin", Wall(2026, 10, 25, 22)},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so the zone of one row ends before the next begins.
        ScopedTimeZone zone(c.zone);
        const CRecurringInfo rule = Make({CRecurringInfo::weekly, 1, 1u << 0});
        const int64_t week = 7 * 86400;
        // The change day is a Sunday: three days on is a Wednesday, and seven days on is the
        // Sunday of the next instance.
        for (int64_t opensAfter : {int64_t{3}, int64_t{7}}) {
            // Going back 22 hours from the start gives midnight of the change day, from which
            // whole days are added.
            const int64_t from = c.start - 22 * 3600 + opensAfter * 86400;
            // The event itself is over before the window opens, and the instance three weeks on
            // coincides with the exclusive limit, so two remain.
            EXPECT_EQ(WalkStarts(rule, c.start, c.start + 3 * 3600, from, c.start + 3 * week),
                      (std::vector<int64_t>{c.start + week, c.start + 2 * week}))
                << c.zone << " window opening " << opensAfter << " days on";
        }
    }
}

TEST(Recurrence, DaysAreCountedInTheRulesZone)
{
    // The times passed in and returned are read in this zone, while the rule's own zone decides
    // where its days and its 02:00 lie.
    ScopedTimeZone utc("UTC");
    CRecurringInfo rule = Make({CRecurringInfo::daily, 1, 127});
    rule.SetTimeZoneID("America/New_York");
    // 07:00 UTC is 02:00 in New York until 8 March 2026, which has no 02:00;
    // from then on 02:00 EDT is 06:00 UTC.
    const int64_t start = Wall(2026, 3, 7, 7);
    // The local time stays 02:00, so the result moves from 07:00 to 06:00 UTC, and 8 March yields
    // nothing.
    EXPECT_EQ(WalkStarts(rule, start, start + 1800, start, Wall(2026, 3, 11)),
              (std::vector<int64_t>{Wall(2026, 3, 7, 7), Wall(2026, 3, 9, 6), Wall(2026, 3, 10, 6)}));
}

// Such rules must neither loop nor vanish: CanExpand refuses them and GetInstances still returns
// the event once.
TEST(Recurrence, RuleThatCouldNeverAdvanceExpandsToTheEventAlone)
{
    ScopedTimeZone utc("UTC");
    const int64_t start = Wall(2026, 1, 8, 10);
    // The masks hold only bits outside their range: weekday bits end at 6, week bits at 4 and day
    // bits at 30. The intervals -5 and -3 lie below -1, the one negative value that stands for
    // every other.
    const Rule rules[] = {
        {CRecurringInfo::daily, 1, 1u << 7},        // no weekday bit
        {CRecurringInfo::weekly, 1, 62, 0, 1u << 5},  // no usable week bit
        {CRecurringInfo::daily, -5, 127},
        {CRecurringInfo::yearly, -3, 127},
        {CRecurringInfo::monthly, 0, 127, 1u << 31},
    };
    for (const auto& r : rules) {
        const CRecurringInfo rule = Make(r);
        EXPECT_FALSE(rule.CanExpand());
        EXPECT_EQ(WalkStarts(rule, start, start + 3600, Wall(2026, 1, 1), Wall(2026, 3, 1)),
                  std::vector<int64_t>{start});
    }
}

// Checks that a start beyond the years the calendar covers gives the event and ends the walk, even
// though until would allow a month of daily instances.
TEST(Recurrence, SeriesOutsideTheCalendarYearsIsTheEventAlone)
{
    ScopedTimeZone utc("UTC");
    const int64_t start = 1000000000000000;  // some 31 million years on
    const CRecurringInfo rule = Make({CRecurringInfo::daily, 1, 127, 0, 31, start + 30 * 86400});
    RecurInstance m;
    EXPECT_TRUE(rule.GetInstances(start, start + 3600, start, start + 10 * 86400, m));
    EXPECT_EQ(m, (RecurInstance{start, start + 3600}));
    // Opens one second after the event's end, where a normal daily rule would have its next
    // instance.
    EXPECT_FALSE(rule.GetInstances(start, start + 3600, start + 3601, start + 10 * 86400, m));
}

TEST(Recurrence, UntilAtTheEndOfTimeDoesNotWrap)
{
    ScopedTimeZone utc("UTC");
    // The bound for starts is until plus the event's length, and INT64_MAX + 3600 does not fit in
    // 64 bits. A sum that wrapped would be negative and would exclude each instance.
    const CRecurringInfo rule = Make({CRecurringInfo::daily, 1, 127, 0, 31, INT64_MAX});
    const int64_t start = Wall(2026, 1, 8, 10);
    EXPECT_EQ(WalkStarts(rule, start, start + 3600, start, Wall(2026, 1, 10)).size(), 2u);
}

// ---- stream form ----

ByteVector Written(CRecurringInfo& rule)
{
    // The stream holds a pointer to the archive, so the archive is declared first and destroyed
    // last.
    MemoryArchive ar;
    CQDStream s(&ar);
    rule.Write(s);
    return ar.Detach();
}

// Errors pass through as exceptions, and the rule is the caller's, so a test can check what a
// failed read left in it.
void ReadFrom(CRecurringInfo& rule, const ByteVector& bytes)
{
    MemoryArchive ar(bytes);
    CQDStream s(&ar);
    rule.Read(s);
}

// Appends a value with its lowest byte first, as kFixture stores it: 1000 becomes 0xE8, 0x03, 0,
// 0.
void Put32(ByteVector& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// type 2, until 0x0102030405060708, masks 62 / 0x40000001 / 31, interval -1,
// exception dates 1 and -2, zone "UTC".
const ByteVector kFixture = {
    4, 0, 0, 0,                           // version
    2, 0, 0, 0,                           // type
    8, 7, 6, 5, 4, 3, 2, 1,               // until
    62, 0, 0, 0,                          // weekday mask
    1, 0, 0, 0x40,                        // day-of-month mask
    31, 0, 0, 0,                          // week-of-month mask
    0xFF, 0xFF, 0xFF, 0xFF,               // interval
    2, 0, 0, 0,                           // n
    1, 0, 0, 0, 0, 0, 0, 0,               // exception 1
    0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    3, 0, 0, 0, 'U', 'T', 'C',            // zone id
};

// Sets the same values as kFixture through the setters. The two have to be changed together.
CRecurringInfo FixtureRule()
{
    CRecurringInfo rule;
    rule.SetType(CRecurringInfo::weekly);
    // Eight different bytes, so a swapped or misplaced byte in the stream cannot go unnoticed.
    rule.SetUntil(0x0102030405060708);
    rule.SetWeekdayMask(62);
    rule.SetDayOfMonthMask(0x40000001);
    rule.SetWeekOfMonthMask(31);
    rule.SetInterval(-1);
    // Added out of order on purpose: the order shows whether a write or a read has sorted them.
    rule.AddExceptionDate(1);
    rule.AddExceptionDate(-2);
    rule.SetTimeZoneID("UTC");
    return rule;
}

TEST(RecurrenceStream, WritesAndReadsTheFixture)
{
    // Writing keeps the dates in the order they were added; only the read below sorts them.
    CRecurringInfo rule = FixtureRule();
    EXPECT_EQ(Written(rule), kFixture);

    // The read sorts the exception dates once, so that no expansion sorts
    // them again: the fixture's 1, -2 come back as -2, 1.
    CRecurringInfo read;
    read.AddExceptionDate(99);  // emptied by the read
    ReadFrom(read, kFixture);
    CRecurringInfo sorted = rule;
    sorted.GetExceptionDates() = {-2, 1};
    EXPECT_TRUE(read == sorted);
    ByteVector sortedBytes = kFixture;
    // The zone id takes 4 length bytes and 3 letters, and the dates take 16 bytes, so in the
    // 59-byte fixture the first date begins at 59 - 7 - 16 = 36.
    const size_t first = sortedBytes.size() - 7 - 16;  // the two dates before the zone id
    // Rotating by 8 within these 16 bytes swaps the two dates and leaves the other bytes alone.
    std::rotate(sortedBytes.begin() + static_cast<std::ptrdiff_t>(first),
                sortedBytes.begin() + static_cast<std::ptrdiff_t>(first + 8),
                sortedBytes.begin() + static_cast<std::ptrdiff_t>(first + 16));
    EXPECT_EQ(Written(read), sortedBytes);

    // A one-time event's dates are unused: they go back as they came.
    ByteVector once = kFixture;
    // Bytes 4 to 7 hold the type, and zero makes it a rule without repetition.
    std::fill(once.begin() + 4, once.begin() + 8, uint8_t{0});
    CRecurringInfo oneTime;
    ReadFrom(oneTime, once);
    EXPECT_EQ(oneTime.GetExceptionDates(), (std::vector<int64_t>{1, -2}));
    EXPECT_EQ(Written(oneTime), once);
}

TEST(RecurrenceStream, TypeKeepsTheLow16Bits)
{
    // The type takes four bytes in the stream but the rule keeps 16 bits. With bytes 3, 0, 1, 0
    // the high half is dropped and 3 remains.
    ByteVector bytes = kFixture;
    bytes[4] = 3;
    bytes[6] = 1;  // 0x00010003
    CRecurringInfo read;
    ReadFrom(read, bytes);
    EXPECT_EQ(read.GetType(), 3);
}

TEST(RecurrenceStream, EqualityCoversEveryField)
{
    const CRecurringInfo base = FixtureRule();
    // Each change alters one property of the base, whose two exception dates the indexed changes
    // rely on. The order of the dates and the letter case of the zone id count as differences. A
    // field that joins the comparison needs an entry here.
    const std::function<void(CRecurringInfo&)> changes[] = {
        [](CRecurringInfo& r) { r.SetType(3); },
        [](CRecurringInfo& r) { r.SetUntil(5); },
        [](CRecurringInfo& r) { r.SetWeekdayMask(127); },
        [](CRecurringInfo& r) { r.SetDayOfMonthMask(2); },
        [](CRecurringInfo& r) { r.SetWeekOfMonthMask(1); },
        [](CRecurringInfo& r) { r.SetInterval(2); },
        [](CRecurringInfo& r) { r.GetExceptionDates()[1] = 7; },
        [](CRecurringInfo& r) { std::swap(r.GetExceptionDates()[0], r.GetExceptionDates()[1]); },
        [](CRecurringInfo& r) { r.AddExceptionDate(1); },
        [](CRecurringInfo& r) { r.SetTimeZoneID("utc"); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        CRecurringInfo changed = base;
        changes[i](changed);
        EXPECT_TRUE(changed != base) << i;
    }
    // Assigns over a default rule, so a field that the assignment missed would keep its default
    // and show up in the comparison.
    CRecurringInfo copy;
    copy = base;
    EXPECT_TRUE(copy == base);
}

// Tries each length from 0 to one byte short of the fixture. Since the rule must be unchanged
// after a failure, a read may not store fields in it before the whole input has been accepted.
TEST(RecurrenceStream, TruncatedInputIsRefusedAndLeavesTheRule)
{
    for (size_t n = 0; n < kFixture.size(); ++n) {
        CRecurringInfo rule;
        const CRecurringInfo before = rule;
        EXPECT_THROW(ReadFrom(rule, ByteVector(kFixture.begin(), kFixture.begin() + n)), ArchiveError) << n;
        EXPECT_TRUE(rule == before) << n;
    }
}

TEST(RecurrenceStream, BadLengthsAndEndlessRulesAreRefused)
{
    struct Case {
        const char* name;
        // Position of a 4-byte field in kFixture: the weekday mask is at 16, the week mask at 24,
        // the interval at 28, the exception count at 32 and the zone id length at 52.
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"negative exception count", 32, 0xFFFFFFFF},
        {"exception count beyond the data", 32, 1000},
        {"negative zone id length", 52, 0xFFFFFFFF},
        {"zone id length over the limit", 52, 256},
        {"weekday mask without a day", 16, 0x80},
        {"week mask without a week", 24, 0x20},
        {"interval below -1", 28, 0xFFFFFFFE},
    };
    for (const auto& c : cases) {
        // Copies the bytes before the field, writes the replacement and goes on 4 bytes later, so
        // the rest of the input stays valid and only that field can cause the refusal.
        ByteVector bytes(kFixture.begin(), kFixture.begin() + static_cast<long>(c.offset));
        Put32(bytes, c.value);
        bytes.insert(bytes.end(), kFixture.begin() + static_cast<long>(c.offset) + 4, kFixture.end());
        CRecurringInfo rule;
        EXPECT_THROW(ReadFrom(rule, bytes), ArchiveError) << c.name;
        // The fixture would have set the type to weekly; finding none shows that the failed read
        // stored nothing.
        EXPECT_EQ(rule.GetType(), CRecurringInfo::none) << c.name;
    }
}

TEST(RecurrenceStream, IntervalsBeyondTheCalendarYearsAreRefused)
{
    // An interval that cannot reach a second instance inside years 1 to
    // 9999 is refused; the longest one that can is read.
    struct Case {
        uint32_t type;
        uint32_t interval;
        // Each accepted interval is the distance between the outermost instances: years 1 to 9999
        // have 3652059 days, so 3652058 is the longest daily step. In the same way 9999 * 12
        // months allow 119987, and 9999 years allow 9998.
        bool reads;
    } cases[] = {
        {CRecurringInfo::daily, 3652058, true},    {CRecurringInfo::daily, 3652059, false},
        {CRecurringInfo::daily, 16777215, false},  {CRecurringInfo::weekly, 521723, true},
        {CRecurringInfo::weekly, 521724, false},   {CRecurringInfo::monthly, 119987, true},
        {CRecurringInfo::monthly, 119988, false},  {CRecurringInfo::monthly, 846626033, false},
        {CRecurringInfo::yearly, 9998, true},      {CRecurringInfo::yearly, 9999, false},
    };
    for (const auto& c : cases) {
        // Takes the version from the fixture, then the type, then bytes 8 to 27 with until and the
        // three masks, then the interval, and the remainder from the exception count at 32.
        ByteVector bytes(kFixture.begin(), kFixture.begin() + 4);
        Put32(bytes, c.type);
        bytes.insert(bytes.end(), kFixture.begin() + 8, kFixture.begin() + 28);
        Put32(bytes, c.interval);
        bytes.insert(bytes.end(), kFixture.begin() + 32, kFixture.end());
        CRecurringInfo rule;
        if (c.reads) {
            EXPECT_NO_THROW(ReadFrom(rule, bytes)) << c.type << " " << c.interval;
            EXPECT_EQ(rule.GetInterval(), int32_t(c.interval));
        } else {
            EXPECT_THROW(ReadFrom(rule, bytes), ArchiveError) << c.type << " " << c.interval;
        }
    }
}

// ---- description ----

TEST(RecurrenceDescription, DescribesEachKind)
{
    ScopedTimeZone utc("UTC");
    // The text gives the date of until without its time, so the 10:00 in the value below does not
    // appear.
    const std::string until = " until Thursday, December 31, 2026";
    const int64_t end = Wall(2026, 12, 31, 10);
    using R = CRecurringInfo;
    // Pairs a rule with its exact text. Special intervals have their own wording: 0 and 1 with
    // mask 62 both read "Every weekday", -1 reads "Every other" and larger values are written as
    // numbers. An unknown type gives an empty text, and a rule without a usable day reads like one
    // without repetition.
    struct Case {
        Rule rule;
        std::string text;
    } cases[] = {
        {{R::none}, "Don't repeat this event."},
        {{7}, ""},
        {{R::daily, 0, 62, 0, 31, end}, "Every weekday" + until},
        {{R::daily, -1, 62, 0, 31, end}, "Every other weekday" + until},
        {{R::daily, -1, 127, 0, 31, end}, "Every other day" + until},
        {{R::daily, 1, 127, 0, 31, end}, "Every day" + until},
        {{R::daily, 1, 62, 0, 31, end}, "Every weekday" + until},
        {{R::daily, 3, 62, 0, 31, end}, "Every 3 weekdays" + until},
        {{R::daily, 4, 127, 0, 31, end}, "Every 4 days" + until},
        {{R::weekly, 0, 0b0010100, 0, 0b01010, end}, "Every 2nd, 4th Tuesday, Thursday of the month" + until},
        {{R::weekly, 1, 0b0001010, 0, 31, end}, "Every Monday, Wednesday" + until},
        {{R::weekly, 2, 62, 0, 31, end}, "Every weekday every 2 weeks" + until},
        {{R::weekly, 1, 65, 0, 31, end}, "Every weekend" + until},
        {{R::weekly, -1, 0b0000010, 0, 31, end}, "Monday of every other week" + until},
        {{R::weekly, 1, 0, 0, 31, end}, "Don't repeat this event."},
        {{R::monthly, 2, 127, 1 | 1u << 14 | 1u << 21, 0, end}, "Every 2 months on the 1st, 15th, 22nd" + until},
        {{R::monthly, 0, 62, 1u << 10 | 1u << 20 | 1u << 1 | 1u << 2, 31, end},
         "Every month on the 2nd, 3rd, 11th, 21st excluding weekends" + until},
        {{R::monthly, 1, 1u << 2, 1, 16, end}, "Every month on the 5th Tuesday of the month" + until},
        {{R::monthly, 1, 62, 0, 31, end}, "Don't repeat this event."},
        {{R::yearly, 1, 127, 0, 31, end}, "Every year" + until},
        {{R::yearly, 2, 62, 0, 31, end}, "Every 2 years excluding weekends" + until},
    };
    // The monthly rows cover the ordinal endings: 11th beside 21st, and 22nd beside 2nd. The days
    // come out in ascending order, as they are bits of a mask and not a list.
    for (const auto& c : cases)
        EXPECT_EQ(Make(c.rule).GetDescription(), c.text);
}

}  // namespace
