// Contact: stream forms, cache row binding, renderings and clipboard data.
#include "model/Contact.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cache/NativeDB.h"
#include "cache/ScheduleServer.h"
#include "cache/commands/RowRecords.h"
#include "model/Category.h"
#include "model/DateTime.h"
#include "model/Helpers.h"
#include "model/QDStream.h"
#include "model/Quendra.h"
#include "model/RemoteServerOps.h"
#include "model/ScheduleEvent.h"
#include "model/RecordHelpers.h"
#include "model/ScheduleName.h"
#include "model/SendWhenConnected.h"
#include "model/ServiceLookup.h"
#include "model/Stamp.h"
#include "model/StreamText.h"
#include "platform/Archive.h"
#include "platform/Clipboard.h"
#include "platform/TextEncoding.h"
#include "res/StringTable.h"

namespace {

// Puts one space between the parts that have text, so "Ann", "" and "Lee" give "Ann Lee" without a
// double space. All parts empty give an empty text.
std::string Joined(std::initializer_list<const std::string*> parts)
{
    std::string text;
    for (const std::string* part : parts) {
        if (part->empty())
            continue;
        if (!text.empty())
            text += ' ';
        text += *part;
    }
    return text;
}

// Column text of width N: at most N - 1 bytes, cut on a character boundary.
template <size_t N>
void PutText(char (&column)[N], const std::string& text)
{
    CopyToBuffer(column, N, text);
}

// Counterpart of PutText. Both take the width from the array type, so a column whose size changes
// needs no change at the calls.
template <size_t N>
std::string GetText(const char (&column)[N])
{
    return TextOfBuffer(column, N);
}

// What a column of width N keeps of a text (PutText, then GetText).
std::string CutToColumn(const std::string& text, size_t width)
{
    // Uses the same two calls as PutText and GetText, so the result is byte for byte what a store
    // followed by a load gives back. The comparisons in SentBeyondRow and KeptAsSent depend on
    // that.
    std::vector<char> column(width);
    CopyToBuffer(column.data(), width, text);
    return TextOfBuffer(column.data(), width);
}

// Each text of the stream form with the width of its column.
struct RowText {
    // Also the key under which a whole text is kept beside the row. A part stored under an old
    // name is no longer matched once the name here changes.
    const char* name;
    std::string CContact::*field;
    // Counts the terminating zero: a width of 4 holds 3 bytes of text.
    size_t width;
};
// Takes the width from the row's column of the same name, so the member of CContact and the column
// of CONTACTSBASE must be spelled alike.
#define QUENDRA_ROW_TEXT(name, field) RowText{name, &CContact::field, sizeof(CONTACTSBASE::field)}
// A text missing from this table is cut to its column without its whole form being kept. UniqueID
// and MyPassword are left out because ReadEx refuses them when they are too long instead of
// keeping them cut.
const RowText kRowTexts[] = {
    QUENDRA_ROW_TEXT("First Name", FirstName),
    QUENDRA_ROW_TEXT("Middle Initial", MiddleInitial),
    QUENDRA_ROW_TEXT("Last Name", LastName),
    QUENDRA_ROW_TEXT("Salutation", Salutation),
    QUENDRA_ROW_TEXT("Title", Title),
    QUENDRA_ROW_TEXT("Company", CompanyName),
    QUENDRA_ROW_TEXT("Address", Address1),
    QUENDRA_ROW_TEXT("Address 2", Address2),
    QUENDRA_ROW_TEXT("City", City),
    QUENDRA_ROW_TEXT("State", State),
    QUENDRA_ROW_TEXT("Zip", Zipcode),
    QUENDRA_ROW_TEXT("Country", Country),
    QUENDRA_ROW_TEXT("Alt. First Name", FirstNameShip),
    QUENDRA_ROW_TEXT("Alt. Middle Initial", MiddleInitialShip),
    QUENDRA_ROW_TEXT("Alt. Last Name", LastNameShip),
    QUENDRA_ROW_TEXT("Alt. Salutation", SalutationShip),
    QUENDRA_ROW_TEXT("Alt. Company", CompanyNameShip),
    QUENDRA_ROW_TEXT("Alt. Address", Address1Ship),
    QUENDRA_ROW_TEXT("Alt. Address 2", Address2Ship),
    QUENDRA_ROW_TEXT("Alt. City", CityShip),
    QUENDRA_ROW_TEXT("Alt. State", StateShip),
    QUENDRA_ROW_TEXT("Alt. Zip", ZipcodeShip),
    QUENDRA_ROW_TEXT("Alt. Country", CountryShip),
    QUENDRA_ROW_TEXT("Business Ph", BusinessPh),
    QUENDRA_ROW_TEXT("Home Ph", HomePh),
    QUENDRA_ROW_TEXT("Fax", Fax),
    QUENDRA_ROW_TEXT("Mobile Ph", MobilePh),
    QUENDRA_ROW_TEXT("Email", Email),
    QUENDRA_ROW_TEXT("Status", Status),
    QUENDRA_ROW_TEXT("Notes", Notes),
    QUENDRA_ROW_TEXT("Web", Web),
    QUENDRA_ROW_TEXT("Info", Info),
    QUENDRA_ROW_TEXT("Number", ContactNumber),
    QUENDRA_ROW_TEXT("Custom1", Custom1),
    QUENDRA_ROW_TEXT("Custom2", Custom2),
    QUENDRA_ROW_TEXT("Custom3", Custom3),
    QUENDRA_ROW_TEXT("Custom4", Custom4),
    QUENDRA_ROW_TEXT("Custom5", Custom5),
    QUENDRA_ROW_TEXT("Custom6", Custom6),
    QUENDRA_ROW_TEXT("Custom7", Custom7),
    QUENDRA_ROW_TEXT("Custom8", Custom8),
    QUENDRA_ROW_TEXT("Custom9", Custom9),
    QUENDRA_ROW_TEXT("Custom10", Custom10),
};
#undef QUENDRA_ROW_TEXT

// "City, State Zip": one separator between the parts shown, so that a city
// never runs into its zip code when the state is empty.
std::string CityStateZip(const std::string& city, const std::string& state, const std::string& zipcode)
{
    // City "A", state "B" and zip "1" give "A, B 1"; without the state "A 1"; the zip alone gives
    // "1". All empty gives an empty text, which GetSummaryText relies on to leave the line out.
    std::string text = city;
    if (!state.empty()) {
        if (!text.empty())
            text += ", ";
        text += state;
    }
    if (!zipcode.empty()) {
        if (!text.empty())
            text += ' ';
        text += zipcode;
    }
    return text;
}

// Turns a missing name into an exception. WriteEx and ToContactRow call it before anything else,
// so a contact without one of its names fails before a byte is written or the row is touched.
CScheduleName& Required(CScheduleName* name, const char* which)
{
    if (name == nullptr)
        throw std::logic_error(std::string("contact has no ") + which + " name");
    return *name;
}

}  // namespace

