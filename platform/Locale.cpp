/*
 * Keeps one process-wide set of locale values behind g_mutex; readers get copies, so a later
 * SetLocaleValues cannot change what they hold.
 */
#include "platform/Locale.h"

#include <mutex>

namespace {

std::mutex g_mutex;

// Takes no lock itself; callers hold g_mutex while they use the reference.
LocaleValues& Current()
{
    static LocaleValues values;
    return values;
}

}  // namespace

std::optional<std::string> GetLocaleValue(LocaleItem item, std::size_t bufferSize)
{
    std::optional<std::string> value;
    {
        std::lock_guard lock(g_mutex);
        const LocaleValues& values = Current();
        switch (item) {
        case LocaleItem::ShortDate: value = values.shortDate; break;
        case LocaleItem::LongDate: value = values.longDate; break;
        case LocaleItem::LongDateOrder: value = values.longDateOrder; break;
        case LocaleItem::TimeSeparator: value = values.timeSeparator; break;
        case LocaleItem::TimeFormat: value = values.timeFormat; break;
        }
    }
    // The extra byte is the terminator: "M/d/yyyy" has 8 characters, so a bufferSize of 9 fits and
    // 8 gives nullopt.
    if (value && value->size() + 1 > bufferSize) {
        return std::nullopt;
    }
    return value;
}

LocaleValues GetLocaleValues()
{
    std::lock_guard lock(g_mutex);
    return Current();
}

void SetLocaleValues(const LocaleValues& values)
{
    std::lock_guard lock(g_mutex);
    Current() = values;
}

void ResetLocaleValues()
{
    SetLocaleValues(LocaleValues{});
}
