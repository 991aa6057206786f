/*
 * Checks the texts a schedule event produces for display, reminders and the clipboard, and the
 * route back from clipboard bytes to a new event. A fixture builds one event on top of a mocked
 * world of names, contacts and a category, and most tests change a few fields of it and compare
 * whole strings. The short texts are pinned first, then the detail and summary texts that contain
 * them, then the data source and pasting. Expected times depend on the time zone and on locale
 * settings held outside the fixture, so those are put in a known state before the event is used.
 * The last test covers the quoting of export fields and needs no event.
 */
#include "model/ScheduleEvent.h"

#include <gtest/gtest.h>

#include "model/Category.h"
#include "model/DateTime.h"
#include "platform/Clipboard.h"
#include "platform/Locale.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/model/ScheduleEventFixture.h"

namespace {

using ::testing::_;

// GoogleTest builds a new fixture for each test, so changes to the event, the contacts or the
// category don't carry over. Locale settings live outside the object, which is why the constructor
// resets them.
class ScheduleEventRenderingTest : public ::testing::Test {
protected:
    ScheduleEventRenderingTest()
    {
        ResetLocaleValues();  // US English
        ResetLocaleDateFormats();
        world.AddName(kAlice, "alice");
        world.AddName(kBob, "bob");
        world.AddName(kCarol, "carol");
        // Ann has an address, two phones, an e-mail and a category, while Bo has a name only.
        // Listing them together shows both the filled and the empty form of each contact text.
        CContact* ann = world.AddContact(40, "c-40", "Ann", "Lee");
        ann->BusinessPh = "555-1";
        ann->MobilePh = "555-3";
        ann->Email = "ann@x";
        ann->Address1 = "1 Main St";
        ann->City = "Springfield";
        ann->State = "IL";
        ann->Zipcode = "62701";
        ann->CategoryID = 7;
        world.AddContact(41, "c-41", "Bo", "Kim");
        // This contact stays in the world but is marked deleted, so the linked contact tests can
        // tell a deleted entry from an ID that was never added.
        world.AddContact(42, "c-42", "Gone", "Away")->Reconciled = RS_Deleted;

        category.Reset(new CCategory);
        category->SetCategoryName("Clients");
        // The lambda hands out a raw pointer with a reference added for the caller; the fixture
        // keeps its own reference in the smart pointer. Without the AddRef, a caller's release
        // would take the fixture's reference. ON_CALL sets no expectation, so tests that never ask
        // for a category still pass.
        ON_CALL(world.server, GetCategory(7)).WillByDefault([this](int32_t) {
            category->AddRef();
            return category.get();
        });

        event.Reset(new CScheduleEvent);
        event->GetInfo().SetTitle("Review");
        // MakeLocalSeconds works in the current zone, which is already UTC here because the
        // members are built before this body runs. 10:00 to 11:30 is 5400 seconds, the 90 minutes
        // seen in the detail text.
        event->GetInfo().SetTimes(MakeLocalSeconds(2026, 1, 15, 10, 0, 0), MakeLocalSeconds(2026, 1, 15, 11, 30, 0));
        event->GetInfo().GetRecurrence().SetTimeZoneID("UTC");
        event->SetOwner(world.names[kAlice]);
        event->SetLastModifiedBy(world.names[kAlice]);
    }

