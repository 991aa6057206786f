/*
 * Runs a client's cache service and remote server object against an in-process test server, and
 * lets a test act at chosen points of the worker's progress. The service overrides forward to the
 * real cache and run a one-shot action just before or after it; a test arms the action first, then
 * starts the work that reaches it. An action runs on the thread that made the cache call, so one
 * that waits stops that thread there. What the worker reports is recorded as window messages, and
 * the waits pump the queue to get them delivered. The event and reminder helpers make local
 * changes the way a user of this client would, cache first and then the send.
 */
#include "tests/comm/support/WorkerFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "cache/CacheSchema.h"
#include "cache/OLEDBImpl.h"
#include "comm/CommThread.h"
#include "comm/SentChanges.h"
#include "comm/Wire.h"
#include "comm/WorkerMessages.h"
#include "model/Alarm.h"
#include "model/QDStream.h"
#include "model/ScheduleName.h"
#include "platform/Archive.h"
#include "model/Contact.h"
#include "model/User.h"
#include "tests/support/Sanitized.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/TestWait.h"
#include "tests/support/TimeUnits.h"
#include "platform/db/DataSource.h"

LRESULT CMessageRecorder::WindowProc(WindowMessage& message)
{
    // The text is copied out of the payload, so the record stays valid after the message is gone.
    // A message with another payload, or none, is recorded with an empty text.
    ReceivedMessage received{message.message, message.wParam, message.lParam, {}};
    if (auto* id = dynamic_cast<CUniqueIDPayload*>(message.payload.get()))
        received.text = id->uniqueID;
    else if (auto* text = dynamic_cast<CTextPayload*>(message.payload.get()))
        received.text = text->text;
    std::lock_guard<std::mutex> guard(m_lock);
    m_received.push_back(std::move(received));
    return 0;
}

std::vector<ReceivedMessage> CMessageRecorder::Received() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received;
}

// Counts from the first message since the last Clear, whatever TakeNew has already passed over.
size_t CMessageRecorder::Count(uint32_t message) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    size_t count = 0;
    for (const auto& received : m_received)
        count += received.message == message ? 1 : 0;
    return count;
}

CHeldReply::CHeldReply(testserver::CTestServer& server, int32_t command)
{
    // The action holds its own copies of the two pointers and does not refer to this object. It
    // runs on the server's side after the request was handled, so the server's state has already
    // changed while the client still waits for its answer.
    server.BeforeReply(command, [arrived = m_arrived, release = m_release] {
        arrived->Set();
        release->Wait();
    });
}

bool CHeldReply::WaitArrived(std::chrono::milliseconds limit)
{
    return m_arrived->Wait(static_cast<uint32_t>(limit.count()));
}

// Gives an action to arm as a hook: it reports that the worker got there, then holds it until m_go
// is set. The wait is bounded, so a test that gives up early does not leave the worker stopped for
// good; after DefaultWait the worker goes on by itself.
std::function<void()> CWorkerStop::Action() const
{
    return [reached = m_reached, go = m_go] {
        reached->Set();
        go->Wait(static_cast<uint32_t>(DefaultWait().count()));
    };
}

bool CWorkerStop::WaitReached() const
{
    return m_reached->Wait(static_cast<uint32_t>(DefaultWait().count()));
}

// Returns the texts of one kind of message that came since the last call. The position moves past
// messages of other kinds too: with A, B, A recorded, TakeNew(A) gives two texts and a following
// TakeNew(B) gives none, though Count(B) is still 1.
std::vector<std::string> CMessageRecorder::TakeNew(uint32_t message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> texts;
    for (; m_taken < m_received.size(); ++m_taken)
        if (m_received[m_taken].message == message)
            texts.push_back(m_received[m_taken].text);
    return texts;
}

void CMessageRecorder::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_received.clear();
    // The position indexes m_received, so it has to go back to 0 with it, or the next messages
    // would be skipped.
    m_taken = 0;
}

CScheduleName* CWorkerApp::GetPersonName(const std::string& serverName, const std::string& userName)
{
    // FindOrCreateName takes the user name first and the server name second, the reverse of this
    // method's own order. Both are strings, so a swap would compile.
    return GetScheduleServer()->FindOrCreateName(userName, serverName, CScheduleName::kKindPerson, false, true);
}

