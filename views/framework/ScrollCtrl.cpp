/*
 * Fits two scroll bars to a window's content and turns bar actions and wheel turns into ScrollTo
 * calls on the derived grid. UpdateScrollBars works out both ranges from GetExtent and the client
 * area. OnBarAction and OnMouseWheel both end in HScroll or VScroll, which ask ScrollPosition for
 * the target and leave the moving to ScrollTo. ScrollTo has to store the new positions, since the
 * next step is reckoned from the stored one.
 */
#include "views/framework/ScrollCtrl.h"

#include <algorithm>
#include <cstdlib>

#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QWheelEvent>

#include "platform/ui/Wnd.h"

namespace {

constexpr int32_t kWheelDelta = 120;

// One accumulator for every scroll control, as the wheel is one.
int32_t g_wheelAccumulator = 0;

}  // namespace

// The result's max equals low when the extent fits the page, which ShowBars reads as no bar
// needed. An extent of 0 to 500 through a page of 200 has 300 as its highest position, so a pos of
// 350 comes back as 300 with clamped set.
ScrollBarState FitScrollBar(int32_t low, int32_t high, int32_t page, int32_t pos, bool& clamped)
{
    ScrollBarState bar;
    bar.page = std::max(0, page);
    bar.min = low;
    bar.max = low >= high - bar.page ? low : high;
    bar.pos = pos;
    clamped = false;
    if (bar.pos > bar.Highest()) {
        bar.pos = bar.Highest();
        clamped = true;
    }
    return bar;
}

std::optional<int32_t> ScrollPosition(const ScrollBarState& bar, int code, int32_t thumb, int32_t lineStep)
{
    const int32_t page = bar.page;
    if (bar.min >= bar.max - page)
        return std::nullopt;
    const int32_t step = std::max(1, lineStep);
    const int32_t p = bar.pos;
    const int32_t last = bar.max - page;
    switch (code) {
    case SB_LINEUP:
        // Goes to the nearest multiple before p: with a step of 20, 50 leads to 40 and 40 to 20.
        // Taking 1 off first keeps a p that is already a multiple from staying where it is.
        return std::max(bar.min, step * ((p - 1) / step));
    case SB_LINEDOWN:
        // A step of 20 leads from 40 as well as from 50 to 60; near the end last wins, even when
        // it is no multiple of the step.
        return std::min(last, step * (p / step + 1));
    case SB_PAGEUP:
        return std::max(bar.min, p - page);
    case SB_PAGEDOWN:
        return std::min(last, p + page);
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        return thumb;
    case SB_TOP:
        return bar.min;
    case SB_BOTTOM:
        return last;
    default:
        return std::nullopt;
    }
}

int32_t TakeWheelSteps(int32_t& accumulator, int32_t delta)
{
    // The delta is read as a signed 16-bit value, so 65416 counts as -120.
    accumulator += static_cast<int16_t>(delta);
    if (std::abs(accumulator) < kWheelDelta)
        return 0;
    // Two deltas of 100 add up to 200 and give one step; the 80 left over go with the reset.
    const int32_t steps = std::abs(accumulator) / kWheelDelta;
    const int32_t signedSteps = accumulator < 0 ? -steps : steps;
    accumulator = 0;
    return signedSteps;
}

void DeliverDoubleClick(CRetainedWnd& window, QMouseEvent& event)
{
    if (event.button() == Qt::LeftButton)
        window.OnLButtonDblClk(MouseKeyFlags(event), MousePoint(event));
    event.accept();
}

void CScrollCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    DeliverDoubleClick(*this, *event);
}

CScrollCtrl::CScrollCtrl(QWidget* parent)
    : CRetainedWnd(parent), m_horzBar(new QScrollBar(Qt::Horizontal, this)), m_vertBar(new QScrollBar(Qt::Vertical, this)),
      m_corner(new QWidget(this))
{
    m_horzBar->hide();
    m_vertBar->hide();
    m_corner->setAutoFillBackground(true);
    m_corner->hide();
    // Qt emits actionTriggered after the slider position has moved but before the value follows,
    // so OnBarAction can still replace the position.
    QObject::connect(m_horzBar, &QAbstractSlider::actionTriggered, m_horzBar,
                     [this](int action) { OnBarAction(m_horzBar, action); });
    QObject::connect(m_vertBar, &QAbstractSlider::actionTriggered, m_vertBar,
                     [this](int action) { OnBarAction(m_vertBar, action); });
}

CScrollCtrl::~CScrollCtrl() = default;

CRect CScrollCtrl::GetClientRect() const
{
    // isVisibleTo does not ask whether the window itself is on screen, so the room is right before
    // the first show too.
    const int32_t w = width() - (m_vertBar->isVisibleTo(this) ? m_vertBar->width() : 0);
    const int32_t h = height() - (m_horzBar->isVisibleTo(this) ? m_horzBar->height() : 0);
    return CRect(0, 0, std::max(0, w), std::max(0, h));
}

void CScrollCtrl::ShowBars()
{
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const bool horz = m_horz.max > m_horz.min;
    const bool vert = m_vert.max > m_vert.min;
    m_horzBar->setVisible(horz);
    m_vertBar->setVisible(vert);
    if (horz)
        m_horzBar->setGeometry(0, height() - extent, width() - (vert ? extent : 0), extent);
    if (vert)
        m_vertBar->setGeometry(width() - extent, 0, extent, height() - (horz ? extent : 0));
    m_corner->setVisible(horz && vert);
    if (horz && vert)
        m_corner->setGeometry(width() - extent, height() - extent, extent, extent);
}

