// The connect dialogs: "Connect to Server" (CServerIP), its "Advanced
// Settings" (CServerConnectAdvancedDlg, the client port) and the small
// modeless "Waiting For Server" (CWaitingForServer).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "comm/ServerConnect.h"
#include "platform/ui/Dialog.h"

// Declares three dialogs that exchange data with their callers through public members: the caller
// sets some before opening and reads others afterwards. The port dialog also writes its value to
// the settings.
class QLabel;
class QLineEdit;
class QPushButton;

class CServerIP : public CDialog {
public:
    static constexpr uint32_t IDD = 250;
    static constexpr int IDC_ADDRESS = 292;
    static constexpr int IDC_ADVANCED = 596;
    static constexpr int IDC_HINT = 636;

    CServerIP(IServerConnector& connector, bool embedded, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;

    // Shown when the dialog opens and overwritten on each OK, even if the connection then fails.
    std::string address;     // as typed
    std::string serverName;  // the result

protected:
    void BuildControls() override;

private:
    // Held by reference, so the connector must outlive the dialog.
    IServerConnector& m_connector;
    bool m_embedded;
};

class CServerConnectAdvancedDlg : public CDialog {
public:
    static constexpr uint32_t IDD = 397;
    static constexpr int IDC_PORT = 201;
    static constexpr int IDC_NOTE = 613;

    explicit CServerConnectAdvancedDlg(bool embedded, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // Loaded from the settings on opening, which replaces a value set beforehand.
    uint32_t port = 0;

protected:
    void BuildControls() override;

private:
    bool m_embedded;
};

class CWaitingForServer : public CDialog {
public:
    static constexpr uint32_t IDD = 271;
    static constexpr int IDC_ICON = 553;
    static constexpr int IDC_TEXT = 330;

    explicit CWaitingForServer(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void OnCancel() override;

    // Becomes 1 in OnCancel; the class does not reset it.
    int cancelled = 0;
    // Zero selects the names-update wording and must be set before OnInitDialog.
    int printMode = 1;

protected:
    void BuildControls() override;
};
