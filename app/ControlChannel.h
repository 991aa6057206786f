// The embedded-mode control channel: the one TCP connection from the host
// application that runs the client embedded ("/rc"), its packet formats, the
// handshake and log-in read at start-up, and the thread that then serves the
// host's commands (identity, go to date, create or change an event, query an
// event, stop). Texts cross it both ways in the code page (TextForOutside,
// TextFromOutside), as they cross the wire.
//
// The host listens only on the loopback interface: the host-link identifier
// is a fixed text that anyone can read in the program, so it only tells a
// confused peer from the host, it guards nothing.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/QDPSocket.h"
#include "platform/Messages.h"
#include "platform/net/UniqueFd.h"

class CScheduleEvent;
class IScheduleServer;

namespace hostlink {

// Compared byte for byte with the first 8 bytes of the handshake body.
constexpr std::array<char, 8> kIdentifier = {'Q', 'D', 'P', 'H', 'o', 's', 't', '1'};

// Host-link flags.
constexpr int32_t kFlagNeedLogin = 0x1;     // a failed log-in ends the client
constexpr int32_t kFlagHostLogin = 0x2;     // the host sends the log-in after the handshake
constexpr int32_t kFlagCloseWithHost = 0x20;  // the client closes when the channel ends

// Packet kinds.
constexpr int32_t kKindHandshake = 1;
constexpr int32_t kKindLogin = 2;
constexpr int32_t kCmdIdentity = 2;
constexpr int32_t kCmdGoToDate = 3;
constexpr int32_t kCmdEvent = 4;
constexpr int32_t kCmdQuery = 5;
constexpr int32_t kCmdStop = 99;

// Statuses of the status reply.
enum Status : int32_t {
    kDone = 0,
    kUnknownCommand = 1,
    kServerUnreachable = 2,
    kPatternError = 3,
    kWrongIdentifier = 1000,
    kUnknownUser = 2000,
    kWrongPassword = 2001,
    kDateLength = 3000,
    kDateParse = 3001,
    kUnknownLabel = 4004,
    kUnknownKeyword = 4005,
    kTimeLength = 4006,
    kTimeParse = 4007,
    kEventNotFound = 4008,
    kEventRefused = 4099,
    kQueryNotFound = 5000,
};

// Longest texts the host may send.
constexpr size_t kMaxUserName = 63;
constexpr size_t kMaxPassword = 99;
constexpr size_t kMaxDateText = 11;
constexpr size_t kMaxText = 255;
// The agenda has no limit of its own in the format; this one keeps a host
// from making the client hold an arbitrary amount.
constexpr size_t kMaxAgenda = 1024 * 1024;
// The handshake body carries the identifier and the flags; nothing after
// them is read.
constexpr size_t kMinHandshakeBody = 12;
constexpr size_t kMaxHandshakeBody = 1024;

constexpr size_t kHeaderSize = 16;

struct PacketHeader {
    int32_t marker = 0;
    int32_t length = 0;
    int32_t kind = 0;
    int32_t spare = 0;
};

PacketHeader DecodeHeader(const uint8_t* bytes);
std::array<uint8_t, kHeaderSize> EncodeHeader(const PacketHeader& header);
// {1, 4, 0, 1, status}.
std::vector<uint8_t> StatusReply(int32_t status);

// The longest body a packet of this kind may announce; 0 when the kind is
// not one whose body is kept (the body is then skipped unread in memory).
size_t MaxBodyLength(int32_t kind);

// Reads the little-endian fields of a body, never past its end.
class BodyReader {
public:
    BodyReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool ReadInt16(int16_t& value);
    bool ReadInt32(int32_t& value);
    // int32 n and n bytes of code-page text; false when n is over limit
    // (bytes) or runs past the body.
    bool ReadText(std::string& text, size_t limit);

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The host's date and time texts as local seconds: the date at midnight of
// the day given, the time as seconds since midnight, both the wall-clock
// values the host wrote. Return a status (kDone on success).
int32_t ParseDate(const std::string& text, int64_t& value);
int32_t ParseTime(const std::string& text, int32_t& value);

// The host's log-in or identity body.
struct LoginBody {
    std::string userName;
    std::string password;
};
bool DecodeLogin(const std::vector<uint8_t>& body, LoginBody& login);

// The event data block of an event (header and body); noLabelColor is the
// colour of an event without a label (COLORREF 0x00BBGGRR).
std::vector<uint8_t> EventDataBlock(const CScheduleEvent& event, uint32_t noLabelColor);

}  // namespace hostlink

// The socket of the host link: listens on the loopback interface only. A
// wait inside a send gives up once Abandon was called (from any thread).
class CHostSocket : public CQDPServerSocket {
public:
    CHostSocket(int32_t port, uint32_t timeout);
    // Ends the connection in order, so that a reply just sent still reaches
    // the host.
    ~CHostSocket() override;

