// The neighbouring services' interfaces: their concrete parts (errors, the
// server's object type) and that every header stands on its own.
#include "cache/NativeDB.h"
#include "cache/OLEDBImpl.h"
#include "cache/QuendraDoc.h"
#include "cache/ScheduleServer.h"
#include "model/EventsReceiver.h"
#include "model/Quendra.h"
#include "model/RemoteServerOps.h"

#include <gtest/gtest.h>

#include "tests/support/FakeQuendra.h"

namespace {

TEST(ServiceInterfaces, DatabaseErrorsCarryTextAndCode)
{
    try {
        // 0x80004005 does not fit a positive int32_t, so the cast makes it negative; the same cast
        // below keeps the comparison signed.
        throw COLEDBImpl::COledb_error("disk I/O error", static_cast<int32_t>(0x80004005u));
    } catch (const INativeDB::Cdb_error& error) {
        EXPECT_STREQ(error.what(), "disk I/O error");
        // Caught by reference, the error keeps its derived type, so the cast back to COledb_error
        // can reach the code.
        const auto* oledb = dynamic_cast<const COLEDBImpl::COledb_error*>(&error);
        ASSERT_NE(oledb, nullptr);
        EXPECT_EQ(oledb->GetResult(), static_cast<int32_t>(0x80004005u));
    }
    try {
        throw INativeDB::Cdb_error();
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "");
    }
}

TEST(ServiceInterfaces, RemoteServerIsAStoredObjectOfTypeServer)
{
    // The empty overrides only make the type concrete. GetObjectType is not among them, so the
    // answer checked below comes from the inherited code.
    struct CServer : IRemoteServer {
        bool IsConnected() const override { return false; }
        void SendCreateEvent(const CScheduleEvent&) override {}
        void SendUpdateEvent(const CScheduleEvent&) override {}
        void SendDeleteEvent(const std::string&) override {}
        void SendCreateAlarm(const CAlarm&) override {}
        void SendUpdateAlarm(const CAlarm&) override {}
        void SendDeleteAlarm(const std::string&, bool) override {}
        void SendCreateContact(const CContact&) override {}
        void SendUpdateContact(const CContact&) override {}
        void SendDeleteContact(const std::string&) override {}
        void AddToDB(INativeDB&) override {}
        void DeleteFromDB(INativeDB&) override {}
        void LoadFromDB(INativeDB&) override {}
        void UpdateInDB(INativeDB&) override {}
    } server;
    EXPECT_EQ(server.GetObjectType(), DBOT_Server);
}

TEST(ServiceInterfaces, ApplicationObjectIsSetForAScope)
{
    // Needs that no application object is alive when the test starts: the getter then gives null,
    // while TheQuendraApp throws.
    EXPECT_EQ(GetQuendraApp(), nullptr);
    EXPECT_THROW(TheQuendraApp(), std::logic_error);
    {
        // Constructing the fake makes it the current application, and its destructor at the
        // closing brace takes it away again, which the last check relies on.
        CFakeQuendra app;
        EXPECT_EQ(GetQuendraApp(), &app);
        EXPECT_EQ(&TheQuendraApp(), &app);
    }
    EXPECT_EQ(GetQuendraApp(), nullptr);
}

} // namespace
