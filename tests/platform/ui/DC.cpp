/*
 * Checks a drawing context with GDI's calls on top of Qt by the pixels, sizes and state it leaves.
 * Most tests draw on a white 96 dpi image and compare single pixels or whole images. Where text
 * may be drawn from kept glyphs, the reference is the same drawing done on another thread, where
 * it is laid out afresh; the thread is joined before its result is read. Other tests cover
 * retained windows, which keep their image between paints, repaint what was invalidated or
 * uncovered, and receive mouse events as messages.
 */
#include "platform/ui/DC.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/ui/RetainedWnd.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include "tests/support/QtApp.h"

namespace {

constexpr COLORREF kWhite = MakeColorRef(255, 255, 255);
constexpr COLORREF kBlack = MakeColorRef(0, 0, 0);
constexpr COLORREF kRed = MakeColorRef(255, 0, 0);
constexpr COLORREF kBlue = MakeColorRef(0, 0, 255);

// A white image at 96 dots per inch.
QImage Canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // 3780 dots per metre times 0.0254 is 96.01 dots per inch. It is set here so that the rounding
    // worked out in the tests does not depend on the machine's screen.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    return image;
}

COLORREF Pixel(const QImage& image, int x, int y)
{
    return FromQColor(image.pixelColor(x, y));
}

// A window that paints what it is given.
class CPaintedWidget : public QWidget {
public:
    CPaintedWidget(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), m_paint(std::move(paint))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_paint(painter);
    }

private:
    // Runs at each paint event, grabs included, so whatever it captures by reference has to
    // outlive the widget.
    std::function<void(QPainter&)> m_paint;
};

class DCTest : public ::testing::Test {
protected:
    // Qt's fonts and widgets need an application object, so it is asked for before each test body.
    // MulDiv is plain arithmetic and is tested without this fixture.
    void SetUp() override { TestQtApp(); }
};

