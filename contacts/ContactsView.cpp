/*
 * Keeps a contact list and a record pane side by side and in step around one current contact.
 * ShowContact sets m_current and drives the record pane, while changes made elsewhere reach
 * OnUpdate as hint numbers and become calls on the two panes. Splitter position, sort and column
 * order live in the document, so resizes and hints are ignored until InitialUpdate has read them,
 * and PrepareClose must run while the document is still attached. Contacts, names and permission
 * slips are fetched afresh for each question and held in a TAutoPtr for that call.
 */
#include "contacts/ContactsView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "contacts/ContactEditCtrl.h"
#include "contacts/ContactsController.h"
#include "contacts/ContactsDoc.h"
#include "contacts/TransferDlg.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/DBDoc.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleName.h"
#include "model/SequenceNumber.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "settings/Settings.h"

namespace {

// OnUpdate also derives cases 5 and 7 from these by adding or subtracting one, so changing a value
// moves its neighbour too.
constexpr int64_t kHintContactAdded = 1;
constexpr int64_t kHintContactChanged = 2;
constexpr int64_t kHintContactDeleted = 3;
constexpr int64_t kHintCategoryAdded = 4;
constexpr int64_t kHintCategoryDeleted = 6;
constexpr int64_t kHintCustomFieldChanged = 8;
// The Reconciled value that makes a changed contact count as deleted; CanShowContact tests the
// same 2 as a literal.
constexpr int16_t kReconcileDeleted = 2;

// Gives nullptr when there is no application object or it is of another type; callers then answer
// no, or 0 for an id.
CQuendraApp* ViewApp()
{
    return dynamic_cast<CQuendraApp*>(GetQuendraApp());
}

// The current identity's person name; one reference, or nullptr.
CScheduleName* CurrentPerson(CQuendraApp& app)
{
    // The server is the same either way; only the name falls back to userName when no identity
    // name is set.
    const IdentityInfo& identity = app.GetIdentity();
    const std::string acting = identity.identityName.empty() ? identity.userName : identity.identityName;
    return app.GetPersonName(identity.serverName, acting);
}

}  // namespace

// ---- arithmetic --------------------------------------------------------------------

int SplitterPositionOrDefault(int32_t stored, const SplitterMetrics& metrics)
{
    // Only negative values count as unset: with a frame of 4, -1 becomes 154, while a stored 0
    // stays 0.
    return stored < 0 ? metrics.frame + 150 : stored;
}

int SplitterPositionForWidth(int clientWidth, const SplitterMetrics& metrics)
{
    // With a frame of 4 and a scroll bar of 16, a client 1200 wide gives 1200 - 8 - 16 - 685 =
    // 491; one 800 wide would give 91 and is raised to 125.
    return std::max(kMinListWidth, clientWidth - 2 * metrics.frame - metrics.scrollBar - kRecordPaneWidth);
}

int ClampSplitterDrag(int x, int clientWidth)
{
    // The right-hand limit beats the list minimum. In a client 1000 wide, x 50 becomes 125 and x
    // 900 becomes 800; at 300 wide the result is 100, and at 150 wide the -50 is raised to 0.
    return std::max(0, std::min(std::max(x, kMinListWidth), clientWidth - kMinRecordSpace));
}

PaneRects LayoutContactPanes(int layout, int splitter, const QSize& client, const SplitterMetrics& metrics)
{
    // Both rectangles start null, and one that no case assigns stays null, which LayoutPanes takes
    // as the sign to hide that pane.
    PaneRects rects;
    const int width = client.width();
    const int height = client.height();
    switch (layout) {
    case 1:  // record only
        rects.record = QRect(0, 0, width, height);
        break;
    case 2:  // list only
        rects.list = QRect(0, 0, width, height);
        break;
    default: {
        // A stored position may exceed a client that has since shrunk. With width 600 and splitter
        // 700 the list takes all 600, the record starts at 600 and its width is 0, never negative.
        const int list = std::clamp(splitter, 0, width);
        rects.list = QRect(0, 0, list, height);
        const int left = std::min(width, list + metrics.frame);
        rects.record = QRect(left, 0, width - left, height);
        break;
    }
    }
    return rects;
}

