// The found-events list's Print Report through the printing service: the
// print sheet in its found-list mode over the list's own record, then the
// found events printed or previewed as a Detail List; the preview's Close
// never opens a sheet again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "model/ScheduleEvent.h"
#include "printing/DetailListView.h"
#include "printing/PreviewView.h"
#include "printing/PrintingService.h"
#include "res/StringTable.h"
#include "tests/printing/PrintSheetScript.h"
#include "tests/printing/RecordingPrintShell.h"
#include "tests/printing/support/PrintFixture.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Three names with an event each on days 0, 2 and 5 and one more on day 0
// that the search did not find; the list holds Kickoff, Review and an event
// that is gone since the search.
class FoundEventsPrintTest : public ::testing::Test {
protected:
    FoundEventsPrintTest()
    {
        names = fixture.AddNames(3);
        fixture.AddEventOn("Kickoff", 0, 9 * 60, 10 * 60, {names[0]});
        fixture.AddEventOn("Review", 2, 14 * 60, 15 * 60 + 30, {names[1]});
        fixture.AddEventOn("Offsite", 5, 8 * 60, 17 * 60, {names[2]});
        fixture.AddEventOn("Unfound standup", 0, 11 * 60, 11 * 60 + 15, {names[0]});
        fixture.MakeDocument({names[0], names[1], names[2]});
        fixture.OpenFrame();
        CPreviewWheel::Reset();
        fixture.FindEventsByUniqueID();
        found = fixture.FoundRecords({0, 1});
        found.push_back({"gone-uid", "Gone", CDateTime(fixture.day), 600});
        // The list's copy of the document's record, as the list keeps it.
        record = *fixture.document->GetPrintSettings();
        record.ReportKind = CPrintSettings::kDetailList;
    }
    ~FoundEventsPrintTest() override
    {
        if (CQDPreviewView* open = CQDPreviewView::GetActive())
            open->ClosePreview();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    int Run(CPrintingService& service)
    {
        return RunFoundEventsPrint(fixture.View(), fixture.frame->GetSafeHwnd(), found,
                                   CIDList{names[0], names[1]}, record, &*fixture.frame, service.Runner());
    }

    CPrintFixture fixture;
    std::vector<int32_t> names;
    CFoundEventInfoList found;
    CPrintSettings record;
    CRecordingPrintShell shell;
    CScriptedPrompt prompt;
};

TEST_F(FoundEventsPrintTest, TheSheetInItsFoundListModePrintsTheFoundEvents)
{
    CPrintingService service;
    // A record from elsewhere: another kind, a damaged value, no range.
    record.ReportKind = 2;
    record.Increment = 40;
    std::string caption;
    std::vector<std::pair<int, bool>> enabled;
    int format = -1;
    std::string text;
    AnswerPrintSheet(IDPRINT, [&](CPrintDlg& sheet) {
        caption = sheet.windowTitle().toStdString();
        CPrintFormatPage& page = sheet.FormatPage();
        for (int id : {IDC_PF_FORMAT, IDC_PF_NAMES, IDC_PF_START_DATE, IDC_PF_END_DATE, IDC_PF_START_TIME,
                       IDC_PF_END_TIME, IDC_PF_GROUP})
            enabled.push_back({id, page.GetDlgItem(id)->isEnabled()});
        format = page.GetDlgItemAs<QComboBox>(IDC_PF_FORMAT)->currentIndex();
        text = page.GetDlgItem(IDC_PF_TEXT)->property("text").toString().toStdString();
        SavePagePng(sheet.grab().toImage(), "found-sheet");
        // A choice made in the sheet stays for the list's next print.
        page.GetDlgItemAs<QRadioButton>(IDC_PF_LANDSCAPE)->click();
    });
    CPdfPrintDialog dialog(TempPdfPath("found-sheet"), 150);
    EXPECT_EQ(Run(service), IDPRINT);

    EXPECT_EQ(caption, LoadStringResource(266));
    EXPECT_EQ(enabled, (std::vector<std::pair<int, bool>>{{IDC_PF_FORMAT, false},
                                                          {IDC_PF_NAMES, false},
                                                          {IDC_PF_START_DATE, false},
                                                          {IDC_PF_END_DATE, false},
                                                          {IDC_PF_START_TIME, false},
                                                          {IDC_PF_END_TIME, false},
                                                          {IDC_PF_GROUP, true}}));
    EXPECT_EQ(format, kPrintDetailList);
    EXPECT_EQ(text, LoadStringResource(267));
    // The range is the view's, 08:00 to 20:00 of the shown day; the found
    // events outside it print all the same.
    EXPECT_EQ(record.ReportKind, CPrintSettings::kDetailList);
    EXPECT_EQ(record.Increment, CPrintSettings().Increment);
    EXPECT_EQ(record.StartDate.value, fixture.day);
    EXPECT_EQ(record.EndDate.value, fixture.day);
    EXPECT_EQ(record.StartTime, 8 * 3600);
    EXPECT_EQ(record.EndTime, 20 * 3600);
    EXPECT_EQ(record.Orientation, 2);

    ASSERT_EQ(dialog.answered, 1);
    auto* list = dynamic_cast<CListView*>(service.CurrentPrintingView());
    ASSERT_NE(list, nullptr);
    // The gone event is skipped; no range or window applies to the rest.
    EXPECT_EQ(list->GetInstanceCount(), 2);
    EXPECT_EQ(PdfPageCount(dialog.path), static_cast<int>(list->GetPageCount()));
    const std::string pdf = PdfText(dialog.path);
    EXPECT_NE(pdf.find("Kickoff"), std::string::npos);
    EXPECT_NE(pdf.find("Review"), std::string::npos);
    EXPECT_EQ(pdf.find("Unfound standup"), std::string::npos);
    EXPECT_EQ(pdf.find("Offsite"), std::string::npos);
    SavePagePng(PdfPageImage(dialog.path, 1, 100), "found-sheet-print");

    // The next print starts from the choices kept, the range set anew: a
    // view of whole days ends at 00:00 where it starts, so it lasts an hour.
    fixture.document->Data().dayData.dayStart = 0;
    fixture.document->Data().dayData.dayEnd = 86400;
    int16_t shown = 0;
    AnswerPrintSheet(IDCANCEL, [&](CPrintDlg& sheet) {
        shown = sheet.FormatPage().GetDlgItemAs<QRadioButton>(IDC_PF_LANDSCAPE)->isChecked() ? 2 : 1;
    });
    EXPECT_EQ(Run(service), IDCANCEL);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(record.StartDate.value, fixture.day);
    EXPECT_EQ(record.EndDate.value, fixture.day + 86400);
    EXPECT_EQ(record.StartTime, 0);
    EXPECT_EQ(record.EndTime, 3600);
    EXPECT_EQ(dialog.answered, 1);
    EXPECT_EQ(service.CurrentPrintingView(), list);
}

// Cancels a print sheet that a posted message opened; counts them.
void CancelReopenedSheets(int& opened)
{
    QTimer::singleShot(0, [&opened] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* sheet = dynamic_cast<CPrintDlg*>(widget); sheet != nullptr && sheet->isVisible()) {
                ++opened;
                sheet->OnCancel();
            }
    });
}

