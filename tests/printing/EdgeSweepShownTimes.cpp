// The law that every time printed is the instant it stands for: in every
// sweep zone, around days its clock changes on (Havana's and the Azores'
// doubled midnights among them), seeded events at the edges of the day and
// events that start, end or lie at each change of the clock are printed in
// the Daily, the Weekly's text layouts, the Monthly and the Detail List (the
// Weekly Columnar's narrow boxes, drawn by the Daily's drawer, cut their
// lines before a range and its title meet). Each range of times written just before an event's title (on
// the title's line, or in the cells of its row in the Detail List) is read
// back with the date written beside it, else the day whose heading it is
// under (the Daily's page, the Weekly's text layouts' days, the Detail
// List's date bar) or, in the reports of several days a page without such
// headings, the days the event touches; with its zone mark, or the one its
// range names once at its end. The start must name the event's start
// instant, the end its end instant, and a clock time that the day shows
// twice must carry a mark. QUENDRA_FULL_SWEEP=1 takes every change day of
// 2010-2030 and more events; a failure names the zone, the seed, the events
// and the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unicode/basictz.h>
#include <unicode/tztrans.h>

#include "printing/PrintingView.h"
#include "tests/printing/support/PrintFixture.h"
#include "tests/support/EdgeEvents.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/ShownTimes.h"

namespace edge_sweep_shown_times {

using edges::kDay;

// Events at each change of the clock from the day before day to the day
// after, titled prefix + number: ending at it (after an hour, and after 26
// hours), starting at it for an hour, of no length at it, and from the first
// instant of the day it ends on up to it.
std::vector<edges::Event> AtTheChanges(int64_t day, const std::string& prefix)
{
    std::vector<edges::Event> events;
    const std::unique_ptr<icu::TimeZone> here(icu::TimeZone::createDefault());
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(here.get());
    icu::TimeZoneTransition change;
    UDate at = static_cast<double>(LocalToUtcSeconds(day - kDay)) * 1000.0;
    const auto add = [&](int64_t start, int64_t end, const std::string& how) {
        edges::Event event{prefix + std::to_string(events.size()), start, end, how, {}};
        event.days = edges::DaysTouched(event);
        events.push_back(event);
    };
    while (basic != nullptr && basic->getNextTransition(at, false, change) &&
           change.getTime() < static_cast<double>(LocalToUtcSeconds(day + 2 * kDay)) * 1000.0) {
        at = change.getTime();
        const auto instant = static_cast<int64_t>(at / 1000.0);
        add(instant - 3600, instant, "an hour to a change");
        add(instant - 26 * 3600, instant, "26 hours to a change");
        add(instant, instant + 3600, "an hour from a change");
        add(instant, instant, "no length at a change");
        const int64_t dayItEnds = FloorDiv(UtcToLocalSeconds(instant - 1), kDay) * kDay;
        const int64_t first = FirstInstantOf(dayItEnds);
        if (first < instant)
            add(first, instant, "from its day's first instant to a change");
    }
    return events;
}

struct Report {
    const char* name;
    int32_t kind;
    int32_t pageSize;
};

const Report kReports[] = {
    {"Daily", kPrintDaily, 0},
    {"Weekly Full Page", kPrintWeekly, 0},
    {"Weekly Two Page Planner", kPrintWeekly, 1},
    {"Monthly", kPrintMonthly, 0},
    {"Detail List", kPrintDetailList, 0},
};

// The printed texts of a report, each with the heading day it is under
// (where the report heads its days so), in the order they are drawn.
struct PrintedText {
    std::string text;
    std::optional<int64_t> heading;
};

class ShownTimesPrints {
public:
    explicit ShownTimesPrints(const std::vector<edges::Event>& events)
    {
        edges::Hold(fixture, events, fixture.AddNames(1).front());
        for (const edges::Event& given : events)
            byTitle[given.title] = &given;
    }

    // The texts of the report over the day before to the day after.
    std::vector<PrintedText> Print(const Report& report, int64_t day)
    {
        fixture.settings.ReportKind = report.kind;
        fixture.settings.PageSize = report.pageSize;
        fixture.settings.Length = 0;
        fixture.settings.Increment = 0;
        fixture.settings.StartDate = CDateTime(day - kDay);
        fixture.settings.EndDate = CDateTime(day + 2 * kDay);
        fixture.settings.StartTime = 0;
        fixture.settings.EndTime = 0;
        fixture.settings.IncludeWeekends = 1;
        fixture.settings.ShowStartTime = 1;
        fixture.settings.ShowEndTime = 1;
        fixture.GiveEveryReportTheDailyFields();
        CPrintingView& view = fixture.MakeReport();
        fixture.Begin(view);
        // The headings of days, as each report writes them: the Daily's
        // page ("07" over "Saturday"), the Weekly's text layouts' days, the
        // Detail List's date bars.
        const char* pattern = report.kind == kPrintDaily       ? "%d|%A"
                              : report.kind == kPrintDetailList ? nullptr
                              : report.kind != kPrintWeekly     ? ""
                              : report.pageSize == 0            ? "%A %d"
                              : report.pageSize == 1            ? "%d %A"
                                                                : "";
        std::map<std::string, int64_t> headings;
        for (int64_t date = day - 3 * kDay; date <= day + 3 * kDay; date += kDay) {
            if (pattern == nullptr)
                headings[CDateTime(date).FormatLongDate()] = date;
            else if (*pattern != 0)
                headings[CDateTime(date).FormatDateTime(pattern, false)] = date;
        }
        // The time the pages say they were printed at is no event's.
        const CDateTime printed(CPrintFixture::kNow);
        const std::string stamp = printed.FormatLongDate() + " " + printed.FormatTime();
        std::vector<PrintedText> texts;
        for (int page = 1; page <= fixture.Info().GetMaxPage(); ++page) {
            const std::unique_ptr<CRecordedPage> recorded = fixture.Record(view, page);
            std::optional<int64_t> heading;
            std::string previous;
            for (const RecordedText& text : TextsOf(*recorded)) {
                if (text.text.find(stamp) != std::string::npos)
                    continue;
                for (const std::string& key : {text.text, previous + "|" + text.text}) {
                    const auto found = headings.find(key);
                    if (found != headings.end())
                        heading = found->second;
                }
                previous = text.text;
                texts.push_back({text.text, heading});
            }
            texts.push_back({"\f", std::nullopt});
        }
        return texts;
    }

