/*
 * Connects the schedule windows to the running client. One CClientViews object makes the frames
 * for the document manager, and passes what the views and the frames' commands ask for on to the
 * application, its main frame and its event editors. Each frame sits in a CFrameSubWindow, which
 * carries a closing by the user to the document manager, and a destruction by the manager back to
 * the window. The main frame is looked up anew on each call, as there may be none; commands that
 * depend on it then do nothing or report failure.
 */
#include "views/ClientViews.h"

#include <string>

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>

#include "app/EventEditors.h"
#include "app/IdentityDlgs.h"
#include "editing/FindOpenTimeDlg.h"
#include "app/MainFrame.h"
#include "app/Palettes.h"
#include "app/ContactsModule.h"
#include "app/QuendraApp.h"
#include "model/Alarm.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Prompt.h"
#include "settings/Settings.h"
#include "views/FrameCommands.h"
#include "views/FrameMenus.h"
#include "views/ScheduleFrame.h"
#include "views/ScheduleView.h"

namespace {

// How far each new schedule window sits down and right of the one before:
// about a title bar, so that every title stays in sight.
constexpr int kCascadeStep = 26;

// The sub-window of a frame: closing it asks the document first.
class CFrameSubWindow : public QMdiSubWindow {
public:
    CFrameSubWindow(CQuendraApp& app, CScheduleFrame& frame) : m_app(app), m_frame(&frame)
    {
        // An accepted close deletes the sub-window, and with it the frame, which setWidget makes
        // its child.
        setAttribute(Qt::WA_DeleteOnClose);
        setWidget(&frame);
        // The window menu's own keys would take the schedule commands' keys
        // (its Close has Ctrl+W, which is Weekly).
        if (QMenu* menu = systemMenu())
            for (QAction* action : menu->actions())
                action->setShortcuts({});
    }
    CScheduleFrame* GetFrame() const { return m_frame; }
    // The document manager destroys the frame: no question, no report.
    void Discard()
    {
        // closeEvent takes an empty m_frame as the sign to skip both the question about saving and
        // the report to the manager. It has to be cleared before close(), which runs closeEvent at
        // once.
        m_frame = nullptr;
        close();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (m_frame != nullptr && !m_frame->GetDocument().SaveModified()) {
            event->ignore();
            return;
        }
        // The base class may still refuse the close, so the frame is let go only once the event
        // has come back accepted.
        QMdiSubWindow::closeEvent(event);
        if (event->isAccepted() && m_frame != nullptr) {
            // Emptying m_frame here keeps a second close event from reporting the same frame
            // again, and makes the activation handler pass this window over while it goes away.
            CScheduleFrame* frame = std::exchange(m_frame, nullptr);
            // Forget reads the frame's document, so it has to run before the manager hears of the
            // closing.
            Forget(m_app, *frame);
            m_app.GetDocManager().OnFrameClosed(frame);
        }
    }

public:
    // The main frame lets go of the frame and of its document's palettes.
    static void Forget(CQuendraApp& app, CScheduleFrame& frame)
    {
        CMainFrame* main = app.GetMainFrame();
        if (main == nullptr)
            return;
        main->RemoveScheduleFrame(&frame);
        // The date palette may by now serve another window's document; it is emptied only while it
        // still points at this one.
        if (main->GetDateTarget() == &frame.GetDocument().GetViewDateDoc())
            main->AttachDateDocument(nullptr);
        // The document goes before the window does.
        frame.DetachDocument();
    }

private:
    CQuendraApp& m_app;
    CScheduleFrame* m_frame;
};

class CClientViews : public IScheduleFrameMaker, public IScheduleViewHost, public IFrameCommandHost {
public:
    explicit CClientViews(CQuendraApp& app) : m_app(app) {}

