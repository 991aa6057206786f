/*
 * Maps times to pixels and back on a line that joins the same shown hours of successive days and
 * leaves out the hours between. SetRange splits the range into first and last date plus start and
 * end of day; cell counts and widths are derived from these and the width on each call. A scale
 * without cells or width gives fixed fallback values, so callers need no check before dividing.
 */
#include "views/framework/HTimeScale.h"

#include "model/DateTime.h"

int64_t DayStartOf(int64_t t)
{
    const int64_t rest = t % kSecondsPerDay;
    // The remainder of a negative time is negative, so one more day is taken off: t = -1 belongs
    // to the day starting at -kSecondsPerDay.
    return rest < 0 ? t - rest - kSecondsPerDay : t - rest;
}

int32_t CalendarWeekday(int64_t t)
{
    // 1 January 1970 was a Thursday.
    const int64_t days = DayStartOf(t) / kSecondsPerDay + 4;
    // Sunday is 0. The double remainder keeps days before 1970 in 0 to 6: day -1 gives 3, a
    // Wednesday.
    return static_cast<int32_t>(((days % 7) + 7) % 7);
}

void CHTimeScale::SetRange(int64_t start, int64_t end, int32_t increment)
{
    m_firstDate = DayStartOf(start);
    m_dayStart = static_cast<int32_t>(start - m_firstDate);
    m_increment = increment;
    int64_t last = end;
    if (increment > 0) {
        // The end is moved out to a whole number of cells: 8:00 to 17:15 with increment 1800 makes
        // 19 cells and ends at 17:30.
        const int64_t cells = end > start ? (end - start + increment - 1) / increment : 0;
        last = start + cells * increment;
    }
    if (last != DayStartOf(last)) {
        m_lastDate = DayStartOf(last);
        m_dayEnd = static_cast<int32_t>(last - m_lastDate);
    } else {
        // An end at midnight belongs to the day before, as its full length; otherwise a further
        // day with no shown hours would be counted.
        m_lastDate = last - kSecondsPerDay;
        m_dayEnd = static_cast<int32_t>(kSecondsPerDay);
    }
}

int32_t CHTimeScale::GetCellsPerDay() const
{
    if (m_increment <= 0 || m_dayEnd <= m_dayStart)
        return 0;
    return (m_dayEnd + m_increment - m_dayStart - 1) / m_increment;
}

int32_t CHTimeScale::GetDays() const
{
    if (m_lastDate < m_firstDate)
        return 0;
    return static_cast<int32_t>((m_lastDate - m_firstDate) / kSecondsPerDay + 1);
}

int32_t CHTimeScale::GetCellCount() const
{
    return GetCellsPerDay() * GetDays();
}

int32_t CHTimeScale::GetCellWidth() const
{
    const int32_t cells = GetCellCount();
    // Whole pixels only: a width of 100 over 48 cells gives 2, and the remainder is dropped.
    return cells > 0 ? m_width / cells : 0;
}

int32_t CHTimeScale::GetDayExtent() const
{
    return GetCellsPerDay() * GetCellWidth();
}

int32_t CHTimeScale::XToCell(int32_t x) const
{
    const int32_t cells = GetCellCount();
    if (cells <= 0 || m_width <= 0)
        return -1;
    return static_cast<int32_t>(x / (static_cast<double>(m_width) / cells));
}

int32_t CHTimeScale::ClampCellIndex(int32_t cell) const
{
    const int32_t cells = GetCellCount();
    if (cells <= 0)
        return -1;
    if (cell < 0)
        return 0;
    return cell < cells ? cell : cells - 1;
}

int64_t CHTimeScale::CellStart(int32_t cell) const
{
    const int32_t perDay = GetCellsPerDay();
    if (perDay <= 0)
        return m_firstDate + m_dayStart;
    // The hours not shown are skipped by counting days apart: with 20 cells a day, cell 25 is the
    // sixth cell of the second day.
    return m_firstDate + static_cast<int64_t>(cell / perDay) * kSecondsPerDay + m_dayStart +
           static_cast<int64_t>(cell % perDay) * m_increment;
}

int32_t CHTimeScale::TimeToX(int64_t t) const
{
    const int32_t cells = GetCellCount();
    if (cells <= 0)
        return 0;
    const int64_t day = DayStartOf(t);
    const int64_t k = (day - m_firstDate) / kSecondsPerDay;
    const int32_t x0 = static_cast<int32_t>(static_cast<double>(m_width) / cells * (static_cast<double>(GetCellsPerDay()) * k));
    const int64_t tau = t - day;
    // Times outside the shown hours stick to the left or right end of their own day.
    if (tau < m_dayStart)
        return x0;
    if (tau > m_dayEnd)
        return x0 + GetDayExtent();
    return x0 + static_cast<int32_t>(static_cast<double>(GetDayExtent()) / (m_dayEnd - m_dayStart) *
                                     static_cast<double>(tau - m_dayStart));
}

int64_t CHTimeScale::XToTime(int32_t x) const
{
    const int32_t cells = GetCellCount();
    if (cells <= 0 || m_width <= 0)
        return m_firstDate + m_dayStart;
    const double cellWidth = static_cast<double>(m_width) / cells;
    // Only the cell is clamped, not the offset within it, so an x beyond the line carries on at
    // the same rate from the end cell.
    const int32_t cell = ClampCellIndex(XToCell(x));
    const int64_t start = CellStart(cell);
    return start + static_cast<int64_t>((x - TimeToX(start)) / cellWidth * m_increment);
}

int64_t TimeOfWidth(const CHTimeScale& scale, int32_t width)
{
    const int64_t units = scale.GetDayExtent();
    const int64_t seconds = int64_t{scale.GetDayEnd()} - scale.GetDayStart();
    if (units <= 0 || seconds <= 0 || width <= 0)
        return 0;
    // The time covered by width + 1 units, rounded up to a second: 480 units over 36000 seconds
    // and width 10 give 825. 64-bit factors keep the product from overflowing.
    return ((int64_t{width} + 1) * seconds + units - 1) / units;
}
