// Fields and wall-clock times against an ICU Gregorian calendar in the same
// zone: the program reads and writes them with its own arithmetic over the
// zone's offsets, and must resolve every time as the calendar does, above
// all the times a clock change skips or repeats.
#include "model/DateTime.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/strenum.h>
#include <unicode/tztrans.h>

#include "model/ClockSpan.h"
#include "model/ProlepticCalendar.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

struct CalendarFields {
    int32_t year, month, day, hour, minute, second;
    bool operator==(const CalendarFields&) const = default;
};

std::string FieldsText(const CalendarFields& f)
{
    char text[80];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
    return text;
}

// The conversions done by ICU calendars in the default zone (lenient, the
// skipped and repeated wall times resolved as ICU's default resolves them),
// as the program once did them.
class CalendarOracle {
public:
    CalendarOracle() : m_zoned(NewProlepticCalendar()), m_wall(NewProlepticCalendar(icu::TimeZone::getGMT()->clone()))
    {
    }
    bool Ready() const { return m_zoned && m_wall; }

    // The instant of wall-clock fields (month 1..12).
    std::optional<int64_t> Utc(const CalendarFields& f)
    {
        m_zoned->clear();
        m_zoned->set(f.year, f.month - 1, f.day, f.hour, f.minute, f.second);
        return Read(*m_zoned);
    }

    // The fields of local seconds as they stand (extended years: the year
    // before 1 is 0).
    std::optional<CalendarFields> WallFields(int64_t local)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_wall->clear();
        m_wall->setTime(double(local) * 1000.0, status);
        CalendarFields f{m_wall->get(UCAL_EXTENDED_YEAR, status), m_wall->get(UCAL_MONTH, status) + 1,
                         m_wall->get(UCAL_DATE, status),          m_wall->get(UCAL_HOUR_OF_DAY, status),
                         m_wall->get(UCAL_MINUTE, status),        m_wall->get(UCAL_SECOND, status)};
        if (U_FAILURE(status))
            return std::nullopt;
        return f;
    }

    // The fields of local seconds, read through the instant they convert to.
    std::optional<CalendarFields> Split(int64_t local, int32_t* dayOfYear = nullptr)
    {
        if (!SetLocal(local))
            return std::nullopt;
        return Fields(*m_zoned, dayOfYear);
    }

    std::optional<std::tm> ToTm(int64_t local)
    {
        if (!SetLocal(local))
            return std::nullopt;
        icu::Calendar* calendar = m_zoned.get();
        const icu::TimeZone& zone = calendar->getTimeZone();
        if (UtcToLocalSeconds(LocalToUtcSeconds(local, &zone), &zone) != local &&
            !DateHasMoments(FloorDiv(local, kSecondsPerDay) * kSecondsPerDay, &zone)) {
            UErrorCode status = U_ZERO_ERROR;
            m_wall->clear();
            m_wall->setTime(double(local) * 1000.0, status);
            calendar = m_wall.get();
        }
        UErrorCode status = U_ZERO_ERROR;
        std::tm fields{};
        int32_t dayOfYear = 0;
        const std::optional<CalendarFields> f = Fields(*calendar, &dayOfYear);
        if (!f)
            return std::nullopt;
        fields.tm_year = f->year - 1900;
        fields.tm_mon = f->month - 1;
        fields.tm_mday = f->day;
        fields.tm_wday = calendar->get(UCAL_DAY_OF_WEEK, status) - 1;
        fields.tm_yday = dayOfYear - 1;
        fields.tm_hour = f->hour;
        fields.tm_min = f->minute;
        fields.tm_sec = f->second;
        fields.tm_isdst = calendar->inDaylightTime(status) ? 1 : 0;
        if (U_FAILURE(status))
            return std::nullopt;
        return fields;
    }