// One reading of the clock serves all four times, so a new contact has equal ones. No creator,
// owner or modifier is set here; until all three are there, WriteEx and ToContactRow throw.
CContact::CContact()
{
    const int64_t now = CDateTime().value;
    ContactDate = now;
    CreatedOn = now;
    LastModified = now;
    OwnerChangedOn = now;
    UniqueID = GenerateUniqueID();
}

// Skips the clock and the new unique id, which FromContactRowFields would overwrite anyway.
CContact::CContact(ForLoading) {}

CContact::~CContact() = default;

void CContact::SetCreator(CScheduleName* name)
{
    // The assignment adds a reference of its own, so the caller keeps the one it has. The same
    // holds for the owner and the modifier below.
    m_creator = name;
}

void CContact::SetOwner(CScheduleName* name)
{
    m_owner = name;
}

void CContact::SetModifier(CScheduleName* name)
{
    m_modifier = name;
}

// ---------------------------------------------------------------- stream

void CContact::ReadEx(IQDStream& stream, bool outsideInput)
{
    // The format tag, read past without a check. FromClipboardData reads here what WriteEx wrote,
    // so the order of the fields in the two methods must stay the same.
    stream.ReadLong();
    Version = stream.ReadLong();
    Revision = stream.ReadLong();

    // The texts may be longer than their columns here. ToContactRow cuts them and, for a contact
    // read from the stream, keeps the whole text beside the row.
    for (std::string* text : {&FirstName, &MiddleInitial, &LastName, &Salutation, &Title, &CompanyName, &Address1,
                              &Address2, &City, &State, &Zipcode, &Country, &FirstNameShip, &MiddleInitialShip,
                              &LastNameShip, &SalutationShip, &CompanyNameShip, &Address1Ship, &Address2Ship,
                              &CityShip, &StateShip, &ZipcodeShip, &CountryShip, &BusinessPh, &HomePh, &Fax,
                              &MobilePh, &Email, &Status})
        *text = ReadStreamText(stream, kWholeStreamText);

    // Dropped first, since WriteEx falls back to it: a category left from an earlier read would
    // otherwise be sent with a contact that came without one.
    ReceivedCategory.Reset();
    if (stream.ReadBool()) {
        TAutoPtr<CCategory> category;
        category.Reset(new CCategory());
        category->Read(stream);
        int32_t id = 0;
        // The stream names the category by the server's id, while CategoryID is the cache's own.
        // It becomes 0 when the cache has no such category for the current server; the received
        // one is then what WriteEx sends back.
        CategoryID = TheScheduleServer().GetCategoryIDByUniqueIDAndServer(category->GetUniqueID(),
                                                                     TheQuendraApp().GetServerName(), id)
                         ? id
                         : 0;
        ReceivedCategory = std::move(category);
    } else {
        CategoryID = 0;
    }

    // The instant is held to the calendar years before it is remembered, so the value sent back
    // later is the held one. The member keeps it beside the local time, and InstantOf returns it
    // while ContactDate is unchanged.
    ContactDate = m_dateRead.Read(HoldToCalendarYears(stream.ReadLongLong()));
    Notes = ReadStreamText(stream, kWholeStreamText);
    Private = stream.ReadBool();
    for (std::string* text : {&Web, &Info, &ContactNumber, &Custom1, &Custom2, &Custom3, &Custom4, &Custom5,
                              &Custom6, &Custom7, &Custom8, &Custom9, &Custom10})
        *text = ReadStreamText(stream, kWholeStreamText);

    // A negative count has to be refused before the cast below, which would turn it into a huge
    // unsigned number. The product is taken in 64 bits, so even the largest count cannot overflow;
    // 1000 entries ask for 4000 bytes before the loop starts.
    const int32_t count = stream.ReadLong();
    if (count < 0)
        throw ArchiveError(ArchiveError::badLength, "negative linked event count");
    // Each entry takes at least its 4-byte length.
    stream.Require(uint64_t(count) * 4);
    LinkedEventIDs.clear();
    // Filled aside and moved into the member after the loop, so that a stream that ends in the
    // middle leaves the earlier list in place.
    std::vector<std::string> unheld;
    // What cannot be held is refused once the whole contact is read, so that
    // a batch of them reads on past it.
    const char* refused = nullptr;
    // Owns the text that refused points to when a name is turned down, so it has to live until the
    // throw at the end. A later refusal replaces an earlier one: the exception tells of the last.
    std::string refusedName;
    for (int32_t i = 0; i < count; ++i) {
        const std::string bytes = ReadStreamBytes(stream, kWholeStreamText);
        // Measured on the bytes as sent, before conversion. The entry is already consumed, so
        // leaving it out keeps the stream in step with the next one.
        if (bytes.size() > kMaxUniqueID) {
            refused = "linked event id too long";
            continue;
        }
        const std::string uniqueID = TextFromOutside(bytes);
        TAutoPtr<CScheduleEvent> event;
        event.Reset(TheScheduleServer().GetEventByUniqueID(uniqueID));
        // An event the cache holds is linked by its local id. Any other is remembered by its
        // unique id, so that the link can still go back to the server.
        if (event.get() != nullptr) {
            LinkedEventIDs.Add(event->GetID());
        } else {
            UnresolvedLinkedEvents.push_back(uniqueID);
            unheld.push_back(uniqueID);
        }
    }
    // Set even when the list is empty. That it is set marks the contact as a server's copy:
    // ToContactRow then fills Kept, and SentBeyondRow asks the object itself instead of the cache.
    UnheldLinkedEvents = std::move(unheld);

    CreatedOn = m_createdRead.Read(HoldToCalendarYears(stream.ReadLongLong()));
    LastModified = m_modifiedRead.Read(HoldToCalendarYears(stream.ReadLongLong()));
    OwnerChangedOn = m_ownerChangedRead.Read(HoldToCalendarYears(stream.ReadLongLong()));
    // Refused when too long: a fresh id would detach the contact from the
    // server's copy.
    const std::string uniqueID = ReadStreamBytes(stream, kWholeStreamText);
    if (uniqueID.size() > kMaxUniqueID)
        refused = "unique id too long";
    UniqueID = TextFromOutside(uniqueID);

    // The order of the pairs is the order of the names in the stream.
    for (const auto& [held, role] : {std::pair{&m_creator, "creator's"}, std::pair{&m_owner, "owner's"},
                                     std::pair{&m_modifier, "last modifier's"}}) {
        // A refused name is noted and reading goes on with the next, which relies on ReadName
        // having consumed the whole name before it throws CRefusedObject. Other exceptions, such
        // as short input, leave at once.
        try {
            ReadName(stream, *held, !outsideInput);
        } catch (const CRefusedObject& error) {
            refusedName = std::string(role) + " name: " + error.what();
            refused = refusedName.c_str();
        }
    }

    Reconciled = stream.ReadShort();
    // Refused when longer than the cache keeps: the contact sent back would
    // carry it cut.
    const std::string password = ReadStreamBytes(stream, kWholeStreamText);
    // Tested on the sent bytes, like the unique id.
    if (password.size() > kMaxPasswordBytes)
        refused = "password too long";
    MyPassword = TextFromOutside(password);
    EnableLogin = stream.ReadBool();
    // Thrown after the last field is consumed, which leaves the stream at the start of the next
    // object. The fields are filled by then, so the caller must drop the contact itself, as
    // FromClipboardData does.
    if (refused != nullptr)
        throw CRefusedObject(refused);
}

