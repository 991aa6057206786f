// Every change of an event or contact, with its reply delivered or lost
// (before or after the server carried it out) and the user acting while the
// server is away: once it is back, the server, the cache and the user's last
// action agree, and nobody was asked about a change that was our own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cache/ContactRemoval.h"
#include "comm/CommThread.h"
#include "comm/WorkerMessages.h"
#include "model/Contact.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/TimeUnits.h"

namespace {

using testserver::Fault;

const TimeRange kLostReplyRange(CDateTime(int64_t{0}), CDateTime(10 * kDay));

enum class Kind { Event, Contact };
enum class Change { Create, Update, Delete };
enum class Reply { Delivered, LostBefore, LostAfter };
enum class Meanwhile { Nothing, Edit, Delete, Restart, RestartAndDelete };

const char* Name(Kind kind) { return kind == Kind::Event ? "event" : "contact"; }
const char* Name(Change change)
{
    return change == Change::Create ? "create" : change == Change::Update ? "update" : "delete";
}
const char* Name(Reply reply)
{
    return reply == Reply::Delivered ? "reply delivered"
           : reply == Reply::LostBefore ? "lost before it was stored"
                                        : "lost after it was stored";
}
const char* Name(Meanwhile meanwhile)
{
    switch (meanwhile) {
    case Meanwhile::Nothing:
        return "nothing meanwhile";
    case Meanwhile::Edit:
        return "an edit meanwhile";
    case Meanwhile::Delete:
        return "a delete meanwhile";
    case Meanwhile::Restart:
        return "a restart meanwhile";
    case Meanwhile::RestartAndDelete:
        return "a restart, then a delete";
    }
    return "";
}

class LostReplyTest : public WorkerTest {
protected:
    LostReplyTest() { ann = AddName("ann"); }

    int32_t Command(Kind kind, Change change) const
    {
        const int32_t first = kind == Kind::Event ? 8 : 24;
        return first + static_cast<int32_t>(change);
    }

    // A new object of ann, stored as the user's create (not yet sent).
    std::string CreateHere(Kind kind, const std::string& text)
    {
        if (kind == Kind::Event) {
            TAutoPtr<CScheduleEvent> event;
            event.Reset(NewEvent({ann}, kDay, 3600, text));
            event->SetReconcileState(RS_Created);
            service.AddEvent(*event);
            service.SetEventReconciled(*event, RS_Created);
            return event->GetInfo().GetUniqueID();
        }
        TAutoPtr<CContact> contact;
        contact.Reset(testobjects::NewContact(service, ann));
        contact->FirstName = text;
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
            TAutoPtr<CScheduleEvent> event = Cached(id);
            ASSERT_TRUE(event);
            event->GetInfo().SetTitle(text);
            event->SetStoreMode(CScheduleEvent::SM_Full);
            service.UpdateEvent(*event);
            service.SetEventReconciled(*event, RS_Changed);
            event->SendPendingChange(true);
            return;
        }
        TAutoPtr<CContact> contact = CachedContact(id);
        ASSERT_TRUE(contact);
        contact->FirstName = text;
        contact->UpdateMode = CContact::UM_Full;
        service.UpdateContact(*contact);
        service.SetContactReconciled(*contact, RS_Changed);
        contact->SendPendingChange();
    }

    // The user's delete, by the windows' rule: a create that was never sent
    // leaves at once; one that may be on the server is kept as a delete.
    void DeleteHere(Kind kind, const std::string& id)
    {
        const bool mayBeThere = service.HasChangesSent(kind == Kind::Event ? DBOT_Event : DBOT_Contact, id);
        if (kind == Kind::Event) {
            TAutoPtr<CScheduleEvent> event = Cached(id);
            ASSERT_TRUE(event);
            if (event->GetReconcileState() == RS_Created && !mayBeThere) {
                service.RemoveEvent(event->GetID());
                return;
            }
            event->SetReconcileState(RS_Deleted);
            event->SetDeleted(true);
            event->SetStoreMode(CScheduleEvent::SM_Full);
            service.UpdateEvent(*event);
            service.SetEventReconciled(*event, RS_Deleted);
            event->SendPendingChange(true);
            return;
        }
        TAutoPtr<CContact> contact = CachedContact(id);
        ASSERT_TRUE(contact);
        if (contact->Reconciled == RS_Created && !mayBeThere) {
            RemoveContactFromCache(service, *contact);
            return;
        }
        contact->Reconciled = RS_Deleted;
        service.SetContactReconciled(*contact, RS_Deleted);
        contact->SendPendingChange();
    }

