/*
 * Draws a vertical bar of time slots, with a strip at its right edge coloured by how busy each
 * slot is, and turns clicks and drags into a time range for the owner. Times, positions and slot
 * numbers are converted through the slot arithmetic in m_slots, whose height is signed, so the
 * same code serves axes growing down or up. The selection exists on screen as inverted pixels: a
 * paint draws the slots and inverts it last, while a change between paints inverts just what
 * differs. The stored range and those pixels must therefore change together.
 */
#include "views/framework/TimeBar.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "model/DateTime.h"
#include "views/framework/DrawHelpers.h"
#include "views/framework/HTimeScale.h"
#include "views/framework/TimeAxis.h"

namespace {

constexpr COLORREF kMorning = MakeColorRef(251, 247, 216);
constexpr COLORREF kAfternoon = MakeColorRef(254, 244, 163);
constexpr COLORREF kHighlightText = MakeColorRef(0, 255, 0);
constexpr COLORREF kIdle = MakeColorRef(229, 236, 253);
constexpr COLORREF kFull = MakeColorRef(49, 106, 197);
constexpr COLORREF kPartly = MakeColorRef(186, 200, 241);

}  // namespace

// ---------------------------------------------------------------------------
// Slot arithmetic

int32_t VTimeSlots::Count() const
{
    if (increment <= 0 || end <= start)
        return 0;
    return static_cast<int32_t>((end - start + increment - 1) / increment);
}

int32_t VTimeSlots::SlotHeight() const
{
    // Whole units per slot, with the sign of height: -960 over 48 slots gives -20. It is 0 for an
    // empty range and when there are more slots than units, so test it before dividing by it.
    const int32_t n = Count();
    return n > 0 ? height / n : 0;
}

int32_t VTimeSlots::TimeToY(int64_t t) const
{
    return MapTimeToAxis(t, start, end, height);
}

int64_t VTimeSlots::YToTime(int32_t y) const
{
    return MapAxisToTime(y, start, end, height);
}

int32_t VTimeSlots::SlotOfY(int32_t y) const
{
    const int32_t h = SlotHeight();
    if (h == 0)
        return -1;
    // With both values negative the quotient still counts up from 0: y -45 at slot height -20 is
    // slot 2. The result is not limited to existing slots, so callers check it against Count().
    return y / h;
}

int64_t VTimeSlots::SlotStart(int32_t slot) const
{
    return YToTime(SlotHeight() * slot);
}

