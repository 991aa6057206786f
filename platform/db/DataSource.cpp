// SQLCipher data source and session.
#include "platform/db/DataSource.h"

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Page cache of about 16 MB (negative: KiB).
constexpr const char* kCacheSize = "PRAGMA cache_size = -16384";

std::atomic<int> g_keyDerivationRounds{0};
}  // namespace

HRESULT HResultFromSqlite(int code)
{
    // The low byte of an extended code is its primary code, so both kinds map alike:
    // SQLITE_CONSTRAINT_UNIQUE is 2067, or 0x813, and leaves 0x13, which is 19, SQLITE_CONSTRAINT.
    switch (code & 0xFF) {
    case SQLITE_OK: return S_OK;
    case SQLITE_ROW: return S_OK;
    case SQLITE_DONE: return S_OK;
    case SQLITE_NOMEM: return E_OUTOFMEMORY;
    case SQLITE_CONSTRAINT: return DB_E_INTEGRITYVIOLATION;
    case SQLITE_TOOBIG: return DB_E_DATAOVERFLOW;
    case SQLITE_NOTADB: return DB_SEC_E_AUTH_FAILED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DB_E_ABORTLIMITREACHED;
    case SQLITE_ERROR: return DB_E_ERRORSINCOMMAND;
    case SQLITE_MISUSE: return E_UNEXPECTED;
    default: return E_FAIL;
    }
}

CDataSource::~CDataSource() { Close(); }

HRESULT CDataSource::Fail(int sqliteCode)
{
    // The message is copied at once, because SQLite may overwrite its buffer on the next call.
    // Without a handle only the code's general text is to be had.
    m_error = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(sqliteCode);
    m_errorCode = m_db ? sqlite3_extended_errcode(m_db) : sqliteCode;
    HRESULT hr = HResultFromSqlite(sqliteCode);
    // A code that maps to S_OK, such as SQLITE_DONE, is still returned as E_FAIL, so the result of
    // this overload tests as FAILED whatever the code.
    return SUCCEEDED(hr) ? E_FAIL : hr;
}

HRESULT CDataSource::Fail(HRESULT hr, std::string text)
{
    m_error = std::move(text);
    m_errorCode = 0;
    return hr;
}

void CDataSource::SetKeyDerivationRounds(int rounds)
{
    g_keyDerivationRounds.store(rounds < 0 ? 0 : rounds);
}

HRESULT CDataSource::Open(const std::string& path, const std::string& key, OpenMode mode)
{
    Close();
    m_error.clear();
    m_errorCode = 0;
    if (mode == OpenMode::CreateNew) {
        // Created here, not by SQLite, so that it never exists with a wider mode.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return Fail(E_FAIL, std::string("cannot create ") + path + ": " + std::strerror(errno));
        ::close(fd);
    } else {
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0)
            return Fail(E_FAIL, std::string("cannot open ") + path + ": " + std::strerror(errno));
    }

    // NOMUTEX leaves out SQLite's own locking of the connection, so the caller's lock is the only
    // one. For CreateNew, the empty file made above becomes the new database.
    int rc = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    HRESULT hr = S_OK;
    // Once rc holds a failure the remaining steps do nothing, so the first error is the one
    // reported.
    auto step = [&](const char* sql) {
        if (rc == SQLITE_OK) rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    };
    // An empty key: a plain file, as the benchmarks compare against.
    if (!key.empty()) {
        if (rc == SQLITE_OK) rc = sqlite3_key(m_db, key.data(), static_cast<int>(key.size()));
        step("PRAGMA cipher_page_size = 4096");
        if (int rounds = g_keyDerivationRounds.load(); rounds > 0)
            step(("PRAGMA kdf_iter = " + std::to_string(rounds)).c_str());
    }
    step(kCacheSize);
    // The first read: a wrong key fails here.
    step("SELECT count(*) FROM sqlite_master");
    step("PRAGMA journal_mode = WAL");
    step("PRAGMA synchronous = NORMAL");
    m_fullSync = false;
    if (rc != SQLITE_OK) {
        // The message has to be taken before the handle it comes from is closed.
        hr = Fail(rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        // O_EXCL above proved that this call made the file, so no earlier database is deleted, and
        // a retry with CreateNew finds the path free.
        if (mode == OpenMode::CreateNew) ::unlink(path.c_str());
    }
    return hr;
}

