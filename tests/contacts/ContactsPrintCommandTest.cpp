// The contacts window's Print command in the running client: the options
// dialog, printing through the print dialog, the preview, and Print Options
// coming back (posted, not nested) when the preview is closed.
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/PrintService.h"
#include "contacts/ContactPrintOptionsDlg.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactsFrame.h"
#include "contacts/ContactsViewPrint.h"
#include "printing/PreviewView.h"
#include "printing/PrintingView.h"
#include "tests/contacts/support/ContactsFixture.h"
#include "tests/printing/support/PrintRecording.h"

namespace {

using namespace contactcmd;

class ContactsPrintCommandTest : public ContactsTest {
protected:
    ContactsPrintCommandTest()
    {
        EXPECT_TRUE(StartOffline());
        previous = SetContactPrintOptionsRunner([this](ContactPrintOptions& options, bool, QWidget*) {
            ++dialogs;
            seen = options;
            if (answers.empty())
                return static_cast<int>(IDCANCEL);
            const auto [format, result] = answers.front();
            answers.erase(answers.begin());
            options.format = format;
            options.records = 0;
            return result;
        });
    }
    ~ContactsPrintCommandTest() override
    {
        SetContactPrintOptionsRunner(std::move(previous));
        if (CQDPreviewView* preview = CQDPreviewView::GetActive())
            preview->ClosePreview();
        if (contacts != nullptr && contacts->GetFrame() != nullptr)
            contacts->GetFrame()->close();
        Pump();
    }

    CContactQuendraFrame* Open()
    {
        if (contacts == nullptr)
            return nullptr;
        contacts->OpenContactsWindow(true);
        Pump();
        return contacts->GetFrame();
    }

    int dialogs = 0;
    ContactPrintOptions seen;
    // What the dialog answers, one pair a run: the format and the result.
    std::vector<std::pair<int32_t, int>> answers;
    ContactPrintOptionsRunner previous;
};

TEST_F(ContactsPrintCommandTest, PrintGoesThroughThePrintDialog)
{
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CPdfPrintDialog printDialog(TempPdfPath("contacts-command-print"));
    answers = {{1, IDOK}};
    // No range chosen yet: today to the same day a year on.
    frame->GetDocument()->PrintOptions().startDate = CDateTime(0);
    const PrintClock before = SetPrintClock([] { return int64_t{1767616200}; });  // 5 Jan 2026 12:30
    frame->GetRouter().Execute(kPrint);
    SetPrintClock(before);
    EXPECT_EQ(seen.startDate.value, 1767571200);
    EXPECT_EQ(seen.endDate.value, 1767571200 + 365 * 86400);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(printDialog.answered, 1);
    EXPECT_EQ(frame->GetDocument()->PrintOptions().format, 1);
    // Nothing selected: one empty sheet of labels.
    EXPECT_EQ(PdfPageCount(printDialog.path), 1);
}

TEST_F(ContactsPrintCommandTest, ClosingThePreviewBringsPrintOptionsBack)
{
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    answers = {{2, IDPREVIEW_CONTACTS}};
    frame->GetRouter().Execute(kPrint);
    CQDPreviewView* preview = CQDPreviewView::GetActive();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(frame->GetDocument()->PrintOptions().format, 2);
    preview->GetButton(ID_PREVIEW_CLOSE)->click();
    // Posted: the dialog comes once the messages are delivered.
    EXPECT_EQ(dialogs, 1);
    Pump();
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(CQDPreviewView::GetActive(), nullptr);
}

TEST_F(ContactsPrintCommandTest, ThePreviewsPrintButtonPrintsTheView)
{
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CPdfPrintDialog printDialog(TempPdfPath("contacts-command-preview"));
    answers = {{0, IDPREVIEW_CONTACTS}};
    frame->GetRouter().Execute(kPrint);
    CQDPreviewView* preview = CQDPreviewView::GetActive();
    ASSERT_NE(preview, nullptr);
    preview->GetButton(ID_PREVIEW_PRINT)->click();
    Pump();
    EXPECT_EQ(printDialog.answered, 1);
    EXPECT_EQ(PdfPageCount(printDialog.path), 1);
    EXPECT_EQ(dialogs, 1);
}

// File > Print Setup, which neither the frame's view nor its commands
// handle, reaches the installed printing service's print setup.
class CPrintSetupCounter : public IPrintService {
public:
    void Print(IScheduleFrame*) override {}
    void PrintPreview(IScheduleFrame*) override {}
    void PrintSetup() override { ++setups; }
    int setups = 0;
};

TEST_F(ContactsPrintCommandTest, PrintSetupReachesThePrintingService)
{
    CContactQuendraFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    CPrintSetupCounter counter;
    IPrintService* before = SetPrintService(&counter);
    frame->GetRouter().Execute(kPrintSetup);
    SetPrintService(before);
    EXPECT_EQ(counter.setups, 1);
}

}  // namespace
