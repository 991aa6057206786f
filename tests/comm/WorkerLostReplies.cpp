// Every change of an event or contact, with its reply delivered or lost
// (before or after the server carried it out) and the user acting while the
// server is away: once it is back, the server, the cache and the user's last
// action agree, and nobody was asked about a change that was our own.
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "cache/ContactRemoval.h"
#include "cache/OLEDBImpl.h"
#include "comm/CommThread.h"
#include "comm/SyncEvent.h"
#include "comm/Wire.h"
#include "comm/WorkerMessages.h"
#include "model/Contact.h"
#include "model/QDStream.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Archive.h"
#include "platform/TextEncoding.h"
#include "platform/db/DataSource.h"
#include "settings/Settings.h"
#include "tests/comm/support/EarlierBuildCache.h"
#include "tests/comm/support/KillAtWrite.h"
#include "tests/comm/support/SyncFixture.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/TimeUnits.h"

namespace {

using testserver::Fault;

enum class Kind { Event, Contact };
enum class Change { Create, Update, Delete };
enum class Reply { Delivered, LostBefore, LostAfter, ReadBackLost };
enum class Meanwhile { Nothing, Edit, Delete, Restart, RestartAndDelete };

// A case's part by name: the names of its kind's values in their order.
template <class Value>
const char* LostReplyCaseName(Value value, std::initializer_list<const char*> names)
{
    return names.begin()[static_cast<size_t>(value)];
}

const char* Name(Kind kind) { return kind == Kind::Event ? "event" : "contact"; }
const char* Name(Change change) { return LostReplyCaseName(change, {"create", "update", "delete"}); }
const char* Name(Reply reply)
{
    return LostReplyCaseName(reply, {"reply delivered", "lost before it was stored", "lost after it was stored",
                                     "reply delivered, the copy read back after it lost"});
}
const char* Name(Meanwhile meanwhile)
{
    return LostReplyCaseName(meanwhile, {"nothing meanwhile", "an edit meanwhile", "a delete meanwhile",
                                         "a restart meanwhile", "a restart, then a delete"});
}

std::string UserOf(const CScheduleName* name) { return name != nullptr ? name->GetUser().GetName() : std::string(); }

class LostReplyTest : public SyncTest {
protected:
    int32_t Command(Kind kind, Change change) const
    {
        const int32_t first = kind == Kind::Event ? 8 : 24;
        return first + static_cast<int32_t>(change);
    }

    // A new object of ann, stored as the user's create (not yet sent).
    std::string CreateHere(Kind kind, const std::string& text)
    {
        if (kind == Kind::Event)
            return StoreCreateHere({ann}, text, kDay,
                                   [](CScheduleEvent& event) { event.GetInfo().SetCustom1(kAccented[0]); });
        TAutoPtr<CContact> contact;
        contact.Reset(testobjects::NewContact(service, ann));
        contact->FirstName = text;
        contact->City = kAccented[1];
        service.AddContact(*contact);
        return contact->UniqueID;
    }

    void Send(Kind kind, const std::string& id)
    {
        if (kind == Kind::Event) {
            TAutoPtr<CScheduleEvent> event = Cached(id);
            ASSERT_TRUE(event);
            event->SendPendingChange(true);
        } else {
            TAutoPtr<CContact> contact = CachedContact(id);
            ASSERT_TRUE(contact);
            contact->SendPendingChange();
        }
    }

    // The user's edit: stored as changed (a create not yet confirmed stays a
    // create) and queued.
    void EditHere(Kind kind, const std::string& id, const std::string& text)
    {
        if (kind == Kind::Event) {
            EditEventHere(id, text);
            return;
        }
        ASSERT_NO_FATAL_FAILURE(SaveContactEditHere(id, text));
        CachedContact(id)->SendPendingChange();
    }

    // The user's delete, by the windows' rule: a create that was never sent
    // leaves at once; one that may be on the server is kept as a delete.
    void DeleteHere(Kind kind, const std::string& id)
    {
        if (kind == Kind::Event) {
            DeleteEventHere(id);
            return;
        }
        TAutoPtr<CContact> contact = CachedContact(id);
        ASSERT_TRUE(contact);
        DeleteContactHere(*contact);
    }

    // The same of the instance read (as the window holds it).
    void DeleteContactHere(CContact& contact)
    {
        if (RemoveContactCreateNeverSent(service, contact))
            return;
        contact.Reconciled = RS_Deleted;
        service.SetContactReconciled(contact, RS_Deleted);
        contact.SendPendingChange();
    }

    // The text of the server's copy: the event's title, the contact's first
    // name.
    std::string ServerText(Kind kind, const std::string& id)
    {
        if (kind == Kind::Event) {
            const auto stored = server.GetEvent(id);
            if (!stored || stored->bytes.size() < kEventTitleAt + 256)
                return {};
            const char* title = reinterpret_cast<const char*>(stored->bytes.data() + kEventTitleAt);
            return std::string(title, strnlen(title, 256));
        }
        const auto stored = server.GetContact(id);
        return stored ? wire::CWireReader(stored->bytes, 12).LongText(100) : std::string();
    }
    static constexpr size_t kEventTitleAt = 4 + 48;

    // A text beyond ASCII that no case changes: an event's first custom
    // field, a contact's city.
    static constexpr const char* kAccented[] = {"Caf\xC3\xA9", "Z\xC3\xBCrich"};

    std::string ServerAccented(Kind kind, const std::string& id)
    {
        const auto stored = kind == Kind::Event ? server.GetEvent(id) : server.GetContact(id);
        if (!stored)
            return {};
        MemoryArchive archive(stored->bytes.data(), stored->bytes.size());
        CQDStream stream(&archive);
        if (kind == Kind::Event) {
            TAutoPtr<CScheduleEvent> event;
            event.Reset(new CScheduleEvent(CScheduleEventInfo::ToBeRead()));
            event->Read(stream);
            return event->GetInfo().GetCustom1();
        }
        TAutoPtr<CContact> contact;
        contact.Reset(new CContact());
        contact->Read(stream);
        return contact->City;
    }

    std::string CachedAccented(Kind kind, const std::string& id)
    {
        if (kind == Kind::Event) {
            TAutoPtr<CScheduleEvent> event = Cached(id);
            return event ? event->GetInfo().GetCustom1() : std::string();
        }
        TAutoPtr<CContact> contact = CachedContact(id);
        return contact ? contact->City : std::string();
    }

    // The program starts on the cache as a build that stored texts as UTF-8
    // left it: the object in step, its accented text in those bytes.
    void StartOnEarlierBuildsCache(Kind kind, const std::string& id)
    {
        const std::string earlier = TextFromWindows1252(kAccented[kind == Kind::Contact]);
        if (kind == Kind::Event) {
            TAutoPtr<CScheduleEvent> event = Cached(id);
            ASSERT_TRUE(event);
            event->GetInfo().SetCustom1(earlier);
            event->SetStoreMode(CScheduleEvent::SM_FullSilent);
            service.UpdateEvent(*event);
        } else {
            TAutoPtr<CContact> contact = CachedContact(id);
            ASSERT_TRUE(contact);
            contact->City = earlier;
            contact->UpdateMode = CContact::UM_FullQuiet;
            service.UpdateContact(*contact);
        }
        StartOnFileMarked(0);
    }

    // The program starts again on the cache file, its application id set to
    // what an earlier build left there.
    void StartOnFileMarked(int32_t applicationID) { ASSERT_TRUE(StartOnEarlierBuildsFile(service, cache.Path(), applicationID)); }

    // The worker's requests are done, or a failed write ended the one in
    // hand where it was.
    bool RequestsEnded()
    {
        return window.Count(WM_QD_WORKEREXCEPTION) > 0 || AllIdle();
    }

    // Only the file is left of the ended run: the next start opens it with
    // nothing queued or in hand.
    void StartAgainOnTheFile()
    {
        window.Clear();
        SyncTest::StartAgainOnTheFile();
    }

    size_t ServerCount(Kind kind) { return kind == Kind::Event ? server.EventCount() : server.ContactIDs().size(); }

    // Reconnects, sends what the cache holds unsent and polls, as the
    // application does after a connection comes back.
    void Reconnect()
    {
        ASSERT_TRUE(ConnectAndOpen());
        service.SendUnreconciledEvents();
        service.SendUnreconciledContacts();
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(PollAndWait());
        CIDList owners{ann};
        for (int32_t owner : contactOwners)
            owners.Add(owner);
        remote->GetContactSummary(owners, window.GetSafeHwnd());
        ASSERT_TRUE(WaitIdle());
    }

    // The end of a case: no id refused, the object on the server and in the
    // cache, in step with the text last, or on neither side; no lock left and
    // nothing recorded as travelling.
    void ExpectEnd(Kind kind, const std::string& id, bool exists, const std::string& last)
    {
        EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 0u);
        EXPECT_EQ(window.Count(WM_QD_CONTACTIDREFUSED), 0u);
        EXPECT_EQ(ServerCount(kind), exists ? 1u : 0u);
        if (kind == Kind::Event) {
            service.ClearEventCache();
            TAutoPtr<CScheduleEvent> here = Cached(id);
            EXPECT_EQ(static_cast<bool>(here), exists);
            if (exists && here) {
                EXPECT_EQ(ServerText(kind, id), last);
                EXPECT_EQ(here->GetInfo().GetTitle(), last);
                EXPECT_EQ(here->GetReconcileState(), RS_InStep);
                EXPECT_EQ(here->GetInfo().GetRevision(), server.GetEvent(id)->revision);
            }
        } else {
            service.ClearContactCache();
            TAutoPtr<CContact> here = CachedContact(id);
            EXPECT_EQ(static_cast<bool>(here), exists);
            if (exists && here) {
                EXPECT_EQ(ServerText(kind, id), last);
                EXPECT_EQ(here->FirstName, last);
                EXPECT_EQ(here->Reconciled, RS_InStep);
                EXPECT_EQ(here->Revision, server.GetContact(id)->revision);
                EXPECT_EQ(UserOf(here->GetOwner()), server.GetContact(id)->owner);
            }
            EXPECT_FALSE(server.GetLock(id));
            EXPECT_EQ(server.UnlockedChangesRefused(), 0);
        }
        EXPECT_FALSE(service.HasChangesSent(kind == Kind::Event ? DBOT_Event : DBOT_Contact, id));
    }