void CScrollCtrl::UpdateScrollBars()
{
    // A call that arrives while a fit is running is dropped, and the running fit finishes alone.
    if (m_updating)
        return;
    m_updating = true;
    CRect extent;
    GetExtent(extent);
    bool clamped = false;
    // Showing a bar takes room from the other axis: fit twice at most.
    for (int pass = 0; pass < 3; ++pass) {
        // Content of 300 by 500 in a window of 300 by 200 needs only the vertical bar at first.
        // With a bar 16 wide the client shrinks to 284, so the next pass finds the width too small
        // as well and shows the horizontal bar.
        const CRect client = GetClientRect();
        bool clampedH = false, clampedV = false;
        m_horz = UsesHorzScrollBar() ? FitScrollBar(extent.left, extent.right, client.Width(), m_horz.pos, clampedH)
                                     : ScrollBarState{};
        m_vert = UsesVertScrollBar() ? FitScrollBar(extent.top, extent.bottom, client.Height(), m_vert.pos, clampedV)
                                     : ScrollBarState{};
        // Gathered over the passes, as a later pass sees the position already pulled back and
        // reports nothing.
        clamped = clamped || clampedH || clampedV;
        const bool wasH = m_horzBar->isVisibleTo(this);
        const bool wasV = m_vertBar->isVisibleTo(this);
        ShowBars();
        if (wasH == m_horzBar->isVisibleTo(this) && wasV == m_vertBar->isVisibleTo(this))
            break;
    }
    for (auto [bar, state] : {std::pair{m_horzBar, &m_horz}, std::pair{m_vertBar, &m_vert}}) {
        const QSignalBlocker block(bar);
        bar->setRange(state->min, state->Highest());
        bar->setPageStep(std::max(1, state->page));
        bar->setValue(state->pos);
    }
    m_updating = false;
    // Comes after the flag is cleared, so that an UpdateScrollBars call made from ScrollTo is not
    // dropped.
    if (clamped)
        ScrollTo(m_horz.pos, m_vert.pos);
}

void CScrollCtrl::SetScrollPos(int bar, int32_t position)
{
    ScrollBarState& state = bar == SB_HORZ ? m_horz : m_vert;
    state.pos = position;
    QScrollBar* widget = bar == SB_HORZ ? m_horzBar : m_vertBar;
    const QSignalBlocker block(widget);
    widget->setValue(position);
}

void CScrollCtrl::HScroll(int code, int32_t position)
{
    ScrollBarState bar = m_horz;
    // The page is taken afresh from the window, as the stored one dates from the last fit.
    bar.page = GetClientRect().Width();
    if (bar.min >= bar.max - bar.page)
        return;
    const std::optional<int32_t> to = ScrollPosition(bar, code, position, GetHorzLineStep(bar.min, bar.max));
    if (to)
        ScrollTo(*to, m_vert.pos);
}

void CScrollCtrl::VScroll(int code, int32_t position)
{
    ScrollBarState bar = m_vert;
    bar.page = GetClientRect().Height();
    if (bar.min >= bar.max - bar.page)
        return;
    const std::optional<int32_t> to = ScrollPosition(bar, code, position, GetVertLineStep(bar.min, bar.max));
    if (to)
        ScrollTo(m_horz.pos, *to);
}

bool CScrollCtrl::OnMouseWheel(uint32_t flags, int32_t delta, POINT)
{
    const int32_t steps = TakeWheelSteps(g_wheelAccumulator, delta);
    // On false wheelEvent ignores the event, so Qt offers it to the parent widget, while the delta
    // stays in the accumulator.
    if (steps == 0)
        return false;
    const int code = steps < 0 ? SB_LINEDOWN : SB_LINEUP;
    // Each call starts from the position that ScrollTo stored in the call before, so three steps
    // go three lines.
    for (int32_t i = 0; i < std::abs(steps); ++i) {
        if (flags & MK_CONTROL)
            HScroll(code, 0);
        else
            VScroll(code, 0);
    }
    return true;
}

void CScrollCtrl::OnSize(int, int)
{
    UpdateScrollBars();
}

void CScrollCtrl::wheelEvent(QWheelEvent* event)
{
    uint32_t flags = 0;
    if (event->modifiers() & Qt::ControlModifier)
        flags |= MK_CONTROL;
    if (event->modifiers() & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    const QPoint at = event->position().toPoint();
    if (OnMouseWheel(flags, event->angleDelta().y(), POINT{at.x(), at.y()}))
        event->accept();
    else
        event->ignore();
}

void CScrollCtrl::OnBarAction(QScrollBar* bar, int action)
{
    // Actions without a case keep SB_ENDSCROLL, for which ScrollPosition gives no target.
    int code = SB_ENDSCROLL;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        code = SB_LINEDOWN;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        code = SB_LINEUP;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = SB_PAGEDOWN;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = SB_PAGEUP;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = SB_TOP;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = SB_BOTTOM;
        break;
    case QAbstractSlider::SliderMove:
        code = SB_THUMBTRACK;
        break;
    default:
        break;
    }
    const int32_t thumb = bar->sliderPosition();
    if (bar == m_horzBar)
        HScroll(code, thumb);
    else
        VScroll(code, thumb);
    // The bar takes the position the grid scrolled to, not its own guess.
    bar->setSliderPosition(GetScrollPos(bar == m_horzBar ? SB_HORZ : SB_VERT));
}
