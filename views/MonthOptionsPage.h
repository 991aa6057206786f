// The "Month" page of the view options: the am/pm indication and the label
// colour of the event lines, on top of the field list and fonts of every
// options page. It has no hours to check.
#pragma once

#include "views/framework/ViewOptionsPage.h"

class MonthViewData;

class CMonthOpts : public CViewOptionsPage {
public:
    enum { IDD = 440, IDC_AM_PM = 389, IDC_TEXT_IN_LABEL_COLOR = 686, IDC_BULLET = 183 };

    CMonthOpts();
    void SetOptions(ViewDocData& data) override;
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

protected:
    void BuildControls() override;
    void StoreOwnValues() override;

private:
    MonthViewData* m_record = nullptr;
    int m_amPm = 0;
    int m_textInLabelColor = 0;
    int m_bullet = 0;
};
