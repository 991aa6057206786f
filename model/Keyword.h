// CKeyword: a keyword that events can carry, defined by a server and cached
// locally (table "Keywords").
//
// Stream form (little-endian):
//   int32 2 (format, skipped on read); int32 UniqueID;
//   int32 n, n bytes KeywordName; int64 Revision; bool Deleted.
// The server name is not streamed: a new keyword takes the current
// identity's server, a loaded one the server of its row.
#pragma once

#include <cstdint>
#include <string>

#include "model/NotifyingDBObject.h"
#include "model/PersistentObject.h"
#include "model/Streamable.h"

struct KEYWORDSBASE;

class CKeyword : public CPersistentObject, public CNotifyingDBObject, public IStreamable {
public:
    static constexpr int32_t kFormatVersion = 2;
    static constexpr size_t kMaxStoredNameLength = 254;

    CKeyword();

    DBObjectType GetObjectType() const override { return DBOT_Keyword; }
    void AddToDB(INativeDB& db) override;
    void DeleteFromDB(INativeDB& db) override;
    // Throws INativeDB::Cdb_error (empty message) when the row is missing.
    void LoadFromDB(INativeDB& db) override;
    void UpdateInDB(INativeDB& db) override;

    // A negative or oversized name length throws ArchiveError(badLength);
    // fields read before it keep their new values.
    void Read(IQDStream& stream) override;
    void Write(IQDStream& stream) override;

    void ToRow(KEYWORDSBASE& row) const;
    void FromRow(const KEYWORDSBASE& row);

    // Same UniqueID on the same server (exact comparison).
    bool Equals(const CKeyword& other) const;

    int32_t GetUniqueID() const { return m_uniqueID; }
    void SetUniqueID(int32_t id) { m_uniqueID = id; }
    const std::string& GetKeywordName() const { return m_name; }
    void SetKeywordName(std::string name) { m_name = std::move(name); }
    const std::string& GetServerName() const { return m_serverName; }
    void SetServerName(std::string name) { m_serverName = std::move(name); }
    int64_t GetRevision() const { return m_revision; }
    void SetRevision(int64_t revision) { m_revision = revision; }
    bool IsDeleted() const { return m_deleted; }
    void SetDeleted(bool deleted) { m_deleted = deleted; }

private:
    int32_t m_uniqueID = 0;
    std::string m_name;
    std::string m_serverName;
    int64_t m_revision = 0;
    bool m_deleted = false;
};
