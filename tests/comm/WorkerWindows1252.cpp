// Text that the platform's other clients wrote in Windows-1252, end to end
// against the test server, in a zone other than UTC: a fresh client reads it
// whole, the cache holds it whole, and what the client sends back or asks
// for is the bytes the server holds.
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cache/DataUpgrade.h"
#include "cache/OLEDBImpl.h"
#include "comm/CommThread.h"
#include "comm/WorkerMessages.h"
#include "model/Alarm.h"
#include "model/Contact.h"
#include "model/QDStream.h"
#include "model/ScheduleName.h"
#include "platform/Archive.h"
#include "settings/Settings.h"
#include "tests/comm/support/WorkerFixture.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/support/ScheduleObjects.h"
#include "tests/support/SqlTextBytes.h"
#include "tests/support/TimeUnits.h"

namespace {

const TimeRange kTextRange(CDateTime(int64_t{0}), CDateTime(10 * kDay));

// Her name in memory, and as the server and the other clients hold it.
const std::string kRenee = "Ren\xC3\xA9" "e";
const std::string kReneeBytes = "Ren\xE9" "e";

// A text of each kind the code page adds to ASCII, in memory and as bytes.
const std::string kMixed = "\xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D \xE2\x82\xAC" "5";
const std::string kMixedBytes = "\x93" "Caf\xE9\x94 \x80" "5";

// A title that fills its field: 255 bytes, 31 of them accented letters,
// in memory and as the server holds it.
std::string LongTitle(bool windows1252 = false)
{
    std::string title;
    for (int i = 0; i < 31; ++i)
        title += (windows1252 ? "\xE9" : "\xC3\xA9") + std::string(7, 't');
    return title + (windows1252 ? "\x93" "end\x94\x80!" : "\xE2\x80\x9C" "end\xE2\x80\x9D\xE2\x82\xAC!");
}

bool Holds(const std::vector<uint8_t>& bytes, const std::string& part)
{
    const std::string text(bytes.begin(), bytes.end());
    return text.find(part) != std::string::npos;
}

// Keeps the events a find posts.
class CFoundEventsWindow : public CMessageWindow {
public:
    CFoundEventsWindow() { Create("found", kNoWindow); }
    ~CFoundEventsWindow() override { DestroyWindow(); }
    LRESULT WindowProc(WindowMessage& message) override
    {
        if (auto* found = dynamic_cast<CFindResultsPayload*>(message.payload.get()))
            titles.push_back(found->found.events.empty() ? std::string() : found->found.events[0].title);
        return 0;
    }
    std::vector<std::string> titles;  // the first event's title, or nothing, per result
};

class WorkerWindows1252Test : public WorkerTest {
protected:
    WorkerWindows1252Test()
    {
        ann = AddName("ann");
        renee = AddName(kRenee);
        SetContactsWindowOpen(true);
        SetLockedContactID(0);
        SetContactDownloadComplete(false);
    }
    ~WorkerWindows1252Test() override
    {
        SetContactsWindowOpen(false);
        SetLockedContactID(0);
    }

