// Dialogs 103, 105 and 108, built from their templates. Every button, and
// Escape or the close box as IDCANCEL, goes to the dialog procedure, which
// decides whether the dialog ends and with what result.
#pragma once

#include "launcher/LauncherUI.h"

#include <QDialog>

class CLauncherDialog : public QDialog {
    Q_OBJECT
public:
    CLauncherDialog(const DialogTemplate& dialog, DialogProc proc, QWidget* parent = nullptr);

    // Runs the dialog; returns the result the procedure ended it with.
    int Run();

    void reject() override;

private:
    void Command(int id);

    DialogProc m_proc;
    int m_result = 0;
};
