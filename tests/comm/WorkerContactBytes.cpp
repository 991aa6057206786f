// What the server sends is what goes back, for contacts: a contact another
// client wrote, fetched by the worker into a real cache file, fetched again
// over what the cache holds, read back from its row and sent again with
// nothing touched, reaches the server as the bytes it held, field by field.
// Then one text of each (one the cache keeps cut, where there is one) is
// edited and sent, and typed back as the cache showed it before: that text
// goes as typed, every other as the server holds it.
// The contacts are generated as bytes, written here by hand: every text of
// the stream form holds any byte (Windows-1252's unassigned ones among
// them; a text ends at its first zero byte), as long as its column keeps,
// or longer (the cache keeps it cut, and the server's whole text beside),
// or empty, or absent; custom fields to the longest; the contact's date and stamps at
// the calendar's ends and in a repeated hour; its creator, owner and last
// modifier any of two users.
//
// Left out: a category (a catalogue object of its own), linked events
// (events of their own) and the reconcile state (the sender's own).
//
// CI runs 40 contacts a zone of a fixed seed; QUENDRA_FULL_SWEEP=1 runs 400
// of a fresh seed each time, and QUENDRA_BYTES_SEED=<n> replays the seed a
// failure prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

#include "cache/commands/RowRecords.h"
#include "comm/CommThread.h"
#include "comm/RemoteServer.h"
#include "comm/WorkerHelpers.h"
#include "comm/WorkerMessages.h"
#include "comm/Wire.h"
#include "model/Contact.h"
#include "model/QDStream.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Archive.h"
#include "platform/Clipboard.h"
#include "platform/TextEncoding.h"
#include "cache/DataUpgrade.h"
#include "tests/comm/support/EarlierBuildCache.h"
#include "tests/comm/support/ObjectForms.h"
#include "tests/comm/support/OthersBytes.h"
#include "tests/comm/support/SyncFixture.h"
#include "tests/model/StreamFixture.h"
#include "tests/support/ScopedTimeZone.h"

namespace {

using othersbytes::Hex;

constexpr int32_t kUpdateContact = 25;

const std::string kContactUserName = "Ren\xC3\xA9" "e";
const std::string kContactUserBytes = "Ren\xE9" "e";

// The stream form's texts in order, each with the bytes its column keeps.
struct TextField {
    const char* name;
    size_t kept;
};
#define QUENDRA_KEPT(field) sizeof(CONTACTSBASE::field) - 1
const TextField kLeadingTexts[] = {
    {"first name", QUENDRA_KEPT(FirstName)},
    {"middle initial", QUENDRA_KEPT(MiddleInitial)},
    {"last name", QUENDRA_KEPT(LastName)},
    {"salutation", QUENDRA_KEPT(Salutation)},
    {"title", QUENDRA_KEPT(Title)},
    {"company", QUENDRA_KEPT(CompanyName)},
    {"address 1", QUENDRA_KEPT(Address1)},
    {"address 2", QUENDRA_KEPT(Address2)},
    {"city", QUENDRA_KEPT(City)},
    {"state", QUENDRA_KEPT(State)},
    {"zip", QUENDRA_KEPT(Zipcode)},
    {"country", QUENDRA_KEPT(Country)},
    {"first name (ship)", QUENDRA_KEPT(FirstNameShip)},
    {"middle initial (ship)", QUENDRA_KEPT(MiddleInitialShip)},
    {"last name (ship)", QUENDRA_KEPT(LastNameShip)},
    {"salutation (ship)", QUENDRA_KEPT(SalutationShip)},
    {"company (ship)", QUENDRA_KEPT(CompanyNameShip)},
    {"address 1 (ship)", QUENDRA_KEPT(Address1Ship)},
    {"address 2 (ship)", QUENDRA_KEPT(Address2Ship)},
    {"city (ship)", QUENDRA_KEPT(CityShip)},
    {"state (ship)", QUENDRA_KEPT(StateShip)},
    {"zip (ship)", QUENDRA_KEPT(ZipcodeShip)},
    {"country (ship)", QUENDRA_KEPT(CountryShip)},
    {"business phone", QUENDRA_KEPT(BusinessPh)},
    {"home phone", QUENDRA_KEPT(HomePh)},
    {"fax", QUENDRA_KEPT(Fax)},
    {"mobile phone", QUENDRA_KEPT(MobilePh)},
    {"email", QUENDRA_KEPT(Email)},
    {"status", QUENDRA_KEPT(Status)},
};
const TextField kNotes = {"notes", QUENDRA_KEPT(Notes)};
const TextField kTrailingTexts[] = {
    {"web", QUENDRA_KEPT(Web)},
    {"info", QUENDRA_KEPT(Info)},
    {"contact number", QUENDRA_KEPT(ContactNumber)},
    {"custom 1", QUENDRA_KEPT(Custom1)},
    {"custom 2", QUENDRA_KEPT(Custom2)},
    {"custom 3", QUENDRA_KEPT(Custom3)},
    {"custom 4", QUENDRA_KEPT(Custom4)},
    {"custom 5", QUENDRA_KEPT(Custom5)},
    {"custom 6", QUENDRA_KEPT(Custom6)},
    {"custom 7", QUENDRA_KEPT(Custom7)},
    {"custom 8", QUENDRA_KEPT(Custom8)},
    {"custom 9", QUENDRA_KEPT(Custom9)},
    {"custom 10", QUENDRA_KEPT(Custom10)},
};
#undef QUENDRA_KEPT

// The contact's texts in the stream form's order.
std::string CContact::* const kContactTexts[] = {
    &CContact::FirstName,       &CContact::MiddleInitial,     &CContact::LastName,     &CContact::Salutation,
    &CContact::Title,           &CContact::CompanyName,       &CContact::Address1,     &CContact::Address2,
    &CContact::City,            &CContact::State,             &CContact::Zipcode,      &CContact::Country,
    &CContact::FirstNameShip,   &CContact::MiddleInitialShip, &CContact::LastNameShip, &CContact::SalutationShip,
    &CContact::CompanyNameShip, &CContact::Address1Ship,      &CContact::Address2Ship, &CContact::CityShip,
    &CContact::StateShip,       &CContact::ZipcodeShip,       &CContact::CountryShip,  &CContact::BusinessPh,
    &CContact::HomePh,          &CContact::Fax,               &CContact::MobilePh,     &CContact::Email,
    &CContact::Status,          &CContact::Notes,             &CContact::Web,          &CContact::Info,
    &CContact::ContactNumber,   &CContact::Custom1,           &CContact::Custom2,      &CContact::Custom3,
    &CContact::Custom4,         &CContact::Custom5,           &CContact::Custom6,      &CContact::Custom7,
    &CContact::Custom8,         &CContact::Custom9,           &CContact::Custom10,
};
static_assert(std::size(kContactTexts) == std::size(kLeadingTexts) + 1 + std::size(kTrailingTexts));
const TextField& FieldOf(size_t index)
{
    if (index < std::size(kLeadingTexts))
        return kLeadingTexts[index];
    return index == std::size(kLeadingTexts) ? kNotes : kTrailingTexts[index - std::size(kLeadingTexts) - 1];
}
std::string FieldName(size_t index) { return FieldOf(index).name; }
size_t FieldKept(size_t index) { return FieldOf(index).kept; }

// A contact as another client wrote it: every field the stream form has.
struct OthersContact {
    int32_t revision = 1;
    std::vector<std::string> leading;  // kLeadingTexts
    int64_t date = 0;
    std::string notes;
    bool privateFlag = false;
    std::vector<std::string> trailing;  // kTrailingTexts
    int64_t created = 0, modified = 0, ownerChanged = 0;
    std::string uniqueID;
    std::string creator, owner, modifier;  // user names as the server holds them
    // When given, the creator's, owner's and modifier's forms as they stand.
    std::vector<ByteVector> nameForms;
    std::string password;
    bool enableLogin = false;
    std::vector<std::string> linkedEvents;  // unique ids
    // The stream form's texts in order: the leading ones, the notes, the
    // trailing ones.
    std::string& Text(size_t index)
    {
        if (index < leading.size())
            return leading[index];
        return index == leading.size() ? notes : trailing[index - leading.size() - 1];
    }

