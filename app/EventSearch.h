// Event search: in the cache while the identity's server is not connected,
// otherwise queued on that server (the results arrive later as WM_USER+110,
// or WM_USER+141 in contacts mode, at the window that asked). Also the
// contact tests that a search with a contact filter applies to the contacts
// linked to an event.
#pragma once

#include <cstdint>
#include <string>

#include "comm/FindCriteria.h"
#include "comm/WorkerMessages.h"
#include "model/IDList.h"
#include "platform/Messages.h"

class CContact;
class CQuendraApp;
class IScheduleServer;
struct IdentityInfo;

// Operator codes 1 equal, 2 after, 3 before, 4 on or after, 5 on or before;
// both times count by their day (seconds / 86400, rounded down, so a time
// before 1970 keeps its own day). Any other code: false.
bool CompareDates(int64_t a, int64_t b, int32_t op);
// Codes 0 =, 1 >, 2 <, 3 >=, 4 <=; any other code: false.
bool CompareNumbers(double a, double b, int32_t code);
// One text test on a contact's field (codes 0 to 36 of the find dialog's
// field list; any other code tests an empty text), both sides upper-cased:
// 0 contains (an empty text is found everywhere), 1 is, 2 is not,
// 3 starts with, 4 ends with; any other code: false.
bool MatchContactText(const CContact& contact, int32_t fieldCode, const std::string& text, int32_t compareCode);

// The leading decimal number of a contact's Number text, 0 when it starts
// with none (12abc gives 12). Read without the user's locale.
double LeadingDecimalNumber(const std::string& text);
// The tests of a search that a loaded contact meets on its own: modifiers and
// creators (an empty list passes any name), the created, modified and
// owner-changed date tests, the mark and the field test. Owners, category
// and the right to see private contacts are the caller's.
bool ContactMeetsCriteria(const CContact& contact, const ContactFindCriteria& criteria, const CIDList& createdBy,
                          const CIDList& modifiedBy);

// Upper case of UTF-8 text, independent of the user's locale.
std::string UpperCaseText(const std::string& text);

// The names lists given with the criteria.
struct FindNameLists {
    CIDList names;       // whose events are searched
    CIDList ownedBy;     // contact owners (an empty list passes no contact)
    CIDList createdBy;   // contact creators; empty for any
    CIDList modifiedBy;  // contact modifiers; empty for any
};

// What the find dialog gives back after OK.
struct FindQuery {
    FindNameLists lists;
    EventFindCriteria criteria;
    ContactFindCriteria contact;
    bool contactsMode = false;  // the contacts of the matching events, not the events
    bool contactsOnly = false;  // contacts of the owners, searched by the contacts module
};

// What the schedule frame presets in the find dialog: the kind it opens
// with (0 events, 1 contacts, 2 events with contacts), the range and names
// of its view, and the owners whose contacts the contacts window shows.
struct FindDialogPreset {
    int kind = 0;
    TimeRange range;
    CIDList names;
    CIDList owners;
};

// What the found-events palette posts to the schedule frame that opened it:
// a selection (wParam the event's cache id, payload the occurrence's start
// as a DateTimePayload) and a double click (edit the selection).
constexpr uint32_t WM_QD_FOUND_EVENT_SELECTED = WM_USER + 107;
constexpr uint32_t WM_QD_FOUND_EVENT_EDIT = WM_USER + 101;

// The find dialog as the search sees it: runs modally and fills the query;
// false when the user cancelled.
class IFindEventsDialog {
public:
    virtual ~IFindEventsDialog() = default;
    virtual bool Run(FindQuery& query) = 0;
};

// How one Find ended. Queued: the results come later to the window that
// asked. Searched: the cache's results are in found or contactIDs.
struct FindOutcome {
    // FindAgain: a contact search found nothing and the user asked for a new Find.
    enum Kind { Refused, Cancelled, Queued, Searched, FindAgain };
    Kind kind = Cancelled;
    std::string searchText;
    CFoundEventInfoList found;
    CIDList contactIDs;
};

// Searches the cache with the rights of the acting name. Fills found with
// one entry per matching instance in the criteria's range, or, in contacts
// mode, contactIDs with the linked contacts of the matching events, each
// once. Events and contacts that do not load are passed over.
void FindEventsInCache(IScheduleServer& service, int32_t actingNameID, const FindNameLists& lists,
                       const EventFindCriteria& criteria, const ContactFindCriteria& contact, bool contactsMode,
                       CFoundEventInfoList& found, CIDList& contactIDs);

// Queues the search on the contacted server named by the identity (with the
// contact criteria when the criteria's contact filter is set). False, nothing
// queued, when the client has no contacted server of that name.
bool QueueFindEvents(CQuendraApp& app, const IdentityInfo& identity, const FindNameLists& lists,
                     const EventFindCriteria& criteria, const ContactFindCriteria& contact, HWND resultWindow,
                     bool idsOnly);
