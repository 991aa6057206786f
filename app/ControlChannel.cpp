/*
 * Serves a host program over a socket, with little-endian packets of a four-field header and a
 * body. HostHandshake and ReadHostLogin handle the start-up packets; a CControlChannel runs Serve
 * on its own thread once SignalStart lets it. Serve checks each body against MaxBodyLength, passes
 * it to Identity, GoToDate, Event or Query, and sends the reply. These reach the main window
 * through sent or posted messages. m_lock guards the started, stop and ended flags shared between
 * threads, and m_wake breaks the wait for the host on a stop.
 */
#include "app/ControlChannel.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/FrameMessages.h"
#include "app/HostEventRecord.h"
#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/DateTime.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "model/ProlepticCalendar.h"
#include "model/ScheduleEvent.h"
#include "platform/Prompt.h"
#include "platform/TextEncoding.h"
#include "platform/ui/Wnd.h"
#include "settings/Settings.h"

namespace hostlink {

namespace {

int32_t ReadLE32(const uint8_t* bytes)
{
    // Each byte is widened to unsigned first, so the shift into the top bit is well defined and
    // negative values come back intact. 01 02 00 00 reads as 513.
    return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                                uint32_t{bytes[3]} << 24);
}

void AppendLE32(std::vector<uint8_t>& out, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
}

// The host takes texts in the code page, as the server does.
void AppendText(std::vector<uint8_t>& out, const std::string& text, bool counted)
{
    // The conversion comes before the count, because the length sent is that of the converted
    // bytes, which can differ from that of text.
    const std::string bytes = TextForOutside(text);
    if (counted)
        AppendLE32(out, static_cast<int32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Parses the whole text with pattern in the default locale, on the GMT
// clock of the program's calendar: the result counts the wall-clock time
// written, which is what a CDateTime holds, and a date the client sends back
// reads as the same date. False with a status when it cannot.
bool ParseWallClock(const std::string& text, const char* pattern, int32_t parseError, int64_t& seconds,
                    int32_t& status)
{
    UErrorCode error = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern, -1, US_INV), error);
    // GMT has no daylight saving changes, so no written time is skipped or doubled.
    std::unique_ptr<icu::Calendar> calendar = NewProlepticCalendar(icu::TimeZone::getGMT()->clone());
    if (U_FAILURE(error) || !calendar) {
        status = kPatternError;
        return false;
    }
    format.adoptCalendar(calendar.release());
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition position(0);
    const UDate parsed = format.parse(input, position);
    // ICU can stop at the first character it cannot use without reporting an error, so text left
    // over counts as a failure too.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) {
        status = parseError;
        return false;
    }
    seconds = static_cast<int64_t>(std::trunc(parsed / 1000.0));
    status = kDone;
    return true;
}

}  // namespace

PacketHeader DecodeHeader(const uint8_t* bytes)
{
    // The buffer must hold at least 16 bytes, four fields of 4.
    return PacketHeader{ReadLE32(bytes), ReadLE32(bytes + 4), ReadLE32(bytes + 8), ReadLE32(bytes + 12)};
}

std::array<uint8_t, kHeaderSize> EncodeHeader(const PacketHeader& header)
{
    std::vector<uint8_t> bytes;
    for (int32_t field : {header.marker, header.length, header.kind, header.spare})
        AppendLE32(bytes, field);
    std::array<uint8_t, kHeaderSize> out{};
    std::memcpy(out.data(), bytes.data(), kHeaderSize);
    return out;
}

std::vector<uint8_t> StatusReply(int32_t status)
{
    // Marker 1, body length 4, kind 0 and spare 1 form the header; the status is the whole body,
    // so the reply is 20 bytes long.
    std::vector<uint8_t> out;
    for (int32_t field : {1, 4, 0, 1, status})
        AppendLE32(out, field);
    return out;
}

