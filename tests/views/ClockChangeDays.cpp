// The schedule views on and around the days the clocks change, in zones where
// they change (by an hour or by half an hour) and in one where they do not,
// viewing a New York series: every instance on its own local day at its own
// local time, none missing. Events are given as the instants a server holds
// and read into the zone shown as the cache reads them; the expected times
// are written out by hand.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/RangeRule.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/views/support/DayFixture.h"
#include "views/MonthCtrl.h"
#include "views/MonthView.h"
#include "views/PlannerView.h"
#include "views/WeekView.h"
#include "views/framework/MultiRowCtrl.h"
#include "views/framework/ViewData.h"

namespace {

constexpr int64_t kClockDay = 86400;

// An instant from UTC fields.
int64_t Utc(int year, int month, int day, int hour, int minute)
{
    const ScopedTimeZone utc("UTC");
    return MakeLocalSeconds(year, month, day, hour, minute, 0);
}

struct HeldEvent {
    std::string title;
    int64_t start;  // UTC
    int64_t end;
    int16_t repeat = CRecurringInfo::none;
    const char* ruleZone = nullptr;
    int64_t until = 0;  // UTC
};

// An instance as the views should show it, on the shown zone's clock.
struct Shown {
    std::string title;
    int64_t start;
    int64_t end;
    bool operator<(const Shown& other) const
    {
        return std::tie(title, start, end) < std::tie(other.title, other.start, other.end);
    }
    bool operator==(const Shown& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown)
{
    return out << shown.title << " " << CDateTime(shown.start).FormatDateTime("%Y-%m-%d %H:%M", false) << " - "
               << CDateTime(shown.end).FormatDateTime("%Y-%m-%d %H:%M", false);
}

struct ClockCase {
    const char* what;
    const char* zone;
    int year, month, day;  // the day the views open on
    std::vector<HeldEvent> events;
    // {title, y, m, d, h, min, then the end's} on the shown zone's clock.
    std::vector<std::tuple<std::string, int, int, int, int, int, int, int, int, int, int>> expected;
};

const std::vector<ClockCase>& Cases()
{
    static const std::vector<ClockCase> cases = {
        {"New York springs forward",
         "America/New_York",
         2027, 3, 14,
         {{"Daily", Utc(2027, 3, 10, 14, 0), Utc(2027, 3, 10, 15, 0), CRecurringInfo::daily, "America/New_York",
           Utc(2027, 3, 20, 15, 0)},
          {"Nightly", Utc(2027, 3, 10, 7, 30), Utc(2027, 3, 10, 8, 30), CRecurringInfo::daily, "America/New_York",
           Utc(2027, 3, 20, 6, 30)},
          {"Over the gap", Utc(2027, 3, 14, 6, 30), Utc(2027, 3, 14, 7, 30)},
          {"No length", Utc(2027, 3, 14, 16, 0), Utc(2027, 3, 14, 16, 0)},
          {"Days", Utc(2027, 3, 14, 3, 0), Utc(2027, 3, 15, 6, 0)}},
         {{"Daily", 2027, 3, 13, 9, 0, 2027, 3, 13, 10, 0},
          {"Daily", 2027, 3, 14, 9, 0, 2027, 3, 14, 10, 0},
          {"Daily", 2027, 3, 15, 9, 0, 2027, 3, 15, 10, 0},
          // 2:30 every day; on the day without 2:30 an hour later, for its
          // full hour.
          {"Nightly", 2027, 3, 13, 2, 30, 2027, 3, 13, 3, 30},
          {"Nightly", 2027, 3, 14, 3, 30, 2027, 3, 14, 4, 30},
          {"Nightly", 2027, 3, 15, 2, 30, 2027, 3, 15, 3, 30},
          {"Over the gap", 2027, 3, 14, 1, 30, 2027, 3, 14, 3, 30},
          {"No length", 2027, 3, 14, 12, 0, 2027, 3, 14, 12, 0},
          {"Days", 2027, 3, 13, 22, 0, 2027, 3, 15, 2, 0}}},
        {"New York falls back",
         "America/New_York",
         2027, 11, 7,
         {{"Daily", Utc(2027, 11, 3, 13, 0), Utc(2027, 11, 3, 14, 0), CRecurringInfo::daily, "America/New_York",
           Utc(2027, 11, 20, 14, 0)},
          {"Nightly", Utc(2027, 11, 3, 5, 30), Utc(2027, 11, 3, 6, 30), CRecurringInfo::daily, "America/New_York",
           Utc(2027, 11, 20, 6, 30)},
          {"From the repeated hour", Utc(2027, 11, 7, 5, 30), Utc(2027, 11, 7, 6, 30), CRecurringInfo::daily,
           "America/New_York", Utc(2027, 11, 20, 6, 30)},
          {"Repeated hour", Utc(2027, 11, 7, 5, 0), Utc(2027, 11, 7, 6, 0)},
          {"Repeated half", Utc(2027, 11, 7, 5, 30), Utc(2027, 11, 7, 6, 30)},
          {"No length", Utc(2027, 11, 7, 17, 0), Utc(2027, 11, 7, 17, 0)},
          {"Days", Utc(2027, 11, 7, 2, 0), Utc(2027, 11, 8, 7, 0)}},
         {{"Daily", 2027, 11, 6, 9, 0, 2027, 11, 6, 10, 0},
          {"Daily", 2027, 11, 7, 9, 0, 2027, 11, 7, 10, 0},
          {"Daily", 2027, 11, 8, 9, 0, 2027, 11, 8, 10, 0},
          // 1:30 on the clock every day; on the day it comes twice, the
          // second time, which leaves the box its hour.
          {"Nightly", 2027, 11, 6, 1, 30, 2027, 11, 6, 2, 30},
          {"Nightly", 2027, 11, 7, 1, 30, 2027, 11, 7, 2, 30},
          {"Nightly", 2027, 11, 8, 1, 30, 2027, 11, 8, 2, 30},
          // From the first 1:30 to the second: on the other days the
          // series' hour.
          {"From the repeated hour", 2027, 11, 7, 1, 30, 2027, 11, 7, 1, 30},
          {"From the repeated hour", 2027, 11, 8, 1, 30, 2027, 11, 8, 2, 30},
          {"Repeated hour", 2027, 11, 7, 1, 0, 2027, 11, 7, 1, 0},
          {"Repeated half", 2027, 11, 7, 1, 30, 2027, 11, 7, 1, 30},
          {"No length", 2027, 11, 7, 12, 0, 2027, 11, 7, 12, 0},
          {"Days", 2027, 11, 6, 22, 0, 2027, 11, 8, 2, 0}}},
        // Kolkata keeps its offset; the New York Monday 9:00 moves from 19:30
        // to 18:30 there when New York springs forward.
        {"Kolkata viewing a New York series",
         "Asia/Kolkata",
         2027, 3, 15,
         {{"Weekly", Utc(2027, 3, 1, 14, 0), Utc(2027, 3, 1, 15, 0), CRecurringInfo::weekly, "America/New_York",
           Utc(2027, 4, 30, 15, 0)},
          {"Nightly", Utc(2027, 3, 10, 6, 30), Utc(2027, 3, 10, 7, 30), CRecurringInfo::daily, "America/New_York",
           Utc(2027, 3, 20, 5, 30)},
          {"Over the gap", Utc(2027, 3, 14, 6, 30), Utc(2027, 3, 14, 7, 30)},
          {"No length", Utc(2027, 3, 15, 3, 30), Utc(2027, 3, 15, 3, 30)},
          {"Days", Utc(2027, 3, 14, 16, 30), Utc(2027, 3, 15, 20, 30)}},
         {{"Weekly", 2027, 3, 8, 19, 30, 2027, 3, 8, 20, 30},
          {"Weekly", 2027, 3, 15, 18, 30, 2027, 3, 15, 19, 30},
          // New York's 1:30 every day: 12:00 there in winter, 11:00 in summer.
          {"Nightly", 2027, 3, 14, 12, 0, 2027, 3, 14, 13, 0},
          {"Nightly", 2027, 3, 15, 11, 0, 2027, 3, 15, 12, 0},
          {"Nightly", 2027, 3, 16, 11, 0, 2027, 3, 16, 12, 0},
          {"Over the gap", 2027, 3, 14, 12, 0, 2027, 3, 14, 13, 0},
          {"No length", 2027, 3, 15, 9, 0, 2027, 3, 15, 9, 0},
          {"Days", 2027, 3, 14, 22, 0, 2027, 3, 16, 2, 0}}},
        // Lord Howe goes from +10:30 to +11:00 at 2:00, to 2:30.
        {"Lord Howe's half hour",
         "Australia/Lord_Howe",
         2026, 10, 4,
         {{"Daily", Utc(2026, 9, 29, 22, 30), Utc(2026, 9, 29, 23, 30), CRecurringInfo::daily, "Australia/Lord_Howe",
           Utc(2026, 10, 20, 0, 0)},
          {"Over the gap", Utc(2026, 10, 3, 15, 15), Utc(2026, 10, 3, 15, 45)},
          {"No length", Utc(2026, 10, 4, 1, 0), Utc(2026, 10, 4, 1, 0)},
          {"Days", Utc(2026, 10, 3, 11, 30), Utc(2026, 10, 4, 15, 0)}},
         {{"Daily", 2026, 10, 3, 9, 0, 2026, 10, 3, 10, 0},
          {"Daily", 2026, 10, 4, 9, 0, 2026, 10, 4, 10, 0},
          {"Daily", 2026, 10, 5, 9, 0, 2026, 10, 5, 10, 0},
          {"Over the gap", 2026, 10, 4, 1, 45, 2026, 10, 4, 2, 45},
          {"No length", 2026, 10, 4, 12, 0, 2026, 10, 4, 12, 0},
          {"Days", 2026, 10, 3, 22, 0, 2026, 10, 5, 2, 0}}},
    };
    return cases;
}

// Whether an instance belongs to the day from midnight date: it overlaps
// it, or starts in it without length.
bool OnDay(const Shown& shown, int64_t date)
{
    return shown.start == shown.end ? shown.start >= date && shown.start < date + kClockDay
                                    : shown.start < date + kClockDay && shown.end > date;
}

class ClockChangeViewsTest : public ::testing::TestWithParam<size_t> {
protected:
    ClockChangeViewsTest() : c(Cases()[GetParam()]), pinned(c.zone), fx(std::make_unique<CDayFixture>())
    {
        fx->day = MakeLocalSeconds(c.year, c.month, c.day, 0, 0, 0);
        for (const HeldEvent& held : c.events) {
            CScheduleEvent& event = fx->events.Add(held.title, 0, 0, {fx->ann});
            CScheduleEventInfo& info = event.GetInfo();
            info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
            info.SetTimes(held.start, held.end);
            if (held.repeat != CRecurringInfo::none) {
                CRecurringInfo& rule = info.GetRecurrence();
                rule.SetType(held.repeat);
                rule.SetTimeZoneID(held.ruleZone);
                rule.SetUntil(held.until);
                // Daily: every day of the week; weekly: Mondays.
                rule.SetWeekdayMask(held.repeat == CRecurringInfo::weekly ? 1u << 1 : 0x7Fu);
            }
            info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
            fx->eventIDs.push_back(event.GetID());
        }
        // The expected instances are all those of the days around the shown
        // one and of the days they start on.
        dates = {fx->day - kClockDay, fx->day, fx->day + kClockDay};
        for (const auto& [title, y, mo, d, h, mi, y2, mo2, d2, h2, mi2] : c.expected) {
            expected.push_back(
                {title, MakeLocalSeconds(y, mo, d, h, mi, 0), MakeLocalSeconds(y2, mo2, d2, h2, mi2, 0)});
            dates.insert(MakeLocalSeconds(y, mo, d, 0, 0, 0));
        }
        // A series reaches the cache's range query up to its until date.
        ON_CALL(fx->events.names.server, GetEventIDsOfNamesInRange(::testing::_, ::testing::_, ::testing::_))
            .WillByDefault([this](const TimeRange& range, const std::vector<int32_t>&, std::vector<int32_t>& ids) {
                for (int32_t id : fx->eventIDs) {
                    const CScheduleEventInfo& info = fx->events.Get(id).GetInfo();
                    const int64_t reach = info.IsRecurring()
                                              ? info.GetRecurrence().GetUntil() + (info.GetEnd() - info.GetStart())
                                              : info.GetEnd();
                    if (info.GetStart() <= range.end.value && reach >= range.start.value)
                        ids.push_back(id);
                }
            });
    }
    ~ClockChangeViewsTest() override
    {
        fx.reset();
    }

