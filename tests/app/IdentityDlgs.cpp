// The log-in, password and e-mail address dialogs, driven through their
// controls over a started client.
#include "app/IdentityDlgs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "app/AppHelpers.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "app/ServerConnectDlgs.h"
#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/ScheduleName.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"
#include "tests/app/support/AppFixture.h"
#include "tests/comm/support/TestServer.h"
#include "tests/support/PasteLaw.h"

namespace {

// Each test calls Start itself and not from SetUp, because some must first store settings, a
// password or a server that the starting client picks up.
class IdentityDlgsTest : public AppTest {
protected:
    void Start(const std::string& commandLine = "")
    {
        // An embedded start waits for its host.
        if (commandLine.empty())
            MakeApp();
        else
            MakeApp(HostConnects(HostHandshake(0)));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(app->InitInstance(commandLine));
    }

    // Runs the dialog modally; action works on it once it shows, and a
    // dialog the action left open is cancelled.
    static intptr_t RunModal(CDialog& dialog, const std::function<void()>& action)
    {
        // With no delay the timer still waits for an event loop, and the next one is started by
        // DoModal, so the action finds the dialog on screen. Cancelling a dialog that is still
        // visible keeps a refused entry from blocking the test forever; the result is then
        // IDCANCEL.
        QTimer::singleShot(0, [&dialog, action] {
            action();
            if (dialog.isVisible())
                dialog.OnCommand(IDCANCEL, BN_CLICKED);
        });
        return dialog.DoModal();
    }

    static void Type(CDialog& dialog, int id, const std::string& text)
    {
        // Replaces the whole content of the box. The text is read as UTF-8, so an accented letter
        // takes two bytes here. The id must belong to a line edit.
        dialog.GetDlgItemAs<QLineEdit>(id)->setText(QString::fromStdString(text));
    }

    // Runs the password dialog for name with the three entries typed and OK pressed.
    static intptr_t ChangePassword(CScheduleName* name, const std::string& current, const std::string& fresh,
                                   const std::string& verify)
    {
        CEditPasswordDlg dialog;
        dialog.scheduleName = name;
        return RunModal(dialog, [&] {
            Type(dialog, CEditPasswordDlg::IDC_CURRENT, current);
            Type(dialog, CEditPasswordDlg::IDC_NEW, fresh);
            Type(dialog, CEditPasswordDlg::IDC_VERIFY, verify);
            dialog.OnCommand(IDOK, BN_CLICKED);
            // Read before RunModal gets to cancel what is left open. Both a refusal that keeps the
            // dialog and a dialog that ends itself return IDCANCEL, and only this flag tells them
            // apart.
            ended = !dialog.isVisible();
        });
    }

    static inline bool ended = false;

    // Gives an empty text when nothing was asked. An old message looks the same as a repeated one,
    // so tests that expect a repeat, or no message, compare the number of questions as well.
    std::string LastMessage() const
    {
        return prompt->Questions().empty() ? std::string() : prompt->Questions().back().text;
    }
};

}  // namespace