void CContact::WriteEx(IQDStream& stream, int32_t mode) const
{
    // Checked before the first byte, so that a missing name leaves the stream untouched.
    CScheduleName& creator = Required(m_creator.get(), "creator");
    CScheduleName& owner = Required(m_owner.get(), "owner");
    CScheduleName& modifier = Required(m_modifier.get(), "modifier");

    // What the server sent that the rows keep cut or not at all goes back as
    // it came (SentBeyondRow).
    std::vector<std::string> unheld;
    // Both kinds of part come in one list. A part named kKeptLink is an event's unique id, any
    // other the whole form of the text with that name.
    std::unordered_map<std::string, std::string> wholeTexts;  // by text name
    for (KeptPart& part : SentBeyondRow()) {
        if (part.Part == kKeptLink)
            unheld.push_back(std::move(part.Bytes));
        else
            wholeTexts[part.Part] = std::move(part.Bytes);
    }
    // Gives the text to send for a field: its kept whole form if there is one, else the field as
    // it stands. The field is recognized by its address, so the argument must be a member of this
    // contact; a copy would match no row and go out as it is.
    const auto sent = [&](const std::string& text) -> const std::string& {
        if (wholeTexts.empty())
            return text;
        for (const RowText& row : kRowTexts) {
            if (&(this->*row.field) != &text)
                continue;
            const auto whole = wholeTexts.find(row.name);
            return whole != wholeTexts.end() ? whole->second : text;
        }
        return text;
    };

    stream.WriteLong(kFormatTag);
    stream.WriteLong(kFormatVersion);
    stream.WriteLong(Revision);

    for (const std::string* text : {&FirstName, &MiddleInitial, &LastName, &Salutation, &Title, &CompanyName,
                                    &Address1, &Address2, &City, &State, &Zipcode, &Country, &FirstNameShip,
                                    &MiddleInitialShip, &LastNameShip, &SalutationShip, &CompanyNameShip,
                                    &Address1Ship, &Address2Ship, &CityShip, &StateShip, &ZipcodeShip,
                                    &CountryShip, &BusinessPh, &HomePh, &Fax, &MobilePh, &Email, &Status})
        WriteStreamText(stream, sent(*text));

    // The cache's category is used first, since it may be newer than the one received. The
    // received one steps in when CategoryID is 0 or the cache has lost the row. An id with neither
    // behind it throws instead of telling the server that there is no category.
    TAutoPtr<CCategory> category;
    if (CategoryID != 0) {
        category.Reset(TheScheduleServer().GetCategory(CategoryID));
        if (category.get() == nullptr && ReceivedCategory.get() == nullptr)
            throw std::runtime_error("category not found");
    }
    if (category.get() == nullptr)
        category = ReceivedCategory;
    stream.WriteBool(category.get() != nullptr);
    if (category.get() != nullptr)
        category->Write(stream);

    // Sends the instant that was read while the local time is unchanged; converting the local time
    // again could pick the other instant in an hour the clock repeats.
    stream.WriteLongLong(m_dateRead.InstantOf(ContactDate));
    WriteStreamText(stream, sent(Notes));
    stream.WriteBool(Private);
    for (const std::string* text : {&Web, &Info, &ContactNumber, &Custom1, &Custom2, &Custom3, &Custom4,
                                    &Custom5, &Custom6, &Custom7, &Custom8, &Custom9, &Custom10})
        WriteStreamText(stream, sent(*text));

    // The count goes out before the entries and must equal the number of texts that follow. That
    // is why an event that cannot be found throws below instead of being skipped.
    stream.WriteLong(static_cast<int32_t>(LinkedEventIDs.GetCount() + unheld.size()));
    for (int32_t id : LinkedEventIDs) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(TheScheduleServer().GetEvent(id));
        if (event.get() == nullptr)
            throw std::runtime_error("linked event not found");
        WriteStreamText(stream, event->GetInfo().GetUniqueID());
    }
    for (const std::string& uniqueID : unheld)
        WriteStreamText(stream, uniqueID);

    stream.WriteLongLong(m_createdRead.InstantOf(CreatedOn));
    stream.WriteLongLong(m_modifiedRead.InstantOf(LastModified));
    stream.WriteLongLong(m_ownerChangedRead.InstantOf(OwnerChangedOn));
    WriteStreamText(stream, TruncateText(UniqueID, kMaxUniqueID));

    // Mode 1 is the clipboard's form, with the names written long. Every other mode writes them
    // short.
    const int32_t nameMode = mode == 1 ? CScheduleName::longForm : CScheduleName::shortForm;
    creator.WriteEx(stream, nameMode);
    owner.WriteEx(stream, nameMode);
    modifier.WriteEx(stream, nameMode);

    stream.WriteShort(Reconciled);
    // Clipboard data can be read by any program: the password stays behind.
    WriteStreamText(stream, mode == 1 ? std::string() : MyPassword);
    stream.WriteBool(EnableLogin);
}

