// Pins the process's time zone for a test: TZ for the C runtime and ICU's
// default zone, both put back afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "model/DateTime.h"

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& id) : m_savedZone(icu::TimeZone::createDefault())
    {
        if (const char* tz = std::getenv("TZ")) {
            m_savedTz = tz;
        }
        Apply(id);
    }
    ~ScopedTimeZone()
    {
        if (m_savedTz) {
            setenv("TZ", m_savedTz->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        icu::TimeZone::adoptDefault(m_savedZone.release());
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    static void Apply(const std::string& id)
    {
        setenv("TZ", id.c_str(), 1);
        tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    }

private:
    std::unique_ptr<icu::TimeZone> m_savedZone;
    std::optional<std::string> m_savedTz;
};

// Times outside the years 1 to 9999 that an object stream may carry, each
// with the time in those years a reader holds it to.
struct HeldTime {
    int64_t sent;
    int64_t held;
};
inline std::vector<HeldTime> TimesOutsideTheCalendarYears()
{
    return {{INT64_MIN, kFirstCalendarSecond},
            {kFirstCalendarSecond - 1, kFirstCalendarSecond},
            {kEndCalendarSecond, kEndCalendarSecond - 1},
            {INT64_MAX, kEndCalendarSecond - 1}};
}
