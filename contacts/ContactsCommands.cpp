/*
 * Decides when each command of the contacts window is available and carries it out. Register gives
 * every command an update handler, which passes a snapshot from ReadState through
 * UpdateContactCommand, and a command handler, which acts on the list, the record pane or the
 * view, directly or through a method here. Contacts are read from the schedule service, while
 * additions and deletions go through the controller, which may be null. Commands that would
 * replace or drop a pending edit ask the record pane first, and deletions work under the view's
 * single edit lock.
 */
#include "contacts/ContactsCommands.h"

#include <QApplication>
#include <QWidget>

#include <ctime>
#include <exception>
#include <memory>
#include <vector>

#include "app/EventEditors.h"
#include "app/EventSearch.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "cache/commands/RowRecords.h"
#include "contacts/ContactExport.h"
#include "contacts/ContactValidation.h"
#include "contacts/ContactsController.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactsFrame.h"
#include "contacts/ContactQuendraView.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/DateTime.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleName.h"
#include "platform/Archive.h"
#include "platform/Clipboard.h"
#include "platform/Prompt.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "settings/Settings.h"

using namespace contactcmd;

namespace {

// Zero means the real clock; any other value replaces it for OnNewEventWithContact.
int64_t g_commandsNowForTests = 0;
// Changed on both sides and kept when the user skipped the reconcile question.
constexpr int16_t kReconcileKeptBoth = 6;
constexpr uint32_t kDeleteContactCaption = 33375;

CQuendraApp* CommandsApp()
{
    return CQuendraApp::Get();
}

// The acting person's name, one reference, or nullptr.
TAutoPtr<CScheduleName> ActingPerson()
{
    TAutoPtr<CScheduleName> me;
    if (CQuendraApp* app = CommandsApp())
        me.Reset(app->GetActingName());
    return me;
}

std::string ServerOf(const CScheduleName* name)
{
    return name != nullptr ? std::string(name->GetUser().GetServer()) : std::string();
}

std::string OwnerUserName(const CContact& contact)
{
    return contact.GetOwner() != nullptr ? std::string(contact.GetOwner()->GetUser().GetName()) : std::string();
}

// The column widths of the cache, less the terminator: a longer text would
// be cut without a word when stored.
constexpr size_t Column(size_t width)
{
    return width - 1;
}

}  // namespace

// ---- rules -------------------------------------------------------------------------

namespace {

// New, and Paste of a contact: a ready list on the Contacts tab, with the right.
bool MayCreateContact(const ContactCommandState& s)
{
    // listReady is true on the Found tab as well, so the tab needs its own test.
    return s.listReady && s.shownTab != 1 && s.newRight;
}

}  // namespace

// Works from the snapshot alone, without touching the view or the cache. The snapshot must have
// been read for the same id, because ReadState fills the costly fields only for the commands that
// use them. False means the id has no rule here and ui was left alone.
bool UpdateContactCommand(uint32_t id, const ContactCommandState& s, CCmdUI& ui)
{
    const bool found = s.shownTab == 1;
    switch (id) {
    case kNext:
    case kPrev:
    case kFirst:
    case kAltR:
    case kNextPane:
    case kFind:
    case kSelectContacts:
        ui.Enable(true);
        return true;
    case kNew:
        ui.Enable(MayCreateContact(s));
        return true;
    case kSave:
        ui.Enable(s.modified);
        return true;
    case kDelete:
        ui.Enable(s.hasCurrent && s.deletable);
        return true;
    case kDeleteMarked:
        ui.Enable(s.markedPublic);
        return true;
    case kMarkAll:
        ui.Enable(s.rowCount > 0);
        ui.SetText(LoadStringResource(found ? 313 : 314));
        return true;
    case kUnmarkAll:
        // markedPublic covers all marked public contacts of the shown owners, not just the listed
        // rows, so the command can be available while the list shows no marked contact.
        ui.Enable(s.markedPublic);
        ui.SetText(LoadStringResource(found ? 315 : 316));
        return true;
    case kAllContacts:
        ui.Enable(true);
        // All Contacts and All Found share filter 0 and are told apart by the tab, so the two are
        // never checked together.
        ui.SetCheck(s.viewFilter == 0 && !found ? 1 : 0);
        return true;
    case kMarked:
        ui.Enable(true);
        ui.SetCheck(s.viewFilter == 1 ? 1 : 0);
        return true;
    case kMine:
        ui.Enable(true);
        ui.SetCheck(s.viewFilter == 2 ? 1 : 0);
        return true;
    case kAllFound:
        ui.Enable(s.foundCount > 0);
        ui.SetCheck(s.viewFilter == 0 && found ? 1 : 0);
        return true;
    case kMainPage:
        ui.Enable(true);
        ui.SetCheck(s.activePage == 0 ? 1 : 0);
        return true;
    case kDetailsPage:
        ui.Enable(true);
        ui.SetCheck(s.activePage != 0 ? 1 : 0);
        return true;
    case kUndo:
        ui.Enable(s.editFocused && s.canUndo);
        return true;
    case kCut:
    case kCopy:
        // With the focus in an edit box these act on its text, otherwise on the whole current
        // contact; OnCut and OnCopy choose in the same order.
        ui.Enable(s.editFocused || s.hasCurrent);
        return true;
    case kCopyLabel:
    case kNewEvent:
        ui.Enable(s.hasCurrent);
        return true;
    case kPaste:
        // A pasted contact is a new one: New's rule.
        ui.Enable((s.clipboardText && s.editFocused) || (s.clipboardContact && MayCreateContact(s)));
        return true;
    case kFindUnreconciled:
        ui.Enable(s.unreconciled);
        return true;
    case kExport:
        ui.Enable(s.foundCount > 0);
        return true;
    default:
        return false;
    }
}

