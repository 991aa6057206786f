// CDC: a GDI-style device context over QPainter.
//
// Coordinates are logical units of the map mode: MM_TEXT (pixels, y down) or
// MM_LOENGLISH (0.01 inch, y up). Logical points go to device pixels through
// the window and viewport origins with GDI's integer rounding (halves away
// from zero); the painter itself keeps an identity transform, so text is
// never drawn mirrored. A font with an escapement (tenths of a degree,
// counter-clockwise on the page whatever the map mode) turns the text about
// its reference point; measurements stay those of the upright text.
// SaveDC/RestoreDC keep the map mode, origins, pen, brush, font, text and
// background colours, background mode, raster operation, text alignment and
// clip rectangle.
//
// Raster operations other than copying (XOR, invert) need a raster device:
// they are meant for the retained images of the controls.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QRect>

#include "platform/LogFont.h"
#include "platform/SystemInfo.h"
#include "platform/ui/Geometry.h"

class QPainter;
class QPaintDevice;

constexpr int MM_TEXT = 1;
constexpr int MM_LOENGLISH = 4;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_COPYPEN = 13;

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

constexpr uint32_t ETO_OPAQUE = 0x0002;
constexpr uint32_t ETO_CLIPPED = 0x0004;

constexpr uint32_t TA_LEFT = 0;
constexpr uint32_t TA_RIGHT = 2;
constexpr uint32_t TA_CENTER = 6;
constexpr uint32_t TA_TOP = 0;
constexpr uint32_t TA_BOTTOM = 8;
constexpr uint32_t TA_BASELINE = 24;

constexpr uint32_t DT_LEFT = 0x0000;
constexpr uint32_t DT_CENTER = 0x0001;
constexpr uint32_t DT_RIGHT = 0x0002;
constexpr uint32_t DT_VCENTER = 0x0004;
constexpr uint32_t DT_BOTTOM = 0x0008;
constexpr uint32_t DT_WORDBREAK = 0x0010;
constexpr uint32_t DT_SINGLELINE = 0x0020;
constexpr uint32_t DT_NOCLIP = 0x0100;
constexpr uint32_t DT_CALCRECT = 0x0400;
constexpr uint32_t DT_NOPREFIX = 0x0800;
// Only whole lines: a last line that the rectangle would cut is left out.
constexpr uint32_t DT_EDITCONTROL = 0x2000;
constexpr uint32_t DT_END_ELLIPSIS = 0x8000;
// A line wider than the rectangle ends with an ellipsis where it is cut.
constexpr uint32_t DT_WORD_ELLIPSIS = 0x40000;

constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t PATCOPY = 0x00F00021;
constexpr uint32_t PATINVERT = 0x005A0049;
constexpr uint32_t DSTINVERT = 0x00550009;

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int TECHNOLOGY = 2;

// Answers of GetDeviceCaps(TECHNOLOGY).
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;

// a * b / c rounded half away from zero, as GDI rounds its mapping.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

QColor ToQColor(COLORREF color);
COLORREF FromQColor(const QColor& color);

class CPen {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) : m_style(style), m_width(width), m_color(color) {}
    int GetStyle() const { return m_style; }
    int GetWidth() const { return m_width; }
    COLORREF GetColor() const { return m_color; }

private:
    int m_style = PS_SOLID;
    int m_width = 0;  // 0: one pixel whatever the map mode
    COLORREF m_color = 0;
};

class CBrush {
public:
    CBrush() = default;  // the null (hollow) brush
    explicit CBrush(COLORREF color) : m_color(color), m_null(false) {}
    static CBrush SysColor(int index) { return CBrush(GetSysColor(index)); }
    bool IsNull() const { return m_null; }
    COLORREF GetColor() const { return m_color; }

private:
    COLORREF m_color = 0;
    bool m_null = true;
};

class CFont {
public:
    CFont();  // the default GUI font
    bool CreateFontIndirect(const LOGFONT& font);
    // Size in tenths of a point, as CreatePointFont takes it.
    bool CreatePointFont(int pointSizeTenths, const std::string& face);
    const LOGFONT& GetLogFont() const { return m_font; }

private:
    LOGFONT m_font;
};

// The dialog and control font: "MS Sans Serif", 8 points at 96 dpi.
LOGFONT DefaultGuiFont();

struct TEXTMETRIC {
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
};

// One line of text shaped once in a context's font (CDC::ShapeText), so
// that drawing it again and again (ExtTextOut) skips the shaping. Drawn in
// another font or on another kind of device it is drawn as plain text.
class CShapedText {
public:
    struct Data;

    CShapedText() = default;
    const QString& Text() const;
    bool IsEmpty() const { return m_data == nullptr; }
    // Drawn from its kept glyphs rather than laid out again at each drawing.
    bool IsShaped() const;

private:
    friend class CDC;
    std::shared_ptr<const Data> m_data;
};

// Which colour of a masked bitmap is see-through.
enum class TransparentKey { TopLeftPixel, White };

