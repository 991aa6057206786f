// The law of the reports at the edges of days: in every sweep zone, around
// days its clock changes on, seeded events at a day's first and last minute,
// each cell's last minute (for each cell size), the first and last minutes
// of the Daily's page parts, near the change, of no length, of a minute or
// a few, across midnight and across the range's ends each print once on
// every printed day they touch, at their own times, and on no other day
// (Monthly too). Where the report draws boxes (Daily, Weekly Columnar,
// Planner) each has a box of its own, a short one too; in the Daily and the
// Weekly Columnar a box on each page whose part of the day it meets and on
// no other, at least as high as one of no length (a cell). Each day's list
// (Monthly, and on days the clock goes back and in a zone whose clock never
// changes, the Weekly's planner pages and the Detail List) comes in the
// order its events start in time. QUENDRA_FULL_SWEEP=1 takes every change
// day of 2010-2030, every zone and more events; a failure names the zone,
// the seed and the events. The fixed cases around it (boxes, page parts,
// the calendar's days) are suites of their own, so that each run under a
// sanitizer stays well inside its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "printing/DetailListView.h"
#include "printing/MonthlyView.h"
#include "printing/PlannerPagesView.h"
#include "printing/PlannerPrintingView.h"
#include "printing/WeeklyColumnsView.h"
#include "tests/printing/support/PrintFixture.h"
#include "tests/support/EdgeEvents.h"
#include "tests/support/EdgeOrder.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/views/support/EmptyDates.h"

// Named: the unity build compiles this beside other files of the folder with
// their own day and report tables.
namespace edge_sweep_reports {

using edges::kDay;

using PrintedEvent = edges::Occurrence;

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
        const std::vector<int32_t> ids = edges::Hold(fixture, events, name);
        for (size_t i = 0; i < ids.size(); ++i)
            titles[ids[i]] = events[i].title;
    }

    void Expect(const std::multiset<PrintedEvent>& printed, const std::vector<int64_t>& dates,
                const std::string& where) const
    {
        const std::string difference = edges::Difference(printed, edges::Wanted(m_events, dates));
        EXPECT_TRUE(difference.empty())
            << where << " of " << CDateTime(dates.front()).FormatDateTime("%Y-%m-%d", false) << ":" << difference;
    }

    // Every occurrence's box has room, a short one's too.
    template <class List>
    std::multiset<PrintedEvent> Boxed(List& list, const std::string& where) const
    {
        CBoxes boxes;
        list.EnumEventRects(boxes);
        std::multiset<PrintedEvent> boxed;
        for (const auto& [instance, box] : boxes.boxes) {
            const std::string& title = titles.at(instance.eventID);
            EXPECT_TRUE(box.Height() > 0 && box.Width() > 0)
                << where << ": " << title << " has no box: " << box.left << "," << box.top << "," << box.right << ","
                << box.bottom << " for " << CDateTime(instance.start).FormatDateTime("%Y-%m-%d %H:%M", false) << " - "
                << CDateTime(instance.end).FormatDateTime("%Y-%m-%d %H:%M", false);
            boxed.insert({title, instance.start, instance.end});
        }
        return boxed;
    }

    const std::vector<edges::Event>& Events() const { return m_events; }

    CPrintFixture fixture;
    int32_t name = 0;
    std::map<int32_t, std::string> titles;
    // The report PrintEdges printed last.
    CPrintingView* printed = nullptr;

private:
    const std::vector<edges::Event>& m_events;
};

// A printed day's list comes in the order its occurrences start in time.
void ExpectInTimeOrder(const EdgeReports& reports, const std::vector<std::string>& listed, int64_t date,
                       const std::string& where)
{
    const std::string disorder = edges::OutOfTimeOrder(listed, reports.Events());
    EXPECT_TRUE(disorder.empty()) << where << " of " << CDateTime(date).FormatDateTime("%Y-%m-%d", false)
                                  << ": out of time order:" << disorder;
}

