// The printing service as the shell reaches it: a schedule window's Print
// prints the Daily of its shown names over the view's range through the
// print dialog, and the Planner the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/PrintService.h"
#include "platform/ui/PrintJob.h"
#include "printing/PrintingService.h"
#include "tests/printing/PrintSheetScript.h"
#include "tests/printing/support/PrintFixture.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Runs print jobs from an open schedule frame with the sheet and the print dialog answered by
// script, then checks the PDF and the view the service kept. Every test starts from three names,
// two events and an open frame. A job test installs the service, sets up the dialog's answer,
// queues the sheet's answer and then calls Print, in that order. The last two tests run no job:
// they call Sanitize on settings records to see which values are replaced and which stay.
class PrintingServiceTest : public ::testing::Test {
protected:
    PrintingServiceTest()
    {
        names = fixture.AddNames(3);
        // names[1] gets no event, so the document also shows a name with nothing scheduled.
        fixture.AddEventOn("Kickoff", 0, 9 * 60, 10 * 60, {names[0]});
        fixture.AddEventOn("Review", 0, 14 * 60, 15 * 60, {names[2]});
        fixture.MakeDocument({names[0], names[1], names[2]});
        fixture.OpenFrame();
    }

    CPrintFixture fixture;
    std::vector<int32_t> names;
    CScriptedPrompt prompt;
};

TEST_F(PrintingServiceTest, TheFramesPrintCommandPrintsTheDaily)
{
    const auto installation = InstallPrinting();
    ASSERT_EQ(GetPrintService(), &installation->Service());
    CPdfPrintDialog dialog(TempPdfPath("service"), 300);
    // Must come before Print: it only queues a zero-delay timer, which needs the open sheet's
    // event loop to run in. If it fires with no sheet visible, it records a failure.
    AnswerPrintSheet(IDPRINT);
    GetPrintService()->Print(&*fixture.frame);
    EXPECT_EQ(dialog.answered, 1);
    EXPECT_EQ(PdfPageCount(dialog.path), 1);
    const std::string text = PdfText(dialog.path);
    EXPECT_NE(text.find("Page 1 of 1"), std::string::npos);
    EXPECT_NE(text.find("Kickoff"), std::string::npos);
    EXPECT_NE(text.find("Review"), std::string::npos);
    EXPECT_NE(text.find("p03"), std::string::npos);
    SavePagePng(PdfPageImage(dialog.path, 1, 100), "service-daily");
    // The sheet's Print stored the working copy with the view's range.
    EXPECT_NE(fixture.document->GetPrintSettings()->StartDate.value, 0);
    // The service keeps the job's view for the preview and the print command.
    CPrintingView* first = installation->Service().CurrentPrintingView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->TotalPages, 1);
    // The range the view shows.
    const TimeRange shown = fixture.View().GetPrintRange();
    // The settings split a moment into a day and seconds within it, so 2 PM is the day's value
    // plus 50400. Comparing the sums checks the moment itself, however it was split.
    EXPECT_EQ(first->Settings.StartDate.value + first->Settings.StartTime, shown.start.value);
    EXPECT_EQ(first->Settings.EndDate.value + first->Settings.EndTime, shown.end.value);
}

TEST_F(PrintingServiceTest, ThePlannerPrintsAndADialogCancels)
{
    const auto installation = InstallPrinting();
    fixture.document->GetPrintSettings()->ReportKind = 3;
    fixture.document->GetPrintSettings()->Length = 0;
    CPdfPrintDialog dialog(TempPdfPath("planner-service"), 150);
    AnswerPrintSheet(IDPRINT);
    GetPrintService()->Print(&*fixture.frame);
    EXPECT_EQ(dialog.answered, 1);
    const CPrintingView* planner = installation->Service().CurrentPrintingView();
    ASSERT_NE(planner, nullptr);
    EXPECT_GE(planner->TotalPages, 1);
    EXPECT_EQ(PdfPageCount(dialog.path), planner->TotalPages);
    const std::string text = PdfText(dialog.path, 1, 1);
    EXPECT_NE(text.find("1 day"), std::string::npos);
    EXPECT_NE(text.find("p03"), std::string::npos);
    EXPECT_TRUE(prompt.Questions().empty());

    // Cleared so that the 1 expected below can only come from the second job.
    dialog.answered = 0;
    fixture.document->GetPrintSettings()->ReportKind = 0;
    dialog.cancel = true;
    AnswerPrintSheet(IDPRINT);
    // The first job left a PDF at this path; without the removal its pages would be counted
    // instead of the -1 that shows nothing was written.
    std::filesystem::remove(dialog.path);
    GetPrintService()->Print(&*fixture.frame);
    EXPECT_EQ(dialog.answered, 1);
    EXPECT_EQ(PdfPageCount(dialog.path), -1);
    // Without a frame nothing prints.
    GetPrintService()->Print(nullptr);
    EXPECT_EQ(dialog.answered, 1);
}

