// The background requests of one server and the prioritised queue they wait
// in. The user-interface thread pushes; the server's worker pops, sends and
// deletes. Requests of equal priority do not leave in the order they came:
// the heap below fixes the order, and the worker relies on nothing more than
// "highest priority first".
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "comm/FindCriteria.h"
#include "model/IDList.h"
#include "model/TimeRange.h"
#include "platform/Messages.h"

class CAlarm;
class CContact;
class CScheduleEvent;

// The change counters in the order of the stored columns and of the
// comparison.
enum ChangeKind : int {
    CK_Events,
    CK_Names,
    CK_Permissions,
    CK_Notifications,
    CK_Contacts,
    CK_Categories,
    CK_CustomFields,
    CK_Labels,
    CK_Keywords,
    CK_Reminders,
    CK_Count
};

// The kinds a poll of these arguments fetches once their counters changed,
// one bit (1 << kind) per ChangeKind. Contacts are counted whenever there
// are owners: whether the contacts window is open is the worker's to add.
uint32_t PollKinds(const TimeRange& range, const std::string& identity, const CIDList& owners, bool eventsOnly,
                   bool contactsOnly, bool namesOnly);

enum RequestKind : int32_t {
    RK_Poll = 1,
    RK_FindEvents = 2,
    RK_CreateEvent = 3,
    RK_UpdateEvent = 4,
    RK_DeleteEvent = 5,
    RK_SendNotifications = 6,
    RK_SendContactAddress = 7,
    RK_GetEventSummary = 8,
    RK_GetNextAvailableTime = 10,
    RK_CreateContact = 14,
    RK_UpdateContact = 15,
    RK_DeleteContact = 16,
    RK_GetContactSummary = 17,
    RK_CreateAlarm = 18,
    RK_UpdateAlarm = 19,
    RK_DeleteAlarm = 20,
    RK_ChangePassword = 21,
};

class CQueueRequest {
public:
    virtual ~CQueueRequest() = default;
    virtual RequestKind GetType() const = 0;
};

class CRequestWithCallback : public virtual CQueueRequest {
public:
    // 0 sends the results to the worker's default window.
    explicit CRequestWithCallback(HWND resultWindow) : m_resultWindow(resultWindow) {}
    HWND GetResultWindow() const { return m_resultWindow; }

private:
    HWND m_resultWindow;
};

class CRequestWithIDListCallback : public CRequestWithCallback {
public:
    CRequestWithIDListCallback(const CIDList& ids, HWND resultWindow);
    const CIDList& GetIDs() const { return m_ids; }

private:
    CIDList m_ids;
};

class CRequestWithIdentity : public virtual CQueueRequest {
public:
    explicit CRequestWithIdentity(std::string identity) : m_identity(std::move(identity)) {}
    const std::string& GetIdentity() const { return m_identity; }

private:
    std::string m_identity;
};

class CRequestWithBinaryData : public virtual CQueueRequest {
public:
    const std::vector<uint8_t>& GetData() const { return m_data; }
    uint32_t GetLength() const { return static_cast<uint32_t>(m_data.size()); }

protected:
    std::vector<uint8_t> m_data;
};

// Carries an object's stream bytes, taken when the request is made, so that
// the caller may change or release the object at once. The worker does not
// send these: it sends the cached object as it is when it takes the request
// (a later change may have been queued behind, or sent, by then).
class CRequestSendObject : public CRequestWithBinaryData {
protected:
    template <class Object>
    void TakeBytes(const Object& object);
};

class CRequestSendEvent : public CRequestSendObject {
public:
    explicit CRequestSendEvent(const CScheduleEvent& event);
    const std::string& GetUniqueID() const { return m_uniqueID; }

private:
    std::string m_uniqueID;
};

class CRequestSendContact : public CRequestSendObject {
public:
    explicit CRequestSendContact(const CContact& contact);
    const std::string& GetUniqueID() const { return m_uniqueID; }

private:
    std::string m_uniqueID;
};

