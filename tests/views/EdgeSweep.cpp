// The law of the views at the edges of days: in every sweep zone, around
// days its clock changes on, seeded events at a day's first and last minute,
// each cell's last minute, near the change, of no length, across midnight
// and across several days each appear once on every day they touch, at
// their own times, and on no other day, in the day, week, month and planner
// views; a month cell lists them in the order they start in time (inside an
// hour the clock repeats, the first copy's before the second's).
// QUENDRA_FULL_SWEEP=1 takes every change day of 2010-2030 and more
// events; a failure names the zone, the seed and the events.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/DateTime.h"
#include "tests/support/EdgeEvents.h"
#include "tests/support/EdgeOrder.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/ShownTimes.h"
#include "tests/views/support/DayFixture.h"
#include "tests/views/support/EmptyDates.h"
#include "views/MonthCtrl.h"
#include "views/MonthView.h"
#include "views/PlannerView.h"
#include "views/WeekView.h"
#include "views/framework/DrawHelpers.h"
#include "views/framework/MultiColumnCtrl.h"
#include "views/framework/MultiRowCtrl.h"
#include "views/framework/ViewData.h"

namespace {


using ShownEvent = edges::Occurrence;

class EdgeViews {
public:
    EdgeViews(const std::vector<edges::Event>& events, int64_t day) : m_events(events)
    {
        fx.day = day;
        edges::Hold(fx, events, fx.ann);
    }

    QWidget* Open(int32_t kind, int64_t day)
    {
        fx.frame.reset();
        fx.day = day;
        fx.MakeDocument({fx.ann});
        fx.document->SetViewKind(kind);
        if (kind == ViewDocData::kindDay || kind == ViewDocData::kindWeek) {
            // The whole day, in cells of the size the sweep picked.
            ColumnViewData& data = kind == ViewDocData::kindDay
                                       ? static_cast<ColumnViewData&>(fx.document->Data().dayData)
                                       : static_cast<ColumnViewData&>(fx.document->Data().weekData);
            data.dayStart = 0;
            data.dayEnd = static_cast<int32_t>(edges::kDay);
            data.timeIncrement = increment;
        }
        if (kind == ViewDocData::kindPlanner) {
            // Three days of the window the sweep picked.
            PlannerViewData& planner = fx.document->Data().plannerData;
            planner.rangeCode = 3;
            planner.dayStart = plannerDayStart;
            planner.dayEnd = plannerDayEnd;
        }
        fx.OpenFrame(1100, 800);
        fx.Pump();
        return fx.frame->GetActiveView();
    }

    // The occurrences a set shows, against those of the events that touch
    // date.
    void Expect(const CEventsSet& set, const std::vector<int64_t>& dates, const std::string& where)
    {
        std::multiset<ShownEvent> shown;
        for (const auto& [instance, data] : set.GetEvents())
            shown.insert({fx.events.Get(instance.eventID).GetInfo().GetTitle(), instance.start, instance.end});
        const std::string difference = edges::Difference(shown, edges::Wanted(m_events, dates));
        EXPECT_TRUE(difference.empty())
            << where << " of " << CDateTime(dates.front()).FormatDateTime("%Y-%m-%d", false) << ":" << difference;
    }

