#include "model/ScheduleName.h"

#include <algorithm>

#include "cache/NativeDB.h"
#include "cache/ScheduleServer.h"
#include "cache/commands/RowRecords.h"
#include "model/PermissionSlip.h"
#include "model/QDStream.h"
#include "model/Quendra.h"
#include "model/ServiceLookup.h"
#include "model/StreamText.h"
#include "platform/TextEncoding.h"

namespace {

// Group levels read before a form is taken as damaged.
constexpr int32_t kMaxReadNesting = 64;
// Smallest long form: version, user, kind, guest, three empty texts' counts
// and flags, member count, revision.
constexpr uint64_t kMinLongFormSize = 4 + CUser::kStreamSize + 4 + 1 + 4 + 4 + 1 + 4 + 8;

}  // namespace

struct CScheduleName::ParsedMember {
    TAutoPtr<CScheduleName> name;
    std::vector<ParsedMember> members;
};

CScheduleName::CScheduleName() = default;

bool CScheduleName::GetGroupID(int32_t& id) const
{
    if (IsGroup() || m_groupIDs.empty())
        return false;
    id = m_groupIDs.front();
    return true;
}

void CScheduleName::GetPermissionSlipFor(const CScheduleName& grantee, TAutoPtr<CPermissionSlip>& slip) const
{
    slip.Reset(TheQuendraApp().GetPermissionSlip(*this, grantee));
}

bool CScheduleName::operator==(const CScheduleName& other) const
{
    return m_mailAddress == other.m_mailAddress && m_user == other.m_user && m_guest == other.m_guest &&
           m_kind == other.m_kind && m_revision == other.m_revision && m_password == other.m_password;
}

void CScheduleName::Read(IQDStream& stream)
{
    std::vector<ParsedMember> members;
    const char* refused = nullptr;
    ParseLong(stream, 0, members, refused);
    // Refused once read whole, so that the objects carrying it read on.
    if (refused != nullptr)
        throw CRefusedObject(refused);
    // Registered only once the whole form has been read, so a refused stream
    // creates no names in the cache.
    RegisterMembers(*this, members);
}

void CScheduleName::ParseLong(IQDStream& stream, int32_t depth, std::vector<ParsedMember>& members,
                              const char*& refused)
{
    stream.ReadLong();  // format: any value
    m_user.Read(stream);
    m_kind = static_cast<uint32_t>(stream.ReadLong());
    m_guest = stream.ReadBool();
    m_mailAddress = ReadStreamText(stream, kWholeStreamText);
    // A password cut to what the cache keeps would no longer let its user
    // log in offline.
    const std::string password = ReadStreamBytes(stream, kWholeStreamText);
    if (password.size() > kMaxPasswordBytes)
        refused = "password too long";
    m_password = TextFromOutside(password);
    m_showInfo = stream.ReadBool();
    if (m_showInfo)
        m_information = ReadStreamText(stream, kWholeStreamText);

    const int32_t count = stream.ReadLong();
    if (count < 0)
        throw ArchiveError(ArchiveError::badLength, "member count is negative");
    if (count > 0 && depth >= kMaxGroupNesting) {
        // Read on, so that the objects after it can be; far deeper is damage,
        // and keeps the reader's own depth bounded.
        if (depth >= kMaxReadNesting)
            throw ArchiveError(ArchiveError::badLength, "group members nested too deep to read");
        refused = "group members nested too deep";
    }
    stream.Require(static_cast<uint64_t>(count) * kMinLongFormSize);
    members.clear();
    members.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        ParsedMember& member = members.emplace_back();
        member.name.Reset(new CScheduleName);
        member.name->ParseLong(stream, depth + 1, member.members, refused);
    }
    m_revision = stream.ReadLongLong();
}

void CScheduleName::RegisterMembers(CScheduleName& name, std::vector<ParsedMember>& members)
{
    CIDList ids;
    if (!members.empty()) {
        IScheduleServer& server = TheScheduleServer();
        for (ParsedMember& member : members) {
            RegisterMembers(*member.name, member.members);
            TAutoPtr<CScheduleName> found;
            found.Reset(server.FindOrCreateNameLike(*member.name, true));
            if (found != nullptr)
                ids.Add(found->GetID());
        }
    }
    name.m_groupIDs = std::move(ids);
}

CUser CScheduleName::WrittenUser() const
{
    // Written as on the server it was bound to: read back, the server's copy
    // finds this same name (unbound, by its user name), and the servers
    // that hold it keep the name as they had it.
    return HasServerName() || m_formerServer.empty() ? m_user : CUser(m_user.GetName(), m_formerServer);
}

void CScheduleName::WriteEx(IQDStream& stream, int32_t mode)
{
    if (mode == longForm) {
        std::vector<int32_t> path;
        WriteLong(stream, path);
        return;
    }
    stream.WriteLong(kFormatVersion);
    WrittenUser().Write(stream);
}

