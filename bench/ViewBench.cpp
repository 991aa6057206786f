/*
 * Fills encrypted cache files with events computed from their index, so each build gives the same
 * data, then times work on them through a service and through bare SQLite. The Build functions
 * hand a plan callback to one shared builder and return the ids of the names to show. Those ids
 * drive both the view's document and the raw query, and a final comparison checks that both sides
 * read the same events. The timing helpers open the file anew for each run and count only the
 * seconds their body takes. A process object sets up time zone, Qt and message queue first and
 * must outlive the runs.
 */
#include "bench/ViewBench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <QPainter>
#include <QPdfWriter>

#include <sqlcipher/sqlite3.h>

#include "app/NamesList.h"
#include "bench/BenchSupport.h"
#include "bench/GridScene.h"
#include "cache/OLEDBImpl.h"
#include "model/AutoPtr.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/ui/PrintJob.h"
#include "views/ScheduleView.h"
#include "views/framework/ViewDoc.h"

namespace {

// Picked with i % 7, so this list and the short one below must keep at least seven entries.
const char* const kTitles[] = {"Call", "Budget review", "Planning meeting with the design team", "Lunch",
                               "Interview for the open position", "Weekly status", "Dentist"};

// The planner bench's titles, short enough for its cells.
const char* const kShortTitles[] = {"Call", "Budget review", "Planning meeting", "Lunch", "Interview",
                                    "Weekly status", "Dentist"};

// Busy-day events of the shown names: six staggered tracks per name.
constexpr int kBusyEvents = kShownNames * 6;

}  // namespace

CViewBenchApp::CViewBenchApp(IScheduleServer* service) : CFakeQuendra(service)
{
    // Matches the first person BuildBenchCache creates, user0 on server bench, so the app's own
    // user is found in the cache.
    serverName = "bench";
    userName = "user0";
}

CScheduleName* CViewBenchApp::GetPersonName(const std::string& server, const std::string& user)
{
    return GetScheduleServer()->FindOrCreateName(user, server, CScheduleName::kKindPerson, false, true);
}

CPermissionSlip* CViewBenchApp::GetPermissionSlip(const CScheduleName& owner, const CScheduleName& grantee)
{
    auto* slip = new CPermissionSlip(owner.GetUser(), grantee.GetUser());
    // All 32 bits are set whoever asks, so a slip from here withholds no right.
    slip->SetRights(0xFFFFFFFFu);
    return slip;
}

std::unique_ptr<CScheduleServerCache> OpenViewBenchService(const std::filesystem::path& file)
{
    // The file must already exist as a cache under kKey; a failed open ends the process, as there
    // would be nothing to measure. The service takes over the store.
    auto store = std::make_unique<COLEDBImpl>();
    if (!store->OpenFile(file.string(), kKey))
        std::abort();
    return std::make_unique<CScheduleServerCache>(std::move(store));
}

