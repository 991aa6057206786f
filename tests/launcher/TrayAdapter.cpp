// The tray over Qt: dialogs whose procedure alone ends them (every button,
// and Escape or the close box as Cancel, goes to it), and closes that wait
// for the modal loops the launcher is in.
#include "launcher/qt/LauncherDialog.h"
#include "launcher/qt/QtLauncherUI.h"
#include "launcher/qt/TrayMenuFilter.h"

#include "launcher/Launcher.h"
#include "launcher/TrayWindow.h"
#include "tests/launcher/support/LauncherTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

// Present when the program runs under LeakSanitizer (the sanitizer build).
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace {

// The tests share one QApplication, since Qt allows only one at a time and widgets need it to
// exist first. State left in it, such as an open modal widget, would carry over to the next test.
class TrayAdapter : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static like the application itself.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }

    // The text must match exactly, including a doubled ampersand. Without a match the result is
    // null, which callers that click at once do not expect, so a changed caption has to be changed
    // here too.
    static QPushButton* Button(QDialog& dialog, const QString& text)
    {
        for (auto* button : dialog.findChildren<QPushButton*>())
            if (button->text() == text) return button;
        return nullptr;
    }
};

TEST_F(TrayAdapter, AboutBoxIgnoresEscapeAndEndsWithOk)
{
    std::vector<int> commands;
    // The procedure's result decides: a number ends the dialog with that number, an empty optional
    // keeps it open. AboutDlgProc gives 1 for IDOK and nothing for IDCANCEL.
    CLauncherDialog dialog(*LauncherDialogTemplate(IDD_ABOUT), [&](int command) {
        commands.push_back(command);
        return AboutDlgProc(command);
    });
    bool stillOpenAfterEscape = false;
    // Run blocks in its own event loop, so the user's actions are queued beforehand. A zero timer
    // fires once that loop is running.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.reject();  // what Escape and the close box do
        stillOpenAfterEscape = dialog.isVisible();
        Button(dialog, "OK")->click();
    });
    EXPECT_EQ(dialog.Run(), 1);
    EXPECT_TRUE(stillOpenAfterEscape);
    EXPECT_EQ(commands, (std::vector<int>{IDCANCEL, IDOK}));
    EXPECT_EQ(dialog.windowTitle(), "About Quendra Server Launcher");
}

