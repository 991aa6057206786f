// The event dialog's working values without its window: the time handlers,
// the checks of OK and the copy into an event.
#include <gtest/gtest.h>

#include "editing/EventTimes.h"
#include "model/ScheduleEvent.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/TimeUnits.h"

namespace {

class EventValuesTest : public EditingTest {
protected:
    EventValuesTest() : values(*app, *editors)
    {
        values.start = kMonday9;
        values.end = kMonday9 + kHour;
        values.duration = kHour;
    }
    CDlgEvent values;
};

TEST_F(EventValuesTest, DateChangesKeepTheEndAfterTheStartAndMoveTheRuleDay)
{
    // The start moved past the end: the end takes the start's day, keeping
    // its time of day.
    values.start = kMonday9 + 3 * kDay;
    values.OnDateChanged(true, kMonday9);
    EXPECT_EQ(values.end, kMonday9 + 3 * kDay + kHour);
    EXPECT_EQ(values.duration, kHour);
    EXPECT_TRUE(values.checkNeeded);

    // A weekly rule on Monday of the first week follows a start moved to
    // Thursday 12 March (second week).
    values.recurrence.SetType(CRecurringInfo::weekly);
    values.recurrence.SetWeekdayMask(1u << 1);
    values.recurrence.SetWeekOfMonthMask(1u << 0);
    const int64_t previous = kMonday9;
    values.start = kMonday9;
    values.end = kMonday9 + kHour;
    values.start = kMonday9 + 10 * kDay;
    values.OnDateChanged(true, previous);
    EXPECT_EQ(values.recurrence.GetWeekdayMask(), 1u << 4);
    EXPECT_EQ(values.recurrence.GetWeekOfMonthMask(), 1u << 1);

    // A monthly rule on chosen dates moves the start's date.
    values.recurrence.SetType(CRecurringInfo::monthly);
    values.recurrence.SetInterval(0);
    values.recurrence.SetDayOfMonthMask((1u << 11) | (1u << 19));
    values.start = kMonday9 + 11 * kDay;
    values.OnDateChanged(true, kMonday9 + 10 * kDay);
    EXPECT_EQ(values.recurrence.GetDayOfMonthMask(), (1u << 12) | (1u << 19));
}

// A rule that lacks the old start's day never gains it: the old bit is
// cleared, never toggled.
TEST_F(EventValuesTest, AStartMovedOffADayTheRuleLacksAddsNoDay)
{
    // Weekly on Tuesdays of the third week; the start moves from Monday 2
    // March to Thursday 5 March (both in the first week).
    values.recurrence.SetType(CRecurringInfo::weekly);
    values.recurrence.SetWeekdayMask(1u << 2);
    values.recurrence.SetWeekOfMonthMask(1u << 2);
    values.start = kMonday9 + 3 * kDay;
    values.OnDateChanged(true, kMonday9);
    EXPECT_EQ(values.recurrence.GetWeekdayMask(), (1u << 2) | (1u << 4));
    EXPECT_EQ(values.recurrence.GetWeekOfMonthMask(), (1u << 2) | (1u << 0));

    // Monthly on the 20th; the start moves from the 2nd to the 5th.
    values.recurrence.SetType(CRecurringInfo::monthly);
    values.recurrence.SetInterval(0);
    values.recurrence.SetDayOfMonthMask(1u << 19);
    values.start = kMonday9 + 3 * kDay;
    values.OnDateChanged(true, kMonday9);
    EXPECT_EQ(values.recurrence.GetDayOfMonthMask(), (1u << 19) | (1u << 4));
}

TEST_F(EventValuesTest, DurationStaysWithinFiveMinutesAndTheStoredLimit)
{
    struct Case {
        const char* what;
        int64_t duration;
        int delta;  // 0: typed, else the up-down
        int64_t expected;
    };
    const Case cases[] = {
        {"up adds a day", kHour, -1, kDay + kHour},
        {"down takes a day", kDay + kHour, 1, kHour},
        {"down would leave less than five minutes", kDay + 4 * 60, 1, kDay + 4 * 60},
        {"up stops below the stored limit", kMaxEventDuration - kHour, -1, kMaxEventDuration - kHour},
        {"typed one minute", 60, 0, kMinEventDuration},
        {"typed past the limit", kMaxEventDuration + kDay, 0, kMaxEventDuration},
    };
    for (const Case& c : cases) {
        values.duration = c.duration;
        if (c.delta != 0)
            values.StepDuration(c.delta);
        else
            values.OnDurationEdited();
        EXPECT_EQ(values.duration, c.expected) << c.what;
        // The length is time that passes, whatever changes of the clock the
        // event spans.
        EXPECT_EQ(values.EndInstant() - values.StartInstant(), values.duration) << c.what;
    }
}

TEST_F(EventValuesTest, AllDayWithoutWorkingDayGivesAZeroDurationThatOkRefuses)
{
    values.OnAllDay();
    EXPECT_EQ(values.start, DayOf(kMonday9));
    EXPECT_EQ(values.end, DayOf(kMonday9));
    EXPECT_EQ(values.CheckValues(), 33291u);
}

TEST_F(EventValuesTest, ChecksOfOkInOrder)
{
    struct Case {
        const char* what;
        int64_t start, end;
        int16_t type;
        uint32_t weekdays;
        bool contactLimits;
        uint32_t expected;
    };
    const Case cases[] = {
        {"plain hour", kMonday9, kMonday9 + kHour, CRecurringInfo::none, 0, false, 0},
        {"too few contacts first", kMonday9 + kHour, kMonday9, CRecurringInfo::none, 0, true, 380},
        {"start after end", kMonday9 + kHour, kMonday9, CRecurringInfo::none, 0, false, 33344},
        {"four minutes", kMonday9, kMonday9 + 240, CRecurringInfo::none, 0, false, 33291},
        {"five minutes", kMonday9, kMonday9 + 300, CRecurringInfo::none, 0, false, 0},
        {"duration past 32 bits", kMonday9, kMonday9 + kMaxEventDuration + kDay, CRecurringInfo::none, 0, false,
         33291},
        {"daily event of two days overlaps itself", kMonday9, kMonday9 + 2 * kDay, CRecurringInfo::daily, 127, false,
         33317},
        {"weekly event of a day", kMonday9, kMonday9 + kDay - kHour, CRecurringInfo::weekly, 1u << 1, false, 0},
    };
    for (const Case& c : cases) {
        values.start = c.start;
        values.end = c.end;
        values.contactLimits = c.contactLimits;
        values.contactsMin = 1;
        values.recurrence = CRecurringInfo();
        values.recurrence.SetType(c.type);
        if (c.type != CRecurringInfo::none) {
            values.recurrence.SetWeekdayMask(c.weekdays);
            values.recurrence.SetInterval(c.type == CRecurringInfo::weekly ? 1 : 1);
            values.recurrence.SetUntil(kMonday9 + 60 * kDay);
        }
        EXPECT_EQ(values.CheckValues(), c.expected) << c.what;
    }
}

TEST_F(EventValuesTest, AWeeklyStartOnAnotherDayMovesToTheFirstOccurringDay)
{
    values.recurrence.SetType(CRecurringInfo::weekly);
    values.recurrence.SetWeekdayMask(1u << 3);  // Wednesdays
    values.recurrence.SetWeekOfMonthMask(31);
    values.recurrence.SetInterval(1);
    values.recurrence.SetUntil(kMonday9 + 60 * kDay);
    EXPECT_EQ(values.CheckValues(), 0u);
    EXPECT_EQ(values.start, kMonday9 + 2 * kDay);
    EXPECT_EQ(values.end, kMonday9 + 2 * kDay + kHour);
}

TEST_F(EventValuesTest, SaveToEventWritesTheRuleContactsAndKnownIds)
{
    TAutoPtr<CScheduleEvent> event = MakeEvent("Old", kMonday9, kMonday9 + kHour);
    event->SetLabelID(7);
    event->GetInfo().SetKeywordID(9);
    // Linked 1 and 2; 3 was dropped on the event and waits to be linked.
    event->GetLinkedContacts() = CIDList{1, 2, 3};
    event->GetAddedContacts() = CIDList{3};
    values.title = "New";
    values.labelID = -1;
    values.keywordID = -1;
    values.contacts = CIDList{2, 3, 4};
    values.agenda = "  notes \r\n";
    values.recurrence.SetType(CRecurringInfo::daily);
    values.recurrence.SetUntil(DayOf(kMonday9) + 20 * kDay + 1);
    values.recurrence.GetExceptionDates() = {DayOf(kMonday9) - kDay, DayOf(kMonday9) + 2 * kDay,
                                             DayOf(kMonday9) + 30 * kDay};
    values.SaveToEvent(*event);

    const CScheduleEventInfo& info = event->GetInfo();
    EXPECT_EQ(info.GetTitle(), "New");
    EXPECT_EQ(event->GetLabelID(), 7);
    EXPECT_EQ(info.GetKeywordID(), 9);
    EXPECT_EQ(event->GetAgendaText(), "notes");
    EXPECT_EQ(info.GetRecurrence().GetUntil(), DayOf(kMonday9) + 20 * kDay + TimeOfDayOf(kMonday9));
    EXPECT_EQ(info.GetRecurrence().GetExceptionDates(), std::vector<int64_t>{DayOf(kMonday9) + 2 * kDay});
    EXPECT_EQ(event->GetLinkedContacts(), (CIDList{2, 3, 4}));
    EXPECT_EQ(event->GetRemovedContacts(), (CIDList{1}));
    // The drop and the new contact are to be linked.
    EXPECT_EQ(event->GetAddedContacts(), (CIDList{3, 4}));

    // Without a rule no exception date stays.
    values.recurrence.SetType(CRecurringInfo::none);
    values.SaveToEvent(*event);
    EXPECT_TRUE(event->GetInfo().GetRecurrence().GetExceptionDates().empty());
}

}  // namespace
