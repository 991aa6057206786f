// The client at rest, started against the test server (quendra_test_server)
// on a fixture of 20,000 contacts and 2,000 events of the user who logs in,
// each start a fresh process of bench_idle_client (the program's own
// start-up, the log-in typed at once, a new view of the user's own schedule
// opened):
// - the first log-in into an empty cache with the contacts window open, which
//   downloads the events and the 20,000 contacts; then the same client
//   restarted on the cache it filled, with the same windows. Resident memory
//   (VmRSS) of both once they have settled, and their ratio (goal: first
//   log-in within 1.10x of the restarted client);
// - processor time at rest: from the moment the client has settled, 2 s
//   later, over 10 s, the run time of its threads to the nanosecond (their
//   /proc/<pid>/task/*/schedstat; utime + stime, in 10 ms ticks, beside), with the
//   contacts window open (the restarted client of the memory figure) and with
//   the day view alone (a third start). Goal: under 2 ms a second. Beside
//   them the floor: a bare Qt window of the same size whose one status pane
//   shows the date and time with seconds, set each second (a fourth start of
//   bench_idle_client, QUENDRA_IDLE_BARE): what one wake a second costs
//   here. The client's server tick sleeps until its next due second (the
//   status bar's clock turning at the minute, the server poll every 10
//   minutes, a contacts auto-save), so at rest it wakes at most once a
//   minute; that wake is in the figure when it falls in the 10 s.
// A missed goal fails the program. QUENDRA_IDLE_KEEP keeps the run's folder;
// QUENDRA_IDLE_WATCH=<command> runs "<command> <pid> <run>" while each client
// rests (perf record -p, strace -p, ...), and the run waits for it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ServerFixture.h"
#include "bench/ViewBench.h"
#include "settings/SettingsRegistry.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kContacts = 20'000;
constexpr int kEvents = 2'000;
constexpr auto kSettle = 2s;
constexpr auto kIdle = 10s;
constexpr auto kStartLimit = 180s;

// The settings a start begins from: the user on the server, no first run,
// the cache's key, and the contacts window shown on connection or not.
void WriteSettings(bool contacts)
{
    WriteSettingString("Identity", "Server", kFixtureServer);
    WriteSettingString("Identity", "Name", kFixtureUser);
    WriteSettingBool("Preferences", "FirstRun", 0);
    WriteSettingString("OLEDB", "DBKey", kKey);
    WriteSettingBool("Options", "ShowContactQuendra", contacts ? 1 : 0);
    WriteSettingDword("Locations", "MainWidth", 1600);
    WriteSettingDword("Locations", "MainHeight", 1000);
}

// Run time of each of a process's threads in seconds, to the nanosecond: the
// first field of /proc/<pid>/task/<tid>/schedstat. utime + stime count in
// clock ticks (10 ms, 1 ms a second over the 10 s read), too coarse for a
// goal of 2 ms a second.
std::map<std::string, double> ProcessThreadSeconds(pid_t pid)
{
    std::map<std::string, double> threads;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (in >> ns)
            threads[task.path().filename().string()] = static_cast<double>(ns) / 1e9;
    }
    return threads;
}

// The run time between two readings: a thread that began in between counts
// whole; one that ended took its last run time with it, so then the figure
// is no less than the ticks' (which keep the time of ended threads).
double RunTimeBetween(const std::map<std::string, double>& before, const std::map<std::string, double>& after,
                      double tickSeconds, bool& threadEnded)
{
    double sum = 0;
    for (const auto& [thread, seconds] : after) {
        const auto was = before.find(thread);
        sum += seconds - (was != before.end() ? was->second : 0.0);
    }
    threadEnded = false;
    for (const auto& entry : before)
        threadEnded = threadEnded || !after.contains(entry.first);
    return threadEnded ? std::max(sum, tickSeconds) : sum;
}

struct Rest {
    double mb = 0;
    double cpuMsPerSecond = 0;
    double tickMsPerSecond = 0;
    double startSeconds = 0;
};