TEST_F(TrayAdapter, ServerRunningDialogHasItsThreeButtons)
{
    struct Case {
        QString button;  // empty: Escape
        int command;
    };
    // Qt reads a single ampersand in a caption as a shortcut mark, so "&&" shows one, and text()
    // returns it still doubled. The last two rows expect the same command because Escape and the
    // Cancel button are one path.
    const Case cases[] = {{"Exit", IDOK}, {"Stop Server && Exit", IDC_STOP_AND_EXIT}, {"Cancel", IDCANCEL}, {"", IDCANCEL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        int got = 0;
        // This procedure returns a number for every command, so Escape ends this dialog, unlike
        // the About box.
        CLauncherDialog dialog(*LauncherDialogTemplate(IDD_SERVER_RUNNING), [&](int command) -> std::optional<int> {
            got = command;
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

TEST_F(TrayAdapter, AlreadyRunningDialogShowsItsText)
{
    CLauncherDialog dialog(*LauncherDialogTemplate(IDD_ALREADY_RUNNING), AboutDlgProc);
    bool found = false;
    for (auto* label : dialog.findChildren<QLabel*>())
        found = found || label->text().startsWith("Quendra Server Launcher is already running");
    EXPECT_TRUE(found);
    EXPECT_EQ(dialog.windowTitle(), "Quendra Server Launcher");
}

TEST_F(TrayAdapter, SeveralIconsGoAboveTheTextAndOneBesideIt)
{
    // The second number is how many items the outer layout holds: 3 for icon row, text and
    // buttons, 2 for a row of icon and text followed by the buttons.
    const std::pair<int, int> cases[] = {{IDD_ALREADY_RUNNING, 3}, {IDD_ABOUT, 2}, {IDD_SERVER_RUNNING, 2}};
    for (const auto& [id, rows] : cases) {
        SCOPED_TRACE(id);
        CLauncherDialog dialog(*LauncherDialogTemplate(id), AboutDlgProc);
        auto* layout = qobject_cast<QBoxLayout*>(dialog.layout());
        ASSERT_NE(layout, nullptr);
        // Icons, text and buttons stacked; or a row of icon and text, then the buttons.
        EXPECT_EQ(layout->count(), rows);
        auto* first = qobject_cast<QBoxLayout*>(layout->itemAt(0)->layout());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->direction(), QBoxLayout::LeftToRight);
        if (rows == 2) {
            ASSERT_EQ(first->count(), 2);
            EXPECT_NE(first->itemAt(1)->layout(), nullptr);  // the text beside the icon
        }
    }
}

TEST_F(TrayAdapter, DialogsLeakNothing)
{
    // Each dialog is a temporary, built and destroyed within its own turn of the loop, so all
    // three are gone before the leak check.
    for (int id : {IDD_ABOUT, IDD_SERVER_RUNNING, IDD_ALREADY_RUNNING})
        CLauncherDialog(*LauncherDialogTemplate(id), AboutDlgProc);
    // A weak symbol that nothing defines has a null address, so this tells at run time whether
    // LeakSanitizer is linked in.
    if (__lsan_do_recoverable_leak_check == nullptr)
        GTEST_SKIP() << "needs LeakSanitizer: run it in the sanitizer build";
    // The check covers the whole process up to this point, so a leak in a test that ran earlier in
    // the same process would also show here.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}

TEST_F(TrayAdapter, ControlsAreReachedByTheirIds)
{
    CLauncherDialog dialog(*LauncherDialogTemplate(IDD_SERVER_RUNNING), AboutDlgProc);
    // qobject_cast gives null for a missing control as well as for one of another type, so the
    // assertion below catches both.
    auto* text = qobject_cast<QLabel*>(dialog.Control(IDC_RUNNING_TEXT));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(),
              "Exiting the Launcher with the Quendra Server still running means that your Quendra Server will not be "
              "stopped during a system shutdown and database corruption may occur. You should stop the Quendra "
              "Server before exiting this program.");
    const std::pair<int, const char*> buttons[] = {
        {IDOK, "Exit"}, {IDC_STOP_AND_EXIT, "Stop Server && Exit"}, {IDCANCEL, "Cancel"}};
    for (const auto& [id, caption] : buttons) {
        auto* button = qobject_cast<QPushButton*>(dialog.Control(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->text().toStdString(), caption);
        // Exit alone is the default button, the one that Enter presses.
        EXPECT_EQ(button->isDefault(), id == IDOK);
    }
    EXPECT_EQ(dialog.Control(IDC_STATIC), nullptr);
}

TEST_F(TrayAdapter, DialogsUseTheirFontAndAreAtLeastTheirSizeInDialogUnits)
{
    struct Case {
        int id;
        int width;  // dialog units
        int height;
    };
    // A dialog unit is a quarter of the font's average character width across and an eighth of its
    // height down. With an average width of 6 and a height of 13, 196 by 94 units come to 294 by
    // 152 pixels. Multiplying first keeps the integer division from losing more than a fraction of
    // a pixel.
    const Case cases[] = {{IDD_ABOUT, 196, 94}, {IDD_SERVER_RUNNING, 295, 74}, {IDD_ALREADY_RUNNING, 254, 87}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CLauncherDialog dialog(*LauncherDialogTemplate(c.id), AboutDlgProc);
        EXPECT_EQ(dialog.font().family().toStdString(), "MS Sans Serif");
        EXPECT_EQ(dialog.font().pointSize(), 8);
        dialog.show();
        // The size and place are settled only once the show has been processed, so measuring comes
        // after this.
        QCoreApplication::processEvents();
        const QFontMetrics metrics(dialog.font());
        EXPECT_GE(dialog.width(), c.width * metrics.averageCharWidth() / 4);
        EXPECT_GE(dialog.height(), c.height * metrics.height() / 8);
        // Centred on the screen, at the size it is shown with.
        const QPoint offCentre = dialog.frameGeometry().center() - dialog.screen()->geometry().center();
        // The centre of a rectangle is rounded to whole pixels, hence the small allowance.
        EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
        dialog.hide();
    }
}

TEST_F(TrayAdapter, CloseDuringAMessageBoxWaitsUntilItReturns)
{
    CLauncherStand stand;
    CQtLauncherUI ui;
    CLauncher launcher(ui, stand.Config());
    // The launcher needs the UI to be built and the UI needs the launcher to close it, so the link
    // back is set as soon as both exist and before Init.
    ui.SetLauncher(&launcher);
    ASSERT_TRUE(launcher.Init());  // no tray here, but the window object exists
    ASSERT_NE(launcher.TrayWindow(), nullptr);

    bool aliveWhileBoxOpen = false;
    // This runs inside the message box's own loop. The nested processEvents gives the posted close
    // every chance to act too early, which would destroy the window while MessageBox is still on
    // the stack.
    QTimer::singleShot(0, [&] {
        ui.PostClose();  // e.g. SIGTERM's end of session while the user reads a box
        QCoreApplication::processEvents();
        aliveWhileBoxOpen = launcher.TrayWindow() != nullptr;
        // Accepting the box is what lets the MessageBox call below return.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    ui.MessageBox("text", "caption", MsgIcon::None, MsgButtons::Ok);
    EXPECT_TRUE(aliveWhileBoxOpen);
    EXPECT_NE(launcher.TrayWindow(), nullptr);
    // The close is still pending when the box returns. It is carried out by the next round of
    // events, from outside any modal loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(launcher.TrayWindow(), nullptr);
}

TEST_F(TrayAdapter, QuitFromOutsideStopsTheServerAndOwnQuitDoesNot)
{
    struct Case {
        const char* name;
        bool launcherCloses;  // Exit, "Exit" in dialog 105: the server keeps running
    };
    for (const Case& c : {Case{"session ends", false}, Case{"launcher exits", true}}) {
        SCOPED_TRACE(c.name);
        CLauncherStand stand;
        CQtLauncherUI ui;
        CLauncher launcher(ui, stand.Config());
        ui.SetLauncher(&launcher);
        ASSERT_TRUE(launcher.Init());
        ui.FollowSession(*qApp);

        if (c.launcherCloses) {
            // OnCommand does not return until dialog 105 has been answered, so the click has to be
            // queued before the call.
            QTimer::singleShot(0, [&] {
                if (auto* dialog = qobject_cast<CLauncherDialog*>(QApplication::activeModalWidget()))
                    Button(*dialog, "Exit")->click();
            });
            launcher.TrayWindow()->OnCommand(ID_EXIT);
        } else {
            // A quit before exec has no effect, so it is queued to arrive once the loop below
            // runs.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        QTimer guard;  // ends the loop should nothing else
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, qApp, &QCoreApplication::quit);
        guard.start(5000);
        QApplication::exec();

        // A quit from outside must have stopped the server by the time exec returns, while the
        // launcher's own exit must leave it running.
        EXPECT_EQ(launcher.IsStopped(), !c.launcherCloses);
        EXPECT_EQ(WaitForEvent(stand.record, "request ok", std::chrono::milliseconds(200)), !c.launcherCloses);
    }
}

TEST_F(TrayAdapter, TrayMenuOpensOnTheRightButtonsReleaseOverTheIcon)
{
    // The two widgets are far enough apart that a point 5 pixels inside one can never fall within
    // the other.
    QWidget icon;  // stands for the tray's icon window
    icon.setGeometry(100, 100, 22, 22);
    icon.show();
    QCoreApplication::processEvents();
    QWidget other;
    other.setGeometry(300, 300, 22, 22);
    other.show();
    QMenu menu;
    menu.addAction("About");
    CTrayMenuFilter filter(menu, [&] { return QRect(icon.mapToGlobal(QPoint(0, 0)), icon.size()); });

    // A device of the test's own: Qt's lazily made default one does not survive the test program's exit.
    const QPointingDevice mouse("test mouse", 1, QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic,
                                QInputDevice::Capability::Position, 1, 3);
    // The filter is called directly instead of being installed, so its return value can be
    // checked: true means the event is taken and goes no further.
    auto send = [&](QWidget& target, QEvent::Type type, Qt::MouseButton button) {
        const QPointF local(5, 5);
        const QPointF global = target.mapToGlobal(local);
        // A release reports no buttons as still held, while a press or double press includes its
        // own button, as in real mouse events.
        QMouseEvent event(type, local, global, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                          Qt::NoModifier, &mouse);
        return filter.eventFilter(&target, &event);
    };
    struct Step {
        const char* name;
        QWidget* target;
        QEvent::Type type;
        Qt::MouseButton button;
        bool taken;
        bool menuShown;
    };
    // The steps share one menu, so the only one that opens it comes last; any earlier and the
    // steps after it would find it visible. Right presses are taken without opening anything, and
    // left-button events pass through untouched.
    const Step steps[] = {
        {"right press over the icon", &icon, QEvent::MouseButtonPress, Qt::RightButton, true, false},
        {"right double press over the icon", &icon, QEvent::MouseButtonDblClick, Qt::RightButton, true, false},
        {"left press", &icon, QEvent::MouseButtonPress, Qt::LeftButton, false, false},
        {"left double-click", &icon, QEvent::MouseButtonDblClick, Qt::LeftButton, false, false},
        {"right release elsewhere", &other, QEvent::MouseButtonRelease, Qt::RightButton, false, false},
        {"right release over the icon", &icon, QEvent::MouseButtonRelease, Qt::RightButton, true, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(send(*step.target, step.type, step.button), step.taken);
        EXPECT_EQ(menu.isVisible(), step.menuShown);
    }
    menu.hide();
}

}  // namespace
