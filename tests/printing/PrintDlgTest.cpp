// The print sheet driven through its controls by id, prompts answered by a
// script: the range check, the format rules of Validate, what each format
// enables, which page stores on Print and Preview, Page Setup, and the two
// option pages with the Print Headers dialog.
#include "printing/PrintDlg.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cache/QuendraDoc.h"
#include "model/CustomField.h"
#include "model/DateTime.h"
#include "platform/Locale.h"
#include "platform/ui/DateTimeCtrl.h"
#include "printing/PrintHeadersDlg.h"
#include "res/StringTable.h"
#include "tests/printing/RecordingPrintShell.h"
#include "tests/support/FakeQuendra.h"
#include "tests/support/MockScheduleServer.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TimeTyping.h"
#include "tests/support/TypingEnds.h"
#include "views/framework/ViewDoc.h"
#include "views/framework/ViewOptionsPage.h"

namespace {

using ::testing::_;
using ::testing::Invoke;

// Local midnights of March 2021: Sunday the 7th to Saturday the 13th.
constexpr int64_t kPrintDlgDay = 86400;
// The value is 00:00 UTC of 1 March 2021, which is local midnight where the zone is UTC.
// TypedDatesAreTaken pins other zones and therefore builds its dates with MakeLocalSeconds.
constexpr int64_t kPrintDlgMarch1 = 1614556800;  // Monday
// Day 1 is the constant itself and day 7 adds six days of 86400 seconds, which gives Sunday the
// 7th. The fixed day length takes no account of clock changes.
int64_t PrintDlgMarch(int day)
{
    return kPrintDlgMarch1 + (day - 1) * kPrintDlgDay;
}

class PrintDlgTest : public ::testing::Test {
protected:
    // The starting range is valid for a Daily report: one day, 8:00 to 17:00. A test then changes
    // just the part it is about, and a refusal can't come from anything else.
    PrintDlgTest()
    {
        TestQtApp();
        settings.StartDate = CDateTime(PrintDlgMarch(7));
        settings.EndDate = CDateTime(PrintDlgMarch(7));
        settings.StartTime = 8 * 3600;
        settings.EndTime = 17 * 3600;
    }
    // The font chooser is shared by the whole process. One left installed would answer for the
    // next test that clicks the font button.
    ~PrintDlgTest() override { SetViewOptionsFontChooser({}); }

    // Runs the sheet with script acting on it once it shows; whatever the
    // script leaves open is cancelled. The sheet's result.
    intptr_t Run(const std::function<void(CPrintDlg&)>& script, bool foundList = false, int firstPage = 0)
    {
        // A sheet without a document is one for a found list. The first page is an index: 0 is the
        // format page, 1 Event Info and 2 Options. The sheet works on the fixture's names and
        // settings directly, so tests read its results there.
        CPrintDlg dialog(names, settings, foundList ? nullptr : &document, LoadStringResource(13), nullptr, firstPage);
        // Queued before DoModal, so it fires inside the modal loop, with the sheet open. The
        // references it captures stay valid because DoModal blocks until the sheet has closed.
        QTimer::singleShot(0, [&] {
            script(dialog);
            // A refused Print or Preview leaves the sheet open, and without this the modal loop
            // would never end. It also means that a result of IDCANCEL after a click on Print
            // stands for a refusal.
            if (dialog.IsOpen() && dialog.isVisible())
                dialog.OnCancel();
        });
        return dialog.DoModal();
    }

    static QComboBox* Combo(CPropertyPage& page, int id) { return page.GetDlgItemAs<QComboBox>(id); }
    static QCheckBox* Check(CPropertyPage& page, int id) { return page.GetDlgItemAs<QCheckBox>(id); }
    static void Click(CDialog& dialog, int id) { dialog.GetDlgItemAs<QAbstractButton>(id)->click(); }
    static void ShowPage(CPrintDlg& dialog, int index) { dialog.findChild<QTabWidget*>()->setCurrentIndex(index); }

