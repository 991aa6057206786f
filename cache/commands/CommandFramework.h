// The command framework of the cache catalogue: the two interfaces through
// which the cache database object drives its statements, and the templates
// every command class is made from.
//
//   CPreparedCommand<A>          prepared once per open, reused (the 56 reads)
//   CTransactedCommand<A>        created and run on one session (writes, and
//                                reads that run inside a write transaction)
//   CCreateTransactedCommand<A, C>
//                                statement text built from a container of ids
//                                (A's text holds one "%s"); nothing runs for an
//                                empty container
//   CBoundInListCommand<A>       the same with the ids bound, one marker each
//   CIDListQuery<A, C, &A::Id>   transacted read that collects one id per row
//   CNextIDCommand<A, R>         MAX(id) + 1, written into the record on Close
//   CRecordInsert<A, R>          binds the caller's record as it is at Execute
//   CRecordUpdate<A, R>          binds the copy made at construction
//   CMultiRowInsert<A, Row>      one INSERT per row of a vector
//
// Values a command binds are the fields of the command itself (it derives
// from its accessor): set them, then Execute; read rows with MoveFirst and
// MoveNext (S_OK, DB_S_ENDOFROWSET at the end, or a failure).
//
// A command shows nothing, raises nothing and never starts, commits or aborts
// a transaction; Execute returns the result code. The commands take no lock:
// they run under the cache database object's lock on its one connection.
#pragma once

#include "platform/db/Command.h"
#include "platform/db/DataSource.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using IDSet = std::set<uint32_t>;
using IDVector = std::vector<uint32_t>;

class IPreparedCommand {
public:
    virtual ~IPreparedCommand() = default;
    virtual HRESULT Prepare(CSession& session) = 0;
    virtual HRESULT Unprepare() = 0;
};

class ITransactedCommand {
public:
    virtual ~ITransactedCommand() = default;
    virtual HRESULT Execute(CSession& session) = 0;
    virtual void Close() = 0;
};

// Joins ids in container order: decimal, "," between, no blanks.
template <class C>
std::string JoinIDs(const C& ids)
{
    std::string list;
    list.reserve(ids.size() * 6);
    for (uint32_t id : ids) {
        if (!list.empty()) list += ',';
        list += std::to_string(id);
    }
    return list;
}

// The format with its one "%s" replaced by the list.
std::string FormatInList(std::string_view format, std::string_view list);
// count parameter markers: "?,?,?".
std::string BoundMarkers(size_t count);

template <class A>
class CPreparedCommand : public CCommand<A>, public IPreparedCommand {
public:
    HRESULT Prepare(CSession& session) override
    {
        HRESULT hr = this->CreateCommand(session, A::CommandText(), true, true);
        return FAILED(hr) ? hr : this->PrepareCommand();
    }
    HRESULT Unprepare() override { return this->UnprepareCommand(); }
};

template <class A>
class CTransactedCommand : public CCommand<A>, public ITransactedCommand {
public:
    CTransactedCommand() = default;
    HRESULT Execute(CSession& session) override { return this->Open(session); }
    void Close() override { this->CloseRowset(); }

protected:
    explicit CTransactedCommand(typename CCommand<A>::NoClear n) : CCommand<A>(n) {}
};

template <class A, class C>
class CCreateTransactedCommand : public CTransactedCommand<A> {
public:
    explicit CCreateTransactedCommand(const C* ids) : m_ids(ids) {}

    HRESULT Execute(CSession& session) override
    {
        // The container is read now: an earlier command of the same
        // transaction may have filled it.
        if (!m_ids || m_ids->empty()) return S_OK;
        return this->Open(session, FormatInList(A::CommandText(), JoinIDs(*m_ids)), false);
    }

protected:
    const C* m_ids;
};

