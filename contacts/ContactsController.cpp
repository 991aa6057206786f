#include "contacts/ContactsController.h"
#include "contacts/LinkedContactInfoDlg.h"

#include <fstream>

#include <QApplication>

#include "app/AppHelpers.h"
#include "app/QuendraApp.h"
#include "cache/ContactRemoval.h"
#include "cache/ScheduleServer.h"
#include "comm/CommThread.h"
#include "comm/ContactsHooks.h"
#include "comm/RemoteServer.h"
#include "editing/EventEditors.h"
#include "contacts/ContactPickers.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactsFrame.h"
#include "contacts/LinkContactsDlg.h"
#include "contacts/ContactsPrefsPage.h"
#include "contacts/ContactSearch.h"
#include "contacts/ContactQuendraView.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/Helpers.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleName.h"
#include "platform/Prompt.h"
#include "platform/TextEncoding.h"
#include "res/StringTable.h"
#include "settings/Settings.h"

namespace {

CQuendraApp* App()
{
    return CQuendraApp::Get();
}

IScheduleServer& ContactService()
{
    return *TheQuendraApp().GetScheduleServer();
}

// Changes the contact's unique id until no cached contact has it.
void MakeUniqueIDFree(IScheduleServer& service, CContact& contact)
{
    for (;;) {
        TAutoPtr<CContact> holder;
        holder.Reset(service.GetContactByUniqueID(contact.UniqueID));
        if (!holder)
            return;
        contact.UniqueID = GenerateUniqueID();
    }
}

}  // namespace

std::filesystem::path ContactsStatePath()
{
    std::filesystem::path folder = DefaultCachePath().parent_path();
    if (folder.empty())
        folder = PathsSettings[idxInstallDir];
    return folder / "quendra.qdc";
}

CContactsController::CContactsController()
{
    // The flags live beside the worker for the whole process. A module made
    // by a later start in the same process must not inherit them: closing
    // for shut-down leaves the window marked open, and polls would then
    // fetch contacts for a window that does not exist.
    SetContactsWindowOpen(false);
    SetDownloadComplete(false);
    ::SetLockedContactID(0);
    // The worker asks about a long download on its own thread: the window,
    // open since the download only runs for an open window, comes forward on
    // the window thread, and is never made there when closed meanwhile.
    SetContactsWindowRaiser([context = m_windowThread.get(), this] {
        QMetaObject::invokeMethod(
            context,
            [this] {
                if (m_frame != nullptr)
                    OpenContactsWindow(true);
            },
            Qt::QueuedConnection);
    });
}

CContactsController::~CContactsController()
{
    SetContactsWindowRaiser({});
    // The main frame closes the window (CloseForShutdown) before the data
    // service goes. A window still open here outlived the service: its
    // document, which would leave the service's views, is not destroyed.
    if (m_frame != nullptr) {
        CContactQuendraFrame* frame = m_frame;
        m_frame = nullptr;
        m_document = nullptr;
        SetContactsWindowOpen(false);
        (void)frame->TakeDocument().release();
        delete frame;
    }
    delete m_closedFrame.data();
}

// ---- window and flags --------------------------------------------------------

bool CContactsController::IsContactsWindowOpen() const
{
    return ::IsContactsWindowOpen();
}

void CContactsController::SetContactsWindowOpen(bool open)
{
    ::SetContactsWindowOpen(open);
}

bool CContactsController::IsDownloadComplete() const
{
    return IsContactDownloadComplete();
}

void CContactsController::SetDownloadComplete(bool complete)
{
    SetContactDownloadComplete(complete);
}

int32_t CContactsController::GetLockedContactID() const
{
    return ::GetLockedContactID();
}