    TAutoPtr<CContact> CachedContact(const std::string& id)
    {
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContactByUniqueID(id));
        return contact;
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

    size_t ServerCount(Kind kind) { return kind == Kind::Event ? server.EventCount() : server.ContactIDs().size(); }

    // Reconnects, sends what the cache holds unsent and polls, as the
    // application does after a connection comes back.
    void Reconnect()
    {
        ASSERT_TRUE(ConnectAndOpen());
        service.SendUnreconciledEvents();
        service.SendUnreconciledContacts();
        ASSERT_TRUE(WaitIdle());
        CIDList names;
        names.Add(ann);
        PollAll(kLostReplyRange, names, true);
        ASSERT_TRUE(WaitIdle());
        remote->GetContactSummary(names, window.GetSafeHwnd());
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
            }
            EXPECT_FALSE(server.GetLock(id));
            EXPECT_EQ(server.UnlockedChangesRefused(), 0);
        }
        EXPECT_FALSE(service.HasChangesSent(kind == Kind::Event ? DBOT_Event : DBOT_Contact, id));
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
    int32_t ann = 0;
};

TEST_F(LostReplyTest, TheServerAndTheCacheEndAsTheUserLastLeftThem)
{
    SetContactsWindowOpen(true);
    for (Kind kind : {Kind::Event, Kind::Contact})
        for (Change change : {Change::Create, Change::Update, Change::Delete})
            for (Reply reply : {Reply::Delivered, Reply::LostBefore, Reply::LostAfter})
                for (Meanwhile meanwhile : {Meanwhile::Nothing, Meanwhile::Edit, Meanwhile::Delete, Meanwhile::Restart,
                                            Meanwhile::RestartAndDelete}) {
                    // Nothing is left to edit or delete after a delete.
                    if (change == Change::Delete && meanwhile != Meanwhile::Nothing && meanwhile != Meanwhile::Restart)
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
                    if (reply == Reply::Delivered) {
                        ASSERT_TRUE(WaitIdle());
                    } else {
                        ASSERT_TRUE(WaitUntil(
                            [&] { return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy(); }));
                    }
                    remote->Disconnect();
                    server.ClearFaults();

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
    SetContactsWindowOpen(false);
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

enum class Other { None, Edit, Delete };
enum class Ours { Nothing, Edit, Restart };

const char* Name(Other other)
{
    return other == Other::None ? "no other change" : other == Other::Edit ? "another's edit" : "another's delete";
}
const char* Name(Ours ours)
{
    return ours == Ours::Nothing ? "nothing here" : ours == Ours::Edit ? "an edit here" : "a restart here";
}

// Another user changes or deletes the object between our lost reply (the
// server carried our change out) and the reconnect, while the user here does
// nothing, edits it, or the program starts again without having saved its
// settings. Each side ends with one object, or none; the other's change
// stays unless ours came later, and only a change on both sides is asked
// about (No keeps ours). A delete of the other's is kept only where the
// server still tells it: an update of ours then finds the object gone, while
// a create of ours that the server no longer holds cannot be told from one
// that never arrived, and is made again.
TEST_F(LostReplyTest, AnotherUsersChangeBeforeTheReconnectStaysUnlessOursCameLater)
{
    SetContactsWindowOpen(true);
    TAutoPtr<CScheduleName> bob;
    bob.Reset(service.GetName(AddName("bob")));
    auto changeThere = [&](Kind kind, const std::string& id, const std::string& text) {
        if (kind == Kind::Event) {
            return server.ChangeEvent(id, [&](CScheduleEvent& event) {
                event.GetInfo().SetTitle(text);
                event.GetInfo().SetModified(event.GetInfo().GetModified() + 60);
                event.SetLastModifiedBy(bob.get());
            });
        }
        return server.ChangeContact(id, [&](CContact& contact) {
            contact.FirstName = text;
            contact.LastModified += 60;
            contact.SetModifier(bob.get());
        });
    };
    auto isQuestion = [](const CScriptedPrompt::Question& question) {
        const uint32_t buttons = question.style & 0xF;
        return buttons == MB_YESNO || buttons == MB_YESNOCANCEL;
    };
    for (Kind kind : {Kind::Event, Kind::Contact})
        for (Change change : {Change::Create, Change::Update, Change::Delete})
            for (Other other : {Other::None, Other::Edit, Other::Delete})
                for (Ours ours : {Ours::Nothing, Ours::Edit, Ours::Restart}) {
                    // Nothing is left to change after our delete.
                    if (change == Change::Delete && (other != Other::None || ours == Ours::Edit))
                        continue;
                    SCOPED_TRACE(std::string(Name(kind)) + ", " + Name(change) + ", " + Name(other) + ", " +
                                 Name(ours));
                    ASSERT_TRUE(ConnectAndOpen());
                    const std::string id = CreateHere(kind, "First");
                    if (change != Change::Create) {
                        Send(kind, id);
                        ASSERT_TRUE(WaitIdle());
                    }
                    server.SetFault(Command(kind, change), Fault::ResetAfter(0).Times(1));
                    if (change == Change::Create)
                        Send(kind, id);
                    else if (change == Change::Update)
                        EditHere(kind, id, "Second");
                    else
                        DeleteHere(kind, id);
                    ASSERT_TRUE(
                        WaitUntil([&] { return window.Count(WM_QD_CONNECTIONLOST) > 0 && !remote->IsBusy(); }));
                    remote->Disconnect();
                    server.ClearFaults();

                    std::string last = change == Change::Update ? "Second" : "First";
                    bool exists = change != Change::Delete;
                    // Our lock goes with our connections, which the server
                    // sees close a moment later.
                    ASSERT_TRUE(WaitUntil([&] { return !server.GetLock(id); }));
                    if (other == Other::Edit) {
                        ASSERT_TRUE(changeThere(kind, id, "Other"));
                        last = "Other";
                    } else if (other == Other::Delete) {
                        kind == Kind::Event ? server.RemoveEvent(id) : server.RemoveContact(id);
                        exists = change == Change::Create;
                    }
                    if (ours == Ours::Edit) {
                        EditHere(kind, id, "Third");
                        if (exists)
                            last = "Third";
                    } else if (ours == Ours::Restart) {
                        // Only the cache file is left of the first run, and
                        // the settings as last saved: before any of this.
                        service.ClearEventCache();
                        service.ClearContactCache();
                        service.SetUnreconciledSpan(0, 0);
                    }
                    CScriptedPrompt answering({IDNO, IDNO});
                    Reconnect();

                    const bool bothChanged = other == Other::Edit && ours == Ours::Edit;
                    EXPECT_EQ(std::count_if(answering.Questions().begin(), answering.Questions().end(), isQuestion),
                              bothChanged ? 1 : 0);
                    if (kind == Kind::Contact && change == Change::Update && other == Other::Delete &&
                        ours == Ours::Edit) {
                        // A contact changed here after another user deleted
                        // it stays here, pending, as the server cannot take it.
                        EXPECT_EQ(ServerCount(kind), 0u);
                        service.ClearContactCache();
                        TAutoPtr<CContact> here = CachedContact(id);
                        ASSERT_TRUE(here);
                        EXPECT_EQ(here->FirstName, "Third");
                        EXPECT_EQ(here->Reconciled, RS_Changed);
                        RemoveContactFromCache(service, *here);
                    } else {
                        ExpectEnd(kind, id, exists, last);
                    }
                    EndCase(kind, id);
                    if (HasFatalFailure())
                        return;
                }
    SetContactsWindowOpen(false);
}

}  // namespace