    // The order of these members matters. The server takes the address of this document and the
    // app takes that of the server, so each is built after what it points to and destroyed before
    // it.
    CQuendraDocImpl serviceDocument;
    ::testing::NiceMock<CMockScheduleServer> server{&serviceDocument};
    CFakeQuendra app{&server};
    CScriptedPrompt prompt;
    CRecordingPrintShell shell;
    CPrintSettings settings;
    CNamesList names;
    CViewDoc document;
};

// --- the range check -----------------------------------------------------------

TEST(PrintRangeCheck, TimesMustMakeAWindowUnlessTheFormatPrintsWholeDays)
{
    // For formats that show times, the times must make a window within a day, not just over the
    // whole range: the 7th at 17:00 to the 9th at 8:00 is refused, although its end is later. An
    // end of 00:00 counts as 24:00 of the day before, so the 7th to the 8th at 00:00 is one full
    // day, while 00:00 to 00:00 on the 7th is empty. Of the Planner lengths tried here, 17 ignores
    // the times; 4 and 16 do not.
    struct Case {
        const char* name;
        int32_t kind;
        int32_t length;
        int64_t startDate, endDate;
        int32_t startTime, endTime;
        bool valid;
    } cases[] = {
        {"daily 9 to 9", kPrintDaily, 4, PrintDlgMarch(7), PrintDlgMarch(7), 9 * 3600, 9 * 3600, false},
        {"monthly 9 to 9", kPrintMonthly, 4, PrintDlgMarch(7), PrintDlgMarch(7), 9 * 3600, 9 * 3600, true},
        {"daily 8 to 17", kPrintDaily, 4, PrintDlgMarch(7), PrintDlgMarch(7), 8 * 3600, 17 * 3600, true},
        {"end before start", kPrintDaily, 4, PrintDlgMarch(8), PrintDlgMarch(7), 8 * 3600, 17 * 3600, false},
        {"monthly end before start", kPrintMonthly, 4, PrintDlgMarch(8), PrintDlgMarch(7), 0, 0, false},
        {"planner month 9 to 9", kPrintPlanner, 17, PrintDlgMarch(1), PrintDlgMarch(1), 9 * 3600, 9 * 3600, true},
        {"planner 5 days 9 to 9", kPrintPlanner, 4, PrintDlgMarch(1), PrintDlgMarch(1), 9 * 3600, 9 * 3600, false},
        {"planner full week M-Su 9 to 9", kPrintPlanner, 16, PrintDlgMarch(1), PrintDlgMarch(1), 9 * 3600, 9 * 3600, false},
        // A day view shown to 24:00 ends at 00:00 of the next day.
        {"day to 24:00", kPrintDaily, 4, PrintDlgMarch(7), PrintDlgMarch(8), 0, 0, true},
        {"8:00 to 24:00", kPrintWeekly, 4, PrintDlgMarch(7), PrintDlgMarch(8), 8 * 3600, 0, true},
        {"00:00 to 00:00 one day", kPrintDaily, 4, PrintDlgMarch(7), PrintDlgMarch(7), 0, 0, false},
        {"detail list 17 to 8", kPrintDetailList, 4, PrintDlgMarch(7), PrintDlgMarch(9), 17 * 3600, 8 * 3600, false},
        // Hidden times never refuse: a whole-day format ending on its start
        // day with an end of 00:00 prints that day.
        {"monthly one day, hidden 00:00 end", kPrintMonthly, 4, PrintDlgMarch(7), PrintDlgMarch(7), 0, 0, true},
        {"planner month, hidden 00:00 end", kPrintPlanner, 17, PrintDlgMarch(1), PrintDlgMarch(1), 0, 0, true},
        // The Planner's end date is not the user's: its length sets the end.
        {"planner end date before start", kPrintPlanner, 4, PrintDlgMarch(8), PrintDlgMarch(7), 8 * 3600, 17 * 3600, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPrintRangeValid(c.kind, c.length, CDateTime(c.startDate), CDateTime(c.endDate), c.startTime,
                                    c.endTime),
                  c.valid)
            << c.name;
}

// Both buttons go through the same range check, and each refusal shows one message. Monthly prints
// whole days, so with the same 9:00 to 9:00 it goes through and the count of questions stays at
// two.
TEST_F(PrintDlgTest, AnEmptyTimeWindowIsRefusedForPrintAndPreviewButNotForMonthly)
{
    settings.StartTime = settings.EndTime = 9 * 3600;
    EXPECT_EQ(Run([](CPrintDlg& dialog) { Click(dialog, IDOK); }), IDCANCEL);
    EXPECT_EQ(Run([](CPrintDlg& dialog) { Click(dialog, IDPREVIEW); }), IDCANCEL);
    ASSERT_EQ(prompt.Questions().size(), 2u);
    EXPECT_EQ(prompt.Questions()[0].text, LoadStringResource(32));

    settings.ReportKind = kPrintMonthly;
    EXPECT_EQ(Run([](CPrintDlg& dialog) { Click(dialog, IDOK); }), IDPRINT);
    EXPECT_EQ(prompt.Questions().size(), 2u);
}

// Changing the tab runs the range check too, so the sheet stays on page 0. The index starts at -1
// to show that the script really ran and read it.
TEST_F(PrintDlgTest, TheFormatPageCannotBeLeftWithABadRange)
{
    settings.StartTime = settings.EndTime = 9 * 3600;
    int active = -1;
    Run([&](CPrintDlg& dialog) {
        ShowPage(dialog, 1);
        active = dialog.GetActiveIndex();
    });
    EXPECT_EQ(active, 0);
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, LoadStringResource(32));
}

// --- Validate -----------------------------------------------------------------

TEST_F(PrintDlgTest, TheWeeklyPlannersAndThePlannerCheckTheirDays)
{
    // The days are days of March 2021, where the 7th and 14th are Sundays and the 1st and 8th
    // Mondays. For Weekly, size 4 must run from Sunday to Saturday, with one message for a wrong
    // start and another for a wrong end. Size 3 refuses a lone weekend day when weekends are left
    // out, while size 0 takes the same Saturday. The Planner looks at the start day alone, and its
    // rule depends on the length. The refusal is the string id of the message.
    struct Case {
        const char* name;
        int32_t kind, pageSize, length;
        int startDay, endDay;
        int32_t includeWeekends;
        uint32_t refusal;  // 0: passes
    } cases[] = {
        {"two page Sunday to Saturday", kPrintWeekly, 4, 4, 7, 13, 1, 0},
        {"two page ends Friday", kPrintWeekly, 4, 4, 7, 12, 1, 33304},
        {"two page starts Monday", kPrintWeekly, 4, 4, 8, 13, 1, 33303},
        {"columnar Saturday, no weekends", kPrintWeekly, 3, 4, 13, 13, 0, 256},
        {"columnar Sunday, no weekends", kPrintWeekly, 3, 4, 7, 7, 0, 256},
        {"columnar Saturday, weekends", kPrintWeekly, 3, 4, 13, 13, 1, 0},
        {"columnar Friday, no weekends", kPrintWeekly, 3, 4, 12, 12, 0, 0},
        {"full page Saturday, no weekends", kPrintWeekly, 0, 4, 13, 13, 0, 0},
        {"planner month on the 2nd", kPrintPlanner, 0, 17, 2, 2, 1, 286},
        {"planner month on the 1st", kPrintPlanner, 0, 17, 1, 1, 1, 0},
        {"weekdays on a Tuesday", kPrintPlanner, 0, 14, 2, 2, 1, 305},
        {"full week M-Su on a Sunday", kPrintPlanner, 0, 16, 7, 7, 1, 305},
        {"full week M-Su on a Monday", kPrintPlanner, 0, 16, 8, 8, 1, 0},
        {"full week Su-Sa on a Monday", kPrintPlanner, 0, 15, 8, 8, 1, 306},
        {"full week Su-Sa on a Sunday", kPrintPlanner, 0, 15, 7, 7, 1, 0},
        {"planner 5 days any day", kPrintPlanner, 0, 4, 3, 3, 1, 0},
    };
    for (const Case& c : cases) {
        // The same settings serve every row and the sheet writes to them, so each row sets all the
        // fields its checks depend on.
        settings.ReportKind = c.kind;
        settings.PageSize = c.pageSize;
        settings.Length = c.length;
        settings.StartDate = CDateTime(PrintDlgMarch(c.startDay));
        settings.EndDate = CDateTime(PrintDlgMarch(c.endDay));
        settings.IncludeWeekends = c.includeWeekends;
        // The prompt keeps its questions over all rows, so each row compares with the count it
        // began with.
        const size_t asked = prompt.Questions().size();
        const intptr_t result = Run([](CPrintDlg& dialog) { Click(dialog, IDOK); });
        if (c.refusal == 0) {
            EXPECT_EQ(result, IDPRINT) << c.name;
            EXPECT_EQ(prompt.Questions().size(), asked) << c.name;
        } else {
            EXPECT_EQ(result, IDCANCEL) << c.name;
            ASSERT_EQ(prompt.Questions().size(), asked + 1) << c.name;
            EXPECT_EQ(prompt.Questions().back().text, LoadStringResource(c.refusal)) << c.name;
            // The style also carries the buttons, so the icon is compared under its mask.
            EXPECT_EQ(prompt.Questions().back().style & MB_ICONMASK, MB_ICONEXCLAMATION) << c.name;
        }
    }
}

// A typed range of centuries would have the report hold every day of it
// (minutes and gigabytes for one event that goes on for years): the sheet
// refuses a range longer than ten years, in every format, for Print and
// Preview alike. A found list prints its own events whatever the dates.
TEST_F(PrintDlgTest, ARangeLongerThanTenYearsIsRefused)
{
    constexpr int64_t kYear100 = -59011459200;   // 1 January 100
    constexpr int64_t kLastDay = 253402214400;   // 31 December 9999
    // Ten years are 3650 days plus the leap days of 2024 and 2028, which makes 3652. This last day
    // is still accepted and the one after it is not.
    const int64_t tenYearsOn = PrintDlgMarch(7) + 3652 * kPrintDlgDay;  // 7 March 2031
    // An end time of 0 moves the limit by a day, because midnight closes the day before. An end on
    // 8 March 2031 is refused at 17:00 but accepted at 00:00, where the last printed day is the
    // 7th. With midnight, the first refused end date is the 9th.
    struct Case {
        const char* name;
        int32_t kind;
        int64_t startDate, endDate;
        int32_t endTime;
        bool foundList;
        bool refused;
    } cases[] = {
        {"daily of the whole calendar", kPrintDaily, kYear100, kLastDay, 17 * 3600, false, true},
        {"weekly of the whole calendar", kPrintWeekly, kYear100, kLastDay, 17 * 3600, false, true},
        {"monthly of the whole calendar", kPrintMonthly, kYear100, kLastDay, 17 * 3600, false, true},
        {"detail list of the whole calendar", kPrintDetailList, kYear100, kLastDay, 17 * 3600, false, true},
        {"daily of ten years", kPrintDaily, PrintDlgMarch(7), tenYearsOn, 17 * 3600, false, false},
        {"monthly of ten years and a day", kPrintMonthly, PrintDlgMarch(7), tenYearsOn + kPrintDlgDay, 17 * 3600,
         false, true},
        // To 12:00 AM of the day after the last: ten years.
        {"daily to midnight after ten years", kPrintDaily, PrintDlgMarch(7), tenYearsOn + kPrintDlgDay, 0, false,
         false},
        {"daily of ten years and a day to midnight", kPrintDaily, PrintDlgMarch(7), tenYearsOn + 2 * kPrintDlgDay, 0,
         false, true},
        // The Planner's length sets its end.
        {"planner from the year 100", kPrintPlanner, kYear100, kLastDay, 17 * 3600, false, false},
        {"found list of the whole calendar", kPrintDetailList, kYear100, kLastDay, 17 * 3600, true, false},
    };
    for (const Case& c : cases) {
        // The cast gives both elements the same type, which a braced list in a range loop needs.
        for (const int button : {IDOK, static_cast<int>(IDPREVIEW)}) {
            settings.ReportKind = c.kind;
            // Page size 0 and length 4 have no rule about the day of the week. The weekly and
            // Planner rows can therefore be refused for the length of the range and for nothing
            // else.
            settings.PageSize = 0;
            settings.Length = 4;
            settings.StartDate = CDateTime(c.startDate);
            settings.EndDate = CDateTime(c.endDate);
            settings.StartTime = 8 * 3600;
            settings.EndTime = c.endTime;
            const size_t asked = prompt.Questions().size();
            const intptr_t result = Run([button](CPrintDlg& dialog) { Click(dialog, button); }, c.foundList);
            if (!c.refused) {
                EXPECT_EQ(result, button == IDOK ? IDPRINT : IDPREVIEW) << c.name;
                EXPECT_EQ(prompt.Questions().size(), asked) << c.name;
                continue;
            }
            EXPECT_EQ(result, IDCANCEL) << c.name;
            ASSERT_EQ(prompt.Questions().size(), asked + 1) << c.name;
            EXPECT_EQ(prompt.Questions().back().text, LoadStringResource(33306)) << c.name;
            EXPECT_EQ(prompt.Questions().back().style & MB_ICONMASK, MB_ICONEXCLAMATION) << c.name;
        }
    }
}

// --- Detail List warning -------------------------------------------------------

TEST_F(PrintDlgTest, ManyDetailListColumnsInPortraitAskBeforePrinting)
{
    // The question depends on three things together: ten or more columns, portrait, and Print
    // rather than Preview. The runs below change one of them at a time.
    settings.ReportKind = kPrintDetailList;
    // Start time, names, label, scheduled by, contacts by default (5), then
    // duration, agenda, keyword and custom fields (2): ten.
    settings.ShowDuration = settings.PrintAgenda = settings.ShowKeyword = settings.ShowCustomFields = 1;
    // Checks the starting point first. If the default columns changed, the runs below would no
    // longer sit on the border between nine and ten.
    ASSERT_EQ(CountDetailListColumns(settings), 10);

    prompt.onQuestion = nullptr;
    // This second script takes over the questions for the rest of the test and answers No to the
    // first and Yes to the second. The counts below are therefore read from it and not from the
    // fixture's prompt.
    CScriptedPrompt answers({IDNO, IDYES});
    // No keeps the sheet open, which Run then cancels. The same click answered with Yes goes on to
    // print.
    EXPECT_EQ(Run([](CPrintDlg& dialog) { Click(dialog, IDOK); }), IDCANCEL);
    EXPECT_EQ(Run([](CPrintDlg& dialog) { Click(dialog, IDOK); }), IDPRINT);
    ASSERT_EQ(answers.Questions().size(), 2u);
    EXPECT_EQ(answers.Questions()[0].text, LoadStringResource(251));
    EXPECT_EQ(answers.Questions()[0].caption, "Detail Print Warning");
    EXPECT_EQ(answers.Questions()[0].style & MB_TYPEMASK, MB_YESNO);
    // Preview never asks, nor does landscape.
    EXPECT_EQ(Run([](CPrintDlg& dialog) { Click(dialog, IDPREVIEW); }), IDPREVIEW);
    // Orientation 2 is landscape and 1 is portrait. The ten columns are unchanged here, so the
    // missing question is due to the orientation.
    settings.Orientation = 2;
    EXPECT_EQ(Run([](CPrintDlg& dialog) { Click(dialog, IDOK); }), IDPRINT);
    EXPECT_EQ(answers.Questions().size(), 2u);
    // Nine columns print without a question.
    settings.Orientation = 1;
    settings.ShowKeyword = 0;
    EXPECT_EQ(Run([](CPrintDlg& dialog) { Click(dialog, IDOK); }), IDPRINT);
    EXPECT_EQ(answers.Questions().size(), 2u);
}

// --- the controls each format enables ------------------------------------------

TEST_F(PrintDlgTest, EachFormatEnablesItsControls)
{
    // What the format page shows after a format is chosen. The Planner hides the size list and
    // shows the length list in its place. The hidden list still counts as enabled there, which is
    // why shown and enabled are separate fields.
    struct State {
        bool sizeShown, sizeEnabled, lengthShown, incrementEnabled, groupEnabled, endDateEnabled, perPageEnabled,
            timesEnabled;
        int sizeCount;
    };
    struct Case {
        int32_t kind;
        State expected;
    } cases[] = {
        {kPrintDaily, {true, true, false, true, false, true, true, true, 3}},
        {kPrintWeekly, {true, true, false, false, false, true, false, true, 5}},
        {kPrintMonthly, {true, true, false, false, false, true, false, false, 3}},
        {kPrintPlanner, {false, true, true, true, false, false, true, true, 3}},
        {kPrintDetailList, {true, false, false, false, true, true, false, true, 3}},
    };
    for (const Case& c : cases) {
        State seen{};
        Run([&](CPrintDlg& dialog) {
            CPrintFormatPage& page = dialog.FormatPage();
            // The index in the list is the report kind itself. Setting an index that is already
            // current sends no change, so in such a row the state checked is the one the page set
            // up when it opened.
            Combo(page, IDC_PF_FORMAT)->setCurrentIndex(c.kind);
            auto enabled = [&](int id) { return page.GetDlgItem(id)->isEnabled(); };
            // isVisibleTo asks whether the control would show if the page did, so the answer
            // doesn't depend on the window's own state. Both time pickers have to be enabled for
            // the times to count as enabled.
            seen = {page.GetDlgItem(IDC_PF_SIZE)->isVisibleTo(&page), enabled(IDC_PF_SIZE),
                    page.GetDlgItem(IDC_PF_LENGTH)->isVisibleTo(&page), enabled(IDC_PF_INCREMENT),
                    enabled(IDC_PF_GROUP), enabled(IDC_PF_END_DATE), enabled(IDC_PF_NAMES_PER_PAGE),
                    enabled(IDC_PF_START_TIME) && enabled(IDC_PF_END_TIME), Combo(page, IDC_PF_SIZE)->count()};
            // Each label must come and go with its list, or the page would show a caption beside
            // the wrong control.
            EXPECT_EQ(page.GetDlgItem(IDC_PF_SIZE_LABEL)->isVisibleTo(&page), seen.sizeShown) << c.kind;
            EXPECT_EQ(page.GetDlgItem(IDC_PF_LENGTH_LABEL)->isVisibleTo(&page), seen.lengthShown) << c.kind;
        });
        const State& e = c.expected;
        EXPECT_EQ(seen.sizeShown, e.sizeShown) << c.kind;
        EXPECT_EQ(seen.sizeEnabled, e.sizeEnabled) << c.kind;
        EXPECT_EQ(seen.lengthShown, e.lengthShown) << c.kind;
        EXPECT_EQ(seen.incrementEnabled, e.incrementEnabled) << c.kind;
        EXPECT_EQ(seen.groupEnabled, e.groupEnabled) << c.kind;
        EXPECT_EQ(seen.endDateEnabled, e.endDateEnabled) << c.kind;
        EXPECT_EQ(seen.perPageEnabled, e.perPageEnabled) << c.kind;
        EXPECT_EQ(seen.timesEnabled, e.timesEnabled) << c.kind;
        EXPECT_EQ(seen.sizeCount, e.sizeCount) << c.kind;
    }
}

// The sheet opens on a month, length 17, where the times have no meaning and are disabled.
// Choosing length 4 brings the times and the increment back at once, without reopening the sheet.
TEST_F(PrintDlgTest, PlannerWholeDayLengthsDisableTheTimesAndIncrement)
{
    settings.ReportKind = kPrintPlanner;
    settings.Length = 17;
    settings.StartDate = settings.EndDate = CDateTime(PrintDlgMarch(1));
    // Each flag starts as the opposite of what is expected, so a script that never ran would fail
    // the checks.
    bool timesAtStart = true, timesAfter = false, incrementAfter = false;
    Run([&](CPrintDlg& dialog) {
        CPrintFormatPage& page = dialog.FormatPage();
        timesAtStart = page.GetDlgItem(IDC_PF_START_TIME)->isEnabled();
        Combo(page, IDC_PF_LENGTH)->setCurrentIndex(4);
        timesAfter = page.GetDlgItem(IDC_PF_START_TIME)->isEnabled() && page.GetDlgItem(IDC_PF_END_TIME)->isEnabled();
        incrementAfter = page.GetDlgItem(IDC_PF_INCREMENT)->isEnabled();
    });
    EXPECT_FALSE(timesAtStart);
    EXPECT_TRUE(timesAfter);
    EXPECT_TRUE(incrementAfter);
    // Run ended this sheet with Cancel, so the new length reached the settings without Print being
    // pressed. The format page puts its choices into the settings it was given, and a caller that
    // wants to undo them has to pass a copy.
    EXPECT_EQ(settings.Length, 4);
}

// The switch to Daily sets the size to Full Page and stores that as 0. Going back to Weekly reads
// the stored size again and so finds 0, not the 1 the sheet was opened with.
TEST_F(PrintDlgTest, WeeklySizeComesBackFromTheSettingsAfterDaily)
{
    settings.ReportKind = kPrintWeekly;
    settings.PageSize = 1;  // 5.5x8.5 Planner
    std::string first, daily, back;
    Run([&](CPrintDlg& dialog) {
        CPrintFormatPage& page = dialog.FormatPage();
        first = Combo(page, IDC_PF_SIZE)->currentText().toStdString();
        Combo(page, IDC_PF_FORMAT)->setCurrentIndex(kPrintDaily);
        daily = Combo(page, IDC_PF_SIZE)->currentText().toStdString();
        Combo(page, IDC_PF_FORMAT)->setCurrentIndex(kPrintWeekly);
        back = Combo(page, IDC_PF_SIZE)->currentText().toStdString();
    });
    EXPECT_EQ(first, "5.5x8.5 Planner");
    EXPECT_EQ(daily, "Full Page");
    EXPECT_EQ(back, "Full Page");
    EXPECT_EQ(settings.PageSize, 0);
}

// Opening the sheet and changing the format treat the size differently. Opening must show the
// stored size, and Print must write the same 1 back. A change of format starts at Full Page,
// because the sizes on offer depend on the format.
TEST_F(PrintDlgTest, DailyAndMonthlyShowTheirStoredSizeWhenTheSheetOpens)
{
    for (int32_t kind : {kPrintDaily, kPrintMonthly}) {
        SCOPED_TRACE(kind);
        settings.ReportKind = kind;
        settings.PageSize = 1;  // 5.5x8.5
        std::string shown, switched;
        Run([&](CPrintDlg& dialog) {
            shown = Combo(dialog.FormatPage(), IDC_PF_SIZE)->currentText().toStdString();
            Click(dialog, IDOK);
        });
        EXPECT_EQ(shown, LoadStringResource(218));
        EXPECT_EQ(settings.PageSize, 1);
        // Switching the format still starts at Full Page.
        Run([&](CPrintDlg& dialog) {
            CPrintFormatPage& page = dialog.FormatPage();
            Combo(page, IDC_PF_FORMAT)->setCurrentIndex(kind == kPrintDaily ? kPrintMonthly : kPrintDaily);
            switched = Combo(page, IDC_PF_SIZE)->currentText().toStdString();
        });
        EXPECT_EQ(switched, "Full Page");
    }
}

// The Planner has a length instead of a size, so passing through it must not reset the size as a
// switch to Daily does. Weekly size 4 is still stored afterwards, next to the length of 2 chosen
// in between.
TEST_F(PrintDlgTest, ThePlannerLeavesThePageSizeAlone)
{
    settings.ReportKind = kPrintWeekly;
    settings.PageSize = 4;
    Run([&](CPrintDlg& dialog) {
        Combo(dialog.FormatPage(), IDC_PF_FORMAT)->setCurrentIndex(kPrintPlanner);
        Combo(dialog.FormatPage(), IDC_PF_LENGTH)->setCurrentIndex(2);
        Combo(dialog.FormatPage(), IDC_PF_FORMAT)->setCurrentIndex(kPrintWeekly);
    });
    EXPECT_EQ(settings.PageSize, 4);
    EXPECT_EQ(settings.Length, 2);
}

// The events of a found list are fixed, so the choices that would select other events are disabled
// and a text says why. The first six entries are those controls in the order of the list; the
// seventh is the portrait button, which stays usable.
TEST_F(PrintDlgTest, AFoundListDisablesFormatNamesAndPickers)
{
    std::vector<bool> enabled;
    std::string text;
    Run(
        [&](CPrintDlg& dialog) {
            CPrintFormatPage& page = dialog.FormatPage();
            for (int id : {IDC_PF_FORMAT, IDC_PF_NAMES, IDC_PF_START_DATE, IDC_PF_END_DATE, IDC_PF_START_TIME,
                           IDC_PF_END_TIME})
                enabled.push_back(page.GetDlgItem(id)->isEnabled());
            text = page.GetDlgItemText(IDC_PF_TEXT);
            // Grouping stays a choice.
            enabled.push_back(page.GetDlgItem(IDC_PF_PORTRAIT)->isEnabled());
        },
        true);
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false, false, false, true}));
    EXPECT_EQ(text, LoadStringResource(267));
}

