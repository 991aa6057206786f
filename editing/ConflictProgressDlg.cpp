/*
 * Shows a small window with a busy bar and a status line for as long as the object lives. It is
 * modeless and its caller keeps the thread, so it repaints by pumping events itself after opening
 * and after each new text.
 */
#include "editing/ConflictProgressDlg.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

CDlgSrchConflicts::CDlgSrchConflicts() : CDialog(103, nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    CreateModeless();
    // User input stays queued, so no click or key can start something else in mid-query.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

CDlgSrchConflicts::~CDlgSrchConflicts()
{
    EndDialog(IDCANCEL);
}

void CDlgSrchConflicts::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    // A busy bar in place of the animation.
    auto* busy = new QProgressBar(this);
    // An empty range makes Qt show a moving busy bar; StopAnimation ends that with 0 to 1.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    AddControl(IDC_CONFLICT_ANIMATION, busy);
    column->addWidget(busy);
    auto* status = new QLabel(this);
    status->setMinimumWidth(260);
    AddControl(IDC_CONFLICT_STATUS, status);
    column->addWidget(status);
}

void CDlgSrchConflicts::SetText(const std::string& text)
{
    SetDlgItemText(IDC_CONFLICT_STATUS, text);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CDlgSrchConflicts::StopAnimation()
{
    if (auto* busy = GetDlgItemAs<QProgressBar>(IDC_CONFLICT_ANIMATION))
        busy->setRange(0, 1);
}