void CContactsController::OpenContactsWindow(bool activate)
{
    bool firstTime = false;
    if (m_frame != nullptr) {
        if (m_frame->isMinimized())
            m_frame->showNormal();
    } else {
        SetContactsWindowOpen(true);
        OptionsBoolSettings.Write(idxShowContactQuendra, 1);
        auto frame = std::make_unique<CContactQuendraFrame>();
        auto document = std::make_unique<CContactQuendraDoc>();
        CContactQuendraDoc* doc = document.get();
        if (!frame->Init(this, std::move(document))) {
            SetContactsWindowOpen(false);
            OptionsBoolSettings.Write(idxShowContactQuendra, 0);
            return;
        }
        m_frame = frame.release();
        m_document = doc;
        firstTime = LoadContactsState(*m_document);
        m_frame->InitialUpdate();
        if (IsCurrentServerConnected()) {
            SetDownloadComplete(false);
            // The unreconciled contacts are found by a pass over every
            // contact, and the poll's contact summary is read from the cache
            // and compared on the worker: both start once the list is on
            // screen rather than taking the processor from the list's load,
            // the sends before the poll.
            const auto poll = [this] {
                if (IsCurrentServerConnected())
                    SendUnreconciledContacts();
                if (CQuendraApp* app = App())
                    app->PollServer(nullptr, false, false, false, false);
            };
            if (CContactQuendraView* view = View())
                view->AfterListShown(poll);
            else
                poll();
        }
    }
    if (activate && m_frame != nullptr) {
        if (CContactQuendraView* view = View())
            view->FocusNewRecordIfNone();
        m_frame->raise();
        m_frame->activateWindow();
    }
    // The first open asks whose contacts the window shows.
    if (firstTime)
        if (CContactQuendraView* view = View())
            view->SelectShownNames();
}

void CContactsController::CloseContactsWindow()
{
    if (!m_closingForShutdown) {
        SetContactsWindowOpen(false);
        OptionsBoolSettings.Write(idxShowContactQuendra, 0);
    }
    if (m_document != nullptr && m_document->IsModified())
        m_document->OnSaveDocument(ContactsStatePath());
    m_document = nullptr;
    if (m_frame != nullptr)
        m_frame->DropDocument();
    m_closedFrame = m_frame;
    m_frame = nullptr;
    ::SetLockedContactID(0);
}

void CContactsController::CloseForShutdown()
{
    m_closingForShutdown = true;
    if (m_frame != nullptr)
        m_frame->close();
}

bool CContactsController::LoadContactsState(CContactQuendraDoc& document)
{
    const std::filesystem::path path = ContactsStatePath();
    bool readable = false;
    {
        std::ifstream probe(path, std::ios::binary);
        readable = probe.is_open();
    }
    document.SetPathName(path);
    if (readable) {
        // The state file is the window's own, not a schedule file: it stays
        // off the recent-files list.
        document.OnOpenDocument(path);
        return false;
    }
    document.OnNewDocument();
    return true;
}

void CContactsController::GetShownNames(CIDList& names) const
{
    if (m_document != nullptr) {
        CShownNamesList shown(m_document->GetNamesDoc());
        m_document->GetNamesDoc().Enumerate(shown);
        names.Append(shown);
        return;
    }
    CContactQuendraDoc temporary;
    const_cast<CContactsController*>(this)->LoadContactsState(temporary);
    CShownNamesList shown(temporary.GetNamesDoc());
    temporary.GetNamesDoc().Enumerate(shown);
    names.Append(shown);
}

bool CContactsController::GetShownOwners(CIDList& names, CIDList& privateOwners)
{
    GetShownNames(names);
    IScheduleServer& service = ContactService();
    CQuendraApp* app = App();
    bool transfer = false;
    for (int32_t id : names) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(id));
        if (!name || app == nullptr)
            continue;
        TAutoPtr<CPermissionSlip> slip;
        slip.Reset(app->GetMyPermissionSlip(*name));
        if (!slip)
            continue;
        if (slip->CanViewPrivateContacts())
            privateOwners.Add(id);
        if (slip->TestContactRight0x2000000())
            transfer = true;
    }
    return transfer;
}

