/*
 * Moves a label between three forms: the object, its byte stream and its LABELSBASE cache row. The
 * database methods build on ToRow and FromRow: a write fills a fresh row and hands it to the
 * database, a load goes the other way. Each of them calls Notify last, so a database call that
 * throws announces nothing.
 */
#include "model/Label.h"

#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "model/QDStream.h"
#include "model/ServiceLookup.h"
#include "model/StreamText.h"

CLabel::CLabel()
{
    m_serverName = CurrentServerName();
}

void CLabel::Read(IQDStream& stream)
{
    // The number is dropped, so a stream of any format is parsed by this one layout, which must
    // match Write field for field.
    stream.ReadLong();  // format
    m_uniqueID = stream.ReadLong();
    m_name = ReadStreamText(stream);
    m_red = stream.ReadLong();
    m_green = stream.ReadLong();
    m_blue = stream.ReadLong();
    m_revision = stream.ReadLongLong();
    m_deleted = stream.ReadBool();
}

void CLabel::Write(IQDStream& stream)
{
    stream.WriteLong(kFormatVersion);
    stream.WriteLong(m_uniqueID);
    WriteStreamText(stream, m_name);
    stream.WriteLong(m_red);
    stream.WriteLong(m_green);
    stream.WriteLong(m_blue);
    stream.WriteLongLong(m_revision);
    stream.WriteBool(m_deleted);
}

void CLabel::ToRow(LABELSBASE& row) const
{
    row = LABELSBASE{};
    row.LabelID = GetID();
    row.UniqueID = m_uniqueID;
    FindServerID(m_serverName, row.ServerID);  // 0 (NULL) when no server has the name
    CopyToBuffer(row.LabelName, sizeof row.LabelName, TruncateText(m_name, kMaxStoredNameLength));
    row.ColorRed = m_red;
    row.ColorGreen = m_green;
    row.ColorBlue = m_blue;
    // The column is a double, which holds every whole number exactly only up to 2^53:
    // 9007199254740993 would come back from FromRow as 9007199254740992.
    row.Revision = static_cast<double>(m_revision);
    row.Deleted = m_deleted ? 1 : 0;
    CopyToBuffer(row.ServerName, sizeof row.ServerName, m_serverName);
}

void CLabel::FromRow(const LABELSBASE& row)
{
    m_uniqueID = row.UniqueID;
    m_name = TextOfBuffer(row.LabelName, sizeof row.LabelName);
    m_red = row.ColorRed;
    m_green = row.ColorGreen;
    m_blue = row.ColorBlue;
    m_revision = static_cast<int64_t>(row.Revision);
    m_deleted = row.Deleted != 0;
    m_serverName = TextOfBuffer(row.ServerName, sizeof row.ServerName);
}

void CLabel::AddToDB(INativeDB& db)
{
    LABELSBASE row;
    ToRow(row);
    db.InsertLabel(row);
    // The id comes from the row after the insert and must be set before Notify, which passes
    // GetID() on.
    SetID(row.LabelID);
    Notify(NK_Added);
}

void CLabel::UpdateInDB(INativeDB& db)
{
    LABELSBASE row;
    ToRow(row);
    db.UpdateLabel(row);
    Notify(NK_Changed);
}

void CLabel::DeleteFromDB(INativeDB& db)
{
    db.DeleteLabel(GetID());
    Notify(NK_Deleted);
}

void CLabel::LoadFromDB(INativeDB& db)
{
    LABELSBASE row{};
    // A missing row throws before FromRow runs, so the label keeps the values it had.
    if (!db.GetLabel(GetID(), row))
        throw INativeDB::Cdb_error();
    FromRow(row);
    Notify(NK_Loaded);
}

bool CLabel::Equals(const CLabel& other) const
{
    return m_uniqueID == other.m_uniqueID && m_serverName == other.m_serverName;
}

void CLabel::CopyFrom(const CLabel& other)
{
    m_deleted = other.m_deleted;
    m_name = other.m_name;
    m_serverName = other.m_serverName;
    m_red = other.m_red;
    m_green = other.m_green;
    m_blue = other.m_blue;
    m_revision = other.m_revision;
}
