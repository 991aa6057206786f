// Events on the days the clocks change, edited in the event dialog: times
// the user leaves alone keep their instants (also the first of the two
// instants of a repeated hour, which shows as the same local time as the
// second); times the user changes take the instants the typed local times
// mean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/EventEditors.h"
#include "cache/ScheduleServer.h"
#include "editing/EventDlg.h"
#include "editing/EventDlgWnd.h"
#include "editing/RecurDlg.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "platform/ui/DateTimeCtrl.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeTyping.h"

namespace {

constexpr int16_t kUtc = CScheduleEventInfo::kUtcTimes;

template <class T>
T At(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

class EventDialogClockChangeTest : public EditingTest {
protected:
    EventDialogClockChangeTest() { Grant(*ann, *ann, kFreeRights); }
};

TEST_F(EventDialogClockChangeTest, UntouchedTimesKeepTheirInstantsAndTypedOnesMeanWhatTheyShow)
{
    struct Case {
        const char* zone;
        int64_t start, end;  // UTC, stored
        const char* typedEnd;  // nullptr: only the title changes
        int64_t savedStart, savedEnd;
        const char* what;
        const char* typedStart = nullptr;
    };
    const Case cases[] = {
        {"America/New_York", 1825563600, 1825567200, nullptr, 1825563600, 1825567200, "1:00 EDT to 1:00 EST"},
        {"America/New_York", 1825561800, 1825565400, nullptr, 1825561800, 1825565400, "0:30 to the first 1:30"},
        {"America/New_York", 1825567200, 1825570800, nullptr, 1825567200, 1825570800, "the second 1:00 to 2:00"},
        {"America/New_York", 1805005800, 1805009400, nullptr, 1805005800, 1805009400, "1:30 EST to 3:30 EDT"},
        {"Australia/Lord_Howe", 1806762600, 1806764400, nullptr, 1806762600, 1806764400, "the half hour repeated"},
        {"Asia/Kolkata", 1825563600, 1825567200, nullptr, 1825563600, 1825567200, "New York's night in Kolkata"},
        // A typed time means its second instant; the untouched one keeps its own.
        {"America/New_York", 1825563600, 1825567200, "1:30 AM", 1825563600, 1825569000, "end typed 1:30"},
        {"America/New_York", 1825565400, 1825574400, "3:30 AM", 1825565400, 1825576200,
         "the first 1:30 to 3:00, end typed 3:30"},
        {"America/New_York", 1825560000, 1825565400, nullptr, 1825560900, 1825565400,
         "0:00 to the first 1:30, start typed 0:15", "12:15 AM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.zone);
        const ScopedTimeZone pinned(c.zone);
        TAutoPtr<CScheduleEvent> event = StoredAt(c.start, c.end);
        const size_t asked = Questions().size();
        OnEventDialog([&](CEventDlgWnd& window) {
            TypeText(window, IDC_EV_TITLE, "Night shift (moved)");
            if (c.typedStart)
                TypeTime(*window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_START_TIME), c.typedStart);
            if (c.typedEnd)
                TypeTime(*window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_END_TIME), c.typedEnd);
            window.OnOK();
        });
        frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
        EXPECT_EQ(Questions().size(), asked) << ::testing::PrintToString(Questions());

        TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->GetInfo().GetTitle(), "Night shift (moved)");
        EXPECT_EQ(stored->GetInfo().StartIn(kUtc), c.savedStart);
        EXPECT_EQ(stored->GetInfo().EndIn(kUtc), c.savedEnd);
        EXPECT_EQ(stored->GetInfo().GetDuration(), c.savedEnd - c.savedStart);
        // What the server receives: start at 8, end at 16, duration at 28.
        ASSERT_EQ(north->sentInfos.size(), 1u);
        const std::vector<uint8_t>& sent = north->sentInfos[0];
        ASSERT_GE(sent.size(), 32u);
        EXPECT_EQ(At<int64_t>(sent, 8), c.savedStart);
        EXPECT_EQ(At<int64_t>(sent, 16), c.savedEnd);
        EXPECT_EQ(At<int32_t>(sent, 28), c.savedEnd - c.savedStart);
    }
}

