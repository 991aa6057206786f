#include "printing/PrintingService.h"

#include <QPageSetupDialog>
#include <QPrinter>

#include "platform/Prompt.h"
#include "platform/ui/PrintJob.h"
#include "printing/ColumnsView.h"
#include "printing/PrintShell.h"
#include "printing/PrintStrings.h"
#include "printing/ReportPreview.h"
#include "res/StringTable.h"
#include "views/ScheduleFrame.h"
#include "views/ScheduleView.h"
#include "views/framework/ViewDoc.h"

std::unique_ptr<CPrintingView> CreatePrintingView(const CPrintSettings& settings)
{
    if (settings.ReportKind == 0)
        return std::make_unique<CDailyView>();
    return nullptr;
}

namespace {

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
        m_service.PreviewReport(source, settings, frame);
    }
    // The found-events list's printing comes with the Detail List.
    void PrintFoundEventsReport(const PrintSource&, const CPrintSettings&, const CFoundEventInfoList&) override
    {
        AfxMessageBox(LoadStringResource(IDS_PRINT_REPORT_UNAVAILABLE), MB_ICONINFORMATION);
    }
    void PreviewFoundEventsReport(const PrintSource&, const CPrintSettings&, const CFoundEventInfoList&,
                                  HWND) override
    {
        AfxMessageBox(LoadStringResource(IDS_PRINT_REPORT_UNAVAILABLE), MB_ICONINFORMATION);
    }

private:
    CPrintingService& m_service;
};

}  // namespace

CPrintingService::CPrintingService() : m_runner(std::make_unique<CServiceReportRunner>(*this)) {}

CPrintingService::~CPrintingService()
{
    // Quitting during a preview ends it before its view goes.
    if (m_preview && m_preview->IsOpen()) {
        if (CQDPreviewView* open = CQDPreviewView::GetActive())
            open->ClosePreview();
    }
}

bool CPrintingService::IsBusy() const
{
    return m_busy || (m_preview && m_preview->IsOpen());
}

bool CPrintingService::MayReplaceView()
{
    if (IsBusy())
        return false;
    m_preview.reset();
    return true;
}

bool CPrintingService::PrintReport(const PrintSource& source, const CPrintSettings& settings)
{
    if (!MayReplaceView())
        return false;
    std::unique_ptr<CPrintingView> view = CreatePrintingView(settings);
    if (!view) {
        AfxMessageBox(LoadStringResource(IDS_PRINT_REPORT_UNAVAILABLE), MB_ICONINFORMATION);
        return false;
    }
    m_view = std::move(view);
    m_busy = true;
    bool printed = false;
    try {
        printed = m_view->Print(source, settings);
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
    return printed;
}

void CPrintingService::Print(IScheduleFrame* frame)
{
    auto* schedule = dynamic_cast<CScheduleFrame*>(frame);
    if (schedule == nullptr || schedule->GetActiveView() == nullptr || IsBusy())
        return;
    RunSchedulePrint(*schedule, Runner());
}

void CPrintingService::PrintPreview(IScheduleFrame* frame)
{
    Print(frame);
}

bool CPrintingService::PreviewReport(const PrintSource& source, const CPrintSettings& settings, HWND frame,
                                     bool reopenDialog)
{
    if (!MayReplaceView())
        return false;
    std::unique_ptr<CPrintingView> view = CreatePrintingView(settings);
    if (!view) {
        AfxMessageBox(LoadStringResource(IDS_PRINT_REPORT_UNAVAILABLE), MB_ICONINFORMATION);
        return false;
    }
    m_view = std::move(view);
    m_view->ReopenDialogAfterPreview = reopenDialog;
    m_busy = true;
    try {
        m_view->Prepare(source, settings);
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
    m_preview = std::make_unique<CReportPreview>(*m_view, frame, reopenDialog);
    return m_preview->Start();
}

void CPrintingService::PrintSetup()
{
    QPrinter printer(QPrinter::HighResolution);
    PrinterDefaults& defaults = ApplicationPrinterDefaults();
    // The application's orientation is the one the print sheet last set.
    defaults.orientation = GetPrintShell().GetDevModeOrientation();
    if (!defaults.printerName.empty())
        printer.setPrinterName(QString::fromStdString(defaults.printerName));
    printer.setPageOrientation(defaults.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPageSetupDialog dialog(&printer);
    if (dialog.exec() != QDialog::Accepted)
        return;
    defaults.printerName = printer.printerName().toStdString();
    defaults.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    GetPrintShell().SetPrinterOrientation(defaults.orientation);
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
