/*
 * Runs the data service over a store on a temporary keyed file and records what leaves it:
 * messages as windows receive them, and requests as lines of text in the fake server connections.
 * The fixture's constructor sets up the message queue, the server factory, two views and one
 * stored server, and its destructor undoes the registrations. Posted messages reach the windows
 * when the queue is pumped, so the helpers that read or clear the views pump first. Windows and
 * connections each guard their list with their own mutex and hand out copies.
 */
#include "tests/cache/support/ServiceFixture.h"

#include <cstring>
#include <ostream>

#include "cache/commands/RowRecords.h"
#include "model/Alarm.h"
#include "model/Contact.h"
#include "tests/support/ScheduleObjects.h"

namespace {

// Registered messages get their numbers at run time, so they cannot be switch labels. Registering
// the same text again answers the same number, which turns the number back into a name.
std::string MessageName(uint32_t message)
{
    for (const char* name : {"QD_ObjectAdded", "QD_ObjectChanged", "QD_ObjectDeleted", "QD_AlarmChanged"}) {
        if (RegisterWindowMessage(name) == message)
            return name;
    }
    return "other";
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const PostedMessage& message)
{
    return out << message.name << "(" << message.wParam << ", " << message.lParam << ")";
}

CRecordingWindow::CRecordingWindow(HWND parent)
{
    Create("Recorder", parent);
}

LRESULT CRecordingWindow::WindowProc(WindowMessage& message)
{
    std::lock_guard lock(m_lock);
    m_received.push_back({MessageName(message.message), message.wParam, message.lParam});
    // The message ends here: it is recorded and not passed on to the base class.
    return 0;
}

std::vector<PostedMessage> CRecordingWindow::Received() const
{
    std::lock_guard lock(m_lock);
    return m_received;
}

void CRecordingWindow::Forget()
{
    std::lock_guard lock(m_lock);
    m_received.clear();
}

CRecordingRemoteServer::CRecordingRemoteServer(std::string serverName, bool isConnected)
    : name(std::move(serverName)), connected(isConnected)
{
}

// Events are recorded by title on create and update, but by unique id on delete, where the id is
// all that is passed. An event titled Planning gives "create event Planning".
void CRecordingRemoteServer::SendCreateEvent(const CScheduleEvent& event) { Record("create event " + event.GetInfo().GetTitle()); }
void CRecordingRemoteServer::SendUpdateEvent(const CScheduleEvent& event) { Record("update event " + event.GetInfo().GetTitle()); }
void CRecordingRemoteServer::SendDeleteEvent(const std::string& uniqueID) { Record("delete event " + uniqueID); }
void CRecordingRemoteServer::SendCreateAlarm(const CAlarm& alarm) { Record("create alarm " + alarm.UniqueID); }
void CRecordingRemoteServer::SendUpdateAlarm(const CAlarm& alarm) { Record("update alarm " + alarm.UniqueID); }
// The flag is not recorded, so both of its values leave the same text in Sent().
void CRecordingRemoteServer::SendDeleteAlarm(const std::string& uniqueID, bool) { Record("delete alarm " + uniqueID); }
void CRecordingRemoteServer::SendCreateContact(const CContact& contact) { Record("create contact " + contact.UniqueID); }
void CRecordingRemoteServer::SendUpdateContact(const CContact& contact) { Record("update contact " + contact.UniqueID); }
void CRecordingRemoteServer::SendDeleteContact(const std::string& uniqueID) { Record("delete contact " + uniqueID); }

void CRecordingRemoteServer::Record(std::string request)
{
    std::lock_guard lock(m_lock);
    m_sent.push_back(std::move(request));
}

std::vector<std::string> CRecordingRemoteServer::Sent() const
{
    std::lock_guard lock(m_lock);
    return m_sent;
}

void CRecordingRemoteServer::AddToDB(INativeDB& db)
{
    ServerRow row{};
    std::snprintf(row.ServerName, sizeof row.ServerName, "%s", name.c_str());
    std::strcpy(row.ServerAddress, "127.0.0.1");
    row.Port = 4300;
    db.InsertServer(row);
    // The insert puts the new id in the row; taking it over here is what lets GetID() find the row
    // again in the other database methods.
    SetID(row.ServerID);
}

void CRecordingRemoteServer::DeleteFromDB(INativeDB& db)
{
    ServerRow row{};
    row.ServerID = GetID();
    db.DeleteServer(row);
}

void CRecordingRemoteServer::LoadFromDB(INativeDB& db)
{
    ServerRow row{};
    // A missing row is reported by exception, so the name is left unchanged in that case.
    if (!db.GetServer(GetID(), row))
        throw INativeDB::Cdb_error();
    name = row.ServerName;
}

void CRecordingRemoteServer::UpdateInDB(INativeDB& db)
{
    ServerRow row{};
    row.ServerID = GetID();
    std::snprintf(row.ServerName, sizeof row.ServerName, "%s", name.c_str());
    db.UpdateServer(row);
}

std::unique_ptr<COLEDBImpl> OpenTestStore(const CacheTestDb& db)
{
    auto store = std::make_unique<COLEDBImpl>();
    store->OpenFile(db.Path().string(), CacheTestDb::kKey);
    return store;
}

ServiceTest::ServiceTest() : service(OpenTestStore(db))
{
    SetMessageQueue(&queue);
    // Objects from the factory start with an empty name and count as connected; LoadFromDB gives
    // them their name.
    service.SetRemoteServerFactory([] { return new CRecordingRemoteServer(); });
    service.AddView(&firstView);
    service.AddView(&secondView);
    app.serverName = "north";
    app.userName = "ann";
    // Looking up "north" through the application leads to the member of that name, so its Sent()
    // shows those requests. The row stored by AddServer below comes from a separate temporary
    // object.
    app.contactedServers["north"] = &northContact;
    AddServer("north");
}

// The views are declared after the service and so are destroyed before it; they must be removed
// first, or it would be left with pointers to dead windows. The global queue pointer is cleared
// for the same reason.
ServiceTest::~ServiceTest()
{
    service.RemoveView(&firstView);
    service.RemoveView(&secondView);
    SetMessageQueue(nullptr);
}

std::vector<PostedMessage> ServiceTest::Notices()
{
    Pump();
    // A difference between the views fails the test without ending it, and the first view's list
    // is still returned. That list grows until ForgetMessages is called.
    EXPECT_EQ(firstView.Received(), secondView.Received());
    return firstView.Received();
}

void ServiceTest::ForgetMessages()
{
    // Without this pump, messages already posted would arrive after the clearing and be counted
    // for the test's next step.
    Pump();
    firstView.Forget();
    secondView.Forget();
    mainFrame.Forget();
}

int32_t ServiceTest::AddName(const std::string& user, const std::string& server, bool guest)
{
    return testobjects::AddPersonName(service, user, server, guest);
}

int32_t ServiceTest::AddServer(const std::string& serverName)
{
    CRecordingRemoteServer server(serverName);
    service.AddServer(server);
    return server.GetID();
}

CScheduleEvent* ServiceTest::NewEvent(std::initializer_list<int32_t> names, int64_t start, int64_t length,
                                      const std::string& title)
{
    return testobjects::NewEvent(service, names, start, length, title);
}

int32_t ServiceTest::AddEvent(std::initializer_list<int32_t> names, int64_t start, int64_t length,
                              const std::string& title)
{
    // Takes over the one reference from NewEvent and releases it on return, so the caller gets
    // just the id.
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent(names, start, length, title));
    service.AddEvent(*event);
    return event->GetID();
}

CContact* ServiceTest::AddContact(int32_t ownerID)
{
    auto* contact = testobjects::NewContact(service, ownerID);
    service.AddContact(*contact);
    // Unlike AddEvent, this passes the reference on to the caller, who has to release it.
    return contact;
}
