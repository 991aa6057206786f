// A seeded random walk of changes on the real worker and cache against the
// test servers, with faults at every step, checked against what must hold
// for any walk: once the client is connected and quiet, every server and the
// cache hold each event as the users last left it, once; a question came
// exactly where both sides changed the event since the last revision both
// knew; nothing is left on record as travelling; no id was refused.
//
// The client here is the real one; in the first walk the other clients
// (another user, and this user on a second computer) act on the servers as
// their sends would land there; in the second they are real workers and
// caches in processes of their own too, whose caches the law covers: they
// create, edit and delete offline as well, their sends meet the network's
// faults, they are asked exactly where another changed the server's copy
// since their cache knew it (answered by the seed), and they are killed now
// and then mid-request, in the connect that sends what they kept offline,
// in a transfer or in a contacts download, then started again on their
// files; the third starts the client now and
// then on its file as an earlier build left it (with two servers, after an
// edit or a delete of an event of both made offline, another's change of
// both copies before it now and then: that build's start kept the first
// alone and left the second's names bound to no server with nothing saying
// which, one revision per event, the first's or the second's, and no record
// of its sends; the second is added again after the first's pass). In each, our own client is
// killed now and then at a write of its worker (picked by the seed) in a
// send of an event, an edit of a contact, a poll or the connect that sends
// what it kept offline (in the second, a contacts download or a transfer
// too):
// that write and all after it are lost, its connections close as the
// kernel closes them, and it starts on its file and connects. The law's
// exception there: a question answered before the kill may come once more
// (or not, where the answer's effect was stored). Each seed is deterministic;
// a failing seed prints its steps. (The other clients' own changes keep to
// events of one server. Their contact changes go through their workers:
// online at once (or meeting a fault of the network), or offline and asked
// about at their connect exactly where the server's copy changed since
// theirs; they transfer contacts to the other user and back; bob's open
// edit dialog is the lock another holds.)
// QUENDRA_SYNC_LAW_SEEDS=<n> runs n seeds of each mode (a long run);
// QUENDRA_SYNC_LAW_SEED=<s> starts from seed s (alone, unless SEEDS is set);
// QUENDRA_TEST_WAIT_SECONDS=<n> bounds the waits at n seconds instead of 10
// (a long run kept at a low priority on a loaded machine).
//
// The rules the expectation follows are the client's own: a delete here
// stands; another's delete wins over an edit here (the user is told, not
// asked); a create of ours whose reply was lost is made again where another
// deleted it; an update of ours whose reply was lost is asked about when
// another changed the event (the revisions cannot tell whether ours came
// first). The answer to a question is "No" (keep ours) where the user's
// change came last, else "Yes".
//
// Contacts walk beside the events, on the first server: creates, pastes,
// edits (some under the contacts window's edit lock), deletes and transfers
// of ours, and another user's creates, edits, deletes and lock holds. At the
// end no lock this client took is left on the server, and each contact keeps
// the owner the users left it with. The one wait the law allows: an edit or
// delete of ours whose lock another user holds at the reconnect waits, with
// nothing said, until the next contacts download, connect or start (when the
// lock is refused nothing else happens). The end checks it waited, then the
// other lets go and the next download sends it.
//
// The contacts window also holds a contact's lock across later steps (the
// user's editor open): the others' edits, deletes and locks of it are
// refused, downloads and reconnects leave the lock the window's, and the
// program may end with it held, whose start gives it back; the editor is
// then saved (its update meeting a fault) or closed.
//
// Our own client's races and faults beside: the lock of an edit (the
// window's or the worker's) and the unlock after it meet faults, and the
// lock left on the server is given back; transfers of ours made while an
// edit here is saved but not yet sent, or while another holds the lock (the
// server then leaves the contact where it is), and transfers by the others (the copy that stays at a question carries its
// owner); reminder sends meet faults too. Cancel on the contact question is
// the law's other named exception: the contact stays as it is on both
// sides, nothing is sent, a download asks nothing, and the next connect or
// start asks again (the end's connect answers). A file the previous
// release converted has its contacts in step at revision 0 as well: changed
// here before a fetch, they go over the copy that release fetched unasked,
// as such events do, and are asked about only over another's change.
//
// Two servers: the second goes away alone now and then, the first staying
// connected, and is back at the next reconnect; a start now and then keeps
// the first server alone, as the program's start does (the second's names
// bound to no server), and the reconnect sends the first what is pending
// before the user adds the second again as the Connect to Server dialog
// does; such starts come after edits and deletes of events of both servers
// made offline, or whose replies a server lost, and the first server's
// copies keep the second's names through the start's pass. The user opens events (the window's check on the first server, the
// acting name's), now and then just after another changed one, and edits
// some then: a copy taken from one server makes no change of the other's
// look foreign. Each event with a reminder of ours carries its bell (the
// mark), whatever copy of a server the cache took. Others' events are on
// both servers too, and the second server polls alone now and then. In
// episodes the first takes our edit alone (the second away, or its reply
// lost) and another then edits both copies, the first's alone (over ours:
// taken unasked, and the second gets it from us) or the second's alone
// (over the copy before ours: asked); the second then comes back alone, its
// worker meeting what is pending first, and each server holds the users'
// last word once it is met.
//
// Reminders: ours are made and changed here (their sends meeting faults),
// in the first walk deleted here too (a create whose reply was lost among
// them), some of them from an editor the user opened as the create went,
// and ann's other computer changes or deletes them. Each ends once, on
// the server and in the cache, as the users last left it, nothing of their
// sends left on record, by the client's rules: a reminder's update carries
// no check, so a change made here that the server is not yet known to hold
// goes over the other computer's later one (no question), and so does a
// delete made here; another's delete stands, over a change made here too; a
// create of ours whose reply was lost is made again where the other deleted
// it, as with events.
//
// Wider steps, drawn from a stream of their own: a send of ours that the
// server stores and answers late while the user changes the event again or
// deletes it; a reminder set on ann's other computer, which the next poll
// brings with its event's bell; the user opening, before the connect's pass
// reaches it, an event whose create the server stored with its reply lost
// (asked exactly where another and the user both changed it); with two
// servers, the first's connection lost at the look the second, back, awaits
// (the second gets our change all the same); another user's event naming
// the first server's own user of the second's login while the start keeps
// the first alone (another person: the second's stays the second's); the
// user keeping ours over another's change of the first's copy while the
// second's worker stores its answer to ours (nothing left on record); and
// an open taking another's change before the first takes our edit alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cache/ContactRemoval.h"
#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "cache/commands/SentChangeCommands.h"
#include "cache/OLEDBImpl.h"
#include "comm/CommThread.h"
#include "comm/SentChanges.h"
#include "comm/Wire.h"
#include "comm/WorkerMessages.h"
#include "model/Contact.h"
#include "model/QDStream.h"
#include "model/Alarm.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/ChildClient.h"
#include "tests/comm/support/EarlierBuildCache.h"
#include "tests/comm/support/KillAtWrite.h"
#include "tests/comm/support/ServersFixture.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TestWait.h"
#include "tests/support/TimeUnits.h"
#include "platform/Archive.h"
#include "platform/Clipboard.h"
#include "platform/db/DataSource.h"

namespace {

using testserver::Fault;

const TimeRange kLawRange(CDateTime(int64_t{0}), CDateTime(10 * kDay));

// The servers of a walk: one, two (events of both servers' names among
// them), two of which the second names the users it knows (ann, bob, dave)
// with its own server name whatever server name was sent, or one whose
// event update replies carry no revision.
enum class Servers { One, Two, TwoNamingTheirOwn, OneOfVersionOne };

const char* Name(Servers servers)
{
    switch (servers) {
    case Servers::One: return "one server";
    case Servers::Two: return "two servers";
    case Servers::TwoNamingTheirOwn: return "two servers, the second naming its users its own way";
    case Servers::OneOfVersionOne: return "one server of protocol version 1";
    }
    return "";
}

// What a send of ours met.
enum class Met { Answered, NeverArrived, ReplyLost, ResetMidReply };

const char* Name(Met met)
{
    switch (met) {
    case Met::Answered: return "answered";
    case Met::NeverArrived: return "never arrived";
    case Met::ReplyLost: return "reply lost after it was stored";
    case Met::ResetMidReply: return "reset in the middle of the reply";
    }
    return "";
}

// One event as the users left it, and what the client is yet to meet of it.
struct Truth {
    std::string id;
    std::string label;         // e1, e2, ... in the order made
    bool onBoth = false;       // its names are on both servers
    bool exists = true;        // the users' last word: there, or deleted
    std::string last;          // the title of the last change
    bool oursLast = false;     // that change was this client's
    std::string ourTitle;      // the title the cache holds
    bool inCache = false;
    bool onServer = false;
    enum class Create { Confirmed, Reached, NotReached } create = Create::Confirmed;
    bool updateUnanswered = false;  // an update of ours whose reply never came
    bool editedUnsent = false;      // an edit here not sent yet
    bool otherChanged = false;      // another changed it since the copy the cache knows
    bool deletedHere = false;       // our delete not confirmed
    // Our last update was answered by the first server, not by the second.
    // Another's change of both copies then meets nothing of ours pending on
    // the first: the first server's worker takes it unasked, and the second's
    // then finds that copy; the second's worker, should it come first, asks
    // (ours may have landed after the other's there). Either ends with the
    // other's change.
    bool firstAnsweredOurs = false;
    // The mirror: the second answered our last update, the first's send met
    // the fault. Another's change of both copies then meets ours held by the
    // second: the first's worker waits for the second's look, which takes it
    // unasked; asked, should the first come first.
    bool secondAnsweredOurs = false;
    // Our create the first server answered while the second was away.
    bool awaitsSecond = false;
    // Our change the first server may have taken while the second was away:
    // back, the second's worker waits for the first's look, where another's
    // change made over ours since is the last word.
    bool pendingOnSecond = false;
    // Another's change that reached one server alone, while ours is held by
    // the first and still to reach the second: on the first, made over ours
    // (nothing of ours pending where it was made: taken unasked, and the
    // second gets it from us); on the second, made over the copy before
    // ours (both changed there: asked). Left be by every other step until
    // the client met it.
    enum class OneServer { None, First, Second } oneServer = OneServer::None;
    // Still to be sent from here: a change whose answer is pending.
    bool PendingHere() const { return updateUnanswered || editedUnsent; }
};

// One contact as the users left it, and what the client is yet to meet of
// it. Contacts live on the first server (the one the user logs on to).
struct ContactTruth {
    std::string id;
    std::string label;       // c1, c2, ... in the order made
    bool exists = true;
    std::string last;        // the first name of the last change
    bool oursLast = false;
    std::string ourName;     // the first name the cache holds
    std::string owner = "ann";  // as the users last left it
    bool inCache = false;
    bool onServer = false;
    Truth::Create create = Truth::Create::Confirmed;
    bool updateUnanswered = false;
    bool editedUnsent = false;
    bool otherChanged = false;
    bool deletedHere = false;
    bool heldByOther = false;  // another user holds its lock on the server
    std::string ourOwner = "ann";  // the owner the cache holds
    // Cancel on the question about it: kept unreconciled here and sent
    // nowhere, asked again at the next connect or start; a download leaves it
    // be.
    bool cancelled = false;
    int questions = 0;  // asked about it so far
    // The target of a transfer of ours on record (noted as it went, kept
    // until the cache meets the server's copy).
    std::string ourTransferTo;
    bool PendingHere() const { return updateUnanswered || editedUnsent; }
    bool KeptUnreconciled() const { return cancelled && inCache && !deletedHere; }
    // Our change of it waits for the other's lock: it goes at the next
    // contacts download, connect or start once the lock is free, and
    // nothing is said meanwhile.
    bool Waits() const { return heldByOther && inCache && (PendingHere() || deletedHere); }
};

// Answers the "changed both" question by the truth of the event its text
// names, and keeps what was asked.
class CLawPrompt : public CScriptedPrompt {
public:
    std::function<int(const std::string& text)> decide;
    // While it holds, nobody is there to answer: Cancel, and nothing kept.
    std::function<bool()> gone;
    std::vector<std::string> asked;
    std::vector<std::string> shown;  // every message, since last cleared
    int MessageBox(const std::string& text, const std::string& caption, uint32_t style, uint32_t helpId) override
    {
        if (gone && gone())
            return IDCANCEL;
        shown.push_back(text);
        const int fallback = CScriptedPrompt::MessageBox(text, caption, style, helpId);
        if ((style & 0xF) != MB_YESNO && (style & 0xF) != MB_YESNOCANCEL)
            return fallback;
        asked.push_back(text);
        return decide ? decide(text) : fallback;
    }
};

class SyncLawTest : public ServersTest {
protected:
    SyncLawTest()
    {
        bob = AddName("bob");
        // The second server lists its user, as a server does: a server
        // added again binds its names once more by that list.
        ListDaveOnSecond();
        prompt.decide = [this](const std::string& text) { return Decide(text); };
        prompt.gone = [this] { return Killed(); };
        // No fault of the walk needs the time-out (each ends its connection
        // at once), so it is as long as the waits (AsLongAsTheWaits says why);
        // the other clients' are too.
        for (CRemoteServer* each : {remote, remote2})
            each->SetTimeout(AsLongAsTheWaits(each->GetTimeout()));
    }

    // One walk; false (with the steps in the failure) when the law broke.
    void Walk(uint32_t seed, Servers servers, int steps);
    // The walk's steps and its end, within Walk.
    void Steps(int count);
    // The seeds of the environment (or CI's few), each in every mode. CI's
    // are enough for most mends of the rules, taken out alone, to fail at
    // one of them, and few: the suite is one CI entry, run under the sanitizers on two cores
    // too (about 5 s a seed of the first and third walks under the thread
    // sanitizer, 8 s of the second).
    void WalkTheSeeds(uint32_t ciSeeds = 6);

    // The other clients as real workers and caches in processes of their
    // own, killed now and then in the middle of a request.
    bool children = false;
    // Now and then the program starts on the file as an earlier build left
    // it (one server: an earlier build kept one revision per event).
    bool earlierBuilds = false;
    // The user's reminders of events, made and changed here.
    bool reminders = false;

private:
    uint32_t Pick(uint32_t count) { return static_cast<uint32_t>(rng() % count); }
    // No title is part of another: a question names the event by its title.
    std::string NewTitle() { return "T" + std::to_string(seed) + "x" + std::to_string(++titles) + "y"; }
    bool Online() const { return online; }
    CIDList Names(bool onBoth) const
    {
        CIDList names;
        names.Add(ann);
        if (onBoth)
            names.Add(dave);
        return names;
    }

    int Decide(const std::string& text)
    {
        for (auto& [order, contact] : contacts)
            if (!contact.ourName.empty() && text.find(contact.ourName) != std::string::npos)
                return DecideContact(contact);
        for (auto& [order, truth] : truths)
            if (text.find(truth.ourTitle) != std::string::npos && !truth.ourTitle.empty())
                return truth.oursLast ? IDNO : IDYES;
        return IDYES;
    }

    // The events a question is expected for at a meeting of the worker with
    // them all (a reconnect), or with one (an online edit).
    bool AsksAbout(const Truth& truth) const
    {
        return truth.inCache && !truth.deletedHere && truth.onServer && truth.PendingHere() &&
               truth.otherChanged;
    }

    void Log(const std::string& line) { steps << "  " << line << "\n"; }
    // Checks the questions of the step against those expected.
    void ExpectAsked(const std::vector<std::string>& expectedTitles);

    // Arms the fault for the next send of that command on the first server,
    // or, for an object on both, on either server or both.
    Met ArmFault(int32_t command, const std::vector<testserver::CTestServer*>& on = {});
    // Waits for the send's end: idle, or the connection lost (then down).
    // A faulted server's send may not go at all (the other server's refusal
    // of an edit, the event deleted there, lets the event go first): then
    // faultUnmet is set and the connections stay.
    void AwaitSend(Met met);
    int32_t faultCommand = 0;
    bool faultUnmet = false;
    bool faultOnSecondOnly = false;  // the armed fault meets the second server's send alone
    bool faultOnFirstOnly = false;   // the first's alone, where the second's send goes too

    std::vector<testserver::CTestServer*> ServersOf(const Truth& truth)
    {
        if (truth.onBoth)
            return {&server, &second};
        return {&server};
    }

    void OurCreate(bool onBoth = false);
    void OurEdit(Truth& truth);
    // An edit, now and then followed by more of the same event before any
    // poll, online or after the connection went (a server whose replies
    // carry no revision is then known by the record of our sends alone).
    void OurEdits(Truth& truth);
    void OurDelete(Truth& truth);
    // Another user's event for ann, and dave of the second (now and then,
    // or always), or the first server's own dave.
    enum class OthersDave { Picked, Seconds, Firsts };
    void OtherCreate(OthersDave whose = OthersDave::Picked);
    void OtherEdit(Truth& truth);
    void OtherDelete(Truth& truth);
    // Another's client writes dave with his server: the copy on that server
    // names him with serverName (where it names him with none, alone, when
    // onlyWhereNone: this cache may know him bound to no server, as an
    // earlier build's start left him, and the test server reads a copy
    // through this cache's names).
    static void WriteDaveOn(testserver::CTestServer& on, const std::string& id, const char* serverName,
                            bool onlyWhereNone);
    // Another's change of the server's copy, as their client writes it.
    static bool OthersChange(testserver::CTestServer& on, const std::string& id,
                             const std::function<void(CScheduleEvent&)>& edit)
    {
        if (!on.ChangeEvent(id, edit))
            return false;
        WriteDaveOn(on, id, "Second", true);
        return true;
    }
    // What another's delete leaves of the truth.
    void OthersDeleted(Truth& truth);
    void Poll();
    void Down();
    void Reconnect();
    // The program ends and starts again. As the start does, it keeps the
    // current server alone (the second, and its names' binding, go) when
    // asTheStartDoes: the reconnect then connects the first, sends it what
    // is pending, and adds the second again as the Connect to Server dialog
    // does.
    void Restart(bool asTheStartDoes = false);
    // The second server goes away alone, the first staying connected; it is
    // back at the next reconnect.
    void SecondAway();
    // Another's edit of an event on both servers that reaches one server
    // alone (see Truth::oneServer), picked by the seed where one fits.
    void OtherEditOnOneServer(Truth* target = nullptr);
    // An episode of an event on both servers: our edit the first takes
    // alone (the second away, or its reply lost), then another's edit of
    // both copies or of one, then the second met again (back alone, or at a
    // reconnect) or left for later.
    void OneServerEpisode();
    // The next fault armed for a send to both servers is the second's reply
    // lost, the first answered.
    bool secondLosesReply = false;
    // The second server's poll alone (its timer), the first's not yet.
    void SecondPollsAlone();

