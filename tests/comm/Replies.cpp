/*
 * Builds reply bodies field by field and checks what the decoders read from them. The calls on
 * Bytes append in order, so a chain of I32, I64, U8 and Raw shows the layout of the reply from
 * left to right. Many bodies then go through ExpectEveryPrefixBad, which cuts them at each length
 * and expects CBadReply. Other tests give the decoders counts, sizes or versions that do not fit,
 * and the last one sends framed replies through FuzzReplyDecoders.
 */
#include "comm/Replies.h"

#include <functional>

#include <gtest/gtest.h>

#include "tests/model/DateTimeTestZone.h"
#include "tests/model/StreamFixture.h"

using namespace wire;

namespace {

// Decoded times are local values, so the tests run in UTC, where a time sent as 3600 also reads as
// 3600.
class RepliesTest : public ::testing::Test {
protected:
    ScopedTimeZone m_zone{"UTC"};
};

// Every proper prefix of a valid body is a bad reply, never an overrun.
void ExpectEveryPrefixBad(const ByteVector& body, const std::function<void(BodyView)>& decode)
{
    // The whole body must decode first; otherwise a decoder that refused everything would pass the
    // loop below. This suits only bodies without a shorter valid form: a fetch reply cut to its
    // first four bytes, for example, is a good reply that found nothing.
    ASSERT_NO_THROW(decode(body));
    for (size_t n = 0; n < body.size(); ++n) {
        // The prefix is copied into a vector of its own, so reading too far leaves that vector and
        // does not land on the rest of the valid body.
        const ByteVector prefix(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(decode(prefix), CBadReply) << "prefix of " << n << " bytes";
    }
}

TEST_F(RepliesTest, HelloTakesNameAndTheFlagBehindTheSkippedBlock)
{
    // The name has a four-byte length. The two 9s and the text "xy" with its one-byte length are
    // passed over, and the last byte is the flag. A wrong width for any skipped field would move
    // the flag's position.
    const ByteVector body = Bytes().I32(0).I32(0).I32(4).Raw("Main").I32(9).I64(9).U8(2).Raw("xy").U8(1);
    const HelloReply reply = DecodeHello(body);
    EXPECT_EQ(reply.serverName, "Main");
    EXPECT_TRUE(reply.emailConfigured);
    ExpectEveryPrefixBad(body, [](BodyView b) { DecodeHello(b); });
}

TEST_F(RepliesTest, ChangeCountersByVersion)
{
    // The third number is the size of the counters in bytes: 16 is four counters of 4 bytes. The
    // fourth is notifications, and contacts, which this version does not carry, stays 0.
    const ByteVector v1 = Bytes().I32(1).I32(0).I32(16).I32(1).I32(2).I32(3).I32(4);
    const ChangeCounters c1 = DecodeChangeCounters(v1);
    EXPECT_EQ(c1.notifications, 4);
    EXPECT_EQ(c1.contacts, 0);

    // Version 2 has seven counters, 7 * 4 = 28 bytes, with the values 10 to 70. The seventh is
    // customFields, and the three kinds that came later stay 0.
    Bytes v2;
    v2.I32(2).I32(0).I32(28);
    for (int i = 1; i <= 7; ++i)
        v2.I32(i * 10);
    const ChangeCounters c2 = DecodeChangeCounters(v2.Get());
    EXPECT_EQ(c2.events, 10);
    EXPECT_EQ(c2.customFields, 70);
    EXPECT_EQ(c2.labels, 0);
    EXPECT_EQ(c2.keywords, 0);
    EXPECT_EQ(c2.reminders, 0);

    // Version 5 has all ten counters, 10 * 4 = 40 bytes, with reminders last.
    Bytes v5;
    v5.I32(5).I32(0).I32(40);
    for (int i = 1; i <= 10; ++i)
        v5.I32(i);
    EXPECT_EQ(DecodeChangeCounters(v5.Get()).reminders, 10);
    ExpectEveryPrefixBad(v5.Get(), [](BodyView b) { DecodeChangeCounters(b); });

    // The size must match the version: the 40 bytes are really there, but version 2 has only 28.
    // In the same way version 0 is refused although 16 bytes is a size that version 1 uses.
    Bytes v2Size40;
    v2Size40.I32(2).I32(0).I32(40).Zeros(40);
    EXPECT_THROW(DecodeChangeCounters(v2Size40.Get()), CBadReply);
    EXPECT_THROW(DecodeChangeCounters(Bytes().I32(0).I32(0).I32(16).Zeros(16).Get()), CBadReply);
}

TEST_F(RepliesTest, FetchOfFourBytesFoundNothing)
{
    // The first four bytes are not part of the object. A body with nothing behind them, or no body
    // at all, gives an empty view and does not throw, so the caller has to test for empty.
    EXPECT_TRUE(FetchData(Bytes().I32(0).Get()).empty());
    EXPECT_TRUE(FetchData(ByteVector{}).empty());
    const ByteVector body = Bytes().I32(0).Raw("obj");
    const BodyView data = FetchData(body);
    EXPECT_EQ(std::string(data.begin(), data.end()), "obj");
}

TEST_F(RepliesTest, CountedObjects)
{
    const ByteVector body = Bytes().I32(0).I32(2).Raw("ab");
    const CountedObjects objects = DecodeCountedObjects(body);
    EXPECT_EQ(objects.count, 2);
    EXPECT_EQ(objects.objects.size(), 2u);
    // A body that ends before the count is read as a count of 0.
    EXPECT_EQ(DecodeCountedObjects(Bytes().I32(0).Get()).count, 0);
    EXPECT_EQ(DecodeCountedObjects(Bytes().I32(0).I32(0).Get()).objects.size(), 0u);
    EXPECT_THROW(DecodeCountedObjects(Bytes().I32(0).I32(-1).Get()), CBadReply);
    // Five objects cannot fit in the two bytes left, so the count is refused as it is read and not
    // when the objects are.
    EXPECT_THROW(DecodeCountedObjects(Bytes().I32(0).I32(5).Raw("ab").Get()), CBadReply);
}

TEST_F(RepliesTest, Summaries)
{
    const ByteVector events = Bytes().I32(0).I32(2).U8(2).Raw("e1").I32(3).U8(2).Raw("e2").I32(9);
    const auto entries = DecodeRevisionSummary(events);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].uniqueID, "e2");
    EXPECT_EQ(entries[1].revision, 9);
    ExpectEveryPrefixBad(events, [](BodyView b) { DecodeRevisionSummary(b); });

