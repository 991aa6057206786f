// CAlarm: a reminder of an event occurrence (or of a time of its own), made
// by one name for another; it can sound, show itself and be mailed.
//
// Times are CDateTime local seconds in memory, UTC seconds in the stream and
// the cache row. The request form that the client writes and the reply form
// that the server sends differ (little-endian; text = int32 byte count and
// the bytes; bool = one byte, 0x00 or 0xFF written, non-zero read as true):
//
//   request (Write)                     reply (Read)
//   int32  2                            int32  ignored
//   int32  2                            int32  Version
//   int32  Revision                     int32  Revision
//   int64  NextOccurance                int64  NextOccurance
//   int64  EventOccurance               int64  LastOccurance = EventOccurance
//   bool   sound, display, send         bool   sound, display, send
//   text   SoundToPlay                  text   SoundToPlay
//   int32  AdvanceNotice                int32  AdvanceNotice
//   text   UniqueID                     text   UniqueID (at most 254 bytes)
//   int16  AssociatedItemType           int16  AssociatedItemType
//   text   the event's unique id        text   the event's unique id
//   int32  n; n times text + int16      int32  n; n times text + int16:
//          (user name for type 1,              type 1 a user name on the
//          else the contact's id)              current server, else a contact
//   int64  ScheduledOn                  int64  ScheduledOn
//   text   ScheduledBy user name        name   ScheduledBy, long form
//   text   ScheduledFor user name       name   ScheduledFor, long form
//                                       int16  Reconciled
//
// MsgToSend is a template with two "%s" places (the occurrence's distance
// from now, then its date and time); a literal percent sign in it is "%%".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/AutoPtr.h"
#include "model/DateTime.h"
#include "model/NotifyingDBObject.h"
#include "model/PersistentObject.h"
#include "model/ReadInstant.h"
#include "model/Streamable.h"

class CRecurringInfo;
class CScheduleEvent;
class CScheduleEventInfo;
struct RecurInstance;
class CScheduleName;
struct AlarmRow;

// The repeat rule of one occurrence: the first of first, first + step, ...
// that is not before now, when now is before limit and that time is not
// after limit; else 0. step 0 fires only at first.
int64_t NextRepeatTime(int64_t first, int64_t limit, int64_t step, int64_t now);

// Escapes text so that a template takes it literally ("%" becomes "%%").
std::string EscapeTemplateText(const std::string& text);
// Fills the "%s" places of a reminder template with texts in order and turns
// "%%" into "%"; any other percent sign stays as it is. Only the template's
// own places are filled: the texts are never read as a template.
std::string FillReminderTemplate(const std::string& pattern, const std::string& first, const std::string& second);

class CAlarm : public CPersistentObject, public CNotifyingDBObject, public IStreamable {
public:
    static constexpr int32_t kFormatTag = 2;
    static constexpr int32_t kFormatVersion = 2;
    static constexpr size_t kMaxUniqueID = 254;

    // What ApplyToDataService does next.
    enum PendingActions : int32_t {
        PA_Add = 0,         // not yet stored
        PA_Update = 1,      // stored in the cache
        PA_Remove = 2,
        PA_Nothing = 3,     // only the copies are made
        PA_RemoveDone = 4,  // remove; the server's delete carries the done flag
        PA_Edited = 5,      // changed through the reminder editor
    };

    enum AddresseeTypes : int16_t { AT_Name = 1, AT_Contact = 2 };

    // A new unique id, Reconciled 3, AdvanceNotice 1800, ScheduledOn now, and
    // the current user's person name as ScheduledBy, ScheduledFor and single
    // recipient (none without an application).
    CAlarm();
    ~CAlarm() override;
    CAlarm(const CAlarm&) = delete;
    CAlarm& operator=(const CAlarm&) = delete;