bool CContactsController::GetShownContactIDs(CIDList& ids, bool markedOnly, bool endEditFirst)
{
    if (endEditFirst)
        if (CContactQuendraView* view = View())
            view->EndEditAsking();
    CIDList names;
    CIDList privateOwners;
    const bool transfer = GetShownOwners(names, privateOwners);
    IScheduleServer& service = ContactService();
    if (markedOnly)
        service.GetMarkedPublicContactIDs(names, ids);
    else
        service.GetPublicContactIDs(names, ids);
    if (!privateOwners.empty()) {
        if (markedOnly)
            service.GetMarkedPrivateContactIDs(privateOwners, ids);
        else
            service.GetPrivateContactIDs(privateOwners, ids);
    }
    return transfer;
}

void CContactsController::ShowFoundContacts(CIDList& ids)
{
    OpenContactsWindow(true);
    if (m_frame != nullptr && m_frame->GetView() != nullptr)
        m_frame->GetView()->ShowFoundSet(ids);
    ids.clear();
}

bool CContactsController::FindContacts(const ContactFindCriteria& criteria, const CIDList& owners,
                                       const CIDList& creators, const CIDList& modifiers)
{
    CQuendraApp* app = App();
    if (app == nullptr)
        return false;
    return FindAndShowContacts(*app, *this, ContactService(), criteria, ContactSearchNames{owners, creators, modifiers},
                               m_frame);
}

bool CContactsController::EditContactOwners(CWnd* parent, CIDList& owners, const CIDList& offered)
{
    return ::EditContactOwners(parent, owners, offered);
}

// ---- contact changes ---------------------------------------------------------

void CContactsController::AddContact(const std::string& serverName, CContact& contact)
{
    InsertContact(contact);
    MarkContactAdded(serverName, contact);
}

void CContactsController::InsertContact(CContact& contact)
{
    IScheduleServer& service = ContactService();
    // A cache row holds no more of it: a longer one would be stored cut and
    // never found again under the whole id.
    contact.UniqueID.resize(OutsideCutLength(contact.UniqueID, CContact::kMaxUniqueID));
    MakeUniqueIDFree(service, contact);
    service.AddContact(contact);
}

void CContactsController::UpdateContact(const std::string& serverName, CContact& contact)
{
    contact.UpdateMode = CContact::UM_Full;
    // Written with its pending state, in one write: a worker storing the
    // server's copy in between would find the contact in step and put that
    // copy over the edit.
    contact.Reconciled = ReconcileStateAfter(contact.Reconciled, RS_Changed);
    ContactService().UpdateContact(contact);
    if (CQuendraApp* app = App())
        app->ContactChangeStored(contact);
    MarkContactChanged(serverName, contact);
}

void CContactsController::DeleteContact(const std::string& serverName, CContact& contact)
{
    // A create never sent only leaves the cache; one that may be on the
    // server is kept as a delete (set so on the instance).
    if (!::RemoveContactCreateNeverSent(ContactService(), contact))
        MarkContactDeleted(serverName, contact);
}

void CContactsController::MarkAndSend(const std::string& serverName, CContact& contact, int16_t state)
{
    ContactService().SetContactReconciled(contact, state);
    CQuendraApp* app = App();
    if (app == nullptr || !app->IsServerConnected(serverName)) {
        // A delete leaves every list now: no notice comes until a server
        // takes it (connected, the worker's removal brings one at once).
        if (state == RS_Deleted && m_document != nullptr)
            m_document->OnContactDeleted(contact.GetID());
        return;
    }
    // The worker locks, sends and unlocks on its own connection, which shares
    // our lock: an unlock of ours could come between its lock and the change.
    // Our lock is the worker's until its change is answered, and given back
    // by it; passed before the change is queued, as the worker leaves a lock
    // we hold.
    if (contact.GetID() == ::GetLockedContactID() && serverName == app->GetServerName())
        if (CRemoteServer* server = CurrentServer())
            server->ContactLocks().HandToWorker(contact.GetID(), contact.UniqueID);
    contact.SendPendingChange();
}