// Gives the next half hour, leaving an exact one as it is: 5000 has a rest of 1400 and becomes
// 5400, while 3600 stays 3600.
int64_t RoundUpToHalfHour(int64_t seconds)
{
    constexpr int64_t kHalfHour = 1800;
    int64_t rest = seconds % kHalfHour;
    // The % operator keeps the sign of a negative time, so the rest is brought into 0 to 1799
    // first: -100 gives 1700, and the result is 0 rather than 1800.
    if (rest < 0)
        rest += kHalfHour;
    return rest == 0 ? seconds : seconds - rest + kHalfHour;
}

// Checks a whole contact that did not come through the editor. Each entry leaves typed at its
// default of true, so no text is passed over as already stored. The limits come from the sizes of
// the ContactRow members and follow them when a column changes. The order of the entries decides
// which fault is named when several fields share the same kind.
std::string CheckContactRecordTexts(const CContact& c)
{
    const ContactTextField fields[] = {
        {"Salutation", &c.Salutation, Column(sizeof(ContactRow::Salutation))},
        {"First Name", &c.FirstName, Column(sizeof(ContactRow::FirstName))},
        {"Middle Initial", &c.MiddleInitial, Column(sizeof(ContactRow::MiddleInitial))},
        {"Last Name", &c.LastName, Column(sizeof(ContactRow::LastName))},
        {"Title", &c.Title, Column(sizeof(ContactRow::Title))},
        {"Company", &c.CompanyName, Column(sizeof(ContactRow::CompanyName))},
        {"Address", &c.Address1, Column(sizeof(ContactRow::Address1))},
        {"Address 2", &c.Address2, Column(sizeof(ContactRow::Address2))},
        {"City", &c.City, Column(sizeof(ContactRow::City))},
        {"State/Province", &c.State, Column(sizeof(ContactRow::State))},
        {"Country", &c.Country, Column(sizeof(ContactRow::Country))},
        {"Zip", &c.Zipcode, Column(sizeof(ContactRow::Zipcode))},
        {"Shipping Salutation", &c.SalutationShip, Column(sizeof(ContactRow::SalutationShip))},
        {"Shipping First Name", &c.FirstNameShip, Column(sizeof(ContactRow::FirstNameShip))},
        {"Shipping Middle Initial", &c.MiddleInitialShip, Column(sizeof(ContactRow::MiddleInitialShip))},
        {"Shipping Last Name", &c.LastNameShip, Column(sizeof(ContactRow::LastNameShip))},
        {"Shipping Company", &c.CompanyNameShip, Column(sizeof(ContactRow::CompanyNameShip))},
        {"Shipping Address", &c.Address1Ship, Column(sizeof(ContactRow::Address1Ship))},
        {"Shipping Address 2", &c.Address2Ship, Column(sizeof(ContactRow::Address2Ship))},
        {"Shipping City", &c.CityShip, Column(sizeof(ContactRow::CityShip))},
        {"Shipping State/Province", &c.StateShip, Column(sizeof(ContactRow::StateShip))},
        {"Shipping Country", &c.CountryShip, Column(sizeof(ContactRow::CountryShip))},
        {"Shipping Zip", &c.ZipcodeShip, Column(sizeof(ContactRow::ZipcodeShip))},
        {"Business #", &c.BusinessPh, Column(sizeof(ContactRow::BusinessPh))},
        {"Home #", &c.HomePh, Column(sizeof(ContactRow::HomePh))},
        {"Fax #", &c.Fax, Column(sizeof(ContactRow::Fax))},
        {"Mobile #", &c.MobilePh, Column(sizeof(ContactRow::MobilePh))},
        {"E-mail", &c.Email, Column(sizeof(ContactRow::Email))},
        {"Status", &c.Status, Column(sizeof(ContactRow::Status))},
        {"Notes", &c.Notes, Column(sizeof(ContactRow::Notes))},
        {"Web", &c.Web, Column(sizeof(ContactRow::Web))},
        {"Info", &c.Info, Column(sizeof(ContactRow::Info))},
        {"Number", &c.ContactNumber, Column(sizeof(ContactRow::ContactNumber))},
        {"Custom 1", &c.Custom1, Column(sizeof(ContactRow::Custom1))},
        {"Custom 2", &c.Custom2, Column(sizeof(ContactRow::Custom2))},
        {"Custom 3", &c.Custom3, Column(sizeof(ContactRow::Custom3))},
        {"Custom 4", &c.Custom4, Column(sizeof(ContactRow::Custom4))},
        {"Custom 5", &c.Custom5, Column(sizeof(ContactRow::Custom5))},
        {"Custom 6", &c.Custom6, Column(sizeof(ContactRow::Custom6))},
        {"Custom 7", &c.Custom7, Column(sizeof(ContactRow::Custom7))},
        {"Custom 8", &c.Custom8, Column(sizeof(ContactRow::Custom8))},
        {"Custom 9", &c.Custom9, Column(sizeof(ContactRow::Custom9))},
        {"Custom 10", &c.Custom10, Column(sizeof(ContactRow::Custom10))},
        {"Password", &c.MyPassword, kMaxPasswordBytes},  // kept scrambled
    };
    return CheckContactTexts(fields);
}

