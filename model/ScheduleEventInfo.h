// CScheduleEventInfo: the descriptive part of a scheduled event (title, times,
// recurrence, custom texts, limits) and its stream form.
//
// Time basis: in memory the times are CDateTime local seconds (basis 1). The
// stream and the cache rows carry UTC seconds (basis 2). SetTimeBasis converts
// start, end, created, modified, the recurrence's until time and its exception
// dates in place; the writers convert on the fly and leave the object alone,
// so a const event can be written from any thread that holds it.
//
// Duration is end - start (cut to 32 bits); every time setter keeps it so. A
// read takes the duration from the stream as it stands.
//
// Instants read: local seconds cannot tell the two instants of an hour that a
// fall-back change repeats apart (both read as the same local time, and a
// local time there converts to the second one). So a conversion from UTC to
// local remembers the UTC start and end it was given, and start and end go
// back to UTC as exactly those instants while they are untouched (also
// after a change of the default zone). Setting start or end to another value
// forgets them (the new local time means what it says); while they are
// remembered, setting start and end to the values they hold changes nothing,
// the duration included.
//
// Stream form (little-endian, model/QDStream.h), times in UTC seconds:
//   offset  size  field
//   0       4     version, 9 (ignored on read)
//   4       4     revision
//   8       8     start
//   16      8     end
//   24      4     private, 0 or 1 (read: the low byte)
//   28      4     duration, seconds
//   32      8     created
//   40      8     modified
//   48      256   title, at most 255 bytes, zero-terminated, zero-filled
//   304     1     keyword present (bool); when true a CKeyword stream follows
//   ...     4+L   unique id, L at most 255
//   ...           recurrence (model/RecurringInfo.h)
//   ...     4+L   custom field 1, custom field 1 name, custom field 2, web
//                 link: each L at most 255
//   ...     1     people limits on (bool)
//   ...     4     minimum people, then 4 maximum people
//   ...     1     contact limits on (bool)
//   ...     4     minimum contacts, then 4 maximum contacts
//   ...     1     web available (bool)
// Texts are cut to their limit on a UTF-8 character boundary when written.
// A length above its limit fails the read (ArchiveError badLength): the unique
// id in particular is never replaced by a fresh one, which would detach the
// event from the server's copy. The keyword text is not streamed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/RecurringInfo.h"
#include "model/SharedValue.h"
#include "model/Streamable.h"

class CScheduleEventInfo : public IStreamable {
public:
    static constexpr int32_t kFormatVersion = 9;
    static constexpr int16_t kLocalTimes = 1;
    static constexpr int16_t kUtcTimes = 2;
    // Title, custom texts and web link on the wire.
    static constexpr size_t kMaxTextLength = 255;
    static constexpr size_t kTitleFieldSize = 256;
    // The unique id field holds 255 characters; the cache column one less.
    static constexpr size_t kMaxUniqueIDLength = 255;
    static constexpr size_t kMaxStoredUniqueIDLength = 254;
    static constexpr size_t kMaxKeywordTextLength = 63;
    static constexpr int32_t kDefaultMaxPeople = 999;
    static constexpr int32_t kDefaultMaxContacts = 999;

    // Tag of the constructors of an info, or an event, about to be read from a
    // stream or a cache row: it starts with no unique id and no recurrence
    // zone id, as the read sets both (making an id costs a few system calls,
    // finding the default zone's id builds two ICU zones).
    struct ToBeRead {
        explicit ToBeRead() = default;
    };

    // Version 9, a new unique id, start, end, created and modified now, no
    // recurrence, limits off with maximum 999, local times.
    CScheduleEventInfo();
    // The same without a unique id or recurrence zone id, and with times 0.
    explicit CScheduleEventInfo(ToBeRead);
    CScheduleEventInfo(const CScheduleEventInfo&) = default;
    CScheduleEventInfo& operator=(const CScheduleEventInfo&) = default;
    virtual ~CScheduleEventInfo() = default;

    // End, start, modified, created, recurrence, unique id, duration, keyword
    // id, web link, title and revision; nothing else counts.
    bool operator==(const CScheduleEventInfo& other) const;
    bool operator!=(const CScheduleEventInfo& other) const { return !(*this == other); }

    // Reads into a copy and takes it over only when the whole info was read:
    // on failure the info is unchanged. The keyword id is the local keyword
    // that matches the streamed one (0 when none does); the keyword text
    // becomes empty; the basis is local afterwards. A time outside the years
    // 1 to 9999 is read as the nearest time inside them.
    void Read(IQDStream& stream) override;
    void Write(IQDStream& stream) override;
    void Write(IQDStream& stream) const;

