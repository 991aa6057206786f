/*
 * Gives the calendar views their common behaviour: commands, keys, document updates, selection
 * rights, dropped contacts, the heading and the splitter. Commands and posted messages enter
 * through the registered handlers and WindowProc, while document changes enter through OnUpdate,
 * which turns a hint into one On... call that a concrete view can override. Several of those calls
 * end in OnEventChanged, so a changed contact, alarm, label or keyword is treated as a change of
 * the events that carry it. Work on one event first loads it together with the current user's
 * person name, then checks rights, then hands over to the main frame. The flags for a viewable
 * selection and for zoom-click mode share m_flags, so a change to one must leave the other's bit
 * alone.
 */
#include "views/CommonView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "model/QDStream.h"
#include "model/ServiceLookup.h"
#include "platform/Archive.h"
#include "app/EventOps.h"
#include "app/MainFrame.h"
#include "app/OwnerDrawControls.h"
#include "app/QuendraApp.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "platform/ui/Images.h"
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
#include "views/ViewOptions.h"
#include "views/framework/DrawHelpers.h"
#include "views/framework/TextDisplay.h"
#include "views/framework/ViewDocHost.h"

namespace {

constexpr int kVirtualKeyControl = 17;
constexpr int kEscape = 27;
constexpr uint32_t kZoomCursor = 221;
constexpr uint32_t kCommonIconOneName = 290;
constexpr uint32_t kCommonIconSeveralNames = 289;
constexpr uint32_t kStringNoContactLinkRight = 33309;
constexpr uint32_t kStringContactLinked = 33313;
constexpr uint32_t kStringNoViewRight = 33296;
constexpr uint32_t kStringNoViewPrivate = 33297;
constexpr COLORREF kCommonHeadingBackground = MakeColorRef(233, 234, 253);

// The current user's person name: the identity name, else the user name, on
// the current server. One reference for the caller, or nullptr.
CScheduleName* CurrentPersonName()
{
    return GetMyScheduleName();
}

// The event and the current user's person name; false when either does not
// load.
bool LoadCommonEventAndPerson(int32_t eventID, TAutoPtr<CScheduleEvent>& event, TAutoPtr<CScheduleName>& person)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return false;
    // Both loads run before either is tested, so after a false answer one of the two may still be
    // filled. Callers use them only after true.
    event.Reset(service->GetEvent(eventID));
    person.Reset(CurrentPersonName());
    return event && person;
}


}  // namespace

// The line height in pixels: in MM_TEXT one logical unit is one pixel, so the metrics need no
// conversion. A font with tmHeight 16 and tmExternalLeading 1 gives 17.
int32_t FontLineHeight(const CFont& font)
{
    CConversionDC conversion(MM_TEXT, 0, 0);
    conversion.DC().SelectObject(font);
    TEXTMETRIC tm;
    conversion.DC().GetTextMetrics(&tm);
    return tm.tmHeight + tm.tmExternalLeading;
}

// An event passes as soon as one attendee's id is in m_names. An empty m_names, an event without
// attendees and an event that does not load all fail the test.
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

// A slip, when there is one, decides alone; ownEvent counts only without a slip. The right is
// tested before the duplicate, so a user who may not edit gets kRefused even for a contact that is
// linked already.
ContactLinkCheck CheckContactLink(CScheduleEvent& event, const CPermissionSlip* slip, bool ownEvent,
                                  int32_t contactID)
{
    if (slip != nullptr ? !slip->CanEditEventContacts() : !ownEvent)
        return ContactLinkCheck::kRefused;
    // The event keeps linked and newly added contacts in two lists; finding the contact in either
    // one makes it a duplicate.
    if (event.GetLinkedContacts().Contains(contactID) ||
        event.GetAddedContacts().Contains(contactID))
        return ContactLinkCheck::kAlreadyLinked;
    return ContactLinkCheck::kAllowed;
}

CCommonView::CCommonView(QWidget* parent) : CScheduleView(parent)
{
    // Strong focus lets the view take the keyboard by click and by Tab. Without focus the Ctrl and
    // Escape handling below would get no key events.
    setFocusPolicy(Qt::StrongFocus);
    SetCommandHandler(ID_GO_TODAY, [this] { OnToday(); });
    // These commands are enabled whatever the view's state. Of the four only ID_GO_TODAY has its
    // handler set here; the others get theirs in RegisterViewCommands.
    for (uint32_t id : {ID_GO_FORWARD, ID_GO_BACK, ID_GO_TODAY, ID_VIEW_OPTIONS})
        SetUpdateHandler(id, [](CCmdUI& ui) { ui.Enable(true); });
}

CCommonView::~CCommonView() = default;

