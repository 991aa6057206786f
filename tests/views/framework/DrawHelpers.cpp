#include "views/framework/DrawHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>

#include "platform/Palette.h"
#include "tests/support/QtApp.h"

namespace {

class CBands : public CTwoRectOp::IReceiver {
public:
    void Receive(const CRect& band) override { bands.push_back(band); }
    std::vector<CRect> bands;
};

TEST(TwoRectOpTest, ThePartsOfOneRectangleOutsideAnother)
{
    struct Case {
        CRect a;
        CRect b;
        std::vector<CRect> bands;
    };
    const Case cases[] = {
        // B inside A: top, bottom, left, right.
        {{0, 0, 100, 100}, {20, 30, 60, 70}, {{0, 0, 100, 30}, {0, 70, 100, 100}, {0, 30, 20, 70}, {60, 30, 100, 70}}},
        // Disjoint: A whole.
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {{0, 0, 10, 10}}},
        // A inside B: nothing.
        {{20, 20, 30, 30}, {0, 0, 100, 100}, {}},
        // Overlapping at a corner.
        {{0, 0, 50, 50}, {25, 25, 80, 80}, {{0, 0, 50, 25}, {0, 25, 25, 50}}},
        // Given upside down (y growing upwards), normalised first.
        {{0, -10, 100, -60}, {0, -30, 100, -80}, {{0, -30, 100, -10}}},
        // An empty A gives nothing.
        {{5, 5, 5, 40}, {50, 50, 60, 60}, {}},
    };
    for (const Case& c : cases) {
        CBands bands;
        CTwoRectOp(c.a, c.b).ForEachBand(bands);
        EXPECT_EQ(bands.bands, c.bands) << c.a.left << "," << c.a.top << " - " << c.b.left << "," << c.b.top;
    }
}

TEST(TwoRectOpTest, InvertingTheDifferenceMovesAHighlight)
{
    TestQtApp();
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QImage expected = image.copy();
    {
        CDC dc(&image);
        dc.InvertRect(CRect(10, 10, 30, 30));
        InvertDifference(dc, CRect(10, 10, 30, 30), CRect(20, 20, 50, 40));
        CDC other(&expected);
        other.InvertRect(CRect(20, 20, 50, 40));
    }
    EXPECT_EQ(image, expected);
}

TEST(DCOriginScopeTest, ScrolledContentStartsAboveTheWindowUntilTheScopeEnds)
{
    TestQtApp();
    QImage image(10, 10, QImage::Format_RGB32);
    CDC dc(&image);
    {
        // Scrolled down 100 pixels: the origin is the negated logical position.
        CDCOriginScope scope(dc, 0, 104, MM_LOENGLISH);
        POINT top{0, -104};
        POINT origin{0, 0};
        dc.LPtoDP(&top, 1);
        dc.LPtoDP(&origin, 1);
        EXPECT_EQ(top, (POINT{0, 0}));
        EXPECT_EQ(origin, (POINT{0, -100}));
        EXPECT_EQ(CConversionDC(MM_LOENGLISH, 0, 104).ToLogical(POINT{0, 0}), (POINT{0, -104}));
    }
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    EXPECT_EQ(dc.GetViewportOrg(), (POINT{0, 0}));
}

