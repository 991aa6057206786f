// CEventBoxesList: what a column of the column grid and a row of the planner's
// row grid share. The instances sit in blocks and lanes (CBlockedEventsList),
// each with one event box that its drawer lays out; a change of the lane's
// range or size marks the boxes stale, and formatting lays out only the stale
// ones. The walks over the boxes (format, paint, hit-test, enumerate,
// collect) are the same along either axis: the column or row supplies which
// blocks matter along its time axis and where a box lies.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "model/IDList.h"
#include "platform/ui/DC.h"
#include "views/framework/BlockedEventsList.h"
#include "views/framework/EventDrawer.h"
#include "views/framework/EventFieldOptions.h"

class ViewData;

// Where one box lies in its lane, and whether the occurrence runs on past
// it (endCut) or began before it (startCut).
struct EventBoxGeometry {
    CRect rect;  // rect.bottom - rect.top is the signed box height
    bool endCut = false;
    bool startCut = false;
    // The box has room along the time axis.
    bool drawable = false;
};

class CEventBoxesList : public CBlockedEventsList {
public:
    class EventDV : public CBlockedEventsList::EventData {
    public:
        explicit EventDV(std::unique_ptr<CEventDrawer> drawer) : drawer(std::move(drawer)) {}
        void SetLaneSpan(int32_t laneIn, int32_t spanIn) override
        {
            lane = laneIn;
            span = spanIn;
            stale = true;
        }

        std::unique_ptr<CEventDrawer> drawer;
        int32_t lane = 0;
        int32_t span = 1;
        // The box's top left in lane coordinates; its size is the drawer's.
        int32_t x = 0;
        int32_t y = 0;
        bool stale = true;
    };

    class BlockDV : public CBlockedEventsList::BlockData {
    public:
        void SetLaneCount(int32_t count) override { lanes = count; }
        int32_t lanes = 1;
    };

    // Told each box by EnumEventRects.
    class CEventsReceiver {
    public:
        virtual ~CEventsReceiver() = default;
        // start, end: the block's extent along the time axis; box: empty
        // while the box is stale.
        virtual void Receive(BlockData& block, int32_t start, int32_t end, const EventInstance& instance,
                             const CRect& box) = 0;
    };

    // The field options come from the view data in mode (CEventFieldOptions).
    CEventBoxesList(IOwner* owner, const ViewData& data, int32_t mode);
    ~CEventBoxesList() override;

    std::unique_ptr<CEventsSet::EventData> NewEventData() override;
    std::unique_ptr<BlockData> NewBlockData() override;
    virtual std::unique_ptr<CEventDrawer> NewEventDrawer() = 0;

    // Marks every box stale.
    virtual void InvalidateLayout();

    const CEventFieldOptions& GetFieldOptions() const { return m_options; }
    CEventFieldOptions& GetFieldOptions() { return m_options; }

protected:
    // The instance's flag that lets the user see its contents.
    static constexpr uint8_t kMaySeeContents = 0x08;

    // Each walk visits the blocks that enter(block) answers kEnter for and
    // ends at the first kStop.

    // Lays out the blocks, then each stale box where layOut(block, instance,
    // data) puts it (an EventBoxGeometry); own: the drawers' reminder-icons
    // flag.
    template <class Enter, class LayOut>
    void FormatBoxes(CDC& dc, Enter enter, LayOut layOut, bool own);
    // Paints the formatted boxes.
    template <class Enter>
    void PaintBoxes(CDC& dc, Enter enter);
    // The first formatted box that holds point: 0 none, 1 the box, 2 to 8
    // the drawer's areas 1 to 7.
    template <class Enter>
    int32_t HitTestBoxes(POINT point, Enter enter, EventInstance& instance, EventDV*& data);
    // Every box, with extent(block): the block's start and end along the
    // time axis.
    template <class Extent>
    void EnumBoxes(CEventsReceiver& receiver, Extent extent);
    // The ids of the instances that test takes.
    template <class Test>
    void CollectEventIDsWhere(CIDList& ids, Test test);
    // Calls each(block, instance, data) for the instances of the blocks entered.
    template <class Enter, class Each>
    void WalkBoxes(Enter& enter, Each each);

private:

