// The contacts window's Print command: the Print Options dialog on a copy of
// the document's options, then the printout through the print dialog, or
// its preview. A preview closed without printing opens Print Options again
// through a posted Print command to the window, never from inside the
// preview's own closing.
#pragma once

#include <functional>
#include <memory>

#include "app/PrintService.h"
#include "contacts/ContactPrint.h"
#include "platform/Messages.h"
#include "printing/PreviewView.h"

class CContactQuendraView;
class CContactQuendraDoc;
class IScheduleServer;
class QWidget;

// The options dialog as the command runs it: its result (IDOK, the preview
// id, IDCANCEL) with options edited in place. Tests answer it.
using ContactPrintOptionsRunner = std::function<int(ContactPrintOptions& options, bool foundTab, QWidget* parent)>;
ContactPrintOptionsRunner SetContactPrintOptionsRunner(ContactPrintOptionsRunner runner);

class CContactsPrintCommand : public IPreviewClient, public IPrintView {
public:
    // frame: the window that gets the Print command again after a preview.
    CContactsPrintCommand(IScheduleServer& service, CContactQuendraView& view, CContactQuendraDoc& document,
                          QWidget* window, HWND frame);
    ~CContactsPrintCommand() override;

    // The command: the dialog, then print or preview.
    void Run();
    bool IsPreviewOpen() const { return m_previewOpen; }
    // The view printing now (or previewed), if any.
    CContactPrintView* PrintView() const { return m_printView.get(); }

    // IPreviewClient
    void OnEndPrintPreview(bool printRequested) override;
    IPrintView* GetPrintView() override { return this; }
    // IPrintView: the preview's Print prints the previewed view.
    void OnFilePrint() override;

private:
    std::unique_ptr<CContactPrintView> MakePrintView(const ContactPrintOptions& options);

    IScheduleServer& m_service;
    CContactQuendraView& m_view;
    CContactQuendraDoc& m_document;
    QWidget* m_window;
    HWND m_frame;
    std::unique_ptr<CContactPrintView> m_printView;
    bool m_previewOpen = false;
    bool m_running = false;
};
