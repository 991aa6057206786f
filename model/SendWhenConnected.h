// How a domain object's pending change reaches its server's queue.
#pragma once

#include <mutex>
#include <string>

#include "model/Quendra.h"
#include "model/RemoteServerOps.h"

// Runs send with the server of that name when it is connected. A worker
// sends too: the contacted-server entry is used under the list's lock, held
// while send runs.
template <class Send>
void SendWhenConnected(CQuendra& app, const std::string& serverName, Send send)
{
    std::lock_guard<std::recursive_mutex> hold(ApplicationLock());
    IContactedServer* contacted = app.FindContactedServer(serverName);
    IRemoteServer* server = contacted != nullptr ? contacted->GetRemoteServer() : nullptr;
    if (server != nullptr && server->IsConnected())
        send(*server);
}
