// CLabel: an event label with a colour, defined by a server and cached
// locally (table "Labels").
//
// Stream form (little-endian):
//   int32 2 (format, skipped on read); int32 UniqueID;
//   int32 n, n bytes LabelName; int32 ColorRed, ColorGreen, ColorBlue;
//   int64 Revision; bool Deleted.
// The server name is not streamed: a new label takes the current identity's
// server, a loaded one the server of its row.
#pragma once

#include <cstdint>
#include <string>

#include "model/NotifyingDBObject.h"
#include "model/PersistentObject.h"
#include "model/Streamable.h"

struct LABELSBASE;

class CLabel : public CPersistentObject, public CNotifyingDBObject, public IStreamable {
public:
    static constexpr int32_t kFormatVersion = 2;
    static constexpr size_t kMaxStoredNameLength = 254;

    CLabel();

    DBObjectType GetObjectType() const override { return DBOT_Label; }
    void AddToDB(INativeDB& db) override;
    void DeleteFromDB(INativeDB& db) override;
    // Throws INativeDB::Cdb_error (empty message) when the row is missing.
    void LoadFromDB(INativeDB& db) override;
    void UpdateInDB(INativeDB& db) override;

    // A negative or oversized name length throws ArchiveError(badLength);
    // fields read before it keep their new values.
    void Read(IQDStream& stream) override;
    void Write(IQDStream& stream) override;

    void ToRow(LABELSBASE& row) const;
    void FromRow(const LABELSBASE& row);

    // Same UniqueID on the same server (exact comparison).
    bool Equals(const CLabel& other) const;
    // Takes everything but the object id and UniqueID.
    void CopyFrom(const CLabel& other);

    int32_t GetUniqueID() const { return m_uniqueID; }
    void SetUniqueID(int32_t id) { m_uniqueID = id; }
    const std::string& GetLabelName() const { return m_name; }
    void SetLabelName(std::string name) { m_name = std::move(name); }
    const std::string& GetServerName() const { return m_serverName; }
    void SetServerName(std::string name) { m_serverName = std::move(name); }
    int64_t GetRevision() const { return m_revision; }
    void SetRevision(int64_t revision) { m_revision = revision; }
    int32_t GetColorRed() const { return m_red; }
    int32_t GetColorGreen() const { return m_green; }
    int32_t GetColorBlue() const { return m_blue; }
    void SetColor(int32_t red, int32_t green, int32_t blue)
    {
        m_red = red;
        m_green = green;
        m_blue = blue;
    }
    bool IsDeleted() const { return m_deleted; }
    void SetDeleted(bool deleted) { m_deleted = deleted; }

private:
    int32_t m_uniqueID = 0;
    std::string m_name;
    std::string m_serverName;
    int64_t m_revision = 0;
    int32_t m_red = 0;
    int32_t m_green = 0;
    int32_t m_blue = 0;
    bool m_deleted = false;
};
