// CScheduleEvent: one appointment, meeting or booking of one or more names.
// Its descriptive part is CScheduleEventInfo (model/ScheduleEventInfo.h); the
// event adds the names, linked contacts, label, agenda and the cache state.
//
// Stream form, written by WriteEx (little-endian, model/QDStream.h):
//   int32 8943 (tag, ignored on read)
//   info (CScheduleEventInfo stream form)
//   int16 reconcile state (ignored on read: the event keeps its own)
//   bool label present; when true a CLabel stream follows
//   agenda (CDataDescBlob stream form)
//   int32 owner id (ignored on read)
//   int32 n attendees, at most kMaxAttendees on read; n times: a name
//     (CScheduleName::WriteEx with the mode) and a bool, the attendee's mark
//     on read (always written false); a name that cannot be found is written
//     as the owner
//   owner, then last modified by (CScheduleName::WriteEx with the mode)
//   int32 m linked contacts; m times int32 L (at most 255) and L bytes of the
//     contact's unique id (L 0 for a contact that cannot be found)
// The label record and the script are not streamed. Mode 0 writes names in
// their short form and goes only to the server; mode 1 (clipboard) writes
// them in full, the form Read expects.
//
// Reading resolves against the local cache: a label or keyword the cache does
// not hold becomes 0; a contact it does not hold is kept by unique id in the
// unresolved contacts; a name is found or created (FindOrCreateNameLike).
// A failed read leaves the event as it was.
//
// Renderings and clipboard: model/ScheduleEventRendering.cpp. Cache binding:
// model/ScheduleEventRow.cpp.
//
// Threads: an instance belongs to one thread; the data service gives every
// thread instances of its own (cache/ScheduleServerCache.h). A worker may set
// the reconcile state and the revision of the user-interface thread's
// instance, so both are atomic. The servers still to be told about a change
// are not the instance's: the data service keeps one list per event for all
// threads (GetServersToSend).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/AutoPtr.h"
#include "model/DataDescBlob.h"
#include "model/IDList.h"
#include "model/NotifyingDBObject.h"
#include "model/PersistentObject.h"
#include "model/ScheduleEventInfo.h"
#include "model/Streamable.h"

class CAlarm;
class COleDataSource;
class CScheduleName;
class IDataObject;
struct EventRow;

class CScheduleEvent : public CPersistentObject, public CNotifyingDBObject, public IStreamable {
public:
    static constexpr int32_t kStreamTag = 8943;
    // Names of the stream form.
    enum WriteMode : int32_t { WM_Server = 0, WM_Clipboard = 1 };
    // What the next UpdateInDB does (and whether the cache operations notify).
    enum StoreMode : int32_t {
        SM_Full = 0,         // full store, with notices
        SM_FullSilent = 1,   // full store, no notices
        SM_Reconciled = 2,   // only the reconcile state
        SM_Revision = 3,     // only the revision
    };
    // More attendees than any server schedules together; refused on read.
    static constexpr int32_t kMaxAttendees = 65535;
    static constexpr size_t kMaxContactIDLength = 255;
    static constexpr uint32_t kNoLabelColor = 0xFFFFFF;

    // Reference count 1, id 0, a default info, no names, store mode 0.
    CScheduleEvent();
    // The same with an info without a unique id, for an event about to be
    // read (see CScheduleEventInfo::ToBeRead).
    explicit CScheduleEvent(CScheduleEventInfo::ToBeRead toBeRead);
    ~CScheduleEvent() override;
    CScheduleEvent(const CScheduleEvent&) = delete;
    CScheduleEvent& operator=(const CScheduleEvent&) = delete;

    DBObjectType GetObjectType() const override { return DBOT_Event; }

    // A new default info (new unique id, times now), empty attendees, marks
    // and linked contacts, not deleted.
    void ResetContents();
    // Title, times, private flag, keyword, attendees (with marks when asked,
    // else all 0), linked contacts, owner, last modified by, label record and
    // id, agenda, recurrence, web link, custom texts and limits.
    void CopyScheduleFrom(const CScheduleEvent& other, bool copyMarks);
    // CopyScheduleFrom with marks, then script, revision, created, modified,
    // deleted flag, reconcile state and unresolved contacts. Neither copies the
    // unique id, the web-available flag, the time basis or the store mode.
    void CopyFrom(const CScheduleEvent& other);
    // Deleted flags, owners, last modified by, attendees and linked contacts
    // (as sets of the same count), marks (a missing one counts as 0), scripts,
    // label ids, agendas, infos.
    bool operator==(const CScheduleEvent& other) const;
    bool operator!=(const CScheduleEvent& other) const { return !(*this == other); }

    CScheduleEventInfo& GetInfo() { return m_info; }
    const CScheduleEventInfo& GetInfo() const { return m_info; }

    int16_t GetReconcileState() const { return m_reconcileState; }
    void SetReconcileState(int16_t state) { m_reconcileState = state; }
    bool IsDeleted() const { return m_deleted; }
    void SetDeleted(bool deleted) { m_deleted = deleted; }
    int32_t GetStoreMode() const { return m_storeMode; }
    void SetStoreMode(int32_t mode) { m_storeMode = mode; }

