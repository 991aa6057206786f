#include "app/main/ClientStart.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/QuendraApp.h"
#include "app/main/ClientServices.h"
#include "res/images/ProgramImages.h"

int RunClient(int argc, char** argv, const std::function<void(QApplication&)>& watch)
{
    // The offscreen platform, also with its options ("offscreen:configfile=...").
    const std::string platform = std::getenv("QT_QPA_PLATFORM") != nullptr ? std::getenv("QT_QPA_PLATFORM") : "";
    const bool headless = platform == "offscreen" || platform.starts_with("offscreen:");
    if (!headless && std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        std::fprintf(stderr, "quendra: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                             "start it from a desktop session.\n");
        return 2;
    }
    QApplication qtApp(argc, argv);
    if (watch)
        watch(qtApp);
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
    // Every service of the client's windows (views, editors, names picker,
    // notices, printing, contacts) is installed in this one place.
    const auto services = InstallClientServices(app);
    if (!app.InitInstance(commandLine))
        return app.ExitInstance();
    return app.Run();
}