// Changing the format narrows the times to the hours of the view that matches the new format.
// Daily has 9:00 to 18:00, so a start of 6:00 becomes 9:00, and an end of 0, which means 24:00,
// becomes 18:00. Weekly has 7:00 to 20:00, and 10:00 to 19:00 already lies inside it, so nothing
// moves.
TEST_F(PrintDlgTest, FormatChangeClampsTimesToTheActiveViewsHours)
{
    CViewDoc active;
    active.Data().dayData.dayStart = 9 * 3600;
    active.Data().dayData.dayEnd = 18 * 3600;
    active.Data().weekData.dayStart = 7 * 3600;
    active.Data().weekData.dayEnd = 20 * 3600;
    // The shell keeps a pointer to a local document. It is set back to null further down, before
    // the document goes out of scope.
    shell.activeDocument = &active;
    settings.ReportKind = kPrintMonthly;
    settings.StartTime = 6 * 3600;
    settings.EndTime = 0;
    Run([&](CPrintDlg& dialog) { Combo(dialog.FormatPage(), IDC_PF_FORMAT)->setCurrentIndex(kPrintDaily); });
    EXPECT_EQ(settings.StartTime, 9 * 3600);
    EXPECT_EQ(settings.EndTime, 18 * 3600);

    settings.StartTime = 10 * 3600;
    settings.EndTime = 19 * 3600;
    // Back to Monthly, since the earlier run stored another format and the hours are applied when
    // the format changes.
    settings.ReportKind = kPrintMonthly;
    Run([&](CPrintDlg& dialog) { Combo(dialog.FormatPage(), IDC_PF_FORMAT)->setCurrentIndex(kPrintWeekly); });
    EXPECT_EQ(settings.StartTime, 10 * 3600);
    EXPECT_EQ(settings.EndTime, 19 * 3600);

    // Without an active frame the times stay.
    shell.activeDocument = nullptr;
    settings.StartTime = 6 * 3600;
    settings.ReportKind = kPrintMonthly;
    Run([&](CPrintDlg& dialog) { Combo(dialog.FormatPage(), IDC_PF_FORMAT)->setCurrentIndex(kPrintDaily); });
    EXPECT_EQ(settings.StartTime, 6 * 3600);
}

