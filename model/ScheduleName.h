// CScheduleName: anything that has a schedule, a person ('Pers'), a group of
// names ('Grup') or a resource (a room, a car ...). Stored in the cache table
// "Resources" with its group rows.
//
// Short form (Write, WriteEx mode 0; requests to the server):
//   int32 4 (format); CUser (96 bytes).
// Long form (WriteEx mode 1, the clipboard; Read, as the server sends it):
//   int32 4 (any value accepted on read); CUser (96 bytes); uint32 kind;
//   bool guest; int32 n, n bytes mail address; int32 p, p bytes password;
//   bool show information [int32 i, i bytes information, when true];
//   int32 m member count; m members, each in the long form; int64 revision.
// The long form goes only to the clipboard, so it carries an empty password
// and no information text (its flag written false). Members are written in
// the long form too, so that what is written reads back. Members nest at most
// kMaxGroupNesting levels deep: deeper members, and a group already being
// written, are written without members of their own; deeper ones are
// refused on read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/AutoPtr.h"
#include "model/DataDesc.h"
#include "model/IDList.h"
#include "model/NotifyingDBObject.h"
#include "model/PersistentObject.h"
#include "model/Streamable.h"
#include "model/User.h"

class CPermissionSlip;
struct ResourceRow;

class CScheduleName : public CPersistentObject, public CNotifyingDBObject, public IStreamable {
public:
    static constexpr int32_t kFormatVersion = 4;
    static constexpr uint32_t kKindPerson = FourCC("Pers");
    static constexpr uint32_t kKindGroup = FourCC("Grup");
    enum StreamMode : int32_t { shortForm = 0, longForm = 1 };
    static constexpr int32_t kMaxGroupNesting = 4;
    static constexpr size_t kMaxStoredMailAddress = 1023;
    static constexpr size_t kMaxStoredPassword = 99;
    static constexpr size_t kMaxStoredInformation = 254;

    CScheduleName();

    void GetUser(CUser& user) const { user = m_user; }
    const CUser& GetUser() const { return m_user; }
    void SetUser(const CUser& user) { m_user = user; }
    const std::string& GetMailAddress() const { return m_mailAddress; }
    void SetMailAddress(std::string address) { m_mailAddress = std::move(address); }
    uint32_t GetKind() const { return m_kind; }
    void SetKind(uint32_t kind) { m_kind = kind; }
    bool IsGuest() const { return m_guest; }
    void SetGuest(bool guest) { m_guest = guest; }
    bool IsRealResource() const { return m_realResource; }
    void SetRealResource(bool real) { m_realResource = real; }
    int64_t GetRevision() const { return m_revision; }
    void SetRevision(int64_t revision) { m_revision = revision; }
    // The password as entered (kept in the cache only scrambled).
    const std::string& GetPassword() const { return m_password; }
    void SetPassword(std::string password) { m_password = std::move(password); }
    bool GetShowInfo() const { return m_showInfo; }
    void SetShowInfo(bool show) { m_showInfo = show; }
    const std::string& GetInformation() const { return m_information; }
    void SetInformation(std::string information) { m_information = std::move(information); }
    // A group's members; for any other name the groups it belongs to.
    const CIDList& GetGroupIDs() const { return m_groupIDs; }
    CIDList& GetGroupIDs() { return m_groupIDs; }

    bool IsGroup() const { return m_kind == kKindGroup; }
    bool IsPerson() const { return m_kind == kKindPerson; }
    bool HasServerName() const { return m_user.GetServer()[0] != '\0'; }
    // The server the name is on: its own, or for a name bound to no server
    // since its server was removed (the start keeps the current server
    // alone), that server's until the name is bound again. Its long form
    // and its events' servers go by it; empty for a name of no server.
    std::string ServerOrFormer() const { return HasServerName() ? m_user.GetServer() : m_formerServer; }
    // Bound to no server since an earlier build removed its server, which
    // that build noted nothing of: a server not known here, until a copy
    // names the user on a server not stored here.
    bool FormerServerNotKnown() const { return !HasServerName() && m_formerServerNotKnown; }
    // The first group the name belongs to; false for a group or without groups.
    bool GetGroupID(int32_t& id) const;
    // The effective slip of grantee on this name.
    void GetPermissionSlipFor(const CScheduleName& grantee, TAutoPtr<CPermissionSlip>& slip) const;

    // Mail address, user, guest, kind, revision and password equal.
    bool operator==(const CScheduleName& other) const;
    bool operator!=(const CScheduleName& other) const { return !(*this == other); }

    // Reads the long form. Throws ArchiveError on short input, a negative
    // length beyond the bytes, or members nested too deep to read; fields read before
    // keep their new values. Texts are read whole; a password (its own or a
    // member's) over kMaxPasswordBytes, or members nested deeper than
    // kMaxGroupNesting, throw CRefusedObject once the whole form is read,
    // registering no members. Members are registered through the data service's
    // FindOrCreateNameLike and their ids replace the id list.
    void Read(IQDStream& stream) override;
    // The short form.
    void Write(IQDStream& stream) override { WriteEx(stream, shortForm); }
    // Group members whose names no longer load are left out of the count and
    // the list written.
    void WriteEx(IQDStream& stream, int32_t mode);

    DBObjectType GetObjectType() const override { return DBOT_Name; }
    void AddToDB(INativeDB& db) override;
    void DeleteFromDB(INativeDB& db) override;
    // Throws INativeDB::Cdb_error (empty message) when the row is missing.
    void LoadFromDB(INativeDB& db) override;
    void UpdateInDB(INativeDB& db) override;

    void ToRow(ResourceRow& row) const;
    void FromRow(const ResourceRow& row);

private:
    struct ParsedMember;
    // Reads one long form; its members are parsed, not yet registered.
    // refused is set to why the form cannot be held.
    void ParseLong(IQDStream& stream, int32_t depth, std::vector<ParsedMember>& members, const char*& refused);
    static void RegisterMembers(CScheduleName& name, std::vector<ParsedMember>& members);
    // path: the groups being written, outermost first (a group met again is
    // written without members).
    void WriteLong(IQDStream& stream, std::vector<int32_t>& path);
    // The user as the forms write it: with the former server while unbound.
    CUser WrittenUser() const;

    CUser m_user;
    std::string m_mailAddress;
    uint32_t m_kind = 0;
    bool m_guest = false;
    bool m_realResource = true;
    int64_t m_revision = 0;
    std::string m_password;
    bool m_showInfo = false;
    std::string m_information;
    CIDList m_groupIDs;
    std::string m_formerServer;  // not stored in its row (ServerOrFormer)
    bool m_formerServerNotKnown = false;
};
