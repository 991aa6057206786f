// Replacing a file's contents so that a failure never loses the old ones:
// the data go to a new file beside it, which is flushed to the disk and then
// renamed over the old file; the folder is flushed too, so that the rename
// lasts.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <sys/types.h>

// Writes data as the new contents of path. mode: the permission bits of the
// result; without one an existing file keeps its bits and a new one gets the
// usual 0666 less the umask. False, with errno set, when anything failed:
// path is then as it was, and only the temporary file has been removed.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data,
                         std::optional<mode_t> mode = std::nullopt);