    // ---- frames ----
    IScheduleFrame* CreateNewFrame(CScheduleDoc& document) override
    {
        // Everything is checked before anything is made, so a refusal leaves no half-built window
        // behind.
        auto* viewDocument = dynamic_cast<CViewDoc*>(&document);
        CMainFrame* main = m_app.GetMainFrame();
        if (viewDocument == nullptr || main == nullptr || main->GetMDIClient() == nullptr)
            return nullptr;
        auto* frame = new CScheduleFrame(*viewDocument);
        QMdiArea& client = *main->GetMDIClient();
        // The places of the open windows are gathered before the new one joins the area, so that
        // it is not stepped away from itself.
        std::vector<QRect> open;
        for (QMdiSubWindow* other : client.subWindowList())
            open.push_back(other->geometry());
        const QRect place =
            CascadeFrameRect(client.viewport()->rect(), FirstFrameSize(*main), open, kCascadeStep);
        frame->SetUnplacedRect(place);
        auto* window = new CFrameSubWindow(m_app, *frame);
        client.addSubWindow(window);
        // The place is in the coordinates of the area's viewport, so it is set once the window has
        // become a child there.
        window->setGeometry(place);
        main->AddScheduleFrame(frame);
        InstallFrameMenus(m_app.GetCommandRouter(), *main->menuBar());
        WatchActivation(*main);
        return frame;
    }
    void InitialUpdateFrame(IScheduleFrame& frame, CScheduleDoc&, bool makeVisible) override
    {
        // The frames that come back here are those CreateNewFrame made, so the static cast holds.
        auto& schedule = static_cast<CScheduleFrame&>(frame);
        // The view is made before the window is shown and activated, because Activated passes the
        // activation on to the frame's active view.
        schedule.CreateViewOfKind(makeVisible);
        if (makeVisible && schedule.GetFrameWindow() != nullptr)
            schedule.GetFrameWindow()->show();
        if (CMainFrame* main = m_app.GetMainFrame())
            main->ActivateScheduleFrame(&frame);
        // Called directly as well as from the area's signal, so the document is the active one on
        // return even if no signal comes.
        Activated(schedule);
    }
    CCmdTarget* GetCommandTarget(IScheduleFrame& frame) override { return &static_cast<CScheduleFrame&>(frame); }
    void DestroyFrame(IScheduleFrame& frame) override
    {
        auto& schedule = static_cast<CScheduleFrame&>(frame);
        // Discard makes closeEvent skip its own call of Forget, so it is done here, while the
        // frame is sure to exist.
        CFrameSubWindow::Forget(m_app, schedule);
        // A frame in a sub-window is deleted along with it; deleting it here as well would free it
        // twice. Only a frame without one is deleted directly.
        if (auto* window = dynamic_cast<CFrameSubWindow*>(schedule.GetFrameWindow()))
            window->Discard();
        else
            delete &schedule;
    }

    // ---- views ----
    void RequestEventSummaries(const INamesSource& names, const TimeRange& range) override
    {
        m_app.RequestEventSummaries(names, range);
    }
    void AttachPalettes(CViewDoc& document) override
    {
        CMainFrame* main = m_app.GetMainFrame();
        // A print preview leaves the palettes as they are, both what they show and whether they
        // are visible.
        if (main == nullptr || main->IsPreviewMode())
            return;
        main->AttachNamesDocument(&document.GetViewNamesDoc());
        main->AttachDateDocument(&document.GetViewDateDoc());
        main->AttachAlarmsDocument(&document.GetAlarmsDoc());
        // The palettes show as their settings say (the names palette only
        // for more than one name), without taking the focus.
        if (CPaletteFrameWnd* date = main->GetDatePaletteFrame()) {
            // The palette is moved before it is shown, so that it does not come up off the screen
            // and then jump.
            main->KeepDatePaletteOnScreen();
            ShowPalette(*date, OptionsBoolSettings[idxShowDatePalette] != 0);
        }
        if (CPaletteFrameWnd* names = main->GetNamesPaletteFrame()) {
            main->KeepNamesPaletteOnScreen();
            ShowPalette(*names, OptionsBoolSettings[idxShowNamesPal] != 0 &&
                                    document.GetViewNamesDoc().GetCount() > 1);
        }
    }
    // Touches the alarms alone and, unlike AttachPalettes, does so during a print preview too.
    void AttachReminders(CViewDoc& document) override
    {
        if (CMainFrame* main = m_app.GetMainFrame())
            main->AttachAlarmsDocument(&document.GetAlarmsDoc());
    }
    void RequestNewEvent(bool allNames) override
    {
        CMainFrame* main = m_app.GetMainFrame();
        auto* frame = main == nullptr ? nullptr : dynamic_cast<CScheduleFrame*>(main->GetActiveScheduleFrame());
        // Posted rather than called, so the view that asks finishes its own handling before the
        // frame acts. The first parameter carries allNames as 1 or 0; with no schedule frame
        // active the request is dropped.
        if (frame != nullptr)
            PostMessage(frame->GetSafeHwnd(), WM_QD_NEW_EVENT, allNames ? 1 : 0, 0);
    }

