// What the worker keeps of the events and contacts it sends until their
// answer arrives: the form of each send, in the cache, so that this run or a
// later one knows a server's copy made by a send of ours whose reply was
// lost from another user's change.
//
// The rule, for each server on its own: a server's copy is ours when its
// revision is the one the cache keeps for that server, or its form is that
// of a send of ours to that server still on record; a change made here meets
// another's (and the user is asked) only when neither holds. So:
// - a create, update or delete is noted before it goes and settled only once
//   the cache holds what the answer said (its state, and the revision the
//   answer or a read-back gave); an answer without a revision (an update
//   reply of protocol version 1, a read-back that got no reply) leaves the
//   record, and the next check or fetch settles it;
// - records of one form to one server are one send (the same bytes sent
//   again, as a resend noted by a run ended before its answer was stored);
//   records of different forms leave it unknown which the server stored;
// - an event whose names are on several servers keeps each server's
//   revision of its own, and is a create for each server until that server
//   confirmed it: changes then go there as updates while another still
//   waits for its create; a change a server already holds at the revision
//   the cache knows for it (answered there while another server waits) is
//   not sent there again by a later run;
// - a server's kept revision of such an event carries the form of our
//   change it answered at that revision: found changed by another since
//   while the cache is still that form, nothing of ours is pending there,
//   and its copy is taken unasked (the others get it, as after a "Yes");
//   a server the change is still pending for waits for that server's look
//   first, so that another's change made over ours there is the last word
//   everywhere whichever server the client meets first;
// - a server may name a user it knows (a login of its own) with its own
//   server name, whatever we sent: a copy read from it keeps the cache's
//   name for such a person (WorkerHelpers.h, KeepOurNames), so its form is
//   compared by the login name and the cache's names stay its own;
// - a fetched copy stored in step, or a server copy taken in a check,
//   settles the records of that server; for an event on several servers,
//   the copy taken from one (a check, a fetch, the event of a reminder) is
//   noted for each other server of its names: a copy of that form there is
//   the one taken, and a change made here since was made over it (no
//   question); the cache's reminder marks stay on every copy taken;
// - a create stays a create while a server of its names still waits for it;
//   a name the start left bound to no server (it keeps the current server
//   alone) is still on its former server (CScheduleName::ServerOrFormer):
//   written with it, so that forms and the other servers' copies keep it,
//   and its events' changes wait for that server as for one away; a name
//   bound to no server whose former server is not known keeps any change
//   pending too: the last answer sends a create to the servers known again,
//   and a later connect sends what is pending to those that are back;
// - a name an earlier build's removal unbound (that build noted nothing of
//   the server) stands on its events' lists as a server not known, so that
//   no other server's answer lets a change or a delete go, until a copy
//   names its user on a server not stored here: that is its former server
//   from then on; that build kept one revision of an event on several
//   servers: the server at that revision holds the copy the change here was
//   made over, noted for the others as a copy taken, and a server at
//   another revision waits for that server's look (away: the change stays
//   pending there, nothing asked);
// - a transfer's answer ends the records of our earlier transfers and keeps
//   its own with the revision it gave: once a later transfer of ours is on
//   record (which may have arrived and replaced that copy), a copy of its
//   form is ours only at that revision.
// A reminder's create is noted too, and settled once answered: refused as a
// known id, the server's copy is ours when it is what a send carried; one
// that differs is another computer's later change, taken when each send
// carried the reminder as it is here, else the change here goes over it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "cache/SentChangeKinds.h"

class CAlarm;
class CContact;
class CScheduleName;
class CScheduleEvent;

