// The two small dialogs that pick schedule names for the contacts window:
// Contact Selection (whose contacts it lists) and Owned By Filter (whose
// contacts a search looks at). Both refuse OK while nothing is chosen.
#pragma once

#include <cstdint>

#include "model/IDList.h"
#include "platform/ui/Dialog.h"

class CWnd;
class QComboBox;
class QListWidget;
class QListWidgetItem;

// Control ids of the dialogs.
constexpr int IDC_CS_NAMES = 136;
constexpr int IDC_CS_GROUP = 541;
constexpr int IDC_CS_SELECT_ALL = 538;
constexpr int IDC_CO_CANDIDATES = 148;
constexpr int IDC_CO_INCLUDED = 136;
constexpr int IDC_CO_INCLUDE = 139;
constexpr int IDC_CO_EXCLUDE = 141;
constexpr int IDC_CO_SELECT_ALL = 538;

// The Qt parent of a window of the window layer (nullptr for none).
QWidget* ParentWidget(CWnd* parent);

// "Contact Selection": tick the person names whose contacts are listed.
class CContactSelectDlg : public CDialog {
public:
    explicit CContactSelectDlg(CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    // Filled by the caller: the names on offer, and the names already shown;
    // the latter follows the ticks and is read after OK.
    CIDList offeredNames;
    CIDList chosenNames;

protected:
    void BuildControls() override;

private:
    void FillNames();
    void OnGroupChanged();
    void OnNameChecked(QListWidgetItem* item);
    void SelectAllNames();

    QComboBox* m_groups = nullptr;
    QListWidget* m_names = nullptr;
    int m_groupIndex = 0;
    bool m_filling = false;
};

// "Owned By Filter": move names between the candidates and the included box.
class CContactOwnerDlg : public CDialog {
public:
    explicit CContactOwnerDlg(CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    // Filled by the caller with its owners; after OK the included box's ids,
    // top to bottom.
    CIDList includedNames;
    // Filled by the caller with the names that may be chosen.
    CIDList offeredNames;

    void Include();
    void Exclude();
    void SelectAll();
    int GetLastFocusedBox() const { return m_lastFocused; }

protected:
    void BuildControls() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* m_candidates = nullptr;
    QListWidget* m_included = nullptr;
    int m_lastFocused = IDC_CO_CANDIDATES;
};

// Runs the Owned By Filter over owners (changed only on OK); true on OK.
bool EditContactOwners(CWnd* parent, CIDList& owners, const CIDList& offered);
