/*
 * Drives a CPrintableView through its printing callbacks on a QPrinter or another paint device.
 * Run prepares, begins, prints the chosen pages and ends; PrintViewToDevice skips the preparation
 * and so shows no dialog. The CPrintInfo held by the job carries page range, orientation and
 * drawing area between dialog, job and view. The dialog hook, the dialog parent and the printer
 * defaults are shared by all jobs, and an accepted dialog updates the defaults for the next one.
 */
#include "platform/ui/PrintJob.h"

#include <algorithm>
#include <utility>

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

PrintDialogHook& DialogHookSlot()
{
    static PrintDialogHook hook;
    return hook;
}

QWidget*& DialogParentSlot()
{
    static QWidget* parent = nullptr;
    return parent;
}

bool RunSystemPrintDialog(QPrinter& printer, CPrintInfo& info)
{
    QPrintDialog dialog(&printer, DialogParentSlot());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setMinMax(info.GetMinPage(), info.GetMaxPage());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Without a chosen range the end stays at kUnknownPage, because the view may set its last page
    // only in OnBeginPrinting, after the dialog. If it sets 5 there, LastPage gives min(5, 65535)
    // = 5.
    if (printer.printRange() == QPrinter::PageRange)
        info.SetPageRange(printer.fromPage(), printer.toPage());
    else
        info.SetPageRange(info.GetMinPage(), CPrintInfo::kUnknownPage);
    return true;
}

}  // namespace

PrintDialogHook SetPrintDialogHook(PrintDialogHook hook)
{
    // Handing back the old hook lets a caller put it back afterwards.
    return std::exchange(DialogHookSlot(), std::move(hook));
}

void SetPrintDialogParent(QWidget* parent)
{
    DialogParentSlot() = parent;
}

PrinterDefaults& ApplicationPrinterDefaults()
{
    static PrinterDefaults defaults;
    return defaults;
}

bool CPrintableView::OnPreparePrinting(CPrintInfo& info)
{
    return DoPreparePrinting(info);
}

bool CPrintableView::DoPreparePrinting(CPrintInfo& info)
{
    // Accepted without a dialog, and the remembered defaults stay as they are.
    if (info.m_bPreview || info.m_printer == nullptr)
        return true;
    QPrinter& printer = *info.m_printer;
    // Set before the dialog so that it opens with this orientation; 0 keeps the printer's own.
    if (info.m_orientation == 1 || info.m_orientation == 2)
        printer.setPageOrientation(info.m_orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    const PrintDialogHook& hook = DialogHookSlot();
    const bool accepted = hook ? hook(printer, info) : RunSystemPrintDialog(printer, info);
    if (!accepted)
        return false;
    info.m_orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    PrinterDefaults& defaults = ApplicationPrinterDefaults();
    // Output to a file leaves the remembered printer name alone, so the next job still starts from
    // the last real printer.
    if (printer.outputFormat() == QPrinter::NativeFormat)
        defaults.printerName = printer.printerName().toStdString();
    defaults.orientation = info.m_orientation;
    return true;
}

bool CPrintableView::OnFilePrint()
{
    CPrintJob job(*this);
    return job.Run();
}

CPrintJob::CPrintJob(CPrintableView& view) : m_view(view)
{
    m_info.m_orientation = ApplicationPrinterDefaults().orientation;
}

CPrintJob::~CPrintJob()
{
    // Calls the view's OnEndPrinting if the job is still open, so the view must outlive the job.
    End();
}

QPrinter& CPrintJob::Printer()
{
    // Created on first use, so a preview or a job on another device need not set up a printer. A
    // remembered printer that is no longer installed is passed over, leaving Qt's default.
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        const std::string& name = ApplicationPrinterDefaults().printerName;
        if (!name.empty() && !QPrinterInfo::printerInfo(QString::fromStdString(name)).isNull())
            m_printer->setPrinterName(QString::fromStdString(name));
    }
    return *m_printer;
}

bool CPrintJob::Prepare()
{
    m_info.m_printer = m_info.m_bPreview ? nullptr : &Printer();
    return m_view.OnPreparePrinting(m_info);
}