// An end at the second of two midnights shows as its instant reads, 12:00 AM
// (New York's 1:00 EST stays 1:00 AM); a length typed puts the end that long
// after the start's instant, also across the repeated hour.
TEST_F(EventDialogClockChangeTest, AnEndShowsItsInstantAndATypedLengthEndsThatLongAfterTheStart)
{
    struct Case {
        const char* zone;
        int64_t start, end;  // UTC, stored
        QDate endDate;
        QTime endTime;
        const char* typedLength;  // nullptr: only the title changes
        int64_t savedEnd;
        const char* what;
    };
    const Case cases[] = {
        {"America/Havana", 1825560000, 1825563600, QDate(2027, 11, 7), QTime(0, 0), nullptr, 1825563600,
         "0:00 CDT to 0:00 CST"},
        {"America/Havana", 1825552800, 1825563600, QDate(2027, 11, 7), QTime(0, 0), "04:00", 1825567200,
         "10:00 PM to 0:00 CST, four hours typed"},
        {"Atlantic/Azores", 1824937200, 1824944400, QDate(2027, 10, 31), QTime(0, 0), "03:00", 1824948000,
         "11:00 PM to the second midnight, three hours typed"},
        {"America/New_York", 1825563600, 1825567200, QDate(2027, 11, 7), QTime(1, 0), "01:30", 1825569000,
         "1:00 EDT to 1:00 EST, an hour and a half typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.zone);
        const ScopedTimeZone pinned(c.zone);
        TAutoPtr<CScheduleEvent> event = StoredAt(c.start, c.end);
        OnEventDialog([&](CEventDlgWnd& window) {
            EXPECT_EQ(window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_END_TIME)->time(), c.endTime);
            EXPECT_EQ(window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_END_DATE)->date(), c.endDate);
            TypeText(window, IDC_EV_TITLE, "Night shift (moved)");
            if (c.typedLength)
                TypeTime(*window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_DURATION_TIME), c.typedLength);
            window.OnOK();
        });
        frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
        TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->GetInfo().GetTitle(), "Night shift (moved)");
        EXPECT_EQ(stored->GetInfo().StartIn(kUtc), c.start);
        EXPECT_EQ(stored->GetInfo().EndIn(kUtc), c.savedEnd);
        EXPECT_EQ(stored->GetInfo().GetDuration(), c.savedEnd - c.start);
        north->sentInfos.clear();
    }
}

// A length typed from a start in a repeated hour that ends in its second
// copy ends before the start on the clock (1:45 EDT and thirty minutes end
// at 1:15 EST): the end is still that long after the start's instant.
TEST_F(EventDialogClockChangeTest, ATypedLengthEndingInTheRepeatedHourBeforeTheStartsClockTimeKeepsItsLength)
{
    struct Case {
        const char* zone;
        int64_t start, end;  // UTC, stored
        const char* typedLength;
        int64_t savedEnd;
        const char* what;
    };
    const Case cases[] = {
        {"America/New_York", 1825566300, 1825567200, "00:30", 1825568100, "1:45 EDT, thirty minutes typed"},
        {"America/Havana", 1825562700, 1825563600, "00:30", 1825564500, "0:45 CDT, thirty minutes typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.zone);
        const ScopedTimeZone pinned(c.zone);
        TAutoPtr<CScheduleEvent> event = StoredAt(c.start, c.end);
        OnEventDialog([&](CEventDlgWnd& window) {
            TypeTime(*window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_DURATION_TIME), c.typedLength);
            EXPECT_EQ(window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_END_DATE)->date(),
                      window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_START_DATE)->date());
            window.OnOK();
        });
        const size_t asked = Questions().size();
        frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
        EXPECT_EQ(Questions().size(), asked) << ::testing::PrintToString(Questions());
        TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->GetInfo().StartIn(kUtc), c.start);
        EXPECT_EQ(stored->GetInfo().EndIn(kUtc), c.savedEnd);
        north->sentInfos.clear();
    }
}

