#include "views/framework/TimeOrder.h"

#include <memory>

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/DateTime.h"
#include "model/DefaultZone.h"
#include "model/OccurrenceInstants.h"
#include "model/ScheduleEvent.h"

namespace {

// Further than a zone's offset reaches (Apia's clock moved a whole day).
constexpr int64_t kOffsetReach = 2 * kSecondsPerDay;

int64_t RuleOffset(const icu::TimeZoneRule* rule)
{
    return rule == nullptr ? 0 : (int64_t{rule->getRawOffset()} + rule->getDSTSavings()) / 1000;
}

}  // namespace

bool ClockRepeatsBetween(int64_t firstLocal, int64_t lastLocal)
{
    // The same copy of the default zone until it is replaced: a zone builds
    // its rules of changes on first use, once per copy.
    const std::shared_ptr<const icu::TimeZone> here = DefaultTimeZone();
    const icu::TimeZone* zone = here.get();
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone);
    // A zone whose changes ICU does not list: ask each time.
    if (basic == nullptr)
        return zone != nullptr;
    // A change back at instant t from offset before to after shows the
    // local times [t + after, t + before) twice.
    icu::TimeZoneTransition change;
    UDate at = static_cast<double>(firstLocal - kOffsetReach) * 1000.0;
    const double end = static_cast<double>(lastLocal + kOffsetReach) * 1000.0;
    while (basic->getNextTransition(at, false, change) && change.getTime() <= end) {
        at = change.getTime();
        const auto when = static_cast<int64_t>(at / 1000.0);
        const int64_t before = RuleOffset(change.getFrom());
        const int64_t after = RuleOffset(change.getTo());
        if (after < before && when + after <= lastLocal && when + before > firstLocal)
            return true;
    }
    return false;
}

int64_t StartInstantOf(const EventInstance& instance, IScheduleServer* service)
{
    if (service != nullptr && IsRepeatedLocalTime(instance.start)) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service->GetEvent(instance.eventID));
        if (event)
            return OccurrenceInstants(event->GetInfo(), instance.start, instance.end).start;
    }
    return LocalToUtcSeconds(instance.start);
}

std::vector<const CEventsSet::Entry*> EntriesInTimeOrder(const CEventsSet& set, IScheduleServer* service)
{
    std::vector<const CEventsSet::Entry*> entries;
    entries.reserve(set.GetCount());
    for (const CEventsSet::Entry& entry : set.GetEvents())
        entries.push_back(&entry);
    OrderByStartInstant(entries, [](const CEventsSet::Entry* entry) -> const EventInstance& { return entry->first; },
                        service);
    return entries;
}
