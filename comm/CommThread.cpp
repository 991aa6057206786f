// The worker's thread, its sockets, the exchange wrapper, the request
// dispatch and the synchronous calls of the user-interface thread.
#include "comm/CommThread.h"

#include <malloc.h>
#include <mutex>

#include "cache/ScheduleServer.h"
#include "comm/CommStrings.h"
#include "comm/Requests.h"
#include "comm/RequestQueue.h"
#include "comm/WorkerHelpers.h"
#include "comm/WorkerMessages.h"
#include "model/Quendra.h"
#include "model/SequenceNumber.h"
#include "platform/Prompt.h"

namespace {

// Guards g_clientID, a string that can't be read and assigned atomically. The other values here
// are single flags or numbers, so atomics are enough for them.
std::mutex g_clientIDLock;
std::string g_clientID;
std::atomic<bool> g_contactsWindowOpen{false};
std::atomic<bool> g_findOpenTimeOpen{false};
std::atomic<int32_t> g_lockedContact{0};
std::atomic<bool> g_contactDownloadComplete{false};
std::atomic<uint32_t> g_threadSerial{0};

}  // namespace

void SetClientIdentifier(const std::string& id)
{
    std::lock_guard<std::mutex> guard(g_clientIDLock);
    g_clientID = id;
}

// Returns a copy made under the lock, so the caller's string stays valid when SetClientIdentifier
// replaces the original. Call and Hello fetch it afresh for each exchange, so a change takes
// effect with the next command.
std::string GetClientIdentifier()
{
    std::lock_guard<std::mutex> guard(g_clientIDLock);
    return g_clientID;
}

void SetContactsWindowOpen(bool open)
{
    g_contactsWindowOpen.store(open);
}

bool IsContactsWindowOpen()
{
    return g_contactsWindowOpen.load();
}

void SetFindOpenTimeDialogOpen(bool open)
{
    g_findOpenTimeOpen.store(open);
}

bool IsFindOpenTimeDialogOpen()
{
    return g_findOpenTimeOpen.load();
}

void SetLockedContactID(int32_t contactID)
{
    g_lockedContact.store(contactID);
}

int32_t GetLockedContactID()
{
    return g_lockedContact.load();
}

void SetContactDownloadComplete(bool complete)
{
    g_contactDownloadComplete.store(complete);
}

bool IsContactDownloadComplete()
{
    return g_contactDownloadComplete.load();
}

// ---- status scopes ----

CStatusTextScope::CStatusTextScope(uint32_t stringID, bool wait) : m_key(NextSequenceNumber()), m_wait(wait)
{
    // Without an application object there is no status line to write to, and the scope does
    // nothing. The destructor makes the same test.
    if (CQuendra* app = GetQuendraApp()) {
        if (m_wait)
            app->BeginWaitCursor();
        const std::string text = CommString(stringID);
        app->SetStatusMessage(m_key, &text);
    }
}

CStatusTextScope::~CStatusTextScope()
{
    if (CQuendra* app = GetQuendraApp()) {
        // A null text under the key taken in the constructor withdraws this scope's message. As
        // the key comes from a sequence number, nested scopes don't remove each other's text.
        app->SetStatusMessage(m_key, nullptr);
        if (m_wait)
            app->EndWaitCursor();
    }
}

// Worker-side counterpart of CStatusTextScope: it posts to the result window instead of calling
// the application object from this thread. The key travels in wParam and the string in lParam.
CWorkerStatusScope::CWorkerStatusScope(CCommThread& worker, uint32_t message, uint32_t stringID)
    : m_worker(worker), m_message(message), m_key(NextSequenceNumber())
{
    m_worker.Post(kNoWindow, m_message, m_key, stringID);
}

CWorkerStatusScope::~CWorkerStatusScope()
{
    // The same message and key with string 0 marks the end of the status that the constructor
    // announced.
    m_worker.Post(kNoWindow, m_message, m_key, 0);
}

// ---- sockets ----