// The entries are made valid one at a time, so each OK gets one check further: blank name, name
// length, password length and last the missing server.
TEST_F(IdentityDlgsTest, NameAndPasswordAreCheckedBeforeTheServer)
{
    Start();
    CIdentityDlg dialog(*app);
    ASSERT_TRUE(dialog.CreateModeless());
    auto* password = dialog.GetDlgItemAs<QLineEdit>(CIdentityDlg::IDC_PASSWORD);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // No server known: the prompt shows, Help does not (normal mode).
    EXPECT_FALSE(dialog.GetDlgItem(CIdentityDlg::IDC_PROMPT)->isHidden());
    EXPECT_TRUE(dialog.GetDlgItem(CIdentityDlg::IDC_HELP)->isHidden());
    EXPECT_TRUE(dialog.GetDlgItem(CIdentityDlg::IDC_CONNECT)->isEnabled());

    Type(dialog, CIdentityDlg::IDC_NAME, "   ");
    dialog.OnCommand(IDOK, BN_CLICKED);
    EXPECT_EQ(LastMessage(), "\"Please enter an identity...\"");
    EXPECT_TRUE(dialog.IsOpen());

    // A name or password longer than a name can keep is refused where it is
    // typed; the name is trimmed in place first.
    auto* name = dialog.GetDlgItemAs<QLineEdit>(CIdentityDlg::IDC_NAME);
    Type(dialog, CIdentityDlg::IDC_NAME, " " + std::string(kMaxUserNameBytes + 1, 'n') + " ");
    dialog.OnCommand(IDOK, BN_CLICKED);
    EXPECT_EQ(LastMessage(), "The name is too long: at most 63 characters are allowed.");
    EXPECT_TRUE(dialog.IsOpen());
    // The box held 66 characters, 64 letters between two blanks. A selection of 64 shows that the
    // blanks were removed before the length was checked, and that the whole name is selected for
    // retyping.
    EXPECT_EQ(name->selectedText().size(), static_cast<int>(kMaxUserNameBytes + 1));

    Type(dialog, CIdentityDlg::IDC_NAME, "  ann ");
    Type(dialog, CIdentityDlg::IDC_PASSWORD, std::string(kMaxPasswordBytes + 1, 'p'));
    dialog.OnCommand(IDOK, BN_CLICKED);
    // The trimmed name stays in the box even though the password stops this attempt.
    EXPECT_EQ(dialog.GetDlgItemText(CIdentityDlg::IDC_NAME), "ann");
    EXPECT_EQ(LastMessage(), PasswordTooLongText());
    EXPECT_TRUE(dialog.IsOpen());
    EXPECT_EQ(password->selectedText().size(), static_cast<int>(kMaxPasswordBytes + 1));

    // Exactly the longest password is accepted, so the refusal now comes from the missing server.
    Type(dialog, CIdentityDlg::IDC_PASSWORD, std::string(kMaxPasswordBytes, 'p'));
    dialog.OnCommand(IDOK, BN_CLICKED);
    EXPECT_EQ(LastMessage(),
              "Please use the \"Connect to Server...\" button to select your Quendra Server.");
    EXPECT_EQ(prompt->Questions().back().style & MB_ICONMASK, MB_ICONSTOP);
    EXPECT_TRUE(dialog.IsOpen());
    // A name of the longest length passes on to the server check.
    const size_t asked = prompt->Questions().size();
    Type(dialog, CIdentityDlg::IDC_NAME, std::string(kMaxUserNameBytes, 'n'));
    dialog.OnCommand(IDOK, BN_CLICKED);
    ASSERT_EQ(prompt->Questions().size(), asked + 1);
    EXPECT_EQ(prompt->Questions().back().style & MB_ICONMASK, MB_ICONSTOP);
    // Counted in the code page the name is kept in: an accent is one byte.
    Type(dialog, CIdentityDlg::IDC_NAME, std::string(kMaxUserNameBytes - 3, 'n') + "\xC3\x89\xC3\x9C\xC2\xAE");
    // Sixty letters and three characters of two UTF-8 bytes make 66 bytes as typed, but 63 in the
    // one-byte code page. That is just within the limit, so the server check is reached again.
    dialog.OnCommand(IDOK, BN_CLICKED);
    ASSERT_EQ(prompt->Questions().size(), asked + 2);
    EXPECT_EQ(prompt->Questions().back().style & MB_ICONMASK, MB_ICONSTOP);
    dialog.OnCommand(IDCANCEL, BN_CLICKED);
}

