// One SQL statement on a session with values bound by position and columns
// read by index: for the statements whose text or columns are not fixed in a
// row record (schema catalogue reads, table rebuilds, bulk data changes).
// Every value from outside the text is bound, never spliced into it. Texts
// are bound as their outside bytes (TextForOutside) and read as
// TextFromOutside takes them, as the cache's text columns hold them.
//
// Failures are recorded on the data source (ErrorDescription) and returned;
// nothing is raised.
#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/OleDbTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

class CStatement {
public:
    CStatement() = default;
    ~CStatement() { Release(); }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    // Compiles the text; a statement prepared before is released first.
    HRESULT Prepare(CSession& session, std::string_view sql);
    void Release();

    // Parameters count from 1. A failing bind is reported by the next Step.
    void Bind(int index, int64_t value);
    void Bind(int index, int32_t value) { Bind(index, static_cast<int64_t>(value)); }
    void Bind(int index, double value);
    void Bind(int index, std::string_view text);
    void Bind(int index, const char* text) { Bind(index, std::string_view(text)); }
    void Bind(int index, const std::string& text) { Bind(index, std::string_view(text)); }
    void BindNull(int index);

    // Binds the values to parameters 1, 2, ... in order.
    template <class... V> void BindAll(const V&... values)
    {
        int index = 0;
        (Bind(++index, values), ...);
    }

    // S_OK with a row, DB_S_ENDOFROWSET when the statement has run to its end,
    // a failure otherwise. A failed first step is a failure, never "no rows".
    HRESULT Step();
    // Runs the statement to its end, dropping any rows.
    HRESULT Execute();
    // Back to before the first step; the bound values stay.
    HRESULT Reset();

    // Columns count from 0.
    int ColumnCount() const;
    bool IsNull(int column) const;
    int64_t Int(int column) const;
    double Double(int column) const;
    std::string Text(int column) const;
    // The bytes of a text column as they are stored.
    std::string Bytes(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
    CDataSource* m_source = nullptr;
    int m_bindCode = 0;
};

// Quotes a name read from the database's own catalogue as an SQL identifier,
// so that no name can change what a statement built around it does.
std::string QuoteIdentifier(std::string_view name);
