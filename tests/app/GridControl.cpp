/*
 * Checks the grid control from its arithmetic up to its behaviour inside a window. The layout
 * tests call the cell and hit-test functions on plain rectangles, with no window at all. The
 * fixture tests then put a live grid in a dialog, send it mouse presses and pump the message queue
 * so that the parent's notification count can be read. Most expected numbers rest on one choice of
 * size: 141 by 121 pixels over 7 columns and 6 rows, which gives steps of 20 pixels.
 */
#include "app/GridControl.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/Dialog.h"
#include "platform/ui/PropertySheet.h"
#include "tests/support/QtApp.h"

namespace {

constexpr int kGridId = 1234;

TEST(GridLayoutTest, CellsFollowTheIntegerDivisionOfTheArea)
{
    const CRect area(0, 0, 141, 121);
    // A cell starts one pixel past its left and top lines. With steps of 141 / 7 = 20, column 3
    // runs from 3 * 20 + 1 = 61 to 80. In the last case 100 pixels split evenly in two, and the
    // last cell stops at 109, one short of the area's edge at 110.
    EXPECT_EQ(GridCellRect(area, 7, 6, 0, 0), CRect(1, 1, 20, 20));
    EXPECT_EQ(GridCellRect(area, 7, 6, 6, 5), CRect(121, 101, 140, 120));
    EXPECT_EQ(GridCellRect(area, 7, 6, 3, 2), CRect(61, 41, 80, 60));
    EXPECT_EQ(GridCellRect(CRect(10, 20, 110, 70), 2, 1, 1, 0), CRect(61, 21, 109, 69));
}

TEST(GridLayoutTest, AGridWithoutRowsOrColumnsHasNoCellsAndNoDivisionByZero)
{
    // Zero columns and zero rows are tried separately, because each is a divisor of its own. The
    // empty area in the last check covers the opposite case, a grid that has cells but no room for
    // them.
    const CRect area(0, 0, 100, 100);
    EXPECT_TRUE(GridCellRect(area, 0, 6, 0, 0).IsRectEmpty());
    EXPECT_TRUE(GridCellRect(area, 7, 0, 0, 0).IsRectEmpty());
    int32_t column = -1, row = -1;
    EXPECT_FALSE(GridHitTest(area, 0, 0, POINT{5, 5}, column, row));
    EXPECT_FALSE(GridHitTest(CRect(), 7, 6, POINT{0, 0}, column, row));
}

TEST(GridLayoutTest, HitTestFindsTheCellUnderThePoint)
{
    const CRect area(0, 0, 141, 121);
    struct Case {
        POINT point;
        bool hit;
        int32_t column, row;
    };
    // The corner cases matter most. Point (140, 120) is the last one inside and must give cell (6,
    // 5), although 140 / 20 alone would give column 7. The right and bottom edges, 141 and 121,
    // are already outside, and negative points must miss instead of rounding to cell 0.
    const Case cases[] = {
        {{0, 0}, true, 0, 0},       {{140, 120}, true, 6, 5}, {{21, 19}, true, 1, 0},
        {{141, 10}, false, 0, 0},   {{10, 121}, false, 0, 0}, {{-30, 10}, false, 0, 0},
        {{10, -30}, false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t column = -1, row = -1;
        EXPECT_EQ(GridHitTest(area, 7, 6, c.point, column, row), c.hit) << c.point.x << "," << c.point.y;
        if (c.hit) {
            EXPECT_EQ(column, c.column);
            EXPECT_EQ(row, c.row);
        }
    }
}

// A dialog or page holding one grid made through its class, counting the
// grid's notifications.
template <class Base>
class WithGrid : public Base {
public:
    using Base::Base;
    // The grid is null until this has run, so tests may use it only after the dialog or sheet has
    // created its controls. The handler is registered under the same id as the control; that id is
    // what ties a click in the grid to the count.
    void BuildControls() override
    {
        auto* layout = new QVBoxLayout(this);
        grid = static_cast<CGridControl*>(CreateWindowOfClass(kGridControlClass, this));
        layout->addWidget(grid);
        this->AddControl(kGridId, grid);
        this->SetCommandHandler(kGridId, [this] { ++notified; });
    }
    CGridControl* grid = nullptr;
    int notified = 0;
};
using GridDialog = WithGrid<CDialog>;

class GridControlTest : public ::testing::Test {
protected:
    // The application must exist before any widget, and the class must be registered before a
    // dialog asks for a grid by class name, so both happen once ahead of all the tests.
    static void SetUpTestSuite()
    {
        TestQtApp();
        CGridControl::RegisterWindowClass();
    }
    void SetUp() override
    {
        dialog.CreateModeless();
        grid = dialog.grid;
        // The size is fixed so that the pixel positions used in the tests hold whatever the layout
        // would prefer; adjustSize then lets the dialog settle around it.
        grid->setFixedSize(141, 121);
        dialog.adjustSize();
        grid->SetGridSize(7, 6);
    }
    // Takes grid coordinates. The press goes straight to the grid, and pumping afterwards delivers
    // a queued notification before the caller looks at the count.
    void Click(int x, int y)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), grid->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &press);
        queue.Pump();
    }

    // The declaration order counts: members are destroyed in reverse, so the dialog goes while the
    // queue is still installed, then the queue is uninstalled, and only then does it end.
    CMessageQueue queue;
    struct UseQueue {
        explicit UseQueue(CMessageQueue& q) { SetMessageQueue(&q); }
        ~UseQueue() { SetMessageQueue(nullptr); }
    } useQueue{queue};
    GridDialog dialog;
    CGridControl* grid = nullptr;
};