std::vector<KeptPart> CContact::SentBeyondRow() const
{
    // A text as the server's whole text while nobody changed what the row
    // keeps of it, and links to events the cache does not hold.
    std::vector<std::string> keptLinks;
    std::unordered_map<std::string, std::string> wholeTexts;  // by text name
    // A contact read from the stream still has its whole texts in its fields, so only its links
    // are taken here. Otherwise the parts stored with the row are asked for; a contact with id 0
    // and no list has none.
    if (UnheldLinkedEvents) {
        keptLinks = *UnheldLinkedEvents;
    } else if (GetID() != 0) {
        for (KeptPart& part : TheScheduleServer().GetKeptParts(kKeptOfContact, GetID())) {
            if (part.Part == kKeptLink)
                keptLinks.push_back(std::move(part.Bytes));
            else
                wholeTexts[part.Part] = std::move(part.Bytes);
        }
    }
    std::vector<KeptPart> parts;
    for (const RowText& row : kRowTexts) {
        const auto whole = wholeTexts.find(row.name);
        // With a column of width 4, a kept "ABCDE" is cut to "ABC". While the field reads "ABC"
        // the whole text is returned; once it is edited to "ABD" the kept text no longer belongs
        // to it and is dropped.
        if (whole != wholeTexts.end() && CutToColumn(whole->second, row.width) == this->*row.field)
            parts.push_back(KeptPart{row.name, std::move(whole->second)});
    }
    // A kept link the cache holds by now is among the contact's own, or was
    // unlinked here. One longer than a server may send came from another
    // build or a damaged file: sent, it would make the whole form unreadable.
    std::vector<std::string> unheld;
    // The length is taken in the form the id is sent in, because the limit counts those bytes. The
    // last test drops an id kept twice.
    for (std::string& uniqueID : keptLinks)
        if (TextForOutside(uniqueID).size() <= kMaxUniqueID &&
            TheScheduleServer().GetEventIDByUniqueID(uniqueID) == 0 &&
            std::find(unheld.begin(), unheld.end(), uniqueID) == unheld.end())
            unheld.push_back(std::move(uniqueID));
    for (std::string& uniqueID : unheld)
        parts.push_back(KeptPart{kKeptLink, std::move(uniqueID)});
    return parts;
}

std::vector<KeptPart> CContact::KeptAsSent() const
{
    // What a store of the sent copy, read back, would keep beside its row.
    std::vector<KeptPart> sent = SentBeyondRow();
    // Foretells what ToContactRow would keep if the form just sent came back and was stored: the
    // links first, then each text that its column would cut.
    std::vector<KeptPart> parts;
    for (const KeptPart& part : sent)
        if (part.Part == kKeptLink)
            parts.push_back(part);
    for (const RowText& text : kRowTexts) {
        // What was sent for a field is its kept whole text, or else the field itself, the same
        // choice WriteEx makes.
        const auto whole = std::find_if(sent.begin(), sent.end(),
                                        [&](const KeptPart& part) { return part.Part == text.name; });
        const std::string& held = whole != sent.end() ? whole->Bytes : this->*text.field;
        // A column of width 4 is full at 3 bytes, so a text is cut from 4 bytes on. The size test
        // comes first and spares shorter texts the temporary buffer of CutToColumn.
        if (held.size() >= text.width && CutToColumn(held, text.width) != held)
            parts.push_back(KeptPart{text.name, held});
    }
    return parts;
}

// ---------------------------------------------------------------- cache row

