/*
 * Runs one request and its reply over a socket. Exchange clears the area, lays header and body out
 * in one buffer, sends it, reads the fixed-size reply header and then as many body bytes as that
 * header announces. Server errors are thrown only after the whole reply is read, so the stream
 * then stands at the next reply.
 */
#include "comm/Exchange.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "comm/QDPSocket.h"

CExchangeArea::CExchangeArea() : m_request(wire::kRequestBufferSize, 0) {}

void CExchangeArea::Clear()
{
    m_header = {};
    m_body.clear();
    m_body.shrink_to_fit();
    // Zeroed but never shrunk: Exchange takes this buffer's size as the limit for reusing it.
    std::fill(m_request.begin(), m_request.end(), 0);
    m_ownBuffer = false;
}

bool CExchangeArea::SkipBody(CQDPSocket& socket, size_t length, uint32_t timeout)
{
    // Skips in parts of at most 64 KiB: 150000 bytes go as 65536, 65536 and 18928. A length of 0
    // reads nothing and succeeds.
    std::vector<uint8_t> scratch(std::min<size_t>(length, 64 * 1024));
    while (length > 0) {
        const size_t part = std::min(length, scratch.size());
        if (socket.ReceiveExact(scratch.data(), static_cast<int32_t>(part), timeout) != 0)
            return false;
        length -= part;
    }
    return true;
}

void CExchangeArea::Exchange(CQDPSocket& socket, const wire::Command& command, std::span<const uint8_t> body,
                             const std::string& clientID, uint32_t sendTimeout, uint32_t receiveTimeout)
{
    Clear();
    const size_t total = wire::kRequestHeaderSize + body.size();
    if (total > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw CProtocolError("request of " + std::to_string(total) + " bytes is too large to send");

    // Must outlive the send below, as request may point into it.
    std::vector<uint8_t> own;
    m_ownBuffer = total > m_request.size();
    if (m_ownBuffer)
        own.resize(total);
    uint8_t* request = m_ownBuffer ? own.data() : m_request.data();
    wire::WriteRequestHeader(request, static_cast<int32_t>(total), command, clientID);
    if (!body.empty())
        std::memcpy(request + wire::kRequestHeaderSize, body.data(), body.size());

    if (socket.Send(request, static_cast<int32_t>(total), sendTimeout) == -1)
        throw CConnectionLost("sending command " + std::to_string(command.number) + " failed");

    uint8_t header[wire::kReplyHeaderSize];
    if (socket.ReceiveExact(header, sizeof header, receiveTimeout) != 0)
        throw CConnectionLost("no reply header for command " + std::to_string(command.number));
    m_header = wire::ParseReplyHeader(header);
    size_t bodyLength = 0;
    try {
        bodyLength = wire::CheckReplyHeader(m_header);
    } catch (const CReplyTooLarge&) {
        // Read past, never kept: the next exchange finds the stream in step.
        const size_t skip = static_cast<size_t>(m_header.totalLength) - wire::kReplyHeaderSize;
        // The skipped body is not kept, so the header that describes it is reset too.
        m_header = {};
        if (!SkipBody(socket, skip, receiveTimeout))
            throw CConnectionLost("reply body for command " + std::to_string(command.number) + " incomplete");
        throw;
    } catch (const CBadReply&) {
        // Close leaves the connected flag alone, so it is cleared here first.
        socket.SetConnected(false);
        socket.Close();
        throw;
    }
    // With a length of 0 the receive returns 0 at once and the body stays empty.
    m_body.assign(bodyLength, 0);
    if (socket.ReceiveExact(m_body.data(), static_cast<int32_t>(bodyLength), receiveTimeout) != 0) {
        m_body.clear();
        throw CConnectionLost("reply body for command " + std::to_string(command.number) + " incomplete");
    }

    if (!m_header.IsSuccess())
        throw CServerError(wire::ErrorCode(m_body));
}
