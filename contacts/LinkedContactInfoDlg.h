// "Linked Contact Information": which contact fields an event box shows for
// its linked contacts, and in which order. Edits a view's two strings: the
// field codes in display order and a "1"/"0" flag per code.
#pragma once

#include <string>

#include "platform/ui/Dialog.h"

class CWnd;
class QListWidget;

constexpr int IDC_LCI_UP = 694;
constexpr int IDC_LCI_DOWN = 695;
constexpr int IDC_LCI_FIELDS = 696;

// The row text of a field code: a string-table text, or for a digit the
// defined name of that contact custom field; empty for an unknown code.
std::string LinkedContactFieldLabel(char code);

class CLinkedContactDisplayDlg : public CDialog {
public:
    explicit CLinkedContactDisplayDlg(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    // Set before the run, read after OK.
    std::string codes;
    std::string flags;

    void MoveUp();
    void MoveDown();

protected:
    void BuildControls() override;

private:
    void Move(int step);

    QListWidget* m_fields = nullptr;
};

// Hands the view option pages this dialog for their "Display Order..." button.
void InstallLinkedContactDisplayEditor();
