// The retained image of a window as large as a view: its pixels on memory
// that may take huge pages (a fresh image's first paint otherwise faults in
// every 4 KB page), and those of a window let go reused by the next one,
// which shows none of what the other drew.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QImage>

#include "platform/ui/DC.h"
#include "platform/ui/RetainedWnd.h"
#include "tests/support/QtApp.h"

namespace {

constexpr COLORREF kRetainedRed = MakeColorRef(255, 0, 0);
constexpr COLORREF kRetainedBlue = MakeColorRef(0, 0, 255);

COLORREF RetainedPixel(const QImage& image, int x, int y)
{
    const QColor color = image.pixelColor(x, y);
    return MakeColorRef(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                        static_cast<uint8_t>(color.blue()));
}

// The system puts huge pages where a mapping asks for them.
bool HugePagesOnRequest()
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(setting, line);
    return line.find("[madvise]") != std::string::npos || line.find("[always]") != std::string::npos;
}

// The THPeligible line of the mapping of /proc/self/smaps that holds address;
// -1 when none is found.
int HugePageEligible(const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0;
        uintptr_t to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = at >= from && at < to;
            continue;
        }
        if (inside && line.rfind("THPeligible:", 0) == 0)
            return std::stoi(line.substr(12));
    }
    return -1;
}

class SquareWnd : public CRetainedWnd {
public:
    explicit SquareWnd(bool paintsEveryPixel)
    {
        if (paintsEveryPixel)
            SetPaintsEveryPixel();
    }
    void OnPaint(CDC& dc) override { dc.FillSolidRect(CRect(0, 0, 10, 10), kRetainedBlue); }
};

class RetainedImageTest : public ::testing::Test {
protected:
    void SetUp() override { TestQtApp(); }
};

TEST_F(RetainedImageTest, AViewSizedImageLiesOnMemoryThatMayTakeHugePages)
{
    if (!HugePagesOnRequest())
        GTEST_SKIP() << "transparent huge pages are off";
    SquareWnd wnd(false);
    wnd.resize(1600, 1000);
    const QImage& image = wnd.GetImage();
    ASSERT_EQ(image.size(), QSize(1600, 1000));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.constBits()) % (uintptr_t{2} << 20), 0u);
    EXPECT_EQ(HugePageEligible(image.constBits()), 1);
    EXPECT_EQ(RetainedPixel(image, 5, 5), kRetainedBlue);
    EXPECT_EQ(RetainedPixel(image, 1599, 999), GetSysColor(COLOR_WINDOW));
}

// Each row: whether the next window paints every pixel itself, and its size
// against the first's (the same, a little smaller, much smaller).
struct ReuseCase {
    bool paintsEveryPixel;
    QSize size;
    bool reused;
};

TEST_F(RetainedImageTest, TheNextWindowReusesThePixelsOfOneLetGoAndShowsNoneOfItsDrawing)
{
    const ReuseCase cases[] = {
        {false, QSize(1600, 1000), true},
        {true, QSize(1600, 1000), true},
        {false, QSize(1590, 990), true},
        {false, QSize(1000, 600), false},
    };
    for (const ReuseCase& each : cases) {
        SCOPED_TRACE(::testing::Message() << each.size.width() << "x" << each.size.height()
                                          << (each.paintsEveryPixel ? " painting every pixel" : ""));
        const uchar* first = nullptr;
        {
            SquareWnd wnd(false);
            wnd.resize(1600, 1000);
            first = wnd.GetImage().constBits();
            CClientDC dc(&wnd);
            dc.FillSolidRect(CRect(0, 0, 1600, 1000), kRetainedRed);
        }
        SquareWnd next(each.paintsEveryPixel);
        next.resize(each.size);
        const QImage& image = next.GetImage();
        EXPECT_EQ(image.constBits() == first, each.reused);
        EXPECT_EQ(RetainedPixel(image, 5, 5), kRetainedBlue);
        if (!each.paintsEveryPixel)
            EXPECT_EQ(RetainedPixel(image, each.size.width() - 1, each.size.height() - 1), GetSysColor(COLOR_WINDOW));
    }
}

