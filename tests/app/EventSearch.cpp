// The event search in a started client's cache (rights, text, label and
// keyword, instances, the contact filter and contacts mode), the contact
// tests it applies, and the hand-over of a search to the connected server.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "app/EventSearch.h"
#include "app/MainFrame.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "comm/WorkerMessages.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "settings/SettingsRegistry.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/app/support/AppFixture.h"
#include "tests/app/support/ClockChangeShapes.h"
#include "tests/comm/support/TestServer.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/TimeUnits.h"

namespace {

constexpr int64_t kSearchMonday = 1767571200;  // 2026-01-05 00:00 UTC
constexpr uint32_t kViewContents = RIGHT_Basic | RIGHT_ViewEvents | RIGHT_ViewEventContents;

// The tests here share one scene: ann owns the schedule and its events, bob is the one who asks. A
// test adds events and contacts, changes lists, criteria, contactCriteria or bob, and calls Found
// or ContactsFound, which read those fields at the moment of the call. Settings therefore stay in
// force from one search to the next within a test until they are reset.
class EventSearchTest : public AppTest {
protected:
    EventSearchTest()
    {
        MakeApp();
        EXPECT_TRUE(app->InitInstance(""));
        // Fetched after InitInstance has run, since everything the fixture stores goes through
        // this pointer.
        service = app->GetScheduleServer();
        // The name has to be the one Name puts into each CUser and the one an identity later uses
        // as its serverName. The server is only stored, not connected, so a find run from the
        // frame stays in the cache.
        CRemoteServer stored("Main", "127.0.0.1", 1, 60);
        EXPECT_TRUE(service->AddServer(stored));
        ann = Name("ann");
        bob = Name("bob");
        lists.names = {ann};
        // Counts once the contact filter is on, where an empty owned-by list lets no contact
        // through.
        lists.ownedBy = {ann};
        // Four weeks, so events placed a few days after kSearchMonday lie well inside. One that
        // starts exactly on the first bound is found as well.
        criteria.range = TimeRange(CDateTime(kSearchMonday), CDateTime(kSearchMonday + 28 * kDay));
        // One flag per place to look: the title, the agenda text, the custom fields. Here only the
        // title is searched.
        criteria.searchIn = {1, 0, 0};
    }

    // Adds a person of that user name on "Main" and returns the ID, which is read from the object
    // only after AddName has taken it.
    int32_t Name(const std::string& user)
    {
        TAutoPtr<CScheduleName> name;
        name.Reset(new CScheduleName);
        name->SetUser(CUser(user, "Main"));
        name->SetKind(0x50657273);
        service->AddName(*name);
        return name->GetID();
    }
    // The owner comes first, then the one who receives the rights. Such a slip stands in place of
    // the default one, so it has to name the ordinary viewing rights again if they are to stay.
    void Slip(int32_t owner, int32_t grantee, uint32_t rights)
    {
        testobjects::GrantSlip(*service, owner, grantee, rights);
    }
    // A one-hour event of ann's on the given day; its unique id.
    std::string Event(const std::string& title, int64_t start, const std::function<void(CScheduleEvent&)>& edit = {})
    {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(new CScheduleEvent());
        event->GetInfo().SetTitle(title);
        event->GetInfo().SetTimes(start, start + 3600);
        // ann is attendee, owner and last modifier alike, so the name lists of the fixture, which
        // hold only her, fit every event unless an edit changes it.
        event->GetAttendees().Add(ann);
        TAutoPtr<CScheduleName> owner;
        owner.Reset(service->GetName(ann));
        event->SetOwner(owner.get());
        event->SetLastModifiedBy(owner.get());
        // The edit runs after the defaults and before AddEvent, so it can replace any of them,
        // times included, and its changes reach the cache. The test for an empty function is
        // needed because calling an empty std::function throws.
        if (edit)
            edit(*event);
        EXPECT_TRUE(service->AddEvent(*event));
        return event->GetInfo().GetUniqueID();
    }
    // Adds a contact whose owner, creator and modifier are all the given name, which is what the
    // owned-by, created-by and modified-by lists are compared with. The edit works as in Event:
    // after the defaults, before the contact is stored.
    int32_t Contact(int32_t owner, const std::function<void(CContact&)>& edit = {})
    {
        TAutoPtr<CContact> contact;
        contact.Reset(new CContact());
        TAutoPtr<CScheduleName> name;
        name.Reset(service->GetName(owner));
        contact->SetOwner(name.get());
        contact->SetCreator(name.get());
        contact->SetModifier(name.get());
        contact->LastName = "Stone";
        if (edit)
            edit(*contact);
        EXPECT_TRUE(service->AddContact(*contact));
        return contact->GetID();
    }
    // The titles found, one per instance, in the order found.
    std::vector<std::string> Found()
    {
        CFoundEventInfoList found;
        CIDList contacts;
        // With false for contacts mode the result goes into found and the contact list stays
        // empty; ContactsFound passes true and checks the reverse.
        EXPECT_TRUE(app->GetMainFrame()->FindEvents(bob, lists, criteria, contactCriteria, found, false, contacts));
        EXPECT_TRUE(contacts.empty());
        std::vector<std::string> titles;
        for (const CFoundEventInfo& info : found)
            titles.push_back(info.title);
        return titles;
    }
    CIDList ContactsFound()
    {
        CFoundEventInfoList found;
        CIDList contacts;
        EXPECT_TRUE(app->GetMainFrame()->FindEvents(bob, lists, criteria, contactCriteria, found, true, contacts));
        EXPECT_TRUE(found.empty());
        return contacts;
    }

