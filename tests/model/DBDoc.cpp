/*
 * Checks how notices travel from the data service to the open documents. An object notice raised
 * on the service is queued and reaches OnDBNotify when the queue is pumped, whereas a direct
 * UpdateAllViews call arrives at once. A document attaches a view to the service when it is built
 * and removes it when destroyed. The fixture's queue and service are shared by all documents of a
 * test, so the order of raising, closing and pumping decides who hears what.
 */
#include "model/DBDoc.h"

#include <thread>

#include <gtest/gtest.h>

#include "model/NotifyingDBObject.h"

#include "tests/support/FakeQuendra.h"
#include "tests/support/MockScheduleServer.h"

namespace {

struct DocNotice {
    int32_t kind;
    int32_t type;  // -1 when the hint is no object notice
    int32_t id;
    CObject* hint;
    bool operator==(const DocNotice&) const = default;
};

class RecordingDBDoc : public CDBDoc {
public:
    explicit RecordingDBDoc(CQuendraDoc& source) : CDBDoc(source, kNoWindow) {}
    void OnDBNotify(int32_t kind, CObject* hint) override
    {
        const CQuendraDoc::Hint_Object* object = GetObjectHint(hint);
        // An object notice is stored by type and id and its hint pointer is dropped, so a test can
        // write out the expected entry. With another hint there is just the address to compare,
        // and type becomes -1.
        notices.push_back({kind, object ? int32_t(object->type) : -1, object ? object->id : 0,
                           object ? nullptr : hint});
    }
    std::vector<DocNotice> notices;
};

class DBDocs : public testing::Test {
protected:
    DBDocs() { SetMessageQueue(&queue); }
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while queue still exists.
    ~DBDocs() override { SetMessageQueue(nullptr); }
    CMessageQueue queue;
    CQuendraDocImpl service;
};

TEST_F(DBDocs, EveryOpenDocumentHearsEachNoticeOnce)
{
    RecordingDBDoc schedule(service);
    RecordingDBDoc contacts(service);
    service.OnObjectAdded(DBOT_Event, 12);
    service.OnObjectChanged(DBOT_Contact, 3);
    service.OnObjectDeleted(DBOT_Name, 4);
    EXPECT_TRUE(schedule.notices.empty()) << "after the operation has returned";
    queue.Pump();
    const std::vector<DocNotice> expected{{1, DBOT_Event, 12, nullptr}, {2, DBOT_Contact, 3, nullptr},
                                       {3, DBOT_Name, 4, nullptr}};
    EXPECT_EQ(schedule.notices, expected);
    EXPECT_EQ(contacts.notices, expected);
}

TEST_F(DBDocs, ClosedDocumentLeavesTheServiceAndHearsNothingMore)
{
    RecordingDBDoc stays(service);
    {
        RecordingDBDoc closes(service);
        EXPECT_EQ(service.GetViews().size(), 2u);
        // Both documents are attached at this point, but the pump comes after one has gone. The
        // queued notice must still reach the survivor and must not touch the destroyed document.
        service.OnObjectChanged(DBOT_Event, 1);  // still queued when it closes
    }
    EXPECT_EQ(service.GetViews(), std::vector<CView*>{&stays.GetNotifyView()});
    service.OnObjectChanged(DBOT_Event, 2);
    queue.Pump();
    EXPECT_EQ(stays.notices, (std::vector<DocNotice>{{2, DBOT_Event, 1, nullptr}, {2, DBOT_Event, 2, nullptr}}));
}

TEST_F(DBDocs, UpdatesOfTheServiceDocumentPassThroughWithTheirHint)
{
    RecordingDBDoc doc(service);
    CObject hint;
    service.UpdateAllViews(nullptr, 35, &hint);
    // There was no pump: the kind 35 and the hint's address arrive during the call itself.
    EXPECT_EQ(doc.notices, (std::vector<DocNotice>{{35, -1, 0, &hint}}));
}

TEST_F(DBDocs, BaseDocumentAttachesToTheApplicationsServiceAndIgnoresNotices)
{
    testing::NiceMock<CMockScheduleServer> server(&service);
    CFakeQuendra app(&server);
    {
        // Built without a source, the document finds the service through the application and its
        // server, so app must exist first.
        CDBDoc plain;
        ASSERT_EQ(service.GetViews().size(), 1u);
        EXPECT_EQ(service.GetViews()[0]->GetWindowName(), "CDBView");
        EXPECT_NE(service.GetViews()[0]->GetSafeHwnd(), kNoWindow);
        service.OnObjectAdded(DBOT_Keyword, 1);
        // One dispatched message shows that the notice was delivered, even though the base class
        // does nothing with it.
        EXPECT_EQ(queue.Pump(), 1u);
    }
    EXPECT_TRUE(service.GetViews().empty());
}

// A stored object as far as its notices go.
class StoredReminder : public CNotifyingDBObject {
public:
    // The type and the id set by the test are what the notice carries to the documents.
    DBObjectType GetObjectType() const override { return DBOT_Alarm; }
    void AddToDB(INativeDB&) override {}
    void DeleteFromDB(INativeDB&) override {}
    void LoadFromDB(INativeDB&) override {}
    void UpdateInDB(INativeDB&) override {}
};

TEST_F(DBDocs, ChangeOnAWorkerReachesTheDocumentsOnThePumpingThread)
{
    testing::NiceMock<CMockScheduleServer> server(&service);
    CFakeQuendra app(&server);
    RecordingDBDoc doc(service);
    StoredReminder reminder;
    reminder.SetID(31);
    std::thread worker([&] {
        reminder.Notify(NK_Changed);
        reminder.Notify(NK_Loaded);  // announces nothing
        reminder.Notify(NK_Deleted);
    });
    // Joining first makes the next check reliable: both notices have been queued by then, and
    // still none has been delivered because this thread has not pumped.
    worker.join();
    EXPECT_TRUE(doc.notices.empty());
    queue.Pump();
    EXPECT_EQ(doc.notices, (std::vector<DocNotice>{{2, DBOT_Alarm, 31, nullptr}, {3, DBOT_Alarm, 31, nullptr}}));
}

TEST_F(DBDocs, NoDataServiceIsAProgrammingError)
{
    CFakeQuendra app(nullptr);
    // The application was given no server, so the constructor has no service to attach to and
    // throws.
    EXPECT_THROW(CDBDoc(), std::logic_error);
}

}  // namespace
