/*
 * Runs a launcher against scripted answers and a fake server process, and lets tests read back
 * what happened on both sides. User interface calls become log lines and take their answers from
 * queues that the test fills. The server writes its own record file, which is parsed afresh on
 * each query, so waiting for it means polling that file. A stand ties these together: it creates
 * private folders, registry roots and a port, builds the settings from them and then the launcher.
 * On destruction it shuts the launcher down and collects the processes before its folders are
 * removed.
 */
#include "tests/launcher/support/LauncherTestSupport.h"

#include "platform/Registry.h"
#include "platform/net/TcpListener.h"
#include "tests/support/HelperProgram.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

const char* IconName(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return "none";
    case MsgIcon::Error: return "error";
    case MsgIcon::Question: return "question";
    case MsgIcon::Exclamation: return "exclamation";
    }
    // Reached only for a value outside the enumerators, since each listed case returns.
    return "?";
}

// Keeps a path with blanks together as one argument on the command line. A quote inside the path
// is not escaped.
std::string Quote(const std::filesystem::path& path)
{
    return "\"" + path.string() + "\"";
}

}  // namespace

int CScriptedUI::MessageBox(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons)
{
    log.push_back(std::string("box ") + IconName(icon) + " | " + caption + " | " + text);
    if (boxAnswers.empty()) return IDOK;
    int answer = boxAnswers.front();
    boxAnswers.pop_front();
    return answer;
}

int CScriptedUI::DoModal(int dialogId, const DialogProc& proc)
{
    // A reference, so popping uses up the test's script. A dialog without a script gets an empty
    // queue here.
    auto& commands = dialogCommands[dialogId];
    for (;;) {
        // Once the script is used up, IDOK is fed on every turn, so the procedure has to return a
        // result for IDOK or the loop does not end.
        int command = IDOK;
        if (!commands.empty()) {
            command = commands.front();
            commands.pop_front();
        }
        // This tests whether there is a result and not its value: a result of 0 also ends the
        // dialog.
        if (auto result = proc(command)) {
            log.push_back("dialog " + std::to_string(dialogId) + " -> " + std::to_string(*result));
            return *result;
        }
    }
}

bool CScriptedUI::CreateTrayWindow(const std::string& title)
{
    log.push_back("window " + title);
    return trayAvailable;
}

void CScriptedUI::NotifyIcon(TrayIconAction action, int iconId, const std::string& tip)
{
    const char* name = action == TrayIconAction::Add ? "add" : action == TrayIconAction::Modify ? "modify" : "delete";
    log.push_back(std::string("icon ") + name + " " + std::to_string(iconId) + " " + tip);
}

int CScriptedUI::TrackPopupMenu(const std::vector<LauncherMenuItem>& items)
{
    log.push_back("menu");
    lastMenu = items;
    if (menuChoices.empty()) return 0;
    int choice = menuChoices.front();
    menuChoices.pop_front();
    return choice;
}

void CScriptedUI::PostClose()
{
    log.push_back("close");
    ++closesPosted;
}

std::vector<std::string> CScriptedUI::Lines(const std::string& prefix) const
{
    std::vector<std::string> lines;
    // rfind with position 0 can match only at the start of the line, so a prefix that occurs later
    // in a text does not count.
    for (const auto& line : log)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

CRegistrySandbox::CRegistrySandbox()
{
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/pelloran-registry-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    m_root = pattern;
    SetRegistryRoot(RegistryHive::CurrentUser, m_root / "user");
    SetRegistryRoot(RegistryHive::LocalMachine, m_root / "machine");
}

CRegistrySandbox::~CRegistrySandbox()
{
    // The roots are reset before the folder goes, so the registry does not point at a removed
    // folder. The error_code overload keeps a failed removal from throwing out of the destructor.
    SetRegistryRoot(RegistryHive::CurrentUser, {});
    SetRegistryRoot(RegistryHive::LocalMachine, {});
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

void CRegistrySandbox::SetString(RegistryHive hive, const std::string& name, const std::string& value)
{
    auto key = CRegistryKey::Open(hive, CLauncher::kRegistryKey, true);
    if (!key) throw std::runtime_error("registry key");
    key->SetString(name, value);
    // Throwing on a failed write stops the test here instead of letting the launcher run with
    // settings that were not stored.
    if (!key->Flush()) throw std::runtime_error("registry flush");
}

void CRegistrySandbox::SetDword(RegistryHive hive, const std::string& name, uint32_t value)
{
    auto key = CRegistryKey::Open(hive, CLauncher::kRegistryKey, true);
    if (!key) throw std::runtime_error("registry key");
    key->SetDword(name, value);
    if (!key->Flush()) throw std::runtime_error("registry flush");
}

CTempFolder::CTempFolder()
{
    char pattern[] = "/tmp/pelloran-test-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    m_path = pattern;
}

CTempFolder::~CTempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path FakeServerPath()
{
    return HelperProgram("fake_server");
}

uint16_t FreePort()
{
    // Port 0 makes the system choose an unused port. Nothing reserves it after the return, so
    // another process could still take it before the server does.
    CTcpListener probe = CTcpListener::Listen("127.0.0.1", 0);
    if (!probe.IsOpen()) throw std::runtime_error("no free port");
    return probe.Port();
}

bool FakeServerRun::Has(const std::string& event) const
{
    for (const auto& line : events)
        if (line == event) return true;
    return false;
}

// A "start" line opens a new run and the lines after it belong to that run until the next one. A
// file that does not exist yet gives an empty list, which lets the wait functions poll before the
// server has written anything.
std::vector<FakeServerRun> ReadRecord(const std::filesystem::path& file)
{
    std::vector<FakeServerRun> runs;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("start ", 0) == 0) {
            runs.emplace_back();
            runs.back().pid = std::stoi(line.substr(6));
            continue;
        }
        // Lines ahead of the first "start" have no run to belong to and are dropped.
        if (runs.empty()) continue;
        FakeServerRun& run = runs.back();
        if (line.rfind("cwd ", 0) == 0) {
            run.cwd = line.substr(4);
        } else if (line.rfind("arg ", 0) == 0) {
            // Skips the field between "arg" and the value: in "arg 1 --port" the search from
            // position 4 finds the blank at 5, so the value starts at 6. Later blanks stay part of
            // the value.
            run.args.push_back(line.substr(line.find(' ', 4) + 1));
        } else if (line.rfind("fd ", 0) == 0) {
            run.fds.push_back(std::stoi(line.substr(3)));
        } else {
            run.events.push_back(line);
        }
    }
    return runs;
}

