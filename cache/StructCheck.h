// The structure check: the tables and columns really in a cache database,
// read from its catalogue (sqlite_master and PRAGMA table_info), held against
// the structure template. Only the template's side is walked: extra tables and
// columns, keys, indexes, nullability and column order never matter.
#pragma once

#include "cache/DBStructTemplate.h"
#include "platform/db/DataSource.h"

#include <vector>

// Raises COLEDBImpl::COledb_error with the description of the session's last
// failure, its code (E_FAIL for a failure that came with a success code) and
// SQLite's extended code.
[[noreturn]] void RaiseSessionError(CSession& session, HRESULT hr);

// The structure found in one database: its tables in catalogue order, each
// with its columns in declaration order, typed as the template types them.
class CDBStructOLEDBImpl : public IDBStruct {
public:
    // Reads the whole structure; raises COLEDBImpl::COledb_error when the
    // catalogue cannot be read (a failed read is never taken for its end).
    explicit CDBStructOLEDBImpl(CSession& session);

    const DBTableDesc* FindTable(const std::string& name) const override;
    void AddTable(const DBTableDesc& table) { m_tables.push_back(table); }
    const std::vector<DBTableDesc>& Tables() const { return m_tables; }

private:
    std::vector<DBTableDesc> m_tables;
};

// Every column of the expected table is in the actual one under the same name
// with the same type code and, for text (129), the same maximum length.
bool MatchesTable(const DBTableDesc& expected, const DBTableDesc& actual);
// Every table of the expected structure is in the actual one and matches.
bool MatchesStructure(const CDBStructTemplate& expected, const IDBStruct& actual);