class CRequestSendAlarm : public CRequestSendObject {
public:
    explicit CRequestSendAlarm(const CAlarm& alarm);
    const std::string& GetUniqueID() const { return m_uniqueID; }

private:
    std::string m_uniqueID;
};

// Requests that carry only a unique id (the deletes).
class CRequestWithUniqueID : public virtual CQueueRequest {
public:
    explicit CRequestWithUniqueID(std::string uniqueID) : m_uniqueID(std::move(uniqueID)) {}
    const std::string& GetUniqueID() const { return m_uniqueID; }

private:
    std::string m_uniqueID;
};

class CRequestGetEventSummary : public CRequestWithIDListCallback {
public:
    CRequestGetEventSummary(const TimeRange& range, const CIDList& names, HWND resultWindow);
    RequestKind GetType() const override { return RK_GetEventSummary; }
    const TimeRange& GetRange() const { return m_range; }

private:
    TimeRange m_range;
};

class CRequestPoll : public CRequestGetEventSummary, public CRequestWithIdentity {
public:
    CRequestPoll(const TimeRange& range, const CIDList& names, std::string identity, const CIDList& second,
                 bool forceCompare, bool flag2, bool flag3, bool flag4, HWND resultWindow);
    RequestKind GetType() const override { return RK_Poll; }
    // Forces the change-counter comparison.
    bool GetForceCompare() const { return m_flags[0]; }
    // The three flags that go to the fetch of changed kinds.
    bool GetFlag(int index) const { return m_flags[index]; }
    const CIDList& GetSecondIDs() const { return m_second; }
    // The kinds it fetches (PollKinds).
    uint32_t GetKinds() const;
    // Whether this poll does all that other would: every kind of it, and
    // forced when other is.
    bool Covers(const CRequestPoll& other) const;

private:
    bool m_flags[4];
    CIDList m_second;
};

class CRequestDoFindEvents : public CRequestWithIDListCallback {
public:
    CRequestDoFindEvents(const CIDList& names, const EventFindCriteria& criteria,
                         const std::optional<ContactFindCriteria>& contact, const CIDList& list1,
                         const CIDList& list2, const CIDList& list3, bool idsOnly, HWND resultWindow);
    RequestKind GetType() const override { return RK_FindEvents; }
    const EventFindCriteria& GetCriteria() const { return m_criteria; }
    const std::optional<ContactFindCriteria>& GetContactCriteria() const { return m_contact; }
    const CIDList& GetList(int index) const { return m_lists[index]; }
    bool GetIDsOnly() const { return m_idsOnly; }

private:
    EventFindCriteria m_criteria;
    std::optional<ContactFindCriteria> m_contact;
    CIDList m_lists[3];
    bool m_idsOnly;
};

class CRequestSendCreateEvent : public CRequestSendEvent {
public:
    using CRequestSendEvent::CRequestSendEvent;
    RequestKind GetType() const override { return RK_CreateEvent; }
};

class CRequestSendUpdateEvent : public CRequestSendEvent {
public:
    using CRequestSendEvent::CRequestSendEvent;
    RequestKind GetType() const override { return RK_UpdateEvent; }
};

class CRequestSendDeleteEvent : public CRequestWithUniqueID {
public:
    using CRequestWithUniqueID::CRequestWithUniqueID;
    RequestKind GetType() const override { return RK_DeleteEvent; }
};

class CRequestSendNotifications : public CQueueRequest {
public:
    RequestKind GetType() const override { return RK_SendNotifications; }
};

class CRequestSendContactAddress : public CRequestWithIdentity {
public:
    CRequestSendContactAddress(std::string identity, std::string address)
        : CRequestWithIdentity(std::move(identity)), m_address(std::move(address))
    {
    }
    RequestKind GetType() const override { return RK_SendContactAddress; }
    const std::string& GetAddress() const { return m_address; }

private:
    std::string m_address;
};

class CRequestGetNextAvailableTime : public CRequestWithIDListCallback {
public:
    CRequestGetNextAvailableTime(const AvailableTimeQuery& query, const CIDList& names, HWND resultWindow)
        : CRequestWithIDListCallback(names, resultWindow), m_query(query)
    {
    }
    RequestKind GetType() const override { return RK_GetNextAvailableTime; }
    const AvailableTimeQuery& GetQuery() const { return m_query; }

private:
    AvailableTimeQuery m_query;
};

