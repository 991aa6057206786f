// A stored object that announces its additions, changes and deletions to the
// schedule document of the application's data service.
#pragma once

#include "model/DBObject.h"

enum NotifyKind : int32_t {
    NK_Added = 0,
    NK_Deleted = 1,
    NK_Changed = 2,
    NK_Loaded = 3,   // announces nothing
};

class CNotifyingDBObject : public CDBObject {
public:
    virtual void Store(INativeDB& db) { AddToDB(db); }
    // Tells the document (type, id) for kinds 0 to 2. Does nothing while the
    // application has no data service or the service no document.
    virtual void Notify(int32_t kind);
};
