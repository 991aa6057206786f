#include "app/ServerList.h"

#include <cstdio>

void CStoredServer::AddToDB(INativeDB& db)
{
    db.InsertServer(row);
    SetID(row.ServerID);
}

void CStoredServer::DeleteFromDB(INativeDB& db)
{
    ServerRow key{};
    key.ServerID = GetID();
    db.DeleteServer(key);
}

void CStoredServer::LoadFromDB(INativeDB& db)
{
    if (!db.GetServer(GetID(), row))
        throw INativeDB::Cdb_error();
}

void CStoredServer::UpdateInDB(INativeDB& db)
{
    row.ServerID = GetID();
    db.UpdateServer(row);
}

std::string CStoredServerControl::NameOf(CRemoteServer& server)
{
    auto* stored = dynamic_cast<CStoredServer*>(&server);
    return stored != nullptr ? std::string(stored->row.ServerName) : std::string();
}

bool CStoredServerControl::IsActive(CRemoteServer& server)
{
    auto* stored = dynamic_cast<CStoredServer*>(&server);
    return stored != nullptr && stored->row.Active != 0;
}

ServerTickAction ServerTick(uint32_t& seconds, bool connected, bool eventDialogOpen, int32_t periodMinutes)
{
    ++seconds;
    const int64_t bound = static_cast<int64_t>(periodMinutes) * 60;
    if (connected) {
        if (!eventDialogOpen && seconds > bound) {
            seconds = 0;
            return ServerTickAction::Poll;
        }
        return seconds == 600 ? ServerTickAction::Heartbeat : ServerTickAction::None;
    }
    if (seconds > bound) {
        seconds = 0;
        return ServerTickAction::Reconnect;
    }
    return ServerTickAction::None;
}