// The later change wins for the start date and the earlier limit wins for the end time. A start on
// the 11th drags the end along from the 9th to the 11th, while an end time of 7:00 is before the
// start of 8:00 and is set to 8:00.
TEST_F(PrintDlgTest, DatesAndTimesFollowEachOther)
{
    settings.StartDate = CDateTime(PrintDlgMarch(7));
    settings.EndDate = CDateTime(PrintDlgMarch(9));
    Run([&](CPrintDlg& dialog) {
        CPrintFormatPage& page = dialog.FormatPage();
        page.GetDlgItemAs<CDateTimeCtrl>(IDC_PF_START_DATE)->setDate(QDate(2021, 3, 11));
        EXPECT_EQ(page.GetDlgItemAs<CDateTimeCtrl>(IDC_PF_END_DATE)->date(), QDate(2021, 3, 11));
        page.GetDlgItemAs<CDateTimeCtrl>(IDC_PF_END_TIME)->setTime(QTime(7, 0));
        EXPECT_EQ(page.GetDlgItemAs<CDateTimeCtrl>(IDC_PF_END_TIME)->time(), QTime(8, 0));
        // 00:00 is the end of the day and stays.
        page.GetDlgItemAs<CDateTimeCtrl>(IDC_PF_END_TIME)->setTime(QTime(0, 0));
        EXPECT_EQ(page.GetDlgItemAs<CDateTimeCtrl>(IDC_PF_END_TIME)->time(), QTime(0, 0));
        EXPECT_TRUE(page.IsModified());
    });
    // The midnight is stored as 0 and not as 24 hours, the form that the range check expects.
    EXPECT_EQ(settings.EndTime, 0);
}

