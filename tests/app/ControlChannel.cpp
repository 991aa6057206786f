// The embedded-mode control channel: its byte layouts against hand-written
// fixtures, and a client started with "/rc" driven by a small host over
// 127.0.0.1 (handshake, log-in, every command, stop).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <random>
#include <sstream>
#include <thread>

#include "app/ControlChannel.h"
#include "app/FrameMessages.h"
#include "app/HostEventRecord.h"
#include "app/MainFrame.h"
#include "platform/ui/Dialog.h"
#include "app/NamesList.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/DateTime.h"
#include "model/Label.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"
#include "tests/app/support/AppFixture.h"
#include "tests/comm/support/TestServer.h"
#include "tests/support/ScopedTimeZone.h"

using namespace hostlink;
using Bytes = std::vector<uint8_t>;

namespace {

// Byte builders for the fixtures.
Bytes LE(std::initializer_list<int32_t> values)
{
    Bytes out;
    for (int32_t value : values)
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    return out;
}

Bytes Raw(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Counted(const std::string& text)
{
    Bytes out = LE({static_cast<int32_t>(text.size())});
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Packet(int32_t kind, const Bytes& body, int32_t marker = 1)
{
    return Join({LE({marker, static_cast<int32_t>(body.size()), kind, 0}), body});
}

Bytes Reply(int32_t status)
{
    return LE({1, 4, 0, 1, status});
}

Bytes Handshake(int32_t flags, const std::string& identifier = "QDPHost1")
{
    return Packet(kKindHandshake, Join({Raw(identifier), LE({flags})}));
}

Bytes Login(int32_t kind, const std::string& user, const std::string& password)
{
    return Packet(kind, Join({Counted(user), Counted(password)}));
}

struct EventTexts {
    int16_t mode = 0;
    std::string uniqueID{}, title{}, startDate{}, startTime{}, endDate{}, endTime{}, label{}, keyword{}, agenda{},
        custom1{}, custom1Name{}, custom2{};
};

Bytes EventBody(const EventTexts& e)
{
    Bytes body{static_cast<uint8_t>(e.mode & 0xFF), static_cast<uint8_t>((e.mode >> 8) & 0xFF)};
    if (e.mode == 1)
        body = Join({body, Counted(e.uniqueID)});
    for (const std::string* text : {&e.title, &e.startDate, &e.startTime, &e.endDate, &e.endTime, &e.label,
                                    &e.keyword, &e.agenda, &e.custom1, &e.custom1Name, &e.custom2})
        body = Join({body, Counted(*text)});
    return body;
}

}  // namespace

// ---- byte layouts and texts ----

TEST(ControlChannelFormat, HeaderAndStatusReplyBytes)
{
    const Bytes status{1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xA8, 0x0F, 0, 0};
    EXPECT_EQ(StatusReply(4008), status);

    const uint8_t raw[16] = {1, 0, 0, 0, 0x10, 0x01, 0, 0, 99, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    const PacketHeader header = DecodeHeader(raw);
    EXPECT_EQ(header.marker, 1);
    EXPECT_EQ(header.length, 272);
    EXPECT_EQ(header.kind, 99);
    EXPECT_EQ(header.spare, -1);
    const auto encoded = EncodeHeader(header);
    EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), Bytes(raw, raw + 16));
}

TEST(ControlChannelFormat, BodyReaderNeverReadsPastTheBodyOrALimit)
{
    // A length that runs past the end, one over the limit, a negative one.
    const Bytes shortText = Join({LE({5}), Raw("abc")});
    const Bytes overLimit = Counted("abcd");
    const Bytes negative = LE({-3});
    std::string text = "kept";
    BodyReader first(shortText.data(), shortText.size());
    EXPECT_FALSE(first.ReadText(text, 255));
    BodyReader second(overLimit.data(), overLimit.size());
    EXPECT_FALSE(second.ReadText(text, 3));
    EXPECT_EQ(text, "kept");
    BodyReader third(negative.data(), negative.size());
    EXPECT_TRUE(third.ReadText(text, 3));
    EXPECT_EQ(text, "");

    LoginBody login;
    EXPECT_TRUE(DecodeLogin(Join({Counted(std::string(63, 'u')), Counted(std::string(99, 'p'))}), login));
    EXPECT_FALSE(DecodeLogin(Join({Counted(std::string(64, 'u')), Counted("p")}), login));
    EXPECT_FALSE(DecodeLogin(Join({Counted("u"), Counted(std::string(100, 'p'))}), login));
}

TEST(ControlChannelFormat, DatesAndTimesAreTheWallClockTheHostWrote)
{
    // A zone far from UTC: a parse that kept the zone's offset would show.
    ASSERT_TRUE(SetDefaultTimeZoneByID("America/Los_Angeles"));
    const int64_t dec31 = MakeLocalSeconds(2024, 12, 31, 0, 0, 0);
    EXPECT_EQ(dec31, 1735603200);
    const struct {
        const char* text;
        int32_t status;
        int64_t value;
    } dates[] = {
        {"12/31/24", kDone, dec31},
        {"12/31/2024", kDone, dec31},
        {"07/04/2024", kDone, MakeLocalSeconds(2024, 7, 4, 0, 0, 0)},  // daylight time
        {"abcdefghij", kDateParse, 0},
        {"12/31/2024 ", kDateLength, 0},
        {"1/1/24", kDateLength, 0},
        {"", kDateLength, 0},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.text);
        int64_t value = 0;
        EXPECT_EQ(ParseDate(c.text, value), c.status);
        EXPECT_EQ(value, c.value);
    }
    const struct {
        const char* text;
        int32_t status;
        int32_t value;
    } times[] = {
        {"09:30 AM", kDone, 9 * 3600 + 30 * 60},
        {"12:15 PM", kDone, 12 * 3600 + 15 * 60},
        {"11:59 PM", kDone, 23 * 3600 + 59 * 60},
        {"9:30 AM", kTimeLength, 0},
        {"ab:cd ef", kTimeParse, 0},
    };
    for (const auto& c : times) {
        SCOPED_TRACE(c.text);
        int32_t value = 0;
        EXPECT_EQ(ParseTime(c.text, value), c.status);
        EXPECT_EQ(value, c.value);
    }
    SetDefaultTimeZoneByID("");
}