void CContact::ToContactRow(ContactRow& row) const
{
    const CScheduleName& creator = Required(m_creator.get(), "creator");
    const CScheduleName& owner = Required(m_owner.get(), "owner");
    const CScheduleName& modifier = Required(m_modifier.get(), "modifier");

    // Clears the plain columns alone: the list of links and the kept parts are objects that a
    // memset over the whole row would destroy. The zeros also serve as the empty password, since
    // that column is written just when there is one.
    std::memset(static_cast<CONTACTSBASE*>(&row), 0, sizeof(CONTACTSBASE));
    row.LinkedEvents.clear();

    row.ContactID = GetID();
    PutText(row.Salutation, Salutation);
    PutText(row.FirstName, FirstName);
    PutText(row.MiddleInitial, MiddleInitial);
    PutText(row.LastName, LastName);
    PutText(row.Title, Title);
    PutText(row.CompanyName, CompanyName);
    PutText(row.Address1, Address1);
    PutText(row.Address2, Address2);
    PutText(row.City, City);
    PutText(row.State, State);
    PutText(row.Country, Country);
    PutText(row.Zipcode, Zipcode);
    PutText(row.SalutationShip, SalutationShip);
    PutText(row.FirstNameShip, FirstNameShip);
    PutText(row.MiddleInitialShip, MiddleInitialShip);
    PutText(row.LastNameShip, LastNameShip);
    PutText(row.CompanyNameShip, CompanyNameShip);
    PutText(row.Address1Ship, Address1Ship);
    PutText(row.Address2Ship, Address2Ship);
    PutText(row.CityShip, CityShip);
    PutText(row.StateShip, StateShip);
    PutText(row.CountryShip, CountryShip);
    PutText(row.ZipcodeShip, ZipcodeShip);
    PutText(row.BusinessPh, BusinessPh);
    PutText(row.HomePh, HomePh);
    PutText(row.Fax, Fax);
    PutText(row.MobilePh, MobilePh);
    PutText(row.Email, Email);
    PutText(row.Status, Status);
    row.CategoryID = CategoryID;
    // The columns for times hold UTC instants as doubles, not the local seconds of the fields.
    row.ContactDate = static_cast<double>(m_dateRead.InstantOf(ContactDate));
    PutText(row.Notes, Notes);
    row.Private = Private ? 1 : 0;
    PutText(row.Web, Web);
    PutText(row.Info, Info);
    PutText(row.ContactNumber, ContactNumber);
    PutText(row.Custom1, Custom1);
    PutText(row.Custom2, Custom2);
    PutText(row.Custom3, Custom3);
    PutText(row.Custom4, Custom4);
    PutText(row.Custom5, Custom5);
    PutText(row.Custom6, Custom6);
    PutText(row.Custom7, Custom7);
    PutText(row.Custom8, Custom8);
    PutText(row.Custom9, Custom9);
    PutText(row.Custom10, Custom10);
    // The creator's id goes into the column ResourceID; FromContactRow passes it back as the
    // creator.
    row.ResourceID = creator.GetID();
    row.CreatedOn = static_cast<double>(m_createdRead.InstantOf(CreatedOn));
    row.LastModified = static_cast<double>(m_modifiedRead.InstantOf(LastModified));
    PutText(row.UniqueID, UniqueID);
    row.Reconciled = Reconciled;
    row.Revision = Revision;
    row.Marked = Marked ? 1 : 0;
    row.OwnerID = owner.GetID();
    row.ModifierID = modifier.GetID();
    row.OwnerChangedOn = static_cast<double>(m_ownerChangedRead.InstantOf(OwnerChangedOn));
    // Scrambled in the bytes it is sent in, as other clients keep it.
    if (!MyPassword.empty())
        PutText(row.MyPassword, TheQuendraApp().ScrambleText(TextForOutside(MyPassword)));
    row.EnableLogin = EnableLogin ? 1 : 0;

    // The file keeps one row per linked event; another client's contact may
    // name one twice.
    row.LinkedEvents.reserve(LinkedEventIDs.size());
    // Keeps the first of each id in its order: links 7, 9, 7 give rows for 7 and 9.
    std::unordered_set<int32_t> linked;
    for (int32_t eventID : LinkedEventIDs) {
        if (linked.insert(eventID).second)
            row.LinkedEvents.push_back(LINKEDEVENTSBASE{GetID(), eventID});
    }

    // A server's copy keeps beside the row what the row cannot hold.
    row.Kept.reset();
    // An absent Kept and an empty one differ. A contact loaded from the cache leaves it absent,
    // having no news of what the server sent; a server's copy with nothing to keep sets it empty.
    if (UnheldLinkedEvents) {
        row.Kept.emplace();
        for (const std::string& uniqueID : *UnheldLinkedEvents)
            row.Kept->push_back(KeptPart{kKeptLink, uniqueID});
        for (const RowText& text : kRowTexts) {
            const std::string& held = this->*text.field;
            if (held.size() >= text.width && CutToColumn(held, text.width) != held)
                row.Kept->push_back(KeptPart{text.name, held});
        }
    }
}

std::vector<std::string> CContact::TextsLongerThanRow() const
{
    std::vector<std::string> names;
    for (const RowText& text : kRowTexts) {
        const std::string& held = this->*text.field;
        // No character takes fewer outside bytes than it takes here.
        if (held.size() < text.width)
            continue;
        const std::string bytes = TextForOutside(held);
        // Without a zero byte find returns the largest size value, so min picks the full length.
        // With one, the text counts up to there, where a column's text would end. At width 4, 3
        // bytes fit and 4 are reported.
        if (std::min(bytes.find('\0'), bytes.size()) >= text.width)
            names.emplace_back(text.name);
    }
    return names;
}

void CContact::FromContactRow(const ContactRow& row)
{
    // The split lets a caller fill the fields alone and look the names up afterwards. Until
    // ResolveNames has run, the names are those the contact held before.
    FromContactRowFields(row);
    ResolveNames(row.ResourceID, row.OwnerID, row.ModifierID);
}

