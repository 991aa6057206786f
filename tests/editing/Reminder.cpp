// The reminder dialog on its own and through the event dialog's reminder
// button.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QTimer>

#include "cache/ScheduleServer.h"
#include "editing/AlarmDlg.h"
#include "editing/EventTimes.h"
#include "model/Alarm.h"
#include "model/Contact.h"
#include "model/ScheduleEvent.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "model/DateTime.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/RepeatedHourRows.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeUnits.h"
#include "tests/support/TimeTyping.h"

namespace {

// Drives the reminder dialog both alone and as opened from the event dialog. The tests on the
// dialog alone load it from an alarm, queue a script that works its controls inside DoModal, and
// then check its fields, the questions asked or the alarm it saves. The last two go through the
// frame, where the event dialog and the reminder dialog nest, so each script is registered before
// the call that opens its window. Bob grants ann rights as well, which lets tests offer him as
// someone she can remind.
class ReminderTest : public EditingTest {
protected:
    ReminderTest()
    {
        Grant(*ann, *ann, kFreeRights);
        Grant(*bob, *ann, kFreeRights);
    }
    // Returns the rows in display order, so comparisons with it also check the order of the names.
    std::vector<std::string> ListTexts(CDlgAlarm& dialog, int id)
    {
        std::vector<std::string> texts;
        auto* list = dialog.GetDlgItemAs<QListWidget>(id);
        for (int row = 0; row < list->count(); ++row)
            texts.push_back(list->item(row)->text().toStdString());
        return texts;
    }
    void Answer(std::vector<int> answers)
    {
        // The old prompt is destroyed before the new one is built. Assigning without the reset
        // would build the new one first and destroy the old one last.
        prompt.reset();
        prompt = std::make_unique<CScriptedPrompt>(std::move(answers));
    }
};

TEST_F(ReminderTest, LoadOffersNamesAndContactsAndSaveBuildsTheRecipients)
{
    // A contact with an e-mail address and one without.
    auto contact = [&](const std::string& first, const std::string& last, const std::string& mail) {
        TAutoPtr<CContact> made;
        made.Reset(new CContact());
        made->SetOwner(ann.get());
        made->SetCreator(ann.get());
        made->SetModifier(ann.get());
        made->FirstName = first;
        made->LastName = last;
        made->Email = mail;
        EXPECT_TRUE(service->AddContact(*made));
        // The alarm refers to contacts by this ID, which outlives the local object.
        return made->GetID();
    };
    const int32_t cleo = contact("Cleo", "Ray", "cleo@example.com");
    const int32_t dan = contact("Dan", "", "");
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(new CAlarm());
    alarm->SetRecipients({static_cast<uint32_t>(ann->GetID())}, {CAlarm::AT_Name});
    // Two days and half an hour: the days box is expected to show 2, and the whole span must come
    // back unchanged from SaveToAlarm.
    alarm->AdvanceNotice = 2 * 86400 + 1800;

    CDlgAlarm dialog(*app);
    // ann is reminded, bob may be; carol has her own reminder.
    TAutoPtr<CScheduleName> carol;
    carol.Reset(service->FindOrCreateName("carol", "north", CScheduleName::kKindPerson, false, true));
    // The three lists are names with reminders of their own, names that may be reminded, and
    // contacts. Dan has no address and so is missing from the available list below.
    dialog.LoadFromAlarm(*alarm, CIDList{carol->GetID()}, CIDList{ann->GetID(), bob->GetID()},
                         CIDList{cleo, dan});
    dialog.sendReminder = true;
    dialog.SetEventStart(kMonday9 + 30 * 365 * kDay, LocalToUtcSeconds(kMonday9 + 30 * 365 * kDay));  // past 2037
    Answer({IDOK, IDOK});
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(ListTexts(dialog, IDC_AL_REMIND), (std::vector<std::string>{"ann", "carol"}));
        EXPECT_EQ(ListTexts(dialog, IDC_AL_AVAILABLE), (std::vector<std::string>{"bob", "Cleo Ray"}));
        EXPECT_EQ(dialog.GetDlgItemText(IDC_AL_LEAD_DAYS), "2");
        EXPECT_FALSE(dialog.GetDlgItemText(IDC_AL_EVENT_DAY).empty());
        // carol's reminder can't be removed here.
        dialog.GetDlgItemAs<QListWidget>(IDC_AL_REMIND)->item(1)->setSelected(true);
        // The refusal asks one question and leaves both rows in place; its text is checked after
        // the dialog closes.
        Click(dialog, IDC_AL_EXCLUDE);
        EXPECT_EQ(ListTexts(dialog, IDC_AL_REMIND).size(), 2u);
        // bob and Cleo are added; e-mail to the others.
        dialog.GetDlgItemAs<QListWidget>(IDC_AL_AVAILABLE)->selectAll();
        Click(dialog, IDC_AL_INCLUDE);
        // Index 0 is e-mail in both boxes.
        dialog.GetDlgItemAs<QComboBox>(IDC_AL_TO_OTHERS)->setCurrentIndex(0);
        dialog.GetDlgItemAs<QComboBox>(IDC_AL_TO_ME)->setCurrentIndex(0);
        dialog.SetDlgItemText(IDC_AL_SOUND_FILE, "/sounds/bell.wav");
        SaveScreenshot(dialog, "reminder");
        dialog.OnOK();
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(Questions(), std::vector<std::string>{
                               "You cannot remove the reminder from carol, you cannot delete their reminders."});
    // The alarm passed to LoadFromAlarm takes the dialog's choices here, so the checks below
    // follow this call.
    dialog.SaveToAlarm(*alarm);
    // ann wants e-mail but has no address: internal. bob has no address
    // either: reminded internally. Cleo by e-mail; carol is left alone.
    EXPECT_EQ(alarm->DisplayAlarm, 1);
    EXPECT_EQ(alarm->SendAlarm, 0);
    EXPECT_EQ(alarm->AdvanceNotice, 2 * 86400 + 1800);
    EXPECT_EQ(alarm->SoundToPlay, "/sounds/bell.wav");
    EXPECT_EQ(alarm->RecipientIDs, (std::vector<uint32_t>{static_cast<uint32_t>(ann->GetID()),
                                                          static_cast<uint32_t>(cleo)}));
    // The types run parallel to the IDs: ann is a name and cleo a contact. Bob appears in neither,
    // since his internal reminder goes into CopyForNameIDs.
    EXPECT_EQ(alarm->RecipientTypes, (std::vector<int16_t>{CAlarm::AT_Name, CAlarm::AT_Contact}));
    EXPECT_EQ(alarm->CopyForNameIDs, std::vector<uint32_t>{static_cast<uint32_t>(bob->GetID())});
}

// When clocks go back, two different moments share one local time, so the local value alone can't
// tell them apart. The dialog gets the UTC time too and must add the row's mark to the time it
// shows.
TEST_F(ReminderTest, TheEventTimeInTheRepeatedHourSaysWhichCopy)
{
    using namespace clock_shapes;
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(new CAlarm());
    for (const RepeatedHourRow& row : kRepeatedHourRows) {
        SCOPED_TRACE(row.Trace());
        // The zone is pinned before the conversion and stays pinned until the dialog is gone, so
        // both work in the row's zone.
        const ScopedTimeZone pinned(row.zone);
        const int64_t local = UtcToLocalSeconds(row.utc);
        CDlgAlarm dialog(*app);
        dialog.LoadFromAlarm(*alarm, {}, {}, {});
        dialog.SetEventStart(local, row.utc);
        std::string shown;
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.GetDlgItemText(IDC_AL_EVENT_TIME);
            dialog.OnCancel();
        });
        dialog.DoModal();
        EXPECT_EQ(shown, CDateTime(local).FormatTime() + row.mark);
    }
}

