// Every date and time picker of the event-editing dialogs, typed as users
// type (after Ctrl+A, field by field, after Home and Shift+End, after Tab
// into the field, pasted) and the typing ended as users end it (Tab and a
// click on the button, Enter, the button's mnemonic): the value the dialog
// keeps is the one typed.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "editing/AlarmDlg.h"
#include "editing/EventTimes.h"
#include "editing/FindEventsDlg.h"
#include "editing/FindOpenTimeDlg.h"
#include "editing/RecurDlg.h"
#include "model/Alarm.h"
#include "model/RecurringInfo.h"
#include "platform/ui/MessageQueue.h"
#include "tests/comm/support/TestServer.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/TimeUnits.h"
#include "tests/support/TypingEnds.h"

namespace {

// One picker of a dialog, what is typed into it, and what the dialog must
// keep: a day (a date picker) or a time of day.
struct TypedPicker {
    std::string what;
    int id;
    QString typed;
    // In seconds, but its meaning depends on the test: a full start time, the midnight of a day, a
    // time of day (7:30 AM is 27000) or a length of time.
    int64_t kept;
};

std::string TypingTrace(const TypedPicker& picker, TypedAs how, const TypingEnd& end)
{
    return picker.what + " \"" + picker.typed.toStdString() + "\" typed " + TypedAsName(how) + ", ended by " + end.name;
}

// Types into the dialog's picker and ends the typing; the dialog is then
// checked and, still open, cancelled by the caller.
void TypeAndEnd(CDialog& dialog, const TypedPicker& picker, TypedAs how, const TypingEnd& end)
{
    auto* control = dialog.GetDlgItemAs<CDateTimeCtrl>(picker.id);
    // If the picker is missing or the typing fails, nothing ends the dialog. The caller then
    // cancels it, and the caller's own checks report the failure.
    if (control != nullptr && TypeOpen(*control, how, picker.typed))
        end.run(*control);
}

class TypedEventDialogTest : public EditingTest {
protected:
    // Every round books the same Monday hour for ann again, so her rights leave out the
    // double-booking check, which would otherwise get in the way from the second round on.
    TypedEventDialogTest() { Grant(*ann, *ann, kFreeRights); }
};

TEST_F(TypedEventDialogTest, TheEventIsStoredAsTyped)
{
    // Typing one half must leave the other alone: a new date keeps the 9:00 start, and a new time
    // keeps the Monday.
    const TypedPicker pickers[] = {
        {"Starts date", IDC_EV_START_DATE, "4/7/2027", LocalMidnight(2027, 4, 7) + 9 * kHour},
        {"Starts time", IDC_EV_START_TIME, "8:15 AM", DayOf(kMonday9) + 8 * kHour + 15 * 60},
    };
    const TypingEnd ends[] = {TabThenClick(IDOK), EnterThen(), KeysInField("the OK mnemonic", Qt::Key_O, Qt::AltModifier)};
    for (const TypedPicker& picker : pickers) {
        for (TypedAs how : kEveryTyping) {
            for (const TypingEnd& end : ends) {
                SCOPED_TRACE(TypingTrace(picker, how, end));
                // Must be set before NewEvent, which runs the dialog and returns once it has
                // ended. The references to the loop's variables hold for that long, and the next
                // round replaces the script.
                OnEventDialog([&](CEventDlgWnd& window) { TypeAndEnd(window, picker, how, end); });
                CIDList names;
                names.Add(ann->GetID());
                const int32_t id = frame->NewEvent(*ann, names, {}, false, kMonday9, kMonday9 + kHour, EDM_New, nullptr);
                // Not fatal, so one combination that stores nothing does not hide the results of
                // the rest.
                EXPECT_NE(id, 0) << "not stored";
                if (id == 0)
                    continue;
                TAutoPtr<CScheduleEvent> stored = Cached(id);
                ASSERT_TRUE(stored);
                EXPECT_EQ(stored->GetInfo().GetStart(), picker.kept);
            }
        }
    }
}

// Find Events keeps the range typed.
class TypedFindTest : public EditingTest {
protected:
    TypedFindTest() { north->connected = false; }
};

TEST_F(TypedFindTest, TheRangeIsTakenAsTyped)
{
    constexpr int64_t kMonday = 1772409600;  // 2026-03-02 00:00 local
    const TypedPicker pickers[] = {
        {"Ending date", IDC_FD_END_DATE, "4/7/2027", LocalMidnight(2027, 4, 7)},
        {"Ending time", IDC_FD_END_TIME, "3:45 PM", 15 * kHour + 45 * 60},
    };
    const TypingEnd ends[] = {TabThenClick(IDOK), EnterThen()};
    for (const TypedPicker& picker : pickers) {
        for (TypedAs how : kEveryTyping) {
            for (const TypingEnd& end : ends) {
                SCOPED_TRACE(TypingTrace(picker, how, end));
                CFindDlg dialog(*app);
                dialog.m_kind = 0;
                dialog.m_start = CDateTime(kMonday);
                // One week on, 2026-03-09, which is neither the date nor the time typed, so a lost
                // entry cannot pass for a kept one.
                dialog.m_end = CDateTime(kMonday + 7 * kDay);
                dialog.m_names = CIDList{ann->GetID()};
                QTimer::singleShot(0, &dialog, [&] {
                    dialog.GetDlgItemAs<QComboBox>(IDC_FD_TEXT)->setEditText(QStringLiteral("lunch"));
                    TypeAndEnd(dialog, picker, how, end);
                    // Still visible means the typing did not end in OK. Cancelling makes DoModal
                    // return something other than IDOK, so the check fails and the test does not
                    // hang.
                    if (dialog.isVisible())
                        dialog.OnCancel();
                });
                EXPECT_EQ(dialog.DoModal(), IDOK);
                const int64_t until = dialog.MakeQuery().criteria.range.end.value;
                // The query joins date and time into one end value, so only the half that was
                // typed is compared: for "3:45 PM" the time of day, 56700 seconds.
                EXPECT_EQ(picker.id == IDC_FD_END_DATE ? DayOf(until) : TimeOfDayOf(until), picker.kept);
            }
        }
    }
}

// Find Open Time searches the dates and hours typed.
class TypedFindOpenTimeTest : public AppTest {
protected:
    TypedFindOpenTimeTest()
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(server.Start());
        EXPECT_TRUE(StartOnServerWithOwnSlip(server, "south", 0x3FFFFFFF));
        ann.Reset(app->GetScheduleServer()->FindOrCreateName("ann", "south", CScheduleName::kKindPerson, false, true));
    }
    ~TypedFindOpenTimeTest() override
    {
        // The frame is closed and the client finished while the server is still running; the
        // server stops last. The tests for null cover a start that failed.
        if (app && app->GetMainFrame() != nullptr)
            app->GetMainFrame()->CloseFrame();
        Finish();
        server.Stop();
    }

