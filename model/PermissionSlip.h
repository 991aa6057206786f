// CPermissionSlip: the rights a grantee (a user, or the pseudo-users
// "Everyone" and "Guest") has on the events and contacts of an owner's name.
// Stored in the cache table "Permissions".
//
// Stream form (little-endian):
//   int32 2 (format, ignored on read); int32 unique id; owner and grantee
//   (96 bytes each, CUser); uint32 rights; uint32 more flags;
//   int64 last changed.
#pragma once

#include <cstdint>

#include "model/NotifyingDBObject.h"
#include "model/PersistentObject.h"
#include "model/Streamable.h"
#include "model/User.h"

struct PERMISSIONSBASE;

// Rights bits. Tests of event rights marked "with view" need RIGHT_ViewEvents too.
enum PermissionRight : uint32_t {
    RIGHT_Basic = 0x1,
    RIGHT_ViewEvents = 0x2,
    RIGHT_ViewEventContents = 0x4,      // with view
    RIGHT_ViewPrivateEvents = 0x8,      // with view
    RIGHT_ScheduleEvents = 0x10,
    RIGHT_EditEventTime = 0x20,         // with view
    RIGHT_Unused40 = 0x40,
    RIGHT_DeleteEvents = 0x80,          // with view
    RIGHT_DoubleBookingChecked = 0x100,
    RIGHT_ViewOwnerContacts = 0x200,
    RIGHT_AddContacts = 0x400,
    RIGHT_EditContacts = 0x800,
    RIGHT_DeleteContacts = 0x1000,
    RIGHT_ViewPrivateContacts = 0x2000,
    RIGHT_SetReminders = 0x4000,
    RIGHT_Conflicts8000 = 0x8000,
    RIGHT_DoubleBook = 0x10000,
    RIGHT_EditEventTitle = 0x20000,     // with view
    RIGHT_EditEventNames = 0x40000,     // with view
    RIGHT_EditEventLabel = 0x80000,     // with view
    RIGHT_EditEventKeyword = 0x100000,  // with view
    RIGHT_EditEventAgenda = 0x200000,   // with view
    RIGHT_EditEventWebLink = 0x400000,  // with view
    RIGHT_EditEventContacts = 0x800000, // with view
    RIGHT_EditEventCustomFields = 0x1000000,  // with view
    RIGHT_Contacts2000000 = 0x2000000,
    RIGHT_TransferContacts = 0x4000000,
    RIGHT_EditPeopleLimits = 0x8000000,    // with edit names
    RIGHT_EditContactLimits = 0x10000000,  // with edit contacts
    RIGHT_WebAvailable = 0x20000000,
};

class CPermissionSlip : public CPersistentObject, public CNotifyingDBObject, public IStreamable {
public:
    static constexpr int32_t kFormatVersion = 2;
    // Added to the defaults when owner and grantee are the same user.
    static constexpr uint32_t kOwnRights = 0x7FE7CA9;

    // Empty owner and grantee, default rights and more flags.
    CPermissionSlip();
    // Owner and grantee names with empty servers.
    CPermissionSlip(const std::string& ownerName, const std::string& granteeName);
    CPermissionSlip(const CUser& owner, const CUser& grantee);

    // Rights of slips built from now on (the application sets 0x317 at
    // start-up; 0 before).
    static void SetDefaultRights(uint32_t rights);
    static uint32_t GetDefaultRights();
    static void SetDefaultMoreFlags(uint32_t flags);
    static uint32_t GetDefaultMoreFlags();

    // Rights, grantee and owner equal; more flags, stamp and ids do not count.
    bool operator==(const CPermissionSlip& other) const;
    bool operator!=(const CPermissionSlip& other) const { return !(*this == other); }