    // Member initialisers run before the constructor body, so the client already starts in UTC.
    // Local seconds and UTC seconds are then the same number, and kSearchMonday can serve as both.
    ScopedTimeZone zone{"UTC"};
    // Borrowed from the app; the fixture does not delete it.
    IScheduleServer* service = nullptr;
    int32_t ann = 0;
    // The name the search is made for. Tests put another ID here to search with other rights.
    int32_t bob = 0;
    FindNameLists lists;
    EventFindCriteria criteria;
    ContactFindCriteria contactCriteria;
};

using Titles = std::vector<std::string>;

// The find dialog: gives back a prepared query, or cancels.
class CScriptedFindDialog : public IFindEventsDialog {
public:
    // The query is handed over even when the dialog cancels, so the caller has to go by the return
    // value. The count goes up in both cases and shows whether the dialog was opened at all.
    bool Run(FindQuery& given) override
    {
        ++runs;
        given = query;
        return !cancel;
    }
    FindQuery query;
    bool cancel = false;
    int runs = 0;
};

TEST_F(EventSearchTest, TextIsFoundWithoutCaseInTheChosenFieldsOnly)
{
    // The events lie on successive days, so the order in which they are added is also the time
    // order the expected lists use.
    Event("BUDGET review", kSearchMonday + 9 * 3600);
    Event("Lunch", kSearchMonday + kDay, [](CScheduleEvent& e) { e.SetAgendaText("talk about the budget"); });
    Event("Offsite", kSearchMonday + 2 * kDay, [](CScheduleEvent& e) { e.GetInfo().SetCustom2("Budget line 7"); });
    // This text and the next form a pair. Read as LIKE patterns, "50%" would also match "500 off
    // today", and "f_t" would match the "f t" in it, because % stands for any run of characters
    // and _ for any single one. Only plain comparison finds "Discount" alone.
    Event("Discount", kSearchMonday + 3 * kDay, [](CScheduleEvent& e) { e.SetAgendaText("50% off_today"); });
    Event("Bulk", kSearchMonday + 4 * kDay, [](CScheduleEvent& e) { e.SetAgendaText("500 off today"); });

    const struct {
        std::string text;
        std::array<uint8_t, 3> in;
        Titles expected;
    } cases[] = {
        {"budget", {1, 0, 0}, {"BUDGET review"}},
        {"budget", {0, 1, 0}, {"Lunch"}},
        {"budget", {0, 0, 1}, {"Offsite"}},
        {"budget", {1, 1, 1}, {"BUDGET review", "Lunch", "Offsite"}},
        {"", {1, 0, 0}, {"BUDGET review", "Lunch", "Offsite", "Discount", "Bulk"}},
        // No field chosen: the text narrows nothing.
        {"budget", {0, 0, 0}, {"BUDGET review", "Lunch", "Offsite", "Discount", "Bulk"}},
        // Characters that mean something to SQL or LIKE are plain text here.
        {"50%", {0, 1, 0}, {"Discount"}},
        {"f_t", {0, 1, 0}, {"Discount"}},
        {"' OR 1=1 --", {1, 1, 1}, {}},
        {"nothing like it", {1, 1, 1}, {}},
    };
    for (const auto& c : cases) {
        // Both fields are set for every row, so no row depends on the one before it.
        criteria.text = c.text;
        criteria.searchIn = c.in;
        EXPECT_EQ(Found(), c.expected) << "'" << c.text << "' " << int(c.in[0]) << int(c.in[1]) << int(c.in[2]);
    }
}

TEST_F(EventSearchTest, NonAsciiTextIsMatchedWithoutCase)
{
    // In UTF-8 the letters É and é are the two-byte sequences C3 89 and C3 A9. Folding only A to Z
    // would leave them different, so this match needs case rules for the whole of Unicode.
    Event("Réunion ÉTÉ", kSearchMonday);
    criteria.text = "réunion été";
    EXPECT_EQ(Found(), (Titles{"Réunion ÉTÉ"}));
}

TEST_F(EventSearchTest, EachInstanceInTheRangeIsFoundInTimeOrder)
{
    // The series starts a week before the range, so its first instance has to be left out while
    // the later ones are still worked out from it.
    const std::string weekly = Event("Standup", kSearchMonday - 7 * kDay + 9 * 3600, [](CScheduleEvent& e) {
        CRecurringInfo& rule = e.GetInfo().GetRecurrence();
        rule.SetType(CRecurringInfo::weekly);
        rule.SetInterval(1);
        rule.SetWeekdayMask(1u << 1);  // Mondays
        // Well past the end of the range, so it is the range and not the rule that ends the list:
        // the Monday 21 days on, at 09:00, is already outside.
        rule.SetUntil(kSearchMonday + 60 * kDay);
    });
    // Three Mondays fall inside (kSearchMonday, kSearchMonday + 21 days).
    criteria.range = TimeRange(CDateTime(kSearchMonday), CDateTime(kSearchMonday + 21 * kDay));
    // FindEvents is called directly because Found keeps only the titles, and here the start,
    // duration and ID of each instance matter.
    CFoundEventInfoList found;
    CIDList contacts;
    ASSERT_TRUE(app->GetMainFrame()->FindEvents(bob, lists, criteria, contactCriteria, found, false, contacts));
    ASSERT_EQ(found.size(), 3u);
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].uniqueID, weekly);
        EXPECT_EQ(found[i].title, "Standup");
        // For i = 2 this is kSearchMonday plus 14 days and 9 hours, the third Monday at 09:00. All
        // three instances carry the unique ID of the one stored event.
        EXPECT_EQ(found[i].start.value, kSearchMonday + static_cast<int64_t>(i) * 7 * kDay + 9 * 3600);
        EXPECT_EQ(found[i].duration, 3600);
    }
}

