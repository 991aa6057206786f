// The reminder dialog's sound-file chooser: the prompt's file dialog, which
// close-all and shut-down close.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTimer>

#include "app/FrameMessages.h"
#include "editing/AlarmDlg.h"
#include "model/Alarm.h"
#include "platform/Messages.h"
#include "platform/ui/QtPrompt.h"
#include "tests/editing/support/EditingFixture.h"

namespace {

class ReminderSoundTest : public EditingTest {
protected:
    ReminderSoundTest()
    {
        alarm.Reset(new CAlarm());
        alarm->SoundToPlay = "/sounds/bell.wav";
        dialog = std::make_unique<CDlgAlarm>(*app);
        dialog->LoadFromAlarm(*alarm, {}, {}, {});
        // Set after the load, so that loading the alarm cannot overwrite it.
        dialog->playSound = true;
    }

    TAutoPtr<CAlarm> alarm;
    std::unique_ptr<CDlgAlarm> dialog;
};

TEST_F(ReminderSoundTest, BrowseAsksThePromptForAWaveFileAndTakesOnlyAChosenOne)
{
    // The answers are used in order: a path for the first Browse, then nullopt, a cancelled
    // chooser, so the field must read gong.wav after both clicks.
    prompt->fileChoices = {std::string("/sounds/gong.wav"), std::nullopt};
    std::vector<std::string> shown;
    // Queued before DoModal blocks; it fires in the dialog's event loop, and its OnCancel is what
    // lets DoModal return.
    QTimer::singleShot(0, dialog.get(), [&] {
        Click(*dialog, IDC_AL_BROWSE);
        shown.push_back(dialog->GetDlgItemText(IDC_AL_SOUND_FILE));
        Click(*dialog, IDC_AL_BROWSE);  // cancelled
        shown.push_back(dialog->GetDlgItemText(IDC_AL_SOUND_FILE));
        dialog->OnCancel();
    });
    dialog->DoModal();
    EXPECT_EQ(shown, (std::vector<std::string>{"/sounds/gong.wav", "/sounds/gong.wav"}));
    ASSERT_EQ(prompt->fileRequests.size(), 2u);
    const FileOpenRequest& request = prompt->fileRequests[0];
    EXPECT_EQ(request.title, "Select a sound file");
    EXPECT_EQ(request.filter, "WAV FILES(*.WAV)|*.WAV;*.wav||");
    EXPECT_TRUE(request.pathMustExist);
}

TEST_F(ReminderSoundTest, CloseAllEndsTheOpenSoundFileChooser)
{
    CQtPrompt windows;
    // The replaced prompt is kept, to be put back before windows goes out of scope. A prompt with
    // real windows is needed, as WhenShown waits for a QFileDialog.
    IPrompt* scripted = SetPrompt(&windows);
    bool chooserClosed = false;
    std::string title;
    WhenShown<QFileDialog>([&](QFileDialog& chooser) {
        title = chooser.windowTitle().toStdString();
        SaveScreenshot(chooser, "reminder-sound-chooser");
        // SendMessage returns only after the handler has run, so the chooser's state can be read
        // at once.
        SendMessage(frame->GetSafeHwnd(), WM_QD_CLOSE_DIALOGS, 0, 0);
        chooserClosed = chooser.isHidden();
        // A chooser left open would keep the test waiting instead of failing the check below.
        if (!chooserClosed)
            chooser.reject();
    });
    QTimer::singleShot(0, dialog.get(), [&] { Click(*dialog, IDC_AL_BROWSE); });
    const intptr_t result = dialog->DoModal();
    SetPrompt(scripted);
    EXPECT_EQ(title, "Select a sound file");
    EXPECT_TRUE(chooserClosed);
    // The script never cancels the reminder dialog itself, so IDCANCEL shows that the close
    // message ended it too.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog->GetDlgItemText(IDC_AL_SOUND_FILE), "/sounds/bell.wav");
}

}  // namespace
