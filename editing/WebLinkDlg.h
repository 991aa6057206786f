// CWebLinkDlg: the event's web address, with Go to open it. The caller sets
// link and readOnly, runs it and takes the link on IDOK when changed is set.
#pragma once

#include <string>

#include "platform/ui/Dialog.h"

constexpr int IDC_WEBLINK_EDIT = 626;
constexpr int IDC_WEBLINK_GO = 629;
constexpr int IDC_WEBLINK_PROMPT = 630;

class CWebLinkDlg : public CDialog {
public:
    explicit CWebLinkDlg(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    std::string link;
    bool changed = false;
    bool readOnly = false;

protected:
    void BuildControls() override;
};
