// The one/all/future choice dialogs and the recurrence defaults dialog.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "app/EventEditors.h"
#include "app/Preferences.h"
#include "editing/RecurChoiceDlg.h"
#include "editing/RecurringPrefsDlg.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

template <class Dialog>
int Answer(const std::function<void(Dialog&)>& press)
{
    TestQtApp();
    Dialog dialog;
    QTimer::singleShot(0, &dialog, [&] { press(dialog); });
    return static_cast<int>(dialog.DoModal());
}

TEST(OccurrenceChoiceTest, EachButtonAnswersItsIdAndEscapeCancels)
{
    for (int id : {kScopeThis, kScopeAll, kScopeFuture, IDCANCEL}) {
        EXPECT_EQ(Answer<CRecurEditDialog>([id](CRecurEditDialog& d) { Click(d, id); }), id);
        EXPECT_EQ(Answer<CRecurDeleteDialog>([id](CRecurDeleteDialog& d) { Click(d, id); }), id);
    }
    EXPECT_EQ(Answer<CRecurDropDialog>([](CRecurDropDialog& d) {
                  EXPECT_EQ(d.windowTitle().toStdString(), "Move Recurring Event");
                  SaveScreenshot(d, "recur-move");
                  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                  QCoreApplication::sendEvent(&d, &escape);
              }),
              IDCANCEL);
}

TEST(RecurringDefaultsTest, ValuesMapByNameAndRangesAreChecked)
{
    TestQtApp();
    CScriptedPrompt prompt;
    // The page's order: daily years, months, weeks; weekly years, months,
    // weeks; monthly years, months; yearly years.
    std::array<int32_t, 9> values{1, 2, 3, 4, 5, 6, 7, 8, 9};
    bool refused = false;
    CRecurringPrefsDlg* shown = nullptr;
    // The timer has to be queued before EditRecurringDefaults, which blocks until the dialog
    // closes.
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<CRecurringPrefsDlg*>(widget); dialog != nullptr && dialog->isVisible())
                shown = dialog;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetDlgItemText(329), "1");  // daily years
        EXPECT_EQ(shown->GetDlgItemText(331), "2");  // daily months
        EXPECT_EQ(shown->GetDlgItemText(330), "3");  // daily weeks
        EXPECT_EQ(shown->GetDlgItemText(332), "4");  // weekly years
        EXPECT_EQ(shown->GetDlgItemText(337), "8");  // monthly months
        EXPECT_EQ(shown->GetDlgItemText(338), "9");  // yearly years
        SaveScreenshot(*shown, "recur-defaults");
        // A yearly default of 0 is refused.
        shown->GetDlgItemAs<QLineEdit>(338)->setText(QStringLiteral("0"));
        shown->OnOK();
        // A refused OK leaves the dialog visible, so the same script can correct the box and press
        // OK again.
        refused = shown->isVisible();
        shown->GetDlgItemAs<QLineEdit>(338)->setText(QStringLiteral("12"));
        shown->GetDlgItemAs<QLineEdit>(334)->setText(QStringLiteral("11"));
        shown->OnOK();
    });
    EXPECT_TRUE(EditRecurringDefaults(values));
    EXPECT_TRUE(refused);
    EXPECT_EQ(prompt.Questions().size(), 1u);
    // Box 334 feeds index 4, where 5 became 11, and box 338 feeds index 8, where 9 became 12; the
    // refused 0 leaves no trace.
    EXPECT_EQ(values, (std::array<int32_t, 9>{1, 2, 3, 4, 11, 6, 7, 8, 12}));
}

TEST(RecurringDefaultsTest, EventSettingsPageOpensTheEditorAndIsModifiedOnOk)
{
    TestQtApp();
    CSchedulePrefsPage page;
    page.recurrence = {1, 0, 0, 1, 0, 0, 1, 0, 5};
    bool answer = false;
    CSchedulePrefsPage::SetRecurringDefaultsEditor([&](std::array<int32_t, 9>& values) {
        // The editor changes the array even when it answers false, so the first command shows that
        // the answer, not the write, marks the page modified.
        values[8] = 7;
        return answer;
    });
    page.OnCommand(CSchedulePrefsPage::IDC_RECURRING, 0);
    EXPECT_FALSE(page.IsModified());
    answer = true;
    page.OnCommand(CSchedulePrefsPage::IDC_RECURRING, 0);
    // The editor is held statically and its lambda refers to the local answer, so it is cleared
    // before this test returns.
    CSchedulePrefsPage::SetRecurringDefaultsEditor({});
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(page.recurrence[8], 7);
}

}  // namespace
