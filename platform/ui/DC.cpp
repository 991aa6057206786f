/*
 * Draws through a QPainter by the rules of a Windows device context. m_state holds the selected
 * objects, colours, mapping, clip and raster operation, and SaveDC and RestoreDC stack it; clip
 * and raster operation are pushed into the painter when they change, the rest is read when
 * drawing. Logical coordinates are turned into device pixels before painting. Text uses two
 * caches: each context's recent fonts with their metrics, and a process-wide memo of shaped lines
 * used only on the application's thread. A shaped line is drawn as glyph runs while font number
 * and resolution match, else as plain text.
 */
#include "platform/ui/DC.h"
#include "platform/ui/TextBreak.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QColorSpace>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>
#include <QThread>

// One line of text, shared read-only between the memo and the CShapedText values given out, so it
// outlives its memo entry. A plain copy sets text alone: its fontSerial stays 0, which no font
// has, since numbering starts at 1.
struct CShapedText::Data {
    QString text;
    // The painter's font it was shaped in (by its number in the memo), and
    // the device's resolution.
    uint64_t fontSerial = 0;
    int dpiX = 0;
    int dpiY = 0;
    // Glyph positions from the pen's x on the baseline; empty when the
    // text is drawn as plain text.
    QList<QGlyphRun> runs;
    // The pixels the glyphs may touch, from the same point.
    QRect ink;
    // In device pixels, measured by QFontMetrics like the result of TextAdvance, so shaped and
    // plain lines are aligned alike.
    int advance = 0;
};

namespace {

// Texts shaped before, by font: box texts repeat (times, titles, a clipped
// first letter). Glyph runs hold the thread's font engines, so only the
// application's thread shapes and draws them.
struct ShapedTextMemo {
    // The texts shaped in one resolved font at one resolution. The serial is never given to
    // another entry: clearing the memo leaves lastSerial as it is, so a number from before the
    // clearing finds nothing.
    struct FontTexts {
        QFont font;
        int dpiX = 0;
        int dpiY = 0;
        uint64_t serial = 0;
        QHash<QString, std::shared_ptr<const CShapedText::Data>> texts;
    };
    // Counts texts over all fonts together. On reaching it ShapeText empties the whole memo, which
    // needs no record of what was used last.
    static constexpr size_t kLimit = 8192;
    std::vector<FontTexts> fonts;
    size_t count = 0;
    uint64_t lastSerial = 0;

    // The pointer leads into a vector: it holds only until a font is added or the memo is cleared,
    // so look it up again after ShapedSerial, which may add one.
    FontTexts* Find(uint64_t serial)
    {
        for (FontTexts& each : fonts)
            if (each.serial == serial)
                return &each;
        return nullptr;
    }
};

ShapedTextMemo& TheShapedTextMemo()
{
    static auto* memo = new ShapedTextMemo;  // kept to the end: its fonts outlive the application object
    return *memo;
}

// Also false while no application object exists, so nothing is shaped before it is made or after
// it has gone.
bool OnApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && app->thread() == QThread::currentThread();
}

// Text that QPainter::drawText lays out as one line running left to right
// whatever the paragraph direction: no control characters or line
// separators, nothing from the right-to-left scripts on, save the code page's
// punctuation above them (dashes, quotes, daggers, bullet, the ellipsis that
// ends every cut text, per mille, single guillemets, euro, trade mark).
bool IsPlainLine(const QString& text)
{
    // 0x0590 begins the Hebrew block, so Latin, Greek and Cyrillic pass the first test. Surrogates
    // lie far above it and are not listed, so a text with an emoji is drawn as plain text. An
    // empty text passes; ShapeText checks for that itself.
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x0590)
            return true;
        switch (u) {
        case 0x2013: case 0x2014: case 0x2018: case 0x2019: case 0x201A: case 0x201C: case 0x201D:
        case 0x201E: case 0x2020: case 0x2021: case 0x2022: case 0x2026: case 0x2030: case 0x2039:
        case 0x203A: case 0x20AC: case 0x2122:
            return true;
        default:
            return false;
        }
    });
}

// Lays the text out once, on one line, and keeps its glyph runs relative to the baseline.
// QTextLayout counts y from the top of the line, so the ascent is taken off: with ascent 12, a
// glyph at y 12 moves to y 0. The runs can then be drawn at any (left, baseline) without further
// metrics.
std::shared_ptr<const CShapedText::Data> ShapeLine(const QString& text, const QFont& font, uint64_t fontSerial,
                                                   QPaintDevice* device, int dpiX, int dpiY, int advance)
{
    auto data = std::make_shared<CShapedText::Data>();
    data->text = text;
    data->fontSerial = fontSerial;
    data->dpiX = dpiX;
    data->dpiY = dpiY;
    data->advance = advance;
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // A fixed direction is enough because IsPlainLine lets only left-to-right text through and
    // CanDrawShaped refuses a right-to-left painter.
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    const qreal ascent = line.ascent();
    QRectF ink;
    data->runs = line.glyphRuns();
    for (QGlyphRun& run : data->runs) {
        QList<QPointF> positions = run.positions();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QRawFont raw = run.rawFont();
        for (qsizetype i = 0; i < positions.size(); ++i) {
            positions[i].ry() -= ascent;
            if (i < glyphs.size())
                ink |= raw.boundingRect(glyphs[i]).translated(positions[i]);
        }
        // The run still holds the old positions until here: positions() returned a copy, which the
        // loop changed.
        run.setPositions(positions);
    }
    // Hinting and smoothing may reach a pixel past the outlines.
    data->ink = ink.toAlignedRect().adjusted(-2, -2, 2, 2);
    return data;
}

// Windows faces the program names, to the metric-compatible free fonts.
void InstallFontSubstitutes()
{
    // The initialiser of a local static runs once even if contexts are made on several threads at
    // the same time; later calls only test that it is done.
    static const bool done = [] {
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
        QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
        QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)done;
}

// '&' marks the next character as a mnemonic; "&&" is a literal '&'.
QString StripPrefix(const QString& text)
{
    // "&Save && E&xit" becomes "Save & Exit": a single '&' is skipped, and of a pair the index
    // steps to the second, which is copied. A lone '&' at the end of the text is dropped.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                ++i;
            else
                continue;
        }
        out += text[i];
    }
    return out;
}

// Breaks a paragraph at blanks so that lines fit width; a word wider than
// the width keeps a line of its own.
QStringList BreakWords(const QString& paragraph, const QFontMetrics& metrics, int width)
{
    // Greedy: a word joins the line while the joined text still fits, else it starts the next one.
    // An empty paragraph gives one empty line, so blank lines keep their height. Two blanks
    // between words yield an empty word and survive inside a line, but blanks at the start of a
    // line are lost, as an empty line takes the next word alone.
    QStringList lines;
    QString line;
    const QStringList words = paragraph.split(QLatin1Char(' '));
    for (const QString& word : words) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
            lines << line;
            line = word;
        } else {
            line = candidate;
        }
    }
    lines << line;
    return lines;
}

// The lines of a text of several paragraphs (CR LF or LF), each broken at
// blanks to width when wrap is set.
QStringList TextLines(QString body, const QFontMetrics& metrics, int width, bool wrap)
{
    // Carriage returns are removed first, so CR LF counts as one break and a CR on its own breaks
    // nothing. A text ending in a line feed gets a last, empty line.
    QStringList lines;
    body.remove(QLatin1Char('\r'));
    for (const QString& paragraph : body.split(QLatin1Char('\n'))) {
        if (wrap)
            lines << BreakWords(paragraph, metrics, width);
        else
            lines << paragraph;
    }
    return lines;
}

QString EllipsizeCut(const QString& text, const QFontMetrics& metrics, int width);

QString Ellipsize(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    return EllipsizeCut(text, metrics, width);
}

// text cut where more follows: an ellipsis always ends it.
QString EllipsizeCut(const QString& text, const QFontMetrics& metrics, int width)
{
    // Chops one UTF-16 unit at a time and measures with the dots attached, so kerning against the
    // dots is counted. When not even the dots fit, they are returned alone and may be wider than
    // width; callers must not rely on the result fitting.
    const QString dots = QStringLiteral("...");
    QString cut = text;
    while (!cut.isEmpty() && metrics.horizontalAdvance(cut + dots) > width)
        cut.chop(1);
    return cut + dots;
}

