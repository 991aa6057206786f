// The data service over a real cache store in a temporary folder, installed
// as the application's service, with hidden views on its document that record
// every message posted to them and a top-level window that records broadcasts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cache/OLEDBImpl.h"
#include "cache/ScheduleServerCache.h"
#include "model/AutoPtr.h"
#include "model/RemoteServerOps.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/TimeRange.h"
#include "platform/Document.h"
#include "platform/Messages.h"
#include "tests/cache/commands/support/CacheTestDb.h"
#include "tests/support/FakeQuendra.h"

// One message as a window received it.
struct PostedMessage {
    std::string name;  // "QD_ObjectAdded" ... "QD_AlarmChanged", or "other"
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const PostedMessage&) const = default;
};
std::ostream& operator<<(std::ostream& out, const PostedMessage& message);

// A window that keeps what is delivered to it.
class CRecordingWindow : public CView {
public:
    explicit CRecordingWindow(HWND parent);
    LRESULT WindowProc(WindowMessage& message) override;
    std::vector<PostedMessage> Received() const;
    void Forget();

private:
    mutable std::mutex m_lock;
    std::vector<PostedMessage> m_received;
};

// A server connection that records the requests queued on it and stores
// itself in the Servers table.
class CRecordingRemoteServer : public IRemoteServer {
public:
    explicit CRecordingRemoteServer(std::string name = std::string(), bool connected = true);

    bool IsConnected() const override { return connected; }
    void SendCreateEvent(const CScheduleEvent& event) override;
    void SendUpdateEvent(const CScheduleEvent& event) override;
    void SendDeleteEvent(const std::string& uniqueID) override;
    void SendCreateAlarm(const CAlarm& alarm) override;
    void SendUpdateAlarm(const CAlarm& alarm) override;
    void SendDeleteAlarm(const std::string& uniqueID, bool done) override;
    void SendCreateContact(const CContact& contact) override;
    void SendUpdateContact(const CContact& contact) override;
    void SendDeleteContact(const std::string& uniqueID) override;

    void AddToDB(INativeDB& db) override;
    void DeleteFromDB(INativeDB& db) override;
    void LoadFromDB(INativeDB& db) override;
    void UpdateInDB(INativeDB& db) override;

    std::vector<std::string> Sent() const;

    std::string name;
    bool connected;

private:
    void Record(std::string request);
    mutable std::mutex m_lock;
    std::vector<std::string> m_sent;
};

class CTestContactedServer : public IContactedServer {
public:
    explicit CTestContactedServer(IRemoteServer* server) : m_server(server) {}
    IRemoteServer* GetRemoteServer() override { return m_server; }

private:
    IRemoteServer* m_server;
};

// Opens a store on a fresh keyed file, ready for the data service.
std::unique_ptr<COLEDBImpl> OpenTestStore(const CacheTestDb& db);

class ServiceTest : public ::testing::Test {
protected:
    ServiceTest();
    ~ServiceTest() override;

    // Delivers every posted message.
    void Pump() { queue.Pump(); }
    // What the first view received (the second receives the same).
    std::vector<PostedMessage> Notices();
    std::vector<PostedMessage> Broadcasts() { return mainFrame.Received(); }
    void ForgetMessages();

    // A name of the cache (added through the service).
    int32_t AddName(const std::string& user, const std::string& server = "north", bool guest = false);
    int32_t AddServer(const std::string& name);
    // An event of those names from start for length seconds; one reference.
    CScheduleEvent* NewEvent(std::initializer_list<int32_t> names, int64_t start, int64_t length,
                             const std::string& title = "Planning");
    // NewEvent added through the service; answers its id.
    int32_t AddEvent(std::initializer_list<int32_t> names, int64_t start, int64_t length,
                     const std::string& title = "Planning");

    // A contact of the owner (creator and modifier too), added through the
    // service; one reference.
    CContact* AddContact(int32_t ownerID);

    CacheTestDb db;
    CMessageQueue queue;
    CScheduleServerCache service;
    CFakeQuendra app{&service};
    CRecordingWindow mainFrame{kNoWindow};
    CRecordingWindow firstView{mainFrame.GetSafeHwnd()};
    CRecordingWindow secondView{mainFrame.GetSafeHwnd()};
    CRecordingRemoteServer north{"north"};
    CTestContactedServer northContact{&north};
};