CCommSocket::CCommSocket(CCommThread& worker, std::string host, int32_t port, uint32_t timeout)
    : CQDPClientSocket(std::move(host), port, timeout), m_worker(worker)
{
}

CCommSocket::~CCommSocket() = default;

// Turns a stop request into a dropped connection: once the worker is stopping, the socket is
// marked unconnected from inside its own idle hook, so a wait in progress needn't run to its
// timeout.
void CCommSocket::OnIdle()
{
    if (m_worker.IsStopping())
        SetConnected(false);
}

// Wakes a thread that is still blocked in WaitForConnect before closing the socket; otherwise it
// would go on waiting for a connect that can no longer finish.
int CCommSocket::Disconnect()
{
    if (IsConnectPending())
        m_connectDone.Set();
    return CQDPClientSocket::Disconnect();
}

// Blocks until SignalConnect or Disconnect sets the event. OnConnected runs in both cases, so its
// event means that the attempt is over, not that it succeeded; whoever waits for it must test
// IsConnected afterwards, as Run does.
int CCommSocket::WaitForConnect()
{
    SetConnectPending(true);
    m_connectDone.Wait();
    SetConnectPending(false);
    OnConnected();
    return 0;
}

void CCommSocket::SignalConnect()
{
    m_connectDone.Set();
}

void CCommSocket::HandleConnect()
{
    OnConnected();
}

void CSystemSocket::OnIdle()
{
    CCommSocket::OnIdle();
    // A synchronous call of the window thread keeps its windows painted; on
    // the worker (the hello) there is nothing to paint.
    DeliverPendingPaint();
}

void CSystemSocket::OnConnected()
{
    m_worker.SystemConnectEvent().Set();
}

