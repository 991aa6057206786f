// The object caches of the data service.
#include "cache/ScheduleServerCache.h"

#include "model/Category.h"
#include "model/Contact.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"

#include <stdexcept>

// Puts object caches in front of the base service. Gets and loads look in a cache first and ask
// the base only for what is absent; adds, updates and removes go to the base first and then adjust
// the caches. The public methods mostly name a kind and pass the base call as a lambda to a Cached
// template, which holds the kind's mutex over both the store access and the cache change, so that
// no other thread can slip in between and leave an outdated entry. Batches hold the same mutexes
// for longer, and removing a server empties the caches one after another.
CScheduleServerCache::CScheduleServerCache(std::unique_ptr<INativeDB> store, DBConnectParams* connect)
    : CScheduleServer(std::move(store), connect)
{
}

CScheduleServerCache::~CScheduleServerCache() = default;

namespace {

// Lives as long as its thread: a thread cache whose token has expired is
// left over from a thread that ended (whose id a new thread may have taken).
std::shared_ptr<const bool> ScheduleServerCacheThreadToken()
{
    // The thread's own variable is the lasting strong reference, and cache entries keep only a
    // weak one, so an entry reads as expired once the thread's locals are destroyed. Storing the
    // shared pointer anywhere else would keep a dead thread's cache looking alive.
    thread_local const std::shared_ptr<const bool> token = std::make_shared<const bool>(true);
    return token;
}

}  // namespace

// The reference is good only while the kind's mutex is held: Clear on another thread destroys the
// thread caches, and a later call may erase those of ended threads.
CPersistentObjectCache& CScheduleServerCache::CacheOf(Kind kind)
{
    const std::thread::id self = std::this_thread::get_id();
    // Names, permission slips and categories use the main cache on every thread; for events and
    // contacts only the owner thread does.
    if ((kind != Events && kind != Contacts) || self == m_owner)
        return m_caches[kind];
    auto& caches = m_threadCaches[kind];
    auto it = caches.find(self);
    if (it == caches.end() || it->second.alive.expired()) {
        // The objects of workers that ended go with them.
        std::erase_if(caches, [](const auto& entry) { return entry.second.alive.expired(); });
        // emplace leaves an existing key alone, so a stale entry under a reused thread id must
        // have been erased just before, or the new thread would inherit the old one's objects. The
        // new cache gets the capacity of the main one.
        it = caches
                 .emplace(self, ThreadCache{ScheduleServerCacheThreadToken(),
                                            std::make_unique<CPersistentObjectCache>(m_caches[kind].GetCapacity())})
                 .first;
    }
    return *it->second.cache;
}

// The default for except is the id of no thread, so leaving it out drops the object from every
// thread's cache, the caller's included.
void CScheduleServerCache::DropFromThreadCaches(Kind kind, int32_t id, std::thread::id except)
{
    for (auto& [thread, cache] : m_threadCaches[kind])
        if (thread != except)
            cache.cache->Remove(static_cast<uint32_t>(id));
}

template <class T, class TakeOver>
void CScheduleServerCache::DropElsewhere(Kind kind, int32_t id, TakeOver takeOver)
{
    // Ids are signed but cache keys are unsigned: -1 becomes 4294967295. Every access converts the
    // same way, so an id always meets its own entry.
    const auto key = static_cast<uint32_t>(id);
    // On the owner thread the main cache is the caller's own, which RefreshOwn deals with, so only
    // a worker touches it here.
    if (std::this_thread::get_id() != m_owner) {
        CPersistentObject* held = nullptr;
        if (m_caches[kind].Lookup(key, held) && !takeOver(*static_cast<T*>(held)))
            m_caches[kind].Remove(key);
    }
    DropFromThreadCaches(kind, id, std::this_thread::get_id());
}

