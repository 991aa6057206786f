// The calendar reports over the days the clocks change, printed into PDF
// files one day at a time: every occurrence on its own local day with its
// own local times, none missing, none on a day it does not reach. Series
// defined before a change (in the viewer's zone or another), events in the
// repeated hour (no length on the local clock), an event of no length and
// an event over several days.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/RecurringInfo.h"
#include "model/ScheduleEvent.h"
#include "printing/PlannerPrintingView.h"
#include "tests/printing/support/PrintFixture.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

using ::testing::_;

// Local seconds of a wall-clock reading.
int64_t ClockAt(int year, unsigned month, unsigned day, int hour, int minute)
{
    return PrintDate(year, month, day) + int64_t{hour} * 3600 + int64_t{minute} * 60;
}

struct ClockEvent {
    const char* title;
    // The first occurrence, local seconds of the viewer's zone.
    int64_t start;
    int64_t end;
    // Weekly on these weekdays (bit 0 Sunday), or daily with 127; 0: once.
    uint32_t weekdays = 0;
    // The zone the series repeats in.
    const char* ruleZone = "";
};

struct ClockOccurrence {
    const char* title;
    int64_t start;
    int64_t end;
};

struct ClockCase {
    const char* name;
    const char* zone;
    std::vector<ClockEvent> events;
    // Every occurrence on the printed days.
    std::vector<ClockOccurrence> occurrences;
    std::vector<int64_t> days;
};

