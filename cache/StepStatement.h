// A bound statement of the open procedure's steps (the data upgrade, the
// side tables' check), on the caller's session: every failure raises
// COledb_error, so that the step ends.
#pragma once

#include <string>
#include <string_view>

#include "cache/StructCheck.h"
#include "platform/db/DataSource.h"
#include "platform/db/Statement.h"

// A statement of a step: every failure raises, so that the step ends.
class CStepStatement {
public:
    CStepStatement(CSession& session, std::string_view sql) : m_session(session)
    {
        HRESULT hr = m_statement.Prepare(session, sql);
        if (FAILED(hr)) RaiseSessionError(session, hr);
    }
    template <class... V> CStepStatement& With(const V&... values)
    {
        m_statement.Reset();
        m_statement.BindAll(values...);
        return *this;
    }
    // True with a row; a failed fetch raises.
    bool Next()
    {
        HRESULT hr = m_statement.Step();
        if (FAILED(hr)) RaiseSessionError(m_session, hr);
        return hr == S_OK;
    }
    void Run()
    {
        HRESULT hr = m_statement.Execute();
        if (FAILED(hr)) RaiseSessionError(m_session, hr);
    }
    int64_t Int(int column) const { return m_statement.Int(column); }
    double Double(int column) const { return m_statement.Double(column); }
    std::string Text(int column) const { return m_statement.Text(column); }
    std::string Bytes(int column) const { return m_statement.Bytes(column); }

private:
    CSession& m_session;
    CStatement m_statement;
};

// The file has a table of that name (a view of the name is no table).
inline bool HasTable(CSession& session, const char* table)
{
    CStepStatement query(session, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    query.With(std::string(table));
    return query.Next() && query.Int(0) > 0;
}