// A series saved again unchanged keeps its last occurrence and its deleted
// ones: the dialog sets the until time to the series' time of day on its last
// day, which is the time of day of the rule's zone. Where the editor's clock
// and the rule's differ by a clock change between the first day and the last,
// the start's time of day on the editor's clock is another time there, and
// the last occurrence used to fall after until.
TEST_F(EventDialogClockChangeTest, SeriesSavedUnchangedKeepsItsLastOccurrenceAndExceptions)
{
    struct Case {
        const char* zone;  // the editor's
        const char* ruleZone;
        int64_t start, end, until;  // UTC
        std::vector<int64_t> exceptions;
        size_t occurrences;
        const char* what;
    };
    const Case cases[] = {
        {"Asia/Kolkata", "America/New_York", 1825047000, 1825050600, 1825569000, {1825479000}, 6,
         "New York's 1:30 from November 1 to the second 1:30 of November 7, without the 6th"},
        {"Asia/Kolkata", "America/New_York", 1825074000, 1825077600, 1825855200, {1825768800}, 9,
         "New York's 9:00 from November 1 (EDT) to November 10 (EST), without the 9th"},
        // The start's 10:00 in Kolkata is 23:30 of the day before in New
        // York by November 10.
        {"Asia/Kolkata", "America/New_York", 1825043400, 1825047000, 1825824600, {1825475400}, 9,
         "New York's 0:30 from November 1 (EDT) to November 10 (EST), without the 6th"},
        {"Asia/Kolkata", "America/New_York", 1804663800, 1804667400, 1805009400, {1804923000}, 4,
         "New York's 2:30 from March 10 to the 14th, which has no 2:30, without the 13th"},
        {"Asia/Kolkata", "Australia/Lord_Howe", 1806504300, 1806506100, 1806765300, {1806677100}, 3,
         "Lord Howe's 1:45 from April 1 to the second 1:45 of April 4, without the 3rd"},
        {"America/New_York", "America/New_York", 1825047000, 1825050600, 1825569000, {1825479000}, 6,
         "1:30 to the second 1:30 of the day the clocks go back"},
        {"America/New_York", "America/New_York", 1804663800, 1804667400, 1805009400, {1804923000}, 4,
         "2:30 to the day without 2:30"},
        {"Australia/Lord_Howe", "Australia/Lord_Howe", 1806504300, 1806506100, 1806765300, {1806677100}, 3,
         "1:45 to the second 1:45 of the half hour repeated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", edited in " + c.zone);
        const ScopedTimeZone pinned(c.zone);
        TAutoPtr<CScheduleEvent> event = StoredDailySeries(c.start, c.end, c.ruleZone, c.until, c.exceptions);
        const auto before = SeriesInstants(event->GetInfo());
        ASSERT_EQ(before.size(), c.occurrences);
        OnEventDialog([&](CEventDlgWnd& window) {
            TypeText(window, IDC_EV_TITLE, "Night round (renamed)");
            window.OnOK();
        });
        frame->EditEvent(*ann, *event, {}, false, kScopeAll, nullptr);

        TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
        ASSERT_TRUE(stored);
        const CScheduleEventInfo& info = stored->GetInfo();
        EXPECT_EQ(info.GetTitle(), "Night round (renamed)");
        EXPECT_EQ(info.Convert(info.GetRecurrence().GetUntil(), kUtc), c.until);
        std::vector<int64_t> exceptions;
        for (int64_t date : info.GetRecurrence().GetExceptionDates())
            exceptions.push_back(info.Convert(date, kUtc));
        EXPECT_EQ(exceptions, c.exceptions);
        EXPECT_EQ(SeriesInstants(info), before);
        // And so on the series' own clock, as the cache is read there.
        CScheduleEventInfo there(info);
        there.SetTimeBasis(kUtc);
        const ScopedTimeZone own(c.ruleZone);
        there.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        EXPECT_EQ(SeriesInstants(there), before);
    }
}

// A series whose time crosses the editor's midnight where either zone
// changes its clock keeps its occurrences through any OK of the dialog: the
// last one's day on the editor's clock is not the day its start's time of
// day names there.
TEST_F(EventDialogClockChangeTest, SeriesAcrossTheEditorsMidnightKeepsItsOccurrences)
{
    struct Case {
        const char* zone;  // the editor's
        const char* ruleZone;
        int64_t start, until;  // UTC, half-hour occurrences
        const char* what;
    };
    const Case cases[] = {
        {"America/New_York", "Asia/Kolkata", 1825302600, 1825821000,
         "Kolkata's 10:00 from November 4 to 10, 0:30 EDT then 23:30 EST the day before"},
        {"America/New_York", "America/Santiago", 1819859400, 1820374200,
         "Santiago's 0:30 from September 2 to 8, 0:30 then 23:30 the day before"},
        {"Australia/Lord_Howe", "Australia/Sydney", 1806582600, 1807104600,
         "Sydney's 23:30 from April 1 to 7, 23:30 then 0:00 the day after"},
    };
    const std::pair<int, size_t> scopes[] = {{kScopeAll, 0}, {kScopeFuture, 3}};
    for (const Case& c : cases) {
        for (const auto& [scope, from] : scopes) {
            SCOPED_TRACE(std::string(c.what) + ", edited in " + c.zone + (scope == kScopeAll ? ", all" : ", later"));
            const ScopedTimeZone pinned(c.zone);
            TAutoPtr<CScheduleEvent> event = StoredDailySeries(c.start, c.start + 1800, c.ruleZone, c.until, {});
            const auto before = SeriesInstants(event->GetInfo());
            ASSERT_EQ(before.size(), 7u);
            OnEventDialog([&](CEventDlgWnd& window) {
                TypeText(window, IDC_EV_TITLE, "Night round (renamed)");
                window.OnOK();
            });
            const auto [startUtc, endUtc] = before[from];
            const CEventOccurance occurrence{UtcToLocalSeconds(startUtc), UtcToLocalSeconds(endUtc), true, startUtc,
                                             endUtc};
            frame->EditEvent(*ann, *event, occurrence, false, scope, nullptr);

            std::vector<std::pair<int64_t, int64_t>> after;
            CIDList ids;
            service->GetEventIDsOfName(ann->GetID(), ids);
            for (int32_t id : ids) {
                TAutoPtr<CScheduleEvent> stored = Cached(id);
                ASSERT_TRUE(stored);
                const auto these = SeriesInstants(stored->GetInfo());
                after.insert(after.end(), these.begin(), these.end());
                service->RemoveEvent(id);
            }
            std::sort(after.begin(), after.end());
            EXPECT_EQ(after, before);
        }
    }
}

// The stop date picked in the recurrence pages keeps the occurrences that
// start on or before that day on the editor's clock, also where the series
// crosses its midnight at a change of either zone.
TEST_F(EventDialogClockChangeTest, APickedStopKeepsTheOccurrencesUpToThatDayHere)
{
    struct Case {
        const char* zone;  // the editor's
        const char* ruleZone;
        int64_t start, until;  // UTC, half-hour occurrences
        uint16_t month, day;   // picked, 2027
        size_t kept;
        const char* what;
    };
    const Case cases[] = {
        {"America/New_York", "Asia/Kolkata", 1825302600, 1825821000, 11, 8, 6,
         "Kolkata's 10:00 stopped after New York's November 8, whose 23:30 is Kolkata's 9th"},
        {"Australia/Lord_Howe", "Australia/Sydney", 1806582600, 1807104600, 4, 6, 5,
         "Sydney's 23:30 stopped after Lord Howe's April 6, whose 0:00 is Sydney's 5th"},
        {"Australia/Lord_Howe", "Australia/Sydney", 1806582600, 1807104600, 4, 4, 3,
         "Sydney's 23:30 stopped after Lord Howe's April 4, which has none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", edited in " + c.zone);
        const ScopedTimeZone pinned(c.zone);
        TAutoPtr<CScheduleEvent> event = StoredDailySeries(c.start, c.start + 1800, c.ruleZone, c.until, {});
        const auto before = SeriesInstants(event->GetInfo());
        ASSERT_EQ(before.size(), 7u);
        OnEventDialog([&](CEventDlgWnd& window) {
            WhenShown<CRecurDlg>([&](CRecurDlg& sheet) {
                CRecurPage& page = *sheet.GetRecurPage(sheet.GetActiveIndex());
                SystemTime picked;
                picked.year = 2027;
                picked.month = c.month;
                picked.day = c.day;
                page.GetDlgItemAs<CDateTimeCtrl>(IDC_RC_STOP)->SetTime(picked);
                sheet.OnOK();
            });
            Click(window, IDC_EV_RECUR);
            window.OnOK();
        });
        frame->EditEvent(*ann, *event, {}, false, kScopeAll, nullptr);

        TAutoPtr<CScheduleEvent> stored = Cached(event->GetID());
        ASSERT_TRUE(stored);
        EXPECT_EQ(SeriesInstants(stored->GetInfo()),
                  decltype(before)(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(c.kept)));
        service->RemoveEvent(event->GetID());
    }
}

}  // namespace
