// Start-up, the server process and the stop request, against the fake server.
#include "launcher/Launcher.h"

#include "launcher/StopOnExit.h"
#include "launcher/TrayWindow.h"
#include "platform/net/TcpListener.h"
#include "tests/launcher/support/LauncherTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kString1 = "Quendra Server Launcher";
const std::string kString8 = "Could not connect to server, exiting Launcher.";

// The steady clock never jumps with the system time, so the bounds in these tests hold even if the
// wall clock is set meanwhile.
long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(LauncherStartup, StartsServerWithItsArgumentsInItsDirectoryAndShowsTheIcon)
{
    // After C++ unescaping the server's options read: plain "two words" "say \"hi\"". Split, they
    // must give three arguments, with the outer quotes gone and the inner ones kept.
    CLauncherStand stand("plain \"two words\" \"say \\\"hi\\\"\"");
    ASSERT_TRUE(stand.launcher.Init());

    EXPECT_FALSE(stand.launcher.IsStopped());
    EXPECT_TRUE(stand.launcher.IsConnected());
    ASSERT_NE(stand.launcher.TrayWindow(), nullptr);
    EXPECT_THAT(stand.ui.log, ElementsAre("window " + kString1, "icon add 101 " + kString1));

    // A connect can complete before the server has accepted it, and the server writes its record
    // from its own process. Reading the record straight after Init could therefore find it
    // incomplete.
    ASSERT_TRUE(WaitForEvent(stand.record, "accepted"));
    auto runs = ReadRecord(stand.record);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].cwd, stand.serverDir.string());
    EXPECT_THAT(runs[0].args, ElementsAre(FakeServerPath().string(), "--record", stand.record.string(), "--port",
                                          std::to_string(stand.port), "plain", "two words", "say \"hi\""));
    // Neither the lock file nor the launcher's sockets reach the server.
    EXPECT_THAT(runs[0].fds, ElementsAre(0, 1, 2));
}

TEST(LauncherStartup, SecondLauncherShowsDialog108AndLeavesTheFirstAlone)
{
    CLauncherStand stand;
    ASSERT_TRUE(stand.launcher.Init());

    CScriptedUI secondUI;
    // The same configuration means the same lock file, and it is the lock held by the first
    // launcher that turns this one away.
    CLauncher second(secondUI, stand.Config());
    EXPECT_FALSE(second.Init());
    EXPECT_THAT(secondUI.log, ElementsAre("beep", "dialog 108 -> 1"));

    EXPECT_EQ(ReadRecord(stand.record).size(), 1u);  // no second server
    EXPECT_TRUE(stand.launcher.IsConnected());
    // A completed stop shows more than IsConnected does: the first launcher's connection still
    // carries a request and its reply.
    EXPECT_TRUE(stand.launcher.StopServer());
    EXPECT_TRUE(WaitForEvent(stand.record, "request ok"));
}

TEST(LauncherStartup, ServerThatListensTooLateGivesString8AndKeepsRunning)
{
    // The server listens after 5000 ms but the launcher waits only 300 ms, so Init has to give up
    // while the server is alive and not yet listening.
    CLauncherStand stand("--listen-after 5000", [](LauncherConfig& config) { config.connectWaitMs = 300; });
    CLauncher& launcher = stand.launcher;

    const auto start = Clock::now();
    EXPECT_FALSE(launcher.Init());
    EXPECT_GE(MsSince(start), 300);
    EXPECT_LT(MsSince(start), 4000);  // gave up long before the server listened
    EXPECT_THAT(stand.ui.log, ElementsAre("box error | " + kString1 + " | " + kString8));
    EXPECT_EQ(launcher.TrayWindow(), nullptr);

    // On a loaded machine the server may only now be getting under way.
    ASSERT_TRUE(WaitForRuns(stand.record, 1));
    auto runs = ReadRecord(stand.record);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].Has("listening"));
    EXPECT_TRUE(ProcessRunning(runs[0].pid));
    // The lock went with the failed start-up.
    CInstanceLock lock;
    // The launcher object still exists here, so the lock can only be free if the failed Init
    // released it, not the destructor.
    EXPECT_EQ(lock.Acquire(stand.Config().lockFile), CInstanceLock::Result::Acquired);
}