TEST_F(ReminderTest, OkNeedsANameAndASoundAndMailSettingChoosesEmail)
{
    // Written before the dialog is made, because the setting decides which way of reminding it
    // starts with, and set back to false at the end for the tests that follow.
    MailSettings.Write(idxAlarmMail, true);
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(new CAlarm());
    CDlgAlarm dialog(*app);
    dialog.LoadFromAlarm(*alarm, {}, {}, {});
    dialog.sendReminder = true;
    dialog.playSound = true;
    dialog.soundFile.clear();
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(dialog.GetDlgItemAs<QComboBox>(IDC_AL_TO_ME)->currentIndex(), 0);
        dialog.OnOK();
        // Turns sending off, so the second OK gets past the missing name and is refused for the
        // empty sound file instead. Neither OK closes the dialog, hence the cancel.
        Click(dialog, IDC_AL_SEND);
        dialog.OnOK();
        dialog.OnCancel();
    });
    dialog.DoModal();
    MailSettings.Write(idxAlarmMail, false);
    EXPECT_EQ(Questions(), (std::vector<std::string>{LoadStringResource(299), LoadStringResource(33330)}));
}

TEST_F(ReminderTest, LeadTimeStepsStopAtZeroAndTheStoredLimit)
{
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(new CAlarm());
    CDlgAlarm dialog(*app);
    dialog.LoadFromAlarm(*alarm, {}, {}, {});
    QTimer::singleShot(0, &dialog, [&] {
        // A step of 1 takes a day off and -1 adds one. With half an hour and no whole day left,
        // there is nothing to take off and the value stays at 1800.
        dialog.OnLeadSpin(1);
        EXPECT_EQ(dialog.leadTime, 1800);
        dialog.OnLeadSpin(-1);
        EXPECT_EQ(dialog.leadTime, kDay + 1800);
        dialog.leadTime = kMaxEventDuration - kDay + 1800;
        // Puts the changed member into the controls, so the step starts from it and not from what
        // the boxes held before.
        dialog.UpdateData(false);
        // One more day would give the limit plus 1800 seconds, so the step is refused and the
        // value stays.
        dialog.OnLeadSpin(-1);
        EXPECT_EQ(dialog.leadTime, kMaxEventDuration - kDay + 1800);
        dialog.OnCancel();
    });
    dialog.DoModal();
}

