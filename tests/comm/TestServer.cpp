// The test server answers each command with the layout the client decodes.
#include "tests/comm/support/TestServer.h"
#include "tests/comm/support/ObjectForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comm/Exchange.h"
#include "comm/QDPSocket.h"
#include "comm/Requests.h"
#include "model/AutoPtr.h"
#include "model/QDStream.h"
#include "model/ScheduleName.h"
#include "model/Streamable.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/model/StreamFixture.h"

namespace {

using namespace testserver;

// An object whose stream form is a fixed text.
class Blob : public IStreamable {
public:
    explicit Blob(std::string text) : m_text(std::move(text)) {}
    // The tests only send blobs to the server and compare the bytes that come back, so reading one
    // does nothing.
    void Read(IQDStream&) override {}
    // Writes the bare characters with no length before them, so a fetched body can be compared
    // with the text itself.
    void Write(IQDStream& stream) override { stream.Write(m_text.data(), static_cast<uint32_t>(m_text.size())); }

private:
    std::string m_text;
};

// Each test gets its own server and one connected client. Extra connections are opened inside the
// tests that need them.
class TestServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to be started first, because the socket below is built with the port it
        // then reports. A failed ASSERT here keeps the test body from running.
        ASSERT_TRUE(server.Start());
        socket = std::make_unique<CQDPClientSocket>("127.0.0.1", server.Port(), 2);
        ASSERT_EQ(socket->Connect(false), 0);
    }

    // Sends one command on the fixture's connection under the client id CLIENT and returns what
    // the shared area now holds. Decode or copy the result before the next exchange through that
    // area. An error reply leaves here as a CServerError instead of a body.
    wire::BodyView Run(const wire::Command& command, const wire::Body& body = {})
    {
        area.Exchange(*socket, command, body, "CLIENT");
        return area.Body();
    }

    static std::string Text(wire::BodyView bytes) { return std::string(bytes.begin(), bytes.end()); }

    // Declared first so that the zone is set before the server and socket exist and is put back
    // after they are gone. The tests give times as plain second counts and rely on UTC.
    ScopedTimeZone zone{"UTC"};
    CTestServer server;
    // Declared after the server, so it is destroyed before it and the connection closes while the
    // server still exists.
    std::unique_ptr<CQDPClientSocket> socket;
    CExchangeArea area;
};

TEST_F(TestServerTest, HelloAndCountersOfEachVersion)
{
    server.SetServerName("Central");
    server.SetEmailConfigured(true);
    const wire::HelloReply hello = wire::DecodeHello(Run(wire::kHello, wire::HelloBody()));
    EXPECT_EQ(hello.serverName, "Central");
    EXPECT_TRUE(hello.emailConfigured);

    server.SetCounter(kContacts, 6);
    server.SetCounter(kKeywords, 8);
    // The version decides which counters the reply contains, and one it leaves out decodes as 0.
    // Contacts stands at 6 in the server throughout, yet reads 0 under version 1 and 6 under
    // version 2; keywords is checked under version 3.
    server.SetCounterVersion(1);
    EXPECT_EQ(wire::DecodeChangeCounters(Run(wire::kChangeCounters, wire::ChangeCountersBody())).contacts, 0);
    server.SetCounterVersion(2);
    EXPECT_EQ(wire::DecodeChangeCounters(Run(wire::kChangeCounters, wire::ChangeCountersBody())).contacts, 6);
    server.SetCounterVersion(3);
    EXPECT_EQ(wire::DecodeChangeCounters(Run(wire::kChangeCounters, wire::ChangeCountersBody())).keywords, 8);
}

