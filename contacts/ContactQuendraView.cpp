/*
 * Joins a contact list, a record pane and a draggable splitter in one widget, and keeps all three
 * in step with the document and the contact cache. Notifications arrive through OnUpdate and are
 * turned into row changes, record reloads or a new current contact. A selection takes the path
 * ShowContact, SetCurrentContact, ShowRecord, where SetCurrentContact recomputes the edit and
 * delete rights and gives back a lock held on the previous contact. The view also tracks the
 * server's edit lock, whose flag drives the timed save. InitialUpdate has to run once before hints
 * and resizes have an effect, and the list is filled later, after the first paint.
 */
#include "contacts/ContactQuendraView.h"

#include <QApplication>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <ctime>
#include <functional>
#include <utility>

#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "contacts/ContactEditCtrl.h"
#include "contacts/ContactsController.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactsFrame.h"
#include "contacts/TransferDlg.h"
#include "model/DateTime.h"
#include "model/Helpers.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/DBDoc.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleName.h"
#include "model/SequenceNumber.h"
#include "platform/Prompt.h"
#include "platform/ui/MessageQueue.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "views/framework/ViewDocHost.h"

namespace {

// OnUpdate also matches unnamed codes by offset, such as kHintCategoryAdded + 1 for 5 and
// kHintCustomFieldChanged - 1 for 7, so changing one of these values moves its neighbours too.
constexpr int64_t kHintContactAdded = 1;
constexpr int64_t kHintContactChanged = 2;
constexpr int64_t kHintContactDeleted = 3;
constexpr int64_t kHintCategoryAdded = 4;
constexpr int64_t kHintCategoryDeleted = 6;
constexpr int64_t kHintCustomFieldChanged = 8;
constexpr int64_t kHintEventAdded = 10;
constexpr int64_t kHintEventDeleted = 12;
constexpr int64_t kHintSlipAdded = 16;
constexpr int64_t kHintSlipDeleted = 18;
// Values compared with a contact's Reconciled field after a cast to int16_t; LockForEditing also
// treats 0 as a contact with no change waiting to be sent.
constexpr int16_t kReconcileDeleted = 2;
constexpr int16_t kReconcileCreated = 3;
constexpr int16_t kReconcileFetchingLinks = 7;
// A record in edit this long under the server's lock is saved unasked.
constexpr int64_t kAutoSaveSeconds = 600;

constexpr uint32_t kNoUpdatedInfo = 33404;
constexpr uint32_t kNotOnServer = 33406;
constexpr uint32_t kNotLockedAnyMore = 33407;
constexpr uint32_t kNotLockedByYou = 33408;
constexpr uint32_t kLockedBy = 33412;
constexpr uint32_t kPermissionsChanged = 33377;
constexpr uint32_t kPermissionsChangedCaption = 33376;
constexpr uint32_t kLockErrorCaption = 33402;
constexpr uint32_t kUnlockErrorCaption = 33403;

CQuendraApp* ViewApp()
{
    // The cast gives nullptr when the application object is of another type, so callers test the
    // result before using it.
    return dynamic_cast<CQuendraApp*>(GetQuendraApp());
}

// The current identity's person name; one reference, or nullptr.
CScheduleName* CurrentPerson(CQuendraApp& app)
{
    const IdentityInfo& identity = app.GetIdentity();
    // An identity without a name of its own falls back to the user name, so the lookup still has a
    // person to search for.
    const std::string acting = identity.identityName.empty() ? identity.userName : identity.identityName;
    return app.GetPersonName(identity.serverName, acting);
}

std::string FormatWithName(uint32_t formatID, const std::string& name)
{
    std::string text;
    FormatStringResource(text, formatID, {name});
    return text;
}

}  // namespace

// Builds the display name for an order: 1 puts the first name first, 2 gives the company, and
// other values put the last name first. For Ann B Lee, order 1 gives "Ann B Lee" and order 0 gives
// "Lee, Ann B". A null contact gives an empty string.
std::string ContactNameForOrder(const CContact* contact, int32_t order)
{
    if (contact == nullptr)
        return {};
    const std::string& first = contact->FirstName;
    const std::string& middle = contact->MiddleInitial;
    const std::string& last = contact->LastName;
    std::string text;
    switch (order) {
    case 1:
        text = first + " " + middle;
        // The text already ends in a space here, so a second one is added only after a middle
        // initial; Ann and Lee without one give "Ann Lee".
        if (!middle.empty())
            text += " ";
        text += last;
        break;
    case 2:
        text = contact->CompanyName;
        break;
    default:
        text = last;
        // The comma needs something on both sides, so a contact with only a last name reads "Lee"
        // and not "Lee, ".
        if (!last.empty() && (!first.empty() || !middle.empty()))
            text += ", ";
        text += first;
        if (!first.empty())
            text += " ";
        text += middle;
        break;
    }
    return text;
}

// ---- arithmetic --------------------------------------------------------------------

int SplitterPositionOrDefault(int32_t stored, const SplitterMetrics& metrics)
{
    // A negative value means that no position is stored; 0 is a real position and is kept.
    return stored < 0 ? metrics.frame + 150 : stored;
}

