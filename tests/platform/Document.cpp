/*
 * Tests the link between a document and its views, which both sides must keep in step. Adding,
 * removing or destroying either one updates the document's ordered list and the view's
 * GetDocument. UpdateAllViews then walks that list, and the recording view notes each call so the
 * tests can compare sender, hint and object.
 */
#include "platform/Document.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// The defaulted comparison lets whole vectors of updates be compared; sender and object match by
// address, not by content.
struct Update {
    CView* sender;
    int64_t hint;
    CObject* object;
    bool operator==(const Update&) const = default;
};

class RecordingView : public CView {
public:
    RecordingView() { Create("View", kNoWindow); }
    void OnUpdate(CView* sender, int64_t hint, CObject* object) override
    {
        // Recorded before the hook runs, so the update is noted whatever the hook does to the
        // document.
        updates.push_back({sender, hint, object});
        if (onUpdate)
            onUpdate();
    }
    std::vector<Update> updates;
    std::function<void()> onUpdate;
};

class CountingDocument : public CDocument {
public:
    int changes = 0;

protected:
    void OnChangedViewList() override { ++changes; }
};

TEST(Document, KeepsItsViewsInOrder)
{
    CountingDocument doc;
    RecordingView a, b, c;
    doc.AddView(&a);
    doc.AddView(&b);
    doc.AddView(&c);
    doc.AddView(&b);  // already there
    EXPECT_EQ(doc.GetViews(), (std::vector<CView*>{&a, &b, &c}));
    EXPECT_EQ(doc.GetViewHandles(),
              (std::vector<HWND>{a.GetSafeHwnd(), b.GetSafeHwnd(), c.GetSafeHwnd()}));
    EXPECT_EQ(b.GetDocument(), &doc);
    doc.RemoveView(&b);
    doc.RemoveView(&b);  // no longer there
    EXPECT_EQ(doc.GetViews(), (std::vector<CView*>{&a, &c}));
    EXPECT_EQ(b.GetDocument(), nullptr);
    // Three additions and one removal count. Adding b twice and removing it twice change nothing
    // the second time, so they do not notify.
    EXPECT_EQ(doc.changes, 4);
}

TEST(Document, AViewBelongsToOneDocument)
{
    CDocument first, second;
    RecordingView view;
    first.AddView(&view);
    // Adding a view to a second document takes it out of the first, without a RemoveView by the
    // caller.
    second.AddView(&view);
    EXPECT_TRUE(first.GetViews().empty());
    EXPECT_EQ(second.GetViews(), std::vector<CView*>{&view});
    EXPECT_EQ(view.GetDocument(), &second);
}

// Either side may die first: a view's end takes it off the list, and a document's end clears the
// pointer in its views, so neither keeps a dangling one.
TEST(Document, DestroyedViewLeavesAndDestroyedDocumentLetsGo)
{
    CDocument doc;
    {
        RecordingView view;
        doc.AddView(&view);
    }
    EXPECT_TRUE(doc.GetViews().empty());

    RecordingView survivor;
    {
        CDocument shortLived;
        shortLived.AddView(&survivor);
    }
    EXPECT_EQ(survivor.GetDocument(), nullptr);
}

TEST(Document, UpdateAllViewsSkipsTheSenderAndViewsRemovedMeanwhile)
{
    CDocument doc;
    RecordingView a, b, c;
    doc.AddView(&a);
    doc.AddView(&b);
    doc.AddView(&c);
    CObject hint;
    doc.UpdateAllViews(&b, 35, &hint);
    EXPECT_EQ(a.updates, (std::vector<Update>{{&b, 35, &hint}}));
    EXPECT_TRUE(b.updates.empty());
    EXPECT_EQ(c.updates, (std::vector<Update>{{&b, 35, &hint}}));

    // Removes c while the walk is under way. With no sender, b now gets its first update, while c
    // stays at the one from the round before.
    a.onUpdate = [&] { doc.RemoveView(&c); };
    doc.UpdateAllViews(nullptr, 1);
    EXPECT_EQ(b.updates.size(), 1u);
    EXPECT_EQ(c.updates.size(), 1u) << "removed by an earlier view's update";
}

}  // namespace
