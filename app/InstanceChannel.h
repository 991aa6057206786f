// One client per user: a lock file in the user's private runtime folder, and
// a local socket beside it on which the running client hears from the
// processes of the same user ("QD_BecomeActive" from a second start,
// "QD_NotifyAlarmChanged <id> <flag>" from the reminder program). A peer of
// another user is refused (SO_PEERCRED).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/InstanceLock.h"
#include "platform/net/UniqueFd.h"

class CInstanceChannel {
public:
    enum class Result { First, Running, Failed };

    // $XDG_RUNTIME_DIR, else /tmp/quendra-<uid> (mode 0700, ours alone); empty
    // when neither can be had.
    static std::filesystem::path DefaultFolder();

    // Takes the lock in folder; on success listens on the socket (a stale
    // socket file of an ended client is replaced).
    Result Open(const std::filesystem::path& folder);
    void Close();
    bool IsOpen() const { return m_lock.IsHeld(); }
    int GetListenFd() const { return m_listen.Get(); }

    // Takes one waiting connection and reads its one line (at most 200
    // bytes, within timeoutMs). Nothing when no one waits, the peer is of
    // another user, or no line came.
    std::optional<std::string> AcceptLine(int timeoutMs = 1000);

    // Delivers one line to the running client of this user; false when none listens.
    static bool SendLine(const std::filesystem::path& folder, const std::string& line);
    // The same to the listener on that socket file, when it is of this user.
    static bool SendLineTo(const std::filesystem::path& socket, const std::string& line);
    // The client's own socket file in a folder.
    static constexpr const char* kSocketName = "quendra.sock";

    // The user id of a connected local socket's peer; nothing when unknown.
    static std::optional<uint32_t> PeerUid(int fd);

private:
    CInstanceLock m_lock;
    CUniqueFd m_listen;
    std::filesystem::path m_socketPath;
};

// A parsed channel line.
struct ChannelMessage {
    std::string name;  // "QD_BecomeActive", "QD_NotifyAlarmChanged"
    int64_t wParam = 0;
    int64_t lParam = 0;
};
// Nothing for a line that is not one of the two messages with valid numbers.
std::optional<ChannelMessage> ParseChannelLine(const std::string& line);
