// The event as text (lists, tooltips, reminders, the clipboard) and its
// clipboard data source.
#include "model/ScheduleEvent.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "cache/ScheduleServer.h"
#include "model/Category.h"
#include "model/Contact.h"
#include "model/CustomField.h"
#include "model/ClockSpan.h"
#include "model/OccurrenceInstants.h"
#include "model/QDStream.h"
#include "model/ScheduleEventLookup.h"
#include "model/ScheduleName.h"
#include "model/ServiceLookup.h"
#include "platform/Archive.h"
#include "platform/Clipboard.h"
#include "res/StringTable.h"

namespace {

// String table ids for the labels of GetSummaryText. GetDetailText spells its labels out in the
// code instead, so a change here alters the summary alone.
constexpr uint32_t kReminderIntro = 213;
constexpr uint32_t kThisEvent = 293;
constexpr uint32_t kReminderDateLine = 214;
constexpr uint32_t kForLabel = 385;
constexpr uint32_t kCreatedByLabel = 66;
constexpr uint32_t kKeywordLabel = 92;
constexpr uint32_t kLabelLabel = 94;
constexpr uint32_t kContactsLabel = 272;
constexpr uint32_t kWebLinkLabel = 273;
constexpr uint32_t kAgendaLabel = 95;

// Contacts in states 2 and 4 are on their way out of the cache.
bool IsLiveContact(const CContact& contact)
{
    return contact.Reconciled != RS_Deleted && contact.Reconciled != RS_Removed;
}

// An empty number stays empty rather than becoming a bare "(f)" or "(h)": FormatLinkedContacts
// leaves out a field only when its text is empty.
std::string WithSuffix(const std::string& text, const char* suffix)
{
    return text.empty() ? std::string() : text + suffix;
}

std::string AddressText(const CContact& contact)
{
    // No leading separator when the street lines are empty: the field's own
    // ", " already sets it apart.
    std::string text = contact.GetAddressLine();
    // City and state each bring their comma only when filled, and the zip code follows after a
    // space. "1 Main St", "Salem", "OR" and "97301" give "1 Main St, Salem, OR 97301"; without the
    // state it is "1 Main St, Salem 97301".
    for (const std::string* part : {&contact.City, &contact.State})
        if (!part->empty())
            text += (text.empty() ? "" : ", ") + *part;
    if (!contact.Zipcode.empty())
        text += " " + contact.Zipcode;
    return text;
}

// Gives an empty text for id 0, for no current server, for a category that is not found and for a
// lookup that throws a std::exception. One category that cannot be read therefore costs one field
// and not the whole contact list.
std::string CategoryName(int32_t categoryID)
{
    if (categoryID == 0)
        return std::string();
    IScheduleServer* server = CurrentScheduleServer();
    if (server == nullptr)
        return std::string();
    try {
        TAutoPtr<CCategory> category;
        category.Reset(server->GetCategory(categoryID));
        return category != nullptr ? category->GetCategoryName() : std::string();
    } catch (const std::exception&) {
        return std::string();
    }
}

// Turns one code character into one field of the contact. Codes are case sensitive, and one that
// is not listed gives an empty text, which FormatLinkedContacts passes over like an unfilled
// field. A new code needs only a case here.
std::string ContactField(const CContact& contact, char code)
{
    switch (code) {
    case '1': return contact.Custom1;
    case '2': return contact.Custom2;
    case '3': return contact.Custom3;
    case '4': return contact.Custom4;
    case '5': return contact.Custom5;
    case '6': return contact.Custom6;
    case '7': return contact.Custom7;
    case '8': return contact.Custom8;
    case '9': return contact.Custom9;
    // A code is a single character, so the tenth custom field takes the digit left over after '1'
    // to '9'.
    case '0': return contact.Custom10;
    case 'A': return AddressText(contact);
    case 'C': return CategoryName(contact.CategoryID);
    case 'D': return contact.GetDateText();
    case 'E': return contact.Email;
    case 'F': return WithSuffix(contact.Fax, "(f)");
    case 'H': return WithSuffix(contact.HomePh, "(h)");
    case 'I': return contact.Info;
    case 'M': return WithSuffix(contact.MobilePh, "(m)");
    case 'N': return contact.GetFullName();
    case 'O': return contact.CompanyName;
    case 'P': return WithSuffix(contact.BusinessPh, "(w)");
    case 'S': return contact.Status;
    case 'T': return contact.Title;
    case 'U': return contact.ContactNumber;
    case 'W': return contact.Web;
    default: return std::string();
    }
}

// The event custom field definition of that number on the current server.
bool EventFieldName(int16_t number, std::string& name)
{
    TAutoPtr<CCustomField> field;
    field.Reset(FindCustomFieldOrNull(number, CCustomField::eventField, CurrentServerName()));
    // Without a definition the caller's name is left as it was. GetSummaryText then puts in a name
    // of its own, while GetDetailText drops the line.
    if (field == nullptr)
        return false;
    name = field->GetFieldName();
    return true;
}

// With the limits off the stored number is ignored, not shown: a minimum of 5 kept in the event
// still reads "0", and a maximum reads "999".
std::string LimitText(bool on, int32_t value, const char* whenOff)
{
    return on ? std::to_string(value) : std::string(whenOff);
}

}  // namespace

