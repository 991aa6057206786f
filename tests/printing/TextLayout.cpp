// Word wrapping, line drawing, the print fonts and the field options of a
// report, on a recorded 300-dpi page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/TextLayout.h"
#include "tests/printing/support/PrintRecording.h"
#include "views/framework/EventFieldOptions.h"
#include "views/framework/PrintSettings.h"

namespace {

// Exactly length characters are copied out of the passed text and turned into UTF-8, so the lines
// compare directly with the byte strings in the tests, accented letters included.
struct CollectLines : Format::ITextOut {
    void OutputLine(const QChar* text, int32_t length) override { lines.push_back(QString(text, length).toStdString()); }
    std::vector<std::string> lines;
};

class TextLayoutTest : public ::testing::Test {
protected:
    TextLayoutTest() : page(MakeLetterPage(300)), dc(page.get())
    {
        // Font heights are scaled by 5/3, as FontsAndScales checks, so this request for -30 gives
        // a font about 50 pixels high on the 300-dpi page.
        dc.SelectObject(CArialFont(-10 * 3, false, false));
    }
    int Width(const std::string& text) { return dc.GetTextExtent(text).cx; }

    std::unique_ptr<CRecordedPage> page;
    CDC dc;
};

// One wrapping case. The width is given as text and not in pixels, so the cases do not depend on
// the exact metrics of the font.
struct WrapCase {
    const char* name;
    std::string text;
    // The width in the widths of these texts plus a little (empty: wide).
    std::string fits;
    std::vector<std::string> lines;
};

TEST_F(TextLayoutTest, WrapsAtBreaksAndLineEnds)
{
    const std::vector<WrapCase> cases = {
        {"empty", "", "", {}},
        {"blanks only", "   \t ", "", {}},
        {"two words, room for one", "alpha beta", "alpha", {"alpha", "beta"}},
        {"a word wider than the line", "extraordinarily", "extra", {"extraordinarily"}},
        {"CR LF CR LF gives an empty line", "a\r\n\r\nb", "", {"a", "", "b"}},
        {"a lone LF ends a line", "a\nb", "", {"a", "b"}},
        {"LF LF gives an empty line", "first\n\nsecond", "", {"first", "", "second"}},
        {"three line ends give two empty lines", "a\n\n\nb", "", {"a", "", "", "b"}},
        {"after a hyphen", "well-known", "well-kn", {"well-", "known"}},
        {"an opening bracket stays with its word", "see (note)", "see (n", {"see ", "(note)"}},
        {"leading blanks are skipped", "   lead", "", {"lead"}},
        {"letters beyond ASCII are word letters", "\xc3\xa9t\xc3\xa9 \xc3\xa0 Z\xc3\xbcrich", "\xc3\xa9t\xc3\xa9 \xc3\xa0",
         {"\xc3\xa9t\xc3\xa9 \xc3\xa0", "Z\xc3\xbcrich"}},
    };
    for (const WrapCase& each : cases) {
        SCOPED_TRACE(each.name);
        // The 2 pixels of slack let the fitting text itself through but not another letter:
        // "alpha" plus 2 has no room for "alpha beta". At 100000 only line ends can break a text.
        const int width = each.fits.empty() ? 100000 : Width(each.fits) + 2;
        Format::CEqualLinesPage form(width);
        CollectLines out;
        const int32_t count = WrapTextLines(dc, each.text, 0, form, out, false, 0);
        // The count must agree with the lines put out: 0 for empty or blank text, and 1 for a
        // single word that is wider than the line, which is put out whole.
        EXPECT_EQ(count, static_cast<int32_t>(each.lines.size()));
        EXPECT_EQ(out.lines, each.lines);
    }
}

TEST_F(TextLayoutTest, ALineIsMeasuredAsItIsDrawn)
{
    // Tabs expand to their stops when the line is drawn: the characters'
    // advances added up (about 220) fall far short of the line's width.
    const std::string text = "a\tb\tc\td\te\tf";
    const int width = 400;
    // Guards the premise: a text over 1200 pixels wide cannot fit a line of 400, so more than one
    // line must follow.
    ASSERT_GT(Width(text), 3 * width);
    Format::CEqualLinesPage form(width);
    CollectLines out;
    EXPECT_GT(WrapTextLines(dc, text, 0, form, out, false, 0), 1);
    std::string letters;
    for (const std::string& line : out.lines) {
        EXPECT_LE(Width(line), width) << line;
        // Joining the letters in order shows that no break loses, repeats or swaps one. Tabs are
        // left out, so the check does not depend on which line keeps them.
        for (char c : line)
            if (c != '\t')
                letters += c;
    }
    EXPECT_EQ(letters, "abcdef");
}

TEST_F(TextLayoutTest, KernedLinesTakeWhatFitsAsDrawn)
{
    // Kerning draws "AV" narrower than its letters added up: two words fit
    // a width that their advances would overrun, and a third does not; in
    // plain ASCII and in a line that holds a letter beyond it.
    for (const std::string word : {"AVAVAVAV", "\xc3\x89VAVAVAV"}) {
        SCOPED_TRACE(word);
        const std::string two = word + " " + word;
        const int width = Width(two);
        int advances = 0;
        for (size_t i = 0; i < two.size();) {
            // A lead byte from 0xc0 up starts a two-byte letter here: 0xc3 0x89 is stepped over as
            // one, "V" as one byte. The words hold no longer sequences, which this step would
            // split.
            const size_t bytes = static_cast<unsigned char>(two[i]) >= 0xc0 ? 2 : 1;
            advances += Width(two.substr(i, bytes));
            i += bytes;
        }
        // Without a clear gap between the drawn width and the summed advances, the test would pass
        // even if lines were broken by advances alone.
        ASSERT_LT(width + 20, advances);
        Format::CEqualLinesPage form(width);
        CollectLines out;
        // The text is four words and "AV", and the width is exactly that of two words with no
        // slack, so it must break as two, two and the rest.
        EXPECT_EQ(WrapTextLines(dc, two + " " + two + " AV", 0, form, out, false, 0), 3);
        EXPECT_EQ(out.lines, (std::vector<std::string>{two, two, "AV"}));
    }
}

TEST_F(TextLayoutTest, PlainLinesFitAsDrawnWithoutBeingMeasured)
{
    // Lines of printable ASCII are laid out by their advances alone: as
    // drawn they stay inside every width.
    const std::string text = "Tavern LTA Wave, \"Yoyo\" (P.F. Type) 10:30 AM-11:00 AM; r.y. W. AVA To-do list ffi";
    // Runs through 21 widths, 60, 87 and so on up to 600, so that breaks fall at many different
    // places in the text.
    for (int width = 60; width <= 600; width += 27) {
        SCOPED_TRACE(width);
        Format::CEqualLinesPage form(width);
        CollectLines out;
        WrapTextLines(dc, text, 0, form, out, false, 0);
        for (const std::string& line : out.lines) {
            // A line without a blank may be a single word wider than the line, which is put out
            // whole, so only lines with a blank must fit.
            if (line.find(' ') != std::string::npos) {
                EXPECT_LE(Width(line), width) << line;
            }
        }
    }
}

TEST_F(TextLayoutTest, FirstLineAndMeasureOnlyCountEveryLine)
{
    Format::CEqualLinesPage form(Width("word") + 2);
    CollectLines out;
    // Each word gets a line of its own. With 2 as the first line to put out, "one" and "two" are
    // skipped but still counted, hence 4.
    EXPECT_EQ(WrapTextLines(dc, std::string("one two three four"), 0, form, out, false, 2), 4);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"three", "four"}));
    CollectLines none;
    // With the measuring flag set the count is the same, but OutputLine is not called.
    EXPECT_EQ(WrapTextLines(dc, std::string("one two three four"), 0, form, none, true, 0), 4);
    EXPECT_TRUE(none.lines.empty());
}

