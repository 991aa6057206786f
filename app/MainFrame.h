// The client's main window: toolbar with the connection icon, the status bar
// with its keyed messages, the one-second server timer that drives polling
// and heart-beats, the registered messages from other processes, the
// messages of the workers and the control channel, and the orderly close.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QMainWindow>

#include "app/EventEditors.h"
#include "app/EventOps.h"
#include "app/EventSearch.h"
#include "app/ServerList.h"
#include "platform/Messages.h"
#include "platform/SystemInfo.h"
#include "platform/ui/Wnd.h"

class CAlarm;
class CAlarmsDoc;
class CConflictChecker;
class CDatePal;
class CDateDoc;
class CNamesDoc;
class CScheduleEvent;
class CScheduleName;
struct HostEventRecord;
class CNamesPal;
class INamesPaletteSource;
class IPrintView;
class IScheduleFrame;
struct FrameMetrics;
class CPaletteFrameWnd;
class CAlarmListFrame;
class CQDPStatus;
class CQuendraApp;
class CScheduleDoc;
class QAction;
class QLabel;
class QMenu;
class QMdiArea;
class QTimer;
class QToolBar;
struct IdentityInfo;

// Connection icons of the toolbar.
constexpr uint32_t kIconConnected = 433;
constexpr uint32_t kIconDisconnected = 288;

// Command ids of the frame.
constexpr uint32_t ID_IDENTITY = 32815;
constexpr uint32_t ID_PREFERENCES = 32813;
constexpr uint32_t ID_DATE_PALETTE = 32788;
constexpr uint32_t ID_NAMES_PALETTE = 32820;
constexpr uint32_t ID_VIEW_STATUS_BAR = 59393;
constexpr uint32_t ID_VIEW_TOOLBAR = 59392;
constexpr uint32_t ID_POLL_NOW = 32821;
constexpr uint32_t ID_POLL_NOW_QUICK = 32832;
constexpr uint32_t ID_APP_EXIT = 57665;
constexpr uint32_t ID_FILE_NEW = 57600;
constexpr uint32_t ID_FILE_OPEN = 57601;
constexpr uint32_t ID_FILE_SAVE = 57603;
constexpr uint32_t ID_FILE_SAVE_AS = 57604;
constexpr uint32_t ID_APP_ABOUT = 57664;
constexpr uint32_t ID_ALARM_LIST = 32825;
constexpr uint32_t ID_FILE_PRINT = 57607;
constexpr uint32_t ID_FILE_PRINT_PREVIEW = 57609;
constexpr uint32_t ID_FILE_PRINT_SETUP = 57606;
constexpr uint32_t ID_CONTACTS = 32881;
constexpr uint32_t ID_HELP_GUIDE = 57671;
constexpr uint32_t ID_CHANGE_NAMES = 32792;
// The recently used files of the File menu: this id and the three after it.
constexpr uint32_t ID_FILE_MRU_FILE1 = 57616;

// Power events as WM_POWERBROADCAST numbers them.
constexpr uint32_t PBT_APMQUERYSUSPEND = 0;
constexpr uint32_t PBT_APMQUERYSUSPENDFAILED = 2;
constexpr uint32_t PBT_APMSUSPEND = 4;
constexpr uint32_t PBT_APMRESUMECRITICAL = 6;
constexpr uint32_t PBT_APMRESUMESUSPEND = 7;

class CMainFrame : public QMainWindow, public CWnd {
public:
    explicit CMainFrame(CQuendraApp& app);
    ~CMainFrame() override;

