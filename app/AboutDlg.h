// The about box: the program's name over a picture OK button.
#pragma once

#include "platform/ui/Dialog.h"

class CDIBButton;

constexpr int IDC_ABOUT_TEXT = 710;
// The colour of the about text.
constexpr uint32_t kAboutTextColor = 0xA22D06;  // RGB(6,45,162)

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    bool OnInitDialog() override;

protected:
    void BuildControls() override;

private:
    CDIBButton* m_ok = nullptr;
};
