#include "model/UserImpl.h"

#include <string>

#include "cache/ScheduleServer.h"
#include "model/AutoPtr.h"
#include "model/ClockSpan.h"
#include "model/EventInstance.h"
#include "model/EventsReceiver.h"
#include "model/Helpers.h"
#include "model/PermissionSlip.h"
#include "model/Quendra.h"
#include "model/RangeRule.h"
#include "model/ScheduleEvent.h"
#include "model/ScheduleName.h"
#include "model/SequenceNumber.h"
#include "model/ServiceLookup.h"
#include "model/StreamText.h"
#include "model/TimeRange.h"
#include "res/StringTable.h"

namespace {

constexpr uint32_t kLoadingEventsText = 33341;
constexpr uint32_t kProcessingCountText = 33342;
constexpr uint32_t kProcessingEventsText = 33343;
// The progress text goes through a 64-byte buffer.
constexpr size_t kProgressTextSize = 64;

enum EventFlag : int32_t { EF_View = 0, EF_ChangeTime = 1, EF_ChangeNames = 2, EF_SeeDetails = 3 };

// Flags 1 to 3 from the user's slip on the owner. When no slip can be had
// the rights are unknown: nothing may be changed, and only a private event's
// details stay hidden.
bool OwnerFlag(CScheduleEvent& event, IUserInterface& user, int32_t flag)
{
    const bool isPrivate = event.GetInfo().IsPrivate();
    TAutoPtr<CPermissionSlip> slip;
    if (CScheduleName* owner = event.GetOwner())
        slip.Reset(user.GetPermissionSlip(*owner));
    if (slip == nullptr)
        return flag == EF_SeeDetails && !isPrivate;
    const bool privateOK = !isPrivate || slip->CanViewPrivateEvents();
    switch (flag) {
    case EF_ChangeTime: return slip->CanEditEventTime() && privateOK;
    case EF_ChangeNames: return slip->CanEditEventNames() && privateOK;
    default: return privateOK;
    }
}

// Shows a status-bar text under a key of its own until it goes out of scope.
class StatusText {
public:
    StatusText(CQuendra* app, uint32_t textID) : m_app(app), m_key(NextSequenceNumber())
    {
        if (m_app != nullptr) {
            const std::string text = LoadStringResource(textID);
            m_app->SetStatusMessage(m_key, &text);
        }
    }
    ~StatusText()
    {
        if (m_app != nullptr)
            m_app->SetStatusMessage(m_key, nullptr);
    }
    StatusText(const StatusText&) = delete;
    StatusText& operator=(const StatusText&) = delete;

private:
    CQuendra* m_app;
    uint32_t m_key;
};

}  // namespace

// --- users -------------------------------------------------------------------

CUserImpl::CUserImpl(CScheduleName* name) : user(name)
{
    if (user != nullptr)
        user->AddRef();
}

CUserImpl::~CUserImpl()
{
    if (user != nullptr)
        user->Release();
}

CPermissionSlip* CUserImpl::GetPermissionSlip(const CScheduleName& owner)
{
    if (user == nullptr)
        return nullptr;
    return TheQuendraApp().GetPermissionSlip(owner, *user);
}

CUserImplWithPermissionCache::~CUserImplWithPermissionCache()
{
    for (auto& [id, slip] : m_slips)
        slip->Release();
    m_slips.clear();
}

CPermissionSlip* CUserImplWithPermissionCache::GetPermissionSlip(const CScheduleName& owner)
{
    const auto it = m_slips.find(owner.GetID());
    if (it != m_slips.end()) {
        it->second->AddRef();
        return it->second;
    }
    CPermissionSlip* slip = CUserImpl::GetPermissionSlip(owner);
    if (slip != nullptr) {
        slip->AddRef();
        m_slips.emplace(owner.GetID(), slip);
    }
    return slip;
}

// --- flags -------------------------------------------------------------------