    // Builds the bars, takes a handle and places the window from the
    // settings. False when a bar could not be made.
    bool Create(bool embedded);
    // Takes out of the menus what the host program does itself: with 0x2
    // "&Identity..." and the separator after it, with 0x8 the Help menu.
    void TrimMenusForHost(int32_t flags);
    // The server tick: a single-shot timer armed for the next second at
    // which the tick has something to do (a poll, heart-beat or reconnect,
    // the clock's next minute, the contacts' auto-save; every second while a
    // connection comes or goes or a poll waits), its counters advanced by the
    // whole seconds that passed.
    void StartServerTimer();
    bool IsServerTimerRunning() const { return m_timerRunning; }
    void OnTimer(uintptr_t id) override;
    // Re-arms the tick after something it reads changed outside it (a
    // connection, a poll asked for, the event dialog, the period); only
    // ever brings it nearer.
    void RescheduleTick();
    // The monotonic time (ms) the armed tick is due at; -1 when none is.
    int64_t GetTickDueAtMs() const { return m_tickDelayMs < 0 ? -1 : m_tickArmedAtMs + m_tickDelayMs; }
    // The clocks the tick reads (a test's own; the default is the system's).
    void SetTickClock(std::shared_ptr<ITickClock> clock);

    void SetStatusMessage(uint32_t key, const std::string* text);
    CQDPStatus* GetStatusBar() const { return m_status; }
    QToolBar* GetToolBar() const { return m_toolBar; }
    // Puts the Contacts button before Prev, with a separator after it, while
    // "ShowContactQuendraButton" is set, and takes both away while it is
    // clear. Runs once the frame is made, on every resize and after the
    // preferences change.
    void LayoutToolBar();
    uint32_t GetConnectionIcon() const { return m_connectionIcon; }
    // Shows the icon of the current server's state when it changed.
    void UpdateConnectionIcon();
    // Refreshes the identity, date and time zone panes.
    void UpdateStatusPanes();

    bool IsClosing() const { return m_closing; }
    void SetModalEventDialog(bool open)
    {
        m_modalEventDialog = open;
        RescheduleTick();
    }
    bool IsModalEventDialog() const { return m_modalEventDialog; }

    // WM_CLOSE: records the open documents, stops the servers and the timer;
    // true when the window may close. A refused save prompt keeps it open.
    bool CloseFrame();
    // In place of each document's own save question (SaveModified): how
    // the user answers for a modified document: save, don't save, or cancel
    // (nothing).
    using SaveQuestion = std::function<std::optional<bool>(CScheduleDoc&)>;
    void SetSaveQuestion(SaveQuestion question) { m_saveQuestion = std::move(question); }

    // Registered messages from other processes.
    LRESULT OnBecomeActive();
    LRESULT OnNotifyAlarmChanged(int32_t alarmID, bool store);
    // WM_APP+200: closes every open dialog.
    LRESULT CloseAllDialogs();
    LRESULT OnPowerBroadcast(uint32_t event);
    void OnEndSession(bool ending);
    void RefreshAll();

    // Event search of the schedule frames. The request queues the search on
    // the identity's server and marks a find running until the frame that
    // asked receives the results; false when it could not be queued.
    bool RequestFindEvents(const IdentityInfo& identity, const FindNameLists& lists,
                           const EventFindCriteria& criteria, const ContactFindCriteria& contact,
                           HWND resultWindow, bool idsOnly);
    // The same search in the cache, at once, with the acting name's rights.
    bool FindEvents(int32_t actingNameID, const FindNameLists& lists, const EventFindCriteria& criteria,
                    const ContactFindCriteria& contact, CFoundEventInfoList& found, bool contactsMode,
                    CIDList& contactIDs);
    // One Find of a schedule frame: refused with a message while a server
    // search runs; otherwise the dialog, then the search on the identity's
    // server when it is connected, else in the cache as the identity's person.
    FindOutcome RunFind(IFindEventsDialog& dialog, HWND resultWindow);
    bool IsFindRunning() const { return m_findRunning; }
    void SetFindRunning(bool running) { m_findRunning = running; }
    // ---- identity and log-in ----
    // Asks for the identity (when ask, or when its server is not a contacted
    // one) and logs it in on every contacted server, asking again after a
    // failure; true when the identity was taken over, false when the user
    // cancelled or three attempts in a row failed.
    bool ChooseIdentity(bool ask, bool poll);
    // Runs the log-in dialog on the record; true on OK.
    bool AskIdentity(IdentityInfo& identity);
    // The Identity command.
    void OnIdentityCommand();
    // Every schedule window asks for the events of its names on the server
    // over its range; while the log-in is not complete, held back until the
    // identity change under way ends.
    void AskShownEventsOn(const std::string& serverName);
    // Polls the server (the first without one) after an identity change:
    // the poll asks for the current view's events there. The server's name.
    std::string PollAfterIdentityChange(CContactedServer* target);
    // Ends an identity change; the outermost lets the views held back ask,
    // but for the current view on the server its poll asked.
    void EndIdentityChange(const std::string& polled);
    // The Preferences command: the sheet, then RefreshAll after OK.
    void OnPreferences();
    int GetLogInFailures() const { return m_logInFailures; }
    // WM_USER+126, WM_USER+125 and WM_USER+127 from the workers.
    LRESULT OnServerConnected(WPARAM serverID, LPARAM serial);
    LRESULT OnConnectionLost(WPARAM serverID, LPARAM serial);
    LRESULT OnWorkerEnded(WPARAM serverID, LPARAM serial);
    // The contacts step of the connection messages: opens the contacts
    // window when "ShowContactQuendra" asks for it, else tells an open one.
    void ContactsOnConnection();

