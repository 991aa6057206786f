// The Print Headers dialog: edits the main and sub header texts of printed
// pages. The schedule print sheet's Options page and the contacts window's
// print options both run it; the caller copies the texts in and, on IDOK,
// out again.
#pragma once

#include "platform/ui/Dialog.h"
#include "views/framework/PrintSettings.h"

constexpr int IDC_PH_MAIN_HEADER = 291;
constexpr int IDC_PH_SUB_HEADER = 292;

class CDlgPrntHeaders : public PrintedPageHeaders, public CDialog {
public:
    explicit CDlgPrntHeaders(QWidget* parent = nullptr);

    void DoDataExchange(CDataExchange* pDX) override;

protected:
    void BuildControls() override;
};
