/*
 * Runs printed reports one at a time and keeps the view of the latest one. A command on a schedule
 * frame or the found list first shows a print sheet, whose choice comes back through the report
 * runner as a print or preview call. Both kinds of call go through RunReport, which refuses while
 * a job or preview is active, builds the view for the settings and makes it current. A print
 * finishes inside that call, while a preview is only filled there and then shown by a
 * CReportPreview that stays open afterwards. Hence the busy state is a flag for the first part and
 * the open preview for the second.
 */
#include "printing/PrintingService.h"

#include <QPageSetupDialog>
#include <QPrinter>

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "platform/Prompt.h"
#include "platform/ui/PrintJob.h"
#include "printing/ColumnsView.h"
#include "printing/DetailListView.h"
#include "printing/PlannerPrintingView.h"
#include "printing/PrintDlg.h"
#include "printing/PrintShell.h"
#include "printing/MonthlyView.h"
#include "printing/PlannerPagesView.h"
#include "printing/PrintStrings.h"
#include "printing/ReportPreview.h"
#include "printing/WeeklyColumnsView.h"
#include "res/StringTable.h"
#include "views/ScheduleFrame.h"
#include "views/ScheduleView.h"
#include "views/framework/ViewDoc.h"

namespace {

// The print dialog's parent for one job.
class CDialogParentScope {
public:
    explicit CDialogParentScope(QWidget* parent) { SetPrintDialogParent(parent); }
    // Clears the parent instead of restoring an earlier one, so these scopes must not be nested.
    ~CDialogParentScope() { SetPrintDialogParent(nullptr); }
    CDialogParentScope(const CDialogParentScope&) = delete;
    CDialogParentScope& operator=(const CDialogParentScope&) = delete;
};

// Marks the service busy for a scope.
class CBusyScope {
public:
    explicit CBusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
    // Resets to false whatever the flag was before, which holds because RunReport makes this scope
    // only after finding the service idle.
    ~CBusyScope() { m_busy = false; }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    bool& m_busy;
};

// The sheet's callers start their reports on the service.
class CServiceReportRunner : public IReportRunner {
public:
    explicit CServiceReportRunner(CPrintingService& service) : m_service(service) {}
    void PrintReport(const PrintSource& source, const CPrintSettings& settings) override
    {
        m_service.PrintReport(source, settings);
    }
    void PreviewReport(const PrintSource& source, const CPrintSettings& settings, HWND frame) override
    {
        // Leaves reopenDialog at its default of true, unlike the found-events preview, which
        // passes false.
        m_service.PreviewReport(source, settings, frame);
    }
    void PrintFoundEventsReport(const PrintSource& source, const CPrintSettings& settings,
                                const CFoundEventInfoList& found) override
    {
        m_service.PrintFoundEventsReport(source, settings, found);
    }
    void PreviewFoundEventsReport(const PrintSource& source, const CPrintSettings& settings,
                                  const CFoundEventInfoList& found, HWND frame) override
    {
        m_service.PreviewFoundEventsReport(source, settings, found, frame);
    }

private:
    CPrintingService& m_service;
};

// A found-events job: the copies and the found list's events; no range
// or time window applies. Its preview never reopens a sheet.
void PrepareFoundEvents(CPrintingView& view, const PrintSource& source, const CPrintSettings& settings,
                        const CFoundEventInfoList& found)
{
    view.Source = source;
    view.Settings = settings;
    view.Settings.Sanitize();
    view.ReopenDialogAfterPreview = false;
    // Comes last because it reads the IncludePrivate setting from the view's sanitized copy.
    view.InitFromFoundList(found);
}

}  // namespace

// The page size matters only for kind 1: size 3 gives the weekly view, 0 the one-page planner, and
// 1, 2 or 4 the two-page one. Kind 1 with size 5, like an unknown kind, falls through to nullptr,
// which RunReport turns into a message.
std::unique_ptr<CPrintingView> CreatePrintingView(const CPrintSettings& settings)
{
    if (settings.ReportKind == 0)
        return std::make_unique<CDailyView>();
    if (settings.ReportKind == CPrintSettings::kDetailList)
        return std::make_unique<CListView>();
    if (settings.ReportKind == 2)
        return std::make_unique<CMonthlyView>();
    if (settings.ReportKind == 1 && settings.PageSize == 3)
        return std::make_unique<CWeeklyView>();
    if (settings.ReportKind == 1 && settings.PageSize == 0)
        return std::make_unique<COnePagePlannerView>();
    if (settings.ReportKind == 1 && (settings.PageSize == 1 || settings.PageSize == 2 || settings.PageSize == 4))
        return std::make_unique<CTwoPagePlannerView>();
    if (settings.ReportKind == 3)
        return std::make_unique<CPlannerPrintingView>();
    return nullptr;
}

