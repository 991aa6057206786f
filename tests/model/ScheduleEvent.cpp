/*
 * Checks CScheduleEvent from outside: the bytes it writes and reads, copying and equality, label,
 * agenda and contact access, server lists, reminder marks and time overlap. The fixture builds an
 * EventWorld holding the names, contacts and labels that an event looks up by id, plus one event
 * on 15 January 2026. Stream tests write that event to bytes, change the world, read the bytes
 * into a new event and compare, so the order of those steps decides what each test proves.
 * Expected bytes are assembled by hand with Bytes, which means a change in field order or width
 * shows up here as a mismatch. Send tests swap in recording servers and check which commands reach
 * them.
 */
#include "model/ScheduleEvent.h"

#include <functional>

#include <gtest/gtest.h>

#include "model/Alarm.h"
#include "model/DateTime.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/model/ScheduleEventFixture.h"

namespace {

using ::testing::_;

// An id that is not added to the world, for attendees that cannot be resolved.
constexpr int32_t kLostName = 9;

// The event is owned by alice and was last changed by bob, two different people on two different
// servers, so a mix-up of the two roles shows in the results.
class ScheduleEventTest : public ::testing::Test {
protected:
    ScheduleEventTest()
    {
        world.AddName(kAlice, "alice");
        // Bob is the one on "south"; alice and carol get the default server, which later tests
        // expect to be "north".
        world.AddName(kBob, "bob", "south");
        world.AddName(kCarol, "carol");
        // Contact 41 is left out on purpose: tests link it to see what happens to an id the cache
        // does not hold.
        world.AddContact(40, "c-uid-40", "Ann", "Lee");
        // The label has local id 5 but stream id 50, so a test can tell which of the two was
        // written.
        world.AddLabel(5, 50, "Holiday", 255, 0, 0);
        event.Reset(new CScheduleEvent);
        event->GetInfo().SetTitle("Review");
        event->GetInfo().SetTimes(Jan15(10, 0), Jan15(11, 0));
        event->GetInfo().GetRecurrence().SetTimeZoneID("UTC");
        event->GetInfo().SetUniqueID("ev-1");
        event->SetOwner(world.names[kAlice]);
        event->SetLastModifiedBy(world.names[kBob]);
    }

    static int64_t Jan15(int32_t hour, int32_t minute) { return MakeLocalSeconds(2026, 1, 15, hour, minute, 0); }

    ByteVector Clipboard() { return WriteExToBytes(*event, CScheduleEvent::WM_Clipboard); }