std::vector<ClockCase> ClockCases()
{
    return {
        {"New York falls back",
         "America/New_York",
         {// Mondays 9:30-10:30 in Kolkata: 00:00 Monday in summer, 23:00 Sunday in winter.
          {"Standup", ClockAt(2026, 10, 26, 0, 0), ClockAt(2026, 10, 26, 1, 0), 1u << 1, "Asia/Kolkata"},
          {"Sync", ClockAt(2026, 10, 25, 9, 0), ClockAt(2026, 10, 25, 10, 0), 127, "America/New_York"},
          // 1:00 EDT to 1:00 EST and 1:30 EDT to 1:30 EST.
          {"RepeatA", ClockAt(2026, 11, 1, 1, 0), ClockAt(2026, 11, 1, 1, 0)},
          {"RepeatB", ClockAt(2026, 11, 1, 1, 30), ClockAt(2026, 11, 1, 1, 30)},
          {"Marker", ClockAt(2026, 10, 31, 12, 0), ClockAt(2026, 10, 31, 12, 0)},
          {"Fair", ClockAt(2026, 10, 31, 20, 0), ClockAt(2026, 11, 2, 10, 0)}},
         {{"Sync", ClockAt(2026, 10, 31, 9, 0), ClockAt(2026, 10, 31, 10, 0)},
          {"Sync", ClockAt(2026, 11, 1, 9, 0), ClockAt(2026, 11, 1, 10, 0)},
          {"Sync", ClockAt(2026, 11, 2, 9, 0), ClockAt(2026, 11, 2, 10, 0)},
          {"Standup", ClockAt(2026, 11, 1, 23, 0), ClockAt(2026, 11, 2, 0, 0)},
          {"RepeatA", ClockAt(2026, 11, 1, 1, 0), ClockAt(2026, 11, 1, 1, 0)},
          {"RepeatB", ClockAt(2026, 11, 1, 1, 30), ClockAt(2026, 11, 1, 1, 30)},
          {"Marker", ClockAt(2026, 10, 31, 12, 0), ClockAt(2026, 10, 31, 12, 0)},
          {"Fair", ClockAt(2026, 10, 31, 20, 0), ClockAt(2026, 11, 2, 10, 0)}},
         {PrintDate(2026, 10, 31), PrintDate(2026, 11, 1), PrintDate(2026, 11, 2)}},
        {"New York springs forward",
         "America/New_York",
         {{"Standup", ClockAt(2027, 2, 28, 23, 0), ClockAt(2027, 3, 1, 0, 0), 1u << 1, "Asia/Kolkata"},
          {"Sync", ClockAt(2027, 3, 10, 9, 0), ClockAt(2027, 3, 10, 10, 0), 127, "America/New_York"},
          {"Night", ClockAt(2027, 3, 10, 2, 30), ClockAt(2027, 3, 10, 3, 30), 127, "America/New_York"},
          // 1:30 EST to 3:30 EDT: one hour across the skipped one.
          {"Gap", ClockAt(2027, 3, 14, 1, 30), ClockAt(2027, 3, 14, 3, 30)},
          {"Marker", ClockAt(2027, 3, 14, 12, 0), ClockAt(2027, 3, 14, 12, 0)},
          {"Fair", ClockAt(2027, 3, 13, 20, 0), ClockAt(2027, 3, 15, 10, 0)}},
         {{"Standup", ClockAt(2027, 3, 15, 0, 0), ClockAt(2027, 3, 15, 1, 0)},
          {"Sync", ClockAt(2027, 3, 13, 9, 0), ClockAt(2027, 3, 13, 10, 0)},
          {"Sync", ClockAt(2027, 3, 14, 9, 0), ClockAt(2027, 3, 14, 10, 0)},
          {"Sync", ClockAt(2027, 3, 15, 9, 0), ClockAt(2027, 3, 15, 10, 0)},
          // 2:30 every night, an hour later on the night without 2:30.
          {"Night", ClockAt(2027, 3, 13, 2, 30), ClockAt(2027, 3, 13, 3, 30)},
          {"Night", ClockAt(2027, 3, 14, 3, 30), ClockAt(2027, 3, 14, 4, 30)},
          {"Night", ClockAt(2027, 3, 15, 2, 30), ClockAt(2027, 3, 15, 3, 30)},
          {"Gap", ClockAt(2027, 3, 14, 1, 30), ClockAt(2027, 3, 14, 3, 30)},
          {"Marker", ClockAt(2027, 3, 14, 12, 0), ClockAt(2027, 3, 14, 12, 0)},
          {"Fair", ClockAt(2027, 3, 13, 20, 0), ClockAt(2027, 3, 15, 10, 0)}},
         {PrintDate(2027, 3, 13), PrintDate(2027, 3, 14), PrintDate(2027, 3, 15)}},
        {"Kolkata views New York",
         "Asia/Kolkata",
         {// Mondays 9:00 in New York: 18:30 in summer, 19:30 in winter.
          {"Sync", ClockAt(2026, 10, 19, 18, 30), ClockAt(2026, 10, 19, 19, 30), 1u << 1, "America/New_York"},
          // 09:00-09:00, as another client writes it.
          {"Marker", ClockAt(2026, 11, 2, 9, 0), ClockAt(2026, 11, 2, 9, 0)},
          {"Fair", ClockAt(2026, 12, 31, 20, 0), ClockAt(2027, 1, 2, 10, 0)}},
         {{"Sync", ClockAt(2026, 10, 26, 18, 30), ClockAt(2026, 10, 26, 19, 30)},
          {"Sync", ClockAt(2026, 11, 2, 19, 30), ClockAt(2026, 11, 2, 20, 30)},
          {"Sync", ClockAt(2026, 12, 28, 19, 30), ClockAt(2026, 12, 28, 20, 30)},
          {"Marker", ClockAt(2026, 11, 2, 9, 0), ClockAt(2026, 11, 2, 9, 0)},
          {"Fair", ClockAt(2026, 12, 31, 20, 0), ClockAt(2027, 1, 2, 10, 0)}},
         {PrintDate(2026, 10, 26), PrintDate(2026, 11, 2), PrintDate(2026, 12, 28), PrintDate(2026, 12, 31),
          PrintDate(2027, 1, 1), PrintDate(2027, 1, 2)}},
        {"Lord Howe moves on half an hour",
         "Australia/Lord_Howe",
         {// Daily 00:00 UTC: 10:30 before the change, 11:00 after.
          {"Tick", ClockAt(2026, 10, 1, 10, 30), ClockAt(2026, 10, 1, 11, 30), 127, "UTC"},
          {"Marker", ClockAt(2026, 10, 4, 12, 0), ClockAt(2026, 10, 4, 12, 0)},
          {"Fair", ClockAt(2026, 10, 3, 20, 0), ClockAt(2026, 10, 5, 10, 0)}},
         {{"Tick", ClockAt(2026, 10, 3, 10, 30), ClockAt(2026, 10, 3, 11, 30)},
          {"Tick", ClockAt(2026, 10, 4, 11, 0), ClockAt(2026, 10, 4, 12, 0)},
          {"Tick", ClockAt(2026, 10, 5, 11, 0), ClockAt(2026, 10, 5, 12, 0)},
          {"Marker", ClockAt(2026, 10, 4, 12, 0), ClockAt(2026, 10, 4, 12, 0)},
          {"Fair", ClockAt(2026, 10, 3, 20, 0), ClockAt(2026, 10, 5, 10, 0)}},
         {PrintDate(2026, 10, 3), PrintDate(2026, 10, 4), PrintDate(2026, 10, 5)}},
        {"Lord Howe goes back half an hour",
         "Australia/Lord_Howe",
         {{"Tick", ClockAt(2027, 4, 1, 11, 0), ClockAt(2027, 4, 1, 12, 0), 127, "UTC"},
          // 1:40 daylight time to 1:40 standard time.
          {"RepeatA", ClockAt(2027, 4, 4, 1, 40), ClockAt(2027, 4, 4, 1, 40)},
          {"Fair", ClockAt(2027, 4, 3, 20, 0), ClockAt(2027, 4, 5, 10, 0)}},
         {{"Tick", ClockAt(2027, 4, 3, 11, 0), ClockAt(2027, 4, 3, 12, 0)},
          {"Tick", ClockAt(2027, 4, 4, 10, 30), ClockAt(2027, 4, 4, 11, 30)},
          {"Tick", ClockAt(2027, 4, 5, 10, 30), ClockAt(2027, 4, 5, 11, 30)},
          {"RepeatA", ClockAt(2027, 4, 4, 1, 40), ClockAt(2027, 4, 4, 1, 40)},
          {"Fair", ClockAt(2027, 4, 3, 20, 0), ClockAt(2027, 4, 5, 10, 0)}},
         {PrintDate(2027, 4, 3), PrintDate(2027, 4, 4), PrintDate(2027, 4, 5)}},
    };
}