std::string CScheduleEvent::GetTitleText() const
{
    return m_info.GetTitle();
}

std::string CScheduleEvent::GetKeywordText() const
{
    return m_info.GetKeywordName();
}

std::string CScheduleEvent::GetStartTimeText() const
{
    const std::string pattern = CDateTime::GetShortDateFormat() + " " + CDateTime::GetTimeFormat();
    // The reading is in the event's own time basis, but the mark is worked out from the UTC start.
    // When clocks go back, two instants share one local reading, and only the UTC value tells them
    // apart.
    return CDateTime(m_info.GetStart()).FormatDateTime(pattern, true) +
           RepeatedTimeMark(m_info.StartIn(CScheduleEventInfo::kUtcTimes));
}

std::string CScheduleEvent::GetEndTimeText() const
{
    const std::string pattern = CDateTime::GetShortDateFormat() + " " + CDateTime::GetTimeFormat();
    // The UTC end is needed twice: to find the end to show when the event is in local basis, and
    // for the mark in either basis.
    const int64_t endUtc = m_info.EndIn(CScheduleEventInfo::kUtcTimes);
    // In local basis the end as its instant reads.
    const int64_t end = m_info.GetTimeBasis() == CScheduleEventInfo::kLocalTimes ? ShownEndOf(m_info.GetEnd(), endUtc)
                                                                                  : m_info.GetEnd();
    return CDateTime(end).FormatDateTime(pattern, true) + RepeatedTimeMark(endUtc);
}

std::string CScheduleEvent::GetDurationText() const
{
    // The duration is held in seconds, so 5400 gives "90 minute(s)".
    return std::to_string(m_info.GetDuration() / 60) + " minute(s)";
}

std::string CScheduleEvent::GetRecurrenceText() const
{
    if (!m_info.IsRecurring())
        return std::string();
    return m_info.GetRecurrence().GetDescription();
}

std::string CScheduleEvent::GetPrivateText() const
{
    return m_info.IsPrivate() ? "Yes" : "No";
}

std::string CScheduleEvent::GetScheduledByText() const
{
    return m_owner != nullptr ? std::string(m_owner->GetUser().GetName()) : std::string();
}

std::string CScheduleEvent::GetWebLinkText() const
{
    return m_info.GetWebLink();
}

std::string CScheduleEvent::GetCustomField1Text() const
{
    return m_info.GetCustom1();
}

std::string CScheduleEvent::GetCustomField2Text() const
{
    return m_info.GetCustom2();
}

std::string CScheduleEvent::GetMinPeopleText() const
{
    return LimitText(m_info.HasPeopleLimits(), m_info.GetMinPeople(), "0");
}

std::string CScheduleEvent::GetMaxPeopleText() const
{
    return LimitText(m_info.HasPeopleLimits(), m_info.GetMaxPeople(), "999");
}

std::string CScheduleEvent::GetMinContactsText() const
{
    return LimitText(m_info.HasContactLimits(), m_info.GetMinContacts(), "0");
}

std::string CScheduleEvent::GetMaxContactsText() const
{
    return LimitText(m_info.HasContactLimits(), m_info.GetMaxContacts(), "999");
}

// Looks up each attendee and builds the list in sorted order by inserting each name at its place.
// Attendees Bob, Ann and Cid give "Ann, Bob, Cid". The order is by bytes, not by language rules,
// so "bob" would come after "Cid".
std::string CScheduleEvent::GetNamesText() const
{
    std::vector<std::string> names;
    for (int32_t id : m_attendees) {
        TAutoPtr<CScheduleName> name;
        name.Reset(FindNameOrNull(id));
        // std::move is only a cast here. The text is still whole when upper_bound compares it,
        // whichever argument is evaluated first, and is moved from inside insert.
        std::string text = name != nullptr ? std::string(name->GetUser().GetName()) : std::string();
        // Byte order; equal names keep their arrival order.
        names.insert(std::upper_bound(names.begin(), names.end(), text), std::move(text));
    }
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            joined += ", ";
        joined += names[i];
    }
    return joined;
}