TEST_F(GridControlTest, TheClassMakesASelfDeletingGridThatTheDialogFindsById)
{
    EXPECT_EQ(CGridControl::RegisterWindowClass(), 0);  // once only
    const WindowClassInfo* info = FindWindowClass("Quendra Grid Control");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->style, 0x203u);
    EXPECT_EQ(info->backgroundColor, 2);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->IsSelfDeleting());
    EXPECT_EQ(dialog.GetDlgItem(kGridId), grid);
    EXPECT_EQ(grid->GetArea(), CRect(0, 0, 141, 121));
    CRect rect;
    grid->GetCellRect(6, 5, &rect);
    EXPECT_EQ(rect, CRect(121, 101, 140, 120));
}

TEST_F(GridControlTest, ClicksToggleEnabledCellsAndAlwaysNotifyTheParent)
{
    grid->GetItem(2, 1)->enabled = 0;
    Click(30, 30);  // (1, 1)
    EXPECT_TRUE(grid->GetItem(1, 1)->selected);
    EXPECT_EQ(dialog.notified, 1);
    // Points (30, 30) and (35, 25) both fall in column 1 and row 1, which span 21 to 40, so the
    // second click undoes the first.
    Click(35, 25);
    EXPECT_FALSE(grid->GetItem(1, 1)->selected);
    EXPECT_EQ(dialog.notified, 2);

    Click(50, 30);  // the disabled (2, 1)
    EXPECT_FALSE(grid->GetItem(2, 1)->selected);
    EXPECT_EQ(dialog.notified, 3);
}

TEST_F(GridControlTest, OutsideTheGridTheSpareCellAnswers)
{
    // Valid indexes end at column 6 and row 5, so (7, 0) lies just outside. Lookups outside return
    // one shared cell instead of null, which lets callers use the result without a check, but
    // whatever they write there is shared too.
    CGridItem* spare = grid->GetItem(7, 0);
    EXPECT_EQ(grid->GetItem(-1, 0), spare);
    EXPECT_EQ(grid->GetItem(0, 6), spare);
    EXPECT_NE(grid->GetItem(6, 5), spare);
    grid->GetItem(3, 3)->text = "x";
    EXPECT_EQ(grid->GetItem(3, 3)->text, "x");
}