// The source part of image stretched to size as QPainter stretches it,
// kept by image, part and size (the application's thread only).
QImage StretchedImage(const QImage& image, const QRect& source, const QSize& size)
{
    // cacheKey changes when a QImage is altered, so a changed image misses its old entries instead
    // of getting stale pixels. Those entries stay until newer ones push them out.
    struct Key {
        qint64 image;
        QRect source;
        QSize size;
        bool operator==(const Key&) const = default;
    };
    struct Stretched {
        Key key;
        QImage image;
    };
    static auto* known = new std::vector<Stretched>;  // kept to the end, as the shaped texts
    const Key key{image.cacheKey(), source, size};
    for (const Stretched& each : *known)
        if (each.key == key)
            return each.image;
    QImage stretched(size, QImage::Format_ARGB32_Premultiplied);
    stretched.fill(Qt::transparent);
    {
        QPainter painter(&stretched);
        // Copies the source with its alpha instead of blending it, so half-transparent pixels
        // reach the kept image unmixed and are blended once, when the result is drawn.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRect(QPoint(0, 0), size), image, source);
    }
    // The entry made first goes, not the one used least: at most 64 images are held.
    if (known->size() >= 64)
        known->erase(known->begin());
    known->push_back(Stretched{key, stretched});
    return stretched;
}

}  // namespace

// Multiplies in 64 bits and rounds halves away from zero, on the magnitude so that both signs
// round alike. For MulDiv(-5, 1, 2) the product is -5, half is 1, the magnitude (5 + 1) / 2 = 3
// and the result -3. A zero divisor gives -1, not an error, so callers must keep their divisors
// from being zero.
int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    const int64_t half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

