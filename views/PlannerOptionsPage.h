// The "Planner" page of the view options: hours, increment and the range
// of days of the planner, its row header icons and totals, on top of the
// field list and fonts of every options page.
#pragma once

#include "views/DayOptionsPage.h"

class CPlannerOpts : public CTimedOptsPage {
public:
    enum {
        IDD = 438,
        IDC_START = 205,
        IDC_END = 113,
        IDC_INCREMENT = 633,
        IDC_DAYS = 674,
        IDC_HEADER_ICONS = 289,
        IDC_SMALL_ICONS = 288,
        IDC_TOTAL_NAMES = 414,
        IDC_TOTAL_CONTACTS = 415,
        IDC_PERSON_ONLY = 405,
    };
    CPlannerOpts();
    void SetOptions(ViewDocData& data) override;
};