// The Monthly's cells of dates as they list their events.
void ExpectCellsInTimeOrder(const EdgeReports& reports, CMonthlyView& monthly, const std::vector<int64_t>& dates)
{
    for (const int64_t date : dates) {
        CDayEventsMV* cell = monthly.FindDay(date);
        if (cell == nullptr)
            continue;
        std::vector<std::string> listed;
        for (const EventInstance& instance : cell->ListedInstances(reports.fixture.settings))
            listed.push_back(reports.titles.at(instance.eventID));
        ExpectInTimeOrder(reports, listed, date, "Monthly");
    }
}

// The reports that list a day's events one under another and draw no
// boxes: the Weekly's planner pages (Full Page and Two Page Planner) and
// the Detail List, over the day before to the day after; each day's list
// in time order. The Detail List's is read off its printed pages.
void PrintListsInTimeOrder(EdgeReports& reports, int64_t day)
{
    CPrintFixture& fixture = reports.fixture;
    const std::vector<int64_t> dates = {day - kDay, day, day + kDay};
    const Report lists[] = {
        {"Weekly Full Page", kPrintWeekly, 0, 0},
        {"Weekly Two Page Planner", kPrintWeekly, 1, 0},
        {"Detail List", kPrintDetailList, 0, 0},
    };
    for (const Report& report : lists) {
        SCOPED_TRACE(report.name);
        fixture.settings.ReportKind = report.kind;
        fixture.settings.PageSize = report.pageSize;
        fixture.settings.Length = report.length;
        fixture.settings.StartDate = CDateTime(dates.front());
        fixture.settings.EndDate = CDateTime(dates.back() + kDay);
        fixture.settings.StartTime = 0;
        fixture.settings.EndTime = 0;
        fixture.settings.IncludeWeekends = 1;
        fixture.settings.ShowEndTime = 1;
        CPrintingView& view = fixture.MakeReport();
        fixture.Begin(view);
        if (auto* pages = dynamic_cast<CPlannerPagesView*>(&view)) {
            for (int page = 1; page <= fixture.Info().GetMaxPage(); ++page)
                fixture.Record(view, page);
            for (const int64_t date : dates) {
                const CDayEvents* set = pages->FindDay(date);
                std::vector<std::string> listed;
                for (const CEventsSet::Entry* entry : set != nullptr ? set->InTimeOrder()
                                                                     : std::vector<const CEventsSet::Entry*>())
                    listed.push_back(reports.titles.at(entry->first.eventID));
                ExpectInTimeOrder(reports, listed, date, report.name);
            }
        } else if (auto* list = dynamic_cast<CListView*>(&view)) {
            // Each day's rows follow its date bar (the days around the
            // range's too, should it print them).
            std::map<std::string, int64_t> bars;
            for (int64_t date = dates.front() - 2 * kDay; date <= dates.back() + 2 * kDay; date += kDay)
                bars[CDateTime(date).FormatLongDate()] = date;
            std::set<std::string> titles;
            for (const auto& [id, title] : reports.titles)
                titles.insert(title);
            std::map<int64_t, std::vector<std::string>> listed;
            int64_t current = -1;
            for (size_t page = 0; page < list->GetPageCount(); ++page) {
                for (const RecordedText& text : TextsOf(list->GetPage(page))) {
                    if (bars.count(text.text) != 0)
                        current = bars[text.text];
                    else if (current != -1 && titles.count(text.text) != 0)
                        listed[current].push_back(text.text);
                }
            }
            for (const int64_t date : dates)
                ExpectInTimeOrder(reports, listed[date], date, report.name);
        } else {
            FAIL() << "no list report of the kind " << report.kind;
        }
    }
}

std::multiset<PrintedEvent> Held(const CEventsSet& set, const std::map<int32_t, std::string>& titles)
{
    std::multiset<PrintedEvent> held;
    for (const auto& [instance, data] : set.GetEvents())
        held.insert({titles.at(instance.eventID), instance.start, instance.end});
    return held;
}

