// What the schedule views open for their options and sizes: the view
// options sheet on the page of their kind, the column width dialog of the
// column views and the row height dialog of the planner.
#pragma once

#include <cstdint>
#include <functional>

class CColumnView;
class CViewDoc;
class QWidget;

// The pages of the view options sheet.
enum ViewOptionsPage : int { kDayOptionsPage = 0, kWeekOptionsPage = 1, kMonthOptionsPage = 2, kPlannerOptionsPage = 3 };

// Runs the view options sheet on the document, starting at page; on OK the
// document tells its views that the options changed. True on OK.
bool ShowViewOptions(CViewDoc& document, int page, QWidget* parent);

// The Column Widths command: the dialog starts from whether the view fits
// its columns and from its column width; OK fits them, or makes every one
// of the columnCount columns the width entered.
void SetColumnWidthsByDialog(CColumnView& view, int32_t columnCount);

// The Row Height command: the dialog starts from the height last accepted
// in this process (40 at first); on OK that height is remembered and given
// back. fitToScreen answers the Fit to Screen button.
bool AskRowHeight(QWidget* parent, const std::function<uint32_t()>& fitToScreen, uint32_t& height);