// ---- the commands ------------------------------------------------------------------

void CContactsCommands::SetNowForTests(int64_t now)
{
    // Passing 0 goes back to the real clock. The value is shared by all instances, so a test has
    // to reset it.
    g_commandsNowForTests = now;
}

// The view, the record pane and the service are kept by reference and must outlive this object.
// The handlers set in Register capture this, so the object must also stay where it was built.
CContactsCommands::CContactsCommands(CContactQuendraView& view, IContactRecordPane& record,
                                     CContactsController* controller, IScheduleServer& service)
    : m_view(view), m_record(record), m_controller(controller), m_service(service)
{
    Register();
}

void CContactsCommands::Register()
{
    // An id needs an entry here, a case in UpdateContactCommand and a command handler below;
    // without the entry its rule is never consulted.
    const uint32_t ruled[] = {kNext,    kPrev,      kFirst,    kNew,       kSave,        kAltR,
                              kDelete,  kDeleteMarked, kMarkAll, kUnmarkAll, kAllContacts, kMarked,
                              kMine,    kAllFound,  kMainPage, kDetailsPage, kNextPane,  kUndo,
                              kCut,     kCopy,      kCopyLabel, kPaste,    kNewEvent,    kFind,
                              kFindUnreconciled, kSelectContacts, kExport};
    // The id is captured by value, and the state is read again on every update, so a handler never
    // answers from an old snapshot.
    for (uint32_t id : ruled)
        SetUpdateHandler(id, [this, id](CCmdUI& ui) { UpdateContactCommand(id, ReadState(id), ui); });

    CContactQuendraListCtrl& list = m_view.ListPane();
    SetCommandHandler(kNext, [&list] { list.SelectNext(); });
    SetCommandHandler(kPrev, [&list] { list.SelectPrevious(); });
    SetCommandHandler(kFirst, [&list] { list.SelectFirst(); });
    SetCommandHandler(kNew, [this] { OnNew(); });
    // Passing false saves the pending edit without the Yes/No question.
    SetCommandHandler(kSave, [this] { m_record.EndEdit(false); });
    SetCommandHandler(kAltR, [this] { m_record.CancelEdit(); });
    SetCommandHandler(kDelete, [this] { OnDelete(); });
    SetCommandHandler(kDeleteMarked, [this] { OnDeleteMarked(); });
    SetCommandHandler(kMarkAll, [this] { OnMarkAll(); });
    SetCommandHandler(kUnmarkAll, [this] { OnUnmarkAll(); });
    // Both the tab and the filter are set, since the rule checks this item only with filter 0 away
    // from the Found tab. The qualified kAllContacts is the list's filter value; the bare one is
    // the command id.
    SetCommandHandler(kAllContacts, [&list] {
        list.ShowContactsTab();
        list.SetViewFilter(CContactQuendraListCtrl::kAllContacts);
    });
    SetCommandHandler(kMarked, [&list] { list.SetViewFilter(CContactQuendraListCtrl::kMarkedContacts); });
    SetCommandHandler(kMine, [&list] { list.SetViewFilter(CContactQuendraListCtrl::kMyContacts); });
    SetCommandHandler(kAllFound, [&list] {
        list.ShowFoundTab();
        list.SetViewFilter(CContactQuendraListCtrl::kAllContacts);
    });
    SetCommandHandler(kMainPage, [this] { m_record.ShowMainPage(); });
    SetCommandHandler(kDetailsPage, [this] { m_record.ShowDetailsPage(); });
    SetCommandHandler(kNextPane, [this] { OnNextPane(); });
    SetCommandHandler(kUndo, [this] { m_record.EditUndo(); });
    SetCommandHandler(kCut, [this] { OnCut(); });
    SetCommandHandler(kCopy, [this] { OnCopy(); });
    SetCommandHandler(kCopyLabel, [this] { OnCopyLabel(); });
    SetCommandHandler(kPaste, [this] { OnPaste(); });
    SetCommandHandler(kNewEvent, [this] { OnNewEventWithContact(); });
    SetCommandHandler(kFind, [this] { OnFind(); });
    SetCommandHandler(kFindUnreconciled, [this] { OnFindUnreconciled(); });
    SetCommandHandler(kSelectContacts, [this] { OnSelectContacts(); });
    SetCommandHandler(kExport, [this] { OnExport(); });
}

