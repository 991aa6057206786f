// Time bars: the rulers beside the schedule grids that label the time
// slots, shade morning and afternoon, show how busy each slot is, highlight
// the slot under the mouse and select a time range by dragging.
//
// CTimeBarCtrl is the common base (selection, scroll origin, font, map mode,
// painting and erasing); CVTimeBarCtrl is the vertical bar of the column
// views, where time runs down (MM_LOENGLISH with a negative height). Its
// slot arithmetic is VTimeSlots, which tests use without a window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/RetainedWnd.h"

// Slots of the vertical bar: n = ceil((end - start) / increment) slots over
// a signed height. Ratios of heights to seconds are taken in floating point
// and truncated; no slot arithmetic divides by zero: a bar without slots or
// shorter than its slot count has slot height 0 and finds no slot.
struct VTimeSlots {
    int64_t start = 0;
    int64_t end = 1;
    int32_t height = 1;
    int32_t increment = 1800;

    int32_t Count() const;
    // height / n, truncated (signed like the height).
    int32_t SlotHeight() const;
    // y of time t: height / (end - start) x (t - start), truncated.
    int32_t TimeToY(int64_t t) const;
    // The time at y, the inverse of TimeToY.
    int64_t YToTime(int32_t y) const;
    // The slot of y (possibly outside 0..n - 1); -1 when the slot height is 0.
    int32_t SlotOfY(int32_t y) const;
    // The slot's time range as the bar selects it.
    int64_t SlotStart(int32_t slot) const;
    int64_t SlotEnd(int32_t slot) const { return SlotStart(slot + 1); }
};

// The label of a slot whose time of day is seconds after midnight: on a
// 12-hour locale a whole hour reads " 9 am" or " 3 pm", anything else " "
// followed by the locale's time.
std::string TimeSlotLabel(int64_t timeOfDay);

class CTimeBarCtrl : public CRetainedWnd {
public:
    // Flag bits.
    static constexpr uint32_t kSelectable = 0x1;

    explicit CTimeBarCtrl(QWidget* parent = nullptr);
    ~CTimeBarCtrl() override;

    virtual int32_t GetMinCellWidth() = 0;
    virtual int32_t GetPreferredHeight() = 0;
    virtual void SetRange(int64_t start, int64_t end, int32_t increment) = 0;
    // The slot at a client point selected; false when there is none there.
    virtual bool SelectCellAt(POINT device, int64_t& start, int64_t& end) = 0;
    virtual void SetHighlight(int64_t time) = 0;
    virtual CRect GetTimeRect(CDC& dc) = 0;
    virtual void SetSelection(int64_t start, int64_t end) = 0;
    virtual void Draw(CDC& dc) = 0;

    void ClearSelection() { SetSelection(0, 0); }
    // The selection, and true, only while a time drag is under way.
    bool GetSelection(int64_t& start, int64_t& end) const;
    int64_t GetSelectionStart() const { return m_selStart; }
    int64_t GetSelectionEnd() const { return m_selEnd; }
    // Scrolls the drawing to the origin (logical units, the negated scroll
    // position of the grid beside it).
    void SetOrigin(int32_t x, int32_t y);
    POINT GetOrigin() const { return POINT{m_originX, m_originY}; }
    // WM_SETFONT: kept without repainting.
    void SetFont(const CFont& font) { m_font = font; }
    const CFont& GetFont() const { return m_font; }
    int GetMapMode() const { return m_mapMode; }
    uint32_t m_flags = 0;
    int32_t GetHighlight() const { return m_highlight; }
    // The client height in logical units.
    int32_t GetLogicalHeight(CDC& dc) const;

protected:
    void OnPaint(CDC& dc) override;
    void OnEraseBkgnd(CDC& dc) override;

    // The drag from a left press on a valid slot to the release.
    struct DragState {
        int32_t kind = 0;  // 0: a time drag
        int32_t anchor = 0;
    };

    int64_t m_selStart = 0;
    int64_t m_selEnd = 0;
    int32_t m_originY = 0;
    int32_t m_originX = 0;
    CFont m_font;
    int m_mapMode = MM_TEXT;
    int32_t m_highlight = -1;
    std::optional<DragState> m_drag;
};

// What the vertical bar asks of and tells its view.
class IVTimeBarOwner {
public:
    virtual ~IVTimeBarOwner() = default;
    // The drag selection changed (also on the first click).
    virtual void SelectTimeRange(int64_t start, int64_t end) = 0;
    virtual void OnTimeBarSelectionDone(int64_t start, int64_t end, bool shift) = 0;
    // A click fell on no slot.
    virtual void OnTimeBarCleared() = 0;
    // Before the slots are painted, so that the busy counts are current.
    virtual void Refresh(int64_t rangeStart, int32_t increment, int32_t slotCount) = 0;
    // The share of busy columns in a slot, 0 to 1.
    virtual double GetBusyRatio(int32_t slot) = 0;
};

class CVTimeBarCtrl : public CTimeBarCtrl {
public:
    // Width of the busy strip at the bar's right edge, logical units.
    static constexpr int32_t kBusyWidth = 12;

    explicit CVTimeBarCtrl(IVTimeBarOwner* owner, QWidget* parent = nullptr);

    int32_t GetMinCellWidth() override;
    int32_t GetPreferredHeight() override;
    void SetRange(int64_t start, int64_t end, int32_t increment) override;
    bool SelectCellAt(POINT device, int64_t& start, int64_t& end) override;
    void SetHighlight(int64_t time) override;
    CRect GetTimeRect(CDC& dc) override;
    void SetSelection(int64_t start, int64_t end) override;
    void Draw(CDC& dc) override;

    // Repaints when the height changes.
    void SetHeight(int32_t height);
    // Repaints the busy strip of the slots from start through end.
    void InvalidateBusyRange(int64_t start, int64_t end);
    int32_t GetLogicalWidth(CDC& dc) const;
    const VTimeSlots& GetSlots() const { return m_slots; }

    // The mouse, at client points.
    void OnLButtonDown(uint32_t flags, POINT point) override;
    void OnMouseMove(uint32_t flags, POINT point) override;
    void OnLButtonUp(uint32_t flags, POINT point) override;

    // The selection rectangle of a range, logical units.
    CRect SelectionRect(CDC& dc, int64_t start, int64_t end) const;

private:
    POINT ToLogical(POINT device) const;
    int32_t LogicalWidth() const;
    CRect DeviceRect(const CRect& logical) const;
    // The slot under a logical point kept within the slots.
    int32_t ClampedSlot(POINT logical) const;
    void SelectSlots(int32_t a, int32_t b);

    IVTimeBarOwner* m_owner;
    VTimeSlots m_slots;
};