// A read over a list of ids bound one to a marker: A's text holds one "%s"
// where the markers go, and A's parameter map binds m_IDs. Not prepared:
// Create builds the text for the number of ids, then the caller calls Run.
template <class A>
class CBoundInListCommand : public CCommand<A> {
public:
    // An empty list creates nothing and answers S_FALSE: run no statement.
    HRESULT Create(CSession& session, const IDVector& ids)
    {
        if (ids.empty()) return S_FALSE;
        this->m_IDs.assign(ids.begin(), ids.end());
        return this->CreateCommand(session, FormatInList(A::CommandText(), BoundMarkers(ids.size())), false);
    }
};

namespace cmddetail {
inline void Put(IDSet& ids, int32_t id) { ids.insert(static_cast<uint32_t>(id)); }
inline void Put(IDVector& ids, int32_t id) { ids.push_back(static_cast<uint32_t>(id)); }
}  // namespace cmddetail

// Transacted ID-list query: every row's id goes into the caller's container
// (a set: ascending, each once; a vector: in statement order). The result is
// that of the open, or the failure of a row fetch: the statement only runs as
// its rows are fetched, and a container left short must not reach the deletes
// queued after the query.
template <class A, class C, int32_t A::*Id>
class CIDListQuery : public CTransactedCommand<A> {
public:
    explicit CIDListQuery(C* ids) : m_ids(ids) {}

    HRESULT Execute(CSession& session) override
    {
        HRESULT hr = this->Open(session);
        if (FAILED(hr)) return hr;
        HRESULT row = this->MoveFirst();
        for (; row == S_OK; row = this->MoveNext()) cmddetail::Put(*m_ids, this->*Id);
        return FAILED(row) ? row : hr;
    }

private:
    C* m_ids;
};

// Next-id command: reads MAX(id) of a table in the writing transaction and, on
// Close, writes max + 1 (1 for an empty table) into the record and its child
// rows. A failed fetch is reported, never taken for an empty table.
// DB_E_DATAOVERFLOW, with its text kept on the session's data source: a new
// id would not be a positive 32-bit value.
inline HRESULT FailNoFreeID(CSession* session)
{
    return session && session->DataSource() ? session->DataSource()->Fail(DB_E_DATAOVERFLOW, "no free id left in the table")
                                            : DB_E_DATAOVERFLOW;
}

struct CMaxIDAccessorBase {
    int32_t m_Max;
    int32_t m_MaxStatus;
    QD_COLUMN_MAP(WithStatus(m_Max, m_MaxStatus))
};

template <class A, class R>
class CNextIDCommand : public CTransactedCommand<A> {
public:
    explicit CNextIDCommand(R* record) : m_record(record) {}

    HRESULT Execute(CSession& session) override
    {
        m_haveID = false;
        HRESULT hr = this->Open(session);
        if (FAILED(hr)) return hr;
        hr = this->MoveFirst();
        if (FAILED(hr)) return hr;
        int64_t next = 1;
        if (hr == S_OK && this->m_MaxStatus != DBSTATUS_S_ISNULL) next = int64_t{this->m_Max} + 1;
        if (next > INT32_MAX || next < 1) return FailNoFreeID(this->Session());
        m_newID = static_cast<int32_t>(next);
        m_haveID = true;
        return S_OK;
    }

    void Close() override
    {
        if (m_haveID && m_record) A::Assign(*m_record, m_newID);
        this->CloseRowset();
    }

    int32_t NewID() const { return m_newID; }

private:
    R* m_record;
    int32_t m_newID = 0;
    bool m_haveID = false;
};

// Runs a statement once per row of a vector; stops at the first failure.
template <class A, class Row>
class CMultiRowInsert : public ITransactedCommand {
public:
    explicit CMultiRowInsert(std::vector<Row>* rows) : m_rows(rows) {}

    HRESULT Execute(CSession& session) override
    {
        HRESULT hr = S_OK;
        if (!m_rows || m_rows->empty()) return hr;
        CCommand<A> cmd;
        hr = cmd.CreateCommand(session, A::CommandText(), true, true);
        for (size_t i = 0; SUCCEEDED(hr) && i < m_rows->size(); ++i) {
            static_cast<Row&>(cmd) = (*m_rows)[i];
            hr = cmd.Run();
        }
        return hr;
    }
    void Close() override {}

private:
    std::vector<Row>* m_rows;
};