// Replaces an action that is still waiting; a hook holds one at a time.
void CWorkerService::Arm(std::function<void()>& hook, std::function<void()> action)
{
    std::lock_guard lock(m_hookLock);
    hook = std::move(action);
}

// False once the action was taken, which happens before it runs: a false answer does not mean that
// the action has finished.
bool CWorkerService::IsArmed(const std::function<void()>& hook) const
{
    std::lock_guard lock(m_hookLock);
    return static_cast<bool>(hook);
}

void CWorkerService::RunHook(std::function<void()>& hook)
{
    std::function<void()> action;
    {
        std::lock_guard lock(m_hookLock);
        // The action is swapped out under the lock and run after it is released. The hook is then
        // already empty, so cache calls made inside the action do not start it again, and the
        // action may arm hooks or block while other threads pass through theirs.
        action.swap(hook);
    }
    if (action)
        action();
}

// For hooks that wait for an object to be marked in step: a call with another state, such as
// RS_Changed from a local edit, leaves the action armed.
void CWorkerService::RunHook(std::function<void()>& hook, int16_t state)
{
    if (state == RS_InStep)
        RunHook(hook);
}

void CWorkerService::SetEventReconciled(CScheduleEvent& event, int16_t state)
{
    RunHook(m_beforeEventInStep, state);
    CScheduleServerCache::SetEventReconciled(event, state);
}

void CWorkerService::SetContactReconciled(CContact& contact, int16_t state)
{
    RunHook(m_beforeContactInStep, state);
    CScheduleServerCache::SetContactReconciled(contact, state);
}

bool CWorkerService::UpdateAlarm(CAlarm& alarm)
{
    // The state is taken from the reminder itself, since it is stored along with the rest of the
    // object in this one call.
    RunHook(m_beforeAlarmInStep, alarm.Reconciled);
    return CScheduleServerCache::UpdateAlarm(alarm);
}

void CWorkerService::BeforeAlarmInStep(std::function<void()> action)
{
    Arm(m_beforeAlarmInStep, std::move(action));
}

namespace {
// The reminder whose row this thread read last, until it reads a reminder.
thread_local int32_t t_alarmRowRead = 0;
}  // namespace

CAlarm* CWorkerService::GetAlarm(int32_t id)
{
    CAlarm* alarm = CScheduleServerCache::GetAlarm(id);
    // Runs the hook only when this thread's last successful row read was for the same id.
    // GetAlarmRow(7) then GetAlarm(7) runs it; with a GetAlarm(8) between them it does not,
    // because the exchange clears the mark at each read. The mark is per thread, so reads on other
    // threads do not disturb the pair.
    if (std::exchange(t_alarmRowRead, 0) == id && alarm != nullptr)
        RunHook(m_afterAlarmWithRow);
    return alarm;
}

bool CWorkerService::GetAlarmRow(int32_t alarmID, AlarmRow& row)
{
    const bool read = CScheduleServerCache::GetAlarmRow(alarmID, row);
    // A failed read clears the mark, so that an older row read cannot pair with the next GetAlarm.
    t_alarmRowRead = read ? alarmID : 0;
    return read;
}

void CWorkerService::AfterAlarmReadWithItsRow(std::function<void()> action)
{
    Arm(m_afterAlarmWithRow, std::move(action));
}

bool CWorkerService::AlarmHookArmed() const
{
    return IsArmed(m_beforeAlarmInStep);
}

void CWorkerService::BeforeEventInStep(std::function<void()> action)
{
    Arm(m_beforeEventInStep, std::move(action));
}

void CWorkerService::BeforeContactInStep(std::function<void()> action)
{
    Arm(m_beforeContactInStep, std::move(action));
}

bool CWorkerService::RemoveServerToSend(const CScheduleEvent& event, const std::string& serverName)
{
    // The action still finds the server among those the event is to be sent to.
    RunHook(m_beforeServerTakenOff);
    return CScheduleServerCache::RemoveServerToSend(event, serverName);
}

