// The cache database's frame: construction, open and close of the connection,
// the prepared list, the write transaction and the error texts. The record
// operations are in OLEDBRecords.cpp; the open procedure, the structure check,
// the schema builder and the data upgrade live in files of their own.
#include "cache/OLEDBImpl.h"
#include "platform/db/Statement.h"

#include "settings/Settings.h"

namespace {

constexpr const char* kNoDescription = "Error description unavailable";
constexpr const char* kBatchSpoilt = "A write of the batch failed: nothing of the batch is kept";

thread_local bool t_fetchedData = false;

}  // namespace

// ---- CFetchedDataScope ----

CFetchedDataScope::CFetchedDataScope() : m_previous(t_fetchedData) { t_fetchedData = true; }

CFetchedDataScope::~CFetchedDataScope() { t_fetchedData = m_previous; }

bool CFetchedDataScope::Active() { return t_fetchedData; }

// ---- CDBTransaction ----

namespace {

CSession::Durability WriteDurability()
{
    return CFetchedDataScope::Active() ? CSession::Durability::Normal : CSession::Durability::Full;
}

}  // namespace

CDBTransaction::CDBTransaction(CSession& session, bool joined) : m_session(session), m_open(false), m_joined(joined)
{
    if (!joined)
        m_start = m_session.StartTransaction(ISOLATIONLEVEL_READCOMMITTED, WriteDurability());
    else if (m_session.InTransaction())
        m_start = S_OK;
    else  // an error ended the batch's transaction before
        m_start = m_session.DataSource()->Fail(E_UNEXPECTED, "The transaction of the batch has ended");
    m_result = m_start;
    m_open = SUCCEEDED(m_start);
}

CDBTransaction::~CDBTransaction()
{
    Abort();
}

HRESULT CDBTransaction::Run()
{
    if (!m_open) return m_result;
    for (ITransactedCommand* command : m_commands) {
        m_result = command->Execute(m_session);
        // A failed command is not closed: its destructor releases it, and its
        // Close would write a half-drawn id into the caller's record.
        if (FAILED(m_result)) return m_result;
        command->Close();
    }
    return m_result;
}

HRESULT CDBTransaction::Commit()
{
    if (!m_open) return m_result;
    m_open = false;
    m_result = m_joined ? S_OK : m_session.Commit();
    return m_result;
}

HRESULT CDBTransaction::Abort()
{
    if (!m_open) return m_result;
    m_open = false;
    HRESULT hr = m_joined ? S_OK : m_session.Abort();
    // Keep the failure that led here as the transaction's result.
    if (FAILED(hr)) m_result = hr;
    return hr;
}

// ---- COLEDBImpl ----

COLEDBImpl::COLEDBImpl() : m_prepared(CreatePreparedQueries()) {}

COLEDBImpl::~COLEDBImpl()
{
    // Commands first: they hand their statements back to the data source.
    UnprepareQueries();
    m_prepared.clear();
    m_session.Close();
    m_dataSource.Close();
}

void COLEDBImpl::Close()
{
    if (!m_open) return;
    m_open = false;
    ReleaseDataSource();
}

void COLEDBImpl::ReleaseDataSource()
{
    UnprepareQueries();
    m_session.Close();
    m_dataSource.Close();
}

HRESULT COLEDBImpl::PrepareQueries()
{
    HRESULT hr = S_OK;
    for (auto& query : m_prepared) {
        hr = query->Prepare(m_session);
        if (FAILED(hr)) return hr;
    }
    return hr;
}

void COLEDBImpl::UnprepareQueries()
{
    for (auto& query : m_prepared) query->Unprepare();
}

HRESULT COLEDBImpl::OpenDataSource(const std::string& path, const std::string& key)
{
    // A prepared statement must never outlive the connection it was made on.
    UnprepareQueries();
    return m_dataSource.Open(path, key, CDataSource::OpenMode::Existing);
}

void COLEDBImpl::OpenReadSession()
{
    HRESULT hr = m_session.Open(m_dataSource);
    if (FAILED(hr)) Raise(hr);
    // Not among the checked tables: the first write that needs one makes it.
    CStatement sideTables;
    hr = sideTables.Prepare(m_session,
                            "SELECT SUM(name = 'SentChanges'), SUM(name = 'ContactLocksToGiveBack'),"
                            " SUM(name = 'LocksToGiveBack'), SUM(name = 'ServerKept')"
                            " FROM sqlite_master WHERE type = 'table'");
    if (SUCCEEDED(hr)) hr = sideTables.Step();
    if (FAILED(hr)) Raise(hr);
    m_sentChangesTable = hr == S_OK && sideTables.Int(0) > 0;
    m_locksTable = hr == S_OK && sideTables.Int(1) > 0;
    m_earlierLocksTable = hr == S_OK && sideTables.Int(2) > 0;
    m_keptTable = hr == S_OK && sideTables.Int(3) > 0;
    hr = PrepareQueries();
    if (FAILED(hr)) {
        std::string text = "Error preparing queries. " + GetOLEDBErrorText();
        int32_t code = m_dataSource.ErrorCode();
        UnprepareQueries();
        Raise(hr, std::move(text), code);
    }
}

bool COLEDBImpl::OpenFile(const std::string& path, const std::string& key)
{
    if (m_open) return false;
    HRESULT hr = OpenDataSource(path, key);
    if (FAILED(hr)) Raise(hr);
    try {
        OpenReadSession();
        AddKeptRevision(m_session);
    } catch (...) {
        ReleaseDataSource();
        throw;
    }
    m_open = true;
    ++m_openings;
    return true;
}

