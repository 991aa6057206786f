// A server connection as the domain objects see it: its state and its queued
// sends. Implemented by the communication subsystem; stored in the cache as an
// object of type DBOT_Server.
#pragma once

#include <string>

#include "model/DBObject.h"

class CAlarm;
class CContact;
class CMessage;
class CScheduleEvent;

class CRemoteServer : public CDBObject {
public:
    DBObjectType GetObjectType() const override { return DBOT_Server; }

    // True while the worker thread runs, is not stopping and its socket is
    // connected.
    virtual bool IsConnected() const = 0;

    // Each send queues a request at priority 2 and wakes the worker; it queues
    // nothing while the server is not connected. Objects travel in their
    // Write form.
    virtual void SendCreateEvent(const CScheduleEvent& event) = 0;
    virtual void SendUpdateEvent(const CScheduleEvent& event) = 0;
    virtual void SendDeleteEvent(const std::string& uniqueID) = 0;

    virtual void SendCreateAlarm(const CAlarm& alarm) = 0;
    virtual void SendUpdateAlarm(const CAlarm& alarm) = 0;
    virtual void SendDeleteAlarm(const std::string& uniqueID, bool done) = 0;

    virtual void SendCreateContact(const CContact& contact) = 0;
    virtual void SendUpdateContact(const CContact& contact) = 0;
    virtual void SendDeleteContact(const std::string& uniqueID) = 0;

    // Appends to the pending notifications, under their own lock.
    virtual void AddNotification(const CMessage& message) = 0;
};
