// "Link/Unlink Contacts": the contacts linked to one event, chosen from those
// the user may see, with Add New (Quick Add) and the event's optional limits
// on how many contacts it takes.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "model/IDList.h"
#include "platform/ui/Dialog.h"

class CContactsController;
class IScheduleServer;
class QTreeWidget;
class QTreeWidgetItem;

constexpr int IDC_LC_CATEGORY = 404;
constexpr int IDC_LC_AVAILABLE = 138;
constexpr int IDC_LC_LINK = 406;
constexpr int IDC_LC_UNLINK = 405;
constexpr int IDC_LC_LINKED = 136;
constexpr int IDC_LC_ADDNEW = 566;
constexpr int IDC_LC_ADDRESS = 483;
constexpr int IDC_LC_PHONES = 484;
constexpr int IDC_LC_PROMPT = 550;
constexpr int IDC_LC_WARNING = 632;
constexpr int IDC_LC_LIMITS = 700;
constexpr int IDC_LC_MIN_LABEL = 701;
constexpr int IDC_LC_MIN = 702;
constexpr int IDC_LC_MAX_LABEL = 703;
constexpr int IDC_LC_MAX = 704;

// One contact as the dialog shows it.
struct LINKED_CONTACT_INFO {
    int32_t contactId = 0;
    int32_t ownerId = 0;
    std::string fullName;
    std::string company;
    int32_t categoryId = 0;
};

class CLinkedContactsDlg : public CDialog {
public:
    // The ids of one list-row query at most.
    static constexpr size_t kBatchSize = 5001;

    CLinkedContactsDlg(IScheduleServer& service, CContactsController* controller, QWidget* parent = nullptr);

    // Before the run: the contacts offered and those linked now.
    void SetAvailableContacts(const CIDList& ids);
    void SetLinkedContacts(const CIDList& ids);

    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnCommand(uint32_t id, uint32_t code) override;

    // Set by the caller.
    bool readOnly = false;
    std::string caption;
    bool limitsEditableRequest = false;
    int32_t eventOwnerID = 0;
    // The event's limits: set before the run, read after it.
    int limitsOn = 0;
    int32_t maximum = 999;
    int32_t minimum = 0;

    // After OK: the linked contacts top to bottom, and whether the user
    // linked, unlinked, added or touched the limits.
    CIDList linkedIDs;
    bool changed = false;

    // How many list-row queries the available contacts took (for tests).
    int listQueries = 0;

protected:
    void BuildControls() override;

private:
    void FillLinkedList();
    void FillAvailableList();
    void OnCategoryChanged();
    void Link();
    void Unlink();
    void AddNew();
    void OnLimitsClicked();
    void OnLimitsEdited();
    void ShowContactInfo(QTreeWidgetItem* item);
    void EnableLimitControls(bool enable);
    bool CategoryShows(int32_t categoryId) const;
    int32_t SelectedCategory() const;
    void AddRow(QTreeWidget* list, int32_t contactId);
    // A message box with a stop icon and the application's name as caption.
    void Stop(const std::string& text);
    LINKED_CONTACT_INFO MakeInfo(const class CContact& contact) const;

    IScheduleServer& m_service;
    CContactsController* m_controller;
    QTreeWidget* m_available = nullptr;
    QTreeWidget* m_linked = nullptr;
    int m_categoryIndex = 0;
    std::string m_addressText;
    std::string m_phoneText;
    bool m_limitsEditable = false;
    // Every info shown in the dialog, by contact id; the sets below name them.
    std::map<int32_t, LINKED_CONTACT_INFO> m_infos;
    std::set<int32_t> m_availableIDs;
    std::set<int32_t> m_shownAvailableIDs;
    std::set<int32_t> m_linkedIDs;
    bool m_filling = false;
};

struct ContactLimits;
struct PartEdit;

// The dialog over the contacts the user may see (the contacts window's shown
// names, read from the state file while the window is closed), as the event
// editors' hook runs it.
PartEdit RunLinkedContactsDialog(CIDList& linked, ContactLimits* limits, bool readOnly);
