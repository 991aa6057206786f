/*
 * Sets up the planner's options page with its control ids and points its range field at the given
 * view data, which must outlive that use.
 */
#include "views/PlannerOptionsPage.h"

#include "views/framework/ViewFile.h"

CPlannerOpts::CPlannerOpts()
    : CTimedOptsPage({IDD, "Planner", 369, IDC_START, IDC_END, IDC_INCREMENT, IDC_DAYS, IDC_HEADER_ICONS,
                      "Show Row Header Icons", IDC_SMALL_ICONS, IDC_TOTAL_CONTACTS, IDC_TOTAL_NAMES,
                      IDC_PERSON_ONLY, 0, true})
{
}

void CPlannerOpts::SetOptions(ViewDocData& data)
{
    BindTimed(data.plannerData);
    m_fields.rangeCode = &data.plannerData.rangeCode;
}
