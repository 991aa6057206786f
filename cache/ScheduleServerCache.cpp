// The object caches of the data service.
#include "cache/ScheduleServerCache.h"

#include "model/Category.h"
#include "model/Contact.h"
#include "model/PermissionSlip.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"

CScheduleServerCache::CScheduleServerCache(std::unique_ptr<INativeDB> store, DBConnectParams* connect)
    : CScheduleServer(std::move(store), connect)
{
}

CScheduleServerCache::~CScheduleServerCache() = default;

template <class T, class BaseGet>
T* CScheduleServerCache::CachedGet(Kind kind, int32_t id, BaseGet baseGet)
{
    CScopedLock lock(m_mutexes[kind]);
    CPersistentObject* cached = nullptr;
    if (m_caches[kind].Lookup(static_cast<uint32_t>(id), cached)) {
        cached->AddRef();
        return static_cast<T*>(cached);
    }
    T* object = baseGet();
    if (object != nullptr)
        m_caches[kind].Add(static_cast<uint32_t>(id), object);
    return object;
}

template <class T, class BaseAdd>
bool CScheduleServerCache::CachedAdd(Kind kind, T& object, BaseAdd baseAdd)
{
    CScopedLock lock(m_mutexes[kind]);
    if (!baseAdd())
        return false;
    // The id is known only once the base add has stored the object.
    m_caches[kind].Add(static_cast<uint32_t>(object.GetID()), &object);
    return true;
}

template <class BaseRemove>
bool CScheduleServerCache::CachedRemove(Kind kind, int32_t id, BaseRemove baseRemove)
{
    CScopedLock lock(m_mutexes[kind]);
    if (!baseRemove())
        return false;
    m_caches[kind].Remove(static_cast<uint32_t>(id));
    return true;
}

void CScheduleServerCache::Clear(Kind kind)
{
    CScopedLock lock(m_mutexes[kind]);
    m_caches[kind].Clear();
}

size_t CScheduleServerCache::Count(Kind kind) const
{
    CScopedLock lock(m_mutexes[kind]);
    return m_caches[kind].GetCount();
}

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
    CachedAdd(Names, name, [&] {
        CScheduleServer::AddName(name);
        return true;
    });
}

bool CScheduleServerCache::RemoveServer(int32_t id)
{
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
    default: return KindCount;
    }
}

std::unique_ptr<CStoreBatch> CScheduleServerCache::BeginStoreBatch(DBObjectType type)
{
    // The written lock order: the kind's mutex, the names mutex, the store's.
    class CLockedBatch : public CStoreBatch {
    public:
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
    batch->Begin(CScheduleServer::BeginStoreBatch(type));
    return batch;
}

void CScheduleServerCache::ForgetBatchObject(DBObjectType type, int32_t id)
{
    const Kind kind = KindOf(type);
    if (kind == KindCount)
        return;
    CScopedLock lock(m_mutexes[kind]);
    m_caches[kind].Remove(static_cast<uint32_t>(id));
}

void CScheduleServerCache::ClearContactCache() { Clear(Contacts); }
void CScheduleServerCache::ClearEventCache() { Clear(Events); }
void CScheduleServerCache::ClearNameCache() { Clear(Names); }
void CScheduleServerCache::ClearPermissionCache() { Clear(Permissions); }
void CScheduleServerCache::ClearCategoryCache() { Clear(Categories); }

size_t CScheduleServerCache::CachedNames() const { return Count(Names); }
size_t CScheduleServerCache::CachedEvents() const { return Count(Events); }
size_t CScheduleServerCache::CachedPermissions() const { return Count(Permissions); }
size_t CScheduleServerCache::CachedContacts() const { return Count(Contacts); }
size_t CScheduleServerCache::CachedCategories() const { return Count(Categories); }