    // ---- the wider steps ----
    // Drawn from a stream of their own: a seed that draws none walks as it
    // did before they were; within one, every pick comes from that stream.
    uint32_t Wider(uint32_t count) { return static_cast<uint32_t>(wideRng() % count); }
    struct WiderPicks {
        explicit WiderPicks(SyncLawTest& walk) : walk(walk) { std::swap(walk.rng, walk.wideRng); }
        ~WiderPicks() { std::swap(walk.rng, walk.wideRng); }
        WiderPicks(const WiderPicks&) = delete;
        WiderPicks& operator=(const WiderPicks&) = delete;
        SyncLawTest& walk;
    };
    // One of the steps below, picked by the seed where it fits.
    void WiderStep();
    // A send of ours the server stores and answers late: the user changes
    // the event again, or deletes it, while that reply is held (the other
    // server of an event of both answering each at once); then it comes.
    void HeldReplyStep();
    // Ann's other computer sets a reminder of hers on an event, as its send
    // lands on the server: the client takes it at its next poll, and the
    // event then carries its bell.
    void OthersReminderCreate();
    // Our create the server stored, its reply lost; another changes it
    // there, the user edits it offline (either, both or neither) and opens
    // it at the next connect before the connect's pass reaches it: the
    // window's check of a create still pending asks exactly where both
    // changed it.
    void OpenBeforeThePassStep();
    // Our edit the first took while the second was away; the second, back,
    // awaits the first's look, and the first's connection is lost at it:
    // the second, still connected, holds our edit after its next poll,
    // nothing awaiting a look; then the first is back at a reconnect.
    void HolderGoneStep();
    // The start keeps the first server alone (the second's dave bound to no
    // server), and another user's event names the first server's own dave,
    // another person of the same login: the first's poll takes him as a
    // name of his own, and the second's dave stays the second's. Where the
    // second names its own, another's event of ann and the second's dave
    // then reaches the cache first through the second's poll: of the
    // second's dave too.
    void OthersDaveOnTheFirstStep();
    // The user keeps ours over another's change of the first server's copy
    // (their send to the second lost) while the second's worker stores that
    // server's answer to ours: the second connects first, its reply held
    // until the first's question is up, and its worker stops a moment before
    // it takes the second off the list of servers to tell (a thread's turn)
    // while the first takes ours. Nothing is left on record once both have it.
    void KeepOursAsTheSecondAnswersStep();
    // Another changes an event of both servers and the user opens it (the
    // check on the first takes that copy, which the second holds too); with
    // the second away the first takes our edit, another changes one copy
    // alone, and the second comes back alone. Or, where the first's reply to
    // our edit was lost or cut, the next connect is killed.
    void OpenThenAwayStep();
    // The first connects, takes what was kept and goes again; then the
    // second's connect (its worker's writes alone) is killed at a write
    // picked by the seed; the program starts on its file and connects. A
    // connect that makes fewer writes ends as it would.
    void SecondsConnectKilled();
    std::mt19937 wideRng;
    // The picks of the killed connect after a lost or cut reply (a stream of
    // their own: the other steps' picks stay as they were).
    std::mt19937 cutRng;
    uint32_t CutPick(uint32_t count) { return static_cast<uint32_t>(cutRng() % count); }
    // The next create of ours is of the first server's names alone, and its
    // reply is lost (the server stores it).
    bool createOnFirstOnly = false;
    bool firstLosesReply = false;
    // Opened by the user at the next connect, before the connect's pass.
    Truth* openAtConnect = nullptr;
    // The events naming the first server's own dave (by unique id).
    std::set<std::string> firstsDaveIn;
    // Whether the name is the first server's own dave, not the second's.
    bool FirstsDave(int32_t id)
    {
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(id));
        return name && id != dave && std::string(name->GetUser().GetName()) == "dave" &&
               std::string(name->GetUser().GetServer()) == "TestServer";
    }
    int othersReminders = 0;
    // The second server, away alone, is back while the first stays
    // connected: the second's worker meets what is pending first, then the
    // connect's pass sends and polls both.
    void SecondBack();
    // The client met every event: each as the users left it.
    void EventsMet();
    // The cached event names the cache's own names alone: the second's
    // dave where it is of both servers, the first's own where he was named.
    void ExpectOurNames(const Truth& truth, const CScheduleEvent& here);
    bool OneServerChangeUnmet() const
    {
        return std::any_of(truths.begin(), truths.end(),
                           [](const auto& each) { return each.second.oneServer != Truth::OneServer::None; });
    }
    // The user opens (moves, edits) an event in step here: the window's
    // check on the acting name's server, the first, takes its copy where
    // another changed it; now and then the user edits it then.
    void OpenStep(Truth& truth, bool mayEdit = true);
    // Those in step everywhere, nothing of ours or another's pending (of
    // both servers' names, where onBoth).
    std::vector<Truth*> Settled(bool onBoth);
    // Each event with a reminder of ours carries its bell (the mark the
    // views draw by, which the frame finds the reminder by).
    void CheckBells()
    {
        for (const auto& [order, reminder] : reminderTruths) {
            const Truth& truth = truths.at(reminder.event);
            if (!reminder.exists || !truth.exists || !truth.inCache)
                continue;
            TAutoPtr<CAlarm> alarm;
            alarm.Reset(service.GetAlarmByUniqueID(reminder.id));
            TAutoPtr<CScheduleEvent> event = Cached(truth.id);
            if (alarm && event)
                EXPECT_TRUE(event->HasReminderMark(ann)) << truth.label << " lost its bell";
        }
    }
    // After the start's pass to the first server alone: its copies of the
    // events of both servers still name the second's user with the second
    // server, whatever the pass sent (an edit changes only what the user
    // named).
    void CheckTheSecondsNamesOnTheFirst();
    // The server the cache writes the second's dave with: his own, or the
    // one his server's removal left him; none where an earlier build's
    // start unbound him.
    std::string DavesServer()
    {
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(dave));
        return name ? name->ServerOrFormer() : std::string();
    }
    // The program ends (the user having edited or deleted an event of both
    // servers just before, most of the time: offline, or online with its
    // sends meeting the walk's faults; one made first where there is none),
    // starts keeping the first server alone and connects: the start's pass
    // meets a change the second server is still to get, or a send whose
    // reply a server lost.
    void StartKeepingTheFirstStep();
    // The same where the program starts on its file as an earlier build
    // left it, its start having kept the first alone: an event of both
    // servers edited offline (another having changed both copies before,
    // now and then: asked where the second is met) or deleted before.
    void EarlierBuildsStartStep();
    // Whether a reminder of ours is on the event.
    bool HasReminderOfOurs(const Truth& truth) const
    {
        for (const auto& [order, reminder] : reminderTruths)
            if (reminder.exists && truths.at(reminder.event).id == truth.id)
                return true;
        return false;
    }
    // The second server added again, as the Connect to Server dialog does.
    void ReAddSecond();
    void CheckEnd();

    // ---- contacts ----
    // One step of the contacts' walk, picked by the seed.
    void ContactStep();
    std::string NewName() { return "C" + std::to_string(seed) + "x" + std::to_string(++titles) + "y"; }
    const ContactTruth* ContactNamedIn(const std::string& text) const;
    // The server's copy read as a client reads it; none when it has none.
    TAutoPtr<CContact> ServerContact(const std::string& id);
    // Arms the fault for the next send of that command where the send will
    // go (the lock before it is granted); none otherwise.
    Met ArmContactFault(int32_t command, bool sendGoes);
    void OurContactCreate(const CContact* pasteOf);
    void OurContactEdit(ContactTruth& contact);
    void OurContactDelete(ContactTruth& contact);
    void OurTransfer(ContactTruth& contact);
    void OurTransferTo(ContactTruth& contact, const std::string& target);
    void OtherContactCreate();
    void OtherContactEdit(ContactTruth& contact);
    void OtherContactDelete(ContactTruth& contact);
    void OtherLock(ContactTruth& contact, bool hold);
    void ContactSummary();
    // At a connect: what is pending is sent and the contacts downloaded; the
    // questions expected are added.
    void ContactsAtConnect(std::vector<std::string>& expected);
    // After a meeting of the worker with every contact (a connect, a
    // download): all but the waiting ones as the users left them.
    void ContactsMet();
    // The end's first round left the waits as they were; the other user's
    // locks go and the next download sends them.
    void ContactsEndWaits();
    void CheckContactsEnd();
    void ContactsCleanUp();
    bool ContactAsksAbout(const ContactTruth& contact) const
    {
        return contact.inCache && !contact.deletedHere && contact.onServer &&
               contact.otherChanged && contact.PendingHere() && !contact.heldByOther;
    }

    std::map<int, ContactTruth> contacts;

    // ---- our own client's races and faults ----
    // One step of them, picked by the seed.
    void OwnClientStep();
    // The user changes identity to dave's on the second server, whose
    // contacts download runs with the window's owners, and back.
    void IdentityAway();
    // The answer to the contact question: now and then Cancel, else by who
    // changed it last; the owner stays the server's copy's.
    int DecideContact(ContactTruth& contact);
    // An edit whose lock (the window's, or the worker's before its update)
    // or whose unlock after the update meets a fault.
    void OurEditMeetingLockFault(ContactTruth& contact);
    // The contacts window holds a contact's lock across what comes (its
    // editor open): the others' edits, deletes and locks of it are refused,
    // a download passes it by, the connection goes and comes back with the
    // lock still the window's, the program may end with it held (its next
    // start gives the lock back, the editor's text never saved); else the
    // user saves (the update meeting a fault) or closes the editor.
    void HeldLockStep(ContactTruth& contact);
    // Those the user may open so (in the first walks only).
    std::vector<ContactTruth*> HoldableAmong(const std::vector<ContactTruth*>& ours);
    // The save of an edit made here (under the window's lock or not).
    void SaveOurContactEdit(ContactTruth& contact, CContact& edited, const std::string& name, bool windowLock);
    // A transfer of ours, of a contact that may have an edit here not yet
    // sent (made just before, or waiting for the lock another holds), or be
    // held locked by another; the edit is queued after it.
    void OurTransferInRace(ContactTruth& contact);
    // Another user's transfer (bob's client, or ann's other computer).
    void OtherTransfer(ContactTruth& contact);
    // What another's transfer that reached the server leaves of the truth.
    void OthersTransferLanded(ContactTruth& contact, const std::string& target);
    // A transfer of ours reached the server: the copy there is the cache's
    // with the new owner, which covers another's change that was only a
    // transfer too. With an edit here pending the cache no longer shows the
    // copy it knew: another's transfer before ours is then a change on both
    // sides, and asked about, unless the copy it made is the one an earlier
    // transfer of ours on record to the same owner made (the others having
    // only moved it since): nothing tells that from ours, nor is anything of
    // the others' lost. The cache takes the new owner only from the reply.
    void OurTransferReached(ContactTruth& contact, const std::string& target, bool answered,
                            bool sameAsOneOnRecord);
    // Our update of it answered: the answer settles every send of ours on
    // record, a transfer's too, so a copy a transfer of ours made is told
    // from the others' moves by its revision from then on.
    void OurUpdateAnswered(ContactTruth& contact);
    // The contacts whose change by another since the cache's copy was only
    // a transfer (by label).
    std::set<std::string> movedOnly;
    // The end's connect answers every question: the other lets go of a
    // contact kept unreconciled, and no Cancel comes.
    void OwnStepsEnd();
    bool atTheEnd = false;
    // Set while a fault waits for a send a Cancel would skip.
    std::atomic<bool> noCancel{false};
    // The other clients' steps (with children set): ann on her second
    // computer and bob, each a real worker with a cache of its own.
    // What another client's cache knows of an event (by truths' order), and
    // what it changed there that the server is yet to have for sure.
    struct ChildView {
        bool held = false;    // in its cache at its last meeting with the server
        std::string known;    // the server's title at that meeting
        std::string pending;  // its edit not known stored ("": none)
        std::string stored;   // a send of it the server stored, its reply lost
        // The server's revisions of those two copies: a title can come back
        // in a later copy (another's edit sent again after a question), and
        // that is still a change since.
        int32_t knownRevision = 0;
        int32_t storedRevision = 0;
        bool deleting = false;  // its delete not known done
        bool creating = false;  // its create not known made
    };
    // A contact another client changed offline: its name there, and the
    // revision of the copy its cache held then.
    struct ChildContactChange {
        std::string pending;
        std::string knownRevision;
        // Its create not known made (stored: the server has it, the reply
        // lost); not changed there since.
        bool creating = false;
        bool stored = false;
        char answer = 'Y';  // to the question, when one is due
        // The revision known is that of a transfer of its own, answered and
        // still on its record (its cache had not met the copy since).
        bool knownByTransfer = false;
        bool asks = false;
        bool there = false;
        int asked = 0;
    };
    struct OtherClient {
        std::unique_ptr<CChildClient> client;
        bool online = false;
        bool connecting = false;  // within ChildConnect
        std::string who;
        std::map<int, ChildView> views;
        std::map<int, ChildContactChange> contactChanges;  // by contacts' order
        // A contact a transfer of its own moved (by contacts' order): the
        // server's revision after the move, and the name the moved copy
        // had. Its record of the send makes that copy known to it though
        // its cache may hold an older one, but only where its cache holds
        // that name: the server moves the copy it has, and a copy holding
        // another's change the cache never read is that change still.
        struct OwnTransfer {
            int32_t revision = 0;
            std::string name;
            std::string target;
        };
        std::map<int, OwnTransfer> ownTransfers;
    };
    // How a change of another client ends.
    enum class ChildEnd { Answered, KilledWhileAnswerHeld, KilledAtAWrite };
    void StartChildren();
    void StopChildren();
    void ChildStep(const std::vector<Truth*>& there);
    // The client started and connected (else polled): its copies current.
    void ChildCatchUp(OtherClient& other);
    void ChildCreate(OtherClient& other);
    void ChildEdit(OtherClient& other, Truth& truth, ChildEnd end);
    void ChildDelete(OtherClient& other, Truth& truth);
    // Runs a command of the client; a question there fails the walk (its
    // copies are current whenever it changes anything).
    CChildClient::Reply ChildCommand(OtherClient& other, const std::string& line);
    void CheckChildren();
    std::vector<OtherClient> others;

    // ---- the other clients' contacts ----
    // With the other clients real, their contact changes are theirs too:
    // made online through their workers (an edit under the lock the
    // contacts window takes, as the real client does), and bob's lock holds
    // are his edit dialog left open, so that whose lock is refused is the
    // server's word.
    void ChildContactCreate();
    void ChildContactEdit(ContactTruth& contact);
    void ChildContactDelete(ContactTruth& contact);
    void ChildLock(ContactTruth& contact, bool hold);
    // ann on her other computer edits a contact offline; it goes at her
    // next connect, asked about exactly where the server's copy changed
    // since her cache's (its revision), answered by the seed.
    void ChildContactOfflineEdit();
    // A transfer by another client (to the other user: there and back),
    // answered, meeting a fault of the network, or killed at a write; a
    // client left offline by it connects again at once (its transfer on
    // record then meets the server's copy).
    void ChildContactTransfer(ContactTruth& contact);
    // A create, edit or delete of another client online meeting a fault of
    // the network: the create's client stays offline (sent at its next
    // connect, made again where another deleted it); the edit's or the
    // delete's connects again at once (the lock its lost connection left
    // is its own to give back).
    void ChildContactFaultedSend();
    // Another client's contacts download killed at a write of its worker,
    // then a start on its file.
    void ChildContactsDownloadKilled(OtherClient& other);
    // At the client's connect: its contact changes meet the server's
    // copies free of others' locks (bob closes his dialog, our client's
    // lock left by a lost connection is given back at our connect), and
    // the question each is due is drawn.
    void ChildContactsBeforeConnect(OtherClient& other);
    // Answers a question about a contact changed there; false when the
    // text names none.
    bool ChildContactAsked(OtherClient& other, const std::string& text, char& answer);
    void ChildContactsAfterConnect(OtherClient& other);
    // The contacts window edits one contact at a time: bob's open dialog
    // on another contact than keep closes unsaved first.
    void BobClosesHisDialog(const ContactTruth* keep);
    // The client online, started again first when it was killed.
    void ChildOnline(OtherClient& other);
    OtherClient& Bob() { return others.back(); }
    bool HoldsAContactLock(const OtherClient& other) const
    {
        if (&other != &others.back())
            return false;
        for (const auto& [order, contact] : contacts)
            if (contact.heldByOther)
                return true;
        return false;
    }
    // The name the server gives for another's lock: bob's client id when
    // his client is real, else the simulated user.
    std::string OthersLockHolder() const { return children ? "BOB" : "bob"; }
    // Each other client's contacts, after a contacts download: every one
    // as the users left it, in step at the server's revision, nothing on
    // record; none that is gone.
    void CheckChildContacts(OtherClient& other);

    // ---- the other clients' own changes offline, and their sends' faults ----
    // One step of another client's own, picked by the seed: offline, an edit
    // or a delete kept there, or a connect killed at a write of its worker;
    // online, an edit or a delete meeting a fault of the network.
    void ChildOwnStep(OtherClient& other);
    void ChildOfflineChange(OtherClient& other, bool remove);
    // A create there, offline or meeting a fault online.
    void ChildOwnCreate(OtherClient& other);
    void ChildFaultedSend(OtherClient& other, const std::vector<Truth*>& there, bool remove);
    // Connects the client (polls it when online), with what it changed
    // meeting the server: a question exactly where another changed the
    // server's copy since its cache knew it, answered by the seed; a kill at
    // the worker's write killAtWrite (0: none), then a start on its file.
    void ChildConnect(OtherClient& other, int killAtWrite = 0);
    // Whether its change is asked about: an edit or an update whose reply
    // was lost, where another changed the server's copy (not a create of it
    // whose reply was lost, unchanged there since: it takes the server's).
    static bool Asks(const ChildView& view, bool changed)
    {
        return changed && !view.deleting && !(view.creating && view.pending == view.stored);
    }
    // What a change of another client that reached the server leaves of the truth.
    void ChildLanded(Truth& truth, const std::string& title);
    // The server's revision of an event (0: not there).
    int32_t RevisionOn(const std::string& id) const
    {
        const auto stored = server.GetEvent(id);
        return stored ? stored->revision : 0;
    }
    int OrderOf(const Truth& truth) const;

    // The program ends and an earlier build starts on its file and ends, or
    // the file is one the previous release converted: no record of any send
    // (earlier builds kept none), and for that release its mark and events
    // in step at revision 0 (its conversion). Taken only where no send of ours
    // is unanswered: without a record, no build can tell its own copy on the
    // server from another's.
    bool MayStartOnEarlierBuildsFile();
    void StartOnEarlierBuildsCache();

    // The user's reminder of an event: its advance notice as last set here;
    // its instants follow from the event's start.
    struct ReminderTruth {
        std::string id;
        int event = 0;  // the event's order in truths
        int32_t advance = 0;  // the users' last word
        bool exists = true;
        int32_t here = 0;       // the advance the cache holds
        bool confirmed = true;  // its create answered
        std::vector<int32_t> createSends{};  // what our creates not answered carried
        bool changePending = false;        // an update of ours not known stored
        bool deletedHere = false;          // the user deleted it here
        // Changed here since the server's copy the client can know of: the
        // change made here then goes over another's (a reminder's update
        // carries no check, as the last writer wins); a create of ours whose
        // reply was lost counts as changed only when the reminder no longer
        // is as each of its sends carried it.
        bool ChangedHere() const
        {
            if (deletedHere)
                return true;
            if (confirmed)
                return changePending;
            return std::any_of(createSends.begin(), createSends.end(), [&](int32_t sent) { return sent != here; });
        }
    };
    // A reminder made, changed or deleted here, on an event in step on the
    // servers (sent at once online, at the reconnect offline).
    void ReminderStep();
    // The user deletes the reminder here (the delete goes over the other
    // computer's later edit; its delete leaves it gone).
    void DeleteReminderStep(ReminderTruth& reminder, CAlarm& alarm);
    // Ann's other computer edits (the advance notice, and so when it fires)
    // or deletes a reminder of hers on the server, as its sends land there.
    // Its edit is the last word unless one made here is yet to be known
    // stored there (that goes over it); its delete stands, over a change
    // made here too, unless our create of it is unanswered: that is made
    // again (the client can't tell a create that never arrived from one
    // deleted since), as with events.
    void OthersReminderStep();
    // Connected and quiet: the cache holds each reminder as the users left it.
    void RemindersMet();
    // Every reminder of an event that is there ends on the user's server and
    // in the cache with its advance, at the event's start less it; one of an
    // event that is gone leaves the cache.
    void CheckReminders();
    std::map<int, ReminderTruth> reminderTruths;
    // Reminders' editors the user opened as their creates went, by unique
    // id: a later change of the reminder is saved from that copy, read then
    // (a start closes them).
    std::map<std::string, TAutoPtr<CAlarm>> openEditors;
    // The copy the user changes the reminder in: its open editor's, else
    // the one read now.
    CAlarm& EditorOf(const std::string& id, CAlarm& now);

    // ---- our own client killed ----
    // A step of ours (a send of an event or an edit of a contact online, a
    // poll, or a connect that sends what was kept offline) in which our
    // client is killed at a write
    // of its worker picked by the seed; then it starts on its file and
    // connects. A step that makes fewer writes ends as it would.
    void KillStep();
    // The first half of a connect: the sessions, what is pending sent and
    // both polled (the contacts' part is left to the reconnect).
    void ConnectSendingWhatWasKept();
    // The process is gone: its workers stopped where the kill left them, its
    // memory lost; the program starts on the file and reloads the servers'
    // rows.
    void StartAfterTheKill(int write);
    bool AnyServerHolds(const Truth& truth);
    bool Killed() const { return killer && killer->Killed(); }
    // A kill's failed writes raise in the workers of the process it ended.
    bool WorkerExceptionFails() const override { return !Killed(); }
    // Drained, or our client killed (its workers then stand where they are).
    bool WaitBothIdle()
    {
        return WaitUntil([this] { return Killed() || BothIdle(); });
    }
    std::unique_ptr<CKillAtWrite> killer;
    // The titles asked about before a kill: the questions answered there may
    // come once more at the restart's connect (the law's exception for a
    // kill), and need not.
    std::multiset<std::string> mayAskAgain;

    std::mt19937 rng;
    uint32_t seed = 0;
    bool twoServers = false;
    bool namingTheirOwn = false;  // the second server names its users its own way
    bool online = false;
    bool secondAway = false;     // the first connected, the second not
    bool secondRemoved = false;  // by the start, until the dialog adds it again
    size_t lostBefore = 0;
    int titles = 0;
    int32_t bob = 0;
    // By the order they were made: the walk picks from them by position.
    std::map<int, Truth> truths;
    std::ostringstream steps;
    CLawPrompt prompt;
    ScopedTimeZone zone{"Asia/Kolkata"};
};

void SyncLawTest::ExpectAsked(const std::vector<std::string>& expectedTitles)
{
    std::multiset<std::string> expected(expectedTitles.begin(), expectedTitles.end());
    std::multiset<std::string> got;
    for (const std::string& text : prompt.asked) {
        std::string title = "?";
        for (const auto& [order, truth] : truths)
            if (!truth.ourTitle.empty() && text.find(truth.ourTitle) != std::string::npos)
                title = truth.ourTitle;
        if (const ContactTruth* contact = ContactNamedIn(text))
            title = contact->ourName;
        got.insert(title);
    }
    prompt.asked.clear();
    if (Killed()) {
        // Those answered before the kill; the step's own check is the
        // restart's connect.
        mayAskAgain.insert(got.begin(), got.end());
        return;
    }
    for (const std::string& title : mayAskAgain) {
        if (got.count(title) > expected.count(title))
            got.erase(got.find(title));
        else if (expected.count(title) > got.count(title))
            expected.erase(expected.find(title));
    }
    mayAskAgain.clear();
    if (got != expected) {
        std::string want;
        for (const auto& t : expected)
            want += t + " ";
        std::string came;
        for (const auto& t : got)
            came += t + " ";
        ADD_FAILURE() << "questions: expected [" << want << "], asked [" << came << "]";
    }
}

Met SyncLawTest::ArmFault(int32_t command, const std::vector<testserver::CTestServer*>& on)
{
    lostBefore = window.Count(WM_QD_CONNECTIONLOST);
    faultOnSecondOnly = faultOnFirstOnly = false;
    // A step that ends in a kill meets no fault of the network besides.
    if (killer)
        return Met::Answered;
    if (firstLosesReply && on.size() == 1) {
        firstLosesReply = false;
        Log("(the server stores the send and its reply is lost)");
        faultCommand = command;
        server.SetFault(command, Fault::ResetAfter(0).Times(1));
        return Met::ReplyLost;
    }
    if (secondLosesReply && on.size() > 1 && !secondAway) {
        secondLosesReply = false;
        Log("(the second server stores the send and its reply is lost, the first answers)");
        faultCommand = command;
        faultOnSecondOnly = true;
        second.SetFault(command, Fault::ResetAfter(0).Times(1));
        return Met::ReplyLost;
    }
    secondLosesReply = false;
    const uint32_t roll = Pick(8);
    if (roll < 4)
        return Met::Answered;
    std::vector<testserver::CTestServer*> faulted{&server};
    if (on.size() > 1 && !secondAway) {
        uint32_t which = Pick(3);
        // Where the second names its users its own way, its copies are the
        // ones our faults leave to be told apart.
        if (namingTheirOwn && which == 0)
            which = 1;
        if (which == 1)
            faulted = {&second};
        else if (which == 2)
            faulted = {&server, &second};
        Log(which == 0   ? "(the send to the first server meets the fault, the second is answered)"
            : which == 1 ? "(the send to the second server meets the fault, the first is answered)"
                         : "(the sends to both servers meet the fault)");
    }
    const Met met = roll == 4 ? Met::NeverArrived : roll == 5 ? Met::ReplyLost : Met::ResetMidReply;
    const Fault fault = roll == 4   ? Fault::Drop().Times(1)
                        : roll == 5 ? Fault::ResetAfter(0).Times(1)
                                    : Fault::ResetAfter(1 + Pick(10)).Times(1);
    faultCommand = command;
    faultOnSecondOnly = faulted.size() == 1 && faulted.front() == &second;
    faultOnFirstOnly = on.size() > 1 && !secondAway && faulted.size() == 1 && faulted.front() == &server;
    for (testserver::CTestServer* to : faulted)
        to->SetFault(command, fault);
    return met;
}

void SyncLawTest::AwaitSend(Met met)
{
    faultUnmet = false;
    if (met == Met::Answered) {
        ASSERT_TRUE(WaitBothIdle());
        return;
    }
    const auto lost = [&] { return window.Count(WM_QD_CONNECTIONLOST) > lostBefore; };
    const auto unmet = [&] {
        return !lost() && BothIdle() && (server.HasFault(faultCommand) || second.HasFault(faultCommand));
    };
    ASSERT_TRUE(WaitUntil([&] { return (lost() && !remote->IsBusy() && !remote2->IsBusy()) || unmet(); }))
        << "losses " << window.Count(WM_QD_CONNECTIONLOST) - lostBefore << ", busy " << remote->IsBusy() << " "
        << remote2->IsBusy();
    if (unmet()) {
        Log("(the faulted send did not go: the event had left with the other server's refusal)");
        faultUnmet = true;
        server.ClearFaults();
        second.ClearFaults();
        return;
    }
    ASSERT_TRUE(WaitBothIdle());
    server.ClearFaults();
    second.ClearFaults();
    Down();
}

void SyncLawTest::OurCreate(bool onBoth)
{
    Truth truth;
    truth.label = "e" + std::to_string(truths.size() + 1);
    // Where the second names ann its own way, every event of ours meets it.
    truth.onBoth = twoServers && !createOnFirstOnly && (onBoth || namingTheirOwn || Pick(2) == 0);
    truth.ourTitle = truth.last = NewTitle();
    truth.oursLast = true;
    truth.inCache = true;
    const Met met = Online() ? ArmFault(wire::kCreateEvent.number, ServersOf(truth)) : Met::NeverArrived;
    Log(std::string("we create ") + truth.label + " as " + truth.ourTitle + (truth.onBoth ? " on both servers" : "") +
        (Online() ? std::string(", ") + Name(met) : ", offline"));
    TAutoPtr<CScheduleEvent> event;
    event.Reset(testobjects::NewEvent(service, {ann}, kDay + 3600 * Pick(8), 3600, truth.ourTitle, true));
    if (truth.onBoth)
        event->GetAttendees().Add(dave);
    event->SetReconcileState(RS_Created);
    service.AddEvent(*event);
    service.SetEventReconciled(*event, RS_Created);
    truth.id = event->GetInfo().GetUniqueID();
    truth.create = met == Met::Answered && !(truth.onBoth && secondAway) ? Truth::Create::Confirmed
                   : met == Met::NeverArrived                              ? Truth::Create::NotReached
                                                                           : Truth::Create::Reached;
    if (truth.onBoth && secondAway && Online()) {
        Log("  (the second server is away: it gets the create when it is back)");
        truth.awaitsSecond = met == Met::Answered;
    }
    truth.onServer = met != Met::NeverArrived;
    truths[static_cast<int>(truths.size())] = truth;
    if (Online()) {
        event->SendPendingChange(true);
        AwaitSend(met);
    }
}

void SyncLawTest::OurEdit(Truth& truth)
{
    const std::string title = NewTitle();
    const bool asking = Online() && truth.onServer && truth.otherChanged;
    const Met met = Online() ? ArmFault(wire::kUpdateEvent.number, ServersOf(truth)) : Met::NeverArrived;
    Log("we edit " + truth.label + " to " + title + (Online() ? std::string(", ") + Name(met) : ", offline"));
    // The question, if any, names the title the cache holds when it comes.
    truth.ourTitle = title;
    truth.last = title;
    truth.oursLast = true;
    truth.pendingOnSecond = truth.pendingOnSecond || (truth.onBoth && secondAway && Online());
    EditEventHere(truth.id, title);
    truth.firstAnsweredOurs = truth.secondAnsweredOurs = false;
    if (!Online()) {
        truth.editedUnsent = true;
        return;
    }
    AwaitSend(met);
    const bool answered = met == Met::Answered || faultUnmet;
    ExpectAsked(asking ? std::vector<std::string>{title} : std::vector<std::string>{});
    if (!truth.onServer) {
        // Another deleted it: the update is refused (or will be) and the
        // user told.
        truth.exists = false;
        truth.updateUnanswered = !answered;
        if (answered)
            truth.inCache = false;
        return;
    }
    truth.otherChanged = false;
    truth.updateUnanswered = !answered;
    truth.firstAnsweredOurs = !answered && faultOnSecondOnly;
    truth.secondAnsweredOurs = !answered && faultOnFirstOnly;
}