void CScheduleName::WriteLong(IQDStream& stream, std::vector<int32_t>& path)
{
    stream.WriteLong(kFormatVersion);
    WrittenUser().Write(stream);
    stream.WriteLong(static_cast<int32_t>(m_kind));
    stream.WriteBool(m_guest);
    WriteStreamText(stream, m_mailAddress);
    // The long form goes to the clipboard: the password stays out of it.
    stream.WriteLong(0);
    stream.WriteBool(false);  // no information text

    // Members are loaded first so that the count announces exactly the
    // members that follow; ids that no longer load are left out.
    std::vector<TAutoPtr<CScheduleName>> members;
    const bool onPath = std::find(path.begin(), path.end(), GetID()) != path.end();
    IScheduleServer* server = CurrentScheduleServer();
    if (IsGroup() && !onPath && static_cast<int32_t>(path.size()) < kMaxGroupNesting && server != nullptr) {
        for (const int32_t id : m_groupIDs) {
            TAutoPtr<CScheduleName> member;
            member.Reset(server->FindName(id));
            if (member != nullptr)
                members.push_back(std::move(member));
        }
    }
    stream.WriteLong(static_cast<int32_t>(members.size()));
    path.push_back(GetID());
    for (TAutoPtr<CScheduleName>& member : members)
        member->WriteLong(stream, path);
    path.pop_back();
    stream.WriteLongLong(m_revision);
}

void CScheduleName::ToRow(ResourceRow& row) const
{
    row = ResourceRow{};
    row.IsGuest = m_guest ? 1 : 0;
    CopyToBuffer(row.MailAddress, sizeof row.MailAddress, m_mailAddress);
    row.RealResource = m_realResource ? 1 : 0;
    row.ResourceID = GetID();
    CopyToBuffer(row.ResourceName, sizeof row.ResourceName, m_user.GetName());
    row.ResourceType = static_cast<int32_t>(m_kind);
    if (HasServerName())
        FindServerID(m_user.GetServer(), row.ServerID);  // 0 (NULL) when not stored
    CopyToBuffer(row.ServerName, sizeof row.ServerName, m_user.GetServer());
    row.Revision = static_cast<double>(m_revision);
    // Scrambled in the bytes it is sent in.
    CopyToBuffer(row.MyPassword, sizeof row.MyPassword, TheQuendraApp().ScrambleText(TextForOutside(m_password)));
    row.ShowInfo = m_showInfo ? 1 : 0;
    CopyToBuffer(row.Information, sizeof row.Information, m_information);
    if (IsGroup()) {
        for (const int32_t member : m_groupIDs)
            row.GroupMembers.push_back(GROUPMEMBERSBASE{GetID(), member});
    }
}

void CScheduleName::FromRow(const ResourceRow& row)
{
    m_guest = row.IsGuest != 0;
    m_mailAddress = TextOfBuffer(row.MailAddress, sizeof row.MailAddress);
    m_realResource = row.RealResource != 0;
    SetID(row.ResourceID);
    m_user = CUser(TextOfBuffer(row.ResourceName, sizeof row.ResourceName),
                   TextOfBuffer(row.ServerName, sizeof row.ServerName));
    m_kind = static_cast<uint32_t>(row.ResourceType);
    m_revision = static_cast<int64_t>(row.Revision);
    m_password = TextFromOutside(TheQuendraApp().UnscrambleText(TextOfBuffer(row.MyPassword, sizeof row.MyPassword)));
    m_showInfo = row.ShowInfo != 0;
    m_information = TextOfBuffer(row.Information, sizeof row.Information);
    m_formerServer = row.FormerServer;
    m_formerServerNotKnown = row.FormerServerNotKnown;
    m_groupIDs.clear();
    for (const GROUPMEMBERSBASE& member : row.GroupMembers)
        m_groupIDs.Add(IsGroup() ? member.MemberID : member.GroupID);
}

void CScheduleName::AddToDB(INativeDB& db)
{
    ResourceRow row;
    ToRow(row);
    db.InsertResource(row);
    SetID(row.ResourceID);
    Notify(NK_Added);
}

void CScheduleName::UpdateInDB(INativeDB& db)
{
    ResourceRow row;
    ToRow(row);
    db.UpdateResource(row);
    Notify(NK_Changed);
}

void CScheduleName::DeleteFromDB(INativeDB& db)
{
    db.DeleteResource(GetID());
    Notify(NK_Deleted);
}

void CScheduleName::LoadFromDB(INativeDB& db)
{
    ResourceRow row{};
    if (!db.GetResource(GetID(), row))
        throw INativeDB::Cdb_error();
    FromRow(row);
    Notify(NK_Loaded);
}