// ---- view --------------------------------------------------------------------------

CContactsView::CContactsView(IScheduleServer& service, CContactsController* controller, CContactQuendraDoc& document,
                             QWidget* parent, IContactRecordPane* record)
    : QWidget(parent), m_service(service), m_controller(controller)
{
    setObjectName(QStringLiteral("client"));
    setAutoFillBackground(true);
    // The list pane calls back through this object as its host, and Qt deletes it with the view,
    // its parent.
    m_list = new CContactListPane(service, *this, this);
    if (record != nullptr) {
        // A supplied pane stays the caller's: m_recordWidget remains null, so LayoutPanes neither
        // shows nor places it.
        m_record = record;
    } else {
        auto* pane = new CContactQuendraEditCtrl(service, controller, *this, this);
        pane->SetContentSize(kRecordPaneWidth, 455);
        pane->MarkReady();
        m_record = pane;
        m_recordWidget = pane;
    }
    // The setting is stored data, so it is forced into the three known layouts.
    m_layout = std::clamp<int>(static_cast<int>(OptionsDwordSettings[idxContactShowDisplays]), 0, 2);
    m_list->SetNameOrder(static_cast<int32_t>(OptionsDwordSettings[idxContactShowNameList]));
    // Registration comes last, when both panes exist, because OnUpdate calls on them.
    document.AddView(this);
}

CContactsView::~CContactsView()
{
    // The document may already have dropped this view, so the link is tested before it is undone.
    if (CDocument* document = GetDocument())
        document->RemoveView(this);
    // Takes down a status message still showing under this view's key; the controller must
    // therefore outlive the view.
    ShowProgress(0);
}

SplitterMetrics CContactsView::Metrics()
{
    SplitterMetrics metrics;
    // Asked of the style on each call, so a change of style takes effect at the next layout; the
    // frame keeps its default.
    metrics.scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return metrics;
}

CContactQuendraDoc* CContactsView::Doc() const
{
    // The cast is unchecked and holds because the constructor attaches the view to a
    // CContactQuendraDoc.
    return static_cast<CContactQuendraDoc*>(GetDocument());
}

int CContactsView::SplitterPosition() const
{
    CContactQuendraDoc* document = Doc();
    if (document == nullptr)
        return SplitterPositionOrDefault(-1, Metrics());
    // A document without a position gets the default and keeps it.
    const int position = SplitterPositionOrDefault(document->GetSplitterPosition(), Metrics());
    // This write happens although the method is const, so a layout or a paint is enough to turn an
    // unset position into a stored one.
    document->SetSplitterPosition(position);
    return position;
}

void CContactsView::InitialUpdate()
{
    CContactQuendraDoc* document = Doc();
    if (document == nullptr)
        return;
    // From here on resizes and hints are acted on. Without a document the flag stays false and
    // they remain ignored.
    m_initialised = true;
    ContactColumnOrder order{};
    std::copy(document->GetColumnOrder().begin(), document->GetColumnOrder().end(), order.begin());
    // Columns and sort are handed over before InitialLoad, so the list has them when its contacts
    // are loaded.
    m_list->ApplyDocumentLayout(order, document->GetSortColumn(), document->GetSortDirection() != 0);
    LayoutPanes();
    m_list->InitialLoad();
}

void CContactsView::SetLayout(int layout)
{
    m_layout = std::clamp(layout, 0, 2);
    LayoutPanes();
    // The bar is painted by the view itself and only in layout 0, so a change of layout needs a
    // repaint to draw or remove it.
    update();
}

void CContactsView::LayoutPanes()
{
    const PaneRects rects = LayoutContactPanes(m_layout, SplitterPosition(), size(), Metrics());
    m_list->setVisible(!rects.list.isNull());
    m_list->setGeometry(rects.list);
    if (m_recordWidget != nullptr) {
        m_recordWidget->setVisible(!rects.record.isNull());
        m_recordWidget->setGeometry(rects.record);
    }
}

void CContactsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_initialised)
        return;
    // In layout 0 each resize replaces the position a drag left, giving the record pane its
    // natural width again; the other layouts leave the stored position alone.
    if (m_layout == 0 && Doc() != nullptr)
        Doc()->SetSplitterPosition(SplitterPositionForWidth(width(), Metrics()));
    LayoutPanes();
}

void CContactsView::paintEvent(QPaintEvent*)
{
    if (m_layout != 0)
        return;
    QPainter painter(this);
    const int x = SplitterPosition();
    const int w = Metrics().frame;
    // Fills the gap that LayoutContactPanes leaves between the panes. With a position of 154 and a
    // frame of 4, the light line falls on 154 and the shadow line on 157.
    painter.fillRect(QRect(x, 0, w, height()), palette().button());
    painter.setPen(palette().light().color());
    painter.drawLine(x, 0, x, height());
    painter.setPen(palette().shadow().color());
    painter.drawLine(x + w - 1, 0, x + w - 1, height());
}

void CContactsView::mousePressEvent(QMouseEvent* event)
{
    if (m_layout == 0 && event->button() == Qt::LeftButton) {
        // Qt keeps sending moves to the pressed widget until the release, even outside its bounds,
        // so this flag is enough to follow the drag.
        m_dragging = true;
        setCursor(Qt::SplitHCursor);
    }
}

void CContactsView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_layout == 0)
        setCursor(Qt::SplitHCursor);
    if (m_dragging) {
        // The position is stored on every move, so LayoutPanes and paintEvent, which both read it
        // from the document, follow the pointer live.
        if (Doc() != nullptr)
            Doc()->SetSplitterPosition(ClampSplitterDrag(event->position().toPoint().x(), width()));
        LayoutPanes();
        update();
    }
}

void CContactsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    // The release point is stored too, as it can differ from the last move reported.
    if (Doc() != nullptr)
        Doc()->SetSplitterPosition(ClampSplitterDrag(event->position().toPoint().x(), width()));
    LayoutPanes();
    update();
}

// ---- hints -------------------------------------------------------------------------

void CContactsView::OnUpdate(CView*, int64_t hint, CObject* hintObject)
{
    if (!m_initialised)
        return;
    // What the hint object is depends on the hint. A missing object or one of the wrong type gives
    // nullptr here, and the cases that need it then do nothing.
    const auto* id = dynamic_cast<const CDBDoc::Hint_objID*>(hintObject);
    const auto* names = dynamic_cast<const CContactQuendraDoc::CCQDifflist*>(hintObject);
    switch (hint) {
    case kHintContactAdded:
        if (id != nullptr && m_controller != nullptr) {
            // Only contacts of the shown names get a row.
            CIDList shown;
            m_controller->GetShownNames(shown);
            TAutoPtr<CContact> contact;
            contact.Reset(m_service.GetContact(static_cast<int32_t>(id->objID)));
            if (contact && contact->GetOwner() != nullptr && shown.Contains(contact->GetOwner()->GetID()))
                m_list->AddContact(static_cast<int32_t>(id->objID));
        }
        break;
    case kHintContactChanged:
        if (id != nullptr)
            OnContactChanged(static_cast<int32_t>(id->objID));
        break;
    case kHintContactDeleted:
        if (id != nullptr) {
            const auto contactId = static_cast<int32_t>(id->objID);
            // The row goes first, because ForgetCurrentIfGone selects the first row and must not
            // land on the deleted one.
            m_list->RemoveContact(contactId);
            ForgetCurrentIfGone(contactId);
        }
        break;
    case kHintCategoryAdded:
        m_record->RefreshCategories();
        break;
    // Hints 5 and 6 refresh the list as well, while an added category, 4, concerns only the record
    // pane.
    case kHintCategoryAdded + 1:
    case kHintCategoryDeleted:
        m_record->RefreshCategories();
        m_list->RefreshList(m_current);
        break;
    case kHintCustomFieldChanged - 1:
    case kHintCustomFieldChanged:
        m_record->RefreshCustomFields();
        break;
    case 10:
    case 11:
    case 12:
        // With no current contact there is no record to reload.
        if (m_current >= 0)
            m_record->ReloadRecord(m_current);
        break;
    case 16:
    case 17:
    case 18:
        // Rights changed: the shown set is read again.
        m_list->Reload(m_current);
        break;
    case CContactQuendraDoc::hintNamesAdded:
        if (names != nullptr) {
            m_list->AddContactsOfOwners(*names);
            // The new names' contacts may not be in the cache yet.
            if (m_controller != nullptr)
                m_controller->RequestContactSummary();
        }
        break;
    case CContactQuendraDoc::hintNamesRemoved:
        if (names != nullptr)
            OnNamesRemoved(*names);
        break;
    case CContactQuendraDoc::hintIdentityChanged:
        // Reset before the reload, so that ShowContact does not ignore a selection that happens to
        // have the old id.
        m_current = -1;
        m_record->ClearRecord();
        m_list->Reload(-1);
        break;
    default:
        break;
    }
}

