/*
 * Converts between QImage and packed DIB bytes, and draws such bytes on a device context.
 * ReadHeader brings both header kinds into one DibHeader, from which the size queries and the
 * decoder work. DibFromBitmap lays out an info header, the colour table and the padded rows;
 * ImageFromDib walks the same layout back, and StretchDibBlt decodes through it on each call
 * before it hands the image to the CDC. Nothing is kept between calls, and input that cannot be
 * handled gives an empty buffer, a null image or 0 rather than an exception.
 */
#include "platform/ui/Dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/ui/DC.h"

namespace {

// Does no bounds check: the caller must have made sure that at + 1 lies within bytes. ReadHeader
// does so by comparing the lengths first.
uint16_t Read16(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t Read32(std::span<const uint8_t> bytes, size_t at)
{
    // Each byte is widened before its shift, since a byte of 128 or more shifted by 24 as a plain
    // int would reach the sign bit.
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void Put16(PackedDib& out, size_t at, uint16_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Lowest byte first, whatever the byte order of the machine. The buffer must already reach to at +
// 3.
void Put32(PackedDib& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t ColorsOfBitCount(uint32_t bits)
{
    switch (bits) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

// The header fields the code needs, the same for both header kinds. Width and height are 64 bits
// wide, so they hold the unsigned 16-bit and the signed 32-bit values alike, and the magnitude of
// the lowest 32-bit height can still be taken.
struct DibHeader {
    uint32_t size = 0;
    int64_t width = 0;
    int64_t height = 0;  // negative: top row first
    uint32_t bitCount = 0;
    // A core header has no such field and leaves this default, so it passes the BI_RGB check in
    // ImageFromDib.
    uint32_t compression = BI_RGB;
    uint32_t colorsUsed = 0;
};

// Fills header from the front of dib. On false the fields may be only partly set and must not be
// used. Only the lengths are checked here; whether size and depth make sense is left to the
// caller.
bool ReadHeader(std::span<const uint8_t> dib, DibHeader& header)
{
    if (dib.size() < 4)
        return false;
    header.size = Read32(dib, 0);
    if (header.size == kBitmapCoreHeaderSize) {
        if (dib.size() < kBitmapCoreHeaderSize)
            return false;
        // These are unsigned 16-bit fields, so the height of a core bitmap is not negative and its
        // rows are read bottom first.
        header.width = Read16(dib, 4);
        header.height = Read16(dib, 6);
        header.bitCount = Read16(dib, 10);
        return true;
    }
    // Longer headers are accepted too: their first 40 bytes are read as below, and header.size
    // still tells where the colour table starts.
    if (header.size < kBitmapInfoHeaderSize || dib.size() < header.size)
        return false;
    // The cast to int32_t keeps the sign when the value is widened: 0xFFFFFFFE becomes -2, not
    // 4294967294.
    header.width = static_cast<int32_t>(Read32(dib, 4));
    header.height = static_cast<int32_t>(Read32(dib, 8));
    header.bitCount = Read16(dib, 14);
    header.compression = Read32(dib, 16);
    header.colorsUsed = Read32(dib, 32);
    return true;
}

// The standard 16 colours, the table of a small bitmap without a palette.
QList<QRgb> StandardColors()
{
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

}  // namespace

uint32_t DibNumColors(std::span<const uint8_t> dib)
{
    DibHeader header;
    if (!ReadHeader(dib, header))
        return 0;
    // The count is returned as stored, without a limit; ImageFromDib checks it before it reads a
    // table.
    if (header.size != kBitmapCoreHeaderSize && header.colorsUsed != 0)
        return header.colorsUsed;
    return ColorsOfBitCount(header.bitCount);
}

uint32_t DibPaletteSize(std::span<const uint8_t> dib)
{
    DibHeader header;
    if (!ReadHeader(dib, header))
        return 0;
    // For 8 bits without a stored count this is 768 bytes after a core header and 1024 after an
    // info header.
    return DibNumColors(dib) * (header.size == kBitmapCoreHeaderSize ? 3u : 4u);
}

uint32_t DibImageSize(int32_t width, int32_t height, uint16_t bitCount)
{
    // Rounds the bits of a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 +
    // 31) / 32 = 4 units, so 16 bytes.
    const uint64_t row = (static_cast<uint64_t>(bitCount) * static_cast<uint64_t>(std::abs(int64_t{width})) + 31) / 32 * 4;
    return static_cast<uint32_t>(row * static_cast<uint64_t>(std::abs(int64_t{height})));
}

PackedDib DibFromBitmap(const QImage& bitmap, uint32_t compression, uint16_t bitCount, const LOGPALETTE* palette)
{
    if (bitmap.isNull() || compression != BI_RGB)
        return {};
    // An image deeper than 8 bits is written with 32 bits, even when its own depth is 16 or 24.
    if (bitCount == 0)
        bitCount = bitmap.depth() <= 8 ? static_cast<uint16_t>(bitmap.depth()) : 32;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return {};

    QList<QRgb> table;
    if (bitCount <= 8) {
        const uint32_t limit = ColorsOfBitCount(bitCount);
        if (palette != nullptr && palette->palNumEntries > 0) {
            // Entries beyond what the bit count can address are dropped: at 4 bits at most 16 are
            // taken. A shorter palette gives a shorter table.
            for (uint32_t i = 0; i < palette->palNumEntries && i < limit && i < 256; ++i) {
                const PALETTEENTRY& e = palette->palPalEntry[i];
                table.push_back(qRgb(e.peRed, e.peGreen, e.peBlue));
            }
        } else {
            table = StandardColors();
            // Sixteen colours are too many for 1 bit, which gets black and white instead. At 8
            // bits the table keeps its 16 entries.
            if (static_cast<uint32_t>(table.size()) > limit)
                table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        }
    }
    const int32_t width = bitmap.width();
    const int32_t height = bitmap.height();
    const uint32_t rowBytes = DibImageSize(width, 1, bitCount);
    const uint32_t imageSize = DibImageSize(width, height, bitCount);
    const uint32_t tableBytes = static_cast<uint32_t>(table.size()) * 4;

    // The zero fill matters: header fields not set below, the row padding and the fourth byte of
    // 32-bit pixels stay 0, and the packing of small pixels ORs into these bytes.
    PackedDib out(kBitmapInfoHeaderSize + tableBytes + imageSize, 0);
    Put32(out, 0, kBitmapInfoHeaderSize);
    Put32(out, 4, static_cast<uint32_t>(width));
    Put32(out, 8, static_cast<uint32_t>(height));
    Put16(out, 12, 1);
    Put16(out, 14, bitCount);
    Put32(out, 16, compression);
    Put32(out, 20, imageSize);
    // Stores the real length of the table, so a reader finds the bits behind a table shorter than
    // the bit count allows.
    Put32(out, 32, static_cast<uint32_t>(table.size()));
    for (qsizetype i = 0; i < table.size(); ++i) {
        const size_t at = kBitmapInfoHeaderSize + static_cast<size_t>(i) * 4;
        out[at] = static_cast<uint8_t>(qBlue(table[i]));
        out[at + 1] = static_cast<uint8_t>(qGreen(table[i]));
        out[at + 2] = static_cast<uint8_t>(qRed(table[i]));
    }

    uint8_t* bits = out.data() + kBitmapInfoHeaderSize + tableBytes;
    if (bitCount <= 8) {
        const QImage indexed = bitmap.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
        for (int32_t row = 0; row < height; ++row) {
            const uchar* source = indexed.constScanLine(row);
            // Row 0 of the image goes to the last row of the buffer, as a positive height means
            // bottom row first.
            uint8_t* target = bits + static_cast<size_t>(height - 1 - row) * rowBytes;
            for (int32_t col = 0; col < width; ++col) {
                const uint32_t bit = static_cast<uint32_t>(col) * bitCount;
                // The leftmost pixel takes the highest bits of a byte. At 4 bits, column 3 starts
                // at bit 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
                const int shift = 8 - bitCount - static_cast<int>(bit % 8);
                target[bit / 8] = static_cast<uint8_t>(target[bit / 8] | source[col] << shift);
            }
        }
    } else {
        const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB32);
        const int step = bitCount / 8;
        for (int32_t row = 0; row < height; ++row) {
            const auto* source = reinterpret_cast<const QRgb*>(rgb.constScanLine(row));
            uint8_t* target = bits + static_cast<size_t>(height - 1 - row) * rowBytes;
            for (int32_t col = 0; col < width; ++col) {
                uint8_t* pixel = target + static_cast<size_t>(col) * step;
                pixel[0] = static_cast<uint8_t>(qBlue(source[col]));
                pixel[1] = static_cast<uint8_t>(qGreen(source[col]));
                pixel[2] = static_cast<uint8_t>(qRed(source[col]));
            }
        }
    }
    return out;
}

QImage ImageFromDib(std::span<const uint8_t> dib)
{
    DibHeader header;
    if (!ReadHeader(dib, header) || header.compression != BI_RGB)
        return QImage();
    const uint32_t bits = header.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return QImage();
    const int64_t width = header.width;
    const int64_t height = std::abs(header.height);
    // The limit of 32768 each way also keeps the narrowing casts below and the row size within
    // their types.
    if (width <= 0 || height <= 0 || width > 0x8000 || height > 0x8000)
        return QImage();
    const uint32_t colors = DibNumColors(dib);
    if (bits <= 8 && (colors == 0 || colors > 256))
        return QImage();
    const bool core = header.size == kBitmapCoreHeaderSize;
    const size_t tableAt = header.size;
    const size_t entry = core ? 3 : 4;
    // A 24 or 32-bit DIB may carry a table as well; its colours are not used for the pixels, but
    // the bits start after it.
    const size_t bitsAt = tableAt + static_cast<size_t>(colors) * entry;
    const size_t rowBytes = DibImageSize(static_cast<int32_t>(width), 1, static_cast<uint16_t>(bits));
    // Must come before the table and the rows are read, as those loops check nothing more.
    // Dividing avoids a large product: with 12-byte rows and a height of 2, 23 remaining bytes
    // give 1 and the DIB is refused. rowBytes is at least 4 here.
    if (dib.size() < bitsAt || (dib.size() - bitsAt) / rowBytes < static_cast<size_t>(height))
        return QImage();

    QList<QRgb> table;
    for (uint32_t i = 0; i < colors; ++i) {
        const size_t at = tableAt + i * entry;
        // Table entries are stored blue, green, red.
        table.push_back(qRgb(dib[at + 2], dib[at + 1], dib[at]));
    }
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    const bool topDown = header.height < 0;
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* source = dib.data() + bitsAt + static_cast<size_t>(topDown ? row : height - 1 - row) * rowBytes;
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(row)));
        for (int64_t col = 0; col < width; ++col) {
            if (bits <= 8) {
                const uint64_t bit = static_cast<uint64_t>(col) * bits;
                const int shift = 8 - static_cast<int>(bits) - static_cast<int>(bit % 8);
                const uint32_t index = (source[bit / 8] >> shift) & ((1u << bits) - 1);
                // A pixel may name a colour beyond a short table; it becomes black instead of
                // reading past the end.
                target[col] = index < colors ? table[static_cast<qsizetype>(index)] : qRgb(0, 0, 0);
            } else {
                const uint8_t* pixel = source + static_cast<size_t>(col) * (bits / 8);
                target[col] = qRgb(pixel[2], pixel[1], pixel[0]);
            }
        }
    }
    return image;
}

int StretchDibBlt(CDC& dc, int x, int y, int width, int height, const PackedDib* dib, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, uint32_t rop)
{
    if (dib == nullptr) {
        dc.PatBlt(x, y, width, height, rop);
        return 0;
    }
    const QImage image = ImageFromDib(*dib);
    if (image.isNull())
        return 0;
    // A part reaching outside the bitmap is cut to it, and the result counts what is left: 50 rows
    // from row 80 of a 100-row bitmap return 20.
    const QRect source = QRect(sourceX, sourceY, sourceWidth, sourceHeight).intersected(image.rect());
    if (source.isEmpty())
        return 0;
    dc.StretchImage(RECT{x, y, x + width, y + height}, image, source);
    return source.height();
}
