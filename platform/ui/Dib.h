// Packed device-independent bitmaps: a BITMAPINFOHEADER (or the older
// 12-byte BITMAPCOREHEADER), its colour table and the bits, bottom row first,
// each row padded to four bytes, all little-endian. Printing copies bitmaps
// onto the page in this form.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <QImage>

#include "platform/Palette.h"

class CDC;

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t kBitmapInfoHeaderSize = 40;
constexpr uint32_t kBitmapCoreHeaderSize = 12;

using PackedDib = std::vector<uint8_t>;

// The colours of the colour table: for a core header by its bit count, else
// biClrUsed when set, else by biBitCount; 1, 4 and 8 bits give 2, 16 and
// 256, any other 0. 0 for bytes too short for their header.
uint32_t DibNumColors(std::span<const uint8_t> dib);
// Bytes of the colour table: three per colour after a core header, four
// after an info header.
uint32_t DibPaletteSize(std::span<const uint8_t> dib);
// The rows of a bitmap of that width and bit count, as the header's image
// size counts them.
uint32_t DibImageSize(int32_t width, int32_t height, uint16_t bitCount);

// The bitmap as a packed DIB with an info header (biSizeImage filled in):
// bitCount 0 takes the image's own depth (32 for a true-colour image); 1, 4
// and 8 bits map each pixel to the nearest colour of palette (the 16 standard
// colours when there is none). Empty for a null bitmap, a compression other
// than BI_RGB or a bit count other than 0, 1, 4, 8, 24 and 32.
PackedDib DibFromBitmap(const QImage& bitmap, uint32_t compression, uint16_t bitCount,
                        const LOGPALETTE* palette = nullptr);

// The image a packed DIB holds; a null image when the bytes are short, the
// header unknown, the compression not BI_RGB or the bit count not 1, 4, 8,
// 24 or 32.
QImage ImageFromDib(std::span<const uint8_t> dib);

// Copies the source part (x, y from the bitmap's top-left) of dib stretched
// into the destination (logical units). Without a DIB the destination is
// patterned with rop (PatBlt). The number of source rows copied; 0 when the
// DIB cannot be read.
int StretchDibBlt(CDC& dc, int x, int y, int width, int height, const PackedDib* dib, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, uint32_t rop);
