#include "platform/ui/Dialog.h"

#include <algorithm>
#include <mutex>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/ui/DataExchange.h"
#include "platform/ui/Typing.h"

namespace {

// UI thread only, like the dialogs themselves.
std::vector<CDialog*>& OpenDialogs()
{
    static std::vector<CDialog*> list;
    return list;
}

// The open Qt dialogs that are no CDialog (COpenDialogEntry).
std::vector<QDialog*>& OpenQtDialogs()
{
    static std::vector<QDialog*> list;
    return list;
}

}  // namespace

std::vector<CDialog*> GetOpenDialogs()
{
    return OpenDialogs();
}

void CloseOpenDialogs()
{
    const std::vector<CDialog*> open = OpenDialogs();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        // One closed before may have ended another.
        const auto& still = OpenDialogs();
        if (std::find(still.begin(), still.end(), *it) != still.end())
            (*it)->OnSysClose();
    }
    const std::vector<QDialog*> others = OpenQtDialogs();
    for (auto it = others.rbegin(); it != others.rend(); ++it) {
        const auto& still = OpenQtDialogs();
        if (std::find(still.begin(), still.end(), *it) != still.end())
            (*it)->reject();
    }
}

COpenDialogEntry::COpenDialogEntry(QDialog& dialog) : m_dialog(&dialog)
{
    OpenQtDialogs().push_back(m_dialog);
}

COpenDialogEntry::~COpenDialogEntry()
{
    std::erase(OpenQtDialogs(), m_dialog);
}

void SetDlgCtrlID(QWidget* control, int id)
{
    control->setProperty("quendra_ctrl_id", id);
}

int GetDlgCtrlID(const QWidget* control)
{
    return control != nullptr ? control->property("quendra_ctrl_id").toInt() : 0;
}

CDialog::CDialog(uint32_t templateId, QWidget* parent) : QDialog(parent), CWnd(this), m_templateId(templateId)
{
}

CDialog::~CDialog()
{
    Close();
}

void CDialog::EnsureControls()
{
    if (m_built)
        return;
    m_built = true;
    BuildControls();
    GiveLabelsTheirMnemonics(*this);
}

void GiveLabelsTheirMnemonics(QWidget& window)
{
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->buddy() != nullptr || label->textFormat() == Qt::RichText || !label->text().contains(u'&'))
            continue;
        // As a static text's mnemonic does: the next control of the tab order
        // that can take the focus. Qt shows a label's '&' only without one.
        for (QWidget* next = label->nextInFocusChain(); next != label && next != nullptr;
             next = next->nextInFocusChain()) {
            if (!window.isAncestorOf(next) || (next->focusPolicy() & Qt::TabFocus) == 0 || next->isHidden())
                continue;
            label->setBuddy(next);
            break;
        }
    }
}

void CDialog::Open()
{
    EnsureControls();
    CreateHandle(windowTitle().toStdString());
    OpenDialogs().push_back(this);
    m_open = true;
    m_result = IDCANCEL;
    // True leaves the focus to Qt: the first control of the focus chain.
    OnInitDialog();
}

void CDialog::Close()
{
    if (!m_open)
        return;
    m_open = false;
    auto& list = OpenDialogs();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    DestroyWindow();
}

intptr_t CDialog::DoModal()
{
    if (m_open)
        return -1;
    m_modal = true;
    m_ended = false;
    Open();
    // OnInitDialog may already have ended the dialog.
    if (!m_ended)
        exec();
    m_modal = false;
    Close();
    return m_result;
}

bool CDialog::CreateModeless()
{
    if (m_open)
        return false;
    m_modal = false;
    m_ended = false;
    Open();
    if (!m_ended)
        show();
    return true;
}

void CDialog::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
    if (m_modal) {
        QDialog::done(result);
    } else {
        hide();
        Close();
    }
}

bool CDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CDialog::OnOK()
{
    if (UpdateData(true))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

bool CDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return false;
    }
    return true;
}

void CDialog::AddControl(int id, QWidget* control)
{
    m_controls[id] = control;
    SetDlgCtrlID(control, id);
    if (auto* button = dynamic_cast<QAbstractButton*>(control)) {
        // A button pressed by its mnemonic leaves the focus in the field
        // being typed in; the command reads what the field shows.
        QObject::connect(button, &QAbstractButton::clicked, this, [this, id] {
            FinishTyping(window()->focusWidget());
            OnCommand(id, BN_CLICKED);
        });
    }
}

QWidget* CDialog::GetDlgItem(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

int CDialog::GetDlgCtrlID(const QWidget* control) const
{
    for (const auto& [id, widget] : m_controls) {
        if (widget == control)
            return id;
    }
    return 0;
}

std::string CDialog::GetDlgItemText(int id) const
{
    QWidget* control = GetDlgItem(id);
    if (auto* edit = dynamic_cast<QLineEdit*>(control))
        return edit->text().toStdString();
    if (auto* text = dynamic_cast<QPlainTextEdit*>(control))
        return text->toPlainText().toStdString();
    if (auto* combo = dynamic_cast<QComboBox*>(control))
        return combo->currentText().toStdString();
    if (auto* label = dynamic_cast<QLabel*>(control))
        return label->text().toStdString();
    if (auto* button = dynamic_cast<QAbstractButton*>(control))
        return button->text().toStdString();
    return {};
}

void CDialog::SetDlgItemText(int id, const std::string& value)
{
    QWidget* control = GetDlgItem(id);
    const QString text = QString::fromStdString(value);
    if (auto* edit = dynamic_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* plain = dynamic_cast<QPlainTextEdit*>(control))
        plain->setPlainText(text);
    else if (auto* combo = dynamic_cast<QComboBox*>(control); combo != nullptr && combo->isEditable())
        combo->setEditText(text);
    else if (auto* label = dynamic_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = dynamic_cast<QAbstractButton*>(control))
        button->setText(text);
}

void CDialog::AddRadioGroup(std::vector<int> ids)
{
    // Exclusive among themselves only, not with every radio button of the parent.
    auto* group = new QButtonGroup(this);
    for (int id : ids) {
        if (auto* button = dynamic_cast<QAbstractButton*>(GetDlgItem(id)))
            group->addButton(button);
    }
    m_radioGroups.push_back(std::move(ids));
}

const std::vector<int>* CDialog::FindRadioGroup(int firstId) const
{
    for (const auto& group : m_radioGroups) {
        if (!group.empty() && group.front() == firstId)
            return &group;
    }
    return nullptr;
}

bool CDialog::OnCommand(uint32_t id, uint32_t code)
{
    if (CWnd::OnCommand(id, code))
        return true;
    if (id == static_cast<uint32_t>(IDOK)) {
        OnOK();
        return true;
    }
    if (id == static_cast<uint32_t>(IDCANCEL)) {
        OnCancel();
        return true;
    }
    return false;
}

void CDialog::OnSysClose()
{
    OnCancel();
}

void CDialog::accept()
{
    FinishTyping(window()->focusWidget());
    OnOK();
}

void CDialog::reject()
{
    OnCancel();
}
