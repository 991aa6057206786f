#include "views/framework/TableHeadCtrl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPdfWriter>

#include "res/images/ImageIDs.h"
#include "res/images/ProgramImages.h"
#include "tests/support/QtApp.h"
#include "views/framework/DrawHelpers.h"
#include "tests/views/framework/support/WindowShown.h"

namespace {

std::vector<HeaderItem> Items(std::initializer_list<int32_t> widths)
{
    std::vector<HeaderItem> items;
    for (int32_t width : widths) {
        HeaderItem item;
        item.width = width;
        items.push_back(item);
    }
    return items;
}

TEST(HeaderLayoutTest, ItemsShareTheLengthOrKeepTheirOwnSizes)
{
    const std::vector<HeaderItem> four = Items({0, 0, 0, 0});
    const HeaderLayout shared(four, true, false, 403);
    const int32_t ranges[4][2] = {{0, 99}, {100, 200}, {201, 301}, {302, 402}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(shared.ItemStart(i), ranges[i][0]) << i;
        EXPECT_EQ(shared.ItemEnd(i), ranges[i][1]) << i;
    }

    std::vector<HeaderItem> sized = Items({50, 60, 70});
    sized[1].shown = false;
    const HeaderLayout own(sized, true, true, 0);
    EXPECT_EQ(own.ItemStart(2), 50);
    EXPECT_EQ(own.ItemEnd(1), 50);  // hidden: no room
    EXPECT_EQ(own.ItemEnd(2), 120);
    EXPECT_EQ(own.ItemAt(55, 0), 2);
    EXPECT_EQ(own.ItemAt(20, 6), 0);
    EXPECT_EQ(own.ItemAt(3, 6), -1);   // within the margin of the start
    EXPECT_EQ(own.ItemAt(117, 6), -1);  // within the margin of the end
    EXPECT_EQ(own.ItemAt(47, 6), -1);   // near the border between two items

    const std::vector<HeaderItem> none;
    const HeaderLayout empty(none, true, false, 300);
    EXPECT_EQ(empty.ItemStart(0), 0);
    EXPECT_EQ(empty.ItemAt(10, 0), -1);
    EXPECT_EQ(empty.ItemBorderAt(10, 6), -1);
}

TEST(HeaderLayoutTest, BordersBelongToTheItemBeforeThem)
{
    const std::vector<HeaderItem> items = Items({100, 100, 100});
    const HeaderLayout layout(items, true, true, 0);
    struct Case {
        int32_t position;
        int32_t item;
    };
    const Case cases[] = {{97, 0}, {103, 0}, {197, 1}, {203, 1}, {2, -1}, {50, -1}, {302, 2}, {306, -1}, {0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(layout.ItemBorderAt(c.position, 6), c.item) << c.position;
}

class CHeadOwner : public ITableHeadOwner {
public:
    void OnHeaderClick(int32_t index) override { calls.push_back("click " + std::to_string(index)); }
    void ShowOptions() override { calls.push_back("options"); }
    void OnHeaderDoubleClick(int32_t index) override { calls.push_back("double " + std::to_string(index)); }
    void OnHeaderItemMoved(int32_t from, int32_t to) override
    {
        calls.push_back("moved " + std::to_string(from) + " " + std::to_string(to));
    }
    void OnHeaderTrackBegin(int32_t index, int32_t) override { calls.push_back("begin " + std::to_string(index)); }
    void OnHeaderTrack(int32_t index, int32_t) override { calls.push_back("track " + std::to_string(index)); }
    void OnHeaderTrackEnd(int32_t index, int32_t size) override
    {
        calls.push_back("end " + std::to_string(index) + " " + std::to_string(size));
    }
    std::vector<std::string> calls;
};

// A horizontal header in pixels with three items of 100.
class TableHeadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterProgramImages();
        header.resize(400, 24);
        header.SetItemCount(3);
        header.SetWidth(300);
        for (HeaderItem& item : header.Items()) {
            item.width = 100;
            item.height = 24;
        }
        const char* captions[] = {"Anna Berg", "Carl Dahl", "Eva Fisk"};
        for (int i = 0; i < 3; ++i)
            header.Items()[static_cast<size_t>(i)].text = captions[i];
    }

    QApplication& app = TestQtApp();
    CHeadOwner owner;
    CTableHeadCtrl header{&owner};
};

// A head paints straight onto its window; what it shows, first and after
// its captions change, is what a head that kept its image shows.
TEST_F(TableHeadTest, AHeadPaintingOntoItsWindowShowsWhatAKeptImageShows)
{
    CHeadOwner keptOwner;
    CTableHeadCtrl kept{&keptOwner};
    kept.resize(400, 24);
    kept.SetItemCount(3);
    kept.SetWidth(300);
    for (size_t i = 0; i < 3; ++i)
        kept.Items()[i] = header.Items()[i];
    kept.GetImage();
    ASSERT_TRUE(ShowBoth(header, kept));
    ExpectShownAlike(header, kept, "first paint");
    EXPECT_FALSE(header.HoldsImage()) << "painted onto the window";
    for (CTableHeadCtrl* each : {&header, &kept}) {
        each->Items()[1].text = "Carl Dahl the Younger of the Valley";
        each->Items()[1].shortText = "CD";
        each->Invalidate(true);
    }
    ExpectShownAlike(header, kept, "captions changed");
    EXPECT_FALSE(header.HoldsImage());
}

TEST_F(TableHeadTest, ResizingAnItemByItsBorderKeepsItsSizeWithinLimits)
{
    header.SetStyle(true, true, false, false);
    header.OnLButtonDown(0, POINT{297, 10});
    EXPECT_EQ(header.GetCursor(), IDC_HEADER_SIZE_WE);
    header.OnMouseMove(MK_LBUTTON, POINT{205, 10});
    header.OnLButtonUp(0, POINT{210, 10});
    EXPECT_EQ(header.Items()[2].width, 30);
    header.OnLButtonDown(0, POINT{227, 10});
    header.OnLButtonUp(0, POINT{2200, 10});
    EXPECT_EQ(header.Items()[2].width, 1000);
    const std::vector<std::string> expected{"begin 2", "track 2", "end 2 30", "begin 2", "end 2 1000"};
    EXPECT_EQ(owner.calls, expected);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(header.GetCursor(), IDC_ARROW);
}

TEST_F(TableHeadTest, MovingAnItemBeyondTheLastPutsItAtTheEnd)
{
    header.SetStyle(true, false, true, true);
    header.OnLButtonDown(0, POINT{50, 10});
    EXPECT_EQ(header.GetCursor(), IDC_SIZEALL);
    header.OnMouseMove(MK_LBUTTON, POINT{350, 10});
    EXPECT_EQ(header.GetCursor(), IDC_UPARROW);
    header.OnLButtonUp(0, POINT{350, 10});
    EXPECT_EQ(header.Items()[2].text, "Anna Berg");
    EXPECT_EQ(header.Items()[0].text, "Carl Dahl");

    owner.calls.clear();
    header.OnLButtonDown(0, POINT{150, 10});
    header.OnLButtonUp(0, POINT{160, 10});  // back on itself
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"click 1"}));
    EXPECT_EQ(header.GetSelectedItem(), 1);
    header.OnLButtonDblClk(0, POINT{250, 10});
    EXPECT_EQ(owner.calls.back(), "double 2");
}