QColor ToQColor(COLORREF color)
{
    return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

COLORREF FromQColor(const QColor& color)
{
    return MakeColorRef(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                        static_cast<uint8_t>(color.blue()));
}

LOGFONT DefaultGuiFont()
{
    LOGFONT font;
    // A negative height is the height of the characters, a positive one that of the whole cell;
    // MakeQFont treats the two differently.
    font.lfHeight = -11;
    font.lfWeight = 400;
    font.SetFaceName("MS Sans Serif");
    return font;
}

CFont::CFont() : m_font(DefaultGuiFont()) {}

bool CFont::CreateFontIndirect(const LOGFONT& font)
{
    m_font = font;
    return true;
}

bool CFont::CreatePointFont(int pointSizeTenths, const std::string& face)
{
    LOGFONT font;
    // 720 is 72 points to the inch times the tenths. At 96 dpi, 80 tenths give 80 * 96 / 720 =
    // 10.67, rounded to 11 and stored as -11. The screen's resolution is used here, not that of a
    // context the font is later selected into.
    font.lfHeight = -MulDiv(pointSizeTenths, ScreenLogPixelsY(), 720);
    font.lfWeight = 400;
    font.SetFaceName(face);
    m_font = font;
    return true;
}

CDC::CDC(QPaintDevice* device) : m_ownPainter(std::make_unique<QPainter>(device)), m_painter(m_ownPainter.get())
{
    Init();
}

// Borrows the painter: it must stay active and outlive this object. Init still resets its
// transform and antialiasing, and drawing leaves pen, font and clip changed in it.
CDC::CDC(QPainter* painter) : m_painter(painter)
{
    Init();
}

CDC::~CDC()
{
    // Only a painter made here is ended; a borrowed one is left active for its owner.
    if (m_ownPainter && m_ownPainter->isActive())
        m_ownPainter->end();
}

void CDC::Init()
{
    InstallFontSubstitutes();
    QPaintDevice* device = m_painter->device();
    if (device != nullptr) {
        // At least 1, because the resolution is a divisor in DPtoLP.
        m_dpiX = std::max(1, device->logicalDpiX());
        m_dpiY = std::max(1, device->logicalDpiY());
        m_deviceWidth = device->width();
        m_deviceHeight = device->height();
        m_printer = dynamic_cast<QPagedPaintDevice*>(device) != nullptr;
    }
    // Mapping is done in integers by DCMapping, so a transform left in the painter would apply a
    // second time.
    m_painter->resetTransform();
    m_painter->setRenderHint(QPainter::Antialiasing, false);
}

// Any other mode is ignored, and the return value is the mode in force before the call either way,
// so it does not show whether the new one was taken.
int CDC::SetMapMode(int mode)
{
    const int old = m_state.mapMode;
    if (mode == MM_TEXT || mode == MM_LOENGLISH)
        m_state.mapMode = mode;
    return old;
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    const CPoint old = m_state.windowOrg;
    m_state.windowOrg = CPoint{x, y};
    return old;
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    const CPoint old = m_state.viewportOrg;
    m_state.viewportOrg = CPoint{x, y};
    return old;
}

// MM_LOENGLISH counts hundredths of an inch with y upwards, hence the negated dpiY. At 96 dpi and
// zero origins (50, -100) becomes (48, 96). The window origin is taken off before scaling, in
// logical units; the viewport origin is added after it, in pixels.
void DCMapping::LPtoDP(POINT* points, int count) const
{
    for (int i = 0; i < count; ++i) {
        POINT& p = points[i];
        const int dx = p.x - windowOrg.x;
        const int dy = p.y - windowOrg.y;
        if (mapMode == MM_LOENGLISH) {
            p.x = MulDiv(dx, dpiX, 100) + viewportOrg.x;
            p.y = MulDiv(dy, -dpiY, 100) + viewportOrg.y;
        } else {
            p.x = dx + viewportOrg.x;
            p.y = dy + viewportOrg.y;
        }
    }
}

// The steps of LPtoDP undone in reverse order. Rounding makes the round trip inexact in
// MM_LOENGLISH: at 96 dpi logical 12 and 13 both land on pixel 12, which comes back as 13.
void DCMapping::DPtoLP(POINT* points, int count) const
{
    for (int i = 0; i < count; ++i) {
        POINT& p = points[i];
        const int dx = p.x - viewportOrg.x;
        const int dy = p.y - viewportOrg.y;
        if (mapMode == MM_LOENGLISH) {
            p.x = MulDiv(dx, 100, dpiX) + windowOrg.x;
            p.y = MulDiv(dy, 100, -dpiY) + windowOrg.y;
        } else {
            p.x = dx + windowOrg.x;
            p.y = dy + windowOrg.y;
        }
    }
}

void DCMapping::LPtoDP(RECT* rect) const
{
    // The corners are mapped one by one and not put in order. In MM_LOENGLISH a rectangle from y 0
    // to y 100 ends with bottom above top; ToDevice normalises for that reason.
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    LPtoDP(corners, 2);
    *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void DCMapping::DPtoLP(RECT* rect) const
{
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    DPtoLP(corners, 2);
    *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// A size has no place, so the origins play no part, and the scaled lengths come out without a sign
// even though the y axis is turned.
void DCMapping::LPtoDP(SIZE* size) const
{
    size->cx = ScaleX(size->cx);
    size->cy = ScaleY(size->cy);
}

void DCMapping::DPtoLP(SIZE* size) const
{
    size->cx = LengthToLogicalX(size->cx);
    size->cy = LengthToLogicalY(size->cy);
}

// Drops the sign only in MM_LOENGLISH; in MM_TEXT the length passes through unchanged, a negative
// one included.
int DCMapping::LengthToLogicalX(int device) const
{
    return mapMode == MM_LOENGLISH ? std::abs(MulDiv(device, 100, dpiX)) : device;
}

int DCMapping::LengthToLogicalY(int device) const
{
    return mapMode == MM_LOENGLISH ? std::abs(MulDiv(device, 100, dpiY)) : device;
}

// The other direction gives a magnitude in both modes, so a negative pen width or height cannot
// turn a shape over.
int DCMapping::ScaleX(int logical) const
{
    return mapMode == MM_LOENGLISH ? std::abs(MulDiv(logical, dpiX, 100)) : std::abs(logical);
}

int DCMapping::ScaleY(int logical) const
{
    return mapMode == MM_LOENGLISH ? std::abs(MulDiv(logical, dpiY, 100)) : std::abs(logical);
}

void CDC::LPtoDP(POINT* points, int count) const
{
    Mapping().LPtoDP(points, count);
}

void CDC::DPtoLP(POINT* points, int count) const
{
    Mapping().DPtoLP(points, count);
}

void CDC::LPtoDP(RECT* rect) const
{
    Mapping().LPtoDP(rect);
}

void CDC::DPtoLP(RECT* rect) const
{
    Mapping().DPtoLP(rect);
}

void CDC::LPtoDP(SIZE* size) const
{
    Mapping().LPtoDP(size);
}

void CDC::DPtoLP(SIZE* size) const
{
    Mapping().DPtoLP(size);
}

int CDC::ScaleX(int logical) const
{
    return Mapping().ScaleX(logical);
}

int CDC::ScaleY(int logical) const
{
    return Mapping().ScaleY(logical);
}

// Keeps the sign, unlike LengthToLogicalY, and does not turn the axis: heights stay positive in
// MM_LOENGLISH. At 96 dpi 48 pixels are 50 units.
int CDC::UnscaleY(int device) const
{
    return m_state.mapMode == MM_LOENGLISH ? MulDiv(device, 100, m_dpiY) : device;
}

// The sizes and resolutions are those Init read from the device. An index not listed gives 0.
int CDC::GetDeviceCaps(int index) const
{
    switch (index) {
    case LOGPIXELSX:
        return m_dpiX;
    case LOGPIXELSY:
        return m_dpiY;
    case HORZRES:
        return m_deviceWidth;
    case VERTRES:
        return m_deviceHeight;
    case TECHNOLOGY:
        return m_printer ? DT_RASPRINTER : DT_RASDISPLAY;
    default:
        return 0;
    }
}

// RECT excludes its right and bottom edges, while QRect::right() is the last column inside.
// Building from width and height keeps the same pixels: 0 to 10 gives columns 0 to 9. Drawing code
// below that uses right() or bottom() counts on this.
QRect CDC::ToDevice(const RECT& rect) const
{
    CRect device(rect);
    LPtoDP(&device);
    device.NormalizeRect();
    return QRect(device.left, device.top, device.Width(), device.Height());
}

int CDC::SaveDC()
{
    m_saved.push_back(m_state);
    return static_cast<int>(m_saved.size());
}

bool CDC::RestoreDC(int savedDC)
{
    // A negative number counts back from the newest: with 3 levels saved, -1 gives 3 - 1 + 1 = 3
    // and -3 gives 1. Zero and numbers beyond the stack are refused and change nothing.
    const int level = savedDC < 0 ? static_cast<int>(m_saved.size()) + savedDC + 1 : savedDC;
    if (level < 1 || level > static_cast<int>(m_saved.size()))
        return false;
    // Compared before m_state is overwritten; afterwards nothing would tell whether the painter is
    // out of step.
    const bool clipChanges = m_saved[level - 1].clip != m_state.clip;
    const bool ropChanges = m_saved[level - 1].rop2 != m_state.rop2;
    m_state = m_saved[level - 1];
    // The level restored is dropped along with those above it, so each can be restored once.
    m_saved.resize(level - 1);
    // The painter keeps the clip and raster operation of the state.
    if (clipChanges)
        ApplyClip();
    if (ropChanges)
        ApplyRop();
    return true;
}

// The previous pen is returned by value. Nothing reaches the painter here: the drawing calls build
// their QPen or colour from m_state.
CPen CDC::SelectObject(const CPen& pen)
{
    return std::exchange(m_state.pen, pen);
}

CBrush CDC::SelectObject(const CBrush& brush)
{
    return std::exchange(m_state.brush, brush);
}

CFont CDC::SelectObject(const CFont& font)
{
    return std::exchange(m_state.font, font);
}

COLORREF CDC::SetTextColor(COLORREF color)
{
    return std::exchange(m_state.textColor, color);
}

COLORREF CDC::SetBkColor(COLORREF color)
{
    return std::exchange(m_state.bkColor, color);
}

int CDC::SetBkMode(int mode)
{
    return std::exchange(m_state.bkMode, mode);
}

int CDC::SetROP2(int rop)
{
    const int old = std::exchange(m_state.rop2, rop);
    ApplyRop();
    return old;
}

uint32_t CDC::SetTextAlign(uint32_t align)
{
    return std::exchange(m_state.textAlign, align);
}

void CDC::ApplyRop()
{
    switch (m_state.rop2) {
    case R2_XORPEN:
        m_painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case R2_NOTXORPEN:
        m_painter->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        break;
    case R2_NOT:
        m_painter->setCompositionMode(QPainter::RasterOp_NotDestination);
        break;
    // R2_COPYPEN and any operation not listed paint the colour plainly.
    default:
        m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
}

void CDC::IntersectClipRect(const RECT& rect)
{
    // The clip is kept in device pixels, so a later change of map mode or origin does not move it.
    // Calls can only narrow it; SelectClipRgn or RestoreDC widens it again.
    const QRect device = ToDevice(rect);
    m_state.clip = m_state.clip ? m_state.clip->intersected(device) : device;
    ApplyClip();
}

void CDC::SelectClipRgn(std::nullptr_t)
{
    // Lifts only the clip of the state; a system clip stays in force through ApplyClip.
    m_state.clip.reset();
    ApplyClip();
}

CRect CDC::GetClipBox() const
{
    // Without a clip this is the whole device, and the system clip is not counted. In MM_LOENGLISH
    // the result has its bottom below its top in value, such as 0 and -100 for 96 rows at 96 dpi.
    const QRect device = m_state.clip.value_or(QRect(0, 0, m_deviceWidth, m_deviceHeight));
    CRect rect(device.left(), device.top(), device.left() + device.width(), device.top() + device.height());
    DPtoLP(&rect);
    return rect;
}

void CDC::SetSystemClip(const QRect& device)
{
    // Held outside m_state, so neither RestoreDC nor SelectClipRgn can undo it.
    m_systemClip = device;
    ApplyClip();
}

// Replaces the painter's clip by the state's clip cut to the system clip. Call it after a change
// to either, and after setting the painter's clip by hand, to bring the two back into step.
void CDC::ApplyClip()
{
    std::optional<QRect> clip = m_state.clip;
    if (m_systemClip)
        clip = clip ? clip->intersected(*m_systemClip) : *m_systemClip;
    if (clip)
        m_painter->setClipRect(*clip);
    else
        m_painter->setClipping(false);
}

CPoint CDC::MoveTo(int x, int y)
{
    return std::exchange(m_state.position, CPoint{x, y});
}

bool CDC::LineTo(int x, int y)
{
    POINT ends[2] = {m_state.position, {x, y}};
    LPtoDP(ends, 2);
    // The position moves even when the pen is null and nothing is drawn, so a chain of LineTo
    // calls stays connected.
    m_state.position = CPoint{x, y};
    const CPen& pen = m_state.pen;
    if (pen.GetStyle() == PS_NULL || ends[0] == ends[1])
        return true;
    // Stop one pixel short of the end point along the major axis.
    const int dx = ends[1].x - ends[0].x;
    const int dy = ends[1].y - ends[0].y;
    // From (0, 0) to (10, 5) the x axis leads: the drawn end is x 9, y 5 * 9 / 10 = 4.5. Leaving
    // out the last pixel lets the next segment start there without painting it twice, which would
    // show with an XOR pen.
    QPointF end(ends[1].x, ends[1].y);
    if (std::abs(dx) >= std::abs(dy))
        end = QPointF(ends[1].x - (dx > 0 ? 1 : -1), ends[0].y + (dx == 0 ? 0 : dy * (std::abs(dx) - 1.0) / std::abs(dx)));
    else
        end = QPointF(ends[0].x + dx * (std::abs(dy) - 1.0) / std::abs(dy), ends[1].y - (dy > 0 ? 1 : -1));
    if (pen.GetStyle() == PS_SOLID && pen.GetWidth() <= 1 && m_state.rop2 == R2_COPYPEN && (dx == 0 || dy == 0)) {
        // A one-pixel line along an axis covers the pixels from its start to
        // the one before its end: a filled rectangle, much cheaper.
        const QRectF span = QRectF(QPointF(ends[0].x, ends[0].y), end).normalized();
        // The span runs between pixel positions, so 1 is added to count both ends. From x 0 to 10
        // the end is 9 and the width 9 + 1 = 10; drawn from 10 to 0 the end is 1 and pixels 1 to
        // 10 are filled, again without the target.
        m_painter->fillRect(QRect(static_cast<int>(span.left()), static_cast<int>(span.top()),
                                  static_cast<int>(span.width()) + 1, static_cast<int>(span.height()) + 1),
                            ToQColor(pen.GetColor()));
        return true;
    }
    QPen qpen(ToQColor(pen.GetColor()));
    // Width 0 is QPainter's cosmetic pen, one device pixel whatever the scale. Wider pens are
    // logical lengths and are scaled.
    const int width = pen.GetWidth() <= 1 ? 0 : ScaleX(pen.GetWidth());
    qpen.setWidth(width);
    if (pen.GetStyle() == PS_DOT)
        qpen.setDashPattern({1, 1});
    else if (pen.GetStyle() == PS_DASH)
        qpen.setDashPattern({6, 2});
    m_painter->setPen(qpen);
    m_painter->drawLine(QPointF(ends[0].x, ends[0].y), end);
    return true;
}

bool CDC::Rectangle(const RECT& rect)
{
    const QRect device = ToDevice(rect);
    if (device.isEmpty())
        return true;
    // This short way holds only for plain copying: under another raster operation the inside would
    // be combined with the outline's colour instead of with what was there.
    if (!m_state.brush.IsNull() && m_state.pen.GetStyle() != PS_NULL && m_state.rop2 == R2_COPYPEN) {
        // Opaque colours copied: the outline's colour over the whole, the
        // brush's inside it, paint the same pixels as fill then outline.
        const int width = std::max(1, m_state.pen.GetWidth() <= 1 ? 1 : ScaleX(m_state.pen.GetWidth()));
        m_painter->fillRect(device, ToQColor(m_state.pen.GetColor()));
        const QRect inside = device.adjusted(width, width, -width, -width);
        // When the outline is as thick as the rectangle allows, no inside is left: a 2 by 2 box
        // with width 1 shrinks to nothing and stays all outline.
        if (inside.isValid())
            m_painter->fillRect(inside, ToQColor(m_state.brush.GetColor()));
        return true;
    }
    if (!m_state.brush.IsNull())
        m_painter->fillRect(device, ToQColor(m_state.brush.GetColor()));
    if (m_state.pen.GetStyle() != PS_NULL) {
        const int width = std::max(1, m_state.pen.GetWidth() <= 1 ? 1 : ScaleX(m_state.pen.GetWidth()));
        const QColor color = ToQColor(m_state.pen.GetColor());
        // The outline lies inside the rectangle's right and bottom edges.
        m_painter->fillRect(QRect(device.left(), device.top(), device.width(), width), color);
        // bottom() is the last row inside, hence the + 1: for rows 0 to 4 and width 2 the strip
        // starts at 4 - 2 + 1 = 3 and covers rows 3 and 4.
        m_painter->fillRect(QRect(device.left(), device.bottom() - width + 1, device.width(), width), color);
        m_painter->fillRect(QRect(device.left(), device.top(), width, device.height()), color);
        m_painter->fillRect(QRect(device.right() - width + 1, device.top(), width, device.height()), color);
    }
    return true;
}

void CDC::FillRect(const RECT& rect, const CBrush& brush)
{
    // A null brush paints nothing; GetColor is not asked for a colour then.
    if (brush.IsNull())
        return;
    m_painter->fillRect(ToDevice(rect), ToQColor(brush.GetColor()));
}

void CDC::FillSolidRect(const RECT& rect, COLORREF color)
{
    // Like GDI, this paints with the background colour set to color.
    m_state.bkColor = color;
    // The fill copies its colour even while an XOR operation is set. The mode is put back
    // afterwards because ApplyRop runs only when rop2 changes and would not repair it.
    const QPainter::CompositionMode mode = m_painter->compositionMode();
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->fillRect(ToDevice(rect), ToQColor(color));
    m_painter->setCompositionMode(mode);
}

// The frame is one device pixel thick in any map mode and ignores the selected pen. It lies inside
// the rectangle, as bottom() and right() are the last row and column inside.
void CDC::FrameRect(const RECT& rect, const CBrush& brush)
{
    const QRect d = ToDevice(rect);
    if (d.isEmpty() || brush.IsNull())
        return;
    const QColor color = ToQColor(brush.GetColor());
    m_painter->fillRect(QRect(d.left(), d.top(), d.width(), 1), color);
    m_painter->fillRect(QRect(d.left(), d.bottom(), d.width(), 1), color);
    m_painter->fillRect(QRect(d.left(), d.top(), 1, d.height()), color);
    m_painter->fillRect(QRect(d.right(), d.top(), 1, d.height()), color);
}

void CDC::InvertRect(const RECT& rect)
{
    const QPainter::CompositionMode mode = m_painter->compositionMode();
    // The result depends on the destination alone, so the black is only a placeholder. Inverting
    // the same rectangle twice brings the pixels back.
    m_painter->setCompositionMode(QPainter::RasterOp_NotDestination);
    m_painter->fillRect(ToDevice(rect), Qt::black);
    m_painter->setCompositionMode(mode);
}

void CDC::DrawFocusRect(const RECT& rect)
{
    const QRect d = ToDevice(rect);
    if (d.isEmpty())
        return;
    const QPainter::CompositionMode mode = m_painter->compositionMode();
    // XOR with white flips a pixel, so a second call with the same rectangle takes the frame away
    // again. That needs each dot to be hit once per call.
    m_painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // Every other pixel of the frame, starting at the top-left corner.
    auto dot = [&](int x, int y) {
        // The pattern is counted from the rectangle's own corner, so the same rectangle always
        // gets the same dots, wherever a repaint starts.
        if (((x - d.left()) + (y - d.top())) % 2 == 0)
            m_painter->fillRect(QRect(x, y, 1, 1), Qt::white);
    };
    for (int x = d.left(); x <= d.right(); ++x) {
        dot(x, d.top());
        // In a frame one row high top and bottom are the same pixels; drawing both would flip them
        // back.
        if (d.bottom() != d.top())
            dot(x, d.bottom());
    }
    // Starts below the top row and stops above the bottom one: the corners were done by the loop
    // before.
    for (int y = d.top() + 1; y < d.bottom(); ++y) {
        dot(d.left(), y);
        if (d.right() != d.left())
            dot(d.right(), y);
    }
    m_painter->setCompositionMode(mode);
}

bool CDC::PatBlt(int x, int y, int width, int height, uint32_t rop)
{
    // Negative widths or heights are put in order by ToDevice, so the rectangle may extend to
    // either side of (x, y).
    const QRect d = ToDevice(RECT{x, y, x + width, y + height});
    const QPainter::CompositionMode mode = m_painter->compositionMode();
    bool done = true;
    switch (rop) {
    case DSTINVERT:
        m_painter->setCompositionMode(QPainter::RasterOp_NotDestination);
        m_painter->fillRect(d, Qt::black);
        break;
    case PATINVERT:
        m_painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        m_painter->fillRect(d, ToQColor(m_state.brush.GetColor()));
        break;
    case PATCOPY:
        m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_painter->fillRect(d, ToQColor(m_state.brush.GetColor()));
        break;
    default:
        // An operation not listed paints nothing and returns false.
        done = false;
        break;
    }
    m_painter->setCompositionMode(mode);
    return done;
}

QFont CDC::GetQFont() const
{
    return CachedFont().font;
}

// Fonts are kept with the newest use first, by LOGFONT and map mode, since the mode changes the
// pixel size. Moving an entry by splice keeps references to it valid. A reference lasts until
// enough other fonts have been asked for to push its entry off the end, so do not hold one across
// changes of font.
CDC::FontCache& CDC::CachedFont() const
{
    const LOGFONT& selected = m_state.font.GetLogFont();
    const auto matches = [&](const FontCache& cache) {
        return cache.mapMode == m_state.mapMode && cache.logFont == selected;
    };
    if (!m_fontCaches.empty() && matches(m_fontCaches.front()))
        return m_fontCaches.front();
    const auto found = std::find_if(m_fontCaches.begin(), m_fontCaches.end(), matches);
    if (found != m_fontCaches.end()) {
        m_fontCaches.splice(m_fontCaches.begin(), m_fontCaches, found);
        return m_fontCaches.front();
    }
    const QFont font = MakeQFont();
    // The metrics are made for the painter's device, so they follow its resolution, not the
    // screen's.
    FontCache& made = m_fontCaches.emplace_front(FontCache{selected, m_state.mapMode, font,
                                                           QFontMetrics(font, m_painter->device()), {}, std::nullopt,
                                                           0, 0, 0, {}});
    made.ascent = made.metrics.ascent();
    made.descent = made.metrics.descent();
    if (m_fontCaches.size() > kFontsKept)
        m_fontCaches.pop_back();
    return made;
}

QFont CDC::MakeQFont() const
{
    const LOGFONT& lf = m_state.font.GetLogFont();
    QFont font(QString::fromStdString(std::string(lf.FaceName())));
    if (lf.FaceName().empty())
        font.setFamily(QStringLiteral("Liberation Sans"));
    font.setStyleStrategy(QFont::PreferMatch);
    font.setHintingPreference(QFont::PreferFullHinting);
    // Any height is drawn: beyond the bound negating or scaling it would wrap,
    // and the font engine's metrics of larger pixel sizes overflow.
    constexpr int32_t kMaxDrawnHeight = 0x7FFF;
    constexpr int kMaxPixelSize = 4096;
    const int32_t height = std::clamp(lf.lfHeight, -kMaxDrawnHeight, kMaxDrawnHeight);
    int pixels = 0;
    if (height < 0) {
        pixels = ScaleY(-height);  // the character height
    } else if (height > 0) {
        // The cell height: scale the em so that ascent plus descent fit it.
        const int64_t cell = ScaleY(height);
        // The ratio of cell to em is read from the face at 100 pixels. If ascent plus descent is
        // 112 there, a cell of 20 gives 20 * 100 / 112 = 17 pixels; rounding down keeps the line
        // within the cell.
        QFont probe = font;
        probe.setPixelSize(100);
        const QFontMetrics metrics(probe);
        pixels = static_cast<int>(
            std::clamp<int64_t>(cell * 100 / std::max(1, metrics.ascent() + metrics.descent()), 1, kMaxPixelSize));
    } else {
        // Height 0 asks for a default: the GUI font's height, scaled by the map mode like any
        // other.
        pixels = ScaleY(-DefaultGuiFont().lfHeight);
    }
    // setPixelSize needs a value above 0, while a small height in MM_LOENGLISH can scale to 0.
    font.setPixelSize(std::clamp(pixels, 1, kMaxPixelSize));
    // Weight 0 leaves the font's own default weight in place.
    if (lf.lfWeight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight, 1, 1000)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    return font;
}

CSize CDC::GetTextExtent(const std::string& text) const
{
    return GetTextExtent(QString::fromStdString(text));
}

// widths[i] becomes the width of the first i UTF-16 units, so there is one entry more than units:
// advances 6 and 7 give 0, 6, 13. Characters are measured one at a time, without kerning, so the
// last entry can differ from TextAdvance of the whole text.
void CDC::GetPrefixWidths(const QString& text, std::vector<double>& widths) const
{
    FontCache& cache = CachedFont();
    // -1 marks a character not measured yet; an advance of 0 is a valid result and must not be
    // measured again.
    if (cache.asciiAdvances.empty())
        cache.asciiAdvances.assign(128, -1.0);
    // Made only for a character not measured before: most texts are ASCII
    // whose advances are kept, and making metrics resolves the font.
    std::optional<QFontMetricsF> metrics;
    const auto measure = [&]() -> const QFontMetricsF& {
        if (!metrics)
            metrics.emplace(cache.font, m_painter->device());
        return *metrics;
    };
    widths.assign(static_cast<size_t>(text.size()) + 1, 0.0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        double advance = 0;
        if (c.unicode() < 128) {
            double& known = cache.asciiAdvances[c.unicode()];
            if (known < 0)
                known = measure().horizontalAdvance(c);
            advance = known;
        } else if (!c.isLowSurrogate()) {
            // The high half of a surrogate pair carries the advance of the whole character and the
            // low half adds nothing, so the position between the two equals the one after them.
            const bool pair = c.isHighSurrogate() && i + 1 < text.size();
            advance = measure().horizontalAdvance(text.mid(i, pair ? 2 : 1));
        }
        widths[static_cast<size_t>(i) + 1] = widths[static_cast<size_t>(i)] + advance;
    }
}

int CDC::TextAdvance(const QString& text) const
{
    FontCache& cache = CachedFont();
    // Short texts repeat (day numbers, hours, headings); long ones seldom.
    constexpr qsizetype kLongestKept = 64;
    // When full the map is emptied as a whole; no order of use is kept, and the texts still in use
    // come back at the cost of one measurement each.
    constexpr qsizetype kKept = 4096;
    if (text.size() > kLongestKept)
        return cache.metrics.horizontalAdvance(text);
    const auto known = cache.advances.constFind(text);
    if (known != cache.advances.cend())
        return *known;
    if (cache.advances.size() >= kKept)
        cache.advances.clear();
    // A text shaped in this font before carries its advance: a context made
    // for one paint need not measure again what an earlier one drew.
    std::optional<int> shapedAdvance;
    // The memo belongs to the application's thread, so it is read only when CanDrawShaped allows
    // it.
    if (CanDrawShaped()) {
        if (const ShapedTextMemo::FontTexts* font = TheShapedTextMemo().Find(ShapedSerial(cache))) {
            const auto kept = font->texts.constFind(text);
            if (kept != font->texts.cend())
                shapedAdvance = (*kept)->advance;
        }
    }
    const int advance = shapedAdvance ? *shapedAdvance : cache.metrics.horizontalAdvance(text);
    cache.advances.insert(text, advance);
    return advance;
}

// Measured in device pixels, then turned into logical lengths: at 96 dpi in MM_LOENGLISH an
// advance of 48 gives 50. The height is that of one line whatever the text holds.
CSize CDC::GetTextExtent(const QString& text) const
{
    const FontCache& cache = CachedFont();
    CSize size{TextAdvance(text), cache.ascent + cache.descent};
    DPtoLP(&size);
    return size;
}

bool CDC::GetTextMetrics(TEXTMETRIC* tm) const
{
    FontCache& cache = CachedFont();
    // The values are in logical units, yet can be kept with the font, since the map mode is part
    // of the cache's key and the resolution is that of this context.
    if (cache.textMetrics) {
        *tm = *cache.textMetrics;
        return true;
    }
    const QFont& font = cache.font;
    const QFontMetrics& metrics = cache.metrics;
    const int height = metrics.ascent() + metrics.descent();
    tm->tmAscent = UnscaleY(metrics.ascent());
    tm->tmDescent = UnscaleY(metrics.descent());
    tm->tmHeight = UnscaleY(height);
    // What the cell has beyond the em; never negative, even for a face whose ascent and descent
    // fall short of its pixel size.
    tm->tmInternalLeading = UnscaleY(std::max(0, height - font.pixelSize()));
    tm->tmExternalLeading = UnscaleY(std::max(0, metrics.leading()));
    // Widths are horizontal lengths: both go through the x scale.
    CSize average{metrics.averageCharWidth(), 0};
    CSize widest{metrics.maxWidth(), 0};
    DPtoLP(&average);
    DPtoLP(&widest);
    tm->tmAveCharWidth = average.cx;
    tm->tmMaxCharWidth = widest.cx;
    cache.textMetrics = *tm;
    return true;
}

void CDC::UseTextPen()
{
    // Glyphs take the pen's colour (the other drawing sets its own pen).
    const QColor color = ToQColor(m_state.textColor);
    const QPen& pen = m_painter->pen();
    // The pen is compared before it is set, so a series of texts in one colour sets it once. Style
    // and brush are compared too, because LineTo may have left a dashed pen of the same colour.
    if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern || pen.color() != color)
        m_painter->setPen(color);
}

void CDC::DrawTextLine(const QString& text, int left, int baseline, const QFont& font, const QPoint& pivot)
{
    // Turned text: the painter turns about the reference point, and the
    // line is drawn where it would stand upright relative to that point.
    const int escapement = m_state.font.GetLogFont().lfEscapement % 3600;
    // Escapement is in tenths of a degree, counter-clockwise, while rotate turns clockwise: 900
    // becomes -90 and the text reads upwards. Whole turns were removed by the remainder. The two
    // translations keep pivot in place; without them the text would turn about the device's
    // corner.
    if (escapement != 0) {
        m_painter->save();
        m_painter->translate(pivot);
        m_painter->rotate(-escapement / 10.0);
        m_painter->translate(-pivot);
    }
    // Filled after the rotation is set, so the background turns with its text.
    if (m_state.bkMode == OPAQUE) {
        const QFontMetrics& metrics = CachedFont().metrics;
        const QRect cell(left, baseline - metrics.ascent(), TextAdvance(text), metrics.ascent() + metrics.descent());
        m_painter->fillRect(cell, ToQColor(m_state.bkColor));
    }
    m_painter->setFont(font);
    UseTextPen();
    m_painter->drawText(QPoint(left, baseline), text);
    if (escapement != 0)
        m_painter->restore();
}

// An empty result means "draw as plain text"; callers test IsShaped and then measure by
// TextAdvance. Turned text is refused because the glyph runs are drawn upright.
CShapedText CDC::KeptTextLine(const QString& text) const
{
    // Asked first: on a printer ShapeText would make a plain copy of every text.
    if (CanDrawShaped() && m_state.font.GetLogFont().lfEscapement % 3600 == 0) {
        CShapedText shaped = ShapeText(text);
        if (shaped.IsShaped() && shaped.m_data->fontSerial == ShapedSerial())
            return shaped;
    }
    return {};
}

void CDC::DrawKeptTextLine(const QString& text, const CShapedText& kept, int left, int baseline, const QFont& font,
                           const QPoint& pivot)
{
    if (!kept.IsShaped()) {
        DrawTextLine(text, left, baseline, font, pivot);
        return;
    }
    // From here font and pivot are not needed: the runs carry their own font and are never turned.
    // The background takes the kept advance, so nothing is measured.
    const CShapedText::Data* data = kept.m_data.get();
    if (m_state.bkMode == OPAQUE) {
        const FontCache& cache = CachedFont();
        m_painter->fillRect(QRect(left, baseline - cache.ascent, data->advance, cache.ascent + cache.descent),
                            ToQColor(m_state.bkColor));
    }
    UseTextPen();
    for (const QGlyphRun& run : data->runs)
        m_painter->drawGlyphRun(QPointF(left, baseline), run);
}

bool CDC::TextOut(int x, int y, const std::string& text)
{
    return ExtTextOut(x, y, 0, nullptr, text);
}

bool CDC::ExtTextOut(int x, int y, uint32_t options, const RECT* rect, const std::string& text)
{
    return ExtTextOut(x, y, options, rect, QString::fromStdString(text));
}

bool CDC::ExtTextOut(int x, int y, uint32_t options, const RECT* rect, const QString& qtext)
{
    const QFont& font = CachedFont().font;
    const QFontMetrics& metrics = CachedFont().metrics;
    POINT origin{x, y};
    LPtoDP(&origin, 1);
    const CShapedText kept = KeptTextLine(qtext);
    // Measured only when the alignment calls for it; left-aligned text never pays for it.
    const auto advance = [&] { return kept.IsShaped() ? kept.m_data->advance : TextAdvance(qtext); };
    int left = origin.x;
    // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the full masks
    // are compared first. Testing the single bit first would take centred text for right-aligned.
    if ((m_state.textAlign & TA_CENTER) == TA_CENTER)
        left -= advance() / 2;
    else if (m_state.textAlign & TA_RIGHT)
        left -= advance();
    int baseline = origin.y + metrics.ascent();
    if ((m_state.textAlign & TA_BASELINE) == TA_BASELINE)
        baseline = origin.y;
    else if (m_state.textAlign & TA_BOTTOM)
        baseline = origin.y - metrics.descent();

    // Only a clipped text needs the painter's state kept around it.
    const bool clipped = rect != nullptr && (options & ETO_CLIPPED) != 0;
    if (clipped)
        m_painter->save();
    if (rect != nullptr) {
        // The opaque box is filled before its own clip is set and before the text, which would
        // otherwise be painted over.
        const QRect box = ToDevice(*rect);
        if (options & ETO_OPAQUE)
            m_painter->fillRect(box, ToQColor(m_state.bkColor));
        if (clipped)
            m_painter->setClipRect(box, m_painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    DrawKeptTextLine(qtext, kept, left, baseline, font, QPoint(origin.x, origin.y));
    if (clipped)
        m_painter->restore();
    return true;
}

// False also for a plain copy, which still holds its text: Text() works on both kinds.
bool CShapedText::IsShaped() const
{
    return m_data != nullptr && !m_data->runs.isEmpty();
}

const QString& CShapedText::Text() const
{
    static const QString none;
    return m_data != nullptr ? m_data->text : none;
}

// The engine is null while the painter is not active. Other engines, such as a printer's, and
// other threads are kept away from the shared memo and from the kept stretched images.
bool CDC::IsRasterOnAppThread() const
{
    const QPaintEngine* engine = m_painter->paintEngine();
    return engine != nullptr && engine->type() == QPaintEngine::Raster && OnApplicationThread();
}

// A right-to-left painter would lay out neutral characters differently from ShapeLine, which
// always works left to right.
bool CDC::CanDrawShaped() const
{
    return IsRasterOnAppThread() && m_painter->layoutDirection() != Qt::RightToLeft;
}

uint64_t CDC::ShapedSerial() const
{
    return ShapedSerial(CachedFont());
}

// Gives the memo's number for this font, adding an entry when there is none. Contexts with the
// same resolved font and resolution share the number, which is how a text shaped in one paint can
// be drawn by the context of the next.
uint64_t CDC::ShapedSerial(FontCache& cache) const
{
    ShapedTextMemo& memo = TheShapedTextMemo();
    // The number held by the cache may be from before ShapeText emptied the memo, so it counts
    // only while the memo still knows it.
    if (cache.shapedSerial != 0 && memo.Find(cache.shapedSerial) != nullptr)
        return cache.shapedSerial;
    // Shaped as drawText shapes: in the painter's font, resolved for the device.
    const QFont before = m_painter->font();
    // The font is set and read back because the painter resolves it for its device; the painter's
    // own font is then restored, so asking leaves no trace.
    m_painter->setFont(cache.font);
    const QFont resolved = m_painter->font();
    m_painter->setFont(before);
    auto entry = std::find_if(memo.fonts.begin(), memo.fonts.end(), [&](const ShapedTextMemo::FontTexts& each) {
        return each.dpiX == m_dpiX && each.dpiY == m_dpiY && each.font == resolved;
    });
    if (entry == memo.fonts.end()) {
        memo.fonts.push_back(ShapedTextMemo::FontTexts{resolved, m_dpiX, m_dpiY, ++memo.lastSerial, {}});
        // push_back may have moved the vector, so the iterator is taken anew.
        entry = memo.fonts.end() - 1;
    }
    cache.shapedSerial = entry->serial;
    return cache.shapedSerial;
}

CShapedText CDC::ShapeText(const QString& text) const
{
    CShapedText shaped;
    FontCache& cache = CachedFont();
    const QFont& font = cache.font;
    if (text.isEmpty() || !CanDrawShaped() || font.underline() || font.strikeOut() || font.overline() ||
        !IsPlainLine(text)) {
        // The plain copy keeps the text so that the shaped ExtTextOut can hand it to the ordinary
        // one.
        auto plain = std::make_shared<CShapedText::Data>();
        plain->text = text;
        shaped.m_data = std::move(plain);
        return shaped;
    }
    ShapedTextMemo& memo = TheShapedTextMemo();
    // Must come before ShapedSerial, which makes the font's entry afresh under a new number.
    // CShapedText values from before keep their data but no longer match, and are drawn as plain
    // text until shaped again.
    if (memo.count >= ShapedTextMemo::kLimit) {
        memo.fonts.clear();
        memo.count = 0;
    }
    // Find cannot fail here: ShapedSerial has just returned the number of an entry in the memo.
    ShapedTextMemo::FontTexts& entry = *memo.Find(ShapedSerial(cache));
    auto& known = entry.texts[text];
    // The lookup put in a null pointer for a new text, which marks it as still to be shaped.
    if (known == nullptr) {
        known = ShapeLine(text, entry.font, entry.serial, m_painter->device(), m_dpiX, m_dpiY,
                          cache.metrics.horizontalAdvance(text));
        ++memo.count;
    }
    shaped.m_data = known;
    return shaped;
}

bool CDC::ExtTextOut(int x, int y, uint32_t options, const RECT* rect, const CShapedText& text)
{
    const CShapedText::Data* data = text.m_data.get();
    // Whatever the short way cannot draw goes to the ordinary call, which handles alignment and
    // turning. With no data the text is empty, yet an opaque rectangle is still filled there.
    if (data == nullptr || data->runs.isEmpty() || (m_state.textAlign & (TA_CENTER | TA_RIGHT)) != 0 ||
        m_state.font.GetLogFont().lfEscapement % 3600 != 0 ||
        data->dpiX != m_dpiX || data->dpiY != m_dpiY || !CanDrawShaped())
        return ExtTextOut(x, y, options, rect, text.Text());
    FontCache& cache = CachedFont();
    // Another font has been selected since the text was shaped, or the memo was emptied; the old
    // glyphs would not match the metrics used for the baseline.
    if (data->fontSerial != ShapedSerial(cache))
        return ExtTextOut(x, y, options, rect, data->text);
    POINT origin{x, y};
    LPtoDP(&origin, 1);
    const int left = origin.x;
    int baseline = origin.y + cache.ascent;
    if ((m_state.textAlign & TA_BASELINE) == TA_BASELINE)
        baseline = origin.y;
    else if (m_state.textAlign & TA_BOTTOM)
        baseline = origin.y - cache.descent;
    const QRect cell(left, baseline - cache.ascent, data->advance, cache.ascent + cache.descent);

    // Clipping costs more than the glyphs: only text that reaches past the
    // rectangle is clipped.
    bool clipped = false;
    if (rect != nullptr) {
        const QRect box = ToDevice(*rect);
        if (options & ETO_OPAQUE)
            m_painter->fillRect(box, ToQColor(m_state.bkColor));
        // All the pixels this call may touch: the ink, and in opaque mode the background cell as
        // well.
        QRect reach = data->ink.translated(left, baseline);
        if (m_state.bkMode == OPAQUE)
            reach |= cell;
        if ((options & ETO_CLIPPED) && !box.contains(reach)) {
            // The same clip that ApplyClip sets, worked out here because the text's clip has to
            // lie within it.
            std::optional<QRect> current = m_state.clip;
            if (m_systemClip)
                current = current ? current->intersected(*m_systemClip) : *m_systemClip;
            const QRect within = current ? box.intersected(*current) : box;
            // The painter is not clipped to the box yet, so the cell is cut by hand.
            if (m_state.bkMode == OPAQUE)
                m_painter->fillRect(cell.intersected(within), ToQColor(m_state.bkColor));
            UseTextPen();
            // When it succeeds the painter's clip was never changed and there is nothing to put
            // back.
            if (DrawGlyphsClipped(*data, QPoint(left, baseline), within, reach))
                return true;
            // Replaces the clip outright, which is right only because within already includes the
            // current one; ApplyClip puts that back after the glyphs.
            m_painter->setClipRect(within);
            clipped = true;
        }
    }
    // Skipped for clipped text, whose background was filled above.
    if (m_state.bkMode == OPAQUE && !clipped)
        m_painter->fillRect(cell, ToQColor(m_state.bkColor));
    UseTextPen();
    const QPointF at(left, baseline);
    for (const QGlyphRun& run : data->runs)
        m_painter->drawGlyphRun(at, run);
    if (clipped)
        ApplyClip();
    return true;
}

// Qt's raster engine cuts glyphs to a clip rectangle through a table of
// spans as tall as the device, built afresh for each new clip: on a tall
// image that costs many times the glyphs themselves (twice for each cut
// text, its clip and the one put back). A small image of the same format
// holds the pixels under the cut rows while the glyphs are drawn on it
// through the same clip, at the same offsets, so that each pixel blends as
// it would have on the device.
struct CDC::GlyphScratch {
    QImage image;
    QPainter painter;  // after the image: ends before the image goes
};

// Copies the affected pixels into the scratch image, draws the glyphs there and copies them back.
// True means done, also when nothing was visible; false is returned only before the device is
// touched, so the caller can draw the usual way without painting twice.
bool CDC::DrawGlyphsClipped(const CShapedText::Data& data, const QPoint& at, const QRect& clip, const QRect& reach)
{
    // Qt's raster engine draws into an image whatever the painter was begun
    // on (an image, a pixmap, a window's backing store); a widget's painter
    // is translated to the widget's place and cut to its paint region there.
    QPaintEngine* engine = m_painter->paintEngine();
    QPaintDevice* device = engine != nullptr ? engine->paintDevice() : nullptr;
    if (device == nullptr || engine->type() != QPaintEngine::Raster || device->devType() != QInternal::Image)
        return false;
    auto* target = static_cast<QImage*>(device);
    const QImage::Format format = target->format();
    const QTransform& transform = m_painter->deviceTransform();
    const QRegion& system = engine->systemClip();
    // The copying is plain only for 4-byte pixels, whole-pixel shifts and one system rectangle;
    // anything else goes the usual way. The last test compares the painter's clipping with the
    // clips known here: if someone clipped the painter directly, clip would not include it and
    // text could spill out.
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) ||
        transform.type() > QTransform::TxTranslate || transform.dx() != std::trunc(transform.dx()) ||
        transform.dy() != std::trunc(transform.dy()) || system.rectCount() > 1 ||
        m_painter->compositionMode() != QPainter::CompositionMode_SourceOver || m_painter->opacity() != 1.0 ||
        m_painter->backgroundMode() != Qt::TransparentMode ||
        m_painter->hasClipping() != (m_state.clip.has_value() || m_systemClip.has_value()))
        return false;
    // Moves logical painter positions to pixels of the target image, which differ when a widget is
    // painted into its window's image.
    const QPoint offset(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()));
    // The clip's whole width, so that each glyph's row is cut where the clip
    // cuts it; only the rows the glyphs may touch.
    QRect within = clip.translated(offset).intersected(target->rect());
    if (!system.isEmpty())
        within &= system.boundingRect();
    const QRect reached = reach.translated(offset);
    // A clip over rows 10 to 24 and ink over rows 8 to 30 leave rows 10 to 24, 15 in all, to copy.
    // No overlap means that nothing would show.
    const int top = std::max(within.top(), reached.top());
    const int bottom = std::min(within.bottom(), reached.bottom());
    if (within.isEmpty() || bottom < top)
        return true;
    const QRect part(within.left(), top, within.width(), bottom - top + 1);

    GlyphScratch* scratch = m_glyphScratch.get();
    if (scratch == nullptr || scratch->image.format() != format || scratch->image.width() < part.width() ||
        scratch->image.height() < part.height() || scratch->image.colorSpace() != target->colorSpace() ||
        scratch->image.dotsPerMeterX() != target->dotsPerMeterX() ||
        scratch->image.dotsPerMeterY() != target->dotsPerMeterY()) {
        // Takes the larger of old and new in each direction, so wide and tall texts in turn do not
        // remake the image each time.
        const QSize size(std::max({part.width(), 64, scratch != nullptr ? scratch->image.width() : 0}),
                         std::max({part.height(), 32, scratch != nullptr ? scratch->image.height() : 0}));
        // The old image goes first. If making the new one fails, the member stays empty and the
        // next call tries again.
        m_glyphScratch.reset();
        auto made = std::make_unique<GlyphScratch>();
        made->image = QImage(size, format);
        if (made->image.isNull())
            return false;
        made->image.setColorSpace(target->colorSpace());
        made->image.setDotsPerMeterX(target->dotsPerMeterX());
        made->image.setDotsPerMeterY(target->dotsPerMeterY());
        if (!made->painter.begin(&made->image))
            return false;
        m_glyphScratch = std::move(made);
        scratch = m_glyphScratch.get();
    }
    QPainter& painter = scratch->painter;
    if (painter.pen() != m_painter->pen())
        painter.setPen(m_painter->pen());
    // Setting hints only adds them, so those left from the last text are switched off first.
    if (painter.renderHints() != m_painter->renderHints()) {
        painter.setRenderHints(painter.renderHints(), false);
        painter.setRenderHints(m_painter->renderHints());
    }
    // Written in place, as the device's own painter writes: no copy of the
    // image is made while its painter is active.
    uchar* const device0 = const_cast<uchar*>(target->constBits());
    uchar* const own0 = const_cast<uchar*>(scratch->image.constBits());
    const qsizetype deviceLine = target->bytesPerLine();
    const qsizetype ownLine = scratch->image.bytesPerLine();
    // Both formats accepted above use 4 bytes a pixel. The lines of the two images differ in
    // length, so rows are copied one by one.
    const auto rowBytes = static_cast<size_t>(part.width()) * 4;
    const auto deviceRow = [&](int row) { return device0 + (part.top() + row) * deviceLine + part.left() * 4; };
    for (int row = 0; row < part.height(); ++row)
        std::memcpy(own0 + row * ownLine, deviceRow(row), rowBytes);
    // The scratch image may be larger than the part copied; beyond this rectangle lie pixels of
    // earlier texts.
    painter.setClipRect(QRect(QPoint(0, 0), part.size()));
    // The same point seen from the part's corner: a baseline start at (30, 20) with the part at
    // (20, 10) becomes (10, 10).
    const QPointF from(at.x() + offset.x() - part.left(), at.y() + offset.y() - part.top());
    for (const QGlyphRun& run : data.runs)
        painter.drawGlyphRun(from, run);
    for (int row = 0; row < part.height(); ++row)
        std::memcpy(deviceRow(row), own0 + row * ownLine, rowBytes);
    return true;
}

// Splits the text into lines, shortens them where asked, then either measures or places and draws
// them, all in device pixels. The return value is the logical height of the lines, whether or not
// the box shows them all.
int CDC::DrawText(const std::string& text, RECT& rect, uint32_t format)
{
    const QFont& font = CachedFont().font;
    const QFontMetrics& metrics = CachedFont().metrics;
    QString body = QString::fromStdString(text);
    // Mnemonic marks are taken out before anything is measured, so widths and breaks are those of
    // the text shown.
    if (!(format & DT_NOPREFIX))
        body = StripPrefix(body);
    const QRect box = ToDevice(rect);
    const int lineHeight = metrics.ascent() + metrics.descent();

    QStringList lines;
    if (format & DT_SINGLELINE) {
        // The pair goes first, as one blank; replacing the line feeds alone would leave a carriage
        // return before each blank.
        body.replace(QLatin1String("\r\n"), QLatin1String(" "));
        body.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << body;
    } else {
        lines = TextLines(body, metrics, box.width(), (format & DT_WORDBREAK) != 0);
    }
    if ((format & DT_EDITCONTROL) && !(format & DT_CALCRECT) && !(format & DT_SINGLELINE) && lineHeight > 0) {
        // Whole lines only; the last one shown says that more follows.
        const qsizetype fit = std::max(0, box.height() / lineHeight);
        // A box 50 high with lines of 14 takes 50 / 14 = 3 lines. With an ellipsis format the
        // third ends in dots even if it would fit, since it stands for what was left out.
        if (lines.size() > fit) {
            lines = lines.mid(0, fit);
            if (!lines.isEmpty() && (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)))
                lines.back() = EllipsizeCut(lines.back(), metrics, box.width());
        }
    }
    // A line given its dots above comes through this unchanged.
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        for (QString& line : lines)
            line = Ellipsize(line, metrics, box.width());
    }
    const int height = lineHeight * static_cast<int>(lines.size());

    // Nothing is drawn; only right and bottom of rect are written, so left and top must be set by
    // the caller.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, TextAdvance(line));
        // Device corners measured from the box's top-left, then back.
        POINT corners[2] = {{box.left(), box.top()}, {box.left(), box.top() + height}};
        // Wrapped text keeps the width it was given unless a single word is wider; the other
        // formats shrink or grow to the widest line.
        if ((format & DT_SINGLELINE) || !(format & DT_WORDBREAK) || widest > box.width())
            corners[1].x = box.left() + widest;
        else
            corners[1].x = box.left() + box.width();
        DPtoLP(corners, 2);
        rect.right = corners[1].x;
        rect.bottom = corners[1].y;
        return std::abs(UnscaleY(height));
    }

    int top = box.top();
    // Vertical alignment is for single lines only; others start at the top. A line of 13 in a box
    // of 20 starts (20 - 13) / 2 = 3 pixels down, and one taller than the box starts above it.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = box.top() + (box.height() - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = box.top() + box.height() - lineHeight;
    }
    // The lines placed first: clipping costs more than the glyphs, so the box
    // clips only when a line may reach past it.
    struct Placed {
        CShapedText kept;
        int left = 0;
        int top = 0;
    };
    // Runs parallel to lines: entry i belongs to line i in the drawing loop.
    std::vector<Placed> placed;
    placed.reserve(static_cast<size_t>(lines.size()));
    bool reachesOut = false;
    for (const QString& line : lines) {
        // A kept line knows its advance: it is not measured again.
        CShapedText kept = KeptTextLine(line);
        int left = box.left();
        if (format & (DT_CENTER | DT_RIGHT)) {
            const int width = kept.IsShaped() ? kept.m_data->advance : TextAdvance(line);
            // In a box 100 wide a line of 40 starts at 30 when centred and at 60 when
            // right-aligned; centring wins if both are set.
            left = format & DT_CENTER ? box.left() + (box.width() - width) / 2 : box.left() + box.width() - width;
        }
        if (kept.IsShaped()) {
            QRect reach = kept.m_data->ink.translated(left, top + metrics.ascent());
            if (m_state.bkMode == OPAQUE)
                reach |= QRect(left, top, kept.m_data->advance, metrics.ascent() + metrics.descent());
            reachesOut = reachesOut || !box.contains(reach);
        } else {
            // A plain line has no known ink, so it is taken to reach out and the box clips.
            reachesOut = true;
        }
        placed.push_back(Placed{std::move(kept), left, top});
        top += lineHeight;
    }
    const bool clipped = !(format & DT_NOCLIP) && reachesOut;
    if (clipped) {
        // The clip is set in the painter alone, not in m_state, so save and restore are what bring
        // the earlier one back.
        m_painter->save();
        m_painter->setClipRect(box, m_painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Placed& line = placed[static_cast<size_t>(i)];
        DrawKeptTextLine(lines[i], line.kept, line.left, line.top + metrics.ascent(), font, QPoint(line.left, line.top));
    }
    if (clipped)
        m_painter->restore();
    return std::abs(UnscaleY(height));
}

