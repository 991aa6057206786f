// Every printed report over a week holding a clock change, read back from
// its recorded pages: each occurrence printed once on its day, and no text
// cut at the side of its box or cell or drawn over another. A daily series
// at 1:30, an event in New York's repeated hour (and two that start and end
// there, an hour long with no length on the clock), one across the skipped
// hour; New York's two changes and a week without one, and the New York
// series read in Kolkata.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <QFontMetricsF>

#include "model/RecurringInfo.h"
#include "model/ScheduleEvent.h"
#include "printing/PlannerPrintingView.h"
#include "printing/WeeklyColumnsView.h"
#include "tests/printing/support/PrintFixture.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

using ::testing::_;

struct ChangeWeek {
    const char* name;
    const char* zone;
    // Thursday to Wednesday around the Sunday of the change.
    int64_t first;
    int64_t sunday;
    // The series' first start, local seconds of the viewer's zone (1:30 in
    // New York, a week earlier).
    int64_t seriesStart;
};

struct LayoutEvent {
    const char* title;
    // Seconds from the Sunday's midnight, on the local clock.
    int64_t start;
    int64_t end;
};

// On the Sunday, whatever its clock does: 1:10 to 1:50 and the two events
// of the repeated hour sit in it on the fall-back day; 1:30 to 3:30 spans
// the hour skipped in spring.
const LayoutEvent kSundayEvents[] = {
    {"Repeated", 3600 + 600, 3600 + 3000},
    {"Wholehour", 3600, 3600},
    {"Halfpast", 5400, 5400},
    {"Across", 5400, 3 * 3600 + 1800},
    {"Lunch", 12 * 3600, 13 * 3600},
};

struct LayoutReport {
    const char* name;
    int32_t kind;
    int32_t pageSize;
    // Titles are read from the text (else from the laid-out boxes).
    bool titles;
};

const LayoutReport kLayoutReports[] = {
    {"Daily", kPrintDaily, 0, true},          {"Weekly Columnar", kPrintWeekly, 3, false},
    {"Weekly Full Page", kPrintWeekly, 0, true}, {"Weekly Two Page", kPrintWeekly, 1, true},
    {"Monthly", kPrintMonthly, 0, true},      {"Planner", kPrintPlanner, 0, false},
    {"Detail List", kPrintDetailList, 0, true},
};

// Occurrences whose boxes a view laid out, by event id.
class CBoxCounter : public CEventBoxesList::CEventsReceiver {
public:
    void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance& instance,
                 const CRect& box) override
    {
        if (!box.IsRectEmpty())
            ++counts[instance.eventID];
    }
    std::map<int32_t, int> counts;
};