TEST_F(TableHeadTest, AHeaderWithoutItemsReactsToNothing)
{
    header.SetItemCount(0);
    header.SetStyle(true, true, true, true);
    header.OnLButtonDown(0, POINT{10, 10});
    header.OnLButtonDblClk(0, POINT{10, 10});
    header.OnLButtonUp(0, POINT{10, 10});
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    header.GetImage();
    EXPECT_TRUE(header.GetPainted().empty());
}

TEST_F(TableHeadTest, CaptionsArePaintedInTheirItemsAndShortTextsStandInForAll)
{
    header.SetStyle(true, true, false, false);
    const QImage& image = header.GetImage();
    ASSERT_EQ(header.GetPainted().size(), 3u);
    for (const HeaderItemPaint& item : header.GetPainted()) {
        EXPECT_EQ(item.rect, CRect(item.index * 100, 0, item.index * 100 + 100, 24));
        bool inked = false;
        for (int y = item.rect.top + 2; y < item.rect.bottom - 2 && !inked; ++y)
            for (int x = item.rect.left + 2; x < item.rect.right - 2 && !inked; ++x)
                inked = image.pixelColor(x, y).lightness() < 100;
        EXPECT_TRUE(inked) << item.caption;
    }
    // Alternate items take the two background colours.
    EXPECT_EQ(image.pixelColor(95, 3), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(195, 3), QColor(255, 255, 230));
    EXPECT_EQ(FromQColor(image.pixelColor(350, 10)), GetSysColor(COLOR_BTNFACE));

    header.Items()[0].shortText = "AB";
    header.Items()[2].shortText = "EF";
    header.Invalidate(true);
    header.GetImage();
    EXPECT_EQ(header.GetPainted()[0].caption, "Anna Berg");
    header.Items()[1].width = 30;  // "Carl Dahl" no longer fits
    header.Invalidate(true);
    header.GetImage();
    EXPECT_EQ(header.GetPainted()[0].caption, "AB");
    EXPECT_EQ(header.GetPainted()[1].caption, "Carl Dahl");  // no short text of its own
    EXPECT_EQ(header.GetPainted()[2].caption, "EF");
}

