// Times typed into a focused time picker key by key: the picker ends holding
// exactly the time typed, or keeps the typed text in view and gives no value.
#include "platform/ui/DateTimeCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "tests/support/QtApp.h"
#include "tests/support/TimeTyping.h"

namespace {

const QString kTwelveHour = QStringLiteral("h:mm AP");
const QString kTwentyFourHour = QStringLiteral("H:mm");
const QString kSpan = QStringLiteral("H'h 'mm'm'");

// How the field is entered before the typing.
enum class Entry {
    CtrlA,         // Ctrl+A
    HomeShiftEnd,  // Home, then Shift+End
    Tab,           // Tab from the control before it: the hours are selected
    ClickHours,    // a click on the hours
    CaretAtEnd,    // End: nothing selected
};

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

class DateTimeCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestQtApp();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        before = new QLineEdit(window.get());
        picker = new CDateTimeCtrl(CDateTimeCtrl::Kind::Time, window.get());
        after = new QLineEdit(window.get());
        layout->addWidget(before);
        layout->addWidget(picker);
        layout->addWidget(after);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The picker shows 10:15 AM in format and has the focus as entry leaves it.
    void Enter(const QString& format, Entry entry)
    {
        picker->setDisplayFormat(format);
        ASSERT_TRUE(picker->SetTime(SystemTime{1899, 12, 6, 30, 10, 15, 0, 0}));
        before->setFocus();
        QApplication::processEvents();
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
        if (entry == Entry::CtrlA || entry == Entry::HomeShiftEnd) {
            ASSERT_EQ(edit->selectedText(), edit->text());
        }
        if (entry == Entry::Tab || entry == Entry::ClickHours) {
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
        QLineEdit* edit = picker->findChild<QLineEdit*>();
        SystemTime time;
        if (expected) {
            ASSERT_TRUE(picker->GetTime(time)) << edit->text().toStdString();
            EXPECT_EQ(QTime(time.hour, time.minute, time.second), *expected) << edit->text().toStdString();
            EXPECT_EQ(picker->time(), *expected);
            EXPECT_EQ(edit->text(), picker->locale().toString(*expected, picker->displayFormat()));
        } else {
            EXPECT_FALSE(picker->GetTime(time)) << "took " << time.hour << ":" << time.minute;
            EXPECT_EQ(edit->text(), shown) << "the refused text stays in view";
            EXPECT_EQ(picker->time(), QTime(10, 15)) << "the value stays as it was";
        }
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* before = nullptr;
    CDateTimeCtrl* picker = nullptr;
    QLineEdit* after = nullptr;
};

TEST_F(DateTimeCtrlTest, TypedTimesAreHeldExactlyOrRefusedInView)
{
    struct Case {
        QString format;
        QString typed;
        std::optional<QTime> whole;   // over the whole text
        std::optional<QTime> hours;   // over the selected hours
    };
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
        {kTwelveHour, "13:00 PM", refused, refused},
        {kTwelveHour, "25:00", refused, refused},
        {kTwelveHour, "3:75 PM", refused, refused},
        {kTwelveHour, "noon", refused, refused},
        {kTwentyFourHour, "15:45", QTime(15, 45), QTime(15, 45)},
        {kTwentyFourHour, "0:30", QTime(0, 30), QTime(0, 30)},
        {kTwentyFourHour, "9", QTime(9, 0), QTime(9, 15)},
        {kTwentyFourHour, "3:45 PM", refused, refused},
        {kSpan, "1h 30m", QTime(1, 30), QTime(1, 30)},
        {kSpan, "45m", QTime(0, 45), QTime(0, 45)},
        {kSpan, "2:05", QTime(2, 5), QTime(2, 5)},
        {kSpan, "2 PM", refused, refused},
    };
    for (const Case& c : cases) {
        for (const Entry entry : {Entry::CtrlA, Entry::HomeShiftEnd, Entry::Tab, Entry::ClickHours}) {
            SCOPED_TRACE(c.format.toStdString() + " / " + Name(entry) + " / " + c.typed.toStdString());
            Enter(c.format, entry);
            if (HasFatalFailure())
                return;
            const bool whole = entry == Entry::CtrlA || entry == Entry::HomeShiftEnd;
            const QString shownBefore = picker->findChild<QLineEdit*>()->text();
            QTest::keyClicks(picker, c.typed);
            const QString typedShown = picker->findChild<QLineEdit*>()->text();
            Leave();
            EXPECT_TRUE(after->hasFocus()) << "Tab leaves the field";
            ExpectHeld(whole ? c.whole : c.hours, typedShown);
            if (!whole && c.typed.size() == 1) {
                EXPECT_EQ(typedShown, c.typed + shownBefore.mid(2)) << "the rest of the text stays";
            }
        }
    }
}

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
        std::function<void()> keys;
        QTime held;
    };
    const Case cases[] = {
        {"Backspace over AM, then PM",
         [&] {
             Enter(kTwelveHour, Entry::CaretAtEnd);
             QTest::keyClick(picker, Qt::Key_Backspace);
             QTest::keyClick(picker, Qt::Key_Backspace);
             QTest::keyClicks(picker, QStringLiteral("PM"));
         },
         QTime(22, 15)},
        {"Backspace over AM alone: a time without AM or PM",
         [&] {
             Enter(kTwelveHour, Entry::CaretAtEnd);
             QTest::keyClick(picker, Qt::Key_Backspace);
             QTest::keyClick(picker, Qt::Key_Backspace);
         },
         QTime(10, 15)},
        {"a typed slip taken back",
         [&] {
             Enter(kTwelveHour, Entry::CtrlA);
             QTest::keyClicks(picker, QStringLiteral("4:30 Q"));
             QTest::keyClick(picker, Qt::Key_Backspace);
             QTest::keyClicks(picker, QStringLiteral("PM"));
         },
         QTime(16, 30)},
        {"pasted over the whole text",
         [&] {
             QApplication::clipboard()->setText(QStringLiteral(" 3:45 PM\n"));
             Enter(kTwelveHour, Entry::CtrlA);
             QTest::keyClick(picker, Qt::Key_V, Qt::ControlModifier);
         },
         QTime(15, 45)},
        {"pasted over the hours",
         [&] {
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
    ASSERT_TRUE(picker->GetTime(time));
    EXPECT_EQ(QTime(time.hour, time.minute), QTime(15, 45));
    // A programmatic value ends the typing.
    ASSERT_TRUE(picker->SetTime(SystemTime{1899, 12, 6, 30, 8, 0, 0, 0}));
    EXPECT_FALSE(picker->IsTyping());
    EXPECT_EQ(picker->findChild<QLineEdit*>()->text(), QStringLiteral("8:00 AM"));
}

}  // namespace
