// The Preferences sheet and its General, Event Settings and Notifications
// pages, driven through their controls.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include "app/DateTimeDDX.h"
#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "cache/ScheduleServer.h"
#include "model/DateTime.h"
#include "platform/ui/Commands.h"
#include "platform/ui/DateTimeCtrl.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"
#include "tests/app/support/PrefsFixture.h"

namespace {

// Sets the time on the control itself, so the page's own change handling runs just as it does for
// a user's edit. The duration test relies on this to see 0:00 corrected at once.
void SetPicker(CDialog& page, int id, int hours, int minutes)
{
    page.GetDlgItemAs<CDateTimeCtrl>(id)->setTime(QTime(hours, minutes));
}

QTime PickerTime(CDialog& page, int id)
{
    return page.GetDlgItemAs<CDateTimeCtrl>(id)->time();
}

}  // namespace

// OK stores a page only if it was shown. The two notification settings are written before the
// sheet opens, and they must survive because that page is never visited.
TEST_F(PrefsTest, OkStoresTheShownPagesAndLeavesTheOthersAlone)
{
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    OptionsBoolSettings.Write(idxAutoNotify, 1);
    MailSettings.Write(idxNotifyMail, 1);
    CPrefSheet& prefs = OpenSheet();
    EXPECT_EQ(prefs.windowTitle().toStdString(), "Preferences");
    CGeneralPrefsPage& general = prefs.General();
    ASSERT_TRUE(general.IsShown());
    EXPECT_FALSE(prefs.Notifications().IsShown());
    // The list selects the default zone.
    auto* zones = general.GetDlgItemAs<QComboBox>(CGeneralPrefsPage::IDC_TIMEZONE);
    // An index of -1 would mean that no zone is selected, and the text compared next would say
    // nothing about the default zone.
    ASSERT_GE(zones->currentIndex(), 0);
    EXPECT_EQ(zones->currentText().toStdString(), GetDefaultTimeZoneID());
    EXPECT_FALSE(ApplyEnabled());

    Click(general, CGeneralPrefsPage::IDC_AUTOSAVE);
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_EQ(OptionsBoolSettings[idxAutoSave], 1);  // nothing stored before OK
    prefs.OnCommand(IDOK, BN_CLICKED);
    EXPECT_FALSE(prefs.IsOpen());
    EXPECT_EQ(OptionsBoolSettings[idxAutoSave], 0);
    EXPECT_EQ(OptionsBoolSettings[idxAutoNotify], 1);
    EXPECT_EQ(MailSettings[idxNotifyMail], 1);
    // A selected zone is stored and every setting saved at once.
    EXPECT_EQ(ReadSetting("Preferences", "TimeZone"), GetDefaultTimeZoneID());
    // Read back from the saved settings, not from the array in memory, to show that OK also wrote
    // them out.
    EXPECT_EQ(ReadSetting("Options", "AutoSave"), "0");
}

// The reset button changes the program's zone directly, outside the usual path of store on OK.
// Cancel therefore does not bring the other zone back, while the stored zone setting stays as it
// was before the sheet opened.
TEST_F(PrefsTest, DefaultZoneResetsAtOnceEvenWhenCancelled)
{
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    const std::string startZone = GetDefaultTimeZoneID();
    // The zone must differ from the starting one, or the reset would change nothing that could be
    // seen.
    const std::string other = startZone == "Pacific/Auckland" ? "Asia/Tokyo" : "Pacific/Auckland";
    ASSERT_TRUE(SetDefaultTimeZoneByID(other));
    const std::string remembered = PreferencesStringSettings[idxTimeZone];
    CPrefSheet& prefs = OpenSheet();
    auto* zones = prefs.General().GetDlgItemAs<QComboBox>(CGeneralPrefsPage::IDC_TIMEZONE);
    EXPECT_EQ(zones->currentText().toStdString(), other);
    Click(prefs.General(), CGeneralPrefsPage::IDC_DEFAULT_ZONE);
    EXPECT_EQ(GetDefaultTimeZoneID(), startZone);
    EXPECT_EQ(zones->currentText().toStdString(), startZone);
    EXPECT_TRUE(ApplyEnabled());
    prefs.OnCommand(IDCANCEL, BN_CLICKED);
    EXPECT_EQ(GetDefaultTimeZoneID(), startZone);
    EXPECT_EQ(PreferencesStringSettings[idxTimeZone], remembered);
}

