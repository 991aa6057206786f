#include "views/framework/EventDrawer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QString>

#include "model/DateTime.h"
#include "platform/Locale.h"
#include "res/images/ProgramImages.h"
#include "settings/Settings.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/views/framework/support/EventBook.h"
#include "views/framework/EventIcons.h"
#include "tests/support/TimeUnits.h"

namespace {

constexpr int64_t kDay0 = 86400 * 20000;
constexpr COLORREF kNoLabel = MakeColorRef(1, 2, 3);

int64_t At(int hour, int minute = 0)
{
    return kDay0 + hour * kHour + minute * 60;
}

EventInstance Occurrence(const CScheduleEvent& event, int64_t start, int64_t end)
{
    return EventInstance(event.GetID(), false, TimeRange(CDateTime(start), CDateTime(end)));
}

CEventFieldOptions Fields(const std::string& codes, const std::string& flags)
{
    CEventFieldOptions options;
    options.eventCodes = codes;
    options.eventFlags = flags;
    return options;
}

std::vector<EventHit> HitsOf(const EventBoxContent& box)
{
    std::vector<EventHit> hits;
    for (const EventIconDue& icon : box.icons)
        hits.push_back(icon.hit);
    return hits;
}

class EventBoxContentTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        ResetLocaleValues();
        ResetLocaleDateFormats();
    }

    EventBoxContent Describe(const CScheduleEvent& event, const CEventFieldOptions& options, int64_t start,
                             int64_t end, bool viewable = true, bool keepLineBreaks = false)
    {
        return DescribeEventBox(event, Occurrence(event, start, end), options, viewable, true, keepLineBreaks, 0,
                                kDay0, kNoLabel);
    }

    CEventBook book;
};

TEST_F(EventBoxContentTest, TimesJoinAsARangeWithDatesOnlyAcrossMidnight)
{
    CScheduleEvent& event = book.Add("Review", At(9), At(10, 30));
    const CEventFieldOptions times = Fields("SE", "11");
    EventBoxContent box = Describe(event, times, At(9), At(10, 30));
    EXPECT_EQ(box.Text(), "09:00 -10:30 AM");
    EXPECT_EQ(box.spans.start, (TextSpan{0, 5}));
    EXPECT_EQ(box.spans.end, (TextSpan{7, 14}));
    EXPECT_EQ(Describe(event, times, At(11), At(13)).Text(), "11:00 AM-01:00 PM");
    EXPECT_EQ(Describe(event, Fields("SE", "10"), At(9), At(10)).Text(), "09:00 AM");
    EXPECT_EQ(Describe(event, Fields("ES", "10"), At(9), At(10)).Text(), "10:00 AM");

    const std::string night = Describe(event, times, At(22), At(26)).Text();
    EXPECT_EQ(night, CDateTime(At(22)).FormatShortDate() + " 10:00 PM-" + CDateTime(At(26)).FormatShortDate() +
                         " 02:00 AM");

    LocaleValues locale;
    locale.timeFormat = "1";
    SetLocaleValues(locale);
    ResetLocaleDateFormats();
    EXPECT_EQ(Describe(event, times, At(9), At(10, 30)).Text(), "09:00-10:30");
}

// An event as a server holds it (its instants), read in the zone pinned now.
CScheduleEvent& AddHeld(CEventBook& book, const std::string& title, int64_t startUtc, int64_t endUtc)
{
    CScheduleEvent& event = book.Add(title, UtcToLocalSeconds(startUtc), UtcToLocalSeconds(endUtc));
    CScheduleEventInfo& info = event.GetInfo();
    info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
    info.SetTimes(startUtc, endUtc);
    info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
    return event;
}

