/*
 * Runs one preview from Start, which hands the page view a job document and this object as client,
 * to OnEndPrintPreview, which posts the frame its next command.
 */
#include "printing/ReportPreview.h"

#include <QPrinter>

#include "platform/ui/PrintJob.h"
#include "platform/ui/Wnd.h"
#include "printing/PreviewJob.h"
#include "views/FrameCommands.h"

CReportPreview::CReportPreview(CPrintableView& view, HWND frame, bool reopenDialog)
    : m_view(view), m_frame(frame), m_reopenDialog(reopenDialog)
{
}

bool CReportPreview::Start()
{
    auto document = std::make_unique<CJobPreviewDocument>(m_view, MakePreviewPrinter());
    // A failed Begin still goes on to StartPrintPreview, as a null document.
    if (!document->Begin())
        document.reset();
    // Set before the call, so that an end reported during it is not overwritten afterwards.
    m_open = true;
    if (StartPrintPreview(std::move(document), this) == nullptr) {
        m_open = false;
        return false;
    }
    return true;
}

void CReportPreview::OnEndPrintPreview(bool printRequested)
{
    m_open = false;
    // Posted, not sent: this callback does not wait for the frame's handler. A requested print
    // overrides m_reopenDialog.
    if (printRequested || !m_reopenDialog)
        PostMessage(m_frame, WM_QD_PREVIEW_DONE, 0, 0);
    else
        PostMessage(m_frame, WM_COMMAND, MAKEWPARAM(ID_FRAME_PRINT, 0), 0);
}

void CReportPreview::OnFilePrint()
{
    m_view.OnFilePrint();
}
