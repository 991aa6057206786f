/*
 * Copies names, heading fonts, print range and display codes out of a schedule view, so that a
 * print job can start from what the view shows.
 */
#include "printing/PrintSource.h"

#include "views/FrameCommands.h"
#include "views/ScheduleView.h"
#include "views/framework/PrintSettings.h"
#include "views/framework/ViewDoc.h"

void PrintSource::FillFromView(const CScheduleView& view)
{
    // Names already in the list stay and duplicates are skipped; without a document no name is
    // added, but the fonts are still taken.
    if (CViewDoc* document = view.GetViewDoc())
        for (int32_t id : FrameShownNames(*document))
            Names.AddIfAbsent(id);
    if (const CFont* font = view.GetDateHeaderFont())
        DateTimeHeaderFont = *font;
    if (const CFont* font = view.GetColumnHeaderFont())
        HeaderFont = *font;
}

void SetRangeFromView(CPrintSettings& settings, const CScheduleView& view)
{
    const TimeRange range = view.GetPrintRange();
    settings.SetRange(range.start, range.end);
}

void SetCodesFromView(CPrintSettings& settings, const CScheduleView& view)
{
    CViewDoc* document = view.GetViewDoc();
    if (document == nullptr)
        return;
    const ViewDocData& data = document->Data();
    const ViewData* options[] = {&data.dayData, &data.weekData, &data.monthData, &data.plannerData};
    for (size_t kind = 0; kind < 4; ++kind) {
        // Each view kind owns two neighbouring slots, event codes first: the week, kind 1, fills
        // slots 2 and 3.
        settings.DisplayCodes[2 * kind] = options[kind]->eventFieldCodes;
        settings.DisplayCodes[2 * kind + 1] = options[kind]->contactFieldCodes;
    }
}