void SyncLawTest::OurEdits(Truth& truth)
{
    OurEdit(truth);
    // Made offline on both servers, then a start that keeps the first
    // alone: the second, added again, is still to get it.
    if (!online && truth.onBoth && !children && !secondRemoved && !HasFailure() && Pick(3) == 0) {
        Restart(true);
        return;
    }
    for (uint32_t again = online ? Pick(6) : 0; again >= 3 && truth.inCache && !HasFailure(); again = Pick(6)) {
        // Or offline: the connect then meets the server's copy of the last.
        if (again >= 4 && online)
            Down();
        Log("(the user edits it again at once)");
        OurEdit(truth);
    }
}

void SyncLawTest::OurDelete(Truth& truth)
{
    const Met met = Online() ? ArmFault(wire::kDeleteEvent.number, ServersOf(truth)) : Met::NeverArrived;
    Log("we delete " + truth.label + (Online() ? std::string(", ") + Name(met) : ", offline"));
    truth.exists = false;
    truth.deletedHere = true;
    if (!DeleteEventHere(truth.id)) {
        // Never sent: it went at once.
        truth.inCache = false;
        truth.deletedHere = false;
        server.ClearFaults();
        second.ClearFaults();
        return;
    }
    if (!Online())
        return;
    AwaitSend(met);
    if (met == Met::Answered) {
        truth.inCache = truth.onServer = false;
        truth.deletedHere = false;
    } else if (met != Met::NeverArrived) {
        truth.onServer = false;
    }
}

void SyncLawTest::OtherCreate(OthersDave whose)
{
    const bool firstsDave = whose == OthersDave::Firsts;
    Truth truth;
    truth.label = "e" + std::to_string(truths.size() + 1);
    truth.id = "other-" + std::to_string(seed) + "-" + std::to_string(titles + 1);
    truth.last = NewTitle();
    truth.onServer = true;
    // With two servers, half of them for ann and dave: their client sends
    // the event to both servers.
    truth.onBoth = twoServers && !firstsDave && (whose == OthersDave::Seconds || Pick(2) == 0);
    Log("another user creates " + truth.label + " as " + truth.last + " for ann" +
        (truth.onBoth ? " and dave" : firstsDave ? " and the first server's dave" : ""));
    TAutoPtr<CScheduleName> by;
    by.Reset(service.GetName(bob));
    TAutoPtr<CScheduleEvent> event;
    event.Reset(testobjects::NewEvent(service, {ann}, kDay + 3600 * Pick(8), 3600, truth.last));
    if (truth.onBoth || firstsDave)
        event->GetAttendees().Add(dave);
    event->SetOwner(by.get());
    event->SetLastModifiedBy(by.get());
    event->GetInfo().SetUniqueID(truth.id);
    event->GetInfo().SetRevision(server.LastRevision() + 1);
    server.SetLastRevision(server.LastRevision() + 1);
    // Listed for ann, whose schedule it is on.
    server.PutEvent(*event, "ann");
    if (truth.onBoth)
        WriteDaveOn(server, truth.id, "Second", true);
    if (firstsDave) {
        // The first server writes its own user of that login.
        WriteDaveOn(server, truth.id, "TestServer", false);
        ASSERT_TRUE(CopyNames(server, truth.id, "dave", "TestServer"));
        firstsDaveIn.insert(truth.id);
    }
    if (truth.onBoth) {
        event->GetInfo().SetRevision(second.LastRevision() + 1);
        second.SetLastRevision(second.LastRevision() + 1);
        second.PutEvent(*event, "dave");
        WriteDaveOn(second, truth.id, "Second", true);
        // Stored as the second stores what it is sent (its own names).
        if (namingTheirOwn)
            ASSERT_TRUE(OthersChange(second, truth.id, [](CScheduleEvent&) {}));
    }
    truths[static_cast<int>(truths.size())] = truth;
}

void SyncLawTest::WriteDaveOn(testserver::CTestServer& on, const std::string& id, const char* serverName,
                              bool onlyWhereNone)
{
    std::optional<testserver::StoredObject> stored = on.GetEvent(id);
    ASSERT_TRUE(stored);
    std::vector<uint8_t> user(64, 0), own(32, 0), none(32, 0);
    std::copy_n("dave", 4, user.begin());
    std::copy_n(serverName, std::strlen(serverName), own.begin());
    bool changed = false;
    for (auto at = std::search(stored->bytes.begin(), stored->bytes.end(), user.begin(), user.end());
         at != stored->bytes.end() && stored->bytes.end() - at >= 96;
         at = std::search(at + 96, stored->bytes.end(), user.begin(), user.end()))
        if (!onlyWhereNone || std::equal(none.begin(), none.end(), at + 64)) {
            std::copy(own.begin(), own.end(), at + 64);
            changed = true;
        }
    if (changed)
        on.PutEvent(id, *stored);
}

void SyncLawTest::OtherEdit(Truth& truth)
{
    const std::string title = NewTitle();
    const bool sameUser = Pick(2) == 0;
    Log(std::string(sameUser ? "ann on her other computer" : "another user") + " edits " + truth.label + " to " +
        title);
    TAutoPtr<CScheduleName> by;
    by.Reset(service.GetName(sameUser ? ann : bob));
    // Their client edits the one copy its cache holds (the first server's)
    // and sends that copy to every server of the event's names: the servers
    // may have held different copies before (a send of ours that reached
    // one), and hold the same one after.
    TAutoPtr<CScheduleEvent> sent;
    for (testserver::CTestServer* on : ServersOf(truth))
        ASSERT_TRUE(on->GetEvent(truth.id)) << (on == &server ? "not on the first server" : "not on the second server");
    for (testserver::CTestServer* on : ServersOf(truth))
        ASSERT_TRUE(OthersChange(*on, truth.id, [&](CScheduleEvent& event) {
            if (!sent) {
                event.GetInfo().SetTitle(title);
                event.GetInfo().SetModified(event.GetInfo().GetModified() + 60);
                event.SetLastModifiedBy(by.get());
                sent.Reset(new CScheduleEvent());
                sent->CopyFrom(event);
            }
            const int32_t id = event.GetID();
            event.CopyFrom(*sent);
            event.SetID(id);
        }));
    truth.last = title;
    truth.oursLast = false;
    truth.otherChanged = true;
}

void SyncLawTest::OtherDelete(Truth& truth)
{
    Log("another user deletes " + truth.label);
    for (testserver::CTestServer* on : ServersOf(truth))
        on->RemoveEvent(truth.id);
    OthersDeleted(truth);
}

// What another's delete leaves of an event's or a contact's truth; ours is
// what the cache holds of it.
template <class Object>
void OthersDeletedOf(Object& truth, const std::string& ours)
{
    truth.onServer = false;
    truth.otherChanged = false;
    if (truth.inCache && truth.create != Truth::Create::Confirmed && !truth.deletedHere) {
        // Our create whose reply was lost is made again: ours is the copy.
        truth.last = ours;
        truth.oursLast = true;
        return;
    }
    truth.exists = false;
}

void SyncLawTest::OthersDeleted(Truth& truth)
{
    OthersDeletedOf(truth, truth.ourTitle);
}

void SyncLawTest::Poll()
{
    Log("poll");
    remote->Poll(kLawRange, CIDList{ann}, "ann", CIDList{}, true, false, false, false, window.GetSafeHwnd());
    if (twoServers && remote2->IsConnected())
        remote2->Poll(kLawRange, CIDList{dave}, "ann", CIDList{}, true, false, false, false, window.GetSafeHwnd());
    ASSERT_TRUE(WaitBothIdle());
    ExpectAsked({});
    RemindersMet();
    CheckBells();
    for (auto& [order, truth] : truths) {
        if (truth.PendingHere() || truth.deletedHere || truth.create != Truth::Create::Confirmed ||
            truth.oneServer == Truth::OneServer::Second)
            continue;
        truth.inCache = truth.onServer;
        if (truth.onServer) {
            truth.ourTitle = truth.last;
            truth.otherChanged = false;
        }
    }
}

void SyncLawTest::Down()
{
    Log("the connection goes");
    remote->Disconnect();
    if (twoServers)
        remote2->Disconnect();
    online = false;
    secondAway = false;
}

void SyncLawTest::SecondAway()
{
    Log("the second server goes away alone");
    remote2->Disconnect();
    secondAway = true;
}

void SyncLawTest::OtherEditOnOneServer(Truth* target)
{
    // Ours held by the first and still to reach the second: answered there
    // while the second was away, or while its send met a fault.
    std::vector<Truth*> held;
    for (auto& [order, truth] : truths)
        if (truth.onBoth && truth.exists && truth.inCache && truth.onServer && !truth.deletedHere &&
            truth.create == Truth::Create::Confirmed && truth.oneServer == Truth::OneServer::None &&
            !truth.editedUnsent && !truth.otherChanged &&
            ((truth.pendingOnSecond && !truth.PendingHere()) || truth.firstAnsweredOurs))
            held.push_back(&truth);
    if (target != nullptr)
        held.erase(std::remove_if(held.begin(), held.end(), [&](Truth* each) { return each != target; }), held.end());
    if (held.empty())
        return;
    Truth& truth = *held[Pick(static_cast<uint32_t>(held.size()))];
    // On the second only where ours never reached it (it was away).
    const bool onSecond = truth.pendingOnSecond && !truth.firstAnsweredOurs && Pick(2) == 0;
    testserver::CTestServer& on = onSecond ? second : server;
    const std::string title = NewTitle();
    Log("another user edits " + truth.label + " to " + title + " on the " + (onSecond ? "second" : "first") +
        " server alone" + (onSecond ? " (over the copy before ours)" : " (over ours)"));
    TAutoPtr<CScheduleName> by;
    by.Reset(service.GetName(bob));
    ASSERT_TRUE(OthersChange(on, truth.id, [&](CScheduleEvent& event) {
        event.GetInfo().SetTitle(title);
        event.GetInfo().SetModified(event.GetInfo().GetModified() + 60);
        event.SetLastModifiedBy(by.get());
    }));
    truth.last = title;
    truth.oursLast = false;
    truth.otherChanged = true;
    truth.oneServer = onSecond ? Truth::OneServer::Second : Truth::OneServer::First;
}

void SyncLawTest::OneServerEpisode()
{
    std::vector<Truth*> settled = Settled(true);
    if (settled.empty()) {
        // One made now, once both servers have it.
        OurCreate(true);
        Truth& made = truths.rbegin()->second;
        if (HasFailure() || !online || made.create != Truth::Create::Confirmed || made.awaitsSecond)
            return;
        settled.push_back(&made);
    }
    // Now and then our create the first takes alone while the second is
    // away, then a start that keeps the first server alone before the
    // second is met again.
    if (Pick(4) == 0) {
        SecondAway();
        OurCreate(true);
        if (HasFailure() || !truths.rbegin()->second.awaitsSecond)
            return;
        Down();
        Restart(true);
        Reconnect();
        return;
    }
    Truth& truth = *settled[Pick(static_cast<uint32_t>(settled.size()))];
    const bool away = Pick(2) == 0;
    if (away)
        SecondAway();
    else
        secondLosesReply = true;
    OurEdit(truth);
    if (HasFailure() || !(truth.pendingOnSecond || truth.firstAnsweredOurs) || truth.PendingHere() != !away)
        return;
    if (away && Pick(3) == 0)
        OtherEdit(truth);
    else
        OtherEditOnOneServer(&truth);
    if (HasFailure())
        return;
    if (away && online)
        SecondBack();
    else if (Pick(2) == 0)
        Reconnect();
}

void SyncLawTest::SecondPollsAlone()
{
    Log("the second server's poll");
    remote2->Poll(kLawRange, CIDList{dave}, "ann", CIDList{}, true, false, false, false, window.GetSafeHwnd());
    ASSERT_TRUE(WaitBothIdle());
    ExpectAsked({});
    RemindersMet();
    CheckBells();
    // What it brought keeps the cache's names.
    for (const auto& [order, truth] : truths)
        if (TAutoPtr<CScheduleEvent> here = Cached(truth.id))
            ExpectOurNames(truth, *here);
    // Another's change of both copies is the second's copy too.
    for (auto& [order, truth] : truths)
        if (truth.onBoth && truth.otherChanged && truth.onServer && !truth.PendingHere() && !truth.deletedHere &&
            truth.create == Truth::Create::Confirmed && truth.oneServer == Truth::OneServer::None &&
            !truth.pendingOnSecond) {
            truth.ourTitle = truth.last;
            truth.otherChanged = false;
        }
}

void SyncLawTest::SecondBack()
{
    Log("the second server is back alone: its worker meets what is pending first");
    std::vector<std::string> expected;
    for (const auto& [order, truth] : truths)
        if (truth.oneServer == Truth::OneServer::Second || (truth.oneServer == Truth::OneServer::None && AsksAbout(truth)))
            expected.push_back(truth.ourTitle);
    ASSERT_TRUE(ConnectSecond());
    secondAway = false;
    for (const auto& [order, truth] : truths) {
        if (!truth.onBoth || !truth.inCache)
            continue;
        TAutoPtr<CScheduleEvent> here = Cached(truth.id);
        if (here && here->GetReconcileState() == RS_Changed)
            remote2->SendUpdateEvent(*here);
    }
    ASSERT_TRUE(WaitBothIdle());
    // The connect's own pass, and the next round.
    SendAndPollBoth();
    ExpectAsked(expected);
    SendAndPollBoth();
    ExpectAsked({});
    RemindersMet();
    CheckBells();
    EventsMet();
    // Met: each server holds the users' last word already.
    for (const auto& [order, truth] : truths)
        for (testserver::CTestServer* on : ServersOf(truth))
            if (truth.exists)
                EXPECT_EQ(EventTitleOn(*on, truth.id), truth.last)
                    << truth.label << (on == &server ? " on the first server" : " on the second server");
}

void SyncLawTest::WiderStep()
{
    const uint32_t roll = Pick(twoServers ? 7 : 5);
    if (roll == 1 && reminders)
        OthersReminderCreate();
    else if (roll == 2 || (roll == 4 && !twoServers))
        OpenBeforeThePassStep();
    else if (roll == 3)
        twoServers ? HolderGoneStep() : HeldReplyStep();
    else if (roll == 4)
        OthersDaveOnTheFirstStep();
    else if (roll == 5)
        KeepOursAsTheSecondAnswersStep();
    else if (roll == 6)
        OpenThenAwayStep();
    else
        HeldReplyStep();
}

void SyncLawTest::HeldReplyStep()
{
    const std::vector<Truth*> settled = Settled(false);
    if (!online || secondAway || settled.empty())
        return;
    Truth& truth = *settled[Pick(static_cast<uint32_t>(settled.size()))];
    const bool onSecond = truth.onBoth && Pick(2) == 0;
    testserver::CTestServer& slow = onSecond ? second : server;
    CRemoteServer* quickRemote = onSecond ? remote : remote2;
    // The other server's worker has met the change: answered, or (where the
    // held server holds ours and owes it a look) waiting for that server.
    const auto quickMet = [&] {
        return quickRemote->GetQueue().IsEmpty() && !quickRemote->IsBusy() && !quickRemote->QueuedEvent().IsSet();
    };
    const bool remove = Pick(3) == 0;
    const std::string earlier = NewTitle();
    const std::string later = NewTitle();
    Log("we edit " + truth.label + " to " + earlier + ": the " + (onSecond ? "second" : "first") +
        " server stores it and holds its reply; meanwhile we " + (remove ? "delete it" : "edit it to " + later) +
        (truth.onBoth ? " (the other server meeting each as it comes)" : "") + "; then the held reply comes");
    {
        CHeldReply held(slow, wire::kUpdateEvent.number);
        EditEventHere(truth.id, earlier);
        ASSERT_TRUE(held.WaitArrived()) << "the edit did not reach the server";
        if (truth.onBoth) {
            ASSERT_TRUE(WaitUntil(quickMet));
        }
        if (remove) {
            ASSERT_TRUE(DeleteEventHere(truth.id));
        } else {
            EditEventHere(truth.id, later);
        }
        if (truth.onBoth) {
            ASSERT_TRUE(WaitUntil(quickMet));
        }
    }
    ASSERT_TRUE(WaitBothIdle());
    ExpectAsked({});
    if (remove) {
        truth.exists = truth.inCache = truth.onServer = false;
        return;
    }
    truth.ourTitle = truth.last = later;
    truth.oursLast = true;
}

void SyncLawTest::OthersReminderCreate()
{
    std::vector<int> events;
    for (const auto& [order, truth] : truths)
        if (truth.exists && truth.inCache && truth.onServer && !truth.deletedHere &&
            truth.create == Truth::Create::Confirmed && truth.oneServer == Truth::OneServer::None)
            events.push_back(order);
    if (events.empty())
        return;
    const int order = events[Pick(static_cast<uint32_t>(events.size()))];
    const int32_t advance = 60 * static_cast<int32_t>(5 + Pick(120));
    TAutoPtr<CScheduleEvent> event = Cached(truths[order].id);
    ASSERT_TRUE(event);
    const std::string id = "theirs-" + std::to_string(seed) + "-" + std::to_string(++othersReminders);
    Log("ann on her other computer sets a reminder " + std::to_string(advance / 60) + " minutes before " +
        truths[order].label);
    const int32_t revision = server.LastRevision() + 1;
    server.SetLastRevision(revision);
    server.PutAlarm(id, {AlarmReply(id, revision, truths[order].id, {{"ann", 1}},
                                    event->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes), advance),
                         revision, {}});
    ReminderTruth reminder{id, order, advance};
    reminder.here = advance;
    reminderTruths[static_cast<int>(reminderTruths.size())] = reminder;
}

void SyncLawTest::OpenBeforeThePassStep()
{
    // (Where the second names ann its own way, every event of ours is on
    // both servers.)
    if (!online || namingTheirOwn)
        return;
    createOnFirstOnly = firstLosesReply = true;
    OurCreate();
    createOnFirstOnly = firstLosesReply = false;
    Truth& truth = truths.rbegin()->second;
    if (HasFailure() || online || truth.create != Truth::Create::Reached)
        return;
    // Another's change, ours, both in either order, or neither.
    const uint32_t roll = Pick(5);
    if (roll == 1 || roll == 3)
        OurEdit(truth);
    if (roll != 1 && roll != 4 && !HasFailure())
        OtherEdit(truth);
    if (roll == 2 && !HasFailure())
        OurEdit(truth);
    if (HasFailure())
        return;
    openAtConnect = &truth;
    Reconnect();
}

void SyncLawTest::HolderGoneStep()
{
    if (!online || children)
        return;
    // Nothing else pending: the second's poll below meets this alone.
    Reconnect();
    std::vector<Truth*> settled;
    for (auto& [order, truth] : truths)
        if (truth.onBoth && truth.exists && truth.inCache)
            settled.push_back(&truth);
    if (HasFailure() || settled.empty())
        return;
    Truth& truth = *settled[Pick(static_cast<uint32_t>(settled.size()))];
    SecondAway();
    OurEdit(truth);
    if (HasFailure() || !online || !truth.pendingOnSecond || truth.PendingHere())
        return;
    Log("the second server is back and awaits the first's look at " + truth.label +
        "; the first's connection is lost at that look");
    server.SetFault(wire::kFetchEvent.number, Fault::ResetAfter(0).Times(1));
    ASSERT_TRUE(ConnectSecond());
    secondAway = false;
    {
        TAutoPtr<CScheduleEvent> here = Cached(truth.id);
        ASSERT_TRUE(here);
        remote2->SendUpdateEvent(*here);
    }
    ASSERT_TRUE(WaitUntil([&] { return !server.HasFault(wire::kFetchEvent.number) && BothIdle(); }));
    remote->Disconnect();
    ASSERT_TRUE(WaitBothIdle());
    Log("the second server's poll");
    remote2->Poll(kLawRange, CIDList{dave}, "ann", CIDList{}, true, false, false, false, window.GetSafeHwnd());
    ASSERT_TRUE(WaitBothIdle());
    ExpectAsked({});
    EXPECT_EQ(EventTitleOn(second, truth.id), truth.last) << truth.label << ": the second never got our edit";
    EXPECT_FALSE(service.HasChangesSent(worker::kAwaitsLookKind, truth.id)) << truth.label << ": a look still awaited";
    Down();
    Reconnect();
}

void SyncLawTest::OthersDaveOnTheFirstStep()
{
    if (children)
        return;
    // An event of both servers whose dave is to stay the second's.
    if (online && std::none_of(truths.begin(), truths.end(), [](const auto& each) {
            return each.second.onBoth && each.second.exists && each.second.inCache;
        }))
        OurCreate(true);
    if (HasFailure())
        return;
    if (online)
        Down();
    Restart(true);
    OtherCreate(OthersDave::Firsts);
    if (!HasFailure())
        Reconnect();
    // Where the second names its own, another's event of its dave that the
    // second's poll brings first is of the second's dave, the first's own
    // dave held by the cache meanwhile.
    if (HasFailure() || !namingTheirOwn || !online || secondAway)
        return;
    OtherCreate(OthersDave::Seconds);
    if (!HasFailure())
        SecondPollsAlone();
}

void SyncLawTest::KeepOursAsTheSecondAnswersStep()
{
    const std::vector<Truth*> settled = Settled(true);
    if (!online || secondAway || settled.empty())
        return;
    Truth& truth = *settled[Pick(static_cast<uint32_t>(settled.size()))];
    Down();
    const std::string theirs = NewTitle();
    Log("another user edits " + truth.label + " to " + theirs + " on the first server alone (their send to the second lost)");
    TAutoPtr<CScheduleName> by;
    by.Reset(service.GetName(bob));
    ASSERT_TRUE(OthersChange(server, truth.id, [&](CScheduleEvent& event) {
        event.GetInfo().SetTitle(theirs);
        event.GetInfo().SetModified(event.GetInfo().GetModified() + 60);
        event.SetLastModifiedBy(by.get());
    }));
    truth.last = theirs;
    truth.oursLast = false;
    truth.otherChanged = true;
    OurEdit(truth);
    Log("the second connects first and stores our edit, its reply held until the first's check asks; the second's "
        "worker stops before it takes the second off the list, the first taking ours meanwhile");
    CWorkerStop stop;
    struct Undo {
        SyncLawTest& walk;
        ~Undo()
        {
            walk.prompt.onQuestion = nullptr;
            walk.service.BeforeServerTakenOff(nullptr);
        }
    } undo{*this};
    {
        CHeldReply secondsUpdate(second, wire::kUpdateEvent.number);
        ASSERT_TRUE(ConnectSecond());
        TAutoPtr<CScheduleEvent> here = Cached(truth.id);
        ASSERT_TRUE(here);
        remote2->SendUpdateEvent(*here);
        ASSERT_TRUE(secondsUpdate.WaitArrived());
        service.BeforeServerTakenOff(stop.Action());
        prompt.onQuestion = [&](const std::string&) {
            secondsUpdate.Release();
            EXPECT_TRUE(stop.WaitReached()) << "the second's worker did not store its answer";
        };
        ASSERT_TRUE(ConnectAndOpen());
        remote->SendUpdateEvent(*here);
        ASSERT_TRUE(WaitUntil([&] { return EventTitleOn(server, truth.id) == truth.ourTitle; }));
        ASSERT_TRUE(WaitUntil([&] { return service.GetChangesSent(worker::kSentEvent, truth.id, "TestServer").empty(); }));
        stop.Go();
        ASSERT_TRUE(WaitBothIdle());
    }
    ExpectAsked({truth.ourTitle});
    EXPECT_FALSE(AnythingOnRecord(truth.id)) << truth.label << ": a send or a keep-ours note left on record";
    truth.last = truth.ourTitle;
    truth.oursLast = true;
    truth.editedUnsent = truth.otherChanged = false;
    // What else is pending goes at a connect.
    online = true;
    Reconnect();
}

