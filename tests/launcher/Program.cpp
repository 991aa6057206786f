// The pelloran program where it cannot show a tray icon: it says so and starts
// no server that it could never stop.
#include "tests/launcher/support/LauncherTestSupport.h"
#include "tests/support/HelperProgram.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

using ::testing::HasSubstr;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

// Runs pelloran with exactly the given environment; kills it after 10 s.
Outcome RunPelloran(const std::vector<std::string>& environment, const std::filesystem::path& outputFile)
{
    const auto program = HelperProgram("launcher/pelloran");
    std::vector<char*> env;
    for (const auto& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) return outcome;

    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (outcome.exitCode == -1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    std::ifstream in(outputFile);
    std::stringstream text;
    text << in.rdbuf();
    outcome.output = text.str();
    return outcome;
}

TEST(Pelloran, WithoutATrayOrADisplayItSaysSoAndStartsNothing)
{
    CTempFolder temp;
    const auto record = temp.Path() / "record.txt";
    // A server it would start if it went on.
    const auto userKey = temp.Path() / "user" / "Norvane Corporation" / "Quendra Server";
    std::filesystem::create_directories(userKey.parent_path());
    std::ofstream(userKey) << "QuendraRegistry 1\nsz\tLaunchCmd\t" << FakeServerPath().string() << " --record "
                           << record.string() << " --port " << FreePort() << "\n";
    std::filesystem::create_directories(temp.Path() / "run");
    const std::vector<std::string> base = {
        "PATH=/usr/bin:/bin",
        "HOME=" + temp.Path().string(),
        "XDG_CONFIG_HOME=" + (temp.Path() / "user").string(),
        "XDG_CONFIG_DIRS=" + (temp.Path() / "machine").string(),
        "XDG_RUNTIME_DIR=" + (temp.Path() / "run").string(),
    };
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        const char* says;
    };
    const Case cases[] = {
        {"offscreen: no tray", {"QT_QPA_PLATFORM=offscreen"}, "No system tray is available"},
        {"no display at all", {}, "no display"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = base;
        environment.insert(environment.end(), c.extra.begin(), c.extra.end());
        Outcome outcome = RunPelloran(environment, temp.Path() / "output.txt");
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_THAT(outcome.output, HasSubstr(c.says));
        EXPECT_FALSE(std::filesystem::exists(record));
    }
}

// The programs that tests start are found beside the test program; one that
// was not built fails the test at once, named, instead of a start that never
// comes being waited out.
TEST(HelperPrograms, AMissingOneFailsAtOnceNamingIt)
{
    EXPECT_NO_THROW(HelperProgram("fake_server"));
    EXPECT_NO_THROW(HelperProgram("launcher/pelloran"));
    try {
        HelperProgram("launcher/not_built");
        ADD_FAILURE() << "a missing program was found";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("helper program not_built is missing"));
    }
}

}  // namespace
