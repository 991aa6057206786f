// The structure check.
#include "cache/StructCheck.h"

#include "cache/CacheSchema.h"
#include "cache/OLEDBImpl.h"
#include "platform/db/Statement.h"

void RaiseSessionError(CSession& session, HRESULT hr)
{
    const std::string& text = session.ErrorDescription();
    const int32_t sqliteCode = session.DataSource() ? session.DataSource()->ErrorCode() : 0;
    throw COLEDBImpl::COledb_error(text.empty() ? "Error description unavailable" : text,
                                   SUCCEEDED(hr) ? E_FAIL : hr, sqliteCode);
}

CDBStructOLEDBImpl::CDBStructOLEDBImpl(CSession& session)
{
    // SQLite's own tables are never looked at, as Jet's system tables were not.
    CStatement tables;
    // An underscore in LIKE matches any one character, so it is escaped: left plain, the pattern
    // would also pass over a table named sqlite1x.
    HRESULT hr = tables.Prepare(session, "SELECT name FROM sqlite_master WHERE type = 'table' "
                                         "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid");
    if (FAILED(hr)) RaiseSessionError(session, hr);
    std::vector<std::string> names;
    while ((hr = tables.Step()) == S_OK) names.push_back(tables.Text(0));
    // The loop ends on any result but S_OK, so this test alone tells the end of the rows from a
    // failed fetch; a list cut short would make stored tables look missing.
    if (FAILED(hr)) RaiseSessionError(session, hr);
    tables.Release();

    for (const std::string& name : names) {
        DBTableDesc table{name, {}};
        CStatement columns;
        // The pragma takes no parameter: the name, read from the catalogue,
        // goes in quoted.
        hr = columns.Prepare(session, "PRAGMA table_info(" + QuoteIdentifier(name) + ")");
        if (FAILED(hr)) RaiseSessionError(session, hr);
        while ((hr = columns.Step()) == S_OK) {
            int32_t length = 0;
            int32_t type = OleDbTypeOfDeclaredType(columns.Text(2), &length);
            table.columns.push_back({columns.Text(1), type, length});
        }
        if (FAILED(hr)) RaiseSessionError(session, hr);
        m_tables.push_back(std::move(table));
    }
}

// Names compare exactly, case included, unlike SQLite's own lookup of table names. The pointer
// goes into m_tables and holds only until AddTable grows that vector.
const DBTableDesc* CDBStructOLEDBImpl::FindTable(const std::string& name) const
{
    for (const DBTableDesc& t : m_tables)
        if (t.name == name) return &t;
    return nullptr;
}

bool MatchesTable(const DBTableDesc& expected, const DBTableDesc& actual)
{
    for (const DBColumnDesc& column : expected.columns) {
        const DBColumnDesc* found = FindColumn(actual, column.name);
        if (!found || found->type != column.type) return false;
        // The length counts for text alone and must be equal, not merely large enough: against an
        // expected 50, a column of 60 fails just as one of 40 does.
        if (column.type == 129 && found->length != column.length) return false;
    }
    return true;
}

bool MatchesStructure(const CDBStructTemplate& expected, const IDBStruct& actual)
{
    for (const DBTableDesc& table : expected.Tables()) {
        const DBTableDesc* found = actual.FindTable(table.name);
        if (!found || !MatchesTable(table, *found)) return false;
    }
    return true;
}

// False means that the catalogue was read and differs from the template; a catalogue that cannot
// be read raises from the constructor below, so the two outcomes stay apart.
bool COLEDBImpl::VerifyStructure()
{
    CSession session;
    HRESULT hr = session.Open(m_dataSource);
    if (FAILED(hr)) Raise(hr);
    CDBStructOLEDBImpl actual(session);
    return MatchesStructure(GetDBStructTemplate(), actual);
}