    // Member order matters: the zone is set before the constructor body computes times, and the
    // event, declared last, is destroyed while the world holding its names still exists.
    ScopedTimeZone zone{"UTC"};
    EventWorld world;
    TAutoPtr<CScheduleEvent> event;
};

// An agenda blob: 'TEXT' written as a little-endian integer, then the text.
Bytes& Agenda(Bytes& b, const std::string& text)
{
    // Without text the blob is still 8 bytes, a null type and a zero length. Offsets computed in
    // the damaged-stream test count on that.
    if (text.empty())
        return b.I32(static_cast<int32_t>(kDescNull)).I32(0);
    return b.I32(static_cast<int32_t>(kDescText)).Text(text);
}

TEST_F(ScheduleEventTest, ServerFormMatchesFixture)
{
    // One attendee resolves and one does not, and the same goes for the contacts, so both outcomes
    // appear in a single stream.
    event->GetAttendees() = {kBob, kLostName};
    event->GetLinkedContacts() = {40, 41};
    event->SetAgendaText("Notes");
    event->SetReconcileState(RS_Created);
    event->SetReminderMark(kBob, 1);  // marks are not sent

    Bytes expected;
    expected.I32(8943).Append(WriteToBytes(event->GetInfo())).I16(3).Bool(false);
    // After the agenda come the owner's id and the number of attendees. Both attendees count,
    // including the one that cannot be resolved.
    Agenda(expected, "Notes").I32(kAlice).I32(2);
    // The flag after bob is false although he has a reminder mark.
    ShortName(expected, "bob", "south").Bool(false);
    ShortName(expected, "alice").Bool(false);  // the lost name goes out as the owner
    // The owner and then the last modifier follow the attendees, here without a flag after the
    // name.
    ShortName(expected, "alice");
    ShortName(expected, "bob", "south");
    // Contacts travel by unique id, not by local number. Contact 41 has none, so it keeps its
    // place in the count of 2 as an empty text of length 0.
    expected.I32(2).Text("c-uid-40").I32(0);

    EXPECT_EQ(WriteToBytes(*event), expected.Get());
    // Writing through a const reference has to give the same bytes as writing the mutable event.
    const CScheduleEvent& constEvent = *event;
    EXPECT_EQ(WriteToBytes(constEvent), expected.Get());

    // The clipboard form differs only in its names, which go out in full.
    const size_t names = 4 + WriteToBytes(event->GetInfo()).size() + 2 + 1 + 13 + 8;
    // The part before the names is the tag (4), the info, a two-byte value, the absent label's
    // flag (1), the agenda as type, length and five letters (4 + 4 + 5 = 13), and the owner id
    // with the attendee count (4 + 4 = 8).
    const ByteVector full = Clipboard();
    const ByteVector& server = expected.Get();
    EXPECT_EQ(ByteVector(full.begin(), full.begin() + names), ByteVector(server.begin(), server.begin() + names));
    Bytes longBob;
    ShortName(longBob, "bob", "south").I32(static_cast<int32_t>(CScheduleName::kKindPerson)).Bool(false);
    // A full name is the 100-byte short form, then a four-byte kind and a one-byte flag, 105 bytes
    // in all.
    EXPECT_EQ(ByteVector(full.begin() + names, full.begin() + names + 105), longBob.Get());
}

TEST_F(ScheduleEventTest, DefaultEventBeginsWithTagAndInfoVersion)
{
    TAutoPtr<CScheduleEvent> fresh;
    fresh.Reset(new CScheduleEvent);
    // The owner is set first because writing an event without one throws, as the second half of
    // this test shows.
    fresh->SetOwner(world.names[kAlice]);
    const ByteVector bytes = WriteToBytes(*fresh);
    // Integers are stored low byte first: 8943 is 0x22EF and so begins EF 22. The next four bytes
    // are the start of the info, with value 9.
    EXPECT_EQ(ByteVector(bytes.begin(), bytes.begin() + 8), (ByteVector{0xEF, 0x22, 0, 0, 0x09, 0, 0, 0}));

    TAutoPtr<CScheduleEvent> orphan;
    orphan.Reset(new CScheduleEvent);
    MemoryArchive ar;
    CQDStream stream(&ar);
    // A missing owner is reported as a logic_error, so a caller has to set one before writing.
    EXPECT_THROW(orphan->Write(stream), std::logic_error);
}

TEST_F(ScheduleEventTest, LabelIsWrittenOnlyWhenItResolves)
{
    // Position of the label flag: after the tag (4), the info and a two-byte value.
    const size_t at = 4 + WriteToBytes(event->GetInfo()).size() + 2;
    struct Case {
        int32_t labelID;
        ByteVector label;
    };
    // Label 0 and the uncached label 77 both shrink to a single false byte. Label 5 resolves and
    // is written with its stream id 50, name and colour parts.
    const Case cases[] = {
        {0, Bytes().Bool(false)},
        {77, Bytes().Bool(false)},
        {5, Bytes().Bool(true).I32(2).I32(50).Text("Holiday").I32(255).I32(0).I32(0).I64(0).Bool(false)},
    };
    for (const Case& c : cases) {
        event->SetLabelID(c.labelID);
        const ByteVector bytes = WriteToBytes(*event);
        // Only as many bytes as the case expects are compared, so for the two false cases just the
        // flag is checked.
        EXPECT_EQ(ByteVector(bytes.begin() + at, bytes.begin() + at + c.label.size()), c.label) << c.labelID;
    }
}

TEST_F(ScheduleEventTest, ClipboardFormReadsBackWithLocalNamesAndContacts)
{
    // The lost name is written as the owner, which is why it comes back as alice at the end of the
    // list.
    event->GetAttendees() = {kBob, kCarol, kLostName};
    event->GetLinkedContacts() = {40, 41};
    event->SetAgendaText("Notes");
    event->SetLabelID(5);
    event->SetReminderMark(kBob, 1);
    // Keyword text, script and label record are filled in here to show below that the clipboard
    // form does not carry them over.
    event->GetInfo().SetKeywordText("free text");
    event->GetScript().SetDescriptor(DataDesc::Null());
    DataDesc record;
    record.MakeRecord();
    record.PutRecordText(FourCC("pnam"), "Old");
    event->GetLabelRecord().SetDescriptor(record);

    TAutoPtr<CScheduleEvent> copy;
    copy.Reset(new CScheduleEvent);
    // Set before the read, so that a value taken from the stream would overwrite it and be
    // noticed.
    copy->SetReconcileState(RS_Changed);
    EXPECT_EQ(ReadFromBytes(*copy, Clipboard()), 0u);

    EXPECT_EQ(copy->GetAttendees(), (CIDList{kBob, kCarol, kAlice}));
    for (int32_t id : copy->GetAttendees())
        EXPECT_FALSE(copy->HasReminderMark(id));
    EXPECT_EQ(copy->GetOwner(), world.names[kAlice].get());
    EXPECT_EQ(copy->GetLastModifiedBy(), world.names[kBob].get());
    // Contact 41 was written as an empty id. The read drops it altogether instead of listing it as
    // unresolved, since there is no id to look up later.
    EXPECT_EQ(copy->GetLinkedContacts(), CIDList{40});
    EXPECT_FALSE(copy->HasUnresolvedContacts());
    EXPECT_EQ(copy->GetLabelID(), 5);
    EXPECT_EQ(copy->GetAgendaText(), "Notes");
    EXPECT_FALSE(copy->GetLabelRecord().HasData());
    EXPECT_FALSE(copy->GetScript().HasData());
    EXPECT_EQ(copy->GetInfo().GetKeywordText(), "");
    EXPECT_EQ(copy->GetReconcileState(), RS_Changed);  // not taken from the stream
    EXPECT_EQ(copy->GetInfo().GetTitle(), "Review");
    EXPECT_EQ(copy->GetInfo().GetUniqueID(), "ev-1");
}

TEST_F(ScheduleEventTest, ReadKeepsWhatTheCacheLacksAndTakesNewMailAddresses)
{
    event->GetAttendees() = {kBob};
    event->GetLinkedContacts() = {40};
    // The address must be "bob@new" while writing and is put back to "bob@old" afterwards, so that
    // stream and cache disagree at the time of the read.
    world.names[kBob]->SetMailAddress("bob@new");
    const ByteVector bytes = Clipboard();

    // Removed after writing: the stream still names "c-uid-40", but the reader can no longer find
    // it and has to keep the text as unresolved.
    world.contacts.erase(40);
    world.labels.erase(5);
    world.names[kBob]->SetMailAddress("bob@old");
    // Exactly one update is accepted. Bob is both attendee and last modifier in this stream, and
    // the second role must not cause another call.
    EXPECT_CALL(world.server, UpdateName(_)).WillOnce([](CScheduleName& name) {
        EXPECT_EQ(name.GetMailAddress(), "bob@new");
    });

    TAutoPtr<CScheduleEvent> copy;
    copy.Reset(new CScheduleEvent);
    ReadFromBytes(*copy, bytes);
    EXPECT_TRUE(copy->GetLinkedContacts().empty());
    EXPECT_EQ(copy->GetUnresolvedContacts(), std::vector<std::string>{"c-uid-40"});
    EXPECT_TRUE(copy->HasUnresolvedContacts());
}

TEST_F(ScheduleEventTest, OwnerAndLastModifierKeepTheirCachedMailAddresses)
{
    // The streamed owner has no address, the streamed modifier another one.
    event->GetAttendees() = {kCarol};
    world.names[kBob]->SetMailAddress("bob@elsewhere");
    const ByteVector bytes = Clipboard();
    world.names[kAlice]->SetMailAddress("alice@cache");
    world.names[kBob]->SetMailAddress("bob@cache");
    // Neither an empty address nor a different one may reach the server for the owner or the last
    // modifier.
    EXPECT_CALL(world.server, UpdateName(_)).Times(0);

    TAutoPtr<CScheduleEvent> copy;
    copy.Reset(new CScheduleEvent);
    EXPECT_EQ(ReadFromBytes(*copy, bytes), 0u);
    EXPECT_EQ(copy->GetOwner(), world.names[kAlice].get());
    EXPECT_EQ(copy->GetLastModifiedBy(), world.names[kBob].get());
    EXPECT_EQ(world.names[kAlice]->GetMailAddress(), "alice@cache");
    EXPECT_EQ(world.names[kBob]->GetMailAddress(), "bob@cache");
}

TEST_F(ScheduleEventTest, UnknownNamesAreCreatedInTheCache)
{
    event->GetAttendees() = {kCarol};
    const ByteVector bytes = Clipboard();
    // Carol is removed after the bytes are made, so the read meets a name the cache does not know
    // and has to create it.
    world.names.erase(kCarol);

    TAutoPtr<CScheduleEvent> copy;
    copy.Reset(new CScheduleEvent);
    ReadFromBytes(*copy, bytes);
    // Stops the test here if the list is empty, since the next line indexes its first element.
    ASSERT_EQ(copy->GetAttendees().size(), 1u);
    const int32_t made = copy->GetAttendees()[0];
    EXPECT_EQ(made, 100);
    EXPECT_STREQ(world.names[made]->GetUser().GetName(), "carol");
}

TEST_F(ScheduleEventTest, DamagedStreamsAreRefusedAndLeaveTheEvent)
{
    event->GetAttendees() = {kBob};
    event->GetLinkedContacts() = {40};
    const ByteVector good = Clipboard();

    // Cuts the stream at each length short of the full one; each read uses a new event, so no
    // state carries over from one attempt to the next.
    ExpectEveryPrefixRefused(good, [](IQDStream& s) {
        TAutoPtr<CScheduleEvent> e;
        e.Reset(new CScheduleEvent);
        e->Read(s);
    });

    // Offsets of the attendee count and of the contact count.
    const size_t attendeeCount = 4 + WriteToBytes(event->GetInfo()).size() + 2 + 1 + 8 + 4;
    // The attendee count sits behind the two-byte value, the label flag (1), the empty agenda (8)
    // and the owner id (4). The contact count is found from the end: itself (4), the text length
    // (4) and the eight characters of "c-uid-40".
    const size_t contactCount = good.size() - (4 + 4 + 8);
    // Overwrites four bytes of a copy, low byte first, leaving the good stream intact. For
    // example, 70000 is 0x11170 and becomes 70 11 01 00.
    auto patched = [&](size_t offset, int32_t value) {
        ByteVector bytes = good;
        for (size_t k = 0; k < 4; ++k)
            bytes[offset + k] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * k));
        return bytes;
    };
    // Keeps everything up to the contact count, then appends a count of 1 and an id of 256
    // characters. The stream is complete, so it is the length itself that gets refused.
    const ByteVector longContact = [&] {
        Bytes b;
        b.Append(ByteVector(good.begin(), good.begin() + static_cast<long>(contactCount)));
        return b.I32(1).Text(std::string(256, 'c')).Get();
    }();
    const std::pair<const char*, ByteVector> cases[] = {
        {"negative attendee count", patched(attendeeCount, -1)},
        {"attendee count beyond any event", patched(attendeeCount, 70000)},
        {"negative contact count", patched(contactCount, -1)},
        {"contact id of 256", longContact},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        TAutoPtr<CScheduleEvent> target;
        target.Reset(new CScheduleEvent);
        // Title and attendees are set beforehand so that a read which stores fields before it has
        // checked the whole stream would be caught.
        target->GetInfo().SetTitle("kept");
        target->GetAttendees() = {kCarol};
        // Caught by hand because the cause has to be checked too: a bad count must be reported as
        // badLength. An exception of another type escapes and fails the test.
        try {
            ReadFromBytes(*target, bytes);
            ADD_FAILURE() << "read accepted";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.GetCause(), ArchiveError::badLength);
        }
        EXPECT_EQ(target->GetInfo().GetTitle(), "kept");
        EXPECT_EQ(target->GetAttendees(), CIDList{kCarol});
        EXPECT_EQ(target->GetOwner(), nullptr);
    }
}

