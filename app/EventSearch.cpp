// The event search in the cache and the hand-over of a server search to the
// identity's server; the contact tests of a search with a contact filter.
#include "app/EventSearch.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "model/DateTime.h"
#include "app/QuendraApp.h"
#include "cache/ScheduleServer.h"
#include "comm/ContactedServer.h"
#include "comm/RemoteServer.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/Helpers.h"
#include "model/PermissionSlip.h"
#include "model/Quendra.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"

namespace {

// Field codes of the find dialog's contact field list.
constexpr int32_t kFieldDate = 22;
// MatchContactText could read this field and the date field as text, but ContactMeetsCriteria
// takes both codes out first and compares them as a number and as a day.
constexpr int32_t kFieldNumber = 26;
// The find dialog's compare code for "within the bounds".
constexpr int32_t kCompareInRange = 5;

// The space goes in only between two texts that both hold something: "Ann" and "" give "Ann", with
// no trailing space to defeat an "is" or "ends with" test.
std::string JoinedPair(const std::string& first, const std::string& second)
{
    if (first.empty())
        return second;
    if (second.empty())
        return first;
    return first + " " + second;
}

// The codes are positions in the find dialog's list, so a case must not be renumbered on its own.
// A field of two parts comes back as one text, which lets a search text run across both parts.
std::string ContactFieldText(const CContact& contact, int32_t fieldCode)
{
    switch (fieldCode) {
    case 0: return JoinedPair(contact.FirstName, contact.LastName);
    case 1: return contact.LastName;
    case 2: return contact.FirstName;
    case 3: return contact.GetFullName();
    case 4: return contact.Title;
    case 5: return contact.CompanyName;
    case 6: return JoinedPair(contact.Address1, contact.Address2);
    case 7: return contact.City;
    case 8: return contact.State;
    case 9: return contact.Country;
    case 10: return contact.Zipcode;
    case 11: return JoinedPair(contact.Address1Ship, contact.Address2Ship);
    case 12: return contact.CityShip;
    case 13: return contact.StateShip;
    case 14: return contact.CountryShip;
    case 15: return contact.ZipcodeShip;
    case 16: return contact.BusinessPh;
    case 17: return contact.HomePh;
    case 18: return contact.Fax;
    case 19: return contact.MobilePh;
    case 20: return contact.Email;
    case 21: return contact.Status;
    case 22: return contact.GetDateText();
    case 23: return contact.Notes;
    case 24: return contact.Web;
    case 25: return contact.Info;
    case 26: return contact.ContactNumber;
    case 27: return contact.Custom1;
    case 28: return contact.Custom2;
    case 29: return contact.Custom3;
    case 30: return contact.Custom4;
    case 31: return contact.Custom5;
    case 32: return contact.Custom6;
    case 33: return contact.Custom7;
    case 34: return contact.Custom8;
    case 35: return contact.Custom9;
    case 36: return contact.Custom10;
    default: return {};
    }
}

// A null name is in no list, so a contact without an owner, creator or modifier fails wherever
// this test is applied.
bool HasName(const CIDList& list, const CScheduleName* name)
{
    return name != nullptr && list.Contains(name->GetID());
}

// The right is passed as a member pointer so that one lookup serves the contact and the event
// rights alike. Where the owner yields no slip for the acting name, the answer is no.
bool GrantsActingName(const CScheduleName& owner, const CScheduleName& acting, bool (CPermissionSlip::*right)() const)
{
    TAutoPtr<CPermissionSlip> slip;
    owner.GetPermissionSlipFor(acting, slip);
    // The slip is tested first because the member call would otherwise go through an empty
    // pointer.
    return slip && ((*slip).*right)();
}

// Whether one linked contact meets the contact criteria.
bool ContactPasses(IScheduleServer& service, int32_t contactID, const CScheduleName& acting,
                   const FindNameLists& lists, const ContactFindCriteria& criteria)
{
    TAutoPtr<CContact> contact;
    contact.Reset(service.GetContact(contactID));
    // A linked contact that does not load counts as not passing; the caller goes on to the next
    // one.
    if (!contact)
        return false;
    // This must stay ahead of the private test: it also turns away a contact with no owner, which
    // the next test dereferences.
    if (!HasName(lists.ownedBy, contact->GetOwner()))
        return false;
    if (contact->Private && !GrantsActingName(*contact->GetOwner(), acting, &CPermissionSlip::CanViewPrivateContacts))
        return false;
    // Category 0 in the criteria stands for any category.
    if (criteria.categoryID != 0 && criteria.categoryID != contact->CategoryID)
        return false;
    return ContactMeetsCriteria(*contact, criteria, lists.createdBy, lists.modifiedBy);
}

// One attendee who grants the acting name the right is enough. An event without attendees, or
// whose attendees all fail to load, is therefore not shown.
bool MayViewEvent(IScheduleServer& service, const CScheduleEvent& event, const CScheduleName& acting)
{
    // Read once, since it picks which right each attendee is asked for below.
    const bool isPrivate = event.GetInfo().IsPrivate();
    for (int32_t nameID : event.GetAttendees()) {
        TAutoPtr<CScheduleName> name;
        name.Reset(service.GetName(nameID));
        if (!name)
            continue;
        if (GrantsActingName(*name, acting,
                             isPrivate ? &CPermissionSlip::CanViewPrivateEvents : &CPermissionSlip::TestRight4))
            return true;
    }
    return false;
}

// The second text must already be upper-cased by the caller; only the field is converted here. An
// empty search text is found in any field.
bool HoldsText(const std::string& field, const std::string& upperText)
{
    return UpperCaseText(field).find(upperText) != std::string::npos;
}

// With no field chosen the text narrows nothing.
bool TextMatches(const CScheduleEvent& event, const EventFindCriteria& criteria, const std::string& upperText)
{
    // The chosen fields are alternatives: a hit in one of them is enough, and the two custom
    // fields count as a single choice.
    const auto& in = criteria.searchIn;
    if (!in[FIND_Title] && !in[FIND_Notes] && !in[FIND_CustomFields])
        return true;
    if (in[FIND_Title] && HoldsText(event.GetInfo().GetTitle(), upperText))
        return true;
    if (in[FIND_Notes] && HoldsText(event.GetAgendaText(), upperText))
        return true;
    return in[FIND_CustomFields] &&
           (HoldsText(event.GetCustomField1Text(), upperText) || HoldsText(event.GetCustomField2Text(), upperText));
}

// One entry per instance overlapping the range, in time order.
void ListInstances(const CScheduleEvent& event, const TimeRange& range, CFoundEventInfoList& found)
{
    const CScheduleEventInfo& info = event.GetInfo();
    RecurInstance instance;
    // Each call gives one instance, so the loop asks again from just behind the last one until the
    // range is used up.
    bool more = info.GetInstances(range.start, range.end, instance);
    int64_t lastStart = 0;
    bool listed = false;
    while (more) {
        // A wall-clock time that comes twice when the clocks go back may give
        // the same occurrence again: list each start once, in order.
        if (!listed || instance.start > lastStart) {
            // The length is taken from the instants, not the clock times: an occurrence shown from
            // 1:00 to 4:00 across a skipped hour is listed with 7200 seconds, not 10800.
            found.push_back(CFoundEventInfo{info.GetUniqueID(), info.GetTitle(), CDateTime(instance.start),
                                            instance.endUtc - instance.startUtc, instance.startUtc});
            lastStart = instance.start;
            listed = true;
        }
        // A one-time event has a single instance, so asking again could only bring the same one
        // back.
        if (!info.IsRecurring())
            break;
        // One second past the end, so that the instance just handled is not found again: after one
        // that ends at 1000 the search goes on from 1001.
        const int64_t from = instance.end + 1;
        RecurInstance next = instance;
        more = info.GetInstances(CDateTime(from), range.end, next);
        if (more && next.end < from)
            break;  // no progress: the rule has nothing later
        instance = next;
    }
}

}  // namespace