bool CWorkerService::UpdateEvent(CScheduleEvent& event)
{
    const auto mode = event.GetStoreMode();
    // Stores in other modes pass without touching the hook, so it stays armed for the next full
    // one.
    if (mode == CScheduleEvent::SM_Full || mode == CScheduleEvent::SM_FullSilent) {
        bool other = false;
        {
            std::lock_guard lock(m_hookLock);
            // The thread that armed the hook is left out, so a test can save events itself while
            // the action waits for the worker's store. The lock is released before RunHook, which
            // takes it again.
            other = std::this_thread::get_id() != m_fullStoreArmedBy;
        }
        if (other)
            RunHook(m_beforeFullEventStore);
    }
    return CScheduleServerCache::UpdateEvent(event);
}

bool CWorkerService::AddContact(CContact& contact)
{
    const bool added = CScheduleServerCache::AddContact(contact);
    // Runs after the cache has returned, whether or not the contact was added, so the action sees
    // the result of the call.
    RunHook(m_afterContactAdded);
    return added;
}

bool CWorkerService::UpdateContact(CContact& contact)
{
    RunHook(m_beforeContactStore);
    return CScheduleServerCache::UpdateContact(contact);
}

void CWorkerService::BeforeContactStore(std::function<void()> action)
{
    Arm(m_beforeContactStore, std::move(action));
}

void CWorkerService::SettleChangesSent(int16_t kind, const std::string& uniqueID, const std::string& serverName)
{
    // The action comes between the sending of a change and its settling, where a further local
    // edit can be slipped in.
    RunHook(m_beforeSettle);
    CScheduleServerCache::SettleChangesSent(kind, uniqueID, serverName);
}

void CWorkerService::BeforeSettle(std::function<void()> action)
{
    Arm(m_beforeSettle, std::move(action));
}

void CWorkerService::NoteChangeSent(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                                    const std::string& form)
{
    RunHook(m_beforeNoteSent);
    CScheduleServerCache::NoteChangeSent(kind, uniqueID, serverName, form);
}

void CWorkerService::BeforeNoteSent(std::function<void()> action)
{
    Arm(m_beforeNoteSent, std::move(action));
}

// The hook runs before the lock is taken, so the action can take or wait for that lock itself.
// HoldEvents and HoldContacts share one hook: whichever another thread calls first uses it up.
std::unique_ptr<CScopedLock> CWorkerService::HoldEvents()
{
    RunLockAsked();
    return CScheduleServerCache::HoldEvents();
}

std::unique_ptr<CScopedLock> CWorkerService::HoldContacts()
{
    RunLockAsked();
    return CScheduleServerCache::HoldContacts();
}

void CWorkerService::RunLockAsked()
{
    bool other = false;
    {
        std::lock_guard lock(m_hookLock);
        other = std::this_thread::get_id() != m_lockAskedArmedBy;
    }
    if (other)
        RunHook(m_lockAsked);
}

void CWorkerService::WhenLockAsked(std::function<void()> action)
{
    // The thread and the action are set under one lock, so another thread never sees the new
    // action with the previous arming thread.
    std::lock_guard lock(m_hookLock);
    m_lockAskedArmedBy = std::this_thread::get_id();
    m_lockAsked = std::move(action);
}

void CWorkerService::AfterContactAdded(std::function<void()> action)
{
    Arm(m_afterContactAdded, std::move(action));
}

void CWorkerService::BeforeFullEventStore(std::function<void()> action)
{
    {
        std::lock_guard lock(m_hookLock);
        // Set before the action is armed, so that the arming thread's own full stores are already
        // excluded when the action appears.
        m_fullStoreArmedBy = std::this_thread::get_id();
    }
    Arm(m_beforeFullEventStore, std::move(action));
}


// Works the other way round from the hooks that leave out the arming thread: only that thread's
// own reads run this action, whichever event it reads.
void CWorkerService::AfterEventRead(std::function<void()> action)
{
    {
        std::lock_guard lock(m_hookLock);
        m_eventReadArmedBy = std::this_thread::get_id();
    }
    Arm(m_afterEventRead, std::move(action));
}

bool CWorkerService::FullStoreHookArmed() const
{
    return IsArmed(m_beforeFullEventStore);
}