TEST_F(PrefsTest, EventSettingsKeepDurationsInRange)
{
    CPrefSheet& prefs = OpenSheet();
    // The pages go by index: 1 is Event Settings, 2 Notifications and 3 Server.
    ASSERT_TRUE(prefs.SetActivePage(1));
    CSchedulePrefsPage& page = prefs.EventSettings();
    ASSERT_TRUE(page.IsShown());
    EXPECT_EQ(page.GetDlgItemAs<CDateTimeCtrl>(CSchedulePrefsPage::IDC_DURATION)->displayFormat().toStdString(),
              "H'h 'mm'm'");
    EXPECT_EQ(PickerTime(page, CSchedulePrefsPage::IDC_DURATION), QTime(1, 0));
    EXPECT_EQ(page.GetDlgItemText(CSchedulePrefsPage::IDC_ALARM_DAYS), "0");
    EXPECT_EQ(PickerTime(page, CSchedulePrefsPage::IDC_ALARM_TIME), QTime(0, 30));

    // A duration of 0h 00m becomes one minute, shown and stored.
    SetPicker(page, CSchedulePrefsPage::IDC_DURATION, 0, 0);
    EXPECT_EQ(PickerTime(page, CSchedulePrefsPage::IDC_DURATION), QTime(0, 1));
    EXPECT_TRUE(ApplyEnabled());

    // The spin button adds and takes days within 0 .. 24853 days.
    auto* spin = page.GetDlgItemAs<QSpinBox>(CSchedulePrefsPage::IDC_ALARM_SPIN);
    // The spin box only delivers steps. The count lives in the days field, so the box's own value
    // is back at 0 after the step.
    spin->stepUp();
    EXPECT_EQ(page.GetDlgItemText(CSchedulePrefsPage::IDC_ALARM_DAYS), "1");
    EXPECT_EQ(spin->value(), 0);
    // Two steps down from 1 reach 0 and stay there, and the time picker is not touched by them.
    spin->stepDown();
    spin->stepDown();
    EXPECT_EQ(page.GetDlgItemText(CSchedulePrefsPage::IDC_ALARM_DAYS), "0");
    EXPECT_EQ(PickerTime(page, CSchedulePrefsPage::IDC_ALARM_TIME), QTime(0, 30));
    Type(page, CSchedulePrefsPage::IDC_ALARM_DAYS, "24852");
    // A delta given straight to the handler leaves 24852 as it is, although a typed value can
    // still end up stored as 24853.
    page.OnSpinDelta(-1);
    EXPECT_EQ(page.GetDlgItemText(CSchedulePrefsPage::IDC_ALARM_DAYS), "24852");

    // Typed days beyond the limit are stored as the limit, with the picker's time.
    Type(page, CSchedulePrefsPage::IDC_ALARM_DAYS, "30000");
    SetPicker(page, CSchedulePrefsPage::IDC_ALARM_TIME, 2, 15);
    prefs.OnCommand(IDOK, BN_CLICKED);
    EXPECT_EQ(OptionsDwordSettings[idxEventDefaultLength], 60);
    // The alarm is kept as one number of seconds. 24853 days and 2:15 come to 2147307300, which
    // still fits a signed 32-bit integer. The duration above is in seconds as well, so one minute
    // is 60.
    EXPECT_EQ(OptionsDwordSettings[idxAlarmDefault], 24853 * 86400 + 2 * 3600 + 15 * 60);
    EXPECT_EQ(OptionsDwordSettings[idxRecurYearlyYears], 5);
}

TEST_F(PrefsTest, ColourAndCheckBoxesOfEventSettings)
{
    CPrefSheet& prefs = OpenSheet();
    ASSERT_TRUE(prefs.SetActivePage(1));
    CSchedulePrefsPage& page = prefs.EventSettings();
    std::vector<uint32_t> offered;
    // The first call acts as a cancelled colour dialog, the second picks red. Both must be offered
    // the same current colour, since the cancelled call changes nothing and leaves Apply disabled.
    page.SetColourChooser([&](uint32_t current) -> std::optional<uint32_t> {
        offered.push_back(current);
        return offered.size() == 1 ? std::nullopt : std::optional<uint32_t>(0x0000FF);
    });
    Click(page, CSchedulePrefsPage::IDC_COLOUR);
    EXPECT_FALSE(ApplyEnabled());
    Click(page, CSchedulePrefsPage::IDC_COLOUR);
    EXPECT_EQ(offered, (std::vector<uint32_t>{15250577, 15250577}));
    EXPECT_TRUE(ApplyEnabled());
    // The button shows the colour inside its frame.
    QWidget* button = page.GetDlgItem(CSchedulePrefsPage::IDC_COLOUR);
    const QImage image = button->grab().toImage();
    // The stored form has red in the low byte, so 0x0000FF is QColor(255, 0, 0). The centre pixel
    // keeps clear of the frame.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(255, 0, 0));
    Click(page, CSchedulePrefsPage::IDC_ALARM_ON);
    // Apply stores like OK but leaves the sheet open, and disables itself until the next change.
    prefs.OnCommand(ID_APPLY_NOW, BN_CLICKED);
    EXPECT_TRUE(prefs.isVisible());
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_EQ(ColorsSettings[idxNoLabelBg], 0x0000FF);
    EXPECT_EQ(OptionsBoolSettings[idxAlarmOn], 1);
    prefs.OnCommand(IDCANCEL, BN_CLICKED);
}