// window: the printed times of day, from and to (seconds into a day);
// {0, 0}, the default, prints whole days.
void PrintEdges(EdgeReports& reports, const Report& report, int64_t day, int32_t increment,
                std::pair<int32_t, int32_t> window = {0, 0})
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
    fixture.settings.EndDate = CDateTime(dates.back() + (window.second == 0 ? kDay : 0));
    fixture.settings.StartTime = window.first;
    fixture.settings.EndTime = window.second;
    fixture.settings.IncludeWeekends = 1;
    fixture.settings.ShowEndTime = 1;
    CPrintingView& view = fixture.MakeReport();
    fixture.Begin(view);
    reports.printed = &view;
    const std::string where = report.name;
    // With QUENDRA_SCREENSHOTS set, each page as an image.
    const auto save = [&](const CRecordedPage& recorded, int page) {
        SavePagePng(recorded, "edge-sweep-" + where + "-" + std::to_string(increment) + "-" +
                                              CDateTime(day).FormatDateTime("%Y%m%d", false) + "-" +
                                              std::to_string(page));
    };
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
        // time: each occurrence has a box on each page whose part of its
        // day it meets (one of no length: the part its time is in), and on
        // no other; a box at least as high as one of no length (a cell).
        std::map<int64_t, std::multiset<PrintedEvent>> boxed;
        std::map<int64_t, std::multiset<PrintedEvent>> wanted;
        for (int page = 1; page <= fixture.Info().GetMaxPage(); ++page) {
            const std::unique_ptr<CRecordedPage> recorded = fixture.Record(view, page);
            save(*recorded, page);
            const CColumnsView::PageLayout layout = columns->GetPageLayout(page);
            int64_t partStart = 0;
            int64_t partEnd = 0;
            columns->PartWindow(layout.timePart, partStart, partEnd);
            // A last part may run on past the window's end.
            const int64_t shownEnd = std::min<int64_t>(partEnd, columns->Settings.EndTime);
            for (int32_t i = 0; i < layout.columns; ++i) {
                const CColumnsView::ColumnKey key{layout.date,
                                                  columns->KeyIndexOf(layout.date, layout.firstColumn + i)};
                const int64_t date = columns->DateOfKey(key);
                if (std::find(dates.begin(), dates.end(), date) == dates.end())
                    continue;
                const std::string onPage = where + " of " + CDateTime(date).FormatDateTime("%Y-%m-%d", false) +
                                           ", page " + std::to_string(page);
                for (const PrintedEvent& each : edges::InPart(reports.Events(), date, partStart, shownEnd))
                    wanted[date].insert(each);
                CScheduleColumnOnPrn* column = columns->FindColumn(key);
                if (column == nullptr)
                    continue;
                // A cell, or the part's shown time where that is less (a
                // window ending just into the part).
                const int64_t cellEnd = std::min(partStart + columns->CellSeconds(), shownEnd);
                const int32_t least = std::abs(column->TimeToY(cellEnd) - column->TimeToY(partStart));
                CBoxes boxes;
                column->EnumEventRects(boxes);
                std::vector<std::pair<std::string, CRect>> named;
                for (const auto& [instance, box] : boxes.boxes) {
                    const std::string& title = reports.titles.at(instance.eventID);
                    named.push_back({title, box});
                    if (box.Height() <= 0 || box.Width() <= 0)
                        continue;
                    boxed[date].insert({title, instance.start, instance.end});
                    // A pixel for the rounding of times to device units.
                    EXPECT_GE(box.Height(), least - 1)
                        << onPage << ": " << title << "'s box is lower than a cell's " << least << ": "
                        << box.top << "-" << box.bottom;
                }
                const std::string overlaps = edges::Overlaps(named);
                EXPECT_TRUE(overlaps.empty()) << onPage << ": boxes over each other:" << overlaps;
            }
        }
        for (const int64_t date : dates) {
            const std::string difference = edges::Difference(boxed[date], wanted[date]);
            EXPECT_TRUE(difference.empty()) << where << " boxes of "
                                            << CDateTime(date).FormatDateTime("%Y-%m-%d", false)
                                            << ", a box per page part met:" << difference;
        }
    } else if (auto* planner = dynamic_cast<CPlannerPrintingView*>(&view)) {
        for (int page = 1; page <= fixture.Info().GetMaxPage(); ++page) {
            const std::unique_ptr<CRecordedPage> recorded = fixture.Record(view, page);
            save(*recorded, page);
        }
        CScheduleRowOnPrn* row = planner->GetRow(0);
        ASSERT_NE(row, nullptr);
        reports.Expect(Held(*row, reports.titles), dates, where);
        reports.Expect(reports.Boxed(*row, where), dates, where + " boxes");
        EXPECT_EQ(InkOnEmptyDates(*row), 0) << where << ": a box over a date without moments";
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
        ExpectCellsInTimeOrder(reports, *monthly, dates);
    } else {
        FAIL() << "no report of the kind " << report.kind;
    }
}

