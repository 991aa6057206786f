// Small helpers the worker's source files share.
#pragma once

#include <string>
#include <vector>

#include "model/IDList.h"

class CContact;
class IScheduleServer;

namespace worker {

// The application's data service.
IScheduleServer& Service();
// The user names of the cached names of ids (names the cache lacks are left
// out).
std::vector<std::string> UserNames(const CIDList& ids);
// Removes an event from the cache with its reminders.
void RemoveEventAndAlarms(int32_t eventID);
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

}  // namespace worker
