// The client's application object over the window layer: start-up,
// idle processing and shut-down, the contacted servers and the services the
// domain objects reach through CQuendra.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/AppHelpers.h"
#include "app/ContactsModule.h"
#include "app/DocManager.h"
#include "app/EventOps.h"
#include "app/InstanceChannel.h"
#include "app/RecentFileList.h"
#include "app/ServerList.h"
#include "model/Quendra.h"
#include "platform/ui/WinApp.h"

class CControlChannel;
class INamesSource;
class CHostSocket;
class CAlarm;
class CMainFrame;
class CScheduleName;
class CMessage;
class CScheduleEvent;
class CContact;
class CPermissionSlip;
class CUser;
class CScheduleServerCache;
class CQDPSocket;
class QSocketNotifier;
class QWidget;

struct IdentityInfo {
    std::string serverName;
    std::string userName;
    std::string password;
    std::string identityName;
    bool dontAsk = false;
};

class IEventEditors;

class CQuendraApp : public CWinApp, public CQuendra {
public:
    // What start-up may be given in place of the real thing (tests, tools).
    struct Hooks {
        // Folder of the single-instance lock and the local channel; empty:
        // CInstanceChannel::DefaultFolder().
        std::filesystem::path channelFolder;
        // The identity step; the default is the main frame's ChooseIdentity.
        std::function<bool(CQuendraApp& app, bool ask)> chooseIdentity;
        // The connection operations; the default runs them on the worker.
        std::shared_ptr<IServerControl> serverControl;
        // The network adapters; the default asks the system.
        std::function<std::vector<AdapterInfo>()> adapters;
        // Starts the reminder program; the default starts it from InstallDir.
        std::function<void(const std::filesystem::path& installDir)> startReminder;
        // Told the port once the embedded host link listens.
        std::function<void(int32_t port)> hostListening;
        // Picks the server to connect to ("Connect to Server"); false when
        // cancelled. The default runs the dialog.
        std::function<bool(CQuendraApp& app, std::string& serverName)> connectToServer;
        // Told of each change made here to an event once the cache holds it,
        // before it is sent (a test lets a worker's answer land there).
        std::function<void(const CScheduleEvent& event)> eventChangeStored;
        // The same for a contact.
        std::function<void(const CContact& contact)> contactChangeStored;
    };

    explicit CQuendraApp(Hooks hooks = {});
    ~CQuendraApp() override;

    static CQuendraApp* Get();

    // The start-up sequence; false ends the process (ExitInstance still runs).
    bool InitInstance(const std::string& commandLine);
    // Runs the event loop; an escaping std::exception is shown. Returns ExitInstance().
    int Run();
    bool OnIdle(long count) override;
    // The shut-down steps; the process's exit code.
    int ExitInstance();
    int GetExitCode() const { return m_exitCode; }
    // True when start-up gave way to a client already running for this user.
    bool IsSecondInstance() const { return m_secondInstance; }