void SyncLawTest::OpenThenAwayStep()
{
    const std::vector<Truth*> settled = Settled(true);
    if (!online || secondAway || settled.empty())
        return;
    Truth& truth = *settled[Pick(static_cast<uint32_t>(settled.size()))];
    OtherEdit(truth);
    if (!HasFailure())
        OpenStep(truth, false);
    if (HasFailure())
        return;
    SecondAway();
    OurEdit(truth);
    // The first's reply lost or cut off mid-way (or the send never there):
    // now and then the next connect is killed.
    if (!HasFailure() && !online && truth.updateUnanswered && !secondRemoved && !OneServerChangeUnmet() &&
        CutPick(3) != 0) {
        SecondsConnectKilled();
        return;
    }
    if (HasFailure() || !online || !truth.pendingOnSecond || truth.PendingHere())
        return;
    OtherEditOnOneServer(&truth);
    if (!HasFailure())
        SecondBack();
}

void SyncLawTest::SecondsConnectKilled()
{
    Log("the first server connects, sending what was kept");
    online = true;
    ASSERT_TRUE(ConnectAndOpen());
    ConnectSendingWhatWasKept();
    if (HasFailure())
        return;
    Log("the first server's connection goes");
    remote->Disconnect();
    const int write = 1 + static_cast<int>(CutPick(3));
    Log("(our client is to be killed at its worker's write " + std::to_string(write) + " in the next step)");
    killer = std::make_unique<CKillAtWrite>(static_cast<COLEDBImpl&>(service.GetStore()), write,
                                            std::set<int>{server.Port(), second.Port()});
    Log("the second server connects, sending what was kept");
    if (!ConnectSecond()) {
        ASSERT_TRUE(Killed()) << "the second server did not connect";
    }
    if (!Killed()) {
        service.SendUnreconciledEvents();
        service.SendUnreconciledAlarms();
        ASSERT_TRUE(WaitBothIdle());
    }
    if (!Killed()) {
        remote2->Poll(kLawRange, CIDList{dave}, "ann", CIDList{}, true, false, false, false, window.GetSafeHwnd());
        ASSERT_TRUE(WaitBothIdle());
    }
    if (!Killed()) {
        killer.reset();
        Log("(the connect made fewer writes: no kill)");
        Reconnect();
        return;
    }
    ExpectAsked({});
    StartAfterTheKill(write);
    Reconnect();
}

void SyncLawTest::ReAddSecond()
{
    Log("the user connects to the second server again (the Connect to Server dialog)");
    ServersTest::ReAddSecond();
    secondRemoved = false;
}

void SyncLawTest::StartKeepingTheFirstStep()
{
    // (Another's change that reached one server alone is left be until the
    // client met it.)
    std::vector<Truth*> ofBoth;
    for (auto& [order, truth] : truths)
        if (truth.onBoth && truth.inCache && !truth.deletedHere && truth.oneServer == Truth::OneServer::None)
            ofBoth.push_back(&truth);
    const uint32_t roll = Pick(4);
    if (ofBoth.empty() && roll < 3) {
        // One to change: made now.
        OurCreate(true);
        Truth& made = truths.rbegin()->second;
        if (made.onBoth && made.inCache && !made.deletedHere)
            ofBoth.push_back(&made);
    }
    // An edit or delete offline, or an edit whose sends meet the walk's
    // faults.
    if (online && roll < 2 && !HasFailure())
        Down();
    if (!ofBoth.empty() && roll < 3 && !HasFailure()) {
        Truth& truth = *ofBoth[Pick(static_cast<uint32_t>(ofBoth.size()))];
        roll == 1 ? OurDelete(truth) : OurEdit(truth);
    }
    if (online && !HasFailure())
        Down();
    if (!HasFailure())
        Restart(true);
    if (!HasFailure())
        Reconnect();
}

void SyncLawTest::EarlierBuildsStartStep()
{
    std::vector<Truth*> settled = Settled(true);
    if (settled.empty() && online) {
        OurCreate(true);
        const Truth& made = truths.rbegin()->second;
        if (HasFailure() || made.create != Truth::Create::Confirmed || made.awaitsSecond)
            return;
        settled.push_back(&truths.rbegin()->second);
    }
    if (online)
        Down();
    if (!settled.empty()) {
        Truth& truth = *settled[Pick(static_cast<uint32_t>(settled.size()))];
        const uint32_t roll = Pick(3);
        if (roll == 1)
            OtherEdit(truth);
        if (!HasFailure())
            roll == 2 ? OurDelete(truth) : OurEdit(truth);
    }
    if (HasFailure())
        return;
    MayStartOnEarlierBuildsFile() ? StartOnEarlierBuildsCache() : Restart(true);
    if (!HasFailure())
        Reconnect();
}

void SyncLawTest::CheckTheSecondsNamesOnTheFirst()
{
    for (const auto& [order, truth] : truths)
        if (truth.onBoth && server.GetEvent(truth.id))
            EXPECT_TRUE(CopyNames(server, truth.id, "dave", "Second"))
                << truth.label << ": the start's pass left the first server's copy without dave of the second server";
}

void SyncLawTest::OpenStep(Truth& truth, bool mayEdit)
{
    Log("the user opens " + truth.label + ": the check on the first server" +
        (truth.otherChanged ? " takes another's change" : ""));
    TAutoPtr<CScheduleEvent> opened = Cached(truth.id);
    ASSERT_TRUE(opened);
    remote->CheckEventForUpdates(*opened);
    ASSERT_TRUE(WaitBothIdle());
    ExpectAsked({});
    CheckBells();
    if (truth.otherChanged) {
        truth.ourTitle = truth.last;
        truth.otherChanged = false;
    }
    if (mayEdit && Pick(2) == 0)
        OurEdit(truth);
}

std::vector<Truth*> SyncLawTest::Settled(bool onBoth)
{
    std::vector<Truth*> settled;
    for (auto& [order, truth] : truths)
        if ((truth.onBoth || !onBoth) && truth.exists && truth.inCache && truth.onServer && !truth.deletedHere &&
            truth.create == Truth::Create::Confirmed && !truth.PendingHere() && !truth.pendingOnSecond &&
            truth.oneServer == Truth::OneServer::None && !truth.otherChanged)
            settled.push_back(&truth);
    return settled;
}

void SyncLawTest::Reconnect()
{
    if (online)
        Down();
    Log("reconnect");
    std::vector<std::string> expected;
    for (const auto& [order, truth] : truths) {
        if (truth.oneServer == Truth::OneServer::Second)
            expected.push_back(truth.ourTitle);
        if (!AsksAbout(truth) || truth.oneServer != Truth::OneServer::None)
            continue;
        if ((truth.firstAnsweredOurs || truth.secondAnsweredOurs) && !truth.editedUnsent)
            mayAskAgain.insert(truth.ourTitle);
        else
            expected.push_back(truth.ourTitle);
    }
    ASSERT_TRUE(ConnectAndOpen());
    if (openAtConnect != nullptr) {
        Truth& truth = *openAtConnect;
        openAtConnect = nullptr;
        const bool asks = AsksAbout(truth);
        Log("the user opens " + truth.label + " before the connect's pass reaches it: the check on the first server" +
            (asks ? " (both changed it)" : ""));
        TAutoPtr<CScheduleEvent> opened = Cached(truth.id);
        ASSERT_TRUE(opened);
        remote->CheckEventForUpdates(*opened);
        ASSERT_TRUE(WaitBothIdle());
        ExpectAsked(asks ? std::vector<std::string>{truth.ourTitle} : std::vector<std::string>{});
        // Decided: the pass asks no more.
        const auto again = std::find(expected.begin(), expected.end(), truth.ourTitle);
        if (asks && again != expected.end())
            expected.erase(again);
        CheckBells();
    }
    if (secondRemoved) {
        // The start's own pass: the first server alone. (Where an earlier
        // build's start left dave bound to no server, nothing here knows
        // his server: what goes to the first names him with none until the
        // second, back, binds him again.)
        const bool davesServerKnown = !DavesServer().empty();
        SendAndPollBoth();
        if (davesServerKnown)
            CheckTheSecondsNamesOnTheFirst();
        ReAddSecond();
    }
    if (twoServers) {
        ASSERT_TRUE(ConnectSecond());
    }
    online = true;
    secondAway = false;
    SendAndPollBoth();
    ContactsAtConnect(expected);
    ExpectAsked(expected);
    ContactsMet();
    RemindersMet();
    CheckBells();
    EventsMet();
}

void SyncLawTest::EventsMet()
{
    for (auto& [order, truth] : truths) {
        truth.inCache = truth.onServer = truth.exists;
        truth.create = Truth::Create::Confirmed;
        truth.updateUnanswered = truth.editedUnsent = truth.otherChanged = truth.deletedHere = false;
        truth.firstAnsweredOurs = truth.secondAnsweredOurs = truth.awaitsSecond = truth.pendingOnSecond = false;
        truth.oneServer = Truth::OneServer::None;
        if (truth.exists)
            truth.ourTitle = truth.last;
    }
}

void SyncLawTest::ExpectOurNames(const Truth& truth, const CScheduleEvent& here)
{
    // The cache keeps its names, however a server wrote them.
    const bool firsts = firstsDaveIn.count(truth.id) != 0;
    const auto ours = [&](int32_t name) {
        return name == ann || name == bob || name == dave || (firsts && FirstsDave(name));
    };
    EXPECT_TRUE(std::all_of(here.GetAttendees().begin(), here.GetAttendees().end(), ours) &&
                here.GetOwner() != nullptr && ours(here.GetOwner()->GetID()))
        << truth.label << ": the event names a name the cache took from a server's copy";
    if (truth.onBoth) {
        EXPECT_TRUE(here.GetAttendees().Contains(dave)) << truth.label << ": the event lost the second server's dave";
    }
    if (firsts) {
        EXPECT_TRUE(std::any_of(here.GetAttendees().begin(), here.GetAttendees().end(),
                                [&](int32_t name) { return FirstsDave(name); }))
            << truth.label << ": the first server's dave is not a name of his own";
    }
}

void SyncLawTest::Restart(bool asTheStartDoes)
{
    Log(std::string("the program ends and starts again") +
        (asTheStartDoes ? " (the start keeps the first server alone)" : ""));
    // (Alone already after such a start with no connect since.)
    if (asTheStartDoes && !secondRemoved) {
        KeepFirstServerAlone();
        secondRemoved = true;
    }
    service.ClearEventCache();
    service.ClearContactCache();
    // The lists of servers still to be told are the program's memory: a
    // start makes each of its event's names' servers again.
    for (const auto& [order, truth] : truths)
        if (TAutoPtr<CScheduleEvent> here = Cached(truth.id))
            here->CollectServerNames();
    service.SetUnreconciledSpan(0, 0);
    openEditors.clear();
}

CAlarm& SyncLawTest::EditorOf(const std::string& id, CAlarm& now)
{
    const auto open = openEditors.find(id);
    if (open == openEditors.end() || open->second->GetID() != now.GetID())
        return now;
    Log("(saved from its editor, opened as its create went)");
    return *open->second;
}

void SyncLawTest::CheckEnd()
{
    size_t existing = 0;
    const std::vector<testserver::CTestServer*> servers =
        twoServers ? std::vector<testserver::CTestServer*>{&server, &second} : std::vector<testserver::CTestServer*>{&server};
    for (const auto& [order, truth] : truths) {
        const std::string& id = truth.id;
        SCOPED_TRACE(truth.label + " (" + truth.last + ")");
        service.ClearEventCache();
        TAutoPtr<CScheduleEvent> here = Cached(id);
        EXPECT_EQ(static_cast<bool>(here), truth.exists) << "in the cache";
        for (testserver::CTestServer* on : servers) {
            if (on == &second && !truth.onBoth)
                continue;
            const auto stored = on->GetEvent(id);
            const char* where = on == &server ? "on the first server" : "on the second server";
            EXPECT_EQ(static_cast<bool>(stored), truth.exists) << where;
            if (truth.exists && stored) {
                EXPECT_EQ(EventTitleOn(*on, id), truth.last) << where;
                if (truth.onBoth) {
                    EXPECT_TRUE(CopyNames(*on, id, "dave", "Second")) << where << ": the copy lost dave of the second";
                }
                if (here) {
                    EXPECT_EQ(worker::RevisionOn(*here, on == &server ? "TestServer" : "Second"), stored->revision);
                }
            }
        }
        if (truth.exists && here) {
            ++existing;
            EXPECT_EQ(here->GetInfo().GetTitle(), truth.last);
            EXPECT_EQ(here->GetReconcileState(), RS_InStep);
            ExpectOurNames(truth, *here);
        }
        EXPECT_FALSE(AnythingOnRecord(id)) << "a send still on record";
    }
    EXPECT_EQ(server.EventCount(), existing) << "an event twice, or one nobody made";
    if (twoServers) {
        size_t onBoth = 0;
        for (const auto& [order, truth] : truths)
            onBoth += truth.exists && truth.onBoth;
        EXPECT_EQ(second.EventCount(), onBoth) << "an event twice on the second server, or one nobody made";
    }
    IDVector cached;
    service.GetStore().GetEventIDsInRange(kLawRange, cached);  // false when there are none
    EXPECT_EQ(cached.size(), existing) << "an event twice in the cache, or one nobody made";
    EXPECT_EQ(window.Count(WM_QD_EVENTIDREFUSED), 0u);
    // In step with both: one more poll fetches none of the walk's events (a
    // copy taken from one server is not the other's to fetch again).
    // (The id whole: another's event other-37-1 is not other-37-13.)
    const auto carries = [](const std::string& body, const std::string& id) {
        for (size_t at = body.find(id); at != std::string::npos; at = body.find(id, at + 1)) {
            const size_t end = at + id.size();
            if (end == body.size() || (!std::isalnum(static_cast<unsigned char>(body[end])) && body[end] != '-'))
                return true;
        }
        return false;
    };
    const auto fetches = [&] {
        size_t count = 0;
        for (testserver::CTestServer* on : servers)
            for (const int32_t command : {wire::kFetchEvents.number, wire::kFetchEvent.number})
                for (const testserver::LoggedRequest& request : on->RequestsFor(command)) {
                    const std::string body(request.body.begin(), request.body.end());
                    count += std::any_of(truths.begin(), truths.end(), [&](const auto& each) {
                        return each.second.exists && carries(body, each.second.id);
                    });
                }
        return count;
    };
    const size_t fetched = fetches();
    Poll();
    EXPECT_EQ(fetches(), fetched) << "a poll in step fetched an event again";
}

void SyncLawTest::Walk(uint32_t walkSeed, Servers servers, int count)
{
    seed = walkSeed;
    twoServers = servers == Servers::Two || servers == Servers::TwoNamingTheirOwn;
    server.SetUpdateReplyVersion(servers == Servers::OneOfVersionOne ? 1 : 3);
    namingTheirOwn = servers == Servers::TwoNamingTheirOwn;
    second.SetOwnNamesFor(namingTheirOwn ? std::set<std::string>{"ann", "bob", "dave"} : std::set<std::string>{});
    rng.seed(walkSeed * 2654435761u + static_cast<uint32_t>(servers));
    wideRng.seed(walkSeed * 40503u + 7919u * static_cast<uint32_t>(servers) + 1);
    cutRng.seed(walkSeed * 69069u + 131u * static_cast<uint32_t>(servers) + 3);
    openAtConnect = nullptr;
    createOnFirstOnly = firstLosesReply = false;
    firstsDaveIn.clear();
    steps.str("");
    truths.clear();
    contacts.clear();
    reminderTruths.clear();
    titles = 0;
    atTheEnd = false;
    secondAway = secondRemoved = false;
    movedOnly.clear();
    SetContactsWindowOpen(true);
    SetLockedContactID(0);
    // A real server may keep a lock past a lost connection, until the client
    // gives it back.
    server.SetLocksOutliveConnections(true);
    online = false;
    server.ClearFaults();
    window.Clear();
    // An exception out of a step (the product's or the walk's) fails the
    // seed with its steps like any other failure.
    try {
        Steps(count);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "thrown: " << error.what();
    }
    if (HasFailure())
        ADD_FAILURE() << "seed " << walkSeed << " (" << Name(servers) << "), steps:\n"
                      << steps.str();
    if (secondRemoved)
        ReAddSecond();
    if (children)
        StopChildren();
    Down();
    for (const auto& [order, truth] : truths) {
        server.RemoveEvent(truth.id);
        second.RemoveEvent(truth.id);
        TAutoPtr<CScheduleEvent> here = Cached(truth.id);
        if (here)
            service.RemoveEvent(here->GetID());
    }
    ContactsCleanUp();
    // The first server's own dave goes with the walk that met him (the
    // walks share the cache).
    int32_t firstsDave = 0;
    if (!firstsDaveIn.empty() && service.FindNameID("dave", "TestServer", firstsDave))
        service.RemoveName(firstsDave);
    SetContactsWindowOpen(false);
}

void SyncLawTest::Steps(int count)
{
    if (children)
        StartChildren();
    Reconnect();
    for (int step = 0; step < count && !HasFailure(); ++step) {
        std::vector<Truth*> ours;   // ours to edit or delete
        std::vector<Truth*> there;  // on the server, for the others (on one server)
        for (auto& [order, truth] : truths) {
            if (truth.oneServer != Truth::OneServer::None)
                continue;
            if (truth.inCache && !truth.deletedHere)
                ours.push_back(&truth);
            // On both servers only once both have it and no delete of ours
            // travels (a fault meets the first server's sends alone).
            if (truth.onServer &&
                (!truth.onBoth || (truth.create == Truth::Create::Confirmed && !truth.deletedHere)))
                there.push_back(&truth);
        }
        // (Not in the other clients' walk: its steps cost a process's round
        // trip each.)
        if (!children && Wider(8) == 0) {
            const WiderPicks wider(*this);
            WiderStep();
            continue;
        }
        if (twoServers && !children && Pick(16) == 0) {
            if (online && remote2->IsConnected())
                IdentityAway();
            continue;
        }
        // One server away alone; a user's open of an event, its check taking
        // another's change (then, now and then, an edit).
        if (twoServers && !children && online && !secondAway && Pick(14) == 0) {
            SecondAway();
            continue;
        }
        if (twoServers && !children && Pick(12) == 0) {
            earlierBuilds ? EarlierBuildsStartStep() : StartKeepingTheFirstStep();
            continue;
        }
        // While the second is away alone, half the steps: our edit of an
        // event on both (the first alone takes it), another's edit of such
        // an event on both servers or on one alone, or the second back
        // alone. Else now and then the second's poll alone, or another's
        // edit on one server where ours is held by the first alone.
        if (twoServers && !children && online && !secondAway && Pick(5) == 0) {
            OneServerEpisode();
            continue;
        }
        if (twoServers && !children && ((online && secondAway && Pick(2) == 0) || Pick(12) == 0)) {
            std::vector<Truth*> onBoth, held;
            for (Truth* truth : ours)
                if (truth->onBoth && truth->exists && truth->onServer && truth->create == Truth::Create::Confirmed)
                    onBoth.push_back(truth);
            for (Truth* truth : there)
                if (truth->pendingOnSecond)
                    held.push_back(truth);
            const uint32_t which = Pick(4);
            if (online && secondAway && which == 0 && !onBoth.empty())
                OurEdit(*onBoth[Pick(static_cast<uint32_t>(onBoth.size()))]);
            else if (online && secondAway && which == 1 && !held.empty())
                OtherEdit(*held[Pick(static_cast<uint32_t>(held.size()))]);
            else if (online && secondAway && which == 2)
                SecondBack();
            else if (which == 3 && online && !secondAway)
                SecondPollsAlone();
            else
                OtherEditOnOneServer();
            continue;
        }
        if (!children && !earlierBuilds && online && Pick(6) == 0) {
            std::vector<Truth*> settled;
            for (Truth* truth : ours)
                if (truth->exists && truth->onServer && truth->create == Truth::Create::Confirmed &&
                    !truth->PendingHere() && !truth->pendingOnSecond)
                    settled.push_back(truth);
            // Those another changed since are where the check takes a copy:
            // picked first most of the time, those on both servers (whose
            // other server's copy is then the one taken) or with a reminder
            // of ours (whose mark the copy must keep) before them.
            std::vector<Truth*> changed, telling;
            for (Truth* truth : settled)
                if (truth->otherChanged) {
                    changed.push_back(truth);
                    if (truth->onBoth || HasReminderOfOurs(*truth))
                        telling.push_back(truth);
                }
            if (!changed.empty() && Pick(4) != 0)
                settled = telling.empty() || Pick(4) == 0 ? changed : telling;
            if (settled.empty())
                continue;
            Truth& opened = *settled[Pick(static_cast<uint32_t>(settled.size()))];
            // The common way in: another changed it since the last poll.
            if (!opened.otherChanged && std::find(there.begin(), there.end(), &opened) != there.end() &&
                Pick(2) == 0)
                OtherEdit(opened);
            if (!HasFailure())
                OpenStep(opened);
            continue;
        }
        if (Pick(3) == 0) {
            ContactStep();
            continue;
        }
        // (Not in the other clients' walk, whose steps cost a process's
        // round trip each: it stays within its time.)
        if (!children && Pick(10) == 0) {
            OwnClientStep();
            continue;
        }
        if (children && Pick(4) == 0) {
            ChildStep(there);
            continue;
        }
        if (reminders && Pick(children ? 6 : 3) == 0) {
            if (Pick(2) == 0)
                OthersReminderStep();
            else
                ReminderStep();
            continue;
        }
        if (Pick(children ? 16 : 12) == 0) {
            // (Not while the start has the second server removed: a kill's
            // connect adds no server.)
            if (!secondRemoved && !OneServerChangeUnmet())
                KillStep();
            continue;
        }
        if (earlierBuilds && Pick(6) == 0 && MayStartOnEarlierBuildsFile()) {
            StartOnEarlierBuildsCache();
            continue;
        }
        const uint32_t roll = Pick(20);
        if (roll < 3)
            OurCreate();
        else if (roll < 8 && !ours.empty())
            OurEdits(*ours[Pick(static_cast<uint32_t>(ours.size()))]);
        else if (roll < 9 && !ours.empty())
            OurDelete(*ours[Pick(static_cast<uint32_t>(ours.size()))]);
        else if (roll < 10)
            OtherCreate();
        else if (roll < 14 && !there.empty())
            OtherEdit(*there[Pick(static_cast<uint32_t>(there.size()))]);
        else if (roll < 15 && !there.empty())
            OtherDelete(*there[Pick(static_cast<uint32_t>(there.size()))]);
        else if (roll < 16 && online)
            Poll();
        else if (roll < 18)
            online ? Down() : Reconnect();
        else if (roll < 19 && !online) {
            const bool asTheStartDoes = twoServers && !children && Pick(2) == 0;
            Restart(asTheStartDoes);
        }
        else if (!online)
            Reconnect();
    }
    if (!HasFailure()) {
        // What the other clients keep goes first: the end is the users' last word.
        if (children)
            for (OtherClient& other : others) {
                Log(other.who + (other.online ? " polls" : " connects"));
                ChildConnect(other);
            }
        // Connected and quiet: twice, so that what one round sends the next
        // finds settled.
        OwnStepsEnd();
        Reconnect();
        ContactsEndWaits();
        Poll();
        CheckEnd();
        CheckContactsEnd();
        if (children && !HasFailure())
            CheckChildren();
        if (reminders && !HasFailure())
            CheckReminders();
    }
}

// ---- contacts ----

const ContactTruth* SyncLawTest::ContactNamedIn(const std::string& text) const
{
    for (const auto& [order, contact] : contacts)
        if (!contact.ourName.empty() && text.find(contact.ourName) != std::string::npos)
            return &contact;
    return nullptr;
}

TAutoPtr<CContact> SyncLawTest::ServerContact(const std::string& id)
{
    TAutoPtr<CContact> contact;
    const auto stored = server.GetContact(id);
    if (!stored)
        return contact;
    MemoryArchive archive(stored->bytes.data(), stored->bytes.size());
    CQDStream stream(&archive);
    contact.Reset(new CContact());
    contact->Read(stream);
    return contact;
}

Met SyncLawTest::ArmContactFault(int32_t command, bool sendGoes)
{
    lostBefore = window.Count(WM_QD_CONNECTIONLOST);
    if (!sendGoes)
        return Met::Answered;
    return ArmFault(command);
}

