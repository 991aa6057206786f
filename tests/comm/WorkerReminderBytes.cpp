// What the server sends is what goes back, for reminders: a reminder another
// client wrote, fetched by the worker into a real cache file, fetched again
// over what the cache holds, read back from its row and sent again with
// nothing touched (as an update of its event sends it), reaches the server
// as the bytes it held, field by field. The reminders are generated as
// bytes, written here by hand: the sound's text holds any byte (a text ends
// at its first zero byte), up to the row's room for it, whether or not the
// reminder sounds; the firing and occurrence times reach both ends of the
// calendar and the day past each that a clock behind or ahead of UTC still
// shows, and both copies of a repeated hour, as the time it was scheduled
// on does within the years; ids hold bytes above 127; a reminder is of an
// event the server holds (cached or not yet) or of nothing; its recipients
// are users and contacts the server holds (not yet cached, the first time;
// now and then one named twice), its two names either of two users.
//
// Left out, as the reader takes them by design: a recipient who is neither
// a user nor a contact of the server (dropped), types other than a user's
// and a contact's (a contact is written as one), the item's id of a
// reminder of nothing (dropped), a reminder of an event the server lacks
// (not kept), the reconcile state (the sender's own), and the recipients'
// order and repeats: the cache keeps each recipient once and no order of
// them, so each goes back once, in the cache's order.
//
// CI runs 40 reminders a zone of a fixed seed; QUENDRA_FULL_SWEEP=1 runs 400
// of a fresh seed each time, and QUENDRA_BYTES_SEED=<n> replays the seed a
// failure prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "comm/RemoteServer.h"
#include "comm/Wire.h"
#include "model/Alarm.h"
#include "model/ClockInstants.h"
#include "model/Contact.h"
#include "model/ScheduleEvent.h"
#include "platform/TextEncoding.h"
#include "tests/comm/support/ObjectForms.h"
#include "tests/comm/support/OthersBytes.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/model/StreamFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeUnits.h"

namespace {

using othersbytes::Hex;

constexpr int32_t kUpdateReminder = 40;
// A poll of no event range: the reminders are polled for their counter.
const TimeRange kRemindersOnly(CDateTime(int64_t{0}), CDateTime(int64_t{0}));
// The row's room for the sound's text.
constexpr size_t kSoundRoom = 1023;

const std::string kReminderUserName = "Ren\xC3\xA9" "e";
const std::string kReminderUserBytes = "Ren\xE9" "e";

// A reminder as another client wrote it: every field the reply form has.
struct OthersReminder {
    int32_t revision = 1;
    int64_t next = 0;
    int64_t occurrence = 0;
    bool sound = false, display = false, send = false;
    std::string soundFile;
    int32_t notice = 0;
    std::string uniqueID;
    int16_t itemType = 0;
    std::string eventID;  // empty for a reminder of nothing
    std::vector<std::pair<std::string, int16_t>> recipients;
    int64_t scheduledOn = 0;
    std::string by, forUser;  // user names as the server holds them

