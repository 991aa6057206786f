// What the benchmarks of a started client against the test server share: the
// fixture of the user's contacts and events, the test server on it, a cache
// that knows only that server, and readings of a process from outside.
#pragma once

#include <sys/types.h>

#include <filesystem>

inline constexpr const char* kFixtureServer = "Northwind";
inline constexpr const char* kFixtureUser = "ann";
inline constexpr const char* kFixturePassword = "secret";

// The user with a few colleagues, events of the user over days around today
// (ten a day, some with a colleague), and contacts of the user with names,
// cities and companies among a few hundred.
void WriteServerFixture(const std::filesystem::path& file, int events, int contacts);

// The test server on the fixture, ended with the program (also when a start
// fails). With QUENDRA_BENCH_SERVER_CPU=<n> it runs on that core alone.
struct TestServerProcess {
    pid_t pid = 0;
    int port = 0;
};
TestServerProcess StartTestServer(const std::filesystem::path& program, const std::filesystem::path& fixture,
                                  const std::filesystem::path& log);
void StopTestServer();
// Runs the calling thread on QUENDRA_BENCH_SERVER_CPU's core when that is set.
void MoveThreadToServerCpu();

// A cache that knows the server at port and nothing else: the start before
// the first log-in.
void WriteServerOnlyCache(const std::filesystem::path& file, int port);

// The folders of a started client under the run's temporary folder, which it
// returns: settings, data (the cache at its default path) and runtime (its
// one-client-per-user socket), and the offscreen platform on one screen of
// width x height.
std::filesystem::path PrepareClientFolders(const char* name, int width, int height);
