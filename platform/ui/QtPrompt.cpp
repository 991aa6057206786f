/*
 * Asks the user questions and shows progress and status texts. CQtPrompt is the entry: its modal
 * calls check the thread, pick an owner window, run a dialog and reduce the outcome to an answer
 * or a path. CPromptBox derives its icon, buttons and default from the style bits. The upgrade
 * dialog has no loop of its own and lets Qt process events on each call instead. Status texts are
 * kept by key, and the newest one shows.
 */
#include "platform/ui/QtPrompt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/Messages.h"
#include "platform/ui/StatusBar.h"
#include "res/StringTable.h"

namespace {

// The answer doubles as the button's control id, so the id of a click can go to EndDialog
// unchanged.
struct PromptButton {
    int answer;
    const char* label;
};

std::vector<PromptButton> ButtonsOf(uint32_t style)
{
    // Only the type bits count here. A type without a case gets a single OK, so the box can still
    // be answered.
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default:
        return {{IDOK, "OK"}};
    }
}

QStyle::StandardPixmap IconOf(uint32_t style, bool& any)
{
    any = true;
    switch (style & MB_ICONMASK) {
    case MB_ICONERROR:
        return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION:
        return QStyle::SP_MessageBoxQuestion;
    case MB_ICONWARNING:
        return QStyle::SP_MessageBoxWarning;
    case MB_ICONINFORMATION:
        return QStyle::SP_MessageBoxInformation;
    default:
        // The pixmap returned here is only a filler, as the return type has no empty value; the
        // caller must look at any before using it.
        any = false;
        return QStyle::SP_MessageBoxInformation;
    }
}

// Windows are built on the window thread only; a box built elsewhere is a
// caller's fault that Qt would turn into a crash or a hang at some later
// point, so it ends the program here, where it is plain.
void RequireWindowThread(const char* what)
{
    if (GetMessageQueue().IsDeliveringThread())
        return;
    std::fprintf(stderr, "%s built off the window thread\n", what);
    std::abort();
}

}  // namespace

CPromptBox::CPromptBox(const std::string& text, const std::string& caption, uint32_t style, QWidget* parent)
    : CDialog(0, parent), m_text(text), m_caption(caption), m_style(style)
{
}