// The sign belongs to the quotient as a whole: 7 * 100 / -96 is -7.29 and gives -7. A zero divisor
// gives -1, which is also a proper result (-1 * 50 / 100), so a caller cannot recognise the
// failure by the value alone.
TEST(MulDivTest, RoundsHalvesAwayFromZero)
{
    struct Case {
        int32_t a, b, c, expected;
    };
    const Case cases[] = {
        {5, 96, 100, 5},     // 4.8
        {1, 50, 100, 1},     // 0.5
        {-1, 50, 100, -1},   // -0.5
        {3, 96, 100, 3},     // 2.88
        {-3, 96, 100, -3},   // -2.88
        {1, 49, 100, 0},     // 0.49
        {7, 100, -96, -7},   // -7.29
        {10, 1, 0, -1},      // no divisor
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

TEST_F(DCTest, LoEnglishMapsHundredthsOfAnInchWithYUpAndBack)
{
    QImage image = Canvas(200, 200);
    CDC dc(&image);
    ASSERT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 96);
    // The setter answers the mode it replaces, which also shows that a fresh context starts in
    // MM_TEXT.
    EXPECT_EQ(dc.SetMapMode(MM_LOENGLISH), MM_TEXT);
    dc.SetViewportOrg(10, 150);
    dc.SetWindowOrg(20, -30);

    POINT points[] = {{20, -30}, {120, -130}, {25, -31}, {21, -29}};
    // The window origin is taken off, the rest is scaled by 96/100 with y turned over, then the
    // viewport origin is added. For (120, -130): x is 100 * 0.96 + 10 = 106, and y is 100 * 0.96 +
    // 150 = 246.
    dc.LPtoDP(points, 4);
    EXPECT_EQ(points[0], (POINT{10, 150}));
    EXPECT_EQ(points[1], (POINT{106, 246}));
    EXPECT_EQ(points[2], (POINT{15, 151}));   // 4.8 and 0.96 round to 5 and 1
    EXPECT_EQ(points[3], (POINT{11, 149}));   // 0.96 up and down

    POINT back[] = {{106, 246}, {11, 149}, {10, 150}};
    dc.DPtoLP(back, 3);
    EXPECT_EQ(back[0], (POINT{120, -130}));
    EXPECT_EQ(back[1], (POINT{21, -29}));     // 1.04 rounds to 1
    EXPECT_EQ(back[2], (POINT{20, -30}));

    // Changing the mode keeps both origins. The scale is now 1 and y grows downwards, so (5, 6)
    // maps to (-5, 186).
    dc.SetMapMode(MM_TEXT);
    POINT text{5, 6};
    dc.LPtoDP(&text);
    EXPECT_EQ(text, (POINT{5 - 20 + 10, 6 + 30 + 150}));
}

TEST_F(DCTest, RestoreDCBringsBackEverySavedPart)
{
    QImage image = Canvas(10, 10);
    CDC dc(&image);
    dc.SetTextColor(kRed);
    dc.SelectObject(CPen(PS_DOT, 1, kBlue));
    const int first = dc.SaveDC();
    dc.SetMapMode(MM_LOENGLISH);
    dc.SetViewportOrg(3, 4);
    dc.SetTextColor(kBlue);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectObject(CPen(PS_SOLID, 2, kRed));
    // The rectangle is in logical units. y grows upwards in this mode, so a box below the origin
    // has a negative bottom.
    dc.IntersectClipRect(CRect(0, 0, 2, -2));
    // A second level on top of the first. Restoring the first has to drop both, which is why
    // RestoreDC(-1), asking for the latest level, fails at the end.
    dc.SaveDC();
    dc.SetTextColor(kBlack);

    EXPECT_TRUE(dc.RestoreDC(first));
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    EXPECT_EQ(dc.GetViewportOrg(), (POINT{0, 0}));
    EXPECT_EQ(dc.GetTextColor(), kRed);
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(dc.GetCurrentPen().GetStyle(), PS_DOT);
    EXPECT_EQ(dc.GetClipBox(), CRect(0, 0, 10, 10));
    EXPECT_FALSE(dc.RestoreDC(first));  // that level is gone
    EXPECT_FALSE(dc.RestoreDC(-1));
}

TEST_F(DCTest, RectangleFillsInsideAndOutlinesWithinItsEdgesAndLinesStopShortOfTheirEnd)
{
    QImage image = Canvas(20, 20);
    {
        CDC dc(&image);
        dc.SelectObject(CBrush(kRed));
        dc.SelectObject(CPen(PS_SOLID, 1, kBlue));
        // The right and bottom edges are exclusive: 2 to 8 covers pixels 2 to 7. The outline takes
        // 2 and 7, the brush fills 3 to 6, and (8, 8) stays white.
        dc.Rectangle(CRect(2, 2, 8, 8));
        dc.SelectObject(CPen(PS_SOLID, 1, kBlack));
        dc.MoveTo(10, 15);
        dc.LineTo(15, 15);
    }
    EXPECT_EQ(Pixel(image, 2, 2), kBlue);
    EXPECT_EQ(Pixel(image, 7, 7), kBlue);
    EXPECT_EQ(Pixel(image, 8, 8), kWhite);
    EXPECT_EQ(Pixel(image, 3, 3), kRed);
    EXPECT_EQ(Pixel(image, 6, 6), kRed);
    EXPECT_EQ(Pixel(image, 10, 15), kBlack);
    EXPECT_EQ(Pixel(image, 14, 15), kBlack);
    EXPECT_EQ(Pixel(image, 15, 15), kWhite);
}

TEST_F(DCTest, InversionsDrawnTwiceRestoreTheImage)
{
    QImage image = Canvas(30, 30);
    {
        CDC dc(&image);
        // Half red and half white, so the inversions below run over two different colours.
        dc.FillSolidRect(CRect(0, 0, 15, 30), kRed);
    }
    const QImage before = image.copy();
    // Each run opens its own context, so the raster mode and pen set in the first do not carry
    // over into the second.
    auto drawInversions = [&] {
        CDC dc(&image);
        dc.InvertRect(CRect(5, 5, 25, 25));
        dc.DrawFocusRect(CRect(2, 2, 28, 28));
        dc.SetROP2(R2_XORPEN);
        dc.SelectObject(CPen(PS_SOLID, 1, kBlue));
        dc.MoveTo(0, 10);
        dc.LineTo(30, 10);
        dc.PatBlt(1, 1, 3, 3, DSTINVERT);
    };
    drawInversions();
    EXPECT_EQ(Pixel(image, 6, 6), MakeColorRef(0, 255, 255));
    EXPECT_EQ(Pixel(image, 20, 10), kBlue);  // white inverted, then XOR blue
    EXPECT_NE(image, before);
    drawInversions();
    // Inverting is an XOR with full white, and an XOR repeated with the same value cancels, also
    // where the shapes overlap. This holds to the pixel only if both runs cover exactly the same
    // pixels.
    EXPECT_EQ(image, before);
}

TEST_F(DCTest, TextUnderLoEnglishIsDrawnUprightAsUnderMMText)
{
    QImage upright = Canvas(120, 60);
    QImage mapped = Canvas(120, 60);
    LOGFONT font = DefaultGuiFont();
    font.lfHeight = -14;
    {
        CDC dc(&upright);
        CFont f;
        f.CreateFontIndirect(font);
        dc.SelectObject(f);
        dc.TextOut(10, 20, "Fig");
    }
    {
        CDC dc(&mapped);
        dc.SetMapMode(MM_LOENGLISH);
        LOGFONT scaled = font;
        scaled.lfHeight = -MulDiv(14, 100, 96);  // 14.6 hundredths: 14 pixels again
        CFont f;
        f.CreateFontIndirect(scaled);
        dc.SelectObject(f);
        // The device point (10, 20) becomes (10, -21) in hundredths. That maps back to 9.6 and
        // 20.16, which round to the same pixel, so both texts start at one place.
        POINT at{10, 20};
        dc.DPtoLP(&at);
        dc.TextOut(at.x, at.y, "Fig");
    }
    EXPECT_EQ(mapped, upright);
    // Guards against a false pass: two images without any text would be equal too.
    EXPECT_NE(upright, Canvas(120, 60));
}

TEST_F(DCTest, FontHeightsAndMetrics)
{
    QImage image = Canvas(10, 10);
    CDC dc(&image);
    LOGFONT lf = DefaultGuiFont();
    lf.lfHeight = -20;  // character height
    CFont character;
    character.CreateFontIndirect(lf);
    dc.SelectObject(character);
    TEXTMETRIC tm;
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    // A negative lfHeight sets the character height, which leaves out the internal leading. A
    // positive one, further down, sets the height of the whole cell, so it is compared with
    // tmHeight itself.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_GT(tm.tmAveCharWidth, 0);

    lf.lfHeight = 20;  // cell height
    CFont cell;
    cell.CreateFontIndirect(lf);
    dc.SelectObject(cell);
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    // One pixel of leeway, since a font size does not always produce the exact cell height asked
    // for.
    EXPECT_NEAR(tm.tmHeight, 20, 1);

    const CSize wide = dc.GetTextExtent("WWWW");
    const CSize narrow = dc.GetTextExtent("iiii");
    EXPECT_GT(wide.cx, narrow.cx);
    EXPECT_EQ(wide.cy, tm.tmHeight);
}

// Any height: the extremes neither wrap in the scaling nor shrink the font
// to nothing; a huge height is drawn as large as the drawing layer allows.
TEST_F(DCTest, ExtremeFontHeightsStaySane)
{
    QImage image = Canvas(10, 10);
    CDC dc(&image);
    LOGFONT lf = DefaultGuiFont();
    lf.lfHeight = 40;
    CFont normal;
    normal.CreateFontIndirect(lf);
    dc.SelectObject(normal);
    const int32_t normalHeight = dc.GetTextExtent("W").cy;
    // INT32_MIN has no positive counterpart in 32 bits, so simply negating it would overflow. The
    // last value is 42949672, which fits, but 96 times it no longer does. A wrapped result would
    // show as a text no taller than the 40 unit font.
    for (const int32_t height : {INT32_MIN, INT32_MIN + 1, INT32_MAX, 2147483647 / 50}) {
        SCOPED_TRACE(height);
        lf.lfHeight = height;
        CFont font;
        font.CreateFontIndirect(lf);
        dc.SelectObject(font);
        EXPECT_GT(dc.GetTextExtent("W").cy, normalHeight);
    }
}

TEST_F(DCTest, DrawTextMeasuresBreaksAlignsAndClips)
{
    QImage image = Canvas(200, 100);
    CDC dc(&image);
    const CSize extent = dc.GetTextExtent("Hello world");

    CRect single(10, 10, 10, 10);
    // The ampersand marks a mnemonic and takes no width, so the result equals the extent measured
    // without it. DT_CALCRECT grows the empty rectangle from its top-left corner, and the text's
    // height is returned.
    const int height = dc.DrawText("Hello &world", single, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(single, CRect(10, 10, 10 + extent.cx, 10 + extent.cy));
    EXPECT_EQ(height, extent.cy);
    EXPECT_EQ(image, Canvas(200, 100));  // measuring draws nothing

    // One pixel narrower than the line, so it has to break at the space, which gives two lines.
    CRect narrow(0, 0, extent.cx - 1, 0);
    EXPECT_EQ(dc.DrawText("Hello world", narrow, DT_CALCRECT | DT_WORDBREAK), 2 * extent.cy);
    EXPECT_EQ(narrow.Width(), extent.cx - 1);  // the lines fit: the width stays

    // Centred in a box: as much space left as right; nothing outside the box.
    dc.SetBkMode(TRANSPARENT);
    CRect box(20, 20, 180, 60);
    dc.DrawText("Hello world", box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    // Start values outside the image on the opposite sides, so the first inked pixel replaces
    // both. Had nothing been drawn, they would stay and fail the comparison below.
    int left = 200, right = -1;
    for (int x = 0; x < 200; ++x) {
        for (int y = 0; y < 100; ++y) {
            if (Pixel(image, x, y) != kWhite) {
                left = std::min(left, x);
                right = std::max(right, x);
                EXPECT_TRUE(box.PtInRect(POINT{x, y})) << x << "," << y;
            }
        }
    }
    // The box's last column is 179, since its right edge is exclusive. The spaces may differ by 3
    // pixels, because glyphs do not fill their advance widths evenly and centring rounds.
    EXPECT_NEAR(left - 20, 180 - 1 - right, 3);
}

TEST_F(DCTest, ExtTextOutPaintsTheOpaqueRectangleAndClipsToIt)
{
    QImage image = Canvas(100, 40);
    {
        CDC dc(&image);
        dc.SetBkColor(kRed);
        const CRect box(5, 5, 20, 30);
        // The text starts at (0, 0), outside the box, and runs past its right side. So the clip
        // has to cut it on the left, at the top and on the right, while the red covers columns 5
        // to 19 and rows 5 to 29.
        dc.ExtTextOut(0, 0, ETO_OPAQUE | ETO_CLIPPED, &box, "A long text that does not fit");
    }
    EXPECT_EQ(Pixel(image, 5, 28), kRed);  // below the text
    EXPECT_EQ(Pixel(image, 19, 29), kRed);
    EXPECT_EQ(Pixel(image, 4, 28), kWhite);
    for (int x = 20; x < 100; ++x) {
        for (int y = 0; y < 40; ++y)
            ASSERT_EQ(Pixel(image, x, y), kWhite) << x << "," << y;
    }
}

// The plain GUI font, a larger italic one and an underlined one.
std::array<LOGFONT, 3> TextFonts()
{
    // Italic glyphs lean past their advance and an underline is no glyph at all, so either could
    // go wrong where plain text does not. Failure messages name a font by its index here: 0 plain,
    // 1 italic, 2 underlined.
    LOGFONT italic = DefaultGuiFont();
    italic.lfItalic = 1;
    italic.lfHeight = -15;
    LOGFONT underlined = DefaultGuiFont();
    underlined.lfUnderline = 1;
    return {DefaultGuiFont(), italic, underlined};
}

// Shaped text and kept stretched images are drawn from what an earlier call
// worked out: the pixels must be those of drawing the plain way.
TEST_F(DCTest, ShapedTextAndStretchedImagesPaintWhatPlainDrawingPaints)
{
    // Besides plain words: a single glyph, ligatures and kerning pairs, accents, right-to-left
    // text, a tab, an ellipsis and typographic punctuation.
    const QString texts[] = {QStringLiteral("Budget review"), QStringLiteral("W"), QStringLiteral("fi ffl AV To Wa"),
                             QStringLiteral("07:00-08:30 Call"), QStringLiteral("h\u00e9llo w\u00f6rld \u2211"),
                             QStringLiteral("\u05e2\u05d1\u05e8\u05d9\u05ea abc"), QStringLiteral("tab\there"),
                             QStringLiteral("Intervi\u2026"),
                             QStringLiteral("\u20ac5 \u2013 \u201cq\u201d \u2018s\u2019 \u201a\u201e \u2020\u2021\u2022 "
                                            "\u2030 \u2039x\u203a \u2014 \u2122")};
    const std::array<LOGFONT, 3> fonts = TextFonts();
    // The first box leaves room for text, the second is 7 by 8 pixels and cuts it, and the empty
    // one stands for no rectangle at all: paint passes a null pointer for it.
    const CRect boxes[] = {CRect(10, 10, 200, 40), CRect(12, 12, 19, 20), CRect(0, 0, 0, 0)};
    int checked = 0;
    for (const QString& text : texts)
        for (const LOGFONT& logFont : fonts)
            for (const CRect& box : boxes)
                for (const int bkMode : {TRANSPARENT, OPAQUE})
                    for (const uint32_t align : {TA_LEFT | TA_TOP, TA_BASELINE, TA_CENTER | TA_TOP, TA_RIGHT | TA_BOTTOM}) {
                        CFont font;
                        font.CreateFontIndirect(logFont);
                        const auto paint = [&](bool shaped) {
                            QImage image = Canvas(240, 60);
                            CDC dc(&image);
                            dc.SetSystemClip(QRect(2, 2, 230, 50));
                            // Together with the system clip this leaves columns 5 to 219 and rows
                            // 5 to 44. The black fill at the end therefore has to show in rows 40
                            // to 44 at full width; a text clip still in force would cut it to the
                            // box.
                            dc.IntersectClipRect(CRect(5, 5, 220, 45));
                            dc.SelectObject(font);
                            dc.SetBkMode(bkMode);
                            dc.SetBkColor(kRed);
                            dc.SetTextColor(kBlue);
                            dc.SetTextAlign(align);
                            const CRect* clip = box.IsRectEmpty() ? nullptr : &box;
                            if (shaped)
                                dc.ExtTextOut(14, 16, ETO_CLIPPED, clip, dc.ShapeText(text));
                            else
                                dc.ExtTextOut(14, 16, ETO_CLIPPED, clip, text);
                            // The clip is back: this fill reaches to the clip rectangle's edges.
                            dc.FillSolidRect(CRect(0, 40, 240, 60), kBlack);
                            return image;
                        };
                        // Off the application's thread nothing is kept: each
                        // text is laid out afresh.
                        QImage plain;
                        std::thread([&] { plain = paint(false); }).join();
                        ASSERT_TRUE(paint(true) == plain) << text.toStdString() << " in font " << &logFont - fonts.data()
                                                           << ", box " << &box - boxes << ", mode " << bkMode
                                                           << ", align " << align;
                        // The third way to the same pixels: a plain string on this thread, after
                        // the same text was shaped here, may be served by what was kept.
                        ASSERT_TRUE(paint(false) == plain) << text.toStdString() << " as a string, in font "
                                                            << &logFont - fonts.data() << ", box " << &box - boxes
                                                            << ", mode " << bkMode << ", align " << align;
                        ++checked;
                    }
    // 648 combinations. The count fails if a list above changes without this line, or if a loop
    // body stops running.
    EXPECT_EQ(checked, 9 * 3 * 3 * 2 * 4);

    // Opaque, half transparent and empty pixels side by side, so stretching has to blend alpha as
    // the painter does. The diagonals never share a pixel, since i equals 15 - i for no whole
    // number.
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int i = 0; i < 16; ++i) {
        icon.setPixelColor(i, i, QColor(0, 0, 255));
        icon.setPixelColor(15 - i, i, QColor(255, 0, 0, 128));
    }
    // The first target comes back after one of another size, so an image kept for one size must
    // not be used for another. The source rectangle takes the top 12 of the 16 rows.
    for (const QRect& target : {QRect(3, 3, 11, 11), QRect(20, 2, 24, 9), QRect(3, 3, 11, 11)}) {
        QImage expected = Canvas(50, 20);
        {
            QPainter painter(&expected);
            painter.drawImage(target, icon, QRect(0, 0, 16, 12));
        }
        QImage image = Canvas(50, 20);
        {
            CDC dc(&image);
            // QRect's right() and bottom() name the last pixel inside, while CRect's edges are
            // exclusive. The target at 3 with width 11 has right() 13 and so needs 14.
            dc.StretchImage(CRect(target.left(), target.top(), target.right() + 1, target.bottom() + 1), icon,
                            QRect(0, 0, 16, 12));
        }
        EXPECT_TRUE(image == expected) << target.width() << "x" << target.height();
    }
}

// Law: a shaped text cut by its box paints what the painter's clip paints
// (the text laid out afresh, as off the application's thread), whatever the
// image's height and format, the pixels under it, the clips about it and
// where the box cuts the line: short boxes cut their last line's glyphs
// through the middle. A failing seed prints its texts.
TEST_F(DCTest, ACutShapedTextPaintsWhatThePaintersClipPaints)
{
    const QString texts[] = {QStringLiteral("Planning meeting 1234"), QStringLiteral("gyp Wq"),
                             QStringLiteral("Intervi\u2026"), QStringLiteral("fi ffl AV To Wa"),
                             QStringLiteral("07:00-08:30 Call")};
    const std::array<LOGFONT, 3> fonts = TextFonts();
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};
    // The fixed start gives each run the same forty seeds. A failing sweep's seed is printed, so
    // it can be given to pick alone to repeat that sweep.
    std::mt19937 random(1093);
    for (int sweep = 0; sweep < 40; ++sweep) {
        const uint32_t seed = random();
        std::mt19937 pick(seed);
        // Gives 0 to n - 1, so n must be positive; the callers below add their own lower bounds.
        // Each call moves the generator on, so adding or reordering calls changes the picture a
        // seed stands for.
        const auto upTo = [&pick](int n) { return static_cast<int>(pick() % static_cast<uint32_t>(n)); };
        const int width = 160;
        // One sweep in three on average gets a tall image of 1200 rows, the others 60 to 259.
        const int height = upTo(3) == 0 ? 1200 : 60 + upTo(200);
        const QImage::Format format = formats[upTo(2)];
        struct Text {
            QString text;
            size_t font;
            CRect box;
            POINT at;
            COLORREF color;
            int bkMode;
            uint32_t options;
        };
        // Coloured stripes under the text: antialiased edges blend with what lies below, so over
        // plain white a wrong blend could go unseen.
        std::vector<QRect> stripes;
        std::vector<QColor> stripeColors;
        for (int i = 0; i < 6; ++i) {
            stripes.emplace_back(upTo(width), upTo(height), 1 + upTo(width), 1 + upTo(40));
            stripeColors.emplace_back(upTo(256), upTo(256), upTo(256));
        }
        // Each of the two clips is present in about half of the sweeps, independently, so sweeps
        // can have neither, one or both.
        const std::optional<QRect> systemClip =
            upTo(2) == 0 ? std::optional<QRect>(QRect(upTo(20), upTo(20), width - upTo(40), height - upTo(40)))
                         : std::nullopt;
        const std::optional<CRect> dcClip =
            upTo(2) == 0 ? std::optional<CRect>(CRect(upTo(30), upTo(30), width - upTo(30), height - upTo(30)))
                         : std::nullopt;
        std::vector<Text> drawn;
        std::string steps = "seed " + std::to_string(seed) + ": " + std::to_string(height) + " rows, format " +
                            std::to_string(format);
        for (int i = 0; i < 14; ++i) {
            Text each{texts[upTo(5)], static_cast<size_t>(upTo(3)), {}, {}, 0, upTo(2) == 0 ? OPAQUE : TRANSPARENT,
                      upTo(4) == 0 ? ETO_CLIPPED | ETO_OPAQUE : ETO_CLIPPED};
            // Mostly a short box whose bottom cuts the line, at times its top
            // or right side.
            const int left = upTo(width - 10);
            const int top = upTo(height - 5);
            each.box = CRect(left, top, left + 1 + upTo(120), top + 1 + upTo(20));
            // The text starts from one pixel left of the box's edge to one right of it, and from 6
            // rows above its top to 1 below. The box is 1 to 20 rows high, so lines get cut at the
            // top as well as at the bottom.
            each.at = POINT{each.box.left + 1 - upTo(3), each.box.top + 1 - upTo(8)};
            each.color = MakeColorRef(upTo(256), upTo(256), upTo(256));
            drawn.push_back(each);
            steps += "; \"" + each.text.toStdString() + "\" font " + std::to_string(each.font) + " at " +
                     std::to_string(each.at.x) + "," + std::to_string(each.at.y) + " in " +
                     std::to_string(each.box.left) + "," + std::to_string(each.box.top) + "-" +
                     std::to_string(each.box.right) + "," + std::to_string(each.box.bottom) + " mode " +
                     std::to_string(each.bkMode) + " options " + std::to_string(each.options);
        }
        const auto draw = [&](CDC& dc) {
            // The stripes go straight to the painter before the clips are set, so they also lie
            // outside the clips, where stray text would show against them.
            for (size_t i = 0; i < stripes.size(); ++i)
                dc.GetPainter()->fillRect(stripes[i], stripeColors[i]);
            if (systemClip)
                dc.SetSystemClip(*systemClip);
            if (dcClip)
                dc.IntersectClipRect(*dcClip);
            for (const Text& each : drawn) {
                CFont font;
                font.CreateFontIndirect(fonts[each.font]);
                dc.SelectObject(font);
                dc.SetTextColor(each.color);
                dc.SetBkColor(kRed);
                dc.SetBkMode(each.bkMode);
                dc.ExtTextOut(each.at.x, each.at.y, each.options, &each.box, dc.ShapeText(each.text));
            }
            // The clips are back as they were.
            dc.FillSolidRect(CRect(0, height - 12, width, height), kBlack);
        };
        const auto paint = [&](QImage::Format on) {
            // Built by hand, since Canvas makes RGB32 images and the format varies here. The
            // resolution has to match Canvas, or the fonts would come out in another size.
            QImage image(width, height, on);
            image.setDotsPerMeterX(3780);
            image.setDotsPerMeterY(3780);
            image.fill(Qt::white);
            CDC dc(&image);
            draw(dc);
            return image;
        };
        QImage afresh;
        std::thread([&] { afresh = paint(format); }).join();
        ASSERT_TRUE(paint(format) == afresh) << steps;
        // The window comparison runs in sweeps 0, 5, 10 and so on, eight of the forty.
        if (sweep % 5 != 0)
            continue;
        // A window at a place in its parent, its painter translated there and
        // cut to the window: when grabbed and on the screen.
        if (format != QImage::Format_RGB32)
            std::thread([&] { afresh = paint(QImage::Format_RGB32); }).join();
        // From here on afresh is an RGB32 image, whatever format the sweep chose, because the
        // window's pixels are compared in that format.
        QWidget parent;
        parent.resize(width + 31, height + 23);
        CPaintedWidget window(&parent, [&](QPainter& painter) {
            painter.fillRect(QRect(0, 0, width, height), Qt::white);
            CDC dc(&painter);
            draw(dc);
        });
        // The parent is 31 wider and 23 higher than the window, so 17 and 9 pixels stay free
        // before it and 14 after it in both directions. Anything drawn past an edge lands in that
        // margin.
        window.setGeometry(17, 9, width, height);
        // Nothing drawn past the window: its parent's pixels about it stay.
        window.hide();
        QImage expected = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
        window.show();
        // The temporary painter ends with the statement, so expected is complete before it is
        // compared.
        QPainter(&expected).drawImage(window.pos(), afresh);
        // Grabs come in whatever format the platform uses; images of different formats do not
        // compare equal, so both sides are brought to RGB32.
        const auto whole = [](const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); };
        ASSERT_TRUE(whole(parent.grab().toImage()) == expected) << steps << ", grabbed";
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        // repaint paints at once instead of queueing, and handling the pending events lets the
        // result reach the screen before it is grabbed.
        window.repaint();
        QCoreApplication::processEvents();
        ASSERT_TRUE(whole(parent.screen()->grabWindow(parent.winId()).toImage()) == expected) << steps << ", shown";
    }
}