    // Command handlers.
    void OnPollNow(bool quick);
    // The palettes, made on first use.
    CPaletteFrameWnd* GetDatePaletteFrame();
    CPaletteFrameWnd* GetNamesPaletteFrame();
    CDatePal* GetDatePalette();
    CNamesPal* GetNamesPalette();
    void ToggleDatePalette();
    void ToggleNamesPalette();
    // The reminders list, made on first use.
    CAlarmListFrame* GetAlarmListFrame();
    // The reminders list's view (an IAlarmListView once the factory is set).
    QWidget* GetAlarmListPalette();
    // Builds the reminders list's view; set before the main frame is made.
    static void SetAlarmListViewFactory(std::function<QWidget*(QWidget* parent)> factory);
    // Shows the reminders of document in the reminders list.
    void AttachAlarmsDocument(CAlarmsDoc* document);
    void ToggleAlarmList();
    // Brings a palette that lies off the screen back beside the main frame
    // (date palette) or below the date palette (names palette).
    FrameMetrics GetFrameMetrics() const;
    void KeepDatePaletteOnScreen();
    void KeepNamesPaletteOnScreen();
    // The names palette shows this names document (nullptr: none).
    void AttachNamesDocument(CNamesDoc* document);
    // The date palette follows this date document (nullptr: none); a view
    // detaches it before the document goes. A click on a day sets the date
    // of the attached document, else that of the active document.
    void AttachDateDocument(CDateDoc* document);
    // The document's date changed: the palette shows it when the document
    // is the one it serves.
    void OnDateDocumentChanged(CDateDoc& document);
    // Where a click on the date palette goes; nullptr when nowhere.
    CDateDoc* GetDateTarget();

    // The open schedule frames, kept by the frames themselves; the active
    // one gives the range and names a poll asks for.
    void AddScheduleFrame(IScheduleFrame* frame);
    void RemoveScheduleFrame(IScheduleFrame* frame);
    void SetActiveScheduleFrame(IScheduleFrame* frame);
    IScheduleFrame* GetActiveScheduleFrame() const { return m_activeScheduleFrame; }
    const std::vector<IScheduleFrame*>& GetScheduleFrames() const { return m_scheduleFrames; }
    // The document area that holds the schedule frames' windows.
    QMdiArea* GetMDIClient() const { return m_mdiArea; }
    // Closes every schedule frame's window, the last listed first.
    void CloseAllScheduleFrames();
    // The active schedule frame's Find, as asked from another window.
    void FindInActiveFrame();
    // Makes the frame's window the active one of the document area and the
    // frame the active schedule frame.
    void ActivateScheduleFrame(IScheduleFrame* frame);

