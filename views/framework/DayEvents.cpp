/*
 * Gives one day's events their plain data and hands them out sorted through the current schedule
 * server, leaving the set itself unchanged.
 */
#include "views/framework/DayEvents.h"

#include "model/ServiceLookup.h"
#include "views/framework/TimeOrder.h"

std::unique_ptr<CEventsSet::EventData> CDayEvents::NewEventData()
{
    auto data = std::make_unique<EventData>();
    data->flags = kFlagBits;
    return data;
}

std::vector<const CEventsSet::Entry*> CDayEvents::InTimeOrder() const
{
    return EntriesInTimeOrder(*this, CurrentScheduleServer());
}