CScheduleEvent* CWorkerService::GetEvent(int32_t id)
{
    bool other = false;
    {
        std::lock_guard lock(m_hookLock);
        // Three conditions: the hook is armed, the id is the one asked for, and the caller is
        // another thread. With the hook armed for event 5, the worker's read of 6 and the test's
        // own read of 5 both leave it waiting.
        other = m_beforeEventRead && id == m_eventReadID && std::this_thread::get_id() != m_beforeEventReadArmedBy;
    }
    if (other)
        RunHook(m_beforeEventRead);
    CScheduleEvent* event = CScheduleServerCache::GetEvent(id);
    bool mine = false;
    {
        std::lock_guard lock(m_hookLock);
        // Until AfterEventRead is called, the stored id is that of no thread, so this is false for
        // every caller.
        mine = std::this_thread::get_id() == m_eventReadArmedBy;
    }
    if (mine)
        RunHook(m_afterEventRead);
    return event;
}

void CWorkerService::BeforeEventRead(int32_t eventID, std::function<void()> action)
{
    {
        std::lock_guard lock(m_hookLock);
        m_beforeEventReadArmedBy = std::this_thread::get_id();
        m_eventReadID = eventID;
    }
    Arm(m_beforeEventRead, std::move(action));
}

bool CWorkerService::EventReadHookArmed() const
{
    return IsArmed(m_beforeEventRead);
}

void CWorkerService::BeforeServerTakenOff(std::function<void()> action)
{
    Arm(m_beforeServerTakenOff, std::move(action));
}

bool CWorkerService::ServerHookArmed() const
{
    return IsArmed(m_beforeServerTakenOff);
}

bool CWorkerService::EventHookArmed() const
{
    return IsArmed(m_beforeEventInStep);
}

bool CWorkerService::ContactHookArmed() const
{
    return IsArmed(m_beforeContactInStep);
}

CTempCache::CTempCache()
{
    // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quendra-worker-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp");
    m_dir = tmpl;
    m_path = m_dir / "qdclient.db";
    CDataSource source;
    if (FAILED(CreateCacheDatabase(source, m_path.string(), kKey)))
        throw std::runtime_error("cannot create cache: " + source.ErrorDescription());
    source.Close();
}

CTempCache::~CTempCache()
{
    std::error_code ec;
    // The error_code form is used so that a file that cannot be deleted does not throw out of a
    // destructor.
    std::filesystem::remove_all(m_dir, ec);
}

std::chrono::milliseconds DefaultWait()
{
    return TestWait();
}

std::unique_ptr<INativeDB> OpenCacheStore(const std::filesystem::path& path, const char* key)
{
    auto store = std::make_unique<COLEDBImpl>();
    if (!store->OpenFile(path.string(), key))
        throw std::runtime_error("cannot open cache");
    return store;
}

// The service opens the file that cache creates, so cache must be declared before service in the
// class: members are built in declaration order.
WorkerTest::WorkerTest() : service(OpenCacheStore(cache.Path(), CTempCache::kKey))
{
    SetMessageQueue(&queue);
    service.SetRemoteServerFactory([] { return new CRemoteServer(); });
    // The server must be listening before the remote server object is made, because Port() is 0
    // until then.
    if (!server.Start())
        throw std::runtime_error("test server did not start");
    server.SetServerName("TestServer");
    app.serverName = "TestServer";
    app.userName = "ann";
    app.identityName = "ann";
    SetClientIdentifier("CLIENT");
    auto* created = new CRemoteServer("TestServer", "127.0.0.1", server.Port(), 5);
    created->SetResultWindow(window.GetSafeHwnd());
    contacted = std::make_unique<CContactedServer>(created);
    remote = created;
    service.AddServer(*remote);
    // The key is the same name that the server announces, the app holds and the remote server was
    // made with; a change to one has to be made in all of them.
    app.contactedServers["TestServer"] = contacted.get();
    SetContactsWindowOpen(false);
}

WorkerTest::~WorkerTest()
{
    // Order matters: the client side goes first, while the server can still answer. The pump after
    // Stop delivers what was posted during the shutdown while the window still exists, and the
    // queue is unset last because it is a member about to be destroyed. The plain pointer remote
    // is not used after contacted is reset.
    remote->Disconnect();
    contacted.reset();
    server.Stop();
    queue.Pump();
    SetMessageQueue(nullptr);
}

