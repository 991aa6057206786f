// The month grid: cell geometry, the days an instance covers, the room of a
// cell and its "..." mark, the line texts, and the mouse (select, move by
// pressing a selected instance again, open, show the day).
#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/DateTime.h"
#include "tests/support/QtApp.h"
#include "tests/views/framework/support/EventBook.h"
#include "views/MonthCtrl.h"
#include "views/framework/HTimeScale.h"

namespace {

// Seconds in a day. The tests add multiples of it to a midnight and compare the sum with calendar
// dates, so they count on local times in which a day has 86400 seconds.
constexpr int64_t kMonthTestDay = 86400;

// Leaving out the hour and minute gives local midnight, the value that the grid's cell boundaries
// are compared with.
int64_t MonthTestDate(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0)
{
    return MakeLocalSeconds(year, month, day, hour, minute, 0);
}

// ---- geometry ----

TEST(MonthGridGeometryTest, CellsShareEdgesAndTheLastOnesTakeTheRest)
{
    // The last two arguments are row and column, in that order: (5, 6) is the bottom right cell,
    // with left 6 x 100 and top 5 x 100.
    EXPECT_EQ(MonthCellRect(700, 600, 0, 0), CRect(0, 0, 100, 100));
    EXPECT_EQ(MonthCellRect(700, 600, 5, 6), CRect(600, 500, 700, 600));
    // 703 = 7 x 100 + 3: the columns after the first grow by the rest.
    EXPECT_EQ(MonthCellRect(703, 605, 0, 6), CRect(602, 0, 703, 100));
    // The right edge is exclusive, so one column's right must equal the next one's left. Otherwise
    // the pixels left over from 703 / 7 would open a gap or an overlap between two cells.
    EXPECT_EQ(MonthCellRect(703, 605, 1, 1).left, MonthCellRect(703, 605, 1, 0).right);
}

TEST(MonthGridGeometryTest, DayFromPointAnswersNoDayOutsideTheGrid)
{
    struct Case {
        int32_t width, height;
        POINT point;
        int32_t day;
    };
    // The day is row x 7 + column: (150, 250) is row 2, column 1, so 15, and (699, 599) is row 5,
    // column 6, so 41. The right and bottom edges lie outside, which is why x = 700 and y = 600
    // already give -1.
    const Case cases[] = {
        {700, 600, {0, 0}, 0},
        {700, 600, {699, 599}, 41},
        {700, 600, {150, 250}, 15},
        {700, 600, {700, 10}, -1},
        {700, 600, {10, 600}, -1},
        // Left of and above the grid: a signed division would give a day
        // of the first column or row, far left one of another row.
        {700, 600, {-1, 250}, -1},
        {700, 600, {250, -1}, -1},
        {700, 600, {-150, 250}, -1},
        // An empty grid divides by nothing.
        {0, 600, {0, 0}, -1},
        {700, 0, {0, 0}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonthDayFromPoint(c.width, c.height, c.point), c.day)
            << c.width << "x" << c.height << " at " << c.point.x << "," << c.point.y;
}

TEST(MonthGridGeometryTest, GridStartsOnTheSundayOnOrBeforeTheFirst)
{
    // 1 March 2023 is a Wednesday: the grid starts on Sunday 26 February
    // and 15 March is cell 17.
    const int64_t first = MonthGridStart(MonthTestDate(2023, 3, 15, 13, 30));
    // The time of day is dropped: 13:30 on the 15th still leads to a grid start at midnight.
    EXPECT_EQ(first, MonthTestDate(2023, 2, 26));
    EXPECT_EQ(MonthCellOfDate(first, MonthTestDate(2023, 3, 15, 13, 30)), 17);
    // 1 January 2023 is a Sunday: row 0 starts with the 1st.
    EXPECT_EQ(MonthGridStart(MonthTestDate(2023, 1, 31)), MonthTestDate(2023, 1, 1));
    // The grid holds the half-open range of 42 days from its start. One second before it and the
    // first second after it both answer -1, so a caller has to test for that before using the
    // result as an index.
    EXPECT_EQ(MonthCellOfDate(first, first - 1), -1);
    EXPECT_EQ(MonthCellOfDate(first, first + 42 * kMonthTestDay), -1);
}

// The end of an instance is exclusive, so its last day is the day of end - 1 second. An instance
// of no length has no last second and counts for the day of its start; without that exception the
// one at midnight would end on the day before it starts.
TEST(MonthGridGeometryTest, AnInstanceCoversTheDaysOfItsStartToItsLastSecond)
{
    const int64_t first = MonthTestDate(2023, 2, 26);
    struct Case {
        const char* what;
        int64_t start, end;
        bool covered;
        int32_t a, b;
    };
    // 22:00 to 24:00 on day 0 has its last second at 23:59:59 and stays in cell 0, while two hours
    // more reach cell 1. The instance from day -1 to day 50 is cut to cells 0 and 41, the ends of
    // the grid.
    const Case cases[] = {
        {"22:00 to 02:00", first + 22 * 3600, first + kMonthTestDay + 2 * 3600, true, 0, 1},
        {"ends at midnight", first + 22 * 3600, first + kMonthTestDay, true, 0, 0},
        {"empty at midnight", first + kMonthTestDay, first + kMonthTestDay, true, 1, 1},
        {"empty inside a day", first + 10 * 3600, first + 10 * 3600, true, 0, 0},
        {"before the grid", first - 5 * kMonthTestDay, first - kMonthTestDay, false, 0, 0},
        {"clipped at both ends", first - kMonthTestDay, first + 50 * kMonthTestDay, true, 0, 41},
        {"after the grid", first + 42 * kMonthTestDay, first + 43 * kMonthTestDay, false, 0, 0},
    };
    for (const Case& c : cases) {
        // No case expects -7, so a span function that reports cover without setting both results
        // is caught. For an instance off the grid the two results are not checked, and callers
        // must not read them.
        int32_t a = -7;
        int32_t b = -7;
        EXPECT_EQ(MonthDaySpan(first, c.start, c.end, a, b), c.covered) << c.what;
        if (c.covered) {
            EXPECT_EQ(a, c.a) << c.what;
            EXPECT_EQ(b, c.b) << c.what;
        }
    }
}

TEST(MonthGridGeometryTest, ACellThatCannotListAllKeepsRoomForItsMark)
{
    // Date line 16, lines of 14, a mark that needs 4: 59 pixels hold three lines.
    struct Case {
        int32_t height, shown;
        // First the number of event lines that get drawn, then whether the mark is needed.
        MonthCellRoom room;
    };
    // Without a mark the room is (59 - 16 - 1) / 14 = 3 lines, so three events fit exactly. A
    // fourth makes the mark necessary, and its 4 pixels cost a whole line. With 16 pixels the sum
    // turns negative and the answer is 0 lines, not a negative count; the mark still shows because
    // there is an event to list.
    const Case cases[] = {
        {59, 3, {3, false}},
        {59, 2, {2, false}},
        {59, 4, {2, true}},  // (59 - 4 - 16 - 1) / 14
        {16, 1, {0, true}},
        {10, 0, {0, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonthCellLines(c.height, 16, 14, 4, c.shown), c.room) << c.height << " " << c.shown;
}

// ---- line texts ----

class MonthTextTest : public ::testing::Test {
protected:
    // Gives the composer a clock of its own, so that the expected texts do not depend on the
    // locale of the machine running the tests.
    MonthTextTest()
    {
        clock.twelveHour = true;
        // 13:00 is minute 780: 780 / 60 % 12 is 1 and 780 is not below 720, so the text is
        // "1:00pm". Hour 0 of the twelve is written as 12, which covers both midnight and noon.
        clock.shortTime = [](int64_t t) {
            const int64_t minutes = (t - DayStartOf(t)) / 60;
            int64_t hour = minutes / 60 % 12;
            if (hour == 0)
                hour = 12;
            char text[16];
            std::snprintf(text, sizeof text, "%d:%02d%s", static_cast<int>(hour), static_cast<int>(minutes % 60),
                          minutes >= 12 * 60 ? "pm" : "am");
            return std::string(text);
        };
        // Codes and flags run in parallel: the flag at a position switches the field whose code
        // stands at the same position. "11010000" therefore shows S, E and D. The order of the
        // codes is also the order of the fields in the text.
        options.eventCodes = "SECDLNKU";
        options.eventFlags = "11010000";
    }

    // Reads the fixture's options and clock at each call, so a test can change one of them and
    // compose the same event again. The default flags set the four low bits, which grants all that
    // these texts ask for.
    std::string Text(const CScheduleEvent& event, uint8_t flags = 0x0F)
    {
        return ComposeMonthEventText(event, CEventBook::Instance(event), flags, options, clock);
    }

    CEventBook book;
    MonthClock clock;
    MonthTextOptions options;
    int64_t day = MonthTestDate(2023, 3, 15);
};

TEST_F(MonthTextTest, StartAndEndJoinWithOneDesignatorOnlyWhenAmPmIsOn)
{
    // Both times are in the morning, so the designator is written once, after the end. The
    // reference is used again after the next Add, so the book must keep its events in place as it
    // grows.
    CScheduleEvent& nine = book.Add("Budget review", day + 9 * 3600, day + 10 * 3600);
    EXPECT_EQ(Text(nine), "9:00-10:00am Budget review");
    CScheduleEvent& noon = book.Add("Lunch", day + 11 * 3600, day + 13 * 3600);
    EXPECT_EQ(Text(noon), "11:00am-1:00pm Lunch");
    options.amPm = false;
    EXPECT_EQ(Text(nine), "9:00-10:00 Budget review");
    EXPECT_EQ(Text(noon), "11:00-1:00 Lunch");
    // A 24-hour clock keeps its texts whole.
    clock.twelveHour = false;
    // amPm is still false here and the test clock goes on writing "am" and "pm". That the
    // designators stay shows that they are cut only when twelveHour is set.
    EXPECT_EQ(Text(noon), "11:00am-1:00pm Lunch");
}

TEST_F(MonthTextTest, FieldsAreSeparatedAndEmptyOnesLeaveNoMark)
{
    // The title holds the three kinds of line break. Each becomes one space, "\r\n" included,
    // because the text has to stay on one line of the cell.
    CScheduleEvent& event = book.Add("Plan\r\nsprint\rtwo\nthree", day + 9 * 3600, day + 10 * 3600);
    // With the end hidden, the start is followed by ":" like any other field. It is the range of
    // start and end that takes a space after it, as in "9:00-10:00am Budget review".
    options.eventFlags = "10110001";  // start, contacts, description, custom fields
    // No contacts, no custom fields: nothing of theirs, no stray ":".
    EXPECT_EQ(Text(event), "9:00am:Plan sprint two three");
    event.GetInfo().SetCustom1("Room 4");
    EXPECT_EQ(Text(event), "9:00am:Plan sprint two three:Room 4");
    event.GetInfo().SetCustom2("beamer");
    EXPECT_EQ(Text(event), "9:00am:Plan sprint two three:Room 4:beamer");
}

// One separator between shown fields wherever the custom fields stand.
TEST_F(MonthTextTest, CustomFieldsBeforeOtherFieldsTakeOneSeparator)
{
    CScheduleEvent& event = book.Add("Plan", day + 9 * 3600, day + 10 * 3600);
    event.GetInfo().SetCustom1("Room 4");
    // The custom fields now come first and the start last, so a separator written by a fixed field
    // instead of between two shown ones would appear twice or at an end of the text.
    options.eventCodes = "UDS";
    options.eventFlags = "110";
    EXPECT_EQ(Text(event), "Room 4:Plan");
    options.eventFlags = "100";  // the next field hidden
    EXPECT_EQ(Text(event), "Room 4");
    event.GetInfo().SetCustom2("beamer");
    EXPECT_EQ(Text(event), "Room 4:beamer");
    // The hidden description between the two shown fields must not leave a second ":" behind.
    options.eventFlags = "101";
    EXPECT_EQ(Text(event), "Room 4:beamer:9:00am");
    event.GetInfo().SetCustom1("");
    EXPECT_EQ(Text(event), "beamer:9:00am");
}

// The options ask for start, end and description in both calls, but the rights decide first. Flags
// 0x07 lack bit 3 and leave just the start, without the end; 0x0E lacks bit 0 and leaves nothing,
// even though the other bits are set.
TEST_F(MonthTextTest, WithoutTheContentsRightOnlyTheStartShowsAndHiddenOnesNothing)
{
    CScheduleEvent& event = book.Add("Secret", day + 14 * 3600, day + 15 * 3600);
    EXPECT_EQ(Text(event, 0x07), "2:00pm");
    EXPECT_EQ(Text(event, 0x0E), "");
}

// ---- the control ----

class CMonthOwnerLog : public IMonthCtrlOwner {
public:
    // The grid reports a press to its owner, and the owner sets the selection on the grid. This
    // log has to do the same, or a second press would find nothing selected and no move could
    // begin. The call comes back into the grid while its mouse handler is still running.
    void SelectEvent(const EventInstance& instance) override
    {
        log.push_back("select " + std::to_string(instance.eventID));
        if (grid != nullptr)
            grid->SetSelectedEvent(instance);
    }
    void ClearSelection() override
    {
        log.push_back("clear");
        if (grid != nullptr)
            grid->ClearSelectedEvent();
    }
    void GoToDate(int64_t date) override { dates.push_back(date); }
    void MoveEventBy(const EventInstance& instance, int64_t startDelta, int64_t endDelta) override
    {
        log.push_back("move " + std::to_string(instance.eventID) + " " + std::to_string(startDelta) + " " +
                      std::to_string(endDelta));
    }
    void OpenEvent(const EventInstance& instance) override { log.push_back("open " + std::to_string(instance.eventID)); }
    void ShowDay(int64_t date) override { shownDays.push_back(date); }
    void OnMonthScrolled(int32_t, int32_t) override {}

    // Not owned, and null until a fixture sets it. A further grid may share this owner, but
    // selections still go to the one named here.
    CMonthCtrl* grid = nullptr;
    std::vector<std::string> log;
    // Kept apart from the log, so that log.back() names the last select, move or open whether or
    // not a change of date was reported after it.
    std::vector<int64_t> dates;
    std::vector<int64_t> shownDays;
};

// A flags object with flag 1 (may change the time) chosen.
class CMonthTestFlags : public IDefferedFlags {
public:
    explicit CMonthTestFlags(bool mayMove) : m_mayMove(mayMove) {}
    // Flags other than 1 are granted, so an instance that may not move is still listed and can
    // still be selected.
    bool GetFlag(int32_t flag) override { return flag != 1 || m_mayMove; }

private:
    bool m_mayMove;
};

class MonthCtrlTest : public ::testing::Test {
protected:
    // The widget is 20 pixels larger than the extent in both directions. A point such as (710, 10)
    // is therefore on the widget but outside the grid, and the cells measure an even 100 x 100.
    MonthCtrlTest()
    {
        owner.grid = &grid;
        grid.resize(720, 620);
        grid.SetStartDate(first);
        grid.SetExtent(700, 600);
    }

    // The flags object ends with this call, so the grid must take what it needs from it inside
    // AddEvent. Later answers, such as the cursor of a move, have to come from what was kept.
    EventInstance Add(const std::string& title, int64_t start, int64_t end, bool mayMove = true)
    {
        CScheduleEvent& event = book.Add(title, start, end);
        CMonthTestFlags flags(mayMove);
        grid.AddEvent(CEventBook::Instance(event), flags);
        return CEventBook::Instance(event);
    }

    // The client point of the first event line of a cell.
    POINT LineOf(int32_t index) const
    {
        // Index 10 is row 1, column 3: the cell starts at (300, 100), so the point is x = 320,
        // three pixels below the date line. It hits an event only if the cell lists at least one.
        const CRect cell = grid.GetDayRect(index / 7, index % 7);
        return POINT{cell.left + 20, cell.top + grid.GetDrawParams().dateLineHeight + 3};
    }

    // Stands first because members are built in the order of their declaration: the application
    // object must exist before the grid, a widget, is made. The grid comes after the book and the
    // owner it uses, and so is destroyed before them.
    bool qt = (TestQtApp(), true);
    CEventBook book;
    CMonthOwnerLog owner;
    CMonthCtrl grid{&owner};
    int64_t first = MonthTestDate(2023, 2, 26);
};

TEST_F(MonthCtrlTest, InstancesLandInTheCellsOfTheirDays)
{
    Add("Late shift", first + 3 * kMonthTestDay + 22 * 3600, first + 4 * kMonthTestDay + 2 * 3600);
    Add("Till midnight", first + 5 * kMonthTestDay + 20 * 3600, first + 6 * kMonthTestDay);
    // No length at midnight: on the day that midnight begins.
    Add("Milestone", first + 7 * kMonthTestDay, first + 7 * kMonthTestDay);
    // The late shift is counted in cells 3 and 4. The one that ends at midnight is in cell 5 and
    // not in 6, and the one of no length is in cell 7.
    EXPECT_EQ(grid.GetDay(3).GetCount(), 1u);
    EXPECT_EQ(grid.GetDay(4).GetCount(), 1u);
    EXPECT_EQ(grid.GetDay(5).GetCount(), 1u);
    EXPECT_EQ(grid.GetDay(6).GetCount(), 0u);
    EXPECT_EQ(grid.GetDay(7).GetCount(), 1u);
    // Days outside the shown month carry their colours: 26 to 28 February
    // and from 1 April on.
    EXPECT_TRUE(grid.GetDay(2).flags & CDayData::kOutsideMonth);
    // Cell 3 is 1 March and cell 33 is 31 March, so these checks sit on both borders of the month.
    EXPECT_FALSE(grid.GetDay(3).flags & CDayData::kOutsideMonth);
    EXPECT_FALSE(grid.GetDay(33).flags & CDayData::kOutsideMonth);
    EXPECT_TRUE(grid.GetDay(34).flags & CDayData::kOutsideMonth);
}

// A line's text is shaped at its first paint and kept: a repaint draws the
// same pixels, and a text composed again draws anew.
TEST_F(MonthCtrlTest, ARepaintDrawsTheKeptTextAndARecomposedTextAnew)
{
    MonthTextOptions options;
    options.eventCodes = "SECDLNKU";
    options.eventFlags = "11010000";
    grid.SetTextOptions(options);
    const EventInstance instance = Add("Alpha review", first + 9 * 3600, first + 10 * 3600);
    // A copy, since the grid goes on painting its own image and the comparison needs the pixels of
    // the first paint.
    const QImage firstPaint = grid.GetImage().copy();
    // Taken after the first paint, so that the count covers the loads made by adding and by
    // shaping. Any rise after this point comes from the repaint.
    const int loads = book.eventLoads;
    grid.Invalidate(true);
    EXPECT_EQ(grid.GetImage(), firstPaint);
    EXPECT_EQ(book.eventLoads, loads) << "a paint draws what the load kept";

    // Changing the event alone does not reach the grid, which draws its kept text. RecomposeTexts
    // fetches the title again, and Invalidate then has the image drawn anew.
    book.Get(instance.eventID).GetInfo().SetTitle("Omega review");
    grid.RecomposeTexts();
    grid.Invalidate(true);
    const QImage recomposed = grid.GetImage().copy();
    EXPECT_NE(recomposed, firstPaint);
    // As a grid that only ever had the new title.
    CMonthCtrl fresh{&owner};
    // Options, size, start date and extent must match those of the first grid, because the two
    // images are compared pixel by pixel. Equality also shows that nothing of the old title was
    // left on the repainted grid.
    fresh.SetTextOptions(options);
    fresh.resize(720, 620);
    fresh.SetStartDate(first);
    fresh.SetExtent(700, 600);
    CMonthTestFlags flags(true);
    fresh.AddEvent(instance, flags);
    EXPECT_EQ(fresh.GetImage(), recomposed);
}

// An event without a label drawn "in label colour" takes the cell's text
// colour: the no-label fill is a pale background colour that does not read
// on the white cell.
TEST_F(MonthCtrlTest, AnUnlabelledLineReadsOnTheCell)
{
    MonthTextOptions options;
    options.eventCodes = "SECDLNKU";
    options.eventFlags = "11010000";
    options.colorText = true;
    grid.SetTextOptions(options);
    Add("Plain review", first + 9 * 3600, first + 10 * 3600);
    const QImage& image = grid.GetImage();
    const CRect cell = grid.GetDayRect(0, 0);
    const int32_t top = cell.top + grid.GetDrawParams().dateLineHeight;
    // Looks for the darkest pixel in the strip of the first event line. The two pixels left out at
    // each side keep the cell's borders from being taken for text.
    int darkest = 255;
    for (int y = top; y < top + grid.GetDrawParams().eventLineHeight; ++y)
        for (int x = cell.left + 2; x < cell.right - 2; ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    EXPECT_LT(darkest, 100) << "the line's text is as dark as the cell's text";
    // Saves the picture for a look by eye when the variable names a folder; the result of the test
    // does not depend on it.
    if (const char* folder = std::getenv("QUENDRA_PNG_DIR"))
        image.save(QString::fromStdString(std::string(folder) + "/month-unlabelled.png"));
}

// The marks over capitals rise past the top of the line's text cell: they
// show whole, on a cell's first line and below another line.
TEST_F(MonthCtrlTest, MarksOverCapitalsShowWhole)
{
    MonthTextOptions options;
    // Shows the description alone, so that two months with different titles differ in nothing but
    // the title's pixels.
    options.eventCodes = "SECDLNKU";
    options.eventFlags = "00010000";
    // The rows where two images differ, within a band.
    auto rowsOfDifference = [](const QImage& a, const QImage& b, int top, int bottom) {
        // These starting values make two equal bands give -2 + 1 + 1 = 0. With rows 5 to 7
        // differing the result is 7 - 5 + 1 = 3; equal rows between the first and the last are
        // counted too.
        int first = -1;
        int last = -2;
        for (int y = std::max(0, top); y < bottom; ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    if (first < 0)
                        first = y;
                    last = y;
                    break;
                }
        return last - first + 1;
    };
    // Draws a new month for each list of titles. The events start an hour apart, so the lines
    // follow the order of the list, and the image is copied because the grid ends with the call.
    auto monthWith = [&](const std::vector<std::string>& titles) {
        CMonthCtrl month{&owner};
        month.SetTextOptions(options);
        month.resize(720, 620);
        month.SetStartDate(first);
        month.SetExtent(700, 600);
        int64_t start = first + 8 * 3600;
        for (const std::string& title : titles) {
            CMonthTestFlags flags(true);
            month.AddEvent(CEventBook::Instance(book.Add(title, start, start + 1800)), flags);
            start += 3600;
        }
        return month.GetImage().copy();
    };
    struct Case {
        std::string marked;
        std::string bare;
    };
    // The escapes are the UTF-8 bytes of the marked capitals. The last literal is split because a
    // hex escape takes in as many hex digits as follow, and the "be" of "berblick" would be read
    // as part of it.
    const Case cases[] = {
        {"\xC3\x89lan review", "Elan review"},
        {"\xC3\x85sa and Emil", "Asa and Emil"},
        {"\xC3\x9C" "berblick", "Uberblick"},
    };
    const CDayData::DrawParams& params = grid.GetDrawParams();
    for (const Case& each : cases) {
        // The mark as the font draws it with nothing around.
        std::vector<QImage> alone;
        for (const std::string& text : {each.marked, each.bare}) {
            QImage image(200, 60, QImage::Format_RGB32);
            image.fill(Qt::white);
            CDC dc(&image);
            dc.SelectObject(params.eventFont);
            dc.SetBkMode(TRANSPARENT);
            // Drawn 20 pixels down in an empty image, which leaves room above the text for a mark
            // that rises past its cell.
            dc.ExtTextOut(10, 20, 0, nullptr, text);
            alone.push_back(image);
        }
        const int markRows = rowsOfDifference(alone[0], alone[1], 0, 60);
        // If the font drew both words alike, the expected height would be 0 and a mark cut off in
        // the grid would go unnoticed, so the test stops here.
        ASSERT_GT(markRows, 0) << each.marked;
        const CRect cell = grid.GetDayRect(0, 0);
        for (int32_t line : {0, 1}) {
            SCOPED_TRACE(each.marked + " on line " + std::to_string(line));
            std::vector<std::string> marked{each.marked};
            std::vector<std::string> bare{each.bare};
            if (line == 1) {
                marked.insert(marked.begin(), "Plain");
                bare.insert(bare.begin(), "Plain");
            }
            const int top = cell.top + params.dateLineHeight + line * params.eventLineHeight;
            EXPECT_EQ(rowsOfDifference(monthWith(marked), monthWith(bare), top - params.eventLineHeight / 2,
                                       top + params.eventLineHeight),
                      markRows);
        }
    }
}

// A month whose 1st is a Sunday starts the grid: its days are inside, the
// next month's outside (February, March and November 2026).
TEST_F(MonthCtrlTest, AMonthStartingOnASundayIsInsideFromItsFirstCell)
{
    // The grid's first cell is here the 1st itself, not a day of the month before. For February,
    // cell 27 is the 28th and still inside, and cell 28 is 1 March.
    for (const auto& [month, days] : {std::pair{2, 28}, std::pair{3, 31}, std::pair{11, 30}}) {
        SCOPED_TRACE(month);
        grid.SetStartDate(MonthTestDate(2026, month, 1));
        EXPECT_FALSE(grid.GetDay(0).flags & CDayData::kOutsideMonth);
        EXPECT_FALSE(grid.GetDay(days - 1).flags & CDayData::kOutsideMonth);
        EXPECT_TRUE(grid.GetDay(days).flags & CDayData::kOutsideMonth);
    }
}

TEST_F(MonthCtrlTest, AFullDayListsWhatFitsAndSaysThereIsMore)
{
    // A copy with fixed heights, so that the number of lines that fit does not hang on the font.
    // It is handed to EnumShownEvents directly and leaves the grid's own parameters as they are.
    CDayData::DrawParams params = grid.GetDrawParams();
    params.dateLineHeight = 16;
    params.eventLineHeight = 14;
    for (int i = 0; i < 4; ++i)
        Add("Meeting " + std::to_string(i), first + (8 + i) * 3600, first + (9 + i) * 3600);
    // One the user may not see: neither listed nor counted.
    CScheduleEvent& hidden = book.Add("Hidden", first + 7 * 3600, first + 8 * 3600);
    class CNoView : public IDefferedFlags {
    public:
        // Refuses every flag. The hidden event starts at 7:00, before the others, so it would take
        // the first line if it were listed.
        bool GetFlag(int32_t) override { return false; }
    } blind;
    grid.AddEvent(CEventBook::Instance(hidden), blind);
    class CCounter : public CDayData::CRectsReceiver {
    public:
        void OnEventRect(const EventInstance& instance, CDayData::DDEventData&, const CRect& line) override
        {
            ids.push_back(instance.eventID);
            tops.push_back(line.top);
        }
        std::vector<int32_t> ids;
        std::vector<int32_t> tops;
    };
    CCounter all;
    // True means that all events were listed. The height leaves (73 - 16 - 1) / 14 = 4 lines,
    // exactly enough; had the hidden event been counted as a fifth, the answer would be false.
    EXPECT_TRUE(grid.GetDay(0).EnumShownEvents(100, 16 + 1 + 4 * 14, params, all));
    EXPECT_EQ(all.ids.size(), 4u);
    CCounter cut;
    EXPECT_FALSE(grid.GetDay(0).EnumShownEvents(100, 16 + 1 + 3 * 14, params, cut));
    // Three lines of room, four to list: two lines and a line for "...".
    EXPECT_EQ(cut.ids, (std::vector<int32_t>{all.ids[0], all.ids[1]}));
    // The first line starts right under the date line, at 16, and the second one line height of 14
    // further down.
    EXPECT_EQ(cut.tops, (std::vector<int32_t>{16, 30}));
}

TEST_F(MonthCtrlTest, PressingASelectedInstanceAgainMovesItToTheDayOfTheRelease)
{
    // Cell 10 is 8 March. A press on an instance that is not selected selects it, and a press on
    // the selected one starts the move, so each step below depends on the one before.
    const EventInstance talk = Add("Talk", first + 10 * kMonthTestDay + 9 * 3600, first + 10 * kMonthTestDay + 10 * 3600);
    const POINT on = LineOf(10);
    grid.OnLButtonDown(0, on);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"select " + std::to_string(talk.eventID)}));
    EXPECT_EQ(grid.GetMouseOperation(), nullptr) << "the first press only selects";
    grid.OnLButtonUp(0, on);
    // Second press, release three days later.
    grid.OnLButtonDown(0, on);
    ASSERT_NE(grid.GetMouseOperation(), nullptr);
    EXPECT_EQ(grid.GetCursor(), IDC_SIZEALL);
    grid.OnLButtonUp(0, LineOf(13));
    EXPECT_EQ(grid.GetMouseOperation(), nullptr);
    // From cell 10 to cell 13 is 3 x 86400 = 259200 seconds. Start and end move by the same
    // amount, which keeps the length and the time of day.
    EXPECT_EQ(owner.log.back(), "move " + std::to_string(talk.eventID) + " 259200 259200");
    EXPECT_EQ(owner.dates.back(), first + 13 * kMonthTestDay);
    // Released over the same day or outside the grid: no move.
    const size_t before = owner.log.size();
    // The owner just logs the move, so the talk still stands in cell 10 and can be pressed there
    // again. The three releases fall in the same cell, left of the grid and below it.
    grid.OnLButtonDown(0, on);
    grid.OnLButtonUp(0, POINT{on.x + 5, on.y});
    grid.OnLButtonDown(0, on);
    grid.OnLButtonUp(0, POINT{-40, on.y});
    grid.OnLButtonDown(0, on);
    grid.OnLButtonUp(0, POINT{on.x, 900});
    // The presses may log entries of their own, so the check is for entries that begin with "move"
    // and not for a log of unchanged length.
    for (size_t i = before; i < owner.log.size(); ++i)
        EXPECT_EQ(owner.log[i].rfind("move", 0), std::string::npos) << owner.log[i];
    // Releases that move nothing must give up the mouse capture as well, or the grid would go on
    // receiving all mouse input.
    EXPECT_EQ(grid.GetCapture(), nullptr);
}

TEST_F(MonthCtrlTest, AnInstanceWhoseTimeMayNotChangeIsRefusedAndEscapeEndsAMove)
{
    const EventInstance fixed =
        Add("Board", first + 12 * kMonthTestDay + 9 * 3600, first + 12 * kMonthTestDay + 10 * 3600, false);
    // The first press selects and the second begins the operation, even though the time may not
    // change: the refusal shows in the cursor, and the release then reports no move.
    grid.OnLButtonDown(0, LineOf(12));
    grid.OnLButtonDown(0, LineOf(12));
    ASSERT_NE(grid.GetMouseOperation(), nullptr);
    EXPECT_EQ(grid.GetCursor(), IDC_NO);
    grid.OnLButtonUp(0, LineOf(15));
    EXPECT_EQ(owner.log.back(), "select " + std::to_string(fixed.eventID));

    const EventInstance free = Add("Free", first + 20 * kMonthTestDay + 9 * 3600, first + 20 * kMonthTestDay + 10 * 3600);
    grid.OnLButtonDown(0, LineOf(20));
    grid.OnLButtonDown(0, LineOf(20));
    ASSERT_NE(grid.GetMouseOperation(), nullptr);
    // Ending the operation also gives up the capture. The release that follows lands two days
    // further on and must not be taken for the end of a move, so the selection stays the last
    // entry of the log.
    grid.CancelMouseOperation();
    EXPECT_EQ(grid.GetCapture(), nullptr);
    grid.OnLButtonUp(0, LineOf(22));
    EXPECT_EQ(owner.log.back(), "select " + std::to_string(free.eventID));
}

TEST_F(MonthCtrlTest, DoubleClickOpensAnInstanceOrShowsTheDay)
{
    const EventInstance talk = Add("Talk", first + 10 * kMonthTestDay + 9 * 3600, first + 10 * kMonthTestDay + 10 * 3600);
    grid.OnLButtonDblClk(0, LineOf(10));
    EXPECT_EQ(owner.log.back(), "open " + std::to_string(talk.eventID));
    const CRect cell = grid.GetDayRect(2, 3);
    // Three pixels above the bottom of an empty cell, clear of any event line. Row 2, column 3 is
    // index 17, and the owner gets the midnight that begins that day.
    grid.OnLButtonDblClk(0, POINT{cell.left + 5, cell.bottom - 3});
    EXPECT_EQ(owner.shownDays, (std::vector<int64_t>{first + 17 * kMonthTestDay}));
    // Outside the grid nothing happens.
    grid.OnLButtonDblClk(0, POINT{710, 10});
    EXPECT_EQ(owner.shownDays.size(), 1u);
    // Selecting with the right button changes the date too.
    grid.OnRButtonDown(0, LineOf(10));
    EXPECT_EQ(owner.log.back(), "select " + std::to_string(talk.eventID));
    EXPECT_EQ(owner.dates.back(), first + 10 * kMonthTestDay);
}

}  // namespace