    // A contact made here and sent, then transferred to the name, the
    // transfer's request meeting the fault where one is given; the
    // connection ends after it.
    void CreateAndTransfer(int32_t to, const std::optional<Fault>& fault, std::string& id)
    {
        ASSERT_TRUE(ConnectAndOpen());
        id = CreateHere(Kind::Contact, "First");
        Send(Kind::Contact, id);
        ASSERT_TRUE(WaitIdle());
        ASSERT_NO_FATAL_FAILURE(Transfer(id, to, fault));
    }

    // Our transfer of the contact to the name, as above, once connected.
    void Transfer(const std::string& id, int32_t to, const std::optional<Fault>& fault)
    {
        if (fault)
            server.SetFault(45, *fault);
        CIDList ids;
        ids.Add(CachedContact(id)->GetID());
        remote->TransferContacts(ids, to);
        ASSERT_TRUE(EndSend(fault.has_value()));
        ASSERT_TRUE(WaitUntil([&] { return !server.GetLock(id); }));
    }

    // Ann's other computer moves the server's copy to the name.
    bool OthersTransfer(const std::string& id, CScheduleName* to)
    {
        return server.ChangeContact(id, [&](CContact& contact) {
            contact.SetOwner(to);
            contact.OwnerChangedOn = contact.LastModified + 60;
        });
    }

    // A contact made here and answered, then edited by another user to
    // "Other"; connected.
    void CreateThenOthersEdit(CScheduleName& by, std::string& id)
    {
        ASSERT_TRUE(ConnectAndOpen());
        id = CreateHere(Kind::Contact, "First");
        Send(Kind::Contact, id);
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(server.ChangeContact(id, [&](CContact& contact) {
            contact.FirstName = "Other";
            contact.LastModified += 60;
            contact.SetModifier(&by);
        }));
    }

    // The contacts window open, bob's contacts listed beside ann's; bob's
    // name, held.
    TAutoPtr<CScheduleName> ShowBobsContacts()
    {
        SetContactsWindowOpen(true);
        TAutoPtr<CScheduleName> bob = HeldName(AddName("bob"));
        contactOwners.Add(bob->GetID());
        return bob;
    }

    // An edit of the contact saved here and not yet sent.
    void SaveContactEditHere(const std::string& id, const std::string& firstName)
    {
        TAutoPtr<CContact> contact = CachedContact(id);
        ASSERT_TRUE(contact);
        contact->FirstName = firstName;
        contact->UpdateMode = CContact::UM_Full;
        service.UpdateContact(*contact);
        service.SetContactReconciled(*contact, RS_Changed);
    }

    // Whatever a case left goes.
    void EndCase(Kind kind, const std::string& id)
    {
        remote->Disconnect();
        if (kind == Kind::Event)
            server.RemoveEvent(id);
        else
            server.RemoveContact(id);
        window.Clear();
    }

    ScopedTimeZone zone{"America/New_York"};
    // Further owners whose contacts the contacts window shows.
    CIDList contactOwners;
};

TEST_F(LostReplyTest, TheServerAndTheCacheEndAsTheUserLastLeftThem)
{
    SetContactsWindowOpen(true);
    // The server keeps a lock past its connection: a lock a case leaves
    // shows however soon the reconnect follows the loss.
    server.SetLocksOutliveConnections(true);
    for (Kind kind : {Kind::Event, Kind::Contact})
        for (Change change : {Change::Create, Change::Update, Change::Delete})
            for (Reply reply : {Reply::Delivered, Reply::LostBefore, Reply::LostAfter, Reply::ReadBackLost})
                for (Meanwhile meanwhile : {Meanwhile::Nothing, Meanwhile::Edit, Meanwhile::Delete, Meanwhile::Restart,
                                            Meanwhile::RestartAndDelete}) {
                    // Nothing is left to edit or delete after a delete; only
                    // a create's answer lacks the revision, which is read.
                    if (change == Change::Delete && meanwhile != Meanwhile::Nothing && meanwhile != Meanwhile::Restart)
                        continue;
                    if (reply == Reply::ReadBackLost && change != Change::Create)
                        continue;
                    SCOPED_TRACE(std::string(Name(kind)) + ", " + Name(change) + ", " + Name(reply) + ", " +
                                 Name(meanwhile));
                    ASSERT_TRUE(ConnectAndOpen());
                    const std::string id = CreateHere(kind, "First");
                    if (change != Change::Create) {
                        Send(kind, id);
                        ASSERT_TRUE(WaitIdle());
                        ASSERT_EQ(ServerText(kind, id), "First");
                    }
                    if (reply == Reply::LostAfter)
                        server.SetFault(Command(kind, change), Fault::ResetAfter(0).Times(1));
                    else if (reply == Reply::LostBefore)
                        server.SetFault(Command(kind, change), Fault::Drop().Times(1));
                    else if (reply == Reply::ReadBackLost)
                        server.SetFault(kind == Kind::Event ? wire::kFetchEvent.number : wire::kFetchContact.number,
                                        Fault::ResetAfter(0).Times(1));
                    switch (change) {
                    case Change::Create:
                        Send(kind, id);
                        break;
                    case Change::Update:
                        EditHere(kind, id, "Second");
                        break;
                    case Change::Delete:
                        DeleteHere(kind, id);
                        break;
                    }
                    ASSERT_TRUE(EndSend(reply != Reply::Delivered));

                    std::string last = change == Change::Update ? "Second" : "First";
                    bool exists = change != Change::Delete;
                    switch (meanwhile) {
                    case Meanwhile::Nothing:
                        break;
                    case Meanwhile::Edit:
                        EditHere(kind, id, "Third");
                        last = "Third";
                        break;
                    case Meanwhile::Delete:
                        DeleteHere(kind, id);
                        exists = false;
                        break;
                    case Meanwhile::Restart:
                    case Meanwhile::RestartAndDelete:
                        // Only the cache file is left of the first run.
                        service.ClearEventCache();
                        service.ClearContactCache();
                        if (meanwhile == Meanwhile::Restart)
                            break;
                        DeleteHere(kind, id);
                        exists = false;
                        break;
                    }
                    CScriptedPrompt answering({IDYES, IDYES, IDYES});  // Yes would take the server's copy
                    Reconnect();

                    EXPECT_TRUE(answering.Questions().empty());
                    ExpectEnd(kind, id, exists, last);
                    // Each case on its own: whatever it left goes.
                    EndCase(kind, id);
                    if (HasFatalFailure())
                        return;
                }
}

// The user deletes a create the worker has read to send but not yet noted:
// as the worker asks for the lock it notes under, or at its note (the
// delete then waits for that lock, or is done). The create then never goes,
// or the delete finds it noted and reaches the server, whether the create's
// reply comes or is lost after the server stored it. Else the server keeps
// what the user deleted, and the next download brings it back.
TEST_F(LostReplyTest, ACreateDeletedBeforeItsSendIsNotedDoesNotComeBack)
{
    enum class Moment { LockAsked, AtNote };
    SetContactsWindowOpen(true);
    for (Kind kind : {Kind::Event, Kind::Contact})
        for (Moment moment : {Moment::LockAsked, Moment::AtNote})
            for (Reply reply : {Reply::Delivered, Reply::LostAfter}) {
                // Asked for the lock first, nothing goes out to lose.
                if (moment == Moment::LockAsked && reply != Reply::Delivered)
                    continue;
                SCOPED_TRACE(std::string(Name(kind)) + (moment == Moment::AtNote ? ", at the note, " : ", as the lock is asked, ") +
                             Name(reply));
                ASSERT_TRUE(ConnectAndOpen());
                const std::string id = CreateHere(kind, "First");
                // As the window holds it: read before the worker holds a lock.
                TAutoPtr<CScheduleEvent> event;
                TAutoPtr<CContact> contact;
                if (kind == Kind::Event)
                    event = Cached(id);
                else
                    contact = CachedContact(id);
                if (reply == Reply::LostAfter)
                    server.SetFault(Command(kind, Change::Create), Fault::ResetAfter(0).Times(1));
                const auto limit = static_cast<uint32_t>(DefaultWait().count());
                CSyncEvent reached;
                CSyncEvent go;
                const auto waitForDelete = [&] {
                    reached.Set();
                    go.Wait(limit);
                };
                if (moment == Moment::LockAsked) {
                    service.WhenLockAsked(waitForDelete);
                } else {
                    service.BeforeNoteSent([&] {
                        // The worker holds the lock: the delete asking for it
                        // waits for the worker.
                        service.WhenLockAsked([&] { go.Set(); });
                        waitForDelete();
                    });
                }
                Send(kind, id);
                ASSERT_TRUE(WaitUntil([&] { return reached.IsSet(); }));
                if (event)
                    DeleteEventHere(*event);
                else
                    DeleteContactHere(*contact);
                go.Set();
                service.WhenLockAsked(nullptr);
                service.BeforeNoteSent(nullptr);
                ASSERT_TRUE(EndSend(reply != Reply::Delivered));
                Reconnect();
                ExpectEnd(kind, id, false, "");
                EndCase(kind, id);
                if (HasFatalFailure())
                    return;
            }
}

// Changed while the server was away, then the process ended without its
// shutdown, so the settings holding the span of pending events were never
// saved: the next start still sends both changes at the connect.
TEST_F(LostReplyTest, OfflineChangesReachTheServerAfterAnEndWithoutShutdown)
{
    ASSERT_TRUE(ConnectAndOpen());
    const std::string edited = CreateHere(Kind::Event, "First");
    const std::string deleted = CreateHere(Kind::Event, "Doomed");
    Send(Kind::Event, edited);
    Send(Kind::Event, deleted);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(server.EventCount(), 2u);
    remote->Disconnect();
    EditHere(Kind::Event, edited, "Second");
    DeleteHere(Kind::Event, deleted);

    service.ClearEventCache();
    service.SetUnreconciledSpan(0, 0);
    Reconnect();
    EXPECT_EQ(ServerText(Kind::Event, edited), "Second");
    EXPECT_FALSE(server.GetEvent(deleted));
    service.ClearEventCache();
    EXPECT_EQ(Cached(edited)->GetReconcileState(), RS_InStep);
    EXPECT_FALSE(Cached(deleted));
}

