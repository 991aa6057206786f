/*
 * Passes an object's type and id to the schedule document, reached through the application and its
 * data service, and returns quietly when a link of that chain is null.
 */
#include "model/NotifyingDBObject.h"

#include "cache/QuendraDoc.h"
#include "cache/ScheduleServer.h"
#include "model/Quendra.h"

void CNotifyingDBObject::Notify(int32_t kind)
{
    // NK_Loaded and unknown kinds end here, before the application is looked up.
    if (kind != NK_Added && kind != NK_Deleted && kind != NK_Changed)
        return;
    CQuendra* app = GetQuendraApp();
    if (app == nullptr)
        return;
    IScheduleServer* server = app->GetScheduleServer();
    if (server == nullptr)
        return;
    CQuendraDoc* doc = server->GetDocument();
    if (doc == nullptr)
        return;
    const DBObjectType type = GetObjectType();
    const int32_t id = GetID();
    switch (kind) {
    case NK_Added: doc->OnObjectAdded(type, id); break;
    case NK_Deleted: doc->OnObjectDeleted(type, id); break;
    case NK_Changed: doc->OnObjectChanged(type, id); break;
    }
}