// What a report's text shows of an occurrence on a day printed alone: the
// Weekly's boxes of a whole day are too short for more than the start; the
// Planner's are a few letters wide, so its boxes are looked at instead.
struct ClockReport {
    const char* name;
    int32_t kind;
    bool titles;
    bool starts;
    bool ends;
};

const ClockReport kReports[] = {
    {"Daily", kPrintDaily, true, true, false},
    {"Weekly Columnar", kPrintWeekly, false, true, false},
    {"Planner", kPrintPlanner, false, false, false},
    {"Monthly", kPrintMonthly, true, true, false},
    {"Detail List", kPrintDetailList, true, true, true},
};

// The occurrences of a planner row whose boxes were laid out.
class CLaidOutBoxes : public CEventBoxesList::CEventsReceiver {
public:
    void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance& instance,
                 const CRect& box) override
    {
        if (!box.IsRectEmpty())
            instances.push_back(instance);
    }
    std::vector<EventInstance> instances;
};

std::string WithoutBlanks(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    return text;
}

// A time as the reports print it, without the designator (a box drops the
// start's when the end has the same).
std::string ClockText(int64_t moment)
{
    return CDateTime(moment).FormatDateTime("%I:%M", false);
}

TEST(ClockChangeReports, EveryOccurrenceOnItsOwnDayAtItsOwnTimes)
{
    for (const ClockCase& each : ClockCases()) {
        SCOPED_TRACE(each.name);
        const ScopedTimeZone zone(each.zone);
        CPrintFixture fixture;
        fixture.GiveEveryReportTheDailyFields();
        const int32_t name = fixture.AddNames(1).front();
        std::vector<std::string> titles;
        std::map<std::string, int32_t> ids;
        for (const ClockEvent& given : each.events) {
            CScheduleEvent& event = fixture.events.Add(given.title, given.start, given.end, {name});
            fixture.eventIDs.push_back(event.GetID());
            titles.push_back(given.title);
            ids[given.title] = event.GetID();
            if (given.weekdays == 0)
                continue;
            CRecurringInfo& rule = event.GetInfo().GetRecurrence();
            rule.SetType(given.weekdays == 127 ? CRecurringInfo::daily : CRecurringInfo::weekly);
            rule.SetInterval(1);
            rule.SetWeekdayMask(given.weekdays);
            rule.SetTimeZoneID(given.ruleZone);
            rule.SetUntil(given.start + 400 * int64_t{86400});
        }
        // A series is the cache's answer for any range it reaches.
        ON_CALL(fixture.events.names.server, GetEventIDsOfNamesInRange(_, _, _))
            .WillByDefault([&fixture](const TimeRange&, const std::vector<int32_t>&, std::vector<int32_t>& ids) {
                ids = fixture.eventIDs;
            });

        for (const ClockReport& report : kReports) {
            for (int64_t day : each.days) {
                SCOPED_TRACE(std::string(report.name) + " of " + CDateTime(day).FormatLongDate());
                fixture.settings.ReportKind = report.kind;
                fixture.settings.PageSize = report.kind == kPrintWeekly ? 3 : 0;
                fixture.settings.StartDate = CDateTime(day);
                fixture.settings.EndDate = CDateTime(day);
                fixture.settings.StartTime = 0;
                fixture.settings.EndTime = 86400;
                fixture.settings.Increment = report.kind == kPrintPlanner ? 3 : 2;
                fixture.settings.Length = 0;
                fixture.settings.ShowEndTime = 1;
                CPrintingView& view = fixture.MakeReport();
                view.Prepare(fixture.source, fixture.settings);
                const std::string text = WithoutBlanks(PdfText(fixture.PrintToPdf(view, "clock-change")));
                ASSERT_FALSE(text.empty());

                CLaidOutBoxes boxes;
                if (report.kind == kPrintPlanner)
                    static_cast<CPlannerPrintingView&>(view).GetRow(0)->EnumEventRects(boxes);
                std::vector<std::string> expected;
                for (const ClockOccurrence& occurrence : each.occurrences) {
                    const bool meets = occurrence.start < day + 86400 &&
                                       (occurrence.end > day || occurrence.start == day);
                    if (!meets)
                        continue;
                    expected.push_back(occurrence.title);
                    SCOPED_TRACE(occurrence.title);
                    if (report.titles) {
                        EXPECT_NE(text.find(occurrence.title), std::string::npos);
                    }
                    if (report.starts) {
                        EXPECT_NE(text.find(ClockText(occurrence.start)), std::string::npos);
                    }
                    if (report.ends) {
                        EXPECT_NE(text.find(ClockText(occurrence.end)), std::string::npos);
                    }
                    if (report.kind == kPrintPlanner) {
                        const EventInstance shown(ids[occurrence.title], false,
                                                  TimeRange(CDateTime(occurrence.start), CDateTime(occurrence.end)));
                        EXPECT_NE(std::find(boxes.instances.begin(), boxes.instances.end(), shown),
                                  boxes.instances.end());
                    }
                }
                for (const std::string& title : titles) {
                    if (std::find(expected.begin(), expected.end(), title) == expected.end()) {
                        EXPECT_EQ(text.find(title), std::string::npos) << title << " printed";
                    }
                }
            }
        }
    }
}

