// The open font dialog (the active modal window) used as a user uses it:
// one of the effect boxes it shows ticked, then OK.
#pragma once

#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

// Ticks the shown box named tick, unless it is ticked already, and presses
// OK; returns the names of the boxes shown, in the dialog's order.
inline std::vector<std::string> TickEffectAndAccept(const QString& tick)
{
    std::vector<std::string> offered;
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr) {
        ADD_FAILURE() << "no font dialog is open";
        return offered;
    }
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
        if (!box->isVisibleTo(dialog))
            continue;
        const QString name = box->text().remove('&');
        offered.push_back(name.toStdString());
        if (name == tick && !box->isChecked())
            box->click();
    }
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text().remove('&') == "OK")
            button->click();
    return offered;
}