TEST_F(FoundEventsPrintTest, PreviewShowsTheFoundEventsAndItsCloseOpensNoSheet)
{
    CPrintingService service;
    fixture.document->GetPrintSettings()->StartDate = CDateTime(fixture.day);
    AnswerPrintSheet(IDPREVIEW);
    EXPECT_EQ(Run(service), IDPREVIEW);
    CQDPreviewView* preview = CQDPreviewView::GetActive();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(service.IsBusy());
    auto* list = dynamic_cast<CListView*>(service.CurrentPrintingView());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->ReopenDialogAfterPreview);
    EXPECT_EQ(list->GetInstanceCount(), 2);
    preview->resize(700, 900);
    QApplication::processEvents();
    SavePagePng(preview->grab().toImage(), "found-preview");

    int opened = 0;
    CancelReopenedSheets(opened);
    preview->GetButton(ID_PREVIEW_CLOSE)->click();
    EXPECT_FALSE(service.IsBusy());
    fixture.Pump();
    QApplication::processEvents();
    EXPECT_EQ(opened, 0);
    // The frame heard WM_USER + 116, as after any preview that reopens nothing.
    EXPECT_EQ(fixture.document->GetPrintSettings()->StartDate.value, 0);
}

TEST_F(FoundEventsPrintTest, ThePreviewsPrintPrintsTheSameFoundEvents)
{
    CPrintingService service;
    AnswerPrintSheet(IDPREVIEW);
    Run(service);
    CQDPreviewView* preview = CQDPreviewView::GetActive();
    ASSERT_NE(preview, nullptr);
    CPrintingView* previewed = service.CurrentPrintingView();

    CPdfPrintDialog dialog(TempPdfPath("found-from-preview"), 150);
    int opened = 0;
    CancelReopenedSheets(opened);
    preview->GetButton(ID_PREVIEW_PRINT)->click();
    fixture.Pump();
    QApplication::processEvents();
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(dialog.answered, 1);
    EXPECT_EQ(service.CurrentPrintingView(), previewed);
    const std::string pdf = PdfText(dialog.path);
    EXPECT_NE(pdf.find("Kickoff"), std::string::npos);
    EXPECT_NE(pdf.find("Review"), std::string::npos);
    EXPECT_NE(pdf.find("Total Events: 2"), std::string::npos);
}