// Without a controller names stays as passed in, which for the callers here is empty.
void CContactsCommands::ShownNames(CIDList& names) const
{
    if (m_controller != nullptr)
        m_controller->GetShownNames(names);
}

// Tells whether read finds any id for the shown names, and remembers the answer because menu
// updates ask often. The stored answer holds while neither the store's write count nor the shown
// names have changed; a negative count turns the reuse off. With a count of 42 both times and the
// same names, the second call does not query.
bool CContactsCommands::AnyIDs(CachedAnswer& answer,
                               const std::function<void(const CIDList&, CIDList&)>& read) const
{
    CIDList names;
    ShownNames(names);
    // Taken before the query: a write that lands during the read then makes the next call read
    // again instead of keeping an outdated answer.
    const int64_t writes = m_service.GetStoreWriteCount();
    if (writes < 0 || writes != answer.writes || names != answer.names) {
        CIDList ids;
        read(names, ids);
        answer.any = !ids.empty();
        answer.writes = writes;
        answer.names = std::move(names);
    }
    return answer.any;
}

// Builds the snapshot the rules are judged by. What every command may need is read at once, the
// rest only for the id that uses it, so a field such as newRight means something only for kNew and
// kPaste.
ContactCommandState CContactsCommands::ReadState(uint32_t id) const
{
    CContactQuendraListCtrl& list = m_view.ListPane();
    ContactCommandState s;
    s.shownTab = list.GetShownTab();
    // Neither test holds while the list is on no usable tab, and then New and Paste of a contact
    // stay off.
    s.listReady = list.IsContactsTabShown() || s.shownTab == CContactQuendraListCtrl::kFoundTab;
    s.viewFilter = list.GetViewFilter();
    s.foundCount = list.InfoCount(CContactQuendraListCtrl::kFoundTab);
    s.rowCount = list.GetRowCount();
    s.hasCurrent = m_view.GetCurrentContact() >= 0;
    s.activePage = m_record.ActivePage();
    s.editFocused = m_record.IsEditFocused();
    s.canUndo = m_record.CanUndo();
    s.modified = m_record.IsPageModified(0) || m_record.IsPageModified(1);
    // The reads below touch the cache or the clipboard: only where asked.
    switch (id) {
    case kDelete:
        s.deletable = s.hasCurrent && m_view.IsRecordDeletable();
        break;
    case kNew:
        s.newRight = m_view.HasNewContactRight();
        break;
    case kDeleteMarked:
    case kUnmarkAll:
        s.markedPublic = AnyIDs(m_markedPublic, [this](const CIDList& names, CIDList& ids) {
            m_service.GetMarkedPublicContactIDs(names, ids);
        });
        break;
    case kFindUnreconciled:
        s.unreconciled = AnyIDs(m_unreconciled, [this](const CIDList& names, CIDList& ids) {
            m_service.GetUnreconciledContactIDsOfOwners(kReconcileKeptBoth, names, ids);
        });
        break;
    case kPaste:
        s.newRight = m_view.HasNewContactRight();
        // A box pastes what the system clipboard offers; a contact comes
        // from the program's own.
        s.clipboardText = s.editFocused && m_record.CanPaste();
        // No data object leaves clipboardContact at its default, so the text half of the Paste
        // rule decides alone.
        if (std::unique_ptr<IDataObject> data = GetClipboard().GetDataObject()) {
            s.clipboardContact = data->IsDataAvailable(kContactClipFormat);
        }
        break;
    default:
        break;
    }
    return s;
}