TEST_F(TestServerTest, NamesSlipsAndMessages)
{
    TAutoPtr<CScheduleName> name;
    name.Reset(new CScheduleName);
    name->SetUser(CUser("ann", "Central"));
    name->SetKind(CScheduleName::kKindPerson);
    name->SetMailAddress("ann@x.org");
    server.AddName(*name);
    // The same object is altered and added a second time. That works because the server keeps each
    // name as it was when added: the reply still gives ann first, then bob.
    name->SetUser(CUser("bob", "Central"));
    name->SetKind(FourCC("Room"));
    server.AddName(*name);
    // A person's name carries the text the server holds for that user, as
    // its bytes; other kinds and unknown users carry what they were given.
    server.SetUser("ann", "s\xE9" "cret");
    server.SetUser("bob", "nope");
    const wire::CountedObjects names = wire::DecodeCountedObjects(Run(wire::kFetchNames, wire::NamesBody()));
    EXPECT_EQ(names.count, 2);
    // The counted objects lie one after the other with nothing between them, so a single stream
    // reads them all and each Read must stop exactly where the next object begins.
    MemoryArchive archive(names.objects.data(), names.objects.size());
    CQDStream stream(&archive);
    TAutoPtr<CScheduleName> read;
    read.Reset(new CScheduleName);
    read->Read(stream);
    EXPECT_EQ(read->GetUser(), CUser("ann", "Central"));
    EXPECT_EQ(read->GetMailAddress(), "ann@x.org");
    // The single byte E9 given to the server comes back as the two bytes C3 A9, its UTF-8 form,
    // once the name has been read. The literal is split because the hex escape would otherwise
    // take in the letter c that follows.
    EXPECT_EQ(read->GetPassword(), "s\xC3\xA9" "cret");
    // A fresh object makes sure that nothing read for ann can show up in the checks on bob, while
    // the stream carries on from where ann's bytes ended.
    read.Reset(new CScheduleName);
    read->Read(stream);
    EXPECT_EQ(read->GetUser(), CUser("bob", "Central"));
    EXPECT_EQ(read->GetPassword(), "");

    Blob slip("SLIP");
    server.PutSlip(7, 99, slip);
    const auto slips = wire::DecodeSlipSummary(Run(wire::kSlipSummary, wire::SlipSummaryBody("ann")));
    ASSERT_EQ(slips.size(), 1u);
    EXPECT_EQ(slips[0].slipID, 7);
    EXPECT_EQ(slips[0].mark, 99);
    // Slip 8 was not stored. An unknown id adds nothing to the reply and is not an error, so the
    // data is slip 7 alone.
    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchSlips, wire::FetchSlipsBody({7, 8})))), "SLIP");

    Blob message("NOTE");
    server.PutMessage(31, message);
    EXPECT_EQ(wire::DecodeMessageSummary(Run(wire::kMessageSummary, wire::MessageSummaryBody("ann"))),
              std::vector<int32_t>{31});
    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchMessage, wire::FetchMessageBody(31)))), "NOTE");
    EXPECT_EQ(wire::DecodeResult(Run(wire::kSendMessage, wire::CreateBody(wire::kClassMessage, Bytes().Raw("M").Get()))), 0);
    // The server keeps the bare object bytes of a sent message, without the class code that the
    // create request wraps around them.
    EXPECT_EQ(server.SentMessages(), std::vector<std::vector<uint8_t>>{Bytes().Raw("M").Get()});
}

TEST_F(TestServerTest, CatalogueSummariesAndFetches)
{
    Blob label("LABEL"), keyword("KEY"), category("CAT"), field("FIELD");
    server.PutCatalogueObject(wire::kClassLabel, 4, label);
    server.PutCatalogueObject(wire::kClassKeyword, 5, keyword);
    server.PutCatalogueObject(wire::kClassCategory, 6, category);
    // A custom field is known by a pair of numbers, the second being its type: the summary below
    // gives type 3, and the fetch names the same pair 2, 3.
    server.PutCustomField(2, 3, field);
    // The mark is set for the label class, and the label summary is the one that checks it.
    server.SetSyncMark(wire::kClassLabel, 1234);

    const wire::CatalogueSummary labels = wire::DecodeCatalogueSummary(Run(wire::kLabelSummary, wire::SyncMarkBody(0)));
    EXPECT_EQ(labels.mark, 1234);
    EXPECT_EQ(labels.ids, std::vector<int32_t>{4});
    EXPECT_EQ(wire::DecodeCatalogueSummary(Run(wire::kKeywordSummary, wire::SyncMarkBody(0))).ids,
              std::vector<int32_t>{5});
    EXPECT_EQ(wire::DecodeCatalogueSummary(Run(wire::kCategorySummary, wire::SyncMarkBody(0))).ids,
              std::vector<int32_t>{6});
    const wire::CatalogueSummary fields =
        wire::DecodeCustomFieldSummary(Run(wire::kCustomFieldSummary, wire::SyncMarkBody(0)));
    ASSERT_EQ(fields.fields.size(), 1u);
    EXPECT_EQ(fields.fields[0].type, 3);

    // Each class is fetched with its own command and class code. One object was stored per class,
    // so the data must equal that object's text exactly, which also shows that the classes are
    // kept apart.
    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchLabels, wire::FetchByIDsBody(wire::kClassLabel, {4})))), "LABEL");
    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchKeywords, wire::FetchByIDsBody(wire::kClassKeyword, {5})))), "KEY");
    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchCategories, wire::FetchByIDsBody(wire::kClassCategory, {6})))),
              "CAT");
    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchCustomFields, wire::FetchCustomFieldsBody({{2, 3}})))), "FIELD");
}

using testforms::EventForm;
using testforms::LongPerson;
using testforms::ShortName;

