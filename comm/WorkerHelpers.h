// Small helpers the worker's source files share.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/IDList.h"
#include "model/QDStream.h"
#include "platform/Archive.h"

class CAlarm;
class CContact;
class CScheduleEvent;
class IScheduleServer;

namespace worker {

// The object's stream form, as it is sent.
template <class Object>
std::vector<uint8_t> StreamBytes(const Object& object)
{
    MemoryArchive archive;
    CQDStream stream(&archive);
    const_cast<Object&>(object).Write(stream);
    archive.Flush();
    return archive.Detach();
}

// The application's data service.
IScheduleServer& Service();
// The user names of the cached names of ids (names the cache lacks are left
// out).
std::vector<std::string> UserNames(const CIDList& ids);
// The names among ids that are on that server (or on none): a contact is
// its owner's, and an owner's name is on one server.
CIDList NamesOnServer(const CIDList& ids, const std::string& serverName);
// A reminder leaves the cache, wherever it leaves from, with what is on
// record of its create (nothing will send it again), in one write: a
// program ended in between would leave either behind alone.
void RemoveReminder(CAlarm& alarm);
// The event's reminders leave the cache so.
void RemoveRemindersOfEvent(int32_t eventID);
// A name's reminder mark on an event tells whether the cache holds a
// reminder of that name for it; the server's copies of events carry none.
// Marks the reminder's event for the name it is scheduled for, or (marked
// false) takes the mark off unless another reminder of that name for the
// event is left. Nothing when the event does not list the name.
void MarkReminderOnEvent(const CAlarm& alarm, bool marked);
// Whether two copies of an event have different occurrences (times or
// rule): a copy from the server that moves the cached one.
bool OccurrencesDiffer(const CScheduleEvent& a, const CScheduleEvent& b);
// The reminders of an event a server's copy moved (another user's move),
// found by the reminders themselves, not by the event's marks: each is timed
// again for the event's next occurrence less its lead, the event marked for
// it, and a reminder in step goes to the server changed, as one the user
// re-timed would. One with no occurrence left to fire for keeps its time;
// one changed here since it was read is left to that change.
void RetimeRemindersOfEvent(int32_t eventID);
// Removes an event from the cache with its reminders, in one write.
void RemoveEventAndAlarms(int32_t eventID);
// A worker's read of an event by row id may be out of date when it acts on
// it: another server's worker may have let the event go since and stored one
// it fetched, which the store files under the freed id. Runs act, under the
// events' lock, on the event the row holds only while that is still the one
// read (its unique id).
void IfStillFiled(int32_t eventID, const std::string& uniqueID, const std::function<void(CScheduleEvent&)>& act);
// Lets that event go so (RemoveEventAndAlarms).
void LetEventGo(int32_t eventID, const std::string& uniqueID);
// The cached contact of that id leaves the cache (::RemoveContactFromCache).
void RemoveContactFromCache(int32_t contactID);

// Binds a contact received from the server of that name to its category
// there: the cached one, or one stored from the record the contact carried
// (a server sends contacts before its catalogue, which later fills the
// stored one in). Nothing when the contact carried no record.
void BindReceivedCategory(CContact& contact, const std::string& serverName);

// A contact fetched from the server is stored over the cached one whole, but
// for the user's mark, which is this client's own and not part of what the
// server sends: it keeps the cached contact's.
void KeepLocalColumns(CContact& fetched, const CContact& cached);
// The same of an event: it keeps the cached reminder marks of its names
// (see MarkReminderOnEvent).
void KeepLocalColumns(CScheduleEvent& fetched, const CScheduleEvent& cached);

// Stores the revision the server of that name gave an event, on its own
// (SM_Revision): the user-interface thread's instance of the event takes it
// over (cache/ScheduleServerCache.h), and the worker's keeps its store mode.
// An event on several servers keeps each server's beside it instead.
void StoreRevision(CScheduleEvent& event, int32_t revision, const std::string& serverName);

// Whether the cache's event still is the one read: no store of its fields,
// its state or its revision came between (see the definition).
bool SameStoredEvent(const CScheduleEvent& now, const CScheduleEvent& read);

// A server may name a user it knows (a login of its own) with its own server
// name, whatever server name we sent: the server holds the person by the
// login. A person of an event's copy just read from that server, named so,
// whom the cached event names with another server (for an event not cached
// yet: who has a name on the user's own server, unless his login is among
// serversUsers, the users the server's names list gives, and not the user's),
// keeps the cache's name: the copy then reads as what we sent, and storing
// it changes no name. The names the user's own server writes are the
// cache's.
void KeepOurNames(CScheduleEvent& fetched, const std::string& serverName, const std::set<std::string>& serversUsers);

}  // namespace worker