TEST_F(ScheduleEventTest, ResetContentsStartsAFreshEvent)
{
    event->GetAttendees() = {kBob};
    event->SetReminderMark(kBob, 1);
    event->GetLinkedContacts() = {40};
    event->SetDeleted(true);
    // Taken as a copy, because the reset gives the event a new unique id.
    const std::string oldID = event->GetInfo().GetUniqueID();

    event->ResetContents();
    EXPECT_NE(event->GetInfo().GetUniqueID(), oldID);
    EXPECT_EQ(event->GetInfo().GetTitle(), "");
    EXPECT_TRUE(event->GetAttendees().empty());
    EXPECT_TRUE(event->GetLinkedContacts().empty());
    EXPECT_FALSE(event->HasReminderMark(kBob));
    EXPECT_FALSE(event->IsDeleted());
}

TEST_F(ScheduleEventTest, CopyScheduleFromCopiesMarksOnlyWhenAsked)
{
    event->GetAttendees() = {kBob, kCarol};
    event->SetReminderMark(kBob, 1);

    for (bool withMarks : {false, true}) {
        TAutoPtr<CScheduleEvent> copy;
        copy.Reset(new CScheduleEvent);
        copy->CopyScheduleFrom(*event, withMarks);
        EXPECT_EQ(copy->GetAttendees(), (CIDList{kBob, kCarol}));
        EXPECT_EQ(copy->HasReminderMark(kBob), withMarks);
        // There is an entry for each attendee even when marks are not copied; they are then zero,
        // and HasReminderMark treats zero as no mark.
        EXPECT_EQ(copy->GetReminderMarks().size(), 2u);  // carol: 0
        EXPECT_FALSE(copy->HasReminderMark(kCarol));
    }
}

