// The mouse operations of the schedule grids: dragging out a range of time
// cells, moving an event box, resizing it by one edge, and a held press that
// may change nothing. A grid keeps at most one operation, from the press that
// makes it to the release (or an Escape, or the loss of the capture); while it
// lives the grid holds the mouse capture, and for the first three kinds timer
// 1 of the grid's window ticks every 200 ms so that dragging beyond the window
// scrolls it.
//
// Written for both grids: the column grid (time runs down its columns) and
// the row grid (time runs across its rows). Positions are told along the time
// axis ("along": y of a column grid, x of a row grid) and across the lanes of
// names or days ("lane": a column or a row); boxes and feedback rectangles
// stay in the grid's own units. The arithmetic is in plain functions that
// tests call without a window.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "model/EventInstance.h"
#include "platform/ui/DC.h"
#include "platform/ui/Geometry.h"

class CWnd;

// One time cell of a grid: the index of its lane (a column of a column grid,
// a row of a row grid) and the cell's time (seconds after the lane's
// midnight).
struct GridCell {
    int32_t column = 0;
    int64_t time = 0;
    bool operator==(const GridCell&) const = default;
};

// The permission flags an instance carries (CEventsSet's flag byte).
constexpr uint8_t kGridMayChangeTime = 0x02;
constexpr uint8_t kGridMayChangeNames = 0x04;

// The operation under way. The base class is the held press (kind 3): it
// only keeps the capture and draws nothing.
class MouseOperationData {
public:
    static constexpr int32_t kSelect = 0;
    static constexpr int32_t kMove = 1;
    static constexpr int32_t kResize = 2;
    static constexpr int32_t kHeld = 3;

    explicit MouseOperationData(int32_t kind) : m_kind(kind) {}
    virtual ~MouseOperationData() = default;
    MouseOperationData(const MouseOperationData&) = delete;
    MouseOperationData& operator=(const MouseOperationData&) = delete;

    int32_t GetKind() const { return m_kind; }
    // Drawing the feedback is an XOR: hiding is drawing it once more.
    virtual void HideFeedback(CDC& dc) { (void)dc; }
    virtual void ShowFeedback(CDC& dc) { (void)dc; }
    // The feedback rectangle of a move or resize in the grid's logical
    // units; false for the other kinds.
    virtual bool GetTrackedRect(CRect& rect) const
    {
        (void)rect;
        return false;
    }

private:
    int32_t m_kind;
};

// An operation that scrolls the grid while the mouse is dragged outside it:
// timer 1 of the grid's window runs for as long as the operation lives.
class MouseOperationDataWithTimer : public MouseOperationData {
public:
    static constexpr uintptr_t kTimerID = 1;
    static constexpr uint32_t kPeriodMs = 200;

    MouseOperationDataWithTimer(int32_t kind, CWnd* grid);
    ~MouseOperationDataWithTimer() override;

private:
    CWnd* m_grid;
};

// Dragging out a range: the cell of the press stays one corner.
class SelectionData : public MouseOperationDataWithTimer {
public:
    SelectionData(CWnd* grid, const GridCell& anchor) : MouseOperationDataWithTimer(kSelect, grid), anchor(anchor) {}
    GridCell anchor;
};

// Dragging an event box: the pressed instance, the date of its lane, and the
// feedback rectangle as drawn (device pixels of the window) and in the
// grid's logical units.
class MouseOperationDataOnEvent : public MouseOperationDataWithTimer {
public:
    MouseOperationDataOnEvent(int32_t kind, CWnd* grid, const EventInstance& instance, int64_t pressedDate)
        : MouseOperationDataWithTimer(kind, grid), instance(instance), pressedDate(pressedDate)
    {
    }
    void HideFeedback(CDC& dc) override { DrawFeedback(dc); }
    void ShowFeedback(CDC& dc) override { DrawFeedback(dc); }
    bool GetTrackedRect(CRect& rect) const override;
    // Erases the feedback where it is and draws it at the new place.
    void MoveFeedback(CDC& dc, const CRect& device, const CRect& logical);

