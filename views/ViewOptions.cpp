/*
 * Runs three modal dialogs for the schedule views and passes an accepted result on: the options to
 * the document, the column width to the column view, the row height to the caller. On any answer
 * but IDOK each function returns before its own write or notification.
 */
#include "views/ViewOptions.h"

#include "views/ColumnView.h"
#include "views/DayOptionsPage.h"
#include "views/MonthOptionsPage.h"
#include "views/PlannerOptionsPage.h"
#include "views/WeekOptionsPage.h"
#include "views/framework/ColWidthDlg.h"
#include "views/framework/ViewDoc.h"
#include "views/framework/ViewOptionsSheet.h"

bool ShowViewOptions(CViewDoc& document, int page, QWidget* parent)
{
    CDayOpts day;
    CWeekOpts week;
    CMonthOpts month;
    CPlannerOpts planner;
    CViewOptSheet sheet(parent, page);
    sheet.AddOptionsPage(&day);
    sheet.AddOptionsPage(&week);
    sheet.AddOptionsPage(&month);
    sheet.AddOptionsPage(&planner);
    sheet.document = &document;
    if (sheet.DoModal() != IDOK)
        return false;
    document.OnViewOptionsChanged();
    return true;
}

void SetColumnWidthsByDialog(CColumnView& view, int32_t columnCount)
{
    CColWidthDlg dialog(&view);
    dialog.autoSize = view.AreColumnsFitted() ? 1 : 0;
    dialog.width = view.GetColumnWidth();
    if (dialog.DoModal() != IDOK)
        return;
    // A total of 0 asks the view to fit its columns; otherwise 5 columns of width 120 pass 600.
    view.SetColumnWidths(dialog.autoSize != 0 ? 0 : columnCount * dialog.width);
}

bool AskRowHeight(QWidget* parent, const std::function<uint32_t()>& fitToScreen, uint32_t& height)
{
    // Kept between calls; a cancelled dialog leaves both it and the caller's height as they were.
    static uint32_t lastHeight = kRowHeightMin;
    CRowHeightDlg dialog(parent);
    dialog.height = lastHeight;
    dialog.fitToScreenHeight = fitToScreen;
    if (dialog.DoModal() != IDOK)
        return false;
    lastHeight = dialog.height;
    height = dialog.height;
    return true;
}