TEST_F(ScheduleEventTest, CopyFromTakesAllButTheIdentityAndTheSendState)
{
    event->GetAttendees() = {kBob};
    event->GetLinkedContacts() = {40};
    event->SetAgendaText("Notes");
    event->SetLabelID(5);
    event->GetInfo().SetRevision(4);
    event->GetInfo().SetCreated(111);
    event->GetInfo().SetModified(222);
    event->GetInfo().SetKeywordText("kw");
    event->GetInfo().SetWebAvailable(true);
    event->GetInfo().SetCustom1Name("Room");
    event->GetInfo().SetContactLimits(true);
    event->GetInfo().SetMaxContacts(3);
    event->GetInfo().GetRecurrence().SetType(CRecurringInfo::weekly);
    event->SetDeleted(true);
    event->SetReconcileState(RS_Changed);
    event->SetStoreMode(CScheduleEvent::SM_Revision);
    event->GetUnresolvedContacts() = {"lost"};
    event->GetScript().SetDescriptor(DataDesc::Null());

    TAutoPtr<CScheduleEvent> copy;
    copy.Reset(new CScheduleEvent);
    // Remembered before copying, to show that the copy keeps its own id instead of becoming a
    // second event with the source's id.
    const std::string copyID = copy->GetInfo().GetUniqueID();
    copy->CopyFrom(*event);

    EXPECT_EQ(copy->GetInfo().GetUniqueID(), copyID);
    // Web availability and the store mode stay at the new event's own values although the source
    // has both changed.
    EXPECT_FALSE(copy->GetInfo().IsWebAvailable());
    EXPECT_EQ(copy->GetStoreMode(), CScheduleEvent::SM_Full);

    EXPECT_EQ(copy->GetInfo().GetTitle(), "Review");
    // The event runs from 10:00 to 11:00, which is 3600 seconds.
    EXPECT_EQ(copy->GetInfo().GetDuration(), 3600);
    EXPECT_EQ(copy->GetInfo().GetKeywordText(), "kw");
    EXPECT_EQ(copy->GetInfo().GetCustom1Name(), "Room");
    EXPECT_EQ(copy->GetInfo().GetMaxContacts(), 3);
    EXPECT_EQ(copy->GetInfo().GetRecurrence(), event->GetInfo().GetRecurrence());
    EXPECT_EQ(copy->GetInfo().GetRevision(), 4);
    EXPECT_EQ(copy->GetInfo().GetCreated(), 111);
    EXPECT_EQ(copy->GetInfo().GetModified(), 222);
    EXPECT_EQ(copy->GetOwner(), world.names[kAlice].get());
    EXPECT_EQ(world.names[kAlice]->GetRefCount(), 3);  // the world, the event and the copy
    EXPECT_EQ(copy->GetLinkedContacts(), CIDList{40});
    EXPECT_EQ(copy->GetAgendaText(), "Notes");
    EXPECT_EQ(copy->GetLabelID(), 5);
    EXPECT_TRUE(copy->IsDeleted());
    EXPECT_EQ(copy->GetReconcileState(), RS_Changed);
    EXPECT_EQ(copy->GetUnresolvedContacts(), std::vector<std::string>{"lost"});

    // The ids differ after CopyFrom and have to be aligned before comparing. Web availability and
    // store mode still differ at this point, so equality must ignore them.
    copy->GetInfo().SetUniqueID(event->GetInfo().GetUniqueID());
    EXPECT_TRUE(*copy == *event);
}

