// The print job driver and recorded pages: a job prints the chosen pages
// through the (answered) print dialog, and a recorded page measures and
// plays like the printer it stands for.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include "platform/ui/PointFont.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/RecordedPage.h"
#include "tests/printing/support/PrintRecording.h"
#include "tests/support/QtApp.h"

namespace {

// Prints "Page n" on each of its pages.
class CNumberedPages : public CPrintableView {
public:
    explicit CNumberedPages(int pages) : m_pages(pages) {}
    void OnBeginPrinting(CDC& dc, CPrintInfo& info) override
    {
        begun.push_back(info.m_rectDraw);
        dpi = dc.GetDeviceCaps(LOGPIXELSY);
        info.SetMaxPage(m_pages);
    }
    void OnPrint(CDC& dc, CPrintInfo& info) override
    {
        printed.push_back(info.m_nCurPage);
        dc.SelectObject(CreatePointFont(120, "Arial", &dc));
        dc.TextOut(info.m_rectDraw.left + 100, info.m_rectDraw.top + 100, "Page " + std::to_string(info.m_nCurPage));
    }
    void OnEndPrinting(CDC&, CPrintInfo&) override { ++ended; }

    std::vector<CRect> begun;
    std::vector<int> printed;
    int dpi = 0;
    int ended = 0;

private:
    int m_pages;
};

TEST(PrintJob, PrintsTheChosenRangeThroughTheDialog)
{
    CPdfPrintDialog dialog(TempPdfPath("range"), 300, 2, 3);
    CNumberedPages view(5);
    EXPECT_TRUE(view.OnFilePrint());
    EXPECT_EQ(dialog.answered, 1);
    EXPECT_EQ(view.printed, (std::vector<int>{2, 3}));
    EXPECT_EQ(view.ended, 1);
    EXPECT_EQ(view.dpi, 300);
    // Letter inset 0.25 inch: 8 x 10.5 inches of 300 dots.
    ASSERT_EQ(view.begun.size(), 1u);
    EXPECT_EQ(view.begun[0], CRect(0, 0, 2400, 3150));
    EXPECT_EQ(PdfPageCount(dialog.path), 2);
    const std::string text = PdfText(dialog.path);
    EXPECT_NE(text.find("Page 2"), std::string::npos);
    EXPECT_NE(text.find("Page 3"), std::string::npos);
    EXPECT_EQ(text.find("Page 1"), std::string::npos);
}

TEST(PrintJob, RangesBeyondTheJobAndCancel)
{
    {
        CPdfPrintDialog dialog(TempPdfPath("beyond"), 150, 2, 9);
        CNumberedPages view(3);
        EXPECT_TRUE(view.OnFilePrint());
        EXPECT_EQ(view.printed, (std::vector<int>{2, 3}));
    }
    {
        CPdfPrintDialog dialog(TempPdfPath("cancel"), 150);
        dialog.cancel = true;
        CNumberedPages view(3);
        EXPECT_FALSE(view.OnFilePrint());
        EXPECT_TRUE(view.begun.empty());
        EXPECT_EQ(PdfPageCount(dialog.path), -1);
    }
}

TEST(PrintJob, PointFontsAreMadeForTheDevice)
{
    auto page = MakeLetterPage(300);
    CDC dc(page.get());
    CFont font = CreatePointFont(180, "Arial", &dc);
    // 18 points at 300 dpi: 75 pixels (the screen's would be 24 at 96).
    EXPECT_EQ(font.GetLogFont().lfHeight, -75);
    dc.SetMapMode(MM_LOENGLISH);
    font = CreatePointFont(180, "Arial", &dc);
    EXPECT_EQ(font.GetLogFont().lfHeight, -25);
}

// Draws a text, a line and a fill with a CDC on device.
void DrawSample(QPaintDevice& device)
{
    CDC dc(&device);
    dc.SetPrinter(true);
    dc.SelectObject(CreatePointFont(180, "Arial", &dc));
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(90, 120, "Recorded 18 pt");
    dc.MoveTo(60, 400);
    dc.LineTo(1800, 400);
    dc.FillSolidRect(CRect(300, 600, 900, 800), MakeColorRef(192, 192, 192));
}

TEST(RecordedPage, MeasuresAndPlaysLikeItsPrinter)
{
    TestQtApp();
    CRecordedPage page(2400, 3150, 300, 300);
    EXPECT_EQ(page.logicalDpiY(), 300);
    DrawSample(page);
    const std::vector<RecordedText> texts = TextsOf(page);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].pixelSize, 75);
    // The line along an axis is a one-pixel fill, then the rectangle.
    const std::vector<RecordedFill> fills = FillsOf(page);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].rect, QRectF(60, 400, 1740, 1));
    EXPECT_EQ(fills[1].rect, QRectF(300, 600, 600, 200));
    EXPECT_EQ(fills[1].rgb, 0xC0C0C0u);

    // Played into a 300-dpi image it gives the pixels of drawing directly.
    QImage direct(2400, 3150, QImage::Format_RGB32);
    direct.setDotsPerMeterX(11811);
    direct.setDotsPerMeterY(11811);
    direct.fill(Qt::white);
    DrawSample(direct);
    const QImage played = RenderPage(page);
    EXPECT_TRUE(played == direct);

    // Into a 300-dpi PDF the text keeps its 18 points.
    const std::string path = TempPdfPath("recorded");
    {
        auto writer = MakePdfWriter(path, 300);
        QPainter painter(writer.get());
        page.Play(painter, QRectF(0, 0, 2400, 3150));
    }
    const std::string boxes = RunTool("pdftotext", {"-bbox", path, "-"});
    const size_t at = boxes.find(">Recorded<");
    ASSERT_NE(at, std::string::npos);
    const size_t line = boxes.rfind("<word", at);
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    ASSERT_EQ(std::sscanf(boxes.c_str() + line, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &xMin,
                          &yMin, &xMax, &yMax),
              4);
    // pdftotext's box is the font's ascent plus descent: about 1.15 em.
    EXPECT_NEAR(yMax - yMin, 18 * 1.15, 2.5);
}

}  // namespace