    // The logical colour palette of the labels, the colour settings and the
    // views.
    const std::vector<COLORREF>& GetPalette() const { return m_paletteColors; }
    void RebuildPalette();
    // On a display with a colour palette, realises it once more on the next
    // turn of the event loop.
    void RequestPaletteRealize();
    bool IsRealizePending() const { return m_realizePending; }

    // Shell commands: help, printing, contacts.
    void OnHelp();
    // Opens a local document; the default hands it to the desktop.
    using DocumentOpener = std::function<bool(const std::string& path)>;
    void SetDocumentOpener(DocumentOpener opener) { m_documentOpener = std::move(opener); }
    void OnFilePrint();
    void OnFilePrintPreview();
    // A view that another window's preview leaves for the next Print.
    void SetPendingPrintView(IPrintView* view) { m_pendingPrintView = view; }
    // Entering and leaving print preview (the printing subsystem calls it).
    void SetPreviewMode(bool preview);
    bool IsPreviewMode() const { return m_preview; }
    void OnContacts();

    // ---- event operations (app/FrameEventOps.cpp) ----
    // The dialogs they run; until set, every dialog cancels.
    void SetEventEditors(std::shared_ptr<IEventEditors> editors) { m_editors = std::move(editors); }
    IEventEditors& GetEventEditors();
    // Whether the acting name may change that part of the event (selector 0:
    // any part, 0x20 the time, 0x20000 title ... 0x1000000 custom fields).
    bool CanEditEventPart(uint32_t selector, const CScheduleEvent& event, int32_t actingID);
    void EditEvent(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence, bool forceSave,
                   int presetScope, CWnd* parent);
    int32_t NewEvent(CScheduleName& owner, const CIDList& names, const CIDList& contacts, bool keepSpan,
                     int64_t start, int64_t end, int dialogMode, const CRecurringInfo* recurrence);
    int32_t DuplicateEvent(CScheduleName& owner, const CScheduleEvent& source, int64_t start, int64_t end);
    void DeleteEvent(CScheduleName& acting, int32_t eventID, const CEventOccurance& occurrence, int presetScope,
                     bool confirm);
    void MoveEvent(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence, int64_t newStart,
                   int64_t newEnd, int32_t removedName, int32_t addedName);
    void EditEventAttendees(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence);
    void EditEventRecurring(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence);
    void EditEventAgenda(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence);
    void EditEventLink(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence);
    void EditEventContacts(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence);
    void EditEventReminder(CScheduleName& acting, CAlarm& reminder, CScheduleEvent& event,
                           const CEventOccurance& occurrence);
    void EditEmailAddress(CScheduleName& name);
    // True when the change (or the user's revision of it) was stored.
    bool CheckDoubleBookings(CConflictChecker& checker, CScheduleName& acting, CScheduleEvent& event,
                             const CEventOccurance& occurrence, bool future);
    // A pasted event stored as a new event of owner, after the double-
    // booking check when asked for; false when nothing was stored.
    bool AddPastedEvent(CScheduleName& owner, CScheduleEvent& event, bool checkDoubleBookings);
    // WM_APP+102: 0 stored, 4008 not found, 4099 cancelled.
    LRESULT OnHostEvent(bool edit, HostEventRecord& request);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // In embedded mode a refused save does not keep the window open when
    // the host's link ended it (host-link bits 0 and 5).
    bool MayCloseUnsaved();
    void BuildMenus();
    // The recently used files, between the print entries and Exit; their
    // texts follow the list each time the File menu opens.
    void AddRecentFileEntries(QMenu* file);
    void UpdateRecentFileEntries(QMenu* file);
    // Opens the list's entry; a file that is gone is said so and leaves the list.
    void OpenRecentFile(size_t index);
    void BuildToolBar();
    void BuildStatusBar();
    void RegisterHandlers();
    void RegisterCommands();
    void PlaceFromSettings();
    void RegisterShellCommands();
    // A minimised main frame takes its palettes with it.
    void HidePalettes();
    void AttachPromptStatus();
    void ShowDownloadProgress(uint32_t key, int64_t progress, uint32_t kindText);
    // The keyed status text on an open contacts window's bar too.
    void MirrorStatusToContacts(uint32_t key, const std::string* text);
    // The active document of every schedule frame, each once.
    std::vector<CScheduleDoc*> FramesDocuments() const;
    void RegisterEventHandlers();
    void RefreshEvent(CScheduleName& acting, CScheduleEvent& event);
    int AskEditScope(CScheduleEvent& event, const CEventOccurance& occurrence);
    int RunEventDialog(CEventDialog& dialog);
    // The synchronous double-booking query behind the progress window; a
    // failed query is reported (false).
    bool QueryDoubleBookings(const std::string& server, const CScheduleEvent& candidate,
                             const CScheduleEvent* reference, bool otherOccurrences, std::vector<std::string>& lines,
                             CIDList& blocked);
    // The split-off copy of a dialog's edit, stored with its reminder.
    void AddSplitCopy(CScheduleName& acting, CScheduleEvent& copy, CEventDialog& dialog);
    void SaveEditedEvent(CScheduleName& acting, CScheduleEvent& cached, CEventDialog& dialog);
    void SaveReminderOnly(CScheduleEvent& event, CEventDialog& dialog);
    // Opening of the part editors: the scope (kScopeCancel ends), can-edit out.
    int OpenPartEditor(uint32_t selector, CScheduleName& acting, CScheduleEvent& event,
                       const CEventOccurance& occurrence, bool& canEdit);
    // Saving of the agenda and link editors.
    void SavePartEdit(CScheduleName& acting, CScheduleEvent& event, const CEventOccurance& occurrence, int scope,
                      const std::function<void(CScheduleEvent&)>& change);