    ByteVector Bytes() const
    {
        ::Bytes form;
        form.I32(CAlarm::kFormatTag).I32(CAlarm::kFormatVersion).I32(revision).I64(next).I64(occurrence);
        form.Bool(sound).Bool(display).Bool(send).Text(soundFile).I32(notice).Text(uniqueID);
        form.I16(itemType).Text(eventID).I32(static_cast<int64_t>(recipients.size()));
        for (const auto& [text, type] : recipients)
            form.Text(text).I16(type);
        form.I64(scheduledOn);
        form.Append(testforms::LongPerson(by, "TestServer")).Append(testforms::LongPerson(forUser, "TestServer"));
        form.I16(0);
        return form.Get();
    }
};

// Reads a reminder form field by field: the server's reply form as this
// file writes it, or the request form a client sends (its two names as
// user names).
othersbytes::CFieldReader ReminderFields(const std::vector<uint8_t>& bytes, bool replyForm)
{
    othersbytes::CFieldReader in(bytes);
    in.Take("tag", 4);
    in.Take("version", 4);
    in.Take("revision", 4);
    in.Take("next firing", 8);
    in.Take("occurrence", 8);
    in.Take("sound", 1);
    in.Take("display", 1);
    in.Take("send", 1);
    in.Text("sound file");
    in.Take("advance notice", 4);
    in.Text("unique id");
    in.Take("item type", 2);
    in.Text("event id");
    // Each recipient once, in no order: the cache keeps one of each, and no
    // order of them.
    const int32_t recipients = in.Int32("");
    std::vector<std::string> named;
    for (int32_t i = 0; i < recipients && in.ok(); ++i) {
        std::string recipient = in.Raw(in.Int32(""));
        recipient = othersbytes::UpToZero(recipient) + '/' + othersbytes::Hex(in.Raw(2));
        if (std::find(named.begin(), named.end(), recipient) == named.end())
            named.push_back(recipient);
    }
    std::sort(named.begin(), named.end());
    in.Put("recipient count", std::to_string(named.size()));
    for (size_t i = 0; i < named.size(); ++i)
        in.Put("recipient " + std::to_string(i), named[i]);
    in.Take("scheduled on", 8);
    for (const char* name : {"scheduled by", "scheduled for"}) {
        if (replyForm)
            in.Name(name, true);
        else
            in.Text(name);
    }
    if (replyForm)
        in.Raw(2);  // reconcile state: the sender's own
    in.End();
    return in;
}

// A firing or occurrence time: another client's instant, or one at the
// day past an end of the years that a clock behind or ahead of UTC still
// shows in them.
int64_t ReminderClockInstant(std::mt19937_64& random)
{
    const int64_t beyond[] = {kEndCalendarSecond + 5 * kHour, kEndCalendarSecond + kDay - 1,
                              kFirstCalendarSecond - 14 * kHour, kFirstClockInstant};
    if (std::uniform_int_distribution<int>(0, 5)(random) == 0)
        return beyond[std::uniform_int_distribution<size_t>(0, std::size(beyond) - 1)(random)];
    return othersbytes::Instant(random);
}

class WorkerReminderBytesTest : public WorkerTest {
protected:
    WorkerReminderBytesTest()
    {
        ann = AddName("ann");
        renee = AddName(kReminderUserName);
    }

    // Events and contacts the reminders name, on the server only: the first
    // reminder of each brings it.
    void PutReferences(std::mt19937_64& random)
    {
        for (int i = 0; i < 6; ++i) {
            const std::string id = "event-" + std::to_string(i) + "-" + othersbytes::Text(random, 40, false);
            TAutoPtr<CScheduleEvent> event;
            event.Reset(NewEvent({ann}, (20000 + i) * kDay, kHour, "Launch"));
            event->GetInfo().SetUniqueID(TextFromOutside(id));
            event->GetInfo().SetRevision(1);
            server.PutEvent(*event, "ann");
            eventIDs.push_back(id);
        }
        for (int i = 0; i < 4; ++i) {
            const std::string id = "contact-" + std::to_string(i) + "-" + othersbytes::Text(random, 40, false);
            TAutoPtr<CContact> contact;
            contact.Reset(AddContact(ann));
            contact->UniqueID = TextFromOutside(id);
            server.PutContact(*contact);
            service.RemoveContact(contact->GetID());
            contactIDs.push_back(id);
        }
    }

    OthersReminder Generate(std::mt19937_64& random, int index) const
    {
        const auto flip = [&] { return std::uniform_int_distribution<int>(0, 1)(random) == 1; };
        const auto user = [&] { return flip() ? kReminderUserBytes : std::string("ann"); };
        OthersReminder reminder;
        reminder.revision = std::uniform_int_distribution<int32_t>(1, 1000000)(random);
        reminder.next = ReminderClockInstant(random);
        reminder.occurrence = ReminderClockInstant(random);
        reminder.sound = flip();
        reminder.display = flip();
        reminder.send = flip();
        reminder.soundFile = othersbytes::Text(random, flip() ? 300 : kSoundRoom);
        reminder.notice = std::uniform_int_distribution<int32_t>(INT32_MIN, INT32_MAX)(random);
        reminder.uniqueID = "reminder-" + std::to_string(index) + "-" + othersbytes::Text(random, 40, false);
        if (std::uniform_int_distribution<int>(0, 4)(random) != 0) {
            reminder.itemType = 1;
            reminder.eventID = eventIDs[std::uniform_int_distribution<size_t>(0, eventIDs.size() - 1)(random)];
        }
        reminder.recipients.resize(std::uniform_int_distribution<size_t>(0, 4)(random));
        for (auto& [text, type] : reminder.recipients) {
            if (flip()) {
                text = user();
                type = CAlarm::AT_Name;
            } else {
                text = contactIDs[std::uniform_int_distribution<size_t>(0, contactIDs.size() - 1)(random)];
                type = CAlarm::AT_Contact;
            }
        }
        reminder.scheduledOn = othersbytes::Instant(random);
        reminder.by = user();
        reminder.forUser = user();
        if (index == 0) {
            std::string every;
            for (int c = 1; c <= 255; ++c)
                every.push_back(static_cast<char>(c));
            reminder.soundFile = every;
            reminder.uniqueID = "reminder-0-\x81\x8D\x8F\x90\x9D\x80\xFF";
        }
        return reminder;
    }