CPrintingService::CPrintingService() : m_runner(std::make_unique<CServiceReportRunner>(*this)) {}

CPrintingService::~CPrintingService()
{
    // Quitting during a preview ends it before its view goes.
    if (m_preview && m_preview->IsOpen()) {
        // Runs in the destructor's body, while the preview and the view it shows are both still
        // alive.
        if (CQDPreviewView* open = CQDPreviewView::GetActive())
            open->ClosePreview();
    }
}

bool CPrintingService::IsBusy() const
{
    // The flag covers a running print and the filling of a preview's view; once the preview is on
    // screen the flag is already down and only IsOpen tells.
    return m_busy || (m_preview && m_preview->IsOpen());
}

bool CPrintingService::MayReplaceView()
{
    if (IsBusy())
        return false;
    // A closed preview object is still tied to the current view, so it has to go before the caller
    // replaces that view.
    m_preview.reset();
    return true;
}

void CPrintingService::ShowWhyBusy()
{
    if (m_preview && m_preview->IsOpen())
        if (CQDPreviewView* open = CQDPreviewView::GetActive())
            open->BringForward();
}

// Gets its result from run, or gives false without calling it when the service is busy or the kind
// has no view. PrintReport and StartPreview share it so that both obey the same replacement rule.
bool CPrintingService::RunReport(const CPrintSettings& settings, const std::function<bool(CPrintingView&)>& run)
{
    if (!MayReplaceView())
        return false;
    std::unique_ptr<CPrintingView> view = CreatePrintingView(settings);
    if (!view) {
        AfxMessageBox(LoadStringResource(IDS_PRINT_REPORT_UNAVAILABLE), MB_ICONINFORMATION);
        return false;
    }
    // The old view is given up only now, so a report kind that cannot be made leaves it in place.
    m_view = std::move(view);
    // Lowered again on every way out of run, an exception included; otherwise one failed job would
    // block later ones.
    const CBusyScope busy(m_busy);
    return run(*m_view);
}

bool CPrintingService::PrintReport(const PrintSource& source, const CPrintSettings& settings)
{
    return RunReport(settings, [&](CPrintingView& view) { return view.Print(source, settings); });
}

bool CPrintingService::PrintFoundEventsReport(const PrintSource& source, const CPrintSettings& settings,
                                              const CFoundEventInfoList& found)
{
    return RunReport(settings, [&](CPrintingView& view) {
        PrepareFoundEvents(view, source, settings, found);
        return view.OnFilePrint();
    });
}

int RunFoundEventsPrint(const CScheduleView& view, HWND frame, const CFoundEventInfoList& found,
                        const CIDList& names, CPrintSettings& record, QWidget* parent, IReportRunner& runner)
{
    PrintSource source;
    source.FillFromView(view);
    // The view was needed for its fonts; the names of its document give way to those of the found
    // list, with duplicates dropped.
    source.Names.clear();
    for (int32_t id : names)
        source.Names.AddIfAbsent(id);
    // The list's copy may come from a damaged file; found events print only
    // as a Detail List.
    record.Sanitize();
    // Set after Sanitize, so the kind holds whatever the record contained. The kind and the range
    // below stay changed in the caller's record even if the sheet is cancelled.
    record.ReportKind = CPrintSettings::kDetailList;
    SetRangeFromView(record, view);
    // Times are seconds into the day: a range from 32400 to 32400 (09:00) becomes 32400 to 36000,
    // ending at 10:00.
    if (record.EndTime == record.StartTime)
        record.EndTime += 3600;
    CPrintDlg dialog(source.Names, record, nullptr, LoadStringResource(266), parent);
    const int result = static_cast<int>(dialog.DoModal());
    // Any other result, such as a cancel, starts no report and is only passed back to the caller.
    if (result == IDPRINT)
        runner.PrintFoundEventsReport(source, record, found);
    else if (result == IDPREVIEW)
        runner.PreviewFoundEventsReport(source, record, found, frame);
    return result;
}

