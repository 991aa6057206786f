// Shared pieces of the launcher tests: the scripted user interface, a private
// registry, the fake server's path, free ports and its record file.
#pragma once

#include "launcher/Launcher.h"
#include "launcher/LauncherUI.h"
#include "platform/Registry.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Answers the launcher's user interface from a script and logs every call:
//   "box <icon> | <caption> | <text>", "dialog <id> -> <result>", "beep",
//   "window <title>", "icon add|modify|delete <id> <tip>", "menu", "wait 1|0",
//   "foreground" (not logged), "close", "quit <code>".
class CScriptedUI : public ILauncherUI {
public:
    std::vector<std::string> log;
    std::deque<int> boxAnswers;                    // IDOK when empty
    std::map<int, std::deque<int>> dialogCommands; // commands fed to a dialog; IDOK when empty
    std::deque<int> menuChoices;                   // 0 when empty
    std::vector<LauncherMenuItem> lastMenu;
    bool trayAvailable = true;
    int closesPosted = 0;

    int MessageBox(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons) override;
    int DoModal(int dialogId, const DialogProc& proc) override;
    void Beep() override { log.push_back("beep"); }
    bool CreateTrayWindow(const std::string& title) override;
    void NotifyIcon(TrayIconAction action, int iconId, const std::string& tip) override;
    int TrackPopupMenu(const std::vector<LauncherMenuItem>& items) override;
    void SetForeground() override {}
    void SetWaitCursor(bool wait) override { log.push_back(wait ? "wait 1" : "wait 0"); }
    void PostClose() override;
    void PostQuit(int code) override { log.push_back("quit " + std::to_string(code)); }

    // Log lines that start with prefix.
    std::vector<std::string> Lines(const std::string& prefix) const;
};

// Points both registry hives at folders of their own for the life of the object.
class CRegistrySandbox {
public:
    CRegistrySandbox();
    ~CRegistrySandbox();
    void SetString(RegistryHive hive, const std::string& name, const std::string& value);
    void SetDword(RegistryHive hive, const std::string& name, uint32_t value);
    const std::filesystem::path& Root() const { return m_root; }

private:
    std::filesystem::path m_root;
};

// A folder under the system's temporary folder, removed with its contents.
class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::filesystem::path FakeServerPath();
// A port on 127.0.0.1 that was free a moment ago.
uint16_t FreePort();

// One run of the fake server as its record file tells it.
struct FakeServerRun {
    pid_t pid = 0;
    std::string cwd;
    std::vector<std::string> args;
    std::vector<int> fds;
    std::vector<std::string> events;  // "listening", "accepted", "request ok", ...
    bool Has(const std::string& event) const;
};

std::vector<FakeServerRun> ReadRecord(const std::filesystem::path& file);
// Waits until some run has logged event; false after timeout.
bool WaitForEvent(const std::filesystem::path& file, const std::string& event,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
// Waits until the record holds count runs; false after timeout.
bool WaitForRuns(const std::filesystem::path& file, size_t count,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
// True while pid exists and is not a zombie.
bool ProcessRunning(pid_t pid);
// Kills and collects every run of the record that still runs.
void KillRuns(const std::filesystem::path& file);

// How long a stand's launcher waits for the fake server's port.
constexpr uint32_t kStandConnectWaitMs = 10000;

// A launcher set up against the fake server: a sandboxed registry whose
// "LaunchCmd" starts the fake server with options, in a folder with a blank
// in its name, a private lock file and short time-outs. Every server that its
// launcher started is ended with it.
class CLauncherStand {
public:
    // adjust changes the launcher's settings before it is made.
    explicit CLauncherStand(const std::string& serverOptions = "",
                            const std::function<void(LauncherConfig&)>& adjust = {});
    ~CLauncherStand();

    // The command line that starts the fake server with these options.
    std::string CommandLine(const std::string& serverOptions) const;
    LauncherConfig Config() const { return config; }

    CTempFolder temp;
    CRegistrySandbox registry;
    std::filesystem::path record;
    std::filesystem::path serverDir;
    uint16_t port;
    LauncherConfig config;
    CScriptedUI ui;
    CLauncher launcher;

private:
    LauncherConfig MakeConfig(const std::function<void(LauncherConfig&)>& adjust) const;
};