bool CPrintJob::Begin()
{
    return Begin(Printer());
}

bool CPrintJob::Begin(QPaintDevice& device)
{
    // Closes a job still open on this object, so its view gets OnEndPrinting before the context is
    // replaced.
    End();
    m_dc = std::make_unique<CDC>(&device);
    // The painter is inactive when the device could not be opened. m_begun is still false then, so
    // End does nothing and the view sees neither OnBeginPrinting nor OnEndPrinting.
    if (!m_dc->GetPainter()->isActive()) {
        m_dc.reset();
        return false;
    }
    // Every device a job draws on stands for paper.
    m_dc->SetPrinter(true);
    m_device = &device;
    m_begun = true;
    m_sheets = 0;
    m_info.m_rectDraw = CRect(0, 0, m_dc->GetDeviceCaps(HORZRES), m_dc->GetDeviceCaps(VERTRES));
    m_view.OnBeginPrinting(*m_dc, m_info);
    return true;
}

bool CPrintJob::PrintPage(int page)
{
    if (!m_begun || !m_info.m_bContinuePrinting)
        return false;
    // Starting the painter already opened the first sheet, so a new one is needed only from the
    // second page on. A device without pages is simply drawn on again.
    if (m_sheets > 0) {
        if (auto* paged = dynamic_cast<QPagedPaintDevice*>(m_device))
            paged->newPage();
    }
    ++m_sheets;
    m_info.m_nCurPage = page;
    // Set afresh for each page, since the view can change the rectangle while printing.
    m_info.m_rectDraw = CRect(0, 0, m_dc->GetDeviceCaps(HORZRES), m_dc->GetDeviceCaps(VERTRES));
    m_view.OnPrepareDC(*m_dc, &m_info);
    m_view.OnPrint(*m_dc, m_info);
    return true;
}

void CPrintJob::End()
{
    if (!m_begun)
        return;
    // Cleared first, so a nested or repeated End returns at once. The context is released only
    // after OnEndPrinting, which still receives it.
    m_begun = false;
    m_view.OnEndPrinting(*m_dc, m_info);
    m_dc.reset();
    m_device = nullptr;
}

int CPrintJob::FirstPage() const
{
    return std::max(m_info.GetMinPage(), m_info.GetFromPage());
}

int CPrintJob::LastPage() const
{
    return std::min(m_info.GetMaxPage(), m_info.GetToPage());
}

bool CPrintJob::Run()
{
    if (!Prepare())
        return false;
    if (!Begin())
        return false;
    // The range is read after Begin because OnBeginPrinting may set the page limits. LastPage is
    // asked again on each pass, so a maximum changed while printing takes effect.
    for (int page = FirstPage(); page <= LastPage(); ++page) {
        if (!PrintPage(page))
            break;
    }
    End();
    // A job that the view stopped early also counts as success.
    return true;
}

std::unique_ptr<QPdfWriter> MakePdfWriter(const std::string& path, int dpi, int widthHundredths,
                                          int heightHundredths, int marginHundredths, bool landscape)
{
    auto writer = std::make_unique<QPdfWriter>(QString::fromStdString(path));
    writer->setResolution(dpi);
    const QPageSize size(QSizeF(widthHundredths / 100.0, heightHundredths / 100.0), QPageSize::Inch);
    // Page size is given in inches and margins in points: the default 850 becomes 8.5 inches and
    // 25 becomes 18 points.
    const double margin = marginHundredths * 72.0 / 100.0;  // points
    writer->setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(margin, margin, margin, margin), QPageLayout::Point));
    return writer;
}

bool PrintViewToDevice(CPrintableView& view, QPaintDevice& device, int first, int last)
{
    CPrintJob job(view);
    job.Info().m_bPreview = false;
    if (!job.Begin(device))
        return false;
    const int from = std::max(first, job.Info().GetMinPage());
    // Must follow Begin, as LastPage depends on the maximum the view may set there.
    const int to = last > 0 ? last : job.LastPage();
    for (int page = from; page <= to; ++page) {
        if (!job.PrintPage(page))
            break;
    }
    job.End();
    return true;
}
