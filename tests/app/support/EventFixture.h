// A started client with a contacted server whose sends are recorded, two
// person names on it and an acting identity, for the event operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/EventOps.h"
#include "model/AutoPtr.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/app/support/AppFixture.h"

class IScheduleServer;

// Monday 2 March 2026, 09:00 local.
constexpr int64_t kMonday9 = 1772442000;

// Records what would be queued for the server: "create <uid>", "update
// <uid>", "delete <uid>", "alarm create <uid>" and so on.
class CRecordingServer : public CProbeServer {
public:
    using CProbeServer::CProbeServer;
    void SendCreateEvent(const CScheduleEvent& event) override;
    void SendUpdateEvent(const CScheduleEvent& event) override;
    void SendDeleteEvent(const std::string& uniqueID) override;
    void SendUpdateContact(const CContact& contact) override;
    void SendCreateAlarm(const CAlarm& alarm) override;
    void SendUpdateAlarm(const CAlarm& alarm) override;
    void SendDeleteAlarm(const std::string& uniqueID, bool done) override;
    std::vector<std::string> sent;
    // The stream form of the info of each event created or updated, as the
    // server would receive it.
    std::vector<std::vector<uint8_t>> sentInfos;
};

class CRecordingNotices : public INotificationWindows {
public:
    struct Composed {
        int32_t owner = 0;
        std::string title;
        int kind = 0;
        std::string text;
    };
    void ShowMessage(std::unique_ptr<CMessage> message, bool moveFocus) override;
    void Compose(int32_t ownerID, const CScheduleEvent& description, const CIDList& names, const CIDList& contacts,
                 const std::string& labelText, const std::string& agendaText, int kind,
                 const std::string& text) override;
    void CloseAll() override { ++closeAllCalls; }
    std::vector<Composed> composed;
    std::vector<std::unique_ptr<CMessage>> shown;
    int closeAllCalls = 0;
    bool failWithBadAlloc = false;
};

// Stores (or updates) the slip of owner for grantee with these rights.
void GrantSlip(IScheduleServer& service, const CScheduleName& owner, const CScheduleName& grantee, uint32_t rights);

// The occurrences of an event's series as UTC instants, walked as the views
// walk them, up to three days past until.
std::vector<std::pair<int64_t, int64_t>> SeriesInstants(const CScheduleEventInfo& info);

class EventFixture : public AppTest {
protected:
    EventFixture();
    // A contacted server of that name, stored and connected.
    CRecordingServer* AddServer(const std::string& name);
    // A new event of ann's with ann as its one name (not stored).
    TAutoPtr<CScheduleEvent> MakeEvent(const std::string& title, int64_t start, int64_t end);
    TAutoPtr<CScheduleEvent> Cached(int32_t id);
    // Stores an event whose times (the rule's too) are in UTC as the worker
    // stores one it fetched: read into the default zone, in step, nothing
    // sent.
    void StoreFetched(CScheduleEvent& event);
    // A stored one-time event of ann's from utcStart to utcEnd, as the worker
    // stores one it fetched.
    TAutoPtr<CScheduleEvent> StoredAt(int64_t utcStart, int64_t utcEnd);
    // A stored daily series of ann's as a server holds one: the first
    // occurrence, the until time and the exception dates in UTC, its days
    // counted on ruleZone's clock; read into the default zone as the cache
    // reads it.
    TAutoPtr<CScheduleEvent> StoredDailySeries(int64_t utcStart, int64_t utcEnd, const char* ruleZone,
                                               int64_t utcUntil, const std::vector<int64_t>& utcExceptions = {});
    void Grant(const CScheduleName& owner, const CScheduleName& grantee, uint32_t rights)
    {
        GrantSlip(*service, owner, grantee, rights);
    }

    IScheduleServer* service = nullptr;
    CRecordingServer* north = nullptr;
    TAutoPtr<CScheduleName> ann;
    TAutoPtr<CScheduleName> bob;
};
