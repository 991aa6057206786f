// The Find dialog (CFindDlg) collects the criteria of one search: events of
// chosen names in a date range, contacts tested on one field, or events with
// contacts. It searches nothing itself; CFindEventsDialogRunner runs it for
// the schedule frame's find loop and turns its members into a FindQuery.
// CFindEventsResultsDlg says that nothing matched and offers a new find.
//
// The dialog keeps its choices in the settings sections "Find" and
// "FindContact"; the search-text combo keeps up to 20 earlier texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/EventSearch.h"
#include "model/DateTime.h"
#include "model/IDList.h"
#include "platform/ui/Dialog.h"

class CQuendraApp;
struct LabelListEntry;

enum FindDlgControl : int {
    IDC_FD_LABEL = 109,
    IDC_FD_KEYWORD = 108,
    IDC_FD_LABEL_LABEL = 182,
    IDC_FD_TEXT = 222,
    IDC_FD_DESCRIPTION = 229,
    IDC_FD_NOTES = 231,
    IDC_FD_CONTACT_TEXT = 329,
    IDC_FD_START_TIME = 344,
    IDC_FD_END_TIME = 345,
    IDC_FD_START_DATE = 346,
    IDC_FD_END_DATE = 347,
    IDC_FD_CATEGORY = 404,
    IDC_FD_MARKED = 421,
    IDC_FD_MODIFIED_COMPARE = 424,
    IDC_FD_CREATED_COMPARE = 425,
    IDC_FD_OWNED_COMPARE = 426,
    IDC_FD_MODIFIED_DATE = 427,
    IDC_FD_CREATED_DATE = 428,
    IDC_FD_FIELD = 429,
    IDC_FD_OWNED_DATE = 430,
    IDC_FD_FIELD_COMPARE = 432,
    IDC_FD_CATEGORY_LABEL = 564,
    IDC_FD_NAMES = 601,
    IDC_FD_OWNERS = 602,
    IDC_FD_MODIFIERS = 603,
    IDC_FD_CREATORS = 604,
    IDC_FD_CUSTOM_FIELDS = 621,
    IDC_FD_CONTACTS_GROUP = 645,
    IDC_FD_KIND = 648,
    IDC_FD_RESULTS_FOUND = 649,
    IDC_FD_RESULTS_CONTACTS = 650,
    IDC_FD_KIND_LABEL = 651,
    IDC_FD_RESULTS_LABEL = 652,
    IDC_FD_EVENTS_GROUP = 653,
    IDC_FD_TEXT_LABEL = 654,
    IDC_FD_NAMES_LABEL = 655,
    IDC_FD_RANGE_GROUP = 656,
    IDC_FD_SEARCH_IN_GROUP = 657,
    IDC_FD_START_LABEL = 658,
    IDC_FD_END_LABEL = 659,
    IDC_FD_KEYWORD_LABEL = 660,
    IDC_FD_FIELD_LABEL = 661,
    IDC_FD_CREATORS_LABEL = 662,
    IDC_FD_CREATED_LABEL = 663,
    IDC_FD_MODIFIED_LABEL = 664,
    IDC_FD_TIP = 665,
    IDC_FD_MODIFIERS_LABEL = 666,
    IDC_FD_OWNERS_LABEL = 667,
    IDC_FD_OWNED_LABEL = 668,
};

// The "Search Results" dialog's message.
constexpr int IDC_FR_MESSAGE = 486;
// The "New Find" button (it ends the dialog as IDCANCEL does).
constexpr int IDC_FR_NEW_FIND = 2;

// Contact field codes with operators of their own.
constexpr int32_t kFindFieldDate = 22;
constexpr int32_t kFindFieldNumber = 26;
constexpr int32_t kFindCompareInRange = 5;

// A calendar day typed as "mm/dd/yyyy".
struct FindDateText {
    int32_t month = 1;
    int32_t day = 1;
    int32_t year = 1900;
};
// Parses a date text: three "/"-separated parts of digits only (blanks
// around them allowed), month 1 to 12, day from 1 (a day past the month's
// end runs on into the next, as the calendar counts), a year of four digits
// from 1000. False for anything else.
bool ParseFindDateText(const std::string& text, FindDateText& date);
// A bound of a Number test: digits only, empty for 0. False for anything
// else (a sign, a decimal point, a blank).
bool ParseFindNumberText(const std::string& text, double& value);
// Midnight of the day, through the calendar (which moves day 31 of a
// shorter month on into the next).
int64_t FindDateToSeconds(const FindDateText& date);

class CFindDlg : public CDialog {
public:
    CFindDlg(CQuendraApp& app, QWidget* parent = nullptr);
    ~CFindDlg() override;

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    // The criteria as the search takes them (after IDOK).
    FindQuery MakeQuery() const;

    int m_kind = 0;  // 0 events, 1 contacts, 2 events with contacts
    int m_resultsTarget = 0;  // kind 2: 0 found events list, 1 contacts list
    int m_searchDescription = 0;
    int m_searchNotes = 0;
    int m_searchCustomFields = 0;
    CDateTime m_end{int64_t{0}};
    CDateTime m_start{int64_t{0}};
    std::string m_searchText;
    int m_labelIndex = 0;
    int m_keywordIndex = 0;
    int32_t m_keywordID = 0;
    int32_t m_labelID = 0;
    CDateTime m_ownedDate;
    CDateTime m_createdDate;
    CDateTime m_modifiedDate;
    int m_markedOnly = 0;
    std::string m_contactText;
    int m_categoryIndex = -1;
    int m_fieldCode = -1;
    int m_ownedCompare = -1;
    int m_createdCompare = -1;
    int m_modifiedCompare = -1;
    int m_fieldCompare = -1;
    FindDateText m_from;
    FindDateText m_to;
    double m_fromNumber = 0;
    double m_toNumber = 0;
    int32_t m_categoryID = 0;
    CIDList m_names;
    CIDList m_owners;
    CIDList m_allOwners;
    CIDList m_creators;
    CIDList m_modifiers;
    bool m_textOperatorsShown = true;

protected:
    void BuildControls() override;

private:
    // Shows and hides the groups for the kind; opening keeps the general tip
    // for kind 2.
    void ApplyKindLayout(int kind, bool opening);
    void LoadTextOperators();
    void LoadNumberOperators();
    void OnFieldChanged();
    void EnableDateTest(int compareId, int dateId);
    bool PickNames(int mode, int caption, CIDList& names);
    // Checks and parses the contact text of a Date or Number test; false
    // (message shown) when it is not valid.
    bool ParseContactText();
    void StoreSettings();
    std::string SelectedText(int id) const;
    bool ContactsAvailable() const;

    CQuendraApp& m_app;
    std::vector<std::unique_ptr<LabelListEntry>> m_labelRecords;
};

class CFindEventsResultsDlg : public CDialog {
public:
    explicit CFindEventsResultsDlg(QWidget* parent = nullptr);
    bool OnInitDialog() override;

    std::string m_message;

protected:
    void BuildControls() override;
};

// One pass of the find loop: a fresh dialog preset by the frame.
class CFindEventsDialogRunner : public IFindEventsDialog {
public:
    CFindEventsDialogRunner(CQuendraApp& app, FindDialogPreset preset, QWidget* parent);
    bool Run(FindQuery& query) override;

private:
    CQuendraApp& m_app;
    FindDialogPreset m_preset;
    QWidget* m_parent;
};
