// The preview's laid-out job over a printable view: it lays out once at the
// printer's resolution, records a page only when the preview shows it, and
// keeps it.
#include "printing/PreviewJob.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

#include "platform/ui/PointFont.h"
#include "platform/ui/PrintJob.h"
#include "tests/support/QtApp.h"

namespace {

// "Page n" on each page; counts what the protocol asked of it.
class CPreviewNumberedPages : public CPrintableView {
public:
    explicit CPreviewNumberedPages(int pages) : m_pages(pages) {}
    bool OnPreparePrinting(CPrintInfo& info) override
    {
        preview = info.m_bPreview;
        return prepare && CPrintableView::OnPreparePrinting(info);
    }
    void OnBeginPrinting(CDC& dc, CPrintInfo& info) override
    {
        ++begun;
        dpi = dc.GetDeviceCaps(LOGPIXELSY);
        area = info.m_rectDraw;
        info.SetMaxPage(m_pages);
    }
    void OnPrint(CDC& dc, CPrintInfo& info) override
    {
        printed.push_back(info.m_nCurPage);
        // The filled frame first, the text over it.
        dc.Rectangle(info.m_rectDraw);
        dc.SelectObject(CreatePointFont(480, "Arial", &dc));
        dc.TextOut(info.m_rectDraw.left + dc.GetDeviceCaps(LOGPIXELSX), info.m_rectDraw.top + dpi,
                   "Page " + std::to_string(info.m_nCurPage));
    }
    void OnEndPrinting(CDC&, CPrintInfo&) override { ++ended; }

    bool prepare = true;
    bool preview = false;
    int begun = 0;
    int ended = 0;
    int dpi = 0;
    CRect area;
    std::vector<int> printed;

private:
    int m_pages;
};

// Letter at 600 dpi inset a quarter inch: pinned, whatever printers the
// machine has.
std::unique_ptr<QPrinter> PinnedPrinter(bool landscape = false)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(600);
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter),
                                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(18, 18, 18, 18), QPageLayout::Point));
    return printer;
}

TEST(PreviewJob, LaysOutOnceAtThePrintersResolutionAndRecordsPagesOnDemand)
{
    TestQtApp();
    CPreviewNumberedPages view(200);
    {
        CJobPreviewDocument document(view, PinnedPrinter());
        ASSERT_TRUE(document.Begin());
        EXPECT_TRUE(view.preview);
        EXPECT_EQ(view.begun, 1);
        EXPECT_EQ(view.dpi, 600);
        EXPECT_EQ(view.area, CRect(0, 0, 4800, 6300));
        EXPECT_EQ(document.GetPageCount(), 200);
        EXPECT_TRUE(view.printed.empty());
        EXPECT_EQ(document.GetPageSizeInches(), QSizeF(8.5, 11));

        QImage sheet(425, 550, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        document.DrawPage(150, painter, QRectF(0, 0, 425, 550));
        document.DrawPage(150, painter, QRectF(0, 0, 425, 550));
        EXPECT_EQ(view.printed, (std::vector<int>{150}));
        document.DrawPage(1, painter, QRectF(0, 0, 425, 550));
        EXPECT_EQ(view.printed, (std::vector<int>{150, 1}));
        EXPECT_EQ(document.RecordedPages(), 2);
        // Out of the job: nothing.
        document.DrawPage(201, painter, QRectF(0, 0, 425, 550));
        EXPECT_EQ(document.RecordedPages(), 2);
        painter.end();
        // The page's frame sits inside the quarter-inch margin of the sheet.
        // The text sits an inch into the printable area, itself a quarter
        // inch into the sheet (50 pixels an inch here).
        int inked = 0;
        for (int y = 60; y < 110; ++y)
            for (int x = 60; x < 260; ++x)
                inked += sheet.pixelColor(x, y).lightness() < 128 ? 1 : 0;
        EXPECT_GT(inked, 100);
        int outside = 0;
        for (int y = 0; y < 550; ++y)
            for (int x = 0; x < 10; ++x)
                outside += sheet.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
        EXPECT_EQ(outside, 0);
        if (const char* folder = std::getenv("QUENDRA_SCREENSHOTS"))
            sheet.save(QString::fromUtf8(folder) + QStringLiteral("/preview-job-page.png"));
    }
    EXPECT_EQ(view.ended, 1);
}

TEST(PreviewJob, LandscapeAndRefusals)
{
    TestQtApp();
    CPreviewNumberedPages view(3);
    CJobPreviewDocument landscape(view, PinnedPrinter(true));
    ASSERT_TRUE(landscape.Begin());
    EXPECT_EQ(landscape.GetPageSizeInches(), QSizeF(11, 8.5));
    EXPECT_EQ(view.area, CRect(0, 0, 6300, 4800));

    CPreviewNumberedPages refusing(3);
    refusing.prepare = false;
    CJobPreviewDocument refused(refusing, PinnedPrinter());
    EXPECT_FALSE(refused.Begin());
    EXPECT_EQ(refusing.begun, 0);

    CPreviewNumberedPages empty(0);
    CJobPreviewDocument none(empty, PinnedPrinter());
    EXPECT_FALSE(none.Begin());
}

}  // namespace