// An occurrence found in an hour the clock repeats keeps the instant it
// stands for, so the list can say which copy it is.
TEST_F(EventSearchTest, EachFoundInstanceKeepsItsInstant)
{
    using namespace clock_shapes;
    // Takes the place of the fixture's UTC for this test, so local seconds and UTC seconds now
    // differ and have to be converted.
    const ScopedTimeZone newYork("America/New_York");
    struct Row {
        const char* what;
        const char* ruleZone;
        std::vector<int64_t> starts;  // of the daily series, an hour each
    };
    // Kolkata has no clock change, so its daily rule steps by exactly 24 hours and can land on
    // either 1:30 in New York. A New York rule keeps the wall clock instead: from the first 1:30
    // to 1:30 the next day is 25 hours, from the second one 24. That is why both New York rows go
    // on with kSecondHalfPastOne + kShapeDay.
    const Row rows[] = {
        {"Kolkata at 11:00: New York's first 1:30 on its second day", "Asia/Kolkata",
         {kFirstHalfPastOne - kShapeDay, kFirstHalfPastOne, kFirstHalfPastOne + kShapeDay}},
        {"Kolkata at 12:00: the second 1:30 on its second day", "Asia/Kolkata",
         {kSecondHalfPastOne - kShapeDay, kSecondHalfPastOne, kSecondHalfPastOne + kShapeDay}},
        {"New York from the first 1:30", "America/New_York",
         {kFirstHalfPastOne, kSecondHalfPastOne + kShapeDay, kSecondHalfPastOne + 2 * kShapeDay}},
        {"New York from the second 1:30", "America/New_York",
         {kSecondHalfPastOne, kSecondHalfPastOne + kShapeDay, kSecondHalfPastOne + 2 * kShapeDay}},
    };
    // The bounds of a search are local seconds, hence the conversion. They lie wide of every row's
    // starts, so a missing or extra instance comes from the rule and not from the edge of the
    // range.
    criteria.range = TimeRange(CDateTime(UtcToLocalSeconds(kNine - 3 * kShapeDay)),
                               CDateTime(UtcToLocalSeconds(kNine + 6 * kShapeDay)));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The 0 is only a placeholder; the edit sets the real times before the event is stored.
        const std::string id = Event("Night round", 0, [&](CScheduleEvent& e) {
            CScheduleEventInfo& info = e.GetInfo();
            // The starts in the table are UTC instants, so the basis has to be declared before the
            // times go in. The change to local times comes last, when the rule already has its
            // zone and its end.
            info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
            info.SetTimes(row.starts.front(), row.starts.front() + kShapeHour);
            CRecurringInfo& rule = info.GetRecurrence();
            rule.SetType(CRecurringInfo::daily);
            rule.SetInterval(1);
            rule.SetWeekdayMask(127);
            rule.SetTimeZoneID(row.ruleZone);
            // The end is the start of the last instance itself, and that instance is still
            // expected: the bound is inclusive.
            rule.SetUntil(row.starts.back());
            info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        });
        CFoundEventInfoList found;
        CIDList contacts;
        ASSERT_TRUE(app->GetMainFrame()->FindEvents(bob, lists, criteria, contactCriteria, found, false, contacts));
        std::vector<std::pair<int64_t, int64_t>> instants, expected;
        for (const CFoundEventInfo& each : found) {
            // Both copies of 1:30 have the same local start, so start alone can't tell them apart.
            // The check goes from the instant to local time, the direction that has only one
            // answer.
            EXPECT_EQ(each.start.value, UtcToLocalSeconds(each.startUtc));
            instants.emplace_back(each.startUtc, each.duration);
        }
        for (const int64_t start : row.starts)
            expected.emplace_back(start, kShapeHour);
        EXPECT_EQ(instants, expected);
        // The rows share one range, so a series left behind would turn up in the next row's
        // results.
        service->RemoveEvent(service->GetEventIDByUniqueID(id));
    }
}