void CContact::FromContactRowFields(const ContactRow& row)
{
    // Mirrors ToContactRow, so a new column has to be added to both. UnheldLinkedEvents is left as
    // it is: for a contact loaded into a new object SentBeyondRow then reads the kept parts from
    // the cache.
    Salutation = GetText(row.Salutation);
    FirstName = GetText(row.FirstName);
    MiddleInitial = GetText(row.MiddleInitial);
    LastName = GetText(row.LastName);
    Title = GetText(row.Title);
    CompanyName = GetText(row.CompanyName);
    Address1 = GetText(row.Address1);
    Address2 = GetText(row.Address2);
    City = GetText(row.City);
    State = GetText(row.State);
    Country = GetText(row.Country);
    Zipcode = GetText(row.Zipcode);
    SalutationShip = GetText(row.SalutationShip);
    FirstNameShip = GetText(row.FirstNameShip);
    MiddleInitialShip = GetText(row.MiddleInitialShip);
    LastNameShip = GetText(row.LastNameShip);
    CompanyNameShip = GetText(row.CompanyNameShip);
    Address1Ship = GetText(row.Address1Ship);
    Address2Ship = GetText(row.Address2Ship);
    CityShip = GetText(row.CityShip);
    StateShip = GetText(row.StateShip);
    CountryShip = GetText(row.CountryShip);
    ZipcodeShip = GetText(row.ZipcodeShip);
    BusinessPh = GetText(row.BusinessPh);
    HomePh = GetText(row.HomePh);
    Fax = GetText(row.Fax);
    MobilePh = GetText(row.MobilePh);
    Email = GetText(row.Email);
    Status = GetText(row.Status);
    CategoryID = row.CategoryID;
    // Remembers the row's instant as ReadEx does the stream's, so that storing an unchanged
    // contact writes back the same number.
    ContactDate = m_dateRead.Read(RowInstant(row.ContactDate));
    Notes = GetText(row.Notes);
    Private = row.Private != 0;
    Web = GetText(row.Web);
    Info = GetText(row.Info);
    ContactNumber = GetText(row.ContactNumber);
    Custom1 = GetText(row.Custom1);
    Custom2 = GetText(row.Custom2);
    Custom3 = GetText(row.Custom3);
    Custom4 = GetText(row.Custom4);
    Custom5 = GetText(row.Custom5);
    Custom6 = GetText(row.Custom6);
    Custom7 = GetText(row.Custom7);
    Custom8 = GetText(row.Custom8);
    Custom9 = GetText(row.Custom9);
    Custom10 = GetText(row.Custom10);
    CreatedOn = m_createdRead.Read(RowInstant(row.CreatedOn));
    LastModified = m_modifiedRead.Read(RowInstant(row.LastModified));
    UniqueID = GetText(row.UniqueID);
    Reconciled = row.Reconciled;
    Revision = row.Revision;
    Marked = row.Marked != 0;
    OwnerChangedOn = m_ownerChangedRead.Read(RowInstant(row.OwnerChangedOn));
    // Undoes the steps of ToContactRow in reverse: unscrambled first, then converted from the
    // outside bytes. An empty column means no password and is not unscrambled.
    const std::string scrambled = GetText(row.MyPassword);
    MyPassword = scrambled.empty() ? std::string() : TextFromOutside(TheQuendraApp().UnscrambleText(scrambled));
    EnableLogin = row.EnableLogin != 0;

    LinkedEventIDs.clear();
    for (const LINKEDEVENTSBASE& link : row.LinkedEvents)
        LinkedEventIDs.Add(link.EventID);
}

void CContact::ResolveNames(int32_t creatorID, int32_t ownerID, int32_t modifierID)
{
    ResolveName(m_creator, creatorID);
    ResolveName(m_owner, ownerID);
    ResolveName(m_modifier, modifierID);
}

void CContact::AddToDB(INativeDB& db)
{
    // On the heap because the row is about 100 KB of fixed buffers, a heavy load for the stack.
    auto row = std::make_unique<ContactRow>();
    ToContactRow(*row);
    db.InsertContact(*row);
    // Taken from the row after the insert, and before the notice, whose listeners may ask for the
    // id.
    SetID(row->ContactID);
    // The whole row is inserted in every mode; the mode decides here just whether listeners hear
    // of it.
    if (UpdateMode == UM_Full)
        Notify(NK_Added);
}

void CContact::UpdateInDB(INativeDB& db)
{
    // UpdateMode chooses how much is written. The modes for a single column leave the others
    // alone, so an edit stored meanwhile through another object is not overwritten with this one's
    // older fields. An unlisted mode writes nothing.
    switch (UpdateMode) {
    case UM_Full:
    case UM_FullQuiet: {
        auto row = std::make_unique<ContactRow>();
        ToContactRow(*row);
        db.UpdateContact(*row);
        if (UpdateMode == UM_Full)
            Notify(NK_Changed);
        break;
    }
    case UM_Reconciled:
        db.SetContactReconciled(GetID(), Reconciled);
        break;
    // The one single-column mode that notifies; the other two store their value silently.
    case UM_Marked:
        db.SetContactMarked(GetID(), Marked ? 1 : 0);
        Notify(NK_Changed);
        break;
    case UM_Revision:
        db.SetContactRevision(GetID(), Revision);
        break;
    default:
        break;
    }
}

void CContact::DeleteFromDB(INativeDB& db)
{
    db.DeleteContact(GetID());
    // The object keeps its id, so listeners can still tell which contact has gone.
    Notify(NK_Deleted);
}