// Both times are cut down to the start of their day and then compared, so two times on one day are
// equal whatever their hours.
bool CompareDates(int64_t a, int64_t b, int32_t op)
{
    // Rounded down: a contact's date keeps the time it was entered at, and
    // a birthday before 1970 is still that day.
    const auto dayOf = [](int64_t t) {
        // Integer division rounds towards zero, hence the correction: -3600 / 86400 is 0 with a
        // negative remainder, which makes the day -1. An exact -86400 has no remainder and stays
        // at day -1 as well.
        const int64_t day = t / kSecondsPerDay - (t % kSecondsPerDay < 0 ? 1 : 0);
        return day * kSecondsPerDay;
    };
    const int64_t dayA = dayOf(a);
    const int64_t dayB = dayOf(b);
    switch (op) {
    case 1: return dayA == dayB;
    case 2: return dayA > dayB;
    case 3: return dayA < dayB;
    case 4: return dayA >= dayB;
    case 5: return dayA <= dayB;
    default: return false;
    }
}

// The order of the tests is that of CompareDates, but counted from 0 instead of 1. Equality is
// exact, without a tolerance.
bool CompareNumbers(double a, double b, int32_t code)
{
    switch (code) {
    case 0: return a == b;
    case 1: return a > b;
    case 2: return a < b;
    case 3: return a >= b;
    case 4: return a <= b;
    default: return false;
    }
}

