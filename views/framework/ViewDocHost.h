// What a saved view document asks of the running client beyond the
// application services (model's CQuendra): the log-in state, the new-document
// flag, the contacted servers, the dialogs it opens and the document
// template. The client installs the implementation over its application
// object (InstallViewDocuments); tests install their own.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/IDList.h"
#include "model/TimeRange.h"

class CDocManager;
class CDateDoc;
class CNamesContainer;
class CViewDoc;
class QWidget;

// What the "Waiting For Server" dialog says: that the names are being
// updated (its button selects without the update), or that print data is
// being gathered (its button prints without it).
enum class ServerWaitTexts { names, print };

class IViewDocHost {
public:
    // One poll of a contacted server (CRemoteServer::Poll with no owner window).
    struct PollRequest {
        TimeRange range;
        CIDList names;
        std::string identity;
        bool force;
        bool eventsOnly;
        bool contactsOnly;
        bool namesOnly;
    };

    virtual ~IViewDocHost() = default;

    // The identity's log-in is over (it is not while one runs).
    virtual bool IsLoginComplete() = 0;
    virtual bool AreAllServersLoggedIn() = 0;
    // Set by the New commands and start-up before they make a document.
    virtual bool IsNewDocumentFlagSet() = 0;
    virtual bool IsContactedServer(const std::string& serverName) = 0;
    // Queues a poll on the contacted server of that name.
    virtual void Poll(const std::string& serverName, const PollRequest& request) = 0;
    // The ids of the server's non-group names from its last names fetch;
    // false before the first fetch (or when it is not a contacted server).
    virtual bool GetServerNameIDs(const std::string& serverName, CIDList& ids) = 0;

    // Shows the "Waiting For Server" dialog with those texts and runs the
    // messages until no server of the set has a request unfinished, the user
    // presses its button, the dialog or the main window goes, the client
    // shuts down, or gone() answers true (checked before anything else on
    // every turn).
    virtual void WaitForServers(const std::set<std::string>& serverNames, ServerWaitTexts texts,
                                const std::function<bool()>& gone) = 0;
    virtual void ShowMissingNames(const std::vector<std::string>& names) = 0;
    // The names selection dialog on the container; false when cancelled.
    virtual bool EditNames(CNamesContainer& names) = 0;
    // Shows the names palette without activating it (it lists more than one
    // name).
    virtual void ShowNamesPalette() = 0;
    virtual void HideNamesPalette() {}
    // Takes the document out of its template's list of open documents.
    virtual void RemoveDocument(CViewDoc& document) = 0;
    // A document was opened from or saved to the path: it goes to the top of
    // the recently used files. Here: nothing.
    virtual void AddToRecentFiles(const std::string& path) { (void)path; }
    // A view's date moved (Next, Prev, a jump): the date palette follows.
    // Here: nothing.
    virtual void OnDateChanged(CDateDoc& date) { (void)date; }
};

// The "Waiting For Server" dialog with those texts over parent (nullptr:
// none), centred on it, and the messages run until done() answers true
// (asked on every turn, the first time before anything shows), the user
// presses the dialog's button, the dialog or the parent goes, or the
// application quits. Nothing it uses is touched once gone.
void RunServerWait(QWidget* parent, ServerWaitTexts texts, const std::function<bool()>& done);

// Every wait of the client for its servers (the schedule documents', the
// contacts window's): RunServerWait until none of the contacted servers of
// those names has a request unfinished, queued or in hand
// (CRemoteServer::HasUnfinishedRequests), the client shuts down, or gone()
// answers true.
void WaitForServerRequests(QWidget* parent, ServerWaitTexts texts, const std::set<std::string>& serverNames,
                           const std::function<bool()>& gone);

// The host installed; nullptr before one is.
IViewDocHost* GetViewDocHost();
// Returns the one installed before.
IViewDocHost* SetViewDocHost(IViewDocHost* host);

// Installs the saved view documents in the client: the host over the
// application object and the document template's factory.
void InstallViewDocuments(CDocManager& documents);
