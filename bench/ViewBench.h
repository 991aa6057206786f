// What the view benchmarks share: the application of the user "user0" on
// "bench" with every right on every name, a data service over a cache file,
// and the raw side's read of the event rows of names in a range.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>

#include "bench/GridScene.h"
#include "cache/ScheduleServerCache.h"
#include "platform/Messages.h"
#include "tests/support/FakeQuendra.h"

struct sqlite3;
class CScheduleView;
class QPainter;
class CViewDoc;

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

// What a view bench's main sets up first and takes down last: UTC, the
// offscreen platform unless another is chosen, the application with the
// bench windows' font and images, and the message queue the views post to.
class CViewBenchProcess {
public:
    CViewBenchProcess(int& argc, char** argv);
    ~CViewBenchProcess();
    CViewBenchProcess(const CViewBenchProcess&) = delete;
    CViewBenchProcess& operator=(const CViewBenchProcess&) = delete;

    CMessageQueue queue;

private:
    // Set before the application reads it.
    struct Environment {
        Environment();
    } m_environment;
    QApplication m_qt;
};

// The min and median over runs of body's seconds, each run with a freshly opened
// data service on file (its object caches empty) and the bench application
// over it; the posted messages are delivered after each run. body times
// what it measures and returns the seconds.
Timing MedianServiceSeconds(int runs, const std::filesystem::path& file, CMessageQueue& queue,
                            const std::function<double(IScheduleServer&)>& body);
// One such run: body's seconds.
double ServiceSeconds(const std::filesystem::path& file, CMessageQueue& queue,
                      const std::function<double(IScheduleServer&)>& body);
// The document shows names on date (before its posted messages go).
void ShowBenchNames(CViewDoc& document, const std::vector<int32_t>& names, int64_t date);
// Adds view to document at width x height, makes its first update with the
// posted fetch delivered, and paints it.
QImage OpenBenchView(CViewDoc& document, CScheduleView& view, int width, int height, CMessageQueue& queue);
// Saves image as <QUENDRA_BENCH_SHOT><suffix> when that is set.
void SaveBenchShot(const QImage& image, const char* suffix);

// The bare side of a printed report: a PDF writer at dpi with as many pages
// as count, painted by page (from 0) with one Arial font of fontPixels.
void PaintBarePdfPages(const std::string& path, int dpi, size_t count, int fontPixels,
                       const std::function<void(QPainter&, size_t)>& page);

// The raw side's min and median over runs: the thread CPU time of body on the
// handle of the keyed cache file, opened before the clock starts.
Timing MedianRawSeconds(int runs, const std::filesystem::path& file, const std::function<void(sqlite3*)>& body);
// One such run: body's thread CPU time.
double RawSeconds(const std::filesystem::path& file, const std::function<void(sqlite3*)>& body);
// A view or report (as ServiceSeconds) against its raw side (as RawSeconds),
// the two taking turns (TakeTurns; the service side runs first of all).
TurnTimings ServiceAgainstRaw(int runs, const std::filesystem::path& file, CMessageQueue& queue,
                              const std::function<double(IScheduleServer&)>& service,
                              const std::function<void(sqlite3*)>& raw);

// The events of the names that overlap (start, end) with every column, then
// each one's attendees, through prepared statements: the fastest read plain
// SQL allows of the same rows the view loads (the events through the index
// on start, as the cache's range query finds them). The events' ids, in
// ascending order.
std::vector<int32_t> ReadEventRowsOfNames(sqlite3* db, const std::vector<int32_t>& nameIDs, int64_t start,
                                          int64_t end);

// False, with a message, unless the raw side read rows and the same events
// as the view loaded (viewIDs in any order, repeats allowed).
bool SameEventRows(const char* what, const std::vector<int32_t>& rawIDs, std::vector<int32_t> viewIDs);

// A fresh keyed cache file with the names and events in all: first the
// busy day's (six staggered tracks for each of the first kShownNames names),
// then the others spread over the days with three names each. Returns the
// ids of the first kShownNames names. Another busy day moves all the events
// with it; more names than kAllNames leave the last ones in no event.
std::vector<int32_t> BuildCache(const std::filesystem::path& file, int events, int64_t busyDay = kBusyDay,
                                int allNames = kAllNames);

// One event of a bench cache: its title, times and attendees (indices into
// the cache's names).
struct BenchEventPlan {
    std::string title;
    int64_t start = 0;
    int64_t length = 0;
    std::vector<int> attendees;
};

// A fresh keyed cache file with allNames names "user0", "user1" ... on
// "bench" and the events plan(0) ... plan(events - 1), stored in batches of
// 5,000. Returns the ids of the first shownNames names.
std::vector<int32_t> BuildBenchCache(const std::filesystem::path& file, int allNames, int shownNames, int events,
                                     const std::function<BenchEventPlan(int)>& plan);

// The month bench's cache: 50,000 events for 200 names over three years, of
// which the first 1,600 fall to the 20 shown names in the six weeks the
// month grid of kMonthDate shows (every 50th spanning into the next days).
inline constexpr int kMonthAllNames = 200;
inline constexpr int kMonthShownNames = 20;
inline constexpr int kMonthYears = 3;
inline constexpr int kMonthEvents = 50'000;
inline constexpr int kMonthBusyEvents = 1'600;
inline constexpr int64_t kMonthDay = 86400;
// 15 March 2024 (UTC); the grid shows 25 February to 6 April.
inline constexpr int64_t kMonthDate = 1'710'460'800;
inline constexpr int64_t kMonthFirstShown = kMonthDate - 19 * kMonthDay;
inline constexpr int64_t kMonthSpreadStart = kMonthDate - 400 * kMonthDay;
std::vector<int32_t> BuildMonthCache(const std::filesystem::path& file);

// The planner bench's cache: 50,000 events spread over two years, three
// names each among all 100; the first 50 names are shown.
inline constexpr int kPlannerAllNames = 100;
inline constexpr int kPlannerShownNames = 50;
inline constexpr int kPlannerDays = 2 * 365;
inline constexpr int kPlannerEvents = 50'000;
inline constexpr int64_t kPlannerDay = 86400;
inline constexpr int64_t kPlannerFirstDay = 1'700'006'400 / kPlannerDay * kPlannerDay;
std::vector<int32_t> BuildPlannerCache(const std::filesystem::path& file);