// Both sides of a text test go through this function, so that they compare without regard to case.
std::string UpperCaseText(const std::string& text)
{
    // ASCII, most texts, upper-cases letter by letter in the root locale and
    // needs no ICU string: a search upper-cases a field of every candidate.
    if (IsPlainAscii(text))
        return AsciiCaseMapped(text, true);
    // The full mapping can change the length of a text: "straße" becomes "STRASSE". Positions in
    // the result must not be used on the original text.
    std::string upper;
    icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    return upper;
}

double LeadingDecimalNumber(const std::string& text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin != end && std::strchr(" \t\n\v\f\r", *begin) != nullptr)
        ++begin;
    // std::from_chars accepts a minus sign but no plus, so a plus is stepped over here: " +12abc"
    // gives 12.
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    // Text that starts with no number and a number too large for a double both end here and count
    // as 0. What follows the number is ignored.
    if (std::from_chars(begin, end, value).ec != std::errc())
        return 0;
    return value;
}

// The tests are joined by "and": the first one that fails decides. The field test comes last
// because its result is returned directly.
bool ContactMeetsCriteria(const CContact& contact, const ContactFindCriteria& criteria, const CIDList& createdBy,
                          const CIDList& modifiedBy)
{
    // A filled list also turns away a contact that has no modifier on record; only an empty list
    // lets such a contact through.
    if (!modifiedBy.empty() && !HasName(modifiedBy, contact.GetModifier()))
        return false;
    if (!createdBy.empty() && !HasName(createdBy, contact.GetCreator()))
        return false;
    // Each date test is paired with the contact's own value, so that one loop handles all three.
    // Operator 0 marks a test that was not set.
    const std::pair<const ContactDateTest&, int64_t> dateTests[] = {{criteria.created, contact.CreatedOn},
                                                                    {criteria.modified, contact.LastModified},
                                                                    {criteria.ownerChanged, contact.OwnerChangedOn}};
    for (const auto& [test, value] : dateTests)
        if (test.op != 0 && !CompareDates(value, test.date.value, test.op))
            return false;
    if (criteria.markedOnly && !contact.Marked)
        return false;

    const int32_t code = criteria.compareCode;
    switch (criteria.fieldCode) {
    case kFieldDate: {
        const int64_t date = contact.ContactDate;
        // Both bounds count as inside: the date must be on or after the first day and on or before
        // the last.
        if (code == kCompareInRange)
            return CompareDates(date, criteria.dateBounds.start.value, 4) &&
                   CompareDates(date, criteria.dateBounds.end.value, 5);
        // The dialog's compare codes count from 0, the date operators from 1.
        return CompareDates(date, criteria.dateBounds.start.value, code + 1);
    }
    case kFieldNumber: {
        // A contact number that does not begin with digits is compared as 0, so it can fall within
        // bounds that include 0.
        const double number = LeadingDecimalNumber(contact.ContactNumber);
        if (code == kCompareInRange)
            return CompareNumbers(number, criteria.numberBounds[0], 3) &&
                   CompareNumbers(number, criteria.numberBounds[1], 4);
        // The dialog's code is passed on unchanged, as CompareNumbers counts from 0 like the
        // dialog.
        return CompareNumbers(number, criteria.numberBounds[0], code);
    }
    default:
        // A field or compare code of -1 means that none was chosen, and the contact has then met
        // everything asked of it.
        if (criteria.fieldCode == -1 || code == -1)
            return true;
        return MatchContactText(contact, criteria.fieldCode, criteria.text, code);
    }
}