// The program's end at a given write of the worker to the cache: from its
// stop-th commit on every commit of the worker fails, so the file keeps what
// the writes before it left, as after a kill there; the worker's request ends
// at the failed write. The user's own writes on this thread go through.
class CStopAtCommit {
public:
    // Set and taken off under the store's lock: a worker may be writing.
    CStopAtCommit(COLEDBImpl& store, int stop) : m_store(store), m_stop(stop)
    {
        const auto held = m_store.HoldConnection();
        sqlite3_commit_hook(m_store.GetDataSource().Handle(), &CStopAtCommit::OnCommit, this);
    }
    ~CStopAtCommit()
    {
        const auto held = m_store.HoldConnection();
        sqlite3_commit_hook(m_store.GetDataSource().Handle(), nullptr, nullptr);
    }
    CStopAtCommit(const CStopAtCommit&) = delete;
    CStopAtCommit& operator=(const CStopAtCommit&) = delete;
    bool Stopped() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_commits >= m_stop;
    }

    // The user's writes on another thread (while a request travels).
    static void AsUser(const std::function<void()>& write)
    {
        t_asUser = true;
        write();
        t_asUser = false;
    }

private:
    static int OnCommit(void* data)
    {
        auto* self = static_cast<CStopAtCommit*>(data);
        if (std::this_thread::get_id() == self->m_user || t_asUser)
            return 0;
        std::lock_guard<std::mutex> guard(self->m_lock);
        return ++self->m_commits >= self->m_stop ? 1 : 0;
    }

    static thread_local bool t_asUser;
    COLEDBImpl& m_store;
    const int m_stop;
    const std::thread::id m_user = std::this_thread::get_id();
    mutable std::mutex m_lock;
    int m_commits = 0;
};

thread_local bool CStopAtCommit::t_asUser = false;

// How the send that the program ends in came about: sent once and answered;
// answered while the user edited the object; sent again at the reconnect
// after its reply was lost; the same after another user changed the copy the
// lost send left on the server.
enum class Before { Nothing, EditWhileSent, ReplyLost, ReplyLostThenOthersEdit };

// A create or an update, answered by the server, and the program ended at
// each of the cache writes from the send on: the next start tells the
// server's copy for ours by what the cache kept of the send, so it asks
// nothing, makes no second object, and the user's edit after the start
// reaches the server (another user's later edit stays, where the user here
// made none).
TEST_F(LostReplyTest, AnEndAtAnyWriteOfAnAnsweredSendLeavesTheNextStartSureItIsOurs)
{
    SetContactsWindowOpen(true);
    TAutoPtr<CScheduleName> bob = HeldName(AddName("bob"));
    struct Case {
        Kind kind;
        Change change;
        Before before;
    };
    const Case cases[] = {
        {Kind::Event, Change::Create, Before::Nothing},
        {Kind::Event, Change::Update, Before::Nothing},
        {Kind::Event, Change::Create, Before::ReplyLostThenOthersEdit},
        {Kind::Contact, Change::Create, Before::Nothing},
        {Kind::Contact, Change::Update, Before::Nothing},
        {Kind::Contact, Change::Create, Before::EditWhileSent},
        {Kind::Contact, Change::Create, Before::ReplyLost},
        {Kind::Contact, Change::Create, Before::ReplyLostThenOthersEdit},
    };
    const auto name = [](Before before) {
        return LostReplyCaseName(before, {"sent once", "edited while it travelled", "sent again after a lost reply",
                                          "sent again after a lost reply and another's edit"});
    };
    for (const auto& [kind, change, before] : cases)
        for (int stop = 1;; ++stop) {
            SCOPED_TRACE(std::string(Name(kind)) + ", " + Name(change) + ", " + name(before) + ", ended at write " +
                         std::to_string(stop));
            ASSERT_LT(stop, 60) << "the send never ends";
            ASSERT_TRUE(ConnectAndOpen());
            const std::string id = CreateHere(kind, "First");
            if (change == Change::Update) {
                Send(kind, id);
                ASSERT_TRUE(WaitIdle());
            }
            const auto sendChange = [&] {
                if (change == Change::Create)
                    Send(kind, id);
                else
                    EditHere(kind, id, "Second");
            };
            const bool othersEdit = before == Before::ReplyLostThenOthersEdit;
            if (before == Before::ReplyLost || othersEdit) {
                server.SetFault(Command(kind, change), Fault::ResetAfter(0).Times(1));
                sendChange();
                ASSERT_TRUE(EndSend(true));
                if (othersEdit) {
                    ASSERT_TRUE(kind == Kind::Event ? server.ChangeEvent(id,
                                                                         [&](CScheduleEvent& event) {
                                                                             event.GetInfo().SetTitle("Other");
                                                                             event.SetLastModifiedBy(bob.get());
                                                                         })
                                                    : server.ChangeContact(id, [&](CContact& contact) {
                                                          contact.FirstName = "Other";
                                                          contact.SetModifier(bob.get());
                                                      }));
                }
                ASSERT_TRUE(ConnectAndOpen());
            }
            bool stopped = false;
            {
                CStopAtCommit end(static_cast<COLEDBImpl&>(service.GetStore()), stop);
                if (before == Before::EditWhileSent) {
                    server.BeforeReply(Command(kind, change),
                                       [&] { CStopAtCommit::AsUser([&] { EditHere(kind, id, "Meanwhile"); }); });
                }
                if (before == Before::Nothing || before == Before::EditWhileSent) {
                    sendChange();
                } else {
                    service.SendUnreconciledEvents();
                    service.SendUnreconciledContacts();
                }
                ASSERT_TRUE(WaitUntil([&] { return RequestsEnded(); }));
                remote->Disconnect();
                stopped = end.Stopped();
            }
            // The ended program's connections are gone before the next start
            // connects: the server lets go of its locks once it has seen them
            // end (a slow server thread would otherwise count them among the
            // next start's, whose client is the same, and keep the lock).
            ASSERT_TRUE(WaitUntil([&] { return !server.GetLock(id); })) << "the ended program's lock kept";
            // Not left for the next start where the send never went.
            server.BeforeReply(Command(kind, change), {});
            StartAgainOnTheFile();
            if (!othersEdit)
                EditHere(kind, id, "Third");
            CScriptedPrompt answering({IDNO, IDNO, IDNO});
            Reconnect();
            EXPECT_TRUE(answering.Questions().empty()) << answering.Questions().front().text;
            ExpectEnd(kind, id, true, othersEdit ? "Other" : "Third");
            EndCase(kind, id);
            if (HasFatalFailure() || !stopped)
                break;
        }
}

enum class Went { Answered, Reached, NeverReached };
enum class Other { None, EditByAnother, EditBySameUser, Transfer, Delete };
enum class Ours { Nothing, Edit, Delete, Kill, Upgrade, UpgradeThenEdit };

const char* Name(Went went) { return LostReplyCaseName(went, {"answered", "reached, reply lost", "never reached"}); }
const char* Name(Other other)
{
    return LostReplyCaseName(other, {"no other change", "another user's edit", "the same user's edit elsewhere",
                                     "a transfer", "another's delete"});
}
const char* Name(Ours ours)
{
    return LostReplyCaseName(ours, {"nothing here", "an edit here", "a delete here", "a kill here",
                                    "the first start on an earlier build's cache",
                                    "the first start on an earlier build's cache, then an edit"});
}

// What a case of the table below must end in.
struct Outcome {
    bool question = false;  // "changed both locally and on the server"
    bool exists = true;     // one object on each side, or none
    std::string last;       // the text both sides end with
    bool toldGone = false;  // the server no longer has what we changed
};

// The rules. Only edits are asked about: a delete here stands as a delete
// (the question offers to send the local version), and another's delete
// leaves nothing to ask about. A change here is pending where our update
// went out or the user edited the object since; the server's copy is
// another's where anyone changed it after the copy we knew (the revisions
// cannot tell our update followed by another's change from two others'
// changes, so an update of ours that may or may not have arrived is asked
// about as well). Yes (the default) takes the server's copy; the table
// answers No where the user's edit here came last. An earlier build's cache
// asks nothing more: its objects keep their revisions.
Outcome Expected(Change change, Went went, Other other, Ours ours)
{
    Outcome outcome;
    const bool ourEdit = ours == Ours::Edit || ours == Ours::UpgradeThenEdit;
    const std::string ourText = ourEdit ? "Third" : change == Change::Update ? "Second" : "First";
    const bool changedThere =
        other == Other::EditByAnother || other == Other::EditBySameUser || other == Other::Transfer;
    const bool pendingHere = change != Change::Delete && ours != Ours::Delete &&
                             ((change == Change::Update && went != Went::Answered) || ourEdit);
    outcome.question = changedThere && pendingHere;
    if (change == Change::Delete || ours == Ours::Delete)
        outcome.exists = false;
    else if (other == Other::Delete)
        outcome.exists = change == Change::Create;  // a create no longer there is made again
    // The server's text: the other's edit, or ours where it arrived.
    const std::string serverText = other == Other::EditByAnother || other == Other::EditBySameUser ? "Other"
                                   : change == Change::Update && went != Went::NeverReached ? "Second"
                                                                                            : "First";
    // An update of ours, or an edit here, finds the object gone.
    outcome.toldGone = other == Other::Delete && pendingHere && change == Change::Update;
    if (outcome.question)
        outcome.last = ourEdit ? ourText : serverText;
    else
        outcome.last = changedThere ? serverText : ourText;
    return outcome;
}

