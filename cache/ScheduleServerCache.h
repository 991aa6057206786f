// The data service that the application creates: CScheduleServer with the
// names, events, permission slips, contacts and categories last read by id
// kept in memory, so that repeated gets cost no database read.
//
// Threads, and who owns what:
// - Events and contacts: the objects themselves are not guarded, so an
//   instance is never shared between threads. The user-interface thread
//   (the one that made the service) owns the instances of the main caches:
//   it edits what a get gives it in place and stores it. Any other thread (a
//   communication worker) gets instances of its own, from a cache of its own
//   that is read from the store under the kind's lock; it changes them
//   freely. A store, add or remove of an event or contact on one thread
//   drops that id from the other threads' caches, so their next get reads
//   what was stored; an instance a thread still holds keeps its fields. Only
//   the reconcile state and the revision of an event, when a worker stores
//   one of them on its own (SM_Reconciled, SM_Revision), are set on the
//   user-interface thread's instance instead, which stays cached (both
//   fields are atomic): so that instance, stored in full later, does not put
//   back the state and revision of before the server confirmed the event.
//   The caches of a thread that has ended are dropped when the next thread
//   makes one.
// - Shared by every thread, under the events' mutex: the servers still to be
//   told about each event's change (CServersToSend, by unique id, in memory
//   only). Whichever thread queues a change makes the list again from the
//   attendees; a worker takes its server off when its server has accepted
//   the change and learns in the same call whether one is left, so that of
//   several workers exactly one settles the event. There is one revision per
//   event, whichever server confirmed last.
// - Names, permission slips and categories: one instance for every thread;
//   only their caches and the store are guarded.
// Lock order: below, at the mutexes.
#pragma once

#include <map>
#include <memory>
#include <thread>

#include "cache/ScheduleServer.h"
#include "model/ObjectCache.h"
#include "platform/Lock.h"

class CScheduleServerCache : public CScheduleServer {
public:
    static constexpr uint32_t kNamesCapacity = 100;
    static constexpr uint32_t kEventsCapacity = 1000000;
    static constexpr uint32_t kPermissionsCapacity = 100;
    static constexpr uint32_t kContactsCapacity = 1000000;
    static constexpr uint32_t kCategoriesCapacity = 100;

    CScheduleServerCache();
    explicit CScheduleServerCache(std::unique_ptr<INativeDB> store, DBConnectParams* connect = nullptr);
    ~CScheduleServerCache() override;

    // Gets hand out the cached instance (one new reference each); adds enter
    // the caller's object; removes drop the id. Updates need nothing: a caller
    // updates the instance a get gave it. (Events and contacts: the calling
    // thread's instances, see above.)
    // Under the names mutex for the whole call, so that two threads resolving
    // the same new name do not both create it.
    CScheduleName* FindOrCreateName(const std::string& userName, const std::string& serverName, uint32_t kind,
                                    bool guest, bool create) override;
    CScheduleName* GetName(int32_t id) override;
    void AddName(CScheduleName& name) override;
    bool RemoveName(int32_t id) override;
    CScheduleEvent* GetEvent(int32_t id) override;
    bool AddEvent(CScheduleEvent& event) override;
    bool UpdateEvent(CScheduleEvent& event) override;
    bool RemoveEvent(int32_t id) override;
    bool RemoveLoadedEvent(CScheduleEvent& event) override;
    CPermissionSlip* GetPermission(int32_t id) override;
    bool AddPermission(CPermissionSlip& slip) override;
    bool RemovePermission(int32_t id) override;
    // Removing a server removes or unbinds what belongs to it: every cache
    // is emptied.
    bool RemoveServer(int32_t id) override;
    CCategory* GetCategory(int32_t id) override;
    bool AddCategory(CCategory& category) override;
    bool RemoveCategory(int32_t id) override;
    CContact* GetContact(int32_t id) override;
    bool AddContact(CContact& contact) override;
    bool UpdateContact(CContact& contact) override;
    bool RemoveContact(int32_t id) override;

    void ClearContactCache() override;
    void ReleaseThreadCaches() override;
    void ClearEventCache() override;
    void ClearNameCache() override;
    void ClearPermissionCache();
    void ClearCategoryCache();

