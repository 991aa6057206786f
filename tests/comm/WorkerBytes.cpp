// What the server sends is what goes back: an event another client wrote,
// fetched by the worker into a real cache file, fetched again over what the
// cache holds, read back from its row and sent again with nothing touched,
// reaches the server as the bytes it held, field by field. The events are
// generated as bytes, written here by hand: their texts hold any byte
// (a text ends at its first zero byte, so what follows one means nothing),
// their times reach both ends of the calendar and the day past each that a
// clock behind or ahead of UTC still shows as in it, some events are of no
// length, their agendas are none, an empty text or text, their rules' zones
// real ones or any bytes, their attendees one or two. The first event holds
// every byte but zero in every text.
//
// Times further out than that day are held to it by the reader (no clock
// shows them in the years 1 to 9999), and texts longer than a field's room
// are cut to it: neither is generated.
//
// Left out, as the reader takes them by design: the reconcile state and the
// owner's number (the sender's own), a duration other than the times' (the
// row keeps the times), seconds in an event's times (a fetch rounds them to
// the minute), a repeating rule's exception dates out of order (read in
// order) and a rule whose start is not its first occurrence or that has no
// second (a fetch moves the start to the first and ends such a rule), a zero
// byte in the unique id (the id the server files it by), a label, a keyword
// and linked contacts (catalogue and contact book objects of their own). A
// repeating rule here is weekly on every day, until four weeks or more on.
//
// CI runs 60 events a zone of a fixed seed; QUENDRA_FULL_SWEEP=1 runs 600 of
// a fresh seed each time, and QUENDRA_BYTES_SEED=<n> replays the seed a
// failure prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "comm/RemoteServer.h"
#include "comm/Wire.h"
#include "model/ClockInstants.h"
#include "model/DateTime.h"
#include "model/ScheduleEvent.h"
#include "platform/TextEncoding.h"
#include "platform/Archive.h"
#include "model/QDStream.h"
#include "tests/comm/support/ObjectForms.h"
#include "tests/comm/support/OthersBytes.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/model/StreamFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TimeUnits.h"

namespace {

constexpr int64_t kMinute = 60;
constexpr int32_t kUpdateEvent = 9;

const std::string kReneeName = "Ren\xC3\xA9" "e";
const std::string kReneeServerBytes = "Ren\xE9" "e";

using othersbytes::Hex;
using othersbytes::UpToZero;

// Bytes of another client's text: any byte, a zero now and then (what
// follows it means nothing), none when asked.
std::string OthersBytes(std::mt19937_64& random, size_t longest, bool zeros = true)
{
    size_t length = 0;
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
    case 0: length = 0; break;
    case 1: length = longest; break;
    default: length = std::uniform_int_distribution<size_t>(1, longest)(random);
    }
    std::uniform_int_distribution<int> byte(1, 255);
    std::string bytes(length, '\0');
    for (char& c : bytes)
        c = static_cast<char>(byte(random));
    if (zeros && length > 0 && std::uniform_int_distribution<int>(0, 4)(random) == 0)
        bytes[std::uniform_int_distribution<size_t>(0, length - 1)(random)] = '\0';
    return bytes;
}

// Every byte but zero, once each, in order: 255 bytes, a title's and a
// custom field's whole room, with the five Windows-1252 leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) among them.
std::string EveryByte()
{
    std::string bytes;
    for (int c = 1; c <= 255; ++c)
        bytes.push_back(static_cast<char>(c));
    return bytes;
}

// The spans the events lie in: the calendar's first and last 60 days, and
// 60 days of this century. The worker is asked for each.
constexpr int64_t kSpanLength = 60 * kDay;
const int64_t kSpanStarts[] = {kFirstCalendarSecond, 1767225600 /* 2026-01-01 */, kEndCalendarSecond - kSpanLength};