    ByteVector Bytes() const
    {
        ::Bytes form;
        form.I32(CContact::kFormatTag).I32(CContact::kFormatVersion).I32(revision);
        for (const std::string& text : leading)
            form.Text(text);
        form.Bool(false).I64(date).Text(notes).Bool(privateFlag);
        for (const std::string& text : trailing)
            form.Text(text);
        form.I32(static_cast<int64_t>(linkedEvents.size()));
        for (const std::string& event : linkedEvents)
            form.Text(event);
        form.I64(created).I64(modified).I64(ownerChanged).Text(uniqueID);
        if (!nameForms.empty()) {
            for (const ByteVector& name : nameForms)
                form.Append(name);
        } else {
            for (const std::string* user : {&creator, &owner, &modifier})
                form.Append(testforms::LongPerson(*user, "TestServer"));
        }
        form.I16(0).Text(password).Bool(enableLogin);
        return form.Get();
    }
};

// A person's long form as the server sends it, with a mail address and a
// password.
ByteVector PersonForm(const std::string& user, const std::string& mail, const std::string& password)
{
    return Bytes()
        .I32(4)
        .Fixed(user, 64)
        .Fixed("TestServer", 32)
        .Raw("sreP")
        .Bool(false)
        .Text(mail)
        .Text(password)
        .Bool(false)
        .I32(0)
        .I64(0)
        .Get();
}

// A group's long form with its members' long forms.
ByteVector GroupForm(const std::string& user, const std::vector<ByteVector>& members)
{
    Bytes form;
    form.I32(4).Fixed(user, 64).Fixed("TestServer", 32).Raw("purG").Bool(false).Text("").Text("").Bool(false);
    form.I32(static_cast<int32_t>(members.size()));
    for (const ByteVector& member : members)
        form.Append(member);
    return form.I64(0).Get();
}

// Reads a contact form field by field, as this file writes it and as a
// client sends it (names in their short form).
othersbytes::CFieldReader ContactFields(const std::vector<uint8_t>& bytes, bool longNames)
{
    othersbytes::CFieldReader in(bytes);
    in.Take("tag", 4);
    in.Take("version", 4);
    in.Take("revision", 4);
    for (const TextField& text : kLeadingTexts)
        in.Text(text.name);
    in.Take("category present", 1);
    in.Take("date", 8);
    in.Text(kNotes.name);
    in.Take("private", 1);
    for (const TextField& text : kTrailingTexts)
        in.Text(text.name);
    in.Take("linked events", 4);
    in.Take("created", 8);
    in.Take("modified", 8);
    in.Take("owner changed", 8);
    in.Text("unique id");
    in.Name("creator", longNames);
    in.Name("owner", longNames);
    in.Name("last modified by", longNames);
    in.Raw(2);  // reconcile state: the sender's own
    in.Text("password");
    in.Take("enable login", 1);
    in.End();
    return in;
}

class WorkerContactBytesTest : public SyncTest {
protected:
    WorkerContactBytesTest()
    {
        renee = AddName(kContactUserName);
        SetContactsWindowOpen(true);
        SetLockedContactID(0);
        SetContactDownloadComplete(false);
    }
    ~WorkerContactBytesTest() override { SetLockedContactID(0); }

    static OthersContact Generate(std::mt19937_64& random, int index, bool overColumns = false)
    {
        const auto flip = [&] { return std::uniform_int_distribution<int>(0, 1)(random) == 1; };
        const auto user = [&] { return flip() ? kContactUserBytes : std::string("ann"); };
        OthersContact contact;
        contact.revision = std::uniform_int_distribution<int32_t>(1, 1000000)(random);
        // With overColumns, one text in twenty may run past its column.
        const auto longest = [&](size_t kept) {
            return overColumns && std::uniform_int_distribution<int>(0, 19)(random) == 0 ? kept + 1000 : kept;
        };
        for (const TextField& text : kLeadingTexts)
            contact.leading.push_back(othersbytes::Text(random, longest(text.kept)));
        contact.date = othersbytes::Instant(random);
        contact.notes = othersbytes::Text(random, flip() ? 300 : longest(kNotes.kept));
        contact.privateFlag = flip();
        for (const TextField& text : kTrailingTexts)
            contact.trailing.push_back(othersbytes::Text(random, longest(text.kept)));
        contact.created = othersbytes::Instant(random);
        contact.modified = othersbytes::Instant(random);
        contact.ownerChanged = othersbytes::Instant(random);
        contact.uniqueID = "contact-" + std::to_string(index) + "-" + othersbytes::Text(random, 40, false);
        contact.creator = user();
        contact.owner = user();
        contact.modifier = user();
        // The test program's scramble is none, so the row holds the
        // password as bytes and reads them as text: ASCII alone survives
        // that here (the program's own scramble is ASCII whatever the bytes).
        contact.password = std::string(std::uniform_int_distribution<size_t>(0, 30)(random), 'p');
        for (char& c : contact.password)
            c = static_cast<char>(std::uniform_int_distribution<int>(0x20, 0x7E)(random));
        contact.enableLogin = flip();
        return contact;
    }

    static std::string Describe(const OthersContact& contact)
    {
        return "id=" + Hex(contact.uniqueID) + " date=" + std::to_string(contact.date) +
               " created=" + std::to_string(contact.created) + " modified=" + std::to_string(contact.modified) +
               " owner changed=" + std::to_string(contact.ownerChanged) + " owner=" + Hex(contact.owner);
    }

    void Put(const OthersContact& contact)
    {
        // The server files it by its id's bytes.
        server.PutContact(contact.uniqueID, testserver::StoredObject{contact.Bytes(), contact.revision, contact.owner});
    }

    void FetchAll()
    {
        CIDList owners;
        owners.Add(ann);
        owners.Add(renee);
        remote->GetContactSummary(owners, window.GetSafeHwnd());
        ASSERT_TRUE(WaitIdle(std::chrono::seconds(60)));
    }

    // The first download of the contacts the server holds, those given put
    // there first.
    void ConnectAndFetchAll(const std::vector<OthersContact>& contacts = {})
    {
        for (const OthersContact& contact : contacts)
            Put(contact);
        server.SetCounter(testserver::kContacts, 3);
        ASSERT_TRUE(ConnectAndOpen());
        FetchAll();
    }

    // A text of that length whose bytes go beyond ASCII, in an order the
    // seed shifts.
    static std::string LongText(size_t length, int seed)
    {
        std::string bytes(length, '\0');
        for (size_t b = 0; b < length; ++b)
            bytes[b] = static_cast<char>(b % 7 == 0 ? 0xE9 : 'a' + (b + seed) % 26);
        return bytes;
    }

    // The client quits and starts again on its cache: nothing read before
    // is kept.
    void Restart()
    {
        ASSERT_TRUE(WaitIdle());
        service.ClearEventCache();
        service.ClearContactCache();
    }

    // The cached copy of a contact of the server's.
    TAutoPtr<CContact> Cached(const OthersContact& contact) { return CachedContact(TextFromOutside(contact.uniqueID)); }

    // The program ends once the worker is idle and starts again, connected,
    // on its file as an earlier build left it after those statements; false
    // when a step failed.
    bool StartAgainAsAnEarlierBuildLeftIt(const std::vector<std::string>& statements)
    {
        if (!WaitIdle())
            return false;
        remote->Disconnect();
        return StartOnEarlierBuildsFile(service, cache.Path(), kLaterStepsApplicationID, statements) &&
               ConnectAndOpen();
    }

    // A contact another client wrote, owned by ann.
    static OthersContact AnnsContact(std::mt19937_64& random)
    {
        OthersContact contact = Generate(random, 0);
        contact.owner = "ann";
        return contact;
    }

