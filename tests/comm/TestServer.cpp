// The test server answers each command with the layout the client decodes.
#include "tests/comm/support/TestServer.h"

#include <gtest/gtest.h>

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
    void Read(IQDStream&) override {}
    void Write(IQDStream& stream) override { stream.Write(m_text.data(), static_cast<uint32_t>(m_text.size())); }

private:
    std::string m_text;
};

class TestServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        socket = std::make_unique<CQDPClientSocket>("127.0.0.1", server.Port(), 2);
        ASSERT_EQ(socket->Connect(false), 0);
    }

    wire::BodyView Run(const wire::Command& command, const wire::Body& body = {})
    {
        area.Exchange(*socket, command, body, "CLIENT");
        return area.Body();
    }

    static std::string Text(wire::BodyView bytes) { return std::string(bytes.begin(), bytes.end()); }

    ScopedTimeZone zone{"UTC"};
    CTestServer server;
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
    server.AddName(*name);
    const wire::CountedObjects names = wire::DecodeCountedObjects(Run(wire::kFetchNames, wire::NamesBody()));
    EXPECT_EQ(names.count, 1);
    MemoryArchive archive(names.objects.data(), names.objects.size());
    CQDStream stream(&archive);
    TAutoPtr<CScheduleName> read;
    read.Reset(new CScheduleName);
    read->Read(stream);
    EXPECT_EQ(read->GetUser(), CUser("ann", "Central"));

    Blob slip("SLIP");
    server.PutSlip(7, 99, slip);
    const auto slips = wire::DecodeSlipSummary(Run(wire::kSlipSummary, wire::SlipSummaryBody("ann")));
    ASSERT_EQ(slips.size(), 1u);
    EXPECT_EQ(slips[0].slipID, 7);
    EXPECT_EQ(slips[0].mark, 99);
    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchSlips, wire::FetchSlipsBody({7, 8})))), "SLIP");

    Blob message("NOTE");
    server.PutMessage(31, message);
    EXPECT_EQ(wire::DecodeMessageSummary(Run(wire::kMessageSummary, wire::MessageSummaryBody("ann"))),
              std::vector<int32_t>{31});
    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchMessage, wire::FetchMessageBody(31)))), "NOTE");
    EXPECT_EQ(wire::DecodeResult(Run(wire::kSendMessage, wire::CreateBody(wire::kClassMessage, Bytes().Raw("M").Get()))), 0);
    EXPECT_EQ(server.SentMessages(), std::vector<std::vector<uint8_t>>{Bytes().Raw("M").Get()});
}

TEST_F(TestServerTest, CatalogueSummariesAndFetches)
{
    Blob label("LABEL"), keyword("KEY"), category("CAT"), field("FIELD");
    server.PutCatalogueObject(wire::kClassLabel, 4, label);
    server.PutCatalogueObject(wire::kClassKeyword, 5, keyword);
    server.PutCatalogueObject(wire::kClassCategory, 6, category);
    server.PutCustomField(2, 3, field);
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

    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchLabels, wire::FetchByIDsBody(wire::kClassLabel, {4})))), "LABEL");
    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchKeywords, wire::FetchByIDsBody(wire::kClassKeyword, {5})))), "KEY");
    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchCategories, wire::FetchByIDsBody(wire::kClassCategory, {6})))),
              "CAT");
    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchCustomFields, wire::FetchCustomFieldsBody({{2, 3}})))), "FIELD");
}

TEST_F(TestServerTest, RemindersAndContactsByOwner)
{
    // A reminder create as the client writes it: the unique id behind the
    // fixed fields and the sound file.
    const ByteVector alarm = Bytes().I32(2).I32(2).I32(0).I64(0).I64(0).U8(0).U8(0).U8(0).I32(0).I32(1800).I32(2).Raw(
        "r1");
    EXPECT_EQ(wire::DecodeResult(Run(wire::kCreateAlarm, wire::CreateBody(wire::kClassAlarm, alarm))), 0);
    EXPECT_EQ(wire::DecodeStored(Run(wire::kUpdateAlarm, wire::UpdateAlarmBody("r1", 1, alarm))).revision, 2);
    const auto reminders = wire::DecodeAlarmSummary(Run(wire::kAlarmSummary, wire::AlarmSummaryBody("ann")));
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0].uniqueID, "r1");
    EXPECT_EQ(wire::FetchData(Run(wire::kFetchAlarm, wire::FetchAlarmBody("r1"))).size(), alarm.size());
    EXPECT_EQ(wire::DecodeResult(Run(wire::kDeleteAlarm, wire::DeleteAlarmBody("r1", 0))), 0);
    EXPECT_TRUE(wire::FetchData(Run(wire::kFetchAlarm, wire::FetchAlarmBody("r1"))).empty());
    EXPECT_EQ(server.GetCounter(kReminders), 3);

    server.PutContact("c-ann", {Bytes().Raw("A"), 1, "ann"});
    server.PutContact("c-bo", {Bytes().Raw("B"), 2, "bo"});
    const auto contacts = wire::DecodeRevisionSummary(Run(wire::kContactSummary, wire::ContactSummaryBody({"bo"})));
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].uniqueID, "c-bo");
    const ByteVector changed = Bytes().Raw("B2");
    EXPECT_EQ(wire::DecodeStored(Run(wire::kUpdateContact, wire::UpdateBody(wire::kClassContact, "c-bo", changed))).revision,
              3);
    EXPECT_EQ(Text(wire::FetchData(Run(wire::kFetchContact, wire::FetchOneBody(wire::kClassContact, "c-bo")))), "B2");
    EXPECT_EQ(wire::DecodeResult(Run(wire::kDeleteContact, wire::DeleteBody(wire::kClassContact, "c-ann"))), 0);
}

TEST_F(TestServerTest, CannedSearchAnswers)
{
    wire::FindReply find;
    find.more = true;
    find.events.push_back({"Lunch", "e1", CDateTime(int64_t{3600})});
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
    conflicts.records.push_back(
        {"e3", CDateTime(int64_t{3}), CDateTime(int64_t{4}), "", {{"a", wire::kKindPerson}, {"b", wire::kKindPerson}}});
    server.SetDoubleBookingReply(conflicts);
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
    Run(wire::kHeartbeat);
    area.Exchange(second, wire::kHeartbeat, {}, "OTHER");
    ASSERT_TRUE(server.WaitForRequests(2, std::chrono::seconds(2)));
    const auto requests = server.RequestsFor(99);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].connection, requests[1].connection);
    EXPECT_EQ(requests[1].clientID, "OTHER");
    EXPECT_EQ(server.ConnectionCount(), 2);
    server.ClearRequests();
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