TEST_F(EventSearchTest, EventsAreFoundOnlyWithTheRightToSeeThem)
{
    Event("Open", kSearchMonday);
    Event("Secret", kSearchMonday + kDay, [](CScheduleEvent& e) { e.GetInfo().SetPrivate(true); });
    // bob has only the default slip: contents but not private events.
    EXPECT_EQ(Found(), (Titles{"Open"}));
    // "Open" takes both ViewEvents and ViewEventContents, "Secret" takes ViewEvents and
    // ViewPrivateEvents. So erin, without the contents right, finds only the private event, and
    // fay, without ViewEvents, finds neither.
    const struct {
        std::string user;
        uint32_t rights;
        Titles expected;
    } cases[] = {
        {"carl", kViewContents, {"Open"}},
        {"dora", kViewContents | RIGHT_ViewPrivateEvents, {"Open", "Secret"}},
        // Private events ask for their own right only.
        {"erin", RIGHT_Basic | RIGHT_ViewEvents | RIGHT_ViewPrivateEvents, {"Secret"}},
        {"fay", RIGHT_Basic | RIGHT_ViewEventContents | RIGHT_ViewPrivateEvents, {}},
    };
    for (const auto& c : cases) {
        // A new name for each row, so rights given in an earlier row can't carry over.
        bob = Name(c.user);
        Slip(ann, bob, c.rights);
        EXPECT_EQ(Found(), c.expected) << c.user;
    }
    // A name that does not exist sees nothing.
    bob = 9999;
    EXPECT_EQ(Found(), Titles{});
}

TEST_F(EventSearchTest, LabelAndKeywordNarrowWhenNotNegative)
{
    TAutoPtr<CLabel> label;
    label.Reset(new CLabel());
    label->SetLabelName("Holiday");
    ASSERT_TRUE(service->AddLabel(*label));
    TAutoPtr<CKeyword> keyword;
    keyword.Reset(new CKeyword());
    keyword->SetKeywordName("Travel");
    ASSERT_TRUE(service->AddKeyword(*keyword));
    // Read after both were added, because the events and the criteria below refer to label and
    // keyword by these IDs.
    const int32_t labelID = label->GetID(), keywordID = keyword->GetID();
    Event("Plain", kSearchMonday);
    Event("Labelled", kSearchMonday + kDay, [&](CScheduleEvent& e) { e.SetLabelID(labelID); });
    Event("Both", kSearchMonday + 2 * kDay, [&](CScheduleEvent& e) {
        e.SetLabelID(labelID);
        e.GetInfo().SetKeywordID(keywordID);
    });
    // -1 switches a test off, while 0 is a real value that asks for events without a label or
    // keyword. The two tests work together: {0, keywordID} finds nothing because the one event
    // with the keyword also has a label.
    const struct {
        int32_t label, keyword;
        Titles expected;
    } cases[] = {
        {-1, -1, {"Plain", "Labelled", "Both"}},
        {labelID, -1, {"Labelled", "Both"}},
        {0, -1, {"Plain"}},
        {-1, keywordID, {"Both"}},
        {-1, 0, {"Plain", "Labelled"}},
        {0, keywordID, {}},
    };
    for (const auto& c : cases) {
        criteria.labelID = c.label;
        criteria.keywordID = c.keyword;
        EXPECT_EQ(Found(), c.expected) << c.label << " " << c.keyword;
    }
}