// Every conversion gives what a context on a control's image gives with the
// same map mode and origin (the controls draw on such images): points both
// ways, rectangles and lengths, and the context DC() hands out for measuring
// converts alike. Seeded runs over both map modes, origins and values of
// either sign up to a large span, with the application's 96-dpi switch
// turned between runs (the resolution a new image takes follows it);
// QUENDRA_FULL_SWEEP runs more.
TEST(ConversionDCTest, ConvertsAsAContextOnANewImageDoes)
{
    TestQtApp();
    // Run again by the test below on screens of other resolutions: check
    // they are there, or the switch would turn nothing.
    if (const char* screenDpi = std::getenv("QUENDRA_TEST_SCREEN_DPI")) {
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), std::atof(screenDpi));
    }
    const bool use96 = QCoreApplication::testAttribute(Qt::AA_Use96Dpi);
    const int seeds = std::getenv("QUENDRA_FULL_SWEEP") != nullptr ? 400 : 20;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<uint32_t>(seed));
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi, seed % 3 == 0);
        const auto value = [&random] {
            const int32_t spans[] = {3, 200, 5000, 1 << 20};
            const int32_t span = spans[std::uniform_int_distribution<int>(0, 3)(random)];
            return std::uniform_int_distribution<int32_t>(-span, span)(random);
        };
        const int mapMode = random() % 2 == 0 ? MM_TEXT : MM_LOENGLISH;
        const POINT origin{value(), value()};
        QImage image(1, 1, QImage::Format_RGB32);
        CDC reference(&image);
        reference.SetMapMode(mapMode);
        POINT viewport = origin;
        reference.LPtoDP(&viewport, 1);
        reference.SetViewportOrg(viewport.x, viewport.y);
        CConversionDC conversion(mapMode, origin.x, origin.y);
        std::string steps;
        for (int step = 0; step < 50 && !HasFailure(); ++step) {
            const POINT p{value(), value()};
            char line[120];
            std::snprintf(line, sizeof line, "  map %s origin %d,%d value %d,%d\n",
                          mapMode == MM_TEXT ? "text" : "lo-english", origin.x, origin.y, p.x, p.y);
            steps += line;
            POINT device = p;
            reference.LPtoDP(&device, 1);
            POINT logical = p;
            reference.DPtoLP(&logical, 1);
            CRect rect(p.x, p.y, value(), value());
            CRect deviceRect = rect;
            reference.LPtoDP(&deviceRect);
            deviceRect.NormalizeRect();
            SIZE size{p.x, p.y};
            reference.DPtoLP(&size);
            POINT measured = p;
            conversion.DC().LPtoDP(&measured, 1);
            EXPECT_EQ(conversion.ToDevice(p), device) << "seed " << seed << "\n" << steps;
            EXPECT_EQ(conversion.ToLogical(p), logical) << "seed " << seed << "\n" << steps;
            EXPECT_EQ(conversion.ToDevice(rect), deviceRect) << "seed " << seed << "\n" << steps;
            const SIZE converted = conversion.ToLogical(SIZE{p.x, p.y});
            EXPECT_EQ(converted.cx, size.cx) << "seed " << seed << "\n" << steps;
            EXPECT_EQ(converted.cy, size.cy) << "seed " << seed << "\n" << steps;
            EXPECT_EQ(measured, device) << "seed " << seed << "\n" << steps;
        }
        if (HasFailure())
            break;
    }
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, use96);
}

// The law above, and the heads' law of heights, which turns the switch too,
// on a primary screen of 120 dpi beside a second of 144 (a program of its
// own: the screens are the platform's from the start). The test screens
// read 96 dpi, as the switch does, so only here does turning it change the
// resolution a new image takes.
TEST(ConversionDCTest, ConvertsAsANewImageDoesBesideASecondScreenAndTheSwitch)
{
    TestQtApp();
    if (std::getenv("QUENDRA_TEST_SCREEN_DPI") != nullptr)
        GTEST_SKIP() << "the program run by this test";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString config = QDir(folder.path()).filePath(QStringLiteral("screens.json"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"screens": [
            {"name": "first", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 120, "dpr": 1},
            {"name": "second", "x": 1600, "y": 0, "width": 800, "height": 600, "logicalDpi": 144, "dpr": 1}]})");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    // Else the platform's resolution is scaled away and screens read 96.
    environment.insert(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QStringLiteral("0"));
    environment.insert(QStringLiteral("QUENDRA_TEST_SCREEN_DPI"), QStringLiteral("120"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--gtest_filter=ConversionDCTest.ConvertsAsAContextOnANewImageDoes:"
                                "TableHeadFontTest.AHeadIsALineOfItsFontHighWhateverCameBefore")});
    ASSERT_TRUE(child.waitForFinished(120000)) << "the program did not end";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests.")) << output.toStdString();
}

TEST(PaletteTest, AnAssembledPaletteTakesEachColourOnceAndKeepsAnEntryFree)
{
    LOGPALETTE palette;
    EXPECT_TRUE(AddColorToPalette(1, 2, 3, palette));
    EXPECT_FALSE(AddColorToPalette(1, 2, 3, palette));
    EXPECT_EQ(palette.palNumEntries, 1);
    EXPECT_EQ(palette.palPalEntry[0].peFlags, 0);
    for (int i = 1; i < 255; ++i)
        EXPECT_TRUE(AddColorToPalette(static_cast<uint8_t>(i), 0, 0, palette)) << i;
    EXPECT_EQ(palette.palNumEntries, 255);
    EXPECT_FALSE(AddColorToPalette(9, 9, 9, palette));
    EXPECT_EQ(palette.palNumEntries, 255);
}

}  // namespace
