// The Daily previewed through the printing service as the schedule window
// starts it: the sheet's Preview, the page view over the real report, Close
// reopening the sheet through the frame, and the preview's Print printing the
// same view through the system print dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>

#include "printing/PreviewView.h"
#include "printing/PrintingService.h"
#include "tests/printing/PrintSheetScript.h"
#include "tests/printing/RecordingPrintShell.h"
#include "tests/printing/support/PrintFixture.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

class ServicePreviewTest : public ::testing::Test {
protected:
    ServicePreviewTest()
    {
        names = fixture.AddNames(3);
        fixture.AddEventOn("Kickoff", 0, 9 * 60, 10 * 60, {names[0]});
        fixture.AddEventOn("Review", 0, 14 * 60, 15 * 60, {names[2]});
        fixture.MakeDocument({names[0], names[1], names[2]});
        fixture.OpenFrame();
        CPreviewWheel::Reset();
    }
    ~ServicePreviewTest() override
    {
        if (CQDPreviewView* open = CQDPreviewView::GetActive())
            open->ClosePreview();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CPrintSettings& Record() { return *fixture.document->GetPrintSettings(); }

    CPrintFixture fixture;
    std::vector<int32_t> names;
    CRecordingPrintShell shell;
    CScriptedPrompt prompt;
};

TEST_F(ServicePreviewTest, CloseReopensTheSheetWithThePreviewedNames)
{
    const auto installation = InstallPrinting();
    AnswerPrintSheet(IDPREVIEW);
    GetPrintService()->PrintPreview(&*fixture.frame);
    CQDPreviewView* preview = CQDPreviewView::GetActive();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(installation->Service().IsBusy());
    EXPECT_FALSE(Record().SavedNames.empty());
    preview->resize(700, 900);
    QApplication::processEvents();
    SavePagePng(preview->grab().toImage(), "preview-daily");

    // Close posts the frame's Print command: the sheet opens again and is
    // cancelled here, which forgets the names.
    int sheets = 0;
    AnswerPrintSheet(IDCANCEL, [&](CPrintDlg&) { ++sheets; });
    preview->GetButton(ID_PREVIEW_CLOSE)->click();
    EXPECT_FALSE(installation->Service().IsBusy());
    fixture.Pump();
    EXPECT_EQ(sheets, 1);
    EXPECT_TRUE(Record().SavedNames.empty());
    EXPECT_NE(Record().StartDate.value, 0);
}

TEST_F(ServicePreviewTest, PrintFromThePreviewPrintsTheSameViewAndForgetsTheRange)
{
    const auto installation = InstallPrinting();
    AnswerPrintSheet(IDPREVIEW);
    GetPrintService()->PrintPreview(&*fixture.frame);
    CQDPreviewView* preview = CQDPreviewView::GetActive();
    ASSERT_NE(preview, nullptr);
    CPrintingView* previewed = installation->Service().CurrentPrintingView();

    CPdfPrintDialog dialog(TempPdfPath("from-preview"), 300);
    preview->GetButton(ID_PREVIEW_PRINT)->click();
    EXPECT_EQ(dialog.answered, 1);
    EXPECT_EQ(PdfPageCount(dialog.path), 1);
    EXPECT_NE(PdfText(dialog.path).find("Kickoff"), std::string::npos);
    EXPECT_EQ(installation->Service().CurrentPrintingView(), previewed);
    // WM_USER + 116 empties the remembered range and names.
    fixture.Pump();
    EXPECT_EQ(Record().StartDate.value, 0);
    EXPECT_EQ(Record().EndDate.value, 0);
    EXPECT_TRUE(Record().SavedNames.empty());
}

TEST_F(ServicePreviewTest, PrintWhileAPreviewIsOpenBringsThePreviewForward)
{
    const auto installation = InstallPrinting();
    AnswerPrintSheet(IDPREVIEW);
    GetPrintService()->PrintPreview(&*fixture.frame);
    CQDPreviewView* preview = CQDPreviewView::GetActive();
    ASSERT_NE(preview, nullptr);
    preview->showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(preview->isMinimized());

    // No sheet opens over the preview (the print sheet would need an
    // answer); the preview comes back instead.
    GetPrintService()->Print(&*fixture.frame);
    QApplication::processEvents();
    EXPECT_EQ(CQDPreviewView::GetActive(), preview);
    EXPECT_FALSE(preview->isMinimized());
    EXPECT_TRUE(preview->isVisible());
}

TEST_F(ServicePreviewTest, QuittingDuringAPreviewEndsItFirst)
{
    {
        const auto installation = InstallPrinting();
        AnswerPrintSheet(IDPREVIEW);
        GetPrintService()->PrintPreview(&*fixture.frame);
        ASSERT_NE(CQDPreviewView::GetActive(), nullptr);
    }
    EXPECT_EQ(CQDPreviewView::GetActive(), nullptr);
    EXPECT_EQ(shell.Entries("preview"), (std::vector<std::string>{"preview on", "preview off"}));
}

}  // namespace
