// The column width and row height dialogs: their limits, what typing and
// the two one-click buttons do, and start values outside the limits.
#include "views/framework/ColWidthDlg.h"

#include <functional>
#include <string>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/support/QtApp.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Runs the dialog with script acting on it once it is open; whatever the
// script leaves open is cancelled.
template <class Dialog>
int RunColWidthDlg(Dialog& dialog, const std::function<void(Dialog&)>& script)
{
    // Qt needs its application object before the timer is queued. DoModal blocks until the dialog
    // closes, so the script is queued first and runs from the event loop that DoModal starts.
    TestQtApp();
    QTimer::singleShot(0, &dialog, [&] {
        script(dialog);
        // An accepted OK has already closed the dialog by now. A refused one has not, and without
        // this cancel DoModal would not return and the test would hang.
        if (dialog.IsOpen() && dialog.isVisible())
            dialog.OnCancel();
    });
    return static_cast<int>(dialog.DoModal());
}

void TypeInColWidthDlg(CDialog& dialog, int id, const std::string& text)
{
    auto* edit = dialog.GetDlgItemAs<QLineEdit>(id);
    edit->setText(QString::fromStdString(text));
    // QLineEdit::setText emits textChanged but not textEdited, which Qt keeps for edits by the
    // user. It is emitted by hand so that the dialog takes the text as typed.
    emit edit->textEdited(edit->text());
}

void ClickInColWidthDlg(CDialog& dialog, int id)
{
    // QAbstractButton covers push buttons and check boxes alike. On a check box click() also
    // toggles the state, as a mouse click would.
    dialog.GetDlgItemAs<QAbstractButton>(id)->click();
}

class ColWidthDlgTest : public ::testing::Test {
protected:
    // The tests construct their dialogs before calling RunColWidthDlg, and a widget needs the
    // application to exist by then.
    void SetUp() override { TestQtApp(); }
};
using RowHeightDlgTest = ColWidthDlgTest;

struct ColWidthLimitCase {
    const char* typed;
    bool accepted;
};

TEST_F(ColWidthDlgTest, WidthsFromOneToTenInchesAreAccepted)
{
    // Each limit is tried together with its neighbour outside: 99 fails and 100 passes, 1000
    // passes and 1001 fails.
    for (const ColWidthLimitCase& c : {ColWidthLimitCase{"99", false}, ColWidthLimitCase{"100", true},
                                   ColWidthLimitCase{"1000", true}, ColWidthLimitCase{"1001", false}}) {
        CScriptedPrompt prompt;
        CColWidthDlg dialog;
        bool stayedOpen = false;
        const int result = RunColWidthDlg<CColWidthDlg>(dialog, [&](CColWidthDlg& d) {
            TypeInColWidthDlg(d, CColWidthDlg::IDC_WIDTH, c.typed);
            ClickInColWidthDlg(d, IDOK);
            // This has to be read inside the script: RunColWidthDlg cancels a dialog left open, so
            // after it returns both outcomes look closed.
            stayedOpen = d.isVisible();
        });
        EXPECT_EQ(result == IDOK, c.accepted) << c.typed;
        EXPECT_EQ(stayedOpen, !c.accepted) << c.typed;
        EXPECT_EQ(prompt.Questions().size(), c.accepted ? 0u : 1u) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(dialog.width, std::stoi(c.typed));
            EXPECT_EQ(dialog.autoSize, 0) << "typing a width turns Auto Size off";
        }
    }
}

TEST_F(ColWidthDlgTest, TypingOnlyClearsAutoSize)
{
    CScriptedPrompt prompt;
    CColWidthDlg dialog;
    dialog.width = 300;
    dialog.autoSize = 1;
    RunColWidthDlg<CColWidthDlg>(dialog, [&](CColWidthDlg& d) {
        EXPECT_TRUE(d.GetDlgItemAs<QCheckBox>(CColWidthDlg::IDC_AUTO_SIZE)->isChecked());
        // A half-typed number stays as typed: the edit is not rewritten.
        TypeInColWidthDlg(d, CColWidthDlg::IDC_WIDTH, "2");
        EXPECT_EQ(d.GetDlgItemText(CColWidthDlg::IDC_WIDTH), "2");
        EXPECT_FALSE(d.GetDlgItemAs<QCheckBox>(CColWidthDlg::IDC_AUTO_SIZE)->isChecked());
        TypeInColWidthDlg(d, CColWidthDlg::IDC_WIDTH, "");
        EXPECT_EQ(d.GetDlgItemText(CColWidthDlg::IDC_WIDTH), "");
    });
    // Both "2" and the empty text are outside the limits, yet typing them asks nothing; the run
    // ends by the helper's cancel, not by OK.
    EXPECT_TRUE(prompt.Questions().empty());
}

