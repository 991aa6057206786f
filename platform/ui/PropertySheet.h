// Property sheets: pages (dialogs shown as tabs) under OK, Cancel and Apply.
// A page is built and initialised when it is first activated; a page can
// refuse to be left (OnKillActive, by default its data exchange) or to be
// activated (OnSetActive). Apply is enabled while a page is marked modified.
//
// OK: the active page must let go, then every page built so far, in page
// order, gets OnApply (by default its OnOK) and the sheet ends with IDOK.
// Apply: the same without ending, and the modified marks are cleared.
// Cancel: every page built gets OnCancel and the sheet ends with IDCANCEL.
// A sheet that needs another order overrides OnOK or OnApplyNow. A sheet made
// with PSH_NOAPPLYNOW has no Apply button.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class CPropertySheet;
class QDialogButtonBox;
class QHBoxLayout;
class QPushButton;
class QTabWidget;

constexpr int ID_APPLY_NOW = 0x3021;
// Sheet flag: no Apply button.
constexpr uint32_t PSH_NOAPPLYNOW = 0x0080;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(uint32_t templateId, const std::string& title = {});

    const std::string& GetTitle() const { return m_title; }
    CPropertySheet* GetSheet() const { return m_sheet; }
    bool IsBuilt() const { return m_created; }

    // Before the page shows; false keeps the page that was active.
    virtual bool OnSetActive();
    // Before another page shows or the sheet applies; false keeps this page.
    // Here: the data exchange from the controls.
    virtual bool OnKillActive();
    // Nothing here: a page stores its values in OnOK or OnApply.
    void OnOK() override;
    void OnCancel() override;
    // Here: OnOK, then true.
    virtual bool OnApply();

    void SetModified(bool changed = true);
    bool IsModified() const { return m_modified; }

private:
    friend class CPropertySheet;
    // Builds and initialises the page on first use.
    void Realize();

    std::string m_title;
    CPropertySheet* m_sheet = nullptr;
    bool m_created = false;
    bool m_modified = false;
};

class CPropertySheet : public CDialog {
public:
    explicit CPropertySheet(const std::string& caption, QWidget* parent = nullptr, int selectPage = 0);
    ~CPropertySheet() override;

    // Before the sheet's controls are built (PSH_NOAPPLYNOW).
    void SetSheetFlags(uint32_t flags) { m_sheetFlags = flags; }
    uint32_t GetSheetFlags() const { return m_sheetFlags; }

    // Pages are not owned and must outlive the sheet's run.
    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetActiveIndex() const { return m_active; }
    CPropertyPage* GetActivePage() const { return GetPage(m_active); }
    // Runs the same checks as a click on the tab; false when refused.
    bool SetActivePage(int index);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // The Apply button.
    virtual void OnApplyNow();
    bool OnCommand(uint32_t id, uint32_t code) override;

    // Enables Apply while some page is marked modified.
    void UpdateApplyButton();

protected:
    void BuildControls() override;
    // OnKillActive of the active page, then OnApply of every built page.
    bool ApplyPages();
    // The row of OK, Cancel (and Apply), once built.
    QHBoxLayout* GetButtonRow() const { return m_buttonRow; }

private:
    void OnTabChanged(int index);

    std::vector<CPropertyPage*> m_pages;
    QTabWidget* m_tabs = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    uint32_t m_sheetFlags = 0;
    int m_active = -1;
    int m_startPage;
    bool m_switching = false;
};