// How a context maps logical units to device pixels: the map mode, the window
// and viewport origins and the device's resolution. Converting needs no
// painter, so a control converts its coordinates without opening one.
struct DCMapping {
    int mapMode = MM_TEXT;
    CPoint windowOrg;
    CPoint viewportOrg;
    int dpiX = 96;
    int dpiY = 96;

    void LPtoDP(POINT* points, int count = 1) const;
    void LPtoDP(RECT* rect) const;
    void DPtoLP(POINT* points, int count = 1) const;
    void DPtoLP(RECT* rect) const;
    // Sizes: lengths without origins, always positive.
    void LPtoDP(SIZE* size) const;
    void DPtoLP(SIZE* size) const;
    int ScaleX(int logical) const;
    int ScaleY(int logical) const;
    // A device length in logical units, as DPtoLP converts a size's part.
    int LengthToLogicalX(int device) const;
    int LengthToLogicalY(int device) const;
};

class CDC {
public:
    // Paints on device with a painter of its own.
    explicit CDC(QPaintDevice* device);
    // Paints with the caller's active painter (not owned).
    explicit CDC(QPainter* painter);
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    QPainter* GetPainter() const { return m_painter; }

    int SetMapMode(int mode);
    int GetMapMode() const { return m_state.mapMode; }
    CPoint SetWindowOrg(int x, int y);
    CPoint GetWindowOrg() const { return m_state.windowOrg; }
    CPoint SetViewportOrg(int x, int y);
    CPoint GetViewportOrg() const { return m_state.viewportOrg; }
    void LPtoDP(POINT* points, int count = 1) const;
    void LPtoDP(RECT* rect) const;
    void DPtoLP(POINT* points, int count = 1) const;
    void DPtoLP(RECT* rect) const;
    // Sizes: lengths without origins, always positive.
    void LPtoDP(SIZE* size) const;
    void DPtoLP(SIZE* size) const;
    DCMapping Mapping() const { return {m_state.mapMode, m_state.windowOrg, m_state.viewportOrg, m_dpiX, m_dpiY}; }
    int GetDeviceCaps(int index) const;
    // Whether the device counts as a printer (TECHNOLOGY): set for printers
    // and PDF files; an image that stands in for a page can be marked.
    bool IsPrinter() const { return m_printer; }
    void SetPrinter(bool printer) { m_printer = printer; }

    // The level to give RestoreDC; RestoreDC(-1) goes back one level.
    int SaveDC();
    bool RestoreDC(int savedDC);

    CPen SelectObject(const CPen& pen);
    CBrush SelectObject(const CBrush& brush);
    CFont SelectObject(const CFont& font);
    const CPen& GetCurrentPen() const { return m_state.pen; }
    const CBrush& GetCurrentBrush() const { return m_state.brush; }
    const CFont& GetCurrentFont() const { return m_state.font; }
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return m_state.textColor; }
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return m_state.bkColor; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_state.bkMode; }
    int SetROP2(int rop);
    uint32_t SetTextAlign(uint32_t align);

    // The clip rectangle becomes its intersection with rect.
    void IntersectClipRect(const RECT& rect);
    // No clip rectangle.
    void SelectClipRgn(std::nullptr_t);
    // Logical; the whole device when nothing clips.
    CRect GetClipBox() const;

    CPoint MoveTo(int x, int y);
    // The end point itself is not drawn, as in GDI.
    bool LineTo(int x, int y);
    // Outline with the pen, inside with the brush.
    bool Rectangle(const RECT& rect);
    void FillRect(const RECT& rect, const CBrush& brush);
    void FillSolidRect(const RECT& rect, COLORREF color);
    void FrameRect(const RECT& rect, const CBrush& brush);
    void InvertRect(const RECT& rect);
    // A dotted frame drawn by XOR: drawing it twice removes it.
    void DrawFocusRect(const RECT& rect);
    bool PatBlt(int x, int y, int width, int height, uint32_t rop);

    bool TextOut(int x, int y, const std::string& text);
    bool ExtTextOut(int x, int y, uint32_t options, const RECT* rect, const std::string& text);
    bool ExtTextOut(int x, int y, uint32_t options, const RECT* rect, const QString& text);
    bool ExtTextOut(int x, int y, uint32_t options, const RECT* rect, const char* text)
    {
        return ExtTextOut(x, y, options, rect, std::string(text));
    }
    // The same pixels as ExtTextOut of text.Text().
    bool ExtTextOut(int x, int y, uint32_t options, const RECT* rect, const CShapedText& text);
    // text shaped in the selected font for this kind of device.
    CShapedText ShapeText(const QString& text) const;
    // A number for the selected font as this kind of device shapes and
    // measures it: contexts that give the same number shape and measure
    // text alike, and texts shaped under a number no longer given do not
    // draw from their glyphs. 0 where texts are not kept shaped.
    uint64_t ShapedFontSerial() const { return CanDrawShaped() ? ShapedSerial() : 0; }
    // The height of the text in logical units; DT_CALCRECT measures into
    // rect without drawing.
    int DrawText(const std::string& text, RECT& rect, uint32_t format);
    CSize GetTextExtent(const std::string& text) const;
    CSize GetTextExtent(const QString& text) const;
    CSize GetTextExtent(const char* text) const { return GetTextExtent(std::string(text)); }
    // The advance of each character of text in the selected font, in
    // device pixels, summed: widths[i] is the width of the first i
    // characters (UTF-16 units), without kerning between them. Measuring
    // many prefixes of one text this way shapes it once.
    void GetPrefixWidths(const QString& text, std::vector<double>& widths) const;
    bool GetTextMetrics(TEXTMETRIC* metrics) const;

    void DrawImage(int x, int y, const QImage& image);
    // The source part of image stretched into dest (logical units, either
    // corner first); an image with alpha keeps its see-through pixels.
    void StretchImage(const RECT& dest, const QImage& image, const QRect& source);
    // Draws image with the key colour left out.
    void DrawMaskedImage(int x, int y, const QImage& image, TransparentKey key);

    // Device pixels outside which nothing is drawn whatever the clip
    // rectangle (the part of a window being repainted).
    void SetSystemClip(const QRect& device);

    // The Qt font of the selected LOGFONT at this context's scale.
    QFont GetQFont() const;

