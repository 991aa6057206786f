// CViewOptSheet: the "View Options" sheet, one page per view kind (day,
// week, month, planner, in that order), each editing that kind's option
// record of one saved view document.
//
// Apply and OK: every shown page reads its controls; the pages check their
// hours (a failure says so with message 33344 and shows that page); every
// page turns its field list into the field texts (asking when the end time
// is shown before the start time); then every page writes its record. A
// change marks the document modified, so that closing saves or asks; Apply
// then tells the views (hint 37) and stays open, OK ends with IDOK and the
// caller tells them. Cancel copies nothing after the last Apply.
#pragma once

#include <vector>

#include "platform/ui/PropertySheet.h"

class CViewDoc;
class CViewOptionsPage;

class CViewOptSheet : public CPropertySheet {
public:
    // firstPage: the page shown first (0 day, 1 week, 2 month, 3 planner);
    // no other page is initialised before the user shows it.
    explicit CViewOptSheet(QWidget* parent = nullptr, int firstPage = 0);

    // Pages in the order day, week, month, planner; not owned.
    void AddOptionsPage(CViewOptionsPage* page);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnApplyNow() override;

    CViewDoc* document = nullptr;  // not owned

private:
    // The steps Apply and OK share; false keeps the sheet as it is.
    bool ApplyOptions();

    std::vector<CViewOptionsPage*> m_optionPages;
};
