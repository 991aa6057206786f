// A returning user's start on a later day against the test server
// (quendra_test_server) on a fixture of 20,000 contacts and 2,000 events of
// the user (ten a day), each sample a fresh process of bench_login_client
// (the program's own start-up, the log-in typed at once, the saved view
// reopened after it, on the settings the sample not counted left, as a
// returning user has them):
// - from the log-in's Return to the day view painted with the day's events,
//   which the cache does not hold and the view must fetch: wall clock, the
//   client's processor time, and the time from the answer it waited for
//   (the server's last answer before that paint, the one that brought the
//   day's events; goals: under 0.05 s of processor time and under 0.05 s
//   after that answer), resident memory then (goal: under 50 MB), and the
//   page faults taken meanwhile (the first touch of new memory, which costs
//   far more on a virtual machine than the paint that writes it, and which
//   load does not move);
// - from the contacts key (once the client has settled) to the first paint
//   of the list of 20,000 contacts: wall clock (goal 0.25 s, 0.5 s with
//   QUENDRA_LOGIN_LOADED set, for a machine with other work on its other
//   cores), processor time, and what the window adds to resident memory
//   (goal: under 20 MB), its peak beside it.
// The cache, the contacts window's state and the saved view come from one
// first log-in (not measured) with the contacts window open, on the day
// before (its client's wall clock moved back a day by libfaketime, the
// monotonic clocks left alone); every sample starts from copies of them on
// the real day, whose events that log-in never showed. The client reaches the server through a relay
// in this program that notes when each of the server's answers passed; with
// QUENDRA_BENCH_SERVER_CPU=<n> the server and the relay run on core n, so
// pin this program (and with it the client) to another: `taskset -c 7
// bench_login` with QUENDRA_BENCH_SERVER_CPU=6. The first sample is not
// counted; every figure is the min / median of the rest with their spread,
// and the goals are read by the medians. A missed goal fails the program.
// QUENDRA_LOGIN_X=1 runs the clients on the X platform as a user does
// (xcb, on a virtual X server of the screen's size this program starts:
// Xvfb, which they share the cores with), else they run offscreen.
// QUENDRA_LOGIN_KEEP keeps the run's folder; QUENDRA_LOGIN_WRAP=<command>
// starts each measured client under that command (a profiler: "perf record
// -g -o <file> --").
//
// Figures of a start on the first log-in's own day (the cache held the
// day's events), min / median of one run each at load 14-23 (not pinned), before /
// after the day grid painted straight onto its window instead of into an
// image of its own (3.3 MB at this size, a second copy of what the window's
// backing store keeps; a memory map at the paint: anonymous memory 10.6 ->
// 7.3 MB, the rest unchanged):
//   resident memory then            52.71 / 52.88  ->  49.62 / 49.79 MB
//   page faults taken               660 / 725      ->  406 / 415
//   client processor time           46.7 / 76.0    ->  32.3 / 48.6 ms
//   after the log-in's last answer  74.1 / 126.9   ->  25.4 / 64.8 ms
// The heads' first font measure at the view's making is the process's first
// resolution of that font (the font database's first load), which the heads'
// paint would take next; measured later it costs the same.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sqlcipher/sqlite3.h>

#include "bench/BenchSupport.h"
#include "bench/ServerFixture.h"
#include "bench/StartProbe.h"
#include "bench/ViewBench.h"
#include "model/DateTime.h"
#include "settings/SettingsRegistry.h"
#include "views/framework/ViewDoc.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kContacts = 20'000;
constexpr int kEvents = 2'000;
constexpr int kSamples = 7;
constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
constexpr auto kClientLimit = 180s;
// The first log-in's wall clock against the samples'.
constexpr const char* kFirstDayOffset = "-1d";

// The wall-clock faker (Debian's faketime package).
fs::path FakeTimeLibrary()
{
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                             "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1",
                             "/usr/lib/faketime/libfaketimeMT.so.1"})
        if (fs::exists(path))
            return path;
    std::fprintf(stderr, "libfaketime is missing (the faketime package)\n");
    std::exit(2);
}