    // The bytes of a cache column, as SQL selects them.
    std::string CacheBytes(const std::string& sql)
    {
        auto& store = dynamic_cast<COLEDBImpl&>(service.GetStore());
        const auto held = store.HoldConnection();
        sqlite3* handle = store.GetDataSource().Handle();
        sqlite3_stmt* statement = nullptr;
        std::string bytes;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            bytes.assign(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                         static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
        sqlite3_finalize(statement);
        return bytes;
    }

    // An event of Renée's that another client wrote: its title fills the
    // field, its agenda holds quotes, an accent and the euro.
    std::string PutOthersEvent()
    {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(NewEvent({renee}, kDay + 16 * kHour, kHour, LongTitle()));
        event->SetAgendaText(kMixed);
        event->GetInfo().SetRevision(1);
        server.PutEvent(*event, kReneeBytes);
        return event->GetInfo().GetUniqueID();
    }

    // The user moves the event's end and changes the contact's phone; both
    // are sent.
    void ChangeEndAndPhone(CScheduleEvent& event, CContact& contact)
    {
        event.GetInfo().SetTimes(event.GetInfo().GetStart(), event.GetInfo().GetEnd() + kHour);
        event.SetReconcileState(RS_Changed);
        service.UpdateEvent(event);
        event.SendPendingChange(true);
        int32_t code = 0;
        std::string holder;
        ASSERT_EQ(remote->LockContact(contact, true, code, holder), 1);
        contact.BusinessPh = "555-0199";
        contact.UpdateMode = CContact::UM_Full;
        service.UpdateContact(contact);
        service.SetContactReconciled(contact, RS_Changed);
        contact.SendPendingChange();
        ASSERT_TRUE(WaitIdle());
    }

    // Runs SQL on the cache as a plain connection would.
    void CacheExec(const std::string& sql)
    {
        auto& store = dynamic_cast<COLEDBImpl&>(service.GetStore());
        const auto held = store.HoldConnection();
        sqlite3* handle = store.GetDataSource().Handle();
        ASSERT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

    // The client quits and starts again on its cache: the store is opened
    // the way the program opens it, and nothing read before is kept.
    void Restart()
    {
        ASSERT_TRUE(WaitIdle());
        auto& store = dynamic_cast<COLEDBImpl&>(service.GetStore());
        store.Close();
        store.ConnectParams().DataSource = cache.Path().string();
        OLEDBStringSettings.Write(idxOLEDBDBKey, CTempCache::kKey);
        ASSERT_TRUE(store.Open());
        service.ClearEventCache();
        service.ClearContactCache();
    }

    std::string PutOthersContact()
    {
        TAutoPtr<CContact> contact;
        contact.Reset(testobjects::NewContact(service, renee));
        contact->FirstName = "Ana";
        contact->LastName = "Ortega";
        contact->MiddleInitial = "\xC3\x89.";
        contact->Salutation = "Se\xC3\xB1oritas";
        contact->CompanyName = std::string(250, 'c') + "Caf\xC3\xA9";
        contact->Zipcode = std::string(29, '9') + "\xE2\x82\xAC" "1";
        contact->City = kMixed;
        contact->Revision = 1;
        MemoryArchive archive;
        CQDStream stream(&archive);
        contact->WriteEx(stream, 1);
        server.PutContact(contact->UniqueID, testserver::StoredObject{archive.Detach(), 1, kReneeBytes});
        return contact->UniqueID;
    }

    ScopedTimeZone zone{"America/New_York"};
    int32_t ann = 0;
    int32_t renee = 0;
};

// A client showing Renée alone asks for her events and contacts by the
// name the server holds, and gets them whole.
TEST_F(WorkerWindows1252Test, ANameWithAnAccentGetsItsEventsAndContactsInAFreshClient)
{
    const std::string eventID = PutOthersEvent();
    const std::string contactID = PutOthersContact();
    server.SetCounter(testserver::kEvents, 3);
    ASSERT_TRUE(ConnectAndOpen());
    PollAll(kTextRange, CIDList{renee});
    remote->GetContactSummary(CIDList{renee}, window.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());

    for (const int32_t command : {6, 28}) {
        const auto requests = server.RequestsFor(command);
        ASSERT_FALSE(requests.empty()) << command;
        EXPECT_TRUE(Holds(requests.back().body, kReneeBytes)) << command;
        EXPECT_FALSE(Holds(requests.back().body, kRenee)) << command;
    }
    TAutoPtr<CScheduleEvent> event = Cached(eventID);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->GetInfo().GetTitle(), LongTitle());
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContactByUniqueID(contactID));
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->LastName, "Ortega");
}