bool ComputeEventFlag(CScheduleEvent& event, IUserInterface& user, int32_t flag)
{
    if (flag < EF_View || flag > EF_SeeDetails)
        return false;
    if (flag != EF_View)
        return HasEventViewRight(event, user) && OwnerFlag(event, user, flag);

    const CIDList& names = event.GetAttendees();
    if (const CScheduleName* self = user.GetUser(); self != nullptr && names.Contains(self->GetID()))
        return true;
    IScheduleServer* server = CurrentScheduleServer();
    if (server == nullptr)
        return false;
    for (const int32_t id : names) {
        TAutoPtr<CScheduleName> name;
        name.Reset(server->FindName(id));
        if (name == nullptr)
            continue;
        TAutoPtr<CPermissionSlip> slip;
        slip.Reset(user.GetPermissionSlip(*name));
        if (slip != nullptr && slip->CanViewEvents())
            return true;
    }
    return false;
}

bool HasEventViewRight(CScheduleEvent& event, IUserInterface& user)
{
    return ComputeEventFlag(event, user, EF_View);
}

bool HasEventViewRightByID(int32_t eventID, IUserInterface& user)
{
    IScheduleServer* server = CurrentScheduleServer();
    if (server == nullptr)
        return false;
    TAutoPtr<CScheduleEvent> event;
    event.Reset(server->FindEvent(eventID));
    return event != nullptr && HasEventViewRight(*event, user);
}

bool CanUserViewEvent(CScheduleEvent& event, IUserInterface& user)
{
    return ComputeEventFlag(event, user, EF_SeeDetails);
}

bool CanUserChangeEventTime(CScheduleEvent& event, IUserInterface& user)
{
    return ComputeEventFlag(event, user, EF_ChangeTime);
}

bool CanUserChangeEventNames(CScheduleEvent& event, IUserInterface& user)
{
    return ComputeEventFlag(event, user, EF_ChangeNames);
}

bool CDefferedFlagsImpl::GetFlag(int32_t flag)
{
    if (flag < 0 || flag > 3)
        return false;
    const uint8_t computed = static_cast<uint8_t>(1u << (2 * flag));
    const uint8_t value = static_cast<uint8_t>(1u << (2 * flag + 1));
    if ((m_state & computed) == 0) {
        // Flags 1 to 3 build on flag 0, which is kept like the others.
        const bool result = flag == EF_View ? HasEventViewRight(m_event, m_user)
                                            : GetFlag(EF_View) && OwnerFlag(m_event, m_user, flag);
        if (result)
            m_state |= value;
        m_state |= computed;
    }
    return (m_state & value) != 0;
}

// --- occurrences -------------------------------------------------------------

