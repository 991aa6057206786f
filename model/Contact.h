// CContact: one address-book record, with the three schedule names that
// created, own and last changed it and the events it is linked to.
//
// Times are CDateTime local seconds in memory; the stream and the cache row
// carry UTC seconds. The login password is held in clear in memory and only
// its scrambled form reaches the cache.
//
// Stream form (little-endian; text = int32 byte count, then the bytes without
// terminator; bool = one byte, 0x00 or 0xFF written, non-zero read as true):
//   int32   4 (ignored on read)
//   int32   3 (read into Version)
//   int32   Revision
//   text    FirstName MiddleInitial LastName Salutation Title CompanyName
//           Address1 Address2 City State Zipcode Country
//   text    FirstNameShip MiddleInitialShip LastNameShip SalutationShip
//           CompanyNameShip Address1Ship Address2Ship CityShip StateShip
//           ZipcodeShip CountryShip
//   text    BusinessPh HomePh Fax MobilePh Email Status
//   bool    has category; when true a CCategory record follows (kept in
//           ReceivedCategory on read)
//   int64   ContactDate, UTC seconds
//   text    Notes
//   bool    Private
//   text    Web Info ContactNumber Custom1 .. Custom10
//   int32   n, then n texts: unique ids of the linked events
//   int64   CreatedOn, LastModified, OwnerChangedOn, UTC seconds
//   text    UniqueID (at most 254 bytes; longer fails the read)
//   name    creator, owner, modifier: CScheduleName records, short form in
//           the request (mode 0), long form on the clipboard (mode 1) and in
//           the server's replies; Read expects the long form
//   int16   Reconciled
//   text    MyPassword (always empty in mode 1: clipboard data is readable
//           by any program)
//   bool    EnableLogin
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/AutoPtr.h"
#include "model/IDList.h"
#include "model/NotifyingDBObject.h"
#include "model/PersistentObject.h"
#include "model/ReadInstant.h"
#include "model/SharedValue.h"
#include "model/Streamable.h"

class CCategory;
class COleDataSource;
class CScheduleName;
struct KeptPart;
class IDataObject;
struct ContactRow;

class CContact : public CPersistentObject, public CNotifyingDBObject, public IStreamable {
public:
    static constexpr int32_t kFormatTag = 4;
    static constexpr int32_t kFormatVersion = 3;
    // Longest unique id, in bytes.
    static constexpr size_t kMaxUniqueID = 254;

    // What UpdateInDB writes.
    enum UpdateModes : int32_t {
        UM_Full = 0,          // row and linked events; notifies changed
        UM_FullQuiet = 1,     // as UM_Full, no notice
        UM_Reconciled = 2,    // reconcile state only, no notice
        UM_Marked = 3,        // marked flag only; notifies changed
        UM_Revision = 4,      // revision only, no notice
    };

    // Empty texts, every time now, a new unique id, Reconciled 3, no names.
    CContact();
    // A contact the store is about to load: its row supplies the times and
    // the unique id, so none are made here (a new id costs system calls).
    struct ForLoading {};
    explicit CContact(ForLoading);
    ~CContact() override;
    CContact(const CContact&) = delete;
    CContact& operator=(const CContact&) = delete;

    DBObjectType GetObjectType() const override { return DBOT_Contact; }
    void AddToDB(INativeDB& db) override;
    void DeleteFromDB(INativeDB& db) override;
    // Throws INativeDB::Cdb_error (empty message) when the cache lacks the id.
    void LoadFromDB(INativeDB& db) override;
    void UpdateInDB(INativeDB& db) override;

