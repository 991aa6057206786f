// The "Server Settings" page of the Preferences sheet: how often servers are
// polled, the connection and double-booking time-outs and the client port;
// whether the client is connected to the current server; taking that server
// offline or online, and deleting every server connection.
#pragma once

#include <cstdint>

#include "platform/ui/PropertySheet.h"

class CQuendraApp;

class CServerPrefsPage : public CPropertyPage {
public:
    static constexpr uint32_t IDD = 224;
    static constexpr int IDC_REQUEST_PERIOD = 198;
    static constexpr int IDC_REQUEST_HOURS = 199;
    static constexpr int IDC_REQUEST_MINUTES = 200;
    static constexpr int IDC_PORT = 201;
    static constexpr int IDC_TIMEOUT = 202;
    static constexpr int IDC_TIMEOUT_MINUTES = 203;
    static constexpr int IDC_TIMEOUT_SECONDS = 204;
    static constexpr int IDC_CC_MINUTES = 205;
    static constexpr int IDC_CC_SECONDS = 206;
    static constexpr int IDC_DELETE = 295;
    static constexpr int IDC_CC_TIMEOUT = 329;
    static constexpr int IDC_STATUS = 492;
    static constexpr int IDC_ACTIVATE = 494;

    explicit CServerPrefsPage(CQuendraApp& app);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    // The exchange from the controls; true when the page was never shown.
    bool Validate();
    bool IsShown() const { return m_initialised; }
    void RefreshConnectionBox();

    int requestPeriod = 10;
    int requestUnits = 1;
    int port = 4300;
    int timeoutPeriod = 1;
    int timeoutUnits = 0;
    int ccTimeoutPeriod = 3;
    int ccTimeoutUnits = 0;

protected:
    void BuildControls() override;

private:
    void OnActivate();
    void OnDelete();

    CQuendraApp& m_app;
    bool m_initialised = false;
};