// A head given a font is a line of that font high plus 8 (negative along a
// map mode whose y grows upwards), whatever fonts heads were given before:
// the measure is the one a fresh context makes. Seeded sequences over faces,
// heights of either sign, weights, slants and both map modes, with more
// fonts than a head keeps measured, so measures are also dropped and made
// again; QUENDRA_FULL_SWEEP runs more.
TEST(TableHeadFontTest, AHeadIsALineOfItsFontHighWhateverCameBefore)
{
    TestQtApp();
    const bool use96Before = QCoreApplication::testAttribute(Qt::AA_Use96Dpi);
    const auto fresh = [](const CFont& font, int mapMode) {
        CConversionDC conversion(mapMode, 0, 0);
        conversion.DC().SelectObject(font);
        const int32_t extent = conversion.DC().GetTextExtent("My").cy;
        return mapMode == MM_LOENGLISH ? -extent - 8 : extent + 8;
    };
    const char* faces[] = {"Liberation Sans", "Liberation Serif", "Liberation Mono", "No Such Face"};
    const int32_t heights[] = {-9, -11, -13, -16, -24, 12, 20, 0};
    const int32_t weights[] = {0, 400, 700};
    const int seeds = std::getenv("QUENDRA_FULL_SWEEP") != nullptr ? 200 : 40;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<uint32_t>(seed));
        const auto pick = [&random](size_t count) {
            return std::uniform_int_distribution<size_t>(0, count - 1)(random);
        };
        std::string steps;
        for (int step = 0; step < 30; ++step) {
            LOGFONT logFont = DefaultGuiFont();
            logFont.SetFaceName(faces[pick(std::size(faces))]);
            logFont.lfHeight = heights[pick(std::size(heights))];
            logFont.lfWeight = weights[pick(std::size(weights))];
            logFont.lfItalic = static_cast<uint8_t>(pick(2));
            const int mapMode = pick(2) == 0 ? MM_TEXT : MM_LOENGLISH;
            // The screens' resolution as the 96-dpi switch sets it (it
            // changes where the screen reads otherwise: DrawHelpers' tests
            // run this again on a 120-dpi screen).
            const bool use96 = pick(3) == 0;
            QCoreApplication::setAttribute(Qt::AA_Use96Dpi, use96);
            CFont font;
            font.CreateFontIndirect(logFont);
            char line[160];
            std::snprintf(line, sizeof line, "  %s %d weight %d%s map %s%s\n", std::string(logFont.FaceName()).c_str(),
                          logFont.lfHeight, logFont.lfWeight, logFont.lfItalic ? " italic" : "",
                          mapMode == MM_TEXT ? "text" : "lo-english", use96 ? " 96-dpi switch" : "");
            steps += line;
            CTableHeadCtrl head(nullptr);
            head.SetMapMode(mapMode);
            head.SetFont(font, false);
            const int32_t expected = fresh(font, mapMode);
            if (head.GetHeight() != expected) {
                ADD_FAILURE() << "seed " << seed << ": height " << head.GetHeight() << ", a fresh measure "
                              << expected << " after\n"
                              << steps;
                break;
            }
        }
    }
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, use96Before);
}


