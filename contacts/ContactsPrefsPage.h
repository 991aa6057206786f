// The contacts page of the preferences: how names show in the record and
// the list, the title and notes fonts and colours, salutations, toolbar
// icons and the name on date stamps. Nothing is stored unless the page was
// shown and the sheet ends with OK.
#pragma once

#include <cstdint>

#include "platform/LogFont.h"
#include "platform/SystemInfo.h"
#include "platform/ui/PropertySheet.h"

class QPushButton;

constexpr int IDC_CP_SHOW_SALUTATION = 160;
constexpr int IDC_CP_SHOW_ICONS = 410;
constexpr int IDC_CP_RECORD_LAST = 415;
constexpr int IDC_CP_RECORD_FIRST = 416;
constexpr int IDC_CP_RECORD_COMPANY = 417;
constexpr int IDC_CP_TITLE_FONT = 418;
constexpr int IDC_CP_NOTES_FONT = 419;
constexpr int IDC_CP_LIST_LAST = 420;
constexpr int IDC_CP_LIST_FIRST = 421;
constexpr int IDC_CP_DATE_STAMP = 514;

class CContactQuendraPrefsPage : public CPropertyPage {
public:
    CContactQuendraPrefsPage();

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnKillActive() override;
    void OnOK() override;
    bool IsInitialised() const { return m_initialised; }

    int recordNameOrder = -1;
    int listNameOrder = -1;
    int showSalutation = 0;
    int nameOnDateStamp = 0;
    int showIcons = 0;
    LOGFONT titleFont{};
    LOGFONT notesFont{};
    COLORREF titleColor = 0;
    COLORREF notesColor = 0;

protected:
    void BuildControls() override;

private:
    void ChooseFont(int button);
    void ShowFontButton(int button);

    bool m_initialised = false;
};

// Installs the page as the preferences sheet's fifth.
void InstallContactsPrefsPage();
