// Base of every object that is stored in the local cache database, with the
// kinds of stored objects and the reconcile states shared by the domain.
#pragma once

#include <cstdint>

class INativeDB;

// The kind of a stored object; also the first argument of every object
// notification and the wParam of the "QD_Object..." messages.
enum DBObjectType : int32_t {
    DBOT_Name = 0,          // CScheduleName
    DBOT_Event = 1,         // CScheduleEvent
    DBOT_PermissionSlip = 2,
    DBOT_Server = 3,        // CRemoteServer
    DBOT_Alarm = 4,         // reminder
    DBOT_Contact = 5,
    DBOT_Category = 6,
    DBOT_CustomField = 7,
    DBOT_Label = 8,
    DBOT_Keyword = 9,
};

// Whether an event, reminder or contact still owes its server a change (the
// "Reconciled" column). Anything but RS_InStep is a pending change.
enum ReconcileState : int16_t {
    RS_InStep = 0,              // accepted by the server
    RS_Changed = 1,             // sent as an update
    RS_Deleted = 2,             // sent as a delete
    RS_Created = 3,             // sent as a create
    RS_Removed = 4,             // events: about to leave the cache; others: deleted
    RS_OccurrenceChanged = 5,   // event changed through its occurrences; sent as an update
};

class CDBObject {
public:
    CDBObject() = default;
    virtual ~CDBObject() = default;

    virtual DBObjectType GetObjectType() const = 0;

    // The primary key of the object's row; 0 while the object is not stored.
    virtual int32_t GetID() const { return m_id; }
    virtual void SetID(int32_t id) { m_id = id; }
    virtual void ClearID() { m_id = 0; }

    // Inserts the object's rows, takes the new id and announces the addition.
    virtual void AddToDB(INativeDB& db) = 0;
    // Deletes the object's rows by id and announces the deletion.
    virtual void DeleteFromDB(INativeDB& db) = 0;
    // Reads the object's rows by id into the object.
    virtual void LoadFromDB(INativeDB& db) = 0;
    // Rewrites the object's rows and announces the change.
    virtual void UpdateInDB(INativeDB& db) = 0;

protected:
    int32_t m_id = 0;
};
