/*
 * Keeps the selected event or cell range and its inverted display in step. Inverting twice
 * restores the pixels, so the old selection is inverted again while the fields still describe it,
 * and only then are they changed and the new one inverted. An event with eventID 0 and an all-zero
 * range mean that nothing is selected.
 */
#include "views/framework/GridSelectionModel.h"

#include <algorithm>

#include "views/framework/DrawHelpers.h"

CellRange NormalizeSelection(const GridCell& anchor, const GridCell& current, int32_t increment, int64_t end)
{
    CellRange range;
    range.first.column = std::min(anchor.column, current.column);
    // Anchor column 3 at 36000 and current column 1 at 34200, with increment 1800, give columns 1
    // to 4 and times 34200 to 37800.
    range.last.column = std::max(anchor.column, current.column) + 1;
    range.first.time = std::min(anchor.time, current.time);
    range.last.time = std::min(std::max(anchor.time, current.time) + increment, end);
    return range;
}

void CGridSelectionModel::SetSelection(const EventInstance& instance)
{
    // Selecting the same instance again must not draw, since a second inversion would remove the
    // highlight.
    if (instance == m_selectedEvent)
        return;
    ClearSelection();
    m_selectedEvent = instance;
    DrawOnGrid([this](CDC& dc) { InvertSelectedEventRects(dc); });
}

void CGridSelectionModel::ClearSelection()
{
    if (m_selectedEvent.eventID != 0 || HasRange())
        DrawOnGrid([this](CDC& dc) { InvertSelection(dc); });
    m_selectedEvent = EventInstance();
    m_range = CellRange{};
}

void CGridSelectionModel::SetSelectedRange(const GridCell& a, const GridCell& b)
{
    if (m_selectedEvent.eventID != 0)
        ClearSelection();
    CellRange range;
    range.first = GridCell{std::min(a.column, b.column), std::min(a.time, b.time)};
    // The corners are only ordered here; no extra column or increment is added as in
    // NormalizeSelection.
    range.last = GridCell{std::max(a.column, b.column), std::max(a.time, b.time)};
    if (range == m_range)
        return;
    // The old rectangle has to be taken before m_range is replaced.
    const CRect before = RangeRect(m_range);
    m_range = range;
    DrawOnGrid([this, &before](CDC& dc) { InvertDifference(dc, before, RangeRect(m_range)); });
}

void CGridSelectionModel::GetSelection(GridSelection& selection) const
{
    selection = GridSelection{};
    if (m_selectedEvent.eventID != 0) {
        selection.kind = GridSelection::kEvent;
        selection.instance = m_selectedEvent;
    } else if (HasRange()) {
        selection.kind = GridSelection::kTimeRange;
    }
}

void CGridSelectionModel::InvertSelection(CDC& dc)
{
    if (m_selectedEvent.eventID != 0)
        InvertSelectedEventRects(dc);
    else
        dc.InvertRect(RangeRect(m_range));
}
