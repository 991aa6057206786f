/*
 * Finds the acting person's name record through the application, asks the schedule server for that
 * person's reminder ids and hands them one by one to the receiver.
 */
#include "app/AlarmsDoc.h"

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/Quendra.h"
#include "model/ScheduleName.h"

void CAlarmsDoc::EnumerateAlarms(INamesReceiver& receiver) const
{
    CQuendra* app = GetQuendraApp();
    IScheduleServer* service = app != nullptr ? app->GetScheduleServer() : nullptr;
    if (service == nullptr)
        return;
    const std::string identity = app->GetIdentityName();
    TAutoPtr<CScheduleName> person;
    person.Reset(app->GetPersonName(app->GetServerName(), identity.empty() ? app->GetUserName() : identity));
    if (!person)
        return;
    IDVector ids;
    // The ids are collected first, so a failed lookup passes nothing on.
    if (!service->GetAlarmIDsOfName(person->GetID(), ids))
        return;
    for (uint32_t id : ids)
        receiver.Receive(static_cast<int32_t>(id));
}