// DrawText draws its lines from kept glyphs on the application's thread; on
// another thread it lays each out afresh. Both must give the same pixels.
TEST_F(DCTest, DrawTextPaintsFromKeptGlyphsWhatItLaysOutAfresh)
{
    const std::string texts[] = {"08:00 AM", "Intervi\xE2\x80\xA6", "Budget review of the year", "\xD7\xA2\xD7\x91 abc",
                                 "&Options..."};
    const std::array<LOGFONT, 3> fonts = TextFonts();
    // Centred, broken at words, right-aligned with an ellipsis, and without prefix handling. With
    // DT_NOPREFIX the ampersand in the last text is drawn; in the other formats it marks a
    // mnemonic.
    const uint32_t formats[] = {DT_SINGLELINE | DT_VCENTER | DT_CENTER, DT_WORDBREAK,
                                DT_SINGLELINE | DT_RIGHT | DT_END_ELLIPSIS, DT_LEFT | DT_NOPREFIX};
    for (const std::string& text : texts)
        for (const LOGFONT& logFont : fonts)
            for (const uint32_t format : formats)
                for (const int bkMode : {TRANSPARENT, OPAQUE}) {
                    const auto paint = [&] {
                        CFont font;
                        font.CreateFontIndirect(logFont);
                        QImage image = Canvas(160, 60);
                        CDC dc(&image);
                        dc.SelectObject(font);
                        dc.SetBkMode(bkMode);
                        dc.SetBkColor(kRed);
                        dc.SetTextColor(kBlue);
                        CRect box(4, 4, 90, 56);
                        dc.DrawText(text, box, format);
                        // Lies to the right of the text's box, which ends at 90, so a clip left
                        // behind by DrawText would make this fill vanish.
                        dc.FillSolidRect(CRect(100, 0, 160, 60), kBlue);
                        return image;
                    };
                    const QImage kept = paint();
                    QImage afresh;
                    std::thread([&] { afresh = paint(); }).join();
                    ASSERT_TRUE(kept == afresh) << text << " in font " << &logFont - fonts.data() << ", format " << format
                                                << ", mode " << bkMode;
                }
}