    // The boxes of a column or row as laid out by a paint of the view: each
    // with room, however short, no two over each other. A box is at least
    // leastHigh high; one of no length inside the planner's window is at
    // least leastPoint wide.
    template <class Boxes>
    void ExpectBoxes(Boxes& list, const std::string& where, int32_t leastHigh = 1, int32_t leastPoint = 1)
    {
        struct Receiver : CEventBoxesList::CEventsReceiver {
            std::vector<std::pair<EventInstance, CRect>> boxes;
            void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance& instance,
                         const CRect& box) override
            {
                CRect normal = box;
                normal.NormalizeRect();
                boxes.push_back({instance, normal});
            }
        } receiver;
        list.EnumEventRects(receiver);
        std::vector<std::pair<std::string, CRect>> named;
        for (const auto& [instance, box] : receiver.boxes) {
            const std::string title = fx.events.Get(instance.eventID).GetInfo().GetTitle();
            EXPECT_TRUE(box.Width() > 0 && box.Height() > 0) << where << ": " << title << " has no box";
            EXPECT_GE(box.Height(), leastHigh) << where << ": " << title << " has a sliver of a box";
            const int64_t clock = instance.start - FloorDiv(instance.start, edges::kDay) * edges::kDay;
            if (instance.end <= instance.start && clock >= plannerDayStart && clock < plannerDayEnd) {
                EXPECT_GE(box.Width(), leastPoint) << where << ": " << title << " of no length has a sliver";
            }
            named.push_back({title, box});
        }
        const std::string overlaps = edges::Overlaps(named);
        EXPECT_TRUE(overlaps.empty()) << where << ": boxes over each other:" << overlaps;
    }

    CDayFixture fx;
    int32_t increment = 1800;
    int32_t plannerDayStart = 0;
    int32_t plannerDayEnd = static_cast<int32_t>(edges::kDay);

private:
    const std::vector<edges::Event>& m_events;
};

// A month cell lists its occurrences in the order they start in time.
void ExpectCellInTimeOrder(EdgeViews& views, CDayData& cell, const std::vector<edges::Event>& events)
{
    const std::string disorder = edges::OutOfTimeOrder(ListedTitles(views.fx, cell), events);
    EXPECT_TRUE(disorder.empty()) << "month view of " << CDateTime(cell.GetDate()).FormatDateTime("%Y-%m-%d", false)
                                  << ": out of time order:" << disorder;
}

// Each line of a month cell writes its occurrence's times as its instants:
// read back on a day the event touches (a cell after the first shows the
// start time of the day it starts on; an end is also at the midnight after
// it), with their marks, the start names the start instant and a range's end
// the end instant.
void ExpectCellTimesNameTheirInstants(EdgeViews& views, CDayData& cell, const std::vector<edges::Event>& events)
{
    struct Lines : CDayData::CRectsReceiver {
        void OnEventRect(const EventInstance& instance, CDayData::DDEventData& data, const CRect&) override
        {
            shown.push_back({instance.eventID, data.text});
        }
        std::vector<std::pair<int32_t, std::string>> shown;
    } lines;
    cell.EnumShownEvents(200, 1 << 20, CDayData::DrawParams(), lines);
    const int64_t date = cell.GetDate();
    for (const auto& [id, text] : lines.shown) {
        const std::string& title = views.fx.events.Get(id).GetInfo().GetTitle();
        const auto event =
            std::find_if(events.begin(), events.end(), [&](const edges::Event& e) { return e.title == title; });
        const std::vector<shown::Time> times = shown::ReadTimes(text);
        if (event == events.end() || times.empty())
            continue;
        std::set<int64_t> endDays = event->days;
        for (const int64_t day : event->days)
            endDays.insert(day + edges::kDay);
        std::string wrong = shown::Misreading(times.front(), event->start, event->days);
        if (times.size() >= 2 && times[1].rangeEnd) {
            const std::string end = shown::Misreading(times[1], event->end, endDays);
            wrong += wrong.empty() || end.empty() ? end : "; " + end;
        }
        EXPECT_TRUE(wrong.empty()) << "month view of " << CDateTime(date).FormatDateTime("%Y-%m-%d", false) << ", "
                                   << title << " in \"" << text << "\": " << wrong;
    }
}

// A row's boxes are laid out as they come into sight: pages through it.
void PageThrough(EdgeViews& views, CPlannerMultiRowCtrl& grid)
{
    views.fx.Render();
    for (int32_t before = -1; grid.GetScrollPos(SB_HORZ) != before;) {
        before = grid.GetScrollPos(SB_HORZ);
        grid.HScroll(SB_PAGERIGHT, 0);
        grid.GetImage();
    }
}

