/*
 * Checks a CContact in the forms it takes: stream bytes, cache row, rendered texts and clipboard
 * data, together with its cache operations and the sending of pending changes. ContactTest holds a
 * mocked server that turns ids and unique ids into names, a category and an event; Fill makes one
 * known contact, and Fixture spells out the bytes that contact must produce. Most tests start from
 * that pair, so a new streamed field has to be added to both, and to StreamTexts if it is a text.
 * References travel as names or unique ids and are resolved to local ids on reading, while times
 * are local in the object and UTC in stream and row.
 */
#include "model/Contact.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cache/NativeDB.h"
#include "cache/commands/RowRecords.h"
#include "model/Category.h"
#include "model/ScheduleEvent.h"
#include "platform/Clipboard.h"
#include "tests/model/ContactAlarmDoubles.h"
#include "tests/model/DateTimeTestZone.h"
#include "tests/model/StreamFixture.h"
#include "tests/support/HexScrambler.h"
#include "tests/support/MockNativeDB.h"
#include "tests/support/MockScheduleServer.h"
#include "tests/support/RecordingDoc.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgReferee;
using Notice = CRecordingDoc::Notice;
using Entry = CRecordingDoc::Entry;

// Every text the stream carries, in stream order.
std::vector<std::string> StreamTexts(const CContact& c)
{
    // The unique id and the password are left out on purpose of comparison: a pasted contact gets
    // a new unique id and no password, yet its texts must still equal those of the source.
    return {c.FirstName,     c.MiddleInitial,  c.LastName,   c.Salutation,  c.Title,         c.CompanyName,
            c.Address1,      c.Address2,       c.City,       c.State,       c.Zipcode,       c.Country,
            c.FirstNameShip, c.MiddleInitialShip, c.LastNameShip, c.SalutationShip, c.CompanyNameShip,
            c.Address1Ship,  c.Address2Ship,   c.CityShip,   c.StateShip,   c.ZipcodeShip,   c.CountryShip,
            c.BusinessPh,    c.HomePh,         c.Fax,        c.MobilePh,    c.Email,         c.Status,
            c.Notes,         c.Web,            c.Info,       c.ContactNumber, c.Custom1,     c.Custom2,
            c.Custom3,       c.Custom4,        c.Custom5,    c.Custom6,     c.Custom7,       c.Custom8,
            c.Custom9,       c.Custom10};
}

// Contact date, created, modified and owner changed as they travel (UTC).
struct ContactUtcTimes {
    // Adding kZoneShift turns the local time into UTC for the fixture's zone. The four values lie
    // one second apart, so two swapped times would be noticed.
    int64_t contactDate = kLocal + kZoneShift;
    int64_t created = kLocal + 1 + kZoneShift;
    int64_t modified = kLocal + 2 + kZoneShift;
    int64_t ownerChanged = kLocal + 3 + kZoneShift;
};

// Shared setup for the contact tests: three names, one category and one event that the mocked
// server can find. Its answers are ON_CALL defaults, which a test may replace with a later ON_CALL
// or tighten with EXPECT_CALL.
class ContactTest : public ::testing::Test {
protected:
    ContactTest()
    {
        app.serverName = "north";
        app.userName = "carol";
        // Names are found by id for cache rows and, through byUser, by user name for streams.
        for (CScheduleName* name : {alice.get(), bob.get(), carol.get()}) {
            ON_CALL(server, GetName(name->GetID())).WillByDefault(Invoke(HandOver(name)));
            byUser[name->GetUser().GetName()] = name;
        }
        ON_CALL(server, FindOrCreateNameLike(_, _)).WillByDefault(Invoke([this](const CScheduleName& like, bool) {
            const auto it = byUser.find(like.GetUser().GetName());
            return it == byUser.end() ? nullptr : HandOver(it->second)();
        }));
        // A new object is made for each call, because the contact code receives its own category
        // to release. Other ids get the mock's default, a null pointer.
        ON_CALL(server, GetCategory(5)).WillByDefault(Invoke([](int32_t id) {
            auto* category = new CCategory();
            category->SetID(id);
            category->SetUniqueID(77);
            category->SetCategoryName("VIP");
            return category;
        }));
        // Links the two ids of the category: 77 is what the stream carries, 5 is the local id the
        // contact holds. The answer comes back through the third argument, the return value only
        // says whether there is one.
        ON_CALL(server, GetCategoryIDByUniqueIDAndServer(77, "north", _))
            .WillByDefault(DoAll(SetArgReferee<2>(5), Return(true)));

        // One event answers to its local id 40 and to its unique id "ev-40", since rows and
        // contacts use the first and streams the second.
        event.Reset(new CScheduleEvent());
        event->SetID(40);
        event->GetInfo().SetUniqueID("ev-40");
        event->GetInfo().SetTitle("Review");
        event->GetInfo().SetTimes(kLocal, kLocal + 3600);
        ON_CALL(server, GetEvent(40)).WillByDefault(Invoke(HandOver(event.get())));
        ON_CALL(server, FindEvent(40)).WillByDefault(Invoke(HandOver(event.get())));
        ON_CALL(server, GetEventByUniqueID("ev-40")).WillByDefault(Invoke(HandOver(event.get())));
    }

    // A contact with a distinct value in every streamed field.
    void Fill(CContact& c)
    {
        c.FirstName = "Ann";
        c.MiddleInitial = "B";
        c.LastName = "Cole";
        c.Salutation = "Dr";
        c.Title = "CTO";
        c.CompanyName = "Acme";
        c.Address1 = "1 Main";
        c.Address2 = "Suite 2";
        c.City = "Springfield";
        c.State = "IL";
        c.Zipcode = "62701";
        c.Country = "USA";
        c.FirstNameShip = "Sam";
        c.MiddleInitialShip = "T";
        c.LastNameShip = "Ship";
        c.SalutationShip = "Mr";
        c.CompanyNameShip = "ShipCo";
        c.Address1Ship = "9 Dock";
        c.Address2Ship = "Bay 4";
        c.CityShip = "Harbor";
        c.StateShip = "CA";
        c.ZipcodeShip = "90001";
        c.CountryShip = "Canada";
        c.BusinessPh = "555-1";
        c.HomePh = "555-2";
        c.Fax = "555-3";
        c.MobilePh = "555-4";
        c.Email = "ann@acme.test";
        c.Status = "active";
        c.Notes = "note";
        c.Web = "acme.test";
        c.Info = "info";
        c.ContactNumber = "N-1";
        // Gives the ten custom fields the texts "c1" to "c10", matching the end of the text list
        // in Fixture.
        std::string* customs[] = {&c.Custom1, &c.Custom2, &c.Custom3, &c.Custom4, &c.Custom5,
                                  &c.Custom6, &c.Custom7, &c.Custom8, &c.Custom9, &c.Custom10};
        for (int i = 0; i < 10; ++i)
            *customs[i] = "c" + std::to_string(i + 1);
        c.Private = true;
        c.EnableLogin = true;
        c.MyPassword = "pw1";
        c.Revision = 9;
        c.Reconciled = 1;
        // Category and linked event are local ids here; the stream form carries 77 and "ev-40" in
        // their place.
        c.CategoryID = 5;
        c.LinkedEventIDs = {40};
        c.UniqueID = "contact-1";
        c.ContactDate = kLocal;
        c.CreatedOn = kLocal + 1;
        c.LastModified = kLocal + 2;
        c.OwnerChangedOn = kLocal + 3;
        // Three different people, so that a creator, owner or modifier stored in the wrong place
        // is caught.
        c.SetCreator(alice.get());
        c.SetOwner(bob.get());
        c.SetModifier(carol.get());
    }