    // The tick's milliseconds until it is due, from the clocks at now; the
    // servers' part in whole seconds after the last one counted.
    int64_t TickDueMs() const;
    int64_t ServerDueSeconds() const;
    void ArmTick(int64_t delayMs);

    CQuendraApp& m_app;
    CQDPStatus* m_status = nullptr;
    QToolBar* m_toolBar = nullptr;
    QAction* m_recentSeparator = nullptr;  // above Exit while files are listed
    QAction* m_contactsSeparator = nullptr;  // after the Contacts button while it shows
    QMdiArea* m_mdiArea = nullptr;
    QLabel* m_connectionLabel = nullptr;
    uint32_t m_connectionIcon = 0;
    SaveQuestion m_saveQuestion;
    CPaletteFrameWnd* m_datePalette = nullptr;
    CPaletteFrameWnd* m_namesPalette = nullptr;
    CAlarmListFrame* m_alarmList = nullptr;
    std::unique_ptr<INamesPaletteSource> m_namesSource;
    CDateDoc* m_dateDocument = nullptr;
    std::vector<IScheduleFrame*> m_scheduleFrames;
    IScheduleFrame* m_activeScheduleFrame = nullptr;
    std::vector<COLORREF> m_paletteColors;
    bool m_realizePending = true;
    DocumentOpener m_documentOpener;
    IPrintView* m_pendingPrintView = nullptr;
    bool m_preview = false;
    bool m_created = false;
    bool m_closing = false;
    bool m_closed = false;
    bool m_modalEventDialog = false;
    bool m_timerRunning = false;
    QTimer* m_tickTimer = nullptr;
    std::shared_ptr<ITickClock> m_tickClock = std::make_shared<CSystemTickClock>();
    int64_t m_tickBaseMs = 0;  // monotonic time of the last whole second counted
    int64_t m_tickArmedAtMs = 0;
    int64_t m_tickDelayMs = -1;
    int64_t m_tickArmedServerDue = INT64_MAX;
    bool m_inTick = false;
    bool m_embedded = false;
    bool m_findRunning = false;
    int m_logInFailures = 0;
    int m_identityChanges = 0;                // identity changes under way, nested ones too
    std::set<std::string> m_viewsHeldBack;    // servers whose views ask when they end
    std::shared_ptr<IEventEditors> m_editors;
};