// A virtual X server (Xvfb) of width x height for the clients, stopped at
// the program's end however it ends.
pid_t g_display = 0;

void StopDisplay()
{
    if (g_display != 0) {
        kill(g_display, SIGTERM);
        waitpid(g_display, nullptr, 0);
        g_display = 0;
    }
}

// Starts it and points the clients' platform at it.
void UseVirtualDisplay(int width, int height)
{
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0)
        std::abort();
    // The server writes its display's number to descriptor 3 once it listens.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string screen = std::to_string(width) + 'x' + std::to_string(height) + "x24";
    std::vector<const char*> argv{"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                                  nullptr};
    if (posix_spawnp(&g_display, "Xvfb", &actions, nullptr, const_cast<char**>(argv.data()), environ) != 0) {
        std::fprintf(stderr, "cannot start Xvfb (the xvfb package)\n");
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipe[1]);
    std::atexit(StopDisplay);
    std::string number;
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limit) {
        pollfd ready{pipe[0], POLLIN, 0};
        char text[16];
        ssize_t got = 0;
        if (poll(&ready, 1, 100) > 0 && (got = read(pipe[0], text, sizeof text)) <= 0)
            break;
        number.append(text, static_cast<size_t>(std::max<ssize_t>(got, 0)));
    }
    close(pipe[0]);
    if (number.find('\n') == std::string::npos) {
        std::fprintf(stderr, "Xvfb did not start\n");
        std::exit(2);
    }
    setenv("DISPLAY", (':' + number.substr(0, number.find('\n'))).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// Relays the client's connections to the server and notes the monotonic
// clock each time bytes of the server's reach the client.
class CAnswerRelay {
public:
    explicit CAnswerRelay(int serverPort) : m_serverPort(serverPort)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_listen, 16) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~CAnswerRelay()
    {
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    int Port() const { return m_port; }
    // The last time an answer passed at or before `until`, and forgets them all.
    double LastAnswerBefore(double until)
    {
        std::lock_guard lock(m_mutex);
        double last = 0;
        for (double at : m_answers)
            if (at <= until)
                last = std::max(last, at);
        m_answers.clear();
        return last;
    }

private:
    struct Pair {
        int client;
        int server;
    };

    void Run()
    {
        MoveThreadToServerCpu();
        std::vector<Pair> pairs;
        std::vector<char> buffer(1 << 16);
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const Pair& pair : pairs) {
                fds.push_back({pair.client, POLLIN, 0});
                fds.push_back({pair.server, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
                Accept(pairs);
            std::vector<Pair> open;
            for (size_t i = 0; i < pairs.size(); ++i) {
                const Pair pair = pairs[i];
                bool closed = false;
                for (int side = 0; side < 2; ++side) {
                    const pollfd& fd = fds[1 + 2 * i + side];
                    if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                        continue;
                    const ssize_t got = read(fd.fd, buffer.data(), buffer.size());
                    if (got <= 0) {
                        closed = true;
                        break;
                    }
                    const int to = side == 0 ? pair.server : pair.client;
                    for (ssize_t sent = 0; sent < got;) {
                        const ssize_t wrote = write(to, buffer.data() + sent, static_cast<size_t>(got - sent));
                        if (wrote <= 0) {
                            closed = true;
                            break;
                        }
                        sent += wrote;
                    }
                    if (side == 1) {
                        std::lock_guard lock(m_mutex);
                        m_answers.push_back(CFirstPaintProbe::ClockSeconds(CLOCK_MONOTONIC));
                    }
                }
                if (closed) {
                    close(pair.client);
                    close(pair.server);
                } else {
                    open.push_back(pair);
                }
            }
            pairs = std::move(open);
        }
        for (const Pair& pair : pairs) {
            close(pair.client);
            close(pair.server);
        }
    }

    void Accept(std::vector<Pair>& pairs)
    {
        const int client = accept(m_listen, nullptr, nullptr);
        if (client < 0)
            return;
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(m_serverPort));
        if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            if (server >= 0)
                close(server);
            return;
        }
        pairs.push_back({client, server});
    }

    const int m_serverPort;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<double> m_answers;
    std::thread m_thread;
};

