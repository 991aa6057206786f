// Bitmap, icon and cursor resources: images that the program registers at
// start-up (bitmaps by name, icons and cursors by numeric id) and the window
// code loads; the transparent bitmaps that draw one with its background
// colour left out; and the lazily loaded masked bitmap of the event icons.
#pragma once

#include <cstdint>
#include <string>

#include <QImage>
#include <QPoint>

#include "platform/Palette.h"
#include "platform/ui/Geometry.h"

class CDC;

// A later registration under the same name or id replaces the earlier one;
// a null image removes it.
void RegisterBitmapResource(const std::string& name, const QImage& image);
void RegisterIconResource(uint32_t id, const QImage& image);
// A null image when there is none.
QImage LoadBitmapResource(const std::string& name);
QImage LoadIconResource(uint32_t id);
// The name under which a bitmap with a numeric id is registered ("#249").
std::string BitmapResourceName(uint32_t id);

// A cursor image with the point that the mouse position is.
struct CursorResource {
    QImage image;
    QPoint hotSpot;
};
void RegisterCursorResource(uint32_t id, const CursorResource& cursor);
// A null image when there is none.
CursorResource LoadCursorResource(uint32_t id);

// A bitmap drawn opaquely or with the colour of its top-left pixel left out.
// The see-through copy is made on the first transparent draw and kept.
class CTransBmp {
public:
    CTransBmp() = default;
    virtual ~CTransBmp() = default;
    CTransBmp(const CTransBmp&) = default;
    CTransBmp& operator=(const CTransBmp&) = default;

    // Takes the image (a null image leaves nothing loaded).
    void SetImage(const QImage& image);
    void Delete() { SetImage(QImage()); }
    bool IsLoaded() const { return !m_image.isNull(); }
    const QImage& GetImage() const { return m_image; }
    CSize GetSize() const { return CSize{GetWidth(), GetHeight()}; }

    // The whole bitmap at (x, y), opaque.
    virtual void Draw(CDC& dc, int x, int y) const;
    // Transparent, stretched to cx by cy logical units; -1 takes the
    // bitmap's own size in device pixels. Printers get the opaque bitmap.
    virtual void DrawTrans(CDC& dc, int x, int y, int cx = -1, int cy = -1) const;
    // In pixels; 0 without a bitmap.
    virtual int GetWidth() const { return m_image.width(); }
    virtual int GetHeight() const { return m_image.height(); }
    // Displays here have no palette to realise: the number of entries realised.
    virtual int RealizePalette(CDC& dc, bool forceBackground) const;

protected:
    QImage m_image;
    mutable QImage m_transparent;
};

// A bitmap resource with its colour table as a palette.
class CTransDIB : public CTransBmp {
public:
    // False, and nothing loaded, when the resource does not exist.
    bool LoadBitmap(const std::string& name);
    bool LoadBitmap(uint32_t id);
    // The entries of the bitmap's colour table (none for a true-colour bitmap).
    int RealizePalette(CDC& dc, bool forceBackground) const override;
    // Appends each colour of the colour table that the palette lacks, while
    // it has room.
    void AddPaletteColors(LOGPALETTE& palette) const;
};

// A bitmap resource by numeric id, loaded on first use, drawn with white as
// the transparent colour.
class CMaskedBitmap {
public:
    explicit CMaskedBitmap(uint32_t id) : m_id(id) {}

    uint32_t GetID() const { return m_id; }
    // 0 when the resource does not load.
    int GetWidth() const;
    int GetHeight() const;
    // The width at height h with the proportions kept (|h| x width / height,
    // truncated); 0 when the bitmap has no height.
    int ScaledWidth(int h) const;
    // Stretches the bitmap into rect (logical units), drawn at height h: a
    // rectangle narrower or lower than the scaled bitmap cuts it rather than
    // squeezing it.
    void DrawStretched(CDC& dc, int h, const RECT& rect) const;
    // Forgets the loaded image (after the resource was replaced).
    void Reset() { m_loaded = false; }

private:
    void Load() const;

    uint32_t m_id;
    mutable bool m_loaded = false;
    mutable QImage m_image;  // white made transparent
};
