/*
 * Checks the window wrapper against real Qt widgets: size, place, stacking, lifetime and message
 * delivery. Each test builds plain widgets, wraps them in CWnd objects on the stack, acts through
 * the wrapper and then reads the result back from the widget. Stacking is read from the parent's
 * child list, where a later index means nearer the top. Calls that can fail are judged by a zero
 * or nonzero result.
 */
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

#include "tests/support/QtApp.h"

namespace {

class WndTest : public ::testing::Test {
protected:
    void SetUp() override { TestQtApp(); }
};

TEST_F(WndTest, SetWindowSizeKeepsPlaceAndStacking)
{
    QWidget parent;
    parent.resize(200, 100);
    auto* lower = new QPushButton("a", &parent);
    auto* upper = new QPushButton("b", &parent);
    lower->setGeometry(10, 15, 50, 40);
    upper->setGeometry(12, 17, 50, 40);
    parent.show();

    CWnd button(lower);
    EXPECT_NE(SetWindowSize(&button, SIZE{24, 20}), 0);

    EXPECT_EQ(lower->geometry(), QRect(10, 15, 24, 20));
    // Still below its later sibling: children are listed bottom first.
    EXPECT_LT(parent.children().indexOf(lower), parent.children().indexOf(upper));
}

TEST_F(WndTest, SetWindowSizeOnATopLevelWindowSizesTheWholeWindow)
{
    QWidget window;
    window.setGeometry(40, 50, 300, 200);
    window.show();
    // Taken after show(), so that the corner compared below is that of the window as displayed,
    // with any frame it has.
    const QPoint corner = window.frameGeometry().topLeft();

    CWnd wnd(&window);
    EXPECT_NE(SetWindowSize(&wnd, SIZE{240, 160}), 0);

    EXPECT_EQ(window.frameGeometry().size(), QSize(240, 160));
    EXPECT_EQ(window.frameGeometry().topLeft(), corner);
}

TEST_F(WndTest, WithoutAWindowNothingHappens)
{
    CWnd empty;
    EXPECT_EQ(SetWindowSize(&empty, SIZE{24, 20}), 0);
    EXPECT_EQ(SetWindowSize(nullptr, SIZE{24, 20}), 0);
}

TEST_F(WndTest, SetWindowPosMovesAndRestacks)
{
    QWidget parent;
    auto* first = new QWidget(&parent);
    auto* second = new QWidget(&parent);
    CWnd a(first), b(second);

    // Second was created later and so starts above first; naming a as the window to insert after
    // puts it directly behind, at a lower index.
    EXPECT_NE(b.SetWindowPos(&a, 5, 6, 30, 40, 0), 0);
    EXPECT_EQ(second->geometry(), QRect(5, 6, 30, 40));
    EXPECT_LT(parent.children().indexOf(second), parent.children().indexOf(first));

    // With no window to insert after, second goes to the top. The four zeros are ignored because
    // of the two flags, so the geometry stays 5, 6, 30, 40.
    EXPECT_NE(b.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), 0);
    EXPECT_GT(parent.children().indexOf(second), parent.children().indexOf(first));
    EXPECT_EQ(second->geometry(), QRect(5, 6, 30, 40));
}

TEST_F(WndTest, AWindowWhoseWidgetWentFirstIsAWindowWithoutAWidget)
{
    auto* widget = new QWidget;
    CWnd wnd(widget);
    EXPECT_EQ(CWnd::FromWidget(widget), &wnd);
    delete widget;
    EXPECT_EQ(wnd.GetWidget(), nullptr);
    EXPECT_EQ(wnd.SetTimer(1, 10), 0u);
    EXPECT_EQ(SetWindowSize(&wnd, SIZE{5, 5}), 0);
    wnd.SetWindowText("ignored");
    EXPECT_EQ(wnd.GetWindowText(), "");
}

TEST_F(WndTest, MessagesReachHandlersCommandsAndTheNearestWindowWithAHandle)
{
    QWidget top;
    auto* middle = new QWidget(&top);
    auto* leaf = new QWidget(middle);
    CWnd topWnd(&top);
    CWnd leafWnd(leaf);
    ASSERT_TRUE(topWnd.CreateHandle("top"));
    EXPECT_FALSE(topWnd.CreateHandle("again"));
    // The search climbs from leaf past middle, which has no CWnd at all, to top.
    EXPECT_EQ(CWnd::HandleOfAncestor(leaf), topWnd.GetSafeHwnd());  // the leaf has no handle
    ASSERT_TRUE(leafWnd.CreateHandle("leaf"));
    EXPECT_EQ(leafWnd.GetParentHwnd(), topWnd.GetSafeHwnd());

    int commands = 0;
    topWnd.SetCommandHandler(77, [&] { ++commands; });
    topWnd.OnMessage(WM_USER + 3, [](WindowMessage& m) { return static_cast<LRESULT>(m.lParam + 1); });
    EXPECT_EQ(SendMessage(topWnd.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(77, 0), 0), 1);
    // No handler is set for 78, so the send returns 0 and the count stays at 1.
    EXPECT_EQ(SendMessage(topWnd.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(78, 0), 0), 0);
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(SendMessage(topWnd.GetSafeHwnd(), WM_USER + 3, 0, 41), 42);

    top.show();
    SendMessage(topWnd.GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(top.isVisible());
}

}  // namespace