    CEventFieldOptions m_options;
};

template <class Enter, class Each>
void CEventBoxesList::WalkBoxes(Enter& enter, Each each)
{
    struct Walker : CBlockWalker {
        Enter& enter;
        Each& each;
        Walker(Enter& e, Each& i) : enter(e), each(i) {}
        Visit OnBlock(BlockData& block) override { return enter(block); }
        void OnInstance(BlockData& block, const EventInstance& instance, EventData& data) override
        {
            each(block, instance, static_cast<EventDV&>(data));
        }
    } walker(enter, each);
    WalkBlocks(walker);
}

template <class Enter, class LayOut>
void CEventBoxesList::FormatBoxes(CDC& dc, Enter enter, LayOut layOut, bool own)
{
    LayOutBlocks();
    WalkBoxes(enter, [&](BlockData& block, const EventInstance& instance, EventDV& dv) {
        if (!dv.stale)
            return;
        const EventBoxGeometry box = layOut(block, instance, dv);
        if (!box.drawable)
            return;
        dv.x = box.rect.left;
        dv.y = box.rect.top;
        dv.drawer->Draw(instance, dc, box.rect.right - box.rect.left, box.rect.bottom - box.rect.top, m_options,
                        (dv.flags & kMaySeeContents) != 0, own, false);
        dv.drawer->SetCuts(box.endCut, box.startCut);
        dv.stale = false;
    });
}

template <class Enter>
void CEventBoxesList::PaintBoxes(CDC& dc, Enter enter)
{
    WalkBoxes(enter, [&](BlockData&, const EventInstance&, EventDV& dv) {
        if (dv.stale)
            return;
        CEventDrawer& drawer = *dv.drawer;
        drawer.Paint(dc, dv.x, dv.y, drawer.GetFillColor(), drawer.GetTextColor(), m_options);
    });
}

template <class Enter>
int32_t CEventBoxesList::HitTestBoxes(POINT point, Enter enter, EventInstance& instance, EventDV*& data)
{
    EventDV* found = nullptr;
    EventInstance hit;
    auto until = [&](BlockData& block) { return found != nullptr ? CBlockWalker::kStop : enter(block); };
    WalkBoxes(until, [&](BlockData&, const EventInstance& each, EventDV& box) {
        if (found != nullptr || box.stale)
            return;
        CRect rect(box.x, box.y, box.x + box.drawer->GetWidth(), box.y + box.drawer->GetHeight());
        rect.NormalizeRect();
        if (rect.PtInRect(point)) {
            hit = each;
            found = &box;
        }
    });
    data = found;
    if (found == nullptr)
        return 0;
    instance = hit;
    const int32_t area = found->drawer->HitTest(POINT{point.x - found->x, point.y - found->y});
    return area >= 1 && area <= 7 ? area + 1 : 1;
}

template <class Extent>
void CEventBoxesList::EnumBoxes(CEventsReceiver& receiver, Extent extent)
{
    std::pair<int32_t, int32_t> along{0, 0};
    auto enter = [&](BlockData& block) {
        along = extent(block);
        return CBlockWalker::kEnter;
    };
    WalkBoxes(enter, [&](BlockData& block, const EventInstance& instance, EventDV& dv) {
        const SIZE size = dv.drawer->BoxSize();
        const CRect box = dv.stale ? CRect() : CRect(dv.x, dv.y, dv.x + size.cx, dv.y + size.cy);
        receiver.Receive(block, along.first, along.second, instance, box);
    });
}

template <class Test>
void CEventBoxesList::CollectEventIDsWhere(CIDList& ids, Test test)
{
    auto enter = [](BlockData&) { return CBlockWalker::kEnter; };
    WalkBoxes(enter, [&](BlockData&, const EventInstance& instance, EventDV&) {
        if (test(instance))
            ids.Add(instance.eventID);
    });
}
