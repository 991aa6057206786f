// The preview of a printable view (a printed report, the contacts view):
// starts the page view over the view's laid-out job and tells the frame that
// started it how it ended. Whichever message goes (the frame's Print command
// to open the print sheet again after Close, WM_USER + 116 after Print or
// when the sheet is not to open again) goes to that frame by its handle, so
// a frame closed meanwhile gets nothing.
#pragma once

#include "app/PrintService.h"
#include "platform/Messages.h"
#include "printing/PreviewView.h"

class CPrintableView;

class CReportPreview : public IPreviewClient, public IPrintView {
public:
    // reopenDialog: Close opens the frame's print sheet again.
    CReportPreview(CPrintableView& view, HWND frame, bool reopenDialog);

    // Lays the job out on the application's printer and shows it; false,
    // after message 61705, when it cannot start.
    bool Start();
    // True from Start until the preview ends.
    bool IsOpen() const { return m_open; }

    void OnEndPrintPreview(bool printRequested) override;
    IPrintView* GetPrintView() override { return this; }
    // The main frame's print command on the previewed view: the system print
    // dialog, then the job.
    void OnFilePrint() override;

private:
    CPrintableView& m_view;
    HWND m_frame;
    bool m_reopenDialog;
    bool m_open = false;
};
