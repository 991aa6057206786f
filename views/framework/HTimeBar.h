// CHTimeBarCtrl: the strip above the planner's rows that labels the time
// line: one cell per increment of every shown day on the shared horizontal
// scale (CHTimeScale), with cell times, morning and afternoon shading,
// "AM"/"PM" marks on twelve-hour locales, quarter ticks and day boundaries.
// The user drags across cells to select a time range; the cell that the
// mouse points at in the grid is highlighted.
#pragma once

#include <cstdint>

#include "views/framework/HTimeScale.h"
#include "views/framework/TimeBar.h"

// What the horizontal bar tells its view, given the selection.
class IHTimeBarOwner {
public:
    virtual ~IHTimeBarOwner() = default;
    virtual void OnTimeSelectionChanged(int64_t start, int64_t end) = 0;
    virtual void OnTimeSelectionEnded(int64_t start, int64_t end) = 0;
    virtual void OnTimeBarClickOutside() = 0;
};

// The day-end cell of a scale: true when cell is the last cell of its day.
bool IsLastCellOfDay(const CHTimeScale& scale, int32_t cell);

class CHTimeBarCtrl : public CTimeBarCtrl {
public:
    explicit CHTimeBarCtrl(IHTimeBarOwner* owner, QWidget* parent = nullptr);

    int32_t GetMinCellWidth() override;
    int32_t GetPreferredHeight() override;
    void SetRange(int64_t start, int64_t end, int32_t increment) override;
    bool SelectCellAt(POINT device, int64_t& start, int64_t& end) override;
    void SetHighlight(int64_t time) override;
    CRect GetTimeRect(CDC& dc) override;
    void SetSelection(int64_t start, int64_t end) override;
    void Draw(CDC& dc) override;

    // The time line's width in pixels; repaints when it changed.
    void SetWidth(int32_t width);
    const CHTimeScale& GetScale() const { return m_scale; }

    void OnLButtonDown(uint32_t flags, POINT point) override;
    void OnMouseMove(uint32_t flags, POINT point) override;
    void OnLButtonUp(uint32_t flags, POINT point) override;

private:
    POINT ToLogical(POINT device) const { return POINT{device.x - m_originX, device.y - m_originY}; }
    CRect RangeRect(int64_t start, int64_t end) const;
    CRect CellRect(int32_t cell) const;
    // The selection from anchor cell a to cell b, both taken whole.
    void SelectCells(int32_t a, int32_t b);

    IHTimeBarOwner* m_owner;
    CHTimeScale m_scale;
};
