// Commands on the session: the stand-in for the OLE DB consumer command with
// its parameter and column accessors and its rowset.
//
// An accessor is a plain structure (usually derived from a row record) that
// carries its statement text and, as code, its parameter map and column map:
//
//   struct CEventIDsAccessor {
//       int32_t EventID;
//       QD_COMMAND_TEXT("SELECT     EventID FROM     Events")
//       QD_COLUMN_MAP(EventID)
//   };
//
// Parameters are bound in marker order, columns read in ordinal order
// (1-based position in the SELECT list). Field types choose the binding:
// int32_t DBTYPE_I4, int16_t DBTYPE_I2, double DBTYPE_R8, char[N] DBTYPE_STR
// of N bytes with its terminator; AsBool(f) writes a 16-bit flag as DBTYPE_BOOL
// (true is -1) and WithStatus(f, status) binds value and status parts.
//
// Text: buffers hold the cache's bytes (Windows-1252; CopyToBuffer fills
// them). A parameter sends the buffer up to its terminator (at most N-1
// bytes, never past the buffer); a column longer than its buffer is cut to
// N-1 bytes and always terminated. The bytes are never looked at to choose
// the cut: Windows-1252 text often reads as UTF-8 too ("\xC9\x92", an
// accented capital and a curly quote), and a cut back to a UTF-8 boundary
// would drop both. A BIT column
// read into an int16_t reads a stored non-zero as -1, as Jet did.
//
// A command must not outlive the CDataSource object it was created on (it may
// outlive the open connection: Close finalises what it can, the command the
// rest when it goes).
#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/OleDbTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#define QD_COMMAND_TEXT(text) \
    static constexpr const char* CommandText() { return text; }
#define QD_PARAM_MAP(...) \
    template <class B> void BindParams(B& b) { b.Params(__VA_ARGS__); }
#define QD_COLUMN_MAP(...) \
    template <class B> void BindColumns(B& b) { b.Columns(__VA_ARGS__); }

struct DbBool {
    int16_t& value;
};
struct DbNullable {
    int32_t& value;
    int32_t& status;
};
// A text column that tells an empty text from an empty blob: beside its
// texts, the one value a NOT NULL text column can hold, for a row that must
// keep two kinds of "nothing" apart. The flag is non-zero for the blob.
struct DbTextOrEmptyBlob {
    char* text;
    size_t size;
    int16_t& emptyBlob;
};
inline DbBool AsBool(int16_t& v) { return {v}; }
template <size_t N>
DbTextOrEmptyBlob OrEmptyBlob(char (&text)[N], int16_t& emptyBlob)
{
    return {text, N, emptyBlob};
}
inline DbNullable WithStatus(int32_t& v, int32_t& status) { return {v, status}; }

// Copies Windows-1252 text into a buffer of `size` bytes: at most size-1
// bytes, always terminated. Returns the bytes copied.
size_t CopyTextCut(char* dest, size_t size, const char* src, size_t length);
// Length of a zero-terminated text inside a buffer of `size` bytes, never
// reading past it; a text that fills the buffer counts size-1 bytes.
size_t BoundedTextLength(const char* buffer, size_t size);

class CParamBinder {
public:
    explicit CParamBinder(sqlite3_stmt* stmt) : m_stmt(stmt) {}

    void Bind(int32_t& v);
    void Bind(int16_t& v);
    void Bind(double& v);
    void Bind(DbBool v);
    void Bind(DbNullable v);
    void Bind(DbTextOrEmptyBlob v);
    template <size_t N> void Bind(char (&text)[N]) { BindText(text, N); }

    template <class... F> void Params(F&&... fields) { (Bind(fields), ...); }
    // Binds NULL to the markers the map left unbound: a statement taken from
    // the idle ones still holds its last user's values, and its texts point
    // into that user's buffers.
    void Finish();

    int Code() const { return m_rc; }

private:
    void BindText(const char* text, size_t size);
    bool Next();
    void Check(int rc);

    sqlite3_stmt* m_stmt;
    int m_index = 0;
    int m_rc = 0;
};

class CColumnReader {
public:
    explicit CColumnReader(sqlite3_stmt* stmt) : m_stmt(stmt) {}

    void Read(int32_t& v);
    void Read(int16_t& v);
    void Read(double& v);
    void Read(DbNullable v);
    void Read(DbTextOrEmptyBlob v);
    template <size_t N> void Read(char (&text)[N]) { ReadText(text, N); }

    template <class... F> void Columns(F&&... fields) { (Read(fields), ...); }

private:
    void ReadText(char* text, size_t size);

    sqlite3_stmt* m_stmt;
    int m_column = 0;
};

