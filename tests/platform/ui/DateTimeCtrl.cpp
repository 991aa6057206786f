// Times typed into a focused time picker key by key: the picker ends holding
// exactly the time typed, or keeps the typed text in view and gives no value.
#include "platform/ui/DateTimeCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tests/support/QtApp.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeTyping.h"

namespace {

// Qt display formats. AP switches the hour to twelve-hour counting and shows AM or PM, so the
// 10:15 that Enter sets reads "10:15 AM" here and "10:15" under kTwentyFourHour.
const QString kTwelveHour = QStringLiteral("h:mm AP");
const QString kTwentyFourHour = QStringLiteral("H:mm");
// Letters inside single quotes are literal text, the others are fields: 10:15 shows as "10h 15m".
const QString kSpan = QStringLiteral("H'h 'mm'm'");
const QString kPrintSheet = QStringLiteral("h:mm AP ");

// How the field is entered before the typing.
enum class Entry {
    CtrlA,         // Ctrl+A
    HomeShiftEnd,  // Home, then Shift+End
    Tab,           // Tab from the control before it: the hours are selected
    ClickHours,    // a click on the hours
    CaretAtEnd,    // End: nothing selected
};

// The label goes into the trace of a failing case. The switch has no default, so a compiler can
// warn when a new Entry is missing here; the return after it serves values outside the enum.
const char* Name(Entry entry)
{
    switch (entry) {
    case Entry::CtrlA: return "Ctrl+A";
    case Entry::HomeShiftEnd: return "Home, Shift+End";
    case Entry::Tab: return "Tab";
    case Entry::ClickHours: return "click on the hours";
    case Entry::CaretAtEnd: return "End";
    }
    return "";
}

// SetUp builds a time picker for each test. A test that needs another kind or another time zone
// calls Build again and from then on works with the new widgets; a pointer into the former window,
// such as its line edit, must not be used after that.
class DateTimeCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before Build because Qt widgets can't be constructed without an application
        // object.
        TestQtApp();
        Build();
    }

    // A window with the picker between two edit boxes. The picker takes the
    // process's zone as it is when it is made.
    void Build(CDateTimeCtrl::Kind kind = CDateTimeCtrl::Kind::Time)
    {
        // The assignment deletes the former window together with its child widgets, so before,
        // picker and after dangle until the lines below set them again.
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // The order of creation is also the Tab order: before, picker, after. The tests rely on it
        // when they tab into the picker and out of it.
        before = new QLineEdit(window.get());
        picker = new CDateTimeCtrl(kind, window.get());
        after = new QLineEdit(window.get());
        layout->addWidget(before);
        layout->addWidget(picker);
        layout->addWidget(after);
        window->show();
        window->activateWindow();
        // Key focus works in the active window, so the typing that follows depends on this. A
        // failed ASSERT leaves just this function, which is why callers look at HasFatalFailure.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The picker shows 10:15 AM in format and has the focus as entry leaves it.
    void Enter(const QString& format, Entry entry)
    {
        picker->setDisplayFormat(format);
        // The fields of SystemTime run year, month, weekday, day: 6 is Saturday and 30 the day of
        // the month. Only the time of day, 10:15, matters to the checks in ExpectHeld.
        ASSERT_TRUE(picker->SetTime(SystemTime{1899, 12, 6, 30, 10, 15, 0, 0}));
        // The focus starts outside the picker, so that the entry below really is an entry even if
        // the picker had the focus before. It also puts Tab one step away from the picker.
        before->setFocus();
        QApplication::processEvents();
        // The text and selection are read from the line edit inside the picker, found as a child
        // because Qt keeps the spin box's own accessor for it protected.
        QLineEdit* edit = picker->findChild<QLineEdit*>();
        switch (entry) {
        case Entry::Tab:
            QTest::keyClick(before, Qt::Key_Tab);
            break;
        case Entry::ClickHours:
            SelectTimeField(*picker, TimeSelection::ClickHours);
            break;
        case Entry::CtrlA:
            SelectTimeField(*picker, TimeSelection::CtrlA);
            break;
        case Entry::HomeShiftEnd:
            SelectTimeField(*picker, TimeSelection::HomeShiftEnd);
            break;
        case Entry::CaretAtEnd:
            SelectTimeField(*picker, TimeSelection::CaretAtEnd);
            break;
        }
        QApplication::processEvents();
        ASSERT_TRUE(picker->hasFocus());
        // The selection is a precondition of the typing: without it the keys would be added to the
        // old text instead of replacing it, and the case would test something else.
        if (entry == Entry::CtrlA || entry == Entry::HomeShiftEnd) {
            ASSERT_EQ(edit->selectedText(), edit->text());
        }
        if (entry == Entry::Tab || entry == Entry::ClickHours) {
            // The hours come first in the formats used here, so the selection is "10" whichever of
            // them is set.
            ASSERT_EQ(edit->selectedText(), QStringLiteral("10"));
        }
    }

    // Leaves the field with Tab, as the user does.
    void Leave()
    {
        QTest::keyClick(picker, Qt::Key_Tab);
        QApplication::processEvents();
    }

    // The picker holds expected and shows it, or (nullopt) shows shown and
    // gives no value.
    void ExpectHeld(std::optional<QTime> expected, const QString& shown)
    {
        // With expected set, shown is not looked at, and callers may pass an empty string. With
        // nullopt, the picker must have been prepared by Enter, since the value it has to keep is
        // the 10:15 set there.
        QLineEdit* edit = picker->findChild<QLineEdit*>();
        SystemTime time;
        if (expected) {
            ASSERT_TRUE(picker->GetTime(time)) << edit->text().toStdString();
            EXPECT_EQ(QTime(time.hour, time.minute, time.second), *expected) << edit->text().toStdString();
            EXPECT_EQ(picker->time(), *expected);
            // The text must be the value written out in the picker's own format, not the text as
            // typed: "930a" has to end as "9:30 AM".
            EXPECT_EQ(edit->text(), picker->locale().toString(*expected, picker->displayFormat()));
        } else {
            EXPECT_FALSE(picker->GetTime(time)) << "took " << time.hour << ":" << time.minute;
            EXPECT_EQ(edit->text(), shown) << "the refused text stays in view";
            EXPECT_EQ(picker->time(), QTime(10, 15)) << "the value stays as it was";
        }
    }

    // Owns the three widgets below through Qt's parent links; they are plain pointers and must not
    // be deleted on their own.
    std::unique_ptr<QWidget> window;
    QLineEdit* before = nullptr;
    CDateTimeCtrl* picker = nullptr;
    QLineEdit* after = nullptr;
};

