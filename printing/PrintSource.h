// What a printout takes from the schedule view it starts from: the names it
// prints and the view's two heading fonts (PrintSource), and the range and
// display codes of the print settings (SetRangeFromView, SetCodesFromView).
#pragma once

#include "app/NamesList.h"
#include "platform/ui/DC.h"

class CPrintSettings;
class CScheduleView;

class PrintSource {
public:
    // Appends the names the view's document shows, takes the view's fonts.
    void FillFromView(const CScheduleView& view);

    CNamesList Names;
    // Copies, not the view's: a job or a preview outlives the window that
    // lent them.
    CFont DateTimeHeaderFont;
    CFont HeaderFont;
};

// The view's print range: each end cut to its day, the rest its time.
void SetRangeFromView(CPrintSettings& settings, const CScheduleView& view);
// The event and contact codes of the day, week, month and planner options
// of the view's document.
void SetCodesFromView(CPrintSettings& settings, const CScheduleView& view);
