// The schedule document as the domain objects see it: where stored objects
// announce their additions, changes and deletions, and where the hidden views
// of database documents register. Implemented with the data service.
#pragma once

#include <cstdint>

#include "model/DBObject.h"
#include "platform/Document.h"

class CQuendraDoc {
public:
    // What a delivered notice names; lives for the duration of one call.
    struct Hint_Object {
        DBObjectType type;
        int32_t id;
    };

    virtual ~CQuendraDoc() = default;

    // Posted at once, never held back or merged, to every view as
    // "QD_ObjectAdded", "QD_ObjectChanged" or "QD_ObjectDeleted" (wParam
    // type, lParam id); a reminder also broadcasts "QD_AlarmChanged" to the
    // top-level windows of this process. Safe on any thread.
    virtual void OnObjectAdded(DBObjectType type, int32_t id) = 0;
    virtual void OnObjectChanged(DBObjectType type, int32_t id) = 0;
    virtual void OnObjectDeleted(DBObjectType type, int32_t id) = 0;

    virtual void AddView(CView* view) = 0;
    virtual void RemoveView(CView* view) = 0;
};

// The notice delivery of the data service's document: each notice is posted
// at once, never held back or merged, to the window of every view, in view
// order, as "QD_ObjectAdded", "QD_ObjectChanged" or "QD_ObjectDeleted"
// (wParam type, lParam id); for a reminder "QD_AlarmChanged" (wParam id,
// lParam 0) then goes to every top-level window. A notice that cannot be
// posted to a view is lost for that view. Notices may come from any thread;
// views are added and removed on the user-interface thread. The document
// stays alive when its last view leaves.
class CQuendraDocImpl : public CDocument, public CQuendraDoc {
public:
    void OnObjectAdded(DBObjectType type, int32_t id) override;
    void OnObjectChanged(DBObjectType type, int32_t id) override;
    void OnObjectDeleted(DBObjectType type, int32_t id) override;
    void AddView(CView* view) override { CDocument::AddView(view); }
    void RemoveView(CView* view) override { CDocument::RemoveView(view); }

    enum class Notice { Added, Changed, Deleted };
    void PostNotice(Notice notice, DBObjectType type, int32_t id);

    // The notices this thread posts from HoldNotices on wait, in order, for
    // ReleaseNotices, which posts them or drops them (for changes that were
    // not kept after all). Other threads' notices go out at once.
    void HoldNotices();
    void ReleaseNotices(bool post);
};
