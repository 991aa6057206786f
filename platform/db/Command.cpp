// Commands, parameter binding and column reading over SQLCipher.
#include "platform/db/Command.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

// Copies at most size - 1 bytes, always ends them with a NUL and returns the count without it: 8
// bytes into a buffer of 5 copy 4. A null src gives an empty text.
size_t CopyTextCut(char* dest, size_t size, const char* src, size_t length)
{
    if (size == 0) return 0;
    // Stored text is Windows-1252, a byte a character: it is cut at the limit,
    // its bytes never looked at.
    size_t n = src ? std::min(length, size - 1) : 0;
    if (n) std::memcpy(dest, src, n);
    dest[n] = '\0';
    return n;
}

// Never reads past size. A buffer with no NUL counts as size - 1 bytes, the most CopyTextCut would
// have put there.
size_t BoundedTextLength(const char* buffer, size_t size)
{
    if (size == 0) return 0;
    size_t n = strnlen(buffer, size);
    return std::min(n, size - 1);
}

// Keeps the first failure; later codes do not replace it.
void CParamBinder::Check(int rc)
{
    if (rc != SQLITE_OK && m_rc == SQLITE_OK) m_rc = rc;
}

// After a failure nothing more is bound: a later bind that succeeds would
// replace the connection's error text with "not an error".
bool CParamBinder::Next()
{
    ++m_index;
    return m_rc == SQLITE_OK;
}

// Binds NULL to the parameters left over. SQLite keeps bindings across a reset, so a reused
// statement would otherwise run with values of an earlier run. With 3 parameters and 1 bound,
// numbers 2 and 3 become NULL.
void CParamBinder::Finish()
{
    if (!m_stmt) return;
    const int count = sqlite3_bind_parameter_count(m_stmt);
    while (m_index < count && Next()) Check(sqlite3_bind_null(m_stmt, m_index));
}

void CParamBinder::Bind(int32_t& v)
{
    if (Next()) Check(sqlite3_bind_int(m_stmt, m_index, v));
}
void CParamBinder::Bind(int16_t& v)
{
    if (Next()) Check(sqlite3_bind_int(m_stmt, m_index, v));
}
void CParamBinder::Bind(double& v)
{
    if (Next()) Check(sqlite3_bind_double(m_stmt, m_index, v));
}
// True is stored as -1, the value Read(int16_t&) gives for a set BIT column.
void CParamBinder::Bind(DbBool v)
{
    if (Next()) Check(sqlite3_bind_int(m_stmt, m_index, v.value ? -1 : 0));
}

void CParamBinder::Bind(DbNullable v)
{
    if (!Next()) return;
    if (v.status == DBSTATUS_S_ISNULL)
        Check(sqlite3_bind_null(m_stmt, m_index));
    else
        Check(sqlite3_bind_int(m_stmt, m_index, v.value));
}

// BindText takes the parameter number itself, so Next is called here only on the blob path;
// calling it on both would skip a parameter.
void CParamBinder::Bind(DbTextOrEmptyBlob v)
{
    if (v.emptyBlob == 0) {
        BindText(v.text, v.size);
        return;
    }
    if (!Next()) return;
    Check(sqlite3_bind_zeroblob(m_stmt, m_index, 0));
}

void CParamBinder::BindText(const char* text, size_t size)
{
    if (!Next()) return;
    size_t n = BoundedTextLength(text, size);
    // SQLITE_STATIC makes SQLite use the caller's buffer without copying it, so the buffer must
    // stay alive and unchanged while the statement can still read it.
    Check(sqlite3_bind_text(m_stmt, m_index, text, static_cast<int>(n), SQLITE_STATIC));
}

void CColumnReader::Read(int32_t& v) { v = sqlite3_column_int(m_stmt, m_column++); }

void CColumnReader::Read(int16_t& v)
{
    int col = m_column++;
    int value = sqlite3_column_int(m_stmt, col);
    // A nonzero value in a column declared BIT, in any letter case, reads as -1, so a stored 1
    // becomes -1. An expression has no declared type and keeps its number.
    if (value != 0) {
        const char* decl = sqlite3_column_decltype(m_stmt, col);
        if (decl && strcasecmp(decl, "BIT") == 0) value = -1;
    }
    v = static_cast<int16_t>(value);
}

void CColumnReader::Read(double& v) { v = sqlite3_column_double(m_stmt, m_column++); }

void CColumnReader::Read(DbNullable v)
{
    int col = m_column++;
    if (sqlite3_column_type(m_stmt, col) == SQLITE_NULL) {
        v.status = DBSTATUS_S_ISNULL;
        v.value = 0;
    } else {
        v.status = DBSTATUS_S_OK;
        v.value = sqlite3_column_int(m_stmt, col);
    }
}

void CColumnReader::Read(DbTextOrEmptyBlob v)
{
    const int col = m_column;
    // The type is asked before ReadText, because reading a column as text may convert it and leave
    // its type undefined. m_column is not advanced here; ReadText does that.
    v.emptyBlob = sqlite3_column_type(m_stmt, col) == SQLITE_BLOB && sqlite3_column_bytes(m_stmt, col) == 0 ? 1 : 0;
    ReadText(v.text, v.size);
}

