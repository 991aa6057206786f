#include "printing/PrintingService.h"

#include <QPageSetupDialog>
#include <QPrinter>

#include "platform/Prompt.h"
#include "platform/ui/PrintJob.h"
#include "printing/ColumnsView.h"
#include "printing/PrintStrings.h"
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
    ~CDialogParentScope() { SetPrintDialogParent(nullptr); }
    CDialogParentScope(const CDialogParentScope&) = delete;
    CDialogParentScope& operator=(const CDialogParentScope&) = delete;
};

// Marks the service busy for a scope.
class CBusyScope {
public:
    explicit CBusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
    ~CBusyScope() { m_busy = false; }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    bool& m_busy;
};

}  // namespace

std::unique_ptr<CPrintingView> CreatePrintingView(const CPrintSettings& settings)
{
    if (settings.ReportKind == 0)
        return std::make_unique<CDailyView>();
    if (settings.ReportKind == 1 && settings.PageSize == 3)
        return std::make_unique<CWeeklyView>();
    return nullptr;
}

CPrintingService::CPrintingService() = default;

CPrintingService::~CPrintingService() = default;

bool CPrintingService::PrintReport(const PrintSource& source, const CPrintSettings& settings)
{
    if (m_busy)
        return false;
    std::unique_ptr<CPrintingView> view = CreatePrintingView(settings);
    if (!view) {
        AfxMessageBox(LoadStringResource(IDS_PRINT_REPORT_UNAVAILABLE), MB_ICONINFORMATION);
        return false;
    }
    m_view = std::move(view);
    const CBusyScope busy(m_busy);
    return m_view->Print(source, settings);
}

void CPrintingService::Print(IScheduleFrame* frame)
{
    auto* schedule = dynamic_cast<CScheduleFrame*>(frame);
    if (schedule == nullptr || schedule->GetActiveView() == nullptr || m_busy)
        return;
    const CScheduleView& view = *schedule->GetActiveView();
    CViewDoc& document = schedule->GetDocument();
    PrintSource source;
    source.FillFromView(view);
    // Until the print dialog exists the job takes the document's record
    // with the view's range and codes, and stores nothing back.
    CPrintSettings working = *document.GetPrintSettings();
    working.Sanitize();
    if (working.StartDate.value == 0 || working.EndDate.value == 0)
        SetRangeFromView(working, view);
    SetCodesFromView(working, view);
    const CNamesList& saved = document.GetPrintSettings()->SavedNames;
    if (!saved.empty())
        source.Names = saved;
    if (CreatePrintingView(working) == nullptr) {
        AfxMessageBox(LoadStringResource(IDS_PRINT_REPORT_UNAVAILABLE), MB_ICONINFORMATION);
        return;
    }
    // The cache should hold what is about to print.
    NormaliseEndOfDay(working);
    document.PollShownServers(TimeRange(CDateTime(working.StartDate.value + working.StartTime),
                                        CDateTime(working.EndDate.value + working.EndTime)),
                              source.Names, true, false);
    bool documentLives = false;
    {
        const CBusyScope busy(m_busy);
        documentLives = document.WaitForShownServers();
    }
    if (!documentLives)
        return;
    // The print dialog sits over the window it prints (modal: the window
    // stays while it shows).
    const CDialogParentScope parent(schedule->window());
    PrintReport(source, working);
}

void CPrintingService::PrintPreview(IScheduleFrame*)
{
    AfxMessageBox(LoadStringResource(IDS_PRINT_PREVIEW_UNAVAILABLE), MB_ICONINFORMATION);
}

void CPrintingService::PrintSetup()
{
    QPrinter printer(QPrinter::HighResolution);
    PrinterDefaults& defaults = ApplicationPrinterDefaults();
    if (!defaults.printerName.empty())
        printer.setPrinterName(QString::fromStdString(defaults.printerName));
    printer.setPageOrientation(defaults.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPageSetupDialog dialog(&printer);
    if (dialog.exec() != QDialog::Accepted)
        return;
    defaults.printerName = printer.printerName().toStdString();
    defaults.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
}

CPrintingInstallation::CPrintingInstallation() : m_previous(SetPrintService(&m_service)) {}

CPrintingInstallation::~CPrintingInstallation()
{
    if (GetPrintService() == &m_service)
        SetPrintService(m_previous);
}

std::unique_ptr<CPrintingInstallation> InstallPrinting()
{
    return std::make_unique<CPrintingInstallation>();
}
