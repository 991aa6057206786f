// "Transfer Contacts": hands the current contact, or every contact of the
// active list, to another name on the server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/IDList.h"
#include "platform/ui/Dialog.h"

class CWnd;
class QLabel;
class QListWidget;

constexpr int IDC_TC_NAMES = 148;
constexpr int IDC_TC_CURRENT = 690;
constexpr int IDC_TC_ALL = 691;
constexpr int IDC_TC_STATUS = 692;

// Contacts go to the server in batches of this many.
constexpr size_t kTransferBatchSize = 500;

// The batches a transfer sends, in order: scope 1 every id of contactIDs,
// scope 0 the current contact alone. The last batch is sent even when empty
// (1,000 ids: 500, 500, 0), as the server has always received it.
std::vector<CIDList> TransferBatches(const CIDList& contactIDs, int32_t currentContactID, int scope);

class CTransferContactsDlg : public CDialog {
public:
    explicit CTransferContactsDlg(CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // Filled by the caller.
    CIDList contactIDs;
    // Below 1: none.
    int32_t currentContactID = 0;
    // 0: the current contact; 1: all of the active list.
    int scope = 0;
    // The chosen name's text after OK.
    std::string targetName;

protected:
    void BuildControls() override;

private:
    QListWidget* m_names = nullptr;
    QLabel* m_status = nullptr;
};

// The list pane's Transfer link: runs the dialog on the active list's
// contacts and, on OK, keeps the chosen name for next time. True on OK (the
// caller then reloads its list).
bool RunTransferContacts(CWnd* parent, const CIDList& contactIDs, int32_t currentContactID);
