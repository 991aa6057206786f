// The law of the reports at the edges of days: in every sweep zone, around
// days its clock changes on, seeded events at a day's first and last minute,
// each cell's last minute (for each cell size), near the change, of no
// length, across midnight and across the range's ends each print once on
// every printed day they touch, at their own times, with a box of their own
// where the report draws boxes (Daily, Weekly Columnar, Planner), and on no
// other day (Monthly too). QUENDRA_FULL_SWEEP=1 takes every change day of
// 2010-2030 and more events; a failure names the zone, the seed and the
// events.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "printing/MonthlyView.h"
#include "printing/PlannerPrintingView.h"
#include "printing/WeeklyColumnsView.h"
#include "tests/printing/support/PrintFixture.h"
#include "tests/support/EdgeEvents.h"
#include "tests/support/ScopedTimeZone.h"

// Named: the unity build compiles this beside other files of the folder with
// their own day and report tables.
namespace edge_sweep_reports {

using edges::kDay;

using PrintedEvent = edges::Occurrence;

// Left out of the boxes' check: an event with a few minutes in the days
// from first to last, whose box may be thinner than the page's unit (the
// law holds its place, not its ink).
constexpr int64_t kBrief = 300;
bool IsBriefIn(const EventInstance& instance, int64_t first, int64_t last)
{
    const int64_t from = std::max(instance.start, first);
    const int64_t to = std::min(instance.end, last + kDay);
    return instance.end > instance.start && to - from < kBrief;
}

// The boxes laid out, by occurrence: how many, and whether each has room.
class CBoxes : public CEventBoxesList::CEventsReceiver {
public:
    void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance& instance,
                 const CRect& box) override
    {
        CRect normal = box;
        normal.NormalizeRect();
        boxes.push_back({instance, normal});
    }
    std::vector<std::pair<EventInstance, CRect>> boxes;
};

struct Report {
    const char* name;
    int32_t kind;
    int32_t pageSize;
    int32_t length;
};

const Report kReports[] = {
    {"Daily", kPrintDaily, 0, 0},
    {"Weekly Columnar", kPrintWeekly, 3, 0},
    {"Planner of 3 days", kPrintPlanner, 0, 2},
    {"Planner of 1 day", kPrintPlanner, 0, 0},
    {"Monthly", kPrintMonthly, 0, 0},
};

class EdgeReports {
public:
    EdgeReports(const std::vector<edges::Event>& events) : m_events(events)
    {
        name = fixture.AddNames(1).front();
        for (const edges::Event& given : events) {
            CScheduleEvent& event = fixture.events.Add(given.title, 0, 0, {name});
            CScheduleEventInfo& info = event.GetInfo();
            info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
            info.SetTimes(given.start, given.end);
            info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
            fixture.eventIDs.push_back(event.GetID());
            titles[event.GetID()] = given.title;
        }
        // Every event for any range: the reports' own reading decides.
        ON_CALL(fixture.events.names.server, GetEventIDsOfNamesInRange(::testing::_, ::testing::_, ::testing::_))
            .WillByDefault([this](const TimeRange&, const std::vector<int32_t>&, std::vector<int32_t>& ids) {
                ids = fixture.eventIDs;
            });
    }

    void Expect(const std::multiset<PrintedEvent>& printed, const std::vector<int64_t>& dates,
                const std::string& where) const
    {
        const std::string difference = edges::Difference(printed, edges::Wanted(m_events, dates));
        EXPECT_TRUE(difference.empty())
            << where << " of " << CDateTime(dates.front()).FormatDateTime("%Y-%m-%d", false) << ":" << difference;
    }