int64_t COLEDBImpl::GetWriteCount()
{
    auto lock = Enter();
    const int64_t changes = m_open ? m_dataSource.TotalChanges() : -1;
    return changes < 0 ? -1 : (m_openings << 32) + (changes & 0xFFFFFFFF);
}

int32_t COLEDBImpl::ExecuteSQL(CSession session, std::string sql, HRESULT* result)
{
    struct PlainStatement {};
    CCommand<PlainStatement> command;
    HRESULT hr = S_OK;
    auto store = [&](HRESULT code) {
        if (result) *result = code;
    };
    if (!session.IsOpen()) {
        store(E_UNEXPECTED);
        return CreateFailed;
    }
    // Compiling the text is both creating and preparing the command here;
    // whatever fails is the preparation (syntax, unknown table or column).
    hr = command.CreateCommand(session, sql, false);
    if (FAILED(hr)) {
        store(hr);
        return PrepareFailed;
    }
    hr = command.Run();
    if (SUCCEEDED(hr) && command.HasRowset()) {
        // A query runs at its first fetch: run it, then drop the rows.
        hr = command.MoveFirst();
        if (hr == DB_S_ENDOFROWSET) hr = S_OK;
    }
    command.ReleaseCommand();
    store(hr);
    return FAILED(hr) ? ExecFailed : ExecOK;
}

std::string COLEDBImpl::GetOLEDBErrorText() const
{
    const std::string& text = m_dataSource.ErrorDescription();
    return text.empty() ? std::string(kNoDescription) : text;
}

std::string COLEDBImpl::GetIdentityNameSetting() { return IdentityStringSettings[idxIdentityName]; }

std::string COLEDBImpl::GetIdentityServerSetting() { return IdentityStringSettings[idxIdentityServer]; }

void COLEDBImpl::Raise(HRESULT hr) const { Raise(hr, GetOLEDBErrorText(), m_dataSource.ErrorCode()); }

void COLEDBImpl::Raise(HRESULT hr, std::string text, int32_t sqliteCode) const
{
    // A failure that reached here with a success code is still a failure.
    throw COledb_error(std::move(text), SUCCEEDED(hr) ? E_FAIL : hr, sqliteCode);
}

std::unique_lock<std::recursive_mutex> COLEDBImpl::Enter() const
{
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    // The read session, not the open flag: the data upgrade reads and writes
    // before the open procedure sets the flag.
    if (!m_session.IsOpen()) throw COledb_error("The cache database is not open", E_UNEXPECTED);
    return lock;
}

// ---- CStoreWrite ----

CStoreWrite::CStoreWrite(COLEDBImpl& store) : m_store(store), m_lock(store.Enter())
{
    if (store.m_inBatch && store.m_batchSpoilt) store.Raise(E_FAIL, kBatchSpoilt);
    HRESULT hr = m_session.Open(store.m_dataSource);
    if (FAILED(hr)) store.Raise(hr);
    m_transaction.emplace(m_session, store.m_inBatch);
    if (!m_transaction->Started()) {
        store.m_batchSpoilt = store.m_inBatch;
        store.Raise(m_transaction->Result());
    }
}

CStoreWrite::~CStoreWrite()
{
    // A batch's tables are settled when the batch ends.
    if (!m_store.m_inBatch) m_store.SettleMadeTables(m_committed);
}

void CStoreWrite::Run(std::initializer_list<ITransactedCommand*> commands)
{
    for (ITransactedCommand* command : commands) Add(*command);
    Run();
}

void CStoreWrite::Run()
{
    HRESULT hr = m_transaction->Run();
    if (FAILED(hr)) {
        // Inside a batch its statements that ran stay in the transaction.
        if (m_store.m_inBatch) m_store.m_batchSpoilt = true;
        // The text first: the rollback must not replace it.
        std::string text = m_store.GetOLEDBErrorText();
        int32_t code = m_store.m_dataSource.ErrorCode();
        m_transaction->Abort();
        m_store.Raise(hr, std::move(text), code);
    }
    hr = m_transaction->Commit();
    if (FAILED(hr)) m_store.Raise(hr);
    m_committed = true;
}

// ---- batches ----

void COLEDBImpl::BeginBatch()
{
    auto lock = Enter();
    if (m_inBatch) throw COledb_error("A batch of writes is open already", E_UNEXPECTED);
    HRESULT hr = m_batchSession.Open(m_dataSource);
    if (SUCCEEDED(hr)) hr = m_batchSession.StartTransaction(ISOLATIONLEVEL_READCOMMITTED, WriteDurability());
    if (FAILED(hr)) Raise(hr);
    m_inBatch = true;
    m_batchSpoilt = false;
    // Kept until the batch ends: no other thread may read or write inside it.
    lock.release();
}

void COLEDBImpl::EndBatch(bool committed)
{
    SettleMadeTables(committed);
    m_inBatch = false;
    m_batchSession.Close();
    m_lock.unlock();
}

void COLEDBImpl::CommitBatch()
{
    if (!m_inBatch) throw COledb_error("No batch of writes is open", E_UNEXPECTED);
    struct End {
        COLEDBImpl& store;
        bool committed = false;
        ~End() { store.EndBatch(committed); }
    } end{*this};
    if (m_batchSpoilt || !m_batchSession.InTransaction()) {
        m_batchSession.Abort();
        Raise(E_FAIL, kBatchSpoilt);
    }
    HRESULT hr = m_batchSession.Commit();
    if (FAILED(hr)) Raise(hr);
    end.committed = true;
}

void COLEDBImpl::AbortBatch()
{
    if (!m_inBatch) return;
    m_batchSession.Abort();
    EndBatch(false);
}
