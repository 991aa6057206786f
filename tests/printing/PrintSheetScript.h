// Answers the next print sheet that opens: act runs on it, then button
// (IDPRINT, IDPREVIEW, IDCANCEL) is pressed unless act ended the sheet.
#pragma once

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "printing/PrintDlg.h"

inline void AnswerPrintSheet(int button, std::function<void(CPrintDlg&)> act = {})
{
    QTimer::singleShot(0, [button, act] {
        CPrintDlg* sheet = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* open = dynamic_cast<CPrintDlg*>(widget); open != nullptr && open->isVisible())
                sheet = open;
        if (sheet == nullptr) {
            ADD_FAILURE() << "no print sheet open";
            return;
        }
        if (act)
            act(*sheet);
        auto* pressed = sheet->GetDlgItemAs<QAbstractButton>(button);
        if (pressed != nullptr && sheet->IsOpen() && sheet->isVisible())
            pressed->click();
        if (sheet->IsOpen() && sheet->isVisible())
            sheet->OnCancel();
    });
}