void CContactsCommands::OnNew()
{
    // A user who chooses to stay in the edit stops the command here, before the list or the record
    // pane has changed.
    if (m_view.GetCurrentContact() >= 0 && !m_record.CanLeaveRecord())
        return;
    m_view.ShowContact(-1);
    m_view.ListPane().ClearSelection();
    // Layout 2 shows the list only, so the record pane must be brought up before its first field
    // can be used. Inside the contacts frame this goes through the frame's own command; in any
    // other window the view switches by itself.
    if (m_view.GetLayout() == 2) {
        if (auto* frame = dynamic_cast<CContactQuendraFrame*>(m_view.window()))
            frame->GetRouter().Execute(kListAndRecord);
        else
            m_view.ShowRecordLayout();
    }
    m_record.FocusFirstField();
}

void CContactsCommands::OnDelete()
{
    // The lock comes before the question, so the user is not asked about a contact the server will
    // not let go.
    if (!m_view.EnsureEditLock(false))
        return;
    if (CaptionedMessageBox(LoadStringResource(33374), LoadStringResource(kDeleteContactCaption),
                            MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // Loaded only after the question, as the dialog may have been open for some time. A contact
    // that no longer loads is not deleted, but the lock is still given back below.
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(m_view.GetCurrentContact()));
    if (contact && m_controller != nullptr) {
        TAutoPtr<CScheduleName> me = ActingPerson();
        m_controller->DeleteContact(ServerOf(me.get()), *contact);
    }
    m_view.ReleaseEditLockIfHeld();
}

// Shared by OnDeleteMarked, which shows it once for each contact refused, and OnCut. A contact
// without an owner gives an empty owner name.
void CContactsCommands::ReportNoDeleteRight(const CContact& contact)
{
    CaptionedMessageBox(FormatText(LoadStringResource(33381), {contact.GetFullName(), OwnerUserName(contact)}),
                        LoadStringResource(kDeleteContactCaption), MB_OK | MB_ICONSTOP);
}

// Deletes the marked public contacts of all shown owners, whatever the list is filtered to. One
// question covers them all; after it each contact is checked and locked by itself, so a refusal
// skips that contact and the rest go on.
void CContactsCommands::OnDeleteMarked()
{
    if (CaptionedMessageBox(LoadStringResource(33380), LoadStringResource(kDeleteContactCaption),
                            MB_OKCANCEL | MB_ICONQUESTION) != IDOK ||
        m_controller == nullptr)
        return;
    // The view has one lock flag: an edit in progress ends first, asking as
    // everywhere else, or its flag would go while its server lock stays held.
    // Kept (Cancel, a refused save): nothing is deleted.
    if (!m_record.CanLeaveRecord())
        return;
    // The loop uses the view's one lock flag for each contact in turn, so it has to start with the
    // flag clear.
    m_view.ReleaseEditLockIfHeld();
    CIDList names, ids;
    ShownNames(names);
    m_service.GetMarkedPublicContactIDs(names, ids);
    CQuendraApp* app = CommandsApp();
    TAutoPtr<CScheduleName> me = ActingPerson();
    const std::string serverName = ServerOf(me.get());
    for (int32_t id : ids) {
        TAutoPtr<CContact> contact;
        contact.Reset(m_service.GetContact(id));
        // The right to delete is looked up on the owner, so a contact without one cannot be judged
        // and is passed over without a message.
        if (!contact || contact->GetOwner() == nullptr)
            continue;
        TAutoPtr<CPermissionSlip> slip;
        if (app != nullptr)
            slip.Reset(app->GetMyPermissionSlip(*contact->GetOwner()));
        // A missing slip counts as no right, which is also what happens when there is no
        // application object.
        if (!slip || !slip->CanDeleteContacts()) {
            ReportNoDeleteRight(*contact);
            continue;
        }
        if (!m_view.LockForEditing(id, false))
            continue;
        // Editing may go on without a lock (no connection, a contact never
        // sent): then there is nothing to give back.
        const bool locked = m_view.HoldsEditLock();
        m_controller->DeleteContact(serverName, *contact);
        if (locked)
            m_view.ReleaseEditLock(id);
    }
}

namespace {

// Stores the marks in one store batch: the contacts are read before it
// opens, as the batch holds the store.
void StoreMarks(IScheduleServer& service, const CIDList& ids, bool marked)
{
    // Only contacts whose mark really changes are kept: with 10 ids of which 7 are already marked,
    // 3 are written. Ids that no longer load drop out here.
    std::vector<TAutoPtr<CContact>> contacts;
    contacts.reserve(ids.size());
    for (int32_t id : ids) {
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContact(id));
        if (contact && contact->Marked != marked)
            contacts.push_back(std::move(contact));
    }
    // With nothing to change, no batch is opened and the store is not written to.
    if (contacts.empty())
        return;
    try {
        std::unique_ptr<CStoreBatch> batch = service.BeginStoreBatch(DBOT_Contact);
        for (TAutoPtr<CContact>& contact : contacts)
            service.SetContactMarked(*contact, marked);
        // A failure before this line leaves the batch uncommitted. It is destroyed as the
        // exception leaves the try block, so the store is no longer held while the message box is
        // open.
        batch->Commit();
    } catch (const std::exception& error) {
        AfxMessageBox(FormatText(LoadStringResource(33326), {std::string(error.what())}), MB_OK | MB_ICONSTOP);
    }
}

}  // namespace

