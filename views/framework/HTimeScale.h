// CHTimeScale: the horizontal multi-day time line shared by the planner's
// rows and its time bar: every day from its day start to its day end, cut
// into cells of one increment, laid side by side over a width in pixels.
//
// Cells per day P = ceil((day end - day start) / increment), days D, cells
// C = P x D; a cell is width / C pixels wide (as a fraction; GetCellWidth
// gives the whole pixels the headers draw). A scale without cells (day end
// not after day start, no increment) or without width maps every x to no
// cell (-1) and every time to x 0, and never divides by zero.
#pragma once

#include <cstdint>

class CHTimeScale {
public:
    // The range [start, end) in local seconds, whole increments from start.
    void SetRange(int64_t start, int64_t end, int32_t increment);
    void SetWidth(int32_t width) { m_width = width; }

    int32_t GetDayStart() const { return m_dayStart; }
    int32_t GetDayEnd() const { return m_dayEnd; }
    int32_t GetIncrement() const { return m_increment; }
    int64_t GetFirstDate() const { return m_firstDate; }
    int64_t GetLastDate() const { return m_lastDate; }
    int32_t GetWidth() const { return m_width; }

    int32_t GetCellsPerDay() const;
    int32_t GetDays() const;
    int32_t GetCellCount() const;
    // width / C in whole pixels (0 with fewer pixels than cells).
    int32_t GetCellWidth() const;
    // P x GetCellWidth: the whole pixels of one day.
    int32_t GetDayExtent() const;

    // The cell of x (truncated toward zero); -1 without cells or width.
    int32_t XToCell(int32_t x) const;
    // 0 below 0, C - 1 from C on; -1 without cells.
    int32_t ClampCellIndex(int32_t cell) const;
    // first date + (c / P) days + day start + (c mod P) increments.
    int64_t CellStart(int32_t cell) const;
    // Where t lies: before the day start at its day's beginning, after the
    // day end at the day's end.
    int32_t TimeToX(int64_t t) const;
    // The time at x, within its (clamped) cell in proportion.
    int64_t XToTime(int32_t x) const;

private:
    int32_t m_dayStart = 0;
    int32_t m_dayEnd = 86400;
    int32_t m_increment = 1800;
    int64_t m_firstDate = 0;
    int64_t m_lastDate = 0;
    int32_t m_width = 0;
};

// Midnight of the day of a local time (rounded down, also before 1970).
int64_t DayStartOf(int64_t t);
// The weekday of the date of a local time, 0 for Sunday to 6 for Saturday,
// counted on the calendar: also that of a date the clock skipped.
int32_t CalendarWeekday(int64_t t);

// The time a width of units shows on scale (rounded up, with a unit to spare
// for the scale's rounding); 0 where the scale shows no time.
int64_t TimeOfWidth(const CHTimeScale& scale, int32_t width);