    static void Name(Bytes& b, const std::string& user, bool longForm)
    {
        // The short form ends after the two fixed fields of 64 and 32 bytes. The long form goes on
        // with further fields, so the bytes of a contact differ in length between the two forms.
        b.I32(4).Fixed(user, 64).Fixed("north", 32);
        if (longForm)
            b.I32(int32_t(CScheduleName::kKindPerson)).Bool(false).Text("").Text("").Bool(false).I32(0).I64(0);
    }

    // The stream of the filled contact, by hand.
    static ByteVector Fixture(bool longNames, const std::string& password, const std::string& uniqueID = "contact-1",
                              const std::string& linkedID = "ev-40", const ContactUtcTimes& times = {})
    {
        // The defaults of the parameters describe the contact that Fill makes; a test varies just
        // the password, an id or the times. After the first number come the version, 3, and the
        // revision, 9.
        Bytes b;
        b.I32(4).I32(3).I32(9);
        for (const char* t : {"Ann", "B", "Cole", "Dr", "CTO", "Acme", "1 Main", "Suite 2", "Springfield", "IL",
                              "62701", "USA", "Sam", "T", "Ship", "Mr", "ShipCo", "9 Dock", "Bay 4", "Harbor", "CA",
                              "90001", "Canada", "555-1", "555-2", "555-3", "555-4", "ann@acme.test", "active"})
            b.Text(t);
        // The category is embedded in full, in the same layout as a CCategory stream, with its
        // unique id 77 and the name padded to 25 bytes.
        b.Bool(true).I32(2).I32(77).Bool(false).Fixed("VIP", 25).I64(0).Bool(false);
        b.I64(times.contactDate).Text("note").Bool(true);
        for (const char* t : {"acme.test", "info", "N-1", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10"})
            b.Text(t);
        // A count comes first, then one unique id text per linked event.
        b.I32(1).Text(linkedID);
        b.I64(times.created).I64(times.modified).I64(times.ownerChanged);
        b.Text(uniqueID);
        // The order creator, owner, modifier is part of the format.
        Name(b, "alice", longNames);
        Name(b, "bob", longNames);
        Name(b, "carol", longNames);
        // The reconcile state is 16 bits wide, unlike the 32-bit numbers before it. The password
        // text is present even when empty, so its length still takes up space in the clipboard
        // form.
        b.I16(1).Text(password).Bool(true);
        return b.Get();
    }

    // In this zone name the plus sign means west of Greenwich: local time is five hours behind
    // UTC. It has no daylight saving, so one constant shift holds for all times in the tests.
    ScopedTimeZone zone{"Etc/GMT+5"};
    // Members are destroyed in reverse order, so the names and the event go first, then app, then
    // the server, and last the document whose address the server was given.
    CRecordingDoc doc;
    NiceMock<CMockScheduleServer> server{&doc};
    CTestQuendra app{&server};
    TAutoPtr<CScheduleName> alice = MakeName(11, "alice", "north");
    TAutoPtr<CScheduleName> bob = MakeName(12, "bob", "north");
    TAutoPtr<CScheduleName> carol = MakeName(13, "carol", "north");
    // Plain pointers to the names held by alice, bob and carol; the map owns nothing.
    std::map<std::string, CScheduleName*> byUser;
    TAutoPtr<CScheduleEvent> event;
};

TEST_F(ContactTest, NewContact)
{
    // Taken before construction, so the comparison below also holds when the clock moves on in
    // between.
    const int64_t before = CDateTime().value;
    CContact c;
    EXPECT_EQ(c.GetObjectType(), DBOT_Contact);
    EXPECT_EQ(c.GetRefCount(), 1);
    // State 3 is the one for which SendPendingChange sends a create, so a contact made locally
    // starts out as not yet known to the server.
    EXPECT_EQ(c.Reconciled, 3);
    EXPECT_EQ(c.Version, 3);
    EXPECT_EQ(c.UniqueID.size(), 36u);
    EXPECT_GE(c.CreatedOn, before);
    EXPECT_EQ(c.CreatedOn, c.LastModified);
    EXPECT_EQ(c.GetOwner(), nullptr);
}

// ---------------------------------------------------------------- stream

TEST_F(ContactTest, RequestFormMatchesFixture)
{
    CContact c;
    Fill(c);
    // The request form uses short names but does carry the password.
    EXPECT_EQ(WriteToBytes(c), Fixture(false, "pw1"));
}

TEST_F(ContactTest, ClipboardFormHasLongNamesAndNoPassword)
{
    CContact c;
    Fill(c);
    // The argument 1 selects the clipboard form: the names become long and the password is
    // replaced by an empty text, while the rest stays as in the request form.
    EXPECT_EQ(WriteExToBytes(c, 1), Fixture(true, ""));
}

TEST_F(ContactTest, ReadsReplyFormAndResolvesReferences)
{
    CContact c;
    EXPECT_EQ(ReadFromBytes(c, Fixture(true, "pw1")), 0u);

    // Filled the same way as the contact behind the fixture, so a text that lands in a
    // neighbouring field makes the lists differ.
    CContact expected;
    Fill(expected);
    EXPECT_EQ(StreamTexts(c), StreamTexts(expected));
    EXPECT_EQ(c.Revision, 9);
    EXPECT_EQ(c.Version, 3);
    EXPECT_EQ(c.CategoryID, 5);
    EXPECT_EQ(c.ContactDate, kLocal);
    EXPECT_EQ(c.CreatedOn, kLocal + 1);
    EXPECT_EQ(c.LastModified, kLocal + 2);
    EXPECT_EQ(c.OwnerChangedOn, kLocal + 3);
    EXPECT_TRUE(c.Private);
    EXPECT_TRUE(c.EnableLogin);
    EXPECT_EQ(c.MyPassword, "pw1");
    EXPECT_EQ(c.Reconciled, 1);
    EXPECT_EQ(c.UniqueID, "contact-1");
    // "ev-40" has been looked up and turned into the local id, which leaves nothing unresolved.
    EXPECT_EQ(c.LinkedEventIDs, (CIDList{40}));
    EXPECT_FALSE(c.HasUnresolvedLinkedEvents());
    // The pointers themselves are compared: the contact must refer to the cached names and not to
    // copies built from the stream.
    EXPECT_EQ(c.GetCreator(), alice.get());
    EXPECT_EQ(c.GetOwner(), bob.get());
    EXPECT_EQ(c.GetModifier(), carol.get());
}

TEST_F(ContactTest, TimesOutsideTheCalendarYearsAreHeldToThemAndDoNotDrift)
{
    // So far out, a read's and a write's zone conversions did not undo each
    // other: in New York a time moved by 238 s on every round trip.
    ScopedTimeZone newYork("America/New_York");
    // Each pair gives the UTC value that comes in and the one that must go out after a read and a
    // write. All four times of the contact get the same value, so each of them is checked for the
    // limit.
    for (const auto& [sent, held] : TimesOutsideTheCalendarYears()) {
        CContact c;
        ASSERT_EQ(ReadFromBytes(c, Fixture(true, "", "contact-1", "ev-40", {sent, sent, sent, sent})), 0u) << sent;
        EXPECT_EQ(WriteExToBytes(c, 1), Fixture(true, "", "contact-1", "ev-40", {held, held, held, held})) << sent;
    }
}

TEST_F(ContactTest, ClipboardRoundTripKeepsTheFormatButNotMarked)
{
    CContact c;
    Fill(c);
    c.Marked = true;
    CContact back;
    EXPECT_EQ(ReadFromBytes(back, WriteExToBytes(c, 1)), 0u);
    EXPECT_EQ(StreamTexts(back), StreamTexts(c));
    EXPECT_EQ(back.UniqueID, c.UniqueID);
    EXPECT_EQ(back.CategoryID, c.CategoryID);
    EXPECT_EQ(back.LinkedEventIDs, c.LinkedEventIDs);
    EXPECT_EQ(back.GetOwner(), bob.get());
    EXPECT_FALSE(back.Marked);
    // The password was already left out when the bytes were written, so reading cannot bring it
    // back. Marked is a local flag that has no place in the stream.
    EXPECT_EQ(back.MyPassword, "");
}

TEST_F(ContactTest, CategoryUnknownOnThisServerBecomesNone)
{
    // Overrides the default answer from the constructor, since the latest matching ON_CALL wins.
    ON_CALL(server, GetCategoryIDByUniqueIDAndServer(77, "north", _)).WillByDefault(Return(false));
    CContact c;
    // Starting from another category shows that a failed lookup sets 0 and does not leave the old
    // value in place.
    c.CategoryID = 3;
    ReadFromBytes(c, Fixture(true, ""));
    EXPECT_EQ(c.CategoryID, 0);
}

TEST_F(ContactTest, LinkedEventNotInTheCacheIsKeptUnresolved)
{
    // An id of 254 bytes is the longest one accepted; the next test has 255 refused.
    const std::string longest(254, 'e');
    CContact c;
    ReadFromBytes(c, Fixture(true, "", "contact-1", longest));
    EXPECT_TRUE(c.LinkedEventIDs.empty());
    // The text of the id is kept beside the resolved list, so the link is not lost merely because
    // its event is absent from the cache.
    EXPECT_EQ(c.UnresolvedLinkedEvents, std::vector<std::string>{longest});
    EXPECT_TRUE(c.HasUnresolvedLinkedEvents());
}

TEST_F(ContactTest, DamagedStreamsAreRefused)
{
    // A new contact for each shortened stream keeps one attempt from influencing the next.
    ExpectEveryPrefixRefused(Fixture(true, ""), [](IQDStream& s) {
        CContact c;
        c.Read(s);
    });

    struct Case {
        const char* what;
        ByteVector bytes;
        bool readWhole;  // refused once read to its end: the next object can be read
    };
    // The count of -1 stands where the first text starts. Without a usable length the reader
    // cannot know where the contact ends, so it cannot skip to the next object.
    ByteVector negativeText = Bytes().I32(4).I32(3).I32(0).I32(-1);
    // The values lie one past the limits: 254 bytes for both kinds of id and 255 for the password.
    // Their lengths are still readable, which is why the contact can be consumed to its end before
    // it is refused.
    const Case cases[] = {
        {"unique id of 255 bytes", Fixture(true, "", std::string(255, 'u')), true},
        {"password of 256 bytes", Fixture(true, std::string(256, 'p')), true},
        {"linked event id of 255 bytes", Fixture(true, "", "contact-1", std::string(255, 'e')), true},
        {"negative text length", negativeText, false},
    };
    for (const Case& c : cases) {
        CContact contact;
        // A good contact follows the damaged one, so the test can tell whether the stream is still
        // in step afterwards.
        ByteVector followed = c.bytes;
        const ByteVector next = Fixture(true, "");
        followed.insert(followed.end(), next.begin(), next.end());
        MemoryArchive archive(followed);
        CQDStream stream(&archive);
        try {
            contact.Read(stream);
            ADD_FAILURE() << c.what << " was read";
        } catch (const CRefusedObject& e) {
            EXPECT_TRUE(c.readWhole) << c.what;
            // Exactly the bytes of the second contact must be left. One byte more or less would
            // make the read below start in the wrong place.
            EXPECT_EQ(archive.Remaining(), next.size()) << c.what;
            CContact after;
            after.Read(stream);
            EXPECT_EQ(after.UniqueID, "contact-1") << c.what;
        } catch (const ArchiveError& e) {
            // A bad length ends the read in the middle, so the stream is not used again in this
            // branch.
            EXPECT_FALSE(c.readWhole) << c.what;
            EXPECT_EQ(e.GetCause(), ArchiveError::badLength) << c.what;
        }
    }
}

// The stream form carries texts of any length; the row keeps each to its
// column, and TextsLongerThanRow names those it cuts.
TEST_F(ContactTest, TextsOfAnyLengthAreReadWholeAndTheOnesARowCutsAreNamed)
{
    CContact contact;
    Fill(contact);
    contact.Notes = std::string(40000, 'n');
    // As many characters as the column has bytes leaves no room for the terminating zero, so this
    // text is one too long; the city, one shorter, just fits.
    contact.Address1 = std::string(sizeof(CONTACTSBASE::Address1), 'a');
    contact.City = std::string(sizeof(CONTACTSBASE::City) - 1, 'c');  // what the row keeps
    contact.Custom9 = std::string(70000, '9');
    contact.Custom9[10] = '\0';  // what follows a zero byte is not a text's
    CContact read;
    ASSERT_EQ(ReadFromBytes(read, WriteExToBytes(contact, 1)), 0u);
    EXPECT_EQ(read.Notes.size(), 40000u);
    EXPECT_EQ(read.Address1, contact.Address1);
    // Custom9 is not listed although it was given 70000 bytes: it ends at its zero byte after 10
    // characters. The result uses the label "Address" for Address1.
    EXPECT_EQ(read.TextsLongerThanRow(), (std::vector<std::string>{"Address", "Notes"}));
}

// A text's count beyond the bytes that came ends the read there, whatever
// the count: nothing the size of the count is taken first.
TEST_F(ContactTest, ATextLongerThanTheBytesLeftEndsTheRead)
{
    // Nine bytes follow the count, so 10 is the smallest count that overruns them. The largest
    // values would overflow 32 bits if one were added for a terminator, and must still end as an
    // ordinary end of file.
    for (const int32_t count : {10, 1 << 20, 0x40000000, 0x7FFFFFFE, 0x7FFFFFFF}) {
        const ByteVector bytes = Bytes().I32(4).I32(3).I32(0).I32(count).Raw("only this");
        CContact contact;
        try {
            ReadFromBytes(contact, bytes);
            ADD_FAILURE() << count << " was read";
        } catch (const CRefusedObject&) {
            // A contact refused as a whole would tell the caller that the next object can be read,
            // which is not so when the bytes have run out.
            ADD_FAILURE() << count << " read as a whole contact refused";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.GetCause(), ArchiveError::endOfFile) << count;
        }
    }
}

TEST_F(ContactTest, MissingNameIsAnErrorNotACrash)
{
    CContact c;
    Fill(c);
    // Both forms need the owner, the stream for its name and the row for its id, so each of them
    // throws instead of following a null pointer.
    c.SetOwner(nullptr);
    EXPECT_THROW(WriteToBytes(c), std::logic_error);
    auto row = std::make_unique<ContactRow>();
    EXPECT_THROW(c.ToContactRow(*row), std::logic_error);
}

// ---------------------------------------------------------------- cache row

TEST_F(ContactTest, RowTakesTextsCutToTheirColumns)
{
    CContact c;
    Fill(c);
    c.SetID(21);
    c.MiddleInitial = "BCDE";
    c.ContactNumber = std::string(22, '7');
    c.Notes = std::string(40000, 'n');
    c.City = std::string(100, 'a') + "\xC3\xA9";  // 101 characters: one past the column's 100
    c.Marked = true;
    // The row sits on the heap because it is large: its Notes column alone takes 32767 characters
    // and a zero.
    auto row = std::make_unique<ContactRow>();
    c.ToContactRow(*row);

    // Three characters fit the column, so "BCDE" loses its last one without an error.
    EXPECT_STREQ(row->MiddleInitial, "BCD");
    EXPECT_EQ(std::string(row->ContactNumber), std::string(21, '7'));
    EXPECT_EQ(std::string(row->Notes).size(), 32767u);
    EXPECT_EQ(std::string(row->City), std::string(100, 'a'));
    // The contact has no text for this column, so it has to be written as empty and not left as it
    // was.
    EXPECT_STREQ(row->TitleShip, "");
    // The row gets the result of the application's ScrambleText, not the password as typed.
    EXPECT_STREQ(row->MyPassword, "~1wp");
    EXPECT_EQ(row->ContactID, 21);
    EXPECT_EQ(row->CategoryID, 5);
    // The creator's id goes into the column called ResourceID; 11 is alice.
    EXPECT_EQ(row->ResourceID, 11);
    EXPECT_EQ(row->OwnerID, 12);
    EXPECT_EQ(row->ModifierID, 13);
    // Times are stored as UTC in a double, so the row differs from the object by the zone shift.
    EXPECT_EQ(row->ContactDate, double(kLocal + kZoneShift));
    EXPECT_EQ(row->OwnerChangedOn, double(kLocal + 3 + kZoneShift));
    EXPECT_EQ(row->Private, 1);
    EXPECT_EQ(row->Marked, 1);
    EXPECT_EQ(row->EnableLogin, 1);
    EXPECT_EQ(row->Reconciled, 1);
    EXPECT_EQ(row->Revision, 9);
    ASSERT_EQ(row->LinkedEvents.size(), 1u);
    // Each link repeats the contact's own id, so SetID has to come before ToContactRow for the
    // links to point at the right contact.
    EXPECT_EQ(row->LinkedEvents[0].ContactID, 21);
    EXPECT_EQ(row->LinkedEvents[0].EventID, 40);
}

// The cache holds the Windows-1252 bytes the server sent: a text that fits
// its column there is stored whole, and reads back as it was.
TEST_F(ContactTest, RowHoldsWindows1252TextsWhole)
{
    // In UTF-8 this is 255 bytes, in Windows-1252 it is 254. A cut that counted UTF-8 bytes could
    // drop the end of a name that fits.
    const std::string company = std::string(250, 'c') + "Caf\xC3\xA9";  // 254 characters
    // Pairs a field with its column through a member pointer and a small function, so one loop
    // covers them all. Some literals are split after an escape because letters such as b and e,
    // and digits too, would otherwise be read as part of the hex number.
    struct Case {
        std::string CContact::*field;
        char* (*column)(ContactRow&);
        std::string text;
        std::string stored;
    } cases[] = {
        {&CContact::MiddleInitial, [](ContactRow& r) { return r.MiddleInitial; }, "\xC3\x89.", "\xC9."},
        {&CContact::Salutation, [](ContactRow& r) { return r.Salutation; }, "Se\xC3\xB1oritas", "Se\xF1oritas"},
        {&CContact::CompanyName, [](ContactRow& r) { return r.CompanyName; }, company,
         std::string(250, 'c') + "Caf\xE9"},
        {&CContact::Zipcode, [](ContactRow& r) { return r.Zipcode; }, std::string(29, '9') + "\xE2\x82\xAC" "1",
         std::string(29, '9') + "\x80" "1"},
        {&CContact::City, [](ContactRow& r) { return r.City; }, "\xE2\x80\x9CK\xC3\xB8" "benhavn\xE2\x80\x9D",
         "\x93K\xF8" "benhavn\x94"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        CContact contact;
        Fill(contact);
        contact.*c.field = c.text;
        auto row = std::make_unique<ContactRow>();
        contact.ToContactRow(*row);
        EXPECT_EQ(std::string(c.column(*row)), c.stored);

        CContact back;
        back.FromContactRow(*row);
        // Reading converts back to UTF-8, so the contact sees the text it started with and not the
        // stored bytes.
        EXPECT_EQ(back.*c.field, c.text);
    }
}

TEST_F(ContactTest, RowReadsBackWithNamesResolved)
{
    CContact c;
    Fill(c);
    auto row = std::make_unique<ContactRow>();
    c.ToContactRow(*row);
    row->Private = -1;  // a true BIT reads back as -1
    // The fraction must be dropped on reading; the date below still equals kLocal to the second.
    row->ContactDate += 0.75;
    // Makes alice the owner as well as the creator, so that the single lookup of id 11 below can
    // be put down to the owner.
    row->OwnerID = 11;

    CContact back;
    back.SetOwner(bob.get());
    back.SetCreator(alice.get());
    // The creator is already held; the owner changes and the modifier is new.
    EXPECT_CALL(server, GetName(11)).Times(1);
    // Once a call to GetName is expected, a call with another id fails the test. So 11 is looked
    // up once for the changed owner and not again for the creator, and 13 once for the modifier.
    EXPECT_CALL(server, GetName(13)).Times(1);
    back.FromContactRow(*row);

    EXPECT_EQ(StreamTexts(back), StreamTexts(c));
    EXPECT_EQ(back.MyPassword, "pw1");
    EXPECT_TRUE(back.Private);
    EXPECT_EQ(back.ContactDate, kLocal);
    EXPECT_EQ(back.CreatedOn, kLocal + 1);
    EXPECT_EQ(back.UniqueID, "contact-1");
    EXPECT_EQ(back.LinkedEventIDs, (CIDList{40}));
    EXPECT_EQ(back.GetCreator(), alice.get());
    EXPECT_EQ(back.GetOwner(), alice.get());
}

// Scrambles as wide as the application does: 2 + 2 x bytes.
class CHexScramblingQuendra : public CTestQuendra {
public:
    explicit CHexScramblingQuendra(IScheduleServer* server) : CTestQuendra(server) {}
    // Doubles the length of the text, so the row column must be sized for the scrambled password
    // and not for the password itself.
    std::string ScrambleText(const std::string& text) override { return HexScramble(text); }
    std::string UnscrambleText(const std::string& text) override { return HexUnscramble(text); }
};

TEST_F(ContactTest, PasswordsAsLongAsAStreamCarriesComeBackWholeFromTheCacheRow)
{
    // A row of 99 characters kept passwords of at most 48 bytes: longer ones
    // came back empty, and over 255 bytes the row could not be made at all.
    CHexScramblingQuendra hex{&server};
    // By 2 + 2 x bytes, 48 gives 98 characters and still fits in 99, while 49 gives 100 and does
    // not. The longest password a stream may carry, 255 bytes, needs 512.
    for (const size_t length : {1u, 48u, 49u, 99u, 255u}) {
        const std::string password(length, 'p');
        CContact c;
        ASSERT_EQ(ReadFromBytes(c, Fixture(true, password)), 0u) << length;
        ASSERT_EQ(c.MyPassword, password) << length;
        auto row = std::make_unique<ContactRow>();
        c.ToContactRow(*row);
        CContact back;
        back.FromContactRow(*row);
        EXPECT_EQ(back.MyPassword, password) << length;
    }
}

TEST_F(ContactTest, EmptyCategoryAndPasswordStayEmpty)
{
    CContact c;
    Fill(c);
    c.CategoryID = 0;
    c.MyPassword.clear();
    auto row = std::make_unique<ContactRow>();
    c.ToContactRow(*row);
    EXPECT_EQ(row->CategoryID, 0);
    // An empty password is kept as an empty column, so that reading the row gives back "no
    // password".
    EXPECT_STREQ(row->MyPassword, "");
    CContact back;
    back.FromContactRow(*row);
    EXPECT_EQ(back.MyPassword, "");
    EXPECT_EQ(back.CategoryID, 0);
}

TEST_F(ContactTest, CacheOperationsByUpdateMode)
{
    // Lists, for an update mode, the database calls and the notices it must lead to, and by
    // omission those it must not.
    struct Case {
        int32_t mode;
        std::vector<std::string> calls;
        std::vector<Entry> notices;
    };
    // Modes 0 and 1 write the whole row and differ in the notice. Modes 2, 3 and 4 write a single
    // column, and of these just the marked flag is announced. An unknown mode such as 9 does
    // nothing.
    const Case cases[] = {
        {0, {"update 21"}, {{Notice::Changed, DBOT_Contact, 21}}},
        {1, {"update 21"}, {}},
        {2, {"reconciled 21 1"}, {}},
        {3, {"marked 21 1"}, {{Notice::Changed, DBOT_Contact, 21}}},
        {4, {"revision 21 9"}, {}},
        {9, {}, {}},
    };
    for (const Case& k : cases) {
        CRecordingDoc caseDoc;
        // Points the server at a document of this case, so notices from earlier modes are not
        // counted again.
        ON_CALL(server, GetDocument()).WillByDefault(Return(&caseDoc));
        NiceMock<CMockNativeDB> db;
        std::vector<std::string> calls;
        ON_CALL(db, UpdateContact(_)).WillByDefault(Invoke([&](ContactRow& r) {
            calls.push_back("update " + std::to_string(r.ContactID));
        }));
        ON_CALL(db, SetContactReconciled(_, _)).WillByDefault(Invoke([&](int32_t id, int16_t v) {
            calls.push_back("reconciled " + std::to_string(id) + " " + std::to_string(v));
        }));
        ON_CALL(db, SetContactMarked(_, _)).WillByDefault(Invoke([&](int32_t id, int16_t v) {
            calls.push_back("marked " + std::to_string(id) + " " + std::to_string(v));
        }));
        ON_CALL(db, SetContactRevision(_, _)).WillByDefault(Invoke([&](int32_t id, int32_t v) {
            calls.push_back("revision " + std::to_string(id) + " " + std::to_string(v));
        }));

        CContact c;
        Fill(c);
        c.SetID(21);
        // Differs from the default, so the call shows that the value comes from the contact; state
        // 1 and revision 9 come from Fill.
        c.Marked = true;
        c.UpdateMode = k.mode;
        c.UpdateInDB(db);
        EXPECT_EQ(calls, k.calls) << "mode " << k.mode;
        EXPECT_EQ(caseDoc.Notices(), k.notices) << "mode " << k.mode;
    }
}

TEST_F(ContactTest, AddDeleteAndLoad)
{
    ::testing::StrictMock<CMockNativeDB> db;
    CContact c;
    Fill(c);
    // The id assigned by the database travels back in the row and becomes the contact's id.
    EXPECT_CALL(db, InsertContact(_)).WillOnce(Invoke([](ContactRow& r) { r.ContactID = 21; }));
    c.AddToDB(db);
    EXPECT_EQ(c.GetID(), 21);

    // The second insert gives the contact a new id but must raise no notice, which is why 22 has
    // no Added entry below.
    c.UpdateMode = CContact::UM_FullQuiet;
    EXPECT_CALL(db, InsertContact(_)).WillOnce(Invoke([](ContactRow& r) { r.ContactID = 22; }));
    c.AddToDB(db);

    EXPECT_CALL(db, DeleteContact(22));
    // The quiet mode is still set here, yet the Deleted notice is expected: the mode does not
    // silence a delete.
    c.DeleteFromDB(db);

    auto stored = std::make_unique<ContactRow>();
    c.ToContactRow(*stored);
    // Hands back a copy of the row written above, so loading is tested against what ToContactRow
    // really produces.
    EXPECT_CALL(db, GetContact(22, _)).WillOnce(Invoke([&](int32_t, ContactRow& r) {
        r = *stored;
        return true;
    }));
    CContact loaded;
    loaded.SetID(22);
    loaded.LoadFromDB(db);
    EXPECT_EQ(loaded.FirstName, "Ann");

    EXPECT_CALL(db, GetContact(23, _)).WillOnce(Return(false));
    CContact missing;
    missing.SetID(23);
    EXPECT_THROW(missing.LoadFromDB(db), INativeDB::Cdb_error);

    const std::vector<Entry> expected = {
        {Notice::Added, DBOT_Contact, 21},
        {Notice::Deleted, DBOT_Contact, 22},
    };
    EXPECT_EQ(doc.Notices(), expected);
}

// ---------------------------------------------------------------- renderings

TEST_F(ContactTest, NamesJoinOnlyWhatIsThere)
{
    struct Case {
        const char *first, *middle, *last, *full;
    };
    const Case cases[] = {
        {"Ann", "", "Cole", "Ann Cole"},
        {"", "B", "Cole", "B Cole"},
        {"Ann", "B", "", "Ann B"},
        {"", "", "", ""},
    };
    for (const Case& k : cases) {
        CContact c;
        c.FirstName = k.first;
        c.MiddleInitial = k.middle;
        c.LastName = k.last;
        EXPECT_EQ(c.GetFullName(), k.full);
        c.Salutation = "Dr";
        // With no name parts the salutation stands alone, without a trailing space.
        EXPECT_EQ(c.GetNameWithSalutation(), std::string(k.full).empty() ? "Dr" : "Dr " + std::string(k.full));
    }
}

TEST_F(ContactTest, MailingLabel)
{
    CContact c;
    Fill(c);
    EXPECT_EQ(c.GetMailingLabel(), "Dr Ann B Cole\r\nAcme\r\n1 Main\r\nSuite 2\r\nSpringfield, IL 62701\r\nUSA\r\n");
    c.Address2.clear();
    c.State.clear();
    c.City.clear();
    // An empty second address line disappears completely, and the zip code keeps its line without
    // a leading comma or space.
    EXPECT_EQ(c.GetMailingLabel(), "Dr Ann B Cole\r\nAcme\r\n1 Main\r\n62701\r\nUSA\r\n");
}

TEST_F(ContactTest, SummaryText)
{
    CContact c;
    Fill(c);
    // The flags choose, in order, the salutation, the country and the alternate address. With a
    // country the text ends without a line break.
    EXPECT_EQ(c.GetSummaryText(true, true, false),
              "Dr Ann B Cole\r\nAcme\r\n1 Main\r\nSuite 2\r\nSpringfield, IL 62701\r\nUSA");
    // The alternate address takes street, city, state and zip from the shipping fields, but name
    // and company stay those of the contact itself: "Acme", not "ShipCo".
    EXPECT_EQ(c.GetSummaryText(false, false, true), "Ann B Cole\r\nAcme\r\n9 Dock\r\nBay 4\r\nHarbor, CA 90001\r\n");

    CContact bare;
    bare.FirstName = "Ann";
    bare.LastName = "Cole";
    // The country is asked for but empty, so it adds nothing and the break after the name remains.
    EXPECT_EQ(bare.GetSummaryText(false, true, false), "Ann Cole\r\n");

    CContact company;
    company.CompanyName = "Acme";
    company.State = "IL";
    EXPECT_EQ(company.GetSummaryText(true, false, false), "Acme\r\nIL\r\n");
}

// City, state and zip: one separator between the parts shown, in the
// summary, its alternate address and the mailing label alike.
TEST_F(ContactTest, CityStateAndZipAreSeparatedOnlyBetweenShownParts)
{
    const struct {
        const char* city;
        const char* state;
        const char* zip;
        const char* line;
    } cases[] = {
        {"York", "", "10005", "York 10005"},
        {"K\xc3\xb8" "benhavn", "", "2200", "K\xc3\xb8" "benhavn 2200"},
        {"York", "NY", "10005", "York, NY 10005"},
        {"York", "NY", "", "York, NY"},
        {"", "NY", "10005", "NY 10005"},
        {"", "NY", "", "NY"},
        {"", "", "10005", "10005"},
        {"York", "", "", "York"},
    };
    for (const auto& c : cases) {
        CContact contact;
        contact.CompanyName = "Acme";
        // Main and shipping fields get the same parts, so both kinds of address must give the same
        // line.
        contact.City = contact.CityShip = c.city;
        contact.State = contact.StateShip = c.state;
        contact.Zipcode = contact.ZipcodeShip = c.zip;
        const std::string expected = std::string("Acme\r\n") + c.line + "\r\n";
        EXPECT_EQ(contact.GetSummaryText(false, false, false), expected) << c.line;
        EXPECT_EQ(contact.GetSummaryText(false, false, true), expected) << c.line;
        // Unlike the summary, the label keeps blank lines for a missing name, first address line
        // and country. The second address line leaves no blank.
        EXPECT_EQ(contact.GetMailingLabel(), std::string("\r\nAcme\r\n\r\n") + c.line + "\r\n\r\n") << c.line;
    }
}

TEST_F(ContactTest, PlainTextForm)
{
    CContact c;
    Fill(c);
    // The end time and the title follow each other with no space, as the text under test does it.
    const std::string linked = event->GetStartTimeText() + "-" + event->GetEndTimeText() + "Review";
    const std::string expected =
        "Contact name: Dr Ann B Cole\r\nTitle: CTO\r\nCompany: Acme\r\nAddress: 1 Main Suite 2\r\n"
        "City: Springfield\r\nState: IL\r\nCountry: USA\r\nZip: 62701\r\nPrivate: Yes\r\n"
        "Business Ph: 555-1\r\nHome Ph: 555-2\r\nFax: 555-3\r\nMobile Ph: 555-4\r\nEmail: ann@acme.test\r\n"
        "Status: active\r\nCategory: VIP\r\nDate: " +
        CDateTime(kLocal).FormatLongDate() +
        "\r\nNotes: note\r\nWeb: acme.test\r\nInfo: info\r\nNumber: N-1\r\nCustom1: c1\r\nCustom2: c2\r\n"
        "Custom3: c3\r\nCustom4: c4\r\nCustom5: c5\r\nCustom6: c6\r\nCustom7: c7\r\nCustom8: c8\r\n"
        "Custom9: c9\r\nCustom10: c10\r\nLinked Events: " +
        linked + "\r\nOwned By: bob\r\n";
    EXPECT_EQ(c.FormatAsText(), expected);
}

TEST_F(ContactTest, LinkedEventsTextSkipsEventsThatAreGone)
{
    CContact c;
    // No event answers to 41, so it is skipped without leaving a separator behind, while the
    // repeated 40 is shown twice.
    c.LinkedEventIDs = {40, 41, 40};
    const std::string one = event->GetStartTimeText() + "-" + event->GetEndTimeText() + "Review";
    EXPECT_EQ(c.GetLinkedEventsText(), one + "; " + one);
}

TEST_F(ContactTest, CategoryText)
{
    CContact c;
    // The leading space belongs to the text and is the same for an unset category and for one that
    // cannot be found.
    EXPECT_EQ(c.GetCategoryText(), " None");
    c.CategoryID = 5;
    EXPECT_EQ(c.GetCategoryText(), "VIP");
    c.CategoryID = 6;  // the data service gives nothing back
    EXPECT_EQ(c.GetCategoryText(), " None");
}

TEST_F(ContactTest, ExportLineQuotesMemoFieldsAndDoublesTheirQuotes)
{
    CContact c;
    Fill(c);
    c.Notes = "say \"hi\"\r\nbye";
    c.Custom10 = "\"";
    const std::string line = c.GetExportLine(true);
    ASSERT_GE(line.size(), 2u);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");

    std::vector<std::string> fields;
    size_t start = 0;
    // Splits at tabs and not at line breaks, because quoted notes may contain line breaks. The
    // last field has no tab after it and is taken separately, less the two closing characters.
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start, line.size() - 2 - start));
    // The Main page gives 18 fields ending with the notes; web, info, number and ten customs make
    // the other 13.
    ASSERT_EQ(fields.size(), 31u);
    EXPECT_EQ(fields[0], "Dr Ann B Cole");
    EXPECT_EQ(fields[3], "1 Main Suite 2");
    EXPECT_EQ(fields[8], "Yes");
    EXPECT_EQ(fields[15], "VIP");
    EXPECT_EQ(fields[17], "\"say \"\"hi\"\"\r\nbye\"");
    EXPECT_EQ(fields[29], "\"c9\"");
    // One quote becomes two, and the enclosing pair makes four.
    EXPECT_EQ(fields[30], "\"\"\"\"");

