// The running client against a server that lists only what overlaps the
// range it is asked for: every read of events by a range (the cache's, a
// summary's, the reports', Find's and the day, week and month views') holds
// an event of no length at the range's first moment and leaves out one at
// its end and one that ends at its start. Each reader over a range of its
// own, with every event already in the cache, in New York and in Kolkata.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/PrintService.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "comm/WorkerMessages.h"
#include "platform/Messages.h"
#include "printing/PrintingService.h"
#include "tests/printing/PrintSheetScript.h"
#include "tests/printing/support/PrintRecording.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/views/support/ClientFixture.h"
#include "views/DayView.h"
#include "views/MonthCtrl.h"
#include "views/MonthView.h"
#include "views/ScheduleFrame.h"
#include "views/WeekView.h"
#include "views/framework/ViewDoc.h"
#include "views/framework/ViewFile.h"

namespace {

constexpr int64_t kDay = 86400;

enum class Reader { Cache, Summary, Report, Find, DayView, WeekView, MonthView };

// A reader and its range: from its first day (the 1st of its month, or the
// first Monday or Sunday in it, or the Sunday on or before the 1st) at
// startTime to its last day at endTime.
struct RangeReader {
    const char* name;
    Reader reader;
    int weekday = -1;  // -1 the 1st; 0 Sunday, 1 Monday; -2 the Sunday on or before the 1st
    int days = 1;      // 0: to the end of the month
    int64_t startTime = 0;
    int64_t endTime = kDay;
    int32_t kind = 0;
    int32_t pageSize = 0;
    int32_t length = 0;
};

const RangeReader kReaders[] = {
    {"the cache's range read", Reader::Cache},
    {"an event summary", Reader::Summary},
    {"Find on the server", Reader::Find},
    {"Daily", Reader::Report, -1, 1, 0, kDay, kPrintDaily},
    {"Daily 8 AM-8 PM", Reader::Report, -1, 1, 8 * 3600, 20 * 3600, kPrintDaily},
    {"Weekly Columnar", Reader::Report, 1, 7, 0, kDay, kPrintWeekly, 3},
    {"Weekly Full Page", Reader::Report, 1, 7, 0, kDay, kPrintWeekly, 0},
    {"Weekly 5.5x8.5", Reader::Report, 1, 7, 0, kDay, kPrintWeekly, 1},
    {"Weekly 3.75x6.75", Reader::Report, 1, 7, 0, kDay, kPrintWeekly, 2},
    {"Weekly Two Page", Reader::Report, 0, 7, 0, kDay, kPrintWeekly, 4},
    {"Monthly", Reader::Report, -1, 0, 0, kDay, kPrintMonthly},
    {"Planner 1 Day", Reader::Report, -1, 1, 0, kDay, kPrintPlanner, 0, 0},
    {"Detail List", Reader::Report, -1, 1, 0, kDay, kPrintDetailList},
    {"the day view", Reader::DayView},
    {"the week view", Reader::WeekView, 0, 7},
    {"the month view", Reader::MonthView, -2, 42},
};

// An event placed at the range's first moment or end; held: the reader
// shows it (a summary keeps every one of them cached).
struct EdgeCase {
    const char* name;
    char tag;
    bool atEnd;
    int64_t offset;
    int64_t length;
    bool held;
};

const EdgeCase kEdges[] = {
    {"no length at the first moment", 'a', false, 0, 0, true},
    {"no length a second inside", 'b', false, 1, 0, true},
    {"no length at the end", 'c', true, 0, 0, false},
    {"an hour ending at the first moment", 'd', false, -3600, 3600, false},
};

// Keeps the results of a search on the server.
class CFoundWindow : public CMessageWindow {
public:
    CFoundWindow() { Create("found", kNoWindow); }
    ~CFoundWindow() override { DestroyWindow(); }
    LRESULT WindowProc(WindowMessage& message) override
    {
        if (auto* results = dynamic_cast<CFindResultsPayload*>(message.payload.get()))
            found = *results;
        return 0;
    }
    std::optional<CFindResultsPayload> found;
};

class RangeEdgesTest : public ClientOnServerTest {
protected:
    bool WaitIdle()
    {
        const bool idle = PumpUntil([&] {
            CRemoteServer* remote = Remote();
            return remote != nullptr && remote->IsConnected() && !remote->HasUnfinishedRequests();
        });
        Pump();
        return idle;
    }
    std::string TitleOf(int32_t eventID)
    {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(app->GetScheduleServer()->GetEvent(eventID));
        return event ? event->GetInfo().GetTitle() : std::string();
    }
    void Run(const char* zoneName);

