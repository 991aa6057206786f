#include "platform/ui/Images.h"

#include <map>

#include "platform/ui/DC.h"

namespace {

// UI thread only.
std::map<std::string, QImage>& Bitmaps()
{
    static std::map<std::string, QImage> bitmaps;
    return bitmaps;
}

std::map<uint32_t, QImage>& Icons()
{
    static std::map<uint32_t, QImage> icons;
    return icons;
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

bool CTransDIB::Load(const std::string& name)
{
    m_image = LoadBitmapResource(name);
    return !m_image.isNull();
}

void CTransDIB::Draw(CDC& dc, POINT at) const
{
    dc.DrawMaskedImage(at.x, at.y, m_image, TransparentKey::TopLeftPixel);
}