// One line of a client's report: the clock, the processor time and VmRSS.
struct Moment {
    double wall = 0;
    double cpu = 0;
    double mb = 0;
    double faults = 0;
};

struct LoginReport {
    Moment ret, shown, day, key, list;
    double peakMB = 0;
    // The day view's paint with the day's events after the server's last
    // answer before it (the one that brought them).
    double afterAnswer = 0;
};

LoginReport ReadReport(const fs::path& file)
{
    LoginReport report;
    std::ifstream in(file);
    std::string line;
    bool complete = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        char kind = 0;
        fields >> kind;
        Moment moment;
        if (kind == 'H') {
            fields >> report.peakMB;
            complete = true;
            continue;
        }
        fields >> moment.wall >> moment.cpu >> moment.mb >> moment.faults;
        (kind == 'R'   ? report.ret
         : kind == 'V' ? report.shown
         : kind == 'D' ? report.day
         : kind == 'K' ? report.key
                       : report.list) = moment;
    }
    if (!complete) {
        std::fprintf(stderr, "bench_login_client's report is incomplete\n");
        std::exit(2);
    }
    return report;
}

// Runs the client with mode until it ends by itself (bounded); with a
// clock offset ("-1d") its wall clock runs that far off.
void RunClient(const fs::path& program, const char* mode, const fs::path& report, const char* clockOffset = nullptr)
{
    fs::remove(report);
    setenv("QUENDRA_LOGIN_MODE", mode, 1);
    setenv("QUENDRA_LOGIN_REPORT", report.c_str(), 1);
    // A measured start under a tool (perf record ..., valgrind ...) when
    // QUENDRA_LOGIN_WRAP names one.
    const char* wrap = std::strcmp(mode, "measure") == 0 ? std::getenv("QUENDRA_LOGIN_WRAP") : nullptr;
    const std::string command = wrap != nullptr ? std::string(wrap) + ' ' + program.string() : std::string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    if (wrap != nullptr)
        argv = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()), nullptr};
    std::vector<std::string> variables;
    for (char** each = environ; *each != nullptr; ++each)
        if (clockOffset == nullptr || (std::strncmp(*each, "LD_PRELOAD=", 11) != 0 && std::strncmp(*each, "FAKETIME", 8) != 0))
            variables.emplace_back(*each);
    if (clockOffset != nullptr) {
        variables.push_back("LD_PRELOAD=" + FakeTimeLibrary().string());
        variables.push_back(std::string("FAKETIME=") + clockOffset);
        variables.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
        variables.push_back("NO_FAKE_STAT=1");
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(2);
    }
    const auto limit = std::chrono::steady_clock::now() + kClientLimit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            std::fprintf(stderr, "bench_login_client (%s) did not finish\n", mode);
            std::exit(2);
        }
        std::this_thread::sleep_for(5ms);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_login_client (%s) ended with status %d\n", mode, status);
        std::exit(2);
    }
}

// The settings of a start: the user on the server, no first run, the cache's
// key; the contacts window open at the log-in or not; with a saved view, the
// documents open when the client last ended.
void WriteSettings(bool contacts, const fs::path& savedView)
{
    WriteSettingString("Identity", "Server", kFixtureServer);
    WriteSettingString("Identity", "Name", kFixtureUser);
    WriteSettingBool("Preferences", "FirstRun", 0);
    WriteSettingString("OLEDB", "DBKey", kKey);
    WriteSettingBool("Options", "ShowContactQuendra", contacts ? 1 : 0);
    WriteSettingDword("Locations", "MainWidth", kWidth);
    WriteSettingDword("Locations", "MainHeight", kHeight);
    if (!savedView.empty()) {
        WriteSettingBool("Options", "RememberOpen", 1);
        WriteSettingDword("LastOpenDocs", "Number", 1);
        WriteSettingDword("LastOpenDocs", "ActiveDoc", 1);
        WriteSettingString("LastOpenDocs", "Doc1", savedView.string());
    }
}

