// The prompts of the window layer: message boxes (QMessageBox), the
// "Database Open Failed" choice, the open-file dialog, the upgrade progress
// dialog and texts on the main status bar.
//
// All of them are called on the UI thread (the cache opens there at start-up,
// before any worker exists); they show modal loops and touch widgets, so a
// call from another thread is a caller's fault.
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

class QMessageBox;
class QLabel;
class QProgressBar;
class CStatusBar;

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
    int MessageBox(const std::string& text, uint32_t style, uint32_t helpId) override;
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

// Builds the box for a style without showing it (the buttons carry their
// answer ids in the property "answer"); for the prompt and its tests.
QMessageBox* CreateMessageBox(const std::string& text, uint32_t style);

// A filter of the form "Description (*.a;*.b)|*.a;*.b|...||" as Qt name
// filters ("Description (*.a *.b)"), one per pair; an empty list for an empty
// filter.
QStringList FileFilterToNameFilters(const std::string& filter);
