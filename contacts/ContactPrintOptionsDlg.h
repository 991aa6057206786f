// "Print Options" of the contacts window: which contacts, the layout, the
// contact and linked-event fields, the range of linked events, the font,
// the page headers and the first label's place. It edits its own copy of
// the print options; the caller copies them in before and out after Print
// (IDOK) or Preview.
#pragma once

#include "contacts/ContactPrintOptions.h"
#include "platform/ui/Dialog.h"

class QWidget;

namespace printoptsdlg {
constexpr int kCurrentRecord = 497;
constexpr int kAllRecords = 499;
constexpr int kFormat = 501;
constexpr int kMainAddress = 547;
constexpr int kAltAddress = 548;
constexpr int kPrivate = 254;
constexpr int kSalutation = 500;
constexpr int kCountry = 160;
constexpr int kNotes = 546;
constexpr int kNumber = 545;
constexpr int kInfo = 543;
constexpr int kCustomFields = 544;
constexpr int kStartTime = 249;
constexpr int kEndTime = 161;
constexpr int kLabel = 109;
constexpr int kKeyword = 130;
constexpr int kAgenda = 121;
constexpr int kContacts = 138;
constexpr int kDuration = 131;
constexpr int kScheduledBy = 111;
constexpr int kNames = 118;
constexpr int kHeaders = 256;
constexpr int kStartDate = 359;
constexpr int kEndDate = 360;
constexpr int kSelectFont = 506;
constexpr int kEditHeaders = 505;
constexpr int kPrintSetup = 391;
constexpr int kPreview = 508;
constexpr int kStartRow = 329;
constexpr int kStartColumn = 330;
}  // namespace printoptsdlg

// The end of the dialog that asks for a preview.
constexpr int IDPREVIEW_CONTACTS = printoptsdlg::kPreview;

class CContactPrintOptionsDlg : public ContactPrintOptions, public CDialog {
public:
    CContactPrintOptionsDlg(QWidget* parent, bool foundTabShown);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnCommand(uint32_t id, uint32_t code) override;
    void OnOK() override;

    // Enables the controls that the chosen format uses.
    void ApplyEnableRules();
    void OnFormatChanged();
    // The "to" date follows the "from" date when it would come before it.
    void OnDateChanged();
    void Preview();

protected:
    void BuildControls() override;

private:
    // Reads the controls and checks the detailed report's times; false
    // (after a message) when the dialog must stay.
    bool ReadAndCheck();
    void SelectFont();
    void EditHeaders();

    bool m_foundTab;
    bool m_updatingDates = false;
};
