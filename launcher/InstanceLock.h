// Keeps a second launcher of the same user from running: an exclusive flock
// on a file in the user's runtime folder, held while the object lives. The
// descriptor is close-on-exec, so the server started by the launcher does not
// hold the lock after the launcher has gone.
#pragma once

#include "platform/net/UniqueFd.h"

#include <filesystem>
#include <string>

class CInstanceLock {
public:
    enum class Result { Acquired, HeldElsewhere, Failed };

    Result Acquire(const std::filesystem::path& file);
    void Release() { m_fd.Reset(); }
    bool IsHeld() const { return m_fd.IsValid(); }

    // "<runtime folder>/pelloran-<name>.lock": $XDG_RUNTIME_DIR, else
    // /tmp/pelloran-<uid> made with mode 0700. Empty when that folder exists
    // but is not a private folder of this user.
    static std::filesystem::path DefaultFile(const std::string& name);

private:
    CUniqueFd m_fd;
};