TEST_F(GridControlTest, AnImpossibleSizeLeavesTheGridWithoutCells)
{
    // This asks for 2^28 cells. The failed call also costs the grid its former 7 by 6 cells, so
    // afterwards even (0, 0) answers with the spare cell.
    EXPECT_THROW(grid->SetGridSize(1 << 14, 1 << 14), std::bad_alloc);
    EXPECT_FALSE(grid->HasCells());
    EXPECT_EQ(grid->GetItem(0, 0), grid->GetItem(100, 100));
    Click(10, 10);  // nothing to hit
    EXPECT_EQ(dialog.notified, 0);
    EXPECT_THROW(grid->SetGridSize(-1, 3), std::bad_alloc);

    // A size of zero is valid, unlike a negative one: the grid reports that it has cells, yet a
    // click hits none and the rectangle passed in is overwritten with an empty one.
    grid->SetGridSize(0, 0);
    EXPECT_TRUE(grid->HasCells());
    Click(10, 10);
    EXPECT_EQ(dialog.notified, 0);
    CRect rect(1, 2, 3, 4);
    grid->GetCellRect(0, 0, &rect);
    EXPECT_TRUE(rect.IsRectEmpty());
}

TEST_F(GridControlTest, PaintingDrawsLinesShadesDisabledCellsAndInvertsSelectedOnes)
{
    grid->GetItem(0, 0)->selected = 1;
    grid->GetItem(1, 0)->enabled = 0;
    grid->Invalidate();
    const QImage image = grid->GetImage();
    // Converts the pixel to a COLORREF so that it compares directly with the system colours.
    auto at = [&](int x, int y) { return FromQColor(image.pixelColor(x, y)); };

    EXPECT_EQ(at(0, 0), GetSysColor(COLOR_WINDOWTEXT));      // the frame
    EXPECT_EQ(at(20, 10), GetSysColor(COLOR_WINDOWTEXT));    // line left of column 1
    EXPECT_EQ(at(70, 40), GetSysColor(COLOR_WINDOWTEXT));    // line above row 2
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // Inversion works on each channel, so a white window colour would turn black.
    const COLORREF inverted = MakeColorRef(255 - ColorRed(window), 255 - ColorGreen(window), 255 - ColorBlue(window));
    EXPECT_EQ(at(10, 10), inverted);                          // selected (0, 0)
    EXPECT_EQ(at(30, 10), GetSysColor(COLOR_INACTIVECAPTION));  // disabled (1, 0)
    EXPECT_EQ(at(50, 50), window);

    // Without cells nothing but the background shows.
    grid->SetGridSize(0, 0);
    grid->Invalidate();
    EXPECT_EQ(FromQColor(grid->GetImage().pixelColor(0, 0)), GetSysColor(COLOR_BACKGROUND));
}

TEST_F(GridControlTest, OnAPropertyPageThePageHearsTheClick)
{
    WithGrid<CPropertyPage> page(401, "Monthly");
    CPropertySheet sheet("Repeat Event");
    sheet.AddPage(&page);
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    // The timer can fire only once DoModal runs its event loop, when the page and its grid exist.
    // At 70 by 60 the cells are 10 pixels wide, so (5, 5) hits the first one. The queue is pumped
    // before EndDialog so that the page is notified while the sheet is still open.
    QTimer::singleShot(0, [&] {
        page.grid->resize(70, 60);
        page.grid->SetGridSize(7, 6);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), page.grid->mapToGlobal(QPointF(5, 5)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page.grid, &press);
        queue.Pump();
        sheet.EndDialog(IDCANCEL);
    });
    sheet.DoModal();
    EXPECT_EQ(page.notified, 1);
    // The fixture's dialog holds a grid with the same id, so this shows that the notification
    // follows the parent and not the id alone.
    EXPECT_EQ(dialog.notified, 0);
}

}  // namespace