TEST_F(EventSearchTest, ContactFilterKeepsEventsWithAMatchingVisibleContact)
{
    const int32_t open = Contact(ann, [](CContact& c) { c.ContactNumber = "15"; });
    const int32_t high = Contact(ann, [](CContact& c) { c.ContactNumber = "25"; });
    const int32_t empty = Contact(ann);
    // Its number lies within the bounds used below, so only its being private keeps it out of the
    // first two searches.
    const int32_t hidden = Contact(ann, [](CContact& c) {
        c.Private = true;
        c.ContactNumber = "12";
    });
    Event("Fifteen", kSearchMonday, [&](CScheduleEvent& e) { e.GetLinkedContacts().Add(open); });
    Event("TwentyFive", kSearchMonday + kDay, [&](CScheduleEvent& e) { e.GetLinkedContacts().Add(high); });
    Event("Empty", kSearchMonday + 2 * kDay, [&](CScheduleEvent& e) { e.GetLinkedContacts().Add(empty); });
    Event("Hidden", kSearchMonday + 3 * kDay, [&](CScheduleEvent& e) { e.GetLinkedContacts().Add(hidden); });
    Event("NoContact", kSearchMonday + 4 * kDay);
    // The contact that fails the number test is linked first. The event must still be found, so
    // the search may not stop at the first linked contact: one that passes is enough.
    Event("Second", kSearchMonday + 5 * kDay, [&](CScheduleEvent& e) {
        e.GetLinkedContacts().Add(high);
        e.GetLinkedContacts().Add(open);
    });

    criteria.contactFilter = true;
    // No field test: every visible linked contact of an owned-by name passes.
    EXPECT_EQ(Found(), (Titles{"Fifteen", "TwentyFive", "Empty", "Second"}));
    // Numbers within 10 and 20; an empty number text reads as 0.
    contactCriteria.fieldCode = 26;
    // Code 5 is the one that uses both bounds: 15 lies between 10 and 20, while 25 and the 0 of
    // the empty number do not.
    contactCriteria.compareCode = 5;
    contactCriteria.numberBounds = {10, 20};
    EXPECT_EQ(Found(), (Titles{"Fifteen", "Second"}));
    // Once bob may see ann's private contacts, the hidden one counts too.
    Slip(ann, bob, kViewContents | RIGHT_ViewPrivateContacts);
    EXPECT_EQ(Found(), (Titles{"Fifteen", "Hidden", "Second"}));
    // An empty owned-by list passes no contact.
    lists.ownedBy.clear();
    EXPECT_EQ(Found(), Titles{});
    lists.ownedBy = {ann};
    // Created-by and modified-by lists narrow when not empty.
    lists.createdBy = {bob};
    EXPECT_EQ(Found(), Titles{});
    lists.createdBy = {ann};
    // One matching name in the list is enough: ann modified the contacts, bob did not.
    lists.modifiedBy = {ann, bob};
    EXPECT_EQ(Found(), (Titles{"Fifteen", "Hidden", "Second"}));
}

TEST_F(EventSearchTest, ContactFilterAppliesCategoryDatesMarkAndTextTests)
{
    const int32_t marked = Contact(ann, [](CContact& c) {
        c.Marked = true;
        c.CompanyName = "Acme Tools";
        // The 500 seconds after midnight, like the 7200 on the contact date below, show whether a
        // test compares days or seconds.
        c.CreatedOn = kSearchMonday - 10 * kDay + 500;
        c.ContactDate = kSearchMonday + 3 * kDay + 7200;
    });
    const int32_t plain = Contact(ann, [](CContact& c) {
        c.CompanyName = "Bolt & Co";
        c.CreatedOn = kSearchMonday - 2 * kDay;
        c.ContactDate = kSearchMonday + 8 * kDay;
    });
    Event("WithMarked", kSearchMonday, [&](CScheduleEvent& e) { e.GetLinkedContacts().Add(marked); });
    Event("WithPlain", kSearchMonday + kDay, [&](CScheduleEvent& e) { e.GetLinkedContacts().Add(plain); });
    criteria.contactFilter = true;

    contactCriteria.markedOnly = true;
    EXPECT_EQ(Found(), (Titles{"WithMarked"}));
    contactCriteria.markedOnly = false;

    // Created on or before a day, counted by whole days.
    contactCriteria.created = {5, CDateTime(kSearchMonday - 10 * kDay)};
    EXPECT_EQ(Found(), (Titles{"WithMarked"}));
    // Code 2 asks for a later day. The marked contact, 500 seconds on but on the same day, fails,
    // and the one made eight days later passes.
    contactCriteria.created = {2, CDateTime(kSearchMonday - 10 * kDay)};
    EXPECT_EQ(Found(), (Titles{"WithPlain"}));
    // Back to the default, which tests no creation date; otherwise it would go on narrowing the
    // searches below.
    contactCriteria.created = {};

    // The contact's date within bounds; compare code c otherwise means c + 1.
    contactCriteria.fieldCode = 22;
    contactCriteria.compareCode = 5;
    // The marked contact's date is two hours past the second bound but on its day, so it is still
    // within.
    contactCriteria.dateBounds = TimeRange(CDateTime(kSearchMonday), CDateTime(kSearchMonday + 3 * kDay));
    EXPECT_EQ(Found(), (Titles{"WithMarked"}));
    contactCriteria.compareCode = 1;  // after the first bound's day
    // Only the first bound counts for this code, so the second can be 0. Day 8 is after day 3,
    // while two hours into day 3 is not.
    contactCriteria.dateBounds = TimeRange(CDateTime(kSearchMonday + 3 * kDay), CDateTime(0));
    EXPECT_EQ(Found(), (Titles{"WithPlain"}));

    // A text field: company starts with.
    contactCriteria.fieldCode = 5;
    contactCriteria.compareCode = 3;
    contactCriteria.text = "bolt";
    EXPECT_EQ(Found(), (Titles{"WithPlain"}));
    // A compare code of -1 skips the field test.
    contactCriteria.compareCode = -1;
    EXPECT_EQ(Found(), (Titles{"WithMarked", "WithPlain"}));
}