// Our change reaches the server with its reply lost, or never reaches it;
// meanwhile another client changes the object (another user's edit, the
// same user's edit from another computer, a transfer, a delete) and the
// user here does nothing, edits, deletes, or the program is killed. After
// the reconnect each side holds one object, or none; the other's change
// stays unless ours came later; the question comes exactly where both
// changed it; nothing is left travelling, locked or pending.
TEST_F(LostReplyTest, BothSidesEndAsTheRevisionsAndOurSendsTell)
{
    TAutoPtr<CScheduleName> bob = ShowBobsContacts();
    TAutoPtr<CScheduleName> annName = HeldName(ann);
    auto changeThere = [&](Kind kind, const std::string& id, Other other) {
        CScheduleName* by = other == Other::EditBySameUser ? annName.get() : bob.get();
        if (kind == Kind::Event) {
            return server.ChangeEvent(id, [&](CScheduleEvent& event) {
                event.GetInfo().SetTitle("Other");
                event.GetInfo().SetModified(event.GetInfo().GetModified() + 60);
                event.SetLastModifiedBy(by);
            });
        }
        return server.ChangeContact(id, [&](CContact& contact) {
            if (other == Other::Transfer) {
                contact.SetOwner(bob.get());
                contact.OwnerChangedOn += 60;
                return;
            }
            contact.FirstName = "Other";
            contact.LastModified += 60;
            contact.SetModifier(by);
        });
    };
    auto isQuestion = [](const CScriptedPrompt::Question& question) {
        const uint32_t buttons = question.style & 0xF;
        return buttons == MB_YESNO || buttons == MB_YESNOCANCEL;
    };
    for (Kind kind : {Kind::Event, Kind::Contact})
        for (Change change : {Change::Create, Change::Update, Change::Delete})
            for (Went went : {Went::Answered, Went::Reached, Went::NeverReached})
                for (Other other : {Other::None, Other::EditByAnother, Other::EditBySameUser, Other::Transfer,
                                    Other::Delete})
                    for (Ours ours : {Ours::Nothing, Ours::Edit, Ours::Delete, Ours::Kill, Ours::Upgrade,
                                      Ours::UpgradeThenEdit}) {
                        // Events are not transferred; a create that never
                        // arrived leaves the other nothing to change, as does
                        // a delete that did; after our delete nothing is
                        // left to change here.
                        if (kind == Kind::Event && other == Other::Transfer)
                            continue;
                        // An earlier build's cache holds an answered update
                        // in step; its own lost changes are those above.
                        const bool upgrade = ours == Ours::Upgrade || ours == Ours::UpgradeThenEdit;
                        if ((went == Went::Answered) != upgrade)
                            continue;
                        if (upgrade && (change != Change::Update ||
                                        (other != Other::None && other != Other::EditByAnother)))
                            continue;
                        const bool onServer = change == Change::Update ||
                                              (change == Change::Create && went == Went::Reached) ||
                                              (change == Change::Delete && went == Went::NeverReached);
                        if (other != Other::None && !onServer)
                            continue;
                        if (change == Change::Delete &&
                            (ours == Ours::Edit || ours == Ours::Delete ||
                             other == Other::EditBySameUser || other == Other::Transfer))
                            continue;
                        // The user's further actions matter with the other's
                        // main changes; the other's further kinds with ours.
                        if ((ours == Ours::Kill || ours == Ours::Delete) &&
                            (other == Other::EditBySameUser || other == Other::Transfer))
                            continue;
                        SCOPED_TRACE(std::string(Name(kind)) + ", " + Name(change) + ", " + Name(went) + ", " +
                                     Name(other) + ", " + Name(ours));
                        const Outcome expected = Expected(change, went, other, ours);
                        ASSERT_TRUE(ConnectAndOpen());
                        const std::string id = CreateHere(kind, "First");
                        if (change != Change::Create) {
                            Send(kind, id);
                            ASSERT_TRUE(WaitIdle());
                        }
                        if (went != Went::Answered)
                            server.SetFault(Command(kind, change), went == Went::Reached
                                                                       ? Fault::ResetAfter(0).Times(1)
                                                                       : Fault::Drop().Times(1));
                        if (change == Change::Create)
                            Send(kind, id);
                        else if (change == Change::Update)
                            EditHere(kind, id, "Second");
                        else
                            DeleteHere(kind, id);
                        ASSERT_TRUE(EndSend(went != Went::Answered));
                        // Our lock goes with our connections, which the
                        // server sees close a moment later.
                        ASSERT_TRUE(WaitUntil([&] { return !server.GetLock(id); }));
                        if (other == Other::Delete) {
                            kind == Kind::Event ? server.RemoveEvent(id) : server.RemoveContact(id);
                        } else if (other != Other::None) {
                            ASSERT_TRUE(changeThere(kind, id, other));
                        }
                        switch (ours) {
                        case Ours::Nothing:
                            break;
                        case Ours::Edit:
                            EditHere(kind, id, "Third");
                            break;
                        case Ours::Delete:
                            DeleteHere(kind, id);
                            break;
                        case Ours::Kill:
                            // Only the cache file is left of the first run,
                            // and the settings as last saved: before any of
                            // this.
                            service.ClearEventCache();
                            service.ClearContactCache();
                            service.SetUnreconciledSpan(0, 0);
                            break;
                        case Ours::Upgrade:
                        case Ours::UpgradeThenEdit:
                            StartOnEarlierBuildsCache(kind, id);
                            if (ours == Ours::UpgradeThenEdit)
                                EditHere(kind, id, "Third");
                            break;
                        }
                        const int answer = ours == Ours::Edit || ours == Ours::UpgradeThenEdit ? IDNO : IDYES;
                        CScriptedPrompt answering({answer, answer, answer});
                        Reconnect();

                        EXPECT_EQ(std::count_if(answering.Questions().begin(), answering.Questions().end(),
                                                isQuestion),
                                  expected.question ? 1 : 0);
                        EXPECT_EQ(std::count_if(answering.Questions().begin(), answering.Questions().end(),
                                                [](const auto& box) { return (box.style & 0xF0) == MB_ICONSTOP; }),
                                  expected.toldGone ? 1 : 0);
                        ExpectEnd(kind, id, expected.exists, expected.last);
                        if (expected.exists) {
                            // The text the user never touched is the server's
                            // on both sides, whatever build stored it.
                            EXPECT_EQ(ServerAccented(kind, id), kAccented[kind == Kind::Contact]);
                            EXPECT_EQ(CachedAccented(kind, id), kAccented[kind == Kind::Contact]);
                        }
                        EndCase(kind, id);
                        if (HasFatalFailure())
                            return;
                    }
}

}  // namespace

namespace {

// The fault a transfer's request meets for the way it went.
std::optional<Fault> TransferFault(Went went)
{
    if (went == Went::Answered)
        return std::nullopt;
    return went == Went::Reached ? Fault::ResetAfter(0).Times(1) : Fault::Drop().Times(1);
}

// Our transfer of a contact to bob, answered, carried out with its reply
// lost, or never arrived, then an edit here (or none): the server's copy at
// the revision the transfer gave it is our own change, not another's. No
// question; the edit goes out and the contact keeps the owner the transfer
// gave it; nothing stays on record.
TEST_F(LostReplyTest, OurTransferIsOurOwnChangeWhenTheNextEditLocksTheContact)
{
    TAutoPtr<CScheduleName> bob = ShowBobsContacts();
    for (Went went : {Went::Answered, Went::Reached, Went::NeverReached})
        for (bool edit : {false, true}) {
            SCOPED_TRACE(std::string(Name(went)) + (edit ? ", an edit here" : ", nothing here"));
            std::string id;
            ASSERT_NO_FATAL_FAILURE(CreateAndTransfer(bob->GetID(), TransferFault(went), id));
            if (edit)
                EditHere(Kind::Contact, id, "Third");
            CScriptedPrompt answering({IDYES, IDYES, IDYES});
            Reconnect();
            EXPECT_TRUE(answering.Questions().empty()) << answering.Questions().front().text;
            ExpectEnd(Kind::Contact, id, true, edit ? "Third" : "First");
            const bool moved = went != Went::NeverReached;
            EXPECT_EQ(server.GetContact(id)->owner, moved ? "bob" : "ann");
            TAutoPtr<CContact> here = CachedContact(id);
            ASSERT_TRUE(here && here->GetOwner());
            EXPECT_EQ(UserOf(here->GetOwner()), moved ? "bob" : "ann");
            EndCase(Kind::Contact, id);
            if (HasFatalFailure())
                return;
        }
}

// Our transfer of a contact to bob, answered, carried out with its reply
// lost, or never arrived; then another user edits the server's copy (or
// transfers it back to ann), or the user here deletes the contact. Another's
// change after our transfer is a change on both sides where the user edits
// here too: asked, and No keeps the edit with the owner the server's copy
// has (another's transfer back, coming last, stands); with nothing here the
// other's edit is taken in silence. A delete here stands on both sides.
TEST_F(LostReplyTest, AChangeAfterOurTransferIsToldApartFromTheTransfer)
{
    TAutoPtr<CScheduleName> bob = ShowBobsContacts();
    TAutoPtr<CScheduleName> me = HeldName(ann);
    enum class After { OthersEditThenNothing, OthersEditThenEdit, OthersTransferBackThenEdit, Delete };
    for (Went went : {Went::Answered, Went::Reached, Went::NeverReached})
        for (After after : {After::OthersEditThenNothing, After::OthersEditThenEdit, After::OthersTransferBackThenEdit,
                            After::Delete}) {
            SCOPED_TRACE(std::string(Name(went)) + ", " +
                         LostReplyCaseName(after, {"another's edit, nothing here", "another's edit, an edit here",
                                                   "another's transfer back, an edit here", "a delete here"}));
            std::string id;
            ASSERT_NO_FATAL_FAILURE(CreateAndTransfer(bob->GetID(), TransferFault(went), id));
            const bool moved = went != Went::NeverReached && after != After::OthersTransferBackThenEdit;
            const bool othersEdit = after == After::OthersEditThenNothing || after == After::OthersEditThenEdit;
            if (othersEdit) {
                ASSERT_TRUE(server.ChangeContact(id, [&](CContact& contact) {
                    contact.FirstName = "Other";
                    contact.LastModified += 60;
                    contact.SetModifier(bob.get());
                }));
            }
            if (after == After::OthersTransferBackThenEdit) {
                ASSERT_TRUE(OthersTransfer(id, me.get()));
            }
            const bool editHere = after == After::OthersEditThenEdit || after == After::OthersTransferBackThenEdit;
            if (editHere)
                EditHere(Kind::Contact, id, "Third");
            if (after == After::Delete)
                DeleteHere(Kind::Contact, id);
            CScriptedPrompt answering({IDNO, IDNO, IDNO});
            Reconnect();
            if (editHere) {
                EXPECT_EQ(answering.Questions().size(), 1u);
            } else {
                EXPECT_TRUE(answering.Questions().empty()) << answering.Questions().front().text;
            }
            ExpectEnd(Kind::Contact, id, after != After::Delete, editHere ? "Third" : "Other");
            if (after != After::Delete) {
                EXPECT_EQ(server.GetContact(id)->owner, moved ? "bob" : "ann");
                TAutoPtr<CContact> here = CachedContact(id);
                ASSERT_TRUE(here && here->GetOwner());
                EXPECT_EQ(UserOf(here->GetOwner()), moved ? "bob" : "ann");
            }
            EndCase(Kind::Contact, id);
            if (HasFatalFailure())
                return;
        }
}

// A create an earlier build left pending under an id the server holds for
// another contact (those builds pasted keeping the source's id): resent by
// this build with no answer, then again. The id was not made here, whatever
// this build's own record of the resend says: the server's contact is not
// ours changed since; the paste stays a create of its own and the source
// keeps its texts.
TEST_F(LostReplyTest, AnEarlierBuildsPendingPasteStaysNewAfterAnUnansweredResend)
{
    SetContactsWindowOpen(true);
    ASSERT_TRUE(ConnectAndOpen());
    const std::string id = CreateHere(Kind::Contact, "Pasted");
    {
        TAutoPtr<CContact> source = CachedContact(id);
        ASSERT_TRUE(source);
        source->FirstName = "Source";
        source->Reconciled = RS_InStep;
        server.PutContact(*source);
    }
    remote->Disconnect();
    // The file as the previous release left it.
    StartOnFileMarked(1252);
    ASSERT_TRUE(ConnectAndOpen());
    server.SetFault(24, Fault::ResetAfter(0).Times(1));
    Send(Kind::Contact, id);
    ASSERT_TRUE(WaitConnectionLost());
    EXPECT_EQ(window.Count(WM_QD_WORKEREXCEPTION), 0u);
    remote->Disconnect();
    server.ClearFaults();
    window.Clear();
    CScriptedPrompt answering({IDYES, IDYES, IDYES});
    Reconnect();
    // Refused at each send (the window, absent here, gives it a fresh id).
    EXPECT_GE(window.Count(WM_QD_CONTACTIDREFUSED), 1u);
    EXPECT_EQ(window.Count(WM_QD_WORKEREXCEPTION), 0u);
    EXPECT_EQ(ServerText(Kind::Contact, id), "Source");
    EXPECT_TRUE(server.RequestsFor(25).empty());
    service.ClearContactCache();
    TAutoPtr<CContact> now = CachedContact(id);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->FirstName, "Pasted");
    EXPECT_EQ(now->Reconciled, RS_Created);
    remote->Disconnect();
    server.RemoveContact(id);
}

}  // namespace