int SplitterPositionForWidth(int clientWidth, const SplitterMetrics& metrics)
{
    // The list takes what is left after the record's fixed width, two frame widths and a scroll
    // bar. In a narrow window that remainder can fall below kMinListWidth, and the list then holds
    // its minimum at the record's expense.
    return std::max(kMinListWidth, clientWidth - 2 * metrics.frame - metrics.scrollBar - kRecordPaneWidth);
}

int ClampSplitterDrag(int x, int clientWidth)
{
    // The order of the limits decides who wins in a narrow window: the list's minimum is applied
    // first, then the record's reserved space overrides it, and the outer max stops the result
    // going below 0. std::clamp would not do, as its lower bound may not exceed its upper one.
    return std::max(0, std::min(std::max(x, kMinListWidth), clientWidth - kMinRecordSpace));
}

// Splits the client area for a layout. With splitter 300, frame 4 and a client of 1000 by 600, the
// list is 300 wide and the record starts at 304 with a width of 696. A pane the layout leaves out
// keeps its null rectangle, which LayoutPanes reads as hidden.
PaneRects LayoutContactPanes(int layout, int splitter, const QSize& client, const SplitterMetrics& metrics)
{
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
        // A stored splitter can be wider than the window. With 300 stored and a width of 200, the
        // list gets 200, the record's left edge is held at 200 and its width comes out as 0, not
        // negative.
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

CContactQuendraView::CContactQuendraView(IScheduleServer& service, CContactsController* controller, CContactQuendraDoc& document,
                             QWidget* parent, IContactRecordPane* record)
    : QWidget(parent), m_service(service), m_controller(controller)
{
    setObjectName(QStringLiteral("client"));
    setAutoFillBackground(true);
    m_list = new CContactQuendraListCtrl(service, *this, this);
    // A record pane passed in from outside is used only through its interface: m_recordWidget is
    // not set for it, so LayoutPanes neither places nor hides it.
    if (record != nullptr) {
        m_record = record;
    } else {
        auto* pane = new CContactQuendraEditCtrl(service, controller, *this, this);
        pane->SetContentSize(kRecordPaneWidth, 455);
        pane->MarkReady();
        m_record = pane;
        m_recordWidget = pane;
    }
    // The setting is pulled into 0 to 2, so an out-of-range number still gives one of the three
    // layouts.
    m_layout = std::clamp<int>(static_cast<int>(OptionsDwordSettings[idxContactShowDisplays]), 0, 2);
    m_list->SetNameOrder(static_cast<int32_t>(OptionsDwordSettings[idxContactShowNameList]));
    // Registration comes last, when both panes exist. Hints that arrive before InitialUpdate are
    // dropped by the m_initialised test in OnUpdate.
    document.AddView(this);
}

CContactQuendraView::~CContactQuendraView()
{
    // Unregistering keeps the document from notifying a destroyed view; the document pointer may
    // already be null at this point.
    if (CDocument* document = GetDocument())
        document->RemoveView(this);
}

SplitterMetrics CContactQuendraView::Metrics()
{
    SplitterMetrics metrics;
    // The scroll bar width is asked from the style at each call, so a change of style takes effect
    // at the next layout.
    metrics.scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return metrics;
}

CContactQuendraDoc* CContactQuendraView::Doc() const
{
    // The cast is unchecked and relies on the view being added only to a CContactQuendraDoc, as
    // the constructor does.
    return static_cast<CContactQuendraDoc*>(GetDocument());
}

int CContactQuendraView::SplitterPosition() const
{
    CContactQuendraDoc* document = Doc();
    if (document == nullptr)
        return SplitterPositionOrDefault(-1, Metrics());
    // A document without a position gets the default and keeps it.
    const int position = SplitterPositionOrDefault(document->GetSplitterPosition(), Metrics());
    // Although the method is const, it writes to the document, and painting reaches this line as
    // well as layout.
    document->SetSplitterPosition(position);
    return position;
}

void CContactQuendraView::InitialUpdate()
{
    CContactQuendraDoc* document = Doc();
    if (document == nullptr)
        return;
    UpdateNewContactRight();
    // From here on OnUpdate and resizeEvent do their work. Until then they return early, so
    // neither pane is touched before the document's layout is applied.
    m_initialised = true;
    m_record->MarkReady();
    ContactColumnOrder order{};
    // The document and the list have separate array types for the column order, so it is copied
    // element by element; the target needs room for every column the document stores.
    std::copy(document->GetColumnOrder().begin(), document->GetColumnOrder().end(), order.begin());
    m_list->ApplyDocumentLayout(order, document->GetSortColumn(), document->GetSortDirection() != 0);
    m_record->SetContentSize(kRecordPaneWidth, 455);
    LayoutPanes();
    // Loading is scheduled after the columns and the sort are set, so the rows arrive in a list
    // that already has its final order.
    ScheduleInitialLoad();
}

namespace {

// Runs its call once the watched window (or widget) has been painted for
// the first time (posted from its first expose or paint, whose painting and
// flush come before it), then goes.
class CAfterFirstPaint : public QObject {
public:
    CAfterFirstPaint(QObject* owner, QObject* watched, std::function<void()> call)
        : QObject(owner), m_call(std::move(call))
    {
        // The filter is a child of its owner and is destroyed with it, so an owner that goes
        // before the first paint takes the waiting call along.
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        // A native window reports its first appearance with Expose, which is also sent when it
        // becomes hidden, hence the isExposed test. A plain widget is recognised by its Paint
        // event.
        const bool painted = window != nullptr ? event->type() == QEvent::Expose && window->isExposed()
                                               : event->type() == QEvent::Paint;
        if (painted && m_call) {
            watched->removeEventFilter(this);
            // The timer's context is the owner and not this object, because deleteLater may remove
            // the filter before the timer fires. Moving the call out leaves m_call empty, so a
            // second event cannot post it again.
            QTimer::singleShot(0, parent(), std::exchange(m_call, {}));
            deleteLater();
        }
        // False lets the event go on to the watched object, which still has to paint itself.
        return false;
    }

private:
    std::function<void()> m_call;
};

}  // namespace

void CContactQuendraView::ScheduleInitialLoad()
{
    // The list loads after the window's first paint: the window shows at
    // once, however many contacts it then lists.
    auto load = [this] {
        m_list->InitialLoad();
        // A visible list reports itself shown after its own first paint. A hidden one, as in the
        // record-only layout, might never be painted, so ListShown is called directly and calls
        // waiting on it are not held up.
        QWidget* rows = m_list->List().viewport();
        if (rows->isVisible())
            new CAfterFirstPaint(this, rows, [this] { ListShown(); });
        else
            ListShown();
    };
    QWindow* handle = window()->windowHandle();
    // Waiting for an expose makes sense only for a window that is visible but not yet on screen.
    // Without a handle, or with the window hidden or already exposed, the load just goes through
    // the event loop.
    if (handle != nullptr && window()->isVisible() && !handle->isExposed())
        new CAfterFirstPaint(this, handle, load);
    else
        QTimer::singleShot(0, this, load);
}

// Runs the call at once when the list is already shown, otherwise keeps it for ListShown. There is
// room for one waiting call, so a later one replaces an earlier one.
void CContactQuendraView::AfterListShown(std::function<void()> call)
{
    if (IsListShown())
        call();
    else
        m_afterListShown = std::move(call);
}

void CContactQuendraView::ListShown()
{
    m_listShown = true;
    // The call is taken out of the member before it runs, so it runs once and may itself touch
    // m_afterListShown.
    if (auto call = std::exchange(m_afterListShown, {}))
        call();
}

void CContactQuendraView::SetLayout(int layout)
{
    // Layout 0 shows both panes, 1 the record and 2 the list. The choice is not written to the
    // settings here; ShowRecordLayout goes through the frame's command for that reason.
    m_layout = std::clamp(layout, 0, 2);
    LayoutPanes();
    update();
}

void CContactQuendraView::LayoutPanes()
{
    const PaneRects rects = LayoutContactPanes(m_layout, SplitterPosition(), size(), Metrics());
    // Visibility follows from the rectangles alone, so this method needs no knowledge of the
    // layout numbers.
    m_list->setVisible(!rects.list.isNull());
    m_list->setGeometry(rects.list);
    if (m_recordWidget != nullptr) {
        m_recordWidget->setVisible(!rects.record.isNull());
        m_recordWidget->setGeometry(rects.record);
    }
}

void CContactQuendraView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_initialised)
        return;
    // In the two-pane layout a resize computes the splitter anew from the width, which replaces a
    // dragged position. The other layouts leave the stored position as it is.
    if (m_layout == 0 && Doc() != nullptr)
        Doc()->SetSplitterPosition(SplitterPositionForWidth(width(), Metrics()));
    LayoutPanes();
}