// An event as a server holds it: its instants.
struct HeldInstants {
    const char* title;
    int64_t start, end;  // UTC
};

// Events of name, found for any range.
void HoldInstants(CPrintFixture& fixture, int32_t name, const std::vector<HeldInstants>& held)
{
    for (const HeldInstants& each : held) {
        CScheduleEvent& event =
            fixture.events.Add(each.title, UtcToLocalSeconds(each.start), UtcToLocalSeconds(each.end), {name});
        CScheduleEventInfo& info = event.GetInfo();
        info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
        info.SetTimes(each.start, each.end);
        info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        fixture.eventIDs.push_back(event.GetID());
    }
    ON_CALL(fixture.events.names.server, GetEventIDsOfNamesInRange(_, _, _))
        .WillByDefault([&fixture](const TimeRange&, const std::vector<int32_t>&, std::vector<int32_t>& ids) {
            ids = fixture.eventIDs;
        });
}

// The report of kind (and page size) over the one day, 12:00 AM to
// 12:00 AM, printed into a PDF file named name; its path.
std::string PrintOneDay(CPrintFixture& fixture, int32_t kind, int32_t pageSize, int64_t day, const std::string& name)
{
    fixture.settings.ReportKind = kind;
    fixture.settings.PageSize = pageSize;
    fixture.settings.StartDate = CDateTime(day);
    fixture.settings.EndDate = CDateTime(day);
    fixture.settings.StartTime = 0;
    fixture.settings.EndTime = 86400;
    fixture.settings.Increment = 2;
    fixture.settings.Length = 0;
    fixture.settings.ShowEndTime = 1;
    CPrintingView& view = fixture.MakeReport();
    view.Prepare(fixture.source, fixture.settings);
    return fixture.PrintToPdf(view, name);
}