    // This summary has no number in front of its count: the first 1 is the count, and the 2 is the
    // four-byte length of "r1". The event summary above starts with a 0 and gives its ids one-byte
    // lengths.
    const ByteVector alarms = Bytes().I32(1).I32(2).Raw("r1").I32(4);
    const auto reminders = DecodeAlarmSummary(alarms);
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0].uniqueID, "r1");
    EXPECT_EQ(reminders[0].revision, 4);
    ExpectEveryPrefixBad(alarms, [](BodyView b) { DecodeAlarmSummary(b); });

    // The mark is too large for 32 bits, so a decoder that narrowed it would fail here.
    const ByteVector slips = Bytes().I32(0).I32(1).I32(77).I64(1234567890123);
    EXPECT_EQ(DecodeSlipSummary(slips).at(0).mark, 1234567890123);
    EXPECT_EQ(DecodeMessageSummary(Bytes().I32(0).I32(2).I32(5).I32(6).Get()), (std::vector<int32_t>{5, 6}));

    // The 64-bit mark stands before the count, so the order is 42, then two ids, 7 and 8.
    const ByteVector labels = Bytes().I32(0).I64(42).I32(2).I32(7).I32(8);
    const CatalogueSummary summary = DecodeCatalogueSummary(labels);
    EXPECT_EQ(summary.mark, 42);
    EXPECT_EQ(summary.ids, (std::vector<int32_t>{7, 8}));
    ExpectEveryPrefixBad(labels, [](BodyView b) { DecodeCatalogueSummary(b); });

    // Each entry takes six bytes, a 32-bit number and a 16-bit type; reading the type as 32 bits
    // would swallow half of the next number.
    const ByteVector fields = Bytes().I32(0).I64(1).I32(2).I32(3).I16(4).I32(5).I16(6);
    const CatalogueSummary custom = DecodeCustomFieldSummary(fields);
    ASSERT_EQ(custom.fields.size(), 2u);
    EXPECT_EQ(custom.fields[1].number, 5);
    EXPECT_EQ(custom.fields[1].type, 6);
    ExpectEveryPrefixBad(fields, [](BodyView b) { DecodeCustomFieldSummary(b); });
}