// The views of the days around day (the day before to the day after) with
// events, in cells of increment seconds; shots names their screenshots.
void CheckViews(const std::vector<edges::Event>& events, int64_t day, int32_t increment, const std::string& shots)
{
    EdgeViews views(events, day);
    views.increment = increment;
    SCOPED_TRACE("cells of " + std::to_string(increment / 60) + " minutes");
    const std::vector<int64_t> dates = {day - edges::kDay, day, day + edges::kDay};
    // A column's least box, in the grid's units.
    const int32_t leastHigh = CConversionDC(MM_LOENGLISH, 0, 0).ToLogical(SIZE{0, kLeastEventBoxPixels}).cy;

    auto* dayView = dynamic_cast<CDayView*>(views.Open(ViewDocData::kindDay, day));
    ASSERT_NE(dayView, nullptr);
    for (const int64_t date : dates) {
        views.fx.document->GetViewDateDoc().SetDate(CDateTime(date));
        views.fx.Pump();
        ASSERT_EQ(dayView->GetDayGrid()->GetDate(), date);
        views.Expect(dayView->GetDayGrid()->GetColumn(0), {date}, "day view");
        // The day's end in sight, for a look at its last cell.
        dayView->GetDayGrid()->VScroll(SB_BOTTOM, 0);
        SaveScreenshot(views.fx.Render(), shots + "-day-" + CDateTime(date).FormatDateTime("%Y%m%d", false));
        views.ExpectBoxes(dayView->GetDayGrid()->GetColumn(0),
                          "day view of " + CDateTime(date).FormatDateTime("%Y-%m-%d", false), leastHigh);
    }

    auto* week = dynamic_cast<CWeekView*>(views.Open(ViewDocData::kindWeek, day));
    ASSERT_NE(week, nullptr);
    week->GetWeekGrid()->VScroll(SB_BOTTOM, 0);
    SaveScreenshot(views.fx.Render(), shots + "-week");
    for (int32_t i = 0; i < week->GetWeekGrid()->GetColumnCount(); ++i) {
        CScheduleColumn& column = week->GetWeekGrid()->GetColumn(i);
        views.Expect(column, {column.GetDate()}, "week view");
        views.ExpectBoxes(column, "week view of " + CDateTime(column.GetDate()).FormatDateTime("%Y-%m-%d", false),
                          leastHigh);
    }

    auto* month = dynamic_cast<CMonthView*>(views.Open(ViewDocData::kindMonth, day));
    ASSERT_NE(month, nullptr);
    for (int32_t i = 0; i < 42; ++i) {
        CDayData& cell = month->GetGrid()->GetDay(i);
        if (cell.GetDate() >= day - edges::kDay && cell.GetDate() <= day + edges::kDay) {
            views.Expect(cell, {cell.GetDate()}, "month view");
            ExpectCellInTimeOrder(views, cell, events);
            ExpectCellTimesNameTheirInstants(views, cell, events);
        }
    }

    auto* planner = dynamic_cast<CPlannerView*>(views.Open(ViewDocData::kindPlanner, day - edges::kDay));
    ASSERT_NE(planner, nullptr);
    ASSERT_EQ(planner->GetGrid()->GetRowCount(), 1);
    const TimeRange range = planner->GetShownRange();
    ASSERT_EQ(range.start.value, day - edges::kDay);
    ASSERT_EQ(range.end.value, day + 2 * edges::kDay);
    views.Expect(planner->GetGrid()->GetRow(0), dates, "planner");
    PageThrough(views, *planner->GetGrid());
    views.ExpectBoxes(planner->GetGrid()->GetRow(0), "planner");
    EXPECT_EQ(InkOnEmptyDates(planner->GetGrid()->GetRow(0)), 0) << "planner: a box over a date without moments";

    // 8:00 to 18:00: each day's last cell ends where hidden time begins, and
    // a box of no length there has half a cell or more. What lies wholly in
    // the hidden hours between two days' windows is not drawn.
    views.plannerDayStart = 8 * 3600;
    views.plannerDayEnd = 18 * 3600;
    auto* narrow = dynamic_cast<CPlannerView*>(views.Open(ViewDocData::kindPlanner, day - edges::kDay));
    ASSERT_NE(narrow, nullptr);
    narrow->GetGrid()->HScroll(SB_LEFT, 0);
    SaveScreenshot(views.fx.Render(), shots + "-planner-narrow");
    PageThrough(views, *narrow->GetGrid());
    CScheduleRow& row = narrow->GetGrid()->GetRow(0);
    views.ExpectBoxes(row, "planner of 8:00 to 18:00", 1,
                      row.GetTimeScale().GetCellWidth() / 2);
    EXPECT_EQ(InkOnEmptyDates(row), 0) << "planner of 8:00 to 18:00: a box over a date without moments";
}