std::string TimeSlotLabel(int64_t timeOfDay)
{
    // The remainder keeps the sign of the dividend, so a day is added and the remainder taken
    // again: -3600 becomes 82800, which is 23:00.
    const int64_t tod = ((timeOfDay % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
    const CDateTime time(DayStartOf(CDateTime().value) + tod);
    // Whole hours in the same format as the rest, so the bar reads as one
    // column of times. Each paint draws the same few: each is formatted once.
    struct Labels {
        std::string format;
        bool twelveHour = false;
        std::unordered_map<int64_t, std::string> texts;
    };
    static Labels known;  // UI thread only
    std::string format = CDateTime::GetTimeFormat();
    const bool twelveHour = IsLocale12HourClock();
    // The texts hold for one format and clock setting, so a change of either empties the map. The
    // size limit bounds it as well, because the key is a full time value with its day.
    if (format != known.format || twelveHour != known.twelveHour || known.texts.size() > 4096) {
        known.format = std::move(format);
        known.twelveHour = twelveHour;
        known.texts.clear();
    }
    auto [it, added] = known.texts.try_emplace(time.value);
    if (added)
        it->second = " " + time.FormatTime();
    return it->second;
}

// ---------------------------------------------------------------------------
// CTimeBarCtrl

CTimeBarCtrl::CTimeBarCtrl(QWidget* parent) : CRetainedWnd(parent)
{
    setFocusPolicy(Qt::NoFocus);  // the bar never takes the focus
    SetBackgroundBrush(CBrush::SysColor(COLOR_APPWORKSPACE));
    // Its erase and paint cover the window: the backing store keeps the
    // pixels until a draw outside a paint needs an image of its own.
    SetRetainsOnDemand();
}

CTimeBarCtrl::~CTimeBarCtrl() = default;

// Both values are filled in either case; the result tells whether a selecting drag is in progress,
// not whether a range is selected.
bool CTimeBarCtrl::GetSelection(int64_t& start, int64_t& end) const
{
    start = m_selStart;
    end = m_selEnd;
    return m_drag.has_value() && m_drag->kind == 0;
}

void CTimeBarCtrl::SetOrigin(int32_t x, int32_t y)
{
    if (x == m_originX && y == m_originY)
        return;
    // Pending areas are painted at the old origin first; otherwise ScrollWindow would move stale
    // pixels along with the good ones.
    UpdateWindow();
    CConversionDC conversion(m_mapMode, 0, 0);
    const POINT before = conversion.ToDevice(POINT{m_originX, m_originY});
    const POINT after = conversion.ToDevice(POINT{x, y});
    ScrollWindow(after.x - before.x, after.y - before.y);
    m_originX = x;
    m_originY = y;
}

int32_t CTimeBarCtrl::GetLogicalHeight(CDC& dc) const
{
    SIZE size{0, height()};
    dc.DPtoLP(&size);
    return size.cy;
}

void CTimeBarCtrl::OnPaint(CDC& dc)
{
    CDCOriginScope scope(dc, m_originX, m_originY, m_mapMode);
    Draw(dc);
}

void CTimeBarCtrl::OnEraseBkgnd(CDC& dc)
{
    CDCOriginScope scope(dc, m_originX, m_originY, m_mapMode);
    CTwoRectOp::CFiller filler(dc, CBrush::SysColor(COLOR_APPWORKSPACE));
    CTwoRectOp(dc.GetClipBox(), GetTimeRect(dc)).ForEachBand(filler);
}

// ---------------------------------------------------------------------------
// CVTimeBarCtrl

CVTimeBarCtrl::CVTimeBarCtrl(IVTimeBarOwner* owner, QWidget* parent) : CTimeBarCtrl(parent), m_owner(owner)
{
    m_mapMode = MM_LOENGLISH;
    m_slots = VTimeSlots{0, 1, 1, 1800};
}

int32_t CVTimeBarCtrl::GetMinCellWidth()
{
    CConversionDC conversion(m_mapMode, 0, 0);
    CDC& dc = conversion.DC();
    dc.SelectObject(m_font);
    const std::string sample = CDateTime(int64_t{0}).FormatDateTime(" " + CDateTime::GetTimeFormat() + "   ", true);
    return std::max(62, dc.GetTextExtent(sample).cx + 18);
}

int32_t CVTimeBarCtrl::GetPreferredHeight()
{
    CConversionDC conversion(m_mapMode, 0, 0);
    CDC& dc = conversion.DC();
    dc.SelectObject(m_font);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    const int32_t height = tm.tmHeight + tm.tmExternalLeading + 10;
    return m_mapMode == MM_LOENGLISH ? -height : height;
}

void CVTimeBarCtrl::SetRange(int64_t start, int64_t end, int32_t increment)
{
    m_slots.start = start;
    m_slots.increment = increment;
    // The end is stored rounded up so that the last slot is whole: 8:00 to 9:45 in steps of 1800
    // seconds ends at 10:00.
    m_slots.end = RoundUpToIncrement(start, end, increment);
    Invalidate(true);
}

void CVTimeBarCtrl::SetHeight(int32_t height)
{
    if (height == m_slots.height)
        return;
    m_slots.height = height;
    Invalidate(true);
}

POINT CVTimeBarCtrl::ToLogical(POINT device) const
{
    return CConversionDC(m_mapMode, m_originX, m_originY).ToLogical(device);
}

CRect CVTimeBarCtrl::DeviceRect(const CRect& logical) const
{
    return CConversionDC(m_mapMode, m_originX, m_originY).ToDevice(logical);
}

int32_t CVTimeBarCtrl::LogicalWidth() const
{
    return CConversionDC(m_mapMode, m_originX, m_originY).ToLogical(SIZE{width(), 0}).cx;
}

int32_t CVTimeBarCtrl::GetLogicalWidth(CDC& dc) const
{
    SIZE size{width(), 0};
    dc.DPtoLP(&size);
    return size.cx;
}

CRect CVTimeBarCtrl::GetTimeRect(CDC& dc)
{
    return CRect(0, m_slots.TimeToY(m_slots.start), GetLogicalWidth(dc), m_slots.TimeToY(m_slots.end));
}

CRect CVTimeBarCtrl::SelectionRect(CDC& dc, int64_t start, int64_t end) const
{
    return CRect(0, m_slots.TimeToY(start), GetLogicalWidth(dc), m_slots.TimeToY(end));
}

// Outside the slots the selection and both outputs stay as they were. The outputs are read back
// from the members because SetSelection may clamp them; the owner is not told.
bool CVTimeBarCtrl::SelectCellAt(POINT device, int64_t& start, int64_t& end)
{
    const POINT logical = ToLogical(device);
    const int32_t slot = m_slots.SlotOfY(logical.y);
    if (slot < 0 || slot >= m_slots.Count())
        return false;
    SetSelection(m_slots.SlotStart(slot), m_slots.SlotEnd(slot));
    start = m_selStart;
    end = m_selEnd;
    return true;
}

void CVTimeBarCtrl::SetHighlight(int64_t time)
{
    const int32_t h = m_slots.SlotHeight();
    if (m_highlight >= 0) {
        const CRect old = DeviceRect(CRect(0, h * m_highlight, LogicalWidth(), h * (m_highlight + 1)));
        InvalidateRect(&old, true);
    }
    int32_t slot = -1;
    if (time > 0) {
        slot = m_slots.SlotOfY(m_slots.TimeToY(time));
        if (slot >= m_slots.Count())
            slot = -1;
    }
    if (slot < 0) {
        m_highlight = -1;
        return;
    }
    if (slot != m_highlight) {
        m_highlight = slot;
        const CRect now = DeviceRect(CRect(0, h * slot, LogicalWidth(), h * (slot + 1)));
        InvalidateRect(&now, true);
    }
}

void CVTimeBarCtrl::SetSelection(int64_t start, int64_t end)
{
    if (start > end)
        std::swap(start, end);
    start = std::clamp(start, m_slots.start, m_slots.end);
    end = std::clamp(end, m_slots.start, m_slots.end);
    // A range wholly outside the bar clamps to a single point. Storing every empty range as 0, 0
    // makes them compare equal below, so clearing twice draws nothing.
    if (start >= end)
        start = end = 0;
    if (start == m_selStart && end == m_selEnd)
        return;
    CClientDC dc(this);
    CDCOriginScope scope(dc, m_originX, m_originY, m_mapMode);
    // Both rectangles are taken before the members change. Growing 8:00 to 9:00 into 8:00 to 10:00
    // inverts the second hour alone; inverting the first again would make it look unselected.
    const CRect before = SelectionRect(dc, m_selStart, m_selEnd);
    const CRect after = SelectionRect(dc, start, end);
    m_selStart = start;
    m_selEnd = end;
    InvertDifference(dc, before, after);
}

void CVTimeBarCtrl::InvalidateBusyRange(int64_t start, int64_t end)
{
    start = std::max(start, m_slots.start);
    end = std::min(end, m_slots.end);
    if (start >= end || m_slots.increment <= 0)
        return;
    // Rounded outwards to whole slots: with an increment of 1800, 600 to 2400 seconds after the
    // start gives first 0 and last (2400 + 1799) / 1800 = 2, which covers slots 0 and 1.
    const int32_t first = static_cast<int32_t>((start - m_slots.start) / m_slots.increment);
    const int32_t last = static_cast<int32_t>((end - m_slots.start + m_slots.increment - 1) / m_slots.increment);
    const int32_t h = m_slots.SlotHeight();
    const int32_t w = LogicalWidth();
    const CRect strip = DeviceRect(CRect(w - kBusyWidth, h * first, w, h * last));
    InvalidateRect(&strip, false);
}

void CVTimeBarCtrl::Draw(CDC& dc)
{
    const int saved = dc.SaveDC();
    dc.SelectObject(CBrush(MakeColorRef(255, 255, 255)));
    const CPen shadow(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    dc.SelectObject(shadow);
    dc.SetBkMode(OPAQUE);
    dc.SelectObject(m_font);
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    const int32_t w = GetLogicalWidth(dc);
    const int32_t labelRight = w - kBusyWidth;
    const int32_t n = m_slots.Count();
    const int32_t h = m_slots.SlotHeight();
    if (n > 0 && h != 0) {
        const CRect clip = dc.GetClipBox();
        const int32_t first = std::max(0, clip.top / h);
        const int32_t last = std::min(n - 1, clip.bottom / h);
        // Called before the first GetBusyRatio of the paint and for the whole range, since i below
        // counts slots from m_slots.start and not from the clip.
        if (m_owner != nullptr)
            m_owner->Refresh(m_slots.start, m_slots.increment, n);
        // "Inside the slot" is toward its top, whichever way y grows.
        const int32_t up = h < 0 ? 1 : -1;
        for (int32_t i = first; i <= last; ++i) {
            const int32_t top = h * i;
            const int32_t bottom = h * (i + 1);
            const int64_t timeOfDay = m_slots.start + static_cast<int64_t>(i) * m_slots.increment;
            const bool morning = ((timeOfDay % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay < kSecondsPerDay / 2;
            dc.FillSolidRect(CRect(0, top, labelRight, bottom), morning ? kMorning : kAfternoon);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(i == m_highlight ? kHighlightText : GetSysColor(COLOR_WINDOWTEXT));
            // Ends 2 units inside the slot, at the separator line: with slot height -20 the first
            // slot ends at -20 and its label at -18.
            CRect label(0, top, labelRight, bottom + 2 * up);
            dc.DrawText(TimeSlotLabel(timeOfDay), label, DT_SINGLELINE | DT_VCENTER);

            const int32_t middle = top + h / 2;
            dc.SelectObject(shadow);
            dc.MoveTo(labelRight - 6, middle);
            dc.LineTo(labelRight, middle);

            dc.FillSolidRect(CRect(labelRight, top, w, bottom), MakeColorRef(255, 255, 255));
            const double ratio = m_owner != nullptr ? m_owner->GetBusyRatio(i) : 0.0;
            // The comparisons are exact, so the owner must return precisely 1.0 for a full slot;
            // 0.99 is drawn as partly busy.
            const COLORREF busy = ratio == 0.0 ? kIdle : (ratio == 1.0 ? kFull : kPartly);
            dc.FillSolidRect(CRect(labelRight, top, w, bottom + 2 * up), busy);

            dc.SelectObject(shadow);
            dc.MoveTo(w - 1, top);
            dc.LineTo(w - 1, bottom);
            dc.MoveTo(0, bottom + 2 * up);
            dc.LineTo(w, bottom + 2 * up);
            dc.SelectObject(CPen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)));
            dc.MoveTo(labelRight, bottom);
            dc.LineTo(labelRight, top);
            dc.LineTo(w, top);
            dc.SelectObject(CPen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT)));
            dc.MoveTo(labelRight - 1, top);
            dc.LineTo(labelRight - 1, bottom);
        }
    }
    dc.RestoreDC(saved);
    // Last, as the fills above wipe out any earlier inversion; RestoreDC leaves the origin and map
    // mode set by the caller, in which the rectangle is computed.
    dc.InvertRect(SelectionRect(dc, m_selStart, m_selEnd));
}

int32_t CVTimeBarCtrl::ClampedSlot(POINT logical) const
{
    const int32_t slot = m_slots.SlotOfY(logical.y);
    // A drag beyond either end stays on the first or last slot. The inner max keeps the upper
    // bound from falling to -1 without slots, which std::clamp does not allow.
    return std::clamp(slot, 0, std::max(0, m_slots.Count() - 1));
}

void CVTimeBarCtrl::SelectSlots(int32_t a, int32_t b)
{
    // Dragging back past the anchor works too: anchor 5 and pointer slot 2 select from the start
    // of 2 to the end of 5.
    const int32_t low = std::min(a, b);
    const int32_t high = std::max(a, b);
    SetSelection(m_slots.SlotStart(low), m_slots.SlotEnd(high));
}

void CVTimeBarCtrl::OnLButtonDown(uint32_t, POINT point)
{
    if (m_slots.Count() == 0 || !(m_flags & kSelectable))
        return;
    const int32_t slot = m_slots.SlotOfY(ToLogical(point).y);
    if (slot < 0 || slot >= m_slots.Count()) {
        if (m_owner != nullptr)
            m_owner->OnTimeBarCleared();
        return;
    }
    SelectSlots(slot, slot);
    // Set before the owner is called, so GetSelection already reports a running drag if asked from
    // there.
    m_drag = DragState{0, slot};
    SetCapture();
    if (m_owner != nullptr)
        m_owner->SelectTimeRange(m_selStart, m_selEnd);
}

void CVTimeBarCtrl::OnMouseMove(uint32_t, POINT point)
{
    if (GetCapture() != this || !(m_flags & kSelectable) || !m_drag)
        return;
    SelectSlots(m_drag->anchor, ClampedSlot(ToLogical(point)));
    if (m_owner != nullptr)
        m_owner->SelectTimeRange(m_selStart, m_selEnd);
}

void CVTimeBarCtrl::OnLButtonUp(uint32_t flags, POINT point)
{
    if (GetCapture() != this || !(m_flags & kSelectable) || !m_drag)
        return;
    SelectSlots(m_drag->anchor, ClampedSlot(ToLogical(point)));
    // The drag ends before the owner is told, so GetSelection returns false inside
    // OnTimeBarSelectionDone; the anchor had to be used before the reset.
    ReleaseCapture();
    m_drag.reset();
    if (m_owner != nullptr)
        m_owner->OnTimeBarSelectionDone(m_selStart, m_selEnd, (flags & MK_SHIFT) != 0);
}
