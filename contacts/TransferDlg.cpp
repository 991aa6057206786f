/*
 * Lets the user pick a receiving name and hands one contact or a whole list to it on the server.
 * RunTransferContacts fills in the contact ids and runs the dialog; OnInitDialog lists the
 * permitted names and settles the scope. OnOK asks for confirmation, finds the server connection
 * and sends what TransferBatches has cut up, one blocking call after another. The result code
 * steers the caller: IDOK once batches were sent, even if some failed, and IDCANCEL when there is
 * no connection.
 */
#include "contacts/TransferDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/QuendraApp.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "contacts/ContactPickers.h"
#include "contacts/ContactsDoc.h"
#include "model/AutoPtr.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleName.h"
#include "platform/ui/DataExchange.h"
#include "res/StringTable.h"
#include "settings/Settings.h"
#include "views/framework/ViewData.h"

// A batch is closed as soon as it is full, so the one left at the end holds fewer than 500 ids:
// 1,200 ids give 500, 500 and 200. An empty list with scope 1 gives a single empty batch. Any
// scope other than 1 is treated as the current contact alone.
std::vector<CIDList> TransferBatches(const CIDList& contactIDs, int32_t currentContactID, int scope)
{
    std::vector<CIDList> batches;
    CIDList batch;
    auto add = [&](int32_t id) {
        batch.Add(id);
        if (batch.size() == kTransferBatchSize) {
            batches.push_back(batch);
            batch.clear();
        }
    };
    if (scope == 1) {
        for (int32_t id : contactIDs)
            add(id);
    } else {
        add(currentContactID);
    }
    batches.push_back(batch);
    return batches;
}

CTransferContactsDlg::CTransferContactsDlg(CWnd* parent) : CDialog(441, ParentWidget(parent))
{
    setWindowTitle(QStringLiteral("Transfer Contacts"));
}

void CTransferContactsDlg::BuildControls()
{
    m_names = new QListWidget(this);
    // Items take their sorted place as they are added, so a row number says nothing about the
    // order of the candidates. That is why each item carries its name's id as data.
    m_names->setSortingEnabled(true);
    AddControl(IDC_TC_NAMES, m_names);
    auto* current = new QRadioButton(QStringLiteral("Current record"), this);
    auto* all = new QRadioButton(QStringLiteral("All records in active list"), this);
    AddControl(IDC_TC_CURRENT, current);
    AddControl(IDC_TC_ALL, all);
    // The order of the ids gives the values of scope: 0 for the current record, 1 for all records.
    AddRadioGroup({IDC_TC_CURRENT, IDC_TC_ALL});
    m_status = new QLabel(QString::fromStdString(LoadStringResource(33905)), this);
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 255, 0));
    m_status->setPalette(palette);
    m_status->hide();
    AddControl(IDC_TC_STATUS, m_status);

    auto* permission = new QLabel(
        QStringLiteral("This list includes only those names you have permission to transfer contacts to."), this);
    permission->setWordWrap(true);
    auto* note = new QLabel(QStringLiteral("Note: This only affects contacts you have permission to transfer."), this);
    note->setWordWrap(true);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    AddControl(IDOK, ok);
    AddControl(IDCANCEL, cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select Name to Transfer to:"), this));
    layout->addWidget(m_names);
    layout->addWidget(permission);
    layout->addWidget(new QLabel(QStringLiteral("Transfer:"), this));
    layout->addWidget(current);
    layout->addWidget(all);
    layout->addWidget(note);
    layout->addLayout(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
}

bool CTransferContactsDlg::OnInitDialog()
{
    // The list is filled before the base class's OnInitDialog runs, so the controls have to exist
    // by now.
    EnsureControls();
    CQuendraApp* app = CQuendraApp::Get();
    if (app != nullptr)
        app->BeginWaitCursor();
    m_names->clear();
    if (app != nullptr) {
        for (int32_t id : ContactNameCandidates()) {
            const TAutoPtr<CScheduleName> name = LoadName(id);
            // Ids without a name record and groups are left out. Of the rest, a name is listed
            // when the user's permission slip for it exists and passes the test below.
            if (!name || name->IsGroup())
                continue;
            TAutoPtr<CPermissionSlip> slip;
            slip.Reset(app->GetMyPermissionSlip(*name));
            if (!slip || !slip->TestRight4000000())
                continue;
            auto* item = new QListWidgetItem(QString::fromStdString(name->GetUser().GetName()));
            item->setData(Qt::UserRole, id);
            m_names->addItem(item);
        }
    }
    const QString previous = QString::fromStdString(GetPrevTransferNameSetting());
    for (int row = 0; row < m_names->count(); ++row) {
        // A prefix match: the first row in sorted order that begins with the saved text is
        // selected. With no saved name the prefix is empty and the first row matches.
        if (m_names->item(row)->text().startsWith(previous)) {
            m_names->setCurrentRow(row);
            break;
        }
    }
    // No current contact (the view says -1): only the whole list can go.
    const bool hasCurrent = currentContactID > 0;
    // The scope must be settled before the base call below, which fills the radio buttons from it.
    if (!hasCurrent && scope == 0)
        scope = 1;
    GetDlgItem(IDC_TC_CURRENT)->setEnabled(hasCurrent);
    const bool result = CDialog::OnInitDialog();
    if (app != nullptr)
        app->EndWaitCursor();
    return result;
}

// The scope travels both ways, but targetName is only ever read from the list, so filling the
// dialog also sets it to the preselected name. Qt can keep a current item that is not selected;
// such an item counts as no choice.
void CTransferContactsDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Radio(pDX, IDC_TC_CURRENT, scope);
    QListWidgetItem* item = m_names->currentItem();
    targetName = item != nullptr && item->isSelected() ? item->text().toStdString() : std::string();
}

void CTransferContactsDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    QListWidgetItem* item = m_names->currentItem();
    if (item == nullptr || !item->isSelected()) {
        AfxMessageBox(LoadStringResource(33378), MB_OK | MB_ICONERROR);
        return;
    }
    const std::string question =
        LoadStringResource(33900) + LoadStringResource(scope == 0 ? 33901 : 33902);
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    // The calls below block this thread: show the status text first.
    m_status->show();
    // show() alone would wait for the event loop, which doesn't run during the transfer; repaint()
    // draws at once.
    m_status->repaint();

    CQuendraApp* app = CQuendraApp::Get();
    CRemoteServer* server = nullptr;
    if (app != nullptr && app->IsServerConnected(app->GetServerName())) {
        CContactedServer* entry = app->FindContactedServer(app->GetServerName());
        server = entry != nullptr ? entry->GetRemoteServer() : nullptr;
    }
    if (server == nullptr) {
        AfxMessageBox(LoadStringResource(33903), MB_OK | MB_ICONERROR);
        // Ending with IDCANCEL makes RunTransferContacts return false, so the chosen name is not
        // saved.
        EndDialog(IDCANCEL);
        return;
    }
    const int32_t targetID = item->data(Qt::UserRole).toInt();
    bool failed = false;
    // A result of 0 marks a failed batch, but the later ones are still sent. If the second of
    // three fails, the first and third have gone, one message is shown and the dialog still ends
    // with IDOK, so that the caller reloads.
    for (const CIDList& batch : TransferBatches(contactIDs, currentContactID, scope))
        if (server->TransferContacts(batch, targetID) == 0)
            failed = true;
    if (failed)
        AfxMessageBox(LoadStringResource(33904), MB_OK | MB_ICONERROR);
    EndDialog(IDOK);
}

bool RunTransferContacts(CWnd* parent, const CIDList& contactIDs, int32_t currentContactID)
{
    CTransferContactsDlg dialog(parent);
    dialog.contactIDs = contactIDs;
    dialog.currentContactID = currentContactID;
    if (dialog.DoModal() != IDOK)
        return false;
    SetPrevTransferNameSetting(dialog.targetName);
    return true;
}