CViewBenchProcess::Environment::Environment()
{
    // The plans add plain seconds to a day's start, so 8 * 3600 reads as 08:00 only in UTC; tzset
    // makes the C library take up the change. The last argument 0 keeps a Qt platform the caller
    // has already chosen. Qt picks its platform while the application object is constructed, so
    // this has to run before that.
    setenv("TZ", "UTC", 1);
    tzset();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

CViewBenchProcess::CViewBenchProcess(int& argc, char** argv) : m_qt(argc, argv)
{
    PrepareBenchWindows();
    SetMessageQueue(&queue);
}

CViewBenchProcess::~CViewBenchProcess()
{
    // Unregisters the queue before the members are destroyed, so no pointer to it is left behind.
    SetMessageQueue(nullptr);
}

// The body returns its own measured time, so opening and closing the service are not counted. The
// inner block destroys the app and then the service before the queue is pumped; messages still
// waiting are thus delivered here and do not fall into the next run's time.
double ServiceSeconds(const std::filesystem::path& file, CMessageQueue& queue,
                      const std::function<double(IScheduleServer&)>& body)
{
    double seconds = 0;
    {
        auto service = OpenViewBenchService(file);
        CViewBenchApp app(service.get());
        seconds = body(*service);
    }
    queue.Pump();
    return seconds;
}

Timing MedianServiceSeconds(int runs, const std::filesystem::path& file, CMessageQueue& queue,
                            const std::function<double(IScheduleServer&)>& body)
{
    return MedianSeconds(runs, [&] { return ServiceSeconds(file, queue, body); });
}

void ShowBenchNames(CViewDoc& document, const std::vector<int32_t>& names, int64_t date)
{
    CIDList list;
    for (int32_t id : names)
        list.push_back(id);
    document.GetViewNamesDoc().Add(CIDListAsNamesSource(list));
    document.GetViewDateDoc().SetDate(CDateTime(date));
}

// The size is set before the initial update so that the first layout already uses it, and the
// queue is pumped before the grab so that work posted by the update shows in the image. The view
// is still attached to the document on return.
QImage OpenBenchView(CViewDoc& document, CScheduleView& view, int width, int height, CMessageQueue& queue)
{
    view.resize(width, height);
    document.AddView(&view);
    view.OnInitialUpdate();
    queue.Pump();
    return view.grab().toImage();
}

void SaveBenchShot(const QImage& image, const char* suffix)
{
    // The suffix is appended to the variable's value as it stands and must carry the extension,
    // from which Qt picks the format: /tmp/shot with -day.png gives /tmp/shot-day.png.
    if (const char* shot = std::getenv("QUENDRA_BENCH_SHOT"))
        image.save(QString::fromLocal8Bit(shot) + QString::fromLatin1(suffix));
}

void PaintBarePdfPages(const std::string& path, int dpi, size_t count, int fontPixels,
                       const std::function<void(QPainter&, size_t)>& page)
{
    // The painter is declared after the writer so that it is destroyed first and ends the painting
    // while the writer still exists.
    auto writer = MakePdfWriter(path, dpi);
    QPainter painter(writer.get());
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(fontPixels);
    painter.setFont(font);
    for (size_t i = 0; i < count; ++i) {
        // The writer begins with a page of its own, so three pages need two calls. The pen is set
        // again for each page, but a font changed by the callback carries over to the next.
        if (i > 0)
            writer->newPage();
        painter.setPen(Qt::black);
        page(painter, i);
    }
}

double RawSeconds(const std::filesystem::path& file, const std::function<void(sqlite3*)>& body)
{
    CDataSource ds;
    if (FAILED(ds.Open(file.string(), kKey)))
        std::abort();
    // The clock starts after the open and is read before the connection closes, so only the body
    // counts.
    const double start = GridThreadSeconds();
    body(ds.Handle());
    return GridThreadSeconds() - start;
}

Timing MedianRawSeconds(int runs, const std::filesystem::path& file, const std::function<void(sqlite3*)>& body)
{
    return MedianSeconds(runs, [&] { return RawSeconds(file, body); });
}

TurnTimings ServiceAgainstRaw(int runs, const std::filesystem::path& file, CMessageQueue& queue,
                              const std::function<double(IScheduleServer&)>& service,
                              const std::function<void(sqlite3*)>& raw)
{
    return TakeTurns(
        runs, [&] { return ServiceSeconds(file, queue, service); }, [&] { return RawSeconds(file, raw); });
}

// Returns ascending ids without duplicates: the three branches split on the sign of HowOften, and
// EXISTS yields an event once however many of the names attend. Example with range 1000 to 2000
// and a longest one-off of 300: the scan starts at 700, so an event from 800 to 1100 is found,
// while one starting at 600 ends by 900 and can be skipped. The plus before ResourceID keeps
// SQLite from using an index on that column, and INDEXED BY makes the prepare fail if the index is
// missing.
std::vector<int32_t> ReadEventRowsOfNames(sqlite3* db, const std::vector<int32_t>& nameIDs, int64_t start,
                                          int64_t end)
{
    // Parameters 1 and 2 are the range bounds, so names start at 3: three names give ?3,?4,?5.
    std::string in;
    for (size_t i = 0; i < nameIDs.size(); ++i)
        in += (i == 0 ? "?" : ",?") + std::to_string(i + 3);
    // The rows the client's range read finds: one-off events that overlap
    // the range or have no length at its start, among those that start at or
    // after the range start less the longest one-off event; a series among
    // those that start before the range end whose last occurrence reaches it.
    const std::string sql =
        "SELECT Ev.* FROM (SELECT * FROM Events INDEXED BY Events_Start_IDX WHERE HowOften = 0 AND EventStart >= ?1 - "
        "(SELECT EventEnd - EventStart FROM Events WHERE HowOften = 0 ORDER BY EventEnd - EventStart DESC LIMIT 1) "
        "AND EventStart < ?2 AND (EventEnd > ?1 OR (EventEnd = EventStart AND EventStart = ?1)) "
        "UNION ALL SELECT * FROM Events INDEXED BY Events_Start_IDX WHERE HowOften > 0 AND EventStart < ?2 "
        "AND ((RepeatUntil + (EventEnd - EventStart)) > ?1 OR (EventEnd <= EventStart AND RepeatUntil >= ?1)) "
        "UNION ALL SELECT * FROM Events INDEXED BY Events_Start_IDX WHERE HowOften < 0 AND EventStart < ?2 "
        "AND ((RepeatUntil + (EventEnd - EventStart)) > ?1 OR (EventEnd <= EventStart AND RepeatUntil >= ?1))) Ev "
        "WHERE EXISTS (SELECT 1 FROM Attendees Attn WHERE Attn.EventID = Ev.EventID AND +Attn.ResourceID IN (" +
        in + ")) ORDER BY Ev.EventID";
    sqlite3_stmt* events = nullptr;
    sqlite3_stmt* attendees = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &events, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT ResourceID, EventID, HasAlarm FROM Attendees WHERE EventID = ?", -1,
                           &attendees, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_bind_double(events, 1, static_cast<double>(start));
    sqlite3_bind_double(events, 2, static_cast<double>(end));
    for (size_t i = 0; i < nameIDs.size(); ++i)
        sqlite3_bind_int(events, static_cast<int>(i + 3), nameIDs[i]);
    std::vector<int32_t> ids;
    // Summing sizes and ids makes the loop fetch every event column and each attendee row instead
    // of merely stepping past them; the test after the loop keeps the sum in use.
    int64_t sink = 0;
    while (sqlite3_step(events) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int(events, 0));
        for (int c = 0; c < sqlite3_column_count(events); ++c)
            sink += sqlite3_column_bytes(events, c);
        sqlite3_bind_int(attendees, 1, ids.back());
        while (sqlite3_step(attendees) == SQLITE_ROW)
            sink += sqlite3_column_int(attendees, 0);
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // must come before the next event's bind.
        sqlite3_reset(attendees);
    }
    sqlite3_finalize(events);
    sqlite3_finalize(attendees);
    if (sink == -1)
        ids.clear();
    return ids;
}