void CContactQuendraView::paintEvent(QPaintEvent*)
{
    // Only the two-pane layout has a bar to draw. With the splitter at 300 and a frame of 4, the
    // fill covers 300 to 303, with the light line at 300 and the shadow line at 303.
    if (m_layout != 0)
        return;
    QPainter painter(this);
    const int x = SplitterPosition();
    const int w = Metrics().frame;
    painter.fillRect(QRect(x, 0, w, height()), palette().button());
    painter.setPen(palette().light().color());
    painter.drawLine(x, 0, x, height());
    painter.setPen(palette().shadow().color());
    painter.drawLine(x + w - 1, 0, x + w - 1, height());
}

void CContactQuendraView::mousePressEvent(QMouseEvent* event)
{
    if (m_layout == 0 && event->button() == Qt::LeftButton) {
        m_dragging = true;
        setCursor(Qt::SplitHCursor);
    }
}

void CContactQuendraView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_layout == 0)
        setCursor(Qt::SplitHCursor);
    if (m_dragging) {
        // The position travels through the document: the clamped value is stored there, and
        // LayoutPanes and paintEvent read it back through SplitterPosition. Without a document the
        // bar stays at its default.
        if (Doc() != nullptr)
            Doc()->SetSplitterPosition(ClampSplitterDrag(event->position().toPoint().x(), width()));
        LayoutPanes();
        update();
    }
}