void SyncLawTest::OurContactCreate(const CContact* pasteOf)
{
    ContactTruth truth;
    truth.label = "c" + std::to_string(contacts.size() + 1);
    truth.ourName = truth.last = NewName();
    truth.oursLast = true;
    truth.inCache = true;
    const Met met = Online() ? ArmFault(wire::kCreateContact.number) : Met::NeverArrived;
    TAutoPtr<CContact> contact;
    if (pasteOf != nullptr) {
        // As the contacts window pastes: the source's bytes under a fresh
        // id, its revision with them; the user names it at once, so that a
        // question names one contact.
        const std::unique_ptr<COleDataSource> copied = pasteOf->CreateDataSource(false);
        contact.Reset(CContact::FromClipboardData(*copied));
        ASSERT_TRUE(contact);
        TAutoPtr<CScheduleName> me;
        me.Reset(service.GetName(ann));
        contact->SetOwner(me.get());
        contact->SetCreator(me.get());
        contact->SetModifier(me.get());
        contact->SetLinkedEvents(CIDList());
    } else {
        contact.Reset(testobjects::NewContact(service, ann));
    }
    contact->FirstName = truth.ourName;
    Log(std::string("we ") + (pasteOf != nullptr ? "paste a copy of " + pasteOf->FirstName + " as " : "create ") +
        truth.label + " " + truth.ourName + (Online() ? std::string(", ") + Name(met) : ", offline"));
    service.AddContact(*contact);
    service.SetContactReconciled(*contact, RS_Created);
    truth.id = contact->UniqueID;
    truth.create = met == Met::Answered       ? Truth::Create::Confirmed
                   : met == Met::NeverArrived ? Truth::Create::NotReached
                                              : Truth::Create::Reached;
    truth.onServer = met != Met::NeverArrived;
    contacts[static_cast<int>(contacts.size())] = truth;
    if (Online()) {
        contact->SendPendingChange();
        AwaitSend(met);
    }
}

void SyncLawTest::OurContactEdit(ContactTruth& truth)
{
    TAutoPtr<CContact> contact = CachedContact(truth.id);
    ASSERT_TRUE(contact) << truth.label;
    const std::string name = NewName();
    // The window's edit lock, taken before the edit is made.
    const bool windowLock = Online() && truth.onServer && Pick(2) == 0;
    if (windowLock) {
        remote->ContactLocks().WindowLocks(contact->GetID());
        int32_t code = 0;
        std::string holder;
        const bool asking = ContactAsksAbout(truth);
        const bool granted = remote->LockContact(*contact, true, code, holder) != 0;
        Log("we lock " + truth.label + " to edit it" + (granted ? "" : ": refused, " + holder + " holds it"));
        ExpectAsked(asking ? std::vector<std::string>{truth.ourName} : std::vector<std::string>{});
        if (!granted) {
            SetLockedContactID(0);
            EXPECT_EQ(code, 1000);
            EXPECT_TRUE(truth.heldByOther) << "a lock refused that nobody else holds";
            return;
        }
        EXPECT_FALSE(truth.heldByOther) << "a lock granted that another user holds";
        if (code == 2) {
            // Cancel on the question: as the contacts window does, no edit,
            // and the lock goes back.
            EXPECT_TRUE(truth.cancelled);
            remote->UnlockContact(*contact, true, code);
            truth.editedUnsent = true;
            truth.updateUnanswered = false;
            return;
        }
        if (asking) {
            // Asked as the connect would have: ours stays where the user's
            // change came last.
            if (!truth.oursLast)
                truth.updateUnanswered = truth.editedUnsent = false;
            truth.otherChanged = false;
        } else if (!truth.PendingHere()) {
            // The lock took the server's newer copy.
            truth.ourName = truth.last;
            truth.ourOwner = truth.owner;
            truth.otherChanged = false;
        }
        contact = CachedContact(truth.id);
        ASSERT_TRUE(contact);
    }
    SaveOurContactEdit(truth, *contact, name, windowLock);
}

void SyncLawTest::SaveOurContactEdit(ContactTruth& truth, CContact& edited, const std::string& name, bool windowLock)
{
    CContact* contact = &edited;
    const bool sendGoes = truth.onServer && !truth.heldByOther;
    const bool asking = Online() && sendGoes && truth.otherChanged;
    const Met met = Online() ? ArmContactFault(wire::kUpdateContact.number, sendGoes) : Met::NeverArrived;
    Log("we edit " + truth.label + " to " + name + (Online() ? std::string(", ") + Name(met) : ", offline"));
    truth.ourName = name;
    truth.last = name;
    truth.oursLast = true;
    contact->FirstName = name;
    contact->UpdateMode = CContact::UM_Full;
    service.UpdateContact(*contact);
    service.SetContactReconciled(*contact, RS_Changed);
    if (!Online()) {
        truth.editedUnsent = true;
        return;
    }
    if (windowLock)
        remote->ContactLocks().HandToWorker(contact->GetID(), contact->UniqueID);
    contact->SendPendingChange();
    AwaitSend(met);
    if (windowLock && Online()) {
        int32_t code = 0;
        remote->UnlockContact(*contact, true, code);
    }
    SetLockedContactID(0);
    ExpectAsked(asking ? std::vector<std::string>{name} : std::vector<std::string>{});
    if (!truth.onServer) {
        // Another deleted it: the user is told and it leaves.
        truth.exists = false;
        truth.inCache = false;
        truth.updateUnanswered = truth.editedUnsent = false;
        return;
    }
    if (truth.heldByOther) {
        // Refused at the lock: it waits, with nothing said.
        truth.editedUnsent = true;
        return;
    }
    if (truth.KeptUnreconciled()) {
        // Cancel: nothing went.
        truth.editedUnsent = true;
        truth.updateUnanswered = false;
        return;
    }
    if (met == Met::Answered) {
        OurUpdateAnswered(truth);
        return;
    }
    truth.otherChanged = false;
    truth.editedUnsent = false;
    truth.updateUnanswered = true;
}

void SyncLawTest::OurContactDelete(ContactTruth& truth)
{
    TAutoPtr<CContact> contact = CachedContact(truth.id);
    ASSERT_TRUE(contact) << truth.label;
    const bool sendGoes = truth.onServer && !truth.heldByOther;
    const Met met = Online() ? ArmContactFault(wire::kDeleteContact.number, sendGoes) : Met::NeverArrived;
    Log("we delete " + truth.label + (Online() ? std::string(", ") + Name(met) : ", offline"));
    truth.exists = false;
    // The windows' rule: a create never sent leaves at once.
    if (RemoveContactCreateNeverSent(service, *contact)) {
        server.ClearFaults();
        truth.inCache = false;
        return;
    }
    truth.deletedHere = true;
    // Set on the object first: the store keeps a create a create.
    contact->Reconciled = RS_Deleted;
    service.SetContactReconciled(*contact, RS_Deleted);
    if (!Online())
        return;
    contact->SendPendingChange();
    AwaitSend(met);
    if (truth.heldByOther)
        return;  // waits for the lock
    if (met == Met::Answered) {
        truth.inCache = truth.onServer = false;
        truth.deletedHere = false;
    } else if (met != Met::NeverArrived) {
        truth.onServer = false;
    }
}

void SyncLawTest::OurTransfer(ContactTruth& truth)
{
    OurTransferTo(truth, "bob");
}

void SyncLawTest::OurTransferTo(ContactTruth& truth, const std::string& target)
{
    TAutoPtr<CContact> contact = CachedContact(truth.id);
    ASSERT_TRUE(contact) << truth.label;
    const Met met = ArmContactFault(45, true);
    Log("we transfer " + truth.label + " to " + target + ", " + Name(met));
    CIDList ids;
    ids.Add(contact->GetID());
    const bool sameAsOneOnRecord = truth.ourTransferTo == target;
    truth.ourTransferTo = target;
    try {
        remote->TransferContacts(ids, target == "bob" ? bob : ann);
    } catch (...) {
        // A write refused on this thread by the kill: the process ended
        // there.
        if (!Killed())
            throw;
    }
    AwaitSend(met);
    if (met != Met::NeverArrived)
        OurTransferReached(truth, target, met == Met::Answered, sameAsOneOnRecord);
    if (met == Met::Answered && !truth.otherChanged)
        truth.ourName = truth.last;
}

void SyncLawTest::OtherContactCreate()
{
    ContactTruth truth;
    truth.label = "c" + std::to_string(contacts.size() + 1);
    truth.last = NewName();
    truth.onServer = true;
    Log("another user creates " + truth.label + " " + truth.last + " for ann");
    TAutoPtr<CContact> contact;
    contact.Reset(testobjects::NewContact(service, ann));
    TAutoPtr<CScheduleName> by;
    by.Reset(service.GetName(bob));
    contact->SetCreator(by.get());
    contact->SetModifier(by.get());
    contact->FirstName = truth.last;
    contact->UniqueID = "other-c" + std::to_string(seed) + "-" + std::to_string(titles);
    contact->Revision = server.LastRevision() + 1;
    server.SetLastRevision(contact->Revision);
    server.PutContact(*contact);
    truth.id = contact->UniqueID;
    contacts[static_cast<int>(contacts.size())] = truth;
}

void SyncLawTest::OtherContactEdit(ContactTruth& truth)
{
    const std::string name = NewName();
    const bool sameUser = Pick(2) == 0 && !truth.heldByOther;
    TAutoPtr<CScheduleName> by;
    by.Reset(service.GetName(sameUser ? ann : bob));
    const bool changed = server.ChangeContact(truth.id, [&](CContact& contact) {
        contact.FirstName = name;
        contact.LastModified += 60;
        contact.SetModifier(by.get());
    });
    Log(std::string(sameUser ? "ann on her other computer" : "another user") + " edits " + truth.label + " to " +
        name + (changed ? "" : ": refused, our lock is still held"));
    if (!changed) {
        // Only a lock of ours, from a send whose connection was lost, may
        // keep it; the next connect gives it back.
        const auto holder = server.GetLock(truth.id);
        EXPECT_TRUE(holder && !truth.heldByOther) << "refused with no lock of ours";
        return;
    }
    truth.last = name;
    truth.oursLast = false;
    truth.otherChanged = true;
    movedOnly.erase(truth.label);
}

void SyncLawTest::OtherContactDelete(ContactTruth& truth)
{
    if (server.GetLock(truth.id) && !truth.heldByOther) {
        Log("another user cannot delete " + truth.label + ": our lock is still held");
        return;
    }
    Log("another user deletes " + truth.label);
    server.SetLock(truth.id, "");
    server.RemoveContact(truth.id);
    truth.heldByOther = false;
    OthersDeletedOf(truth, truth.ourName);
}

void SyncLawTest::OtherLock(ContactTruth& truth, bool hold)
{
    if (children) {
        ChildLock(truth, hold);
        return;
    }
    if (hold && server.GetLock(truth.id)) {
        Log("another user cannot lock " + truth.label + ": our lock is still held");
        return;
    }
    Log(std::string("another user ") + (hold ? "locks " : "unlocks ") + truth.label);
    server.SetLock(truth.id, hold ? "bob" : "");
    truth.heldByOther = hold;
}

void SyncLawTest::ContactSummary()
{
    Log("contacts download");
    std::vector<std::string> expected;
    for (const auto& [order, contact] : contacts)
        if (ContactAsksAbout(contact) && !contact.KeptUnreconciled())
            expected.push_back(contact.ourName);
    CIDList owners{ann};
    owners.Add(bob);
    remote->GetContactSummary(owners, window.GetSafeHwnd());
    ASSERT_TRUE(WaitBothIdle());
    ExpectAsked(expected);
    ContactsMet();
}

void SyncLawTest::ContactsAtConnect(std::vector<std::string>& expected)
{
    prompt.shown.clear();
    for (auto& [order, contact] : contacts) {
        if (ContactAsksAbout(contact))
            expected.push_back(contact.ourName);
        // Asked again now, unless its lock is refused.
        if (!contact.heldByOther)
            contact.cancelled = false;
    }
    service.SendUnreconciledContacts();
    ASSERT_TRUE(WaitBothIdle());
    CIDList owners{ann};
    owners.Add(bob);
    remote->GetContactSummary(owners, window.GetSafeHwnd());
    ASSERT_TRUE(WaitBothIdle());
}

void SyncLawTest::ContactsMet()
{
    for (auto& [order, contact] : contacts) {
        if (contact.Waits() || contact.KeptUnreconciled()) {
            // Refused at the lock (or kept unreconciled): a create whose reply was lost is known
            // made by now, and an update of ours is still to go.
            contact.create = Truth::Create::Confirmed;
            if (contact.updateUnanswered)
                contact.editedUnsent = true;
            contact.updateUnanswered = false;
            continue;
        }
        contact.inCache = contact.onServer = contact.exists;
        contact.create = Truth::Create::Confirmed;
        contact.updateUnanswered = contact.editedUnsent = contact.otherChanged = contact.deletedHere = false;
        contact.ourTransferTo.clear();
        if (contact.exists) {
            contact.ourName = contact.last;
            contact.ourOwner = contact.owner;
        }
    }
}

void SyncLawTest::ContactStep()
{
    std::vector<ContactTruth*> ours;   // ours to edit or delete
    std::vector<ContactTruth*> still;  // ours in step, to transfer
    std::vector<ContactTruth*> there;  // on the server, for the others
    std::vector<ContactTruth*> theirs;  // the others may transfer (as in the first walk's)
    for (auto& [order, contact] : contacts) {
        if (contact.onServer && !contact.PendingHere() && !contact.deletedHere &&
            (contact.create == Truth::Create::Confirmed || !contact.inCache))
            theirs.push_back(&contact);
        if (contact.inCache && !contact.deletedHere)
            ours.push_back(&contact);
        if (contact.inCache && !contact.deletedHere && !contact.PendingHere() && contact.onServer &&
            contact.create == Truth::Create::Confirmed && contact.owner == "ann" && !contact.heldByOther)
            still.push_back(&contact);
        if (contact.onServer)
            there.push_back(&contact);
    }
    const auto any = [this](std::vector<ContactTruth*>& from) -> ContactTruth& {
        return *from[Pick(static_cast<uint32_t>(from.size()))];
    };
    // Contacts travel only while connected: a connect now and then.
    if (!online && Pick(4) == 0) {
        Reconnect();
        // Then, now and then, the user opens one in the contacts window.
        std::vector<ContactTruth*> holdable = HoldableAmong(ours);
        if (!holdable.empty() && Pick(2) == 0)
            HeldLockStep(any(holdable));
        return;
    }
    const uint32_t roll = Pick(children ? 26 : 22);
    if (roll >= 22) {
        if (roll < 24 && !theirs.empty())
            ChildContactTransfer(any(theirs));
        else if (roll >= 24)
            ChildContactFaultedSend();
        return;
    }
    if (roll < 3) {
        OurContactCreate(nullptr);
    } else if (roll < 4 && !ours.empty()) {
        const TAutoPtr<CContact> source = CachedContact(any(ours).id);
        ASSERT_TRUE(source);
        OurContactCreate(source.get());
    } else if (roll < 8 && !ours.empty()) {
        std::vector<ContactTruth*> holdable = HoldableAmong(ours);
        if (!holdable.empty() && Pick(2) == 0)
            HeldLockStep(any(holdable));
        else
            OurContactEdit(any(ours));
    } else if (roll < 9 && !ours.empty()) {
        OurContactDelete(any(ours));
    } else if (roll < 11 && !still.empty() && online) {
        OurTransfer(any(still));
    } else if (roll < 12) {
        children ? ChildContactCreate() : OtherContactCreate();
    } else if (roll < 13 && !there.empty()) {
        children ? ChildContactEdit(any(there)) : OtherContactEdit(any(there));
    } else if (roll < 15 && !there.empty()) {
        children ? ChildContactOfflineEdit() : OtherContactEdit(any(there));
    } else if (roll < 16 && !there.empty()) {
        children ? ChildContactDelete(any(there)) : OtherContactDelete(any(there));
    } else if (roll < 18 && !there.empty()) {
        ContactTruth& contact = any(there);
        OtherLock(contact, !contact.heldByOther);
    } else if (online) {
        ContactSummary();
    }
}

void SyncLawTest::ContactsEndWaits()
{
    bool waited = false;
    for (const auto& [order, contact] : contacts) {
        if (!contact.Waits())
            continue;
        // The lock another holds at the reconnect: the change waits, with
        // no message, for the next contacts download, connect or start.
        waited = true;
        SCOPED_TRACE(contact.label + " waits for the other's lock");
        service.ClearContactCache();
        TAutoPtr<CContact> here = CachedContact(contact.id);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->Reconciled, contact.deletedHere ? RS_Deleted : RS_Changed);
        EXPECT_EQ(here->FirstName, contact.ourName);
        EXPECT_EQ(server.GetLock(contact.id), std::optional<std::string>(OthersLockHolder()));
        for (const std::string& text : prompt.shown)
            EXPECT_EQ(text.find(contact.ourName), std::string::npos) << "a message at the reconnect: " << text;
    }
    for (auto& [order, contact] : contacts)
        if (contact.heldByOther)
            OtherLock(contact, false);
    if (waited)
        ContactSummary();
}

void SyncLawTest::CheckContactsEnd()
{
    size_t existing = 0;
    service.ClearContactCache();
    for (const auto& [order, contact] : contacts) {
        SCOPED_TRACE(contact.label + " (" + contact.last + ")");
        TAutoPtr<CContact> here = CachedContact(contact.id);
        TAutoPtr<CContact> there = ServerContact(contact.id);
        EXPECT_EQ(static_cast<bool>(here), contact.exists) << "in the cache";
        EXPECT_EQ(static_cast<bool>(there), contact.exists) << "on the server";
        if (contact.exists && there) {
            ++existing;
            EXPECT_EQ(there->FirstName, contact.last) << "on the server";
            ASSERT_TRUE(there->GetOwner());
            EXPECT_EQ(there->GetOwner()->GetUser().GetName(), contact.owner) << "the owner on the server";
            if (here) {
                EXPECT_EQ(here->FirstName, contact.last);
                EXPECT_EQ(here->Reconciled, RS_InStep);
                EXPECT_EQ(here->Revision, server.GetContact(contact.id)->revision);
                ASSERT_TRUE(here->GetOwner());
                EXPECT_EQ(here->GetOwner()->GetUser().GetName(), contact.owner) << "the owner in the cache";
            }
        }
        EXPECT_FALSE(service.HasChangesSent(DBOT_Contact, contact.id)) << "a send still on record";
        EXPECT_EQ(server.GetLock(contact.id), std::nullopt) << "a lock left on the server";
    }
    EXPECT_EQ(server.ContactIDs().size(), existing) << "a contact twice, or one nobody made";
    EXPECT_EQ(window.Count(WM_QD_CONTACTIDREFUSED), 0u);
    EXPECT_EQ(server.UnlockedChangesRefused(), 0);
}

void SyncLawTest::ContactsCleanUp()
{
    for (const auto& [order, contact] : contacts) {
        server.SetLock(contact.id, "");
        server.RemoveContact(contact.id);
        if (TAutoPtr<CContact> here = CachedContact(contact.id))
            RemoveContactFromCache(service, *here);
    }
    contacts.clear();
}

// ---- our own client's races and faults ----

void SyncLawTest::OwnClientStep()
{
    std::vector<ContactTruth*> settled;   // ours with a server copy, nothing of ours travelling
    std::vector<ContactTruth*> withCopy;  // ours with a server copy
    std::vector<ContactTruth*> theirs;    // the others may transfer
    for (auto& [order, contact] : contacts) {
        const bool ours = contact.inCache && !contact.deletedHere && contact.onServer &&
                          contact.create == Truth::Create::Confirmed;
        if (ours)
            withCopy.push_back(&contact);
        if (ours && !contact.PendingHere() && !contact.heldByOther && !contact.cancelled)
            settled.push_back(&contact);
        if (contact.onServer && !contact.PendingHere() && !contact.deletedHere &&
            (contact.create == Truth::Create::Confirmed || !contact.inCache))
            theirs.push_back(&contact);
    }
    const auto any = [this](std::vector<ContactTruth*>& from) -> ContactTruth& {
        return *from[Pick(static_cast<uint32_t>(from.size()))];
    };
    const uint32_t roll = Pick(6);
    if (roll < 2 && online && !settled.empty())
        OurEditMeetingLockFault(any(settled));
    else if (roll < 4 && online && !withCopy.empty())
        OurTransferInRace(any(withCopy));
    else if (roll < 6 && !theirs.empty())
        OtherTransfer(any(theirs));
}

// A contact is on its owner's server: the second server's download, with
// the first server's owners still among the window's (until it rebuilds
// them), covers only its own owners. None of the first server's contacts
// leaves the cache, nothing goes to the second server, nothing is asked.
void SyncLawTest::IdentityAway()
{
    Log("the identity moves to dave's on the second server, its contacts are downloaded, and it moves back");
    const auto cachedIDs = [this] {
        std::vector<CONTACTSUIDREV> rows;
        service.GetContactRevisionsOfOwners(CIDList{ann, bob}, rows);
        std::set<std::string> ids;
        for (const CONTACTSUIDREV& row : rows)
            ids.insert(row.UniqueID);
        return ids;
    };
    const auto contactRequests = [this] {
        size_t count = 0;
        for (int32_t command : {23, 24, 25, 26, 45})
            count += second.RequestsFor(command).size();
        return count;
    };
    const std::set<std::string> before = cachedIDs();
    const size_t requestsBefore = contactRequests();
    const std::string serverName = app.serverName;
    const std::string userName = app.userName;
    const std::string identityName = app.identityName;
    app.serverName = "Second";
    app.userName = app.identityName = "dave";
    prompt.shown.clear();
    remote2->GetContactSummary(CIDList{ann, bob, dave}, window.GetSafeHwnd());
    const bool idle = WaitBothIdle();
    app.serverName = serverName;
    app.userName = userName;
    app.identityName = identityName;
    ASSERT_TRUE(idle);
    ExpectAsked({});
    EXPECT_EQ(cachedIDs(), before) << "the second server's download changed the first server's contacts";
    EXPECT_EQ(contactRequests(), requestsBefore) << "a contact of the first server went to the second";
}

int SyncLawTest::DecideContact(ContactTruth& contact)
{
    const uint32_t roll =
        static_cast<uint32_t>(std::hash<std::string>{}(std::to_string(seed) + contact.label + "#" +
                                                         std::to_string(++contact.questions)));
    if (!atTheEnd && !noCancel && !server.HasFault(wire::kUpdateContact.number) && roll % 3 == 0) {
        contact.cancelled = true;
        Log("(Cancel on the question about " + contact.label + ": kept unreconciled)");
        return IDCANCEL;
    }
    contact.cancelled = false;
    // An update moves no contact: whichever copy stays, the owner is the
    // one the last transfer (the server's copy) gave it.
    contact.ourOwner = contact.owner;
    return contact.oursLast ? IDNO : IDYES;
}

