// A server connection as the domain objects and the data service see it: a
// stored object of the Servers table that sends an object's pending change
// to its server. The communication layer implements it; the application's
// contacted-server entries hand it out.
#pragma once

#include <string>

#include "model/DBObject.h"

class CAlarm;
class CContact;
class CScheduleEvent;

class IRemoteServer : public CDBObject {
public:
    DBObjectType GetObjectType() const override { return DBOT_Server; }

    // True when the server's worker runs, is not stopping and its system
    // socket is up.
    virtual bool IsConnected() const = 0;

    // Queue the change for the server's worker and return at once; they do
    // nothing while the server is not connected.
    virtual void SendCreateEvent(const CScheduleEvent& event) = 0;
    virtual void SendUpdateEvent(const CScheduleEvent& event) = 0;
    virtual void SendDeleteEvent(const std::string& uniqueID) = 0;
    virtual void SendCreateContact(const CContact& contact) = 0;
    virtual void SendUpdateContact(const CContact& contact) = 0;
    virtual void SendDeleteContact(const std::string& uniqueID) = 0;
    virtual void SendCreateAlarm(const CAlarm& alarm) = 0;
    virtual void SendUpdateAlarm(const CAlarm& alarm) = 0;
    virtual void SendDeleteAlarm(const std::string& uniqueID, bool done) = 0;
};

// One server the user has connected to.
class IContactedServer {
public:
    virtual ~IContactedServer() = default;
    // nullptr while the entry has no server.
    virtual IRemoteServer* GetRemoteServer() = 0;
};
