/*
 * Checks date arithmetic in which a time is a count of local wall-clock seconds since 1970, and
 * the default time zone decides which real instant it names. Expected values come from Wall, which
 * uses the standard library's calendar, so the code is not measured against its own. The
 * ZonedDateTime tests run once in each zone of kZones; later tests pick single zones through
 * ScopedTimeZone to reach clock times that are skipped, repeated or changed by a new default zone.
 * ICU's default zone and locale belong to the whole process, so a test has to set them before it
 * converts anything.
 */
#include "model/DateTime.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/basictz.h>
#include <unicode/simpletz.h>
#include <unicode/tztrans.h>

#include "model/ClockSpan.h"
#include "model/DefaultZone.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/TestWait.h"

namespace {

// One zone without daylight time, one west and one east of UTC. The last two change their clocks
// on different dates, so a case that sits on one zone's change is an ordinary day in the others.
const char* const kZones[] = {"UTC", "America/New_York", "Europe/Berlin"};

// Local seconds of a wall-clock time, without the calendar under test.
int64_t Wall(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    using namespace std::chrono;
    // The parameter named year hides the chrono type, hence the full qualification. The date
    // counts in the Gregorian calendar for early years too, and no zone is involved: 2010-01-01 is
    // day 14610, which gives 1262304000 seconds.
    const sys_days days{std::chrono::year{year} / month / day};
    return days.time_since_epoch().count() * 86400LL + hour * 3600 + minute * 60 + second;
}

struct Fields {
    int32_t year, month, day, hour, minute, second;
};

Fields Split(int64_t local)
{
    // The fields start at -9 so that one the call leaves unwritten shows up as a mismatch instead
    // of passing as a plausible zero.
    Fields f{-9, -9, -9, -9, -9, -9};
    EXPECT_TRUE(SplitLocalSeconds(local, f.year, f.month, f.day, f.hour, f.minute, f.second));
    return f;
}

class ZonedDateTime : public testing::TestWithParam<const char*> {
protected:
    // The zone is held by a member, so it is in place before the test body runs and stays until
    // the body is done.
    ZonedDateTime() : m_zone(GetParam()) {}
    bool In(const char* zone) const { return std::string(GetParam()) == zone; }

private:
    ScopedTimeZone m_zone;
};

INSTANTIATE_TEST_SUITE_P(Zones, ZonedDateTime, testing::ValuesIn(kZones),
                         [](const auto& info) {
                             std::string name = info.param;
                             // Test names may hold only letters, digits and underscores, so the
                             // slash has to go: America/New_York becomes America_New_York.
                             for (char& c : name) {
                                 if (c == '/') c = '_';
                             }
                             return name;
                         });

TEST_P(ZonedDateTime, LocalSecondsDoNotDependOnTheZone)
{
    // From 1970 to 2010 there are 40 years with 10 leap days, 14610 days of 86400 seconds. The
    // result is the same in each zone because it counts clock time, not elapsed time.
    EXPECT_EQ(MakeLocalSeconds(2010, 1, 1, 0, 0, 0), 1262304000);

    const Fields cases[] = {
        {2010, 1, 1, 0, 0, 0},
        {2012, 2, 29, 23, 59, 59},
        {2010, 7, 15, 12, 30, 5},
        {1970, 1, 1, 0, 0, 0},
        {1969, 12, 31, 23, 59, 59},
        {1965, 5, 3, 17, 0, 0},   // before 1970: no stray second from the calendar's milliseconds
        {1904, 1, 1, 0, 0, 0},
        {2040, 2, 6, 6, 28, 15},
        // Gregorian back to the calendar's first day, as the seconds count
        // (not Julian before October 1582).
        {1, 1, 1, 0, 0, 0},
        {1, 1, 2, 9, 30, 0},
        {100, 3, 1, 0, 0, 0},
        {1582, 10, 10, 12, 0, 0},
        {1582, 10, 4, 23, 59, 59},
    };
    for (const Fields& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << '-' << c.month << '-' << c.day << ' ' << c.hour);
        // The result is compared with Wall before it is split again; a round trip alone would also
        // pass if both directions shared the same error. The cases avoid the daylight gaps, where
        // a time would come back moved on by an hour.
        const int64_t local = MakeLocalSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(local, Wall(c.year, c.month, c.day, c.hour, c.minute, c.second));
        const Fields back = Split(local);
        EXPECT_EQ(back.year, c.year);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
        EXPECT_EQ(back.hour, c.hour);
        EXPECT_EQ(back.minute, c.minute);
        EXPECT_EQ(back.second, c.second);
    }
}

TEST_P(ZonedDateTime, OutOfRangeFieldsResolveLeniently)
{
    // Excess fields carry into the next larger one: 32 January is 1 February, month 13 is January
    // of the next year, and second -1 borrows from the minute and so on up to 28 February.
    EXPECT_EQ(MakeLocalSeconds(2010, 1, 32, 0, 0, 0), Wall(2010, 2, 1));
    EXPECT_EQ(MakeLocalSeconds(2010, 13, 1, 0, 0, 0), Wall(2011, 1, 1));
    EXPECT_EQ(MakeLocalSeconds(2010, 3, 1, 0, 0, -1), Wall(2010, 2, 28, 23, 59, 59));

    int32_t y, mo, d, h, mi, s, dayOfYear = 0;
    ASSERT_TRUE(SplitLocalSeconds(Wall(2012, 12, 31, 8), y, mo, d, h, mi, s, &dayOfYear));
    // This day number counts from 1, so the last day of a leap year is 366. Split1904Seconds
    // counts from 0 and gives 365 for the same day of 1904.
    EXPECT_EQ(dayOfYear, 366);
}

TEST_P(ZonedDateTime, UtcRoundTripKeepsEveryExistingLocalTime)
{
    // The cases stand right at the edges of the spring changes, 01:59:59 and 03:00, but not
    // between them. New York's 02:30 on 14 March would go out as 07:30 UTC and come back as 03:30.
    const int64_t cases[] = {
        Wall(2010, 1, 1),          Wall(2010, 7, 1, 12),      Wall(2010, 3, 14, 1, 59, 59),
        Wall(2010, 3, 14, 3),      Wall(2010, 3, 28, 1, 59, 59), Wall(2010, 3, 28, 3),
        Wall(2010, 11, 7, 3),      Wall(2010, 10, 31, 4),     Wall(1965, 5, 3, 17),
        Wall(1969, 12, 31, 23, 59, 59),
    };
    for (int64_t local : cases) {
        SCOPED_TRACE(local);
        EXPECT_EQ(UtcToLocalSeconds(LocalToUtcSeconds(local)), local);
    }
}