// The mark lives in three places, which are brought along in turn: the stored contact, the row in
// the list and, for the current contact only, the box in the record pane.
void CContactsCommands::OnMarkAll()
{
    CIDList ids;
    m_view.ListPane().CollectListedContactIDs(ids, true);
    StoreMarks(m_service, ids, true);
    for (int32_t id : ids) {
        m_view.ListPane().SetContactMarked(id, true);
        if (id == m_view.GetCurrentContact())
            m_record.SetMarked(true);
    }
}

// Starts from the stored marks of the shown owners rather than from the listed rows, so contacts
// hidden by the present filter are unmarked too.
void CContactsCommands::OnUnmarkAll()
{
    CIDList names, ids;
    ShownNames(names);
    // The ids have to be gathered before StoreMarks runs, since afterwards this query would no
    // longer return them.
    m_service.GetMarkedPublicContactIDs(names, ids);
    StoreMarks(m_service, ids, false);
    for (int32_t id : ids) {
        m_view.ListPane().SetContactMarked(id, false);
        if (id == m_view.GetCurrentContact())
            m_record.SetMarked(false);
    }
}

// Moves the focus one step around a ring: Contacts tab, Found tab if it holds anything, main page,
// details page, and back to the Contacts tab. The present stop is worked out from the focus and
// the active page, so no position is stored.
void CContactsCommands::OnNextPane()
{
    CContactQuendraListCtrl& list = m_view.ListPane();
    // The pane is known only by its interface; one that is not a widget gives nullptr here, and
    // the focus calls on it are skipped.
    auto* recordWidget = dynamic_cast<QWidget*>(&m_record);
    const QWidget* focus = QApplication::focusWidget();
    // The focus sits on the view itself rather than in a pane, so the ring is entered at the
    // record: the pane as a whole for an existing contact, its first field otherwise.
    if (focus == &m_view) {
        if (m_view.GetCurrentContact() >= 0 && recordWidget != nullptr)
            recordWidget->setFocus();
        else
            m_record.FocusFirstField();
        return;
    }
    if (list.HasFocus()) {
        if (list.IsContactsTabShown() && list.InfoCount(CContactQuendraListCtrl::kFoundTab) > 0) {
            list.ShowFoundTab();
            return;
        }
        m_record.ShowMainPage();
        // Only when the focus is still outside the pane, so that a field that already has it is
        // not disturbed.
        if (recordWidget != nullptr && !recordWidget->isAncestorOf(QApplication::focusWidget()))
            recordWidget->setFocus();
        return;
    }
    // Reached whenever the focus is neither on the view nor in the list; the active page then
    // tells which step comes next.
    if (m_record.ActivePage() != 0) {
        list.ShowContactsTab();
        // The cycle goes on from the list.
        list.List().setFocus();
    } else {
        m_record.ShowDetailsPage();
    }
}

