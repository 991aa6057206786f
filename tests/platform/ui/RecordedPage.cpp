#include "platform/ui/RecordedPage.h"

#include <gtest/gtest.h>

#include <utility>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/QtApp.h"

namespace {

// Pixels inked outside where ink belongs (a pixel's edge of rounding
// allowed around it), and pixels left blank well inside it.
std::pair<int, int> StrayAndMissingInk(const QImage& image, const QRect& inked)
{
    const QRect allowed = inked.isEmpty() ? QRect() : inked.adjusted(-1, -1, 1, 1);
    const QRect required = inked.isEmpty() ? QRect() : inked.adjusted(1, 1, -1, -1);
    int stray = 0;
    int missing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool ink = image.pixel(x, y) != qRgb(255, 255, 255);
            stray += ink && !allowed.contains(x, y) ? 1 : 0;
            missing += !ink && required.contains(x, y) ? 1 : 0;
        }
    }
    return {stray, missing};
}

// The page played onto an image, or onto a PDF page (read back at the
// same resolution): a PDF keeps a clip as a path, and an empty path is no
// clip there.
QImage PlayOnto(const CRecordedPage& page, bool pdf, bool clipsTarget)
{
    const auto play = [&](QPainter& painter) {
        if (clipsTarget)
            painter.setClipRect(QRect(0, 0, 40, 40));
        page.Play(painter, QRectF(0, 0, 40, 40));
    };
    if (!pdf) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        play(painter);
        return image;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath("page.pdf");
    {
        QPdfWriter writer(path);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(40, 40), QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF()));
        QPainter painter(&writer);
        play(painter);
    }
    QProcess tool;
    tool.start("pdftoppm", {"-png", "-r", "72", "-singlefile", path, folder.filePath("page")});
    if (!tool.waitForFinished(20000) || tool.exitCode() != 0)
        return QImage();
    return QImage(folder.filePath("page.png")).convertToFormat(QImage::Format_RGB32);
}

// A clip that shuts everything out is played back as such: what was drawn
// under it leaves no ink, alone or inside the clip of the target it is
// played onto, on an image and on a PDF page, while a clip that lets some
// through lets the same through again.
TEST(RecordedPageClipTest, AClipThatShutsEverythingOutIsPlayedAsOne)
{
    struct Case {
        const char* title;
        QRect clip;  // page pixels, set before a rectangle filling the page is drawn
        QRect within;  // then intersected with this, unless empty
        bool clipsTarget;
        QRect inked;  // where the rectangle shows
    };
    const Case cases[] = {
        {"an empty clip", QRect(5, 5, 0, 0), QRect(), false, QRect()},
        {"an empty clip inside the target's", QRect(5, 5, 0, 0), QRect(), true, QRect()},
        {"two rectangles that do not meet", QRect(0, 0, 10, 10), QRect(20, 20, 10, 10), false, QRect()},
        {"two that do not meet inside the target's", QRect(0, 0, 10, 10), QRect(20, 20, 10, 10), true, QRect()},
        {"a corner", QRect(0, 0, 10, 10), QRect(), false, QRect(0, 0, 10, 10)},
        {"a corner inside the target's", QRect(0, 0, 20, 20), QRect(10, 10, 20, 20), true, QRect(10, 10, 10, 10)},
    };
    TestQtApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CRecordedPage page(40, 40, 96, 96);
        {
            QPainter painter(&page);
            painter.setClipRect(c.clip);
            if (!c.within.isEmpty())
                painter.setClipRect(c.within, Qt::IntersectClip);
            painter.fillRect(QRect(0, 0, 40, 40), Qt::black);
        }
        for (const bool pdf : {false, true}) {
            const QImage image = PlayOnto(page, pdf, c.clipsTarget);
            ASSERT_FALSE(image.isNull()) << "the PDF page was not read back";
            const auto [stray, missing] = StrayAndMissingInk(image, c.inked);
            EXPECT_EQ(stray, 0) << (pdf ? "on a PDF page" : "on an image");
            EXPECT_EQ(missing, 0) << (pdf ? "on a PDF page" : "on an image");
        }
    }
}

}  // namespace
