// The column views' arithmetic: pane texts, usable times, grid heights, the
// heading date, busy counts and the fitting of stored window placements.
#include <gtest/gtest.h>

#include "platform/Locale.h"
#include "views/ColumnView.h"
#include "views/ScheduleFrame.h"

namespace {

TEST(ColumnViewZoomPane, IncrementsReadAsMinutesHoursOrBoth)
{
    const std::pair<int32_t, const char*> cases[] = {
        {300, "5min"}, {2700, "45min"}, {3600, "1hr"}, {10800, "3hr"}, {5400, "1hr 30min"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(ZoomPaneText(seconds), text) << seconds;
}

TEST(ColumnViewTimes, UnusableStoredValuesGiveUsableOnes)
{
    struct Case {
        int64_t start, end;
        int32_t increment, zoom;
        ColumnTimes expected;
    };
    const Case cases[] = {
        {28800, 72000, 900, 2, {28800, 72000, 900, 2}},
        {28800, 72000, 0, 0, {28800, 72000, 900, 1}},        // no divisor of zero
        {50000, 50000, 1800, 9, {0, 86400, 1800, 6}},        // empty day: the whole day
        {-3600, 90000, -60, 1, {0, 86400, 900, 1}},          // outside the day
        {72000, 28800, 3600, 1, {0, 86400, 3600, 1}},        // inverted
    };
    for (const Case& c : cases) {
        const ColumnTimes times = SaneColumnTimes(c.start, c.end, c.increment, c.zoom);
        EXPECT_EQ(times.start, c.expected.start);
        EXPECT_EQ(times.end, c.expected.end);
        EXPECT_EQ(times.increment, c.expected.increment);
        EXPECT_EQ(times.zoom, c.expected.zoom);
        EXPECT_GT(times.RowCount(), 0);
    }
}

TEST(ColumnViewGridHeight, ADayThatFitsIsStretchedAndZoomAddsRows)
{
    // 8:00 to 18:00 in half hours: 20 rows of 0.20 inch = 4 inches.
    ColumnTimes times = SaneColumnTimes(28800, 64800, 1800, 1);
    // A client of 10 inches with 1 inch of strips: 9 inches in whole rows.
    EXPECT_EQ(ColumnGridHeight(times, -20, 1000, 100), -900);
    // A client smaller than the natural height keeps the natural height.
    EXPECT_EQ(ColumnGridHeight(times, -20, 300, 100), -400);
    // Zoom 3: each row three times its zoom-1 height.
    times.zoom = 3;
    EXPECT_EQ(ColumnGridHeight(times, -20, 1000, 100), -2700);
    EXPECT_EQ(ColumnGridHeight(times, -20, 300, 100), -1200);
    // No usable row height, strips taller than the client: still rows.
    times.zoom = 1;
    EXPECT_LT(ColumnGridHeight(times, 0, 50, 400), 0);
}

class ColumnViewHeadingTest : public ::testing::Test {
protected:
    ~ColumnViewHeadingTest() override { ResetLocaleValues(); }
    static CDateTime At(int year, int month, int day, int hour = 0, int minute = 0)
    {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        return CDateTime(static_cast<int64_t>(timegm(&tm)));
    }
};

TEST_F(ColumnViewHeadingTest, TwoDatesFollowTheLocalesLongDateOrder)
{
    const TimeRange may(At(2027, 5, 3), At(2027, 5, 5, 12));
    const TimeRange years(At(2027, 12, 30), At(2028, 1, 2, 12));
    struct Case {
        const char* order;
        const TimeRange& range;
        const char* text;
    };
    const Case cases[] = {
        {"0", may, "May 03 - 05 2027"},
        {"1", may, "03 - 05 May 2027"},
        {"2", may, "2027 May 03 - 05"},
        {"0", years, "December 30 2027 - January 02 2028"},
        {"1", years, "30 December 2027 - 02 January 2028"},
    };
    for (const Case& c : cases) {
        LocaleValues values;
        values.longDateOrder = c.order;
        SetLocaleValues(values);
        EXPECT_EQ(HeadingDateText(c.range, false), c.text) << c.order;
    }
}

TEST_F(ColumnViewHeadingTest, AnEndAtMidnightIsTheDayBeforeAndTimesComeFirst)
{
    const CDateTime start = At(2027, 5, 3, 8);
    EXPECT_EQ(HeadingDateText(TimeRange(start, At(2027, 5, 4)), false), start.FormatLongDate());
    const CDateTime end = At(2027, 5, 3, 9, 30);
    EXPECT_EQ(HeadingDateText(TimeRange(start, end), true),
              start.FormatTime() + "-" + end.FormatTime() + " " + start.FormatLongDate());
}

TEST(ColumnViewBusy, SlotsCountTheColumnsWithABlockOverThem)
{
    const int64_t day = 86400 * 20000;
    CBusyCounter counter;
    counter.Reset(4);  // 08:00 to 10:00 in half hours
    const int64_t first = day + 8 * 3600;
    // Two of three columns busy from 09:00 to 09:30.
    counter.AddBlock(first, 1800, day + 9 * 3600, day + 9 * 3600 + 1800);
    counter.AddBlock(first, 1800, day + 9 * 3600, day + 9 * 3600 + 1800);
    EXPECT_DOUBLE_EQ(counter.Ratio(2, 3), 2.0 / 3.0);
    // A block ending on a slot boundary does not count in the next slot;
    // one starting mid-slot counts in it; blocks outside count nowhere.
    counter.AddBlock(first, 1800, day + 8 * 3600 + 600, day + 8 * 3600 + 1800);
    counter.AddBlock(first, 1800, day + 7 * 3600, day + 8 * 3600);
    counter.AddBlock(first, 1800, day + 10 * 3600, day + 11 * 3600);
    EXPECT_EQ(counter.Counts(), (std::vector<int32_t>{1, 0, 2, 0}));
    EXPECT_DOUBLE_EQ(counter.Ratio(2, 0), 0.0);
    EXPECT_DOUBLE_EQ(counter.Ratio(9, 3), 0.0);
}

TEST(ScheduleFramePlacement, StoredPlacementsAreFittedIntoTheArea)
{
    const QRect area(0, 0, 1000, 700);
    const QSize minimum(320, 240);
    const auto fit = [&](int left, int top, int right, int bottom) {
        ViewPlacement placement;
        placement[ViewPlacement::left] = left;
        placement[ViewPlacement::top] = top;
        placement[ViewPlacement::right] = right;
        placement[ViewPlacement::bottom] = bottom;
        return FitPlacement(placement, area, minimum);
    };
    EXPECT_EQ(fit(10, 20, 610, 420), QRect(10, 20, 600, 400));
    // From a larger screen: moved and shrunk into the area.
    EXPECT_EQ(fit(2500, 1300, 4100, 2500), QRect(0, 0, 1000, 700));
    EXPECT_EQ(fit(900, 600, 1300, 900), QRect(600, 400, 400, 300));
    // Too small, or nothing stored: at least the minimum.
    EXPECT_EQ(fit(50, 50, 60, 55), QRect(50, 50, 320, 240));
    EXPECT_EQ(fit(0, 0, 0, 0), QRect(0, 0, 750, 525));
    // Round trip of a frame rectangle.
    EXPECT_EQ(FitPlacement(PlacementOf(QRect(30, 40, 500, 400)), area, minimum), QRect(30, 40, 500, 400));
    // Nothing stored: the place the caller chose, fitted like the rest.
    EXPECT_EQ(FitPlacement(ViewPlacement(), area, minimum, QRect(26, 26, 800, 600)), QRect(26, 26, 800, 600));
    EXPECT_EQ(FitPlacement(ViewPlacement(), area, minimum, QRect(600, 300, 800, 600)), QRect(200, 100, 800, 600));
}

TEST(ScheduleFramePlacement, NewFramesCascadeInsideTheArea)
{
    const QRect area(0, 0, 1000, 700);
    const QSize size(800, 560);
    // 200 x 140 of room: places at 0, 26, ..., 130 (six of them).
    EXPECT_EQ(CascadeFrameRect(area, size, {}, 26), QRect(0, 0, 800, 560));
    EXPECT_EQ(CascadeFrameRect(area, size, {QRect(0, 0, 800, 560)}, 26), QRect(26, 26, 800, 560));
    // A closed window's place is taken again; a frame the user moved a
    // little still holds its place.
    EXPECT_EQ(CascadeFrameRect(area, size, {QRect(26, 26, 800, 560)}, 26), QRect(0, 0, 800, 560));
    EXPECT_EQ(CascadeFrameRect(area, size, {QRect(3, 5, 800, 560), QRect(30, 20, 800, 560)}, 26),
              QRect(52, 52, 800, 560));
    // Every place taken: the count of open frames picks one, still inside.
    std::vector<QRect> open;
    for (int place = 0; place < 6; ++place)
        open.push_back(QRect(place * 26, place * 26, 800, 560));
    const QRect seventh = CascadeFrameRect(area, size, open, 26);
    EXPECT_EQ(seventh, QRect(0, 0, 800, 560));
    EXPECT_TRUE(area.contains(CascadeFrameRect(area, size, std::vector<QRect>(11, QRect(9, 9, 1, 1)), 26)));
    // No room to step, or an area away from the origin.
    EXPECT_EQ(CascadeFrameRect(area, QSize(1200, 900), open, 26).topLeft(), QPoint(0, 0));
    EXPECT_EQ(CascadeFrameRect(QRect(100, 50, 1000, 700), size, {QRect(100, 50, 800, 560)}, 26),
              QRect(126, 76, 800, 560));
}

}  // namespace
