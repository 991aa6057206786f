/*
 * Carries out one request and one reply over a socket, using a request buffer and reply buffers
 * that all calls on the object share. A caller clears the buffers, writes header and body into
 * m_request, and lets Exchange send it and collect the reply; it then decodes m_replyBody and
 * clears again. QueryName opens and closes its own socket under m_lock, while Handshake works on
 * the caller's socket and leaves it open.
 */
#include "comm/ShortExchange.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "comm/Replies.h"
#include "comm/Requests.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"

namespace {

constexpr uint32_t kStringUnrecognizableAddress = 36;

}  // namespace

CShortExchange::CShortExchange() : m_request(wire::kRequestBufferSize, 0) {}

// The request buffer is zeroed but keeps its size, because the builders write into it through
// data() without resizing it.
void CShortExchange::Clear()
{
    std::memset(m_replyHeader, 0, sizeof m_replyHeader);
    m_replyBody.clear();
    m_replyBody.shrink_to_fit();
    std::fill(m_request.begin(), m_request.end(), 0);
}

void CShortExchange::BuildShortRequestHeader(int32_t totalLength, const wire::Command& command,
                                             const std::string& clientID)
{
    wire::WriteRequestHeader(m_request.data(), totalLength, command, clientID);
}

// The deadline starts anew with each call, so header and body each get the full limit. With the
// send, one Exchange can wait about three times m_limit.
int CShortExchange::ReceiveRaw(CTcpSocket& socket, void* buffer, size_t size, int flags,
                               std::chrono::steady_clock::duration limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    switch (socket.RecvAll(buffer, size, deadline, flags)) {
    case NetStatus::Ok:
        return 0;
    case NetStatus::Timeout:
        return kReceiveTimedOut;
    default:
        return kReceiveFailed;
    }
}

// Returns 0 on success, 1 when the reply mark is missing, 2 for an unusable length, a receive code
// on transport failure, or else the server's own error code. A send that times out counts as
// kReceiveFailed, not kReceiveTimedOut.
int CShortExchange::Exchange(CTcpSocket& socket, size_t length)
{
    const auto deadline = std::chrono::steady_clock::now() + m_limit;
    if (socket.SendAll(m_request.data(), length, deadline) != NetStatus::Ok)
        return kReceiveFailed;
    // Has to follow the send, as it wipes m_request too; sending again means building the request
    // again.
    Clear();
    if (const int got = ReceiveRaw(socket, m_replyHeader, sizeof m_replyHeader, 0, m_limit); got != 0)
        return got;
    const wire::ReplyHeader header = wire::ParseReplyHeader(m_replyHeader);
    if (header.mark != wire::kReplyMark)
        return 1;
    // A length of 0, or one that cannot hold the header or is beyond reason,
    // announces no usable body.
    if (header.totalLength < static_cast<int32_t>(wire::kReplyHeaderSize) ||
        static_cast<uint32_t>(header.totalLength) > wire::kMaxReplyLength)
        return 2;
    // The check above keeps this subtraction from wrapping. A total equal to the header size
    // passes and gives an empty body.
    m_replyBody.assign(static_cast<size_t>(header.totalLength) - wire::kReplyHeaderSize, 0);
    if (const int got = ReceiveRaw(socket, m_replyBody.data(), m_replyBody.size(), 0, m_limit); got != 0)
        return got;
    // A failure reply carries its error code in the body, so the body is read before success is
    // judged.
    if (!header.IsSuccess()) {
        try {
            return wire::ErrorCode(m_replyBody);
        } catch (const CBadReply&) {
            return kReceiveFailed;
        }
    }
    return 0;
}

// Returns 1 when the name was found, 2 when the server answered that it was not, and 0 when no
// usable answer came. The outputs are written only for 1, and text keeps its old value if the
// reply's text is empty.
int CShortExchange::QueryName(const std::string& address, int32_t port, const std::string& clientID,
                              const std::string& userName, uint8_t& found, std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const std::string dotted = CTcpSocket::ResolveIPv4(address);
    if (dotted.empty()) {
        AfxMessageBox(LoadStringResource(kStringUnrecognizableAddress), MB_OK);
        return 0;
    }
    // Only the low 16 bits of the port count: 65616 would connect to port 80.
    CTcpSocket socket = CTcpSocket::Connect(dotted, static_cast<uint16_t>(port & 0xFFFF),
                                            std::chrono::duration_cast<std::chrono::milliseconds>(m_limit));
    if (!socket.IsOpen())
        return 0;

    Clear();
    const wire::Body body = wire::QueryNameBody(userName);
    const size_t total = wire::kRequestHeaderSize + body.size();
    BuildShortRequestHeader(static_cast<int32_t>(total), wire::kQueryName, clientID);
    std::memcpy(m_request.data() + wire::kRequestHeaderSize, body.data(), body.size());

    int result = 0;
    if (Exchange(socket, total) == 0) {
        try {
            const wire::NameQueryReply reply = wire::DecodeQueryName(m_replyBody);
            result = reply.found ? 1 : 2;
            if (reply.found) {
                found = 1;
                if (!reply.text.empty())
                    text = reply.text;
            }
        } catch (const CBadReply&) {
            result = 0;
        }
    }
    Clear();
    CloseShortSocket(socket);
    return result;
}

// Passes Exchange's codes through unchanged. On failure both outputs keep their values, and an
// empty name in a good reply leaves serverName as it was.
int CShortExchange::Handshake(CTcpSocket& socket, const std::string& clientID, std::string& serverName,
                              int32_t& emailConfigured)
{
    Clear();
    const wire::Body body = wire::HelloBody();
    const size_t total = wire::kRequestHeaderSize + body.size();
    BuildShortRequestHeader(static_cast<int32_t>(total), wire::kHello, clientID);
    std::memcpy(m_request.data() + wire::kRequestHeaderSize, body.data(), body.size());

    int result = Exchange(socket, total);
    if (result == 0) {
        try {
            const wire::HelloReply reply = wire::DecodeHello(m_replyBody);
            if (!reply.serverName.empty())
                serverName = reply.serverName;
            emailConfigured = reply.emailConfigured ? 1 : 0;
        } catch (const CBadReply&) {
            // A reply that arrived whole but can't be decoded is reported like a broken
            // connection.
            result = kReceiveFailed;
        }
    }
    Clear();
    return result;
}