// Prints the events in each report that keep(report) takes, at every cell
// size (the Monthly has none).
template <class Keep>
void PrintAtEveryCellSize(EdgeReports& reports, int64_t day, Keep keep)
{
    for (const Report& report : kReports) {
        for (int32_t increment = 0; keep(report) && increment < (report.kind == kPrintMonthly ? 1 : 4); ++increment) {
            SCOPED_TRACE(std::string(report.name) + ", increment " + std::to_string(increment));
            PrintEdges(reports, report, day, increment);
        }
    }
}

// The zones a sweep of its own takes: every sweep zone in the long run; else
// quick, or its first under a sanitizer.
std::vector<std::string> SweptZones(const std::vector<std::string>& quick)
{
    return edges::LongSweep()   ? edges::SweepZones()
           : edges::kSanitized ? std::vector<std::string>{quick.front()}
                               : quick;
}

const auto kBoxedReports = [](const Report& report) { return report.kind != kPrintMonthly; };

TEST(EdgeSweepReports, EveryEventOnEachDayItTouchesAtItsOwnTimesWithABox)
{
    const bool full = edges::LongSweep();
    const uint32_t seed = 9102;
    std::mt19937 random(seed);
    for (const std::string& zoneName : edges::SweepZones()) {
        const ScopedTimeZone zone(zoneName.c_str());
        for (const int64_t day : edges::SweepDays(zoneName, random, 1)) {
            const int count = full ? 30 : edges::kSanitized ? 5 : 10;
            std::vector<edges::Event> events = edges::Generate(random, day, count, "E");
            edges::AddRepeatedTimePair(events, seed, day);
            const std::vector<edges::Event> parts = edges::GeneratePartEdges(random, day, edges::kPartEnds, count, "P");
            events.insert(events.end(), parts.begin(), parts.end());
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
            // The lists where the clock goes back, and in a zone whose clock
            // never changes.
            if (full || edges::ClockGoesBackOn(day) || edges::ClockNeverChanges(2026, 2027))
                PrintListsInTimeOrder(reports, day);
        }
    }
}

