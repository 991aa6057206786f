// The end of a control's typing, for commands that run without taking the
// focus from the field being typed in: a button's mnemonic, a window shortcut,
// a toolbar button. Pickers and spin boxes take typed text as their value only
// when the typing ends (Tab, Enter, a click elsewhere); a command that read
// them first would find the value from before the typing.
#pragma once

class QWidget;

// Ends control's typing as leaving the field would: the text it shows becomes
// its value, and its change signals go out. Text the control refuses stays
// in view, its value unchanged. Null or a control without typing: nothing.
void FinishTyping(QWidget* control);
// The same for the application's focus widget.
void FinishFocusedTyping();