void CContact::LoadFromDB(INativeDB& db)
{
    // Not zeroed first: the store fills every column (about 100 KB of fixed
    // buffers, which loading many contacts would otherwise clear each time).
    std::unique_ptr<ContactRow> row(new ContactRow);
    // The row holds undefined bytes until the store has filled it, so a missing contact must throw
    // before anything is copied from it. The fields then stay as they were.
    if (!db.GetContact(GetID(), *row))
        throw INativeDB::Cdb_error();
    FromContactRow(*row);
    Notify(NK_Loaded);
}

// ---------------------------------------------------------------- other operations

void CContact::ResetTimes()
{
    // ContactDate is left alone: it belongs to the contact's content, not to its record keeping.
    const int64_t now = CDateTime().value;
    CreatedOn = now;
    LastModified = now;
    OwnerChangedOn = now;
}

void CContact::StampModified()
{
    LastModified = CDateTime().value;
    // Reset takes over the reference that comes with the name, where an assignment would add a
    // second one that nobody releases. Without a current person the former modifier stays, though
    // the time is already new.
    CScheduleName* name = CurrentPersonName(TheQuendraApp());
    if (name != nullptr)
        m_modifier.Reset(name);
}

void CContact::SetLinkedEvents(const CIDList& ids)
{
    // ids may be LinkedEventIDs itself: copy before emptying.
    CIDList copy(ids);
    LinkedEventIDs = std::move(copy);
}

void CContact::SendPendingChange()
{
    CQuendra& app = TheQuendraApp();
    // A contact is on its owner's server, which need not be the identity's
    // now: a change made there waits for that server, and goes nowhere else.
    const std::string ownerServer = m_owner ? m_owner->GetUser().GetServer() : std::string();
    // An owner without a server, or no owner at all, falls back to the identity's server.
    const std::string serverName = ownerServer.empty() ? app.GetServerName() : ownerServer;
    SendWhenConnected(app, serverName, [this](IRemoteServer& server) {
        // Create and update pass the whole contact, so its names and linked events must be there
        // to be written. Delete needs just the unique id. Values not listed send nothing.
        switch (Reconciled) {
        case 3: server.SendCreateContact(*this); break;
        case 1:
        case 6: server.SendUpdateContact(*this); break;
        case 2:
        case 4: server.SendDeleteContact(UniqueID); break;
        default: break;
        }
    });
}

CContact* CContact::FromClipboardData(const IDataObject& data)
{
    // Returns null when the data lacks the contact format. Otherwise the caller receives the new
    // contact with its one reference and has to release it.
    std::vector<uint8_t> bytes;
    if (!data.GetData(kContactClipFormat, bytes))
        return nullptr;
    MemoryArchive archive(std::move(bytes));
    CQDStream stream(&archive);
    CContact* contact = new CContact();
    try {
        contact->ReadEx(stream, true);
    } catch (...) {
        // The contact may be half read or refused as a whole; its reference is dropped before the
        // exception goes on to the caller.
        contact->Release();
        throw;
    }
    // Has to follow the read, which sets the unique id and the times of the copied contact. With
    // them the paste would pass for the original instead of being a contact of its own.
    contact->ClearID();
    contact->UniqueID = GenerateUniqueID();
    contact->ResetTimes();
    return contact;
}

std::unique_ptr<COleDataSource> CContact::CreateDataSource(bool addressOnly) const
{
    auto source = std::make_unique<COleDataSource>();
    // The two texts are offered in either case; with addressOnly they are all there is, and the
    // contact cannot be pasted as an object.
    source->SetText(kDisplayTextClipFormat, "Quendra for Windows contact.\r\nContact name: " + GetFullName() +
                                                ", Owned by: " + GetOwnerName() + "\r\n");
    source->SetText(kTextClipFormat, addressOnly ? GetMailingLabel() : FormatAsText());
    if (!addressOnly) {
        MemoryArchive contactBytes;
        CQDStream contactStream(&contactBytes);
        // Mode 1 leaves the password out and writes the long names. It throws like any write when
        // a name, the category or a linked event is missing.
        WriteEx(contactStream, 1);
        source->SetData(kContactClipFormat, contactBytes.Detach());

        MemoryArchive linkBytes;
        CQDStream linkStream(&linkBytes);
        // The link is the local id alone, a number that another cache may have given to a
        // different contact; the link source format goes along with it.
        linkStream.WriteLong(GetID());
        source->SetData(kContactLinkClipFormat, linkBytes.Detach());
        source->SetData(kContactLinkSourceClipFormat, ThisProgramsLinkSource());
    }
    return source;
}

// ---------------------------------------------------------------- renderings

std::string CContact::GetFullName() const
{
    return Joined({&FirstName, &MiddleInitial, &LastName});
}

std::string CContact::GetNameWithSalutation() const
{
    return Joined({&Salutation, &FirstName, &MiddleInitial, &LastName});
}

std::string CContact::GetAddressLine() const
{
    return Joined({&Address1, &Address2});
}

std::string CContact::GetMailingLabel() const
{
    // The lines for name, company and first address stay even when empty, so the label keeps its
    // shape; the second address line is the one left out. GetSummaryText, in contrast, drops each
    // empty line.
    std::string text = GetNameWithSalutation() + "\r\n" + CompanyName + "\r\n" + Address1 + "\r\n" + Address2;
    if (!Address2.empty())
        text += "\r\n";
    text += CityStateZip(City, State, Zipcode) + "\r\n" + Country + "\r\n";
    return text;
}

std::string CContact::GetCategoryText() const
{
    // An id whose category the cache no longer holds reads the same as no category.
    if (CategoryID != 0) {
        TAutoPtr<CCategory> category;
        category.Reset(TheScheduleServer().GetCategory(CategoryID));
        if (category.get() != nullptr)
            return category->GetCategoryName();
    }
    return LoadStringResource(kNoneItemText);
}