// Dates typed as the user types them into either picker, a field at a time
// with its separators or over the whole text, in zones on either side of
// UTC: the end follows the start only once the typing of a whole date ended.
TEST_F(PrintDlgTest, TypedDatesAreTaken)
{
    struct Step {
        int id;
        TimeSelection selection;
        const char* keys;
    };
    // A row types into one or both pickers in turn and then compares both dates, since a change in
    // one may move the other.
    struct Case {
        const char* what;
        QDate start, end;  // before the typing
        std::vector<Step> steps;
        QDate startAfter, endAfter;
    };
    const auto byField = TimeSelection::ClickHours;  // a click on the month
    const Case cases[] = {
        {"start, then end", QDate(2021, 3, 7), QDate(2021, 3, 7),
         {{IDC_PF_START_DATE, byField, "4/20/2021"}, {IDC_PF_END_DATE, byField, "12/31/2021"}},
         QDate(2021, 4, 20), QDate(2021, 12, 31)},
        {"an end in the next year, by field", QDate(2026, 12, 1), QDate(2026, 12, 1),
         {{IDC_PF_END_DATE, byField, "1/31/2027"}}, QDate(2026, 12, 1), QDate(2027, 1, 31)},
        {"an end in the next year, whole", QDate(2026, 12, 1), QDate(2026, 12, 1),
         {{IDC_PF_END_DATE, TimeSelection::CtrlA, "1/31/2027"}}, QDate(2026, 12, 1), QDate(2027, 1, 31)},
        {"an end in the next year, Home Shift+End", QDate(2026, 12, 1), QDate(2026, 12, 1),
         {{IDC_PF_END_DATE, TimeSelection::HomeShiftEnd, "1/31/2027"}}, QDate(2026, 12, 1), QDate(2027, 1, 31)},
        {"a start in the next year, whole", QDate(2026, 12, 1), QDate(2026, 12, 31),
         {{IDC_PF_START_DATE, TimeSelection::CtrlA, "1/5/2027"}}, QDate(2027, 1, 5), QDate(2027, 1, 5)},
        {"an end before the start becomes the start", QDate(2026, 12, 1), QDate(2026, 12, 15),
         {{IDC_PF_END_DATE, TimeSelection::CtrlA, "11/30/2026"}}, QDate(2026, 12, 1), QDate(2026, 12, 1)},
    };
    // New York is behind UTC, and Tokyo and Kolkata are ahead of it, Kolkata by a part of an hour
    // as well. A date that went through UTC on its way would come out a day early or late in one
    // of them.
    for (const char* zone : {"America/New_York", "Asia/Tokyo", "Asia/Kolkata"}) {
        const ScopedTimeZone pinned(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " / " + c.what);
            // The dates are made after the zone has been pinned, so that their midnights are those
            // of the zone under test.
            settings.StartDate = CDateTime(MakeLocalSeconds(c.start.year(), c.start.month(), c.start.day(), 0, 0, 0));
            settings.EndDate = CDateTime(MakeLocalSeconds(c.end.year(), c.end.month(), c.end.day(), 0, 0, 0));
            Run([&](CPrintDlg& dialog) {
                CPrintFormatPage& page = dialog.FormatPage();
                auto* start = page.GetDlgItemAs<CDateTimeCtrl>(IDC_PF_START_DATE);
                auto* end = page.GetDlgItemAs<CDateTimeCtrl>(IDC_PF_END_DATE);
                ASSERT_EQ(start->date(), c.start);
                ASSERT_EQ(end->date(), c.end);
                for (const Step& step : c.steps) {
                    auto* picker = page.GetDlgItemAs<CDateTimeCtrl>(step.id);
                    SelectTimeField(*picker, step.selection);
                    // The keys pass through dates that are not meant. Typing 1/31/2027 by field
                    // over 12/1/2026 gives January 2026 before the year is reached, which is
                    // earlier than the start. If the end were corrected at that point, it would
                    // jump to the start and the typed date would be lost.
                    QTest::keyClicks(picker, QString::fromUtf8(step.keys));
                    // Tab ends the typing, and only then may one date correct the other. The
                    // events are processed next, so that a correction sent through the queue has
                    // arrived before the dates are read.
                    QTest::keyClick(picker, Qt::Key_Tab);
                    QApplication::processEvents();
                }
                EXPECT_EQ(start->date(), c.startAfter);
                EXPECT_EQ(end->date(), c.endAfter);
            });
        }
    }
}

// The sheet opens on the stored times and takes typed ones, whatever the
// zone: a time of day has none.
TEST_F(PrintDlgTest, TimesShowAndTypeTheSameInEveryZone)
{
    // The keys cover full times and short forms: "930a" is 9:30, "5p" is 17:00, "7" alone is 7:00
    // in the morning, and "23:30" is taken as a 24-hour time even where the clock shows AM and PM.
    struct Case {
        const char* startKeys;
        const char* endKeys;
        int32_t startTime, endTime;
    };
    const Case cases[] = {
        {"9:00 AM", "6:00 PM", 9 * 3600, 18 * 3600},
        {"930a", "5p", 9 * 3600 + 30 * 60, 17 * 3600},
        {"7", "23:30", 7 * 3600, 23 * 3600 + 30 * 60},
    };
    for (const char* zone : kTestZones) {
        const ScopedTimeZone pinned(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " / " + c.startKeys + " / " + c.endKeys);
            settings.ReportKind = kPrintDaily;
            // The previous row left its typed times in the settings, so each row goes back to 8:00
            // and 17:00. The sheet must show exactly these before anything is typed, or the zone
            // has shifted them.
            settings.StartTime = 8 * 3600;
            settings.EndTime = 17 * 3600;
            Run([&](CPrintDlg& dialog) {
                CPrintFormatPage& page = dialog.FormatPage();
                auto* start = page.GetDlgItemAs<CDateTimeCtrl>(IDC_PF_START_TIME);
                auto* end = page.GetDlgItemAs<CDateTimeCtrl>(IDC_PF_END_TIME);
                EXPECT_EQ(start->time(), QTime(8, 0));
                EXPECT_EQ(end->time(), QTime(17, 0));
                TypeTime(*end, QString::fromUtf8(c.endKeys));
                TypeTime(*start, QString::fromUtf8(c.startKeys));
            });
            EXPECT_EQ(settings.StartTime, c.startTime);
            EXPECT_EQ(settings.EndTime, c.endTime);
            // The typed times must also pass the check that Print makes. The dates come from the
            // fixture unchanged.
            EXPECT_TRUE(IsPrintRangeValid(kPrintDaily, settings.Length, settings.StartDate, settings.EndDate,
                                          settings.StartTime, settings.EndTime));
        }
    }
}

// A time format of "0" gives the 12-hour clock with AM and PM, and "1" the 24-hour clock. The
// locale values are shared by the process, so they are set before the sheet is built and reset at
// the end for the tests that follow.
TEST_F(PrintDlgTest, TimePickersFollowTheLocalesClock)
{
    for (const char* clock : {"0", "1"}) {
        LocaleValues values = GetLocaleValues();
        values.timeFormat = clock;
        SetLocaleValues(values);
        std::string format;
        Run([&](CPrintDlg& dialog) {
            format = dialog.FormatPage().GetDlgItemAs<CDateTimeCtrl>(IDC_PF_START_TIME)->displayFormat().toStdString();
        });
        EXPECT_EQ(format, clock[0] == '0' ? "h:mm AP " : "H:mm ");
    }
    ResetLocaleValues();
}

// --- Print, Preview, Cancel and Page Setup ------------------------------------

TEST_F(PrintDlgTest, OnlyTheActivePageStoresOnPrintAndCancelKeepsWhatLeftPagesStored)
{
    // The Options page changes a box, then the Event Info page is shown and
    // changed and the button pressed there: Options stored when it was left;
    // Event Info only on Print.
    struct Case {
        int button;
        intptr_t result;
        int32_t keyword;
    };
    // The sheet opens on Options, where the click turns the footer from 1 to 0, and moving to
    // Event Info stores that. The keyword click is then made on the page still active, so Print
    // stores it as 1 and Cancel leaves it at 0. The footer stays 0 in both rows, because Cancel
    // doesn't take back what a page stored when it was left.
    for (const Case& c : {Case{IDOK, IDPRINT, 1}, Case{IDCANCEL, IDCANCEL, 0}}) {
        SCOPED_TRACE(c.button);
        // The shell's log runs on over both rows, so it is emptied before its entries are counted.
        shell.log.clear();
        settings.IncludeFooter = 1;
        settings.ShowKeyword = 0;
        const intptr_t result = Run(
            [&](CPrintDlg& dialog) {
                Click(dialog.OptionsPage(), IDC_PO_FOOTER);
                ShowPage(dialog, 1);
                Click(dialog.EventInfoPage(), IDC_PEI_KEYWORD);
                Click(dialog, c.button);
            },
            false, 2);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(settings.IncludeFooter, 0);
        EXPECT_EQ(settings.ShowKeyword, c.keyword);
        // The format page was never shown, so it stored nothing (the
        // platform's OK would store every page on Print).
        EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), "orientation 1"), 0);
    }
}

