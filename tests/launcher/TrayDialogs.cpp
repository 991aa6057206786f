// The launcher's dialogs over Qt: every button, and Escape or the close box as
// Cancel, goes to the dialog procedure, which alone ends the dialog.
#include "launcher/qt/LauncherDialog.h"

#include "launcher/TrayWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

class TrayDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps references to argc and argv, so they are static and outlive this
        // function like the application itself. The argument list ends with a null pointer, as in
        // main.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }

    // The comparison is exact and uses Qt's raw button text, so an ampersand shown on a button has
    // to be given doubled, as in "Stop Server && Exit". The result is null when no button matches.
    static QPushButton* Button(QDialog& dialog, const QString& text)
    {
        for (auto* button : dialog.findChildren<QPushButton*>())
            if (button->text() == text) return button;
        return nullptr;
    }
};

TEST_F(TrayDialogs, AboutBoxIgnoresEscapeAndEndsWithOk)
{
    std::vector<int> commands;
    CLauncherDialog dialog(*LauncherDialogTemplate(IDD_ABOUT), [&](int command) {
        commands.push_back(command);
        return AboutDlgProc(command);
    });
    bool stillOpenAfterEscape = false;
    // Run blocks until the dialog procedure returns a result, so the input is queued beforehand
    // and delivered once the dialog's event loop is running.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.reject();  // what Escape and the close box do
        stillOpenAfterEscape = dialog.isVisible();
        Button(dialog, "OK")->click();
    });
    EXPECT_EQ(dialog.Run(), 1);
    EXPECT_TRUE(stillOpenAfterEscape);
    // The reject arrived as IDCANCEL, for which AboutDlgProc gives no result, so the dialog stayed
    // open until IDOK produced 1.
    EXPECT_EQ(commands, (std::vector<int>{IDCANCEL, IDOK}));
    EXPECT_EQ(dialog.windowTitle(), "About Quendra Server Launcher");
}

TEST_F(TrayDialogs, ServerRunningDialogHasItsThreeButtons)
{
    struct Case {
        QString button;  // empty: Escape
        int command;
    };
    const Case cases[] = {{"Exit", IDOK}, {"Stop Server && Exit", IDC_STOP_AND_EXIT}, {"Cancel", IDCANCEL}, {"", IDCANCEL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        int got = 0;
        CLauncherDialog dialog(*LauncherDialogTemplate(IDD_SERVER_RUNNING), [&](int command) -> std::optional<int> {
            got = command;
            // Both values are real results, so 0 ends the dialog just as 1 does; only an empty
            // optional would keep it open.
            return command == IDCANCEL ? 0 : 1;
        });
        QTimer::singleShot(0, &dialog, [&] {
            if (c.button.isEmpty())
                dialog.reject();
            else
                Button(dialog, c.button)->click();
        });
        EXPECT_EQ(dialog.Run(), c.command == IDCANCEL ? 0 : 1);
        EXPECT_EQ(got, c.command);
    }
}

TEST_F(TrayDialogs, AlreadyRunningDialogShowsItsText)
{
    CLauncherDialog dialog(*LauncherDialogTemplate(IDD_ALREADY_RUNNING), AboutDlgProc);
    bool found = false;
    // The dialog is not run here: its labels and title are already there after construction.
    for (auto* label : dialog.findChildren<QLabel*>())
        found = found || label->text().startsWith("Quendra Server Launcher is already running");
    EXPECT_TRUE(found);
    EXPECT_EQ(dialog.windowTitle(), "Quendra Server Launcher");
}

}  // namespace
