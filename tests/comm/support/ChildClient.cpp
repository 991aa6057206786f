/*
 * Runs a helper program as a child process and talks to it in lines of text over two pipes, one to
 * its input and one from its output. Start has to succeed before a command can be sent. Command
 * writes its line with Send, then Finish reads the answers through ReadLine, sorts them by their
 * first word and replies to questions until "done" arrives. The process id and the two pipe ends
 * belong together: Start sets them, Reap clears them, and Kill and Stop wait for the process
 * before they call Reap.
 */
#include "tests/comm/support/ChildClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/comm/support/WorkerFixture.h"
#include "tests/support/HelperProgram.h"

extern char** environ;

CChildClient::CChildClient(std::string user, std::string clientID, int port1, int port2)
    : m_user(std::move(user)),
      m_clientID(std::move(clientID)),
      m_port1(port1),
      m_port2(port2),
      m_cache(std::make_unique<CTempCache>())
{
}

CChildClient::~CChildClient()
{
    if (Running())
        Kill();
}

bool CChildClient::Start()
{
    // An answer written as the process is killed must not end this one.
    static const bool pipeSignalIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)pipeSignalIgnored;
    if (Running())
        Kill();
    int in[2];
    int out[2];
    // Close-on-exec keeps the four pipe ends out of the child; the copies dup2 makes as 0 and 1
    // lose the flag and stay open there.
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string program = HelperProgram("sync_client_child").string();
    const std::string path = m_cache->Path().string();
    const std::string port1 = std::to_string(m_port1);
    const std::string port2 = std::to_string(m_port2);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()),
                            const_cast<char*>(m_user.c_str()),  const_cast<char*>(m_clientID.c_str()),
                            const_cast<char*>(port1.c_str()),   const_cast<char*>(port2.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here as well: while this process held out[1], a read from a dead
    // child would never report the end.
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    m_pid = pid;
    m_toChild = in[1];
    m_fromChild = out[0];
    // What a killed process left half read must not pass for an answer of the new one.
    m_buffer.clear();
    std::string line;
    while (ReadLine(line, 30))
        if (line == "ready")
            return true;
    Kill();
    return false;
}

bool CChildClient::ReadLine(std::string& line, int limitSeconds)
{
    // One deadline for the whole line, however many reads it takes to arrive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    for (;;) {
        const size_t end = m_buffer.find('\n');
        // With "ask A\ndone ok\n" buffered, line becomes "ask A" and "done ok\n" stays for the
        // next call.
        if (end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_fromChild < 0)
            return false;
        pollfd watched{m_fromChild, POLLIN, 0};
        // A time-out or an interrupted wait goes back to the top, where the deadline decides.
        if (poll(&watched, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char bytes[4096];
        const ssize_t got = read(m_fromChild, bytes, sizeof bytes);
        if (got <= 0)
            return false;
        m_buffer.append(bytes, static_cast<size_t>(got));
    }
}

bool CChildClient::Send(const std::string& line)
{
    if (!Running())
        return false;
    const std::string text = line + "\n";
    return write(m_toChild, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

CChildClient::Reply CChildClient::Finish(const Decide& decide, int limitSeconds)
{
    Reply reply;
    std::string line;
    while (ReadLine(line, limitSeconds)) {
        // "done ok" gives the result "ok"; what follows it stays in the buffer.
        if (line.rfind("done ", 0) == 0) {
            reply.result = line.substr(5);
            return reply;
        }
        if (line.rfind("ask ", 0) == 0) {
            reply.asked.push_back(line.substr(4));
            const char answer = decide ? decide(reply.asked.back()) : 'Y';
            Send(std::string(1, answer));
        } else if (line.rfind("tell ", 0) == 0) {
            reply.told.push_back(line.substr(5));
        } else {
            reply.lines.push_back(line);
        }
    }
    // Reached at the time limit too, so the process may still run; Running() stays true until Kill
    // or Stop.
    reply.result = "dead";
    return reply;
}

CChildClient::Reply CChildClient::Command(const std::string& line, const Decide& decide, int limitSeconds)
{
    if (!Send(line))
        return Reply{"dead", {}, {}, {}};
    return Finish(decide, limitSeconds);
}

void CChildClient::Reap()
{
    if (m_toChild >= 0)
        close(m_toChild);
    if (m_fromChild >= 0)
        close(m_fromChild);
    m_toChild = m_fromChild = -1;
    m_pid = -1;
}

void CChildClient::Kill()
{
    if (!Running())
        return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    Reap();
}

void CChildClient::Stop()
{
    if (!Running())
        return;
    Send("quit");
    int status = 0;
    // 1000 looks 5 ms apart give the process about five seconds to quit.
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            Reap();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Kill();
}
