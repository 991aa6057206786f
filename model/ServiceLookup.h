// Short ways to the application's data service for the domain objects.
#pragma once

#include <cstdint>
#include <string>

class IScheduleServer;

// The application's data service, or nullptr while there is none.
IScheduleServer* CurrentScheduleServer();
// The application's data service; std::logic_error while there is none.
IScheduleServer& TheScheduleServer();
// The current identity's server name; empty without an application.
std::string CurrentServerName();
// True and the id of the stored server of that name.
bool FindServerID(const std::string& serverName, int32_t& id);