TEST(ClockChangeLayout, EveryReportPrintsEachOccurrenceOnceWithItsTextsInTheirBoxes)
{
    const ChangeWeek weeks[] = {
        {"New York falls back", "America/New_York", PrintDate(2027, 11, 4), PrintDate(2027, 11, 7),
         PrintDate(2027, 10, 28) + 5400},
        {"New York springs forward", "America/New_York", PrintDate(2027, 3, 11), PrintDate(2027, 3, 14),
         PrintDate(2027, 3, 4) + 5400},
        {"A New York week without a change", "America/New_York", PrintDate(2027, 6, 10), PrintDate(2027, 6, 13),
         PrintDate(2027, 6, 3) + 5400},
        // 1:30 EDT is 11:00 in Kolkata; from Monday 8 November 12:00.
        {"Kolkata reads New York falling back", "Asia/Kolkata", PrintDate(2027, 11, 4), PrintDate(2027, 11, 7),
         PrintDate(2027, 10, 28) + 11 * 3600},
    };
    for (const ChangeWeek& week : weeks) {
        SCOPED_TRACE(week.name);
        const ScopedTimeZone zone(week.zone);
        CPrintFixture fixture;
        fixture.GiveEveryReportTheDailyFields();
        const int32_t name = fixture.AddNames(1).front();
        std::map<std::string, int32_t> ids;
        // The printed days each title is on.
        std::map<std::string, int> days;
        CScheduleEvent& series = fixture.events.Add("Series", week.seriesStart, week.seriesStart + 3600, {name});
        CRecurringInfo& rule = series.GetInfo().GetRecurrence();
        rule.SetType(CRecurringInfo::daily);
        rule.SetInterval(1);
        rule.SetWeekdayMask(127);
        rule.SetTimeZoneID("America/New_York");
        rule.SetUntil(week.first + 30 * 86400);
        fixture.eventIDs.push_back(series.GetID());
        ids["Series"] = series.GetID();
        days["Series"] = 7;
        for (const LayoutEvent& given : kSundayEvents) {
            const CScheduleEvent& event =
                fixture.events.Add(given.title, week.sunday + given.start, week.sunday + given.end, {name});
            fixture.eventIDs.push_back(event.GetID());
            ids[given.title] = event.GetID();
            days[given.title] = 1;
        }
        ON_CALL(fixture.events.names.server, GetEventIDsOfNamesInRange(_, _, _))
            .WillByDefault([&fixture](const TimeRange&, const std::vector<int32_t>&, std::vector<int32_t>& found) {
                found = fixture.eventIDs;
            });

        for (const LayoutReport& report : kLayoutReports) {
            SCOPED_TRACE(report.name);
            fixture.settings.ReportKind = report.kind;
            fixture.settings.PageSize = report.pageSize;
            fixture.settings.StartDate = CDateTime(week.first);
            fixture.settings.EndDate = CDateTime(week.first + 6 * 86400);
            fixture.settings.StartTime = 0;
            fixture.settings.EndTime = 14 * 3600;
            fixture.settings.ShowEndTime = 1;
            // The Planner's "7 Days".
            fixture.settings.Length = 6;
            CPrintingView& view = fixture.MakeReport();
            fixture.Begin(view);
            ASSERT_GT(view.TotalPages, 0);

            std::map<std::string, int> printed;
            for (int p = 1; p <= view.TotalPages; ++p) {
                SCOPED_TRACE("page " + std::to_string(p));
                const auto page = fixture.Record(view, p);
                const std::vector<DrawnText> texts = DrawnTexts(*page);
                for (size_t i = 0; i < texts.size(); ++i) {
                    const DrawnText& text = texts[i];
                    for (const auto& [title, id] : ids)
                        if (text.text.find(title) != std::string::npos)
                            ++printed[title];
                    if (text.shown.isEmpty())
                        continue;
                    // Cut at the side: the box or cell is too narrow for it
                    // (a line that does not fit the height runs off the
                    // bottom, as on the screen). Planner day heads run over
                    // the page's columns by their design.
                    const bool dayHead = report.kind == kPrintPlanner && text.text.size() <= 6 &&
                                         text.text.find('-') == 3;
                    if (!dayHead) {
                        EXPECT_LE(text.extent.left(), text.shown.left() + 1) << text.text;
                        EXPECT_GE(text.extent.right(), text.shown.right() - 1) << text.text;
                        EXPECT_LE(text.extent.right(), text.shown.right() + 1) << text.text << " cut";
                    }
                    for (size_t j = 0; j < i; ++j)
                        EXPECT_FALSE(texts[j].shown.adjusted(1, 1, -1, -1).intersects(text.shown.adjusted(1, 1, -1, -1)))
                            << "'" << text.text << "' over '" << texts[j].text << "'";
                }
            }
            if (report.titles) {
                for (const auto& [title, count] : days)
                    EXPECT_EQ(printed[title], count) << title;
                continue;
            }
            CBoxCounter boxes;
            if (report.kind == kPrintPlanner) {
                for (const auto& [position, row] : static_cast<CPlannerPrintingView&>(view).GetRows())
                    row->EnumEventRects(boxes);
            } else {
                auto& weekly = static_cast<CWeeklyView&>(view);
                for (int64_t day = week.first; day < week.first + 7 * 86400; day += 86400)
                    if (CScheduleColumnOnPrn* column = weekly.FindColumn({week.first, static_cast<int32_t>((day - week.first) / 86400)}))
                        column->EnumEventRects(boxes);
            }
            for (const auto& [title, count] : days)
                EXPECT_EQ(boxes.counts[ids[title]], count) << title;
        }
    }
}

}  // namespace
