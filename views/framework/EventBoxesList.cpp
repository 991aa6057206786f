/*
 * Gives each instance a box with its own drawer from the subclass, and each block its lane data.
 */
#include "views/framework/EventBoxesList.h"

#include "views/framework/ViewData.h"

CEventBoxesList::CEventBoxesList(IOwner* owner, const ViewData& data, int32_t mode)
    : CBlockedEventsList(owner), m_options(data, mode)
{
}

CEventBoxesList::~CEventBoxesList() = default;

std::unique_ptr<CEventsSet::EventData> CEventBoxesList::NewEventData()
{
    return std::make_unique<EventDV>(NewEventDrawer());
}

std::unique_ptr<CBlockedEventsList::BlockData> CEventBoxesList::NewBlockData()
{
    return std::make_unique<BlockDV>();
}

void CEventBoxesList::InvalidateLayout()
{
    // The cast relies on NewEventData, so an override must still return an EventDV.
    for (const auto& entry : GetEvents())
        static_cast<EventDV&>(*entry.second).stale = true;
}
