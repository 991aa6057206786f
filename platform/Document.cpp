// Documents and views.
#include "platform/Document.h"

#include <algorithm>

CView::~CView()
{
    if (m_document != nullptr)
        m_document->RemoveView(this);
}

void CView::OnUpdate(CView*, int64_t, CObject*) {}

LRESULT CView::WindowProc(WindowMessage&)
{
    return 0;
}

CDocument::~CDocument()
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (CView* view : m_views)
        view->m_document = nullptr;
    m_views.clear();
}

void CDocument::AddView(CView* view)
{
    if (view == nullptr || view->m_document == this)
        return;
    // Leaving the old document comes before this document's lock is taken, so the two documents'
    // locks are never held together.
    if (view->m_document != nullptr)
        view->m_document->RemoveView(view);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_views.push_back(view);
        view->m_document = this;
    }
    // Runs after the lock is released: m_lock is not recursive, so an override that calls GetViews
    // would otherwise block on itself.
    OnChangedViewList();
}

void CDocument::RemoveView(CView* view)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto it = std::find(m_views.begin(), m_views.end(), view);
        // A view that is not in the list returns here, so OnChangedViewList runs for real removals
        // only.
        if (it == m_views.end())
            return;
        m_views.erase(it);
        view->m_document = nullptr;
    }
    OnChangedViewList();
}

std::vector<CView*> CDocument::GetViews() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_views;
}

std::vector<HWND> CDocument::GetViewHandles() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<HWND> handles;
    handles.reserve(m_views.size());
    for (const CView* view : m_views)
        handles.push_back(view->GetSafeHwnd());
    return handles;
}

bool CDocument::HasView(const CView* view) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return std::find(m_views.begin(), m_views.end(), view) != m_views.end();
}

void CDocument::UpdateAllViews(CView* sender, int64_t hint, CObject* hintObject)
{
    // GetViews hands back a copy, so OnUpdate may add or remove views without upsetting the loop.
    // HasView compares addresses only and does not touch the view. Views added during the pass are
    // not called.
    for (CView* view : GetViews()) {
        if (view != sender && HasView(view))
            view->OnUpdate(sender, hint, hintObject);
    }
}