// Runs each row in each zone through four ways of entering the field. Two of them select the whole
// text and are held against the row's whole column, the other two select the hours and are held
// against its hours column.
TEST_F(DateTimeCtrlTest, TypedTimesAreHeldExactlyOrRefusedInView)
{
    // The two expectations differ just for some rows of bare digits. "9" over the whole text is
    // 9:00, but over the hours it leaves ":15 AM" standing and makes 9:15.
    struct Case {
        QString format;
        QString typed;
        std::optional<QTime> whole;   // over the whole text
        std::optional<QTime> hours;   // over the selected hours
    };
    // Lets a row read as a verdict; it converts to an empty optional in either column.
    const std::nullopt_t refused = std::nullopt;
    const Case cases[] = {
        {kTwelveHour, "3:45 PM", QTime(15, 45), QTime(15, 45)},
        {kTwelveHour, "3:45pm", QTime(15, 45), QTime(15, 45)},
        {kTwelveHour, "2:15 p.m.", QTime(14, 15), QTime(14, 15)},
        {kTwelveHour, "11:45 PM", QTime(23, 45), QTime(23, 45)},
        {kTwelveHour, "15:45", QTime(15, 45), QTime(15, 45)},
        {kTwelveHour, "9", QTime(9, 0), QTime(9, 15)},  // over the hours only the hour changes
        {kTwelveHour, "12:00 AM", QTime(0, 0), QTime(0, 0)},
        {kTwelveHour, "11:59 PM", QTime(23, 59), QTime(23, 59)},
        {kTwelveHour, "3.45 PM", QTime(15, 45), QTime(15, 45)},
        // Short forms: the hour alone, no separator, a letter for AM/PM or
        // for the hour.
        {kTwelveHour, "9am", QTime(9, 0), QTime(9, 0)},
        {kTwelveHour, "9.30", QTime(9, 30), QTime(9, 30)},
        {kTwelveHour, "930", QTime(9, 30), refused},  // over the hours: "930:15 AM"
        {kTwelveHour, "930a", QTime(9, 30), QTime(9, 30)},
        {kTwelveHour, "1245p", QTime(12, 45), QTime(12, 45)},
        {kTwelveHour, "21h", QTime(21, 0), QTime(21, 0)},
        {kTwelveHour, "12am", QTime(0, 0), QTime(0, 0)},
        {kTwelveHour, "12pm", QTime(12, 0), QTime(12, 0)},
        {kTwelveHour, "11:59pm", QTime(23, 59), QTime(23, 59)},
        {kTwelveHour, "14:00", QTime(14, 0), QTime(14, 0)},
        {kTwelveHour, "960", refused, refused},
        {kTwelveHour, "12345", refused, refused},
        {kTwelveHour, "1430pm", refused, refused},
        {kTwelveHour, "13:00 PM", refused, refused},
        {kTwelveHour, "25:00", refused, refused},
        {kTwelveHour, "3:75 PM", refused, refused},
        {kTwelveHour, "noon", refused, refused},
        {kTwentyFourHour, "15:45", QTime(15, 45), QTime(15, 45)},
        {kTwentyFourHour, "0:30", QTime(0, 30), QTime(0, 30)},
        {kTwentyFourHour, "9", QTime(9, 0), QTime(9, 15)},
        {kTwentyFourHour, "3:45 PM", refused, refused},
        {kTwentyFourHour, "1430", QTime(14, 30), refused},
        {kTwentyFourHour, "21h", QTime(21, 0), QTime(21, 0)},
        {kTwentyFourHour, "9h30", QTime(9, 30), QTime(9, 30)},
        // The print sheet's format ends in a blank.
        {kPrintSheet, "9", QTime(9, 0), QTime(9, 15)},
        {kPrintSheet, "930a", QTime(9, 30), QTime(9, 30)},
        {kPrintSheet, "6:00 PM ", QTime(18, 0), QTime(18, 0)},
        {kSpan, "1h 30m", QTime(1, 30), QTime(1, 30)},
        {kSpan, "45m", QTime(0, 45), QTime(0, 45)},
        {kSpan, "2:05", QTime(2, 5), QTime(2, 5)},
        {kSpan, "2 PM", refused, refused},
    };
    // In every zone: a time of day has none.
    for (const char* zone : kTestZones) {
        // Has to be set before Build, as the picker takes the zone when it is made, and stays in
        // force until the end of this pass of the loop.
        const ScopedTimeZone pinned(zone);
        Build();
        if (HasFatalFailure())
            return;
    for (const Case& c : cases) {
        for (const Entry entry : {Entry::CtrlA, Entry::HomeShiftEnd, Entry::Tab, Entry::ClickHours}) {
            SCOPED_TRACE(std::string(zone) + " / " + c.format.toStdString() + " / " + Name(entry) + " / " +
                         c.typed.toStdString());
            Enter(c.format, entry);
            if (HasFatalFailure())
                return;
            // Tells which column applies: true when the typing replaces the full text, false when
            // it replaces the hours and the rest remains.
            const bool whole = entry == Entry::CtrlA || entry == Entry::HomeShiftEnd;
            const QString shownBefore = picker->findChild<QLineEdit*>()->text();
            QTest::keyClicks(picker, c.typed);
            // Read before the field is left, because a time that is taken is rewritten in the
            // display format at that point. For a refused one this is the text that has to stay in
            // view.
            const QString typedShown = picker->findChild<QLineEdit*>()->text();
            Leave();
            EXPECT_TRUE(after->hasFocus()) << "Tab leaves the field";
            ExpectHeld(whole ? c.whole : c.hours, typedShown);
            // A single character is the case where the result is easy to foresee: mid(2) drops the
            // selected "10" from "10:15 AM", and "9" put in front gives "9:15 AM".
            if (!whole && c.typed.size() == 1) {
                EXPECT_EQ(typedShown, c.typed + shownBefore.mid(2)) << "the rest of the text stays";
            }
        }
    }
    }
}

