#include "model/CustomField.h"

#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "model/QDStream.h"
#include "model/ServiceLookup.h"
#include "model/StreamText.h"

CCustomField::CCustomField()
{
    m_serverName = CurrentServerName();
}

CCustomField::CCustomField(int16_t fieldNumber, int16_t fieldType, std::string serverName)
    : m_serverName(std::move(serverName)), m_fieldType(fieldType)
{
    SetID(fieldNumber);
}

void CCustomField::Read(IQDStream& stream)
{
    stream.ReadLong();  // format
    SetID(stream.ReadLong());
    m_name = ReadFixedText(stream, kStreamNameWidth);
    m_revision = stream.ReadLongLong();
    m_fieldType = stream.ReadShort();
}

void CCustomField::Write(IQDStream& stream)
{
    stream.WriteLong(kFormatVersion);
    stream.WriteLong(GetID());
    WriteFixedText(stream, m_name, kStreamNameWidth);
    stream.WriteLongLong(m_revision);
    stream.WriteShort(m_fieldType);
}

bool CCustomField::ToRow(CUSTOMFIELDSBASE& row) const
{
    row = CUSTOMFIELDSBASE{};
    row.FieldNumber = static_cast<int16_t>(GetID());
    row.FieldType = m_fieldType;
    CopyToBuffer(row.FieldName, sizeof row.FieldName, TruncateText(m_name, kMaxStoredNameLength));
    row.Revision = static_cast<double>(m_revision);
    CopyToBuffer(row.ServerName, sizeof row.ServerName, m_serverName);
    return FindServerID(m_serverName, row.ServerID);
}

void CCustomField::FromRow(const CUSTOMFIELDSBASE& row)
{
    m_name = TextOfBuffer(row.FieldName, sizeof row.FieldName);
    m_fieldType = row.FieldType;
    m_revision = static_cast<int64_t>(row.Revision);
    std::string serverName = TextOfBuffer(row.ServerName, sizeof row.ServerName);
    if (!serverName.empty())  // a read that does not join Servers leaves it empty
        m_serverName = std::move(serverName);
}

void CCustomField::AddToDB(INativeDB& db)
{
    CUSTOMFIELDSBASE row;
    // The table's key includes the server: a definition of no stored server
    // would be stored under none and never be found again.
    if (!ToRow(row))
        throw INativeDB::Cdb_error("Can't find server");
    db.InsertCustomField(row);
    Notify(NK_Added);
}

void CCustomField::UpdateInDB(INativeDB& db)
{
    CUSTOMFIELDSBASE row;
    if (!ToRow(row))
        throw INativeDB::Cdb_error("Can't find server");
    db.UpdateCustomField(row);
    Notify(NK_Changed);
}

void CCustomField::DeleteFromDB(INativeDB&)
{
}

void CCustomField::LoadFromDB(INativeDB& db)
{
    CUSTOMFIELDSBASE row{};
    if (!db.GetCustomFieldByNumberAndServerName(static_cast<int16_t>(GetID()), m_fieldType, m_serverName, row))
        throw INativeDB::Cdb_error();
    FromRow(row);
    Notify(NK_Loaded);
}

bool CCustomField::Equals(const CCustomField& other) const
{
    return GetID() == other.GetID() && m_fieldType == other.m_fieldType && m_serverName == other.m_serverName;
}