size_t MaxBodyLength(int32_t kind)
{
    // Each text is preceded by a 4-byte length, so it takes up to 4 + kMaxText bytes. Kinds not
    // listed, kCmdStop among them, get 0, which tells Serve to skip the body.
    constexpr size_t kCounted = 4 + kMaxText;
    switch (kind) {
    case kCmdIdentity:
        return 4 + kMaxUserName + 4 + kMaxPassword;
    case kCmdGoToDate:
        return 4 + kMaxDateText;
    case kCmdEvent:
        // mode, unique id, seven texts, agenda, three texts
        return 2 + kCounted + 7 * kCounted + 4 + kMaxAgenda + 3 * kCounted;
    case kCmdQuery:
        return kCounted;
    default:
        return 0;
    }
}

bool BodyReader::ReadInt16(int16_t& value)
{
    // These reads move m_pos only after such a test, so the difference cannot wrap below zero.
    // Subtracting also avoids an overflow that adding to m_pos could cause. A failed read leaves
    // value and m_pos alone.
    if (m_size - m_pos < 2)
        return false;
    value = static_cast<int16_t>(uint16_t{m_data[m_pos]} | uint16_t{m_data[m_pos + 1]} << 8);
    m_pos += 2;
    return true;
}

bool BodyReader::ReadInt32(int32_t& value)
{
    if (m_size - m_pos < 4)
        return false;
    value = ReadLE32(m_data + m_pos);
    m_pos += 4;
    return true;
}

// Reads a 4-byte length and that many bytes: 03 00 00 00 61 62 63 gives "abc" and moves m_pos by
// 7. When the text is too long or cut short, m_pos stays just after the length, so the caller has
// to give up on the body.
bool BodyReader::ReadText(std::string& text, size_t limit)
{
    int32_t length = 0;
    if (!ReadInt32(length))
        return false;
    // A negative length counts as no text.
    const size_t size = length < 0 ? 0 : static_cast<size_t>(length);
    if (size > limit || m_size - m_pos < size)
        return false;
    // The limit counts the host's bytes, in the code page.
    text = TextFromOutside(std::string_view(reinterpret_cast<const char*>(m_data + m_pos), size));
    m_pos += size;
    return true;
}

int32_t ParseDate(const std::string& text, int64_t& value)
{
    const char* pattern = nullptr;
    // The length alone picks the pattern, 8 for 03/05/24 and 10 for 03/05/2024. value is set only
    // on success.
    if (text.size() == 8)
        pattern = "MM/dd/yy";
    else if (text.size() == 10)
        pattern = "MM/dd/yyyy";
    else
        return kDateLength;
    int32_t status = kDone;
    int64_t seconds = 0;
    if (!ParseWallClock(text, pattern, kDateParse, seconds, status))
        return status;
    // A lenient parse can run past the years the calendar works in.
    if (!IsInCalendarYears(seconds))
        return kDateParse;
    value = seconds;
    return kDone;
}

int32_t ParseTime(const std::string& text, int32_t& value)
{
    if (text.size() != 8)
        return kTimeLength;
    int32_t status = kDone;
    int64_t seconds = 0;
    // With no date in the pattern ICU starts from 1 January 1970, so the GMT seconds are the time
    // of day: 02:30 PM gives 14 * 3600 + 30 * 60 = 52200.
    if (!ParseWallClock(text, "hh:mm a", kTimeParse, seconds, status))
        return status;
    // A time of day, not a date: a lenient parse must not leave the day.
    if (seconds < 0 || seconds >= 24 * 3600)
        return kTimeParse;
    value = static_cast<int32_t>(seconds);
    return kDone;
}

bool DecodeLogin(const std::vector<uint8_t>& body, LoginBody& login)
{
    BodyReader reader(body.data(), body.size());
    // A failure can leave the name already filled in; bytes after the password are ignored.
    return reader.ReadText(login.userName, kMaxUserName) && reader.ReadText(login.password, kMaxPassword);
}

