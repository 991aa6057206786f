// Pelloran, the Quendra Server launcher: starts the server, shows the tray
// icon, stops the server on request and when the desktop session ends.
#include "launcher/Launcher.h"
#include "launcher/Resources.h"
#include "launcher/StopOnExit.h"
#include "launcher/TrayWindow.h"
#include "launcher/qt/QtLauncherUI.h"
#include "launcher/qt/SignalPipe.h"

#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

const char kNoTray[] =
    "No system tray is available. Quendra Server Launcher shows its icon there and cannot run without one.";

bool HasDisplay()
{
    // An empty value counts as unset. QT_QPA_PLATFORM is accepted alone, since it can name a
    // platform that needs no display server.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Comes before QApplication, whose constructor aborts the process when no platform plugin can
    // start.
    if (!HasDisplay()) {
        std::fprintf(stderr, "pelloran: no display to show the tray icon on (DISPLAY and WAYLAND_DISPLAY are unset)\n");
        return 1;
    }
    QApplication app(argc, argv);
    // The tray icon is not a window, so closing the last dialog would otherwise end the event
    // loop.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("pelloran");

    // Without a tray the server could be started but never stopped from here.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // These platforms show nothing on a screen: a message box would wait for a click that
        // cannot come.
        const QString platform = QGuiApplication::platformName();
        if (platform == "offscreen" || platform == "minimal")
            std::fprintf(stderr, "pelloran: %s\n", kNoTray);
        else
            QMessageBox::critical(nullptr, QString::fromStdString(LoadLauncherString(1)), kNoTray);
        return 1;
    }

    CQtLauncherUI ui;
    CLauncher launcher(ui);
    ui.SetLauncher(&launcher);

    // The lambda runs from the event loop, not inside the signal handler, so it may call ordinary
    // code.
    CSignalPipe signalPipe({SIGTERM, SIGCHLD});
    QObject::connect(&signalPipe, &CSignalPipe::Received, &ui, [&](int signal) {
        if (signal == SIGCHLD)
            launcher.ReapChildren();
        else
            ui.EndSession();
    });
    ui.FollowSession(app);

    if (!launcher.Init()) return 0;
    // Declared last and so destroyed first, while launcher and ui still exist.
    CStopOnExit stopOnExit(launcher);
    return app.exec();
}
