// The parts of servers' copies that the cache's own tables cannot hold
// (KeptPart, RowRecords.h): one row a part, by the kind and local id of the
// event or contact it belongs to. The table stands beside the cache's own
// (the structure check knows nothing of it) and is made by the first store
// that keeps a part; a file without it has kept none.
//
// Each part carries the revision its object had when this build last knew
// the part to be the server's (Revision): a build that knows nothing of the
// table can store a newer copy of the object, or its own change, and leave
// the parts behind; they are then read no more, as are parts without one
// (written by a build that did not stamp them).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cache/commands/CommandFramework.h"
#include "cache/commands/RowRecords.h"
#include "platform/db/Statement.h"

inline constexpr const char* kCreateServerKeptTable =
    "CREATE TABLE IF NOT EXISTS ServerKept(Kind SMALLINT NOT NULL, OwnerID INTEGER NOT NULL,"
    " Part VARCHAR(32) NOT NULL, Bytes MEMO NOT NULL, Revision INTEGER)";
inline constexpr const char* kCreateServerKeptIndex =
    "CREATE INDEX IF NOT EXISTS ServerKept_Owner_IDX ON ServerKept(Kind, OwnerID)";
// A table made before the parts were stamped gets the column; its parts
// stay without one.
inline constexpr const char* kAddServerKeptRevision = "ALTER TABLE ServerKept ADD COLUMN Revision INTEGER";

// The query of a kind of owner's revision by its id.
inline std::string KeptOwnerRevision(int16_t kind)
{
    return kind == kKeptOfEvent ? "SELECT Revision FROM Events WHERE EventID = ?"
                                : "SELECT Revision FROM Contacts WHERE ContactID = ?";
}

// Replaces the kept parts of one object with those of its record, stamped
// with the record's revision. A write without parts (a change made here, a
// revision stored on its own) carries the stamp of parts that were current
// over to the revision written: run it before the command that writes the
// row. Ids given out again (the top of a table) may find parts of a removed
// object: a new object's store clears them; run it after the command that
// numbers the record.
class CReplaceKeptParts : public ITransactedCommand {
public:
    // table: whether the file has the table; fresh: a new object.
    CReplaceKeptParts(int16_t kind, const int32_t& ownerID, const std::optional<std::vector<KeptPart>>& parts,
                      const int32_t& revision, bool table, bool fresh)
        : m_kind(kind), m_ownerID(ownerID), m_parts(parts), m_revision(revision), m_table(table), m_fresh(fresh)
    {
    }

    HRESULT Execute(CSession& session) override
    {
        if (!m_table) return S_OK;
        if (!m_parts && !m_fresh) {
            CStatement carry;
            HRESULT hr = carry.Prepare(session, "UPDATE ServerKept SET Revision = ? WHERE Kind = ? AND OwnerID = ?"
                                                " AND Revision = (" + KeptOwnerRevision(m_kind) + ")");
            if (FAILED(hr)) return hr;
            carry.BindAll(int64_t{m_revision}, int64_t{m_kind}, m_ownerID, m_ownerID);
            return carry.Execute();
        }
        CStatement clear;
        HRESULT hr = clear.Prepare(session, "DELETE FROM ServerKept WHERE Kind = ? AND OwnerID = ?");
        if (FAILED(hr)) return hr;
        clear.BindAll(int64_t{m_kind}, m_ownerID);
        hr = clear.Execute();
        if (FAILED(hr) || !m_parts || m_parts->empty()) return hr;
        CStatement insert;
        hr = insert.Prepare(session,
                            "INSERT INTO ServerKept(Kind, OwnerID, Part, Bytes, Revision) VALUES (?,?,?,?,?)");
        for (const KeptPart& part : *m_parts) {
            if (FAILED(hr)) return hr;
            hr = insert.Reset();
            if (FAILED(hr)) return hr;
            insert.BindAll(int64_t{m_kind}, m_ownerID, part.Part, part.Bytes, int64_t{m_revision});
            hr = insert.Execute();
        }
        return hr;
    }
    void Close() override {}

private:
    int16_t m_kind;
    const int32_t& m_ownerID;
    const std::optional<std::vector<KeptPart>>& m_parts;
    const int32_t& m_revision;
    bool m_table;
    bool m_fresh;
};