// A contact with a category record and one linked event.
ByteVector ContactForm(int32_t revision, const ByteVector& ann)
{
    Bytes form;
    // Two four-byte numbers come before the revision, which puts it at offset 8. The server
    // overwrites that field when it stores the contact, so tests build the expected bytes by
    // calling this function with the new revision.
    form.I32(4).I32(3).I32(revision);
    for (int i = 0; i < 29; ++i)
        form.Text(i == 0 ? "Ada" : "");
    form.Bool(true).I32(2).I32(31).Bool(false).Fixed("Clients", 25).I64(4).Bool(false);
    form.I64(0).Text("notes").Bool(false);
    for (int i = 0; i < 13; ++i)
        form.Text("");
    // One linked event, ev-1, with three numbers, and then the contact's own id, ct-1, under which
    // the server files it.
    form.I32(1).Text("ev-1").I64(1).I64(2).I64(3).Text("ct-1");
    // The same name form fills all three name places. A request passes the short form and the
    // expected stored bytes pass the long one, so a place the server failed to expand would show
    // as a difference.
    form.Append(ann).Append(ann).Append(ann);
    return form.I16(3).Text("").Bool(false);
}

// A reminder up to its names, the part the request and the reply share.
ByteVector AlarmHead(int32_t revision)
{
    // As in a contact, the revision is the third four-byte number, at offset 8. The reminder's own
    // id is al-1, and ev-1 is a separate text after it.
    return Bytes()
        .I32(2)
        .I32(2)
        .I32(revision)
        .I64(1800)
        .I64(3600)
        .Bool(false).Bool(true).Bool(false)
        .Text("")
        .I32(1800)
        .Text("al-1")
        .I16(1)
        .Text("ev-1")
        .I32(1).Text("ann").I16(1)
        .I64(10);
}