    // Reads the long-name form. Throws ArchiveError on short input or a
    // negative length, and CRefusedObject, once the whole form is read, for a
    // unique id over kMaxUniqueID bytes, a password over kMaxPasswordBytes or
    // a name that cannot be held; fields read before stay.
    void Read(IQDStream& stream) override { ReadEx(stream, false); }
    // outsideInput (clipboard bytes): the creator, owner and modifier are
    // looked up only, never added to the cache (none when it lacks them).
    void ReadEx(IQDStream& stream, bool outsideInput);
    // The request form (mode 0).
    void Write(IQDStream& stream) override { WriteEx(stream, 0); }
    void Write(IQDStream& stream) const { WriteEx(stream, 0); }
    // mode 0: names in the short form; 1: in the long form (clipboard).
    // The three names must be set; a missing one is a logic_error.
    void WriteEx(IQDStream& stream, int32_t mode) const;

    // Clears row and fills it; texts are cut to their column width less one,
    // on a character boundary. The three names must be set.
    void ToContactRow(ContactRow& row) const;
    // Names whose id differs from the row's are replaced through the data
    // service (which throws for an id the cache lacks).
    void FromContactRow(const ContactRow& row);
    // The same in two steps, for rows read under the store's lock, which the
    // names' look-up must not be made under: the fields, then the names of
    // the row's ResourceID, OwnerID and ModifierID.
    void FromContactRowFields(const ContactRow& row);
    void ResolveNames(int32_t creatorID, int32_t ownerID, int32_t modifierID);
    // The names of the texts that ToContactRow cuts (longer than their
    // columns keep, up to a first zero byte), in stream order.
    std::vector<std::string> TextsLongerThanRow() const;
    // What the stream form carries that the rows do not hold, as a server's
    // copy of that form keeps it (KeptPart): the texts that go as the
    // server's whole text and the links to events the cache does not hold.
    // The parts of the server's copy once it took this contact's send.
    std::vector<KeptPart> KeptAsSent() const;

    // Creator ("ResourceID"), owner and last modifier. The setters share the
    // name (add a reference of their own).
    CScheduleName* GetCreator() const { return m_creator.get(); }
    CScheduleName* GetOwner() const { return m_owner.get(); }
    CScheduleName* GetModifier() const { return m_modifier.get(); }
    void SetCreator(CScheduleName* name);
    void SetOwner(CScheduleName* name);
    void SetModifier(CScheduleName* name);

    // CreatedOn, LastModified and OwnerChangedOn become now.
    void ResetTimes();
    // LastModified becomes now and the modifier the current user's person name.
    void StampModified();
    // The instant LastModified stands for (UTC seconds): the one read while
    // it is unchanged, which a repeated hour's local reading does not tell.
    int64_t LastModifiedUtc() const { return m_modifiedRead.InstantOf(LastModified); }
    // LastModified as that instant.
    void SetLastModifiedAt(int64_t utc) { LastModified = m_modifiedRead.Read(utc); }
    void SetLinkedEvents(const CIDList& ids);
    bool HasUnresolvedLinkedEvents() const { return !UnresolvedLinkedEvents.empty(); }
    // Sends the pending change to the current identity's server when it is
    // connected: 3 create; 1, 6 update; 2, 4 delete; otherwise nothing.
    void SendPendingChange();

    // A new contact (id 0, new unique id, times now) read from the
    // "QDP:Contact Format" block; nullptr without that block. The caller owns
    // the one reference. A damaged block throws ArchiveError. Reading it
    // changes nothing stored.
    static CContact* FromClipboardData(const IDataObject& data);
    // Display text, plain text (the mailing label when addressOnly, else
    // FormatAsText) and, unless addressOnly, "QDP:Contact Format" (the long
    // form, with an empty password) and "QDP:Contact Link Format" (the id as
    // int32).
    std::unique_ptr<COleDataSource> CreateDataSource(bool addressOnly) const;