    static std::string Describe(const OthersReminder& reminder)
    {
        std::ostringstream told;
        told << "id=" << Hex(reminder.uniqueID) << " next=" << reminder.next << " occurrence=" << reminder.occurrence
             << " scheduled on=" << reminder.scheduledOn << " event=" << Hex(reminder.eventID)
             << " recipients=" << reminder.recipients.size();
        return told.str();
    }

    void Put(const OthersReminder& reminder)
    {
        // Filed by its id's bytes; listed for every identity.
        server.PutAlarm(reminder.uniqueID, testserver::StoredObject{reminder.Bytes(), reminder.revision, {}});
    }

    void Fetch(int32_t counter)
    {
        server.SetCounter(testserver::kReminders, counter);
        PollAll(kRemindersOnly, CIDList{});
        ASSERT_TRUE(WaitIdle(std::chrono::seconds(60)));
    }

    // The client quits and starts again on its cache: nothing read before
    // is kept.
    void Restart()
    {
        ASSERT_TRUE(WaitIdle());
        service.ClearEventCache();
        service.ClearContactCache();
    }

    void RunLaw(uint64_t ciSeed)
    {
        const othersbytes::LawRun run = othersbytes::RunOf(ciSeed, 40);
        const int count = run.count;
        SCOPED_TRACE("QUENDRA_BYTES_SEED=" + std::to_string(run.seed));
        std::mt19937_64 random(run.seed);

        PutReferences(random);
        std::vector<OthersReminder> reminders;
        for (int i = 0; i < count; ++i) {
            reminders.push_back(Generate(random, i));
            Put(reminders.back());
        }
        ASSERT_TRUE(ConnectAndOpen());
        Fetch(3);
        // Fetched again over what the cache holds (the server lists a newer
        // revision of the same bytes), then read from the rows.
        Restart();
        for (OthersReminder& reminder : reminders) {
            ++reminder.revision;
            Put(reminder);
        }
        Fetch(4);
        Restart();

        server.ClearRequests();
        std::vector<bool> cached(reminders.size(), false);
        for (size_t i = 0; i < reminders.size(); ++i) {
            TAutoPtr<CAlarm> alarm;
            alarm.Reset(service.GetAlarmByUniqueID(TextFromOutside(reminders[i].uniqueID)));
            EXPECT_TRUE(alarm) << "not cached: " << Describe(reminders[i]);
            if (!alarm)
                continue;
            cached[i] = true;
            // As an update of its event sends its reminders again.
            alarm->Reconciled = RS_Changed;
            alarm->ApplyToDataService();
            alarm->SendPendingChange();
        }
        ASSERT_TRUE(WaitIdle(std::chrono::seconds(60)));

        // The last update of each reminder the client sent.
        const auto sent = othersbytes::LastSentForms(server.RequestsFor(kUpdateReminder), true, ReminderFields);
        for (size_t i = 0; i < reminders.size(); ++i) {
            if (!cached[i])
                continue;
            SCOPED_TRACE(Describe(reminders[i]));
            othersbytes::ExpectSentAsHeld(sent, reminders[i].uniqueID, reminders[i].Bytes(), ReminderFields);
        }
    }

    int32_t ann = 0;
    int32_t renee = 0;
    std::vector<std::string> eventIDs;    // as the server holds them
    std::vector<std::string> contactIDs;  // as the server holds them
};

TEST_F(WorkerReminderBytesTest, AReminderGoesBackAsTheServersBytesInNewYork)
{
    ScopedTimeZone zone{"America/New_York"};
    RunLaw(31);
}

TEST_F(WorkerReminderBytesTest, AReminderGoesBackAsTheServersBytesInKolkata)
{
    ScopedTimeZone zone{"Asia/Kolkata"};
    RunLaw(32);
}

// Half-hour daylight saving: the repeated half hour.
TEST_F(WorkerReminderBytesTest, AReminderGoesBackAsTheServersBytesOnLordHowe)
{
    ScopedTimeZone zone{"Australia/Lord_Howe"};
    RunLaw(33);
}

}  // namespace