bool WaitForEvent(const std::filesystem::path& file, const std::string& event, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The record is read before the clock is checked, so even a zero timeout looks once.
        for (const auto& run : ReadRecord(file))
            if (run.Has(event)) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool WaitForRuns(const std::filesystem::path& file, size_t count, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // At least count runs are enough, so further runs do not make the wait fail.
        if (ReadRecord(file).size() >= count) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ProcessRunning(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    // There is no stat file for a pid that does not exist, so the read fails and the answer is
    // false.
    if (!std::getline(stat, text)) return false;
    // The state follows the command name in parentheses.
    auto close = text.rfind(')');
    // The last parenthesis is used because the command name may contain some itself. In "12 (a) b)
    // S 1" the state S stands two characters after the last one; Z marks a zombie.
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

void KillRuns(const std::filesystem::path& file)
{
    // waitpid with WNOHANG returns 0 only for a child that is still running. A child that has
    // ended is collected by that call, and a pid that is not our child gives -1; both are skipped.
    for (const auto& run : ReadRecord(file)) {
        // Only a child of ours that still runs: a collected pid may belong to someone else by now.
        if (run.pid <= 0 || ::waitpid(run.pid, nullptr, WNOHANG) != 0) continue;
        ::kill(run.pid, SIGKILL);
        ::waitpid(run.pid, nullptr, 0);
    }
}

// Members are initialised in the order the class declares them. MakeConfig reads temp and port,
// and the launcher takes ui and config, so moving a declaration could hand over members that are
// not yet constructed.
CLauncherStand::CLauncherStand(const std::string& serverOptions, const std::function<void(LauncherConfig&)>& adjust)
    : record(temp.Path() / "record.txt"),
      serverDir(temp.Path() / "server dir"),
      port(FreePort()),
      config(MakeConfig(adjust)),
      launcher(ui, config)
{
    std::filesystem::create_directory(serverDir);
    // These values are stored after the launcher has been constructed, so Init must not be called
    // before this constructor is done.
    registry.SetString(RegistryHive::CurrentUser, "LaunchCmd", CommandLine(serverOptions));
    registry.SetString(RegistryHive::CurrentUser, "Directory", serverDir.string());
}

CLauncherStand::~CLauncherStand()
{
    // Shutdown comes first, while the registry, folders and user interface still exist. Members
    // are destroyed in reverse order afterwards, the launcher first and the temporary folder last.
    launcher.Shutdown();
    KillRuns(record);
    // A server that had not got as far as its record (a slow start on a loaded
    // machine) would outlive the test and hold its output open until it ends.
    for (pid_t pid : launcher.Children()) {
        // Children that KillRuns has already collected give -1 here and are skipped, so no pid is
        // signalled twice.
        if (::waitpid(pid, nullptr, WNOHANG) != 0) continue;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// Every command line names the same record and port, so a restarted server is found at the
// configured port and its run is added to the same file.
std::string CLauncherStand::CommandLine(const std::string& serverOptions) const
{
    return Quote(FakeServerPath()) + " --record " + Quote(record) + " --port " + std::to_string(port) + " " +
           serverOptions;
}

LauncherConfig CLauncherStand::MakeConfig(const std::function<void(LauncherConfig&)>& adjust) const
{
    LauncherConfig settings;
    settings.host = "127.0.0.1";
    settings.port = port;
    // Starting a process can take seconds on a loaded machine; only a server
    // that never answers waits this long.
    settings.connectWaitMs = kStandConnectWaitMs;
    settings.connectPauseMs = 20;
    settings.socketTimeoutMs = 1000;
    settings.lockFile = temp.Path() / "launcher.lock";
    // Applied last, so a test can override any of the settings above. An empty function counts as
    // false and is skipped.
    if (adjust) adjust(settings);
    return settings;
}