// Law: every date a host can write, 0001 to 9999, is the day the client
// shows and sends for it: the seconds of that day on the proleptic
// Gregorian calendar (as the pickers count days), split back into the same
// fields by the client's calendar. A date before 15 October 1582 read as
// Julian landed up to ten days off (two days before the year 1 began).
// Seeded; QUENDRA_FULL_SWEEP=1 takes far more dates, QUENDRA_SWEEP_SEED=<n>
// another sample.
TEST(ControlChannelFormat, EveryDateAHostWritesIsTheDayTheClientShows)
{
    using namespace std::chrono;
    const sys_days first{year{1} / January / 1};
    const sys_days last{year{9999} / December / 31};
    const char* seedText = std::getenv("QUENDRA_SWEEP_SEED");
    const unsigned seed = seedText != nullptr ? unsigned(std::strtoul(seedText, nullptr, 10)) : 9191u;
    const int samples = std::getenv("QUENDRA_FULL_SWEEP") != nullptr ? 100000 : 1500;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> pick(first.time_since_epoch().count(), last.time_since_epoch().count());
    std::vector<sys_days> days = {first,
                                  sys_days{year{1} / January / 2},
                                  sys_days{year{100} / March / 1},
                                  sys_days{year{1000} / March / 1},
                                  sys_days{year{1500} / February / 28},
                                  sys_days{year{1500} / March / 1},
                                  sys_days{year{1582} / October / 4},
                                  sys_days{year{1582} / October / 5},
                                  sys_days{year{1582} / October / 15},
                                  last};
    for (int i = 0; i < samples; ++i)
        days.push_back(sys_days{std::chrono::days{pick(random)}});

    for (const char* zone : {"America/New_York", "Asia/Kolkata"}) {
        ScopedTimeZone pinned(zone);
        int failures = 0;
        for (const sys_days day : days) {
            const year_month_day ymd{day};
            const int y = int(ymd.year());
            const int m = int(unsigned(ymd.month()));
            const int d = int(unsigned(ymd.day()));
            char text[16];
            std::snprintf(text, sizeof text, "%02d/%02d/%04d", m, d, y);
            int64_t value = 0;
            const int32_t status = ParseDate(text, value);
            int32_t y2 = 0, m2 = 0, d2 = 0, hour = -1, minute = -1, second = -1;
            const bool split = SplitLocalSeconds(value, y2, m2, d2, hour, minute, second);
            if (status != kDone || value != day.time_since_epoch().count() * kSecondsPerDay || !split || y2 != y ||
                m2 != m || d2 != d || hour != 0 || minute != 0 || second != 0) {
                ADD_FAILURE() << "seed " << seed << ", " << zone << ": host wrote " << text << ", status " << status
                              << ", read " << value << " (" << y2 << "-" << m2 << "-" << d2 << " " << hour << ":"
                              << minute << "), the day is " << day.time_since_epoch().count() * kSecondsPerDay;
                if (++failures == 5)
                    break;
            }
        }
    }
}

