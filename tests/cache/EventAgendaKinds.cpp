// An event's agenda through a real cache file: none, a text of no characters
// and a text each read back as the kind they came as, and go to the server as
// the bytes that came, with the rule's zone id as another client wrote it.
#include "tests/cache/support/ServiceFixture.h"

#include <functional>
#include <string>
#include <vector>

#include "model/DataDesc.h"
#include "model/QDStream.h"
#include "platform/Archive.h"
#include "tests/support/EmptyText.h"
#include "tests/support/TimeUnits.h"

namespace {

class EventAgendaKindsTest : public ServiceTest {
protected:
    // The event in a stream form: the one sent to the server, or the long
    // one the server hands out.
    static std::string StreamBytes(const CScheduleEvent& event, int32_t mode = CScheduleEvent::WM_Server)
    {
        MemoryArchive archive;
        {
            CQDStream stream(&archive);
            event.WriteEx(stream, mode);
        }
        const std::vector<uint8_t>& bytes = archive.Buffer();
        return std::string(bytes.begin(), bytes.end());
    }

    // An event read from bytes, as a fetch reads it.
    static CScheduleEvent* FromBytes(const std::string& bytes)
    {
        MemoryArchive archive(bytes.data(), bytes.size());
        CQDStream stream(&archive);
        auto* event = new CScheduleEvent(CScheduleEventInfo::ToBeRead());
        event->Read(stream);
        return event;
    }

    // The event as the cache file holds it, read afresh.
    CScheduleEvent* Reread(int32_t id)
    {
        service.ClearEventCache();
        return service.GetEvent(id);
    }
};

TEST_F(EventAgendaKindsTest, EachKindOfAgendaReadsBackAndGoesOutAsItCame)
{
    const int32_t ann = AddName("ann");
    struct Case {
        const char* what;
        std::function<void(CDataDescBlob&)> set;
        uint32_t type;
        const char* columnType;  // as the file holds it
        std::string zone;        // the rule's zone id: another client's bytes
    };
    const Case cases[] = {
        {"none", [](CDataDescBlob& agenda) { agenda.SetDescriptor(DataDesc::Null()); }, kDescNull, "text",
         "Europe/Z\xFCrich"},
        {"an empty text", [](CDataDescBlob& agenda) { SetEmptyText(agenda); }, kDescText, "blob",
         "Am\xC3\xA9rica/\x81\x8D"},
        {"a text", [](CDataDescBlob& agenda) {
             DataDesc text;
             text.SetData(kDescText, "Caf\xE9 \xC3\xA9", 7);
             agenda.SetDescriptor(text);
         }, kDescText, "text", "Asia/Kolkata"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAutoPtr<CScheduleEvent> made;
        made.Reset(NewEvent({ann}, kMonday, kHour, c.what));
        c.set(made->GetAgenda());
        made->GetInfo().GetRecurrence().SetTimeZoneID(c.zone);
        const std::string came = StreamBytes(*made, CScheduleEvent::WM_Clipboard);
        TAutoPtr<CScheduleEvent> fetched;
        fetched.Reset(FromBytes(came));
        ASSERT_EQ(fetched->GetAgenda().GetType(), c.type) << "the stream carries the kind";
        const std::string sent = StreamBytes(*fetched);
        service.AddEvent(*fetched);
        const int32_t id = fetched->GetID();
        fetched.Reset(nullptr);
        EXPECT_EQ(db.Text("SELECT typeof(EventAgenda) FROM Events WHERE EventID = " + std::to_string(id)), c.columnType);

        // Twice through the file: a stored read-back stays what came.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            TAutoPtr<CScheduleEvent> back;
            back.Reset(Reread(id));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->GetAgenda().GetType(), c.type);
            EXPECT_EQ(StreamBytes(*back, CScheduleEvent::WM_Clipboard), came);
            EXPECT_EQ(StreamBytes(*back), sent);
            service.UpdateEvent(*back);
        }
    }
}

// A text that ends at its first byte (what follows a zero means nothing) is
// an empty text, not none: it goes back typed as text.
TEST_F(EventAgendaKindsTest, ATextEndingAtItsFirstByteStaysAText)
{
    const int32_t ann = AddName("ann");
    TAutoPtr<CScheduleEvent> made;
    made.Reset(NewEvent({ann}, kMonday, kHour, "zero first"));
    DataDesc text;
    text.SetData(kDescText, "\0after", 6);
    made->GetAgenda().SetDescriptor(text);
    TAutoPtr<CScheduleEvent> fetched;
    fetched.Reset(FromBytes(StreamBytes(*made, CScheduleEvent::WM_Clipboard)));
    service.AddEvent(*fetched);
    const int32_t id = fetched->GetID();
    fetched.Reset(nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TAutoPtr<CScheduleEvent> back;
        back.Reset(Reread(id));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetAgenda().GetType(), kDescText);
        EXPECT_EQ(back->GetAgendaText(), "");
        EXPECT_NE(StreamBytes(*back).find("TXET"), std::string::npos);
        service.UpdateEvent(*back);
    }
}

// Every row written before the empty text had a kind of its own holds ''
// for an event without agenda: it stays an event without agenda.
TEST_F(EventAgendaKindsTest, AnEmptyTextColumnOfAnEarlierRowIsNoAgenda)
{
    const int32_t ann = AddName("ann");
    TAutoPtr<CScheduleEvent> made;
    made.Reset(NewEvent({ann}, kMonday, kHour));
    SetEmptyText(made->GetAgenda());
    service.AddEvent(*made);
    const int32_t id = made->GetID();
    db.Exec("UPDATE Events SET EventAgenda = '' WHERE EventID = " + std::to_string(id));

    TAutoPtr<CScheduleEvent> back;
    back.Reset(Reread(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetAgenda().GetType(), kDescNull);
    EXPECT_TRUE(back->GetAgendaText().empty());
    made->GetAgenda().SetDescriptor(DataDesc::Null());
    EXPECT_EQ(StreamBytes(*back), StreamBytes(*made));
}

}  // namespace