TEST_F(ScheduleEventTest, EqualityComparesListsAsSetsAndIgnoresSendState)
{
    event->GetAttendees() = {kBob, kCarol};
    event->SetReminderMark(kBob, 1);

    // A single change applied to an otherwise equal copy; counts tells whether it must make the
    // two events unequal.
    struct Change {
        const char* what;
        std::function<void(CScheduleEvent&)> apply;
        bool counts;
    };
    // Order of attendees is ignored but their number is not: {bob, carol, carol} differs from
    // {bob, carol}. A mark of zero equals having no mark, so adding one for alice changes nothing,
    // while a mark of 1 does.
    const Change changes[] = {
        {"attendee order", [](auto& e) { e.GetAttendees() = {kCarol, kBob}; }, false},
        {"label record", [](auto& e) {
             DataDesc r;
             r.MakeRecord();
             r.PutRecordText(FourCC("pnam"), "x");
             e.GetLabelRecord().SetDescriptor(r);
         }, false},
        {"reconcile state", [](auto& e) { e.SetReconcileState(RS_Created); }, false},
        {"unresolved contacts", [](auto& e) { e.GetUnresolvedContacts() = {"u"}; }, false},
        {"attendees", [](auto& e) { e.GetAttendees() = {kBob, kAlice}; }, true},
        {"attendee count", [](auto& e) { e.GetAttendees() = {kBob, kCarol, kCarol}; }, true},
        {"mark", [](auto& e) { e.SetReminderMark(kBob, 0); }, true},
        {"a zero mark for an unmarked name", [](auto& e) { e.SetReminderMark(kAlice, 0); }, false},
        {"a mark for an unmarked name", [](auto& e) { e.SetReminderMark(kAlice, 1); }, true},
        {"owner", [&](auto& e) { e.SetOwner(world.names[kCarol]); }, true},
        {"last modified by", [](auto& e) { e.SetLastModifiedBy(nullptr); }, true},
        {"deleted", [](auto& e) { e.SetDeleted(true); }, true},
        {"label id", [](auto& e) { e.SetLabelID(5); }, true},
        {"agenda", [](auto& e) { e.SetAgendaText("x"); }, true},
        {"linked contacts", [](auto& e) { e.GetLinkedContacts() = {40}; }, true},
        {"info", [](auto& e) { e.GetInfo().SetTitle("other"); }, true},
    };
    for (const Change& c : changes) {
        TAutoPtr<CScheduleEvent> copy;
        copy.Reset(new CScheduleEvent);
        copy->CopyFrom(*event);
        copy->GetInfo().SetUniqueID(event->GetInfo().GetUniqueID());
        // Establishes that the copy starts out equal; otherwise the cases expecting a difference
        // would pass for the wrong reason.
        ASSERT_TRUE(*copy == *event);
        c.apply(*copy);
        EXPECT_EQ(*copy == *event, !c.counts) << c.what;
    }
}