// A Detail List that notes the start of each occurrence it receives.
class CStartsListView : public CListView {
public:
    void ReceiveEvent(const EventInstance& instance, IDefferedFlags& flags, int64_t day) override
    {
        starts.push_back(instance.start);
        CListView::ReceiveEvent(instance, flags, day);
    }
    std::vector<int64_t> starts;
};

TEST_F(FoundEventsPrintTest, TheListLeavesOutWhatTheUserMayNotSee)
{
    // Kickoff is private; Review belongs to a name whose events the user
    // may not view when hidden.
    CScheduleEvent& kickoff = fixture.events.Get(fixture.eventIDs[0]);
    kickoff.GetInfo().SetPrivate(true);
    CScheduleEvent& review = fixture.events.Get(fixture.eventIDs[1]);
    review.SetOwner(&fixture.events.names.Get(names[1]));
    struct Case {
        int32_t includePrivate;
        bool hidden;
        std::vector<int64_t> starts;
    };
    const int64_t kickoffStart = kickoff.GetInfo().GetStart();
    const int64_t reviewStart = review.GetInfo().GetStart();
    for (const Case& c : {Case{1, false, {kickoffStart, reviewStart}}, Case{0, false, {reviewStart}},
                          Case{1, true, {kickoffStart}}, Case{0, true, {}}}) {
        SCOPED_TRACE(testing::Message() << "private " << c.includePrivate << " hidden " << c.hidden);
        fixture.app.hidden.clear();
        if (c.hidden)
            fixture.app.hidden.push_back(names[1]);
        CStartsListView view;
        view.Source = fixture.source;
        view.Settings = record;
        view.Settings.IncludePrivate = c.includePrivate;
        view.InitFromFoundList(found);
        EXPECT_EQ(view.starts, c.starts);
    }
}

TEST_F(FoundEventsPrintTest, CancelOrNoActiveScheduleViewPrintsNothing)
{
    const auto installation = InstallPrinting();
    CPdfPrintDialog dialog(TempPdfPath("found-cancel"), 150);
    AnswerPrintSheet(IDCANCEL);
    EXPECT_EQ(Run(installation->Service()), IDCANCEL);
    EXPECT_EQ(installation->Service().CurrentPrintingView(), nullptr);
    // The test has no main window, so no schedule view is active: no sheet
    // opens and nothing prints.
    int opened = 0;
    CancelReopenedSheets(opened);
    GetPrintService()->PrintFoundEvents(found, CIDList{names[0]}, record, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(dialog.answered, 0);
    EXPECT_EQ(installation->Service().CurrentPrintingView(), nullptr);
    EXPECT_TRUE(prompt.Questions().empty());
}

}  // namespace