TEST_F(IdentityDlgsTest, ConnectingAServerFromTheDialogAndCancellingRemovesItAgain)
{
    testserver::CTestServer server;
    ASSERT_TRUE(server.Start());
    server.SetServerName("east");
    Start();
    CIdentityDlg dialog(*app);
    // Set before the dialog is created, which copies it into the name box; the check further down
    // shows that connecting leaves it there.
    dialog.userName = "ann";
    ASSERT_TRUE(dialog.CreateModeless());

    // Pressing the button opens a second, modal dialog and does not return until that one closes,
    // so the timer must be queued first to run inside its loop. The log-in dialog is open as well,
    // hence the search by type.
    QTimer::singleShot(0, [&] {
        for (CDialog* open : GetOpenDialogs())
            if (auto* connect = dynamic_cast<CServerIP*>(open)) {
                Type(*connect, CServerIP::IDC_ADDRESS, "127.0.0.1");
                // Only an address is typed, so the port of the test server has to reach the dialog
                // through the default port setting before OK is pressed.
                ServerDwordSettings.Write(idxServerDefaultPort, server.Port());
                connect->OnCommand(IDOK, BN_CLICKED);
                if (connect->isVisible())
                    connect->OnCommand(IDCANCEL, BN_CLICKED);
            }
    });
    // The click gave the button the focus; it is disabled now, so the keys
    // typed next go to the password, the name being filled in.
    dialog.GetDlgItem(CIdentityDlg::IDC_CONNECT)->setFocus();
    dialog.OnCommand(CIdentityDlg::IDC_CONNECT, BN_CLICKED);
    EXPECT_EQ(dialog.GetDlgItemText(CIdentityDlg::IDC_CONNECT), "east");
    EXPECT_FALSE(dialog.GetDlgItem(CIdentityDlg::IDC_CONNECT)->isEnabled());
    EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(CIdentityDlg::IDC_PASSWORD));
    EXPECT_TRUE(dialog.GetDlgItem(CIdentityDlg::IDC_PROMPT)->isHidden());
    EXPECT_EQ(dialog.GetDlgItemText(CIdentityDlg::IDC_ADDRESS), "Server address: 127.0.0.1");
    EXPECT_EQ(dialog.GetDlgItemText(CIdentityDlg::IDC_NAME), "ann");
    EXPECT_EQ(dialog.serverName, "east");
    EXPECT_EQ(app->GetServerEntries().GetCount(), 1u);
    // The server is recorded in two places, the client's entries and the schedule server. Cancel
    // has to clear both, which is why both are checked again at the end.
    EXPECT_TRUE(app->GetScheduleServer()->ServerExists("east"));

    // A second connect is refused while a server is known.
    dialog.OnCommand(CIdentityDlg::IDC_CONNECT, BN_CLICKED);
    // Finding the text at position 0 compares only the beginning of the message.
    EXPECT_EQ(LastMessage().rfind("You must delete your current server connection", 0), 0u);

    // The connection made from this dialog lasts only if the log-in is confirmed, so cancelling
    // takes it back.
    dialog.OnCommand(IDCANCEL, BN_CLICKED);
    EXPECT_EQ(app->GetServerEntries().GetCount(), 0u);
    EXPECT_FALSE(app->GetScheduleServer()->ServerExists("east"));
    server.Stop();
}