    // A contact of the server's under that id, refused as read when its
    // password is longer than the cache holds.
    OthersContact Linkable(std::mt19937_64& random, int index, const std::string& uniqueID, bool refused)
    {
        OthersContact contact = Generate(random, index);
        contact.uniqueID = uniqueID;
        if (refused)
            contact.password.assign(kMaxPasswordBytes + 1, 'p');
        return contact;
    }
    // The server's event of ann's linked to those contacts (put on the
    // server), fetched by the event's check over an older revision cached.
    void FetchEventLinking(const std::string& eventID, const std::vector<const OthersContact*>& contacts);
    // The server's event linked to "c-held", which the cache holds, and to
    // "c-later", which it refuses (its password too long), fetched as
    // FetchEventLinking does.
    void FetchEventLinkingHeldAndLater(std::mt19937_64& random, const std::string& eventID)
    {
        const OthersContact held = Linkable(random, 0, "c-held", false);
        const OthersContact refused = Linkable(random, 1, "c-later", true);
        FetchEventLinking(eventID, {&held, &refused});
    }
    // "c-later" comes into the cache (a newer revision, its password
    // shortened), linked to those events.
    void LaterContactArrives(std::mt19937_64& random, const std::vector<std::string>& linkedEvents)
    {
        OthersContact arrives = Linkable(random, 1, "c-later", false);
        arrives.linkedEvents = linkedEvents;
        ++arrives.revision;
        Put(arrives);
        server.SetCounter(testserver::kContacts, 4);
        FetchAll();
    }
    // An older revision of a server's event cached in step, as the event's
    // check finds it.
    TAutoPtr<CScheduleEvent> CachedOlder(const std::string& eventID)
    {
        TAutoPtr<CScheduleEvent> mine;
        mine.Reset(NewEvent({ann}, 3600, 3600, "Planned"));
        mine->GetInfo().SetUniqueID(eventID);
        mine->GetInfo().SetRevision(1);
        mine->SetReconcileState(RS_InStep);
        service.AddEvent(*mine);
        return mine;
    }

    // The contact as changed here, stored and sent under the server's lock.
    void SendChanged(CContact& contact)
    {
        int32_t code = 0;
        std::string holder;
        ASSERT_EQ(remote->LockContact(contact, true, code, holder), 1) << "code " << code;
        contact.UpdateMode = CContact::UM_FullQuiet;
        service.UpdateContact(contact);
        service.SetContactReconciled(contact, RS_Changed);
        contact.SendPendingChange();
        ASSERT_TRUE(WaitIdle());
    }

    void RunLaw(uint64_t ciSeed)
    {
        const othersbytes::LawRun run = othersbytes::RunOf(ciSeed, 40);
        const int count = run.count;
        SCOPED_TRACE("QUENDRA_BYTES_SEED=" + std::to_string(run.seed));
        std::mt19937_64 random(run.seed);

        std::vector<OthersContact> contacts;
        for (int i = 0; i < count; ++i) {
            contacts.push_back(Generate(random, i, true));
            Put(contacts.back());
        }
        ASSERT_NO_FATAL_FAILURE(ConnectAndFetchAll());
        // Fetched again over what the cache holds (the server lists a newer
        // revision of the same bytes), then read from the rows.
        Restart();
        for (OthersContact& contact : contacts) {
            ++contact.revision;
            Put(contact);
        }
        server.SetCounter(testserver::kContacts, 4);
        FetchAll();
        Restart();

        server.ClearRequests();
        std::vector<bool> cached(contacts.size(), false);
        for (size_t i = 0; i < contacts.size(); ++i) {
            TAutoPtr<CContact> contact = Cached(contacts[i]);
            EXPECT_TRUE(contact) << "not cached: " << Describe(contacts[i]);
            if (!contact)
                continue;
            cached[i] = true;
            int32_t code = 0;
            std::string holder;
            EXPECT_EQ(remote->LockContact(*contact, true, code, holder), 1) << "code " << code << " " << Describe(contacts[i]);
            contact->UpdateMode = CContact::UM_FullQuiet;
            service.UpdateContact(*contact);
            service.SetContactReconciled(*contact, RS_Changed);
            contact->SendPendingChange();
        }
        ASSERT_TRUE(WaitIdle(std::chrono::seconds(60)));

        // The last update of each contact the client sent.
        const auto sent = othersbytes::LastSentForms(server.RequestsFor(kUpdateContact), false, ContactFields);
        for (size_t i = 0; i < contacts.size(); ++i) {
            if (!cached[i])
                continue;
            SCOPED_TRACE(Describe(contacts[i]));
            othersbytes::ExpectSentAsHeld(sent, contacts[i].uniqueID, contacts[i].Bytes(), ContactFields);
        }

        // Then the user edits one text of each (one the cache keeps cut
        // where there is one), the server takes the edit, and the user types
        // back what the cache showed before: that text goes as typed (the
        // server's whole text, which the edit deleted, stays gone), every
        // other as the server holds it.
        std::vector<std::string> shown(contacts.size());
        std::vector<size_t> field(contacts.size());
        const auto edit = [&](size_t i, const std::function<std::string(const std::string&)>& typed) {
            TAutoPtr<CContact> contact = Cached(contacts[i]);
            if (!contact) {
                ADD_FAILURE() << "not cached: " << Describe(contacts[i]);
                return;
            }
            std::string& text = contact.get()->*kContactTexts[field[i]];
            text = typed(text);
            int32_t code = 0;
            std::string holder;
            EXPECT_EQ(remote->LockContact(*contact, true, code, holder), 1) << "code " << code;
            contact->UpdateMode = CContact::UM_FullQuiet;
            service.UpdateContact(*contact);
            service.SetContactReconciled(*contact, RS_Changed);
            contact->SendPendingChange();
        };
        for (size_t i = 0; i < contacts.size(); ++i) {
            if (!cached[i])
                continue;
            std::vector<size_t> cut;
            for (size_t f = 0; f < std::size(kContactTexts); ++f)
                if (contacts[i].Text(f).size() > FieldKept(f))
                    cut.push_back(f);
            field[i] = !cut.empty() ? cut[std::uniform_int_distribution<size_t>(0, cut.size() - 1)(random)]
                                    : std::uniform_int_distribution<size_t>(0, std::size(kContactTexts) - 1)(random);
            edit(i, [&](const std::string& was) {
                shown[i] = was;
                return std::string("Edited");
            });
        }
        ASSERT_TRUE(WaitIdle(std::chrono::seconds(60)));
        // The revision the server gave each edit, which the form typed back
        // carries.
        std::vector<int32_t> editRevision(contacts.size(), 0);
        for (size_t i = 0; i < contacts.size(); ++i)
            if (const auto held = server.GetContact(contacts[i].uniqueID))
                editRevision[i] = held->revision;
        Restart();
        server.ClearRequests();
        for (size_t i = 0; i < contacts.size(); ++i)
            if (cached[i])
                edit(i, [&](const std::string&) { return shown[i]; });
        ASSERT_TRUE(WaitIdle(std::chrono::seconds(60)));
        const auto retyped = othersbytes::LastSentForms(server.RequestsFor(kUpdateContact), false, ContactFields);
        for (size_t i = 0; i < contacts.size(); ++i) {
            if (!cached[i])
                continue;
            SCOPED_TRACE(Describe(contacts[i]) + " retyped: " + FieldName(field[i]));
            OthersContact expected = contacts[i];
            expected.Text(field[i]) = TextForOutside(shown[i]);
            expected.revision = editRevision[i];
            othersbytes::ExpectSentAsHeld(retyped, contacts[i].uniqueID, expected.Bytes(), ContactFields);
        }
    }