TEST_F(EventSearchTest, ContactsModeCollectsEveryLinkedContactOfMatchingEventsOnce)
{
    const int32_t shared = Contact(ann, [](CContact& c) { c.ContactNumber = "15"; });
    const int32_t other = Contact(ann, [](CContact& c) { c.ContactNumber = "99"; });
    const int32_t third = Contact(ann);
    Event("One", kSearchMonday, [&](CScheduleEvent& e) {
        e.GetLinkedContacts().Add(shared);
        e.GetLinkedContacts().Add(other);
    });
    Event("Two", kSearchMonday + kDay, [&](CScheduleEvent& e) { e.GetLinkedContacts().Add(shared); });
    Event("Three", kSearchMonday + 2 * kDay, [&](CScheduleEvent& e) { e.GetLinkedContacts().Add(third); });
    Event("Unlinked", kSearchMonday + 3 * kDay);
    criteria.text = "o";  // all but "Three"
    // The set leaves the order open but would also hide a duplicate. The size check that follows
    // catches one: shared is linked to two matching events and must come back once.
    const CIDList all = ContactsFound();
    EXPECT_EQ(std::set<int32_t>(all.begin(), all.end()), (std::set<int32_t>{shared, other}));
    EXPECT_EQ(all.size(), 2u);

    // With the filter only events whose contact passes count, but they bring
    // all their contacts.
    criteria.contactFilter = true;
    contactCriteria.fieldCode = 26;
    contactCriteria.compareCode = 0;
    // Code 0 asks for equality with the first bound, 15, which only shared meets. The contact
    // numbered 99 is still returned because it hangs on the same event.
    contactCriteria.numberBounds = {15, 0};
    const CIDList filtered = ContactsFound();
    EXPECT_EQ(std::set<int32_t>(filtered.begin(), filtered.end()), (std::set<int32_t>{shared, other}));
    EXPECT_EQ(filtered.size(), 2u);
}

TEST_F(EventSearchTest, FindWithoutAConnectedServerSearchesTheCacheAsTheIdentitysPerson)
{
    Event("Open", kSearchMonday);
    Event("Secret", kSearchMonday + kDay, [](CScheduleEvent& e) { e.GetInfo().SetPrivate(true); });
    // bob may see private events, so the first search finds "Secret" too; the later one for carl,
    // who has no such slip, shows whose rights were used.
    Slip(ann, bob, kViewContents | RIGHT_ViewPrivateEvents);
    IdentityInfo identity;
    identity.serverName = "Main";
    identity.userName = "bob";
    app->SetIdentity(identity);
    CMainFrame& frame = *app->GetMainFrame();
    CScriptedFindDialog dialog;
    dialog.query.lists = lists;
    dialog.query.criteria = criteria;
    dialog.query.criteria.text = "e";

    FindOutcome outcome = frame.RunFind(dialog, kNoWindow);
    EXPECT_EQ(outcome.kind, FindOutcome::Searched);
    EXPECT_EQ(outcome.searchText, "e");
    ASSERT_EQ(outcome.found.size(), 2u);
    EXPECT_EQ(outcome.found[1].title, "Secret");
    // A search in the cache is finished when RunFind returns, so it leaves no running mark behind.
    EXPECT_FALSE(frame.IsFindRunning());

    // Acting for carl, whose person name is made on the way and holds only
    // the default slip: ann's private event stays hidden.
    identity.identityName = "carl";
    app->SetIdentity(identity);
    outcome = frame.RunFind(dialog, kNoWindow);
    ASSERT_EQ(outcome.found.size(), 1u);
    EXPECT_EQ(outcome.found[0].title, "Open");

    dialog.cancel = true;
    EXPECT_EQ(frame.RunFind(dialog, kNoWindow).kind, FindOutcome::Cancelled);

    // While a server search runs, Find is refused before the dialog opens.
    frame.SetFindRunning(true);
    // The count is taken beforehand because earlier calls have already opened the dialog. An
    // unchanged count proves the refusal came first.
    const int runs = dialog.runs;
    EXPECT_EQ(frame.RunFind(dialog, kNoWindow).kind, FindOutcome::Refused);
    EXPECT_EQ(dialog.runs, runs);
    ASSERT_FALSE(prompt->Questions().empty());
    EXPECT_EQ(prompt->Questions().back().text, "Find is already in progress.");
}