    testserver::CTestServer server;
    TAutoPtr<CScheduleName> ann;
};

TEST_F(TypedFindOpenTimeTest, TheSearchTakesWhatWasTyped)
{
    constexpr int64_t kWednesday = 1772582400;  // 2026-03-04 00:00 local
    const TypedPicker pickers[] = {
        {"To date", IDC_FOT_TO, "4/7/2026", LocalMidnight(2026, 4, 7)},
        {"Not before", IDC_FOT_NOT_BEFORE, "7:30 AM", 7 * kHour + 30 * 60},
    };
    // These end the typing with Find First instead of OK, so the dialog is not expected to close
    // by itself and the script cancels it each time.
    const TypingEnd ends[] = {TabThenClick(IDC_FOT_FIND_FIRST), EnterThen(),
                              KeysInField("the Find First mnemonic", Qt::Key_F, Qt::AltModifier)};
    for (const TypedPicker& picker : pickers) {
        for (TypedAs how : kEveryTyping) {
            for (const TypingEnd& end : ends) {
                SCOPED_TRACE(TypingTrace(picker, how, end));
                CFOTDlg dialog(*app);
                dialog.searchNames = {ann->GetID()};
                dialog.fromDate = CDateTime(kWednesday);
                dialog.toDate = CDateTime(kWednesday + 7 * kDay);
                // Waits for the dialog to be visible, then types. The cancel must come after the
                // search has read the pickers.
                WhenShown<CFOTDlg>([&](CFOTDlg& shown) {
                    TypeAndEnd(shown, picker, how, end);
                    shown.OnCancel();
                });
                // The result is not checked, as each round ends in Cancel; what counts is the
                // values left in the dialog.
                dialog.DoModal();
                // Only Find First takes the values; Cancel leaves them.
                EXPECT_EQ(picker.id == IDC_FOT_TO ? DayOf(dialog.toDate.value) : dialog.notBefore, picker.kept);
            }
        }
    }
}