bool WorkerTest::ConnectAndOpen()
{
    if (!remote->Connect())
        return false;
    remote->OpenSession("ann");
    return remote->IsConnected() && remote->GetWorker()->IsConnected(false);
}

bool WorkerTest::WaitIdle(std::chrono::milliseconds limit)
{
    // An empty queue alone is not enough: an item taken from it may still be in work, and a set
    // event means the worker has yet to respond to a signal.
    return WaitUntil(
        [this] { return remote->GetQueue().IsEmpty() && !remote->IsBusy() && !remote->QueuedEvent().IsSet(); },
        limit);
}

namespace {

// A sanitizer build runs the worker several times slower: a bound set for
// the plain build (a download of hundreds of contacts in 60 s) would run out
// there with nothing wrong.
constexpr int kSlowdown = testenv::kSanitized ? 4 : 1;

}  // namespace

bool WorkerTest::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    // A limit of 60 s becomes 240 s in a sanitizer build. With a limit of 0 the condition is never
    // tried and the result is false.
    const auto deadline = std::chrono::steady_clock::now() + limit * kSlowdown;
    while (std::chrono::steady_clock::now() < deadline) {
        // Pumped before the test, since done may look at recorded messages, and again after
        // success, so that messages posted meanwhile are recorded when the caller goes on.
        queue.Pump();
        if (done()) {
            queue.Pump();
            return true;
        }
        if (WorkerExceptionFails()) {
            // TakeNew reports each exception once, while Count below still sees the old ones:
            // after one exception, later waits also end early unless their condition holds at once
            // or the recorder is cleared. It also moves the recorder's position past other
            // messages, which a test's own TakeNew will then not return.
            for (const std::string& text : window.TakeNew(WM_QD_WORKEREXCEPTION))
                ADD_FAILURE() << "a worker threw: " << text;
            if (window.Count(WM_QD_WORKEREXCEPTION) > 0)
                return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A worker that threw stays busy, and a wait for it runs out with no word
    // of why (a full disk, a store refused): the output says it.
    for (const ReceivedMessage& received : window.Received())
        if (received.message == WM_QD_WORKEREXCEPTION)
            std::fprintf(stderr, "A wait ran out after a worker threw: %s\n", received.text.c_str());
    return false;
}

int32_t WorkerTest::AddName(const std::string& user)
{
    return testobjects::AddPersonName(service, user, "TestServer");
}

CScheduleEvent* WorkerTest::NewEvent(std::initializer_list<int32_t> names, int64_t start, int64_t length,
                                     const std::string& title)
{
    return testobjects::NewEvent(service, names, start, length, title, true);
}

CContact* WorkerTest::AddContact(int32_t ownerID, int32_t revision)
{
    auto* contact = testobjects::NewContact(service, ownerID);
    // Set before the contact is added, so that it goes into the cache as one already in step with
    // the server at this revision, not as a local change to be sent.
    contact->Revision = revision;
    contact->Reconciled = RS_InStep;
    service.AddContact(*contact);
    return contact;
}

TAutoPtr<CScheduleEvent> WorkerTest::Cached(const std::string& uniqueID)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service.GetEventByUniqueID(uniqueID));
    return event;
}

CAlarm* WorkerTest::NewReminderOfEvent(const CScheduleEvent& event)
{
    auto* alarm = new CAlarm();
    alarm->AssociatedItemType = 1;
    alarm->AssociatedItemID = event.GetID();
    alarm->EventOccurance = event.GetInfo().GetStart();
    // The advance notice is the one a new CAlarm starts with. With a start of 10000 and a notice
    // of 600 the reminder is due at 9400.
    alarm->NextOccurance = event.GetInfo().GetStart() - alarm->AdvanceNotice;
    alarm->DisplayAlarm = 1;
    return alarm;
}

// eventID must name an event in the cache, as the reminder takes its id and start from it.
TAutoPtr<CAlarm> WorkerTest::StoreReminderOfEvent(const std::string& eventID)
{
    TAutoPtr<CScheduleEvent> event = Cached(eventID);
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(NewReminderOfEvent(*event));
    alarm->ApplyToDataService();
    return alarm;
}