private:
    bool SetLocal(int64_t local)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_zoned->clear();
        m_zoned->setTime(double(LocalToUtcSeconds(local, &m_zoned->getTimeZone())) * 1000.0, status);
        return U_SUCCESS(status);
    }
    static std::optional<int64_t> Read(const icu::Calendar& calendar)
    {
        UErrorCode status = U_ZERO_ERROR;
        const UDate millis = calendar.getTime(status);
        if (U_FAILURE(status))
            return std::nullopt;
        return static_cast<int64_t>(std::floor(millis / 1000.0));
    }
    static std::optional<CalendarFields> Fields(const icu::Calendar& calendar, int32_t* dayOfYear)
    {
        UErrorCode status = U_ZERO_ERROR;
        CalendarFields f{calendar.get(UCAL_YEAR, status),        calendar.get(UCAL_MONTH, status) + 1,
                         calendar.get(UCAL_DATE, status),        calendar.get(UCAL_HOUR_OF_DAY, status),
                         calendar.get(UCAL_MINUTE, status),      calendar.get(UCAL_SECOND, status)};
        if (dayOfYear)
            *dayOfYear = calendar.get(UCAL_DAY_OF_YEAR, status);
        if (U_FAILURE(status))
            return std::nullopt;
        return f;
    }

    std::unique_ptr<icu::Calendar> m_zoned;
    std::unique_ptr<icu::Calendar> m_wall;
};

std::vector<std::string> EveryZone()
{
    std::vector<std::string> ids;
    std::unique_ptr<icu::StringEnumeration> all(icu::TimeZone::createEnumeration());
    UErrorCode status = U_ZERO_ERROR;
    while (const char* id = all ? all->next(nullptr, status) : nullptr) {
        if (U_FAILURE(status))
            break;
        ids.emplace_back(id);
    }
    return ids;
}

// Local seconds of the first second of a year, without the code under test.
int64_t YearStart(int32_t year)
{
    static const std::unique_ptr<icu::Calendar> gmt = NewProlepticCalendar(icu::TimeZone::getGMT()->clone());
    gmt->clear();
    gmt->set(year, 0, 1);
    UErrorCode status = U_ZERO_ERROR;
    return static_cast<int64_t>(std::floor(gmt->getTime(status) / 1000.0));
}

// Wall-clock times to try in a zone: around each of its changes in a few
// years (the skipped and repeated times and their edges, as the clock read
// before and after the change), plus times anywhere in the calendar years.
std::vector<int64_t> TimesToTry(const icu::TimeZone& zone, std::mt19937& random)
{
    std::vector<int64_t> times;
    std::uniform_int_distribution<int32_t> recent(1850, 2100);
    std::uniform_int_distribution<int32_t> anyYear(1, 9999);
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone);
    // 2011 holds a skipped whole day (Pacific/Apia) and many changes for good.
    for (int round = 0; round < 5; ++round) {
        const int32_t year = round == 0 ? 2011 : round < 4 ? recent(random) : anyYear(random);
        int64_t from = YearStart(year);
        std::uniform_int_distribution<int64_t> inYear(0, 366 * kSecondsPerDay);
        times.push_back(from + inYear(random));
        icu::TimeZoneTransition change;
        for (int n = 0; basic && n < 3 && basic->getNextTransition(double(from) * 1000.0, false, change); ++n) {
            const int64_t when = static_cast<int64_t>(std::floor(change.getTime() / 1000.0));
            if (when > from + 400 * kSecondsPerDay)
                break;
            const int64_t before = (int64_t{change.getFrom()->getRawOffset()} + change.getFrom()->getDSTSavings()) / 1000;
            const int64_t after = (int64_t{change.getTo()->getRawOffset()} + change.getTo()->getDSTSavings()) / 1000;
            for (const int64_t offset : {before, after})
                for (const int64_t step : {-3601, -3600, -1800, -1, 0, 1, 1799, 3599, 3600, 7200})
                    times.push_back(when + offset + step);
            from = when;
        }
    }
    // The ends of the calendar years.
    for (const int64_t edge : {kFirstCalendarSecond, kEndCalendarSecond - 1})
        for (const int64_t step : {-90000, -1, 0, 1, 90000})
            times.push_back(edge + step);
    return times;
}