namespace worker {

// The object kinds as DBObjectType numbers them.
inline constexpr int16_t kSentEvent = 1;
inline constexpr int16_t kSentContact = 5;
inline constexpr int16_t kSentAlarm = 4;

// The form of an object as a server keeps it: a digest of its bytes without
// its revision (the server gives its own) and reconcile state (ours alone).
// The object is read back from its bytes first, as a copy fetched from the
// server is read, so that both end alike.
std::string SentForm(const CScheduleEvent& event, const std::string& serverName);
std::string SentForm(const CContact& contact, const std::string& serverName);
// A reminder's form: its bytes without revision and state. The server keeps
// a reminder's fields as sent, so a copy read from it (its references
// filled) gives the same form as the reminder it was made from.
std::string SentForm(const CAlarm& alarm);
// What an object that cannot be read back, or a copy with a link the cache
// cannot name, gives: no form, which matches nothing.
inline constexpr const char* kNoForm = "-";

// The form of a copy just read from the server (changed in place: its links
// are looked up in the cache, its revision and state cleared).
std::string ReadForm(CScheduleEvent& fetched);
std::string ReadForm(CContact& fetched);

// Notes a send before it goes out.
void NoteSent(int16_t kind, const std::string& uniqueID, const std::string& serverName, const std::string& form);
// Notes a create before it goes out, saying it is one: this build's creates
// go out under a unique id it made (a pasted contact gets one of its own).
void NoteCreateSent(int16_t kind, const std::string& uniqueID, const std::string& serverName,
                    const std::string& form);
// Runs note (of a create about to go out) under the lock of the kind, events'
// or contacts', while the object is still in the cache; whether it ran.
// Under that lock the user's delete of a create decides whether a server
// may hold it (RemoveCreateNeverSent, RemoveContactCreateNeverSent): deleted
// before, nothing is noted and nothing is to go out; after, the delete finds
// the note and keeps the object as a delete.
bool WhileStillHere(int16_t kind, const std::string& uniqueID, const std::function<void()>& note);
// Notes a transfer of the contact to target before it goes out: the server
// makes of it the contact as it is with that owner, at a time of its own.
// The record names the target; it is returned (empty when nothing was
// noted).
std::string NoteTransferSent(const CContact& contact, CScheduleName* target, const std::string& serverName);
// The same for a contact changed here and not yet sent, from the server's
// copy at the revision the cache knows (fetched just before): the server
// moves that copy, which the cache no longer shows. Changes fetched (its
// owner); the record, or empty when the copy's form could not be read
// (nothing noted).
std::string NoteTransferOfServersCopy(CContact& fetched, CScheduleName* target, const std::string& serverName);
// The server did not move the contact: the record of that transfer goes.
// What else of ours is on record stays: an update or an earlier transfer
// whose reply was lost may have made the server's copy.
void ForgetTransfer(const std::string& uniqueID, const std::string& serverName, const std::string& record);
// The server moved the contact by the transfer noted as record, its copy then
// at revision: it had taken our earlier sends of it before, so what earlier
// transfers of ours made is no longer its copy, and a copy of that form later
// is another's change. Their records go; that one stays, with the revision,
// until the cache meets the server's copy.
void EndEarlierTransfers(const std::string& uniqueID, const std::string& serverName, const std::string& record,
                         int32_t revision);
// Whether the server's copy is what a transfer of ours on record made of the
// contact (the copy keeps its fields). An answered one's copy is ours at any
// revision (the others only moved it since) until a later transfer of ours
// is on record; then only at the revision its answer gave.
bool IsTransferSent(CContact& fetched, const std::string& serverName);
// The forms of the sends to the server not yet answered.
std::vector<std::string> Unanswered(int16_t kind, const std::string& uniqueID, const std::string& serverName);
// What the creates among them were: Made when one says it is this build's
// and the create is not one an earlier build left pending, Unknown otherwise
// (earlier builds noted nothing of the kind).
enum class CreateOrigin { Unknown, Made };
CreateOrigin UnansweredCreateOrigin(int16_t kind, const std::string& uniqueID, const std::string& serverName);
// A contact's create an earlier build left pending is no longer one: the
// mark that its id may not be made here goes.
void SettleEarlierCreate(const std::string& uniqueID);
// The server answered: nothing of ours is travelling any more.
void Settle(int16_t kind, const std::string& uniqueID, const std::string& serverName);
// The unique ids of that kind with a send on record, to any server.
std::unordered_set<std::string> WithSendsOnRecord(int16_t kind);

// An event whose names are on several servers: each server numbers its own
// revisions, and the cache's one revision field holds the last stored. What
// each server gave is kept beside it under the server's name (an event on
// one server keeps none: its field is that server's).
inline constexpr int16_t kServerRevisionKind = 201;
// Such an event made here is a create for each server until that server has
// it: a server that confirmed it while another still waits for it is kept
// under this kind, with the form of what it last confirmed of ours, and
// changes go there as updates.
inline constexpr int16_t kCreatedOnServerKind = 202;

// The user kept a change made here over one server's copy of an event on
// several servers: the same change meets the same copy on the others alike.
// Noted, with the form of the change and, after a blank, that of the copy
// kept over, for each other server of its names still to be told of it; it
// goes once that server met it, or with what is kept of the event per
// server.
inline constexpr int16_t kKeptHereKind = 203;
void NoteKeptHere(const CScheduleEvent& event, const std::string& answeredOn, const CScheduleEvent& keptOver);
// Whether this server's copy (of form copyForm) is the copy that change was
// kept over: the user saw it and decided, and what the cache holds since
// (that change, a later edit, another's change made over it and taken) goes
// over it unasked. Another change there since, which the user never saw, is
// asked about. The note goes.
bool KeptHere(const CScheduleEvent& event, const std::string& serverName, const std::string& copyForm);

// The cache took one server's copy of an event on several servers (a check,
// a fetch, the event of a reminder) while another server's copy was not
// met: another's change that reached every server, or another's new event.
// Noted for each other server of its names, with the form of the copy for
// that server: a copy of that form there is the one taken, not a change the
// cache does not know, and a change made here since was made over it. It
// goes once that server's copy is met (taken, or our change answered).
inline constexpr int16_t kTakenElsewhereKind = 204;
void NoteTakenFrom(const CScheduleEvent& event, const std::string& serverName);
// A note may instead be the copy an earlier build fetched, as its refetch
// mark noted it (see SettleEventRefetch): a copy with that modified time and
// last changer is the one taken.
// Whether the server's copy, of that form, is the one the cache took from
// another server. The note stays: the caller lets it go once that copy's
// revision is kept for the server, so that a run ended between the two
// still knows the copy.
bool TakenElsewhere(const CScheduleEvent& copy, const std::string& serverName, const std::string& copyForm);
// An event on several servers that keeps no revision per server (an earlier
// build kept one, the last stored), met on a server at that revision: that
// server's copy is the one the cache knows, and is noted as taken for each
// other server of its names (none noted already), so that the same copy
// there is not taken for another's change.
void NoteCopyOfTheOneRevision(const CScheduleEvent& event, const std::string& copyForm, const std::string& serverName);
// Such an event met on a server at another revision than the one kept: the
// kept one may be another server's, whose copy then tells whether this
// server's is another's change. That server (one not itself waiting for
// this server's look); empty where the event keeps revisions per server.
std::string ServerOfTheOneRevision(const CScheduleEvent& event, const std::string& serverName);

// A change made here is pending for this server, whose copy another changed,
// while another server of the event's names holds that very change
// (NothingPendingOn there). The other's change may have been made over ours
// (it reached that server too: nothing of ours is pending where it was
// made) or over the copy before ours: that server's copy tells which. This
// server waits for that server's look, noted under this server with that
// server's name; " looked" follows the name once it looked, and this server
// then decides (its copy taken there, the cache holds it and nothing is
// asked; its copy known there, the user is asked as before).
inline constexpr int16_t kAwaitsLookKind = 205;
// The other server of the event's names that holds the change the cache
// holds at the revision kept for it; empty when none does.
std::string ServerHoldingOurs(const CScheduleEvent& event, const std::string& serverName);
// Whether this server is to wait for holder's look: noted so unless holder
// looked since it was noted (the note then goes, and this server decides).
bool AwaitLook(const std::string& uniqueID, const std::string& serverName, const std::string& holder);
// The holder looked at its copy: the servers of the event's names waiting
// for it, each noted as looked.
std::vector<std::string> LookedOn(const CScheduleEvent& event, const std::string& holder);
// A server's copy was taken or decided on: nothing waits any more.
void ForgetLooks(const CScheduleEvent& event);
// The holder's worker ended (disconnected, its connection lost, removed):
// the looks it owed went with its queue, and no later one may come. Each
// server waiting for one goes on: its change is queued to it again, and its
// check, finding the holder gone, decides alone.
void LooksGoneWith(const std::string& holder);

// Whether the event's names are on more than one server.
bool OnSeveralServers(const CScheduleEvent& event);
// The revision of the event on that server: its own when one is kept, the
// cache's field otherwise.
int32_t RevisionOn(const CScheduleEvent& event, const std::string& serverName);
// The unique ids of the events with a revision kept per server.
std::unordered_set<std::string> WithRevisionsPerServer();
// Keeps the revision the server gave the event when its names are on
// several servers (the cache's field is stored by the caller, first).
void NoteRevisionOn(const CScheduleEvent& event, const std::string& serverName, int32_t revision);
// The same, with the form of what the server holds at that revision: our
// change it answered, while another server may still wait for it. Kept with
// the revision (a later revision kept without a form forgets it).
void NoteHeldOn(const CScheduleEvent& event, const std::string& serverName, int32_t revision,
                const std::string& form);
// Whether the server holds, at the revision the cache keeps for it, the
// event as the cache holds it now: nothing of ours is pending there, and a
// later copy of the server's is another's change over nothing of ours.
bool NothingPendingOn(const CScheduleEvent& event, const std::string& serverName);
// A create of the event that this server confirmed while others still wait
// for theirs, with the form it holds of ours; that form, when it has;
// forgotten once every server has it.
void NoteCreatedOn(const std::string& uniqueID, const std::string& serverName, const std::string& form);
std::optional<std::string> CreatedOn(const std::string& uniqueID, const std::string& serverName);
void ForgetCreates(const CScheduleEvent& event);
// The servers of the event's names that still wait for the change made
// here, beside serverName (answering it now): for a create, those that did
// not confirm it; for any change, an empty name stands for a name bound to
// no server whose former server is not known (one a removal by an earlier
// build unbound; the start keeps the current server alone, and the others'
// names are bound to no server until that server is added again). The
// event stays pending while any waits (a create stays a create, a server
// that has it getting updates) and goes to each once it is back.
// Empty for an event with nothing pending or deleted here.
std::vector<std::string> ChangeStillAwaited(const CScheduleEvent& event, const std::string& serverName);
// Our create that the server holds as another user changed it since (its
// copy is none of our sends): whether the cache holds a change made here
// too, which the user is asked about. Of several unanswered creates only
// the first to arrive was stored, and which is not known: nothing here is
// newer than the other's change only when the cache is what every one of
// them carried. known: their forms, and what this server confirmed of ours
// where it did. The worker's create path and the windows' check of an event
// decide by this alike.
bool OurCreateChangedHere(const CScheduleEvent& cached, const std::vector<std::string>& known,
                          const std::string& serverName);
// The user's delete of an event that is still a create here. One that may be
// on a server (a create of it went out unanswered, or a server confirmed it)
// is kept as a delete by unique id until the servers answer, else the next
// download would bring it back: it is set so on the instance (the store
// keeps a create a create), for the caller to store. One never sent leaves
// the cache here (true). Decided and removed under the events' lock, under
// which the worker notes a create while the event is there (WhileStillHere):
// the delete finds the create noted, or the worker finds the event gone.
bool RemoveCreateNeverSent(CScheduleEvent& event);
// The user's delete of a reminder. One that is still a create here whose
// create went out unanswered may be on its server: it is kept as a delete
// by unique id until the server answers, else the next download would bring
// it back, and the create's record goes (nothing sends the create again).
// One never sent only leaves the cache. Decided by the state stored, not
// the copy's, in one write with the store: the worker notes a create, then
// looks whether the reminder is still here.
// One done that the server mails goes as its create either way
// (CAlarm::MailedByTheServerWhenDone).
void DeleteReminderHere(CAlarm& alarm);
// The user's store of a reminder (an edit, a firing's new time), and then
// its send: a new one is added; a stored one is written whole, but with the
// state and revision of its row as stored then (the copy may have been read
// before the worker marked its create in step): a create stays a create,
// one in step becomes changed. One gone or deleted meanwhile stays so.
// Decided in one write, as the delete is.
void StoreReminderHere(CAlarm& alarm);
// A reminder of the user's own that the upgrade timed again in step goes to
// the server once its server's copy was read here (its summary): as timed,
// while its row is still in step at the revision it was timed on; a newer
// copy taken meanwhile stands, and a change made here goes its own way. The
// mark goes either way. Nothing for a reminder without the mark.
void SendRetimedReminder(CAlarm& alarm);
// The server's copy of such a reminder was read here: its revision in the
// summary, or the copy fetched alone; none when the server no longer holds
// it. Over a copy no newer than the reminder here, SendRetimedReminder
// decides; a newer one is never gone over: it keeps the mark for the read
// that takes it. One the server no longer holds takes its mark along.
// Nothing for a reminder without the mark.
void RetimedReminderRead(CAlarm& alarm, std::optional<int32_t> serverRevision);
// What is kept of the event per server goes with it.
void ForgetPerServer(const std::string& uniqueID, const std::string& serverName);

// Another's delete of one server's copy of an event on several servers
// (kDeletedOnServerKind) is that server's alone while another server of its
// names still holds it (or is still to get it): the event stays, as the
// others hold it, with our change pending for them.
bool HeldElsewhere(const CScheduleEvent& event, const std::string& serverName);
// That server no longer holds the event: what is kept of it per server goes
// and the server is noted, so that nothing more is sent there and the notes
// made for the other servers leave it out. toldForm: the form of our change
// that met the delete there, of which the user is told.
void DeletedOn(const CScheduleEvent& event, const std::string& serverName, const std::string& toldForm = {});
// The servers of the event's names still holding it (or to get it again).
std::vector<std::string> ServersHolding(const CScheduleEvent& event);
// The notes go with the event.
void ForgetDeletes(const CScheduleEvent& event);
// Whether the user was told that our change of that form met a delete, or
// that one of ours met this server's: one change is told of once, whichever
// servers refuse it, and one server's delete once, whatever sends of ours
// (queued before it was known) it refuses.
bool ToldOfDelete(const CScheduleEvent& event, const std::string& serverName, const std::string& form);
// The user's edit of the event, before it is stored. A server whose delete
// stands, or that none of the names of the event as stored is on, gets the
// event made (again) when the edit names a person of that server whom the
// event as stored does not name (added, or added back): the note says so
// (kMadeAgainForm), the server is on the event's lists (again), and the
// event goes there as a create; the note goes once it has it. An edit that
// leaves that server's persons as they were leaves a delete standing. A
// server that the event as stored has persons of and the edit none is noted
// (kLeftForm): it is told of the change, and its copy goes. A create not
// confirmed yet (as the cache holds the event, whatever the edited object
// says) goes to every server of its names anyway.
void NoteNamedAgain(const CScheduleEvent& edited);
// Whether the server is to get the event made again.
bool MadeAgainOn(const std::string& uniqueID, const std::string& serverName);
// Whether the server's copy of the event is to go (kLeftForm).
bool LeftOn(const std::string& uniqueID, const std::string& serverName);

// The events (kSentEvent) or contacts (kSentContact) that an earlier build's
// cache holds as that build stored them, marked to be fetched again: their
// revision is the server's, their texts may not be.
std::unordered_set<std::string> MarkedForRefetch(int16_t kind);
bool IsMarkedForRefetch(int16_t kind, const std::string& uniqueID);
// The server's copy is stored (or its texts taken): the mark goes.
void SettleRefetch(int16_t kind, const std::string& uniqueID);
// Gives the object changed here the texts of the server's copy where it
// still holds them as the earlier build stored them: the texts the user did
// not change. One the previous release's conversion left at revision 0 takes
// the server's revision where the server's copy is the one that build had
// fetched (its modified time and last changer, which the mark notes): the
// change here was made on that copy, and goes over it unasked.
void TakeServerTexts(CScheduleEvent& here, const CScheduleEvent& server);
void TakeServerTexts(CContact& here, const CContact& server);
// The refetch mark of an event changed here goes once one server's copy met
// it. On several servers, the fetched copy it notes is noted for each other
// server as a copy taken (kTakenElsewhereKind): a server whose copy is still
// that one takes its revision there, and only another's change is asked about.
void SettleEventRefetch(const CScheduleEvent& event, const std::string& serverName);

}  // namespace worker
