#include "printing/PrintCommand.h"

#include "printing/PrintDlg.h"
#include "printing/PrintSource.h"
#include "res/StringTable.h"
#include "views/ScheduleFrame.h"
#include "views/framework/ViewDoc.h"

int RunSchedulePrint(CScheduleFrame& frame, IReportRunner& runner)
{
    CScheduleView* view = frame.GetActiveView();
    if (view == nullptr)
        return IDCANCEL;
    CViewDoc& document = frame.GetDocument();
    CPrintSettings& record = *document.GetPrintSettings();
    PrintSource source;
    source.FillFromView(*view);
    // The copy leaves the remembered names alone; a damaged record's values
    // become the defaults before the sheet uses them as list indexes.
    CPrintSettings working = record;
    working.Sanitize();
    if (working.StartDate.value == 0 || working.EndDate.value == 0)
        SetRangeFromView(working, *view);
    SetCodesFromView(working, *view);
    if (!record.SavedNames.empty()) {
        source.Names.RemoveAll();
        source.Names.Add(record.SavedNames);
    }
    CPrintDlg dialog(source.Names, working, &document, LoadStringResource(13), &frame);
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDPRINT && result != IDPREVIEW) {
        record.SavedNames.RemoveAll();
        return result;
    }
    record = working;
    record.SavedNames.RemoveAll();
    // The preview's Close opens the sheet again with these names.
    if (result == IDPREVIEW)
        record.SavedNames.Add(source.Names);
    document.SetModifiedFlag();
    // The sheet asked the servers for the range; the report waits for them.
    // A document closed meanwhile ends the command.
    const HWND frameHandle = frame.GetSafeHwnd();
    if (!document.WaitForShownServers(ServerWaitTexts::print))
        return result;
    if (result == IDPRINT)
        runner.PrintReport(source, working);
    else
        runner.PreviewReport(source, working, frameHandle);
    return result;
}
