// The current user's rights on a shown name, as the schedule views ask
// them: through the user's permission slip on the name.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/AutoPtr.h"
#include "model/EventInstance.h"
#include "model/ScheduleName.h"
#include "model/EventsReceiver.h"

class CPermissionSlip;

// The current user's slip on the name, with one reference; nullptr when
// there is no user or no slip.
CPermissionSlip* MySlipOn(const CScheduleName& name);
// Whether the user may view the name's events: yes without a slip to ask
// (or without the name).
bool MayViewEventsOf(int32_t nameID);
// Whether the user may schedule events for the name: no when the name is
// gone or there is no slip.
bool MayScheduleEventsOf(int32_t nameID);

// Whether the user may view the events of names asked one after another
// (a grid's lanes, a header's names): the user's own name is looked up once
// and each name's answer kept.
class CViewRights {
public:
    bool MayViewEventsOf(int32_t nameID);

private:
    bool m_meLoaded = false;
    TAutoPtr<CScheduleName> m_me;
    std::vector<std::pair<int32_t, bool>> m_rights;
};

// Hands fetched instances to the lanes (columns or rows) of a run whose name
// attends the event; a name whose events the user may not view gets none
// (asked once per name). An event that no longer loads is skipped.
class CNamesRunEventsReceiver : public CEventsReceiver {
public:
    CNamesRunEventsReceiver(int32_t first, int32_t count) : m_first(first), m_count(count) {}
    void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags) override;

protected:
    virtual int32_t LaneCount() const = 0;
    virtual int32_t LaneName(int32_t index) const = 0;
    virtual void AddToLane(int32_t index, const EventInstance& instance, IDefferedFlags& flags) = 0;

private:
    int32_t m_first;
    int32_t m_count;
    CViewRights m_rights;
};
