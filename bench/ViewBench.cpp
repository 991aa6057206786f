#include "bench/ViewBench.h"

#include <cstdio>
#include <cstdlib>

#include <sqlcipher/sqlite3.h>

#include "bench/BenchSupport.h"
#include "cache/OLEDBImpl.h"
#include "model/AutoPtr.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"

namespace {

const char* const kTitles[] = {"Call", "Budget review", "Planning meeting with the design team", "Lunch",
                               "Interview for the open position", "Weekly status", "Dentist"};

// Busy-day events of the shown names: six staggered tracks per name.
constexpr int kBusyEvents = kShownNames * 6;

// The cache with events in all: the busy day's first, then the others
// spread over the three years with three names each among all 200.

}  // namespace

CViewBenchApp::CViewBenchApp(IScheduleServer* service) : CFakeQuendra(service)
{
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
    slip->SetRights(0xFFFFFFFFu);
    return slip;
}

std::unique_ptr<CScheduleServerCache> OpenViewBenchService(const std::filesystem::path& file)
{
    auto store = std::make_unique<COLEDBImpl>();
    if (!store->OpenFile(file.string(), kKey))
        std::abort();
    return std::make_unique<CScheduleServerCache>(std::move(store));
}

size_t ReadEventRowsOfNames(sqlite3* db, const std::vector<int32_t>& nameIDs, int64_t start, int64_t end)
{
    std::string in;
    for (int32_t id : nameIDs)
        in += (in.empty() ? "" : ",") + std::to_string(id);
    const std::string sql = "SELECT DISTINCT Ev.* FROM Events Ev INNER JOIN Attendees Attn ON Ev.EventID = "
                            "Attn.EventID WHERE Ev.EventStart < ? AND Ev.EventEnd > ? AND Attn.ResourceID IN (" +
                            in + ") ORDER BY Ev.EventID";
    sqlite3_stmt* events = nullptr;
    sqlite3_stmt* attendees = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &events, nullptr);
    sqlite3_prepare_v2(db, "SELECT ResourceID, EventID, HasAlarm FROM Attendees WHERE EventID = ?", -1, &attendees,
                       nullptr);
    sqlite3_bind_double(events, 1, static_cast<double>(end));
    sqlite3_bind_double(events, 2, static_cast<double>(start));
    size_t rows = 0;
    int64_t sink = 0;
    while (sqlite3_step(events) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(events); ++c)
            sink += sqlite3_column_bytes(events, c);
        sqlite3_bind_int(attendees, 1, sqlite3_column_int(events, 0));
        while (sqlite3_step(attendees) == SQLITE_ROW)
            sink += sqlite3_column_int(attendees, 0);
        sqlite3_reset(attendees);
    }
    sqlite3_finalize(events);
    sqlite3_finalize(attendees);
    return sink == -1 ? 0 : rows;
}

std::vector<int32_t> BuildCache(const std::filesystem::path& file, int events)
{
    {
        CDataSource ds;
        FreshCache(ds, file);
    }
    auto service = OpenViewBenchService(file);
    CViewBenchApp app(service.get());
    std::vector<TAutoPtr<CScheduleName>> names;
    for (int n = 0; n < kAllNames; ++n) {
        TAutoPtr<CScheduleName> name;
        name.Reset(new CScheduleName);
        name->SetUser(CUser("user" + std::to_string(n), "bench"));
        name->SetKind(CScheduleName::kKindPerson);
        service->AddName(*name);
        names.push_back(name);
    }
    std::unique_ptr<CStoreBatch> batch = service->BeginStoreBatch(DBOT_Event);
    for (int i = 0; i < events; ++i) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(new CScheduleEvent);
        int64_t start = 0;
        int64_t length = 0;
        std::vector<int> attendees;
        if (i < kBusyEvents) {
            const int name = i % kShownNames;
            const int track = i / kShownNames;
            start = kBusyDay + 8 * 3600 + track * 4500 + name * 300;
            length = 1800 + 900 * (i % 4);
            attendees = {name, (name + 7) % kShownNames};
        } else {
            const int day = (i * 7919) % kDays;
            start = kFirstDay + day * kDay + 7 * 3600 + (i % 40) * 900;
            length = 1800 + 900 * (i % 3);
            attendees = {(i * 31) % kAllNames, (i * 17 + 3) % kAllNames, (i * 13 + 5) % kAllNames};
        }
        event->GetInfo().SetTitle(kTitles[i % 7]);
        event->GetInfo().SetTimes(start, start + length);
        event->GetInfo().SetRevision(1);
        for (int a : attendees)
            if (!event->GetAttendees().Contains(names[static_cast<size_t>(a)]->GetID()))
                event->GetAttendees().Add(names[static_cast<size_t>(a)]->GetID());
        event->SetOwner(names[static_cast<size_t>(attendees[0])].get());
        event->SetLastModifiedBy(names[static_cast<size_t>(attendees[0])].get());
        service->AddEvent(*event);
        if (i % 5000 == 4999) {
            batch->Commit();
            batch = service->BeginStoreBatch(DBOT_Event);
        }
    }
    batch->Commit();
    CDataSource ds;
    if (FAILED(ds.Open(file.string(), kKey)))
        std::abort();
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(ds.Handle(), "SELECT COUNT(*) FROM Events", -1, &count, nullptr);
    sqlite3_step(count);
    std::printf("  %s: %d events\n", file.filename().c_str(), sqlite3_column_int(count, 0));
    sqlite3_finalize(count);
    std::vector<int32_t> shown;
    for (int n = 0; n < kShownNames; ++n)
        shown.push_back(names[static_cast<size_t>(n)]->GetID());
    return shown;
}