// A head paints its short texts exactly when some shown item's text, in its
// font (the alternate one, the head's own slanted the other way, where the
// item asks), is wider than the item less 4: the widths a fresh context
// measures now, whatever fonts, map modes and texts the heads painted
// before. Seeded sequences of paints of one head and of a second head
// between them, each paint changing the font, the map mode, the texts or
// the widths; QUENDRA_FULL_SWEEP runs more.
TEST(TableHeadFontTest, ShortTextsStandInExactlyWhenATextIsWiderThanItsItem)
{
    TestQtApp();
    const char* texts[] = {"Anna Berg", "Carl Dahl", "Eva Fisk", "Åsa Öberg-Lindqvist", "W", "", "Mo 12/14"};
    const char* faces[] = {"Liberation Sans", "Liberation Serif", "Liberation Mono"};
    const int32_t heights[] = {-9, -11, -13, -16, 14};
    const int seeds = std::getenv("QUENDRA_FULL_SWEEP") != nullptr ? 200 : 8;
    const auto fresh = [](const CFont& font, int mapMode, const std::string& text) {
        CConversionDC conversion(mapMode, 0, 0);
        conversion.DC().SelectObject(font);
        return conversion.DC().GetTextExtent(text).cx;
    };
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<uint32_t>(seed));
        const auto pick = [&random](size_t count) {
            return std::uniform_int_distribution<size_t>(0, count - 1)(random);
        };
        CTableHeadCtrl first(nullptr);
        CTableHeadCtrl second(nullptr);
        CTableHeadCtrl* const heads[2] = {&first, &second};
        std::string steps;
        for (int step = 0; step < 24 && !HasFailure(); ++step) {
            CTableHeadCtrl& head = *heads[pick(2)];
            LOGFONT logFont = DefaultGuiFont();
            logFont.SetFaceName(faces[pick(std::size(faces))]);
            logFont.lfHeight = heights[pick(std::size(heights))];
            logFont.lfItalic = static_cast<uint8_t>(pick(2));
            CFont font;
            font.CreateFontIndirect(logFont);
            const int mapMode = pick(2) == 0 ? MM_TEXT : MM_LOENGLISH;
            head.SetMapMode(mapMode);
            head.SetFont(font, false);
            head.resize(500, 30);
            head.SetItemCount(static_cast<int32_t>(1 + pick(4)));
            char line[200];
            std::snprintf(line, sizeof line, "  head %d: %s %d%s map %s\n", &head == &first ? 0 : 1,
                          std::string(logFont.FaceName()).c_str(), logFont.lfHeight, logFont.lfItalic ? " italic" : "",
                          mapMode == MM_TEXT ? "text" : "lo-english");
            steps += line;
            LOGFONT slanted = logFont;
            slanted.lfItalic = logFont.lfItalic ? 0 : 1;
            CFont alternate;
            alternate.CreateFontIndirect(slanted);
            bool expectShort = false;
            for (HeaderItem& item : head.Items()) {
                item.text = texts[pick(std::size(texts))];
                item.shortText = pick(3) == 0 ? "" : "S";
                item.flags = pick(2) == 0 ? HeaderItem::kAlternateFont : 0;
                item.shown = pick(5) != 0;
                const int32_t needed =
                    fresh((item.flags & HeaderItem::kAlternateFont) ? alternate : font, mapMode, item.text);
                // Around the edge where the text stops fitting.
                item.width = needed + 4 + static_cast<int32_t>(pick(5)) - 2;
                item.height = mapMode == MM_TEXT ? 24 : -24;
                expectShort = expectShort || (item.shown && item.width - 4 < needed);
                std::snprintf(line, sizeof line, "    \"%s\" width %d%s%s\n", item.text.c_str(), item.width,
                              item.flags ? " alternate" : "", item.shown ? "" : " hidden");
                steps += line;
            }
            head.Invalidate(true);
            head.GetImage();
            size_t painted = 0;
            for (const HeaderItem& item : head.Items()) {
                if (!item.shown)
                    continue;
                ASSERT_LT(painted, head.GetPainted().size()) << "seed " << seed << "\n" << steps;
                const std::string expected = expectShort && !item.shortText.empty() ? item.shortText : item.text;
                EXPECT_EQ(head.GetPainted()[painted].caption, expected) << "seed " << seed << "\n" << steps;
                ++painted;
            }
        }
        if (HasFailure())
            break;
    }
}