// Storing the format page sets the printer's orientation, so the "orientation 1" entries count how
// often the page stored. Leaving it gives the one entry; Print is pressed on the Options page and
// adds none.
TEST_F(PrintDlgTest, TheFormatPageStoresWhenLeftAndNotAgainOnPrint)
{
    Run([&](CPrintDlg& dialog) {
        ShowPage(dialog, 2);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), "orientation 1"), 1);
}

// Preview stores the active page just as Print does, but returns its own result so that the caller
// can tell them apart. Landscape must reach both the settings and the printer, since the preview
// is laid out for the printer's page.
TEST_F(PrintDlgTest, PreviewStoresTheActivePageAndEndsWithFour)
{
    settings.ReportKind = kPrintDaily;
    const intptr_t result = Run([&](CPrintDlg& dialog) {
        Combo(dialog.FormatPage(), IDC_PF_FORMAT)->setCurrentIndex(kPrintMonthly);
        Click(dialog.FormatPage(), IDC_PF_LANDSCAPE);
        Click(dialog, IDPREVIEW);
    });
    EXPECT_EQ(result, IDPREVIEW);
    EXPECT_EQ(settings.ReportKind, kPrintMonthly);
    EXPECT_EQ(settings.Orientation, 2);
    EXPECT_EQ(shell.orientation, 2);
}

TEST_F(PrintDlgTest, PageSetupRunsOnThePrinterAndTakesItsOrientation)
{
    // Takes the place of the printer's setup dialog and acts like a user who picks landscape
    // there.
    shell.setup = [this] { shell.orientation = 2; };
    bool landscape = false;
    std::string ok;
    const intptr_t result = Run([&](CPrintDlg& dialog) {
        ok = dialog.GetDlgItemText(IDOK);
        Click(dialog, IDC_PD_PAGE_SETUP);
        landscape = dialog.FormatPage().GetDlgItemAs<QRadioButton>(IDC_PF_LANDSCAPE)->isChecked();
        Click(dialog, IDOK);
    });
    EXPECT_EQ(result, IDPRINT);
    EXPECT_EQ(ok, "Print");
    EXPECT_TRUE(landscape);
    EXPECT_EQ(settings.Orientation, 2);
    // The page's own orientation must reach the printer immediately before the setup runs, or the
    // dialog would open on an old one. Afterwards the way is reversed, and the landscape button
    // follows the printer.
    const auto setup = std::find(shell.log.begin(), shell.log.end(), "setup");
    ASSERT_NE(setup, shell.log.end());
    // The entry before "setup" is read next, so there has to be one.
    ASSERT_NE(setup, shell.log.begin());
    EXPECT_EQ(*(setup - 1), "orientation 1");
}

// The buttons are compared with each other and not with fixed positions, so the test holds for
// whatever size the font gives them.
TEST_F(PrintDlgTest, PreviewAndPageSetupSitLeftOfPrintFourApart)
{
    QRect setup, preview, print;
    bool hasApply = true;
    Run([&](CPrintDlg& dialog) {
        dialog.resize(640, 480);
        QApplication::processEvents();
        setup = dialog.GetDlgItem(IDC_PD_PAGE_SETUP)->geometry();
        preview = dialog.GetDlgItem(IDPREVIEW)->geometry();
        print = dialog.GetDlgItem(IDOK)->geometry();
        hasApply = dialog.GetDlgItem(ID_APPLY_NOW) != nullptr;
    });
    EXPECT_FALSE(hasApply);
    // QRect::right() is the last pixel inside the rectangle, one less than left plus width. A
    // button at 100 with a width of 75 has its right at 174, so adding 1 and the gap of 4 puts the
    // next one at 179.
    EXPECT_EQ(preview.right() + 1 + 4, print.left());
    EXPECT_EQ(setup.right() + 1 + 4, preview.left());
    EXPECT_EQ(preview.size(), print.size());
    EXPECT_EQ(setup.size(), print.size());
    EXPECT_EQ(preview.top(), print.top());
}

// The size at the moment of centring must be the final one. If the sheet grew after it was
// centred, it would sit off centre by half of what it grew.
TEST_F(PrintDlgTest, TheSheetIsCentredAtTheSizeItShows)
{
    QSize shown;
    Run([&](CPrintDlg& dialog) { shown = dialog.size(); });
    EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), "center"), 1);
    EXPECT_EQ(shell.centredSize, shown);
}

TEST_F(PrintDlgTest, TheNamesButtonEditsTheSourceNames)
{
    // The chooser is shared by the process, so it is removed again after the run. It answers with
    // one id and true, as if the user had picked that name and pressed OK. The id must then be in
    // the fixture's own list, because the sheet edits the names it was given and marks the page as
    // changed.
    CNamesContainer::SetChooser([](CWnd*, const std::string&, int, const CIDList&, CIDList& chosen) {
        chosen.push_back(42);
        return true;
    });
    bool modified = false;
    Run([&](CPrintDlg& dialog) {
        Click(dialog.FormatPage(), IDC_PF_NAMES);
        modified = dialog.FormatPage().IsModified();
    });
    CNamesContainer::SetChooser({});
    EXPECT_TRUE(modified);
    EXPECT_TRUE(names.Contains(42));
}

// --- Event Info ----------------------------------------------------------------

TEST_F(PrintDlgTest, EventInfoEnablesTheDetailListChoicesOnly)
{
    // A control is enabled by the format and by the box it belongs to. The totals, the scheduler,
    // the duration and the link need the Detail List, and the names total needs the names box as
    // well. Address and phone depend on the contacts box alone, so they stay enabled in the Daily
    // row and are disabled in the last one.
    struct Case {
        int32_t kind;
        bool names, contacts;
        std::vector<int> enabled, disabled;
    } cases[] = {
        {kPrintDetailList, true, true,
         {IDC_PEI_SCHEDULED_BY, IDC_PEI_DURATION, IDC_PEI_LINK, IDC_PEI_NAMES_TOTAL, IDC_PEI_CONTACTS_TOTAL,
          IDC_PEI_ADDRESS, IDC_PEI_PHONE},
         {IDC_PEI_PERSON_ONLY}},
        {kPrintDaily, true, true, {IDC_PEI_ADDRESS, IDC_PEI_PHONE},
         {IDC_PEI_SCHEDULED_BY, IDC_PEI_DURATION, IDC_PEI_LINK, IDC_PEI_NAMES_TOTAL, IDC_PEI_PERSON_ONLY,
          IDC_PEI_CONTACTS_TOTAL}},
        {kPrintDetailList, false, false, {IDC_PEI_SCHEDULED_BY},
         {IDC_PEI_NAMES_TOTAL, IDC_PEI_PERSON_ONLY, IDC_PEI_CONTACTS_TOTAL, IDC_PEI_ADDRESS, IDC_PEI_PHONE}},
    };
    for (const Case& c : cases) {
        settings.ReportKind = c.kind;
        settings.ShowNames = c.names;
        settings.ShowContacts = c.contacts;
        Run(
            [&](CPrintDlg& dialog) {
                CPrintEventInfoPage& page = dialog.EventInfoPage();
                for (int id : c.enabled)
                    EXPECT_TRUE(page.GetDlgItem(id)->isEnabled()) << c.kind << " " << id;
                for (int id : c.disabled)
                    EXPECT_FALSE(page.GetDlgItem(id)->isEnabled()) << c.kind << " " << id;
            },
            false, 1);
    }
}