    int16_t GetTimeBasis() const { return m_timeBasis; }
    // Converts every time to the basis (1 local, 2 UTC); the basis it already
    // has changes nothing. Other values are ignored.
    void SetTimeBasis(int16_t basis);
    // Marks the times as given in basis without converting them (for times
    // just taken from a stream or a row in that basis).
    void AssumeTimeBasis(int16_t basis)
    {
        m_timeBasis = basis == kUtcTimes ? kUtcTimes : kLocalTimes;
        m_instantsRead = false;
        m_createdRead = {};
        m_modifiedRead = {};
    }
    // Start and end as they are under basis: in UTC the instants read while
    // the local times are untouched.
    int64_t StartIn(int16_t basis) const;
    int64_t EndIn(int16_t basis) const;
    int64_t Convert(int64_t value, int16_t basis) const;

    int32_t GetVersion() const { return m_version; }
    int32_t GetRevision() const { return m_revision; }
    void SetRevision(int32_t revision) { m_revision = revision; }

    const std::string& GetTitle() const { return m_title; }
    void SetTitle(std::string title) { m_title = std::move(title); }
    // Shown when the event has no keyword object; at most 63 bytes in the cache.
    const std::string& GetKeywordText() const { return m_keywordText; }
    void SetKeywordText(std::string text) { m_keywordText = std::move(text); }
    int32_t GetKeywordID() const { return m_keywordID; }
    void SetKeywordID(int32_t id) { m_keywordID = id; }
    // The keyword object's name, else the keyword text, else " None".
    std::string GetKeywordName() const;
    void CopyKeywordName(std::string& target) const { target = GetKeywordName(); }

    const std::string& GetUniqueID() const { return m_uniqueID; }
    // False, id unchanged, for an id longer than kMaxUniqueIDLength.
    bool SetUniqueID(std::string_view id);
    void NewUniqueID();

    bool IsPrivate() const { return m_private; }
    void SetPrivate(bool value) { m_private = value; }
    bool IsWebAvailable() const { return m_webAvailable; }
    void SetWebAvailable(bool value) { m_webAvailable = value; }

    CRecurringInfo& GetRecurrence() { return m_recurrence; }
    const CRecurringInfo& GetRecurrence() const { return m_recurrence; }
    bool IsRecurring() const { return m_recurrence.GetType() != CRecurringInfo::none; }

    // The created and modified stamps keep the instants they were read as
    // (or set at) while they are untouched, as start and end do.
    int64_t GetCreated() const { return m_created; }
    void SetCreated(int64_t value) { m_created = value; }
    int64_t GetModified() const { return m_modified; }
    void SetModified(int64_t value) { m_modified = value; }
    // The stamp at this instant (UTC seconds).
    void SetCreatedAt(int64_t utc) { SetStampAt(m_created, m_createdRead, utc); }
    void SetModifiedAt(int64_t utc) { SetStampAt(m_modified, m_modifiedRead, utc); }
    int64_t CreatedIn(int16_t basis) const { return StampIn(m_created, m_createdRead, basis); }
    int64_t ModifiedIn(int16_t basis) const { return StampIn(m_modified, m_modifiedRead, basis); }
    // The rule's until time and an exception date (a value the rule holds),
    // kept as the instants read while untouched.
    int64_t UntilIn(int16_t basis) const { return StampIn(m_recurrence.GetUntil(), m_untilRead, basis); }
    int64_t ExceptionIn(int64_t date, int16_t basis) const;
    // Both stamps of other, with their instants.
    void CopyStampsFrom(const CScheduleEventInfo& other);

    int64_t GetStart() const { return m_start; }
    int64_t GetEnd() const { return m_end; }
    int32_t GetDuration() const { return m_duration; }
    // Each keeps duration = end - start.
    void SetStart(int64_t start);
    void SetEnd(int64_t end);
    void SetTimes(int64_t start, int64_t end);
    // Start and end as the instants (UTC seconds) given, remembered as the
    // instants read are: the times an occurrence or a move means, also in a
    // repeated hour. The duration is the instants' difference.
    void SetTimesAt(int64_t startUtc, int64_t endUtc);
    // Moves start and end to these local times as a drag, a paste or a new
    // date moves an event. Where both move by the same span the event keeps
    // its real length (the end instant follows the start's); a time left
    // where it was keeps its instant; a time moved takes the instant it names
    // (the second of a repeated hour; in a skipped hour, as much later as the
    // clocks skip). A resized edge that would pass the other moves by the
    // span from its instant instead.
    void MoveTimesTo(int64_t start, int64_t end);
    // Only for copies that carry a duration of their own (the stream, the row).
    void SetDuration(int32_t duration) { m_duration = duration; }
    // Start, end and duration of other, with the instants it read them as.
    void CopyTimesFrom(const CScheduleEventInfo& other);
    // The recurrence's instances of this event (model/RecurringInfo.h) taken
    // from the instants its start and end were read as while they are
    // untouched: a series that begins at the first instant of a repeated hour
    // keeps its length on every day. Otherwise from start and end as they are.
    bool GetInstances(const CDateTime& from, const CDateTime& limit, RecurInstance& instance,
                      bool skipExceptions = false) const;
    void GetPreviousInstance(const CDateTime& instanceStart, RecurInstance& instance) const;
    // The start instant of a bounded series' last instance: the last to start
    // before until plus the length.
    int64_t LastInstanceStart() const;
    // Ends a series whose start moved from startBeforeUtc to where it is now
    // at its last instance then (lastBeforeUtc, LastInstanceStart before the
    // move) moved as the start moved (MovedInstance, model/RuleClock.h), so
    // that neither clock moves an occurrence out or in. An instance starts
    // before until plus the length: one of no length needs the minute past it.
    void KeepLastInstance(int64_t startBeforeUtc, int64_t lastBeforeUtc);
    // Ends the series with the instances that start on or before day (local
    // midnight) on this clock: at the last of them where it starts on that
    // day, else on that day at the start's time of day, short of the next.
    void EndSeriesOnDay(int64_t day);
    // The occurrence that shows as start to end (local seconds), with its
    // instants: the event's own for a one-time event or an occurrence no
    // longer in the series; the instants the local times name when neither
    // matches.
    RecurInstance OccurrenceAt(int64_t start, int64_t end) const;
    // The same for the occurrence that starts at start; one the series
    // doesn't hold lasts the event's real length from the instant start names.
    RecurInstance OccurrenceStartingAt(int64_t start) const;
    // The exception date that leaves out the occurrence at occurrenceStart
    // (CRecurringInfo::ExceptionDateFor).
    int64_t ExceptionDateFor(const CDateTime& occurrenceStart) const
    {
        return m_recurrence.ExceptionDateFor(StartIn(kUtcTimes), occurrenceStart);
    }