bool CContact::IsNoDate(int64_t contactDate)
{
    return IsNoStamp(contactDate);
}

std::string CContact::GetDateText() const
{
    if (IsNoDate(ContactDate))
        return {};
    return CDateTime(ContactDate).FormatLongDate();
}

std::string CContact::GetPrivateText() const
{
    return Private ? "Yes" : "No";
}

std::string CContact::GetCreatorName() const
{
    return UserNameOf(m_creator.get());
}

std::string CContact::GetOwnerName() const
{
    return UserNameOf(m_owner.get());
}

std::string CContact::GetLinkedEventsText() const
{
    std::string text;
    // Counts events shown, not positions in the list: when the first link is to a deleted event,
    // the text still starts without a separator.
    bool first = true;
    for (int32_t id : LinkedEventIDs) {
        // An event deleted since the link was made is left out.
        TAutoPtr<CScheduleEvent> event;
        event.Reset(TheScheduleServer().FindEvent(id));
        if (event.get() == nullptr)
            continue;
        if (!first)
            text += "; ";
        first = false;
        text += event->GetStartTimeText() + "-" + event->GetEndTimeText() + event->GetTitleText() +
                event->GetRecurrenceText();
    }
    return text;
}

std::string CContact::GetSummaryText(bool withSalutation, bool withCountry, bool shipping) const
{
    std::string text = withSalutation ? GetNameWithSalutation() : GetFullName();
    if (!text.empty())
        text += "\r\n";
    text += CompanyName;
    if (!CompanyName.empty())
        text += "\r\n";

    // shipping switches the address alone; the name and the company above are the main ones in
    // both cases.
    const std::string& address1 = shipping ? Address1Ship : Address1;
    const std::string& address2 = shipping ? Address2Ship : Address2;
    const std::string& city = shipping ? CityShip : City;
    const std::string& state = shipping ? StateShip : State;
    const std::string& zipcode = shipping ? ZipcodeShip : Zipcode;
    const std::string& country = shipping ? CountryShip : Country;
    text += address1;
    if (!address1.empty())
        text += "\r\n";
    text += address2;
    if (!address2.empty())
        text += "\r\n";
    const std::string place = CityStateZip(city, state, zipcode);
    text += place;
    if (!place.empty())
        text += "\r\n";
    // Appended without a line break, so a text with a country does not end in one.
    if (withCountry)
        text += country;
    return text;
}

std::string CContact::FormatAsText() const
{
    std::string text = "Contact name: " + GetNameWithSalutation();
    // Puts the break before each label, so the first line needs none in front and the closing one
    // is added at the end. Empty values keep their label, which gives each contact the same lines.
    const auto line = [&text](const char* label, const std::string& value) {
        text += "\r\n";
        text += label;
        text += value;
    };
    line("Title: ", Title);
    line("Company: ", CompanyName);
    line("Address: ", GetAddressLine());
    line("City: ", City);
    line("State: ", State);
    line("Country: ", Country);
    line("Zip: ", Zipcode);
    line("Private: ", GetPrivateText());
    line("Business Ph: ", BusinessPh);
    line("Home Ph: ", HomePh);
    line("Fax: ", Fax);
    line("Mobile Ph: ", MobilePh);
    line("Email: ", Email);
    line("Status: ", Status);
    line("Category: ", GetCategoryText());
    line("Date: ", GetDateText());
    line("Notes: ", Notes);
    line("Web: ", Web);
    line("Info: ", Info);
    line("Number: ", ContactNumber);
    line("Custom1: ", Custom1);
    line("Custom2: ", Custom2);
    line("Custom3: ", Custom3);
    line("Custom4: ", Custom4);
    line("Custom5: ", Custom5);
    line("Custom6: ", Custom6);
    line("Custom7: ", Custom7);
    line("Custom8: ", Custom8);
    line("Custom9: ", Custom9);
    line("Custom10: ", Custom10);
    line("Linked Events: ", GetLinkedEventsText());
    line("Owned By: ", GetOwnerName());
    text += "\r\n";
    return text;
}

// A leading quote would make a reader of the export take the field for a quoted one, so such a
// text is really quoted; a quote further in does not matter for this. The conversion to outside
// bytes comes last, on the finished field.
std::string ContactExportField(const std::string& text)
{
    return TextForOutside(!text.empty() && text.front() == '"' ? QuoteExportField(text) : PlainExportField(text));
}

// Gives one line of tab-separated fields: 18 columns, or 31 with the details. The order must stay
// in step with whatever heads or reads these columns.
std::string CContact::GetExportLine(bool mainAndDetails) const
{
    // Quoted fields keep their line breaks; the others may not split the line.
    std::string line;
    // Adds the tab after its field, while the helper for quoted fields adds none. The tabs around
    // the notes and the last two custom fields are therefore written by hand, and the line ends
    // without an empty extra column.
    auto plain = [&line](const std::string& text) {
        line += ContactExportField(text);
        line += '\t';
    };
    plain(GetNameWithSalutation());
    for (const std::string& text : {Title, CompanyName, GetAddressLine(), City, State, Country, Zipcode,
                                    GetPrivateText(), BusinessPh, HomePh, Fax, MobilePh, Email, Status,
                                    GetCategoryText(), GetDateText()})
        plain(text);
    auto quoted = [&line](const std::string& text) { line += TextForOutside(QuoteExportField(text)); };
    quoted(Notes);
    if (mainAndDetails) {
        line += '\t';
        for (const std::string& text : {Web, Info, ContactNumber, Custom1, Custom2, Custom3, Custom4, Custom5,
                                        Custom6, Custom7, Custom8})
            plain(text);
        quoted(Custom9);
        line += '\t';
        quoted(Custom10);
    }
    line += "\r\n";
    return line;
}