// The Daily in page parts (10-minute cells: parts of 8 hours; 15-minute
// cells: of 12) over whole days and over a window from and to a random
// minute: events at the parts' first and last minutes and the window's
// last, of no length and of a few minutes, print once on each page whose
// part they meet, a cell high at least.
TEST(EdgeSweepReportParts, ADailyInPartsPrintsEachEventOnceOnEachPartItMeets)
{
    const bool full = edges::LongSweep();
    const uint32_t seed = 9104;
    std::mt19937 random(seed);
    const Report daily = kReports[0];
    const std::vector<std::string> zones = SweptZones({"America/Havana", "America/New_York", "Asia/Kolkata"});
    for (const std::string& zoneName : zones) {
        const ScopedTimeZone zone(zoneName.c_str());
        for (const int64_t day : edges::SweepDays(zoneName, random, 1)) {
            // Whole days, and a window of more than a part of 8 hours.
            const int32_t from = 60 * std::uniform_int_distribution<int32_t>(0, 10 * 60)(random);
            const int32_t to =
                from + 60 * std::uniform_int_distribution<int32_t>(8 * 60 + 1, 24 * 60 - 1 - from / 60)(random);
            for (const auto& [first, last] : {std::pair<int32_t, int32_t>{0, 0}, {from, to}}) {
                const int32_t windowEnd = last == 0 ? static_cast<int32_t>(kDay) : last;
                std::vector<int64_t> ends = {windowEnd};
                for (const int32_t hours : {8, 12})
                    for (int64_t end = first + hours * 3600; end < windowEnd; end += hours * 3600)
                        ends.push_back(end);
                std::vector<edges::Event> events;
                for (const edges::Event& event :
                     edges::GeneratePartEdges(random, day, ends, full ? 40 : edges::kSanitized ? 8 : 16, "P")) {
                    // Those the window shows, on their one day where it is
                    // not the whole day.
                    const int64_t local = UtcToLocalSeconds(event.start) - edges::DayOfInstant(event.start);
                    if (local >= first && local < windowEnd && (last == 0 || event.days.size() == 1))
                        events.push_back(event);
                }
                SCOPED_TRACE(edges::Describe(zoneName, seed, day, events) + ", window " + std::to_string(first) +
                             "-" + std::to_string(last));
                EdgeReports reports(events);
                for (const int32_t increment : {0, 1}) {
                    SCOPED_TRACE("increment " + std::to_string(increment));
                    PrintEdges(reports, daily, day, increment, {first, last});
                }
            }
        }
    }
}

// Events of no length in the last cell of a page's part of the day (7:55
// and 7:59 AM and 3:59 PM in parts of 8 hours, 11:59 AM in parts of 12)
// print on that page only, not again at the top of the next; a minute's
// event there too. In a zone a whole number of hours from UTC, one half an
// hour off, and one whose clock goes back at midnight.
TEST(EdgeSweepReportParts, AnEventInAPartsLastCellPrintsOnThatPageOnly)
{
    for (const char* zoneName : {"America/New_York", "Asia/Kolkata", "America/Havana"}) {
        const ScopedTimeZone zone(zoneName);
        const int64_t day = MakeLocalSeconds(2026, 6, 10, 0, 0, 0);
        const auto at = [&](int hour, int minute) { return LocalToUtcSeconds(day + hour * 3600 + minute * 60); };
        std::vector<edges::Event> events = {
            {"At755", at(7, 55), at(7, 55), "7:55 AM", {}},   {"At759", at(7, 59), at(7, 59), "7:59 AM", {}},
            {"At1159", at(11, 59), at(11, 59), "11:59 AM", {}}, {"At1559", at(15, 59), at(15, 59), "3:59 PM", {}},
            {"Minute", at(7, 58), at(7, 59), "7:58 AM, a minute", {}},
        };
        for (edges::Event& event : events)
            event.days = edges::DaysTouched(event);
        SCOPED_TRACE(edges::Describe(zoneName, 0, day, events));
        EdgeReports reports(events);
        for (const int32_t increment : {0, 1}) {
            SCOPED_TRACE("increment " + std::to_string(increment));
            PrintEdges(reports, kReports[0], day, increment);
        }
    }
}