// With the caret at the end and nothing selected, the keys are appended. The joined text holds two
// times, and the picker must not choose one of them or mix their fields: it gives no value and its
// stored time stays 10:15.
TEST_F(DateTimeCtrlTest, TypingAfterTheTextIsRefusedNotMerged)
{
    Enter(kTwelveHour, Entry::CaretAtEnd);
    QTest::keyClicks(picker, QStringLiteral("3:45 PM"));
    Leave();
    ExpectHeld(std::nullopt, QStringLiteral("10:15 AM3:45 PM"));
}

TEST_F(DateTimeCtrlTest, BackspaceOverAmPmAndPasteAndEnter)
{
    struct Case {
        const char* what;
        // Each row enters the field itself and then sends its keys; the loop below does the
        // leaving and the checking. The lambdas reach picker through the fixture when they run,
        // not when the table is built.
        std::function<void()> keys;
        QTime held;
    };
    const Case cases[] = {
        {"Backspace over AM, then PM",
         [&] {
             // Starts from "10:15 AM". Two Backspaces leave "10:15 ", and "PM" completes it to
             // "10:15 PM", which is 22:15.
             Enter(kTwelveHour, Entry::CaretAtEnd);
             QTest::keyClick(picker, Qt::Key_Backspace);
             QTest::keyClick(picker, Qt::Key_Backspace);
             QTest::keyClicks(picker, QStringLiteral("PM"));
         },
         QTime(22, 15)},
        {"Backspace over AM alone: a time without AM or PM",
         [&] {
             // What is left is "10:15 " with no marker, so the hour is expected to be read as it
             // stands, 10, although the format asks for AM or PM.
             Enter(kTwelveHour, Entry::CaretAtEnd);
             QTest::keyClick(picker, Qt::Key_Backspace);
             QTest::keyClick(picker, Qt::Key_Backspace);
         },
         QTime(10, 15)},
        {"a typed slip taken back",
         [&] {
             // The text passes through "4:30 Q", which is no time. Backspace turns it into "4:30 "
             // and the last keys into "4:30 PM", so an unusable moment in between must not spoil
             // the result.
             Enter(kTwelveHour, Entry::CtrlA);
             QTest::keyClicks(picker, QStringLiteral("4:30 Q"));
             QTest::keyClick(picker, Qt::Key_Backspace);
             QTest::keyClicks(picker, QStringLiteral("PM"));
         },
         QTime(16, 30)},
        {"pasted over the whole text",
         [&] {
             // The leading blank and the line break are what a copy from another program may carry
             // along; neither may keep the time from being taken.
             QApplication::clipboard()->setText(QStringLiteral(" 3:45 PM\n"));
             Enter(kTwelveHour, Entry::CtrlA);
             QTest::keyClick(picker, Qt::Key_V, Qt::ControlModifier);
         },
         QTime(15, 45)},
        {"pasted over the hours",
         [&] {
             // The pasted text is a complete time, so it is expected to stand for the whole value,
             // 23:05, even though only the hours of "10:15 AM" were selected.
             QApplication::clipboard()->setText(QStringLiteral("11:05 PM"));
             Enter(kTwelveHour, Entry::Tab);
             QTest::keyClick(picker, Qt::Key_V, Qt::ControlModifier);
         },
         QTime(23, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.keys();
        Leave();
        // These rows all end in a value, so the text for a refusal is left empty.
        ExpectHeld(c.held, {});
    }

    // Enter takes the typing at once (the dialog's default button runs next).
    Enter(kTwelveHour, Entry::CtrlA);
    QTest::keyClicks(picker, QStringLiteral("7:20 pm"));
    QTest::keyClick(picker, Qt::Key_Return);
    EXPECT_FALSE(picker->IsTyping());
    EXPECT_EQ(picker->time(), QTime(19, 20));
}

TEST_F(DateTimeCtrlTest, ValueIsReadableBeforeTheTypingEnds)
{
    // A dialog's OK reached by a shortcut reads the field while it is typed in.
    Enter(kTwelveHour, Entry::CtrlA);
    QTest::keyClicks(picker, QStringLiteral("3:45 PM"));
    SystemTime time;
    // The focus is still in the field and nothing has ended the typing, so GetTime has to work
    // from the text in view rather than from the stored 10:15.
    ASSERT_TRUE(picker->GetTime(time));
    EXPECT_EQ(QTime(time.hour, time.minute), QTime(15, 45));
    // A programmatic value ends the typing.
    ASSERT_TRUE(picker->SetTime(SystemTime{1899, 12, 6, 30, 8, 0, 0, 0}));
    EXPECT_FALSE(picker->IsTyping());
    // The typed "3:45 PM" must be gone from view as well; if it stayed, leaving the field later
    // could bring it back over the value just set.
    EXPECT_EQ(picker->findChild<QLineEdit*>()->text(), QStringLiteral("8:00 AM"));
}

TEST_F(DateTimeCtrlTest, ValuesSetAreHeldInEveryZone)
{
    // Some times carry seconds that formats such as "h:mm AP" don't show. 4:56:02 then reads "4:56
    // AM", yet the picker must still give back second 2.
    const QTime times[] = {QTime(0, 0), QTime(0, 1, 15), QTime(4, 56, 2), QTime(5, 0),
                           QTime(9, 0),  QTime(12, 0),   QTime(18, 0),    QTime(23, 59, 59)};
    // The dates cover the first day of Unix time, a day on which clocks in the United States go
    // forward, a winter day and a late year, where a detour through a zone's offset could shift
    // the value.
    const QDate dates[] = {QDate(1970, 1, 1), QDate(2026, 3, 8), QDate(2026, 12, 1), QDate(2037, 12, 31)};
    for (const char* zone : kTestZones) {
        const ScopedTimeZone pinned(zone);
        for (const auto kind : {CDateTimeCtrl::Kind::Time, CDateTimeCtrl::Kind::Date}) {
            Build(kind);
            if (HasFatalFailure())
                return;
            // The formats the dialogs give their time pickers.
            std::vector<QString> formats = {picker->displayFormat()};
            // A date picker is tried in its own format alone; the formats added here show no date.
            if (kind == CDateTimeCtrl::Kind::Time)
                formats.insert(formats.end(), {kTwelveHour, kPrintSheet, kSpan});
            for (const QString& format : formats) {
                picker->setDisplayFormat(format);
                for (const QDate& date : dates) {
                    for (const QTime& time : times) {
                        SCOPED_TRACE(std::string(zone) + " / " + format.toStdString() + " / " +
                                     date.toString(Qt::ISODate).toStdString() + " " +
                                     time.toString(Qt::ISODate).toStdString());
                        // Zeroed first: the weekday and the milliseconds are not filled in below
                        // and stay 0, so the picker has to accept a value whose weekday doesn't
                        // match its date.
                        SystemTime set{};
                        set.year = static_cast<uint16_t>(date.year());
                        set.month = static_cast<uint16_t>(date.month());
                        set.day = static_cast<uint16_t>(date.day());
                        set.hour = static_cast<uint16_t>(time.hour());
                        set.minute = static_cast<uint16_t>(time.minute());
                        set.second = static_cast<uint16_t>(time.second());
                        ASSERT_TRUE(picker->SetTime(set));
                        SystemTime held{};
                        ASSERT_TRUE(picker->GetTime(held));
                        // Compares the part that belongs to the kind. The date a time picker
                        // reports and the time a date picker reports are left open here.
                        if (kind == CDateTimeCtrl::Kind::Time) {
                            EXPECT_EQ(QTime(held.hour, held.minute, held.second), time);
                        } else {
                            EXPECT_EQ(QDate(held.year, held.month, held.day), date);
                        }
                    }
                }
            }
        }
    }
}

// How a whole date is typed into a date field showing 12/14/2026.
enum class DateTyping {
    CtrlA,         // over the whole text selected with Ctrl+A
    HomeShiftEnd,  // over the whole text selected with Home, Shift+End
    FieldByField,  // a click on the month, then each field and its separator
    Tab,           // Tab from the field before: the month is selected
    Pasted,        // Ctrl+A, then Ctrl+V
};

const char* DateTypingName(DateTyping typing)
{
    switch (typing) {
    case DateTyping::CtrlA: return "Ctrl+A";
    case DateTyping::HomeShiftEnd: return "Home, Shift+End";
    case DateTyping::FieldByField: return "field by field";
    case DateTyping::Tab: return "Tab";
    case DateTyping::Pasted: return "pasted";
    }
    return "";
}

TEST_F(DateTimeCtrlTest, TypedDatesAreHeldAsTypedInEveryZone)
{
    // A row marked wholeOnly is skipped for the two ways that start on the selected month, because
    // there the keys go through the fields one by one.
    struct Case {
        QString typed;
        std::optional<QDate> held;  // nullopt: refused, the old date stands
        bool wholeOnly = false;     // a form only a whole date typed takes
    };
    const QDate old(2026, 12, 14);
    // Several rows pass through days that don't exist when typed field by field: "2/29/2028" over
    // 12/14/2026 is 2/29/2026 before the year changes. Correcting the day at that moment would
    // lose the 29.
    const Case cases[] = {
        {"1/5/2027", QDate(2027, 1, 5)},
        {"1/31/2027", QDate(2027, 1, 31)},
        {"3/1/2027", QDate(2027, 3, 1)},
        {"12/31/2027", QDate(2027, 12, 31)},
        {"12/5/2026", QDate(2026, 12, 5)},
        {"2/29/2028", QDate(2028, 2, 29)},
        {"01/05/2027", QDate(2027, 1, 5), true},
        {"1-5-2027", QDate(2027, 1, 5), true},
        {"1/5/27", QDate(2027, 1, 5), true},
        {" 1/5/2027 ", QDate(2027, 1, 5), true},
        {"2/30/2027", std::nullopt, true},
        {"13/1/2027", std::nullopt, true},
        {"1/5", std::nullopt, true},
        {"1/5/2027/1", std::nullopt, true},
        {"Jan 5 2027", std::nullopt, true},
        {"1/5/202", std::nullopt, true},
    };
    const DateTyping typings[] = {DateTyping::CtrlA, DateTyping::HomeShiftEnd, DateTyping::FieldByField,
                                  DateTyping::Tab, DateTyping::Pasted};
    for (const char* zone : kTestZones) {
        const ScopedTimeZone pinned(zone);
        Build(CDateTimeCtrl::Kind::Date);
        if (HasFatalFailure())
            return;
        // Fetched after Build and good for this zone's cases only, since the next Build deletes
        // the picker it belongs to.
        QLineEdit* edit = picker->findChild<QLineEdit*>();
        for (const Case& c : cases) {
            for (const DateTyping typing : typings) {
                const bool whole = typing == DateTyping::CtrlA || typing == DateTyping::HomeShiftEnd ||
                                   typing == DateTyping::Pasted;
                if (c.wholeOnly && !whole)
                    continue;
                SCOPED_TRACE(std::string(zone) + " / " + DateTypingName(typing) + " / " + c.typed.toStdString());
                // Puts back the old date for each case, which also clears the text a refused case
                // left in view.
                ASSERT_TRUE(picker->SetTime(SystemTime{2026, 12, 1, 14, 0, 0, 0, 0}));
                before->setFocus();
                QApplication::processEvents();
                switch (typing) {
                case DateTyping::CtrlA:
                case DateTyping::Pasted:
                    SelectTimeField(*picker, TimeSelection::CtrlA);
                    break;
                case DateTyping::HomeShiftEnd:
                    SelectTimeField(*picker, TimeSelection::HomeShiftEnd);
                    break;
                case DateTyping::FieldByField:
                    // Despite its name, this selection lands on the first field of a date, the
                    // month; the check for "12" below confirms it.
                    SelectTimeField(*picker, TimeSelection::ClickHours);
                    break;
                case DateTyping::Tab:
                    QTest::keyClick(before, Qt::Key_Tab);
                    break;
                }
                QApplication::processEvents();
                ASSERT_TRUE(picker->hasFocus());
                if (whole) {
                    ASSERT_EQ(edit->selectedText(), edit->text());
                } else {
                    ASSERT_EQ(edit->selectedText(), QStringLiteral("12"));
                }
                // Created after SetTime and the selection, so that it counts the changes caused by
                // the typing and not the reset to the old date.
                QSignalSpy changes(picker, &QDateTimeEdit::dateChanged);
                if (typing == DateTyping::Pasted) {
                    // The line break at the end must not matter: a row pasted this way has the
                    // same expected result as when it is typed.
                    QApplication::clipboard()->setText(c.typed + "\n");
                    QTest::keyClick(picker, Qt::Key_V, Qt::ControlModifier);
                } else {
                    QTest::keyClicks(picker, c.typed);
                }
                const QString typedShown = edit->text();
                QTest::keyClick(picker, Qt::Key_Tab);
                QApplication::processEvents();
                EXPECT_TRUE(after->hasFocus()) << "Tab leaves the field";
                SystemTime held{};
                if (c.held) {
                    ASSERT_TRUE(picker->GetTime(held)) << edit->text().toStdString();
                    EXPECT_EQ(QDate(held.year, held.month, held.day), *c.held);
                    EXPECT_EQ(picker->date(), *c.held);
                    // The text is rewritten without leading zeros and with the full year, so
                    // "01/05/2027", "1-5-2027" and "1/5/27" all end as "1/5/2027".
                    EXPECT_EQ(edit->text(), c.held->toString(QStringLiteral("M/d/yyyy")));
                    // Typing field by field touches month, day and year in turn, yet listeners
                    // must see one step from the old date to the new one. Typing the date already
                    // held would be no change.
                    EXPECT_EQ(changes.count(), *c.held == old ? 0 : 1) << "one change, when the typing ends";
                } else {
                    EXPECT_FALSE(picker->GetTime(held)) << "took " << held.month << "/" << held.day;
                    EXPECT_EQ(picker->date(), old) << "the old date stands";
                    EXPECT_EQ(edit->text(), typedShown) << "the refused text stays in view";
                    EXPECT_EQ(changes.count(), 0);
                }
            }
        }
    }
}

// Commands take typed text without the field losing the focus: the picker's
// change signal carries the new value before anything reads it.
TEST_F(DateTimeCtrlTest, CommitTypingTakesTheTypedValueWithItsSignal)
{
    struct Case {
        const char* what;
        CDateTimeCtrl::Kind kind;
        TimeSelection selection;
        QString typed;
        // A full date and time for both kinds, of which the checks use one half: the date for a
        // date picker, the time for a time picker.
        QDateTime held;
    };
    const Case cases[] = {
        {"a whole date", CDateTimeCtrl::Kind::Date, TimeSelection::CtrlA, "1/5/2027",
         QDateTime(QDate(2027, 1, 5), QTime(0, 0), Qt::UTC)},
        {"a date field by field", CDateTimeCtrl::Kind::Date, TimeSelection::ClickHours, "1/5/2027",
         QDateTime(QDate(2027, 1, 5), QTime(0, 0), Qt::UTC)},
        {"a whole time", CDateTimeCtrl::Kind::Time, TimeSelection::CtrlA, "930p",
         QDateTime(QDate(2026, 12, 14), QTime(21, 30), Qt::UTC)},
    };
    // One zone lies behind UTC and the other five and a half hours ahead, so a shift in either
    // direction would show in the signalled value.
    for (const char* zone : {"America/New_York", "Asia/Kolkata"}) {
        const ScopedTimeZone pinned(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " / " + c.what);
            Build(c.kind);
            if (HasFatalFailure())
                return;
            if (c.kind == CDateTimeCtrl::Kind::Time)
                picker->setDisplayFormat(kTwelveHour);
            ASSERT_TRUE(picker->SetTime(SystemTime{2026, 12, 1, 14, 10, 15, 0, 0}));
            SelectTimeField(*picker, c.selection);
            // Starts counting after the value and the selection are in place; the SetTime above
            // may signal a change of its own.
            QSignalSpy changes(picker, &QDateTimeEdit::dateTimeChanged);
            QTest::keyClicks(picker, c.typed);
            EXPECT_EQ(changes.count(), 0) << "nothing taken while typing";
            EXPECT_TRUE(picker->CommitTyping());
            ASSERT_EQ(changes.count(), 1);
            // The first argument of the first signal. Checking it rather than the picker proves
            // that a listener gets the new value with the signal itself: "930p" has to arrive as
            // 21:30.
            const QDateTime signalled = changes.at(0).at(0).toDateTime();
            if (c.kind == CDateTimeCtrl::Kind::Date) {
                EXPECT_EQ(signalled.date(), c.held.date());
            } else {
                EXPECT_EQ(signalled.time(), c.held.time());
            }
            EXPECT_TRUE(picker->hasFocus());
            // Committed once: again is nothing.
            EXPECT_TRUE(picker->CommitTyping());
            // With nothing left to take, CommitTyping still reports success, but it must not
            // signal a second time.
            EXPECT_EQ(changes.count(), 1);
        }
    }
}

// A date picker without a date shows a blank and gives no value, read from
// whatever it does with the focus, until the user gives a date: typed,
// stepped to (today) or picked in the calendar, which opens on today.
TEST_F(DateTimeCtrlTest, APickerWithoutADateGivesNoneUntilOneIsGiven)
{
    // The arrow at the field's right edge opens the calendar.
    const auto openCalendar = [](CDateTimeCtrl& p) -> QCalendarWidget* {
        QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint(p.width() - 5, p.height() / 2));
        QApplication::processEvents();
        QCalendarWidget* calendar = p.calendarWidget();
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(calendar->isVisible()) << "the calendar opens";
        EXPECT_EQ(calendar->selectedDate(), QDate::currentDate()) << "on today";
        return calendar;
    };
    // A row that ends on today reads it when it checks, in the zone it pins:
    // the rows run under two zones whose dates differ for hours of every day.
    const auto today = [] { return std::optional<QDate>(QDate::currentDate()); };
    // The date is captured by value, as the inner function runs long after the call that made it
    // has returned.
    const auto on = [](QDate d) { return [d] { return std::optional<QDate>(d); }; };
    const auto none = [] { return std::optional<QDate>(); };
    struct Case {
        const char* what;
        std::function<void(CDateTimeCtrl&)> act;
        std::function<std::optional<QDate>()> held;  // nullopt: still no date
    };
    const Case cases[] = {
        {"the focus passing through", [](CDateTimeCtrl&) {}, none},
        {"a date typed", [](CDateTimeCtrl& p) { QTest::keyClicks(&p, QStringLiteral("3/14/2027")); },
         on(QDate(2027, 3, 14))},
        {"typing erased",
         [](CDateTimeCtrl& p) {
             // Three characters and three Backspaces: the field is empty again, which has to count
             // as no date and not as a failed entry or the old date.
             QTest::keyClicks(&p, QStringLiteral("3/1"));
             for (int i = 0; i < 3; ++i)
                 QTest::keyClick(&p, Qt::Key_Backspace);
         },
         none},
        {"Up", [](CDateTimeCtrl& p) { QTest::keyClick(&p, Qt::Key_Up); }, today},
        {"Down", [](CDateTimeCtrl& p) { QTest::keyClick(&p, Qt::Key_Down); }, today},
        {"the calendar closed",
         [&](CDateTimeCtrl& p) { QTest::keyClick(openCalendar(p)->window(), Qt::Key_Escape); }, none},
        {"a day picked in the calendar",
         [&](CDateTimeCtrl& p) {
             QCalendarWidget* calendar = openCalendar(p);
             calendar->setSelectedDate(QDate(2027, 11, 7));
             // Selecting a day only moves the calendar's selection; activated is the signal that
             // the user has settled on it, sent here by hand.
             emit calendar->activated(calendar->selectedDate());
         },
         on(QDate(2027, 11, 7))},
    };
    for (const char* zone : {"America/New_York", "Asia/Kolkata"}) {
        const ScopedTimeZone pinned(zone);
        Build(CDateTimeCtrl::Kind::Date);
        if (HasFatalFailure())
            return;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " / " + c.what);
            // Gives the picker a date and a time, 10:15, before they are taken away. Each row thus
            // starts alike, and a remnant of the old value would show up in the checks below.
            ASSERT_TRUE(picker->SetTime(SystemTime{2026, 12, 1, 14, 10, 15, 0, 0}));
            picker->SetNoDate();
            SystemTime held{};
            EXPECT_FALSE(picker->GetTime(held));
            EXPECT_EQ(picker->text().trimmed().toStdString(), "");
            before->setFocus();
            QTest::keyClick(before, Qt::Key_Tab);
            ASSERT_TRUE(picker->hasFocus());
            c.act(*picker);
            // Leaving the field ends whatever the row began, so the checks that follow see a
            // settled picker.
            after->setFocus();
            QApplication::processEvents();
            EXPECT_FALSE(picker->IsTyping());
            if (const std::optional<QDate> expected = c.held()) {
                ASSERT_TRUE(picker->GetTime(held)) << picker->text().toStdString();
                // The time has to be 0:00 as well: the 10:15 set before SetNoDate must not come
                // back with the new date.
                EXPECT_EQ(QDateTime(QDate(held.year, held.month, held.day), QTime(held.hour, held.minute)),
                          QDateTime(*expected, QTime(0, 0)));
                EXPECT_EQ(picker->text().toStdString(), expected->toString(QStringLiteral("M/d/yyyy")).toStdString());
                EXPECT_FALSE(picker->HasNoDate());
            } else {
                EXPECT_FALSE(picker->GetTime(held)) << "took " << held.month << "/" << held.day << "/" << held.year;
                EXPECT_EQ(picker->text().trimmed().toStdString(), "");
                EXPECT_TRUE(picker->HasNoDate());
            }
        }
    }
}