// Only the view's ids are sorted and stripped of repeats, so 7, 3, 7 becomes 3, 7; the raw ids
// must already arrive that way. Two empty lists count as a failure, since they would prove
// nothing.
bool SameEventRows(const char* what, const std::vector<int32_t>& rawIDs, std::vector<int32_t> viewIDs)
{
    std::sort(viewIDs.begin(), viewIDs.end());
    viewIDs.erase(std::unique(viewIDs.begin(), viewIDs.end()), viewIDs.end());
    std::printf("  %s: the raw side read %zu event rows, the view loaded %zu events\n", what, rawIDs.size(),
                viewIDs.size());
    if (!rawIDs.empty() && rawIDs == viewIDs)
        return true;
    std::printf("  FAILED: the raw side did not read the events the view loaded\n");
    return false;
}

// The plan must name at least one attendee, the first becoming the owner, and its indexes must lie
// below allNames; shownNames may not exceed allNames.
std::vector<int32_t> BuildBenchCache(const std::filesystem::path& file, int allNames, int shownNames, int events,
                                     const std::function<BenchEventPlan(int)>& plan)
{
    {
        CDataSource ds;
        FreshCache(ds, file);
    }
    auto service = OpenViewBenchService(file);
    CViewBenchApp app(service.get());
    std::vector<TAutoPtr<CScheduleName>> names;
    for (int n = 0; n < allNames; ++n) {
        TAutoPtr<CScheduleName> name;
        name.Reset(new CScheduleName);
        name->SetUser(CUser("user" + std::to_string(n), "bench"));
        name->SetKind(CScheduleName::kKindPerson);
        service->AddName(*name);
        names.push_back(name);
    }
    std::unique_ptr<CStoreBatch> batch = service->BeginStoreBatch(DBOT_Event);
    for (int i = 0; i < events; ++i) {
        const BenchEventPlan planned = plan(i);
        TAutoPtr<CScheduleEvent> event;
        event.Reset(new CScheduleEvent);
        event->GetInfo().SetTitle(planned.title);
        event->GetInfo().SetTimes(planned.start, planned.start + planned.length);
        event->GetInfo().SetRevision(1);
        // A plan can name one person twice: in the spread formulas the first two picks coincide
        // when 14 * i - 3 is a multiple of the name count.
        for (int a : planned.attendees)
            if (!event->GetAttendees().Contains(names[static_cast<size_t>(a)]->GetID()))
                event->GetAttendees().Add(names[static_cast<size_t>(a)]->GetID());
        CScheduleName* owner = names[static_cast<size_t>(planned.attendees.front())].get();
        event->SetOwner(owner);
        event->SetLastModifiedBy(owner);
        service->AddEvent(*event);
        // Commits after every 5000 events; 12,000 events give two commits here and a last one of
        // 2000 below.
        if (i % 5000 == 4999) {
            batch->Commit();
            batch = service->BeginStoreBatch(DBOT_Event);
        }
    }
    batch->Commit();
    // Counts through a second connection, which sees only committed rows, so this must follow the
    // last commit.
    CDataSource ds;
    if (FAILED(ds.Open(file.string(), kKey)))
        std::abort();
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(ds.Handle(), "SELECT COUNT(*) FROM Events", -1, &count, nullptr);
    sqlite3_step(count);
    std::printf("  %s: %d events\n", file.filename().c_str(), sqlite3_column_int(count, 0));
    sqlite3_finalize(count);
    // The shown names are the first ones created, so a plan's index below shownNames is also the
    // position in this list.
    std::vector<int32_t> shown;
    for (int n = 0; n < shownNames; ++n)
        shown.push_back(names[static_cast<size_t>(n)]->GetID());
    return shown;
}