    DBObjectType GetObjectType() const override { return DBOT_Alarm; }
    // Stores and sets PendingAction 1.
    void AddToDB(INativeDB& db) override;
    // Sets PendingAction 0.
    void DeleteFromDB(INativeDB& db) override;
    // Sets PendingAction 1; throws INativeDB::Cdb_error (empty message) when
    // the cache lacks the id.
    void LoadFromDB(INativeDB& db) override;
    void UpdateInDB(INativeDB& db) override;

    // The reply form. Throws ArchiveError on short input, a negative length
    // or a unique id over kMaxUniqueID bytes; fields read before stay.
    void Read(IQDStream& stream) override;
    // The request form; the data service's load error passes through.
    void Write(IQDStream& stream) override { static_cast<const CAlarm&>(*this).Write(stream); }
    void Write(IQDStream& stream) const;

    // Clears row and fills it.
    void ToAlarmRow(AlarmRow& row) const;
    void FromAlarmRow(const AlarmRow& row);

    CScheduleName* GetScheduledBy() const { return m_scheduledBy.get(); }
    CScheduleName* GetScheduledFor() const { return m_scheduledFor.get(); }
    // Shares the name (adds a reference of its own).
    void SetScheduledFor(CScheduleName* name);

    // The two vectors must have the same length.
    void SetRecipients(const std::vector<uint32_t>& ids, const std::vector<int16_t>& types);
    // Some recipient is a contact or a name other than ScheduledFor.
    bool HasOtherRecipients() const;
    // Done while still a create here, with recipients the server mails (it
    // is sent by mail, or some recipient is another): removed, it goes to the
    // server as its create instead, so that the server still mails it.
    bool MailedByTheServerWhenDone() const;
    bool HasCopyFor(int32_t nameID) const;
    // IgnoreAfter as seconds: 1 300, 2 1800, 3 3600, 4 86400, 5 604800, else 0.
    int32_t GetIgnoreAfterSeconds() const { return IgnoreAfterSeconds(IgnoreAfter); }
    static int32_t IgnoreAfterSeconds(int32_t code);

    // Attaches the reminder to event: keeps the recipients and copies that are
    // still the event's names or contacts, adjusts PendingAction and takes the
    // event's summary as MsgToSend, with every percent sign of the event's own
    // texts escaped; with recompute also the next firing time.
    void RebuildRecipients(CScheduleEvent& event, bool recompute);
    void RebuildRecipients(CScheduleEvent& event, bool recompute, const CDateTime& now);
    // Next firing time from now on: the occurrence's start instant less the
    // notice; PendingAction 2 when no occurrence is left.
    void ComputeNextOccurrence(const CDateTime& eventStart, const CDateTime& eventEnd, const CRecurringInfo& rule,
                               const CDateTime& now);
    // The same for an event's own instants (CScheduleEventInfo::GetInstances).
    void ComputeNextOccurrence(const CScheduleEventInfo& info, const CDateTime& now);

    // MsgToSend filled with the distance of the occurrence from now (a real
    // span, also across a clock change) and its date and time (with the
    // copy's mark in an hour the clock repeats).
    std::string GetDescription() const;
    std::string GetDescription(const CDateTime& now) const;
    // The distance text alone ("Starts in: 1 day 2 minutes", "Starts now.").
    static std::string DescribeSpan(int64_t occurrence, int64_t now);

    // Hands the reminder to the data service by PendingAction, then saves a
    // copy for each CopyForNameIDs entry and empties that list.
    void ApplyToDataService();
    // The copies part of that alone.
    void SaveCopiesForNames();
    // Sends the pending change to the current identity's server when it is
    // connected: 3 create, 1 update, otherwise delete (done when
    // PendingAction is 4). Nothing goes for a reminder whose event has left
    // by then; one the cache still holds leaves as its event did.
    void SendPendingChange();

