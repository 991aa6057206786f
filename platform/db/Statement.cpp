// Statements with positional binding over SQLCipher.
#include "platform/db/Statement.h"

#include <sqlcipher/sqlite3.h>

#include "platform/TextEncoding.h"

// Compiles one SQL text, binds values to its markers, steps through it and reads columns from the
// current row. Prepare comes first, then the binds, then Step or Execute; column reads need a Step
// that returned S_OK. Binds return nothing: the first failing code is held in m_bindCode, later
// binds are skipped, and Step reports it without running the statement. To run again with new
// values, call Reset before binding, because SQLite refuses binds on a statement in mid-run.
HRESULT CStatement::Prepare(CSession& session, std::string_view sql)
{
    Release();
    m_source = session.DataSource();
    if (!session.IsOpen()) {
        if (m_source) return m_source->Fail(E_UNEXPECTED, "database is not open");
        return E_UNEXPECTED;
    }
    int rc = sqlite3_prepare_v2(session.Handle(), sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // Recorded before the finalize, while the connection's error is still that of the compile.
        HRESULT hr = m_source->Fail(rc);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        return hr;
    }
    if (!m_stmt) return m_source->Fail(E_INVALIDARG, "empty statement");
    return S_OK;
}

void CStatement::Release()
{
    if (m_stmt) sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_bindCode = SQLITE_OK;
}

void CStatement::Bind(int index, int64_t value)
{
    if (m_stmt && m_bindCode == SQLITE_OK) m_bindCode = sqlite3_bind_int64(m_stmt, index, value);
}

void CStatement::Bind(int index, double value)
{
    if (m_stmt && m_bindCode == SQLITE_OK) m_bindCode = sqlite3_bind_double(m_stmt, index, value);
}

void CStatement::Bind(int index, std::string_view text)
{
    if (!m_stmt || m_bindCode != SQLITE_OK) return;
    const std::string bytes = TextForOutside(text);
    // TRANSIENT makes SQLite take its own copy, as bytes is gone when this method returns. An
    // empty text binds as an empty string, not as NULL.
    m_bindCode = sqlite3_bind_text(m_stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void CStatement::BindNull(int index)
{
    if (m_stmt && m_bindCode == SQLITE_OK) m_bindCode = sqlite3_bind_null(m_stmt, index);
}

HRESULT CStatement::Step()
{
    if (!m_stmt) return m_source ? m_source->Fail(E_UNEXPECTED, "statement not prepared") : E_UNEXPECTED;
    if (m_bindCode != SQLITE_OK) return m_source->Fail(m_bindCode);
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return S_OK;
    if (rc == SQLITE_DONE) return DB_S_ENDOFROWSET;
    return m_source->Fail(rc);
}

HRESULT CStatement::Execute()
{
    HRESULT hr;
    while ((hr = Step()) == S_OK) {
    }
    return hr == DB_S_ENDOFROWSET ? S_OK : hr;
}

HRESULT CStatement::Reset()
{
    if (!m_stmt) return E_UNEXPECTED;
    // The return value only repeats the failure of the last step, which Step has already reported.
    sqlite3_reset(m_stmt);
    m_bindCode = 0;
    return S_OK;
}

int CStatement::ColumnCount() const { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }

// Ask this before Text or Bytes on the same column, since SQLite leaves the type undefined after a
// conversion.
bool CStatement::IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

// A NULL reads as 0 here, so only IsNull tells the two apart.
int64_t CStatement::Int(int column) const { return sqlite3_column_int64(m_stmt, column); }

double CStatement::Double(int column) const { return sqlite3_column_double(m_stmt, column); }

std::string CStatement::Text(int column) const
{
    return TextFromOutside(Bytes(column));
}

std::string CStatement::Bytes(int column) const
{
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    if (!text) return std::string();
    // The length is asked for after the text, because fetching the text may convert the value and
    // change its size. Using it also keeps zero bytes inside the text.
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)));
}

std::string QuoteIdentifier(std::string_view name)
{
    std::string quoted = "\"";
    for (char ch : name) {
        // An inner quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
        if (ch == '"') quoted += '"';
        quoted += ch;
    }
    quoted += '"';
    return quoted;
}