void CPromptBox::BuildControls()
{
    setWindowTitle(QString::fromStdString(m_caption.empty() ? LoadStringResource(2) : m_caption));
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    bool hasIcon = false;
    const QStyle::StandardPixmap kind = IconOf(m_style, hasIcon);
    auto* icon = new QLabel(this);
    if (hasIcon) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(kind, nullptr, this).pixmap(size, size));
        top->addWidget(icon, 0, Qt::AlignTop);
    } else {
        icon->hide();
    }
    AddControl(IDC_PROMPT_ICON, icon);
    auto* text = new QLabel(QString::fromStdString(m_text), this);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // As wide as the text's longest given line, so that the breaks it was
    // given are not broken again in between; a line beyond 90 characters'
    // width wraps.
    const QFontMetrics metrics = text->fontMetrics();
    int widest = 0;
    for (const QString& line : text->text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // One average character is added as slack. With an average of 7 pixels the bounds are 280 and
    // 630: a longest line of 300 gives 307, one of 50 gives 280 and one of 1000 gives 630.
    text->setMinimumWidth(std::clamp(widest + metrics.averageCharWidth(), metrics.averageCharWidth() * 40,
                                     metrics.averageCharWidth() * 90));
    AddControl(IDC_PROMPT_TEXT, text);
    top->addWidget(text, 1);
    column->addLayout(top);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const int wanted = DefaultPromptAnswer(m_style);
    for (const PromptButton& kind : ButtonsOf(m_style)) {
        auto* button = new QPushButton(QString::fromUtf8(kind.label), this);
        button->setProperty("answer", kind.answer);
        // Qt turns this on for push buttons in a dialog, and the focused one then takes over as
        // default. Off, the default stays with the button the style asks for.
        button->setAutoDefault(false);
        if (kind.answer == wanted)
            button->setDefault(true);
        m_answers.push_back(kind.answer);
        AddControl(kind.answer, button);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
}

bool CPromptBox::OnInitDialog()
{
    // DefaultPromptAnswer is asked again, as in BuildControls, so the focus lands on the button
    // marked default. If no button has that id, the focus is left alone.
    if (auto* button = GetDlgItemAs<QPushButton>(DefaultPromptAnswer(m_style)))
        button->setFocus();
    return false;
}

// An OK box gives IDOK and a Yes/No/Cancel box IDCANCEL. Yes/No and Abort/Retry/Ignore have
// several answers and no Cancel, so they give 0 and Escape leaves them open. Before the controls
// are built the list is empty, which also gives 0.
int CPromptBox::GetEscapeAnswer() const
{
    // Escape answers Cancel where there is one, else the only button.
    if (std::find(m_answers.begin(), m_answers.end(), IDCANCEL) != m_answers.end())
        return IDCANCEL;
    return m_answers.size() == 1 ? m_answers.front() : 0;
}

bool CPromptBox::OnCommand(uint32_t id, uint32_t code)
{
    if (code == BN_CLICKED && std::find(m_answers.begin(), m_answers.end(), static_cast<int>(id)) != m_answers.end()) {
        EndDialog(static_cast<int>(id));
        return true;
    }
    return CDialog::OnCommand(id, code);
}

void CPromptBox::OnCancel()
{
    // Escape and the window's close button: nothing to do without an
    // escape answer, as the user must choose.
    if (const int escape = GetEscapeAnswer(); escape != 0)
        EndDialog(escape);
}

// Unlike OnCancel this ends the box even where GetEscapeAnswer is 0, as with Yes/No, so a close by
// the program does not wait for the user.
void CPromptBox::OnSysClose()
{
    // Closed by the program (close-all, shut-down): the question stays
    // unanswered.
    EndDialog(EscapePromptAnswer(m_style));
}

namespace {
// The window a prompt opens over. Palettes do not take activation, so a
// prompt raised from one may find no active window: it then belongs to a
// shown main window rather than to nobody (a window without an owner opens
// at the screen's corner).
QWidget* PromptOwner()
{
    // A modal window comes first: it blocks input to windows outside it, so a prompt owned by one
    // of those could open behind it.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("QMainWindow"))
            return top;
    return nullptr;
}
}  // namespace

CPromptBox* CreateMessageBox(const std::string& text, uint32_t style, const std::string& caption)
{
    RequireWindowThread("a message box");
    auto* box = new CPromptBox(text, caption, style, PromptOwner());
    // Building now fills m_answers, so the caller can read GetAnswers before the box is shown. The
    // caller must also delete the box.
    box->EnsureBuilt();
    return box;
}

int CQtPrompt::MessageBox(const std::string& text, const std::string& caption, uint32_t style, uint32_t)
{
    std::unique_ptr<CPromptBox> box(CreateMessageBox(text, style, caption));
    const intptr_t answer = box->DoModal();
    // Button answers are positive, so zero or a negative result means that the box ended without
    // one; the style's escape answer is reported instead.
    return answer > 0 ? static_cast<int>(answer) : EscapePromptAnswer(style);
}

// The choice dialog.

CSelectDBType::CSelectDBType(bool embedded, QWidget* parent) : CDialog(279, parent), m_embedded(embedded) {}

void CSelectDBType::BuildControls()
{
    setWindowTitle(QStringLiteral("Database Open Failed"));
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* text = new QLabel(QStringLiteral(
        "Quendra was unable to open the database.  If your Quendra Client was installed under a different User "
        "Account than this one, Exit now and run the Quendra Installer under this User Account and select "
        "\"Repair.\""), this);
    text->setWordWrap(true);
    AddControl(IDC_OPEN_FAILED_TEXT, text);
    texts->addWidget(text);
    auto* hint = new QLabel(QStringLiteral(
        "Otherwise, click \"Select existing\" to locate an existing database, or click \"Select empty\" to create "
        "a new, empty database.  Click \"Exit\" to exit the application."), this);
    hint->setWordWrap(true);
    AddControl(IDC_OPEN_FAILED_HINT, hint);
    texts->addWidget(hint);
    top->addLayout(texts, 1);
    column->addLayout(top);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const std::pair<int, const char*> kinds[] = {
        {IDC_SELECT_EXISTING, "&Select existing"}, {IDC_SELECT_EMPTY, "Select &empty"}, {IDCANCEL, "E&xit"}};
    for (const auto& [id, label] : kinds) {
        auto* button = new QPushButton(QString::fromUtf8(label), this);
        button->setAutoDefault(false);
        if (id == IDC_SELECT_EXISTING)
            button->setDefault(true);
        AddControl(id, button);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
}

bool CSelectDBType::OnInitDialog()
{
    CDialog::OnInitDialog();
    // BuildControls gives the label its default wording, so the replacement has to come after it.
    // Only this label changes; the hint about the buttons stays.
    if (m_embedded)
        SetDlgItemText(IDC_OPEN_FAILED_TEXT, LoadStringResource(268));
    return true;
}

bool CSelectDBType::OnCommand(uint32_t id, uint32_t code)
{
    if (code == BN_CLICKED && id == static_cast<uint32_t>(IDC_SELECT_EXISTING)) {
        EndDialog(IDSELECTEXISTING);
        return true;
    }
    if (code == BN_CLICKED && id == static_cast<uint32_t>(IDC_SELECT_EMPTY)) {
        EndDialog(IDSELECTEMPTY);
        return true;
    }
    return CDialog::OnCommand(id, code);
}

// The progress dialog.

CUpgradeDBDlg::CUpgradeDBDlg(const std::string& title, QWidget* parent) : CDialog(375, parent), m_title(title) {}

void CUpgradeDBDlg::BuildControls()
{
    setWindowTitle(QString::fromStdString(m_title));
    auto* column = new QVBoxLayout(this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    AddControl(IDC_UPGRADE_PROGRESS, m_progress);
    column->addWidget(m_progress);
    m_percent = new QLabel(this);
    AddControl(IDC_UPGRADE_PERCENT, m_percent);
    column->addWidget(m_percent);
    m_table = new QLabel(this);
    AddControl(IDC_UPGRADE_TABLE, m_table);
    column->addWidget(m_table);
    // Nothing to press: the upgrade ends the dialog itself.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
}

void CUpgradeDBDlg::Show()
{
    EnsureControls();
    // Modal to the application, so nothing else takes input while the data
    // changes underneath, though there is no modal loop of its own.
    setWindowModality(Qt::ApplicationModal);
    // The modality has to be set by now: on a visible window Qt applies a change of it only after
    // the window is hidden and shown again.
    CreateModeless();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CUpgradeDBDlg::Update(int percent, const std::string& percentText, const std::string& detailText)
{
    // Update may come before Show, and the three widget pointers are null until the controls are
    // built.
    EnsureControls();
    // Qt's bar ignores a value outside its range, so such values are pulled in: 104 shows as 100
    // and -3 as 0. The texts are shown as given.
    m_progress->setValue(std::clamp(percent, 0, 100));
    m_percent->setText(QString::fromStdString(percentText));
    m_table->setText(QString::fromStdString(detailText));
    // Repaint only: input stays queued until the upgrade is over.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CUpgradeDBDlg::Hide()
{
    // A repeated Hide, or one without a Show, ends nothing. The events processed afterwards let
    // the windows beneath repaint.
    if (IsOpen())
        EndDialog(IDOK);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The prompt.

int CQtPrompt::ChooseDatabase(bool embedded)
{
    RequireWindowThread("the database choice");
    CSelectDBType dialog(embedded, PromptOwner());
    const intptr_t result = dialog.DoModal();
    return result == IDSELECTEXISTING || result == IDSELECTEMPTY ? static_cast<int>(result) : IDCANCEL;
}

// Parts are read in pairs. "Text (*.txt;*.log)|*.txt;*.log||" splits into four: the first pair
// becomes "Text (*.txt *.log)", and the second, both empty, ends the loop. An empty filter splits
// into one empty part, which makes no pair; a last part without a partner is dropped likewise.
QStringList FileFilterToNameFilters(const std::string& filter)
{
    QStringList names;
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed();
        if (description.isEmpty() && patterns.isEmpty())
            break;  // the closing "||"
        // The description usually repeats its patterns in parentheses; Qt
        // reads the patterns from the last parentheses, so they go once.
        if (description.endsWith(QLatin1Char(')'))) {
            const qsizetype open = description.lastIndexOf(QLatin1Char('('));
            if (open >= 0)
                description = description.left(open).trimmed();
        }
        QStringList globs = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& glob : globs)
            glob = glob.trimmed();
        // "|*.db" has no description, and "(*.db)|*.db" loses its own above; both become "*.db
        // (*.db)", so the entry still has a name.
        if (description.isEmpty())
            description = globs.join(QLatin1Char(' '));
        names.append(description + QStringLiteral(" (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return names;
}

namespace {

// Runs a file dialog set up from the request; false when cancelled.
bool RunFileDialog(QFileDialog& dialog, const FileOpenRequest& request, std::string& path)
{
    if (!request.title.empty())
        dialog.setWindowTitle(QString::fromStdString(request.title));
    if (!request.initialDir.empty())
        dialog.setDirectory(QString::fromStdString(request.initialDir));
    const QStringList names = FileFilterToNameFilters(request.filter);
    if (!names.isEmpty())
        dialog.setNameFilters(names);
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    // Done after setDirectory: a name with a full path moves the dialog to that file's folder and
    // so overrides initialDir.
    if (!request.fileName.empty())
        dialog.selectFile(QString::fromStdString(request.fileName));
    const COpenDialogEntry open(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    // path is written only on success, so after a cancel the caller's value is unchanged. The file
    // modes set by the two callers allow one file, hence the first entry.
    path = chosen.front().toStdString();
    return true;
}

}  // namespace

bool CQtPrompt::ChooseFileToOpen(const FileOpenRequest& request, std::string& path)
{
    RequireWindowThread("a file dialog");
    QFileDialog dialog(PromptOwner());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts a typed name that does not exist, so without pathMustExist the caller
    // has to expect a path to no file.
    dialog.setFileMode(request.pathMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    return RunFileDialog(dialog, request, path);
}

bool CQtPrompt::ChooseFileToSave(const FileSaveRequest& request, std::string& path)
{
    RequireWindowThread("a file dialog");
    QFileDialog dialog(PromptOwner());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The option is the reverse of the request: overwritePrompt true clears it, and Qt asks before
    // an existing file is accepted.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    return RunFileDialog(dialog, request, path);
}

std::unique_ptr<IProgressPrompt> CQtPrompt::CreateProgress(const std::string& title)
{
    return std::make_unique<CUpgradeDBDlg>(title);
}

void CQtPrompt::SetStatusBar(CStatusBar* bar)
{
    m_statusBar = bar;
    // Texts set while there was no bar are kept, so a new bar shows the newest at once.
    ShowStatusText();
}

void CQtPrompt::SetStatusText(uint32_t key, const std::string* text)
{
    // Removing the old entry first keeps one text per key and moves a renewed key to the end.
    // After key 1 "Loading" and key 2 "Saving" the bar shows "Saving"; a null text for key 2
    // brings "Loading" back.
    std::erase_if(m_statusTexts, [key](const auto& entry) { return entry.first == key; });
    if (text != nullptr)
        m_statusTexts.emplace_back(key, *text);
    ShowStatusText();
}

void CQtPrompt::ShowStatusText()
{
    if (m_statusBar.isNull())
        return;
    if (m_statusTexts.empty()) {
        m_statusBar->SetText(nullptr);  // back to the bar's idle text
    } else {
        m_statusBar->SetText(&m_statusTexts.back().second);
    }
    // repaint draws at once, whereas update would wait for the event loop, which a caller busy on
    // this thread may not reach soon.
    m_statusBar->repaint();
}