namespace {

// Another user edits a contact, then the user edits it here while connected:
// the update's lock finds the other's copy and asks, and No keeps the edit.
// Its update then never arrives, or arrives with its reply lost: the next
// connect sends it (or knows it ours) without asking the same again.
TEST_F(LostReplyTest, AnEditKeptOverAnothersIsAskedAboutOnceWhateverBecameOfItsUpdate)
{
    SetContactsWindowOpen(true);
    TAutoPtr<CScheduleName> bob = HeldName(AddName("bob"));
    for (Went went : {Went::Answered, Went::Reached, Went::NeverReached}) {
        SCOPED_TRACE(Name(went));
        std::string id;
        ASSERT_NO_FATAL_FAILURE(CreateThenOthersEdit(*bob, id));
        if (went != Went::Answered)
            server.SetFault(Command(Kind::Contact, Change::Update),
                            went == Went::Reached ? Fault::ResetAfter(0).Times(1) : Fault::Drop().Times(1));
        CScriptedPrompt answering({IDNO, IDNO, IDNO});
        EditHere(Kind::Contact, id, "Third");
        ASSERT_TRUE(EndSend(went != Went::Answered));
        ASSERT_TRUE(WaitUntil([&] { return !server.GetLock(id); }));
        Reconnect();
        EXPECT_EQ(answering.Questions().size(), 1u);
        ExpectEnd(Kind::Contact, id, true, "Third");
        EndCase(Kind::Contact, id);
        if (HasFatalFailure())
            return;
    }
}

// Our create or update stored with its reply lost, nothing changed since on
// either side: the reconnect finds the server's copy ours as the cache holds
// it and takes its revision without storing it again, also where the
// program ended at any write of that reconnect and starts again on its file
// (a create then has two records of the same send on file).
// A second store would give the copy a revision no other client knows, and
// another's edit made offline meanwhile would then be asked about as if both
// had changed it, with "Yes" dropping that edit.
TEST_F(LostReplyTest, AChangeStoredWithItsReplyLostIsNotStoredAgainAtTheReconnect)
{
    SetContactsWindowOpen(true);
    const std::pair<Kind, Change> cases[] = {
        {Kind::Event, Change::Create},
        {Kind::Event, Change::Update},
        {Kind::Contact, Change::Create},
    };
    const auto revision = [&](Kind kind, const std::string& id) {
        return kind == Kind::Event ? server.GetEvent(id)->revision : server.GetContact(id)->revision;
    };
    for (const auto& [kind, change] : cases)
        for (const int32_t version : {1, 3})
            // Write 0: the reconnect runs whole. Else the program ends at that
            // write of a first reconnect and starts again on its file: what
            // that run stored of the check or the resend must still keep the
            // second from sending the change again.
            for (int stop = 0;; ++stop) {
                SCOPED_TRACE(std::string(Name(kind)) + ", " + Name(change) + ", update replies of protocol version " +
                             std::to_string(version) +
                             (stop > 0 ? ", a reconnect ended at write " + std::to_string(stop) : std::string()));
                ASSERT_LT(stop, 60) << "the reconnect never ends";
                server.SetUpdateReplyVersion(version);
                ASSERT_TRUE(ConnectAndOpen());
                const std::string id = CreateHere(kind, "First");
                if (change == Change::Update) {
                    Send(kind, id);
                    ASSERT_TRUE(WaitIdle());
                }
                server.SetFault(Command(kind, change), Fault::ResetAfter(0).Times(1));
                if (change == Change::Update)
                    EditHere(kind, id, "Second");
                else
                    Send(kind, id);
                ASSERT_TRUE(EndSend(true));
                const std::string last = change == Change::Update ? "Second" : "First";
                ASSERT_EQ(ServerText(kind, id), last);
                const int32_t stored = revision(kind, id);
                bool stopped = false;
                if (stop > 0) {
                    CStopAtCommit end(static_cast<COLEDBImpl&>(service.GetStore()), stop);
                    ASSERT_TRUE(ConnectAndOpen());
                    service.SendUnreconciledEvents();
                    service.SendUnreconciledContacts();
                    ASSERT_TRUE(WaitUntil([&] { return RequestsEnded(); }));
                    remote->Disconnect();
                    stopped = end.Stopped();
                    ASSERT_TRUE(WaitUntil([&] { return !server.GetLock(id); })) << "the ended program's lock kept";
                    StartAgainOnTheFile();
                }
                CScriptedPrompt answering;
                Reconnect();
                EXPECT_EQ(revision(kind, id), stored) << "stored again";
                EXPECT_TRUE(answering.Questions().empty());
                ExpectEnd(kind, id, true, last);
                EndCase(kind, id);
                if (HasFatalFailure())
                    return;
                if (stop > 0 && !stopped)
                    break;
            }
}

// Our create stored with its reply lost, then edited here offline while
// another user changed the server's copy; the reconnect's resend of the
// create is refused as a known id and that reply is lost too (or the program
// ends before it is recorded). Both creates are on record unanswered, and
// the server's copy is neither: the next start cannot tell which of them the
// server stored, so it cannot know the edit here was already there when the
// other changed it. It asks; "No" keeps the edit. (Taking the server's copy
// because the cache holds what the second create carried drops the edit.)
TEST_F(LostReplyTest, AResentCreateWhoseRefusalWasLostLeavesAnEditHereToBeAskedAbout)
{
    TAutoPtr<CScheduleName> bob = HeldName(AddName("bob"));
    const auto lose = [&](Fault fault) {
        server.SetFault(Command(Kind::Event, Change::Create), fault.Times(1));
        const size_t lost = window.Count(WM_QD_CONNECTIONLOST);
        service.SendUnreconciledEvents();
        ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > lost && !remote->IsBusy(); }));
        remote->Disconnect();
        server.ClearFaults();
    };
    ASSERT_TRUE(ConnectAndOpen());
    const std::string id = CreateHere(Kind::Event, "First");
    ASSERT_NO_FATAL_FAILURE(lose(Fault::ResetAfter(0)));
    ASSERT_EQ(ServerText(Kind::Event, id), "First");
    EditHere(Kind::Event, id, "Second");
    ASSERT_TRUE(server.ChangeEvent(id, [&](CScheduleEvent& event) {
        event.GetInfo().SetTitle("Other");
        event.GetInfo().SetModified(event.GetInfo().GetModified() + 60);
        event.SetLastModifiedBy(bob.get());
    }));
    ASSERT_TRUE(ConnectAndOpen());
    ASSERT_NO_FATAL_FAILURE(lose(Fault::ResetAfter(0)));
    ASSERT_EQ(ServerText(Kind::Event, id), "Other");
    service.ClearEventCache();
    service.SetUnreconciledSpan(0, 0);
    CScriptedPrompt answering({IDNO});
    Reconnect();
    EXPECT_EQ(answering.Questions().size(), 1u);
    ExpectEnd(Kind::Event, id, true, "Second");
    EndCase(Kind::Event, id);
}