    const std::string& GetCustom1() const { return m_custom1; }
    void SetCustom1(std::string text) { m_custom1 = std::move(text); }
    const std::string& GetCustom1Name() const { return m_custom1Name; }
    void SetCustom1Name(std::string text) { m_custom1Name = std::move(text); }
    const std::string& GetCustom2() const { return m_custom2; }
    void SetCustom2(std::string text) { m_custom2 = std::move(text); }
    const std::string& GetWebLink() const { return m_webLink; }
    void SetWebLink(std::string text) { m_webLink = std::move(text); }

    bool HasPeopleLimits() const { return m_peopleLimits; }
    void SetPeopleLimits(bool on) { m_peopleLimits = on; }
    int32_t GetMinPeople() const { return m_minPeople; }
    void SetMinPeople(int32_t value) { m_minPeople = value; }
    int32_t GetMaxPeople() const { return m_maxPeople; }
    void SetMaxPeople(int32_t value) { m_maxPeople = value; }
    bool HasContactLimits() const { return m_contactLimits; }
    void SetContactLimits(bool on) { m_contactLimits = on; }
    int32_t GetMinContacts() const { return m_minContacts; }
    void SetMinContacts(int32_t value) { m_minContacts = value; }
    int32_t GetMaxContacts() const { return m_maxContacts; }
    void SetMaxContacts(int32_t value) { m_maxContacts = value; }

    // Drops the seconds of start and end (and of the until time); a recurring
    // event moves to its first instance (not where a skipped hour moved that
    // instance off the series' time of day: the start stays, its day left out
    // by an exception date), and a rule left with one instance is removed.
    // False when a recurring event has no instance at all.
    bool RoundTimesToMinutes();

private:
    // The occurrence at start (and end, when given) with its instants.
    bool FindOccurrence(int64_t start, const int64_t* end, RecurInstance& found) const;
    // A stamp's local value and the instant it stands for while it holds it.
    struct StampRead {
        bool known = false;
        int64_t local = 0;
        int64_t utc = 0;
    };
    int64_t StampIn(int64_t value, const StampRead& read, int16_t basis) const;
    void SetStampAt(int64_t& stamp, StampRead& read, int64_t utc);
    void ConvertStamp(int64_t& stamp, StampRead& read, int16_t basis);

    int32_t m_version = kFormatVersion;
    // A worker may store it on the instance the user-interface thread holds.
    TSharedValue<int32_t> m_revision = 0;
    std::string m_title;
    std::string m_keywordText;
    int32_t m_keywordID = 0;
    int32_t m_duration = 0;
    std::string m_uniqueID;
    bool m_private = false;
    bool m_webAvailable = false;
    int16_t m_timeBasis = kLocalTimes;
    CRecurringInfo m_recurrence;
    int64_t m_created = 0;
    int64_t m_modified = 0;
    std::string m_custom1;
    std::string m_custom1Name;
    std::string m_custom2;
    std::string m_webLink;
    bool m_peopleLimits = false;
    int32_t m_minPeople = 0;
    int32_t m_maxPeople = kDefaultMaxPeople;
    bool m_contactLimits = false;
    int32_t m_minContacts = 0;
    int32_t m_maxContacts = kDefaultMaxContacts;
    int64_t m_start = 0;
    int64_t m_end = 0;
    // See "Instants read" above; only while the basis is local.
    bool m_instantsRead = false;
    int64_t m_startRead = 0;
    int64_t m_endRead = 0;
    StampRead m_createdRead;
    StampRead m_modifiedRead;
    StampRead m_untilRead;
    std::vector<StampRead> m_exceptionsRead;
};