// A minute's event at 11:58 PM beside one of no length at 11:59 PM, and
// one of two minutes at 9:00 AM: in the Daily at every cell size and in the
// Weekly Columnar each has a box as high as a cell, labelled once.
TEST(EdgeSweepReportBoxes, AShortEventHasALabelledBoxAsOneOfNoLengthHas)
{
    const ScopedTimeZone zone("America/New_York");
    const int64_t day = MakeLocalSeconds(2026, 6, 10, 0, 0, 0);
    const auto at = [&](int hour, int minute) { return LocalToUtcSeconds(day + hour * 3600 + minute * 60); };
    std::vector<edges::Event> events = {
        {"Short", at(23, 58), at(23, 59), "11:58 PM, a minute", {}},
        {"Milestone", at(23, 59), at(23, 59), "11:59 PM", {}},
        {"Brief", at(9, 0), at(9, 2), "9:00 AM, two minutes", {}},
    };
    for (edges::Event& event : events)
        event.days = edges::DaysTouched(event);
    SCOPED_TRACE(edges::Describe("America/New_York", 0, day, events));
    EdgeReports reports(events);
    reports.fixture.GiveEveryReportTheDailyFields();
    for (const Report& report : {kReports[0], kReports[1]}) {
        for (int32_t increment = 0; increment < (report.kind == kPrintDaily ? 4 : 1); ++increment) {
            SCOPED_TRACE(std::string(report.name) + ", increment " + std::to_string(increment));
            PrintEdges(reports, report, day, increment);
            std::vector<std::string> texts;
            for (int page = 1; page <= reports.fixture.Info().GetMaxPage(); ++page)
                for (const RecordedText& text : TextsOf(*reports.fixture.Record(*reports.printed, page)))
                    texts.push_back(text.text);
            // On the three days printed, once each: a box's first line
            // starts with its start time (the Weekly's narrow columns have
            // room for no more).
            for (const edges::Event& event : events) {
                const std::string start =
                    CDateTime(UtcToLocalSeconds(event.start)).FormatDateTime("%I:%M", false);
                EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                        [&](const std::string& text) { return text.rfind(start, 0) == 0; }),
                          1)
                    << event.title << " labelled " << start;
            }
        }
    }
}

// A box that takes the day's last cell stands beside an event that ends in
// that cell, in every report that draws boxes and at every cell size.
TEST(EdgeSweepReportBoxes, ALastCellBoxStandsBesideAnEventEndingInThatCell)
{
    const ScopedTimeZone zone("America/New_York");
    const int64_t day = MakeLocalSeconds(2026, 6, 10, 0, 0, 0);
    const std::vector<edges::Event> events = edges::LastCellEvents(day);
    SCOPED_TRACE(edges::Describe("America/New_York", 0, day, events));
    EdgeReports reports(events);
    PrintAtEveryCellSize(reports, day, kBoxedReports);
}

// A box too small for the printed frame's margins (a few minutes of an
// event from the day before, in a short or narrow lane) is printed in the
// event's colour only; it is still the box the page shows, the frame's
// full size.
TEST(EdgeSweepReportBoxes, ABoxTooSmallForItsMarginsIsStillTheBoxPrinted)
{
    struct Row {
        const char* zone;
        int64_t start;  // UTC
        int64_t end;
    };
    const Row rows[] = {
        {"America/Havana", 1867812000, 1867813800},    // 9 Mar 2029 11:40 PM to 10 Mar 12:10 AM
        {"America/Santiago", 1335665100, 1335672300},  // 28 Apr 2012 11:05 PM (first copy) to 29 Apr 12:05 AM
        {"Australia/Sydney", 1301748240, 1301750040},  // 2 Apr 2011 11:44 PM to 3 Apr 12:14 AM
    };
    for (const Row& row : rows) {
        const ScopedTimeZone zone(row.zone);
        std::vector<edges::Event> events = {{"Late", row.start, row.end, "from the day before", {}}};
        events.front().days = edges::DaysTouched(events.front());
        const int64_t day = *events.front().days.rbegin();
        SCOPED_TRACE(edges::Describe(row.zone, 0, day, events));
        EdgeReports reports(events);
        PrintAtEveryCellSize(reports, day, kBoxedReports);
    }
}

