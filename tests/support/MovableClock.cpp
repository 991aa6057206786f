/*
 * Reruns one gtest case in a child process whose wall clock libfaketime controls, and moves that
 * clock from inside the child. RunThisTestUnderMovableClock builds the child's environment, spawns
 * the same executable filtered to the current test, and polls until it exits or time runs out. In
 * the child, Movable recognises the mark and the preload, and MoveTo rewrites FAKETIME. A test has
 * to ask Movable first and start the second run only on false, or the child would spawn a child of
 * its own.
 */
#include "tests/support/MovableClock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Set in the run this file starts: its clock is the test's to move.
constexpr const char* kMovableMark = "QUENDRA_MOVABLE_CLOCK";

// The library's offset in FAKETIME ("+N" or "-N" seconds); 0 for none or
// another form.
int64_t FakeOffset()
{
    const char* value = std::getenv("FAKETIME");
    if (value == nullptr || (value[0] != '+' && value[0] != '-') || value[1] == '\0')
        return 0;
    char* end = nullptr;
    const long long offset = std::strtoll(value, &end, 10);
    // Text left after the digits gives 0: "-90" yields -90, but "+5d" stops at the d.
    return *end == '\0' ? offset : 0;
}

std::string FakeTimeLibrary()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error)) {
        const std::filesystem::path library = entry.path() / "faketime" / "libfaketimeMT.so.1";
        if (std::filesystem::exists(library, error))
            return library.string();
    }
    return {};
}

// This process's environment with name set to value.
void SetIn(std::vector<std::string>& environment, const std::string& name, const std::string& value)
{
    // The "=" keeps a name from matching a longer one: setting FAKETIME leaves FAKETIME_NO_CACHE
    // alone.
    const std::string prefix = name + "=";
    for (std::string& entry : environment)
        if (entry.compare(0, prefix.size(), prefix) == 0) {
            entry = prefix + value;
            return;
        }
    environment.push_back(prefix + value);
}

}  // namespace

namespace movableclock {

bool Movable()
{
    const char* preload = std::getenv("LD_PRELOAD");
    const char* noCache = std::getenv("FAKETIME_NO_CACHE");
    // The mark alone is not enough: without the preloaded library, a new FAKETIME would move
    // nothing.
    return std::getenv(kMovableMark) != nullptr && preload != nullptr && std::strstr(preload, "faketime") != nullptr &&
           noCache != nullptr && std::strcmp(noCache, "1") == 0;
}

void RunThisTestUnderMovableClock(int boundSeconds)
{
    const std::string library = FakeTimeLibrary();
    ASSERT_FALSE(library.empty()) << "libfaketime is missing: install the package faketime (scripts/install-deps.sh)";
    // Null outside a running test, so call this only from within one.
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name();

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr || std::strstr(preload, "faketime") == nullptr)
        SetIn(environment, "LD_PRELOAD",
              library + (preload != nullptr && *preload != '\0' ? ":" + std::string(preload) : std::string()));
    const int64_t offset = FakeOffset();
    // to_string writes the minus itself, so only zero and above need a sign added: 0 becomes "+0".
    SetIn(environment, "FAKETIME", (offset < 0 ? "" : "+") + std::to_string(offset));
    SetIn(environment, "FAKETIME_NO_CACHE", "1");
    SetIn(environment, "FAKETIME_DONT_FAKE_MONOTONIC", "1");
    SetIn(environment, "NO_FAKE_STAT", "1");
    // The sanitizer runtime then no longer comes first among the libraries.
    const char* asan = std::getenv("ASAN_OPTIONS");
    SetIn(environment, "ASAN_OPTIONS",
          (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0");
    SetIn(environment, kMovableMark, "1");
    // These pointers borrow the strings' buffers, so environment must not change until posix_spawn
    // returns.
    std::vector<char*> env;
    for (std::string& entry : environment)
        env.push_back(entry.data());
    env.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(filter.c_str()), nullptr};

    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), env.data()), 0)
        << "the run under a movable clock did not start";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs and its pid once it has been
    // reaped.
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            FAIL() << "the run under a movable clock outlasted " << boundSeconds << " s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal has no exit status, so a crash counts as a failure too.
    const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(passed) << "the run under a movable clock failed (its output is above)";
}

bool MoveTo(int64_t utc)
{
    if (!Movable())
        return false;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (utc <= now)
        return utc == now;
    // FAKETIME counts from the real clock, so the step adds to the offset in force: at +100, a
    // target 50 s ahead gives +150.
    const int64_t offset = FakeOffset() + (utc - now);
    setenv("FAKETIME", ((offset < 0 ? "" : "+") + std::to_string(offset)).c_str(), 1);
    const int64_t moved = static_cast<int64_t>(std::time(nullptr));
    // The clock may tick between the two readings, so up to 2 s past utc still counts as arrived.
    return moved >= utc && moved - utc <= 2;
}

}  // namespace movableclock