// On 7 November 2027 New York's 1:00-2:00 comes twice: a time printed there
// says which copy it is, as ICU names the zone at that instant; other times
// print as they always have.
TEST(ClockChangeReports, ATimeInTheRepeatedHourSaysWhichCopyItIs)
{
    const ScopedTimeZone zone("America/New_York");
    CPrintFixture fixture;
    fixture.GiveEveryReportTheDailyFields();
    const int32_t name = fixture.AddNames(1).front();
    HoldInstants(fixture, name,
                 {
                     {"Through", 1825563600, 1825567200},  // 1:00 EDT - 1:00 EST
                     {"Early", 1825565400, 1825566300},    // 1:30 EDT - 1:45 EDT
                     {"Late", 1825569000, 1825569900},     // 1:30 EST - 1:45 EST
                     {"Usual", 1825596000, 1825599600},    // 9:00 EST - 10:00 EST
                 });
    const int64_t day = PrintDate(2027, 11, 7);
    struct Printed {
        const char* name;
        int32_t kind;
        std::vector<std::string> texts;  // blanks left out
    };
    const Printed reports[] = {
        // The Date/Time column is as wide as its widest marked range: each
        // range is one line, before the description.
        {"Detail List", kPrintDetailList,
         {"01:00AMEDT-01:00AMESTThrough", "01:30AM-01:45AMEDTEarly", "01:30AM-01:45AMESTLate",
          "09:00AM-10:00AMUsual"}},
        {"Weekly Full Page", kPrintWeekly, {"01:00AMEDT-01:00AMEST", "01:30-01:45AMEDT", "01:30-01:45AMEST"}},
    };
    for (const Printed& report : reports) {
        SCOPED_TRACE(report.name);
        const std::string pdf =
            PrintOneDay(fixture, report.kind, 0, day, "repeated-hour-" + std::to_string(report.kind));
        const std::string text = WithoutBlanks(PdfText(pdf));
        for (const std::string& expected : report.texts)
            EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
        EXPECT_EQ(text.find("09:00AME"), std::string::npos) << text;
    }
}