std::vector<uint8_t> EventDataBlock(const CScheduleEvent& event, uint32_t noLabelColor)
{
    // A label id of 0 means no label, and the caller's colour takes its place.
    const uint32_t color = event.GetLabelID() != 0 ? event.GetLabelColor() : noLabelColor;
    char colorText[48];
    // The lowest byte is red and goes first, so 0xA22D06 is sent as 6,45,162.
    std::snprintf(colorText, sizeof colorText, "%d,%d,%d", static_cast<int>(color & 0xFF),
                  static_cast<int>((color >> 8) & 0xFF), static_cast<int>((color >> 16) & 0xFF));
    const CDateTime start(event.GetInfo().GetStart());
    const CDateTime end(event.GetInfo().GetEnd());

    std::vector<uint8_t> body;
    // The body starts with a status, as in StatusReply, so both kinds of reply begin alike.
    AppendLE32(body, kDone);
    AppendText(body, event.GetInfo().GetUniqueID(), true);
    AppendText(body, event.GetInfo().GetTitle(), true);
    AppendText(body, start.FormatShortDate(), true);
    // Times carry no length of their own and follow the counted date directly. A host reads the
    // fields by position, so their order must not change.
    AppendText(body, start.FormatTime(), false);
    AppendText(body, end.FormatShortDate(), true);
    AppendText(body, end.FormatTime(), false);
    AppendText(body, event.GetLabelText(), true);
    AppendText(body, colorText, true);
    AppendText(body, event.GetKeywordText(), true);
    AppendText(body, event.GetAgendaText(), true);
    AppendText(body, event.GetCustomField1Text(), true);
    AppendText(body, event.GetInfo().GetCustom1Name(), true);
    AppendText(body, event.GetCustomField2Text(), true);

    std::vector<uint8_t> out;
    // Written after the body because the header needs its finished size.
    for (int32_t field : {1, static_cast<int32_t>(body.size()), 0, 1})
        AppendLE32(out, field);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace hostlink

using namespace hostlink;

// ---- CHostSocket ----

CHostSocket::CHostSocket(int32_t port, uint32_t timeout) : CQDPServerSocket(port, timeout, "127.0.0.1") {}

CHostSocket::~CHostSocket()
{
    EndConnection();
}

// Runs at the end of Run and again in the destructor, so its steps must cope with a connection
// already closed.
void CHostSocket::EndConnection()
{
    SetConnected(false);
    m_socket.Close(false);
    CloseListener();
}

void CHostSocket::OnIdle()
{
    if (m_abandoned.load())
        SetConnected(false);
}

// ---- start-up exchanges ----

bool SendStatus(CQDPSocket& socket, int32_t status)
{
    const std::vector<uint8_t> reply = StatusReply(status);
    return socket.Send(reply.data(), static_cast<int32_t>(reply.size())) >= 0;
}

namespace {

// Reads a header with no time limit: false when it cannot be read or its
// marker is not 1.
bool ReadStartHeader(CQDPSocket& socket, PacketHeader& header)
{
    uint8_t raw[kHeaderSize];
    if (socket.ReceiveExact(raw, kHeaderSize, CQDPSocket::kNoTimeLimit) != 0)
        return false;
    header = DecodeHeader(raw);
    return header.marker == 1;
}

bool ReadStartBody(CQDPSocket& socket, size_t length, std::vector<uint8_t>& body)
{
    body.resize(length);
    return length == 0 || socket.ReceiveExact(body.data(), static_cast<int32_t>(length), CQDPSocket::kNoTimeLimit) == 0;
}

}  // namespace

// flags is set only after the whole exchange has succeeded, including the reply. A failed read
// ends without a reply; a wrong kind, length or identifier is answered with a status first.
bool HostHandshake(CQDPSocket& socket, int32_t& flags)
{
    PacketHeader header;
    if (!ReadStartHeader(socket, header))
        return false;
    // The sign is tested before the casts, since -1 would become a huge size_t. The lower bound is
    // what keeps the memcmp below inside the body.
    if (header.kind != kKindHandshake || header.length < 0 ||
        static_cast<size_t>(header.length) < kMinHandshakeBody ||
        static_cast<size_t>(header.length) > kMaxHandshakeBody) {
        SendStatus(socket, kUnknownCommand);
        return false;
    }
    std::vector<uint8_t> body;
    if (!ReadStartBody(socket, static_cast<size_t>(header.length), body))
        return false;
    if (std::memcmp(body.data(), kIdentifier.data(), kIdentifier.size()) != 0) {
        SendStatus(socket, kWrongIdentifier);
        return false;
    }
    BodyReader reader(body.data() + kIdentifier.size(), body.size() - kIdentifier.size());
    int32_t received = 0;
    reader.ReadInt32(received);
    if (!SendStatus(socket, kDone))
        return false;
    flags = received;
    return true;
}

// Returns 0 on success, -1 when the header or body cannot be read or the marker is wrong, and
// kUnknownCommand when the packet is not a valid login. No reply is sent here; that is left to the
// caller.
int ReadHostLogin(CQDPSocket& socket, LoginBody& login)
{
    PacketHeader header;
    if (!ReadStartHeader(socket, header))
        return -1;
    if (header.kind != kKindLogin)
        return kUnknownCommand;
    // The login body is decoded like that of the identity command, so the two share a limit.
    if (header.length < 0 || static_cast<size_t>(header.length) > MaxBodyLength(kCmdIdentity))
        return kUnknownCommand;
    std::vector<uint8_t> body;
    if (!ReadStartBody(socket, static_cast<size_t>(header.length), body))
        return -1;
    // Decoded into a local first, so login stays untouched on failure.
    LoginBody read;
    if (!DecodeLogin(body, read))
        return kUnknownCommand;
    login = std::move(read);
    return 0;
}

// ---- CControlChannel ----

CControlChannel::CControlChannel(std::unique_ptr<CHostSocket> socket, ControlChannelContext context)
    : m_socket(std::move(socket)), m_context(std::move(context)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CControlChannel::~CControlChannel()
{
    Stop();
}

// The new thread only waits in Run until SignalStart or SetStop. A second call while the thread is
// joinable is refused, because assigning over a joinable std::thread ends the program.
bool CControlChannel::Start()
{
    if (m_thread.joinable() || !m_socket || !m_wake.IsValid())
        return false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

// The flag stays set, so a signal given before Run reaches its wait is not lost.
void CControlChannel::SignalStart()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_started = true;
    m_changed.notify_all();
}

// Asks for the stop without waiting, so the channel's own thread can call it too. The condition
// variable reaches a Run still waiting for the start, and the write to m_wake ends a poll. m_stop
// is set first, so that a woken thread finds it.
void CControlChannel::SetStop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
        m_changed.notify_all();
    }
    if (m_socket)
        m_socket->Abandon();
    if (m_wake.IsValid()) {
        const uint64_t one = 1;
        // A full counter already wakes the thread.
        [[maybe_unused]] const ssize_t written = ::write(m_wake.Get(), &one, sizeof one);
    }
}