void CCommonView::RegisterViewCommands(std::function<void()> back, std::function<void()> forward, int optionsPage)
{
    SetCommandHandler(ID_GO_BACK, std::move(back));
    SetCommandHandler(ID_GO_FORWARD, std::move(forward));
    // ShowOptions reads this when the command runs. A negative page makes the options command do
    // nothing.
    m_optionsPage = optionsPage;
    SetCommandHandler(ID_VIEW_OPTIONS, [this] { ShowOptions(); });
}

// Zoom levels run from 1 to 6: zooming in is disabled at 6, zooming out and the default at 1. The
// level is asked for again at each update, so the callbacks must stay usable as long as the view
// keeps its handlers.
void CCommonView::RegisterZoomLevelCommands(std::function<int32_t()> level, std::function<void(int32_t)> setLevel,
                                            std::function<std::string()> paneText)
{
    SetCommandHandler(ID_ZOOM_IN, [this] { ZoomIn(); });
    // level is copied into three update handlers, so it must not be moved here. setLevel and
    // paneText have one user each and can be moved.
    SetUpdateHandler(ID_ZOOM_IN, [level](CCmdUI& ui) { ui.Enable(level() < 6); });
    SetCommandHandler(ID_ZOOM_OUT, [this] { ZoomOut(); });
    SetUpdateHandler(ID_ZOOM_OUT, [level](CCmdUI& ui) { ui.Enable(level() > 1); });
    SetCommandHandler(ID_ZOOM_DEFAULT, [setLevel = std::move(setLevel)] { setLevel(1); });
    SetUpdateHandler(ID_ZOOM_DEFAULT, [level](CCmdUI& ui) { ui.Enable(level() > 1); });
    SetUpdateHandler(ID_STATUS_ZOOM, [paneText = std::move(paneText)](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetText(paneText());
    });
}

// Wraps a step of the date document as a command handler. The document is looked up when the
// command runs, not when the handler is made, so the view may register it before it has a
// document. The result holds this and must not outlive the view.
std::function<void()> CCommonView::DateStep(void (CDateDoc::*step)())
{
    return [this, step] {
        if (CViewDoc* document = GetViewDoc())
            (document->GetViewDateDoc().*step)();
    };
}

void CCommonView::ShowOptions()
{
    CViewDoc* document = GetViewDoc();
    if (document != nullptr && m_optionsPage >= 0)
        ShowViewOptions(*document, m_optionsPage, this);
}

// The id is registered at the first call and kept. The posting side and WindowProc must both take
// it from here, or the queued reloads would not be recognized.
uint32_t CCommonView::ReloadMessage()
{
    static const uint32_t message = RegisterWindowMessage("CColumnView::msgReloadAll");
    return message;
}

// A reload is counted only when its message was really queued. Counting a failed post would leave
// m_pendingReloads one too high, and WindowProc would then keep waiting for a message that does
// not come.
void CCommonView::PostReload()
{
    if (PostMessage(GetSafeHwnd(), ReloadMessage(), 0, 0))
        ++m_pendingReloads;
}

// Merges a burst of reload requests into one. After three calls of PostReload the count is 3; the
// first two messages lower it to 2 and 1 and do nothing, the third reaches 0 and runs ReloadAll.
LRESULT CCommonView::WindowProc(WindowMessage& message)
{
    if (message.message == ReloadMessage()) {
        // Another reload still queued does the work.
        if (--m_pendingReloads <= 0) {
            // A reload message that PostReload did not count would take the count to -1. Left
            // there, a later burst of two would reach 0 one message early and reload twice.
            m_pendingReloads = 0;
            ReloadAll();
        }
        return 0;
    }
    // The command id is in the low word of wParam, the form in which PostFrameCommand posts it.
    if (message.message == WM_COMMAND) {
        OnCmdMsg(LOWORD(message.wParam), nullptr);
        return 0;
    }
    return CScheduleView::WindowProc(message);
}

// Passes a document hint on to its handler. The hint object is identified by its dynamic type: an
// id for changes of single objects, a names list for changes of the shown names. A hint whose
// object is missing or of the other type is dropped; hintReloadAll needs no object and is queued
// rather than run at once.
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

// Decides whether a changed permission touches what this view shows, and if so calls OnUserChanged
// with the current user's name. It does so when the slip's owner is among the document's names, is
// a group with a member among them, or is called Everyone. A slip that no longer loads changes
// nothing here.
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
    // ownerID has a meaning only when known is true, so the tests by id below depend on it.
    const bool known = service->FindNameID(owner.GetName(), owner.GetServer(), ownerID);
    CNamesList names;
    document->GetViewNamesDoc().Enumerate(names);
    bool relevant = known && names.Contains(ownerID);
    if (!relevant && known) {
        TAutoPtr<CScheduleName> ownerName;
        ownerName.Reset(service->GetName(ownerID));
        // Only an owner who is not listed needs this costlier look: rights given by a group also
        // bear on its members, so one listed member is enough.
        if (ownerName && ownerName->IsGroup()) {
            CIDList members;
            service->GetGroupMemberIDs(ownerID, members);
            for (int32_t member : members)
                relevant = relevant || names.Contains(member);
        }
    }
    // This test goes by the name alone, so it also works when the owner's id was not found.
    if (!relevant)
        relevant = std::string(owner.GetName()) == "Everyone";
    if (relevant && person)
        OnUserChanged(*person);
}

