/*
 * Pairs each server the client knows with the object that talks to it, and keeps these pairs in a
 * list that hands out plain pointers. AddTail puts an entry in, the Find methods search from the
 * front, and Remove or RemoveAll take entries out. Deleting an entry disconnects its server, so
 * both removers move entries to a local holder under the lock and let them die after it is
 * released.
 */
#include "comm/ContactedServer.h"

#include "cache/ScheduleServer.h"
#include "comm/RemoteServer.h"
#include "model/AutoPtr.h"
#include "model/Quendra.h"
#include "model/ScheduleName.h"
#include "model/User.h"
#include "settings/Settings.h"

CContactedServer::CContactedServer() : port(ServerDwordSettings[idxServerDefaultPort]) {}

// A null server is accepted: name and address stay empty and the port stays 0, not the setting the
// default constructor reads.
CContactedServer::CContactedServer(CRemoteServer* server) : m_server(server)
{
    if (m_server) {
        serverName = m_server->GetName();
        address = m_server->GetAddress();
        port = m_server->GetPort();
    }
}

CContactedServer::~CContactedServer()
{
    if (m_server)
        m_server->Disconnect();
}

void CContactedServer::CreateStandardNames()
{
    IScheduleServer& service = *TheQuendraApp().GetScheduleServer();
    // On a repeated call the server exists already and is not added to the service again, but both
    // names are handed over each time.
    if (!m_server) {
        m_server = std::make_unique<CRemoteServer>(serverName, address, port, 0);
        service.AddServer(*m_server);
    }
    for (const char* login : {"Everyone", "Guest"}) {
        TAutoPtr<CScheduleName> name;
        name.Reset(new CScheduleName());
        name->SetUser(CUser(login, m_server->GetName()));
        name->SetKind(CScheduleName::kKindPerson);
        service.AddName(*name);
    }
}

CContactedServerList::~CContactedServerList()
{
    RemoveAll();
}

void CContactedServerList::AddTail(std::unique_ptr<CContactedServer> entry)
{
    std::lock_guard<std::recursive_mutex> hold(ApplicationLock());
    m_entries.push_back(std::move(entry));
}

CContactedServer* CContactedServerList::FindByName(const std::string& serverName) const
{
    for (const auto& entry : m_entries)
        if (entry->serverName == serverName)
            return entry.get();
    return nullptr;
}

CContactedServer* CContactedServerList::FindByAddress(const std::string& address) const
{
    for (const auto& entry : m_entries)
        if (entry->address == address)
            return entry.get();
    return nullptr;
}

CContactedServer* CContactedServerList::FindByServerID(int32_t serverID) const
{
    for (const auto& entry : m_entries) {
        CRemoteServer* server = entry->GetRemoteServer();
        if (server != nullptr && server->GetID() == serverID)
            return entry.get();
    }
    return nullptr;
}

bool CContactedServerList::Remove(CContactedServer* entry)
{
    // Declared outside the locked block so that the entry is deleted on return. The lock is
    // recursive: a caller already holding it would still hold it during the disconnect.
    std::unique_ptr<CContactedServer> gone;
    {
        std::lock_guard<std::recursive_mutex> hold(ApplicationLock());
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            // Only the addresses are compared, so a pointer that is not in the list is never
            // followed and gives false.
            if (it->get() == entry) {
                gone = std::move(*it);
                m_entries.erase(it);
                break;
            }
        }
    }
    // Out of the list first, then disconnected without the lock, which its
    // worker may still want.
    return gone != nullptr;
}

void CContactedServerList::RemoveAll()
{
    std::list<std::unique_ptr<CContactedServer>> gone;
    {
        std::lock_guard<std::recursive_mutex> hold(ApplicationLock());
        gone.swap(m_entries);
    }
}
