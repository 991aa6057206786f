/*
 * Lays out a view's print job for the screen and replays its pages at whatever size is asked.
 * Begin must succeed before pages are drawn: it prepares the view, begins the job on a recording
 * and fixes the page range. DrawPage then gets the page from Record, which prints it through the
 * view on first use, and scales it onto the sheet. The job's one CPrintInfo serves all pages, so
 * Record sets its page and rectangle before each print.
 */
#include "printing/PreviewJob.h"

#include <algorithm>

#include <QPainter>
#include <QPrinter>

#include "platform/ui/DC.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/RecordedPage.h"

CJobPreviewDocument::CJobPreviewDocument(CPrintableView& view, std::unique_ptr<QPrinter> printer)
    : m_view(view), m_printer(std::move(printer))
{
}

CJobPreviewDocument::~CJobPreviewDocument()
{
    // Ends the job while m_layout and m_printer still exist; members are destroyed only after this
    // body.
    if (m_job)
        m_job->End();
}

bool CJobPreviewDocument::Begin()
{
    m_job = std::make_unique<CPrintJob>(m_view);
    CPrintInfo& info = m_job->Info();
    info.m_bPreview = true;
    info.m_orientation = m_printer->pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    if (!m_view.OnPreparePrinting(info))
        return false;
    m_layout = std::make_unique<CRecordedPage>(*m_printer);
    if (!m_job->Begin(*m_layout))
        return false;
    m_first = m_job->FirstPage();
    // Both ends count, so pages 2 to 5 give 4; a last page before the first gives 0 and Begin
    // fails.
    m_count = std::max(0, m_job->LastPage() - m_first + 1);
    return m_count > 0;
}

int CJobPreviewDocument::GetPageCount() const
{
    return m_count;
}

QSizeF CJobPreviewDocument::GetPageSizeInches() const
{
    return m_printer->pageLayout().fullRect(QPageLayout::Inch).size();
}

CRecordedPage* CJobPreviewDocument::Record(int page)
{
    auto& recorded = m_pages[page];
    if (recorded)
        return recorded.get();
    recorded = std::make_unique<CRecordedPage>(*m_printer);
    CDC dc(recorded.get());
    dc.SetPrinter(true);
    CPrintInfo& info = m_job->Info();
    // Preview pages count from 1 wherever the job starts: with m_first 3, preview page 2 prints
    // job page 4.
    info.m_nCurPage = m_first + page - 1;
    info.m_rectDraw = CRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    m_view.OnPrepareDC(dc, &info);
    m_view.OnPrint(dc, info);
    return recorded.get();
}

void CJobPreviewDocument::DrawPage(int page, QPainter& painter, const QRectF& target)
{
    // Record's map lookup would otherwise add an entry for a page outside the job.
    if (page < 1 || page > m_count)
        return;
    const CRecordedPage* recorded = Record(page);
    // The recording covers the printable area; the target is the sheet.
    const QPageLayout layout = m_printer->pageLayout();
    const QRectF full = layout.fullRect(QPageLayout::Inch);
    const QRectF paint = layout.paintRect(QPageLayout::Inch);
    // Pixels per inch of the sheet: 8.5 inches drawn 850 pixels wide give 100, so a 0.25 inch
    // margin becomes 25 pixels.
    const double sx = target.width() / full.width();
    const double sy = target.height() / full.height();
    const QRectF area(target.left() + (paint.left() - full.left()) * sx, target.top() + (paint.top() - full.top()) * sy,
                      paint.width() * sx, paint.height() * sy);
    recorded->Play(painter, area);
}

std::unique_ptr<QPrinter> MakePreviewPrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const PrinterDefaults& defaults = ApplicationPrinterDefaults();
    if (!defaults.printerName.empty())
        printer->setPrinterName(QString::fromStdString(defaults.printerName));
    printer->setPageOrientation(defaults.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    return printer;
}
