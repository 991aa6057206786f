/*
 * Holds the rights that an owner gives a grantee and carries them to and from a stream and a cache
 * row. The object and the stream name both as users, while the row stores schedule name ids, so
 * ToRow and FromRow translate through the schedule server and throw when a name is not found. The
 * database methods that use a row go through these two, so a failed translation stops an insert or
 * update before it starts, and Notify is not reached.
 */
#include "model/PermissionSlip.h"

#include <atomic>

#include "cache/NativeDB.h"
#include "cache/ScheduleServer.h"
#include "cache/commands/RowRecords.h"
#include "model/AutoPtr.h"
#include "model/QDStream.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"

namespace {

// Read when a slip is constructed, so changing a default leaves existing slips as they are.
// Atomic, so threads can set and read it without a lock.
std::atomic<uint32_t> s_defaultRights{0};
std::atomic<uint32_t> s_defaultMoreFlags{0};

const char kNoScheduleName[] = "Can't find schedule name";

int32_t NameIDOf(IScheduleServer& server, const CUser& user)
{
    int32_t id = 0;
    if (!server.FindNameID(user.GetName(), user.GetServer(), id))
        throw INativeDB::Cdb_error(kNoScheduleName);
    return id;
}

CUser UserOfName(IScheduleServer& server, int32_t nameID)
{
    // Holds the schedule name until the user has been copied out as the return value.
    TAutoPtr<CScheduleName> name;
    name.Reset(server.FindName(nameID));
    if (name == nullptr)
        throw INativeDB::Cdb_error(kNoScheduleName);
    return name->GetUser();
}

}  // namespace

CPermissionSlip::CPermissionSlip() : m_rights(s_defaultRights), m_moreFlags(s_defaultMoreFlags) {}

// Delegates so that slips built from names also get the check for owner and grantee being the
// same.
CPermissionSlip::CPermissionSlip(const std::string& ownerName, const std::string& granteeName)
    : CPermissionSlip(CUser(ownerName), CUser(granteeName))
{
}

CPermissionSlip::CPermissionSlip(const CUser& owner, const CUser& grantee)
    : m_owner(owner), m_grantee(grantee), m_rights(s_defaultRights), m_moreFlags(s_defaultMoreFlags)
{
    // Added on top of the defaults: with default rights 0, a user's slip for himself holds exactly
    // kOwnRights. Read and FromRow do not repeat this step and take the rights as they come.
    if (m_owner == m_grantee)
        m_rights |= kOwnRights;
}

void CPermissionSlip::SetDefaultRights(uint32_t rights)
{
    s_defaultRights = rights;
}

uint32_t CPermissionSlip::GetDefaultRights()
{
    return s_defaultRights;
}

void CPermissionSlip::SetDefaultMoreFlags(uint32_t flags)
{
    s_defaultMoreFlags = flags;
}

uint32_t CPermissionSlip::GetDefaultMoreFlags()
{
    return s_defaultMoreFlags;
}

// The unique id, the second flag word and the time of change do not count: slips that differ only
// there are equal.
bool CPermissionSlip::operator==(const CPermissionSlip& other) const
{
    return m_rights == other.m_rights && m_grantee == other.m_grantee && m_owner == other.m_owner;
}

bool CPermissionSlip::CanEditAnyEventPart() const
{
    constexpr uint32_t kEventParts = RIGHT_EditEventTime | RIGHT_EditEventTitle | RIGHT_EditEventNames |
                                     RIGHT_EditEventLabel | RIGHT_EditEventKeyword | RIGHT_EditEventAgenda |
                                     RIGHT_EditEventWebLink | RIGHT_EditEventContacts |
                                     RIGHT_EditEventCustomFields | RIGHT_WebAvailable;
    // Edit rights are not enough by themselves: without RIGHT_ViewEvents the answer is false.
    return Has(RIGHT_ViewEvents) && Has(kEventParts);
}

void CPermissionSlip::Read(IQDStream& stream)
{
    stream.ReadLong();  // format
    m_uniqueID = stream.ReadLong();
    m_owner.Read(stream);
    m_grantee.Read(stream);
    // The stream carries signed values and the casts keep the bits: 0x80000000 is written as
    // -2147483648 and read back as 0x80000000.
    m_rights = static_cast<uint32_t>(stream.ReadLong());
    m_moreFlags = static_cast<uint32_t>(stream.ReadLong());
    m_lastChanged = stream.ReadLongLong();
}

void CPermissionSlip::Write(IQDStream& stream)
{
    stream.WriteLong(kFormatVersion);
    stream.WriteLong(m_uniqueID);
    m_owner.Write(stream);
    m_grantee.Write(stream);
    stream.WriteLong(static_cast<int32_t>(m_rights));
    stream.WriteLong(static_cast<int32_t>(m_moreFlags));
    stream.WriteLongLong(m_lastChanged);
}

void CPermissionSlip::ToRow(PERMISSIONSBASE& row) const
{
    IScheduleServer& server = TheScheduleServer();
    row = PERMISSIONSBASE{};
    row.PermissionID = GetID();
    row.UniqueID = m_uniqueID;
    row.PermissionFlags = static_cast<int32_t>(m_rights);
    row.MoreFlags = static_cast<int32_t>(m_moreFlags);
    row.LastChanged = static_cast<double>(m_lastChanged);
    // Either look-up can throw and leave the row partly filled, so a caller must not use the row
    // after that.
    row.OwnerID = NameIDOf(server, m_owner);
    row.ResourceID = NameIDOf(server, m_grantee);
}

void CPermissionSlip::FromRow(const PERMISSIONSBASE& row)
{
    // A slip whose owner or grantee is gone is of no use: refuse it whole.
    IScheduleServer& server = TheScheduleServer();
    // Both look-ups come before the first assignment, so a throw leaves the slip's old values in
    // place.
    const CUser owner = UserOfName(server, row.OwnerID);
    const CUser grantee = UserOfName(server, row.ResourceID);
    m_uniqueID = row.UniqueID;
    m_rights = static_cast<uint32_t>(row.PermissionFlags);
    m_moreFlags = static_cast<uint32_t>(row.MoreFlags);
    m_lastChanged = static_cast<int64_t>(row.LastChanged);
    m_owner = owner;
    m_grantee = grantee;
}

void CPermissionSlip::AddToDB(INativeDB& db)
{
    PERMISSIONSBASE row;
    ToRow(row);
    db.InsertPermission(row);
    // Taken from the row after the insert; Notify then announces the slip under this id.
    SetID(row.PermissionID);
    Notify(NK_Added);
}

void CPermissionSlip::UpdateInDB(INativeDB& db)
{
    PERMISSIONSBASE row;
    ToRow(row);
    db.UpdatePermission(row);
    Notify(NK_Changed);
}

void CPermissionSlip::DeleteFromDB(INativeDB& db)
{
    db.DeletePermission(GetID());
    Notify(NK_Deleted);
}

void CPermissionSlip::LoadFromDB(INativeDB& db)
{
    PERMISSIONSBASE row{};
    if (!db.GetPermission(GetID(), row))
        throw INativeDB::Cdb_error();
    FromRow(row);
    Notify(NK_Loaded);
}