    // The Main page alone ends with the quoted notes; unquoted fields keep one line.
    c.City = "Rome\tEast\r\n";
    const std::string main = c.GetExportLine(false);
    EXPECT_EQ(main.substr(main.size() - 8), "\r\nbye\"\r\n");
    // Seventeen tabs separate 18 fields. The tab inside the city must not count, or the columns
    // after it would shift.
    EXPECT_EQ(std::count(main.begin(), main.end(), '\t'), 17);
    // The tab and the two line break characters turn into one space each, hence the two spaces at
    // the end.
    EXPECT_NE(main.find("\tRome East  \t"), std::string::npos);
}

// Other clients send a contact without a date as 0 (UTC): it shows no date
// in any zone, as the contact list shows none, whether it came from the
// server or from a cache row; the instants on either side of it do show.
TEST_F(ContactTest, AZeroDateShowsNoDateInAnyZone)
{
    // One zone lies behind UTC and one ahead, so a UTC zero becomes a local value below or above
    // zero. A test for a local value of 0 would miss both.
    for (const char* id : {"America/New_York", "Asia/Kolkata"}) {
        SCOPED_TRACE(id);
        ScopedTimeZone here(id);
        ContactUtcTimes times;
        times.contactDate = 0;
        CContact sent;
        ASSERT_EQ(ReadFromBytes(sent, Fixture(true, "pw1", "contact-1", "ev-40", times)), 0u);
        auto row = std::make_unique<ContactRow>();
        sent.ToContactRow(*row);
        EXPECT_EQ(row->ContactDate, 0.0);
        CContact cached;
        cached.FromContactRow(*row);
        for (const CContact* c : {&sent, &cached}) {
            EXPECT_EQ(c->GetDateText(), "");
            EXPECT_NE(c->FormatAsText().find("\r\nDate: \r\nNotes: "), std::string::npos);
            // Category and notes are separated by two tabs: the date column stays in place but is
            // empty.
            EXPECT_NE(c->GetExportLine(false).find("\tVIP\t\t\"note\""), std::string::npos)
                << c->GetExportLine(false);
        }
        // One second before and after the zero are real dates, so the check must match exactly 0
        // and not everything near it or below it.
        for (const int64_t utc : {int64_t{-1}, int64_t{1}}) {
            CContact near;
            near.ContactDate = UtcToLocalSeconds(utc);
            EXPECT_EQ(near.GetDateText(), CDateTime(UtcToLocalSeconds(utc)).FormatLongDate());
            EXPECT_FALSE(near.GetDateText().empty());
        }
    }
}

