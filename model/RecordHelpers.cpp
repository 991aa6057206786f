/*
 * Finds the current user's person name and converts between local seconds and the UTC doubles of
 * rows, both row readers sharing one range check.
 */
#include "model/RecordHelpers.h"

#include <cmath>

#include "model/DateTime.h"
#include "model/Quendra.h"
#include "model/ScheduleName.h"

CScheduleName* CurrentPersonName(CQuendra& app)
{
    std::string user = app.GetIdentityName();
    if (user.empty())
        user = app.GetUserName();
    return app.GetPersonName(app.GetServerName(), user);
}

std::string UserNameOf(const CScheduleName* name)
{
    return name != nullptr ? std::string(name->GetUser().GetName()) : std::string();
}

double ToRowTime(int64_t localSeconds)
{
    return static_cast<double>(LocalToUtcSeconds(localSeconds));
}

int64_t RowInstant(double utcSeconds)
{
    // NaN would slip through the magnitude test alone; the limit also keeps the cast within
    // int64_t.
    if (!std::isfinite(utcSeconds) || std::fabs(utcSeconds) > 9.0e15)
        return 0;
    return static_cast<int64_t>(utcSeconds);
}

int64_t FromRowTime(double utcSeconds)
{
    return UtcToLocalSeconds(RowInstant(utcSeconds));
}