TEST_F(PrintingServiceTest, AJobInProgressKeepsItsView)
{
    const auto installation = InstallPrinting();
    CPrintingService& service = installation->Service();
    bool refused = false;
    CPrintingView* during = nullptr;
    // The hook runs while the outer job waits for its print dialog, which is the moment to try a
    // second report and note the current view.
    PrintDialogHook previous = SetPrintDialogHook([&](QPrinter&, CPrintInfo&) {
        during = service.CurrentPrintingView();
        refused = !service.PrintReport(fixture.source, fixture.settings);
        return false;
    });
    AnswerPrintSheet(IDPRINT);
    service.Print(&*fixture.frame);
    // Put back before any ASSERT can leave the test early, because the hook holds references to
    // this test's locals.
    SetPrintDialogHook(std::move(previous));
    EXPECT_TRUE(refused);
    ASSERT_NE(during, nullptr);
    EXPECT_EQ(service.CurrentPrintingView(), during);
    EXPECT_FALSE(service.IsBusy());
}

TEST_F(PrintingServiceTest, DamagedRecordValuesTakeTheirDefaults)
{
    CPrintSettings damaged;
    damaged.ReportKind = 77;
    damaged.Increment = -1;
    damaged.NamesPerPage = 40;
    damaged.StartTime = 90000;
    damaged.EndTime = -5;
    damaged.Orientation = 9;
    // A day outside either bound gives 0, not the nearest valid date.
    damaged.StartDate = CDateTime(kFirstCalendarSecond - 86400);  // before the year 1
    damaged.EndDate = CDateTime(kEndCalendarSecond + 86400);        // past the year 9999
    damaged.Sanitize();
    const CPrintSettings defaults;
    EXPECT_EQ(damaged.ReportKind, defaults.ReportKind);
    EXPECT_EQ(damaged.Increment, defaults.Increment);
    EXPECT_EQ(damaged.NamesPerPage, 0);
    EXPECT_EQ(damaged.StartTime, 0);
    EXPECT_EQ(damaged.EndTime, 0);
    EXPECT_EQ(damaged.Orientation, 1);
    EXPECT_EQ(damaged.StartDate.value, 0);
    EXPECT_EQ(damaged.EndDate.value, 0);
}

// Any day of the calendar's years prints: the day view goes there too.
TEST_F(PrintingServiceTest, DatesOfTheCalendarsYearsAreKept)
{
    // The first start is negative, so a date before 1970 must not count as damaged. The second end
    // is the calendar's end bound itself, which is still accepted, while the test above has a day
    // past it rejected.
    const int64_t dates[][2] = {
        {-86400, 4102444800},                                       // 31 Dec 1969, 1 Jan 2100
        {253402214400, kEndCalendarSecond},                         // 31 Dec 9999, to 12:00 AM after it
        {kFirstCalendarSecond, kFirstCalendarSecond + 2 * 86400},  // 1 Jan of the year 1
    };
    for (const auto& [start, end] : dates) {
        CPrintSettings settings;
        settings.StartDate = CDateTime(start);
        settings.EndDate = CDateTime(end);
        settings.Sanitize();
        EXPECT_EQ(settings.StartDate.value, start);
        EXPECT_EQ(settings.EndDate.value, end);
    }
}

}  // namespace
