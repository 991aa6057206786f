// The first sync of 20,000 events from the test server over loopback into an
// empty cache, through the worker (event summary, batch fetches, one store
// per event), beside the raw work underneath it measured in the same run: the
// transfer of the same requests and replies on a bare connection, plus the
// inserts of the same event rows with raw prepared statements, one
// transaction per event. Each run is repeated (argument: rounds, default 3)
// and the fastest kept; the program prints the times and the ratio.
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
constexpr int64_t kFirst = 1'700'000'000;
const TimeRange kRange(CDateTime(kFirst - 86400), CDateTime(kFirst + int64_t{kEvents} * 3600 + 86400));

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::unique_ptr<CScheduleServerCache> OpenService(const std::filesystem::path& file)
{
    {
        CDataSource ds;
        FreshCache(ds, file);
    }
    auto store = std::make_unique<COLEDBImpl>();
    if (!store->OpenFile(file.string(), kKey))
        std::abort();
    auto service = std::make_unique<CScheduleServerCache>(std::move(store));
    service->SetRemoteServerFactory([] { return new CRemoteServer(); });
    return service;
}

int32_t AddAnn(IScheduleServer& service)
{
    TAutoPtr<CScheduleName> name;
    name.Reset(new CScheduleName());
    name->SetUser(CUser("ann", "TestServer"));
    name->SetKind(CScheduleName::kKindPerson);
    service.AddName(*name);
    return name->GetID();
}

// Fills the server with the events and keeps their cache rows.
void FillServer(testserver::CTestServer& server, std::vector<std::unique_ptr<EventRow>>& rows)
{
    auto service = OpenService(TempFile("source.db"));
    CFakeQuendra app(service.get());
    const int32_t ann = AddAnn(*service);
    TAutoPtr<CScheduleName> owner;
    owner.Reset(service->GetName(ann));
    for (int i = 0; i < kEvents; ++i) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(new CScheduleEvent());
        event->GetInfo().SetTitle("Meeting " + std::to_string(i));
        event->GetInfo().SetTimes(kFirst + int64_t{i} * 3600, kFirst + int64_t{i} * 3600 + 1800);
        event->GetInfo().SetRevision(1);
        event->GetAttendees().Add(ann);
        event->SetOwner(owner.get());
        event->SetLastModifiedBy(owner.get());
        server.PutEvent(*event, "ann");
        auto row = std::make_unique<EventRow>();
        event->ToEventRow(*row);
        row->EventID = i + 1;
        rows.push_back(std::move(row));
    }
}

double RunSync(testserver::CTestServer& server)
{
    CMessageQueue queue;
    SetMessageQueue(&queue);
    auto service = OpenService(TempFile("sync.db"));
    double seconds = 0;
    {
        CFakeQuendra app(service.get());
        app.serverName = "TestServer";
        app.userName = "ann";
        const int32_t ann = AddAnn(*service);
        auto* remote = new CRemoteServer("TestServer", "127.0.0.1", server.Port(), 30);
        CContactedServer contacted(remote);
        app.contactedServers["TestServer"] = &contacted;
        if (!remote->Connect())
            std::abort();
        remote->OpenSession("ann");
        const Clock::time_point start = Clock::now();
        remote->Poll(kRange, CIDList{ann}, "", CIDList{}, true, true, false, false, kNoWindow);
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
    for (size_t done = 0; done < entries.size(); done += 100) {
        std::vector<std::string> ids;
        for (size_t i = done; i < std::min(entries.size(), done + 100); ++i)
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

double RunInserts(const std::vector<std::unique_ptr<EventRow>>& rows)
{
    auto file = TempFile("raw.db");
    CDataSource ds;
    FreshCache(ds, file);
    sqlite3* db = ds.Handle();
    RawEventInsert insert(db);
    const Clock::time_point start = Clock::now();
    for (const auto& row : rows) {
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        insert.Insert(*row);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
    }
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    testserver::CTestServer server;
    if (!server.Start())
        return 1;
    server.SetServerName("TestServer");
    server.SetCounter(testserver::kEvents, 1);
    std::vector<std::unique_ptr<EventRow>> rows;
    FillServer(server, rows);
    double sync = 1e300, transfer = 1e300, inserts = 1e300;
    for (int r = 0; r < rounds; ++r) {
        sync = std::min(sync, RunSync(server));
        transfer = std::min(transfer, RunTransfer(server));
        inserts = std::min(inserts, RunInserts(rows));
    }
    const double raw = transfer + inserts;
    std::printf("%d events, fastest of %d rounds\n", kEvents, rounds);
    std::printf("  worker sync into an empty cache   %8.3f s\n", sync);
    std::printf("  raw transfer of the same requests %8.3f s\n", transfer);
    std::printf("  raw inserts of the same rows      %8.3f s\n", inserts);
    std::printf("  transfer + inserts                %8.3f s\n", raw);
    std::printf("  ratio sync / raw                  %8.2f (goal 2.00 or less)\n", sync / raw);
    server.Stop();
    return 0;
}