// ann's event form with its times and its repeat's type and until changed.
ByteVector EventFormAt(const std::string& uniqueID, int64_t start, int64_t end, int32_t howOften = 0,
                       int64_t until = 0)
{
    // Starts from a complete form and overwrites fields in place, so the length stays the same and
    // the offsets below have to match the layout EventForm writes.
    ByteVector bytes = EventForm(uniqueID, 0, ShortName("ann"), ShortName("ann"));
    // Writes the lowest byte first, as the wire form does. For example, 12000 is hex 2EE0, so the
    // bytes at the offset become E0, 2E and then zeros. The cast to unsigned keeps the shift well
    // defined for negative values.
    const auto put = [&bytes](size_t at, int64_t value, size_t size) {
        for (size_t i = 0; i < size; ++i)
            bytes[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    };
    put(12, start, 8);
    put(20, end, 8);
    // The rule follows the title, a flag and the counted unique id.
    const size_t rule = 12 + 8 + 8 + 4 + 4 + 8 + 8 + 256 + 1 + 4 + uniqueID.size();
    put(rule + 4, howOften, 4);
    put(rule + 8, until, 8);
    return bytes;
}

TEST_F(TestServerTest, AnEventSummaryListsTheEventsOfTheAskedRange)
{
    struct Case {
        const char* uniqueID;
        int64_t start, end;
        int32_t howOften;
        // The last repeat may start at until and lasts as long as the event. An event from 1000 to
        // 2000 with until 9500 can run to 10500 and so reaches into the range; with until 9000 it
        // ends at 10000, which merely touches the start and does not count.
        int64_t until;
        bool listed;
    };
    // Asked: 10000 to 20000; only what overlaps it is in, as a strict server
    // counts: what touches an end is not, nor an event of no length there.
    const Case cases[] = {
        {"inside", 12000, 13000, 0, 0, true},
        {"ends-at-start", 9000, 10000, 0, 0, false},
        {"starts-at-end", 20000, 21000, 0, 0, false},
        {"no-length-at-start", 10000, 10000, 0, 0, false},
        {"no-length-inside", 15000, 15000, 0, 0, true},
        {"around", 5000, 25000, 0, 0, true},
        {"before", 8000, 9999, 0, 0, false},
        {"after", 20001, 21000, 0, 0, false},
        {"repeat-reaching-in", 1000, 2000, 1, 9500, true},
        {"repeat-reaching-the-start", 1000, 2000, 1, 9000, false},
        {"repeat-ended-before", 1000, 2000, 1, 8000, false},
        {"repeat-starting-after", 30000, 31000, 1, 90000, false},
    };
    // Sets are compared because the order of the summary does not matter here. An event wrongly
    // listed and one wrongly left out both make them differ.
    std::set<std::string> expected;
    for (const Case& c : cases) {
        // The events go in through the create command, not straight into the server's store, so
        // the server has to take the times and the repeat from the bytes itself.
        ASSERT_EQ(wire::DecodeResult(Run(wire::kCreateEvent,
                                         wire::CreateBody(wire::kClassEvent,
                                                          EventFormAt(c.uniqueID, c.start, c.end, c.howOften, c.until)))),
                  0)
            << c.uniqueID;
        if (c.listed)
            expected.insert(c.uniqueID);
    }
    std::set<std::string> listed;
    for (const wire::RevisionEntry& entry : wire::DecodeRevisionSummary(Run(
             wire::kEventSummary,
             wire::EventSummaryBody(TimeRange(CDateTime(int64_t{10000}), CDateTime(int64_t{20000})), {"ann"}))))
        listed.insert(entry.uniqueID);
    EXPECT_EQ(listed, expected);
}

// The first stored change gets revision 1001, and each later create or update takes the next
// number: the event 1001 and 1002, the contact 1003 and 1004, the reminder 1005 and 1006. Refused
// requests and deletes take none, so adding a step in the middle shifts every number after it.
TEST_F(TestServerTest, WhatAClientSendsIsStoredInFullWithTheServersRevision)
{
    TAutoPtr<CScheduleName> bob;
    bob.Reset(new CScheduleName);
    bob->SetUser(CUser("bob", "Central"));
    bob->SetKind(FourCC("Room"));
    server.AddName(*bob);
    // The long form of bob as the server knows him, a room. The request names him in short form
    // and the stored event must hold this one. No name was added for ann, so she is expected as a
    // plain long person.
    const ByteVector bobLong = WriteExToBytes(*bob, 1);

    EXPECT_EQ(wire::DecodeResult(Run(wire::kCreateEvent,
                                     wire::CreateBody(wire::kClassEvent, EventForm("ev-1", 0, ShortName("ann"), ShortName("bob"))))),
              0);
    auto event = server.GetEvent("ev-1");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->revision, 1001);
    EXPECT_EQ(event->bytes, EventForm("ev-1", 1001, LongPerson("ann"), bobLong));
    EXPECT_EQ(event->owner, "ann");
    // The owner is kept separately and is not among the names; bob is there as the attendee.
    EXPECT_EQ(event->names, std::set<std::string>{"bob"});
    // Listed for its attendee as for its owner.
    const auto listed = wire::DecodeRevisionSummary(
        Run(wire::kEventSummary,
            wire::EventSummaryBody(TimeRange(CDateTime(int64_t{0}), CDateTime(int64_t{86400})), {"bob"})));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].revision, 1001);
    // The same id again is refused; an update gets the next revision.
    EXPECT_EQ(wire::DecodeResult(Run(wire::kCreateEvent,
                                     wire::CreateBody(wire::kClassEvent, EventForm("ev-1", 0, ShortName("ann"), ShortName("bob"))))),
              2000);
    // The form claims revision 5, which the server ignores in favour of its own next number. The
    // refused create just before did not use one up.
    EXPECT_EQ(wire::DecodeUpdateEvent(Run(wire::kUpdateEvent, wire::UpdateBody(wire::kClassEvent, "ev-1",
                                                                               EventForm("ev-1", 5, ShortName("ann"),
                                                                                         ShortName("bob")))))
                  .revision,
              1002);
    EXPECT_EQ(server.GetEvent("ev-1")->bytes, EventForm("ev-1", 1002, LongPerson("ann"), bobLong));

    EXPECT_EQ(wire::DecodeResult(Run(wire::kCreateContact,
                                     wire::CreateBody(wire::kClassContact, ContactForm(0, ShortName("ann"))))),
              0);
    auto contact = server.GetContact("ct-1");
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->bytes, ContactForm(1003, LongPerson("ann")));
    EXPECT_EQ(contact->owner, "ann");
    // A contact update needs this lock and would otherwise be answered with 3000. The event above
    // was updated without one.
    EXPECT_TRUE(wire::DecodeLock(Run(wire::kLockContact, wire::LockBody("ct-1", true)), true).granted);
    EXPECT_EQ(wire::DecodeStored(Run(wire::kUpdateContact,
                                     wire::UpdateBody(wire::kClassContact, "ct-1", ContactForm(2, ShortName("ann")))))
                  .revision,
              1004);
    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchContact, wire::FetchOneBody(wire::kClassContact, "ct-1")))),
              Text(ContactForm(1004, LongPerson("ann"))));

    // A reminder names its two names by user name; the reply form carries
    // them in full and ends with the reconcile state.
    const ByteVector request = Bytes().Append(AlarmHead(0)).Text("ann").Text("carl");
    // The shared head with the server's revision in place of the 0 that was sent.
    const ByteVector reply =
        Bytes().Append(AlarmHead(1005)).Append(LongPerson("ann")).Append(LongPerson("carl")).I16(0);
    server.SetServerName("Central");
    EXPECT_EQ(wire::DecodeResult(Run(wire::kCreateAlarm, wire::CreateBody(wire::kClassAlarm, request))), 0);
    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchAlarm, wire::FetchAlarmBody("al-1")))), Text(reply));
    // The reminder is listed under its second name, carl, and not under ann, although ann is its
    // first name.
    EXPECT_EQ(wire::DecodeAlarmSummary(Run(wire::kAlarmSummary, wire::AlarmSummaryBody("carl"))).size(), 1u);
    EXPECT_TRUE(wire::DecodeAlarmSummary(Run(wire::kAlarmSummary, wire::AlarmSummaryBody("ann"))).empty());
    EXPECT_EQ(wire::DecodeStored(Run(wire::kUpdateAlarm, wire::UpdateAlarmBody("al-1", 1, request))).revision, 1006);
    EXPECT_EQ(wire::DecodeResult(Run(wire::kDeleteAlarm, wire::DeleteAlarmBody("al-1", 0))), 0);
    EXPECT_TRUE(wire::FetchData(Run(wire::kFetchAlarm, wire::FetchAlarmBody("al-1"))).empty());
    // The create, the update and the delete each raise the reminder counter by one.
    EXPECT_EQ(server.GetCounter(kReminders), 3);
    // The delete raised the counter but took no revision, so the last number is still that of the
    // reminder's update.
    EXPECT_EQ(server.LastRevision(), 1006);
}

