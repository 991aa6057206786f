/*
 * Brings up a client with the contacts module, offline or connected to a test server, and lets
 * tests wait for its worker. The constructor installs the module before a start, since both start
 * functions fetch the controller from the application. From then on a timer answers the Select
 * Contacts dialog whenever it is open. Changes travel in the background, so the waiting methods
 * pump messages until server and cache agree or the worker is idle. The destructor closes the
 * controller first and stops the server last.
 */
#include "tests/contacts/support/ContactsFixture.h"

#include <chrono>
#include <QApplication>
#include <QTimer>

#include "app/ContactsModule.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "model/DBObject.h"
#include "comm/ContactedServer.h"
#include "comm/SyncEvent.h"
#include "contacts/ContactPickers.h"
#include "model/Helpers.h"
#include "model/RecordHelpers.h"

CHeldServerReply::CHeldServerReply(testserver::CTestServer& server, int32_t command, bool beforeHandled)
    : m_arrived(std::make_shared<CSyncEvent>()), m_release(std::make_shared<CSyncEvent>())
{
    // The lambda holds shares of both events, so they stay alive for a server that is still inside
    // it when this object goes.
    auto hold = [arrived = m_arrived, release = m_release] {
        arrived->Set();
        release->Wait();
    };
    if (beforeHandled)
        server.BeforeAnswer(command, hold);
    else
        server.BeforeReply(command, hold);
}

bool CHeldServerReply::WaitArrived()
{
    // The wait is bounded, so a request that never comes fails the test instead of hanging it.
    return m_arrived->Wait(10000);
}

void CHeldServerReply::Release()
{
    m_release->Set();
}

ContactsTest::ContactsTest()
{
    InstallContactsModule();
    // The window's first open asks whose contacts it shows: answered here.
    m_namesAnswer = std::make_unique<QTimer>();
    QObject::connect(m_namesAnswer.get(), &QTimer::timeout, [this] {
        // Timers still fire while a modal dialog runs its loop, which is how it can be answered
        // from here. Other modal windows are left alone.
        auto* dialog = dynamic_cast<CContactSelectDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        ++namesDialogs;
        if (shownNamesChoice.empty()) {
            dialog->EndDialog(IDCANCEL);
            return;
        }
        dialog->chosenNames = shownNamesChoice;
        dialog->EndDialog(IDOK);
    });
    m_namesAnswer->start(10);
}

ContactsTest::~ContactsTest()
{
    // As the main frame does when the application closes.
    if (contacts != nullptr)
        contacts->CloseForShutdown();
    Finish();
    SetContactsModuleFactory({});
    if (serverStarted)
        server.Stop();
}

bool ContactsTest::StartOffline()
{
    MakeApp();
    if (!app->InitInstance("")) {
        // The questions become failure messages, because the false result alone would not say what
        // stopped the start.
        for (const auto& question : prompt->Questions())
            ADD_FAILURE() << "start-up asked: " << question.text;
        return false;
    }
    // ann on "south", as a log-in would make her.
    app->SetCurrentIdentity(IdentityInfo{"south", "ann", "", "", false});
    contacts = dynamic_cast<CContactsController*>(app->GetContactsModule());
    service = app->GetScheduleServer();
    // Depends on the identity set above, which says whose name is looked up.
    ann.Reset(CurrentPersonName(*app));
    return contacts != nullptr && ann;
}

bool ContactsTest::StartOnServer()
{
    serverStarted = server.Start();
    if (!serverStarted || !StartOnServerWithOwnSlip(server, "south", 0x3FFFFFFF))
        return false;
    contacts = dynamic_cast<CContactsController*>(app->GetContactsModule());
    service = app->GetScheduleServer();
    ann = Person("ann", "south");
    return contacts != nullptr;
}

TAutoPtr<CContact> ContactsTest::MakeContact(const std::string& firstName)
{
    return NewContact(firstName, ann.get());
}

std::string ContactsTest::AddConfirmed(const std::string& firstName, const std::function<void(CContact&)>& edit)
{
    TAutoPtr<CContact> contact = MakeContact(firstName);
    if (edit)
        edit(*contact);
    contacts->AddContact("south", *contact);
    const std::string id = contact->UniqueID;
    // Both sides must agree: the server can hold the contact before the client has handled the
    // reply and marked its own copy.
    EXPECT_TRUE(PumpUntil([&] {
        TAutoPtr<CContact> cached = Cached(id);
        return server.GetContact(id) && cached && cached->Reconciled == RS_InStep;
    }));
    // The worker reads the contact back right after marking it in step; a
    // change the test makes before that ends counts as the user's and is
    // sent. The worker is busy until it has.
    Settle();
    return id;
}

TAutoPtr<CContact> ContactsTest::Cached(const std::string& uniqueID)
{
    TAutoPtr<CContact> contact;
    contact.Reset(service->GetContactByUniqueID(uniqueID));
    return contact;
}

void ContactsTest::Settle()
{
    // A server without an entry counts as not settled, so this cannot end before the connection is
    // known.
    EXPECT_TRUE(PumpUntil([&] {
        CContactedServer* entry = app->FindContactedServer("south");
        return entry != nullptr && !app->IsServerBusy(*entry);
    }));
    Pump();
}

void ContactsTest::ServerPersons(std::initializer_list<const char*> users)
{
    for (const char* user : users) {
        CScheduleName name;
        name.SetUser(CUser(user, "south"));
        name.SetKind(CScheduleName::kKindPerson);
        server.AddName(name);
    }
}

TAutoPtr<CScheduleName> ContactsTest::Person(const std::string& user, const std::string& serverName)
{
    TAutoPtr<CScheduleName> name;
    name.Reset(app->GetScheduleServer()->FindOrCreateName(user, serverName, CScheduleName::kKindPerson, false, true));
    return name;
}
