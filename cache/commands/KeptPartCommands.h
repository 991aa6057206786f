// The parts of servers' copies that the cache's own tables cannot hold
// (KeptPart, RowRecords.h): one row a part, by the kind and local id of the
// event or contact it belongs to. The table stands beside the cache's own
// (the structure check knows nothing of it) and is made by the first store
// that keeps a part; a file without it has kept none.
#pragma once

#include <optional>
#include <vector>

#include "cache/commands/CommandFramework.h"
#include "cache/commands/RowRecords.h"
#include "platform/db/Statement.h"

inline constexpr const char* kCreateServerKeptTable =
    "CREATE TABLE IF NOT EXISTS ServerKept(Kind SMALLINT NOT NULL, OwnerID INTEGER NOT NULL,"
    " Part VARCHAR(32) NOT NULL, Bytes MEMO NOT NULL)";
inline constexpr const char* kCreateServerKeptIndex =
    "CREATE INDEX IF NOT EXISTS ServerKept_Owner_IDX ON ServerKept(Kind, OwnerID)";

// Replaces the kept parts of one object with those of its record. Ids given
// out again (the top of a table) may find parts of a removed object: a new
// object's store clears them. Run after the command that numbers the record.
class CReplaceKeptParts : public ITransactedCommand {
public:
    // table: whether the file has the table; fresh: a new object.
    CReplaceKeptParts(int16_t kind, const int32_t& ownerID, const std::optional<std::vector<KeptPart>>& parts,
                      bool table, bool fresh)
        : m_kind(kind), m_ownerID(ownerID), m_parts(parts), m_table(table), m_fresh(fresh)
    {
    }

    HRESULT Execute(CSession& session) override
    {
        if (!m_table || (!m_parts && !m_fresh)) return S_OK;
        CStatement clear;
        HRESULT hr = clear.Prepare(session, "DELETE FROM ServerKept WHERE Kind = ? AND OwnerID = ?");
        if (FAILED(hr)) return hr;
        clear.BindAll(int64_t{m_kind}, m_ownerID);
        hr = clear.Execute();
        if (FAILED(hr) || !m_parts || m_parts->empty()) return hr;
        CStatement insert;
        hr = insert.Prepare(session, "INSERT INTO ServerKept(Kind, OwnerID, Part, Bytes) VALUES (?,?,?,?)");
        for (const KeptPart& part : *m_parts) {
            if (FAILED(hr)) return hr;
            hr = insert.Reset();
            if (FAILED(hr)) return hr;
            insert.BindAll(int64_t{m_kind}, m_ownerID, part.Part, part.Bytes);
            hr = insert.Execute();
        }
        return hr;
    }
    void Close() override {}

private:
    int16_t m_kind;
    const int32_t& m_ownerID;
    const std::optional<std::vector<KeptPart>>& m_parts;
    bool m_table;
    bool m_fresh;
};
