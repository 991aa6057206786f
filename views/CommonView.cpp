#include "views/CommonView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "model/ServiceLookup.h"
#include "app/OwnerDrawControls.h"
#include "cache/ScheduleServer.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/PermissionSlip.h"
#include "model/Quendra.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/UserImpl.h"
#include "views/FrameMenus.h"
#include "views/framework/TextDisplay.h"
#include "views/framework/ViewDocHost.h"

namespace {

constexpr int kVirtualKeyControl = 17;
constexpr int kEscape = 27;
constexpr uint32_t kZoomCursor = 221;

// The current user's person name: the identity name, else the user name, on
// the current server. One reference for the caller, or nullptr.
CScheduleName* CurrentPersonName()
{
    return GetMyScheduleName();
}

}  // namespace

bool CGoodEventCondition::Test(const EventInstance& instance) const
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return false;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(instance.eventID));
    if (!event)
        return false;
    for (int32_t id : event->GetAttendees())
        if (m_names.Contains(id))
            return true;
    return false;
}

CCommonView::CCommonView(QWidget* parent) : CScheduleView(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    SetCommandHandler(ID_GO_TODAY, [this] { OnToday(); });
    for (uint32_t id : {ID_GO_FORWARD, ID_GO_BACK, ID_GO_TODAY, ID_VIEW_OPTIONS})
        SetUpdateHandler(id, [](CCmdUI& ui) { ui.Enable(true); });
}

CCommonView::~CCommonView() = default;

uint32_t CCommonView::ReloadMessage()
{
    static const uint32_t message = RegisterWindowMessage("CColumnView::msgReloadAll");
    return message;
}

void CCommonView::PostReload()
{
    if (PostMessage(GetSafeHwnd(), ReloadMessage(), 0, 0))
        ++m_pendingReloads;
}

LRESULT CCommonView::WindowProc(WindowMessage& message)
{
    if (message.message == ReloadMessage()) {
        // Another reload still queued does the work.
        if (--m_pendingReloads <= 0) {
            m_pendingReloads = 0;
            ReloadAll();
        }
        return 0;
    }
    if (message.message == WM_COMMAND) {
        OnCmdMsg(LOWORD(message.wParam), nullptr);
        return 0;
    }
    return CScheduleView::WindowProc(message);
}

void CCommonView::OnUpdate(CView*, int64_t hint, CObject* hintObject)
{
    const auto* object = dynamic_cast<const CDBDoc::Hint_objID*>(hintObject);
    const int32_t id = object == nullptr ? 0 : static_cast<int32_t>(object->objID);
    const auto* names = dynamic_cast<const CNamesList*>(hintObject);
    switch (hint) {
    case CViewDoc::hintReloadAll:
        PostReload();
        return;
    case 1:
        if (object != nullptr)
            OnEventAdded(id);
        return;
    case 2:
        if (object != nullptr)
            OnEventChanged(id);
        return;
    case 3:
        if (object != nullptr)
            OnEventDeleted(id);
        return;
    case 7:
    case 8:
    case 9:
        if (object != nullptr)
            OnPermissionsChanged(id);
        return;
    case 11:
        if (object != nullptr)
            OnContactChanged(id);
        return;
    case 20:
        if (object != nullptr)
            OnLabelChanged(id);
        return;
    case 23:
        if (object != nullptr)
            OnKeywordChanged(id);
        return;
    case 25:
    case 26:
    case 27:
        if (object != nullptr)
            OnAlarmChanged(id);
        return;
    case CViewDoc::hintNamesAdded:
        if (names != nullptr)
            OnNamesAdded(*names);
        return;
    case CViewDoc::hintNamesRemoved:
        if (names != nullptr)
            OnNamesRemoved(*names);
        return;
    case CViewDoc::hintNamesHidden:
        if (names != nullptr)
            OnNamesHidden(*names);
        return;
    case CViewDoc::hintNamesShown:
        if (names != nullptr)
            OnNamesShown(*names);
        return;
    default:
        return;
    }
}

void CCommonView::OnPermissionsChanged(int32_t slipID)
{
    IScheduleServer* service = CurrentScheduleServer();
    CViewDoc* document = GetViewDoc();
    if (service == nullptr || document == nullptr)
        return;
    TAutoPtr<CPermissionSlip> slip;
    slip.Reset(service->GetPermission(slipID));
    if (!slip)
        return;
    TAutoPtr<CScheduleName> person;
    person.Reset(CurrentPersonName());
    const CUser& owner = slip->GetOwner();
    int32_t ownerID = 0;
    const bool known = service->FindNameID(owner.GetName(), owner.GetServer(), ownerID);
    CNamesList names;
    document->GetViewNamesDoc().Enumerate(names);
    bool relevant = known && names.Contains(ownerID);
    if (!relevant && known) {
        TAutoPtr<CScheduleName> ownerName;
        ownerName.Reset(service->GetName(ownerID));
        if (ownerName && ownerName->IsGroup()) {
            CIDList members;
            service->GetGroupMemberIDs(ownerID, members);
            for (int32_t member : members)
                relevant = relevant || names.Contains(member);
        }
    }
    if (!relevant)
        relevant = std::string(owner.GetName()) == "Everyone";
    if (relevant && person)
        OnUserChanged(*person);
}