// What other clients wrote is read whole, cached as the server's bytes, and
// written back as those bytes when the user changes another field.
TEST_F(WorkerWindows1252Test, TextsOtherClientsWroteGoBackAsTheServersBytes)
{
    const std::string eventID = PutOthersEvent();
    const std::string contactID = PutOthersContact();
    const std::string title = LongTitle();
    const std::string titleBytes = LongTitle(true);
    ASSERT_EQ(titleBytes.size(), 255u);
    server.SetCounter(testserver::kEvents, 3);
    ASSERT_TRUE(ConnectAndOpen());
    PollAll(kTextRange, CIDList{renee});
    remote->GetContactSummary(CIDList{renee}, window.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    TAutoPtr<CScheduleEvent> event = Cached(eventID);
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContactByUniqueID(contactID));
    ASSERT_TRUE(event);
    ASSERT_TRUE(contact);

    struct Case {
        const char* what;
        std::string read;          // as the client holds it
        std::string expected;      // as read from the server
        std::string cached;        // the cache column's bytes
        std::string cachedBytes;   // as the server holds it
    } cases[] = {
        {"event title", event->GetInfo().GetTitle(), title,
         CacheBytes("SELECT EventName FROM Events WHERE EventUniqueID = '" + eventID + "'"), titleBytes},
        {"event agenda", event->GetAgendaText(), kMixed,
         CacheBytes("SELECT EventAgenda FROM Events WHERE EventUniqueID = '" + eventID + "'"), kMixedBytes},
        {"middle initial", contact->MiddleInitial, "\xC3\x89.",
         CacheBytes("SELECT MiddleInitial FROM Contacts WHERE UniqueID = '" + contactID + "'"), "\xC9."},
        {"salutation", contact->Salutation, "Se\xC3\xB1oritas",
         CacheBytes("SELECT Salutation FROM Contacts WHERE UniqueID = '" + contactID + "'"), "Se\xF1oritas"},
        {"company", contact->CompanyName, std::string(250, 'c') + "Caf\xC3\xA9",
         CacheBytes("SELECT CompanyName FROM Contacts WHERE UniqueID = '" + contactID + "'"),
         std::string(250, 'c') + "Caf\xE9"},
        {"zip", contact->Zipcode, std::string(29, '9') + "\xE2\x82\xAC" "1",
         CacheBytes("SELECT Zipcode FROM Contacts WHERE UniqueID = '" + contactID + "'"),
         std::string(29, '9') + "\x80" "1"},
        {"city", contact->City, kMixed, CacheBytes("SELECT City FROM Contacts WHERE UniqueID = '" + contactID + "'"),
         kMixedBytes},
        {"owner's name", CacheBytes("SELECT ResourceName FROM Resources WHERE ResourceID = " + std::to_string(renee)),
         kReneeBytes, kReneeBytes, kReneeBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.read, c.expected);
        EXPECT_EQ(c.cached, c.cachedBytes);
    }

    // The user moves the event's end and changes the contact's phone.
    const std::vector<uint8_t> eventBefore = server.GetEvent(eventID)->bytes;
    ChangeEndAndPhone(*event, *contact);

    const std::vector<uint8_t> eventAfter = server.GetEvent(eventID)->bytes;
    ASSERT_GE(eventAfter.size(), 4 + 48 + 256u);
    EXPECT_TRUE(std::equal(eventBefore.begin() + 4 + 48, eventBefore.begin() + 4 + 48 + 256,
                           eventAfter.begin() + 4 + 48))
        << "the title field as the server held it";
    const std::vector<uint8_t> contactAfter = server.GetContact(contactID)->bytes;
    EXPECT_TRUE(Holds(contactAfter, "555-0199"));
    for (const std::vector<uint8_t>* sent : {&eventAfter, &contactAfter}) {
        for (const char* utf8 : {"Caf\xC3\xA9", "\xE2\x82\xAC", "\xE2\x80\x9C", "Se\xC3\xB1", "\xC3\x89."})
            EXPECT_FALSE(Holds(*sent, utf8)) << "sent as UTF-8: " << utf8;
    }
    EXPECT_TRUE(Holds(eventAfter, kMixedBytes));
    for (const std::string& text : {std::string("\xC9."), std::string("Se\xF1oritas"), std::string(250, 'c') + "Caf\xE9",
                                    std::string(29, '9') + "\x80" "1", kMixedBytes})
        EXPECT_TRUE(Holds(contactAfter, text)) << text;
}

