/*
 * Forwards what the print dialog and preview ask to the application object and its main frame. The
 * application is looked up again on each call, so the built-in shell holds no pointer that could
 * go stale and quietly does nothing, or gives a default, when the application or its frame is
 * absent. GetPrintShell picks between that shell and the one held in a single static slot, which
 * SetPrintShell swaps.
 */
#include "printing/PrintShell.h"

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "app/ScheduleFrame.h"
#include "platform/ui/PrintJob.h"
#include "views/framework/ViewDoc.h"

namespace {

// The running client's answers; without an application object (tools) the
// printer is portrait and nothing else happens.
class CAppPrintShell : public IPrintShell {
public:
    int16_t GetDevModeOrientation() override
    {
        CQuendraApp* app = CQuendraApp::Get();
        return app != nullptr ? app->GetDevModeOrientation() : int16_t{1};
    }
    // The application's orientation and the printer the next job starts
    // from are kept alike (the print setup writes both through here).
    void SetPrinterOrientation(int16_t orientation) override
    {
        // Written before the application is looked up, so the next job gets the orientation even
        // where there is no application object.
        ApplicationPrinterDefaults().orientation = orientation;
        if (CQuendraApp* app = CQuendraApp::Get())
            app->SetPrinterOrientation(orientation);
    }
    void OnPrintSetup() override
    {
        if (CQuendraApp* app = CQuendraApp::Get())
            app->OnPrintSetup();
    }
    void CenterDialog(QWidget* window) override
    {
        if (CQuendraApp* app = CQuendraApp::Get())
            app->CenterDialog(window);
    }
    CViewDoc* GetActiveFrameDocument() override
    {
        CMainFrame* frame = Frame();
        IScheduleFrame* active = frame != nullptr ? frame->GetActiveScheduleFrame() : nullptr;
        // A missing frame, no active schedule frame and a document of another type all come out as
        // nullptr, so callers need only one test.
        return active != nullptr ? dynamic_cast<CViewDoc*>(active->GetScheduleDoc()) : nullptr;
    }
    void SetPreviewMode(bool preview) override
    {
        if (CMainFrame* frame = Frame())
            frame->SetPreviewMode(preview);
    }
    void SetPendingPrintView(IPrintView* view) override
    {
        if (CMainFrame* frame = Frame())
            frame->SetPendingPrintView(view);
    }
    void SendFilePrint() override
    {
        if (CMainFrame* frame = Frame())
            SendMessage(frame->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(ID_FILE_PRINT, 0), 0);
    }
    QWidget* GetMainWindow() override { return Frame(); }

private:
    static CMainFrame* Frame()
    {
        CQuendraApp* app = CQuendraApp::Get();
        return app != nullptr ? app->GetMainFrame() : nullptr;
    }
};

IPrintShell*& InstalledShell()
{
    // A raw pointer that is not deleted here: whoever installs a shell must keep it alive until
    // another, or nullptr, takes its place.
    static IPrintShell* shell = nullptr;
    return shell;
}

}  // namespace

IPrintShell& GetPrintShell()
{
    static CAppPrintShell application;
    IPrintShell* installed = InstalledShell();
    return installed != nullptr ? *installed : application;
}

IPrintShell* SetPrintShell(IPrintShell* shell)
{
    IPrintShell* previous = InstalledShell();
    InstalledShell() = shell;
    return previous;
}
