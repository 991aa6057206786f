/*
 * Lets the first client of a user hold a lock and listen on a local socket, while other processes
 * of that user send it single lines. Open decides who is first by the lock alone; the socket file
 * is only touched while the lock is held. AcceptLine and SendLineTo each compare the peer's user
 * id with their own before any text is exchanged. ParseChannelLine then turns a received line into
 * a message, or nothing if its form is wrong.
 */
#include "app/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {
constexpr size_t kMaxLine = 200;

// Fails for a path that does not fit rather than cutting it, which would name another file. The
// closing zero counts too: with the 108 bytes of Linux, 107 is the longest path.
bool MakeAddress(const std::filesystem::path& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}
}  // namespace

std::filesystem::path CInstanceChannel::DefaultFolder()
{
    return PrivateRuntimeFolder("quendra");
}

// Running means another process holds the lock; Failed means no channel could be set up. Both
// leave this object closed, as each failure after Acquire gives the lock back.
CInstanceChannel::Result CInstanceChannel::Open(const std::filesystem::path& folder)
{
    Close();
    if (folder.empty())
        return Result::Failed;
    switch (m_lock.Acquire(folder / "quendra.lock")) {
    case CInstanceLock::Result::HeldElsewhere:
        return Result::Running;
    case CInstanceLock::Result::Failed:
        return Result::Failed;
    case CInstanceLock::Result::Acquired:
        break;
    }
    // Holding the lock, any socket file there is a leftover.
    sockaddr_un address{};
    const std::filesystem::path socketPath = folder / "quendra.sock";
    // Non-blocking, so that AcceptLine returns at once when no one is waiting.
    CUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.IsValid() || !MakeAddress(socketPath, address)) {
        m_lock.Release();
        return Result::Failed;
    }
    ::unlink(socketPath.c_str());
    // The socket file gets its mode from the umask at bind, so it is narrowed to the owner just
    // for that call. The umask belongs to the whole process and is put back at once.
    const mode_t previous = ::umask(077);
    const bool bound = ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::listen(fd.Get(), 8) != 0) {
        m_lock.Release();
        return Result::Failed;
    }
    m_listen = std::move(fd);
    m_socketPath = socketPath;
    return Result::First;
}

// The file is unlinked before the lock goes: in the other order a new client could have bound its
// own socket there, and this would delete it. An object that never listened leaves the file alone.
void CInstanceChannel::Close()
{
    if (m_listen.IsValid()) {
        m_listen.Reset();
        ::unlink(m_socketPath.c_str());
    }
    m_socketPath.clear();
    m_lock.Release();
}

std::optional<uint32_t> CInstanceChannel::PeerUid(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

std::optional<std::string> CInstanceChannel::AcceptLine(int timeoutMs)
{
    if (!m_listen.IsValid())
        return std::nullopt;
    CUniqueFd peer(::accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer.IsValid())
        return std::nullopt;
    std::optional<uint32_t> uid = PeerUid(peer.Get());
    if (!uid || *uid != ::getuid())
        return std::nullopt;
    std::string line;
    char buffer[64];
    // Only polls that bring nothing add their 50 ms to waited.
    for (int waited = 0; line.size() <= kMaxLine && waited <= timeoutMs;) {
        pollfd entry{peer.Get(), POLLIN, 0};
        const int step = 50;
        int ready = ::poll(&entry, 1, step);
        if (ready < 0 && errno != EINTR)
            return std::nullopt;
        if (ready <= 0) {
            waited += step;
            continue;
        }
        ssize_t got = ::recv(peer.Get(), buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // The peer has closed or failed: text received without a newline still counts as a line
        // below.
        if (got <= 0)
            break;
        line.append(buffer, static_cast<size_t>(got));
        if (size_t end = line.find('\n'); end != std::string::npos)
            return line.substr(0, end);
    }
    if (line.empty() || line.size() > kMaxLine)
        return std::nullopt;
    return line;
}

bool CInstanceChannel::SendLine(const std::filesystem::path& folder, const std::string& line)
{
    return !folder.empty() && SendLineTo(folder / kSocketName, line);
}

bool CInstanceChannel::SendLineTo(const std::filesystem::path& socket, const std::string& line)
{
    sockaddr_un address{};
    if (!MakeAddress(socket, address))
        return false;
    CUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.IsValid() || ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    std::optional<uint32_t> uid = PeerUid(fd.Get());
    if (!uid || *uid != ::getuid())
        return false;
    // The newline lets the reader return without waiting for the connection to close.
    const std::string text = line + "\n";
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // process. A partial send counts as failure.
    return ::send(fd.Get(), text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Any extra word voids the line: "QD_NotifyAlarmChanged 12 1" gives wParam 12 and lParam 1, while
// "QD_NotifyAlarmChanged 12 1 x" gives nothing.
std::optional<ChannelMessage> ParseChannelLine(const std::string& line)
{
    std::istringstream in(line);
    ChannelMessage message;
    in >> message.name;
    if (message.name == "QD_BecomeActive") {
        std::string rest;
        if (in >> rest)
            return std::nullopt;
        return message;
    }
    if (message.name == "QD_NotifyAlarmChanged") {
        if (!(in >> message.wParam >> message.lParam))
            return std::nullopt;
        std::string rest;
        if (in >> rest)
            return std::nullopt;
        return message;
    }
    return std::nullopt;
}