// The calendar's last days and its first (and the year 100's, the pickers'
// first), and the days each side of 1 January 1970, print as any other: in
// every format, each event once on each day it touches, the range to
// 12:00 AM of the day after the last as the print sheet gives it.
TEST(EdgeSweepReportDays, TheCalendarsFirstAndLastDaysPrintAsAnyOther)
{
    struct Row {
        int year;
        unsigned month;
        unsigned day;  // the middle of three printed days
    };
    // The year 1 comes from other clients' events and ranges set in code.
    const std::vector<Row> rows = edges::kSanitized
                                      ? std::vector<Row>{{9999, 12, 30}, {1, 1, 2}, {1969, 12, 31}, {1970, 1, 1}}
                                      : std::vector<Row>{{9999, 12, 30}, {1, 1, 2}, {100, 1, 2}, {1969, 12, 31},
                                                         {1970, 1, 1}};
    const std::vector<const char*> zones = edges::kSanitized
                                               ? std::vector<const char*>{"America/New_York"}
                                               : std::vector<const char*>{"America/New_York", "Asia/Kolkata",
                                                                          "Pacific/Kiritimati"};
    for (const char* zoneName : zones) {
        const ScopedTimeZone zone(zoneName);
        for (const Row& row : rows) {
            const int64_t day = MakeLocalSeconds(row.year, row.month, row.day, 0, 0, 0);
            const auto at = [&](int64_t date, int hour, int minute) {
                return LocalToUtcSeconds(date + hour * 3600 + minute * 60);
            };
            std::vector<edges::Event> events = {
                {"Morning", at(day - kDay, 9, 0), at(day - kDay, 10, 0), "the first day", {}},
                {"Night", at(day - kDay, 23, 0), at(day, 1, 0), "across the first midnight", {}},
                {"Meeting", at(day + kDay, 9, 0), at(day + kDay, 10, 30), "the last day", {}},
                {"Milestone", at(day + kDay, 23, 59), at(day + kDay, 23, 59), "the last day's last minute", {}},
                {"Evening", at(day + kDay, 21, 0), at(day + kDay, 23, 0), "the last day's evening", {}},
            };
            for (edges::Event& event : events)
                event.days = edges::DaysTouched(event);
            SCOPED_TRACE(edges::Describe(zoneName, 0, day, events));
            EdgeReports reports(events);
            PrintAtEveryCellSize(reports, day, [](const Report&) { return true; });
        }
    }
}

// A box of a minute or two is printed as wide as its frame's margins: the
// next event, starting within that width, stands beside it rather than
// under it; in a day's middle, at its end and at its start (from the day
// before: the row's ends in the one-day planner), at every cell size.
TEST(EdgeSweepReportBoxes, ANarrowBoxWidenedToItsFrameLeavesTheNextUncovered)
{
    const ScopedTimeZone zone("America/New_York");
    const int64_t day = MakeLocalSeconds(2026, 6, 10, 0, 0, 0);
    const auto at = [&](int64_t date, int hour, int minute) {
        return LocalToUtcSeconds(date + hour * 3600 + minute * 60);
    };
    struct Case {
        const char* name;
        int64_t date;
        int shortHour, shortMinute, shortLength;  // minutes
        int nextHour, nextMinute;
    };
    const Case cases[] = {
        {"in the day", day, 9, 0, 1, 9, 2},
        {"at the day's end", day, 23, 59, 1, 23, 28},
        {"from the day before", day - kDay, 23, 59, 2, 24, 2},
    };
    for (const Case& each : cases) {
        const int64_t shortStart = at(each.date, each.shortHour, each.shortMinute);
        const int64_t nextStart = at(each.date, each.nextHour, each.nextMinute);
        std::vector<edges::Event> events = {
            {"Short", shortStart, shortStart + each.shortLength * 60, each.name, {}},
            {"Next", nextStart, nextStart + 1800, each.name, {}},
        };
        for (edges::Event& event : events)
            event.days = edges::DaysTouched(event);
        SCOPED_TRACE(edges::Describe("America/New_York", 0, day, events));
        EdgeReports reports(events);
        PrintAtEveryCellSize(reports, day, [](const Report& report) { return report.kind == kPrintPlanner; });
    }
}

