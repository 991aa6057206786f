// Our own client's end by a kill at its worker's n-th write to the cache,
// as the kernel leaves it: the write and every later one of the workers
// fail (rolled back), so the file keeps what the writes before left; at that
// write the process's connections to the servers are shut, as the kernel
// closes a killed process's sockets, so nothing the workers send afterwards
// reaches a server. The writes of the thread that armed it (the user's)
// go through. Disarmed when destroyed. Armed and disarmed under the store's
// lock, which every write holds: a worker's write sees the whole of it, and
// none is still in it once it is gone.
//
// Or a refused write (a full disk, a write the store turns down): only the
// n-th write of the workers fails; the connections stay and later writes go
// through, as the program goes on until the worker's failure ends it.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

class COLEDBImpl;

class CKillAtWrite {
public:
    // ports: the servers' listening ports; the client's connections to them
    // are shut at the kill. userWritesToo: the arming thread's writes count
    // too (a step whose request runs on the user's thread, as a transfer).
    // RefuseOne fails only that write and lets the program go on.
    enum class Mode { Kill, RefuseOne };
    CKillAtWrite(COLEDBImpl& store, int write, std::set<int> ports, bool userWritesToo = false)
        : CKillAtWrite(store, write, std::move(ports), Mode::Kill, userWritesToo) {}
    CKillAtWrite(COLEDBImpl& store, int write, std::set<int> ports, Mode mode, bool userWritesToo = false);
    ~CKillAtWrite();
    CKillAtWrite(const CKillAtWrite&) = delete;
    CKillAtWrite& operator=(const CKillAtWrite&) = delete;

    bool Killed() const { return m_killed.load(); }

private:
    static int OnCommit(void* data);
    // Shuts every socket of this process whose peer is one of the ports.
    void ShutConnections() const;

    COLEDBImpl& m_store;
    const int m_write;
    const std::set<int> m_ports;
    const Mode m_mode;
    const std::thread::id m_user = std::this_thread::get_id();
    const bool m_userWritesToo;
    std::mutex m_lock;
    int m_writes = 0;
    std::atomic<bool> m_killed{false};
};