// Kept glyphs skip the clip only when they stay inside the box: a box cut
// through a line's trailing blanks, its last glyph's bearing or its
// decorations (those lines are never kept) clips as the afresh layout does.
TEST_F(DCTest, DrawTextFromKeptGlyphsStaysInATightBoxAsAfresh)
{
    struct Case {
        std::string text;
        LOGFONT font;
        CRect box;
        uint32_t format;
    };
    std::vector<Case> cases;
    for (const std::string text : {"Mon  ", "11", "Budget", "gyp"})
        for (const int height : {-11, -24, -40})
            for (const int decoration : {0, 1, 2}) {
                // Decoration 0 is plain, 1 underlined and 2 struck out; the two are never
                // combined.
                LOGFONT font = DefaultGuiFont();
                font.lfHeight = height;
                font.lfUnderline = decoration == 1 ? 1 : 0;
                font.lfStrikeOut = decoration == 2 ? 1 : 0;
                CFont made;
                made.CreateFontIndirect(font);
                // Used for measuring only, so its size does not matter, but its 96 dpi must match
                // the images painted later, or the boxes would not fit the text.
                QImage probe = Canvas(10, 10);
                CDC dc(&probe);
                dc.SelectObject(made);
                CRect extent(0, 0, 0, 0);
                dc.DrawText(text, extent, DT_CALCRECT | DT_SINGLELINE);
                // Boxes from 6 pixels too narrow to 2 too wide and from 8 too low to 2 too high: 5
                // widths by 6 heights. With 4 texts, 3 sizes, 3 decorations and 2 formats that
                // makes 2160 cases.
                for (int dx = -6; dx <= 2; dx += 2)
                    for (int dy = -8; dy <= 2; dy += 2)
                        for (const uint32_t format : {uint32_t{DT_SINGLELINE | DT_VCENTER}, uint32_t{DT_SINGLELINE}})
                            cases.push_back(
                                {text, font, CRect(20, 20, 20 + extent.Width() + dx, 20 + extent.Height() + dy), format});
            }
    const auto paint = [](const Case& each) {
        CFont font;
        font.CreateFontIndirect(each.font);
        // Leaves 20 pixels to the right of the box and 30 below it, so text that spills out of the
        // box stays within the image and shows up in the comparison.
        QImage image = Canvas(each.box.right + 20, each.box.bottom + 30);
        CDC dc(&image);
        dc.SelectObject(font);
        dc.SetTextColor(kBlue);
        // DrawText takes a rectangle it may change, as the measuring call above relies on, so it
        // gets a copy and the case stays as it was for the second painting.
        CRect box = each.box;
        dc.DrawText(each.text, box, each.format);
        return image;
    };
    std::vector<QImage> kept;
    for (const Case& each : cases)
        kept.push_back(paint(each));
    std::vector<QImage> afresh;
    // One thread paints the whole list, which saves starting a thread per case. The order is that
    // of kept, so equal indexes belong together.
    std::thread([&] {
        for (const Case& each : cases)
            afresh.push_back(paint(each));
    }).join();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(kept[i] == afresh[i]) << "\"" << cases[i].text << "\" height " << cases[i].font.lfHeight
                                          << " underline " << int{cases[i].font.lfUnderline} << " strikeout "
                                          << int{cases[i].font.lfStrikeOut} << ", box "
                                          << cases[i].box.Width() << "x" << cases[i].box.Height() << ", format "
                                          << cases[i].format;
}

