// The two questions put to a server on a connection of their own, outside
// its worker: the user-name query and the server-name handshake. One area
// per server holds the buffers; the user-name query takes its lock for the
// whole exchange, as the UI thread and the control channel may both ask.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "comm/Wire.h"
#include "platform/net/TcpSocket.h"

class CShortExchange {
public:
    // Results of ReceiveRaw.
    static constexpr int kReceiveFailed = -1;
    static constexpr int kReceiveTimedOut = -2;
    // How long a reply may take.
    static constexpr std::chrono::seconds kReplyLimit{20};

    CShortExchange();

    // Asks the server at address:port whether it knows userName: 0 the
    // exchange failed, 2 unknown, 1 known (found is then 1 and text holds
    // what the server returned, unchanged when that is empty). A host that
    // does not resolve shows "Unrecognizable IP address.".
    int QueryName(const std::string& address, int32_t port, const std::string& clientID,
                  const std::string& userName, uint8_t& found, std::string& text);

    // Says hello on a connected socket the caller owns and keeps open: 0, after
    // which serverName holds the name the server gave (unchanged when empty)
    // and emailConfigured its flag; -1 a send or read failed, the peer went
    // away, or the body is shorter than it says; -2 a read ran out of time; 1
    // the reply has no reply mark; 2 it announces no usable body (a total
    // length below 20 or beyond reason); else the server's error code. Takes no lock: it runs only on a server object that
    // nothing else knows yet.
    int Handshake(CTcpSocket& socket, const std::string& clientID, std::string& serverName,
                  int32_t& emailConfigured);

    // Reads exactly size bytes within kReplyLimit: 0, kReceiveFailed (also
    // when the peer ends the stream) or kReceiveTimedOut.
    static int ReceiveRaw(CTcpSocket& socket, void* buffer, size_t size, int flags = 0,
                          std::chrono::steady_clock::duration limit = kReplyLimit);

    // Writes the request header at the start of the request buffer.
    void BuildShortRequestHeader(int32_t totalLength, const wire::Command& command, const std::string& clientID);
    // Abortive close.
    static void CloseShortSocket(CTcpSocket& socket) { socket.Close(true); }

    // For tests: how long replies may take.
    void SetReplyLimit(std::chrono::steady_clock::duration limit) { m_limit = limit; }

private:
    void Clear();
    // Sends the request buffer's first length bytes, reads the reply header
    // and body. 0 or a Handshake result code.
    int Exchange(CTcpSocket& socket, size_t length);

    std::mutex m_lock;
    std::vector<uint8_t> m_request;
    uint8_t m_replyHeader[wire::kReplyHeaderSize] = {};
    std::vector<uint8_t> m_replyBody;
    std::chrono::steady_clock::duration m_limit = kReplyLimit;
};
