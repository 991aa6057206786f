// Fixture for the reference objects (categories, keywords, labels, custom
// fields): an application whose current server is "north", stored as server
// id 7, a data service that records notices, and a strict cache mock.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/FakeQuendra.h"
#include "tests/support/MockNativeDB.h"
#include "tests/support/MockScheduleServer.h"
#include "tests/support/RecordingDoc.h"

class NorthServerTest : public ::testing::Test {
protected:
    NorthServerTest()
    {
        using ::testing::_;
        app.serverName = "north";
        ON_CALL(server, GetServerIDByName("north", _))
            .WillByDefault(::testing::DoAll(::testing::SetArgReferee<1>(7), ::testing::Return(true)));
    }

    CRecordingDoc doc;
    ::testing::NiceMock<CMockScheduleServer> server{&doc};
    CFakeQuendra app{&server};
    ::testing::StrictMock<CMockNativeDB> db;
};