TEST_F(TestServerTest, BytesThatDoNotDecodeAreRefused)
{
    const ByteVector event = EventForm("ev-1", 0, ShortName("ann"), ShortName("bob"));
    // One form lacks its last byte and the other has one too many. Both must be refused, so
    // decoding has to use up the bytes exactly and not merely get through them.
    const ByteVector shortEvent(event.begin(), event.end() - 1);
    ByteVector longEvent = event;
    longEvent.push_back(0);
    for (const ByteVector& bad : {shortEvent, longEvent, Bytes().Raw("EV").Get()})
        EXPECT_EQ(wire::DecodeResult(Run(wire::kCreateEvent, wire::CreateBody(wire::kClassEvent, bad))), 3000);
    // A contact that does not decode is refused with 2000, where an event gets 3000.
    EXPECT_EQ(wire::DecodeResult(Run(wire::kCreateContact, wire::CreateBody(wire::kClassContact, Bytes().Raw("C").Get()))),
              2000);
    EXPECT_EQ(server.EventCount(), 0u);
    // An update that does not decode is an error reply.
    EXPECT_EQ(wire::DecodeResult(Run(wire::kCreateEvent, wire::CreateBody(wire::kClassEvent, event))), 0);
    // An update reply has no room for a plain refusal here: the error is thrown out of Run, so
    // there is no body to decode.
    EXPECT_THROW(Run(wire::kUpdateEvent, wire::UpdateBody(wire::kClassEvent, "ev-1", shortEvent)), CServerError);
    // The stored event keeps its revision after the failed update. That it is 1001 also shows that
    // the refused creates took no numbers.
    EXPECT_EQ(server.GetEvent("ev-1")->revision, 1001);
}

TEST_F(TestServerTest, ContactsAreListedByOwner)
{
    // Contacts put in directly are stored as given, with bytes, revision and owner, so a single
    // letter will do where a create request would be refused. The summary goes by the owner given
    // here.
    server.PutContact("c-ann", {Bytes().Raw("A"), 1, "ann"});
    server.PutContact("c-bo", {Bytes().Raw("B"), 2, "bo"});
    const auto contacts = wire::DecodeRevisionSummary(Run(wire::kContactSummary, wire::ContactSummaryBody({"bo"})));
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].uniqueID, "c-bo");
    // The delete below is refused without this lock.
    Run(wire::kLockContact, wire::LockBody("c-ann", true));
    EXPECT_EQ(wire::DecodeResult(Run(wire::kDeleteContact, wire::DeleteBody(wire::kClassContact, "c-ann"))), 0);
    EXPECT_FALSE(server.GetContact("c-ann"));
}