void CPrintingService::PrintFoundEvents(const CFoundEventInfoList& found, const CIDList& names,
                                        CPrintSettings& settings, QWidget* parent)
{
    auto* app = dynamic_cast<CQuendraApp*>(GetQuendraApp());
    CMainFrame* main = app != nullptr ? app->GetMainFrame() : nullptr;
    auto* frame = main != nullptr ? dynamic_cast<CScheduleFrame*>(main->GetActiveScheduleFrame()) : nullptr;
    if (frame == nullptr || frame->GetActiveView() == nullptr)
        return;
    // Tested before the parent scope is made, since that scope would replace the running job's
    // dialog parent and clear it on leaving.
    if (IsBusy()) {
        ShowWhyBusy();
        return;
    }
    // The job's dialogs sit over the list too.
    const CDialogParentScope dialogParent(parent);
    RunFoundEventsPrint(*frame->GetActiveView(), frame->GetSafeHwnd(), found, names, settings, parent, Runner());
}

void CPrintingService::Print(IScheduleFrame* frame)
{
    auto* schedule = dynamic_cast<CScheduleFrame*>(frame);
    if (schedule == nullptr || schedule->GetActiveView() == nullptr)
        return;
    // The same order as in PrintFoundEvents: the busy test has to precede the parent scope.
    if (IsBusy()) {
        ShowWhyBusy();
        return;
    }
    // The print sheet and the job's dialogs sit over the window they print.
    const CDialogParentScope parent(schedule->window());
    RunSchedulePrint(*schedule, Runner());
}

void CPrintingService::PrintPreview(IScheduleFrame* frame)
{
    Print(frame);
}

// Works in two steps: RunReport makes the view and fills it through prepare, then the preview
// object is built on that view. Since the callback returns true, a false from RunReport here means
// busy or no such report.
bool CPrintingService::StartPreview(const CPrintSettings& settings, HWND frame, bool reopenDialog,
                                    const std::function<void(CPrintingView&)>& prepare)
{
    const bool made = RunReport(settings, [&](CPrintingView& view) {
        view.ReopenDialogAfterPreview = reopenDialog;
        prepare(view);
        return true;
    });
    if (!made)
        return false;
    // The busy flag has dropped by now, and from Start on an open preview keeps the service busy.
    // It takes m_view by reference, so the view must not be replaced while this object exists.
    m_preview = std::make_unique<CReportPreview>(*m_view, frame, reopenDialog);
    return m_preview->Start();
}

bool CPrintingService::PreviewReport(const PrintSource& source, const CPrintSettings& settings, HWND frame,
                                     bool reopenDialog)
{
    return StartPreview(settings, frame, reopenDialog,
                        [&](CPrintingView& view) { view.Prepare(source, settings); });
}

bool CPrintingService::PreviewFoundEventsReport(const PrintSource& source, const CPrintSettings& settings,
                                                const CFoundEventInfoList& found, HWND frame)
{
    return StartPreview(settings, frame, false,
                        [&](CPrintingView& view) { PrepareFoundEvents(view, source, settings, found); });
}

void CPrintingService::PrintSetup()
{
    QPrinter printer(QPrinter::HighResolution);
    PrinterDefaults& defaults = ApplicationPrinterDefaults();
    // The application's orientation is the one the print sheet last set.
    defaults.orientation = GetPrintShell().GetDevModeOrientation();
    if (!defaults.printerName.empty())
        printer.setPrinterName(QString::fromStdString(defaults.printerName));
    // Only 2 means landscape; any other value opens the dialog in portrait.
    printer.setPageOrientation(defaults.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPageSetupDialog dialog(&printer);
    if (dialog.exec() != QDialog::Accepted)
        return;
    defaults.printerName = printer.printerName().toStdString();
    defaults.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    // Goes through the shell so that the application object learns the new orientation too, not
    // just the defaults.
    GetPrintShell().SetPrinterOrientation(defaults.orientation);
}

// m_service is declared before m_previous and so is fully built when its address is registered
// here.
CPrintingInstallation::CPrintingInstallation() : m_previous(SetPrintService(&m_service)) {}

CPrintingInstallation::~CPrintingInstallation()
{
    // A service installed later by someone else stays in place. The body runs before m_service is
    // destroyed, so its address is withdrawn while it is still valid.
    if (GetPrintService() == &m_service)
        SetPrintService(m_previous);
}

std::unique_ptr<CPrintingInstallation> InstallPrinting()
{
    return std::make_unique<CPrintingInstallation>();
}
