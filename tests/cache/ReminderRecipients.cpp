// A reminder's recipients through a real cache file: another client's
// reminder may name one user or contact twice; the reminder is stored all
// the same, with each recipient once (the file keeps one row per recipient
// of a reminder, in no order of its own).
#include "tests/cache/support/ServiceFixture.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "model/Alarm.h"

namespace {

class ReminderRecipientsTest : public ServiceTest {};

TEST_F(ReminderRecipientsTest, ARecipientNamedTwiceIsStoredOnce)
{
    const int32_t ann = AddName("ann");
    const int32_t bob = AddName("bob");
    const auto name = CAlarm::AT_Name;
    const auto contact = CAlarm::AT_Contact;
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(new CAlarm());
    alarm->UniqueID = "al-twice";
    // A contact's id may equal a name's: a pair of its own.
    alarm->SetRecipients({uint32_t(bob), uint32_t(ann), uint32_t(bob), uint32_t(ann), uint32_t(ann)},
                         {name, name, name, contact, name});
    ASSERT_NO_THROW(ASSERT_TRUE(service.AddAlarm(*alarm)));
    const int32_t id = alarm->GetID();
    ASSERT_NE(id, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TAutoPtr<CAlarm> back;
        back.Reset(service.GetAlarm(id));
        ASSERT_NE(back, nullptr);
        // In the file's order: it keeps no order of its own.
        ASSERT_EQ(back->RecipientIDs.size(), back->RecipientTypes.size());
        std::set<std::pair<uint32_t, int16_t>> stored;
        for (size_t i = 0; i < back->RecipientIDs.size(); ++i)
            stored.emplace(back->RecipientIDs[i], back->RecipientTypes[i]);
        EXPECT_EQ(stored.size(), back->RecipientIDs.size());
        EXPECT_EQ(stored, (std::set<std::pair<uint32_t, int16_t>>{{bob, name}, {ann, name}, {ann, contact}}));
        // Named twice again, stored over the row.
        back->RecipientIDs.push_back(uint32_t(bob));
        back->RecipientTypes.push_back(name);
        ASSERT_NO_THROW(ASSERT_TRUE(service.UpdateAlarm(*back)));
    }
}

}  // namespace
