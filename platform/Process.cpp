/*
 * Turns a command line into an argument vector, starts a program from such a vector and collects
 * the child once it has ended. The id returned by StartProcess is what ReapProcess takes; as that
 * never waits, it has to be called again until it returns true. StartProcess reports failures as
 * errno values, which SystemErrorText puts into words.
 */
#include "platform/Process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = commandLine.size();
    while (i < n && IsBlank(commandLine[i])) ++i;
    if (i == n) return args;

    // The program name: quotes only group, backslashes are path separators.
    std::string program;
    bool quoted = false;
    for (; i < n; ++i) {
        char c = commandLine[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsBlank(c)) break;
        program += c;
    }
    args.push_back(std::move(program));

    for (;;) {
        while (i < n && IsBlank(commandLine[i])) ++i;
        if (i == n) break;
        std::string arg;
        quoted = false;
        while (i < n) {
            size_t slashes = 0;
            while (i < n && commandLine[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < n && commandLine[i] == '"') {
                arg.append(slashes / 2, '\\');
                // An odd count leaves one backslash to escape the quote: three before a quote add
                // one backslash and a literal quote.
                if (slashes % 2 == 1) {
                    arg += '"';
                    ++i;
                } else if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    // The quoted part stays open after a doubled quote, so "a""b c" is the single
                    // argument a"b c.
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            arg.append(slashes, '\\');
            // The argument is stored even when nothing was added to it, which is how "" yields an
            // empty one.
            if (i == n || (!quoted && IsBlank(commandLine[i]))) break;
            arg += commandLine[i++];
        }
        args.push_back(std::move(arg));
    }
    return args;
}

pid_t StartProcess(const std::vector<std::string>& args, const std::filesystem::path& directory, int* error)
{
    if (args.empty() || args.front().empty()) {
        if (error) *error = ENOENT;
        return -1;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // The pointers borrow the strings in args, which must stay unchanged until the spawn call
    // returns.
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);

    // The spawn functions return their error number instead of setting errno. The first failure
    // skips the later steps, but both objects are still destroyed below.
    int result = 0;
    if (!directory.empty()) result = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // Descriptors without close-on-exec (opened by libraries) must not reach the server either.
    if (result == 0) result = posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // A blocked or ignored signal would otherwise stay so in the new program, since both states
    // survive exec.
    if (result == 0) result = posix_spawnattr_setsigmask(&attributes, &none);
    if (result == 0) result = posix_spawnattr_setsigdefault(&attributes, &all);
    if (result == 0) result = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    if (result == 0) result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);

    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        if (error) *error = result;
        return -1;
    }
    return pid;
}

bool ReapProcess(pid_t pid, int* status)
{
    int code = 0;
    pid_t done;
    do {
        // With WNOHANG the result is 0 while the child runs, which the comparison with pid turns
        // into false.
        done = ::waitpid(pid, &code, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done != pid) return false;
    if (status) *status = code;
    return true;
}

std::string SystemErrorText(int error)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in buffer.
    return strerror_r(error, buffer, sizeof buffer);
}
