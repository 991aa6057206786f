/*
 * Checks the status bar's stack of keyed messages, where pane 0 shows the newest one left. The
 * fixture's Push and Remove both go through SetMessage, with text to add and null to remove. Under
 * the pushed messages lies the base text given to Create, which comes back when they are gone.
 */
#include "app/QDPStatus.h"

#include <gtest/gtest.h>

#include <QStatusTipEvent>

#include "tests/support/QtApp.h"

namespace {

class QDPStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bar.Create(&frame, "Ready", WS_VISIBLE | CBRS_BOTTOM, 59393));
        bar.SetIndicators({115, 2});
    }
    LRESULT Push(uint32_t key, const std::string& text) { return bar.SetMessage(key, &text); }
    LRESULT Remove(uint32_t key) { return bar.SetMessage(key, nullptr); }
    std::string Pane() const { return bar.GetPaneText(0); }

    // Members are constructed in the order they are declared, so this one starts the Qt
    // application before the two widgets below it.
    struct QtReady {
        QtReady() { TestQtApp(); }
    } ready;
    QWidget frame;
    CQDPStatus bar;
};

TEST_F(QDPStatusTest, RemovingAMessageShowsTheOneBelowIt)
{
    EXPECT_EQ(Push(5, "A"), 1);
    EXPECT_EQ(Push(9, "B"), 1);
    EXPECT_EQ(Pane(), "B");
    Remove(9);
    EXPECT_EQ(Pane(), "A");
    Remove(5);
    EXPECT_EQ(Pane(), "Ready");
}

TEST_F(QDPStatusTest, RemovingAnOlderMessageKeepsTheNewerOneShown)
{
    Push(5, "A");
    Push(9, "B");
    Remove(5);
    EXPECT_EQ(Pane(), "B");
    Remove(9);
    EXPECT_EQ(Pane(), "Ready");
}

TEST_F(QDPStatusTest, AKeyIsPushedOnceAndUnknownKeysAreIgnored)
{
    Push(5, "A");
    EXPECT_EQ(Push(5, "changed"), 0);
    EXPECT_EQ(Pane(), "A");
    // The count includes the base message, so one push makes two.
    EXPECT_EQ(bar.GetMessages().GetCount(), 2u);

    bar.SetPaneText(0, "something else");
    // Removing an unknown key takes nothing off, but it repaints the pane from the newest message.
    EXPECT_EQ(Remove(77), 1);
    EXPECT_EQ(Pane(), "A");
    EXPECT_EQ(bar.GetMessages().GetCount(), 2u);
}

TEST_F(QDPStatusTest, AMenuPromptShowsOverAMessageUntilTheIdleTextComesBack)
{
    Push(5, "Downloading...");
    const std::string prompt = "Opens the preferences";
    bar.SetText(&prompt);
    EXPECT_EQ(Pane(), prompt);
    const std::string idle = "Ready";
    // Text equal to the base message means the prompt is over, so the pane returns to the newest
    // message.
    bar.SetText(&idle);
    EXPECT_EQ(Pane(), "Downloading...");

    // The same through a posted WM_SETTEXT and through status tips.
    auto payload = std::make_unique<StatusTextPayload>();
    payload->text = prompt;
    WindowMessage message{WM_SETTEXT, 0, 0, std::move(payload)};
    bar.WindowProc(message);
    EXPECT_EQ(Pane(), prompt);
    QStatusTipEvent clear(QString{});
    QCoreApplication::sendEvent(&frame, &clear);
    EXPECT_EQ(Pane(), "Downloading...");
}

TEST_F(QDPStatusTest, TheBaseMessageCannotBeRemoved)
{
    // Key 0 belongs to the base message.
    Remove(0);
    EXPECT_EQ(Pane(), "Ready");
    Push(3, "A");
    Remove(3);
    EXPECT_EQ(Pane(), "Ready");
}

}  // namespace
