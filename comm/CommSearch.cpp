// The two searches the worker runs on the server (events or contacts, the
// next available time) and the double-booking check of the user-interface
// thread.
#include <algorithm>

#include "cache/OLEDBImpl.h"
#include "cache/ScheduleServer.h"
#include "comm/CommStrings.h"
#include "comm/CommThread.h"
#include "comm/Requests.h"
#include "comm/RequestQueue.h"
#include "comm/WorkerHelpers.h"
#include "comm/WorkerMessages.h"
#include "model/AutoPtr.h"
#include "model/Category.h"
#include "model/Contact.h"
#include "model/Keyword.h"
#include "model/Label.h"
#include "model/Quendra.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "platform/Prompt.h"

namespace {

using worker::RemoveEventAndAlarms;
using worker::Service;
using worker::UserNames;

// A cache id as the find body carries it: the object's unique id, 0 for
// none, 1 for a negative criterion.
template <class Object, class Get>
int32_t UniqueNumber(int32_t cacheID, Get get)
{
    if (cacheID == 0)
        return 0;
    if (cacheID < 0)
        return 1;
    // An id that the cache cannot resolve gives 0 as well, so the server then sees the same number
    // as for a criterion that was not set.
    TAutoPtr<Object> object;
    object.Reset(get(cacheID));
    return object ? object->GetUniqueID() : 0;
}

}  // namespace

// Asks the server for matches, then makes sure the cache holds them before the results are built.
// An ids-only request fills found.ids with cache ids of contacts, any other fills found.events.
// When the call fails or the reply cannot be decoded it returns false and leaves found untouched.
bool CCommThread::FindEvents(const CRequestDoFindEvents& request, CFoundEventReturn& found)
{
    CWorkerStatusScope status(*this, WM_QD_REQUESTSTATUS, 1);
    IScheduleServer& service = Service();
    const EventFindCriteria& criteria = request.GetCriteria();
    wire::FindFields fields;
    fields.text = criteria.text;
    fields.flags = criteria.searchIn;
    fields.label = UniqueNumber<CLabel>(criteria.labelID, [&](int32_t id) { return service.GetLabel(id); });
    fields.keyword = UniqueNumber<CKeyword>(criteria.keywordID, [&](int32_t id) { return service.GetKeyword(id); });
    // From a second earlier: a server finds what overlaps its range, and an
    // event of no length at the range's first moment only touches it. What
    // the earlier second adds is left out below.
    const bool ranged = criteria.range.end.value > criteria.range.start.value;
    // A range from 3600 to 7200 goes out as 3599 to 7200. A range whose end is not after its start
    // goes out unchanged, and the filter at the end is then skipped too.
    fields.start = CDateTime(criteria.range.start.value - (ranged ? 1 : 0));
    fields.end = criteria.range.end;
    fields.secondText = criteria.secondText;
    fields.userNames = UserNames(request.GetIDs());
    if (const auto& contact = request.GetContactCriteria()) {
        wire::FindContactFields c;
        c.value1 = contact->fieldCode;
        c.value2 = contact->compareCode;
        c.text = contact->text;
        c.start = contact->dateBounds.start;
        c.end = contact->dateBounds.end;
        c.categoryUniqueID =
            UniqueNumber<CCategory>(contact->categoryID, [&](int32_t id) { return service.GetCategory(id); });
        // Only their position tells these three conditions apart, so the order must stay: owner
        // changed, created, modified.
        c.pairs = {std::pair{contact->ownerChanged.op, contact->ownerChanged.date},
                   std::pair{contact->created.op, contact->created.date},
                   std::pair{contact->modified.op, contact->modified.date}};
        for (int i = 0; i < 3; ++i)
            c.userLists[i] = UserNames(request.GetList(i));
        c.idsOnly = request.GetIDsOnly();
        fields.contact = c;
    }
    if (!Call(RequestConnection, wire::kFindEvents, wire::FindBody(fields)))
        return false;
    wire::FindReply reply;
    try {
        // The decoder needs the flag the request was made with, because it decides whether contact
        // ids or event records are read from the reply below.
        reply = wire::DecodeFind(ReplyBody(RequestConnection), request.GetIDsOnly());
    } catch (const CBadReply&) {
        return false;
    }
    if (request.GetIDsOnly()) {
        // Contacts: cached ones by id; the others are downloaded first,
        // unless only marked contacts are wanted: a contact the cache does
        // not hold yet carries no mark.
        const bool markedOnly = request.GetContactCriteria() && request.GetContactCriteria()->markedOnly;
        std::vector<std::string> missing;
        for (const std::string& uniqueID : reply.contactIDs)
            if (service.GetContactIDByUniqueID(uniqueID) == 0)
                missing.push_back(uniqueID);
        if (!missing.empty() && !markedOnly) {
            CFetchedDataScope fetched;
            std::vector<std::string> events;
            // With 2500 missing contacts the batches start at 0, 1000 and 2000 and hold 1000, 1000
            // and 500. A failed batch ends the download but not the search: what earlier batches
            // stored is still picked up below.
            for (size_t done = 0; done < missing.size(); done += 1000)
                if (!LoadContactBatch(missing, done, std::min<size_t>(1000, missing.size() - done), events))
                    break;
            TellContactsNotHeld();
        }
        for (const std::string& uniqueID : reply.contactIDs) {
            // Looked up afresh, since the download may have given a contact its cache id only now.
            // One that is still not cached is left out, and an id the server names twice is added
            // once.
            const int32_t id = service.GetContactIDByUniqueID(uniqueID);
            if (id == 0 || found.ids.Contains(id))
                continue;
            if (markedOnly) {
                // The mark is read from the cached contact, as the reply carries only unique ids
                // here.
                TAutoPtr<CContact> contact;
                contact.Reset(service.GetContact(id));
                if (!contact || !contact->Marked)
                    continue;
            }
            found.ids.Add(id);
        }
    } else {
        std::vector<std::string> missing;
        for (const wire::FoundEvent& event : reply.events) {
            // The duration stays 0 until the cached event supplies it below.
            found.events.push_back(CFoundEventInfo{event.uniqueID, event.title, event.start, 0, event.startUtc});
            if (service.GetEventIDByUniqueID(event.uniqueID) == 0)
                missing.push_back(event.uniqueID);
        }
        if (!missing.empty())
            DownloadEvents(std::move(missing));
        // This pass fills in durations as well as dropping events. An event that is still not
        // cached after the download stays in the results with the server's title and start and a
        // duration of 0.
        std::erase_if(found.events, [&](CFoundEventInfo& info) {
            TAutoPtr<CScheduleEvent> cached;
            cached.Reset(service.GetEventByUniqueID(info.uniqueID));
            if (!cached)
                return false;
            // Its real length: across a clock change the local span is not.
            const CScheduleEventInfo& times = cached->GetInfo();
            // For example, an event from 01:00 to 04:00 local time on a night when the clocks skip
            // an hour lasts 7200 seconds, while its local times are 10800 apart.
            info.duration = times.EndIn(CScheduleEventInfo::kUtcTimes) - times.StartIn(CScheduleEventInfo::kUtcTimes);
            return ranged && !cached->OverlapsRange(criteria.range.start.value, criteria.range.end.value,
                                          CScheduleEventInfo::kLocalTimes);
        });
    }
    // The count is that of the reply, taken before unmarked, uncached or out-of-range entries were
    // left out, so the results can hold fewer than the message says.
    if (reply.more) {
        const int64_t count = static_cast<int64_t>(request.GetIDsOnly() ? reply.contactIDs.size()
                                                                        : reply.events.size());
        AfxMessageBox(FormatText("Your search found more than %ld events,\nonly the first %ld events found will be "
                                 "included in the results.",
                                 {count, count}),
                      MB_ICONEXCLAMATION);
    }
    return true;
}

