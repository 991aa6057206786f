/*
 * Moves a keyword between its stream form, its fields and a row of the local cache. Saving goes
 * through ToRow and loading through FromRow, and each database method notifies only after its
 * database call has returned, so a call that throws announces nothing. Loading, updating and
 * deleting identify the row by the object's ID, which must therefore be set beforehand.
 */
#include "model/Keyword.h"

#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "model/QDStream.h"
#include "model/ServiceLookup.h"
#include "model/StreamText.h"

CKeyword::CKeyword()
{
    m_serverName = CurrentServerName();
}

void CKeyword::Read(IQDStream& stream)
{
    // Read only to move past it: whatever the number is, the same layout is expected to follow.
    stream.ReadLong();  // format
    m_uniqueID = stream.ReadLong();
    m_name = ReadStreamText(stream);
    m_revision = stream.ReadLongLong();
    m_deleted = stream.ReadBool();
}

void CKeyword::Write(IQDStream& stream)
{
    stream.WriteLong(kFormatVersion);
    stream.WriteLong(m_uniqueID);
    WriteStreamText(stream, m_name);
    stream.WriteLongLong(m_revision);
    stream.WriteBool(m_deleted);
}

void CKeyword::ToRow(KEYWORDSBASE& row) const
{
    // AddToDB and UpdateInDB pass a row they have not filled, so this also clears any field not
    // set below.
    row = KEYWORDSBASE{};
    row.KeywordID = GetID();
    row.UniqueID = m_uniqueID;
    FindServerID(m_serverName, row.ServerID);  // 0 (NULL) when no server has the name
    CopyToBuffer(row.KeywordName, sizeof row.KeywordName, TruncateText(m_name, kMaxStoredNameLength));
    // A double holds whole numbers exactly up to 2^53; larger revisions may be rounded.
    row.Revision = static_cast<double>(m_revision);
    row.Deleted = m_deleted ? 1 : 0;
    CopyToBuffer(row.ServerName, sizeof row.ServerName, m_serverName);
}

void CKeyword::FromRow(const KEYWORDSBASE& row)
{
    m_uniqueID = row.UniqueID;
    m_name = TextOfBuffer(row.KeywordName, sizeof row.KeywordName);
    m_revision = static_cast<int64_t>(row.Revision);
    m_deleted = row.Deleted != 0;
    m_serverName = TextOfBuffer(row.ServerName, sizeof row.ServerName);
}

void CKeyword::AddToDB(INativeDB& db)
{
    KEYWORDSBASE row;
    ToRow(row);
    db.InsertKeyword(row);
    // The new ID is taken back from the row before Notify, so that listeners find it already set.
    SetID(row.KeywordID);
    Notify(NK_Added);
}

void CKeyword::UpdateInDB(INativeDB& db)
{
    KEYWORDSBASE row;
    ToRow(row);
    db.UpdateKeyword(row);
    Notify(NK_Changed);
}

void CKeyword::DeleteFromDB(INativeDB& db)
{
    db.DeleteKeyword(GetID());
    Notify(NK_Deleted);
}

void CKeyword::LoadFromDB(INativeDB& db)
{
    KEYWORDSBASE row{};
    if (!db.GetKeyword(GetID(), row))
        throw INativeDB::Cdb_error();
    FromRow(row);
    Notify(NK_Loaded);
}

bool CKeyword::Equals(const CKeyword& other) const
{
    return m_uniqueID == other.m_uniqueID && m_serverName == other.m_serverName;
}
