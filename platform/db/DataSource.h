// The cache database's data source and session: one SQLCipher connection on a
// keyed file, standing in for the OLE DB data source, its session and its local
// transactions.
//
// Threading: neither class locks. The one connection is used only under the
// caller's lock (the cache database object's recursive lock held for the whole
// of every read and write), and must never be reached from two threads at once.
//
// Opening: the key goes in first (never as SQL text), then the page size of
// 4096, a larger page cache and WAL. A wrong key is found by the first read,
// which fails with "file is encrypted or is not a database": the open fails.
#pragma once

#include "platform/db/OleDbTypes.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class CDataSource {
public:
    enum class OpenMode { Existing, CreateNew };

    CDataSource() = default;
    ~CDataSource();
    CDataSource(const CDataSource&) = delete;
    CDataSource& operator=(const CDataSource&) = delete;

    // An empty key opens or creates a file without encryption.
    // Existing: the file must exist. CreateNew: the file must not exist; it is
    // created with mode 0600. On failure the source stays closed and
    // ErrorDescription() holds the provider's text.
    HRESULT Open(const std::string& path, const std::string& key, OpenMode mode = OpenMode::Existing);
    void Close();

    // Rounds of the key derivation for keyed files opened from now on, for the
    // whole process; 0 (the default) keeps SQLCipher's own. A file opens only
    // with the rounds it was made with. The test programs lower it: under the
    // address sanitizer each of the default rounds costs an intercepted
    // allocation, seconds for every open.
    static void SetKeyDerivationRounds(int rounds);
    bool IsOpen() const { return m_db != nullptr; }

    // The provider's description of the last failure on this source.
    const std::string& ErrorDescription() const { return m_error; }
    // SQLite's extended result code of that failure; 0 when it did not come
    // from SQLite.
    int ErrorCode() const { return m_errorCode; }

    // Runs SQL text without parameters and without rows (schema statements,
    // pragmas). Never pass text built from outside input.
    HRESULT ExecuteDirect(const char* sql);

    // PRAGMA synchronous FULL or NORMAL, set only when it changes. Kept here
    // because the setting belongs to the connection that all sessions share.
    HRESULT SetFullSync(bool full);

    sqlite3* Handle() const { return m_db; }
    // Rows inserted, updated or deleted through this connection since it
    // opened; -1 when it is not open.
    int64_t TotalChanges() const;

    // Records a failure: maps the SQLite code and keeps its message.
    HRESULT Fail(int sqliteCode);
    HRESULT Fail(HRESULT hr, std::string text);
    // Puts back a failure kept across a rollback.
    void SetError(std::string text, int sqliteCode)
    {
        m_error = std::move(text);
        m_errorCode = sqliteCode;
    }
    void ClearError()
    {
        m_error.clear();
        m_errorCode = 0;
    }

    // Statements are kept per text after use, so a command "created" again on
    // the same text is not compiled again.
    // A static text (a command's own, alive as long as the program) is found
    // by its address, without hashing or comparing it.
    // A statement comes back reset (not stepped since its last reset); its
    // bindings are left, as every run binds each marker afresh.
    sqlite3_stmt* TakeStatement(std::string_view text, HRESULT& hr, bool staticText = false);
    void ReturnStatement(std::string_view text, sqlite3_stmt* stmt, bool staticText = false);
    // The same for a text built at run time (an IN-list): only the last few
    // such statements are kept, the oldest finalized.
    void ReturnBuiltStatement(std::string_view text, sqlite3_stmt* stmt);
    static constexpr size_t kBuiltStatementsKept = 16;

    // Test hook for failure injection: after `skip` more statements have
    // started, the next one fails with E_FAIL and
    // the text "injected failure", as if SQLite had refused it; the hook then
    // disarms. Statements are executions of commands without rows, first
    // fetches of queries and COMMIT. A negative skip disarms it.
    void InjectFailure(int skip) { m_failAfter = skip; }
    // The same for the next COMMIT, whatever runs before it.
    void InjectCommitFailure() { m_failCommit = true; }
    // Called as a statement starts: S_OK, or the injected failure.
    HRESULT InjectedFailure();
    // Called as a COMMIT starts, after InjectedFailure.
    HRESULT InjectedCommitFailure();

private:
    using IdleEntry = std::pair<const std::string, std::vector<sqlite3_stmt*>>;

    void FinalizeCache();
    // The idle statements of text, made when add is set (else nullptr when
    // none were kept); a static text by its address first.
    IdleEntry* IdleEntryOf(std::string_view text, bool add, bool staticText);

    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    sqlite3* m_db = nullptr;
    std::string m_error;
    int m_errorCode = 0;
    bool m_fullSync = false;
    int m_failAfter = -1;
    bool m_failCommit = false;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TextHash, std::equal_to<>> m_idle;
    // The entries of static texts by the texts' addresses.
    std::unordered_map<const char*, IdleEntry*> m_idleByAddress;
    // Statements of built texts, the most recently returned last.
    std::deque<std::pair<std::string, sqlite3_stmt*>> m_built;
};

// Maps an SQLite result code to the OLE DB result it stands for.
HRESULT HResultFromSqlite(int sqliteCode);

// The session of the Parts: a handle on the data source's one connection, with
// its local transaction.
class CSession {
public:
    enum class Durability {
        Full,    // the user's own change: survives a power loss
        Normal,  // what a poll fetched: can be fetched again
    };

    CSession() = default;
    explicit CSession(CDataSource& source) : m_source(&source) {}

    HRESULT Open(CDataSource& source);
    void Close();
    bool IsOpen() const { return m_source != nullptr && m_source->IsOpen(); }
    CDataSource* DataSource() const { return m_source; }
    sqlite3* Handle() const { return m_source ? m_source->Handle() : nullptr; }

    // BEGIN IMMEDIATE; the isolation level is accepted for the callers' sake.
    HRESULT StartTransaction(int32_t isoLevel = ISOLATIONLEVEL_READCOMMITTED,
                             Durability durability = Durability::Full);
    HRESULT Commit();
    // Rolls back unless SQLite has already ended the transaction itself.
    HRESULT Abort();
    bool InTransaction() const;
    // The rowid of the row the connection inserted last (0 before any).
    int64_t LastInsertRowID() const;

    const std::string& ErrorDescription() const;

private:
    CDataSource* m_source = nullptr;
};