// A find for an accented word sends the word's Windows-1252 bytes (the
// server compares bytes); a reminder we create names her as the server
// holds her.
TEST_F(WorkerWindows1252Test, FindsAndRemindersCarryTheServersBytes)
{
    const std::string eventID = PutOthersEvent();
    server.SetCounter(testserver::kEvents, 3);
    ASSERT_TRUE(ConnectAndOpen());
    PollAll(kTextRange, CIDList{renee});
    ASSERT_TRUE(WaitIdle());

    EventFindCriteria criteria;
    criteria.text = "caf\xC3\xA9";
    criteria.searchIn = {0, 1, 0};
    criteria.range = kTextRange;
    CFoundEventsWindow results;
    remote->DoFindEvents(CIDList{renee}, criteria, std::nullopt, {}, {}, {}, false, results.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    const auto finds = server.RequestsFor(19);
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_TRUE(Holds(finds[0].body, "\x04" "caf\xE9"));
    EXPECT_TRUE(Holds(finds[0].body, kReneeBytes));
    EXPECT_EQ(results.titles, std::vector<std::string>{LongTitle()});

    TAutoPtr<CScheduleName> her;
    her.Reset(service.GetName(renee));
    TAutoPtr<CAlarm> alarm;
    alarm.Reset(new CAlarm());
    alarm->SetScheduledFor(her.get());
    alarm->AssociatedItemType = 1;
    alarm->AssociatedItemID = Cached(eventID)->GetID();
    alarm->ScheduledOn = kDay;
    alarm->Reconciled = RS_Created;
    ASSERT_TRUE(service.AddAlarm(*alarm));
    alarm->SendPendingChange();
    ASSERT_TRUE(WaitIdle());
    const auto stored = server.GetAlarm(alarm->UniqueID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->owner, kReneeBytes);
    EXPECT_FALSE(Holds(stored->bytes, kRenee));
}

// Bytes another client wrote that are valid UTF-8 as well are still read as
// Windows-1252, by the worker and from the cache after a restart; a text at
// the wire's limit and the bytes the client does not use go back as they
// came when another field changes.
TEST_F(WorkerWindows1252Test, BytesThatLookLikeUtf8AreReadAsWindows1252AndGoBackAsTheyCame)
{
    const std::string farewell = "JOS\xC3\x89\xE2\x80\x99S FAREWELL";  // "JOSÉ’S FAREWELL"
    const std::string nescafe = "NESCAF\xC3\x89\xC2\xAE BREAK";       // "NESCAFÉ® BREAK"
    const std::string fussball = "Fu\xC3\x9F\xE2\x80\x93" "Ball";      // "Fuß–Ball"
    const std::string aTilde = "\xC3\x83\xC2\xA9";                      // "Ã©", bytes C3 A9
    const std::string full = "\xC3\x89\xE2\x80\x99" + std::string(253, 'x');  // 255 bytes on the wire
    TAutoPtr<CScheduleEvent> others;
    others.Reset(NewEvent({renee}, kDay + 16 * kHour, kHour, farewell));
    others->SetAgendaText(nescafe);
    others->GetInfo().SetCustom1(full);
    others->GetInfo().SetWebLink(aTilde);
    others->GetInfo().SetRevision(1);
    // A one-time event keeps what the other client left in its rule.
    CRecurringInfo& unused = others->GetInfo().GetRecurrence();
    unused.SetUntil(kDay * 40);
    unused.SetWeekdayMask(62);
    unused.SetInterval(3);
    unused.GetExceptionDates() = {kDay * 9, kDay * 2};
    unused.SetTimeZoneID("Europe/Berlin");
    server.PutEvent(*others, kReneeBytes);
    const std::string eventID = others->GetInfo().GetUniqueID();
    TAutoPtr<CContact> othersContact;
    othersContact.Reset(testobjects::NewContact(service, renee));
    othersContact->LastName = "Ortega";
    othersContact->City = fussball;
    othersContact->Title = full;
    othersContact->CompanyName = aTilde;
    othersContact->Revision = 1;
    MemoryArchive archive;
    CQDStream stream(&archive);
    othersContact->WriteEx(stream, 1);
    const std::string contactID = othersContact->UniqueID;
    server.PutContact(contactID, testserver::StoredObject{archive.Detach(), 1, kReneeBytes});
    const std::vector<uint8_t> eventBefore = server.GetEvent(eventID)->bytes;
    ASSERT_TRUE(Holds(eventBefore, "JOS\xC9\x92S FAREWELL"));

    server.SetCounter(testserver::kEvents, 3);
    ASSERT_TRUE(ConnectAndOpen());
    PollAll(kTextRange, CIDList{renee});
    remote->GetContactSummary(CIDList{renee}, window.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    for (const char* when : {"fetched", "after a restart"}) {
        SCOPED_TRACE(when);
        TAutoPtr<CScheduleEvent> event = Cached(eventID);
        TAutoPtr<CContact> contact;
        contact.Reset(service.GetContactByUniqueID(contactID));
        ASSERT_TRUE(event);
        ASSERT_TRUE(contact);
        EXPECT_EQ(event->GetInfo().GetTitle(), farewell);
        EXPECT_EQ(event->GetAgendaText(), nescafe);
        EXPECT_EQ(event->GetInfo().GetCustom1(), full);
        EXPECT_EQ(event->GetInfo().GetWebLink(), aTilde);
        EXPECT_EQ(contact->City, fussball);
        EXPECT_EQ(contact->Title, full);
        EXPECT_EQ(contact->CompanyName, aTilde);
        Restart();
    }

    // The user moves the event's end and changes the contact's phone.
    TAutoPtr<CScheduleEvent> event = Cached(eventID);
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContactByUniqueID(contactID));
    ASSERT_TRUE(event);
    ASSERT_TRUE(contact);
    ChangeEndAndPhone(*event, *contact);

    // From the title on, the event is the bytes the server held, its unused
    // recurrence bytes included; only its state after the details changes.
    const std::vector<uint8_t> eventAfter = server.GetEvent(eventID)->bytes;
    MemoryArchive details;
    CQDStream detailsStream(&details);
    CScheduleEventInfo(event->GetInfo()).Write(detailsStream);
    const size_t state = 4 + details.Detach().size();
    ASSERT_EQ(eventAfter.size(), eventBefore.size());
    ASSERT_GT(eventAfter.size(), state + 2);
    EXPECT_EQ(std::vector<uint8_t>(eventAfter.begin() + 4 + 48, eventAfter.begin() + state),
              std::vector<uint8_t>(eventBefore.begin() + 4 + 48, eventBefore.begin() + state));
    EXPECT_EQ(eventAfter[state], RS_Changed);
    EXPECT_EQ(std::vector<uint8_t>(eventAfter.begin() + state + 2, eventAfter.end()),
              std::vector<uint8_t>(eventBefore.begin() + state + 2, eventBefore.end()));
    const std::vector<uint8_t> contactAfter = server.GetContact(contactID)->bytes;
    EXPECT_TRUE(Holds(contactAfter, "555-0199"));
    const auto counted = [](const std::string& bytes) {
        const auto n = static_cast<uint32_t>(bytes.size());
        return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8), 0, 0} + bytes;
    };
    for (const std::string& bytes : {std::string("Fu\xDF\x96" "Ball"), "\xC9\x92" + std::string(253, 'x'),
                                     std::string("\xC3\xA9")})
        EXPECT_TRUE(Holds(contactAfter, counted(bytes))) << bytes;
}