// Untyped command: one statement on the session, its execution and its rowset.
class CCommandBase {
public:
    CCommandBase() = default;
    ~CCommandBase() { ReleaseCommand(); }
    CCommandBase(const CCommandBase&) = delete;
    CCommandBase& operator=(const CCommandBase&) = delete;

    // Creates the command on the session with its text. A text that is built
    // at run time (IN-lists) is kept among the last few built ones only; a
    // static one (a command's own, alive as long as the program) is found by
    // its address.
    HRESULT CreateCommand(CSession& session, std::string_view text, bool reusable = true, bool staticText = false);
    // Keeps the command compiled across executions until UnprepareCommand.
    HRESULT PrepareCommand();
    HRESULT UnprepareCommand();
    bool IsPrepared() const { return m_prepared; }
    bool HasCommand() const { return m_stmt != nullptr; }

    // Releases the rowset; a prepared command stays, any other is released.
    void CloseRowset();
    void ReleaseCommand();

    bool HasRowset() const { return m_rowset; }
    CSession* Session() const { return m_session; }

protected:
    // After the parameters are bound: a statement without columns runs to its
    // end, a query is positioned before its first row.
    HRESULT RunBound(int bindCode);
    // S_OK with a row, DB_S_ENDOFROWSET at the end, a failure otherwise.
    HRESULT FirstRow();
    HRESULT NextRow();
    sqlite3_stmt* Statement() const { return m_stmt; }
    HRESULT Fail(int sqliteCode);

private:
    void Reset();


    sqlite3_stmt* m_stmt = nullptr;
    CSession* m_session = nullptr;
    CDataSource* m_source = nullptr;
    std::string m_text;
    std::string_view m_staticText;
    bool m_reusable = true;
    bool m_static = false;
    bool m_prepared = false;
    bool m_rowset = false;
    bool m_ended = false;
    // Stepped since its last reset: a rowset's first row, a prepared
    // command's next run and a statement given back to the idle ones start
    // from a reset.
    bool m_dirty = false;
};

namespace dbdetail {
template <class A, class B>
concept HasParams = requires(A& a, B& b) { a.BindParams(b); };
template <class A, class R>
concept HasColumns = requires(A& a, R& r) { a.BindColumns(r); };
}  // namespace dbdetail

// A command over its accessor; the object is also the accessor's buffer.
template <class TAccessor>
class CCommand : public TAccessor, public CCommandBase {
public:
    using Accessor = TAccessor;

    CCommand() : TAccessor() {}

protected:
    // Leaves the buffer as it is, for commands that fill all of it before use.
    struct NoClear {};
    explicit CCommand(NoClear) {}

public:


    // Creates the command (unless it is prepared) with the accessor's text or
    // the given one, binds the parameter map and executes.
    HRESULT Open(CSession& session) { return Open(session, TAccessor::CommandText(), true, true); }
    HRESULT Open(CSession& session, std::string_view text, bool reusable, bool staticText = false)
    {
        HRESULT hr = Ready(session, text, reusable, staticText);
        return FAILED(hr) ? hr : Run();
    }
    // Open with the accessor's text, where bind(CParamBinder&) binds the
    // parameters in place of the parameter map.
    template <class Bind>
    HRESULT OpenWith(CSession& session, Bind&& bind)
    {
        HRESULT hr = Ready(session, TAccessor::CommandText(), true, true);
        return FAILED(hr) ? hr : RunWith(bind);
    }
    // Executes the command already created, binding the parameters afresh.
    HRESULT Run()
    {
        return RunWith([this](CParamBinder& binder) {
            if constexpr (dbdetail::HasParams<TAccessor, CParamBinder>) this->BindParams(binder);
        });
    }


    HRESULT MoveFirst() { return Fetch(FirstRow()); }
    HRESULT MoveNext() { return Fetch(NextRow()); }

private:
    HRESULT Ready(CSession& session, std::string_view text, bool reusable, bool staticText)
    {
        if (HasCommand() && IsPrepared()) {
            CloseRowset();
            return S_OK;
        }
        ReleaseCommand();
        return CreateCommand(session, text, reusable, staticText);
    }
    template <class Bind>
    HRESULT RunWith(Bind&& bind)
    {
        CParamBinder binder(Statement());
        bind(binder);
        binder.Finish();
        return RunBound(binder.Code());
    }

    HRESULT Fetch(HRESULT hr)
    {
        if (hr == S_OK) {
            CColumnReader reader(Statement());
            if constexpr (dbdetail::HasColumns<TAccessor, CColumnReader>) this->BindColumns(reader);
        }
        return hr;
    }
};
