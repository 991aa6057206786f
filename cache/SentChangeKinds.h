// The kinds of the rows kept beside the cache's own in the table of changes
// sent without an answer. An event's or contact's sends carry its
// DBObjectType; rows of further kinds are marks: an event or contact whose
// server's copy is to be fetched again (under no server name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int16_t kRefetchEventKind = 101;
inline constexpr int16_t kRefetchContactKind = 105;
// A contact's create an earlier build left pending: its unique id may not
// have been made here (builds before pasted under the source's id).
inline constexpr int16_t kEarlierCreateContactKind = 106;
// A reminder of the user's own, in step, that the upgrade timed again: its
// times go to the server once the server's copy was read, unless a newer
// copy came meanwhile. Its form is the revision the times were set on.
inline constexpr int16_t kRetimedReminderKind = 107;
// A name that the removal of its server left bound to no server (the start
// keeps the current server alone): the server it was bound to, under the
// name's id (as text) and no server name. Its long form names that server
// and its events wait for that server, as for one away, until the name is
// bound again.
inline constexpr int16_t kFormerServerOfNameKind = 108;
// Its form for a name an earlier build's removal of its server left bound to
// no server, noting nothing of which server that was (noted once per file
// by the upgrade): not known, until a copy names its user on a server not
// stored here, which is then that server.
inline constexpr const char* kFormerServerNotKnown = "?";
// An event on several servers whose copy on one of them another user
// deleted (that server's poll no longer lists it, or it refused our change
// as gone) while another server of its names still holds it: noted under
// that server's name. The event stays as the others hold it, and its
// changes go to them alone; the delete stands where it was made. When our
// change met the delete there, the form of that change follows the word and
// a blank: the user was told of it, and is not told again for the same
// change meeting another server's delete.
inline constexpr int16_t kDeletedOnServerKind = 206;
inline constexpr const char* kDeletedOnServerForm = "deleted";
// The user's edit named a person of that server again, or of a server none
// of the event's names was on: the event goes there as a create, and the
// note goes once that server has it.
inline constexpr const char* kMadeAgainForm = "again";
// The user's edit took the last person of that server off the event: the
// server's copy goes (a delete by unique id), the event stays here as the
// other servers hold it, and the note goes once that server let it go.
inline constexpr const char* kLeftForm = "left";
// Whether the notes of a server under kDeletedOnServerKind say its delete
// stands.
inline bool DeleteStands(const std::vector<std::string>& notes)
{
    return !notes.empty() && notes.front().starts_with(kDeletedOnServerForm);
}
// The forms of the marks, which say only what they are.
inline constexpr const char* kRefetchForm = "refetch";
inline constexpr const char* kEarlierCreateForm = "earlier";
