// The schedule window's Print command over the day view's fixture, the
// sheet answered by a script and the reports replaced by a runner that
// records its calls: what Print, Preview and Cancel leave in the document's
// record, and what the report gets.
#include "printing/PrintCommand.h"

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "printing/PrintDlg.h"
#include "printing/PrintSource.h"
#include "tests/printing/PrintSheetScript.h"
#include "tests/printing/RecordingPrintShell.h"
#include "tests/printing/support/PrintFixture.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Each call keeps its own copy of the names and settings, so what the report got can still be
// compared after the command has changed the document's record.
class CRecordingReportRunner : public IReportRunner {
public:
    struct Call {
        std::string kind;
        CIDList names;
        CPrintSettings settings;
        // Stays kNoWindow for the two print calls, which are given no frame.
        HWND frame = kNoWindow;
    };
    void PrintReport(const PrintSource& source, const CPrintSettings& settings) override
    {
        calls.push_back({"print", source.Names, settings});
    }
    void PreviewReport(const PrintSource& source, const CPrintSettings& settings, HWND frame) override
    {
        calls.push_back({"preview", source.Names, settings, frame});
    }
    void PrintFoundEventsReport(const PrintSource& source, const CPrintSettings& settings,
                                const CFoundEventInfoList&) override
    {
        calls.push_back({"print found", source.Names, settings});
    }
    void PreviewFoundEventsReport(const PrintSource& source, const CPrintSettings& settings,
                                  const CFoundEventInfoList&, HWND frame) override
    {
        calls.push_back({"preview found", source.Names, settings, frame});
    }
    std::vector<Call> calls;
};

class PrintCommandTest : public ::testing::Test {
protected:
    // The order matters: the document is made for the names, and the frame is opened after the
    // document exists.
    PrintCommandTest()
    {
        TestQtApp();
        names = fx.AddNames(3);
        fx.MakeDocument(names);
        fx.OpenFrame();
    }

    // Runs the Print command with script acting on the sheet once it shows.
    int Run(const std::function<void(CPrintDlg&)>& script)
    {
        // The script has to be set up first, because RunSchedulePrint doesn't return until the
        // sheet has closed.
        AnswerPrintSheet(IDCANCEL, script);
        return RunSchedulePrint(*fx.frame, runner);
    }
    // The record held by the document itself, not the copy the sheet edits. Comparing the two is
    // how the tests tell what was stored.
    CPrintSettings& Record() { return *fx.document->GetPrintSettings(); }
    static void Click(CDialog& dialog, int id) { dialog.GetDlgItemAs<QAbstractButton>(id)->click(); }

    CPrintFixture fx;
    std::vector<int32_t> names;
    CRecordingReportRunner runner;
    CRecordingPrintShell shell;
    CScriptedPrompt prompt;
};

TEST_F(PrintCommandTest, PrintStoresTheCopyForgetsTheNamesAndPrints)
{
    // Stands for names remembered by an earlier preview. The fixture has three names, so a report
    // with just this one shows that the remembered names were used.
    Record().SavedNames.AddIfAbsent(names[1]);
    // Cleared after the setup, so that a modified document at the end is the command's doing.
    fx.document->SetModifiedFlag(false);
    const int result = Run([](CPrintDlg& sheet) {
        sheet.FormatPage().GetDlgItemAs<QComboBox>(IDC_PF_FORMAT)->setCurrentIndex(kPrintMonthly);
        Click(sheet, IDOK);
    });
    EXPECT_EQ(result, IDPRINT);
    EXPECT_EQ(Record().ReportKind, kPrintMonthly);
    EXPECT_TRUE(Record().SavedNames.empty());
    EXPECT_TRUE(fx.document->IsModified());
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].kind, "print");
    EXPECT_EQ(runner.calls[0].settings.ReportKind, kPrintMonthly);
    // The remembered names printed in place of the view's.
    EXPECT_EQ(runner.calls[0].names, (CIDList{names[1]}));
    // The range came from the view (the record had none).
    EXPECT_NE(Record().StartDate.value, 0);
}

// The names are remembered in the record as well as passed to the report, and the two lists must
// agree. Print empties the remembered list, while Preview leaves it filled so that the next sheet
// can start from it.
TEST_F(PrintCommandTest, PreviewRemembersTheNamesForTheNextSheet)
{
    fx.document->SetModifiedFlag(false);
    const int result = Run([](CPrintDlg& sheet) { Click(sheet, IDPREVIEW); });
    EXPECT_EQ(result, IDPREVIEW);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].kind, "preview");
    EXPECT_EQ(runner.calls[0].frame, fx.frame->GetSafeHwnd());
    EXPECT_EQ(static_cast<const CIDList&>(Record().SavedNames), runner.calls[0].names);
    EXPECT_FALSE(Record().SavedNames.empty());
    EXPECT_TRUE(fx.document->IsModified());
}

// Monthly is chosen on the sheet before Cancel, yet the record stays Daily, because the sheet's
// changes are in a copy that is dropped. The remembered names go all the same, and that alone
// doesn't mark the document as modified.
TEST_F(PrintCommandTest, CancelForgetsTheNamesAndKeepsTheRecord)
{
    Record().SavedNames.AddIfAbsent(names[0]);
    Record().ReportKind = kPrintDaily;
    fx.document->SetModifiedFlag(false);
    const int result = Run([](CPrintDlg& sheet) {
        sheet.FormatPage().GetDlgItemAs<QComboBox>(IDC_PF_FORMAT)->setCurrentIndex(kPrintMonthly);
        Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_TRUE(Record().SavedNames.empty());
    EXPECT_EQ(Record().ReportKind, kPrintDaily);
    EXPECT_FALSE(fx.document->IsModified());
}

// A record that already has a start date is not given the view's range. The stored days are one
// and two days after the fixture's day, so a range taken from the view would show up in the first
// check.
TEST_F(PrintCommandTest, AStoredRangeIsKept)
{
    Record().StartDate = CDateTime(fx.day + 86400);
    Record().EndDate = CDateTime(fx.day + 2 * 86400);
    Record().StartTime = 9 * 3600;
    Record().EndTime = 12 * 3600;
    Run([](CPrintDlg& sheet) { Click(sheet, IDOK); });
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].settings.StartDate.value, fx.day + 86400);
    EXPECT_EQ(runner.calls[0].settings.EndTime, 12 * 3600);
}

}  // namespace
