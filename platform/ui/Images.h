// Bitmap and icon resources: images that the program registers at start-up
// (bitmaps by name, icons by numeric id) and the window code loads, and the
// transparent bitmap that draws one with its background colour left out.
#pragma once

#include <cstdint>
#include <string>

#include <QImage>

#include "platform/ui/Geometry.h"

class CDC;

// A later registration under the same name or id replaces the earlier one;
// a null image removes it.
void RegisterBitmapResource(const std::string& name, const QImage& image);
void RegisterIconResource(uint32_t id, const QImage& image);
// A null image when there is none.
QImage LoadBitmapResource(const std::string& name);
QImage LoadIconResource(uint32_t id);

// A bitmap resource drawn with the colour of its top-left pixel transparent.
class CTransDIB {
public:
    // False, and nothing loaded, when the resource does not exist.
    bool Load(const std::string& name);
    void Delete() { m_image = QImage(); }
    bool IsLoaded() const { return !m_image.isNull(); }
    CSize GetSize() const { return CSize{m_image.width(), m_image.height()}; }
    const QImage& GetImage() const { return m_image; }
    void Draw(CDC& dc, POINT at) const;

private:
    QImage m_image;
};