    EventInstance instance;
    int64_t pressedDate;
    // The pressed box's top left minus the press point (logical units), and
    // the box where it was pressed, in grid coordinates.
    POINT clickOffset{0, 0};
    CRect pressedBox;
    CRect feedback;
    CRect tracked;
    // Set once the feedback has been placed.
    bool placed = false;
    // The press that selected the event started this operation: until the
    // mouse goes further than a click's jitter from where it was pressed
    // (device units), a release is only the click that selected it.
    bool clickOnly = false;
    POINT pressPoint{0, 0};
    void NoteMouse(POINT point)
    {
        if (clickOnly && (std::abs(point.x - pressPoint.x) > kClickJitter ||
                          std::abs(point.y - pressPoint.y) > kClickJitter))
            clickOnly = false;
    }
    static constexpr int32_t kClickJitter = 3;

private:
    void DrawFeedback(CDC& dc);
};

class MoveData : public MouseOperationDataOnEvent {
public:
    MoveData(CWnd* grid, const EventInstance& instance, int64_t pressedDate)
        : MouseOperationDataOnEvent(kMove, grid, instance, pressedDate)
    {
    }
    bool mayChangeTime = false;
    bool mayChangeNames = false;
};

class ResizeData : public MouseOperationDataOnEvent {
public:
    ResizeData(CWnd* grid, const EventInstance& instance, int64_t pressedDate)
        : MouseOperationDataOnEvent(kResize, grid, instance, pressedDate)
    {
    }
    // The dragged edge is the start (else the end); where it may go and
    // where it is (along the time axis).
    bool startEdge = false;
    int32_t lower = 0;
    int32_t upper = 0;
    int32_t edge = 0;
    // Where the press put the edge. Released there, the edge changes
    // nothing: it need not lie at the event's time (the end edge of a box
    // of no length starts a cell after the event).
    int32_t pressedEdge = 0;
};

// Which edge of a box a press grabs. The box runs along the time axis from
// startEdge (its start time) to endEdge (its end time), in whichever
// direction the axis runs; a press within slack of an edge grabs it, and a
// box no longer than 2 x slack counts whole (widened by slack at both ends).
// The start edge only when the press is nearer to it than to the end edge.
enum class GridEdge { kNone, kStart, kEnd };
GridEdge PressedEdge(int32_t along, int32_t startEdge, int32_t endEdge, int32_t slack);

// A span of seconds to whole minutes, halves away from zero.
int64_t RoundToWholeMinutes(int64_t seconds);
// The seconds a box moved along a time axis of extent units over
// [start, end): both positions converted (and truncated) to seconds, the
// difference rounded to whole minutes, halves away from zero.
int64_t AxisMoveSeconds(int32_t from, int32_t to, int64_t start, int64_t end, int32_t extent);
// The time of day of an edge at position edge: start + (end - start) /
// extent x edge, to the nearest minute (halves up).
int64_t AxisEdgeTime(int32_t edge, int64_t start, int64_t end, int32_t extent);

// Whether a dragged event may drop where it is: the place is allowed, the
// time is unchanged or may change, and the lane is unchanged or may change
// (laneRight: the right a lane change needs).
bool MayDropEvent(bool placeAllowed, bool timeChanged, bool laneChanged, bool mayChangeTime, bool laneRight);

// The scroll-bar line codes (SB_LINELEFT/SB_LINERIGHT, SB_LINEUP/SB_LINEDOWN)
// that bring the content towards a cursor beyond the client area; -1 on an
// axis where the cursor is inside.
struct GridAutoScroll {
    int horizontal = -1;
    int vertical = -1;
    bool operator==(const GridAutoScroll&) const = default;
};
GridAutoScroll AutoScrollLines(POINT cursor, const CRect& client);
