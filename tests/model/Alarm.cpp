/*
 * Checks a reminder, CAlarm, where it meets its surroundings: the stream, the cache row, the
 * firing time calculation, the description text, the recipients and the server. The AlarmTest
 * fixture supplies a mock server, an app logged in as carol, three names, a contact and an event,
 * and most tests drive a CAlarm against them. The alarm's time fields hold local clock seconds,
 * while stream and row carry UTC, which in the fixture's zone is kZoneShift more. PendingAction
 * and Reconciled link the sections: cache operations, time calculation and recipient rebuilding
 * move PendingAction, and ApplyToDataService and SendPendingChange choose their calls from the
 * two.
 */
#include "model/Alarm.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "model/ClockInstants.h"
#include "model/RecurringInfo.h"
#include "model/ScheduleEvent.h"
#include "tests/model/ContactAlarmDoubles.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/model/StreamFixture.h"
#include "tests/support/MockNativeDB.h"
#include "tests/support/MockScheduleServer.h"
#include "tests/support/RecordingDoc.h"

namespace {

using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::Throw;
using Notice = CRecordingDoc::Notice;
using Entry = CRecordingDoc::Entry;

// One entry of a reply's recipient list. The type decides how the text is looked up: with 1 it is
// a user name such as "alice", with 2 or 3 a contact's unique id such as "ct-30".
struct Recipient {
    std::string text;
    int16_t type;
};

// Next occurrence, event occurrence and scheduled on as they travel (UTC).
struct AlarmUtcTimes {
    // The offsets 100, 200 and 300 differ so that two fields read in the wrong order show up.
    // Reading takes kZoneShift off again, which leaves kLocal + 100 in NextOccurance.
    int64_t next = kLocal + 100 + kZoneShift;
    int64_t occurrence = kLocal + 200 + kZoneShift;
    int64_t scheduledOn = kLocal + 300 + kZoneShift;
};

// The members are built in the order they are declared, before the constructor's body runs: first
// the zone, then the doc, the server that points to the doc, and the app that points to the
// server. Moving one ahead of what it points to would break that chain.
class AlarmTest : public ::testing::Test {
protected:
    AlarmTest()
    {
        // The server and user name set here are what a new CAlarm asks the app for, so carol
        // becomes both ScheduledBy and ScheduledFor unless a test changes them.
        app.serverName = "north";
        app.userName = "carol";
        app.persons["carol"] = carol;
        app.persons["alice"] = alice;
        for (CScheduleName* name : {alice.get(), bob.get(), carol.get()}) {
            // Each name can be reached by id and, through byUser, by user name. Both ways lead to
            // the same object, which lets the tests compare pointers instead of contents.
            ON_CALL(server, GetName(name->GetID())).WillByDefault(Invoke(HandOver(name)));
            byUser[name->GetUser().GetName()] = name;
        }
        // This default answers just the calls whose second argument is true. A user name other
        // than the three makes byUser.at throw std::out_of_range.
        ON_CALL(server, FindOrCreateNameLike(_, true)).WillByDefault(Invoke([this](const CScheduleName& like, bool) {
            return HandOver(byUser.at(like.GetUser().GetName()))();
        }));

        contact.Reset(new CContact());
        contact->SetID(30);
        contact->UniqueID = "ct-30";
        // The request form turns id 30 into "ct-30" and the reply form turns "ct-30" back into 30,
        // so both lookups must find the same contact.
        ON_CALL(server, GetContact(30)).WillByDefault(Invoke(HandOver(contact.get())));
        ON_CALL(server, GetContactByUniqueID("ct-30")).WillByDefault(Invoke(HandOver(contact.get())));

        event.Reset(new CScheduleEvent());
        event->SetID(40);
        event->GetInfo().SetUniqueID("ev-40");
        event->GetInfo().SetTitle("Review");
        event->GetInfo().SetTimes(kEventStart, kEventStart + 3600);
        // Bob (12) stands before alice (11) and carol (13) is missing. The tests of
        // RebuildRecipients rely on this: carol is dropped from an event's reminder because she is
        // no attendee.
        event->GetAttendees() = {12, 11};
        event->GetLinkedContacts() = {30};
        ON_CALL(server, GetEvent(40)).WillByDefault(Invoke(HandOver(event.get())));
        ON_CALL(server, FindEvent(40)).WillByDefault(Invoke(HandOver(event.get())));
        ON_CALL(server, GetEventByUniqueID("ev-40")).WillByDefault(Invoke(HandOver(event.get())));
    }

    // The reply names its people with this long record, the user in a field of 64 bytes and the
    // server in one of 32. The request form sends the bare user name as text instead.
    static void LongName(Bytes& b, const std::string& user)
    {
        b.I32(4).Fixed(user, 64).Fixed("north", 32);
        b.I32(CScheduleName::kKindPerson).Bool(false).Text("").Text("").Bool(false).I32(0).I64(0);
    }

    // A reply form by hand.
    static ByteVector Reply(const std::string& uniqueID, int16_t itemType, const std::string& itemID,
                            const std::vector<Recipient>& recipients, int64_t count = -2, const AlarmUtcTimes& times = {})
    {
        Bytes b;
        // The second and third numbers are the ones a test finds again as Version 2 and Revision
        // 5.
        b.I32(7).I32(2).I32(5);
        b.I64(times.next).I64(times.occurrence);
        // The three flags are sound, display and send, in that order, followed by the sound file,
        // the advance notice in seconds, the reminder's own unique id and the item it belongs to.
        b.Bool(true).U8(1).Bool(false).Text("ding").I32(600).Text(uniqueID).I16(itemType).Text(itemID);
        b.I32(count == -2 ? static_cast<int64_t>(recipients.size()) : count);
        for (const Recipient& r : recipients)
            b.Text(r.text).I16(r.type);
        b.I64(times.scheduledOn);
        // The order carries the meaning: the first name is who scheduled the reminder, the second
        // whom it is for. Two different people are used so that a swap is noticed.
        LongName(b, "bob");
        LongName(b, "alice");
        b.I16(0);
        return b.Get();
    }

    // Local time, two hours after kLocal. With the default notice of 1800 seconds a reminder fires
    // at kLocal + 5400, so a "now" of kLocal lies ahead of it.
    static constexpr int64_t kEventStart = kLocal + 7200;
    // Every day at the event's time, in a zone without daylight saving,
    // until `days` days after the first.
    static CRecurringInfo DailyUntil(int days)
    {
        CRecurringInfo rule;
        rule.SetType(CRecurringInfo::daily);
        rule.SetWeekdayMask(127);
        rule.SetInterval(1);
        rule.SetTimeZoneID("Etc/GMT+5");
        rule.SetUntil(kEventStart + days * 86400);
        return rule;
    }

