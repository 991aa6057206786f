// The list pane of the contacts view: the Contacts and Found tabs over the
// contact list, with the Transfer link on the tab strip. It owns one
// CONTACT_INFO per contact and tab, fills the list from the cache in batches
// and keeps its rows in step with the contact changes the view passes on.
#pragma once

#include <QWidget>

#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "contacts/ContactListCtrl.h"
#include "model/IDList.h"

class CContact;
class IScheduleServer;
class QLabel;
class QTabBar;
struct CONTACTSLISTINFO;

// What the pane asks of and reports to its view.
class IContactQuendraListCtrlHost {
public:
    virtual ~IContactQuendraListCtrlHost() = default;
    // The contacts of the shown names the user may see; true when a shown
    // name grants the contacts-transfer right.
    virtual bool GetShownContactIDs(CIDList& ids) = 0;
    // The shown names and those of them whose private contacts the user may
    // see, for a list read in one pass over the names' rows; `transfer` as
    // GetShownContactIDs answers it. False from a host that gives ids only.
    virtual bool GetShownOwners(CIDList& names, CIDList& privateOwners, bool& transfer)
    {
        (void)names;
        (void)privateOwners;
        (void)transfer;
        return false;
    }
    // The user may see the contact (not deleted; private only with the right).
    virtual bool CanShowContact(const CContact& contact) = 0;
    // The current user's right to transfer the owner's contacts.
    virtual bool MayTransferContactsOf(int32_t ownerID) = 0;
    // The id of the current user's name (view filter 2).
    virtual int32_t CurrentUserNameID() = 0;
    virtual bool IsServerConnected() = 0;
    virtual int32_t CurrentContactID() = 0;
    // The selected contact (-1: none) is shown.
    virtual void ShowContact(int32_t contactId) = 0;
    virtual void OnListMarkChanged(int32_t contactId, bool marked) = 0;
    virtual void OnSortChanged(int column, bool ascending) = 0;
    virtual void OnRowDoubleClick() = 0;
    // A message box: text and caption string ids.
    virtual void ShowError(uint32_t textID, uint32_t captionID) = 0;
    virtual void OnTransferClicked() = 0;
    // Before a contact is dragged out: a pending record edit ends, asking.
    virtual void EndEditAsking() {}
};

// The Full Name column: "last, given" (order 0) or "given last".
std::string FormatContactFullName(const CONTACT_INFO& info, int32_t nameOrder);
void AppendContactFullName(const CONTACT_INFO& info, int32_t nameOrder, std::string& name);
void FillInfoFromListRow(IScheduleServer& service, const CONTACTSLISTINFO& row, CONTACT_INFO& info);
void FillInfoFromContact(IScheduleServer& service, const CContact& contact, CONTACT_INFO& info);

class CContactQuendraListCtrl : public QWidget, private IContactListHost {
public:
    enum Tab { kContactsTab = 0, kFoundTab = 1 };
    enum Filter { kAllContacts = 0, kMarkedContacts = 1, kMyContacts = 2 };
    // The ids of one list-row query at most.
    static constexpr size_t kBatchSize = 5001;

    CContactQuendraListCtrl(IScheduleServer& service, IContactQuendraListCtrlHost& host, QWidget* parent = nullptr);
    ~CContactQuendraListCtrl() override;

    CContactListCtrl& List() { return *m_list; }
    QTabBar& Tabs() { return *m_tabs; }
    QLabel& TransferLink() { return *m_transfer; }

    // The document's column order and sort; the pane is ready from here on.
    void ApplyDocumentLayout(const ContactColumnOrder& order, int sortColumn, bool ascending);
    ContactColumnOrder GetColumnOrder() const { return m_list->GetColumnOrder(); }
    void SetNameOrder(int32_t order);

    void LoadContactIDs();
    void FillList();
    void RefreshList(int32_t contactId);
    // Refills the shown tab and selects the view's current contact again.
    void RefreshKeepingRecord() { RefreshList(m_host.CurrentContactID()); }
    // The row icons and the name order of the preferences.
    void ApplyPreferences();
    void Reload(int32_t contactId);
    void InitialLoad();

