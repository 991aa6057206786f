/*
 * Backs a mock data service with in-memory maps: the constructor routes the mock's event, name and
 * label lookups to them, and Add and AddLabel fill them. The maps are searched at the time of each
 * call, so objects added after construction are found too.
 */
#include "tests/views/framework/support/EventBook.h"

using ::testing::_;

CEventBook::CEventBook()
{
    ON_CALL(names.server, GetEvent(_)).WillByDefault([this](int32_t id) -> CScheduleEvent* {
        // Counted before the search, so asking for an unknown id counts as well.
        ++eventLoads;
        const auto it = m_events.find(id);
        if (it == m_events.end())
            return nullptr;
        // The caller gets a reference of its own to release; the map keeps the other one.
        it->second->AddRef();
        return it->second.get();
    });
    ON_CALL(names.server, FindName(_)).WillByDefault([this](int32_t id) { return names.server.GetName(id); });
    ON_CALL(names.server, GetLabel(_)).WillByDefault([this](int32_t id) -> CLabel* {
        const auto it = m_labels.find(id);
        if (it == m_labels.end())
            return nullptr;
        it->second->AddRef();
        return it->second.get();
    });
}

CScheduleEvent& CEventBook::Add(const std::string& title, int64_t start, int64_t end,
                                std::initializer_list<int32_t> attendees)
{
    TAutoPtr<CScheduleEvent> event;
    event.Reset(new CScheduleEvent);
    event->SetID(m_nextID);
    event->GetInfo().SetTitle(title);
    event->GetInfo().SetTimes(start, end);
    for (int32_t id : attendees)
        event->GetAttendees().Add(id);
    m_events[m_nextID] = event;
    return *m_events[m_nextID++];
}

int32_t CEventBook::AddLabel(const std::string& name, int red, int green, int blue)
{
    TAutoPtr<CLabel> label;
    label.Reset(new CLabel);
    // Labels are not removed, so the size plus one is a free id: 1, then 2.
    const auto id = static_cast<int32_t>(m_labels.size() + 1);
    label->SetID(id);
    label->SetLabelName(name);
    label->SetColor(red, green, blue);
    m_labels[id] = label;
    return id;
}

EventInstance CEventBook::Instance(const CScheduleEvent& event)
{
    return EventInstance(event.GetID(), !event.GetInfo().GetWebLink().empty(),
                         TimeRange(CDateTime(event.GetInfo().GetStart()), CDateTime(event.GetInfo().GetEnd())));
}