    int32_t renee = 0;
};

// Texts longer than the cache keeps, among ordinary contacts in three
// chunks of the download: each such contact arrives, its texts kept to
// their columns, and holds up none of the rest.
TEST_F(WorkerContactBytesTest, TextsLongerThanTheCacheKeepsHoldUpNoOtherContact)
{
    ScopedTimeZone zone{"America/New_York"};
    std::mt19937_64 random(93);
    struct Long {
        size_t index;  // of the contact
        const char* field;
        const char* shown;  // its name in the notice
        size_t length;
    };
    // Over what a column keeps (a memo's 32,767 bytes, 255 of the others), by
    // one byte and by tens of kilobytes; in the first and last contacts of a
    // chunk.
    const Long longs[] = {
        {3, "notes", "Notes", 40000},
        {249, "address 1", "Address", 5000},
        {250, "custom 9", "Custom9", 70000},
        {251, "custom 10", "Custom10", 32768},
        {400, "address 2 (ship)", "Alt. Address 2", 256},
        {401, "email", "Email", 4096},
        {599, "notes", "Notes", 32768},
    };
    std::vector<OthersContact> contacts;
    for (int i = 0; i < 600; ++i)
        contacts.push_back(Generate(random, i));
    contacts[100] = OthersContact{};  // every text empty
    contacts[100].leading.assign(std::size(kLeadingTexts), "");
    contacts[100].trailing.assign(std::size(kTrailingTexts), "");
    contacts[100].uniqueID = "contact-empty";
    contacts[100].creator = contacts[100].owner = contacts[100].modifier = kContactUserBytes;
    const auto text = [](OthersContact& contact, const std::string& field) -> std::string& {
        if (field == kNotes.name)
            return contact.notes;
        for (size_t t = 0; t < std::size(kLeadingTexts); ++t)
            if (field == kLeadingTexts[t].name)
                return contact.leading[t];
        for (size_t t = 0; t < std::size(kTrailingTexts); ++t)
            if (field == kTrailingTexts[t].name)
                return contact.trailing[t];
        throw std::logic_error("no field " + field);
    };
    for (const Long& what : longs)
        text(contacts[what.index], what.field) = LongText(what.length, 0);
    // A password the cache cannot keep: this one contact is refused.
    const size_t refused = 300;
    contacts[refused].password.assign(kMaxPasswordBytes + 1, 'p');
    ASSERT_NO_FATAL_FAILURE(ConnectAndFetchAll(contacts));
    Restart();

    // The user is told, in one notice, of each contact not held whole.
    ASSERT_EQ(prompt.Questions().size(), 1u);
    const std::string notice = prompt.Questions()[0].text;
    for (const Long& what : longs)
        EXPECT_NE(notice.find(std::string(": ") + what.shown + " shortened\n"), std::string::npos)
            << what.shown << " in\n"
            << notice;
    EXPECT_NE(notice.find(": not downloaded (password too long)\n"), std::string::npos) << notice;

    std::vector<size_t> missing;
    for (size_t i = 0; i < contacts.size(); ++i) {
        OthersContact& contact = contacts[i];
        SCOPED_TRACE("contact " + std::to_string(i) + " " + Describe(contact));
        TAutoPtr<CContact> cached;
        cached.Reset(service.GetContactByUniqueID(TextFromOutside(contact.uniqueID)));
        if (i == refused) {
            EXPECT_FALSE(cached) << "a contact with a password too long was stored";
            continue;
        }
        if (!cached) {
            missing.push_back(i);
            continue;
        }
        // What the cache holds of each text: the bytes up to the first zero,
        // to its column's width.
        const auto expect = [&](const TextField& field, const std::string& held) {
            const std::string bytes = othersbytes::UpToZero(text(contact, field.name));
            EXPECT_EQ(Hex(TextForOutside(held)), Hex(bytes.substr(0, field.kept))) << field.name;
        };
        const std::string* leading[] = {&cached->FirstName, &cached->MiddleInitial, &cached->LastName,
                                        &cached->Salutation, &cached->Title, &cached->CompanyName,
                                        &cached->Address1, &cached->Address2, &cached->City, &cached->State,
                                        &cached->Zipcode, &cached->Country, &cached->FirstNameShip,
                                        &cached->MiddleInitialShip, &cached->LastNameShip, &cached->SalutationShip,
                                        &cached->CompanyNameShip, &cached->Address1Ship, &cached->Address2Ship,
                                        &cached->CityShip, &cached->StateShip, &cached->ZipcodeShip,
                                        &cached->CountryShip, &cached->BusinessPh, &cached->HomePh, &cached->Fax,
                                        &cached->MobilePh, &cached->Email, &cached->Status};
        const std::string* trailing[] = {&cached->Web, &cached->Info, &cached->ContactNumber, &cached->Custom1,
                                         &cached->Custom2, &cached->Custom3, &cached->Custom4, &cached->Custom5,
                                         &cached->Custom6, &cached->Custom7, &cached->Custom8, &cached->Custom9,
                                         &cached->Custom10};
        static_assert(std::size(leading) == std::size(kLeadingTexts));
        static_assert(std::size(trailing) == std::size(kTrailingTexts));
        for (size_t t = 0; t < std::size(kLeadingTexts); ++t)
            expect(kLeadingTexts[t], *leading[t]);
        expect(kNotes, cached->Notes);
        for (size_t t = 0; t < std::size(kTrailingTexts); ++t)
            expect(kTrailingTexts[t], *trailing[t]);
        EXPECT_EQ(cached->Revision, contact.revision);
        EXPECT_EQ(cached->Reconciled, RS_InStep);
    }
    EXPECT_EQ(missing, std::vector<size_t>{}) << missing.size() << " of " << contacts.size() << " not downloaded";
}

// A refused contact is fetched again by each summary, and a shortened one
// when its revision is new: the user is told of each once, and again only
// of a new revision.
TEST_F(WorkerContactBytesTest, AContactNotHeldWholeIsToldOfOnceARevision)
{
    ScopedTimeZone zone{"America/New_York"};
    std::mt19937_64 random(931);
    std::vector<OthersContact> contacts;
    for (int i = 0; i < 4; ++i)
        contacts.push_back(Generate(random, i));
    contacts[1].password.assign(kMaxPasswordBytes + 1, 'p');
    contacts[2].notes.assign(40000, 'n');
    ASSERT_NO_FATAL_FAILURE(ConnectAndFetchAll(contacts));
    ASSERT_EQ(prompt.Questions().size(), 1u);
    FetchAll();
    FetchAll();
    EXPECT_EQ(prompt.Questions().size(), 1u) << prompt.Questions().back().text;

    contacts[2].revision += 1;
    Put(contacts[2]);
    FetchAll();
    ASSERT_EQ(prompt.Questions().size(), 2u);
    const std::string notice = prompt.Questions()[1].text;
    EXPECT_NE(notice.find(": Notes shortened\n"), std::string::npos) << notice;
    EXPECT_EQ(notice.find(": not downloaded ("), std::string::npos) << notice;
}

// A creator, owner or last modifier whose password the cache cannot keep
// refuses its contact alone: the contacts after it in the batch arrive, and
// the user is told which was not downloaded. Long mail addresses are kept.
TEST_F(WorkerContactBytesTest, ANameThatCannotBeHeldHoldsUpNoOtherContact)
{
    ScopedTimeZone zone{"America/New_York"};
    std::mt19937_64 random(932);
    const std::string tooLong(kMaxPasswordBytes + 1, 'p');
    const ByteVector annForm = PersonForm("ann", "", "");
    const struct {
        const char* what;
        std::vector<ByteVector> names;
        const char* told;  // nullptr: downloaded
    } cases[] = {
        {"creator's password too long", {PersonForm("ann", "", tooLong), annForm, annForm}, "creator's name"},
        {"owner's password too long", {annForm, PersonForm("ann", "", tooLong), annForm}, "owner's name"},
        {"last modifier's password too long", {annForm, annForm, PersonForm(kContactUserBytes, "", tooLong)},
         "last modifier's name"},
        {"owner's mail address of 40,000 bytes", {annForm, PersonForm("ann", std::string(40000, 'm'), ""), annForm}, nullptr},
        {"creator's password as long as kept",
         {PersonForm("ann", "", std::string(kMaxPasswordBytes, 'p')), annForm, annForm},
         nullptr},
    };
    std::vector<OthersContact> contacts;
    for (const auto& c : cases) {
        contacts.push_back(Generate(random, static_cast<int>(contacts.size())));
        contacts.back().nameForms = c.names;
        contacts.push_back(Generate(random, static_cast<int>(contacts.size())));  // an ordinary one after it
    }
    ASSERT_NO_FATAL_FAILURE(ConnectAndFetchAll(contacts));
    Restart();

    ASSERT_EQ(prompt.Questions().size(), 1u);
    const std::string notice = prompt.Questions()[0].text;
    for (size_t i = 0; i < contacts.size(); ++i) {
        const auto& c = cases[i / 2];
        const bool refused = i % 2 == 0 && c.told != nullptr;
        SCOPED_TRACE(std::string(c.what) + (i % 2 == 0 ? "" : ": the contact after it"));
        TAutoPtr<CContact> cached;
        cached.Reset(service.GetContactByUniqueID(TextFromOutside(contacts[i].uniqueID)));
        EXPECT_EQ(cached.get() != nullptr, !refused);
        if (refused) {
            EXPECT_NE(notice.find(std::string(": not downloaded (") + c.told + ": password too long)\n"),
                      std::string::npos)
                << notice;
        }
    }
    size_t told = 0;
    for (size_t at = notice.find(": not downloaded ("); at != std::string::npos;
         at = notice.find(": not downloaded (", at + 1))
        ++told;
    EXPECT_EQ(told, 3u) << notice;
}

// Events carry names too: an event naming a name the cache cannot keep is
// left out of its batch alone and told of; the events after it arrive.
TEST_F(WorkerContactBytesTest, AnEventNamingANameThatCannotBeHeldHoldsUpNoOtherEvent)
{
    ScopedTimeZone zone{"America/New_York"};
    const ByteVector annForm = PersonForm("ann", "", "");
    const ByteVector refusedName = PersonForm(kContactUserBytes, "", std::string(kMaxPasswordBytes + 1, 'p'));
    // Groups of groups deeper than the cache keeps, and a group of many members.
    ByteVector nestedTooDeep = GroupForm("leaf", {annForm});
    for (int depth = 0; depth <= CScheduleName::kMaxGroupNesting; ++depth)
        nestedTooDeep = GroupForm("level " + std::to_string(depth), {nestedTooDeep});
    std::vector<ByteVector> crowd;
    for (int i = 0; i < 2000; ++i)
        crowd.push_back(PersonForm("member " + std::to_string(i), "", ""));
    const struct {
        const char* uniqueID;
        ByteVector form;
        const char* told;  // nullptr: downloaded
    } events[] = {
        {"e-1", testforms::EventForm("e-1", 3, annForm, annForm), nullptr},
        {"e-2", testforms::EventForm("e-2", 3, annForm, refusedName), "an attendee's name: password too long"},
        // The form names its owner as the last modifier too: the last told.
        {"e-3", testforms::EventForm("e-3", 3, refusedName, annForm), "last modifier's name: password too long"},
        {"e-4", testforms::EventForm("e-4", 3, annForm, PersonForm("ann", std::string(40000, 'm'), "")), nullptr},
        {"e-5", testforms::EventForm("e-5", 3, annForm, nestedTooDeep), "an attendee's name: group members nested too deep"},
        {"e-6", testforms::EventForm("e-6", 3, annForm, GroupForm("crowd", crowd)), nullptr},
        {"e-7", testforms::EventForm("e-7", 3, annForm, annForm), nullptr},
    };
    for (const auto& e : events)
        server.PutEvent(e.uniqueID, testserver::StoredObject{e.form, 3, "ann"});
    ASSERT_TRUE(ConnectAndOpen());
    // The forms' hour on 1 January 1970 UTC, whatever the zone.
    remote->GetEventSummary(TimeRange(CDateTime(int64_t{-86400}), CDateTime(int64_t{2 * 86400})), CIDList{ann},
                            window.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle(std::chrono::seconds(60)));

    ASSERT_EQ(prompt.Questions().size(), 1u);
    const std::string notice = prompt.Questions()[0].text;
    for (const auto& e : events) {
        SCOPED_TRACE(e.uniqueID);
        TAutoPtr<CScheduleEvent> cached;
        cached.Reset(service.GetEventByUniqueID(e.uniqueID));
        EXPECT_EQ(cached.get() != nullptr, e.told == nullptr);
        if (e.told != nullptr) {
            EXPECT_NE(notice.find(std::string("\"Lunch\": not downloaded (") + e.told + ")\n"),
                      std::string::npos)
                << notice;
        }
    }
}

// A name on the server's people-and-rooms list that the cache cannot keep is
// on the server all the same: a cached copy of it stays listed as it was,
// so that no view takes it for a name the server dropped, and the names
// after it are read.
TEST_F(WorkerContactBytesTest, ANameThePeopleListCannotHoldStaysListedAsCached)
{
    ScopedTimeZone zone{"America/New_York"};
    const int32_t carol = AddName("carol");  // cached before its password grew
    server.AddNameForm(PersonForm("ann", "", ""));
    server.AddNameForm(PersonForm("carol", "carol@north", std::string(kMaxPasswordBytes + 1, 'p')));
    server.AddNameForm(PersonForm("erin", "", std::string(kMaxPasswordBytes + 1, 'p')));  // never cached
    server.AddNameForm(PersonForm("dave", "", ""));
    server.SetCounter(testserver::kNames, 1);
    ASSERT_TRUE(ConnectAndOpen());
    remote->Poll(TimeRange(CDateTime(int64_t{0}), CDateTime(int64_t{0})), CIDList{}, "ann", CIDList{}, false, false,
                 false, true, window.GetSafeHwnd());
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(remote->HaveNamesBeenFetched());

    CIDList listed;
    remote->GetNameIDs(listed);
    const auto cachedID = [&](const std::string& user) {
        TAutoPtr<CScheduleName> like;
        like.Reset(new CScheduleName);
        like->SetUser(CUser(user, "TestServer"));
        like->SetKind(CScheduleName::kKindPerson);
        TAutoPtr<CScheduleName> found;
        found.Reset(service.FindOrCreateNameLike(*like, false));
        return found ? found->GetID() : 0;
    };
    EXPECT_TRUE(listed.Contains(ann));
    EXPECT_TRUE(listed.Contains(carol)) << "carol taken for a name the server dropped";
    EXPECT_NE(cachedID("dave"), 0);
    EXPECT_TRUE(listed.Contains(cachedID("dave")));
    EXPECT_EQ(cachedID("erin"), 0);
    EXPECT_EQ(listed.size(), 3u);
    TAutoPtr<CScheduleName> held;
    held.Reset(service.GetName(carol));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->GetMailAddress(), "") << "the cached copy changed";
}

