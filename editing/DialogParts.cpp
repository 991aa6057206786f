/*
 * Small helpers shared by dialogs: text trimming, the OK and Cancel row, label colors and a mail
 * check.
 */
#include "editing/DialogParts.h"

#include <QBoxLayout>
#include <QPushButton>

#include "app/QuendraApp.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "model/Label.h"
#include "platform/ui/Dialog.h"

// For "  ab " the first kept index is 2 and the last 3, so 3 - 2 + 1 = 2 characters are copied.
// Blank text gives an empty string.
std::string TrimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

void AddOkCancelRow(CDialog& dialog, QBoxLayout* column)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    dialog.AddControl(IDOK, ok);
    buttons->addWidget(ok);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    dialog.AddControl(IDCANCEL, cancel);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
}

COLORREF LabelListColor(const CLabel& label)
{
    // Red sits in the lowest byte: red 10, green 20, blue 30 give 0x021E140A.
    return 0x02000000u | (static_cast<uint32_t>(label.GetColorBlue() & 0xFF) << 16) |
           (static_cast<uint32_t>(label.GetColorGreen() & 0xFF) << 8) |
           static_cast<uint32_t>(label.GetColorRed() & 0xFF);
}

bool FirstServerSendsMail(CQuendraApp& app)
{
    // Only the first server counts; with no entry, or no remote server behind it, the answer is
    // false.
    const CContactedServerList& servers = app.GetServerEntries();
    if (servers.begin() == servers.end() || (*servers.begin())->GetRemoteServer() == nullptr)
        return false;
    return (*servers.begin())->GetRemoteServer()->IsEmailConfigured();
}