    // leftOut: occurrences whose boxes the law does not look at.
    template <class List, class LeftOut>
    std::multiset<PrintedEvent> Boxed(List& list, const std::string& where, LeftOut leftOut) const
    {
        CBoxes boxes;
        list.EnumEventRects(boxes);
        std::multiset<PrintedEvent> boxed;
        for (const auto& [instance, box] : boxes.boxes) {
            if (leftOut(instance)) {
                boxed.insert({titles.at(instance.eventID), instance.start, instance.end});
                continue;
            }
            const std::string& title = titles.at(instance.eventID);
            EXPECT_TRUE(box.Height() > 0 && box.Width() > 0)
                << where << ": " << title << " has no box: " << box.left << "," << box.top << "," << box.right << ","
                << box.bottom << " for " << CDateTime(instance.start).FormatDateTime("%Y-%m-%d %H:%M", false) << " - "
                << CDateTime(instance.end).FormatDateTime("%Y-%m-%d %H:%M", false);
            boxed.insert({title, instance.start, instance.end});
        }
        return boxed;
    }

    CPrintFixture fixture;
    int32_t name = 0;
    std::map<int32_t, std::string> titles;

private:
    const std::vector<edges::Event>& m_events;
};

std::multiset<PrintedEvent> Held(const CEventsSet& set, const std::map<int32_t, std::string>& titles)
{
    std::multiset<PrintedEvent> held;
    for (const auto& [instance, data] : set.GetEvents())
        held.insert({titles.at(instance.eventID), instance.start, instance.end});
    return held;
}

void PrintEdges(EdgeReports& reports, const Report& report, int64_t day, int32_t increment)
{
    CPrintFixture& fixture = reports.fixture;
    const std::vector<int64_t> dates =
        report.kind == kPrintPlanner && report.length == 0 ? std::vector<int64_t>{day}
                                                            : std::vector<int64_t>{day - kDay, day, day + kDay};
    fixture.settings.ReportKind = report.kind;
    fixture.settings.PageSize = report.pageSize;
    fixture.settings.Length = report.length;
    fixture.settings.Increment = increment;
    fixture.settings.StartDate = CDateTime(dates.front());
    // A whole-day window as the print sheet gives it: to 12:00 AM of the
    // day after the last.
    fixture.settings.EndDate = CDateTime(dates.back() + kDay);
    fixture.settings.StartTime = 0;
    fixture.settings.EndTime = 0;
    fixture.settings.IncludeWeekends = 1;
    fixture.settings.ShowEndTime = 1;
    CPrintingView& view = fixture.MakeReport();
    fixture.Begin(view);
    const std::string where = report.name;
    if (auto* columns = dynamic_cast<CColumnsView*>(&view)) {
        auto* weekly = dynamic_cast<CWeeklyView*>(&view);
        const auto keyOf = [&](int64_t date) {
            return weekly != nullptr ? weekly->KeyOfDay(date)
                                     : CColumnsView::ColumnKey{date, columns->KeyIndexOf(date, 0)};
        };
        // A day without events may have no column.
        for (const int64_t date : dates) {
            const CScheduleColumnOnPrn* column = columns->FindColumn(keyOf(date));
            reports.Expect(column != nullptr ? Held(*column, reports.titles) : std::multiset<PrintedEvent>(), {date},
                           where);
        }
        // A day in time parts lays its boxes out part by part, a page at a
        // time: each occurrence has a box with room on one of the pages.
        std::map<int64_t, std::set<PrintedEvent>> boxed;
        for (int page = 1; page <= fixture.Info().GetMaxPage(); ++page) {
            const std::unique_ptr<CRecordedPage> recorded = fixture.Record(view, page);
            SavePagePng(RenderPage(*recorded), "edge-sweep-" + where + "-" + std::to_string(increment) + "-" +
                                                   CDateTime(day).FormatDateTime("%Y%m%d", false) + "-" +
                                                   std::to_string(page));
            for (const int64_t date : dates) {
                CScheduleColumnOnPrn* column = columns->FindColumn(keyOf(date));
                if (column == nullptr)
                    continue;
                CBoxes boxes;
                column->EnumEventRects(boxes);
                std::vector<std::pair<std::string, CRect>> named;
                for (const auto& [instance, box] : boxes.boxes) {
                    if ((box.Height() > 0 && box.Width() > 0) ||
                        IsBriefIn(instance, date, date))
                        boxed[date].insert({reports.titles.at(instance.eventID), instance.start, instance.end});
                    named.push_back({reports.titles.at(instance.eventID), box});
                }
                const std::string overlaps = edges::Overlaps(named);
                EXPECT_TRUE(overlaps.empty()) << where << " of " << CDateTime(date).FormatDateTime("%Y-%m-%d", false)
                                              << ", page " << page << ": boxes over each other:" << overlaps;
            }
        }
        for (const int64_t date : dates) {
            std::multiset<PrintedEvent> once(boxed[date].begin(), boxed[date].end());
            reports.Expect(once, {date}, where + " boxes");
        }
    } else if (auto* planner = dynamic_cast<CPlannerPrintingView*>(&view)) {
        for (int page = 1; page <= fixture.Info().GetMaxPage(); ++page)
            fixture.Record(view, page);
        CScheduleRowOnPrn* row = planner->GetRow(0);
        ASSERT_NE(row, nullptr);
        reports.Expect(Held(*row, reports.titles), dates, where);
        const auto leftOut = [&](const EventInstance& instance) {
            return IsBriefIn(instance, dates.front(), dates.back());
        };
        reports.Expect(reports.Boxed(*row, where, leftOut), dates, where + " boxes");
        CBoxes boxes;
        row->EnumEventRects(boxes);
        std::vector<std::pair<std::string, CRect>> named;
        for (const auto& [instance, box] : boxes.boxes)
            named.push_back({reports.titles.at(instance.eventID), box});
        const std::string overlaps = edges::Overlaps(named);
        EXPECT_TRUE(overlaps.empty()) << where << ": boxes over each other:" << overlaps;
    } else if (auto* monthly = dynamic_cast<CMonthlyView*>(&view)) {
        for (int page = 1; page <= fixture.Info().GetMaxPage(); ++page)
            fixture.Record(view, page);
        for (const int64_t date : dates) {
            // A day without events has no cell.
            const CDayEventsMV* cell = monthly->FindDay(date);
            reports.Expect(cell != nullptr ? Held(*cell, reports.titles) : std::multiset<PrintedEvent>(), {date},
                           where);
        }
    } else {
        FAIL() << "no report of the kind " << report.kind;
    }
}

