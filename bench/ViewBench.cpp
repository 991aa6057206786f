#include "bench/ViewBench.h"

#include <cstdlib>

#include <sqlcipher/sqlite3.h>

#include "bench/BenchSupport.h"
#include "cache/OLEDBImpl.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleName.h"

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