// A contact has no place of its own in the view, so its change is passed on as a change of the
// events linked to it.
void CCommonView::OnContactChanged(int32_t contactID)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return;
    TAutoPtr<CContact> contact;
    contact.Reset(service->GetContact(contactID));
    if (!contact)
        return;
    // The loop runs over a copy, so it does not depend on the contact's own list staying as it is
    // while OnEventChanged runs.
    const CIDList events = contact->LinkedEventIDs;
    for (int32_t id : events)
        OnEventChanged(id);
}

void CCommonView::SelectEvent(const EventInstance& instance)
{
    // The flag is cleared before anything can fail, so an event that does not load, or that the
    // user may not view, does not inherit the right of the one selected before.
    m_flags &= static_cast<uint8_t>(~kViewable);
    TAutoPtr<CScheduleEvent> event;
    TAutoPtr<CScheduleName> person;
    if (!LoadCommonEventAndPerson(instance.eventID, event, person))
        return;
    CUserImpl user(person.get());
    if (CanUserViewEvent(*event, user))
        m_flags |= kViewable;
}

void CCommonView::ClearSelection()
{
    m_flags &= static_cast<uint8_t>(~kViewable);
}

// Hands the waiting contacts over once: they are appended to the caller's list, whose earlier
// entries stay, and then forgotten, so a later new event does not get them again.
void CCommonView::TakeDroppedContacts(CIDList& contacts)
{
    for (int32_t id : m_droppedContacts)
        contacts.push_back(id);
    m_droppedContacts.clear();
}

// Goes to the midnight of the current day. SetDate is skipped when the document is there already,
// so the views are not made to update for nothing.
void CCommonView::OnToday()
{
    CViewDoc* document = GetViewDoc();
    if (document == nullptr)
        return;
    const int64_t now = CDateTime().value;
    int64_t midnight = now - now % 86400;
    // The remainder of a negative number is zero or negative in C++, so before the epoch the
    // subtraction lands on the following midnight. With now = -3600 the remainder is -3600 and
    // midnight comes out as 0; one day back gives the right -86400.
    if (midnight > now)
        midnight -= 86400;
    if (document->GetViewDateDoc().GetDate().value != midnight)
        document->GetViewDateDoc().SetDate(CDateTime(midnight));
}

void CCommonView::OnInitialUpdate()
{
    CViewDoc* document = GetViewDoc();
    IViewDocHost* host = GetViewDocHost();
    // Events are asked for only when all servers are logged in and the login is complete. A view
    // opened earlier sends no request from here.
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
    // Without a document the date is 0, so callers get a valid value instead of having to test for
    // one.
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
    // Disabled child widgets leave their mouse clicks to the parent in Qt, so a click anywhere
    // over the grid or heading reaches this view and can be taken by ZoomClick. LeaveZoomClickMode
    // must follow, or the children stay dead to the mouse.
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
    // A held key repeats its key-down event; the mode test keeps the repeats from entering the
    // mode again.
    if (virtualKey == kVirtualKeyControl && !IsZoomClickMode())
        EnterZoomClickMode();
}

void CCommonView::OnKeyUp(int virtualKey)
{
    if (virtualKey == kVirtualKeyControl && IsZoomClickMode())
        LeaveZoomClickMode();
}

// Once the focus is gone the release of Ctrl is reported to another window. Without this the view
// would stay in zoom-click mode with its children disabled.
void CCommonView::OnKillFocus()
{
    if (IsZoomClickMode())
        LeaveZoomClickMode();
}

void CCommonView::OnChar(int character)
{
    // While a window holds the mouse capture a drag is under way, and Escape leaves the selection
    // alone.
    if (character == kEscape && CWnd::GetCapture() == nullptr)
        ClearSelection();
}