// A contact is changed only under its lock, which belongs to the client id
// (shared by a client's connections) until unlocked or until the client's
// last connection closes.
TEST_F(TestServerTest, AContactChangeNeedsTheLockOfTheSameClient)
{
    server.PutContact("ct-1", {ContactForm(1, LongPerson("ann")), 1, "ann"});
    CQDPClientSocket second("127.0.0.1", server.Port(), 2);
    ASSERT_EQ(second.Connect(false), 0);
    // The client id travels with each exchange and does not belong to the socket, so one
    // connection can speak for different clients. This is how the second socket acts first as
    // OTHER and later as CLIENT.
    const auto lockOn = [&](CQDPClientSocket& socket, const char* client, bool lock) {
        area.Exchange(socket, wire::kLockContact, wire::LockBody("ct-1", lock), client);
        return wire::DecodeLock(area.Body(), lock);
    };
    // Sends the update as CLIENT on the fixture's connection and returns the result code: 0 when
    // stored, 3000 when CLIENT does not hold the lock.
    const auto update = [&] {
        return wire::DecodeStored(
                   Run(wire::kUpdateContact, wire::UpdateBody(wire::kClassContact, "ct-1", ContactForm(1, ShortName("ann")))))
            .result;
    };
    const auto remove = [&] { return wire::DecodeResult(Run(wire::kDeleteContact, wire::DeleteBody(wire::kClassContact, "ct-1"))); };

    EXPECT_EQ(update(), 3000);
    EXPECT_EQ(remove(), 3000);
    ASSERT_TRUE(lockOn(second, "OTHER", true).granted);
    // A lock held by another client gives the same code as no lock at all.
    EXPECT_EQ(update(), 3000);
    const wire::LockReply refused = lockOn(*socket, "CLIENT", true);
    // A refused lock request names the holder. The refused unlock that follows leaves OTHER's lock
    // in place.
    EXPECT_EQ(refused.code, 1000);
    EXPECT_EQ(refused.holder, "OTHER");
    EXPECT_EQ(lockOn(*socket, "CLIENT", false).code, 2000);
    EXPECT_EQ(server.GetLock("ct-1"), "OTHER");
    ASSERT_TRUE(lockOn(second, "OTHER", false).granted);

    // The second connection of the same client shares the lock; one unlock
    // gives it back.
    ASSERT_TRUE(lockOn(*socket, "CLIENT", true).granted);
    ASSERT_TRUE(lockOn(second, "CLIENT", true).granted);
    EXPECT_EQ(update(), 0);
    // This is the first change the server stored, since the updates refused before it took no
    // revision.
    EXPECT_EQ(server.GetContact("ct-1")->revision, 1001);
    // The unlock comes over a different connection from the one that took the lock first, and it
    // releases the lock for both.
    ASSERT_TRUE(lockOn(second, "CLIENT", false).granted);
    EXPECT_FALSE(server.GetLock("ct-1"));
    EXPECT_EQ(update(), 3000);
    EXPECT_EQ(server.GetContact("ct-1")->revision, 1001);
    // Counts the two updates and the delete refused before CLIENT had the lock, and the update
    // refused after the unlock. Refused lock and unlock requests are not counted.
    EXPECT_EQ(server.UnlockedChangesRefused(), 4);

    // The lock goes with the client's last connection.
    ASSERT_TRUE(lockOn(second, "CLIENT", true).granted);
    // Both connections have spoken as CLIENT, so both must close before the lock goes.
    second.Disconnect();
    socket->Disconnect();
    // The server notices a closed connection in its own time, so the test polls for the release.
    // The limit of five seconds turns a lock that stays into a failure instead of an endless wait.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server.GetLock("ct-1") && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(server.GetLock("ct-1"));
}

// An unlock is refused unless this client holds the lock: 3000 when nobody
// does, 2000 when another client does, 4000 when the server has no such
// contact (one deleted under the lock lets the lock go).
TEST_F(TestServerTest, AnUnlockOfALockNotHeldIsRefused)
{
    server.PutContact("ct-1", {ContactForm(1, LongPerson("ann")), 1, "ann"});
    server.PutContact("ct-2", {ContactForm(1, LongPerson("ann")), 1, "ann"});
    // Puts the lock in place directly for a client that has no connection here, so that ct-1
    // counts as held by someone else.
    server.SetLock("ct-1", "bob");
    const auto unlock = [&](const char* uniqueID) {
        return wire::DecodeLock(Run(wire::kLockContact, wire::LockBody(uniqueID, false)), false);
    };
    // The contact is locked and then deleted under that lock. The unlock that follows must answer
    // 4000 for the missing contact, not grant the unlock and not answer 3000.
    ASSERT_TRUE(wire::DecodeLock(Run(wire::kLockContact, wire::LockBody("ct-2", true)), true).granted);
    EXPECT_EQ(wire::DecodeResult(Run(wire::kDeleteContact, wire::DeleteBody(wire::kClassContact, "ct-2"))), 0);
    // ct-2 is tried twice to show that a refused unlock changes nothing and gets the same answer
    // again. ct-9 was never stored.
    const struct {
        const char* uniqueID;
        int32_t code;
    } cases[] = {{"ct-1", 2000}, {"ct-2", 4000}, {"ct-2", 4000}, {"ct-9", 4000}};
    for (const auto& c : cases) {
        const wire::LockReply reply = unlock(c.uniqueID);
        EXPECT_FALSE(reply.granted) << c.uniqueID;
        EXPECT_EQ(reply.code, c.code) << c.uniqueID;
    }
    EXPECT_FALSE(server.GetLock("ct-2"));
    server.SetLock("ct-1", "");
    // The contact still exists but nobody holds it now, hence 3000 and not 4000.
    EXPECT_EQ(unlock("ct-1").code, 3000);
}

