// The identity and log-in step over a started client: the log-in dialog is
// answered through its controls, the server is the wire layer's test server.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/FrameMessages.h"
#include "app/IdentityDlgs.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/WorkerMessages.h"
#include "model/AutoPtr.h"
#include "model/ScheduleName.h"
#include "platform/ui/WinApp.h"
#include "settings/Settings.h"
#include "settings/SettingsRegistry.h"
#include "tests/app/support/AppFixture.h"
#include "tests/app/support/IdentityDriver.h"
#include "tests/comm/support/TestServer.h"

namespace {

// The text is compared whole, line breaks included, so a change of wording in the client has to be
// made here as well.
constexpr const char* kWrongPassword = "Your password is missing or incorrect.\nPlease re-enter your password.";

class LoginTest : public AppTest {
protected:
    // Runs before each test body, so the settings are written before a test calls MakeApp. The
    // server starts first because StoreServers needs the port it listens on. A gtest ASSERT cannot
    // be used in a constructor, hence the EXPECT on Start.
    LoginTest()
    {
        EXPECT_TRUE(server.Start());
        server.SetServerName("south");
        server.SetUser("ann", "secret");
        server.SetUser("bob", "hunter2");
        StoreServers({"south"}, server.Port());
        WriteSettingString("Identity", "Name", "ann");
        // Start-up then goes through the log-in dialog. The test that wants the identity of the
        // settings taken as it is turns this off again before InitInstance.
        realLogIn = true;
    }
    // The client ends before its server stops. A test may have called Finish already, or started a
    // second client since, so Finish has to bear a repeated call.
    ~LoginTest() override
    {
        Finish();
        server.Stop();
    }

    // Takes the first entry without a check, so the client must have its server list; here that is
    // "south" alone. Fetch it again after another MakeApp instead of keeping the reference.
    CContactedServer& Entry() { return *app->GetServerEntries().begin()->get(); }

