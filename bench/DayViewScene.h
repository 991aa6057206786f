// What a day view painted, in its client coordinates, for a bare painter to
// paint the same.
#pragma once

#include <vector>

#include "bench/GridScene.h"

class CDayView;
class CScheduleColumn;

// The event boxes and lines of text in sight with their icons, the grid's
// row and column lines, the date heading, the column and time bar heads and
// the time bar (its slots' boxes, labels and lines), as the view's last paint
// placed them; columns are the view's grid columns.
GridScene DayViewScene(CDayView& view, const std::vector<CScheduleColumn*>& columns);