// A contact fetched alone, as an event's check brings the event's linked
// contacts, is told of as a download's are: shortened when stored cut, or
// not downloaded. A refused one is no contact the server lost: the event
// does not send its list again without it.
TEST_F(WorkerContactBytesTest, ALinkedContactFetchedAloneIsToldOfToo)
{
    ScopedTimeZone zone{"America/New_York"};
    std::mt19937_64 random(933);
    OthersContact shortened = Generate(random, 0);
    shortened.notes.assign(40000, 'n');
    OthersContact refused = Generate(random, 1);
    refused.nameForms = {PersonForm("ann", "", ""), PersonForm("ann", "", std::string(kMaxPasswordBytes + 1, 'p')),
                         PersonForm("ann", "", "")};
    const struct {
        const char* what;
        OthersContact contact;
        const char* told;
        bool cached;
    } cases[] = {
        {"notes of 40,000 bytes", shortened, ": Notes shortened\n", true},
        {"owner's password too long", refused, ": not downloaded (owner's name: password too long)\n", false},
    };
    ASSERT_TRUE(ConnectAndOpen());
    int round = 0;
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        const std::string eventID = "linking-" + std::to_string(round++);
        c.contact.uniqueID = "c-1";
        if (const int32_t held = service.GetContactIDByUniqueID("c-1"); held != 0)
            service.RemoveContact(held);
        Put(c.contact);
        server.PutEvent(eventID, testserver::StoredObject{
                                     testforms::EventForm(eventID, 2, PersonForm("ann", "", ""), PersonForm("ann", "", "")),
                                     2, "ann"});
        TAutoPtr<CScheduleEvent> mine = CachedOlder(eventID);
        const size_t asked = prompt.Questions().size();
        server.ClearRequests();

        EXPECT_EQ(remote->CheckEventForUpdates(*mine), 1);
        ASSERT_TRUE(WaitIdle());
        TAutoPtr<CContact> cached;
        cached.Reset(service.GetContactByUniqueID("c-1"));
        EXPECT_EQ(cached.get() != nullptr, c.cached);
        ASSERT_EQ(prompt.Questions().size(), asked + 1);
        EXPECT_NE(prompt.Questions().back().text.find(c.told), std::string::npos) << prompt.Questions().back().text;
        EXPECT_EQ(server.RequestsFor(wire::kUpdateEvent.number).size(), 0u) << "the event sent its links again";
    }
}