template <class T, class TakeOver>
void CScheduleServerCache::RefreshOwn(Kind kind, const T& stored, TakeOver takeOver)
{
    const auto key = static_cast<uint32_t>(stored.GetID());
    CPersistentObjectCache& own = CacheOf(kind);
    CPersistentObject* held = nullptr;
    // When the stored object is the cached instance itself it already has the new values and
    // stays. Only a separate instance with the same id has to take them over or go.
    if (own.Lookup(key, held) && static_cast<T*>(held) != &stored && !takeOver(*static_cast<T*>(held)))
        own.Remove(key);
}

template <class T, class BaseGet>
T* CScheduleServerCache::CachedGet(Kind kind, int32_t id, BaseGet baseGet)
{
    // Held across the lookup, the read and the Add. Otherwise two threads missing the same name
    // could each enter an instance, or a store could fall between the read and the Add and leave
    // old values cached.
    CScopedLock lock(m_mutexes[kind]);
    CPersistentObjectCache& cache = CacheOf(kind);
    CPersistentObject* cached = nullptr;
    if (cache.Lookup(static_cast<uint32_t>(id), cached)) {
        // A hit hands out a reference on top of the cache's, so the caller can release its own
        // while the entry stays.
        cached->AddRef();
        return static_cast<T*>(cached);
    }
    T* object = baseGet();
    // An id that was not found is not remembered; the next get for it asks the base again.
    if (object != nullptr)
        cache.Add(static_cast<uint32_t>(id), object);
    return object;
}

template <class T, class BaseLoad>
void CScheduleServerCache::CachedLoad(Kind kind, const std::vector<int32_t>& ids, std::vector<TAutoPtr<T>>& objects,
                                      BaseLoad baseLoad)
{
    CScopedLock lock(m_mutexes[kind]);
    CPersistentObjectCache& cache = CacheOf(kind);
    objects.clear();
    // The result has one slot per requested id, in the same order. Slots whose object cannot be
    // found stay null.
    objects.resize(ids.size());
    std::vector<int32_t> missing;
    for (size_t i = 0; i < ids.size(); ++i) {
        CPersistentObject* found = nullptr;
        if (cache.Lookup(static_cast<uint32_t>(ids[i]), found))
            objects[i] = static_cast<T*>(found);
        else
            missing.push_back(ids[i]);
    }
    if (missing.empty())
        return;
    // baseLoad must give one slot per missing id, in order and null where nothing was found. With
    // ids 5, 7, 5 and only 7 cached, missing is 5, 5: place 0 takes loaded[0] and enters it, place
    // 1 is skipped as filled, and place 2 reaches loaded[1] but finds 5 cached and takes the first
    // instance.
    std::vector<TAutoPtr<T>> loaded;
    baseLoad(missing, loaded);
    size_t next = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (objects[i] != nullptr)
            continue;
        // next moves on even when the slot is null; otherwise the objects after it would be
        // matched to the wrong ids.
        TAutoPtr<T>& object = loaded[next++];
        if (object == nullptr)
            continue;
        // An id asked for twice: the instance the first place entered.
        CPersistentObject* held = nullptr;
        if (cache.Lookup(static_cast<uint32_t>(ids[i]), held))
            objects[i] = static_cast<T*>(held);
        else {
            cache.Add(static_cast<uint32_t>(ids[i]), object.get());
            objects[i] = std::move(object);
        }
    }
}

void CScheduleServerCache::LoadEvents(const std::vector<int32_t>& ids,
                                      std::vector<TAutoPtr<CScheduleEvent>>& events)
{
    CachedLoad(Events, ids, events, [this](const std::vector<int32_t>& missing, auto& loaded) {
        CScheduleServer::LoadEvents(missing, loaded);
    });
}