    CScheduleName* GetOwner() const { return m_owner.get(); }
    // Shares the name (adds a reference); nullptr clears.
    void SetOwner(CScheduleName* name);
    CScheduleName* GetLastModifiedBy() const { return m_lastModifiedBy.get(); }
    void SetLastModifiedBy(CScheduleName* name);
    // The owner's server name, "unknown" without owner.
    std::string GetOwnerServerName() const;

    CIDList& GetAttendees() { return m_attendees; }
    const CIDList& GetAttendees() const { return m_attendees; }
    CIDList& GetLinkedContacts() { return m_linkedContacts; }
    const CIDList& GetLinkedContacts() const { return m_linkedContacts; }
    // Contacts unlinked and linked by the event dialog; not stored or compared.
    CIDList& GetRemovedContacts() { return m_removedContacts; }
    CIDList& GetAddedContacts() { return m_addedContacts; }
    const std::vector<std::string>& GetUnresolvedContacts() const { return m_unresolvedContacts; }
    std::vector<std::string>& GetUnresolvedContacts() { return m_unresolvedContacts; }

    // A server's copy as read: its links to contacts the cache did not hold
    // then, kept beside its rows when stored, so that they go back with the
    // event's sends. Absent in an event loaded from the cache.
    const std::optional<std::vector<std::string>>& GetUnheldContacts() const { return m_unheldContacts; }

    bool HasContact(int32_t contactID) const { return m_linkedContacts.Contains(contactID); }
    bool HasUnresolvedContacts() const { return !m_unresolvedContacts.empty(); }
    bool IsContactLimitReached() const;

    // Per attendee: whether that name has a reminder for the event.
    bool HasReminderMark(int32_t nameID) const;
    // Keeps the flag's low byte.
    void SetReminderMark(int32_t nameID, int32_t flag);
    const std::map<int32_t, int16_t>& GetReminderMarks() const { return m_marks; }
    // Rebuilds the marks from a reminder (or none): the current user's own
    // name is marked when the reminder has recipients and is not being
    // removed; another attendee when the reminder makes a copy for it, else it
    // keeps its mark.
    void UpdateReminderMarks(const CAlarm* alarm);
    // The same with the current user's name id given, for a caller that may
    // not ask the application.
    void UpdateReminderMarks(const CAlarm* alarm, std::optional<int32_t> ownID);
    // Marks every attendee but the current user's own name by whether ids
    // holds it.
    void CollectAttendeeChanges(const CIDList& ids);
    // The same with the current user's name id given (none: every attendee
    // is marked), for a caller that may not ask the application.
    void CollectAttendeeChanges(const CIDList& ids, std::optional<int32_t> ownID);

    // The servers of the attendees' names, each once, in attendee order;
    // names without server or not found are skipped.
    std::vector<std::string> AttendeeServerNames() const;
    // Whether an attendee's name is bound to no server whose former server
    // is not known (an earlier build's start unbound it,
    // CScheduleName::FormerServerNotKnown): its server, away, is one
    // AttendeeServerNames cannot name.
    bool NamesAServerNotKnown() const;
    // The servers still to be told about the event's change. The list is not
    // the instance's: the data service keeps one per event (by unique id) for
    // every thread's instance (IScheduleServer::GetServersToSend), made of
    // the attendees' servers when the event has none yet, and an empty name
    // for a server not known (NamesAServerNotKnown), which no answer takes
    // off. Empty without a data service.
    std::vector<std::string> GetServersToSend() const;
    // The list becomes AttendeeServerNames (a change is queued); answers it.
    std::vector<std::string> CollectServerNames();
    // Takes a server that accepted the change off the list; true when no
    // server is left to tell (also without a data service).
    bool RemoveServerName(const std::string& serverName);
    // Queues the pending change on every connected server to send: a create in
    // state 3, else a delete when deleted, else an update. The list stays; a
    // server is removed once it has accepted the change.
    void SendPendingChange(bool collect);

    CDataDescBlob& GetAgenda() { return m_agenda; }
    const CDataDescBlob& GetAgenda() const { return m_agenda; }
    std::string GetAgendaText() const;
    // An empty text leaves a null descriptor.
    void SetAgendaText(const std::string& text);
    // 'reco' with 'pnam' and 'colr': the label of an event without label object.
    CDataDescBlob& GetLabelRecord() { return m_labelRecord; }
    const CDataDescBlob& GetLabelRecord() const { return m_labelRecord; }
    CDataDescBlob& GetScript() { return m_script; }
    const CDataDescBlob& GetScript() const { return m_script; }

    int32_t GetLabelID() const { return m_labelID; }
    void SetLabelID(int32_t id) { m_labelID = id; }
    // 0x02BBGGRR of the label object, else of the label record's colour (the
    // high byte of each component), else kNoLabelColor; also kNoLabelColor
    // for a record without colour.
    uint32_t GetLabelColor() const;
    // The label object's name, else the record's name, else " None".
    std::string GetLabelText() const;

