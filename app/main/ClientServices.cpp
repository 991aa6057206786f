#include "app/main/ClientServices.h"

#include <memory>

#include <QGuiApplication>
#include <QSessionManager>

#include "app/MainFrame.h"
#include "app/NamesList.h"
#include "app/Preferences.h"
#include "app/QuendraApp.h"
#include "contacts/ContactsController.h"
#include "editing/AlarmListPal.h"
#include "editing/EventEditors.h"
#include "editing/NamesPicker.h"
#include "editing/NotificationWnd.h"
#include "editing/RecurringPrefsDlg.h"
#include "platform/ui/SystemClipboard.h"
#include "printing/PrintingService.h"
#include "views/ClientViews.h"
#include "views/framework/ViewDocHost.h"

CClientServices::CClientServices() = default;
CClientServices::~CClientServices() = default;

std::unique_ptr<CClientServices> InstallClientServices(CQuendraApp& app)
{
    auto services = std::make_unique<CClientServices>();
    // Copy and paste go through the session's clipboard, to and from other programs.
    InstallSystemClipboard();
    // Schedule windows hold saved view documents.
    InstallViewDocuments(app.GetDocManager());
    InstallScheduleViews(app);
    // The event operations open the event-editing windows; the main frame
    // takes them when start-up makes it.
    app.SetEventEditors(std::make_shared<CEventEditorWindows>(app));
    // Every names container (a view's names, the names palette) edits its
    // names in the names picker.
    CNamesContainer::SetChooser([&app](CWnd* parent, const std::string& serverName, int mode,
                                       const CIDList& included, CIDList& chosen) {
        return ChooseNames(app, parent != nullptr ? parent->GetWidget() : nullptr, serverName, mode, included,
                           chosen);
    });
    // The Event Settings page's "Recurring..." button.
    CSchedulePrefsPage::SetRecurringDefaultsEditor(
        [](std::array<int32_t, 9>& values) { return EditRecurringDefaults(values); });
    // The reminders list palette's view.
    CMainFrame::SetAlarmListViewFactory([&app](QWidget* parent) { return new CAlarmListPal(app, parent); });
    // Received and composed meeting notices open their windows.
    app.SetNotificationWindows(std::make_shared<CNotificationWindows>(app));
    // The session's end saves and closes as Exit does (one connection per
    // process, to whichever client runs then).
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        gui != nullptr && !gui->property("quendraSessionEnd").toBool()) {
        gui->setProperty("quendraSessionEnd", true);
        QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [](QSessionManager&) {
            CQuendraApp* running = CQuendraApp::Get();
            if (running != nullptr && running->GetMainFrame() != nullptr)
                running->GetMainFrame()->OnEndSession(true);
        });
    }

    // File > Print... and the schedule windows' Print... print the reports.
    services->m_printing = InstallPrinting();
    // The contacts window and its module object.
    InstallContactsModule();
    return services;
}
