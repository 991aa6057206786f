/*
 * Takes an exclusive flock without waiting and parks the descriptor in m_fd, whose lifetime is the
 * lock's. DefaultFile builds a path to pass to Acquire, or an empty one, which Acquire answers
 * with Failed.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

CInstanceLock::Result CInstanceLock::Acquire(const std::filesystem::path& file)
{
    // Two opens of one file conflict under flock even within a process, so keeping the old
    // descriptor would make a repeated Acquire report HeldElsewhere.
    Release();
    if (file.empty()) return Result::Failed;
    CUniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.IsValid()) return Result::Failed;
    while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    }
    m_fd = std::move(fd);
    return Result::Acquired;
}

std::filesystem::path PrivateRuntimeFolder(const std::string& program)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') return runtime;

    std::filesystem::path folder = "/tmp/" + program + "-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // lstat looks at a symbolic link itself, not its target. Mode 0755 & 077 leaves 055, so that
    // folder is refused.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return folder;
}

std::filesystem::path CInstanceLock::DefaultFile(const std::string& program, const std::string& name)
{
    const std::filesystem::path folder = PrivateRuntimeFolder(program);
    if (folder.empty()) return {};
    return folder / (program + "-" + name + ".lock");
}