    // The end, or for a recurring event the until time plus the duration
    // (held at the 64-bit limits).
    int64_t GetLastEndTime() const;
    // Whether the event or one of its instances meets [rangeStart, rangeEnd),
    // both given in basis (OccurrenceMeetsRange): touching is no overlap, and
    // one of no length at rangeStart meets it.
    bool OverlapsRange(int64_t rangeStart, int64_t rangeEnd, int16_t basis) const;

    // Stream form above. Read throws ArchiveError on damaged input, and
    // CRefusedObject, once the whole form is read, when a name in it cannot
    // be held (CScheduleName::Read).
    void Read(IQDStream& stream) override;
    // As Read; outsideInput (the clipboard): the names are only looked up in
    // the cache, a name it lacks is left out, and no cached name changes.
    void ReadEx(IQDStream& stream, bool outsideInput);
    void Write(IQDStream& stream) override { WriteEx(stream, WM_Server); }
    void Write(IQDStream& stream) const { WriteEx(stream, WM_Server); }
    void WriteEx(IQDStream& stream, int32_t mode) const { WriteForm(stream, mode, true); }

    // Cache binding. Notices only in store mode 0; a missing row on load
    // throws INativeDB::Cdb_error with an empty message.
    void AddToDB(INativeDB& db) override;
    void UpdateInDB(INativeDB& db) override;
    void DeleteFromDB(INativeDB& db) override;
    void LoadFromDB(INativeDB& db) override;
    // Times go into the row as UTC seconds with DTStatus 2; texts are cut to
    // their columns, except the unique id: one longer than its column (254)
    // throws INativeDB::Cdb_error.
    void ToEventRow(EventRow& row) const;
    // Takes the row over; its DTStatus says the basis of its times. A missing
    // owner leaves none; a missing last modifier becomes the owner. A unique
    // id that does not fit leaves the event's own. A row with a time outside
    // the years 1 to 9999 throws ArchiveError and changes nothing.
    void FromEventRow(const EventRow& row);

    // Renderings: each a new text.
    std::string GetTitleText() const;
    std::string GetKeywordText() const;
    std::string GetStartTimeText() const;
    std::string GetEndTimeText() const;
    std::string GetDurationText() const;
    std::string GetRecurrenceText() const;
    std::string GetPrivateText() const;
    // The owner's user name; empty without owner.
    std::string GetScheduledByText() const;
    std::string GetWebLinkText() const;
    std::string GetCustomField1Text() const;
    std::string GetCustomField2Text() const;
    std::string GetMinPeopleText() const;
    std::string GetMaxPeopleText() const;
    std::string GetMinContactsText() const;
    std::string GetMaxContactsText() const;
    // The attendees' user names, sorted, joined with ", ".
    std::string GetNamesText() const;
    // Linked contacts not deleted: full names, with phones and address when asked.
    std::string GetLinkedContactsText(bool withAddress, bool withPhones) const;
    // The unique ids of the server's links to contacts the cache does not
    // hold, that the event's form carries after its own.
    std::vector<std::string> UnheldContactsToSend() const;
    // Linked contacts with the fields chosen by codes and flags (equal lengths).
    std::string FormatLinkedContacts(const std::string& codes, const std::string& flags) const;
    // The labelled multi-line description; also the plain text on the clipboard.
    std::string GetDetailText() const;
    // The reminder message template; the two "%s" of its date line stay.
    std::string GetSummaryText() const;

    // Display text, plain text and the private event format (mode 1 stream).
    std::unique_ptr<COleDataSource> CreateDataSource() const;
    // A new event (id 0, a new unique id, created and modified now, no
    // recurrence) from the private format; nullptr when the data object does
    // not offer it. Damaged data throws ArchiveError. The caller holds the
    // one reference.
    static CScheduleEvent* FromClipboardData(const IDataObject& data);

private:
    CScheduleEventInfo m_info;
    CIDList m_attendees;
    std::map<int32_t, int16_t> m_marks;
    CIDList m_linkedContacts;
    CIDList m_removedContacts;
    CIDList m_addedContacts;
    std::vector<std::string> m_unresolvedContacts;
    std::optional<std::vector<std::string>> m_unheldContacts;
    // The form; keptLinks: with the server's links to contacts not held.
    void WriteForm(IQDStream& stream, int32_t mode, bool keptLinks) const;
    TAutoPtr<CScheduleName> m_owner;
    TAutoPtr<CScheduleName> m_lastModifiedBy;
    CDataDescBlob m_agenda;
    CDataDescBlob m_labelRecord;
    CDataDescBlob m_script;
    int32_t m_labelID = 0;
    int32_t m_storeMode = SM_Full;
    bool m_deleted = false;
    // Set by the workers on the cached object that the windows read.
    std::atomic<int16_t> m_reconcileState{RS_InStep};
};

// A text as one quoted field of a tab-separated export line: in double quotes,
// with every quote inside doubled so that the field ends where it should.
std::string QuoteExportField(const std::string& text);
// A text as one unquoted field: tabs and line breaks become blanks, so that
// the field never splits its line.
std::string PlainExportField(std::string text);
