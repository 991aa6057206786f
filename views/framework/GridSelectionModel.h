// The selection of a schedule grid, shared by the column grid and the row
// grid: one event instance (its boxes inverted wherever it shows), or a
// range of cells (columns or rows by time) inverted as one rectangle. The
// two exclude each other. The grid says where a range lies and how to draw
// on itself; changing the range inverts only what differs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/EventInstance.h"
#include "platform/ui/DC.h"
#include "views/framework/GridMouse.h"
#include "views/framework/GridSelection.h"
#include "views/framework/ScheduleColumn.h"

// The selection spanned by an anchor cell and the current cell: first is
// the smaller index and the earlier time; last the larger index plus one
// and the later time plus one increment, not beyond end.
struct CellRange {
    GridCell first;
    GridCell last;
    bool operator==(const CellRange&) const = default;
};
CellRange NormalizeSelection(const GridCell& anchor, const GridCell& current, int32_t increment, int64_t end);

class CGridSelectionModel {
public:
    virtual ~CGridSelectionModel() = default;

    // Selects one instance (clearing a range first).
    void SetSelection(const EventInstance& instance);
    void ClearSelection();
    // Orders the two cells and highlights the range they span.
    void SetSelectedRange(const GridCell& a, const GridCell& b);
    // Kind 1 with the instance, 2 for a range, 0.
    void GetSelection(GridSelection& selection) const;
    const EventInstance& GetSelectedEvent() const { return m_selectedEvent; }
    const CellRange& GetSelectedRange() const { return m_range; }

protected:
    // Runs draw on a device context of the grid at its drawing origin.
    virtual void DrawOnGrid(const std::function<void(CDC&)>& draw) = 0;
    // The rectangle of a range in the grid's logical units.
    virtual CRect RangeRect(const CellRange& range) const = 0;
    virtual void InvertSelectedEventRects(CDC& dc) = 0;
    // The selection inverted on a painted grid.
    void InvertSelection(CDC& dc);
    bool HasRange() const { return m_range.last.column != 0 || m_range.last.time != 0; }

    CellRange m_range;
    EventInstance m_selectedEvent;
};

// Inverts the boxes of the selected instance in every list (columns or
// rows), each at its offset along x (columns) or y (rows).
template <bool AlongX, typename List>
void InvertInstanceBoxes(CDC& dc, const EventInstance& selected, const std::vector<std::unique_ptr<List>>& lists)
{
    if (selected.eventID == 0)
        return;
    struct Inverter : CScheduleColumn::CEventsReceiver {
        CDC& dc;
        const EventInstance& selected;
        POINT offset{0, 0};
        Inverter(CDC& d, const EventInstance& s) : dc(d), selected(s) {}
        void Receive(CBlockedEventsList::BlockData&, int32_t, int32_t, const EventInstance& instance,
                     const CRect& box) override
        {
            // A column's boxes run down in logical units: top above bottom.
            CRect rect = box;
            rect.NormalizeRect();
            if (instance.eventID != selected.eventID || instance.start != selected.start ||
                instance.end != selected.end || rect.IsRectEmpty())
                return;
            rect.OffsetRect(offset.x, offset.y);
            dc.InvertRect(rect);
        }
    } inverter(dc, selected);
    for (const auto& list : lists) {
        int32_t extent = 0;
        if constexpr (AlongX)
            extent = list->GetWidth();
        else
            extent = list->GetHeight();
        if (extent <= 0)
            continue;
        list->EnumEventRects(inverter);
        (AlongX ? inverter.offset.x : inverter.offset.y) += extent;
    }
}
