// What the view benchmarks share: the application of the user "user0" on
// "bench" with every right on every name, a data service over a cache file,
// and the raw side's read of the event rows of names in a range.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cache/ScheduleServerCache.h"
#include "tests/support/FakeQuendra.h"

struct sqlite3;

// The cache of the view benchmarks: kAllNames names "user0", "user1" ... on
// "bench", and events over kDays days from kFirstDay.
inline constexpr int kAllNames = 200;
inline constexpr int kShownNames = 20;
inline constexpr int kDays = 3 * 365;
inline constexpr int64_t kDay = 86400;
inline constexpr int64_t kFirstDay = 1'700'006'400 / kDay * kDay;
inline constexpr int64_t kBusyDay = kFirstDay + 400 * kDay;

class CViewBenchApp : public CFakeQuendra {
public:
    explicit CViewBenchApp(IScheduleServer* service);
    CScheduleName* GetPersonName(const std::string& server, const std::string& user) override;
    CPermissionSlip* GetPermissionSlip(const CScheduleName& owner, const CScheduleName& grantee) override;
};

// The data service over the keyed cache file; aborts when it does not open.
std::unique_ptr<CScheduleServerCache> OpenViewBenchService(const std::filesystem::path& file);

// A fresh keyed cache file with the names and events in all: first the
// busy day's (six staggered tracks for each of the first kShownNames names),
// then the others spread over the days with three names each. Returns the
// ids of the first kShownNames names.
std::vector<int32_t> BuildCache(const std::filesystem::path& file, int events);

// The events of the names in [start, end) with every column, then each
// one's attendees, through prepared statements; the number of event rows.
size_t ReadEventRowsOfNames(sqlite3* db, const std::vector<int32_t>& nameIDs, int64_t start, int64_t end);
