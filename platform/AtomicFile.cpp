/*
 * Writes the data to a temporary file in the target's folder and renames it into place. The result
 * of each step is gathered in one flag, so that a failure skips the later steps and ends in a
 * single branch that removes the temporary file and keeps errno.
 */
#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, std::string_view data)
{
    size_t done = 0;
    while (done < data.size()) {
        // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Atomic, so that threads saving at once get different names.
std::atomic<unsigned> g_counter{0};

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data, std::optional<mode_t> mode)
{
    // The temporary file must share the target's folder, since rename() does not work across file
    // systems.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;

    // A name of our own beside the file; O_EXCL never takes over another's.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = (folder / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                          std::to_string(g_counter++) + ".tmp"))
                   .string();
        do
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666));
        while (fd < 0 && errno == EINTR);
        // Only a name already taken is worth another try.
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = true;
    // open() reduces its mode by the umask; fchmod() sets the exact bits.
    if (mode)
        ok = ::fchmod(fd, *mode) == 0;
    else if (exists)
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, data) && ::fsync(fd) == 0;
    // close() stands first so that it runs even after a failure.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    }
    // Failures from here on are ignored, because the new contents are already in place.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
