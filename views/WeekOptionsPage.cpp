/*
 * Gives the shared timed page the week's control ids and binds its fields to the document's week
 * data, which must stay alive while the page uses those pointers.
 */
#include "views/WeekOptionsPage.h"

#include "views/framework/ViewFile.h"

CWeekOpts::CWeekOpts()
    : CTimedOptsPage({IDD, "Week", 367, IDC_START, IDC_END, IDC_INCREMENT, 0, IDC_HEADER_ICONS,
                      "Show Column Header Icons", IDC_SMALL_ICONS, IDC_TOTAL_CONTACTS, IDC_TOTAL_NAMES,
                      IDC_PERSON_ONLY, IDC_WEEKENDS, false})
{
}

void CWeekOpts::SetOptions(ViewDocData& data)
{
    BindTimed(data.weekData);
    m_fields.weekends = &data.weekData.showWeekends;
}
