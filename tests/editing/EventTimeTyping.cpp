// Times typed into the event dialog's time fields, key by key, as the user
// types them: the dialog takes the value once it is complete, and never
// rewrites the field while the user is still typing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "editing/EventTimes.h"
#include "platform/ui/DateTimeCtrl.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeTyping.h"
#include "tests/support/TimeUnits.h"

namespace {

class EventTimeTypingTest : public EditingTest {
protected:
    EventTimeTypingTest() { Grant(*ann, *ann, kFreeRights); }

    int32_t NewEvent(int64_t start, int64_t end)
    {
        CIDList names;
        names.Add(ann->GetID());
        return frame->NewEvent(*ann, names, {}, false, start, end, EDM_New, nullptr);
    }
};

TEST_F(EventTimeTypingTest, TypedEndAndStartTimesAreKeptWhole)
{
    struct Step {
        int id;
        QString typed;
        TimeSelection selection = TimeSelection::ClickHours;
    };
    struct Case {
        std::vector<Step> steps;
        int64_t start;  // expected, from the day's start
        int64_t end;
    };
    // The event runs 9:00 to 10:00; the end stays where it is when the start
    // changes.
    const Case cases[] = {
        {{{IDC_EV_END_TIME, "3:45 PM"}}, 9 * kHour, 15 * kHour + 45 * 60},
        {{{IDC_EV_END_TIME, "4:30 PM"}, {IDC_EV_START_TIME, "1:15 PM"}}, 13 * kHour + 15 * 60, 16 * kHour + 30 * 60},
        {{{IDC_EV_END_TIME, "11:05 AM"}}, 9 * kHour, 11 * kHour + 5 * 60},
        // The whole time selected and typed over.
        {{{IDC_EV_END_TIME, "3:45 PM", TimeSelection::CtrlA}}, 9 * kHour, 15 * kHour + 45 * 60},
        {{{IDC_EV_END_TIME, "11:45 PM", TimeSelection::HomeShiftEnd}}, 9 * kHour, 23 * kHour + 45 * 60},
        {{{IDC_EV_END_TIME, "4:30pm", TimeSelection::CtrlA}, {IDC_EV_START_TIME, "2:15 PM", TimeSelection::CtrlA}},
         14 * kHour + 15 * 60, 16 * kHour + 30 * 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.back().typed.toStdString());
        OnEventDialog([&](CEventDlgWnd& window) {
            for (const Step& step : c.steps)
                TypeTime(*window.GetDlgItemAs<CDateTimeCtrl>(step.id), step.typed, step.selection);
            EXPECT_EQ(window.Values().end - window.Values().start, c.end - c.start) << "the duration follows";
            window.OnOK();
        });
        const int32_t id = NewEvent(kMonday9, kMonday9 + kHour);
        ASSERT_NE(id, 0) << ::testing::PrintToString(Questions());
        TAutoPtr<CScheduleEvent> stored = Cached(id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->GetInfo().GetStart(), DayOf(kMonday9) + c.start);
        EXPECT_EQ(stored->GetInfo().GetEnd(), DayOf(kMonday9) + c.end);
    }
}

// Short forms of a start time, in zones on either side of UTC: each is taken
// as the time meant, or refused in view with the old start standing; the
// duration shown follows the start the dialog holds.
TEST_F(EventTimeTypingTest, TypedStartTimesAreMeantOrRefusedAndTheDurationFollows)
{
    struct Case {
        QString typed;
        std::optional<int64_t> start;  // from the day's start; nullopt: refused
    };
    const Case cases[] = {
        {"9", 9 * kHour},
        {"9am", 9 * kHour},
        {"9.30", 9 * kHour + 30 * 60},
        {"930", 9 * kHour + 30 * 60},
        {"930a", 9 * kHour + 30 * 60},
        {"12am", 0},
        {"7:15", 7 * kHour + 15 * 60},
        {"25:00", std::nullopt},
        {"noon", std::nullopt},
        {"960", std::nullopt},
    };
    // The event runs 8:00 to 10:00.
    const int64_t day = DayOf(kMonday9);
    for (const char* zone : {"America/New_York", "Asia/Tokyo", "Asia/Kolkata"}) {
        const ScopedTimeZone pinned(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " / " + c.typed.toStdString());
            OnEventDialog([&](CEventDlgWnd& window) {
                auto* start = window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_START_TIME);
                auto* duration = window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_DURATION_TIME);
                EXPECT_EQ(start->time(), QTime(8, 0));
                EXPECT_EQ(duration->time(), QTime(2, 0));
                TypeTime(*start, c.typed);
                const int64_t held = c.start.value_or(8 * kHour);
                EXPECT_EQ(window.Values().start, day + held);
                EXPECT_EQ(window.Values().end, day + 10 * kHour);
                EXPECT_EQ(start->time(), QTime(0, 0).addSecs(static_cast<int>(held)));
                EXPECT_EQ(start->IsTyping(), !c.start.has_value()) << "a refused time stays in view";
                const int64_t lasts = 10 * kHour - held;
                EXPECT_EQ(window.Values().duration, lasts);
                EXPECT_EQ(duration->time(), QTime(0, 0).addSecs(static_cast<int>(lasts)));
            });
            NewEvent(day + 8 * kHour, day + 10 * kHour);  // cancelled once the script ran
        }
    }
}