void CCommonView::contextMenuEvent(QContextMenuEvent* event)
{
    auto* target = dynamic_cast<CCmdTarget*>(parentWidget());
    // In zoom-click mode the right button zooms out, and during a mouse grab it belongs to the
    // drag, so neither opens a menu. The parent is the target of the menu's commands; without a
    // command target there is nothing to show.
    if (QWidget::mouseGrabber() != nullptr || IsZoomClickMode() || target == nullptr)
        return;
    IScheduleViewHost* host = GetScheduleViewHost();
    std::unique_ptr<QMenu> menu = MakeViewContextMenu(host != nullptr ? host->GetCommandRouter() : nullptr, *target);
    // exec returns when the menu closes, so the menu may be destroyed at the end of this method.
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

bool CDropData::IsDataAvailable(const std::string& format) const
{
    return m_data != nullptr && m_data->hasFormat(QString::fromStdString(format));
}

// bytes is changed only on success; after false it holds what the caller had in it.
bool CDropData::GetData(const std::string& format, std::vector<uint8_t>& bytes) const
{
    if (!IsDataAvailable(format))
        return false;
    // Another program's block of any size: one over the clipboard's bound is
    // refused as the clipboard leaves it out.
    const QByteArray data = m_data->data(QString::fromStdString(format));
    if (static_cast<size_t>(data.size()) > kMaxSystemClipBlock)
        return false;
    bytes.assign(data.begin(), data.end());
    return true;
}

std::vector<std::string> CDropData::GetFormats() const
{
    std::vector<std::string> formats;
    if (m_data != nullptr)
        for (const QString& format : m_data->formats())
            formats.push_back(format.toStdString());
    return formats;
}

// Reads a contact link in two steps: first the id, then proof that the link was made by this
// program. Data without a readable link fails silently, since it may be any kind of drag; only a
// real link from elsewhere brings up the message. contactID is written only when the answer is
// true.
bool ReadDroppedContactID(const IDataObject& data, int32_t& contactID)
{
    std::vector<uint8_t> bytes;
    if (!data.GetData(kContactLinkClipFormat, bytes))
        return false;
    int32_t id = 0;
    try {
        MemoryArchive archive(std::move(bytes));
        CQDStream stream(&archive);
        id = stream.ReadLong();
    } catch (const ArchiveError&) {
        // A block too short for the id ends here and counts as no contact.
        return false;
    }
    // The id is local to the cache of the program that made the link: from
    // another running client it would name another contact here.
    std::vector<uint8_t> source;
    if (!data.GetData(kContactLinkSourceClipFormat, source) || source != ThisProgramsLinkSource()) {
        AfxMessageBox("The contact comes from another Quendra program, whose contacts are not this one's. "
                      "Drag it from this program's Contacts window.",
                      MB_ICONEXCLAMATION);
        return false;
    }
    contactID = id;
    return true;
}

namespace {

// Our own drawing of one head or three.
QImage DrawNamesIcon(bool several)
{
    QImage icon(32, 32, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be filled before the figures are drawn.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 90), 1));
    // Draws a head as a circle of half the size, centred over a half-round body. For person(6, 4,
    // 20) the head is a 10 by 10 circle at (11, 4), and the body is the upper half of a 20 by 20
    // circle at (6, 14). Qt counts angles in sixteenths of a degree, hence 180 * 16.
    const auto person = [&painter](int x, int y, int size, const QColor& colour) {
        painter.setBrush(colour);
        painter.drawEllipse(QRect(x + size / 4, y, size / 2, size / 2));
        painter.drawChord(QRect(x, y + size / 2, size, size), 0, 180 * 16);
    };
    if (several) {
        person(1, 6, 14, QColor(120, 160, 220));
        person(17, 6, 14, QColor(120, 200, 140));
        // Drawn last, because it overlaps the other two and stands in front of them.
        person(8, 12, 16, QColor(230, 190, 90));
    } else {
        person(6, 4, 20, QColor(120, 160, 220));
    }
    return icon;
}

}  // namespace

// A registered icon resource of the id, else our own drawing of one head or
// three, drawn once: every view that opens shows one.
QImage NamesIcon(uint32_t id)
{
    QImage icon = LoadIconResource(id);
    if (!icon.isNull())
        return icon;
    if (id == kCommonIconSeveralNames) {
        static const QImage several = DrawNamesIcon(true);
        return several;
    }
    static const QImage one = DrawNamesIcon(false);
    return one;
}

void CCommonView::ShowNamesIcon()
{
    if (CViewDoc* document = GetViewDoc())
        ShowNamesIcon(static_cast<int32_t>(document->GetViewNamesDoc().GetCount()));
}

// Shows one head for 0 or 1 names and several from 2 up. The icon id is kept as a property of the
// display, so going from 3 names to 5 finds the same id and neither loads nor repaints an icon.
void CCommonView::ShowNamesIcon(int32_t names)
{
    if (m_headsDisplay == nullptr)
        return;
    const uint32_t icon = names >= 2 ? kCommonIconSeveralNames : kCommonIconOneName;
    const QVariant shown = m_headsDisplay->property("iconId");
    // The property is not valid before the first icon is set, so the first call always goes on to
    // set one.
    if (shown.isValid() && shown.toUInt() == icon)
        return;
    m_headsDisplay->setProperty("iconId", icon);
    m_headsDisplay->SetIcon(NamesIcon(icon));
}

