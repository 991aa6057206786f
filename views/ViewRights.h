// The current user's rights on a shown name, as the schedule views ask
// them: through the user's permission slip on the name.
#pragma once

#include <cstdint>

class CPermissionSlip;
class CScheduleName;

// The current user's slip on the name, with one reference; nullptr when
// there is no user or no slip.
CPermissionSlip* MySlipOn(const CScheduleName& name);
// Whether the user may view the name's events: yes without a slip to ask
// (or without the name).
bool MayViewEventsOf(int32_t nameID);
// Whether the user may schedule events for the name: no when the name is
// gone or there is no slip.
bool MayScheduleEventsOf(int32_t nameID);