    // Every text the settings files hold.
    std::string SettingsFiles() const
    {
        // The files are read as bytes and joined into one string, which is enough for a search.
        // The "config" folder must exist, or the directory iterator throws.
        std::string all;
        for (const auto& file : std::filesystem::recursive_directory_iterator(root / "config")) {
            if (!file.is_regular_file())
                continue;
            std::ifstream in(file.path(), std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return all;
    }

    // The texts come in the order they were asked, so back() is the latest, and a test can compare
    // the count before and after an action.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& question : prompt->Questions())
            texts.push_back(question.text);
        return texts;
    }

    std::string CachedPassword(const std::string& userName)
    {
        TAutoPtr<CScheduleName> name;
        name.Reset(app->GetScheduleServer()->FindOrCreateName(userName, "south", CScheduleName::kKindPerson, false,
                                                               false));
        return name ? name->GetPassword() : "<none>";
    }

    testserver::CTestServer server;
};

}  // namespace

TEST_F(LoginTest, ALogInTheServerAcceptsBecomesTheIdentityWithoutStoringThePassword)
{
    // Each entry answers one showing of the dialog: name, password, then whether it is accepted
    // and whether "Remember my password" is ticked. The driver must exist before InitInstance,
    // because the dialog comes up inside that call.
    CIdentityDriver driver({{"ann", "secret"}});
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    // The dialog showed the known server and the remembered user, no password.
    ASSERT_EQ(driver.Shown().size(), 1u);
    EXPECT_EQ(driver.Shown()[0].userName, "ann");
    EXPECT_EQ(driver.Shown()[0].password, "");
    EXPECT_EQ(driver.Shown()[0].connectText, "south");
    EXPECT_FALSE(driver.Shown()[0].connectEnabled);
    EXPECT_EQ(driver.Shown()[0].addressText, "Server address: 127.0.0.1");

    EXPECT_EQ(app->GetUserName(), "ann");
    EXPECT_EQ(app->GetServerName(), "south");
    EXPECT_EQ(app->GetIdentity().password, "secret");
    EXPECT_TRUE(Entry().loggedIn);
    EXPECT_EQ(CachedPassword("ann"), "secret");
    EXPECT_TRUE(Messages().empty());
    // The settings keep the identity and the IdentityList entry, never the password.
    EXPECT_EQ(ReadSetting("Identity", "Name"), "ann");
    EXPECT_EQ(ReadSetting("Identity", "Server"), "south");
    EXPECT_EQ(ReadSetting("IdentityList", "ann"), "1");
    // The client is ended before the files are searched, so that whatever it writes on its way out
    // is covered too.
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(SettingsFiles().find("secret"), std::string::npos);
}

TEST_F(LoginTest, AWrongPasswordIsReportedAndTheDialogAsksAgain)
{
    // Even with "Remember my password" ticked the refused password is not
    // offered again; the name typed stays, and the focus waits in the
    // password.
    CIdentityDriver driver({{"ann", "guess", true, true}, {"ann", "secret"}});
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    EXPECT_EQ(Messages(), std::vector<std::string>{kWrongPassword});
    ASSERT_EQ(driver.Shown().size(), 2u);
    // The expected focus follows from what was shown: the password field when a name was
    // remembered, as "ann" is here, and the name field when there was none.
    EXPECT_EQ(driver.Shown()[0].focused,
              driver.Shown()[0].userName.empty() ? CIdentityDlg::IDC_NAME : CIdentityDlg::IDC_PASSWORD);
    EXPECT_EQ(driver.Shown()[1].userName, "ann");
    EXPECT_EQ(driver.Shown()[1].password, "");
    EXPECT_EQ(driver.Shown()[1].focused, CIdentityDlg::IDC_PASSWORD);
    EXPECT_EQ(app->GetIdentity().password, "secret");
    // The one failure is wiped out by the success after it, so it does not count towards three in
    // a row later.
    EXPECT_EQ(app->GetMainFrame()->GetLogInFailures(), 0);
}

TEST_F(LoginTest, ThreeFailuresInARowEndStartUp)
{
    // The fourth answer is the right one and must stay unused: three dialogs are shown, which
    // proves that the step stops at the third failure and not for want of answers.
    CIdentityDriver driver({{"ann", "a"}, {"ann", "b"}, {"ann", "c"}, {"ann", "secret"}});
    MakeApp();
    EXPECT_FALSE(app->InitInstance(""));
    // The third failure ends the step without a message of its own.
    EXPECT_EQ(Messages(), (std::vector<std::string>{kWrongPassword, kWrongPassword}));
    EXPECT_EQ(driver.Shown().size(), 3u);
    EXPECT_EQ(app->GetIdentity().password, "");
}

TEST_F(LoginTest, ANameTheServerDoesNotKnowIsRefusedWithoutLookingAtTheCache)
{
    // The refusal brings the dialog up again, and the second answer cancels it. InitInstance
    // therefore fails by the cancel after one refusal, and the cancel adds no message of its own.
    CIdentityDriver driver({{"carl", "x"}, {"", "", false}});
    MakeApp();
    EXPECT_FALSE(app->InitInstance(""));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "The name carl does not exist on the Quendra Server Names List or is not a person but "
                             "another type of resource.\nPlease contact your Quendra System Administrator to get "
                             "your log-in name.\n");
}

TEST_F(LoginTest, AnUnreachableServerLeavesTheDecisionToTheCachedName)
{
    {
        // The first run logs in against the live server, which leaves "ann" and her password in
        // the cache for the second run. The braces end this driver before the next one is made.
        CIdentityDriver driver({{"ann", "secret"}});
        MakeApp();
        ASSERT_TRUE(app->InitInstance(""));
        Finish();
    }
    server.Stop();
    control = std::make_shared<CProbeServerControl>();
    LoginPassword.clear();  // as a new process starts
    // A wrong password fails against the cached one; the right one passes
    // while the server stays not logged in.
    CIdentityDriver driver({{"ann", "guess"}, {"ann", "secret"}});
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    EXPECT_EQ(Messages(), std::vector<std::string>{kWrongPassword});
    EXPECT_EQ(app->GetUserName(), "ann");
    EXPECT_FALSE(Entry().loggedIn);
    // A user never seen here has no cached name.
    std::string error;
    // LogIn is called directly, without the dialog. The server would take bob's password, but it
    // is stopped, so the lack of a cached name decides.
    IdentityInfo stranger{"south", "bob", "hunter2", "", false};
    EXPECT_FALSE(app->LogIn(stranger, &error));
    EXPECT_EQ(error, "The name bob does not match the log-in name stored for this Quendra client.\nPlease contact "
                     "your Quendra Administrator to get your log-in name.");
}