namespace cmddetail {
template <class A>
concept HasStatus = requires(A& a) { a.SetStatus(); };

// A field of a command's parameter or column map (the command derives from
// R) and the field at the same place in another record; a field outside the
// record (a status) has none.
template <class R>
class CFieldPairs {
public:
    CFieldPairs(R& mapped, const R& other)
        : m_mapped(reinterpret_cast<char*>(&mapped)), m_other(reinterpret_cast<char*>(const_cast<R*>(&other)))
    {
    }

protected:
    template <class T>
    T* OtherOf(T& field) const
    {
        const std::ptrdiff_t offset = reinterpret_cast<char*>(&field) - m_mapped;
        if (offset < 0 || static_cast<size_t>(offset) + sizeof(T) > sizeof(R)) return nullptr;
        return reinterpret_cast<T*>(m_other + offset);
    }
    // The same for a text buffer of size bytes.
    char* OtherOfText(char* text, size_t size) const
    {
        const std::ptrdiff_t offset = text - m_mapped;
        if (offset < 0 || static_cast<size_t>(offset) + size > sizeof(R)) return nullptr;
        return m_other + offset;
    }

private:
    char* m_mapped;
    char* m_other;
};

// Walks a command's parameter or column map and copies each field it names
// between the command and another record: into the command's field (inward),
// or out of it. A text goes up to its terminator and gets one: a record's
// large buffers (an event's 32 KB agenda) are copied for what they hold, not
// whole. A field outside the record (a status) is left alone.
//
// Outward onto a record that holds an earlier row read the same way (each
// text zero past its terminator), overOld clears what the earlier text held
// past the new one's terminator: the record ends as a zeroed one that took
// the row, without the whole record being zeroed first.
template <class R>
class CBoundFieldCopier : CFieldPairs<R> {
public:
    CBoundFieldCopier(R& mapped, R& other, bool inward, bool overOld = false)
        : CFieldPairs<R>(mapped, other), m_inward(inward), m_overOld(overOld && !inward)
    {
    }

    template <class... F> void Params(F&&... fields) { (Copy(fields), ...); }
    template <class... F> void Columns(F&&... fields) { (Copy(fields), ...); }

private:
    template <class T>
        requires std::is_arithmetic_v<T>
    void Copy(T& field)
    {
        if (T* other = this->OtherOf(field)) (m_inward ? field : *other) = m_inward ? *other : field;
    }
    template <size_t N>
    void Copy(char (&text)[N])
    {
        auto* other = this->OtherOf(text);
        if (other == nullptr) return;
        char* to = m_inward ? text : *other;
        const char* from = m_inward ? *other : text;
        CopyText(to, from, N);
    }
    void Copy(DbBool flag) { Copy(flag.value); }
    void Copy(DbNullable value) { Copy(value.value); }
    void Copy(DbTextOrEmptyBlob value)
    {
        Copy(value.emptyBlob);
        char* other = this->OtherOfText(value.text, value.size);
        if (other == nullptr) return;
        char* to = m_inward ? value.text : other;
        const char* from = m_inward ? other : value.text;
        CopyText(to, from, value.size);
    }
    void CopyText(char* to, const char* from, size_t size) const
    {
        const size_t old = m_overOld ? BoundedTextLength(to, size) : 0;
        const size_t length = BoundedTextLength(from, size);
        std::memcpy(to, from, length);
        to[length] = '\0';
        if (old > length) std::memset(to + length + 1, 0, old - length);
    }

    bool m_inward;
    bool m_overOld;
};

// Binds a command's parameter map from another record: each field the map
// names inside R is bound from the record's field at its place, any other (a
// status) from the command's own. Nothing is copied: an event's 36 KB record
// is bound where it lies.
template <class R>
class CRecordParams : CFieldPairs<R> {
public:
    CRecordParams(CParamBinder& binder, R& mapped, const R& record) : CFieldPairs<R>(mapped, record), m_binder(binder)
    {
    }