TEST_F(RepliesTest, UpdateEventReadsWhatItsVersionCarries)
{
    // Version 1 ends after the result, so the revision keeps its default of 0. Version 2 adds the
    // revision, and version 3 adds a flag that says whether a list of attendees follows.
    const UpdateEventReply v1 = DecodeUpdateEvent(Bytes().I32(1).I32(0).Get());
    EXPECT_EQ(v1.revision, 0);
    const UpdateEventReply v2 = DecodeUpdateEvent(Bytes().I32(2).I32(0).I32(8).Get());
    EXPECT_EQ(v2.revision, 8);
    EXPECT_FALSE(v2.hasAttendees);
    const ByteVector v3 = Bytes().I32(3).I32(0).I32(9).U8(1).I32(2).I32(3).Raw("ann").I32(2).Raw("bo");
    const UpdateEventReply reply = DecodeUpdateEvent(v3);
    EXPECT_EQ(reply.attendees, (std::vector<std::string>{"ann", "bo"}));
    ExpectEveryPrefixBad(v3, [](BodyView b) { DecodeUpdateEvent(b); });
    // With the flag at 0 the body ends there: no count is expected. A result other than 0 is
    // returned to the caller and is not thrown as a bad reply.
    EXPECT_EQ(DecodeUpdateEvent(Bytes().I32(3).I32(1).I32(0).U8(0).Get()).result, 1);
}

TEST_F(RepliesTest, ResultsAndStored)
{
    EXPECT_EQ(DecodeResult(Bytes().I32(0).I32(2000).Get()), 2000);
    EXPECT_THROW(DecodeResult(Bytes().I32(0).Get()), CBadReply);
    const StoredReply stored = DecodeStored(Bytes().I32(0).I32(0).I32(6).Get());
    EXPECT_EQ(stored.revision, 6);
}

TEST_F(RepliesTest, LockReplies)
{
    // The number behind the flag has two meanings: the revision when the lock is granted, and a
    // code when it is refused.
    const LockReply granted = DecodeLock(Bytes().I32(0).U8(1).I32(12).Get(), true);
    EXPECT_TRUE(granted.granted);
    EXPECT_EQ(granted.revision, 12);

    // For a lock refused with code 1000 the holder's name must follow, so a body that ends after
    // the code is bad.
    const ByteVector held = Bytes().I32(0).U8(0).I32(1000).I32(3).Raw("bob");
    EXPECT_EQ(DecodeLock(held, true).holder, "bob");
    ExpectEveryPrefixBad(held, [](BodyView b) { DecodeLock(b, true); });
    // Only a lock reads the holder.
    const LockReply unlock = DecodeLock(Bytes().I32(0).U8(0).I32(1000).Get(), false);
    EXPECT_EQ(unlock.code, 1000);
    EXPECT_TRUE(unlock.holder.empty());
    // Code 2000 brings no holder, even for a lock, so the body may end after it.
    EXPECT_EQ(DecodeLock(Bytes().I32(0).U8(0).I32(2000).Get(), true).code, 2000);
}

TEST_F(RepliesTest, FindRepliesInBothForms)
{
    // The order is the count, the flag for more results, then title, id and start for each event.
    const ByteVector events = Bytes().I32(0).I32(1).U8(1).U8(5).Raw("Lunch").U8(2).Raw("e1").I64(3600);
    const FindReply found = DecodeFind(events, false);
    EXPECT_TRUE(found.more);
    ASSERT_EQ(found.events.size(), 1u);
    EXPECT_EQ(found.events[0].title, "Lunch");
    EXPECT_EQ(found.events[0].uniqueID, "e1");
    EXPECT_EQ(found.events[0].start.value, 3600);
    ExpectEveryPrefixBad(events, [](BodyView b) { DecodeFind(b, false); });

    // In this form an entry is only an id. Both bodies begin with the same 0, so the caller has to
    // say by the second argument which form it expects.
    const ByteVector ids = Bytes().I32(0).I32(2).U8(0).U8(2).Raw("c1").U8(2).Raw("c2");
    EXPECT_EQ(DecodeFind(ids, true).contactIDs, (std::vector<std::string>{"c1", "c2"}));
    ExpectEveryPrefixBad(ids, [](BodyView b) { DecodeFind(b, true); });
}