// Every reply that tells a contact's revision, byte for byte as the wire
// form lays it out: the revision sits where the client reads it, and is the
// one the server stored.
TEST_F(TestServerTest, ContactRepliesCarryTheStoredRevisionWhereTheWireFormSaysSo)
{
    // Copies the body, so that it can be compared whole with the expected bytes.
    const auto body = [](wire::BodyView view) { return ByteVector(view.begin(), view.end()); };
    // Class codes go out as little-endian numbers, so their letters appear reversed: ctct is sent
    // as tcct.
    const auto ctct = [](Bytes bytes) { return bytes.Raw("tcct").Get(); };  // the class code `ctct`
    // The contact as it stands after the update case. The fetches that come after that case expect
    // exactly these bytes.
    const ByteVector stored = ContactForm(1002, LongPerson("ann"));
    // The cases run in order on one contact and build on each other: the create stores 1001, the
    // lock reports it and allows the update, the update stores 1002, and the rest report that. The
    // revision 7 in the requests must not appear in a reply.
    struct Case {
        const char* what;
        wire::Command command;
        wire::Body request;
        // Every reply starts with a four-byte 0, so its own fields begin at offset 4. In the
        // summary the count is at 4, the id's length byte at 8, the four letters of ct-1 at 9 to
        // 12 and the revision at 13.
        ByteVector reply;
    };
    const Case cases[] = {
        {"create: +4 result", wire::kCreateContact, wire::CreateBody(wire::kClassContact, ContactForm(7, ShortName("ann"))),
         Bytes().I32(0).I32(0).Get()},
        {"lock granted: +4 byte 1, +5 revision", wire::kLockContact, wire::LockBody("ct-1", true),
         Bytes().I32(0).U8(1).I32(1001).Get()},
        {"update: +4 result, +8 new revision", wire::kUpdateContact,
         wire::UpdateBody(wire::kClassContact, "ct-1", ContactForm(7, ShortName("ann"))), Bytes().I32(0).I32(0).I32(1002).Get()},
        {"fetch of one: +4 the object, its revision at its +8", wire::kFetchContact,
         Bytes().Raw("tncp").Append(ctct(Bytes())).I32(1).U8(4).Raw("ct-1").Get(), Bytes().I32(0).Append(stored).Get()},
        {"fetch of many: +4 count, +8 the objects", wire::kFetchContacts,
         Bytes().Raw("tncp").Append(ctct(Bytes())).I32(2).I32(1).U8(4).Raw("ct-1").Get(),
         Bytes().I32(0).I32(1).Append(stored).Get()},
        {"summary: +4 count, +8 {uid, revision}", wire::kContactSummary,
         Bytes().I32(1).U8(3).Raw("ann").Raw("sreP").Get(), Bytes().I32(0).I32(1).U8(4).Raw("ct-1").I32(1002).Get()},
        {"unlock granted: +5 revision", wire::kLockContact, wire::LockBody("ct-1", false),
         Bytes().I32(0).U8(1).I32(1002).Get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(body(Run(c.command, c.request)), c.reply);
    }
    EXPECT_EQ(server.GetContact("ct-1")->revision, 1002);
}

// Without a canned reply a find searches the stored events, so the client
// run against the test server finds what its views show.
TEST_F(TestServerTest, FindSearchesStoredEvents)
{
    // "Lunch", 01:00 to 02:00 UTC, owner ann, attendee bob, agenda "aa".
    server.PutEvent("e-plain", {testforms::EventForm("e-plain", 1, testforms::ShortName("ann"),
                                                     testforms::ShortName("bob")),
                                1, "ann", {"bob"}});
    // This event is the one found under label 2. It gives no attendee names, so a search reaches
    // it through its owner, carol.
    server.PutEvent("e-travel", {testforms::EventForm("e-travel", 1, testforms::ShortName("carol"),
                                                      testforms::ShortName("carol"), 2, 2),
                                 1, "carol"});
    // These fields match both events. Each case changes them in one respect, so a difference in
    // what is found comes from that change.
    const auto base = [] {
        wire::FindFields fields;
        fields.text = "lun";
        // The first flag searches the title and the second the notes. With no flag set, both
        // events are still found.
        fields.flags = {1, 0, 0};
        fields.start = CDateTime(int64_t{0});
        // The events run from 3600 to 7200 within this day. A range that starts at 7200 or ends at
        // 3600 only touches them and finds nothing, while 4000 to 5000 lies inside and finds both.
        fields.end = CDateTime(int64_t{86400});
        fields.userNames = {"ann", "carol"};
        return fields;
    };
    struct Case {
        const char* what;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*change)(wire::FindFields&);
        // Has to be written in sorted order, since the ids from the reply are sorted before the
        // comparison.
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"title holds the text", [](wire::FindFields&) {}, {"e-plain", "e-travel"}},
        {"upper-case text", [](wire::FindFields& f) { f.text = "LUNCH"; }, {"e-plain", "e-travel"}},
        {"empty text", [](wire::FindFields& f) { f.text.clear(); }, {"e-plain", "e-travel"}},
        {"no field ticked", [](wire::FindFields& f) { f.flags = {0, 0, 0}; }, {"e-plain", "e-travel"}},
        {"text elsewhere", [](wire::FindFields& f) { f.text = "retro"; }, {}},
        {"notes only", [](wire::FindFields& f) { f.flags = {0, 1, 0}; }, {}},
        {"notes hold it", [](wire::FindFields& f) { f.flags = {0, 1, 0}, f.text = "AA"; }, {"e-plain", "e-travel"}},
        {"label any", [](wire::FindFields& f) { f.label = 1; }, {"e-plain", "e-travel"}},
        {"label chosen", [](wire::FindFields& f) { f.label = 2; }, {"e-travel"}},
        {"other label", [](wire::FindFields& f) { f.label = 3; }, {}},
        {"keyword chosen", [](wire::FindFields& f) { f.keyword = 5; }, {}},
        {"attendee's name", [](wire::FindFields& f) { f.userNames = {"bob"}; }, {"e-plain"}},
        {"names not invited", [](wire::FindFields& f) { f.userNames = {"dave"}; }, {}},
        {"range after the end", [](wire::FindFields& f) { f.start = CDateTime(int64_t{7200}); }, {}},
        {"range before the start", [](wire::FindFields& f) { f.end = CDateTime(int64_t{3600}); }, {}},
        {"range inside", [](wire::FindFields& f) { f.start = CDateTime(int64_t{4000}), f.end = CDateTime(int64_t{5000}); },
         {"e-plain", "e-travel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wire::FindFields fields = base();
        c.change(fields);
        const wire::FindReply reply = wire::DecodeFind(Run(wire::kFindEvents, wire::FindBody(fields)), false);
        std::vector<std::string> ids;
        for (const wire::FoundEvent& event : reply.events) {
            ids.push_back(event.uniqueID);
            EXPECT_EQ(event.title, "Lunch");
            EXPECT_EQ(event.start.value, 3600);
        }
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.found);
        EXPECT_FALSE(reply.more);
    }
}

