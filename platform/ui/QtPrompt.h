// The prompts of the window layer: message boxes (QMessageBox), the
// "Database Open Failed" choice, the open-file dialog, the upgrade progress
// dialog and texts on the main status bar.
//
// All of them run on the window thread (the cache opens there at start-up,
// before any worker exists; AfxMessageBox hands a box from another thread
// over to it); they show modal loops and touch widgets, so a box or file
// dialog built on another thread ends the program. Every box is a CDialog,
// so it is in the open-dialog list, and close-all and shut-down close it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/Prompt.h"
#include "platform/ui/Dialog.h"

class QLabel;
class QProgressBar;
class CStatusBar;

// Control ids of a message box beside its buttons (whose ids are their answers).
constexpr int IDC_PROMPT_ICON = 20;
constexpr int IDC_PROMPT_TEXT = 0xFFFF;

// A message box: the icon and buttons of a style; ends with the answer of
// the button chosen (each button carries it in the property "answer" too).
// Escape and the close button answer Cancel where there is one, else the
// only button, else nothing; closed by the program (OnSysClose) it answers
// as an unanswered question (EscapePromptAnswer).
class CPromptBox : public CDialog {
public:
    // An empty caption gives the program's name.
    CPromptBox(const std::string& text, const std::string& caption, uint32_t style, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    bool OnCommand(uint32_t id, uint32_t code) override;
    void OnCancel() override;
    void OnSysClose() override;

    void EnsureBuilt() { EnsureControls(); }
    // The answers of the buttons, in their order on the box.
    const std::vector<int>& GetAnswers() const { return m_answers; }
    // What Escape answers; 0 when it does nothing.
    int GetEscapeAnswer() const;

protected:
    void BuildControls() override;

private:
    std::string m_text;
    std::string m_caption;
    uint32_t m_style;
    std::vector<int> m_answers;
};

// Control ids of the choice dialog.
constexpr int IDC_SELECT_EXISTING = 380;
constexpr int IDC_SELECT_EMPTY = 382;
constexpr int IDC_OPEN_FAILED_TEXT = 635;
constexpr int IDC_OPEN_FAILED_HINT = 612;

// Control ids of the progress dialog.
constexpr int IDC_UPGRADE_PROGRESS = 315;
constexpr int IDC_UPGRADE_PERCENT = 568;
constexpr int IDC_UPGRADE_TABLE = 569;

// "Database Open Failed": ends with IDSELECTEXISTING, IDSELECTEMPTY or
// IDCANCEL ("Exit", Escape or closing the window).
class CSelectDBType : public CDialog {
public:
    explicit CSelectDBType(bool embedded, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    bool OnCommand(uint32_t id, uint32_t code) override;

protected:
    void BuildControls() override;

private:
    bool m_embedded;
};

// The modeless progress dialog: a bar from 0 to 100 and two lines of text.
// While it shows, the other windows take no input.
class CUpgradeDBDlg : public CDialog, public IProgressPrompt {
public:
    explicit CUpgradeDBDlg(const std::string& title, QWidget* parent = nullptr);
    void Show() override;
    void Update(int percent, const std::string& percentText, const std::string& detailText) override;
    void Hide() override;

protected:
    void BuildControls() override;

private:
    std::string m_title;
    QProgressBar* m_progress = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_table = nullptr;
};

class CQtPrompt : public IPrompt {
public:
    int MessageBox(const std::string& text, const std::string& caption, uint32_t style, uint32_t helpId) override;
    int ChooseDatabase(bool embedded) override;
    bool ChooseFileToOpen(const FileOpenRequest& request, std::string& path) override;
    bool ChooseFileToSave(const FileSaveRequest& request, std::string& path) override;
    std::unique_ptr<IProgressPrompt> CreateProgress(const std::string& title) override;
    void SetStatusText(uint32_t key, const std::string* text) override;

    // The bar that SetStatusText writes to (not owned; it may go away on its
    // own). Without one, status texts are kept but not shown.
    void SetStatusBar(CStatusBar* bar);

private:
    void ShowStatusText();

    QPointer<CStatusBar> m_statusBar;
    // Texts by key, the newest last; the newest one shows.
    std::vector<std::pair<uint32_t, std::string>> m_statusTexts;
};

// Builds the box for a style without showing it; for the prompt and its
// tests. Window thread only.
CPromptBox* CreateMessageBox(const std::string& text, uint32_t style, const std::string& caption = {});

// A filter of the form "Description (*.a;*.b)|*.a;*.b|...||" as Qt name
// filters ("Description (*.a *.b)"), one per pair; an empty list for an empty
// filter.
QStringList FileFilterToNameFilters(const std::string& filter);
