// Pelloran's launcher: starts the server program, waits for its port, keeps
// that one connection and stops the server with the stop request over it.
//
// State is the pair (stopped, connected):
//   not started    1 0   construction; a failed process start leaves it
//   starting       0 0   StartServer created the process; connect attempts run
//   running        0 1   a connect succeeded within the wait
//   not answering  0 0   the wait passed without a connection
//   stopped        1 0   StopServer: the stop request succeeded, socket closed
//   stop failed    0 0   StopServer: the request failed, socket closed; every
//                        later StopServer fails at once (nothing reconnects)
// Only StartServer (from a stopped state) connects again.
#pragma once

#include "platform/InstanceLock.h"
#include "launcher/LauncherUI.h"
#include "launcher/ServerSocket.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CTrayWindow;

struct LauncherConfig {
    std::string host;                                      // empty: the machine's own host name
    uint16_t port = CServerSocket::kDefaultPort;
    uint32_t connectWaitMs = 60000;                        // how long StartServer waits for the port
    uint32_t connectPauseMs = 200;                         // pause between connect attempts
    uint32_t socketTimeoutMs = CServerSocket::kDefaultTimeoutMs;
    std::filesystem::path lockFile;                        // empty: CInstanceLock::DefaultFile
};

class CLauncher {
public:
    // Registry key of "LaunchCmd" and "Directory", machine-wide store first.
    static constexpr const char* kRegistryKey = "SOFTWARE\\Norvane Corporation\\Quendra Server";
    // The server's folder "QDServer", under the same maker's folder as the client's program folder.
    static constexpr const char* kDefaultCommandLine =
        "java -cp \"/opt/Norvane Corporation/QDServer/WebHost/classes/QDPServ.zip\" QDPServer "
        "-root \"/opt/Norvane Corporation/QDServer/WebHost/Root\"";
    static constexpr const char* kDefaultDirectory = "/opt/Norvane Corporation/QDServer";

    explicit CLauncher(ILauncherUI& ui, LauncherConfig config = {});
    ~CLauncher();
    CLauncher(const CLauncher&) = delete;
    CLauncher& operator=(const CLauncher&) = delete;

    // Start-up: single instance, settings, server start, tray window. False
    // means the program ends at once with exit code 0.
    bool Init();
    void ReadLaunchCmd();
    void ReadDirectory();
    // False when the process could not be created (after showing why); true
    // otherwise, whether or not the port answered: see IsConnected.
    bool StartServer();
    bool SendStopRequest();
    // Stop request, then the socket is closed whatever the outcome. Returns the
    // stopped flag, true also when it was set already (the server is not reached).
    bool StopServer();
    // Releases the socket, the instance lock and the tray window.
    void Shutdown();
    // Collects started server processes that have ended.
    void ReapChildren();

    bool IsStopped() const { return m_stopped; }
    bool IsConnected() const { return m_socket && m_socket->IsConnected(); }
    CTrayWindow* TrayWindow() const { return m_trayWindow.get(); }
    const std::string& Name() const { return m_name; }
    const std::string& CommandLine() const { return m_commandLine; }
    const std::string& Directory() const { return m_directory; }
    // Server processes started and not yet collected.
    const std::vector<pid_t>& Children() const { return m_children; }

private:
    void ReadValue(const char* valueName, std::string& field);
    void ShowString(int id);

    ILauncherUI& m_ui;
    LauncherConfig m_config;
    std::string m_name = "Launcher";
    std::unique_ptr<CTrayWindow> m_trayWindow;
    CInstanceLock m_lock;
    std::string m_commandLine = kDefaultCommandLine;
    std::string m_directory = kDefaultDirectory;
    bool m_stopped = true;
    std::unique_ptr<CServerSocket> m_socket;
    std::vector<pid_t> m_children;
};