// ---------------------------------------------------------------- operations

TEST_F(ContactTest, StampModifiedTakesTheCurrentUsersName)
{
    app.persons["carol"] = carol;
    CContact c;
    c.LastModified = 0;
    c.StampModified();
    EXPECT_GT(c.LastModified, 0);
    EXPECT_EQ(c.GetModifier(), carol.get());
    app.identityName = "Carol C";
    c.StampModified();
    // The user name serves as long as no identity name is set; after that the identity name is
    // asked for.
    EXPECT_EQ(app.personRequests, (std::vector<std::string>{"north/carol", "north/Carol C"}));
}

TEST_F(ContactTest, SetLinkedEventsReplacesTheListInOrder)
{
    struct Case {
        const char* what;
        CIDList before;
        CIDList given;
    };
    const Case cases[] = {
        {"into an empty list", {}, {7, 3, 7}},
        {"over other links", {1, 2}, {9, 4}},
        {"to no links", {1, 2}, {}},
    };
    for (const Case& test : cases) {
        CContact c;
        c.LinkedEventIDs = test.before;
        c.SetLinkedEvents(test.given);
        EXPECT_EQ(c.LinkedEventIDs, test.given) << test.what;
    }
}

TEST_F(ContactTest, SetLinkedEventsToItsOwnListKeepsTheLinks)
{
    CContact c;
    c.LinkedEventIDs = {40, 41, 40};
    // The argument refers to the very list being replaced. Clearing it before copying would empty
    // the argument too and lose the links.
    c.SetLinkedEvents(c.LinkedEventIDs);
    EXPECT_EQ(c.LinkedEventIDs, (CIDList{40, 41, 40}));
}