std::vector<int32_t> BuildCache(const std::filesystem::path& file, int events, int64_t busyDay, int allNames)
{
    // Keeps the distance between first day and busy day when the busy day is moved: a busyDay one
    // week after kBusyDay shifts all events by a week.
    const int64_t firstDay = busyDay - (kBusyDay - kFirstDay);
    return BuildBenchCache(file, allNames, kShownNames, events, [=](int i) {
        BenchEventPlan plan;
        if (i < kBusyEvents) {
            const int name = i % kShownNames;
            const int track = i / kShownNames;
            // Tracks lie 75 minutes apart and names 5 minutes, so name 2 on track 1 starts at
            // 09:25. The longest length is also 75 minutes, so events a name owns never overlap
            // each other.
            plan.start = busyDay + 8 * 3600 + track * 4500 + name * 300;
            plan.length = 1800 + 900 * (i % 4);
            plan.attendees = {name, (name + 7) % kShownNames};
        } else {
            // The multiplier scatters neighbouring events over distant days. The product is an
            // int, so i must stay below about 271,000. The attendees are drawn from kAllNames, so
            // allNames must be at least that.
            const int day = (i * 7919) % kDays;
            plan.start = firstDay + day * kDay + 7 * 3600 + (i % 40) * 900;
            plan.length = 1800 + 900 * (i % 3);
            plan.attendees = {(i * 31) % kAllNames, (i * 17 + 3) % kAllNames, (i * 13 + 5) % kAllNames};
        }
        plan.title = std::string(kTitles[i % 7]) + " " + std::to_string(i + 1);
        return plan;
    });
}

std::vector<int32_t> BuildMonthCache(const std::filesystem::path& file)
{
    return BuildBenchCache(file, kMonthAllNames, kMonthShownNames, kMonthEvents, [](int i) {
        BenchEventPlan plan;
        plan.length = 1800 + 900 * (i % 4);
        if (i < kMonthBusyEvents) {
            const int name = i % kMonthShownNames;
            // Each pass over the 42 days starts 15 minutes later and wraps after 48 passes. Event
            // 100 falls on day 16 at 07:30 and, being a multiple of 50, runs until 08:30 on day
            // 18.
            plan.start = kMonthFirstShown + (i % 42) * kMonthDay + 7 * 3600 + (i / 42) * 900 % (12 * 3600);
            // Every 50th spans into the next days.
            if (i % 50 == 0)
                plan.length = 2 * kMonthDay + 3600;
            plan.attendees = {name, (name + 7) % kMonthShownNames};
        } else {
            const int day = (i * 7919) % (kMonthYears * 365);
            plan.start = kMonthSpreadStart + day * kMonthDay + 7 * 3600 + (i % 40) * 900;
            plan.attendees = {(i * 31) % kMonthAllNames, (i * 17 + 3) % kMonthAllNames,
                              (i * 13 + 5) % kMonthAllNames};
        }
        plan.title = std::string(kTitles[i % 7]) + " " + std::to_string(i + 1);
        return plan;
    });
}

std::vector<int32_t> BuildPlannerCache(const std::filesystem::path& file)
{
    return BuildBenchCache(file, kPlannerAllNames, kPlannerShownNames, kPlannerEvents, [](int i) {
        BenchEventPlan plan;
        const int day = (i * 7919) % kPlannerDays;
        // Starts run from 07:00 to 16:45 in quarter hours: event 41 starts at 07:15, lasts an hour
        // and is titled Dentist 42.
        plan.start = kPlannerFirstDay + day * kPlannerDay + 7 * 3600 + (i % 40) * 900;
        plan.length = 1800 + 900 * (i % 3);
        plan.attendees = {(i * 31) % kPlannerAllNames, (i * 17 + 3) % kPlannerAllNames,
                          (i * 13 + 5) % kPlannerAllNames};
        plan.title = std::string(kShortTitles[i % 7]) + " " + std::to_string(i + 1);
        return plan;
    });
}
