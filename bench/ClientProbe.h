// What the started-client benchmarks' children share: answering the dialogs
// of a start as a user would, and telling when the client has settled.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/IdentityDlgs.h"
#include "app/QuendraApp.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "contacts/ContactQuendraListCtrl.h"
#include "platform/ui/Dialog.h"
#include "views/DayView.h"

// Ends the process when a dialog nobody expected stands in the start's way.
[[noreturn]] inline void StartBlockedBy(const char* program, QWidget* dialog)
{
    QString texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        texts += QStringLiteral(" | ") + label->text();
    std::fprintf(stderr, "%s: a dialog blocks the start: %s%s\n", program, qPrintable(dialog->windowTitle()),
                 qPrintable(texts));
    _exit(3);
}

// Answers a shown window as a user would: the log-in dialog with the
// password in QUENDRA_IDLE_PASSWORD and Enter (beforeReturn runs right
// before the Enter), the names a new view or the contacts window asks for
// (the user's own, as offered), and the warning before a large first
// download of contacts (go ahead). Any other modal dialog ends the process.
inline void AnswerStartDialog(const char* program, QObject* watched, const std::function<void()>& beforeReturn)
{
    auto* dialog = dynamic_cast<CIdentityDlg*>(watched);
    if (dialog == nullptr) {
        if (auto* names = dynamic_cast<CDialog*>(watched);
            names != nullptr && (names->windowTitle() == QStringLiteral("Names Shown") ||
                                 names->windowTitle() == QStringLiteral("Contact Selection"))) {
            QMetaObject::invokeMethod(
                names, [names] { names->OnCommand(IDOK, BN_CLICKED); }, Qt::QueuedConnection);
            return;
        }
        if (auto* other = qobject_cast<QDialog*>(watched); other != nullptr && other->isModal()) {
            for (const QLabel* label : other->findChildren<QLabel*>())
                if (label->text().contains(QStringLiteral("contacts to download")))
                    for (QAbstractButton* button : other->findChildren<QAbstractButton*>())
                        if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Yes")) {
                            QMetaObject::invokeMethod(
                                button, [button] { button->click(); }, Qt::QueuedConnection);
                            return;
                        }
            StartBlockedBy(program, other);
        }
        return;
    }
    QMetaObject::invokeMethod(
        dialog,
        [dialog, beforeReturn] {
            const char* password = std::getenv("QUENDRA_IDLE_PASSWORD");
            if (auto* edit = dialog->GetDlgItemAs<QLineEdit>(CIdentityDlg::IDC_PASSWORD))
                edit->setText(QString::fromUtf8(password != nullptr ? password : ""));
            if (beforeReturn)
                beforeReturn();
            dialog->OnCommand(IDOK, BN_CLICKED);
        },
        Qt::QueuedConnection);
}

// The client's servers connected with no request under way and no poll
// waiting, a day view shown, and a shown contacts list of rows rows when
// rows is not negative.
inline bool ClientSettled(CQuendraApp& app, int rows)
{
    for (const auto& entry : app.GetServerEntries()) {
        CRemoteServer* server = entry->GetRemoteServer();
        if (server == nullptr || !server->IsConnected() || app.IsServerBusy(*entry) || entry->skippedPoll)
            return false;
    }
    bool dayView = false;
    int listed = -1;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* view = dynamic_cast<CDayView*>(widget); view != nullptr && view->isVisible())
            dayView = true;
        if (auto* list = dynamic_cast<CContactQuendraListCtrl*>(widget); list != nullptr && list->isVisible())
            listed = list->GetRowCount();
    }
    return dayView && (rows < 0 || listed == rows);
}