TEST_F(PrintDlgTest, EventInfoClicksEnableTheirParts)
{
    settings.ReportKind = kPrintDetailList;
    // Stored as 1 although its box is disabled while the names are off. That is why the
    // person-only box is enabled as soon as the names are switched on: it needs both the names and
    // their total.
    settings.ShowNamesTotal = 1;  // kept while disabled
    settings.ShowNames = 0;
    Run(
        [&](CPrintDlg& dialog) {
            CPrintEventInfoPage& page = dialog.EventInfoPage();
            EXPECT_FALSE(page.GetDlgItem(IDC_PEI_NAMES_TOTAL)->isEnabled());
            Click(page, IDC_PEI_NAMES);
            EXPECT_TRUE(page.GetDlgItem(IDC_PEI_NAMES_TOTAL)->isEnabled());
            EXPECT_TRUE(page.GetDlgItem(IDC_PEI_PERSON_ONLY)->isEnabled());
            // This click clears the total, which was still checked from the settings, and takes
            // the person-only box with it.
            Click(page, IDC_PEI_NAMES_TOTAL);
            EXPECT_FALSE(page.GetDlgItem(IDC_PEI_PERSON_ONLY)->isEnabled());
            // The contacts are on by default, so the click turns them off, and with them the three
            // boxes that add to them.
            Click(page, IDC_PEI_CONTACTS);
            EXPECT_FALSE(page.GetDlgItem(IDC_PEI_ADDRESS)->isEnabled());
            EXPECT_FALSE(page.GetDlgItem(IDC_PEI_PHONE)->isEnabled());
            EXPECT_FALSE(page.GetDlgItem(IDC_PEI_CONTACTS_TOTAL)->isEnabled());
            EXPECT_TRUE(page.IsModified());
            // Print stores the three boxes as they stand after the clicks: names 0 to 1, their
            // total 1 to 0, contacts 1 to 0.
            Click(dialog, IDOK);
        },
        false, 1);
    EXPECT_EQ(settings.ShowNames, 1);
    EXPECT_EQ(settings.ShowNamesTotal, 0);
    EXPECT_EQ(settings.ShowContacts, 0);
}

TEST_F(PrintDlgTest, CustomFieldsNeedANamedField)
{
    // The custom fields box is offered when at least one of the two fields has a real name. A
    // missing definition counts as none, and so does "Enter Name", the text of a field nobody has
    // named. One named field is enough, whether it is the first or the second.
    struct Case {
        const char* first;   // nullptr: no definition
        const char* second;
        bool enabled;
    } cases[] = {
        {nullptr, nullptr, false},
        {"Enter Name", "Enter Name", false},
        {"Enter Name", nullptr, false},
        {"Cost", nullptr, true},
        {nullptr, "Room", true},
        {"Enter Name", "Room", true},
    };
    // The expectation below accepts this server name and no other, so the page has to ask with the
    // name held by the app.
    app.serverName = "north";
    for (const Case& c : cases) {
        // The page may ask as often as it likes, and each call gets a new field. The action refers
        // to the current row, so the expectation is cleared at the end of the row before the next
        // one is set.
        EXPECT_CALL(server, GetCustomField(_, CCustomField::eventField, "north"))
            .WillRepeatedly(Invoke([&c](int16_t number, int16_t type, const std::string& serverName) -> CCustomField* {
                const char* name = number == 1 ? c.first : c.second;
                if (name == nullptr)
                    return nullptr;
                auto* field = new CCustomField(number, type, serverName);
                field->SetFieldName(name);
                return field;
            }));
        // Starts as the opposite of the expected value, so a row whose script never ran can't
        // pass.
        bool enabled = !c.enabled;
        Run([&](CPrintDlg& dialog) { enabled = dialog.EventInfoPage().GetDlgItem(IDC_PEI_CUSTOM_FIELDS)->isEnabled(); },
            false, 1);
        EXPECT_EQ(enabled, c.enabled) << (c.first ? c.first : "-") << " / " << (c.second ? c.second : "-");
        ::testing::Mock::VerifyAndClearExpectations(&server);
    }
}

// --- Options and Print Headers ---------------------------------------------------

TEST_F(PrintDlgTest, OptionsEnableByFormatAndSize)
{
    // The page size matters for Weekly alone in these rows. Size 0 allows weekends, wrapping and
    // small calendars, size 3 leaves just the weekends, and size 4 none of the three, since it
    // prints a fixed Sunday to Saturday. One flag stands for the three Monthly boxes, which are
    // enabled together.
    struct Case {
        int32_t kind, pageSize;
        bool weekends, wrap, calendars, monthly, gray;
    } cases[] = {
        {kPrintDaily, 0, false, false, true, false, true},
        {kPrintWeekly, 0, true, true, true, false, true},
        {kPrintWeekly, 3, true, false, false, false, true},
        {kPrintWeekly, 4, false, false, false, false, true},
        {kPrintMonthly, 0, false, true, true, true, true},
        {kPrintPlanner, 0, false, false, true, false, true},
        {kPrintDetailList, 0, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        settings.ReportKind = c.kind;
        settings.PageSize = c.pageSize;
        Run(
            [&](CPrintDlg& dialog) {
                CPrintOptionsPage& page = dialog.OptionsPage();
                auto on = [&](int id) { return page.GetDlgItem(id)->isEnabled(); };
                EXPECT_EQ(on(IDC_PO_WEEKENDS), c.weekends) << c.kind << "/" << c.pageSize;
                EXPECT_EQ(on(IDC_PO_WRAP), c.wrap) << c.kind << "/" << c.pageSize;
                EXPECT_EQ(on(IDC_PO_SMALL_CALENDARS), c.calendars) << c.kind << "/" << c.pageSize;
                for (int id : {IDC_PO_REDUCED_SPACING, IDC_PO_TEXT_IN_LABEL_COLOR, IDC_PO_BULLET_IN_LABEL_COLOR})
                    EXPECT_EQ(on(id), c.monthly) << c.kind << "/" << c.pageSize;
                EXPECT_EQ(on(IDC_PO_GRAY), c.gray) << c.kind << "/" << c.pageSize;
                // The font and the headers apply to every format in the table, so these buttons
                // have no column of their own.
                EXPECT_TRUE(on(IDC_PO_EVENT_FONT));
                EXPECT_TRUE(on(IDC_PO_EDIT_HEADERS));
            },
            false, 2);
    }
}

TEST_F(PrintDlgTest, EventFontEditsTheFormatsFontWithoutMarkingThePage)
{
    // The font's place in the settings is not the report kind: the Detail List has the first one
    // and the others follow from 1. Each row checks that its own font changed and that no other
    // did.
    struct Case {
        int32_t kind;
        int index;
    } cases[] = {{kPrintDaily, 1}, {kPrintWeekly, 2}, {kPrintMonthly, 3}, {kPrintPlanner, 4}, {kPrintDetailList, 0}};
    for (const Case& c : cases) {
        // Fresh settings bring all fonts back to their default height of -11, so a font changed by
        // an earlier row can't hide a wrong index. They have no range either, so the fixture's
        // range is filled in again.
        settings = CPrintSettings();
        settings.StartDate = settings.EndDate = CDateTime(PrintDlgMarch(7));
        settings.StartTime = 8 * 3600;
        settings.EndTime = 17 * 3600;
        settings.ReportKind = c.kind;
        // No colour is passed, because the print fonts don't offer one. The name of 40 letters
        // comes back as 31: a face name has room for 32 characters, and one of them is the closing
        // zero.
        SetViewOptionsFontChooser([](LOGFONT& font, COLORREF* color, QWidget*) {
            EXPECT_EQ(color, nullptr);
            font.SetFaceName(std::string(40, 'x'));
            font.lfHeight = -20;
            return true;
        });
        bool modified = true;
        Run(
            [&](CPrintDlg& dialog) {
                Click(dialog.OptionsPage(), IDC_PO_EVENT_FONT);
                modified = dialog.OptionsPage().IsModified();
            },
            false, 2);
        EXPECT_FALSE(modified);
        for (int i = 0; i < CPrintSettings::fontCount; ++i) {
            const LOGFONT& font = settings.EventFonts[static_cast<size_t>(i)];
            if (i == c.index) {
                EXPECT_EQ(font.lfHeight, -20) << c.kind;
                EXPECT_EQ(font.FaceName(), std::string(31, 'x')) << c.kind;
            } else {
                EXPECT_EQ(font.lfHeight, -11) << c.kind << " font " << i;
            }
        }
    }
    // A cancelled chooser changes nothing.
    settings.ReportKind = kPrintDaily;
    // Changes the font it was given and then reports a cancel. The change must not reach the
    // settings, so the result has to be checked before anything is copied.
    SetViewOptionsFontChooser([](LOGFONT& font, COLORREF*, QWidget*) {
        font.lfHeight = -30;
        return false;
    });
    Run([&](CPrintDlg& dialog) { Click(dialog.OptionsPage(), IDC_PO_EVENT_FONT); }, false, 2);
    EXPECT_NE(settings.EventFonts[1].lfHeight, -30);
}

// Runs the Print Headers dialog that the Options page opens with script.
void AnswerHeadersDialog(const std::function<void(CDlgPrntHeaders&)>& script)
{
    // The script is captured by value. This function returns before the timer fires, and the
    // caller's temporary function object is gone by then.
    QTimer::singleShot(0, [script] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* open = dynamic_cast<CDlgPrntHeaders*>(widget); open != nullptr && open->isVisible()) {
                script(*open);
                return;
            }
        // Without an open dialog the script would silently not run, and the checks after it would
        // blame the wrong thing.
        ADD_FAILURE() << "no Print Headers dialog";
    });
}