TEST(ControlChannelFormat, HostSocketListensOnLoopbackOnly)
{
    CHostSocket socket(0, 1);
    ASSERT_TRUE(socket.Listen());
    char port[8];
    std::snprintf(port, sizeof port, "%04X", socket.GetPort());
    // The kernel's table of IPv4 sockets: local address 127.0.0.1, state LISTEN.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    bool found = false;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local.size() > 9 && local.substr(9) == port && state == "0A") {
            EXPECT_EQ(local.substr(0, 8), "0100007F");
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

// ---- the client started by a host ----

namespace {

// The host's end of the connection. Reads pump the client's event loop while
// they wait, so that messages the channel sends to the frame are handled.
class TestHost {
public:
    explicit TestHost(CTcpSocket& socket) : m_socket(socket) {}
    void Send(const Bytes& bytes)
    {
        ASSERT_EQ(m_socket.SendAll(bytes.data(), bytes.size(), CTcpSocket::Clock::now() + std::chrono::seconds(5)),
                  NetStatus::Ok);
    }
    // Exactly size bytes, or fewer when the client ended the connection or
    // the time ran out.
    Bytes Read(size_t size, const std::function<void()>& pump)
    {
        Bytes out(size);
        size_t have = 0;
        const auto deadline = CTcpSocket::Clock::now() + std::chrono::seconds(10);
        while (have < size && CTcpSocket::Clock::now() < deadline) {
            size_t got = 0;
            const NetStatus status = m_socket.RecvSome(out.data() + have, size - have, got);
            if (status != NetStatus::Ok)
                break;
            have += got;
            if (got == 0)
                pump();
        }
        out.resize(have);
        return out;
    }
    // True when the client closed the connection within the time.
    bool SeesEnd(const std::function<void()>& pump)
    {
        const auto deadline = CTcpSocket::Clock::now() + std::chrono::seconds(10);
        while (CTcpSocket::Clock::now() < deadline) {
            uint8_t byte = 0;
            size_t got = 0;
            const NetStatus status = m_socket.RecvSome(&byte, 1, got);
            if (status != NetStatus::Ok)
                return true;
            if (got == 0)
                pump();
        }
        return false;
    }
    void Close() { m_socket.Close(); }

private:
    CTcpSocket& m_socket;
};

class EmbeddedTest : public AppTest {
protected:
    EmbeddedTest()
    {
        EXPECT_TRUE(server.Start());
        server.SetServerName("Alpha");
        server.SetUser("ann", "secret");
        StoreServers({"Alpha"}, server.Port());
        // The identity the stubbed identity step leaves; the connection's
        // log-in checks it with the server.
        WriteSettingString("Identity", "Name", "ann");
        LoginPassword = "secret";
    }
    ~EmbeddedTest() override
    {
        Finish();
        server.Stop();
    }

    // Starts the client in embedded mode; the host connects as soon as the
    // client listens and sends what it is given at once.
    bool Start(const Bytes& first)
    {
        const auto connects = HostConnects(first);
        MakeApp([this, connects](CQuendraApp::Hooks& hooks) {
            connects(hooks);
            hooks.chooseIdentity = [this](CQuendraApp&, bool ask) {
                identityAsks.push_back(ask);
                return identityAnswer;
            };
            hooks.connectToServer = [](CQuendraApp&, std::string&) { return false; };
        });
        return app->InitInstance("/rc");
    }

    Bytes Read(size_t size)
    {
        return hostEnd.Read(size, [this] { Pump(); });
    }
    // Sends a command and reads a status reply.
    Bytes Command(int32_t kind, const Bytes& body)
    {
        hostEnd.Send(Packet(kind, body));
        return Read(20);
    }

    // An event of ann's on Alpha, in the cache.
    void StoreEvent(const std::string& uniqueID, int64_t start, int64_t end)
    {
        IScheduleServer* service = app->GetScheduleServer();
        TAutoPtr<CScheduleName> ann;
        ann.Reset(app->GetPersonName("Alpha", "ann"));
        TAutoPtr<CScheduleEvent> event;
        event.Reset(new CScheduleEvent());
        event->GetInfo().SetUniqueID(uniqueID);
        event->GetInfo().SetTitle("Review");
        event->GetInfo().SetTimes(start, end);
        event->GetInfo().SetCustom1("Room 4");
        event->GetInfo().SetCustom1Name("Where");
        event->GetAttendees().Add(ann->GetID());
        event->SetOwner(ann.get());
        ASSERT_TRUE(service->AddEvent(*event));
    }

    testserver::CTestServer server;
    TestHost hostEnd{host};
    std::vector<bool> identityAsks;
    bool identityAnswer = true;
};

}  // namespace

TEST_F(EmbeddedTest, HostLogsInAndDrivesEveryCommand)
{
    ASSERT_TRUE(Start(Join({Handshake(kFlagHostLogin), Login(kKindLogin, "ann", "secret")})));
    EXPECT_EQ(Read(40), Join({Reply(0), Reply(0)}));
    // The host's log-in stands: no identity step, the server counts as logged in.
    EXPECT_TRUE(identityAsks.empty());
    EXPECT_EQ(app->GetUserName(), "ann");
    EXPECT_EQ(app->GetServerName(), "Alpha");
    EXPECT_EQ(app->GetHostLinkFlags(), kFlagHostLogin);
    EXPECT_TRUE(app->GetServerEntries().FindByName("Alpha")->loggedIn);
    ASSERT_NE(app->GetControlChannel(), nullptr);

    CMainFrame* frame = app->GetMainFrame();
    std::vector<int64_t> dates;
    frame->OnMessage(WM_QD_HOST_DATE, [&dates](WindowMessage& message) -> LRESULT {
        if (auto* date = dynamic_cast<DateTimePayload*>(message.payload.get()))
            dates.push_back(date->seconds);
        return 1;
    });
    std::vector<std::pair<WPARAM, HostEventRecord>> requests;
    std::string createAs = "evt-1";
    LRESULT frameAnswer = kHostEventStored;
    frame->OnMessage(WM_QD_HOST_EVENT, [&](WindowMessage& message) -> LRESULT {
        auto* payload = dynamic_cast<HostEventPayload*>(message.payload.get());
        if (payload == nullptr)
            return kHostEventCancelled;
        requests.emplace_back(message.wParam, *payload->record);
        if (message.wParam == 0)
            payload->record->uniqueID = createAs;
        return frameAnswer;
    });

    // Unknown commands, and a marker other than 1 (only its header goes).
    EXPECT_EQ(Command(7, LE({42})), Reply(kUnknownCommand));
    hostEnd.Send(Packet(kCmdGoToDate, {}, 2));
    EXPECT_EQ(Command(kCmdGoToDate, Counted("12/31/24")), Reply(kDone));

    // Go to date.
    EXPECT_EQ(Command(kCmdGoToDate, Counted("abcdefghij")), Reply(kDateParse));
    EXPECT_EQ(Command(kCmdGoToDate, Counted("12/31/2024 ")), Reply(kDateLength));
    ASSERT_TRUE(PumpUntil([&] { return !dates.empty(); }));
    EXPECT_EQ(dates, (std::vector<int64_t>{MakeLocalSeconds(2024, 12, 31, 0, 0, 0)}));

    // A body over the limits of its texts is refused, and its bytes are
    // passed over: a command hidden in it is not obeyed, and the host's next
    // packet is read as the next header.
    Bytes overLong = Packet(kCmdGoToDate, Counted("01/02/2025"));
    overLong.resize(5000, 0);
    hostEnd.Send(Join({LE({1, 5000, kCmdGoToDate, 0}), overLong}));
    EXPECT_EQ(Read(20), Reply(kUnknownCommand));
    EXPECT_EQ(Command(kCmdQuery, Counted("nothing")), Reply(kQueryNotFound));
    Pump();
    EXPECT_EQ(dates.size(), 1u);

    // Query: the event data block.
    const int64_t day = MakeLocalSeconds(2024, 12, 31, 0, 0, 0);
    StoreEvent("evt-1", day + 9 * 3600 + 30 * 60, day + 10 * 3600 + 45 * 60);
    hostEnd.Send(Packet(kCmdQuery, Counted("evt-1")));
    const Bytes texts = Join({LE({0}), Counted("evt-1"), Counted("Review"), Counted("12/31/2024"), Raw("09:30 AM"),
                              Counted("12/31/2024"), Raw("10:45 AM"), Counted(" None"), Counted("145,180,232"),
                              Counted(" None"), Counted(""), Counted("Room 4"), Counted("Where"), Counted("")});
    const Bytes block = Join({LE({1, static_cast<int32_t>(texts.size()), 0, 1}), texts});
    EXPECT_EQ(texts.size(), 48u + 5 + 6 + 10 + 8 + 10 + 8 + 5 + 11 + 5 + 6 + 5);
    EXPECT_EQ(Read(block.size()), block);

    // Create: start date and time; an end time alone falls on the start's date.
    CLabel label;
    label.SetLabelName("Urgent");
    label.SetServerName("Alpha");
    label.SetColor(200, 10, 20);
    ASSERT_TRUE(app->GetScheduleServer()->AddLabel(label));
    EventTexts create;
    create.title = "Planning";
    create.startDate = "12/31/2024";
    create.startTime = "09:30 AM";
    create.endTime = "10:45 AM";
    create.label = "Urgent";
    create.agenda = "Agenda";
    create.custom1 = "Room 4";
    create.custom1Name = "Where";
    create.custom2 = "Two";
    hostEnd.Send(Packet(kCmdEvent, EventBody(create)));
    EXPECT_EQ(Read(block.size()), block);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].first, 0u);
    const HostEventRecord& made = requests[0].second;
    EXPECT_EQ(made.uniqueID, "");
    EXPECT_EQ(made.title, "Planning");
    EXPECT_EQ(made.start, day + 9 * 3600 + 30 * 60);
    EXPECT_EQ(made.end, day + 10 * 3600 + 45 * 60);
    EXPECT_EQ(made.labelID, label.GetID());
    EXPECT_EQ(made.keywordID, 0);
    EXPECT_EQ(made.agenda, "Agenda");
    EXPECT_EQ(made.custom1, "Room 4");
    EXPECT_EQ(made.custom1Name, "Where");
    EXPECT_EQ(made.custom2, "Two");

    // An end date of its own; no dates at all.
    create.endDate = "01/02/25";
    create.label.clear();
    hostEnd.Send(Packet(kCmdEvent, EventBody(create)));
    EXPECT_EQ(Read(block.size()), block);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].second.end, MakeLocalSeconds(2025, 1, 2, 10, 45, 0));
    EventTexts bare;
    bare.startTime = "09:30 AM";
    bare.endTime = "10:45 AM";
    hostEnd.Send(Packet(kCmdEvent, EventBody(bare)));
    EXPECT_EQ(Read(block.size()), block);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].second.start, 0);
    EXPECT_EQ(requests[2].second.end, 0);

    // Refusals that never reach the frame.
    const struct {
        const char* what;
        EventTexts texts;
        int32_t status;
    } refused[] = {
        {"unknown label", {.title = "x", .label = "Nope"}, kUnknownLabel},
        {"unknown keyword", {.title = "x", .keyword = "Nope"}, kUnknownKeyword},
        {"short time", {.startDate = "12/31/2024", .startTime = "9:30 AM"}, kTimeLength},
        {"bad end date", {.startDate = "12/31/2024", .endDate = "zz/zz/zz"}, kDateParse},
        {"change of an unknown event", {.mode = 1, .uniqueID = "missing"}, kEventNotFound},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Command(kCmdEvent, EventBody(c.texts)), Reply(c.status));
    }
    EXPECT_EQ(requests.size(), 3u);

    // Change: the frame gets the mode and the id; its refusal is 4099.
    EventTexts change;
    change.mode = 1;
    change.uniqueID = "evt-1";
    change.title = "Renamed";
    hostEnd.Send(Packet(kCmdEvent, EventBody(change)));
    EXPECT_EQ(Read(block.size()), block);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].first, 1u);
    EXPECT_EQ(requests[3].second.uniqueID, "evt-1");
    frameAnswer = kHostEventCancelled;
    EXPECT_EQ(Command(kCmdEvent, EventBody(change)), Reply(kEventRefused));
    // A created event the cache does not hold.
    frameAnswer = kHostEventStored;
    createAs = "not-stored";
    EXPECT_EQ(Command(kCmdEvent, EventBody(bare)), Reply(kEventNotFound));

    // Identity: the server's answer decides.
    server.SetUser("bob", "pw");
    EXPECT_EQ(Command(kCmdIdentity, Join({Counted("carl"), Counted("x")})), Reply(kUnknownUser));
    EXPECT_EQ(Command(kCmdIdentity, Join({Counted("bob"), Counted("PW")})), Reply(kWrongPassword));
    EXPECT_EQ(app->GetUserName(), "ann");
    EXPECT_EQ(Command(kCmdIdentity, Join({Counted("bob"), Counted("pw")})), Reply(kDone));
    EXPECT_TRUE(PumpUntil([&] { return app->GetUserName() == "bob"; }));
    EXPECT_EQ(app->GetServerName(), "Alpha");
    EXPECT_TRUE(app->GetIdentity().dontAsk);

    // Stop: no reply, the connection ends, the client goes on.
    hostEnd.Send(Packet(kCmdStop, Raw("bye")));
    EXPECT_TRUE(hostEnd.SeesEnd([this] { Pump(); }));
    EXPECT_TRUE(PumpUntil([&] { return app->GetControlChannel()->HasEnded(); }));
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(EmbeddedTest, HandshakeNeedsTheIdentifierExactly)
{
    EXPECT_FALSE(Start(Handshake(0, "QDPhost1")));
    EXPECT_EQ(Read(20), Reply(kWrongIdentifier));
    EXPECT_EQ(app->GetControlChannel(), nullptr);
    // A packet of another kind first.
    EXPECT_FALSE(Start(Login(kKindLogin, "ann", "secret")));
    EXPECT_EQ(Read(20), Reply(kUnknownCommand));
}

