// Events fetched before the catalogue: the label and keyword an event names
// stand from the copy the event carries, and the catalogue, when it comes,
// renames them in place.
#include <gtest/gtest.h>

#include "comm/CommThread.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/support/TimeUnits.h"

namespace {

const TimeRange kCatalogueRange(CDateTime(int64_t{0}), CDateTime(10 * kDay));

class EventCatalogueTest : public WorkerTest {
protected:
    EventCatalogueTest() { ann = AddName("ann"); }

    std::string LabelOf(const CScheduleEvent& event)
    {
        TAutoPtr<CLabel> label;
        label.Reset(event.GetLabelID() != 0 ? service.GetLabel(event.GetLabelID()) : nullptr);
        return label ? label->GetLabelName() : std::string("None");
    }

    int32_t ann = 0;
};

TEST_F(EventCatalogueTest, AnEventFetchedBeforeItsLabelAndKeywordKeepsThemUntilTheCatalogueRenamesThem)
{
    // The server's event names label 11 and keyword 21; the client's cache
    // has neither (they are made here only to write the event).
    CLabel label;
    label.SetUniqueID(11);
    label.SetLabelName("Urgent");
    label.SetColor(200, 0, 0);
    ASSERT_TRUE(service.AddLabel(label));
    CKeyword keyword;
    keyword.SetUniqueID(21);
    keyword.SetKeywordName("Budget");
    ASSERT_TRUE(service.AddKeyword(keyword));
    TAutoPtr<CScheduleEvent> event;
    event.Reset(NewEvent({ann}, 2 * kDay, 3600, "Review"));
    event->SetLabelID(label.GetID());
    event->GetInfo().SetKeywordID(keyword.GetID());
    server.PutEvent(*event, "ann");
    const std::string uniqueID = event->GetInfo().GetUniqueID();
    ASSERT_TRUE(service.RemoveLabel(label.GetID()));
    ASSERT_TRUE(service.RemoveKeyword(keyword.GetID()));

    // The catalogue on the server, renamed since.
    CLabel renamed;
    renamed.SetUniqueID(11);
    renamed.SetLabelName("Very urgent");
    renamed.SetColor(200, 0, 0);
    server.PutCatalogueObject(wire::kClassLabel, 11, renamed);
    CKeyword renamedKeyword;
    renamedKeyword.SetUniqueID(21);
    renamedKeyword.SetKeywordName("Budget 2027");
    server.PutCatalogueObject(wire::kClassKeyword, 21, renamedKeyword);
    server.SetCounter(testserver::kLabels, 3);
    server.SetCounter(testserver::kKeywords, 4);
    server.SetCounter(testserver::kEvents, 5);

    // An events-only poll fetches the event and none of the catalogue.
    ASSERT_TRUE(ConnectAndOpen());
    remote->Poll(kCatalogueRange, CIDList{ann}, "ann", CIDList{}, true, true, false, false, window.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    TAutoPtr<CScheduleEvent> fetched = Cached(uniqueID);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(LabelOf(*fetched), "Urgent");
    EXPECT_EQ(fetched->GetInfo().GetKeywordName(), "Budget");
    const int32_t labelID = fetched->GetLabelID();

    // The catalogue arrives: the same label and keyword, renamed.
    PollAll(kCatalogueRange, CIDList{ann});
    ASSERT_TRUE(WaitIdle());
    service.ClearEventCache();
    fetched = Cached(uniqueID);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->GetLabelID(), labelID);
    EXPECT_EQ(LabelOf(*fetched), "Very urgent");
    EXPECT_EQ(fetched->GetInfo().GetKeywordName(), "Budget 2027");
}

}  // namespace
