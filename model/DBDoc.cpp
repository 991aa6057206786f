// Database documents and their hidden notification view.
#include "model/DBDoc.h"

#include "cache/ScheduleServer.h"
#include "model/Quendra.h"
#include "model/ServiceLookup.h"

namespace {

CQuendraDoc& ServiceDocument()
{
    CQuendraDoc* doc = TheScheduleServer().GetDocument();
    if (doc == nullptr)
        throw std::logic_error("the data service has no document");
    return *doc;
}

HWND MainWindow()
{
    CQuendra* app = GetQuendraApp();
    return app != nullptr ? app->GetMainWindowHandle() : kNoWindow;
}

}  // namespace

CDBView::CDBView(CDBDoc* owner, CQuendraDoc& source, HWND parent) : m_owner(owner), m_source(source)
{
    Create("CDBView", parent);
    m_source.AddView(this);
}

CDBView::~CDBView()
{
    m_source.RemoveView(this);
    DestroyWindow();
}

void CDBView::OnUpdate(CView*, int64_t hint, CObject* hintObject)
{
    m_owner->OnDBNotify(static_cast<int32_t>(hint), hintObject);
}

LRESULT CDBView::WindowProc(WindowMessage& message)
{
    static const uint32_t added = RegisterWindowMessage("QD_ObjectAdded");
    static const uint32_t changed = RegisterWindowMessage("QD_ObjectChanged");
    static const uint32_t deleted = RegisterWindowMessage("QD_ObjectDeleted");
    int32_t kind = 0;
    if (message.message == added)
        kind = 1;
    else if (message.message == changed)
        kind = 2;
    else if (message.message == deleted)
        kind = 3;
    if (kind == 0 || message.message == 0)
        return 0;
    CDBDoc::ObjectHint hint({static_cast<DBObjectType>(message.wParam), static_cast<int32_t>(message.lParam)});
    m_owner->OnDBNotify(kind, &hint);
    return 0;
}

const CQuendraDoc::Hint_Object* CDBDoc::GetObjectHint(const CObject* hint)
{
    const auto* objectHint = dynamic_cast<const ObjectHint*>(hint);
    return objectHint != nullptr ? &objectHint->object : nullptr;
}

CDBDoc::CDBDoc() : CDBDoc(ServiceDocument(), MainWindow()) {}

CDBDoc::CDBDoc(CQuendraDoc& source, HWND parent) : m_notifyView(this, source, parent) {}

void CDBDoc::OnDBNotify(int32_t, CObject*) {}
