// Documents and their views without a window system: a document keeps the
// list of its views and sends them updates with a hint; a view is a window
// (platform/Messages.h) attached to at most one document.
//
// The view list changes on the user-interface thread only. Other threads
// may ask for the handles of the views (to post to them) at any time; the
// list is locked for that.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Messages.h"

// Base of update hints and other objects handed around by pointer.
class CObject {
public:
    virtual ~CObject() = default;
};

class CDocument;

class CView : public CMessageWindow {
public:
    CView() = default;
    // Leaves its document.
    ~CView() override;

    CDocument* GetDocument() const { return m_document; }
    // Called by CDocument::UpdateAllViews; does nothing here.
    virtual void OnUpdate(CView* sender, int64_t hint, CObject* hintObject);
    LRESULT WindowProc(WindowMessage& message) override;

private:
    friend class CDocument;
    CDocument* m_document = nullptr;
};

class CDocument : public CObject {
public:
    CDocument() = default;
    // Views still attached are detached (their document becomes null).
    ~CDocument() override;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // A view attached to another document leaves it first; adding a view
    // twice changes nothing.
    void AddView(CView* view);
    void RemoveView(CView* view);
    // In the order they were added.
    std::vector<CView*> GetViews() const;
    // Handles of the views' windows, in view order (any thread).
    std::vector<HWND> GetViewHandles() const;
    // OnUpdate of every view except sender, in view order. A view removed
    // by an earlier OnUpdate is not called.
    void UpdateAllViews(CView* sender, int64_t hint = 0, CObject* hintObject = nullptr);

protected:
    // After every AddView and RemoveView; nothing here.
    virtual void OnChangedViewList() {}

private:
    bool HasView(const CView* view) const;
    mutable std::mutex m_lock;
    std::vector<CView*> m_views;
};
