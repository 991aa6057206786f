// Notice delivery of the data service's document.
#include "cache/QuendraDoc.h"

#include "platform/Messages.h"

void CQuendraDocImpl::OnObjectAdded(DBObjectType type, int32_t id)
{
    PostNotice(Notice::Added, type, id);
}

void CQuendraDocImpl::OnObjectChanged(DBObjectType type, int32_t id)
{
    PostNotice(Notice::Changed, type, id);
}

void CQuendraDocImpl::OnObjectDeleted(DBObjectType type, int32_t id)
{
    PostNotice(Notice::Deleted, type, id);
}

void CQuendraDocImpl::PostNotice(Notice notice, DBObjectType type, int32_t id)
{
    static const uint32_t added = RegisterWindowMessage("QD_ObjectAdded");
    static const uint32_t changed = RegisterWindowMessage("QD_ObjectChanged");
    static const uint32_t deleted = RegisterWindowMessage("QD_ObjectDeleted");
    static const uint32_t alarmChanged = RegisterWindowMessage("QD_AlarmChanged");
    const uint32_t message = notice == Notice::Added ? added : notice == Notice::Changed ? changed : deleted;
    // WPARAM is unsigned: the type goes as its 32-bit pattern, the id as a
    // signed value, so both read back as they were.
    for (HWND view : GetViewHandles())
        PostMessage(view, message, static_cast<uint32_t>(type), id);
    if (type == DBOT_Alarm)
        BroadcastMessage(alarmChanged, static_cast<uint32_t>(id), 0);
}
