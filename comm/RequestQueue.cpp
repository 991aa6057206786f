/*
 * Builds the background requests and keeps them in a binary heap ordered by priority. A request
 * passes to the queue in Push, lives there as a raw pointer and becomes a unique_ptr again in
 * PopLocked; RemoveIf deletes in place. One mutex guards the heap, and the public methods take it
 * themselves, so code that already holds it must use PopLocked and SiftUp. A poll's kinds are
 * worked out as a bit mask, which PollFilter compares to find queued polls that a newer one
 * replaces.
 */
#include "comm/RequestQueue.h"

#include "model/Alarm.h"
#include "model/Contact.h"
#include "model/QDStream.h"
#include "model/ScheduleEvent.h"
#include "platform/Archive.h"

CRequestWithIDListCallback::CRequestWithIDListCallback(const CIDList& ids, HWND resultWindow)
    : CRequestWithCallback(resultWindow)
{
    m_ids.Append(ids);
}

// Defined here rather than in the header, so only the constructors in this file can use it. Flush
// has to come before Detach, which hands over the finished bytes.
template <class Object>
void CRequestSendObject::TakeBytes(const Object& object)
{
    MemoryArchive archive;
    CQDStream stream(&archive);
    object.Write(stream);
    archive.Flush();
    m_data = archive.Detach();
}

CRequestSendEvent::CRequestSendEvent(const CScheduleEvent& event)
{
    TakeBytes(event);
    m_uniqueID = event.GetInfo().GetUniqueID();
}

CRequestSendContact::CRequestSendContact(const CContact& contact)
{
    TakeBytes(contact);
    m_uniqueID = contact.UniqueID;
}

CRequestSendAlarm::CRequestSendAlarm(const CAlarm& alarm)
{
    TakeBytes(alarm);
    m_uniqueID = alarm.UniqueID;
}

// The pending action is read now, so a later change to the alarm does not alter the flag.
CRequestSendUpdateAlarm::CRequestSendUpdateAlarm(const CAlarm& alarm)
    : CRequestSendAlarm(alarm), m_edited(alarm.PendingAction == CAlarm::PA_Edited)
{
}

CRequestGetEventSummary::CRequestGetEventSummary(const TimeRange& range, const CIDList& names, HWND resultWindow)
    : CRequestWithIDListCallback(names, resultWindow), m_range(range)
{
}

CRequestPoll::CRequestPoll(const TimeRange& range, const CIDList& names, std::string identity,
                           const CIDList& second, bool forceCompare, bool flag2, bool flag3, bool flag4,
                           HWND resultWindow)
    : CRequestGetEventSummary(range, names, resultWindow),
      CRequestWithIdentity(std::move(identity)),
      m_flags{forceCompare, flag2, flag3, flag4}
{
    // GetKinds passes this list on as the owners: when it is empty, the poll fetches no contacts.
    m_second.Append(second);
}

CRequestDoFindEvents::CRequestDoFindEvents(const CIDList& names, const EventFindCriteria& criteria,
                                           const std::optional<ContactFindCriteria>& contact,
                                           const CIDList& list1, const CIDList& list2, const CIDList& list3,
                                           bool idsOnly, HWND resultWindow)
    : CRequestWithIDListCallback(names, resultWindow), m_criteria(criteria), m_contact(contact), m_idsOnly(idsOnly)
{
    m_lists[0].Append(list1);
    m_lists[1].Append(list2);
    m_lists[2].Append(list3);
}

// Higher numbers leave the queue first. A kind not listed here gets 2, the most urgent, so a new
// background kind needs a case of its own.
int32_t RequestPriority(RequestKind kind)
{
    switch (kind) {
    case RK_SendNotifications:
        return 0;
    case RK_Poll:
    case RK_SendContactAddress:
    case RK_GetEventSummary:
    case RK_GetContactSummary:
    case RK_ChangePassword:
        return 1;
    default:
        return 2;
    }
}

// Each "only" flag switches off the kinds of the others: namesOnly gives 2 (1 << CK_Names), and
// two flags together give 0. Without flags, and with a range, an identity and owners, all ten bits
// are set (1023); an empty identity takes away permissions, notifications and reminders (4 + 8 +
// 512) and leaves 499.
uint32_t PollKinds(const TimeRange& range, const std::string& identity, const CIDList& owners, bool eventsOnly,
                   bool contactsOnly, bool namesOnly)
{
    const bool anyOnly = eventsOnly || contactsOnly || namesOnly;
    uint32_t kinds = 0;
    auto take = [&kinds](ChangeKind kind, bool fetched) {
        if (fetched)
            kinds |= 1u << kind;
    };
    for (ChangeKind kind : {CK_Labels, CK_Keywords, CK_CustomFields, CK_Categories})
        take(kind, !anyOnly);
    // A range with both ends 0 stands for no events; one end other than 0 is enough to include
    // them.
    take(CK_Events, !contactsOnly && !namesOnly && !(range.start.value == 0 && range.end.value == 0));
    take(CK_Names, !eventsOnly && !contactsOnly);
    // Slips, reminders and messages are the identity's: a poll without one
    // (another server than the identity's) leaves them alone.
    for (ChangeKind kind : {CK_Permissions, CK_Reminders, CK_Notifications})
        take(kind, !anyOnly && !identity.empty());
    take(CK_Contacts, !eventsOnly && !namesOnly && !owners.empty());
    return kinds;
}

