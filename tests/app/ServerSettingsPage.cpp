// The server settings page: its checks, the connection box and its two
// buttons, over a started client.
#include "app/ServerSettingsPage.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "app/Preferences.h"
#include "cache/ScheduleServer.h"
#include "settings/Settings.h"
#include "tests/app/support/PrefsFixture.h"
#include "tests/comm/support/TestServer.h"

// Validate looks at the fields together, so which message appears depends on the units and on the
// order of the checks as well as on the single numbers. The accepted values are then stored
// through OK.
TEST_F(PrefsTest, ServerSettingsAreCheckedTogether)
{
    CPrefSheet& prefs = OpenSheet();
    ASSERT_TRUE(prefs.SetActivePage(3));
    CServerPrefsPage& page = prefs.Server();
    EXPECT_EQ(page.GetDlgItemText(CServerPrefsPage::IDC_REQUEST_PERIOD), "10");
    EXPECT_EQ(page.GetDlgItemText(CServerPrefsPage::IDC_PORT), "4300");

    const std::string tooLong = "TCP/IP timeout periods must be 10 minutes or less.";
    const std::string overPeriod =
        "You may not set the TCP/IP timeout periods longer than the Server update request period.";
    // Amounts are compared after conversion: 3 minutes is 180 seconds, so a timeout of 181 seconds
    // is over the period, and 601 seconds is over the limit of 10 minutes. With a period of 1
    // hour, 61 minutes breaks both rules and the message about the period wins, while 11 minutes
    // breaks just the limit.
    const struct {
        const char* period;
        int periodUnit;  // 199 hours, 200 minutes
        const char* timeout;
        int timeoutUnit;  // 203 minutes, 204 seconds
        const char* cc;
        int ccUnit;  // 205 minutes, 206 seconds
        // Empty means that the row must be accepted without a question. That row comes last
        // because its values stay in the fields for the port checks and the final OK.
        std::string message;
        int focus;
    } cases[] = {
        {"2", 200, "1", 203, "1", 205, "Server update request period must be 3 minutes or longer.", 198},
        {"1", 199, "11", 203, "3", 205, tooLong, 202},
        {"1", 199, "10", 203, "61", 205, overPeriod, 198},
        {"1", 199, "10", 203, "601", 206, tooLong, 329},
        {"3", 200, "181", 204, "3", 205, overPeriod, 198},
        {"1", 199, "0", 203, "3", 205, "Please enter an integer between 1 and 1000.", 202},
        {"1", 199, "1", 203, "3", 205, "", 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.message);
        Type(page, CServerPrefsPage::IDC_REQUEST_PERIOD, entry.period);
        Click(page, entry.periodUnit);
        Type(page, CServerPrefsPage::IDC_TIMEOUT, entry.timeout);
        Click(page, entry.timeoutUnit);
        Type(page, CServerPrefsPage::IDC_CC_TIMEOUT, entry.cc);
        Click(page, entry.ccUnit);
        // The prompt keeps its questions from row to row, so an accepted row is checked by the
        // count not growing rather than by an empty list.
        const size_t before = prompt->Questions().size();
        const bool accepted = page.Validate();
        EXPECT_EQ(accepted, entry.message.empty());
        if (accepted) {
            EXPECT_EQ(prompt->Questions().size(), before);
            continue;
        }
        EXPECT_EQ(LastMessage(), entry.message);
        // The style also carries button bits; the mask leaves the icon alone for the comparison.
        EXPECT_EQ(prompt->Questions().back().style & MB_ICONMASK, MB_ICONEXCLAMATION);
        auto* focused = page.GetDlgItemAs<QLineEdit>(entry.focus);
        // The field at fault has its whole text selected, so typing replaces the wrong value.
        EXPECT_EQ(focused->selectedText(), focused->text());
    }
    // The other fields still hold the accepted row, so the port is the one thing that can fail
    // here. 0 lies just below the range and 70000 is above 65535.
    for (const char* port : {"0", "70000"}) {
        Type(page, CServerPrefsPage::IDC_PORT, port);
        EXPECT_FALSE(page.Validate());
        EXPECT_EQ(LastMessage(), "Please enter an integer between 1 and 65535.");
    }
    Type(page, CServerPrefsPage::IDC_PORT, "4400");
    EXPECT_TRUE(ApplyEnabled());
    prefs.OnCommand(IDOK, BN_CLICKED);
    // These are the values of the last table row. Units 0 stands for hours here, so a period of 1
    // gives the 60 minutes checked below.
    EXPECT_EQ(ServerDwordSettings[idxServerRequestPeriod], 1);
    EXPECT_EQ(ServerDwordSettings[idxServerRequestUnits], 0);
    EXPECT_EQ(ServerDwordSettings[idxServerDefaultPort], 4400);
    EXPECT_EQ(ServerDwordSettings[idxServerCCTimeoutPeriod], 3);
    EXPECT_EQ(app->GetRequestPeriodMinutes(), 60);
}