TEST_F(ReminderTest, ATypedLeadTimeIsTakenWholeOrRefusedWithItsFormat)
{
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(new CAlarm());
    CDlgAlarm dialog(*app);
    dialog.LoadFromAlarm(*alarm, {}, {}, {});
    QTimer::singleShot(0, &dialog, [&] {
        // Starting from a whole day shows that typing in the time box replaces the hours and
        // minutes and leaves the days alone: 45m later gives one day and 45 minutes, with nothing
        // left of 2h 15m.
        dialog.leadTime = kDay;
        dialog.UpdateData(false);
        TypeTime(*dialog.GetDlgItemAs<CDateTimeCtrl>(IDC_AL_LEAD_TIME), "2h 15m");
        ASSERT_TRUE(dialog.UpdateData(true));
        EXPECT_EQ(dialog.leadTime, kDay + 2 * 3600 + 15 * 60);
        TypeTime(*dialog.GetDlgItemAs<CDateTimeCtrl>(IDC_AL_LEAD_TIME), "45m", TimeSelection::HomeShiftEnd);
        ASSERT_TRUE(dialog.UpdateData(true));
        EXPECT_EQ(dialog.leadTime, kDay + 45 * 60);
        // Not a span: said, and the value stays.
        TypeTime(*dialog.GetDlgItemAs<CDateTimeCtrl>(IDC_AL_LEAD_TIME), "2 PM");
        EXPECT_FALSE(dialog.UpdateData(true));
        EXPECT_EQ(dialog.leadTime, kDay + 45 * 60);
        ASSERT_FALSE(Questions().empty());
        EXPECT_EQ(Questions().back(), "Please enter a time in the format \"1h 30m\".");
        // The refusal leaves the focus in the box to be corrected.
        EXPECT_TRUE(dialog.GetDlgItem(IDC_AL_LEAD_TIME)->hasFocus());
        dialog.OnCancel();
    });
    dialog.DoModal();
}