TEST(ContactTests, DatesCountByDayAndNumbersByValue)
{
    // 01:00 and about 22:13 of one day. From that evening to the next morning is only 10000
    // seconds, under three hours, yet it counts as a later day, which separates counting by day
    // from counting by elapsed time.
    const int64_t morning = kSearchMonday + 3600, evening = kSearchMonday + 80000;
    const struct {
        int32_t op;
        bool sameDay, later;  // (morning, evening) and (evening, next morning)
    } dates[] = {{1, true, false}, {2, false, false}, {3, false, true}, {4, true, false}, {5, true, true},
                 {0, false, false}, {6, false, false}};
    for (const auto& d : dates) {
        EXPECT_EQ(CompareDates(morning, evening, d.op), d.sameDay) << d.op;
        EXPECT_EQ(CompareDates(evening, morning + kDay, d.op), d.later) << d.op;
    }
    // Before 1970 a day still starts at its midnight: a birthday entered at
    // 10:00 on 1969-12-31 is that day, not the next.
    const int64_t birthday = -kDay + 10 * 3600;
    EXPECT_TRUE(CompareDates(birthday, -kDay, 1));
    EXPECT_TRUE(CompareDates(birthday, -1, 1));
    EXPECT_FALSE(CompareDates(birthday, 0, 1));
    EXPECT_TRUE(CompareDates(birthday, 0, 3));
    // The last second of day -4 against the start of day -3. Cutting towards zero would give -3
    // for both and lose the difference.
    EXPECT_TRUE(CompareDates(-3 * kDay - 1, -3 * kDay, 3));
    // The number codes run one below the date operators: equality is 0 here and 1 there. Code 5 is
    // false because this function gets a single bound; the search treats "within" separately.
    const struct {
        int32_t code;
        bool less, equal;  // (1, 2) and (2, 2)
    } numbers[] = {{0, false, true}, {1, false, false}, {2, true, false}, {3, false, true}, {4, true, true},
                   {5, false, false}, {-1, false, false}};
    for (const auto& n : numbers) {
        EXPECT_EQ(CompareNumbers(1, 2, n.code), n.less) << n.code;
        EXPECT_EQ(CompareNumbers(2, 2, n.code), n.equal) << n.code;
    }
}

TEST(ContactTests, TextTestsCompareUpperCasedFields)
{
    CContact contact;
    contact.FirstName = "Ada";
    contact.LastName = "Lovelace";
    // The two address lines are compared as one text with a space between them, so "st flat" is
    // found across the join. The full name in field 0 is joined the same way.
    contact.Address1 = "12 Elm St";
    contact.Address2 = "Flat 3";
    contact.Custom10 = "VIP";
    // The text occurs at position 0 and again at position 8. An ends-with test that looked only at
    // the first occurrence would say no, so the end itself must be compared.
    contact.Custom9 = "vip and VIP";
    // Code 0 is contains, 1 equals, 3 starts with and 4 ends with; an unknown code such as 7 is
    // false. A text longer than the field has to be ruled out before lengths are subtracted:
    // "Lovelace and more" has 17 characters, the last name 8.
    const struct {
        int32_t field;
        std::string text;
        int32_t code;
        bool expected;
    } cases[] = {
        {0, "ada lovelace", 1, true},   {1, "LACE", 4, true},     {1, "love", 3, true},
        {1, "lace", 3, false},          {2, "ada", 2, false},     {2, "bob", 2, true},
        {6, "st flat", 0, true},        {36, "vip", 1, true},     {20, "", 0, true},
        {20, "x", 0, false},            {37, "", 1, true},        {1, "love", 7, false},
        {1, "Lovelace and more", 4, false},
        // Ends with, also when the text occurs earlier as well.
        {35, "vip", 4, true},           {35, "vip", 3, true},     {35, "and", 4, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchContactText(contact, c.field, c.text, c.code), c.expected)
            << c.field << " '" << c.text << "' " << c.code;
}

// Plain ASCII takes a short way; both ways upper-case as the root locale does.
TEST(ContactTests, UpperCasingOfPlainAndAccentedTexts)
{
    // The signs in the third row are the direct neighbours of A to Z and a to z in ASCII, where a
    // range test that is off by one would show. The literal with the sharp s is split because a
    // hex escape takes in every hex digit that follows, and "e" is one.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"ada lovelace 12-b", "ADA LOVELACE 12-B"},
        {"Zz@[`{~", "ZZ@[`{~"},
        {"stra\xC3\x9F" "e", "STRASSE"},       // one letter becomes two
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},
        {"istanbul \xC4\xB1", "ISTANBUL I"},  // dotless i, no Turkish dotted I
    };
    for (const auto& [text, upper] : cases)
        EXPECT_EQ(UpperCaseText(text), upper) << text;
}

