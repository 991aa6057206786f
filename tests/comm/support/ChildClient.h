// Another client as a process of its own (tests/comm/fixtures/
// sync_client_child.cpp): a real worker and cache over a file of its own,
// driven one command at a time over a pipe. The file outlives the process,
// so a client killed with SIGKILL starts again on what it left.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTempCache;

class CChildClient {
public:
    // user on the first server (and on the second, when its port is not 0).
    CChildClient(std::string user, std::string clientID, int port1, int port2);
    ~CChildClient();
    CChildClient(const CChildClient&) = delete;
    CChildClient& operator=(const CChildClient&) = delete;

    // What a command brought: its last word ("ok", "missing", ...; "dead"
    // when the process ended first), the questions asked (their texts), the
    // notices shown and the other lines.
    struct Reply {
        std::string result;
        std::vector<std::string> asked;
        std::vector<std::string> told;
        std::vector<std::string> lines;
    };
    // Answers a question: 'Y', 'N' or 'C'.
    using Decide = std::function<char(const std::string& text)>;

    // Starts the process on the file (again, after a kill); false when it did
    // not come up.
    bool Start();
    bool Running() const { return m_pid > 0; }
    // Runs one command to its end (at most limitSeconds).
    Reply Command(const std::string& line, const Decide& decide, int limitSeconds = 30);
    // Writes a command without waiting for its end.
    bool Send(const std::string& line);
    // Reads what the command sent by Send brought.
    Reply Finish(const Decide& decide, int limitSeconds = 30);
    // SIGKILL, and the process reaped.
    void Kill();
    // quit, and the process reaped (killed after a few seconds).
    void Stop();
    const std::string& User() const { return m_user; }

private:
    // One line of the process's output; false at its end or the limit.
    bool ReadLine(std::string& line, int limitSeconds);
    void Reap();

    std::string m_user;
    std::string m_clientID;
    int m_port1;
    int m_port2;
    std::unique_ptr<CTempCache> m_cache;
    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    std::string m_buffer;
};