    // Takes the kind's mutex and the names mutex before the store's batch,
    // and keeps them until the batch ends.
    std::unique_ptr<CStoreBatch> BeginStoreBatch(DBObjectType kind) override;
    // The events' mutex, which every get, store and remove of an event takes.
    std::unique_ptr<CScopedLock> HoldEvents() override { return std::make_unique<CScopedLock>(m_mutexes[Events]); }
    std::unique_ptr<CScopedLock> HoldContacts() override
    {
        return std::make_unique<CScopedLock>(m_mutexes[Contacts]);
    }

    void PreloadNames(const std::vector<int32_t>& ids) override;

    // Entries held (for diagnostics and tests); events and contacts: those
    // of the service's own thread.
    size_t CachedNames() const;
    size_t CachedEvents() const;
    size_t CachedPermissions() const;
    size_t CachedContacts() const;
    size_t CachedCategories() const;

protected:
    CSyncObject& EventsLock() override { return m_mutexes[Events]; }
    // The calling thread's cached instances, and those it lacks read
    // together from the store and kept.
    void LoadEvents(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CScheduleEvent>>& events) override;
    void LoadContacts(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CContact>>& contacts) override;
    void ForgetBatchObject(DBObjectType type, int32_t id) override;

private:
    enum Kind { Names = 0, Events, Permissions, Contacts, Categories, KindCount };
    // The cache of objects of that type; KindCount for a type not cached.
    static Kind KindOf(DBObjectType type);

    // The calling thread's cache of the kind; the caller holds its mutex.
    CPersistentObjectCache& CacheOf(Kind kind);
    // Drops id from the caches of the kind's threads other than except.
    void DropFromThreadCaches(Kind kind, int32_t id, std::thread::id except = {});
    // Drops id from the caches of the kind other than the calling thread's;
    // the service's own thread's instance is handed to takeOver first, and
    // stays when that answers true.
    template <class T, class TakeOver>
    void DropElsewhere(Kind kind, int32_t id, TakeOver takeOver);
    // After stored was stored: the calling thread's cached instance of its
    // id, when another, takes over what was stored or is dropped, so that
    // the thread does not read the old values back.
    template <class T, class TakeOver>
    void RefreshOwn(Kind kind, const T& stored, TakeOver takeOver);

    template <class T, class BaseGet>
    T* CachedGet(Kind kind, int32_t id, BaseGet baseGet);
    // The calling thread's cached instances of the ids, and those it lacks
    // read together through baseLoad and kept.
    template <class T, class BaseLoad>
    void CachedLoad(Kind kind, const std::vector<int32_t>& ids, std::vector<TAutoPtr<T>>& objects, BaseLoad baseLoad);
    template <class T, class BaseAdd>
    bool CachedAdd(Kind kind, T& object, BaseAdd baseAdd);
    template <class T, class BaseUpdate, class TakeOver>
    bool CachedUpdate(Kind kind, T& object, BaseUpdate baseUpdate, TakeOver takeOver);
    template <class BaseRemove>
    bool CachedRemove(Kind kind, int32_t id, BaseRemove baseRemove);
    void Clear(Kind kind);
    size_t Count(Kind kind) const;

    CPersistentObjectCache m_caches[KindCount]{
        CPersistentObjectCache(kNamesCapacity), CPersistentObjectCache(kEventsCapacity),
        CPersistentObjectCache(kPermissionsCapacity), CPersistentObjectCache(kContactsCapacity),
        CPersistentObjectCache(kCategoriesCapacity)};
    // Lock order: a kind's mutex is always taken before the store's lock.
    // Loading an event, a contact or a permission slip resolves its names
    // through the names cache while its own mutex is held, so the events,
    // contacts and permission-slip mutexes come before the names mutex;
    // nothing done under the names mutex takes another kind's mutex. Each
    // mutex may be taken again by the thread holding it (a remove loads
    // through the get of its kind). RemoveServer holds none while it removes
    // and takes each in turn to clear.
    mutable CMutex m_mutexes[KindCount];
    // The thread that made the service, whose events and contacts are in
    // m_caches; every other thread's are here, by kind (Events, Contacts),
    // each with a token that expires when its thread ends: the next thread
    // to make a cache of the kind drops those of ended threads.
    struct ThreadCache {
        std::weak_ptr<const bool> alive;
        std::unique_ptr<CPersistentObjectCache> cache;
    };
    const std::thread::id m_owner = std::this_thread::get_id();
    std::map<std::thread::id, ThreadCache> m_threadCaches[KindCount];
};