bool MatchContactText(const CContact& contact, int32_t fieldCode, const std::string& text, int32_t compareCode)
{
    const std::string field = UpperCaseText(ContactFieldText(contact, fieldCode));
    const std::string wanted = UpperCaseText(text);
    switch (compareCode) {
    case 0: return wanted.empty() || field.find(wanted) != std::string::npos;
    case 1: return field == wanted;
    case 2: return field != wanted;
    // With position 0 as its limit rfind looks at the beginning alone, instead of scanning the
    // whole field as find would.
    case 3: return field.rfind(wanted, 0) == 0;
    case 4:
        // The length is checked first because the unsigned subtraction would wrap for a shorter
        // field. "SMITH" against "ITH" compares the 3 letters from position 5 - 3 = 2.
        return field.size() >= wanted.size() &&
               field.compare(field.size() - wanted.size(), wanted.size(), wanted) == 0;
    default: return false;
    }
}

// The cache first narrows the events by names and range, then each one loaded must pass the right
// to view, the label, the keyword, the text and the contact filter, in that order.
void FindEventsInCache(IScheduleServer& service, int32_t actingNameID, const FindNameLists& lists,
                       const EventFindCriteria& criteria, const ContactFindCriteria& contact, bool contactsMode,
                       CFoundEventInfoList& found, CIDList& contactIDs)
{
    // Converted once ahead of the loop, as TextMatches expects an upper-cased text.
    const std::string upperText = UpperCaseText(criteria.text);
    std::vector<int32_t> eventIDs;
    service.GetEventIDsOfNamesInRange(criteria.range, lists.names, eventIDs);
    TAutoPtr<CScheduleName> acting;
    acting.Reset(service.GetName(actingNameID));
    if (!acting)
        return;  // nobody to hold the rights: nothing may be seen
    for (int32_t eventID : eventIDs) {
        TAutoPtr<CScheduleEvent> event;
        event.Reset(service.GetEvent(eventID));
        if (!event || !MayViewEvent(service, *event, *acting))
            continue;
        // Here a negative id stands for any label, and 0 is compared like other ids; the contact
        // category uses 0 for any. The keyword below follows the same rule as the label.
        if (criteria.labelID >= 0 && criteria.labelID != event->GetLabelID())
            continue;
        if (criteria.keywordID >= 0 && criteria.keywordID != event->GetInfo().GetKeywordID())
            continue;
        if (!TextMatches(*event, criteria, upperText))
            continue;
        if (criteria.contactFilter) {
            bool passed = false;
            // The assignment inside the condition is intended: the first contact that passes ends
            // the loop. An event with no linked contacts leaves it false and is dropped.
            for (int32_t contactID : event->GetLinkedContacts())
                if ((passed = ContactPasses(service, contactID, *acting, lists, contact)))
                    break;
            if (!passed)
                continue;
        }
        if (contactsMode) {
            // All contacts linked to a matching event are collected, not just the one that got it
            // through the filter. Two events may share a contact, hence the test for duplicates.
            for (int32_t contactID : event->GetLinkedContacts())
                if (!contactIDs.Contains(contactID))
                    contactIDs.Add(contactID);
        } else {
            ListInstances(*event, criteria.range, found);
        }
    }
}

bool QueueFindEvents(CQuendraApp& app, const IdentityInfo& identity, const FindNameLists& lists,
                     const EventFindCriteria& criteria, const ContactFindCriteria& contact, HWND resultWindow,
                     bool idsOnly)
{
    CContactedServer* entry = app.FindContactedServer(identity.serverName);
    // Null both when no contacted server has that name and when its entry holds no server; the
    // next test covers the two together.
    CRemoteServer* server = entry != nullptr ? entry->GetRemoteServer() : nullptr;
    // A server that went away since the caller looked would take nothing,
    // and the search would never answer.
    if (server == nullptr || !server->IsConnected())
        return false;
    // Left empty when there is no contact filter, which keeps "no contact criteria" apart from
    // criteria at their default values.
    std::optional<ContactFindCriteria> sent;
    if (criteria.contactFilter)
        sent = contact;
    server->DoFindEvents(lists.names, criteria, sent, lists.ownedBy, lists.createdBy, lists.modifiedBy, idsOnly,
                         resultWindow);
    // True says only that the search was handed over; found events arrive later at the result
    // window.
    return true;
}
