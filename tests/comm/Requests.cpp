/*
 * Pins down the exact bytes of the request bodies that are sent to a server. Each test calls a
 * body function with small values and compares the result with a sequence spelled out through the
 * Bytes builder, field by field, so a change in order, width or length prefix fails. Where a total
 * size is checked, the request header is added to the body. Tests that involve times fix the time
 * zone first, because the bytes carry UTC seconds.
 */
#include "comm/Requests.h"

#include <gtest/gtest.h>

#include "tests/model/DateTimeTestZone.h"
#include "tests/model/StreamFixture.h"

using namespace wire;

namespace {

// These bodies take no arguments: each is two four-character codes, eight bytes in all.
TEST(RequestBodies, FixedCodeBodies)
{
    EXPECT_EQ(ChangeCountersBody(), Bytes().Raw("scvs").Raw("ppac").Get());
    EXPECT_EQ(HelloBody(), Bytes().Raw("mNvS").Raw("ppac").Get());
    EXPECT_EQ(NamesBody(), Bytes().Raw("nhcS").Raw("ppac").Get());
}

TEST(RequestBodies, CustomFieldFetchDeclaresEightBytesAPair)
{
    const Body body = FetchCustomFieldsBody({{1, 2}, {3, 4}, {5, 6}});
    // A pair is written as a 4-byte and a 2-byte number, so three pairs fill 18 bytes. The body
    // still has room for 8 bytes a pair, 24 in all, and the remaining 6 are zeros at the end.
    const ByteVector expected = Bytes()
                                    .Raw("tncp")
                                    .Raw("tscc")
                                    .I32(2)
                                    .I32(3)
                                    .I32(1)
                                    .I16(2)
                                    .I32(3)
                                    .I16(4)
                                    .I32(5)
                                    .I16(6)
                                    .Zeros(6);
    EXPECT_EQ(body, expected);
    // The body is 40 bytes: 16 before the pairs, 18 of pairs and 6 of zeros. The header makes up
    // the other 40.
    EXPECT_EQ(kRequestHeaderSize + body.size(), 80u);
}

// Names arrive as UTF-8 and leave in a single-byte encoding, so the accented name shrinks from 6
// bytes to 5 and its length byte has to count the converted text. The 6 in the message summary is
// that length byte plus the 5 characters, just as "ann" gives 4. The literals are split before the
// last "e" because a hex escape would otherwise take it in as another digit.
TEST(RequestBodies, ObjectBodiesByteForByte)
{
    // An object goes into a body as it is, with no length in front, so these three bytes must turn
    // up bare at the end.
    const ByteVector object = Bytes().Raw("OBJ");
    struct Case {
        const char* name;
        Body body;
        ByteVector expected;
    };
    // Length prefixes differ by field and are easy to mix up. Unique IDs and most names have a
    // one-byte length, while the address and the password have a four-byte one, and so does the
    // name in the slip summary. Lists put a four-byte count before their items. In the lock body
    // the flag comes before the ID, whereas in the reminder bodies it follows.
    const std::vector<Case> cases = {
        {"fetch one", FetchOneBody(kClassEvent, "u1"), Bytes().Raw("tncp").Raw("tvhS").I32(1).U8(2).Raw("u1")},
        {"fetch many", FetchManyBody(kClassContact, {"a", "bc"}),
         Bytes().Raw("tncp").Raw("tctc").I32(2).I32(2).U8(1).Raw("a").U8(2).Raw("bc")},
        {"create", CreateBody(kClassEvent, object), Bytes().Raw("tvhS").Raw("OBJ")},
        {"update", UpdateBody(kClassContact, "u", object), Bytes().Raw("tctc").U8(1).Raw("u").Raw("OBJ")},
        {"delete", DeleteBody(kClassEvent, "u"), Bytes().Raw("tvhS").U8(1).Raw("u")},
        {"update reminder", UpdateAlarmBody("r", 1, object), Bytes().Raw("mrla").U8(1).Raw("r").U8(1).Raw("OBJ")},
        {"delete reminder", DeleteAlarmBody("r", 0), Bytes().Raw("mrla").U8(1).Raw("r").U8(0)},
        {"fetch reminder", FetchAlarmBody("r"), Bytes().Raw("tncp").Raw("mrla").U8(1).Raw("r")},
        {"slips", FetchSlipsBody({7, 9}), Bytes().Raw("tncp").Raw("pils").I32(3).I32(2).I32(7).I32(9)},
        {"labels", FetchByIDsBody(kClassLabel, {4}), Bytes().Raw("tncp").Raw("lbal").I32(2).I32(1).I32(4)},
        {"message", FetchMessageBody(12), Bytes().Raw("tncp").Raw("GMtN").I32(12)},
        {"message summary", MessageSummaryBody("ann"), Bytes().I32(-1).I32(1).I32(4).U8(3).Raw("ann")},
        {"message summary of an accented name", MessageSummaryBody("Ren\xC3\xA9" "e"),
         Bytes().I32(-1).I32(1).I32(6).U8(5).Raw("Ren\xE9" "e")},
        {"contact summary of an accented name", ContactSummaryBody({"Ren\xC3\xA9" "e"}),
         Bytes().I32(1).U8(5).Raw("Ren\xE9" "e").Raw("sreP")},
        {"slip summary", SlipSummaryBody("ann"), Bytes().I32(3).Raw("ann")},
        {"contact summary", ContactSummaryBody({"ann", "bo"}),
         Bytes().I32(2).U8(3).Raw("ann").Raw("sreP").U8(2).Raw("bo").Raw("sreP")},
        {"lock", LockBody("c1", true), Bytes().Raw("tctc").U8(1).U8(2).Raw("c1")},
        {"unlock", LockBody("c1", false), Bytes().Raw("tctc").U8(0).U8(2).Raw("c1")},
        {"address", ContactAddressBody("ann", "a@b"), Bytes().Raw("atoC").U8(3).Raw("ann").I32(3).Raw("a@b")},
        {"password", PasswordBody("ann", "pw"), Bytes().Raw("dwsp").U8(3).Raw("ann").I32(2).Raw("pw")},
        {"sync mark", SyncMarkBody(0x0102030405060708), Bytes().I64(0x0102030405060708)},
        {"transfer", TransferBody("bo", {{"c1", 4}}), Bytes().U8(2).Raw("bo").I32(1).U8(2).Raw("c1").I32(4)},
        {"session", SessionBody("ann"), Bytes().U8(3).Raw("ann")},
        {"double booking", DoubleBookingBody(object), Bytes().Raw("OBJ")},
    };
    // All rows share this one assertion, so the row's name is what identifies a failure.
    for (const auto& c : cases)
        EXPECT_EQ(c.body, c.expected) << c.name;
}

TEST(RequestBodies, UserNameQueryOfFiveCharacters)
{
    const Body body = QueryNameBody("alice");
    // The header's 40 bytes, one length byte and the five characters of the name make 46.
    EXPECT_EQ(kRequestHeaderSize + body.size(), 46u);
    EXPECT_EQ(body[0], 5);
}

TEST(RequestBodies, EventSummaryCarriesUtcRangeAndNames)
{
    // Times are converted from local to UTC when written. In UTC the two are equal, so 100 and 200
    // appear unchanged on a machine in any zone.
    ScopedTimeZone zone("UTC");
    const Body body = EventSummaryBody(TimeRange(CDateTime(int64_t{100}), CDateTime(int64_t{200})), {"ann"});
    EXPECT_EQ(body, Bytes().I64(100).I64(200).I32(1).U8(3).Raw("ann").Get());
}

// A summary of a day whose midnight comes twice (Havana, 7 November 2027)
// asks from the first midnight (04:00 UTC) to the next day's (05:00 UTC).
TEST(RequestBodies, EventSummaryOfADayStartsAtItsFirstMidnight)
{
    ScopedTimeZone zone("America/Havana");
    // These seconds count local clock time, so adding 86400 reaches the next local midnight. In
    // UTC the same day lasts 90000 seconds, or 25 hours, because one hour is repeated: 1825650000
    // - 1825560000.
    const int64_t day = MakeLocalSeconds(2027, 11, 7, 0, 0, 0);
    const Body body = EventSummaryBody(TimeRange(CDateTime(day), CDateTime(day + 86400)), {"ann"});
    EXPECT_EQ(body, Bytes().I64(1825560000).I64(1825650000).I32(1).U8(3).Raw("ann").Get());
}

TEST(RequestBodies, FindBodyEndsAfterTheFlagWithoutContactCriteria)
{
    ScopedTimeZone zone("UTC");
    FindFields fields;
    fields.text = "lunch";
    fields.flags = {1, 0, 1};
    fields.label = 55;
    fields.keyword = 1;
    fields.start = CDateTime(int64_t{10});
    fields.end = CDateTime(int64_t{20});
    fields.secondText = "x";
    fields.userNames = {"ann"};
    // Shared by both checks, because contact criteria must leave everything before them unchanged.
    const ByteVector head = Bytes()
                                .U8(5)
                                .Raw("lunch")
                                .U8(1)
                                .U8(0)
                                .U8(1)
                                .I32(55)
                                .I32(1)
                                .I64(10)
                                .I64(20)
                                .U8(1)
                                .Raw("x")
                                .I32(1)
                                .U8(3)
                                .Raw("ann");
    // With no contact criteria a single zero byte closes the body, and none of the contact fields
    // follow it.
    EXPECT_EQ(FindBody(fields), Bytes().Append(head).U8(0).Get());

    FindContactFields contact;
    contact.value1 = 3;
    contact.value2 = 4;
    contact.text = "c";
    contact.start = CDateTime(int64_t{30});
    contact.end = CDateTime(int64_t{40});
    contact.categoryUniqueID = 6;
    // Exactly three pairs are written with no count in front, unlike the user lists, which each
    // carry their own.
    contact.pairs = {std::pair<int32_t, CDateTime>{7, int64_t{50}}, std::pair<int32_t, CDateTime>{8, int64_t{60}},
                     std::pair<int32_t, CDateTime>{9, int64_t{70}}};
    // The empty list in the middle still writes its zero count. Without it the reader would take
    // the third list for the second.
    contact.userLists = {std::vector<std::string>{"a"}, std::vector<std::string>{}, std::vector<std::string>{"b"}};
    contact.idsOnly = true;
    fields.contact = contact;
    const ByteVector expected = Bytes()
                                    .Append(head)
                                    .U8(1)
                                    .I32(3)
                                    .I32(4)
                                    .U8(1)
                                    .Raw("c")
                                    .I64(30)
                                    .I64(40)
                                    .I32(6)
                                    .I32(7)
                                    .I64(50)
                                    .I32(8)
                                    .I64(60)
                                    .I32(9)
                                    .I64(70)
                                    .I32(1)
                                    .U8(1)
                                    .Raw("a")
                                    .I32(0)
                                    .I32(1)
                                    .U8(1)
                                    .Raw("b")
                                    .U8(1);
    // The byte after the shared part is now 1, which announces the contact fields; idsOnly is the
    // last byte of all.
    EXPECT_EQ(FindBody(fields), expected);
}

TEST(RequestBodies, NextTimeBodyCarriesTheRuleWithoutExceptionDates)
{
    ScopedTimeZone zone("UTC");
    NextTimeFields fields;
    fields.first = 3600;
    fields.start = CDateTime(int64_t{1000});
    fields.end = CDateTime(int64_t{2000});
    fields.second = 480;
    fields.third = 1020;
    fields.rule.SetType(CRecurringInfo::weekly);
    fields.rule.SetUntil(5000);
    fields.rule.SetInterval(2);
    fields.rule.SetTimeZoneID("UTC");
    // This date must leave no trace: 3000 appears nowhere in the expected bytes, nor does a count
    // of exception dates.
    fields.rule.AddExceptionDate(3000);
    fields.fourth = 2;
    fields.fifth = 1;
    // Each name is written with its length, its text, the code for its kind and a number, here 0.
    fields.names = {{"ann", kKindPerson, 0}};
    // The rule sits between the value 1020 and the pair 2 and 1 from fourth and fifth. Its end,
    // 5000, takes eight bytes like the other times, and its zone name has a four-byte length.
    const ByteVector expected = Bytes()
                                    .I32(3600)
                                    .I64(1000)
                                    .I64(2000)
                                    .I32(480)
                                    .I32(1020)
                                    .I16(4)
                                    .I16(2)
                                    .I64(5000)
                                    .I32(62)
                                    .I32(0)
                                    .I32(31)
                                    .I32(2)
                                    .I32(3)
                                    .Raw("UTC")
                                    .I32(2)
                                    .U8(1)
                                    .I32(1)
                                    .U8(3)
                                    .Raw("ann")
                                    .Raw("sreP")
                                    .I32(0);
    EXPECT_EQ(NextTimeBody(fields), expected);
}

}  // namespace