TEST_F(ScheduleEventTest, LabelColorAndText)
{
    // With neither a cached label nor a label record, the defaults are returned; the text begins
    // with a space.
    EXPECT_EQ(event->GetLabelColor(), 0xFFFFFFu);
    EXPECT_EQ(event->GetLabelText(), " None");

    DataDesc record;
    record.MakeRecord();
    record.PutRecordText(FourCC("pnam"), "Private label");
    event->GetLabelRecord().SetDescriptor(record);
    EXPECT_EQ(event->GetLabelColor(), 0xFFFFFFu);  // a record without colour
    EXPECT_EQ(event->GetLabelText(), "Private label");

    record.PutRecordColor(FourCC("colr"), RGBColor16{0x1234, 0xABCD, 0xFF00});
    event->GetLabelRecord().SetDescriptor(record);
    // Each 16-bit part is cut to its high byte and red goes lowest: 0x1234 gives 12, 0xABCD gives
    // AB and 0xFF00 gives FF, under a top byte of 02.
    EXPECT_EQ(event->GetLabelColor(), 0x02FFAB12u);

    // The record is still present, so this shows that a label found in the cache takes precedence
    // over it.
    event->SetLabelID(5);
    EXPECT_EQ(event->GetLabelColor(), 0x020000FFu);
    EXPECT_EQ(event->GetLabelText(), "Holiday");

    event->SetLabelID(77);  // gone from the cache: the record again
    EXPECT_EQ(event->GetLabelColor(), 0x02FFAB12u);
}

TEST_F(ScheduleEventTest, SmallAccessors)
{
    event->SetReminderMark(kBob, 0x100);  // only the low byte
    EXPECT_FALSE(event->HasReminderMark(kBob));
    // 0x101 is stored as 1, whereas 0x100 above was stored as 0 and so counted as no mark.
    event->SetReminderMark(kBob, 0x101);
    EXPECT_TRUE(event->HasReminderMark(kBob));
    EXPECT_FALSE(event->HasReminderMark(kCarol));

    EXPECT_EQ(event->GetOwnerServerName(), "north");
    event->SetOwner(nullptr);
    // Without an owner a fixed word is returned, so callers need not check for null first.
    EXPECT_EQ(event->GetOwnerServerName(), "unknown");

    event->GetLinkedContacts() = {40, 41};
    EXPECT_TRUE(event->HasContact(41));
    EXPECT_FALSE(event->HasContact(42));
    // Two contacts are linked, but the limit is not switched on yet. Once it is, with a maximum of
    // 2, reaching that number is enough; contact 41 counts although it is not in the cache.
    EXPECT_FALSE(event->IsContactLimitReached());
    event->GetInfo().SetContactLimits(true);
    event->GetInfo().SetMaxContacts(2);
    EXPECT_TRUE(event->IsContactLimitReached());

    EXPECT_EQ(event->GetLastEndTime(), Jan15(11, 0));
    event->GetInfo().GetRecurrence().SetType(CRecurringInfo::daily);
    event->GetInfo().GetRecurrence().SetUntil(Jan15(10, 0) + 5 * 86400);
    // For a repeating event the result is the until time plus the duration: 10:00 five days on
    // plus 3600 seconds is 11:00 on that day.
    EXPECT_EQ(event->GetLastEndTime(), Jan15(11, 0) + 5 * 86400);
    // Held at the limits, as a far until and length from a stream would give.
    event->GetInfo().GetRecurrence().SetUntil(0x7FFFFFFFFFFFFF9C);
    // The until time is 99 below INT64_MAX, so adding this duration would overflow; the sum has to
    // stop at the maximum.
    event->GetInfo().SetDuration(0x7FFFFFFF);
    EXPECT_EQ(event->GetLastEndTime(), INT64_MAX);
    // The same at the lower end: INT64_MIN + 5 minus 100 would underflow and must stop at
    // INT64_MIN.
    event->GetInfo().GetRecurrence().SetUntil(INT64_MIN + 5);
    event->GetInfo().SetDuration(-100);
    EXPECT_EQ(event->GetLastEndTime(), INT64_MIN);

    event->SetAgendaText("Agenda");
    EXPECT_EQ(event->GetAgenda().GetType(), kDescText);
    EXPECT_EQ(event->GetAgendaText(), "Agenda");
    // Empty text turns the agenda into a null descriptor rather than a text one of length zero.
    event->SetAgendaText("");
    EXPECT_EQ(event->GetAgenda().GetType(), kDescNull);
    EXPECT_FALSE(event->GetAgenda().HasData());
}

