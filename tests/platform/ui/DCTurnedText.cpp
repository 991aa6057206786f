// Text of a font with an escapement turns about its reference point, in
// MM_TEXT and MM_LOENGLISH alike, and is never mirrored; DrawText's whole
// lines and ellipsis flags.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/DC.h"
#include "tests/support/QtApp.h"

namespace {

// The bounding box of the dark pixels.
QRect InkOf(const QImage& image)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

QImage TurnedCanvas(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    // 100 dots per inch: one MM_LOENGLISH unit is one pixel.
    image.setDotsPerMeterX(3937);
    image.setDotsPerMeterY(3937);
    image.fill(Qt::white);
    return image;
}

LOGFONT TurnedFont(int escapement)
{
    LOGFONT font;
    font.lfHeight = -24;
    font.lfWeight = 700;
    font.lfEscapement = escapement;
    font.lfOrientation = escapement;
    font.SetFaceName("Liberation Sans");
    return font;
}

// "WWWWWW" drawn at the canvas centre: the ink box.
QRect DrawAtCentre(int mapMode, int escapement)
{
    QImage image = TurnedCanvas(400);
    {
        CDC dc(&image);
        dc.SetMapMode(mapMode);
        dc.SetBkMode(TRANSPARENT);
        CFont font;
        font.CreateFontIndirect(TurnedFont(escapement));
        dc.SelectObject(font);
        const int y = mapMode == MM_LOENGLISH ? -200 : 200;
        dc.TextOut(200, y, "WWWWWW");
    }
    return InkOf(image);
}

struct TurnCase {
    int mapMode;
    int escapement;
};

class DCTurnedTextTest : public ::testing::TestWithParam<TurnCase> {
protected:
    void SetUp() override { TestQtApp(); }
};

TEST_P(DCTurnedTextTest, TextTurnsAboutItsReferencePoint)
{
    const TurnCase turn = GetParam();
    const QRect ink = DrawAtCentre(turn.mapMode, turn.escapement);
    ASSERT_FALSE(ink.isEmpty());
    if (turn.escapement == 0) {
        // Upright: wide, to the right of and below the top-left point.
        EXPECT_GT(ink.width(), 2 * ink.height());
        EXPECT_GE(ink.left(), 199);
        EXPECT_GE(ink.top(), 199);
    } else if (turn.escapement == 900) {
        // A quarter turn counter-clockwise: tall, running up from the
        // point, the glyphs' tops to the left of it.
        EXPECT_GT(ink.height(), 2 * ink.width());
        EXPECT_LE(ink.bottom(), 201);
        EXPECT_LT(ink.top(), 120);
        EXPECT_GE(ink.left(), 199);
        EXPECT_LE(ink.right(), 230);
    } else {
        // Half a turn: upside down to the left of and above the point.
        EXPECT_GT(ink.width(), 2 * ink.height());
        EXPECT_LE(ink.right(), 201);
        EXPECT_LE(ink.bottom(), 201);
    }
}

INSTANTIATE_TEST_SUITE_P(MapModes, DCTurnedTextTest,
                         ::testing::Values(TurnCase{MM_TEXT, 0}, TurnCase{MM_TEXT, 900}, TurnCase{MM_TEXT, 1800},
                                           TurnCase{MM_LOENGLISH, 0}, TurnCase{MM_LOENGLISH, 900},
                                           TurnCase{MM_LOENGLISH, 1800}));

TEST(DCTurnedText, LoEnglishTextIsTheSameGlyphsAsPixelText)
{
    TestQtApp();
    // The y-up mapping moves the text, it does not mirror it: the same
    // pixels in both modes, turned or not.
    for (int escapement : {0, 900}) {
        QImage pixels = TurnedCanvas(400);
        QImage loEnglish = TurnedCanvas(400);
        for (auto [image, mode] : {std::pair{&pixels, MM_TEXT}, std::pair{&loEnglish, MM_LOENGLISH}}) {
            CDC dc(image);
            dc.SetMapMode(mode);
            dc.SetBkMode(TRANSPARENT);
            CFont font;
            font.CreateFontIndirect(TurnedFont(escapement));
            dc.SelectObject(font);
            dc.TextOut(200, mode == MM_LOENGLISH ? -200 : 200, "Rgb 12");
        }
        EXPECT_EQ(pixels, loEnglish) << escapement;
    }
}

TEST(DCTurnedText, DrawTextWholeLinesAndEllipses)
{
    TestQtApp();
    QImage image = TurnedCanvas(400);
    CDC dc(&image);
    CFont font;
    LOGFONT upright = TurnedFont(0);
    upright.lfWeight = 400;
    font.CreateFontIndirect(upright);
    dc.SelectObject(font);
    TEXTMETRIC metrics;
    dc.GetTextMetrics(&metrics);
    const std::string text = "one two three four five six seven eight nine ten eleven twelve";

    // Two and a half lines of room: an edit control shows two whole lines.
    RECT box{0, 0, 120, metrics.tmHeight * 5 / 2};
    EXPECT_EQ(dc.DrawText(text, box, DT_WORDBREAK | DT_EDITCONTROL), 2 * metrics.tmHeight);
    RECT cut{0, 0, 120, metrics.tmHeight * 5 / 2};
    EXPECT_GT(dc.DrawText(text, cut, DT_WORDBREAK), 2 * metrics.tmHeight);

    // Word ellipsis: one line cut to fit, ending in dots.
    QImage narrow = TurnedCanvas(400);
    {
        CDC line(&narrow);
        line.SelectObject(font);
        RECT one{0, 0, 100, metrics.tmHeight};
        line.DrawText(text, one, DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_NOCLIP);
    }
    const QRect ink = InkOf(narrow);
    EXPECT_LE(ink.right(), 100);
    EXPECT_GT(ink.right(), 60);
}

}  // namespace
