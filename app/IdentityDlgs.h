// The account dialogs: "Log-In Identity" (CIdentityDlg: user name, password
// and, while the client knows no server, the way to connect one), "Set
// Password" (CEditPasswordDlg) and "E-Mail Address" (CDLGAddress).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Dialog.h"

class CQuendraApp;
class CScheduleName;
class IServerConnector;
struct IdentityInfo;

class CIdentityDlg : public CDialog {
public:
    static constexpr uint32_t IDD = 178;
    static constexpr int IDC_REMEMBER = 146;
    static constexpr int IDC_CONNECT = 158;
    static constexpr int IDC_PASSWORD = 159;
    static constexpr int IDC_NAME = 329;
    static constexpr int IDC_PASSWORD_LABEL = 403;
    static constexpr int IDC_NAME_LABEL = 440;
    static constexpr int IDC_PROMPT = 581;
    static constexpr int IDC_ADDRESS = 595;
    static constexpr int IDC_PICTURE = 614;
    static constexpr int IDC_VERSION = 615;
    static constexpr int IDC_HELP = 633;
    // Width of the picture column that embedded mode leaves out.
    static constexpr int kPictureWidth = 250;

    explicit CIdentityDlg(CQuendraApp& app, QWidget* parent = nullptr);
    ~CIdentityDlg() override;

    // User name, password and remember flag from the record; the caller sets
    // serverName itself.
    void SetIdentity(const IdentityInfo& identity);
    // The connector of "Connect to Server..."; by default one over the
    // application's contacted servers.
    void SetConnector(IServerConnector* connector) { m_connector = connector; }
    // Opens a local file with its application: 0 done, 2 no such file, 31 no
    // application for it, other values as the shell reports them. The
    // default opens it through the desktop.
    using FileOpener = std::function<int(const std::string& path)>;
    void SetFileOpener(FileOpener opener) { m_opener = std::move(opener); }

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;

    std::string password;
    std::string serverName;
    int rememberPassword = 0;
    std::string userName;
    bool needsServer = true;    // no server chosen yet
    bool connectedHere = false;  // this dialog connected a new server

protected:
    void BuildControls() override;

private:
    void OnConnectToServer();
    void OnHelp();
    void FocusFirstEntryToType();

    CQuendraApp& m_app;
    IServerConnector* m_connector = nullptr;
    std::unique_ptr<IServerConnector> m_ownConnector;
    FileOpener m_opener;
};

class CEditPasswordDlg : public CDialog {
public:
    static constexpr uint32_t IDD = 319;
    static constexpr int IDC_CURRENT = 329;
    static constexpr int IDC_NEW = 330;
    static constexpr int IDC_VERIFY = 331;

    explicit CEditPasswordDlg(QWidget* parent = nullptr);

    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    std::string currentPassword;
    std::string newPassword;
    std::string verifyPassword;
    // The name whose password is set (the caller's; not owned).
    CScheduleName* scheduleName = nullptr;

protected:
    void BuildControls() override;

private:
    std::string m_storedPassword;
};

class CDLGAddress : public CDialog {
public:
    static constexpr uint32_t IDD = 235;
    static constexpr int IDC_ADDRESS = 290;

    explicit CDLGAddress(QWidget* parent = nullptr);
    void DoDataExchange(CDataExchange* pDX) override;

    std::string address;

protected:
    void BuildControls() override;
};
