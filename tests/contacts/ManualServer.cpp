// Not run by the suite: serves ann on "south" for a client started by hand
// (the contacts window looked at in the running program). It stores the
// server's port and the user's name in a settings folder, prints it, and
// serves for QUENDRA_MANUAL_SECONDS (default 60). Run:
//   test_contacts --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Serve*'
// then start build/app/quendra with the printed XDG_CONFIG_HOME and
// XDG_DATA_HOME, log in as ann, password "secret", and connect to 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "model/PermissionSlip.h"
#include "model/User.h"
#include "settings/SettingsRegistry.h"
#include "tests/contacts/support/ContactsFixture.h"

namespace {

class ManualServerTest : public ContactsTest {};

TEST_F(ManualServerTest, DISABLED_ServeAnnOnSouth)
{
    ASSERT_TRUE(server.Start() || serverStarted);
    serverStarted = true;
    server.SetServerName("south");
    server.SetUser("ann", "secret");
    TAutoPtr<CPermissionSlip> own;
    own.Reset(new CPermissionSlip(CUser("ann", "south"), CUser("ann", "south")));
    own->SetUniqueID(1);
    own->SetRights(0x3FFFFFFF);
    own->SetLastChanged(1);
    server.PutSlip(1, 1, *own);
    server.SetCounter(testserver::kPermissions, 1);
    // The client's Connect to Server dialog takes the address; the port
    // comes from this setting.
    WriteSettingDword("Server", "ServerDefaultPort", server.Port());
    WriteSettingString("Identity", "Name", "ann");
    std::printf("XDG_CONFIG_HOME=%s XDG_DATA_HOME=%s port %u\n", (root / "config").c_str(), (root / "data").c_str(),
                static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    const char* seconds = std::getenv("QUENDRA_MANUAL_SECONDS");
    std::this_thread::sleep_for(std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 60));
}

}  // namespace