TEST(EdgeSweepViews, EveryEventOnEachDayItTouchesAtItsOwnTimes)
{
    const bool full = edges::LongSweep();
    const uint32_t seed = 9101;
    std::mt19937 random(seed);
    for (const std::string& zoneName : edges::SweepZones()) {
        const ScopedTimeZone zone(zoneName.c_str());
        for (const int64_t day : edges::SweepDays(zoneName, random, 2)) {
            std::vector<edges::Event> events = edges::Generate(random, day, full ? 40 : 12, "E");
            edges::AddRepeatedTimePair(events, seed, day);
            SCOPED_TRACE(edges::Describe(zoneName, seed, day, events));
            static const int32_t kCells[] = {600, 900, 1800, 3600};
            CheckViews(events, day, kCells[random() % 4], "edge-sweep-views");
        }
    }
}

// A date the clock skipped whole (Apia's 30 December 2011), with events
// generated around it: nothing shows on it, in any view.
TEST(EdgeSweepViews, ADateTheClockSkippedHoldsNothing)
{
    const uint32_t seed = 9104;
    std::mt19937 random(seed);
    // The date's midnight read off the calendar: the zone moves a skipped
    // time past the skip.
    const int64_t day = [] {
        const ScopedTimeZone utc("UTC");
        return MakeLocalSeconds(2011, 12, 30, 0, 0, 0);
    }();
    const ScopedTimeZone zone("Pacific/Apia");
    const std::vector<edges::Event> events = edges::Generate(random, day, edges::LongSweep() ? 40 : 12, "E");
    SCOPED_TRACE(edges::Describe("Pacific/Apia", seed, day, events));
    CheckViews(events, day, 3600, "edge-sweep-views-skipped-date");
}

// The calendar's first days (1 to 3 January of the year 1) show their
// events as any other, in a zone each side of UTC.
TEST(EdgeSweepViews, TheCalendarsFirstDaysShowTheirEvents)
{
    const uint32_t seed = 9105;
    std::mt19937 random(seed);
    for (const char* zoneName : {"America/New_York", "Asia/Kolkata"}) {
        const ScopedTimeZone zone(zoneName);
        const int64_t day = kFirstCalendarSecond + edges::kDay;
        const std::vector<edges::Event> events = edges::Generate(random, day, edges::LongSweep() ? 40 : 8, "E");
        SCOPED_TRACE(edges::Describe(zoneName, seed, day, events));
        CheckViews(events, day, 3600, "edge-sweep-views-first-days");
    }
}

// A box that takes the day's last cell stands beside an event that ends in
// that cell, in cells of each size.
TEST(EdgeSweepViews, ALastCellBoxStandsBesideAnEventEndingInThatCell)
{
    const ScopedTimeZone zone("America/New_York");
    const int64_t day = MakeLocalSeconds(2026, 6, 10, 0, 0, 0);
    const std::vector<edges::Event> events = edges::LastCellEvents(day);
    SCOPED_TRACE(edges::Describe("America/New_York", 0, day, events));
    for (const int32_t increment : {600, 900, 1800, 3600})
        CheckViews(events, day, increment, "last-cell-beside-" + std::to_string(increment / 60));
}

}  // namespace
