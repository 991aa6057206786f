/*
 * Connects the saved view documents to the running client and runs the modal-like waits for
 * servers. The host looks the application object up afresh on each call and answers false, or does
 * nothing, when the application, its main frame or the named server is not there. Both the host's
 * wait and WaitForServerRequests end in RunServerWait, which spins a nested event loop and asks a
 * predicate on a timer. InstallViewDocuments must run before GetViewDocHost gives anything but
 * nullptr.
 */
#include "views/framework/ViewDocHost.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <QListWidget>

#include <memory>
#include <utility>

#include "app/DocManager.h"
#include "app/MainFrame.h"
#include "app/MissingNamesDlg.h"
#include "app/NamesList.h"
#include "app/Palettes.h"
#include "app/QuendraApp.h"
#include "app/ServerConnectDlgs.h"
#include "platform/ui/MessageQueue.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "views/framework/ViewDoc.h"

namespace {

// Not owned: the host made by InstallViewDocuments is kept by a static there, and one set through
// SetViewDocHost must outlive its time here.
IViewDocHost* g_host = nullptr;

// The host over the running client's application object.
class CAppViewDocHost : public IViewDocHost {
public:
    explicit CAppViewDocHost(CDocManager& documents) : m_documents(documents) {}

    bool IsLoginComplete() override
    {
        CQuendraApp* app = CQuendraApp::Get();
        return app != nullptr && app->IsLoginComplete();
    }
    bool AreAllServersLoggedIn() override
    {
        CQuendraApp* app = CQuendraApp::Get();
        return app != nullptr && app->AreAllServersLoggedIn();
    }
    bool IsNewDocumentFlagSet() override { return CQuendraApp::AskForNamesOfNewViews(); }
    bool IsContactedServer(const std::string& serverName) override { return Server(serverName) != nullptr; }
    void Poll(const std::string& serverName, const PollRequest& request) override
    {
        // A poll for a name with no remote server is dropped silently.
        if (CRemoteServer* server = Server(serverName))
            server->Poll(request.range, request.names, request.identity, CIDList(), request.force,
                         request.eventsOnly, request.contactsOnly, request.namesOnly, kNoWindow);
    }
    bool GetServerNameIDs(const std::string& serverName, CIDList& ids) override
    {
        CRemoteServer* server = Server(serverName);
        // On false, ids is left untouched, so a caller can tell "not fetched yet" from a fetched
        // list that is empty.
        if (server == nullptr || !server->HaveNamesBeenFetched())
            return false;
        server->GetNameIDs(ids);
        return true;
    }
    void WaitForServers(const std::set<std::string>& serverNames, ServerWaitTexts texts,
                        const std::function<bool()>& gone) override
    {
        WaitForServerRequests(MainWindow(), texts, serverNames, gone);
    }
    void ShowMissingNames(const std::vector<std::string>& names) override
    {
        CMissingNamesDlg dialog(MainWindow());
        dialog.SetNames(&names);
        dialog.DoModal();
    }
    bool EditNames(CNamesContainer& names) override
    {
        return names.Edit(CWnd::FromWidget(MainWindow()));
    }
    void ShowNamesPalette() override
    {
        CQuendraApp* app = CQuendraApp::Get();
        CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
        // With no entry or a single one in the list the palette is left as it is; it takes two to
        // show it.
        if (frame == nullptr || frame->GetNamesPalette()->GetList()->count() <= 1)
            return;
        QWidget* palette = frame->GetNamesPaletteFrame();
        // Must be set before show(), which would otherwise take the focus from the window in use.
        palette->setAttribute(Qt::WA_ShowWithoutActivating);
        palette->show();
    }
    void HideNamesPalette() override
    {
        CQuendraApp* app = CQuendraApp::Get();
        if (CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr)
            frame->GetNamesPaletteFrame()->hide();
    }
    void RemoveDocument(CViewDoc& document) override
    {
        // A document being made is not in the list yet; it only must not
        // stay the active one.
        if (m_documents.GetActiveDocument() == &document)
            m_documents.SetActiveDocument(nullptr);
    }
    void AddToRecentFiles(const std::string& path) override
    {
        if (CQuendraApp* app = CQuendraApp::Get())
            app->GetRecentFiles().Add(path);
    }
    void OnDateChanged(CDateDoc& date) override
    {
        CQuendraApp* app = CQuendraApp::Get();
        if (CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr)
            frame->OnDateDocumentChanged(date);
    }

private:
    static CRemoteServer* Server(const std::string& serverName)
    {
        CQuendraApp* app = CQuendraApp::Get();
        CContactedServer* entry = app != nullptr ? app->FindContactedServer(serverName) : nullptr;
        return entry != nullptr ? entry->GetRemoteServer() : nullptr;
    }
    static QWidget* MainWindow()
    {
        CQuendraApp* app = CQuendraApp::Get();
        return app != nullptr ? app->GetMainFrame() : nullptr;
    }
    CDocManager& m_documents;
};

// A missing application object counts as shutting down, which is why the wait below can use it
// without a null check of its own.
bool ShuttingDown()
{
    CQuendraApp* app = CQuendraApp::Get();
    return app == nullptr || app->GetMessageQueue().IsShutDown() || QCoreApplication::closingDown();
}

}  // namespace