void SyncLawTest::OurEditMeetingLockFault(ContactTruth& truth)
{
    TAutoPtr<CContact> contact = CachedContact(truth.id);
    ASSERT_TRUE(contact) << truth.label;
    const bool windowLock = Pick(2) == 0;
    const bool onUnlock = Pick(2) == 0;
    const uint32_t kind = Pick(3);
    const Met met = kind == 0 ? Met::NeverArrived : kind == 1 ? Met::ReplyLost : Met::ResetMidReply;
    Fault fault = kind == 0 ? Fault::Drop() : kind == 1 ? Fault::ResetAfter(0) : Fault::ResetAfter(1 + Pick(12));
    fault.Times(1);
    const std::string name = NewName();
    Log("we edit " + truth.label + " to " + name + (windowLock ? " under the window's lock" : "") + ", the " +
        (onUnlock ? "unlock after the update " : windowLock ? "window's lock " : "worker's lock ") + Name(met));
    lostBefore = window.Count(WM_QD_CONNECTIONLOST);
    noCancel = onUnlock;
    if (onUnlock) {
        // Armed as the update arrives: the unlock after it meets the fault.
        server.BeforeAnswer(wire::kUpdateContact.number,
                            [this, fault] { server.SetFault(wire::kLockContact.number, fault); });
    } else {
        server.SetFault(wire::kLockContact.number, fault);
    }
    bool asking = false;
    if (windowLock) {
        remote->ContactLocks().WindowLocks(contact->GetID());
        int32_t code = 0;
        std::string holder;
        if (remote->LockContact(*contact, true, code, holder) == 0) {
            // As the contacts window does: no edit; without an answer the
            // server may have granted it, given back after the next connect.
            SetLockedContactID(0);
            EXPECT_EQ(code, 0) << "refused: " << holder;
            if (code == 0)
                remote->ContactLocks().KeepForGiveBack(contact->GetID(), contact->UniqueID);
            AwaitSend(met);
            ExpectAsked({});
            noCancel = false;
            return;
        }
        // Nothing of ours pending: the lock took the server's newer copy.
        truth.ourName = truth.last;
        truth.ourOwner = truth.owner;
        truth.otherChanged = false;
        contact = CachedContact(truth.id);
        ASSERT_TRUE(contact);
    } else {
        asking = onUnlock && truth.otherChanged;
    }
    truth.ourName = truth.last = name;
    truth.oursLast = true;
    contact->FirstName = name;
    contact->UpdateMode = CContact::UM_Full;
    service.UpdateContact(*contact);
    service.SetContactReconciled(*contact, RS_Changed);
    if (windowLock)
        remote->ContactLocks().HandToWorker(contact->GetID(), contact->UniqueID);
    contact->SendPendingChange();
    AwaitSend(met);
    SetLockedContactID(0);
    // An update that never came leaves nothing to arm.
    server.BeforeAnswer(wire::kUpdateContact.number, {});
    ExpectAsked(asking ? std::vector<std::string>{name} : std::vector<std::string>{});
    noCancel = false;
    if (!onUnlock) {
        // The lock got no answer: the update waits for the connect.
        truth.editedUnsent = true;
        return;
    }
    OurUpdateAnswered(truth);
}

std::vector<ContactTruth*> SyncLawTest::HoldableAmong(const std::vector<ContactTruth*>& ours)
{
    std::vector<ContactTruth*> holdable;
    for (ContactTruth* contact : ours) {
        if (children || HasFailure() || !online || contact->PendingHere() || !contact->onServer ||
            contact->create != Truth::Create::Confirmed || contact->heldByOther || contact->cancelled)
            continue;
        // (Not one a killed run's change left in the book of locks: the walk
        // keeps that run's memory, which a real start would not.)
        const TAutoPtr<CContact> here = CachedContact(contact->id);
        if (here && !remote->ContactLocks().ChangeUnderWay(here->GetID()))
            holdable.push_back(contact);
    }
    return holdable;
}

void SyncLawTest::HeldLockStep(ContactTruth& truth)
{
    TAutoPtr<CContact> contact = CachedContact(truth.id);
    ASSERT_TRUE(contact) << truth.label;
    remote->ContactLocks().WindowLocks(contact->GetID());
    int32_t code = 0;
    std::string holder;
    const bool granted = remote->LockContact(*contact, true, code, holder) != 0;
    Log("we open " + truth.label + " in the contacts window, which locks it, and keep it open");
    ASSERT_TRUE(granted) << "refused: " << holder;
    ExpectAsked({});
    // Nothing of ours pending: the lock took the server's newer copy.
    truth.ourName = truth.last;
    truth.ourOwner = truth.owner;
    truth.otherChanged = false;
    const auto heldHere = [this, &truth](const char* when) {
        const auto lock = server.GetLock(truth.id);
        EXPECT_TRUE(lock && *lock != OthersLockHolder()) << truth.label << "'s lock is not ours " << when;
    };
    for (uint32_t held = Pick(4); held > 0 && !HasFailure(); --held) {
        const uint32_t roll = Pick(6);
        if (roll == 0) {
            OtherContactEdit(truth);
        } else if (roll == 1) {
            OtherContactDelete(truth);
        } else if (roll == 2) {
            OtherLock(truth, true);
        } else if (roll == 3) {
            ContactSummary();
        } else if (roll == 4) {
            Reconnect();
            heldHere("after the reconnect");
        } else {
            // The window goes with the program; its lock is in the file.
            Log("the program ends with " + truth.label + "'s editor open");
            SetLockedContactID(0);
            Down();
            Restart();
            Reconnect();
            EXPECT_EQ(server.GetLock(truth.id), std::nullopt)
                << truth.label << "'s lock, held as the program ended, is not given back by its start";
            return;
        }
        heldHere("while the window holds it");
    }
    ASSERT_TRUE(online);
    contact = CachedContact(truth.id);
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->FirstName, truth.ourName) << "the editor's copy";
    if (Pick(3) == 0) {
        Log("we close " + truth.label + "'s editor unchanged");
        remote->UnlockContact(*contact, true, code);
        SetLockedContactID(0);
        ExpectAsked({});
        EXPECT_EQ(server.GetLock(truth.id), std::nullopt) << truth.label << "'s lock, given back";
        return;
    }
    SaveOurContactEdit(truth, *contact, NewName(), true);
}

void SyncLawTest::OurTransferInRace(ContactTruth& truth)
{
    TAutoPtr<CContact> contact = CachedContact(truth.id);
    ASSERT_TRUE(contact) << truth.label;
    const std::string target = truth.owner == "bob" ? "ann" : "bob";
    // An edit saved just before the transfer and queued behind it.
    const bool editFirst = Pick(2) == 0;
    std::string name;
    if (editFirst) {
        name = NewName();
        contact->FirstName = name;
        contact->UpdateMode = CContact::UM_Full;
        service.UpdateContact(*contact);
        service.SetContactReconciled(*contact, RS_Changed);
        truth.ourName = truth.last = name;
        truth.oursLast = true;
        truth.editedUnsent = true;
    }
    const Met met = ArmContactFault(wire::kTransferContacts.number, true);
    Log("we transfer " + truth.label + " to " + target +
        (editFirst ? " just after editing it to " + name + " (not yet sent)" : "") +
        (truth.heldByOther ? ", another holding its lock" : "") +
        (truth.PendingHere() && !editFirst ? ", an edit of ours waiting" : "") + ", " + Name(met));
    CIDList ids;
    ids.Add(contact->GetID());
    const bool sameAsOneOnRecord = truth.ourTransferTo == target;
    truth.ourTransferTo = target;
    remote->TransferContacts(ids, target == "bob" ? bob : ann);
    AwaitSend(met);
    if (truth.heldByOther) {
        // The server moves no contact under another's edit; answered, the
        // refusal ends the record of our transfers of it.
        if (met == Met::Answered)
            truth.ourTransferTo.clear();
    } else if (met != Met::NeverArrived) {
        OurTransferReached(truth, target, met == Met::Answered, sameAsOneOnRecord);
    }
    if (!Online() || !editFirst)
        return;
    // The edit goes now: its lock meets the transfer's revision.
    const bool asking = truth.otherChanged && !truth.heldByOther;
    contact = CachedContact(truth.id);
    ASSERT_TRUE(contact);
    contact->SendPendingChange();
    ASSERT_TRUE(WaitBothIdle());
    ExpectAsked(asking ? std::vector<std::string>{name} : std::vector<std::string>{});
    if (truth.heldByOther || truth.KeptUnreconciled())
        return;  // waits for the lock, or kept unreconciled
    OurUpdateAnswered(truth);
}

void SyncLawTest::OtherTransfer(ContactTruth& truth)
{
    const bool sameUser = Pick(2) == 0;
    const std::string target = truth.owner == "bob" ? "ann" : "bob";
    TAutoPtr<CScheduleName> to;
    to.Reset(service.GetName(target == "bob" ? bob : ann));
    ASSERT_TRUE(to);
    const bool changed = server.ChangeContact(truth.id, [&](CContact& contact) {
        contact.SetOwner(to.get());
        contact.OwnerChangedOn = contact.LastModified + 60;
    });
    Log(std::string(sameUser ? "ann on her other computer" : "another user") + " transfers " + truth.label + " to " +
        target + (changed ? "" : ": refused, our lock is still held"));
    if (!changed) {
        EXPECT_TRUE(server.GetLock(truth.id) && !truth.heldByOther) << "refused with no lock of ours";
        return;
    }
    OthersTransferLanded(truth, target);
}

void SyncLawTest::OthersTransferLanded(ContactTruth& truth, const std::string& target)
{
    truth.owner = target;
    // The copy that makes (the others having only moved it since) is the
    // one a transfer of ours on record to the same owner makes: nothing tells
    // it from ours, nor is anything of it lost.
    if ((!truth.otherChanged || movedOnly.count(truth.label)) && truth.ourTransferTo == target) {
        truth.otherChanged = false;
        return;
    }
    if (!truth.otherChanged)
        movedOnly.insert(truth.label);
    truth.oursLast = false;
    truth.otherChanged = true;
}

void SyncLawTest::OurTransferReached(ContactTruth& truth, const std::string& target, bool answered,
                                     bool sameAsOneOnRecord)
{
    truth.owner = target;
    if (answered)
        truth.ourOwner = target;
    if (truth.otherChanged && movedOnly.count(truth.label) && (!truth.PendingHere() || sameAsOneOnRecord))
        truth.otherChanged = false;
}

void SyncLawTest::OurUpdateAnswered(ContactTruth& truth)
{
    truth.otherChanged = false;
    truth.editedUnsent = truth.updateUnanswered = false;
    truth.ourTransferTo.clear();
}

void SyncLawTest::OwnStepsEnd()
{
    atTheEnd = true;
    for (auto& [order, contact] : contacts)
        if (contact.KeptUnreconciled() && contact.heldByOther)
            OtherLock(contact, false);
}

void SyncLawTest::StartChildren()
{
    others.clear();
    const int port2 = twoServers ? second.Port() : 0;
    for (const auto& [user, id, who] : {std::tuple{"ann", "ANN2", "ann on her other computer"},
                                        std::tuple{"bob", "BOB", "bob's client"}}) {
        OtherClient other;
        other.client = std::make_unique<CChildClient>(user, id, server.Port(), port2);
        other.who = who;
        ASSERT_TRUE(other.client->Start()) << who << " did not start";
        others.push_back(std::move(other));
    }
}

void SyncLawTest::StopChildren()
{
    for (OtherClient& other : others)
        other.client->Stop();
    others.clear();
}

CChildClient::Reply SyncLawTest::ChildCommand(OtherClient& other, const std::string& line)
{
    CChildClient::Reply reply = other.client->Command(line, [](const std::string&) { return 'Y'; });
    for (const std::string& text : reply.asked)
        ADD_FAILURE() << other.who << " was asked: " << text;
    return reply;
}

void SyncLawTest::ChildCatchUp(OtherClient& other)
{
    ChildConnect(other);
}

void SyncLawTest::ChildStep(const std::vector<Truth*>& there)
{
    server.ClearFaults();
    OtherClient& other = others[Pick(static_cast<uint32_t>(others.size()))];
    if (Pick(5) < 2) {
        ChildOwnStep(other);
        return;
    }
    const uint32_t roll = Pick(12);
    // (Not killed while its edit dialog holds a contact's lock: the dialog
    // goes with the process.)
    const ChildEnd killed = HoldsAContactLock(other) ? ChildEnd::Answered : ChildEnd::KilledAtAWrite;
    const ChildEnd killedHeld = HoldsAContactLock(other) ? ChildEnd::Answered : ChildEnd::KilledWhileAnswerHeld;
    if (roll < 2)
        ChildCreate(other);
    else if (roll < 6 && !there.empty())
        ChildEdit(other, *there[Pick(static_cast<uint32_t>(there.size()))], ChildEnd::Answered);
    else if (roll < 7 && !there.empty())
        ChildDelete(other, *there[Pick(static_cast<uint32_t>(there.size()))]);
    else if (roll < 8 && !there.empty())
        ChildEdit(other, *there[Pick(static_cast<uint32_t>(there.size()))], killedHeld);
    else if (roll < 10 && !there.empty())
        ChildEdit(other, *there[Pick(static_cast<uint32_t>(there.size()))], killed);
    else if (other.online) {
        Log(other.who + " goes offline");
        ChildCommand(other, "disconnect");
        other.online = false;
    } else {
        Log(other.who + " connects");
        ChildCatchUp(other);
    }
}

void SyncLawTest::ChildCreate(OtherClient& other)
{
    Truth truth;
    truth.label = "e" + std::to_string(truths.size() + 1);
    truth.id = "child-" + std::to_string(seed) + "-" + std::to_string(titles + 1);
    truth.onBoth = twoServers && Pick(2) == 0;
    truth.last = NewTitle();
    truth.onServer = true;
    Log(other.who + " creates " + truth.label + " as " + truth.last + " for ann" + (truth.onBoth ? " on both servers" : ""));
    ChildCatchUp(other);
    if (HasFailure())
        return;
    const std::string line = "create " + truth.id + " " + truth.last + " " + (truth.onBoth ? "1" : "0") + " " +
                             std::to_string(kDay + 3600 * Pick(8));
    ASSERT_EQ(ChildCommand(other, line).result, "ok");
    const int order = static_cast<int>(truths.size());
    truths[order] = truth;
    other.views[order].held = true;
    other.views[order].known = truth.last;
    other.views[order].knownRevision = RevisionOn(truth.id);
}

void SyncLawTest::ChildEdit(OtherClient& other, Truth& truth, ChildEnd end)
{
    const std::string title = NewTitle();
    Log(other.who + " edits " + truth.label + " to " + title +
        (end == ChildEnd::Answered                ? ""
         : end == ChildEnd::KilledWhileAnswerHeld ? ", killed while the server holds its answer, started again"
                                                  : ", killed at a write of its worker, started again"));
    ChildCatchUp(other);
    if (HasFailure())
        return;
    if (!truth.onServer) {
        Log("  (its own delete kept offline went first)");
        return;
    }
    const std::string line = "edit " + truth.id + " " + title;
    if (end == ChildEnd::Answered) {
        ASSERT_EQ(ChildCommand(other, line).result, "ok");
    } else if (end == ChildEnd::KilledWhileAnswerHeld) {
        CHeldReply held(server, wire::kUpdateEvent.number);
        ASSERT_TRUE(other.client->Send(line));
        const bool arrived = held.WaitArrived();
        other.client->Kill();
        held.Release();
        ASSERT_TRUE(arrived) << "the update never reached the server";
    } else {
        const int writes = 1 + static_cast<int>(Pick(6));
        Log("  (at its write " + std::to_string(writes) + ")");
        ASSERT_EQ(ChildCommand(other, "die-at " + std::to_string(writes)).result, "ok");
        const CChildClient::Reply reply = ChildCommand(other, line);
        if (reply.result == "dead")
            other.client->Kill();
        else
            ASSERT_EQ(ChildCommand(other, "die-at 0").result, "ok");
    }
    if (!other.client->Running()) {
        // Started again on what it left: it sends what is pending.
        other.online = false;
        ChildCatchUp(other);
    }
    truth.last = title;
    truth.oursLast = false;
    truth.otherChanged = true;
    other.views[OrderOf(truth)].known = title;
    other.views[OrderOf(truth)].knownRevision = RevisionOn(truth.id);
}

void SyncLawTest::ChildDelete(OtherClient& other, Truth& truth)
{
    Log(other.who + " deletes " + truth.label);
    ChildCatchUp(other);
    if (HasFailure())
        return;
    if (!truth.onServer) {
        Log("  (its own delete kept offline went first)");
        return;
    }
    ASSERT_EQ(ChildCommand(other, "delete " + truth.id).result, "ok");
    OthersDeleted(truth);
    other.views[OrderOf(truth)].held = false;
}

int SyncLawTest::OrderOf(const Truth& truth) const
{
    for (const auto& [order, each] : truths)
        if (&each == &truth)
            return order;
    return -1;
}

void SyncLawTest::ChildLanded(Truth& truth, const std::string& title)
{
    truth.last = title;
    truth.oursLast = false;
    truth.otherChanged = true;
}

void SyncLawTest::ChildConnect(OtherClient& other, int killAtWrite)
{
    // What comes before a connect may connect another client (bob closing
    // his dialog), never this one again: the walk's own model would recurse.
    if (other.connecting) {
        ADD_FAILURE() << other.who << "'s connect led to its own connect again";
        return;
    }
    other.connecting = true;
    const std::unique_ptr<bool, void (*)(bool*)> connected(&other.connecting, [](bool* flag) { *flag = false; });
    if (!other.client->Running()) {
        ASSERT_TRUE(other.client->Start()) << other.who << " did not start again";
    }
    // Her contact changes' locks are given back first, which may connect
    // us and send our own changes of her events: what her changes meet is
    // the server's copies after that, not before.
    ChildContactsBeforeConnect(other);
    if (HasFailure())
        return;
    // What each change there meets, as the server's copies stand now.
    struct Meeting {
        bool there = false;    // the server has the event
        bool changed = false;  // another changed it since its cache knew it
        char answer = 'Y';
        int askedBefore = 0;  // in a run killed on the way
        int asked = 0;
        int32_t revision = 0;        // the server's, before the connect
        bool sentBeforeKill = false;  // the server held its change when it was killed
    };
    std::map<int, Meeting> meets;
    for (auto& [order, view] : other.views) {
        if (view.pending.empty() && !view.deleting)
            continue;
        const Truth& truth = truths[order];
        Meeting meet;
        meet.there = server.GetEvent(truth.id).has_value();
        const int32_t now = RevisionOn(truth.id);
        meet.revision = now;
        meet.changed = meet.there && now != view.knownRevision && (view.stored.empty() || now != view.storedRevision);
        if (Asks(view, meet.changed)) {
            meet.answer = Pick(2) == 0 ? 'Y' : 'N';
            Log("  (" + other.who + " is to be asked about " + truth.label + ", answers " +
                (meet.answer == 'Y' ? "Yes" : "No") + ")");
        }
        meets[order] = meet;
    }
    std::vector<std::string> strays;
    bool killedRun = false;
    const auto decide = [&](const std::string& text) -> char {
        for (auto& [order, meet] : meets) {
            const std::string& pending = other.views[order].pending;
            if (!pending.empty() && text.find(pending) != std::string::npos) {
                ++(killedRun ? meet.askedBefore : meet.asked);
                return meet.answer;
            }
        }
        char answer = 'Y';
        if (ChildContactAsked(other, text, answer))
            return answer;
        strays.push_back(text);
        return 'Y';
    };
    const char* command = other.online ? "poll" : "connect";
    CChildClient::Reply reply;
    if (killAtWrite > 0) {
        ASSERT_EQ(ChildCommand(other, "die-at " + std::to_string(killAtWrite)).result, "ok");
        killedRun = true;
        reply = other.client->Command(command, decide);
        killedRun = false;
        if (reply.result == "dead") {
            for (auto& [order, meet] : meets) {
                const Truth& truth = truths[order];
                meet.sentBeforeKill = meet.there && RevisionOn(truth.id) != meet.revision &&
                                      EventTitleOn(server, truth.id) == other.views[order].pending;
            }
            Log("  (" + other.who + " was killed at its write " + std::to_string(killAtWrite) +
                " of the connect, and starts again on its file)");
            other.client->Kill();
            ASSERT_TRUE(other.client->Start()) << other.who << " did not start again";
            reply = other.client->Command("connect", decide);
        } else {
            // Fewer writes than that: the connect ended whole.
            for (auto& [order, meet] : meets)
                std::swap(meet.asked, meet.askedBefore);
            ASSERT_EQ(ChildCommand(other, "die-at 0").result, "ok");
        }
    } else {
        reply = other.client->Command(command, decide);
    }
    ASSERT_EQ(reply.result, "ok") << other.who << (other.online ? " polled" : " connected");
    other.online = true;
    for (const std::string& text : strays)
        ADD_FAILURE() << other.who << " was asked about nothing it changed where another did too: " << text;
    for (auto& [order, meet] : meets) {
        Truth& truth = truths[order];
        ChildView& view = other.views[order];
        SCOPED_TRACE(other.who + "'s change of " + truth.label);
        const bool asking = Asks(view, meet.changed);
        EXPECT_LE(meet.askedBefore, asking ? 1 : 0) << "asked before its kill";
        if (meet.askedBefore > 0) {
            // Answered before the kill: asked again only where the answer
            // was not stored.
            EXPECT_LE(meet.asked, 1) << "asked after its start again";
        } else if (meet.sentBeforeKill) {
            // Sent before the kill, unasked: its own copy on the server. (A
            // connect that made fewer writes than the kill's ended whole, and
            // its send after the question is no such copy.)
            EXPECT_FALSE(asking) << "sent before its kill without the question";
            EXPECT_EQ(meet.asked, 0) << "asked about its own send";
        } else {
            EXPECT_EQ(meet.asked, asking ? 1 : 0) << "asked";
        }
        if (!meet.there && view.creating) {
            // Made now, or made again where another deleted it; a delete of
            // ours still travelling goes after it.
            truth.exists = !truth.deletedHere;
            truth.onServer = true;
            ChildLanded(truth, view.pending);
            continue;
        }
        if (!meet.there)
            continue;  // another deleted it: it is told, and the event leaves its cache
        if (view.deleting) {
            // A delete there stands.
            OthersDeleted(truth);
        } else if (meet.changed ? meet.answer == 'N' : view.stored != view.pending) {
            // (Unchanged since a send the server stored, it is there already.)
            ChildLanded(truth, view.pending);
        }
    }
    ChildContactsAfterConnect(other);
    // Its cache now holds the servers' copies.
    for (const auto& [order, truth] : truths) {
        ChildView& view = other.views[order];
        view = ChildView{};
        view.held = server.GetEvent(truth.id).has_value();
        if (view.held) {
            view.known = EventTitleOn(server, truth.id);
            view.knownRevision = RevisionOn(truth.id);
        }
    }
}

void SyncLawTest::ChildOwnStep(OtherClient& other)
{
    if (other.online) {
        if (Pick(4) == 0) {
            ChildOwnCreate(other);
            return;
        }
        if (Pick(5) == 0 && !HoldsAContactLock(other)) {
            ChildContactsDownloadKilled(other);
            return;
        }
        std::vector<Truth*> there;
        for (auto& [order, truth] : truths)
            if (truth.onServer && !truth.onBoth && other.views[order].held)
                there.push_back(&truth);
        ChildFaultedSend(other, there, Pick(3) == 0);
        return;
    }
    bool anyPending = false;
    for (const auto& [order, view] : other.views)
        anyPending = anyPending || !view.pending.empty() || view.deleting || view.creating;
    const uint32_t roll = Pick(6);
    if (roll < 1) {
        ChildOwnCreate(other);
    } else if (roll < 3) {
        ChildOfflineChange(other, false);
    } else if (roll < 4) {
        ChildOfflineChange(other, true);
    } else {
        const int drawn = anyPending ? 1 + static_cast<int>(Pick(8)) : 0;
        const int writes = HoldsAContactLock(other) || !other.contactChanges.empty() ? 0 : drawn;
        Log(other.who + " connects" +
            (writes > 0 ? ", to be killed at its worker's write " + std::to_string(writes) : std::string()));
        ChildConnect(other, writes);
    }
}

void SyncLawTest::ChildOfflineChange(OtherClient& other, bool remove)
{
    // Only what its cache holds, of one server: each server numbers its
    // own revisions, and a send's fault meets one of them.
    std::vector<int> held;
    for (const auto& [order, view] : other.views)
        if (view.held && !view.deleting && !view.creating && !truths[order].onBoth)
            held.push_back(order);
    if (held.empty())
        return;
    const int order = held[Pick(static_cast<uint32_t>(held.size()))];
    Truth& truth = truths[order];
    ChildView& view = other.views[order];
    if (!other.client->Running()) {
        ASSERT_TRUE(other.client->Start()) << other.who << " did not start again";
    }
    if (remove) {
        Log(other.who + " deletes " + truth.label + ", offline");
        ASSERT_EQ(ChildCommand(other, "delete " + truth.id).result, "ok");
        view.deleting = true;
        view.held = false;
        view.pending.clear();
        return;
    }
    const std::string title = NewTitle();
    Log(other.who + " edits " + truth.label + " to " + title + ", offline");
    ASSERT_EQ(ChildCommand(other, "edit " + truth.id + " " + title).result, "ok");
    view.pending = title;
}

