// What the print dialog and the print preview ask of the application around
// them: the orientation of the application's printer and its print setup
// dialog, centring, the active schedule frame's document, and the main
// frame's preview mode, pending print view and print command. The running
// client's answers are used unless a test installs others.
#pragma once

#include <cstdint>

class CViewDoc;
class IPrintView;
class QWidget;

class IPrintShell {
public:
    virtual ~IPrintShell() = default;
    // 1 portrait, 2 landscape; 1 when the application has no printer settings.
    virtual int16_t GetDevModeOrientation() = 0;
    virtual void SetPrinterOrientation(int16_t orientation) = 0;
    // The print setup dialog on the application's printer.
    virtual void OnPrintSetup() = 0;
    virtual void CenterDialog(QWidget* window) = 0;
    // nullptr when the main window has no active schedule frame.
    virtual CViewDoc* GetActiveFrameDocument() = 0;

    virtual void SetPreviewMode(bool preview) = 0;
    virtual void SetPendingPrintView(IPrintView* view) = 0;
    // Sends (not posts) ID_FILE_PRINT to the main window.
    virtual void SendFilePrint() = 0;
    // The main window; nullptr for none.
    virtual QWidget* GetMainWindow() = 0;
};

// The installed shell, else the running client's.
IPrintShell& GetPrintShell();
// Not owned; nullptr puts back the client's. Returns the one before.
IPrintShell* SetPrintShell(IPrintShell* shell);
