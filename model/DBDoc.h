// CDBDoc: base of the documents that show cache objects (schedule view
// documents, the contacts document). Each owns a hidden CDBView attached as
// a view to the data service's document (a CQuendraDoc); what that document
// sends its views reaches CDBDoc::OnDBNotify:
//
//   source                                         kind   hint
//   "QD_ObjectAdded"   (wParam type, lParam id)    1      CQuendraDoc::Hint_Object
//   "QD_ObjectChanged"                             2      CQuendraDoc::Hint_Object
//   "QD_ObjectDeleted"                             3      CQuendraDoc::Hint_Object
//   an update of the data service's document       its hint number and object
//
// The messages are posted, so a document learns of a change after the
// operation that made it has returned, in the order of the notices. The data
// service's document must outlive every CDBDoc.
#pragma once

#include <cstdint>

#include "platform/Document.h"

class CDBDoc;

class CDBView : public CView {
public:
    // Creates the hidden window "CDBView" as a child of parent and attaches
    // itself to source, when given.
    CDBView(CDBDoc* owner, CDocument* source, HWND parent);
    // Leaves the source document and destroys its window.
    ~CDBView() override;

    CDBDoc* GetOwner() const { return m_owner; }
    void OnUpdate(CView* sender, int64_t hint, CObject* hintObject) override;
    LRESULT WindowProc(WindowMessage& message) override;

private:
    CDBDoc* m_owner;
};

class CDBDoc : public CDocument {
public:
    // A hint that carries one object id.
    class Hint_objID : public CObject {
    public:
        explicit Hint_objID(uint32_t id) : objID(id) {}
        uint32_t objID;
    };

    // Attaches to the application's data service document, under the main
    // window; both must exist.
    CDBDoc();
    ~CDBDoc() override = default;

    // kind 1 added, 2 changed, 3 deleted (hint a CQuendraDoc::Hint_Object),
    // or the number of an update of the data service's document. Nothing here.
    virtual void OnDBNotify(int32_t kind, CObject* hint);

    CDBView& GetNotifyView() { return m_notifyView; }

protected:
    // For a given source document and parent window (tests, tools).
    CDBDoc(CDocument* source, HWND parent);

private:
    CDBView m_notifyView;
};