    QWidget* OpenKind(int32_t kind, int width = 1100, int height = 800)
    {
        fx->frame.reset();
        fx->MakeDocument({fx->ann});
        fx->document->SetViewKind(kind);
        if (kind == ViewDocData::kindPlanner) {
            PlannerViewData& data = fx->document->Data().plannerData;
            data.rangeCode = 7;
        }
        fx->OpenFrame(width, height);
        fx->Pump();
        return fx->frame->GetActiveView();
    }

    // The instances of a container on the checked dates among those given,
    // compared with the expected ones; with a window of hours (a planner's),
    // those that reach it on one of the dates.
    void ExpectOn(const CEventsSet& set, const std::vector<int64_t>& on, const std::string& where,
                  int64_t windowStart = 0, int64_t windowEnd = kClockDay)
    {
        const auto checked = [&](const Shown& shown) {
            for (const int64_t date : on)
                if (dates.count(date) != 0 && OnDay(shown, date) &&
                    OccurrenceMeetsRange(shown.start, shown.end, date + windowStart, date + windowEnd))
                    return true;
            return false;
        };
        std::multiset<Shown> held;
        for (const auto& [instance, data] : set.GetEvents()) {
            const Shown shown{fx->events.Get(instance.eventID).GetInfo().GetTitle(), instance.start, instance.end};
            if (checked(shown))
                held.insert(shown);
        }
        std::multiset<Shown> wanted;
        for (const Shown& shown : expected)
            if (checked(shown))
                wanted.insert(shown);
        EXPECT_EQ(std::vector<Shown>(held.begin(), held.end()), std::vector<Shown>(wanted.begin(), wanted.end()))
            << where << " from " << CDateTime(on.front()).FormatShortDate();
    }