// Keeps what the worker posts to the window that asked.
class CFindResultWindow : public CMessageWindow {
public:
    CFindResultWindow() { Create("find results", kNoWindow); }
    // Destroyed here rather than left to the base destructor, because by then a virtual call would
    // no longer reach this class and the two results would be gone.
    ~CFindResultWindow() override { DestroyWindow(); }
    LRESULT WindowProc(WindowMessage& message) override
    {
        // Find results are known by their payload type alone, contact IDs by message number and
        // type together. A dynamic_cast of a null pointer gives null, so messages without a
        // payload fall through. The contents are copied because the payload belongs to the
        // message.
        if (auto* found = dynamic_cast<CFindResultsPayload*>(message.payload.get()))
            events = *found;
        if (message.message == WM_QD_FOUNDCONTACTIDS)
            if (auto* ids = dynamic_cast<CIDListPayload*>(message.payload.get()))
                contacts = ids->ids;
        return 0;
    }
    // Empty means that no answer has come yet, which an answer with no events in it must not look
    // like; the test waits on this.
    std::optional<CFindResultsPayload> events;
    std::optional<CIDList> contacts;
};
}  // namespace

TEST_F(AppTest, FindIsQueuedOnlyOnTheIdentitysConnectedServer)
{
    testserver::CTestServer server;
    // The server has to be up before the client is started against it.
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(StartOnServer(server, "south"));
    ASSERT_TRUE(app->IsServerConnected("south"));
    CMainFrame& frame = *app->GetMainFrame();
    // The worker opens the session and polls once connected.
    ASSERT_TRUE(PumpUntil([&] { return frame.GetConnectionIcon() == kIconConnected; }));
    TAutoPtr<CScheduleName> ann;
    ann.Reset(app->GetPersonName("south", "ann"));
    ASSERT_TRUE(ann);
    FindNameLists lists;
    lists.names = {ann->GetID()};
    EventFindCriteria criteria;
    criteria.text = "Lunch";
    criteria.searchIn = {1, 0, 0};
    const ContactFindCriteria contact;
    CFindResultWindow results;

    // No contacted server of that name: nothing queued, no find running.
    IdentityInfo elsewhere = app->GetIdentity();
    elsewhere.serverName = "north";
    EXPECT_FALSE(frame.RequestFindEvents(elsewhere, lists, criteria, contact, results.GetSafeHwnd(), false));
    EXPECT_FALSE(frame.IsFindRunning());

    wire::FindReply reply;
    reply.events.push_back({"Lunch", "found-1", CDateTime(kSearchMonday)});
    // Set before the request is queued, since the worker may send it at any time after that.
    server.SetFindReply(reply);
    ASSERT_TRUE(frame.RequestFindEvents(app->GetIdentity(), lists, criteria, contact, results.GetSafeHwnd(), false));
    EXPECT_TRUE(frame.IsFindRunning());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The worker's answer arrives as a posted message, which reaches the window only while this
    // thread pumps. The deadline makes a lost answer fail the assertion below instead of hanging
    // the test.
    while (!results.events && std::chrono::steady_clock::now() < deadline) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(results.events);
    EXPECT_EQ(results.events->searchText, "Lunch");
    ASSERT_EQ(results.events->found.events.size(), 1u);
    EXPECT_EQ(results.events->found.events[0].uniqueID, "found-1");
    // Without the contact filter the body ends after its contact flag.
    const auto requests = server.RequestsFor(19);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_FALSE(requests[0].body.empty());
    EXPECT_EQ(requests[0].body.back(), 0);
    // Cleared by the test itself, because RunFind refuses to start while the mark is set.
    frame.SetFindRunning(false);

    // The Find command takes the same road while the server is connected.
    CScriptedFindDialog dialog;
    dialog.query.lists = lists;
    dialog.query.criteria = criteria;
    // Without this the wait below would end at once on the first answer.
    results.events.reset();
    EXPECT_EQ(frame.RunFind(dialog, results.GetSafeHwnd()).kind, FindOutcome::Queued);
    EXPECT_TRUE(frame.IsFindRunning());
    EXPECT_EQ(frame.RunFind(dialog, results.GetSafeHwnd()).kind, FindOutcome::Refused);
    const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!results.events && std::chrono::steady_clock::now() < later) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(results.events);
    // Two and not three: the refused call sent nothing to the server.
    EXPECT_EQ(server.RequestsFor(19).size(), 2u);
    frame.SetFindRunning(false);

    // A server that is no longer connected takes no search either.
    app->GetServerControl().Disconnect(*app->GetServerEntries().begin()->get()->GetRemoteServer());
    // The identity still names "south", so it is the lost connection and not the name that stops
    // the request. The mark was cleared above, so the next check shows that a failed request does
    // not set it.
    EXPECT_FALSE(frame.RequestFindEvents(app->GetIdentity(), lists, criteria, contact, results.GetSafeHwnd(), false));
    EXPECT_FALSE(frame.IsFindRunning());
    // The client is closed and finished first, and the server is stopped only after that, so it
    // stays available while the client shuts down.
    ASSERT_TRUE(frame.CloseFrame());
    EXPECT_EQ(Finish(), 0);
    server.Stop();
}
