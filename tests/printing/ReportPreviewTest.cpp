// The preview of a printable view as the frame that started it sees it:
// which message reaches the frame after Close and after Print, that a frame
// closed meanwhile gets nothing, and a preview that cannot start.
#include "printing/ReportPreview.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/ui/PrintJob.h"
#include "res/StringTable.h"
#include "tests/printing/RecordingPrintShell.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScriptedPrompt.h"
#include "views/FrameCommands.h"

namespace {

// The page count given here reaches the job through SetMaxPage in OnBeginPrinting, so 0 makes the
// job without pages that Start refuses.
class CReportPreviewPages : public CPrintableView {
public:
    explicit CReportPreviewPages(int pages) : m_pages(pages) {}
    void OnBeginPrinting(CDC&, CPrintInfo& info) override { info.SetMaxPage(m_pages); }
    void OnPrint(CDC& dc, CPrintInfo& info) override { dc.TextOut(100, 100, std::to_string(info.m_nCurPage)); }
    bool OnFilePrint() override
    {
        // Printing is only counted, so a test can tell whether Print reached this very view and
        // how often.
        ++prints;
        return true;
    }
    int prints = 0;

private:
    int m_pages;
};

class CReportPreviewFrame : public CMessageWindow {
public:
    CReportPreviewFrame() { Create("frame", kNoWindow); }
    LRESULT WindowProc(WindowMessage& message) override
    {
        // For WM_COMMAND the low word of wParam is the command id, so a received Print command
        // compares equal to {WM_COMMAND, ID_FRAME_PRINT} whatever the high word holds.
        received.emplace_back(message.message, static_cast<uint32_t>(LOWORD(message.wParam)));
        return 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> received;
};

class ReportPreviewTest : public ::testing::Test {
protected:
    ReportPreviewTest() : m_previousQueue(&GetMessageQueue())
    {
        TestQtApp();
        SetMessageQueue(&queue);
        CPreviewWheel::Reset();
    }
    ~ReportPreviewTest() override
    {
        // A test may end with its preview still open. It is closed here in the body, while the
        // view, the frame and the shell, which are members, still exist.
        if (CQDPreviewView* open = CQDPreviewView::GetActive())
            open->ClosePreview();
        // Objects released with deleteLater go only when this event is handled, and no event loop
        // runs here to do it.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Messages left over are delivered while the frame exists. The earlier queue comes back
        // before the fixture's own queue is destroyed.
        queue.Pump();
        SetMessageQueue(m_previousQueue);
    }

    CMessageQueue queue;
    CReportPreviewPages view{3};
    CReportPreviewFrame frame;
    CRecordingPrintShell shell;
    CScriptedPrompt prompt;

private:
    IMessageQueue* m_previousQueue;
};

TEST_F(ReportPreviewTest, CloseOpensThePrintSheetAgain)
{
    CReportPreview preview(view, frame.GetSafeHwnd(), true);
    ASSERT_TRUE(preview.Start());
    EXPECT_TRUE(preview.IsOpen());
    // The click itself ends the preview; the frame's message is looked at only after Pump has
    // delivered it.
    CQDPreviewView::GetActive()->GetButton(ID_PREVIEW_CLOSE)->click();
    EXPECT_FALSE(preview.IsOpen());
    queue.Pump();
    EXPECT_EQ(frame.received, (std::vector<std::pair<uint32_t, uint32_t>>{{WM_COMMAND, ID_FRAME_PRINT}}));
    EXPECT_EQ(view.prints, 0);
}

TEST_F(ReportPreviewTest, PrintPrintsTheSameViewAndForgetsTheRange)
{
    CReportPreview preview(view, frame.GetSafeHwnd(), true);
    ASSERT_TRUE(preview.Start());
    CQDPreviewView::GetActive()->GetButton(ID_PREVIEW_PRINT)->click();
    // The view has printed before the queue is pumped, so printing happens within the click and
    // does not depend on the frame's message.
    EXPECT_EQ(view.prints, 1);
    queue.Pump();
    // The preview was started with true as in the Close test, yet after Print the frame gets the
    // done message and no command to open the sheet.
    EXPECT_EQ(frame.received, (std::vector<std::pair<uint32_t, uint32_t>>{{WM_QD_PREVIEW_DONE, 0}}));
}

TEST_F(ReportPreviewTest, AFoundListPreviewNeverReopensTheSheet)
{
    CReportPreview preview(view, frame.GetSafeHwnd(), false);
    ASSERT_TRUE(preview.Start());
    CQDPreviewView::GetActive()->GetButton(ID_PREVIEW_CLOSE)->click();
    queue.Pump();
    EXPECT_EQ(frame.received, (std::vector<std::pair<uint32_t, uint32_t>>{{WM_QD_PREVIEW_DONE, 0}}));
}

TEST_F(ReportPreviewTest, AFrameClosedMeanwhileGetsNothing)
{
    CReportPreview preview(view, frame.GetSafeHwnd(), true);
    ASSERT_TRUE(preview.Start());
    // The window goes before the click, so the handle that the preview was given no longer names
    // one when Close has something to report.
    frame.DestroyWindow();
    CQDPreviewView::GetActive()->GetButton(ID_PREVIEW_CLOSE)->click();
    queue.Pump();
    EXPECT_TRUE(frame.received.empty());
}

TEST_F(ReportPreviewTest, AJobWithoutPagesCannotBePreviewed)
{
    CReportPreviewPages empty(0);
    CReportPreview preview(empty, frame.GetSafeHwnd(), true);
    EXPECT_FALSE(preview.Start());
    EXPECT_FALSE(preview.IsOpen());
    // A failed start shows one message and leaves nothing behind: the shell's log stays empty, so
    // preview mode was not even switched on and off again.
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, LoadStringResource(61705));
    queue.Pump();
    EXPECT_TRUE(frame.received.empty());
    EXPECT_TRUE(shell.log.empty());
}

}  // namespace
