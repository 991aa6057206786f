// Test support for printed pages: a recording page that measures like a
// printer (CRecordedPage) read back as texts, lines and filled rectangles in
// device pixels, and the PDF tools (pdfinfo, pdftotext, pdftoppm) run on a
// printed file through argument vectors.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QRectF>

#include "platform/ui/DC.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/RecordedPage.h"

// A recorded page of a Letter sheet inset 0.25 inch (8 x 10.5 inches) at dpi.
std::unique_ptr<CRecordedPage> MakeLetterPage(int dpi = 300);

struct RecordedText {
    std::string text;
    double x = 0;         // the first character's left edge
    double baseline = 0;  // y of the baseline
    int pixelSize = 0;    // the font's character height in pixels
    bool bold = false;
    std::string family;
};
struct RecordedLine {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct RecordedFill {
    QRectF rect;
    unsigned rgb = 0;  // 0xRRGGBB of the brush
};

std::vector<RecordedText> TextsOf(const CRecordedPage& page);
std::vector<RecordedLine> LinesOf(const CRecordedPage& page);
// Rectangles drawn with a brush (fills and the bodies of Rectangle).
std::vector<RecordedFill> FillsOf(const CRecordedPage& page);
// A drawn text's extent in device pixels, the part of it its clip lets
// through (empty when the clip hides it whole), and the width of a blank
// in its font.
struct DrawnText {
    std::string text;
    QRectF extent;
    QRectF shown;
    double blank = 0;
};
std::vector<DrawnText> DrawnTexts(const CRecordedPage& page);
// The first text that contains part; nullptr when none.
template <typename Text>
const Text* FindText(const std::vector<Text>& texts, const std::string& part)
{
    for (const Text& text : texts)
        if (text.text.find(part) != std::string::npos)
            return &text;
    return nullptr;
}
// The page played into an image of its own size, white underneath.
QImage RenderPage(const CRecordedPage& page);

// Runs program with arguments (no shell); its standard output, or empty and
// ok false when it did not start or failed.
std::string RunTool(const std::string& program, const std::vector<std::string>& arguments, bool* ok = nullptr);
// "Pages:" of pdfinfo; -1 on failure.
int PdfPageCount(const std::string& path);
// pdftotext -layout of the pages first to last (all when 0); pages are
// separated by form feeds.
std::string PdfText(const std::string& path, int first = 0, int last = 0);
// pdftoppm of one page at dpi as an image; null on failure.
QImage PdfPageImage(const std::string& path, int page, int dpi = 100);
// Saves image as <name>.png into $QUENDRA_SCREENSHOTS when that is set.
void SavePagePng(const QImage& image, const std::string& name);
// The page rendered and saved so; rendered only when it is saved (a page at
// printer resolution costs more to fill and play than to lay out).
void SavePagePng(const CRecordedPage& page, const std::string& name);
// A fresh path under the test's temporary folder.
std::string TempPdfPath(const std::string& name);

// Answers the print dialog with a PDF file on a Letter sheet inset 0.25
// inch at dpi and the page range (0, 0: all); puts the hook back on
// destruction. Counts the dialogs it answered.
class CPdfPrintDialog {
public:
    CPdfPrintDialog(std::string path, int dpi = 300, int from = 0, int to = 0);
    ~CPdfPrintDialog();
    std::string path;
    int answered = 0;
    bool cancel = false;
    int16_t orientationSeen = 0;

private:
    PrintDialogHook m_previous;
};
