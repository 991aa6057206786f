#include "views/framework/DayEvents.h"

std::unique_ptr<CEventsSet::EventData> CDayEvents::NewEventData()
{
    auto data = std::make_unique<EventData>();
    data->flags = kFlagBits;
    return data;
}