void WorkerTest::EditEventHere(const std::string& uniqueID, const std::string& title)
{
    TAutoPtr<CScheduleEvent> event = Cached(uniqueID);
    // A failed ASSERT leaves only this method: the test is marked failed, but its caller carries
    // on.
    ASSERT_TRUE(event);
    event->GetInfo().SetTitle(title);
    SaveEventHere(*event);
}

// Saves and sends as a user's edit does: the full store first, then the mark that it is changed,
// and the send last, so that the change is in the cache before it is queued.
void WorkerTest::SaveEventHere(CScheduleEvent& event)
{
    worker::NoteNamedAgain(event);
    event.SetStoreMode(CScheduleEvent::SM_Full);
    service.UpdateEvent(event);
    service.SetEventReconciled(event, RS_Changed);
    event.SendPendingChange(true);
}

bool WorkerTest::DeleteEventHere(const std::string& uniqueID)
{
    TAutoPtr<CScheduleEvent> event = Cached(uniqueID);
    EXPECT_TRUE(event);
    return event && DeleteEventHere(*event);
}

// Returns true when a delete was set going. False means that the create had never gone out and was
// taken back, so the server has nothing to delete; the overload by id also gives false when the
// event is not cached.
bool WorkerTest::DeleteEventHere(CScheduleEvent& event)
{
    if (worker::RemoveCreateNeverSent(event))
        return false;
    // The event is stored as deleted rather than removed, so the cache still holds it when the
    // delete is sent.
    event.SetReconcileState(RS_Deleted);
    event.SetDeleted(true);
    event.SetStoreMode(CScheduleEvent::SM_Full);
    service.UpdateEvent(event);
    service.SetEventReconciled(event, RS_Deleted);
    event.SendPendingChange(true);
    return true;
}

std::string WorkerTest::EventTitleOn(const testserver::CTestServer& on, const std::string& uniqueID)
{
    constexpr size_t kTitleAt = 4 + 48;
    const auto stored = on.GetEvent(uniqueID);
    // The title is read from bytes 52 to 307, so at least 308 are needed; a missing or shorter
    // object gives an empty title. strnlen stops at 256 because a title that fills the field has
    // no ending zero.
    if (!stored || stored->bytes.size() < kTitleAt + 256)
        return {};
    const char* title = reinterpret_cast<const char*>(stored->bytes.data() + kTitleAt);
    return std::string(title, strnlen(title, 256));
}

void WorkerTest::PollAll(const TimeRange& range, const CIDList& names, bool force)
{
    remote->Poll(range, names, "ann", CIDList{}, force, false, false, false, window.GetSafeHwnd());
}

std::vector<uint8_t> AlarmReply(const std::string& uniqueID, int32_t revision, const std::string& eventID,
                                const std::vector<std::pair<std::string, int16_t>>& recipients, int64_t occurs,
                                int32_t advance)
{
    std::vector<uint8_t> bytes;
    wire::CWireWriter out(bytes);
    // The fields carry no tags, so their order and widths are all a reader has to go by. The due
    // time comes before the occurrence: for occurs 10000 and advance 600, 9400 is written and then
    // 10000.
    out.Int32(2).Int32(2).Int32(revision).Int64(occurs - advance).Int64(occurs);
    out.Byte(0).Byte(1).Byte(0).LongText("").Int32(advance).LongText(uniqueID);
    // The count precedes the recipients and must match the pairs written; an empty list writes 0
    // and no pairs.
    out.Int16(1).LongText(eventID).Int32(static_cast<int32_t>(recipients.size()));
    for (const auto& [text, type] : recipients)
        out.LongText(text).Int16(type);
    out.Int64(kDay);
    for (int i = 0; i < 2; ++i) {
        CScheduleName name;
        name.SetUser(CUser("ann", "TestServer"));
        name.SetKind(CScheduleName::kKindPerson);
        MemoryArchive archive;
        CQDStream stream(&archive);
        name.WriteEx(stream, 1);  // the long form
        out.Raw(archive.Detach());
    }
    out.Int16(0);
    return bytes;
}