// The calendar opens under the field with their left edges lined up or, for
// a picker that asks for it, their right edges; never off the screen's left.
TEST_F(DateTimeCtrlTest, TheCalendarOpensUnderTheFieldOnTheChosenEdge)
{
    struct Case {
        const char* what;
        bool rightAligned;
        int windowX;
    };
    const Case cases[] = {
        {"left edges (the default)", false, 300},
        {"right edges", true, 300},
        {"right edges, the field near the screen's left", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new picker for each row, so that right alignment asked for in one row can't carry over
        // into another.
        Build(CDateTimeCtrl::Kind::Date);
        if (HasFatalFailure())
            return;
        if (c.rightAligned)
            picker->SetCalendarRightAligned();
        // A field narrower than the calendar, so that the edges differ.
        window->setFixedWidth(150);
        window->move(c.windowX, 100);
        QApplication::processEvents();
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 5, picker->height() / 2));
        QApplication::processEvents();
        // The calendar sits inside a popup, and it is that top-level window whose place on the
        // screen counts.
        QWidget* popup = picker->calendarWidget()->window();
        ASSERT_TRUE(popup->isVisible());
        // In screen coordinates, like the geometry of the popup it is compared with.
        const QRect field(picker->mapToGlobal(QPoint(0, 0)), picker->size());
        const QRect shown = popup->geometry();
        // A precondition: were the two about equally wide, left and right alignment would give the
        // same place and the rows would prove nothing.
        ASSERT_GT(shown.width(), field.width() + 20);
        // The offscreen platform may shift a popup by its frame margin (2).
        const auto near = [](int value, int expected) { return value >= expected && value <= expected + 2; };
        const int screenLeft = picker->screen()->availableGeometry().left();
        // QRect's right() is the last pixel inside, hence the + 1. A field from 300 with width 130
        // has right() 429; a popup 250 wide then starts at 430 - 250 = 180. For a field at the
        // screen's left the difference turns negative, and the screen's edge is used instead.
        const int expectedX = c.rightAligned ? std::max(field.right() + 1 - shown.width(), screenLeft) : field.left();
        EXPECT_PRED2(near, shown.left(), expectedX);
        // bottom() is the field's last row of pixels, so with the tolerance the popup may start on
        // that row or up to two below it.
        EXPECT_PRED2(near, shown.top(), field.bottom());
        // Closes the popup before the next row builds a new window, and checks on the way that
        // Escape does close it.
        QTest::keyClick(popup, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(popup->isVisible());
    }
}

}  // namespace
