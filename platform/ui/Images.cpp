/*
 * Keeps tables of bitmaps, icons and cursors that the Register functions fill and the Load
 * functions read, handing out copies. The bitmap classes take their pixels from the bitmap table
 * and draw through a CDC. Both kinds of transparent bitmap use WithoutKey: CTransBmp on its first
 * transparent draw, CMaskedBitmap as it loads. Registering a new image does not reach an object
 * that has already loaded the old one.
 */
#include "platform/ui/Images.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/ui/DC.h"

namespace {

// UI thread only.
std::map<std::string, QImage>& Bitmaps()
{
    // Built on the first call, so a registration made during static initialisation finds the table
    // ready.
    static std::map<std::string, QImage> bitmaps;
    return bitmaps;
}

std::map<uint32_t, QImage>& Icons()
{
    static std::map<uint32_t, QImage> icons;
    return icons;
}

std::map<uint32_t, CursorResource>& Cursors()
{
    static std::map<uint32_t, CursorResource> cursors;
    return cursors;
}

// A copy of image whose pixels of colour key are see-through.
QImage WithoutKey(const QImage& image, QRgb key)
{
    // This format stores one 32-bit QRgb per pixel, which the cast below relies on. scanLine
    // detaches shared data, so the caller's image stays unchanged.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to opaque on both sides of the comparison, so red, green and blue alone
    // decide: 0x80FFFFFF matches a white key just as 0xFFFFFFFF does.
    key |= 0xFF000000u;
    for (int row = 0; row < out.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(row));
        for (int col = 0; col < out.width(); ++col) {
            if ((line[col] | 0xFF000000u) == key)
                line[col] = 0;
        }
    }
    return out;
}

}  // namespace

void RegisterBitmapResource(const std::string& name, const QImage& image)
{
    if (image.isNull())
        Bitmaps().erase(name);
    else
        Bitmaps()[name] = image;
}

void RegisterIconResource(uint32_t id, const QImage& image)
{
    if (image.isNull())
        Icons().erase(id);
    else
        Icons()[id] = image;
}

QImage LoadBitmapResource(const std::string& name)
{
    const auto it = Bitmaps().find(name);
    return it == Bitmaps().end() ? QImage() : it->second;
}

QImage LoadIconResource(uint32_t id)
{
    const auto it = Icons().find(id);
    return it == Icons().end() ? QImage() : it->second;
}

std::string BitmapResourceName(uint32_t id)
{
    return "#" + std::to_string(id);
}

void RegisterCursorResource(uint32_t id, const CursorResource& cursor)
{
    if (cursor.image.isNull())
        Cursors().erase(id);
    else
        Cursors()[id] = cursor;
}

CursorResource LoadCursorResource(uint32_t id)
{
    const auto it = Cursors().find(id);
    return it == Cursors().end() ? CursorResource{} : it->second;
}

// ---------------------------------------------------------------------------
// CTransBmp

void CTransBmp::SetImage(const QImage& image)
{
    m_image = image;
    // Drops the copy made from the previous image; DrawTrans would otherwise go on drawing it.
    m_transparent = QImage();
}

void CTransBmp::Draw(CDC& dc, int x, int y) const
{
    if (IsLoaded())
        dc.DrawImage(x, y, m_image);
}

void CTransBmp::DrawTrans(CDC& dc, int x, int y, int cx, int cy) const
{
    if (!IsLoaded())
        return;
    // The opaque bitmap goes out at its own size here: cx and cy are not used.
    if (dc.IsPrinter()) {
        Draw(dc, x, y);
        return;
    }
    if (m_transparent.isNull())
        m_transparent = WithoutKey(m_image, m_image.pixel(0, 0));
    // The size is in device pixels: work on the device from the point on.
    POINT at{x, y};
    // Must come before the mapping is reset below, since it needs the caller's mapping mode and
    // origins.
    dc.LPtoDP(&at, 1);
    const int width = cx < 0 ? m_image.width() : cx;
    const int height = cy < 0 ? m_image.height() : cy;
    // With MM_TEXT and zero origins a logical unit is a device pixel, so the converted point can
    // be used directly. RestoreDC gives the caller its mapping back.
    const int saved = dc.SaveDC();
    dc.SetMapMode(MM_TEXT);
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(0, 0);
    dc.StretchImage(RECT{at.x, at.y, at.x + width, at.y + height}, m_transparent, m_transparent.rect());
    dc.RestoreDC(saved);
}

int CTransBmp::RealizePalette(CDC&, bool) const
{
    return 0;
}

// ---------------------------------------------------------------------------
// CTransDIB

bool CTransDIB::LoadBitmap(const std::string& name)
{
    // A failed load also discards the bitmap held before.
    SetImage(LoadBitmapResource(name));
    return IsLoaded();
}

bool CTransDIB::LoadBitmap(uint32_t id)
{
    return LoadBitmap(BitmapResourceName(id));
}

int CTransDIB::RealizePalette(CDC&, bool) const
{
    return static_cast<int>(m_image.colorTable().size());
}

void CTransDIB::AddPaletteColors(LOGPALETTE& palette) const
{
    for (const QRgb color : m_image.colorTable()) {
        AddColorToPalette(static_cast<uint8_t>(qRed(color)), static_cast<uint8_t>(qGreen(color)),
                          static_cast<uint8_t>(qBlue(color)), palette);
    }
}

// ---------------------------------------------------------------------------
// CMaskedBitmap

void CMaskedBitmap::Load() const
{
    if (m_loaded)
        return;
    // Set before the lookup, so a missing resource is not searched for again on each draw or size
    // query until Reset.
    m_loaded = true;
    const QImage image = LoadBitmapResource(BitmapResourceName(m_id));
    m_image = image.isNull() ? QImage() : WithoutKey(image, qRgb(255, 255, 255));
}

int CMaskedBitmap::GetWidth() const
{
    Load();
    return m_image.width();
}

int CMaskedBitmap::GetHeight() const
{
    Load();
    return m_image.height();
}

int CMaskedBitmap::ScaledWidth(int h) const
{
    const int height = GetHeight();
    if (height <= 0)
        return 0;
    // The product is taken in 64 bits so that it cannot overflow before the division. A 48 by 32
    // bitmap at h = -20 gives 20 * 48 / 32 = 30.
    return static_cast<int>(static_cast<int64_t>(std::abs(h)) * GetWidth() / height);
}

void CMaskedBitmap::DrawStretched(CDC& dc, int h, const RECT& rect) const
{
    Load();
    if (m_image.isNull())
        return;
    CRect target(rect);
    // Swapped edges would give a negative width or height and spoil the comparisons below.
    target.NormalizeRect();
    // A 64 by 32 bitmap at h = 16 scales to a width of 32; a target 8 wide then takes 64 * 8 / 32
    // = 16 source columns, which keeps the scale and cuts off the right side.
    const int scaled = ScaledWidth(h);
    // Only the part of the bitmap that the rectangle has room for.
    double width = m_image.width();
    double height = m_image.height();
    if (scaled > 0 && target.Width() < scaled)
        width = width * target.Width() / scaled;
    if (h != 0 && target.Height() < std::abs(h))
        height = height * target.Height() / std::abs(h);
    // At least one pixel each way, as truncation could leave an empty source for a very small
    // target.
    const QRect source(0, 0, std::max(1, static_cast<int>(width)), std::max(1, static_cast<int>(height)));
    dc.StretchImage(target, m_image, source);
}