TEST_F(ColWidthDlgTest, StartValuesOutsideTheLimitsStillConfirm)
{
    // Fitted columns can be wider or narrower than the dialog allows.
    for (int32_t start : {1500, 30, 0}) {
        CScriptedPrompt prompt;
        CColWidthDlg dialog;
        dialog.width = start;
        dialog.autoSize = 1;
        // Nothing is typed, so OK meets only the start value.
        const int result = RunColWidthDlg<CColWidthDlg>(dialog, [](CColWidthDlg& d) { ClickInColWidthDlg(d, IDOK); });
        EXPECT_EQ(result, IDOK) << start;
        // 1500 comes back as the maximum, 30 and 0 as the minimum. Auto Size stays 1 below, so
        // bringing the value inside the limits does not count as typing.
        EXPECT_EQ(dialog.width, start > kColumnWidthMax ? kColumnWidthMax : kColumnWidthMin) << start;
        EXPECT_EQ(dialog.autoSize, 1) << start;
        EXPECT_TRUE(prompt.Questions().empty()) << start;
    }
}

TEST_F(ColWidthDlgTest, AutoSizeChecksTheWidth)
{
    CScriptedPrompt prompt;
    CColWidthDlg dialog;
    dialog.width = 200;
    dialog.autoSize = 0;
    const int result = RunColWidthDlg<CColWidthDlg>(dialog, [](CColWidthDlg& d) {
        // 20 is under the minimum of 100, so the click raises the one question expected below and
        // leaves the text alone. 250 then passes.
        TypeInColWidthDlg(d, CColWidthDlg::IDC_WIDTH, "20");
        ClickInColWidthDlg(d, CColWidthDlg::IDC_AUTO_SIZE);
        EXPECT_EQ(d.GetDlgItemText(CColWidthDlg::IDC_WIDTH), "20");
        TypeInColWidthDlg(d, CColWidthDlg::IDC_WIDTH, "250");
        ClickInColWidthDlg(d, CColWidthDlg::IDC_AUTO_SIZE);
        ClickInColWidthDlg(d, IDOK);
    });
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_NE(prompt.Questions()[0].text.find("100"), std::string::npos) << prompt.Questions()[0].text;
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.width, 250);
    // Typing 250 turns Auto Size off, so the 1 here comes from the second click on it.
    EXPECT_EQ(dialog.autoSize, 1);
}

TEST_F(RowHeightDlgTest, HeightsFromFortyToAThousandAreAccepted)
{
    // The height is compared as unsigned, so -5 checks that a negative entry is refused too.
    for (const ColWidthLimitCase& c : {ColWidthLimitCase{"39", false}, ColWidthLimitCase{"40", true},
                                   ColWidthLimitCase{"1000", true}, ColWidthLimitCase{"1001", false},
                                   ColWidthLimitCase{"-5", false}}) {
        CScriptedPrompt prompt;
        CRowHeightDlg dialog;
        const int result = RunColWidthDlg<CRowHeightDlg>(dialog, [&](CRowHeightDlg& d) {
            TypeInColWidthDlg(d, CRowHeightDlg::IDC_HEIGHT, c.typed);
            ClickInColWidthDlg(d, IDOK);
        });
        EXPECT_EQ(result == IDOK, c.accepted) << c.typed;
        EXPECT_EQ(prompt.Questions().size(), c.accepted ? 0u : 1u) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(dialog.height, static_cast<uint32_t>(std::stoi(c.typed)));
        }
    }
}

TEST_F(RowHeightDlgTest, FitToScreenStaysInsideTheLimits)
{
    // Pairs of the height the callback offers and the height expected: 1400 is cut to 1000, 250 is
    // kept, 12 is raised to 40.
    for (const auto& [fit, expected] : {std::pair<uint32_t, uint32_t>{1400, 1000}, {250, 250}, {12, 40}}) {
        CScriptedPrompt prompt;
        CRowHeightDlg dialog;
        dialog.height = 5000;  // clamped on opening
        dialog.fitToScreenHeight = [fit = fit] { return fit; };
        const int result = RunColWidthDlg<CRowHeightDlg>(dialog, [&](CRowHeightDlg& d) {
            // The 5000 set above already reads 1000 before any click, so the later text can only
            // come from the fit button.
            EXPECT_EQ(d.GetDlgItemText(CRowHeightDlg::IDC_HEIGHT), "1000");
            ClickInColWidthDlg(d, CRowHeightDlg::IDC_FIT_TO_SCREEN);
            EXPECT_EQ(d.GetDlgItemText(CRowHeightDlg::IDC_HEIGHT), std::to_string(expected));
            ClickInColWidthDlg(d, IDOK);
        });
        EXPECT_EQ(result, IDOK) << fit;
        EXPECT_EQ(dialog.height, expected) << fit;
        EXPECT_TRUE(prompt.Questions().empty()) << fit;
    }
}

}  // namespace
