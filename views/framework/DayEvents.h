// CDayEvents: the event instances of one day, as the printed reports and the
// contacts window collect them before they draw a day.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/EventInstance.h"

class CDayEvents : public CEventsSet {
public:
    // day: the day's midnight in local seconds.
    explicit CDayEvents(int64_t day) : m_day(day) {}

    // Plain data whose four flag bits start set (AddEvent overwrites them).
    std::unique_ptr<EventData> NewEventData() override;

    int64_t GetDay() const { return m_day; }

    // The entries in the order a day lists them: by the instant each
    // starts (the events read through the current data service).
    std::vector<const Entry*> InTimeOrder() const;

private:
    int64_t m_day;
};
