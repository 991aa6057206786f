/*
 * Takes contact printing from the options dialog to the printer or the preview. Run works on a
 * copy of the document's options, stores them back once accepted and builds a print view from
 * them. That print view is kept after Run returns, since the preview draws from it and OnFilePrint
 * prints it again. A preview closed without printing posts the print command, which brings the
 * dialog back.
 */
#include "contacts/ContactsViewPrint.h"

#include <QPrinter>
#include <QWidget>

#include "contacts/ContactPrintOptionsDlg.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactsFrame.h"
#include "contacts/ContactQuendraView.h"
#include "model/AutoPtr.h"
#include "model/Quendra.h"
#include "model/RecordHelpers.h"
#include "model/ScheduleName.h"
#include "model/UserImpl.h"
#include "platform/Prompt.h"
#include "printing/PreviewJob.h"
#include "printing/PrintShell.h"
#include "printing/PrintingView.h"

namespace {

constexpr int64_t kPrintRangeDay = 86400;

ContactPrintOptionsRunner& PrintOptionsRunnerHook()
{
    // One runner for the whole program, created on first use; while it is empty the real dialog
    // runs.
    static ContactPrintOptionsRunner runner;
    return runner;
}

int RunPrintOptionsDialog(ContactPrintOptions& options, bool foundTab, QWidget* parent)
{
    if (PrintOptionsRunnerHook())
        return PrintOptionsRunnerHook()(options, foundTab, parent);
    CContactPrintOptionsDlg dialog(parent, foundTab);
    static_cast<ContactPrintOptions&>(dialog) = options;
    const int result = static_cast<int>(dialog.DoModal());
    // The options are copied back only for OK or preview, so a cancelled dialog leaves the
    // caller's values as they were.
    if (result == IDOK || result == IDPREVIEW_CONTACTS)
        options = static_cast<const ContactPrintOptions&>(dialog);
    return result;
}

// What the current user may see of linked events, asked once per event.
struct LinkedEventViewer {
    // Declared before user, which is built from this pointer: members are destroyed in reverse
    // order, so user goes first.
    TAutoPtr<CScheduleName> person;
    std::unique_ptr<CUserImplWithPermissionCache> user;
};

}  // namespace

ContactPrintOptionsRunner SetContactPrintOptionsRunner(ContactPrintOptionsRunner runner)
{
    // The old runner is handed back so that the caller can put it back later.
    ContactPrintOptionsRunner previous = std::move(PrintOptionsRunnerHook());
    PrintOptionsRunnerHook() = std::move(runner);
    return previous;
}

CContactsPrintCommand::CContactsPrintCommand(IScheduleServer& service, CContactQuendraView& view,
                                             CContactQuendraDoc& document, QWidget* window, HWND frame)
    : m_service(service), m_view(view), m_document(document), m_window(window), m_frame(frame)
{
}

CContactsPrintCommand::~CContactsPrintCommand() = default;

std::unique_ptr<CContactPrintView> CContactsPrintCommand::MakePrintView(const ContactPrintOptions& options)
{
    ContactPrintScope scope;
    scope.currentContact = m_view.GetCurrentContact();
    // The listing is collected when the print view asks for it, not now, so the contacts view must
    // outlive the print view.
    CContactQuendraView* view = &m_view;
    scope.collectListed = [view](CIDList& ids, bool includePrivate) {
        view->ListPane().CollectListedContactIDs(ids, includePrivate);
    };
    if (CQuendra* app = GetQuendraApp()) {
        // Shared by both callbacks below, which keep it alive for as long as the scope holds them.
        auto viewer = std::make_shared<LinkedEventViewer>();
        viewer->person.Reset(CurrentPersonName(*app));
        if (viewer->person) {
            viewer->user = std::make_unique<CUserImplWithPermissionCache>(viewer->person.get());
            scope.mayViewEvent = [viewer](CScheduleEvent& event) { return HasEventViewRight(event, *viewer->user); };
            scope.mayViewDetails = [viewer](CScheduleEvent& event) {
                CDefferedFlagsImpl flags(*viewer->user, event);
                return flags.GetFlag(3);
            };
        } else {
            // Without a person no rights can be checked, so every linked event is withheld.
            scope.mayViewEvent = [](CScheduleEvent&) { return false; };
        }
    }
    return std::make_unique<CContactPrintView>(m_service, options, std::move(scope));
}

void CContactsPrintCommand::Run()
{
    // The dialog runs its own event loop, so the command can arrive again while it is open; that
    // call is dropped.
    if (m_running || m_previewOpen)
        return;
    m_running = true;
    ContactPrintOptions options = m_document.PrintOptions();
    // One missing date replaces both.
    if (options.startDate.value == 0 || options.endDate.value == 0) {
        // Today to the same day a year on.
        const int64_t now = PrintNow();
        // Cuts the time to the start of its day: 1000000 leaves a remainder of 49600 and becomes
        // 950400.
        options.startDate = CDateTime(now - now % kPrintRangeDay);
        CDateTime yearOn(now);
        yearOn.AddYears(1);
        options.endDate = CDateTime(yearOn.value - yearOn.value % kPrintRangeDay);
    }
    const bool foundTab = m_view.ListPane().GetShownTab() == CContactQuendraListCtrl::kFoundTab;
    const int result = RunPrintOptionsDialog(options, foundTab, m_window);
    if (result != IDOK && result != IDPREVIEW_CONTACTS) {
        m_running = false;
        return;
    }
    // Stored before any output, so the choices are kept even if printing or the preview then
    // fails.
    m_document.PrintOptions() = options;
    m_document.SetModifiedFlag();
    m_printView = MakePrintView(options);
    if (result == IDOK) {
        m_printView->OnFilePrint();
        m_running = false;
        return;
    }
    if (QWidget* main = GetPrintShell().GetMainWindow(); main != nullptr && main->isMinimized())
        main->showNormal();
    auto document = std::make_unique<CJobPreviewDocument>(*m_printView, MakePreviewPrinter());
    // A failed start passes on an empty document, and m_previewOpen is cleared again if no preview
    // results.
    if (!document->Begin())
        document.reset();
    // Set before the preview starts, so that an end reported during that call is not overwritten.
    m_previewOpen = true;
    m_running = false;
    if (StartPrintPreview(std::move(document), this) == nullptr)
        m_previewOpen = false;
}

void CContactsPrintCommand::OnEndPrintPreview(bool printRequested)
{
    m_previewOpen = false;
    // Posted, not called, so that this callback returns before Run opens the dialog again;
    // m_previewOpen is already false by then.
    if (!printRequested)
        PostMessage(m_frame, WM_COMMAND, MAKEWPARAM(contactcmd::kPrint, 0), 0);
}

void CContactsPrintCommand::OnFilePrint()
{
    // Before the first accepted Run there is no print view and nothing happens.
    if (m_printView)
        m_printView->OnFilePrint();
}