TEST_F(ReminderTest, EventDialogHoldsTheNewReminderAndTheFrameStoresIt)
{
    // Registered first because the reminder button opens a modal dialog, and OnCommand returns
    // after that dialog has closed.
    WhenShown<CDlgAlarm>([](CDlgAlarm& reminder) {
        EXPECT_TRUE(reminder.sendReminder);
        reminder.OnOK();
    });
    OnEventDialog([&](CEventDlgWnd& window) {
        window.OnCommand(IDC_EV_REMINDER, 0);
        EXPECT_TRUE(window.Values().alarm);
        EXPECT_TRUE(window.Values().reminderMadeHere);
        window.OnOK();
    });
    CIDList names{ann->GetID()};
    // Three days ahead, so the reminder time has not passed and the reminder dialog accepts OK.
    const int64_t start = CDateTime().value + 3 * kDay;
    // NewEvent returns after the event dialog has closed; the reminder, held by that dialog until
    // then, must now be stored under the new event and ann.
    const int32_t id = frame->NewEvent(*ann, names, {}, false, start, start + kHour, EDM_New, nullptr);
    ASSERT_NE(id, 0);
    int32_t alarmID = 0;
    EXPECT_TRUE(service->GetAlarmIDByItemAndName(id, ann->GetID(), alarmID));
}

TEST_F(ReminderTest, APassedReminderIsRefusedAndCancelLeavesTheHeldOneAsItWas)
{
    // A stored event of yesterday with ann's stored reminder.
    const int64_t start = CDateTime().value - kDay;
    TAutoPtr<CScheduleEvent> event = MakeEvent("Past", start, start + kHour);
    app->AddEvent("north", ann->GetID(), *event, false);
    TAutoPtr<CAlarm> stored;
    stored.Reset(new CAlarm());
    stored->RebuildRecipients(*event, false);
    stored->AdvanceNotice = 600;
    service->AddAlarm(*stored);
    // The event carries marks of its own about its reminder, so it is updated again once the alarm
    // has been stored.
    event->UpdateReminderMarks(stored.get());
    service->UpdateEvent(*event);
    // Drops what the setup sent, so the check at the end sees just what the dialogs caused.
    north->sent.clear();

    int shown = 0;
    // A named std::function, because the script registers itself again from inside its own body.
    std::function<void(CDlgAlarm&)> answer = [&](CDlgAlarm& reminder) {
        ++shown;
        if (shown == 1) {
            // An hour before an event of yesterday is already past, so this OK is refused and the
            // reminder dialog comes up a second time. The script for that second showing is
            // registered before OnOK.
            reminder.leadTime = 3600;
            reminder.UpdateData(false);
            WhenShown<CDlgAlarm>(answer);
            reminder.OnOK();
        } else {
            reminder.OnCancel();
        }
    };
    WhenShown<CDlgAlarm>(answer);
    int32_t pendingAfter = -1;
    // Differs from the stored 600, so the check fails if the event dialog's script did not run.
    int32_t noticeAfter = 0;
    OnEventDialog([&](CEventDlgWnd& window) {
        ASSERT_TRUE(window.Values().alarm);
        window.OnCommand(IDC_EV_REMINDER, 0);
        pendingAfter = window.Values().alarm->PendingAction;
        noticeAfter = window.Values().alarm->AdvanceNotice;
        EXPECT_FALSE(window.Values().reminderEdited);
        window.OnCancel();
    });
    frame->EditEvent(*ann, *event, {}, false, 0, nullptr);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(Questions(), std::vector<std::string>{LoadStringResource(33328)});
    // The hour entered in the first showing must not reach the alarm that the event dialog holds.
    EXPECT_EQ(noticeAfter, 600);
    EXPECT_EQ(pendingAfter, stored->PendingAction);
    EXPECT_TRUE(north->sent.empty());
}

}  // namespace