    // The instants NextOccurance, LastOccurance and EventOccurance stand for,
    // kept while each holds the local value it was set to with its instant
    // (a firing time computed, or read from the server or the cache): a
    // local time in an hour the clock repeats would convert to its second
    // instant. The stream and the row write them.
    struct Instant {
        int64_t local = 0;
        int64_t utc = 0;
        bool known = false;
    };
    struct OccurrenceInstants {
        Instant next, last, event;
    };
    const OccurrenceInstants& GetInstants() const { return m_instants; }
    // The instants of a reminder of the event that an earlier build worked
    // out in local seconds and stored converted as any local time is (a
    // time of an hour the clock repeats as its second instant): those of the
    // occurrence whose local start that build had (its stored instant read
    // back), with the notice, repeats and ignore-after time (seconds) given,
    // the firing as many repeats on as that build had it. False when no
    // occurrence of the event starts there.
    static bool RetimeEarlier(const CScheduleEventInfo& info, int32_t notice, int32_t repeat, int32_t ignoreAfter,
                              int64_t storedNextUtc, int64_t storedEventUtc, OccurrenceInstants& instants);
    // Takes instants remembered before (a copy's, a snapshot's); each counts
    // only while its field holds the same local value.
    void SetInstants(const OccurrenceInstants& instants) { m_instants = instants; }
    // The instant a field stands for.
    int64_t NextOccuranceUtc() const { return UtcOf(NextOccurance, m_instants.next); }
    int64_t LastOccuranceUtc() const { return UtcOf(LastOccurance, m_instants.last); }
    int64_t EventOccuranceUtc() const { return UtcOf(EventOccurance, m_instants.event); }
    // The instant ScheduledOn stands for: the one read while it is unchanged.
    int64_t ScheduledOnUtc() const { return m_scheduledOnRead.InstantOf(ScheduledOn); }

    int64_t NextOccurance = 0;   // local seconds
    int64_t LastOccurance = 0;   // repeats end here for the current occurrence
    int64_t EventOccurance = 0;  // start of the occurrence
    int32_t SoundAlarm = 0;
    int32_t DisplayAlarm = 0;
    int32_t SendAlarm = 0;
    std::string SoundToPlay;
    int32_t AdvanceNotice = 1800;  // seconds
    int32_t PendingAction = PA_Add;
    std::string UniqueID;  // at most kMaxUniqueID bytes
    int16_t Reconciled = RS_Created;
    int32_t Revision = 0;
    // The next update stores Revision and Reconciled only, without notice
    // (the worker's mark once the server confirmed a change: an edit stored
    // meanwhile keeps its fields). The update clears it.
    bool StateOnly = false;
    int32_t Version = kFormatVersion;
    int64_t ScheduledOn;             // local seconds
    int16_t AssociatedItemType = 0;  // 1 an event, 0 none
    int32_t AssociatedItemID = 0;
    std::string MsgToSend;
    std::vector<uint32_t> RecipientIDs;   // name or contact ids
    std::vector<int16_t> RecipientTypes;  // AddresseeTypes, parallel to RecipientIDs
    std::vector<uint32_t> CopyForNameIDs;
    std::vector<std::string> UnresolvedContactIDs;
    std::string UnresolvedItemID;
    int32_t RepeatInterval = 0;  // seconds; 0 fires once
    int32_t IgnoreAfter = 0;     // code, see GetIgnoreAfterSeconds

private:
    // find(from, instance, instants): the first occurrence that reaches
    // from (local seconds), up to the series' last. nowUtc is an instant.
    void NextOccurrenceBy(const std::function<bool(int64_t, RecurInstance&, RecurInstance&)>& find, int64_t nowUtc);
    void ComputeNextOccurrenceAt(const CScheduleEventInfo& info, int64_t nowUtc);
    std::string DescriptionAt(int64_t nowUtc) const;
    void RebuildRecipientsAt(CScheduleEvent& event, bool recompute, int64_t nowUtc);
    static int64_t UtcOf(int64_t local, const Instant& at);
    // Sets field to the local time of utc and remembers the instant.
    static void SetAt(int64_t& field, Instant& at, int64_t utc);

    OccurrenceInstants m_instants;
    ReadInstant m_scheduledOnRead;

    TAutoPtr<CScheduleName> m_scheduledBy;
    TAutoPtr<CScheduleName> m_scheduledFor;
};
