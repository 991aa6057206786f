// The contacts window's Print command in the running client: the options
// dialog, printing through the print dialog, the preview, and Print Options
// coming back (posted, not nested) when the preview is closed.
#include <gtest/gtest.h>

#include <QPushButton>

#include "contacts/ContactPrintOptionsDlg.h"
#include "contacts/ContactsDoc.h"
#include "contacts/ContactsFrame.h"
#include "contacts/ContactsViewPrint.h"
#include "printing/PreviewView.h"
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
        if (contacts->GetFrame() != nullptr)
            contacts->GetFrame()->close();
        Pump();
    }

    CContactQuendraFrame* Open()
    {
        contacts->OpenContactsWindow(true);
        Pump();
        return contacts->GetFrame();
    }

    int dialogs = 0;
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
    frame->GetRouter().Execute(kPrint);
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

}  // namespace