TEST_F(EventBoxContentTest, ATimeInAnHourTheClockRepeatsSaysWhichCopyItIs)
{
    // New York's 1:00-2:00 comes twice on 7 November 2027; its 2:00-3:00 is
    // skipped on 12 March 2028. Lord Howe's 1:30-2:00 comes twice on 2 April
    // 2028.
    struct Case {
        const char* what;
        const char* zone;
        int64_t start, end;  // UTC
        const char* text;
        const char* startAlone;
    };
    const Case cases[] = {
        {"first copy", "America/New_York", 1825565400, 1825566300, "01:30 -01:45 AM EDT", "01:30 AM EDT"},
        {"second copy", "America/New_York", 1825569000, 1825569900, "01:30 -01:45 AM EST", "01:30 AM EST"},
        {"through the repeated hour", "America/New_York", 1825563600, 1825567200, "01:00 AM EDT-01:00 AM EST",
         "01:00 AM EDT"},
        {"ends in the first copy", "America/New_York", 1825560000, 1825565400, "12:00 AM-01:30 AM EDT", "12:00 AM"},
        {"ordinary", "America/New_York", 1825682400, 1825686000, "09:00 -10:00 AM", "09:00 AM"},
        {"across the skipped hour", "America/New_York", 1836455400, 1836459000, "01:30 -03:30 AM", "01:30 AM"},
        {"Lord Howe's first half hour", "Australia/Lord_Howe", 1838212800, 1838213400, "01:40 -01:50 AM GMT+11",
         "01:40 AM GMT+11"},
        {"Lord Howe's second half hour", "Australia/Lord_Howe", 1838214600, 1838215200,
         "01:40 -01:50 AM GMT+10:30", "01:40 AM GMT+10:30"},
        {"Kolkata reading New York's first 1:30", "Asia/Kolkata", 1825565400, 1825569000, "11:00 AM-12:00 PM",
         "11:00 AM"},
        {"New York reading Lord Howe's first half hour", "America/New_York", 1838212800, 1838213400,
         "10:40 -10:50 AM", "10:40 AM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " in " + c.zone);
        const ScopedTimeZone pinned(c.zone);
        CScheduleEvent& event = AddHeld(book, "Night round", c.start, c.end);
        const int64_t start = UtcToLocalSeconds(c.start), end = UtcToLocalSeconds(c.end);
        EXPECT_EQ(Describe(event, Fields("SE", "11"), start, end).Text(), c.text);
        // Each time alone carries its own mark.
        EXPECT_EQ(Describe(event, Fields("SE", "10"), start, end).Text(), c.startAlone);
        const std::string text = c.text;
        EXPECT_EQ(Describe(event, Fields("SE", "01"), start, end).Text(), text.substr(text.find('-') + 1));
    }
}

TEST_F(EventBoxContentTest, FieldsFollowTheCodesWithSeparatorsAndCleanedText)
{
    CScheduleEvent& event = book.Add("Line one\r\nLine two\tend", At(9), At(10));
    const CEventFieldOptions title = Fields("D", "1");
    EXPECT_EQ(Describe(event, title, At(9), At(10)).Text(), "Line one~Line two end");
    EXPECT_EQ(Describe(event, title, At(9), At(10), true, true).Text(), "Line one\r\nLine two end");

    CScheduleEvent& plain = book.Add("Plan", At(9), At(10));
    EXPECT_EQ(Describe(plain, Fields("DLK", "111"), At(9), At(10)).Text(), "Plan");  // label and keyword " None"
    plain.SetLabelID(book.AddLabel("Work", 10, 20, 30));
    plain.GetInfo().SetKeywordText("Budget");
    EXPECT_EQ(Describe(plain, Fields("DLK", "111"), At(9), At(10)).Text(), "Plan:Work:Budget");
    EXPECT_EQ(Describe(plain, Fields("DLK", "101"), At(9), At(10)).Text(), "Plan:Budget");
    EXPECT_EQ(Describe(plain, Fields("DLK", "1"), At(9), At(10)).Text(), "Plan");  // missing flags count as '0'
    EXPECT_EQ(Describe(plain, Fields("DLK", "101"), At(9), At(10)).fill, MakeColorRef(10, 20, 30));

    CScheduleEvent& untitled = book.Add("", At(9), At(10));
    untitled.GetInfo().SetCustom1("first");
    untitled.GetInfo().SetCustom2("second");
    EXPECT_EQ(Describe(untitled, Fields("DU", "11"), At(9), At(10)).Text(), ":first:second");
    EXPECT_EQ(Describe(untitled, Fields("SDU", "011"), At(9), At(10)).fill, kNoLabel);

    const int32_t bea = book.names.Add("bea", "main");
    const int32_t al = book.names.Add("al", "main");
    CScheduleEvent& meeting = book.Add("Talk", At(9), At(10), {bea, al});
    const EventBoxContent box = Describe(meeting, Fields("SEDN", "1011"), At(9), At(10));
    EXPECT_EQ(box.Text(), "09:00 AM:Talk:al, bea");
    EXPECT_EQ(box.spans.names, (TextSpan{14, 20}));
    EXPECT_EQ(Describe(meeting, Fields("SEDN", "1011"), At(9), At(10), false).Text(), "");
}

TEST_F(EventBoxContentTest, IconsComeInTheirOrderAndOnlyThePrivateOneWhenNotViewable)
{
    const int32_t a = book.names.Add("a", "main");
    const int32_t b = book.names.Add("b", "main");
    const int32_t room = book.names.Add("Room", "main", FourCC("Rsrc"));
    CScheduleEvent& event = book.Add("All", At(9), At(10), {a, b, room});
    CScheduleEventInfo& info = event.GetInfo();
    info.SetWebAvailable(true);
    info.SetPrivate(true);
    info.SetWebLink("https://example.org");
    info.GetRecurrence().SetType(2);
    event.GetLinkedContacts().Add(7);
    event.SetAgendaText("notes");
    event.SetReminderMark(a, 1);
    CEventFieldOptions options = Fields("D", "1");

    const auto describe = [&](bool viewable, bool reminders, int32_t own, int64_t start) {
        return DescribeEventBox(event, Occurrence(event, start, start + kHour), options, viewable, reminders, false, own,
                                At(9), kNoLabel);
    };
    EventBoxContent box = describe(true, true, a, At(9));
    EXPECT_EQ(HitsOf(box), (std::vector<EventHit>{kEventHitWebAvailable, kEventHitAttendees, kEventHitContacts,
                                                  kEventHitRecurring, kEventHitReminder, kEventHitPrivate,
                                                  kEventHitAgenda, kEventHitWebLink}));
    EXPECT_EQ(box.icons[0].bitmap, IDB_EVENT_WEB_AVAILABLE);
    EXPECT_EQ(box.icons[1].count, std::optional<int32_t>(2));  // persons only
    EXPECT_EQ(box.icons[2].count, std::optional<int32_t>(1));

    // An occurrence already begun, reminders not wanted, or not the user's mark.
    EXPECT_EQ(HitsOf(describe(true, true, a, At(8))).size(), 7u);
    EXPECT_EQ(HitsOf(describe(true, false, a, At(9))).size(), 7u);
    EXPECT_EQ(HitsOf(describe(true, true, b, At(9))).size(), 7u);
    EXPECT_EQ(HitsOf(describe(false, true, a, At(9))), (std::vector<EventHit>{kEventHitPrivate}));
    EXPECT_TRUE(describe(false, true, a, At(9)).Text().empty());

    options.personOnly = false;
    EXPECT_EQ(describe(true, true, a, At(9)).icons[1].count, std::optional<int32_t>(3));
    options.totalNames = false;
    options.totalContacts = false;
    box = describe(true, true, a, At(9));
    EXPECT_FALSE(box.icons[1].count.has_value());
    EXPECT_FALSE(box.icons[2].count.has_value());
    info.SetContactLimits(true);
    info.SetMaxContacts(1);
    EXPECT_EQ(describe(true, true, a, At(9)).icons[0].bitmap, IDB_EVENT_WEB_FULL);
    options.smallIcons = false;
    EXPECT_TRUE(describe(true, true, a, At(9)).icons.empty());
}

TEST(EventIconPlacementTest, IconsRunAlongTheRowAndWrapOrStopWithinTheBox)
{
    const CEventFieldOptions options;  // left 3, top 0, right 1, row gap 0
    struct Case {
        std::vector<IconSlot> iconSlots;
        int32_t width;
        int32_t height;
        std::vector<CRect> rects;
        POINT pen;
    };
    const Case cases[] = {
        {{{13, 0}, {13, 0}}, 100, 40, {{3, 0, 16, 14}, {16, 0, 29, 14}}, {29, 0}},
        // A count's room after the icon.
        {{{13, 9}, {13, 0}}, 100, 40, {{3, 0, 16, 14}, {25, 0, 38, 14}}, {38, 0}},
        // The third icon is clipped at the right margin, and the row wraps.
        {{{13, 0}, {13, 0}, {13, 0}, {13, 0}}, 40, 40, {{3, 0, 16, 14}, {16, 0, 29, 14}, {29, 0, 39, 14}, {3, 14, 16, 28}},
         {16, 14}},
        // No room below: clipped at the bottom, then nothing.
        {{{13, 0}, {13, 0}, {13, 0}, {13, 0}}, 33, 10, {{3, 0, 16, 10}, {16, 0, 29, 10}, {29, 0, 32, 10}, {}}, {3, 14}},
        // A bitmap that did not load takes no room and the pen stays.
        {{{0, 0}, {13, 0}}, 100, 40, {{3, 0, 3, 14}, {3, 0, 16, 14}}, {16, 0}},
        // A box narrower than its margins places nothing.
        {{{13, 0}}, 2, 40, {{}}, {3, 0}},
    };
    for (const Case& c : cases) {
        const PlacedIcons placed = PlaceEventIcons(c.iconSlots, POINT{3, 0}, c.width, c.height, 14, options);
        EXPECT_EQ(placed.rects, c.rects) << c.width << "x" << c.height;
        EXPECT_EQ(placed.pen, c.pen) << c.width << "x" << c.height;
    }
}

// Ten units a character.
int32_t Monospace(size_t begin, size_t end)
{
    return static_cast<int32_t>(end - begin) * 10;
}

// An ellipsis as wide as a character.
int32_t Ellipsis()
{
    return 10;
}

std::vector<std::u32string> LinesOf(const std::u32string& text, const std::vector<WrappedLine>& lines)
{
    std::vector<std::u32string> out;
    for (const WrappedLine& line : lines)
        out.push_back(text.substr(line.begin, line.end - line.begin) + (line.ellipsis ? U"…" : U""));
    return out;
}

TEST(EventTextWrapTest, LinesBreakAfterWordsCutLongOnesWithAnEllipsisAndNeverStall)
{
    struct Case {
        const char* name;
        std::u32string text;
        int32_t width;
        int32_t height;
        POINT pen;
        bool icons;
        EventTextSpans spans;
        std::vector<std::u32string> lines;
    };
    const EventTextSpans none;
    EventTextSpans names;
    names.names = TextSpan{0, 10};
    EventTextSpans time;
    time.start = TextSpan{0, 5};
    EventTextSpans designator;
    designator.start = TextSpan{0, 7};
    EventTextSpans times;
    times.start = TextSpan{0, 6};
    times.end = TextSpan{8, 12};
    const Case cases[] = {
        {"fits", U"Hello world", 200, 100, {3, 0}, false, none, {U"Hello world"}},
        {"breaks after a word", U"Hello world", 73, 100, {3, 0}, false, none, {U"Hello ", U"world"}},
        {"keeps the punctuation", U"Go on,ok", 61, 100, {3, 0}, false, none, {U"Go ", U"on,ok"}},
        {"cuts a long word", U"abcdefghij", 56, 100, {3, 0}, false, none, {U"abcd…"}},
        {"and goes on after it", U"abcdefghij xy", 56, 100, {3, 0}, false, none, {U"abcd…", U"xy"}},
        {"a word below the icons", U"Meeting", 80, 100, {40, 0}, true, names, {U"Meeting"}},
        {"a long word beside the icons goes below", U"Meetings", 80, 100, {40, 0}, true, none, {U"Meetin…"}},
        {"time text breaks at its hyphen", U"09:00 -10:30 AM", 113, 100, {3, 0}, false, time, {U"09:00 -", U"10:30 AM"}},
        {"line breaks", U"a~b~~c", 200, 100, {3, 0}, false, none, {U"a", U"b", U"c"}},
        {"nothing when not a character fits", U"abc", 8, 100, {3, 0}, false, none, {}},
        {"nor beside an ellipsis", U"abc", 22, 100, {3, 0}, false, none, {}},
        {"below icons that fill the row", U"abc", 63, 100, {70, 0}, true, none, {U"abc"}},
        {"stops at the box's height", U"aa bb cc dd", 43, 25, {3, 0}, false, none, {U"aa ", U"bb ", U"cc "}},
        {"the last line is cut with an ellipsis", U"abcdef", 36, 10, {3, 0}, false, none, {U"ab…"}},
        {"a word that fits a line is not split", U"Hi meetings", 86, 100, {3, 0}, false, none,
         {U"Hi ", U"meetings"}},
        {"nor beside the icons", U"Meeting", 80, 100, {40, 0}, true, none, {U"Meeting"}},
        {"its punctuation goes with it", U"Go meeting, ok", 86, 100, {3, 0}, false, none,
         {U"Go ", U"meeting,", U" ok"}},
        {"a blank alone takes no line", U"aaa bbb", 40, 100, {3, 0}, false, none, {U"aaa", U"bbb"}},
        {"a word wider than the box is cut", U"Hi abcdefghij", 86, 100, {3, 0}, false, none,
         {U"Hi abcd…"}},
        // A one-hour planner box: the times are cut whole, never in pieces.
        {"times in a narrow box", U"01:00 - 02:00 Standup", 46, 100, {3, 0}, false, times,
         {U"01:…", U"02:…", U"Sta…"}},
        // The title after a start time and its designator keeps its word.
        {"a time ends its word", U"01:30 AM:Night", 46, 100, {3, 0}, false, designator, {U"01:…", U"AM:", U"Nig…"}},
        // A box that holds only a word's first character beside the ellipsis
        // (an all-day strip) is too narrow for its words: one such line
        // stands for them all, and the words that fit whole still show.
        {"one character of a word stands for the rest", U"01:00 - 02:00 Standup", 30, 100, {3, 0}, false, times,
         {U"0…"}},
        {"after the words that fit", U"ab cd efgh ij", 30, 100, {3, 0}, false, none, {U"ab", U"cd", U"e…", U"ij"}},
        {"and before them", U"abcd efgh ij klmn op", 30, 100, {3, 0}, false, none, {U"a…", U"ij", U"op"}},
        // Blanks before the word take no line of their own.
        {"or after blanks", U"ab  efgh ij", 30, 100, {3, 0}, false, none, {U"ab", U"e…", U"ij"}},
        // The field separator after a cut word goes with it.
        {"a cut word keeps its separator", U"Interviews:Room 4", 46, 100, {3, 0}, false, none,
         {U"Int…", U"Room", U" 4"}},
        // Icons that fill their row put the text below them: a time wider
        // than the box is cut there as anywhere else.
        {"times below the icons", U"01:00 - 02:00 Standup", 46, 100, {3, 0}, true, times,
         {U"01:…", U"02:…", U"Sta…"}},
    };
    for (const Case& c : cases) {
        const std::vector<WrappedLine> lines =
            WrapEventText(c.text, c.spans, c.width, c.height, 3, c.pen, 10, c.icons, Monospace, Ellipsis);
        EXPECT_EQ(LinesOf(c.text, lines), c.lines) << c.name;
    }
    // The pen: the first line beside the icons, the rest at the left margin.
    const std::u32string text = U"Hello world";
    const std::vector<WrappedLine> lines =
        WrapEventText(text, none, 93, 100, 3, POINT{30, 2}, 10, true, Monospace, Ellipsis);
    EXPECT_EQ(lines, (std::vector<WrappedLine>{{0, 6, 30, 2}, {6, 11, 3, 12}}));
    EXPECT_TRUE(WrapEventText(text, none, 93, 100, 3, POINT{3, 0}, 0, false, Monospace, Ellipsis).empty());
    // A word left out leaves no empty line, nor does the line break after it.
    const std::u32string stubs = U"abcd efgh~ij";
    EXPECT_EQ(WrapEventText(stubs, none, 30, 100, 3, POINT{3, 0}, 10, false, Monospace, Ellipsis),
              (std::vector<WrappedLine>{{0, 1, 3, 0, true}, {10, 12, 3, 10}}));
}

// Every width from 1 to 200 units over seeded texts of short, long and
// one-character words, blanks, times, line breaks, right-to-left letters,
// combining marks and the ellipsis itself, in a font whose characters differ
// in width: no line reaches past the box or below it, the lines keep the
// text's order, a box wide enough for a character and the ellipsis shows
// something, every word that fits a line of its own is drawn whole, and a
// box too narrow for its words shows at most one first character beside an
// ellipsis (not a stack of them). A failing seed prints its case.
TEST(EventTextWrapTest, EveryWidthKeepsTheTextInsideItsBoxAndDrawsEveryWordThatFits)
{
    const auto charWidth = [](char32_t c) -> int32_t {
        if (c >= 0x300 && c < 0x370)
            return 0;  // a combining mark
        if (c == U' ' || c == U'i' || c == U'l' || c == U'\'' || c == U',' || c == U'.' || c == U':')
            return 4;
        if (c == U'W' || c == U'M' || c == U'm')
            return 14;
        return 7 + static_cast<int32_t>(c % 3);
    };
    constexpr int32_t kEllipsis = 10;
    constexpr int32_t kMargin = 3;
    const std::u32string pool[] = {U"A",     U"ab",        U"Budget",   U"Pneumonoultra", U"on,ok",   U"Stand-up",
                                   U"…",     U"שלום",      U"e\u0301te", U"Wm",           U"i",       U"AM:",
                                   U"x'y",   U"Mmmmmmmmm", U"\u05D0",    U"l.",           U"review?", U"-"};
    std::mt19937 random(109);
    for (int seed = 0; seed < 300; ++seed) {
        // The text: an optional time range, then words with one or two
        // blanks or a line break between them.
        std::u32string text;
        EventTextSpans spans;
        if (random() % 3 == 0) {
            text = U"01:00 - 02:00 ";
            spans.start = TextSpan{0, 4};
            spans.end = TextSpan{8, 12};
        }
        const size_t words = 1 + random() % 7;
        for (size_t w = 0; w < words; ++w) {
            text += pool[random() % std::size(pool)];
            if (w + 1 < words)
                text += random() % 6 == 0 ? U"~" : random() % 4 == 0 ? U"  " : U" ";
        }
        const bool icons = random() % 4 == 0;
        const POINT pen{icons ? static_cast<int32_t>(kMargin + random() % 40) : kMargin, 0};
        const auto measure = [&](size_t begin, size_t end) {
            int32_t sum = 0;
            for (size_t i = begin; i < end; ++i)
                sum += charWidth(text[i]);
            return sum;
        };
        for (int32_t width = 1; width <= 200; ++width) {
            const int32_t height = random() % 4 == 0 ? static_cast<int32_t>(1 + random() % 40) : 10000;
            const std::vector<WrappedLine> lines = WrapEventText(text, spans, width, height, kMargin, pen, 10, icons,
                                                                 measure, [] { return kEllipsis; });
            const auto shown = [&] {
                std::string out = QString::fromStdU32String(text).toStdString() + " width " + std::to_string(width) +
                                  " height " + std::to_string(height) + " pen " + std::to_string(pen.x) +
                                  (icons ? " icons:" : ":");
                for (const std::u32string& line : LinesOf(text, lines))
                    out += " [" + QString::fromStdU32String(line).toStdString() + "]";
                return "seed " + std::to_string(seed) + ": " + out;
            };
            size_t drawnTo = 0;
            int stubs = 0;
            std::vector<bool> drawn(text.size(), false);
            for (const WrappedLine& line : lines) {
                ASSERT_LT(line.begin, line.end) << shown();
                ASSERT_LE(drawnTo, line.begin) << shown();
                ASSERT_LE(line.end, text.size()) << shown();
                drawnTo = line.end;
                EXPECT_LE(line.x + measure(line.begin, line.end) + (line.ellipsis ? kEllipsis : 0), width - kMargin)
                    << shown();
                EXPECT_LT(line.y, height) << shown();
                // A character is drawn with its combining marks.
                EXPECT_FALSE(line.end < text.size() && charWidth(text[line.end]) == 0) << shown();
                std::fill(drawn.begin() + static_cast<std::ptrdiff_t>(line.begin),
                          drawn.begin() + static_cast<std::ptrdiff_t>(line.end), true);
                size_t first = line.begin;
                while (first < line.end && text[first] == U' ')
                    ++first;
                stubs += line.ellipsis && line.end == first + 1 ? 1 : 0;
            }
            EXPECT_LE(stubs, 1) << shown();
            // Below the widest character beside the ellipsis the text may
            // stop at a word that shows not even that.
            if (height < 10000 || width - 2 * kMargin < 14 + kEllipsis)
                continue;
            if (!icons) {
                EXPECT_FALSE(lines.empty()) << shown();
            }
            // Each word (between blanks and line breaks) that fits a line of
            // its own is drawn whole.
            for (size_t from = 0; from < text.size();) {
                if (text[from] == U' ' || text[from] == U'~') {
                    ++from;
                    continue;
                }
                size_t to = from;
                while (to < text.size() && text[to] != U' ' && text[to] != U'~')
                    ++to;
                // A lone hyphen after a cut word goes with the cut.
                const bool hyphen = to == from + 1 && text[from] == U'-';
                if (!hyphen && measure(from, to) <= width - 2 * kMargin) {
                    for (size_t i = from; i < to; ++i)
                        EXPECT_TRUE(drawn[i]) << shown() << " misses " << i;
                }
                from = to;
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// Drawers painted on an image in MM_LOENGLISH with time running down.
class EventDrawerPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterProgramImages();
        ResetEventIconBitmaps();
        image.fill(Qt::white);
        font.lfHeight = -11;
        font.lfWeight = 400;
        font.SetFaceName("Arial");
    }

    std::unique_ptr<CDC> MakeDC()
    {
        auto dc = std::make_unique<CDC>(&image);
        dc->SetMapMode(MM_LOENGLISH);
        CFont made;
        made.CreateFontIndirect(font);
        dc->SelectObject(made);
        return dc;
    }

    // Whether the row band [top, bottom) of the box holds dark pixels.
    bool Inked(int left, int right, int top, int bottom) const
    {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (image.pixelColor(x, y).lightness() < 100)
                    return true;
        return false;
    }

    QApplication& app = TestQtApp();
    CEventBook book;
    QImage image{400, 300, QImage::Format_RGB32};
    LOGFONT font;
};

TEST_F(EventDrawerPaintTest, TheScreenDrawerPaintsTheLayoutItDecided)
{
    const int32_t two = book.names.Add("two", "main");
    CScheduleEvent& event = book.Add("Quarterly planning with everyone", At(9), At(10), {two, two});
    event.SetLabelID(book.AddLabel("Green", 120, 220, 120));
    CEventDrawerOnScreen drawer;
    auto dc = MakeDC();
    const CEventFieldOptions options = Fields("D", "1");
    drawer.Draw(Occurrence(event, At(9), At(10)), *dc, 100, -100, options, true, true, false);
    ASSERT_GE(drawer.GetLines().size(), 3u);
    EXPECT_EQ(drawer.GetFillColor(), MakeColorRef(120, 220, 120));
    const CRect icon = drawer.GetIconRect(kEventHitAttendees);
    EXPECT_EQ(icon.left, 3);
    EXPECT_LT(icon.bottom, icon.top);  // time runs down
    EXPECT_EQ(drawer.HitTest(POINT{icon.left + 2, icon.top - 2}), kEventHitAttendees);
    EXPECT_EQ(drawer.HitTest(POINT{90, -90}), kEventHitNone);

    dc->SelectObject(CPen(PS_SOLID, 1, MakeColorRef(0, 0, 255)));
    drawer.Paint(*dc, 20, -20, drawer.GetFillColor(), drawer.GetTextColor(), options);
    CRect box(19, -19, 120, -120);  // one unit out on the leading sides
    dc->LPtoDP(&box);
    EXPECT_EQ(image.pixelColor(box.left, box.top + 50), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(box.right - 3, box.bottom - 3), QColor(120, 220, 120));
    EXPECT_EQ(image.pixelColor(box.right + 3, box.top + 10), QColor(Qt::white));

    // Each line's band holds text; below the last one the box is empty.
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    for (const WrappedLine& line : drawer.GetLines()) {
        POINT corner{20 - 1 + line.x, -20 + 1 - line.y};
        dc->LPtoDP(&corner, 1);
        SIZE lineSize{0, tm.tmHeight};
        dc->LPtoDP(&lineSize);
        EXPECT_TRUE(Inked(corner.x, box.right - 1, corner.y, corner.y + lineSize.cy)) << drawer.LineText(line);
    }
    const WrappedLine& last = drawer.GetLines().back();
    POINT below{20, -20 + 1 - last.y - tm.tmHeight - 2};
    dc->LPtoDP(&below, 1);
    EXPECT_FALSE(Inked(box.left + 2, box.right - 2, below.y, box.bottom - 2));
}

TEST_F(EventDrawerPaintTest, TheCopysMarkWrapsWithItsTime)
{
    // 1:00 EDT to 1:00 EST: the marks make the times longer; a narrow box
    // breaks between the words and keeps each mark whole.
    const ScopedTimeZone newYork("America/New_York");
    CScheduleEvent& event = AddHeld(book, "Night round", 1825563600, 1825567200);
    const CEventFieldOptions options = Fields("SED", "111");
    auto dc = MakeDC();
    CEventDrawerOnScreen drawer;
    const EventInstance occurrence =
        Occurrence(event, UtcToLocalSeconds(1825563600), UtcToLocalSeconds(1825567200));
    for (int32_t width : {60, 90, 130, 260}) {
        drawer.Draw(occurrence, *dc, width, -300, options, true, false, false);
        std::string joined;
        for (const WrappedLine& line : drawer.GetLines()) {
            const std::string text = drawer.LineText(line);
            EXPECT_EQ(text.find("\xE2\x80\xA6"), std::string::npos) << "width " << width << ": " << text;
            joined += (joined.empty() ? "" : "|") + text;
        }
        // Lines break between words only: read without the breaks and
        // blanks, the text is whole.
        std::string packed = joined;
        packed.erase(std::remove_if(packed.begin(), packed.end(), [](char c) { return c == '|' || c == ' '; }),
                     packed.end());
        EXPECT_NE(packed.find("01:00AMEDT-01:00AMEST"), std::string::npos) << "width " << width << ": " << joined;
        EXPECT_NE(packed.find("Nightround"), std::string::npos) << joined;
    }
    image.fill(Qt::white);
    drawer.Draw(occurrence, *dc, 90, -150, options, true, false, false);
    drawer.Paint(*dc, 20, -20, MakeColorRef(200, 220, 250), drawer.GetTextColor(), options);
    if (const char* folder = std::getenv("QUENDRA_SCREENSHOTS"); folder != nullptr && *folder != '\0')
        image.save(QString::fromStdString(std::string(folder) + "/event-box-repeated-hour.png"));
}

TEST_F(EventDrawerPaintTest, NarrowBoxesBreakBetweenWordsAndCutOnlyWordsWiderThanTheBox)
{
    CScheduleEvent& event = book.Add("Budget review meeting about planning", At(9), At(10));
    const CEventFieldOptions options = Fields("D", "1");
    auto dc = MakeDC();
    const std::vector<std::string> words = {"Budget", "review", "meeting", "about", "planning"};
    const std::string ellipsis = "\xE2\x80\xA6";
    CEventDrawerOnScreen drawer;
    for (int32_t width = 30; width <= 140; width += 5) {
        drawer.Draw(Occurrence(event, At(9), At(10)), *dc, width, -500, options, true, false, false);
        std::vector<std::string> pieces;
        for (const WrappedLine& line : drawer.GetLines()) {
            const std::string text = drawer.LineText(line);
            size_t from = text.find_first_not_of(' ');
            while (from != std::string::npos) {
                const size_t to = std::min(text.find(' ', from), text.size());
                pieces.push_back(text.substr(from, to - from));
                from = text.find_first_not_of(' ', to);
            }
        }
        // Every word in its order: whole, or the start of a word wider than
        // the box followed by an ellipsis; never a word's tail. Once a word
        // showed only its first character, later words wider than the box
        // that would show no more are left out.
        bool stubShown = false;
        size_t next = 0;
        for (const std::string& word : words) {
            const bool wider = dc->GetTextExtent(word).cx > width - 2 * options.leftMargin;
            const std::string piece = next < pieces.size() ? pieces[next] : std::string();
            const bool cut = piece.size() > ellipsis.size() &&
                             piece.compare(piece.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0 &&
                             word.rfind(piece.substr(0, piece.size() - ellipsis.size()), 0) == 0;
            if (piece == word || (cut && wider)) {
                stubShown = stubShown || piece.size() == 1 + ellipsis.size();
                ++next;
                continue;
            }
            EXPECT_TRUE(stubShown && wider && !cut) << "width " << width << ": \"" << piece << "\" for " << word;
        }
        EXPECT_EQ(next, pieces.size()) << "width " << width;
    }
}

TEST_F(EventDrawerPaintTest, AWordCutWithAnEllipsisKeepsAllThatFitsBesideIt)
{
    // A word wider than any of the boxes, at screen and printer resolutions,
    // in small and large type: the line keeps the longest start of it that
    // fits beside the ellipsis, both in the box's units.
    const std::string word = "Pneumonoultramicroscopicsilicovolcanoconiosis";
    CScheduleEvent& event = book.Add(word, At(9), At(10));
    const CEventFieldOptions options = Fields("D", "1");
    CEventDrawerOnScreen drawer;
    for (int dpi : {96, 144, 300, 600}) {
        for (int32_t height : {-11, -14, -20}) {
            image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
            image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
            font.lfHeight = height;
            auto dc = MakeDC();
            const int32_t ellipsis = dc->GetTextExtent(std::string("\xE2\x80\xA6")).cx;
            std::vector<double> prefix;
            dc->GetPrefixWidths(QString::fromStdString(word), prefix);
            const DCMapping mapping = dc->Mapping();
            const auto widthOf = [&](size_t count) {
                return mapping.LengthToLogicalX(static_cast<int32_t>(std::lround(prefix[count])));
            };
            for (int32_t width = 60; width <= 200; ++width) {
                drawer.Draw(Occurrence(event, At(9), At(10)), *dc, width, -500, options, true, false, false);
                ASSERT_FALSE(drawer.GetLines().empty()) << dpi << " dpi, height " << height << ", width " << width;
                const WrappedLine& line = drawer.GetLines().front();
                ASSERT_TRUE(line.ellipsis) << dpi << " dpi, height " << height << ", width " << width;
                const int32_t room = width - options.leftMargin - line.x;
                const size_t kept = line.end - line.begin;
                EXPECT_LE(widthOf(kept) + ellipsis, room)
                    << dpi << " dpi, height " << height << ", width " << width << ": " << drawer.LineText(line);
                EXPECT_GT(widthOf(kept + 1) + ellipsis, room)
                    << dpi << " dpi, height " << height << ", width " << width << ": " << drawer.LineText(line);
            }
        }
    }
}

TEST_F(EventDrawerPaintTest, TheGrayPrinterKeepsTheTextOnWhiteInsideTheLabelColour)
{
    CScheduleEvent& event = book.Add("Print me", At(9), At(10));
    event.SetLabelID(book.AddLabel("Red", 200, 60, 60));
    auto dc = MakeDC();
    dc->SetPrinter(true);
    const CEventFieldOptions options = Fields("D", "1");
    CEventDrawerOnGrayPrinter drawer;
    drawer.Draw(Occurrence(event, At(9), At(10)), *dc, 120, -60, options, true, false, false);
    EXPECT_EQ(drawer.GetWidth(), 112);
    EXPECT_EQ(drawer.GetHeight(), -52);
    ASSERT_EQ(drawer.GetLines().size(), 1u);
    drawer.Paint(*dc, 10, -10, drawer.GetFillColor(), drawer.GetTextColor(), options);

    CRect outer(10, -10, 130, -70);
    dc->LPtoDP(&outer);
    CRect inner(14, -14, 126, -66);
    dc->LPtoDP(&inner);
    EXPECT_EQ(image.pixelColor(outer.left, outer.top + 20), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(outer.left + 2, outer.top + 20), QColor(200, 60, 60));
    EXPECT_EQ(image.pixelColor(inner.right - 2, inner.bottom - 2), QColor(Qt::white));
    EXPECT_TRUE(Inked(inner.left, inner.right, inner.top, inner.bottom));

    // Cut off at its end, the box keeps no bottom margin.
    drawer.SetCuts(true, false);
    drawer.Paint(*dc, 10, -10, drawer.GetFillColor(), drawer.GetTextColor(), options);
    EXPECT_EQ(image.pixelColor(inner.right - 2, outer.bottom - 3), QColor(Qt::white));

    // Too small for its margins: the label colour only.
    image.fill(Qt::white);
    drawer.Draw(Occurrence(event, At(9), At(10)), *dc, 7, -40, options, true, false, false);
    EXPECT_TRUE(drawer.GetLines().empty());
    drawer.Paint(*dc, 10, -10, drawer.GetFillColor(), drawer.GetTextColor(), options);
    CRect small(10, -10, 17, -50);
    dc->LPtoDP(&small);
    EXPECT_EQ(image.pixelColor(small.left + 2, small.top + 10), QColor(200, 60, 60));
}

// The marks over capitals reach the top of the font's ascent and, hinted at
// small sizes, a pixel or two past it: a box's first line shows them whole,
// inside the box's top edge.
TEST_F(EventDrawerPaintTest, MarksOverAFirstLinesCapitalsShowWholeInsideTheBox)
{
    constexpr COLORREF kEdge = MakeColorRef(0, 0, 255);
    constexpr COLORREF kFill = MakeColorRef(150, 200, 240);
    // Where a title's text differs from the same title with a bare capital:
    // the rows and columns of the capital's mark.
    struct Mark {
        int top = INT_MAX;
        int bottom = INT_MIN;
        int rows() const { return bottom < top ? 0 : bottom - top + 1; }
    };
    auto markOf = [](const QImage& marked, const QImage& bare) {
        Mark mark;
        for (int y = 0; y < marked.height(); ++y)
            for (int x = 0; x < marked.width(); ++x)
                if (marked.pixel(x, y) != bare.pixel(x, y)) {
                    mark.top = std::min(mark.top, y);
                    mark.bottom = std::max(mark.bottom, y);
                }
        return mark;
    };
    // The mark as the font draws it with nothing around.
    auto freeMark = [&](const std::string& marked, const std::string& bare) {
        std::vector<QImage> images;
        for (const std::string& text : {marked, bare}) {
            image.fill(Qt::white);
            auto dc = MakeDC();
            dc->SetBkMode(TRANSPARENT);
            dc->ExtTextOut(50, -50, 0, nullptr, text);
            images.push_back(image.copy());
        }
        return markOf(images[0], images[1]);
    };

    struct Case {
        const char* marked;
        const char* bare;
    };
    const Case cases[] = {
        {"\xC3\x9C" "berblick: Emil, Anna", "Uberblick: Emil, Anna"},
        {"\xC3\x89" "lan review", "Elan review"},
        {"\xC3\x85" "sa and Emil", "Asa and Emil"},
    };
    const CEventFieldOptions options = Fields("D", "1");
    for (int height : {-11, -9, -13}) {
        font.lfHeight = height;
        for (const Case& each : cases) {
            const Mark alone = freeMark(each.marked, each.bare);
            ASSERT_GT(alone.rows(), 0) << each.marked;
            for (bool printer : {false, true}) {
                SCOPED_TRACE(std::string(each.marked) + (printer ? " printed" : " on screen") + " at " +
                             std::to_string(height));
                std::vector<QImage> images;
                CRect box;  // the text's area: inside the edge, or the printer's white area
                std::vector<WrappedLine> lines[2];
                for (const char* title : {each.marked, each.bare}) {
                    CScheduleEvent& event = book.Add(title, At(9), At(10));
                    image.fill(Qt::white);
                    auto dc = MakeDC();
                    dc->SetPrinter(printer);
                    std::unique_ptr<CEventDrawer> drawer;
                    if (printer)
                        drawer = std::make_unique<CEventDrawerOnGrayPrinter>();
                    else
                        drawer = std::make_unique<CEventDrawerOnScreen>();
                    drawer->Draw(Occurrence(event, At(9), At(10)), *dc, 200, -100, options, true, false, false);
                    lines[images.size()] = drawer->GetLines();
                    dc->SelectObject(CPen(PS_SOLID, 1, kEdge));
                    drawer->Paint(*dc, 20, -20, kFill, drawer->GetTextColor(), options);
                    box = printer ? CRect(24, -24, 216, -116) : CRect(19, -19, 220, -120);
                    dc->LPtoDP(&box);
                    if (!printer)
                        box.top += 1;  // below the edge line
                    images.push_back(image.copy());
                }
                // The same layout: only the capital differs.
                EXPECT_EQ(lines[0], lines[1]);
                if (!printer) {
                    // The edge line stays whole over the text.
                    int broken = 0;
                    for (int x = box.left; x < box.right; ++x)
                        broken += images[0].pixelColor(x, box.top - 1) != QColor(0, 0, 255) ? 1 : 0;
                    EXPECT_EQ(broken, 0);
                }
                const Mark shown = markOf(images[0], images[1]);
                EXPECT_GE(shown.top, box.top);
                EXPECT_EQ(shown.rows(), alone.rows());
            }
        }
    }
}

// A day shown again lays out its boxes again: on the screen boxes of one
// text, size and font share one layout, whichever context made it.
TEST_F(EventDrawerPaintTest, BoxesOfOneTextSizeAndFontShareOneLayout)
{
    CScheduleEvent& event = book.Add("Shared layout of a weekly review", At(9), At(10));
    const CEventFieldOptions options = Fields("SED", "111");
    CEventDrawerOnScreen first;
    CEventDrawerOnScreen again;
    CEventDrawerOnScreen wider;
    first.Draw(Occurrence(event, At(9), At(10)), *MakeDC(), 80, -200, options, true, false, false);
    again.Draw(Occurrence(event, At(9), At(10)), *MakeDC(), 80, -200, options, true, false, false);
    wider.Draw(Occurrence(event, At(9), At(10)), *MakeDC(), 200, -200, options, true, false, false);
    ASSERT_GE(first.GetLines().size(), 2u);
    EXPECT_EQ(&again.GetLines(), &first.GetLines());
    EXPECT_NE(&wider.GetLines(), &first.GetLines());
    EXPECT_LT(wider.GetLines().size(), first.GetLines().size());
}

// Law: a box's lines are those a fresh layout gives (off the application's
// thread, where no layout is kept), whatever boxes were laid out before it:
// the same texts in other sizes, fonts, resolutions, map modes and margins,
// with and without icons, beside counts of other widths. Each sweep lays out
// boxes that differ from one box in one thing each. A failing seed prints
// its boxes.
TEST_F(EventDrawerPaintTest, ABoxsLinesAreTheFreshLayoutsWhateverWasLaidOutBefore)
{
    const int32_t two = book.names.Add("two", "main");
    const std::vector<const CScheduleEvent*> events = {
        &book.Add("Budget review meeting about planning", At(9), At(10, 30), {two, two}),
        &book.Add("Pneumonoultramicroscopicsilicovolcanoconiosis talk", At(9), At(10)),
        &book.Add("Call\nnotes: follow-up, minutes", At(23), At(25), {two, two}),
        // Its count moves the text further from the icon.
        &book.Add("Budget review meeting about planning", At(9), At(10, 30),
                  {two, two, two, two, two, two, two, two, two, two, two, two}),
    };
    const std::vector<CEventFieldOptions> fields = {Fields("D", "1"), Fields("SED", "111"), Fields("SEDN", "1111")};
    // What a box is made of, each a choice among the values beside it.
    enum Part { kEvent, kFields, kIcons, kLeft, kTop, kBreaks, kMode, kDpi, kFont, kWidth, kHeight, kParts };
    const std::array<std::vector<int32_t>, kParts> values = {{{0, 1, 2, 3},
                                                              {0, 1, 2},
                                                              {0, 1},
                                                              {3, 6},
                                                              {0, 4},
                                                              {0, 1},
                                                              {MM_LOENGLISH, MM_TEXT},
                                                              {96, 144},
                                                              {-11, -13},
                                                              {45, 70, 71, 130},
                                                              {25, 60, 300}}};
    const char* const names[kParts] = {"event", "fields", "icons", "left", "top", "breaks",
                                       "mode",  "dpi",    "font",  "width", "height"};
    std::mt19937 random(109);
    for (int sweep = 0; sweep < 30; ++sweep) {
        const uint32_t seed = random();
        std::mt19937 pick(seed);
        std::array<int32_t, kParts> base{};
        for (size_t part = 0; part < kParts; ++part)
            base[part] = values[part][pick() % values[part].size()];
        std::string steps = "seed " + std::to_string(seed);
        for (int i = 0; i < 12; ++i) {
            std::array<int32_t, kParts> box = base;
            const size_t changed = pick() % kParts;
            box[changed] = values[changed][pick() % values[changed].size()];
            steps += ";";
            for (size_t part = 0; part < kParts; ++part)
                steps += " " + std::string(names[part]) + " " + std::to_string(box[part]);
            CEventFieldOptions options = fields[static_cast<size_t>(box[kFields])];
            options.smallIcons = box[kIcons] != 0;
            options.personOnly = false;
            options.leftMargin = box[kLeft];
            options.topMargin = box[kTop];
            const int mapMode = box[kMode];
            const int32_t height = box[kHeight] * (mapMode == MM_LOENGLISH ? -1 : 1);
            const EventInstance occurrence = CEventBook::Instance(*events[static_cast<size_t>(box[kEvent])]);
            struct Layout {
                std::vector<WrappedLine> lines;
                std::vector<std::string> texts;
                bool operator==(const Layout&) const = default;
            };
            const auto layOut = [&] {
                QImage on(400, 300, QImage::Format_RGB32);
                on.setDotsPerMeterX(static_cast<int>(std::lround(box[kDpi] / 0.0254)));
                on.setDotsPerMeterY(static_cast<int>(std::lround(box[kDpi] / 0.0254)));
                CDC dc(&on);
                dc.SetMapMode(mapMode);
                LOGFONT lf = font;
                lf.lfHeight = box[kFont];
                CFont made;
                made.CreateFontIndirect(lf);
                dc.SelectObject(made);
                CEventDrawerOnScreen drawer;
                drawer.Draw(occurrence, dc, box[kWidth], height, options, true, true, box[kBreaks] != 0);
                Layout layout{drawer.GetLines(), {}};
                for (const WrappedLine& line : drawer.GetLines())
                    layout.texts.push_back(drawer.LineText(line));
                return layout;
            };
            Layout fresh;
            std::thread([&] { fresh = layOut(); }).join();
            const Layout shown = layOut();
            ASSERT_FALSE(fresh.lines.empty()) << steps;
            ASSERT_TRUE(shown == fresh) << steps;
        }
    }
}

TEST_F(EventDrawerPaintTest, AnEventThatDoesNotLoadLeavesAnEmptyBox)
{
    auto dc = MakeDC();
    CEventDrawerOnScreen drawer;
    drawer.Draw(EventInstance(999, false, TimeRange(CDateTime(At(9)), CDateTime(At(10)))), *dc, 100, -50,
                Fields("D", "1"), true, true, false);
    EXPECT_TRUE(drawer.GetText().empty());
    EXPECT_TRUE(drawer.GetLines().empty());
    EXPECT_EQ(drawer.GetFillColor(), static_cast<COLORREF>(ColorsSettings[idxNoLabelBg]));
    EXPECT_EQ(drawer.HitTest(POINT{5, -5}), kEventHitNone);

    LOGPALETTE palette;
    drawer.AddColorsToPalette(palette);
    ASSERT_EQ(palette.palNumEntries, 2);
    EXPECT_EQ(palette.palPalEntry[0].peRed, ColorRed(GetSysColor(COLOR_WINDOWTEXT)));
    EXPECT_EQ(palette.palPalEntry[1].peBlue, ColorBlue(drawer.GetFillColor()));
}

}  // namespace
