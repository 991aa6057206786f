// CDialog over QDialog. A dialog builds its controls in BuildControls with Qt
// layouts and registers each under its id (AddControl), so that the data
// exchange, the handlers and the tests reach it by id. Buttons report clicks
// as commands, once the focused control's typing has ended: IDOK runs OnOK,
// IDCANCEL (also Escape and closing the window) OnCancel, other ids their
// command handlers. DoModal returns what
// EndDialog was given.
//
// Every dialog is in the process-wide open-dialog list from the moment its
// window is initialised until it ends, in the order they opened.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <QDialog>

#include "platform/Prompt.h"
#include "platform/ui/Wnd.h"

class CDataExchange;
class QWidget;

// Gives each label of window whose text holds a '&' and that has no buddy the
// next control of the tab order that takes the focus, as a static text's
// mnemonic moves the focus there: Qt then underlines the letter (and shows
// "&&" as one '&') where it showed the bare ampersand. Dialogs do it once their
// controls are built.
void GiveLabelsTheirMnemonics(QWidget& window);

// Button notification code of a click.
constexpr uint32_t BN_CLICKED = 0;

class CDialog : public QDialog, public CWnd {
public:
    explicit CDialog(uint32_t templateId = 0, QWidget* parent = nullptr);
    ~CDialog() override;

    uint32_t GetTemplateId() const { return m_templateId; }

    // Runs the dialog in its own modal loop; the value given to EndDialog.
    virtual intptr_t DoModal();
    // Shows the dialog without a modal loop; false when it is shown already.
    bool CreateModeless();
    // Ends a modal run with result, or hides a modeless dialog.
    void EndDialog(int result);
    bool IsOpen() const { return m_open; }

    // Moves member values to the controls. True: the first control takes
    // the focus; false: the handler has put it somewhere itself.
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    // False when a check failed: its message was shown, the focus is on the
    // control and the dialog stays open.
    bool UpdateData(bool saveAndValidate = true);

    void AddControl(int id, QWidget* control);
    QWidget* GetDlgItem(int id) const;
    template <class T>
    T* GetDlgItemAs(int id) const
    {
        return dynamic_cast<T*>(GetDlgItem(id));
    }
    int GetDlgCtrlID(const QWidget* control) const;
    std::string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const std::string& text);
    // Radio buttons that DDX_Radio treats as one group, named by the first id.
    void AddRadioGroup(std::vector<int> ids);
    const std::vector<int>* FindRadioGroup(int firstId) const;

    bool OnCommand(uint32_t id, uint32_t code) override;
    void OnSysClose() override;

protected:
    // Builds the controls once, before the first OnInitDialog.
    virtual void BuildControls() {}
    // Builds the controls when that has not happened yet.
    void EnsureControls();
    void accept() override;
    void reject() override;

private:
    void Open();
    void Close();

    uint32_t m_templateId;
    bool m_built = false;
    bool m_open = false;
    bool m_modal = false;
    bool m_ended = false;
    int m_result = IDCANCEL;
    std::map<int, QWidget*> m_controls;
    std::vector<std::vector<int>> m_radioGroups;
};

// The dialogs whose windows are open, in the order they opened.
std::vector<CDialog*> GetOpenDialogs();
// Closes every open dialog as the window's close command would (OnSysClose),
// the newest first; message boxes among them end unanswered. Then rejects
// the open Qt dialogs of the list below (file dialogs).
void CloseOpenDialogs();

// Holds a Qt dialog that is no CDialog (a file dialog) in the open dialogs
// while it runs, so that close-all and shut-down end it (cancelled).
class COpenDialogEntry {
public:
    explicit COpenDialogEntry(QDialog& dialog);
    ~COpenDialogEntry();
    COpenDialogEntry(const COpenDialogEntry&) = delete;
    COpenDialogEntry& operator=(const COpenDialogEntry&) = delete;

private:
    QDialog* m_dialog;
};

// The id a control is known by in its dialog (0 for none); AddControl sets it.
void SetDlgCtrlID(QWidget* control, int id);
int GetDlgCtrlID(const QWidget* control);