    // Renderings ("joined": non-empty parts separated by single blanks).
    std::string GetFullName() const;
    std::string GetNameWithSalutation() const;
    std::string GetAddressLine() const;
    std::string GetMailingLabel() const;
    // The category's name, or " None".
    std::string GetCategoryText() const;
    // Other clients store a contact without a date as 0 (UTC): in memory
    // the local time of that instant.
    static bool IsNoDate(int64_t contactDate);
    // Empty for a contact without a date.
    std::string GetDateText() const;
    std::string GetPrivateText() const;
    // User names of the creator and of the owner; empty without the name.
    std::string GetCreatorName() const;
    std::string GetOwnerName() const;
    std::string GetLinkedEventsText() const;
    std::string GetSummaryText(bool withSalutation, bool withCountry, bool shipping) const;
    // Labelled plain text, one field per line (clipboard text).
    std::string FormatAsText() const;
    // One line of the tab-separated export, in the file's bytes (each field
    // TextForOutside), the Main page fields and with mainAndDetails the
    // Details fields too: Notes, Custom9 and Custom10 are quoted with their
    // own quotes doubled; the other fields as ContactExportField writes them.
    std::string GetExportLine(bool mainAndDetails) const;

    std::string Salutation, FirstName, MiddleInitial, LastName;
    std::string CompanyName, Address1, Address2, City, State, Zipcode, Country;
    std::string SalutationShip, FirstNameShip, MiddleInitialShip, LastNameShip, CompanyNameShip, Address1Ship,
        Address2Ship, CityShip, StateShip, ZipcodeShip, CountryShip;
    std::string BusinessPh, HomePh, MobilePh, Fax, Email;
    std::string MyPassword;  // clear text
    std::string Web;
    std::string Notes;
    int32_t CategoryID = 0;  // 0 none
    std::string Title;
    std::string Info;
    std::string Status;
    int64_t ContactDate = 0;  // local seconds
    std::string ContactNumber;
    std::string Custom1, Custom2, Custom3, Custom4, Custom5, Custom6, Custom7, Custom8, Custom9, Custom10;
    bool Private = false;
    bool EnableLogin = false;
    int64_t CreatedOn = 0;  // local seconds
    int64_t LastModified = 0;
    int64_t OwnerChangedOn = 0;
    std::string UniqueID;  // at most kMaxUniqueID bytes
    // A worker may store either on the instance the user-interface thread
    // holds (cache/ScheduleServerCache.h).
    TSharedValue<int16_t> Reconciled = RS_Created;
    TSharedValue<int32_t> Revision = 0;
    bool Marked = false;
    int32_t Version = kFormatVersion;
    CIDList LinkedEventIDs;
    // Unique ids of linked events read that the cache does not hold.
    std::vector<std::string> UnresolvedLinkedEvents;
    // A server's copy as read: its links to events the cache did not hold
    // then. Stored with it beside its row (with its texts longer than their
    // columns), so that its sends carry them as they came. Absent in a
    // contact loaded from the cache.
    std::optional<std::vector<std::string>> UnheldLinkedEvents;
    // The category record a read brought, as it came: the cache may not hold
    // that category yet (a server sends contacts before its catalogue).
    // Written in place of the cached category when CategoryID finds none.
    TAutoPtr<CCategory> ReceivedCategory;
    int32_t UpdateMode = UM_Full;

private:
    // The kept whole texts that go in the stream form in place of the row's
    // (those whose cut the contact still holds), then the kept links it
    // carries (to events the cache does not hold now).
    std::vector<KeptPart> SentBeyondRow() const;
    // The four times as the instants read (stream or cache row).
    ReadInstant m_dateRead;
    ReadInstant m_createdRead;
    ReadInstant m_modifiedRead;
    ReadInstant m_ownerChangedRead;
    TAutoPtr<CScheduleName> m_creator;
    TAutoPtr<CScheduleName> m_owner;
    TAutoPtr<CScheduleName> m_modifier;
};

// One unquoted field of the contact export (the header's too), in the file's
// bytes (TextForOutside): tabs and line breaks become blanks, so that the
// field never splits its line; a text that begins with a double quote is
// quoted as the notes are, since a reader would take that quote for the start
// of a quoted field.
std::string ContactExportField(const std::string& text);