TEST_P(ZonedDateTime, UtcOffsetsFollowTheZone)
{
    struct Expected {
        // West is positive, so converting to UTC adds the offset and converting to local time
        // subtracts it. New York has 18000 in January, five hours, and 14400 in July; Berlin's
        // values are negative.
        int64_t january, july;  // seconds west of UTC
    };
    const std::map<std::string, Expected> west = {
        {"UTC", {0, 0}}, {"America/New_York", {18000, 14400}}, {"Europe/Berlin", {-3600, -7200}}};
    const Expected e = west.at(GetParam());

    EXPECT_EQ(GetZoneOffsetAt(1262304000), e.january);
    // 1278000000 is 2010-07-01 16:00 UTC, when both New York and Berlin keep daylight time.
    EXPECT_EQ(GetZoneOffsetAt(1278000000), e.july);
    EXPECT_EQ(LocalToUtcSeconds(Wall(2010, 1, 1)), Wall(2010, 1, 1) + e.january);
    EXPECT_EQ(UtcToLocalSeconds(Wall(2010, 7, 1, 12)), Wall(2010, 7, 1, 12) - e.july);
    EXPECT_EQ(LocalToUtcSeconds(Wall(1965, 1, 15, 17)), Wall(1965, 1, 15, 17) + e.january);

    // 1904-based times name the wall clock of the default zone.
    EXPECT_EQ(SecondsSince1904ToUtc(2082844800u + 1262304000u), 1262304000 + e.january);
    // Zero is passed through as zero. Converted like the value above, it would become an instant
    // in 1904, far below zero.
    EXPECT_EQ(SecondsSince1904ToUtc(0), 0);

    // The current time is the current instant read on the local clock. The
    // bounds read the precise clock, as the program does: time() reads a
    // coarse one that may still show the last second.
    const auto precise = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    };
    const int64_t before = precise();
    // The clock may tick between the calls, so the value is held between two readings taken before
    // and after it instead of being compared with one.
    const int64_t now = CDateTime().value;
    const int64_t after = precise();
    EXPECT_GE(now, UtcToLocalSeconds(before));
    EXPECT_LE(now, UtcToLocalSeconds(after));
    int64_t stored = 0;
    StoreCurrentTime(&stored);
    // The stored time was read after now, so it may be later but not earlier.
    EXPECT_GE(stored, now);
    // Here 0 means the current moment, not the start of 1970. In summer New York must therefore
    // give 14400 and not the 18000 of January 1970; in winter the two are equal and the line
    // cannot tell them apart.
    EXPECT_EQ(GetZoneOffsetAt(0), GetZoneOffsetAt(std::time(nullptr)));
}

TEST_P(ZonedDateTime, SetTimeOfDayKeepsTheLocalDay)
{
    struct {
        int64_t value;
        int32_t h, m, s;
        int64_t expected;
    } cases[] = {
        {Wall(2010, 3, 14, 17, 45, 10), 9, 30, 0, Wall(2010, 3, 14, 9, 30)},  // New York's spring change
        {Wall(2010, 3, 28, 17, 45, 10), 9, 30, 0, Wall(2010, 3, 28, 9, 30)},  // Berlin's
        {Wall(2010, 11, 7, 0, 10), 23, 59, 59, Wall(2010, 11, 7, 23, 59, 59)},
        {Wall(1965, 5, 3, 17), 9, 30, 0, Wall(1965, 5, 3, 9, 30)},  // before 1970: same day
        {Wall(1969, 12, 31, 23, 59, 59), 0, 0, 0, Wall(1969, 12, 31)},
        {Wall(1970, 1, 1), 12, 0, 0, Wall(1970, 1, 1, 12)},
        {Wall(2010, 6, 1, 8), 25, 0, 0, Wall(2010, 6, 2, 1)},  // hours counted on from midnight
    };
    // The day of a spring change has only 23 hours. Adding nine and a half elapsed hours to New
    // York's midnight on 14 March would show 10:30, so the time has to be set on the clock and not
    // by counting from the instant of midnight.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CDateTime t(c.value);
        t.SetTimeOfDay(c.h, c.m, c.s);
        EXPECT_EQ(t.value, c.expected);
    }
}