TEST_F(ScheduleEventTest, ServersToSendFollowTheAttendees)
{
    world.AddName(4, "dave", "");
    world.AddName(6, "erin", "south");
    // Six attendees give two servers: dave has an empty server name, the lost name has no entry,
    // and carol and erin repeat servers already present.
    event->GetAttendees() = {kAlice, kBob, 4, kLostName, kCarol, 6};
    EXPECT_EQ(event->AttendeeServerNames(), (std::vector<std::string>{"north", "south"}));
    // The list the service keeps: made of them when the event has none, and
    // made again when a change is queued.
    EXPECT_EQ(event->GetServersToSend(), (std::vector<std::string>{"north", "south"}));
    // The result tells whether the list is now empty. It is false here because "south" remains.
    EXPECT_FALSE(event->RemoveServerName("north"));
    EXPECT_EQ(event->GetServersToSend(), std::vector<std::string>{"south"});
    // Changing the attendees does not touch a list that already exists; it is made again by
    // CollectServerNames.
    event->GetAttendees() = {kAlice};
    EXPECT_EQ(event->GetServersToSend(), std::vector<std::string>{"south"});
    event->CollectServerNames();
    EXPECT_EQ(event->GetServersToSend(), std::vector<std::string>{"north"});
    EXPECT_TRUE(event->RemoveServerName("north"));
    // Removing from an empty list returns true again. The list must not be rebuilt from the
    // attendees, or a finished change would be sent once more.
    EXPECT_TRUE(event->RemoveServerName("north"));
    EXPECT_TRUE(event->GetServersToSend().empty()) << "an empty list stays empty";
}

TEST_F(ScheduleEventTest, PendingChangeGoesToEveryConnectedServerOnce)
{
    CRecordingRemoteServer north;
    CRecordingRemoteServer south;
    south.connected = false;
    world.app.contactedServers = {{"north", &north}, {"south", &south}};
    world.AddName(6, "erin", "west");  // a server not contacted
    // Alice and carol share "north", which must nevertheless receive the command once.
    event->GetAttendees() = {kAlice, kBob, kCarol, 6};

    struct Case {
        int16_t state;
        bool deleted;
        const char* sent;
    };
    // A created event is sent as a create even when it is marked deleted. Otherwise the deleted
    // flag selects delete, and the remaining states give update.
    const Case cases[] = {
        {RS_Created, false, "create ev-1"},
        {RS_Created, true, "create ev-1"},
        {RS_Changed, true, "delete ev-1"},
        {RS_Changed, false, "update ev-1"},
        {RS_OccurrenceChanged, false, "update ev-1"},
    };
    for (const Case& c : cases) {
        north.sent.clear();
        event->SetReconcileState(c.state);
        event->SetDeleted(c.deleted);
        // True makes the server list anew from the attendees before sending, so each case starts
        // with "north" on it.
        event->SendPendingChange(true);
        EXPECT_EQ(north.sent, std::vector<std::string>{c.sent});
    }
    EXPECT_TRUE(south.sent.empty());
    // The disconnected "south" and the uncontacted "west" stay on the list next to "north".
    EXPECT_EQ(event->GetServersToSend().size(), 3u);  // entries stay until accepted

    north.sent.clear();
    event->RemoveServerName("north");
    // False sends to the existing list as it stands. "north" was just taken off, so nothing goes
    // out.
    event->SendPendingChange(false);
    EXPECT_TRUE(north.sent.empty());
}

TEST_F(ScheduleEventTest, APendingChangeGoesOutWhenAnEarlierConfirmationTakesItsServerAtOnce)
{
    // A worker confirming the event's previous change takes its server off
    // the list right after the user's delete made it again: the delete must
    // still be queued there.
    using ::testing::_;
    CRecordingRemoteServer north;
    world.app.contactedServers = {{"north", &north}};
    event->GetAttendees() = {kAlice};
    EXPECT_CALL(world.server, ResetServersToSend(_)).WillOnce([this](const CScheduleEvent& changed) {
        // The list is held in a local before "north" is removed from the store. SendPendingChange
        // therefore has to use the returned list; reading the store again would find it empty and
        // lose the delete.
        std::vector<std::string> made = world.serversToSend.Reset(changed);
        world.serversToSend.Remove(changed, "north");
        return made;
    });
    event->SetReconcileState(RS_Deleted);
    event->SetDeleted(true);
    event->SendPendingChange(true);
    EXPECT_EQ(north.sent, std::vector<std::string>{"delete ev-1"});
}

