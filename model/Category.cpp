/*
 * Moves a contact category between three forms: the fields in memory, the server's stream and the
 * cache row. The database methods go through ToRow and FromRow and send their notice after the
 * store call has returned, so a call that throws sends none. Neither stream method touches the
 * server name; the constructor sets it, and a row or a copy replaces it.
 */
#include "model/Category.h"

#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "model/QDStream.h"
#include "model/ServiceLookup.h"
#include "model/StreamText.h"

CCategory::CCategory()
{
    m_serverName = CurrentServerName();
}

void CCategory::Read(IQDStream& stream)
{
    // Read to move past it; the layout below is assumed whatever the value.
    stream.ReadLong();  // format
    m_uniqueID = stream.ReadLong();
    m_isDefault = stream.ReadBool();
    m_name = ReadFixedText(stream, kStreamNameWidth);
    m_revision = stream.ReadLongLong();
    m_deleted = stream.ReadBool();
}

void CCategory::Write(IQDStream& stream)
{
    stream.WriteLong(kFormatVersion);
    stream.WriteLong(m_uniqueID);
    stream.WriteBool(m_isDefault);
    WriteFixedText(stream, m_name, kStreamNameWidth);
    stream.WriteLongLong(m_revision);
    stream.WriteBool(m_deleted);
}

void CCategory::ToRow(CATEGORIESBASE& row) const
{
    row = CATEGORIESBASE{};
    row.CategoryID = GetID();
    row.UniqueID = m_uniqueID;
    FindServerID(m_serverName, row.ServerID);  // 0 (NULL) when no server has the name
    CopyToBuffer(row.CategoryName, sizeof row.CategoryName, TruncateText(m_name, kMaxStoredNameLength));
    row.IsDefault = m_isDefault ? 1 : 0;
    // A double holds whole numbers exactly up to 2^53.
    row.Revision = static_cast<double>(m_revision);
    row.Deleted = m_deleted ? 1 : 0;
    CopyToBuffer(row.ServerName, sizeof row.ServerName, m_serverName);
}

void CCategory::FromRow(const CATEGORIESBASE& row)
{
    m_uniqueID = row.UniqueID;
    m_name = TextOfBuffer(row.CategoryName, sizeof row.CategoryName);
    m_isDefault = row.IsDefault != 0;
    m_revision = static_cast<int64_t>(row.Revision);
    m_deleted = row.Deleted != 0;
    m_serverName = TextOfBuffer(row.ServerName, sizeof row.ServerName);
}

void CCategory::AddToDB(INativeDB& db)
{
    CATEGORIESBASE row;
    ToRow(row);
    db.InsertCategory(row);
    // The id comes out of the row after the insert and is set before the notice, so that listeners
    // see it.
    SetID(row.CategoryID);
    Notify(NK_Added);
}

void CCategory::UpdateInDB(INativeDB& db)
{
    CATEGORIESBASE row;
    ToRow(row);
    db.UpdateCategory(row);
    Notify(NK_Changed);
}

void CCategory::DeleteFromDB(INativeDB& db)
{
    db.DeleteCategory(GetID());
    Notify(NK_Deleted);
}

void CCategory::LoadFromDB(INativeDB& db)
{
    CATEGORIESBASE row{};
    // Thrown before FromRow, so the fields stay as they were.
    if (!db.GetCategory(GetID(), row))
        throw INativeDB::Cdb_error();
    FromRow(row);
    Notify(NK_Loaded);
}

bool CCategory::Equals(const CCategory& other) const
{
    return m_uniqueID == other.m_uniqueID && m_serverName == other.m_serverName;
}

void CCategory::CopyFrom(const CCategory& other)
{
    m_isDefault = other.m_isDefault;
    m_deleted = other.m_deleted;
    m_name = other.m_name;
    m_serverName = other.m_serverName;
    m_revision = other.m_revision;
}