TEST_F(ContactTest, SendPendingChangeByState)
{
    CTestContactedServer contacted;
    app.contactedServers["north"] = &contacted;
    // State 3 creates, 1 and 6 update, 2 and 4 delete; 5 and 0 have nothing to send, which the
    // null pointer expresses.
    const std::pair<int16_t, const char*> cases[] = {
        {3, "create contact c"}, {1, "update contact c"}, {6, "update contact c"},
        {2, "delete contact c"}, {4, "delete contact c"}, {5, nullptr}, {0, nullptr},
    };
    for (const auto& [state, sent] : cases) {
        contacted.remote.sends.clear();
        // These contacts have no owner, so they go to the current server, "north".
        CContact c;
        c.UniqueID = "c";
        c.Reconciled = state;
        c.SendPendingChange();
        EXPECT_EQ(contacted.remote.sends, sent ? std::vector<std::string>{sent} : std::vector<std::string>{})
            << "state " << state;
    }

    // A contact is on its owner's server, whichever server the identity is
    // on now; that server away, nothing goes anywhere.
    CTestContactedServer south;
    app.contactedServers["south"] = &south;
    contacted.remote.sends.clear();
    TAutoPtr<CScheduleName> dave = MakeName(14, "dave", "south");
    CContact onSouth;
    onSouth.UniqueID = "s";
    onSouth.SetOwner(dave.get());
    onSouth.Reconciled = 1;
    onSouth.SendPendingChange();
    EXPECT_EQ(south.remote.sends, std::vector<std::string>{"update contact s"});
    south.remote.connected = false;
    // The state still asks for an update, so it is the lost connection that stops the send.
    onSouth.SendPendingChange();
    EXPECT_EQ(south.remote.sends.size(), 1u);
    EXPECT_TRUE(contacted.remote.sends.empty()) << "sent to the identity's server";
    app.contactedServers.erase("south");

    // A new contact has a create pending. First the server is known but not connected, then it is
    // not known at all; both calls must return quietly.
    CContact c;
    contacted.remote.connected = false;
    c.SendPendingChange();
    app.contactedServers.clear();
    c.SendPendingChange();
    EXPECT_TRUE(contacted.remote.sends.empty());
}

