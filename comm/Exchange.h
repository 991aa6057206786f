// One request/reply exchange on a protocol connection, and the area that
// keeps its buffers: a request buffer that every request that fits reuses,
// and the reply, kept until the next exchange so decoders read it in place.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "comm/Wire.h"

class CQDPSocket;

class CExchangeArea {
public:
    CExchangeArea();

    // Zeroes the reply header and the request buffer and frees the reply body.
    void Clear();

    // Sends the command with body behind its header and reads the reply.
    // Time-outs are the socket's (0 = its default). Throws CConnectionLost
    // when sending or receiving fails, CBadReplyMark or CBadReply when the
    // reply header is unusable (the connection is then dropped, as the
    // stream can no longer be followed), CReplyTooLarge when the reply was
    // longer than a reply may be (its body is read past, the connection
    // stays), and CServerError for an error reply.
    // On success Body() holds the reply body.
    void Exchange(CQDPSocket& socket, const wire::Command& command, std::span<const uint8_t> body,
                  const std::string& clientID, uint32_t sendTimeout = 0, uint32_t receiveTimeout = 0);

    const wire::ReplyHeader& Header() const { return m_header; }
    std::span<const uint8_t> Body() const { return m_body; }
    // Whether the last request was too large for the area's buffer and was
    // built in one of its own.
    bool LastRequestHadOwnBuffer() const { return m_ownBuffer; }

private:
    static bool SkipBody(CQDPSocket& socket, size_t length, uint32_t timeout);

    wire::ReplyHeader m_header;
    std::vector<uint8_t> m_body;
    std::vector<uint8_t> m_request;
    bool m_ownBuffer = false;
};
