// The contacts module as the application shell sees it: the object the
// application owns and the operations its main frame and services call. The
// module itself (its window, records and dialogs) derives from this class
// and installs a factory; without one the client runs without contacts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/IDList.h"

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
    virtual void PromptSaveContact() = 0;
    // The server refused the contact's unique id: a fresh id, then send again.
    virtual void OnDuplicateContactID(const std::string& uniqueID) = 0;
    // The server rejected the contact: it leaves the cache.
    virtual void OnContactRejected(const std::string& uniqueID) = 0;
    virtual void OnContactsDownloaded() = 0;
};

using ContactsModuleFactory = std::function<std::unique_ptr<CContactQuendra>()>;
// Installed by the contacts module; an empty factory removes it.
void SetContactsModuleFactory(ContactsModuleFactory factory);
// A new module, or nullptr when none is installed.
std::unique_ptr<CContactQuendra> CreateContactsModule();
