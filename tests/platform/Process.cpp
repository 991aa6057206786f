// Starting programs: Windows command-line splitting, argument vectors without
// a shell, the working folder, inherited descriptors and signal state.
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Args = std::vector<std::string>;

// Two rule sets meet in one line. The program name ends at its closing quote or at white space and
// treats backslashes as plain characters. In later arguments backslashes matter only in front of a
// quote: each pair gives one backslash, and an odd one left over makes the quote literal.
TEST(SplitCommandLine, FollowsTheWindowsRules)
{
    struct Case {
        const char* line;
        Args args;
    };
    // Worked example: in p a\\\"b three backslashes stand before the quote. The first two give one
    // backslash, the third makes the quote literal, and the argument is a\"b. With two
    // backslashes, as in "a\\", the pair gives one backslash and the quote closes the argument.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"prog", {"prog"}},
        {"  prog  a\tb  ", {"prog", "a", "b"}},
        {R"(javaw -cp "c:/Program Files/x.zip" Main -root "c:/a b")",
         {"javaw", "-cp", "c:/Program Files/x.zip", "Main", "-root", "c:/a b"}},
        {R"("/opt/my server/bin" x)", {"/opt/my server/bin", "x"}},
        {R"("C:\dir\"x y)", {R"(C:\dir\x)", "y"}},           // program name: no escapes
        {R"(p a\\b c\d)", {"p", R"(a\\b)", R"(c\d)"}},       // backslashes not before a quote
        {R"(p a\"b)", {"p", R"(a"b)"}},                      // 2n+1 backslashes: literal quote
        {R"(p a\\\"b)", {"p", R"(a\"b)"}},
        {R"(p "a\\" b)", {"p", R"(a\)", "b"}},               // 2n backslashes: the quote closes
        {R"(p "a b\\\\" c)", {"p", R"(a b\\)", "c"}},
        {R"(p "a""b" c)", {"p", R"(a"b)", "c"}},             // doubled quote inside quotes
        {R"(p "" x "")", {"p", "", "x", ""}},                // empty arguments
        {R"(p a"b c"d)", {"p", "a" "b c" "d"}},              // quotes inside an argument
        {R"(p "unclosed arg)", {"p", "unclosed arg"}},
        {R"(p a\)", {"p", R"(a\)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandLine(c.line), c.args);
    }
}

// Gives each test a fresh folder that serves as the child's working folder and collects the files
// the child writes, which is how the tests look inside it. The folder is removed with its contents
// afterwards.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/process-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Waits for the child and returns its exit status.
    static int Wait(pid_t pid)
    {
        int status = 0;
        // Polls every 10 ms up to 500 times, about 5 seconds, so a child that hangs cannot hang
        // the test run.
        for (int i = 0; i < 500 && !ReapProcess(pid, &status); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return status;
    }

    static std::string Read(const std::filesystem::path& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path folder;
};

TEST_F(ProcessTest, ChildGetsItsArgumentsFolderAndOnlyTheStandardDescriptors)
{
    // The space in the name shows that the folder, like the arguments, reaches the child without
    // being split.
    const auto dir = folder / "work dir";
    std::filesystem::create_directory(dir);
    // A descriptor without close-on-exec, as a careless library might leave one.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // Descriptors 0 to 2 must already be taken. Otherwise the leaked one would land in a standard
    // slot, where the child is meant to have a descriptor, and the listing could not show it.
    ASSERT_GE(leaked, 3);

    int error = 0;
    // The script reports on itself: arguments, folder, descriptors. The
    // arguments reach it as they are, no shell in between.
    const Args args = {"/bin/sh", "-c", "exec > out.txt; for a; do echo \"[$a]\"; done; pwd; ls /proc/$$/fd",
                       "sh", "one", "two words", "$HOME;|*", ""};
    // With sh -c the word after the script becomes $0, so the loop prints from "one" onwards. The
    // text $HOME;|* would be expanded or split if a shell had handled the arguments on the way,
    // and the empty last argument must survive as [].
    pid_t pid = StartProcess(args, dir, &error);
    ::close(leaked);
    ASSERT_GT(pid, 0) << SystemErrorText(error);
    EXPECT_EQ(Wait(pid), 0);
    // The script opens out.txt by a relative name, so finding it in dir already proves the working
    // folder; pwd confirms it. The closing 0, 1 and 2 are the descriptors the child has, without
    // the leaked one.
    EXPECT_EQ(Read(dir / "out.txt"), "[one]\n[two words]\n[$HOME;|*]\n[]\n" + dir.string() + "\n0\n1\n2\n");
}

TEST_F(ProcessTest, ChildStartsWithNoBlockedOrIgnoredSignals)
{
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &old);
    // A blocked mask and ignored signals survive exec, unlike handlers, so the child would inherit
    // both settings unless they are reset for it. SIGTERM stands for the blocked case and SIGUSR1
    // for the ignored one.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGUSR1, &ignore, &previous);

    // cp copies its own status: what the started program inherits (a shell would reset it).
    int error = 0;
    pid_t pid = StartProcess({"cp", "/proc/self/status", "status.txt"}, folder, &error);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::sigaction(SIGUSR1, &previous, nullptr);
    ASSERT_GT(pid, 0) << SystemErrorText(error);
    EXPECT_EQ(Wait(pid), 0);

    const std::string status = Read(folder / "status.txt");
    // Reads one mask from a line such as SigBlk, a colon, a tab and 16 hex digits; the + 2 skips
    // the colon and the tab. A missing line gives a mask with all bits set, so the check fails
    // instead of passing unnoticed.
    auto mask = [&status](const std::string& name) {
        auto at = status.find(name + ":\t");
        return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + name.size() + 2, 16), nullptr, 16);
    };
    // Signals 1 to 31 (above them glibc keeps two of its own ignored).
    EXPECT_EQ(mask("SigBlk") & 0x7fffffffu, 0u) << status;
    // Signal n is bit n - 1, so 0x7fffffff covers signals 1 to 31. A SIGTERM (15) left blocked
    // would show as 0x4000 in the mask above.
    EXPECT_EQ(mask("SigIgn") & 0x7fffffffu, 0u) << status;
}

TEST_F(ProcessTest, ProgramIsFoundOnPathOrFromTheFolder)
{
    const auto script = folder / "tool.sh";
    // The temporary stream closes at the end of this statement. That matters, because Linux
    // refuses to execute a file that is still open for writing.
    std::ofstream(script) << "#!/bin/sh\necho ran > ran.txt\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    int error = 0;
    // A name with a slash is not looked up on PATH. It is relative to the child's folder, not to
    // the folder the test runs in, so the folder change has to come before the program is
    // resolved.
    pid_t pid = StartProcess({"./tool.sh"}, folder, &error);
    ASSERT_GT(pid, 0) << SystemErrorText(error);
    EXPECT_EQ(Wait(pid), 0);
    EXPECT_EQ(Read(folder / "ran.txt"), "ran\n");

    pid = StartProcess({"true"}, folder, &error);
    ASSERT_GT(pid, 0) << SystemErrorText(error);
    EXPECT_EQ(Wait(pid), 0);
}

TEST_F(ProcessTest, FailuresToStartGiveTheSystemError)
{
    const auto plain = folder / "plain.txt";
    std::ofstream(plain) << "not a program\n";
    ::chmod(plain.c_str(), 0644);
    struct Case {
        const char* name;
        Args args;
        std::filesystem::path dir;
        int error;
    };
    // Errors that arise on the way to the new program, from the folder change or from exec, must
    // come back as this call's result and not as the exit status of a child. A file without an
    // execute bit gives EACCES even for root, so that case does not depend on who runs the test.
    const Case cases[] = {
        {"no such program", {"/nonexistent/server", "-x"}, folder, ENOENT},
        {"not on PATH", {"no-such-program-anywhere"}, folder, ENOENT},
        {"no such folder", {"/bin/true"}, folder / "gone", ENOENT},
        {"not executable", {plain.string()}, folder, EACCES},
        {"nothing to run", {}, folder, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int error = 0;
        EXPECT_EQ(StartProcess(c.args, c.dir, &error), -1);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

TEST_F(ProcessTest, ReapCollectsOnlyAnEndedChild)
{
    int error = 0;
    pid_t pid = StartProcess({"/bin/sleep", "0.3"}, folder, &error);
    ASSERT_GT(pid, 0);
    // The child sleeps for 0.3 seconds, so this call comes while it is still running and must
    // return false without waiting for it.
    EXPECT_FALSE(ReapProcess(pid));
    // -1 does not read as a normal exit, so the check below also fails if the loop runs out, after
    // about 2 seconds, without collecting the child.
    int status = -1;
    for (int i = 0; i < 200 && !ReapProcess(pid, &status); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(ReapProcess(pid));  // already collected
}

}  // namespace