// ---- moving events and dropped contacts ----------------------------------------------

namespace {

// An event acted on, the user's person name and its slip on the event's
// owner (empty when there is none).
struct CommonEventContext {
    TAutoPtr<CScheduleEvent> event;
    TAutoPtr<CScheduleName> person;
    TAutoPtr<CPermissionSlip> slip;
};

// False when the event or the person name does not load.
bool LoadEventContext(int32_t eventID, CommonEventContext& context)
{
    if (!LoadCommonEventAndPerson(eventID, context.event, context.person))
        return false;
    // Without an application object or an event owner the slip stays empty and the answer is still
    // true. Callers have to handle an empty slip themselves.
    CQuendra* app = GetQuendraApp();
    if (app != nullptr && context.event->GetOwner() != nullptr)
        context.slip.Reset(app->GetPermissionSlip(*context.event->GetOwner(), *context.person));
    return true;
}

}  // namespace

CIDList CCommonView::GetShownNames() const
{
    CIDList ids;
    if (CViewDoc* document = GetViewDoc()) {
        CShownNamesList names(document->GetViewNamesDoc());
        document->GetViewNamesDoc().Enumerate(names);
        ids.assign(names.begin(), names.end());
    }
    return ids;
}

void CCommonView::RecordNamesChange(const CIDList& names, void (CViewDoc::*record)(const CIDList&))
{
    if (CViewDoc* document = GetViewDoc())
        (document->*record)(names);
    UpdateNamesIcon();
}

// Appends a lane for each name that has none yet and fetches events for the new lanes only. With 3
// lanes and two names, one of them already shown, firstNew is 3 and one lane is added, so the
// fetch covers one lane from index 3. Without a current user the lanes are added but nothing is
// fetched.
void CCommonView::AddNameLanes(INameLanes& lanes, const CIDList& names, int32_t size)
{
    CViewDoc* document = GetViewDoc();
    if (document == nullptr)
        return;
    TAutoPtr<CScheduleName> me;
    me.Reset(CurrentPersonName());
    // Must be read before the loop: new lanes go to the end, so the old count is the index of the
    // first of them.
    const int32_t firstNew = lanes.GetNameLaneCount();
    for (int32_t id : names)
        if (lanes.FindNameLane(id) < 0)
            lanes.AppendNameLane(id, size, me.get());
    document->SetModifiedFlag(true);
    lanes.ApplyNameLaneSizes();
    lanes.RebuildNameHeader(me.get());
    const int32_t added = lanes.GetNameLaneCount() - firstNew;
    if (me && added > 0)
        lanes.FetchNameLanes(*me, firstNew, added);
    // The document is told all the names, including those that had a lane already.
    RecordNamesChange(names, &CViewDoc::AddNames);
}

// Removes, hides or shows the lanes of the given names, then brings sizes, header and document
// into line. Names without a lane are skipped here but are still recorded in the document.
void CCommonView::ChangeNameLanes(INameLanes& lanes, const CIDList& names, NameLaneChange change)
{
    CViewDoc* document = GetViewDoc();
    if (document == nullptr)
        return;
    // The selection may lie in a lane that is about to go, so it is cleared before the lanes
    // change.
    ClearSelection();
    for (int32_t id : names) {
        // The index is looked up anew for each name, since removing one lane can move the ones
        // after it.
        const int32_t index = lanes.FindNameLane(id);
        if (index >= 0)
            lanes.ChangeNameLane(index, change);
    }
    lanes.NameLanesChanged(change);
    document->SetModifiedFlag(true);
    TAutoPtr<CScheduleName> me;
    me.Reset(CurrentPersonName());
    lanes.ApplyNameLaneSizes();
    lanes.RebuildNameHeader(me.get());
    // Lanes that come back into view need their events; the fetch covers every lane, not just
    // those shown again. Removing or hiding needs no events.
    if (change == NameLaneChange::kShow && me)
        lanes.FetchNameLanes(*me, 0, lanes.GetNameLaneCount());
    RecordNamesChange(names, change == NameLaneChange::kRemove ? &CViewDoc::RemoveNames
                             : change == NameLaneChange::kHide ? &CViewDoc::HideNames
                                                               : &CViewDoc::ShowNames);
}

CMainFrame* CCommonView::GetMainFrame()
{
    CQuendraApp* client = CQuendraApp::Get();
    return client == nullptr ? nullptr : client->GetMainFrame();
}