void CContactQuendraView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release that did not follow a left press on the splitter must not move it.
    if (!m_dragging)
        return;
    m_dragging = false;
    if (Doc() != nullptr)
        Doc()->SetSplitterPosition(ClampSplitterDrag(event->position().toPoint().x(), width()));
    LayoutPanes();
    update();
}

// ---- hints -------------------------------------------------------------------------

void CContactQuendraView::OnUpdate(CView*, int64_t hint, CObject* hintObject)
{
    if (!m_initialised)
        return;
    // The hint object is tried as both types and the one that does not fit is null, so each case
    // below tests the pointer it uses. A hint with a missing or wrong object is ignored.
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
            // A contact without an owner cannot be matched to a shown name and gets no row by this
            // path.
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
            // The row goes first, so that when ForgetCurrentIfGone selects the first contact, the
            // deleted one is no longer in the list.
            m_list->RemoveContact(contactId);
            ForgetCurrentIfGone(contactId);
        }
        break;
    case kHintCategoryAdded:
        m_record->RefreshCategories();
        break;
    case kHintCategoryAdded + 1:
    case kHintCategoryDeleted:
        m_record->RefreshCategories();
        // These two hints can alter what the rows show, so the list is refreshed as well; a newly
        // added category needs only the record's choices.
        m_list->RefreshKeepingRecord();
        break;
    case kHintCustomFieldChanged - 1:
    case kHintCustomFieldChanged:
        m_record->RefreshCustomFields();
        break;
    case kHintEventAdded:
    case kHintEventAdded + 1:
    case kHintEventDeleted:
        // The linked events the record shows; unsaved changes are not overwritten.
        if (!HasUnsavedChanges())
            m_record->ReloadRecord(m_current);
        break;
    case kHintSlipAdded:
    case kHintSlipAdded + 1:
    case kHintSlipDeleted:
        if (id != nullptr)
            OnPermissionChanged(static_cast<int32_t>(id->objID));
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
        // The right to add contacts belongs to the identity, so it is refreshed even if the user
        // then keeps the current record.
        UpdateNewContactRight();
        // A pending edit ends on its own contact before the record goes; kept
        // (Cancel, a refused save), the record and its typing stay.
        if (!m_record->CanLeaveRecord()) {
            m_list->Reload(m_current);
            break;
        }
        SetCurrentContact(-1);
        m_list->Reload(-1);
        break;
    default:
        break;
    }
}

void CContactQuendraView::OnContactChanged(int32_t contactId)
{
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(contactId));
    if (!contact)
        return;
    // A contact marked as deleted can still be found in the cache, so it is handled here like a
    // deletion instead of having its row updated.
    if (static_cast<int16_t>(contact->Reconciled) == kReconcileDeleted) {
        m_list->RemoveContact(contactId);
        ForgetCurrentIfGone(contactId);
        return;
    }
    m_list->UpdateContact(contactId);
    // The user's typing stays; a change from elsewhere meets it at Save.
    if (contactId == m_current && !HasUnsavedChanges())
        m_record->ReloadRecord(contactId);
}

bool CContactQuendraView::HasUnsavedChanges() const
{
    // On a record without edit rights the pages' modified flags do not count, so reloads are free
    // to replace its contents.
    return m_editable && (m_record->IsPageModified(0) || m_record->IsPageModified(1));
}

void CContactQuendraView::ForgetCurrentIfGone(int32_t contactId)
{
    if (contactId != m_current)
        return;
    // The contact no longer exists, so the record is cleared without asking about unsaved changes.
    // SetCurrentContact then gives back a lock that may still be held, and the list offers another
    // contact.
    m_record->ClearRecord();
    SetCurrentContact(-1);
    m_list->SelectFirst();
}

void CContactQuendraView::OnNamesRemoved(const CIDList& names)
{
    bool reselect = false;
    if (m_current >= 0) {
        TAutoPtr<CContact> contact;
        contact.Reset(m_service.GetContact(m_current));
        // Decided before the rows are removed: the selection moves if the current contact is gone
        // from the cache or its owner is among the removed names. A contact without an owner stays
        // current.
        reselect = !contact || (contact->GetOwner() != nullptr && names.Contains(contact->GetOwner()->GetID()));
    }
    m_list->RemoveContactsOfOwners(names);
    if (reselect)
        m_list->SelectFirst();
}

