// Finding a cached name by user and server name, binding, renaming or
// creating it as the reference asks.
#include "cache/ScheduleServer.h"

#include <cstring>

#include "model/AutoPtr.h"
#include "model/ScheduleName.h"
#include "model/User.h"
#include "settings/Settings.h"

namespace {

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

    // The store compares user and server names without letter case.
    int32_t id = 0;
    bool found = FindNameID(userName, serverName, id);
    if (!found && !serverName.empty())
        found = FindNameID(userName, std::string(), id);

    TAutoPtr<CScheduleName> name;
    if (found)
        name.Reset(GetName(id));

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
        if (bind || rename) {
            name->SetUser(fitted);
            UpdateName(*name);
        }
    }
    CScheduleName* result = name.get();
    result->AddRef();
    return result;
}

CScheduleName* CScheduleServer::FindOrCreateNameLike(const CScheduleName& name, bool create)
{
    const CUser& user = name.GetUser();
    return FindOrCreateName(user.GetName(), user.GetServer(), name.GetKind(), name.IsGuest(), create);
}