TEST_F(ScheduleEventTest, ReminderMarksFollowTheReminder)
{
    // The own name gets its mark from the reminder itself, unlike the other attendees.
    world.app.ownName = world.names[kAlice].get();
    event->GetAttendees() = {kAlice, kBob, kCarol};
    event->SetReminderMark(kCarol, 1);

    TAutoPtr<CAlarm> alarm;
    alarm.Reset(new CAlarm);
    // The default alarm must have a recipient, since without one the own mark would not be set
    // below.
    ASSERT_FALSE(alarm->RecipientIDs.empty());
    alarm->CopyForNameIDs = {kBob};

    event->UpdateReminderMarks(alarm);
    EXPECT_TRUE(event->HasReminderMark(kAlice));
    EXPECT_TRUE(event->HasReminderMark(kBob));
    EXPECT_TRUE(event->HasReminderMark(kCarol));  // kept

    // Removing the reminder clears the own mark. Bob keeps his although he is no longer in the
    // copy list: names are added from that list, not cleared by it.
    alarm->PendingAction = CAlarm::PA_Remove;
    alarm->CopyForNameIDs.clear();
    event->UpdateReminderMarks(alarm);
    EXPECT_FALSE(event->HasReminderMark(kAlice));
    EXPECT_TRUE(event->HasReminderMark(kBob));

    // No alarm at all leaves alice unmarked and the other marks as they were.
    event->UpdateReminderMarks(nullptr);
    EXPECT_FALSE(event->HasReminderMark(kAlice));
    EXPECT_TRUE(event->HasReminderMark(kCarol));

    // An update with no recipients counts as having no reminder, so the own mark stays off.
    alarm->PendingAction = CAlarm::PA_Update;
    alarm->RecipientIDs.clear();
    alarm->RecipientTypes.clear();
    event->UpdateReminderMarks(alarm);
    EXPECT_FALSE(event->HasReminderMark(kAlice));
}

TEST_F(ScheduleEventTest, AttendeeChangesLeaveTheOwnMark)
{
    world.app.ownName = world.names[kAlice].get();
    event->GetAttendees() = {kAlice, kBob, kCarol};
    event->SetReminderMark(kAlice, 1);
    event->SetReminderMark(kCarol, 1);
    // The given list decides the marks of the others: bob gains one and carol loses hers. Alice is
    // not in the list either, but as the own name she is left alone.
    event->CollectAttendeeChanges(CIDList{kBob});
    EXPECT_TRUE(event->HasReminderMark(kAlice));
    EXPECT_TRUE(event->HasReminderMark(kBob));
    EXPECT_FALSE(event->HasReminderMark(kCarol));
}

TEST_F(ScheduleEventTest, OverlapIsStrict)
{
    struct Case {
        int64_t from, to;
        bool overlaps;
    };
    // The event runs from 10:00 to 11:00. Ranges that merely touch an end do not overlap, while
    // one starting at 10:59 does; containment in either direction counts too.
    const Case cases[] = {
        {Jan15(11, 0), Jan15(12, 0), false},
        {Jan15(9, 0), Jan15(10, 0), false},
        {Jan15(10, 59), Jan15(12, 0), true},
        {Jan15(10, 15), Jan15(10, 30), true},
        {Jan15(9, 0), Jan15(13, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(event->OverlapsRange(c.from, c.to, CScheduleEventInfo::kLocalTimes), c.overlaps) << c.from;
}

TEST_F(ScheduleEventTest, OverlapFindsInstancesOfARule)
{
    CRecurringInfo& rule = event->GetInfo().GetRecurrence();
    rule.SetType(CRecurringInfo::daily);
    rule.SetInterval(1);
    rule.SetWeekdayMask(127);
    // Instances start at 10:00 on the 15th to the 18th.
    rule.SetUntil(Jan15(10, 0) + 3 * 86400);
    EXPECT_TRUE(event->OverlapsRange(Jan15(10, 30) + 2 * 86400, Jan15(10, 40) + 2 * 86400, 1));
    // This range lies within the span of the rule but between two instances, so comparing against
    // the first start and the until time alone would be wrong. The next range is past the until
    // time.
    EXPECT_FALSE(event->OverlapsRange(Jan15(12, 0) + 2 * 86400, Jan15(13, 0) + 2 * 86400, 1));
    EXPECT_FALSE(event->OverlapsRange(Jan15(10, 30) + 9 * 86400, Jan15(10, 40) + 9 * 86400, 1));
}

TEST(ScheduleEventZone, OverlapTakesTheRangeInTheGivenBasis)
{
    // Uses its own zone instead of the fixture's UTC, where local and UTC times coincide and a
    // missing conversion would go unnoticed.
    ScopedTimeZone zone("America/New_York");
    EventWorld world;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(new CScheduleEvent);
    const int64_t ten = MakeLocalSeconds(2026, 1, 15, 10, 0, 0);
    event->GetInfo().SetTimes(ten, ten + 3600);
    // 10:00 EST is 15:00 UTC.
    EXPECT_TRUE(event->OverlapsRange(ten + 5 * 3600 + 60, ten + 5 * 3600 + 120, CScheduleEventInfo::kUtcTimes));
    // 10:01 UTC is 05:01 in New York, well before the event starts.
    EXPECT_FALSE(event->OverlapsRange(ten + 60, ten + 120, CScheduleEventInfo::kUtcTimes));
    // The query converts for comparison and must leave the stored start unchanged.
    EXPECT_EQ(event->GetInfo().GetStart(), ten);
}

}  // namespace
