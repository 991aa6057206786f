/*
 * Does the window-side work and the arithmetic of a mouse drag on a grid. A timed operation starts
 * its timer when made and stops it when destroyed, so its lifetime bounds the scrolling. An
 * operation on an event draws its rectangle by XOR, so each place must be drawn an even number of
 * times to vanish. The free functions turn positions into edges, times and scroll codes and keep
 * no state.
 */
#include "views/framework/GridMouse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ui/Wnd.h"
#include "views/framework/ScrollCtrl.h"

MouseOperationDataWithTimer::MouseOperationDataWithTimer(int32_t kind, CWnd* grid)
    : MouseOperationData(kind), m_grid(grid)
{
    if (m_grid != nullptr)
        m_grid->SetTimer(kTimerID, kPeriodMs);
}

MouseOperationDataWithTimer::~MouseOperationDataWithTimer()
{
    if (m_grid != nullptr)
        m_grid->KillTimer(kTimerID);
}

bool MouseOperationDataOnEvent::GetTrackedRect(CRect& rect) const
{
    if (!placed)
        return false;
    rect = tracked;
    return true;
}

void MouseOperationDataOnEvent::DrawFeedback(CDC& dc)
{
    if (!placed)
        return;
    // The feedback is in device pixels, so mapping mode and origins are reset for the drawing and
    // restored for the caller.
    const int saved = dc.SaveDC();
    dc.SetMapMode(MM_TEXT);
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(0, 0);
    dc.DrawFocusRect(feedback);
    dc.RestoreDC(saved);
}

void MouseOperationDataOnEvent::MoveFeedback(CDC& dc, const CRect& device, const CRect& logical)
{
    // On the first move this erases nothing, because placed is still false; later it must run
    // before feedback is overwritten, or the old rectangle would stay on screen.
    DrawFeedback(dc);
    feedback = device;
    feedback.NormalizeRect();
    tracked = logical;
    placed = true;
    DrawFeedback(dc);
}

GridEdge PressedEdge(int32_t along, int32_t startEdge, int32_t endEdge, int32_t slack)
{
    const int32_t low = std::min(startEdge, endEdge);
    const int32_t high = std::max(startEdge, endEdge);
    const int32_t toStart = std::abs(along - startEdge);
    const int32_t toEnd = std::abs(along - endEdge);
    // With edges 10 and 14 and slack 3 the box counts whole, from 7 to 17; a press at 12 is
    // equally near both edges and grabs the end.
    const bool small = high - low <= 2 * slack;
    const bool onEdge = small ? along >= low - slack && along <= high + slack : toStart <= slack || toEnd <= slack;
    if (!onEdge)
        return GridEdge::kNone;
    return toStart < toEnd ? GridEdge::kStart : GridEdge::kEnd;
}

int64_t RoundToWholeMinutes(int64_t seconds)
{
    // Rounding the magnitude keeps both directions alike: 90 gives 120, -90 gives -120, and 89
    // gives 60.
    const int64_t magnitude = (std::llabs(seconds) + 30) / 60 * 60;
    return seconds < 0 ? -magnitude : magnitude;
}

namespace {

int64_t GridMouseAxisSeconds(int32_t position, int64_t start, int64_t end, int32_t extent)
{
    if (extent == 0)
        return 0;
    return static_cast<int64_t>(static_cast<double>(end - start) / extent * position);
}

}  // namespace

int64_t AxisMoveSeconds(int32_t from, int32_t to, int64_t start, int64_t end, int32_t extent)
{
    return RoundToWholeMinutes(GridMouseAxisSeconds(to, start, end, extent) -
                               GridMouseAxisSeconds(from, start, end, extent));
}

int64_t AxisEdgeTime(int32_t edge, int64_t start, int64_t end, int32_t extent)
{
    if (extent == 0)
        return start;
    const double seconds = static_cast<double>(start) + static_cast<double>(end - start) / extent * edge;
    // Floor after adding one half sends halves upward also below zero: 90 gives 120, but -90 gives
    // -60.
    return static_cast<int64_t>(std::floor(seconds / 60.0 + 0.5)) * 60;
}

bool MayDropEvent(bool placeAllowed, bool timeChanged, bool laneChanged, bool mayChangeTime, bool laneRight)
{
    return placeAllowed && (!timeChanged || mayChangeTime) && (!laneChanged || laneRight);
}

GridAutoScroll AutoScrollLines(POINT cursor, const CRect& client)
{
    GridAutoScroll lines;
    if (cursor.x < client.left)
        lines.horizontal = SB_LINELEFT;
    else if (cursor.x >= client.right)
        lines.horizontal = SB_LINERIGHT;
    if (cursor.y < client.top)
        lines.vertical = SB_LINEUP;
    else if (cursor.y >= client.bottom)
        lines.vertical = SB_LINEDOWN;
    return lines;
}