bool CControlChannel::IsStopped() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_stop;
}

bool CControlChannel::HasEnded() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_ended;
}

void CControlChannel::Stop()
{
    SetStop();
    // A thread cannot join itself, so the wait is skipped when the channel's own thread gets here.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void CControlChannel::Run()
{
    // The window thread joins this thread when it stops the channel: a
    // question handed over to it gives up once the channel is stopped.
    CPromptGiveUpScope giveUp([this] { return IsStopped(); });
    bool serve = false;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] { return m_started || m_stop; });
        // A stop wins over a start, also when both came before the wait.
        serve = !m_stop;
    }
    if (serve)
        Serve();
    // The host sees the connection end; it cannot come back.
    m_socket->EndConnection();
    // Set after the connection is closed, so HasEnded gives true only once the host has been cut
    // off.
    std::lock_guard<std::mutex> hold(m_lock);
    m_ended = true;
    m_changed.notify_all();
}

// True when the host socket has something to report, false on a stop or a failed poll. The poll
// has no time limit, so a quiet host holds the thread here until m_wake is written.
bool CControlChannel::WaitForHost()
{
    pollfd fds[2] = {{m_socket->Fd(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
    for (;;) {
        if (IsStopped())
            return false;
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // The wake descriptor is tested before the host's, so a stop wins over bytes already
        // waiting. The counter is not read back and stays readable, so a later poll returns at
        // once as well.
        if (ready < 0 || (fds[1].revents & POLLIN) != 0)
            return false;
        // Readable, or ended or failed: the receive tells which.
        if (fds[0].revents != 0)
            return true;
    }
}

// Collects exactly size bytes from as many receives as it takes. WaitForHost comes before each of
// them, so a stop is noticed between the pieces of a long body. On false the buffer can be partly
// filled.
bool CControlChannel::ReceiveExact(void* buffer, size_t size)
{
    auto* next = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        if (!WaitForHost())
            return false;
        const int chunk = size > 65536 ? 65536 : static_cast<int>(size);
        const int got = m_socket->Receive(next, chunk, CQDPSocket::kNoTimeLimit);
        if (got < 0)
            return false;
        next += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// Reads and drops size bytes in pieces of up to 4096: 10000 bytes take 4096, 4096 and 1808. The
// stream is then at the next header.
bool CControlChannel::Skip(size_t size)
{
    uint8_t scrap[4096];
    while (size > 0) {
        const size_t chunk = size < sizeof scrap ? size : sizeof scrap;
        if (!ReceiveExact(scrap, chunk))
            return false;
        size -= chunk;
    }
    return true;
}

bool CControlChannel::Send(const std::vector<uint8_t>& bytes)
{
    return m_socket->Send(bytes.data(), static_cast<int32_t>(bytes.size())) >= 0;
}

void CControlChannel::CloseClient()
{
    // The dialogs are closed first, and that message is waited for. WM_CLOSE is only posted:
    // closing can make the window thread join this one, and with a sent message the two would wait
    // for each other.
    SendMessage(m_context.mainWindow, WM_QD_CLOSE_DIALOGS, 0, 0);
    PostMessage(m_context.mainWindow, WM_CLOSE, 0, 0);
}

// Handles one command per round, so replies leave in the order of the commands. A break out of the
// loop leads to the check for a lost host at the end; a return leaves without it.
void CControlChannel::Serve()
{
    const bool closeWithHost = (m_context.flags & kFlagCloseWithHost) != 0;
    while (!IsStopped()) {
        uint8_t raw[kHeaderSize];
        if (!ReceiveExact(raw, kHeaderSize))
            break;
        const PacketHeader header = DecodeHeader(raw);
        if (header.marker != 1)
            continue;  // only the header is passed over
        // A negative length counts as an empty body.
        const size_t length = header.length < 0 ? 0 : static_cast<size_t>(header.length);
        const size_t limit = MaxBodyLength(header.kind);

        std::vector<uint8_t> body;
        std::vector<uint8_t> answer;
        int32_t status = kDone;
        bool stop = false;
        if (limit == 0) {
            // Stop and unknown commands: their bodies are not looked at.
            if (!Skip(length))
                break;
            // The stop command gets no reply. The flag leads to a return below, so the client is
            // not asked to close a second time.
            if (header.kind == kCmdStop) {
                if (closeWithHost)
                    CloseClient();
                stop = true;
            } else {
                status = kUnknownCommand;
            }
        } else if (length > limit) {
            // Refused, and its bytes passed over unkept: left in the stream
            // they would be read as the next commands.
            if (!Skip(length))
                break;
            status = kUnknownCommand;
        } else {
            body.resize(length);
            if (!ReceiveExact(body.data(), length))
                break;
            switch (header.kind) {
            case kCmdIdentity: status = Identity(body); break;
            case kCmdGoToDate: status = GoToDate(body); break;
            case kCmdEvent: status = Event(body, answer); break;
            case kCmdQuery: status = Query(body, answer); break;
            default: status = kUnknownCommand; break;
            }
        }
        if (stop) {
            SetStop();
            return;
        }
        // A stop that came while the command ran drops its reply.
        if (IsStopped())
            return;
        // The answer block goes out only on success; otherwise, or when the command made none, a
        // plain status does.
        if (!Send(status == kDone && !answer.empty() ? answer : StatusReply(status)))
            break;
        // Comes after the reply, so the reason is sent before the client starts to close.
        if (status == kServerUnreachable && (m_context.flags & kFlagNeedLogin) != 0) {
            CloseClient();
            return;
        }
    }
    // The host is gone or the connection failed; a stop asked for by the
    // application is no failure.
    if (!IsStopped() && closeWithHost)
        CloseClient();
}

// Compares the host's password with the one queryName puts in text for the current server. Result
// 1 means found and 2 an unknown user; any other value, also the 0 used without a callback, is
// reported as an unreachable server.
int32_t CControlChannel::Identity(const std::vector<uint8_t>& body)
{
    LoginBody login;
    if (!DecodeLogin(body, login))
        return kUnknownCommand;
    const std::string serverName = m_context.currentServer ? m_context.currentServer() : std::string();
    std::string text;
    const int result = m_context.queryName ? m_context.queryName(serverName, login.userName, text) : 0;
    if (result == 2)
        return kUnknownUser;
    if (result != 1)
        return kServerUnreachable;
    if (text != login.password)
        return kWrongPassword;
    auto identity = std::make_unique<IdentityPayload>();
    identity->serverName = serverName;
    identity->userName = login.userName;
    identity->password = text;
    identity->dontAsk = true;
    // Posted, so kDone tells the host that the login matched, not that the window has already
    // acted on it.
    PostMessage(m_context.mainWindow, WM_QD_HOST_IDENTITY, 0, 0, std::move(identity));
    return kDone;
}

int32_t CControlChannel::GoToDate(const std::vector<uint8_t>& body)
{
    BodyReader reader(body.data(), body.size());
    std::string text;
    if (!reader.ReadText(text, kMaxDateText))
        return kUnknownCommand;
    int64_t value = 0;
    const int32_t status = ParseDate(text, value);
    if (status != kDone)
        return status;
    // kDone means only that the date could be read; the window handles the message later.
    PostMessage(m_context.mainWindow, WM_QD_HOST_DATE, 0, 0, std::make_unique<DateTimePayload>(value));
    return kDone;
}

// Reads the whole event first, then resolves dates, label and keyword, and only then turns to the
// main window. Input that fails a check returns before the message is sent, so it opens no dialog.
int32_t CControlChannel::Event(const std::vector<uint8_t>& body, std::vector<uint8_t>& answer)
{
    BodyReader reader(body.data(), body.size());
    int16_t mode = 0;
    if (!reader.ReadInt16(mode))
        return kUnknownCommand;
    auto record = std::make_shared<HostEventRecord>();
    // Only mode 1 carries a unique id in the body. Reading one in another mode would take the
    // title for it and shift the fields after it.
    if (mode == 1 && !reader.ReadText(record->uniqueID, kMaxText))
        return kUnknownCommand;
    std::string startDate, startTime, endDate, endTime, labelName, keywordName;
    // The reads must follow the order of the fields in the body, as nothing there names them.
    for (std::string* text : {&record->title, &startDate, &startTime, &endDate, &endTime, &labelName, &keywordName})
        if (!reader.ReadText(*text, kMaxText))
            return kUnknownCommand;
    if (!reader.ReadText(record->agenda, kMaxAgenda))
        return kUnknownCommand;
    for (std::string* text : {&record->custom1, &record->custom1Name, &record->custom2})
        if (!reader.ReadText(*text, kMaxText))
            return kUnknownCommand;

    IScheduleServer* service = m_context.service;
    if (service == nullptr)
        return kEventNotFound;
    if (mode == 1) {
        TAutoPtr<CScheduleEvent> existing;
        existing.Reset(service->GetEventByUniqueID(record->uniqueID));
        if (!existing)
            return kEventNotFound;
    }

    // Times: the start's date and time; the end on its own date, or on the
    // start's date when only an end time is given.
    int64_t startDay = 0;
    int32_t status = kDone;
    if (!startDate.empty() && (status = ParseDate(startDate, startDay)) != kDone)
        return status;
    record->start = startDay;
    // A startDay of 0 stands for no start date; a start time given alone is ignored and not even
    // parsed.
    if (startDay != 0 && !startTime.empty()) {
        int32_t time = 0;
        if ((status = ParseTime(startTime, time)) != kDone)
            return status;
        record->start += time;
    }
    int64_t endDay = startDay;
    if (!endDate.empty() && (status = ParseDate(endDate, endDay)) != kDone)
        return status;
    // Without an end date the end begins equal to the start. With start 03/05/2024 09:00 AM and
    // only the end time 10:30 AM, endDay is still the start's day, so start becomes that day +
    // 32400 and end that day + 37800.
    record->end = endDate.empty() ? record->start : endDay;
    if (endDay != 0 && !endTime.empty()) {
        int32_t time = 0;
        if ((status = ParseTime(endTime, time)) != kDone)
            return status;
        record->end = endDay + time;
    }

    const std::string serverName = m_context.currentServer ? m_context.currentServer() : std::string();
    if (!labelName.empty()) {
        int32_t id = 0;
        TAutoPtr<CLabel> label;
        // The name and server give an id, and the id gives the label. Failure of either step
        // leaves label empty and ends in kUnknownLabel; the keyword below is resolved the same
        // way.
        if (service->GetLabelIDByNameAndServer(labelName, serverName, id))
            label.Reset(service->GetLabel(id));
        if (!label)
            return kUnknownLabel;
        record->labelID = label->GetID();
    }
    if (!keywordName.empty()) {
        int32_t id = 0;
        TAutoPtr<CKeyword> keyword;
        if (service->GetKeywordIDByNameAndServer(keywordName, serverName, id))
            keyword.Reset(service->GetKeyword(id));
        if (!keyword)
            return kUnknownKeyword;
        record->keywordID = keyword->GetID();
    }

    // Sent, not posted: the frame runs the event dialog while the host waits.
    WindowMessage message{WM_QD_HOST_EVENT, static_cast<WPARAM>(static_cast<int64_t>(mode)), 0,
                          std::make_unique<HostEventPayload>(record)};
    const LRESULT result = IsWindow(m_context.mainWindow) ? GetMessageQueue().Send(m_context.mainWindow, message) : 0;
    if (result != 0)
        return kEventRefused;
    // The payload was built from the same shared record, so a unique id the window stores in it is
    // seen here. If the id is still empty, the host gets kEventNotFound.
    return AnswerWithEvent(record->uniqueID, kEventNotFound, answer);
}

int32_t CControlChannel::Query(const std::vector<uint8_t>& body, std::vector<uint8_t>& answer)
{
    BodyReader reader(body.data(), body.size());
    std::string uniqueID;
    if (!reader.ReadText(uniqueID, kMaxText))
        return kUnknownCommand;
    // Shares the lookup with Event but has its own status for a missing event.
    return AnswerWithEvent(uniqueID, kQueryNotFound, answer);
}

int32_t CControlChannel::AnswerWithEvent(const std::string& uniqueID, int32_t notFound, std::vector<uint8_t>& answer)
{
    // answer is written only when the event is found, so on failure Serve sends just the status.
    if (m_context.service == nullptr || uniqueID.empty())
        return notFound;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(m_context.service->GetEventByUniqueID(uniqueID));
    if (!event)
        return notFound;
    answer = EventDataBlock(*event, static_cast<uint32_t>(ColorsSettings[idxNoLabelBg]));
    return kDone;
}