// A cache of an earlier build, whose rows hold UTF-8 (one cut by bytes) beside
// Windows-1252: when it is opened, its objects are fetched again by the next
// poll and come whole; opened again, nothing is converted twice.
TEST_F(WorkerWindows1252Test, AnEarlierBuildsCacheTakesItsTextsAgainFromTheServer)
{
    const std::string eventID = PutOthersEvent();  // a title of 255 Windows-1252 bytes
    TAutoPtr<CScheduleEvent> farewell;
    farewell.Reset(NewEvent({renee}, kDay + 18 * kHour, kHour, "JOS\xC3\x89\xE2\x80\x99S"));
    farewell->GetInfo().SetRevision(1);
    server.PutEvent(*farewell, kReneeBytes);
    const std::string farewellID = farewell->GetInfo().GetUniqueID();
    const std::string contactID = PutOthersContact();
    server.SetCounter(testserver::kEvents, 3);
    ASSERT_TRUE(ConnectAndOpen());
    PollAll(kTextRange, CIDList{renee});
    remote->GetContactSummary(CIDList{renee}, window.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());

    // As the earlier build left it: the title in UTF-8 cut to 255 bytes, the
    // city in UTF-8, "JOSÉ’S" in Windows-1252 (4A 4F 53 C9 92 53).
    std::string cut = LongTitle().substr(0, 255);
    while ((static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80)
        cut.pop_back();
    cut.pop_back();
    CacheExec("UPDATE Events SET EventName = " + SqlTextBytes(cut) + " WHERE EventUniqueID = '" + eventID + "'");
    CacheExec("UPDATE Contacts SET City = " + SqlTextBytes(kMixed) + " WHERE UniqueID = '" + contactID + "'");
    // Renée's name in UTF-8: the server's "Ren\xE9e" must find her row again.
    const std::string reneeRow = " WHERE ResourceID = " + std::to_string(renee);
    CacheExec("UPDATE Resources SET ResourceName = " + SqlTextBytes(kRenee) + reneeRow);
    CacheExec("PRAGMA application_id = 0");
    ASSERT_EQ(CacheBytes("SELECT EventName FROM Events WHERE EventUniqueID = '" + farewellID + "'"),
              "JOS\xC9\x92S");
    Restart();
    EXPECT_EQ(Cached(farewellID)->GetInfo().GetTitle(), "JOS\xC3\x89\xE2\x80\x99S");
    EXPECT_EQ(CacheBytes("SELECT OldChangeCount FROM Servers"), "-1");

    PollAll(kTextRange, CIDList{renee}, true);
    remote->GetContactSummary(CIDList{renee}, window.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Cached(eventID)->GetInfo().GetTitle(), LongTitle());
    EXPECT_EQ(CacheBytes("SELECT EventName FROM Events WHERE EventUniqueID = '" + eventID + "'"), LongTitle(true));
    EXPECT_EQ(CacheBytes("SELECT City FROM Contacts WHERE UniqueID = '" + contactID + "'"), kMixedBytes);
    EXPECT_EQ(Cached(farewellID)->GetInfo().GetTitle(), "JOS\xC3\x89\xE2\x80\x99S");
    EXPECT_EQ(CacheBytes("SELECT ResourceName FROM Resources" + reneeRow), kReneeBytes);
    EXPECT_EQ(CacheBytes("SELECT COUNT(*) FROM Resources WHERE ResourceName LIKE 'Ren%'"), "1");
    EXPECT_EQ(CacheBytes("SELECT ResourceID FROM Events WHERE EventUniqueID = '" + eventID + "'"),
              std::to_string(renee));

    Restart();
    EXPECT_EQ(CacheBytes("SELECT Revision FROM Events WHERE EventUniqueID = '" + eventID + "'"), "1");
    EXPECT_EQ(CacheBytes("SELECT City FROM Contacts WHERE UniqueID = '" + contactID + "'"), kMixedBytes);
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContactByUniqueID(contactID));
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->City, kMixed);
}

}  // namespace