// Puts the contact on the clipboard as it is stored, so typing not yet saved is not part of the
// copy. False means that it did not load and the clipboard was left alone, which OnCut relies on
// before it deletes.
bool CContactsCommands::CopyCurrent(bool label)
{
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(m_view.GetCurrentContact()));
    if (!contact)
        return false;
    GetClipboard().SetDataSource(contact->CreateDataSource(label));
    return true;
}

void CContactsCommands::OnCopy()
{
    if (m_record.IsEditFocused())
        m_record.EditCopy();
    else if (m_view.GetCurrentContact() >= 0)
        CopyCurrent(false);
}

void CContactsCommands::OnCut()
{
    if (m_record.IsEditFocused()) {
        m_record.EditCut();
        return;
    }
    // The copy has to succeed before anything is deleted, or the contact would be lost instead of
    // moved.
    if (m_view.GetCurrentContact() < 0 || !CopyCurrent(false))
        return;
    // OnDelete still asks and takes the lock, so a user who cancels there keeps both the contact
    // and the copy. Without the right the copy also stays, and the message below explains why the
    // contact was not removed.
    if (m_view.IsRecordDeletable()) {
        OnDelete();
        return;
    }
    TAutoPtr<CContact> contact;
    contact.Reset(m_service.GetContact(m_view.GetCurrentContact()));
    if (contact)
        ReportNoDeleteRight(*contact);
}

void CContactsCommands::OnCopyLabel()
{
    if (m_view.GetCurrentContact() >= 0)
        CopyCurrent(true);
}

// A focused edit box takes the paste as text. Otherwise a contact on the program's clipboard
// becomes a new contact of the acting person: it is decoded, checked, given its new owner, added
// and then shown.
void CContactsCommands::OnPaste()
{
    if (m_record.IsEditFocused()) {
        m_record.EditPaste();
        return;
    }
    // Asks for New's state, not Paste's: that reads the right to create contacts without another
    // look at the clipboard.
    if (!MayCreateContact(ReadState(kNew)))
        return;
    std::unique_ptr<IDataObject> data = GetClipboard().GetDataObject();
    if (!data || m_controller == nullptr)
        return;
    TAutoPtr<CContact> contact;
    try {
        contact.Reset(CContact::FromClipboardData(*data));
    } catch (const ArchiveError&) {
        return;  // damaged bytes: nothing to paste
    }
    if (!contact)
        return;
    // Another program's data may hold anything the editor would refuse.
    const std::string fault = CheckContactRecordTexts(*contact);
    if (!fault.empty()) {
        AfxMessageBox(fault, MB_OK | MB_ICONERROR);
        return;
    }
    TAutoPtr<CScheduleName> me = ActingPerson();
    if (!me)
        return;
    // The data may come from someone else's contact, so owner, creator and modifier are all
    // replaced with the acting person.
    contact->SetOwner(me.get());
    contact->SetCreator(me.get());
    contact->SetModifier(me.get());
    // Event links are held in three places, and all are emptied together; whatever stayed would
    // tie the new contact to the events of the one it was copied from.
    contact->SetLinkedEvents(CIDList());
    contact->UnresolvedLinkedEvents.clear();
    contact->UnheldLinkedEvents.reset();
    m_controller->AddContact(ServerOf(me.get()), *contact);
    // Read after AddContact, so that it is the id the contact goes by once added.
    const int32_t id = contact->GetID();
    // The contact has been added by now. A user who stays in the edit keeps the present record on
    // screen, and the pasted contact is simply not selected.
    if (!m_record.CanLeaveRecord())
        return;
    m_view.ShowContact(id);
    m_view.ListPane().SelectContact(id);
}

