// The contacts module as the application shell sees it: the object the
// application owns and the operations its main frame and services call. The
// module itself (its window, records and dialogs) derives from this class
// and installs a factory; without one the client runs without contacts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/IDList.h"

class CWnd;
struct ContactFindCriteria;

class CContactQuendra {
public:
    virtual ~CContactQuendra() = default;

    virtual bool IsContactsWindowOpen() const = 0;
    // Opens the contacts window, or restores or activates it when it exists.
    virtual void OpenContactsWindow(bool activate) = 0;
    // The names whose contacts the window shows.
    virtual void GetShownNames(CIDList& names) const = 0;
    virtual void SendUnreconciledContacts() = 0;

    // The main frame's calls.
    virtual void OnTimer() = 0;
    // The local time (seconds) from which OnTimer saves the record being
    // edited; nothing while no edit holds the lock.
    virtual std::optional<int64_t> AutoSaveDue() const { return std::nullopt; }
    // After each burst of input or messages: the window's bars and buttons
    // follow what changed.
    virtual void OnIdle() {}
    virtual void CloseForShutdown() = 0;
    virtual void OnServerUnavailable() = 0;
    virtual void DisableContactsWindow() = 0;
    virtual void EnableContactsWindow() = 0;
    // The fonts and colours of the settings changed.
    virtual void OnSettingsChanged() = 0;

    // The calls of the worker messages and the identity step.
    virtual void SetDownloadComplete(bool complete) = 0;
    virtual void OnServerConnectionChanged() = 0;
    virtual void OnIdentityChanged() = 0;
    virtual void RefreshShownNames() = 0;
    virtual void SetStatusText(int pane, const std::string& text) = 0;
    // A keyed message on the window's status bar (nullptr removes the key's).
    virtual void SetStatusMessage(uint32_t key, const std::string* text) = 0;
    // A pending edit in the window ends, asking first; false: the user
    // stays in it (Cancel, a refused save).
    virtual bool PromptSaveContact() = 0;
    // The server (the id of its CRemoteServer) refused the contact's unique
    // id: a fresh id, then send again to that server.
    virtual void OnDuplicateContactID(const std::string& uniqueID, int32_t serverID) = 0;
    // The server rejected the contact: it leaves the cache.
    virtual void OnContactRejected(const std::string& uniqueID, int32_t serverID) = 0;
    virtual void OnContactsDownloaded() = 0;

    // The calls of the event editing and find windows.
    // Whether the last contacts download finished.
    virtual bool IsDownloadComplete() const { return false; }
    // Appends the contacts of the shown names that the user may see (only
    // the marked ones when asked; an edit in the window ends first when
    // asked). True when a shown name grants the contacts-transfer right.
    virtual bool GetShownContactIDs(CIDList& ids, bool markedOnly, bool endEditFirst)
    {
        (void)ids, (void)markedOnly, (void)endEditFirst;
        return false;
    }
    // Opens the window with these contacts on its Found list; empties ids.
    virtual void ShowFoundContacts(CIDList& ids) { ids.clear(); }
    // Searches the owners' contacts, only those created and last changed by
    // the given names (empty: any); true when nothing matched and the user
    // asked for a new Find.
    virtual bool FindContacts(const ContactFindCriteria& criteria, const CIDList& owners, const CIDList& creators,
                              const CIDList& modifiers)
    {
        (void)criteria, (void)owners, (void)creators, (void)modifiers;
        return false;
    }
    // The Owned By Filter over owners (changed only on OK); true on OK.
    virtual bool EditContactOwners(CWnd* parent, CIDList& owners, const CIDList& offered)
    {
        (void)parent, (void)owners, (void)offered;
        return false;
    }
};

using ContactsModuleFactory = std::function<std::unique_ptr<CContactQuendra>()>;
// Installed by the contacts module; an empty factory removes it.
void SetContactsModuleFactory(ContactsModuleFactory factory);
// A new module, or nullptr when none is installed.
std::unique_ptr<CContactQuendra> CreateContactsModule();