// On the Azores' 31 October 2027 the clock goes back from 1:00 to 0:00:
// every report that lists a day's events one under another lists those of
// the first copy of that hour before those of the second, whatever their
// clock times read.
TEST(ClockChangeReports, ListsInTheRepeatedHourComeInTimeOrder)
{
    const ScopedTimeZone zone("Atlantic/Azores");
    CPrintFixture fixture;
    fixture.GiveEveryReportTheDailyFields();
    const int32_t name = fixture.AddNames(1).front();
    // Added out of time order, so that ids do not hide the order; each a
    // quarter hour long.
    HoldInstants(fixture, name,
                 {
                     {"Delta", 1824945300, 1824946200},    // 0:15 GMT-1, the second copy
                     {"Charlie", 1824944400, 1824945300},  // 0:00 GMT-1
                     {"Bravo", 1824942600, 1824943500},    // 0:30 GMT, the first copy
                     {"Alpha", 1824940800, 1824941700},    // 0:00 GMT
                     {"Echo", 1824973200, 1824974100},     // 8:00 GMT-1
                 });
    const int64_t day = PrintDate(2027, 10, 31);
    struct Listed {
        const char* name;
        int32_t kind;
        int32_t pageSize;
    };
    const Listed reports[] = {
        {"Monthly", kPrintMonthly, 0},
        {"Weekly Full Page", kPrintWeekly, 0},
        {"Weekly Two Page Planner", kPrintWeekly, 1},
        {"Detail List", kPrintDetailList, 0},
    };
    const std::vector<std::string> order = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};
    for (const Listed& report : reports) {
        SCOPED_TRACE(report.name);
        const std::string pdf = PrintOneDay(fixture, report.kind, report.pageSize, day,
                                            "repeated-hour-order-" + std::to_string(report.kind));
        for (int page = 1; page <= PdfPageCount(pdf); ++page)
            SavePagePng(PdfPageImage(pdf, page), std::string("repeated-hour-order-") + report.name + "-" +
                                                     std::to_string(page));
        const std::string text = PdfText(pdf);
        size_t last = 0;
        for (const std::string& title : order) {
            const size_t at = text.find(title);
            ASSERT_NE(at, std::string::npos) << title << " in " << text;
            EXPECT_GE(at, last) << title << " printed out of time order in " << text;
            last = at;
        }
    }
}

}  // namespace

namespace {

// Sixty one-minute events, thirty in each copy of the Azores' repeated hour
// on 31 October 2027 (the copies' clock times interleaved), make the Detail
// List break its page and the Monthly its day's cell inside that hour: each
// prints once, in time order, whatever page it lands on.
TEST(ClockChangeReports, AListBreakingInsideTheRepeatedHourResumesAtTheNextInTime)
{
    const ScopedTimeZone zone("Atlantic/Azores");
    CPrintFixture fixture;
    fixture.GiveEveryReportTheDailyFields();
    const int32_t name = fixture.AddNames(1).front();
    constexpr int64_t kFirstMidnight = 1824940800;  // 0:00 GMT; the second copy an hour on
    constexpr int kRows = 60;
    std::vector<std::string> titles;
    std::vector<HeldInstants> held;
    for (int rank = 0; rank < kRows; ++rank) {
        const std::string number = std::to_string(rank);
        titles.push_back("Row" + std::string(number.size() < 2 ? "0" : "") + number + "x");
    }
    // Added from the last in time to the first, so that ids do not give the
    // order either.
    for (int rank = kRows - 1; rank >= 0; --rank) {
        const int64_t start = kFirstMidnight + (rank < kRows / 2 ? 0 : 3600) + 120 * (rank % (kRows / 2));
        held.push_back({titles[static_cast<size_t>(rank)].c_str(), start, start + 60});
    }
    HoldInstants(fixture, name, held);
    const std::pair<int32_t, const char*> reports[] = {{kPrintDetailList, "detail-list"}, {kPrintMonthly, "monthly"}};
    for (const auto& [kind, report] : reports) {
        SCOPED_TRACE(report);
        const std::string file = std::string("repeated-hour-break-") + report;
        const std::string pdf = PrintOneDay(fixture, kind, 0, PrintDate(2027, 10, 31), file);
        ASSERT_GE(PdfPageCount(pdf), 2);
        for (int page = 1; page <= PdfPageCount(pdf); ++page)
            SavePagePng(PdfPageImage(pdf, page), file + "-" + std::to_string(page));
        const std::string text = PdfText(pdf);
        size_t last = 0;
        for (const std::string& title : titles) {
            const size_t at = text.find(title);
            ASSERT_NE(at, std::string::npos) << title << " lost in " << text;
            EXPECT_EQ(text.find(title, at + 1), std::string::npos) << title << " printed twice in " << text;
            EXPECT_GE(at, last) << title << " printed out of time order in " << text;
            last = at;
        }
    }
}

}  // namespace
