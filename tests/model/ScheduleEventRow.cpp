/*
 * Checks how an event becomes a cache row, how a row becomes an event again, and which cache calls
 * and document notices storing, loading and deleting cause. The fixture builds one event in New
 * York time. Tests turn it into a row with ToEventRow, alter the row or the event, and feed the
 * row to FromEventRow on the same or a new event. An event holds local times while the row it
 * writes holds UTC, so expected values come in pairs from Local and Utc. Cache tests use a strict
 * mock, where an unexpected call fails the test, and compare the notices recorded in the world's
 * document.
 */
#include "model/ScheduleEvent.h"

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "model/DataDesc.h"
#include "model/DateTime.h"
#include "model/Helpers.h"
#include "model/ClockInstants.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/model/ScheduleEventFixture.h"
#include "tests/support/EmptyText.h"
#include "tests/support/MockNativeDB.h"

namespace {

using ::testing::_;
using ::testing::Return;
using ::testing::Throw;
using Notice = CRecordingDoc::Notice;

// Shared start for the tests: event 12 on 2026-01-15 from 10:00 to 11:00, owned by alice and last
// modified by bob. Tests rely on these values without repeating them, so changing one here shifts
// expectations throughout the class.
class ScheduleEventRowTest : public ::testing::Test {
protected:
    ScheduleEventRowTest()
    {
        // The names must exist before SetOwner and SetLastModifiedBy below, which take the name
        // objects out of the world's table.
        world.AddName(kAlice, "alice");
        world.AddName(kBob, "bob");
        event.Reset(new CScheduleEvent);
        event->SetID(12);
        event->GetInfo().SetTimes(Local(10), Local(11));
        event->GetInfo().SetCreated(Local(8));
        event->GetInfo().SetModified(Local(9));
        event->GetInfo().SetUniqueID("ev-1");
        event->SetOwner(world.names[kAlice]);
        event->SetLastModifiedBy(world.names[kBob]);
    }

    // 2026-01-15 at that hour, New York time (UTC - 5).
    static int64_t Local(int32_t hour) { return MakeLocalSeconds(2026, 1, 15, hour, 0, 0); }
    // The same moment as Local(hour) in UTC seconds, as a double because the row's time columns
    // are compared as doubles. Local(10) reads 10:00, and adding 18000 seconds gives 15:00 UTC.
    static double Utc(int32_t hour) { return static_cast<double>(Local(hour) + 5 * 3600); }

    // Makes a new row from the event's present state at each call, so a test can damage its row
    // without touching another one. Changes to the event made after the call do not show in the
    // row.
    std::unique_ptr<EventRow> Row() const
    {
        auto row = std::make_unique<EventRow>();
        event->ToEventRow(*row);
        return row;
    }