TEST_F(IdentityDlgsTest, EmbeddedModeDropsThePictureColumnAndOffersHelp)
{
    Start("/rc");
    PathsSettings.Write(idxInstallDir, "/opt/help");
    CIdentityDlg dialog(*app);
    std::vector<std::string> opened;
    int result = 0;
    // Stands in for opening the file: it records the path and returns whatever result holds at
    // that moment. The capture is by reference so that the loop below can change the outcome
    // between presses.
    dialog.SetFileOpener([&](const std::string& path) {
        opened.push_back(path);
        return result;
    });
    ASSERT_TRUE(dialog.CreateModeless());
    EXPECT_EQ(dialog.GetDlgItemText(CIdentityDlg::IDC_PROMPT), "Please connect to your Scheduler Server.");
    EXPECT_TRUE(dialog.GetDlgItem(CIdentityDlg::IDC_PICTURE)->isHidden());
    EXPECT_TRUE(dialog.GetDlgItem(CIdentityDlg::IDC_VERSION)->isHidden());
    EXPECT_FALSE(dialog.GetDlgItem(CIdentityDlg::IDC_HELP)->isHidden());
    // Measured with the picture column hidden. Showing the picture's parent brings the column
    // back, and the preferred width must grow by exactly the column's width, so hiding it leaves
    // no gap.
    const int narrow = dialog.sizeHint().width();
    dialog.GetDlgItem(CIdentityDlg::IDC_PICTURE)->parentWidget()->show();
    EXPECT_EQ(dialog.sizeHint().width() - narrow, CIdentityDlg::kPictureWidth);

    const struct {
        int result;
        std::string message;
    } cases[] = {
        {0, ""},
        {2, "Invalid file supplied.  Please enter a valid .pdf file\nto access this functionality."},
        {31, "No associated application was found to access the supplied  .pdf file.\nYou must have Adobe Acrobat "
             "installed to use this functionality."},
        {5, "Error accessing this address, code 5."},
    };
    for (const auto& expected : cases) {
        // The count is needed for the result 0, where no message may appear; LastMessage alone
        // would still return an earlier one. Result 5 has no text of its own and shows the general
        // message with its code.
        const size_t before = prompt->Questions().size();
        result = expected.result;
        dialog.OnCommand(CIdentityDlg::IDC_HELP, BN_CLICKED);
        EXPECT_EQ(opened.back(), "/opt/help/Quendra Quickstart.pdf");
        if (expected.message.empty())
            EXPECT_EQ(prompt->Questions().size(), before);
        else
            EXPECT_EQ(LastMessage(), expected.message);
    }

    Type(dialog, CIdentityDlg::IDC_NAME, "ann");
    dialog.OnCommand(IDOK, BN_CLICKED);
    EXPECT_EQ(LastMessage(), "Please use the \"Connect to Server...\" button to select your Scheduler Server.");
    dialog.OnCommand(IDCANCEL, BN_CLICKED);
}