// Asks the server for a free slot within the query's bounds for the given names. Returning true
// means only that the server answered: a result whose start and end are both 0 says that no slot
// was found. On false the result is not written.
bool CCommThread::GetNextAvailableTime(const AvailableTimeQuery& query, const CIDList& names,
                                       NextAvailableTimeResult& result)
{
    CWorkerStatusScope status(*this, WM_QD_REQUESTSTATUS, 4);
    wire::NextTimeFields fields;
    fields.first = static_cast<int32_t>(query.duration);
    fields.start = CDateTime(query.from);
    fields.end = CDateTime(query.until);
    fields.second = query.dayStart;
    fields.third = query.dayEnd;
    fields.rule = query.recurrence;
    fields.fourth = query.dayKind;
    fields.fifth = static_cast<uint8_t>(query.serverFlag);
    // A name the cache no longer holds is skipped, and the search goes on for the others.
    for (int32_t id : names) {
        TAutoPtr<CScheduleName> name;
        name.Reset(Service().GetName(id));
        if (name)
            fields.names.push_back({name->GetUser().GetName(), name->GetKind(), 0});
    }
    const uint32_t timeout = m_server.GetLongTimeout();
    if (!Call(RequestConnection, wire::kFindTime, wire::NextTimeBody(fields), timeout, timeout))
        return false;
    wire::NextTimeReply reply;
    try {
        reply = wire::DecodeNextTime(ReplyBody(RequestConnection));
    } catch (const CBadReply&) {
        return false;
    }
    // The server reports no slot as an empty one, whatever moment it carries, and this is turned
    // into plain zeros.
    if (reply.start == reply.end) {
        result.start = 0;
        result.end = 0;
    } else {
        // Both ends are cut down to the whole minute: 3659 becomes 3600.
        result.start = reply.start.value - reply.start.value % 60;
        result.end = reply.end.value - reply.end.value % 60;
    }
    CQuendra& app = TheQuendraApp();
    // The reply names users by text, so each is resolved to a name id on this server, and those
    // that do not resolve are dropped. The ids are added to what freeNames already holds.
    for (const std::string& user : reply.freeUserNames) {
        TAutoPtr<CScheduleName> name;
        name.Reset(app.GetPersonName(app.GetServerName(), user));
        if (name)
            result.freeNames.Add(name->GetID());
    }
    return true;
}

// Sends the streamed event over the system connection, not the request connection that the two
// searches use. True means that the check was answered, not that the time is free: the caller has
// to look at conflicts, to which the records are appended without clearing it first.
bool CCommThread::CheckDoubleBookings(std::span<const uint8_t> eventBytes, std::vector<wire::Conflict>& conflicts)
{
    CStatusTextScope status(33015, true);
    const uint32_t timeout = m_server.GetLongTimeout();
    if (!Call(SystemConnection, wire::kCheckDoubleBooking, wire::DoubleBookingBody(eventBytes), timeout, timeout))
        return false;
    wire::DoubleBookingReply reply;
    try {
        reply = wire::DecodeDoubleBooking(ReplyBody(SystemConnection));
    } catch (const CBadReply&) {
        return false;
    }
    // Such a reply contradicts itself. The user is told, and the check still returns true with
    // nothing appended.
    if (reply.conflicts && reply.records.empty())
        AfxMessageBox("Server reply to double-book check wrong or corrupt.", MB_OK);
    for (wire::Conflict& record : reply.records)
        conflicts.push_back(std::move(record));
    return true;
}