TEST_F(PrefsTest, NotificationsNoteFollowsTheServersMailSetting)
{
    // The server list has to be stored before the application starts, because InitInstance builds
    // the server entries from it.
    StoreServers({"south"}, 9);
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    CRemoteServer* server = app->GetServerEntries().begin()->get()->GetRemoteServer();
    // The sheet is opened anew for each value, so the note is worked out again from the server's
    // current state. It is hidden exactly when mail is configured.
    for (const bool configured : {false, true}) {
        server->SetEmailConfigured(configured);
        CPrefSheet& prefs = OpenSheet();
        ASSERT_TRUE(prefs.SetActivePage(2));
        EXPECT_EQ(prefs.Notifications().GetDlgItem(CMailPref::IDC_NOTE)->isHidden(), configured);
        prefs.OnCommand(IDCANCEL, BN_CLICKED);
    }
    CPrefSheet& prefs = OpenSheet();
    ASSERT_TRUE(prefs.SetActivePage(2));
    Click(prefs.Notifications(), CMailPref::IDC_ALARM_MAIL);
    // The click reaches the page's member at once, while the setting follows on Apply.
    EXPECT_EQ(prefs.Notifications().alarmMail, 1);
    EXPECT_TRUE(ApplyEnabled());
    prefs.OnCommand(ID_APPLY_NOW, BN_CLICKED);
    EXPECT_EQ(MailSettings[idxAlarmMail], 1);
    EXPECT_TRUE(prefs.isVisible());
}

// Validation comes before any storing. The General page holds a valid change from 1 to 0, but port
// 70000 on the Server page stops both OK and Apply, so neither setting changes and the sheet stays
// open for a correction.
TEST_F(PrefsTest, AFailingPageKeepsTheSheetOpenAndStoresNothing)
{
    CPrefSheet& prefs = OpenSheet();
    Click(prefs.General(), CGeneralPrefsPage::IDC_REMEMBER_OPEN);
    ASSERT_TRUE(prefs.SetActivePage(3));
    Type(prefs.Server(), CServerPrefsPage::IDC_PORT, "70000");
    prefs.OnCommand(IDOK, BN_CLICKED);
    EXPECT_TRUE(prefs.IsOpen());
    EXPECT_EQ(LastMessage(), "Please enter an integer between 1 and 65535.");
    EXPECT_EQ(OptionsBoolSettings[idxRememberOpen], 1);
    EXPECT_EQ(ServerDwordSettings[idxServerDefaultPort], 4300);
    prefs.OnCommand(ID_APPLY_NOW, BN_CLICKED);
    EXPECT_EQ(OptionsBoolSettings[idxRememberOpen], 1);
    prefs.OnCommand(IDCANCEL, BN_CLICKED);
}

TEST_F(PrefsTest, ThePreferencesCommandRefreshesAfterOkOnly)
{
    StoreServers({"south"}, 9);
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    // Execute does not return until the sheet is closed, so the answer is queued beforehand. The
    // zero timer fires once the sheet runs its event loop, finds it among the open dialogs and
    // presses the button.
    const auto answer = [](int button) {
        QTimer::singleShot(0, [button] {
            for (CDialog* open : GetOpenDialogs())
                if (auto* prefs = dynamic_cast<CPrefSheet*>(open))
                    prefs->OnCommand(button, BN_CLICKED);
        });
    };
    // Refreshing services the server again: here, a new connect attempt.
    const size_t before = control->Log().size();
    answer(IDCANCEL);
    app->GetCommandRouter().Execute(ID_PREFERENCES);
    EXPECT_EQ(control->Log().size(), before);
    answer(IDOK);
    app->GetCommandRouter().Execute(ID_PREFERENCES);
    ASSERT_EQ(control->Log().size(), before + 1);
    EXPECT_EQ(control->Log().back(), "connect south");
}
