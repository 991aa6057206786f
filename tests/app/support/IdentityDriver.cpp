/*
 * Polls from a timer for visible log-in dialogs and answers them one per tick, noting first what
 * each one showed. The timer fires only while an event loop runs, which a modal dialog's own loop
 * provides, so the driver must exist before the code under test opens the dialog.
 */
#include "tests/app/support/IdentityDriver.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/IdentityDlgs.h"

CIdentityDriver::CIdentityDriver(std::initializer_list<IdentityAnswer> answers)
    : m_answers(answers.begin(), answers.end()), m_timer(std::make_unique<QTimer>())
{
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { Tick(); });
    m_timer->start(5);
}

// Defined here because the header only declares QTimer, and unique_ptr needs the complete type to
// delete it.
CIdentityDriver::~CIdentityDriver() = default;

void CIdentityDriver::Tick()
{
    for (CDialog* dialog : GetOpenDialogs()) {
        auto* identity = dynamic_cast<CIdentityDlg*>(dialog);
        // A dialog that isn't visible yet is left for a later tick, so it uses up no answer.
        if (identity == nullptr || !identity->isVisible())
            continue;
        Seen seen;
        seen.userName = identity->GetDlgItemText(CIdentityDlg::IDC_NAME);
        seen.password = identity->GetDlgItemText(CIdentityDlg::IDC_PASSWORD);
        seen.connectText = identity->GetDlgItemText(CIdentityDlg::IDC_CONNECT);
        seen.connectEnabled = identity->GetDlgItem(CIdentityDlg::IDC_CONNECT)->isEnabled();
        seen.addressText = identity->GetDlgItemText(CIdentityDlg::IDC_ADDRESS);
        // Stays 0 when the focus is on neither of these two fields.
        for (int id : {CIdentityDlg::IDC_NAME, CIdentityDlg::IDC_PASSWORD})
            if (identity->focusWidget() == identity->GetDlgItem(id))
                seen.focused = id;
        m_seen.push_back(seen);
        if (m_answers.empty()) {
            identity->OnCommand(IDCANCEL, BN_CLICKED);
            return;
        }
        const IdentityAnswer answer = m_answers.front();
        // Taken off the queue before OnCommand, so a tick during that call would find the next
        // answer.
        m_answers.pop_front();
        if (!answer.ok) {
            identity->OnCommand(IDCANCEL, BN_CLICKED);
            return;
        }
        identity->GetDlgItemAs<QLineEdit>(CIdentityDlg::IDC_NAME)->setText(QString::fromStdString(answer.userName));
        identity->GetDlgItemAs<QLineEdit>(CIdentityDlg::IDC_PASSWORD)
            ->setText(QString::fromStdString(answer.password));
        identity->GetDlgItemAs<QCheckBox>(CIdentityDlg::IDC_REMEMBER)->setChecked(answer.remember);
        identity->OnCommand(IDOK, BN_CLICKED);
        return;
    }
}
