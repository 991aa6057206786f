// The Event Info and Options pages of the print sheet. Each page keeps its
// own copy of its check boxes, loaded from the settings when the page is
// made and stored back when the page is left or Print or Preview is pressed
// while it is active; it enables only what the chosen report format uses
// (a disabled box keeps its value and is still stored).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/PropertySheet.h"
#include "views/framework/PrintSettings.h"

// Event Info (dialog 378).
constexpr int IDC_PEI_START_TIME = 249;
constexpr int IDC_PEI_END_TIME = 160;
constexpr int IDC_PEI_DURATION = 131;
constexpr int IDC_PEI_LABEL = 109;
constexpr int IDC_PEI_KEYWORD = 130;
constexpr int IDC_PEI_CUSTOM_FIELDS = 608;
constexpr int IDC_PEI_SCHEDULED_BY = 111;
constexpr int IDC_PEI_NAMES = 118;
constexpr int IDC_PEI_NAMES_TOTAL = 639;
constexpr int IDC_PEI_PERSON_ONLY = 687;
constexpr int IDC_PEI_CONTACTS = 138;
constexpr int IDC_PEI_ADDRESS = 483;
constexpr int IDC_PEI_PHONE = 484;
constexpr int IDC_PEI_CONTACTS_TOTAL = 640;
constexpr int IDC_PEI_AGENDA = 121;
constexpr int IDC_PEI_PRIVATE = 254;
constexpr int IDC_PEI_LINK = 122;

// Options (dialog 379).
constexpr int IDC_PO_HEADERS = 256;
constexpr int IDC_PO_GRAY = 258;
constexpr int IDC_PO_FOOTER = 259;
constexpr int IDC_PO_SMALL_CALENDARS = 255;
constexpr int IDC_PO_WRAP = 257;
constexpr int IDC_PO_WEEKENDS = 260;
constexpr int IDC_PO_REDUCED_SPACING = 261;
constexpr int IDC_PO_TEXT_IN_LABEL_COLOR = 687;
constexpr int IDC_PO_BULLET_IN_LABEL_COLOR = 160;
constexpr int IDC_PO_EVENT_FONT = 401;
constexpr int IDC_PO_EDIT_HEADERS = 120;

// A page whose controls are check boxes bound to settings fields.
class CPrintCheckPage : public CPropertyPage {
public:
    struct Box {
        int id;
        const char* text;
        int32_t CPrintSettings::*field;
    };

    bool OnKillActive() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // The page's own value of a box (not yet in the settings).
    int GetValue(int id) const;

protected:
    CPrintCheckPage(uint32_t templateId, const std::string& title, CPrintSettings& settings, std::vector<Box> boxes);

    // Check boxes in a grid of columns, in table order; every box marks the
    // page modified when clicked.
    QWidget* MakeBox(const Box& box);
    bool IsChecked(int id) const;
    void Enable(int id, bool enable);
    // Reads the controls and writes the values into the settings.
    void Store();

    CPrintSettings& m_settings;

private:
    std::vector<Box> m_boxes;
    std::vector<int> m_values;
};

class CPrintEventInfoPage : public CPrintCheckPage {
public:
    explicit CPrintEventInfoPage(CPrintSettings& settings);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnCommand(uint32_t id, uint32_t code) override;

protected:
    void BuildControls() override;

private:
    bool IsDetailList() const { return m_settings.ReportKind == CPrintSettings::kDetailList; }
    void EnableNamesTotals();
    void EnableContactParts();
};

class CPrintOptionsPage : public CPrintCheckPage {
public:
    explicit CPrintOptionsPage(CPrintSettings& settings);

    bool OnSetActive() override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    // The EventFonts entry of a report format.
    static int EventFontIndex(int32_t reportKind);

protected:
    void BuildControls() override;

private:
    void ChooseEventFont();
    void EditHeaders();
};