    // ---- CQuendra ----
    IScheduleServer* GetScheduleServer() override { return m_service; }
    // Copies under the application lock: workers read them.
    std::string GetServerName() const override;
    std::string GetUserName() const override;
    std::string GetIdentityName() const override;
    CContactedServer* FindContactedServer(const std::string& serverName) override;
    CPermissionSlip* GetEveryoneSlip() override { return m_everyoneSlip; }
    CPermissionSlip* GetGuestSlip() override { return m_guestSlip; }
    CPermissionSlip* GetPermissionSlip(const CScheduleName& owner, const CScheduleName& grantee) override;
    void SaveAlarm(CAlarm& alarm) override;
    CScheduleName* GetPersonName(const std::string& serverName, const std::string& userName) override;
    uint32_t GetNameKindIcon(const CScheduleName* name) override;
    void SetStatusMessage(uint32_t key, const std::string* text) override;
    void SetStatusPaneText(const std::string& text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    std::string ScrambleText(const std::string& text) override;
    std::string UnscrambleText(const std::string& scrambled) override;
    uint32_t GetMainWindowHandle() override;
    bool IsEmbeddedMode() const override { return m_embedded; }

    // ---- permission slips ----
    CPermissionSlip* GetMyPermissionSlip(const CScheduleName& name);
    CPermissionSlip* GetGuestSlipFor(const CScheduleName& owner);
    void UpdatePermissionFromServer(const CUser& first, const CUser& second, const CPermissionSlip& received);

    // ---- servers ----
    CContactedServer* FindContactedServerByID(int32_t id);
    bool IsServerConnected(const std::string& serverName);
    bool IsServerConnectedByID(int32_t id);
    bool IsServerBusy(CContactedServer& entry);
    void SetAllServersLoggedIn(bool flag);
    bool AreAllServersLoggedIn() const;
    int32_t GetRequestPeriodMinutes() const;
    void BuildContactedServerList();
    void RefreshServers();
    void RemoveServer(int32_t id);
    void PollServer(CContactedServer* entry, bool keepLoggedIn, bool a, bool b, bool c);
    // Polls the entry for the active schedule view's range and those of its
    // shown names that live on the entry's server.
    void PollServerForCurrentView(CContactedServer& entry, bool a, bool b, bool c);
    // One event-summary request per server of the names for the range,
    // answered to the main frame; names of servers not connected get none.
    void RequestEventSummaries(const INamesSource& names, const TimeRange& range);
    // Moves the names of that server (server names compared as text) out of
    // names and asks the server for them when it is connected.
    void RequestEventSummariesOnServer(const std::string& serverName, CIDList& names, const TimeRange& range);
    void OnServerConnected(int32_t id, bool poll);
    void DisconnectAll();
    void Heartbeat(CContactedServer& entry);
    void MarkServersChanged() { m_serversChanged = true; }
    CContactedServerList& GetServerEntries() { return m_servers; }
    IServerControl& GetServerControl() { return *m_control; }

    // ---- identity ----
    const IdentityInfo& GetIdentity() const { return m_identity; }
    void SetIdentity(const IdentityInfo& identity);
    // Takes the record as the current identity; the settings stay as they are.
    void SetCurrentIdentity(const IdentityInfo& identity) { m_identity = identity; }
    void SetDontAsk(bool dontAsk) { m_identity.dontAsk = dontAsk; }
    // Checks the identity's user name and password against the person name
    // of its server: the server is asked first and marked logged in when it
    // knows the name; one that cannot be reached leaves the decision to the
    // name kept in the cache. False with the reason in *errorText when given.
    bool LogIn(const IdentityInfo& identity, std::string* errorText = nullptr);
    // Keeps the password text the server gave for the identity's person name,
    // so later checks of this identity compare with it.
    void RememberServerPassword(const IdentityInfo& identity, const std::string& serverText);
    const std::string& GetClientID() const { return m_clientID; }
    std::string GetAppName() const;
    bool IsStartupDone() const { return m_startupDone; }
    // Clear while an identity log-in runs, set once it has ended: the views
    // ask for their events only while it is set.
    bool IsLoginComplete() const;
    void SetLoginComplete(bool complete);
    // Whether the documents reopened at start-up asked for their events on
    // this connection of the server (its worker's serial) already.
    bool ReopenedViewsAskedOn(int32_t serverID, uint32_t serial) const;
    bool IsViewReloadAllowed();

    // ---- embedded mode ----
    // The handshake on the host's connection; keeps the host's flags.
    bool HostHandshake(CQDPSocket& socket);
    // The host's log-in packet into the current identity: 0, -1 when it could
    // not be read, else the status to send back.
    int ReadHostLogin(CQDPSocket& socket);
    int32_t GetHostLinkFlags() const { return m_hostFlags; }
    CControlChannel* GetControlChannel() { return m_controlChannel.get(); }
    // Asks the named contacted server for the user: 0 not reached (also for
    // a server not in the list), 1 known with the server's text, 2 unknown.
    // Safe on the control channel's thread.
    int QueryUserOnServer(const std::string& serverName, const std::string& userName, std::string& text);
    // The current server's name under the application lock (any thread).
    std::string GetCurrentServerLocked();

    // ---- documents ----
    CDocManager& GetDocManager() { return m_documents; }
    // The File menu's recently used files, read at start-up.
    CRecentFileList& GetRecentFiles() { return m_recentFiles; }
    CScheduleDoc* OpenDocumentFile(const std::string& path);
    void NewScheduleView(bool askForNames);
    // Runs the poll the entry skipped while its worker was busy, once the
    // worker is free.
    void RunSkippedPoll(CContactedServer& entry);
    // Makes the document the active one and its frame the active window of
    // the main frame's document area; nothing for nullptr.
    void ActivateDocument(CScheduleDoc* document);
    // The document of the active schedule frame, else the one made or
    // activated last; nullptr when none.
    CScheduleDoc* GetActiveDocument();
    static bool AskForNamesOfNewViews();
    CMainFrame* GetMainFrame() { return m_mainFrame.get(); }

    // ---- window, printer and channel helpers ----
    // Moves the window (not repainting it) so that its centre lies on the
    // centre of the main window's client area, else of the primary screen.
    void CenterDialog(QWidget* window);
    // The application's printer settings: the orientation (1 portrait, 2
    // landscape) that printing starts from; 1 until one is set.
    void SetPrinterOrientation(int16_t orientation);
    int16_t GetDevModeOrientation() const;
    // The print setup dialog of the printing subsystem, which keeps the
    // chosen printer as the application's; says so when none is installed.
    void OnPrintSetup();
    // True when the host's control channel has been asked to stop; false
    // without one.
    bool IsControlChannelStopRequested();

    // ---- contacts, about ----
    // nullptr when no contacts module is installed.
    CContactQuendra* GetContactsModule() { return m_contacts.get(); }
    // The contacts window is open (the module exists and says so); under the
    // application lock, before the module's own.
    bool IsContactsWindowOpen();
    // Creates the module when needed and opens (or brings up) its window;
    // says so when the client has no contacts module.
    void OpenContactsWindow();
    void OnAppAbout();

    // A line from another process of this user.
    void OnChannelLine(const std::string& line);

    // ---- event and reminder operations (app/EventOps.cpp) ----
    // server: the server that holds the event; owner: the name acting.
    void AddEvent(const std::string& server, int32_t owner, CScheduleEvent& event, bool changed);
    void UpdateEvent(const std::string& server, int32_t owner, CScheduleEvent& event, bool notify);
    void DeleteEvent(const std::string& server, int32_t owner, CScheduleEvent& event);
    // Cuts the occurrence (with future, it and the later ones) out of the
    // series and stores the series; with copy, a new event for what was cut
    // (one reference for the caller, not yet stored), else nullptr.
    CScheduleEvent* SplitRecurringEvent(const std::string& server, int32_t owner, CScheduleEvent& event,
                                        const CEventOccurance& occurrence, bool copy, bool future);
    bool RemoveNameFromEvent(const std::string& server, int32_t nameID, CScheduleEvent& event);
    void OnEventRejectedByServer(const std::string& uniqueID, int32_t serverID);
    void ReissueEventUniqueID(const std::string& uniqueID, int32_t serverID);
    void AddEventToCache(CScheduleEvent& event);
    void CommitNewEvent(const std::string& server, CScheduleEvent& event);
    void CommitChangedEvent(const std::string& server, CScheduleEvent& event);
    void MarkEventDeleted(const std::string& server, CScheduleEvent& event);
    void RemoveEventFromCache(CScheduleEvent& event);
    // The contacts linked to an event that left the cache.
    void UnlinkRemovedEvent(const CScheduleEvent& event);
    // Tells the hook that a change made here to contact is in the cache.
    void ContactChangeStored(const CContact& contact) const;
    // Stores the reminder marks alarm leaves (none: the user's own cleared,
    // as for a reminder removed) on the event as the cache holds it now,
    // the alarm's recipients rebuilt from it; event takes the stored copy.
    // False when the event left the cache.
    bool StoreReminderMarks(CScheduleEvent& event, CAlarm* alarm);
    void StoreAlarm(CAlarm& alarm);
    void DeleteAlarm(CAlarm& alarm);
    void OnAlarmRejectedByServer(const std::string& uniqueID);
    void ReissueAlarmUniqueID(const std::string& uniqueID);
    // False, with nothing added, when the server is not connected or the
    // query failed.
    bool FindDoubleBookings(const std::string& server, const CScheduleEvent& event, const CScheduleEvent* before,
                            bool otherOccurrences, std::vector<std::string>& lines, CIDList& blocked);
    void NotifyAttendees(int32_t owner, CScheduleEvent& event, int kind);
    std::string ComposeEventNotice(int32_t owner, const CScheduleEvent& event, const CIDList& names,
                                   const CIDList& contacts, const std::string& labelText,
                                   const std::string& agendaText, int kind);
    void ShowNotification(std::unique_ptr<CMessage> message, bool moveFocus);
    // The person name the current identity acts as; one reference handed over.
    CScheduleName* GetActingName();
    void SetNotificationWindows(std::shared_ptr<INotificationWindows> windows) { m_notices = std::move(windows); }
    INotificationWindows* GetNotificationWindows() const { return m_notices.get(); }
    // The event-editing windows; the main frame takes them when it is made
    // (and at once when it exists).
    void SetEventEditors(std::shared_ptr<IEventEditors> editors);
    void CloseNotificationWindows()
    {
        if (m_notices)
            m_notices->CloseAll();
    }

private:
    bool StartupSequence(const std::string& commandLine);
    bool StartChannel();
    bool OpenDataService();
    void ReadClientID();
    bool ReopenDocuments(const std::string& commandLine);
    void RegisterAppCommands();
    // The names whose contacts the open contacts window shows.
    CIDList ContactsWindowNames();
    // Start-up with a host: listen, accept, handshake, the host's log-in and
    // the channel. hostLogin tells how the log-in went: -1 the identity step
    // is to run as usual, 0 confirmed by the server, 2 the server was not
    // reached (the host's identity is kept), 2000/2001 refused (the user
    // logs in through the identity step).
    bool EmbeddedStart(int32_t& hostLogin);
    void StorePassword(CScheduleName& name, const std::string& serverText);
    bool ConnectToServer(std::string& serverName);
    void StartControlChannel(std::unique_ptr<CHostSocket> socket);
    void StopControlChannel();

    Hooks m_hooks;
    std::shared_ptr<IServerControl> m_control;
    IdentityInfo m_identity;
    bool m_serversChanged = false;
    CContactedServerList m_servers;
    std::string m_clientID;
    bool m_viewReload = false;
    std::unique_ptr<CScheduleServerCache> m_serviceObject;
    IScheduleServer* m_service = nullptr;
    CPermissionSlip* m_everyoneSlip = nullptr;
    CPermissionSlip* m_guestSlip = nullptr;
    bool m_startupDone = false;
    bool m_loginComplete = false;
    std::map<int32_t, uint32_t> m_reopenedViewsAsked;  // server id -> worker serial
    bool m_socketsUnavailable = true;
    bool m_embedded = false;
    bool m_firstRun = false;
    int m_exitCode = 0;
    bool m_exited = false;
    bool m_secondInstance = false;
    CInstanceChannel m_channel;
    int32_t m_hostFlags = 0;
    std::unique_ptr<CControlChannel> m_controlChannel;
    std::unique_ptr<QSocketNotifier> m_channelNotifier;
    // The lock of the server list and the identity (model/Quendra.h).
    std::recursive_mutex& m_appLock = ApplicationLock();
    CDocManager m_documents;
    CRecentFileList m_recentFiles;
    std::unique_ptr<CContactQuendra> m_contacts;
    std::unique_ptr<CMainFrame> m_mainFrame;
    int m_waitCursorDepth = 0;
    std::optional<int16_t> m_printerOrientation;
    CQuendra* m_previousApp = nullptr;
    std::shared_ptr<INotificationWindows> m_notices;
    std::shared_ptr<IEventEditors> m_eventEditors;
};
