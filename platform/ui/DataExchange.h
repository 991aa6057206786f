// Dialog data exchange: moves values between a dialog's members and its
// controls, both ways, and checks what the user typed. A failed check shows
// its message through the prompt, returns the focus to the control it was
// about (the last one prepared) and ends the exchange with CUserException,
// which CDialog::UpdateData catches: the dialog stays open and the member
// keeps its value.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class CDialog;
class QWidget;

// The exchange failed; its message has been shown already.
class CUserException : public std::exception {
public:
    const char* what() const noexcept override { return "dialog data exchange failed"; }
};

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // The control with that id, remembered as the one a failure is about.
    // A missing control is a programming error (std::logic_error).
    QWidget* PrepareCtrl(int id);
    QWidget* PrepareEditCtrl(int id) { return PrepareCtrl(id); }
    // Focuses the last prepared control (its text selected) and throws.
    [[noreturn]] void Fail();
    // Shows message with an OK button, then Fail.
    [[noreturn]] void Fail(const std::string& message);

    bool m_bSaveAndValidate;
    CDialog* m_pDlgWnd;
    QWidget* m_lastControl = nullptr;
    // Saving: the last prepared control is a text box that still shows what
    // loading put there (DDX_Text); the checks after it leave it alone.
    bool m_lastTextAsLoaded = false;
};

// Text of an edit box, editable combo box or label. Saving refuses text the
// user could type (an enabled, writable box) holding a character
// Windows-1252 lacks, with a message naming it. A box still showing what
// the last loading put there is not checked and gives back the loaded value
// byte for byte: a stored text the user did not touch (one an earlier build
// or another client wrote) never blocks saving another change.
void DDX_Text(CDataExchange* pDX, int id, std::string& value);
// Whether the box still shows the text DDX_Text last loaded into it.
bool IsDlgItemTextAsLoaded(const CDialog& dialog, int id);
// A decimal integer; text that is not one fails with "Please enter an integer.".
void DDX_Text(CDataExchange* pDX, int id, int32_t& value);
void DDX_Text(CDataExchange* pDX, int id, uint32_t& value);
// When saving: fails unless min <= value <= max.
void DDV_MinMaxInt(CDataExchange* pDX, int32_t value, int32_t min, int32_t max);
void DDV_MinMaxUInt(CDataExchange* pDX, uint32_t value, uint32_t min, uint32_t max);
// Loading limits the edit box (a longer stored text still shows whole);
// saving fails when the text is longer, unless it is a stored text the user
// did not touch. Counts characters of Windows-1252, one byte each there.
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int count);
// 0 unchecked, 1 checked, 2 indeterminate.
void DDX_Check(CDataExchange* pDX, int id, int& value);
// The index of the checked button in the group that starts at firstId (see
// CDialog::AddRadioGroup), -1 for none.
void DDX_Radio(CDataExchange* pDX, int firstId, int& value);
// Selected index of a combo box or list box, -1 for none.
void DDX_CBIndex(CDataExchange* pDX, int id, int& value);
void DDX_LBIndex(CDataExchange* pDX, int id, int& value);
