// The Quendra client.
#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "app/Preferences.h"
#include "editing/AlarmListPal.h"
#include "editing/EventEditors.h"
#include "editing/NotificationWnd.h"
#include "editing/RecurringPrefsDlg.h"
#include "printing/PrintingService.h"
#include "res/images/ProgramImages.h"
#include "views/ClientViews.h"
#include "views/framework/ViewDocHost.h"

int main(int argc, char** argv)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool headless = platform != nullptr && std::string(platform) == "offscreen";
    if (!headless && std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        std::fprintf(stderr, "quendra: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                             "start it from a desktop session.\n");
        return 2;
    }
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quendra"));
    QApplication::setOrganizationName(QStringLiteral("Norvane Corporation"));
    RegisterProgramImages();

    // The command line: one document to open, or the embedded switch.
    std::string commandLine;
    for (int index = 1; index < argc; ++index) {
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += argv[index];
    }

    CQuendraApp app;
    // The Event Settings page's "Recurring..." button.
    CSchedulePrefsPage::SetRecurringDefaultsEditor(
        [](std::array<int32_t, 9>& values) { return EditRecurringDefaults(values); });
    // Schedule windows hold saved view documents.
    InstallViewDocuments(app.GetDocManager());
    InstallScheduleViews(app);
    // File > Print... and the schedule windows' Print... print the reports.
    const auto printing = InstallPrinting();
    QObject::connect(&qtApp, &QGuiApplication::commitDataRequest, [&app](QSessionManager&) {
        if (app.GetMainFrame() != nullptr)
            app.GetMainFrame()->OnEndSession(true);
    });
    // The reminders list palette's view.
    CMainFrame::SetAlarmListViewFactory([&app](QWidget* parent) { return new CAlarmListPal(app, parent); });
    // Received and composed meeting notices open their windows.
    app.SetNotificationWindows(std::make_shared<CNotificationWindows>(app));
    if (!app.InitInstance(commandLine))
        return app.ExitInstance();
    // The event operations open the event-editing windows.
    if (app.GetMainFrame() != nullptr)
        app.GetMainFrame()->SetEventEditors(std::make_shared<CEventEditorWindows>(app));
    return app.Run();
}
