// Dialogs 103, 105 and 108, built from their templates. Every button, and
// Escape or the close box as IDCANCEL, goes to the dialog procedure, which
// decides whether the dialog ends and with what result.
#pragma once

#include "launcher/LauncherUI.h"

#include <QDialog>

#include <map>

class CLauncherDialog : public QDialog {
    Q_OBJECT
public:
    CLauncherDialog(const DialogTemplate& dialog, DialogProc proc, QWidget* parent = nullptr);

    // Runs the dialog; returns the result the procedure ended it with.
    int Run();
    // The button or text with this id; nullptr for none.
    QWidget* Control(int id) const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Command(int id);

    DialogProc m_proc;
    std::map<int, QWidget*> m_controls;
    int m_result = 0;
};
