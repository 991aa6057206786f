// Printing: a view prints itself through a job that runs the view printing
// protocol over a Qt paint device (a printer, a PDF file, a recorded page):
//
//   Prepare   the view's OnPreparePrinting, which asks the system print
//             dialog through DoPreparePrinting (not in a preview); a
//             cancelled dialog ends the job before it starts
//   Begin     a CDC on the device, the drawing rectangle set to the
//             printable area, the view's OnBeginPrinting (layout, page count:
//             the view sets the last page with CPrintInfo::SetMaxPage)
//   Page n    a new sheet (but for the first), the drawing rectangle reset,
//             OnPrepareDC, OnPrint; any page in any order
//   End       OnEndPrinting, the painter ended (the file or spool job closed)
//
// The dialog can be answered by a hook (tests, scripted runs); without one
// it is QPrintDialog. The printer the user chose last is remembered for the
// next job (ApplicationPrinterDefaults).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/DC.h"
#include "platform/ui/Geometry.h"

class QPaintDevice;
class QPdfWriter;
class QPrinter;
class QWidget;

class CPrintInfo {
public:
    static constexpr int kUnknownPage = 0xFFFF;

    int GetMinPage() const { return m_minPage; }
    int GetMaxPage() const { return m_maxPage; }
    void SetMinPage(int page) { m_minPage = page; }
    void SetMaxPage(int page) { m_maxPage = page; }
    // The range the user chose; the whole job when none was chosen.
    int GetFromPage() const { return m_fromPage; }
    int GetToPage() const { return m_toPage; }
    void SetPageRange(int from, int to)
    {
        m_fromPage = from;
        m_toPage = to;
    }

    // The page being printed (1-based).
    int m_nCurPage = 1;
    // The job draws for a preview: no dialog, and pages on demand.
    bool m_bPreview = false;
    // OnPrint may clear it to end the job after the current page.
    bool m_bContinuePrinting = true;
    // The page's drawing area in device units: the printable area.
    CRect m_rectDraw;
    // 1 portrait, 2 landscape, 0 as the printer is: asked of the printer
    // before the dialog, and what the dialog chose afterwards.
    int16_t m_orientation = 0;
    // The printer the dialog edits; nullptr in a preview or a file job.
    QPrinter* m_printer = nullptr;

private:
    int m_minPage = 1;
    int m_maxPage = kUnknownPage;
    int m_fromPage = 1;
    int m_toPage = kUnknownPage;
};

// The printing protocol of a view (a printed report, the contacts view).
class CPrintableView {
public:
    virtual ~CPrintableView() = default;

    // The default asks DoPreparePrinting.
    virtual bool OnPreparePrinting(CPrintInfo& info);
    virtual void OnBeginPrinting(CDC& dc, CPrintInfo& info)
    {
        (void)dc;
        (void)info;
    }
    virtual void OnPrepareDC(CDC& dc, CPrintInfo* info)
    {
        (void)dc;
        (void)info;
    }
    virtual void OnPrint(CDC& dc, CPrintInfo& info) = 0;
    virtual void OnEndPrinting(CDC& dc, CPrintInfo& info)
    {
        (void)dc;
        (void)info;
    }
    // The print command: the dialog, then every chosen page on the chosen
    // printer or file. False when cancelled or the device did not open.
    virtual bool OnFilePrint();

protected:
    // The system print dialog on info's printer (none in a preview: true);
    // false when the user cancelled.
    bool DoPreparePrinting(CPrintInfo& info);
};

// Answers the print dialog in place of the user: sets up the printer (an
// output file, a resolution, a page layout) and the range in info; false
// cancels.
using PrintDialogHook = std::function<bool(QPrinter& printer, CPrintInfo& info)>;
// Returns the hook installed before; an empty hook brings back QPrintDialog.
PrintDialogHook SetPrintDialogHook(PrintDialogHook hook);
// The parent of the print dialog (the main window); nullptr for none.
void SetPrintDialogParent(QWidget* parent);

// What the next job's printer starts from: the last printer chosen and the
// orientation (1 portrait, 2 landscape).
struct PrinterDefaults {
    std::string printerName;
    int16_t orientation = 1;
};
PrinterDefaults& ApplicationPrinterDefaults();

class CPrintJob {
public:
    explicit CPrintJob(CPrintableView& view);
    ~CPrintJob();
    CPrintJob(const CPrintJob&) = delete;
    CPrintJob& operator=(const CPrintJob&) = delete;

    // OnPreparePrinting with this job's printer (the dialog); false when
    // cancelled.
    bool Prepare();
    // Begins on the printer Prepare set up.
    bool Begin();
    // Begins on device (a QPdfWriter, a recorded page, ...), which must
    // outlive the job; pages of a paged device start with a new sheet.
    bool Begin(QPaintDevice& device);
    // Prints page (1-based); false when the job has not begun or the view
    // stopped it.
    bool PrintPage(int page);
    void End();

    // The pages the job prints: from the chosen first page to the chosen
    // last one, within the view's maximum.
    int FirstPage() const;
    int LastPage() const;

    // Prepare, Begin, every page from FirstPage to LastPage, End.
    bool Run();

    CPrintInfo& Info() { return m_info; }
    CDC* DC() { return m_dc.get(); }
    QPrinter& Printer();

private:
    CPrintableView& m_view;
    CPrintInfo m_info;
    std::unique_ptr<QPrinter> m_printer;
    QPaintDevice* m_device = nullptr;
    std::unique_ptr<CDC> m_dc;
    bool m_begun = false;
    int m_sheets = 0;
};

// A Qt PDF writer at dpi for a page of width x height inches (hundredths)
// with the margin on every side: the test and benchmark target.
std::unique_ptr<QPdfWriter> MakePdfWriter(const std::string& path, int dpi, int widthHundredths = 850,
                                          int heightHundredths = 1100, int marginHundredths = 25,
                                          bool landscape = false);
// Begins view on the writer and prints the pages from first to last (the
// job's own range when last is 0); false when the device did not open.
bool PrintViewToDevice(CPrintableView& view, QPaintDevice& device, int first = 1, int last = 0);
