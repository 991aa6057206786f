/*
 * Sets up both ends of a client and server benchmark: it writes the server's fixture, runs the
 * server as a child process and prepares the client's cache and folders. The port StartTestServer
 * reads from the server's log is what a client cache needs to reach it. The child's process id is
 * kept in one file-level variable, through which StopTestServer ends it, at the latest when the
 * program exits normally.
 */
#include "bench/ServerFixture.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ViewBench.h"
#include "comm/RemoteServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kServerStartLimit = 180s;

// Zero means no server is running. The check for it matters, since kill with process id 0 would
// signal the bench's whole process group.
pid_t g_server = 0;

// The core QUENDRA_BENCH_SERVER_CPU names, or -1.
int ServerCpu()
{
    const char* cpu = std::getenv("QUENDRA_BENCH_SERVER_CPU");
    return cpu != nullptr && *cpu != '\0' ? std::atoi(cpu) : -1;
}

}  // namespace

void WriteServerFixture(const fs::path& file, int events, int contacts)
{
    std::ofstream out(file);
    out << "server " << kFixtureServer << "\nuser " << kFixtureUser << ' ' << kFixturePassword
        << "\nuser bob secret\nperson carol\n";
    for (const char* owner : {"ann", "bob", "carol"})
        for (const char* grantee : {"ann", "bob", "carol"})
            out << "slip " << owner << ' ' << grantee << " 0x3FFFFFFF\n";
    for (int i = 0; i < events; ++i) {
        // Ten events a day, centred on day 0: with 1,000 events the days run from -50 to 49.
        const int day = i / 10 - events / 20;
        const int hour = 8 + i % 10;
        // Event 13 starts at 11:15: hour 8 + 3, quarter 13 % 4 = 1.
        char clock[8];
        std::snprintf(clock, sizeof clock, "%02d:%02d", hour, (i % 4) * 15);
        out << "event " << kFixtureUser << ' ' << day << ' ' << clock << " 45 0 " << (i % 3 == 0 ? "bob" : "-")
            << " Meeting " << i << '\n';
    }
    for (int i = 0; i < contacts; ++i) {
        // 7919 is prime, so unless contacts is a multiple of it each number comes up exactly once,
        // out of order: with 1,000 contacts, 0, 919, 838. The product is taken in 64 bits because
        // it outgrows an int beyond about 271,000 contacts.
        const int shuffled = static_cast<int>((static_cast<int64_t>(i) * 7919) % contacts);
        out << "contact " << kFixtureUser << " First" << shuffled % 997 << " Last" << shuffled << " City_"
            << shuffled % 211 << " Company " << shuffled % 307 << '\n';
    }
}

// Waits until the child has ended, then clears the id, so the call at exit does nothing after an
// explicit one.
void StopTestServer()
{
    if (g_server != 0) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
        g_server = 0;
    }
}

void MoveThreadToServerCpu()
{
    if (const int cpu = ServerCpu(); cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    }
}

TestServerProcess StartTestServer(const fs::path& program, const fs::path& fixture, const fs::path& log)
{
    TestServerProcess server;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncating drops an earlier run's output, whose old port would otherwise be read below.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(fixture.c_str()), nullptr};
    if (posix_spawn(&server.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Stored before the wait below, so that giving up there with exit also stops the server.
    g_server = server.pid;
    std::atexit(StopTestServer);
    if (const int cpu = ServerCpu(); cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(server.pid, sizeof set, &set);
    }
    const auto limit = std::chrono::steady_clock::now() + kServerStartLimit;
    while (std::chrono::steady_clock::now() < limit) {
        // The log is reopened and read from the top on each round, since the line may appear at
        // any time. The port follows the last colon: "listening on host:5000" gives 5000.
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            const auto colon = line.rfind(':');
            if (line.starts_with("listening on") && colon != std::string::npos) {
                server.port = std::stoi(line.substr(colon + 1));
                return server;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    std::fprintf(stderr, "the test server did not start\n");
    std::exit(2);
}

void WriteServerOnlyCache(const fs::path& file, int port)
{
    {
        // The scope destroys the data source before the service opens the same file.
        CDataSource ds;
        FreshCache(ds, file, kKey);
    }
    auto service = OpenViewBenchService(file);
    CViewBenchApp app(service.get());
    CRemoteServer server(kFixtureServer, "127.0.0.1", port, 60);
    if (!service->AddServer(server))
        std::abort();
}

// Call this before the QApplication is constructed, because Qt reads QT_QPA_PLATFORM then.
fs::path PrepareClientFolders(const char* name, int width, int height)
{
    const fs::path root = TempFile(name).parent_path();
    fs::create_directories(root / "data");
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is passed on.
    std::ofstream(root / "screen.json") << "{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": "
                                       << width << ", \"height\": " << height << "}]}\n";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + (root / "screen.json").string()).c_str(), 1);
    return root;
}