// An instant in one of the spans, often at or near an end of the calendar;
// on a whole minute when asked.
int64_t AnyInstant(std::mt19937_64& random, bool wholeMinute = false)
{
    const int64_t edges[] = {kFirstCalendarSecond,
                             kFirstCalendarSecond + kMinute,
                             kFirstCalendarSecond + kDay - kMinute,
                             kFirstCalendarSecond + 2 * kDay + 11 * kHour,
                             kEndCalendarSecond - 1,
                             kEndCalendarSecond - kMinute,
                             kEndCalendarSecond - 3 * kHour,
                             kEndCalendarSecond - 10 * kHour,
                             kEndCalendarSecond - kDay - 30 * kMinute,
                             kEndCalendarSecond - 40 * kDay,
                             // 31 December 9999 on a clock behind UTC, and
                             // 1 January of the year 1 on one ahead of it.
                             kEndCalendarSecond + 5 * kHour,
                             kEndCalendarSecond + kDay - kMinute,
                             kFirstCalendarSecond - 14 * kHour};
    int64_t instant = 0;
    if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
        instant = edges[std::uniform_int_distribution<size_t>(0, std::size(edges) - 1)(random)];
    } else {
        const int64_t from = kSpanStarts[std::uniform_int_distribution<size_t>(0, std::size(kSpanStarts) - 1)(random)];
        instant = std::uniform_int_distribution<int64_t>(from, from + kSpanLength - 1)(random);
    }
    if (wholeMinute)
        instant -= ((instant % kMinute) + kMinute) % kMinute;
    return instant;
}

// A person in the long form a server hands out, on the test server.
ByteVector ServerPerson(const std::string& user) { return testforms::LongPerson(user, "TestServer"); }

// An event as another client wrote it: every field the stream form has.
struct OthersEvent {
    int32_t revision = 1;
    int64_t start = 0;
    int64_t end = 0;
    int32_t privateFlag = 0;
    int64_t created = 0;
    int64_t modified = 0;
    std::string title;  // at most 255 bytes
    std::string uniqueID;
    int32_t howOften = 0;
    int64_t until = 0;
    int32_t weekdays = 0;
    int32_t daysOfMonth = 0;
    int32_t weeksOfMonth = 0;
    int32_t interval = 0;
    std::vector<int64_t> exceptions;
    std::string zone;
    std::string custom1, custom1Name, custom2, link;
    bool peopleLimits = false;
    int32_t minPeople = 0, maxPeople = 0;
    bool contactLimits = false;
    int32_t minContacts = 0, maxContacts = 0;
    bool webAvailable = false;
    int agendaKind = 0;  // 0 none, 1 an empty text, 2 text
    std::string agenda;
    int32_t ownerNumber = 0;
    std::vector<std::string> attendees;  // user names as the server holds them
    std::string owner;

    ByteVector Bytes() const
    {
        ::Bytes form;
        form.I32(8943).I32(9).I32(revision).I64(start).I64(end).I32(privateFlag).I32(end - start);
        form.I64(created).I64(modified).Raw(title).Zeros(256 - title.size()).Bool(false).Text(uniqueID);
        form.I32(4).I32(howOften).I64(until).I32(weekdays).I32(daysOfMonth).I32(weeksOfMonth).I32(interval);
        form.I32(static_cast<int64_t>(exceptions.size()));
        for (int64_t date : exceptions)
            form.I64(date);
        form.Text(zone).Text(custom1).Text(custom1Name).Text(custom2).Text(link);
        form.Bool(peopleLimits).I32(minPeople).I32(maxPeople).Bool(contactLimits).I32(minContacts).I32(maxContacts);
        form.Bool(webAvailable).I16(0).Bool(false);
        if (agendaKind == 0)
            form.Raw("llun").I32(0);  // 'null', no bytes
        else
            form.Raw("TXET").Text(agenda);
        form.I32(ownerNumber).I32(static_cast<int64_t>(attendees.size()));
        for (const std::string& user : attendees)
            form.Append(ServerPerson(user)).Bool(false);
        form.Append(ServerPerson(owner)).Append(ServerPerson(owner)).I32(0);
        return form.Get();
    }
};