void CContactsView::OnContactChanged(int32_t contactId)
{
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(contactId));
    if (!contact)
        return;
    // A contact can still be found in the cache after its deletion, so its state is tested as
    // well; one that is not found at all leaves the list unchanged.
    if (static_cast<int16_t>(contact->Reconciled) == kReconcileDeleted) {
        m_list->RemoveContact(contactId);
        ForgetCurrentIfGone(contactId);
        return;
    }
    m_list->UpdateContact(contactId);
    if (contactId == m_current)
        m_record->ReloadRecord(contactId);
}

void CContactsView::ForgetCurrentIfGone(int32_t contactId)
{
    if (contactId != m_current)
        return;
    m_record->ClearRecord();
    // Must precede SelectFirst: ShowContact compares the id it gets with m_current and would
    // otherwise work against the contact just removed.
    m_current = -1;
    m_list->SelectFirst();
}

void CContactsView::OnNamesRemoved(const CIDList& names)
{
    // Decided before the rows go, while m_current still names the contact that was on show. A
    // contact that can't be found counts as removed; one without an owner does not.
    bool reselect = false;
    if (m_current >= 0) {
        TAutoPtr<CContact> contact;
        contact.Reset(m_service.GetContact(m_current));
        reselect = !contact || (contact->GetOwner() != nullptr && names.Contains(contact->GetOwner()->GetID()));
    }
    m_list->RemoveContactsOfOwners(names);
    if (reselect)
        m_list->SelectFirst();
}

void CContactsView::ShowFoundSet(const CIDList& ids)
{
    m_list->ShowFoundContacts(ids);
}

void CContactsView::PrepareClose()
{
    const ContactColumnOrder order = m_list->GetColumnOrder();
    // The list and the document use separate array types, so the order is copied element by
    // element; without a document it is dropped.
    CContactQuendraDoc::ColumnOrder stored{};
    std::copy(order.begin(), order.end(), stored.begin());
    if (Doc() != nullptr)
        Doc()->SetColumnOrder(stored);
}

// ---- the list pane's calls -----------------------------------------------------------

bool CContactsView::GetShownContactIDs(CIDList& ids)
{
    return m_controller != nullptr && m_controller->GetShownContactIDs(ids, false, false);
}

bool CContactsView::CanShowContact(const CContact& contact)
{
    // States 2 and 4 hide a contact from everyone, before privacy is considered. After that a
    // public contact is shown, and a private one needs a permission slip that allows it; a missing
    // application, owner or slip means no.
    const int16_t state = static_cast<int16_t>(contact.Reconciled);
    if (state == 2 || state == 4)
        return false;
    if (!contact.Private)
        return true;
    CQuendraApp* app = ViewApp();
    if (app == nullptr || contact.GetOwner() == nullptr)
        return false;
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(app->GetMyPermissionSlip(*contact.GetOwner()));
    return slip && slip->CanViewPrivateContacts();
}

bool CContactsView::MayTransferContactsOf(int32_t ownerID)
{
    CQuendraApp* app = ViewApp();
    TAutoPtr<CScheduleName> owner;
    owner.Reset(m_service.GetName(ownerID));
    // A missing application or name refuses the transfer, as does a missing slip below.
    if (app == nullptr || !owner)
        return false;
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(app->GetMyPermissionSlip(*owner));
    return slip && slip->TestContactRight0x2000000();
}