// Applies a changed permission slip. It compares the shown names before and after the document
// rebuilds them, then either refreshes the rights on the current record or lets the record go.
void CContactQuendraView::OnPermissionChanged(int32_t slipId)
{
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(m_service.GetPermission(slipId));
    if (!slip)
        return;
    const CUser& owner = slip->GetOwner();
    int32_t ownerId = 0;
    // An owner that cannot be found is treated as id 0, which skips the group lookup below.
    if (!m_service.FindNameID(owner.GetName(), owner.GetServer(), ownerId))
        ownerId = 0;
    CIDList before;
    if (m_controller != nullptr)
        m_controller->GetShownNames(before);
    // A slip of someone not shown still matters if the owner is a group with a shown member, or is
    // "Everyone". Other slips end here, without rebuilding the names or disturbing the list.
    if (!before.Contains(ownerId)) {
        bool concerns = false;
        TAutoPtr<CScheduleName> name;
        if (ownerId != 0)
            name.Reset(m_service.GetName(ownerId));
        if (name && name->IsGroup()) {
            CIDList members;
            m_service.GetGroupMemberIDs(ownerId, members);
            for (const int32_t member : members)
                concerns = concerns || before.Contains(member);
        }
        if (!concerns && std::string(owner.GetName()) != "Everyone")
            return;
    }
    if (Doc() != nullptr)
        Doc()->RebuildShownNames();
    CIDList after;
    if (m_controller != nullptr)
        m_controller->GetShownNames(after);
    // Whether the record goes; an edit on it ends first, on its own contact.
    bool drop = false;
    if (after.Contains(ownerId) && m_current >= 0) {
        TAutoPtr<CContact> contact;
        contact.Reset(m_service.GetContact(m_current));
        const CScheduleName* contactOwner = contact ? contact->GetOwner() : nullptr;
        if (contactOwner != nullptr && before.Contains(contactOwner->GetID())) {
            // The current contact belongs to the slip's owner. If edit rights were lost, the edit
            // is cancelled before the rights are recomputed; if they were gained, the record is
            // shown again so it can be edited. Passing the same id to SetCurrentContact keeps a
            // held lock.
            if (contactOwner->GetUser() == owner) {
                if (m_editable && !slip->CanEditContacts()) {
                    m_record->CancelEdit();
                    SetCurrentContact(m_current);
                    m_record->ShowRecord(m_current);
                } else if (!m_editable && slip->CanEditContacts()) {
                    SetCurrentContact(m_current);
                    m_record->ShowRecord(m_current);
                }
            }
        } else {
            drop = true;
        }
    } else if (!after.Contains(ownerId)) {
        // The slip's owner is not among the shown names after the rebuild. This also covers a
        // group or "Everyone" slip whose owner is not itself listed, so the record is dropped
        // there too.
        drop = true;
    }
    // Search results were gathered under the earlier permissions, so the user is told and the list
    // goes back to the contacts tab.
    if (m_list->InfoCount(CContactQuendraListCtrl::kFoundTab) != 0) {
        CaptionedMessageBox(LoadStringResource(kPermissionsChanged), LoadStringResource(kPermissionsChangedCaption),
                            MB_OK | MB_ICONEXCLAMATION);
        m_list->ShowContactsTab();
        drop = true;
    }
    // Kept by the user (Cancel, a refused save), the edit stays on its contact.
    if (drop && m_record->CanLeaveRecord())
        SetCurrentContact(-1);
    m_list->Reload(m_current);
}

void CContactQuendraView::ShowFoundSet(const CIDList& ids)
{
    m_list->ShowFoundContacts(ids);
}

bool CContactQuendraView::PrepareClose()
{
    // The user can refuse to leave an unfinished edit. In that case false is returned and the
    // column order is not stored.
    if (!MayLeaveRecord())
        return false;
    SaveColumnOrder();
    return true;
}

bool CContactQuendraView::MayLeaveRecord()
{
    return m_record->CanLeaveRecord();
}

void CContactQuendraView::SaveColumnOrder()
{
    const ContactColumnOrder order = m_list->GetColumnOrder();
    CContactQuendraDoc::ColumnOrder stored{};
    std::copy(order.begin(), order.end(), stored.begin());
    if (Doc() != nullptr)
        Doc()->SetColumnOrder(stored);
}

// ---- the list pane's calls -----------------------------------------------------------

bool CContactQuendraView::GetShownContactIDs(CIDList& ids)
{
    return m_controller != nullptr && m_controller->GetShownContactIDs(ids, false, false);
}

bool CContactQuendraView::GetShownOwners(CIDList& names, CIDList& privateOwners, bool& transfer)
{
    if (m_controller == nullptr)
        return false;
    // Two answers leave this method: transfer takes the controller's result, while the return
    // value only says that there was a controller to ask. On false, the output arguments are
    // untouched.
    transfer = m_controller->GetShownOwners(names, privateOwners);
    return true;
}

bool CContactQuendraView::CanShowContact(const CContact& contact)
{
    const int16_t state = static_cast<int16_t>(contact.Reconciled);
    // Contacts in these two states are kept out of the list whatever their owner allows; 2 is the
    // deleted state that OnContactChanged also checks.
    if (state == 2 || state == 4)
        return false;
    // Only private contacts need the permission lookup. For those, a missing application, owner or
    // slip counts as a refusal.
    if (!contact.Private)
        return true;
    CQuendraApp* app = ViewApp();
    if (app == nullptr || contact.GetOwner() == nullptr)
        return false;
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(app->GetMyPermissionSlip(*contact.GetOwner()));
    return slip && slip->CanViewPrivateContacts();
}