// Reads an event form field by field, as this file writes it and as a
// client sends it (names in their short form).
othersbytes::CFieldReader EventFields(const std::vector<uint8_t>& bytes, bool longNames)
{
    othersbytes::CFieldReader in(bytes);
    in.Take("tag", 4);
    in.Take("version", 4);
    in.Take("revision", 4);
    in.Take("start", 8);
    in.Take("end", 8);
    in.Take("private", 4);
    in.Take("duration", 4);
    in.Take("created", 8);
    in.Take("modified", 8);
    in.Put("title", UpToZero(in.Raw(256)));
    in.Take("keyword present", 1);
    in.Text("unique id");
    in.Take("rule version", 4);
    in.Take("rule type", 4);
    in.Take("rule until", 8);
    in.Take("rule weekdays", 4);
    in.Take("rule days of month", 4);
    in.Take("rule weeks of month", 4);
    in.Take("rule interval", 4);
    // Each date once, in the order first named: the cache keeps one of
    // each.
    const int32_t exceptions = in.Int32("");
    std::vector<std::string> dates;
    for (int32_t i = 0; i < exceptions && in.ok(); ++i) {
        const std::string date = in.Raw(8);
        if (std::find(dates.begin(), dates.end(), date) == dates.end())
            dates.push_back(date);
    }
    std::string listed;
    for (const std::string& date : dates)
        listed += date;
    in.Put("rule exception dates", listed);
    in.Text("rule zone");
    in.Text("custom 1");
    in.Text("custom 1 name");
    in.Text("custom 2");
    in.Text("web link");
    in.Take("people limits", 1);
    in.Take("minimum people", 4);
    in.Take("maximum people", 4);
    in.Take("contact limits", 1);
    in.Take("minimum contacts", 4);
    in.Take("maximum contacts", 4);
    in.Take("web available", 1);
    in.Raw(2);  // reconcile state: the sender's own
    in.Take("label present", 1);
    const std::string kind = in.Raw(4);
    in.Put("agenda kind", kind);
    const int32_t agendaLength = in.Int32("");
    in.Put("agenda", kind == "TXET" ? UpToZero(in.Raw(agendaLength)) : in.Raw(agendaLength));
    in.Raw(4);  // the owner's number: the sender's own
    const int32_t attendees = in.Int32("attendee count");
    for (int32_t i = 0; i < attendees && in.ok(); ++i) {
        in.Name("attendee " + std::to_string(i), longNames);
        in.Take("attendee mark " + std::to_string(i), 1);
    }
    in.Name("owner", longNames);
    in.Name("last modified by", longNames);
    in.Take("linked contacts", 4);
    in.End();
    return in;
}

class WorkerBytesTest : public WorkerTest {
protected:
    WorkerBytesTest()
    {
        ann = AddName("ann");
        renee = AddName(kReneeName);
    }

