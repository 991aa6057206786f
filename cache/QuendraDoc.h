// The schedule document as the domain objects see it: where stored objects
// announce their additions, changes and deletions, and where the hidden views
// of database documents register. Implemented with the data service.
#pragma once

#include <cstdint>

#include "model/DBObject.h"

class CView;

class CQuendraDoc {
public:
    // What a delivered notice names; lives for the duration of one call.
    struct Hint_Object {
        DBObjectType type;
        int32_t id;
    };

    virtual ~CQuendraDoc() = default;

    // Queued under the document's own lock while a batch of changes is open,
    // otherwise posted at once to every view as "QD_ObjectAdded",
    // "QD_ObjectChanged" or "QD_ObjectDeleted" (wParam type, lParam id); a
    // reminder also broadcasts "QD_AlarmChanged". Safe on any thread.
    virtual void OnObjectAdded(DBObjectType type, int32_t id) = 0;
    virtual void OnObjectChanged(DBObjectType type, int32_t id) = 0;
    virtual void OnObjectDeleted(DBObjectType type, int32_t id) = 0;

    virtual void AddView(CView* view) = 0;
    virtual void RemoveView(CView* view) = 0;
};
