// Pending changes: the reconcile states the data service stores, the span of
// time that holds every event with a pending change, and the passes that send
// pending events, reminders and contacts to their servers again.
#include "cache/ScheduleServer.h"

#include <type_traits>

#include "cache/ReminderRemoval.h"
#include "model/Alarm.h"
#include "model/AutoPtr.h"
#include "model/Contact.h"
#include "model/ScheduleEvent.h"
#include "settings/Settings.h"

namespace {

// Sends one pending event again. It goes back into the span first (the
// requests are only queued): once queued, the event belongs to the worker,
// which may store it at any moment.
void ResendPendingEvent(IScheduleServer& service, CScheduleEvent& event)
{
    if (event.GetReconcileState() == RS_InStep)
        return;
    service.SetEventReconciled(event, event.GetReconcileState());
    event.SendPendingChange(true);
}

// Loads each object of ids in order and queues its change again when it is
// still pending and sendable(object) lets it go.
template <class Get, class Sendable>
void SendPending(const CIDList& ids, Get get, Sendable sendable)
{
    for (int32_t id : ids) {
        using Object = std::remove_pointer_t<decltype(get(id))>;
        TAutoPtr<Object> object;
        object.Reset(get(id));
        if (object != nullptr && object->Reconciled != RS_InStep && sendable(*object))
            object->SendPendingChange();
    }
}

// Sets a store or update mode for one store and puts the previous one back,
// also when the store raises.
template <class Get, class Set>
class CModeScope {
public:
    CModeScope(Get get, Set set, int32_t mode) : m_set(set), m_previous(get())
    {
        m_set(mode);
    }
    ~CModeScope() { m_set(m_previous); }
    CModeScope(const CModeScope&) = delete;
    CModeScope& operator=(const CModeScope&) = delete;

private:
    Set m_set;
    int32_t m_previous;
};

template <class Get, class Set>
CModeScope<Get, Set> MakeModeScope(Get get, Set set, int32_t mode)
{
    return CModeScope<Get, Set>(get, set, mode);
}

}  // namespace

void CScheduleServer::SetUnreconciledSpan(int64_t oldest, int64_t newest)
{
    std::lock_guard lock(m_spanLock);
    StoreUnreconciledSpan(oldest, newest);
}

void CScheduleServer::StoreUnreconciledSpan(int64_t oldest, int64_t newest)
{
    m_oldestUnreconciled = oldest;
    m_newestUnreconciled = newest;
    PreferencesDateSettings.Write(idxOldestUnreconciled, oldest);
    PreferencesDateSettings.Write(idxNewestUnreconciled, newest);
}

void CScheduleServer::WidenUnreconciledSpan(int64_t start, int64_t end)
{
    std::lock_guard lock(m_spanLock);
    const int64_t oldest = m_oldestUnreconciled;
    if (oldest == 0 || start < oldest) {
        m_oldestUnreconciled = start;
        PreferencesDateSettings.Write(idxOldestUnreconciled, start);
    }
    const int64_t newest = m_newestUnreconciled;
    if (newest == 0 || end > newest) {
        m_newestUnreconciled = end;
        PreferencesDateSettings.Write(idxNewestUnreconciled, end);
    }
}

int16_t ReconcileStateAfter(int16_t current, int16_t state)
{
    // A local create stays a create until the server confirms it, and an
    // occurrence change stays one when the event is marked changed again.
    const bool keep = (current == RS_Created && state != RS_InStep) ||
                      (current == RS_OccurrenceChanged && state == RS_Changed);
    return keep ? current : state;
}

void CScheduleServer::SetEventReconciled(CScheduleEvent& event, int16_t state)
{
    event.SetReconcileState(ReconcileStateAfter(event.GetReconcileState(), state));
    if (state != RS_InStep)
        WidenUnreconciledSpan(event.GetInfo().GetStart(), event.GetInfo().GetEnd());

    // Stored through an instance of its own: the event may be the cached
    // instance that another thread is storing in full, by its store mode.
    TAutoPtr<CScheduleEvent> stateOnly;
    stateOnly.Reset(new CScheduleEvent());
    stateOnly->SetID(event.GetID());
    stateOnly->SetReconcileState(event.GetReconcileState());
    stateOnly->SetStoreMode(CScheduleEvent::SM_Reconciled);
    UpdateEvent(*stateOnly);
}

// The pending events are found by their state, not looked for in the span
// alone: the span's settings reach the disk only with the next periodic save,
// so a process that ends without its shutdown loses the widening of its last
// changes, while each state is stored with its change. The span is still kept
// and refilled as before.
void CScheduleServer::SendUnreconciledEvents()
{
    // Read before the span's lock is taken: that lock is taken last.
    CIDList ids;
    GetUnreconciledEventIDs(ids);
    int64_t oldest = 0;
    int64_t newest = 0;
    {
        std::lock_guard lock(m_spanLock);
        oldest = m_oldestUnreconciled;
        newest = m_newestUnreconciled;
        const bool spanSet = oldest > 0 && newest > 0;
        if (ids.empty() && !spanSet)
            return;
        // Taken and emptied in one step, so that a worker's widening in
        // between is not lost.
        StoreUnreconciledSpan(0, 0);
    }
    try {
        for (int32_t id : ids) {
            TAutoPtr<CScheduleEvent> event;
            event.Reset(GetEvent(id));
            if (event != nullptr)
                ResendPendingEvent(*this, *event);
        }
    } catch (...) {
        // The pass stopped part-way: the events it did not reach are still
        // pending, so the span they lie in must not be forgotten.
        if (oldest > 0 && newest > 0)
            WidenUnreconciledSpan(oldest, newest);
        throw;
    }
}

void CScheduleServer::SendUnreconciledAlarms()
{
    CIDList ids;
    GetUnreconciledAlarmIDs(ids);
    // One whose event left without it (an earlier build removed the two in
    // separate writes, and the program ended between them) cannot be sent,
    // and leaves as the event did. An event that leaves after this look is
    // met by the send itself.
    SendPending(ids, [this](int32_t id) { return GetAlarm(id); },
                [this](CAlarm& alarm) { return !RemoveReminderWithoutEvent(alarm); });
}

bool CScheduleServer::RemoveReminderWithoutEvent(CAlarm& alarm)
{
    return ::RemoveReminderWithoutEvent(*this, alarm);
}

void CScheduleServer::SendUnreconciledContacts()
{
    CIDList ids;
    GetUnreconciledContactIDs(ids);
    SendPending(ids, [this](int32_t id) { return GetContact(id); }, [](const CContact&) { return true; });
}

void CScheduleServer::SetContactReconciled(CContact& contact, int16_t state)
{
    contact.Reconciled = ReconcileStateAfter(contact.Reconciled, state);
    CContact* target = &contact;
    auto scope = MakeModeScope([target] { return target->UpdateMode; },
                               [target](int32_t mode) { target->UpdateMode = mode; }, CContact::UM_Reconciled);
    UpdateContact(contact);
}

void CScheduleServer::SetContactMarked(CContact& contact, bool marked)
{
    contact.Marked = marked;
    CContact* target = &contact;
    auto scope = MakeModeScope([target] { return target->UpdateMode; },
                               [target](int32_t mode) { target->UpdateMode = mode; }, CContact::UM_Marked);
    UpdateContact(contact);
}