    template <class... F> void Params(F&&... fields) { (m_binder.Bind(InRecord(fields)), ...); }

private:
    template <class T>
    T& InRecord(T& field) const
    {
        T* other = this->OtherOf(field);
        return other ? *other : field;
    }
    DbBool InRecord(DbBool flag) const { return {InRecord(flag.value)}; }
    DbNullable InRecord(DbNullable value) const { return {InRecord(value.value), InRecord(value.status)}; }
    DbTextOrEmptyBlob InRecord(DbTextOrEmptyBlob value) const
    {
        char* other = this->OtherOfText(value.text, value.size);
        return {other != nullptr ? other : value.text, value.size, InRecord(value.emptyBlob)};
    }

    CParamBinder& m_binder;
};

// The record's bound fields into the command (which derives from R).
template <class A, class R>
void CopyBoundFields(A& command, const R& record)
{
    CBoundFieldCopier<R> copier(static_cast<R&>(command), const_cast<R&>(record), true);
    command.BindParams(copier);
}

// The fields of the command's row (it derives from R) into the record; the
// bytes of a text past its terminator are left as they were (not the rest of
// a longer text that the command read before).
template <class A, class R>
void CopyColumnFields(A& command, R& record)
{
    CBoundFieldCopier<R> copier(static_cast<R&>(command), record, false);
    command.BindColumns(copier);
}
// The same onto a record that holds an earlier row read by this command (or
// is zeroed): the record ends as a zeroed one would after CopyColumnFields.
template <class A, class R>
void CopyColumnFieldsOver(A& command, R& record)
{
    CBoundFieldCopier<R> copier(static_cast<R&>(command), record, false, true);
    command.BindColumns(copier);
}
}  // namespace cmddetail

// Record insert: binds the caller's record as it stands when Execute runs, so
// an id that a next-id command of the same transaction wrote is inserted.
template <class A, class R>
class CRecordInsert : public CTransactedCommand<A> {
public:
    // What the statement binds is copied at every Execute, so the buffer is
    // not cleared first.
    explicit CRecordInsert(const R* record)
        : CTransactedCommand<A>(typename CCommand<A>::NoClear{}), m_record(record)
    {
    }

    HRESULT Execute(CSession& session) override
    {
        // A status is worked out from the command's own fields.
        if constexpr (cmddetail::HasStatus<A>) {
            cmddetail::CopyBoundFields(static_cast<A&>(*this), *m_record);
            this->SetStatus();
        }
        return this->OpenWith(session, [this](CParamBinder& binder) {
            cmddetail::CRecordParams<R> params(binder, static_cast<R&>(*this), *m_record);
            static_cast<A&>(*this).BindParams(params);
        });
    }

private:
    const R* m_record;
};

// Record update: copies the caller's record when constructed; later changes
// to the caller's record are not seen.
template <class A, class R>
class CRecordUpdate : public CTransactedCommand<A> {
public:
    explicit CRecordUpdate(const R& record) : CTransactedCommand<A>(typename CCommand<A>::NoClear{})
    {
        cmddetail::CopyBoundFields(static_cast<A&>(*this), record);
        if constexpr (cmddetail::HasStatus<A>) this->SetStatus();
    }
};

// A statement on one 32-bit key that the user writes into the command.
#define QD_KEY_STATEMENT(Class, Key, Text)                          \
    struct Class##Accessor {                                        \
        int32_t Key;                                                \
        QD_COMMAND_TEXT(Text)                                       \
        QD_PARAM_MAP(Key)                                           \
    };                                                              \
    class Class : public CTransactedCommand<Class##Accessor> {      \
    public:                                                         \
        Class() = default;                                          \
        explicit Class(int32_t key) { this->Key = key; }            \
    };

// A delete over a container of ids joined into the text.
#define QD_ID_SET_DELETE(Class, Container, Text)                    \
    struct Class##Accessor {                                        \
        QD_COMMAND_TEXT(Text)                                       \
    };                                                              \
    class Class : public CCreateTransactedCommand<Class##Accessor, Container> { \
        using CCreateTransactedCommand::CCreateTransactedCommand;   \
    };
