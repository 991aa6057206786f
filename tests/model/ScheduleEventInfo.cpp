/*
 * Tests the event info record: its stream form, its handling of time zones, its limits on texts
 * and times, its equality and its rounding to minutes. Expected streams are put together by the
 * helpers Recurrence and InfoStream, independently of the code under test, then compared with what
 * an info writes or fed to it to read. Streams carry UTC seconds while a default or freshly read
 * info shows local ones, so most time tests fix a zone first and compare instants at known byte
 * offsets. Later tests add that a time read and left alone is written back as the instant read,
 * even where the clock shows one local time twice or skips it.
 */
#include "model/ScheduleEventInfo.h"

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "model/DateTime.h"
#include "model/ClockInstants.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/model/ScheduleEventFixture.h"

namespace {

using ::testing::_;

class ScheduleEventInfoTest : public ::testing::Test {
protected:
    // Cache id 7 and unique id 70 are kept apart so that a test can tell which of them was
    // streamed.
    ScheduleEventInfoTest() { world.AddKeyword(7, 70, "Budget"); }

    // 2026-01-15 10:00 in the zone of the test.
    static int64_t Jan15(int32_t hour, int32_t minute, int32_t second = 0)
    {
        return MakeLocalSeconds(2026, 1, 15, hour, minute, second);
    }

