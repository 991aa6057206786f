// What the worker keeps of the events and contacts it sends until their
// answer arrives: the form of each send, in the cache, so that this run or a
// later one knows a server's copy made by a send of ours whose reply was
// lost from another user's change.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "cache/SentChangeKinds.h"

class CContact;
class CScheduleName;
class CScheduleEvent;

namespace worker {

// The object kinds as DBObjectType numbers them.
inline constexpr int16_t kSentEvent = 1;
inline constexpr int16_t kSentContact = 5;

// The form of an object as a server keeps it: a digest of its bytes without
// its revision (the server gives its own) and reconcile state (ours alone).
// The object is read back from its bytes first, as a copy fetched from the
// server is read, so that both end alike.
std::string SentForm(const CScheduleEvent& event, const std::string& serverName);
std::string SentForm(const CContact& contact, const std::string& serverName);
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
// Notes a transfer of the contact to target before it goes out: the server
// makes of it the contact as it is with that owner, at a time of its own.
// The record names the target.
void NoteTransferSent(const CContact& contact, CScheduleName* target, const std::string& serverName);
// The name id a transfer of ours not yet answered moves the contact to; 0
// for none.
int32_t TransferTargetOnRecord(const std::string& uniqueID, const std::string& serverName);
// Whether the server's copy is what a transfer of ours not yet answered made
// of the contact (the copy keeps its fields).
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

// The events (kSentEvent) or contacts (kSentContact) that an earlier build's
// cache holds as that build stored them, marked to be fetched again: their
// revision is the server's, their texts may not be.
std::unordered_set<std::string> MarkedForRefetch(int16_t kind);
bool IsMarkedForRefetch(int16_t kind, const std::string& uniqueID);
// The server's copy is stored (or its texts taken): the mark goes.
void SettleRefetch(int16_t kind, const std::string& uniqueID);
// Gives the object changed here the texts of the server's copy where it
// still holds them as the earlier build stored them: the texts the user did
// not change.
void TakeServerTexts(CScheduleEvent& here, const CScheduleEvent& server);
void TakeServerTexts(CContact& here, const CContact& server);

}  // namespace worker