class CRequestSendCreateContact : public CRequestSendContact {
public:
    using CRequestSendContact::CRequestSendContact;
    RequestKind GetType() const override { return RK_CreateContact; }
};

class CRequestSendUpdateContact : public CRequestSendContact {
public:
    using CRequestSendContact::CRequestSendContact;
    RequestKind GetType() const override { return RK_UpdateContact; }
};

class CRequestSendDeleteContact : public CRequestWithUniqueID {
public:
    using CRequestWithUniqueID::CRequestWithUniqueID;
    RequestKind GetType() const override { return RK_DeleteContact; }
};

class CRequestGetContactSummary : public CRequestWithIDListCallback {
public:
    using CRequestWithIDListCallback::CRequestWithIDListCallback;
    RequestKind GetType() const override { return RK_GetContactSummary; }
};

class CRequestSendCreateAlarm : public CRequestSendAlarm {
public:
    using CRequestSendAlarm::CRequestSendAlarm;
    RequestKind GetType() const override { return RK_CreateAlarm; }
};

class CRequestSendUpdateAlarm : public CRequestSendAlarm {
public:
    // The flag: the reminder was changed through the editor (pending action 5).
    explicit CRequestSendUpdateAlarm(const CAlarm& alarm);
    RequestKind GetType() const override { return RK_UpdateAlarm; }
    bool GetEdited() const { return m_edited; }

private:
    bool m_edited;
};

class CRequestSendDeleteAlarm : public CRequestWithUniqueID {
public:
    CRequestSendDeleteAlarm(std::string uniqueID, int32_t flag)
        : CRequestWithUniqueID(std::move(uniqueID)), m_flag(flag)
    {
    }
    RequestKind GetType() const override { return RK_DeleteAlarm; }
    int32_t GetFlag() const { return m_flag; }

private:
    int32_t m_flag;
};

class CRequestChangePassword : public CRequestWithIdentity {
public:
    CRequestChangePassword(std::string identity, std::string password)
        : CRequestWithIdentity(std::move(identity)), m_password(std::move(password))
    {
    }
    RequestKind GetType() const override { return RK_ChangePassword; }
    const std::string& GetPassword() const { return m_password; }

private:
    std::string m_password;
};

// The priority each kind is queued with: 2 for creates, updates, deletes and
// the two searches, 1 for polls, summaries, the address and the password, 0
// for notifications.
int32_t RequestPriority(RequestKind kind);

// Decides which queued requests RemoveIf deletes.
class RequestFilter {
public:
    virtual ~RequestFilter() = default;
    virtual bool operator()(const CQueueRequest& request) const = 0;
};

// Accepts the polls that a newer poll makes needless: those of its result
// window that it covers. A narrower one (names only after a full poll)
// leaves the wider one queued.
class PollFilter : public RequestFilter {
public:
    explicit PollFilter(const CRequestPoll& newer) : m_newer(newer) {}
    bool operator()(const CQueueRequest& request) const override;

private:
    const CRequestPoll& m_newer;
};

class CRequestQueue {
public:
    CRequestQueue() = default;
    ~CRequestQueue();
    CRequestQueue(const CRequestQueue&) = delete;
    CRequestQueue& operator=(const CRequestQueue&) = delete;

    // Takes ownership. Returns true.
    bool Push(std::unique_ptr<CQueueRequest> request, int32_t priority);
    // Queues with the kind's own priority.
    bool Push(std::unique_ptr<CQueueRequest> request);
    // A request of the highest priority, or null when the queue is empty.
    std::unique_ptr<CQueueRequest> Pop();
    void Clear();
    void RemoveIf(const RequestFilter& filter);
    bool IsEmpty() const;
    size_t GetCount() const;

private:
    struct Entry {
        CQueueRequest* request;
        int32_t priority;
    };
    void SiftUp(size_t hole, Entry entry);
    std::unique_ptr<CQueueRequest> PopLocked();

    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
};
