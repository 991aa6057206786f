// The contacts window's content: the list pane on the left, the record pane
// on the right and a splitter bar between them. The view keeps the current
// contact and turns the contacts document's hints into calls on the panes.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "contacts/ContactQuendraListCtrl.h"
#include "contacts/ContactRecordPane.h"
#include "platform/Document.h"

class CContact;
class CContactQuendraDoc;
class CContactsController;

// ---- splitter and pane arithmetic (metrics injected) ----

struct SplitterMetrics {
    int frame = 4;       // width of the splitter bar
    int scrollBar = 16;  // width of a vertical scroll bar
};
// The record pane's natural width.
constexpr int kRecordPaneWidth = 685;
constexpr int kMinListWidth = 125;
constexpr int kMinRecordSpace = 200;

// A stored position, or the default for a document without one (negative).
int SplitterPositionOrDefault(int32_t stored, const SplitterMetrics& metrics);
// In layout 0 a new client width gives the list what the record pane leaves,
// at least the minimum.
int SplitterPositionForWidth(int clientWidth, const SplitterMetrics& metrics);
// Where a drag to x stops: not left of the minimum, not nearer the right edge
// than the record space; never negative when the client is narrow.
int ClampSplitterDrag(int x, int clientWidth);

struct PaneRects {
    QRect list;    // empty when hidden
    QRect record;  // empty when hidden
};
// Layout 0 list and record, 1 record only, 2 list only.
PaneRects LayoutContactPanes(int layout, int splitter, const QSize& client, const SplitterMetrics& metrics);

// The record's name by the ContactShowName order: 0 "last, first middle",
// 1 "first middle last", 2 the company. Empty without a contact.
std::string ContactNameForOrder(const CContact* contact, int32_t order);

class CContactQuendraView : public QWidget, public CView, private IContactQuendraListCtrlHost, public IContactRecordHost {
public:
    // record: the record pane to use (tests); nullptr makes the editor pane.
    CContactQuendraView(IScheduleServer& service, CContactsController* controller, CContactQuendraDoc& document,
                  QWidget* parent = nullptr, IContactRecordPane* record = nullptr);
    ~CContactQuendraView() override;

    void InitialUpdate();
    // Runs call once the list's first load has been painted (at once when
    // it has been, or when the view has no document to load).
    void AfterListShown(std::function<void()> call);
    // Whether AfterListShown runs its call at once.
    bool IsListShown() const { return m_listShown || !m_initialised; }
    void OnUpdate(CView* sender, int64_t hint, CObject* hintObject) override;
    void SetLayout(int layout);
    int GetLayout() const { return m_layout; }
    int32_t GetCurrentContact() const override { return m_current; }
    // IContactRecordHost
    bool EnsureEditLock(bool resendPending) override;
    void ReleaseEditLockIfHeld() override;
    void AdoptContact(int32_t contactId) override;
    void OnRecordMarkChanged(bool marked) override;
    void ShowContact(int32_t contactId) override;
    void ShowRecordLayout() override;
    CContactQuendraListCtrl& ListPane() { return *m_list; }
    IContactRecordPane& RecordPane() { return *m_record; }
    void ShowFoundSet(const CIDList& ids);
    void SetViewFilter(int filter) { m_list->SetViewFilter(filter); }
    // Before the window closes: a pending edit ends with the Yes/No/Cancel
    // question, then the list's column order goes to the document. False:
    // the user stays in the edit (Cancel, a refused save); the window stays.
    bool PrepareClose();
    // Whether the record may be left, asking as when another record is
    // chosen; false keeps the edit and its typing.
    bool MayLeaveRecord();
    void SaveColumnOrder();
    static SplitterMetrics Metrics();

    // ---- current record and rights ----
    // The contact becomes current; its rights are read again.
    void SetCurrentContact(int32_t contactId);
    bool IsRecordEditable() const override { return m_editable; }
    bool IsRecordDeletable() const { return m_deletable; }
    bool HasNewContactRight() const override { return m_newContactRight; }
    bool HoldsEditLock() const { return m_editLock; }
    void UpdateNewContactRight();
    // The current contact's name by the ContactShowName order (a damaged
    // order reads as 0); empty with no current contact.
    std::string GetCurrentContactName() const;

    // ---- the server's edit lock ----
    // Whether the user may go on changing or deleting the contact; takes the
    // server's lock where there is a server to ask.
    bool LockForEditing(int32_t contactId, bool resendPending);
    // Whether the server released the lock; the view forgets it either way.
    bool ReleaseEditLock(int32_t contactId);
    // A locked record in edit for ten minutes or more is saved unasked.
    void CheckAutoSave();
    void CheckAutoSave(int64_t nowLocalSeconds);
    // The local time from which CheckAutoSave saves; nothing without the lock.
    std::optional<int64_t> AutoSaveDue() const;
    void RecheckEditRight();
    void OnConnectionLost();
    void OnConnectionChanged();
    void EndEditAsking();

    // ---- the frame's and the module's calls ----
    void FocusNewRecordIfNone();
    void ReloadCurrentRecord();
    void ApplyContactPreferences();
    // The Waiting For Server dialog until the current server has drained its
    // queue, the user stops it, or the window or the client goes.
    void WaitForServer();
    // Polls the current server, waits for it, then lets the user choose whose
    // contacts are shown.
    void SelectShownNames();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // IContactQuendraListCtrlHost
    bool GetShownContactIDs(CIDList& ids) override;
    bool GetShownOwners(CIDList& names, CIDList& privateOwners, bool& transfer) override;
    bool CanShowContact(const CContact& contact) override;
    bool MayTransferContactsOf(int32_t ownerID) override;
    int32_t CurrentUserNameID() override;
    bool IsServerConnected() override;
    int32_t CurrentContactID() override { return m_current; }
    void OnListMarkChanged(int32_t contactId, bool marked) override;
    void OnSortChanged(int column, bool ascending) override;
    void OnRowDoubleClick() override;
    void ShowError(uint32_t textID, uint32_t captionID) override;
    void OnTransferClicked() override;

    void LayoutPanes();
    void ScheduleInitialLoad();
    void ListShown();
    // The document, nullptr once the closing window dropped it.
    CContactQuendraDoc* Doc() const;
    int SplitterPosition() const;
    void OnContactChanged(int32_t contactId);
    // The record is editable and a page holds typing not yet saved.
    bool HasUnsavedChanges() const;
    void OnNamesRemoved(const CIDList& names);
    void OnPermissionChanged(int32_t slipId);
    void ForgetCurrentIfGone(int32_t contactId);
    void StoreContactMark(int32_t contactId, bool marked);
    bool IsCurrentServerConnected() const;

    IScheduleServer& m_service;
    CContactsController* m_controller;
    CContactQuendraListCtrl* m_list = nullptr;
    IContactRecordPane* m_record = nullptr;
    QWidget* m_recordWidget = nullptr;
    bool m_initialised = false;
    bool m_listShown = false;
    std::function<void()> m_afterListShown;
    int m_layout = 0;
    int32_t m_current = -1;
    bool m_dragging = false;
    bool m_editable = true;
    bool m_deletable = false;
    bool m_editLock = false;
    bool m_newContactRight = true;
};