bool CContactQuendraView::MayTransferContactsOf(int32_t ownerID)
{
    CQuendraApp* app = ViewApp();
    TAutoPtr<CScheduleName> owner;
    owner.Reset(m_service.GetName(ownerID));
    if (app == nullptr || !owner)
        return false;
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(app->GetMyPermissionSlip(*owner));
    // Without a slip the transfer is refused, unlike UpdateNewContactRight, where a missing slip
    // permits.
    return slip && slip->TestContactRight0x2000000();
}

int32_t CContactQuendraView::CurrentUserNameID()
{
    CQuendraApp* app = ViewApp();
    if (app == nullptr)
        return 0;
    TAutoPtr<CScheduleName> me;
    me.Reset(CurrentPerson(*app));
    // 0 stands for no known person, which callers have to tell apart from a real name id.
    return me ? me->GetID() : 0;
}

bool CContactQuendraView::IsServerConnected()
{
    CQuendraApp* app = ViewApp();
    // This asks about the identity's server, while IsCurrentServerConnected, used for locking,
    // asks about the application's server name. The two can differ.
    return app != nullptr && app->IsServerConnected(app->GetIdentity().serverName);
}

void CContactQuendraView::ShowContact(int32_t contactId)
{
    // The test for a real id lets a request for -1 through even when -1 is already current, so the
    // empty record can be shown again.
    if (m_current >= 0 && contactId == m_current)
        return;
    if (!m_record->CanLeaveRecord()) {
        // The user stayed with the edit, so the list's selection is put back on the contact the
        // record still shows.
        m_list->SelectContact(m_current);
        return;
    }
    SetCurrentContact(contactId);
    m_record->ShowRecord(contactId);
    if (m_current == -1)
        m_list->ClearSelection();
}

// ---- current record and rights ----------------------------------------------------

void CContactQuendraView::SetCurrentContact(int32_t contactId)
{
    // The lock belongs to the current contact: it goes back when another
    // contact becomes current.
    if (contactId != m_current)
        ReleaseEditLockIfHeld();
    // Must come after the release above, because ReleaseEditLockIfHeld unlocks whatever m_current
    // names at that moment.
    m_current = contactId;
    if (contactId == -1) {
        // -1 stands for an empty record for a new contact: it can be typed in, but there is
        // nothing to delete.
        m_editable = true;
        m_deletable = false;
        return;
    }
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(contactId));
    if (!contact) {
        // The id stays current although the contact is not in the cache; with both rights off,
        // nothing can be changed under it.
        m_editable = m_deletable = false;
        return;
    }
    const bool fetchingLinks = static_cast<int16_t>(contact->Reconciled) == kReconcileFetchingLinks;
    if (contact->GetOwner() != nullptr) {
        CQuendraApp* app = ViewApp();
        TAutoPtr<CPermissionSlip> slip;
        if (app != nullptr)
            slip.Reset(app->GetMyPermissionSlip(*contact->GetOwner()));
        // While a contact's links are being fetched it is not editable, whatever the slip says,
        // but it may still be deleted. No slip means neither right.
        m_editable = slip && slip->CanEditContacts() && !fetchingLinks;
        m_deletable = slip && slip->CanDeleteContacts();
    } else {
        // A contact without an owner has nobody whose permissions could limit it.
        m_deletable = true;
        m_editable = !fetchingLinks;
    }
}

void CContactQuendraView::UpdateNewContactRight()
{
    CQuendraApp* app = ViewApp();
    if (app == nullptr)
        return;
    TAutoPtr<CScheduleName> me;
    me.Reset(CurrentPerson(*app));
    TAutoPtr<CPermissionSlip> slip;
    if (me)
        slip.Reset(app->GetPermissionSlip(*me, *me));
    // The slip is the person's own for themselves. If the person or the slip cannot be found,
    // adding is allowed; without an application the earlier value stays.
    m_newContactRight = !slip || slip->CanAddContacts();
}

std::string CContactQuendraView::GetCurrentContactName() const
{
    if (m_current < 0)
        return {};
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(m_current));
    const auto order = static_cast<int32_t>(OptionsDwordSettings[idxContactShowName]);
    // A damaged order reads as the default rather than keeping another contact's name.
    return ContactNameForOrder(contact.get(), order >= 0 && order <= 2 ? order : 0);
}

void CContactQuendraView::AdoptContact(int32_t contactId)
{
    // Current first, selection second: a ShowContact for the same id then returns at its first
    // test and does not ask to leave the record.
    SetCurrentContact(contactId);
    m_list->SelectContact(contactId);
}

// ---- marks -------------------------------------------------------------------------

void CContactQuendraView::StoreContactMark(int32_t contactId, bool marked)
{
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(contactId));
    // A contact that vanished in the meantime cannot be marked, so its row is removed and the
    // record let go as with a deletion.
    if (!contact) {
        m_list->RemoveContact(contactId);
        ForgetCurrentIfGone(contactId);
        return;
    }
    m_service.SetContactMarked(*contact, marked);
}

void CContactQuendraView::OnListMarkChanged(int32_t contactId, bool marked)
{
    StoreContactMark(contactId, marked);
    if (contactId == m_current)
        m_record->SetMarked(marked);
}

void CContactQuendraView::OnRecordMarkChanged(bool marked)
{
    if (m_current < 0)
        return;
    StoreContactMark(m_current, marked);
    if (m_current >= 0)
        m_list->SetContactMarked(m_current, marked);
}

