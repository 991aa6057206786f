// CDBDoc: base of the documents that show cache objects (schedule view
// documents, the contacts document). Each owns a hidden CDBView attached as
// a view to the data service's document (a CQuendraDoc); what that document
// sends its views reaches CDBDoc::OnDBNotify:
//
//   source                                         kind   hint
//   "QD_ObjectAdded"   (wParam type, lParam id)    1      ObjectHint {type, id}
//   "QD_ObjectChanged"                             2      ObjectHint
//   "QD_ObjectDeleted"                             3      ObjectHint
//   an update of the data service's document       its hint number and object
// The ObjectHint lives for the one call; GetObjectHint reads it.
//
// The messages are posted, so a document learns of a change after the
// operation that made it has returned, in the order of the notices. The data
// service's document must outlive every CDBDoc.
#pragma once

#include <cstdint>

#include "cache/QuendraDoc.h"
#include "platform/Document.h"

class CDBDoc;

class CDBView : public CView {
public:
    // Creates the hidden window "CDBView" as a child of parent, then adds
    // itself to the views of source.
    CDBView(CDBDoc* owner, CQuendraDoc& source, HWND parent);
    // Leaves the views of source, then destroys its window.
    ~CDBView() override;
    CDBView(const CDBView&) = delete;
    CDBView& operator=(const CDBView&) = delete;

    CDBDoc* GetOwner() const { return m_owner; }
    void OnUpdate(CView* sender, int64_t hint, CObject* hintObject) override;
    LRESULT WindowProc(WindowMessage& message) override;

private:
    CDBDoc* m_owner;
    CQuendraDoc& m_source;
};

class CDBDoc : public CDocument {
public:
    // A hint that carries one object id.
    class Hint_objID : public CObject {
    public:
        explicit Hint_objID(uint32_t id) : objID(id) {}
        uint32_t objID;
    };

    // The hint object of kinds 1 to 3.
    class ObjectHint : public CObject {
    public:
        explicit ObjectHint(CQuendraDoc::Hint_Object object) : object(object) {}
        CQuendraDoc::Hint_Object object;
    };
    // The object notice a hint carries, or nullptr for any other hint.
    static const CQuendraDoc::Hint_Object* GetObjectHint(const CObject* hint);

    // Attaches to the document of the application's data service, under the
    // main window; std::logic_error while there is no data service.
    CDBDoc();
    ~CDBDoc() override = default;

    // kind 1 added, 2 changed, 3 deleted (hint a CQuendraDoc::Hint_Object),
    // or the number of an update of the data service's document. Nothing here.
    virtual void OnDBNotify(int32_t kind, CObject* hint);

    CDBView& GetNotifyView() { return m_notifyView; }

protected:
    // For a given source document and parent window (tests, tools).
    CDBDoc(CQuendraDoc& source, HWND parent);

private:
    CDBView m_notifyView;
};