// ---------------------------------------------------------------- clipboard

TEST_F(ContactTest, DataSourceCarriesTextsContactAndLink)
{
    CContact c;
    Fill(c);
    c.SetID(21);
    const std::unique_ptr<COleDataSource> source = c.CreateDataSource(false);
    // The order of the formats is compared too, with the two texts ahead of the contact itself.
    EXPECT_EQ(source->GetFormats(), (std::vector<std::string>{kDisplayTextClipFormat, kTextClipFormat,
                                                               kContactClipFormat, kContactLinkClipFormat,
                                                               kContactLinkSourceClipFormat}));
    std::string text;
    ASSERT_TRUE(GetDataText(*source, kDisplayTextClipFormat, text));
    EXPECT_EQ(text, "Quendra for Windows contact.\r\nContact name: Ann B Cole, Owned by: bob\r\n");
    ASSERT_TRUE(GetDataText(*source, kTextClipFormat, text));
    EXPECT_EQ(text, c.FormatAsText());

    ByteVector bytes;
    ASSERT_TRUE(source->GetData(kContactClipFormat, bytes));
    EXPECT_EQ(bytes, Fixture(true, ""));
    // Searches the raw bytes, so the password would be found wherever in the data it had ended up.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("pw1"), std::string::npos);
    ASSERT_TRUE(source->GetData(kContactLinkClipFormat, bytes));
    // The link is nothing more than the contact's local id as 32 bits.
    EXPECT_EQ(bytes, Bytes().I32(21).Get());
    ASSERT_TRUE(source->GetData(kContactLinkSourceClipFormat, bytes));
    EXPECT_EQ(bytes, ThisProgramsLinkSource());
    EXPECT_FALSE(bytes.empty());

    // Copying just the address offers plain text alone, so it cannot be pasted as a contact.
    const std::unique_ptr<COleDataSource> address = c.CreateDataSource(true);
    EXPECT_EQ(address->GetFormats(), (std::vector<std::string>{kDisplayTextClipFormat, kTextClipFormat}));
    ASSERT_TRUE(GetDataText(*address, kTextClipFormat, text));
    EXPECT_EQ(text, c.GetMailingLabel());
}

