#include "launcher/Launcher.h"

#include "launcher/StopRequest.h"
#include "launcher/TrayWindow.h"
#include "platform/Process.h"
#include "platform/Registry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The registry query buffer held 512 bytes with the terminating zero.
constexpr size_t kValueBufferSize = 512;

// A value as a registry query into the launcher's buffer sees it: nullopt when
// the key or value is missing or a text does not fit.
std::optional<RegistryValue> QueryValue(RegistryHive hive, const char* name)
{
    auto key = CRegistryKey::Open(hive, CLauncher::kRegistryKey, false);
    if (!key) return std::nullopt;
    const RegistryValue* value = key->Find(name);
    if (!value) return std::nullopt;
    if (value->kind == RegistryKind::Sz && value->sz.size() + 1 > kValueBufferSize) return std::nullopt;
    return *value;
}

}  // namespace

CLauncher::CLauncher(ILauncherUI& ui, LauncherConfig config) : m_ui(ui), m_config(std::move(config)) {}

CLauncher::~CLauncher() = default;

bool CLauncher::Init()
{
    auto lockFile = m_config.lockFile.empty() ? CInstanceLock::DefaultFile("pelloran", m_name) : m_config.lockFile;
    switch (m_lock.Acquire(lockFile)) {
    case CInstanceLock::Result::HeldElsewhere:
        m_ui.Beep();
        m_ui.DoModal(IDD_ALREADY_RUNNING, AboutDlgProc);
        return false;
    case CInstanceLock::Result::Failed:
        // Like a mutex that could not be made: run without the guard.
        std::fprintf(stderr, "pelloran: cannot lock %s; not guarding against a second launcher\n",
                     lockFile.c_str());
        break;
    case CInstanceLock::Result::Acquired: break;
    }

    m_socket = std::make_unique<CServerSocket>();
    m_socket->SetAddress(m_config.host, m_config.port);
    m_socket->SetDefaultTimeout(m_config.socketTimeoutMs);
    ReadLaunchCmd();
    ReadDirectory();
    StartServer();
    if (!m_socket->IsConnected()) {
        // A server process that was started keeps running.
        m_lock.Release();
        ShowString(8);
        return false;
    }
    m_trayWindow = std::make_unique<CTrayWindow>(*this, m_ui);
    m_trayWindow->Create();
    return true;
}

void CLauncher::ShowString(int id)
{
    m_ui.MessageBox(LoadLauncherString(id), LoadLauncherString(1), MsgIcon::Error, MsgButtons::Ok);
}

void CLauncher::ReadLaunchCmd()
{
    ReadValue("LaunchCmd", m_commandLine);
}

void CLauncher::ReadDirectory()
{
    ReadValue("Directory", m_directory);
}

void CLauncher::ReadValue(const char* valueName, std::string& field)
{
    // A machine-wide value of any kind settles it; only a missing or oversized
    // one lets the user's value count.
    if (auto machine = QueryValue(RegistryHive::LocalMachine, valueName)) {
        if (machine->kind == RegistryKind::Sz) field = machine->sz;
        return;
    }
    auto user = QueryValue(RegistryHive::CurrentUser, valueName);
    if (user && user->kind == RegistryKind::Sz) field = user->sz;
}

bool CLauncher::StartServer()
{
    int error = 0;
    pid_t pid = StartProcess(SplitCommandLine(m_commandLine), m_directory, &error);
    if (pid < 0) {
        m_ui.MessageBox(SystemErrorText(error), "Error", MsgIcon::Error, MsgButtons::Ok);
        return false;
    }
    m_children.push_back(pid);
    m_stopped = false;

    const auto wait = std::chrono::milliseconds(m_config.connectWaitMs);
    const auto pause = std::chrono::milliseconds(m_config.connectPauseMs);
    const auto start = Clock::now();
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(wait - (Clock::now() - start));
        auto attempt = std::clamp<int64_t>(left.count(), 1, m_socket->DefaultTimeout());
        if (m_socket->Connect(static_cast<uint32_t>(attempt))) break;
        auto elapsed = Clock::now() - start;
        if (elapsed >= wait) break;
        // The server needs time to come up; trying again at once would only burn a core.
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, wait - elapsed));
    }
    return true;
}

bool CLauncher::SendStopRequest()
{
    if (!m_socket) return false;
    const auto request = BuildStopRequest();
    if (m_socket->Send(request.data(), static_cast<int>(request.size()), 0, 0) == -1) return false;
    uint8_t reply[256] = {};
    if (m_socket->Recv(reply, kStopReplyHeaderSize, 0, 0) == -1) return false;
    if (m_socket->Recv(reply, kStopReplyBodySize, 0, 0) == -1) return false;
    return StopReplySucceeded(reply);
}

bool CLauncher::StopServer()
{
    if (!m_stopped && SendStopRequest()) m_stopped = true;
    if (m_socket) m_socket->Close();
    return m_stopped;
}

void CLauncher::Shutdown()
{
    m_socket.reset();
    m_lock.Release();
    m_trayWindow.reset();
}

void CLauncher::ReapChildren()
{
    std::erase_if(m_children, [](pid_t pid) { return ReapProcess(pid); });
}
