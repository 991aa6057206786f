// A date or a time typed into a picker as the user types it, and the ways the
// typing ends before a command reads the picker: the table tests of every
// window with pickers run each typing style against each ending the window
// offers. Real key events; window tests only.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTest>
#include <QTextEdit>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/DateTimeCtrl.h"
#include "platform/ui/Dialog.h"

// The local midnight of a date in the model's local seconds.
inline int64_t LocalMidnight(int year, int month, int day)
{
    return (QDate(year, month, day).toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400;
}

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

// The control next to the picker in the focus chain (before it, or after
// it) that Tab reaches.
inline QWidget* TabNeighbour(CDateTimeCtrl& picker, bool before)
{
    for (QWidget* w = before ? picker.previousInFocusChain() : picker.nextInFocusChain(); w != nullptr && w != &picker;
         w = before ? w->previousInFocusChain() : w->nextInFocusChain()) {
        if (picker.isAncestorOf(w) || !w->isVisibleTo(picker.window()) || !w->isEnabled())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) == 0 || w->focusProxy() != nullptr)
            continue;
        return w;
    }
    return nullptr;
}

// Tab (or Shift+Tab) out of control: a date picker moves between its own
// fields first, so the key is pressed from its last (or first) field.
inline void TabOutOf(QWidget& control, bool forward)
{
    control.setFocus(Qt::OtherFocusReason);
    if (auto* dates = qobject_cast<QDateTimeEdit*>(&control))
        dates->setCurrentSectionIndex(forward ? dates->sectionCount() - 1 : 0);
    QTest::keyClick(&control, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    QApplication::processEvents();
}

// Gives the picker the focus (its window active) and types text as said;
// the typing is left open: the focus stays in the picker. False, with a
// failure added, when the picker could not be reached so.
[[nodiscard]] inline bool TypeOpen(CDateTimeCtrl& picker, TypedAs how, const QString& text)
{
    QWidget* window = picker.window();
    window->activateWindow();
    auto* edit = picker.findChild<QLineEdit*>();
    if (!QTest::qWaitForWindowActive(window) || edit == nullptr) {
        ADD_FAILURE() << "the picker's window is not active";
        return false;
    }
    switch (how) {
    case TypedAs::FieldByField:
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(4, edit->height() / 2));
        QApplication::processEvents();
        break;
    case TypedAs::TabInto: {
        // From the control before; from the one after when that is a text
        // box, which keeps the Tab key.
        QWidget* before = TabNeighbour(picker, true);
        if (before != nullptr && qobject_cast<QPlainTextEdit*>(before) == nullptr &&
            qobject_cast<QTextEdit*>(before) == nullptr) {
            TabOutOf(*before, true);
        } else if (QWidget* after = TabNeighbour(picker, false)) {
            TabOutOf(*after, false);
        }
        break;
    }
    default:
        picker.setFocus(Qt::OtherFocusReason);
        break;
    }
    if (!picker.hasFocus()) {
        ADD_FAILURE() << "no focus " << TypedAsName(how);
        return false;
    }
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
    return true;
}

// Key presses sent where the user's keys go: the focus widget. A button
// pressed by its mnemonic shows itself down for a moment before it clicks.
inline void PressKeys(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        ADD_FAILURE() << "no focus";
        return;
    }
    QTest::keyClick(focus, key, modifiers);
    if (modifiers & Qt::AltModifier)
        QTest::qWait(150);
    QApplication::processEvents();
}

// Tab out of the field, then command; Enter in the field, then command
// (none: Enter is the command, by the dialog's default button).
inline TypingEnd TabThen(std::function<void()> command)
{
    return {"Tab, then the command", [command](CDateTimeCtrl& picker) {
                QTest::keyClick(&picker, Qt::Key_Tab);
                QApplication::processEvents();
                command();
            }};
}
// Tab out of the field, then a click on the dialog's button.
inline TypingEnd TabThenClick(int button)
{
    TypingEnd end = TabThen([button] {
        auto* dialog = dynamic_cast<CDialog*>(QApplication::activeWindow());
        QWidget* control = dialog != nullptr ? dialog->GetDlgItem(button) : nullptr;
        if (control == nullptr) {
            ADD_FAILURE() << "no button " << button;
            return;
        }
        QTest::mouseClick(control, Qt::LeftButton);
        QApplication::processEvents();
    });
    end.name = "Tab, then a click on the button";
    return end;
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