void SyncLawTest::ChildOwnCreate(OtherClient& other)
{
    Truth truth;
    truth.label = "e" + std::to_string(truths.size() + 1);
    truth.id = "child-" + std::to_string(seed) + "-" + std::to_string(titles + 1);
    truth.last = NewTitle();
    const Met met = other.online ? ArmFault(wire::kCreateEvent.number) : Met::NeverArrived;
    Log(other.who + " creates " + truth.label + " as " + truth.last + " for ann" +
        (other.online ? std::string(", ") + Name(met) : ", offline"));
    if (!other.client->Running()) {
        ASSERT_TRUE(other.client->Start()) << other.who << " did not start again";
    }
    const std::string line = "create " + truth.id + " " + truth.last + " 0 " + std::to_string(kDay + 3600 * Pick(8));
    const CChildClient::Reply reply = ChildCommand(other, line);
    server.ClearFaults();
    ASSERT_EQ(reply.result, "ok");
    if (other.online && met != Met::Answered) {
        Log(other.who + "'s connection goes");
        ASSERT_EQ(ChildCommand(other, "disconnect").result, "ok");
        other.online = false;
    }
    // Nobody else knows of it before the server has it.
    truth.onServer = truth.exists = met != Met::NeverArrived;
    const int order = static_cast<int>(truths.size());
    truths[order] = truth;
    ChildView& view = other.views[order];
    view.held = true;
    if (met == Met::Answered) {
        view.known = truth.last;
        view.knownRevision = RevisionOn(truth.id);
        return;
    }
    view.creating = true;
    view.pending = truth.last;
    if (met != Met::NeverArrived) {
        view.known = view.stored = truth.last;
        view.knownRevision = view.storedRevision = RevisionOn(truth.id);
    }
}

void SyncLawTest::ChildFaultedSend(OtherClient& other, const std::vector<Truth*>& there, bool remove)
{
    if (there.empty())
        return;
    Truth& truth = *there[Pick(static_cast<uint32_t>(there.size()))];
    ChildConnect(other);
    if (HasFailure() || !server.GetEvent(truth.id))
        return;
    ChildView& view = other.views[OrderOf(truth)];
    const std::string title = NewTitle();
    const Met met = ArmFault(remove ? wire::kDeleteEvent.number : wire::kUpdateEvent.number);
    Log(other.who + (remove ? " deletes " + truth.label : " edits " + truth.label + " to " + title) + ", " +
        Name(met));
    const CChildClient::Reply reply =
        ChildCommand(other, remove ? "delete " + truth.id : "edit " + truth.id + " " + title);
    server.ClearFaults();
    ASSERT_EQ(reply.result, "ok");
    const bool stored = met != Met::NeverArrived;
    if (met != Met::Answered) {
        // Its connection went with the send.
        Log(other.who + "'s connection goes");
        ASSERT_EQ(ChildCommand(other, "disconnect").result, "ok");
        other.online = false;
    }
    if (remove) {
        if (stored)
            OthersDeleted(truth);
        view.held = false;
        view.deleting = met != Met::Answered;
        return;
    }
    if (stored)
        ChildLanded(truth, title);
    if (met == Met::Answered) {
        view.known = title;
        view.knownRevision = RevisionOn(truth.id);
    } else {
        view.pending = title;
        if (stored) {
            view.stored = title;
            view.storedRevision = RevisionOn(truth.id);
        }
    }
}

// The rows of a dump of another client of width words starting with rowWord,
// by their second (the id); the count its "<countWord> <n>" line gives.
std::map<std::string, std::vector<std::string>> ReadRows(const CChildClient::Reply& reply, const std::string& rowWord,
                                                         size_t width, const std::string& countWord = {},
                                                         std::string* count = nullptr)
{
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& line : reply.lines) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            fields.push_back(word);
        if (count != nullptr && fields.size() == 2 && fields[0] == countWord)
            *count = fields[1];
        else if (fields.size() == width && fields[0] == rowWord)
            rows[fields[1]] = fields;
    }
    return rows;
}

// The ids of the objects, as a dump names them.
template <class Objects>
std::string IdsOf(const Objects& objects)
{
    std::string ids;
    for (const auto& [order, object] : objects)
        ids += " " + object.id;
    return ids;
}

// A dump of another client against the objects as the users left them: its
// "<countWord> <n>" line counts those that are there, each of them has a row
// of width words starting with rowWord and its id, checked by check, and
// none that is gone has one.
template <class Objects, class Check>
void ExpectDumped(const Objects& objects, const CChildClient::Reply& reply, const std::string& countWord,
                  const std::string& rowWord, size_t width, const Check& check)
{
    std::string count = "none";
    const std::map<std::string, std::vector<std::string>> rows = ReadRows(reply, rowWord, width, countWord, &count);
    size_t existing = 0;
    for (const auto& [order, object] : objects) {
        existing += object.exists ? 1 : 0;
        SCOPED_TRACE(object.label + " (" + object.last + ")");
        const auto it = rows.find(object.id);
        EXPECT_EQ(it != rows.end(), object.exists) << "in its cache";
        if (it != rows.end() && object.exists)
            check(object, it->second);
    }
    EXPECT_EQ(count, std::to_string(existing)) << rowWord << "s in its cache";
}

void SyncLawTest::CheckChildren()
{
    for (OtherClient& other : others) {
        SCOPED_TRACE(other.who);
        ChildCatchUp(other);
        if (HasFailure())
            return;
        const CChildClient::Reply reply = ChildCommand(other, "dump" + IdsOf(truths));
        ASSERT_EQ(reply.result, "ok");
        ExpectDumped(truths, reply, "count", "event", 8, [&](const Truth& truth, const std::vector<std::string>& f) {
            EXPECT_EQ(f[7], truth.last);
            EXPECT_EQ(f[2], "0") << "its state";
            EXPECT_EQ(f[3], "0") << "deleted";
            EXPECT_EQ(f[4], "-") << "a send still on record";
            if (const auto stored = server.GetEvent(truth.id)) {
                EXPECT_EQ(f[5], std::to_string(stored->revision)) << "its revision on the first server";
            }
            if (truth.onBoth && twoServers) {
                if (const auto stored = second.GetEvent(truth.id)) {
                    EXPECT_EQ(f[6], std::to_string(stored->revision)) << "its revision on the second server";
                }
            }
        });
        CheckChildContacts(other);
    }
}

// ---- the other clients' contacts ----

void SyncLawTest::ChildOnline(OtherClient& other)
{
    if (!other.online || !other.client->Running())
        ChildCatchUp(other);
    server.ClearFaults();
}

void SyncLawTest::ChildContactCreate()
{
    OtherClient& other = others[Pick(static_cast<uint32_t>(others.size()))];
    ContactTruth truth;
    truth.label = "c" + std::to_string(contacts.size() + 1);
    truth.last = NewName();
    truth.onServer = true;
    Log(other.who + " creates " + truth.label + " " + truth.last + " for ann");
    ChildOnline(other);
    if (HasFailure())
        return;
    const CChildClient::Reply reply = ChildCommand(other, "contact-create " + truth.last);
    ASSERT_EQ(reply.result, "ok");
    for (const std::string& line : reply.lines)
        if (line.rfind("cid ", 0) == 0)
            truth.id = line.substr(4);
    ASSERT_FALSE(truth.id.empty()) << "no id told";
    ASSERT_TRUE(server.GetContact(truth.id)) << "not made on the server";
    contacts[static_cast<int>(contacts.size())] = truth;
}

void SyncLawTest::ChildContactEdit(ContactTruth& truth)
{
    // The holder of the lock saves now and then; the other is refused.
    OtherClient& other =
        truth.heldByOther && Pick(2) == 0 ? Bob() : others[Pick(static_cast<uint32_t>(others.size()))];
    const bool holder = truth.heldByOther && &other == &Bob();
    const std::string name = NewName();
    if (&other == &Bob())
        BobClosesHisDialog(&truth);
    ChildOnline(other);
    if (HasFailure())
        return;
    const std::optional<std::string> lockBefore = server.GetLock(truth.id);
    const CChildClient::Reply reply = ChildCommand(other, "contact-edit " + truth.id + " " + name);
    Log(other.who + " edits " + truth.label + " to " + name + (holder ? " (its dialog held the lock)" : "") +
        (reply.result == "ok" ? std::string() : ": " + reply.result));
    if (reply.result != "ok") {
        // Only another's lock refuses it: a lock of ours left by a lost
        // connection, or bob's open dialog.
        EXPECT_EQ(reply.result.rfind("refused 1000", 0), 0u) << reply.result;
        EXPECT_TRUE(lockBefore && !holder) << "refused with no other's lock";
        return;
    }
    EXPECT_TRUE(!lockBefore || holder) << "an edit under " << *lockBefore << "'s lock";
    if (holder)
        truth.heldByOther = false;  // the dialog closed with the save
    truth.last = name;
    truth.oursLast = false;
    truth.otherChanged = true;
    movedOnly.erase(truth.label);
}

void SyncLawTest::ChildContactDelete(ContactTruth& truth)
{
    OtherClient& other = others[Pick(static_cast<uint32_t>(others.size()))];
    if (server.GetLock(truth.id)) {
        // Its worker would wait for the lock: the other clients' changes
        // are kept to those that go at once.
        Log(other.who + " leaves " + truth.label + " undeleted: its lock is held");
        return;
    }
    Log(other.who + " deletes " + truth.label);
    ChildOnline(other);
    if (HasFailure())
        return;
    ASSERT_EQ(ChildCommand(other, "contact-delete " + truth.id).result, "ok");
    EXPECT_FALSE(server.GetContact(truth.id)) << "still on the server";
    OthersDeletedOf(truth, truth.ourName);
}

void SyncLawTest::ChildContactOfflineEdit()
{
    OtherClient& other = others[Pick(static_cast<uint32_t>(others.size()))];
    std::vector<int> there;
    for (const auto& [order, contact] : contacts)
        if (contact.onServer && !(other.contactChanges.count(order) && other.contactChanges.at(order).creating))
            there.push_back(order);
    if (there.empty())
        return;
    const int order = there[Pick(static_cast<uint32_t>(there.size()))];
    ContactTruth& truth = contacts[order];
    // The contacts window edits one contact at a time: an edit dialog open
    // there closes unsaved first, also when the connection went while it
    // was open (the client is online again to give the lock back). So a
    // client with contact changes kept offline holds no lock, and the
    // connect that sends them closes no dialog of its own.
    if (HoldsAContactLock(other))
        BobClosesHisDialog(nullptr);
    if (HasFailure())
        return;
    if (other.online) {
        // The list is current before it goes.
        Log(other.who + " downloads the contacts and goes offline");
        ChildCommand(other, "contacts");
        ChildCommand(other, "disconnect");
        other.online = false;
    }
    if (!other.client->Running()) {
        ASSERT_TRUE(other.client->Start()) << other.who << " did not start again";
    }
    // What her cache holds of it.
    const CChildClient::Reply dump = ChildCommand(other, "cdump " + truth.id);
    ASSERT_EQ(dump.result, "ok");
    const auto rows = ReadRows(dump, "contact", 7);
    const auto held = rows.find(truth.id);
    if (held == rows.end()) {
        Log(other.who + " has no copy of " + truth.label + " to edit offline");
        return;
    }
    const std::string name = NewName();
    Log(other.who + " edits " + truth.label + " to " + name + ", offline");
    ASSERT_EQ(ChildCommand(other, "contact-edit " + truth.id + " " + name).result, "ok");
    ChildContactChange& change = other.contactChanges[order];
    if (change.pending.empty()) {
        change.knownRevision = held->second[4];
        const auto transferred = other.ownTransfers.find(order);
        if (transferred != other.ownTransfers.end() &&
            transferred->second.revision > std::stoi(change.knownRevision) &&
            transferred->second.name == held->second[6]) {
            change.knownRevision = std::to_string(transferred->second.revision);
            change.knownByTransfer = true;
        }
    }
    change.pending = name;
}

void SyncLawTest::ChildContactsBeforeConnect(OtherClient& other)
{
    for (auto& [order, change] : other.contactChanges) {
        const ContactTruth& truth = contacts[order];
        const std::optional<std::string> lock = server.GetLock(truth.id);
        if (lock == OthersLockHolder())
            BobClosesHisDialog(nullptr);
        else if (lock)
            Reconnect();
        if (HasFailure())
            return;
        EXPECT_EQ(server.GetLock(truth.id), std::nullopt) << truth.label << " still locked";
        const auto stored = server.GetContact(truth.id);
        change.there = stored.has_value();
        // A create whose reply was lost, unchanged there since, takes the
        // server's copy.
        change.asks = change.there && !change.creating && std::to_string(stored->revision) != change.knownRevision;
        // As for ours: the copy her transfer on record made, the others
        // having only moved it since, is hers by that record.
        if (change.asks && change.knownByTransfer) {
            const OtherClient::OwnTransfer& own = other.ownTransfers[order];
            const TAutoPtr<CContact> copy = ServerContact(truth.id);
            if (copy && copy->GetOwner() && copy->GetOwner()->GetUser().GetName() == own.target &&
                copy->FirstName == own.name)
                change.asks = false;
        }
        change.asked = 0;
        if (change.asks) {
            change.answer = Pick(2) == 0 ? 'Y' : 'N';
            Log("  (" + other.who + " is to be asked about " + truth.label + ", answers " +
                (change.answer == 'Y' ? "Yes" : "No") + ")");
        }
    }
}

bool SyncLawTest::ChildContactAsked(OtherClient& other, const std::string& text, char& answer)
{
    for (auto& [order, change] : other.contactChanges) {
        if (text.find(change.pending) == std::string::npos)
            continue;
        ++change.asked;
        answer = change.answer;
        return true;
    }
    return false;
}

void SyncLawTest::ChildContactsAfterConnect(OtherClient& other)
{
    for (auto& [order, change] : other.contactChanges) {
        ContactTruth& truth = contacts[order];
        SCOPED_TRACE(other.who + "'s offline edit of " + truth.label);
        EXPECT_EQ(change.asked, change.asks ? 1 : 0) << "asked";
        if (change.creating) {
            if (change.there)
                continue;  // the server's copy taken
            // Made now, or made again where another deleted it; a delete of
            // ours still travelling goes after it.
            // (Its own copy: ann's, whoever moved the one deleted.)
            truth.exists = !truth.deletedHere;
            truth.onServer = true;
            truth.last = change.pending;
            truth.owner = "ann";
            truth.oursLast = false;
            truth.otherChanged = true;
            movedOnly.erase(truth.label);
            EXPECT_TRUE(server.GetContact(truth.id)) << "not made on the server";
            continue;
        }
        if (!change.there || (change.asks && change.answer == 'Y'))
            continue;  // gone (she is told), or the server's copy taken
        truth.last = change.pending;
        truth.oursLast = false;
        truth.otherChanged = true;
        // Her copy, with the owner the server's copy has: an update moves
        // no contact.
        movedOnly.erase(truth.label);
        const TAutoPtr<CContact> stored = ServerContact(truth.id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->FirstName, change.pending) << "not on the server";
    }
    other.contactChanges.clear();
}

void SyncLawTest::BobClosesHisDialog(const ContactTruth* keep)
{
    for (auto& [order, contact] : contacts)
        if (contact.heldByOther && &contact != keep)
            ChildLock(contact, false);
}

void SyncLawTest::ChildLock(ContactTruth& truth, bool hold)
{
    OtherClient& other = Bob();
    if (hold)
        BobClosesHisDialog(&truth);
    ChildOnline(other);
    if (HasFailure())
        return;
    if (hold && !truth.onServer) {
        // His connect waited for a lock of ours from a lost send: our
        // reconnect sent that change first, and a delete of ours left
        // nothing to open (his client, told as his offline change met it,
        // has dropped it).
        Log("bob cannot open " + truth.label + "'s edit dialog: gone meanwhile");
        EXPECT_FALSE(server.GetContact(truth.id)) << "still on the server";
        return;
    }
    if (!hold) {
        Log("bob closes " + truth.label + "'s edit dialog unsaved");
        EXPECT_EQ(ChildCommand(other, "contact-unlock " + truth.id).result, "ok");
        EXPECT_EQ(server.GetLock(truth.id), std::nullopt) << "bob's lock kept";
        truth.heldByOther = false;
        return;
    }
    const std::optional<std::string> lockBefore = server.GetLock(truth.id);
    const CChildClient::Reply reply = ChildCommand(other, "contact-lock " + truth.id);
    Log("bob opens " + truth.label + "'s edit dialog" + (reply.result == "ok" ? "" : ": " + reply.result));
    if (reply.result != "ok") {
        EXPECT_EQ(reply.result.rfind("refused 1000", 0), 0u) << reply.result;
        EXPECT_TRUE(lockBefore) << "refused with no other's lock";
        return;
    }
    EXPECT_FALSE(lockBefore) << "granted under " << *lockBefore << "'s lock";
    truth.heldByOther = true;
}

void SyncLawTest::ChildContactTransfer(ContactTruth& truth)
{
    OtherClient& other = others[Pick(static_cast<uint32_t>(others.size()))];
    const std::string target = truth.owner == "bob" ? "ann" : "bob";
    const uint32_t how = Pick(3);
    // The window's dialogs are modal: bob's edit dialog closes first.
    if (&other == &Bob())
        BobClosesHisDialog(nullptr);
    ChildOnline(other);
    if (HasFailure())
        return;
    if (server.GetLock(truth.id) || !server.GetContact(truth.id)) {
        // (The other clients' changes keep to contacts nobody holds.)
        Log(other.who + " leaves " + truth.label + " where it is: it is locked or gone");
        return;
    }
    Met met = Met::Answered;
    int killAt = 0;
    if (how == 1)
        met = ArmFault(wire::kTransferContacts.number);
    else if (how == 2 && !HoldsAContactLock(other))
        killAt = 1 + static_cast<int>(Pick(4));
    Log(other.who + " transfers " + truth.label + " to " + target +
        (killAt > 0 ? ", to be killed at its write " + std::to_string(killAt) : ", " + std::string(Name(met))));
    if (killAt > 0) {
        ASSERT_EQ(ChildCommand(other, "die-at-any " + std::to_string(killAt)).result, "ok");
    }
    const CChildClient::Reply reply = ChildCommand(other, "contact-transfer " + truth.id + " " + target);
    server.ClearFaults();
    if (reply.result == "dead") {
        Log("  (" + other.who + " was killed in the transfer, and starts again on its file)");
        other.client->Kill();
        other.online = false;
    } else {
        EXPECT_EQ(reply.result, met == Met::Answered ? "ok" : "unanswered");
        if (killAt > 0) {
            // (A transfer writes three times at most: the record of its
            // send, then the new owner and the end of earlier transfers' records
            // or, where the server did not move it, the record's end. A later
            // kill never comes.)
            Log("  (the transfer made fewer writes: no kill)");
            ASSERT_EQ(ChildCommand(other, "die-at 0").result, "ok");
        }
        if (met != Met::Answered) {
            Log(other.who + "'s connection goes");
            ASSERT_EQ(ChildCommand(other, "disconnect").result, "ok");
            other.online = false;
        }
    }
    // Whether it reached the server is the server's word.
    const TAutoPtr<CContact> stored = ServerContact(truth.id);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->GetOwner());
    const bool landed = stored->GetOwner()->GetUser().GetName() == target;
    if (met == Met::Answered && killAt == 0) {
        EXPECT_TRUE(landed) << "not moved on the server";
    }
    if (met == Met::NeverArrived) {
        EXPECT_FALSE(landed) << "moved by a request that never arrived";
    }
    if (landed) {
        OthersTransferLanded(truth, target);
        for (const auto& [order, contact] : contacts)
            if (&contact == &truth)
                other.ownTransfers[order] = {server.GetContact(truth.id)->revision, stored->FirstName, target};
    } else {
        Log("  (the server did not move it)");
    }
    if (!other.online) {
        Log(other.who + " connects again");
        ChildCatchUp(other);
    }
}

void SyncLawTest::ChildContactFaultedSend()
{
    OtherClient& other = others[Pick(static_cast<uint32_t>(others.size()))];
    const uint32_t kind = Pick(3);
    const Met met = [this] {
        // A fault always: the answered send is the other steps'.
        const uint32_t roll = Pick(3);
        return roll == 0 ? Met::NeverArrived : roll == 1 ? Met::ReplyLost : Met::ResetMidReply;
    }();
    const Fault fault = met == Met::NeverArrived ? Fault::Drop().Times(1)
                        : met == Met::ReplyLost  ? Fault::ResetAfter(0).Times(1)
                                                 : Fault::ResetAfter(1 + Pick(10)).Times(1);
    if (&other == &Bob())
        BobClosesHisDialog(nullptr);
    ChildOnline(other);
    if (HasFailure())
        return;
    if (kind == 0) {
        ContactTruth truth;
        truth.label = "c" + std::to_string(contacts.size() + 1);
        truth.last = NewName();
        Log(other.who + " creates " + truth.label + " " + truth.last + " for ann, " + Name(met));
        server.SetFault(wire::kCreateContact.number, fault);
        const CChildClient::Reply reply = ChildCommand(other, "contact-create " + truth.last);
        server.ClearFaults();
        ASSERT_EQ(reply.result, "ok");
        for (const std::string& line : reply.lines)
            if (line.rfind("cid ", 0) == 0)
                truth.id = line.substr(4);
        ASSERT_FALSE(truth.id.empty()) << "no id told";
        Log(other.who + "'s connection goes");
        ASSERT_EQ(ChildCommand(other, "disconnect").result, "ok");
        other.online = false;
        // Nobody else knows of it before the server has it.
        truth.onServer = truth.exists = met != Met::NeverArrived;
        EXPECT_EQ(server.GetContact(truth.id).has_value(), truth.onServer) << "on the server";
        const int order = static_cast<int>(contacts.size());
        contacts[order] = truth;
        ChildContactChange& change = other.contactChanges[order];
        change.pending = truth.last;
        change.creating = true;
        change.stored = truth.onServer;
        return;
    }
    std::vector<ContactTruth*> free;
    for (auto& [order, contact] : contacts)
        if (contact.onServer && server.GetContact(contact.id) && !server.GetLock(contact.id))
            free.push_back(&contact);
    if (free.empty())
        return;
    ContactTruth& truth = *free[Pick(static_cast<uint32_t>(free.size()))];
    const std::string name = NewName();
    Log(other.who + (kind == 1 ? " edits " + truth.label + " to " + name : " deletes " + truth.label) + ", " +
        Name(met));
    server.SetFault(kind == 1 ? wire::kUpdateContact.number : wire::kDeleteContact.number, fault);
    const CChildClient::Reply reply =
        ChildCommand(other, kind == 1 ? "contact-edit " + truth.id + " " + name : "contact-delete " + truth.id);
    server.ClearFaults();
    ASSERT_EQ(reply.result, "ok");
    Log(other.who + "'s connection goes, and it connects again");
    ASSERT_EQ(ChildCommand(other, "disconnect").result, "ok");
    other.online = false;
    // Its change goes again at the connect, its own copy on the server
    // (where the first reached it) asked about nowhere.
    ChildConnect(other);
    if (HasFailure())
        return;
    if (kind == 2) {
        EXPECT_FALSE(server.GetContact(truth.id)) << "still on the server";
        OthersDeletedOf(truth, truth.ourName);
        return;
    }
    const TAutoPtr<CContact> stored = ServerContact(truth.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->FirstName, name) << "not on the server";
    EXPECT_EQ(server.GetLock(truth.id), std::nullopt) << "its lock left on the server";
    truth.last = name;
    truth.oursLast = false;
    truth.otherChanged = true;
    movedOnly.erase(truth.label);
}

void SyncLawTest::ChildContactsDownloadKilled(OtherClient& other)
{
    // (A download writes little: what changed since the last.)
    const int writes = 1 + static_cast<int>(Pick(3));
    Log(other.who + " downloads the contacts, to be killed at its worker's write " + std::to_string(writes));
    ASSERT_EQ(ChildCommand(other, "die-at " + std::to_string(writes)).result, "ok");
    const CChildClient::Reply reply = ChildCommand(other, "contacts");
    if (reply.result != "dead") {
        Log("  (fewer writes: no kill)");
        ASSERT_EQ(reply.result, "ok");
        ASSERT_EQ(ChildCommand(other, "die-at 0").result, "ok");
        return;
    }
    Log("  (" + other.who + " was killed in the download, and starts again on its file)");
    other.client->Kill();
    other.online = false;
    ChildCatchUp(other);
}

