// The ink a planner row's boxes leave on the dates the clock skipped whole
// (Apia's 30 December 2011): painted on white as the grid and the printed
// Planner paint them, the cells of such a date stay white.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <QImage>

#include "model/ClockSpan.h"
#include "model/DateTime.h"
#include "platform/ui/DC.h"
#include "views/framework/MultiRowCtrl.h"

// The x spans (first to last, row coordinates) of the cells of the dates of
// scale that hold no moment.
inline std::vector<std::pair<int32_t, int32_t>> EmptyDateCells(const CHTimeScale& scale)
{
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (int64_t date = scale.GetFirstDate(); date <= scale.GetLastDate(); date += kSecondsPerDay)
        if (!DateHasMoments(date))
            cells.emplace_back(scale.TimeToX(date + scale.GetDayStart()), scale.TimeToX(date + scale.GetDayEnd()));
    return cells;
}

// The row's boxes from x left to right painted on white, as the grid and
// the printed Planner paint them: an image as wide as that part.
inline QImage PaintedRow(CScheduleRow& row, int32_t left, int32_t right)
{
    QImage image(std::max(right - left, 1), std::max(row.GetHeight(), 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc(&image);
    dc.SetViewportOrg(-left, 0);
    row.FormatEvents(dc, left, right);
    row.PaintEvents(dc, CRect(left, 0, right, image.height()));
    return image;
}

// How many pixels of image from x left to right (not included) are not
// white; every step-th column.
inline int64_t InkBetween(const QImage& image, int32_t left, int32_t right, int32_t step = 1)
{
    int64_t ink = 0;
    for (int32_t x = std::max(left, 0); x < std::min(right, image.width()); x += step)
        for (int32_t y = 0; y < image.height(); ++y)
            ink += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    return ink;
}

// The ink the row's boxes leave inside the cells of its empty dates (the
// lines of a piece either side may touch the cells' edges), in some 64
// columns of each (a box across a date leaves its fill or its long edges
// in every column; a printed row is thousands of pixels wide); 0 without
// painting where no date is empty.
inline int64_t InkOnEmptyDates(CScheduleRow& row)
{
    int64_t ink = 0;
    for (const auto& [left, right] : EmptyDateCells(row.GetTimeScale()))
        ink += InkBetween(PaintedRow(row, left, right), 1, right - left - 1, std::max(1, (right - left) / 64));
    return ink;
}