// The form of an event of ann's (testforms::EventForm) linked to the
// contacts given, by unique id.
ByteVector EventLinking(const std::string& uniqueID, const ByteVector& attendee, const std::vector<std::string>& contacts)
{
    const ByteVector annForm = PersonForm("ann", "", "");
    ByteVector form = testforms::EventForm(uniqueID, 3, annForm, attendee);
    const size_t oneLink = Bytes().I32(1).Text("c-1").Get().size();
    form.resize(form.size() - oneLink);  // the form's own link list
    Bytes links;
    links.I32(static_cast<int64_t>(contacts.size()));
    for (const std::string& contact : contacts)
        links.Text(contact);
    const ByteVector tail = links.Get();
    form.insert(form.end(), tail.begin(), tail.end());
    return form;
}

void WorkerContactBytesTest::FetchEventLinking(const std::string& eventID,
                                               const std::vector<const OthersContact*>& contacts)
{
    std::vector<std::string> links;
    for (const OthersContact* contact : contacts) {
        Put(*contact);
        links.push_back(contact->uniqueID);
    }
    server.PutEvent(eventID, testserver::StoredObject{EventLinking(eventID, PersonForm("ann", "", ""), links), 3, "ann"});
    ASSERT_TRUE(ConnectAndOpen());
    TAutoPtr<CScheduleEvent> mine = CachedOlder(eventID);
    EXPECT_EQ(remote->CheckEventForUpdates(*mine), 1);
    ASSERT_TRUE(WaitIdle());
}

// The unique ids a sent event form links to: its list ends the form.
std::vector<std::string> SentEventLinks(const std::vector<uint8_t>& body, const std::vector<std::string>& among)
{
    std::vector<std::string> found;
    const std::string bytes(body.begin(), body.end());
    for (const std::string& id : among) {
        const ByteVector form = Bytes().Text(id).Get();
        const std::string text(form.begin(), form.end());
        if (bytes.find(text) != std::string::npos)
            found.push_back(id);
    }
    return found;
}

// Links the server sent to contacts the cache could not hold (refused as
// read: a password too long, a unique id too long) are the event's still
// when it is changed here and sent: nobody here could have removed them. The
// update carries them beside the link to the contact the cache holds, and
// again after a restart on the cache file.
TEST_F(WorkerContactBytesTest, AnEventKeepsItsLinksToContactsNotHeldThroughASave)
{
    ScopedTimeZone zone{"America/New_York"};
    std::mt19937_64 random(935);
    const OthersContact held = Linkable(random, 0, "c-held", false);
    const OthersContact badPassword = Linkable(random, 1, "c-password", true);
    OthersContact longID = Generate(random, 2);
    longID.uniqueID = std::string(CScheduleEvent::kMaxContactIDLength, 'i');
    const std::vector<std::string> links = {held.uniqueID, badPassword.uniqueID, longID.uniqueID};
    const std::string eventID = "e-links";
    ASSERT_NO_FATAL_FAILURE(FetchEventLinking(eventID, {&held, &badPassword, &longID}));
    ASSERT_NE(service.GetContactIDByUniqueID("c-held"), 0);
    ASSERT_EQ(service.GetContactIDByUniqueID("c-password"), 0);
    ASSERT_EQ(service.GetContactIDByUniqueID(longID.uniqueID), 0);

    for (const char* round : {"saved", "saved again after a restart"}) {
        SCOPED_TRACE(round);
        Restart();
        server.ClearRequests();
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEventByUniqueID(eventID));
        ASSERT_TRUE(event);
        ASSERT_EQ(event->GetLinkedContacts().GetCount(), 1u);
        event->GetInfo().SetTitle(std::string("Changed, ") + round);
        SaveEventHere(*event);
        ASSERT_TRUE(WaitIdle());
        const auto updates = server.RequestsFor(wire::kUpdateEvent.number);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(SentEventLinks(updates[0].body, links), links);
    }
}

// Our update of an event carrying the server's links to contacts not held,
// its reply lost: the server's copy is that very update, so the resend finds
// it ours and stores nothing more, asking nothing.
TEST_F(WorkerContactBytesTest, AnUpdateCarryingLinksNotHeldIsKnownAsOursAfterItsReplyWasLost)
{
    ScopedTimeZone zone{"America/New_York"};
    std::mt19937_64 random(938);
    const OthersContact refused = Linkable(random, 1, "c-password", true);
    const std::string eventID = "e-lost";
    ASSERT_NO_FATAL_FAILURE(FetchEventLinking(eventID, {&refused}));
    ASSERT_EQ(service.GetContactIDByUniqueID(refused.uniqueID), 0);
    // The notice of the contact not held.
    const size_t told = prompt.Questions().size();

    // Carried out, its answer lost with the connection.
    server.SetFault(wire::kUpdateEvent.number, testserver::Fault::ResetAfter(0).Times(1));
    ASSERT_NO_FATAL_FAILURE(EditEventHere(eventID, "Ours"));
    ASSERT_TRUE(EndSend(true));
    ASSERT_EQ(EventTitleOn(server, eventID), "Ours");
    const int32_t stored = server.GetEvent(eventID)->revision;

    ASSERT_TRUE(ConnectAndOpen());
    ASSERT_TRUE(SendPending(Unsent::Events));
    for (size_t asked = told; asked < prompt.Questions().size(); ++asked)
        ADD_FAILURE() << "asked: " << prompt.Questions()[asked].text;
    EXPECT_EQ(server.GetEvent(eventID)->revision, stored);
    EXPECT_EQ(SentEventLinks(server.GetEvent(eventID)->bytes, {refused.uniqueID}),
              std::vector<std::string>{refused.uniqueID});
    service.ClearEventCache();
    TAutoPtr<CScheduleEvent> cached;
    cached.Reset(service.GetEventByUniqueID(eventID));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->GetReconcileState(), RS_InStep);
    EXPECT_EQ(cached->GetInfo().GetTitle(), "Ours");
}