uint32_t CRequestPoll::GetKinds() const
{
    // Flags 1 to 3 are the events, contacts and names restrictions. Flag 0 forces the comparison
    // and adds no kind, so Covers tests it separately.
    return PollKinds(GetRange(), GetIdentity(), m_second, m_flags[1], m_flags[2], m_flags[3]);
}

bool CRequestPoll::Covers(const CRequestPoll& other) const
{
    // The mask keeps the kinds that other has and this poll lacks. With 1023 here and 499 there
    // nothing is left, so it is covered; the other way round 524 remains and it is not.
    return (other.GetKinds() & ~GetKinds()) == 0 && (GetForceCompare() || !other.GetForceCompare());
}

bool PollFilter::operator()(const CQueueRequest& request) const
{
    if (request.GetType() != RK_Poll)
        return false;
    // CQueueRequest is a virtual base, so a static_cast down to CRequestPoll would not compile.
    const auto* poll = dynamic_cast<const CRequestPoll*>(&request);
    // A poll covers itself, so the filter must run before the newer poll is queued, or it would be
    // deleted too.
    return poll && poll->GetResultWindow() == m_newer.GetResultWindow() && m_newer.Covers(*poll);
}

CRequestQueue::~CRequestQueue() { Clear(); }

bool CRequestQueue::Push(std::unique_ptr<CQueueRequest> request, int32_t priority)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The slot is made first: if push_back throws, request still owns its object. The null entry
    // is overwritten by SiftUp before the lock is released. The request itself must not be null,
    // since RemoveIf dereferences it.
    m_entries.push_back({nullptr, priority});
    SiftUp(m_entries.size() - 1, {request.release(), priority});
    return true;
}

bool CRequestQueue::Push(std::unique_ptr<CQueueRequest> request)
{
    // Read before the move: inside one call the arguments may be evaluated in any order, and
    // request could already be empty.
    const int32_t priority = RequestPriority(request->GetType());
    return Push(std::move(request), priority);
}

// Moves the hole up while its parent's priority is strictly lower, then
// fills it with entry.
void CRequestQueue::SiftUp(size_t hole, Entry entry)
{
    while (hole > 0) {
        const size_t parent = (hole - 1) / 2;
        // Equal priorities stop the rise. Pushing a 2 onto 2, 1, 1 starts at index 3, passes the 1
        // at index 1 and stops below the 2 at the root.
        if (!(m_entries[parent].priority < entry.priority))
            break;
        m_entries[hole] = m_entries[parent];
        hole = parent;
    }
    m_entries[hole] = entry;
}

// The caller must hold m_lock.
std::unique_ptr<CQueueRequest> CRequestQueue::PopLocked()
{
    if (m_entries.empty())
        return nullptr;
    std::unique_ptr<CQueueRequest> top(m_entries.front().request);
    // Copied before pop_back removes it. If it was the only entry, it is also the top and nothing
    // is left to reorder.
    const Entry last = m_entries.back();
    m_entries.pop_back();
    if (m_entries.empty())
        return top;
    // The hole at the root sinks to a leaf, each step into the child of higher
    // priority (the right one unless it is strictly lower); the last entry
    // then rises from there.
    const size_t count = m_entries.size();
    size_t hole = 0;
    for (;;) {
        const size_t left = 2 * hole + 1;
        if (left >= count)
            break;
        const size_t right = left + 1;
        // The right child may lie past the end: with two entries left only index 1 exists below
        // the root.
        const size_t child =
            right < count && !(m_entries[right].priority < m_entries[left].priority) ? right : left;
        m_entries[hole] = m_entries[child];
        hole = child;
    }
    // The last entry may come from another branch and outrank the parents of this leaf, so it has
    // to rise rather than just be placed.
    SiftUp(hole, last);
    return top;
}

std::unique_ptr<CQueueRequest> CRequestQueue::Pop()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return PopLocked();
}

void CRequestQueue::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Uses PopLocked because Pop would lock the mutex a second time. The requests are destroyed
    // under the lock, so their destructors must not call the queue.
    while (!m_entries.empty())
        PopLocked().reset();
}

// The filter runs under the lock and must not call back into the queue, as the mutex is not
// recursive.
void CRequestQueue::RemoveIf(const RequestFilter& filter)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<Entry> kept;
    // Reserved up front so that push_back cannot fail halfway, when m_entries already holds
    // pointers to deleted requests.
    kept.reserve(m_entries.size());
    for (const Entry& entry : m_entries) {
        if (filter(*entry.request))
            delete entry.request;
        else
            kept.push_back(entry);
    }
    // Rebuild the heap from what is left, in array order.
    m_entries.clear();
    // Entries keep the priority they were pushed with, which may differ from RequestPriority.
    for (const Entry& entry : kept) {
        m_entries.push_back(entry);
        SiftUp(m_entries.size() - 1, entry);
    }
}

bool CRequestQueue::IsEmpty() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.empty();
}

// Only a snapshot, like IsEmpty: another thread may push or pop as soon as the lock is released,
// so use the result of Pop to decide whether there is work.
size_t CRequestQueue::GetCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size();
}