    int Fd() const { return m_socket.Fd(); }
    // Closes the connection in order and the listener.
    void EndConnection();
    void Abandon() { m_abandoned.store(true); }
    void OnIdle() override;

private:
    std::atomic<bool> m_abandoned{false};
};

// The handshake on the accepted connection: true, with the host's flags, when
// the host gave the identifier. Statuses go back as the packet format says.
bool HostHandshake(CQDPSocket& socket, int32_t& flags);
// The log-in packet that follows the handshake with kFlagHostLogin: 0 with
// the log-in; -1 when the packet could not be read; a status to send back
// otherwise (kUnknownCommand for another kind or a text over its limit).
int ReadHostLogin(CQDPSocket& socket, hostlink::LoginBody& login);
bool SendStatus(CQDPSocket& socket, int32_t status);

// What the channel needs of the application. Every function is called on the
// channel's thread and must be safe there.
struct ControlChannelContext {
    HWND mainWindow = kNoWindow;
    int32_t flags = 0;
    IScheduleServer* service = nullptr;
    // The current server's name.
    std::function<std::string()> currentServer;
    // Asks the server named for the user: 0 not reached (also when the client
    // has no such server), 1 known with text the server holds for the user,
    // 2 unknown.
    std::function<int(const std::string& serverName, const std::string& userName, std::string& text)> queryName;
};

class CControlChannel {
public:
    // Takes the connected socket over.
    CControlChannel(std::unique_ptr<CHostSocket> socket, ControlChannelContext context);
    // Stops the thread and waits for it.
    ~CControlChannel();
    CControlChannel(const CControlChannel&) = delete;
    CControlChannel& operator=(const CControlChannel&) = delete;

    // Starts the thread; it waits for SignalStart before it reads anything.
    bool Start();
    void SignalStart();
    // Sets the stop flag and wakes the thread wherever it waits on the host;
    // then waits until the thread has ended. Safe from any thread but the
    // channel's own.
    void Stop();

    void SetStop();
    bool IsStopped() const;
    // True once the thread has ended (the connection is then closed).
    bool HasEnded() const;

private:
    enum class Outcome { Reply, Quiet, Failed };

    void Run();
    void Serve();
    // Waits until the socket has bytes or the stop flag is set.
    bool WaitForHost();
    bool ReceiveExact(void* buffer, size_t size);
    // Reads and drops size bytes.
    bool Skip(size_t size);
    bool Send(const std::vector<uint8_t>& bytes);
    void CloseClient();

    int32_t Identity(const std::vector<uint8_t>& body);
    int32_t GoToDate(const std::vector<uint8_t>& body);
    int32_t Event(const std::vector<uint8_t>& body, std::vector<uint8_t>& answer);
    int32_t Query(const std::vector<uint8_t>& body, std::vector<uint8_t>& answer);
    int32_t AnswerWithEvent(const std::string& uniqueID, int32_t notFound, std::vector<uint8_t>& answer);

    std::unique_ptr<CHostSocket> m_socket;
    ControlChannelContext m_context;
    CUniqueFd m_wake;  // eventfd, readable once the stop flag is set

    mutable std::mutex m_lock;  // the flags below
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_stop = false;
    bool m_ended = false;
    std::thread m_thread;
};
