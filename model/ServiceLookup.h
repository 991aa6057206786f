// Short ways to the application's data service for the domain objects.
#pragma once

#include <cstdint>
#include <string>

class CScheduleName;
class IQDStream;
class IScheduleServer;
template <class T> class TAutoPtr;

// The application's data service, or nullptr while there is none.
IScheduleServer* CurrentScheduleServer();
// The application's data service; std::logic_error while there is none.
IScheduleServer& TheScheduleServer();
// The current identity's server name; empty without an application.
std::string CurrentServerName();
// True and the id of the stored server of that name.
bool FindServerID(const std::string& serverName, int32_t& id);

// The id of the current user's own name on the current server, created in the
// cache when missing; false without an application or such a name.
bool CurrentUserNameID(int32_t& id);

// Keeps a held name that has the stored id; otherwise holds the data
// service's name of that id.
void ResolveName(TAutoPtr<CScheduleName>& held, int32_t id);
// Reads a name's stream form and holds the data service's matching name,
// created when it has none and create is set (else none).
void ReadName(IQDStream& stream, TAutoPtr<CScheduleName>& held, bool create = true);
