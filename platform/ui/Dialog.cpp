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
#include <QTextDocument>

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

// The line breaks of a multi-line box's text as it was stored. The box shows
// every break alike and gives back LF, and a no-break space as a space; here
// the text is read from the document as it stands (a no-break space stays
// one), and each break the user left alone comes back as it came (CR LF, a
// bare CR or LF), so a colleague's text is not rewritten by a word typed into
// it. A break typed here is CR LF, the platform's own.
class StoredLineBreaks : public QObject {
public:
    static StoredLineBreaks& Of(QPlainTextEdit& box)
    {
        QTextDocument* document = box.document();
        // By name: without a meta-object of its own, a search by type would
        // match any child.
        auto* breaks = dynamic_cast<StoredLineBreaks*>(
            document->findChild<QObject*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly));
        return breaks != nullptr ? *breaks : *new StoredLineBreaks(document);
    }

    void Load(QPlainTextEdit& box, const std::string& value)
    {
        m_loading = true;
        box.setPlainText(QString::fromStdString(value));
        m_loading = false;
        m_shown = m_document->toRawText();
        // As the document splits the text: CR LF, a lone CR or a lone LF.
        m_breaks.clear();
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                m_breaks.push_back(kCrLf), ++i;
            else if (value[i] == '\r')
                m_breaks.push_back("\r");
            else if (value[i] == '\n')
                m_breaks.push_back("\n");
        }
        m_breaks.resize(CountBreaks(m_shown, 0, m_shown.size()), kCrLf);
    }

    std::string Text() const
    {
        const QString raw = m_document->toRawText();
        std::string text;
        size_t next = 0;
        qsizetype from = 0;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (!IsBreak(raw[i]))
                continue;
            text += QStringView(raw).mid(from, i - from).toString().toStdString();
            text += next < m_breaks.size() ? m_breaks[next] : kCrLf;
            ++next;
            from = i + 1;
        }
        return text + QStringView(raw).mid(from).toString().toStdString();
    }

private:
    static constexpr char kCrLf[] = "\r\n";
    static constexpr char kName[] = "quendraStoredLineBreaks";

    explicit StoredLineBreaks(QTextDocument* document) : QObject(document), m_document(document)
    {
        setObjectName(QString::fromLatin1(kName));
        m_shown = document->toRawText();
        m_breaks.assign(CountBreaks(m_shown, 0, m_shown.size()), kCrLf);
        QObject::connect(document, &QTextDocument::contentsChanged, this, [this] { Changed(); });
    }

    // A paragraph's end, or a line break within one (Shift+Enter).
    static bool IsBreak(QChar c) { return c == QChar::ParagraphSeparator || c == QChar::LineSeparator; }

    static size_t CountBreaks(const QString& text, qsizetype from, qsizetype to)
    {
        return static_cast<size_t>(std::count_if(text.begin() + from, text.begin() + to, IsBreak));
    }

    // One edit changed one stretch of the text: the breaks before it keep
    // their place, those it removed go, those it added are typed.
    void Changed()
    {
        if (m_loading)
            return;
        const QString now = m_document->toRawText();
        const qsizetype shorter = std::min(m_shown.size(), now.size());
        qsizetype head = 0;
        while (head < shorter && m_shown[head] == now[head])
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head && m_shown[m_shown.size() - 1 - tail] == now[now.size() - 1 - tail])
            ++tail;
        const size_t before = std::min(CountBreaks(m_shown, 0, head), m_breaks.size());
        const size_t removed = std::min(CountBreaks(m_shown, head, m_shown.size() - tail), m_breaks.size() - before);
        const size_t added = CountBreaks(now, head, now.size() - tail);
        const auto at = m_breaks.erase(m_breaks.begin() + static_cast<ptrdiff_t>(before),
                                       m_breaks.begin() + static_cast<ptrdiff_t>(before + removed));
        m_breaks.insert(at, added, kCrLf);
        m_shown = now;
    }

    QTextDocument* m_document;
    QString m_shown;
    std::vector<std::string> m_breaks;
    bool m_loading = false;
};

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
        return StoredLineBreaks::Of(*text).Text();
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
        StoredLineBreaks::Of(*plain).Load(*plain, value);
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
