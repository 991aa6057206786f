// System values held for the core, and the LOGFONT face name bounds.
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemInfo, StandardValuesUntilTheWindowsSetThem)
{
    EXPECT_EQ(ScreenLogPixelsX(), 96);
    EXPECT_EQ(ScreenLogPixelsY(), 96);
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), MakeColorRef(0, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), MakeColorRef(255, 255, 255));
    EXPECT_EQ(GetSysColor(-1), 0u);
    EXPECT_EQ(GetSysColor(SystemColorCount), 0u);

    SetSysColor(COLOR_WINDOWTEXT, MakeColorRef(1, 2, 3));
    SetSysColor(99, MakeColorRef(9, 9, 9));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), 0x030201u);
    ResetSysColors();
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), 0u);

    SetScreenLogPixels(120, 144);
    EXPECT_EQ(ScreenLogPixelsX(), 120);
    EXPECT_EQ(ScreenLogPixelsY(), 144);
    SetScreenLogPixels(0, -5);  // nonsense keeps the standard
    EXPECT_EQ(ScreenLogPixelsY(), 96);

    EXPECT_EQ(ColorRed(0x00E8B491), 145);
    EXPECT_EQ(ColorGreen(0x00E8B491), 180);
    EXPECT_EQ(ColorBlue(0x00E8B491), 232);
}

TEST(LogFont, FaceNameIsCutToFitWithItsNull)
{
    LOGFONT font;
    EXPECT_TRUE(font.SetFaceName(std::string(31, 'a')));
    EXPECT_EQ(font.FaceName(), std::string(31, 'a'));
    EXPECT_FALSE(font.SetFaceName(std::string(32, 'b')));
    EXPECT_EQ(font.FaceName(), std::string(31, 'b'));
    // The field counts the bytes of the code page the name is saved in: one
    // a character, so 31 characters fit whatever their UTF-8 length.
    EXPECT_FALSE(font.SetFaceName(std::string(30, 'c') + "\xC3\xA9x"));
    EXPECT_EQ(font.FaceName(), std::string(30, 'c') + "\xC3\xA9");
    EXPECT_TRUE(font.SetFaceName(std::string(28, 'd') + "\xE2\x82\xAC\xC3\x89\xE2\x80\x99"));
    EXPECT_EQ(font.FaceName(), std::string(28, 'd') + "\xE2\x82\xAC\xC3\x89\xE2\x80\x99");
    // A name the code page cannot hold stays UTF-8 and is cut in those bytes,
    // never inside a character: 30 bytes, then a two-byte letter.
    EXPECT_FALSE(font.SetFaceName(std::string(30, 'f') + "\xC5\x81"));
    EXPECT_EQ(font.FaceName(), std::string(30, 'f'));
    EXPECT_TRUE(font.SetFaceName(std::string(29, 'e') + "\xC3\xA9"));
    EXPECT_EQ(font.FaceName(), std::string(29, 'e') + "\xC3\xA9");
    EXPECT_TRUE(font.SetFaceName(std::string("Arial\0junk", 10)));
    EXPECT_EQ(font.FaceName(), "Arial");
    EXPECT_EQ(StockSystemFont().FaceName(), "System");
}

}  // namespace