TEST_F(ContactTest, PasteMakesANewContact)
{
    CContact c;
    Fill(c);
    c.SetID(21);
    const std::unique_ptr<COleDataSource> source = c.CreateDataSource(false);
    const int64_t before = CDateTime().value;

    TAutoPtr<CContact> pasted;
    pasted.Reset(CContact::FromClipboardData(*source));
    ASSERT_NE(pasted.get(), nullptr);
    // The caller receives a single reference, which the smart pointer takes over.
    EXPECT_EQ(pasted->GetRefCount(), 1);
    // What identifies the source is replaced: no local id, a new unique id, and new creation,
    // change and owner times. The contact date is content and stays.
    EXPECT_EQ(pasted->GetID(), 0);
    EXPECT_NE(pasted->UniqueID, "contact-1");
    EXPECT_EQ(pasted->UniqueID.size(), 36u);
    EXPECT_GE(pasted->CreatedOn, before);
    EXPECT_GE(pasted->LastModified, before);
    EXPECT_GE(pasted->OwnerChangedOn, before);
    EXPECT_EQ(pasted->ContactDate, kLocal);
    EXPECT_EQ(StreamTexts(*pasted), StreamTexts(c));
    EXPECT_EQ(pasted->Reconciled, 1);
    EXPECT_EQ(pasted->Revision, 9);
    EXPECT_EQ(pasted->GetOwner(), bob.get());

    // Without the contact format there is nothing to paste, which is answered with null and not
    // with an exception.
    EXPECT_EQ(CContact::FromClipboardData(*c.CreateDataSource(true)), nullptr);

    COleDataSource damaged;
    ByteVector bytes = Fixture(true, "");
    // Half the bytes end inside the contact. Unlike a missing format, damaged data throws, so the
    // caller has to handle both outcomes.
    bytes.resize(bytes.size() / 2);
    damaged.SetData(kContactClipFormat, bytes);
    EXPECT_THROW(CContact::FromClipboardData(damaged), ArchiveError);
}