void CCommonView::OnContactChanged(int32_t contactID)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return;
    TAutoPtr<CContact> contact;
    contact.Reset(service->GetContact(contactID));
    if (!contact)
        return;
    const CIDList events = contact->LinkedEventIDs;
    for (int32_t id : events)
        OnEventChanged(id);
}

void CCommonView::SelectEvent(const EventInstance& instance)
{
    m_flags &= static_cast<uint8_t>(~kViewable);
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(service->GetEvent(instance.eventID));
    TAutoPtr<CScheduleName> person;
    person.Reset(CurrentPersonName());
    if (!event || !person)
        return;
    CUserImpl user(person.get());
    if (CanUserViewEvent(*event, user))
        m_flags |= kViewable;
}

void CCommonView::ClearSelection()
{
    m_flags &= static_cast<uint8_t>(~kViewable);
}

void CCommonView::TakeDroppedContacts(CIDList& contacts)
{
    for (int32_t id : m_droppedContacts)
        contacts.push_back(id);
    m_droppedContacts.clear();
}

void CCommonView::OnToday()
{
    CViewDoc* document = GetViewDoc();
    if (document == nullptr)
        return;
    const int64_t now = CDateTime().value;
    int64_t midnight = now - now % 86400;
    if (midnight > now)
        midnight -= 86400;
    if (document->GetViewDateDoc().GetDate().value != midnight)
        document->GetViewDateDoc().SetDate(CDateTime(midnight));
}

void CCommonView::OnInitialUpdate()
{
    CViewDoc* document = GetViewDoc();
    IViewDocHost* host = GetViewDocHost();
    if (document != nullptr && host != nullptr && host->AreAllServersLoggedIn() && host->IsLoginComplete())
        RequestShownEvents(document->GetViewNamesDoc());
}

void CCommonView::OnActivateView(bool activate)
{
    if (activate)
        UpdatePalettes();
}

void CCommonView::UpdatePalettes()
{
    CViewDoc* document = GetViewDoc();
    IScheduleViewHost* host = GetScheduleViewHost();
    if (document != nullptr && host != nullptr)
        host->AttachPalettes(*document);
}

CDateTime CCommonView::GetDocumentDate() const
{
    CViewDoc* document = GetViewDoc();
    return document == nullptr ? CDateTime(int64_t{0}) : document->GetViewDateDoc().GetDate();
}

void CCommonView::OnUserChanged(CScheduleName&)
{
    CViewDoc* document = GetViewDoc();
    IScheduleViewHost* host = GetScheduleViewHost();
    if (document != nullptr && host != nullptr)
        host->AttachReminders(*document);
}

// ---- keys and the zoom-click mode ------------------------------------------------

void CCommonView::EnterZoomClickMode()
{
    m_flags |= kZoomClick;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setEnabled(false);
    setCursor(Qt::CrossCursor);
    (void)kZoomCursor;
}

void CCommonView::LeaveZoomClickMode()
{
    m_flags &= static_cast<uint8_t>(~kZoomClick);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setEnabled(true);
    unsetCursor();
}

void CCommonView::OnKeyDown(int virtualKey)
{
    if (virtualKey == kVirtualKeyControl && !IsZoomClickMode())
        EnterZoomClickMode();
}

void CCommonView::OnKeyUp(int virtualKey)
{
    if (virtualKey == kVirtualKeyControl && IsZoomClickMode())
        LeaveZoomClickMode();
}

void CCommonView::OnKillFocus()
{
    if (IsZoomClickMode())
        LeaveZoomClickMode();
}

void CCommonView::OnChar(int character)
{
    if (character == kEscape && CWnd::GetCapture() == nullptr)
        ClearSelection();
}

void CCommonView::contextMenuEvent(QContextMenuEvent* event)
{
    auto* target = dynamic_cast<CCmdTarget*>(parentWidget());
    if (QWidget::mouseGrabber() != nullptr || IsZoomClickMode() || target == nullptr)
        return;
    IScheduleViewHost* host = GetScheduleViewHost();
    std::unique_ptr<QMenu> menu = MakeViewContextMenu(host != nullptr ? host->GetCommandRouter() : nullptr, *target);
    menu->exec(event->globalPos());
}

void CCommonView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        OnKeyDown(kVirtualKeyControl);
    else if (event->key() == Qt::Key_Escape)
        OnChar(kEscape);
    else
        QWidget::keyPressEvent(event);
}

void CCommonView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        OnKeyUp(kVirtualKeyControl);
    else
        QWidget::keyReleaseEvent(event);
}

void CCommonView::focusOutEvent(QFocusEvent* event)
{
    OnKillFocus();
    QWidget::focusOutEvent(event);
}
