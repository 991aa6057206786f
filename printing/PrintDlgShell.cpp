/*
 * Answers the print dialog's questions from the running client, or from a replacement shell while
 * one is installed. GetPrintDlgShell picks between the two on each call, and SetPrintDlgShell
 * swaps the one pointer they share through InstalledShell.
 */
#include "printing/PrintDlgShell.h"

#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "app/ScheduleFrame.h"
#include "views/framework/ViewDoc.h"

namespace {

// The running client's answers; without an application object (tools) the
// printer is portrait and nothing else happens.
class CAppPrintDlgShell : public IPrintDlgShell {
public:
    int16_t GetDevModeOrientation() override
    {
        CQuendraApp* app = CQuendraApp::Get();
        return app != nullptr ? app->GetDevModeOrientation() : int16_t{1};
    }
    void SetPrinterOrientation(int16_t orientation) override
    {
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
        CQuendraApp* app = CQuendraApp::Get();
        CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
        IScheduleFrame* active = frame != nullptr ? frame->GetActiveScheduleFrame() : nullptr;
        // The cast also gives nullptr when the active frame shows a document that is not a
        // CViewDoc.
        return active != nullptr ? dynamic_cast<CViewDoc*>(active->GetScheduleDoc()) : nullptr;
    }
};

// Returned by reference so that SetPrintDlgShell can assign through it.
IPrintDlgShell*& InstalledShell()
{
    static IPrintDlgShell* shell = nullptr;
    return shell;
}

}  // namespace

IPrintDlgShell& GetPrintDlgShell()
{
    static CAppPrintDlgShell application;
    IPrintDlgShell* installed = InstalledShell();
    return installed != nullptr ? *installed : application;
}

// Passing the returned pointer back in later restores the earlier state. An installed shell must
// stay alive until it is replaced, since only its address is kept.
IPrintDlgShell* SetPrintDlgShell(IPrintDlgShell* shell)
{
    IPrintDlgShell* previous = InstalledShell();
    InstalledShell() = shell;
    return previous;
}
