/*
 * Turns a set of contact ids into a tab-separated text file. ExportContacts asks for the scope and
 * then the file, and only after both answers builds the text and writes it; cancelling either
 * question ends the export with nothing read or written. The text is the header followed by the
 * line each contact makes of itself, both following the same scope choice.
 */
#include "contacts/ContactExport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "contacts/ContactPickers.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/IDList.h"
#include "platform/AtomicFile.h"
#include "platform/Prompt.h"
#include "platform/ui/DataExchange.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"
#include "settings/Settings.h"

CExportContactsDlg::CExportContactsDlg(CWnd* parent) : CDialog(383, ParentWidget(parent))
{
    setWindowTitle(QStringLiteral("Export Contact Data"));
}

void CExportContactsDlg::BuildControls()
{
    auto* prompt = new QLabel(QStringLiteral("Please indicate what contact data you wish to export:"), this);
    auto* main = new QRadioButton(QStringLiteral("Main Page Data Only"), this);
    // The doubled ampersand shows as one; a single one would mark a shortcut key.
    auto* details = new QRadioButton(QStringLiteral("Main && Detail Data (Excluding Linked Events)"), this);
    AddControl(IDC_EXPORT_MAIN, main);
    AddControl(IDC_EXPORT_DETAILS, details);
    // The order given here sets the numbers DDX_Radio exchanges with scope: Main is 0, Main and
    // Details is 1.
    AddRadioGroup({IDC_EXPORT_MAIN, IDC_EXPORT_DETAILS});
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    AddControl(IDOK, ok);
    AddControl(IDCANCEL, cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(main);
    layout->addWidget(details);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

void CExportContactsDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Radio(pDX, IDC_EXPORT_MAIN, scope);
}

std::string ContactExportHeader(IScheduleServer& service, const std::string& serverName, bool mainAndDetails)
{
    std::string header = LoadStringResource(33503);
    if (mainAndDetails) {
        header += LoadStringResource(33504);
        // Ten columns are written whether or not the server has the fields, so that the header's
        // column count does not vary. A missing or unnamed field takes the string 33504 + number:
        // 33505 for number 1, 33514 for number 10.
        for (int16_t number = 1; number <= 10; ++number) {
            TAutoPtr<CCustomField> field;
            field.Reset(service.GetCustomField(number, 0, serverName));
            // A name from the server may hold anything: cleaned as the lines' fields are.
            header += field && !field->GetFieldName().empty() ? ContactExportField(field->GetFieldName())
                                                              : LoadStringResource(33504 + number);
            header += '\t';
        }
    }
    header += "\r\n";
    return header;
}

std::string BuildContactExport(IScheduleServer& service, const std::string& serverName, const CIDList& ids,
                               bool mainAndDetails)
{
    std::string text = ContactExportHeader(service, serverName, mainAndDetails);
    // In id order: the same found set gives the same file.
    std::vector<int32_t> ordered(ids.begin(), ids.end());
    std::sort(ordered.begin(), ordered.end());
    // std::unique drops only equal neighbours and so relies on the sort above: 5, 3, 5 becomes 3,
    // 5, 5 and then 3, 5, and no contact is written twice.
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    // Read together, but for those already loaded (the service keeps them).
    std::vector<TAutoPtr<CContact>> contacts;
    service.GetContacts(ordered, contacts);
    // A null entry, where no contact was delivered, adds no line.
    for (const TAutoPtr<CContact>& contact : contacts)
        if (contact)
            text += contact->GetExportLine(mainAndDetails);
    return text;
}

bool ExportContacts(IScheduleServer& service, const CIDList& ids, CWnd* parent)
{
    CExportContactsDlg dialog(parent);
    if (dialog.DoModal() != IDOK)
        return false;
    FileSaveRequest request;
    request.filter = LoadStringResource(72) + "|*.txt||";
    // The dialog adds the extension before it asks about replacing a file.
    request.defaultExtension = "txt";
    request.initialDir = PathsSettings[idxDocDir];
    request.pathMustExist = true;
    request.hideReadOnly = true;
    request.overwritePrompt = true;
    std::string chosen;
    if (!GetPrompt().ChooseFileToSave(request, chosen) || chosen.empty())
        return false;
    std::filesystem::path path(chosen);
    // Catches a chosen name that still has no extension: "list" becomes "list.txt", while
    // "list.csv" stays as it is.
    if (!path.has_extension())
        path += ".txt";
    CQuendraApp* app = CQuendraApp::Get();
    const std::string serverName = app != nullptr ? app->GetIdentity().serverName : std::string();
    const std::string text = BuildContactExport(service, serverName, ids, dialog.scope == 1);
    // A failed write is reported here and answered with false, so true means that the file was
    // written.
    if (!WriteFileAtomically(path, text)) {
        AfxMessageBox(FormatText(LoadStringResource(33502), {path.string()}), MB_OK | MB_ICONSTOP);
        return false;
    }
    return true;
}