// A start typed on a day the clocks change, the event 1:00 to 4:00 AM: a
// time the clock skips is refused in view with a message, and OK stores
// nothing shorter; a time in the repeated hour is its second, standard-time
// instant, as every local time there converts.
TEST_F(EventTimeTypingTest, AStartTypedIntoTheHourTheClockSkipsIsRefusedAndNeverShortensTheEvent)
{
    struct Case {
        const char* zone;
        int year, month, day;
        QString typed;
        std::optional<int64_t> start;  // from the day's start; nullopt: refused
    };
    const Case cases[] = {
        {"America/New_York", 2027, 3, 14, "2:00 AM", std::nullopt},
        {"America/New_York", 2027, 3, 14, "2:59 AM", std::nullopt},
        {"America/New_York", 2027, 3, 14, "3:00 AM", 3 * kHour},
        {"America/New_York", 2027, 3, 14, "1:30 AM", kHour + 30 * 60},
        {"Australia/Lord_Howe", 2026, 10, 4, "2:00 AM", std::nullopt},
        {"Australia/Lord_Howe", 2026, 10, 4, "2:15 AM", std::nullopt},
        {"Australia/Lord_Howe", 2026, 10, 4, "2:30 AM", 2 * kHour + 30 * 60},
        {"Asia/Kolkata", 2027, 3, 14, "2:00 AM", 2 * kHour},
        {"America/New_York", 2027, 11, 7, "1:30 AM", kHour + 30 * 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " / " + c.typed.toStdString());
        const ScopedTimeZone pinned(c.zone);
        const int64_t day = DayOf(MakeLocalSeconds(c.year, c.month, c.day, 12, 0, 0));
        const size_t asked = Questions().size();
        OnEventDialog([&](CEventDlgWnd& window) {
            TypeTime(*window.GetDlgItemAs<CDateTimeCtrl>(IDC_EV_START_TIME), c.typed);
            EXPECT_EQ(window.Values().start, day + c.start.value_or(kHour));
            EXPECT_EQ(window.Values().end, day + 4 * kHour);
            window.OnOK();
        });
        const int32_t id = NewEvent(day + kHour, day + 4 * kHour);
        const std::vector<std::string> questions = Questions();
        if (!c.start) {
            EXPECT_EQ(id, 0) << "OK refuses the time again";
            ASSERT_GT(questions.size(), asked);
            EXPECT_NE(questions[asked].find(c.typed.toStdString() + " does not exist on"), std::string::npos)
                << questions[asked];
            continue;
        }
        ASSERT_NE(id, 0) << ::testing::PrintToString(questions);
        EXPECT_EQ(questions.size(), asked);
        TAutoPtr<CScheduleEvent> stored = Cached(id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->GetInfo().GetStart(), day + *c.start);
        EXPECT_EQ(stored->GetInfo().GetEnd(), day + 4 * kHour);
    }
    // 1:30 AM on the day New York falls back is 6:30 UTC, the second 1:30.
    const ScopedTimeZone pinned("America/New_York");
    EXPECT_EQ(LocalToUtcSeconds(MakeLocalSeconds(2027, 11, 7, 1, 30, 0)), 1825569000);
}

}  // namespace