    const ClockCase& c;
    ScopedTimeZone pinned;
    std::unique_ptr<CDayFixture> fx;
    std::vector<Shown> expected;
    std::set<int64_t> dates;
};

TEST_P(ClockChangeViewsTest, EveryInstanceIsOnItsOwnDayAtItsOwnTime)
{
    SCOPED_TRACE(c.what);
    const int64_t day = fx->day;

    auto* dayView = dynamic_cast<CDayView*>(OpenKind(ViewDocData::kindDay));
    ASSERT_NE(dayView, nullptr);
    for (const int64_t date : dates) {
        fx->document->GetViewDateDoc().SetDate(CDateTime(date));
        fx->Pump();
        ASSERT_EQ(dayView->GetDayGrid()->GetDate(), date);
        ExpectOn(dayView->GetDayGrid()->GetColumn(0), {date}, "day view");
    }

    for (const int64_t date : dates) {
        fx->day = date;
        auto* week = dynamic_cast<CWeekView*>(OpenKind(ViewDocData::kindWeek));
        ASSERT_NE(week, nullptr);
        CWeekMultiColCtrl& columns = *week->GetWeekGrid();
        int found = 0;
        for (int32_t i = 0; i < columns.GetColumnCount(); ++i) {
            const int64_t shown = columns.GetColumn(i).GetDate();
            found += shown == date ? 1 : 0;
            ExpectOn(columns.GetColumn(i), {shown}, "week view");
        }
        EXPECT_EQ(found, 1) << "the week shows the day";
    }
    fx->day = day;

    auto* month = dynamic_cast<CMonthView*>(OpenKind(ViewDocData::kindMonth));
    ASSERT_NE(month, nullptr);
    for (int32_t i = 0; i < 42; ++i) {
        CDayData& cell = month->GetGrid()->GetDay(i);
        ExpectOn(cell, {cell.GetDate()}, "month view");
    }

    // The planner from the day before, whose first hours it does not show.
    fx->day = day - kClockDay;
    auto* planner = dynamic_cast<CPlannerView*>(OpenKind(ViewDocData::kindPlanner));
    fx->day = day;
    ASSERT_NE(planner, nullptr);
    ASSERT_EQ(planner->GetGrid()->GetRowCount(), 1);
    const TimeRange range = planner->GetShownRange();
    ASSERT_LE(range.start.value, day);
    ASSERT_GE(range.end.value, day + 2 * kClockDay);
    std::vector<int64_t> shownDates;
    for (const int64_t date : dates)
        if (date >= range.start.value && date + kClockDay <= range.end.value)
            shownDates.push_back(date);
    ASSERT_GE(shownDates.size(), 2u);
    // What lies wholly in the hidden hours around the window is not drawn.
    const PlannerViewData& window = fx->document->Data().plannerData;
    ASSERT_GT(window.dayStart, 0);
    ExpectOn(planner->GetGrid()->GetRow(0), shownDates, "planner", window.dayStart, window.dayEnd);
}

INSTANTIATE_TEST_SUITE_P(Zones, ClockChangeViewsTest, ::testing::Range<size_t>(0, 4));

}  // namespace