TEST_F(LoginTest, AnOfflineLogInAfterTheNamesSyncChecksThePasswordTheServerHolds)
{
    // The server's names list carries each person's password: the sync
    // after the log-in keeps it in the cache for a later log-in offline.
    TAutoPtr<CScheduleName> served;
    // Only the user and the kind are set on the served name; the password "secret" is the one the
    // fixture gave the server for ann.
    served.Reset(new CScheduleName);
    served->SetUser(CUser("ann", "south"));
    served->SetKind(CScheduleName::kKindPerson);
    server.AddName(*served);
    server.SetCounter(testserver::kNames, 1);
    realWorker = true;
    {
        CIdentityDriver driver({{"ann", "secret"}});
        MakeApp();
        ASSERT_TRUE(app->InitInstance(""));
        // The names arrive after the log-in, fetched by the worker. Without this wait the next
        // line could pass on the password the log-in itself cached and say nothing about the sync.
        ASSERT_TRUE(PumpUntil([&] { return Entry().GetRemoteServer()->HaveNamesBeenFetched(); }));
        EXPECT_EQ(CachedPassword("ann"), "secret");
        Finish();
    }
    server.Stop();
    LoginPassword.clear();
    CIdentityDriver driver({{"ann", "guess"}, {"ann", "secret"}});
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    EXPECT_EQ(Messages(), std::vector<std::string>{kWrongPassword});
    EXPECT_EQ(app->GetIdentity().password, "secret");
    EXPECT_FALSE(Entry().loggedIn);
}

TEST_F(LoginTest, ACachedNameWithoutPasswordAsksForABlankOne)
{
    {
        // This client is not finished: the rest of the test goes on with the same one, so its
        // cache and server entry can be changed in place.
        CIdentityDriver driver({{"ann", "secret"}});
        MakeApp();
        ASSERT_TRUE(app->InitInstance(""));
    }
    TAutoPtr<CScheduleName> name;
    name.Reset(app->GetScheduleServer()->FindOrCreateName("ann", "south", CScheduleName::kKindPerson, false, false));
    ASSERT_TRUE(name);
    name->SetPassword("");
    // The changed name has to be stored again, since LogIn decides by what the cache holds.
    app->GetScheduleServer()->UpdateName(*name);
    server.Stop();
    // The flag still stands from the log-in at start-up, and stopping the server does not give the
    // client a chance to clear it here, so the test does.
    Entry().loggedIn = false;
    std::string error;
    // "secret" was right until the cached password was emptied; now a filled-in password is
    // refused and the blank one below is accepted.
    EXPECT_FALSE(app->LogIn({"south", "ann", "secret", "", false}, &error));
    EXPECT_EQ(error, "ann does not have a password.\nPlease leave the password field blank & try again.\nContact "
                     "your Quendra Server Administrator\nto set a password.");
    EXPECT_TRUE(app->LogIn({"south", "ann", "", "", false}, &error));
}