TEST_F(PrefsTest, WithoutAServerBothButtonsAreDisabled)
{
    CPrefSheet& prefs = OpenSheet();
    ASSERT_TRUE(prefs.SetActivePage(3));
    CServerPrefsPage& page = prefs.Server();
    // No server was stored before the sheet opened, so there is nothing to connect to or delete.
    EXPECT_EQ(page.GetDlgItemText(CServerPrefsPage::IDC_STATUS), "No server has been selected.");
    EXPECT_FALSE(page.GetDlgItem(CServerPrefsPage::IDC_ACTIVATE)->isEnabled());
    EXPECT_FALSE(page.GetDlgItem(CServerPrefsPage::IDC_DELETE)->isEnabled());
}

TEST_F(PrefsTest, ActivateTogglesTheConnectionAndDeleteRemovesEveryServer)
{
    testserver::CTestServer server;
    ASSERT_TRUE(server.Start());
    server.SetServerName("south");
    // The server has to be stored before MakeApp and InitInstance, because start-up is what reads
    // the list and connects. The port is the one the test server got when it started.
    StoreServers({"south"}, server.Port());
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    ASSERT_TRUE(app->IsServerConnected("south"));
    CPrefSheet& prefs = OpenSheet();
    ASSERT_TRUE(prefs.SetActivePage(3));
    CServerPrefsPage& page = prefs.Server();
    EXPECT_EQ(page.GetDlgItemText(CServerPrefsPage::IDC_STATUS), "You are connected to south.");
    EXPECT_EQ(page.GetDlgItemText(CServerPrefsPage::IDC_ACTIVATE), "Deacti&vate");

    // The same button works both ways: its caption, the status line and the connection state have
    // to change together on each click.
    Click(page, CServerPrefsPage::IDC_ACTIVATE);
    EXPECT_FALSE(app->IsServerConnected("south"));
    EXPECT_EQ(control->Log().back(), "disconnect south");
    EXPECT_EQ(page.GetDlgItemText(CServerPrefsPage::IDC_ACTIVATE), "Acti&vate");
    EXPECT_EQ(page.GetDlgItemText(CServerPrefsPage::IDC_STATUS), "You are not currently connected to south.");
    Click(page, CServerPrefsPage::IDC_ACTIVATE);
    EXPECT_TRUE(app->IsServerConnected("south"));
    EXPECT_EQ(page.GetDlgItemText(CServerPrefsPage::IDC_ACTIVATE), "Deacti&vate");

    // No keeps everything; Yes closes the views and removes the server.
    app->GetDocManager().NewDocument();
    app->GetDocManager().NewDocument();
    prompt->onQuestion = nullptr;
    // Questions from here on go to this prompt, which answers No to the first delete and Yes to
    // the second.
    CScriptedPrompt answers({IDNO, IDYES});
    Click(page, CServerPrefsPage::IDC_DELETE);
    EXPECT_EQ(app->GetServerEntries().GetCount(), 1u);
    Click(page, CServerPrefsPage::IDC_DELETE);
    ASSERT_EQ(answers.Questions().size(), 2u);
    // rfind with position 0 matches only at the start of the text, so this pins the opening
    // sentence and leaves the rest of the message free.
    EXPECT_EQ(answers.Questions()[0].text.rfind("Are you sure you want to delete your server connection?", 0), 0u);
    EXPECT_EQ(app->GetServerEntries().GetCount(), 0u);
    EXPECT_TRUE(app->GetDocManager().GetDocuments().empty());
    EXPECT_EQ(app->GetServerName(), "");
    EXPECT_FALSE(app->GetScheduleServer()->ServerExists("south"));
    // The server was connected again above, so deleting it has to disconnect it as well as drop it
    // from the entries and the cache.
    EXPECT_EQ(control->Log().back(), "disconnect south");
    EXPECT_EQ(page.GetDlgItemText(CServerPrefsPage::IDC_STATUS), "No server has been selected.");
    EXPECT_FALSE(page.GetDlgItem(CServerPrefsPage::IDC_DELETE)->isEnabled());
    prefs.OnCommand(IDCANCEL, BN_CLICKED);
    server.Stop();
}

TEST_F(PrefsTest, AnEmbeddedClientThatNeedsItsLogInWarnsThatItWillExit)
{
    StoreServers({"south"}, 1);
    MakeApp(HostConnects(HostHandshake(0x1)));
    // The /rc switch starts the client in embedded mode, where the question speaks of the
    // scheduler server connection.
    ASSERT_TRUE(app->InitInstance("/rc"));
    CPrefSheet& prefs = OpenSheet();
    ASSERT_TRUE(prefs.SetActivePage(3));
    prompt->onQuestion = nullptr;
    CScriptedPrompt answers({IDNO});
    Click(prefs.Server(), CServerPrefsPage::IDC_DELETE);
    ASSERT_EQ(answers.Questions().size(), 1u);
    EXPECT_EQ(answers.Questions()[0].text.rfind("Are you sure you want to delete your scheduler server connection?", 0),
              0u);
    // The answer was No, so the entry must survive the click.
    EXPECT_EQ(app->GetServerEntries().GetCount(), 1u);
    prefs.OnCommand(IDCANCEL, BN_CLICKED);
}