// Lists the linked contacts that can be found and are live, in link order, each as name, then
// phones, then address. An address holds commas itself, so contacts are parted by "; " as soon as
// either detail is asked for, and by ", " when only names are shown.
std::string CScheduleEvent::GetLinkedContactsText(bool withAddress, bool withPhones) const
{
    const char* separator = withAddress || withPhones ? "; " : ", ";
    std::string text;
    bool first = true;
    for (int32_t id : m_linkedContacts) {
        TAutoPtr<CContact> contact;
        contact.Reset(FindContactOrNull(id));
        if (contact == nullptr || !IsLiveContact(*contact))
            continue;
        // The flag turns only at a contact that is really written, so skipped contacts leave no
        // stray separator. Testing the text for emptiness would not do: a first contact without a
        // name would then lose the separator after it.
        if (!first)
            text += separator;
        first = false;
        text += contact->GetFullName();
        if (withPhones) {
            const std::pair<const std::string*, const char*> phones[] = {
                {&contact->BusinessPh, "(w)"}, {&contact->HomePh, "(h)"}, {&contact->MobilePh, "(m)"}};
            for (const auto& [number, suffix] : phones) {
                if (!number->empty())
                    text += " " + *number + suffix;
            }
        }
        // The name already stands in front, so each filled part can bring its own separator
        // without a check, unlike in AddressText.
        if (withAddress) {
            const std::string line = contact->GetAddressLine();
            if (!line.empty())
                text += ", " + line;
            if (!contact->City.empty())
                text += ", " + contact->City;
            if (!contact->State.empty())
                text += ", " + contact->State;
            if (!contact->Zipcode.empty())
                text += " " + contact->Zipcode;
        }
    }
    return text;
}

// Writes the fields a caller picks for each live contact. The two strings run in parallel:
// codes[i] names a field for ContactField and flags[i] switches it on with '1'. Codes "NEP" with
// flags "101" give the full name and the business phone, such as "Ann Lee, 555(w)". Positions
// beyond the shorter string are ignored.
std::string CScheduleEvent::FormatLinkedContacts(const std::string& codes, const std::string& flags) const
{
    const size_t positions = std::min(codes.size(), flags.size());
    std::string text;
    bool first = true;
    for (int32_t id : m_linkedContacts) {
        TAutoPtr<CContact> contact;
        contact.Reset(FindContactOrNull(id));
        if (contact == nullptr || !IsLiveContact(*contact))
            continue;
        if (!first)
            text += "; ";
        first = false;
        for (size_t i = 0; i < positions; ++i) {
            if (flags[i] != '1')
                continue;
            const std::string field = ContactField(*contact, codes[i]);
            if (field.empty())
                continue;
            if (i > 0)
                text += ", ";
            text += field;
        }
    }
    return text;
}

// The full listing, also put on the clipboard as plain text. Up to WebLink each label starts with
// its line break; from there on each line ends with one, so a custom field line can be left out
// without leaving a blank line. A custom field appears here when the server defines it, even if it
// is empty; GetSummaryText goes by the value instead.
std::string CScheduleEvent::GetDetailText() const
{
    std::string field1;
    std::string field2;
    const bool hasField1 = EventFieldName(1, field1);
    const bool hasField2 = EventFieldName(2, field2);

    std::string text = "Text of event: " + m_info.GetTitle();
    text += "\r\nKeyword: " + GetKeywordText();
    text += "\r\nStart time: " + GetStartTimeText();
    text += "\r\nEnd time: " + GetEndTimeText();
    text += "\r\nDuration: " + GetDurationText();
    text += "\r\nRecurring: " + GetRecurrenceText();
    text += "\r\nLabel: " + GetLabelText();
    text += "\r\nPrivate: " + GetPrivateText();
    text += "\r\nNames: " + GetNamesText();
    text += "\r\nAgenda: " + GetAgendaText();
    text += "\r\nScheduled by: " + GetScheduledByText();
    text += "\r\nLinkedContacts: " + GetLinkedContactsText(true, true);
    text += "\r\nWebLink: " + m_info.GetWebLink() + "\r\n";
    if (hasField1)
        text += field1 + ": " + m_info.GetCustom1() + "\r\n";
    if (hasField2)
        text += field2 + ": " + m_info.GetCustom2() + "\r\n";
    text += "Min People: " + GetMinPeopleText() + "\r\n";
    text += "Max People: " + GetMaxPeopleText() + "\r\n";
    text += "Min Contacts: " + GetMinContactsText() + "\r\n";
    text += "Max Contacts: " + GetMaxContactsText() + "\r\n";
    return text;
}

