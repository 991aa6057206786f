/*
 * Holds the process-wide host pointer through which views reach the running client, ties a view's
 * message handle to its lifetime, and implements the placeholder view. Event requests go to the
 * host with the view's request range. The placeholder has its frame replace it by posting the
 * command for the stored kind.
 */
#include "views/ScheduleView.h"

#include "platform/ui/Wnd.h"

namespace {
IScheduleViewHost* g_host = nullptr;
}

IScheduleViewHost* GetScheduleViewHost()
{
    return g_host;
}

IScheduleViewHost* SetScheduleViewHost(IScheduleViewHost* host)
{
    IScheduleViewHost* previous = g_host;
    // The pointer is not owned; a caller can put the returned one back later.
    g_host = host;
    return previous;
}

CScheduleView::CScheduleView(QWidget* parent) : QWidget(parent)
{
    CMessageWindow::Create("schedule view", CWnd::HandleOfAncestor(parent));
}

CScheduleView::~CScheduleView()
{
    // Leaves the document first, so no update reaches a view being destroyed.
    if (CDocument* document = GetDocument())
        document->RemoveView(this);
    CMessageWindow::DestroyWindow();
}

void CScheduleView::RequestShownEvents(const INamesSource& names)
{
    if (GetViewDoc() == nullptr)
        return;
    if (IScheduleViewHost* host = GetScheduleViewHost())
        host->RequestEventSummaries(names, GetRequestRange());
}

// ---- placeholder ------------------------------------------------------------

uint32_t CNoneView::CommandOfKind(int32_t kind)
{
    switch (kind) {
    case ViewDocData::kindNone:
    case ViewDocData::kindDay:
        return ID_VIEW_DAILY;
    case ViewDocData::kindWeek:
        return ID_VIEW_WEEKLY;
    case ViewDocData::kindPlanner:
        return ID_VIEW_PLANNER;
    // Month and any unknown kind end here.
    default:
        return ID_VIEW_MONTHLY;
    }
}

void CNoneView::OnInitialUpdate()
{
    CViewDoc* document = GetViewDoc();
    if (document == nullptr)
        return;
    const HWND frame = CWnd::HandleOfAncestor(parentWidget());
    // Posted, not called directly, because carrying out the command can delete this view while its
    // initial update is still running.
    if (frame != kNoWindow)
        PostMessage(frame, WM_COMMAND, CommandOfKind(document->GetViewKind()), 0);
}

void CNoneView::OnUpdate(CView*, int64_t hint, CObject* hintObject)
{
    CViewDoc* document = GetViewDoc();
    auto* names = dynamic_cast<CNamesList*>(hintObject);
    if (document == nullptr || names == nullptr)
        return;
    // Other hints are ignored, even when they carry names.
    if (hint == CViewDoc::hintNamesAdded)
        document->AddNames(*names);
    else if (hint == CViewDoc::hintNamesRemoved)
        document->RemoveNames(*names);
}

const CFont* CNoneView::GetDateHeaderFont() const
{
    CViewDoc* document = GetViewDoc();
    return document == nullptr ? nullptr : &document->Data().dayData.dateHeaderFont;
}

const CFont* CNoneView::GetColumnHeaderFont() const
{
    CViewDoc* document = GetViewDoc();
    return document == nullptr ? nullptr : &document->Data().dayData.columnHeaderFont;
}