// A cut text ends in an ellipsis and the cache's texts carry the code page's
// punctuation: they are drawn from kept glyphs as plain Latin text is, not
// laid out again at every paint; right-to-left and control characters are.
TEST_F(DCTest, TheCodePagesPunctuationIsShapedOnceRightToLeftTextIsNot)
{
    const struct {
        QString text;
        bool shaped;
    } cases[] = {
        {QStringLiteral("Budget review"), true},
        {QStringLiteral("Intervi\u2026"), true},
        {QStringLiteral("\u20ac5 \u2013 \u201cq\u201d \u2018s\u2019 \u2022 \u2030 \u2039x\u203a \u2014 \u2122"), true},
        {QStringLiteral("caf\u00e9 \u0152uvre"), true},
        {QStringLiteral("\u05e2\u05d1 abc"), false},
        {QStringLiteral("a\u200fb"), false},
        {QStringLiteral("tab\there"), false},
    };
    QImage image = Canvas(100, 20);
    CDC dc(&image);
    // IsShaped tells whether the text got a kept shape. One invisible direction mark, as in the
    // sixth text, is enough to refuse it, though its letters are Latin.
    for (const auto& each : cases)
        EXPECT_EQ(dc.ShapeText(each.text).IsShaped(), each.shaped) << each.text.toStdString();
}