    // Declared first so that it is in force before the other members are built and until they are
    // destroyed.
    ScopedTimeZone zone{"UTC"};
    EventWorld world;
    TAutoPtr<CCategory> category;
    TAutoPtr<CScheduleEvent> event;
};

TEST_F(ScheduleEventRenderingTest, SimpleTexts)
{
    struct Case {
        int32_t seconds;
        const char* text;
    };
    // Seconds are divided by 60 and cut toward zero: 59 gives 0, and -90 gives -1 rather than -2.
    for (const Case& c : {Case{5400, "90 minute(s)"}, Case{59, "0 minute(s)"}, Case{-90, "-1 minute(s)"}}) {
        event->GetInfo().SetDuration(c.seconds);
        EXPECT_EQ(event->GetDurationText(), c.text);
    }

    EXPECT_EQ(event->GetStartTimeText(), "01/15/2026 10:00 AM");
    EXPECT_EQ(event->GetEndTimeText(), "01/15/2026 11:30 AM");
    EXPECT_EQ(event->GetTitleText(), "Review");
    EXPECT_EQ(event->GetPrivateText(), "No");
    event->GetInfo().SetPrivate(true);
    EXPECT_EQ(event->GetPrivateText(), "Yes");
    EXPECT_EQ(event->GetScheduledByText(), "alice");
    // The leading space is part of the text itself. It explains the two spaces after "Keyword:"
    // and "Label:" in the detail text.
    EXPECT_EQ(event->GetKeywordText(), " None");
    EXPECT_EQ(event->GetRecurrenceText(), "");
    event->GetInfo().GetRecurrence().SetType(CRecurringInfo::daily);
    event->GetInfo().GetRecurrence().SetInterval(1);
    // The text must match the rule's own description, so its wording isn't repeated here. The
    // check against an empty string below keeps two empty results from passing.
    EXPECT_EQ(event->GetRecurrenceText(), event->GetInfo().GetRecurrence().GetDescription());
    EXPECT_NE(event->GetRecurrenceText(), "");

    // An event may have no owner; the text is then empty.
    event->SetOwner(nullptr);
    EXPECT_EQ(event->GetScheduledByText(), "");
}

// Each time line names its instant: a time the clock shows twice carries
// its zone's name, and an end at the second of two midnights is 12:00 AM
// (not the 1:00 AM after the first copy of that hour).
TEST_F(ScheduleEventRenderingTest, TimeLinesNameTheirInstants)
{
    struct Case {
        const char* zone;
        int64_t start, end;  // UTC
        const char* startText;
        const char* endText;
    };
    // In the first case the ends are 3600 seconds apart yet both read 12:00 AM, so only the offset
    // tells them apart. In the second, 10:00 PM occurs once that day and carries no zone name,
    // while the end still does.
    const Case cases[] = {
        {"America/Havana", 1825560000, 1825563600, "11/07/2027 12:00 AM GMT-4", "11/07/2027 12:00 AM GMT-5"},
        {"America/Havana", 1825552800, 1825563600, "11/06/2027 10:00 PM", "11/07/2027 12:00 AM GMT-5"},
        {"Atlantic/Azores", 1824937200, 1824944400, "10/30/2027 11:00 PM", "10/31/2027 12:00 AM GMT-1"},
        {"America/New_York", 1825563600, 1825567200, "11/07/2027 01:00 AM EDT", "11/07/2027 01:00 AM EST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // Hides the fixture's member of the same name and lasts for one round of the loop.
        ScopedTimeZone zone(c.zone);
        CScheduleEventInfo& info = event->GetInfo();
        // The order matters. The basis is declared as UTC before UTC seconds are stored, and then
        // switched to local times for rendering. Each round leaves the event on local times, so
        // the next one has to declare UTC again.
        info.AssumeTimeBasis(CScheduleEventInfo::kUtcTimes);
        info.SetTimes(c.start, c.end);
        info.SetTimeBasis(CScheduleEventInfo::kLocalTimes);
        EXPECT_EQ(event->GetStartTimeText(), c.startText);
        EXPECT_EQ(event->GetEndTimeText(), c.endText);
    }
}

TEST_F(ScheduleEventRenderingTest, TimeLinesFollowTheLocaleClock)
{
    // Day-first dates, a dot between hours and minutes, and a 24-hour clock: midnight becomes
    // 00.00 and 1 PM becomes 13.00, with no AM or PM.
    LocaleValues twentyFour;
    twentyFour.shortDate = "dd.MM.yyyy";
    twentyFour.timeSeparator = ".";
    twentyFour.timeFormat = "1";
    struct Case {
        bool twelveHour;
        int64_t start, end;
        const char* startText;
        const char* endText;
    };
    const Case cases[] = {
        {true, MakeLocalSeconds(2026, 1, 15, 0, 0, 0), MakeLocalSeconds(2026, 1, 15, 12, 30, 0),
         "01/15/2026 12:00 AM", "01/15/2026 12:30 PM"},
        // All day, and over several days: the end is its own date and time.
        {true, MakeLocalSeconds(2026, 1, 15, 0, 0, 0), MakeLocalSeconds(2026, 1, 16, 0, 0, 0),
         "01/15/2026 12:00 AM", "01/16/2026 12:00 AM"},
        {true, MakeLocalSeconds(2026, 12, 31, 23, 5, 0), MakeLocalSeconds(2027, 1, 2, 13, 0, 0),
         "12/31/2026 11:05 PM", "01/02/2027 01:00 PM"},
        {false, MakeLocalSeconds(2026, 1, 15, 0, 0, 0), MakeLocalSeconds(2026, 1, 15, 12, 30, 0),
         "15.01.2026 00.00", "15.01.2026 12.30"},
        {false, MakeLocalSeconds(2026, 12, 31, 23, 5, 0), MakeLocalSeconds(2027, 1, 2, 13, 0, 0),
         "31.12.2026 23.05", "02.01.2027 13.00"},
    };
    for (const Case& c : cases) {
        if (c.twelveHour)
            ResetLocaleValues();
        else
            SetLocaleValues(twentyFour);
        // Runs after the locale values change, so that the formats follow the new values and not
        // those of the previous case.
        ResetLocaleDateFormats();
        event->GetInfo().SetTimes(c.start, c.end);
        EXPECT_EQ(event->GetStartTimeText(), c.startText);
        EXPECT_EQ(event->GetEndTimeText(), c.endText);
        std::string display;
        // The temporary data source lives until the end of this statement, long enough for its
        // text to be copied into display.
        GetDataText(*event->CreateDataSource(), kDisplayTextClipFormat, display);
        EXPECT_EQ(display, std::string("Quendra for Windows event.\r\nEvent title: Review, Start=") + c.startText +
                               ", End=" + c.endText + "\r\n");
    }
    // The last case leaves the 24-hour values in place, and they would outlive this test.
    ResetLocaleValues();
    ResetLocaleDateFormats();
}

TEST_F(ScheduleEventRenderingTest, LimitTextsShowDefaultsWhileOff)
{
    CScheduleEventInfo& info = event->GetInfo();
    info.SetMinPeople(3);
    info.SetMaxPeople(12);
    info.SetMinContacts(1);
    info.SetMaxContacts(4);
    // Reads the four texts anew at each call, so the same lambda serves before and after the
    // limits are switched on.
    auto texts = [&] {
        return std::vector<std::string>{event->GetMinPeopleText(), event->GetMaxPeopleText(),
                                        event->GetMinContactsText(), event->GetMaxContactsText()};
    };
    // The stored limits 3, 12, 1 and 4 are hidden, not lost: with the flags off the texts show 0
    // and 999, and turning the flags on brings the stored numbers back.
    EXPECT_EQ(texts(), (std::vector<std::string>{"0", "999", "0", "999"}));
    info.SetPeopleLimits(true);
    info.SetContactLimits(true);
    EXPECT_EQ(texts(), (std::vector<std::string>{"3", "12", "1", "4"}));
}

TEST_F(ScheduleEventRenderingTest, NamesAreSortedAndMissingOnesAreEmpty)
{
    event->GetAttendees() = {kCarol, kAlice, kBob};
    EXPECT_EQ(event->GetNamesText(), "alice, bob, carol");
    // ID 99 has no name. It keeps its place in the list as an empty string, which sorts first and
    // leaves the leading comma.
    event->GetAttendees() = {kCarol, 99, kAlice};
    EXPECT_EQ(event->GetNamesText(), ", alice, carol");
    event->GetAttendees().clear();
    EXPECT_EQ(event->GetNamesText(), "");

    // Bytes compare unsigned: a name beginning with a UTF-8 lead byte sorts
    // after every ASCII one.
    world.AddName(4, "\xC3\x89mile");
    world.AddName(5, "zoe");
    // A second person with the same name: both entries stay, because the list is not reduced to
    // distinct names.
    world.AddName(6, "bob");
    event->GetAttendees() = {4, 5, kBob, 6};
    EXPECT_EQ(event->GetNamesText(), "bob, bob, zoe, \xC3\x89mile");
}

TEST_F(ScheduleEventRenderingTest, LinkedContactsLeaveOutDeletedOnes)
{
    // 42 is deleted and 43 was never added; both drop out without leaving a separator, unlike a
    // missing attendee name. The other two keep their linked order.
    event->GetLinkedContacts() = {40, 42, 41, 43};
    struct Case {
        bool address, phones;
        const char* text;
    };
    // Contacts are joined by a comma when only names are shown, and by a semicolon once phones or
    // addresses are asked for, since an address has commas of its own. Bo has neither, so his
    // entry stays a bare name.
    const Case cases[] = {
        {false, false, "Ann Lee, Bo Kim"},
        {false, true, "Ann Lee 555-1(w) 555-3(m); Bo Kim"},
        {true, false, "Ann Lee, 1 Main St, Springfield, IL 62701; Bo Kim"},
        {true, true, "Ann Lee 555-1(w) 555-3(m), 1 Main St, Springfield, IL 62701; Bo Kim"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(event->GetLinkedContactsText(c.address, c.phones), c.text);
}

TEST_F(ScheduleEventRenderingTest, ChosenContactFields)
{
    event->GetLinkedContacts() = {40};
    struct Case {
        const char* codes;
        const char* flags;
        const char* text;
    };
    // Each code letter is paired with the flag at the same position, and "1" turns it on. With
    // "NEP" and "010" only the e-mail is printed, still with its separator in front.
    const Case cases[] = {
        {"NEP", "110", "Ann Lee, ann@x"},
        {"NEP", "010", ", ann@x"},  // the separator belongs to every position after the first
        {"NEP", "111", "Ann Lee, ann@x, 555-1(w)"},
        {"HMF", "111", ", 555-3(m)"},  // empty phones add nothing
        {"ACZ", "111", "1 Main St, Springfield, IL 62701, Clients"},
        {"NE", "1", "Ann Lee"},  // only the positions both texts have
    };
    for (const Case& c : cases)
        EXPECT_EQ(event->FormatLinkedContacts(c.codes, c.flags), c.text) << c.codes << " " << c.flags;

    event->GetLinkedContacts() = {40, 42, 41};
    // Bo has no business phone, so neither the phone nor its separator appears after his name. The
    // deleted contact adds no stray semicolon.
    EXPECT_EQ(event->FormatLinkedContacts("NP", "11"), "Ann Lee, 555-1(w); Bo Kim");

    // An address of a city alone starts with the city.
    world.AddContact(44, "c-44", "Cy", "Town")->City = "Eindhoven";
    event->GetLinkedContacts() = {44};
    EXPECT_EQ(event->FormatLinkedContacts("NA", "11"), "Cy Town, Eindhoven");
}

TEST_F(ScheduleEventRenderingTest, DetailTextLabelsEveryField)
{
    // Only the first custom field gets a definition, so the detail text has a "Room" line and
    // leaves out the second field's value. The summary differs: it prints such a value under a
    // numbered label.
    world.AddEventField(1, "Room");
    event->GetAttendees() = {kBob, kAlice};
    event->GetLinkedContacts() = {41};
    event->SetAgendaText("Bring slides");
    event->GetInfo().SetWebLink("http://w");
    event->GetInfo().SetCustom1("12");
    event->GetInfo().SetCustom2("not shown without a definition");

    EXPECT_EQ(event->GetDetailText(),
              "Text of event: Review"
              "\r\nKeyword:  None"
              "\r\nStart time: 01/15/2026 10:00 AM"
              "\r\nEnd time: 01/15/2026 11:30 AM"
              "\r\nDuration: 90 minute(s)"
              "\r\nRecurring: "
              "\r\nLabel:  None"
              "\r\nPrivate: No"
              "\r\nNames: alice, bob"
              "\r\nAgenda: Bring slides"
              "\r\nScheduled by: alice"
              "\r\nLinkedContacts: Bo Kim"
              "\r\nWebLink: http://w\r\n"
              "Room: 12\r\n"
              "Min People: 0\r\nMax People: 999\r\nMin Contacts: 0\r\nMax Contacts: 999\r\n");

    // A recurring event describes its rule on the line of its own.
    CRecurringInfo& rule = event->GetInfo().GetRecurrence();
    rule.SetType(CRecurringInfo::daily);
    rule.SetInterval(2);
    rule.SetUntil(MakeLocalSeconds(2026, 2, 14, 10, 0, 0));
    const std::string detail = event->GetDetailText();
    EXPECT_NE(detail.find("\r\nRecurring: Every 2 weekdays until Saturday, February 14, 2026\r\nLabel:  None\r\n"),
              std::string::npos)
        << detail;
}

TEST_F(ScheduleEventRenderingTest, SummaryLeavesOutWhatTheEventLacks)
{
    event->GetInfo().SetTitle("");
    event->GetAttendees() = {kAlice};
    // An empty title is replaced by "This event", and sections with no value vanish together with
    // their blank lines. Both %s remain in the returned text as unfilled placeholders, so the
    // event's times are not in it.
    EXPECT_EQ(event->GetSummaryText(),
              "This is a reminder for the following event:\r\n\r\n"
              "This event"
              "\r\n\r\n%s.\r\n\r\nDate/Time: %s\r\n\r\n"
              "For: alice"
              "\r\n\r\nCreated by: alice");
}

TEST_F(ScheduleEventRenderingTest, SummaryOfAFullEvent)
{
    world.AddEventField(1, "Room");
    world.AddKeyword(8, 80, "Budget");
    world.AddLabel(5, 50, "Holiday", 0, 0, 255);
    event->GetInfo().SetKeywordID(8);
    event->SetLabelID(5);
    event->GetAttendees() = {kBob, kAlice};
    event->GetLinkedContacts() = {40, 41};
    event->GetInfo().SetWebLink("http://w");
    event->GetInfo().SetCustom1("12");
    event->GetInfo().SetCustom2("blue");
    event->SetAgendaText("Bring slides");

    // Pins the order of the optional sections as well as their wording. Field 1 takes its label
    // from the definition, while field 2 has none and falls back to its number.
    EXPECT_EQ(event->GetSummaryText(),
              "This is a reminder for the following event:\r\n\r\n"
              "Review"
              "\r\n\r\n%s.\r\n\r\nDate/Time: %s\r\n\r\n"
              "For: alice, bob"
              "\r\n\r\nCreated by: alice"
              "\r\n\r\nKeyword: Budget"
              "\r\n\r\nLabel: Holiday"
              "\r\n\r\nContacts: Ann Lee, Bo Kim"
              "\r\n\r\nWeb Link: http://w"
              "\r\n\r\nRoom: 12"
              "\r\n\r\nCustom field 2: blue"
              "\r\n\r\nAgenda/Notes: Bring slides");
}

TEST_F(ScheduleEventRenderingTest, SummaryNamesCustomFieldsWithoutDefinitions)
{
    // With no definition in the world, the label is the name stored in the event, and once that is
    // empty, the numbered default.
    event->GetInfo().SetCustom1("12");
    event->GetInfo().SetCustom1Name("Seats");
    const std::string withName = event->GetSummaryText();
    EXPECT_NE(withName.find("\r\n\r\nSeats: 12"), std::string::npos) << withName;
    event->GetInfo().SetCustom1Name("");
    const std::string plain = event->GetSummaryText();
    EXPECT_NE(plain.find("\r\n\r\nCustom field 1: 12"), std::string::npos) << plain;
}

TEST_F(ScheduleEventRenderingTest, DataSourceOffersThreeFormats)
{
    event->GetAttendees() = {kBob};
    const std::unique_ptr<COleDataSource> source = event->CreateDataSource();
    ASSERT_NE(source, nullptr);
    // The comparison includes order: display text first, the full event last.
    EXPECT_EQ(source->GetFormats(),
              (std::vector<std::string>{kDisplayTextClipFormat, kTextClipFormat, kEventClipFormat}));

    std::string text;
    GetDataText(*source, kDisplayTextClipFormat, text);
    EXPECT_EQ(text,
              "Quendra for Windows event.\r\nEvent title: Review, Start=01/15/2026 10:00 AM, "
              "End=01/15/2026 11:30 AM\r\n");
    GetDataText(*source, kTextClipFormat, text);
    EXPECT_EQ(text, event->GetDetailText());
    std::vector<uint8_t> bytes;
    source->GetData(kEventClipFormat, bytes);
    // The event format holds the same bytes as writing the event directly in clipboard mode, so
    // changing that mode changes what a paste reads.
    EXPECT_EQ(bytes, WriteExToBytes(*event, CScheduleEvent::WM_Clipboard));
}

TEST_F(ScheduleEventRenderingTest, PastedEventIsANewEvent)
{
    // The ID, timestamps and recurrence set here are values a paste must not carry over; attendees
    // and agenda are ones it must.
    event->SetID(12);
    event->GetAttendees() = {kBob, kCarol};
    event->SetAgendaText("Bring slides");
    event->GetInfo().SetCreated(1000);
    event->GetInfo().SetModified(2000);
    CRecurringInfo& rule = event->GetInfo().GetRecurrence();
    rule.SetType(CRecurringInfo::weekly);
    rule.SetInterval(1);
    rule.SetUntil(event->GetInfo().GetStart() + 30 * 86400);

    CMemoryClipboard clipboard;
    clipboard.SetDataSource(event->CreateDataSource());
    // Taken before the paste, so the new timestamps can be compared with "not earlier" and no
    // exact clock value is needed.
    const int64_t before = CDateTime().value;
    TAutoPtr<CScheduleEvent> pasted;
    // The returned pointer comes with one reference, which the smart pointer takes over; the count
    // of 1 below confirms that none is left over.
    pasted.Reset(CScheduleEvent::FromClipboardData(*clipboard.GetDataObject()));
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetRefCount(), 1);

    EXPECT_EQ(pasted->GetID(), 0);
    EXPECT_NE(pasted->GetInfo().GetUniqueID(), event->GetInfo().GetUniqueID());
    EXPECT_EQ(pasted->GetInfo().GetUniqueID().size(), 36u);
    EXPECT_FALSE(pasted->GetInfo().IsRecurring());
    EXPECT_GE(pasted->GetInfo().GetCreated(), before);
    EXPECT_GE(pasted->GetInfo().GetModified(), before);
    EXPECT_EQ(pasted->GetInfo().GetTitle(), "Review");
    EXPECT_EQ(pasted->GetInfo().GetStart(), event->GetInfo().GetStart());
    EXPECT_EQ(pasted->GetInfo().GetEnd(), event->GetInfo().GetEnd());
    EXPECT_EQ(pasted->GetAttendees(), (CIDList{kBob, kCarol}));
    EXPECT_EQ(pasted->GetAgendaText(), "Bring slides");
    // Compares pointers: the owner resolves to the object the world already holds, not to a copy.
    EXPECT_EQ(pasted->GetOwner(), world.names[kAlice].get());
}

TEST_F(ScheduleEventRenderingTest, PasteWithoutTheEventFormatOrWithDamagedData)
{
    COleDataSource textOnly;
    textOnly.SetText(kTextClipFormat, "Text of event: Review");
    // A missing event format is an ordinary case and gives null; the readable text is not parsed
    // instead. Data that is present but damaged throws.
    EXPECT_EQ(CScheduleEvent::FromClipboardData(textOnly), nullptr);

    const std::unique_ptr<COleDataSource> source = event->CreateDataSource();
    std::vector<uint8_t> bytes;
    source->GetData(kEventClipFormat, bytes);
    bytes.resize(bytes.size() - 3);
    COleDataSource damaged;
    damaged.SetData(kEventClipFormat, bytes);
    EXPECT_THROW(CScheduleEvent::FromClipboardData(damaged), ArchiveError);
}

TEST_F(ScheduleEventRenderingTest, AnEventBlockCutAnywhereFailsAsDamaged)
{
    // Fills the optional parts, including a recurrence exception, so that the cuts below also fall
    // inside them.
    world.AddKeyword(8, 80, "Budget");
    world.AddLabel(5, 50, "Holiday", 0, 0, 255);
    event->GetInfo().SetKeywordID(8);
    event->SetLabelID(5);
    event->GetAttendees() = {kBob, kCarol};
    event->GetLinkedContacts() = {40};
    event->SetAgendaText("Bring slides");
    event->GetInfo().GetRecurrence().SetType(CRecurringInfo::weekly);
    event->GetInfo().GetRecurrence().SetInterval(1);
    event->GetInfo().GetRecurrence().AddExceptionDate(event->GetInfo().GetStart() + 7 * 86400);
    std::vector<uint8_t> bytes;
    event->CreateDataSource()->GetData(kEventClipFormat, bytes);

    // Tries each length from 0 up to one byte short of the whole. Length 0 still offers the
    // format, so it must throw as well and not return null. Another exception type would fail the
    // check.
    for (size_t n = 0; n < bytes.size(); ++n) {
        COleDataSource cut;
        cut.SetData(kEventClipFormat, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
        EXPECT_THROW(CScheduleEvent::FromClipboardData(cut), ArchiveError) << n << " of " << bytes.size();
    }
}

TEST(QuoteExportFieldTest, DoublesQuotesInside)
{
    // The result is wrapped in quotes and inner quotes are doubled, so a single quote becomes four
    // characters. Empty text still gets its pair, and a tab passes through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"tab\there", "\"tab\there\""},
    };
    for (const auto& [text, quoted] : cases)
        EXPECT_EQ(QuoteExportField(text), quoted);
}

}  // namespace
