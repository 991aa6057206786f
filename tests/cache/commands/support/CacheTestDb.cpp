/*
 * Gives a test its own database file in a new temporary folder, and plain SQL helpers to set up
 * and check rows. The helpers use the handle of the data source on which the session for the
 * commands is opened. RunTransaction is separate from the class and drives commands through a
 * session it is given.
 */
#include "tests/cache/commands/support/CacheTestDb.h"

#include "cache/CacheSchema.h"
#include "cache/commands/CommandFramework.h"
#include "cache/commands/RowRecords.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

CacheTestDb::CacheTestDb()
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/quendra-cmd-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    m_dir = tmpl;
    m_path = m_dir / "qdclient.db";
    HRESULT hr = CreateCacheDatabase(m_source, m_path.string(), kKey);
    if (FAILED(hr)) throw std::runtime_error("cannot create cache: " + m_source.ErrorDescription());
    m_session.Open(m_source);
}

CacheTestDb::~CacheTestDb()
{
    // The session was opened on the source, so it is closed first, and the folder goes only after
    // both.
    m_session.Close();
    m_source.Close();
    // With an error_code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

void CacheTestDb::Exec(const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(m_source.Handle(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases its buffer.
        std::string text = err ? err : "?";
        sqlite3_free(err);
        ADD_FAILURE() << sql << ": " << text;
    }
}

std::vector<int64_t> CacheTestDb::Ints(const std::string& sql)
{
    std::vector<int64_t> out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_source.Handle(), sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_source.Handle());
        return out;
    }
    while (sqlite3_step(s) == SQLITE_ROW) out.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    return out;
}

int64_t CacheTestDb::Int(const std::string& sql)
{
    auto v = Ints(sql);
    // INT64_MIN means no row came back; a NULL value reads as 0.
    return v.empty() ? INT64_MIN : v.front();
}

std::string CacheTestDb::Text(const std::string& sql)
{
    std::string out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_source.Handle(), sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_source.Handle());
        return out;
    }
    // No row and a NULL value both leave the result empty.
    if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return out;
}

void CacheTestDb::FillEvent(EVENTSBASE& e, int32_t id, int32_t owner, double start, double end)
{
    e = EVENTSBASE{};
    e.EventID = id;
    e.ResourceID = owner;
    e.EventStart = start;
    e.EventEnd = end;
    e.RepeatUntil = end;
    std::snprintf(e.EventUniqueID, sizeof e.EventUniqueID, "uid-%d", id);
    std::snprintf(e.EventName, sizeof e.EventName, "Event %d", id);
}

HRESULT RunTransaction(CSession& session, std::initializer_list<ITransactedCommand*> commands)
{
    HRESULT hr = session.StartTransaction();
    if (FAILED(hr)) return hr;
    for (ITransactedCommand* c : commands) {
        hr = c->Execute(session);
        if (FAILED(hr)) {
            session.Abort();
            // The caller gets the command's own error, and later commands do not run.
            return hr;
        }
        c->Close();
    }
    return session.Commit();
}