void CRequestSocket::OnIdle()
{
    CCommSocket::OnIdle();
    // Gives up the processor for a millisecond per idle call, so that waiting for a slow reply
    // doesn't become a busy loop. The system socket leaves this out because it may be serving the
    // window thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CRequestSocket::OnConnected()
{
    m_worker.RequestConnectEvent().Set();
}

// ---- the worker ----

CCommThread::CCommThread(CRemoteServer& server, HWND resultWindow)
    : m_server(server), m_serial(g_threadSerial.fetch_add(1) + 1), m_resultWindow(resultWindow)
{
    // Both sockets are created here unconnected. Run connects the system one, while the request
    // one waits for OpenSession.
    m_systemSocket = std::make_unique<CSystemSocket>(*this, server.GetAddress(), server.GetPort(), server.GetTimeout());
    m_requestSocket =
        std::make_unique<CRequestSocket>(*this, server.GetAddress(), server.GetPort(), server.GetTimeout());
}

// The order matters: the stop flag lets the thread leave its waits on the sockets, Join waits
// until it is gone, and only then are the sockets freed, since Run uses both up to its end.
CCommThread::~CCommThread()
{
    SetStopping();
    Join();
    m_requestSocket.reset();
    m_systemSocket.reset();
}

void CCommThread::Start()
{
    m_thread = std::thread([this] { Run(); });
}

// Does nothing if the thread was never started or is already joined. It also returns at once when
// called on the worker itself, because a thread can't join itself.
void CCommThread::Join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

// With systemOnly the request connection is ignored. That matters between the hello and the
// opening of a session, when the system connection alone is up.
bool CCommThread::IsConnected(bool systemOnly) const
{
    if (systemOnly)
        return m_systemSocket->IsConnected();
    return m_systemSocket->IsConnected() && m_requestSocket->IsConnected();
}

CQDPSocket& CCommThread::Socket(Connection connection)
{
    if (connection == SystemConnection)
        return *m_systemSocket;
    return *m_requestSocket;
}

// Gives a view into the connection's area, not a copy. It shows the reply of the last successful
// Call there, and the next exchange or a failed Call replaces or clears it, so decode it before
// calling again.
wire::BodyView CCommThread::ReplyBody(Connection connection) const
{
    return connection == SystemConnection ? m_systemArea.Body() : m_requestArea.Body();
}

// kNoWindow as the target stands for the worker's own result window. The payload's ownership moves
// into the message.
void CCommThread::Post(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                       std::unique_ptr<MessagePayload> payload)
{
    PostMessage(window != kNoWindow ? window : m_resultWindow, message, wParam, lParam, std::move(payload));
}

namespace {

// Looks the main window up at the time of posting, and falls back to the given window while there
// is no application object or main window.
HWND MainWindow(HWND fallback)
{
    CQuendra* app = GetQuendraApp();
    const HWND main = app != nullptr ? app->GetMainWindowHandle() : kNoWindow;
    return main != kNoWindow ? main : fallback;
}

}  // namespace

// Marks the worker as stopping and posts the loss at most once: exchange returns the old value, so
// a second failure, or one after a requested stop, finds true and stays silent. The flag is set
// even while the user disconnects; only the message is held back then.
void CCommThread::ReportConnectionLost()
{
    // A connection given up while the user disconnects is no loss to report.
    if (!m_stopping.exchange(true) && !m_server.IsDisconnecting())
        Post(kNoWindow, WM_QD_CONNECTIONLOST, static_cast<WPARAM>(m_server.GetID()), m_serial);
}

// Shows the user a text for a server error code. Codes without a text of their own, including the
// 0 that Hello uses for a general protocol failure, go to the default text, which displays the
// number.
void CCommThread::ReportServerError(int32_t code)
{
    const std::string name = DisplayName();
    switch (code) {
    case 1:
        AfxMessageBox(FormatCommString(9, {name, name, name}), MB_ICONEXCLAMATION);
        break;
    case 3000:
        AfxMessageBox(FormatCommString(33350, {name}), MB_ICONSTOP);
        break;
    case 4000:
        AfxMessageBox(FormatCommString(33351, {name, name}), MB_ICONSTOP);
        break;
    default:
        AfxMessageBox(FormatCommString(33534, {code}), MB_ICONSTOP);
        break;
    }
}

// Runs one exchange and turns its exceptions into a result. On true the reply stays in the
// connection's area for ReplyBody; on false the area is empty and the failure has been dealt with
// here, so callers needn't report it again.
bool CCommThread::Call(Connection connection, const wire::Command& command, std::span<const uint8_t> body,
                       uint32_t sendTimeout, uint32_t receiveTimeout, bool* tooLarge)
{
    try {
        Area(connection).Exchange(Socket(connection), command, body, GetClientIdentifier(), sendTimeout,
                                  receiveTimeout);
        return true;
    } catch (const CReplyTooLarge&) {
        if (tooLarge != nullptr) {
            // The caller asks for less; the connection is still in step.
            *tooLarge = true;
            Area(connection).Clear();
            return false;
        }
        // A caller that passed no tooLarge flag can't ask for less, so the oversized reply counts
        // as a lost connection.
        ReportConnectionLost();
    } catch (const CServerError& error) {
        ReportServerError(error.Code());
        // A failed close isn't reported as a loss, since the session is being given up anyway. The
        // server's error text above is still shown.
        if (command.number != wire::kCloseSession.number)
            ReportConnectionLost();
    } catch (const CProtocolError&) {
        if (command.number != wire::kCloseSession.number)
            ReportConnectionLost();
    }
    Area(connection).Clear();
    return false;
}

// Introduces the client on the system connection and takes the server's name and e-mail setting
// from the reply. It calls Exchange directly rather than through Call, because here a bad reply
// mark has to be told apart from other protocol failures.
bool CCommThread::Hello()
{
    int32_t code = 0;
    try {
        m_systemArea.Exchange(*m_systemSocket, wire::kHello, wire::HelloBody(), GetClientIdentifier());
        const wire::HelloReply hello = wire::DecodeHello(m_systemArea.Body());
        // An empty name in the reply leaves the name the server object already has.
        if (!hello.serverName.empty())
            m_server.SetName(hello.serverName);
        m_server.SetEmailConfigured(hello.emailConfigured);
        return true;
    } catch (const CServerError& error) {
        code = error.Code();
    } catch (const CBadReplyMark&) {
        // Reported with the text for server error 1, as if the server had sent that code.
        code = 1;
    } catch (const CProtocolError&) {
        code = 0;
    }
    ReportServerError(code);
    ReportConnectionLost();
    return false;
}

int CCommThread::Run()
{
    // Disconnect waits for this thread on the window thread: a question
    // handed over there gives up once the worker is told to stop.
    CPromptGiveUpScope giveUp([this] { return IsStopping(); });
    // The result is 1 if the worker never got past connect and hello, and 2 if it left the loop
    // through the stop event.
    int exitCode = 1;
    m_systemSocket->Connect(true);
    // Connect(true) doesn't settle the outcome by itself; this event is set when the attempt ends,
    // with or without a connection.
    m_systemConnect.Wait();
    // Without a hello nothing else may be sent: a failed one ends the worker
    // as a failed connect does, whatever state it left the socket in.
    if (m_systemSocket->IsConnected() && Hello()) {
        // Set before ConnectDoneEvent is signalled, so a thread released by that event already
        // finds the hello marked as done. It also tells the end of Run that the event needn't be
        // set again.
        m_helloDone.store(true);
        Post(kNoWindow, WM_QD_CONNECTED, static_cast<WPARAM>(m_server.GetID()), m_serial);
        m_server.ConnectDoneEvent().Set();
        for (;;) {
            // Returns the index of the event in the list: 0 for stop, 1 for queued requests. Any
            // other value just leads to another wait.
            const int which = CSyncEvent::WaitForAny({&m_server.StopEvent(), &m_server.QueuedEvent()});
            if (which == 0) {
                exitCode = 2;
                break;
            }
            if (which != 1)
                continue;
            m_server.SetBusy(true);
            try {
                ProcessRequests();
                m_server.SetBusy(false);
            } catch (const std::exception& error) {
                // The main frame ends the program on this message.
                Post(kNoWindow, WM_QD_WORKEREXCEPTION, 1, 0, std::make_unique<CTextPayload>(error.what()));
            }
        }
    }
    m_requestSocket->Disconnect();
    m_systemSocket->Disconnect();
    Post(kNoWindow, WM_QD_WORKERENDED, static_cast<WPARAM>(m_server.GetID()), m_serial);
    // When connect or hello failed, nobody has signalled this event yet, and a thread waiting for
    // the connect would hang without it.
    if (!m_helloDone.load())
        m_server.ConnectDoneEvent().Set();
    // Comes last, after the sockets are closed and the final message is posted, so a thread
    // waiting for it finds that work finished.
    m_server.ThreadEndedEvent().Set();
    return exitCode;
}

// Empties the queue one request at a time and returns to the wait in Run. The conditions are
// tested before each Pop, so a request that can't be sent yet stays in the queue instead of being
// taken out and lost.
void CCommThread::ProcessRequests()
{
    for (;;) {
        if (!m_systemSocket->IsConnected() || IsStopping())
            return;
        // Every request goes over the request connection, which opening the
        // session connects: until then requests stay queued (the opening
        // signals the queue again).
        if (!m_server.IsSessionOpen() || !m_requestSocket->IsConnected())
            return;
        GiveBackContactLocks();
        std::unique_ptr<CQueueRequest> request = m_server.GetQueue().Pop();
        if (!request) {
            // Nothing more to do: what the requests loaded and freed (a first
            // download's thousands of objects, in this thread's own heap)
            // goes back to the system rather than staying with an idle worker.
            worker::Service().ReleaseThreadCaches();
            // Follows the release of the thread caches, since malloc_trim can return only memory
            // that has already been freed to the heap.
            malloc_trim(0);
            return;
        }
        ProcessRequest(*request);
    }
}

// Maps the request type to the call that carries it out and posts the outcome. The casts to
// references throw std::bad_cast if type and class don't match, which Run catches and posts as a
// worker exception.
void CCommThread::ProcessRequest(CQueueRequest& request)
{
    const WPARAM serverID = static_cast<WPARAM>(m_server.GetID());
    auto postToMain = [&](uint32_t message, const std::string& uniqueID) {
        PostMessage(MainWindow(m_resultWindow), message, 0, static_cast<LPARAM>(serverID),
                    std::make_unique<CUniqueIDPayload>(uniqueID));
    };
    switch (request.GetType()) {
    case RK_Poll: {
        auto& poll = dynamic_cast<CRequestPoll&>(request);
        // The comparison of change serials comes first and decides whether the larger PollChanges
        // is needed at all.
        if (CheckChangeSerials(poll.GetForceCompare(), poll.GetKinds()))
            PollChanges(poll.GetRange(), poll.GetIDs(), poll.GetIdentity(), poll.GetSecondIDs(), poll.GetFlag(1),
                        poll.GetFlag(2), poll.GetFlag(3));
        break;
    }
    case RK_CreateEvent:
    case RK_UpdateEvent: {
        const std::string& uniqueID = dynamic_cast<CRequestSendEvent&>(request).GetUniqueID();
        const int32_t result = SendEvent(uniqueID);
        // Result codes mean different things by kind of object: 2000 is a refused ID for an event,
        // but a rejected contact and a refused alarm further down. Other values post nothing here.
        if (result == 2000)
            postToMain(WM_QD_EVENTIDREFUSED, uniqueID);
        else if (result == 3000)
            postToMain(WM_QD_EVENTREJECTED, uniqueID);
        break;
    }
    case RK_DeleteEvent:
        SendDeleteEvent(dynamic_cast<CRequestSendDeleteEvent&>(request).GetUniqueID());
        break;
    case RK_SendNotifications:
        SendPendingNotifications();
        break;
    case RK_SendContactAddress: {
        auto& send = dynamic_cast<CRequestSendContactAddress&>(request);
        SendContactAddress(send.GetIdentity(), send.GetAddress());
        break;
    }
    case RK_GetEventSummary: {
        auto& summary = dynamic_cast<CRequestGetEventSummary&>(request);
        GetEventSummary(summary.GetRange(), summary.GetIDs());
        // Posted whatever GetEventSummary achieved, so the window that asked learns that the
        // request is finished.
        Post(summary.GetResultWindow(), WM_QD_EVENTSUMMARYDONE, 0, 0);
        break;
    }
    case RK_CreateContact:
    case RK_UpdateContact: {
        const std::string& uniqueID = dynamic_cast<CRequestSendContact&>(request).GetUniqueID();
        const int32_t result = SendContact(uniqueID);
        if (result == 1000)
            postToMain(WM_QD_CONTACTIDREFUSED, uniqueID);
        else if (result == 2000)
            postToMain(WM_QD_CONTACTREJECTED, uniqueID);
        break;
    }
    case RK_DeleteContact:
        SendDeleteContact(dynamic_cast<CRequestSendDeleteContact&>(request).GetUniqueID());
        break;
    case RK_GetContactSummary:
        GetContactSummary(dynamic_cast<CRequestGetContactSummary&>(request).GetIDs());
        break;
    case RK_ChangePassword: {
        auto& change = dynamic_cast<CRequestChangePassword&>(request);
        ChangePassword(change.GetIdentity(), change.GetPassword());
        break;
    }
    case RK_FindEvents: {
        auto& find = dynamic_cast<CRequestDoFindEvents&>(request);
        CFoundEventReturn found;
        FindEvents(find, found);
        // The same search answers two kinds of caller: one gets the bare list of IDs, the other
        // the full results together with the search text they belong to.
        if (find.GetIDsOnly()) {
            auto ids = std::make_unique<CIDListPayload>();
            ids->ids = std::move(found.ids);
            Post(find.GetResultWindow(), WM_QD_FOUNDCONTACTIDS, 0, 0, std::move(ids));
        } else {
            auto results = std::make_unique<CFindResultsPayload>();
            results->searchText = find.GetCriteria().text;
            results->found = std::move(found);
            Post(find.GetResultWindow(), WM_QD_FINDRESULTS, 0, 0, std::move(results));
        }
        break;
    }
    case RK_GetNextAvailableTime: {
        // If the dialog was closed while the request sat in the queue, the request is dropped
        // without asking the server.
        if (!IsFindOpenTimeDialogOpen())
            break;
        auto& next = dynamic_cast<CRequestGetNextAvailableTime&>(request);
        auto result = std::make_unique<NextAvailableTimeResult>();
        result->serverName = m_server.GetName();
        const bool ok = GetNextAvailableTime(next.GetQuery(), next.GetIDs(), *result);
        // Sent on failure too, with lParam 0 instead of 1, so the receiver must check it before
        // using the result.
        Post(next.GetResultWindow(), WM_QD_NEXTTIMERESULT, 0, ok ? 1 : 0, std::move(result));
        break;
    }
    case RK_CreateAlarm:
    case RK_UpdateAlarm: {
        const std::string& uniqueID = dynamic_cast<CRequestSendAlarm&>(request).GetUniqueID();
        // The pointer form of the cast gives null for a create request, which has no edited flag;
        // SendAlarm then gets false.
        const auto* update = dynamic_cast<CRequestSendUpdateAlarm*>(&request);
        const int32_t result = SendAlarm(uniqueID, update != nullptr && update->GetEdited());
        if (result == 1000)
            postToMain(WM_QD_ALARMEXISTS, uniqueID);
        else if (result == 2000)
            postToMain(WM_QD_ALARMREFUSED, uniqueID);
        else if (result == 3000)
            postToMain(WM_QD_ALARMREJECTED, uniqueID);
        break;
    }
    case RK_DeleteAlarm: {
        auto& send = dynamic_cast<CRequestSendDeleteAlarm&>(request);
        SendDeleteAlarm(send.GetUniqueID(), send.GetFlag());
        break;
    }
    default:
        break;
    }
}

// ---- synchronous calls ----

bool CCommThread::OpenSession(const std::string& sessionName)
{
    CStatusTextScope status(33001);
    // Connects only what is missing. With the request connection up and a session already open, a
    // further session goes straight to the open command over the existing connections.
    if (!(m_requestSocket->IsConnected() && m_server.IsSessionOpen())) {
        if (!m_systemSocket->IsConnected() && m_systemSocket->Connect(false) != 0) {
            ReportConnectionLost();
            return false;
        }
        // Connected here, not in Run, and a result other than 0 means failure. The worker leaves
        // its queue alone until this connection is up and the session is marked open.
        if (!m_requestSocket->IsConnected() && m_requestSocket->Connect(false) != 0) {
            ReportConnectionLost();
            return false;
        }
    }
    if (!Call(SystemConnection, wire::kOpenSession, wire::SessionBody(sessionName)))
        return false;
    // Must precede the event below: a worker woken first would find the session closed, return to
    // its wait and leave the queued requests lying there.
    m_server.SetSessionOpen(true);
    // Requests queued before the session opened wait for this.
    m_server.QueuedEvent().Set();
    return true;
}

void CCommThread::CloseSession(const std::string& sessionName, bool lastSession)
{
    CStatusTextScope status(33002);
    // The result is ignored on purpose: the session counts as closed for the client even if the
    // server could not be told.
    Call(SystemConnection, wire::kCloseSession, wire::SessionBody(sessionName));
    // Other sessions still open keep the connections they run over.
    if (!lastSession)
        return;
    m_systemSocket->Disconnect();
    // The request connection belongs to the worker, which may be inside an
    // exchange on it: it gives that up and closes the socket itself.
    m_requestSocket->SetConnected(false);
    m_server.SetSessionOpen(false);
}

// Sends an empty command on the system connection. No result is returned, as Call itself reports a
// lost connection when the exchange fails.
void CCommThread::Heartbeat()
{
    Call(SystemConnection, wire::kHeartbeat, {});
}