int64_t CDataSource::TotalChanges() const
{
    return m_db ? sqlite3_total_changes(m_db) : -1;
}

void CDataSource::FinalizeCache()
{
    for (auto& [text, list] : m_idle)
        for (sqlite3_stmt* s : list) sqlite3_finalize(s);
    m_idle.clear();
    // These pointers lead into the entries of m_idle and must go together with them.
    m_idleByAddress.clear();
    for (auto& [text, s] : m_built) sqlite3_finalize(s);
    m_built.clear();
}

void CDataSource::Close()
{
    if (!m_db) return;
    FinalizeCache();
    // Commands may still hold statements here; close_v2 keeps the connection alive inside SQLite
    // until the last of them is finalized.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

HRESULT CDataSource::ExecuteDirect(const char* sql)
{
    if (!m_db) return Fail(E_UNEXPECTED, "database is not open");
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? S_OK : Fail(rc);
}

HRESULT CDataSource::SetFullSync(bool full)
{
    if (full == m_fullSync && m_db) return S_OK;
    HRESULT hr = ExecuteDirect(full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    if (SUCCEEDED(hr)) m_fullSync = full;
    return hr;
}

// Tries the idle statements, then the built ones, and compiles only when neither has the text. A
// statement found is taken out of its list, so two commands open on the same text at once each
// work on a statement of their own.
sqlite3_stmt* CDataSource::TakeStatement(std::string_view text, HRESULT& hr, bool staticText)
{
    hr = S_OK;
    if (!m_db) {
        hr = Fail(E_UNEXPECTED, "database is not open");
        return nullptr;
    }
    if (IdleEntry* idle = IdleEntryOf(text, false, staticText); idle != nullptr && !idle->second.empty()) {
        sqlite3_stmt* s = idle->second.back();
        idle->second.pop_back();
        return s;
    }
    for (auto built = m_built.rbegin(); built != m_built.rend(); ++built) {
        if (built->first == text) {
            sqlite3_stmt* s = built->second;
            // The base of a reverse iterator lies one past its element, hence the next: for the
            // last of three statements, base() is position 3 and that of the next is position 2,
            // the one to erase.
            m_built.erase(std::next(built).base());
            return s;
        }
    }
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(m_db, text.data(), static_cast<int>(text.size()), &s, nullptr);
    if (rc != SQLITE_OK) {
        hr = Fail(rc);
        sqlite3_finalize(s);
        return nullptr;
    }
    // A text of nothing but blanks or comments compiles without an error yet yields no statement.
    if (!s) hr = Fail(E_INVALIDARG, "empty statement");
    return s;
}

void CDataSource::ReturnStatement(std::string_view text, sqlite3_stmt* stmt, bool staticText)
{
    if (!stmt) return;
    // The source was closed while the command held the statement, so there is no cache to return
    // it to.
    if (!m_db) {
        sqlite3_finalize(stmt);
        return;
    }
    IdleEntryOf(text, true, staticText)->second.push_back(stmt);
}

CDataSource::IdleEntry* CDataSource::IdleEntryOf(std::string_view text, bool add, bool staticText)
{
    if (staticText) {
        // The address alone decides, without a look at the length or the bytes, so staticText may
        // be passed only for a text whose address never comes to hold another.
        const auto known = m_idleByAddress.find(text.data());
        if (known != m_idleByAddress.end()) return known->second;
    }
    auto it = m_idle.find(text);
    if (it == m_idle.end()) {
        if (!add) return nullptr;
        it = m_idle.emplace(std::string(text), std::vector<sqlite3_stmt*>{}).first;
    }
    // Elements of an unordered_map stay in place when it rehashes, so the stored pointer remains
    // good while m_idle grows.
    if (staticText) m_idleByAddress.emplace(text.data(), &*it);
    return &*it;
}

void CDataSource::ReturnBuiltStatement(std::string_view text, sqlite3_stmt* stmt)
{
    if (!stmt) return;
    if (!m_db) {
        sqlite3_finalize(stmt);
        return;
    }
    m_built.emplace_back(std::string(text), stmt);
    // With 16 kept, the 17th return finalizes the statement that was returned longest ago.
    if (m_built.size() > kBuiltStatementsKept) {
        sqlite3_finalize(m_built.front().second);
        m_built.pop_front();
    }
}

HRESULT CDataSource::InjectedFailure()
{
    if (m_failAfter < 0) return S_OK;
    // With a skip of 2 the calls see 2, 1 and 0: two pass, the third fails and leaves -1, which
    // disarms the hook.
    if (m_failAfter-- > 0) return S_OK;
    return Fail(E_FAIL, "injected failure");
}

HRESULT CDataSource::InjectedCommitFailure()
{
    if (!m_failCommit) return S_OK;
    m_failCommit = false;
    return Fail(E_FAIL, "injected failure");
}

HRESULT CSession::Open(CDataSource& source)
{
    // Kept even when the source is closed, so that ErrorDescription can reach the failure and the
    // session becomes usable once the source opens.
    m_source = &source;
    return source.IsOpen() ? S_OK : source.Fail(E_UNEXPECTED, "database is not open");
}

void CSession::Close() { m_source = nullptr; }

bool CSession::InTransaction() const
{
    return Handle() && sqlite3_get_autocommit(Handle()) == 0;
}

int64_t CSession::LastInsertRowID() const
{
    return Handle() ? sqlite3_last_insert_rowid(Handle()) : 0;
}

const std::string& CSession::ErrorDescription() const
{
    static const std::string none;
    return m_source ? m_source->ErrorDescription() : none;
}

HRESULT CSession::StartTransaction(int32_t /*isoLevel*/, Durability durability)
{
    if (!IsOpen()) return E_UNEXPECTED;
    // This must come before BEGIN, since SQLite refuses to change synchronous inside a
    // transaction.
    HRESULT hr = m_source->SetFullSync(durability == Durability::Full);
    if (FAILED(hr)) return hr;
    return m_source->ExecuteDirect("BEGIN IMMEDIATE");
}

HRESULT CSession::Commit()
{
    if (!IsOpen()) return E_UNEXPECTED;
    HRESULT hr = m_source->InjectedFailure();
    if (SUCCEEDED(hr)) hr = m_source->InjectedCommitFailure();
    if (SUCCEEDED(hr)) hr = m_source->ExecuteDirect("COMMIT");
    // A COMMIT refused as busy leaves the transaction open, so it is rolled back here and the next
    // BEGIN does not run into it. The commit's own error is put back afterwards, even if the
    // rollback failed and recorded another.
    if (FAILED(hr) && InTransaction()) {
        std::string text = m_source->ErrorDescription();
        int code = m_source->ErrorCode();
        Abort();
        m_source->SetError(std::move(text), code);
    }
    return hr;
}

HRESULT CSession::Abort()
{
    if (!IsOpen()) return E_UNEXPECTED;
    if (!InTransaction()) return S_OK;  // SQLite already rolled it back
    // Keep the description of the failure that led here.
    std::string text = m_source->ErrorDescription();
    int code = m_source->ErrorCode();
    int rc = sqlite3_exec(Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return m_source->Fail(rc);
    m_source->SetError(std::move(text), code);
    return S_OK;
}
