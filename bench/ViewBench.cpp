#include "bench/ViewBench.h"

#include <algorithm>
#include <cstdio>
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

std::vector<int32_t> ReadEventRowsOfNames(sqlite3* db, const std::vector<int32_t>& nameIDs, int64_t start,
                                          int64_t end)
{
    std::string in;
    for (size_t i = 0; i < nameIDs.size(); ++i)
        in += (i == 0 ? "?" : ",?") + std::to_string(i + 3);
    // One-off events start after the range start less the longest one-off
    // event; a series among those that start before the range end.
    const std::string sql =
        "SELECT Ev.* FROM (SELECT * FROM Events INDEXED BY Events_Start_IDX WHERE HowOften = 0 AND EventStart > ?1 - "
        "(SELECT EventEnd - EventStart FROM Events WHERE HowOften = 0 ORDER BY EventEnd - EventStart DESC LIMIT 1) "
        "AND EventStart < ?2 AND EventEnd > ?1 "
        "UNION ALL SELECT * FROM Events INDEXED BY Events_Start_IDX WHERE HowOften > 0 AND EventStart < ?2 "
        "AND (RepeatUntil + (EventEnd - EventStart)) > ?1 "
        "UNION ALL SELECT * FROM Events INDEXED BY Events_Start_IDX WHERE HowOften < 0 AND EventStart < ?2 "
        "AND (RepeatUntil + (EventEnd - EventStart)) > ?1) Ev "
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
    int64_t sink = 0;
    while (sqlite3_step(events) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int(events, 0));
        for (int c = 0; c < sqlite3_column_count(events); ++c)
            sink += sqlite3_column_bytes(events, c);
        sqlite3_bind_int(attendees, 1, ids.back());
        while (sqlite3_step(attendees) == SQLITE_ROW)
            sink += sqlite3_column_int(attendees, 0);
        sqlite3_reset(attendees);
    }
    sqlite3_finalize(events);
    sqlite3_finalize(attendees);
    if (sink == -1)
        ids.clear();
    return ids;
}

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
