// A date or a time typed into a picker as the user types it, and the ways the
// typing ends before a command reads the picker: the table tests of every
// window with pickers run each typing style against each ending the window
// offers. Real key events; window tests only.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/DateTimeCtrl.h"

// How the text goes into the picker.
enum class TypedAs {
    CtrlA,         // Ctrl+A, then the whole text
    FieldByField,  // a click on the first field, then each field and its separator
    HomeShiftEnd,  // Home, Shift+End, then the whole text
    TabInto,       // Tab from the control before it, then the text
    Pasted,        // Ctrl+A, Ctrl+V of the text
};
inline const std::vector<TypedAs> kEveryTyping = {TypedAs::CtrlA, TypedAs::FieldByField, TypedAs::HomeShiftEnd,
                                                  TypedAs::TabInto, TypedAs::Pasted};

inline std::string TypedAsName(TypedAs how)
{
    switch (how) {
    case TypedAs::CtrlA:
        return "after Ctrl+A";
    case TypedAs::FieldByField:
        return "field by field";
    case TypedAs::HomeShiftEnd:
        return "after Home, Shift+End";
    case TypedAs::TabInto:
        return "after Tab into the field";
    case TypedAs::Pasted:
        return "pasted";
    }
    return {};
}

// One way the typing ends and the window's command runs: the keys or the
// click, given the picker that still has the focus.
struct TypingEnd {
    std::string name;
    std::function<void(CDateTimeCtrl&)> run;
};

// The control Tab leaves for the picker: the one before it in the focus
// chain that takes the focus from Tab and gives it up with Tab.
inline QWidget* ControlBefore(CDateTimeCtrl& picker)
{
    for (QWidget* w = picker.previousInFocusChain(); w != nullptr && w != &picker; w = w->previousInFocusChain()) {
        if (picker.isAncestorOf(w) || !w->isVisibleTo(picker.window()) || !w->isEnabled())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) == 0 || w->focusProxy() != nullptr)
            continue;
        // Text boxes keep the Tab key.
        if (qobject_cast<QPlainTextEdit*>(w) != nullptr || qobject_cast<QTextEdit*>(w) != nullptr)
            continue;
        return w;
    }
    return nullptr;
}

// Gives the picker the focus (its window active) and types text as said;
// the typing is left open: the focus stays in the picker.
inline void TypeOpen(CDateTimeCtrl& picker, TypedAs how, const QString& text)
{
    QWidget* window = picker.window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* edit = picker.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    switch (how) {
    case TypedAs::FieldByField:
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(4, edit->height() / 2));
        QApplication::processEvents();
        break;
    case TypedAs::TabInto: {
        QWidget* before = ControlBefore(picker);
        ASSERT_NE(before, nullptr);
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QApplication::processEvents();
        break;
    }
    default:
        picker.setFocus(Qt::OtherFocusReason);
        break;
    }
    ASSERT_TRUE(picker.hasFocus()) << TypedAsName(how);
    switch (how) {
    case TypedAs::CtrlA:
        QTest::keyClick(&picker, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&picker, text);
        break;
    case TypedAs::HomeShiftEnd:
        QTest::keyClick(&picker, Qt::Key_Home);
        QTest::keyClick(&picker, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClicks(&picker, text);
        break;
    case TypedAs::Pasted:
        QApplication::clipboard()->setText(text);
        QTest::keyClick(&picker, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&picker, Qt::Key_V, Qt::ControlModifier);
        break;
    case TypedAs::FieldByField:
    case TypedAs::TabInto:
        QTest::keyClicks(&picker, text);
        break;
    }
    QApplication::processEvents();
}

// Key presses sent where the user's keys go: the focus widget. A button
// pressed by its mnemonic shows itself down for a moment before it clicks.
inline void PressKeys(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
    if (modifiers & Qt::AltModifier)
        QTest::qWait(150);
    QApplication::processEvents();
}

// The endings every window has: Tab out of the field, then command; Enter in
// the field, then command (none: Enter is the command, the default button).
inline TypingEnd TabThen(std::function<void()> command)
{
    return {"Tab, then the command", [command](CDateTimeCtrl& picker) {
                QTest::keyClick(&picker, Qt::Key_Tab);
                QApplication::processEvents();
                command();
            }};
}
inline TypingEnd EnterThen(std::function<void()> command = {})
{
    return {command ? "Enter, then the command" : "Enter", [command](CDateTimeCtrl& picker) {
                QTest::keyClick(&picker, Qt::Key_Return);
                QApplication::processEvents();
                if (command)
                    command();
            }};
}
// The command's keys pressed while the focus is in the field (a mnemonic or
// a window shortcut).
inline TypingEnd KeysInField(std::string name, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    return {std::move(name), [key, modifiers](CDateTimeCtrl&) { PressKeys(key, modifiers); }};
}
