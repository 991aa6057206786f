// Typing into a time picker as the user does, with real key events: the
// field's text selected one of the ways a user selects it, the keys, then
// Tab to leave the field. Window tests only.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include "platform/ui/DateTimeCtrl.h"

// How the field's text is selected before the keys.
enum class TimeSelection {
    CtrlA,         // the whole text, Ctrl+A
    HomeShiftEnd,  // the whole text, Home then Shift+End
    ClickHours,    // a click on the hours selects them
    CaretAtEnd,    // End: nothing selected
};

// Focuses picker (its window active) and selects as said.
inline void SelectTimeField(CDateTimeCtrl& picker, TimeSelection selection)
{
    QWidget* window = picker.window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* edit = picker.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    if (selection == TimeSelection::ClickHours) {
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(4, edit->height() / 2));
        QApplication::processEvents();
        ASSERT_TRUE(picker.hasFocus());
        return;
    }
    picker.setFocus(Qt::OtherFocusReason);
    if (selection == TimeSelection::CtrlA) {
        QTest::keyClick(&picker, Qt::Key_A, Qt::ControlModifier);
    } else if (selection == TimeSelection::HomeShiftEnd) {
        QTest::keyClick(&picker, Qt::Key_Home);
        QTest::keyClick(&picker, Qt::Key_End, Qt::ShiftModifier);
    } else {
        QTest::keyClick(&picker, Qt::Key_End);
    }
    QApplication::processEvents();
    ASSERT_TRUE(picker.hasFocus());
}

// Selects, types keys and leaves the field with Tab.
inline void TypeTime(CDateTimeCtrl& picker, const QString& keys, TimeSelection selection = TimeSelection::CtrlA)
{
    SelectTimeField(picker, selection);
    if (::testing::Test::HasFatalFailure())
        return;
    QTest::keyClicks(&picker, keys);
    QTest::keyClick(&picker, Qt::Key_Tab);
    QApplication::processEvents();
}