// The user's name id in the cache the first log-in filled.
int32_t UserNameID(const fs::path& cache)
{
    CDataSource ds;
    if (FAILED(ds.Open(cache.string(), kKey)))
        std::abort();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(ds.Handle(), "SELECT ResourceID FROM Resources WHERE ResourceName = ?", -1, &statement,
                       nullptr);
    sqlite3_bind_text(statement, 1, kFixtureUser, -1, SQLITE_STATIC);
    const int32_t id = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
    sqlite3_finalize(statement);
    if (id == 0) {
        std::fprintf(stderr, "the first log-in left no name %s in the cache\n", kFixtureUser);
        std::exit(2);
    }
    return id;
}

// The saved view: the user's own day view of today, filling the main window.
void WriteSavedView(const fs::path& file, const fs::path& cache, CMessageQueue& queue)
{
    const int32_t user = UserNameID(cache);
    auto service = OpenViewBenchService(cache);
    CViewBenchApp app(service.get());
    CViewDoc document;
    const int64_t now = CDateTime().value;
    ShowBenchNames(document, {user}, now - now % kDay);
    queue.Pump();
    ViewPlacement& placement = document.Data().windowPlacement;
    placement[ViewPlacement::showCmd] = ViewPlacement::kShowMaximized;
    placement[ViewPlacement::right] = kWidth;
    placement[ViewPlacement::bottom] = kHeight;
    if (!document.WriteFile(file.string()))
        std::abort();
    queue.Pump();
}

void CopyOver(const fs::path& from, const fs::path& to)
{
    for (const char* sidecar : {"", "-wal", "-shm", "-journal"})
        fs::remove(to.string() + sidecar);
    fs::copy_file(from, to);
}

Timing Of(const std::vector<LoginReport>& runs, double (*figure)(const LoginReport&))
{
    std::vector<double> values;
    for (const LoginReport& run : runs)
        values.push_back(figure(run));
    return SecondsOf(values);
}