// The server's links to contacts not held belong to its copy of the event:
// a copy pasted here is a new event of the user's, linked only to the
// contacts the user sees.
TEST_F(WorkerContactBytesTest, APastedEventCarriesNoLinkToAContactNotHeld)
{
    ScopedTimeZone zone{"America/New_York"};
    std::mt19937_64 random(939);
    const OthersContact held = Linkable(random, 0, "c-held", false);
    const OthersContact refused = Linkable(random, 1, "c-password", true);
    const std::string eventID = "e-copied";
    const std::vector<std::string> links = {held.uniqueID, refused.uniqueID};
    ASSERT_NO_FATAL_FAILURE(FetchEventLinking(eventID, {&held, &refused}));
    ASSERT_EQ(service.GetContactIDByUniqueID(refused.uniqueID), 0);

    for (const char* copied : {"the server's copy as read", "the cached event"}) {
        SCOPED_TRACE(copied);
        TAutoPtr<CScheduleEvent> source;
        if (std::string(copied) == "the cached event") {
            Restart();
            source.Reset(service.GetEventByUniqueID(eventID));
        } else {
            const std::vector<uint8_t> bytes = server.GetEvent(eventID)->bytes;
            source.Reset(new CScheduleEvent(CScheduleEventInfo::ToBeRead()));
            MemoryArchive archive(bytes.data(), bytes.size());
            CQDStream stream(&archive);
            source->Read(stream);
        }
        ASSERT_TRUE(source);
        // The event itself still sends both.
        EXPECT_EQ(SentEventLinks(worker::StreamBytes(*source), links), links);
        TAutoPtr<CScheduleEvent> pasted;
        pasted.Reset(CScheduleEvent::FromClipboardData(*source->CreateDataSource()));
        ASSERT_TRUE(pasted);
        EXPECT_EQ(SentEventLinks(worker::StreamBytes(*pasted), links), std::vector<std::string>{held.uniqueID});
        EXPECT_TRUE(pasted->GetUnresolvedContacts().empty());
    }
}

// Likewise a contact's links to events the cache could not hold (one naming
// a name it cannot hold): the contact changed here sends them as they came.
TEST_F(WorkerContactBytesTest, AContactKeepsItsLinksToEventsNotHeldThroughASave)
{
    ScopedTimeZone zone{"America/New_York"};
    std::mt19937_64 random(936);
    OthersContact contact = AnnsContact(random);
    contact.linkedEvents = {"e-held", "e-refused"};
    Put(contact);
    // The server keeps a link on both sides.
    const ByteVector annForm = PersonForm("ann", "", "");
    server.PutEvent("e-held", testserver::StoredObject{EventLinking("e-held", annForm, {contact.uniqueID}), 3, "ann"});
    const ByteVector refusedName = PersonForm("ann", "", std::string(kMaxPasswordBytes + 1, 'p'));
    server.PutEvent("e-refused",
                    testserver::StoredObject{EventLinking("e-refused", refusedName, {contact.uniqueID}), 3, "ann"});
    ASSERT_NO_FATAL_FAILURE(ConnectAndFetchAll());
    ASSERT_NE(service.GetEventIDByUniqueID("e-held"), 0);
    ASSERT_EQ(service.GetEventIDByUniqueID("e-refused"), 0);
    Restart();

    server.ClearRequests();
    TAutoPtr<CContact> cached = Cached(contact);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->LinkedEventIDs.GetCount(), 1u);
    cached->City = "Elsewhere";
    SendChanged(*cached);
    const auto updates = server.RequestsFor(kUpdateContact);
    ASSERT_EQ(updates.size(), 1u);
    const std::string body(updates[0].body.begin(), updates[0].body.end());
    Bytes links;
    links.I32(2).Text("e-held").Text("e-refused");
    const ByteVector expected = links.Get();
    EXPECT_NE(body.find(std::string(expected.begin(), expected.end())), std::string::npos)
        << "the sent form's last " << std::min<size_t>(body.size(), 40) << " bytes: "
        << Hex(body.substr(body.size() - std::min<size_t>(body.size(), 40)));
}

// A text the cache keeps cut (a Notes of 40,000 bytes, a Custom9 of 70,000;
// the notice says so) goes back as the server's whole text when another
// field is changed here; a text changed here goes as changed.
TEST_F(WorkerContactBytesTest, ATextKeptCutGoesBackWholeWhenAnotherFieldChanges)
{
    ScopedTimeZone zone{"America/New_York"};
    std::mt19937_64 random(937);
    OthersContact contact = AnnsContact(random);
    contact.notes = LongText(40000, 0);
    contact.trailing[11] = LongText(70000, 1);  // custom 9
    contact.trailing[12] = LongText(33000, 2);  // custom 10, changed here
    ASSERT_NO_FATAL_FAILURE(ConnectAndFetchAll({contact}));

    for (const char* round : {"first change", "second change"}) {
        SCOPED_TRACE(round);
        Restart();
        server.ClearRequests();
        TAutoPtr<CContact> cached = Cached(contact);
        ASSERT_TRUE(cached);
        ASSERT_LT(cached->Notes.size(), 40000u);
        cached->FirstName = std::string("Changed ") + round;
        contact.leading[0] = TextForOutside(cached->FirstName);
        if (std::string(round) == "second change") {
            cached->Custom10 = "Short now";
            contact.trailing[12] = "Short now";
        }
        SendChanged(*cached);
        const auto sent = othersbytes::LastSentForms(server.RequestsFor(kUpdateContact), false, ContactFields);
        ASSERT_EQ(sent.size(), 1u);
        const auto fieldsOf = [](const othersbytes::CFieldReader& reader) {
            return std::map<std::string, std::string>(reader.Fields().begin(), reader.Fields().end());
        };
        auto sentFields = fieldsOf(ContactFields(sent.begin()->second, false));
        auto expected = fieldsOf(ContactFields(contact.Bytes(), true));
        for (const char* field : {"first name", "notes", "custom 9", "custom 10", "city"})
            EXPECT_TRUE(sentFields[field] == expected[field])
                << field << ": sent " << sentFields[field].size() << " bytes, the server's " << expected[field].size();
    }
}

// The server's whole text belongs to its copy as it is: once the server took
// an edit of a text kept cut, that text is what the user typed. Typed again
// later as exactly the cut the cache kept, it goes as typed, not as the
// server's old whole text the user deleted; a whole text nobody touched still
// goes whole after our update.
TEST_F(WorkerContactBytesTest, ACutTextEditedAndTypedAgainGoesAsTypedOnceTheServerTookTheEdit)
{
    ScopedTimeZone zone{"America/New_York"};
    std::mt19937_64 random(940);
    OthersContact contact = AnnsContact(random);
    contact.notes = LongText(40000, 0);
    contact.trailing[11] = LongText(70000, 1);  // custom 9, never touched
    ASSERT_NO_FATAL_FAILURE(ConnectAndFetchAll({contact}));
    Restart();
    TAutoPtr<CContact> cached = Cached(contact);
    ASSERT_TRUE(cached);
    const std::string cut = cached->Notes;
    ASSERT_LT(cut.size(), 40000u);

    const struct {
        const char* what;
        std::string notes;  // as the user leaves them
    } rounds[] = {{"edited", "Short now"}, {"typed again as the cut", cut}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.what);
        Restart();
        server.ClearRequests();
        cached = Cached(contact);
        ASSERT_TRUE(cached);
        cached->Notes = round.notes;
        cached->FirstName = std::string("Changed, ") + round.what;
        contact.leading[0] = TextForOutside(cached->FirstName);
        contact.notes = TextForOutside(round.notes);
        SendChanged(*cached);
        const auto sent = othersbytes::LastSentForms(server.RequestsFor(kUpdateContact), false, ContactFields);
        ASSERT_EQ(sent.size(), 1u);
        const auto fieldsOf = [](const othersbytes::CFieldReader& reader) {
            return std::map<std::string, std::string>(reader.Fields().begin(), reader.Fields().end());
        };
        auto sentFields = fieldsOf(ContactFields(sent.begin()->second, false));
        auto expected = fieldsOf(ContactFields(contact.Bytes(), true));
        for (const char* field : {"first name", "notes", "custom 9"})
            EXPECT_TRUE(sentFields[field] == expected[field])
                << field << ": sent " << sentFields[field].size() << " bytes, the user's " << expected[field].size();
    }
}