// The reminder style text: an opening with title, names and creator, then one paragraph for each
// part that has something to say. Its labels come from the string table, apart from the fallback
// names of the custom fields.
std::string CScheduleEvent::GetSummaryText() const
{
    const std::string none = LoadStringResource(kNoneItemText);
    const std::string paragraph = "\r\n\r\n";

    std::string text = LoadStringResource(kReminderIntro);
    text += m_info.GetTitle().empty() ? LoadStringResource(kThisEvent) : m_info.GetTitle();
    text += LoadStringResource(kReminderDateLine);
    text += LoadStringResource(kForLabel) + GetNamesText();
    text += paragraph + LoadStringResource(kCreatedByLabel) + GetScheduledByText();

    const std::string keyword = GetKeywordText();
    // Keyword and label are compared with the same string resource that stands for no choice, so
    // the test still holds when that resource is reworded. A literal in its place would let the
    // "none" paragraph through.
    if (keyword != none)
        text += paragraph + LoadStringResource(kKeywordLabel) + keyword;
    const std::string label = GetLabelText();
    if (label != none)
        text += paragraph + LoadStringResource(kLabelLabel) + label;
    if (!m_linkedContacts.empty())
        text += paragraph + LoadStringResource(kContactsLabel) + GetLinkedContactsText(false, false);
    if (!m_info.GetWebLink().empty())
        text += paragraph + LoadStringResource(kWebLinkLabel) + m_info.GetWebLink();

    // Without a definition on the current server a filled field is still
    // shown, under the event's own field name or a plain one.
    if (!m_info.GetCustom1().empty()) {
        std::string name;
        if (!EventFieldName(1, name))
            name = m_info.GetCustom1Name().empty() ? "Custom field 1" : m_info.GetCustom1Name();
        text += paragraph + name + ": " + m_info.GetCustom1();
    }
    if (!m_info.GetCustom2().empty()) {
        std::string name;
        if (!EventFieldName(2, name))
            name = "Custom field 2";
        text += paragraph + name + ": " + m_info.GetCustom2();
    }

    const std::string agenda = GetAgendaText();
    if (!agenda.empty())
        text += paragraph + LoadStringResource(kAgendaLabel) + agenda;
    return text;
}

// Offers the event in three forms: a short description, the full listing, and the streamed event.
// Only the streamed form is read back, by FromClipboardData. The caller owns the returned source.
std::unique_ptr<COleDataSource> CScheduleEvent::CreateDataSource() const
{
    auto source = std::make_unique<COleDataSource>();
    source->SetText(kDisplayTextClipFormat, "Quendra for Windows event.\r\nEvent title: " + m_info.GetTitle() +
                                                ", Start=" + GetStartTimeText() + ", End=" + GetEndTimeText() +
                                                "\r\n");
    source->SetText(kTextClipFormat, GetDetailText());

    // The server's links to contacts not held stay with its copy: a paste
    // makes a new event, linked to the contacts the user sees.
    MemoryArchive archive;
    CQDStream stream(&archive);
    WriteForm(stream, WM_Clipboard, false);
    // The bytes are taken out of the archive only after WriteForm is done, since the stream writes
    // into that same archive.
    source->SetData(kEventClipFormat, archive.Detach());
    return source;
}

// Builds a new, unsaved event from streamed clipboard data, or returns null when the data has no
// such format. If reading throws, the TAutoPtr still holds the half-read event and lets it go.
CScheduleEvent* CScheduleEvent::FromClipboardData(const IDataObject& data)
{
    std::vector<uint8_t> bytes;
    if (!data.GetData(kEventClipFormat, bytes))
        return nullptr;

    MemoryArchive archive(std::move(bytes));
    CQDStream stream(&archive);
    TAutoPtr<CScheduleEvent> event;
    event.Reset(new CScheduleEvent);
    // Clipboard bytes are outside input: reading them changes nothing stored.
    event->ReadEx(stream, true);

    // From here the copy is cut loose from its source, and this must follow ReadEx, which fills
    // the event from the stream. With the old id or unique id kept, the paste would stand for the
    // copied event instead of a new one.
    event->ClearID();
    CScheduleEventInfo& info = event->GetInfo();
    info.NewUniqueID();
    // The clock is read once, so that creation and modification times are equal in a new paste.
    const int64_t now = std::time(nullptr);
    info.SetCreatedAt(now);
    info.SetModifiedAt(now);
    // A paste of a repeating event is a single event: type, end date and exception dates of the
    // rule all go.
    info.GetRecurrence() = CRecurringInfo();

    // Hand the one reference over to the caller.
    CScheduleEvent* result = event.get();
    result->AddRef();
    return result;
}

// Replaces each tab, carriage return and line feed by one space, so a value cannot split a line or
// column of tab-separated text. The length stays the same: "a\r\nb" becomes "a", two spaces, "b".
// The text is passed by value, so the caller's own string is untouched.
std::string PlainExportField(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

// Wraps the text in quotes and doubles the quotes inside it: say "hi" becomes "say ""hi""", and an
// empty text becomes "". Line breaks and commas stay as they are, protected by the outer quotes.
std::string QuoteExportField(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}
