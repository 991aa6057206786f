// The server object as a stored row and its change-counter comparison; the
// contacted-server entry and its standard names.
#include <gtest/gtest.h>

#include "comm/RemoteServer.h"
#include "model/Message.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/WorkerFixture.h"

namespace {

using Counters = std::array<int32_t, CK_Count>;

// Follows the stored counters through a full cycle. A server never fetched from counts a reported
// 0 as a change; after the commits 0 is compared with 0 and nothing has changed; a forced compare
// sets the stored values back to -1, so every kind is due again.
TEST(RemoteServerCounters, NewServerFetchesEverythingThenNothingThenEverythingWhenForced)
{
    CRemoteServer server("north", "127.0.0.1", 4300, 0);
    const Counters zero{};
    EXPECT_TRUE(server.CompareChangeCounters(zero, false, true));
    // Committing one kind must not clear the changed mark of the kinds after it, since each is
    // checked just before its own commit.
    for (int kind = 0; kind < CK_Count; ++kind) {
        EXPECT_TRUE(server.IsKindChanged(static_cast<ChangeKind>(kind)));
        server.CommitChangeCounter(static_cast<ChangeKind>(kind));
    }
    EXPECT_FALSE(server.CompareChangeCounters(zero, false, true));
    EXPECT_TRUE(server.CompareChangeCounters(zero, true, true));
    for (int kind = 0; kind < CK_Count; ++kind)
        EXPECT_EQ(server.GetStoredCounter(static_cast<ChangeKind>(kind)), -1);
}

// A forced poll of some kinds (a new window's names-only poll) leaves the
// others as they stood: otherwise the next poll fetched every kind again,
// and showed the identity's messages twice.
TEST(RemoteServerCounters, AForcedCompareTouchesOnlyTheKindsThePollFetches)
{
    CRemoteServer server("north", "127.0.0.1", 4300, 0);
    const Counters zero{};
    server.CompareChangeCounters(zero, false, true);
    for (int kind = 0; kind < CK_Count; ++kind)
        server.CommitChangeCounter(static_cast<ChangeKind>(kind));
    // The last argument is a bit mask of the kinds this poll fetches, with bit CK_Names alone set
    // here. Names goes back to -1 and counts as changed, while the others keep their committed 0.
    EXPECT_TRUE(server.CompareChangeCounters(zero, true, true, 1u << CK_Names));
    for (int kind = 0; kind < CK_Count; ++kind) {
        const bool forced = kind == CK_Names;
        EXPECT_EQ(server.IsKindChanged(static_cast<ChangeKind>(kind)), forced) << kind;
        EXPECT_EQ(server.GetStoredCounter(static_cast<ChangeKind>(kind)), forced ? -1 : 0) << kind;
    }
    // Committing names alone is enough to make the next full compare quiet, which shows that no
    // other kind was left marked.
    server.CommitChangeCounter(CK_Names);
    EXPECT_FALSE(server.CompareChangeCounters(zero, false, true));
}

TEST(RemoteServerCounters, ContactsCounterCountsOnlyWhileTheContactsWindowIsOpen)
{
    CRemoteServer server("north", "127.0.0.1", 4300, 0);
    Counters counters{};
    server.CompareChangeCounters(counters, false, true);
    for (int kind = 0; kind < CK_Count; ++kind)
        server.CommitChangeCounter(static_cast<ChangeKind>(kind));
    counters[CK_Contacts] = 9;
    // The contacts counter is 9 against a stored 0, yet with the window closed it does not count.
    // That compare must not store the 9 either, or the next one, with the window open, would miss
    // the change.
    EXPECT_FALSE(server.CompareChangeCounters(counters, false, false));
    EXPECT_TRUE(server.CompareChangeCounters(counters, false, true));
}

TEST(RemoteServerFields, NamesAndAddressesAreCutToTheirFields)
{
    // Both texts are longer than their fields, 40 and 300 characters, and the constructor cuts
    // them without refusing them.
    CRemoteServer server(std::string(40, 'n'), std::string(300, 'a'), 4300, 0);
    EXPECT_EQ(server.GetName().size(), CRemoteServer::kMaxName);
    EXPECT_EQ(server.GetAddress().size(), CRemoteServer::kMaxAddress);
}

class RemoteServerRowTest : public WorkerTest {};

TEST_F(RemoteServerRowTest, RowKeepsFlagsMarksCountersAndPendingMessages)
{
    remote->SetActive(false);
    remote->SetSyncMark(SM_Names, 1234567);
    remote->SetStoredCounter(CK_Labels, 42);
    remote->SetDefaultCategoryID(7);
    remote->AddNotification(CMessage("ann", "Lunch", "(bob)", "", "At noon"));
    ASSERT_TRUE(service.UpdateServer(*remote));
    // The checks run on a second object read from the row, so a value that UpdateServer did not
    // write cannot pass by still being in remote. The caller owns the object that GetServer
    // returns.
    std::unique_ptr<CRemoteServer> loaded(static_cast<CRemoteServer*>(service.GetServer(remote->GetID())));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetName(), "TestServer");
    EXPECT_EQ(loaded->GetAddress(), "127.0.0.1");
    EXPECT_EQ(loaded->GetPort(), server.Port());
    EXPECT_FALSE(loaded->IsActive());
    EXPECT_EQ(loaded->GetSyncMark(SM_Names), 1234567);
    EXPECT_EQ(loaded->GetStoredCounter(CK_Labels), 42);
    // This counter was never set, so the row must keep -1 as it is; read back as 0 it would look
    // like a finished fetch.
    EXPECT_EQ(loaded->GetStoredCounter(CK_Events), -1);
    EXPECT_EQ(loaded->GetDefaultCategoryID(), 7);
    EXPECT_EQ(loaded->GetPendingNotificationCount(), 1u);
}

TEST_F(RemoteServerRowTest, StandardNamesAreStoredForANewEntry)
{
    CContactedServer entry;
    entry.serverName = "south";
    entry.address = "10.0.0.9";
    // The entry starts with only a name and an address. This call also gives it a server object,
    // and the id other than 0 shows that the object has been stored.
    entry.CreateStandardNames();
    ASSERT_NE(entry.GetRemoteServer(), nullptr);
    EXPECT_NE(entry.GetRemoteServer()->GetID(), 0);
    for (const char* login : {"Everyone", "Guest"}) {
        int32_t id = 0;
        // Names are looked up by login together with the server's name, so "Everyone" of "south"
        // is a different entry from that of another server.
        ASSERT_TRUE(service.FindNameID(login, "south", id)) << login;
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(id));
        EXPECT_TRUE(name->IsPerson());
    }
}

TEST_F(RemoteServerRowTest, ListFindsEntriesByNameAddressAndServer)
{
    CContactedServerList list;
    auto entry = std::make_unique<CContactedServer>(new CRemoteServer("east", "10.1.1.1", 4300, 0));
    // The plain pointer is taken before the move, because entry is null once the list owns the
    // object.
    CContactedServer* east = entry.get();
    list.AddTail(std::move(entry));
    EXPECT_EQ(list.FindByName("east"), east);
    EXPECT_EQ(list.FindByAddress("10.1.1.1"), east);
    // The search by name tells upper case from lower case.
    EXPECT_EQ(list.FindByName("East"), nullptr);
    EXPECT_TRUE(list.Remove(east));
    EXPECT_EQ(list.GetCount(), 0u);
}

}  // namespace
