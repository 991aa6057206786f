// A fresh keyed cache file with the full schema in a temporary folder, and
// small helpers to look at it with plain SQL.
#pragma once

#include "platform/db/DataSource.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

struct EVENTSBASE;

class CacheTestDb {
public:
    static constexpr const char* kKey = "test-key";

    CacheTestDb();
    ~CacheTestDb();

    CDataSource& Source() { return m_source; }
    CSession& Session() { return m_session; }
    const std::filesystem::path& Path() const { return m_path; }

    // Plain SQL for setting up and checking rows (test text only).
    void Exec(const std::string& sql);
    int64_t Int(const std::string& sql);
    std::string Text(const std::string& sql);
    std::vector<int64_t> Ints(const std::string& sql);

    // A minimal valid event row.
    static void FillEvent(EVENTSBASE& e, int32_t id, int32_t owner, double start, double end);

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_path;
    CDataSource m_source;
    CSession m_session;
};

class ITransactedCommand;

// Runs commands the way a write operation does: one transaction, Execute then
// Close for each in order, abort on the first failure, else commit.
HRESULT RunTransaction(CSession& session, std::initializer_list<ITransactedCommand*> commands);
