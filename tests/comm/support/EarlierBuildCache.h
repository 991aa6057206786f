// The cache file as an earlier build left it at its end: the service's store
// closed, the file changed by statements (what that build wrote, or did not
// write) and its application id set to that build's mark, then opened again
// as the application opens its cache, which deals with an earlier build's
// file once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CScheduleServerCache;

// False (with the failure added) when the file could not be changed or
// opened again.
bool StartOnEarlierBuildsFile(CScheduleServerCache& service, const std::filesystem::path& path,
                              int32_t applicationID, const std::vector<std::string>& statements = {});
// Opens the service's store on the file as the application does.
bool OpenCacheAsTheApplicationDoes(CScheduleServerCache& service, const std::filesystem::path& path);