void WaitForServerRequests(QWidget* parent, ServerWaitTexts texts, const std::set<std::string>& serverNames,
                           const std::function<bool()>& gone)
{
    // The captures by reference hold because RunServerWait does not return until its last call of
    // the predicate is over.
    RunServerWait(parent, texts, [&serverNames, &gone] {
        if (gone() || ShuttingDown())
            return true;
        CQuendraApp* app = CQuendraApp::Get();
        for (const std::string& name : serverNames) {
            // Looked up again on every turn, since the messages run in between can change the
            // entries. A name without a server counts as finished, so an empty set ends the wait
            // at once.
            CContactedServer* entry = app->FindContactedServer(name);
            CRemoteServer* server = entry != nullptr ? entry->GetRemoteServer() : nullptr;
            if (server != nullptr && server->HasUnfinishedRequests())
                return false;
        }
        return true;
    });
}

void RunServerWait(QWidget* parent, ServerWaitTexts texts, const std::function<bool()>& done)
{
    if (done())
        return;
    // Tells a parent that was never given from one destroyed during the wait: both leave owner
    // null, but only the second may end the loop.
    const bool hadParent = parent != nullptr;
    QPointer<QWidget> owner = parent;
    // Owned here; a parent that goes takes it along.
    QPointer<CWaitingForServer> dialog = new CWaitingForServer(parent);
    dialog->printMode = texts == ServerWaitTexts::print ? 1 : 0;
    dialog->CreateModeless();
    if (owner)
        dialog->move(owner->geometry().center() - dialog->rect().center());

    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // The null test comes first because the dialog can be destroyed with its parent while
        // messages run. done() is asked last, so a cancelled wait ends without it.
        if (dialog.isNull() || dialog->cancelled != 0 || (hadParent && owner.isNull()) || done())
            loop.quit();
    });
    tick.start(50);
    loop.exec();
    // If the parent already took the dialog along, the pointer is null and the delete does
    // nothing.
    delete dialog.data();
}

IViewDocHost* GetViewDocHost()
{
    return g_host;
}

IViewDocHost* SetViewDocHost(IViewDocHost* host)
{
    // Handing back the previous host lets a caller restore it afterwards.
    return std::exchange(g_host, host);
}

void InstallViewDocuments(CDocManager& documents)
{
    static std::unique_ptr<CAppViewDocHost> host;
    auto installed = std::make_unique<CAppViewDocHost>(documents);
    // The new host is set before the static lets go of the old one, so on a second call g_host
    // does not point to a destroyed object.
    SetViewDocHost(installed.get());
    host = std::move(installed);
    documents.GetTemplate().SetFactory([] { return std::make_unique<CViewDoc>(); });
}