    // Members are constructed in this order and destroyed in reverse. The zone is therefore in
    // force before the event gets its times and until after the event is gone, and the world
    // outlives the event that refers to its names.
    ScopedTimeZone zone{"America/New_York"};
    EventWorld world;
    TAutoPtr<CScheduleEvent> event;
    ::testing::StrictMock<CMockNativeDB> db;
};

// Gives the fields distinct values, some longer than their columns, checks the row column by
// column, then loads the row into a new event and compares the two. A new column belongs in both
// halves.
TEST_F(ScheduleEventRowTest, RowCarriesEveryFieldInUtcAndCutToItsColumn)
{
    CScheduleEventInfo& info = event->GetInfo();
    info.SetRevision(6);
    // One of the texts that overrun their columns: 300 characters come out as 255. The keyword
    // text goes from 100 to 63, Custom1 from 300 to 255 and the agenda from 40000 to 32767.
    info.SetTitle(std::string(300, 't'));
    info.SetKeywordText(std::string(100, 'k'));
    info.SetKeywordID(4);
    info.SetPrivate(true);
    info.SetCustom1(std::string(300, '1'));
    info.SetCustom1Name("Room");
    info.SetCustom2("two");
    info.SetWebLink("http://w");
    info.SetPeopleLimits(true);
    info.SetMinPeople(2);
    info.SetMaxPeople(8);
    info.SetMinContacts(1);
    info.SetMaxContacts(5);
    CRecurringInfo& rule = info.GetRecurrence();
    rule.SetType(CRecurringInfo::weekly);
    // Fourteen days after the start is January 29, still at UTC - 5, so the expected row value is
    // simply Utc(10) plus the same fourteen days. A date beyond the change to summer time would
    // need another offset.
    rule.SetUntil(Local(10) + 14 * 86400);
    rule.SetWeekdayMask(0x2A);
    rule.SetDayOfMonthMask(0x11);
    rule.SetWeekOfMonthMask(3);
    rule.SetInterval(2);
    rule.SetTimeZoneID("America/New_York");
    rule.AddExceptionDate(Local(10) + 7 * 86400);
    event->SetAgendaText(std::string(40000, 'a'));
    DataDesc script;
    script.SetText("run");
    event->GetScript().SetDescriptor(script);
    DataDesc record;
    record.MakeRecord();
    // A record is binary data while the column is text, so the label has to go through
    // EncodeBytesAsText. The script is plain text and goes into its column as it is.
    record.PutRecordText(FourCC("pnam"), "Own");
    event->GetLabelRecord().SetDescriptor(record);
    event->SetLabelID(3);
    event->SetDeleted(true);
    event->SetReconcileState(RS_Changed);
    event->GetAttendees() = {kAlice, kBob};
    // Only bob gets a mark. Alice has none at all, which the row can only show as HasAlarm 0.
    event->SetReminderMark(kBob, 1);
    event->GetLinkedContacts() = {40};

    const auto row = Row();
    EXPECT_EQ(row->EventID, 12);
    EXPECT_EQ(row->ResourceID, kAlice);
    EXPECT_EQ(row->LastModByID, kBob);
    EXPECT_EQ(row->Revision, 6);
    EXPECT_STREQ(row->EventUniqueID, "ev-1");
    EXPECT_EQ(std::string(row->EventName), std::string(255, 't'));
    EXPECT_EQ(std::string(row->EventLocation), std::string(63, 'k'));
    EXPECT_EQ(row->KeywordID, 4);
    EXPECT_EQ(row->PrivateEvent, 1);
    EXPECT_EQ(row->WebAvailable, 0);
    EXPECT_EQ(row->DTStatus, 2);
    EXPECT_EQ(row->CreateDate, Utc(8));
    EXPECT_EQ(row->ModifiedDate, Utc(9));
    EXPECT_EQ(row->EventStart, Utc(10));
    EXPECT_EQ(row->EventEnd, Utc(11));
    EXPECT_EQ(row->HowOften, CRecurringInfo::weekly);
    EXPECT_EQ(row->RepeatUntil, Utc(10) + 14 * 86400);
    EXPECT_EQ(row->DaylyExceptions, 0x2A);
    EXPECT_EQ(row->MonthlyExceptions, 0x11);
    EXPECT_EQ(row->WeeklyExceptions, 3);
    EXPECT_EQ(row->Frequency, 2);
    EXPECT_STREQ(row->TimeZone, "America/New_York");
    EXPECT_EQ(row->Deleted, 1);
    EXPECT_EQ(row->Reconciled, RS_Changed);
    EXPECT_STREQ(row->Link, "http://w");
    EXPECT_EQ(std::string(row->Custom1), std::string(255, '1'));
    EXPECT_STREQ(row->Custom1Name, "Room");
    EXPECT_STREQ(row->Custom2, "two");
    EXPECT_EQ(row->MinMaxPeople, 1);
    EXPECT_EQ(row->MinPeople, 2);
    EXPECT_EQ(row->MaxPeople, 8);
    // The people limits were switched on and the contact limits were not, yet both pairs of
    // numbers are stored. The flag does not decide whether the numbers are kept.
    EXPECT_EQ(row->MinMaxContacts, 0);
    EXPECT_EQ(row->MinContacts, 1);
    EXPECT_EQ(row->MaxContacts, 5);
    EXPECT_EQ(std::string(row->EventAgenda), std::string(32767, 'a'));
    EXPECT_STREQ(row->EventScript, "run");
    EXPECT_EQ(row->LabelID, 3);
    std::string encoded;
    EncodeBytesAsText(record.GetData(), static_cast<size_t>(record.GetDataSize()), encoded);
    EXPECT_EQ(std::string(row->EventLabel), encoded);

    ASSERT_EQ(row->RecurExcepts.size(), 1u);
    EXPECT_EQ(row->RecurExcepts[0].ExceptDate, Utc(10) + 7 * 86400);
    // Each child row repeats the event's id, which ties it to its parent. The id comes from the
    // event, here 12.
    EXPECT_EQ(row->RecurExcepts[0].EventID, 12);
    ASSERT_EQ(row->Attendees.size(), 2u);
    EXPECT_EQ(row->Attendees[0].ResourceID, kAlice);
    EXPECT_EQ(row->Attendees[0].HasAlarm, 0);
    EXPECT_EQ(row->Attendees[1].ResourceID, kBob);
    EXPECT_EQ(row->Attendees[1].HasAlarm, 1);
    ASSERT_EQ(row->LinkedEvents.size(), 1u);
    EXPECT_EQ(row->LinkedEvents[0].ContactID, 40);
    EXPECT_EQ(row->LinkedEvents[0].EventID, 12);

    // The event itself keeps its local times.
    EXPECT_EQ(info.GetStart(), Local(10));
    // Writing a row converts copies of the times. If ToEventRow switched the event itself to UTC,
    // a displayed event would jump by five hours after being stored.
    EXPECT_EQ(info.GetTimeBasis(), CScheduleEventInfo::kLocalTimes);

    TAutoPtr<CScheduleEvent> loaded;
    loaded.Reset(new CScheduleEvent);
    loaded->FromEventRow(*row);
    // Equality with the loaded event can hold only after the original is brought to what the row
    // could keep: a title of 255 characters, an agenda of 32767 and a mark for alice.
    event->GetInfo().SetTitle(std::string(255, 't'));
    event->SetAgendaText(std::string(32767, 'a'));
    event->SetReminderMark(kAlice, 0);  // every loaded attendee has its mark
    EXPECT_TRUE(*loaded == *event);
    // The test does not shorten the keyword text and Custom1 in the original event, so they are
    // checked separately against their cut lengths.
    EXPECT_EQ(loaded->GetInfo().GetKeywordText(), std::string(63, 'k'));
    EXPECT_EQ(loaded->GetInfo().GetCustom1(), std::string(255, '1'));
    EXPECT_TRUE(BlobsEqual(loaded->GetLabelRecord(), event->GetLabelRecord()));
    EXPECT_EQ(loaded->GetLabelRecord().GetType(), kDescRecord);
    EXPECT_EQ(loaded->GetLabelText(), "Own");
    // Two attendees on the same server yield one entry, so the server names are listed without
    // duplicates.
    EXPECT_EQ(loaded->AttendeeServerNames(), std::vector<std::string>{"north"});
    EXPECT_EQ(loaded->GetInfo().GetTimeBasis(), CScheduleEventInfo::kLocalTimes);
}

// DTStatus says how the row's times are to be read: 2 means UTC and 1 means local time. With 2,
// 15:00 in the row becomes 10:00 in New York; with 1, 10:00 stays 10:00. Either way the loaded
// event holds local times.
TEST_F(ScheduleEventRowTest, RowTimesAreReadInTheirRecordedBasis)
{
    struct Case {
        int16_t status;
        double start;
        int64_t expected;
    };
    const Case cases[] = {
        {2, Utc(10), Local(10)},
        {1, static_cast<double>(Local(10)), Local(10)},
        {2, Utc(10) + 0.75, Local(10)},  // whole seconds
    };
    for (const Case& c : cases) {
        auto row = Row();
        row->DTStatus = c.status;
        row->EventStart = c.start;
        // The end moves along with the start and carries the same fraction. With 0.75 on both,
        // dropping the fractions still leaves exactly 1800 seconds between them.
        row->EventEnd = c.start + 1800;
        TAutoPtr<CScheduleEvent> loaded;
        loaded.Reset(new CScheduleEvent);
        loaded->FromEventRow(*row);
        EXPECT_EQ(loaded->GetInfo().GetStart(), c.expected) << c.status;
        EXPECT_EQ(loaded->GetInfo().GetDuration(), 1800);
    }
}

// A label or script column without usable content must load as no data rather than fail the whole
// event. The label has to be decoded and can be damaged; the script is taken as text, so a single
// "x" already counts as one.
TEST_F(ScheduleEventRowTest, EmptyOrDamagedBlobsLeaveNullDescriptors)
{
    struct Case {
        const char* label;
        const char* script;
        bool hasRecord;
        bool hasScript;
    };
    const Case cases[] = {
        {"", "", false, false},
        {"\x01\x02", "x", false, true},  // below the 6-bit alphabet
        {"A", "", false, false},         // a lone character decodes to nothing
    };
    for (const Case& c : cases) {
        auto row = Row();
        std::strcpy(row->EventLabel, c.label);
        std::strcpy(row->EventScript, c.script);
        TAutoPtr<CScheduleEvent> loaded;
        loaded.Reset(new CScheduleEvent);
        loaded->FromEventRow(*row);
        EXPECT_EQ(loaded->GetLabelRecord().HasData(), c.hasRecord) << c.label;
        EXPECT_EQ(loaded->GetScript().HasData(), c.hasScript) << c.script;
        // An empty script column gives the null type, not a text of length zero. Code that tests
        // only the size would miss this difference.
        EXPECT_EQ(loaded->GetScript().GetType(), c.hasScript ? kDescText : kDescNull);
    }
}

// What a row does not show goes back as it came: the rule's zone id is the
// server's bytes (one that reads as UTF-8 too stays those bytes), and an
// agenda that is an empty text stays one, apart from no agenda at all.
TEST_F(ScheduleEventRowTest, TheZoneBytesAndTheAgendasKindComeBackAsTheyCame)
{
    // \xFC on its own is not valid UTF-8, while \xC3\xA9 is a valid pair, so a conversion in
    // either direction would change one of these ids. The last case is an event without any zone
    // id.
    for (const std::string zone : {std::string("Europe/Z\xFCrich"), std::string("Am\xC3\xA9rica/\x81\x8D\x9D"),
                                   std::string("Asia/Kolkata"), std::string()}) {
        event->GetInfo().GetRecurrence().SetTimeZoneID(zone);
        auto row = Row();
        EXPECT_EQ(std::string(row->TimeZone), zone);
        TAutoPtr<CScheduleEvent> loaded;
        loaded.Reset(new CScheduleEvent);
        loaded->FromEventRow(*row);
        EXPECT_EQ(loaded->GetInfo().GetRecurrence().GetTimeZoneID(), zone);
    }

    // Each case puts the agenda into one state through set; type and bytes are what the loaded
    // event must show afterwards.
    struct Case {
        const char* what;
        std::function<void(CDataDescBlob&)> set;
        uint32_t type;
        std::string bytes;
    };
    const Case cases[] = {
        {"none", [](CDataDescBlob& agenda) { agenda.SetDescriptor(DataDesc::Null()); }, kDescNull, ""},
        {"an empty text", [](CDataDescBlob& agenda) { SetEmptyText(agenda); }, kDescText, ""},
        {"a text", [](CDataDescBlob& agenda) {
             DataDesc text;
             // The length of 4 counts C, a, f and the single byte \xE9, without the terminating
             // zero.
             text.SetData(kDescText, "Caf\xE9", 4);
             agenda.SetDescriptor(text);
         }, kDescText, "Caf\xE9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(event->GetAgenda());
        auto row = Row();
        TAutoPtr<CScheduleEvent> loaded;
        loaded.Reset(new CScheduleEvent);
        loaded->FromEventRow(*row);
        const CDataDescBlob& agenda = loaded->GetAgenda();
        // Only the type separates the first two cases, since no agenda and an empty text both come
        // back with no bytes.
        EXPECT_EQ(agenda.GetType(), c.type);
        // A std::string must not be built from a null pointer, so an agenda without data is turned
        // into an empty string for the comparison.
        const std::string bytes = agenda.GetData() != nullptr
            ? std::string(reinterpret_cast<const char*>(agenda.GetData()), static_cast<size_t>(agenda.GetSize()))
            : std::string();
        EXPECT_EQ(bytes, c.bytes);
    }
}

// Loading into an event that already holds attendees, marks, contacts and exception dates must
// replace these lists. Merging would keep people and dates that the cache no longer has.
TEST_F(ScheduleEventRowTest, LoadingReplacesTheChildListsOfAHeldEvent)
{
    auto row = Row();
    row->Attendees = {ATTENDEESBASE{kBob, 0, 12}};
    row->LinkedEvents = {LINKEDEVENTSBASE{41, 12}};
    // The later date stands first on purpose, so that a load which sorted the dates would be
    // noticed.
    row->RecurExcepts = {RECUREXCEPTSBASE{Utc(10) + 2 * 86400, 12}, RECUREXCEPTSBASE{Utc(10) + 86400, 12}};

    // The event gets its own lists only after the row was made, so the row and the event disagree
    // in each of them.
    event->GetAttendees() = {kAlice, kBob};
    event->SetReminderMark(kAlice, 1);
    event->SetReminderMark(kBob, 1);
    event->GetLinkedContacts() = {40};
    event->GetInfo().GetRecurrence().AddExceptionDate(Local(10) + 5 * 86400);
    event->FromEventRow(*row);

    EXPECT_EQ(event->GetAttendees(), CIDList{kBob});
    // Alice's mark goes together with her attendance, and bob's old mark of 1 gives way to the
    // row's 0.
    EXPECT_EQ(event->GetReminderMarks(), (std::map<int32_t, int16_t>{{kBob, 0}}));
    EXPECT_EQ(event->GetLinkedContacts(), CIDList{41});
    // In row order, in local time.
    EXPECT_EQ(event->GetInfo().GetRecurrence().GetExceptionDates(),
              (std::vector<int64_t>{Local(10) + 2 * 86400, Local(10) + 86400}));
}

// Ids that lead to no name must not make the load fail. An unknown last modifier is replaced by
// the owner; an unknown owner leaves a null pointer, and callers of GetOwner have to expect that.
TEST_F(ScheduleEventRowTest, MissingNamesFallBack)
{
    auto row = Row();
    row->LastModByID = 77;
    TAutoPtr<CScheduleEvent> loaded;
    loaded.Reset(new CScheduleEvent);
    loaded->FromEventRow(*row);
    EXPECT_EQ(loaded->GetOwner(), world.names[kAlice].get());
    EXPECT_EQ(loaded->GetLastModifiedBy(), world.names[kAlice].get());

    row->ResourceID = 78;
    // A new event is needed here, because the previous one already holds alice. With the owner
    // unknown as well, the fallback for the last modifier has nothing to offer, so both are null.
    loaded.Reset(new CScheduleEvent);
    loaded->FromEventRow(*row);
    EXPECT_EQ(loaded->GetOwner(), nullptr);
    EXPECT_EQ(loaded->GetLastModifiedBy(), nullptr);
}

// Loading checks the times before it changes the event. Start, end, until and exception dates have
// the wider range of the clock instants, while created and modified must lie within the calendar
// years.
TEST_F(ScheduleEventRowTest, ARowWithATimeOutsideTheCalendarYearsIsRefused)
{
    // The event's own times may lie a day past the years, where a clock
    // somewhere still shows them; its stamps may not.
    const double beforeYearOne = static_cast<double>(kFirstCalendarSecond - 1);
    const double afterYear9999 = static_cast<double>(kEndCalendarSecond);
    const double beforeAnyClocksYearOne = static_cast<double>(kFirstClockInstant - 1);
    const double afterAnyClocks9999 = static_cast<double>(kEndClockInstant);
    struct Case {
        const char* what;
        std::function<void(EventRow&)> change;
    } cases[] = {
        {"start", [&](EventRow& r) { r.EventStart = -8.6e18; }},
        {"start before any clock's year 1", [&](EventRow& r) { r.EventStart = beforeAnyClocksYearOne; }},
        {"end", [&](EventRow& r) { r.EventEnd = afterAnyClocks9999; }},
        {"created", [&](EventRow& r) { r.CreateDate = beforeYearOne; }},
        {"created after 9999", [&](EventRow& r) { r.CreateDate = afterYear9999; }},
        {"modified", [&](EventRow& r) { r.ModifiedDate = 9.1e18; }},
        {"until", [&](EventRow& r) { r.RepeatUntil = afterAnyClocks9999; }},
        {"exception date",
         [&](EventRow& r) {
             r.RecurExcepts.push_back(RECUREXCEPTSBASE{});
             r.RecurExcepts.back().ExceptDate = beforeAnyClocksYearOne;
         }},
    };
    for (const Case& c : cases) {
        auto row = Row();
        // If loading wrote any title before finding the bad time, this text would replace "kept"
        // and give the partial load away.
        std::strcpy(row->EventName, "from the row");
        c.change(*row);
        TAutoPtr<CScheduleEvent> loaded;
        loaded.Reset(new CScheduleEvent);
        loaded->GetInfo().SetTitle("kept");
        EXPECT_THROW(loaded->FromEventRow(*row), ArchiveError) << c.what;
        EXPECT_EQ(loaded->GetInfo().GetTitle(), "kept") << c.what;
    }
    // The ends of the years themselves load, and the clock's ends too.
    for (const auto& [start, end] : {std::pair{kFirstCalendarSecond, kEndCalendarSecond - 1},
                                     std::pair{kFirstClockInstant, kEndClockInstant - 1}}) {
        // Only start and end are moved to the limits; the created and modified stamps stay at the
        // fixture's ordinary values, as their range is narrower.
        auto row = Row();
        row->EventStart = static_cast<double>(start);
        row->EventEnd = static_cast<double>(end);
        TAutoPtr<CScheduleEvent> loaded;
        loaded.Reset(new CScheduleEvent);
        loaded->FromEventRow(*row);
        // Asked for in UTC, the times must equal the row's own numbers, with no zone offset to
        // allow for at the very edge of the range.
        EXPECT_EQ(loaded->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes), start);
        EXPECT_EQ(loaded->GetInfo().EndIn(CScheduleEventInfo::kUtcTimes), end);
    }
}

// When the row's ids match the names the event already holds, loading keeps the pointers and does
// not ask the server. Reloading an event therefore costs no lookups.
TEST_F(ScheduleEventRowTest, HeldNamesStayWhenTheirIdsMatch)
{
    const auto row = Row();
    EXPECT_CALL(world.server, FindName(_)).Times(0);
    EXPECT_CALL(world.server, GetName(_)).Times(0);
    event->FromEventRow(*row);
    EXPECT_EQ(event->GetOwner(), world.names[kAlice].get());
}

TEST_F(ScheduleEventRowTest, AnOversizedUniqueIDInTheRowKeepsTheEventsOwn)
{
    auto row = Row();
    // The whole array is filled, including its last byte, so the reader has to stop at the
    // column's size instead of looking for a terminator.
    std::memset(row->EventUniqueID, 'u', sizeof row->EventUniqueID);  // unterminated
    event->FromEventRow(*row);
    EXPECT_EQ(event->GetInfo().GetUniqueID(), "ev-1");
}

// An event built with ToBeRead has no id of its own to fall back on, so it gets a new one of 36
// characters. Two loads of the same row must differ, or two events would share an identity.
TEST_F(ScheduleEventRowTest, AnOversizedUniqueIDInTheRowGivesAnEventToBeReadAFreshOne)
{
    auto row = Row();
    std::memset(row->EventUniqueID, 'u', sizeof row->EventUniqueID);  // unterminated
    TAutoPtr<CScheduleEvent> first;
    first.Reset(new CScheduleEvent(CScheduleEventInfo::ToBeRead()));
    first->FromEventRow(*row);
    TAutoPtr<CScheduleEvent> second;
    second.Reset(new CScheduleEvent(CScheduleEventInfo::ToBeRead()));
    second->FromEventRow(*row);
    EXPECT_EQ(first->GetInfo().GetUniqueID().size(), 36u);
    EXPECT_NE(first->GetInfo().GetUniqueID(), second->GetInfo().GetUniqueID());
}

// Titles are cut to fit, but a cut unique id would be a different id and could match another
// event. 254 characters are stored whole, and 255 make ToEventRow throw although the event itself
// accepts them.
TEST_F(ScheduleEventRowTest, AUniqueIDTooLongForItsColumnIsRefusedNotCut)
{
    ASSERT_TRUE(event->GetInfo().SetUniqueID(std::string(254, 'u')));
    EXPECT_EQ(std::string(Row()->EventUniqueID), std::string(254, 'u'));

    ASSERT_TRUE(event->GetInfo().SetUniqueID(std::string(255, 'u')));
    EventRow row;
    EXPECT_THROW(event->ToEventRow(row), INativeDB::Cdb_error);

    // Neither store reaches the cache (the strict mock refuses any call).
    event->ClearID();
    // The row is built before the cache is called, so the error leaves nothing stored, no id
    // assigned and no notice sent.
    EXPECT_THROW(event->AddToDB(db), INativeDB::Cdb_error);
    EXPECT_EQ(event->GetID(), 0);
    event->SetID(12);
    EXPECT_THROW(event->UpdateInDB(db), INativeDB::Cdb_error);
    EXPECT_TRUE(world.doc.Notices().empty());

    // The stores that do not write the row still work.
    event->SetStoreMode(CScheduleEvent::SM_Reconciled);
    // This mode passes on only the id and the state, so the overlong unique id is never put into a
    // row.
    EXPECT_CALL(db, SetEventReconciled(12, _));
    event->UpdateInDB(db);
}

// Both full modes insert the row and take over the new id; only SM_Full tells the document. The id
// is cleared in each round because the one before left 31 behind.
TEST_F(ScheduleEventRowTest, AddTakesTheNewIdAndNotifiesOnlyInFullMode)
{
    for (int32_t mode : {CScheduleEvent::SM_Full, CScheduleEvent::SM_FullSilent}) {
        event->ClearID();
        event->SetStoreMode(mode);
        // The row goes in with id 0, and the cache writes the new id into that same row. AddToDB
        // reads it from there, so the row must be passed by reference.
        EXPECT_CALL(db, InsertEvent(_)).WillOnce([](EventRow& row) {
            EXPECT_EQ(row.EventID, 0);
            EXPECT_STREQ(row.EventUniqueID, "ev-1");
            row.EventID = 31;
        });
        event->AddToDB(db);
        EXPECT_EQ(event->GetID(), 31);
    }
    EXPECT_EQ(world.doc.Notices(), (std::vector<CRecordingDoc::Entry>{{Notice::Added, DBOT_Event, 31}}));
}

// The id is taken only after the insert has succeeded. After an error the event still counts as
// not stored, and nobody is notified.
TEST_F(ScheduleEventRowTest, FailedAddLeavesTheEventWithoutId)
{
    event->ClearID();
    EXPECT_CALL(db, InsertEvent(_)).WillOnce(Throw(INativeDB::Cdb_error("disk full")));
    EXPECT_THROW(event->AddToDB(db), INativeDB::Cdb_error);
    EXPECT_EQ(event->GetID(), 0);
    EXPECT_TRUE(world.doc.Notices().empty());
}

// The store mode selects the cache call: both full modes write the whole row, SM_Reconciled only
// the state, SM_Revision only the revision. Of the five updates only the one in SM_Full leaves a
// notice.
TEST_F(ScheduleEventRowTest, UpdateFollowsTheStoreMode)
{
    event->SetReconcileState(RS_Created);
    event->GetInfo().SetRevision(9);

    event->SetStoreMode(CScheduleEvent::SM_Full);
    EXPECT_CALL(db, UpdateEvent(_)).WillOnce([](EventRow& row) { EXPECT_EQ(row.EventID, 12); });
    event->UpdateInDB(db);

    event->SetStoreMode(CScheduleEvent::SM_FullSilent);
    EXPECT_CALL(db, UpdateEvent(_));
    event->UpdateInDB(db);

    event->SetStoreMode(CScheduleEvent::SM_Reconciled);
    EXPECT_CALL(db, SetEventReconciled(12, RS_Created));
    event->UpdateInDB(db);

    event->SetStoreMode(CScheduleEvent::SM_Revision);
    EXPECT_CALL(db, SetEventRevision(12, 9));
    event->UpdateInDB(db);

    // There is no expectation left for this update, so the strict mock would report any call it
    // made.
    event->SetStoreMode(4);  // nothing at all
    event->UpdateInDB(db);

    EXPECT_EQ(world.doc.Notices(), (std::vector<CRecordingDoc::Entry>{{Notice::Changed, DBOT_Event, 12}}));
}

// Deletion reaches the cache in both modes and only the notice depends on the mode. The first call
// sends one without a mode having been set, so a new event starts out notifying. The id stays 12
// after the first deletion.
TEST_F(ScheduleEventRowTest, DeleteNotifiesOnlyInFullMode)
{
    EXPECT_CALL(db, DeleteEvent(12)).Times(2);
    event->DeleteFromDB(db);
    event->SetStoreMode(CScheduleEvent::SM_Reconciled);
    event->DeleteFromDB(db);
    EXPECT_EQ(world.doc.Notices(), (std::vector<CRecordingDoc::Entry>{{Notice::Deleted, DBOT_Event, 12}}));
}

// LoadFromDB asks for the row by the event's own id, so SetID has to come first. A missing row is
// reported as a Cdb_error with an empty text, which callers cannot show to a user as it stands.
TEST_F(ScheduleEventRowTest, LoadReadsTheRowOrFailsWithAnEmptyMessage)
{
    auto stored = Row();
    std::strcpy(stored->EventName, "Stored");
    EXPECT_CALL(db, GetEvent(12, _)).WillOnce([&](int32_t, EventRow& row) {
        row = *stored;
        return true;
    });
    TAutoPtr<CScheduleEvent> loaded;
    loaded.Reset(new CScheduleEvent);
    loaded->SetID(12);
    loaded->LoadFromDB(db);
    EXPECT_EQ(loaded->GetInfo().GetTitle(), "Stored");
    EXPECT_EQ(loaded->GetInfo().GetStart(), Local(10));

    EXPECT_CALL(db, GetEvent(12, _)).WillOnce(Return(false));
    try {
        loaded->LoadFromDB(db);
        ADD_FAILURE() << "no error";
    } catch (const INativeDB::Cdb_error& e) {
        EXPECT_STREQ(e.what(), "");
    }
    // The failed load leaves the title from the successful one in place, and neither load sends a
    // notice.
    EXPECT_EQ(loaded->GetInfo().GetTitle(), "Stored");
    EXPECT_TRUE(world.doc.Notices().empty());
}

}  // namespace