// A fresh context measures a text another context shaped from the kept
// shape: the widths are those measured afresh (off the application's thread,
// where nothing is kept), in each font, map mode and resolution.
TEST_F(DCTest, ATextShapedBeforeMeasuresAsItMeasuresAfresh)
{
    const QString texts[] = {QStringLiteral("Budget review"), QStringLiteral("Intervi\u2026"),
                             QStringLiteral("fi ffl AV To Wa"), QStringLiteral("9 am")};
    const std::array<LOGFONT, 3> fonts = TextFonts();
    for (const int dpi : {96, 144}) {
        for (const int mapMode : {MM_TEXT, MM_LOENGLISH}) {
            const auto measure = [&](const QString& text, const LOGFONT& logFont, bool shapeFirst) {
                QImage image = Canvas(100, 20);
                // Dots per metre from dots per inch, rounded: 96 gives 3780, as in Canvas, and 144
                // gives 5669.
                image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
                image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
                // This context is gone before the measuring one is made, so a shape can pass
                // between them only through what is kept outside a context.
                if (shapeFirst) {
                    CDC shaping(&image);
                    shaping.SetMapMode(mapMode);
                    CFont font;
                    font.CreateFontIndirect(logFont);
                    shaping.SelectObject(font);
                    shaping.ShapeText(text);
                }
                CDC dc(&image);
                dc.SetMapMode(mapMode);
                CFont font;
                font.CreateFontIndirect(logFont);
                dc.SelectObject(font);
                return dc.GetTextExtent(text);
            };
            for (const QString& text : texts) {
                for (const LOGFONT& logFont : fonts) {
                    CSize fresh;
                    // The reference runs first and on its own thread, with a context that has
                    // shaped nothing, so it cannot draw on the shapes kept for this thread.
                    std::thread([&] { fresh = measure(text, logFont, false); }).join();
                    const CSize kept = measure(text, logFont, true);
                    EXPECT_EQ(kept.cx, fresh.cx) << text.toStdString() << " at " << dpi << " dpi, mode " << mapMode;
                    EXPECT_EQ(kept.cy, fresh.cy) << text.toStdString() << " at " << dpi << " dpi, mode " << mapMode;
                }
            }
        }
    }
}