    // An event of Renée's as another client wrote it.
    static OthersEvent Generate(std::mt19937_64& random, int index)
    {
        const auto flip = [&] { return std::uniform_int_distribution<int>(0, 1)(random) == 1; };
        const auto anyLong = [&] { return std::uniform_int_distribution<int32_t>(INT32_MIN, INT32_MAX)(random); };
        OthersEvent event;
        event.revision = std::uniform_int_distribution<int32_t>(1, 1000000)(random);
        const bool repeats = std::uniform_int_distribution<int>(0, 3)(random) == 0;
        event.start = AnyInstant(random, true);
        event.end = AnyInstant(random, true);
        if (event.end < event.start)
            std::swap(event.start, event.end);
        if (std::uniform_int_distribution<int>(0, 7)(random) == 0)
            event.end = event.start;  // of no length
        if (repeats) {
            event.start = std::min(event.start, kEndCalendarSecond - 40 * kDay);
            event.end = event.start + std::uniform_int_distribution<int64_t>(0, 48)(random) * 30 * kMinute;
            // Until four weeks on or more, within the span.
            event.until = event.start + std::uniform_int_distribution<int64_t>(29, 35)(random) * kDay;
        } else {
            event.until = AnyInstant(random);
        }
        event.privateFlag = flip() ? 1 : 0;
        // Stamps, not clock times: in the years themselves.
        event.created = HoldToCalendarYears(AnyInstant(random));
        event.modified = HoldToCalendarYears(AnyInstant(random));
        event.title = OthersBytes(random, 255);
        // Any bytes, or up to the cache's room for an id (which holds it as
        // this program's text: such a long one in ASCII).
        const std::string idStart = "bytes-" + std::to_string(index) + "-";
        if (flip()) {
            event.uniqueID = idStart + OthersBytes(random, 40, false);
        } else {
            event.uniqueID = idStart;
            std::uniform_int_distribution<int> ascii(0x20, 0x7E);
            while (event.uniqueID.size() < 254)
                event.uniqueID.push_back(static_cast<char>(ascii(random)));
        }
        event.howOften = repeats ? 2 : 0;
        event.weekdays = repeats ? 0x7F : anyLong();
        event.daysOfMonth = anyLong();
        // A rule by weekday names a week its walk can reach: the reader
        // refuses one that could never advance.
        event.weeksOfMonth = repeats ? (anyLong() | 1) : anyLong();
        event.interval = repeats ? std::uniform_int_distribution<int32_t>(1, 4)(random) : anyLong();
        event.exceptions.resize(std::uniform_int_distribution<size_t>(0, 4)(random));
        for (int64_t& date : event.exceptions)
            date = AnyInstant(random);
        if (repeats)
            std::sort(event.exceptions.begin(), event.exceptions.end());
        const char* zones[] = {"Asia/Kolkata", "America/New_York", "Australia/Lord_Howe", "Pacific/Chatham"};
        event.zone = flip() ? std::string(zones[std::uniform_int_distribution<size_t>(0, 3)(random)])
                            : OthersBytes(random, 255);
        event.custom1 = OthersBytes(random, 255);
        event.custom1Name = OthersBytes(random, 255);
        event.custom2 = OthersBytes(random, 255);
        event.link = OthersBytes(random, 255);
        event.peopleLimits = flip();
        event.minPeople = anyLong();
        event.maxPeople = anyLong();
        event.contactLimits = flip();
        event.minContacts = anyLong();
        event.maxContacts = anyLong();
        event.webAvailable = flip();
        event.agendaKind = std::uniform_int_distribution<int>(0, 2)(random);
        if (event.agendaKind == 2)
            event.agenda = OthersBytes(random, flip() ? 300 : 32767);
        event.ownerNumber = anyLong();
        if (index == 0) {
            // Every byte in every text.
            event.title = event.custom1 = event.custom1Name = event.custom2 = event.link = event.zone = EveryByte();
            event.uniqueID = "bytes-0-\x81\x8D\x8F\x90\x9D\x80\xFF";
            event.agendaKind = 2;
            event.agenda = EveryByte();
        }
        event.owner = kReneeServerBytes;
        event.attendees = {kReneeServerBytes};
        if (flip())
            event.attendees.push_back("ann");
        return event;
    }

    static std::string Describe(const OthersEvent& event)
    {
        std::ostringstream told;
        told << "id=" << Hex(event.uniqueID) << " start=" << event.start << " end=" << event.end
             << " repeats=" << (event.howOften != 0) << " until=" << event.until << " agenda kind "
             << event.agendaKind << " attendees " << event.attendees.size();
        return told.str();
    }