TEST_F(IdentityDlgsTest, ThePasswordChangeChecksItsEntriesAndReachesTheServer)
{
    testserver::CTestServer server;
    ASSERT_TRUE(server.Start());
    server.SetServerName("south");
    server.SetUser("ann", "secret");
    // The stored server, the user name and the password must all be in place before Start, because
    // the client connects and logs in with them on its own.
    StoreServers({"south"}, server.Port());
    WriteSettingString("Identity", "Name", "ann");
    LoginPassword = "secret";
    realWorker = true;
    Start();
    ASSERT_TRUE(PumpUntil([&] { return app->IsServerConnected("south"); }));
    // Being connected comes before being logged in, so the two are awaited in turn. The first wait
    // also ensures that the list has an entry to look at.
    ASSERT_TRUE(PumpUntil([&] { return app->GetServerEntries().begin()->get()->loggedIn; }));

    TAutoPtr<CScheduleName> name;
    name.Reset(app->GetPersonName("south", "ann"));
    ASSERT_TRUE(name);
    ASSERT_EQ(name->GetPassword(), "secret");

    // Each row passes the checks before it and fails one: a wrong current password with a matching
    // new pair, a right one with differing entries, then a matching pair one byte over the limit.
    const struct {
        std::string current, fresh, verify, message;
    } refused[] = {
        {"guess", "n3w", "n3w",
         "Current password entered is incorrect.\nPlease enter the correct current password to set the new "
         "password."},
        {"secret", "n3w", "n3x",
         "The new password and the verify password entries must\nmatch to change your password."},
        {"secret", std::string(kMaxPasswordBytes + 1, 'n'), std::string(kMaxPasswordBytes + 1, 'n'),
         PasswordTooLongText()},
    };
    for (const auto& entry : refused) {
        // IDCANCEL comes from RunModal closing the dialog, not from the dialog itself, as the
        // ended flag confirms: after a refusal it stays open for another try.
        EXPECT_EQ(ChangePassword(name.get(), entry.current, entry.fresh, entry.verify), IDCANCEL);
        EXPECT_FALSE(ended);
        EXPECT_EQ(LastMessage(), entry.message);
        EXPECT_EQ(prompt->Questions().back().caption, "Set Password Error");
        EXPECT_EQ(name->GetPassword(), "secret");
    }

    EXPECT_EQ(ChangePassword(name.get(), "secret", "n3w", "n3w"), IDOK);
    EXPECT_EQ(name->GetPassword(), "n3w");
    // The name holds the new password as soon as the dialog closes, but the server receives it
    // later, so this has to wait.
    EXPECT_TRUE(PumpUntil([&] { return server.GetUserText("ann") == std::optional<std::string>("n3w"); }));
    // Kept in the cache too (scrambled; read back through the name).
    app->GetScheduleServer()->ClearNameCache();
    TAutoPtr<CScheduleName> stored;
    // The name cache was emptied just before, so this lookup has to read the stored password again
    // instead of finding the name already in memory.
    stored.Reset(app->GetPersonName("south", "ann"));
    EXPECT_EQ(stored->GetPassword(), "n3w");

    // Without a connection the dialog says so and ends.
    app->GetMainFrame()->CloseFrame();
    // Closing the frame drops the connection, while the app and the name stay usable for the last
    // attempt.
    ASSERT_FALSE(app->IsServerConnected("south"));
    EXPECT_EQ(ChangePassword(stored.get(), "n3w", "later", "later"), IDCANCEL);
    // Here the dialog ends itself, since no other entry could help without a connection. The
    // result is IDCANCEL as for a refusal, but the flag is now true.
    EXPECT_TRUE(ended);
    EXPECT_EQ(LastMessage(), "Unable to set the password, no server connection currently available.\nPlease "
                             "re-connect to the server to set the password.");
    EXPECT_EQ(stored->GetPassword(), "n3w");
    server.Stop();
}

// The name, password and address boxes take any paste and keep what they
// held; a refusal says so with a message, never by a crash.
TEST_F(IdentityDlgsTest, EveryBoxOfTheIdentityDialogsTakesAnyPaste)
{
    Start();
    CIdentityDlg identity(*app);
    ASSERT_TRUE(identity.CreateModeless());
    // The expected count is the number of boxes checked, so the test also fails if a box is added
    // or missed. The password and address dialogs are left open by their actions, and RunModal
    // cancels them.
    EXPECT_EQ(pastelaw::CheckEveryBoxTakesAnyPaste(identity, "log-in"), 2u);
    CEditPasswordDlg password;
    RunModal(password, [&] { EXPECT_EQ(pastelaw::CheckEveryBoxTakesAnyPaste(password, "password"), 3u); });
    CDLGAddress address;
    RunModal(address, [&] { EXPECT_EQ(pastelaw::CheckEveryBoxTakesAnyPaste(address, "address"), 1u); });
}

TEST_F(IdentityDlgsTest, AddressDialogExchangesItsAddress)
{
    Start();
    CDLGAddress dialog;
    dialog.address = "ann@example.com";
    // The address travels both ways: from the field into the box when the dialog opens, and back
    // into the field on OK.
    EXPECT_EQ(RunModal(dialog,
                       [&] {
                           EXPECT_EQ(dialog.GetDlgItemText(CDLGAddress::IDC_ADDRESS), "ann@example.com");
                           EXPECT_EQ(GetOpenDialogs().back(), &dialog);
                           Type(dialog, CDLGAddress::IDC_ADDRESS, "ann@example.org");
                           dialog.OnCommand(IDOK, BN_CLICKED);
                       }),
              IDOK);
    EXPECT_EQ(dialog.address, "ann@example.org");
    EXPECT_TRUE(GetOpenDialogs().empty());
}
