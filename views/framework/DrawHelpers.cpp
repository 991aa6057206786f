/*
 * Supplies rectangle differences, a scoped drawing origin, unit conversion and a font measurement
 * for drawing code. CTwoRectOp cuts one rectangle by another and passes the bands to a receiver,
 * which InvertDifference uses in both directions to move a highlight. CConversionDC computes from
 * a stored mapping whose resolution comes from NewImageDpi, and creates a real context only when
 * DC() is called. The resolution and the font measurements are cached per thread, so neither cache
 * needs a lock.
 */
#include "views/framework/DrawHelpers.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QString>

namespace {

struct ImageDpi {
    int x;
    int y;
};

// The resolution a new image takes, which is the primary screen's when the
// image is made. Making an image only to ask costs more than the conversions
// it serves, so the answer is kept per thread and asked again when the
// primary screen or its resolution changes.
ImageDpi NewImageDpi()
{
    struct Known {
        const QScreen* screen = nullptr;
        qreal screenDpiX = 0;
        qreal screenDpiY = 0;
        bool use96 = false;
        ImageDpi dpi{0, 0};
    };
    thread_local Known known;
    const QScreen* screen = qGuiApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
    const qreal screenDpiX = screen != nullptr ? screen->logicalDotsPerInchX() : 0;
    const qreal screenDpiY = screen != nullptr ? screen->logicalDotsPerInchY() : 0;
    const bool use96 = QCoreApplication::testAttribute(Qt::AA_Use96Dpi);
    // The zero test forces the first probe: without a screen, null, 0 and false would already
    // match the fresh record. Later results are at least 1, so zero can only mean not yet asked.
    if (known.dpi.x == 0 || known.screen != screen || known.screenDpiX != screenDpiX ||
        known.screenDpiY != screenDpiY || known.use96 != use96) {
        const QImage probe(1, 1, QImage::Format_RGB32);
        known = Known{screen, screenDpiX, screenDpiY, use96,
                      ImageDpi{std::max(1, probe.logicalDpiX()), std::max(1, probe.logicalDpiY())}};
    }
    return known.dpi;
}

}  // namespace

CTwoRectOp::CTwoRectOp(const RECT& a, const RECT& b) : m_a(a), m_b(b)
{
    m_a.NormalizeRect();
    m_b.NormalizeRect();
}

void CTwoRectOp::ForEachBand(IReceiver& receiver) const
{
    CRect meet;
    // Rectangles that only touch do not intersect, so A then goes out whole; an empty A sends
    // nothing.
    if (!meet.IntersectRect(m_a, m_b)) {
        if (!m_a.IsRectEmpty())
            receiver.Receive(m_a);
        return;
    }
    // c is what remains of A. Each band is cut off before the next is taken, so the side bands
    // skip the corners; an overlap would be inverted twice and look unchanged. With A (0,0,10,10)
    // and B (2,3,8,20) the bands are (0,0,10,3), (0,3,2,10) and (8,3,10,10).
    CRect c = m_a;
    if (c.top < m_b.top) {
        receiver.Receive(CRect(c.left, c.top, c.right, m_b.top));
        c.top = m_b.top;
    }
    if (c.bottom > m_b.bottom) {
        receiver.Receive(CRect(c.left, m_b.bottom, c.right, c.bottom));
        c.bottom = m_b.bottom;
    }
    if (c.left < m_b.left) {
        receiver.Receive(CRect(c.left, c.top, m_b.left, c.bottom));
        c.left = m_b.left;
    }
    if (c.right > m_b.right)
        receiver.Receive(CRect(m_b.right, c.top, c.right, c.bottom));
}

void InvertDifference(CDC& dc, const RECT& before, const RECT& after)
{
    CTwoRectOp::CInverter inverter(dc);
    // The two passes cover disjoint areas, so their order does not matter. If a highlight grows
    // from 0..10 to 0..15, the first pass sends nothing and the second inverts 10..15.
    CTwoRectOp(before, after).ForEachBand(inverter);
    CTwoRectOp(after, before).ForEachBand(inverter);
}

CDCOriginScope::CDCOriginScope(CDC& dc, int x, int y, int mapMode) : m_dc(dc)
{
    m_dc.SaveDC();
    m_dc.SetMapMode(mapMode);
    POINT origin{x, y};
    // SetViewportOrg takes device units, so the point is converted first, and under the new map
    // mode.
    m_dc.LPtoDP(&origin, 1);
    m_dc.SetViewportOrg(origin.x, origin.y);
}

CDCOriginScope::~CDCOriginScope()
{
    // Undoes the latest save, so nested scopes must end in reverse order and a SaveDC made inside
    // one must be restored before it ends.
    m_dc.RestoreDC(-1);
}

CConversionDC::CConversionDC(int mapMode, int originX, int originY)
{
    // Modes other than MM_LOENGLISH are treated as MM_TEXT.
    m_mapping.mapMode = mapMode == MM_LOENGLISH ? MM_LOENGLISH : MM_TEXT;
    const ImageDpi dpi = NewImageDpi();
    m_mapping.dpiX = dpi.x;
    m_mapping.dpiY = dpi.y;
    POINT origin{originX, originY};
    m_mapping.LPtoDP(&origin, 1);
    m_mapping.viewportOrg = origin;
}

CDC& CConversionDC::DC()
{
    if (!m_dc) {
        // The context paints on m_image, which is declared before m_dc and therefore outlives it.
        m_image = QImage(1, 1, QImage::Format_RGB32);
        m_dc = std::make_unique<CDC>(&m_image);
        m_dc->SetMapMode(m_mapping.mapMode);
        m_dc->SetViewportOrg(m_mapping.viewportOrg.x, m_mapping.viewportOrg.y);
    }
    return *m_dc;
}

POINT CConversionDC::ToLogical(POINT device) const
{
    m_mapping.DPtoLP(&device, 1);
    return device;
}

POINT CConversionDC::ToDevice(POINT logical) const
{
    m_mapping.LPtoDP(&logical, 1);
    return logical;
}

CRect CConversionDC::ToDevice(const CRect& logical) const
{
    CRect rect = logical;
    m_mapping.LPtoDP(&rect);
    // MM_LOENGLISH counts y upward, so a rectangle normalised in logical units arrives here with
    // top and bottom swapped.
    rect.NormalizeRect();
    return rect;
}

SIZE CConversionDC::ToLogical(SIZE device) const
{
    m_mapping.DPtoLP(&device);
    return device;
}

int32_t MarkRise(const CDC& dc)
{
    const QFont font = dc.GetQFont();
    thread_local std::vector<std::pair<QFont, int32_t>> known;
    for (const auto& [each, rise] : known)
        if (each == font)
            return rise;
    // The Latin letters with marks: the capitals among them are the tallest.
    static const QString marked = [] {
        QString letters;
        for (char16_t c = 0xC0; c < 0x180; ++c)
            letters += QChar(c);
        return letters;
    }();
    const QFontMetrics metrics(font);
    // The bounding top is negative above the baseline: a top of -13 with an ascent of 12 gives a
    // rise of 1.
    const int32_t rise = std::max(0, -metrics.boundingRect(marked).top() - metrics.ascent());
    // Keeps the linear search short: a ninth font empties the list and starts it anew.
    if (known.size() >= 8)
        known.clear();
    known.emplace_back(font, rise);
    return rise;
}