TEST_F(TestServerTest, CannedSearchAnswers)
{
    wire::FindReply find;
    find.more = true;
    find.events.push_back({"Lunch", "e1", CDateTime(int64_t{3600})});
    // From here on a find returns this reply and does not search: e1 was never stored, and the
    // request below has empty fields.
    server.SetFindReply(find);
    const wire::FindReply found = wire::DecodeFind(Run(wire::kFindEvents, wire::FindBody({})), false);
    EXPECT_TRUE(found.more);
    ASSERT_EQ(found.events.size(), 1u);
    EXPECT_EQ(found.events[0].start.value, 3600);

    wire::NextTimeReply next;
    next.start = CDateTime(int64_t{100});
    next.end = CDateTime(int64_t{200});
    next.freeUserNames = {"ann"};
    server.SetNextTimeReply(next);
    const wire::NextTimeReply time = wire::DecodeNextTime(Run(wire::kFindTime, wire::NextTimeBody({})));
    EXPECT_EQ(time.end.value, 200);
    EXPECT_EQ(time.freeUserNames, std::vector<std::string>{"ann"});

    wire::DoubleBookingReply conflicts;
    conflicts.conflicts = true;
    conflicts.records.push_back({"e2", CDateTime(int64_t{1}), CDateTime(int64_t{2}), "Mtg", {{"bo", wire::kKindPerson}}});
    // The second record has no title and two names. Reading it correctly depends on the first
    // record, which has a different length, being read to its exact end.
    conflicts.records.push_back(
        {"e3", CDateTime(int64_t{3}), CDateTime(int64_t{4}), "", {{"a", wire::kKindPerson}, {"b", wire::kKindPerson}}});
    server.SetDoubleBookingReply(conflicts);
    // The two letters EV are not an event that decodes, and a create with them is refused. The
    // prepared answer is returned all the same.
    const wire::DoubleBookingReply checked =
        wire::DecodeDoubleBooking(Run(wire::kCheckDoubleBooking, wire::DoubleBookingBody(Bytes().Raw("EV").Get())));
    ASSERT_EQ(checked.records.size(), 2u);
    EXPECT_EQ(checked.records[0].title, "Mtg");
    EXPECT_EQ(checked.records[1].names.size(), 2u);
}

TEST_F(TestServerTest, RequestLogKeepsEveryConnectionApart)
{
    CQDPClientSocket second("127.0.0.1", server.Port(), 2);
    ASSERT_EQ(second.Connect(false), 0);
    // One heartbeat goes out on each connection, under different client ids, so the log has to
    // tell them apart.
    Run(wire::kHeartbeat);
    area.Exchange(second, wire::kHeartbeat, {}, "OTHER");
    ASSERT_TRUE(server.WaitForRequests(2, std::chrono::seconds(2)));
    // 99 is the command number under which both heartbeats are logged.
    const auto requests = server.RequestsFor(99);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].connection, requests[1].connection);
    EXPECT_EQ(requests[1].clientID, "OTHER");
    // The fixture's connection and the second one are both still open at this point.
    EXPECT_EQ(server.ConnectionCount(), 2);
    server.ClearRequests();
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