    ScopedTimeZone zone{"Etc/GMT+5"};
    CRecordingDoc doc;
    // NiceMock keeps quiet about calls without an expectation, so a test spells out just the calls
    // it is about. A lookup with no default set, such as contact 31, gets the mock's built-in
    // empty answer.
    NiceMock<CMockScheduleServer> server{&doc};
    CTestQuendra app{&server};
    TAutoPtr<CScheduleName> alice = MakeName(11, "alice", "north");
    TAutoPtr<CScheduleName> bob = MakeName(12, "bob", "north");
    TAutoPtr<CScheduleName> carol = MakeName(13, "carol", "north");
    // Plain pointers that own nothing. The names above them hold the objects, and since the map is
    // declared later it is destroyed first.
    std::map<std::string, CScheduleName*> byUser;
    TAutoPtr<CContact> contact;
    TAutoPtr<CScheduleEvent> event;
};

// ---------------------------------------------------------------- stream

TEST_F(AlarmTest, NewReminderWritesTheRequestForm)
{
    CAlarm alarm;
    EXPECT_EQ(alarm.GetObjectType(), DBOT_Alarm);
    EXPECT_EQ(alarm.Reconciled, 3);
    EXPECT_EQ(alarm.PendingAction, 0);
    EXPECT_EQ(alarm.GetScheduledBy(), carol.get());
    EXPECT_EQ(alarm.GetScheduledFor(), carol.get());
    // Exactly two lookups, one for each role the user fills. The vector comparison would also
    // catch a third one.
    EXPECT_EQ(app.personRequests, (std::vector<std::string>{"north/carol", "north/carol"}));

    // The times are still 0 in local seconds and are shifted like other values, so they travel as
    // kZoneShift and not as 0. The unique id and the scheduling time are taken from the alarm
    // itself, as they have no fixed value a test could spell out.
    const ByteVector expected = Bytes()
                                    .I32(2).I32(2).I32(0)
                                    .I64(kZoneShift).I64(kZoneShift)
                                    .Bool(false).Bool(false).Bool(false)
                                    .Text("").I32(1800).Text(alarm.UniqueID)
                                    .I16(0).Text("")
                                    .I32(1).Text("carol").I16(1)
                                    .I64(alarm.ScheduledOn + kZoneShift)
                                    .Text("carol").Text("carol");
    EXPECT_EQ(WriteToBytes(alarm), expected);
}

// The request form replaces ids of the local cache by names the server knows: 40 becomes "ev-40",
// 11 becomes "alice" and 30 becomes "ct-30". Fields that are not part of the form get a value too,
// so that they would shift the bytes if they were written.
TEST_F(AlarmTest, RequestFormNamesTheEventAndRecipientsByServerIds)
{
    CAlarm alarm;
    alarm.Revision = 4;
    alarm.NextOccurance = kLocal + 10;
    alarm.EventOccurance = kLocal + 20;
    alarm.LastOccurance = kLocal + 30;  // not sent
    alarm.SoundAlarm = 1;
    // Flags are numbers in memory but a Bool on the wire: 7 must travel as plain true.
    alarm.SendAlarm = 7;
    alarm.SoundToPlay = "ding.wav";
    alarm.AdvanceNotice = 60;
    alarm.UniqueID = "al-1";
    alarm.AssociatedItemType = 1;
    alarm.AssociatedItemID = 40;
    alarm.MsgToSend = "not sent";
    // The two lists run in parallel, one type for each id. The mock has no contact 31, and its
    // entry is still written, with an empty text and its type, so that the count of 3 matches what
    // follows it.
    alarm.SetRecipients({11, 30, 31}, {1, 2, 2});
    alarm.SetScheduledFor(alice.get());

    const ByteVector expected = Bytes()
                                    .I32(2).I32(2).I32(4)
                                    .I64(kLocal + 10 + kZoneShift).I64(kLocal + 20 + kZoneShift)
                                    .Bool(true).Bool(false).Bool(true)
                                    .Text("ding.wav").I32(60).Text("al-1")
                                    .I16(1).Text("ev-40")
                                    .I32(3).Text("alice").I16(1).Text("ct-30").I16(2).Text("").I16(2)
                                    .I64(alarm.ScheduledOn + kZoneShift)
                                    .Text("carol").Text("alice");
    EXPECT_EQ(WriteToBytes(alarm), expected);

    // An event that cannot be fetched is treated differently from a missing contact: the exception
    // leaves Write, and no form naming an empty item is produced.
    ON_CALL(server, GetEvent(41)).WillByDefault(Throw(std::runtime_error("no such event")));
    alarm.AssociatedItemID = 41;
    EXPECT_THROW(WriteToBytes(alarm), std::runtime_error);
}

// The three fields the reply does not carry, MsgToSend, RepeatInterval and IgnoreAfter, must
// survive reading. The list of names to copy for must not: it is emptied although the reply says
// nothing about it.
TEST_F(AlarmTest, ReadsTheReplyForm)
{
    CAlarm alarm;
    alarm.MsgToSend = "kept";
    alarm.RepeatInterval = 60;
    alarm.IgnoreAfter = 2;
    alarm.CopyForNameIDs = {12};
    // One recipient for each way an entry can end. "alice" resolves to name 11, "ct-30" to contact
    // 30, "ct-99" is an unknown contact and goes to UnresolvedContactIDs, and "nobody" is an
    // unknown name and is dropped without a trace.
    const ByteVector bytes = Reply("al-1", 1, "ev-40",
                                   {{"alice", 1}, {"ct-30", 3}, {"ct-99", 2}, {"nobody", 1}});
    EXPECT_EQ(ReadFromBytes(alarm, bytes), 0u);

    EXPECT_EQ(alarm.Version, 2);
    EXPECT_EQ(alarm.Revision, 5);
    EXPECT_EQ(alarm.NextOccurance, kLocal + 100);
    EXPECT_EQ(alarm.EventOccurance, kLocal + 200);
    // The reply has no field for the last occurrence, so reading sets it to the event's
    // occurrence.
    EXPECT_EQ(alarm.LastOccurance, alarm.EventOccurance);
    EXPECT_EQ(alarm.SoundAlarm, 1);
    EXPECT_EQ(alarm.DisplayAlarm, 1);
    EXPECT_EQ(alarm.SendAlarm, 0);
    EXPECT_EQ(alarm.SoundToPlay, "ding");
    EXPECT_EQ(alarm.AdvanceNotice, 600);
    EXPECT_EQ(alarm.UniqueID, "al-1");
    EXPECT_EQ(alarm.AssociatedItemType, 1);
    EXPECT_EQ(alarm.AssociatedItemID, 40);
    EXPECT_EQ(alarm.UnresolvedItemID, "");
    // The contact of type 3 is a contact all the same; "nobody" has no name.
    EXPECT_EQ(alarm.RecipientIDs, (std::vector<uint32_t>{11, 30}));
    EXPECT_EQ(alarm.RecipientTypes, (std::vector<int16_t>{1, 2}));
    // An unknown contact keeps its unique id here for later, while RecipientIDs and RecipientTypes
    // stay the same length, two each.
    EXPECT_EQ(alarm.UnresolvedContactIDs, std::vector<std::string>{"ct-99"});
    EXPECT_TRUE(alarm.CopyForNameIDs.empty());
    EXPECT_EQ(alarm.ScheduledOn, kLocal + 300);
    EXPECT_EQ(alarm.GetScheduledBy(), bob.get());
    EXPECT_EQ(alarm.GetScheduledFor(), alice.get());
    EXPECT_EQ(alarm.Reconciled, 0);
    EXPECT_EQ(alarm.MsgToSend, "kept");
    EXPECT_EQ(alarm.RepeatInterval, 60);
    EXPECT_EQ(alarm.IgnoreAfter, 2);
}

TEST_F(AlarmTest, TimesOutsideTheCalendarYearsAreHeldToThem)
{
    // So far out, a read's and a write's zone conversions did not undo each
    // other, and the reminder's time moved on every round trip. The firing
    // and occurrence times are an event's clock times: held to the instants
    // a clock somewhere shows in the years 1 to 9999 (a day more each side);
    // the time it was scheduled on is a stamp, held to the years.
    ScopedTimeZone newYork("America/New_York");
    const int64_t first = kFirstClockInstant;
    // Both end constants are exclusive, the first second that is out of range, hence the - 1 for
    // the last one that is still held as it is.
    const int64_t last = kEndClockInstant - 1;
    const int64_t firstStamp = kFirstCalendarSecond;
    const int64_t lastStamp = kEndCalendarSecond - 1;
    struct Case {
        const char* what;
        int64_t sent;
        int64_t clockHeld;
        int64_t stampHeld;
    } cases[] = {
        {"the 64-bit minimum", INT64_MIN, first, firstStamp},
        {"a second before the first a clock shows", first - 1, first, firstStamp},
        {"1 January of the year 1 on a clock ahead of UTC", firstStamp - 5 * 3600, firstStamp - 5 * 3600, firstStamp},
        {"the last second of 9999", lastStamp, lastStamp, lastStamp},
        {"31 December 9999 on a clock behind UTC", lastStamp + 5 * 3600, lastStamp + 5 * 3600, lastStamp},
        {"the last instant a clock shows 9999", last, last, lastStamp},
        {"a second after that", last + 1, last, lastStamp},
        {"the 64-bit maximum", INT64_MAX, last, lastStamp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAlarm alarm;
        ASSERT_EQ(ReadFromBytes(alarm, Reply("al-1", 0, "", {}, -2, {c.sent, c.sent, c.sent})), 0u);
        EXPECT_EQ(alarm.NextOccuranceUtc(), c.clockHeld);
        EXPECT_EQ(alarm.EventOccuranceUtc(), c.clockHeld);
        EXPECT_EQ(alarm.ScheduledOnUtc(), c.stampHeld);
        // And so they travel on.
        const ByteVector written = WriteToBytes(alarm);
        // Three 32-bit numbers fill bytes 0 to 11, so the two 64-bit times lie in bytes 12 to 27.
        // The size check must come first, because the iterators below would otherwise run past a
        // shorter buffer.
        ASSERT_GE(written.size(), 28u);
        EXPECT_EQ(ByteVector(written.begin() + 12, written.begin() + 28),
                  Bytes().I64(c.clockHeld).I64(c.clockHeld).Get());
        auto row = std::make_unique<AlarmRow>();
        alarm.ToAlarmRow(*row);
        // The row keeps times as double. Seconds of the years 1 to 9999 are far below 2^53 in
        // size, so the conversion is exact and plain equality is a fair test.
        EXPECT_EQ(row->NextOccurance, double(c.clockHeld));
        EXPECT_EQ(row->EventOccurance, double(c.clockHeld));
        EXPECT_EQ(row->ScheduledOn, double(c.stampHeld));
    }
}

TEST_F(AlarmTest, ItemNotInTheCacheIsKeptForTheCaller)
{
    CAlarm alarm;
    // A leftover id from before. It must be cleared to 0 when "ev-77" is not found, or the
    // reminder would stay tied to item 9 while carrying another item's text.
    alarm.AssociatedItemID = 9;
    ReadFromBytes(alarm, Reply("al-1", 1, "ev-77", {}));
    EXPECT_EQ(alarm.AssociatedItemID, 0);
    EXPECT_EQ(alarm.UnresolvedItemID, "ev-77");

    CAlarm other;  // for an item of another kind the text is dropped, whatever its length
    ReadFromBytes(other, Reply("al-2", 0, std::string(300, 'x'), {}));
    EXPECT_EQ(other.AssociatedItemID, 0);
    EXPECT_EQ(other.UnresolvedItemID, "");
}

TEST_F(AlarmTest, DamagedRepliesAreRefused)
{
    // Each cut-off form of a valid reply must be refused, wherever the cut falls. The reply has an
    // event and both kinds of recipient so that the cuts also pass through those parts, and a new
    // alarm is used for each attempt.
    ExpectEveryPrefixRefused(Reply("al-1", 1, "ev-40", {{"alice", 1}, {"ct-30", 2}}), [](IQDStream& s) {
        CAlarm alarm;
        alarm.Read(s);
    });

    // One byte more than the longest unique id that is accepted. The limit is tried in each of the
    // three places where a reply carries such an id.
    const std::string tooLong(255, 'u');
    struct Case {
        const char* what;
        ByteVector bytes;
    };
    const Case cases[] = {
        {"own unique id of 255 bytes", Reply(tooLong, 0, "", {})},
        {"event unique id of 255 bytes", Reply("al-1", 1, tooLong, {})},
        {"contact unique id of 255 bytes", Reply("al-1", 0, "", {{tooLong, 2}})},
        {"negative recipient count", Reply("al-1", 0, "", {}, -1)},
    };
    for (const Case& c : cases) {
        CAlarm alarm;
        try {
            ReadFromBytes(alarm, c.bytes);
            // ADD_FAILURE records the failure and goes on, so one reply that is wrongly accepted
            // does not hide the result of the next. An exception of another type is not caught
            // here and fails the test.
            ADD_FAILURE() << c.what << " was read";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.GetCause(), ArchiveError::badLength) << c.what;
        }
    }
    // 254 bytes are a unique id still.
    CAlarm alarm;
    ReadFromBytes(alarm, Reply(std::string(254, 'u'), 0, "", {}));
    EXPECT_EQ(alarm.UniqueID.size(), 254u);
}

// ---------------------------------------------------------------- cache row

TEST_F(AlarmTest, RowCarriesUtcTimesCutTextsAndRecipients)
{
    CAlarm alarm;
    alarm.SetID(8);
    alarm.NextOccurance = kLocal + 1;
    alarm.LastOccurance = kLocal + 2;
    alarm.EventOccurance = kLocal + 3;
    alarm.SoundAlarm = 5;
    alarm.DisplayAlarm = 1;
    alarm.SoundToPlay = std::string(2000, 's');
    alarm.MsgToSend = std::string(40000, 'm');
    alarm.UniqueID = "al-1";
    alarm.RepeatInterval = 600;
    alarm.IgnoreAfter = 3;
    alarm.AssociatedItemType = 1;
    alarm.AssociatedItemID = 40;
    alarm.Revision = 6;
    alarm.Reconciled = 1;
    alarm.SetRecipients({11, 30}, {1, 2});
    alarm.SetScheduledFor(alice.get());

    auto row = std::make_unique<AlarmRow>();
    alarm.ToAlarmRow(*row);
    EXPECT_EQ(row->AlarmID, 8);
    EXPECT_EQ(row->NextOccurance, double(kLocal + 1 + kZoneShift));
    EXPECT_EQ(row->LastOccurance, double(kLocal + 2 + kZoneShift));
    EXPECT_EQ(row->EventOccurance, double(kLocal + 3 + kZoneShift));
    EXPECT_EQ(row->ScheduledOn, double(alarm.ScheduledOn + kZoneShift));
    EXPECT_EQ(row->SoundAlarm, 1);
    EXPECT_EQ(row->DisplayAlarm, 1);
    EXPECT_EQ(row->SendAlarm, 0);
    EXPECT_EQ(std::string(row->SoundToPlay), std::string(1023, 's'));
    EXPECT_EQ(std::string(row->MsgToSend), std::string(32767, 'm'));
    EXPECT_STREQ(row->UniqueID, "al-1");
    EXPECT_EQ(row->ScheduledByID, 13);
    EXPECT_EQ(row->ScheduledForID, 11);
    EXPECT_EQ(row->RepeatInterval, 600);
    EXPECT_EQ(row->IgnoreAfter, 3);
    EXPECT_EQ(row->AssociatedItemID, 40);
    ASSERT_EQ(row->SendToAddrs.size(), 2u);
    // The address entries repeat the alarm's id, which links them to their alarm. The addressee
    // type decides whether ResourceID is that of a name or of a contact.
    EXPECT_EQ(row->SendToAddrs[1].AlarmID, 8);
    EXPECT_EQ(row->SendToAddrs[1].ResourceID, 30);
    EXPECT_EQ(row->SendToAddrs[1].AddresseeType, 2);

    alarm.SoundAlarm = 0;  // silent, it keeps its sound file for the server
    // The same row is filled a second time. Two addresses afterwards, not four, show that the list
    // is replaced and not added to.
    alarm.ToAlarmRow(*row);
    EXPECT_EQ(std::string(row->SoundToPlay), std::string(1023, 's'));
    EXPECT_EQ(row->SendToAddrs.size(), 2u);

    // Values another writer might store: -1 for true must come back as 1, and the fraction of 0.9
    // must be cut off, not rounded, so that the time stays kLocal + 1.
    row->DisplayAlarm = -1;
    row->NextOccurance += 0.9;
    CAlarm back;  // holds carol twice: ScheduledBy stays, ScheduledFor is replaced
    // The single call is for alice; her id among the recipients needs no lookup. An expectation
    // without an action of its own still uses the fixture's default, so the call does hand her
    // out.
    EXPECT_CALL(server, GetName(11)).Times(1);
    back.FromAlarmRow(*row);
    EXPECT_EQ(back.NextOccurance, kLocal + 1);
    EXPECT_EQ(back.LastOccurance, kLocal + 2);
    EXPECT_EQ(back.EventOccurance, kLocal + 3);
    EXPECT_EQ(back.ScheduledOn, alarm.ScheduledOn);
    EXPECT_EQ(back.DisplayAlarm, 1);
    EXPECT_EQ(back.MsgToSend, std::string(32767, 'm'));
    EXPECT_EQ(back.UniqueID, "al-1");
    EXPECT_EQ(back.RecipientIDs, (std::vector<uint32_t>{11, 30}));
    EXPECT_EQ(back.RecipientTypes, (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(back.GetScheduledBy(), carol.get());
    EXPECT_EQ(back.GetScheduledFor(), alice.get());
    EXPECT_EQ(back.Reconciled, 1);
    EXPECT_EQ(back.Revision, 6);
}

// Follows one reminder through the cache. PendingAction 0 goes with a reminder that has no row and
// 1 with one that has: inserting and loading lead to 1, deleting back to 0. StrictMock fails the
// test on a database call that was not announced.
TEST_F(AlarmTest, CacheOperationsMovePendingAction)
{
    ::testing::StrictMock<CMockNativeDB> db;
    CAlarm alarm;
    // The database assigns the key by writing it into the row; AddToDB has to take it over from
    // there, as the later update and delete depend on it.
    EXPECT_CALL(db, InsertAlarm(_)).WillOnce(Invoke([](AlarmRow& r) { r.AlarmID = 8; }));
    alarm.AddToDB(db);
    EXPECT_EQ(alarm.GetID(), 8);
    EXPECT_EQ(alarm.PendingAction, 1);

    EXPECT_CALL(db, UpdateAlarm(_));
    alarm.UpdateInDB(db);

    EXPECT_CALL(db, DeleteAlarm(8));
    alarm.DeleteFromDB(db);
    EXPECT_EQ(alarm.PendingAction, 0);

    auto stored = std::make_unique<AlarmRow>();
    alarm.ToAlarmRow(*stored);
    EXPECT_CALL(db, GetAlarm(8, _)).WillOnce(Invoke([&](int32_t, AlarmRow& r) {
        r = *stored;
        return true;
    }));
    alarm.LoadFromDB(db);
    EXPECT_EQ(alarm.PendingAction, 1);

    // A missing row is reported by a return value of false, which LoadFromDB turns into an
    // exception, so that no caller goes on with an empty reminder.
    EXPECT_CALL(db, GetAlarm(9, _)).WillOnce(Return(false));
    CAlarm missing;
    missing.SetID(9);
    EXPECT_THROW(missing.LoadFromDB(db), INativeDB::Cdb_error);

    // Adding, changing and deleting each tell the document once. Neither the load that works nor
    // the one that fails adds a notice.
    const std::vector<Entry> expected = {
        {Notice::Added, DBOT_Alarm, 8},
        {Notice::Changed, DBOT_Alarm, 8},
        {Notice::Deleted, DBOT_Alarm, 8},
    };
    EXPECT_EQ(doc.Notices(), expected);
}

// ---------------------------------------------------------------- firing times

TEST(NextRepeatTime, Cases)
{
    struct Case {
        int64_t first, limit, step, now, expected;
    };
    const Case cases[] = {
        {100, 200, 0, 50, 100},
        {100, 200, 30, 150, 160},
        {100, 200, 30, 190, 190},
        {100, 200, 30, 195, 0},  // 220 is past the limit
        {100, 200, 30, 200, 0},
        {100, 200, 0, 150, 0},
        {100, 200, -30, 150, 0},  // a step that never advances
        {-4000000000000000000, 4000000000000000000, 7, 3999999999999999990, 3999999999999999992},  // no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextRepeatTime(c.first, c.limit, c.step, c.now), c.expected)
            << c.first << " " << c.limit << " " << c.step << " " << c.now;
}

// IgnoreAfter holds a code, not a time. Codes 1 to 5 stand for five minutes, half an hour, an
// hour, a day and a week; a code outside the table, such as 6 or -1, counts as 0 seconds, the same
// as code 0.
TEST_F(AlarmTest, IgnoreAfterCodes)
{
    const std::pair<int32_t, int32_t> cases[] = {{0, 0},     {1, 300},    {2, 1800}, {3, 3600},
                                                 {4, 86400}, {5, 604800}, {6, 0},    {-1, 0}};
    CAlarm alarm;
    for (const auto& [code, seconds] : cases) {
        alarm.IgnoreAfter = code;
        EXPECT_EQ(alarm.GetIgnoreAfterSeconds(), seconds) << code;
    }
}

TEST_F(AlarmTest, NextOccurrenceOfASingleEvent)
{
    const CRecurringInfo single;
    const CDateTime start(kEventStart), end(kEventStart + 3600);
    struct Case {
        const char* what;
        int32_t repeat, ignoreAfter;
        int64_t now;
        int64_t next, last;  // next 0: no occurrence left
    };
    // The notice is the default 1800 seconds. In the second case the reminder fires at -1800,
    // -1200, -600, 0 and 600 seconds from the start, so 100 seconds in the next one is 600. The
    // last occurrence is the event's end plus the ignore-after time: 3600 + 300 = 3900.
    const Case cases[] = {
        {"ahead of the notice", 0, 0, kLocal, kEventStart - 1800, kEventStart + 3600},
        {"repeats inside the event", 600, 1, kEventStart + 100, kEventStart + 600, kEventStart + 3900},
        {"notice passed, no repeat", 0, 0, kEventStart + 100, 0, 0},
        {"event over", 600, 0, kEventStart + 4000, 0, 0},
    };
    for (const Case& c : cases) {
        CAlarm alarm;
        alarm.PendingAction = 1;
        alarm.RepeatInterval = c.repeat;
        alarm.IgnoreAfter = c.ignoreAfter;
        alarm.ComputeNextOccurrence(start, end, single, CDateTime(c.now));
        if (c.next != 0) {
            EXPECT_EQ(alarm.PendingAction, 1) << c.what;
            EXPECT_EQ(alarm.NextOccurance, c.next) << c.what;
            EXPECT_EQ(alarm.LastOccurance, c.last) << c.what;
            EXPECT_EQ(alarm.EventOccurance, kEventStart) << c.what;
        } else {
            // With no firing time left the reminder is marked 2, the state in which
            // ApplyToDataService removes it.
            EXPECT_EQ(alarm.PendingAction, 2) << c.what;
        }
    }

    // A reminder already marked for removal is left alone: the event is still ahead, yet no firing
    // time is set and the mark is not taken back.
    CAlarm removed;
    removed.PendingAction = 2;
    removed.ComputeNextOccurrence(start, end, single, CDateTime(kLocal));
    EXPECT_EQ(removed.NextOccurance, 0);
}

TEST_F(AlarmTest, NextOccurrenceMovesOnToTheNextInstance)
{
    const CRecurringInfo daily = DailyUntil(10);

    CAlarm alarm;
    // The start and end passed in stay those of the first instance; the calculation walks the
    // series itself. The first notice has passed and there are no repeats, so the result is the
    // instance one day later.
    alarm.ComputeNextOccurrence(CDateTime(kEventStart), CDateTime(kEventStart + 3600), daily,
                                CDateTime(kEventStart + 100));
    EXPECT_EQ(alarm.EventOccurance, kEventStart + 86400);
    EXPECT_EQ(alarm.NextOccurance, kEventStart + 86400 - 1800);
    EXPECT_EQ(alarm.PendingAction, 0);

    // The last instance starts on day 10 and ends an hour later, so on day 11 nothing is left. The
    // alarm is reused, which shows that the times found before do not keep it going.
    alarm.ComputeNextOccurrence(CDateTime(kEventStart), CDateTime(kEventStart + 3600), daily,
                                CDateTime(kEventStart + 11 * 86400));
    EXPECT_EQ(alarm.PendingAction, 2);
}

TEST_F(AlarmTest, LastOccurrenceOfASeriesReminds)
{
    // until carries the start's time of day: the last occurrence starts at it.
    const CRecurringInfo daily = DailyUntil(3);
    const CDateTime start(kEventStart), end(kEventStart + 3600);

    CAlarm alarm;
    alarm.PendingAction = 1;
    // On day 2, 100 seconds after the start, that day's notice is gone and day 3 is the only
    // instance left. Treating the end date as exclusive would lose it and mark the reminder for
    // removal.
    alarm.ComputeNextOccurrence(start, end, daily, CDateTime(kEventStart + 2 * 86400 + 100));
    EXPECT_EQ(alarm.PendingAction, 1);
    EXPECT_EQ(alarm.EventOccurance, kEventStart + 3 * 86400);
    EXPECT_EQ(alarm.NextOccurance, kEventStart + 3 * 86400 - 1800);
    EXPECT_EQ(alarm.LastOccurance, kEventStart + 3 * 86400 + 3600);

    // One second after the last instance has ended.
    alarm.ComputeNextOccurrence(start, end, daily, CDateTime(kEventStart + 3 * 86400 + 3601));
    EXPECT_EQ(alarm.PendingAction, 2);
}

TEST_F(AlarmTest, FiringTimesAcrossDaylightSavingChanges)
{
    // The notice is a real span before the occurrence's start instant; a
    // clock change inside it moves the firing time on the clock.
    struct Case {
        const char* zone;
        int month, day, hour, minute;  // the event's start, local; it lasts an hour
        int32_t notice, repeat;
        int nowHour, nowMinute;  // on the event's day
        int firesHour, firesMinute;
    };
    // First case: clocks skip from 2:00 to 3:00, so 3:15 is 75 real minutes after 1:00 and... half
    // an hour before it the clock shows 1:45, not 2:45. In the case with repeats the first firing
    // is at 0:30, then every 20 minutes up to 1:50; the next one, 20 real minutes later, shows as
    // 3:10.
    const Case cases[] = {
        // The skipped hour lies inside the notice.
        {"America/New_York", 3, 8, 3, 15, 1800, 0, 0, 0, 1, 45},
        {"Europe/Berlin", 3, 29, 3, 15, 1800, 0, 0, 0, 1, 45},
        {"Europe/Berlin", 3, 29, 3, 30, 5400, 0, 0, 0, 1, 0},
        {"America/New_York", 3, 8, 3, 15, 7200, 0, 0, 0, 0, 15},
        // Repeats step by real time across it.
        {"America/New_York", 3, 8, 3, 30, 7200, 1200, 1, 55, 3, 10},
        {"Europe/Berlin", 3, 29, 4, 0, 1800, 0, 0, 0, 3, 30},
        // The repeated hour: the second copy of the clock time.
        {"America/New_York", 11, 1, 2, 30, 3600, 0, 0, 0, 1, 30},
        {"Europe/Berlin", 10, 25, 3, 30, 3600, 0, 0, 0, 2, 30},
    };
    for (const Case& c : cases) {
        // Hides the fixture's zone for one pass of the loop. It must be set before the local times
        // below are worked out, since they depend on it.
        ScopedTimeZone zone(c.zone);
        const int64_t start = MakeLocalSeconds(2026, c.month, c.day, c.hour, c.minute, 0);
        const int64_t fires = MakeLocalSeconds(2026, c.month, c.day, c.firesHour, c.firesMinute, 0);
        const std::string what = std::string(c.zone) + " " + std::to_string(c.month) + "/" +
                                 std::to_string(c.day) + " " + std::to_string(c.notice);

        CAlarm alarm;
        alarm.PendingAction = 1;
        alarm.AdvanceNotice = c.notice;
        alarm.RepeatInterval = c.repeat;
        alarm.ComputeNextOccurrence(CDateTime(start), CDateTime(start + 3600), CRecurringInfo(),
                                    CDateTime(MakeLocalSeconds(2026, c.month, c.day, c.nowHour, c.nowMinute, 0)));
        EXPECT_EQ(alarm.NextOccurance, fires) << what;
        // With repeats the firing time is a later step and no longer start minus notice, so this
        // check is limited to the cases without them.
        if (c.repeat == 0) {
            EXPECT_EQ(alarm.NextOccuranceUtc(), LocalToUtcSeconds(start) - c.notice) << what;
        }

        // Stored and read back it is the same time.
        auto row = std::make_unique<AlarmRow>();
        alarm.ToAlarmRow(*row);
        CAlarm loaded;
        loaded.FromAlarmRow(*row);
        EXPECT_EQ(loaded.NextOccurance, fires) << what;
    }
}

// Local seconds alone cannot tell the two copies of a repeated clock time apart, and converting
// them gives the second. The alarm therefore has to remember the instant it was given, and the
// test follows it through stream, row, loading and a second row.
TEST_F(AlarmTest, TheFirstCopyOfARepeatedHourTravelsAsItself)
{
    // 1:15 and 1:30 EDT on 7 November 2027, an hour before New York's
    // clocks show them again.
    const ScopedTimeZone newYork("America/New_York");
    constexpr int64_t kFirst130 = 1825565400;
    AlarmUtcTimes times;
    times.next = kFirst130 - 900;
    times.occurrence = kFirst130;
    times.scheduledOn = kFirst130 + 60;
    CAlarm alarm;
    ASSERT_EQ(ReadFromBytes(alarm, Reply("al-1", 1, "ev-40", {{"alice", 1}}, -2, times)), 0u);
    EXPECT_EQ(alarm.NextOccuranceUtc(), kFirst130 - 900);
    EXPECT_EQ(alarm.EventOccuranceUtc(), kFirst130);
    EXPECT_EQ(alarm.ScheduledOnUtc(), kFirst130 + 60);
    const ByteVector written = WriteToBytes(alarm);
    ASSERT_GE(written.size(), 28u);
    EXPECT_EQ(ByteVector(written.begin() + 12, written.begin() + 28),
              Bytes().I64(kFirst130 - 900).I64(kFirst130).Get());

    auto row = std::make_unique<AlarmRow>();
    alarm.ToAlarmRow(*row);
    EXPECT_EQ(row->NextOccurance, double(kFirst130 - 900));
    EXPECT_EQ(row->EventOccurance, double(kFirst130));
    // The reply has no last occurrence, so this is the event's instant, and it must be the first
    // copy too.
    EXPECT_EQ(row->LastOccurance, double(kFirst130));
    EXPECT_EQ(row->ScheduledOn, double(kFirst130 + 60));
    CAlarm loaded;
    loaded.FromAlarmRow(*row);
    auto again = std::make_unique<AlarmRow>();
    loaded.ToAlarmRow(*again);
    EXPECT_EQ(again->NextOccurance, double(kFirst130 - 900));
    EXPECT_EQ(again->EventOccurance, double(kFirst130));
    EXPECT_EQ(again->ScheduledOn, double(kFirst130 + 60));
    EXPECT_EQ(loaded.ScheduledOnUtc(), kFirst130 + 60);

    // A time set anew means the clock time it names (its second copy).
    loaded.NextOccurance = UtcToLocalSeconds(kFirst130 - 1200);
    EXPECT_EQ(loaded.NextOccuranceUtc(), kFirst130 - 1200 + 3600);
}

TEST_F(AlarmTest, IgnoreAfterTimeSkipsNoOccurrence)
{
    // Daily, ignore-after one day: the next day's occurrence starts inside
    // the first one's ignore-after time and still gets its reminder.
    const CRecurringInfo daily = DailyUntil(10);
    const CDateTime start(kEventStart), end(kEventStart + 3600);
    struct Case {
        int32_t repeat;
        int64_t now;
        int64_t occurrence, next;
    };
    // The limit for repeats is the end plus a day, 3600 + 86400 = 90000 seconds after the start.
    // Repeating every four hours gives -1800 + 14400 = 12600, still within it, so the first
    // occurrence stays current. Repeating every two days gives 171000, past it, so the reminder
    // moves on to the next day's notice.
    const Case cases[] = {
        // The notice of the first occurrence has passed.
        {0, kEventStart + 100, kEventStart + 86400, kEventStart + 86400 - 1800},
        // Its repeats go on until a day after its end.
        {4 * 3600, kEventStart + 100, kEventStart, kEventStart - 1800 + 4 * 3600},
        // Its next repeat would come after the limit: the next occurrence.
        {2 * 86400, kEventStart + 1800, kEventStart + 86400, kEventStart + 86400 - 1800},
    };
    for (const Case& c : cases) {
        CAlarm alarm;
        alarm.PendingAction = 1;
        alarm.IgnoreAfter = 4;
        alarm.RepeatInterval = c.repeat;
        alarm.ComputeNextOccurrence(start, end, daily, CDateTime(c.now));
        EXPECT_EQ(alarm.PendingAction, 1) << c.repeat;
        EXPECT_EQ(alarm.EventOccurance, c.occurrence) << c.repeat;
        EXPECT_EQ(alarm.NextOccurance, c.next) << c.repeat;
        EXPECT_EQ(alarm.LastOccurance, c.occurrence + 3600 + 86400) << c.repeat;
    }
}

// ---------------------------------------------------------------- description

TEST(AlarmDescription, Spans)
{
    struct Case {
        int64_t occurrence, now;
        const char* text;
    };
    const Case cases[] = {
        {1059, 1000, "Starts now."},
        {1000, 1059, "Starts now."},
        {1000 + 86400 + 120, 1000, "Starts in: 1 day 2 minutes"},
        {1000, 1000 + 2 * 3600 + 60, "Started:2 hours 1 minute ago"},
        {1000 + 3 * 86400 + 3600, 1000, "Starts in: 3 days 1 hour"},
        {1000, 1000 + 5 * 60, "Started:5 minutes ago"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAlarm::DescribeSpan(c.occurrence, c.now), c.text) << c.occurrence << " " << c.now;
}

// The inserted texts contain percent signs themselves and must come out unchanged, so the result
// may not be scanned again. "%%" becomes one sign, "%d", "%n" and a lone sign at the end stay as
// they are, and a third "%s" is left empty, as there are just two texts.
TEST(AlarmDescription, TemplateFillsOnlyItsOwnPlaces)
{
    struct Case {
        const char *pattern, *expected;
    };
    const Case cases[] = {
        {"At %s on %s.", "At A%s%n on B%%."},
        {"100%% %d %n %", "100% %d %n %"},
        {"%s %s %s", "A%s%n B%% "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillReminderTemplate(c.pattern, "A%s%n", "B%%"), c.expected) << c.pattern;
    // Escaping doubles each percent sign, which FillReminderTemplate undoes. A text treated this
    // way can be placed in a pattern without taking one of its two places.
    EXPECT_EQ(EscapeTemplateText("50% %s %n %%"), "50%% %%s %%n %%%%");
}

TEST_F(AlarmTest, EventTextsWithPercentSignsStayText)
{
    event->GetInfo().SetTitle("Save %s and %n, 100%%");
    event->SetAgendaText("%s%s%s %n");
    event->GetInfo().SetWebLink("http://x/%41");

    CAlarm alarm;
    // Ties the alarm to the event and takes its texts into the reminder; false leaves the firing
    // time as it is.
    alarm.RebuildRecipients(*event, false);
    const CDateTime now(kEventStart - 3600 - 120);
    const std::string description = alarm.GetDescription(now);

    const CDateTime start(kEventStart);
    const std::string expectedSummary = event->GetSummaryText();
    // The summary has two open places, the time span and the date. Searching for the whole date
    // line, not for "%s", avoids the ones in the title and the agenda.
    const std::string dateLine = "\r\n\r\n%s.\r\n\r\nDate/Time: %s\r\n\r\n";
    const size_t at = expectedSummary.find(dateLine);
    ASSERT_NE(at, std::string::npos);
    // The summary before and after the date line must reappear character for character; just the
    // two places are filled. Now is 3720 seconds before the start, hence 1 hour 2 minutes.
    const std::string expected = expectedSummary.substr(0, at) + "\r\n\r\nStarts in: 1 hour 2 minutes.\r\n\r\nDate/Time: " +
                                 start.FormatLongDate() + ", " + start.FormatTime() + "\r\n\r\n" +
                                 expectedSummary.substr(at + dateLine.size());
    EXPECT_EQ(description, expected);
    EXPECT_NE(description.find("Save %s and %n, 100%%"), std::string::npos);
    EXPECT_NE(description.find("%s%s%s %n"), std::string::npos);
}

// Without an associated event the message itself is the pattern: the first place takes the span
// from EventOccurance to now, the second the date and time.
TEST_F(AlarmTest, DescriptionWithoutEventUsesItsOwnTime)
{
    CAlarm alarm;
    alarm.EventOccurance = kLocal;
    alarm.MsgToSend = "[%s] [%s]";
    const CDateTime when(kLocal);
    EXPECT_EQ(alarm.GetDescription(CDateTime(kLocal + 2 * 86400)),
              "[Started:2 days ago] [" + when.FormatLongDate() + ", " + when.FormatTime() + "]");
}

TEST_F(AlarmTest, DescriptionNamesAnOccurrenceInTheRepeatedHour)
{
    // Every other Sunday 01:30-01:45 in New York; on 1 November the clock
    // shows 01:30 twice and the series' occurrence is its second (EST), as
    // the reminder fires for it: 14 hours 30 minutes after noon the day
    // before.
    ScopedTimeZone newYork("America/New_York");
    CRecurringInfo& rule = event->GetInfo().GetRecurrence();
    rule.SetType(CRecurringInfo::weekly);
    // Bit 1 is Sunday. With an interval of two weeks the series falls on 18 October, 1 November
    // and 15 November, the last being the end date 28 days after the first.
    rule.SetWeekdayMask(1);
    rule.SetInterval(2);
    rule.SetTimeZoneID("America/New_York");
    const int64_t first = MakeLocalSeconds(2026, 10, 18, 1, 30, 0);
    rule.SetUntil(first + 28 * 86400);
    event->GetInfo().SetTimes(first, first + 900);

    const int64_t occurrence = MakeLocalSeconds(2026, 11, 1, 1, 30, 0);
    const CDateTime now(MakeLocalSeconds(2026, 10, 31, 12, 0, 0));
    CAlarm alarm;
    alarm.AssociatedItemType = 1;
    alarm.AssociatedItemID = 40;
    alarm.ComputeNextOccurrence(CDateTime(first), CDateTime(first + 900), rule, now);
    ASSERT_EQ(alarm.EventOccurance, occurrence);
    ASSERT_EQ(alarm.EventOccuranceUtc(), LocalToUtcSeconds(occurrence));

    alarm.MsgToSend = "%s|%s";
    const CDateTime when(occurrence);
    const std::string date = when.FormatLongDate() + ", " + when.FormatTime();
    // The zone's abbreviation is added because 1:30 alone would fit two instants that day. From
    // noon it is 12 hours to midnight and 2 hours 30 minutes of real time to the second 1:30.
    EXPECT_EQ(alarm.GetDescription(now), "Starts in: 14 hours 30 minutes|" + date + " EST");

    // A one-time event at the first 1:30 says so, an hour sooner; a
    // reminder without an event names the copy it was set for.
    event->GetInfo().GetRecurrence().SetType(CRecurringInfo::none);
    // The event's times are entered as UTC and then turned to local, as a local 1:30 would mean
    // the second copy. The calculation below takes the event info, and not a start in local
    // seconds, for the same reason.
    event->GetInfo().AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
    const int64_t firstCopy = LocalToUtcSeconds(occurrence) - 3600;
    event->GetInfo().SetTimes(firstCopy, firstCopy + 900);
    event->GetInfo().SetTimeBasis(CScheduleEventInfo::kLocalTimes);
    alarm.ComputeNextOccurrence(event->GetInfo(), now);
    ASSERT_EQ(alarm.EventOccuranceUtc(), firstCopy);
    EXPECT_EQ(alarm.GetDescription(now), "Starts in: 13 hours 30 minutes|" + date + " EDT");
    // Now the event is out of reach and the alarm has to rely on the instant it remembers, which
    // must still be the first copy.
    alarm.AssociatedItemType = 0;
    EXPECT_EQ(alarm.GetDescription(now), "Starts in: 13 hours 30 minutes|" + date + " EDT");
}

// ---------------------------------------------------------------- recipients

TEST_F(AlarmTest, OtherRecipients)
{
    CAlarm alarm;  // for carol, sent to carol
    EXPECT_FALSE(alarm.HasOtherRecipients());
    alarm.SetRecipients({}, {});
    EXPECT_FALSE(alarm.HasOtherRecipients());
    alarm.SetRecipients({13, 11}, {1, 1});
    EXPECT_TRUE(alarm.HasOtherRecipients());
    alarm.SetRecipients({13}, {2});  // a contact with the same id
    EXPECT_TRUE(alarm.HasOtherRecipients());
    EXPECT_THROW(alarm.SetRecipients({13}, {}), std::invalid_argument);
}

TEST_F(AlarmTest, RebuildKeepsOnlyTheEventsPeopleInItsOrder)
{
    CAlarm alarm;
    // Alice (11) is an attendee and contact 30 is linked, so both stay, the name now ahead of the
    // contact. 13 is no attendee, and 12 is given as a contact, which the event does not link,
    // although a person with that id attends.
    alarm.SetRecipients({30, 11, 13, 12}, {2, 1, 1, 2});
    alarm.CopyForNameIDs = {13, 12, 99};
    alarm.PendingAction = 1;
    alarm.RebuildRecipients(*event, false);
    EXPECT_EQ(alarm.AssociatedItemType, 1);
    EXPECT_EQ(alarm.AssociatedItemID, 40);
    EXPECT_EQ(alarm.RecipientIDs, (std::vector<uint32_t>{11, 30}));
    EXPECT_EQ(alarm.RecipientTypes, (std::vector<int16_t>{1, 2}));
    // The copies are held against the attendees as well: 13 and 99 go, 12 stays.
    EXPECT_EQ(alarm.CopyForNameIDs, std::vector<uint32_t>{12});
    EXPECT_TRUE(alarm.HasCopyFor(12));
    EXPECT_FALSE(alarm.HasCopyFor(13));
    EXPECT_EQ(alarm.PendingAction, 1);
}

TEST_F(AlarmTest, RebuildWithoutRecipientsAdjustsPendingAction)
{
    struct Case {
        bool copies;
        int32_t before, after;
    };
    // What happens when no recipient is left. A reminder that is not yet stored (0) becomes 3 if
    // copies for others are still to be saved, and stays 0 otherwise. A stored one (1 or 5)
    // becomes 2 and will be removed. Codes 3 and 4 are kept just as long as there are copies.
    const Case cases[] = {
        {true, 0, 3}, {true, 1, 2}, {true, 5, 2}, {true, 3, 3}, {true, 4, 4},
        {false, 0, 0}, {false, 1, 2}, {false, 3, 2}, {false, 4, 2}, {false, 5, 2},
    };
    for (const Case& c : cases) {
        CAlarm alarm;
        alarm.SetRecipients({13}, {1});  // carol is no attendee
        // Alice attends the event, so her copy survives the rebuild; with carol's id the two
        // halves of the table would come out alike.
        alarm.CopyForNameIDs = c.copies ? std::vector<uint32_t>{11} : std::vector<uint32_t>{};
        alarm.PendingAction = c.before;
        alarm.RebuildRecipients(*event, false);
        EXPECT_TRUE(alarm.RecipientIDs.empty());
        EXPECT_EQ(alarm.PendingAction, c.after) << "copies " << c.copies << ", before " << c.before;
    }
}

TEST_F(AlarmTest, RebuildCanRecomputeTheFiringTime)
{
    CAlarm alarm;
    alarm.RebuildRecipients(*event, true, CDateTime(kLocal));
    EXPECT_EQ(alarm.EventOccurance, kEventStart);
    EXPECT_EQ(alarm.NextOccurance, kEventStart - 1800);
}

// ---------------------------------------------------------------- data service and server

TEST_F(AlarmTest, ApplyToDataServiceByPendingAction)
{
    CTestContactedServer contacted;
    app.contactedServers["north"] = &contacted;
    std::vector<std::string> calls;
    ON_CALL(server, AddAlarm(_)).WillByDefault(Invoke([&](CAlarm&) {
        calls.push_back("add");
        return true;
    }));
    ON_CALL(server, UpdateAlarm(_)).WillByDefault(Invoke([&](CAlarm&) {
        calls.push_back("update");
        return true;
    }));
    ON_CALL(server, RemoveAlarm(_)).WillByDefault(Invoke([&](int32_t id) {
        calls.push_back("remove " + std::to_string(id));
        return true;
    }));

    struct Case {
        int32_t pending;
        int16_t reconciled;
        int32_t send;
        std::vector<uint32_t> recipients;
        const char* expected;
    };
    // Codes 0, 1 and 5 save the reminder and 3 does nothing for it. With 2 or 4 Reconciled
    // matters: 4 with a reminder the server does not have yet (3) is sent if it is to be mailed or
    // has other recipients, and is otherwise just removed. 4 with 1, and 2 with 2, keep the row
    // and update it.
    const Case cases[] = {
        {0, 3, 0, {13}, "add"},
        {1, 0, 0, {13}, "update"},
        {5, 1, 0, {13}, "update"},
        {3, 3, 0, {13}, ""},
        {2, 0, 0, {13}, "remove 8"},
        {2, 3, 1, {13}, "remove 8"},
        {4, 3, 1, {13}, "create alarm a"},
        {4, 3, 0, {11}, "create alarm a"},
        {4, 3, 0, {13}, "remove 8"},
        {4, 1, 0, {13}, "update"},
        {2, 2, 0, {13}, "update"},
    };
    for (const Case& c : cases) {
        calls.clear();
        // The remote log and the call list live across the cases and must both be emptied, or a
        // case would see the calls of the one before.
        contacted.remote.sends.clear();
        CAlarm alarm;
        alarm.SetID(8);
        alarm.UniqueID = "a";
        alarm.PendingAction = c.pending;
        alarm.Reconciled = c.reconciled;
        alarm.SendAlarm = c.send;
        alarm.SetRecipients(c.recipients, {1});
        alarm.ApplyToDataService();
        calls.insert(calls.end(), contacted.remote.sends.begin(), contacted.remote.sends.end());
        EXPECT_EQ(calls, std::string(c.expected).empty() ? std::vector<std::string>{}
                                                         : std::vector<std::string>{c.expected})
            << "pending " << c.pending << ", reconciled " << c.reconciled;
    }
    EXPECT_TRUE(app.savedAlarms.empty());
}

// With PendingAction 3 the reminder itself is not stored; it serves as the model for one copy per
// listed name, in the order of the list. The list is emptied afterwards, so applying it again
// would not save the copies twice.
TEST_F(AlarmTest, ApplyToDataServiceSavesACopyPerName)
{
    CAlarm alarm;
    alarm.PendingAction = 3;
    alarm.AdvanceNotice = 90;
    alarm.AssociatedItemType = 1;
    alarm.AssociatedItemID = 40;
    alarm.MsgToSend = "msg";
    alarm.EventOccurance = kLocal + 1;
    alarm.NextOccurance = kLocal + 2;
    alarm.LastOccurance = kLocal + 3;
    alarm.SoundAlarm = 1;
    alarm.CopyForNameIDs = {12, 11};
    alarm.ApplyToDataService();

    EXPECT_TRUE(alarm.CopyForNameIDs.empty());
    ASSERT_EQ(app.savedAlarms.size(), 2u);
    const CAlarm& copy = *app.savedAlarms[0];
    EXPECT_EQ(copy.GetScheduledFor(), bob.get());
    EXPECT_EQ(copy.GetScheduledBy(), carol.get());
    EXPECT_EQ(copy.RecipientIDs, std::vector<uint32_t>{12});
    EXPECT_EQ(copy.RecipientTypes, std::vector<int16_t>{1});
    // A copy is shown on screen but makes no sound, although the model has its sound on. Item,
    // message, notice and the three times are taken over unchanged.
    EXPECT_EQ(copy.DisplayAlarm, 1);
    EXPECT_EQ(copy.SoundAlarm, 0);
    EXPECT_EQ(copy.AdvanceNotice, 90);
    EXPECT_EQ(copy.AssociatedItemType, 1);
    EXPECT_EQ(copy.AssociatedItemID, 40);
    EXPECT_EQ(copy.MsgToSend, "msg");
    EXPECT_EQ(copy.EventOccurance, kLocal + 1);
    EXPECT_EQ(copy.NextOccurance, kLocal + 2);
    EXPECT_EQ(copy.LastOccurance, kLocal + 3);
    // The copy starts in the state of a new reminder, unknown to the server and without a row, and
    // has a unique id of its own so that it is not taken for the model.
    EXPECT_EQ(copy.Reconciled, 3);
    EXPECT_EQ(copy.PendingAction, 0);
    EXPECT_NE(copy.UniqueID, alarm.UniqueID);
    EXPECT_EQ(app.savedAlarms[1]->GetScheduledFor(), alice.get());
}

TEST_F(AlarmTest, SendPendingChangeByState)
{
    CTestContactedServer contacted;
    app.contactedServers["north"] = &contacted;
    struct Case {
        int16_t reconciled;
        int32_t pending;
        const char* sent;
    };
    // Reconciled and PendingAction together pick the message. 3 creates and 1 updates, a removal
    // (2) of a reminder in step with the server deletes, 2 with 4 deletes with the mark "done",
    // and 5 deletes even though PendingAction is 1.
    const Case cases[] = {
        {3, 0, "create alarm a"}, {1, 1, "update alarm a"}, {0, 2, "delete alarm a"},
        {2, 4, "delete alarm a done"}, {5, 1, "delete alarm a"},
    };
    for (const Case& c : cases) {
        contacted.remote.sends.clear();
        CAlarm alarm;
        alarm.UniqueID = "a";
        alarm.Reconciled = c.reconciled;
        alarm.PendingAction = c.pending;
        alarm.SendPendingChange();
        EXPECT_EQ(contacted.remote.sends, std::vector<std::string>{c.sent}) << c.reconciled;
    }

    contacted.remote.sends.clear();
    CAlarm alarm;
    // A new reminder would send "create". Nothing may go out, and nothing may be thrown, either
    // when the server is known but not connected or when there is no entry for it.
    contacted.remote.connected = false;
    alarm.SendPendingChange();
    app.contactedServers.clear();
    alarm.SendPendingChange();
    EXPECT_TRUE(contacted.remote.sends.empty());
}

}  // namespace