bool Row(const char* what, const Timing& figure, double goal, const char* unit, double scale)
{
    const bool met = goal <= 0 || figure.median <= goal;
    std::printf("  %-46s %9.2f / %9.2f %s (spread %3.0f %%)", what, figure.min * scale, figure.median * scale, unit,
                figure.Spread() * 100);
    if (goal > 0)
        std::printf("  goal < %.2f %s  %s", goal * scale, unit, met ? "met" : "MISSED");
    std::printf("\n");
    return met;
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path root = PrepareClientFolders("login", kWidth, kHeight);
    setenv("QUENDRA_IDLE_PASSWORD", kFixturePassword, 1);
    setenv("QUENDRA_IDLE_ROWS", std::to_string(kContacts).c_str(), 1);
    CViewBenchProcess process(argc, argv);

    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path client = self.parent_path() / "bench_login_client";
    const fs::path serverProgram = self.parent_path().parent_path() / "quendra_test_server";
    std::printf("the fixture: %d contacts and %d events of the user ...\n", kContacts, kEvents);
    std::fflush(stdout);
    WriteServerFixture(root / "bench.fixture", kEvents, kContacts);
    const TestServerProcess server = StartTestServer(serverProgram, root / "bench.fixture", root / "server.log");
    CAnswerRelay relay(server.port);

    const fs::path folder = root / "data" / "Norvane Corporation" / "Quendra";
    const fs::path cache = folder / "qdclient.mdb";
    const fs::path contactsState = folder / "quendra.qdc";
    fs::create_directories(folder);
    WriteServerOnlyCache(cache, relay.Port());
    process.queue.Pump();
    // This program's own windows stay offscreen; only the clients go to X.
    const bool onX = std::getenv("QUENDRA_LOGIN_X") != nullptr;
    if (onX)
        UseVirtualDisplay(kWidth, kHeight);

    auto freshFolders = [&root] {
        for (const char* name : {"config", "runtime"}) {
            fs::remove_all(root / name);
            fs::create_directories(root / name);
        }
        fs::permissions(root / "runtime", fs::perms::owner_all);
    };
    std::printf("the first log-in, the day before, downloading them with the contacts window open ...\n");
    std::fflush(stdout);
    freshFolders();
    WriteSettings(true, {});
    RunClient(client, "prepare", root / "report.txt", kFirstDayOffset);
    if (!fs::exists(contactsState)) {
        std::fprintf(stderr, "the contacts window kept no state\n");
        return 2;
    }
    const fs::path savedView = root / "login.qds";
    WriteSavedView(savedView, cache, process.queue);
    CopyOver(cache, root / "pristine.mdb");
    fs::copy_file(contactsState, root / "pristine.qdc");

    // A returning user's settings are those the last session with the saved
    // view left: the sample not counted makes them, and every counted one
    // starts from a copy (else each log-in stores its identity, the
    // identity list and the recent files into files the user would already
    // have).
    const fs::path returning = root / "returning-config";
    std::vector<LoginReport> runs;
    for (int run = 0; run <= kSamples; ++run) {
        freshFolders();
        if (run > 0)
            fs::copy(returning, root / "config", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        WriteSettings(false, savedView);
        CopyOver(root / "pristine.mdb", cache);
        CopyOver(root / "pristine.qdc", contactsState);
        relay.LastAnswerBefore(0);
        RunClient(client, "measure", root / "report.txt");
        LoginReport report = ReadReport(root / "report.txt");
        report.afterAnswer = report.day.wall - relay.LastAnswerBefore(report.day.wall);
        if (run > 0)
            runs.push_back(report);
        else
            fs::copy(root / "config", returning, fs::copy_options::recursive);
    }
    StopTestServer();
    if (std::getenv("QUENDRA_LOGIN_KEEP") == nullptr)
        fs::remove_all(root);

    const bool loaded = std::getenv("QUENDRA_LOGIN_LOADED") != nullptr;
    std::printf("%d starts of a returning user with a saved view, a day after the first log-in, %s (min / median, "
                "spread):\n",
                kSamples, onX ? "on the X platform (Xvfb)" : "offscreen");
    std::printf("log-in Return to the day view painted with the day's events\n");
    bool met = true;
    met = Row("wall clock", Of(runs, [](const LoginReport& r) { return r.day.wall - r.ret.wall; }), 0, "ms", 1e3) &&
          met;
    met = Row("client processor time",
              Of(runs, [](const LoginReport& r) { return r.day.cpu - r.ret.cpu; }), 0.05, "ms", 1e3) && met;
    met = Row("after the answer with the day's events", Of(runs, [](const LoginReport& r) { return r.afterAnswer; }),
              0.05, "ms", 1e3) && met;
    met = Row("resident memory then", Of(runs, [](const LoginReport& r) { return r.day.mb; }), 50, "MB", 1) && met;
    met = Row("page faults taken", Of(runs, [](const LoginReport& r) { return r.day.faults - r.ret.faults; }), 0,
              "", 1) && met;
    std::printf("contacts key to the painted list of %d\n", kContacts);
    met = Row("wall clock", Of(runs, [](const LoginReport& r) { return r.list.wall - r.key.wall; }),
              loaded ? 0.5 : 0.25, "ms", 1e3) && met;
    met = Row("client processor time", Of(runs, [](const LoginReport& r) { return r.list.cpu - r.key.cpu; }), 0,
              "ms", 1e3) && met;
    met = Row("resident memory before the key", Of(runs, [](const LoginReport& r) { return r.key.mb; }), 0, "MB",
              1) && met;
    met = Row("added by the window", Of(runs, [](const LoginReport& r) { return r.list.mb - r.key.mb; }), 20, "MB",
              1) && met;
    met = Row("peak above the key's", Of(runs, [](const LoginReport& r) { return r.peakMB - r.key.mb; }), 0, "MB",
              1) && met;
    return met ? 0 : 1;
}