// This and EventHasKeyword have the form of the test that ChangeEventsWhere takes.
bool CCommonView::EventHasLabel(const CScheduleEvent& event, int32_t labelID)
{
    return event.GetLabelID() == labelID;
}

bool CCommonView::EventHasKeyword(const CScheduleEvent& event, int32_t keywordID)
{
    return event.GetInfo().GetKeywordID() == keywordID;
}

// Calls OnEventChanged once for each listed event that passes the test. The ids may repeat, as
// when several occurrences of one event are shown; done lets the first through and skips the rest.
// Events that do not load are passed over.
void CCommonView::ChangeEventsWhere(const CIDList& ids, bool (*test)(const CScheduleEvent&, int32_t), int32_t id)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return;
    CIDList done;
    for (int32_t eventID : ids) {
        if (done.Contains(eventID))
            continue;
        done.push_back(eventID);
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service->GetEvent(eventID));
        if (event && test(*event, id))
            OnEventChanged(eventID);
    }
}

// Asks the main frame to move one occurrence by the given seconds, or from one name to another. An
// occurrence from 36000 to 39600 with both deltas 1800 becomes 37800 to 41400; with only endDelta
// set it is lengthened and the start stays. True means the request was passed on, not that the
// event has moved.
bool CCommonView::MoveEventSteps(const EventInstance& instance, int64_t startDelta, int64_t endDelta,
                                 int32_t fromName, int32_t toName)
{
    CommonEventContext context;
    if (!LoadEventContext(instance.eventID, context))
        return false;
    TAutoPtr<CScheduleEvent>& event = context.event;
    TAutoPtr<CScheduleName>& person = context.person;
    const TAutoPtr<CPermissionSlip>& slip = context.slip;
    if (slip) {
        // Only the right that the move needs is asked for: a change of lane alone does not need
        // the right to edit the time, and a change of time alone does not need the right to edit
        // the names.
        if ((startDelta != 0 || endDelta != 0) && !slip->CanEditEventTime())
            return false;
        if (fromName != toName && !slip->CanEditEventNames())
            return false;
    }
    CMainFrame* main = GetMainFrame();
    if (main == nullptr)
        return false;
    main->MoveEvent(*person, *event, CEventOccurance{instance.start, instance.end}, instance.start + startDelta,
                    instance.end + endDelta, fromName, toName);
    return true;
}

// Checks whether the contact may be linked, tells the user when it may not, and otherwise opens
// the event for editing with the link already in it.
bool CCommonView::LinkDroppedContact(const EventInstance& instance, int32_t contactID)
{
    CommonEventContext context;
    if (!LoadEventContext(instance.eventID, context))
        return false;
    TAutoPtr<CScheduleEvent>& event = context.event;
    TAutoPtr<CScheduleName>& person = context.person;
    const TAutoPtr<CPermissionSlip>& slip = context.slip;
    // Without a slip only the user's own event may take a link; one without
    // an owner has nobody to ask.
    const CScheduleName* owner = event->GetOwner();
    const bool own = owner == nullptr || owner->GetID() == person->GetID();
    switch (CheckContactLink(*event, slip.get(), own, contactID)) {
    case ContactLinkCheck::kRefused:
        AfxMessageBox(FormatText(LoadStringResource(kStringNoContactLinkRight), {event->GetScheduledByText()}),
                      MB_ICONHAND);
        return false;
    case ContactLinkCheck::kAlreadyLinked:
        AfxMessageBox(LoadStringResource(kStringContactLinked), MB_ICONEXCLAMATION);
        return false;
    case ContactLinkCheck::kAllowed:
        break;
    }
    // The contact goes into both lists that CheckContactLink looks at, before the editor opens,
    // because the editor gets this same event object.
    event->GetLinkedContacts().Add(contactID);
    event->GetAddedContacts().Add(contactID);
    if (CMainFrame* main = GetMainFrame())
        main->EditEvent(*person, *event, CEventOccurance{instance.start, instance.end}, true, 0, nullptr);
    return true;
}

void CCommonView::OnAlarmChanged(int32_t alarmID)
{
    IScheduleServer* service = CurrentScheduleServer();
    if (service == nullptr)
        return;
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(service->GetAlarm(alarmID));
    // Only alarms of item type 1 that name an item belong to an event; this is the type
    // OpenEventPart gives to a new event reminder.
    if (alarm && alarm->AssociatedItemType == 1 && alarm->AssociatedItemID != 0)
        OnEventChanged(alarm->AssociatedItemID);
}

