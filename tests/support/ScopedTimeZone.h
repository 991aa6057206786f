// Pins the process's time zone for a test: TZ for the C runtime (and Qt's
// local time, which reads it) and ICU's default zone, both put back
// afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "model/DefaultZone.h"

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
        AdoptDefaultTimeZone(m_savedZone.release());
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    static void Apply(const std::string& id)
    {
        setenv("TZ", id.c_str(), 1);
        tzset();
        AdoptDefaultTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    }

private:
    std::unique_ptr<icu::TimeZone> m_savedZone;
    std::optional<std::string> m_savedTz;
};

// Zones whose offsets and histories have each tripped date and time code:
// behind and ahead of UTC, a half-hour offset, and the two European ones
// whose early local mean times differ in sign.
inline const char* const kTestZones[] = {"UTC",           "America/New_York", "America/Los_Angeles", "Asia/Tokyo",
                                         "Asia/Kolkata",  "Europe/Paris",     "Europe/London"};