void AddEventInstancesInRange(IUserInterface& user, CScheduleEvent& event, const CDateTime& rangeStart,
                              const CDateTime& rangeEnd, CEventsReceiver& receiver)
{
    if (event.IsDeleted() || event.GetReconcileState() == RS_Deleted)
        return;
    const CScheduleEventInfo& info = event.GetInfo();
    // The range's ends are clock times: it runs from the first instant the
    // clock shows its start to the first it shows its end (a day from its
    // first midnight, where midnight comes twice).
    const int64_t rangeStartUtc = FirstInstantOf(rangeStart.value);
    const bool bounded = rangeEnd.value != CRecurringInfo::kNoLimit;
    const int64_t rangeEndUtc = bounded ? FirstInstantOf(rangeEnd.value) : 0;
    // A range of clock time the clock skipped whole (a date it jumped over)
    // holds no moment, so no occurrence.
    if (bounded && rangeEnd.value > rangeStart.value && rangeEndUtc <= rangeStartUtc)
        return;
    // A search from a clock time starts at its later copy: from a start that
    // comes twice it begins a day early and passes over what ends before.
    const bool startsEarlier = rangeStartUtc != LocalToUtcSeconds(rangeStart.value) &&
                               IsInCalendarYears(rangeStart.value - kSecondsPerDay);
    RecurInstance instance;
    if (!info.GetInstances(startsEarlier ? CDateTime(rangeStart.value - kSecondsPerDay) : rangeStart, rangeEnd,
                           instance, false))
        return;
    // The next occurrence is the first that runs past the end of the last
    // one; where occurrences overlap it may start before the range ends and
    // yet after that end, so the search is not bounded by the range.
    const auto nextFrom = [&](int64_t from, RecurInstance& next) {
        return info.GetInstances(CDateTime(from), CDateTime(CRecurringInfo::kNoLimit), next, false) &&
               (!bounded || next.startUtc < rangeEndUtc);
    };
    while (!OccurrenceReaches(instance.startUtc, instance.endUtc, rangeStartUtc)) {
        RecurInstance next = instance;
        if (!nextFrom(instance.end + 1, next) || next.startUtc <= instance.startUtc)
            return;
        instance = next;
    }
    if (bounded && instance.startUtc >= rangeEndUtc)
        return;
    CDefferedFlagsImpl flags(user, event);
    const bool hasWebLink = !info.GetWebLink().empty();
    for (;;) {
        receiver.ReceiveEvent(EventInstance(event.GetID(), hasWebLink, TimeRange(instance.start, instance.end)),
                              flags);
        int64_t from = instance.end + 1;
        RecurInstance next = instance;
        bool found = nextFrom(from, next);
        // On the day the clocks go back a wall-clock time comes twice, and the
        // rule may answer the occurrence just given again with its other
        // instant: look on past it rather than end the series there. The
        // search point only moves forward, so this ends.
        while (found && next.start <= instance.start && next.end + 1 > from) {
            from = next.end + 1;
            found = nextFrom(from, next);
        }
        if (!found || next.start <= instance.start)
            break;
        instance = next;
    }
}

void LoadEventInstances(IUserInterface& user, const CDateTime& rangeStart, const CDateTime& rangeEnd,
                        const std::vector<int32_t>& nameIDs, CEventsReceiver& receiver)
{
    CQuendra* app = GetQuendraApp();
    IScheduleServer& server = TheScheduleServer();
    CWaitCursorScope cursor(app);

    std::vector<int32_t> eventIDs;
    {
        StatusText loading(app, kLoadingEventsText);
        server.GetEventIDsOfNamesInRange(TimeRange(rangeStart, rangeEnd), nameIDs, eventIDs);
    }

    StatusText processing(app, kProcessingEventsText);
    // All the events in one read of the cache, not one read each.
    std::vector<TAutoPtr<CScheduleEvent>> events;
    server.GetEvents(eventIDs, events);
    const auto total = static_cast<uint32_t>(eventIDs.size());
    for (uint32_t count = 0; count < total; ++count) {
        if (count % 5 == 0 && app != nullptr) {
            std::string text;
            FormatStringResource(text, kProcessingCountText, {count, total});
            app->SetStatusPaneText(TruncateText(text, kProgressTextSize - 1));
        }
        if (events[count] != nullptr)
            AddEventInstancesInRange(user, *events[count], rangeStart, rangeEnd, receiver);
    }
}

void ChangeEventsOwner(IEventInstancesSet& events, IUserInterface& user)
{
    class CRecompute : public IEventInstancesSet::CEventsReceiver {
    public:
        CRecompute(IUserInterface& user, IScheduleServer& server) : m_user(user), m_server(server) {}
        void ReceiveEvent(const EventInstance& instance, uint8_t& data) override
        {
            TAutoPtr<CScheduleEvent> event;
            event.Reset(m_server.FindEvent(instance.eventID));
            if (event == nullptr)
                return;
            CDefferedFlagsImpl deferred(m_user, *event);
            uint8_t flags = 0;
            for (int32_t flag = 0; flag < 4; ++flag) {
                if (deferred.GetFlag(flag))
                    flags |= static_cast<uint8_t>(1u << flag);
            }
            data = static_cast<uint8_t>((data & ~CEventsSet::kFlagBits) | flags);
        }

    private:
        IUserInterface& m_user;
        IScheduleServer& m_server;
    };

    CRecompute recompute(user, TheScheduleServer());
    events.WalkEvents(recompute);
}