// Opens the editor for the part of the event that was hit, after checking that the user may view
// it. A refusal shows a message, worded differently for a private event, and leaves the selection
// as it is; otherwise the selection is cleared at the end, even for a hit without an editor.
void CCommonView::OpenEventPart(const EventInstance& instance, int32_t hit, int presetScope, CWnd* parent)
{
    TAutoPtr<CScheduleEvent> event;
    TAutoPtr<CScheduleName> person;
    if (!LoadCommonEventAndPerson(instance.eventID, event, person))
        return;
    IScheduleServer* service = CurrentScheduleServer();
    CUserImpl user(person.get());
    if (!CanUserViewEvent(*event, user)) {
        const uint32_t text = event->GetInfo().IsPrivate() ? kStringNoViewPrivate : kStringNoViewRight;
        AfxMessageBox(FormatText(LoadStringResource(text), {event->GetScheduledByText()}), MB_ICONEXCLAMATION);
        return;
    }
    const CEventOccurance occurrence{instance.start, instance.end};
    if (CMainFrame* main = GetMainFrame()) {
        switch (hit) {
        case 1:
        case 3:
            main->EditEvent(*person, *event, occurrence, false, presetScope, parent);
            break;
        case 2:
            main->EditEventAgenda(*person, *event, occurrence);
            break;
        case 4:
            main->EditEventAttendees(*person, *event, occurrence);
            break;
        case 5:
            main->EditEventRecurring(*person, *event, occurrence);
            break;
        case 6: {
            TAutoPtr<CAlarm> reminder;
            int32_t alarmID = 0;
            if (service->GetAlarmIDByItemAndName(event->GetID(), person->GetID(), alarmID))
                reminder.Reset(service->GetAlarm(alarmID));
            // When the user has no reminder for this event, or it does not load, the editor gets a
            // new one. It must be tied to the event here, or OnAlarmChanged could not lead from
            // the alarm back to the event.
            if (!reminder) {
                reminder.Reset(new CAlarm());
                reminder->AssociatedItemType = 1;
                reminder->AssociatedItemID = event->GetID();
            }
            main->EditEventReminder(*person, *reminder, *event, occurrence);
            break;
        }
        case 7:
            main->EditEventContacts(*person, *event, occurrence);
            break;
        case 8:
            main->EditEventLink(*person, *event, occurrence);
            break;
        default:
            break;
        }
    }
    ClearSelection();
}

void CCommonView::DropContactForNewEvent(int32_t contactID)
{
    // A contact left from an earlier drop that nobody took must not end up in this event. The list
    // is filled before the request, so that it is ready when the contacts are taken with
    // TakeDroppedContacts.
    m_droppedContacts.clear();
    m_droppedContacts.push_back(contactID);
    if (IScheduleViewHost* host = GetScheduleViewHost())
        host->RequestNewEvent(false);
}

// Posts the command to the nearest ancestor that has a window handle and stops there. Posting lets
// the caller finish before the command runs, which matters when the command changes or closes this
// view. Without such an ancestor nothing happens.
void CCommonView::PostFrameCommand(uint32_t command)
{
    // The frame's window object is not attached to its widget: look for it
    // among the ancestors as a window of either kind.
    for (QWidget* widget = parentWidget(); widget != nullptr; widget = widget->parentWidget()) {
        const auto* window = dynamic_cast<const CWnd*>(widget);
        const HWND handle = window != nullptr ? window->GetSafeHwnd() : CWnd::HandleOfAncestor(widget);
        if (handle != kNoWindow) {
            PostMessage(handle, WM_COMMAND, command, 0);
            return;
        }
    }
}

// ---- the heading and the splitter ---------------------------------------------------

void CCommonView::CreateHeading(uint32_t dateAlignment)
{
    // Both displays are children of the view, so Qt deletes them with it and they need no delete
    // of their own.
    auto* heads = new CGraphicDisplay(this);
    heads->m_backgroundColor = kCommonHeadingBackground;
    m_headsDisplay = heads;
    auto* date = new CTextDisplay(this);
    date->m_backgroundColor = kCommonHeadingBackground;
    // DT_VCENTER has an effect only together with DT_SINGLELINE, so the two must stay together.
    date->m_format = dateAlignment | DT_VCENTER | DT_SINGLELINE;
    m_dateDisplay = date;
}

int32_t CCommonView::HeadingHeight() const
{
    const CFont* font = GetDateHeaderFont();
    // The heading grows with a large date font but does not shrink below kMinHeadingHeight, which
    // is also used without a font.
    return font == nullptr ? kMinHeadingHeight : std::max(kMinHeadingHeight, FontLineHeight(*font));
}

// Starts a splitter drag when the left button goes down on the strip from left to left +
// kSplitterWidth, both ends included, and below top. It refuses while another window has the mouse
// capture or in zoom-click mode, where the click means zoom. On false the caller may treat the
// press as its own.
bool CCommonView::PressSplitter(const QMouseEvent& event, int32_t left, int32_t top)
{
    const int32_t x = event.position().toPoint().x();
    if (event.button() != Qt::LeftButton || IsZoomClickMode() || CWnd::GetCapture() != nullptr || x < left ||
        x > left + kSplitterWidth || event.position().y() <= top)
        return false;
    m_splitterDrag = true;
    m_splitterX = x;
    setCursor(Qt::SplitHCursor);
    update();
    return true;
}

