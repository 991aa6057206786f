/*
 * Checks the conversion between calendar fields and OLE dates, which are doubles counting days
 * from 30 December 1899 with the time of day as the fraction. One table is run in both directions;
 * further tests cover rounding to whole seconds and the refusal of bad fields and of dates outside
 * the years 100 to 9999. Outputs start with a value the conversion could not give there, so a
 * missing or unwanted write shows.
 */
#include "platform/OleDate.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Sets neither dayOfWeek nor milliseconds. The conversion back is expected to fill them in, and
// the tests compare them apart from these fields.
SystemTime Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    SystemTime t;
    t.year = uint16_t(year);
    t.month = uint16_t(month);
    t.day = uint16_t(day);
    t.hour = uint16_t(hour);
    t.minute = uint16_t(minute);
    t.second = uint16_t(second);
    return t;
}

struct OleCase {
    SystemTime time;
    int dayOfWeek;
    double date;
};

// For a negative date the whole part picks the day and the fraction, without its sign, the time on
// it. So -1.25 is day -1, 29 December, plus 0.25 of a day, 06:00; plain addition would give 18:00
// on the 28th. dayOfWeek counts from Sunday as 0, so Thursday 1 January 1970 has 4.
const OleCase kCases[] = {
    {Make(1899, 12, 30), 6, 0.0},
    {Make(1899, 12, 30, 12), 6, 0.5},
    {Make(1899, 12, 29, 6), 5, -1.25},  // before the epoch the fraction still runs forward
    {Make(1899, 12, 28, 18), 4, -2.75},
    {Make(1900, 1, 1), 1, 2.0},
    {Make(1970, 1, 1), 4, 25569.0},
    {Make(2010, 1, 1, 12), 5, 40179.5},
    {Make(2012, 2, 29, 6, 30, 0), 3, 40968.0 + 6.5 / 24},
    {Make(100, 1, 1), 5, -657434.0},
    {Make(100, 1, 1, 12), 5, -657434.5},  // the first day's later hours lie below its midnight
    {Make(100, 1, 1, 23, 59, 59), 5, -657434.0 - 86399.0 / 86400},
    {Make(9999, 12, 31, 23, 59, 59), 5, 2958465.0 + 86399.0 / 86400},
};

TEST(OleDate, ConvertsBothWays)
{
    for (const OleCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.time.year << '-' << c.time.month << '-' << c.time.day);
        double date = 99.0;
        ASSERT_TRUE(SystemTimeToOleDate(c.time, date));
        EXPECT_DOUBLE_EQ(date, c.date);

        SystemTime back;
        ASSERT_TRUE(OleDateToSystemTime(c.date, back));
        EXPECT_EQ(back.year, c.time.year);
        EXPECT_EQ(back.month, c.time.month);
        EXPECT_EQ(back.day, c.time.day);
        EXPECT_EQ(back.hour, c.time.hour);
        EXPECT_EQ(back.minute, c.time.minute);
        EXPECT_EQ(back.second, c.time.second);
        EXPECT_EQ(back.dayOfWeek, c.dayOfWeek);
        EXPECT_EQ(back.milliseconds, 0);
    }
}

TEST(OleDate, RoundsToTheNearestSecond)
{
    // The last case is day -1, 29 December, at 23:59:59.8. Rounding up carries into 30 December,
    // so the result is day 0 although the input lies near -2.
    struct {
        double date;
        SystemTime expected;
    } cases[] = {
        {0.5 + 0.4 / 86400, Make(1899, 12, 30, 12, 0, 0)},
        {0.5 + 0.6 / 86400, Make(1899, 12, 30, 12, 0, 1)},
        {1.0 - 0.2 / 86400, Make(1899, 12, 31, 0, 0, 0)},  // carries into the next day
        {-0.5, Make(1899, 12, 30, 12, 0, 0)},               // -0.5 reads as 0.5
        {-1.0 - (86400 - 0.2) / 86400, Make(1899, 12, 30, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        SystemTime t;
        ASSERT_TRUE(OleDateToSystemTime(c.date, t));
        EXPECT_EQ(t.year, c.expected.year);
        EXPECT_EQ(t.month, c.expected.month);
        EXPECT_EQ(t.day, c.expected.day);
        EXPECT_EQ(t.hour, c.expected.hour);
        EXPECT_EQ(t.minute, c.expected.minute);
        EXPECT_EQ(t.second, c.expected.second);
    }
}

TEST(OleDate, RefusesFieldsOutOfRange)
{
    // The leap year rule is covered from both sides: 1900 divides by 100 but not by 400 and has no
    // 29 February, while 2000 divides by 400 and is accepted below.
    const SystemTime bad[] = {
        Make(99, 12, 31),  Make(10000, 1, 1), Make(2010, 0, 1),        Make(2010, 13, 1),
        Make(2010, 1, 0),  Make(2010, 2, 29), Make(1900, 2, 29),       Make(2010, 4, 31),
        Make(2010, 1, 1, 24), Make(2010, 1, 1, 0, 60), Make(2010, 1, 1, 0, 0, 60),
    };
    for (const SystemTime& t : bad) {
        SCOPED_TRACE(testing::Message() << t.year << '-' << t.month << '-' << t.day << ' ' << t.hour << ':'
                                        << t.minute << ':' << t.second);
        double date = 7.0;
        EXPECT_FALSE(SystemTimeToOleDate(t, date));
        // A refused conversion must leave the caller's variable as it was.
        EXPECT_EQ(date, 7.0);
    }
    double leap = 0;
    EXPECT_TRUE(SystemTimeToOleDate(Make(2000, 2, 29), leap));
}

TEST(OleDate, RefusesDatesOutsideTheValidSpan)
{
    // The valid days run from -657434 (1 January 100) to 2958465 (31 December 9999), so the whole
    // numbers here are one day beyond either end. The last entry starts on a valid day but is
    // 23:59:59.6, so the range has to hold after rounding too.
    const double bad[] = {
        -657435.0,
        -657435.0 - 0.5,
        2958466.0,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        2958465.0 + 86399.6 / 86400,  // rounds into the year 10000
    };
    for (double date : bad) {
        SCOPED_TRACE(date);
        // Year 1 lies below the valid span, so no successful conversion could produce it.
        SystemTime t = Make(1, 2, 3);
        EXPECT_FALSE(OleDateToSystemTime(date, t));
        EXPECT_EQ(t.year, 1);
    }
}

}  // namespace