TEST_F(DCTest, AMaskedImageLeavesItsKeyColourOut)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(QColor(0, 255, 0));  // the key, from the top-left pixel
    picture.setPixelColor(1, 1, Qt::blue);
    picture.setPixelColor(2, 2, Qt::white);
    QImage image = Canvas(10, 10);
    {
        CDC dc(&image);
        dc.FillSolidRect(CRect(0, 0, 10, 10), kRed);
        dc.DrawMaskedImage(3, 3, picture, TransparentKey::TopLeftPixel);
        // With white as the key the green is drawn and the picture's (2, 2) is left out, which
        // keeps (8, 8) red. The first picture also reaches (6, 6), but with its green key pixel,
        // so the green found there comes from this call.
        dc.DrawMaskedImage(6, 6, picture, TransparentKey::White);
    }
    EXPECT_EQ(Pixel(image, 3, 3), kRed);
    EXPECT_EQ(Pixel(image, 4, 4), kBlue);
    EXPECT_EQ(Pixel(image, 5, 5), kWhite);
    EXPECT_EQ(Pixel(image, 6, 6), MakeColorRef(0, 255, 0));
    EXPECT_EQ(Pixel(image, 8, 8), kRed);
}

// Paints one corner square and counts its calls. The count tells a repaint from a reuse of the
// kept image, and the rest of the window shows the background colour.
class PaintedWnd : public CRetainedWnd {
public:
    void OnPaint(CDC& dc) override
    {
        ++paints;
        dc.FillSolidRect(CRect(0, 0, 10, 10), kBlue);
    }
    int paints = 0;
};

TEST_F(DCTest, ARetainedWindowKeepsClientDrawingUntilItsPartIsInvalidated)
{
    PaintedWnd wnd;
    wnd.resize(40, 20);
    // A copy of its own, since the window's image is drawn on further down and this one has to
    // stay as the first paint left it.
    const QImage painted = wnd.GetImage().copy();
    EXPECT_EQ(wnd.paints, 1);
    EXPECT_EQ(Pixel(painted, 0, 0), kBlue);
    EXPECT_EQ(Pixel(painted, 20, 5), GetSysColor(COLOR_WINDOW));

    {
        CClientDC dc(&wnd);
        // Reaches across the blue square and the background, columns 5 to 29 and rows 5 to 14. The
        // same call further down undoes it, which works only if the kept image still holds the
        // first inversion.
        dc.InvertRect(CRect(5, 5, 30, 15));
    }
    EXPECT_NE(wnd.GetImage(), painted);
    EXPECT_EQ(wnd.paints, 1);  // a client DC does not repaint
    // Grabbing the widget goes through its paint event. The inverted background at (20, 8) shows
    // that the event delivers the kept image with the client drawing in it.
    EXPECT_EQ(wnd.grab(QRect(20, 8, 1, 1)).toImage().pixelColor(0, 0), QColor(0, 0, 0));
    {
        CClientDC dc(&wnd);
        dc.InvertRect(CRect(5, 5, 30, 15));
    }
    EXPECT_EQ(wnd.GetImage(), painted);

    {
        CClientDC dc(&wnd);
        dc.FillSolidRect(CRect(0, 0, 40, 20), kRed);
    }
    wnd.Invalidate();
    // Invalidating gives up the client drawing: the next GetImage paints again, and the red is
    // gone. No event loop runs in between, so the repaint happens on this request.
    EXPECT_EQ(wnd.GetImage(), painted);
    EXPECT_EQ(wnd.paints, 2);
}

