// The contacts module: the one object through which the contacts window, the
// contact dialogs and the main frame change contacts (each add, change and
// delete goes to the cache with its reconcile state, then, when the current
// server is connected, to the server), lock the contact being edited, answer
// the server's results for created contacts, and reach the window.
//
// Reconcile states of contacts:
//   0 in step; 1 changed here (update); 2 deleted here (delete by unique id,
//   out of every list, leaves the cache once the server confirms); 3 created
//   here (create; a change keeps it new, a delete drops it from the cache at
//   once); 4 deleted on the server (set by the download before removal; the
//   linked events are not sent); 6 changed on both sides and kept (update);
//   7 set by the download while links are fetched.
//
// The window-open, locked-contact and download-complete flags are the
// worker's (comm/CommThread.h): the worker reads them while it downloads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <memory>

#include <QObject>
#include <QPointer>

#include "app/ContactsModule.h"

class CContact;
class CContactQuendraDoc;
class CContactQuendraFrame;
class CContactQuendraView;
class CRemoteServer;

// "quendra.qdc" beside the default cache (the install folder cannot be
// written by the user).
std::filesystem::path ContactsStatePath();

class CContactsController : public CContactQuendra {
public:
    CContactsController();
    ~CContactsController() override;

    // ---- window and flags ----
    bool IsContactsWindowOpen() const override;
    void SetContactsWindowOpen(bool open);
    void OpenContactsWindow(bool activate) override;
    // From the frame as it closes.
    void CloseContactsWindow();
    void CloseForShutdown() override;
    bool IsClosingForShutdown() const { return m_closingForShutdown; }
    bool IsDownloadComplete() const override;
    void SetDownloadComplete(bool complete) override;
    // Opens the state file into document; true when there was none and a new
    // document was started.
    bool LoadContactsState(CContactQuendraDoc& document);
    void GetShownNames(CIDList& names) const override;
    // The shown names and those of them whose private contacts the user may
    // see; true when a shown name grants the contacts-transfer right.
    bool GetShownOwners(CIDList& names, CIDList& privateOwners);
    bool GetShownContactIDs(CIDList& ids, bool markedOnly, bool endEditFirst) override;
    void ShowFoundContacts(CIDList& ids) override;
    bool FindContacts(const ContactFindCriteria& criteria, const CIDList& owners, const CIDList& creators,
                      const CIDList& modifiers) override;
    bool EditContactOwners(CWnd* parent, CIDList& owners, const CIDList& offered) override;
    CContactQuendraFrame* GetFrame() const { return m_frame; }
    CContactQuendraDoc* GetDocument() const { return m_document; }
    bool IsSendingUnreconciled() const { return m_sendingUnreconciled; }
    int32_t GetLockedContactID() const;

    // ---- contact changes ----
    void AddContact(const std::string& serverName, CContact& contact);
    // Stores a new contact under a unique id no cached contact has.
    void InsertContact(CContact& contact);
    void UpdateContact(const std::string& serverName, CContact& contact);
    void DeleteContact(const std::string& serverName, CContact& contact);
    void MarkContactAdded(const std::string& serverName, CContact& contact);
    void MarkContactChanged(const std::string& serverName, CContact& contact);
    void MarkContactDeleted(const std::string& serverName, CContact& contact);
    void RemoveContactFromCache(CContact& contact);
    void SendUnreconciledContacts() override;

    // ---- server results ----
    void OnDuplicateContactID(const std::string& uniqueID, int32_t serverID) override;
    void OnContactRejected(const std::string& uniqueID, int32_t serverID) override;

    // ---- locks and downloads ----
    // True when editing may go on; result and lockedBy say why not.
    bool LockContact(CContact& contact, int32_t& result, std::string& lockedBy);
    bool UnlockContact(CContact& contact, int32_t& result);
    void RequestContactSummary();

    // ---- notices relayed to the window ----
    void DisableContactsWindow() override;
    void EnableContactsWindow() override;
    void OnSettingsChanged() override;
    void OnServerUnavailable() override;
    void OnServerConnectionChanged() override;
    void OnTimer() override;
    std::optional<int64_t> AutoSaveDue() const override;
    void OnIdle() override;
    void SetStatusText(int key, const std::string& text) override;
    void SetStatusMessage(uint32_t key, const std::string* text) override;
    bool PromptSaveContact() override;
    void OnIdentityChanged() override;
    void RefreshShownNames() override;
    void OnContactsDownloaded() override;

private:
    // Stores the reconcile state and, when the server is connected, queues
    // the change there.
    void MarkAndSend(const std::string& serverName, CContact& contact, int16_t state);
    // The open window's view, or nullptr.
    CContactQuendraView* View() const;
    // The current server's, when it is connected; else nullptr.
    CRemoteServer* ConnectedCurrentServer() const;
    // The current server's, connected or not.
    CRemoteServer* CurrentServer() const;
    bool IsCurrentServerConnected() const { return ConnectedCurrentServer() != nullptr; }

    CContactQuendraFrame* m_frame = nullptr;
    CContactQuendraDoc* m_document = nullptr;
    // A closed frame until it has deleted itself.
    QPointer<CContactQuendraFrame> m_closedFrame;
    // The window thread's object that the worker's requests are queued to;
    // they are dropped when it goes with the module.
    std::unique_ptr<QObject> m_windowThread = std::make_unique<QObject>();
    bool m_closingForShutdown = false;
    bool m_sendingUnreconciled = false;
};

// Installs the contacts module's factory for the application.
void InstallContactsModule();
