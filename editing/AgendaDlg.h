// CAgendlg: the event's agenda in a resizable window that can't be made
// smaller than it opened. The caller sets agenda, title and readOnly, runs
// it and takes the agenda on IDOK when changed is set.
#pragma once

#include <string>

#include "platform/ui/Dialog.h"

constexpr int IDC_AGENDA_TEXT = 121;

class CAgendlg : public CDialog {
public:
    explicit CAgendlg(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    std::string agenda;
    std::string title;
    bool readOnly = false;
    bool changed = false;

protected:
    void BuildControls() override;
    void showEvent(QShowEvent* event) override;
};