// The same histories of our creates met on the worker's path (the reconnect
// sends the create again) and on the window's (the user opens the event
// first): one create stored with its reply lost, or a second sent after it
// and refused as a known id with that reply lost too; an edit here offline
// between them, or none; another user's change on the server, or none. Both
// paths ask alike: only where the cache holds something newer than a copy
// another changed, that is, where it is not what every unanswered create
// carried. "No" keeps the edit here.
TEST_F(LostReplyTest, TheWindowsCheckOfOurCreateDecidesAsTheWorkerDoes)
{
    TAutoPtr<CScheduleName> bob = HeldName(AddName("bob"));
    const auto lose = [&] {
        server.SetFault(Command(Kind::Event, Change::Create), Fault::ResetAfter(0).Times(1));
        const size_t lost = window.Count(WM_QD_CONNECTIONLOST);
        service.SendUnreconciledEvents();
        ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > lost && !remote->IsBusy(); }));
        remote->Disconnect();
        server.ClearFaults();
    };
    struct Row {
        int creates;
        bool editedHere;
        bool othersEdit;
        size_t questions;
        const char* last;
    };
    const Row rows[] = {
        {1, false, false, 0, "First"}, {1, true, false, 0, "Second"}, {1, false, true, 0, "Other"},
        {1, true, true, 1, "Second"},  {2, false, false, 0, "First"}, {2, true, false, 0, "Second"},
        {2, false, true, 0, "Other"},  {2, true, true, 1, "Second"},
    };
    for (const Row& row : rows)
        for (const bool windowFirst : {false, true}) {
            SCOPED_TRACE(std::string(row.creates == 1 ? "one create" : "two creates, the second refused") +
                         (row.editedHere ? ", edited here" : "") + (row.othersEdit ? ", another's edit" : "") +
                         (windowFirst ? "; the window's check" : "; the worker's"));
            ASSERT_TRUE(ConnectAndOpen());
            const std::string id = CreateHere(Kind::Event, "First");
            ASSERT_NO_FATAL_FAILURE(lose());
            if (row.editedHere)
                EditHere(Kind::Event, id, "Second");
            if (row.othersEdit) {
                ASSERT_TRUE(server.ChangeEvent(id, [&](CScheduleEvent& event) {
                    event.GetInfo().SetTitle("Other");
                    event.GetInfo().SetModified(event.GetInfo().GetModified() + 60);
                    event.SetLastModifiedBy(bob.get());
                }));
            }
            if (row.creates == 2) {
                ASSERT_TRUE(ConnectAndOpen());
                ASSERT_NO_FATAL_FAILURE(lose());
            }
            service.ClearEventCache();
            service.SetUnreconciledSpan(0, 0);
            CScriptedPrompt answering({IDNO, IDNO});
            if (windowFirst) {
                ASSERT_TRUE(ConnectAndOpen());
                TAutoPtr<CScheduleEvent> opened = Cached(id);
                ASSERT_TRUE(opened);
                remote->CheckEventForUpdates(*opened);
            }
            Reconnect();
            EXPECT_EQ(answering.Questions().size(), row.questions);
            ExpectEnd(Kind::Event, id, true, row.last);
            EndCase(Kind::Event, id);
            if (HasFatalFailure())
                return;
        }
}

