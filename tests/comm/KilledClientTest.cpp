// A client killed (SIGKILL) at each write its worker makes to the cache while
// it sends a create, an update or a delete, and started again on its file:
// after the next connect the server and the cache hold the change once, in
// step at the server's revision, with nothing of the send left on record.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/comm/support/ChildClient.h"
#include "tests/comm/support/WorkerFixture.h"

namespace {

enum class Change { Create, Update, Delete };

const char* Name(Change change)
{
    switch (change) {
    case Change::Create: return "create";
    case Change::Update: return "update";
    case Change::Delete: return "delete";
    }
    return "";
}

// The fields of the child's dump line of the event (empty when it has none),
// and the count of events in its cache.
std::vector<std::string> Dumped(CChildClient& client, const std::string& id, std::string& count)
{
    const CChildClient::Reply reply = client.Command("dump " + id, nullptr);
    std::vector<std::string> fields;
    for (const std::string& line : reply.lines) {
        std::istringstream words(line);
        std::vector<std::string> got;
        for (std::string word; words >> word;)
            got.push_back(word);
        if (got.size() == 2 && got[0] == "count")
            count = got[1];
        if (got.size() == 8 && got[0] == "event" && got[1] == id)
            fields = got;
    }
    return fields;
}

class KilledClientTest : public WorkerTest {};

TEST_F(KilledClientTest, AnEndAtAnyWriteOfASendLeavesTheNextStartInStepWithNothingOnRecord)
{
    const auto asked = [](const std::string& text) {
        ADD_FAILURE() << "asked: " << text;
        return 'Y';
    };
    for (const Change change : {Change::Create, Change::Update, Change::Delete})
        for (int write = 1;; ++write) {
            SCOPED_TRACE(std::string(Name(change)) + ", killed at the worker's write " + std::to_string(write));
            ASSERT_LT(write, 40) << "the send never ends";
            const std::string id = std::string("killed-") + Name(change) + "-" + std::to_string(write);
            CChildClient client("ann", "ANN2", server.Port(), 0);
            ASSERT_TRUE(client.Start());
            ASSERT_EQ(client.Command("connect", asked).result, "ok");
            if (change != Change::Create) {
                ASSERT_EQ(client.Command("create " + id + " First 0 90000", asked).result, "ok");
            }
            ASSERT_EQ(client.Command("die-at " + std::to_string(write), asked).result, "ok");
            const std::string line = change == Change::Create   ? "create " + id + " Second 0 90000"
                                     : change == Change::Update ? "edit " + id + " Second"
                                                                : "delete " + id;
            const bool killed = client.Command(line, asked).result == "dead";
            if (killed) {
                client.Kill();
                ASSERT_TRUE(client.Start());
            }
            ASSERT_EQ(client.Command("connect", asked).result, "ok");
            std::string count;
            const std::vector<std::string> here = Dumped(client, id, count);
            const auto stored = server.GetEvent(id);
            if (change == Change::Delete) {
                EXPECT_TRUE(here.empty()) << "still in the cache";
                EXPECT_FALSE(stored) << "still on the server";
                EXPECT_EQ(count, "0");
            } else {
                ASSERT_EQ(here.size(), 8u) << "not in the cache";
                ASSERT_TRUE(stored) << "not on the server";
                EXPECT_EQ(EventTitleOn(server, id), "Second");
                EXPECT_EQ(here[7], "Second");
                EXPECT_EQ(here[2], "0") << "its state";
                EXPECT_EQ(here[4], "-") << "a send still on record";
                EXPECT_EQ(here[5], std::to_string(stored->revision)) << "its revision";
                EXPECT_EQ(count, "1");
            }
            EXPECT_EQ(server.EventCount(), change == Change::Delete ? 0u : 1u) << "an event twice";
            client.Stop();
            server.RemoveEvent(id);
            if (!killed)
                break;
        }
}

}  // namespace
