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
#include <string>

#include <QMainWindow>

#include "app/EventEditors.h"
#include "app/EventOps.h"
#include "platform/ui/Wnd.h"

class CAlarm;
class CConflictChecker;
class CDatePal;
class CScheduleEvent;
class CScheduleName;
struct HostEventRequest;
class CNamesPal;
class CPaletteFrameWnd;
class CQDPStatus;
class CQuendraApp;
class CScheduleDoc;
class QLabel;
class QToolBar;

// Connection icons of the toolbar.
constexpr uint32_t kIconConnected = 433;
constexpr uint32_t kIconDisconnected = 288;

// Command ids of the frame.
constexpr uint32_t ID_IDENTITY = 32815;
constexpr uint32_t ID_DATE_PALETTE = 32788;
constexpr uint32_t ID_NAMES_PALETTE = 32820;
constexpr uint32_t ID_VIEW_STATUS_BAR = 59393;
constexpr uint32_t ID_VIEW_TOOLBAR = 59392;
constexpr uint32_t ID_POLL_NOW = 32821;
constexpr uint32_t ID_POLL_NOW_QUICK = 32832;
constexpr uint32_t ID_APP_EXIT = 57665;
constexpr uint32_t ID_FILE_NEW = 57600;
constexpr uint32_t ID_FILE_OPEN = 57601;
constexpr uint32_t ID_APP_ABOUT = 57664;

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
    void StartServerTimer();
    bool IsServerTimerRunning() const { return m_timerRunning; }
    void OnTimer(uintptr_t id) override;

    void SetStatusMessage(uint32_t key, const std::string* text);
    CQDPStatus* GetStatusBar() const { return m_status; }
    QToolBar* GetToolBar() const { return m_toolBar; }
    uint32_t GetConnectionIcon() const { return m_connectionIcon; }
    // Shows the icon of the current server's state when it changed.
    void UpdateConnectionIcon();
    // Refreshes the identity, date and time zone panes.
    void UpdateStatusPanes();

    bool IsClosing() const { return m_closing; }
    void SetModalEventDialog(bool open) { m_modalEventDialog = open; }
    bool IsModalEventDialog() const { return m_modalEventDialog; }

    // WM_CLOSE: records the open documents, stops the servers and the timer;
    // true when the window may close. A refused save prompt keeps it open.
    bool CloseFrame();
    // How the user answers a save question for a modified document: save,
    // don't save, or cancel (nothing).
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

    // Command handlers.
    void OnPollNow(bool quick);
    // The palettes, made on first use.
    CPaletteFrameWnd* GetDatePaletteFrame();
    CPaletteFrameWnd* GetNamesPaletteFrame();
    CDatePal* GetDatePalette();
    CNamesPal* GetNamesPalette();
    void ToggleDatePalette();
    void ToggleNamesPalette();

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
    // WM_APP+102: 0 stored, 4008 not found, 4099 cancelled.
    LRESULT OnHostEvent(bool edit, HostEventRequest& request);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void RegisterHandlers();
    void RegisterCommands();
    void PlaceFromSettings();
    void ShowDownloadProgress(uint32_t key, int64_t progress, uint32_t kindText);
    void RegisterEventHandlers();
    void RefreshEvent(CScheduleName& acting, CScheduleEvent& event);
    int AskEditScope(CScheduleEvent& event, const CEventOccurance& occurrence);
    int RunEventDialog(CEventDialog& dialog);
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

    CQuendraApp& m_app;
    CQDPStatus* m_status = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_connectionLabel = nullptr;
    uint32_t m_connectionIcon = 0;
    SaveQuestion m_saveQuestion;
    CPaletteFrameWnd* m_datePalette = nullptr;
    CPaletteFrameWnd* m_namesPalette = nullptr;
    bool m_created = false;
    bool m_closing = false;
    bool m_closed = false;
    bool m_modalEventDialog = false;
    bool m_timerRunning = false;
    bool m_embedded = false;
    std::shared_ptr<IEventEditors> m_editors;
};
