/*
 * Fills the field choice for event boxes, either with fixed printing defaults or by copying a
 * view's record, where the mode decides which record type may supply the four bits.
 */
#include "views/framework/EventFieldOptions.h"

#include "views/framework/ViewData.h"

CEventFieldOptions::CEventFieldOptions()
    : eventCodes("SECDLNKU"),
      eventFlags("11111111"),
      contactCodes("NPHMAFEOTSCDWIU1234567890"),
      contactFlags("1110000000000000000000000")
{
}

CEventFieldOptions::CEventFieldOptions(const ViewData& data, int32_t mode)
{
    // The tighter planner margins are set only here; calling LoadFromViewData later, in either
    // mode, leaves them unchanged.
    if (mode == kPlannerMode) {
        leftMargin = 1;
        iconGap = 1;
    }
    LoadFromViewData(data, mode);
}

void CEventFieldOptions::LoadFromViewData(const ViewData& data, int32_t mode)
{
    eventCodes = data.eventFieldCodes;
    eventFlags = data.eventFieldFlags;
    contactCodes = data.contactFieldCodes;
    contactFlags = data.contactFieldFlags;
    if (mode == kPlannerMode) {
        // A record that does not match the mode fails its cast: the texts are already copied, but
        // the bits keep their previous values, true in a new object.
        if (const auto* planner = dynamic_cast<const PlannerViewData*>(&data)) {
            smallIcons = planner->smallIcons;
            totalContacts = planner->totalContacts;
            totalNames = planner->totalNames;
            personOnly = planner->personOnly;
        }
    } else if (const auto* column = dynamic_cast<const ColumnViewData*>(&data)) {
        smallIcons = column->smallIcons;
        totalContacts = column->totalContacts;
        totalNames = column->totalNames;
        personOnly = column->personOnly;
    }
}