void CScheduleServerCache::PreloadNames(const std::vector<int32_t>& ids)
{
    CScopedLock lock(m_mutexes[Names]);
    CPersistentObjectCache& cache = CacheOf(Names);
    // Only as many as fit: a full cache would drop names still to be asked
    // for to make room.
    size_t room = cache.GetCapacity() > cache.GetCount() ? cache.GetCapacity() - cache.GetCount() : 0;
    std::vector<int32_t> missing;
    for (int32_t id : ids) {
        CPersistentObject* found = nullptr;
        // Id 0 is passed over, and ids already cached use up no room.
        if (room > 0 && id != 0 && !cache.Lookup(static_cast<uint32_t>(id), found)) {
            missing.push_back(id);
            --room;
        }
    }
    if (missing.empty())
        return;
    std::vector<TAutoPtr<CScheduleName>> loaded;
    try {
        // Only std::runtime_error is swallowed, as preloading merely saves later reads; any other
        // exception reaches the caller.
        LoadNames(missing, loaded);
    } catch (const std::runtime_error&) {
        // The GetName that asks meets the failure and reports it.
        return;
    }
    for (size_t i = 0; i < missing.size(); ++i)
        if (loaded[i] != nullptr)
            cache.Add(static_cast<uint32_t>(missing[i]), loaded[i].get());
}

void CScheduleServerCache::LoadContacts(const std::vector<int32_t>& ids, std::vector<TAutoPtr<CContact>>& contacts)
{
    CachedLoad(Contacts, ids, contacts, [this](const std::vector<int32_t>& missing, auto& loaded) {
        CScheduleServer::LoadContacts(missing, loaded);
    });
}

template <class T, class BaseAdd>
bool CScheduleServerCache::CachedAdd(Kind kind, T& object, BaseAdd baseAdd)
{
    CScopedLock lock(m_mutexes[kind]);
    // A failed add leaves the caches as they were.
    if (!baseAdd())
        return false;
    // The id is known only once the base add has stored the object.
    CacheOf(kind).Add(static_cast<uint32_t>(object.GetID()), &object);
    return true;
}

template <class T, class BaseUpdate, class TakeOver>
bool CScheduleServerCache::CachedUpdate(Kind kind, T& object, BaseUpdate baseUpdate, TakeOver takeOver)
{
    CScopedLock lock(m_mutexes[kind]);
    const bool stored = baseUpdate();
    // Other threads' caches come first, then the caller's own. takeOver can therefore run twice
    // for one worker's store: on the main cache's instance and on the worker's own cached one, if
    // that is a different object.
    DropElsewhere<T>(kind, object.GetID(), takeOver);
    RefreshOwn(kind, object, takeOver);
    return stored;
}

template <class BaseRemove>
bool CScheduleServerCache::CachedRemove(Kind kind, int32_t id, BaseRemove baseRemove)
{
    CScopedLock lock(m_mutexes[kind]);
    if (!baseRemove())
        return false;
    // Removing spares no thread: the main cache and every thread cache lose the id, the caller's
    // among them.
    m_caches[kind].Remove(static_cast<uint32_t>(id));
    DropFromThreadCaches(kind, id);
    return true;
}

void CScheduleServerCache::Clear(Kind kind)
{
    CScopedLock lock(m_mutexes[kind]);
    m_caches[kind].Clear();
    // Ended threads' caches go with the rest.
    m_threadCaches[kind].clear();
}

size_t CScheduleServerCache::Count(Kind kind) const
{
    CScopedLock lock(m_mutexes[kind]);
    // Counts the main cache only; entries in worker threads' caches are not added.
    return m_caches[kind].GetCount();
}

// The lambdas name CScheduleServer explicitly. An unqualified call would dispatch back to the
// override and recurse without end.
#define QD_CACHED_GET_REMOVE(Type, Kind_, Get, Remove)                                                      \
    Type* CScheduleServerCache::Get(int32_t id)                                                              \
    {                                                                                                        \
        return CachedGet<Type>(Kind_, id, [&] { return CScheduleServer::Get(id); });                         \
    }                                                                                                        \
    bool CScheduleServerCache::Remove(int32_t id)                                                            \
    {                                                                                                        \
        return CachedRemove(Kind_, id, [&] { return CScheduleServer::Remove(id); });                         \
    }