    // Declared before world, so the zone is already in force when the world's members are built.
    // In UTC the local and the streamed seconds are equal, which lets these tests use one number
    // for both.
    ScopedTimeZone zone{"UTC"};
    EventWorld world;
};

// The recurrence part of the info stream (version 4).
Bytes& Recurrence(Bytes& b, int16_t type, int64_t until, const std::string& zoneID,
                  const std::vector<int64_t>& exceptions = {})
{
    // Before the first exception date stand 36 bytes: version, type, the 8-byte until time, four
    // 32-bit values and the count. The until time is therefore 8 bytes into the part and the dates
    // start at 36, offsets that the zone tests rely on.
    b.I32(4).I32(type).I64(until).I32(62).I32(0).I32(31).I32(0).I32(static_cast<int32_t>(exceptions.size()));
    for (int64_t date : exceptions)
        b.I64(date);
    return b.Text(zoneID);
}

// The times an info stream carries, UTC seconds.
struct StreamTimes {
    // The default times lie 600 seconds apart while InfoStream writes a duration of 60, so a test
    // can tell a duration that was read from one that was computed.
    int64_t start = 100, end = 700, created = 0, modified = 0, until = 0;
    std::vector<int64_t> exceptions{};
};

// An info stream without keyword, with the unique id and custom field 1 parts
// given as they stand.
ByteVector InfoStream(const Bytes& uniqueID, const Bytes& custom1, int32_t version = 9, const StreamTimes& t = {})
{
    Bytes b;
    // These fields take 48 bytes (4 + 4 + 8 + 8 + 4 + 4 + 8 + 8), which puts the title at 48 and
    // the keyword flag at 304. The value 0x100 has a zero low byte, which shows how the private
    // flag is read.
    b.I32(version).I32(0).I64(t.start).I64(t.end).I32(0x100).I32(60).I64(t.created).I64(t.modified);
    b.Fixed("", 256).Bool(false);
    b.Append(uniqueID);
    // The rule gets type 1 as soon as there is an exception date and type 0 otherwise, so a case
    // that needs a recurring event passes at least one date.
    Recurrence(b, t.exceptions.empty() ? 0 : 1, t.until, "UTC", t.exceptions);
    b.Append(custom1).Text("").Text("").Text("");
    b.Bool(false).I32(0).I32(0).Bool(false).I32(0).I32(0).Bool(false);
    return b.Get();
}

TEST_F(ScheduleEventInfoTest, DefaultsAreThoseOfANewEvent)
{
    // Taken before the info is made, so its start cannot be earlier, however the clock ticks
    // between the two lines.
    const int64_t before = CDateTime().value;
    CScheduleEventInfo info;
    EXPECT_EQ(info.GetVersion(), 9);
    EXPECT_EQ(info.GetRevision(), 0);
    EXPECT_EQ(info.GetUniqueID().size(), 36u);
    // Two infos made by default must not share an id, since the id is what tells events apart.
    EXPECT_NE(info.GetUniqueID(), CScheduleEventInfo().GetUniqueID());
    EXPECT_GE(info.GetStart(), before);
    EXPECT_EQ(info.GetStart(), info.GetEnd());
    EXPECT_EQ(info.GetCreated(), info.GetStart());
    EXPECT_EQ(info.GetDuration(), 0);
    EXPECT_EQ(info.GetTimeBasis(), CScheduleEventInfo::kLocalTimes);
    EXPECT_FALSE(info.IsRecurring());
    EXPECT_EQ(info.GetMaxPeople(), 999);
    EXPECT_EQ(info.GetMaxContacts(), 999);
    EXPECT_FALSE(info.HasPeopleLimits() || info.HasContactLimits() || info.IsPrivate() || info.IsWebAvailable());
}

// Fills the fields through the setters, compares the bytes with a stream built by hand and reads
// that stream into a second info. Finally each shortened form of the stream has to be refused.
TEST_F(ScheduleEventInfoTest, StreamFormMatchesFixtureAndReadsBack)
{
    CScheduleEventInfo info;
    info.SetRevision(5);
    // An hour and a half, so the setter is expected to derive a duration of 5400 seconds, which
    // the expected stream then holds.
    info.SetTimes(Jan15(10, 0), Jan15(11, 30));
    info.SetPrivate(true);
    info.SetCreated(1000);
    info.SetModified(2000);
    info.SetTitle("Board meeting");
    info.SetKeywordID(7);
    // This text has no place in the stream: the copy ends up with an empty one, yet still equals
    // info because equality leaves the text out.
    info.SetKeywordText("not streamed");
    ASSERT_TRUE(info.SetUniqueID("uid-1"));
    info.GetRecurrence().SetTimeZoneID("UTC");
    info.SetCustom1("c1");
    info.SetCustom1Name("Room");
    info.SetCustom2("c2");
    info.SetWebLink("http://x");
    info.SetPeopleLimits(true);
    info.SetMinPeople(2);
    info.SetMaxPeople(9);
    info.SetMinContacts(1);
    info.SetMaxContacts(3);
    info.SetWebAvailable(true);

    Bytes expected;
    expected.I32(9).I32(5).I64(Jan15(10, 0)).I64(Jan15(11, 30)).I32(1).I32(5400).I64(1000).I64(2000);
    expected.Fixed("Board meeting", 256);
    expected.Bool(true).I32(2).I32(70).Text("Budget").I64(0).Bool(false);  // the keyword's own form
    expected.Text("uid-1");
    Recurrence(expected, 0, 0, "UTC");
    expected.Text("c1").Text("Room").Text("c2").Text("http://x");
    expected.Bool(true).I32(2).I32(9).Bool(false).I32(1).I32(3).Bool(true);
    ASSERT_EQ(WriteToBytes(info), expected.Get());

    CScheduleEventInfo copy;
    EXPECT_EQ(ReadFromBytes(copy, expected), 0u);
    // Equality passes over the private and web flags, the custom texts and the limits, so those
    // need the separate checks that follow.
    EXPECT_EQ(copy, info);
    EXPECT_TRUE(copy.IsPrivate());
    EXPECT_TRUE(copy.IsWebAvailable());
    EXPECT_EQ(copy.GetCustom1(), "c1");
    EXPECT_EQ(copy.GetCustom1Name(), "Room");
    EXPECT_EQ(copy.GetCustom2(), "c2");
    EXPECT_TRUE(copy.HasPeopleLimits());
    EXPECT_FALSE(copy.HasContactLimits());
    EXPECT_EQ(copy.GetMinPeople(), 2);
    EXPECT_EQ(copy.GetMaxPeople(), 9);
    EXPECT_EQ(copy.GetMinContacts(), 1);
    EXPECT_EQ(copy.GetMaxContacts(), 3);
    EXPECT_EQ(copy.GetKeywordText(), "");
    EXPECT_EQ(copy.GetTimeBasis(), CScheduleEventInfo::kLocalTimes);

    // A fresh info for each prefix keeps one refused read from influencing the next.
    ExpectEveryPrefixRefused(expected, [](IQDStream& s) {
        CScheduleEventInfo i;
        i.Read(s);
    });
}

// The fixed part and the tail of the stream form spelled out byte by byte, so
// that the builder above cannot hide a wrong width or byte order.
TEST_F(ScheduleEventInfoTest, StreamFormMatchesLiteralBytes)
{
    CScheduleEventInfo info;
    info.SetRevision(5);
    // The fixture's zone is UTC, so these numbers reach the stream unshifted and can be recognised
    // in the bytes: 3600 is 0x0E10, stored as 10 0E.
    info.SetTimes(3600, 7200);
    info.SetPrivate(true);
    info.SetCreated(1000);
    info.SetModified(2000);
    info.SetTitle("Hi");
    ASSERT_TRUE(info.SetUniqueID("uid"));
    info.GetRecurrence().SetTimeZoneID("UTC");
    info.SetCustom1("c1");
    info.SetWebLink("w");
    info.SetPeopleLimits(true);
    info.SetMinPeople(2);
    info.SetMaxPeople(9);
    info.SetMinContacts(1);
    info.SetMaxContacts(3);
    info.SetWebAvailable(true);

    const ByteVector head = {
        0x09, 0x00, 0x00, 0x00,                          // version
        0x05, 0x00, 0x00, 0x00,                          // revision
        0x10, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // start 3600
        0x20, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // end 7200
        0x01, 0x00, 0x00, 0x00,                          // private
        0x10, 0x0E, 0x00, 0x00,                          // duration 3600
        0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // created 1000
        0xD0, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // modified 2000
        0x48, 0x69, 0x00,                                // title "Hi", then zeros to 256
    };
    const ByteVector uniqueID = {
        0x00,                                            // no keyword
        0x03, 0x00, 0x00, 0x00, 0x75, 0x69, 0x64,        // "uid"
    };
    // A flag of the tail that is on is the single byte 0xFF, whereas the private flag in the head
    // is a 32-bit 1. A reader or writer that treats the two alike breaks the form.
    const ByteVector tail = {
        0x02, 0x00, 0x00, 0x00, 0x63, 0x31,              // custom field 1 "c1"
        0x00, 0x00, 0x00, 0x00,                          // custom field 1 name
        0x00, 0x00, 0x00, 0x00,                          // custom field 2
        0x01, 0x00, 0x00, 0x00, 0x77,                    // web link "w"
        0xFF,                                            // people limits on
        0x02, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00,  // 2 to 9 people
        0x00,                                            // contact limits off
        0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // 1 to 3 contacts
        0xFF,                                            // web available
    };
    // This part comes from the builder; the literal bytes cover what stands before and after it.
    Bytes recurrence;
    Recurrence(recurrence, 0, 0, "UTC");
    ByteVector expected = head;
    // Zero bytes fill the title's field up to offset 304, where the keyword flag follows.
    expected.resize(48 + 256, 0x00);
    expected.insert(expected.end(), uniqueID.begin(), uniqueID.end());
    expected.insert(expected.end(), recurrence.Get().begin(), recurrence.Get().end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(WriteToBytes(info), expected);

    CScheduleEventInfo copy;
    EXPECT_EQ(ReadFromBytes(copy, expected), 0u);
    EXPECT_EQ(copy, info);
    EXPECT_EQ(WriteToBytes(copy), expected);
}

// The version in the stream neither stops the read nor replaces the info's own: a stream marked 8
// leaves an info that reports 9 and will write 9.
TEST_F(ScheduleEventInfoTest, ReadTakesAnyVersionAndTheStreamedDuration)
{
    CScheduleEventInfo info;
    EXPECT_EQ(ReadFromBytes(info, InfoStream(Bytes().Text("u"), Bytes().Text(""), 8)), 0u);
    EXPECT_EQ(info.GetDuration(), 60);  // not end - start
    EXPECT_EQ(info.GetEnd() - info.GetStart(), 600);
    EXPECT_FALSE(info.IsPrivate());     // only the low byte of 0x100 counts
    EXPECT_EQ(info.GetVersion(), 9);
}

TEST_F(ScheduleEventInfoTest, KeywordsResolveAgainstTheCache)
{
    CScheduleEventInfo info;
    // Id 99 is in no map, so the keyword lookup throws. The write has to cope with that and set
    // the flag at offset 304, just past the title, to zero.
    info.SetKeywordID(99);  // not in the cache: written as absent
    const ByteVector bytes = WriteToBytes(info);
    EXPECT_EQ(bytes[304], 0x00);

    info.SetKeywordID(7);
    CScheduleEventInfo copy;
    ReadFromBytes(copy, WriteToBytes(info));
    // The stream carries unique id 70, and the read turns it back into cache id 7.
    EXPECT_EQ(copy.GetKeywordID(), 7);
    EXPECT_EQ(copy.GetKeywordName(), "Budget");

    // The server's keyword is not cached here: the read drops it.
    world.keywords[7]->SetUniqueID(71);
    // Written while the keyword has unique id 71. Afterwards the cache again holds 70, now under
    // another server, so the 71 in the stream finds no match.
    ByteVector streamed = WriteToBytes(info);
    world.keywords[7]->SetUniqueID(70);
    world.keywords[7]->SetServerName("south");
    ReadFromBytes(copy, streamed);
    // The copy held 7 from the earlier read, so a read that finds no keyword must reset the id
    // rather than leave it alone.
    EXPECT_EQ(copy.GetKeywordID(), 0);
}

// The name is looked for in three steps: the cached keyword, then the text set by hand, then "
// None", whose leading blank is part of the value.
TEST_F(ScheduleEventInfoTest, KeywordNameFallsBackToTextThenNone)
{
    CScheduleEventInfo info;
    EXPECT_EQ(info.GetKeywordName(), " None");
    info.SetKeywordText("Travel");
    EXPECT_EQ(info.GetKeywordName(), "Travel");
    info.SetKeywordID(7);
    EXPECT_EQ(info.GetKeywordName(), "Budget");
    // Id 8 is not cached, so the name falls back to the text. A set id alone does not hide the
    // text.
    info.SetKeywordID(8);
    std::string copied;
    info.CopyKeywordName(copied);
    EXPECT_EQ(copied, "Travel");
}

TEST_F(ScheduleEventInfoTest, TextsAreCutToTheirFieldsOnCharacterBoundaries)
{
    CScheduleEventInfo info;
    info.SetTitle(std::string(300, 't'));
    // The last character takes two bytes in UTF-8, which makes 257 bytes in all. It has to go as a
    // whole, because half of it would leave an invalid text.
    info.SetCustom1(std::string(255, 'c') + "\xC3\xA9");  // 256 characters, one past the field
    info.SetWebLink(std::string(300, 'w'));
    const ByteVector bytes = WriteToBytes(info);

    // Title: 255 bytes and a zero in the 256-byte field.
    EXPECT_EQ(std::string(bytes.begin() + 48, bytes.begin() + 48 + 255), std::string(255, 't'));
    // The last byte of the field stays a terminator, so of 300 characters 255 are kept.
    EXPECT_EQ(bytes[48 + 255], 0);

    CScheduleEventInfo copy;
    ReadFromBytes(copy, bytes);
    EXPECT_EQ(copy.GetTitle(), std::string(255, 't'));
    EXPECT_EQ(copy.GetCustom1(), std::string(255, 'c'));
    EXPECT_EQ(copy.GetWebLink(), std::string(255, 'w'));
}

TEST_F(ScheduleEventInfoTest, TextsInWindows1252ReadAsUtf8)
{
    // The title in its fixed field and a counted custom field, as another
    // client of the platform writes them.
    CScheduleEventInfo info;
    // The bytes E9 and F8 followed by plain letters are not valid UTF-8, which is what marks the
    // text as Windows-1252. After the round trip each has become its two-byte UTF-8 form.
    info.SetTitle("Caf\xE9 with S\xF8ren");
    const ByteVector titled = WriteToBytes(info);
    CScheduleEventInfo copy;
    ReadFromBytes(copy, titled);
    EXPECT_EQ(copy.GetTitle(), "Caf\xC3\xA9 with S\xC3\xB8ren");

    // In Windows-1252, 0x93 and 0x94 are the curly quotation marks, which take three bytes each in
    // UTF-8. A conversion that treated the text as Latin-1 would turn them into control characters
    // instead.
    ASSERT_EQ(ReadFromBytes(copy, InfoStream(Bytes().Text("u1"), Bytes().Text("\x93Zo\xEB\x94"))), 0u);
    EXPECT_EQ(copy.GetCustom1(), "\xE2\x80\x9CZo\xC3\xAB\xE2\x80\x9D");
}

// The long title is set first so that leftovers of it would show up behind "short". All 256 bytes
// are compared, not just those up to the terminator.
TEST_F(ScheduleEventInfoTest, TitleFieldIsZeroFilledPastItsTerminator)
{
    CScheduleEventInfo info;
    info.SetTitle(std::string(200, 'x'));
    info.SetTitle("short");
    const ByteVector bytes = WriteToBytes(info);
    EXPECT_EQ(ByteVector(bytes.begin() + 48, bytes.begin() + 48 + 256), Bytes().Fixed("short", 256).Get());
}

// An info made by default gets a new id at once. The tag leaves the id empty for an info whose id
// is going to come from a stream.
TEST_F(ScheduleEventInfoTest, AnInfoToBeReadHasNoUniqueIDUntilItIsRead)
{
    CScheduleEventInfo info{CScheduleEventInfo::ToBeRead()};
    EXPECT_EQ(info.GetUniqueID(), "");
    EXPECT_EQ(ReadFromBytes(info, InfoStream(Bytes().Text("read-1"), Bytes().Text(""))), 0u);
    EXPECT_EQ(info.GetUniqueID(), "read-1");
}

// Lengths of 256 and more and negative ones must raise badLength. Each one sits behind fields that
// could already have been read, so the cases also show that a failed read changes nothing.
TEST_F(ScheduleEventInfoTest, OversizedLengthsFailTheReadAndLeaveTheInfo)
{
    struct Case {
        const char* what;
        ByteVector bytes;
    };
    const Case cases[] = {
        {"unique id of 256", InfoStream(Bytes().Text(std::string(256, 'u')), Bytes().Text(""))},
        {"unique id of 300", InfoStream(Bytes().Text(std::string(300, 'u')), Bytes().Text(""))},
        {"negative unique id length", InfoStream(Bytes().I32(-1), Bytes().Text(""))},
        {"custom text of 256", InfoStream(Bytes().Text("u"), Bytes().Text(std::string(256, 'c')))},
        {"negative custom text length", InfoStream(Bytes().Text("u"), Bytes().I32(-2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScheduleEventInfo target;
        target.SetTitle("kept");
        // The id made by default is random, so it is remembered here for the comparison after the
        // failed read.
        const std::string uid = target.GetUniqueID();
        try {
            ReadFromBytes(target, c.bytes);
            // Reached when no exception came; without it, a stream that was wrongly accepted could
            // pass the test.
            ADD_FAILURE() << "read accepted";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.GetCause(), ArchiveError::badLength);
        }
        EXPECT_EQ(target.GetUniqueID(), uid);
        // The streamed title is empty and stands before the bad length. A read that filled the
        // info field by field would already have wiped "kept" when it failed.
        EXPECT_EQ(target.GetTitle(), "kept");
    }
    // The same stream with texts of their full widths reads.
    for (size_t length : {254u, 255u}) {
        // 255 is the last length that fits and 254 lies just below, so a bound that is off by one
        // fails on either side.
        CScheduleEventInfo target;
        EXPECT_EQ(ReadFromBytes(target, InfoStream(Bytes().Text(std::string(length, 'u')),
                                                   Bytes().Text(std::string(255, 'c')))),
                  0u);
        EXPECT_EQ(target.GetUniqueID(), std::string(length, 'u'));
        EXPECT_EQ(target.GetCustom1(), std::string(255, 'c'));
    }
}

TEST_F(ScheduleEventInfoTest, TimesOutsideTheCalendarYearsAreHeldToThem)
{
    // Such times wrapped around in the conversions and differences; one odd
    // time must not refuse the event either. The stamps are held to the
    // first or last second of the years 1 to 9999, the event's own times to
    // the instants a clock somewhere shows in those years (a day more each
    // side).
    const int64_t first = kFirstClockInstant;
    // The end constants name the first second past the range, hence the minus one. An until time
    // or an exception date falls under this wider range too: an until time near the 64-bit maximum
    // becomes last, not lastStamp.
    const int64_t last = kEndClockInstant - 1;
    const int64_t firstStamp = kFirstCalendarSecond;
    const int64_t lastStamp = kEndCalendarSecond - 1;
    struct Case {
        const char* what;
        // Members a row leaves out take the defaults of StreamTimes. The rows about the until time
        // carry an exception date of 200 just because InfoStream then writes a recurring type.
        StreamTimes times;
        StreamTimes held;
    } cases[] = {
        {"start near the 64-bit minimum", {INT64_MIN + 238, 1262304000}, {first, 1262304000}},
        {"start a second before year 1", {first - 1, 700}, {first, 700}},
        {"start at the first second of year 1", {first, 700}, {first, 700}},
        {"start in year 1 on a clock ahead of UTC", {kFirstCalendarSecond - 5 * 3600, 700}, {kFirstCalendarSecond - 5 * 3600, 700}},
        {"end at the last second of 9999", {100, lastStamp}, {100, lastStamp}},
        {"end on 31 December 9999 on a clock behind UTC", {100, lastStamp + 5 * 3600}, {100, lastStamp + 5 * 3600}},
        {"end at the last instant a clock shows 9999", {100, last}, {100, last}},
        {"end a second after that", {100, last + 1}, {100, last}},
        {"created at the 64-bit maximum", {100, 700, INT64_MAX}, {100, 700, lastStamp}},
        {"created a second after 9999", {100, 700, lastStamp + 1}, {100, 700, lastStamp}},
        {"modified before year 1", {100, 700, 0, firstStamp - 86400}, {100, 700, 0, firstStamp}},
        {"until near the 64-bit maximum", {100, 700, 0, 0, 0x7FFFFFFFFFFFFF9C, {200}}, {100, 700, 0, 0, last, {200}}},
        {"until at the last second of 9999", {100, 700, 0, 0, lastStamp, {200}}, {100, 700, 0, 0, lastStamp, {200}}},
        {"exception date at the 64-bit minimum", {100, 700, 0, 0, 86400, {INT64_MIN}}, {100, 700, 0, 0, 86400, {first}}},
    };
    // Results are compared as UTC, the form in which the stream gave them, so that what was held
    // back is seen apart from its local display.
    constexpr int16_t utc = CScheduleEventInfo::kUtcTimes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScheduleEventInfo target;
        ASSERT_EQ(ReadFromBytes(target, InfoStream(Bytes().Text("u"), Bytes().Text(""), 9, c.times)), 0u);
        EXPECT_EQ(target.StartIn(utc), c.held.start);
        EXPECT_EQ(target.EndIn(utc), c.held.end);
        EXPECT_EQ(target.Convert(target.GetCreated(), utc), c.held.created);
        EXPECT_EQ(target.Convert(target.GetModified(), utc), c.held.modified);
        EXPECT_EQ(target.Convert(target.GetRecurrence().GetUntil(), utc), c.held.until);
        std::vector<int64_t> exceptions;
        // The dates are converted one by one in their stored order, and the comparison of the
        // vectors also checks their number.
        for (int64_t date : target.GetRecurrence().GetExceptionDates())
            exceptions.push_back(target.Convert(date, utc));
        EXPECT_EQ(exceptions, c.held.exceptions);
    }
}

// Puts one instant in all the time fields and sends it through repeated reads and writes. A
// conversion that loses or clamps a little near the edges would move the time further with each
// cycle.
TEST(ScheduleEventInfoTimes, BoundaryTimesSurviveRepeatedRoundTrips)
{
    // Read and written back again and again, a time keeps its value in every
    // zone, also at the ends of the years 1 to 9999.
    for (const char* zoneID : {"UTC", "America/New_York", "Australia/Lord_Howe", "Pacific/Kiritimati"}) {
        ScopedTimeZone zone(zoneID);
        // Years 1 and 9999 begin and end at other instants on a local clock than in UTC, so a
        // local value can fall outside the calendar years although the instant lies inside.
        for (int64_t start : {kFirstCalendarSecond, kFirstCalendarSecond + 238, int64_t{0}, kEndCalendarSecond - 1}) {
            SCOPED_TRACE(std::string(zoneID) + " " + std::to_string(start));
            const ByteVector original =
                InfoStream(Bytes().Text("u"), Bytes().Text(""), 9, {start, start, start, start, start, {start}});
            CScheduleEventInfo info;
            ASSERT_EQ(ReadFromBytes(info, original), 0u);
            // The info is read again from its own output, so an error of one cycle is carried into
            // the next instead of being hidden by a fresh start.
            for (int cycle = 0; cycle < 4; ++cycle) {
                const ByteVector written = WriteToBytes(info);
                ASSERT_EQ(ReadFromBytes(info, written), 0u);
                EXPECT_EQ(info.StartIn(CScheduleEventInfo::kUtcTimes), start) << "cycle " << cycle;
                EXPECT_EQ(WriteToBytes(info), written) << "cycle " << cycle;
            }
        }
    }
}

TEST(ScheduleEventInfoTimes, DurationOfFarApartTimesIsCutTo32Bits)
{
    CScheduleEventInfo info;
    const int64_t start = -8600000000000000000;
    const int64_t end = 1262304000;
    const auto cut = [](int64_t a, int64_t b) {
        // Subtracts as unsigned numbers, where wrapping is defined, and keeps the low 32 bits. The
        // same difference taken in signed 64-bit numbers could overflow, which C++ leaves
        // undefined.
        return static_cast<int32_t>(static_cast<uint32_t>(uint64_t(b) - uint64_t(a)));
    };
    info.SetTimes(start, end);
    EXPECT_EQ(info.GetDuration(), cut(start, end));
    info.SetStart(INT64_MIN);
    EXPECT_EQ(info.GetDuration(), cut(INT64_MIN, end));
    info.SetEnd(INT64_MAX);
    // From the smallest to the largest 64-bit value the difference is 2^64 - 1. Its low 32 bits
    // are all ones, which reads as -1.
    EXPECT_EQ(info.GetDuration(), -1);
}

TEST_F(ScheduleEventInfoTest, UniqueIDHoldsUpTo255Characters)
{
    CScheduleEventInfo info;
    const std::string old = info.GetUniqueID();
    // An id that is too long is refused and not cut, since a shortened id would name a different
    // event. The old id stays.
    EXPECT_FALSE(info.SetUniqueID(std::string(256, 'u')));
    EXPECT_EQ(info.GetUniqueID(), old);
    ASSERT_TRUE(info.SetUniqueID(std::string(255, 'u')));

    // Written whole, and read back whole.
    const ByteVector bytes = WriteToBytes(info);
    // Offset 305. What follows there is a 4-byte length and then the 255 characters.
    const size_t at = 48 + 256 + 1;  // after the title and the keyword flag
    EXPECT_EQ(ByteVector(bytes.begin() + at, bytes.begin() + at + 4 + 255),
              Bytes().Text(std::string(255, 'u')).Get());
    CScheduleEventInfo copy;
    EXPECT_EQ(ReadFromBytes(copy, bytes), 0u);
    EXPECT_EQ(copy.GetUniqueID(), std::string(255, 'u'));
}

// Changing a start or an end recomputes the duration from both. From 1000 to 4600 it is 3600, a
// start of 1600 makes it 3000, and an end of 1000 lying before that start gives -600 instead of an
// error.
TEST_F(ScheduleEventInfoTest, SettersKeepTheDuration)
{
    CScheduleEventInfo info;
    info.SetTimes(1000, 4600);
    EXPECT_EQ(info.GetDuration(), 3600);
    info.SetStart(1600);
    EXPECT_EQ(info.GetDuration(), 3000);
    info.SetEnd(1000);
    EXPECT_EQ(info.GetDuration(), -600);
    // 2^32 has nothing but zeros in its low 32 bits, so the duration becomes 0 although the times
    // are far apart.
    info.SetTimes(0, int64_t{1} << 32);  // cut to 32 bits
    EXPECT_EQ(info.GetDuration(), 0);
}

// Applies one change at a time to a copy of the same base. The flag counts says whether that
// change has to make the copy unequal.
TEST_F(ScheduleEventInfoTest, EqualityCountsOnlyItsFields)
{
    struct Change {
        const char* what;
        std::function<void(CScheduleEventInfo&)> apply;
        bool counts;
    };
    const Change changes[] = {
        {"end", [](auto& i) { i.SetEnd(i.GetEnd() + 60); }, true},
        {"start", [](auto& i) { i.SetStart(i.GetStart() - 60); }, true},
        {"modified", [](auto& i) { i.SetModified(1); }, true},
        {"created", [](auto& i) { i.SetCreated(1); }, true},
        {"recurrence", [](auto& i) { i.GetRecurrence().SetType(CRecurringInfo::daily); }, true},
        {"unique id", [](auto& i) { i.NewUniqueID(); }, true},
        {"duration", [](auto& i) { i.SetDuration(1); }, true},
        {"keyword id", [](auto& i) { i.SetKeywordID(3); }, true},
        {"web link", [](auto& i) { i.SetWebLink("w"); }, true},
        {"title", [](auto& i) { i.SetTitle("t"); }, true},
        {"revision", [](auto& i) { i.SetRevision(2); }, true},
        {"keyword text", [](auto& i) { i.SetKeywordText("k"); }, false},
        {"private", [](auto& i) { i.SetPrivate(true); }, false},
        {"web available", [](auto& i) { i.SetWebAvailable(true); }, false},
        {"custom 1", [](auto& i) { i.SetCustom1("c"); }, false},
        {"custom 1 name", [](auto& i) { i.SetCustom1Name("c"); }, false},
        {"custom 2", [](auto& i) { i.SetCustom2("c"); }, false},
        {"limits", [](auto& i) { i.SetPeopleLimits(true); i.SetMaxContacts(4); }, false},
    };
    CScheduleEventInfo base;
    for (const Change& c : changes) {
        // A new copy for each row, so that an earlier change cannot account for a later
        // difference.
        CScheduleEventInfo changed(base);
        c.apply(changed);
        EXPECT_EQ(changed == base, !c.counts) << c.what;
    }
}

// The little-endian 64-bit value at offset.
int64_t I64At(const ByteVector& bytes, size_t offset)
{
    // Goes from the highest byte at offset + 7 down to the lowest, shifting by 8 each time. The
    // bytes 10 0E followed by zeros give 0x0E10, or 3600.
    int64_t v = 0;
    for (int k = 7; k >= 0; --k)
        v = (v << 8) | bytes[offset + static_cast<size_t>(k)];
    return v;
}

// Reads an event whose stream holds these instants.
void ReadWithTimes(CScheduleEventInfo& info, int64_t start, int64_t end)
{
    // The remaining fields keep InfoStream's values, among them the duration of 60, whatever start
    // and end say.
    StreamTimes times;
    times.start = start;
    times.end = end;
    ReadFromBytes(info, InfoStream(Bytes().Text("ev-1"), Bytes().Text(""), 9, times));
}

// A write must convert on its way out and leave the info itself in local times, since the same
// info goes on being shown afterwards.
TEST(ScheduleEventInfoZone, WritingSendsUtcAndLeavesLocalTimes)
{
    ScopedTimeZone zone("America/New_York");
    EventWorld world;
    CScheduleEventInfo info;
    const int64_t start = MakeLocalSeconds(2026, 1, 15, 10, 0, 0);
    // A summer date beside the winter start: New York is five hours behind UTC in January and four
    // in July, so a single offset applied to all times would fail here.
    const int64_t except = MakeLocalSeconds(2026, 7, 1, 10, 0, 0);
    info.SetTimes(start, start + 3600);
    info.SetCreated(start);
    info.SetModified(start);
    info.GetRecurrence().SetType(CRecurringInfo::daily);
    info.GetRecurrence().SetInterval(1);
    info.GetRecurrence().SetUntil(except);
    info.GetRecurrence().AddExceptionDate(except);

    MemoryArchive ar;
    CQDStream stream(&ar);
    info.Write(stream);
    const ByteVector bytes = ar.Detach();
    // Start, end and creation time stand at 8, 16 and 32 in the stream. The end shows six hours
    // more than start because it is one hour later and five hours are added to it.
    EXPECT_EQ(I64At(bytes, 8), start + 5 * 3600);   // EST
    EXPECT_EQ(I64At(bytes, 16), start + 6 * 3600);
    EXPECT_EQ(I64At(bytes, 32), start + 5 * 3600);
    // The unique id begins at 305 and takes a 4-byte length and the 36 characters of an id made by
    // default, so the rule begins at 345. Its until time is 8 bytes in, its first exception date
    // 36.
    const size_t rule = 305 + 4 + 36;
    EXPECT_EQ(I64At(bytes, rule + 8), except + 4 * 3600);   // EDT
    EXPECT_EQ(I64At(bytes, rule + 36), except + 4 * 3600);
    EXPECT_EQ(info.GetStart(), start);
    EXPECT_EQ(info.GetTimeBasis(), CScheduleEventInfo::kLocalTimes);

    CScheduleEventInfo copy;
    ReadFromBytes(copy, bytes);
    EXPECT_EQ(copy, info);
    // The exception dates are compared on their own as well, which gives a plain message when one
    // of them was shifted wrongly.
    EXPECT_EQ(copy.GetRecurrence().GetExceptionDates(), std::vector<int64_t>{except});
}

TEST(ScheduleEventInfoZone, TimeBasisConvertsEveryTimeOnce)
{
    // Berlin was one hour ahead of UTC at the start of 1970, so the local 7200 is 3600 in UTC.
    ScopedTimeZone zone("Europe/Berlin");
    CScheduleEventInfo info;
    info.SetTimes(7200, 10800);
    info.SetCreated(7200);
    info.SetModified(7200);
    info.GetRecurrence().SetUntil(7200);
    info.GetRecurrence().AddExceptionDate(7200);

    info.SetTimeBasis(CScheduleEventInfo::kUtcTimes);
    // If the call converted without looking at the present basis, the start would drop to 0 here.
    info.SetTimeBasis(CScheduleEventInfo::kUtcTimes);  // already UTC: nothing
    EXPECT_EQ(info.GetStart(), 3600);
    EXPECT_EQ(info.GetEnd(), 7200);
    EXPECT_EQ(info.GetCreated(), 3600);
    EXPECT_EQ(info.GetModified(), 3600);
    EXPECT_EQ(info.GetRecurrence().GetUntil(), 3600);
    EXPECT_EQ(info.GetRecurrence().GetExceptionDates()[0], 3600);
    // Asks for the time in the other basis; the info itself stays in UTC until the call below.
    EXPECT_EQ(info.StartIn(CScheduleEventInfo::kLocalTimes), 7200);

    info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
    EXPECT_EQ(info.GetStart(), 7200);
    EXPECT_EQ(info.GetRecurrence().GetUntil(), 7200);
}

// Read from a stream and written back, a time keeps its instant while it is
// untouched, also the first of the two instants that show as one local time
// on the day the clocks go back; a time set anew means what it shows.
TEST(ScheduleEventInfoZone, UntouchedTimesGoBackAsTheInstantsRead)
{
    struct Case {
        const char* zone;
        // In the first row start and end are 3600 seconds apart, yet both show 1:00. The local
        // values alone cannot tell them apart, so the info has to remember the instants it read.
        int64_t start, end;  // UTC
        const char* what;
    };
    const Case cases[] = {
        {"America/New_York", 1825563600, 1825567200, "1:00 EDT to 1:00 EST"},
        {"America/New_York", 1825565400, 1825566300, "1:30 EDT to 1:15 EST, later on the clock"},
        {"America/New_York", 1825567200, 1825570800, "the second 1:00 to 2:00"},
        {"America/New_York", 1805005800, 1805009400, "1:30 EST to 3:30 EDT"},
        {"Australia/Lord_Howe", 1806762600, 1806764400, "1:30 LHDT to 1:30 LHST"},
        {"Asia/Kolkata", 1825563600, 1825567200, "New York's repeated hour in Kolkata"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.zone);
        ScopedTimeZone zone(c.zone);
        EventWorld world;
        CScheduleEventInfo info;
        ReadWithTimes(info, c.start, c.end);
        ASSERT_EQ(info.GetStart(), UtcToLocalSeconds(c.start));
        ASSERT_EQ(info.GetEnd(), UtcToLocalSeconds(c.end));

        // Setting the very values that are shown counts as no change, so the remembered instants
        // survive it.
        info.SetTimes(info.GetStart(), info.GetEnd());  // as a dialog saves untouched times
        info.SetTitle("renamed");
        ByteVector bytes = WriteToBytes(info);
        EXPECT_EQ(I64At(bytes, 8), c.start);
        EXPECT_EQ(I64At(bytes, 16), c.end);
        // The times did not change, so the duration is not recomputed either: 60 stays, although
        // the instants of the first row lie 3600 seconds apart.
        EXPECT_EQ(info.GetDuration(), 60) << "the streamed duration stays";
        CScheduleEventInfo copy;
        // Copying the times has to bring the remembered instants along. Copying just the local
        // values would lose which of two equal clock times was meant.
        copy.CopyTimesFrom(info);
        EXPECT_EQ(copy.StartIn(CScheduleEventInfo::kUtcTimes), c.start);
        EXPECT_EQ(copy.EndIn(CScheduleEventInfo::kUtcTimes), c.end);
        CScheduleEventInfo inUtc(info);
        inUtc.SetTimeBasis(CScheduleEventInfo::kUtcTimes);
        EXPECT_EQ(inUtc.GetStart(), c.start);
        EXPECT_EQ(inUtc.GetEnd(), c.end);

        // Times set anew (even back to what they showed) mean their local
        // times, the start with the end.
        const int64_t shownEnd = info.GetEnd();
        // The first call really changes the end, and with that the remembered instants of both
        // times are given up. Setting the old value again does not bring them back.
        info.SetEnd(shownEnd + 60);
        info.SetEnd(shownEnd);
        bytes = WriteToBytes(info);
        EXPECT_EQ(I64At(bytes, 8), LocalToUtcSeconds(info.GetStart()));
        EXPECT_EQ(I64At(bytes, 16), LocalToUtcSeconds(shownEnd));
        // Now the duration follows the local times: in the first row, where both show 1:00, it
        // becomes 0.
        EXPECT_EQ(info.GetDuration(), shownEnd - info.GetStart());
    }
}

// The rule's until time and exception dates read from a stream go back as
// the instants read, also the first of the two that show as one local time
// when the clocks go back; set anew, they mean what they show.
TEST(ScheduleEventInfoZone, AnUntouchedUntilAndExceptionGoBackAsTheInstantsRead)
{
    ScopedTimeZone zone("America/New_York");
    EventWorld world;
    // Comes to 321: 48 bytes of fixed fields, the title, the keyword flag, the id with its length
    // (4 + 4), then the rule's version and type.
    constexpr size_t kUntilAt = 8 + 8 + 8 + 4 + 4 + 8 + 8 + 256 + 1 + 4 + 4 + 4 + 4;  // after the id "ev-1"
    auto i64At = [](const ByteVector& bytes, size_t offset) {
        int64_t v = 0;
        for (int k = 7; k >= 0; --k)
            v = (v << 8) | bytes[offset + static_cast<size_t>(k)];
        return v;
    };
    // The two instants lie an hour apart and both show 1:30. A write that worked from the local
    // value alone would give the same result for both and fail for one of them.
    for (const int64_t until : {int64_t{1825565400} /* 1:30 EDT */, int64_t{1825569000} /* 1:30 EST */}) {
        SCOPED_TRACE(until);
        StreamTimes times;
        times.until = until;
        times.exceptions = {until};
        // Behind the until time come four 32-bit values and the count, so the first date is 28
        // bytes further on, at 349.
        constexpr size_t kExceptionAt = kUntilAt + 8 + 4 * 4 + 4;
        CScheduleEventInfo info;
        ReadFromBytes(info, InfoStream(Bytes().Text("ev-1"), Bytes().Text(""), 9, times));
        const ByteVector written = WriteToBytes(info);
        EXPECT_EQ(i64At(written, kUntilAt), until);
        EXPECT_EQ(i64At(written, kExceptionAt), until);
        CScheduleEventInfo inUtc(info);
        inUtc.SetTimeBasis(CScheduleEventInfo::kUtcTimes);
        EXPECT_EQ(inUtc.GetRecurrence().GetUntil(), until);
        EXPECT_EQ(inUtc.GetRecurrence().GetExceptionDates(), std::vector<int64_t>{until});

        const int64_t shown = info.GetRecurrence().GetUntil();
        info.GetRecurrence().SetUntil(shown + 60);
        // Assigned through the returned reference, with no setter that could note the change. The
        // write therefore has to notice by itself that the date is no longer the one that was
        // read.
        info.GetRecurrence().GetExceptionDates() = {shown + 60};
        EXPECT_EQ(i64At(WriteToBytes(info), kUntilAt), LocalToUtcSeconds(shown + 60));
        EXPECT_EQ(i64At(WriteToBytes(info), kExceptionAt), LocalToUtcSeconds(shown + 60));
    }
}

// Start and end each lose their seconds, and the duration is taken from the rounded times. The
// answer is true as well for the second case, where there is nothing to drop.
TEST_F(ScheduleEventInfoTest, RoundingDropsSeconds)
{
    struct Case {
        int64_t start, end, roundedStart, roundedEnd;
    };
    // In the last case the remainder of -30 by 60 is -30 in C++, and taking it away gives 0, not
    // -60. The end goes from 90 to 60, so the duration shrinks from 120 to 60.
    const Case cases[] = {
        {Jan15(10, 15, 42), Jan15(11, 0, 59), Jan15(10, 15), Jan15(11, 0)},
        {Jan15(10, 15), Jan15(11, 0), Jan15(10, 15), Jan15(11, 0)},
        {-30, 90, 0, 60},  // before 1970 the remainder is negative
    };
    for (const Case& c : cases) {
        CScheduleEventInfo info;
        info.SetTimes(c.start, c.end);
        EXPECT_TRUE(info.RoundTimesToMinutes());
        EXPECT_EQ(info.GetStart(), c.roundedStart);
        EXPECT_EQ(info.GetEnd(), c.roundedEnd);
        EXPECT_EQ(info.GetDuration(), c.roundedEnd - c.roundedStart);
    }
}

// A daily rule that ends at 12:00 on the first day never reaches 10:00 on the next, so it
// describes a single event. Rounding then clears it, and the until time goes back to 0.
TEST_F(ScheduleEventInfoTest, RoundingRemovesARuleLeftWithOneInstance)
{
    CScheduleEventInfo info;
    info.SetTimes(Jan15(10, 0, 30), Jan15(11, 0));
    // A reference into the info, so the check at the end sees what rounding did to the rule.
    CRecurringInfo& rule = info.GetRecurrence();
    rule.SetTimeZoneID("UTC");
    rule.SetType(CRecurringInfo::daily);
    rule.SetInterval(1);
    rule.SetWeekdayMask(127);
    rule.SetUntil(Jan15(12, 0));  // before the second day

    EXPECT_TRUE(info.RoundTimesToMinutes());
    EXPECT_EQ(info.GetStart(), Jan15(10, 0));
    EXPECT_FALSE(info.IsRecurring());
    EXPECT_EQ(rule.GetUntil(), 0);
}

// The counterpart of the case before: with later days still inside the rule it stays, and its
// until time is rounded as well, from 10:00:59 to 10:00 three days on.
TEST_F(ScheduleEventInfoTest, RoundingKeepsARuleWithMoreInstances)
{
    CScheduleEventInfo info;
    info.SetTimes(Jan15(10, 0), Jan15(11, 0));
    CRecurringInfo& rule = info.GetRecurrence();
    rule.SetTimeZoneID("UTC");
    rule.SetType(CRecurringInfo::daily);
    rule.SetInterval(1);
    rule.SetWeekdayMask(127);
    rule.SetUntil(Jan15(10, 0, 59) + 3 * 86400);

    EXPECT_TRUE(info.RoundTimesToMinutes());
    EXPECT_TRUE(info.IsRecurring());
    EXPECT_EQ(rule.GetUntil(), Jan15(10, 0) + 3 * 86400);
}

}  // namespace

// An event ending at a change of the clock shows the end that keeps it on its
// day, and the instants read stay what goes back: saved untouched, its start
// resized, its basis turned there and back, its occurrence looked up by the
// times shown.
TEST(ScheduleEventInfoZone, AnEndAtAChangeKeepsItsInstant)
{
    // A clock reading as local seconds, whether or not the clock shows it.
    const auto Wall = [](int y, unsigned m, unsigned d, int hour = 0) {
        using namespace std::chrono;
        // Counts the calendar days since 1970 and adds the hours without asking a zone. A zone
        // conversion could move a midnight that the clock skips, and that is the very value some
        // rows need.
        return int64_t{sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count()} * 86400 + hour * 3600;
    };
    struct Case {
        const char* zone;
        int64_t start, end;  // UTC
        // The plain local time would mislead in the midnight rows. In the first, the end shows
        // 0:00, before the start at 0:30; 1:00 is shown instead, half an hour after the start. In
        // the skipped midnights the clock reads 1:00, but the end is shown as 0:00, so the event
        // does not run into the next day's first hour.
        int64_t shownEnd;
        const char* what;
    };
    const Case cases[] = {
        {"America/Havana", 1825561800, 1825563600, Wall(2027, 11, 7, 1), "the first 0:30 to the second midnight"},
        {"America/Havana", 1825556400, 1825563600, Wall(2027, 11, 7, 1), "11:00 PM to the second midnight"},
        {"America/Havana", 1804996800, 1805000400, Wall(2027, 3, 14), "11:00 PM to a skipped midnight"},
        {"America/Santiago", 1788663600, 1788667200, Wall(2026, 9, 6), "11:00 PM to a skipped midnight"},
        {"America/New_York", 1793511000, 1793512800, Wall(2026, 11, 1, 1), "1:30 EDT to 1:00 EST"},
        {"America/New_York", 1772949600, 1772953200, Wall(2026, 3, 8, 3), "1:00 EST to the skipped 2:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.zone);
        ScopedTimeZone zone(c.zone);
        EventWorld world;
        CScheduleEventInfo info;
        ReadWithTimes(info, c.start, c.end);
        // The start is shown by the plain conversion; just the end may differ from it.
        EXPECT_EQ(info.GetStart(), UtcToLocalSeconds(c.start));
        EXPECT_EQ(info.GetEnd(), c.shownEnd);

        // Each operation below works on its own copy of the info as read, so none of them can
        // disturb the instants the next one depends on.
        CScheduleEventInfo saved(info);
        saved.SetTimes(saved.GetStart(), saved.GetEnd());
        EXPECT_EQ(I64At(WriteToBytes(saved), 16), c.end);
        CScheduleEventInfo resized(info);
        // Moves the start ten minutes back and passes the shown end unchanged. The end's instant
        // has to survive although the start is new, unlike after the SetEnd calls in the test of
        // untouched times, where both instants were given up.
        resized.MoveTimesTo(info.GetStart() - 600, info.GetEnd());
        EXPECT_EQ(resized.EndIn(CScheduleEventInfo::kUtcTimes), c.end);
        CScheduleEventInfo turned(info);
        turned.SetTimeBasis(CScheduleEventInfo::kUtcTimes);
        // Turning back has to give the shown end again, not the plain local time of the instant.
        // The further turn to UTC then proves that the instant was not lost on the way.
        turned.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        EXPECT_EQ(turned.GetEnd(), c.shownEnd);
        turned.SetTimeBasis(CScheduleEventInfo::kUtcTimes);
        EXPECT_EQ(turned.GetEnd(), c.end);
        // Both lookups are given local times as shown, the first just the start, the second start
        // and end, and both must answer with the real instant of the end.
        EXPECT_EQ(info.OccurrenceStartingAt(info.GetStart()).endUtc, c.end);
        EXPECT_EQ(info.OccurrenceAt(info.GetStart(), info.GetEnd()).endUtc, c.end);
    }
}
