/*
 * Reaches the data service and the current identity through GetQuendraApp, asked afresh on each
 * call, so nothing is cached here. The plain lookups answer null, empty or false when there is no
 * application, while ResolveName and ReadName go through TheScheduleServer and can throw. Those
 * two put their result into the caller's holder.
 */
#include "model/ServiceLookup.h"

#include <stdexcept>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/Quendra.h"
#include "model/ScheduleName.h"

IScheduleServer* CurrentScheduleServer()
{
    CQuendra* app = GetQuendraApp();
    return app != nullptr ? app->GetScheduleServer() : nullptr;
}

IScheduleServer& TheScheduleServer()
{
    IScheduleServer* server = CurrentScheduleServer();
    if (server == nullptr)
        throw std::logic_error("no schedule data service");
    return *server;
}

std::string CurrentServerName()
{
    CQuendra* app = GetQuendraApp();
    return app != nullptr ? app->GetServerName() : std::string();
}

bool FindServerID(const std::string& serverName, int32_t& id)
{
    IScheduleServer* server = CurrentScheduleServer();
    return server != nullptr && server->GetServerIDByName(serverName, id);
}

bool CurrentUserNameID(int32_t& id)
{
    CQuendra* app = GetQuendraApp();
    if (app == nullptr)
        return false;
    const std::string identity = app->GetIdentityName();
    TAutoPtr<CScheduleName> own;
    own.Reset(app->GetPersonName(app->GetServerName(), identity.empty() ? app->GetUserName() : identity));
    if (own == nullptr)
        return false;
    id = own->GetID();
    return true;
}

void ResolveName(TAutoPtr<CScheduleName>& held, int32_t id)
{
    // A holder already on this id returns before the service is asked for, so this case works
    // without one.
    if (held.get() != nullptr && held->GetID() == id)
        return;
    held.Reset(TheScheduleServer().GetName(id));
}

void ReadName(IQDStream& stream, TAutoPtr<CScheduleName>& held, bool create)
{
    TAutoPtr<CScheduleName> name;
    name.Reset(new CScheduleName());
    // The parsed name serves only as the pattern to match; if this throws, held keeps its former
    // name.
    name->Read(stream);
    held.Reset(TheScheduleServer().FindOrCreateNameLike(*name, create));
}