int32_t CContactsView::CurrentUserNameID()
{
    CQuendraApp* app = ViewApp();
    if (app == nullptr)
        return 0;
    TAutoPtr<CScheduleName> me;
    // CurrentPerson hands over one reference, which the TAutoPtr takes charge of; 0 is returned
    // when no name is found.
    me.Reset(CurrentPerson(*app));
    return me ? me->GetID() : 0;
}

bool CContactsView::IsServerConnected()
{
    CQuendraApp* app = ViewApp();
    return app != nullptr && app->IsServerConnected(app->GetIdentity().serverName);
}

void CContactsView::ShowContact(int32_t contactId)
{
    // Selecting the current contact again does not reload it; code that needs fresh data calls
    // ReloadRecord instead.
    if (contactId == m_current)
        return;
    // Set before the pane is called, so that GetCurrentContact already gives the new id if it is
    // asked meanwhile.
    m_current = contactId;
    if (contactId < 0)
        m_record->ClearRecord();
    else
        m_record->ShowRecord(contactId);
}

// ---- record pane host -----------------------------------------------------------

bool CContactsView::EnsureEditLock(bool /*resendPending*/)
{
    // The server lock comes with the edit lock; until then every edit may proceed.
    return true;
}

void CContactsView::ReleaseEditLockIfHeld() {}

void CContactsView::AdoptContact(int32_t contactId)
{
    // Set first, so that a ShowContact call caused by the selection finds the same id and leaves
    // the record pane as it is.
    m_current = contactId;
    m_list->SelectContact(contactId);
}

void CContactsView::OnRecordMarkChanged(bool marked)
{
    if (m_current < 0)
        return;
    // This call can find the contact gone and reset m_current to -1, hence the second test before
    // the row is marked.
    OnListMarkChanged(m_current, marked);
    if (m_current >= 0)
        m_list->SetContactMarked(m_current, marked);
}

void CContactsView::ShowRecordLayout()
{
    // Layouts 0 and 1 already show the record, so only the list-only layout changes.
    if (m_layout == 2)
        SetLayout(0);
}

void CContactsView::OnListMarkChanged(int32_t contactId, bool marked)
{
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(contactId));
    // A contact that can no longer be fetched loses its row, and the record too if it was the
    // current one.
    if (!contact) {
        m_list->RemoveContact(contactId);
        ForgetCurrentIfGone(contactId);
        return;
    }
    m_service.SetContactMarked(*contact, marked);
}

void CContactsView::OnSortChanged(int column, bool ascending)
{
    // Stored as 1 or 0; InitialUpdate reads any non-zero value as ascending.
    if (Doc() != nullptr)
        Doc()->SetSortColumn(column, ascending ? 1 : 0);
}

void CContactsView::OnRowDoubleClick()
{
    if (m_layout == 2)
        SetLayout(0);
}

void CContactsView::ShowProgress(uint32_t stringID)
{
    if (m_controller == nullptr)
        return;
    // Each message has its own key, and 0 means none is up. The old message is withdrawn with a
    // null text before a new one is set, so at most one from this view shows; a stringID of 0 only
    // withdraws.
    if (m_progressKey != 0) {
        m_controller->SetStatusMessage(m_progressKey, nullptr);
        m_progressKey = 0;
    }
    if (stringID == 0)
        return;
    m_progressKey = NextSequenceNumber();
    const std::string text = LoadStringResource(stringID);
    m_controller->SetStatusMessage(m_progressKey, &text);
}

void CContactsView::ShowError(uint32_t textID, uint32_t)
{
    AfxMessageBox(LoadStringResource(textID), MB_OK | MB_ICONERROR);
}

void CContactsView::OnTransferClicked()
{
    // The listed contacts the user may see go to the name the dialog picks;
    // the list then shows what the owners hold now.
    CIDList ids;
    m_list->CollectListedContactIDs(ids, false);
    CWnd* parent = CWnd::FromWidget(window());
    // The list is refilled only when the dialog reports success.
    if (RunTransferContacts(parent, ids, m_current))
        m_list->FillList();
}