// The heads, time bars and headings of a view come and go with it: one let
// go between two views neither takes the pixels the first view left nor
// pushes them out, whichever order the windows go in, and it shows only its
// own drawing.
TEST_F(RetainedImageTest, ASmallWindowLetGoKeepsThePixelsAViewLeftForTheNext)
{
    const QSize smallSizes[] = {QSize(1300, 20), QSize(74, 700), QSize(40, 40)};
    for (const QSize& small : smallSizes) {
        for (const bool smallGoesLast : {false, true}) {
            SCOPED_TRACE(::testing::Message() << small.width() << "x" << small.height()
                                              << (smallGoesLast ? ", let go after the view" : ", let go first"));
            const uchar* first = nullptr;
            {
                auto view = std::make_unique<SquareWnd>(false);
                auto head = std::make_unique<SquareWnd>(false);
                view->resize(1600, 1000);
                head->resize(small);
                first = view->GetImage().constBits();
                const QImage& headImage = head->GetImage();
                EXPECT_NE(headImage.constBits(), first);
                EXPECT_EQ(RetainedPixel(headImage, 5, 5), kRetainedBlue);
                EXPECT_EQ(RetainedPixel(headImage, small.width() - 1, small.height() - 1),
                          GetSysColor(COLOR_WINDOW));
                {
                    CClientDC dc(view.get());
                    dc.FillSolidRect(CRect(0, 0, 1600, 1000), kRetainedRed);
                }
                if (smallGoesLast) {
                    view.reset();
                    head.reset();
                }
            }
            SquareWnd again(false);
            again.resize(small);
            EXPECT_NE(again.GetImage().constBits(), first);
            SquareWnd next(false);
            next.resize(1600, 1000);
            const QImage& image = next.GetImage();
            EXPECT_EQ(image.constBits(), first);
            EXPECT_EQ(RetainedPixel(image, 5, 5), kRetainedBlue);
            EXPECT_EQ(RetainedPixel(image, 1599, 999), GetSysColor(COLOR_WINDOW));
        }
    }
}

TEST_F(RetainedImageTest, AnImageKeptByItsReaderKeepsItsPixelsWhenTheWindowGoes)
{
    QImage kept;
    {
        SquareWnd wnd(false);
        wnd.resize(1600, 1000);
        kept = wnd.GetImage();
    }
    SquareWnd next(false);
    next.resize(1600, 1000);
    CClientDC(&next).FillSolidRect(CRect(0, 0, 1600, 1000), kRetainedRed);
    EXPECT_EQ(RetainedPixel(kept, 5, 5), kRetainedBlue);
    EXPECT_EQ(RetainedPixel(kept, 100, 100), GetSysColor(COLOR_WINDOW));
}

// A square in the colour of the moment.
class ColourSquareWnd : public CRetainedWnd {
public:
    COLORREF colour = kRetainedBlue;
    void OnPaint(CDC& dc) override { dc.FillSolidRect(CRect(0, 0, 10, 10), colour); }
};

// A window not yet shown makes its image when pixels are wanted, of the size
// it has then: what was asked for at sizes it passed through is not lost,
// also where it comes back to the size of an image it painted before.
TEST_F(RetainedImageTest, AHiddenWindowResizedBeforeItsImageIsWantedShowsWhatWasLastAskedFor)
{
    ColourSquareWnd wnd;
    wnd.resize(200, 100);
    EXPECT_EQ(RetainedPixel(wnd.GetImage(), 5, 5), kRetainedBlue);
    wnd.colour = kRetainedRed;
    wnd.resize(100, 50);
    wnd.Invalidate();
    wnd.resize(200, 100);
    const QImage& image = wnd.GetImage();
    ASSERT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(RetainedPixel(image, 5, 5), kRetainedRed);
    EXPECT_EQ(RetainedPixel(image, 199, 99), GetSysColor(COLOR_WINDOW));
}

}  // namespace