void SyncLawTest::CheckChildContacts(OtherClient& other)
{
    ASSERT_EQ(ChildCommand(other, "contacts").result, "ok");
    const CChildClient::Reply reply = ChildCommand(other, "cdump" + IdsOf(contacts));
    ASSERT_EQ(reply.result, "ok");
    ExpectDumped(contacts, reply, "ccount", "contact", 7, [&](const ContactTruth& contact, const std::vector<std::string>& f) {
        EXPECT_EQ(f[6], contact.last);
        EXPECT_EQ(f[2], "0") << "its state";
        EXPECT_EQ(f[3], "0") << "a send still on record";
        if (const auto stored = server.GetContact(contact.id)) {
            EXPECT_EQ(f[4], std::to_string(stored->revision)) << "its revision";
        }
        EXPECT_EQ(f[5], contact.owner) << "its owner";
    });
}

bool SyncLawTest::MayStartOnEarlierBuildsFile()
{
    if (online)
        return false;
    // Nor where a send's revision is still unknown (a reply of protocol
    // version 1 keeps its record until a fetch).
    // Nor a change one server holds and the other is still to get: those
    // builds took one server's answer for all.
    for (const auto& [order, truth] : truths)
        if (truth.updateUnanswered || truth.create == Truth::Create::Reached ||
            (truth.deletedHere && !truth.onServer) || AnythingOnRecord(truth.id) || truth.pendingOnSecond ||
            truth.awaitsSecond || truth.oneServer != Truth::OneServer::None)
            return false;
    for (const auto& [order, reminder] : reminderTruths)
        if (!reminder.createSends.empty())
            return false;
    // Alike for contacts (a transfer stays on record until the server's copy
    // is read), and no lock of ours on the server: an earlier build kept no
    // record of either.
    for (const auto& [order, contact] : contacts)
        if (contact.updateUnanswered || contact.create == Truth::Create::Reached ||
            (contact.deletedHere && !contact.onServer) || service.HasChangesSent(DBOT_Contact, contact.id) ||
            (server.GetLock(contact.id) && !contact.heldByOther))
            return false;
    return true;
}

void SyncLawTest::StartOnEarlierBuildsCache()
{
    const int32_t mark = Pick(2) == 0 ? 0 : 1252;
    Log(mark == 0 ? "the program starts on its file as an earlier build left it"
                  : "the program starts on its file as the previous release converted it");
    // That build kept one revision of an event: of one on both servers, the
    // last stored, the first's (its start met the first alone) or the
    // second's. (A file that never recorded a send has no such table.)
    std::vector<std::string> statements;
    if (twoServers) {
        const char* kept = Pick(2) == 0 ? "TestServer" : "Second";
        Log(std::string("  (the one revision it kept of an event of both servers: the ") +
            (kept == std::string("Second") ? "second's)" : "first's)"));
        statements.push_back(kCreateSentChangesTable);
        statements.push_back("UPDATE Events SET Revision = COALESCE((SELECT CAST(S.Form AS INTEGER) FROM SentChanges S "
                             "WHERE S.Kind = " + std::to_string(worker::kServerRevisionKind) +
                             " AND S.UniqueID = Events.EventUniqueID AND S.ServerName = '" + kept + "'), Revision)");
    }
    statements.push_back("DROP TABLE IF EXISTS SentChanges");
    if (mark == 1252) {
        statements.push_back("UPDATE Events SET Revision = 0 WHERE Reconciled = " + std::to_string(RS_InStep));
        // Its contacts alike: the refetch marks take the server's copy at the
        // next download or lock; one changed here first goes over the copy
        // that release fetched unasked, and is asked about only where another
        // changed the server's since.
        statements.push_back("UPDATE Contacts SET Revision = 0 WHERE Reconciled = " + std::to_string(RS_InStep));
    }
    // With two servers, that build's start kept the first alone: the
    // second's names are bound to no server, and nothing says which server
    // they were on.
    if (twoServers && !secondRemoved) {
        Log("  (its start kept the first server alone)");
        KeepFirstServerAlone();
        secondRemoved = true;
    }
    ASSERT_TRUE(StartOnEarlierBuildsFile(service, cache.Path(), mark, statements));
    // And this build starts on it.
    Restart();
}

bool SyncLawTest::AnyServerHolds(const Truth& truth)
{
    for (testserver::CTestServer* on : ServersOf(truth))
        if (on->GetEvent(truth.id))
            return true;
    return false;
}

void SyncLawTest::ConnectSendingWhatWasKept()
{
    service.SendUnreconciledEvents();
    service.SendUnreconciledAlarms();
    ASSERT_TRUE(WaitBothIdle());
    if (Killed())
        return;
    remote->Poll(kLawRange, CIDList{ann}, "ann", CIDList{}, true, false, false, false, window.GetSafeHwnd());
    if (twoServers && remote2->IsConnected())
        remote2->Poll(kLawRange, CIDList{dave}, "ann", CIDList{}, true, false, false, false, window.GetSafeHwnd());
    ASSERT_TRUE(WaitBothIdle());
    // The questions stay for the reconnect's check.
}

void SyncLawTest::KillStep()
{
    std::vector<int> ours;
    for (const auto& [order, truth] : truths)
        if (truth.inCache && !truth.deletedHere)
            ours.push_back(order);
    std::vector<int> ourContacts;
    for (const auto& [order, contact] : contacts)
        if (contact.inCache && !contact.deletedHere)
            ourContacts.push_back(order);
    // A send makes a few writes, a connect more.
    const int write = 1 + static_cast<int>(Pick(online ? 6 : 12));
    uint32_t kind = online ? Pick(ours.empty() ? 1 : 4) : 4;
    const int picked = ours.empty() ? -1 : ours[Pick(static_cast<uint32_t>(ours.size()))];
    // Now and then an edit of a contact instead (its lock, the update, the unlock).
    if (online && !ourContacts.empty() && Pick(3) == 0)
        kind = 5;
    // In the other clients' walk, now and then a contacts download, or a
    // transfer (its writes are the user's thread's).
    std::vector<int> movable;
    for (const auto& [order, contact] : contacts)
        if (contact.inCache && !contact.deletedHere && !contact.PendingHere() && contact.onServer &&
            contact.create == Truth::Create::Confirmed && !contact.heldByOther && !contact.cancelled)
            movable.push_back(order);
    if (children && online && Pick(4) == 0)
        kind = movable.empty() || Pick(2) == 0 ? 7 : 8;
    // (Drawn in that walk only: the others' walks stay as they were.)
    const int movePicked =
        !children || movable.empty() ? -1 : movable[Pick(static_cast<uint32_t>(movable.size()))];
    const std::string moveTo = movePicked < 0 ? "" : contacts[movePicked].owner == "bob" ? "ann" : "bob";
    // A download or a transfer writes little: the write is one of its first.
    const int killWrite = kind >= 7 ? 1 + (write - 1) % 3 : write;
    const int contactPicked = ourContacts.empty() ? -1 : ourContacts[Pick(static_cast<uint32_t>(ourContacts.size()))];
    const std::map<int, Truth> before = truths;
    const std::map<int, ContactTruth> contactsBefore = contacts;
    Log("(our client is to be killed at its worker's write " + std::to_string(killWrite) + " in the next step)");
    std::set<int> ports{server.Port()};
    if (twoServers)
        ports.insert(second.Port());
    killer = std::make_unique<CKillAtWrite>(
        static_cast<COLEDBImpl&>(service.GetStore()), killWrite, ports, kind == 8);
    int made = -1;
    switch (kind) {
    case 0:
        made = static_cast<int>(truths.size());
        OurCreate();
        break;
    case 1:
        OurEdit(truths[picked]);
        break;
    case 2:
        OurDelete(truths[picked]);
        break;
    case 3:
        Poll();
        break;
    case 5:
        OurContactEdit(contacts[contactPicked]);
        break;
    case 7:
        ContactSummary();
        break;
    case 8:
        OurTransferTo(contacts[movePicked], moveTo);
        break;
    default:
        // (The sessions' own writes may meet the kill too.)
        Log("connect, sending what was kept");
        online = true;
        if (!ConnectAndOpen()) {
            ASSERT_TRUE(Killed()) << "the first server did not connect";
        } else if (twoServers && !Killed() && !ConnectSecond()) {
            ASSERT_TRUE(Killed()) << "the second server did not connect";
        }
        if (!Killed())
            ConnectSendingWhatWasKept();
        break;
    }
    if (HasFailure())
        return;
    if (!Killed()) {
        killer.reset();
        Log("(the step made fewer writes: no kill)");
        // The connect's own end: the contacts, and the check of its questions.
        if (kind == 4)
            Reconnect();
        return;
    }
    // The questions answered before the kill.
    ExpectAsked({});
    // What the users did stands; what the client met of it is unknown to it
    // now: the truth is the one before the step, with the user's change.
    const std::map<int, Truth> after = truths;
    truths = before;
    const std::map<int, ContactTruth> contactsAfter = contacts;
    contacts = contactsBefore;
    if (kind == 5) {
        ContactTruth& contact = contacts[contactPicked];
        contact.ourName = contact.last = contactsAfter.at(contactPicked).ourName;
        contact.oursLast = true;
        // The window's lock takes the server's newer copy before the edit
        // is made: whether that write came before the kill decides whether
        // the edit meets another's at the restart's connect.
        if (contact.otherChanged)
            mayAskAgain.insert(contact.ourName);
        if (!contact.onServer)
            contact.exists = false;  // another deleted it: the update is refused
        else if (contact.heldByOther)
            contact.editedUnsent = true;
        else
            contact.updateUnanswered = true;
    }
    if (kind == 8) {
        // Whether the transfer reached the server is the server's word; it
        // is on record when it did (noted before it went).
        ContactTruth& contact = contacts[movePicked];
        const TAutoPtr<CContact> stored = ServerContact(contact.id);
        ASSERT_TRUE(stored && stored->GetOwner());
        if (stored->GetOwner()->GetUser().GetName() == moveTo) {
            const bool sameAsOneOnRecord = contact.ourTransferTo == moveTo;
            contact.ourTransferTo = moveTo;
            OurTransferReached(contact, moveTo, false, sameAsOneOnRecord);
        }
    }
    if (kind == 0) {
        Truth truth = after.at(made);
        truth.onServer = AnyServerHolds(truth);
        truth.create = truth.onServer ? Truth::Create::Reached : Truth::Create::NotReached;
        truths[made] = truth;
    } else if (kind == 1) {
        Truth& truth = truths[picked];
        truth.ourTitle = truth.last = after.at(picked).ourTitle;
        truth.oursLast = true;
        if (truth.onServer)
            truth.updateUnanswered = true;
        else
            truth.exists = false;  // another deleted it: the update is refused
    } else if (kind == 2) {
        Truth& truth = truths[picked];
        truth.exists = false;
        truth.deletedHere = after.at(picked).deletedHere;
        truth.inCache = after.at(picked).inCache;
        truth.onServer = AnyServerHolds(truth);
    }
    StartAfterTheKill(killWrite);
    Reconnect();
}

void SyncLawTest::StartAfterTheKill(int write)
{
    Log("our client is killed at its worker's write " + std::to_string(write) + ", and starts on its file");
    // The kernel's part: the workers' connections are gone; they stop.
    // What they posted (the exceptions of the kill's failed writes) reaches
    // the window it had.
    Down();
    Pump();
    killer.reset();
    // The window it had, its questions and its memory go with it.
    window.Clear();
    prompt.asked.clear();
    ReopenTheFile();
    if (HasFatalFailure())
        return;
    if (twoServers)
        remote2->LoadFromDB(service.GetStore());
    Restart();
}

void SyncLawTest::ReminderStep()
{
    std::vector<int> events;
    for (const auto& [order, truth] : truths)
        if (truth.exists && truth.inCache && truth.onServer && !truth.deletedHere &&
            truth.create == Truth::Create::Confirmed)
            events.push_back(order);
    // Those the cache holds (one another deleted stays until the client
    // meets the delete).
    std::vector<ReminderTruth*> mine;
    for (auto& [order, reminder] : reminderTruths) {
        TAutoPtr<CAlarm> cached;
        cached.Reset(service.GetAlarmByUniqueID(reminder.id));
        if (truths[reminder.event].exists && truths[reminder.event].inCache && !truths[reminder.event].deletedHere &&
            cached && !reminder.deletedHere)
            mine.push_back(&reminder);
    }
    const int32_t advance = 60 * static_cast<int32_t>(5 + Pick(120));
    // Each send meets a fault now and then, as the others do.
    Met met = Met::Answered;
    const auto armed = [&](int32_t command) {
        met = online && !children ? ArmFault(command) : Met::Answered;
        return online ? std::string(", ") + Name(met) : std::string();
    };
    // The first walk deletes one now and then instead, half the time one
    // whose create is unanswered (its reply lost, or the program killed
    // before it came). Decided by the advance drawn, so that a walk without
    // a delete goes as it did before there were any.
    const bool deleting = !children && !earlierBuilds && advance % (3 * 60) == 0;
    std::vector<ReminderTruth*> unanswered;
    for (ReminderTruth* one : mine)
        if (!one->createSends.empty())
            unanswered.push_back(one);
    if (deleting && !unanswered.empty() && advance % (2 * 60) == 0)
        mine = unanswered;
    if (!mine.empty() && Pick(2) == 0) {
        ReminderTruth& reminder = *mine[Pick(static_cast<uint32_t>(mine.size()))];
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(service.GetAlarmByUniqueID(reminder.id));
        ASSERT_TRUE(alarm);
        if (deleting) {
            ASSERT_NO_FATAL_FAILURE(DeleteReminderStep(reminder, *alarm));
            return;
        }
        const bool create = alarm->Reconciled == RS_Created;
        const int32_t command = create ? wire::kCreateAlarm.number : wire::kUpdateAlarm.number;
        Log("we change the reminder of " + truths[reminder.event].label + " to " + std::to_string(advance / 60) +
            " minutes before" + (online ? armed(command) : ", offline") +
            (reminder.exists ? "" : " (another deleted it: that stands)"));
        testobjects::EditReminderAdvance(EditorOf(reminder.id, *alarm), advance);
        openEditors.erase(reminder.id);
        if (reminder.exists)
            reminder.advance = advance;
        reminder.here = advance;
        if (create && online)
            reminder.createSends.push_back(advance);
        else if (!create)
            reminder.changePending = !online || met != Met::Answered;
        if (online && met == Met::Answered) {
            reminder.confirmed = true;
            reminder.createSends.clear();
        }
    } else if (!events.empty()) {
        const int order = events[Pick(static_cast<uint32_t>(events.size()))];
        Log("we set a reminder " + std::to_string(advance / 60) + " minutes before " + truths[order].label +
            (online ? armed(wire::kCreateAlarm.number) : ", offline"));
        TAutoPtr<CScheduleEvent> event = Cached(truths[order].id);
        ASSERT_TRUE(event);
        TAutoPtr<CAlarm> alarm;
        alarm.Reset(new CAlarm());
        alarm->AssociatedItemType = 1;
        alarm->AssociatedItemID = event->GetID();
        alarm->AdvanceNotice = advance;
        alarm->EventOccurance = event->GetInfo().GetStart();
        alarm->NextOccurance = event->GetInfo().GetStart() - advance;
        alarm->DisplayAlarm = 1;
        alarm->ApplyToDataService();
        // The bell the views draw: the frame marks the event for the name.
        event->SetReminderMark(ann, 1);
        service.UpdateEvent(*event);
        alarm->SendPendingChange();
        // Now and then the user opens its editor as the create goes, and
        // saves a change there some steps later (drawn from the advance, so
        // that the walk's picks stay as they were).
        if (advance % (4 * 60) == 0) {
            Log("the user opens its editor");
            openEditors[alarm->UniqueID].Reset(service.GetAlarmByUniqueID(alarm->UniqueID));
        }
        ReminderTruth reminder{alarm->UniqueID, order, advance};
        reminder.here = advance;
        reminder.confirmed = online && met == Met::Answered;
        if (online && met != Met::Answered)
            reminder.createSends.push_back(advance);
        reminderTruths[static_cast<int>(reminderTruths.size())] = reminder;
    } else {
        return;
    }
    if (online) {
        AwaitSend(met);
        ExpectAsked({});
    }
}

void SyncLawTest::DeleteReminderStep(ReminderTruth& reminder, CAlarm& alarm)
{
    // A create never sent leaves with nothing sent.
    const bool goes = alarm.Reconciled != RS_Created || service.HasChangesSent(worker::kSentAlarm, reminder.id);
    const Met met = online && goes ? ArmFault(wire::kDeleteAlarm.number) : Met::Answered;
    Log("we delete the reminder of " + truths[reminder.event].label +
        (!online ? ", offline" : goes ? std::string(", ") + Name(met) : ", never sent: nothing goes") +
        (reminder.createSends.empty() ? "" : " (our create is unanswered)"));
    worker::DeleteReminderHere(EditorOf(reminder.id, alarm));
    openEditors.erase(reminder.id);
    reminder.exists = false;
    reminder.deletedHere = true;
    reminder.createSends.clear();
    if (online && goes) {
        AwaitSend(met);
        ExpectAsked({});
    }
}

void SyncLawTest::OthersReminderStep()
{
    // With the other clients as real workers, ann's other computer changes
    // it through its own cache, online (its send answered).
    OtherClient* computer = nullptr;
    if (children) {
        for (OtherClient& other : others)
            if (other.client->User() == "ann")
                computer = &other;
        if (computer == nullptr || !computer->online)
            return;
    }
    // Those changed here and not yet known stored are the ones where the
    // rule is at stake: picked first half the time.
    std::vector<ReminderTruth*> there, pending;
    for (auto& [order, reminder] : reminderTruths)
        if (truths[reminder.event].exists && truths[reminder.event].onServer && server.GetAlarm(reminder.id)) {
            there.push_back(&reminder);
            if (!reminder.confirmed || reminder.changePending)
                pending.push_back(&reminder);
        }
    if (!pending.empty() && Pick(2) == 0)
        there = pending;
    if (there.empty())
        return;
    ReminderTruth& reminder = *there[Pick(static_cast<uint32_t>(there.size()))];
    const std::string& label = truths[reminder.event].label;
    // Whether the change reached the server; without that computer holding
    // the reminder, nothing was changed.
    const auto changed = [&](const std::string& line) {
        if (computer == nullptr)
            return true;
        const CChildClient::Reply reply = ChildCommand(*computer, line);
        if (reply.result == "missing") {
            Log("  (not in its cache: nothing changed)");
            return false;
        }
        EXPECT_EQ(reply.result, "ok") << line;
        return reply.result == "ok";
    };
    if (Pick(3) == 0) {
        Log("ann on her other computer deletes the reminder of " + label +
            (reminder.confirmed || reminder.deletedHere ? "" : " (our create is unanswered: made again)"));
        if (computer == nullptr)
            server.RemoveAlarm(reminder.id);
        if (!changed("delete-reminder " + reminder.id))
            return;
        EXPECT_FALSE(server.GetAlarm(reminder.id)) << "its delete did not land";
        if (reminder.confirmed || reminder.deletedHere)
            reminder.exists = false;
        else
            reminder.advance = reminder.here;
        return;
    }
    const int32_t advance = 60 * static_cast<int32_t>(5 + Pick(120));
    const bool oursGoesOver = reminder.ChangedHere();
    Log("ann on her other computer changes the reminder of " + label + " to " + std::to_string(advance / 60) +
        " minutes before" + (oursGoesOver ? " (the change made here goes over it)" : ""));
    if (computer == nullptr) {
        ASSERT_TRUE(server.ChangeAlarmAdvance(reminder.id, advance));
    }
    if (!changed("edit-reminder " + reminder.id + " " + std::to_string(advance)))
        return;
    if (!oursGoesOver)
        reminder.advance = advance;
}

void SyncLawTest::RemindersMet()
{
    for (auto& [order, reminder] : reminderTruths) {
        reminder.confirmed = true;
        reminder.createSends.clear();
        reminder.changePending = false;
        reminder.here = reminder.advance;
    }
}

void SyncLawTest::CheckReminders()
{
    EXPECT_EQ(window.Count(WM_QD_ALARMREFUSED), 0u) << "a reminder's id refused";
    for (const auto& [order, reminder] : reminderTruths) {
        const Truth& truth = truths[reminder.event];
        SCOPED_TRACE("the reminder of " + truth.label + ", " + std::to_string(reminder.advance / 60) + " minutes" +
                     (reminder.exists ? "" : ", deleted"));
        TAutoPtr<CAlarm> here;
        here.Reset(service.GetAlarmByUniqueID(reminder.id));
        EXPECT_FALSE(service.HasChangesSent(worker::kSentAlarm, reminder.id)) << "a send still on record";
        if (!truth.exists) {
            EXPECT_FALSE(here) << "still in the cache";
            continue;
        }
        if (!reminder.exists) {
            EXPECT_FALSE(here) << "deleted, still in the cache";
            EXPECT_FALSE(server.GetAlarm(reminder.id)) << "deleted, made again on the server";
            continue;
        }
        ASSERT_TRUE(here) << "not in the cache";
        EXPECT_EQ(here->AdvanceNotice, reminder.advance);
        EXPECT_EQ(here->Reconciled, RS_InStep);
        TAutoPtr<CScheduleEvent> event = Cached(truth.id);
        ASSERT_TRUE(event);
        EXPECT_TRUE(event->HasReminderMark(ann)) << "its event lost its bell";
        const int64_t start = event->GetInfo().StartIn(CScheduleEventInfo::kUtcTimes);
        EXPECT_EQ(here->EventOccuranceUtc(), start) << "the occurrence it reminds of";
        EXPECT_EQ(here->NextOccuranceUtc(), start - reminder.advance) << "when it fires";
        const auto stored = server.GetAlarm(reminder.id);
        ASSERT_TRUE(stored) << "not on the server";
        EXPECT_EQ(here->Revision, stored->revision);
        // The advance notice, behind the fixed fields and the empty sound file.
        wire::CWireReader in(stored->bytes, 4 + 4 + 4 + 8 + 8 + 3);
        in.LongText(0);
        EXPECT_EQ(in.Int32(), reminder.advance) << "on the server";
    }
}

uint32_t FromEnvironment(const char* name, uint32_t fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : fallback;
}

void SyncLawTest::WalkTheSeeds(uint32_t ciSeeds)
{
    const bool fromOne = std::getenv("QUENDRA_SYNC_LAW_SEED") != nullptr;
    const uint32_t first = FromEnvironment("QUENDRA_SYNC_LAW_SEED", 1);
    const uint32_t seeds = FromEnvironment("QUENDRA_SYNC_LAW_SEEDS", fromOne ? 1 : ciSeeds);
    const bool longRun = std::getenv("QUENDRA_SYNC_LAW_SEEDS") != nullptr;
    for (uint32_t s = first; s < first + seeds && !HasFailure(); ++s) {
        for (const Servers servers :
             {Servers::One, Servers::Two, Servers::TwoNamingTheirOwn, Servers::OneOfVersionOne}) {
            const bool two = servers == Servers::Two || servers == Servers::TwoNamingTheirOwn;
            // The earlier builds' walks of two servers, a third as many in
            // CI (each costs as much as the one-server walks of three seeds).
            if (earlierBuilds && two && !longRun && s >= first + std::max(1u, ciSeeds / 3))
                continue;
            // Two servers' walks are longer: their steps meet more paths
            // (but those of the earlier builds', made mostly of starts).
            Walk(s, servers, !children && two ? (earlierBuilds ? 30 : 60) : 30);
            if (HasFailure())
                break;
        }
        // A long run tells how far it got.
        if (longRun && !HasFailure())
            std::fprintf(stderr, "seed %u passed in every mode\n", s);
    }
}

TEST_F(SyncLawTest, EveryWalkEndsAsTheUsersLeftItAskingOnlyWhereBothChanged)
{
    reminders = true;
    WalkTheSeeds();
}

// The same law with the other clients as real workers and caches (ann's
// second computer and bob's client, each a process of its own), their sends
// and questions going through the product's code, their changes made offline
// too and their sends meeting faults, and now and then killed in the middle
// of a request or of a connect and started again on their own files.
TEST_F(SyncLawTest, OtherClientsAsRealWorkersKilledMidRequestLeaveTheLawStanding)
{
    children = true;
    reminders = true;
    // Fewer seeds in CI: each step of another client is a process's round trip.
    WalkTheSeeds(4);
}

// The same law where the program now and then starts on its file as an
// earlier build left it: its pending changes, events in step at revision 0
// and no record of its sends. The walks of one server only.
TEST_F(SyncLawTest, AStartOnAnEarlierBuildsCacheLeavesTheLawStanding)
{
    earlierBuilds = true;
    reminders = true;
    WalkTheSeeds();
}

}  // namespace