// Clipboard bytes are outside input: reading them looks the three names up
// and adds none to the cache, not even one it lacks.
TEST_F(ContactTest, ReadingAPastedContactAddsNoName)
{
    CContact c;
    Fill(c);
    // This name is not in byUser, so the lookup by user name gives null for it.
    TAutoPtr<CScheduleName> zed = MakeName(99, "zed", "elsewhere");
    c.SetCreator(zed.get());
    const std::unique_ptr<COleDataSource> source = c.CreateDataSource(false);
    // Needed beside the line below: with an expectation on this method, calls that match none
    // would fail the test, and the lookups without creation are allowed.
    EXPECT_CALL(server, FindOrCreateNameLike(_, false)).Times(::testing::AnyNumber());
    EXPECT_CALL(server, FindOrCreateNameLike(_, true)).Times(0);
    TAutoPtr<CContact> pasted;
    pasted.Reset(CContact::FromClipboardData(*source));
    ASSERT_NE(pasted.get(), nullptr);
    // The unknown creator is left empty and the paste still succeeds with the other two names
    // resolved.
    EXPECT_EQ(pasted->GetCreator(), nullptr);
    EXPECT_EQ(pasted->GetOwner(), bob.get());
    EXPECT_EQ(pasted->GetModifier(), carol.get());
    EXPECT_EQ(StreamTexts(*pasted), StreamTexts(c));
}

}  // namespace