TEST_P(ZonedDateTime, CalendarStepsKeepTheTimeOfDay)
{
    // The enumerators are unscoped and print as numbers in the trace below: 0 for days, 1 for
    // weeks, 2 for months and 3 for years.
    enum Step { Days, Weeks, Months, Years };
    struct {
        int64_t from;
        Step step;
        int32_t count;
        // One expected value serves all three zones, because a step counts on the calendar. A day
        // missing from the target month falls back to its last one: 31 January plus one month is
        // 28 February in 2010 and 29 February in 2012.
        int64_t expected;
    } cases[] = {
        {Wall(2010, 1, 31, 10, 15), Months, 1, Wall(2010, 2, 28, 10, 15)},
        {Wall(2012, 1, 31, 10, 15), Months, 1, Wall(2012, 2, 29, 10, 15)},
        {Wall(2010, 3, 31, 8), Months, -1, Wall(2010, 2, 28, 8)},
        {Wall(2010, 11, 15), Months, 14, Wall(2012, 1, 15)},
        {Wall(2012, 2, 29, 7), Years, 1, Wall(2013, 2, 28, 7)},
        {Wall(2012, 2, 29, 7), Years, 4, Wall(2016, 2, 29, 7)},
        {Wall(2010, 3, 13, 12), Days, 1, Wall(2010, 3, 14, 12)},   // across New York's spring change
        {Wall(2010, 3, 27, 12), Days, 1, Wall(2010, 3, 28, 12)},   // across Berlin's
        {Wall(2010, 11, 6, 1, 30), Days, 1, Wall(2010, 11, 7, 1, 30)},  // into New York's doubled hour
        {Wall(2010, 10, 30, 23), Days, 2, Wall(2010, 11, 1, 23)},
        {Wall(2010, 1, 1, 6), Days, -1, Wall(2009, 12, 31, 6)},
        {Wall(1969, 12, 31, 6), Days, 1, Wall(1970, 1, 1, 6)},
        {Wall(2010, 3, 1, 9), Weeks, 2, Wall(2010, 3, 15, 9)},
        {Wall(2010, 3, 15, 9), Weeks, -3, Wall(2010, 2, 22, 9)},
        {Wall(2010, 12, 28, 10), Weeks, 1, Wall(2011, 1, 4, 10)},
        {Wall(2011, 1, 3, 10), Weeks, -1, Wall(2010, 12, 27, 10)},
        {Wall(2010, 12, 31, 23, 59, 59), Days, 1, Wall(2011, 1, 1, 23, 59, 59)},
        {Wall(2010, 12, 31, 10), Months, 2, Wall(2011, 2, 28, 10)},
        // From a time in the hour a spring-forward change skips (New York's,
        // then Berlin's): the next day has that hour, and the step keeps it.
        {Wall(2010, 3, 14, 2, 30), Days, 1, Wall(2010, 3, 15, 2, 30)},
        {Wall(2010, 3, 14, 2, 30), Days, -1, Wall(2010, 3, 13, 2, 30)},
        {Wall(2010, 3, 14, 2, 30), Weeks, 1, Wall(2010, 3, 21, 2, 30)},
        {Wall(2010, 3, 14, 2, 30), Months, 1, Wall(2010, 4, 14, 2, 30)},
        {Wall(2010, 3, 28, 2, 30), Days, 1, Wall(2010, 3, 29, 2, 30)},
        {Wall(2010, 3, 28, 2, 30), Years, -1, Wall(2009, 3, 28, 2, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " step " << c.step << " by " << c.count);
        // Steps that start inside a gap must use the stored 02:30. Reading the start through the
        // calendar first would turn it into 03:30 in the zone that has the gap, and the result
        // would be an hour late.
        CDateTime t(c.from);
        switch (c.step) {
        case Days: t.AddDays(c.count); break;
        case Weeks: t.AddWeeks(c.count); break;
        case Months: t.AddMonths(c.count); break;
        case Years: t.AddYears(c.count); break;
        }
        EXPECT_EQ(t.value, c.expected);
    }
}

TEST_P(ZonedDateTime, FirstAndLastDayOfMonth)
{
    // February of a leap year is taken day by day, so both ends of the month are also tried as
    // starting points: the 1st has to be its own first day and the 29th its own last day.
    for (int day = 1; day <= 29; ++day) {
        SCOPED_TRACE(day);
        const CDateTime t(Wall(2012, 2, day, 14, 5, 6));
        EXPECT_EQ(t.LastDayOfMonth().value, Wall(2012, 2, 29, 14, 5, 6));
        EXPECT_EQ(t.FirstDayOfMonth().value, Wall(2012, 2, 1, 14, 5, 6));
    }
    EXPECT_EQ(CDateTime(Wall(2010, 12, 15, 3)).LastDayOfMonth().value, Wall(2010, 12, 31, 3));
    // The way back to 1 March crosses New York's spring change. Subtracting 13 days of elapsed
    // time would show 16:45, while the clock time 17:45 has to stay.
    EXPECT_EQ(CDateTime(Wall(2010, 3, 14, 17, 45)).FirstDayOfMonth().value, Wall(2010, 3, 1, 17, 45));
    EXPECT_EQ(CDateTime(Wall(2010, 10, 31, 12)).FirstDayOfMonth().value, Wall(2010, 10, 1, 12));
    EXPECT_EQ(CDateTime(Wall(1965, 2, 10, 12)).LastDayOfMonth().value, Wall(1965, 2, 28, 12));
    // A time in the hour New York's or Berlin's clocks skip keeps its time of day.
    EXPECT_EQ(CDateTime(Wall(2010, 3, 14, 2, 30)).FirstDayOfMonth().value, Wall(2010, 3, 1, 2, 30));
    EXPECT_EQ(CDateTime(Wall(2010, 3, 14, 2, 30)).LastDayOfMonth().value, Wall(2010, 3, 31, 2, 30));
    EXPECT_EQ(CDateTime(Wall(2010, 3, 28, 2, 30)).FirstDayOfMonth().value, Wall(2010, 3, 1, 2, 30));
    EXPECT_EQ(CDateTime(Wall(2010, 3, 28, 2, 30)).LastDayOfMonth().value, Wall(2010, 3, 31, 2, 30));
}

TEST_P(ZonedDateTime, ToTmFillsTheRuntimeFields)
{
    std::tm tm{};
    tm.tm_gmtoff = 1234;  // left alone
    const CDateTime t(Wall(2010, 3, 14, 17, 45, 10));
    EXPECT_EQ(t.ToTm(&tm), &tm);
    // The runtime's fields count years from 1900 and months from 0, so 2010 is 110 and March is 2.
    EXPECT_EQ(tm.tm_year, 110);
    EXPECT_EQ(tm.tm_mon, 2);
    EXPECT_EQ(tm.tm_mday, 14);
    EXPECT_EQ(tm.tm_wday, 0);  // a Sunday
    // Days of the year count from 0 here: 31 in January, 28 in February and 13 whole days of March
    // make 72.
    EXPECT_EQ(tm.tm_yday, 72);
    EXPECT_EQ(tm.tm_hour, 17);
    EXPECT_EQ(tm.tm_min, 45);
    EXPECT_EQ(tm.tm_sec, 10);
    // On 14 March only New York has already changed its clocks; Berlin follows two weeks later.
    EXPECT_EQ(tm.tm_isdst, In("America/New_York") ? 1 : 0);
    EXPECT_EQ(tm.tm_gmtoff, 1234);

    std::tm* shared = CDateTime(Wall(2010, 7, 1, 9)).ToTm();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->tm_mon, 6);
    EXPECT_EQ(shared->tm_isdst, In("UTC") ? 0 : 1);
    // Without an argument ToTm fills one shared structure and returns the same pointer again. This
    // call overwrites the July result, so a caller that needs both must copy the first before
    // making the second call.
    EXPECT_EQ(CDateTime(Wall(1965, 5, 3)).ToTm(), shared);
    EXPECT_EQ(shared->tm_year, 65);
    EXPECT_EQ(shared->tm_wday, 1);
}