TEST(LauncherStartup, ProgramOrDirectoryThatCannotBeStartedShowsTheSystemText)
{
    struct Case {
        const char* name;
        std::string commandLine;
        std::string directory;
    };
    CTempFolder temp;
    // Each case breaks one thing only: the first has a good directory and a missing program, the
    // second the reverse. Both end in the same system text.
    const Case cases[] = {
        {"missing program", "\"/nonexistent/quendra server\" -root x", temp.Path().string()},
        {"missing directory", FakeServerPath().string() + " --record /dev/null", (temp.Path() / "gone").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRegistrySandbox registry;
        registry.SetString(RegistryHive::CurrentUser, "LaunchCmd", c.commandLine);
        registry.SetString(RegistryHive::CurrentUser, "Directory", c.directory);
        CScriptedUI ui;
        LauncherConfig config;
        config.host = "127.0.0.1";
        config.port = FreePort();
        config.lockFile = temp.Path() / "launcher.lock";
        CLauncher launcher(ui, config);

        const auto start = Clock::now();
        EXPECT_FALSE(launcher.Init());
        EXPECT_LT(MsSince(start), 1000);  // no wait for a port when nothing started
        // The order matters: first the box with the reason the start failed, then the general one
        // that ends the launcher.
        EXPECT_THAT(ui.log, ElementsAre("box error | Error | No such file or directory",
                                        "box error | " + kString1 + " | " + kString8));
        EXPECT_TRUE(launcher.IsStopped());
    }
}

TEST(LauncherStartup, WaitingForThePortPausesBetweenAttempts)
{
    CLauncherStand stand("--never-listen", [](LauncherConfig& config) {
        config.connectWaitMs = 500;
        config.connectPauseMs = 50;
    });

    // std::clock counts the processor time of this process alone, not time asleep nor the server's
    // work. A 500 ms wait with 50 ms pauses makes about ten attempts and costs little, while a
    // loop without pauses would use up to 500 ms and break the 150 ms limit.
    const std::clock_t cpuStart = std::clock();
    EXPECT_FALSE(stand.launcher.Init());
    const double cpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    EXPECT_LT(cpuMs, 150.0) << "the wait spins";
}

TEST(LauncherStop, ReplyVerdictDecidesAndTheConnectionIsClosedEitherWay)
{
    struct Case {
        const char* options;
        bool stopped;
    };
    // Only a verdict of 1 means stopped; 2 is a refusal just like 0. The --first rows give the
    // body's first integer the opposite value, so reading the wrong field fails both of them.
    const Case cases[] = {
        {"--reply 1", true},
        {"--reply 1 --pieces", true},
        {"--reply 0", false},
        {"--reply 2", false},
        {"--first 1 --reply 0", false},  // the body's first integer is not the verdict
        {"--first 0 --reply 1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        CLauncherStand stand(c.options);
        ASSERT_TRUE(stand.launcher.Init());
        EXPECT_EQ(stand.launcher.StopServer(), c.stopped);
        EXPECT_EQ(stand.launcher.IsStopped(), c.stopped);
        EXPECT_FALSE(stand.launcher.IsConnected());
        // This holds for the refusals too, so a false result comes from the verdict and not from a
        // request the server could not read.
        EXPECT_TRUE(WaitForEvent(stand.record, "request ok"));
    }
}

TEST(LauncherStop, FailuresOfTheReplyFailTheStopInTime)
{
    struct Case {
        const char* options;
        uint32_t timeoutMs;
        long long atMostMs;
    };
    // The upper bounds tell the causes apart. In the first case 2500 ms is half the time-out, so
    // waiting it out would fail. In the second the reply comes after 4000 ms, so a result within
    // 3000 ms can only come from the 1000 ms time-out.
    const Case cases[] = {
        {"--close-without-reply", 5000, 2500},         // an ended connection fails at once
        {"--reply 1 --reply-delay 4000", 1000, 3000},  // a complete reply after the time-out
        {"--no-reply", 1000, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        CLauncherStand stand(c.options, [&c](LauncherConfig& config) { config.socketTimeoutMs = c.timeoutMs; });
        ASSERT_TRUE(stand.launcher.Init());
        const auto start = Clock::now();
        EXPECT_FALSE(stand.launcher.StopServer());
        EXPECT_LT(MsSince(start), c.atMostMs);
        EXPECT_FALSE(stand.launcher.IsConnected());
    }
}

TEST(LauncherStop, AfterAFailedStopEveryStopFailsAtOnceWithoutReconnecting)
{
    CLauncherStand stand("--reply 0");
    ASSERT_TRUE(stand.launcher.Init());
    EXPECT_FALSE(stand.launcher.StopServer());

    const auto start = Clock::now();
    // The first stop closed the connection, and this one must not open another. The server was
    // never confirmed as stopped, so IsStopped stays false.
    EXPECT_FALSE(stand.launcher.StopServer());
    EXPECT_LT(MsSince(start), 100);
    EXPECT_FALSE(stand.launcher.IsConnected());
    EXPECT_FALSE(stand.launcher.IsStopped());
}

TEST(LauncherStop, StopWhenStoppedReturnsTrueWithoutReachingTheServer)
{
    CTempFolder temp;
    // A real listener is used so that a connection attempt would succeed and be noticed. Init is
    // not called, so the launcher is still in its initial, stopped state.
    CTcpListener server = CTcpListener::Listen("127.0.0.1", 0);
    ASSERT_TRUE(server.IsOpen());
    CScriptedUI ui;
    LauncherConfig config;
    config.host = "127.0.0.1";
    config.port = server.Port();
    config.lockFile = temp.Path() / "launcher.lock";
    CLauncher launcher(ui, config);

    EXPECT_TRUE(launcher.StopServer());
    // Accept waits 100 ms for a client and returns a socket that is not open when none came.
    EXPECT_FALSE(server.Accept(Clock::now() + std::chrono::milliseconds(100)).IsOpen());
    EXPECT_THAT(ui.log, IsEmpty());
}

TEST(LauncherStop, StoppedServerIsCollected)
{
    CLauncherStand stand;
    ASSERT_TRUE(stand.launcher.Init());
    ASSERT_TRUE(stand.launcher.StopServer());
    ASSERT_TRUE(WaitForEvent(stand.record, "exit"));
    const pid_t pid = ReadRecord(stand.record).at(0).pid;

    // An ended child stays a zombie until collected.
    bool gone = false;
    // The server records its exit while still running, so it may not have ended yet; the loop
    // allows up to 200 times 10 ms, about 2 s. Signal 0 sends nothing and only asks whether the
    // pid exists, which is still true of a zombie and becomes false once ReapChildren has
    // collected it.
    for (int i = 0; i < 200 && !gone; ++i) {
        stand.launcher.ReapChildren();
        gone = ::kill(pid, 0) != 0;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

TEST(LauncherEnd, ExitFromInsideTheProgramStopsTheServerOnlyWhileArmed)
{
    for (bool armed : {true, false}) {
        SCOPED_TRACE(armed ? "armed" : "disarmed");
        CLauncherStand stand;
        ASSERT_TRUE(stand.launcher.Init());
        // Output still buffered at the fork would be copied into the child and written a second
        // time by its exit.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child shares the launcher's connection, as the program that
            // the toolkit ends with exit() when the display goes away.
            std::optional<CStopOnExit> guard(std::in_place, stand.launcher);
            // Resetting the optional destroys the guard, which is what disarms it.
            if (!armed) guard.reset();
            // std::exit does not unwind the stack, so the destructors of guard and stand do not
            // run in the child. In the armed case the stop must therefore happen during exit
            // processing, with the guard still alive.
            std::exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        // In the disarmed case the request must stay away for the whole 300 ms. The child has
        // already been waited for, so nothing it did can still be under way on its side.
        EXPECT_EQ(WaitForEvent(stand.record, "request ok", std::chrono::milliseconds(300)), armed);
    }
}

}  // namespace
