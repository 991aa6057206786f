// The first sync of 20,000 events from the test server over loopback into an
// empty cache, through the worker (event summary, batch fetches of 100, each
// stored in one transaction), beside the raw work underneath it measured in
// the same run: the transfer of the same requests and replies on a bare
// connection, plus the inserts of the same event rows with raw prepared
// statements, 100 to a transaction, at the synchronous level the worker
// writes with (NORMAL). The sync runs into a keyed and into an unkeyed cache.
// Each run is repeated (argument: rounds, default 5; a first round is not
// counted, and the sides take turns); the program prints the min / median
// of the times, the ratios of the medians (a missed goal fails the program)
// and its peak memory, and removes its temporary folder (it used to leave
// some 12 MB behind each run).
//
// Measured in phases (keyed first in every round, the ratios of the fastest
// of three), keyed / unkeyed read 1.13 / 1.18 / 1.30 in three runs on one
// core with the other cores building; in turns, medians: 1.08 / 1.12 / 1.12
// (a run read 1.35 while other work than the build loaded the machine).
// The medians of the rounds' ratios were tried and read wider (keyed / raw
// 1.48 / 1.57 / 1.19 against 1.38 / 1.26 / 1.30 by the ratios of the medians,
// at load 15): a round's sides run one after another for a second or more
// each, so a round does not pair them as an event's turns do.
//
// Only what is compared is held: the server's events and their unique ids;
// the raw side builds the rows of one transaction at a time, off the clock.
#include <sqlcipher/sqlite3.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "cache/OLEDBImpl.h"
#include "cache/ScheduleServerCache.h"
#include "comm/CommThread.h"
#include "comm/ContactedServer.h"
#include "comm/Exchange.h"
#include "comm/QDPSocket.h"
#include "comm/RemoteServer.h"
#include "comm/Replies.h"
#include "comm/Requests.h"
#include "model/AutoPtr.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/User.h"
#include "platform/Messages.h"
#include "tests/comm/support/TestServer.h"
#include "tests/support/FakeQuendra.h"