    bool CanViewEvents() const { return Has(RIGHT_ViewEvents); }
    bool TestRight4() const { return HasWithView(RIGHT_ViewEventContents); }
    bool CanViewPrivateEvents() const { return HasWithView(RIGHT_ViewPrivateEvents); }
    bool CanScheduleEvents() const { return Has(RIGHT_ScheduleEvents); }
    bool CanEditEventTime() const { return HasWithView(RIGHT_EditEventTime); }
    bool CanDeleteEvents() const { return HasWithView(RIGHT_DeleteEvents); }
    // True when the owner's name is left out of the double-booking check.
    bool IsDoubleBookingFree() const { return !Has(RIGHT_DoubleBookingChecked); }
    bool CanViewOwnerContacts() const { return Has(RIGHT_ViewOwnerContacts); }
    bool CanAddContacts() const { return Has(RIGHT_AddContacts); }
    bool CanEditContacts() const { return Has(RIGHT_EditContacts); }
    bool CanDeleteContacts() const { return Has(RIGHT_DeleteContacts); }
    bool CanViewPrivateContacts() const { return Has(RIGHT_ViewPrivateContacts); }
    bool CanSetReminders() const { return Has(RIGHT_SetReminders); }
    bool TestRight8000() const { return Has(RIGHT_Conflicts8000); }
    bool CanDoubleBook() const { return Has(RIGHT_DoubleBook); }
    bool CanEditEventTitle() const { return HasWithView(RIGHT_EditEventTitle); }
    bool CanEditEventNames() const { return HasWithView(RIGHT_EditEventNames); }
    bool CanEditEventLabel() const { return HasWithView(RIGHT_EditEventLabel); }
    bool CanEditEventKeyword() const { return HasWithView(RIGHT_EditEventKeyword); }
    bool CanEditEventAgenda() const { return HasWithView(RIGHT_EditEventAgenda); }
    bool CanEditEventWebLink() const { return HasWithView(RIGHT_EditEventWebLink); }
    bool CanEditEventContacts() const { return HasWithView(RIGHT_EditEventContacts); }
    bool CanEditEventCustomFields() const { return HasWithView(RIGHT_EditEventCustomFields); }
    bool TestContactRight0x2000000() const { return Has(RIGHT_Contacts2000000); }
    bool TestRight4000000() const { return Has(RIGHT_TransferContacts); }
    bool CanEditPeopleLimits() const { return Has(RIGHT_EditPeopleLimits) && CanEditEventNames(); }
    bool CanEditContactLimits() const { return Has(RIGHT_EditContactLimits) && CanEditEventContacts(); }
    bool IsWebAvailable() const { return Has(RIGHT_WebAvailable); }
    // Any right to change a part of an event.
    bool CanEditAnyEventPart() const;

    DBObjectType GetObjectType() const override { return DBOT_PermissionSlip; }
    // Insert and update throw INativeDB::Cdb_error("Can't find schedule name")
    // before touching the cache when the owner or grantee has no cached name.
    void AddToDB(INativeDB& db) override;
    void DeleteFromDB(INativeDB& db) override;
    // Throws INativeDB::Cdb_error: empty message when the row is missing,
    // "Can't find schedule name" when its owner or grantee name is gone. The
    // slip keeps its contents then.
    void LoadFromDB(INativeDB& db) override;
    void UpdateInDB(INativeDB& db) override;

    void Read(IQDStream& stream) override;
    void Write(IQDStream& stream) override;

    void ToRow(PERMISSIONSBASE& row) const;
    void FromRow(const PERMISSIONSBASE& row);

    int32_t GetUniqueID() const { return m_uniqueID; }
    void SetUniqueID(int32_t id) { m_uniqueID = id; }
    const CUser& GetOwner() const { return m_owner; }
    void SetOwner(const CUser& owner) { m_owner = owner; }
    const CUser& GetGrantee() const { return m_grantee; }
    void SetGrantee(const CUser& grantee) { m_grantee = grantee; }
    uint32_t GetRights() const { return m_rights; }
    void SetRights(uint32_t rights) { m_rights = rights; }
    uint32_t GetMoreFlags() const { return m_moreFlags; }
    void SetMoreFlags(uint32_t flags) { m_moreFlags = flags; }
    int64_t GetLastChanged() const { return m_lastChanged; }
    void SetLastChanged(int64_t stamp) { m_lastChanged = stamp; }

private:
    bool Has(uint32_t bit) const { return (m_rights & bit) != 0; }
    bool HasWithView(uint32_t bit) const { return Has(bit) && Has(RIGHT_ViewEvents); }

    int32_t m_uniqueID = 0;
    CUser m_owner;
    CUser m_grantee;
    uint32_t m_rights;
    uint32_t m_moreFlags;
    int64_t m_lastChanged = 0;
};
