// The connect dialogs as windows: the address dialog's outcomes, the client
// port and the waiting dialog's two modes.
#include "app/ServerConnectDlgs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "settings/Settings.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Stands in for the network: it keeps what the dialog passed to Connect and hands back whatever
// outcome the test put in next. ErrorText builds a predictable string, so -1 becomes "error -1"
// and a test can tell that the message came through the connector.
class FakeConnector : public IServerConnector {
public:
    Outcome Connect(const std::string& address, int32_t port) override
    {
        addresses.push_back(address);
        ports.push_back(port);
        return next;
    }
    std::string ErrorText(int error) override { return "error " + std::to_string(error); }

    // Set before the dialog runs. The tests use three shapes: {true, 0, name} closes the dialog
    // with OK, {true, -1, ""} shows ErrorText, and {false, -1, ""} shows the dialog's own message
    // about the address.
    Outcome next;
    std::vector<std::string> addresses;
    std::vector<int32_t> ports;
};

class ServerConnectDlgsTest : public ::testing::Test {
protected:
    void SetUp() override { TestQtApp(); }

    // Types the address and presses OK once the dialog runs; the dialog is
    // closed with Cancel when OK left it open.
    int Run(CServerIP& dialog, const std::string& typed)
    {
        // DoModal blocks, so the input has to be queued first; the zero timer fires inside the
        // dialog's own event loop. Capturing by reference is sound because DoModal returns before
        // the captured arguments go out of scope.
        QTimer::singleShot(0, [&] {
            dialog.GetDlgItemAs<QLineEdit>(CServerIP::IDC_ADDRESS)->setText(QString::fromStdString(typed));
            dialog.OnCommand(IDOK, BN_CLICKED);
            // After an outcome that keeps the dialog open, nothing else would end DoModal and the
            // test would hang. The Cancel below ends it, which is why the failing cases expect
            // IDCANCEL from Run.
            if (dialog.isVisible()) {
                stayedOpen = true;
                // The selection is read while the dialog is still open, since it is part of what
                // the user sees after a failed attempt.
                selected = dialog.GetDlgItemAs<QLineEdit>(CServerIP::IDC_ADDRESS)->selectedText().toStdString();
                dialog.OnCommand(IDCANCEL, BN_CLICKED);
            }
        });
        return static_cast<int>(dialog.DoModal());
    }

    CScriptedPrompt prompt;
    FakeConnector connector;
    bool stayedOpen = false;
    std::string selected;
};

TEST_F(ServerConnectDlgsTest, SuccessEndsWithTheServersName)
{
    connector.next = {true, 0, "Central"};
    CServerIP dialog(connector, false);
    EXPECT_EQ(Run(dialog, "10.0.0.5"), IDOK);
    EXPECT_EQ(dialog.serverName, "Central");
    EXPECT_EQ(connector.addresses, std::vector<std::string>{"10.0.0.5"});
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Connect to Quendra Server");
}

TEST_F(ServerConnectDlgsTest, LabelMnemonicsLeadToTheirControls)
{
    // A label with '&' and no buddy shows the '&' itself.
    CServerIP dialog(connector, false);
    // CreateModeless builds the controls without entering a modal loop, so they can be inspected
    // straight away.
    ASSERT_TRUE(dialog.CreateModeless());
    int labelled = 0;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().contains('&')) {
            ++labelled;
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        }
    // Without this count the test would also pass if no label had a mnemonic, because the loop
    // would then check nothing.
    EXPECT_EQ(labelled, 1);
}

TEST_F(ServerConnectDlgsTest, EnterInTheAddressPressesOK)
{
    connector.next = {true, 0, "Central"};
    CServerIP dialog(connector, false);
    QTimer::singleShot(0, [&] {
        auto* edit = dialog.GetDlgItemAs<QLineEdit>(CServerIP::IDC_ADDRESS);
        edit->setText("10.0.0.8");
        edit->setFocus();
        // The key goes to the edit itself rather than through OnCommand, so this covers the route
        // from the focused control to the default button.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        if (dialog.isVisible()) {
            stayedOpen = true;
            dialog.OnCommand(IDCANCEL, BN_CLICKED);
        }
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(connector.addresses, std::vector<std::string>{"10.0.0.8"});
}

TEST_F(ServerConnectDlgsTest, AnErrorIsShownAndTheAddressSelectedForCorrection)
{
    connector.next = {true, -1, ""};
    CServerIP dialog(connector, false);
    // The result is the Cancel sent by Run; stayedOpen is what shows that OK did not close the
    // dialog.
    EXPECT_EQ(Run(dialog, "10.0.0.6"), IDCANCEL);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(selected, "10.0.0.6");
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, "error -1");
}

TEST_F(ServerConnectDlgsTest, AnUnresolvedNameKeepsTheDialogOpen)
{
    // The error number is the same -1 as in the test above, yet the text differs: the first field
    // being false selects the fixed message instead of ErrorText.
    connector.next = {false, -1, ""};
    CServerIP dialog(connector, true);
    EXPECT_EQ(Run(dialog, "nowhere"), IDCANCEL);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0].text, "Unrecognizable IP address.");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Connect to Scheduler Server");
}

TEST_F(ServerConnectDlgsTest, TheAdvancedPortIsUsedByTheNextConnect)
{
    // The setting is shared by the whole process, so the old value is kept here and written back
    // at the end for the tests that follow.
    const int32_t before = ServerDwordSettings[idxServerDefaultPort];
    CServerConnectAdvancedDlg advanced(false);
    QTimer::singleShot(0, [&] {
        advanced.GetDlgItemAs<QLineEdit>(CServerConnectAdvancedDlg::IDC_PORT)->setText("4400");
        advanced.OnCommand(IDOK, BN_CLICKED);
    });
    EXPECT_EQ(advanced.DoModal(), IDOK);
    EXPECT_EQ(ServerDwordSettings[idxServerDefaultPort], 4400);
    connector.next = {true, 0, "Central"};
    CServerIP dialog(connector, false);
    Run(dialog, "10.0.0.7");
    // One entry of 4400 shows two things: the dialog connected once, and it took the port from the
    // setting that the advanced dialog had just stored.
    EXPECT_EQ(connector.ports, std::vector<int32_t>{4400});
    ServerDwordSettings.Write(idxServerDefaultPort, before);
}

TEST_F(ServerConnectDlgsTest, WaitingDialogTextsFollowTheModeAndCancelIsRemembered)
{
    CWaitingForServer printing;
    ASSERT_TRUE(printing.CreateModeless());
    EXPECT_EQ(printing.GetDlgItemText(CWaitingForServer::IDC_TEXT), "Gathering print data from server...");
    EXPECT_EQ(printing.GetDlgItemText(IDCANCEL), "&Print Without Update");
    printing.EndDialog(IDOK);

    CWaitingForServer names;
    // The first dialog left printMode at its default and got the printing texts. Zero has to be
    // set before CreateModeless, as the texts are checked right after it.
    names.printMode = 0;
    ASSERT_TRUE(names.CreateModeless());
    EXPECT_EQ(names.GetDlgItemText(CWaitingForServer::IDC_TEXT), "Updating names data from server...");
    EXPECT_EQ(names.GetDlgItemText(IDCANCEL), "&Select Without Update");
    names.OnCommand(IDCANCEL, BN_CLICKED);
    EXPECT_EQ(names.cancelled, 1);
}

}  // namespace
