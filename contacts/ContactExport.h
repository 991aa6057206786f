// Export of the found contacts to a tab-separated text file that other
// programs read: a header line, then one line per contact, with the Main
// page fields or the Main and Details fields. Each field in the code page
// (TextForOutside), as other clients write it; CR LF line ends.
#pragma once

#include <string>

#include "platform/ui/Dialog.h"

class CIDList;
class CWnd;
class IScheduleServer;

constexpr int IDC_EXPORT_MAIN = 593;
constexpr int IDC_EXPORT_DETAILS = 594;

// "Export Contact Data": scope 0 Main page data only, 1 Main and Details.
class CExportContactsDlg : public CDialog {
public:
    explicit CExportContactsDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* pDX) override;

    int scope = 0;

protected:
    void BuildControls() override;
};

// The header line with its CR LF; with details, the custom fields' names of
// the server (their default texts where a field is missing or unnamed).
std::string ContactExportHeader(IScheduleServer& service, const std::string& serverName, bool mainAndDetails);
// Header and the lines of the contacts that still exist, in contact id order.
std::string BuildContactExport(IScheduleServer& service, const std::string& serverName, const CIDList& ids,
                               bool mainAndDetails);
// Asks the scope and the file, then writes it; message 33502 when the file
// cannot be written. False when nothing was written.
bool ExportContacts(IScheduleServer& service, const CIDList& ids, CWnd* parent);
