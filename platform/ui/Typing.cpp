#include "platform/ui/Typing.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>

#include "platform/ui/DateTimeCtrl.h"

void FinishTyping(QWidget* control)
{
    // A spin box's own line edit stands for the spin box.
    if (qobject_cast<QLineEdit*>(control) != nullptr && control->parentWidget() != nullptr &&
        qobject_cast<QAbstractSpinBox*>(control->parentWidget()) != nullptr)
        control = control->parentWidget();
    auto* spin = qobject_cast<QAbstractSpinBox*>(control);
    if (spin == nullptr)
        return;
    // A picker keeps text it refuses; reading the spin box would put the
    // old value back over it.
    if (auto* picker = dynamic_cast<CDateTimeCtrl*>(spin); picker != nullptr && !picker->CommitTyping())
        return;
    spin->interpretText();
}

void FinishFocusedTyping()
{
    FinishTyping(QApplication::focusWidget());
}
