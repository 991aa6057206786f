// The contacts window's content: the list pane on the left, the record pane
// on the right and a splitter bar between them. The view keeps the current
// contact and turns the contacts document's hints into calls on the panes.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

#include "contacts/ContactListPane.h"
#include "contacts/ContactRecordPane.h"
#include "platform/Document.h"

class CContactQuendraDoc;
class CContactsController;
class QTextEdit;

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

// Until the editor comes: the current contact's summary, read only.
class CContactSummaryPane : public QWidget, public IContactRecordPane {
public:
    CContactSummaryPane(IScheduleServer& service, QWidget* parent = nullptr);
    void ShowRecord(int32_t contactId) override;
    void ReloadRecord(int32_t contactId) override { ShowRecord(contactId); }
    void ClearRecord() override;
    bool CanLeaveRecord() override { return true; }
    void RefreshCategories() override {}
    void RefreshCustomFields() override {}
    std::string Text() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    IScheduleServer& m_service;
    QTextEdit* m_text = nullptr;
};

class CContactsView : public QWidget, public CView, private IContactListPaneHost, public IContactRecordHost {
public:
    // record: the record pane to use (tests); nullptr makes the summary pane.
    CContactsView(IScheduleServer& service, CContactsController* controller, CContactQuendraDoc& document,
                  QWidget* parent = nullptr, IContactRecordPane* record = nullptr);
    ~CContactsView() override;

    void InitialUpdate();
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
    CContactListPane& ListPane() { return *m_list; }
    void ShowFoundSet(const CIDList& ids);
    void SetViewFilter(int filter) { m_list->SetViewFilter(filter); }
    // The list's column order goes to the document before the window closes.
    void PrepareClose();
    static SplitterMetrics Metrics();

    // ---- for the view's commands (contacts/ContactsCommands.cpp) ----
    IContactRecordPane& RecordPane() { return *m_record; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // IContactListPaneHost
    bool GetShownContactIDs(CIDList& ids) override;
    bool CanShowContact(const CContact& contact) override;
    bool MayTransferContactsOf(int32_t ownerID) override;
    int32_t CurrentUserNameID() override;
    bool IsServerConnected() override;
    int32_t CurrentContactID() override { return m_current; }
    void OnListMarkChanged(int32_t contactId, bool marked) override;
    void OnSortChanged(int column, bool ascending) override;
    void OnRowDoubleClick() override;
    void ShowProgress(uint32_t stringID) override;
    void ShowError(uint32_t textID, uint32_t captionID) override;
    void OnTransferClicked() override;

    void LayoutPanes();
    // The document, nullptr once the closing window dropped it.
    CContactQuendraDoc* Doc() const;
    int SplitterPosition() const;
    void OnContactChanged(int32_t contactId);
    void OnNamesRemoved(const CIDList& names);
    void ForgetCurrentIfGone(int32_t contactId);

    IScheduleServer& m_service;
    CContactsController* m_controller;
    CContactListPane* m_list = nullptr;
    IContactRecordPane* m_record = nullptr;
    QWidget* m_recordWidget = nullptr;
    bool m_initialised = false;
    int m_layout = 0;
    int32_t m_current = -1;
    bool m_dragging = false;
    uint32_t m_progressKey = 0;
};
