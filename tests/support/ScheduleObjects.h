// Schedule objects for tests that run against a data service: person names,
// events and contacts built the way the application builds them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

class CContact;
class CScheduleEvent;
class IScheduleServer;

class CAlarm;

namespace testobjects {

// A person name of user on server, added through the service; its id.
int32_t AddPersonName(IScheduleServer& service, const std::string& user, const std::string& server,
                      bool guest = false);

// Gives grantee these rights on owner's schedule: adds the slip, or updates
// the one stored.
void GrantSlip(IScheduleServer& service, int32_t ownerID, int32_t granteeID, uint32_t rights);

// A new event of the names from start for length seconds, owned by the first
// name (and last modified by it too with lastModifier); not stored; one
// reference.
CScheduleEvent* NewEvent(IScheduleServer& service, std::initializer_list<int32_t> names, int64_t start,
                         int64_t length, const std::string& title, bool lastModifier = false);

// A new contact whose creator, owner and modifier are the name ownerID; not
// stored; one reference.
CContact* NewContact(IScheduleServer& service, int32_t ownerID);

// The user changes a reminder's advance notice (and so when it fires) in the
// editor: stored, and sent when the server is connected.
void EditReminderAdvance(CAlarm& alarm, int32_t advance);

}  // namespace testobjects