#define QD_CACHED_KIND(Type, Kind_, Get, Add, Remove)                                                        \
    QD_CACHED_GET_REMOVE(Type, Kind_, Get, Remove)                                                           \
    bool CScheduleServerCache::Add(Type& object)                                                             \
    {                                                                                                        \
        return CachedAdd(Kind_, object, [&] { return CScheduleServer::Add(object); });                       \
    }

bool CScheduleServerCache::UpdateEvent(CScheduleEvent& event)
{
    // If a worker stores only revision 4 of an event, the main cache's instance gets revision 4
    // and stays, while other workers' copies are dropped. A store in any other mode answers false,
    // so separate cached instances are dropped and read again.
    return CachedUpdate(Events, event, [&] { return CScheduleServer::UpdateEvent(event); },
                        [&](CScheduleEvent& held) {
                            // A state or revision stored on its own: the
                            // user-interface thread's instance, and the calling
                            // thread's when it is another, take it over and
                            // stay, as they then read as stored (and must not
                            // store the old value back).
                            if (event.GetStoreMode() == CScheduleEvent::SM_Reconciled)
                                held.SetReconcileState(event.GetReconcileState());
                            else if (event.GetStoreMode() == CScheduleEvent::SM_Revision)
                                held.GetInfo().SetRevision(event.GetInfo().GetRevision());
                            else
                                return false;
                            return true;
                        });
}

bool CScheduleServerCache::UpdateContact(CContact& contact)
{
    // Only the field named by the update mode is copied, so the held instance's other fields,
    // perhaps edited since, are left alone.
    return CachedUpdate(Contacts, contact, [&] { return CScheduleServer::UpdateContact(contact); },
                        [&](CContact& held) {
                            // As for events: what a worker stores on its own.
                            if (contact.UpdateMode == CContact::UM_Reconciled)
                                held.Reconciled = static_cast<int16_t>(contact.Reconciled);
                            else if (contact.UpdateMode == CContact::UM_Revision)
                                held.Revision = static_cast<int32_t>(contact.Revision);
                            else
                                return false;
                            return true;
                        });
}

bool CScheduleServerCache::RemoveLoadedEvent(CScheduleEvent& event)
{
    // The base gets the loaded object itself; its id is read before the removal starts and is then
    // used to drop the cached entries.
    return CachedRemove(Events, event.GetID(), [&] { return CScheduleServer::RemoveLoadedEvent(event); });
}

// Names take the shorter macro because AddName returns nothing and is written out below.
// UpdateEvent and UpdateContact stand outside the macros as each has its own takeOver.
QD_CACHED_GET_REMOVE(CScheduleName, Names, GetName, RemoveName)
QD_CACHED_KIND(CScheduleEvent, Events, GetEvent, AddEvent, RemoveEvent)
QD_CACHED_KIND(CPermissionSlip, Permissions, GetPermission, AddPermission, RemovePermission)
QD_CACHED_KIND(CCategory, Categories, GetCategory, AddCategory, RemoveCategory)
QD_CACHED_KIND(CContact, Contacts, GetContact, AddContact, RemoveContact)

#undef QD_CACHED_KIND
#undef QD_CACHED_GET_REMOVE

CScheduleName* CScheduleServerCache::FindOrCreateName(const std::string& userName, const std::string& serverName,
                                                      uint32_t kind, bool guest, bool create)
{
    CScopedLock lock(m_mutexes[Names]);
    return CScheduleServer::FindOrCreateName(userName, serverName, kind, guest, create);
}

void CScheduleServerCache::AddName(CScheduleName& name)
{
    // The base reports no result, so the lambda answers true. If the base throws, the name is not
    // cached and the lock is released on the way out.
    CachedAdd(Names, name, [&] {
        CScheduleServer::AddName(name);
        return true;
    });
}

bool CScheduleServerCache::RemoveServer(int32_t id)
{
    // When the base refuses, no cache is touched. Each clear below locks and unlocks its own kind,
    // so two kinds' mutexes are not held together here.
    if (!CScheduleServer::RemoveServer(id))
        return false;
    ClearNameCache();
    ClearPermissionCache();
    ClearContactCache();
    ClearEventCache();
    ClearCategoryCache();
    return true;
}