void CContactsController::MarkContactAdded(const std::string& serverName, CContact& contact)
{
    MarkAndSend(serverName, contact, RS_Created);
}

void CContactsController::MarkContactChanged(const std::string& serverName, CContact& contact)
{
    MarkAndSend(serverName, contact, RS_Changed);
}

void CContactsController::MarkContactDeleted(const std::string& serverName, CContact& contact)
{
    if (contact.Reconciled == RS_Created)
        return;
    MarkAndSend(serverName, contact, RS_Deleted);
}

void CContactsController::RemoveContactFromCache(CContact& contact)
{
    ::RemoveContactFromCache(ContactService(), contact);
}

void CContactsController::SendUnreconciledContacts()
{
    m_sendingUnreconciled = true;
    try {
        ContactService().SendUnreconciledContacts();
    } catch (...) {
        m_sendingUnreconciled = false;
        throw;
    }
    m_sendingUnreconciled = false;
    if (CContactQuendraView* view = View())
        view->RecheckEditRight();
}

// ---- server results ----------------------------------------------------------

void CContactsController::OnDuplicateContactID(const std::string& uniqueID, int32_t serverID)
{
    IScheduleServer& service = ContactService();
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContactByUniqueID(uniqueID));
    if (!contact)
        return;
    do
        contact->UniqueID = GenerateUniqueID();
    while ([&] {
        TAutoPtr<CContact> holder;
        holder.Reset(service.GetContactByUniqueID(contact->UniqueID));
        return static_cast<bool>(holder);
    }());
    contact->UpdateMode = CContact::UM_Full;
    service.UpdateContact(*contact);
    std::string serverName;
    if (CQuendraApp* app = App())
        if (CContactedServer* entry = app->FindContactedServerByID(serverID))
            serverName = entry->serverName;
    MarkContactAdded(serverName, *contact);
}

void CContactsController::OnContactRejected(const std::string& uniqueID, int32_t)
{
    TAutoPtr<CContact> contact;
    contact.Reset(ContactService().GetContactByUniqueID(uniqueID));
    if (contact)
        RemoveContactFromCache(*contact);
}

CContactQuendraView* CContactsController::View() const
{
    return m_frame != nullptr ? m_frame->GetView() : nullptr;
}

// ---- locks and downloads -----------------------------------------------------

CRemoteServer* CContactsController::CurrentServer() const
{
    CQuendraApp* app = App();
    if (app == nullptr)
        return nullptr;
    CContactedServer* entry = app->FindContactedServer(app->GetServerName());
    return entry != nullptr ? entry->GetRemoteServer() : nullptr;
}

CRemoteServer* CContactsController::ConnectedCurrentServer() const
{
    CQuendraApp* app = App();
    if (app == nullptr || !app->IsServerConnected(app->GetServerName()))
        return nullptr;
    return CurrentServer();
}

bool CContactsController::LockContact(CContact& contact, int32_t& result, std::string& lockedBy)
{
    result = 0;
    CRemoteServer* server = ConnectedCurrentServer();
    if (server == nullptr)
        return true;  // editing is local only
    // Set first: a worker sending a change of this contact then leaves the
    // lock, which is ours too, in place.
    server->ContactLocks().WindowLocks(contact.GetID());
    if (server->LockContact(contact, true, result, lockedBy) == 0) {
        ::SetLockedContactID(0);
        // Without an answer the server may have granted it.
        if (result == 0)
            server->ContactLocks().KeepForGiveBack(contact.GetID(), contact.UniqueID);
        return false;
    }
    if (result == 2) {
        // Kept unreconciled in the server's question: no edit, no lock.
        int32_t ignored = 0;
        server->UnlockContact(contact, true, ignored);
        return false;
    }
    return true;
}