// During a drag only the tracking line follows the mouse; the layout waits for ReleaseSplitter.
// Without a drag this only sets the cursor and returns false, so the caller goes on with the move.
bool CCommonView::MoveSplitter(const QMouseEvent& event, int32_t left)
{
    const int32_t x = event.position().toPoint().x();
    if (m_splitterDrag) {
        m_splitterX = x;
        update();
        return true;
    }
    // The cross cursor of zoom-click mode must stay, so the hover cursor is left alone in that
    // mode.
    if (!IsZoomClickMode()) {
        if (x >= left && x <= left + kSplitterWidth)
            setCursor(Qt::SplitHCursor);
        else
            unsetCursor();
    }
    return false;
}

// Ends the drag and gives the caller the x of the release, from which it sets the new width. Qt
// reports positions outside the widget while a button is held, so x can be negative or beyond the
// right edge and the caller has to bound it. x is not touched when the answer is false.
bool CCommonView::ReleaseSplitter(const QMouseEvent& event, int32_t& x)
{
    if (!m_splitterDrag || event.button() != Qt::LeftButton)
        return false;
    m_splitterDrag = false;
    m_splitterX = -1;
    unsetCursor();
    update();
    x = event.position().toPoint().x();
    return true;
}

bool CCommonView::ZoomClick(const QMouseEvent& event)
{
    // The mode and the Ctrl state of the event itself must agree, so a click after a missed key
    // release does not zoom. With both, the click is used up whichever button it was.
    if (!IsZoomClickMode() || (event.modifiers() & Qt::ControlModifier) == 0)
        return false;
    if (event.button() == Qt::LeftButton)
        ZoomIn();
    else if (event.button() == Qt::RightButton)
        ZoomOut();
    return true;
}

// Paints the window background only where no opaque child will cover it, which avoids painting
// those pixels twice.
void CCommonView::FillBackgroundAroundOpaqueChildren(QPainter& painter, const QRegion& region)
{
    // Qt leaves out the children it finds opaque only while they are shown;
    // these are left out in a grab of the view before it shows as well.
    QRegion background = region;
    for (QObject* child : children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget != nullptr && !widget->isWindow() && widget->testAttribute(Qt::WA_OpaquePaintEvent) &&
            widget->isVisibleTo(this))
            background -= widget->geometry();
    }
    const QPainter::CompositionMode mode = painter.compositionMode();
    // Source mode replaces the pixels instead of blending, so a brush with transparency does not
    // mix with what was there. The caller's mode is put back afterwards.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QBrush brush = palette().brush(QPalette::Window);
    for (const QRect& rect : background)
        painter.fillRect(rect, brush);
    painter.setCompositionMode(mode);
}

// Draws the heading's edge lines, the splitter bar with a light left and a dark right edge, and
// the tracking lines of a drag. With a heads display 32 high, h is 33: the shadow line lies at y
// 33 and the splitter runs from 34 to the bottom.
void CCommonView::PaintHeadingAndSplitter(QPainter& painter, int32_t left, int32_t trackX, int32_t trackY)
{
    const int32_t h = m_headsDisplay == nullptr ? kMinHeadingHeight : m_headsDisplay->height() + 1;
    // The solid lines as one-pixel rectangles: the same pixels (their last
    // lies outside), without stroking a tall line pixel by pixel.
    painter.fillRect(QRect(0, 0, width(), 1), ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
    painter.fillRect(QRect(0, h, width(), 1), ToQColor(GetSysColor(COLOR_BTNSHADOW)));
    painter.fillRect(QRect(left, h + 1, kSplitterWidth, height() - h - 1), QColor(128, 128, 128));
    painter.fillRect(QRect(left, h + 1, 1, height() - h - 1), Qt::white);
    painter.fillRect(QRect(left + kSplitterWidth - 1, h + 1, 1, height() - h - 1), Qt::black);
    // White combined by exclusive or inverts the pixels beneath, so the dotted lines show on light
    // and dark ground alike. They come last because the painter keeps this mode and pen on return;
    // anything painted after this call needs its own.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    // A negative position means no line. m_splitterX counts only during a drag, while trackX and
    // trackY come from the caller.
    for (const int32_t x : {m_splitterDrag ? m_splitterX : -1, trackX})
        if (x >= 0)
            painter.drawLine(x, 0, x, height());
    if (trackY >= 0)
        painter.drawLine(0, trackY, width(), trackY);
}
