// CCustomField: the name a server gives to one numbered custom field, of
// contacts (type 0, numbers 1 to 10) or of events (type 1, numbers 1 and 2);
// cached locally (table "CustomFields"). The object id is the field number.
//
// Stream form (little-endian):
//   int32 2 (format, skipped on read); int32 FieldNumber;
//   15 bytes FieldName (zero-padded, no terminator when full);
//   int64 Revision; int16 FieldType.
// The server name is not streamed: a new definition takes the current
// identity's server, a loaded one the server it was looked up with.
#pragma once

#include <cstdint>
#include <string>

#include "model/NotifyingDBObject.h"
#include "model/PersistentObject.h"
#include "model/Streamable.h"

struct CUSTOMFIELDSBASE;

class CCustomField : public CPersistentObject, public CNotifyingDBObject, public IStreamable {
public:
    static constexpr int32_t kFormatVersion = 2;
    static constexpr size_t kStreamNameWidth = 15;
    static constexpr size_t kMaxStoredNameLength = 14;
    enum FieldKind : int16_t { contactField = 0, eventField = 1 };

    CCustomField();
    // The definition to look up or store: number, type and server.
    CCustomField(int16_t fieldNumber, int16_t fieldType, std::string serverName);

    DBObjectType GetObjectType() const override { return DBOT_CustomField; }
    // Insert and update need the id of a stored server of the definition's
    // name: without one they throw INativeDB::Cdb_error and write nothing.
    void AddToDB(INativeDB& db) override;
    // Definitions are never deleted through the object: does nothing.
    void DeleteFromDB(INativeDB& db) override;
    // Looks up (number, type, server name); INativeDB::Cdb_error (empty
    // message) when the cache lacks it.
    void LoadFromDB(INativeDB& db) override;
    void UpdateInDB(INativeDB& db) override;

    // Sets the object id to the field number read.
    void Read(IQDStream& stream) override;
    void Write(IQDStream& stream) override;

    // False when no stored server has the definition's server name; the row
    // then lacks its ServerID.
    bool ToRow(CUSTOMFIELDSBASE& row) const;
    // The number is the object id and is not taken from the row.
    void FromRow(const CUSTOMFIELDSBASE& row);

    // Same number, same type, same server (exact comparison).
    bool Equals(const CCustomField& other) const;

    int32_t GetFieldNumber() const { return GetID(); }
    void SetFieldNumber(int32_t number) { SetID(number); }
    const std::string& GetFieldName() const { return m_name; }
    void SetFieldName(std::string name) { m_name = std::move(name); }
    const std::string& GetServerName() const { return m_serverName; }
    void SetServerName(std::string name) { m_serverName = std::move(name); }
    int16_t GetFieldType() const { return m_fieldType; }
    void SetFieldType(int16_t type) { m_fieldType = type; }
    int64_t GetRevision() const { return m_revision; }
    void SetRevision(int64_t revision) { m_revision = revision; }

private:
    std::string m_name;
    std::string m_serverName;
    int16_t m_fieldType = 0;
    int64_t m_revision = 0;
};
