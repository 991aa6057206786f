/*
 * Checks the date and names palettes at two levels. Models and placement functions are called
 * directly with fixed numbers, so their arithmetic can be traced by hand. Widgets run inside the
 * test Qt application and are driven by moves, events and signals, after which their geometry,
 * painted pixels or callbacks are read back. The names tests share an in-memory source that stands
 * between the palette and the program's data, so a click is checked by looking at that source
 * afterwards. Widget tests call TestQtApp before they construct anything, because Qt widgets need
 * an application object.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QImage>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <map>

#include "app/Palettes.h"
#include "platform/ui/Images.h"
#include "res/images/ProgramImages.h"
#include "settings/Settings.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScopedTimeZone.h"

namespace {
// Turns a date into a tuple that EXPECT_EQ can compare in one go. std::tm counts years from 1900
// and months from 0, so tm_year 124 with tm_mon 1 reads as February 2024.
std::tuple<int, int, int> Ymd(const CDateTime& date)
{
    std::tm parts{};
    date.ToTm(&parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}
}  // namespace

// The model covers January 100 to December 9999. A step beyond either end leaves year and month as
// they were, and does not wrap or fail.
TEST(DatePalModelTest, MonthStepsStopAtTheCalendarEnds)
{
    CDatePalModel model;
    model.SetMonth(9999, 12);
    model.NextMonth();
    EXPECT_EQ(model.GetYear(), 9999);
    EXPECT_EQ(model.GetMonth(), 12);
    model.NextYear();
    EXPECT_EQ(model.GetYear(), 9999);
    model.SetMonth(100, 1);
    model.PreviousMonth();
    EXPECT_EQ(model.GetYear(), 100);
    EXPECT_EQ(model.GetMonth(), 1);
    model.SetMonth(2026, 12);
    model.NextMonth();
    EXPECT_EQ(std::make_pair(model.GetYear(), model.GetMonth()), std::make_pair(2027, 1));
    // A year step keeps the month: January 2027 goes back to January 2026, not to the December the
    // test started from.
    model.PreviousYear();
    EXPECT_EQ(std::make_pair(model.GetYear(), model.GetMonth()), std::make_pair(2026, 1));
}

// Weekdays count from Sunday as 0, which makes Thursday 4. The today day is 0 whenever the shown
// month is not today's month, so 0 serves as "nothing to mark".
TEST(DatePalModelTest, MonthFacts)
{
    CDatePalModel model;
    model.SetToday(2024, 2, 14);
    model.SetMonth(2024, 2);  // 1 February 2024 was a Thursday
    EXPECT_EQ(model.GetFirstWeekday(), 4);
    EXPECT_EQ(model.GetDaysInMonth(), 29);
    EXPECT_EQ(model.GetDaysInPreviousMonth(), 31);
    EXPECT_EQ(model.GetTodayDay(), 14);
    model.NextMonth();
    EXPECT_EQ(model.GetTodayDay(), 0);
}

// Rows and columns count from 0, and the cell index less the first weekday gives the offset from
// the 1st. Click(5, 6) is cell 41, and 41 - 4 = 37 days after 1 February, which is 9 March in a
// leap year.
TEST(DatePalModelTest, ClickingAGreyedDayMovesToItsMonth)
{
    CDatePalModel model;
    model.SetMonth(2024, 2);
    // Row 5, column 6: the 38th cell, 9 March.
    ASSERT_TRUE(model.Click(5, 6));
    EXPECT_EQ(Ymd(model.GetSelectedDate()), std::make_tuple(2024, 3, 9));
    EXPECT_EQ(model.GetMonth(), 3);
    EXPECT_EQ(model.GetSelectedDay(), 9);
    // Row 0 before the first: a day of the month before.
    model.SetMonth(2024, 2);
    // Cell 0 less the first weekday 4 is four days before 1 February, hence 28 January.
    ASSERT_TRUE(model.Click(0, 0));
    EXPECT_EQ(Ymd(model.GetSelectedDate()), std::make_tuple(2024, 1, 28));
    // Past December 9999 the click is ignored.
    model.SetMonth(9999, 12);
    EXPECT_FALSE(model.Click(5, 6));
    // A date in the shown month does not move the palette, but is selected
    // (the view's Next and Prev move the selection with it).
    model.SetMonth(2024, 5);
    model.SetDate(CDateTime(LocalDayStart(2024, 5, 20)));
    EXPECT_EQ(model.GetMonth(), 5);
    EXPECT_EQ(model.GetSelectedDay(), 20);
    model.SetDate(CDateTime(LocalDayStart(2024, 5, 21)));
    EXPECT_EQ(model.GetSelectedDay(), 21);
    // A date outside the shown month does turn the palette to its own month.
    model.SetDate(CDateTime(LocalDayStart(2024, 6, 2)));
    EXPECT_EQ(model.GetMonth(), 6);
    EXPECT_EQ(model.GetSelectedDay(), 2);
}

// A date the clock skipped whole (Apia's 30 December 2011) is chosen as
// itself, not as the date after it.
TEST(DatePalModelTest, ADateTheClockSkippedIsChosenAsItself)
{
    // Declared before the model, so the zone is in force for every date the model and
    // LocalDayStart work out in this test.
    const ScopedTimeZone zone("Pacific/Apia");
    CDatePalModel model;
    model.SetMonth(2011, 12);
    // 1 December 2011 was a Thursday: row 4 holds the 25th to the 31st.
    for (int day = 29; day <= 31; ++day) {
        // Row 4 starts at cell 28, and 28 - 4 = 24 days after the 1st is the 25th. The column is
        // therefore day - 25, and the 30th sits in column 5. Its neighbours are clicked too, to
        // show that they do not collapse into it.
        ASSERT_TRUE(model.Click(4, day - 25));
        EXPECT_EQ(model.GetSelectedDate().value, LocalDayStart(2011, 12, day)) << day;
        EXPECT_EQ(model.GetSelectedDay(), day);
    }
}

TEST(DatePalLayoutTest, CellsFromTheFont)
{
    // A narrow text of 10 still gets a cell of 25, while 30 gives 33 in the layout below, so the
    // width follows the text only above a minimum.
    EXPECT_EQ(LayoutDatePalette(10, 13, 24, 19).cellWidth, 25);
    const DatePalLayout layout = LayoutDatePalette(30, 13, 24, 19);
    EXPECT_EQ(layout.cellWidth, 33);
    EXPECT_EQ(layout.cellHeight, 17);
    EXPECT_EQ(layout.totalWidth, 7 * 33 + 6);
    // Seven rows of 17 are the weekday header and the six rows of days. With the margins of 3 and
    // the 24 on top, the height is 149.
    EXPECT_EQ(layout.totalHeight, 3 + 7 * 17 + 3 + 24);
    EXPECT_EQ(layout.gridTop, 24 + 3 + 17);
    // 237 is the total width, 7 * 33 + 6, so the caption gets the 119 that remain after the
    // deductions.
    EXPECT_EQ(layout.monthCaptionWidth, 237 - 76 - 12 - 30);
}

TEST(DatePalLayoutTest, WeekdayHeaderStartsOnSunday)
{
    EXPECT_EQ(WeekdayHeader(), "S\tM\tT\tW\tT\tF\tS");
}

namespace {
// A names source held in memory. The map keeps its ids sorted, so list rows come in ascending id
// order. IsShown throws on an unknown id because of at(), whereas SetShown adds one.
struct Names : INamesPaletteSource {
    std::map<int32_t, bool> shown;
    std::vector<int32_t> GetNames() const override
    {
        std::vector<int32_t> ids;
        for (const auto& [id, on] : shown)
            ids.push_back(id);
        return ids;
    }
    bool IsShown(int32_t id) const override { return shown.at(id); }
    void SetShown(int32_t id, bool on) override { shown[id] = on; }
};
}  // namespace

// The last argument picks the kind of click: false toggles the one name, true shows it alone and
// hides the others. After the first two clicks names 2 and 3 are shown, so the exclusive click on
// 3 has to hide 2.
TEST(NamesPaletteTest, ClicksShowAndHideButNeverTheLastOne)
{
    Names names;
    names.shown = {{1, true}, {2, false}, {3, true}};
    ClickPaletteName(names, 2, false);
    EXPECT_TRUE(names.shown[2]);
    ClickPaletteName(names, 1, false);
    EXPECT_FALSE(names.shown[1]);
    ClickPaletteName(names, 3, true);
    EXPECT_EQ(names.shown, (std::map<int32_t, bool>{{1, false}, {2, false}, {3, true}}));
    ClickPaletteName(names, 3, false);  // the only shown name stays
    EXPECT_TRUE(names.shown[3]);
}

TEST(PaletteFrameTest, ClosingHidesAndRemembers)
{
    TestQtApp();
    // The frame reports through two callbacks, which are set before show(). Showing it adds no
    // entry to the list, so the single false recorded later comes from closing.
    CPaletteFrameWnd frame(nullptr, "Names Shown", true);
    std::vector<bool> shown;
    QRect remembered;
    frame.rememberShown = [&](bool on) { shown.push_back(on); };
    frame.rememberPosition = [&](const QRect& rect) { remembered = rect; };
    frame.show();
    frame.move(40, 50);
    EXPECT_EQ(remembered.topLeft(), frame.frameGeometry().topLeft());
    frame.close();
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(shown, std::vector<bool>{false});
    // Off the screen: back at the fallback place.
    frame.move(5000, 10);
    EXPECT_TRUE(frame.KeepOnScreen(QRect(0, 0, 1280, 1024), QPoint(30, 40)));
    EXPECT_EQ(frame.pos(), QPoint(30, 40));
    // The return value says whether the frame had to move. It already fits at (30, 40), so the new
    // fallback of (0, 0) is not used.
    EXPECT_FALSE(frame.KeepOnScreen(QRect(0, 0, 1280, 1024), QPoint(0, 0)));
    // Half off the right edge or above the top: moved wholly onto it.
    frame.move(1280 - frame.width() / 2, -20);
    EXPECT_TRUE(frame.KeepOnScreen(QRect(0, 0, 1280, 1024), QPoint(30, 40)));
    EXPECT_EQ(frame.pos(), QPoint(1280 - frame.frameGeometry().width(), 0));
}

TEST(PalettePlacementTest, AWindowIsKeptWhollyInsideTheScreen)
{
    const QRect screen(0, 0, 1600, 1000);
    const struct {
        QRect frame;
        QRect kept;
    } cases[] = {
        {QRect(100, 100, 200, 150), QRect(100, 100, 200, 150)},   // inside: unchanged
        {QRect(1500, 100, 200, 150), QRect(1400, 100, 200, 150)}, // past the right edge
        {QRect(-50, 950, 200, 150), QRect(0, 850, 200, 150)},     // left of and below it
        {QRect(3000, 2000, 200, 150), QRect(1400, 850, 200, 150)},
        {QRect(10, 10, 2000, 1200), QRect(0, 0, 1600, 1000)},     // larger: shrunk
    };
    // Each axis is clamped by itself. For the second case 1500 + 200 passes 1600, so x becomes
    // 1600 - 200 = 1400 and y stays 100. A frame larger than the screen takes the screen's size.
    for (const auto& one : cases)
        EXPECT_EQ(KeepRectInside(one.frame, screen), one.kept) << one.frame.x() << "," << one.frame.y();
    // A second screen to the left of the first.
    EXPECT_EQ(KeepRectInside(QRect(-2000, 10, 200, 150), QRect(-1280, 0, 2880, 1024)), QRect(-1280, 10, 200, 150));
}

// The result lists indexes into the given vector. The date palette ends at 1590, 10 short of the
// edge, and counts as standing there. The names palette ends at 1540 and counts only together with
// the date palette 6 above it, even when it comes first in the vector. The strip runs from the
// leftmost standing palette to the area's edge, capped at half the width, 800 of 1600.
TEST(PalettePlacementTest, PalettesAtTheRightEdgeOfTheWindowsGetAStripOfTheirOwn)
{
    const QRect area(0, 80, 1600, 900);
    const QRect date(1340, 100, 250, 190);      // at the edge (a frame's width short of it)
    const QRect names(1336, 296, 204, 200);     // below it, narrower
    const QRect floating(600, 300, 250, 190);   // in the middle
    const QRect elsewhere(1340, 1100, 250, 190);  // at the edge's column, below the area
    const struct {
        const char* what;
        std::vector<QRect> palettes;
        std::vector<size_t> standing;
        int strip;
    } cases[] = {
        {"none", {}, {}, 0},
        {"the date palette", {date}, {0}, 1600 - 1340},
        {"date and names palettes", {floating, names, date}, {1, 2}, 1600 - 1336},
        {"the names palette alone is not at the edge", {names}, {}, 0},
        {"a floating palette", {floating}, {}, 0},
        {"below the area", {elsewhere}, {}, 0},
        {"never more than half the area", {QRect(200, 100, 1400, 300)}, {0}, 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PalettesAtRightEdge(area, c.palettes), c.standing);
        EXPECT_EQ(PaletteStripWidth(area, c.palettes), c.strip);
    }
}

// A maximised schedule window keeps clear of the date palette at the right,
// also after the main window grew (maximised itself).
TEST(PaletteFrameTest, AMaximisedScheduleWindowIsNotCoveredByThePalettes)
{
    TestQtApp();
    QMainWindow main;
    auto* area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.setGeometry(0, 0, 1000, 700);
    main.show();
    QMdiSubWindow* schedule = area->addSubWindow(new QWidget);
    schedule->showMaximized();
    auto* date = new CPaletteFrameWnd(&main, "", false);
    date->resize(240, 180);
    // The palette is a window of its own and is placed in screen coordinates, so the area is
    // mapped to them first.
    const QRect onScreen(area->mapToGlobal(QPoint(0, 0)), area->size());
    // QRect::right() is left + width - 1, hence the + 1. The palette ends 4 pixels short of the
    // edge, which still counts as standing there.
    date->move(onScreen.right() + 1 - date->frameGeometry().width() - 4, onScreen.top() + 20);
    date->show();
    // Resizing and moving post events; they have to be handled before the sizes below mean
    // anything.
    QApplication::processEvents();
    // Both rectangles are in screen coordinates, since the schedule window's own position is
    // relative to the area.
    auto covered = [&] {
        const QRect window(schedule->mapToGlobal(QPoint(0, 0)), schedule->size());
        return window.intersects(date->frameGeometry());
    };
    EXPECT_FALSE(covered());
    EXPECT_GT(schedule->width(), 1000 - 240 - 40) << "the window keeps the rest of the width";

    main.resize(1500, 900);
    QApplication::processEvents();
    EXPECT_FALSE(covered());
    const QRect grown(area->mapToGlobal(QPoint(0, 0)), area->size());
    EXPECT_LE(std::abs(date->frameGeometry().right() - grown.right()), 8) << "the palette kept to the edge";

    // Hidden, the palette leaves the whole width to the window.
    date->hide();
    QApplication::processEvents();
    EXPECT_EQ(schedule->width(), area->viewport()->width() + 0);
    // The viewport is back to nearly the full area, so no strip stays reserved for a hidden
    // palette.
    EXPECT_GE(area->viewport()->width(), grown.width() - 8);
}

TEST(DatePalTest, PaintsTheMonthAndReportsClicks)
{
    TestQtApp();
    CDatePal pal;
    pal.GetModel().SetToday(2024, 2, 14);
    pal.GetModel().SetMonth(2024, 2);
    pal.show();
    const QImage image = pal.GetImage();
    const DatePalLayout& layout = pal.GetLayout();
    // The header band colour above the grid.
    EXPECT_EQ(image.pixelColor(layout.gridLeft + 3, layout.gridTop - layout.cellHeight + 2), QColor(215, 220, 255));
    std::optional<CDateTime> chosen;
    pal.onDateChosen = [&](const CDateTime& date) { chosen = date; };
    // The release alone chooses the date; no press is sent before it. Five pixels into the grid is
    // cell (0, 0), which for February 2024 is 28 January.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(layout.gridLeft + 5, layout.gridTop + 5), QPointF(),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&pal, &click);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(Ymd(*chosen), std::make_tuple(2024, 1, 28));
}

// The palette keeps the pointer to the source and writes to it on a click, so the source is
// declared first and outlives it. Name 2 stays shown, which is why name 1 may be hidden.
TEST(NamesPalTest, ListsNamesAndTogglesThem)
{
    TestQtApp();
    Names names;
    names.shown = {{1, true}, {2, true}};
    CNamesPal pal;
    pal.SetSource(&names, [](int32_t id) { return "name " + std::to_string(id); });
    ASSERT_EQ(pal.GetList()->count(), 2);
    EXPECT_EQ(pal.GetList()->item(1)->text().toStdString(), "name 2");
    emit pal.GetList()->itemClicked(pal.GetList()->item(0));
    EXPECT_FALSE(names.shown[1]);
    EXPECT_FALSE(pal.GetList()->item(0)->data(CNamesPal::kShownRole).toBool());
}

TEST(PalettePlacementTest, HomesBesideTheMainFrameAndBelowTheDatePalette)
{
    // The date palette's x is 900 - 2 * 4 - 150 = 742 and its y comes to 156. That corner is then
    // fed to NamesPaletteHome, which goes 4 to the left and 5 below the bottom at 336.
    const FrameMetrics metrics{4, 5, 19, 2, 20};
    // Right edge 900 less two frames less the palette; top 50 + caption,
    // two edges, frame, menu and 58.
    EXPECT_EQ(DatePaletteHome(QRect(100, 50, 800, 600), 150, metrics), QPoint(742, 50 + 19 + 4 + 5 + 20 + 58));
    EXPECT_EQ(NamesPaletteHome(QRect(742, 156, 150, 180), metrics), QPoint(738, 156 + 180 + 5));
}

TEST(PaletteColorsTest, EachColourOnceAndAtMost256)
{
    // Colours keep the order of their first appearance. 0x020000FF repeats 0x0000FF because the
    // top byte of a COLORREF is not part of the colour.
    EXPECT_EQ(BuildPaletteColors({0x0000FF, 0x00FF00, 0x0000FF, 0x020000FF}), (std::vector<COLORREF>{0x0000FF, 0x00FF00}));
    std::vector<COLORREF> many;
    for (COLORREF color = 0; color < 300; ++color)
        many.push_back(color);
    const std::vector<COLORREF> palette = BuildPaletteColors(many);
    ASSERT_EQ(palette.size(), 256u);
    // Of the colours 0 to 299 the first 256 are kept, so the last one is 255 and the rest are
    // dropped.
    EXPECT_EQ(palette.back(), 255u);
}

TEST(NamesPalTest, ShownNamesCarryTheIconAndOfflineNamesAreItalic)
{
    TestQtApp();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // A plain red image takes the mark's place, so one pixel is enough to tell whether the mark
    // was painted.
    RegisterIconResource(CNamesPal::kShownIcon, red);
    Names names;
    names.shown = {{1, true}, {2, false}};
    CNamesPal pal;
    pal.resize(204, 300);
    // The third function tells whether a name is online. Name 2 is both offline and hidden, name 1
    // neither.
    pal.SetSource(&names, [](int32_t id) { return "name " + std::to_string(id); }, [](int32_t id) { return id == 1; });
    pal.show();
    QListWidget* list = pal.GetList();
    EXPECT_FALSE(list->item(0)->font().italic());
    EXPECT_TRUE(list->item(1)->font().italic());
    const QImage image = list->viewport()->grab().toImage();
    const QRect shown = list->visualItemRect(list->item(0));
    const QRect hidden = list->visualItemRect(list->item(1));
    // visualItemRect is in viewport coordinates, which is why the viewport and not the list was
    // grabbed. The sample lies 7 pixels from the row's left, inside the mark and clear of the
    // text.
    EXPECT_EQ(image.pixelColor(shown.left() + 5 + 2, shown.center().y()), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(hidden.left() + 5 + 2, hidden.center().y()), QColor(Qt::red));
    // The registration is not tied to this test's objects, so the red image is replaced before
    // other tests run.
    RegisterIconResource(CNamesPal::kShownIcon, QImage());
}

TEST(NamesPalTest, TheProgramsImagesHoldTheShownMarkAndTheWindowIcon)
{
    TestQtApp();
    RegisterProgramImages();
    // Without the mark the palette cannot tell shown names from hidden ones.
    const QImage mark = LoadIconResource(CNamesPal::kShownIcon);
    ASSERT_FALSE(mark.isNull());
    EXPECT_EQ(mark.size(), QSize(16, 16));
    // Windows carry the program's icon, not the toolkit's.
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    const QImage icon = MakeProgramIcon(32);
    // Two points in the same column must differ, which a blank or single-coloured icon would not
    // pass.
    EXPECT_NE(icon.pixelColor(16, 4), icon.pixelColor(16, 14));
}