TEST(EdgeSweepReports, EveryEventOnEachDayItTouchesAtItsOwnTimesWithABox)
{
    const bool full = edges::LongSweep();
    const uint32_t seed = 9102;
    std::mt19937 random(seed);
    for (const std::string& zoneName : edges::SweepZones()) {
        const ScopedTimeZone zone(zoneName.c_str());
        for (const int64_t day : edges::SweepDays(zoneName, random, 1)) {
            const std::vector<edges::Event> events = edges::Generate(random, day, full ? 30 : 10, "E");
            SCOPED_TRACE(edges::Describe(zoneName, seed, day, events));
            EdgeReports reports(events);
            for (const Report& report : kReports) {
                // Every cell size of the report.
                for (int32_t increment = 0; increment < 4; ++increment) {
                    SCOPED_TRACE(std::string(report.name) + ", increment " + std::to_string(increment));
                    PrintEdges(reports, report, day, increment);
                    if (report.kind == kPrintMonthly || (report.kind == kPrintWeekly && !full))
                        break;
                }
            }
        }
    }
}

// A box that takes the day's last cell stands beside an event that ends in
// that cell, in every report that draws boxes and at every cell size.
TEST(EdgeSweepReports, ALastCellBoxStandsBesideAnEventEndingInThatCell)
{
    const ScopedTimeZone zone("America/New_York");
    const int64_t day = MakeLocalSeconds(2026, 6, 10, 0, 0, 0);
    const std::vector<edges::Event> events = edges::LastCellEvents(day);
    SCOPED_TRACE(edges::Describe("America/New_York", 0, day, events));
    EdgeReports reports(events);
    for (const Report& report : kReports) {
        for (int32_t increment = 0; increment < 4 && report.kind != kPrintMonthly; ++increment) {
            SCOPED_TRACE(std::string(report.name) + ", increment " + std::to_string(increment));
            PrintEdges(reports, report, day, increment);
        }
    }
}

}  // namespace edge_sweep_reports