TEST_F(TextLayoutTest, LinesDrawerDrawsItsLinesFromTheTop)
{
    Format::CEqualLinesPage form(Width("line 0") + 2);
    const int32_t height = GetLineHeight(dc);
    Format::CLinesDrawer drawer(dc, CRect(100, 200, 1000, 2000), 3, 2, height);
    WrapTextLines(dc, std::string("line0 line1 line2 line3 line4 line5"), 0, form, drawer, false, 0);
    EXPECT_EQ(drawer.Received(), 6);
    const std::vector<RecordedText> texts = TextsOf(*page);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "line3");
    EXPECT_EQ(texts[1].text, "line4");
    // The first line drawn sits at the top of the rectangle, although it is the fourth of the
    // text: skipped lines take up no height.
    EXPECT_NEAR(texts[0].baseline, 200 + GetFontAscent(dc), 1);
    EXPECT_NEAR(texts[1].baseline - texts[0].baseline, height, 1);
}

TEST_F(TextLayoutTest, FontsAndScales)
{
    // The scaled height drops its fraction: 100 * 5 / 3 is 166.67 and gives 166, 17 * 5 / 3 is
    // 28.33 and gives 28.
    EXPECT_EQ(CArialFont(-100, false, false).GetLogFont().lfHeight, -166);
    EXPECT_EQ(CArialFont(-17, true, true).GetLogFont().lfHeight, -28);
    const LOGFONT bold = CArialFont(-17, true, true).GetLogFont();
    EXPECT_EQ(bold.lfWeight, 700);
    EXPECT_EQ(bold.lfItalic, 1);
    EXPECT_EQ(bold.lfPitchAndFamily, 0x22);
    EXPECT_EQ(std::string(bold.FaceName()), "Arial");
    const LOGFONT roman = CTNRFont(-30, false).GetLogFont();
    EXPECT_EQ(roman.lfHeight, -50);
    EXPECT_EQ(roman.lfPitchAndFamily, 0x12);
    EXPECT_EQ(std::string(roman.FaceName()), "Times New Roman");
    // 1000 pixels at 300 dpi are 333 hundredths of an inch.
    EXPECT_NEAR(DeviceScaleY(dc), 1000.0 / 333, 1e-9);
    // The divisor is the whole number 333 and not 333.33, so the scale is about 3.003 rather than
    // exactly 3.
    EXPECT_NEAR(DeviceScaleX(dc), 1000.0 / 333, 1e-9);
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
}