// Opens a new event for the acting person with the current contact attached. It needs the main
// frame, an acting person and a current contact, and does nothing when one of them is missing.
void CContactsCommands::OnNewEventWithContact()
{
    CQuendraApp* app = CommandsApp();
    CMainFrame* main = app != nullptr ? app->GetMainFrame() : nullptr;
    TAutoPtr<CScheduleName> me = ActingPerson();
    if (main == nullptr || !me || m_view.GetCurrentContact() < 0)
        return;
    CIDList contacts;
    contacts.Add(m_view.GetCurrentContact());
    const int64_t now = g_commandsNowForTests != 0 ? g_commandsNowForTests
                                                   : UtcToLocalSeconds(static_cast<int64_t>(std::time(nullptr)));
    // At 10:10 the event starts at 10:30. The default length is added as seconds, so a setting of
    // 3600 ends it at 11:30.
    const int64_t start = RoundUpToHalfHour(now);
    const int64_t end = start + static_cast<int64_t>(OptionsDwordSettings[idxEventDefaultLength]);
    main->NewEvent(*me, CIDList(), contacts, true, start, end, 0, nullptr);
}

void CContactsCommands::OnFind()
{
    CQuendraApp* app = CommandsApp();
    CMainFrame* main = app != nullptr ? app->GetMainFrame() : nullptr;
    if (main == nullptr)
        return;
    // An active schedule window takes the command over with its own find, and the contacts search
    // below is not reached.
    if (main->GetActiveScheduleFrame() != nullptr) {
        main->FindInActiveFrame();
        return;
    }
    // No schedule window: the window searches its own contacts, and asks
    // again for as long as nothing matched and the user chose New Find.
    FindDialogPreset preset;
    preset.kind = 1;
    ShownNames(preset.owners);
    // The loop ends when no dialog or controller is to be had, when the user leaves the dialog, or
    // when FindContacts returns false.
    for (;;) {
        std::unique_ptr<IFindEventsDialog> dialog = main->GetEventEditors().MakeFindEventsDialog(preset);
        if (!dialog || m_controller == nullptr)
            return;
        FindQuery query;
        if (!dialog->Run(query))
            return;
        // The search goes through its owners, so an empty choice falls back to the names shown.
        // Empty creator and modifier lists are passed on as they are, since there empty means
        // anyone.
        const CIDList& owners = query.lists.ownedBy.empty() ? preset.owners : query.lists.ownedBy;
        if (!m_controller->FindContacts(query.contact, owners, query.lists.createdBy, query.lists.modifiedBy))
            return;
    }
}

// Runs the same query as the rule in ReadState, but afresh, so the result may be empty even though
// the command was available; the user is then told and the Found tab keeps what it had.
void CContactsCommands::OnFindUnreconciled()
{
    CIDList names, ids;
    ShownNames(names);
    m_service.GetUnreconciledContactIDsOfOwners(kReconcileKeptBoth, names, ids);
    if (ids.empty()) {
        CaptionedMessageBox(LoadStringResource(33388), LoadStringResource(33382), MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_view.ListPane().ShowFoundContacts(ids);
}

void CContactsCommands::OnSelectContacts()
{
    // The names and rights are brought up to date, and waited for, first.
    m_view.SelectShownNames();
}

// Exports what the Found tab holds whichever tab is in front, in line with the rule that asks only
// for foundCount above zero.
void CContactsCommands::OnExport()
{
    CIDList ids;
    m_view.ListPane().CollectFoundContactIDs(ids);
    ExportContacts(m_service, ids, CWnd::FromWidget(&m_view));
}
