// A started client with the contacts module installed: offline, or with its
// worker connected to the wire layer's test server as ann on "south".
#pragma once

#include <initializer_list>
#include <functional>
#include <memory>
#include <string>

#include "contacts/ContactsController.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/ScheduleName.h"
#include "tests/app/support/AppFixture.h"
#include "tests/comm/support/TestServer.h"

class CSyncEvent;
class QTimer;
class IScheduleServer;

// Holds the test server's reply to one command until released (at the
// latest when it goes), so that the test acts while the request travels;
// with beforeHandled, the server handles the request only then.
class CHeldServerReply {
public:
    CHeldServerReply(testserver::CTestServer& server, int32_t command, bool beforeHandled = false);
    ~CHeldServerReply() { Release(); }
    CHeldServerReply(const CHeldServerReply&) = delete;
    CHeldServerReply& operator=(const CHeldServerReply&) = delete;
    bool WaitArrived();
    void Release();

private:
    std::shared_ptr<CSyncEvent> m_arrived;
    std::shared_ptr<CSyncEvent> m_release;
};

class ContactsTest : public AppTest {
protected:
    ContactsTest();
    ~ContactsTest() override;

    // Starts the client without a server; false when start-up failed.
    bool StartOffline();
    // Starts it against the test server, connected; false when that failed.
    bool StartOnServer();

    // A contact of ann's in state (not stored).
    TAutoPtr<CContact> MakeContact(const std::string& firstName);
    // A contact added here (edit changes it first) and confirmed by the
    // server; its unique id.
    std::string AddConfirmed(const std::string& firstName, const std::function<void(CContact&)>& edit = {});
    // The cached contact of that unique id, or none.
    TAutoPtr<CContact> Cached(const std::string& uniqueID);
    // Waits until the worker of "south" has no request under way, then
    // delivers what it posted.
    void Settle();
    // Person names the test server's names reply lists (before a start).
    void ServerPersons(std::initializer_list<const char*> users);
    // A person name of the cache (created when missing).
    TAutoPtr<CScheduleName> Person(const std::string& user, const std::string& server);

    testserver::CTestServer server;
    bool serverStarted = false;
    CContactsController* contacts = nullptr;
    IScheduleServer* service = nullptr;
    TAutoPtr<CScheduleName> ann;
    // The names the Select Contacts dialog answers with (none: Cancel), and
    // how many times it was asked.
    CIDList shownNamesChoice;
    int namesDialogs = 0;

private:
    std::unique_ptr<QTimer> m_namesAnswer;
};
