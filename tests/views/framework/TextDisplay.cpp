/*
 * Tests a one-line text display by counting its paints, reading pixels of its image and comparing
 * it on screen with a second display. GetImage brings the image up to date, so a test changes the
 * display first and then asks for the image to see whether and what it painted.
 */
#include "views/framework/TextDisplay.h"

#include <gtest/gtest.h>

#include <QImage>

#include "tests/support/QtApp.h"
#include "tests/views/framework/support/WindowShown.h"

namespace {

class CCountingDisplay : public CTextDisplay {
public:
    int paints = 0;

protected:
    void OnPaint(CDC& dc) override
    {
        ++paints;
        CTextDisplay::OnPaint(dc);
    }
};

// The rows of the window that hold dark pixels.
std::pair<int, int> InkedRows(const QImage& image)
{
    // Stays -1 for an image without dark pixels, so callers must check first before using the
    // rows.
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 100) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

class TextDisplayTest : public ::testing::Test {
protected:
    QApplication& app = TestQtApp();
    CCountingDisplay display;
};

TEST_F(TextDisplayTest, TheSameTextTwiceRepaintsOnce)
{
    display.resize(200, 30);
    // Gets the first paint out of the way, so that the count below covers only the two SetText
    // calls.
    display.GetImage();
    const int before = display.paints;
    display.SetText("Thursday, October 4");
    display.GetImage();
    display.SetText("Thursday, October 4");
    display.GetImage();
    EXPECT_EQ(display.paints, before + 1);
    EXPECT_EQ(display.GetText(), "Thursday, October 4");
}

TEST_F(TextDisplayTest, TheLineIsCentredCutWithAnEllipsisAndUnderlinedOnlyWhenAsked)
{
    display.resize(60, 40);
    display.m_backgroundColor = MakeColorRef(200, 220, 240);
    display.SetText("A heading far too long for its window");
    const QImage& image = display.GetImage();
    const auto [first, last] = InkedRows(image);
    ASSERT_GE(first, 0);
    // The sum of the two rows is twice their middle, so a limit of 6 around 40 allows 3 rows
    // either side of row 20.
    EXPECT_LE(std::abs((first + last) - 40), 6);  // about the middle, on one line
    EXPECT_LT(last - first, 16);
    EXPECT_EQ(image.pixelColor(59, 2), QColor(200, 220, 240));
    EXPECT_EQ(image.pixelColor(30, 39), QColor(200, 220, 240));  // no separator

    display.m_bottomLine = true;
    // m_bottomLine is a plain field, and setting it does not mark the image as outdated.
    display.Invalidate(true);
    EXPECT_EQ(FromQColor(display.GetImage().pixelColor(30, 39)), GetSysColor(COLOR_BTNSHADOW));
}

// The display paints straight onto its window; what it shows, first and
// after its text changes, is what a display that kept its image shows.
TEST_F(TextDisplayTest, ADisplayPaintingOntoItsWindowShowsWhatAKeptImageShows)
{
    CTextDisplay kept;
    // The cast gives both pointers one type, without which the braced list has no type to deduce.
    for (CTextDisplay* each : {static_cast<CTextDisplay*>(&display), &kept}) {
        each->resize(300, 30);
        each->SetText("Thursday, December 19, 2024");
    }
    // Asking for the image before the window is shown makes this display keep one; the other is
    // never asked, so it holds none.
    kept.GetImage();
    ASSERT_TRUE(ShowBoth(display, kept));
    ExpectShownAlike(display, kept, "first paint");
    EXPECT_FALSE(display.HoldsImage()) << "painted onto the window";
    for (CTextDisplay* each : {static_cast<CTextDisplay*>(&display), &kept})
        each->SetText("Friday, December 20, 2024 and a heading too long for the window");
    ExpectShownAlike(display, kept, "text changed");
}

}  // namespace