// A found start is an instant: the two 1:30s of New York's night of 7
// November 2027 read as one local time, told apart by the instant kept.
TEST_F(RepliesTest, AFoundStartKeepsItsInstant)
{
    // Replaces the fixture's UTC for this test, because only a zone that sets its clocks back has
    // the same local time twice.
    const ScopedTimeZone newYork("America/New_York");
    const int64_t firstHalfPastOne = 1825565400;  // 05:30 UTC, 1:30 EDT
    const int64_t secondHalfPastOne = firstHalfPastOne + 3600;
    const ByteVector events = Bytes()
                                  .I32(0)
                                  .I32(2)
                                  .U8(0)
                                  .U8(5)
                                  .Raw("First")
                                  .U8(2)
                                  .Raw("e1")
                                  .I64(firstHalfPastOne)
                                  .U8(6)
                                  .Raw("Second")
                                  .U8(2)
                                  .Raw("e2")
                                  .I64(secondHalfPastOne)
                                  .Get();
    const FindReply found = DecodeFind(events, false);
    ASSERT_EQ(found.events.size(), 2u);
    EXPECT_EQ(found.events[0].startUtc, firstHalfPastOne);
    EXPECT_EQ(found.events[1].startUtc, secondHalfPastOne);
    // The first instant is 05:30 UTC at four hours behind, the second 06:30 UTC at five hours
    // behind: both read 1:30. Only startUtc can tell them apart.
    EXPECT_EQ(found.events[0].start.value, found.events[1].start.value);
    EXPECT_EQ(found.events[0].start.value, UtcToLocalSeconds(firstHalfPastOne));
}

// Texts written by the platform's other clients arrive as Windows-1252
// bytes: the reply holds them as UTF-8.
TEST_F(RepliesTest, TextsFromOtherClientsArriveAsUtf8)
{
    // The length 8 counts the bytes as sent, one for each character. The converted title takes 10
    // bytes in UTF-8, so the decoder must step on by the sent length and not by that of the
    // result.
    const ByteVector events =
        Bytes().I32(0).I32(1).U8(0).U8(8).Raw("Caf\xE9 Zo\xEB").U8(2).Raw("e1").I64(3600);
    const FindReply found = DecodeFind(events, false);
    ASSERT_EQ(found.events.size(), 1u);
    EXPECT_EQ(found.events[0].title, "Caf\xC3\xA9 Zo\xC3\xAB");
    ExpectEveryPrefixBad(events, [](BodyView b) { DecodeFind(b, false); });

    const ByteVector next = Bytes().I32(0).I64(100).I64(200).I32(2).U8(3).Raw("Zo\xEB").U8(4).Raw("J\xF8rn");
    EXPECT_EQ(DecodeNextTime(next).freeUserNames, (std::vector<std::string>{"Zo\xC3\xAB", "J\xC3\xB8rn"}));
}

TEST_F(RepliesTest, NextTime)
{
    const ByteVector body = Bytes().I32(0).I64(100).I64(200).I32(1).U8(3).Raw("ann");
    const NextTimeReply reply = DecodeNextTime(body);
    EXPECT_EQ(reply.start.value, 100);
    EXPECT_EQ(reply.end.value, 200);
    EXPECT_EQ(reply.freeUserNames, (std::vector<std::string>{"ann"}));
    ExpectEveryPrefixBad(body, [](BodyView b) { DecodeNextTime(b); });
}

TEST_F(RepliesTest, DoubleBookingRecordsOfBothShapes)
{
    // The number after the two times decides the shape of the record. With 0 there is one title,
    // one user and one kind; with 2 there are two pairs of user and kind, and no title.
    const ByteVector body = Bytes()
                                .I32(0)
                                .I32(1)
                                .I32(2)
                                // k = 0: title, user, kind
                                .I32(2)
                                .Raw("e1")
                                .I64(10)
                                .I64(20)
                                .I32(0)
                                .U8(3)
                                .Raw("Mtg")
                                .U8(3)
                                .Raw("ann")
                                .Raw("sreP")
                                // k = 2: pairs
                                .I32(2)
                                .Raw("e2")
                                .I64(30)
                                .I64(40)
                                .I32(2)
                                .U8(1)
                                .Raw("a")
                                .Raw("sreP")
                                .U8(1)
                                .Raw("b")
                                .Raw("purG");
    const DoubleBookingReply reply = DecodeDoubleBooking(body);
    EXPECT_TRUE(reply.conflicts);
    ASSERT_EQ(reply.records.size(), 2u);
    EXPECT_EQ(reply.records[0].title, "Mtg");
    // The single user of the first shape goes into the same list as the pairs, so callers can read
    // names alike for both shapes.
    ASSERT_EQ(reply.records[0].names.size(), 1u);
    EXPECT_EQ(reply.records[0].names[0].userName, "ann");
    // Kinds arrive with their four characters in reverse order: "sreP" is kKindPerson, and "purG"
    // further down equals FourCC("Grup").
    EXPECT_EQ(reply.records[0].names[0].kind, kKindPerson);
    EXPECT_EQ(reply.records[1].end.value, 40);
    ASSERT_EQ(reply.records[1].names.size(), 2u);
    EXPECT_EQ(reply.records[1].names[1].kind, FourCC("Grup"));
    ExpectEveryPrefixBad(body, [](BodyView b) { DecodeDoubleBooking(b); });
    // A negative number of pairs is a bad reply; it is neither a shape of its own nor an empty
    // list.
    EXPECT_THROW(DecodeDoubleBooking(Bytes().I32(0).I32(1).I32(1).I32(1).Raw("e").I64(0).I64(0).I32(-3).Get()),
                 CBadReply);
}