TEST_F(PrintDlgTest, EditHeadersCopiesTheTextsOnOKAndMarksThePageEitherWay)
{
    settings.Headers.MainHeader = "Main";
    settings.Headers.SubHeader = "Sub";
    std::string shownMain;
    bool modified = false;
    Run(
        [&](CPrintDlg& dialog) {
            // Set up before the click, since the click opens a modal dialog and doesn't return
            // until that has closed.
            AnswerHeadersDialog([&](CDlgPrntHeaders& headers) {
                shownMain = headers.GetDlgItemText(IDC_PH_MAIN_HEADER);
                headers.SetDlgItemText(IDC_PH_MAIN_HEADER, "Changed");
                Click(headers, IDCANCEL);
            });
            Click(dialog.OptionsPage(), IDC_PO_EDIT_HEADERS);
            modified = dialog.OptionsPage().IsModified();
        },
        false, 2);
    EXPECT_EQ(shownMain, "Main");
    // Cancel leaves the texts alone but still marks the page, so a changed page doesn't prove that
    // the headers changed.
    EXPECT_TRUE(modified);
    EXPECT_EQ(settings.Headers.MainHeader, "Main");

    Run(
        [&](CPrintDlg& dialog) {
            AnswerHeadersDialog([&](CDlgPrntHeaders& headers) {
                headers.SetDlgItemText(IDC_PH_MAIN_HEADER, "Quarterly plan");
                // An emptied field is a choice of its own: "Sub" is replaced by an empty text and
                // not kept.
                headers.SetDlgItemText(IDC_PH_SUB_HEADER, "");
                Click(headers, IDOK);
            });
            Click(dialog.OptionsPage(), IDC_PO_EDIT_HEADERS);
        },
        false, 2);
    EXPECT_EQ(settings.Headers.MainHeader, "Quarterly plan");
    EXPECT_EQ(settings.Headers.SubHeader, "");
}

// The dialog must be in the list of open dialogs from inside its modal loop and gone from it once
// DoModal has returned. A pointer left behind would outlive the local dialog it points to.
TEST(PrintHeadersDlg, IsInTheOpenDialogsWhileShown)
{
    TestQtApp();
    CDlgPrntHeaders dialog;
    EXPECT_TRUE(dialog.MainHeader.empty());
    EXPECT_TRUE(dialog.SubHeader.empty());
    bool listed = false;
    QTimer::singleShot(0, [&] {
        const auto open = GetOpenDialogs();
        listed = std::find(open.begin(), open.end(), &dialog) != open.end();
        // Set while the dialog is open and read from the member after OK, which shows that the
        // text was copied before the controls went away.
        dialog.SetDlgItemText(IDC_PH_SUB_HEADER, "Team");
        dialog.GetDlgItemAs<QPushButton>(IDOK)->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(listed);
    EXPECT_EQ(dialog.SubHeader, "Team");
    const auto open = GetOpenDialogs();
    EXPECT_EQ(std::find(open.begin(), open.end(), &dialog), open.end());
}

// Each page of the sheet, grabbed; saved as print-sheet-<n>.png when
// QUENDRA_SCREENSHOTS names a folder.
TEST_F(PrintDlgTest, EveryPageRendersWithItsControlsInside)
{
    const char* folder = std::getenv("QUENDRA_SCREENSHOTS");
    settings.ReportKind = kPrintDetailList;
    for (int page = 0; page < 3; ++page) {
        Run(
            [&](CPrintDlg& dialog) {
                // The sheet is given exactly the size it asks for. If that were too small for one
                // of its pages, the controls would stick out and the check below would find them.
                dialog.resize(dialog.sizeHint());
                QApplication::processEvents();
                const QImage image = dialog.grab().toImage();
                ASSERT_FALSE(image.isNull());
                // No control reaches past the sheet's edge.
                for (QWidget* child : dialog.findChildren<QWidget*>()) {
                    // Controls on the pages not shown are skipped, as they may not have been laid
                    // out. Each page gets its turn as the first page of its own run.
                    if (child->isVisible()) {
                        // A child's position is relative to its parent, so its corner is mapped to
                        // the sheet before the rectangles are compared.
                        EXPECT_TRUE(dialog.rect().contains(QRect(child->mapTo(&dialog, QPoint(0, 0)), child->size())))
                            << page << " " << child->metaObject()->className();
                    }
                }
                if (folder != nullptr)
                    image.save(QString::fromUtf8(folder) + QStringLiteral("/print-sheet-%1.png").arg(page));
            },
            false, page);
    }
    // The headers dialog is drawn as well when a folder is given, and is then cancelled so that
    // its modal loop ends. Its controls are not checked against the edge.
    CDlgPrntHeaders headers;
    QTimer::singleShot(0, [&] {
        headers.resize(headers.sizeHint());
        if (folder != nullptr)
            headers.grab().save(QString::fromUtf8(folder) + QStringLiteral("/print-headers.png"));
        headers.OnCancel();
    });
    headers.DoModal();
}

}  // namespace

namespace {

// The end typed as users type it and the typing ended as users end it
// (Tab and a click on Preview, Enter for Print, Preview's mnemonic): the
// report and the stored settings take the typed end.
TEST_F(PrintDlgTest, ATypedEndIsPrintedHoweverTheTypingEnds)
{
    // The picker may not yet have taken the typed text when the sheet is asked to print. Each way
    // of ending the typing must make it do so first, or the report would use the old end of 7
    // March or 17:00.
    struct Row {
        std::string what;
        int id;
        QString typed;
    };
    const Row rows[] = {{"End date", IDC_PF_END_DATE, "4/20/2021"}, {"End time", IDC_PF_END_TIME, "6:30 PM"}};
    // Tab and a click move the focus away from the picker, whereas Enter and Alt+V act while the
    // text is still being typed. The last two would lose the text if it were taken on a change of
    // focus alone.
    const TypingEnd ends[] = {TabThenClick(IDPREVIEW), EnterThen(),
                              KeysInField("the Preview mnemonic", Qt::Key_V, Qt::AltModifier)};
    for (const Row& row : rows) {
        for (TypedAs how : kEveryTyping) {
            for (const TypingEnd& end : ends) {
                SCOPED_TRACE(row.what + " \"" + row.typed.toStdString() + "\" typed " + TypedAsName(how) +
                             ", ended by " + end.name);
                // Each combination writes its typed end to the settings, so the next one would
                // pass without typing anything if the range were not set back here.
                settings.ReportKind = kPrintDaily;
                settings.StartDate = CDateTime(PrintDlgMarch(7));
                settings.EndDate = CDateTime(PrintDlgMarch(7));
                settings.StartTime = 8 * 3600;
                settings.EndTime = 17 * 3600;
                const intptr_t result = Run([&](CPrintDlg& dialog) {
                    auto* picker = dialog.FormatPage().GetDlgItemAs<CDateTimeCtrl>(row.id);
                    // If the typing fails, nothing ends it and Run cancels the sheet, so the
                    // result check below reports the combination.
                    if (TypeOpen(*picker, how, row.typed))
                        end.run(*picker);
                });
                // Enter presses Print, the default button, and the other two ways press Preview.
                EXPECT_EQ(result, end.name == "Enter" ? IDPRINT : IDPREVIEW);
                // The date is compared as local midnight, and the time as seconds from midnight:
                // 6:30 PM is 18 hours and 30 minutes.
                if (row.id == IDC_PF_END_DATE)
                    EXPECT_EQ(settings.EndDate.value, LocalMidnight(2021, 4, 20));
                else
                    EXPECT_EQ(settings.EndTime, 18 * 3600 + 30 * 60);
            }
        }
    }
}

}  // namespace