    // ---- the frames' commands ----
    bool NewEvent(CScheduleName& owner, const CIDList& names, const CIDList& contacts, bool keepSpan, int64_t start,
                  int64_t end, bool fromOpenTime, const CRecurringInfo* rule) override
    {
        CMainFrame* main = m_app.GetMainFrame();
        // A missing main frame gives false, the same answer as an event that was not made.
        return main != nullptr && main->NewEvent(owner, names, contacts, keepSpan, start, end,
                                                 fromOpenTime ? EDM_NewFromOpenTime : EDM_New, rule) != 0;
    }
    bool DuplicateEvent(CScheduleName& owner, const CScheduleEvent& event, const EventInstance& occurrence) override
    {
        CMainFrame* main = m_app.GetMainFrame();
        return main != nullptr && main->DuplicateEvent(owner, event, occurrence.start, occurrence.end) != 0;
    }
    void EditEvent(int kind, CScheduleName& person, CScheduleEvent& event, const EventInstance& occurrence) override
    {
        CMainFrame* main = m_app.GetMainFrame();
        if (main == nullptr)
            return;
        // The editors are given just the start and end of the occurrence; which event it belongs
        // to comes from the event itself.
        const CEventOccurance at{occurrence.start, occurrence.end};
        switch (kind) {
        case EEK_Event: main->EditEvent(person, event, at, false, 0, main); break;
        case EEK_Recurring: main->EditEventRecurring(person, event, at); break;
        case EEK_Names: main->EditEventAttendees(person, event, at); break;
        case EEK_Agenda: main->EditEventAgenda(person, event, at); break;
        case EEK_Contacts: main->EditEventContacts(person, event, at); break;
        case EEK_Link: main->EditEventLink(person, event, at); break;
        default: break;
        }
    }
    void EditEventReminder(CScheduleName& person, CAlarm& reminder, CScheduleEvent& event,
                           const EventInstance& occurrence) override
    {
        if (CMainFrame* main = m_app.GetMainFrame())
            main->EditEventReminder(person, reminder, event, CEventOccurance{occurrence.start, occurrence.end});
    }
    void DeleteEvent(CScheduleName& person, int32_t eventID, const EventInstance& occurrence) override
    {
        if (CMainFrame* main = m_app.GetMainFrame())
            main->DeleteEvent(person, eventID, CEventOccurance{occurrence.start, occurrence.end}, 0, true);
    }
    void EditEmailAddress(CScheduleName& person) override
    {
        if (CMainFrame* main = m_app.GetMainFrame())
            main->EditEmailAddress(person);
    }
    void EditPassword(CScheduleName& person) override
    {
        CEditPasswordDlg dialog(m_app.GetMainFrame());
        // The dialog keeps a bare pointer to the person. That holds because DoModal returns only
        // after the dialog has ended, within the life of the reference.
        dialog.scheduleName = &person;
        dialog.DoModal();
    }
    bool IsServerConnected(const std::string& serverName) override { return m_app.IsServerConnected(serverName); }
    bool SavePastedEvent(CScheduleName& owner, CScheduleEvent& event, bool checkDoubleBookings) override
    {
        CMainFrame* main = m_app.GetMainFrame();
        return main != nullptr && main->AddPastedEvent(owner, event, checkDoubleBookings);
    }
    // The dialog opens the new event itself when the user asks for one.
    bool FindOpenTime(const TimeRange& range, const CIDList& names, FoundOpenTime&) override
    {
        RunFindOpenTime(m_app, m_app.GetMainFrame(), names, range.start, range.end);
        // The result parameter is left untouched, and false says so to the caller.
        return false;
    }
    std::unique_ptr<IFindEventsDialog> MakeFindDialog(const TimeRange& range, const CIDList& names, int mode) override
    {
        CMainFrame* main = m_app.GetMainFrame();
        if (main == nullptr)
            return nullptr;
        FindDialogPreset preset;
        preset.kind = mode;
        preset.range = range;
        preset.names = names;
        // Contacts are searched among the owners the contacts window shows
        // (its saved choice while it is closed).
        if (CContactQuendra* contacts = m_app.GetContactsModule())
            contacts->GetShownNames(preset.owners);
        return main->GetEventEditors().MakeFindEventsDialog(preset);
    }
    FindOutcome RunFind(IFindEventsDialog& dialog, HWND resultWindow) override
    {
        CMainFrame* main = m_app.GetMainFrame();
        return main != nullptr ? main->RunFind(dialog, resultWindow) : FindOutcome();
    }
    bool IsFindRunning() override
    {
        CMainFrame* main = m_app.GetMainFrame();
        return main != nullptr && main->IsFindRunning();
    }
    void SetFindRunning(bool running) override
    {
        if (CMainFrame* main = m_app.GetMainFrame())
            main->SetFindRunning(running);
    }
    bool ShowFoundEvents(CScheduleFrame& frame, const std::string& searchText,
                         const CFoundEventInfoList& found) override
    {
        CMainFrame* main = m_app.GetMainFrame();
        if (main == nullptr)
            return false;
        QWidget* palette =
            main->GetEventEditors().OpenFoundEvents(frame.GetSafeHwnd(), found, searchText,
                                                    FrameShownNames(frame.GetDocument()),
                                                    *frame.GetDocument().GetPrintSettings());
        if (palette == nullptr)
            return false;
        // Placed before it is shown, so that the palette first appears where it belongs.
        PlaceFoundPalette(*main, *palette);
        palette->show();
        palette->raise();
        return true;
    }
    void ShowFoundContacts(const CIDList& ids) override
    {
        if (CContactQuendra* contacts = m_app.GetContactsModule()) {
            // The ids come in as const, so the contacts module gets a copy of its own to work on.
            CIDList found = ids;
            contacts->ShowFoundContacts(found);
        }
    }
    bool AskNewFind() override
    {
        QApplication::beep();
        CMainFrame* main = m_app.GetMainFrame();
        return main != nullptr && main->GetEventEditors().AskNewFindAfterNothingFound();
    }
    void BringToFront(CScheduleFrame& frame) override
    {
        if (CMainFrame* main = m_app.GetMainFrame())
            main->ActivateScheduleFrame(&frame);
        if (QWidget* window = frame.GetFrameWindow()) {
            window->show();
            window->raise();
        }
    }

