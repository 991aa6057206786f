// CCategory: a category of contacts, defined by a server and cached locally
// (table "Categories").
//
// Stream form (little-endian):
//   int32 2 (format, skipped on read); int32 UniqueID; bool IsDefault;
//   25 bytes CategoryName (zero-padded, no terminator when full);
//   int64 Revision; bool Deleted.
// The server name is not streamed: a new category takes the current
// identity's server, a loaded one the server of its row.
#pragma once

#include <cstdint>
#include <string>

#include "model/NotifyingDBObject.h"
#include "model/PersistentObject.h"
#include "model/Streamable.h"

struct CATEGORIESBASE;

class CCategory : public CPersistentObject, public CNotifyingDBObject, public IStreamable {
public:
    static constexpr int32_t kFormatVersion = 2;
    static constexpr size_t kStreamNameWidth = 25;
    static constexpr size_t kMaxStoredNameLength = 24;

    CCategory();

    DBObjectType GetObjectType() const override { return DBOT_Category; }
    void AddToDB(INativeDB& db) override;
    void DeleteFromDB(INativeDB& db) override;
    // Throws INativeDB::Cdb_error (empty message) when the row is missing.
    void LoadFromDB(INativeDB& db) override;
    void UpdateInDB(INativeDB& db) override;

    void Read(IQDStream& stream) override;
    void Write(IQDStream& stream) override;

    void ToRow(CATEGORIESBASE& row) const;
    void FromRow(const CATEGORIESBASE& row);

    // Same UniqueID on the same server (exact comparison).
    bool Equals(const CCategory& other) const;
    // Takes everything but the object id and UniqueID.
    void CopyFrom(const CCategory& other);

    int32_t GetUniqueID() const { return m_uniqueID; }
    void SetUniqueID(int32_t id) { m_uniqueID = id; }
    const std::string& GetCategoryName() const { return m_name; }
    void SetCategoryName(std::string name) { m_name = std::move(name); }
    const std::string& GetServerName() const { return m_serverName; }
    void SetServerName(std::string name) { m_serverName = std::move(name); }
    bool IsDefault() const { return m_isDefault; }
    void SetDefault(bool isDefault) { m_isDefault = isDefault; }
    int64_t GetRevision() const { return m_revision; }
    void SetRevision(int64_t revision) { m_revision = revision; }
    bool IsDeleted() const { return m_deleted; }
    void SetDeleted(bool deleted) { m_deleted = deleted; }

private:
    int32_t m_uniqueID = 0;
    std::string m_name;
    std::string m_serverName;
    bool m_isDefault = false;
    int64_t m_revision = 0;
    bool m_deleted = false;
};
