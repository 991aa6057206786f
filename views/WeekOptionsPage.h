// The "Week" page of the view options: the Day page's controls under
// other ids, plus Show Weekends.
#pragma once

#include "views/DayOptionsPage.h"

class CWeekOpts : public CTimedOptsPage {
public:
    enum {
        IDD = 436,
        IDC_START = 193,
        IDC_END = 112,
        IDC_INCREMENT = 632,
        IDC_HEADER_ICONS = 286,
        IDC_SMALL_ICONS = 287,
        IDC_TOTAL_CONTACTS = 411,
        IDC_TOTAL_NAMES = 403,
        IDC_PERSON_ONLY = 404,
        IDC_WEEKENDS = 196,
    };
    CWeekOpts();
    void SetOptions(ViewDocData& data) override;
};