// Our create stored with its reply lost; at the reconnect another user holds
// the contact's lock. The create's resend finds the server's copy as we sent
// it: in step at its revision, with nothing to send and no lock to wait for.
// The other then edits it and lets it go: the next download takes the edit
// without asking, as nothing was changed here.
TEST_F(LostReplyTest, OurCreateWithItsReplyLostIsInStepThoughAnotherHoldsItsLock)
{
    SetContactsWindowOpen(true);
    TAutoPtr<CScheduleName> bob = HeldName(AddName("bob"));
    ASSERT_TRUE(ConnectAndOpen());
    const std::string id = CreateHere(Kind::Contact, "First");
    server.SetFault(Command(Kind::Contact, Change::Create), Fault::ResetAfter(0).Times(1));
    Send(Kind::Contact, id);
    ASSERT_TRUE(EndSend(true));
    ASSERT_TRUE(WaitUntil([&] { return !server.GetLock(id); }));
    server.SetLock(id, "bob");
    CScriptedPrompt answering({IDNO, IDNO, IDNO});
    Reconnect();
    {
        service.ClearContactCache();
        TAutoPtr<CContact> here = CachedContact(id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->Reconciled, RS_InStep);
        EXPECT_EQ(here->Revision, server.GetContact(id)->revision);
    }
    ASSERT_TRUE(server.ChangeContact(id, [&](CContact& contact) {
        contact.FirstName = "Other";
        contact.LastModified += 60;
        contact.SetModifier(bob.get());
    }));
    server.SetLock(id, "");
    remote->GetContactSummary(CIDList{ann}, window.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(answering.Questions().empty()) << answering.Questions().front().text;
    ExpectEnd(Kind::Contact, id, true, "Other");
    EndCase(Kind::Contact, id);
}

// Another user edits a contact the cache holds in step; then the user here
// transfers it to bob, answered, and edits it (online, or twice offline and
// sent at the connect) or does nothing, or another deletes it. The
// transfer's revision covers the other's edit, which the cache never saw:
// an edit here is asked about once (both changed), and with nothing here the
// next download takes the other's edit. Either way the contact keeps bob as
// its owner. Deleted, it leaves the cache and the transfer's record goes
// with it.
TEST_F(LostReplyTest, OurTransferOfAContactAnotherChangedLeavesTheOthersChangeToBeMet)
{
    TAutoPtr<CScheduleName> bob = ShowBobsContacts();
    enum class After { Nothing, Edit, EditsOffline, OthersDelete };
    for (After after : {After::Nothing, After::Edit, After::EditsOffline, After::OthersDelete}) {
        SCOPED_TRACE(LostReplyCaseName(after, {"nothing here", "an edit here", "two edits here offline",
                                               "another's delete"}));
        std::string id;
        ASSERT_NO_FATAL_FAILURE(CreateThenOthersEdit(*bob, id));
        CIDList ids;
        ids.Add(CachedContact(id)->GetID());
        remote->TransferContacts(ids, bob->GetID());
        ASSERT_TRUE(WaitIdle());
        CScriptedPrompt answering({IDNO, IDNO, IDNO});
        if (after == After::Edit) {
            EditHere(Kind::Contact, id, "Third");
            ASSERT_TRUE(WaitIdle());
        }
        remote->Disconnect();
        ASSERT_TRUE(WaitUntil([&] { return !server.GetLock(id); }));
        if (after == After::OthersDelete)
            server.RemoveContact(id);
        if (after == After::EditsOffline) {
            ASSERT_NO_FATAL_FAILURE(SaveContactEditHere(id, "Second"));
            ASSERT_NO_FATAL_FAILURE(SaveContactEditHere(id, "Third"));
        }
        Reconnect();
        const bool edited = after == After::Edit || after == After::EditsOffline;
        EXPECT_EQ(answering.Questions().size(), edited ? 1u : 0u);
        ExpectEnd(Kind::Contact, id, after != After::OthersDelete, edited ? "Third" : "Other");
        if (after != After::OthersDelete) {
            EXPECT_EQ(server.GetContact(id)->owner, "bob");
        }
        EndCase(Kind::Contact, id);
        if (HasFatalFailure())
            return;
    }
}

// A transfer of ours made while an edit here is saved but not yet sent (the
// sync call goes before the worker's queue): the edit's lock meets the
// transfer's revision, which is ours, so nothing is asked and the edit goes
// with the new owner; so too after an earlier transfer of ours the cache has
// not read back, and where ann's other computer moved it back since (the
// server's copy is again what that transfer made). Another's change before
// the transfer is still met by the question.
TEST_F(LostReplyTest, ATransferMadeWhileAnEditHereIsUnsentIsNoChangeOfAnothers)
{
    server.SetLocksOutliveConnections(true);
    TAutoPtr<CScheduleName> bob = ShowBobsContacts();
    TAutoPtr<CScheduleName> me = HeldName(ann);
    enum class Before { Nothing, OthersEdit, OurTransfer, OurTransferMovedBack };
    for (Before before : {Before::Nothing, Before::OthersEdit, Before::OurTransfer, Before::OurTransferMovedBack}) {
        SCOPED_TRACE(LostReplyCaseName(before, {"nothing before", "another's edit before", "our transfer before",
                                                "our transfer before, moved back by the other computer"}));
        std::string id;
        if (before == Before::OthersEdit) {
            ASSERT_NO_FATAL_FAILURE(CreateThenOthersEdit(*bob, id));
        } else {
            ASSERT_TRUE(ConnectAndOpen());
            id = CreateHere(Kind::Contact, "First");
            Send(Kind::Contact, id);
            ASSERT_TRUE(WaitIdle());
        }
        CIDList ids;
        ids.Add(CachedContact(id)->GetID());
        if (before == Before::OurTransfer || before == Before::OurTransferMovedBack) {
            ASSERT_EQ(remote->TransferContacts(ids, bob->GetID()), 1);
        }
        if (before == Before::OurTransferMovedBack) {
            ASSERT_TRUE(server.ChangeContact(id, [&](CContact& contact) {
                contact.SetOwner(me.get());
                contact.OwnerChangedOn = contact.LastModified + 60;
            }));
        }
        ASSERT_NO_FATAL_FAILURE(SaveContactEditHere(id, "Mine"));
        CScheduleName& to = before == Before::OurTransfer ? *me : *bob;
        ASSERT_EQ(remote->TransferContacts(ids, to.GetID()), 1);
        CScriptedPrompt answering({IDNO, IDNO, IDNO});
        TAutoPtr<CContact> contact = CachedContact(id);
        ASSERT_TRUE(contact);
        contact->SendPendingChange();
        ASSERT_TRUE(WaitIdle());
        const size_t asked = before == Before::OthersEdit ? 1u : 0u;
        EXPECT_EQ(answering.Questions().size(), asked);
        remote->Disconnect();
        ASSERT_TRUE(WaitUntil([&] { return !server.GetLock(id); }));
        Reconnect();
        EXPECT_EQ(answering.Questions().size(), asked);
        ExpectEnd(Kind::Contact, id, true, "Mine");
        EXPECT_EQ(server.GetContact(id)->owner, to.GetUser().GetName());
        EndCase(Kind::Contact, id);
        if (HasFatalFailure())
            return;
    }
}

// The read of the server's copy before a transfer with an edit here unsent
// fails (the connection goes): the transfer does not go, and once connected
// again the transfer made again and the edit go through with nothing asked.
TEST_F(LostReplyTest, ATransferWhoseReadOfTheServersCopyFailsDoesNotGo)
{
    server.SetLocksOutliveConnections(true);
    TAutoPtr<CScheduleName> bob = ShowBobsContacts();
    for (const Fault& fault : {Fault::Drop().Times(1), Fault::ResetAfter(0).Times(1), Fault::ResetAfter(9).Times(1)}) {
        SCOPED_TRACE(fault.drop ? "dropped" : "reset after " + std::to_string(*fault.resetAfter));
        ASSERT_TRUE(ConnectAndOpen());
        const std::string id = CreateHere(Kind::Contact, "First");
        Send(Kind::Contact, id);
        ASSERT_TRUE(WaitIdle());
        CIDList ids;
        ids.Add(CachedContact(id)->GetID());
        ASSERT_NO_FATAL_FAILURE(SaveContactEditHere(id, "Mine"));
        server.SetFault(wire::kFetchContact.number, fault);
        EXPECT_EQ(remote->TransferContacts(ids, bob->GetID()), 0);
        EXPECT_NE(server.GetContact(id)->owner, bob->GetUser().GetName());
        remote->Disconnect();
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_EQ(remote->TransferContacts(ids, bob->GetID()), 1);
        CScriptedPrompt answering({IDYES, IDYES, IDYES});
        TAutoPtr<CContact> contact = CachedContact(id);
        ASSERT_TRUE(contact);
        contact->SendPendingChange();
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(answering.Questions().size(), 0u);
        remote->Disconnect();
        ASSERT_TRUE(WaitUntil([&] { return !server.GetLock(id); }));
        Reconnect();
        EXPECT_EQ(answering.Questions().size(), 0u);
        ExpectEnd(Kind::Contact, id, true, "Mine");
        EXPECT_EQ(server.GetContact(id)->owner, bob->GetUser().GetName());
        EndCase(Kind::Contact, id);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace

// A transfer of a contact that another user holds locked (his edit open):
// the server leaves it where it is and says the transfer failed, moving the
// others of the batch. Nothing of ours is lost: an edit of ours the server
// took while its reply was lost is still ours once the lock is free, so the
// later edit here goes with no question and nothing is left on record.
TEST_F(LostReplyTest, ATransferOfAContactAnotherHoldsLockedIsRefusedAndLosesNoEditOfOurs)
{
    TAutoPtr<CScheduleName> bob = ShowBobsContacts();
    enum class Before { Nothing, OurEditReplyLost };
    for (Before before : {Before::Nothing, Before::OurEditReplyLost}) {
        SCOPED_TRACE(LostReplyCaseName(before, {"nothing before", "an edit of ours whose reply was lost"}));
        ASSERT_TRUE(ConnectAndOpen());
        const std::string id = CreateHere(Kind::Contact, "First");
        Send(Kind::Contact, id);
        const std::string free = CreateHere(Kind::Contact, "Free");
        Send(Kind::Contact, free);
        ASSERT_TRUE(WaitIdle());
        std::string last = "First";
        if (before == Before::OurEditReplyLost) {
            last = "Second";
            server.SetFault(wire::kUpdateContact.number, Fault::ResetAfter(0).Times(1));
            EditHere(Kind::Contact, id, last);
            ASSERT_TRUE(EndSend(true));
            ASSERT_TRUE(WaitUntil([&] { return !server.GetLock(id); }));
            ASSERT_EQ(ServerText(Kind::Contact, id), last) << "the server did not take the edit";
            // Edited again offline: this is what must reach the server.
            last = "Third";
            ASSERT_NO_FATAL_FAILURE(SaveContactEditHere(id, last));
            ASSERT_TRUE(ConnectAndOpen());
        }
        server.SetLock(id, "bob");
        CIDList ids;
        ids.Add(CachedContact(id)->GetID());
        ids.Add(CachedContact(free)->GetID());
        const int refusedBefore = server.LockedTransfersRefused();
        EXPECT_EQ(remote->TransferContacts(ids, bob->GetID()), 0) << "a refusal must reach the user";
        EXPECT_EQ(server.LockedTransfersRefused(), refusedBefore + 1);
        EXPECT_EQ(server.GetContact(id)->owner, "ann");
        EXPECT_EQ(UserOf(CachedContact(id)->GetOwner()), "ann");
        EXPECT_EQ(server.GetContact(free)->owner, "bob");
        EXPECT_EQ(UserOf(CachedContact(free)->GetOwner()), "bob");
        window.Clear();

        // Bob closes his edit without a change; at the next connect the
        // edit here (when there is one) goes with no question.
        CScriptedPrompt answering({IDYES, IDYES, IDYES});  // Yes would drop the edit here
        server.SetLock(id, "");
        remote->Disconnect();
        Reconnect();
        EXPECT_EQ(answering.Questions().size(), 0u);
        server.RemoveContact(free);
        RemoveContactFromCache(service, *CachedContact(free));
        ExpectEnd(Kind::Contact, id, true, last);
        EXPECT_EQ(server.GetContact(id)->owner, "ann");
        EndCase(Kind::Contact, id);
        if (HasFatalFailure())
            return;
    }
}

// Our transfer to bob, its reply lost (the server moved the contact), then
// an edit here offline; at the reconnect another holds the lock, so the edit
// waits, and a transfer of ours meanwhile (to ann, or to bob again: the same
// record) is refused. Only that transfer's record goes: the lost one's still
// tells the server's copy as ours, so once the lock is free the edit goes
// with no question (Yes would drop it) and nothing is left on record.
TEST_F(LostReplyTest, ARefusedTransferKeepsTheRecordOfAnEarlierTransferWhoseReplyWasLost)
{
    TAutoPtr<CScheduleName> bob = ShowBobsContacts();
    for (const char* refusedTo : {"ann", "bob"}) {
        SCOPED_TRACE(std::string("the refused transfer to ") + refusedTo);
        std::string id;
        ASSERT_NO_FATAL_FAILURE(CreateAndTransfer(bob->GetID(), Fault::ResetAfter(0).Times(1), id));
        ASSERT_EQ(server.GetContact(id)->owner, "bob") << "the server did not move the contact";
        ASSERT_NO_FATAL_FAILURE(SaveContactEditHere(id, "Mine"));
        server.SetLock(id, "bob");
        ASSERT_TRUE(ConnectAndOpen());
        Send(Kind::Contact, id);
        ASSERT_TRUE(WaitIdle());
        ASSERT_EQ(CachedContact(id)->Reconciled, RS_Changed) << "the edit waits on the lock";

        CIDList ids;
        ids.Add(CachedContact(id)->GetID());
        const int refusedBefore = server.LockedTransfersRefused();
        EXPECT_EQ(remote->TransferContacts(ids, std::string(refusedTo) == "ann" ? ann : bob->GetID()), 0);
        EXPECT_EQ(server.LockedTransfersRefused(), refusedBefore + 1);

        CScriptedPrompt answering({IDYES, IDYES, IDYES});  // Yes would drop the edit here
        server.SetLock(id, "");
        remote->Disconnect();
        Reconnect();
        EXPECT_EQ(answering.Questions().size(), 0u);
        ExpectEnd(Kind::Contact, id, true, "Mine");
        EXPECT_EQ(server.GetContact(id)->owner, "bob");
        EndCase(Kind::Contact, id);
        if (HasFatalFailure())
            return;
    }
}

// Our transfer to bob, answered, then ours back to ann, answered; then ann's
// other computer moves it to bob again and the user edits here. The server's
// copy is what our first transfer made, but the second one's answer says the
// server had moved on from it: the copy is another's change, and asked
// about; No keeps the edit with the owner the server's copy has.
TEST_F(LostReplyTest, AnAnsweredTransferEndsTheRecordOfOurEarlierTransfer)
{
    TAutoPtr<CScheduleName> bob = ShowBobsContacts();
    std::string id;
    ASSERT_NO_FATAL_FAILURE(CreateAndTransfer(bob->GetID(), std::nullopt, id));
    ASSERT_TRUE(ConnectAndOpen());
    CIDList ids;
    ids.Add(CachedContact(id)->GetID());
    ASSERT_EQ(remote->TransferContacts(ids, ann), 1);
    ASSERT_TRUE(WaitIdle());
    remote->Disconnect();
    ASSERT_EQ(server.GetContact(id)->owner, "ann");
    ASSERT_TRUE(OthersTransfer(id, bob.get()));
    EditHere(Kind::Contact, id, "Third");
    CScriptedPrompt answering({IDNO, IDNO, IDNO});
    Reconnect();
    EXPECT_EQ(answering.Questions().size(), 1u);
    ExpectEnd(Kind::Contact, id, true, "Third");
    EXPECT_EQ(server.GetContact(id)->owner, "bob");
    EndCase(Kind::Contact, id);
}

// A transfer's record names its target by id (and once answered, the
// revision it gave): a target whose id has several digits, as the cache
// numbers the names it meets, is kept on record as any other, and the
// server's copy the transfer made is ours at the next edit.
TEST_F(LostReplyTest, OurTransferToANameOfALongIDStaysOnRecord)
{
    SetContactsWindowOpen(true);
    int32_t far = 0;
    for (int n = 0; far < 10; ++n)
        far = AddName("user" + std::to_string(n));
    contactOwners.Add(far);
    TAutoPtr<CScheduleName> target = HeldName(far);
    ASSERT_TRUE(target);
    for (Went went : {Went::Answered, Went::Reached}) {
        SCOPED_TRACE(Name(went));
        std::string id;
        ASSERT_NO_FATAL_FAILURE(CreateAndTransfer(far, TransferFault(went), id));
        EXPECT_EQ(service.GetChangesSent(DBOT_Contact, id, "TestServer").size(), 1u);
        EditHere(Kind::Contact, id, "Third");
        CScriptedPrompt answering({IDYES, IDYES, IDYES});  // Yes would drop the edit
        Reconnect();
        EXPECT_TRUE(answering.Questions().empty()) << answering.Questions().front().text;
        ExpectEnd(Kind::Contact, id, true, "Third");
        EXPECT_EQ(server.GetContact(id)->owner, UserOf(target.get()));
        EndCase(Kind::Contact, id);
        if (HasFatalFailure())
            return;
    }
}

// Our transfer to bob, answered, then ours back to ann, which reached the
// server with its reply lost or never reached it; then ann's other computer
// moves the contact as listed, and the user edits here. What the first made
// is our copy at the revision its answer gave; at another, once the second
// may have arrived, it is another's change: asked about, and No keeps the
// edit with the owner the server's copy has. The second's copy is ours
// whoever moved it since.
TEST_F(LostReplyTest, AnAnsweredTransfersCopyIsOursOnlyAtItsRevisionOnceALaterOneMayHaveArrived)
{
    TAutoPtr<CScheduleName> bob = ShowBobsContacts();
    TAutoPtr<CScheduleName> me = HeldName(ann);
    struct Case {
        Went second;
        std::vector<CScheduleName*> othersMoves;
        bool asked;
        const char* owner;
    };
    const Case cases[] = {
        {Went::Reached, {}, false, "ann"},
        {Went::NeverReached, {}, false, "bob"},
        {Went::Reached, {bob.get()}, true, "bob"},
        {Went::NeverReached, {me.get(), bob.get()}, true, "bob"},
        {Went::Reached, {bob.get(), me.get()}, false, "ann"},
    };
    for (const Case& c : cases) {
        std::string moves;
        for (CScheduleName* to : c.othersMoves)
            moves += " to " + UserOf(to);
        SCOPED_TRACE(std::string("the second ") + Name(c.second) + ", the others' moves:" + moves);
        std::string id;
        ASSERT_NO_FATAL_FAILURE(CreateAndTransfer(bob->GetID(), std::nullopt, id));
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_NO_FATAL_FAILURE(Transfer(id, ann, TransferFault(c.second)));
        ASSERT_EQ(server.GetContact(id)->owner, c.second == Went::Reached ? "ann" : "bob");
        for (CScheduleName* to : c.othersMoves) {
            ASSERT_TRUE(OthersTransfer(id, to));
        }
        EditHere(Kind::Contact, id, "Third");
        CScriptedPrompt answering({IDNO, IDNO, IDNO});
        Reconnect();
        EXPECT_EQ(answering.Questions().size(), c.asked ? 1u : 0u);
        ExpectEnd(Kind::Contact, id, true, "Third");
        EXPECT_EQ(server.GetContact(id)->owner, c.owner);
        EndCase(Kind::Contact, id);
        if (HasFatalFailure())
            return;
    }
}

// The same refusal with our own client killed at each write of the
// transfer's answer: what the kill leaves on record must still tell the edit
// the server took (its reply lost) as ours, so the later edit here goes with
// no question once the lock is free (Yes would drop it).
TEST_F(LostReplyTest, ARefusedTransferKilledAtAnyWriteKeepsTheRecordOfOurEdit)
{
    TAutoPtr<CScheduleName> bob = ShowBobsContacts();
    const std::string serverName = "TestServer";
    for (int write = 1; write <= 4; ++write) {
        SCOPED_TRACE("killed at write " + std::to_string(write) + " of the transfer");
        ASSERT_TRUE(ConnectAndOpen());
        const std::string id = CreateHere(Kind::Contact, "First");
        Send(Kind::Contact, id);
        ASSERT_TRUE(WaitIdle());
        server.SetFault(wire::kUpdateContact.number, Fault::ResetAfter(0).Times(1));
        EditHere(Kind::Contact, id, "Second");
        ASSERT_TRUE(EndSend(true));
        ASSERT_TRUE(WaitUntil([&] { return !server.GetLock(id); }));
        ASSERT_EQ(ServerText(Kind::Contact, id), "Second");
        ASSERT_NO_FATAL_FAILURE(SaveContactEditHere(id, "Third"));
        ASSERT_TRUE(ConnectAndOpen());
        ASSERT_TRUE(WaitIdle());
        ASSERT_EQ(service.GetChangesSent(DBOT_Contact, id, serverName).size(), 1u) << "the lost edit's record";

        server.SetLock(id, "bob");
        CIDList ids;
        ids.Add(CachedContact(id)->GetID());
        {
            // Armed from another thread: the transfer's own writes (this
            // thread's) are the ones counted.
            std::unique_ptr<CKillAtWrite> killer;
            std::thread([&] {
                killer = std::make_unique<CKillAtWrite>(
                    static_cast<COLEDBImpl&>(service.GetStore()), write,
                    std::set<int>{server.Port()});
            }).join();
            try {
                remote->TransferContacts(ids, bob->GetID());
            } catch (const std::exception&) {
                // The killed write's failure: the process would be gone.
            }
            remote->Disconnect();
        }
        EXPECT_EQ(server.GetContact(id)->owner, "ann");
        // The program starts again on what the file kept.
        service.ClearContactCache();
        service.ClearEventCache();
        window.Clear();

        CScriptedPrompt answering({IDYES, IDYES, IDYES});
        server.SetLock(id, "");
        Reconnect();
        EXPECT_EQ(answering.Questions().size(), 0u);
        ExpectEnd(Kind::Contact, id, true, "Third");
        EndCase(Kind::Contact, id);
        if (HasFatalFailure())
            return;
    }
}

namespace {

// A cache the release before last converted: its events and contacts in
// step at revision 0, which this build marks to be fetched again, each row
// still the copy that release had fetched. The user edits one before the
// fetch. Where the server's copy is still the one fetched, the edit goes
// over it unasked; where another user changed it since, the user is asked
// (No keeps the edit).
TEST_F(LostReplyTest, AnEditBeforeTheReleaseBeforeLastsCopiesAreFetchedAgainIsAskedAboutOnlyOverAnothersChange)
{
    SetContactsWindowOpen(true);
    TAutoPtr<CScheduleName> bob = HeldName(AddName("bob"));
    // A last changer of the fetched copy whose name has blanks and letters
    // beyond ASCII and fills its column (63 bytes stored), as the mark notes it.
    TAutoPtr<CScheduleName> jose = HeldName(AddName("Jos\u00e9 N\u00fa\u00f1ez " + std::string(52, 'a')));
    for (Kind kind : {Kind::Event, Kind::Contact})
        for (const bool anothers : {false, true})
            for (const bool fetchedFromJose : {false, true}) {
                SCOPED_TRACE(std::string(kind == Kind::Event ? "event" : "contact") +
                             (anothers ? ", changed by another since" : ", as fetched") +
                             (fetchedFromJose ? ", fetched as Jose left it" : ""));
                ASSERT_TRUE(ConnectAndOpen());
                const std::string id = CreateHere(kind, "First");
                Send(kind, id);
                ASSERT_TRUE(WaitIdle());
                remote->Disconnect();
                ASSERT_TRUE(WaitUntil([&] { return !server.GetLock(id); }));
                if (fetchedFromJose) {
                    ASSERT_TRUE(kind == Kind::Event ? server.ChangeEvent(id,
                                                                         [&](CScheduleEvent& event) {
                                                                             event.GetInfo().SetModified(
                                                                                 event.GetInfo().GetModified() + 30);
                                                                             event.SetLastModifiedBy(jose.get());
                                                                         })
                                                    : server.ChangeContact(id, [&](CContact& contact) {
                                                          contact.LastModified += 30;
                                                          contact.SetModifier(jose.get());
                                                      }));
                    ASSERT_NO_FATAL_FAILURE(Reconnect());
                    remote->Disconnect();
                    const CScheduleName* fetchedBy = kind == Kind::Event ? Cached(id)->GetLastModifiedBy()
                                                                         : CachedContact(id)->GetModifier();
                    ASSERT_TRUE(fetchedBy && fetchedBy->GetID() == jose->GetID()) << "Jose's copy not fetched";
                }
                ASSERT_TRUE(StartOnEarlierBuildsFile(service, cache.Path(), 1252,
                                                     {"DROP TABLE IF EXISTS SentChanges",
                                                      "UPDATE Events SET Revision = 0 WHERE Reconciled = 0",
                                                      "UPDATE Contacts SET Revision = 0 WHERE Reconciled = 0"}));
                if (anothers) {
                    ASSERT_TRUE(kind == Kind::Event ? server.ChangeEvent(id,
                                                                         [&](CScheduleEvent& event) {
                                                                             event.GetInfo().SetTitle("Other");
                                                                             event.GetInfo().SetModified(
                                                                                 event.GetInfo().GetModified() + 60);
                                                                             event.SetLastModifiedBy(bob.get());
                                                                         })
                                                    : server.ChangeContact(id, [&](CContact& contact) {
                                                          contact.FirstName = "Other";
                                                          contact.LastModified += 60;
                                                          contact.SetModifier(bob.get());
                                                      }));
                }
                EditHere(kind, id, "Mine");
                CScriptedPrompt answering({IDNO, IDNO, IDNO});
                Reconnect();
                EXPECT_EQ(std::count_if(answering.Questions().begin(), answering.Questions().end(),
                                        [](const auto& box) {
                                            return box.text.find("changed both locally and on the server") !=
                                                   std::string::npos;
                                        }),
                          anothers ? 1 : 0);
                ExpectEnd(kind, id, true, "Mine");
                EndCase(kind, id);
                if (HasFatalFailure())
                    return;
            }
}

}  // namespace