TEST_F(RepliesTest, Transfer)
{
    // The contact's id is followed by a 64-bit time, 99, and a 32-bit revision, 5.
    const ByteVector body = Bytes().I32(0).U8(1).I32(1).U8(2).Raw("c1").I64(99).I32(5);
    const TransferReply reply = DecodeTransfer(body);
    EXPECT_EQ(reply.result, 1);
    ASSERT_EQ(reply.contacts.size(), 1u);
    EXPECT_EQ(reply.contacts[0].time.value, 99);
    EXPECT_EQ(reply.contacts[0].revision, 5);
    ExpectEveryPrefixBad(body, [](BodyView b) { DecodeTransfer(b); });
}

TEST_F(RepliesTest, QueryName)
{
    // The text follows only when the name was found. The body below, for an unknown name, ends
    // after its 0 and is still a good reply.
    const NameQueryReply known = DecodeQueryName(Bytes().I32(0).I32(1).U8(2).Raw("pw").Get());
    EXPECT_TRUE(known.found);
    EXPECT_EQ(known.text, "pw");
    EXPECT_FALSE(DecodeQueryName(Bytes().I32(0).I32(0).Get()).found);
}

TEST_F(RepliesTest, OverlongTextsAreCutAndTheFieldsBehindStillRead)
{
    const std::string longName(100, 'n');
    const ByteVector body = Bytes().I32(0).I32(1).U8(0).U8(100).Raw(longName).Get();
    // An id of 100 characters is kept whole here; the cut below applies to user names.
    EXPECT_EQ(DecodeFind(body, true).contactIDs.at(0), longName);

    const ByteVector update = Bytes().I32(3).I32(0).I32(1).U8(1).I32(2).I32(100).Raw(longName).I32(2).Raw("bo");
    const UpdateEventReply reply = DecodeUpdateEvent(update);
    // The name is cut to kMaxUserName, but the decoder must still step over all 100 bytes sent.
    // Otherwise it would take the length of "bo" from the middle of the first name.
    EXPECT_EQ(reply.attendees[0], std::string(kMaxUserName, 'n'));
    EXPECT_EQ(reply.attendees[1], "bo");
}

TEST(FuzzReplyDecoders, RefusesHostileRepliesQuietly)
{
    // The header is 20 bytes, five fields of 4. With the 8 bytes of body added below that makes
    // the stated length of 28, so the frame itself is consistent and the body is what gets tested.
    const ByteVector header = Bytes().I32(10).I32(28).Raw("ylpr").I32(0).I32(0);
    for (uint8_t which = 0; which < 40; ++which) {
        ByteVector input{which};
        input.insert(input.end(), header.begin(), header.end());
        // The largest 32-bit count with nothing behind it: a decoder that reads it as a count has
        // to refuse it before making room for that many entries.
        const ByteVector body = Bytes().I32(0).I32(0x7FFFFFFF);
        input.insert(input.end(), body.begin(), body.end());
        // A refused reply also returns 0, and an exception that got out would fail the test.
        EXPECT_EQ(FuzzReplyDecoders(input.data(), input.size()), 0);
    }
    // Here the stated length of 5 is less than the 20 bytes of the header, so taking the header
    // off it would give a negative body size.
    const ByteVector shortLength = Bytes().U8(0).I32(10).I32(5).Raw("ylpr").I32(0).I32(0);
    EXPECT_EQ(FuzzReplyDecoders(shortLength.data(), shortLength.size()), 0);
}

}  // namespace