    // What is wrong with the times printed before each event's title;
    // checked counts the times read.
    // rows: the times may stand in texts of their own before the title (the
    // Detail List's cells); else only a line that holds the title is read,
    // as a box cut short may show another box's times before it.
    std::string Check(const std::vector<PrintedText>& texts, bool rows, int& checked) const
    {
        static const std::regex title(R"(\bQ\d+\b)");
        std::string found;
        std::string run;  // the texts since the last title
        std::optional<int64_t> heading;
        for (const PrintedText& text : texts) {
            if (text.text == "\f") {
                run.clear();
                continue;
            }
            if (!rows)
                run.clear();
            size_t from = 0;
            for (auto it = std::sregex_iterator(text.text.begin(), text.text.end(), title);
                 it != std::sregex_iterator(); ++it) {
                const std::smatch& m = *it;
                run += " " + text.text.substr(from, static_cast<size_t>(m.position(0)) - from);
                from = static_cast<size_t>(m.position(0) + m.length(0));
                heading = text.heading;
                // A title cut short ("Q3…" of "Q31") names no event.
                const size_t after = static_cast<size_t>(m.position(0) + m.length(0));
                const bool cut =
                    text.text.compare(after, 3, "\xE2\x80\xA6") == 0 || text.text.compare(after, 3, "...") == 0;
                const auto event = cut ? byTitle.end() : byTitle.find(m.str());
                if (event != byTitle.end())
                    found += CheckTimes(*event->second, run, heading, checked);
                run.clear();
            }
            run += " " + text.text.substr(from);
        }
        return found;
    }

    CPrintFixture fixture;
    std::map<std::string, const edges::Event*> byTitle;

private:
    std::string CheckTimes(const edges::Event& event, const std::string& run, std::optional<int64_t> heading,
                           int& checked) const
    {
        const std::vector<shown::Time> times = shown::ReadTimes(run);
        // The range written just before the title; a box too small for its
        // text cuts it, and what is left of it is not read.
        if (times.size() < 2 || !times.back().rangeEnd ||
            run.find_first_not_of(' ', times.back().end) != std::string::npos)
            return {};
        const shown::Time& start = times[times.size() - 2];
        const shown::Time& end = times.back();
        if (start.cut || end.cut)
            return {};
        const std::set<int64_t> startDays = heading ? std::set<int64_t>{*heading} : event.days;
        // An end without a date is on the day of its start, or at the
        // midnight that ends it.
        std::set<int64_t> endDays;
        for (const int64_t day : startDays) {
            endDays.insert(day);
            endDays.insert(day + kDay);
        }
        std::string wrong = shown::Misreading(start, event.start, startDays);
        const std::string endWrong = shown::Misreading(end, event.end, endDays);
        wrong += wrong.empty() || endWrong.empty() ? endWrong : "; " + endWrong;
        checked += 2;
        if (wrong.empty())
            return {};
        return "\n  " + event.title + " [" + event.how + "] in \"" + run + "\": " + wrong;
    }
};

TEST(EdgeSweepShownTimes, EveryPrintedTimeNamesItsInstant)
{
    const bool full = edges::LongSweep();
    const uint32_t seed = 10801;
    std::mt19937 random(seed);
    std::map<std::string, int> checked;
    const std::vector<std::string> zones = edges::kSanitized ? std::vector<std::string>{"America/Havana"}
                                                             : edges::SweepZones();
    for (const std::string& zoneName : zones) {
        const ScopedTimeZone zone(zoneName.c_str());
        for (const int64_t day : edges::SweepDays(zoneName, random, 1)) {
            std::vector<edges::Event> events = edges::Generate(random, day, full ? 30 : 8, "Q");
            for (edges::Event& event : AtTheChanges(day, "Q" + std::to_string(events.size() + 100) + "_"))
                events.push_back(event);
            // Titles stay one token: "Q<n>".
            for (size_t i = 0; i < events.size(); ++i)
                events[i].title = "Q" + std::to_string(i);
            SCOPED_TRACE(edges::Describe(zoneName, seed, day, events));
            ShownTimesPrints prints(events);
            for (const Report& report : kReports) {
                SCOPED_TRACE(report.name);
                const std::string wrong = prints.Check(prints.Print(report, day), report.kind == kPrintDetailList,
                                                  checked[report.name]);
                EXPECT_TRUE(wrong.empty()) << report.name << ":" << wrong;
            }
        }
    }
    // Each report had times to read.
    for (const Report& report : kReports)
        EXPECT_GT(checked[report.name], 0) << report.name << ": no time read";
}

}  // namespace edge_sweep_shown_times
