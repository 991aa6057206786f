/*
 * Draws small bitmaps onto in-memory images through a device context and reads single pixels back,
 * to pin down which colours stay see-through and how stretching and cutting map pixels. The
 * fixture registers one generated 16 x 16 picture as bitmap 9001 before a test and replaces it
 * with a null image afterwards, so the bitmap classes can load it by id. Colour tables and cursors
 * go through the same round of register, load and clear.
 */
#include "platform/ui/Images.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/DC.h"
#include "tests/support/QtApp.h"

namespace {

// A 16 x 16 bitmap: red left half, blue right half, with a white and a
// green corner pixel (the key colours).
QImage Halves()
{
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixelColor(x, y, x < 8 ? QColor(Qt::red) : QColor(Qt::blue));
    // Green at the top left is the colour CTransDIB leaves out; white at the bottom right is the
    // one CMaskedBitmap leaves out.
    image.setPixelColor(0, 0, Qt::green);
    image.setPixelColor(15, 15, Qt::white);
    return image;
}

QImage Canvas()
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return image;
}

class ImagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestQtApp();
        RegisterBitmapResource(BitmapResourceName(9001), Halves());
    }
    void TearDown() override { RegisterBitmapResource(BitmapResourceName(9001), QImage()); }
};

TEST_F(ImagesTest, ATransparentBitmapLeavesItsCornerColourOutExceptOnAPrinter)
{
    CTransDIB bitmap;
    EXPECT_FALSE(bitmap.LoadBitmap("#9999"));
    EXPECT_FALSE(bitmap.IsLoaded());
    ASSERT_TRUE(bitmap.LoadBitmap(9001));
    EXPECT_EQ(bitmap.GetSize(), (CSize{16, 16}));

    QImage screen = Canvas();
    {
        CDC dc(&screen);
        bitmap.DrawTrans(dc, 4, 4);
    }
    EXPECT_EQ(screen.pixelColor(4, 4), QColor(Qt::gray));  // the green key
    // Drawn at (4, 4), the pixel (6, 10) comes from source (2, 6) in the red half and (19, 19)
    // from source (15, 15), whose white is no key for this class.
    EXPECT_EQ(screen.pixelColor(6, 10), QColor(Qt::red));
    EXPECT_EQ(screen.pixelColor(19, 19), QColor(Qt::white));

    QImage page = Canvas();
    {
        CDC dc(&page);
        dc.SetPrinter(true);
        bitmap.DrawTrans(dc, 4, 4);
        EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    }
    EXPECT_EQ(page.pixelColor(4, 4), QColor(Qt::green));

    // Stretched, in device pixels.
    QImage wide = Canvas();
    {
        CDC dc(&wide);
        bitmap.DrawTrans(dc, 0, 0, 32, 8);
    }
    // Width doubles and height halves: x 20 comes from source column 10, which is blue, while y 12
    // lies below the 8 rows drawn.
    EXPECT_EQ(wide.pixelColor(20, 4), QColor(Qt::blue));
    EXPECT_EQ(wide.pixelColor(20, 12), QColor(Qt::gray));
}

TEST_F(ImagesTest, AMaskedBitmapScalesToAHeightAndIsCutRatherThanSqueezed)
{
    const CMaskedBitmap icon(9001);
    // The sign of the height is dropped, and a square bitmap is as wide as it is high.
    EXPECT_EQ(icon.ScaledWidth(-14), 14);
    EXPECT_EQ(icon.ScaledWidth(32), 32);

    QImage image = Canvas();
    {
        CDC dc(&image);
        // Room for half the scaled width: the left (red) half shows, whole.
        icon.DrawStretched(dc, 16, CRect(0, 0, 8, 16));
        icon.DrawStretched(dc, 16, CRect(20, 20, 36, 36));
    }
    // Squeezing 16 columns into 8 would put source column 12, a blue one, at x 6, so red here
    // proves the cut.
    EXPECT_EQ(image.pixelColor(6, 8), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(9, 8), QColor(Qt::gray));
    EXPECT_EQ(image.pixelColor(35, 35), QColor(Qt::gray));  // white is see-through
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::blue));

    // A resource that does not load: no size, no division, nothing drawn.
    const CMaskedBitmap missing(9002);
    EXPECT_EQ(missing.GetHeight(), 0);
    EXPECT_EQ(missing.ScaledWidth(14), 0);
    QImage untouched = Canvas();
    {
        CDC dc(&untouched);
        missing.DrawStretched(dc, 14, CRect(0, 0, 20, 20));
    }
    EXPECT_EQ(untouched, Canvas());
}

TEST_F(ImagesTest, TheColourTableOfABitmapJoinsAPalette)
{
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(40, 50, 60)});
    RegisterBitmapResource("PAL", indexed);
    CTransDIB bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap("PAL"));
    QImage probe(1, 1, QImage::Format_RGB32);
    CDC dc(&probe);
    EXPECT_EQ(bitmap.RealizePalette(dc, false), 2);
    LOGPALETTE palette;
    AddColorToPalette(40, 50, 60, palette);
    // The palette already holds (40, 50, 60) as entry 0, so only (10, 20, 30) is added, as entry
    // 1.
    bitmap.AddPaletteColors(palette);
    ASSERT_EQ(palette.palNumEntries, 2);
    EXPECT_EQ(palette.palPalEntry[1].peRed, 10);
    // TearDown clears only bitmap 9001.
    RegisterBitmapResource("PAL", QImage());
}

TEST_F(ImagesTest, CursorsAreRegisteredByIdWithTheirHotSpot)
{
    QImage arrow(32, 32, QImage::Format_ARGB32);
    arrow.fill(Qt::black);
    RegisterCursorResource(9100, CursorResource{arrow, QPoint(3, 4)});
    EXPECT_EQ(LoadCursorResource(9100).hotSpot, QPoint(3, 4));
    RegisterCursorResource(9100, CursorResource{});
    EXPECT_TRUE(LoadCursorResource(9100).image.isNull());
}

}  // namespace