TEST(PrintFieldOptions, FlagsFollowTheSettings)
{
    CPrintSettings settings;
    settings.ShowEndTime = 1;
    settings.DisplayCodes[0] = "SECDLNKU";
    settings.DisplayCodes[1] = "NPHMAFEOTSCDWIU1234567890";
    settings.DisplayCodes[4] = "SXD";
    settings.ShowNamesTotal = 1;
    CEventFieldOptions options;
    // Report kind 0 takes its event codes from entry 0 and its contact codes from entry 1; kind 2
    // below takes its event codes from entry 4.
    BuildPrintFieldOptions(0, settings, options);
    EXPECT_EQ(options.eventCodes, "SECDLNKU");
    // There is one flag for each code, at the same position: S, E, C, D, L and N are on, K and U
    // are off.
    EXPECT_EQ(options.eventFlags, "11111100");
    // The list has 25 codes, of which only the first five, N, P, H, M and A, are on.
    EXPECT_EQ(options.contactFlags, "11111" + std::string(20, '0'));
    EXPECT_FALSE(options.smallIcons);
    EXPECT_FALSE(options.totalContacts);
    EXPECT_TRUE(options.totalNames);
    EXPECT_FALSE(options.personOnly);
    // A letter no list knows keeps its place with "0".
    BuildPrintFieldOptions(2, settings, options);
    EXPECT_EQ(options.eventFlags, "101");
    // The Detail List keeps the options' own codes.
    options.eventCodes = "DK";
    BuildPrintFieldOptions(4, settings, options);
    EXPECT_EQ(options.eventCodes, "DK");
    // D is on and K is off, as for kind 0: the flags are still built anew, from the codes that the
    // options already held.
    EXPECT_EQ(options.eventFlags, "10");
}

}  // namespace