// The recurrence's stop date and the reminder's lead time.
TEST_F(TypedEventDialogTest, TheRecurrencesStopAndTheRemindersLeadTimeAreKeptAsTyped)
{
    const TypedPicker stop{"Stop after this date", IDC_RC_STOP, "1/28/2027", LocalMidnight(2027, 1, 28)};
    // Only hours and minutes are typed. The day comes from the lead time set before typing and
    // must survive: 86400 + 8100 = 94500 seconds.
    const TypedPicker lead{"Reminder lead time", IDC_AL_LEAD_TIME, "2h 15m", kDay + 2 * kHour + 15 * 60};
    const TypingEnd ends[] = {TabThenClick(IDOK), EnterThen()};
    CQtMessageQueue queue;
    SetMessageQueue(&queue);
    for (TypedAs how : kEveryTyping) {
        for (const TypingEnd& end : ends) {
            {
                SCOPED_TRACE(TypingTrace(stop, how, end));
                CRecurringInfo rule;
                CRecurDlg sheet;
                // The sheet writes its result through this pointer, so the rule is declared before
                // the sheet and outlives it.
                sheet.rule = &rule;
                sheet.start = kMonday9;
                QTimer::singleShot(0, &sheet, [&] {
                    // The stop date's picker belongs to this page, not to the sheet, so the page
                    // is made active first and is then what the typing is given.
                    sheet.SetActivePage(1);  // daily
                    TypeAndEnd(*sheet.GetRecurPage(1), stop, how, end);
                    if (sheet.IsOpen() && sheet.isVisible())
                        sheet.OnCancel();
                });
                EXPECT_EQ(sheet.DoModal(), IDOK);
                // Only the day is compared; a time of day within the stored end does not matter.
                EXPECT_EQ(DayOf(rule.GetUntil()), stop.kept);
            }
            {
                SCOPED_TRACE(TypingTrace(lead, how, end));
                TAutoPtr<CAlarm> alarm;
                alarm.Reset(new CAlarm());
                CDlgAlarm dialog(*app);
                dialog.LoadFromAlarm(*alarm, {}, {}, {});
                QTimer::singleShot(0, &dialog, [&] {
                    // Set once the dialog is open and then shown by UpdateData(false), so typing
                    // starts from exactly one day. If the typing were lost, 86400 would remain and
                    // the check would fail.
                    dialog.leadTime = kDay;
                    dialog.UpdateData(false);
                    TypeAndEnd(dialog, lead, how, end);
                    if (dialog.IsOpen() && dialog.isVisible())
                        dialog.OnCancel();
                });
                dialog.DoModal();
                EXPECT_EQ(dialog.leadTime, lead.kept);
            }
        }
    }
    // The queue is a local of this test, so it must be taken out before it goes out of scope.
    SetMessageQueue(nullptr);
}

}  // namespace
