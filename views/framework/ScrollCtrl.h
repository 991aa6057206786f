// CScrollCtrl: the scrolling window under every schedule grid. It turns its
// two scroll bars, their scroll codes and the mouse wheel into calls of a
// few operations the grid answers: how large its content is, how far one
// line step goes, and how to scroll to a position. Scroll positions are
// device pixels of the content; each bar's range is the content's extent
// along its axis.
//
// The arithmetic of the bars is in plain functions that tests call without
// a window.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ui/RetainedWnd.h"

class QScrollBar;

// Scroll codes of WM_HSCROLL and WM_VSCROLL.
constexpr int SB_LINEUP = 0;
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_LEFT = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_RIGHT = 7;
constexpr int SB_ENDSCROLL = 8;

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;

// One bar: range [min, max], page, position.
struct ScrollBarState {
    int32_t min = 0;
    int32_t max = 0;
    int32_t page = 0;
    int32_t pos = 0;
    // The highest position: max - page, not below min.
    int32_t Highest() const { return max - page > min ? max - page : min; }
    bool operator==(const ScrollBarState&) const = default;
};

// The bar over an extent [low, high) seen through a page: the range is
// empty (max = min) when the extent fits; a position beyond the highest is
// pulled back (clamped tells).
ScrollBarState FitScrollBar(int32_t low, int32_t high, int32_t page, int32_t pos, bool& clamped);
// Where a scroll code moves the bar; nothing when there is nothing to
// scroll or for SB_ENDSCROLL. Line steps snap to multiples of lineStep (a
// step below 1 counts as 1).
std::optional<int32_t> ScrollPosition(const ScrollBarState& bar, int code, int32_t thumb, int32_t lineStep);
// Adds a wheel delta to accumulator: the line steps to take, each 120 of
// the magnitude, negative for a wheel turned toward the user; the
// accumulator keeps a delta below 120 and is emptied after steps.
int32_t TakeWheelSteps(int32_t& accumulator, int32_t delta);

// A double click on a grid or header window: the window class takes double
// clicks, so the second press comes only as the double click (one left
// press, release, double click, release) and is not delivered again as a
// press.
void DeliverDoubleClick(CRetainedWnd& window, QMouseEvent& event);

class CScrollCtrl : public CRetainedWnd {
public:
    explicit CScrollCtrl(QWidget* parent = nullptr);
    ~CScrollCtrl() override;

    virtual bool UsesVertScrollBar() { return true; }
    virtual bool UsesHorzScrollBar() { return true; }
    // The whole content in device pixels, as if scrolled to the origin.
    virtual void GetExtent(CRect& extent) = 0;
    virtual int32_t GetHorzLineStep(int32_t minimum, int32_t maximum) = 0;
    virtual int32_t GetVertLineStep(int32_t minimum, int32_t maximum) = 0;
    // Scrolls so that content pixel (x, y) is at the top left and sets both
    // positions.
    virtual void ScrollTo(int32_t x, int32_t y) = 0;

    // Both bars from the extent and the client area; after every change of
    // the content's size and on resizing.
    void UpdateScrollBars();
    void HScroll(int code, int32_t position);
    void VScroll(int code, int32_t position);
    // True when it scrolled.
    bool OnMouseWheel(uint32_t flags, int32_t delta, POINT point);

    const ScrollBarState& GetScrollBar(int bar) const { return bar == SB_HORZ ? m_horz : m_vert; }
    int32_t GetScrollPos(int bar) const { return GetScrollBar(bar).pos; }
    void SetScrollPos(int bar, int32_t position);
    // The client area less the scroll bars shown.
    CRect GetClientRect() const override;

protected:
    void OnSize(int width, int height) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ShowBars();
    void OnBarAction(QScrollBar* bar, int action);

    ScrollBarState m_horz;
    ScrollBarState m_vert;
    QScrollBar* m_horzBar;
    QScrollBar* m_vertBar;
    // The square between the bars' ends when both show: the window's
    // background, so that nothing drawn under it shows there.
    QWidget* m_corner;
    bool m_updating = false;
};
