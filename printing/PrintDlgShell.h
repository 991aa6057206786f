// What the print dialog asks of the application around it: the orientation
// of the application's printer, the print setup dialog, centring, and the
// document of the main window's active schedule frame. The application's
// own answers are used unless a test installs others.
#pragma once

#include <cstdint>

class CViewDoc;
class QWidget;

class IPrintDlgShell {
public:
    virtual ~IPrintDlgShell() = default;
    // 1 portrait, 2 landscape; 1 when the application has no printer settings.
    virtual int16_t GetDevModeOrientation() = 0;
    virtual void SetPrinterOrientation(int16_t orientation) = 0;
    // The print setup dialog on the application's printer.
    virtual void OnPrintSetup() = 0;
    virtual void CenterDialog(QWidget* window) = 0;
    // nullptr when the main window has no active schedule frame.
    virtual CViewDoc* GetActiveFrameDocument() = 0;
};

// The installed shell, else the application's.
IPrintDlgShell& GetPrintDlgShell();
// Not owned; nullptr puts back the application's. Returns the one before.
IPrintDlgShell* SetPrintDlgShell(IPrintDlgShell* shell);
