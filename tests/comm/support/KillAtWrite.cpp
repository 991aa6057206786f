/*
 * Hooks into SQLite's commits to make a chosen one fail. SQLite calls OnCommit as a transaction is
 * about to commit, and a result other than 0 turns the commit into a rollback. OnCommit counts the
 * commits under a lock and, in Kill mode, has ShutConnections cut the sockets at the chosen one.
 */
#include "tests/comm/support/KillAtWrite.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "cache/OLEDBImpl.h"

CKillAtWrite::CKillAtWrite(COLEDBImpl& store, int write, std::set<int> ports, Mode mode, bool userWritesToo)
    : m_store(store), m_write(write), m_ports(std::move(ports)), m_mode(mode), m_userWritesToo(userWritesToo)
{
    const auto held = m_store.HoldConnection();
    sqlite3_commit_hook(m_store.GetDataSource().Handle(), &CKillAtWrite::OnCommit, this);
}

CKillAtWrite::~CKillAtWrite()
{
    const auto held = m_store.HoldConnection();
    sqlite3_commit_hook(m_store.GetDataSource().Handle(), nullptr, nullptr);
}

int CKillAtWrite::OnCommit(void* data)
{
    auto* self = static_cast<CKillAtWrite*>(data);
    if (std::this_thread::get_id() == self->m_user && !self->m_userWritesToo)
        return 0;
    std::lock_guard<std::mutex> guard(self->m_lock);
    // Once the chosen write has come, the mode decides for the later ones: Kill refuses them,
    // RefuseOne lets them through.
    if (self->m_killed.load())
        return self->m_mode == Mode::Kill ? 1 : 0;
    // With m_write 3, the first two commits counted return 0 here and the third goes on to fail.
    if (++self->m_writes < self->m_write)
        return 0;
    if (self->m_mode == Mode::RefuseOne) {
        self->m_killed = true;
        return 1;
    }
    // Before this write lands: it and all after it are lost with the process.
    // Known as killed before the connections go: a thread that sees its
    // connection shut must find the kill already there.
    self->m_killed = true;
    self->ShutConnections();
    return 1;
}

void CKillAtWrite::ShutConnections() const
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        char* end = nullptr;
        const std::string name = entry.path().filename().string();
        const long fd = std::strtol(name.c_str(), &end, 10);
        if (end == name.c_str() || *end != '\0')
            continue;
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        // Files, pipes and unconnected sockets have no peer and are passed over.
        if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &size) != 0)
            continue;
        int port = -1;
        if (peer.ss_family == AF_INET)
            port = ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
        else if (peer.ss_family == AF_INET6)
            port = ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
        // shutdown ends the traffic but leaves the descriptor open, so its number cannot be reused
        // while its owner still holds it.
        if (m_ports.count(port) != 0)
            shutdown(static_cast<int>(fd), SHUT_RDWR);
    }
}