    void ShowContactsTab();
    void ShowFoundTab();
    int GetShownTab() const { return m_shownTab; }
    bool IsContactsTabShown() const { return m_ready && m_shownTab == kContactsTab; }
    void ShowFoundContacts(const CIDList& ids);
    void SetViewFilter(int filter);
    int GetViewFilter() const { return m_filter; }

    bool AddContact(int32_t contactId);
    bool UpdateContact(int32_t contactId);
    void RemoveContact(int32_t contactId);
    void AddContactsOfOwners(const CIDList& names);
    void RemoveContactsOfOwners(const CIDList& ownerIDs);

    void SelectFirst();
    int32_t SelectNext() { return m_list->SelectNextRow(); }
    int32_t SelectPrevious() { return m_list->SelectPreviousRow(); }
    void ClearSelection() { m_list->ClearSelection(); }
    void SelectContact(int32_t contactId);
    void SetContactMarked(int32_t contactId, bool marked);
    int GetRowCount() const { return m_list->Model().Count(); }
    int GetRowNumber(int32_t contactId) const { return m_list->FindRowOf(contactId) + 1; }
    bool HasFocus() const;
    void CollectListedContactIDs(CIDList& ids, bool includePrivate);
    void CollectFoundContactIDs(CIDList& ids) const;
    void UpdateTransferLink();
    bool IsTransferAllowed() const { return m_transferAllowed; }
    // What dragging the contact's row carries; nullptr when it is gone.
    // A pending record edit ends first.
    std::unique_ptr<QMimeData> DragData(int32_t contactId) override;
    // The infos held per tab (tests).
    size_t InfoCount(int tab) const { return tab == kFoundTab ? m_found.size() : m_contacts.size(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Nodes keep their infos in place: the list's rows point at them.
    using InfoMap = std::unordered_map<int32_t, CONTACT_INFO>;

    // IContactListHost
    std::string FormatFullName(const CONTACT_INFO& info) const override;
    void AppendFullName(const CONTACT_INFO& info, std::string& name) const override;
    void NotifySelectionChanged(int32_t contactId) override;
    void OnMarkChanged(int32_t contactId, bool marked) override;
    void OnSortChanged(int column, bool ascending) override;
    void OnRowDoubleClick() override;

    void LayoutControls();
    void OnTabChanged(int index);
    InfoMap& ShownMap() { return m_shownTab == kFoundTab ? m_found : m_contacts; }
    // Reads the list rows of the ids into their infos; those the filter
    // passes go to `listed`. False when the store had none of them.
    bool ReadListRows(const std::set<uint32_t>& ids, InfoMap& map, std::vector<CContactListModel::Row>& listed);
    // Loads the shown names' contacts with their list rows in one pass
    // (false, nothing done, when the host gives ids only); those the filter
    // passes go to `listed` in the order the ids' load and fill give them.
    bool LoadShownContacts(std::vector<CContactListModel::Row>& listed);
    // Loads and fills the Contacts tab in one pass; false where the host
    // gives ids only.
    bool LoadAndFill();
    // Puts the gathered rows into the emptied list, then tells of failed reads.
    void ShowListed(const std::vector<CContactListModel::Row>& listed, int failed);
    // The same, appended to the list.
    void InsertListRows(const std::set<uint32_t>& ids, InfoMap& map);
    bool PassesFilter(bool marked, int32_t ownerID);
    // Leaves an emptied Found tab for the Contacts tab.
    void AfterRemoval();
    void SetShownTab(int tab);

    IScheduleServer& m_service;
    IContactQuendraListCtrlHost& m_host;
    bool m_ready = false;
    bool m_inserting = false;
    bool m_transferAllowed = false;
    QTabBar* m_tabs = nullptr;
    CContactListCtrl* m_list = nullptr;
    QLabel* m_transfer = nullptr;
    int m_shownTab = kContactsTab;
    int m_filter = kAllContacts;
    int32_t m_nameOrder = 0;
    InfoMap m_contacts;
    InfoMap m_found;
};