void CContactQuendraView::ShowRecordLayout()
{
    if (m_layout != 2)
        return;
    // The frame's List && Record command: the setting and the layout button
    // follow the view.
    if (const HWND frame = CWnd::HandleOfAncestor(this); frame != kNoWindow)
        SendMessage(frame, WM_COMMAND, contactcmd::kListAndRecord, 0);
    else
        SetLayout(0);
}

// ---- the server's edit lock --------------------------------------------------------

bool CContactQuendraView::IsCurrentServerConnected() const
{
    CQuendraApp* app = ViewApp();
    return app != nullptr && app->IsServerConnected(app->GetServerName());
}

bool CContactQuendraView::LockForEditing(int32_t contactId, bool resendPending)
{
    // True means that editing may begin, not that a lock is held. m_editLock is set only after the
    // server grants one, so offline edits and contacts in the created state are edited with the
    // flag false and are not saved by the timer.
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(contactId));
    if (!contact)
        return false;
    if (!IsCurrentServerConnected())
        return true;
    const auto state = static_cast<int16_t>(contact->Reconciled);
    if (state == kReconcileCreated)
        return true;
    if (m_controller == nullptr)
        return true;
    // While unsent changes are on their way to the server, editing is refused without a message.
    if (m_controller->IsSendingUnreconciled())
        return false;
    int32_t result = 0;
    std::string holder;
    if (m_controller->LockContact(*contact, result, holder)) {
        // The state was read before locking: a contact with a change still waiting sends it now
        // that the lock is held, if the caller asked for that.
        if (state != 0 && resendPending)
            contact->SendPendingChange();
        m_editLock = true;
        return true;
    }
    switch (result) {
    // A failure with code 0 does not block the user: the edit goes ahead without a lock.
    case 0:
        return true;
    case 1:
        CaptionedMessageBox(FormatWithName(kNoUpdatedInfo, contact->GetFullName()), LoadStringResource(kLockErrorCaption),
                            MB_OK | MB_ICONSTOP);
        break;
    case 1000:
        CaptionedMessageBox(FormatWithName(kLockedBy, holder), LoadStringResource(kLockErrorCaption), MB_OK | MB_ICONSTOP);
        break;
    case 4000:
        // Gone from the server: the local copy goes too, unless it holds
        // changes still to be sent.
        if (state == 0) {
            CaptionedMessageBox(FormatWithName(kNotOnServer, contact->GetFullName()),
                                LoadStringResource(kLockErrorCaption), MB_OK | MB_ICONSTOP);
            if (CQuendraApp* app = ViewApp())
                m_controller->DeleteContact(app->GetIdentity().serverName, *contact);
        }
        break;
    // Other codes refuse the edit without a message.
    default:
        break;
    }
    return false;
}

