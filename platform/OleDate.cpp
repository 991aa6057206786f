/*
 * Converts between calendar fields and a day count whose fraction is the time of day. Both
 * directions go through the chrono calendar types, shifted by the distance between the two epochs.
 * The fraction takes the sign of its day, so neither direction may treat the value as one linear
 * time scale. Results are written to out only after the last check has passed.
 */
#include "platform/OleDate.h"

#include <chrono>
#include <cmath>

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t kEpochOffsetDays = 25569;
// 0100-01-01 00:00. Its later hours lie below it (-657434.5 is 12:00), so
// the whole day down to -657435, excluded, is valid.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958466.0;  // 10000-01-01, excluded

// For example, 1970-01-02 is day 1 for chrono and gives 1 + 25569 = 25570.
int64_t DaysSinceEpoch(int year, unsigned month, unsigned day)
{
    using namespace std::chrono;
    const sys_days days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return days.time_since_epoch().count() + kEpochOffsetDays;
}

}  // namespace

bool SystemTimeToOleDate(const SystemTime& time, OleDate& out)
{
    if (time.year < 100 || time.year > 9999 || time.month < 1 || time.month > 12 || time.day < 1
        || time.hour > 23 || time.minute > 59 || time.second > 59) {
        return false;
    }
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year{time.year} / std::chrono::month{time.month}
                             / std::chrono::day{time.day}};
    // Catches days such as 31 April, which pass the field checks above.
    if (!ymd.ok()) {
        return false;
    }
    const int64_t days = DaysSinceEpoch(time.year, time.month, time.day);
    const double fraction = (time.hour * 3600 + time.minute * 60 + time.second) / double(kSecondsPerDay);
    // Before the epoch the time of day is subtracted: 18:00 on 1899-12-28 gives -2 - 0.75 = -2.75.
    out = days >= 0 ? double(days) + fraction : double(days) - fraction;
    return true;
}

bool OleDateToSystemTime(OleDate date, SystemTime& out)
{
    // Written as a negated test so that NaN, for which both comparisons are false, is refused
    // before the integer cast.
    if (!(date > kMinDate - 1.0 && date < kMaxDate)) {
        return false;
    }
    int64_t days = static_cast<int64_t>(std::trunc(date));
    // -2.75 truncates to -2 and leaves 0.75, which is 64800 seconds or 18:00.
    int64_t seconds = std::llround(std::fabs(date - double(days)) * kSecondsPerDay);
    if (seconds >= kSecondsPerDay) {
        // Rounded up to the next midnight; the time of day runs forward on either side of the epoch.
        days += 1;
        seconds -= kSecondsPerDay;
    }
    using namespace std::chrono;
    const sys_days sd{std::chrono::days{days - kEpochOffsetDays}};
    const year_month_day ymd{sd};
    const int year = int(ymd.year());
    // Rounding can carry the last half second of 9999 into the year 10000.
    if (year < 100 || year > 9999) {
        return false;
    }
    out.year = uint16_t(year);
    out.month = uint16_t(unsigned(ymd.month()));
    out.day = uint16_t(unsigned(ymd.day()));
    out.dayOfWeek = uint16_t(weekday{sd}.c_encoding());
    out.hour = uint16_t(seconds / 3600);
    out.minute = uint16_t(seconds % 3600 / 60);
    out.second = uint16_t(seconds % 60);
    out.milliseconds = 0;
    return true;
}