void CColumnReader::ReadText(char* text, size_t size)
{
    int col = m_column++;
    const auto* s = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    // The byte count is taken after the text call, so it measures the converted text.
    size_t n = s ? static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)) : 0;
    CopyTextCut(text, size, s, n);
}

HRESULT CCommandBase::Fail(int sqliteCode)
{
    return m_source ? m_source->Fail(sqliteCode) : HResultFromSqlite(sqliteCode);
}

// Gives back any statement still held, then takes one for the new text. The text is kept because
// ReleaseCommand returns the statement under it; with m_static the caller's characters must
// outlive the command's use of them.
HRESULT CCommandBase::CreateCommand(CSession& session, std::string_view text, bool reusable, bool staticText)
{
    ReleaseCommand();
    if (!session.IsOpen()) return E_UNEXPECTED;
    m_session = &session;
    m_source = session.DataSource();
    m_reusable = reusable;
    m_static = reusable && staticText;
    HRESULT hr = S_OK;
    m_stmt = m_source->TakeStatement(text, hr, m_static);
    if (FAILED(hr)) return hr;
    // A static text is not copied: its address is its key.
    if (m_static) {
        m_text.clear();
        m_staticText = text;
    } else {
        m_text.assign(text);
    }
    return S_OK;
}

// Only marks the command, which makes CloseRowset keep the statement for further runs instead of
// releasing it.
HRESULT CCommandBase::PrepareCommand()
{
    if (!m_stmt) return E_UNEXPECTED;
    m_prepared = true;
    return S_OK;
}

HRESULT CCommandBase::UnprepareCommand()
{
    if (!m_stmt) return DB_E_NOTPREPARED;
    ReleaseCommand();
    return S_OK;
}

// Ends the command's hold on its statement, by the route that m_static and m_reusable chose when
// it was created. Calling it again is harmless, as m_stmt is null by then.
void CCommandBase::ReleaseCommand()
{
    m_rowset = false;
    m_prepared = false;
    if (!m_stmt) return;
    // The idle statements are kept reset.
    if (m_source && m_dirty) Reset();
    m_dirty = false;
    if (!m_source)
        sqlite3_finalize(m_stmt);
    else if (m_static)
        m_source->ReturnStatement(m_staticText, m_stmt, true);
    else if (m_reusable)
        m_source->ReturnStatement(m_text, m_stmt);
    else
        m_source->ReturnBuiltStatement(m_text, m_stmt);
    m_stmt = nullptr;
}

void CCommandBase::CloseRowset()
{
    m_rowset = false;
    if (!m_stmt) return;
    if (!m_prepared)
        ReleaseCommand();
    else if (m_dirty)
        Reset();
}

void CCommandBase::Reset()
{
    // A reset rewinds the statement but keeps its bound values, so FirstRow can run the same query
    // again.
    sqlite3_reset(m_stmt);
    m_dirty = false;
}

// bindCode is the result of binding; a failed bind stops the run. A statement with result columns
// is not stepped here: FirstRow and NextRow do that. One without columns runs at once and is
// reset, ready for the next run.
HRESULT CCommandBase::RunBound(int bindCode)
{
    if (!m_stmt) return E_UNEXPECTED;
    if (bindCode != SQLITE_OK) return Fail(bindCode);
    if (sqlite3_column_count(m_stmt) > 0) {
        m_rowset = true;
        m_ended = false;
        return S_OK;
    }
    if (HRESULT injected = m_source->InjectedFailure(); FAILED(injected)) return injected;
    int rc = sqlite3_step(m_stmt);
    HRESULT hr = (rc == SQLITE_DONE || rc == SQLITE_ROW) ? S_OK : Fail(rc);
    sqlite3_reset(m_stmt);
    return hr;
}

HRESULT CCommandBase::FirstRow()
{
    if (!m_rowset) return DB_S_ENDOFROWSET;
    if (HRESULT injected = m_source->InjectedFailure(); FAILED(injected)) {
        m_rowset = false;
        return injected;
    }
    // A statement already stepped is rewound, so the rows start over.
    if (m_dirty) Reset();
    m_ended = false;
    return NextRow();
}

HRESULT CCommandBase::NextRow()
{
    if (!m_rowset || m_ended) return DB_S_ENDOFROWSET;
    // Set before the step, since a step that fails also leaves the statement needing a reset.
    m_dirty = true;
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return S_OK;
    if (rc == SQLITE_DONE) {
        // SQLite may restart a finished statement when it is stepped again, so m_ended keeps
        // NextRow from returning the first row once more.
        m_ended = true;  // until the next first-row step or run
        return DB_S_ENDOFROWSET;
    }
    HRESULT hr = Fail(rc);
    // An error closes the rowset: further calls give DB_S_ENDOFROWSET until the command is run
    // again.
    m_rowset = false;
    Reset();
    return hr;
}