private:
    // The Qt font of a LOGFONT with its metrics at a map mode. A context
    // keeps those of the last few fonts it selected: a report or a box of
    // icons and texts switches between a few fonts many times.
    struct FontCache {
        LOGFONT logFont;
        int mapMode;
        QFont font;
        QFontMetrics metrics;
        // Advances of the characters below 128 as they are first asked.
        std::vector<double> asciiAdvances;
        // GetTextMetrics' answer once asked (the widths read font tables).
        std::optional<TEXTMETRIC> textMetrics;
        int ascent = 0;
        int descent = 0;
        // Which shaped texts are in this font, once asked (ShapedSerial).
        uint64_t shapedSerial = 0;
        // Advances of the texts aligned or measured in this font: a day
        // number or hour label is shaped once to measure it, not each time.
        QHash<QString, int> advances;
    };

    struct State {
        int mapMode = MM_TEXT;
        CPoint windowOrg;
        CPoint viewportOrg;
        CPen pen;
        CBrush brush{GetSysColor(COLOR_WINDOW)};
        CFont font;
        COLORREF textColor = 0;
        COLORREF bkColor = MakeColorRef(255, 255, 255);
        int bkMode = OPAQUE;
        int rop2 = R2_COPYPEN;
        uint32_t textAlign = TA_LEFT | TA_TOP;
        std::optional<QRect> clip;  // device pixels
        CPoint position;            // logical
    };

    void Init();
    // Drawing kept between calls (shaped text, stretched images) holds the
    // application thread's font engines and raster formats.
    bool IsRasterOnAppThread() const;
    // Shaped text is drawn as glyphs on raster devices, not right to left,
    // on the application's thread.
    bool CanDrawShaped() const;
    // The number that the memo of shaped texts gives the selected font as
    // the painter resolves it for the device.
    uint64_t ShapedSerial() const;
    // The same for the selected font's cache, when the caller holds it.
    uint64_t ShapedSerial(FontCache& cache) const;
    void ApplyClip();
    void ApplyRop();
    QRect ToDevice(const RECT& rect) const;
    int ScaleX(int logical) const;
    int ScaleY(int logical) const;
    int UnscaleY(int device) const;
    // pivot: the device point a turned font turns the line about.
    // Sets the painter's pen to the text colour unless it already draws it.
    void UseTextPen();
    void DrawTextLine(const QString& text, int left, int baseline, const QFont& font, const QPoint& pivot);
    // A line's glyphs from the memo when they can be drawn so (controls draw
    // the same few texts at every paint); empty when not.
    CShapedText KeptTextLine(const QString& text) const;
    // DrawTextLine, from the kept glyphs when there are any.
    void DrawKeptTextLine(const QString& text, const CShapedText& kept, int left, int baseline, const QFont& font,
                          const QPoint& pivot);
    // Draws shaped text's glyphs with their pen at a device point as
    // clipped to clip (device pixels), touching only the rows of reach:
    // through a small image of the device's format in place of the
    // painter's clip. False, drawing nothing, where the painter does not
    // draw into an image (an image, a pixmap or a window's backing store on
    // the raster engine) that this can draw on alike.
    bool DrawGlyphsClipped(const CShapedText::Data& data, const QPoint& at, const QRect& clip, const QRect& reach);
    FontCache& CachedFont() const;
    // The advance of text in the selected font, in device pixels.
    int TextAdvance(const QString& text) const;
    QFont MakeQFont() const;

    std::unique_ptr<QPainter> m_ownPainter;
    QPainter* m_painter = nullptr;
    int m_dpiX = 96;
    int m_dpiY = 96;
    int m_deviceWidth = 0;
    int m_deviceHeight = 0;
    bool m_printer = false;
    State m_state;
    std::vector<State> m_saved;
    std::optional<QRect> m_systemClip;
    // The small image DrawGlyphsClipped draws on, made at its first use.
    struct GlyphScratch;
    std::unique_ptr<GlyphScratch> m_glyphScratch;
    // The most recently used first; entries do not move in memory.
    mutable std::list<FontCache> m_fontCaches;
    static constexpr size_t kFontsKept = 8;
};