TEST_F(EmbeddedTest, WithoutHostLogInTheIdentityStepRuns)
{
    ASSERT_TRUE(Start(Handshake(0)));
    EXPECT_EQ(Read(20), Reply(0));
    EXPECT_EQ(identityAsks.size(), 1u);
    ASSERT_NE(app->GetControlChannel(), nullptr);
    EXPECT_EQ(Command(kCmdQuery, Counted("x")), Reply(kQueryNotFound));
}

TEST_F(EmbeddedTest, ALogInTheServerDidNotConfirmIsNotTaken)
{
    const struct {
        const char* what;
        int32_t flags;
        std::string user, password;
        int32_t status;
        bool started;
    } cases[] = {
        {"wrong password", kFlagHostLogin, "ann", "guess", kWrongPassword, true},
        {"unknown user", kFlagHostLogin, "zed", "secret", kUnknownUser, true},
        {"wrong password, log-in required", kFlagHostLogin | kFlagNeedLogin, "ann", "guess", kWrongPassword, false},
        {"name over its limit", kFlagHostLogin, std::string(64, 'a'), "secret", kUnknownCommand, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        identityAsks.clear();
        WriteSettingString("Identity", "Name", "settled");
        WriteSettingBool("Identity", "DontAsk", 1);
        EXPECT_EQ(Start(Join({Handshake(c.flags), Login(kKindLogin, c.user, c.password)})), c.started);
        EXPECT_EQ(Read(40), Join({Reply(0), Reply(c.status)}));
        if (!c.started)
            continue;
        // The user logs in through the identity step, asked even with DontAsk.
        EXPECT_EQ(identityAsks, (std::vector<bool>{true}));
        EXPECT_EQ(app->GetUserName(), "settled");
        EXPECT_FALSE(app->GetServerEntries().FindByName("Alpha")->loggedIn);
        EXPECT_NE(app->GetControlChannel(), nullptr);
    }
}

TEST_F(EmbeddedTest, UnreachableServerEndsTheClientWhenALogInIsRequired)
{
    server.Stop();
    // Whether to try another address: yes, then the connect dialog is cancelled.
    EXPECT_FALSE(Start(Join({Handshake(kFlagHostLogin | kFlagNeedLogin), Login(kKindLogin, "ann", "secret")})));
    EXPECT_EQ(Read(40), Join({Reply(0), Reply(kServerUnreachable)}));
    ASSERT_FALSE(prompt->Questions().empty());
    EXPECT_EQ(prompt->Questions()[0].text,
              "Unable to connect to the Scheduler Server.  Do you wish to try another IP address?");

    // Without the requirement the client starts offline with the host's identity.
    EXPECT_TRUE(Start(Join({Handshake(kFlagHostLogin), Login(kKindLogin, "ann", "secret")})));
    EXPECT_EQ(Read(40), Join({Reply(0), Reply(kServerUnreachable)}));
    EXPECT_EQ(app->GetUserName(), "ann");
    EXPECT_TRUE(identityAsks.empty());
    // An identity command that cannot reach the server closes such a client
    // only when a log-in is required; here it answers and goes on.
    EXPECT_EQ(Command(kCmdIdentity, Join({Counted("ann"), Counted("secret")})), Reply(kServerUnreachable));
    EXPECT_EQ(Command(kCmdQuery, Counted("x")), Reply(kQueryNotFound));

    // With the requirement, the same answer closes the client.
    ASSERT_TRUE(Start(Handshake(kFlagNeedLogin)));
    EXPECT_EQ(Read(20), Reply(0));
    EXPECT_EQ(Command(kCmdIdentity, Join({Counted("ann"), Counted("secret")})), Reply(kServerUnreachable));
    EXPECT_TRUE(hostEnd.SeesEnd([this] { Pump(); }));
    EXPECT_TRUE(PumpUntil([&] { return !app->GetMainFrame()->isVisible(); }));
}

TEST_F(EmbeddedTest, HostThatGoesAwayEndsTheChannelAndWithFlagTheClient)
{
    // Mid-body: the client waits for bytes that never come.
    ASSERT_TRUE(Start(Handshake(kFlagCloseWithHost)));
    EXPECT_EQ(Read(20), Reply(0));
    hostEnd.Send(Join({LE({1, 40, kCmdQuery, 0}), LE({30}), Raw("half")}));
    Pump();
    hostEnd.Close();
    EXPECT_TRUE(PumpUntil([&] { return app->GetControlChannel()->HasEnded(); }));
    // The channel closed the client: its main window closes.
    EXPECT_TRUE(PumpUntil([&] { return !app->GetMainFrame()->isVisible(); }));
}

TEST_F(EmbeddedTest, StopCommandWithCloseFlagClosesTheClient)
{
    ASSERT_TRUE(Start(Handshake(kFlagCloseWithHost)));
    EXPECT_EQ(Read(20), Reply(0));
    hostEnd.Send(Packet(kCmdStop, {}));
    EXPECT_TRUE(hostEnd.SeesEnd([this] { Pump(); }));
    EXPECT_TRUE(PumpUntil([&] { return !app->GetMainFrame()->isVisible(); }));
}

TEST_F(EmbeddedTest, AHostThatEndedTheClientIsNotHeldByASaveQuestion)
{
    const auto cancelSaves = [this] {
        app->GetDocManager().NewDocument()->SetModifiedFlag(true);
        app->GetMainFrame()->SetSaveQuestion([](CScheduleDoc&) -> std::optional<bool> { return std::nullopt; });
    };
    // Stopped by the host, with the client closing with it.
    ASSERT_TRUE(Start(Handshake(kFlagCloseWithHost)));
    EXPECT_EQ(Read(20), Reply(0));
    cancelSaves();
    EXPECT_FALSE(app->IsControlChannelStopRequested());
    hostEnd.Send(Packet(kCmdStop, {}));
    EXPECT_TRUE(hostEnd.SeesEnd([this] { Pump(); }));
    EXPECT_TRUE(app->IsControlChannelStopRequested());
    EXPECT_TRUE(PumpUntil([&] { return !app->GetMainFrame()->isVisible(); }));

    // A log-in the host needs, and the server gone.
    ASSERT_TRUE(Start(Handshake(kFlagNeedLogin)));
    EXPECT_EQ(Read(20), Reply(0));
    cancelSaves();
    ASSERT_TRUE(app->IsServerConnected(app->GetServerName()));
    EXPECT_FALSE(app->GetMainFrame()->CloseFrame());  // still connected: the user's cancel holds
    app->DisconnectAll();
    EXPECT_TRUE(app->GetMainFrame()->CloseFrame());
}

TEST_F(EmbeddedTest, AnEndedWorkerEndsAClientWhoseHostNeedsTheConnection)
{
    ASSERT_TRUE(Start(Handshake(kFlagNeedLogin)));
    EXPECT_EQ(Read(20), Reply(0));
    CDialog open(0, app->GetMainFrame());
    ASSERT_TRUE(open.CreateModeless());
    app->GetMainFrame()->OnWorkerEnded(1, 1);
    EXPECT_TRUE(GetOpenDialogs().empty());
    EXPECT_TRUE(PumpUntil([&] { return !app->GetMainFrame()->isVisible(); }));
}

TEST_F(EmbeddedTest, ExitEndsTheChannelWhereverItWaits)
{
    // Waiting for its start: the identity step fails after the channel was made.
    identityAnswer = false;
    EXPECT_FALSE(Start(Handshake(0)));
    EXPECT_EQ(Read(20), Reply(0));
    ASSERT_NE(app->GetControlChannel(), nullptr);
    auto exitTime = [this] {
        const auto begin = std::chrono::steady_clock::now();
        app->ExitInstance();
        return std::chrono::steady_clock::now() - begin;
    };
    EXPECT_LT(exitTime(), std::chrono::seconds(5));
    EXPECT_TRUE(hostEnd.SeesEnd([] {}));

    // Waiting on the host for the next header.
    identityAnswer = true;
    ASSERT_TRUE(Start(Handshake(0)));
    EXPECT_EQ(Read(20), Reply(0));
    EXPECT_EQ(Command(kCmdQuery, Counted("x")), Reply(kQueryNotFound));
    EXPECT_LT(exitTime(), std::chrono::seconds(5));
    EXPECT_TRUE(hostEnd.SeesEnd([] {}));
}

namespace {
// Counts the dates alive, so a test sees a dropped one freed.
struct CountedDate : DateTimePayload {
    static inline int alive = 0;
    explicit CountedDate(int64_t value) : DateTimePayload(value) { ++alive; }
    ~CountedDate() override { --alive; }
};

class DatedDoc : public CScheduleDoc, public CDateDoc {
public:
    CDateDoc* GetDateDoc() override { return this; }
    CDateTime GetDate() const override { return date; }
    void SetDate(const CDateTime& value) override { date = value; }
    CDateTime date{0};
};
}  // namespace

TEST_F(AppTest, HostDateMovesTheActiveDocument)
{
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    const HWND frame = app->GetMainFrame()->GetSafeHwnd();
    // No document with a date: the value is dropped, and freed.
    app->GetDocManager().SetActiveDocument(nullptr);
    EXPECT_TRUE(PostMessage(frame, WM_QD_HOST_DATE, 0, 0, std::make_unique<CountedDate>(86400)));
    EXPECT_EQ(CountedDate::alive, 1);
    Pump();
    EXPECT_EQ(CountedDate::alive, 0);

    app->GetDocManager().GetTemplate().SetFactory([] { return std::make_unique<DatedDoc>(); });
    auto* document = dynamic_cast<DatedDoc*>(app->GetDocManager().NewDocument());
    ASSERT_NE(document, nullptr);
    app->GetDocManager().SetActiveDocument(document);
    const int64_t day = MakeLocalSeconds(2024, 12, 31, 0, 0, 0);
    EXPECT_TRUE(PostMessage(frame, WM_QD_HOST_DATE, 0, 0, std::make_unique<DateTimePayload>(day)));
    Pump();
    EXPECT_EQ(document->date.value, day);
}
