/*
 * Checks the packed bitmap helpers byte by byte: counting the colour table from a raw header,
 * turning a QImage into a packed bitmap and back, and stretching one onto a canvas. A packed
 * bitmap is a single buffer of header, colour table and pixel rows, so the tests build headers and
 * find pixels by offset. The output of DibFromBitmap is fed to ImageFromDib, both intact and
 * deliberately damaged.
 */
#include "platform/ui/Dib.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/DC.h"
#include "tests/support/QtApp.h"

namespace {

TEST(DibHeaderTest, ColourTablesAreCountedFromEitherHeader)
{
    // BITMAPCOREHEADER: size 12, width 4, height 2, planes 1, 8 bits.
    const std::vector<uint8_t> core{12, 0, 0, 0, 4, 0, 2, 0, 1, 0, 8, 0};
    // 8 bits a pixel give 2^8 = 256 colours, and this header's table uses 3 bytes for each, hence
    // 768.
    EXPECT_EQ(DibNumColors(core), 256u);
    EXPECT_EQ(DibPaletteSize(core), 768u);

    // BITMAPINFOHEADER: 4 bits, 5 colours used.
    std::vector<uint8_t> info(40, 0);
    // Fields are little-endian and the rest of the buffer is zero, so setting the low byte is
    // enough for these small values.
    info[0] = 40;
    info[4] = 4;
    info[8] = 2;
    info[12] = 1;
    info[14] = 4;
    info[32] = 5;
    // The stated number of used colours wins over the 16 that 4 bits allow. Entries take 4 bytes
    // here, so 5 of them make 20.
    EXPECT_EQ(DibNumColors(info), 5u);
    EXPECT_EQ(DibPaletteSize(info), 20u);
    // Zero used colours means the full table for the depth, 2^4 = 16.
    info[32] = 0;
    EXPECT_EQ(DibNumColors(info), 16u);
    // At 24 bits the pixels hold their colours themselves, so there is no table.
    info[14] = 24;
    EXPECT_EQ(DibNumColors(info), 0u);
    info[14] = 1;
    EXPECT_EQ(DibPaletteSize(info), 8u);

    EXPECT_EQ(DibNumColors(std::vector<uint8_t>{40, 0, 0}), 0u);  // short
    EXPECT_EQ(DibNumColors(std::vector<uint8_t>(20, 0)), 0u);     // unknown header
}

TEST(DibFromBitmapTest, ABitmapBecomesAPackedDibBottomRowFirst)
{
    TestQtApp();
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixelColor(0, 0, QColor(1, 2, 3));  // top left
    image.setPixelColor(2, 1, QColor(7, 8, 9));  // bottom right
    const PackedDib dib = DibFromBitmap(image, BI_RGB, 24);
    ASSERT_EQ(dib.size(), 40u + 2 * 12);  // rows of 9 bytes padded to 12
    const std::vector<uint8_t> header(dib.begin(), dib.begin() + 24);
    // Bytes 20 to 23 hold the size of the pixel data, 2 rows of 12 = 24, which happens to equal
    // the depth at byte 14.
    EXPECT_EQ(header, (std::vector<uint8_t>{40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,
                                            0, 0, 0, 0, 24, 0, 0, 0}));
    // Bottom row first, blue-green-red.
    EXPECT_EQ((std::vector<uint8_t>(dib.begin() + 40 + 6, dib.begin() + 40 + 9)), (std::vector<uint8_t>{9, 8, 7}));
    // The top row is stored second, at 40 + 12 = 52.
    EXPECT_EQ((std::vector<uint8_t>(dib.begin() + 52, dib.begin() + 55)), (std::vector<uint8_t>{3, 2, 1}));
    EXPECT_EQ(ImageFromDib(dib).pixelColor(0, 0), QColor(1, 2, 3));

    // One bit a pixel against a two-colour palette.
    LOGPALETTE palette;
    AddColorToPalette(0, 0, 0, palette);
    AddColorToPalette(255, 255, 255, palette);
    const PackedDib mono = DibFromBitmap(image, BI_RGB, 1, &palette);
    // Header, two palette entries of 4 bytes, then two rows whose single byte is padded to 4.
    ASSERT_EQ(mono.size(), 40u + 8 + 2 * 4);
    // The leftmost pixel is the highest bit. The near-black (1, 2, 3) maps to entry 0 and the
    // whites to entry 1, giving 011 and then zeros, which is 0x60.
    EXPECT_EQ(mono[48 + 4], 0x60);  // top row: black, white, white
    EXPECT_EQ(ImageFromDib(mono).pixelColor(1, 1), QColor(Qt::white));

    EXPECT_TRUE(DibFromBitmap(QImage(), BI_RGB, 24).empty());
    EXPECT_TRUE(DibFromBitmap(image, 1, 24).empty());  // compressed
    EXPECT_TRUE(DibFromBitmap(image, BI_RGB, 16).empty());
    EXPECT_EQ(DibFromBitmap(image, BI_RGB, 0).size(), 40u + 2 * 12);  // its own depth
}

TEST(DibFromBitmapTest, DamagedDibsAreRefusedAndAMissingOnePatterns)
{
    TestQtApp();
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    PackedDib dib = DibFromBitmap(image, BI_RGB, 24);
    PackedDib shortDib(dib.begin(), dib.end() - 1);
    EXPECT_TRUE(ImageFromDib(shortDib).isNull());
    PackedDib huge = dib;
    // The width becomes 0x7F04 = 32516 pixels, while the buffer holds only 48 bytes of pixels.
    huge[5] = 0x7F;  // width far beyond the bytes
    EXPECT_TRUE(ImageFromDib(huge).isNull());

    QImage canvas(20, 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The inner scope destroys the device context before the canvas is read.
        CDC dc(&canvas);
        EXPECT_EQ(StretchDibBlt(dc, 0, 0, 8, 8, &dib, 0, 0, 4, 4, SRCCOPY), 4);
        dc.SelectObject(CBrush(MakeColorRef(0, 0, 255)));
        // Without a bitmap no rows are copied, so the result is 0, yet the brush still fills
        // columns and rows 10 to 14. That is why (12, 12) turns blue and (16, 16) stays white.
        EXPECT_EQ(StretchDibBlt(dc, 10, 10, 5, 5, nullptr, 0, 0, 4, 4, PATCOPY), 0);
    }
    EXPECT_EQ(canvas.pixelColor(7, 7), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(12, 12), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(16, 16), QColor(Qt::white));
}

}  // namespace