namespace {

constexpr int kEvents = 20'000;
// Events to a fetch, and so to a transaction, as the worker fetches them.
constexpr int kBatch = 100;
constexpr int64_t kFirst = 1'700'000'000;
const TimeRange kRange(CDateTime(kFirst - 86400), CDateTime(kFirst + int64_t{kEvents} * 3600 + 86400));

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::unique_ptr<CScheduleServerCache> OpenService(const std::filesystem::path& file, const std::string& key)
{
    {
        CDataSource ds;
        FreshCache(ds, file, key);
    }
    auto store = std::make_unique<COLEDBImpl>();
    if (!store->OpenFile(file.string(), key))
        std::abort();
    auto service = std::make_unique<CScheduleServerCache>(std::move(store));
    service->SetRemoteServerFactory([] { return new CRemoteServer(); });
    return service;
}

CScheduleName* AddAnn(IScheduleServer& service)
{
    auto* name = new CScheduleName();
    name->SetUser(CUser("ann", "TestServer"));
    name->SetKind(CScheduleName::kKindPerson);
    service.AddName(*name);
    return name;
}

// Event i as the server holds it (one reference).
CScheduleEvent* MakeEvent(int i, CScheduleName* ann)
{
    auto* event = new CScheduleEvent();
    event->GetInfo().SetTitle("Meeting " + std::to_string(i));
    event->GetInfo().SetTimes(kFirst + int64_t{i} * 3600, kFirst + int64_t{i} * 3600 + 1800);
    event->GetInfo().SetRevision(1);
    event->GetAttendees().Add(ann->GetID());
    event->SetOwner(ann);
    event->SetLastModifiedBy(ann);
    return event;
}

// Fills the server with the events; answers their unique ids.
std::vector<std::string> FillServer(testserver::CTestServer& server)
{
    auto service = OpenService(TempFile("source.db"), kKey);
    CFakeQuendra app(service.get());
    TAutoPtr<CScheduleName> ann;
    ann.Reset(AddAnn(*service));
    std::vector<std::string> uniqueIDs;
    uniqueIDs.reserve(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(MakeEvent(i, ann.get()));
        server.PutEvent(*event, "ann");
        uniqueIDs.push_back(event->GetInfo().GetUniqueID());
    }
    return uniqueIDs;
}

double RunSync(testserver::CTestServer& server, const std::string& key)
{
    CMessageQueue queue;
    SetMessageQueue(&queue);
    auto service = OpenService(TempFile("sync.db"), key);
    double seconds = 0;
    {
        CFakeQuendra app(service.get());
        app.serverName = "TestServer";
        app.userName = "ann";
        TAutoPtr<CScheduleName> ann;
        ann.Reset(AddAnn(*service));
        auto* remote = new CRemoteServer("TestServer", "127.0.0.1", server.Port(), 30);
        CContactedServer contacted(remote);
        app.contactedServers["TestServer"] = &contacted;
        if (!remote->Connect())
            std::abort();
        remote->OpenSession("ann");
        const Clock::time_point start = Clock::now();
        remote->Poll(kRange, CIDList{ann->GetID()}, "", CIDList{}, true, true, false, false, kNoWindow);
        do {
            queue.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (!remote->GetQueue().IsEmpty() || remote->IsBusy() || remote->QueuedEvent().IsSet());
        seconds = Seconds(start);
        CIDList ids;
        service->GetEventIDsInRange(kRange, ids);
        if (ids.size() != static_cast<size_t>(kEvents)) {
            std::fprintf(stderr, "synced %zu events, expected %d\n", ids.size(), kEvents);
            std::abort();
        }
        remote->Disconnect();
        queue.Pump();
    }
    SetMessageQueue(nullptr);
    return seconds;
}

// The same exchanges on a bare connection: counters, summary, fetches.
double RunTransfer(testserver::CTestServer& server)
{
    CQDPClientSocket socket("127.0.0.1", server.Port(), 30);
    if (socket.Connect(false) != 0)
        std::abort();
    CExchangeArea area;
    const Clock::time_point start = Clock::now();
    area.Exchange(socket, wire::kChangeCounters, wire::ChangeCountersBody(), "BENCH");
    area.Exchange(socket, wire::kEventSummary, wire::EventSummaryBody(kRange, {"ann"}), "BENCH");
    std::vector<wire::RevisionEntry> entries = wire::DecodeRevisionSummary(area.Body());
    size_t bytes = 0;
    for (size_t done = 0; done < entries.size(); done += kBatch) {
        std::vector<std::string> ids;
        for (size_t i = done; i < std::min(entries.size(), done + kBatch); ++i)
            ids.push_back(entries[i].uniqueID);
        area.Exchange(socket, wire::kFetchEvents, wire::FetchManyBody(wire::kClassEvent, ids), "BENCH");
        bytes += area.Body().size();
    }
    const double seconds = Seconds(start);
    if (entries.size() != static_cast<size_t>(kEvents) || bytes == 0)
        std::abort();
    socket.Disconnect();
    return seconds;
}

// The rows of the events, inserted 100 to a transaction at synchronous=NORMAL;
// only the transactions are timed.
double RunInserts(const std::vector<std::string>& uniqueIDs)
{
    auto rowsService = OpenService(TempFile("rows.db"), kKey);
    CFakeQuendra app(rowsService.get());
    TAutoPtr<CScheduleName> ann;
    ann.Reset(AddAnn(*rowsService));

    auto file = TempFile("raw.db");
    CDataSource ds;
    FreshCache(ds, file);
    if (FAILED(ds.SetFullSync(false)))
        std::abort();
    sqlite3* db = ds.Handle();
    RawEventInsert insert(db);
    std::vector<std::unique_ptr<EventRow>> rows;
    for (int i = 0; i < kBatch; ++i)
        rows.push_back(std::make_unique<EventRow>());
    double seconds = 0;
    for (int first = 0; first < kEvents; first += kBatch) {
        const int count = std::min(kBatch, kEvents - first);
        for (int i = 0; i < count; ++i) {
            TAutoPtr<CScheduleEvent> event;
            event.Reset(MakeEvent(first + i, ann.get()));
            event->GetInfo().SetUniqueID(uniqueIDs[static_cast<size_t>(first + i)]);
            event->ToEventRow(*rows[static_cast<size_t>(i)]);
            rows[static_cast<size_t>(i)]->EventID = first + i + 1;
        }
        const Clock::time_point start = Clock::now();
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        for (int i = 0; i < count; ++i)
            insert.Insert(*rows[static_cast<size_t>(i)]);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        seconds += Seconds(start);
    }
    return seconds;
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    testserver::CTestServer server;
    if (!server.Start())
        return 1;
    server.SetServerName("TestServer");
    server.SetCounter(testserver::kEvents, 1);
    const std::vector<std::string> uniqueIDs = FillServer(server);
    std::vector<double> keyeds, unkeyeds, transfers, insertss, raws;
    // A first round warms the server, the connection and the files' folder
    // and is not counted; then the sides take turns, which goes first
    // rotating from round to round, so a change of load meets all of them.
    for (int r = -1; r < rounds; ++r) {
        double keyed = 0, unkeyed = 0, transfer = 0, inserts = 0;
        const std::function<void()> sides[] = {
            [&] { keyed = RunSync(server, kKey); },
            [&] { unkeyed = RunSync(server, std::string()); },
            [&] {
                transfer = RunTransfer(server);
                inserts = RunInserts(uniqueIDs);
            },
        };
        const int first = r < 0 ? 0 : r % 3;
        for (int side = 0; side < 3; ++side)
            sides[(first + side) % 3]();
        if (r < 0)
            continue;
        keyeds.push_back(keyed);
        unkeyeds.push_back(unkeyed);
        transfers.push_back(transfer);
        insertss.push_back(inserts);
        raws.push_back(transfer + inserts);
    }
    // min / median of the rounds with their spread; the ratios of the medians.
    const auto figure = [](std::vector<double> values) {
        const Timing timing = SecondsOf(std::move(values));
        std::printf("%8.3f / %8.3f s (spread %.0f %%)\n", timing.min, timing.median, timing.Spread() * 100);
        return timing.median;
    };
    std::printf("%d events, min / median of %d rounds (a first round not counted)\n", kEvents, rounds);
    std::printf("  worker sync into an empty keyed cache   ");
    const double keyed = figure(keyeds);
    std::printf("  worker sync into an empty unkeyed cache ");
    const double unkeyed = figure(unkeyeds);
    std::printf("  raw transfer of the same requests       ");
    figure(transfers);
    std::printf("  raw inserts, %d to a transaction       ", kBatch);
    figure(insertss);
    std::printf("  transfer + inserts                      ");
    const double raw = figure(raws);
    const bool rawMet = keyed / raw <= 1.50;
    const bool keyMet = keyed / unkeyed <= 1.30;
    std::printf("  ratio keyed sync / raw                  %8.2f (goal 1.50 or less)%s\n", keyed / raw,
                rawMet ? "" : " MISSED");
    std::printf("  ratio keyed sync / unkeyed sync         %8.2f (goal 1.30 or less)%s\n", keyed / unkeyed,
                keyMet ? "" : " MISSED");
    std::printf("  peak memory                             %8.0f MB\n", PeakMegabytes());
    server.Stop();
    std::filesystem::remove_all(TempFile("x").parent_path());
    return rawMet && keyMet ? 0 : 1;
}