// Whether a head takes its short texts depends on the context it paints on:
// whatever contexts, fonts and texts came before, UsesShortTexts answers
// what a fresh context of the same kind and resolution measures. Contexts
// are images and PDF pages at screen and printer resolutions (a PDF page and
// an image of one resolution measure alike); fonts vary in every field a
// context draws by (face, height, weight, slant, underline, strike-out);
// item texts change in place between calls. QUENDRA_FULL_SWEEP runs more.
TEST(TableHeadFontTest, ShortTextsFollowTheContextTheyAreMeasuredOn)
{
    TestQtApp();
    struct Device {
        bool pdf;
        int dpi;
    };
    const Device devices[] = {{false, 96}, {false, 120}, {false, 192}, {false, 300},
                              {true, 300}, {true, 600}, {true, 1200}};
    // A context on a device of its own, kept alive with it.
    struct Context {
        QImage image;
        QBuffer buffer;
        std::unique_ptr<QPdfWriter> pdf;
        std::unique_ptr<CDC> dc;
        Context(const Device& device, int mapMode)
        {
            if (device.pdf) {
                buffer.open(QIODevice::WriteOnly);
                pdf = std::make_unique<QPdfWriter>(&buffer);
                pdf->setResolution(device.dpi);
                dc = std::make_unique<CDC>(pdf.get());
            } else {
                image = QImage(8, 8, QImage::Format_RGB32);
                const int perMetre = static_cast<int>(device.dpi / 0.0254 + 0.5);
                image.setDotsPerMeterX(perMetre);
                image.setDotsPerMeterY(perMetre);
                dc = std::make_unique<CDC>(&image);
            }
            dc->SetMapMode(mapMode);
        }
    };
    const char* texts[] = {"Anna Berg", "Carl Dahl", "W", "Åsa Öberg-Lindqvist", "会議室 東", "Mo 12/14", "iiiiiiii"};
    const char* faces[] = {"Liberation Sans", "Liberation Serif", "Liberation Mono"};
    const int32_t heights[] = {-8, -11, -13, -20, 14};
    const int32_t weights[] = {0, 100, 400, 600, 700, 900};
    // A PDF context costs several times as much under a sanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int kSeeds = 1;
#else
    constexpr int kSeeds = 4;
#endif
    const int seeds = std::getenv("QUENDRA_FULL_SWEEP") != nullptr ? 100 : kSeeds;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<uint32_t>(seed));
        const auto pick = [&random](size_t count) {
            return std::uniform_int_distribution<size_t>(0, count - 1)(random);
        };
        CTableHeadCtrl head(nullptr);
        head.SetItemCount(3);
        std::string steps;
        for (int step = 0; step < 40 && !HasFailure(); ++step) {
            const Device& device = devices[pick(std::size(devices))];
            const int mapMode = pick(2) == 0 ? MM_TEXT : MM_LOENGLISH;
            // Most steps keep the font and change a text or the device.
            if (step == 0 || pick(3) == 0) {
                LOGFONT logFont = DefaultGuiFont();
                logFont.SetFaceName(faces[pick(std::size(faces))]);
                logFont.lfHeight = heights[pick(std::size(heights))];
                logFont.lfWeight = weights[pick(std::size(weights))];
                logFont.lfItalic = static_cast<uint8_t>(pick(2));
                logFont.lfUnderline = static_cast<uint8_t>(pick(2));
                logFont.lfStrikeOut = static_cast<uint8_t>(pick(2));
                CFont font;
                font.CreateFontIndirect(logFont);
                head.SetFont(font, false);
            }
            const LOGFONT& logFont = head.GetFont().GetLogFont();
            LOGFONT slanted = logFont;
            slanted.lfItalic = logFont.lfItalic ? 0 : 1;
            CFont alternate;
            alternate.CreateFontIndirect(slanted);
            char line[240];
            std::snprintf(line, sizeof line, "  %s %d dpi, map %s, font %s %d weight %d%s%s%s\n",
                          device.pdf ? "pdf" : "image", device.dpi, mapMode == MM_TEXT ? "text" : "lo-english",
                          std::string(logFont.FaceName()).c_str(), logFont.lfHeight, logFont.lfWeight,
                          logFont.lfItalic ? " italic" : "", logFont.lfUnderline ? " underline" : "",
                          logFont.lfStrikeOut ? " strike-out" : "");
            steps += line;
            bool expectShort = false;
            Context fresh(device, mapMode);
            for (HeaderItem& item : head.Items()) {
                if (pick(2) == 0)
                    item.text = texts[pick(std::size(texts))];
                item.flags = pick(2) == 0 ? HeaderItem::kAlternateFont : 0;
                item.shown = pick(4) != 0;
                fresh.dc->SelectObject((item.flags & HeaderItem::kAlternateFont) ? alternate : head.GetFont());
                const int32_t needed = fresh.dc->GetTextExtent(item.text).cx;
                item.width = needed + 4 + static_cast<int32_t>(pick(3)) - 1;
                expectShort = expectShort || (item.shown && item.width - 4 < needed);
                std::snprintf(line, sizeof line, "    \"%s\" width %d%s%s\n", item.text.c_str(), item.width,
                              item.flags ? " alternate" : "", item.shown ? "" : " hidden");
                steps += line;
            }
            Context context(device, mapMode);
            EXPECT_EQ(head.UsesShortTexts(*context.dc), expectShort) << "seed " << seed << "\n" << steps;
        }
        if (HasFailure())
            break;
    }
}

}  // namespace
