// Notice delivery of the data service's document.
#include "cache/QuendraDoc.h"

#include "platform/Messages.h"

#include <vector>

namespace {

struct HeldNotice {
    CQuendraDocImpl::Notice notice;
    DBObjectType type;
    int32_t id;
};

// The document holding back this thread's notices, and the notices.
thread_local CQuendraDocImpl* t_holder = nullptr;
thread_local std::vector<HeldNotice> t_held;

}  // namespace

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

void CQuendraDocImpl::HoldNotices()
{
    t_holder = this;
    t_held.clear();
}

void CQuendraDocImpl::ReleaseNotices(bool post)
{
    if (t_holder != this)
        return;
    t_holder = nullptr;
    std::vector<HeldNotice> held;
    held.swap(t_held);
    if (post)
        for (const HeldNotice& h : held)
            PostNotice(h.notice, h.type, h.id);
}

void CQuendraDocImpl::PostNotice(Notice notice, DBObjectType type, int32_t id)
{
    if (t_holder == this) {
        t_held.push_back({notice, type, id});
        return;
    }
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