    std::optional<ScopedTimeZone> zone;
};

// The first day of the reader's range in the month months after March 2027
// (local seconds count the clock's seconds: a day is 86400 of them).
int64_t FirstDay(const RangeReader& reader, int months)
{
    const int year = 2027 + (2 + months) / 12;
    const int month = (2 + months) % 12 + 1;
    const int64_t day = MakeLocalSeconds(year, month, 1, 0, 0, 0);
    std::tm fields{};
    CDateTime(day).ToTm(&fields);
    if (reader.weekday == -2)
        return day - fields.tm_wday * kDay;
    if (reader.weekday >= 0)
        return day + (reader.weekday - fields.tm_wday + 7) % 7 * kDay;
    return day;
}

void RangeEdgesTest::Run(const char* zoneName)
{
    zone.emplace(zoneName);
    ASSERT_TRUE(Start());
    const auto printing = InstallPrinting();
    ASSERT_TRUE(PumpUntil([&] { return Frame() != nullptr && Frame()->GetActiveView() != nullptr; }));
    TAutoPtr<CScheduleName> ann;
    ann.Reset(app->GetScheduleServer()->FindOrCreateName("ann", "south", CScheduleName::kKindPerson, false, true));
    ASSERT_TRUE(ann);

    struct Range {
        int64_t first;  // the first day
        int64_t from;
        int64_t to;
    };
    std::vector<Range> ranges;
    // Each reader's events, in the order of kEdges.
    std::vector<std::vector<std::string>> uniqueIDs;
    int months = 0;
    for (const RangeReader& reader : kReaders) {
        const int64_t first = FirstDay(reader, months);
        const int64_t last = reader.days > 0 ? first + (reader.days - 1) * kDay
                                             : FirstDay(RangeReader{}, months + 1) - kDay;
        ranges.push_back({first, first + reader.startTime, last + reader.endTime});
        const std::string tag = "R" + std::to_string(10 + months);
        uniqueIDs.emplace_back();
        for (const EdgeCase& edge : kEdges) {
            const int64_t at = (edge.atEnd ? ranges.back().to : ranges.back().from) + edge.offset;
            uniqueIDs.back().push_back(PutOnServer(tag + edge.tag, at, 1, {}, std::string("Note ") + tag + edge.tag,
                                            edge.length));
        }
        ++months;
    }
    ASSERT_TRUE(WaitIdle()) << "the worker never became idle";
    // Everything in the cache first: a reader's own summary must not drop
    // what it holds.
    CNamesList names;
    names.AddIfAbsent(ann->GetID());
    app->RequestEventSummaries(names, TimeRange(CDateTime(ranges.front().from - 30 * kDay),
                                                CDateTime(ranges.back().to + 30 * kDay)));
    ASSERT_TRUE(WaitIdle());
    for (const auto& ids : uniqueIDs)
        for (const std::string& id : ids)
            ASSERT_NE(app->GetScheduleServer()->GetEventIDByUniqueID(id), 0) << "not fetched beforehand";

    months = 0;
    for (const RangeReader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        const Range range = ranges[static_cast<size_t>(months)];
        const std::vector<std::string>& ids = uniqueIDs[static_cast<size_t>(months)];
        const std::string tag = "R" + std::to_string(10 + months);
        ++months;
        const TimeRange asked{CDateTime(range.from), CDateTime(range.to)};
        // What the reader shows: titles, or for a report its printed pages.
        std::set<std::string> shown;
        std::string pages;
        switch (reader.reader) {
        case Reader::Cache: {
            std::vector<int32_t> found;
            app->GetScheduleServer()->GetEventIDsOfNamesInRange(asked, {ann->GetID()}, found);
            for (int32_t id : found)
                shown.insert(TitleOf(id));
            break;
        }
        case Reader::Summary:
            app->RequestEventSummaries(names, asked);
            ASSERT_TRUE(WaitIdle());
            for (size_t i = 0; i < ids.size(); ++i)
                if (app->GetScheduleServer()->GetEventIDByUniqueID(ids[i]) != 0)
                    shown.insert(tag + kEdges[i].tag);
            break;
        case Reader::Find: {
            CFoundWindow window;
            EventFindCriteria criteria;
            criteria.text = tag;
            criteria.searchIn = {1, 0, 0};
            criteria.range = asked;
            Remote()->DoFindEvents(CIDList{ann->GetID()}, criteria, std::nullopt, {}, {}, {}, false,
                                   window.GetSafeHwnd());
            ASSERT_TRUE(PumpUntil([&] { return window.found.has_value(); })) << "no search results";
            for (const CFoundEventInfo& found : window.found->found.events)
                shown.insert(found.title);
            break;
        }
        case Reader::Report: {
            server.SetCounter(testserver::kEvents, ++eventCounter);
            CPrintSettings& record = *Frame()->GetDocument().GetPrintSettings();
            record.ReportKind = reader.kind;
            record.PageSize = reader.pageSize;
            record.Length = reader.length;
            record.StartDate = CDateTime(range.first);
            // The sheet takes a day's end as 00:00 of the next day; the Two
            // Page Planner's end date must be its week's Saturday.
            const int64_t last = range.to - reader.endTime;
            const bool toMidnight = reader.endTime == kDay && !PrintsWholeDays(reader.kind, reader.length) &&
                                    !(reader.kind == kPrintWeekly && reader.pageSize == 4);
            record.EndDate = CDateTime(toMidnight ? last + kDay : last);
            record.StartTime = static_cast<int32_t>(reader.startTime);
            record.EndTime = static_cast<int32_t>(reader.endTime % kDay);
            record.PrintAgenda = 1;
            record.IncludeWeekends = 1;
            CPdfPrintDialog dialog(TempPdfPath("range-edges-" + tag), 100);
            AnswerPrintSheet(IDPRINT);
            GetPrintService()->Print(Frame());
            ASSERT_EQ(dialog.answered, 1);
            pages = PdfText(dialog.path);
            // Each event the report holds has its agenda on a details page.
            for (const EdgeCase& edge : kEdges)
                if (pages.find("Note " + tag + edge.tag) != std::string::npos)
                    shown.insert(tag + edge.tag);
            if (reader.kind == kPrintDetailList) {
                EXPECT_NE(pages.find("Total Events: 2"), std::string::npos) << pages;
            }
            break;
        }
        case Reader::DayView:
        case Reader::WeekView:
        case Reader::MonthView: {
            const int32_t kind = reader.reader == Reader::DayView    ? ViewDocData::kindDay
                                 : reader.reader == Reader::WeekView ? ViewDocData::kindWeek
                                                                     : ViewDocData::kindMonth;
            Frame()->SwitchView(kind);
            Pump();
            const int64_t date = reader.reader == Reader::MonthView ? range.first + 7 * kDay : range.first;
            Frame()->GetDocument().GetViewDateDoc().SetDate(CDateTime(date));
            ASSERT_TRUE(WaitIdle());
            CScheduleView* view = Frame()->GetActiveView();
            if (auto* day = dynamic_cast<CDayView*>(view)) {
                ASSERT_EQ(day->GetDayGrid()->GetDate(), range.first);
                for (const auto& [instance, data] : day->GetDayGrid()->GetColumn(0).GetEvents())
                    shown.insert(TitleOf(instance.eventID));
            } else if (auto* week = dynamic_cast<CWeekView*>(view)) {
                ASSERT_EQ(week->GetWeekGrid()->GetColumn(0).GetDate(), range.first);
                for (int32_t i = 0; i < week->GetWeekGrid()->GetColumnCount(); ++i)
                    for (const auto& [instance, data] : week->GetWeekGrid()->GetColumn(i).GetEvents())
                        shown.insert(TitleOf(instance.eventID));
            } else if (auto* month = dynamic_cast<CMonthView*>(view)) {
                ASSERT_EQ(month->GetGrid()->GetStartDate(), range.first);
                struct Titles : IEventInstancesSet::CEventsReceiver {
                    void ReceiveEvent(const EventInstance& instance, uint8_t&) override { ids.insert(instance.eventID); }
                    std::set<int32_t> ids;
                } titles;
                month->GetGrid()->WalkEvents(titles);
                for (int32_t id : titles.ids)
                    shown.insert(TitleOf(id));
            } else {
                FAIL() << "the frame shows no view of the kind";
            }
            break;
        }
        }
        for (const EdgeCase& edge : kEdges) {
            const bool held = reader.reader == Reader::Summary || edge.held;
            EXPECT_EQ(shown.count(tag + edge.tag) > 0, held) << edge.name;
        }
    }
}

class RangeEdgesNewYorkTest : public RangeEdgesTest {};
class RangeEdgesKolkataTest : public RangeEdgesTest {};

TEST_F(RangeEdgesNewYorkTest, EveryReaderHoldsItsFirstMomentsEventsOfNoLength)
{
    Run("America/New_York");
}

TEST_F(RangeEdgesKolkataTest, EveryReaderHoldsItsFirstMomentsEventsOfNoLength)
{
    Run("Asia/Kolkata");
}

}  // namespace