bool CContactQuendraView::ReleaseEditLock(int32_t contactId)
{
    // Cleared before anything can fail, so each way out leaves the view without the lock, even
    // when the contact is gone or the server objects.
    m_editLock = false;
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(contactId));
    if (!contact)
        return false;
    if (!IsCurrentServerConnected() || m_controller == nullptr)
        return true;
    int32_t result = 0;
    // As with locking, result 0 is not treated as an error.
    if (m_controller->UnlockContact(*contact, result) || result == 0)
        return true;
    uint32_t format = 0;
    switch (result) {
    case 2000: format = kNotLockedByYou; break;
    case 3000: format = kNotLockedAnyMore; break;
    case 4000: format = kNotOnServer; break;
    default: break;
    }
    CaptionedMessageBox(format != 0 ? FormatWithName(format, contact->GetFullName()) : std::string(),
                        LoadStringResource(kUnlockErrorCaption), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

bool CContactQuendraView::EnsureEditLock(bool resendPending)
{
    // An empty record has nothing on the server to lock, and a lock already held is not requested
    // again.
    if (m_current < 0 || m_editLock)
        return true;
    return LockForEditing(m_current, resendPending);
}

void CContactQuendraView::ReleaseEditLockIfHeld()
{
    if (m_editLock)
        ReleaseEditLock(m_current);
    m_editLock = false;
}

void CContactQuendraView::CheckAutoSave()
{
    // The clock is converted to local seconds because it is compared with the record's
    // LastEditTime, which has to be on the same scale.
    CheckAutoSave(UtcToLocalSeconds(static_cast<int64_t>(std::time(nullptr))));
}

void CContactQuendraView::CheckAutoSave(int64_t nowLocalSeconds)
{
    // With the last edit at 1000, a call at 1599 does nothing and one at 1600 ends the edit. The
    // false argument ends it without asking, where EndEditAsking passes true.
    if (m_editLock && nowLocalSeconds - m_record->LastEditTime() >= kAutoSaveSeconds)
        m_record->EndEdit(false);
}

std::optional<int64_t> CContactQuendraView::AutoSaveDue() const
{
    if (!m_editLock)
        return std::nullopt;
    // Gives the first moment at which CheckAutoSave would act, so a last edit at 1000 gives 1600.
    // Both must keep using the same limit.
    return m_record->LastEditTime() + kAutoSaveSeconds;
}

void CContactQuendraView::RecheckEditRight()
{
    // A held lock means an edit is under way, and its rights are not recomputed underneath it.
    if (m_editLock)
        return;
    const bool wasEditable = m_editable;
    SetCurrentContact(m_current);
    // The record is shown again only when editing has become possible; in other cases its contents
    // are left alone.
    if (!wasEditable && m_editable)
        m_record->ShowRecord(m_current);
}

void CContactQuendraView::OnConnectionLost()
{
    // Nothing can be sent now: the module gives the lock back after the next
    // connect, as the server may keep it.
    m_editLock = false;
    // An editable record is left as it is, with the user's typing. Only a read-only one is checked
    // again, since its rights may come out differently now.
    if (!m_editable) {
        SetCurrentContact(m_current);
        if (m_editable)
            m_record->ShowRecord(m_current);
    }
    m_list->UpdateTransferLink();
    m_record->UpdateWebLoginAvailability();
}

void CContactQuendraView::OnConnectionChanged()
{
    m_list->UpdateTransferLink();
    m_record->UpdateWebLoginAvailability();
}

void CContactQuendraView::EndEditAsking()
{
    m_record->EndEdit(true);
}

// ---- the frame's and the module's calls --------------------------------------------

void CContactQuendraView::FocusNewRecordIfNone()
{
    if (m_current == -1)
        m_record->FocusFirstField();
}

void CContactQuendraView::ReloadCurrentRecord()
{
    if (m_current >= 0) {
        TAutoPtr<CContact> contact;
        contact.Reset(m_service.GetContact(m_current));
        // After this m_current is -1, so the record and the list below both reload without a
        // contact.
        if (!contact)
            SetCurrentContact(-1);
    }
    // Typing on the record outlives the reload; only the list is brought up to date in that case.
    if (!HasUnsavedChanges())
        m_record->ReloadRecord(m_current);
    m_list->Reload(m_current);
}

void CContactQuendraView::ApplyContactPreferences()
{
    m_list->ApplyPreferences();
    m_record->ApplyFonts();
    // The zone may have changed.
    m_record->RefreshLinkedEvents();
}

void CContactQuendraView::WaitForServer()
{
    // The view may be destroyed while the wait runs. The callback therefore captures the guarded
    // pointer and not this, and callers have to make their own check afterwards.
    QPointer<CContactQuendraView> alive(this);
    CQuendraApp* app = CQuendraApp::Get();
    const std::set<std::string> servers{app != nullptr ? app->GetServerName() : std::string()};
    WaitForServerRequests(this, ServerWaitTexts::names, servers, [alive] { return alive.isNull(); });
}

void CContactQuendraView::SelectShownNames()
{
    CQuendraApp* app = ViewApp();
    if (app == nullptr)
        return;
    const std::string serverName = app->GetServerName();
    // The names are polled only when all servers are logged in. The wait further down comes before
    // the dialog, so that it can open on the answers.
    if (app->AreAllServersLoggedIn()) {
        if (CContactedServer* entry = app->FindContactedServer(serverName))
            if (CRemoteServer* server = entry->GetRemoteServer())
                server->Poll(TimeRange(), CIDList(), app->GetIdentity().userName, CIDList(), false, false, false,
                             false, app->GetMainWindowHandle());
    }
    QPointer<CContactQuendraView> alive(this);
    WaitForServer();
    // Tested before any member is used, because the view or its document may be gone after the
    // wait.
    if (alive.isNull() || Doc() == nullptr)
        return;
    Doc()->GetNamesDoc().Edit(CWnd::FromWidget(window()));
}

void CContactQuendraView::OnSortChanged(int column, bool ascending)
{
    if (Doc() != nullptr)
        Doc()->SetSortColumn(column, ascending ? 1 : 0);
}

void CContactQuendraView::OnRowDoubleClick()
{
    ShowRecordLayout();
}

void CContactQuendraView::ShowError(uint32_t textID, uint32_t captionID)
{
    CaptionedMessageBox(LoadStringResource(textID), LoadStringResource(captionID), MB_OK | MB_ICONERROR);
}

void CContactQuendraView::OnTransferClicked()
{
    // The listed contacts go to the name the dialog picks; the list then
    // shows what the owners hold now, and the server is asked for them.
    EndEditAsking();
    // The ids are collected after the edit has ended, so its outcome is settled before the
    // contacts change hands.
    CIDList ids;
    m_list->CollectListedContactIDs(ids, true);
    CWnd* parent = CWnd::FromWidget(window());
    // Leaving the dialog without a transfer changes nothing in the list, though the edit has
    // already ended by then.
    if (!RunTransferContacts(parent, ids, m_current))
        return;
    // A found set may list contacts by their former owners, so the view returns to the contacts
    // tab before reloading.
    if (m_list->InfoCount(CContactQuendraListCtrl::kFoundTab) != 0)
        m_list->ShowContactsTab();
    m_list->Reload(-1);
    if (m_controller != nullptr)
        m_controller->RequestContactSummary();
}