// Breaks as DrawText does with DT_WORDBREAK and DT_NOPREFIX, as both use TextLines with metrics
// for the same font and device. The width goes through a rectangle so that origins cancel out and
// only its length in pixels remains.
std::vector<std::string> BreakTextLines(const CDC& dc, const std::string& text, int width)
{
    CRect box(0, 0, width, 0);
    dc.LPtoDP(&box);
    const QFontMetrics metrics(dc.GetQFont(), dc.GetPainter()->device());
    std::vector<std::string> lines;
    for (const QString& line : TextLines(QString::fromStdString(text), metrics, std::abs(box.Width()), true))
        lines.push_back(line.toStdString());
    return lines;
}

// Only the position is mapped; the image keeps its own pixel size in every map mode. The raster
// operation is set aside while it is drawn.
void CDC::DrawImage(int x, int y, const QImage& image)
{
    POINT at{x, y};
    LPtoDP(&at, 1);
    const QPainter::CompositionMode mode = m_painter->compositionMode();
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->drawImage(QPoint(at.x, at.y), image);
    m_painter->setCompositionMode(mode);
}

void CDC::StretchImage(const RECT& dest, const QImage& image, const QRect& source)
{
    const QRect target = ToDevice(dest);
    if (image.isNull() || target.isEmpty() || source.isEmpty())
        return;
    const QPainter::CompositionMode mode = m_painter->compositionMode();
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Images already of the right size need no kept copy, and other engines or threads must not
    // use the one shared by StretchedImage.
    if (target.size() != source.size() && IsRasterOnAppThread()) {
        // Icons are stretched to a few sizes again and again: each size is
        // stretched once, then copied (the same pixels).
        m_painter->drawImage(target.topLeft(), StretchedImage(image, source, target.size()));
    } else {
        m_painter->drawImage(target, image, source);
    }
    m_painter->setCompositionMode(mode);
}

void CDC::DrawMaskedImage(int x, int y, const QImage& image, TransparentKey key)
{
    if (image.isNull())
        return;
    // A copy in a format with alpha: the caller's image is left unchanged, and each pixel can be
    // read and written as one QRgb.
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    // The key is white or the colour of the top-left pixel. Alpha is forced to opaque here and in
    // the loop, so only the colour is compared.
    const QRgb transparent = key == TransparentKey::White ? qRgb(255, 255, 255) : (masked.pixel(0, 0) | 0xFF000000u);
    for (int row = 0; row < masked.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(row));
        for (int col = 0; col < masked.width(); ++col) {
            // 0 is fully transparent, so DrawImage leaves the background as it is there.
            if ((line[col] | 0xFF000000u) == transparent)
                line[col] = 0;
        }
    }
    DrawImage(x, y, masked);
}