    // ---- frame messages ----
    void OnFindReply(WindowMessage&) override
    {
        // The results are shown by the find windows; until they come, the
        // reply only ends the search, so that the next Find is not refused.
        if (CMainFrame* main = m_app.GetMainFrame())
            main->SetFindRunning(false);
    }
    void OnNewEventRequest(bool) override {}
    CCommandRouter* GetCommandRouter() override { return &m_app.GetCommandRouter(); }
    QRect GetFrameArea() override
    {
        CMainFrame* main = m_app.GetMainFrame();
        // Without an area to measure, a fixed size stands in, so that callers still get a
        // rectangle that is not empty. Like the real one, it starts at 0, 0.
        if (main == nullptr || main->GetMDIClient() == nullptr)
            return QRect(0, 0, 1024, 768);
        return main->GetMDIClient()->viewport()->rect();
    }

private:
    // Until the windows behind a command are part of the client.
    static void ShowNotAvailable(const std::string& what)
    {
        AfxMessageBox(what + " is not available: that part of the client is not installed.", MB_ICONINFORMATION);
    }
    static void ShowPalette(QWidget& palette, bool show)
    {
        if (show) {
            // Qt looks at this attribute when the window is shown, so setting it after show()
            // would come too late.
            palette.setAttribute(Qt::WA_ShowWithoutActivating);
            palette.show();
        } else {
            palette.hide();
        }
    }
    // A found-events palette: centred on the schedule windows' area, each
    // further one a step down and right, all of it on the screen.
    static void PlaceFoundPalette(CMainFrame& main, QWidget& palette)
    {
        QWidget* area = main.GetMDIClient() != nullptr ? main.GetMDIClient()->viewport() : &main;
        const QRect client(area->mapToGlobal(QPoint(0, 0)), area->size());
        // A count of 1 gives no shift and a count of 3 gives two steps, 52 pixels down and right.
        // The lower bound keeps a count of 0 from shifting up and left.
        const int others = std::max(0, main.GetEventEditors().CountFoundEventPalettes() - 1);
        QRect frame(QPoint(0, 0), palette.size());
        frame.moveCenter(client.center() + QPoint(others * kCascadeStep, others * kCascadeStep));
        QRect screen = client;
        // The virtual geometry spans the monitors of the desktop, so a palette may reach onto a
        // second one. Without a screen it is kept inside the schedule windows' area.
        if (QScreen* shown = area->screen())
            screen = shown->availableVirtualGeometry();
        palette.move(KeepRectInside(frame, screen).topLeft());
    }
    // A first window: the main frame's client width less the date palette,
    // four fifths of its height.
    static QSize FirstFrameSize(CMainFrame& main)
    {
        // The area must exist; CreateNewFrame checks that before it calls.
        const QRect area = main.GetMDIClient()->viewport()->rect();
        int width = area.width();
        // The palette's width comes off whether or not it is visible. An area of 1200 by 800 with
        // a palette 200 wide gives 1200 - 200 - 12 = 988 by 640, unless the frame's minimum is
        // larger.
        if (QWidget* palette = main.GetDatePaletteFrame())
            width -= palette->frameGeometry().width() + 12;
        return QSize(std::max(CScheduleFrame::kMinWidth, width),
                     std::max(CScheduleFrame::kMinHeight, area.height() * 4 / 5));
    }
    // Both ways to activation end here: the first showing of a frame and a later change of window
    // in the area. The document is made active before its view is told.
    void Activated(CScheduleFrame& frame)
    {
        m_app.GetDocManager().SetActiveDocument(&frame.GetDocument());
        if (CScheduleView* view = frame.GetActiveView())
            view->OnActivateView(true);
    }
    void WatchActivation(CMainFrame& main)
    {
        // CreateNewFrame calls this for each window, but the signal belongs to the area they
        // share. A second connection would run the handler twice for one change.
        if (m_watching)
            return;
        m_watching = true;
        // The handler holds this without a context object, so the connection lasts as long as the
        // area does, and this object has to last as long too.
        QObject::connect(main.GetMDIClient(), &QMdiArea::subWindowActivated, [this](QMdiSubWindow* window) {
            auto* sub = dynamic_cast<CFrameSubWindow*>(window);
            CMainFrame* main = m_app.GetMainFrame();
            // Qt sends a null window when none is active any more, and a window being closed has
            // already given up its frame. Neither changes the active document.
            if (sub == nullptr || sub->GetFrame() == nullptr || main == nullptr)
                return;
            main->SetActiveScheduleFrame(sub->GetFrame());
            Activated(*sub->GetFrame());
        });
    }

    CQuendraApp& m_app;
    bool m_watching = false;
};

}  // namespace

// Call this before the first schedule window is made, since the document template gets its frame
// maker here. The template is handed the shared pointer and the two host setters a bare one, so
// after the return the object lives on through the template alone. The hosts must not be used once
// the template has let go of it.
void InstallScheduleViews(CQuendraApp& app)
{
    auto views = std::make_shared<CClientViews>(app);
    app.GetDocManager().GetTemplate().SetFrameMaker(views);
    SetScheduleViewHost(views.get());
    SetFrameCommandHost(views.get());
}