// For every zone ICU knows, at times around its clock changes in random
// years and anywhere in the calendar years: the fields written, read and
// put into a std::tm are those an ICU calendar in that zone gives, and
// fields out of their ranges run over as the calendar's do.
TEST(DateTimeFields, EveryZoneResolvesFieldsAsAnIcuCalendar)
{
    const std::vector<std::string> zones = EveryZone();
    ASSERT_GT(zones.size(), 400u);
    const int64_t start1904 = YearStart(1904);
    for (uint32_t seed = 1; seed <= 2; ++seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int32_t> overMonth(-14, 26);
        std::uniform_int_distribution<int32_t> overDay(-40, 70);
        std::uniform_int_distribution<int32_t> overHour(-30, 50);
        std::uniform_int_distribution<int32_t> overMinute(-90, 150);
        for (const std::string& id : zones) {
            ScopedTimeZone pinned(id);
            CalendarOracle oracle;
            ASSERT_TRUE(oracle.Ready()) << id;
            std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
            for (const int64_t local : TimesToTry(*zone, random)) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", zone " + id + ", local seconds " +
                             std::to_string(local));
                int32_t dayOfYear = 0;
                const std::optional<CalendarFields> expected = oracle.Split(local, &dayOfYear);
                ASSERT_TRUE(expected);
                CalendarFields got{};
                int32_t gotDayOfYear = 0;
                ASSERT_TRUE(SplitLocalSeconds(local, got.year, got.month, got.day, got.hour, got.minute, got.second,
                                              &gotDayOfYear));
                ASSERT_EQ(FieldsText(got), FieldsText(*expected));
                ASSERT_EQ(gotDayOfYear, dayOfYear);

                const std::optional<std::tm> tm = oracle.ToTm(local);
                ASSERT_TRUE(tm);
                std::tm gotTm{};
                CDateTime(local).ToTm(&gotTm);
                ASSERT_EQ(std::vector<int>({gotTm.tm_year, gotTm.tm_mon, gotTm.tm_mday, gotTm.tm_wday, gotTm.tm_yday,
                                            gotTm.tm_hour, gotTm.tm_min, gotTm.tm_sec, gotTm.tm_isdst}),
                          std::vector<int>({tm->tm_year, tm->tm_mon, tm->tm_mday, tm->tm_wday, tm->tm_yday,
                                            tm->tm_hour, tm->tm_min, tm->tm_sec, tm->tm_isdst}));

                // The same wall-clock time written as fields: in range, and
                // run over from the fields around it.
                const std::optional<CalendarFields> asWritten = oracle.WallFields(local);
                ASSERT_TRUE(asWritten);
                const int32_t monthsOver = overMonth(random), daysOver = overDay(random);
                const int32_t hoursOver = overHour(random), minutesOver = overMinute(random);
                const CalendarFields& w = *asWritten;
                const CalendarFields written[] = {
                    w,
                    {w.year - 1, w.month + 12, w.day, w.hour, w.minute, w.second},
                    {w.year + 1, w.month - 12, w.day, w.hour, w.minute, w.second},
                    {w.year, w.month + monthsOver, w.day + daysOver, w.hour + hoursOver, w.minute + minutesOver,
                     w.second - minutesOver},
                    {-1, -1, -1, -1, -1, -1},
                };
                for (const CalendarFields& f : written) {
                    SCOPED_TRACE("fields " + FieldsText(f));
                    const std::optional<int64_t> utc = oracle.Utc(f);
                    ASSERT_TRUE(utc);
                    ASSERT_EQ(MakeLocalSeconds(f.year, f.month, f.day, f.hour, f.minute, f.second),
                              UtcToLocalSeconds(*utc));
                }
                // The instant itself, where the 1904-based times reach: both
                // instants of a repeated time read back as one local value.
                if (local > start1904 && local - start1904 <= int64_t{UINT32_MAX}) {
                    const std::optional<int64_t> utc = oracle.Utc(w);
                    ASSERT_EQ(SecondsSince1904ToUtc(static_cast<uint32_t>(local - start1904)), *utc);
                }
            }
        }
    }
}

}  // namespace