TEST_P(ZonedDateTime, OleDatesRoundTrip)
{
    struct {
        int64_t value;
        // Whole days count from 1899-12-30 and the fraction is the time of day. Before day 0 the
        // fraction still counts forward from midnight although the number is negative: 06:00 on 29
        // December 1899 is day -1 with a quarter written after it, -1.25, and not -0.75.
        double date;
    } cases[] = {
        {Wall(1899, 12, 30), 0.0},
        {Wall(1899, 12, 29, 6), -1.25},
        {Wall(1970, 1, 1), 25569.0},
        {Wall(2010, 1, 1), 40179.0},
        {Wall(2010, 3, 14, 18), 40251.75},
        {Wall(1965, 5, 3, 12), 23865.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        COleDateTime ole;
        // The status starts as Invalid to prove that a successful conversion sets it.
        ole.status = OleDateStatus::Invalid;
        CDateTime::ToOleDate(c.value, ole);
        EXPECT_EQ(ole.status, OleDateStatus::Valid);
        EXPECT_DOUBLE_EQ(ole.date, c.date);

        int64_t back = 0;
        // The result is delivered twice, as the return value and through the reference, and both
        // have to agree.
        EXPECT_EQ(CDateTime::FromOleDate(ole, back), c.value);
        EXPECT_EQ(back, c.value);
    }

    // The first valid day: its hours after midnight lie below -657434.
    COleDateTime first;
    CDateTime::ToOleDate(MakeLocalSeconds(100, 1, 1, 12, 0, 0), first);
    EXPECT_EQ(first.status, OleDateStatus::Valid);
    // Noon on the first day is -657434 with .5 after it. A plain lower limit of -657434 would
    // refuse it, so the range has to be checked on whole days.
    EXPECT_DOUBLE_EQ(first.date, -657434.5);

    COleDateTime outside;
    // The years 10000 and 50 lie just past and well before the accepted range, which starts at the
    // year 100.
    CDateTime::ToOleDate(Wall(10000, 1, 1), outside);
    EXPECT_EQ(outside.status, OleDateStatus::Invalid);
    CDateTime::ToOleDate(Wall(50, 6, 1), outside);
    EXPECT_EQ(outside.status, OleDateStatus::Invalid);

    // An invalid date goes through the calendar as fields of -1, without an error.
    const int64_t allMinusOne = MakeLocalSeconds(-1, -1, -1, -1, -1, -1);
    int64_t target = 5;
    // The number 40179.0 is a good date by itself, but the status decides, so it is ignored. In
    // the last check it is the other way round: the status says Valid, but 1e12 is out of range
    // and is treated like an invalid date.
    EXPECT_EQ(CDateTime::FromOleDate(COleDateTime{40179.0, OleDateStatus::Invalid}, target), allMinusOne);
    EXPECT_EQ(target, allMinusOne);
    EXPECT_EQ(CDateTime::FromOleDate(COleDateTime{1e12, OleDateStatus::Valid}, target), allMinusOne);
}

TEST(DateTimeZones, DaylightGapsAndOverlaps)
{
    {
        ScopedTimeZone zone("America/New_York");
        // 01:30 on 2010-11-07 happens twice; both instants read as the same local value.
        EXPECT_EQ(UtcToLocalSeconds(Wall(2010, 11, 7, 5, 30)), Wall(2010, 11, 7, 1, 30));
        EXPECT_EQ(UtcToLocalSeconds(Wall(2010, 11, 7, 6, 30)), Wall(2010, 11, 7, 1, 30));
        // Of the two instants, 05:30 and 06:30 UTC, this conversion picks the later one, which has
        // the standard offset of five hours. FirstInstantOf picks the earlier one for the same
        // clock time.
        EXPECT_EQ(LocalToUtcSeconds(Wall(2010, 11, 7, 1, 30)), Wall(2010, 11, 7, 6, 30));
        // A time in the gap converts with the standard offset.
        EXPECT_EQ(LocalToUtcSeconds(Wall(2010, 3, 14, 2, 30)), Wall(2010, 3, 14, 7, 30));

        // 02:30 on 2010-03-14 never shows: the calendar moves it on by the lost hour.
        EXPECT_EQ(MakeLocalSeconds(2010, 3, 14, 2, 30, 0), Wall(2010, 3, 14, 3, 30));
        // Stepping into the gap moves the time on by an hour, while stepping out of it keeps
        // 02:30, as the calendar step cases show.
        CDateTime t(Wall(2010, 3, 13, 2, 30));
        t.AddDays(1);
        EXPECT_EQ(t.value, Wall(2010, 3, 14, 3, 30));
        EXPECT_EQ(SecondsSince1904ToUtc(uint32_t(2082844800 + Wall(2010, 3, 14, 2, 30))), Wall(2010, 3, 14, 7, 30));
    }
    {
        ScopedTimeZone zone("Europe/Berlin");
        EXPECT_EQ(UtcToLocalSeconds(Wall(2010, 10, 31, 0, 30)), Wall(2010, 10, 31, 2, 30));
        EXPECT_EQ(UtcToLocalSeconds(Wall(2010, 10, 31, 1, 30)), Wall(2010, 10, 31, 2, 30));
        // The same rules hold east of UTC. Berlin's clock shows 02:30 at 00:30 and at 01:30 UTC,
        // and the later instant, one hour behind the clock, is chosen.
        EXPECT_EQ(LocalToUtcSeconds(Wall(2010, 10, 31, 2, 30)), Wall(2010, 10, 31, 1, 30));
        EXPECT_EQ(MakeLocalSeconds(2010, 3, 28, 2, 30, 0), Wall(2010, 3, 28, 3, 30));
        EXPECT_EQ(LocalToUtcSeconds(Wall(2010, 3, 28, 2, 30)), Wall(2010, 3, 28, 1, 30));
    }
}

// A month boundary that falls on the UTC instant 0 takes the zone's offset of
// that instant, not today's (both zones have moved their clocks since 1970).
TEST(DateTimeZones, MonthBoundaryAtTheEpochInstant)
{
    {
        ScopedTimeZone zone("Asia/Singapore");  // +07:30 then, +08:00 now
        // 07:30 on 1 January 1970 less seven and a half hours is exactly instant 0.
        // GetZoneOffsetAt reads 0 as the current moment, so finding the boundary's offset that way
        // would take today's eight hours and miss by half an hour.
        EXPECT_EQ(CDateTime(Wall(1970, 1, 20, 7, 30)).FirstDayOfMonth().value, Wall(1970, 1, 1, 7, 30));
    }
    {
        ScopedTimeZone zone("America/Anchorage");  // -10:00 then, -09:00 or -08:00 now
        // The same boundary is met from the other side: 14:00 on 31 December 1969, ten hours
        // behind UTC, is instant 0 as well.
        EXPECT_EQ(CDateTime(Wall(1969, 12, 15, 14)).LastDayOfMonth().value, Wall(1969, 12, 31, 14));
    }
}

TEST(DateTimeZones, ConversionsTakeAnExplicitZone)
{
    ScopedTimeZone zone("UTC");
    const auto berlin = CreateTimeZoneByID("Europe/Berlin");
    const auto newYork = CreateTimeZoneByID("America/New_York");
    // The default zone is UTC here, so an ignored zone argument would leave the hour at 12 in the
    // first two checks. The third, without the argument, does use the default.
    EXPECT_EQ(LocalToUtcSeconds(Wall(2010, 1, 1, 12), berlin.get()), Wall(2010, 1, 1, 11));
    EXPECT_EQ(UtcToLocalSeconds(Wall(2010, 7, 1, 12), newYork.get()), Wall(2010, 7, 1, 8));
    EXPECT_EQ(LocalToUtcSeconds(Wall(2010, 1, 1, 12)), Wall(2010, 1, 1, 12));
}

TEST(DateTimeZones, CalendarStaysGregorianUnderAnyLocale)
{
    ScopedTimeZone zone("Asia/Bangkok");
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    // Under a Thai locale ICU picks the Buddhist calendar unless told otherwise, and 2010 would
    // read as 2553.
    icu::Locale::setDefault(icu::Locale("th_TH"), status);
    const Fields f = Split(Wall(2010, 3, 14, 9));
    std::tm tm{};
    CDateTime(Wall(2010, 3, 14, 9)).ToTm(&tm);
    const int64_t made = MakeLocalSeconds(2010, 3, 14, 9, 0, 0);
    // The locale is put back before the comparisons, which work on values collected earlier, so a
    // failed check cannot leave Thai settings behind for other tests.
    icu::Locale::setDefault(saved, status);

    EXPECT_EQ(f.year, 2010);
    EXPECT_EQ(tm.tm_year, 110);
    EXPECT_EQ(made, Wall(2010, 3, 14, 9));
}

TEST(DateTimeZones, CreateByIdFallsBackToGmt)
{
    icu::UnicodeString id;
    EXPECT_EQ(CreateTimeZoneByID("Europe/Berlin")->getID(id), icu::UnicodeString("Europe/Berlin"));
    const auto unknown = CreateTimeZoneByID("No/Such_Zone");
    // An unknown name still yields a usable zone with offset 0 and not a null pointer, so a caller
    // that must detect a bad name has to compare ids.
    EXPECT_EQ(unknown->getID(id), icu::UnicodeString("GMT"));
    EXPECT_EQ(unknown->getRawOffset(), 0);
}

TEST(DateTimeZones, SelectAndRestoreTheDefaultZone)
{
    ScopedTimeZone zone("America/New_York");
    SelectTimeZone("Europe/Berlin");
    EXPECT_EQ(GetDefaultTimeZoneID(), "Europe/Berlin");
    EXPECT_EQ(GetZoneOffsetAt(1262304000), -3600);

    EXPECT_TRUE(SetDefaultTimeZoneByID("Asia/Tokyo"));
    EXPECT_EQ(GetDefaultTimeZoneID(), "Asia/Tokyo");

    EXPECT_TRUE(SetDefaultTimeZoneByID(""));
    // The zone that comes back is New York, the default in force when SelectTimeZone was called,
    // and neither Berlin, which it chose, nor Tokyo, which was set later.
    EXPECT_EQ(GetDefaultTimeZoneID(), "America/New_York");

    // An id ICU does not know is not reported: the zone becomes GMT.
    EXPECT_TRUE(SetDefaultTimeZoneByID("No/Such_Zone"));
    EXPECT_EQ(GetDefaultTimeZoneID(), "GMT");
    EXPECT_EQ(GetZoneOffsetAt(1278000000), 0);

    // An empty choice at start-up keeps the zone and remembers it.
    ScopedTimeZone::Apply("Europe/Berlin");
    SelectTimeZone("");
    EXPECT_EQ(GetDefaultTimeZoneID(), "Europe/Berlin");
    SetDefaultTimeZoneByID("UTC");
    SetDefaultTimeZoneByID("");
    EXPECT_EQ(GetDefaultTimeZoneID(), "Europe/Berlin");
}

// What the calendar work makes of New York's 2010 spring-forward gap
// (02:30 on March 14) and of a July noon, in the current default zone.
struct ZoneReading {
    // The first five values differ between a zone with New York's gap and one without it. The last
    // is the same in both and shows that going back over the change keeps the time of day.
    int julyDst;
    int gapTmHour;
    int32_t gapSplitHour;
    int64_t gapMade;
    int64_t steppedIntoGap;
    int64_t firstOfGapMonth;
    // The generated comparison covers all members, so one check compares a complete reading.
    bool operator==(const ZoneReading&) const = default;
};

ZoneReading ReadZone()
{
    const int64_t gap = Wall(2010, 3, 14, 2, 30);
    ZoneReading r{};
    std::tm tm{};
    // The same structure is reused by the next line, so the field needed from it is taken out at
    // once.
    r.julyDst = CDateTime(Wall(2010, 7, 1, 12)).ToTm(&tm)->tm_isdst;
    r.gapTmHour = CDateTime(gap).ToTm(&tm)->tm_hour;
    r.gapSplitHour = Split(gap).hour;
    r.gapMade = MakeLocalSeconds(2010, 3, 14, 2, 30, 0);
    // The step starts on the day before the gap, when 02:30 exists, and lands in it. New York
    // makes 03:30 of this and UTC keeps 02:30.
    CDateTime step(Wall(2010, 3, 13, 2, 30));
    step.AddDays(1);
    r.steppedIntoGap = step.value;
    r.firstOfGapMonth = CDateTime(Wall(2010, 3, 20, 2, 30)).FirstDayOfMonth().value;
    return r;
}

TEST(DateTimeZones, ReplacedDefaultZoneIsSeenOnTheNextCall)
{
    const int64_t gap = Wall(2010, 3, 14, 2, 30);
    const int64_t later = Wall(2010, 3, 14, 3, 30);
    // In New York the July flag is 1 and a time in the gap reads as hour 3; without daylight time
    // the flag is 0 and hour 2 stays. If a calendar kept from an earlier zone were used again, the
    // reading would match the wrong one of these two.
    const ZoneReading newYork{1, 3, 3, later, later, Wall(2010, 3, 1, 2, 30)};
    const ZoneReading noDaylight{0, 2, 2, gap, gap, Wall(2010, 3, 1, 2, 30)};

    ScopedTimeZone zone("America/New_York");
    EXPECT_EQ(ReadZone(), newYork);
    SetDefaultTimeZoneByID("UTC");
    EXPECT_EQ(ReadZone(), noDaylight);
    SetDefaultTimeZoneByID("America/New_York");
    EXPECT_EQ(ReadZone(), newYork);

    // A zone under the same id with other rules is another zone.
    AdoptDefaultTimeZone(new icu::SimpleTimeZone(-5 * 3600 * 1000, "America/New_York"));
    // The id is still America/New_York but the rules have no daylight time. Calendars remembered
    // by id alone would still answer with the gap, so the comparison has to take in the rules as
    // well.
    EXPECT_EQ(ReadZone(), noDaylight);
    ScopedTimeZone::Apply("America/New_York");
    EXPECT_EQ(ReadZone(), newYork);

    // A thread that read the zone before sees it replaced by another thread.
    std::promise<void> read;
    // The two promises fix the order: the reader converts, this thread replaces the zone, and the
    // reader converts again. Both must exist until the reader has been joined, since it refers to
    // them.
    std::promise<void> replaced;
    std::optional<ZoneReading> before;
    std::optional<ZoneReading> after;
    std::thread reader([&] {
        before = ReadZone();
        read.set_value();
        // The wait has a limit, so a stuck test ends. On a timeout the second reading stays empty
        // and the check after the join fails.
        if (replaced.get_future().wait_for(TestWait()) == std::future_status::ready)
            after = ReadZone();
    });
    const bool readFirst = read.get_future().wait_for(TestWait()) == std::future_status::ready;
    SetDefaultTimeZoneByID("UTC");
    replaced.set_value();
    // The join comes before the ASSERT, which may return from the test: destroying a thread that
    // is still joinable ends the program. It also makes both readings visible here without a lock.
    reader.join();
    ASSERT_TRUE(readFirst && before && after);
    EXPECT_EQ(*before, newYork);
    EXPECT_EQ(*after, noDaylight);
}

// Each thread converts with calendars of its own; two threads at once get
// what one thread gets alone.
TEST(DateTimeZones, ThreadsConvertAtOnce)
{
    ScopedTimeZone zone("Europe/Berlin");
    struct Converted {
        std::tm tm;
        int64_t made;
        int64_t nextMonth;
        int64_t lastDay;
        std::string text;
        bool operator==(const Converted& o) const
        {
            // Of the runtime structure only the fields that follow from the time are compared;
            // byte-wise comparison would also see padding.
            return made == o.made && nextMonth == o.nextMonth && lastDay == o.lastDay && text == o.text
                   && tm.tm_year == o.tm.tm_year && tm.tm_yday == o.tm.tm_yday && tm.tm_hour == o.tm.tm_hour
                   && tm.tm_min == o.tm.tm_min && tm.tm_isdst == o.tm.tm_isdst;
        }
    };
    // Every 97 minutes and 13 seconds across 2010 and 2011, both daylight changes included.
    std::vector<int64_t> times;
    // The step of 5833 seconds gives 10813 times and shares no rhythm with hours or days, so the
    // minutes and seconds vary along the way. These are clock values, so some may fall in the hour
    // that Berlin skips.
    for (int64_t t = Wall(2010, 1, 1); t < Wall(2012, 1, 1); t += 97 * 60 + 13)
        times.push_back(t);
    const auto convertAll = [&times](bool backwards) {
        std::vector<Converted> out(times.size());
        for (size_t n = 0; n < times.size(); ++n) {
            // A result is stored at the index of its input whatever the direction, so the backward
            // run can be compared with the forward one element by element.
            const size_t i = backwards ? times.size() - 1 - n : n;
            Converted& c = out[i];
            const CDateTime t(times[i]);
            t.ToTm(&c.tm);
            // The runtime fields are turned back into calendar numbers, with 1900 added to the
            // year and 1 to the month. A time in the gap has already been moved on by ToTm and
            // stays there.
            c.made = MakeLocalSeconds(c.tm.tm_year + 1900, c.tm.tm_mon + 1, c.tm.tm_mday, c.tm.tm_hour,
                                      c.tm.tm_min, c.tm.tm_sec);
            CDateTime next = t;
            next.AddMonths(1);
            c.nextMonth = next.value;
            c.lastDay = t.LastDayOfMonth().value;
            c.text = t.FormatDateTime("%Y-%m-%d %H:%M:%S", false);
        }
        return out;
    };
    // The reference run is finished before any other thread starts.
    const std::vector<Converted> expected = convertAll(false);
    ASSERT_EQ(expected.front().text, "2010-01-01 00:00:00");

    std::vector<Converted> forwards;
    std::vector<Converted> backwards;
    // The threads share only the list of times, which nobody changes now, and each fills a vector
    // of its own. Running in opposite directions, they mostly work on different dates at the same
    // moment, so a calendar shared by mistake would mix them up.
    std::thread a([&] { forwards = convertAll(false); });
    std::thread b([&] { backwards = convertAll(true); });
    a.join();
    b.join();
    EXPECT_TRUE(forwards == expected);
    EXPECT_TRUE(backwards == expected);
}

TEST(DateTimeZones, DisplayNames)
{
    ScopedTimeZone zone("America/New_York");
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    const std::string shortName = GetTimeZoneDisplayName(true);
    const std::string longName = GetTimeZoneDisplayName(false);

    // A default zone that ICU cannot name by its id is reported by its short name.
    AdoptDefaultTimeZone(icu::TimeZone::getUnknown().clone());
    const std::string unknownId = GetDefaultTimeZoneID();
    const std::string unknownShort = GetTimeZoneDisplayName(true);
    icu::Locale::setDefault(saved, status);

    // The name depends on the season in which the test runs. The short name decides which one it
    // is, and the long name then has to agree with it.
    const bool summer = shortName == "EDT";
    EXPECT_TRUE(shortName == "EST" || summer) << shortName;
    EXPECT_EQ(longName, summer ? "Eastern Daylight Time" : "Eastern Standard Time");
    EXPECT_EQ(unknownId, unknownShort);
    EXPECT_NE(unknownId, "Etc/Unknown");
}

TEST(DateTime, ArithmeticIsPlainSeconds)
{
    const CDateTime t(1000);
    EXPECT_EQ((t + 5).value, 1005);
    EXPECT_EQ((t - 5).value, 995);
    // An unsigned operand above the signed 32-bit range must be widened as it is: squeezed into a
    // signed 32-bit value, 4000000000 would turn negative and the sum would go back in time.
    EXPECT_EQ((t + uint32_t{4000000000u}).value, 4000001000);
    EXPECT_EQ((t - uint32_t{4000000000u}).value, 1000 - 4000000000LL);
    EXPECT_EQ((t + int64_t{-2000}).value, -1000);
    EXPECT_EQ(CDateTime(50) - t, -950);

    CDateTime u(10);
    (u += 20) -= 5;
    // The chained line gives 10 + 20 - 5 = 25 only if += returns the object itself. With a
    // returned copy the subtraction would be lost and 30 would remain.
    EXPECT_EQ(u.value, 25);

    // Wraps as two's complement instead of overflowing.
    CDateTime top(INT64_MAX);
    top += 1;
    EXPECT_EQ(top.value, INT64_MIN);
    EXPECT_EQ((CDateTime(INT64_MIN) - int64_t{1}).value, INT64_MAX);

    EXPECT_TRUE(CDateTime(3) <= CDateTime(3));
    EXPECT_TRUE(CDateTime(-3) <= CDateTime(3));
    EXPECT_FALSE(CDateTime(4) <= CDateTime(3));
    EXPECT_TRUE(CDateTime(7) == CDateTime(7));
    EXPECT_FALSE(CDateTime(7) == CDateTime(8));
}

TEST(DateTime, Split1904SecondsWithoutCalendar)
{
    struct {
        uint32_t seconds;
        // The cases walk along the four-year cycle of 1461 days that starts with a leap year. Day
        // 425 is the 366 days of 1904 plus 59, so it is 1 March 1905, and day 1460 is the last day
        // before the cycle begins again.
        Fields expected;
        int32_t dayOfYear;
    } cases[] = {
        {0, {1904, 1, 1, 0, 0, 0}, 0},  // (d - 1) / 365 must be 0 here, not a wrapped unsigned value
        {86399, {1904, 1, 1, 23, 59, 59}, 0},
        {59 * 86400, {1904, 2, 29, 0, 0, 0}, 59},
        {365 * 86400 + 86399, {1904, 12, 31, 23, 59, 59}, 365},
        {366 * 86400, {1905, 1, 1, 0, 0, 0}, 0},
        {425 * 86400, {1905, 3, 1, 0, 0, 0}, 59},
        {1460 * 86400, {1907, 12, 31, 0, 0, 0}, 364},
        {1461 * 86400, {1908, 1, 1, 0, 0, 0}, 0},
        {2082844800u, {1970, 1, 1, 0, 0, 0}, 0},
        {2082844800u + 1262304000u, {2010, 1, 1, 0, 0, 0}, 0},
        {4294967295u, {2040, 2, 6, 6, 28, 15}, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        Fields f{};
        // The value starts at -1 because 0 is a correct answer for 1 January and would hide a
        // result that was not written.
        int32_t dayOfYear = -1;
        Split1904Seconds(c.seconds, f.year, f.month, f.day, f.hour, f.minute, f.second, &dayOfYear);
        EXPECT_EQ(f.year, c.expected.year);
        EXPECT_EQ(f.month, c.expected.month);
        EXPECT_EQ(f.day, c.expected.day);
        EXPECT_EQ(f.hour, c.expected.hour);
        EXPECT_EQ(f.minute, c.expected.minute);
        EXPECT_EQ(f.second, c.expected.second);
        EXPECT_EQ(dayOfYear, c.dayOfYear);
    }

    // Every day of the 32-bit range against the standard library's calendar.
    using namespace std::chrono;
    const sys_days epoch{1904y / January / 1};
    // The range holds days 0 to 49710, and the largest product, 4294944000, still fits into 32
    // bits. Every fourth year in it is a leap year, since 2000 is one and neither 1900 nor 2100 is
    // reached.
    for (uint32_t dayIndex = 0; dayIndex <= 4294967295u / 86400u; ++dayIndex) {
        Fields f{};
        Split1904Seconds(dayIndex * 86400u, f.year, f.month, f.day, f.hour, f.minute, f.second);
        const year_month_day ymd{epoch + days{dayIndex}};
        // ASSERT stops at the first wrong day, as one slip in the calendar would usually shift all
        // the days after it.
        ASSERT_EQ(f.year, int(ymd.year())) << dayIndex;
        ASSERT_EQ(f.month, int(unsigned(ymd.month()))) << dayIndex;
        ASSERT_EQ(f.day, int(unsigned(ymd.day()))) << dayIndex;
        ASSERT_EQ(f.hour, 0) << dayIndex;
    }
}

}  // namespace

namespace {

// The instant of a UTC wall-clock reading.
int64_t Instant(int year, int month, int day, int hour = 0, int minute = 0)
{
    // UTC shows its own count of seconds, so the same arithmetic serves. Instants and clock values
    // are both plain int64_t and the compiler will not catch a mix-up; the two names keep them
    // apart in the tables below.
    return Wall(year, month, day, hour, minute);
}

}  // namespace

// A span of clock time starts at the first instant the clock shows its start:
// the first copy of a time that comes twice, the end of a skip over it.
TEST(DateTimeZones, FirstInstantOfAClockTime)
{
    struct Case {
        const char* zone;
        // This is a clock value, while the next field is a real instant. Havana's clock goes back
        // at 05:00 UTC: 00:59 is first shown at 04:59, but 01:00 only at 06:00, because the first
        // pass returns to midnight before reaching it.
        int64_t local;
        int64_t first;
    };
    const Case cases[] = {
        // Midnight comes twice: back from 1:00 to 0:00.
        {"America/Havana", Wall(2027, 11, 7), Instant(2027, 11, 7, 4)},
        {"America/Havana", Wall(2027, 11, 7, 0, 59), Instant(2027, 11, 7, 4, 59)},
        {"America/Havana", Wall(2027, 11, 7, 1), Instant(2027, 11, 7, 6)},
        {"Atlantic/Azores", Wall(2027, 10, 31), Instant(2027, 10, 31)},
        {"America/New_York", Wall(2010, 11, 7, 1, 30), Instant(2010, 11, 7, 5, 30)},
        // Skipped: the span starts where the skip ends.
        {"America/Santiago", Wall(2027, 9, 5), Instant(2027, 9, 5, 4)},
        {"America/Santiago", Wall(2027, 9, 5, 0, 30), Instant(2027, 9, 5, 4)},
        {"America/New_York", Wall(2010, 3, 14, 2, 30), Instant(2010, 3, 14, 7)},
        {"Pacific/Apia", Wall(2011, 12, 30, 12), Instant(2011, 12, 30, 10)},
        // Elsewhere the clock time's one instant.
        {"Asia/Kolkata", Wall(2027, 11, 7), Instant(2027, 11, 6, 18, 30)},
        {"America/Havana", Wall(2027, 11, 8), Instant(2027, 11, 8, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.local));
        ScopedTimeZone zone(c.zone);
        // For a skipped time this differs from LocalToUtcSeconds: New York's 02:30 on 14 March
        // 2010 gives 07:00 UTC, the moment of the change, and not 07:30.
        EXPECT_EQ(FirstInstantOf(c.local), c.first);
        const std::unique_ptr<icu::TimeZone> other(icu::TimeZone::createTimeZone(c.zone));
        // With the default moved to Kathmandu, 5:45 ahead of UTC, a call that looked at the
        // default instead of the zone passed in would miss the expected instant.
        ScopedTimeZone elsewhere("Asia/Kathmandu");
        EXPECT_EQ(FirstInstantOf(c.local, other.get()), c.first);
    }
}

// A span of instants ends on the clock at its end instant's reading, but
// where a change at that instant moves the reading across midnight: there at
// the reading just before it, so that the span ends on the day it runs in.
// It is written ending at the reading of its end instant (ShownEndOf), but
// where midnight is skipped, whose 12:00 AM is the same instant.
TEST(DateTimeZones, ClockEndOfASpan)
{
    struct Case {
        const char* title;
        const char* zone;
        int64_t start;
        int64_t end;
        // The last two fields differ only where midnight comes twice. Havana's span from 04:30 to
        // 05:00 UTC starts at 00:30, and its end reads 00:00, before the start; the clock end is
        // therefore 01:00, the reading the first pass ran up to, while the written end stays
        // 00:00.
        int64_t clockEnd;
        int64_t shownEnd;
    };
    const Case cases[] = {
        {"to a skipped midnight", "America/Santiago", Instant(2027, 9, 5, 3), Instant(2027, 9, 5, 4), Wall(2027, 9, 5),
         Wall(2027, 9, 5)},
        {"past a skipped midnight", "America/Santiago", Instant(2027, 9, 5, 3), Instant(2027, 9, 5, 5),
         Wall(2027, 9, 5, 2), Wall(2027, 9, 5, 2)},
        {"of no length at a skipped midnight", "America/Santiago", Instant(2027, 9, 5, 4), Instant(2027, 9, 5, 4),
         Wall(2027, 9, 5, 1), Wall(2027, 9, 5, 1)},
        {"to a skipped day", "Pacific/Apia", Instant(2011, 12, 30, 9), Instant(2011, 12, 30, 10), Wall(2011, 12, 30),
         Wall(2011, 12, 30)},
        {"from the first midnight to the second", "America/Havana", Instant(2027, 11, 7, 4, 30), Instant(2027, 11, 7, 5),
         Wall(2027, 11, 7, 1), Wall(2027, 11, 7)},
        {"from the evening before to the second midnight", "Atlantic/Azores", Instant(2027, 10, 30, 23),
         Instant(2027, 10, 31, 1), Wall(2027, 10, 31, 1), Wall(2027, 10, 31)},
        {"to the first of two midnights", "America/Havana", Instant(2027, 11, 7, 3), Instant(2027, 11, 7, 4),
         Wall(2027, 11, 7), Wall(2027, 11, 7)},
        {"into the second copy of the hour", "America/Havana", Instant(2027, 11, 7, 4, 45), Instant(2027, 11, 7, 5, 15),
         Wall(2027, 11, 7, 0, 15), Wall(2027, 11, 7, 0, 15)},
        // A change within the day keeps the reading after it.
        {"to a skipped 2:00", "America/New_York", Instant(2026, 3, 8, 6), Instant(2026, 3, 8, 7), Wall(2026, 3, 8, 3),
         Wall(2026, 3, 8, 3)},
        {"to the second 1:00", "America/New_York", Instant(2026, 11, 1, 4, 30), Instant(2026, 11, 1, 6),
         Wall(2026, 11, 1, 1), Wall(2026, 11, 1, 1)},
        {"to a midnight", "Asia/Kolkata", Instant(2027, 11, 6, 17, 30), Instant(2027, 11, 6, 18, 30), Wall(2027, 11, 7),
         Wall(2027, 11, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + ", " + c.title);
        ScopedTimeZone zone(c.zone);
        // At Santiago's skipped midnight the end instant reads 01:00 on the 5th, though the span
        // ran only on the 4th, so it ends at 00:00. A span of no length at that instant has not
        // run on the 4th and keeps 01:00.
        EXPECT_EQ(ClockEndOf(c.start, c.end), c.clockEnd);
        // The expected clock end is passed in, not the computed one, so an error in ClockEndOf
        // does not show up here a second time.
        EXPECT_EQ(ShownEndOf(c.clockEnd, c.end), c.shownEnd);
        const std::unique_ptr<icu::TimeZone> other(icu::TimeZone::createTimeZone(c.zone));
        ScopedTimeZone elsewhere("Asia/Kathmandu");
        EXPECT_EQ(ClockEndOf(c.start, c.end, other.get()), c.clockEnd);
    }
}

// A date belongs to the calendar even where the clock skipped it whole, but
// holds no moment: an occurrence running across it does not meet it; one
// that starts or ends on a date meets that date.
TEST(DateTimeZones, AnOccurrenceMeetsADateTheClockShows)
{
    struct Case {
        const char* title;
        const char* zone;
        // Start, end and day are clock values, and day is the midnight that opens the date. The
        // end is not part of the occurrence, except that one of no length still meets the date it
        // stands on.
        int64_t start;  // on the clock
        int64_t end;
        int64_t day;
        bool meets;
    };
    const Case cases[] = {
        {"across the skipped date", "Pacific/Apia", Wall(2011, 12, 29, 23), Wall(2011, 12, 31, 1),
         Wall(2011, 12, 30), false},
        {"on the day before it", "Pacific/Apia", Wall(2011, 12, 29, 23), Wall(2011, 12, 31, 1), Wall(2011, 12, 29),
         true},
        {"on the day after it", "Pacific/Apia", Wall(2011, 12, 29, 23), Wall(2011, 12, 31, 1), Wall(2011, 12, 31),
         true},
        {"days around it", "Pacific/Apia", Wall(2011, 12, 28, 12), Wall(2012, 1, 1, 12), Wall(2011, 12, 30), false},
        {"across a date a year later", "Pacific/Apia", Wall(2012, 12, 29, 23), Wall(2012, 12, 31, 1),
         Wall(2012, 12, 30), true},
        {"across a skipped midnight", "America/Santiago", Wall(2027, 9, 4, 23), Wall(2027, 9, 6, 1), Wall(2027, 9, 5),
         true},
        {"across a midnight that comes twice", "America/Havana", Wall(2027, 11, 6, 23), Wall(2027, 11, 8, 1),
         Wall(2027, 11, 7), true},
        {"ending at its midnight", "Asia/Kolkata", Wall(2027, 11, 6, 23), Wall(2027, 11, 7), Wall(2027, 11, 7), false},
        {"of no length at its midnight", "Asia/Kolkata", Wall(2027, 11, 7), Wall(2027, 11, 7), Wall(2027, 11, 7),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + ", " + c.title);
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(OccurrenceMeetsDate(c.start, c.end, c.day), c.meets);
        // A date that is not met either has no moments or begins at or after the end of the
        // occurrence. In the Kolkata case the end equals the date's midnight, so the date exists
        // although it is not met; Apia's 30 December 2011 lies before the end and has no moments.
        EXPECT_EQ(DateHasMoments(c.day), c.meets || c.end <= c.day);
    }
}

// A date the clock skipped whole reads as its own date of the calendar;
// a time the clock skipped within a date still reads as the clock shows it.
TEST(DateTimeZones, ADateTheClockSkippedReadsAsItself)
{
    struct Case {
        const char* zone;
        int64_t local;
        const char* text;
        // Sunday is 0. The weekday is checked beside the text because the two come from different
        // calls and must agree on the date.
        int weekday;
    };
    const Case cases[] = {
        {"Pacific/Apia", Wall(2011, 12, 30), "2011-12-30 00:00", 5},
        {"Pacific/Apia", Wall(2011, 12, 30, 13, 45), "2011-12-30 13:45", 5},
        {"Pacific/Apia", Wall(2011, 12, 30, 23, 59), "2011-12-30 23:59", 5},
        {"Pacific/Apia", Wall(2011, 12, 31), "2011-12-31 00:00", 6},
        {"Pacific/Apia", Wall(2011, 12, 29, 23, 59), "2011-12-29 23:59", 4},
        {"America/Santiago", Wall(2027, 9, 5, 0, 30), "2027-09-05 01:30", 0},
        {"America/New_York", Wall(2027, 3, 14, 2, 30), "2027-03-14 03:30", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        ScopedTimeZone zone(c.zone);
        std::tm fields{};
        // Moving on by the skipped span, as happens within a day, would carry Apia's 30 December a
        // full 24 hours to Saturday the 31st. Such a date keeps its own fields and stays a Friday,
        // while New York's 02:30 still becomes 03:30.
        CDateTime(c.local).ToTm(&fields);
        EXPECT_EQ(CDateTime(c.local).FormatDateTime("%Y-%m-%d %H:%M", false), c.text);
        EXPECT_EQ(fields.tm_wday, c.weekday);
    }
}

// For every minute around every change of the sweep's zones (or each year's
// start where there is none), and the first and last minutes of its days: FirstInstantOf gives an instant whose clock shows that
// time or later, the clock showed an earlier time the second before, and no
// earlier instant shows that time.
TEST(DateTimeZones, FirstInstantOfIsTheFirstAtOrPastTheClockTime)
{
    // The variable counts as set whatever its value. The full sweep covers 1990 to 2039 minute by
    // minute; the usual one covers 2010 to 2027 in steps of five minutes, the last year being
    // excluded in both.
    const bool full = std::getenv("QUENDRA_FULL_SWEEP") != nullptr;
    const char* const zones[] = {"America/New_York", "Asia/Kolkata",    "America/Santiago", "Australia/Lord_Howe",
                                 "America/Havana",   "Atlantic/Azores", "Australia/Sydney", "Pacific/Apia",
                                 "Asia/Kathmandu",   "Africa/Casablanca"};
    const int firstYear = full ? 1990 : 2010;
    const int lastYear = full ? 2040 : 2028;
    for (const char* name : zones) {
        ScopedTimeZone zone(name);
        const std::unique_ptr<icu::TimeZone> here(icu::TimeZone::createDefault());
        std::vector<int64_t> changes;
        {
            // Only ICU's BasicTimeZone can list its changes, so the cast has to succeed before the
            // loop may use it. The pointer is borrowed from the zone object above, which has to
            // stay alive.
            const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(here.get());
            ASSERT_NE(basic, nullptr) << name;
            icu::TimeZoneTransition change;
            UDate at = double(Instant(firstYear, 1, 1)) * 1000.0;
            // ICU counts in milliseconds. The false asks for a change strictly after the given
            // time; if the time itself counted, the loop would find the same change again and
            // never move on.
            while (basic->getNextTransition(at, false, change) && change.getTime() < double(Instant(lastYear, 1, 1)) * 1000.0) {
                at = change.getTime();
                changes.push_back(static_cast<int64_t>(at / 1000.0));
            }
        }
        // A zone that keeps its offset: the first instants of its years.
        const bool keepsItsOffset = changes.empty();
        // The flag is taken before the loop because the loop fills the list it was derived from.
        // Testing the list directly would stop after the first year.
        for (int year = firstYear; keepsItsOffset && year < lastYear; ++year)
            changes.push_back(LocalToUtcSeconds(MakeLocalSeconds(year, 1, 1, 0, 0, 0)));
        for (const int64_t change : changes) {
            // This is the clock just after the change, cut down to a whole minute.
            const int64_t local = UtcToLocalSeconds(change) / 60 * 60;
            const int64_t midnight = FloorDiv(local, 86400) * 86400;
            std::vector<int64_t> times = {midnight, midnight + 86400, midnight - 60};
            // Ninety minutes to each side cover a skipped or repeated hour and some ordinary time
            // around it. For a skip from 02:00 to 03:00 the times run from 01:30 to 04:30.
            for (int64_t minute = -90; minute <= 90; minute += full ? 1 : 5)
                times.push_back(local + minute * 60);
            for (const int64_t time : times) {
                const int64_t first = FirstInstantOf(time);
                SCOPED_TRACE(std::string(name) + ": clock " + CDateTime(time).FormatDateTime("%Y-%m-%d %H:%M", false) +
                             ", instant " + std::to_string(first));
                // These two checks show that the clock crosses the wanted time at this instant,
                // but not that it does so for the first time. For Havana's repeated 00:30 the
                // second instant, 05:30 UTC, would pass them too, since the clock shows 00:29:59
                // one second earlier.
                ASSERT_GE(UtcToLocalSeconds(first), time);
                ASSERT_LT(UtcToLocalSeconds(first - 1), time);
                // The offsets in force around the result are used to look for another instant with
                // the same reading. If 05:30 UTC had been returned for Havana's 00:30, the offset
                // one hour earlier, minus four hours, would lead to 04:30 UTC.
                for (const int64_t near : {first - 2 * 86400, first - 86400, first - 3600, first + 3600, first + 86400}) {
                    const int64_t copy = time - (UtcToLocalSeconds(near) - near);
                    // A neighbouring offset may not apply at the instant computed from it, so the
                    // candidate counts only if the clock really shows the time there. For a
                    // skipped time no candidate does, and the two checks above decide alone.
                    if (UtcToLocalSeconds(copy) == time) {
                        ASSERT_LE(first, copy);
                    }
                }
            }
        }
    }
}
