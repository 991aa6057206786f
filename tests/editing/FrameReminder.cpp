// The main frame's reminder operation (the schedule window's Edit Reminder)
// with the real reminder dialog: its send box works as it does from the
// event dialog's reminder button.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "cache/ScheduleServer.h"
#include "editing/AlarmDlg.h"
#include "editing/RecurChoiceDlg.h"
#include "model/Alarm.h"
#include "model/ScheduleEvent.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "tests/app/support/ClockChangeShapes.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeUnits.h"

namespace {

class FrameReminderTest : public clock_shapes::WithShapes<EditingTest> {
protected:
    FrameReminderTest() { Grant(*ann, *ann, kFreeRights); }

    // A stored event of ann's from start for an hour.
    TAutoPtr<CScheduleEvent> StoredEvent(int64_t start)
    {
        TAutoPtr<CScheduleEvent> event = MakeEvent("Review", start, start + kHour);
        app->AddEvent("north", ann->GetID(), *event, false);
        service->SetEventReconciled(*event, RS_InStep);
        north->sent.clear();
        return event;
    }
    // Ann's reminder of the event (not stored), with a sound.
    TAutoPtr<CAlarm> Reminder(const CScheduleEvent& event)
    {
        TAutoPtr<CAlarm> reminder;
        reminder.Reset(new CAlarm());
        reminder->AssociatedItemType = 1;
        reminder->AssociatedItemID = event.GetID();
        reminder->SetScheduledFor(ann.get());
        reminder->SetRecipients({static_cast<uint32_t>(ann->GetID())}, {CAlarm::AT_Name});
        reminder->DisplayAlarm = 1;
        reminder->SoundAlarm = 1;
        reminder->SoundToPlay = "/sounds/chime.wav";
        reminder->AdvanceNotice = 600;
        return reminder;
    }
    static bool SendBoxChecked(CDlgAlarm& dialog)
    {
        auto* box = dialog.GetDlgItemAs<QCheckBox>(IDC_AL_SEND);
        return box != nullptr && box->isChecked();
    }
};

TEST_F(FrameReminderTest, ANewReminderRefusedOnceIsAddedWithTheNextTimeAndItsSoundBecomesTheDefault)
{
    const int64_t start = (CDateTime().value / 60 + 60) * 60;  // about an hour from now
    TAutoPtr<CScheduleEvent> event = StoredEvent(start);
    TAutoPtr<CAlarm> reminder = Reminder(*event);
    SetAlarmSound("/sounds/old.wav");

    int shown = 0;
    std::vector<bool> boxes;
    std::function<void(CDlgAlarm&)> answer = [&](CDlgAlarm& dialog) {
        ++shown;
        boxes.push_back(SendBoxChecked(dialog));
        // Two hours before is already past; ten minutes before is not.
        dialog.leadTime = shown == 1 ? 2 * kHour : 10 * 60;
        dialog.UpdateData(false);
        if (shown == 1)
            WhenShown<CDlgAlarm>(answer);
        dialog.OnOK();
    };
    WhenShown<CDlgAlarm>(answer);
    frame->EditEventReminder(*ann, *reminder, *event, {});

    EXPECT_EQ(shown, 2);
    EXPECT_EQ(boxes, (std::vector<bool>{true, true}));
    EXPECT_EQ(Questions(), std::vector<std::string>{LoadStringResource(33328)});
    int32_t alarmID = 0;
    ASSERT_TRUE(service->GetAlarmIDByItemAndName(event->GetID(), ann->GetID(), alarmID));
    TAutoPtr<CAlarm> stored;
    stored.Reset(service->GetAlarm(alarmID));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->AdvanceNotice, 600);
    EXPECT_TRUE(Cached(event->GetID())->HasReminderMark(ann->GetID()));
    EXPECT_EQ(GetAlarmSound(), "/sounds/chime.wav");
}

TEST_F(FrameReminderTest, ClearingTheSendBoxRemovesTheReminderWithoutTakingTheDialogsOtherValues)
{
    const int64_t start = CDateTime().value + 7 * kDay;
    TAutoPtr<CScheduleEvent> event = StoredEvent(start);
    TAutoPtr<CAlarm> reminder = Reminder(*event);
    reminder->Reconciled = RS_InStep;
    reminder->PendingAction = CAlarm::PA_Update;
    ASSERT_TRUE(service->AddAlarm(*reminder));
    event->UpdateReminderMarks(reminder.get());
    service->UpdateEvent(*event);
    SetAlarmSound("/sounds/old.wav");

    bool checked = false;
    WhenShown<CDlgAlarm>([&](CDlgAlarm& dialog) {
        checked = SendBoxChecked(dialog);
        dialog.leadTime = 3 * kHour;
        dialog.soundFile = "/sounds/other.wav";
        dialog.UpdateData(false);
        Click(dialog, IDC_AL_SEND);
        dialog.OnOK();
    });
    frame->EditEventReminder(*ann, *reminder, *event, {});

    EXPECT_TRUE(checked);
    EXPECT_TRUE(Questions().empty());
    EXPECT_FALSE(Cached(event->GetID())->HasReminderMark(ann->GetID()));
    // The server still has it: the row waits for the delete, as it was.
    TAutoPtr<CAlarm> stored;
    stored.Reset(service->GetAlarm(reminder->GetID()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Reconciled, RS_Deleted);
    EXPECT_EQ(stored->AdvanceNotice, 600);
    EXPECT_EQ(stored->SoundToPlay, "/sounds/chime.wav");
    EXPECT_EQ(GetAlarmSound(), "/sounds/old.wav");
}

// A series opened at one of its days shows that occurrence's day and time,
// saying which copy of a repeated hour it is.
TEST_F(FrameReminderTest, TheEventTimeIsTheOccurrencesAndSaysWhichCopyOfARepeatedHour)
{
    using namespace clock_shapes;
    struct Row {
        const Shape& shape;
        const char* zone;
        const char* mark;
    };
    // Kolkata's series at 11:00 opened at New York's first 1:30; New York's
    // from the second 1:30 at its first day.
    const Row rows[] = {
        {kShapes[10], "America/New_York", " EDT"},
        {kShapes[6], "America/New_York", " EST"},
        {kShapes[10], "Asia/Kolkata", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Trace(row.shape, row.zone));
        const ScopedTimeZone pinned(row.zone);
        TAutoPtr<CScheduleEvent> event = StoreShape(row.shape);
        TAutoPtr<CAlarm> reminder = Reminder(*event);
        const int64_t local = UtcToLocalSeconds(row.shape.occurrence);
        std::string day;
        std::string time;
        WhenShown<CRecurEditDialog>([&](CRecurEditDialog& asked) {
            WhenShown<CDlgAlarm>([&](CDlgAlarm& dialog) {
                day = dialog.GetDlgItemText(IDC_AL_EVENT_DAY);
                time = dialog.GetDlgItemText(IDC_AL_EVENT_TIME);
                dialog.OnCancel();
            });
            Click(asked, kScopeAll);
        });
        frame->EditEventReminder(*ann, *reminder, *event,
                                 {local, UtcToLocalSeconds(row.shape.occurrence + row.shape.Length())});
        EXPECT_EQ(day, CDateTime(local).FormatDateTime("%m/%d/%Y", false));
        EXPECT_EQ(time, CDateTime(local).FormatTime() + row.mark);
    }
}

}  // namespace
