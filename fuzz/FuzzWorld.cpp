/*
 * Keeps names and events in memory for the readers and prepares the process state that inputs
 * share. Names enter through FindOrCreateNameLike and events through KeepEvent; both take ids from
 * one counter, and the look-ups hand objects out with a reference added for the caller. A get by
 * id throws when the object is missing, while a find returns nullptr or false. InitFuzzProcess
 * belongs before the first CFuzzZone, because its one run sets the time zone itself and would
 * replace a zone already chosen.
 */
#include "fuzz/FuzzWorld.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "model/DataDesc.h"
#include "model/DefaultZone.h"
#include "model/RecurringInfo.h"
#include "platform/Registry.h"

namespace {

// One reference for the caller, as the data service hands objects over.
template <class T>
T* Share(const std::map<int32_t, TAutoPtr<T>>& objects, int32_t id)
{
    const auto it = objects.find(id);
    // A missing id gives nullptr and adds no reference, so the caller releases only what it was
    // really given.
    T* object = it == objects.end() ? nullptr : it->second.get();
    if (object != nullptr)
        object->AddRef();
    return object;
}

// Being noreturn lets the typed gets end in this call without a return statement after it.
[[noreturn]] void NotInCache(const char* what)
{
    throw std::runtime_error(std::string(what) + " not in the cache");
}

// The registry folder lives as long as the process.
class RegistryFolder {
public:
    RegistryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quendra-fuzz-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the pattern must be writable
        // and is the real path only after this call.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        m_path = pattern;
        SetRegistryRoot(RegistryHive::CurrentUser, m_path);
    }
    ~RegistryFolder()
    {
        std::error_code ignored;
        // The error_code overload reports failure instead of throwing; an exception leaving a
        // destructor would end the process.
        std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::filesystem::path m_path;
};

}

CScheduleName* CFuzzScheduleServer::GetName(int32_t id)
{
    if (CScheduleName* name = Share(m_names, id))
        return name;
    NotInCache("name");
}

CScheduleEvent* CFuzzScheduleServer::GetEvent(int32_t id)
{
    if (CScheduleEvent* event = Share(m_events, id))
        return event;
    NotInCache("event");
}

CContact* CFuzzScheduleServer::GetContact(int32_t) { NotInCache("contact"); }
CCategory* CFuzzScheduleServer::GetCategory(int32_t) { NotInCache("category"); }
CLabel* CFuzzScheduleServer::GetLabel(int32_t) { NotInCache("label"); }
CKeyword* CFuzzScheduleServer::GetKeyword(int32_t) { NotInCache("keyword"); }
CCustomField* CFuzzScheduleServer::GetCustomField(int16_t, int16_t, const std::string&) { NotInCache("custom field"); }

CScheduleName* CFuzzScheduleServer::FindName(int32_t id)
{
    return Share(m_names, id);
}

CScheduleEvent* CFuzzScheduleServer::FindEvent(int32_t id)
{
    return Share(m_events, id);
}

CScheduleEvent* CFuzzScheduleServer::GetEventByUniqueID(const std::string& uniqueID)
{
    // A linear scan in rising id order: when two events share a unique id, the one kept first is
    // returned.
    for (auto& [id, event] : m_events) {
        if (event->GetInfo().GetUniqueID() == uniqueID)
            return Share(m_events, id);
    }
    return nullptr;
}

bool CFuzzScheduleServer::FindNameID(const std::string& loginName, const std::string& serverName, int32_t& id)
{
    // Kind is not compared, so of two names with the same user and server but different kinds, the
    // lower id is reported.
    for (auto& [nameID, name] : m_names) {
        if (name->GetUser().GetName() == loginName && name->GetUser().GetServer() == serverName) {
            id = nameID;
            return true;
        }
    }
    return false;
}

CScheduleName* CFuzzScheduleServer::FindOrCreateName(const std::string& userName, const std::string& serverName,
                                                     uint32_t kind, bool guest, bool create)
{
    // Only a pattern for the search: the object handed out is an existing name or a new one made
    // by FindOrCreateNameLike, not this one.
    TAutoPtr<CScheduleName> like;
    like.Reset(new CScheduleName);
    like->SetUser(CUser(userName, serverName));
    like->SetKind(kind);
    like->SetGuest(guest);
    return FindOrCreateNameLike(*like, create);
}

CScheduleName* CFuzzScheduleServer::FindOrCreateNameLike(const CScheduleName& like, bool create)
{
    // User and kind together identify a name. The mail address is not compared, and a name that is
    // found keeps its own.
    for (auto& [id, name] : m_names) {
        if (name->GetUser() == like.GetUser() && name->GetKind() == like.GetKind())
            return Share(m_names, id);
    }
    if (!create)
        return nullptr;
    TAutoPtr<CScheduleName> made;
    made.Reset(new CScheduleName);
    // The id must be set before the counter moves on below: the first name made gets id 100 and
    // map key 100, and leaves the counter at 101.
    made->SetID(m_nextID);
    made->SetUser(like.GetUser());
    made->SetKind(like.GetKind());
    made->SetMailAddress(like.GetMailAddress());
    m_names[m_nextID++] = made;
    // This reference is the caller's, matching what Share adds for a name that was found, so
    // callers release both in the same way.
    made->AddRef();
    return made.get();
}

void CFuzzScheduleServer::KeepEvent(CScheduleEvent& event)
{
    // The id on the event and its map key must agree. Keeping one event twice would file it under
    // two ids, with only the later one set on it.
    event.SetID(m_nextID);
    m_events[m_nextID++] = &event;
}

FuzzWorld::FuzzWorld()
{
    app.serverName = "north";
    app.userName = "fuzzer";
    app.identityName = "fuzzer";
}

namespace {

constexpr const char* kProcessZone = "Europe/Berlin";

// Sets the zone for the C library and for ICU together, so that local times worked out by either
// agree. Both settings are process-wide and reach other threads too.
void SetZone(const char* zone)
{
    setenv("TZ", zone, 1);
    // The C library takes over the changed TZ variable here.
    tzset();
    AdoptDefaultTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
}

}  // namespace

CFuzzZone::CFuzzZone(const char* zone)
{
    SetZone(zone);
}

CFuzzZone::~CFuzzZone()
{
    SetZone(kProcessZone);
}

void InitFuzzProcess()
{
    static std::once_flag once;
    // Later calls return at once, and concurrent ones wait for the first. If the lambda throws,
    // for instance because mkdtemp failed, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        // The zone comes first because the warm-up expansion below already runs in it.
        SetZone(kProcessZone);
        DataDesc::InstallStandardCoercions();
        static RegistryFolder registry;
        // ICU loads its zone and calendar data on first use: not on the clock
        // of the first expansion timed.
        CRecurringInfo warmUp;
        warmUp.SetType(CRecurringInfo::daily);
        // 127 has the seven low bits set, one for each weekday.
        warmUp.SetWeekdayMask(127);
        warmUp.SetInterval(1);
        warmUp.SetUntil(1'800'000'000);
        RecurInstance instance;
        // The instance found is dropped; the call matters for the data it loads. The second time
        // is 3600 after the first, and the until value lies beyond all three times.
        warmUp.GetInstances(CDateTime(1'767'603'600), CDateTime(1'767'607'200), CDateTime(1'770'000'000),
                            CRecurringInfo::kNoLimit, instance);
    });
}
