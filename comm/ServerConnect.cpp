/*
 * Resolves a typed address into a connect result. An address already in the contacted list answers
 * without network traffic; any other is resolved, connected to and greeted, and only a zero
 * handshake stores the server and appends a list entry. CServerConnector passes that result to the
 * dialog as an Outcome, and ServerConnectErrorText turns its error codes into messages.
 */
#include "comm/ServerConnect.h"

#include <chrono>
#include <memory>

#include "cache/ScheduleServer.h"
#include "comm/CommStrings.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "model/Quendra.h"
#include "platform/net/TcpSocket.h"

namespace {

constexpr std::chrono::seconds kConnectLimit{30};

}  // namespace

ServerConnectResult ConnectToServerAddress(CContactedServerList& list, const std::string& address, int32_t port)
{
    ServerConnectResult result;
    if (CContactedServer* known = list.FindByAddress(address)) {
        result.kind = ServerConnectResult::Connected;
        result.error = 0;
        result.serverName = known->serverName;
        return result;
    }
    // The lookup serves only as a test, since Connect below gets the original text. Error stays at
    // -1 here, so kind is what tells this case from a failed contact.
    if (CTcpSocket::ResolveIPv4(address).empty()) {
        result.kind = ServerConnectResult::Unresolved;
        return result;
    }
    int error = 0;
    CTcpSocket socket = CTcpSocket::Connect(address, static_cast<uint16_t>(port), kConnectLimit, &error);
    if (!socket.IsOpen())
        return result;
    auto server = std::make_unique<CRemoteServer>(std::string(), address, port, 0);
    const int handshake = server->Handshake(socket);
    socket.Close(true);
    // Transport failures and unusable replies all mean the address could not
    // be contacted; a reply without the reply mark is another version.
    result.error = handshake == -2 || handshake == 2 ? -1 : handshake;
    // Kind is still Failed here: a handshake of 3000 is returned as Failed with 3000, one of 2 as
    // Failed with -1.
    if (handshake != 0)
        return result;
    result.kind = ServerConnectResult::Connected;
    result.serverName = server->GetName();
    // Must come before release() below, which leaves server null and passes the raw pointer to the
    // list entry.
    TheQuendraApp().GetScheduleServer()->AddServer(*server);
    auto entry = std::make_unique<CContactedServer>(server.release());
    entry->CreateStandardNames();
    list.AddTail(std::move(entry));
    result.added = true;
    return result;
}

std::string ServerConnectErrorText(int error)
{
    const std::string name = DisplayName();
    switch (error) {
    case -1:
        return CommString(10);
    case 1:
        return FormatCommString(9, {name, name, name});
    case 3000:
        return FormatCommString(33350, {name});
    case 4000:
        return FormatCommString(33351, {name, name});
    default:
        return FormatCommString(33534, {error});
    }
}

IServerConnector::Outcome CServerConnector::Connect(const std::string& address, int32_t port)
{
    const ServerConnectResult result = ConnectToServerAddress(m_list, address, port);
    // Sticky: once one call has added a server, later failures or known addresses don't reset it.
    m_added = m_added || result.added;
    Outcome outcome;
    outcome.resolved = result.kind != ServerConnectResult::Unresolved;
    outcome.error = result.kind == ServerConnectResult::Connected ? 0 : result.error;
    outcome.serverName = result.serverName;
    return outcome;
}