    void Put(const OthersEvent& event)
    {
        // The server files it by its id as text, as it reads every request's.
        server.PutEvent(TextFromOutside(event.uniqueID), testserver::StoredObject{event.Bytes(), event.revision, kReneeServerBytes,
                                                                 {event.attendees.begin(), event.attendees.end()}});
    }

    // CI runs the zone's own seed; the deep form 600 events of a fresh one.
    void RunLaw(uint64_t ciSeed)
    {
        const othersbytes::LawRun run = othersbytes::RunOf(ciSeed, 60);
        const int count = run.count;
        SCOPED_TRACE("QUENDRA_BYTES_SEED=" + std::to_string(run.seed));
        std::mt19937_64 random(run.seed);

        std::vector<OthersEvent> events;
        for (int i = 0; i < count; ++i) {
            events.push_back(Generate(random, i));
            Put(events.back());
        }
        server.SetCounter(testserver::kEvents, 3);
        const auto pollEachSpan = [&](bool force) {
            for (const int64_t from : kSpanStarts) {
                // The first and last spans reach the day past the years.
                PollAll(TimeRange(CDateTime(UtcToLocalSeconds(from == kFirstCalendarSecond ? kFirstClockInstant : from)),
                                  CDateTime(UtcToLocalSeconds(std::min(from + kSpanLength + 40 * kDay,
                                                                       kEndClockInstant - 1)))),
                        CIDList{renee}, force);
                // One poll waits at a time: a second would take its place.
                ASSERT_TRUE(WaitIdle(std::chrono::seconds(60)));
            }
        };
        ASSERT_TRUE(ConnectAndOpen());
        pollEachSpan(true);
        ASSERT_TRUE(WaitIdle(std::chrono::seconds(60)));
        // Fetched again over what the cache holds (the server lists a newer
        // revision of the same bytes), then read from the rows.
        Restart();
        for (OthersEvent& event : events) {
            ++event.revision;
            Put(event);
        }
        server.SetCounter(testserver::kEvents, 4);
        pollEachSpan(true);
        ASSERT_TRUE(WaitIdle(std::chrono::seconds(60)));
        Restart();

        server.ClearRequests();
        std::vector<bool> cached(events.size(), false);
        for (size_t i = 0; i < events.size(); ++i) {
            TAutoPtr<CScheduleEvent> event = Cached(TextFromOutside(events[i].uniqueID));
            EXPECT_TRUE(event) << "not cached: " << Describe(events[i]);
            if (!event)
                continue;
            cached[i] = true;
            event->SetStoreMode(CScheduleEvent::SM_Full);
            service.UpdateEvent(*event);
            service.SetEventReconciled(*event, RS_Changed);
            event->SendPendingChange(true);
        }
        ASSERT_TRUE(WaitIdle(std::chrono::seconds(60)));

        // The last update of each event the client sent.
        const auto sent = othersbytes::LastSentForms(server.RequestsFor(kUpdateEvent), false, EventFields);
        for (size_t i = 0; i < events.size(); ++i) {
            if (!cached[i])
                continue;
            SCOPED_TRACE(Describe(events[i]));
            othersbytes::ExpectSentAsHeld(sent, events[i].uniqueID, events[i].Bytes(), EventFields);
        }
    }

    // The client quits and starts again on its cache: nothing read before
    // is kept.
    void Restart()
    {
        ASSERT_TRUE(WaitIdle());
        service.ClearEventCache();
        service.ClearContactCache();
    }

    int32_t ann = 0;
    int32_t renee = 0;
};

TEST_F(WorkerBytesTest, AnEventGoesBackAsTheServersBytesInNewYork)
{
    ScopedTimeZone zone{"America/New_York"};
    RunLaw(11);
}

TEST_F(WorkerBytesTest, AnEventGoesBackAsTheServersBytesInKolkata)
{
    ScopedTimeZone zone{"Asia/Kolkata"};
    RunLaw(12);
}

}  // namespace
