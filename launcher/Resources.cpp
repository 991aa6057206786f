/*
 * Holds the launcher's texts, tray menu and dialog contents as tables in code. Strings and dialogs
 * are looked up by id in static tables built on first use, with an empty string or nullptr for an
 * unknown id. The menu is built anew for each call and belongs to the caller.
 */
#include "launcher/Resources.h"

#include <map>

std::string LoadLauncherString(int id)
{
    // CLauncher::ShowString uses 1 as the caption and Init passes 8 when the connection fails, so
    // these numbers must not shift. There is no entry 10; asking for it gives an empty string.
    static const std::map<int, std::string> table = {
        {1, "Quendra Server Launcher"},
        {2, "Stop Server"},
        {3, "Start Server"},
        {4, "Stop the Quendra Server?"},
        {5, "Unable to Stop Quendra Server."},
        {6, "Quendra Server stopped."},
        {7, "Failed to start server, exiting Launcher."},
        {8, "Could not connect to server, exiting Launcher."},
        {9, "Quendra Server started."},
        {11, "Winsock not available, unable to run Launcher."},
        {12, "Wrong version of Winsock available, must have at least 1.1,  unable to run Launcher."},
        {13, "Starting Quendra Server..."},
        {14, "Stopping Quendra Server..."},
    };
    auto found = table.find(id);
    return found == table.end() ? std::string() : found->second;
}

std::vector<LauncherMenuItem> LauncherMenu()
{
    // Entries with id 0 and no text divide the groups; 0 is also what TrackPopupMenu returns for
    // no choice, so no command may use it. The ampersand marks the access key, which is t for
    // Start because Stop has taken S.
    return {
        {ID_ABOUT, "&About", true},
        {0, "", true},
        {ID_STOP_SERVER, "&Stop Quendra Server", true},
        {ID_START_SERVER, "S&tart Quendra Server", true},
        {0, "", true},
        {ID_EXIT, "E&xit", true},
    };
}

// The result points to a static object: it stays valid until the process ends, and the caller must
// not delete it.
const DialogTemplate* LauncherDialogTemplate(int id)
{
    static const DialogTemplate about{
        IDD_ABOUT,
        "About Quendra Server Launcher",
        196,
        94,
        {IDI_SERVER_UP},
        {{IDC_STATIC, "Quendra Server Launcher"}, {IDC_STATIC, "Starts the Quendra Server and stops it safely."}},
        {{IDOK, "OK", true}},
    };
    // IDOK means leaving with the server still running, while IDCANCEL is also what Escape and the
    // close box give. The doubled ampersand shows as a single one, since one alone would mark an
    // access key.
    static const DialogTemplate running{
        IDD_SERVER_RUNNING,
        "Server Running",
        295,
        74,
        {IDI_SERVER_RUNNING},
        {{IDC_RUNNING_TEXT,
          "Exiting the Launcher with the Quendra Server still running means that your Quendra Server will not be "
          "stopped during a system shutdown and database corruption may occur. You should stop the Quendra Server "
          "before exiting this program."}},
        {{IDOK, "Exit", true}, {IDC_STOP_AND_EXIT, "Stop Server && Exit", false}, {IDCANCEL, "Cancel", false}},
    };
    // Shown by CLauncher::Init when another launcher holds the lock. The text speaks of "one of
    // the above icons", so both icons have to stay.
    static const DialogTemplate alreadyRunning{
        IDD_ALREADY_RUNNING,
        "Quendra Server Launcher",
        254,
        87,
        {IDI_SERVER_DOWN, IDI_SERVER_UP},
        {{IDC_STATIC,
          "Quendra Server Launcher is already running, locate one of the above icons in the taskbar and right-click "
          "on it to start Quendra Server."}},
        {{IDOK, "OK", true}},
    };
    switch (id) {
    case IDD_ABOUT: return &about;
    case IDD_SERVER_RUNNING: return &running;
    case IDD_ALREADY_RUNNING: return &alreadyRunning;
    default: return nullptr;
    }
}
