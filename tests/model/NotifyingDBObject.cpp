/*
 * Checks how Notify passes an object's type and ID through the application and its data service to
 * the document, and what happens when one of these is absent. CLabelLike is a bare object whose
 * AddToDB just remembers the database it was given, which is how the Store test sees where the
 * object went.
 */
#include "model/NotifyingDBObject.h"

#include <gtest/gtest.h>

#include "tests/support/FakeQuendra.h"
#include "tests/support/MockNativeDB.h"
#include "tests/support/MockScheduleServer.h"
#include "tests/support/RecordingDoc.h"

namespace {

using Notice = CRecordingDoc::Notice;
using Entry = CRecordingDoc::Entry;

class CLabelLike : public CNotifyingDBObject {
public:
    DBObjectType GetObjectType() const override { return DBOT_Label; }
    void AddToDB(INativeDB& db) override { storedIn = &db; }
    void DeleteFromDB(INativeDB&) override {}
    void LoadFromDB(INativeDB&) override {}
    void UpdateInDB(INativeDB&) override {}

    INativeDB* storedIn = nullptr;
};

TEST(NotifyingDBObject, KindsReachTheDocumentWithTypeAndId)
{
    CRecordingDoc doc;
    ::testing::NiceMock<CMockScheduleServer> server(&doc);
    CFakeQuendra app(&server);

    CLabelLike label;
    label.SetID(42);
    label.Notify(NK_Added);
    label.Notify(NK_Changed);
    // A load produces no notice, so it is missing from the expected list, as is the unknown kind 7
    // below.
    label.Notify(NK_Loaded);
    label.Notify(NK_Deleted);
    // Clearing the ID does not hold back a notice; it goes out with ID 0.
    label.ClearID();
    label.Notify(NK_Changed);
    label.Notify(7);

    const std::vector<Entry> expected = {
        {Notice::Added, DBOT_Label, 42},
        {Notice::Changed, DBOT_Label, 42},
        {Notice::Deleted, DBOT_Label, 42},
        {Notice::Changed, DBOT_Label, 0},
    };
    EXPECT_EQ(doc.Notices(), expected);
}

TEST(NotifyingDBObject, NothingToNotifyIsNoError)
{
    CLabelLike label;
    label.SetID(1);
    label.Notify(NK_Added); // no application object

    ::testing::NiceMock<CMockScheduleServer> server(nullptr);
    CFakeQuendra app(nullptr);
    label.Notify(NK_Added); // no data service
    app.SetScheduleServer(&server);
    label.Notify(NK_Added); // no document
}

TEST(NotifyingDBObject, StoreAddsToTheGivenDatabase)
{
    ::testing::StrictMock<CMockNativeDB> db;
    CLabelLike label;
    label.Store(db);
    EXPECT_EQ(label.storedIn, &db);
}

} // namespace
