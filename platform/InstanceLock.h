// Keeps a second instance of a program of the same user from running: an
// exclusive flock on a file in the user's runtime folder, held while the
// object lives. The descriptor is close-on-exec, so a child process (the
// server a launcher starts) does not hold the lock after its parent has gone.
#pragma once

#include "platform/net/UniqueFd.h"

#include <filesystem>
#include <string>

// The user's runtime folder: $XDG_RUNTIME_DIR, else /tmp/<program>-<uid>
// made with mode 0700. Empty when that folder exists but is not a private
// folder of this user (another user could have made it first).
std::filesystem::path PrivateRuntimeFolder(const std::string& program);

class CInstanceLock {
public:
    enum class Result { Acquired, HeldElsewhere, Failed };

    Result Acquire(const std::filesystem::path& file);
    void Release() { m_fd.Reset(); }
    bool IsHeld() const { return m_fd.IsValid(); }

    // "<runtime folder>/<program>-<name>.lock" (see PrivateRuntimeFolder).
    static std::filesystem::path DefaultFile(const std::string& program, const std::string& name);

private:
    CUniqueFd m_fd;
};