bool CContactsController::UnlockContact(CContact& contact, int32_t& result)
{
    result = 0;
    CRemoteServer* server = ConnectedCurrentServer();
    if (server == nullptr) {
        ::SetLockedContactID(0);
        return true;
    }
    return server->UnlockContact(contact, true, result) != 0;
}



void CContactsController::RequestContactSummary()
{
    CRemoteServer* server = ConnectedCurrentServer();
    if (server == nullptr)
        return;
    CIDList names;
    GetShownNames(names);
    server->GetContactSummary(names, App()->GetMainWindowHandle());
}

// ---- notices -----------------------------------------------------------------

void CContactsController::DisableContactsWindow()
{
    if (m_frame != nullptr)
        m_frame->setEnabled(false);
}

void CContactsController::EnableContactsWindow()
{
    if (m_frame != nullptr)
        m_frame->setEnabled(true);
}

void CContactsController::OnSettingsChanged()
{
    if (CContactQuendraView* view = View())
        view->ApplyContactPreferences();
    if (m_frame != nullptr)
        m_frame->OnSettingsChanged();
}

void CContactsController::OnServerUnavailable()
{
    // The server may keep the lock across the lost connection: it is given
    // back after the next connect, unless the window has locked the contact
    // again by then.
    if (const int32_t locked = ::GetLockedContactID(); locked != 0) {
        TAutoPtr<CContact> contact;
        contact.Reset(ContactService().GetContact(locked));
        CRemoteServer* server = CurrentServer();
        if (contact && server != nullptr)
            server->ContactLocks().KeepForGiveBack(locked, contact->UniqueID);
    }
    ::SetLockedContactID(0);
    if (CContactQuendraView* view = View())
        view->OnConnectionLost();
    if (m_frame != nullptr)
        m_frame->RefreshState();
}

void CContactsController::OnServerConnectionChanged()
{
    if (CContactQuendraView* view = View())
        view->OnConnectionChanged();
    if (m_frame != nullptr)
        m_frame->RefreshState();
}

void CContactsController::OnTimer()
{
    if (CContactQuendraView* view = View())
        view->CheckAutoSave();
    if (m_frame != nullptr)
        m_frame->RefreshState();
}

std::optional<int64_t> CContactsController::AutoSaveDue() const
{
    const CContactQuendraView* view = View();
    return view != nullptr ? view->AutoSaveDue() : std::nullopt;
}

void CContactsController::OnIdle()
{
    // The bars and buttons follow each burst of input and messages; the
    // main window's tick no longer comes every second.
    if (m_frame != nullptr)
        m_frame->RefreshState();
}

void CContactsController::SetStatusText(int key, const std::string& text)
{
    SetStatusMessage(static_cast<uint32_t>(key), &text);
}

void CContactsController::SetStatusMessage(uint32_t key, const std::string* text)
{
    if (m_frame != nullptr)
        m_frame->SetStatusMessage(key, text);
}

bool CContactsController::PromptSaveContact()
{
    CContactQuendraView* view = View();
    return view == nullptr || view->MayLeaveRecord();
}

void CContactsController::OnIdentityChanged()
{
    if (m_frame != nullptr)
        m_frame->OnIdentityChanged();
}

void CContactsController::RefreshShownNames()
{
    if (m_document != nullptr)
        m_document->RebuildShownNames();
}

void CContactsController::OnContactsDownloaded()
{
    if (CContactQuendraView* view = View())
        view->ReloadCurrentRecord();
}

void InstallContactsModule()
{
    SetContactsModuleFactory([] { return std::make_unique<CContactsController>(); });
    InstallLinkedContactDisplayEditor();
    InstallContactsPrefsPage();
    SetLinkedContactsEditor(RunLinkedContactsDialog);
}
