// The "Repeat Event" sheet: the rules its pages save for the user's choices,
// and the occurrences those rules give.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "app/GridControl.h"
#include "editing/EventTimes.h"
#include "editing/RecurDlg.h"
#include "model/DateTime.h"
#include "platform/ui/MessageQueue.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "tests/editing/support/EditingFixture.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TimeUnits.h"

namespace {

// Monday 2 March 2026, 09:00 local (the tests run in one time zone).
constexpr int64_t kStart = 1772442000;

// What is left of a sheet once RunSheet has destroyed it: the modal result and the sheet's own
// changed flag, copied out after DoModal returns.
struct SheetRun {
    int result = 0;
    bool changed = false;
};

// Runs the sheet over rule with script acting on it once it is open; the
// script presses OK or Cancel itself.
SheetRun RunSheet(CRecurringInfo& rule, int64_t start, const std::function<void(CRecurDlg&)>& script,
                  bool readOnly = false)
{
    TestQtApp();
    // The day grids report their clicks through the window messages.
    CQtMessageQueue queue;
    // The queue is a local of this function, so it is installed before the sheet exists and taken
    // out again before the return; otherwise the global setting would point at a dead object.
    SetMessageQueue(&queue);
    CRecurDlg sheet;
    sheet.rule = &rule;
    sheet.start = start;
    sheet.readOnly = readOnly;
    // The timer fires once DoModal runs its event loop, so the script acts on an open sheet.
    QTimer::singleShot(0, &sheet, [&] {
        script(sheet);
        // A script that ends without closing the sheet would leave DoModal waiting forever, so the
        // sheet is cancelled for it.
        if (sheet.IsOpen() && sheet.isVisible())
            sheet.OnCancel();
    });
    SheetRun run;
    run.result = static_cast<int>(sheet.DoModal());
    run.changed = sheet.changed;
    SetMessageQueue(nullptr);
    return run;
}

// Makes the page the active tab before handing it out, as a user would have to. The reference
// belongs to the sheet and is good just while RunSheet's script runs.
CRecurPage& Page(CRecurDlg& sheet, int index)
{
    sheet.SetActivePage(index);
    return *sheet.GetRecurPage(index);
}

void ClickControl(CDialog& page, int id)
{
    // An id that is not a button is passed over silently, so a wrong id shows up later as an
    // unexpected rule and not here.
    if (auto* button = page.GetDlgItemAs<QAbstractButton>(id))
        button->click();
}

void SetNumber(CDialog& page, const std::string& text)
{
    auto* edit = page.GetDlgItemAs<QLineEdit>(IDC_RC_NUMBER);
    edit->setText(QString::fromStdString(text));
    // Setting the text from code does not send editingFinished, which Qt sends on Return or loss
    // of focus, so it is sent by hand.
    emit edit->editingFinished();
}

// A click on a day cell of a page's grid, delivered as the grid reports it.
void ClickCell(CDialog& page, int column, int row)
{
    auto* grid = page.GetDlgItemAs<CGridControl>(IDC_RC_GRID);
    // The grid knows its cells once it is laid out.
    QCoreApplication::processEvents();
    CRect cell;
    grid->GetCellRect(column, row, &cell);
    // The press lands in the middle of the cell, clear of its borders.
    grid->OnLButtonDown(POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
    // The grid's report travels as a queued message; handling it here means the page has taken the
    // click before the script's next step.
    QCoreApplication::processEvents();
}

// Starts of the first count occurrences of a one-hour event at start.
std::vector<int64_t> Occurrences(const CRecurringInfo& rule, int64_t start, size_t count)
{
    std::vector<int64_t> starts;
    int64_t from = start;
    RecurInstance next;
    // Ends early when the rule gives no further occurrence, so the result can be shorter than
    // count and a comparison with the expected list then fails.
    while (starts.size() < count &&
           rule.GetInstances(CDateTime(start), CDateTime(start + 3600), CDateTime(from),
                             CDateTime(CRecurringInfo::kNoLimit), next)) {
        starts.push_back(next.start);
        // The next search begins where this occurrence ended, which moves the loop on to the
        // following one.
        from = next.end;
    }
    return starts;
}

// Packs each start into month * 100 + day in local time, so 2 March gives (2 + 1) * 100 + 2 = 302,
// tm_mon counting from 0. The year is dropped.
std::vector<int> Days(const std::vector<int64_t>& starts)
{
    std::vector<int> days;
    for (int64_t start : starts) {
        std::tm fields{};
        CDateTime(start).ToTm(&fields);
        days.push_back((fields.tm_mon + 1) * 100 + fields.tm_mday);
    }
    return days;
}

TEST(RecurrenceSheetTest, PageChoicesSaveTheRulesTheUserExpects)
{
    struct Case {
        const char* what;
        int page;
        std::function<void(CRecurPage&)> choose;
        int64_t start;
        int16_t type;
        int32_t interval;
        uint32_t weekdays, days, weeks;
        std::vector<int> expected;  // month * 100 + day of the first occurrences
    };
    // Bit 0 of the weekday mask is Sunday, so 62 = 2 + 4 + 8 + 16 + 32 is Monday to Friday. Day n
    // of the month is bit n - 1, and week n is bit n - 1, so 31 is all five weeks. An empty
    // expected list skips the check of the occurrences.
    const Case cases[] = {
        {"daily untouched: every weekday", 1, [](CRecurPage&) {}, kStart, CRecurringInfo::daily, 0, 62, 0, 31,
         {302, 303, 304, 305, 306, 309}},
        {"every 3 days without weekends", 1,
         [](CRecurPage& p) {
             ClickControl(p, IDC_RC_DAILY_EVERY);
             SetNumber(p, "3");
             ClickControl(p, IDC_RC_EXCLUDE);
         },
         kStart, CRecurringInfo::daily, 3, 62, 0, 31, {}},
        {"weekly on Monday, Wednesday and Friday", 2,
         [](CRecurPage& p) {
             // Monday is already selected because the event starts on one. Columns 3 and 5 add
             // Wednesday and Friday: 2 + 8 + 32 = 42.
             ClickCell(p, 3, 0);
             ClickCell(p, 5, 0);
         },
         kStart, CRecurringInfo::weekly, 1, 42, 0, 31, {302, 304, 306, 309, 311}},
        {"Tuesdays of the 1st and 3rd week", 2,
         [](CRecurPage& p) {
             // The first click takes the start's Monday off and the second puts Tuesday on,
             // leaving 1 << 2 = 4.
             ClickCell(p, 1, 0);
             ClickCell(p, 2, 0);
             // Every week was checked by the change above: keep 1st and 3rd.
             ClickControl(p, IDC_RC_WEEKLY_WEEKS);
             // Clicking checked boxes clears them, so weeks 1 and 3 remain: 1 + 4 = 5. Tuesday 3
             // March is in days 1 to 7 and 17 March in days 15 to 21.
             for (int id : {IDC_RC_WEEK2, IDC_RC_WEEK4, IDC_RC_WEEK5})
                 ClickControl(p, id);
         },
         kStart, CRecurringInfo::weekly, 0, 4, 0, 5, {303, 317, 407, 421}},
        {"monthly on the 10th and 31st", 3,
         [](CRecurPage& p) {
             // Day n sits in column n % 7 and row n / 7, so day 10 is column 3, row 1 and day 31
             // is column 3, row 4. April has no 31st, and the expected 430 shows the occurrence
             // falling on its last day instead.
             ClickCell(p, 2, 0);        // deselect the start's day 2
             ClickCell(p, 10 % 7, 1);   // day 10
             ClickCell(p, 31 % 7, 4);   // day 31
         },
         kStart, CRecurringInfo::monthly, 0, 0, (1u << 9) | (1u << 30), 0, {310, 331, 410, 430, 510}},
        {"the first Monday of each month", 3,
         [](CRecurPage& p) {
             ClickControl(p, IDC_RC_ON_START);
             auto* combo = p.GetDlgItemAs<QComboBox>(IDC_RC_DATE_OR_DAY);
             combo->setCurrentIndex(1);
             // setCurrentIndex does not send activated, which Qt keeps for a choice made by the
             // user, so the page is told by hand.
             emit combo->activated(1);
         },
         kStart, CRecurringInfo::monthly, 1, 1u << 1, 1u << 1, 1u << 0, {302, 406, 504, 601}},
        {"fifth week: days 29 to 31 of months that have them", 2, [](CRecurPage&) {},
         kStart + 28 * kDay, CRecurringInfo::weekly, 1, 1u << 1, 0, 31, {330, 406, 413}},
        {"yearly", 4, [](CRecurPage&) {}, kStart, CRecurringInfo::yearly, 1, 0, 1u << 1, 31, {302}},
    };
    for (const Case& c : cases) {
        CRecurringInfo rule;
        const SheetRun run = RunSheet(rule, c.start, [&](CRecurDlg& sheet) {
            c.choose(Page(sheet, c.page));
            QCoreApplication::processEvents();
            SaveScreenshot(sheet, "recur-page" + std::to_string(c.page));
            sheet.OnOK();
        });
        EXPECT_EQ(run.result, IDOK) << c.what;
        EXPECT_TRUE(run.changed) << c.what;
        EXPECT_EQ(rule.GetType(), c.type) << c.what;
        EXPECT_EQ(rule.GetInterval(), c.interval) << c.what;
        EXPECT_EQ(rule.GetWeekdayMask(), c.weekdays) << c.what;
        // The day mask is compared for monthly and yearly rules alone, and the week mask below for
        // all but yearly ones; the cases list a value for the others that is not checked.
        if (c.type == CRecurringInfo::monthly || c.type == CRecurringInfo::yearly) {
            EXPECT_EQ(rule.GetDayOfMonthMask(), c.days) << c.what;
        }
        if (c.type != CRecurringInfo::yearly) {
            // The mask with 31 keeps the five week bits and ignores whatever else the field holds.
            EXPECT_EQ(rule.GetWeekOfMonthMask() & 31u, c.weeks) << c.what;
        }
        // The default stop a year on (five for yearly).
        EXPECT_EQ(DayOf(rule.GetUntil()), DayOf(DefaultRecurrenceStop(c.type, c.start))) << c.what;
        if (!c.expected.empty()) {
            EXPECT_EQ(Days(Occurrences(rule, c.start, c.expected.size())), c.expected) << c.what;
        }
    }
}

// The weeks come from the settings file: a count whose days pass 32 bits
// must not wrap to a stop before the plain one-year stop.
TEST(RecurrenceSheetTest, AHugeWeeksSettingDoesNotWrapTheDefaultStop)
{
    const int32_t saved = OptionsDwordSettings.Read(idxRecurWeeklyWeeks);
    // Zero weeks gives the plain one-year stop that the huge count is measured against.
    OptionsDwordSettings.Write(idxRecurWeeklyWeeks, 0);
    const int64_t oneYear = DefaultRecurrenceStop(CRecurringInfo::weekly, kStart);
    ASSERT_GT(oneYear, kStart);
    OptionsDwordSettings.Write(idxRecurWeeklyWeeks, 613566756);  // 7 x that is 2^32 - 4
    // Cut to 32 signed bits, the product would read as -4 days and put the stop before the start.
    // The check asks for no exact stop, just one no earlier than the plain one.
    EXPECT_GE(DefaultRecurrenceStop(CRecurringInfo::weekly, kStart), oneYear);
    OptionsDwordSettings.Write(idxRecurWeeklyWeeks, saved);
}

TEST(RecurrenceSheetTest, UntouchedOrUnchangedSheetsCancel)
{
    CRecurringInfo rule;
    // OK on a sheet nobody touched answers IDCANCEL, so the caller sees no change and the rule
    // stays at none.
    EXPECT_EQ(RunSheet(rule, kStart, [](CRecurDlg& sheet) { sheet.OnOK(); }).result, IDCANCEL);
    EXPECT_EQ(rule.GetType(), CRecurringInfo::none);

    // A daily rule opens on its tab; OK without a change cancels, Don't
    // Repeat turns it off.
    rule.SetType(CRecurringInfo::daily);
    rule.SetInterval(2);
    rule.SetUntil(kStart + 30 * kDay);
    EXPECT_EQ(RunSheet(rule, kStart,
                       [](CRecurDlg& sheet) {
                           EXPECT_EQ(sheet.GetActiveIndex(), 1);
                           EXPECT_EQ(sheet.GetRecurPage(1)->GetDlgItemText(IDC_RC_NUMBER), "2");
                           sheet.OnOK();
                       })
                  .result,
              IDCANCEL);
    // Moving to page 0 counts as a change by itself, so this OK is accepted and the caller's rule
    // goes back to none.
    EXPECT_EQ(RunSheet(rule, kStart,
                       [](CRecurDlg& sheet) {
                           sheet.SetActivePage(0);
                           sheet.OnOK();
                       })
                  .result,
              IDOK);
    EXPECT_EQ(rule.GetType(), CRecurringInfo::none);
}

// Each case makes a choice that the sheet refuses with one message. OK must leave the sheet open,
// and the cancel after it must leave the caller's rule untouched.
TEST(RecurrenceSheetTest, RefusedRulesKeepTheSheetOpenAndTheCallersRule)
{
    struct Case {
        const char* what;
        int page;
        int64_t start;
        std::function<void(CRecurPage&)> choose;
        uint32_t message;
    };
    // Sunday 1 March 2026, a start that falls on a weekend and so clashes with the choice to
    // exclude weekends.
    const int64_t sunday = kStart - kDay;
    const Case cases[] = {
        {"every other day without weekends from a Sunday", 1, sunday,
         [](CRecurPage& p) {
             ClickControl(p, IDC_RC_DAILY_OTHER);
             ClickControl(p, IDC_RC_EXCLUDE);
         },
         177},
        {"weekly without a day", 2, kStart, [](CRecurPage& p) { ClickCell(p, 1, 0); }, 178},
        {"weekly on weeks without a week", 2, kStart,
         [](CRecurPage& p) {
             ClickControl(p, IDC_RC_WEEKLY_WEEKS);
             // Week 1, the start's own week, is the one checked at first, so this click leaves no
             // week at all.
             ClickControl(p, IDC_RC_WEEK1);
         },
         178},
        {"monthly without a date", 3, kStart, [](CRecurPage& p) { ClickCell(p, 2, 0); }, 179},
        {"monthly without weekends from a Sunday", 3, sunday, [](CRecurPage& p) { ClickControl(p, IDC_RC_EXCLUDE); },
         388},
        {"yearly without weekends from a Sunday", 4, sunday, [](CRecurPage& p) { ClickControl(p, IDC_RC_EXCLUDE); },
         389},
    };
    for (const Case& c : cases) {
        CScriptedPrompt prompt;
        CRecurringInfo rule;
        // A recognisable stop: finding it unchanged afterwards shows that the refused OK wrote
        // nothing into the caller's rule.
        rule.SetUntil(12345);
        bool stayed = false;
        const SheetRun run = RunSheet(rule, c.start, [&](CRecurDlg& sheet) {
            c.choose(Page(sheet, c.page));
            sheet.OnOK();
            // Read before OnCancel, which closes the sheet and would make the answer false in
            // every case.
            stayed = sheet.IsOpen();
            sheet.OnCancel();
        });
        EXPECT_TRUE(stayed) << c.what;
        EXPECT_EQ(run.result, IDCANCEL) << c.what;
        // Asserted, not just expected, because the next line reads the first question.
        ASSERT_EQ(prompt.Questions().size(), 1u) << c.what;
        EXPECT_EQ(prompt.Questions()[0].text, LoadStringResource(c.message)) << c.what;
        EXPECT_EQ(rule.GetType(), CRecurringInfo::none) << c.what;
        EXPECT_EQ(rule.GetUntil(), 12345) << c.what;
    }
}

// Days 10 and 13 lie three apart and still allow weekends to be excluded. Adding 12 brings dates
// within one and two days of each other, and the box is then both cleared and disabled, without a
// message.
TEST(RecurrenceSheetTest, CloseMonthlyDatesCantExcludeWeekends)
{
    CScriptedPrompt prompt;
    CRecurringInfo rule;
    RunSheet(rule, kStart, [](CRecurDlg& sheet) {
        CRecurPage& page = Page(sheet, 3);
        auto* exclude = page.GetDlgItemAs<QCheckBox>(IDC_RC_EXCLUDE);
        ClickCell(page, 2, 0);  // day 2 off
        ClickControl(page, IDC_RC_EXCLUDE);
        ClickCell(page, 10 % 7, 1);
        ClickCell(page, 13 % 7, 1);
        EXPECT_TRUE(exclude->isEnabled());
        EXPECT_TRUE(exclude->isChecked());
        ClickCell(page, 12 % 7, 1);
        // Days 10, 12 and 13 are bits 9, 11 and 12; bit 1 is gone because the start's day 2 was
        // clicked off first.
        EXPECT_EQ(page.rule.GetDayOfMonthMask(), (1u << 9) | (1u << 11) | (1u << 12));
        EXPECT_FALSE(exclude->isEnabled());
        EXPECT_FALSE(exclude->isChecked());
    });
    EXPECT_TRUE(prompt.Questions().empty());
}

TEST(RecurrenceSheetTest, ReadOnlySheetShowsTheRuleAndCantSwitchTabs)
{
    CRecurringInfo rule;
    rule.SetType(CRecurringInfo::weekly);
    rule.SetWeekdayMask(1u << 1);
    rule.SetInterval(1);
    rule.SetUntil(kStart + 60 * kDay);
    const SheetRun run = RunSheet(
        rule, kStart,
        [](CRecurDlg& sheet) {
            EXPECT_EQ(sheet.GetActiveIndex(), 2);
            // Switching to another page can itself change the rule, as choosing page 0 does, so
            // the tab bar is locked along with the page's controls.
            EXPECT_FALSE(sheet.findChild<QTabWidget*>()->tabBar()->isEnabled());
            CRecurPage& page = *sheet.GetRecurPage(2);
            for (int id : {IDC_RC_GRID, IDC_RC_WEEKLY_EVERY, IDC_RC_NUMBER, IDC_RC_STOP})
                EXPECT_FALSE(page.GetDlgItem(id)->isEnabled()) << id;
            sheet.OnOK();
        },
        true);
    // OK on a read-only sheet answers IDCANCEL, so a caller has no change to save.
    EXPECT_EQ(run.result, IDCANCEL);
}

}  // namespace