TEST_F(LoginTest, TheIdentityCommandChangesTheIdentity)
{
    CIdentityDriver first({{"ann", "secret"}});
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    // The answer is queued before the command, which shows the dialog and returns once it is
    // answered.
    first.Add({{"bob", "hunter2"}});
    app->GetMainFrame()->OnIdentityCommand();
    EXPECT_EQ(app->GetUserName(), "bob");
    EXPECT_EQ(app->GetIdentity().password, "hunter2");
    // The setting in memory and the stored one are both checked, as the next start reads the
    // stored one.
    EXPECT_EQ(IdentityStringSettings[idxIdentityName], "bob");
    EXPECT_EQ(ReadSetting("Identity", "Name"), "bob");
    EXPECT_EQ(ReadSetting("IdentityList", "bob"), "1");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(LoginTest, ThreeFailuresFromTheIdentityCommandKeepTheOldIdentity)
{
    CIdentityDriver first({{"ann", "secret"}});
    MakeApp();
    control->userName = "ann";
    ASSERT_TRUE(app->InitInstance(""));
    // The text after the third failure depends on whether the server is connected, so the
    // connection must be up before the first round.
    ASSERT_TRUE(PumpUntil([&] { return app->IsServerConnected("south"); }));

    // Three failures give three messages here, unlike at start-up: two for the wrong password and
    // a closing one that tells the user what became of the identity.
    first.Add({{"bob", "a"}, {"bob", "b"}, {"bob", "c"}});
    app->GetMainFrame()->OnIdentityCommand();
    EXPECT_EQ(app->GetUserName(), "ann");
    EXPECT_EQ(app->GetIdentity().password, "secret");
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Messages()[2],
              "You have failed to enter the correct user name or password,\nso your Identity has not been changed.");

    // Offline the message names the product instead.
    static_cast<CProbeServer*>(Entry().GetRemoteServer())->connected = false;
    first.Add({{"bob", "a"}, {"bob", "b"}, {"bob", "c"}});
    app->GetMainFrame()->OnIdentityCommand();
    // The messages of the first round are still in the list, so the newest is taken from its end.
    EXPECT_EQ(Messages().back(), "You have failed to enter the correct user name or password,\nso you have not been "
                                 "connected to the Quendra Server.");
    // A cancelled dialog shows nothing.
    const size_t shown = Messages().size();
    first.Add({{"", "", false}});
    app->GetMainFrame()->OnIdentityCommand();
    EXPECT_EQ(Messages().size(), shown);
    EXPECT_EQ(app->GetUserName(), "ann");
}

TEST_F(LoginTest, AConnectionWhoseLogInFailsAndIsCancelledClosesTheClient)
{
    // Start-up keeps the identity of the settings; the connection then logs
    // it in with a password the server does not take.
    realLogIn = false;
    // Set before the client is made, so the first connection already carries the refused password.
    LoginPassword = "stale";
    MakeApp();
    control->userName = "ann";
    CIdentityDriver driver({{"", "", false}});
    ASSERT_TRUE(app->InitInstance(""));
    // The failed log-in and the closing come through the message loop, so the test pumps until the
    // main window has gone.
    ASSERT_TRUE(PumpUntil([&] { return !app->GetMainFrame()->isVisible(); }));
    EXPECT_EQ(Messages(), std::vector<std::string>{kWrongPassword});
    EXPECT_EQ(driver.Shown().size(), 1u);
    const std::vector<std::string> log = control->Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "connect south");
    EXPECT_NE(std::find(log.begin(), log.end(), "disconnect south"), log.end());
    EXPECT_FALSE(app->GetMainFrame()->isVisible());
}

TEST_F(LoginTest, AnEndedWorkerWhileClosingDoesNothingAndTheLostMessageShowsOnce)
{
    CIdentityDriver first({{"ann", "secret"}});
    MakeApp();
    ASSERT_TRUE(app->InitInstance(""));
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_TRUE(Entry().loggedIn);
    // While the first lost-connection message is up, a second worker ending
    // shows none.
    prompt->onQuestion = [&](const std::string&) {
        if (prompt->Questions().size() == 1)
            frame->OnWorkerEnded(1, 1);
    };
    frame->OnWorkerEnded(1, 1);
    ASSERT_EQ(Messages().size(), 1u);
    // One line break, between the sentences: the box wraps the lines itself.
    EXPECT_EQ(Messages()[0], "Your connection to the Quendra Server was lost.\nIf your connection icon at the right "
                             "of your toolbar continues displaying a red \"X\", contact your Quendra Server "
                             "Administrator for assistance.");
    prompt->onQuestion = nullptr;
    ASSERT_TRUE(frame->CloseFrame());
    // The frame object is still there after CloseFrame, so a worker's late end can reach it; it
    // must not bring up another message.
    frame->OnWorkerEnded(1, 1);
    EXPECT_EQ(Messages().size(), 1u);
}