// A link the user removed here, to a contact the cache held then, is gone
// from the server's copy once the server took the change: when that contact
// leaves the cache again, the event's later changes do not bring it back.
TEST_F(WorkerContactBytesTest, ALinkRemovedHereStaysRemovedWhenItsContactLeavesTheCache)
{
    ScopedTimeZone zone{"America/New_York"};
    std::mt19937_64 random(941);
    const std::string eventID = "e-unlinked";
    ASSERT_NO_FATAL_FAILURE(FetchEventLinkingHeldAndLater(random, eventID));
    ASSERT_EQ(service.GetContactIDByUniqueID("c-later"), 0);

    // The contact comes into the cache (its password shortened); the user
    // links the event to it here, then removes the link again; the server
    // takes each change.
    ASSERT_NO_FATAL_FAILURE(LaterContactArrives(random, {}));
    const int32_t later = service.GetContactIDByUniqueID("c-later");
    ASSERT_NE(later, 0);
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "linked here" : "unlinked here");
        Restart();
        server.ClearRequests();
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEventByUniqueID(eventID));
        ASSERT_TRUE(event);
        if (linked)
            event->GetLinkedContacts().Add(later);
        else
            ASSERT_TRUE(event->GetLinkedContacts().Remove(later));
        event->GetInfo().SetTitle(linked ? "Linked" : "Unlinked");
        SaveEventHere(*event);
        ASSERT_TRUE(WaitIdle());
        ASSERT_EQ(server.RequestsFor(wire::kUpdateEvent.number).size(), 1u);
        const std::vector<std::string> onServer =
            linked ? std::vector<std::string>{"c-held", "c-later"} : std::vector<std::string>{"c-held"};
        ASSERT_EQ(SentEventLinks(server.GetEvent(eventID)->bytes, {"c-held", "c-later"}), onServer);
    }

    // The contact leaves the cache; the event is changed again.
    service.RemoveContact(later);
    Restart();
    server.ClearRequests();
    ASSERT_NO_FATAL_FAILURE(EditEventHere(eventID, "Changed again"));
    ASSERT_TRUE(WaitIdle());
    const auto updates = server.RequestsFor(wire::kUpdateEvent.number);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(SentEventLinks(updates[0].body, {"c-held", "c-later"}), std::vector<std::string>{"c-held"});
}

// An event's link to a contact not held, kept from the server's copy, stays
// the event's once that contact comes into the cache (its own form naming
// the event): the event's next change here carries it.
TEST_F(WorkerContactBytesTest, AKeptLinkStaysOnTheEventWhenItsContactArrives)
{
    ScopedTimeZone zone{"America/New_York"};
    std::mt19937_64 random(944);
    const std::string eventID = "e-arrives";
    ASSERT_NO_FATAL_FAILURE(FetchEventLinkingHeldAndLater(random, eventID));
    ASSERT_EQ(service.GetContactIDByUniqueID("c-later"), 0);

    ASSERT_NO_FATAL_FAILURE(LaterContactArrives(random, {eventID}));
    ASSERT_NE(service.GetContactIDByUniqueID("c-later"), 0);
    Restart();

    server.ClearRequests();
    ASSERT_NO_FATAL_FAILURE(EditEventHere(eventID, "Changed after the contact came"));
    ASSERT_TRUE(WaitIdle());
    const auto updates = server.RequestsFor(wire::kUpdateEvent.number);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(SentEventLinks(updates[0].body, {"c-held", "c-later"}), (std::vector<std::string>{"c-held", "c-later"}));
}

// An earlier build that knows nothing of the kept whole texts stores the
// server's newer copy (its tail past the column changed) over ours: the
// whole text kept for the older copy is never sent for the newer one (the
// cache has nothing better than the cut it holds).
TEST_F(WorkerContactBytesTest, AWholeTextKeptForAnOlderCopyIsNotSentAfterAnEarlierBuildStoredANewerOne)
{
    ScopedTimeZone zone{"America/New_York"};
    std::mt19937_64 random(942);
    OthersContact contact = AnnsContact(random);
    contact.uniqueID = "c-alternated";
    const std::string oldWhole = std::string(40000, 'o');
    contact.notes = oldWhole;
    ASSERT_NO_FATAL_FAILURE(ConnectAndFetchAll({contact}));
    Restart();

    // The server's copy changes past the column; the earlier build fetches it.
    contact.notes = std::string(39000, 'o') + std::string(1000, 'n');
    ++contact.revision;
    Put(contact);
    ASSERT_TRUE(StartAgainAsAnEarlierBuildLeftIt(
        {"UPDATE Contacts SET Revision = " + std::to_string(contact.revision) + " WHERE UniqueID = 'c-alternated'"}));

    server.ClearRequests();
    TAutoPtr<CContact> cached = Cached(contact);
    ASSERT_TRUE(cached);
    ASSERT_EQ(cached->Revision, contact.revision);
    const std::string cut = cached->Notes;
    cached->FirstName = "Changed after the earlier build";
    SendChanged(*cached);
    const auto sent = othersbytes::LastSentForms(server.RequestsFor(kUpdateContact), false, ContactFields);
    ASSERT_EQ(sent.size(), 1u);
    const othersbytes::CFieldReader reader = ContactFields(sent.begin()->second, false);
    const auto& fields = reader.Fields();
    const auto notes = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f.first == "notes"; });
    ASSERT_NE(notes, fields.end());
    EXPECT_EQ(notes->second.find(oldWhole.substr(0, 39500)), std::string::npos) << "the older copy's whole text went";
    EXPECT_NE(notes->second.find(cut), std::string::npos);
}

// A contact an earlier build kept cut, without the server's whole text
// beside it, is fetched again once this build opens the file: a change made
// here then sends the server's whole text, not the cut.
TEST_F(WorkerContactBytesTest, AContactAnEarlierBuildKeptCutGoesBackWholeOnceFetchedAgain)
{
    ScopedTimeZone zone{"America/New_York"};
    std::mt19937_64 random(943);
    OthersContact contact = AnnsContact(random);
    contact.uniqueID = "c-earlier";
    contact.notes = std::string(39000, 'w') + "tail";
    ASSERT_NO_FATAL_FAILURE(ConnectAndFetchAll({contact}));
    // The earlier build kept no table of whole texts.
    ASSERT_TRUE(StartAgainAsAnEarlierBuildLeftIt({"DROP TABLE IF EXISTS ServerKept"}));

    server.ClearRequests();
    TAutoPtr<CContact> cached = Cached(contact);
    ASSERT_TRUE(cached);
    ASSERT_LT(cached->Notes.size(), 39004u);
    cached->FirstName = "Changed after the earlier build";
    contact.leading[0] = TextForOutside(cached->FirstName);
    SendChanged(*cached);
    const auto sent = othersbytes::LastSentForms(server.RequestsFor(kUpdateContact), false, ContactFields);
    ASSERT_EQ(sent.size(), 1u);
    const othersbytes::CFieldReader reader = ContactFields(sent.begin()->second, false);
    const othersbytes::CFieldReader held = ContactFields(contact.Bytes(), true);
    const auto field = [](const othersbytes::CFieldReader& form, const std::string& name) {
        for (const auto& [n, bytes] : form.Fields())
            if (n == name)
                return bytes;
        return std::string();
    };
    for (const char* name : {"notes", "first name"})
        EXPECT_TRUE(field(reader, name) == field(held, name))
            << name << ": sent " << field(reader, name).size() << " bytes, the server's " << field(held, name).size();
}

TEST_F(WorkerContactBytesTest, AContactGoesBackAsTheServersBytesInNewYork)
{
    ScopedTimeZone zone{"America/New_York"};
    RunLaw(21);
}

TEST_F(WorkerContactBytesTest, AContactGoesBackAsTheServersBytesInKolkata)
{
    ScopedTimeZone zone{"Asia/Kolkata"};
    RunLaw(22);
}

}  // namespace