CScheduleServerCache::Kind CScheduleServerCache::KindOf(DBObjectType type)
{
    switch (type) {
    case DBOT_Name: return Names;
    case DBOT_Event: return Events;
    case DBOT_PermissionSlip: return Permissions;
    case DBOT_Contact: return Contacts;
    case DBOT_Category: return Categories;
    // KindCount is one past the last array index, so callers must test for it before using the
    // result on m_caches or m_mutexes.
    default: return KindCount;
    }
}

std::unique_ptr<CStoreBatch> CScheduleServerCache::BeginStoreBatch(DBObjectType type)
{
    // The written lock order: the kind's mutex, the names mutex, the store's.
    class CLockedBatch : public CStoreBatch {
    public:
        // Members are built in declaration order, whatever order this list has, so moving the
        // declarations below would change the lock order. For an event batch it is events, then
        // names, then the store's batch; for a names batch m_kind stays null, since m_names
        // already covers it.
        CLockedBatch(CMutex* kind, CMutex& names) : m_kind(kind != nullptr ? new CScopedLock(*kind) : nullptr),
                                                    m_names(names)
        {
        }
        void Commit() override { m_batch->Commit(); }
        void Begin(std::unique_ptr<CStoreBatch> batch) { m_batch = std::move(batch); }

    private:
        // Released in the opposite order: the store's batch ends first.
        std::unique_ptr<CScopedLock> m_kind;
        CScopedLock m_names;
        std::unique_ptr<CStoreBatch> m_batch;
    };
    const Kind kind = KindOf(type);
    auto batch = std::make_unique<CLockedBatch>(kind != KindCount && kind != Names ? &m_mutexes[kind] : nullptr,
                                                m_mutexes[Names]);
    // Begun only once both mutexes are held. If this throws, destroying the wrapper releases them.
    batch->Begin(CScheduleServer::BeginStoreBatch(type));
    return batch;
}

void CScheduleServerCache::ForgetBatchObject(DBObjectType type, int32_t id)
{
    const Kind kind = KindOf(type);
    if (kind == KindCount)
        return;
    // Taken anew even when a batch of this thread already holds the kind's mutex, which the
    // holding thread may do.
    CScopedLock lock(m_mutexes[kind]);
    m_caches[kind].Remove(static_cast<uint32_t>(id));
    DropFromThreadCaches(kind, id);
}

void CScheduleServerCache::ClearContactCache() { Clear(Contacts); }

void CScheduleServerCache::ReleaseThreadCaches()
{
    const std::thread::id self = std::this_thread::get_id();
    // The owner's objects are in the main caches, which stay.
    if (self == m_owner)
        return;
    for (Kind kind : {Events, Contacts}) {
        // Declared outside the locked block so that the cache and its objects are destroyed after
        // the mutex is released, and other threads need not wait for that.
        std::unique_ptr<CPersistentObjectCache> released;
        {
            CScopedLock lock(m_mutexes[kind]);
            auto it = m_threadCaches[kind].find(self);
            if (it == m_threadCaches[kind].end())
                continue;
            // Moved out before the erase, which would otherwise destroy the cache under the lock.
            released = std::move(it->second.cache);
            m_threadCaches[kind].erase(it);
        }
    }
}
void CScheduleServerCache::ClearEventCache() { Clear(Events); }
void CScheduleServerCache::ClearNameCache() { Clear(Names); }
void CScheduleServerCache::ClearPermissionCache() { Clear(Permissions); }
void CScheduleServerCache::ClearCategoryCache() { Clear(Categories); }

size_t CScheduleServerCache::CachedNames() const { return Count(Names); }
size_t CScheduleServerCache::CachedEvents() const { return Count(Events); }
size_t CScheduleServerCache::CachedPermissions() const { return Count(Permissions); }
size_t CScheduleServerCache::CachedContacts() const { return Count(Contacts); }
size_t CScheduleServerCache::CachedCategories() const { return Count(Categories); }
