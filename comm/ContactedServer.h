// An entry of the application's list of contacted servers.
#pragma once

class CRemoteServer;

class CContactedServer {
public:
    virtual ~CContactedServer() = default;
    virtual CRemoteServer* GetRemoteServer() = 0;
};
