// Finding a cached name by user and server name, binding, renaming or
// creating it as the reference asks.
#include "cache/ScheduleNames.h"

#include <cstring>

#include "cache/ScheduleServer.h"
#include "cache/SentChangeKinds.h"

#include "model/AutoPtr.h"
#include "model/ScheduleName.h"
#include "model/User.h"
#include "settings/Settings.h"

bool SameNameText(const char* a, const std::string& b)
{
    const size_t length = std::strlen(a);
    if (length != b.size())
        return false;
    for (size_t i = 0; i < length; ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

namespace {

thread_local CNameLookupScope* t_innermostNameScope = nullptr;

// Whether the cache would still find name for that user and server name:
// the same user, bound to that server or to none.
bool StillNamed(const CScheduleName& name, const std::string& userName, const std::string& serverName)
{
    const CUser& user = name.GetUser();
    return SameNameText(user.GetName(), userName) &&
           (user.GetServer()[0] == '\0' || SameNameText(user.GetServer(), serverName));
}

// The "GuestList" section without userName; the others keep the value 1.
void RemoveFromGuestList(const std::string& userName)
{
    const std::vector<std::string> names = GuestListSettings.ListNames();
    GuestListSettings.Clear();
    for (const std::string& name : names) {
        if (name != userName)
            GuestListSettings.AddWithDefault(1, name);
    }
}

}  // namespace

CScheduleName* CScheduleServer::FindOrCreateName(const std::string& givenUser, const std::string& givenServer,
                                                 uint32_t kind, bool guest, bool create)
{
    // A name holds at most 63 characters of the user name and 31 of the
    // server name: the look-up compares what a new name would hold, or an
    // over-long name would be created anew on every call.
    const CUser fitted(givenUser, givenServer);
    const std::string userName = fitted.GetName();
    const std::string serverName = fitted.GetServer();

    CNameLookupScope* const scope = CNameLookupScope::Current(*this);
    TAutoPtr<CScheduleName> name;
    int32_t id = 0;
    if (scope != nullptr && scope->Recall(userName, serverName, id)) {
        name.Reset(GetName(id));
        if (name != nullptr && !StillNamed(*name, userName, serverName))
            name.Reset();
        if (name == nullptr)
            scope->Forget(userName, serverName);
    }
    if (name == nullptr) {
        // The store compares user and server names without letter case.
        bool found = FindNameID(userName, serverName, id);
        if (!found && !serverName.empty())
            found = FindNameID(userName, std::string(), id);
        if (found)
            name.Reset(GetName(id));
        // A name bound to no server that was another server's stays that
        // server's: this server's user of the login is another person.
        if (name != nullptr && !name->HasServerName() && !serverName.empty()) {
            const std::string former = name->ServerOrFormer();
            if (!former.empty() && !SameNameText(former.c_str(), serverName))
                name.Reset();
        }
    }

    if (name != nullptr && name->IsGuest() != guest) {
        if (guest)
            return nullptr;
        // Asked for as a member: the name is no guest any more. The flag
        // reaches the cache only when the name is stored below.
        name->SetGuest(false);
        RemoveFromGuestList(name->GetUser().GetName());
    }

    if (name == nullptr) {
        if (!create)
            return nullptr;
        name.Reset(new CScheduleName());
        name->SetUser(fitted);
        name->SetKind(kind);
        name->SetGuest(guest);
        AddName(*name);
    } else {
        const CUser& user = name->GetUser();
        const bool bind = !name->HasServerName() && ServerExists(serverName);
        const bool rename = std::strcmp(user.GetServer(), serverName.c_str()) == 0 &&
                            std::strcmp(user.GetName(), userName.c_str()) != 0;
        // Unbound by an earlier build's removal of a server it noted nothing
        // of (the upgrade marked it).
        const bool formerNotKnown = name->FormerServerNotKnown() && !serverName.empty();
        // Bound again: the server a removal unbound it from is no longer kept.
        const bool hadFormer = bind && (!name->ServerOrFormer().empty() || formerNotKnown);
        if (bind || rename) {
            // Names are shared between threads unguarded: another thread may
            // be writing this instance, so the change goes to a copy that
            // replaces it in the cache. Holders of the old instance keep its
            // fields (an unbound name still writes the server it was on).
            TAutoPtr<CScheduleName> changed;
            changed.Reset(new CScheduleName(*name));
            changed->SetUser(fitted);
            UpdateName(*changed);
            ClearNameCache();
            name = std::move(changed);
        }
        if (hadFormer)
            SettleChangesSent(kFormerServerOfNameKind, std::to_string(name->GetID()), std::string());
        // A copy naming the user on a server not stored here says which
        // server it was (this name is the one that server's user of the
        // login is taken for), kept as a removal here keeps it. From then on
        // its events wait for that server and keep the name's server in
        // what goes to the others.
        if (!bind && formerNotKnown) {
            ReplaceChangesSent(kFormerServerOfNameKind, std::to_string(name->GetID()), std::string(), serverName);
            ClearNameCache();
            TAutoPtr<CScheduleName> learned;
            learned.Reset(GetName(name->GetID()));
            if (learned != nullptr)
                name = std::move(learned);
        }
    }
    CScheduleName* result = name.get();
    if (scope != nullptr)
        scope->Remember(userName, serverName, result->GetID());
    result->AddRef();
    return result;
}

CScheduleName* CScheduleServer::FindOrCreateNameLike(const CScheduleName& name, bool create)
{
    const CUser& user = name.GetUser();
    return FindOrCreateName(user.GetName(), user.GetServer(), name.GetKind(), name.IsGuest(), create);
}

// ---- CNameLookupScope ----

CNameLookupScope::CNameLookupScope(const IScheduleServer& service)
    : m_service(service), m_outer(t_innermostNameScope)
{
    t_innermostNameScope = this;
}

CNameLookupScope::~CNameLookupScope()
{
    t_innermostNameScope = m_outer;
}

CNameLookupScope* CNameLookupScope::Current(const IScheduleServer& service)
{
    for (CNameLookupScope* scope = t_innermostNameScope; scope != nullptr; scope = scope->m_outer)
        if (&scope->m_service == &service)
            return scope;
    return nullptr;
}

bool CNameLookupScope::Recall(const std::string& userName, const std::string& serverName, int32_t& id) const
{
    const auto found = m_ids.find({userName, serverName});
    if (found == m_ids.end())
        return false;
    id = found->second;
    return true;
}

void CNameLookupScope::Remember(const std::string& userName, const std::string& serverName, int32_t id)
{
    m_ids[{userName, serverName}] = id;
}

void CNameLookupScope::Forget(const std::string& userName, const std::string& serverName)
{
    m_ids.erase({userName, serverName});
}