TEST_F(DCTest, ScrollingARetainedWindowMovesItsImageAndRepaintsWhatItUncovers)
{
    PaintedWnd wnd;
    wnd.resize(40, 20);
    wnd.GetImage();
    {
        CClientDC dc(&wnd);
        dc.FillSolidRect(CRect(20, 0, 40, 20), kRed);
    }
    // The red of columns 20 to 39 moves to 15 to 34, and columns 35 to 39 are uncovered. Hence 16
    // is red, while 14 and 37 show the background.
    wnd.ScrollWindow(-5, 0);
    const QImage& image = wnd.GetImage();
    EXPECT_EQ(wnd.paints, 2);
    EXPECT_EQ(Pixel(image, 16, 10), kRed);  // moved left by 5
    EXPECT_EQ(Pixel(image, 14, 10), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(Pixel(image, 37, 10), GetSysColor(COLOR_WINDOW));  // the strip uncovered on the right
    // Rows 0 to 11 are uncovered and painted anew, including the blue square. What was in row 3 is
    // now in row 15, so red and the old blue are found there.
    wnd.ScrollWindow(0, 12);
    EXPECT_EQ(Pixel(wnd.GetImage(), 16, 15), kRed);
    EXPECT_EQ(Pixel(wnd.GetImage(), 16, 8), GetSysColor(COLOR_WINDOW));  // the top, repainted
    EXPECT_EQ(Pixel(wnd.GetImage(), 0, 0), kBlue);
    EXPECT_EQ(Pixel(wnd.GetImage(), 0, 15), kBlue);  // the old square moved down
}

TEST_F(DCTest, TheMouseComesToAWindowAsMessagesAndItsCaptureAndCursorAreKept)
{
    struct MouseWnd : CRetainedWnd {
        void OnLButtonDown(uint32_t flags, POINT point) override
        {
            presses.push_back(point);
            keys = flags;
            SetCapture();
            SetCursor(IDC_SIZENS);
        }
        std::vector<POINT> presses;
        uint32_t keys = 0;
    };
    // Held by pointer so that the test can destroy the window while it still has the mouse
    // capture.
    auto wnd = std::make_unique<MouseWnd>();
    wnd->resize(40, 20);
    // The event names the left button both as the one pressed and as held, with Shift down. The
    // handler's flags have to combine the two.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(7, 9), QPointF(7, 9), Qt::LeftButton, Qt::LeftButton,
                      Qt::ShiftModifier);
    QCoreApplication::sendEvent(wnd.get(), &press);
    EXPECT_EQ(wnd->presses, (std::vector<POINT>{{7, 9}}));
    EXPECT_EQ(wnd->keys, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(CWnd::GetCapture(), wnd.get());
    EXPECT_EQ(wnd->cursor().shape(), Qt::SizeVerCursor);
    wnd->SetCursor(99999);  // no such cursor: the arrow
    EXPECT_EQ(wnd->cursor().shape(), Qt::ArrowCursor);
    wnd.reset();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);  // a window that goes lets the mouse go
}

}  // namespace

// Aligned texts in turn in two fonts through one context, then a line after
// a clipped text: each paints what a fresh context paints, so no width
// measured in one font serves another, and the clip and pen of a text do not
// outlast it.
TEST_F(DCTest, AlignedTextsInTurnsOfFontsAndTheDrawingAfterAClippedText)
{
    const auto fontOf = [](int32_t height) {
        LOGFONT font = DefaultGuiFont();
        font.lfHeight = height;
        return font;
    };
    // The first font returns in step 2 after a larger one. A width remembered from step 1, or one
    // kept without regard to the font, would shift that text.
    const int32_t heights[] = {-10, -24, -10, -10};
    const CRect box(0, 95, 30, 110);
    const auto draw = [&](CDC& dc, size_t step) {
        // Right alignment makes the start depend on the measured width: the text has to end at the
        // given x, so a wrong width moves it.
        dc.SetTextAlign(TA_RIGHT | TA_TOP);
        dc.SetTextColor(kRed);
        CFont f;
        f.CreateFontIndirect(fontOf(heights[step]));
        dc.SelectObject(f);
        if (step < 3) {
            dc.TextOut(110, 5 + 30 * static_cast<int>(step), "Wide 12");
        } else {
            dc.ExtTextOut(30, 95, ETO_CLIPPED, &box, "clipped text");
            // The line runs from (40, 100) to (110, 130), wholly outside the box that ends at
            // column 30. A clip left over from the text would hide it, and a leftover pen would
            // change its colour.
            dc.SelectObject(CPen(PS_SOLID, 1, kBlue));
            dc.MoveTo(40, 100);
            dc.LineTo(110, 130);
        }
    };
    QImage fresh = Canvas(120, 140);
    // The reference: the same four steps on one image, but with a new context for each, so no
    // state can pass from one to the next.
    for (size_t step = 0; step < 4; ++step) {
        CDC dc(&fresh);
        draw(dc, step);
    }
    QImage shared = Canvas(120, 140);
    {
        CDC dc(&shared);
        for (size_t step = 0; step < 4; ++step)
            draw(dc, step);
    }
    EXPECT_EQ(shared, fresh);
    // Equal images alone would not show that the line was drawn, so its first pixel is checked as
    // well.
    EXPECT_EQ(Pixel(shared, 40, 100), kBlue);
}