// A day the clock skips whole (Apia's 30 December 2011) has no moments and
// prints no event, not even one running across it; the days on each side
// print it as any other.
TEST(EdgeSweepReportDays, ADayTheClockSkipsHoldsNothing)
{
    const ScopedTimeZone zone("Pacific/Apia");
    const int64_t before = MakeLocalSeconds(2011, 12, 29, 0, 0, 0);
    const int64_t after = before + 2 * kDay;  // 31 December
    const auto at = [&](int64_t date, int hour, int minute) {
        return LocalToUtcSeconds(date + hour * 3600 + minute * 60);
    };
    std::vector<edges::Event> events = {
        {"Across", at(before, 22, 0), at(after, 2, 0), "across the skipped day", {}},
        {"Milestone", at(before, 23, 59), at(before, 23, 59), "the last minute before it", {}},
        {"Late", at(before, 23, 30), at(before, 23, 30) + 3600, "an hour into the next day", {}},
        {"Early", at(after, 0, 0), at(after, 0, 30), "the first minutes after it", {}},
    };
    for (edges::Event& event : events)
        event.days = edges::DaysTouched(event);
    SCOPED_TRACE(edges::Describe("Pacific/Apia", 0, before + kDay, events));
    EdgeReports reports(events);
    PrintAtEveryCellSize(reports, before + kDay, [](const Report&) { return true; });
}

// Planners packed tight: short events and milestones crowded into one cell
// and the cells beside it, at the window's start and end as well as
// inside, with whole days and with an 8:00 AM to 6:00 PM window, in
// planners of one, three and seven days at every cell size: each event
// that meets the window prints once with a box, and no box is drawn over
// another (short boxes are widened to the frame's least width).
TEST(EdgeSweepReportBoxes, APackedPlannerPrintsEachEventInABoxOfItsOwn)
{
    const bool full = edges::LongSweep();
    const uint32_t seed = 9103;
    std::mt19937 random(seed);
    const Report planners[] = {
        {"Planner of 1 day", kPrintPlanner, 0, 0},
        {"Planner of 3 days", kPrintPlanner, 0, 2},
        {"Planner of 7 days", kPrintPlanner, 0, 6},
    };
    const std::pair<int32_t, int32_t> windows[] = {{0, 0}, {8 * 3600, 18 * 3600}};
    const std::vector<std::string> zones =
        SweptZones({"America/New_York", "Asia/Kolkata", "Australia/Lord_Howe"});
    for (const std::string& zoneName : zones) {
        const ScopedTimeZone zone(zoneName.c_str());
        for (const int64_t day : edges::SweepDays(zoneName, random, 1)) {
            for (const auto& [from, to] : windows) {
                const int32_t windowEnd = to == 0 ? static_cast<int32_t>(kDay) : to;
                // Packs at the window's start, at its end and at a minute
                // between.
                const int32_t anchors[] = {from, windowEnd - 60,
                                           from + 60 * std::uniform_int_distribution<int32_t>(
                                                           0, (windowEnd - from) / 60 - 1)(random)};
                std::vector<edges::Event> events;
                for (const int32_t anchor : anchors) {
                    const int count = std::uniform_int_distribution<int>(3, full ? 10 : 6)(random);
                    for (int i = 0; i < count; ++i) {
                        const int32_t offset = 60 * std::uniform_int_distribution<int32_t>(-40, 40)(random);
                        const int32_t minute = std::clamp(anchor + offset, from, windowEnd - 60);
                        static const int32_t kLengths[] = {0, 0, 60, 120, 300, 900};
                        const int32_t length = kLengths[std::uniform_int_distribution<size_t>(0, 5)(random)];
                        const int64_t start = LocalToUtcSeconds(day + minute);
                        // Where the clock skips, the typed minute may fall
                        // outside the window: only events that meet it.
                        const int64_t local = UtcToLocalSeconds(start);
                        if (local < day + from || local >= day + windowEnd)
                            continue;
                        edges::Event event{"P" + std::to_string(events.size()), start, start + length,
                                           "a pack at " + std::to_string(anchor / 60) + " min", {}};
                        event.days = edges::DaysTouched(event);
                        events.push_back(event);
                    }
                }
                SCOPED_TRACE(edges::Describe(zoneName, seed, day, events) + ", window " + std::to_string(from) +
                             "-" + std::to_string(to));
                EdgeReports reports(events);
                for (const Report& report : planners) {
                    for (int32_t increment = 0; increment < 4; ++increment) {
                        SCOPED_TRACE(std::string(report.name) + ", increment " + std::to_string(increment));
                        PrintEdges(reports, report, day, increment, {from, to});
                    }
                }
            }
        }
    }
}

}  // namespace edge_sweep_reports