// Starts the client, waits until it has settled, and reads its memory and
// its processor time at rest.
Rest RunClient(const fs::path& program, const fs::path& root, bool contacts, const char* what, bool bare = false)
{
    fs::remove_all(root / "config");
    fs::remove_all(root / "runtime");
    fs::create_directories(root / "config");
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    WriteSettings(contacts);
    const fs::path report = root / "ready.txt";
    fs::remove(report);
    setenv("QUENDRA_IDLE_REPORT", report.c_str(), 1);
    setenv("QUENDRA_IDLE_PASSWORD", kFixturePassword, 1);
    if (contacts)
        setenv("QUENDRA_IDLE_ROWS", std::to_string(kContacts).c_str(), 1);
    else
        unsetenv("QUENDRA_IDLE_ROWS");
    if (bare)
        setenv("QUENDRA_IDLE_BARE", "1", 1);
    else
        unsetenv("QUENDRA_IDLE_BARE");
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(2);
    }
    const auto fail = [&](const char* why) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::fprintf(stderr, "%s: %s\n", what, why);
        std::exit(2);
    };
    while (!fs::exists(report)) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "%s: the client ended before it settled (status %d)\n", what, status);
            std::exit(2);
        }
        if (std::chrono::steady_clock::now() - start > kStartLimit)
            fail("the client did not settle");
        std::this_thread::sleep_for(20ms);
    }
    Rest rest;
    rest.startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(kSettle);
    rest.mb = ResidentMB(pid);
    const double before = ProcessCpuSeconds(pid);
    const auto threadsBefore = ProcessThreadSeconds(pid);
    const auto from = std::chrono::steady_clock::now();
    // A tool to look at the client at rest (a profiler, strace), given its
    // pid and the run's number.
    pid_t watcher = 0;
    if (const char* watch = std::getenv("QUENDRA_IDLE_WATCH")) {
        static int run = 0;
        const std::string command = std::string(watch) + ' ' + std::to_string(pid) + ' ' + std::to_string(++run);
        std::vector<char*> shell{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                                 const_cast<char*>(command.c_str()), nullptr};
        posix_spawn(&watcher, "/bin/sh", nullptr, nullptr, shell.data(), environ);
    }
    std::this_thread::sleep_for(kIdle);
    const auto threadsAfter = ProcessThreadSeconds(pid);
    const double cpu = ProcessCpuSeconds(pid) - before;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    bool threadEnded = false;
    rest.cpuMsPerSecond = RunTimeBetween(threadsBefore, threadsAfter, cpu, threadEnded) * 1000 / seconds;
    rest.tickMsPerSecond = cpu * 1000 / seconds;
    if (watcher != 0)
        waitpid(watcher, nullptr, 0);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::printf("  %-44s settled after %5.1f s  resident %6.1f MB  at rest %6.2f ms/s (in ticks %4.1f)%s\n", what,
                rest.startSeconds, rest.mb, rest.cpuMsPerSecond, rest.tickMsPerSecond,
                threadEnded ? " (a thread ended: no less than the ticks)" : "");
    std::fflush(stdout);
    return rest;
}

bool Goal(const char* what, double figure, double goal, const char* unit)
{
    const bool met = figure <= goal;
    std::printf("  %-44s %7.2f%s  goal <= %.2f%s  %s\n", what, figure, unit, goal, unit, met ? "met" : "MISSED");
    return met;
}

}  // namespace

int main(int argc, char** argv)
{
    // The client's folders: settings, data (the cache at its default path)
    // and the runtime folder of its one-client-per-user socket.
    const fs::path root = PrepareClientFolders("idle", 1600, 1000);
    CViewBenchProcess process(argc, argv);

    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path client = self.parent_path() / "bench_idle_client";
    const fs::path serverProgram = self.parent_path().parent_path() / "quendra_test_server";
    std::printf("the fixture: %d contacts and %d events of the user ...\n", kContacts, kEvents);
    std::fflush(stdout);
    WriteServerFixture(root / "bench.fixture", kEvents, kContacts);
    const TestServerProcess server = StartTestServer(serverProgram, root / "bench.fixture", root / "server.log");

    const fs::path cache = root / "data" / "Norvane Corporation" / "Quendra" / "qdclient.mdb";
    fs::create_directories(cache.parent_path());
    WriteServerOnlyCache(cache, server.port);
    process.queue.Pump();

    std::printf("each client settled (connected, nothing under way, its windows painted), then %lld s more; "
                "resident memory then, processor time over the next %lld s: the run time of its threads to the "
                "nanosecond (/proc/<pid>/task/*/schedstat, summed; the same threads at both ends), and beside it "
                "utime + stime of /proc/<pid>/stat in 10 ms ticks:\n",
                static_cast<long long>(kSettle.count()), static_cast<long long>(kIdle.count()));
    const Rest first = RunClient(client, root, true, "first log-in, day view and contacts window");
    const Rest again = RunClient(client, root, true, "restarted, day view and contacts window");
    const Rest day = RunClient(client, root, false, "restarted, day view alone");
    const Rest floor = RunClient(client, root, false, "bare Qt window, a clock pane set each second", true);
    StopTestServer();
    if (std::getenv("QUENDRA_IDLE_KEEP") == nullptr)
        fs::remove_all(root);

    bool met = true;
    met = Goal("first log-in / restarted, resident memory", first.mb / again.mb, 1.10, "x") && met;
    met = Goal("at rest, contacts window on 20,000 contacts", again.cpuMsPerSecond, 2.0, " ms/s") && met;
    met = Goal("at rest, contacts window after the first log-in", first.cpuMsPerSecond, 2.0, " ms/s") && met;
    met = Goal("at rest, day view alone", day.cpuMsPerSecond, 2.0, " ms/s") && met;
    // What one wake a second costs a bare window here, for scale (on some
    // virtual machines every wake pays again for each page of library code
    // it runs); the client at rest wakes at most once a minute.
    std::printf("  %-44s %7.2f ms/s  (the client's figures: %.2f, %.2f and %.2f of it)\n",
                "floor: bare Qt window, a wake each second", floor.cpuMsPerSecond,
                again.cpuMsPerSecond / floor.cpuMsPerSecond, first.cpuMsPerSecond / floor.cpuMsPerSecond,
                day.cpuMsPerSecond / floor.cpuMsPerSecond);
    return met ? 0 : 1;
}
