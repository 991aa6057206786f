// The contacted-server list and the identity, shared between the window
// thread that owns them and the worker and channel threads that read them.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "comm/SyncEvent.h"
#include "comm/Wire.h"
#include "tests/app/support/AppFixture.h"
#include "tests/comm/support/TestServer.h"

namespace {

// The control channel asks a server about a user on its own thread while the
// user deletes that server: the look-up may not use the gone server object.
TEST_F(AppTest, AServerDeletedDuringTheChannelsLookUpIsNotUsedByIt)
{
    testserver::CTestServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(StartOnServer(server, "south"));
    CSyncEvent arrived;
    CSyncEvent release;
    server.BeforeReply(static_cast<int32_t>(wire::kQueryName.number), [&] {
        arrived.Set();
        release.Wait();
    });
    int result = -1;
    std::string text;
    std::thread channel([&] { result = app->QueryUserOnServer("south", "ann", text); });
    ASSERT_TRUE(arrived.Wait(10000));
    CContactedServer* entry = app->FindContactedServer("south");
    ASSERT_NE(entry, nullptr);
    app->RemoveServer(entry->GetRemoteServer()->GetID());
    EXPECT_EQ(app->FindContactedServer("south"), nullptr);
    release.Set();
    channel.join();
    // The look-up ran on the address it had copied and got its answer.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(text, "secret");
    Finish();
}

}  // namespace
