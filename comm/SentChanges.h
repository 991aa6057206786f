// What the worker keeps of the events and contacts it sends until their
// answer arrives: the form of each send, in the cache, so that this run or a
// later one knows a server's copy made by a send of ours whose reply was
// lost from another user's change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CContact;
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
// The forms of the sends to the server not yet answered.
std::vector<std::string> Unanswered(int16_t kind, const std::string& uniqueID, const std::string& serverName);
// The server answered: nothing of ours is travelling any more.
void Settle(int16_t kind, const std::string& uniqueID, const std::string& serverName);

}  // namespace worker
